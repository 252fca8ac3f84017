#pragma once
// The 2D rigid body component: owns one solver body while its game object is active, holds the
// stored body settings and applies them, moves the body for scripts (velocities, forces, one-step
// moves) and follows its transform's changes. The manager steps the world, writes the poses back
// and interpolates them through the body's movement state. Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/PPtr.h"

struct RootMotionData;
class b2Body;
class b2Joint;
struct RaycastHit2D;
struct b2BodyMassSettings;
class Collider2D;
class PhysicsMaterial2D;
class Rigidbody2D;

// A body's interpolation poses and its pending one-step moves; also the manager's interpolation
// list node.
struct RigidbodyMovementState2D
{
    explicit RigidbodyMovementState2D(Rigidbody2D* owner) : node(this), owner(owner) {}

    ListNode<RigidbodyMovementState2D> node;
    Rigidbody2D* owner;
    Vector3f m_PreviousPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_PreviousRotation = Quaternionf::identity();
    Vector3f m_CurrentPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_CurrentRotation = Quaternionf::identity();
    Vector3f m_StepPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_StepRotation = Quaternionf::identity();
    Vector2f m_SavedLinearVelocity = Vector2f(0.0f, 0.0f);
    float m_SavedAngularVelocity = 0.0f;
    bool m_WritingTransform = false;
    bool m_InterpolationReady = false;
    bool m_LinearMovePending = false;
    bool m_AngularMovePending = false;

    // Counts the changes of any body's interpolation inputs (poses, readiness, simulation, mode,
    // solver body): a pass over many bodies keeps what it read of them while the count stands.
    static uint32_t GetChangeCount() { return s_ChangeCount; }
    static void NoteChange() { ++s_ChangeCount; }

    // Copies the step pose into the previous pose: the coming step blends from there.
    void SetInterpolationState();
    // Clears readiness; with resetPoses previous and step poses become the current one.
    void ResetInterpolationState(bool resetPoses);
    void SetLinearMoveState(const Vector2f& target);
    void SetAngularMoveState(float targetRadians);
    void ResetLinearMoveState();
    void ResetAngularMoveState();

private:
    static uint32_t s_ChangeCount;
};

class Rigidbody2D : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(Rigidbody2D, Tavlo::Component)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum BodyType
    {
        kDynamic = 0,
        kKinematic = 1,
        kStatic = 2
    };
    enum Interpolation
    {
        kNoInterpolation = 0,
        kInterpolate = 1,
        kExtrapolate = 2
    };
    enum SleepMode
    {
        kNeverSleep = 0,
        kStartAwake = 1,
        kStartAsleep = 2
    };
    enum CollisionDetectionMode
    {
        kDiscrete = 0,
        kContinuous = 1
    };
    enum Constraints
    {
        kFreezePositionX = 1,
        kFreezePositionY = 2,
        kFreezeRotation = 4
    };
    enum ForceMode
    {
        kForce = 0,
        kImpulse = 1
    };
    enum
    {
        kVersion = 4
    };

    Rigidbody2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Rigidbody2D() override;
    void MainThreadCleanup() override;

    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void Deactivate(DeactivateOperation operation) override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    b2Body* GetBody() const { return m_Body; }
    RigidbodyMovementState2D& GetMovementState() { return m_MovementState; }
    ListNode<Rigidbody2D>& GetUpdateNode() { return m_UpdateNode; }

    BodyType GetBodyType() const { return BodyType(m_BodyType); }
    void SetBodyType(BodyType type);
    bool GetSimulated() const { return m_Simulated; }
    void SetSimulated(bool simulated);
    bool GetUseFullKinematicContacts() const { return m_UseFullKinematicContacts; }
    void SetUseFullKinematicContacts(bool flag);
    bool GetUseAutoMass() const { return m_UseAutoMass; }
    void SetUseAutoMass(bool flag);
    float GetMass() const { return m_Mass; }
    void SetMass(float mass);
    float GetDrag() const { return m_LinearDrag; }
    void SetDrag(float drag);
    float GetAngularDrag() const { return m_AngularDrag; }
    void SetAngularDrag(float drag);
    float GetGravityScale() const { return m_GravityScale; }
    void SetGravityScale(float scale);
    CollisionDetectionMode GetCollisionDetectionMode() const { return CollisionDetectionMode(m_CollisionDetection); }
    // Continuous bodies are the solver's bullets.
    void SetCollisionDetectionMode(CollisionDetectionMode mode);
    Interpolation GetInterpolation() const { return Interpolation(m_Interpolate); }
    void SetInterpolation(Interpolation mode);
    SleepMode GetSleepMode() const { return SleepMode(m_SleepingMode); }
    void SetSleepMode(SleepMode mode);
    int GetConstraints() const { return m_Constraints; }
    void SetConstraints(int constraints);
    bool GetFreezeRotation() const { return (m_Constraints & kFreezeRotation) != 0; }
    void SetFreezeRotation(bool freeze);

    Vector2f GetPosition() const;
    void SetPosition(const Vector2f& position);
    // Degrees.
    float GetRotation() const;
    void SetRotation(float degrees);
    // While a move is pending, the velocity it saved.
    Vector2f GetVelocity() const;
    void SetVelocity(const Vector2f& velocity);
    // Degrees per second.
    float GetAngularVelocity() const;
    void SetAngularVelocity(float degreesPerSecond);
    void AddForce(const Vector2f& force, ForceMode mode);
    void AddTorque(float torque, ForceMode mode);
    // The force turned by the body's angle first.
    void AddRelativeForce(const Vector2f& force, ForceMode mode);
    // At a world point: the force and its torque about the centre of mass.
    void AddForceAtPosition(const Vector2f& force, const Vector2f& position, ForceMode mode);

    // Local and world centre of mass, (0, 0) without a body or for a static one.
    Vector2f GetCenterOfMass() const;
    Vector2f GetWorldCenterOfMass() const;
    // Kept as the explicit centre of mass (only with a body); the mass data are computed again.
    void SetCenterOfMass(const Vector2f& center);
    float GetInertia() const;
    // Kept, clamped, as the explicit inertia (only with a body); the mass data are computed again.
    void SetInertia(float inertia);
    void MovePosition(const Vector2f& target);
    void MoveRotation(float degrees);
    // An Animator's root motion: a kinematic body moves by it at once; another is given the velocity
    // that makes the move in this update (its vertical part blended with the fall by the gravity
    // weight) and turns to the target in one step. Marks the motion applied.
    void ApplyRootMotionBuiltin(RootMotionData* motion);

    bool IsAwake() const;
    // False without a body, as IsAwake is.
    bool IsSleeping() const { return m_Body != nullptr && !IsAwake(); }
    void WakeUp();
    void Sleep();
    // The scripts' Sleep (true) and WakeUp (false).
    void SetSleeping(bool sleeping) { sleeping ? Sleep() : WakeUp(); }
    // A dynamic body is kinematic while dragged; its stored type stays.
    void SetDragBehaviour(bool dragging);

    // Between world and body space by the body's origin and angle; (0, 0) without a body.
    Vector2f GetPoint(const Vector2f& worldPoint) const;
    Vector2f GetRelativePoint(const Vector2f& localPoint) const;
    Vector2f GetVector(const Vector2f& worldVector) const;
    Vector2f GetRelativeVector(const Vector2f& localVector) const;
    // The body's velocity at a world or body-local point; (0, 0) without a body or for a static one.
    Vector2f GetPointVelocity(const Vector2f& worldPoint) const;
    Vector2f GetRelativePointVelocity(const Vector2f& localPoint) const;

    // The handler of the transform-changed message (mask: 1 position, 2 rotation, 8 scale, 32
    // animated physics, 64 parent).
    void TransformChanged(int mask);
    // A body whose position or angle is not finite is put back at the origin, its joints made again.
    void CorrectBodyState();
    // Every joint component attached to the body makes its solver joint again (forgetting what it
    // kept over re-creations when the world is not playing).
    void RecreateJoints();
    // Rebuilds the ground joints that hold frozen x and y positions (none for a static body).
    void UpdateConstraints();
    // The solver's automatic mass, written back after a mass reset.
    void SetAutoMassFromSolver(float mass);
    // The explicit centre of mass and inertia the solver's mass reset reads.
    void GetExplicitMassSettings(b2BodyMassSettings& settings) const;

    PhysicsMaterial2D* GetMaterial() const;
    // Every attached collider re-resolves its friction and bounciness.
    void SetMaterial(const PPtr<PhysicsMaterial2D>& material);

    // Appends each distinct collider with a fixture on the body; returns how many.
    int GetAttachedColliders(dynamic_array<Collider2D*>& colliders) const;
    bool IsTouching(Collider2D* collider) const;
    bool IsTouchingLayers(int layerMask) const;
    bool OverlapPoint(const Vector2f& point) const;
    // Every attached collider swept along the direction (its siblings ignored, against the layers its
    // own collides with): at most n hits of all of them, nearest first; 0 without colliders.
    int Cast(const Vector2f& direction, float distance, RaycastHit2D* hits, int n);
    // Attached colliders filter their contacts again (a static body also wakes what it touches),
    // then the body wakes.
    void RecalculateContacts();
    // The first rigid body on the object or above it whose object is active, leaving out excluded.
    static Rigidbody2D* FindRigidbody(const GameObject& go, const Rigidbody2D* excluded);
    // Makes the solver body when there is none (joints ask for their bodies this way).
    void Create();

private:
    friend struct RigidbodyMovementState2D;
    friend class Physics2DManager;

    // Joint components on the body lose their solver joints, forgetting their kept state when
    // destroying.
    void Cleanup(bool destroying);
    // Every enabled collider on the object and below builds again: the nearest body may be this one.
    void InformCollidersOfNewBody();
    // The colliders on this body move to the next usable body (or the ground), or go when the
    // object is inactive.
    void DetachColliders();
    // Rebuilds the attached colliders keeping their collision records.
    void RecreateAttachedColliders();
    void ApplyBodySettings();
    void ResetMass();
    void ResetPoses();

    int m_BodyType;
    bool m_Simulated;
    bool m_UseFullKinematicContacts;
    bool m_UseAutoMass;
    float m_Mass;
    float m_LinearDrag;
    float m_AngularDrag;
    float m_GravityScale;
    PPtr<PhysicsMaterial2D> m_Material;
    int m_Interpolate;
    int m_SleepingMode;
    int m_CollisionDetection;
    int m_Constraints;

    bool m_UseExplicitCenterOfMass = false;
    bool m_UseExplicitInertia = false;
    Vector2f m_ExplicitCenterOfMass = Vector2f(0.0f, 0.0f);
    float m_ExplicitInertia = 1.0f;
    b2Body* m_Body = nullptr;
    b2Joint* m_XConstraint = nullptr;
    b2Joint* m_YConstraint = nullptr;
    ListNode<Rigidbody2D> m_UpdateNode;
    RigidbodyMovementState2D m_MovementState;
};
