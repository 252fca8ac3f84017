/*
 * Turns calls from managed scripts into calls on native physics objects, and declares the
 * functions whose addresses the binding table needs. An instance call receives its wrapper as
 * self, passes it through Resolve to reach the native component, then calls one method on it.
 * Numbers and flags cross by value, while vectors, rotations and other structs cross through
 * pointers. The member-pointer templates produce such functions for plain properties and manager
 * settings; the remaining calls are ordinary functions, declared below under the source that
 * defines them. ManagedRaycastHit describes memory shared with scripts, so its layout is part of
 * the contract.
 */
#pragma once
// The 3D physics internal calls, in a source per class family; PhysicsBindings.cpp puts them in the
// table scripts bind by.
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
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace physicsbindings
{
// The wrapper's class stands for the native class; a wrapper without its object raises.
template<class T>
T& Resolve(MonoObject* self)
{
    // The native pointer is read from the wrapper on each call and not kept, so an object that has
    // gone since the last call is noticed here and not used through an old pointer.
    Object* native = Scripting::GetCachedPtrFromScriptingWrapper(self);
    // The raise has to leave the function: the return below dereferences native without another
    // check. Callers rely on this too, since none of them tests the reference it gets.
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    // The downcast checks nothing at run time, so T must be the object's own class or one of its
    // bases. That holds as long as a call is bound to the managed class that matches its T. The
    // cast also needs T's full definition, which is why the component headers are included above.
    return *static_cast<T*>(native);
}

// The joints' properties: a getter answers the stored value, a setter hands the managed value to the
// component's setter, which applies its rules.
template<class T, class V, V (T::*Get)() const>
V ScriptValue(MonoObject* self)
{
    // Get is a template argument, so each property becomes a separate function with a plain
    // address and the (self) signature a script call expects. V must be the getter's exact return
    // type; one that returns a const reference needs ScriptRecord. T should be the class that
    // declares the getter, since a template argument does not convert a base class's member
    // pointer.
    return (Resolve<T>(self).*Get)();
}
// The value travels by value here, so this form suits numbers and flags; a setter that takes a
// const reference matches SetScriptRecord.
template<class T, class V, void (T::*Set)(V)>
void SetScriptValue(MonoObject* self, V value)
{
    (Resolve<T>(self).*Set)(value);
}
// Struct properties are copied into storage the caller supplies, so the script never holds a
// reference into the component. The pointer is written without a null check and must be valid.
template<class T, class V, const V& (T::*Get)() const>
void ScriptRecord(MonoObject* self, V* value)
{
    *value = (Resolve<T>(self).*Get)();
}
// The setter sees the caller's own struct by reference for the length of the call. Resolve runs in
// the same expression, so a wrapper without its object raises and nothing is set.
template<class T, class V, void (T::*Set)(const V&)>
void SetScriptRecord(MonoObject* self, const V* value)
{
    (Resolve<T>(self).*Set)(*value);
}

// Axis is fixed at compile time because the managed property passes nothing but self. One method
// on the joint thus serves several properties, each with its own instantiation.
template<int Axis>
int ConfigurableJoint_GetMotion(MonoObject* self)
{
    // The index goes to the joint as it is, so the instantiation must name an axis the joint
    // knows.
    return Resolve<Tavlo::ConfigurableJoint>(self).GetMotion(Axis);
}
// The joint refuses a motion outside its enumeration itself, with its own message.
template<int Axis>
void ConfigurableJoint_SetMotion(MonoObject* self, int motion)
{
    // Axis comes from the binding and motion from the script: ConfigurableJoint_SetMotion<2>(self,
    // 1) ends up as SetMotion(2, 1). Swapping the two would still compile, since both are int.
    Resolve<Tavlo::ConfigurableJoint>(self).SetMotion(Axis, motion);
}
// The same scheme as the motions, with Drive as the fixed index and the JointDrive record copied
// out through value.
template<int Drive>
void ConfigurableJoint_GetDrive(MonoObject* self, JointDrive* value)
{
    *value = Resolve<Tavlo::ConfigurableJoint>(self).GetDrive(Drive);
}
// The getter and setter of one property must be instantiated with the same Drive number, or a
// script would read back a different drive from the one it wrote.
template<int Drive>
void ConfigurableJoint_SetDrive(MonoObject* self, const JointDrive* value)
{
    // The whole record is replaced at once; a script that wants to change one member reads the
    // drive, edits its copy and writes it back.
    Resolve<Tavlo::ConfigurableJoint>(self).SetDrive(Drive, *value);
}

// The scripts' hit structure, 48 bytes: the engine's record with the collider's wrapper last.
struct ManagedRaycastHit
{
    // Scripts read these fields by offset, so reordering them breaks the managed side even when
    // the total size stays the same. The two vectors take bytes 0 to 23.
    Vector3f point;
    Vector3f normal;
    // Sits at offset 24 and has a fixed width, so it fills exactly the four bytes before distance
    // at 28.
    int32_t faceID;
    float distance;
    // Two floats at offset 32, ending at 40, which is already a multiple of eight, so the pointer
    // after them needs no padding.
    Vector2f barycentric;
    // A managed reference and not a native Collider pointer. A native record therefore cannot be
    // copied over this struct byte for byte; the collider has to be turned into its wrapper.
    MonoObject* collider;
};
// 12 + 12 + 4 + 4 + 8 + 8 = 48 with eight-byte pointers. With four-byte pointers the sum would be
// 44 and the build would stop here. The check covers the size only, not the order of the fields.
static_assert(sizeof(ManagedRaycastHit) == 48, "the managed RaycastHit's layout");

// Settings belong to the one physics manager and not to an object, so these functions take no self
// and have no wrapper to resolve.
template<class V, V (PhysicsManager::*Get)() const>
V PhysicsSetting()
{
    // The manager is fetched on each call, so nothing here depends on when it is created or
    // destroyed.
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // Without a manager the answer is a value-initialised V, such as 0 for a float or false for a
    // bool, and no exception is raised. A script cannot tell that from a stored zero.
    return manager != nullptr ? (manager->*Get)() : V();
}
// Without a manager the value is dropped silently, and a later PhysicsSetting call does not report
// it.
template<class V, void (PhysicsManager::*Set)(V)>
void SetPhysicsSetting(V value)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        (manager->*Set)(value);
}

// PhysicsBodyBindings.cpp
Rigidbody& Body(MonoObject* self);
// In this group self is the body's wrapper. Struct results come back through the last pointer and
// scalars through the return value, and the managed declarations must agree with that.
void Rigidbody_get_velocity(MonoObject* self, Vector3f* value);
void Rigidbody_set_velocity(MonoObject* self, const Vector3f* value);
void Rigidbody_get_angularVelocity(MonoObject* self, Vector3f* value);
void Rigidbody_set_angularVelocity(MonoObject* self, const Vector3f* value);
void Rigidbody_get_position(MonoObject* self, Vector3f* value);
void Rigidbody_get_inertiaTensor(MonoObject* self, Vector3f* value);
void Rigidbody_set_inertiaTensor(MonoObject* self, const Vector3f* value);
float Rigidbody_get_mass(MonoObject* self);
void Rigidbody_set_mass(MonoObject* self, float value);
float Rigidbody_get_drag(MonoObject* self);
void Rigidbody_set_drag(MonoObject* self, float value);
float Rigidbody_get_angularDrag(MonoObject* self);
void Rigidbody_set_angularDrag(MonoObject* self, float value);
bool Rigidbody_get_useGravity(MonoObject* self);
void Rigidbody_set_useGravity(MonoObject* self, bool value);
bool Rigidbody_get_isKinematic(MonoObject* self);
void Rigidbody_set_isKinematic(MonoObject* self, bool value);
int Rigidbody_get_constraints(MonoObject* self);
void Rigidbody_set_constraints(MonoObject* self, int value);
int Rigidbody_get_interpolation(MonoObject* self);
bool Rigidbody_get_detectCollisions(MonoObject* self);
void Rigidbody_set_detectCollisions(MonoObject* self, bool value);
int Rigidbody_get_collisionDetectionMode(MonoObject* self);
void Rigidbody_get_centerOfMass(MonoObject* self, Vector3f* value);
void Rigidbody_set_centerOfMass(MonoObject* self, const Vector3f* value);
void Rigidbody_Sleep(MonoObject* self);
bool Rigidbody_IsSleeping(MonoObject* self);
void Rigidbody_WakeUp(MonoObject* self);
void Rigidbody_set_position(MonoObject* self, const Vector3f* value);
void Rigidbody_get_rotation(MonoObject* self, Quaternionf* value);
void Rigidbody_set_rotation(MonoObject* self, const Quaternionf* value);
void Rigidbody_GetPointVelocity(MonoObject* self, const Vector3f* point, Vector3f* value);
void Rigidbody_GetRelativePointVelocity(MonoObject* self, const Vector3f* offset, Vector3f* value);
void Rigidbody_MovePosition(MonoObject* self, const Vector3f* position);
void Rigidbody_MoveRotation(MonoObject* self, const Quaternionf* rotation);
// Shared by the force and torque calls below; they act on the body only when it answers true.
bool CheckForceMode(int mode);
void Rigidbody_AddForce(MonoObject* self, const Vector3f* force, int mode);
void Rigidbody_AddRelativeForce(MonoObject* self, const Vector3f* force, int mode);
void Rigidbody_AddTorque(MonoObject* self, const Vector3f* torque, int mode);
void Rigidbody_AddRelativeTorque(MonoObject* self, const Vector3f* torque, int mode);
void Rigidbody_AddForceAtPosition(MonoObject* self, const Vector3f* force, const Vector3f* position, int mode);
void Rigidbody_AddExplosionForce(MonoObject* self, float force, const Vector3f* position, float radius,
                                 float upwardsModifier, int mode);
// This setter and the collision detection one check their value against a fixed list before the
// body sees it, unlike the constraints setter above, which forwards its int unchecked.
void Rigidbody_set_interpolation(MonoObject* self, int value);
void Rigidbody_set_collisionDetectionMode(MonoObject* self, int value);
void Rigidbody_SetDensity(MonoObject* self, float density);
void Rigidbody_ClosestPointOnBounds(MonoObject* self, const Vector3f* position, Vector3f* value);
void Rigidbody_get_worldCenterOfMass(MonoObject* self, Vector3f* value);
void Rigidbody_get_inertiaTensorRotation(MonoObject* self, Quaternionf* value);
void Rigidbody_set_inertiaTensorRotation(MonoObject* self, const Quaternionf* value);
void Rigidbody_ResetCenterOfMass(MonoObject* self);
void Rigidbody_ResetInertiaTensor(MonoObject* self);
// This pair and the cone friction pair exist so that scripts can still bind the properties. The
// setters' unnamed parameters keep the signature and are not read.
float Rigidbody_get_unkept(MonoObject* self);
void Rigidbody_set_unkept(MonoObject* self, float);
bool Rigidbody_get_useConeFriction(MonoObject* self);
void Rigidbody_set_useConeFriction(MonoObject* self, bool);

// PhysicsJointBindings.cpp
Tavlo::Joint& JointOf(MonoObject* self);
Tavlo::HingeJoint& Hinge(MonoObject* self);
// The connected body crosses as a wrapper in both directions, so scripts never see a native
// pointer.
MonoObject* Joint_get_connectedBody(MonoObject* self);
void Joint_set_connectedBody(MonoObject* self, MonoObject* body);
void Joint_get_axis(MonoObject* self, Vector3f* value);
void Joint_set_axis(MonoObject* self, const Vector3f* value);
void Joint_get_anchor(MonoObject* self, Vector3f* value);
void Joint_set_anchor(MonoObject* self, const Vector3f* value);
void Joint_get_connectedAnchor(MonoObject* self, Vector3f* value);
void Joint_set_connectedAnchor(MonoObject* self, const Vector3f* value);
bool Joint_get_autoConfigureConnectedAnchor(MonoObject* self);
void Joint_set_autoConfigureConnectedAnchor(MonoObject* self, bool value);
float Joint_get_breakForce(MonoObject* self);
void Joint_set_breakForce(MonoObject* self, float value);
float Joint_get_breakTorque(MonoObject* self);
void Joint_set_breakTorque(MonoObject* self, float value);
bool Joint_get_enableCollision(MonoObject* self);
void Joint_set_enableCollision(MonoObject* self, bool value);
bool Joint_get_enablePreprocessing(MonoObject* self);
void Joint_set_enablePreprocessing(MonoObject* self, bool value);
// Motor, limits and spring are whole structs passed through pointers; the flags that go with them
// are separate bool properties below.
void HingeJoint_get_motor(MonoObject* self, JointMotor* value);
void HingeJoint_set_motor(MonoObject* self, const JointMotor* value);
void HingeJoint_get_limits(MonoObject* self, JointLimits* value);
void HingeJoint_set_limits(MonoObject* self, const JointLimits* value);
void HingeJoint_get_spring(MonoObject* self, JointSpring* value);
void HingeJoint_set_spring(MonoObject* self, const JointSpring* value);
bool HingeJoint_get_useMotor(MonoObject* self);
void HingeJoint_set_useMotor(MonoObject* self, bool value);
bool HingeJoint_get_useLimits(MonoObject* self);
void HingeJoint_set_useLimits(MonoObject* self, bool value);
bool HingeJoint_get_useSpring(MonoObject* self);
void HingeJoint_set_useSpring(MonoObject* self, bool value);
// Velocity and angle are declared with getters only, as are the current force and torque below.
float HingeJoint_get_velocity(MonoObject* self);
float HingeJoint_get_angle(MonoObject* self);
void Joint_get_currentForce(MonoObject* self, Vector3f* value);
void Joint_get_currentTorque(MonoObject* self, Vector3f* value);

// PhysicsColliderBindings.cpp
Collider& ColliderOf(MonoObject* self);
BoxCollider& Box(MonoObject* self);
bool Collider_get_enabled(MonoObject* self);
void Collider_set_enabled(MonoObject* self, bool value);
bool Collider_get_isTrigger(MonoObject* self);
void Collider_set_isTrigger(MonoObject* self, bool value);
MonoObject* Collider_get_attachedRigidbody(MonoObject* self);
void BoxCollider_get_center(MonoObject* self, Vector3f* value);
void BoxCollider_set_center(MonoObject* self, const Vector3f* value);
void BoxCollider_get_size(MonoObject* self, Vector3f* value);
void BoxCollider_set_size(MonoObject* self, const Vector3f* value);
CapsuleCollider& Capsule(MonoObject* self);
void CapsuleCollider_get_center(MonoObject* self, Vector3f* value);
void CapsuleCollider_set_center(MonoObject* self, const Vector3f* value);
float CapsuleCollider_get_radius(MonoObject* self);
void CapsuleCollider_set_radius(MonoObject* self, float value);
float CapsuleCollider_get_height(MonoObject* self);
void CapsuleCollider_set_height(MonoObject* self, float value);
int CapsuleCollider_get_direction(MonoObject* self);
void CapsuleCollider_set_direction(MonoObject* self, int value);
SphereCollider& Sphere(MonoObject* self);
void SphereCollider_get_center(MonoObject* self, Vector3f* value);
void SphereCollider_set_center(MonoObject* self, const Vector3f* value);
float SphereCollider_get_radius(MonoObject* self);
void SphereCollider_set_radius(MonoObject* self, float value);
MonoObject* MeshCollider_get_sharedMesh(MonoObject* self);
void MeshCollider_set_sharedMesh(MonoObject* self, MonoObject* value);
// The two moves answer with different types, int here and bool for SimpleMove, so the managed
// declarations have to differ in the same way.
int CharacterController_Move(MonoObject* self, const Vector3f* motion);
bool CharacterController_SimpleMove(MonoObject* self, const Vector3f* speed);
void CharacterController_get_velocity(MonoObject* self, Vector3f* value);
float Collider_get_contactOffset(MonoObject* self);
void Collider_set_contactOffset(MonoObject* self, float value);
int InstanceIDOfWrapper(MonoObject* value);
MonoObject* Collider_get_sharedMaterial(MonoObject* self);
void Collider_set_sharedMaterial(MonoObject* self, MonoObject* value);
MonoObject* Collider_get_material(MonoObject* self);
PhysicMaterial& Material(MonoObject* self);
void PhysicMaterial_Internal_CreateDynamicsMaterial(MonoObject* self, MonoString* name);
void PhysicMaterial_set_frictionCombine(MonoObject* self, int mode);
void PhysicMaterial_set_bounceCombine(MonoObject* self, int mode);
float PhysicMaterial_get_obsolete(MonoObject*);
void PhysicMaterial_set_obsolete(MonoObject*, float);

// PhysicsQueryBindings.cpp
void StoreHit(ManagedRaycastHit* to, const RaycastHit& hit);
// The result goes into unit by reference, and the bool is the answer to the caller.
bool UnitDirection(const Vector3f& direction, Vector3f& unit);
// Scripts hand the trigger choice over as a plain int; this gives the native enumeration that the
// queries work with.
QueryTriggerInteraction InteractionOf(int value);
bool Physics_Raycast(const Vector3f* origin, const Vector3f* direction, ManagedRaycastHit* hit, float maxDistance,
                     int layerMask, int interaction);
// Has no hit parameter, for callers that want only the yes or no.
bool Physics_RaycastTest(const Vector3f* origin, const Vector3f* direction, float maxDistance, int layerMask,
                         int interaction);
MonoClass* ManagedHitClass();
MonoArray* ToManagedHits(const std::vector<RaycastHit>& hits);
MonoArray* ToManagedColliders(const std::vector<Collider*>& colliders);
MonoArray* Physics_RaycastAll(const Vector3f* origin, const Vector3f* direction, float maxDistance, int layerMask,
                              int interaction);
// The script supplies the results array and gets an int back, where the All form returns an array.
// The other NonAlloc calls below follow the same pattern.
int Physics_RaycastNonAlloc(const Vector3f* origin, const Vector3f* direction, MonoArray* results, float maxDistance,
                            int layerMask, int interaction);
bool Physics_CapsuleCast(const Vector3f* point1, const Vector3f* point2, float radius, const Vector3f* direction,
                         ManagedRaycastHit* hit, float maxDistance, int layerMask, int interaction);
MonoArray* Physics_CapsuleCastAll(const Vector3f* point1, const Vector3f* point2, float radius,
                                  const Vector3f* direction, float maxDistance, int layerMask, int interaction);
int Physics_CapsuleCastNonAlloc(const Vector3f* point1, const Vector3f* point2, float radius, const Vector3f* direction,
                                MonoArray* results, float maxDistance, int layerMask, int interaction);
bool Physics_BoxCast(const Vector3f* center, const Vector3f* halfExtents, const Vector3f* direction,
                     ManagedRaycastHit* hit, const Quaternionf* orientation, float maxDistance, int layerMask,
                     int interaction);
MonoArray* Physics_BoxCastAll(const Vector3f* center, const Vector3f* halfExtents, const Vector3f* direction,
                              const Quaternionf* orientation, float maxDistance, int layerMask, int interaction);
int Physics_BoxCastNonAlloc(const Vector3f* center, const Vector3f* halfExtents, const Vector3f* direction,
                            MonoArray* results, const Quaternionf* orientation, float maxDistance, int layerMask,
                            int interaction);
// Sweeps start from a body, so they take self, and unlike the Physics casts above they have no
// layer mask.
bool Rigidbody_SweepTest(MonoObject* self, const Vector3f* direction, ManagedRaycastHit* hit, float maxDistance,
                         int interaction);
MonoArray* Rigidbody_SweepTestAll(MonoObject* self, const Vector3f* direction, float maxDistance, int interaction);
MonoArray* Physics_OverlapSphere(const Vector3f* position, float radius, int layerMask, int interaction);
int Physics_OverlapSphereNonAlloc(const Vector3f* position, float radius, MonoArray* results, int layerMask,
                                  int interaction);
MonoArray* Physics_OverlapBox(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation,
                              int layerMask, int interaction);
int Physics_OverlapBoxNonAlloc(const Vector3f* center, const Vector3f* halfExtents, MonoArray* results,
                               const Quaternionf* orientation, int layerMask, int interaction);
MonoArray* Physics_OverlapCapsule(const Vector3f* point0, const Vector3f* point1, float radius, int layerMask,
                                  int interaction);
int Physics_OverlapCapsuleNonAlloc(const Vector3f* point0, const Vector3f* point1, float radius, MonoArray* results,
                                   int layerMask, int interaction);
// The Check calls answer with a bool alone, so they need neither an array nor a hit.
bool Physics_CheckSphere(const Vector3f* position, float radius, int layerMask, int interaction);
bool Physics_CheckBox(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation,
                      int layerMask, int interaction);
bool Physics_CheckCapsule(const Vector3f* start, const Vector3f* end, float radius, int layerMask, int interaction);
void Collider_get_bounds(MonoObject* self, AABB* value);
void Collider_ClosestPointOnBounds(MonoObject* self, const Vector3f* position, Vector3f* value);
bool Collider_Raycast(MonoObject* self, const Ray* ray, ManagedRaycastHit* hit, float maxDistance);
void Physics_get_gravity(Vector3f* value);
void Physics_set_gravity(const Vector3f* value);
void Physics_IgnoreLayerCollision(int layer1, int layer2, bool ignore);
void Physics_IgnoreCollision(MonoObject* collider1, MonoObject* collider2, bool ignore);
bool Physics_GetIgnoreLayerCollision(int layer1, int layer2);
MonoObject* ContactPoint_ColliderFromInstanceId(int instanceID);
// The hit is a plain struct without a wrapper of its own, so its parts are passed one by one, and
// the coordinate comes back through result.
void RaycastHit_CalculateRaycastTexCoord(MonoObject* collider, const Vector2f* barycentric, const Vector3f* point,
                                         int faceIndex, int channel, Vector2f* result);

// PhysicsSettingsBindings.cpp
float Physics_Obsolete_get();
void Physics_Obsolete_set(float);
void Physics_set_queriesHitBackfaces(uint8_t value);
// The valid values are listed one by one and not as a range, because an enumeration can have gaps:
// ForceMode allows 0, 1, 2 and 5. Callers pass the enumeration's name in what and go on only when
// the answer is true.
bool CheckScriptEnum(int value, std::initializer_list<int> valid, const char* what);

} // namespace physicsbindings
