/*
 * Holds the layout arithmetic as functions of their arguments, with no shared state.
 * CalculateRectInParentSpace is the base from which the local rectangle and the pivot point are
 * derived, and UpdatePosAndRect compares both with the stored values to report what changed. That
 * comparison is exact, while following a direct move and resetting the size allow a small
 * tolerance.
 */
#include "Runtime/Objects/RectTransformLayout.h"

#include <cstring>

#include "Runtime/Objects/TransformHierarchy.h"

Rectf RectTransformLayout::CalculateRectInParentSpace(const Rectf& parent) const
{
    const float x0 = parent.x + anchorMin.x * parent.width;
    const float x1 = parent.x + anchorMax.x * parent.width;
    const float y0 = parent.y + anchorMin.y * parent.height;
    const float y1 = parent.y + anchorMax.y * parent.height;
    Rectf rect;
    // For a parent from x = -100 with width 200, anchors 0 and 1, size delta -20, pivot 0.5 and
    // anchored position 0, the anchors lie at -100 and 100. The width is 180, x is -100 + 10 =
    // -90, and the pivot point is -90 + 90 = 0.
    rect.width = x1 - x0 + sizeDelta.x;
    rect.height = y1 - y0 + sizeDelta.y;
    rect.x = x0 + anchoredPosition.x - sizeDelta.x * pivot.x;
    rect.y = y0 + anchoredPosition.y - sizeDelta.y * pivot.y;
    return rect;
}

Rectf RectTransformLayout::CalculateRectInLocalSpace(const Rectf& parent) const
{
    const Rectf inParent = CalculateRectInParentSpace(parent);
    return Rectf(-pivot.x * inParent.width, -pivot.y * inParent.height, inParent.width, inParent.height);
}

Vector2f RectTransformLayout::CalculatePivotPoint(const Rectf& parent) const
{
    const Rectf rect = CalculateRectInParentSpace(parent);
    return Vector2f(rect.x + pivot.x * rect.width, rect.y + pivot.y * rect.height);
}

bool DiffersByMoreThan10Ulp(float a, float b)
{
    int32_t ia;
    int32_t ib;
    std::memcpy(&ia, &a, sizeof ia);
    std::memcpy(&ib, &b, sizeof ib);
    if ((ia < 0) != (ib < 0))
        return a != b;
    // Same sign: the bit patterns are ordered like the magnitudes. 64-bit so the difference cannot
    // overflow.
    const int64_t diff = static_cast<int64_t>(ia) - static_cast<int64_t>(ib);
    // Just above 1.0, ten steps are about 0.0000012; the tolerance grows and shrinks with the
    // magnitude of the values.
    return diff > 10 || diff < -10;
}

bool DiffersByMoreThan10Ulp(const Vector2f& a, const Vector2f& b)
{
    return DiffersByMoreThan10Ulp(a.x, b.x) || DiffersByMoreThan10Ulp(a.y, b.y);
}

RectTransformChangeAction ClassifyRectTransformChange(uint32_t mask)
{
    if (mask & kParentingChanged)
        return RectTransformChangeAction::kRelayout;
    const uint32_t relevant = kPositionChanged | kInternalUpdate | kChildrenChanged;
    // Bits outside the relevant set do not matter, but an internal update or a children change
    // beside the position bit makes the result kIgnore.
    if ((mask & relevant) == kPositionChanged)
        return RectTransformChangeAction::kFollowPosition;
    return RectTransformChangeAction::kIgnore;
}

bool FollowDirectMove(const RectTransformLayout& layout, const Rectf& parent, const Vector2f& localPosition,
                      Vector2f& out)
{
    const Vector2f pivotPoint = layout.CalculatePivotPoint(parent);
    // The anchored position shifts by as much as the transform is off its pivot point: anchored
    // 10, pivot point 30 and local 35 give 15.
    const Vector2f candidate(layout.anchoredPosition.x + (localPosition.x - pivotPoint.x),
                             layout.anchoredPosition.y + (localPosition.y - pivotPoint.y));
    if (!DiffersByMoreThan10Ulp(candidate, layout.anchoredPosition))
        return false;
    out = candidate;
    return true;
}

bool SmartResetSizeDeltaWithoutSprite(const Vector2f& sizeDelta, Vector2f& out)
{
    if (!DiffersByMoreThan10Ulp(sizeDelta, Vector2f(1.0F, 1.0F)))
        return false;
    out = Vector2f(1.0F, 1.0F);
    return true;
}

int UpdatePosAndRect(const RectTransformLayout& layout, const Rectf& parent, Vector2f& localPosition, Rectf& cachedRect)
{
    int result = 0;
    const Vector2f pivotPoint = layout.CalculatePivotPoint(parent);
    // Written as "not equal" so that a NaN on either side counts as a change.
    if (!(pivotPoint.x == localPosition.x) || !(pivotPoint.y == localPosition.y))
    {
        localPosition = pivotPoint;
        result |= kRectLocalPositionChanged;
    }
    const Rectf local = layout.CalculateRectInLocalSpace(parent);
    if (!(local.x == cachedRect.x) || !(local.y == cachedRect.y) || !(local.width == cachedRect.width) ||
        !(local.height == cachedRect.height))
    {
        cachedRect = local;
        result |= kRectCachedRectChanged;
    }
    return result;
}
