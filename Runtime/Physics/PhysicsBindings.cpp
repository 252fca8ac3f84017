// Internal calls of TavloEngine.Rigidbody, Collider, BoxCollider, CapsuleCollider, SphereCollider,
// ContactPoint, RaycastHit, Joint, HingeJoint and Physics: each resolves its native object first (a
// destroyed one raises) and then calls the component's own setter, which stores the value and
// passes it to the physics kit when there is an actor, shape or kit joint.
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/CharacterJoint.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/HingeJoint.h"
#include "Runtime/Physics/PhysicsBindings.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Physics/SpringJoint.h"
#include "Runtime/Mono/ScriptingBackend.h"

namespace
{
// The wrapper's class stands for the native class; a wrapper without its object raises.
template<class T>
T& Resolve(MonoObject* self)
{
    Object* native = Scripting::GetCachedPtrFromScriptingWrapper(self);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *static_cast<T*>(native);
}

Rigidbody& Body(MonoObject* self)
{
    return Resolve<Rigidbody>(self);
}

Collider& ColliderOf(MonoObject* self)
{
    return Resolve<Collider>(self);
}

BoxCollider& Box(MonoObject* self)
{
    return Resolve<BoxCollider>(self);
}

void Rigidbody_get_velocity(MonoObject* self, Vector3f* value)
{
    *value = Body(self).GetVelocity();
}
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
void Rigidbody_set_constraints(MonoObject* self, int value)
{
    Body(self).SetConstraints(value);
}
int Rigidbody_get_interpolation(MonoObject* self)
{
    return Body(self).GetInterpolation();
}
// Modes other than none, interpolate and extrapolate are refused.
void Rigidbody_set_interpolation(MonoObject* self, int value)
{
    Rigidbody& body = Body(self);
    if (value >= 0 && value <= 2)
        body.SetInterpolation(value);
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
// Modes other than discrete, continuous and continuous dynamic are refused.
void Rigidbody_set_collisionDetectionMode(MonoObject* self, int value)
{
    Rigidbody& body = Body(self);
    if (value >= 0 && value <= 2)
        body.SetCollisionDetectionMode(value);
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
void Rigidbody_AddForce(MonoObject* self, const Vector3f* force, int mode)
{
    Body(self).AddForce(*force, mode);
}
void Rigidbody_AddRelativeForce(MonoObject* self, const Vector3f* force, int mode)
{
    Body(self).AddRelativeForce(*force, mode);
}
void Rigidbody_AddTorque(MonoObject* self, const Vector3f* torque, int mode)
{
    Body(self).AddTorque(*torque, mode);
}
void Rigidbody_AddRelativeTorque(MonoObject* self, const Vector3f* torque, int mode)
{
    Body(self).AddRelativeTorque(*torque, mode);
}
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
void Rigidbody_AddForceAtPosition(MonoObject* self, const Vector3f* force, const Vector3f* position, int mode)
{
    Body(self).AddForceAtPosition(*force, *position, mode);
}
void Rigidbody_AddExplosionForce(MonoObject* self, float force, const Vector3f* position, float radius,
                                 float upwardsModifier, int mode)
{
    Body(self).AddExplosionForce(force, *position, radius, upwardsModifier, mode);
}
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
void Rigidbody_MoveRotation(MonoObject* self, const Quaternionf* rotation)
{
    Body(self).MoveRotation(*rotation);
}

Tavlo::Joint& JointOf(MonoObject* self)
{
    return Resolve<Tavlo::Joint>(self);
}
// The joints' properties: a getter answers the stored value, a setter hands the managed value to the
// component's setter, which applies its rules.
template<class T, class V, V (T::*Get)() const>
V ScriptValue(MonoObject* self)
{
    return (Resolve<T>(self).*Get)();
}
template<class T, class V, void (T::*Set)(V)>
void SetScriptValue(MonoObject* self, V value)
{
    (Resolve<T>(self).*Set)(value);
}
template<class T, class V, const V& (T::*Get)() const>
void ScriptRecord(MonoObject* self, V* value)
{
    *value = (Resolve<T>(self).*Get)();
}
template<class T, class V, void (T::*Set)(const V&)>
void SetScriptRecord(MonoObject* self, const V* value)
{
    (Resolve<T>(self).*Set)(*value);
}
template<int Axis>
int ConfigurableJoint_GetMotion(MonoObject* self)
{
    return Resolve<Tavlo::ConfigurableJoint>(self).GetMotion(Axis);
}
template<int Axis>
void ConfigurableJoint_SetMotion(MonoObject* self, int motion)
{
    Resolve<Tavlo::ConfigurableJoint>(self).SetMotion(Axis, motion);
}
template<int Drive>
void ConfigurableJoint_GetDrive(MonoObject* self, JointDrive* value)
{
    *value = Resolve<Tavlo::ConfigurableJoint>(self).GetDrive(Drive);
}
template<int Drive>
void ConfigurableJoint_SetDrive(MonoObject* self, const JointDrive* value)
{
    Resolve<Tavlo::ConfigurableJoint>(self).SetDrive(Drive, *value);
}

Tavlo::HingeJoint& Hinge(MonoObject* self)
{
    return Resolve<Tavlo::HingeJoint>(self);
}
MonoObject* Joint_get_connectedBody(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(static_cast<Rigidbody*>(JointOf(self).GetConnectedBody()));
}
// Null, or a body whose native object is gone, connects to the world.
void Joint_set_connectedBody(MonoObject* self, MonoObject* body)
{
    Tavlo::Joint& joint = JointOf(self);
    Object* native = body != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(body) : nullptr;
    Rigidbody* rigidbody = native != nullptr && native->Is<Rigidbody>() ? static_cast<Rigidbody*>(native) : nullptr;
    joint.SetConnectedBody(PPtr<Rigidbody>(rigidbody));
}
void Joint_get_axis(MonoObject* self, Vector3f* value)
{
    *value = JointOf(self).GetAxis();
}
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
void Joint_GetCurrentForces(MonoObject* self, Vector3f* force, Vector3f* torque)
{
    JointOf(self).GetCurrentForces(*force, *torque);
}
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
void Collider_set_enabled(MonoObject* self, bool value)
{
    ColliderOf(self).SetEnabled(value);
}
bool Collider_get_isTrigger(MonoObject* self)
{
    return ColliderOf(self).GetIsTrigger();
}
void Collider_set_isTrigger(MonoObject* self, bool value)
{
    ColliderOf(self).SetIsTrigger(value);
}
MonoObject* Collider_get_attachedRigidbody(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(ColliderOf(self).GetRigidbody());
}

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
void BoxCollider_set_size(MonoObject* self, const Vector3f* value)
{
    Box(self).SetSize(*value);
}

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
void CapsuleCollider_set_direction(MonoObject* self, int value)
{
    Capsule(self).SetDirection(value);
}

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
void SphereCollider_set_radius(MonoObject* self, float value)
{
    Sphere(self).SetRadius(value);
}

MonoObject* MeshCollider_get_sharedMesh(MonoObject* self)
{
    return Scripting::GetScriptingWrapperForInstanceID(Resolve<MeshCollider>(self).GetSharedMesh().GetInstanceID());
}
void MeshCollider_set_sharedMesh(MonoObject* self, MonoObject* value)
{
    MeshCollider& collider = Resolve<MeshCollider>(self);
    Object* mesh = value != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(value) : nullptr;
    collider.SetSharedMesh(PPtr<Mesh>(mesh != nullptr && mesh->Is<Mesh>() ? static_cast<Mesh*>(mesh) : nullptr));
}

int CharacterController_Move(MonoObject* self, const Vector3f* motion)
{
    return Resolve<CharacterController>(self).Move(*motion);
}
bool CharacterController_SimpleMove(MonoObject* self, const Vector3f* speed)
{
    return Resolve<CharacterController>(self).SimpleMove(*speed);
}
void CharacterController_get_velocity(MonoObject* self, Vector3f* value)
{
    *value = Resolve<CharacterController>(self).GetVelocity();
}

MonoObject* ContactPoint_ColliderFromInstanceID(int instanceID)
{
    return instanceID != 0 ? Scripting::GetScriptingWrapperForInstanceID(instanceID) : nullptr;
}

// The scripts' hit structure: the engine's record with the collider by instance identifier.
struct ManagedRaycastHit
{
    Vector3f point;
    Vector3f normal;
    int32_t faceID;
    float distance;
    Vector2f uv;
    int32_t colliderInstanceID;
};

ManagedRaycastHit ToManaged(const RaycastHit& hit)
{
    ManagedRaycastHit managed;
    managed.point = hit.point;
    managed.normal = hit.normal;
    managed.faceID = hit.faceIndex;
    managed.distance = hit.distance;
    managed.uv = hit.textureCoord;
    managed.colliderInstanceID = hit.collider != nullptr ? hit.collider->GetInstanceID() : 0;
    return managed;
}

QueryTriggerInteraction InteractionOf(int value)
{
    return value == 1 || value == 2 ? QueryTriggerInteraction(value) : kQueryTriggerInteractionUseGlobal;
}

bool Physics_Raycast(const Vector3f* origin, const Vector3f* direction, ManagedRaycastHit* hit, float maxDistance,
                     int layerMask, int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    RaycastHit found;
    if (manager == nullptr ||
        !manager->Raycast(Ray(*origin, *direction), maxDistance, found, uint32_t(layerMask), InteractionOf(interaction)))
    {
        *hit = ToManaged(RaycastHit());
        return false;
    }
    *hit = ToManaged(found);
    return true;
}

bool Physics_RaycastTest(const Vector3f* origin, const Vector3f* direction, float maxDistance, int layerMask,
                         int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr &&
           manager->RaycastTest(Ray(*origin, *direction), maxDistance, uint32_t(layerMask), InteractionOf(interaction));
}

// A managed array of the scripts' hit structure, or null when the engine assembly's structure
// differs (no array rather than a misread one).
MonoClass* ManagedHitClass()
{
    MonoImage* engine = GetEngineImage();
    MonoClass* hitClass = engine != nullptr ? scripting_class_from_name(engine, "TavloEngine", "RaycastHit") : nullptr;
    if (hitClass == nullptr || scripting_class_array_element_size(hitClass) != int(sizeof(ManagedRaycastHit)))
        return nullptr;
    return hitClass;
}

MonoArray* ToManagedHits(const std::vector<RaycastHit>& hits)
{
    MonoClass* hitClass = ManagedHitClass();
    if (hitClass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(hitClass, sizeof(ManagedRaycastHit), hits.size());
    for (size_t i = 0; array != nullptr && i < hits.size(); ++i)
    {
        const ManagedRaycastHit managed = ToManaged(hits[i]);
        memcpy(scripting_array_element_ptr(array, int64_t(i), sizeof(ManagedRaycastHit)), &managed, sizeof(managed));
    }
    return array;
}

// The hits of an array query: the script's array gives the capacity (none for a null array or one
// of another element size); the query writes into a buffer kept between queries, then the hits go
// into the array.
template<class Query>
int FillManagedHits(MonoArray* results, Query query)
{
    static std::vector<RaycastHit> s_Buffer;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr || results == nullptr ||
        scripting_array_element_size(scripting_object_get_class(reinterpret_cast<MonoObject*>(results))) !=
            int(sizeof(ManagedRaycastHit)))
        return 0;
    const int capacity = int(scripting_array_length(results));
    s_Buffer.resize(size_t(capacity));
    const int count = query(*manager, s_Buffer.data(), capacity);
    for (int i = 0; i < count; ++i)
    {
        const ManagedRaycastHit managed = ToManaged(s_Buffer[size_t(i)]);
        memcpy(scripting_array_element_ptr(results, i, sizeof(ManagedRaycastHit)), &managed, sizeof(managed));
    }
    return count;
}

MonoArray* ToManagedColliders(const std::vector<Collider*>& colliders)
{
    MonoImage* engine = GetEngineImage();
    MonoClass* colliderClass = engine != nullptr ? scripting_class_from_name(engine, "TavloEngine", "Collider") : nullptr;
    if (colliderClass == nullptr)
        return nullptr;
    MonoArray* array = scripting_array_new(colliderClass, sizeof(void*), colliders.size());
    for (size_t i = 0; array != nullptr && i < colliders.size(); ++i)
        Scripting::SetScriptingArrayObjectElementImpl(array, int(i), Scripting::ScriptingWrapperFor(colliders[i]));
    return array;
}

// The colliders of an array overlap into the script's Collider[] (the managed side checks its
// element class).
template<class Query>
int FillManagedColliders(MonoArray* results, Query query)
{
    static std::vector<Collider*> s_Buffer;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr || results == nullptr)
        return 0;
    const int capacity = int(scripting_array_length(results));
    s_Buffer.resize(size_t(capacity));
    const int count = query(*manager, s_Buffer.data(), capacity);
    for (int i = 0; i < count; ++i)
        Scripting::SetScriptingArrayObjectElementImpl(results, i, Scripting::ScriptingWrapperFor(s_Buffer[size_t(i)]));
    return count;
}

MonoArray* Physics_RaycastAll(const Vector3f* origin, const Vector3f* direction, float maxDistance, int layerMask,
                              int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return ToManagedHits({});
    return ToManagedHits(manager->RaycastAll(Ray(*origin, *direction), maxDistance, uint32_t(layerMask), InteractionOf(interaction)));
}

int Physics_RaycastNonAlloc(const Vector3f* origin, const Vector3f* direction, MonoArray* results, float maxDistance,
                            int layerMask, int interaction)
{
    return FillManagedHits(results, [&](const PhysicsManager& manager, RaycastHit* hits, int capacity) {
        return manager.RaycastNonAlloc(Ray(*origin, *direction), hits, capacity, maxDistance, uint32_t(layerMask),
                                       InteractionOf(interaction));
    });
}

bool Physics_CapsuleCast(const Vector3f* point1, const Vector3f* point2, float radius, const Vector3f* direction,
                         ManagedRaycastHit* hit, float maxDistance, int layerMask, int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    RaycastHit found;
    const bool met = manager != nullptr && manager->CapsuleCast(*point1, *point2, radius, *direction, maxDistance,
                                                                found, uint32_t(layerMask), InteractionOf(interaction));
    *hit = ToManaged(met ? found : RaycastHit());
    return met;
}

MonoArray* Physics_CapsuleCastAll(const Vector3f* point1, const Vector3f* point2, float radius,
                                  const Vector3f* direction, float maxDistance, int layerMask, int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return ToManagedHits({});
    return ToManagedHits(manager->CapsuleCastAll(*point1, *point2, radius, *direction, maxDistance, uint32_t(layerMask),
                                       InteractionOf(interaction)));
}

int Physics_CapsuleCastNonAlloc(const Vector3f* point1, const Vector3f* point2, float radius,
                                const Vector3f* direction, MonoArray* results, float maxDistance, int layerMask,
                                int interaction)
{
    return FillManagedHits(results, [&](const PhysicsManager& manager, RaycastHit* hits, int capacity) {
        return manager.CapsuleCastNonAlloc(*point1, *point2, radius, *direction, hits, capacity, maxDistance,
                                           uint32_t(layerMask), InteractionOf(interaction));
    });
}

bool Physics_BoxCast(const Vector3f* center, const Vector3f* halfExtents, const Vector3f* direction,
                     ManagedRaycastHit* hit, const Quaternionf* orientation, float maxDistance, int layerMask,
                     int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    RaycastHit found;
    const bool met = manager != nullptr && manager->BoxCast(*center, *halfExtents, *direction, *orientation,
                                                            maxDistance, found, uint32_t(layerMask),
                                                            InteractionOf(interaction));
    *hit = ToManaged(met ? found : RaycastHit());
    return met;
}

MonoArray* Physics_BoxCastAll(const Vector3f* center, const Vector3f* halfExtents, const Vector3f* direction,
                              const Quaternionf* orientation, float maxDistance, int layerMask, int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return ToManagedHits({});
    return ToManagedHits(manager->BoxCastAll(*center, *halfExtents, *direction, *orientation, maxDistance, uint32_t(layerMask),
                                   InteractionOf(interaction)));
}

int Physics_BoxCastNonAlloc(const Vector3f* center, const Vector3f* halfExtents, const Vector3f* direction,
                            MonoArray* results, const Quaternionf* orientation, float maxDistance, int layerMask,
                            int interaction)
{
    return FillManagedHits(results, [&](const PhysicsManager& manager, RaycastHit* hits, int capacity) {
        return manager.BoxCastNonAlloc(*center, *halfExtents, *direction, hits, capacity, *orientation, maxDistance,
                                       uint32_t(layerMask), InteractionOf(interaction));
    });
}

// A direction too short to sweep along answers before the body is resolved.
bool Rigidbody_SweepTest(MonoObject* self, const Vector3f* direction, ManagedRaycastHit* hit, float maxDistance,
                         int interaction)
{
    *hit = ToManaged(RaycastHit());
    const float length = Magnitude(*direction);
    if (!(length > 1e-5f))
        return false;
    RaycastHit found;
    if (!Body(self).SweepTest(*direction / length, maxDistance, InteractionOf(interaction), found))
        return false;
    *hit = ToManaged(found);
    return true;
}

MonoArray* Rigidbody_SweepTestAll(MonoObject* self, const Vector3f* direction, float maxDistance, int interaction)
{
    const float length = Magnitude(*direction);
    if (!(length > 1e-5f))
        return ToManagedHits({});
    return ToManagedHits(Body(self).SweepTestAll(*direction / length, maxDistance, InteractionOf(interaction)));
}

MonoArray* Physics_OverlapSphere(const Vector3f* position, float radius, int layerMask, int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return ToManagedColliders({});
    return ToManagedColliders(manager->OverlapSphere(*position, radius, uint32_t(layerMask), InteractionOf(interaction)));
}

int Physics_OverlapSphereNonAlloc(const Vector3f* position, float radius, MonoArray* results, int layerMask,
                                  int interaction)
{
    return FillManagedColliders(results, [&](const PhysicsManager& manager, Collider** colliders, int capacity) {
        return manager.OverlapSphereNonAlloc(*position, radius, colliders, capacity, uint32_t(layerMask),
                                             InteractionOf(interaction));
    });
}

MonoArray* Physics_OverlapBox(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation,
                              int layerMask, int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    std::vector<Collider*> colliders;
    if (manager != nullptr)
        colliders =
            manager->OverlapBox(*center, *halfExtents, *orientation, uint32_t(layerMask), InteractionOf(interaction));
    return ToManagedColliders(colliders);
}

int Physics_OverlapBoxNonAlloc(const Vector3f* center, const Vector3f* halfExtents, MonoArray* results,
                               const Quaternionf* orientation, int layerMask, int interaction)
{
    return FillManagedColliders(results, [&](const PhysicsManager& manager, Collider** colliders, int capacity) {
        return manager.OverlapBoxNonAlloc(*center, *halfExtents, *orientation, colliders, capacity,
                                          uint32_t(layerMask), InteractionOf(interaction));
    });
}

MonoArray* Physics_OverlapCapsule(const Vector3f* point0, const Vector3f* point1, float radius, int layerMask,
                                  int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return ToManagedColliders({});
    return ToManagedColliders(manager->OverlapCapsule(*point0, *point1, radius, uint32_t(layerMask), InteractionOf(interaction)));
}

int Physics_OverlapCapsuleNonAlloc(const Vector3f* point0, const Vector3f* point1, float radius, MonoArray* results,
                                   int layerMask, int interaction)
{
    return FillManagedColliders(results, [&](const PhysicsManager& manager, Collider** colliders, int capacity) {
        return manager.OverlapCapsuleNonAlloc(*point0, *point1, radius, colliders, capacity, uint32_t(layerMask),
                                              InteractionOf(interaction));
    });
}

bool Physics_CheckSphere(const Vector3f* position, float radius, int layerMask, int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr &&
           manager->SphereTest(*position, radius, uint32_t(layerMask), InteractionOf(interaction));
}

bool Physics_CheckBox(const Vector3f* center, const Vector3f* halfExtents, const Quaternionf* orientation,
                      int layerMask, int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr &&
           manager->BoxTest(*center, *halfExtents, *orientation, uint32_t(layerMask), InteractionOf(interaction));
}

bool Physics_CheckCapsule(const Vector3f* start, const Vector3f* end, float radius, int layerMask, int interaction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr &&
           manager->CapsuleTest(*start, *end, radius, uint32_t(layerMask), InteractionOf(interaction));
}

void Collider_get_bounds(MonoObject* self, AABB* value)
{
    *value = ColliderOf(self).GetBounds();
}
void Collider_ClosestPointOnBounds(MonoObject* self, const Vector3f* position, Vector3f* value)
{
    float sqrDistance = 0.0f;
    ColliderOf(self).ClosestPointOnBounds(*position, *value, sqrDistance);
}
bool Collider_Raycast(MonoObject* self, const Ray* ray, ManagedRaycastHit* hit, float maxDistance)
{
    RaycastHit found;
    const bool hitIt = ColliderOf(self).Raycast(*ray, maxDistance, found);
    *hit = ToManaged(hitIt ? found : RaycastHit());
    return hitIt;
}

void Physics_get_gravity(Vector3f* value)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    *value = manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, -9.81f, 0.0f);
}
void Physics_set_gravity(const Vector3f* value)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SetGravity(*value);
}
void Physics_IgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->IgnoreCollision(layer1, layer2, ignore);
}
// Both colliders must be alive; the manager keeps the pair ignored both ways.
void Physics_IgnoreCollision(MonoObject* collider1, MonoObject* collider2, bool ignore)
{
    Collider& first = ColliderOf(collider1);
    Collider& second = ColliderOf(collider2);
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->IgnoreCollision(first, second, ignore);
}
bool Physics_GetIgnoreLayerCollision(int layer1, int layer2)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr && manager->GetIgnoreCollision(layer1, layer2);
}

template<class Function>
const void* Icall(Function function)
{
    return reinterpret_cast<const void*>(function);
}

const char* const s_Physics_IcallNames[] = {"TavloEngine.Rigidbody::INTERNAL_get_velocity",
                                            "TavloEngine.Rigidbody::INTERNAL_set_velocity",
                                            "TavloEngine.Rigidbody::INTERNAL_get_angularVelocity",
                                            "TavloEngine.Rigidbody::INTERNAL_set_angularVelocity",
                                            "TavloEngine.Rigidbody::INTERNAL_get_position",
                                            "TavloEngine.Rigidbody::INTERNAL_get_inertiaTensor",
                                            "TavloEngine.Rigidbody::INTERNAL_set_inertiaTensor",
                                            "TavloEngine.Rigidbody::get_mass",
                                            "TavloEngine.Rigidbody::set_mass",
                                            "TavloEngine.Rigidbody::get_drag",
                                            "TavloEngine.Rigidbody::set_drag",
                                            "TavloEngine.Rigidbody::get_angularDrag",
                                            "TavloEngine.Rigidbody::set_angularDrag",
                                            "TavloEngine.Rigidbody::get_useGravity",
                                            "TavloEngine.Rigidbody::set_useGravity",
                                            "TavloEngine.Rigidbody::get_isKinematic",
                                            "TavloEngine.Rigidbody::set_isKinematic",
                                            "TavloEngine.Rigidbody::get_constraints",
                                            "TavloEngine.Rigidbody::set_constraints",
                                            "TavloEngine.Rigidbody::get_interpolation",
                                            "TavloEngine.Rigidbody::set_interpolation",
                                            "TavloEngine.Rigidbody::get_detectCollisions",
                                            "TavloEngine.Rigidbody::set_detectCollisions",
                                            "TavloEngine.Rigidbody::get_collisionDetectionMode",
                                            "TavloEngine.Rigidbody::set_collisionDetectionMode",
                                            "TavloEngine.Rigidbody::INTERNAL_get_centerOfMass",
                                            "TavloEngine.Rigidbody::INTERNAL_set_centerOfMass",
                                            "TavloEngine.Rigidbody::Sleep",
                                            "TavloEngine.Rigidbody::IsSleeping",
                                            "TavloEngine.Rigidbody::WakeUp",
                                            "TavloEngine.Rigidbody::INTERNAL_CALL_AddForce",
                                            "TavloEngine.Rigidbody::INTERNAL_CALL_AddRelativeForce",
                                            "TavloEngine.Rigidbody::INTERNAL_CALL_AddTorque",
                                            "TavloEngine.Rigidbody::INTERNAL_CALL_AddRelativeTorque",
                                            "TavloEngine.Collider::get_enabled",
                                            "TavloEngine.Collider::set_enabled",
                                            "TavloEngine.Collider::get_isTrigger",
                                            "TavloEngine.Collider::set_isTrigger",
                                            "TavloEngine.Collider::get_attachedRigidbody",
                                            "TavloEngine.Collider::INTERNAL_get_bounds",
                                            "TavloEngine.Collider::INTERNAL_CALL_ClosestPointOnBounds",
                                            "TavloEngine.Collider::INTERNAL_CALL_Internal_Raycast",
                                            "TavloEngine.BoxCollider::INTERNAL_get_center",
                                            "TavloEngine.BoxCollider::INTERNAL_set_center",
                                            "TavloEngine.BoxCollider::INTERNAL_get_size",
                                            "TavloEngine.BoxCollider::INTERNAL_set_size",
                                            "TavloEngine.CapsuleCollider::INTERNAL_get_center",
                                            "TavloEngine.CapsuleCollider::INTERNAL_set_center",
                                            "TavloEngine.CapsuleCollider::get_radius",
                                            "TavloEngine.CapsuleCollider::set_radius",
                                            "TavloEngine.CapsuleCollider::get_height",
                                            "TavloEngine.CapsuleCollider::set_height",
                                            "TavloEngine.CapsuleCollider::get_direction",
                                            "TavloEngine.CapsuleCollider::set_direction",
                                            "TavloEngine.SphereCollider::INTERNAL_get_center",
                                            "TavloEngine.SphereCollider::INTERNAL_set_center",
                                            "TavloEngine.SphereCollider::get_radius",
                                            "TavloEngine.SphereCollider::set_radius",
                                            "TavloEngine.ContactPoint::ColliderFromInstanceID",
                                            "TavloEngine.RaycastHit::ColliderFromInstanceID",
                                            "TavloEngine.Physics::INTERNAL_CALL_Internal_Raycast",
                                            "TavloEngine.Physics::INTERNAL_CALL_Internal_RaycastTest",
                                            "TavloEngine.Physics::INTERNAL_CALL_RaycastAll",
                                            "TavloEngine.Physics::INTERNAL_get_gravity",
                                            "TavloEngine.Physics::INTERNAL_set_gravity",
                                            "TavloEngine.Physics::IgnoreLayerCollision",
                                            "TavloEngine.Physics::GetIgnoreLayerCollision",
                                            "TavloEngine.Physics::IgnoreCollision",
                                            "TavloEngine.Rigidbody::INTERNAL_set_position",
                                            "TavloEngine.Rigidbody::INTERNAL_get_rotation",
                                            "TavloEngine.Rigidbody::INTERNAL_set_rotation",
                                            "TavloEngine.Rigidbody::INTERNAL_CALL_AddForceAtPosition",
                                            "TavloEngine.Rigidbody::INTERNAL_CALL_AddExplosionForce",
                                            "TavloEngine.Rigidbody::INTERNAL_CALL_GetPointVelocity",
                                            "TavloEngine.Rigidbody::INTERNAL_CALL_GetRelativePointVelocity",
                                            "TavloEngine.Rigidbody::INTERNAL_CALL_MovePosition",
                                            "TavloEngine.Rigidbody::INTERNAL_CALL_MoveRotation",
                                            "TavloEngine.Physics::INTERNAL_CALL_RaycastNonAlloc",
                                            "TavloEngine.Physics::INTERNAL_CALL_CapsuleCast",
                                            "TavloEngine.Physics::INTERNAL_CALL_CapsuleCastAll",
                                            "TavloEngine.Physics::INTERNAL_CALL_CapsuleCastNonAlloc",
                                            "TavloEngine.Physics::INTERNAL_CALL_BoxCast",
                                            "TavloEngine.Physics::INTERNAL_CALL_BoxCastAll",
                                            "TavloEngine.Physics::INTERNAL_CALL_BoxCastNonAlloc",
                                            "TavloEngine.Physics::INTERNAL_CALL_OverlapSphere",
                                            "TavloEngine.Physics::INTERNAL_CALL_OverlapSphereNonAlloc",
                                            "TavloEngine.Physics::INTERNAL_CALL_OverlapBox",
                                            "TavloEngine.Physics::INTERNAL_CALL_OverlapBoxNonAlloc",
                                            "TavloEngine.Physics::INTERNAL_CALL_OverlapCapsule",
                                            "TavloEngine.Physics::INTERNAL_CALL_OverlapCapsuleNonAlloc",
                                            "TavloEngine.Physics::INTERNAL_CALL_CheckSphere",
                                            "TavloEngine.Physics::INTERNAL_CALL_CheckBox",
                                            "TavloEngine.Physics::INTERNAL_CALL_CheckCapsule",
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
                                            "TavloEngine.Joint::INTERNAL_GetCurrentForces",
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
                                            "TavloEngine.Rigidbody::INTERNAL_CALL_SweepTest",
                                            "TavloEngine.Rigidbody::INTERNAL_CALL_SweepTestAll",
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
                                            "TavloEngine.MeshCollider::get_sharedMesh",
                                            "TavloEngine.MeshCollider::set_sharedMesh",
                                            "TavloEngine.MeshCollider::get_convex",
                                            "TavloEngine.MeshCollider::set_convex",
                                            "TavloEngine.MeshCollider::get_inflateMesh",
                                            "TavloEngine.MeshCollider::set_inflateMesh",
                                            "TavloEngine.MeshCollider::get_skinWidth",
                                            "TavloEngine.MeshCollider::set_skinWidth",
                                            "TavloEngine.CharacterController::INTERNAL_CALL_Move",
                                            "TavloEngine.CharacterController::INTERNAL_CALL_SimpleMove",
                                            "TavloEngine.CharacterController::get_isGrounded",
                                            "TavloEngine.CharacterController::INTERNAL_get_velocity",
                                            "TavloEngine.CharacterController::INTERNAL_get_collisionFlags",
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
                                            "TavloEngine.CharacterController::get_minMoveDistance",
                                            "TavloEngine.CharacterController::set_minMoveDistance",
                                            "TavloEngine.CharacterController::get_detectCollisions",
                                            "TavloEngine.CharacterController::set_detectCollisions",
                                            "TavloEngine.CharacterController::get_enableOverlapRecovery",
                                            "TavloEngine.CharacterController::set_enableOverlapRecovery",
                                            nullptr};
const void* const s_Physics_IcallFuncs[] = {Icall(&Rigidbody_get_velocity),
                                            Icall(&Rigidbody_set_velocity),
                                            Icall(&Rigidbody_get_angularVelocity),
                                            Icall(&Rigidbody_set_angularVelocity),
                                            Icall(&Rigidbody_get_position),
                                            Icall(&Rigidbody_get_inertiaTensor),
                                            Icall(&Rigidbody_set_inertiaTensor),
                                            Icall(&Rigidbody_get_mass),
                                            Icall(&Rigidbody_set_mass),
                                            Icall(&Rigidbody_get_drag),
                                            Icall(&Rigidbody_set_drag),
                                            Icall(&Rigidbody_get_angularDrag),
                                            Icall(&Rigidbody_set_angularDrag),
                                            Icall(&Rigidbody_get_useGravity),
                                            Icall(&Rigidbody_set_useGravity),
                                            Icall(&Rigidbody_get_isKinematic),
                                            Icall(&Rigidbody_set_isKinematic),
                                            Icall(&Rigidbody_get_constraints),
                                            Icall(&Rigidbody_set_constraints),
                                            Icall(&Rigidbody_get_interpolation),
                                            Icall(&Rigidbody_set_interpolation),
                                            Icall(&Rigidbody_get_detectCollisions),
                                            Icall(&Rigidbody_set_detectCollisions),
                                            Icall(&Rigidbody_get_collisionDetectionMode),
                                            Icall(&Rigidbody_set_collisionDetectionMode),
                                            Icall(&Rigidbody_get_centerOfMass),
                                            Icall(&Rigidbody_set_centerOfMass),
                                            Icall(&Rigidbody_Sleep),
                                            Icall(&Rigidbody_IsSleeping),
                                            Icall(&Rigidbody_WakeUp),
                                            Icall(&Rigidbody_AddForce),
                                            Icall(&Rigidbody_AddRelativeForce),
                                            Icall(&Rigidbody_AddTorque),
                                            Icall(&Rigidbody_AddRelativeTorque),
                                            Icall(&Collider_get_enabled),
                                            Icall(&Collider_set_enabled),
                                            Icall(&Collider_get_isTrigger),
                                            Icall(&Collider_set_isTrigger),
                                            Icall(&Collider_get_attachedRigidbody),
                                            Icall(&Collider_get_bounds),
                                            Icall(&Collider_ClosestPointOnBounds),
                                            Icall(&Collider_Raycast),
                                            Icall(&BoxCollider_get_center),
                                            Icall(&BoxCollider_set_center),
                                            Icall(&BoxCollider_get_size),
                                            Icall(&BoxCollider_set_size),
                                            Icall(&CapsuleCollider_get_center),
                                            Icall(&CapsuleCollider_set_center),
                                            Icall(&CapsuleCollider_get_radius),
                                            Icall(&CapsuleCollider_set_radius),
                                            Icall(&CapsuleCollider_get_height),
                                            Icall(&CapsuleCollider_set_height),
                                            Icall(&CapsuleCollider_get_direction),
                                            Icall(&CapsuleCollider_set_direction),
                                            Icall(&SphereCollider_get_center),
                                            Icall(&SphereCollider_set_center),
                                            Icall(&SphereCollider_get_radius),
                                            Icall(&SphereCollider_set_radius),
                                            Icall(&ContactPoint_ColliderFromInstanceID),
                                            Icall(&ContactPoint_ColliderFromInstanceID),
                                            Icall(&Physics_Raycast),
                                            Icall(&Physics_RaycastTest),
                                            Icall(&Physics_RaycastAll),
                                            Icall(&Physics_get_gravity),
                                            Icall(&Physics_set_gravity),
                                            Icall(&Physics_IgnoreLayerCollision),
                                            Icall(&Physics_GetIgnoreLayerCollision),
                                            Icall(&Physics_IgnoreCollision),
                                            Icall(&Rigidbody_set_position),
                                            Icall(&Rigidbody_get_rotation),
                                            Icall(&Rigidbody_set_rotation),
                                            Icall(&Rigidbody_AddForceAtPosition),
                                            Icall(&Rigidbody_AddExplosionForce),
                                            Icall(&Rigidbody_GetPointVelocity),
                                            Icall(&Rigidbody_GetRelativePointVelocity),
                                            Icall(&Rigidbody_MovePosition),
                                            Icall(&Rigidbody_MoveRotation),
                                            Icall(&Physics_RaycastNonAlloc),
                                            Icall(&Physics_CapsuleCast),
                                            Icall(&Physics_CapsuleCastAll),
                                            Icall(&Physics_CapsuleCastNonAlloc),
                                            Icall(&Physics_BoxCast),
                                            Icall(&Physics_BoxCastAll),
                                            Icall(&Physics_BoxCastNonAlloc),
                                            Icall(&Physics_OverlapSphere),
                                            Icall(&Physics_OverlapSphereNonAlloc),
                                            Icall(&Physics_OverlapBox),
                                            Icall(&Physics_OverlapBoxNonAlloc),
                                            Icall(&Physics_OverlapCapsule),
                                            Icall(&Physics_OverlapCapsuleNonAlloc),
                                            Icall(&Physics_CheckSphere),
                                            Icall(&Physics_CheckBox),
                                            Icall(&Physics_CheckCapsule),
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
                                            Icall(&Joint_GetCurrentForces),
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
                                            Icall(&Rigidbody_SweepTest),
                                            Icall(&Rigidbody_SweepTestAll),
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
                                            Icall(&ScriptRecord<Tavlo::ConfigurableJoint, SoftJointLimitSpring, &Tavlo::ConfigurableJoint::GetLinearLimitSpring>),
                                            Icall(&SetScriptRecord<Tavlo::ConfigurableJoint, SoftJointLimitSpring, &Tavlo::ConfigurableJoint::SetLinearLimitSpring>),
                                            Icall(&ScriptRecord<Tavlo::ConfigurableJoint, SoftJointLimitSpring, &Tavlo::ConfigurableJoint::GetAngularXLimitSpring>),
                                            Icall(&SetScriptRecord<Tavlo::ConfigurableJoint, SoftJointLimitSpring, &Tavlo::ConfigurableJoint::SetAngularXLimitSpring>),
                                            Icall(&ScriptRecord<Tavlo::ConfigurableJoint, SoftJointLimitSpring, &Tavlo::ConfigurableJoint::GetAngularYZLimitSpring>),
                                            Icall(&SetScriptRecord<Tavlo::ConfigurableJoint, SoftJointLimitSpring, &Tavlo::ConfigurableJoint::SetAngularYZLimitSpring>),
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
                                            Icall(&MeshCollider_get_sharedMesh),
                                            Icall(&MeshCollider_set_sharedMesh),
                                            Icall(&ScriptValue<MeshCollider, bool, &MeshCollider::GetConvex>),
                                            Icall(&SetScriptValue<MeshCollider, bool, &MeshCollider::SetConvex>),
                                            Icall(&ScriptValue<MeshCollider, bool, &MeshCollider::GetInflateMesh>),
                                            Icall(&SetScriptValue<MeshCollider, bool, &MeshCollider::SetInflateMesh>),
                                            Icall(&ScriptValue<MeshCollider, float, &MeshCollider::GetSkinWidth>),
                                            Icall(&SetScriptValue<MeshCollider, float, &MeshCollider::SetSkinWidth>),
                                            Icall(&CharacterController_Move),
                                            Icall(&CharacterController_SimpleMove),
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
                                            Icall(&ScriptValue<CharacterController, float, &CharacterController::GetMinMoveDistance>),
                                            Icall(&SetScriptValue<CharacterController, float, &CharacterController::SetMinMoveDistance>),
                                            Icall(&ScriptValue<CharacterController, bool, &CharacterController::GetDetectCollisions>),
                                            Icall(&SetScriptValue<CharacterController, bool, &CharacterController::SetDetectCollisions>),
                                            Icall(&ScriptValue<CharacterController, bool, &CharacterController::GetEnableOverlapRecovery>),
                                            Icall(&SetScriptValue<CharacterController, bool, &CharacterController::SetEnableOverlapRecovery>),
                                            nullptr};
static_assert(sizeof(s_Physics_IcallNames) == sizeof(s_Physics_IcallFuncs), "one function per name");
} // namespace

void RegisterPhysicsInternalCalls()
{
    RegisterInternalCallArrays(s_Physics_IcallNames, s_Physics_IcallFuncs);
}
