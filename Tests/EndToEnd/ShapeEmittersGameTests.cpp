// Emitter shapes through the windowed player: a cone's base disc and a box's edges as the camera
// sees them face on, and the particles a script reads back lying within their shapes.
#include <string>

#include "Tests/EndToEnd/SampleGameGolden.h"
#include "Tests/Support/SampleGameShapesWriter.h"

namespace
{
class ShapeEmittersGame : public ShadowedLightGame
{
protected:
    static const uint8_t* At(const GoldenImage& image, const Vector3f& world)
    {
        const GoldenPixel p = GoldenPixelOf(Vector3f(0, 0, -5), 60.0F, world);
        return image.At(int(p.x), int(p.y));
    }
    static std::string Rgb(const uint8_t* p)
    {
        return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]);
    }
};

TEST_F(ShapeEmittersGame, AConeFillsItsDiscAndABoxOutlinesItsEdges)
{
    const ProgramResult result = RunWrittenGame("Shapes", 31, "30", &WriteShapeEmittersGame);
    ASSERT_FALSE(HasFailure());
    const std::string said = result.output + result.errors;
    EXPECT_EQ(std::string::npos, said.find("Exception")) << said;
    const std::string all = std::to_string(kShapeGameParticles);
    EXPECT_NE(std::string::npos, said.find("Shape bounds Cone " + all + " of " + all + " inside")) << said;
    EXPECT_NE(std::string::npos, said.find("Shape bounds Edges " + all + " of " + all + " inside")) << said;

    const GoldenImage frame = ReadFrame(FramesOf("Shapes"), 30);
    ASSERT_EQ(kGoldenWidth, frame.width);
    const auto red = [](const uint8_t* p) { return p[0] > 200 && p[1] < 40 && p[2] < 40; };
    const auto green = [](const uint8_t* p) { return p[1] > 200 && p[0] < 40 && p[2] < 40; };
    const auto dark = [](const uint8_t* p) { return p[0] < 40 && p[1] < 40 && p[2] < 40; };
    // The disc of radius 1 is covered; beyond its rim and a particle's half size it is dark.
    for (const Vector3f& offset : {Vector3f(0.3F, 0, 0), Vector3f(0, -0.6F, 0), Vector3f(-0.5F, 0.5F, 0)})
    {
        const uint8_t* p = At(frame, kShapeGameCone + offset);
        EXPECT_TRUE(red(p)) << offset.x << " " << offset.y << ": " << Rgb(p);
    }
    for (const Vector3f& offset : {Vector3f(1.25F, 0, 0), Vector3f(0, 1.25F, 0), Vector3f(0.95F, 0.95F, 0)})
    {
        const uint8_t* p = At(frame, kShapeGameCone + offset);
        EXPECT_TRUE(dark(p)) << offset.x << " " << offset.y << ": " << Rgb(p);
    }
    // The square's sides are drawn, its inside is not.
    for (const Vector3f& offset : {Vector3f(1, 0, 0), Vector3f(-1, 0.4F, 0), Vector3f(0.3F, 1, 0), Vector3f(0, -1, 0)})
    {
        const uint8_t* p = At(frame, kShapeGameEdges + offset);
        EXPECT_TRUE(green(p)) << offset.x << " " << offset.y << ": " << Rgb(p);
    }
    for (const Vector3f& offset : {Vector3f(0, 0, 0), Vector3f(0.5F, 0.5F, 0), Vector3f(-0.6F, -0.3F, 0)})
    {
        const uint8_t* p = At(frame, kShapeGameEdges + offset);
        EXPECT_TRUE(dark(p)) << offset.x << " " << offset.y << ": " << Rgb(p);
    }
}
} // namespace
