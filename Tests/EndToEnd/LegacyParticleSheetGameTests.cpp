// The legacy particle sheet game through the windowed player at frames of 0.02 s: a script emits
// ten legacy particles at fixed places and gives each the life fraction of one frame of a 2 x 2
// texture sheet; frame 10 draws each as a quad at its projected place in its frame's colour, the
// near one of an overlapping pair over the far one (sorted far to near, although it was emitted
// first); once the script has cleared them, frame 30 draws none.
#include <string>
#include <vector>

#include "Tests/EndToEnd/SampleGameGolden.h"
#include "Tests/Support/SampleGameLegacyParticleSheetWriter.h"

namespace
{
class LegacyParticleSheetGame : public ShadowedLightGame
{
protected:
    static std::string Rgb(const uint8_t* p)
    {
        return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
    }
    static std::string Rgb(ColorRGBA32 c)
    {
        return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b);
    }
    static const uint8_t* At(const GoldenImage& frame, const Vector3f& world)
    {
        const GoldenPixel p = GoldenPixelOf(kLegacySheetCamera, 60.0F, world);
        return frame.At(int(p.x), int(p.y));
    }
};

TEST_F(LegacyParticleSheetGame, QuadsAtTheirPlacesInTheirLifeFramesColoursSortedAndCleared)
{
    const ProgramResult result = RunWrittenGame("LegacySheet", 31, "10,30", &WriteLegacyParticleSheetGame);
    ASSERT_FALSE(HasFailure());
    const std::string said = result.output + result.errors;
    EXPECT_EQ(std::string::npos, said.find("Exception")) << said;
    EXPECT_NE(std::string::npos, said.find("Sheet emitted 10 particles, sheet 4 tiles\n")) << said;
    EXPECT_NE(std::string::npos, said.find("Sheet cleared, 0 left\n")) << said;

    const std::vector<LegacySheetParticle> particles = LegacySheetParticles();
    ASSERT_EQ(size_t(kLegacySheetCount), particles.size());
    const GoldenImage drawn = ReadFrame(FramesOf("LegacySheet"), 10);
    ASSERT_EQ(kGoldenWidth, drawn.width);
    // The last pair lies on one line of sight: the near one (emitted first) covers the far one's middle.
    for (size_t i = 0; i + 1 < particles.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(Rgb(LegacySheetFrameColour(particles[i].frame)), Rgb(At(drawn, particles[i].position)));
    }
    // The far particle shows around the near one, and between the quads of the row is background.
    const Vector3f farEdge = particles[9].position + Vector3f(0.8F, 0.0F, 0.0F);
    EXPECT_EQ(Rgb(LegacySheetFrameColour(particles[9].frame)), Rgb(At(drawn, farEdge)));
    EXPECT_EQ("0 0 0", Rgb(At(drawn, Vector3f(-3.0F, 1.0F, 0.0F))));
    EXPECT_EQ("0 0 0", Rgb(At(drawn, Vector3f(0.0F, 2.0F, 0.0F))));

    const GoldenImage cleared = ReadFrame(FramesOf("LegacySheet"), 30);
    ASSERT_EQ(kGoldenWidth, cleared.width);
    for (size_t i = 0; i < particles.size(); ++i)
        EXPECT_EQ("0 0 0", Rgb(At(cleared, particles[i].position))) << i;
}
} // namespace
