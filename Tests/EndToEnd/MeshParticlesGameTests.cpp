// The mesh particles game through the windowed player at frames of 0.02 s: two translucent quad
// meshes, the older nearer the camera, drawn one over the other in the renderer's order, and
// turning by their speed.
#include <string>

#include "Tests/EndToEnd/SampleGameGolden.h"
#include "Tests/Support/SampleGameMeshParticlesWriter.h"

namespace
{
class MeshParticlesGame : public ShadowedLightGame
{
protected:
    static const uint8_t* PixelAt(const GoldenImage& image, const Vector3f& world)
    {
        const GoldenPixel at = GoldenPixelOf(kMeshParticlesGameCamera, 60.0F, world);
        return image.At(int(at.x), int(at.y));
    }
    static std::string Rgb(const uint8_t* p)
    {
        return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
    }
};

TEST_F(MeshParticlesGame, TranslucentMeshParticlesAreDrawnInTheRenderersOrderAndTurnByTheirSpeed)
{
    // In frame 40 (0.8 s) the first particle, green by then, stands 0.5 units nearer than the
    // second, still red; each covers the other at the middle of the view at alpha 0.5, so the one
    // drawn last shows twice as strong. Sorted by distance the near green one comes last, and
    // sorted oldest last; in storage order the red one, born later, does, and sorted youngest last.
    const struct
    {
        int sortMode;
        bool greenOnTop;
    } cases[] = {{1, true}, {0, false}, {2, true}, {3, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.sortMode);
        const std::string name = "MeshParticles" + std::to_string(c.sortMode);
        const ProgramResult result = RunWrittenGame(name, 41, "10,40",
                                                    [&](const std::string& folder, std::string* error)
                                                    { return WriteMeshParticlesGame(folder, c.sortMode, error); });
        ASSERT_FALSE(HasFailure());
        const std::string said = result.output + result.errors;
        EXPECT_EQ(std::string::npos, said.find("Mesh particles not drawn")) << said;
        const GoldenImage early = ReadFrame(FramesOf(name), 10);
        const GoldenImage late = ReadFrame(FramesOf(name), 40);
        ASSERT_EQ(kGoldenWidth, early.width);
        ASSERT_EQ(kGoldenWidth, late.width);

        // Frame 10: the first particle alone, red at half strength.
        const uint8_t* alone = PixelAt(early, Vector3f(0.0F, 0.0F, -0.2F));
        EXPECT_NEAR(128, int(alone[0]), 24) << Rgb(alone) << "\n" << said;
        EXPECT_LT(int(alone[1]), 24) << Rgb(alone);

        const uint8_t* middle = PixelAt(late, Vector3f(0.0F, 0.0F, -0.8F));
        const int top = c.greenOnTop ? int(middle[1]) : int(middle[0]);
        const int below = c.greenOnTop ? int(middle[0]) : int(middle[1]);
        EXPECT_NEAR(128, top, 24) << Rgb(middle);
        EXPECT_NEAR(64, below, 24) << Rgb(middle);

        // The turn by speed, 0.98 rad/s at this speed: the near quad stands at 45 degrees in frame
        // 40 and reaches past its unturned edge along x (0.6 from its centre); in frame 10 it had
        // turned 11 degrees and did not.
        const uint8_t* corner = PixelAt(late, Vector3f(0.6F, 0.0F, -0.8F));
        EXPECT_NEAR(128, int(corner[1]), 24) << Rgb(corner);
        EXPECT_LT(int(corner[0]), 24) << Rgb(corner);
        const uint8_t* before = PixelAt(early, Vector3f(0.6F, 0.0F, -0.2F));
        EXPECT_LT(int(before[0]) + int(before[1]), 24) << Rgb(before);
    }
}
} // namespace
