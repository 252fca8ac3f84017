#pragma once
// The layout values of a rect transform and the arithmetic that places its rectangle inside its
// parent's. Kept apart from the component so that the layout can be computed and checked without a
// transform hierarchy; the component holds one of these and applies the results to its pose.
#include <cstdint>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"

struct RectTransformLayout
{
    Vector2f anchorMin{0.5F, 0.5F};
    Vector2f anchorMax{0.5F, 0.5F};
    Vector2f anchoredPosition{0.0F, 0.0F};
    Vector2f sizeDelta{100.0F, 100.0F};
    Vector2f pivot{0.5F, 0.5F};

    // The rectangle in the coordinates of the parent's rectangle (the parent's cached rectangle, or
    // (0, 0, 0, 0) when the parent is not a rect transform).
    Rectf CalculateRectInParentSpace(const Rectf& parent) const;
    // The same size with its origin at minus pivot times size, so that the pivot is at (0, 0).
    Rectf CalculateRectInLocalSpace(const Rectf& parent) const;
    // The pivot point in the parent's coordinates: the transform's local x and y.
    Vector2f CalculatePivotPoint(const Rectf& parent) const;
};

// True when a and b are more than 10 units in the last place apart. Floats of opposite sign are
// compared exactly, so that +0 and -0 are equal and values straddling zero are never "close".
bool DiffersByMoreThan10Ulp(float a, float b);
bool DiffersByMoreThan10Ulp(const Vector2f& a, const Vector2f& b);

// Whether a transform-changed mask concerns the rect transform's layout.
enum class RectTransformChangeAction
{
    kIgnore,
    // The parent changed: recompute the layout.
    kRelayout,
    // Something moved the transform itself: derive the anchored position from the new position.
    kFollowPosition,
};
RectTransformChangeAction ClassifyRectTransformChange(uint32_t mask);

// The anchored position that makes the layout match a local position set directly; `parent` is the
// parent's rectangle. Returns false (and leaves `out` alone) when the change is within 10 units in
// the last place of the stored anchored position in both components.
bool FollowDirectMove(const RectTransformLayout& layout, const Rectf& parent, const Vector2f& localPosition,
                      Vector2f& out);

// The size delta that SmartReset gives a rect transform whose game object has no sprite to size it
// by; false when the size delta is already within 10 units in the last place of (1, 1).
bool SmartResetSizeDeltaWithoutSprite(const Vector2f& sizeDelta, Vector2f& out);

// One recomputation of a rect transform: `localPosition` and `cachedRect` are updated in place.
// Returns kRectLocalPositionChanged when the pivot point differed from the local x or y (exact
// comparison, a NaN counts as different) and kRectCachedRectChanged when the local rectangle
// differed from the cached one in any component.
enum : int
{
    kRectLocalPositionChanged = 1,
    kRectCachedRectChanged = 2,
};
int UpdatePosAndRect(const RectTransformLayout& layout, const Rectf& parent, Vector2f& localPosition,
                     Rectf& cachedRect);
