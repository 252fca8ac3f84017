// Rigidbody's internal calls: its values, forces and moves.
#include "Runtime/Physics/PhysicsBindingsInternal.h"

namespace physicsbindings
{
// Every call in this source gets its body here, so a wrapper without its object raises in one way
// throughout, before anything is read or changed.
Rigidbody& Body(MonoObject* self)
{
    return Resolve<Rigidbody>(self);
}

// The getters for vectors and rotations copy the result into the caller's struct. A later change
// to the body does not alter a copy the script already holds.
void Rigidbody_get_velocity(MonoObject* self, Vector3f* value)
{
    *value = Body(self).GetVelocity();
}
// The plain setters forward the value as it came. Any limits on it are the body's concern, so a
// new rule belongs in Rigidbody, where native callers meet it too.
void Rigidbody_set_velocity(MonoObject* self, const Vector3f* value)
{
    Body(self).SetVelocity(*value);
}
void Rigidbody_get_angularVelocity(MonoObject* self, Vector3f* value)
{
    *value = Body(self).GetAngularVelocity();
}
void Rigidbody_set_angularVelocity(MonoObject* self, const Vector3f* value)
{
    Body(self).SetAngularVelocity(*value);
}
void Rigidbody_get_position(MonoObject* self, Vector3f* value)
{
    *value = Body(self).GetPosition();
}
void Rigidbody_get_inertiaTensor(MonoObject* self, Vector3f* value)
{
    *value = Body(self).GetInertiaTensor();
}
void Rigidbody_set_inertiaTensor(MonoObject* self, const Vector3f* value)
{
    Body(self).SetInertiaTensor(*value);
}
float Rigidbody_get_mass(MonoObject* self)
{
    return Body(self).GetMass();
}
void Rigidbody_set_mass(MonoObject* self, float value)
{
    Body(self).SetMass(value);
}
float Rigidbody_get_drag(MonoObject* self)
{
    return Body(self).GetDrag();
}
void Rigidbody_set_drag(MonoObject* self, float value)
{
    Body(self).SetDrag(value);
}
float Rigidbody_get_angularDrag(MonoObject* self)
{
    return Body(self).GetAngularDrag();
}
void Rigidbody_set_angularDrag(MonoObject* self, float value)
{
    Body(self).SetAngularDrag(value);
}
bool Rigidbody_get_useGravity(MonoObject* self)
{
    return Body(self).GetUseGravity();
}
void Rigidbody_set_useGravity(MonoObject* self, bool value)
{
    Body(self).SetUseGravity(value);
}
bool Rigidbody_get_isKinematic(MonoObject* self)
{
    return Body(self).GetIsKinematic();
}
void Rigidbody_set_isKinematic(MonoObject* self, bool value)
{
    Body(self).SetIsKinematic(value);
}
int Rigidbody_get_constraints(MonoObject* self)
{
    return Body(self).GetConstraints();
}
// The int is passed on without CheckScriptEnum, unlike the interpolation and collision detection
// setters below.
void Rigidbody_set_constraints(MonoObject* self, int value)
{
    Body(self).SetConstraints(value);
}
int Rigidbody_get_interpolation(MonoObject* self)
{
    return Body(self).GetInterpolation();
}
bool Rigidbody_get_detectCollisions(MonoObject* self)
{
    return Body(self).GetDetectCollisions();
}
void Rigidbody_set_detectCollisions(MonoObject* self, bool value)
{
    Body(self).SetDetectCollisions(value);
}
int Rigidbody_get_collisionDetectionMode(MonoObject* self)
{
    return Body(self).GetCollisionDetectionMode();
}
void Rigidbody_get_centerOfMass(MonoObject* self, Vector3f* value)
{
    *value = Body(self).GetCenterOfMass();
}
void Rigidbody_set_centerOfMass(MonoObject* self, const Vector3f* value)
{
    Body(self).SetCenterOfMass(*value);
}
void Rigidbody_Sleep(MonoObject* self)
{
    Body(self).Sleep();
}
bool Rigidbody_IsSleeping(MonoObject* self)
{
    return Body(self).IsSleeping();
}
void Rigidbody_WakeUp(MonoObject* self)
{
    Body(self).WakeUp();
}
// Position and MovePosition are separate requests on the body, as are rotation and MoveRotation,
// so neither binding may be redirected to the other.
void Rigidbody_set_position(MonoObject* self, const Vector3f* value)
{
    Body(self).SetPosition(*value);
}
void Rigidbody_get_rotation(MonoObject* self, Quaternionf* value)
{
    *value = Body(self).GetRotation();
}
void Rigidbody_set_rotation(MonoObject* self, const Quaternionf* value)
{
    Body(self).SetRotation(*value);
}
void Rigidbody_GetPointVelocity(MonoObject* self, const Vector3f* point, Vector3f* value)
{
    *value = Body(self).GetPointVelocity(*point);
}
// Takes an offset where GetPointVelocity takes a point; the body interprets each one, and nothing
// is converted here.
void Rigidbody_GetRelativePointVelocity(MonoObject* self, const Vector3f* offset, Vector3f* value)
{
    *value = Body(self).GetRelativePointVelocity(*offset);
}
void Rigidbody_MovePosition(MonoObject* self, const Vector3f* position)
{
    Body(self).MovePosition(*position);
}
void Rigidbody_MoveRotation(MonoObject* self, const Quaternionf* rotation)
{
    Body(self).MoveRotation(*rotation);
}

// The accepted values have a gap: mode 5 passes, while 3 and 4 are refused along with negatives
// and anything above 5. A new mode has to be added to this list before the force calls will let it
// through.
bool CheckForceMode(int mode)
{
    return CheckScriptEnum(mode, {0, 1, 2, 5}, "ForceMode");
}
void Rigidbody_AddForce(MonoObject* self, const Vector3f* force, int mode)
{
    // The body is resolved before the mode is checked, so a missing object raises even when the
    // mode is wrong as well. The other force and torque calls keep this order.
    Rigidbody& body = Body(self);
    // A refused mode skips the call entirely: with mode 3 no force is added, and no other mode is
    // put in its place.
    if (CheckForceMode(mode))
        body.AddForce(*force, mode);
}
void Rigidbody_AddRelativeForce(MonoObject* self, const Vector3f* force, int mode)
{
    Rigidbody& body = Body(self);
    if (CheckForceMode(mode))
        body.AddRelativeForce(*force, mode);
}
void Rigidbody_AddTorque(MonoObject* self, const Vector3f* torque, int mode)
{
    Rigidbody& body = Body(self);
    if (CheckForceMode(mode))
        body.AddTorque(*torque, mode);
}
void Rigidbody_AddRelativeTorque(MonoObject* self, const Vector3f* torque, int mode)
{
    Rigidbody& body = Body(self);
    if (CheckForceMode(mode))
        body.AddRelativeTorque(*torque, mode);
}
void Rigidbody_AddForceAtPosition(MonoObject* self, const Vector3f* force, const Vector3f* position, int mode)
{
    Rigidbody& body = Body(self);
    if (CheckForceMode(mode))
        body.AddForceAtPosition(*force, *position, mode);
}
void Rigidbody_AddExplosionForce(MonoObject* self, float force, const Vector3f* position, float radius,
                                 float upwardsModifier, int mode)
{
    // Only the mode is checked here; force, radius and upwardsModifier reach the body as the
    // script gave them.
    Rigidbody& body = Body(self);
    if (CheckForceMode(mode))
        body.AddExplosionForce(force, *position, radius, upwardsModifier, mode);
}
// Accepts 0, 1 and 2. Any other value leaves the body's present interpolation as it was, so a
// script reads back the old setting.
void Rigidbody_set_interpolation(MonoObject* self, int value)
{
    Rigidbody& body = Body(self);
    if (CheckScriptEnum(value, {0, 1, 2}, "RigidbodyInterpolation"))
        body.SetInterpolation(value);
}
void Rigidbody_set_collisionDetectionMode(MonoObject* self, int value)
{
    // Follows the order of the force calls: first the body, then the value, and the setter only if
    // both are good.
    Rigidbody& body = Body(self);
    if (CheckScriptEnum(value, {0, 1, 2}, "CollisionDetectionMode"))
        body.SetCollisionDetectionMode(value);
}
// ---- Rigidbody entries not forwarded through the templates above.
void Rigidbody_SetDensity(MonoObject* self, float density)
{
    Body(self).SetDensity(density);
}
void Rigidbody_ClosestPointOnBounds(MonoObject* self, const Vector3f* position, Vector3f* value)
{
    // The body's method also reports a squared distance, which the script call has no place for.
    // It goes into this local and is dropped; only the point reaches the caller.
    float sqrDistance = 0.0f;
    Body(self).ClosestPointOnBounds(*position, *value, sqrDistance);
}
void Rigidbody_get_worldCenterOfMass(MonoObject* self, Vector3f* value)
{
    *value = Body(self).GetWorldCenterOfMass();
}
void Rigidbody_get_inertiaTensorRotation(MonoObject* self, Quaternionf* value)
{
    *value = Body(self).GetInertiaTensorRotation();
}
void Rigidbody_set_inertiaTensorRotation(MonoObject* self, const Quaternionf* value)
{
    Body(self).SetInertiaTensorRotation(*value);
}
void Rigidbody_ResetCenterOfMass(MonoObject* self)
{
    Body(self).ResetCenterOfMass();
}
void Rigidbody_ResetInertiaTensor(MonoObject* self)
{
    Body(self).ResetInertiaTensor();
}
// The body keeps no sleep velocities and no cone friction: the getters answer 0 and false once the
// body resolves.
float Rigidbody_get_unkept(MonoObject* self)
{
    // Called for its check alone: the reference is unused, but without this line a wrapper whose
    // object is gone would quietly get 0 and not raise.
    Body(self);
    return 0.0f;
}
// Writing any number, say 0.5, changes nothing, and the getter still answers 0 afterwards.
void Rigidbody_set_unkept(MonoObject* self, float)
{
    Body(self);
}
bool Rigidbody_get_useConeFriction(MonoObject* self)
{
    Body(self);
    return false;
}
// Matches its getter: true is accepted without effect and reads back as false, while a missing
// body still raises.
void Rigidbody_set_useConeFriction(MonoObject* self, bool)
{
    Body(self);
}

} // namespace physicsbindings
