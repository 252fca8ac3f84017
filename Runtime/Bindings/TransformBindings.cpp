// Internal calls of TavloEngine.Transform: the pose, re-parenting, the child list and siblings,
// look-at, point and direction conversions and the hierarchy's capacity.
#include <cmath>
#include <string>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Bindings/ManagedMatrix.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TransformPath.h"

namespace
{
// Raising unwinds past the calling frame, so nothing that needs destroying is made before a check.
Transform& Self(MonoObject* self)
{
    // A cast that yields null counts as a missing object, so every function that starts with Self
    // works on a real Transform or does not go on at all.
    Transform* transform = dynamic_pptr_cast<Transform>(Scripting::GetCachedPtrFromWrapperInCall(self));
    if (transform == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    // Reached only with a valid pointer, since the raise above does not return. Callers can use
    // the reference without a test.
    return *transform;
}

// For arguments where null has a meaning of its own. When re-parenting it stands for no parent, so
// it must not raise as Self does; IsChildOf, where null has no such meaning, adds its own check.
Transform* NativeOrNull(MonoObject* wrapper)
{
    return dynamic_pptr_cast<Transform>(Scripting::GetCachedPtrFromWrapperInCall(wrapper));
}

// The largest 32-bit signed integer, above any index a real child list can reach. It saves asking
// for the sibling count, and leaves it to SetSiblingIndexInternal to settle on the last place.
constexpr int kLastSiblingIndex = 0x7FFFFFFF;
// Where the capacity warning reports itself from.
constexpr int kCapacityWarningLine = 608;
constexpr uint32_t kCapacityWarningMode = 0x200;

// Vectors and quaternions cross the boundary by address, results included. Self is resolved before
// the store completes, so when it raises, the script's variable is not written. The other getters
// of this shape behave the same way.
void Transform_CUSTOM_INTERNAL_get_position(MonoObject* self, Vector3f* value)
{
    *value = Self(self).GetPosition();
}
void Transform_CUSTOM_INTERNAL_set_position(MonoObject* self, const Vector3f* value)
{
    Self(self).SetPosition(*value);
}
void Transform_CUSTOM_INTERNAL_get_localPosition(MonoObject* self, Vector3f* value)
{
    *value = Self(self).GetLocalPosition();
}
void Transform_CUSTOM_INTERNAL_set_localPosition(MonoObject* self, const Vector3f* value)
{
    Self(self).SetLocalPosition(*value);
}
// The order is a plain cast from the script's integer and is not checked here. Angles depend on
// that order, so a value read with one order must be written back with the same one to give the
// same rotation.
void Transform_CUSTOM_INTERNAL_CALL_GetLocalEulerAngles(MonoObject* self, int order, Vector3f* value)
{
    *value = Self(self).GetLocalEulerAngles(math::RotationOrder(order));
}
// The arguments stand the other way round than in the getter: angles first, then the order.
void Transform_CUSTOM_INTERNAL_CALL_SetLocalEulerAngles(MonoObject* self, const Vector3f* euler, int order)
{
    Self(self).SetLocalEulerAngles(*euler, math::RotationOrder(order));
}
void Transform_CUSTOM_INTERNAL_get_rotation(MonoObject* self, Quaternionf* value)
{
    *value = Self(self).GetRotation();
}
void Transform_CUSTOM_INTERNAL_set_rotation(MonoObject* self, const Quaternionf* value)
{
    Self(self).SetRotation(*value);
}
void Transform_CUSTOM_INTERNAL_get_localRotation(MonoObject* self, Quaternionf* value)
{
    *value = Self(self).GetLocalRotation();
}
void Transform_CUSTOM_INTERNAL_set_localRotation(MonoObject* self, const Quaternionf* value)
{
    Self(self).SetLocalRotation(*value);
}
void Transform_CUSTOM_INTERNAL_get_localScale(MonoObject* self, Vector3f* value)
{
    *value = Self(self).GetLocalScale();
}
void Transform_CUSTOM_INTERNAL_set_localScale(MonoObject* self, const Vector3f* value)
{
    Self(self).SetLocalScale(*value);
}
MonoObject* Transform_Get_Custom_PropParentInternal(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(Self(self).GetParent());
}
// Assigning the parent property is the same as SetParent with worldPositionStays true. A null
// parent moves the transform to the top level.
void Transform_Set_Custom_PropParentInternal(MonoObject* self, MonoObject* parent)
{
    Self(self).SetParent(NativeOrNull(parent), Transform::kWorldPositionStays);
}
// The flag decides which pose survives the move. Take an unparented transform at x = 3 and a new
// parent at x = 10, with no rotation or scale: if the world position stays, the local x becomes
// -7; if the local position stays, it remains 3 and the object ends up at x = 13 in the world.
void Transform_CUSTOM_SetParent(MonoObject* self, MonoObject* parent, bool worldPositionStays)
{
    Self(self).SetParent(NativeOrNull(parent),
                         worldPositionStays ? Transform::kWorldPositionStays : Transform::kLocalPositionStays);
}
// The target is an untyped address because the managed matrix is filled by WriteManagedMatrix, not
// by assigning the native type. The store must go through that helper, so the two layouts need not
// be the same.
void Transform_CUSTOM_INTERNAL_get_worldToLocalMatrix(MonoObject* self, void* value)
{
    WriteManagedMatrix(value, Self(self).GetWorldToLocalMatrix());
}
void Transform_CUSTOM_INTERNAL_get_localToWorldMatrix(MonoObject* self, void* value)
{
    WriteManagedMatrix(value, Self(self).GetLocalToWorldMatrix());
}
// Registered under two names, RotateAroundInternal and RotateAround, so a change here reaches both
// script calls.
void Transform_CUSTOM_INTERNAL_CALL_RotateAround(MonoObject* self, const Vector3f* axis, float angle)
{
    Self(self).RotateAround(*axis, angle);
}
void Transform_CUSTOM_INTERNAL_CALL_RotateAroundLocal(MonoObject* self, const Vector3f* axis, float angle)
{
    Self(self).RotateAroundLocal(*axis, angle);
}

// Tries a full look rotation first, which fixes the view direction and the roll about it through
// worldUp. If the two directions cannot define one, it falls back to aiming the z axis alone, with
// the roll left to the shortest turn. A target at the transform's own position changes nothing.
void Transform_CUSTOM_INTERNAL_CALL_LookAt(MonoObject* self, const Vector3f* worldPosition, const Vector3f* worldUp)
{
    Transform& transform = Self(self);
    const Vector3f forward = *worldPosition - transform.GetPosition();
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    // Rotation is applied only on success. An example of failure is a transform at the origin
    // looking at (0, 5, 0) with up (0, 1, 0): forward is parallel to up and the roll is undefined.
    if (LookRotationToQuaternion(forward, *worldUp, &rotation))
    {
        transform.SetRotation(rotation);
        return;
    }
    // Forward along up (or zero): turn the z axis towards the target instead.
    const float length = std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
    // Keeps the division below away from zero. In the example the length is 5 and the direction
    // becomes (0, 1, 0), so the z axis is turned onto the y axis. When target and position
    // coincide the length is 0, and the old rotation stays.
    if (length > Vector3f::epsilon)
    {
        Matrix3x3f matrix;
        matrix.SetFromToRotation(Vector3f(0.0f, 0.0f, 1.0f), forward / length);
        MatrixToQuaternion(matrix, rotation);
        transform.SetRotation(rotation);
    }
}

void Transform_CUSTOM_INTERNAL_CALL_TransformDirection(MonoObject* self, const Vector3f* value, Vector3f* result)
{
    *result = Self(self).TransformDirection(*value);
}
void Transform_CUSTOM_INTERNAL_CALL_InverseTransformDirection(MonoObject* self, const Vector3f* value, Vector3f* result)
{
    *result = Self(self).InverseTransformDirection(*value);
}
void Transform_CUSTOM_INTERNAL_CALL_TransformVector(MonoObject* self, const Vector3f* value, Vector3f* result)
{
    *result = Self(self).TransformVector(*value);
}
void Transform_CUSTOM_INTERNAL_CALL_InverseTransformVector(MonoObject* self, const Vector3f* value, Vector3f* result)
{
    *result = Self(self).InverseTransformVector(*value);
}
void Transform_CUSTOM_INTERNAL_CALL_TransformPoint(MonoObject* self, const Vector3f* value, Vector3f* result)
{
    *result = Self(self).TransformPoint(*value);
}
void Transform_CUSTOM_INTERNAL_CALL_InverseTransformPoint(MonoObject* self, const Vector3f* value, Vector3f* result)
{
    *result = Self(self).InverseTransformPoint(*value);
}
MonoObject* Transform_Get_Custom_PropRoot(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(&Self(self).GetRoot());
}
// Serves two script names, the childCount property and the GetChildCount method.
int Transform_Get_Custom_PropChildCount(MonoObject* self)
{
    return Self(self).GetChildrenCount();
}

// Moves all children to the top level and keeps their world poses. The first child is taken on
// each pass because the list shrinks as children leave: with three children the count goes 3, 2,
// 1, 0, while a rising index would skip every second one.
void Transform_CUSTOM_DetachChildren(MonoObject* self)
{
    Transform& transform = Self(self);
    while (transform.GetChildrenCount() > 0)
    {
        // Taken afresh on each pass for the test below, which demands that the count has really
        // fallen. Every pass therefore either shortens the list or leaves the function, and the
        // loop cannot run forever.
        const int before = transform.GetChildrenCount();
        // A refused move (during activation) would be refused again on every retry: stop there.
        if (!transform.GetChild(0).SetParent(nullptr, Transform::kWorldPositionStays) ||
            transform.GetChildrenCount() >= before)
            return;
    }
}

void Transform_CUSTOM_SetAsFirstSibling(MonoObject* self)
{
    Self(self).SetSiblingIndexInternal(0, true);
}
// Same call as SetAsFirstSibling, with the largest index in place of 0.
void Transform_CUSTOM_SetAsLastSibling(MonoObject* self)
{
    Self(self).SetSiblingIndexInternal(kLastSiblingIndex, true);
}
// The index goes on unchecked, negative values included; what becomes of one outside the list is
// up to SetSiblingIndexInternal.
void Transform_CUSTOM_SetSiblingIndex(MonoObject* self, int index)
{
    Self(self).SetSiblingIndexInternal(index, true);
}
int Transform_CUSTOM_GetSiblingIndex(MonoObject* self)
{
    return Self(self).GetSiblingIndex();
}

// Self must be resolved before the path is built: the std::string owns memory, and a raise after
// its construction would unwind past its destructor. The search is relative to this transform and
// takes a path, not only a plain name.
MonoObject* Transform_CUSTOM_Find(MonoObject* self, MonoString* name)
{
    Transform& transform = Self(self);
    const std::string path = MonoStringToCpp(name);
    return Scripting::ScriptingWrapperFor(FindRelativeTransformWithPath(transform, path.c_str(), false));
}

void Transform_CUSTOM_INTERNAL_get_lossyScale(MonoObject* self, Vector3f* value)
{
    *value = Self(self).GetWorldScaleLossy();
}

// A transform counts as a child of itself, so asking with self as the parent gives true. Both
// objects are resolved before the comparison, and a missing parent raises instead of answering
// false, unlike in SetParent, where null is a valid argument.
bool Transform_CUSTOM_IsChildOf(MonoObject* self, MonoObject* parent)
{
    Transform& transform = Self(self);
    Transform* ancestor = NativeOrNull(parent);
    if (ancestor == nullptr)
        Scripting::RaiseNullExceptionObject(parent);
    return IsChildOrSameTransform(transform, *ancestor);
}

bool Transform_Get_Custom_PropHasChanged(MonoObject* self)
{
    return Self(self).GetHasChangedDeprecated();
}
void Transform_Set_Custom_PropHasChanged(MonoObject* self, bool value)
{
    Self(self).SetHasChangedDeprecated(value);
}

// Valid indices run from 0 to one less than the child count: with three children 0, 1 and 2 are
// accepted, while -1 and 3 raise. A transform without children refuses every index.
MonoObject* Transform_CUSTOM_GetChild(MonoObject* self, int index)
{
    Transform& transform = Self(self);
    // The check has to come first, because GetChild returns a reference and so has no way to
    // report a missing child.
    if (index < 0 || index >= transform.GetChildrenCount())
        Scripting::RaiseMonoException("Transform child out of bounds");
    return Scripting::ScriptingWrapperFor(&transform.GetChild(index));
}

int Transform_Get_Custom_PropHierarchyCapacity(MonoObject* self)
{
    return int(Self(self).GetHierarchyCapacity());
}

// Capacity belongs to the whole hierarchy and cannot go below the transforms already in it. A
// smaller request is logged and raised to the present count; only a failed allocation raises an
// exception.
void Transform_Set_Custom_PropHierarchyCapacity(MonoObject* self, int capacity)
{
    Transform& transform = Self(self);
    const int count = int(transform.GetHierarchyCount());
    // With 10 transforms present, a request for 4 logs the warning and continues with 10. Negative
    // requests take this branch too, so the cast to uint32_t further down does not turn them into
    // huge numbers.
    if (capacity < count)
    {
        // Logged before the capacity is overwritten, since the text names the requested value as
        // well as the count. The formatted string is a temporary that lives until the end of this
        // statement, so its c_str() stays valid during the call and it is destroyed before the
        // raise below can happen.
        DebugStringToFile(Format("Changing desired transform hierarchy capacity (%i) to the current transform count "
                                 "(%i)",
                                 capacity, count)
                              .c_str(),
                          0, "", kCapacityWarningLine, kCapacityWarningMode, transform.GetInstanceID());
        capacity = count;
    }
    // The option asks for failure to be reported through the return value, which is turned into a
    // script exception. The number in the message is the capacity actually tried, so after an
    // adjustment it is the count and not the script's figure.
    if (!transform.SetHierarchyCapacity(uint32_t(capacity), kAllocateOptionMayFail))
        Scripting::RaiseArgumentException("A transform hierarchy of capacity %i cannot be allocated", capacity);
}

int Transform_Get_Custom_PropHierarchyCount(MonoObject* self)
{
    return int(Self(self).GetHierarchyCount());
}

// Two parallel arrays, each closed by a null entry, registered in this order.
const char* const kTransformNames[] = {
    "TavloEngine.Transform::INTERNAL_get_position",
    "TavloEngine.Transform::INTERNAL_set_position",
    "TavloEngine.Transform::INTERNAL_get_localPosition",
    "TavloEngine.Transform::INTERNAL_set_localPosition",
    "TavloEngine.Transform::INTERNAL_CALL_GetLocalEulerAngles",
    "TavloEngine.Transform::INTERNAL_CALL_SetLocalEulerAngles",
    "TavloEngine.Transform::INTERNAL_get_rotation",
    "TavloEngine.Transform::INTERNAL_set_rotation",
    "TavloEngine.Transform::INTERNAL_get_localRotation",
    "TavloEngine.Transform::INTERNAL_set_localRotation",
    "TavloEngine.Transform::INTERNAL_get_localScale",
    "TavloEngine.Transform::INTERNAL_set_localScale",
    "TavloEngine.Transform::get_parentInternal",
    "TavloEngine.Transform::set_parentInternal",
    "TavloEngine.Transform::SetParent",
    "TavloEngine.Transform::INTERNAL_get_worldToLocalMatrix",
    "TavloEngine.Transform::INTERNAL_get_localToWorldMatrix",
    "TavloEngine.Transform::INTERNAL_CALL_RotateAroundInternal",
    "TavloEngine.Transform::INTERNAL_CALL_LookAt",
    "TavloEngine.Transform::INTERNAL_CALL_TransformDirection",
    "TavloEngine.Transform::INTERNAL_CALL_InverseTransformDirection",
    "TavloEngine.Transform::INTERNAL_CALL_TransformVector",
    "TavloEngine.Transform::INTERNAL_CALL_InverseTransformVector",
    "TavloEngine.Transform::INTERNAL_CALL_TransformPoint",
    "TavloEngine.Transform::INTERNAL_CALL_InverseTransformPoint",
    "TavloEngine.Transform::get_root",
    "TavloEngine.Transform::get_childCount",
    "TavloEngine.Transform::DetachChildren",
    "TavloEngine.Transform::SetAsFirstSibling",
    "TavloEngine.Transform::SetAsLastSibling",
    "TavloEngine.Transform::SetSiblingIndex",
    "TavloEngine.Transform::GetSiblingIndex",
    "TavloEngine.Transform::Find",
    "TavloEngine.Transform::INTERNAL_get_lossyScale",
    "TavloEngine.Transform::IsChildOf",
    "TavloEngine.Transform::get_hasChanged",
    "TavloEngine.Transform::set_hasChanged",
    "TavloEngine.Transform::INTERNAL_CALL_RotateAround",
    "TavloEngine.Transform::INTERNAL_CALL_RotateAroundLocal",
    "TavloEngine.Transform::GetChild",
    "TavloEngine.Transform::GetChildCount",
    "TavloEngine.Transform::get_hierarchyCapacity",
    "TavloEngine.Transform::set_hierarchyCapacity",
    "TavloEngine.Transform::get_hierarchyCount",
    nullptr,
};
// Each entry belongs to the name at the same position above. Two functions appear twice on purpose
// of the names: RotateAround and the child count each serve two, so the 44 names lead to 42
// functions.
const void* const kTransformFunctions[] = {
    reinterpret_cast<const void*>(&Transform_CUSTOM_INTERNAL_get_position),
    reinterpret_cast<const void*>(&Transform_CUSTOM_INTERNAL_set_position),
    reinterpret_cast<const void*>(&Transform_CUSTOM_INTERNAL_get_localPosition),
    reinterpret_cast<const void*>(&Transform_CUSTOM_INTERNAL_set_localPosition),
    reinterpret_cast<const void*>(&Transform_CUSTOM_INTERNAL_CALL_GetLocalEulerAngles),
    reinterpret_cast<const void*>(&Transform_CUSTOM_INTERNAL_CALL_SetLocalEulerAngles),
    reinterpret_cast<const void*>(&Transform_CUSTOM_INTERNAL_get_rotation),
    reinterpret_cast<const void*>(&Transform_CUSTOM_INTERNAL_set_rotation),
    reinterpret_cast<const void*>(&Transform_CUSTOM_INTERNAL_get_localRotation),
    reinterpret_cast<const void*>(&Transform_CUSTOM_INTERNAL_set_localRotation),
    reinterpret_cast<const void*>(&Transform_CUSTOM_INTERNAL_get_localScale),
    reinterpret_cast<const void*>(&Transform_CUSTOM_INTERNAL_set_localScale),
    reinterpret_cast<const void*>(&Transform_Get_Custom_PropParentInternal),
    reinterpret_cast<const void*>(&Transform_Set_Custom_PropParentInternal),
    reinterpret_cast<const void*>(&Transform_CUSTOM_SetParent),
    reinterpret_cast<const void*>(&Transform_CUSTOM_INTERNAL_get_worldToLocalMatrix),
    reinterpret_cast<const void*>(&Transform_CUSTOM_INTERNAL_get_localToWorldMatrix),
    reinterpret_cast<const void*>(&Transform_CUSTOM_INTERNAL_CALL_RotateAround),
    reinterpret_cast<const void*>(&Transform_CUSTOM_INTERNAL_CALL_LookAt),
    reinterpret_cast<const void*>(&Transform_CUSTOM_INTERNAL_CALL_TransformDirection),
    reinterpret_cast<const void*>(&Transform_CUSTOM_INTERNAL_CALL_InverseTransformDirection),
    reinterpret_cast<const void*>(&Transform_CUSTOM_INTERNAL_CALL_TransformVector),
    reinterpret_cast<const void*>(&Transform_CUSTOM_INTERNAL_CALL_InverseTransformVector),
    reinterpret_cast<const void*>(&Transform_CUSTOM_INTERNAL_CALL_TransformPoint),
    reinterpret_cast<const void*>(&Transform_CUSTOM_INTERNAL_CALL_InverseTransformPoint),
    reinterpret_cast<const void*>(&Transform_Get_Custom_PropRoot),
    reinterpret_cast<const void*>(&Transform_Get_Custom_PropChildCount),
    reinterpret_cast<const void*>(&Transform_CUSTOM_DetachChildren),
    reinterpret_cast<const void*>(&Transform_CUSTOM_SetAsFirstSibling),
    reinterpret_cast<const void*>(&Transform_CUSTOM_SetAsLastSibling),
    reinterpret_cast<const void*>(&Transform_CUSTOM_SetSiblingIndex),
    reinterpret_cast<const void*>(&Transform_CUSTOM_GetSiblingIndex),
    reinterpret_cast<const void*>(&Transform_CUSTOM_Find),
    reinterpret_cast<const void*>(&Transform_CUSTOM_INTERNAL_get_lossyScale),
    reinterpret_cast<const void*>(&Transform_CUSTOM_IsChildOf),
    reinterpret_cast<const void*>(&Transform_Get_Custom_PropHasChanged),
    reinterpret_cast<const void*>(&Transform_Set_Custom_PropHasChanged),
    reinterpret_cast<const void*>(&Transform_CUSTOM_INTERNAL_CALL_RotateAround),
    reinterpret_cast<const void*>(&Transform_CUSTOM_INTERNAL_CALL_RotateAroundLocal),
    reinterpret_cast<const void*>(&Transform_CUSTOM_GetChild),
    reinterpret_cast<const void*>(&Transform_Get_Custom_PropChildCount),
    reinterpret_cast<const void*>(&Transform_Get_Custom_PropHierarchyCapacity),
    reinterpret_cast<const void*>(&Transform_Set_Custom_PropHierarchyCapacity),
    reinterpret_cast<const void*>(&Transform_Get_Custom_PropHierarchyCount),
    nullptr,
};
// The fixed number catches an entry lost from both tables at once, which the equal-size check
// after it would let through. Adding a call means changing the 44 here and in the message.
static_assert(sizeof(kTransformNames) / sizeof(kTransformNames[0]) == 44 + 1, "44 calls and the closing null");
// Catches an entry added to or missing from one table only. Neither check sees two entries in the
// wrong order, so positions have to be compared by eye.
static_assert(sizeof(kTransformNames) == sizeof(kTransformFunctions), "one function per name");
} // namespace

// Entry point for the whole group, with external linkage, while the functions themselves are
// reached only through their table entries. The names must come first and the functions second.
void ExportTransformBindings()
{
    RegisterInternalCallArrays(kTransformNames, kTransformFunctions);
}
