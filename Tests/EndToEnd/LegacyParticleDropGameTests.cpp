// A legacy particle dropped by the player onto a physics floor: the emitter's one-shot burst falls
// under its animator's force, its world collider bounces it off the floor's box collider through
// the physics module, and each hit reaches the scripts of both game objects; the hits come at the
// frames the particle's steps give, and the times between them are those of the bounce heights.
#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameLegacyParticleDropWriter.h"

namespace
{
constexpr float kStep = 0.02f;

// The frames (counted from the emission's, 0) in which the particle hits the floor, stepped as the
// animator and the collider step it: the ray of a step reaches half the size past its end, and a
// hit puts the particle 0.51 x size above the floor with its speed reflected and scaled.
std::vector<int> SteppedHits(int frames)
{
    std::vector<int> hits;
    float y = kLegacyDropHeight, v = 0.0f;
    for (int frame = 0; frame < frames; ++frame)
    {
        v = v + -kLegacyDropGravity * kStep;
        y += v * kStep;
        if (std::fabs(v * kStep) >= 1e-5f && y - 0.5f * kLegacyDropSize <= kLegacyDropFloorTop)
        {
            hits.push_back(frame);
            y = kLegacyDropFloorTop + 0.51f * kLegacyDropSize;
            v = -v * kLegacyDropBounce;
        }
    }
    return hits;
}
} // namespace

class LegacyParticleDropGame : public SampleGameHeadless
{
};

TEST_F(LegacyParticleDropGame, HitsReachBothScriptsAtTheBounceTimes)
{
    std::string error;
    ASSERT_TRUE(WriteLegacyParticleDropGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "90"});
    ASSERT_FALSE(result.timedOut) << result.output;
    ASSERT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;
    EXPECT_EQ(0u, Count(log, "Exception")) << log;

    // Each hit: first the particles' game object hears about the floor, then the floor about it.
    const std::regex line("LegacyParticleHit (\\w+) other (\\w+) frame (\\d+)\n");
    std::vector<int> frames;
    std::vector<std::string> order;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
    {
        order.push_back((*it)[1].str() + ">" + (*it)[2].str());
        if ((*it)[1] == "Drops")
            frames.push_back(std::stoi((*it)[3]));
    }
    ASSERT_GE(frames.size(), 3u) << log;
    ASSERT_EQ(2 * frames.size(), order.size()) << log;
    for (size_t i = 0; i < frames.size(); ++i)
    {
        EXPECT_EQ("Drops>Floor", order[2 * i]) << i;
        EXPECT_EQ("Floor>Drops", order[2 * i + 1]) << i;
    }

    const std::vector<int> stepped = SteppedHits(90);
    ASSERT_GE(stepped.size(), 3u);
    // The player's first frame emits: its frame count is the stepped frame's.
    EXPECT_EQ(stepped[0], frames[0]);
    for (size_t i = 1; i < 3; ++i)
        EXPECT_EQ(stepped[i] - stepped[i - 1], frames[i] - frames[i - 1]) << "between hits " << i - 1 << " and " << i;

    // Against the continuous closed forms: the first impact speed after the fall to the catch
    // height, each rise to (bounce x speed)^2 / 2g and back in 2 x bounce x speed / g.
    const double fall = kLegacyDropHeight - (kLegacyDropFloorTop + 0.5 * kLegacyDropSize);
    const double impact = std::sqrt(2.0 * kLegacyDropGravity * fall);
    const double firstFlight = 2.0 * kLegacyDropBounce * impact / kLegacyDropGravity / kStep;
    EXPECT_NEAR(firstFlight, frames[1] - frames[0], 2.0);
    EXPECT_NEAR(firstFlight * kLegacyDropBounce, frames[2] - frames[1], 2.0);
}
