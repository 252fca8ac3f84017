// Internal calls of TavloEngine.WheelCollider: each resolves its native wheel first (a missing or
// destroyed one raises the managed null-reference exception) and calls the wheel's own operation.
#include <cstddef>
#include <cstring>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"

namespace
{
// The script's WheelHit: the engine's record with the collider's managed wrapper in its last field.
struct MonoWheelHit
{
    // Four vectors of three floats fill bytes 0 to 47 and the three floats after them end at byte
    // 60. The order has to follow both the engine's WheelHit and the managed struct, because
    // GetGroundHit fills this part as raw bytes.
    Vector3f contactPoint;
    Vector3f contactNormal;
    Vector3f forwardDirection;
    Vector3f sidewaysDirection;
    float suspensionForce;
    float forwardSlip;
    float sidewaysSlip;
    // A pointer of 8 bytes needs 8-byte alignment, so 4 bytes of padding follow byte 60 and this
    // field lands at 64. It is a managed reference, which is why it is stored apart from the plain
    // data.
    MonoObject* hitCollider;
};
// The check covers the total size and the offset of the last field. Two floats swapped in one
// struct alone would still pass it, so a change to either record has to be repeated by hand in the
// other.
static_assert(sizeof(MonoWheelHit) == sizeof(WheelHit) && offsetof(MonoWheelHit, hitCollider) == 64,
              "the script's layout");

// Turns the managed wrapper into a usable native reference. The other bindings go through it
// before they touch the wheel, so none of them tests the wheel for null itself. The reference is
// used within the one call and not kept.
WheelCollider& Wheel(MonoObject* self)
{
    Object* native = Scripting::GetCachedPtrFromScriptingWrapper(self);
    WheelCollider* wheel = dynamic_pptr_cast<WheelCollider>(native);
    // The return below dereferences the pointer, so this relies on the raise leaving the function
    // and not coming back.
    if (wheel == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *wheel;
}

// The struct result travels through an out pointer. The wheel is read before that pointer is
// tested, so a bad wrapper raises even when value is null; with a good wrapper and a null value
// the call does nothing visible.
void WheelCollider_INTERNAL_get_center(MonoObject* self, Vector3f* value)
{
    const Vector3f center = Wheel(self).GetCenter();
    if (value != nullptr)
        *value = center;
}
// The wheel is resolved on its own line so that a bad wrapper raises whether or not value is null.
// A null value then leaves the wheel's center as it was.
void WheelCollider_INTERNAL_set_center(MonoObject* self, const Vector3f* value)
{
    WheelCollider& wheel = Wheel(self);
    if (value != nullptr)
        wheel.SetCenter(*value);
}
float WheelCollider_get_radius(MonoObject* self)
{
    return Wheel(self).GetRadius();
}
// A float arrives by value, so there is no pointer to test. It is handed on as the script gave it;
// any limit on its range is up to the wheel's own setter.
void WheelCollider_set_radius(MonoObject* self, float value)
{
    Wheel(self).SetRadius(value);
}
float WheelCollider_get_suspensionDistance(MonoObject* self)
{
    return Wheel(self).GetSuspensionDistance();
}
void WheelCollider_set_suspensionDistance(MonoObject* self, float value)
{
    Wheel(self).SetSuspensionDistance(value);
}
// Copies the whole spring into a local first, then out to the script, in the same order as the
// center getter.
void WheelCollider_INTERNAL_get_suspensionSpring(MonoObject* self, JointSpring* value)
{
    const JointSpring spring = Wheel(self).GetSuspensionSpring();
    if (value != nullptr)
        *value = spring;
}
// The spring is replaced as a whole. A script that wants to alter one field has to read the
// struct, change it and write it back.
void WheelCollider_INTERNAL_set_suspensionSpring(MonoObject* self, const JointSpring* value)
{
    WheelCollider& wheel = Wheel(self);
    if (value != nullptr)
        wheel.SetSuspensionSpring(*value);
}
float WheelCollider_get_forceAppPointDistance(MonoObject* self)
{
    return Wheel(self).GetForceAppPointDistance();
}
void WheelCollider_set_forceAppPointDistance(MonoObject* self, float value)
{
    Wheel(self).SetForceAppPointDistance(value);
}
float WheelCollider_get_mass(MonoObject* self)
{
    return Wheel(self).GetMass();
}
void WheelCollider_set_mass(MonoObject* self, float value)
{
    Wheel(self).SetMass(value);
}
float WheelCollider_get_wheelDampingRate(MonoObject* self)
{
    return Wheel(self).GetWheelDampingRate();
}
void WheelCollider_set_wheelDampingRate(MonoObject* self, float value)
{
    Wheel(self).SetWheelDampingRate(value);
}
// The script gets a copy of the curve, so changing a field of it has no effect on the wheel until
// the matching setter is called.
void WheelCollider_INTERNAL_get_forwardFriction(MonoObject* self, WheelFrictionCurve* value)
{
    const WheelFrictionCurve curve = Wheel(self).GetForwardFriction();
    if (value != nullptr)
        *value = curve;
}
void WheelCollider_INTERNAL_set_forwardFriction(MonoObject* self, const WheelFrictionCurve* value)
{
    WheelCollider& wheel = Wheel(self);
    if (value != nullptr)
        wheel.SetForwardFriction(*value);
}
void WheelCollider_INTERNAL_get_sidewaysFriction(MonoObject* self, WheelFrictionCurve* value)
{
    const WheelFrictionCurve curve = Wheel(self).GetSidewaysFriction();
    if (value != nullptr)
        *value = curve;
}
// Works like the forward setter but feeds the other curve. The two pairs differ only in the method
// they call, so a mix-up between them would compile without complaint.
void WheelCollider_INTERNAL_set_sidewaysFriction(MonoObject* self, const WheelFrictionCurve* value)
{
    WheelCollider& wheel = Wheel(self);
    if (value != nullptr)
        wheel.SetSidewaysFriction(*value);
}
float WheelCollider_get_motorTorque(MonoObject* self)
{
    return Wheel(self).GetMotorTorque();
}
void WheelCollider_set_motorTorque(MonoObject* self, float value)
{
    Wheel(self).SetMotorTorque(value);
}
float WheelCollider_get_brakeTorque(MonoObject* self)
{
    return Wheel(self).GetBrakeTorque();
}
void WheelCollider_set_brakeTorque(MonoObject* self, float value)
{
    Wheel(self).SetBrakeTorque(value);
}
float WheelCollider_get_steerAngle(MonoObject* self)
{
    return Wheel(self).GetSteerAngle();
}
void WheelCollider_set_steerAngle(MonoObject* self, float value)
{
    Wheel(self).SetSteerAngle(value);
}
bool WheelCollider_get_isGrounded(MonoObject* self)
{
    return Wheel(self).IsGrounded();
}
// The argument order is the same in the managed declaration's call and the native method:
// threshold, steps below it, steps above it. The two ints could be swapped without a compiler
// error.
void WheelCollider_ConfigureVehicleSubsteps(MonoObject* self, float speedThreshold, int stepsBelowThreshold,
                                            int stepsAboveThreshold)
{
    Wheel(self).ConfigureVehicleSubsteps(speedThreshold, stepsBelowThreshold, stepsAboveThreshold);
}
float WheelCollider_get_sprungMass(MonoObject* self)
{
    return Wheel(self).GetSprungMass();
}
// Returns true only when the wheel reports a hit and there is a record to fill. In the false cases
// the script's record is left untouched, so its old contents must not be read as a new hit.
bool WheelCollider_GetGroundHit(MonoObject* self, MonoWheelHit* hit)
{
    WheelHit found;
    // The wheel is asked first, so a bad wrapper raises even when hit is null.
    if (!Wheel(self).GetGroundHit(found) || hit == nullptr)
        return false;
    // Copies the 64 bytes ahead of the collider, padding included. The last field is left out
    // because the engine holds a native pointer there and the script needs a managed object.
    std::memcpy(static_cast<void*>(hit), &found, offsetof(WheelHit, hitCollider));
    // The record may lie inside a managed object, so the reference is stored through the write
    // barrier. A plain assignment could hide it from a generational or incremental collector.
    scripting_gc_wbarrier_generic_store(&hit->hitCollider, Scripting::ScriptingWrapperFor(found.hitCollider));
    return true;
}
// Either out pointer may be null; the wheel still gets two valid locals and only the wanted half
// is copied back.
void WheelCollider_GetWorldPose(MonoObject* self, Vector3f* position, Quaternionf* rotation)
{
    WheelCollider& wheel = Wheel(self);
    // The locals start from the caller's values, so whatever the wheel's method leaves unwritten
    // goes back unchanged.
    Vector3f p = position != nullptr ? *position : Vector3f();
    // With no rotation given, the identity quaternion (0, 0, 0, 1) stands in, which is a valid
    // rotation where four zeros would not be.
    Quaternionf q = rotation != nullptr ? *rotation : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    wheel.GetWorldPose(p, q);
    if (position != nullptr)
        *position = p;
    if (rotation != nullptr)
        *rotation = q;
}
float WheelCollider_get_rpm(MonoObject* self)
{
    return Wheel(self).GetRpm();
}

// Entry i here names the function at entry i of the table below, for example index 2 is get_radius
// in both. A new binding has to be added at the same position in each, ahead of the closing null.
const char* const s_Vehicles_IcallNames[] = {
    "TavloEngine.WheelCollider::INTERNAL_get_center",
    "TavloEngine.WheelCollider::INTERNAL_set_center",
    "TavloEngine.WheelCollider::get_radius",
    "TavloEngine.WheelCollider::set_radius",
    "TavloEngine.WheelCollider::get_suspensionDistance",
    "TavloEngine.WheelCollider::set_suspensionDistance",
    "TavloEngine.WheelCollider::INTERNAL_get_suspensionSpring",
    "TavloEngine.WheelCollider::INTERNAL_set_suspensionSpring",
    "TavloEngine.WheelCollider::get_forceAppPointDistance",
    "TavloEngine.WheelCollider::set_forceAppPointDistance",
    "TavloEngine.WheelCollider::get_mass",
    "TavloEngine.WheelCollider::set_mass",
    "TavloEngine.WheelCollider::get_wheelDampingRate",
    "TavloEngine.WheelCollider::set_wheelDampingRate",
    "TavloEngine.WheelCollider::INTERNAL_get_forwardFriction",
    "TavloEngine.WheelCollider::INTERNAL_set_forwardFriction",
    "TavloEngine.WheelCollider::INTERNAL_get_sidewaysFriction",
    "TavloEngine.WheelCollider::INTERNAL_set_sidewaysFriction",
    "TavloEngine.WheelCollider::get_motorTorque",
    "TavloEngine.WheelCollider::set_motorTorque",
    "TavloEngine.WheelCollider::get_brakeTorque",
    "TavloEngine.WheelCollider::set_brakeTorque",
    "TavloEngine.WheelCollider::get_steerAngle",
    "TavloEngine.WheelCollider::set_steerAngle",
    "TavloEngine.WheelCollider::get_isGrounded",
    "TavloEngine.WheelCollider::ConfigureVehicleSubsteps",
    "TavloEngine.WheelCollider::get_sprungMass",
    "TavloEngine.WheelCollider::GetGroundHit",
    "TavloEngine.WheelCollider::GetWorldPose",
    "TavloEngine.WheelCollider::get_rpm",
    nullptr,
};

// The casts erase the signatures, so the compiler can't notice a pair that is out of step or a
// parameter list that differs from the managed declaration. Such a slip would show only when a
// script makes the call.
const void* const s_Vehicles_IcallFuncs[] = {
    reinterpret_cast<const void*>(&WheelCollider_INTERNAL_get_center),
    reinterpret_cast<const void*>(&WheelCollider_INTERNAL_set_center),
    reinterpret_cast<const void*>(&WheelCollider_get_radius),
    reinterpret_cast<const void*>(&WheelCollider_set_radius),
    reinterpret_cast<const void*>(&WheelCollider_get_suspensionDistance),
    reinterpret_cast<const void*>(&WheelCollider_set_suspensionDistance),
    reinterpret_cast<const void*>(&WheelCollider_INTERNAL_get_suspensionSpring),
    reinterpret_cast<const void*>(&WheelCollider_INTERNAL_set_suspensionSpring),
    reinterpret_cast<const void*>(&WheelCollider_get_forceAppPointDistance),
    reinterpret_cast<const void*>(&WheelCollider_set_forceAppPointDistance),
    reinterpret_cast<const void*>(&WheelCollider_get_mass),
    reinterpret_cast<const void*>(&WheelCollider_set_mass),
    reinterpret_cast<const void*>(&WheelCollider_get_wheelDampingRate),
    reinterpret_cast<const void*>(&WheelCollider_set_wheelDampingRate),
    reinterpret_cast<const void*>(&WheelCollider_INTERNAL_get_forwardFriction),
    reinterpret_cast<const void*>(&WheelCollider_INTERNAL_set_forwardFriction),
    reinterpret_cast<const void*>(&WheelCollider_INTERNAL_get_sidewaysFriction),
    reinterpret_cast<const void*>(&WheelCollider_INTERNAL_set_sidewaysFriction),
    reinterpret_cast<const void*>(&WheelCollider_get_motorTorque),
    reinterpret_cast<const void*>(&WheelCollider_set_motorTorque),
    reinterpret_cast<const void*>(&WheelCollider_get_brakeTorque),
    reinterpret_cast<const void*>(&WheelCollider_set_brakeTorque),
    reinterpret_cast<const void*>(&WheelCollider_get_steerAngle),
    reinterpret_cast<const void*>(&WheelCollider_set_steerAngle),
    reinterpret_cast<const void*>(&WheelCollider_get_isGrounded),
    reinterpret_cast<const void*>(&WheelCollider_ConfigureVehicleSubsteps),
    reinterpret_cast<const void*>(&WheelCollider_get_sprungMass),
    reinterpret_cast<const void*>(&WheelCollider_GetGroundHit),
    reinterpret_cast<const void*>(&WheelCollider_GetWorldPose),
    reinterpret_cast<const void*>(&WheelCollider_get_rpm),
    nullptr,
};
} // namespace

// Passes no count, so the null at the end of each table is what marks its length. It has to run
// before scripts call into WheelCollider.
void ExportVehiclesBindings()
{
    RegisterInternalCallArrays(s_Vehicles_IcallNames, s_Vehicles_IcallFuncs);
}
