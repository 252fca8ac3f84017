/*
 * Checks the blit helpers in two ways. A table feeds sizes, rectangles and fit modes to the
 * coordinate calculation, which needs no graphics device, and compares the four corners it
 * returns. A second test blits repeatedly without a blit shader and counts the log lines.
 */
#include <gtest/gtest.h>

#include "Runtime/VR/Tests/VRTestFixture.h"
#include "Runtime/VR/VRGfxHelpers.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Corners as fractions of the whole texture or window, not pixels. They are minimum and maximum
// points, whereas a Rectf in the table is a position and a size.
struct Corners
{
    float sx0, sy0, sx1, sy1; // source min, max
    float dx0, dy0, dx1, dy1; // destination min, max
};

TEST(VRGfxHelpersTest, AspectCorrectedCoordinatesCropOrShrinkAroundTheCentre)
{
    struct Case
    {
        const char* what;
        Vector2f sourceSize;
        Rectf sourceRect;
        Vector2f destinationSize;
        Rectf destinationRect;
        // 1 fills the destination by cropping the source, and 0 fits the whole source in by
        // shrinking the destination.
        int fitMode;
        // Multiplies the source corners from the origin, not around the centre: 0 to 1 becomes 0
        // to 0.5.
        float scale;
        Corners expected;
    };
    const Rectf whole(0, 0, 1, 1);
    // The aspect is that of the rectangle in pixels, not of the whole texture. In the last row the
    // source half is 1000x1000 and the window half 500x1000, so filling keeps half of the source
    // width: 0.25 out of 0.5, centred on 0.75, which gives 0.625 to 0.875.
    const Case cases[] = {
        {"2:1 into 1:1, fill: middle half of the source width",
         {200, 100},
         whole,
         {100, 100},
         whole,
         1,
         1.0f,
         {0.25f, 0, 0.75f, 1, 0, 0, 1, 1}},
        {"2:1 into 1:1, fit: middle half of the destination height",
         {200, 100},
         whole,
         {100, 100},
         whole,
         0,
         1.0f,
         {0, 0, 1, 1, 0, 0.25f, 1, 0.75f}},
        {"1:2 into 1:1, fill: middle half of the source height",
         {100, 200},
         whole,
         {100, 100},
         whole,
         1,
         1.0f,
         {0, 0.25f, 1, 0.75f, 0, 0, 1, 1}},
        {"1:2 into 1:1, fit: middle half of the destination width",
         {100, 200},
         whole,
         {100, 100},
         whole,
         0,
         1.0f,
         {0, 0, 1, 1, 0.25f, 0, 0.75f, 1}},
        {"scale 0.5 scales the source corners only",
         {100, 100},
         whole,
         {100, 100},
         whole,
         1,
         0.5f,
         {0, 0, 0.5f, 0.5f, 0, 0, 1, 1}},
        {"right half of a double-wide eye pair into half a window",
         {2000, 1000},
         Rectf(0.5f, 0, 0.5f, 1),
         {1000, 1000},
         Rectf(0.5f, 0, 0.5f, 1),
         1,
         1.0f,
         {0.625f, 0, 0.875f, 1, 0.5f, 0, 1, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Vector2f sMin, sMax, dMin, dMax;
        VRGfxHelpers::CalculateAspectRatioCorrectedBlitCoordinates(c.sourceSize, c.sourceRect, c.destinationSize,
                                                                   c.destinationRect, c.fitMode, c.scale, sMin, sMax,
                                                                   dMin, dMax);
        EXPECT_FLOAT_EQ(c.expected.sx0, sMin.x);
        EXPECT_FLOAT_EQ(c.expected.sy0, sMin.y);
        EXPECT_FLOAT_EQ(c.expected.sx1, sMax.x);
        EXPECT_FLOAT_EQ(c.expected.sy1, sMax.y);
        EXPECT_FLOAT_EQ(c.expected.dx0, dMin.x);
        EXPECT_FLOAT_EQ(c.expected.dy0, dMin.y);
        EXPECT_FLOAT_EQ(c.expected.dx1, dMax.x);
        EXPECT_FLOAT_EQ(c.expected.dy1, dMax.y);
    }
}

using VRGfxHelpersBlitTest = VRTextureTest;

// The blits run every frame: a game without the blit-copy shader said so every frame.
TEST_F(VRGfxHelpersBlitTest, AMissingBlitShaderIsSaidOnceOverManyBlits)
{
    LogCapture log;
    // Two kinds of blit over three frames make six attempts, and they must share a single message.
    for (int frame = 0; frame < 3; ++frame)
    {
        VRGfxHelpers::BlitLeftRight(nullptr, nullptr, nullptr);
        VRGfxHelpers::BlitTextureRegion(nullptr, Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f), nullptr,
                                        Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f), false);
    }
    // Confirms that there is no material here. The call comes before the count, so it must not add
    // a line either.
    EXPECT_EQ(nullptr, VRGfxHelpers::GetBlitCopyMaterial());
    // Stops the test when the log is empty, as the next check reads its first line.
    ASSERT_EQ(1u, log.Count()) << log.Text();
    EXPECT_NE(std::string::npos, log.Lines()[0].text.find("Unable to use Blit. Shader is not yet initialized!"))
        << log.Text();
}
} // namespace
