#pragma once
// Rigidbody (persistent class 54): the component that makes a game object a simulated body. It
// owns one dynamic actor of the physics kit, in the scene while its game object is active, keeps
// the stored settings (mass, drag, gravity, kinematic flag, freeze constraints, collision detection
// and interpolation modes) in step with it, and keeps actor and transform in step both ways: a
// transform edit teleports the actor (a kinematic body takes it as its target), and the physics
// manager writes simulated poses back to the transforms after each step, parents first.
//
// Without an SDK (physics off) the body stores its settings and makes no actor. The colliders of
// its game object and of descendants without a nearer body hang their shapes on its actor; with
// implicit values its centre of mass and inertia come from their solid shapes (a body without any
// has the mass m_Mass about its origin and the inertia (1, 1, 1)). Main thread.
#include <cstdint>
#include <vector>

#include "Kits/PhysX/PxPhysicsAPI.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Physics/RaycastHit.h"

class Rigidbody;
class MeshCollider;
struct RootMotionData;

// The place of an interpolated or extrapolated body in the physics manager's list, with the pose
// it had before the last step. While the reset flag is set (a new node, a teleport) the body is
// not moved between steps; each step clears it.
struct RigidbodyInterpolationNode
{
    RigidbodyInterpolationNode* previous = nullptr;
    RigidbodyInterpolationNode* next = nullptr;
    Vector3f previousPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf previousRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Rigidbody* body = nullptr;
    int32_t reset = 1;
};

class Rigidbody : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(Rigidbody, Tavlo::Component)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kVersion = 2
    };
    // Freeze bits of the constraints.
    enum
    {
        kFreezePositionX = 2,
        kFreezePositionY = 4,
        kFreezePositionZ = 8,
        kFreezeRotationX = 16,
        kFreezeRotationY = 32,
        kFreezeRotationZ = 64,
        kFreezeRotation = 112,
        kFreezePosition = 14
    };

    Rigidbody(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Rigidbody() override;

    static void InitializeClass();

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void MainThreadCleanup() override;
    void Deactivate(DeactivateOperation operation) override;
    // Writes the collision-report bits of the game object's messages into every shape.
    void SupportedMessagesDidChange(int mask) override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The actor is made (or moved in or out of the scene) keeping its state.
    void Create(bool inScene);
    physx::PxRigidDynamic* GetActor() const { return m_Actor; }
    bool IsInScene() const { return m_IsInScene; }

    void SetMass(float mass);
    float GetMass() const;
    void SetDrag(float drag);
    float GetDrag() const;
    void SetAngularDrag(float drag);
    float GetAngularDrag() const;
    void SetUseGravity(bool use);
    bool GetUseGravity() const;
    // Switching re-creates the body's non-convex mesh colliders, which have a shape only while it
    // is kinematic.
    void SetIsKinematic(bool kinematic);
    void AddNonConvexMesh(MeshCollider& collider);
    void RemoveNonConvexMesh(MeshCollider& collider);
    const std::vector<MeshCollider*>& GetNonConvexMeshes() const { return m_NonConvexMeshes; }
    bool GetIsKinematic() const { return m_IsKinematic; }
    void SetConstraints(int constraints);
    int GetConstraints() const { return m_Constraints; }
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    // 0 discrete, 1 continuous against static shapes, 2 also against dynamic ones: the colliders'
    // shapes are made again with the new filter bits.
    void SetCollisionDetectionMode(int mode);
    void SetFreezeRotation(bool freeze);
    bool GetFreezeRotation() const { return (m_Constraints & kFreezeRotation) == kFreezeRotation; }
    // Explicit values replace what the shapes give until reset.
    void SetCenterOfMass(const Vector3f& center);
    Vector3f GetCenterOfMass() const;
    void ResetCenterOfMass();
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    Quaternionf GetInertiaTensorRotation() const;
    void ResetInertiaTensor();
    // Mass and inertia from the solid shapes at this density (the stored mass is left as it is).
    void SetDensity(float density);
    Vector3f GetWorldCenterOfMass() const;
    void SetSolverIterations(int iterations);
    int GetSolverIterations() const;
    void SetSolverVelocityIterations(int iterations);
    int GetSolverVelocityIterations() const;
    // The kit refuses a value that is not finite or is negative and keeps the old one.
    void SetSleepThreshold(float threshold);
    float GetSleepThreshold() const;
    void SetMaxAngularVelocity(float velocity);
    float GetMaxAngularVelocity() const;
    void SetMaxDepenetrationVelocity(float velocity);
    float GetMaxDepenetrationVelocity() const;
    void Sleep();
    // 0 none, 1 interpolate, 2 extrapolate.
    int GetInterpolation() const { return m_Interpolate; }
    void SetInterpolation(int mode);
    void UpdateInterpolationNode();
    RigidbodyInterpolationNode* GetInterpolationNode() const { return m_InterpolationNode; }
    Vector3f GetAngularVelocity() const;
    // World components of frozen rotation axes are zeroed.
    void SetAngularVelocity(const Vector3f& velocity);
    void SetInertiaTensor(const Vector3f& tensor);
    Vector3f GetInertiaTensor() const;
    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    bool IsSleeping() const;
    void WakeUp();
    // A force of the engine's mode (0 force, 1 impulse, 2 velocity change, 5 acceleration; any
    // other is a force) in world or body space. Nothing happens out of the scene, for a zero
    // vector or on a kinematic body; otherwise the body wakes.
    void AddForce(const Vector3f& force, int mode);
    void AddRelativeForce(const Vector3f& force, int mode);
    // A torque of the same modes and guards, passed on unchanged (world or body space).
    void AddTorque(const Vector3f& torque, int mode);
    void AddRelativeTorque(const Vector3f& torque, int mode);
    // A world force at a world point (the same modes and guards): it also turns the body.
    void AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode);
    // A push away from the explosion's point (lowered by the upwards modifier) through the point of
    // the body's bounds nearest the explosion, weaker with distance and none beyond the radius.
    void AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier, int mode);
    // The point of the shapes' world bounds nearest the point and its squared distance (a body
    // without shapes: its world centre of mass).
    void ClosestPointOnBounds(const Vector3f& point, Vector3f& closest, float& sqrDistance) const;
    // World velocity of the body's point at a world position, or at an offset (world axes) from
    // the body's position.
    Vector3f GetPointVelocity(const Vector3f& point) const;
    Vector3f GetRelativePointVelocity(const Vector3f& offset) const;
    // The body's shapes moved together along the direction up to maxDistance, meeting the layers
    // its own layer collides with (every layer but 2 from a layer beyond 31) and triggers as the
    // interaction says: the nearest hit beyond the start, or all of them nearest first (the
    // manager's hit vector, held until its next collecting query). A body without an actor meets
    // nothing.
    bool SweepTest(const Vector3f& direction, float maxDistance, QueryTriggerInteraction interaction,
                   RaycastHit& hit) const;
    const std::vector<RaycastHit>& SweepTestAll(const Vector3f& direction, float maxDistance,
                                                QueryTriggerInteraction interaction) const;
    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    // Teleports (a kinematic body also takes the pose as its target). A rotation that is not
    // finite or not of unit length within 0.01 is refused with an error; a position that is not
    // finite is dropped, the pose kept.
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    // Moves: a kinematic body travels to the target over the next step, pushing what it meets;
    // a dynamic one is placed there. Refused as the teleports refuse.
    void MovePosition(const Vector3f& position);
    void MoveRotation(const Quaternionf& rotation);
    void Move(const Vector3f& position, const Quaternionf& rotation);
    // The "OnAnimatorMoveBuiltin" handler: an animator's root motion of this update moves the
    // body (once: the motion is marked applied).
    void ApplyRootMotionBuiltin(RootMotionData* motion);
    // A kinematic body's target in its scene, whole or one part of it (the other part kept from
    // the present target); a body that is not kinematic or in no scene takes none, nor does a
    // target that is not finite.
    void UpdateKinematicTarget(const physx::PxTransform& target);
    void UpdateKinematicTarget(const physx::PxQuat& rotation);
    void UpdateKinematicTarget(const physx::PxVec3& position);

    // Transform sync.
    void FetchPoseFromTransform();
    void TransformChanged(int mask);
    bool GetPoseFromTransform() const { return (m_StateBits & 1) != 0; }
    void ClearPoseFromTransform() { m_StateBits &= ~1; }
    // Holds frozen position axes at the transform's position and zeroes their velocity.
    void ApplyConstraints();
    void UpdateMassDistribution();
    // The vehicle the vehicles module built on this body and its index there (-1: none); the module
    // sets both. A collider that attached a shape asks for the vehicle to be rebuilt.
    void SetVehicle(void* vehicle, int index)
    {
        m_Vehicle = vehicle;
        m_VehicleIndex = index;
    }
    void* GetVehicle() const { return m_Vehicle; }
    int GetVehicleIndex() const { return m_VehicleIndex; }
    void InvalidateAssociatedVehicle();
    // Without collision detection the colliders' shapes carry the disabled bit: they meet nothing.
    void SetDetectCollisions(bool detect);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    static void WakeupPxActorIfPossible(physx::PxRigidDynamic* actor);

    // The physics manager's depth lists: this body's place.
    Rigidbody* m_SortedPrevious = nullptr;
    Rigidbody* m_SortedNext = nullptr;
    int m_SortedList = -1;

private:
    physx::PxForceMode::Enum RewriteForce(physx::PxVec3& vector, int mode) const;
    bool IsSoundRotation(const Quaternionf& rotation) const;
    physx::PxTransform KinematicTarget() const;
    void Teleport(const physx::PxTransform& pose, const physx::PxTransform& target);
    void MoveTo(const physx::PxTransform& kinematicTarget, const physx::PxTransform& pose);
    // Releases the actor; its colliders lose their shapes and, with recreateColliders, build them
    // again without this body (on another body or static).
    void CleanupInternal(bool recreateColliders);
    void RecreateActor(physx::PxRigidDynamic& actor, bool inScene);
    // m_Mass (held in range) to the actor: through the shapes while the tensor is implicit.
    void ApplyMass();
    // The colliders of the transform and of all its descendants build their shapes again.
    void RecreateCollidersBelow();

    physx::PxRigidDynamic* m_Actor = nullptr;
    float m_Mass = 1.0f;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.05f;
    bool m_IsInScene = false;
    bool m_ImplicitTensor = true;
    bool m_ImplicitCenterOfMass = true;
    bool m_UseGravity = true;
    bool m_IsKinematic = false;
    std::vector<MeshCollider*> m_NonConvexMeshes;
    int32_t m_Constraints = 0;
    int32_t m_CollisionDetection = 0;
    // The values the shapes were last built with.
    int32_t m_AppliedCollisionDetection = 0;
    bool m_DetectCollisions = true;
    bool m_AppliedDetectCollisions = true;
    uint8_t m_Interpolate = 0;
    int32_t m_StateBits = 0;
    RigidbodyInterpolationNode* m_InterpolationNode = nullptr;
    void* m_Vehicle = nullptr;
    void* m_VehicleOwned = nullptr; // the vehicles module's
    int32_t m_VehicleIndex = -1;
    // The vehicle's suspension follows a change of the body's mass or mass frame.
    void RefreshVehicle();
    void UpdateMassDistributionInternal();
};
