// The particle collision game played by the player in a window at frames of 0.02 s: the frames it
// draws show the two streams bouncing on their boxes and then resting on them, nothing of them
// inside a box, and its scripts log the collision messages of the same game played headless.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "Tests/EndToEnd/WindowedParticleGame.h"
#include "Tests/Support/SampleGameParticleCollisionWriter.h"

namespace ParticleCollisionWindowed
{
// The game's camera: at (0, 0, -8) looking along +z, with the camera's default 60-degree view.
const Vector3f kCamera(0.0F, 0.0F, -8.0F);
constexpr float kFieldOfView = 60.0F;
// Frame 45 (0.9 s): the first particles of each stream have bounced while the next ones still fall
// onto the box; frame 150 (3 s): the whole stream has come down and rests on it.
constexpr int kBouncingFrame = 45;
constexpr int kFrames = kParticleCollisionReportFrame + 1;
// The band above a box top in which particles bounce (the first ones rise 0.6 units) or rest.
constexpr float kBounceBand = 0.6F;

// What the game's scripts logged: the events of each collision message by (receiver, other) and by
// frame, and the particle and trigger reports of the report frame, in the order written.
struct ScriptLog
{
    std::map<std::pair<std::string, std::string>, std::map<int, int>> collisions;
    std::vector<std::string> reports;
};

ScriptLog ReadScriptLog(const std::string& log)
{
    ScriptLog read;
    const std::regex collision("Collisions (\\w+) other (\\w+) frame (\\d+) events (\\d+) listed (\\d+)\n");
    for (std::sregex_iterator it(log.begin(), log.end(), collision), end; it != end; ++it)
    {
        EXPECT_EQ((*it)[4], (*it)[5]) << it->str();
        std::map<int, int>& events = read.collisions[{(*it)[1].str(), (*it)[2].str()}];
        EXPECT_TRUE(events.emplace(std::stoi((*it)[3]), std::stoi((*it)[4])).second) << "twice: " << it->str();
    }
    const std::regex report("Particles \\w+ count \\d+ lowest -?[0-9.]+\n|Triggered \\w+ entered \\d+ count \\d+\n");
    for (std::sregex_iterator it(log.begin(), log.end(), report), end; it != end; ++it)
        read.reports.push_back(it->str());
    return read;
}

bool IsParticleRed(const uint8_t* pixel)
{
    return pixel[0] > 128 && pixel[1] < 64 && pixel[2] < 64;
}

// The pixels of the particles' plane z = 0 as the camera sees it, from the point top left to the
// point bottom right, right and bottom excluded.
GoldenRegion RegionOf(float left, float top, float right, float bottom)
{
    const GoldenPixel from = GoldenPixelOf(kCamera, kFieldOfView, Vector3f(left, top, 0.0F));
    const GoldenPixel to = GoldenPixelOf(kCamera, kFieldOfView, Vector3f(right, bottom, 0.0F));
    return {int(std::lround(from.x)), int(std::lround(from.y)), int(std::lround(to.x)), int(std::lround(to.y))};
}

int RedPixels(const GoldenImage& frame, const GoldenRegion& region)
{
    int red = 0;
    for (int row = std::max(region.top, 0); row < std::min(region.bottom, frame.height); ++row)
        for (int column = std::max(region.left, 0); column < std::min(region.right, frame.width); ++column)
            red += IsParticleRed(frame.At(column, row));
    return red;
}

// The particles' pixels over the box whose middle is at x: those in the band just above its top,
// and those below the top inside its section through the particles' plane, where the camera would
// see a particle that went into the box. A row of rounding is left between the two.
struct BoxPixels
{
    int above = 0, inside = 0;
};

BoxPixels PixelsOverBox(const GoldenImage& frame, float x)
{
    const float top = kParticleCollisionTop;
    GoldenRegion inside = RegionOf(x - 1.0F, top, x + 1.0F, top - 1.0F);
    ++inside.top;
    return {RedPixels(frame, RegionOf(x - 1.0F, top + kBounceBand, x + 1.0F, top)), RedPixels(frame, inside)};
}

class ParticleCollisionGameWindowed : public WindowedParticleGame
{
};

TEST_F(ParticleCollisionGameWindowed, TheStreamsAreDrawnOnTheBoxTopsAndLogTheHeadlessRunsCollisions)
{
    const std::string frames = std::to_string(kFrames);
    const ProgramResult windowed =
        RunWrittenGame("ParticleCollision", kFrames,
                       std::to_string(kBouncingFrame) + "," + std::to_string(kParticleCollisionReportFrame),
                       &WriteParticleCollisionGame);
    if (HasFailure())
        return;
    const std::string& log = windowed.output;
    EXPECT_EQ(std::string::npos, log.find("Exception")) << log;

    // Each stream is seen bouncing on its box top and then resting there, never below it.
    for (const int at : {kBouncingFrame, kParticleCollisionReportFrame})
    {
        SCOPED_TRACE("frame " + std::to_string(at));
        const GoldenImage frame = Captured("ParticleCollision", at);
        ASSERT_EQ(kGoldenWidth, frame.width) << log << windowed.errors;
        ASSERT_EQ(kGoldenHeight, frame.height);
        for (const auto& [name, x] : {std::pair{"Box3D", -2.0F}, std::pair{"Box2D", 2.0F}})
        {
            SCOPED_TRACE(name);
            const BoxPixels pixels = PixelsOverBox(frame, x);
            EXPECT_GT(pixels.above, 20) << "the stream is not drawn on the box";
            EXPECT_EQ(0, pixels.inside) << "the stream is drawn inside the box";
        }
    }
    // The sink kills each particle of the third stream as it enters: in the bouncing frame, while
    // that stream still falls into it, none is drawn more than half a particle below its top.
    const GoldenImage falling = Captured("ParticleCollision", kBouncingFrame);
    const float halfSize = 0.5F * kParticleCollisionSize;
    GoldenRegion sink = RegionOf(-0.5F, kParticleCollisionTop - halfSize, 0.5F, kParticleCollisionTop - 0.5F);
    ++sink.top;
    EXPECT_EQ(0, RedPixels(falling, sink)) << "the sink's stream is drawn inside it";
    EXPECT_GT(RedPixels(falling, RegionOf(-0.5F, kParticleCollisionTop + kBounceBand, 0.5F, kParticleCollisionTop)), 20)
        << "the sink's stream is not drawn falling into it";

    // The same game played headless for the same frames: its scripts were told of the same
    // collisions, frame by frame, and reported the same particles and trigger entries.
    const ProgramResult headless =
        RunProgram(m_Games.PathOf("ParticleCollision.x86_64"),
                   {"-batchmode", "-nographics", "-logfile", "-frame-step", "0.02", "-quit-after-frames", frames},
                   PlayerOptions());
    ASSERT_FALSE(headless.timedOut) << headless.output;
    ASSERT_EQ(0, headless.exitCode) << headless.output << headless.errors;
    const ScriptLog drawn = ReadScriptLog(log);
    const ScriptLog played = ReadScriptLog(headless.output);
    ASSERT_EQ(4u, played.collisions.size()) << headless.output;
    EXPECT_EQ(3u, played.reports.size()) << headless.output;
    EXPECT_EQ(played.collisions, drawn.collisions);
    EXPECT_EQ(played.reports, drawn.reports);
}
} // namespace ParticleCollisionWindowed
