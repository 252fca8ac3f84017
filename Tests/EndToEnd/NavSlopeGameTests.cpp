// An agent on a floor of six tiles that rises along x: it walks over two tile seams and crosses a
// gap on an off-mesh link, and wherever it walks it stands on the plane the tiles were baked from.
#include <cmath>
#include <regex>
#include <vector>

#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameNavSlopeWriter.h"

namespace
{
struct NavSlopeFrame
{
    int frame;
    float x, y, z;
    bool onLink;
};

std::vector<NavSlopeFrame> NavSlopeFrames(const std::string& log)
{
    const std::regex line("Climber frame ([0-9]+) at ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) link (True|False)\n");
    std::vector<NavSlopeFrame> frames;
    for (std::sregex_iterator it(log.begin(), log.end(), line), done; it != done; ++it)
        frames.push_back({std::stoi((*it)[1].str()), std::stof((*it)[2].str()), std::stof((*it)[3].str()),
                          std::stof((*it)[4].str()), (*it)[5].str() == "True"});
    return frames;
}

class NavSlopeGame : public SampleGameHeadless
{
};

TEST_F(NavSlopeGame, AnAgentCrossesBothSeamsAndTheLinkStandingOnTheSlope)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(WriteNavSlopeGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "700"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;
    EXPECT_EQ(1u, Count(log, "Climber accepted True\n")) << log;
    EXPECT_EQ(1u, Count(log, "Climber arrived at frame ")) << log;

    const std::vector<NavSlopeFrame> frames = NavSlopeFrames(log);
    ASSERT_GT(frames.size(), 100u) << log;
    // Where each walked seam crossing and the link's frames fall, in frame order.
    int firstSeam = -1, secondSeam = -1, linkFirst = -1, linkLast = -1;
    float linkFromX = 0, linkToX = 0;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const NavSlopeFrame& f = frames[i];
        SCOPED_TRACE(f.frame);
        EXPECT_NEAR(kNavSlopeGameLaneZ, f.z, 0.2f);
        if (f.onLink)
        {
            linkFirst = linkFirst < 0 ? f.frame : linkFirst;
            linkLast = f.frame;
            linkFromX = linkFirst == f.frame ? f.x : linkFromX;
            linkToX = f.x;
            continue;
        }
        // Off the link it walks on the baked surface, never over the gap.
        EXPECT_NEAR(NavSlopeGameGround(f.x, f.z), f.y, 0.01f) << f.x;
        EXPECT_FALSE(f.x > float(kNavSlopeGameGapX) && f.x < float(kNavSlopeGameGapX + 1)) << f.x;
        if (i == 0 || frames[i - 1].onLink)
            continue;
        const float before = frames[i - 1].x;
        if (before < 8.0f && f.x >= 8.0f)
            firstSeam = f.frame;
        if (before < 16.0f && f.x >= 16.0f)
            secondSeam = f.frame;
    }
    ASSERT_GT(firstSeam, 0) << log;
    ASSERT_GT(linkFirst, firstSeam) << log;
    ASSERT_GT(secondSeam, linkLast) << log;
    // The link spans the gap: it starts before it and ends beyond it.
    EXPECT_LE(linkFromX, float(kNavSlopeGameGapX) + 0.1f);
    EXPECT_GE(linkToX, float(kNavSlopeGameGapX + 1) - 0.1f);
    const NavSlopeFrame& last = frames.back();
    EXPECT_FALSE(last.onLink);
    EXPECT_NEAR(kNavSlopeGameStartX + 19.0f, last.x, 0.1f);
    EXPECT_NEAR(NavSlopeGameGround(last.x, last.z), last.y, 0.01f);
}
} // namespace
