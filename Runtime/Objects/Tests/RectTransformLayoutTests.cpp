/*
 * Checks the layout arithmetic of rect transforms as plain values, with no objects or messages: a
 * layout and a parent rectangle go in, and a pivot point, a rectangle or a set of change bits
 * comes out. The inputs are numbers for which the float arithmetic is exact, so results are
 * compared with equality. Where a tolerance is part of the behaviour, StepUlps builds inputs on
 * both sides of its limit.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

#include "Runtime/Objects/RectTransformLayout.h"
#include "Runtime/Objects/TransformHierarchy.h"

namespace
{
// Moves a float by whole representable values by adding to its bit pattern. A positive step moves
// away from zero, so StepUlps(-3.0F, 10) lies below -3. The steps must not cross zero: one step
// down from 0.0F gives the bit pattern of a NaN.
float StepUlps(float value, int steps)
{
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits += steps;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void ExpectRect(const Rectf& expected, const Rectf& actual)
{
    EXPECT_EQ(expected.x, actual.x);
    EXPECT_EQ(expected.y, actual.y);
    EXPECT_EQ(expected.width, actual.width);
    EXPECT_EQ(expected.height, actual.height);
}
} // namespace

TEST(RectTransformLayout, PlacesTheRectangleFromAnchorsPivotAndSize)
{
    // Defaults against no parent rectangle: centred 100x100 with the pivot at the origin.
    RectTransformLayout layout;
    ExpectRect(Rectf(-50, -50, 100, 100), layout.CalculateRectInLocalSpace(Rectf()));
    ExpectRect(Rectf(-50, -50, 100, 100), layout.CalculateRectInParentSpace(Rectf()));
    EXPECT_EQ(0.0F, layout.CalculatePivotPoint(Rectf()).x);

    // Stretched under an 800x600 parent, shrunk by 20 on each axis.
    RectTransformLayout stretch;
    stretch.anchorMin = Vector2f(0, 0);
    stretch.anchorMax = Vector2f(1, 1);
    stretch.sizeDelta = Vector2f(-20, -20);
    const Rectf parent(-400, -300, 800, 600);
    // The anchors span the parent, so the width is 800 - 20 = 780, and half of it lies left of the
    // pivot at 0, which gives x = -390.
    ExpectRect(Rectf(-390, -290, 780, 580), stretch.CalculateRectInParentSpace(parent));
    ExpectRect(Rectf(-390, -290, 780, 580), stretch.CalculateRectInLocalSpace(parent));

    // A corner anchor, a pivot off centre and an anchored offset: the pivot point is
    // anchor + pivot * (anchor span) + anchored position.
    RectTransformLayout corner;
    corner.anchorMin = corner.anchorMax = Vector2f(1, 0);
    corner.pivot = Vector2f(1, 0);
    corner.sizeDelta = Vector2f(40, 20);
    corner.anchoredPosition = Vector2f(-5, 7);
    // The anchor is at (400, -300), so the pivot point is (395, -293). With the pivot on the right
    // edge the rectangle starts one width to its left, at 395 - 40 = 355.
    ExpectRect(Rectf(355, -293, 40, 20), corner.CalculateRectInParentSpace(parent));
    ExpectRect(Rectf(-40, 0, 40, 20), corner.CalculateRectInLocalSpace(parent));
    const Vector2f pivotPoint = corner.CalculatePivotPoint(parent);
    EXPECT_EQ(395.0F, pivotPoint.x);
    EXPECT_EQ(-293.0F, pivotPoint.y);
}

TEST(RectTransformLayout, TenUlpComparison)
{
    // The limit is inclusive: 10 steps still count as equal and 11 do not, on either side of zero.
    // A NaN counts as different.
    struct Case
    {
        float a, b;
        bool differs;
    } cases[] = {
        {1.0F, StepUlps(1.0F, 10), false},
        {1.0F, StepUlps(1.0F, 11), true},
        {StepUlps(1.0F, -10), 1.0F, false},
        {-3.0F, StepUlps(-3.0F, 10), false},
        {-3.0F, StepUlps(-3.0F, 11), true},
        // Opposite signs compare exactly: the smallest subnormals either side of 0 differ, the zeros do not.
        {0.0F, -0.0F, false},
        {StepUlps(0.0F, 1), -StepUlps(0.0F, 1), true},
        {std::nanf(""), 1.0F, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.differs, DiffersByMoreThan10Ulp(c.a, c.b)) << c.a << " vs " << c.b;
}

TEST(RectTransformLayout, TransformChangedMasks)
{
    // Parenting wins over the other bits. Failing that, kInternalUpdate or kChildrenChanged
    // cancels a position change, while rotation and scale bits beside it do not.
    struct Case
    {
        uint32_t mask;
        RectTransformChangeAction action;
    } cases[] = {
        {kParentingChanged, RectTransformChangeAction::kRelayout},
        {kParentingChanged | kPositionChanged | kInternalUpdate, RectTransformChangeAction::kRelayout},
        {kPositionChanged, RectTransformChangeAction::kFollowPosition},
        {kPositionChanged | kRotationChanged | kScaleChanged, RectTransformChangeAction::kFollowPosition},
        {kPositionChanged | kInternalUpdate, RectTransformChangeAction::kIgnore},
        {kPositionChanged | kChildrenChanged, RectTransformChangeAction::kIgnore},
        {kRotationChanged, RectTransformChangeAction::kIgnore},
        {0, RectTransformChangeAction::kIgnore},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.action, ClassifyRectTransformChange(c.mask)) << std::hex << c.mask;
}

TEST(RectTransformLayout, ADirectMoveShiftsTheAnchoredPosition)
{
    RectTransformLayout layout;
    layout.anchorMin = Vector2f(0, 0);
    layout.anchorMax = Vector2f(0, 0);
    layout.anchoredPosition = Vector2f(10, 20);
    const Rectf parent(-400, -300, 800, 600);
    const Vector2f pivotPoint = layout.CalculatePivotPoint(parent);
    ASSERT_EQ(-390.0F, pivotPoint.x);

    // A marker value, so that the checks below prove the output was written: 10 + 15 = 25 and 20 -
    // 4 = 16.
    Vector2f moved(-1, -1);
    ASSERT_TRUE(FollowDirectMove(layout, parent, Vector2f(pivotPoint.x + 15, pivotPoint.y - 4), moved));
    EXPECT_EQ(25.0F, moved.x);
    EXPECT_EQ(16.0F, moved.y);
    layout.anchoredPosition = moved;
    EXPECT_EQ(pivotPoint.x + 15, layout.CalculatePivotPoint(parent).x) << "the layout matches the new position";

    // Without a parent rectangle the pivot point is the anchored position itself, so a move of n
    // units in the last place changes the anchored position by exactly n of its own.
    RectTransformLayout unparented;
    unparented.anchoredPosition = Vector2f(25, 16);
    Vector2f untouched(-1, -1);
    EXPECT_FALSE(FollowDirectMove(unparented, Rectf(), Vector2f(StepUlps(25.0F, 10), 16), untouched));
    EXPECT_FALSE(FollowDirectMove(unparented, Rectf(), Vector2f(25, StepUlps(16.0F, -10)), untouched));
    EXPECT_EQ(-1.0F, untouched.x) << "within 10 units in the last place nothing moves";
    // One axis past the limit is enough, even when the other has not moved.
    ASSERT_TRUE(FollowDirectMove(unparented, Rectf(), Vector2f(25, StepUlps(16.0F, 11)), untouched));
    EXPECT_EQ(StepUlps(16.0F, 11), untouched.y);
}

TEST(RectTransformLayout, SmartResetWithoutASpriteGivesUnitSize)
{
    Vector2f out(0, 0);
    ASSERT_TRUE(SmartResetSizeDeltaWithoutSprite(Vector2f(100, 100), out));
    EXPECT_EQ(1.0F, out.x);
    EXPECT_EQ(1.0F, out.y);
    Vector2f untouched(7, 7);
    // Three units in the last place from 1 already count as unit size, so the call returns false
    // and leaves the output alone.
    EXPECT_FALSE(SmartResetSizeDeltaWithoutSprite(Vector2f(StepUlps(1.0F, 3), 1.0F), untouched));
    EXPECT_EQ(7.0F, untouched.x);
}

TEST(RectTransformLayout, UpdateReportsWhatChanged)
{
    RectTransformLayout layout;
    // A NaN differs from the computed 0, so the first update has to report the position as
    // changed.
    Vector2f position(std::nanf(""), 0);
    Rectf cached;
    EXPECT_EQ(kRectLocalPositionChanged | kRectCachedRectChanged, UpdatePosAndRect(layout, Rectf(), position, cached));
    EXPECT_EQ(0.0F, position.x);
    ExpectRect(Rectf(-50, -50, 100, 100), cached);
    EXPECT_EQ(0, UpdatePosAndRect(layout, Rectf(), position, cached)) << "nothing changes twice";

    // The cached rectangle is relative to the pivot, so moving the pivot changes only the
    // position.
    layout.anchoredPosition = Vector2f(3, 0);
    EXPECT_EQ(kRectLocalPositionChanged, UpdatePosAndRect(layout, Rectf(), position, cached));
    EXPECT_EQ(3.0F, position.x);
    // Resizing about a centred pivot leaves the pivot in place; a height of 50 puts the lower edge
    // at -25.
    layout.sizeDelta = Vector2f(100, 50);
    EXPECT_EQ(kRectCachedRectChanged, UpdatePosAndRect(layout, Rectf(), position, cached));
    ExpectRect(Rectf(-50, -25, 100, 50), cached);
}
