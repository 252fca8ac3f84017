// The module views game through the windowed player at frames of 0.02 s: a script changes noise,
// collision, sub-emitters, the texture sheet, trails and the velocity multiplier of a moving
// particle's system in frame 10, reads every value back as it set it, and the particle moves twice
// as far a frame from then on.
#include <string>

#include "Tests/EndToEnd/SampleGameGolden.h"
#include "Tests/Support/SampleGameModuleViewsWriter.h"

namespace
{
class ModuleViewsGame : public ShadowedLightGame
{
protected:
    // The rightmost bright column on the particle's row (its leading edge: the trail lies behind
    // it), or -1 when there is none.
    static double ParticleColumn(const GoldenImage& image)
    {
        const GoldenPixel row = GoldenPixelOf(kModuleViewsCamera, 60.0F, kModuleViewsFrom);
        for (int x = image.width - 1; x >= 0; --x)
        {
            const uint8_t* p = image.At(x, int(row.y));
            if (p[0] > 128 && p[1] > 128 && p[2] > 128)
                return x;
        }
        return -1.0;
    }
};

TEST_F(ModuleViewsGame, ViewsSetInAFrameReadBackAsSetAndTheDoubledMultiplierDoublesTheStep)
{
    const ProgramResult result = RunWrittenGame("ModuleViews", 16, "5,9,15", &WriteModuleViewsGame);
    ASSERT_FALSE(HasFailure());
    const std::string said = result.output + result.errors;
    EXPECT_EQ(std::string::npos, said.find("Exception")) << said;
    const struct
    {
        const char* what;
        const char* value;
    } rows[] = {
        {"noise.enabled", "True"},        {"noise.strengthMultiplier", "0"}, {"collision.enabled", "True"},
        {"collision.plane0", "Wall"},     {"collision.plane7", "null"},      {"subEmitters.count", "1"},
        {"subEmitters.system0", "Child"}, {"subEmitters.type0", "Death"},    {"subEmitters.death0", "Child"},
        {"sheet.enabled", "True"},        {"sheet.numTilesX", "4"},          {"sheet.numTilesY", "4"},
        {"sheet.cycleCount", "3"},        {"trails.enabled", "True"},        {"trails.lifetimeMultiplier", "0.5"},
        {"velocity.xMultiplier", "8"},    {"velocity.x.constant", "8"},
    };
    for (const auto& row : rows)
    {
        const std::string line = std::string("Views ") + row.what + " set " + row.value + " read " + row.value + "\n";
        EXPECT_NE(std::string::npos, said.find(line)) << line << said;
    }

    const double at5 = ParticleColumn(ReadFrame(FramesOf("ModuleViews"), 5));
    const double at9 = ParticleColumn(ReadFrame(FramesOf("ModuleViews"), 9));
    const double at15 = ParticleColumn(ReadFrame(FramesOf("ModuleViews"), 15));
    ASSERT_GT(at5, 0.0);
    ASSERT_GT(at9, at5 + 5.0);
    // Four frames at the first speed, then six at twice it: three times as far (one and a half
    // times without the doubling).
    const double ratio = (at15 - at9) / (at9 - at5);
    EXPECT_GT(ratio, 2.5) << at5 << " " << at9 << " " << at15;
    EXPECT_LT(ratio, 3.4) << at5 << " " << at9 << " " << at15;
}
} // namespace
