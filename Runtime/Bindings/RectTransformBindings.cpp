// Internal calls of TavloEngine.RectTransform and TavloEngine.DrivenRectTransformTracker: the rect,
// the anchors, pivot, position and size of a rect transform, and what drives them.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/RectTransform.h"

namespace
{
using UI::RectTransform;

// Finds the native rect transform behind a managed wrapper for the calls below. The cast gives
// null when there is no native object or when it is of another type, and both cases raise the null
// exception for that wrapper.
RectTransform& Self(MonoObject* self)
{
    RectTransform* transform = dynamic_pptr_cast<RectTransform>(Scripting::GetCachedPtrFromScriptingWrapper(self));
    if (transform == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    // Reached with a non-null pointer as long as the raise above does not return, which this
    // dereference depends on.
    return *transform;
}

// The bit pattern as an integer that orders like the float: negatives map to 0x80000000 minus it.
int64_t OrderedBits(float value)
{
    uint32_t bits;
    // Copying the bytes reads the bit pattern without breaking the aliasing rules that a pointer
    // cast would.
    std::memcpy(&bits, &value, sizeof(bits));
    // Neighbouring floats become neighbouring integers: 1.0f gives 0x3F800000 and the next float
    // up gives one more. On the negative side 0x80000000 (-0) gives 0 and 0x80000001 gives -1. The
    // 64-bit type leaves room for the difference of any two results.
    return (bits & 0x80000000u) == 0 ? int64_t(bits) : int64_t(0x80000000u) - int64_t(bits);
}

// The tolerance grows with the value: near 1.0 ten units are about 0.0000012, near 1000 about
// 0.0006.
constexpr int64_t kMaximumUlps = 10;

// Equal as floats across the sign (so +0 equals -0), else within 10 units in the last place.
bool NearlyEqual(float a, float b)
{
    uint32_t bitsA;
    uint32_t bitsB;
    std::memcpy(&bitsA, &a, sizeof(bitsA));
    std::memcpy(&bitsB, &b, sizeof(bitsB));
    // Two tiny values on either side of zero count as different, however close they are. Past this
    // test the signs agree, so the distance in units is meaningful.
    if (((bitsA ^ bitsB) & 0x80000000u) != 0)
        return a == b;
    // A NaN compared with the same bit pattern is at distance 0 and counts as equal, unlike with
    // ==, so assigning it again does not trigger another layout.
    return std::llabs(OrderedBits(a) - OrderedBits(b)) <= kMaximumUlps;
}

// Stores the pair and lays the rect transform and its children out again, unless it is unchanged.
template<void (RectTransform::*Set)(const Vector2f&)>
void SetIfChanged(RectTransform& transform, const Vector2f& stored, const Vector2f& value)
{
    // Both components must match; if one differs the whole pair is stored. A step within the
    // tolerance is dropped, not saved up: adding 0.000001 to a stored 1.0 again and again never
    // moves it. The stored reference is not used after this line, so it may refer to the very
    // field that Set overwrites.
    if (NearlyEqual(stored.x, value.x) && NearlyEqual(stored.y, value.y))
        return;
    (transform.*Set)(value);
    // Comes after the setter so that the layout pass works from the new value.
    transform.UpdatePosAndRectRecursive(true, nullptr);
}

// Read-only for scripts: the rect has no setter here and is changed through anchors, position,
// size and pivot.
void RectTransform_CUSTOM_INTERNAL_get_rect(MonoObject* self, Rectf* value)
{
    *value = Self(self).GetRect();
}
void RectTransform_CUSTOM_INTERNAL_get_anchorMin(MonoObject* self, Vector2f* value)
{
    *value = Self(self).GetAnchorMin();
}
void RectTransform_CUSTOM_INTERNAL_set_anchorMin(MonoObject* self, const Vector2f* value)
{
    RectTransform& transform = Self(self);
    // The current value is fetched for the comparison. Nothing here orders the minimum against the
    // maximum anchor or limits either to a range.
    SetIfChanged<&RectTransform::SetAnchorMin>(transform, transform.GetAnchorMin(), *value);
}
void RectTransform_CUSTOM_INTERNAL_get_anchorMax(MonoObject* self, Vector2f* value)
{
    *value = Self(self).GetAnchorMax();
}
void RectTransform_CUSTOM_INTERNAL_set_anchorMax(MonoObject* self, const Vector2f* value)
{
    RectTransform& transform = Self(self);
    SetIfChanged<&RectTransform::SetAnchorMax>(transform, transform.GetAnchorMax(), *value);
}
void RectTransform_CUSTOM_INTERNAL_get_anchoredPosition(MonoObject* self, Vector2f* value)
{
    *value = Self(self).GetAnchoredPosition();
}
void RectTransform_CUSTOM_INTERNAL_set_anchoredPosition(MonoObject* self, const Vector2f* value)
{
    RectTransform& transform = Self(self);
    // The layout that follows a move comes from SetIfChanged, as with the other pairs.
    SetIfChanged<&RectTransform::SetAnchoredPositionWithoutNotification>(transform, transform.GetAnchoredPosition(),
                                                                         *value);
}
void RectTransform_CUSTOM_INTERNAL_get_sizeDelta(MonoObject* self, Vector2f* value)
{
    *value = Self(self).GetSizeDelta();
}
void RectTransform_CUSTOM_INTERNAL_set_sizeDelta(MonoObject* self, const Vector2f* value)
{
    RectTransform& transform = Self(self);
    SetIfChanged<&RectTransform::SetSizeDelta>(transform, transform.GetSizeDelta(), *value);
}
void RectTransform_CUSTOM_INTERNAL_get_pivot(MonoObject* self, Vector2f* value)
{
    *value = Self(self).GetPivot();
}
void RectTransform_CUSTOM_INTERNAL_set_pivot(MonoObject* self, const Vector2f* value)
{
    RectTransform& transform = Self(self);
    // A new pivot is stored alone; this call does not adjust the anchored position to make up for
    // it.
    SetIfChanged<&RectTransform::SetPivot>(transform, transform.GetPivot(), *value);
}
MonoObject* RectTransform_Get_Custom_PropDrivenByObject(MonoObject* self)
{
    // The const_cast is there because the driver is handed out as const while the wrapper lookup
    // takes a plain pointer; the object is not modified here.
    return Scripting::ScriptingWrapperFor(const_cast<Object*>(Self(self).GetDrivenByObject()));
}
void RectTransform_Set_Custom_PropDrivenByObject(MonoObject* self, MonoObject* value)
{
    // A null from the script clears the driver and is sorted out before the wrapper lookup.
    Self(self).SetDrivenByObject(value != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(value) : nullptr);
}
int RectTransform_Get_Custom_PropDrivenProperties(MonoObject* self)
{
    return int(Self(self).GetDrivenProperties());
}
// The integer is cast to the enum as it stands, with no check for unknown bits. Unlike the pair
// setters, this neither compares with the old value nor asks for a new layout.
void RectTransform_Set_Custom_PropDrivenProperties(MonoObject* self, int value)
{
    Self(self).SetDrivenProperties(RectTransform::DrivenProperties(value));
}
// Takes no tracker and answers the same at any time.
bool DrivenRectTransformTracker_CUSTOM_CanRecordModifications()
{
    return true;
}

// Takes the function pointer by value and erases its type, so a mismatch with the managed
// signature is not caught when this is compiled.
template<typename Function>
void Register(const char* name, Function function)
{
    scripting_add_internal_call(name, reinterpret_cast<const void*>(function));
}
} // namespace

// Getter and setter of a property are separate entries, and each line carries both its name and
// its function, so their order is free.
void ExportRectTransformBindings()
{
    Register("TavloEngine.RectTransform::INTERNAL_get_rect", &RectTransform_CUSTOM_INTERNAL_get_rect);
    Register("TavloEngine.RectTransform::INTERNAL_get_anchorMin", &RectTransform_CUSTOM_INTERNAL_get_anchorMin);
    Register("TavloEngine.RectTransform::INTERNAL_set_anchorMin", &RectTransform_CUSTOM_INTERNAL_set_anchorMin);
    Register("TavloEngine.RectTransform::INTERNAL_get_anchorMax", &RectTransform_CUSTOM_INTERNAL_get_anchorMax);
    Register("TavloEngine.RectTransform::INTERNAL_set_anchorMax", &RectTransform_CUSTOM_INTERNAL_set_anchorMax);
    Register("TavloEngine.RectTransform::INTERNAL_get_anchoredPosition",
             &RectTransform_CUSTOM_INTERNAL_get_anchoredPosition);
    Register("TavloEngine.RectTransform::INTERNAL_set_anchoredPosition",
             &RectTransform_CUSTOM_INTERNAL_set_anchoredPosition);
    Register("TavloEngine.RectTransform::INTERNAL_get_sizeDelta", &RectTransform_CUSTOM_INTERNAL_get_sizeDelta);
    Register("TavloEngine.RectTransform::INTERNAL_set_sizeDelta", &RectTransform_CUSTOM_INTERNAL_set_sizeDelta);
    Register("TavloEngine.RectTransform::INTERNAL_get_pivot", &RectTransform_CUSTOM_INTERNAL_get_pivot);
    Register("TavloEngine.RectTransform::INTERNAL_set_pivot", &RectTransform_CUSTOM_INTERNAL_set_pivot);
    Register("TavloEngine.RectTransform::get_drivenByObject", &RectTransform_Get_Custom_PropDrivenByObject);
    Register("TavloEngine.RectTransform::set_drivenByObject", &RectTransform_Set_Custom_PropDrivenByObject);
    Register("TavloEngine.RectTransform::get_drivenProperties", &RectTransform_Get_Custom_PropDrivenProperties);
    Register("TavloEngine.RectTransform::set_drivenProperties", &RectTransform_Set_Custom_PropDrivenProperties);
    Register("TavloEngine.DrivenRectTransformTracker::CanRecordModifications",
             &DrivenRectTransformTracker_CUSTOM_CanRecordModifications);
}
