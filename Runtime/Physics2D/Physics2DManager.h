#pragma once
// The 2D physics manager (the module's IPhysics2D) and the single world state: the solver world
// with its static ground body, stepped in every fixed update with the project's settings, its
// bodies written back to their transforms parents first, and interpolated between steps. The world
// state is made and dropped by the settings class's hooks. Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Modules/Interfaces/IPhysics2D.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/RaycastHit2D.h"
#include "Runtime/Physics2D/Solver/b2WorldCallbacks.h"

class b2Body;
class b2World;
class Collider2D;
class Effector2D;
class Joint2D;
class Rigidbody2D;
class Transform;
struct RigidbodyMovementState2D;
struct Vector2f;
struct Vector3f;

namespace Tavlo
{
class Type;
}

// The world's contact filter: enabled colliders, a dynamic body (or full kinematic contacts, or a
// trigger), the layer matrix and the ignored pairs.
class ContactFilter2D : public b2ContactFilter
{
public:
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override;
};

class Physics2DManager : public IPhysics2D
{
public:
    enum
    {
        kDepthLists = 64
    };
    using RigidbodyList = ListNode<Rigidbody2D>::List;
    using InterpolationList = ListNode<RigidbodyMovementState2D>::List;
    using JointList = ListNode<Joint2D>::List;
    using EffectorList = ListNode<Effector2D>::List;

    Physics2DManager();
    ~Physics2DManager() override;

    void FixedUpdate() override;
    void DynamicUpdate() override;
    MonoObject* ConvertCollision2DToScripting(Collision2D* collision) override;
    // The nearest collider that the 3D ray meets where it crosses the collider's depth.
    bool Raycast(const Ray& ray, float distance, int layerMask, RaycastHit2D& hit) override;
    // The hit collider's body's object, else the collider's own.
    GameObject* GetGameObjectForRaycastHit(const RaycastHit2D& hit) override;

    // Queries (Physics2DQueries.cpp): they read the world and never wake or move a body. Bounded
    // forms write at most n hits and return the number written; All forms return the array's count
    // (rays and lines append to it, the rest replace its contents). Depths bound the colliders'
    // transform z; a collider is reported once per query.
    using HitArray = dynamic_array<RaycastHit2D>;
    using ColliderArray = dynamic_array<Collider2D*>;
    int Raycast(const Vector2f& origin, const Vector2f& direction, float distance, int layerMask, float minDepth,
                float maxDepth, Collider2D* ignore, bool startInside, RaycastHit2D* hits, int n);
    int RaycastAll(const Vector2f& origin, const Vector2f& direction, float distance, int layerMask, float minDepth,
                   float maxDepth, Collider2D* ignore, bool startInside, HitArray& hits);
    int Linecast(const Vector2f& start, const Vector2f& end, int layerMask, float minDepth, float maxDepth,
                 Collider2D* ignore, bool startInside, RaycastHit2D* hits, int n);
    int LinecastAll(const Vector2f& start, const Vector2f& end, int layerMask, float minDepth, float maxDepth,
                    Collider2D* ignore, bool startInside, HitArray& hits);
    int GetRayIntersection(const Vector3f& origin, const Vector3f& direction, float distance, int layerMask,
                           Collider2D* ignore, RaycastHit2D* hits, int n);
    int GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, float distance, int layerMask,
                              Collider2D* ignore, HitArray& hits);
    // Shape casts: a circle, box or capsule (angles in degrees) swept along the direction; each
    // collider at the fraction where the shape first touches it, the normal pointing back at the
    // shape. With ignoreSiblings, fixtures on the ignored collider's body are skipped.
    int CircleCast(const Vector2f& origin, float radius, const Vector2f& direction, float distance, int layerMask,
                   float minDepth, float maxDepth, Collider2D* ignore, bool ignoreSiblings, RaycastHit2D* hits, int n);
    int CircleCastAll(const Vector2f& origin, float radius, const Vector2f& direction, float distance, int layerMask,
                      float minDepth, float maxDepth, Collider2D* ignore, bool ignoreSiblings, HitArray& hits);
    int BoxCast(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction, float distance,
                int layerMask, float minDepth, float maxDepth, Collider2D* ignore, bool ignoreSiblings,
                RaycastHit2D* hits, int n);
    int BoxCastAll(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction, float distance,
                   int layerMask, float minDepth, float maxDepth, Collider2D* ignore, bool ignoreSiblings,
                   HitArray& hits);
    int CapsuleCast(const Vector2f& origin, const Vector2f& size, int capsuleDirection, float angle,
                    const Vector2f& direction, float distance, int layerMask, float minDepth, float maxDepth,
                    Collider2D* ignore, bool ignoreSiblings, RaycastHit2D* hits, int n);
    int CapsuleCastAll(const Vector2f& origin, const Vector2f& size, int capsuleDirection, float angle,
                       const Vector2f& direction, float distance, int layerMask, float minDepth, float maxDepth,
                       Collider2D* ignore, bool ignoreSiblings, HitArray& hits);
    // The collider's own shapes swept from its body's pose along the direction (no depth bounds, the
    // collider itself ignored): each other collider once, at its nearest touch, nearest first. The
    // All form appends; a collider without fixtures gives 0.
    int ColliderCast(Collider2D* collider, const Vector2f& direction, float distance, int layerMask,
                     bool ignoreSiblings, RaycastHit2D* hits, int n);
    int ColliderCastAll(Collider2D* collider, const Vector2f& direction, float distance, int layerMask,
                        bool ignoreSiblings, HitArray& hits);
    // Overlaps: the single forms give the collider of lowest transform z, or null.
    Collider2D* OverlapPoint(const Vector2f& point, int layerMask, float minDepth, float maxDepth, Collider2D* ignore);
    int OverlapPointAll(const Vector2f& point, int layerMask, float minDepth, float maxDepth, Collider2D* ignore,
                        ColliderArray& colliders);
    Collider2D* OverlapCircle(const Vector2f& centre, float radius, int layerMask, float minDepth, float maxDepth,
                              Collider2D* ignore);
    int OverlapCircleAll(const Vector2f& centre, float radius, int layerMask, float minDepth, float maxDepth,
                         Collider2D* ignore, ColliderArray& colliders);
    Collider2D* OverlapBox(const Vector2f& centre, const Vector2f& size, float angle, int layerMask, float minDepth,
                           float maxDepth, Collider2D* ignore);
    int OverlapBoxAll(const Vector2f& centre, const Vector2f& size, float angle, int layerMask, float minDepth,
                      float maxDepth, Collider2D* ignore, ColliderArray& colliders);
    // Direction 0 is vertical, 1 horizontal.
    Collider2D* OverlapCapsule(const Vector2f& centre, const Vector2f& size, int direction, float angle, int layerMask,
                               float minDepth, float maxDepth, Collider2D* ignore);
    int OverlapCapsuleAll(const Vector2f& centre, const Vector2f& size, int direction, float angle, int layerMask,
                          float minDepth, float maxDepth, Collider2D* ignore, ColliderArray& colliders);

    // The particle modules' batched queries (Physics2DQueries.cpp): every lane's circle cast on
    // the whole depth range, and overlaps of the listed colliders only, without the candidate filter.
    void BatchIntersect(const dynamic_array<BatchedRaycast, 16>& raycasts, size_t rayCount,
                        dynamic_array<BatchedRaycastResult, 16>& results, int layerMask, int unused) override;
    int BatchOverlapInit(const PPtr<Tavlo::Component>* components, Collider2D** colliders, int count) override;
    void BatchOverlap(dynamic_array<BatchedOverlaps, 16>& overlaps, Collider2D** colliders, int count) override;

    // Files the body under its transform's depth (parents before children); a body is re-filed
    // when its parent changes.
    void AddRigidbodyUpdates(Rigidbody2D& body);
    void RemoveRigidbodyUpdates(Rigidbody2D& body);

    // The effectors that update their contacts after every step, in the order added; one added
    // again moves to the end.
    void AddEffectorUpdates(Effector2D* effector);
    void RemoveEffectorUpdates(Effector2D* effector);
    const EffectorList& GetEffectorUpdates() const { return m_EffectorUpdates; }

    // The joints whose break force or torque is finite, tested after every step in this order; a
    // joint added again moves to the end.
    void AddJointBreakLimitUpdates(Joint2D* joint);
    void RemoveJointBreakLimitUpdates(Joint2D* joint);
    const JointList& GetJointBreakLimitUpdates() const { return m_JointBreakLimitUpdates; }

    bool GetTransformMessageEnabled() const { return m_TransformMessageEnabled; }
    // Switches the transform-changed message of the collider classes.
    void SetTransformMessageEnabled(bool enabled);

    Vector2f GetRigidBodyVelocity(const Rigidbody2D& body) const override;
    bool IsRigidBodyKinematic(const Rigidbody2D& body) const override;

    const InterpolationList& GetInterpolationUpdates() const { return m_InterpolationUpdates; }

    // The listener and filter a new world is given.
    CollisionListener2D& GetCollisionListener() { return m_CollisionListener; }
    ContactFilter2D& GetContactFilter() { return m_ContactFilter; }
    void SetColliderCollisions(const Collider2D* collider, int mode)
    {
        m_CollisionListener.SetColliderCollisions(collider, mode);
    }
    void DestroyColliderCollisions(const Collider2D* collider);
    void DestroyRigidbodyCollisions(const Rigidbody2D* body) { m_CollisionListener.DestroyRigidbodyCollisions(body); }
    bool IsTouching(const Collider2D* a, const Collider2D* b) const { return m_CollisionListener.IsTouching(a, b); }
    bool IsTouchingLayers(const Collider2D* collider, int layerMask) const
    {
        return m_CollisionListener.IsTouchingLayers(collider, layerMask);
    }

    // Pairs that must not collide: a pair and its reverse are one; both colliders' contacts are
    // filtered again after a change.
    void IgnoreCollision(Collider2D* a, Collider2D* b, bool ignore);
    bool GetIgnoreCollision(Collider2D* a, Collider2D* b) const;
    void DestroyColliderIgnoreCollisions(const Collider2D* collider);
    const ColliderPairIndex2D& GetIgnoredPairIndex() const { return m_IgnoredPairIndex; }
    uint32_t GetLayerCollisionMask(int layer) const;

private:
    // The write-back's rotation of a root body, worked out before any body is written, so that the
    // bodies' arithmetic overlaps rather than waiting between their transform writes. It is used
    // only while its inputs (the solver angle and the transform's rotation) hold the very bits it
    // was made from: the rotation is a function of those alone.
    struct PlannedRotation2D
    {
        const Rigidbody2D* body;
        float angle;
        Quaternionf current;
        Quaternionf rotation;
        // What the write reads (the components, the solver body, the transform's pose), asked for
        // a few bodies before its turn.
        const void* components;
        const void* solverBody;
        const void* hierarchy;
        const void* pose;
    };
    void PlanRootRotations();
    void WriteBack(Rigidbody2D& body, const PlannedRotation2D* plan);
    // The interpolation list's states with their transforms, in list order, made again when the
    // list was rebuilt, lost a member or a transform anywhere went.
    void UpdateInterpolationRecords();
    struct InterpolationRecord2D;
    struct PlannedPose2D;
    // Whether the copies of the interpolation inputs still hold: no record, transform, body input
    // or awake flag changed since they were made.
    bool InterpolationPosesCurrent() const;
    void UpdateInterpolationPoses();
    // The interpolation read from the bodies themselves, from the given record on.
    void InterpolateLive(size_t first, float t, float elapsed);
    // After a write's listener changed the records: the first record not handled yet, once the
    // records are made again (the first handledCount of the old ones were handled).
    size_t ResumeInterpolation(size_t handledCount);
    static void PlanLivePose(const InterpolationRecord2D& record, float t, float elapsed, PlannedPose2D& plan);
    // Each listed joint whose reaction over the step exceeds a limit hears "OnJointBreak2D" on its
    // object and is destroyed.
    void UpdateJointBreaks(float dt);

    RigidbodyList m_RigidbodyUpdates[kDepthLists];
    InterpolationList m_InterpolationUpdates;
    JointList m_JointBreakLimitUpdates;
    EffectorList m_EffectorUpdates;
    dynamic_array<const Tavlo::Type*> m_ColliderTypes;
    dynamic_array<PlannedRotation2D> m_PlannedRotations;
    CollisionListener2D m_CollisionListener;
    ContactFilter2D m_ContactFilter;
    labelled_dense_hash_map<ColliderPair2D, uint32_t, ColliderPairHashFunctor, std::equal_to<ColliderPair2D>,
                            kMemPhysics2D>
        m_IgnoreCollisions;
    ColliderPairIndex2D m_IgnoredPairIndex;
    struct InterpolationRecord2D
    {
        RigidbodyMovementState2D* state;
        Transform* transform;
    };
    dynamic_array<InterpolationRecord2D> m_InterpolationRecords;
    // Per record, what the interpolation reads of its body, copied when a body's inputs change (a
    // step, a teleport, a setter, a body waking or falling asleep), so the pass of a frame reads
    // two arrays in order instead of each body's state, component and solver body.
    struct InterpolationPose2D
    {
        RigidbodyMovementState2D* state;
        Vector2f previousPosition;
        Vector2f stepPosition;
        Quaternionf previousRotation;
        Quaternionf stepRotation;
    };
    enum InterpolationPoseMode2D : uint32_t
    {
        kPoseNotWritten,
        kPoseBlended,
        // Extrapolated: reads the solver body's velocities, which every step changes.
        kPoseReadLive
    };
    // What a frame at the last pass's time reads of a record, apart from the copies.
    struct InterpolationCurrent2D
    {
        Transform* transform;
        // The z of the pose last stored in the state.
        float z;
        uint32_t mode;
        // A blended record's pose as the last whole pass worked it out: the same copies and the
        // same t give it again bit for bit, so a frame at that t writes it without blending.
        Vector2f position;
        Quaternionf rotation;
    };
    dynamic_array<InterpolationPose2D> m_InterpolationPoses;
    dynamic_array<InterpolationCurrent2D> m_InterpolationCurrents;
    uint32_t m_InterpolationPosesChanges = 0;
    uint32_t m_InterpolationPosesAwakeChanges = 0;
    bool m_InterpolationPosesValid = false;
    // Some record reads its body live (its pose is worked out in every frame).
    bool m_InterpolationPosesReadLive = false;
    // A whole pass stored the blended poses at this t since the copies were made: the states and
    // the records' current poses hold them, and the same t gives them again.
    bool m_InterpolationStoredValid = false;
    uint32_t m_InterpolationStoredTime = 0;
    uint32_t m_InterpolationRecordsCleanupCount = 0;
    bool m_InterpolationRecordsValid = false;
    bool m_TransformMessageEnabled = true;
    bool m_RigidbodyUpdatesChanged = true;
};

// The world state, made by the settings class's initialisation.
void InitializePhysicsManager2D();
void CleanupPhysicsManager2D();
// After a scene's objects are destroyed: a new world with the settings' gravity, but only when
// nothing but the bare ground body is left.
void RecreatePhysicsWorld2D();
b2World* GetPhysicsWorld2D();
b2Body* GetPhysicsGroundBody2D();
Physics2DManager* GetPhysicsManager2D();

// Angles cross scripts and stored fields in degrees and reach the solver in radians.
constexpr float kDegreesToRadians2D = 0.017453292f;
constexpr float kRadiansToDegrees2D = 57.29578f;

// The 2D angle of a transform's rotation (radians, about z).
struct Quaternionf;
float QuaternionToAngle2D(const Quaternionf& rotation);
// The rotation whose twist about z is angle while the tilt about x and y of current is kept.
Quaternionf RotationWithAngle2D(const Quaternionf& current, float angle);
