// The drive game in the windowed player under a private X server: the terrain drawn from its two
// layers, its trees and the car seen where the game put them, and the car driven by the arrow keys
// through real key events.
#include "Tests/EndToEnd/SampleGameGolden.h"
#include "Tests/Support/SampleGameDriveWriter.h"

namespace
{
using namespace SampleGameDrive;

// The pixel (top row first) that shows a world point to the drive game's camera, which looks along
// +z turned down by its pitch, with the default 60 degree field of view.
GoldenPixel DrivePixelOf(const Vector3f& world)
{
    const double pitch = double(kDriveCameraPitch) * M_PI / 180.0;
    const double dx = world.x - kDriveCameraPosition.x, dy = world.y - kDriveCameraPosition.y,
                 dz = world.z - kDriveCameraPosition.z;
    const double up = dy * std::cos(pitch) + dz * std::sin(pitch);
    const double ahead = dz * std::cos(pitch) - dy * std::sin(pitch);
    const double halfHeight = std::tan(M_PI / 6.0), aspect = double(kGoldenWidth) / double(kGoldenHeight);
    return {0.5 * kGoldenWidth * (1.0 + dx / (ahead * halfHeight * aspect)),
            0.5 * kGoldenHeight * (1.0 - up / (ahead * halfHeight))};
}

bool DriveIsColour(const uint8_t* pixel, const ColorRGBA32& colour)
{
    const uint8_t wanted[3] = {colour.r, colour.g, colour.b};
    return GoldenSamePixel(pixel, wanted, 24);
}

// The share of the region's pixels in the colour.
double DriveShareOf(const GoldenImage& image, const GoldenRegion& region, const ColorRGBA32& colour)
{
    size_t count = 0, total = 0;
    for (int y = std::max(region.top, 0); y < std::min(region.bottom, image.height); ++y)
        for (int x = std::max(region.left, 0); x < std::min(region.right, image.width); ++x)
        {
            ++total;
            count += DriveIsColour(image.At(x, y), colour) ? 1 : 0;
        }
    return total != 0 ? double(count) / double(total) : 0.0;
}

// The region around a world point's pixel, half a size either way.
GoldenRegion DriveRegionAround(const Vector3f& world, int halfWidth, int halfHeight)
{
    const GoldenPixel p = DrivePixelOf(world);
    return {int(p.x) - halfWidth, int(p.y) - halfHeight, int(p.x) + halfWidth + 1, int(p.y) + halfHeight + 1};
}

class DriveGameWindowed : public ShadowedLightGame
{
};

// Frame 1, the car waiting at its start: the sky above the horizon, the grass layer west of the
// road's middle and the sand east of it on the flat before the car, the car's red body where the
// camera sees it, and the trees' boxes on the level top. A terrain not drawn leaves the sky's
// colour below the horizon; one drawn without its layers shows neither grass nor sand; a car or
// trees not drawn leave their pixels the terrain's.
TEST_F(DriveGameWindowed, TheTerrainsLayersTheTreesAndTheCarAreDrawnWhereTheGamePutThem)
{
    const ProgramResult result = RunWrittenGame(
        "Drive", 3, "1,2", [](const std::string& folder, std::string* error) { return WriteDriveGame(folder, error); });
    const GoldenImage frame = ReadFrame(FramesOf("Drive"), 2);
    ASSERT_EQ(kGoldenWidth, frame.width) << result.output;
    EXPECT_EQ("", GoldenLogProblems(result.output + result.errors));

    // Above the hills and the trees: sky only.
    EXPECT_GT(DriveShareOf(frame, {0, 0, kGoldenWidth, 12}, kSkyColour), 0.95) << result.output;
    // The flat ground between the camera and the car's nose, a few metres either side of the road.
    const GoldenRegion grass = DriveRegionAround(Vector3f(kCarX - 5.0F, 0.0F, 2.0F), 10, 4);
    const GoldenRegion sand = DriveRegionAround(Vector3f(kCarX + 5.0F, 0.0F, 2.0F), 10, 4);
    EXPECT_GT(DriveShareOf(frame, grass, kGrassColour), 0.9);
    EXPECT_GT(DriveShareOf(frame, sand, kSandColour), 0.9);
    // The car's body: its top's middle, and around it on the ground no red.
    const Vector3f carTop(kCarX, 0.0F, kCarStartZ);
    const GoldenRegion car = DriveRegionAround(carTop + Vector3f(0.0F, 0.9F, 0.0F), 3, 2);
    EXPECT_GT(DriveShareOf(frame, car, kCarColour), 0.9);
    EXPECT_LT(DriveShareOf(frame, DriveRegionAround(Vector3f(kCarX - 4.0F, 0.0F, kCarStartZ), 3, 2), kCarColour), 0.01);
    // Each tree's box: its middle.
    for (const Vector2f& tree : kTreePlaces)
    {
        const GoldenPixel middle = DrivePixelOf(Vector3f(tree.x, kSlopeRise + kTreeHeight / 2.0F, tree.y));
        bool seen = false;
        for (int y = int(middle.y) - 1; y <= int(middle.y) + 1; ++y)
            for (int x = int(middle.x) - 1; x <= int(middle.x) + 1; ++x)
                seen = seen || DriveIsColour(frame.At(x, y), kTreeColour);
        EXPECT_TRUE(seen) << "no tree at " << middle.x << ", " << middle.y;
    }
    if (HasFailure())
    {
        const std::string copy = std::string(TAVLO_GOLDEN_FAILURE_FOLDER) + "/drive/frame-0002.png";
        MakeGoldenFolders(copy);
        WriteGoldenImage(copy, frame);
        ADD_FAILURE() << "the frame is kept as " << copy;
    }
}
} // namespace
