// The particle circle game with its device on a render thread of its own: the script reads and
// sets the particles each frame while the render thread draws the frames before, so what it reads
// at the end must still lie on the circle the moves give, and the frames it draws must be the
// direct device's, pixel for pixel (frames 2, 15 and 30: the first circle, half way and the last).
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "Tests/EndToEnd/SampleGameGolden.h"
#include "Tests/Support/SampleGameParticleCircleWriter.h"

namespace
{
class ThreadedParticleCircleGame : public ShadowedLightGame
{
protected:
    // Runs the written game for 31 frames in the device mode given, capturing frames 2, 15 and 30
    // into the folder of the mode's name.
    ProgramResult RunInMode(const std::string& executable, const std::string& mode)
    {
        std::vector<std::string> arguments = GoldenStepArguments("31", "2,15,30", FramesOf(mode.substr(1)));
        arguments.push_back(mode);
        const ProgramResult result = RunProgram(executable, arguments, PlayerOptions());
        EXPECT_FALSE(result.timedOut) << result.output;
        EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
        return result;
    }
    static Vector3f OnThreadedCircle(int i, float radius)
    {
        const double angle = 2.0 * M_PI * double(i) / double(kParticleCircleCount);
        return Vector3f(radius * float(std::cos(angle)), radius * float(std::sin(angle)), 0.0F);
    }
};

TEST_F(ThreadedParticleCircleGame, ScriptedParticlesOnARenderThreadDrawAsTheDirectDeviceDraws)
{
    const std::string executable = m_Games.PathOf("ParticleCircle.x86_64");
    std::string error;
    ASSERT_TRUE(WriteParticleCircleGame(m_Games.PathOf("ParticleCircle_Data"), &error)) << error;
    ASSERT_TRUE(PlaceGoldenPlayer(executable));
    const ProgramResult direct = RunInMode(executable, "-force-gfx-direct");
    const ProgramResult threaded = RunInMode(executable, "-force-gfx-mt");
    ASSERT_FALSE(HasFailure());
    const std::string said = threaded.output + threaded.errors;
    EXPECT_NE(std::string::npos, said.find("GfxDevice: creating device client; threaded=1\n")) << said;
    EXPECT_EQ(std::string::npos, direct.output.find("GfxDevice: creating device client")) << direct.output;
    EXPECT_EQ(std::string::npos, said.find("Exception")) << said;
    EXPECT_NE(std::string::npos, said.find("Circle emitted 100 particles, 100 in their colours\n")) << said;
    EXPECT_NE(std::string::npos, said.find("Circle moved 25 times, 100 particles\n")) << said;

    // What the script read last: each particle once, on the moved circle at its own angle, in its
    // own colour.
    const float radius = kParticleCircleStartRadius + kParticleCircleStep * float(kParticleCircleMoves);
    std::vector<int> seen(kParticleCircleCount, 0);
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);)
    {
        int i = -1, r = -1, g = -1, b = -1;
        float x = 0, y = 0, z = 0;
        if (sscanf(line.c_str(), "Circle particle %d at %f %f %f colour %d %d %d", &i, &x, &y, &z, &r, &g, &b) != 7)
            continue;
        ASSERT_GE(i, 0);
        ASSERT_LT(i, kParticleCircleCount);
        ++seen[size_t(i)];
        const Vector3f want = OnThreadedCircle(i, radius);
        EXPECT_NEAR(want.x, x, 2e-4F) << line;
        EXPECT_NEAR(want.y, y, 2e-4F) << line;
        EXPECT_EQ(0.0F, z) << line;
        const ColorRGBA32 c = ParticleCircleColour(i);
        EXPECT_EQ(int(c.r) * 65536 + int(c.g) * 256 + int(c.b), r * 65536 + g * 256 + b) << line;
    }
    for (int i = 0; i < kParticleCircleCount; ++i)
        EXPECT_EQ(1, seen[size_t(i)]) << "particle " << i;

    for (int frameNumber : {2, 15, 30})
    {
        SCOPED_TRACE(frameNumber);
        const GoldenImage a = ReadFrame(FramesOf("force-gfx-direct"), frameNumber);
        const GoldenImage b = ReadFrame(FramesOf("force-gfx-mt"), frameNumber);
        ASSERT_EQ(kGoldenWidth, a.width);
        ASSERT_EQ(a.width, b.width);
        ASSERT_EQ(a.height, b.height);
        size_t lit = 0, differing = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
            {
                const uint8_t* p = a.At(x, y);
                lit += p[0] > 40 || p[1] > 40 || p[2] > 40 ? 1 : 0;
                differing += GoldenSamePixel(p, b.At(x, y), kGoldenChannelTolerance) ? 0 : 1;
            }
        // The hundred particles cover some pixels each; a frame drawn with stale or torn particle
        // data differs from the direct one where they stand.
        EXPECT_GT(lit, size_t(kParticleCircleCount));
        EXPECT_EQ(0u, differing) << lit << " lit pixels";
    }
    // The last frame shows the particles on the moved circle, none left on the first.
    const GoldenImage last = ReadFrame(FramesOf("force-gfx-mt"), 30);
    for (int i : {0, 13, 25, 38, 50, 63, 75, 88})
    {
        SCOPED_TRACE(i);
        const ColorRGBA32 c = ParticleCircleColour(i);
        const GoldenPixel moved = GoldenPixelOf(kParticleCircleCamera, 60.0F, OnThreadedCircle(i, radius));
        const GoldenPixel first =
            GoldenPixelOf(kParticleCircleCamera, 60.0F, OnThreadedCircle(i, kParticleCircleStartRadius));
        const uint8_t* p = last.At(int(moved.x), int(moved.y));
        const uint8_t want[3] = {c.r, c.g, c.b};
        EXPECT_TRUE(GoldenSamePixel(want, p, 0)) << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
        const uint8_t* q = last.At(int(first.x), int(first.y));
        EXPECT_TRUE(q[0] < 40 && q[1] < 40 && q[2] < 40) << int(q[0]) << " " << int(q[1]) << " " << int(q[2]);
    }
}
} // namespace
