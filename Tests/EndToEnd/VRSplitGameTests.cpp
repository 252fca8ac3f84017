// The split stereo device through the windowed player: the camera renders each eye into the
// device's eye textures, each eye's view moved half the camera's stereo separation aside, and the
// window shows the left eye in its left half and the right eye in its right half.
#include <cmath>
#include <string>
#include <vector>

#include "Tests/EndToEnd/SampleGameGolden.h"
#include "Tests/Support/SampleGameVRWriter.h"

namespace
{
bool IsCubeRed(const uint8_t* p)
{
    return p[0] > 200 && p[1] < 40 && p[2] < 40;
}

// The bounds of the red pixels in the columns [left, right) of the frame; empty when none.
struct RedBounds
{
    int left = 1 << 30, right = -1, top = 1 << 30, bottom = -1;
    bool Empty() const { return right < left; }
    double CentreX() const { return 0.5 * (left + right + 1); }
    double CentreY() const { return 0.5 * (top + bottom + 1); }
};

RedBounds RedIn(const GoldenImage& image, int left, int right)
{
    RedBounds bounds;
    for (int y = 0; y < image.height; ++y)
        for (int x = left; x < right; ++x)
            if (IsCubeRed(image.At(x, y)))
            {
                bounds.left = std::min(bounds.left, x), bounds.right = std::max(bounds.right, x);
                bounds.top = std::min(bounds.top, y), bounds.bottom = std::max(bounds.bottom, y);
            }
    return bounds;
}

// Where an eye half shows the cube's centre: the eye's view is the camera's moved by (eye - 0.5)
// times the separation along its x, into an eye texture half the window wide.
double EyeCentreColumn(int eye)
{
    const double halfWidth = 0.5 * kGoldenWidth;
    const double aspect = halfWidth / double(kGoldenHeight);
    const double tanHalf = std::tan(double(kVRSplitFieldOfView) * M_PI / 360.0) * aspect;
    const double x = -double(kVRSplitCameraPosition.x) + (double(eye) - 0.5) * double(kVRSplitSeparation);
    const double depth = -double(kVRSplitCameraPosition.z);
    return halfWidth * double(eye) + 0.5 * halfWidth * (1.0 + x / (depth * tanHalf));
}

using VRSplitGame = ShadowedLightGame;

TEST_F(VRSplitGame, EachHalfOfTheWindowShowsItsEyeMovedByHalfTheSeparation)
{
    const ProgramResult result = RunWrittenGame("VRSplit", 11, "10", WriteVRSplitGame);
    if (HasFailure())
        return;
    EXPECT_EQ(std::string::npos, result.output.find("Unable to use Blit")) << result.output;
    const GoldenImage frame = ReadFrame(FramesOf("VRSplit"), 10);
    ASSERT_EQ(kGoldenWidth, frame.width);
    ASSERT_EQ(kGoldenHeight, frame.height);

    const int half = kGoldenWidth / 2;
    const RedBounds eyes[2] = {RedIn(frame, 0, half), RedIn(frame, half, kGoldenWidth)};
    for (int eye = 0; eye < 2; ++eye)
    {
        ASSERT_FALSE(eyes[eye].Empty()) << "eye " << eye << "\n" << result.output;
        // Whole within its half, at its eye's place and at the middle height.
        EXPECT_GT(eyes[eye].left, eye * half) << eye;
        EXPECT_LT(eyes[eye].right, (eye + 1) * half - 1) << eye;
        EXPECT_NEAR(EyeCentreColumn(eye), eyes[eye].CentreX(), 1.5) << eye;
        EXPECT_NEAR(0.5 * kGoldenHeight, eyes[eye].CentreY(), 1.5) << eye;
    }
    // Both eyes see the cube at one size: the same view but for the offset.
    EXPECT_NEAR(eyes[0].right - eyes[0].left, eyes[1].right - eyes[1].left, 1);
    EXPECT_NEAR(eyes[0].bottom - eyes[0].top, eyes[1].bottom - eyes[1].top, 1);
}
} // namespace
