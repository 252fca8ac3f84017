// Internal calls of TavloEngine.Rigidbody, Collider, BoxCollider, CapsuleCollider, SphereCollider,
// ContactPoint, RaycastHit, Joint, HingeJoint and Physics: each resolves its native object first (a
// destroyed one raises) and then calls the component's own setter, which stores the value and
// passes it to the physics kit when there is an actor, shape or kit joint.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/ConstantForce.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsBatchQueries.h"
#include "Runtime/Physics/PhysicsBindings.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsScriptingClasses.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/SpringJoint.h"
#include <cstdio>
#include <initializer_list>

namespace
{
// The wrapper's class stands for the native class; a wrapper without its object raises.
template<class T>
T& Resolve(MonoObject* self)
{
    // The wrapper holds a pointer to its native object, which reads as null once that object is
    // destroyed. The test has to be repeated on each call, because a script may keep its wrapper
    // long after the object has gone.
    Object* native = Scripting::GetCachedPtrFromScriptingWrapper(self);
    // The return below dereferences the pointer, so this code counts on the raise leaving the
    // function: an entry built on Resolve never goes on with a missing object, and none of them
    // needs a null test of its own.
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    // The cast is unchecked. T is fixed by the entry that calls Resolve, so an entry must only be
    // registered under a managed class whose wrappers hold a T or something derived from it. A
    // function listed under another class's name would read the wrong object without any error.
    return *static_cast<T*>(native);
}

// Shorthand for the hand-written Rigidbody entries. It returns a reference, so a call can be
// chained straight onto it; the raise for a destroyed body then happens before the chained method
// runs and before a result is written.
Rigidbody& Body(MonoObject* self)
{
    return Resolve<Rigidbody>(self);
}

// Resolves to the base class, so the entries built on it serve box, sphere, capsule and mesh
// colliders alike. Properties that belong to one shape go through Box, Capsule, Sphere or Resolve
// with that shape's class.
Collider& ColliderOf(MonoObject* self)
{
    return Resolve<Collider>(self);
}

// Narrower than ColliderOf: the object must really be a box collider, since Resolve does not test
// the type. Only entries named under TavloEngine.BoxCollider may use it.
BoxCollider& Box(MonoObject* self)
{
    return Resolve<BoxCollider>(self);
}

// Vectors, quaternions and other structures go back to the script through a pointer into the
// caller's memory, while numbers and flags are plain return values. If the body is gone the raise
// comes first, so the caller's vector stays as it was.
void Rigidbody_get_velocity(MonoObject* self, Vector3f* value)
{
    *value = Body(self).GetVelocity();
}
// The vector arrives by pointer and is only read. As in the other plain setters of this group, no
// value is tested here: limits and side effects belong to the body's own setter, so a rule added
// here would miss native callers.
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
// Reads the body's own position. Its setter stands further down, beside the rotation entries and
// the two Move calls.
void Rigidbody_get_position(MonoObject* self, Vector3f* value)
{
    *value = Body(self).GetPosition();
}
void Rigidbody_get_inertiaTensor(MonoObject* self, Vector3f* value)
{
    *value = Body(self).GetInertiaTensor();
}
// The tensor is passed as three numbers and has a companion rotation, served by
// Rigidbody_get_inertiaTensorRotation and its setter below. Rigidbody_ResetInertiaTensor is the
// script's way to call the body's reset instead of giving numbers.
void Rigidbody_set_inertiaTensor(MonoObject* self, const Vector3f* value)
{
    Body(self).SetInertiaTensor(*value);
}
float Rigidbody_get_mass(MonoObject* self)
{
    return Body(self).GetMass();
}
// Zero, negative and NaN masses pass through this layer unchanged, so what becomes of them is
// settled in SetMass alone.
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
// The managed side reads the result as a single flag, so the native return type must stay bool: a
// wider type would change what the script receives without any error when the table is built,
// since Icall drops the signature.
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
// The constraints travel as a plain integer in both directions. SetFreezeRotation and
// GetFreezeRotation, bound through the templates in the table, are a separate pair of entries that
// goes to its own methods on the body.
int Rigidbody_get_constraints(MonoObject* self)
{
    return Body(self).GetConstraints();
}
// The integer is handed on as it is. CheckScriptEnum would not fit here without a list of every
// permitted value; it is used for interpolation and collision detection mode, whose values are the
// few numbers 0, 1 and 2.
void Rigidbody_set_constraints(MonoObject* self, int value)
{
    Body(self).SetConstraints(value);
}
// Only the getter stands here. The setter tests its value first and is kept with the other tested
// setters, after CheckScriptEnum, which has to be declared before it is used.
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
// As with interpolation, the matching setter is further down because it refuses values outside 0,
// 1 and 2 before the body sees them.
int Rigidbody_get_collisionDetectionMode(MonoObject* self)
{
    return Body(self).GetCollisionDetectionMode();
}
void Rigidbody_get_centerOfMass(MonoObject* self, Vector3f* value)
{
    *value = Body(self).GetCenterOfMass();
}
// Once a script has set the centre of mass, Rigidbody_ResetCenterOfMass is the entry that asks the
// body to reset it. The world-space centre has a getter only, so a script cannot set it directly.
void Rigidbody_set_centerOfMass(MonoObject* self, const Vector3f* value)
{
    Body(self).SetCenterOfMass(*value);
}
// Sleep, IsSleeping and WakeUp take no argument beyond the wrapper, yet they are listed with
// INTERNAL_CALL_ names in the table. The name there must match the managed declaration letter for
// letter, not the name of the function here.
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
// Goes to SetPosition, whereas Rigidbody_MovePosition goes to the body's MovePosition. Scripts see
// two different operations, so the two entries must not be folded into one.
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
// Takes the point exactly as the script gives it; the relative variant below hands its argument to
// a different method of the body. No conversion between spaces is made in this layer, so swapping
// the two calls would still compile and give wrong velocities.
void Rigidbody_GetPointVelocity(MonoObject* self, const Vector3f* point, Vector3f* value)
{
    *value = Body(self).GetPointVelocity(*point);
}
void Rigidbody_GetRelativePointVelocity(MonoObject* self, const Vector3f* offset, Vector3f* value)
{
    *value = Body(self).GetRelativePointVelocity(*offset);
}
void Rigidbody_MovePosition(MonoObject* self, const Vector3f* position)
{
    Body(self).MovePosition(*position);
}
// The quaternion is passed on without being normalised here, just as in Rigidbody_set_rotation. A
// script that builds one by hand relies on the body's method for whatever treatment it gets.
void Rigidbody_MoveRotation(MonoObject* self, const Quaternionf* rotation)
{
    Body(self).MoveRotation(*rotation);
}

// Resolves to the joint base class, so the shared properties below (axis, anchors, break limits,
// connected body) work for hinge, spring, character and configurable joints through one set of
// functions.
Tavlo::Joint& JointOf(MonoObject* self)
{
    return Resolve<Tavlo::Joint>(self);
}
// The joints' properties: a getter answers the stored value, a setter hands the managed value to the
// component's setter, which applies its rules.
template<class T, class V, V (T::*Get)() const>
V ScriptValue(MonoObject* self)
{
    // The getter is a template argument, not a parameter, so each instantiation is a function of
    // its own whose only argument is the wrapper. That is what a table of bare addresses needs.
    // For example, ScriptValue with Rigidbody, float and GetMaxDepenetrationVelocity becomes a
    // function that takes a MonoObject pointer and returns a float.
    return (Resolve<T>(self).*Get)();
}
// For setters that take their argument by value. The member pointer must match void(V) exactly, so
// a setter that takes a const reference does not fit and needs SetScriptRecord. V is also the type
// the managed call passes, so changing it means changing the managed declaration too.
template<class T, class V, void (T::*Set)(V)>
void SetScriptValue(MonoObject* self, V value)
{
    (Resolve<T>(self).*Set)(value);
}
// For structures that the component returns by const reference. The record is copied into the
// caller's memory, so a script that changes its copy changes nothing in the component until it
// calls the setter. The managed structure must have the same layout as V, because the copy is made
// field for field in place.
template<class T, class V, const V& (T::*Get)() const>
void ScriptRecord(MonoObject* self, V* value)
{
    *value = (Resolve<T>(self).*Get)();
}
// The counterpart of ScriptRecord. The component gets a reference into the caller's memory that is
// good only for the length of this call, so a setter bound here has to copy what it wants to keep.
template<class T, class V, void (T::*Set)(const V&)>
void SetScriptRecord(MonoObject* self, const V* value)
{
    (Resolve<T>(self).*Set)(*value);
}
// Axis is an index into the joint's six motions, in the order the tables use: 0, 1 and 2 are x, y
// and z, and 3, 4 and 5 are angular x, y and z. So get_angularYMotion is bound to the
// instantiation with 4.
template<int Axis>
int ConfigurableJoint_GetMotion(MonoObject* self)
{
    // The index is a compile-time constant from the table, so a script cannot pass one out of
    // range; only the motion value in the setter below comes from the script.
    return Resolve<Tavlo::ConfigurableJoint>(self).GetMotion(Axis);
}
// The joint refuses a motion outside its enumeration itself, with its own message.
template<int Axis>
void ConfigurableJoint_SetMotion(MonoObject* self, int motion)
{
    // No CheckScriptEnum here: testing the motion twice would log two messages for one bad value.
    Resolve<Tavlo::ConfigurableJoint>(self).SetMotion(Axis, motion);
}
// Drive is one of the joint's own drive constants (kXDrive, kSlerpDrive and so on), named in the
// table and not written as a number. One pair of templates serves six managed properties this way,
// and reordering the constants does not disturb the bindings.
template<int Drive>
void ConfigurableJoint_GetDrive(MonoObject* self, JointDrive* value)
{
    *value = Resolve<Tavlo::ConfigurableJoint>(self).GetDrive(Drive);
}
// Replaces the whole drive record at once. A script that wants to change one number reads the
// record, changes its copy and writes it all back through this entry.
template<int Drive>
void ConfigurableJoint_SetDrive(MonoObject* self, const JointDrive* value)
{
    // The script's record is passed by reference straight from the caller's memory, so JointDrive
    // must keep the same fields in the same order as the managed structure.
    Resolve<Tavlo::ConfigurableJoint>(self).SetDrive(Drive, *value);
}

// For the properties that only a hinge has. The shared joint properties use JointOf even when the
// script holds a hinge.
Tavlo::HingeJoint& Hinge(MonoObject* self)
{
    return Resolve<Tavlo::HingeJoint>(self);
}
// The way back from native to managed: a native object pointer is turned into its wrapper, so that
// scripts never see the pointer itself.
MonoObject* Joint_get_connectedBody(MonoObject* self)
{
    // The joint's reference is converted to a plain Rigidbody pointer first, which is what
    // ScriptingWrapperFor is given here.
    return Scripting::ScriptingWrapperFor(static_cast<Rigidbody*>(JointOf(self).GetConnectedBody()));
}
// Null, or a body whose native object is gone, connects to the world.
void Joint_set_connectedBody(MonoObject* self, MonoObject* body)
{
    // The joint is resolved before the body argument is looked at, so a destroyed joint raises
    // whatever body was passed.
    Tavlo::Joint& joint = JointOf(self);
    // Reads the pointer directly and not through Resolve, because Resolve would raise on a
    // destroyed body, and here that case has to count as no body.
    Object* native = body != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(body) : nullptr;
    // The Is test comes before the cast because the argument could wrap an object of another
    // class. Such an object is treated like null, so it too connects the joint to the world, and
    // the cast is never made on the wrong type.
    Rigidbody* rigidbody = native != nullptr && native->Is<Rigidbody>() ? static_cast<Rigidbody*>(native) : nullptr;
    // SetConnectedBody is called in every case, also with a null reference. Leaving the call out
    // for null would keep the old connection alive when the script meant to remove it.
    joint.SetConnectedBody(PPtr<Rigidbody>(rigidbody));
}
void Joint_get_axis(MonoObject* self, Vector3f* value)
{
    *value = JointOf(self).GetAxis();
}
// The axis is not normalised here. A zero or unnormalised vector reaches SetAxis as the script
// gave it, and the joint's setter decides what to keep.
void Joint_set_axis(MonoObject* self, const Vector3f* value)
{
    JointOf(self).SetAxis(*value);
}
void Joint_get_anchor(MonoObject* self, Vector3f* value)
{
    *value = JointOf(self).GetAnchor();
}
void Joint_set_anchor(MonoObject* self, const Vector3f* value)
{
    JointOf(self).SetAnchor(*value);
}
void Joint_get_connectedAnchor(MonoObject* self, Vector3f* value)
{
    *value = JointOf(self).GetConnectedAnchor();
}
// The stored anchor and the automatic configuration are two separate properties with an entry
// each. This function does not turn the automatic mode off; how the two affect each other is up to
// the joint.
void Joint_set_connectedAnchor(MonoObject* self, const Vector3f* value)
{
    JointOf(self).SetConnectedAnchor(*value);
}
bool Joint_get_autoConfigureConnectedAnchor(MonoObject* self)
{
    return JointOf(self).GetAutoConfigureConnectedAnchor();
}
void Joint_set_autoConfigureConnectedAnchor(MonoObject* self, bool value)
{
    JointOf(self).SetAutoConfigureConnectedAnchor(value);
}
float Joint_get_breakForce(MonoObject* self)
{
    return JointOf(self).GetBreakForce();
}
// Any float is handed on, infinity included, so a script can give a limit that no finite force
// exceeds. Break force and break torque are set independently.
void Joint_set_breakForce(MonoObject* self, float value)
{
    JointOf(self).SetBreakForce(value);
}
float Joint_get_breakTorque(MonoObject* self)
{
    return JointOf(self).GetBreakTorque();
}
void Joint_set_breakTorque(MonoObject* self, float value)
{
    JointOf(self).SetBreakTorque(value);
}
bool Joint_get_enableCollision(MonoObject* self)
{
    return JointOf(self).GetEnableCollision();
}
// Affects the joint's own flag only. Ignoring a pair of colliders or a pair of layers goes through
// Physics_IgnoreCollision and Physics_IgnoreLayerCollision, which talk to the manager.
void Joint_set_enableCollision(MonoObject* self, bool value)
{
    JointOf(self).SetEnableCollision(value);
}
bool Joint_get_enablePreprocessing(MonoObject* self)
{
    return JointOf(self).GetEnablePreprocessing();
}
void Joint_set_enablePreprocessing(MonoObject* self, bool value)
{
    JointOf(self).SetEnablePreprocessing(value);
}
// The script receives a copy of the motor record. Changing a field of that copy has no effect on
// the hinge until the record is handed to HingeJoint_set_motor.
void HingeJoint_get_motor(MonoObject* self, JointMotor* value)
{
    *value = Hinge(self).GetMotor();
}
void HingeJoint_set_motor(MonoObject* self, const JointMotor* value)
{
    Hinge(self).SetMotor(*value);
}
void HingeJoint_get_limits(MonoObject* self, JointLimits* value)
{
    *value = Hinge(self).GetLimits();
}
// The whole record is replaced in one call, so the lower and upper values arrive together and the
// hinge never sees one new limit beside an old one. Whether the limits are applied is the separate
// useLimits flag.
void HingeJoint_set_limits(MonoObject* self, const JointLimits* value)
{
    Hinge(self).SetLimits(*value);
}
void HingeJoint_get_spring(MonoObject* self, JointSpring* value)
{
    *value = Hinge(self).GetSpring();
}
void HingeJoint_set_spring(MonoObject* self, const JointSpring* value)
{
    Hinge(self).SetSpring(*value);
}
bool HingeJoint_get_useMotor(MonoObject* self)
{
    return Hinge(self).GetUseMotor();
}
// The flag is separate from the motor record: setting a motor through HingeJoint_set_motor does
// not call this setter, and turning the flag off does not call SetMotor.
void HingeJoint_set_useMotor(MonoObject* self, bool value)
{
    Hinge(self).SetUseMotor(value);
}
bool HingeJoint_get_useLimits(MonoObject* self)
{
    return Hinge(self).GetUseLimits();
}
void HingeJoint_set_useLimits(MonoObject* self, bool value)
{
    Hinge(self).SetUseLimits(value);
}
bool HingeJoint_get_useSpring(MonoObject* self)
{
    return Hinge(self).GetUseSpring();
}
void HingeJoint_set_useSpring(MonoObject* self, bool value)
{
    Hinge(self).SetUseSpring(value);
}
// Velocity and angle are results of the simulation, so they have getters and no setters in the
// table. Both are asked of the hinge on each call; nothing is cached here.
float HingeJoint_get_velocity(MonoObject* self)
{
    return Hinge(self).GetVelocity();
}
float HingeJoint_get_angle(MonoObject* self)
{
    return Hinge(self).GetAngle();
}

bool Collider_get_enabled(MonoObject* self)
{
    return ColliderOf(self).GetEnabled();
}
// Works on the collider's own flag through the base class, so every collider kind is switched by
// the same function.
void Collider_set_enabled(MonoObject* self, bool value)
{
    ColliderOf(self).SetEnabled(value);
}
bool Collider_get_isTrigger(MonoObject* self)
{
    return ColliderOf(self).GetIsTrigger();
}
// Whether a query then counts this collider depends on the query as well: the interaction value it
// is given, read by InteractionOf, and the manager's setting when that value is the global one.
void Collider_set_isTrigger(MonoObject* self, bool value)
{
    ColliderOf(self).SetIsTrigger(value);
}
// Read-only for scripts: there is no setter entry, because the body a collider belongs to is found
// by the collider itself and is not assigned from a script.
MonoObject* Collider_get_attachedRigidbody(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(ColliderOf(self).GetRigidbody());
}

// Centre and size are structures, so they use the pointer form and the INTERNAL_get and
// INTERNAL_set names in the table. A sphere's radius, a plain float, uses get_radius and a direct
// return value.
void BoxCollider_get_center(MonoObject* self, Vector3f* value)
{
    *value = Box(self).GetCenter();
}
void BoxCollider_set_center(MonoObject* self, const Vector3f* value)
{
    Box(self).SetCenter(*value);
}
void BoxCollider_get_size(MonoObject* self, Vector3f* value)
{
    *value = Box(self).GetSize();
}
// The three sizes are handed on unchecked, negative ones included, so any correction belongs in
// SetSize, where native callers pass too.
void BoxCollider_set_size(MonoObject* self, const Vector3f* value)
{
    Box(self).SetSize(*value);
}

// For entries under TavloEngine.CapsuleCollider only. The character controller has properties of
// the same names, but its entries in the table resolve CharacterController and call that class's
// own methods.
CapsuleCollider& Capsule(MonoObject* self)
{
    return Resolve<CapsuleCollider>(self);
}
void CapsuleCollider_get_center(MonoObject* self, Vector3f* value)
{
    *value = Capsule(self).GetCenter();
}
void CapsuleCollider_set_center(MonoObject* self, const Vector3f* value)
{
    Capsule(self).SetCenter(*value);
}
float CapsuleCollider_get_radius(MonoObject* self)
{
    return Capsule(self).GetRadius();
}
void CapsuleCollider_set_radius(MonoObject* self, float value)
{
    Capsule(self).SetRadius(value);
}
float CapsuleCollider_get_height(MonoObject* self)
{
    return Capsule(self).GetHeight();
}
void CapsuleCollider_set_height(MonoObject* self, float value)
{
    Capsule(self).SetHeight(value);
}
int CapsuleCollider_get_direction(MonoObject* self)
{
    return Capsule(self).GetDirection();
}
// The direction is an integer that picks one of the capsule's axes. It is passed to the collider
// as it is, with no message from this layer for a number it does not know.
void CapsuleCollider_set_direction(MonoObject* self, int value)
{
    Capsule(self).SetDirection(value);
}

// For entries under TavloEngine.SphereCollider only; as with the other helpers, the type is taken
// on trust from the table's entry.
SphereCollider& Sphere(MonoObject* self)
{
    return Resolve<SphereCollider>(self);
}
void SphereCollider_get_center(MonoObject* self, Vector3f* value)
{
    *value = Sphere(self).GetCenter();
}
void SphereCollider_set_center(MonoObject* self, const Vector3f* value)
{
    Sphere(self).SetCenter(*value);
}
float SphereCollider_get_radius(MonoObject* self)
{
    return Sphere(self).GetRadius();
}
// Radius is set on its own, independent of the centre, and each call goes to the collider at once.
// A script that changes both makes two native calls.
void SphereCollider_set_radius(MonoObject* self, float value)
{
    Sphere(self).SetRadius(value);
}

// The mesh is named by its instance identifier and the wrapper is found from that, so this
// function does not need a pointer to the native mesh.
MonoObject* MeshCollider_get_sharedMesh(MonoObject* self)
{
    return Scripting::GetScriptingWrapperForInstanceID(Resolve<MeshCollider>(self).GetSharedMesh().GetInstanceID());
}
void MeshCollider_set_sharedMesh(MonoObject* self, MonoObject* value)
{
    // Resolved first and kept, so that a destroyed collider raises before the mesh argument is
    // examined. The mesh itself never causes a raise.
    MeshCollider& collider = Resolve<MeshCollider>(self);
    // A null argument and a wrapper whose mesh was destroyed both give null here, and both
    // therefore clear the collider's mesh.
    Object* mesh = value != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(value) : nullptr;
    // An object that is not a Mesh also becomes null, so the cast is made only after the type is
    // known. The setter is called even with null, as that is how a script removes the mesh.
    collider.SetSharedMesh(PPtr<Mesh>(mesh != nullptr && mesh->Is<Mesh>() ? static_cast<Mesh*>(mesh) : nullptr));
}

// The integer that Move returns goes to the script unchanged. The collision flags can also be read
// later through get_collisionFlags, bound in the table to GetCollisionFlags.
int CharacterController_Move(MonoObject* self, const Vector3f* motion)
{
    return Resolve<CharacterController>(self).Move(*motion);
}
// Takes a speed where CharacterController_Move takes a motion, although both arrive as a plain
// vector. The table lists SimpleMove before Move, the reverse of the order here, so match by name
// when editing it.
bool CharacterController_SimpleMove(MonoObject* self, const Vector3f* speed)
{
    return Resolve<CharacterController>(self).SimpleMove(*speed);
}
// Has a getter only. The controller is resolved on each call, as for the other entries, so a
// destroyed controller raises and does not answer zero.
void CharacterController_get_velocity(MonoObject* self, Vector3f* value)
{
    *value = Resolve<CharacterController>(self).GetVelocity();
}

// The scripts' hit structure, 48 bytes: the engine's record with the collider's wrapper last.
struct ManagedRaycastHit
{
    // Offset 0. The order of the fields is a contract with the managed structure: with 4-byte
    // floats the point takes bytes 0 to 11, the normal 12 to 23, the face 24 to 27, the distance
    // 28 to 31, the barycentric pair 32 to 39 and the collider 40 to 47.
    Vector3f point;
    Vector3f normal;
    // Signed, to match the managed field. When a script hands it back for texture coordinates it
    // converts to uint32_t with its 32 bits kept, so -1 arrives as 4294967295.
    int32_t faceID;
    float distance;
    // Holds the place inside the hit triangle, not a finished texture coordinate. The script
    // passes it back to RaycastHit_CalculateRaycastTexCoord, which works out the coordinate only
    // when it is asked for.
    Vector2f barycentric;
    // The only reference the collector has to know about in this record. It holds the managed
    // wrapper, while the engine's RaycastHit holds the native collider, which is why one record
    // cannot simply be copied over the other.
    MonoObject* collider;
};
// 12 + 12 + 4 + 4 + 8 + 8 = 48 with 8-byte pointers. Adding, removing or widening a field fails
// the build here; swapping two fields of equal size does not, so the order must be compared with
// the managed structure by hand.
static_assert(sizeof(ManagedRaycastHit) == 48, "the managed RaycastHit's layout");

// The wrapper goes in through the collector's barrier: the record may lie in a managed array or
// object.
void StoreHit(ManagedRaycastHit* to, const RaycastHit& hit)
{
    // The plain numbers hold no references, so ordinary assignments are enough for them; only the
    // last field needs the collector's help.
    to->point = hit.point;
    to->normal = hit.normal;
    to->faceID = hit.faceIndex;
    to->distance = hit.distance;
    // The names differ on purpose of use: the engine's record keeps the barycentric pair in
    // textureCoord, and the managed structure calls the same two numbers by what they are at this
    // stage.
    to->barycentric = hit.textureCoord;
    // A plain pointer store could leave the collector unaware that an older object now refers to a
    // newer wrapper, and the wrapper could then be freed while the script still holds the hit.
    scripting_gc_wbarrier_generic_store(&to->collider, Scripting::ScriptingWrapperFor(hit.collider));
}

// Queries along a direction take its unit vector; one too short to point anywhere answers at once.
bool UnitDirection(const Vector3f& direction, Vector3f& unit)
{
    // Used to divide as well as to test, so the square root is taken once. Unit directions also
    // make maxDistance a real distance: a script that passes (0, -10, 0) with a maximum of 5
    // searches 5 units down, not 50.
    const float length = Magnitude(direction);
    // Written as a negated comparison so that a NaN length fails too: NaN > 1e-5 is false, and the
    // negation refuses it. The form length <= 1e-5 would let NaN through to the query.
    if (!(length > 1e-5f))
        return false;
    // For (3, 0, 4) the length is 5 and the result is (0.6, 0, 0.8). On the false path unit is not
    // written, so callers may read it only after a true answer.
    unit = direction / length;
    return true;
}

// Maps the script's number to the query's choice. 1 and 2 are kept; 0, -1, 7 and any other number
// become the global setting, so an unknown value falls back quietly, with no error and no raise.
QueryTriggerInteraction InteractionOf(int value)
{
    // The range is tested before the cast, so that no value outside the enumeration is handed to
    // the physics manager.
    return value == 1 || value == 2 ? QueryTriggerInteraction(value) : kQueryTriggerInteractionUseGlobal;
}

// The managed side supplies the hit record as memory to fill, and the return value says whether it
// means anything. Layer mask and interaction arrive as plain integers and are converted at the
// call.
bool Physics_Raycast(const Vector3f* origin, const Vector3f* direction, ManagedRaycastHit* hit, float maxDistance,
                     int layerMask, int interaction)
{
    // The caller's record is reset before anything can return, so each false answer below leaves a
    // default record and not a hit from an earlier query.
    StoreHit(hit, RaycastHit());
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    Vector3f unit;
    // The manager fills a native record first. The script's record has a different last field and
    // may lie in the collector's memory, so it is only ever written through StoreHit.
    RaycastHit found;
    // The order of the tests matters: unit has a value only when UnitDirection answers true, and
    // the manager must be known to exist before it is called. The mask converts bit for bit, so -1
    // from a script becomes 0xFFFFFFFF, with all 32 layer bits set.
    if (!UnitDirection(*direction, unit) || manager == nullptr ||
        !manager->Raycast(Ray(*origin, unit), maxDistance, found, uint32_t(layerMask), InteractionOf(interaction)))
        return false;
    // Reached only on a hit, and overwrites the default record stored at the top. On a miss
    // whatever the manager left in found is dropped.
    StoreHit(hit, found);
    return true;
}

// The form for scripts that only want yes or no. It has no record to reset and calls the manager's
// RaycastTest, so no hit has to be translated and no wrapper is looked up.
bool Physics_RaycastTest(const Vector3f* origin, const Vector3f* direction, float maxDistance, int layerMask,
                         int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    Vector3f unit;
    // The chain stops at the first failure: a zero direction or a missing manager answers false
    // just as a miss does, and a script cannot tell these cases apart.
    return UnitDirection(*direction, unit) && manager != nullptr &&
           manager->RaycastTest(Ray(*origin, unit), maxDistance, uint32_t(layerMask), InteractionOf(interaction));
}

// A managed array of the scripts' hit structure, or null when the engine assembly's structure
// differs (no array rather than a misread one).
MonoClass* ManagedHitClass()
{
    // The class comes from the shared set of physics scripting classes and is not looked up by
    // name here, unlike the collider class in ToManagedColliders.
    MonoClass* hitClass = GetPhysicsScriptingClasses().raycastHit;
    // The size is the one property compared. An engine assembly whose structure is 44 bytes, for
    // example, gives null, because each element after the first would otherwise be written at the
    // wrong place.
    if (hitClass == nullptr || scripting_class_array_element_size(hitClass) != int(sizeof(ManagedRaycastHit)))
        return nullptr;
    return hitClass;
}

// Copies native hits into a new managed array of exactly that length. An empty list gives an array
// of length 0, which a script can loop over; null is kept for a missing or different hit class and
// for an allocation that fails.
MonoArray* ToManagedHits(const std::vector<RaycastHit>& hits)
{
    // Looked up again on each call, so the size test guards every array that is made.
    MonoClass* hitClass = ManagedHitClass();
    if (hitClass == nullptr)
        return nullptr;
    // The element size is that of the whole structure, as the hits lie inside the array itself and
    // not behind references.
    MonoArray* array = scripting_array_new(hitClass, sizeof(ManagedRaycastHit), hits.size());
    // The null test sits in the loop condition, so a failed allocation skips the loop and the null
    // array is returned as it is.
    for (size_t i = 0; array != nullptr && i < hits.size(); ++i)
    {
        // Each element's address is taken from the array by index: with 48-byte elements, hit 2
        // begins 96 bytes into the data. StoreHit then writes in place, including the barrier for
        // the wrapper.
        StoreHit(
            static_cast<ManagedRaycastHit*>(scripting_array_element_ptr(array, int64_t(i), sizeof(ManagedRaycastHit))),
            hits[i]);
    }
    return array;
}

// The hits of an array query: the script's array gives the capacity (none for a null array or one
// of another element size); the query writes into a buffer kept between queries, then the hits go
// into the array.
template<class Query>
int FillManagedHits(MonoArray* results, Query query)
{
    // A static inside a template exists once for each instantiation, and each lambda has a type of
    // its own, so the raycast, capsule cast and box cast entries each keep a separate buffer. The
    // contents belong to the call in progress: it must finish with them before the same entry runs
    // again.
    static std::vector<RaycastHit> s_Buffer;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // A missing manager, a null array and an array with other elements all answer 0 with the
    // script's array untouched. The size test comes before any element address is computed,
    // because that address depends on 48-byte elements.
    if (manager == nullptr || results == nullptr ||
        scripting_array_element_size(scripting_object_get_class(reinterpret_cast<MonoObject*>(results))) !=
            int(sizeof(ManagedRaycastHit)))
        return 0;
    // The array's length is the only limit on the number of hits. A script that wants more has to
    // pass a longer array; nothing tells it that hits were left out except a count equal to the
    // length.
    const int capacity = int(scripting_array_length(results));
    // Shrinking a vector does not give its memory back, so after the largest request the buffer
    // needs no further allocation. A length of 0 is allowed: the query is then told that it has no
    // room.
    s_Buffer.resize(size_t(capacity));
    // The caller's array is written only up to its length, whatever the query answers.
    const int count = std::clamp(query(*manager, s_Buffer.data(), capacity), 0, capacity);
    // Only the first count elements are written. With an array of 10 and 3 hits, elements 0 to 2
    // are replaced and 3 to 9 keep what the script had there, so scripts must go by the returned
    // count and not by the array's length.
    for (int i = 0; i < count; ++i)
        StoreHit(static_cast<ManagedRaycastHit*>(scripting_array_element_ptr(results, i, sizeof(ManagedRaycastHit))),
                 s_Buffer[size_t(i)]);
    // The clamped count and not the query's raw answer, so it always matches the number of
    // elements written.
    return count;
}

// The collider counterpart of ToManagedHits. Its elements are references to wrappers and not
// structures, so the size test for the hit layout has no part here.
MonoArray* ToManagedColliders(const std::vector<Collider*>& colliders)
{
    // The engine image may be missing, and asking it for a class is skipped in that case. Both a
    // missing image and a missing class end in a null array.
    MonoImage* engine = GetEngineImage();
    MonoClass* colliderClass =
        engine != nullptr ? scripting_class_from_name(engine, "TavloEngine", "Collider") : nullptr;
    // Without the class there is no element type to create the array with, so the answer is null
    // and not an empty array.
    if (colliderClass == nullptr)
        return nullptr;
    // Each element is one pointer wide, as the array holds references. As with the hits, an empty
    // list still gives an array, of length 0.
    MonoArray* array = scripting_array_new(colliderClass, sizeof(void*), colliders.size());
    // References go in through the array setter and not by writing to the element's address, so
    // that the scripting side handles the store. The array is tested in the loop condition for the
    // case that the allocation failed.
    for (size_t i = 0; array != nullptr && i < colliders.size(); ++i)
        Scripting::SetScriptingArrayObjectElementImpl(array, int(i), Scripting::ScriptingWrapperFor(colliders[i]));
    return array;
}

// The colliders of an array overlap into the script's Collider[] (the managed side checks its
// element class).
template<class Query>
int FillManagedColliders(MonoArray* results, Query query)
{
    // Separate for each overlap entry, like the hit buffer, and only meaningful up to the count of
    // the current query. Pointers left behind it from earlier queries may be stale and must not be
    // read.
    static std::vector<Collider*> s_Buffer;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // There is no element size test here, as there is for hits: any array of references has
    // elements of one pointer, so the size would say nothing about the class.
    if (manager == nullptr || results == nullptr)
        return 0;
    const int capacity = int(scripting_array_length(results));
    // Elements added by growing are null pointers. Elements that were there before keep their old
    // values until the query overwrites them.
    s_Buffer.resize(size_t(capacity));
    // The answer is held between 0 and the capacity: with room for 4, an answer of 6 becomes 4 and
    // an answer of -1 becomes 0. The loop below therefore stays inside both the buffer and the
    // script's array.
    const int count = std::clamp(query(*manager, s_Buffer.data(), capacity), 0, capacity);
    // The native pointers are translated one at a time, after the query has finished, so the
    // manager deals with native colliders only and knows nothing of wrappers.
    for (int i = 0; i < count; ++i)
        Scripting::SetScriptingArrayObjectElementImpl(results, i, Scripting::ScriptingWrapperFor(s_Buffer[size_t(i)]));
    // Elements of the script's array from this index on keep their old references, so a reused
    // array may still show colliders of an earlier query there.
    return count;
}

// Allocates a new managed array on each call. The NonAlloc variant below fills an array that the
// script owns, which suits a query made every frame.
MonoArray* Physics_RaycastAll(const Vector3f* origin, const Vector3f* direction, float maxDistance, int layerMask,
                              int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    Vector3f unit;
    // A useless direction or a missing manager gives the same empty array as a ray that hits
    // nothing, so scripts need no special case for them.
    if (!UnitDirection(*direction, unit) || manager == nullptr)
        return ToManagedHits({});
    // The manager returns its hits in a vector that lives until the end of this statement, long
    // enough for ToManagedHits to copy them out. The hits keep the order the manager gave them; no
    // sorting is done here.
    return ToManagedHits(
        manager->RaycastAll(Ray(*origin, unit), maxDistance, uint32_t(layerMask), InteractionOf(interaction)));
}

// The argument order follows the managed declaration, with the results array in the middle, while
// the manager wants buffer and capacity next to each other. The lambda does the rearranging.
int Physics_RaycastNonAlloc(const Vector3f* origin, const Vector3f* direction, MonoArray* results, float maxDistance,
                            int layerMask, int interaction)
{
    Vector3f unit;
    // Tested before FillManagedHits, so a direction that points nowhere answers 0 without looking
    // at the array.
    if (!UnitDirection(*direction, unit))
        return 0;
    // The lambda captures by reference. That is sound because FillManagedHits calls it before
    // returning and does not keep it, so the pointers and unit outlive each use.
    return FillManagedHits(results,
                           [&](const PhysicsManager& manager, RaycastHit* hits, int capacity)
                           {
                               // Writes into the native buffer and never into the managed array.
                               // The capacity given here is the script's array length, and the
                               // count that comes back is clamped by the caller.
                               return manager.RaycastNonAlloc(Ray(*origin, unit), hits, capacity, maxDistance,
                                                              uint32_t(layerMask), InteractionOf(interaction));
                           });
}

// Sweeps a capsule given by two points and a radius. The points are passed on in the order the
// script gave them, and equal points are not treated specially here.
bool Physics_CapsuleCast(const Vector3f* point1, const Vector3f* point2, float radius, const Vector3f* direction,
                         ManagedRaycastHit* hit, float maxDistance, int layerMask, int interaction)
{
    // Gives the caller a defined record before the query runs, as in Physics_Raycast.
    StoreHit(hit, RaycastHit());
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    RaycastHit found;
    Vector3f unit;
    // All conditions are gathered into one flag, so there is a single way out and one place that
    // stores the result. The order still counts: unit is read only after UnitDirection has filled
    // it.
    const bool met = UnitDirection(*direction, unit) && manager != nullptr &&
                     manager->CapsuleCast(*point1, *point2, radius, unit, maxDistance, found, uint32_t(layerMask),
                                          InteractionOf(interaction));
    // found is used only on a hit. On a miss a fresh default record is stored, so nothing the
    // manager may have written into found during a failed sweep reaches the script.
    StoreHit(hit, met ? found : RaycastHit());
    return met;
}

// The array form of the sweep: the same arguments without a record to fill, and each hit the
// manager reports becomes an element of a new array.
MonoArray* Physics_CapsuleCastAll(const Vector3f* point1, const Vector3f* point2, float radius,
                                  const Vector3f* direction, float maxDistance, int layerMask, int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    Vector3f unit;
    // Ends before the manager is used; the empty list becomes a zero-length array, the same answer
    // as a sweep that meets nothing.
    if (!UnitDirection(*direction, unit) || manager == nullptr)
        return ToManagedHits({});
    return ToManagedHits(manager->CapsuleCastAll(*point1, *point2, radius, unit, maxDistance, uint32_t(layerMask),
                                                 InteractionOf(interaction)));
}

// Shares FillManagedHits with the ray and box variants. The lambda is the only part that differs,
// as it knows the shape and the manager's method.
int Physics_CapsuleCastNonAlloc(const Vector3f* point1, const Vector3f* point2, float radius, const Vector3f* direction,
                                MonoArray* results, float maxDistance, int layerMask, int interaction)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit))
        return 0;
    // The manager is not fetched here: FillManagedHits gets it, tests it and passes it to the
    // lambda, which can therefore use it without a test.
    return FillManagedHits(results,
                           [&](const PhysicsManager& manager, RaycastHit* hits, int capacity)
                           {
                               return manager.CapsuleCastNonAlloc(*point1, *point2, radius, unit, hits, capacity,
                                                                  maxDistance, uint32_t(layerMask),
                                                                  InteractionOf(interaction));
                           });
}

// The managed declaration puts the hit record before the orientation, so the parameters here do so
// as well, while the manager's BoxCast takes the orientation directly after the direction. Both
// orders must be kept when a parameter is added.
bool Physics_BoxCast(const Vector3f* center, const Vector3f* halfExtents, const Vector3f* direction,
                     ManagedRaycastHit* hit, const Quaternionf* orientation, float maxDistance, int layerMask,
                     int interaction)
{
    StoreHit(hit, RaycastHit());
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    RaycastHit found;
    Vector3f unit;
    // The script gives half extents, and they are passed on unchanged: a box 2 units wide arrives
    // as 1. The orientation quaternion is not normalised here either.
    const bool met = UnitDirection(*direction, unit) && manager != nullptr &&
                     manager->BoxCast(*center, *halfExtents, unit, *orientation, maxDistance, found,
                                      uint32_t(layerMask), InteractionOf(interaction));
    // The second store is made for both outcomes, which keeps the record and the returned flag in
    // agreement.
    StoreHit(hit, met ? found : RaycastHit());
    return met;
}

// Same preparation as the single box cast, with the result as a new array. Centre, half extents
// and orientation describe the box at the start of the sweep.
MonoArray* Physics_BoxCastAll(const Vector3f* center, const Vector3f* halfExtents, const Vector3f* direction,
                              const Quaternionf* orientation, float maxDistance, int layerMask, int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    Vector3f unit;
    if (!UnitDirection(*direction, unit) || manager == nullptr)
        return ToManagedHits({});
    // The temporary vector of hits is read in full before this statement ends; the managed array
    // holds copies, so nothing refers back to native memory afterwards.
    return ToManagedHits(manager->BoxCastAll(*center, *halfExtents, unit, *orientation, maxDistance,
                                             uint32_t(layerMask), InteractionOf(interaction)));
}

// The script's array stands before the orientation in the parameters, as the managed declaration
// has it.
int Physics_BoxCastNonAlloc(const Vector3f* center, const Vector3f* halfExtents, const Vector3f* direction,
                            MonoArray* results, const Quaternionf* orientation, float maxDistance, int layerMask,
                            int interaction)
{
    Vector3f unit;
    if (!UnitDirection(*direction, unit))
        return 0;
    // Here the manager takes buffer and capacity before the orientation, but OverlapBoxNonAlloc
    // takes the orientation first. The two calls look alike, so copy neither into the other.
    return FillManagedHits(results,
                           [&](const PhysicsManager& manager, RaycastHit* hits, int capacity)
                           {
                               return manager.BoxCastNonAlloc(*center, *halfExtents, unit, hits, capacity, *orientation,
                                                              maxDistance, uint32_t(layerMask),
                                                              InteractionOf(interaction));
                           });
}

// A direction too short to sweep along answers before the body is resolved.
bool Rigidbody_SweepTest(MonoObject* self, const Vector3f* direction, ManagedRaycastHit* hit, float maxDistance,
                         int interaction)
{
    // Stored before the body is resolved, so the caller's record is in a defined state even if the
    // call then raises for a destroyed body.
    StoreHit(hit, RaycastHit());
    // The length is computed here and not through UnitDirection, with the same limit of 1e-5 and
    // the same refusal of NaN. A change to one limit should be made in all three places.
    const float length = Magnitude(*direction);
    if (!(length > 1e-5f))
        return false;
    RaycastHit found;
    // The body does the sweep, so there is no manager test and no layer mask among the arguments.
    // The division makes maxDistance count in world units, as for the other casts.
    if (!Body(self).SweepTest(*direction / length, maxDistance, InteractionOf(interaction), found))
        return false;
    // Only a hit gets here; a miss has already returned with the default record in place.
    StoreHit(hit, found);
    return true;
}

// The array form of the sweep test. With a direction too short to use it returns an empty array
// without resolving the body, so even a destroyed body does not raise in that case.
MonoArray* Rigidbody_SweepTestAll(MonoObject* self, const Vector3f* direction, float maxDistance, int interaction)
{
    const float length = Magnitude(*direction);
    if (!(length > 1e-5f))
        return ToManagedHits({});
    // The body is resolved inside this expression, after the direction has passed, which gives the
    // same order of events as Rigidbody_SweepTest.
    return ToManagedHits(Body(self).SweepTestAll(*direction / length, maxDistance, InteractionOf(interaction)));
}

// Overlaps have no direction and no distance, so there is nothing to refuse in advance except a
// missing manager. The radius is passed on as given.
MonoArray* Physics_OverlapSphere(const Vector3f* position, float radius, int layerMask, int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // A script gets an array of length 0, as if the sphere had touched nothing. ToManagedColliders
    // can still return null when the collider class cannot be found.
    if (manager == nullptr)
        return ToManagedColliders({});
    return ToManagedColliders(
        manager->OverlapSphere(*position, radius, uint32_t(layerMask), InteractionOf(interaction)));
}

int Physics_OverlapSphereNonAlloc(const Vector3f* position, float radius, MonoArray* results, int layerMask,
                                  int interaction)
{
    // FillManagedColliders owns the buffer, the limits and the translation to wrappers; this entry
    // adds only the shape and the converted mask and interaction.
    return FillManagedColliders(results,
                                [&](const PhysicsManager& manager, Collider** colliders, int capacity)
                                {
                                    return manager.OverlapSphereNonAlloc(*position, radius, colliders, capacity,
                                                                         uint32_t(layerMask),
                                                                         InteractionOf(interaction));
                                });
}

// The box is given by its centre, half extents and orientation, in that order. This entry takes
// the orientation directly after the half extents, unlike its NonAlloc variant, where the results
// array stands between them.
MonoArray* Physics_OverlapBox(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation,
                              int layerMask, int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // Starts empty and is filled only when there is a manager, so the missing manager needs no
    // return of its own: the empty list becomes an empty array.
    std::vector<Collider*> colliders;
    if (manager != nullptr)
        colliders =
            manager->OverlapBox(*center, *halfExtents, *orientation, uint32_t(layerMask), InteractionOf(interaction));
    return ToManagedColliders(colliders);
}

int Physics_OverlapBoxNonAlloc(const Vector3f* center, const Vector3f* halfExtents, MonoArray* results,
                               const Quaternionf* orientation, int layerMask, int interaction)
{
    // The manager's method wants the orientation before the buffer, so the arguments are put in a
    // different order from the parameters above.
    return FillManagedColliders(results,
                                [&](const PhysicsManager& manager, Collider** colliders, int capacity)
                                {
                                    return manager.OverlapBoxNonAlloc(*center, *halfExtents, *orientation, colliders,
                                                                      capacity, uint32_t(layerMask),
                                                                      InteractionOf(interaction));
                                });
}

// The capsule is given by two points and a radius, as in the capsule casts, but without a
// direction, as it does not move.
MonoArray* Physics_OverlapCapsule(const Vector3f* point0, const Vector3f* point1, float radius, int layerMask,
                                  int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return ToManagedColliders({});
    return ToManagedColliders(
        manager->OverlapCapsule(*point0, *point1, radius, uint32_t(layerMask), InteractionOf(interaction)));
}

int Physics_OverlapCapsuleNonAlloc(const Vector3f* point0, const Vector3f* point1, float radius, MonoArray* results,
                                   int layerMask, int interaction)
{
    // If more colliders touch the capsule than the array holds, the surplus is left out. Which
    // ones are kept depends on the manager, as nothing here chooses between them.
    return FillManagedColliders(results,
                                [&](const PhysicsManager& manager, Collider** colliders, int capacity)
                                {
                                    return manager.OverlapCapsuleNonAlloc(*point0, *point1, radius, colliders, capacity,
                                                                          uint32_t(layerMask),
                                                                          InteractionOf(interaction));
                                });
}

// Answers only whether something was touched, so it builds no list and no wrappers. The manager's
// name for it is SphereTest; the script's name, CheckSphere, appears in the table.
bool Physics_CheckSphere(const Vector3f* position, float radius, int layerMask, int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // Without a manager the answer is false, which to a script means that the place is free.
    return manager != nullptr &&
           manager->SphereTest(*position, radius, uint32_t(layerMask), InteractionOf(interaction));
}

// The box form of the test, with half extents and an orientation as in the overlap entries. It
// calls BoxTest and never the list-building OverlapBox.
bool Physics_CheckBox(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation,
                      int layerMask, int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr &&
           manager->BoxTest(*center, *halfExtents, *orientation, uint32_t(layerMask), InteractionOf(interaction));
}

// The capsule form of the test. The start and end points are handed on in order, and the radius is
// not checked.
bool Physics_CheckCapsule(const Vector3f* start, const Vector3f* end, float radius, int layerMask, int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr &&
           manager->CapsuleTest(*start, *end, radius, uint32_t(layerMask), InteractionOf(interaction));
}

// The box is copied straight over the managed structure, so the script's type must have the same
// layout as AABB. The script holds a snapshot that does not follow the collider as it moves.
void Collider_get_bounds(MonoObject* self, AABB* value)
{
    *value = ColliderOf(self).GetBounds();
}
// The answer refers to the collider's bounds, as the method's name says, so for a shape that does
// not fill its box the point need not lie on the surface.
void Collider_ClosestPointOnBounds(MonoObject* self, const Vector3f* position, Vector3f* value)
{
    // The collider's method reports the squared distance as well. The managed call has no place
    // for it, so it goes into a local and is dropped.
    float sqrDistance = 0.0f;
    ColliderOf(self).ClosestPointOnBounds(*position, *value, sqrDistance);
}
// Tests one collider, through the collider itself, so there is no manager, layer mask or
// interaction value. The ray arrives as a complete structure and is handed over as the script
// built it, without a UnitDirection step.
bool Collider_Raycast(MonoObject* self, const Ray* ray, ManagedRaycastHit* hit, float maxDistance)
{
    // Stored before ColliderOf can raise, so the record is defined in that case too.
    StoreHit(hit, RaycastHit());
    RaycastHit found;
    const bool hitIt = ColliderOf(self).Raycast(*ray, maxDistance, found);
    // Chooses between the found hit and a default record, so the script never sees what a failed
    // test left in found.
    StoreHit(hit, hitIt ? found : RaycastHit());
    return hitIt;
}

// A static property, so there is no wrapper to resolve; the manager is the only source of the
// value.
void Physics_get_gravity(Vector3f* value)
{
    // The one setting here with a fallback other than zero: without a manager a script still reads
    // (0, -9.81, 0), so code that divides by gravity or scales with it keeps working.
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    *value = manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, -9.81f, 0.0f);
}
void Physics_set_gravity(const Vector3f* value)
{
    // Without a manager the new value is dropped silently, and a later read gives the fallback,
    // not the value that was set.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SetGravity(*value);
}
// The layer numbers go to the manager untested; no range is enforced in this layer. The call does
// nothing when there is no manager.
void Physics_IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->IgnoreCollision(layer1, layer2, ignore);
}
// Both colliders must be alive; the manager keeps the pair ignored both ways.
void Physics_IgnoreCollision(MonoObject* collider1, MonoObject* collider2, bool ignore)
{
    // Both wrappers are resolved before the manager is asked for, so a destroyed collider raises
    // even when there is no manager to act on. The first argument is resolved first and so decides
    // which one is reported if both are gone.
    Collider& first = ColliderOf(collider1);
    Collider& second = ColliderOf(collider2);
    // Calls the overload that takes two colliders. The overload with two integers is the one for
    // layers, used by Physics_IgnoreLayerCollision.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->IgnoreCollision(first, second, ignore);
}
bool Physics_GetIgnoreLayerCollision(int layer1, int layer2)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // Without a manager no pair counts as ignored. This matches Physics_IgnoreLayerCollision,
    // which stores nothing in that case.
    return manager != nullptr && manager->GetIgnoreCollision(layer1, layer2);
}

// ---- Physics settings. The three of an older interface read 0 and ignore sets, without asking
// for the manager.
float Physics_Obsolete_get()
{
    // Shared by several names in the table: minPenetrationForPenalty, maxAngularVelocity of
    // Physics and penetrationPenaltyForce. Old scripts that use them still find their call and get
    // a harmless number.
    return 0.0f;
}
// Takes the float so that its signature fits the managed setter. The bodies' own
// maxAngularVelocity is a different property and does reach Rigidbody.
void Physics_Obsolete_set(float)
{
}
// The manager's counterpart of ScriptValue: the property is static on the managed side, so the
// generated function takes no wrapper at all. Using ScriptValue for these names would read a self
// argument that the call does not pass.
template<class V, V (PhysicsManager::*Get)() const>
V PhysicsSetting()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // V() is zero for the numbers and false for the flags, so without a manager each of these
    // settings reads as 0 or false and nothing raises.
    return manager != nullptr ? (manager->*Get)() : V();
}
// The setter is called only when there is a manager; otherwise the value is lost. As in
// SetScriptValue, rules such as limits are applied by the manager's own setter.
template<class V, void (PhysicsManager::*Set)(V)>
void SetPhysicsSetting(V value)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        (manager->*Set)(value);
}
// Any non-zero byte is true; no manager setter is involved.
void Physics_set_queriesHitBackfaces(uint8_t value)
{
    // The parameter is a byte and not a bool, because a C++ bool must hold 0 or 1, while a byte
    // may hold anything; comparing with zero turns 2 or 255 into a proper true. The field is
    // written directly, so nothing else happens when it changes.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->m_QueriesHitBackfaces = value != 0;
}

// ---- values outside a script enumeration are refused with one error; the old value stays.
bool CheckScriptEnum(int value, std::initializer_list<int> valid, const char* what)
{
    // A plain search through the short list. The permitted numbers are listed one by one and not
    // given as a range, because an enumeration may have gaps, as the force modes do.
    for (int v : valid)
        if (v == value)
            return true;
    // Large enough for the number, the fixed words and the type names used here; snprintf cuts the
    // text at the size of the array, so a longer name would be shortened and not overrun it.
    char message[128];
    snprintf(message, sizeof(message), "%d is not a valid %s", value, what);
    // Logs and carries on: unlike Resolve, a bad number does not raise. Mode 3 for a force gives
    // the message "3 is not a valid ForceMode", and the script continues after its call.
    ErrorString(message);
    return false;
}
// Collects the permitted force modes in one place for the six force entries below. 3 and 4 are
// refused although they lie between valid numbers, so this must not become a range test.
bool CheckForceMode(int mode)
{
    return CheckScriptEnum(mode, {0, 1, 2, 5}, "ForceMode");
}
// Common pattern of the entries that take a mode: resolve the body, test the mode, then act. A
// refused mode means that no force is added at all; it does not fall back to mode 0.
void Rigidbody_AddForce(MonoObject* self, const Vector3f* force, int mode)
{
    // Resolved before the mode is tested, so a destroyed body always raises, and the log gets no
    // message about the mode in that case.
    Rigidbody& body = Body(self);
    if (CheckForceMode(mode))
        body.AddForce(*force, mode);
}
// Differs from Rigidbody_AddForce only in the method it calls. The vector is not turned into world
// space here; that is left to the body.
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
// The torque counterpart of Rigidbody_AddRelativeForce, with the same order of tests.
void Rigidbody_AddRelativeTorque(MonoObject* self, const Vector3f* torque, int mode)
{
    Rigidbody& body = Body(self);
    if (CheckForceMode(mode))
        body.AddRelativeTorque(*torque, mode);
}
// Force and position are both vectors and stand next to each other, so swapping them would still
// compile. The order is the force first, then the point it acts on.
void Rigidbody_AddForceAtPosition(MonoObject* self, const Vector3f* force, const Vector3f* position, int mode)
{
    Rigidbody& body = Body(self);
    if (CheckForceMode(mode))
        body.AddForceAtPosition(*force, *position, mode);
}
// Force, radius and upwards modifier are all plain floats, separated here by the position. They
// are passed to the body unchecked, in the same order; only the mode is tested.
void Rigidbody_AddExplosionForce(MonoObject* self, float force, const Vector3f* position, float radius,
                                 float upwardsModifier, int mode)
{
    Rigidbody& body = Body(self);
    if (CheckForceMode(mode))
        body.AddExplosionForce(force, *position, radius, upwardsModifier, mode);
}
// Accepts 0, 1 and 2. For 3 the error names RigidbodyInterpolation, and the body keeps its present
// mode, because the setter is not called.
void Rigidbody_set_interpolation(MonoObject* self, int value)
{
    Rigidbody& body = Body(self);
    if (CheckScriptEnum(value, {0, 1, 2}, "RigidbodyInterpolation"))
        body.SetInterpolation(value);
}
// Same scheme as interpolation, with its own type name in the message. The getter is not affected:
// it returns whatever the body stores.
void Rigidbody_set_collisionDetectionMode(MonoObject* self, int value)
{
    Rigidbody& body = Body(self);
    if (CheckScriptEnum(value, {0, 1, 2}, "CollisionDetectionMode"))
        body.SetCollisionDetectionMode(value);
}
// ---- Rigidbody entries not forwarded through the templates above.
void Rigidbody_SetDensity(MonoObject* self, float density)
{
    // Goes to SetDensity and not to SetMass, so any mass that follows from the density is worked
    // out by the body; a script reads the result through Rigidbody_get_mass.
    Body(self).SetDensity(density);
}
void Rigidbody_ClosestPointOnBounds(MonoObject* self, const Vector3f* position, Vector3f* value)
{
    // Only needed to satisfy the method's last parameter. The script gets the point and can work
    // out the distance from it if it wants to.
    float sqrDistance = 0.0f;
    Body(self).ClosestPointOnBounds(*position, *value, sqrDistance);
}
// Derived by the body and read-only. To move it a script sets the local centre through
// Rigidbody_set_centerOfMass.
void Rigidbody_get_worldCenterOfMass(MonoObject* self, Vector3f* value)
{
    *value = Body(self).GetWorldCenterOfMass();
}
void Rigidbody_get_inertiaTensorRotation(MonoObject* self, Quaternionf* value)
{
    *value = Body(self).GetInertiaTensorRotation();
}
// Belongs with the three numbers of the inertia tensor. The two are set by separate calls, so
// between them the body holds a new rotation with the old tensor, or the other way round.
void Rigidbody_set_inertiaTensorRotation(MonoObject* self, const Quaternionf* value)
{
    Body(self).SetInertiaTensorRotation(*value);
}
// Takes no value: it asks the body to go back to a centre of its own instead of the one a script
// gave it.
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
    // Called only for its raise; the returned reference is not used. Without it a script could
    // read these properties of a destroyed body without noticing, unlike the other body
    // properties.
    Body(self);
    return 0.0f;
}
// Serves both sleepVelocity and sleepAngularVelocity in the table. The value is ignored, but the
// wrapper is still resolved, so a destroyed body raises here too.
void Rigidbody_set_unkept(MonoObject* self, float)
{
    Body(self);
}
bool Rigidbody_get_useConeFriction(MonoObject* self)
{
    Body(self);
    return false;
}
// Needed apart from Rigidbody_set_unkept because the managed setter passes a bool and not a float,
// and the native signature has to match the managed one.
void Rigidbody_set_useConeFriction(MonoObject* self, bool)
{
    Body(self);
}

// ---- ContactPoint and RaycastHit.
// An identifier of no live or stored object gives null; the type is not tested.
MonoObject* ContactPoint_ColliderFromInstanceId(int instanceID)
{
    // 0 stands for no object, so it is answered at once, without a search or an attempt to load
    // anything.
    if (instanceID == 0)
        return nullptr;
    // Objects in memory are tried first. Only when that fails is the persistent manager asked, so
    // an object that is already loaded is not read again.
    Object* object = Object::IDToPointer(instanceID);
    if (object == nullptr)
        object = ReadObjectFromPersistentManager(instanceID);
    // The test covers an identifier that neither lookup knows. As only the identifier is given,
    // the result is whatever object has it, and the managed side has to treat it as a collider.
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}
// A destroyed collider counts as none.
void RaycastHit_CalculateRaycastTexCoord(MonoObject* collider, const Vector2f* barycentric, const Vector3f* point,
                                         int faceIndex, int channel, Vector2f* result)
{
    // Read directly instead of through ColliderOf, as a raise is not wanted: a hit record may well
    // outlive the collider it names.
    Object* native = collider != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(collider) : nullptr;
    // An object of another class is dropped as well, so CalculateRaycastTexcoord gets either a
    // real collider or null. The face index converts from int to the unsigned parameter on the
    // next line.
    const Collider* target = native != nullptr && native->Is<Collider>() ? static_cast<Collider*>(native) : nullptr;
    *result = CalculateRaycastTexcoord(target, *barycentric, *point, faceIndex, channel);
}

// ---- Joint forces, halves of one query.
void Joint_get_currentForce(MonoObject* self, Vector3f* value)
{
    // The joint reports force and torque together, and the managed property wants only one. The
    // script's vector is passed as the first output and this local takes the second.
    Vector3f torque;
    JointOf(self).GetCurrentForces(*value, torque);
}
void Joint_get_currentTorque(MonoObject* self, Vector3f* value)
{
    // The same query with the roles exchanged: the local takes the force and the script's vector
    // is the second output. A script that reads both properties therefore makes the query twice.
    Vector3f force;
    JointOf(self).GetCurrentForces(force, *value);
}

// ---- Collider materials and contact offset.
float Collider_get_contactOffset(MonoObject* self)
{
    return ColliderOf(self).GetContactOffset();
}
// No lower limit is applied here. The value that new colliders start from is a separate setting,
// defaultContactOffset, which goes to the manager.
void Collider_set_contactOffset(MonoObject* self, float value)
{
    ColliderOf(self).SetContactOffset(value);
}
// Turns an optional managed argument into an identifier, with 0 for null and for a destroyed
// object alike. The type is not tested, so the caller must rely on the managed declaration for
// that.
int InstanceIDOfWrapper(MonoObject* value)
{
    Object* native = value != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(value) : nullptr;
    return native != nullptr ? native->GetInstanceID() : 0;
}
MonoObject* Collider_get_sharedMaterial(MonoObject* self)
{
    // The collider keeps its material as an identifier and not as a pointer, so the wrapper is
    // found from the identifier.
    const int id = ColliderOf(self).GetMaterialInstanceID();
    // A collider without a material answers null, and the lookup is not asked about 0. Unlike
    // Collider_get_material, this getter makes no instance and changes nothing.
    return id != 0 ? Scripting::GetScriptingWrapperForInstanceID(id) : nullptr;
}
void Collider_set_sharedMaterial(MonoObject* self, MonoObject* value)
{
    // The collider is resolved before the material is examined. The table binds both set_material
    // and set_sharedMaterial to this function, so to assign either is the same operation.
    Collider& collider = ColliderOf(self);
    // A null or destroyed material becomes 0, which leaves the collider without a material of its
    // own.
    collider.SetMaterial(InstanceIDOfWrapper(value));
}
// The collider's own instance of its material: made (and kept as its material) on first use.
MonoObject* Collider_get_material(MonoObject* self)
{
    Collider& collider = ColliderOf(self);
    // 0 when the collider has no material; source then stays null and is still passed on, so
    // GetInstantiatedMaterial has to handle a null source.
    const int shared = collider.GetMaterialInstanceID();
    PhysicMaterial* source = shared != 0 ? FindPhysicMaterial(shared) : nullptr;
    // The collider is passed too, so that the instance can be tied to its owner. What comes back
    // may be the source itself, and the next test allows for this.
    PhysicMaterial* instance = PhysicMaterial::GetInstantiatedMaterial(source, collider);
    // The collider is changed only if a different material came back. This makes the getter have a
    // side effect: after such a read, sharedMaterial names the new instance as well. When the
    // source itself is returned there is nothing to set.
    if (instance != nullptr && instance != source)
        ColliderOf(self).SetMaterial(instance->GetInstanceID());
    return Scripting::ScriptingWrapperFor(instance);
}

// ---- PhysicMaterial.
PhysicMaterial& Material(MonoObject* self)
{
    // A wrapper whose creation failed has no native object, so it raises here when one of its
    // resolving properties is used.
    return Resolve<PhysicMaterial>(self);
}
// Runs while the managed material is being made. The wrapper has no native object yet, so it is
// not resolved; this function gives it one.
void PhysicMaterial_Internal_CreateDynamicsMaterial(MonoObject* self, MonoString* name)
{
    // Creates the native object by its type, with an identifier argument of 0 because it is new
    // and is not being loaded under a known one.
    auto* material = static_cast<PhysicMaterial*>(
        Object::Produce(TypeOf<PhysicMaterial>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The wrapper is left unconnected and no error is raised at this point; the failure shows at
    // the first property that resolves the material.
    if (material == nullptr)
        return;
    // Done before the name is set and before the wrapper is connected, so that the reset cannot
    // undo the name and a script cannot reach a material that has no defaults yet.
    SmartResetObject(*material);
    // The converted string is a temporary that lives until the end of this statement, so its c_str
    // pointer is valid during SetName but must not be kept. A null name from the script gives an
    // empty name.
    material->SetName(name != nullptr ? MonoStringToCpp(name).c_str() : "");
    // The last step, as from here on the wrapper resolves to the material and its properties can
    // be used.
    Scripting::ConnectScriptingWrapperToObject(self, material);
}
// The combine modes run from 0 to 3 without gaps. A refused number leaves the material unchanged.
// The getter needs no test and is bound through ScriptValue in the table.
void PhysicMaterial_set_frictionCombine(MonoObject* self, int mode)
{
    PhysicMaterial& material = Material(self);
    if (CheckScriptEnum(mode, {0, 1, 2, 3}, "PhysicMaterialCombine"))
        material.SetFrictionCombine(mode);
}
// Uses the same type name in its message as the friction setter, since both properties share one
// enumeration; the message alone does not tell which property was set.
void PhysicMaterial_set_bounceCombine(MonoObject* self, int mode)
{
    PhysicMaterial& material = Material(self);
    if (CheckScriptEnum(mode, {0, 1, 2, 3}, "PhysicMaterialCombine"))
        material.SetBounceCombine(mode);
}
// The older second frictions: never resolve this, never raise.
float PhysicMaterial_get_obsolete(MonoObject*)
{
    // Listed for both dynamicFriction2 and staticFriction2. The wrapper parameter is unnamed
    // because it is not used, but it has to stay: the managed call passes it.
    return 0.0f;
}
// Drops the value, so a script that sets one of these properties reads 0 from it afterwards.
void PhysicMaterial_set_obsolete(MonoObject*, float)
{
}

// Erases the type of a function pointer so that functions with different signatures fit in one
// table. From here on nothing compares a function with its managed declaration, so parameter
// order, widths and return type have to be matched by hand.
template<class Function>
const void* Icall(Function function)
{
    // Converting a function pointer to an object pointer depends on the platform, which must give
    // both the same size, as the platforms with dynamically looked up symbols do.
    return reinterpret_cast<const void*>(function);
}

// The 3D table, in its fixed order: Physics 0-47, ContactPoint 48, Rigidbody 49-118, joints 119-244,
// ConstantForce 245-252, colliders 253-290, RaycastHit 291, PhysicMaterial 292-306 and
// CharacterController 307-327.
const char* const s_Dynamics_IcallNames[] = {"TavloEngine.Physics::INTERNAL_get_gravity",
                                             "TavloEngine.Physics::INTERNAL_set_gravity",
                                             "TavloEngine.Physics::get_minPenetrationForPenalty",
                                             "TavloEngine.Physics::set_minPenetrationForPenalty",
                                             "TavloEngine.Physics::get_defaultContactOffset",
                                             "TavloEngine.Physics::set_defaultContactOffset",
                                             "TavloEngine.Physics::get_bounceThreshold",
                                             "TavloEngine.Physics::set_bounceThreshold",
                                             "TavloEngine.Physics::get_sleepVelocity",
                                             "TavloEngine.Physics::set_sleepVelocity",
                                             "TavloEngine.Physics::get_sleepAngularVelocity",
                                             "TavloEngine.Physics::set_sleepAngularVelocity",
                                             "TavloEngine.Physics::get_maxAngularVelocity",
                                             "TavloEngine.Physics::set_maxAngularVelocity",
                                             "TavloEngine.Physics::get_defaultSolverIterations",
                                             "TavloEngine.Physics::set_defaultSolverIterations",
                                             "TavloEngine.Physics::get_defaultSolverVelocityIterations",
                                             "TavloEngine.Physics::set_defaultSolverVelocityIterations",
                                             "TavloEngine.Physics::get_sleepThreshold",
                                             "TavloEngine.Physics::set_sleepThreshold",
                                             "TavloEngine.Physics::get_queriesHitTriggers",
                                             "TavloEngine.Physics::set_queriesHitTriggers",
                                             "TavloEngine.Physics::get_queriesHitBackfaces",
                                             "TavloEngine.Physics::set_queriesHitBackfaces",
                                             "TavloEngine.Physics::INTERNAL_CALL_RaycastAll",
                                             "TavloEngine.Physics::INTERNAL_CALL_RaycastNonAlloc",
                                             "TavloEngine.Physics::INTERNAL_CALL_OverlapSphere",
                                             "TavloEngine.Physics::INTERNAL_CALL_OverlapSphereNonAlloc",
                                             "TavloEngine.Physics::INTERNAL_CALL_OverlapCapsule",
                                             "TavloEngine.Physics::INTERNAL_CALL_OverlapCapsuleNonAlloc",
                                             "TavloEngine.Physics::INTERNAL_CALL_CapsuleCastAll",
                                             "TavloEngine.Physics::INTERNAL_CALL_CapsuleCastNonAlloc",
                                             "TavloEngine.Physics::INTERNAL_CALL_CheckSphere",
                                             "TavloEngine.Physics::INTERNAL_CALL_CheckCapsule",
                                             "TavloEngine.Physics::INTERNAL_CALL_CheckBox",
                                             "TavloEngine.Physics::INTERNAL_CALL_OverlapBox",
                                             "TavloEngine.Physics::INTERNAL_CALL_OverlapBoxNonAlloc",
                                             "TavloEngine.Physics::INTERNAL_CALL_BoxCastAll",
                                             "TavloEngine.Physics::INTERNAL_CALL_BoxCastNonAlloc",
                                             "TavloEngine.Physics::INTERNAL_CALL_Internal_BoxCast",
                                             "TavloEngine.Physics::get_penetrationPenaltyForce",
                                             "TavloEngine.Physics::set_penetrationPenaltyForce",
                                             "TavloEngine.Physics::IgnoreCollision",
                                             "TavloEngine.Physics::IgnoreLayerCollision",
                                             "TavloEngine.Physics::GetIgnoreLayerCollision",
                                             "TavloEngine.Physics::INTERNAL_CALL_Internal_Raycast",
                                             "TavloEngine.Physics::INTERNAL_CALL_Internal_CapsuleCast",
                                             "TavloEngine.Physics::INTERNAL_CALL_Internal_RaycastTest",
                                             "TavloEngine.ContactPoint::ColliderFromInstanceId",
                                             "TavloEngine.Rigidbody::INTERNAL_get_velocity",
                                             "TavloEngine.Rigidbody::INTERNAL_set_velocity",
                                             "TavloEngine.Rigidbody::INTERNAL_get_angularVelocity",
                                             "TavloEngine.Rigidbody::INTERNAL_set_angularVelocity",
                                             "TavloEngine.Rigidbody::get_drag",
                                             "TavloEngine.Rigidbody::set_drag",
                                             "TavloEngine.Rigidbody::get_angularDrag",
                                             "TavloEngine.Rigidbody::set_angularDrag",
                                             "TavloEngine.Rigidbody::get_mass",
                                             "TavloEngine.Rigidbody::set_mass",
                                             "TavloEngine.Rigidbody::INTERNAL_CALL_SetDensity",
                                             "TavloEngine.Rigidbody::get_useGravity",
                                             "TavloEngine.Rigidbody::set_useGravity",
                                             "TavloEngine.Rigidbody::get_maxDepenetrationVelocity",
                                             "TavloEngine.Rigidbody::set_maxDepenetrationVelocity",
                                             "TavloEngine.Rigidbody::get_isKinematic",
                                             "TavloEngine.Rigidbody::set_isKinematic",
                                             "TavloEngine.Rigidbody::get_freezeRotation",
                                             "TavloEngine.Rigidbody::set_freezeRotation",
                                             "TavloEngine.Rigidbody::get_constraints",
                                             "TavloEngine.Rigidbody::set_constraints",
                                             "TavloEngine.Rigidbody::get_collisionDetectionMode",
                                             "TavloEngine.Rigidbody::set_collisionDetectionMode",
                                             "TavloEngine.Rigidbody::INTERNAL_CALL_AddForce",
                                             "TavloEngine.Rigidbody::INTERNAL_CALL_AddRelativeForce",
                                             "TavloEngine.Rigidbody::INTERNAL_CALL_AddTorque",
                                             "TavloEngine.Rigidbody::INTERNAL_CALL_AddRelativeTorque",
                                             "TavloEngine.Rigidbody::INTERNAL_CALL_AddForceAtPosition",
                                             "TavloEngine.Rigidbody::INTERNAL_CALL_AddExplosionForce",
                                             "TavloEngine.Rigidbody::INTERNAL_CALL_ClosestPointOnBounds",
                                             "TavloEngine.Rigidbody::INTERNAL_CALL_GetRelativePointVelocity",
                                             "TavloEngine.Rigidbody::INTERNAL_CALL_GetPointVelocity",
                                             "TavloEngine.Rigidbody::INTERNAL_get_centerOfMass",
                                             "TavloEngine.Rigidbody::INTERNAL_set_centerOfMass",
                                             "TavloEngine.Rigidbody::INTERNAL_get_worldCenterOfMass",
                                             "TavloEngine.Rigidbody::INTERNAL_get_inertiaTensorRotation",
                                             "TavloEngine.Rigidbody::INTERNAL_set_inertiaTensorRotation",
                                             "TavloEngine.Rigidbody::INTERNAL_get_inertiaTensor",
                                             "TavloEngine.Rigidbody::INTERNAL_set_inertiaTensor",
                                             "TavloEngine.Rigidbody::get_detectCollisions",
                                             "TavloEngine.Rigidbody::set_detectCollisions",
                                             "TavloEngine.Rigidbody::get_useConeFriction",
                                             "TavloEngine.Rigidbody::set_useConeFriction",
                                             "TavloEngine.Rigidbody::INTERNAL_get_position",
                                             "TavloEngine.Rigidbody::INTERNAL_set_position",
                                             "TavloEngine.Rigidbody::INTERNAL_get_rotation",
                                             "TavloEngine.Rigidbody::INTERNAL_set_rotation",
                                             "TavloEngine.Rigidbody::INTERNAL_CALL_MovePosition",
                                             "TavloEngine.Rigidbody::INTERNAL_CALL_MoveRotation",
                                             "TavloEngine.Rigidbody::get_interpolation",
                                             "TavloEngine.Rigidbody::set_interpolation",
                                             "TavloEngine.Rigidbody::INTERNAL_CALL_Sleep",
                                             "TavloEngine.Rigidbody::INTERNAL_CALL_IsSleeping",
                                             "TavloEngine.Rigidbody::INTERNAL_CALL_WakeUp",
                                             "TavloEngine.Rigidbody::INTERNAL_CALL_ResetCenterOfMass",
                                             "TavloEngine.Rigidbody::INTERNAL_CALL_ResetInertiaTensor",
                                             "TavloEngine.Rigidbody::get_solverIterations",
                                             "TavloEngine.Rigidbody::set_solverIterations",
                                             "TavloEngine.Rigidbody::get_solverVelocityIterations",
                                             "TavloEngine.Rigidbody::set_solverVelocityIterations",
                                             "TavloEngine.Rigidbody::get_sleepVelocity",
                                             "TavloEngine.Rigidbody::set_sleepVelocity",
                                             "TavloEngine.Rigidbody::get_sleepAngularVelocity",
                                             "TavloEngine.Rigidbody::set_sleepAngularVelocity",
                                             "TavloEngine.Rigidbody::get_sleepThreshold",
                                             "TavloEngine.Rigidbody::set_sleepThreshold",
                                             "TavloEngine.Rigidbody::get_maxAngularVelocity",
                                             "TavloEngine.Rigidbody::set_maxAngularVelocity",
                                             "TavloEngine.Rigidbody::INTERNAL_CALL_SweepTest",
                                             "TavloEngine.Rigidbody::INTERNAL_CALL_SweepTestAll",
                                             "TavloEngine.ConstantForce::INTERNAL_get_force",
                                             "TavloEngine.ConstantForce::INTERNAL_set_force",
                                             "TavloEngine.ConstantForce::INTERNAL_get_relativeForce",
                                             "TavloEngine.ConstantForce::INTERNAL_set_relativeForce",
                                             "TavloEngine.ConstantForce::INTERNAL_get_torque",
                                             "TavloEngine.ConstantForce::INTERNAL_set_torque",
                                             "TavloEngine.ConstantForce::INTERNAL_get_relativeTorque",
                                             "TavloEngine.ConstantForce::INTERNAL_set_relativeTorque",
                                             "TavloEngine.RaycastHit::INTERNAL_CALL_CalculateRaycastTexCoord",
                                             "TavloEngine.Joint::get_connectedBody",
                                             "TavloEngine.Joint::set_connectedBody",
                                             "TavloEngine.Joint::INTERNAL_get_axis",
                                             "TavloEngine.Joint::INTERNAL_set_axis",
                                             "TavloEngine.Joint::INTERNAL_get_anchor",
                                             "TavloEngine.Joint::INTERNAL_set_anchor",
                                             "TavloEngine.Joint::INTERNAL_get_connectedAnchor",
                                             "TavloEngine.Joint::INTERNAL_set_connectedAnchor",
                                             "TavloEngine.Joint::get_autoConfigureConnectedAnchor",
                                             "TavloEngine.Joint::set_autoConfigureConnectedAnchor",
                                             "TavloEngine.Joint::get_breakForce",
                                             "TavloEngine.Joint::set_breakForce",
                                             "TavloEngine.Joint::get_breakTorque",
                                             "TavloEngine.Joint::set_breakTorque",
                                             "TavloEngine.Joint::get_enableCollision",
                                             "TavloEngine.Joint::set_enableCollision",
                                             "TavloEngine.Joint::get_enablePreprocessing",
                                             "TavloEngine.Joint::set_enablePreprocessing",
                                             "TavloEngine.Joint::INTERNAL_get_currentForce",
                                             "TavloEngine.Joint::INTERNAL_get_currentTorque",
                                             "TavloEngine.HingeJoint::INTERNAL_get_motor",
                                             "TavloEngine.HingeJoint::INTERNAL_set_motor",
                                             "TavloEngine.HingeJoint::INTERNAL_get_limits",
                                             "TavloEngine.HingeJoint::INTERNAL_set_limits",
                                             "TavloEngine.HingeJoint::INTERNAL_get_spring",
                                             "TavloEngine.HingeJoint::INTERNAL_set_spring",
                                             "TavloEngine.HingeJoint::get_useMotor",
                                             "TavloEngine.HingeJoint::set_useMotor",
                                             "TavloEngine.HingeJoint::get_useLimits",
                                             "TavloEngine.HingeJoint::set_useLimits",
                                             "TavloEngine.HingeJoint::get_useSpring",
                                             "TavloEngine.HingeJoint::set_useSpring",
                                             "TavloEngine.HingeJoint::get_velocity",
                                             "TavloEngine.HingeJoint::get_angle",
                                             "TavloEngine.SpringJoint::get_spring",
                                             "TavloEngine.SpringJoint::set_spring",
                                             "TavloEngine.SpringJoint::get_damper",
                                             "TavloEngine.SpringJoint::set_damper",
                                             "TavloEngine.SpringJoint::get_minDistance",
                                             "TavloEngine.SpringJoint::set_minDistance",
                                             "TavloEngine.SpringJoint::get_maxDistance",
                                             "TavloEngine.SpringJoint::set_maxDistance",
                                             "TavloEngine.SpringJoint::get_tolerance",
                                             "TavloEngine.SpringJoint::set_tolerance",
                                             "TavloEngine.CharacterJoint::INTERNAL_get_swingAxis",
                                             "TavloEngine.CharacterJoint::INTERNAL_set_swingAxis",
                                             "TavloEngine.CharacterJoint::INTERNAL_get_twistLimitSpring",
                                             "TavloEngine.CharacterJoint::INTERNAL_set_twistLimitSpring",
                                             "TavloEngine.CharacterJoint::INTERNAL_get_swingLimitSpring",
                                             "TavloEngine.CharacterJoint::INTERNAL_set_swingLimitSpring",
                                             "TavloEngine.CharacterJoint::INTERNAL_get_lowTwistLimit",
                                             "TavloEngine.CharacterJoint::INTERNAL_set_lowTwistLimit",
                                             "TavloEngine.CharacterJoint::INTERNAL_get_highTwistLimit",
                                             "TavloEngine.CharacterJoint::INTERNAL_set_highTwistLimit",
                                             "TavloEngine.CharacterJoint::INTERNAL_get_swing1Limit",
                                             "TavloEngine.CharacterJoint::INTERNAL_set_swing1Limit",
                                             "TavloEngine.CharacterJoint::INTERNAL_get_swing2Limit",
                                             "TavloEngine.CharacterJoint::INTERNAL_set_swing2Limit",
                                             "TavloEngine.CharacterJoint::get_enableProjection",
                                             "TavloEngine.CharacterJoint::set_enableProjection",
                                             "TavloEngine.CharacterJoint::get_projectionDistance",
                                             "TavloEngine.CharacterJoint::set_projectionDistance",
                                             "TavloEngine.CharacterJoint::get_projectionAngle",
                                             "TavloEngine.CharacterJoint::set_projectionAngle",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_get_secondaryAxis",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_set_secondaryAxis",
                                             "TavloEngine.ConfigurableJoint::get_xMotion",
                                             "TavloEngine.ConfigurableJoint::set_xMotion",
                                             "TavloEngine.ConfigurableJoint::get_yMotion",
                                             "TavloEngine.ConfigurableJoint::set_yMotion",
                                             "TavloEngine.ConfigurableJoint::get_zMotion",
                                             "TavloEngine.ConfigurableJoint::set_zMotion",
                                             "TavloEngine.ConfigurableJoint::get_angularXMotion",
                                             "TavloEngine.ConfigurableJoint::set_angularXMotion",
                                             "TavloEngine.ConfigurableJoint::get_angularYMotion",
                                             "TavloEngine.ConfigurableJoint::set_angularYMotion",
                                             "TavloEngine.ConfigurableJoint::get_angularZMotion",
                                             "TavloEngine.ConfigurableJoint::set_angularZMotion",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_get_linearLimitSpring",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_set_linearLimitSpring",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_get_angularXLimitSpring",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_set_angularXLimitSpring",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_get_angularYZLimitSpring",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_set_angularYZLimitSpring",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_get_linearLimit",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_set_linearLimit",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_get_lowAngularXLimit",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_set_lowAngularXLimit",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_get_highAngularXLimit",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_set_highAngularXLimit",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_get_angularYLimit",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_set_angularYLimit",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_get_angularZLimit",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_set_angularZLimit",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_get_targetPosition",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_set_targetPosition",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_get_targetVelocity",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_set_targetVelocity",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_get_xDrive",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_set_xDrive",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_get_yDrive",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_set_yDrive",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_get_zDrive",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_set_zDrive",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_get_targetRotation",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_set_targetRotation",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_get_targetAngularVelocity",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_set_targetAngularVelocity",
                                             "TavloEngine.ConfigurableJoint::get_rotationDriveMode",
                                             "TavloEngine.ConfigurableJoint::set_rotationDriveMode",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_get_angularXDrive",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_set_angularXDrive",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_get_angularYZDrive",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_set_angularYZDrive",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_get_slerpDrive",
                                             "TavloEngine.ConfigurableJoint::INTERNAL_set_slerpDrive",
                                             "TavloEngine.ConfigurableJoint::get_projectionMode",
                                             "TavloEngine.ConfigurableJoint::set_projectionMode",
                                             "TavloEngine.ConfigurableJoint::get_projectionDistance",
                                             "TavloEngine.ConfigurableJoint::set_projectionDistance",
                                             "TavloEngine.ConfigurableJoint::get_projectionAngle",
                                             "TavloEngine.ConfigurableJoint::set_projectionAngle",
                                             "TavloEngine.ConfigurableJoint::get_configuredInWorldSpace",
                                             "TavloEngine.ConfigurableJoint::set_configuredInWorldSpace",
                                             "TavloEngine.ConfigurableJoint::get_swapBodies",
                                             "TavloEngine.ConfigurableJoint::set_swapBodies",
                                             "TavloEngine.Collider::get_enabled",
                                             "TavloEngine.Collider::set_enabled",
                                             "TavloEngine.Collider::get_attachedRigidbody",
                                             "TavloEngine.Collider::get_isTrigger",
                                             "TavloEngine.Collider::set_isTrigger",
                                             "TavloEngine.Collider::get_contactOffset",
                                             "TavloEngine.Collider::set_contactOffset",
                                             "TavloEngine.Collider::get_material",
                                             "TavloEngine.Collider::set_material",
                                             "TavloEngine.Collider::INTERNAL_CALL_ClosestPointOnBounds",
                                             "TavloEngine.Collider::get_sharedMaterial",
                                             "TavloEngine.Collider::set_sharedMaterial",
                                             "TavloEngine.Collider::INTERNAL_get_bounds",
                                             "TavloEngine.Collider::INTERNAL_CALL_Internal_Raycast",
                                             "TavloEngine.BoxCollider::INTERNAL_get_center",
                                             "TavloEngine.BoxCollider::INTERNAL_set_center",
                                             "TavloEngine.BoxCollider::INTERNAL_get_size",
                                             "TavloEngine.BoxCollider::INTERNAL_set_size",
                                             "TavloEngine.SphereCollider::INTERNAL_get_center",
                                             "TavloEngine.SphereCollider::INTERNAL_set_center",
                                             "TavloEngine.SphereCollider::get_radius",
                                             "TavloEngine.SphereCollider::set_radius",
                                             "TavloEngine.MeshCollider::get_sharedMesh",
                                             "TavloEngine.MeshCollider::set_sharedMesh",
                                             "TavloEngine.MeshCollider::get_convex",
                                             "TavloEngine.MeshCollider::set_convex",
                                             "TavloEngine.MeshCollider::get_inflateMesh",
                                             "TavloEngine.MeshCollider::set_inflateMesh",
                                             "TavloEngine.MeshCollider::get_skinWidth",
                                             "TavloEngine.MeshCollider::set_skinWidth",
                                             "TavloEngine.CapsuleCollider::INTERNAL_get_center",
                                             "TavloEngine.CapsuleCollider::INTERNAL_set_center",
                                             "TavloEngine.CapsuleCollider::get_radius",
                                             "TavloEngine.CapsuleCollider::set_radius",
                                             "TavloEngine.CapsuleCollider::get_height",
                                             "TavloEngine.CapsuleCollider::set_height",
                                             "TavloEngine.CapsuleCollider::get_direction",
                                             "TavloEngine.CapsuleCollider::set_direction",
                                             "TavloEngine.PhysicMaterial::Internal_CreateDynamicsMaterial",
                                             "TavloEngine.PhysicMaterial::get_dynamicFriction",
                                             "TavloEngine.PhysicMaterial::set_dynamicFriction",
                                             "TavloEngine.PhysicMaterial::get_staticFriction",
                                             "TavloEngine.PhysicMaterial::set_staticFriction",
                                             "TavloEngine.PhysicMaterial::get_bounciness",
                                             "TavloEngine.PhysicMaterial::set_bounciness",
                                             "TavloEngine.PhysicMaterial::get_dynamicFriction2",
                                             "TavloEngine.PhysicMaterial::set_dynamicFriction2",
                                             "TavloEngine.PhysicMaterial::get_staticFriction2",
                                             "TavloEngine.PhysicMaterial::set_staticFriction2",
                                             "TavloEngine.PhysicMaterial::get_frictionCombine",
                                             "TavloEngine.PhysicMaterial::set_frictionCombine",
                                             "TavloEngine.PhysicMaterial::get_bounceCombine",
                                             "TavloEngine.PhysicMaterial::set_bounceCombine",
                                             "TavloEngine.CharacterController::INTERNAL_CALL_SimpleMove",
                                             "TavloEngine.CharacterController::INTERNAL_CALL_Move",
                                             "TavloEngine.CharacterController::get_isGrounded",
                                             "TavloEngine.CharacterController::INTERNAL_get_velocity",
                                             "TavloEngine.CharacterController::get_collisionFlags",
                                             "TavloEngine.CharacterController::get_radius",
                                             "TavloEngine.CharacterController::set_radius",
                                             "TavloEngine.CharacterController::get_height",
                                             "TavloEngine.CharacterController::set_height",
                                             "TavloEngine.CharacterController::INTERNAL_get_center",
                                             "TavloEngine.CharacterController::INTERNAL_set_center",
                                             "TavloEngine.CharacterController::get_slopeLimit",
                                             "TavloEngine.CharacterController::set_slopeLimit",
                                             "TavloEngine.CharacterController::get_stepOffset",
                                             "TavloEngine.CharacterController::set_stepOffset",
                                             "TavloEngine.CharacterController::get_skinWidth",
                                             "TavloEngine.CharacterController::set_skinWidth",
                                             "TavloEngine.CharacterController::get_detectCollisions",
                                             "TavloEngine.CharacterController::set_detectCollisions",
                                             "TavloEngine.CharacterController::get_enableOverlapRecovery",
                                             "TavloEngine.CharacterController::set_enableOverlapRecovery",
                                             nullptr};
// Entry i here belongs to name i above, so an insertion must be made at the same place in both
// arrays. In both, ConstantForce holds 119-126, RaycastHit 127, the joints 128-253 and the
// colliders 254-291. The null at the end is a terminator and not a function.
const void* const s_Dynamics_IcallFuncs[] = {
    Icall(&Physics_get_gravity),
    Icall(&Physics_set_gravity),
    Icall(&Physics_Obsolete_get),
    Icall(&Physics_Obsolete_set),
    Icall(&PhysicsSetting<float, &PhysicsManager::GetDefaultContactOffset>),
    Icall(&SetPhysicsSetting<float, &PhysicsManager::SetDefaultContactOffset>),
    Icall(&PhysicsSetting<float, &PhysicsManager::GetBounceThreshold>),
    Icall(&SetPhysicsSetting<float, &PhysicsManager::SetBounceThreshold>),
    Icall(&PhysicsSetting<float, &PhysicsManager::GetSleepVelocity>),
    Icall(&SetPhysicsSetting<float, &PhysicsManager::SetSleepVelocity>),
    Icall(&PhysicsSetting<float, &PhysicsManager::GetSleepAngularVelocity>),
    Icall(&SetPhysicsSetting<float, &PhysicsManager::SetSleepAngularVelocity>),
    Icall(&Physics_Obsolete_get),
    Icall(&Physics_Obsolete_set),
    Icall(&PhysicsSetting<int, &PhysicsManager::GetDefaultSolverIterations>),
    Icall(&SetPhysicsSetting<int, &PhysicsManager::SetDefaultSolverIterations>),
    Icall(&PhysicsSetting<int, &PhysicsManager::GetDefaultSolverVelocityIterations>),
    Icall(&SetPhysicsSetting<int, &PhysicsManager::SetDefaultSolverVelocityIterations>),
    Icall(&PhysicsSetting<float, &PhysicsManager::GetSleepThreshold>),
    Icall(&SetPhysicsSetting<float, &PhysicsManager::SetSleepThreshold>),
    Icall(&PhysicsSetting<bool, &PhysicsManager::GetQueriesHitTriggers>),
    Icall(&SetPhysicsSetting<bool, &PhysicsManager::SetQueriesHitTriggers>),
    Icall(&PhysicsSetting<bool, &PhysicsManager::GetQueriesHitBackfaces>),
    Icall(&Physics_set_queriesHitBackfaces),
    Icall(&Physics_RaycastAll),
    Icall(&Physics_RaycastNonAlloc),
    Icall(&Physics_OverlapSphere),
    Icall(&Physics_OverlapSphereNonAlloc),
    Icall(&Physics_OverlapCapsule),
    Icall(&Physics_OverlapCapsuleNonAlloc),
    Icall(&Physics_CapsuleCastAll),
    Icall(&Physics_CapsuleCastNonAlloc),
    Icall(&Physics_CheckSphere),
    Icall(&Physics_CheckCapsule),
    Icall(&Physics_CheckBox),
    Icall(&Physics_OverlapBox),
    Icall(&Physics_OverlapBoxNonAlloc),
    Icall(&Physics_BoxCastAll),
    Icall(&Physics_BoxCastNonAlloc),
    Icall(&Physics_BoxCast),
    Icall(&Physics_Obsolete_get),
    Icall(&Physics_Obsolete_set),
    Icall(&Physics_IgnoreCollision),
    Icall(&Physics_IgnoreLayerCollision),
    Icall(&Physics_GetIgnoreLayerCollision),
    Icall(&Physics_Raycast),
    Icall(&Physics_CapsuleCast),
    Icall(&Physics_RaycastTest),
    Icall(&ContactPoint_ColliderFromInstanceId),
    Icall(&Rigidbody_get_velocity),
    Icall(&Rigidbody_set_velocity),
    Icall(&Rigidbody_get_angularVelocity),
    Icall(&Rigidbody_set_angularVelocity),
    Icall(&Rigidbody_get_drag),
    Icall(&Rigidbody_set_drag),
    Icall(&Rigidbody_get_angularDrag),
    Icall(&Rigidbody_set_angularDrag),
    Icall(&Rigidbody_get_mass),
    Icall(&Rigidbody_set_mass),
    Icall(&Rigidbody_SetDensity),
    Icall(&Rigidbody_get_useGravity),
    Icall(&Rigidbody_set_useGravity),
    Icall(&ScriptValue<Rigidbody, float, &Rigidbody::GetMaxDepenetrationVelocity>),
    Icall(&SetScriptValue<Rigidbody, float, &Rigidbody::SetMaxDepenetrationVelocity>),
    Icall(&Rigidbody_get_isKinematic),
    Icall(&Rigidbody_set_isKinematic),
    Icall(&ScriptValue<Rigidbody, bool, &Rigidbody::GetFreezeRotation>),
    Icall(&SetScriptValue<Rigidbody, bool, &Rigidbody::SetFreezeRotation>),
    Icall(&Rigidbody_get_constraints),
    Icall(&Rigidbody_set_constraints),
    Icall(&Rigidbody_get_collisionDetectionMode),
    Icall(&Rigidbody_set_collisionDetectionMode),
    Icall(&Rigidbody_AddForce),
    Icall(&Rigidbody_AddRelativeForce),
    Icall(&Rigidbody_AddTorque),
    Icall(&Rigidbody_AddRelativeTorque),
    Icall(&Rigidbody_AddForceAtPosition),
    Icall(&Rigidbody_AddExplosionForce),
    Icall(&Rigidbody_ClosestPointOnBounds),
    Icall(&Rigidbody_GetRelativePointVelocity),
    Icall(&Rigidbody_GetPointVelocity),
    Icall(&Rigidbody_get_centerOfMass),
    Icall(&Rigidbody_set_centerOfMass),
    Icall(&Rigidbody_get_worldCenterOfMass),
    Icall(&Rigidbody_get_inertiaTensorRotation),
    Icall(&Rigidbody_set_inertiaTensorRotation),
    Icall(&Rigidbody_get_inertiaTensor),
    Icall(&Rigidbody_set_inertiaTensor),
    Icall(&Rigidbody_get_detectCollisions),
    Icall(&Rigidbody_set_detectCollisions),
    Icall(&Rigidbody_get_useConeFriction),
    Icall(&Rigidbody_set_useConeFriction),
    Icall(&Rigidbody_get_position),
    Icall(&Rigidbody_set_position),
    Icall(&Rigidbody_get_rotation),
    Icall(&Rigidbody_set_rotation),
    Icall(&Rigidbody_MovePosition),
    Icall(&Rigidbody_MoveRotation),
    Icall(&Rigidbody_get_interpolation),
    Icall(&Rigidbody_set_interpolation),
    Icall(&Rigidbody_Sleep),
    Icall(&Rigidbody_IsSleeping),
    Icall(&Rigidbody_WakeUp),
    Icall(&Rigidbody_ResetCenterOfMass),
    Icall(&Rigidbody_ResetInertiaTensor),
    Icall(&ScriptValue<Rigidbody, int, &Rigidbody::GetSolverIterations>),
    Icall(&SetScriptValue<Rigidbody, int, &Rigidbody::SetSolverIterations>),
    Icall(&ScriptValue<Rigidbody, int, &Rigidbody::GetSolverVelocityIterations>),
    Icall(&SetScriptValue<Rigidbody, int, &Rigidbody::SetSolverVelocityIterations>),
    Icall(&Rigidbody_get_unkept),
    Icall(&Rigidbody_set_unkept),
    Icall(&Rigidbody_get_unkept),
    Icall(&Rigidbody_set_unkept),
    Icall(&ScriptValue<Rigidbody, float, &Rigidbody::GetSleepThreshold>),
    Icall(&SetScriptValue<Rigidbody, float, &Rigidbody::SetSleepThreshold>),
    Icall(&ScriptValue<Rigidbody, float, &Rigidbody::GetMaxAngularVelocity>),
    Icall(&SetScriptValue<Rigidbody, float, &Rigidbody::SetMaxAngularVelocity>),
    Icall(&Rigidbody_SweepTest),
    Icall(&Rigidbody_SweepTestAll),
    Icall(&ScriptRecord<ConstantForce, Vector3f, &ConstantForce::GetForce>),
    Icall(&SetScriptRecord<ConstantForce, Vector3f, &ConstantForce::SetForce>),
    Icall(&ScriptRecord<ConstantForce, Vector3f, &ConstantForce::GetRelativeForce>),
    Icall(&SetScriptRecord<ConstantForce, Vector3f, &ConstantForce::SetRelativeForce>),
    Icall(&ScriptRecord<ConstantForce, Vector3f, &ConstantForce::GetTorque>),
    Icall(&SetScriptRecord<ConstantForce, Vector3f, &ConstantForce::SetTorque>),
    Icall(&ScriptRecord<ConstantForce, Vector3f, &ConstantForce::GetRelativeTorque>),
    Icall(&SetScriptRecord<ConstantForce, Vector3f, &ConstantForce::SetRelativeTorque>),
    Icall(&RaycastHit_CalculateRaycastTexCoord),
    Icall(&Joint_get_connectedBody),
    Icall(&Joint_set_connectedBody),
    Icall(&Joint_get_axis),
    Icall(&Joint_set_axis),
    Icall(&Joint_get_anchor),
    Icall(&Joint_set_anchor),
    Icall(&Joint_get_connectedAnchor),
    Icall(&Joint_set_connectedAnchor),
    Icall(&Joint_get_autoConfigureConnectedAnchor),
    Icall(&Joint_set_autoConfigureConnectedAnchor),
    Icall(&Joint_get_breakForce),
    Icall(&Joint_set_breakForce),
    Icall(&Joint_get_breakTorque),
    Icall(&Joint_set_breakTorque),
    Icall(&Joint_get_enableCollision),
    Icall(&Joint_set_enableCollision),
    Icall(&Joint_get_enablePreprocessing),
    Icall(&Joint_set_enablePreprocessing),
    Icall(&Joint_get_currentForce),
    Icall(&Joint_get_currentTorque),
    Icall(&HingeJoint_get_motor),
    Icall(&HingeJoint_set_motor),
    Icall(&HingeJoint_get_limits),
    Icall(&HingeJoint_set_limits),
    Icall(&HingeJoint_get_spring),
    Icall(&HingeJoint_set_spring),
    Icall(&HingeJoint_get_useMotor),
    Icall(&HingeJoint_set_useMotor),
    Icall(&HingeJoint_get_useLimits),
    Icall(&HingeJoint_set_useLimits),
    Icall(&HingeJoint_get_useSpring),
    Icall(&HingeJoint_set_useSpring),
    Icall(&HingeJoint_get_velocity),
    Icall(&HingeJoint_get_angle),
    Icall(&ScriptValue<Tavlo::SpringJoint, float, &Tavlo::SpringJoint::GetSpring>),
    Icall(&SetScriptValue<Tavlo::SpringJoint, float, &Tavlo::SpringJoint::SetSpring>),
    Icall(&ScriptValue<Tavlo::SpringJoint, float, &Tavlo::SpringJoint::GetDamper>),
    Icall(&SetScriptValue<Tavlo::SpringJoint, float, &Tavlo::SpringJoint::SetDamper>),
    Icall(&ScriptValue<Tavlo::SpringJoint, float, &Tavlo::SpringJoint::GetMinDistance>),
    Icall(&SetScriptValue<Tavlo::SpringJoint, float, &Tavlo::SpringJoint::SetMinDistance>),
    Icall(&ScriptValue<Tavlo::SpringJoint, float, &Tavlo::SpringJoint::GetMaxDistance>),
    Icall(&SetScriptValue<Tavlo::SpringJoint, float, &Tavlo::SpringJoint::SetMaxDistance>),
    Icall(&ScriptValue<Tavlo::SpringJoint, float, &Tavlo::SpringJoint::GetTolerance>),
    Icall(&SetScriptValue<Tavlo::SpringJoint, float, &Tavlo::SpringJoint::SetTolerance>),
    Icall(&ScriptRecord<Tavlo::CharacterJoint, Vector3f, &Tavlo::CharacterJoint::GetSwingAxis>),
    Icall(&SetScriptRecord<Tavlo::CharacterJoint, Vector3f, &Tavlo::CharacterJoint::SetSwingAxis>),
    Icall(&ScriptRecord<Tavlo::CharacterJoint, SoftJointLimitSpring, &Tavlo::CharacterJoint::GetTwistLimitSpring>),
    Icall(&SetScriptRecord<Tavlo::CharacterJoint, SoftJointLimitSpring, &Tavlo::CharacterJoint::SetTwistLimitSpring>),
    Icall(&ScriptRecord<Tavlo::CharacterJoint, SoftJointLimitSpring, &Tavlo::CharacterJoint::GetSwingLimitSpring>),
    Icall(&SetScriptRecord<Tavlo::CharacterJoint, SoftJointLimitSpring, &Tavlo::CharacterJoint::SetSwingLimitSpring>),
    Icall(&ScriptRecord<Tavlo::CharacterJoint, SoftJointLimit, &Tavlo::CharacterJoint::GetLowTwistLimit>),
    Icall(&SetScriptRecord<Tavlo::CharacterJoint, SoftJointLimit, &Tavlo::CharacterJoint::SetLowTwistLimit>),
    Icall(&ScriptRecord<Tavlo::CharacterJoint, SoftJointLimit, &Tavlo::CharacterJoint::GetHighTwistLimit>),
    Icall(&SetScriptRecord<Tavlo::CharacterJoint, SoftJointLimit, &Tavlo::CharacterJoint::SetHighTwistLimit>),
    Icall(&ScriptRecord<Tavlo::CharacterJoint, SoftJointLimit, &Tavlo::CharacterJoint::GetSwing1Limit>),
    Icall(&SetScriptRecord<Tavlo::CharacterJoint, SoftJointLimit, &Tavlo::CharacterJoint::SetSwing1Limit>),
    Icall(&ScriptRecord<Tavlo::CharacterJoint, SoftJointLimit, &Tavlo::CharacterJoint::GetSwing2Limit>),
    Icall(&SetScriptRecord<Tavlo::CharacterJoint, SoftJointLimit, &Tavlo::CharacterJoint::SetSwing2Limit>),
    Icall(&ScriptValue<Tavlo::CharacterJoint, bool, &Tavlo::CharacterJoint::GetEnableProjection>),
    Icall(&SetScriptValue<Tavlo::CharacterJoint, bool, &Tavlo::CharacterJoint::SetEnableProjection>),
    Icall(&ScriptValue<Tavlo::CharacterJoint, float, &Tavlo::CharacterJoint::GetProjectionDistance>),
    Icall(&SetScriptValue<Tavlo::CharacterJoint, float, &Tavlo::CharacterJoint::SetProjectionDistance>),
    Icall(&ScriptValue<Tavlo::CharacterJoint, float, &Tavlo::CharacterJoint::GetProjectionAngle>),
    Icall(&SetScriptValue<Tavlo::CharacterJoint, float, &Tavlo::CharacterJoint::SetProjectionAngle>),
    Icall(&ScriptRecord<Tavlo::ConfigurableJoint, Vector3f, &Tavlo::ConfigurableJoint::GetSecondaryAxis>),
    Icall(&SetScriptRecord<Tavlo::ConfigurableJoint, Vector3f, &Tavlo::ConfigurableJoint::SetSecondaryAxis>),
    Icall(&ConfigurableJoint_GetMotion<0>),
    Icall(&ConfigurableJoint_SetMotion<0>),
    Icall(&ConfigurableJoint_GetMotion<1>),
    Icall(&ConfigurableJoint_SetMotion<1>),
    Icall(&ConfigurableJoint_GetMotion<2>),
    Icall(&ConfigurableJoint_SetMotion<2>),
    Icall(&ConfigurableJoint_GetMotion<3>),
    Icall(&ConfigurableJoint_SetMotion<3>),
    Icall(&ConfigurableJoint_GetMotion<4>),
    Icall(&ConfigurableJoint_SetMotion<4>),
    Icall(&ConfigurableJoint_GetMotion<5>),
    Icall(&ConfigurableJoint_SetMotion<5>),
    Icall(
        &ScriptRecord<Tavlo::ConfigurableJoint, SoftJointLimitSpring, &Tavlo::ConfigurableJoint::GetLinearLimitSpring>),
    Icall(&SetScriptRecord<Tavlo::ConfigurableJoint, SoftJointLimitSpring,
                           &Tavlo::ConfigurableJoint::SetLinearLimitSpring>),
    Icall(&ScriptRecord<Tavlo::ConfigurableJoint, SoftJointLimitSpring,
                        &Tavlo::ConfigurableJoint::GetAngularXLimitSpring>),
    Icall(&SetScriptRecord<Tavlo::ConfigurableJoint, SoftJointLimitSpring,
                           &Tavlo::ConfigurableJoint::SetAngularXLimitSpring>),
    Icall(&ScriptRecord<Tavlo::ConfigurableJoint, SoftJointLimitSpring,
                        &Tavlo::ConfigurableJoint::GetAngularYZLimitSpring>),
    Icall(&SetScriptRecord<Tavlo::ConfigurableJoint, SoftJointLimitSpring,
                           &Tavlo::ConfigurableJoint::SetAngularYZLimitSpring>),
    Icall(&ScriptRecord<Tavlo::ConfigurableJoint, SoftJointLimit, &Tavlo::ConfigurableJoint::GetLinearLimit>),
    Icall(&SetScriptRecord<Tavlo::ConfigurableJoint, SoftJointLimit, &Tavlo::ConfigurableJoint::SetLinearLimit>),
    Icall(&ScriptRecord<Tavlo::ConfigurableJoint, SoftJointLimit, &Tavlo::ConfigurableJoint::GetLowAngularXLimit>),
    Icall(&SetScriptRecord<Tavlo::ConfigurableJoint, SoftJointLimit, &Tavlo::ConfigurableJoint::SetLowAngularXLimit>),
    Icall(&ScriptRecord<Tavlo::ConfigurableJoint, SoftJointLimit, &Tavlo::ConfigurableJoint::GetHighAngularXLimit>),
    Icall(&SetScriptRecord<Tavlo::ConfigurableJoint, SoftJointLimit, &Tavlo::ConfigurableJoint::SetHighAngularXLimit>),
    Icall(&ScriptRecord<Tavlo::ConfigurableJoint, SoftJointLimit, &Tavlo::ConfigurableJoint::GetAngularYLimit>),
    Icall(&SetScriptRecord<Tavlo::ConfigurableJoint, SoftJointLimit, &Tavlo::ConfigurableJoint::SetAngularYLimit>),
    Icall(&ScriptRecord<Tavlo::ConfigurableJoint, SoftJointLimit, &Tavlo::ConfigurableJoint::GetAngularZLimit>),
    Icall(&SetScriptRecord<Tavlo::ConfigurableJoint, SoftJointLimit, &Tavlo::ConfigurableJoint::SetAngularZLimit>),
    Icall(&ScriptRecord<Tavlo::ConfigurableJoint, Vector3f, &Tavlo::ConfigurableJoint::GetTargetPosition>),
    Icall(&SetScriptRecord<Tavlo::ConfigurableJoint, Vector3f, &Tavlo::ConfigurableJoint::SetTargetPosition>),
    Icall(&ScriptRecord<Tavlo::ConfigurableJoint, Vector3f, &Tavlo::ConfigurableJoint::GetTargetVelocity>),
    Icall(&SetScriptRecord<Tavlo::ConfigurableJoint, Vector3f, &Tavlo::ConfigurableJoint::SetTargetVelocity>),
    Icall(&ConfigurableJoint_GetDrive<Tavlo::ConfigurableJoint::kXDrive>),
    Icall(&ConfigurableJoint_SetDrive<Tavlo::ConfigurableJoint::kXDrive>),
    Icall(&ConfigurableJoint_GetDrive<Tavlo::ConfigurableJoint::kYDrive>),
    Icall(&ConfigurableJoint_SetDrive<Tavlo::ConfigurableJoint::kYDrive>),
    Icall(&ConfigurableJoint_GetDrive<Tavlo::ConfigurableJoint::kZDrive>),
    Icall(&ConfigurableJoint_SetDrive<Tavlo::ConfigurableJoint::kZDrive>),
    Icall(&ScriptRecord<Tavlo::ConfigurableJoint, Quaternionf, &Tavlo::ConfigurableJoint::GetTargetRotation>),
    Icall(&SetScriptRecord<Tavlo::ConfigurableJoint, Quaternionf, &Tavlo::ConfigurableJoint::SetTargetRotation>),
    Icall(&ScriptRecord<Tavlo::ConfigurableJoint, Vector3f, &Tavlo::ConfigurableJoint::GetTargetAngularVelocity>),
    Icall(&SetScriptRecord<Tavlo::ConfigurableJoint, Vector3f, &Tavlo::ConfigurableJoint::SetTargetAngularVelocity>),
    Icall(&ScriptValue<Tavlo::ConfigurableJoint, int, &Tavlo::ConfigurableJoint::GetRotationDriveMode>),
    Icall(&SetScriptValue<Tavlo::ConfigurableJoint, int, &Tavlo::ConfigurableJoint::SetRotationDriveMode>),
    Icall(&ConfigurableJoint_GetDrive<Tavlo::ConfigurableJoint::kAngularXDrive>),
    Icall(&ConfigurableJoint_SetDrive<Tavlo::ConfigurableJoint::kAngularXDrive>),
    Icall(&ConfigurableJoint_GetDrive<Tavlo::ConfigurableJoint::kAngularYZDrive>),
    Icall(&ConfigurableJoint_SetDrive<Tavlo::ConfigurableJoint::kAngularYZDrive>),
    Icall(&ConfigurableJoint_GetDrive<Tavlo::ConfigurableJoint::kSlerpDrive>),
    Icall(&ConfigurableJoint_SetDrive<Tavlo::ConfigurableJoint::kSlerpDrive>),
    Icall(&ScriptValue<Tavlo::ConfigurableJoint, int, &Tavlo::ConfigurableJoint::GetProjectionMode>),
    Icall(&SetScriptValue<Tavlo::ConfigurableJoint, int, &Tavlo::ConfigurableJoint::SetProjectionMode>),
    Icall(&ScriptValue<Tavlo::ConfigurableJoint, float, &Tavlo::ConfigurableJoint::GetProjectionDistance>),
    Icall(&SetScriptValue<Tavlo::ConfigurableJoint, float, &Tavlo::ConfigurableJoint::SetProjectionDistance>),
    Icall(&ScriptValue<Tavlo::ConfigurableJoint, float, &Tavlo::ConfigurableJoint::GetProjectionAngle>),
    Icall(&SetScriptValue<Tavlo::ConfigurableJoint, float, &Tavlo::ConfigurableJoint::SetProjectionAngle>),
    Icall(&ScriptValue<Tavlo::ConfigurableJoint, bool, &Tavlo::ConfigurableJoint::GetConfiguredInWorldSpace>),
    Icall(&SetScriptValue<Tavlo::ConfigurableJoint, bool, &Tavlo::ConfigurableJoint::SetConfiguredInWorldSpace>),
    Icall(&ScriptValue<Tavlo::ConfigurableJoint, bool, &Tavlo::ConfigurableJoint::GetSwapBodies>),
    Icall(&SetScriptValue<Tavlo::ConfigurableJoint, bool, &Tavlo::ConfigurableJoint::SetSwapBodies>),
    Icall(&Collider_get_enabled),
    Icall(&Collider_set_enabled),
    Icall(&Collider_get_attachedRigidbody),
    Icall(&Collider_get_isTrigger),
    Icall(&Collider_set_isTrigger),
    Icall(&Collider_get_contactOffset),
    Icall(&Collider_set_contactOffset),
    Icall(&Collider_get_material),
    Icall(&Collider_set_sharedMaterial),
    Icall(&Collider_ClosestPointOnBounds),
    Icall(&Collider_get_sharedMaterial),
    Icall(&Collider_set_sharedMaterial),
    Icall(&Collider_get_bounds),
    Icall(&Collider_Raycast),
    Icall(&BoxCollider_get_center),
    Icall(&BoxCollider_set_center),
    Icall(&BoxCollider_get_size),
    Icall(&BoxCollider_set_size),
    Icall(&SphereCollider_get_center),
    Icall(&SphereCollider_set_center),
    Icall(&SphereCollider_get_radius),
    Icall(&SphereCollider_set_radius),
    Icall(&MeshCollider_get_sharedMesh),
    Icall(&MeshCollider_set_sharedMesh),
    Icall(&ScriptValue<MeshCollider, bool, &MeshCollider::GetConvex>),
    Icall(&SetScriptValue<MeshCollider, bool, &MeshCollider::SetConvex>),
    Icall(&ScriptValue<MeshCollider, bool, &MeshCollider::GetInflateMesh>),
    Icall(&SetScriptValue<MeshCollider, bool, &MeshCollider::SetInflateMesh>),
    Icall(&ScriptValue<MeshCollider, float, &MeshCollider::GetSkinWidth>),
    Icall(&SetScriptValue<MeshCollider, float, &MeshCollider::SetSkinWidth>),
    Icall(&CapsuleCollider_get_center),
    Icall(&CapsuleCollider_set_center),
    Icall(&CapsuleCollider_get_radius),
    Icall(&CapsuleCollider_set_radius),
    Icall(&CapsuleCollider_get_height),
    Icall(&CapsuleCollider_set_height),
    Icall(&CapsuleCollider_get_direction),
    Icall(&CapsuleCollider_set_direction),
    Icall(&PhysicMaterial_Internal_CreateDynamicsMaterial),
    Icall(&ScriptValue<PhysicMaterial, float, &PhysicMaterial::GetDynamicFriction>),
    Icall(&SetScriptValue<PhysicMaterial, float, &PhysicMaterial::SetDynamicFriction>),
    Icall(&ScriptValue<PhysicMaterial, float, &PhysicMaterial::GetStaticFriction>),
    Icall(&SetScriptValue<PhysicMaterial, float, &PhysicMaterial::SetStaticFriction>),
    Icall(&ScriptValue<PhysicMaterial, float, &PhysicMaterial::GetBounciness>),
    Icall(&SetScriptValue<PhysicMaterial, float, &PhysicMaterial::SetBounciness>),
    Icall(&PhysicMaterial_get_obsolete),
    Icall(&PhysicMaterial_set_obsolete),
    Icall(&PhysicMaterial_get_obsolete),
    Icall(&PhysicMaterial_set_obsolete),
    Icall(&ScriptValue<PhysicMaterial, int, &PhysicMaterial::GetFrictionCombine>),
    Icall(&PhysicMaterial_set_frictionCombine),
    Icall(&ScriptValue<PhysicMaterial, int, &PhysicMaterial::GetBounceCombine>),
    Icall(&PhysicMaterial_set_bounceCombine),
    Icall(&CharacterController_SimpleMove),
    Icall(&CharacterController_Move),
    Icall(&ScriptValue<CharacterController, bool, &CharacterController::IsGrounded>),
    Icall(&CharacterController_get_velocity),
    Icall(&ScriptValue<CharacterController, int, &CharacterController::GetCollisionFlags>),
    Icall(&ScriptValue<CharacterController, float, &CharacterController::GetRadius>),
    Icall(&SetScriptValue<CharacterController, float, &CharacterController::SetRadius>),
    Icall(&ScriptValue<CharacterController, float, &CharacterController::GetHeight>),
    Icall(&SetScriptValue<CharacterController, float, &CharacterController::SetHeight>),
    Icall(&ScriptRecord<CharacterController, Vector3f, &CharacterController::GetCenter>),
    Icall(&SetScriptRecord<CharacterController, Vector3f, &CharacterController::SetCenter>),
    Icall(&ScriptValue<CharacterController, float, &CharacterController::GetSlopeLimit>),
    Icall(&SetScriptValue<CharacterController, float, &CharacterController::SetSlopeLimit>),
    Icall(&ScriptValue<CharacterController, float, &CharacterController::GetStepOffset>),
    Icall(&SetScriptValue<CharacterController, float, &CharacterController::SetStepOffset>),
    Icall(&ScriptValue<CharacterController, float, &CharacterController::GetSkinWidth>),
    Icall(&SetScriptValue<CharacterController, float, &CharacterController::SetSkinWidth>),
    Icall(&ScriptValue<CharacterController, bool, &CharacterController::GetDetectCollisions>),
    Icall(&SetScriptValue<CharacterController, bool, &CharacterController::SetDetectCollisions>),
    Icall(&ScriptValue<CharacterController, bool, &CharacterController::GetEnableOverlapRecovery>),
    Icall(&SetScriptValue<CharacterController, bool, &CharacterController::SetEnableOverlapRecovery>),
    nullptr};
// Both arrays hold pointers of one size, so equal sizes mean equal lengths. This catches an entry
// added to one array only; two entries in the wrong order have the same length and pass.
static_assert(sizeof(s_Dynamics_IcallNames) == sizeof(s_Dynamics_IcallFuncs), "one function per name");
// The extra one is the closing null: entries 0 to 327 make 328 functions and 329 elements. A new
// entry therefore also needs kDynamicsIcallCount to be raised.
static_assert(sizeof(s_Dynamics_IcallNames) / sizeof(s_Dynamics_IcallNames[0]) == kDynamicsIcallCount + 1,
              "the 3D table's length");
} // namespace

// Registers the main table only. RegisterPhysicsInternalCalls below calls it and then adds the two
// entries that the table does not hold.
void ExportDynamicsBindings()
{
    // No count is passed with the arrays; each ends in a null entry, which is why the terminators
    // must stay last.
    RegisterInternalCallArrays(s_Dynamics_IcallNames, s_Dynamics_IcallFuncs);
}

// Gives other code a view of the names without exposing the array itself. The two names registered
// separately for minMoveDistance are not among them.
const char* const* GetDynamicsIcallNames()
{
    // The array is static and constant, so the pointer stays valid for the life of the program and
    // must not be freed or written through. A reader can stop at the null entry.
    return s_Dynamics_IcallNames;
}

// Registers everything here in one call, the table first and then the two single entries. Calling
// only ExportDynamicsBindings would leave scripts without minMoveDistance.
void RegisterPhysicsInternalCalls()
{
    // The table has a fixed length that is asserted at compile time, so the single calls that
    // follow can be added without touching it.
    ExportDynamicsBindings();
    // The controller's smallest move is the one script property kept outside the table.
    scripting_add_internal_call(
        "TavloEngine.CharacterController::get_minMoveDistance",
        Icall(&ScriptValue<CharacterController, float, &CharacterController::GetMinMoveDistance>));
    // Must be registered together with the getter above, since the managed property has both
    // halves. It is built from the same template as the controller's setters in the table, so a
    // destroyed controller raises here as well.
    scripting_add_internal_call(
        "TavloEngine.CharacterController::set_minMoveDistance",
        Icall(&SetScriptValue<CharacterController, float, &CharacterController::SetMinMoveDistance>));
}
