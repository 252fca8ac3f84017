// The particle circle game through the windowed player at frames of 0.02 s: a script emits 100
// particles on a circle in colours it gives, then moves them outward by reading and setting them
// back each frame. What it reads at the end lies on the circle the moves give, and frame 30 draws
// the particles there in their colours, none left on the first circle.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

#include "Tests/EndToEnd/SampleGameGolden.h"
#include "Tests/Support/SampleGameParticleCircleWriter.h"

namespace
{
class ParticleCircleGame : public ShadowedLightGame
{
protected:
    static GoldenPixel PixelOf(const Vector3f& world) { return GoldenPixelOf(kParticleCircleCamera, 60.0F, world); }
    static std::string Rgb(const uint8_t* p)
    {
        return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
    }
    static Vector3f OnCircle(int i, float radius)
    {
        const double angle = 2.0 * M_PI * double(i) / double(kParticleCircleCount);
        return Vector3f(radius * float(std::cos(angle)), radius * float(std::sin(angle)), 0.0F);
    }
};

TEST_F(ParticleCircleGame, ScriptedParticlesMoveOutwardOnTheirCircleInTheirColours)
{
    const ProgramResult result = RunWrittenGame("ParticleCircle", 31, "30", &WriteParticleCircleGame);
    ASSERT_FALSE(HasFailure());
    const std::string said = result.output + result.errors;
    EXPECT_EQ(std::string::npos, said.find("Exception")) << said;
    EXPECT_NE(std::string::npos, said.find("Circle emitted 100 particles, 100 in their colours\n")) << said;
    EXPECT_NE(std::string::npos, said.find("Circle moved 25 times, 100 particles\n")) << said;

    // The closed form: each move scales the radius it reads, so the last read stands on the circle
    // of the start radius plus every step, at the angle each particle was emitted at.
    const float radius = kParticleCircleStartRadius + kParticleCircleStep * float(kParticleCircleMoves);
    int read = 0;
    std::istringstream lines(said);
    for (std::string line; std::getline(lines, line);)
    {
        int i = -1, r = -1, g = -1, b = -1;
        float x = 0, y = 0, z = 0;
        if (sscanf(line.c_str(), "Circle particle %d at %f %f %f colour %d %d %d", &i, &x, &y, &z, &r, &g, &b) != 7)
            continue;
        ASSERT_GE(i, 0);
        ASSERT_LT(i, kParticleCircleCount);
        ++read;
        const Vector3f want = OnCircle(i, radius);
        EXPECT_NEAR(want.x, x, 2e-4F) << line;
        EXPECT_NEAR(want.y, y, 2e-4F) << line;
        EXPECT_EQ(0.0F, z) << line;
        const ColorRGBA32 c = ParticleCircleColour(i);
        EXPECT_EQ(std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b),
                  std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b))
            << line;
    }
    EXPECT_EQ(kParticleCircleCount, read) << said;

    const GoldenImage frame = ReadFrame(FramesOf("ParticleCircle"), 30);
    ASSERT_EQ(kGoldenWidth, frame.width);
    const auto at = [&](const Vector3f& world)
    {
        const GoldenPixel p = PixelOf(world);
        return frame.At(int(p.x), int(p.y));
    };
    const auto dark = [](const uint8_t* p) { return p[0] < 40 && p[1] < 40 && p[2] < 40; };
    for (int i : {0, 13, 25, 38, 50, 63, 75, 88})
    {
        SCOPED_TRACE(i);
        const ColorRGBA32 c = ParticleCircleColour(i);
        const uint8_t* p = at(OnCircle(i, radius));
        EXPECT_EQ(std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b), Rgb(p));
        EXPECT_TRUE(dark(at(OnCircle(i, kParticleCircleStartRadius))))
            << Rgb(at(OnCircle(i, kParticleCircleStartRadius)));
    }
    EXPECT_TRUE(dark(at(Vector3f(0, 0, 0))));
}
} // namespace
