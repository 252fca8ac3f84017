// The particle scripts game through the windowed player at frames of 0.02 s: a quad facing the
// camera's position, turned into a diamond and pushed away from the camera by its pivot; a trail
// behind a moving particle; and five particles a script emitted at given places and coloured by
// setting them back, drawn in exactly those colours and read back as they were set.
#include <cstdio>
#include <string>

#include "Tests/EndToEnd/SampleGameGolden.h"
#include "Tests/Support/SampleGameParticleScriptsWriter.h"

namespace
{
class ParticleScriptsGame : public ShadowedLightGame
{
protected:
    static const uint8_t* Pixel(const GoldenImage& image, const GoldenPixel& at, int dx = 0, int dy = 0)
    {
        return image.At(int(at.x) + dx, int(at.y) + dy);
    }
    static GoldenPixel PixelOf(const Vector3f& world) { return GoldenPixelOf(kParticleScriptsCamera, 60.0F, world); }
    static std::string Rgb(const uint8_t* p)
    {
        return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
    }
    static std::string Line(const char* what, int i, const Vector3f& at, const ColorRGBA32& c)
    {
        char text[160];
        snprintf(text, sizeof(text), "Scripted %s %d at %.2f %.2f %.2f colour %d %d %d %d\n", what, i, at.x, at.y, at.z,
                 c.r, c.g, c.b, c.a);
        return text;
    }
};

TEST_F(ParticleScriptsGame, FacingQuadsTrailsAndScriptedParticlesAreDrawnWhereAndAsGiven)
{
    const ProgramResult result = RunWrittenGame("ParticleScripts", 31, "30", &WriteParticleScriptsGame);
    ASSERT_FALSE(HasFailure());
    const std::string said = result.output + result.errors;
    EXPECT_EQ(std::string::npos, said.find("Exception")) << said;
    const GoldenImage frame = ReadFrame(FramesOf("ParticleScripts"), 30);
    ASSERT_EQ(kGoldenWidth, frame.width);

    // The script's particles stand where it emitted them, in the colours it set, and it reads
    // back what it set.
    EXPECT_NE(std::string::npos, said.find("Scripted read 5 particles\n")) << said;
    for (int i = 0; i < kParticleScriptsCount; ++i)
    {
        const ColorRGBA32& c = kParticleScriptsColours[i];
        const uint8_t* p = Pixel(frame, PixelOf(kParticleScriptsPlaces[i]));
        EXPECT_EQ(std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b), Rgb(p)) << i;
        EXPECT_NE(std::string::npos, said.find(Line("set", i, kParticleScriptsPlaces[i], c))) << i << "\n" << said;
        EXPECT_NE(std::string::npos, said.find(Line("read", i, kParticleScriptsPlaces[i], c))) << i << "\n" << said;
    }

    // The facing quad, 2 units further along the line from the camera, seen about 30 pixels a
    // unit: a diamond of 21 pixels from its centre to its corners. Aligned to the view, its pivot
    // would have brought it closer (some 49 pixels); unturned it would be a square of 15.
    const GoldenPixel facing = PixelOf(kParticleScriptsFacingAt);
    const auto red = [](const uint8_t* p) { return p[0] > 200 && p[1] < 40 && p[2] < 40; };
    const auto dark = [](const uint8_t* p) { return p[0] < 40 && p[1] < 40 && p[2] < 40; };
    EXPECT_TRUE(red(Pixel(frame, facing))) << Rgb(Pixel(frame, facing)) << "\n" << said;
    EXPECT_TRUE(red(Pixel(frame, facing, 17, 0))) << Rgb(Pixel(frame, facing, 17, 0));
    EXPECT_TRUE(red(Pixel(frame, facing, 0, -17))) << Rgb(Pixel(frame, facing, 0, -17));
    EXPECT_TRUE(red(Pixel(frame, facing, 7, 7))) << Rgb(Pixel(frame, facing, 7, 7));
    EXPECT_TRUE(dark(Pixel(frame, facing, 30, 0))) << Rgb(Pixel(frame, facing, 30, 0));
    EXPECT_TRUE(dark(Pixel(frame, facing, 13, 13))) << Rgb(Pixel(frame, facing, 13, 13));

    // The trailed particle has come 0.6 units along x; its trail, 0.3 wide, lies behind it.
    const auto green = [](const uint8_t* p) { return p[1] > 200 && p[0] < 40 && p[2] < 40; };
    const Vector3f from = kParticleScriptsTrailFrom;
    const Vector3f head = from + Vector3f(0.6F * kParticleScriptsTrailSpeed, 0, 0);
    const Vector3f behind = from + Vector3f(0.25F, 0, 0);
    EXPECT_TRUE(green(Pixel(frame, PixelOf(head)))) << Rgb(Pixel(frame, PixelOf(head)));
    EXPECT_TRUE(green(Pixel(frame, PixelOf(behind)))) << Rgb(Pixel(frame, PixelOf(behind)));
    EXPECT_TRUE(dark(Pixel(frame, PixelOf(behind + Vector3f(0, 0.4F, 0)))));
    EXPECT_TRUE(dark(Pixel(frame, PixelOf(from - Vector3f(0.3F, 0, 0)))));
}
} // namespace
