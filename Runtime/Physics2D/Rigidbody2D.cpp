/*
 * Ties one solver body to a game object: Create builds it from the stored settings and the
 * transform's pose, then has the colliders below rebuilt onto it, and Cleanup takes the same links
 * apart before the body goes. Setters store a value and pass it on when a body exists, so a
 * component without one still keeps its settings. Move requests lend the body a velocity for a
 * step while the real velocity and drag wait in the movement state. Transform messages bring
 * outside pose changes in, and the solver calls back through hooks for mass and frozen axes.
 */
#include "Runtime/Physics2D/Rigidbody2D.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Solver/b2WheelJoint.h"
#include "Runtime/Physics2D/Solver/b2World.h"
#include "Runtime/Player/TimeManager.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(Rigidbody2D, "Rigidbody2D", "", 50, kClassSealed, &Rigidbody2D::InitializeClass,
                                 nullptr, nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Rigidbody2D)

namespace
{
// The floor keeps a stored mass or inertia above 0, so that its inverse stays finite.
constexpr float kBodyMassFloor = 0.0001f;
constexpr float kBodyLimit = 1000000.0f;

// A stored or scripted NaN takes the default: the solver would otherwise reset the body each step.
float ClampOr(float value, float low, float high, float fallback)
{
    if (std::isnan(value))
        return fallback;
    // Infinities need no test of their own: the comparisons send them to low or high.
    return value < low ? low : (value > high ? high : value);
}

b2BodyType SolverType(int bodyType)
{
    switch (bodyType)
    {
    case Rigidbody2D::kDynamic:
        return b2_dynamicBody;
    case Rigidbody2D::kKinematic:
        return b2_kinematicBody;
    default:
        return b2_staticBody;
    }
}

Rigidbody2D* OwnerOf(void* userData)
{
    return static_cast<Rigidbody2D*>(userData);
}

bool GetOwnerMassSettings(void* userData, b2BodyMassSettings* settings);
void SetOwnerAutoMass(void* userData, float mass);
// Called back by the solver, for any body it holds; one with null user data has no component and
// is passed over.
void UpdateOwnerConstraints(void* userData)
{
    if (userData != nullptr)
        OwnerOf(userData)->UpdateConstraints();
}

void OnTransformChanged(void* receiver, int, MessageData& data)
{
    static_cast<Rigidbody2D*>(receiver)->TransformChanged(data.GetData<int>());
}

// A change of layer can change what the body should rest on, so a sleeping body is woken to find
// out.
void OnLayersChanged(void* receiver, int, MessageData&)
{
    static_cast<Rigidbody2D*>(receiver)->WakeUp();
}

void OnAnimatorMoveBuiltin(void* receiver, int, MessageData& data)
{
    static_cast<Rigidbody2D*>(receiver)->ApplyRootMotionBuiltin(data.GetData<RootMotionData*>());
}

float FixedDeltaTime()
{
    return GetTimeManager().GetFixedDeltaTime();
}
} // namespace

namespace
{
// Fills the mass request for the component behind a body: its mass, whether that is to be
// computed, and the explicit centre and inertia with their flags. False means that the body has no
// component and settings was left untouched.
bool GetOwnerMassSettings(void* userData, b2BodyMassSettings* settings)
{
    if (userData == nullptr)
        return false;
    const Rigidbody2D& owner = *OwnerOf(userData);
    settings->mass = owner.GetMass();
    settings->useAutoMass = owner.GetUseAutoMass();
    owner.GetExplicitMassSettings(*settings);
    return true;
}

void SetOwnerAutoMass(void* userData, float mass)
{
    if (userData != nullptr)
        OwnerOf(userData)->SetAutoMassFromSolver(mass);
}
} // namespace

// Static, so one count covers the movement states of all bodies.
uint32_t RigidbodyMovementState2D::s_ChangeCount = 0;

// After this call the previous and the step pose are equal until a new step pose is stored. It
// therefore belongs before that store; called afterwards, it would lose the distance that
// interpolation blends over.
void RigidbodyMovementState2D::SetInterpolationState()
{
    RigidbodyMovementState2D::NoteChange();
    m_PreviousPosition = m_StepPosition;
    m_PreviousRotation = m_StepRotation;
    m_InterpolationReady = true;
}

// Without resetPoses the ready flag alone is dropped and the poses stay. With it all three poses
// collapse onto the current one, so the caller must have set m_CurrentPosition and
// m_CurrentRotation first.
void RigidbodyMovementState2D::ResetInterpolationState(bool resetPoses)
{
    RigidbodyMovementState2D::NoteChange();
    m_InterpolationReady = false;
    if (resetPoses)
    {
        m_PreviousPosition = m_StepPosition = m_CurrentPosition;
        m_PreviousRotation = m_StepRotation = m_CurrentRotation;
    }
}

// Moves by velocity, not by placing the body, so it travels through the step and meets what is in
// its way. The counterpart is ResetLinearMoveState, which gives the saved velocity and the drag
// back.
void RigidbodyMovementState2D::SetLinearMoveState(const Vector2f& target)
{
    b2Body* body = owner->m_Body;
    if (body == nullptr)
        return;
    // A second request before the first has ended must not save again: the body then carries the
    // first move's velocity, and the real one would be lost.
    if (!m_LinearMovePending)
        m_SavedLinearVelocity = Vector2f(body->GetLinearVelocity().x, body->GetLinearVelocity().y);
    if (body->GetType() != b2_staticBody)
    {
        const float dt = FixedDeltaTime();
        // The velocity that covers the distance in one fixed step: from x 1 to x 2 with a step of
        // 0.02 seconds it is 50 units per second.
        const b2Vec2 v((target.x - body->GetPosition().x) / dt, (target.y - body->GetPosition().y) / dt);
        if (v.x != 0.0f || v.y != 0.0f)
            body->SetAwake(true);
        body->SetLinearVelocity(v);
    }
    // Drag would slow the body within the step and leave it short of the target.
    body->m_linearDamping = 0.0f;
    m_LinearMovePending = true;
}

void RigidbodyMovementState2D::SetAngularMoveState(float targetRadians)
{
    b2Body* body = owner->m_Body;
    if (body == nullptr)
        return;
    float delta = targetRadians - body->GetAngle();
    // Wraps the difference to at most half a turn either way, so the body takes the short way
    // round: from 350 to 10 degrees the raw -340 becomes 20.
    delta = std::atan2(std::sin(delta), std::cos(delta));
    if (!m_AngularMovePending)
        m_SavedAngularVelocity = body->GetAngularVelocity();
    // A static body, or one with frozen rotation, gets no spin, yet the move still counts as
    // pending and its damping is held at 0 until the reset.
    if (body->GetType() != b2_staticBody && (body->m_flags & b2Body::e_fixedRotationFlag) == 0)
    {
        const float w = delta / FixedDeltaTime();
        if (w != 0.0f)
            body->SetAwake(true);
        body->SetAngularVelocity(w);
    }
    body->m_angularDamping = 0.0f;
    m_AngularMovePending = true;
}

// Ends a linear move; without one pending it does nothing, so callers need not ask first. The flag
// is cleared even when the body is gone.
void RigidbodyMovementState2D::ResetLinearMoveState()
{
    if (!m_LinearMovePending)
        return;
    m_LinearMovePending = false;
    b2Body* body = owner->m_Body;
    if (body == nullptr)
        return;
    if (body->GetType() != b2_staticBody)
    {
        // A saved velocity of zero does not wake the body, so one that came to rest during the
        // move may stay asleep.
        if (m_SavedLinearVelocity.x != 0.0f || m_SavedLinearVelocity.y != 0.0f)
            body->SetAwake(true);
        body->SetLinearVelocity(b2Vec2(m_SavedLinearVelocity.x, m_SavedLinearVelocity.y));
    }
    // The drag comes from the component, not from a saved copy, so a SetDrag made during the move
    // takes effect here.
    body->m_linearDamping = owner->m_LinearDrag;
}

// The angular twin of ResetLinearMoveState. A body whose rotation is frozen by now gets its
// damping back but not the saved spin.
void RigidbodyMovementState2D::ResetAngularMoveState()
{
    if (!m_AngularMovePending)
        return;
    m_AngularMovePending = false;
    b2Body* body = owner->m_Body;
    if (body == nullptr)
        return;
    if (body->GetType() != b2_staticBody && (body->m_flags & b2Body::e_fixedRotationFlag) == 0)
    {
        if (m_SavedAngularVelocity != 0.0f)
            body->SetAwake(true);
        body->SetAngularVelocity(m_SavedAngularVelocity);
    }
    body->m_angularDamping = owner->m_AngularDrag;
}

Rigidbody2D::Rigidbody2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Component(label, mode), m_UpdateNode(this), m_MovementState(this)
{
    // Gives the serialized fields their defaults before any data is read; a virtual call in a
    // constructor lands on this class's own version.
    Reset();
}

// The body leaves the world and the manager's lists in the main-thread step of its destruction:
// the destructor may run on the deletion thread while the world steps.
Rigidbody2D::~Rigidbody2D() = default;

void Rigidbody2D::MainThreadCleanup()
{
    Cleanup(true);
    Component::MainThreadCleanup();
}

void Rigidbody2D::InitializeClass()
{
    // Static because the solver is given the table's address, not its contents.
    static const b2BodyOwnerHooks hooks = {&GetOwnerMassSettings, &SetOwnerAutoMass, &UpdateOwnerConstraints};
    b2SetBodyOwnerHooks(&hooks);
    // Hosts that bring the classes up before the messages are numbered register them later.
    MessageHandler& handler = MessageHandler::Get();
    // The record passed last names the payload that the callback reads, and the two must agree: an
    // int mask here, a RootMotionData pointer for the animator, and none for the layer change.
    if (MessageIdentifier::kTransformChanged.messageID >= 0)
        handler.RegisterMessageCallback(TypeOf<Rigidbody2D>(), MessageIdentifier::kTransformChanged,
                                        &OnTransformChanged, GetBuiltinTypeRecord("int"));
    if (MessageIdentifier::kLayerChanged.messageID >= 0)
        handler.RegisterMessageCallback(TypeOf<Rigidbody2D>(), MessageIdentifier::kLayerChanged, &OnLayersChanged,
                                        nullptr);
    if (MessageIdentifier::kAnimatorMoveBuiltin.messageID >= 0)
        handler.RegisterMessageCallback(TypeOf<Rigidbody2D>(), MessageIdentifier::kAnimatorMoveBuiltin,
                                        &OnAnimatorMoveBuiltin, GetBuiltinTypeRecord("RootMotionData"));
}

// Sets the fields alone. A live body sees them when AwakeFromLoad runs ApplyBodySettings.
void Rigidbody2D::Reset()
{
    RigidbodyMovementState2D::NoteChange();
    Super::Reset();
    m_BodyType = kDynamic;
    m_Simulated = true;
    m_UseFullKinematicContacts = false;
    m_UseAutoMass = false;
    m_Mass = 1.0f;
    m_LinearDrag = 0.0f;
    m_AngularDrag = 0.05f;
    m_GravityScale = 1.0f;
    m_Material = PPtr<PhysicsMaterial2D>();
    m_Interpolate = kNoInterpolation;
    m_SleepingMode = kStartAwake;
    m_CollisionDetection = kDiscrete;
    m_Constraints = 0;
}

void Rigidbody2D::CheckConsistency()
{
    Super::CheckConsistency();
    // 3 is no body type, yet would give the solver a static body that does not count as static.
    if (m_BodyType < 0 || m_BodyType >= 3)
        m_BodyType = kDynamic;
    // A mass of 0 becomes 0.0001, one of 5,000,000 becomes 1,000,000, and NaN becomes 1.
    m_Mass = ClampOr(m_Mass, kBodyMassFloor, kBodyLimit, 1.0f);
    m_LinearDrag = ClampOr(m_LinearDrag, 0.0f, kBodyLimit, 0.0f);
    m_AngularDrag = ClampOr(m_AngularDrag, 0.0f, kBodyLimit, 0.05f);
    m_GravityScale = ClampOr(m_GravityScale, -kBodyLimit, kBodyLimit, 1.0f);
    if (m_Interpolate < 0 || m_Interpolate >= 3)
        m_Interpolate = kNoInterpolation;
    if (m_SleepingMode < 0 || m_SleepingMode >= 3)
        m_SleepingMode = kStartAwake;
    if (m_CollisionDetection < 0 || m_CollisionDetection >= 2)
        m_CollisionDetection = kDiscrete;
}

// Reads and writes the settings in a fixed order and converts two older layouts on the way. The
// explicit centre of mass and inertia are not among them, so they are not carried by the stored
// data.
template<class TransferFunction>
void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    RigidbodyMovementState2D::NoteChange();
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    // True for any read, whatever its age; the version tests below decide whether the data is old.
    const bool old = transfer.IsReading();
    // Up to version 3 the type was a single flag that could tell kinematic from dynamic, so such
    // data does not load as static.
    if (old && transfer.IsVersionSmallerOrEqual(3))
    {
        bool kinematic = false;
        transfer.Transfer(kinematic, "m_IsKinematic");
        m_BodyType = kinematic ? kKinematic : kDynamic;
    }
    else
        transfer.Transfer(m_BodyType, "m_BodyType");
    transfer.Transfer(m_Simulated, "m_Simulated");
    transfer.Transfer(m_UseFullKinematicContacts, "m_UseFullKinematicContacts");
    transfer.Transfer(m_UseAutoMass, "m_UseAutoMass");
    // Three bools precede this, and the floats that follow start on a four-byte boundary.
    transfer.Align();
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_LinearDrag, "m_LinearDrag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_GravityScale, "m_GravityScale");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Transfer(m_SleepingMode, "m_SleepingMode");
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
    transfer.Transfer(m_Constraints, "m_Constraints");
    if (old && transfer.IsVersionSmallerOrEqual(1))
    {
        bool fixedAngle = false;
        transfer.Transfer(fixedAngle, "m_FixedAngle");
        // The old flag decides the rotation bit alone, in both directions; the other constraint
        // bits read above are kept.
        m_Constraints = fixedAngle ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation);
    }
}

void Rigidbody2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    RigidbodyMovementState2D::NoteChange();
    Super::AwakeFromLoad(mode);
    // Says that Create is about to be tried, not that it worked: a missing or locked world leaves
    // m_Body null, which the test further down catches.
    const bool created = m_Body == nullptr && IsActive();
    if (created)
        Create();
    else if (m_Body != nullptr)
        ApplyBodySettings();
    if (m_Body == nullptr)
        return;
    // Created from code: the colliders below attach to this body (Create has told them when the
    // body is new).
    if ((mode & 4) != 0 && !created)
        InformCollidersOfNewBody();
    // Materials are brought up to date on the colliders before the contacts are recalculated, so
    // that the contacts can pick up the new values.
    if (mode == kDefaultAwakeFromLoad || (mode & 4) != 0 || (mode & 16) != 0)
    {
        dynamic_array<Collider2D*> attached(kMemTempAlloc);
        GetAttachedColliders(attached);
        for (Collider2D* collider : attached)
            collider->UpdateColliderMaterialState();
        RecalculateContacts();
    }
}

void Rigidbody2D::Deactivate(DeactivateOperation operation)
{
    // The flag tells the joints whether their objects are being destroyed or merely switched off.
    // After a plain deactivation, AwakeFromLoad builds a new body once the object is active again.
    Cleanup(operation == kWillDestroySingleComponentDeactivate || operation == kWillDestroyGameObjectDeactivate);
    Super::Deactivate(operation);
}

void Rigidbody2D::Create()
{
    RigidbodyMovementState2D::NoteChange();
    if (m_Body != nullptr)
        return;
    b2World* world = GetPhysicsWorld2D();
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    // The solver does not accept new bodies while it is stepping, so a call from inside a step
    // leaves the component without a body.
    if (world == nullptr || transform == nullptr || world->IsLocked())
        return;
    const Vector3f position = transform->GetPosition();
    const Quaternionf rotation = transform->GetRotation();
    b2BodyDef def;
    def.type = SolverType(m_BodyType);
    def.position = b2Vec2(position.x, position.y);
    // The body holds an x, a y and one angle. The full position and rotation are kept in the
    // movement state below, where the rest would otherwise be lost.
    def.angle = QuaternionToAngle2D(rotation);
    def.linearDamping = m_LinearDrag;
    def.angularDamping = m_AngularDrag;
    def.gravityScale = m_GravityScale;
    def.fixedRotation = (m_Constraints & kFreezeRotation) != 0;
    def.bullet = m_CollisionDetection == kContinuous;
    def.allowSleep = m_SleepingMode != kNeverSleep;
    def.awake = m_SleepingMode != kStartAsleep;
    // With simulation off the body still exists, so colliders and joints have something to attach
    // to.
    def.active = m_Simulated;
    // The way back from solver to component: the owner hooks cast this pointer to Rigidbody2D.
    def.userData = this;
    m_Body = world->CreateBody(&def);
    if (m_Body == nullptr)
        return;
    // From here on m_Body is set, which ResetMass and the constraints need.
    ResetMass();
    m_MovementState.m_CurrentPosition = position;
    m_MovementState.m_CurrentRotation = rotation;
    // Copies the current pose into the other two, so it has to follow the two assignments above;
    // the first frames then have no stale pose to blend from.
    m_MovementState.ResetInterpolationState(true);
    if (Physics2DManager* manager = GetPhysicsManager2D())
        manager->AddRigidbodyUpdates(*this);
    // Comes last, when the body has its settings and can take the fixtures of the colliders
    // rebuilt here.
    InformCollidersOfNewBody();
}

// Rebuilds the enabled colliders on this object and below it, walking the hierarchy with its own
// stack instead of recursion. It does not stop at a child that has a Rigidbody2D of its own, so
// colliders under that one are rebuilt as well. If the stack cannot grow the walk ends early.
void Rigidbody2D::InformCollidersOfNewBody()
{
    Transform* root = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    if (root == nullptr)
        return;
    dynamic_array<Transform*> pending(kMemTempAlloc);
    if (!pending.push_back(root))
        return;
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        // A loaded transform may have no game object: it holds no colliders, its children may.
        if (GameObject* go = transform->GetGameObjectPtr())
            for (int i = 0; i < go->GetComponentCount(); ++i)
            {
                Collider2D* collider = dynamic_pptr_cast<Collider2D>(go->GetComponentPtrAtIndex(i));
                if (collider != nullptr && collider->GetEnabled())
                    collider->RecreateCollider(false, nullptr);
            }
        for (int i = 0; i < transform->GetChildrenCount(); ++i)
            if (!pending.push_back(&transform->GetChild(i)))
                return;
    }
}

// Takes the colliders off a body that is about to go, so m_Body must still be set when this runs.
void Rigidbody2D::DetachColliders()
{
    // Rebuilding takes the fixtures off this body: gather their colliders first.
    dynamic_array<Collider2D*> attached(kMemTempAlloc);
    GetAttachedColliders(attached);
    // On an active object the colliders live on and are rebuilt with this body excluded from the
    // search, so they can land on a parent's body. On an inactive one they are just cleaned up.
    const bool active = GetGameObjectPtr() != nullptr && GetGameObject().IsActive();
    for (Collider2D* collider : attached)
    {
        if (active)
            collider->RecreateCollider(false, this);
        else
            collider->Cleanup(false);
    }
}

// The list is gathered before the first rebuild because rebuilding changes the fixture list that
// the gathering walks. No body is excluded, so the colliders can come back to this one.
void Rigidbody2D::RecreateAttachedColliders()
{
    dynamic_array<Collider2D*> attached(kMemTempAlloc);
    GetAttachedColliders(attached);
    for (Collider2D* collider : attached)
        collider->RecreateCollider(true, nullptr);
}

// Appends the colliders whose fixtures sit on the body and returns how many were added. Entries
// already in the array are neither removed nor added twice, and they do not count.
int Rigidbody2D::GetAttachedColliders(dynamic_array<Collider2D*>& colliders) const
{
    if (m_Body == nullptr)
        return 0;
    int count = 0;
    for (b2Fixture* fixture = m_Body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
    {
        Collider2D* collider = static_cast<Collider2D*>(fixture->GetUserData());
        // One collider can own several fixtures, so repeats are skipped: a polygon cut into 3
        // pieces plus a circle makes 4 fixtures but 2 colliders.
        if (collider == nullptr || std::find(colliders.begin(), colliders.end(), collider) != colliders.end())
            continue;
        // A failed push means the array could not grow; the colliders found so far are still
        // returned.
        if (!colliders.push_back(collider))
            break;
        ++count;
    }
    return count;
}

bool Rigidbody2D::IsTouching(Collider2D* collider) const
{
    if (collider == nullptr)
        return false;
    dynamic_array<Collider2D*> attached(kMemTempAlloc);
    GetAttachedColliders(attached);
    for (Collider2D* own : attached)
        if (own->IsTouching(collider))
            return true;
    return false;
}

// Like the other two queries here, true as soon as one attached collider says so. Without a body
// nothing is attached and the answer is false.
bool Rigidbody2D::IsTouchingLayers(int layerMask) const
{
    dynamic_array<Collider2D*> attached(kMemTempAlloc);
    GetAttachedColliders(attached);
    for (Collider2D* own : attached)
        if (own->IsTouchingLayers(layerMask))
            return true;
    return false;
}

bool Rigidbody2D::OverlapPoint(const Vector2f& point) const
{
    dynamic_array<Collider2D*> attached(kMemTempAlloc);
    GetAttachedColliders(attached);
    for (Collider2D* own : attached)
        if (own->OverlapPoint(point))
            return true;
    return false;
}

// Has the contacts of the attached colliders worked out again after a change of pose, type or
// material. Colliders that are disabled, used by an effector or without shapes are left out.
void Rigidbody2D::RecalculateContacts()
{
    if (m_Body == nullptr)
        return;
    dynamic_array<Collider2D*> attached(kMemTempAlloc);
    GetAttachedColliders(attached);
    for (Collider2D* collider : attached)
    {
        if (!collider->GetEnabled() || collider->GetUsedByEffector() || collider->GetShapeCount() == 0)
            continue;
        collider->RecalculateContacts();
        // A static body does not move, so waking it would achieve nothing; the bodies that touch
        // it are woken instead, or they would sleep on over a support that has changed.
        if (m_BodyType == kStatic)
            collider->WakeAllBodyContacts();
    }
    if (m_Body->GetType() != b2_staticBody)
        m_Body->SetAwake(true);
}

void Rigidbody2D::SetMaterial(const PPtr<PhysicsMaterial2D>& material)
{
    // Stored before the loop, so that colliders asking the body for its material during the update
    // get the new one.
    m_Material = material;
    dynamic_array<Collider2D*> attached(kMemTempAlloc);
    GetAttachedColliders(attached);
    for (Collider2D* collider : attached)
        collider->UpdateColliderMaterialState();
}

// The flag is set first, then the fixtures are rebuilt under it, then the contacts are worked out
// for the new fixtures.
void Rigidbody2D::SetUseFullKinematicContacts(bool flag)
{
    m_UseFullKinematicContacts = flag;
    RecreateAttachedColliders();
    RecalculateContacts();
}

PhysicsMaterial2D* Rigidbody2D::GetMaterial() const
{
    return m_Material;
}

// Finds the nearest active body from go upwards, go included. The excluded body and bodies on
// inactive objects are passed over and the walk goes on: with bodies on A and its child B, a
// collider below B gets A while B is excluded. Null means that no body is in charge.
Rigidbody2D* Rigidbody2D::FindRigidbody(const GameObject& go, const Rigidbody2D* excluded)
{
    for (Transform* t = go.QueryComponentTransform(); t != nullptr; t = t->GetParent())
    {
        // A loaded transform without a game object holds no body: the walk looks past it.
        const GameObject* owner = t->GetGameObjectPtr();
        Rigidbody2D* body = owner != nullptr ? owner->QueryComponent<Rigidbody2D>() : nullptr;
        if (body != nullptr && body != excluded && owner->IsActive())
            return body;
    }
    return nullptr;
}

namespace
{
// The joint components of the solver joints on a body, gathered first: cleaning one up unlinks
// its edge.
void CollectBodyJoints(b2Body* body, dynamic_array<Joint2D*>& joints)
{
    // The joints that hold frozen axes are made without user data, so they are not collected;
    // UpdateConstraints looks after those.
    for (b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next)
        if (edge->joint->m_userData != nullptr)
            joints.push_back(static_cast<Joint2D*>(edge->joint->m_userData));
}
} // namespace

// Casts each attached collider on its own, using the collision mask of that collider's layer, and
// merges the results. The array hits must have room for n records; the return value says how many
// were written.
int Rigidbody2D::Cast(const Vector2f& direction, float distance, RaycastHit2D* hits, int n)
{
    Physics2DManager* manager = GetPhysicsManager2D();
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    if (manager == nullptr || n <= 0 || GetAttachedColliders(colliders) == 0)
        return 0;
    Physics2DManager::HitArray found(kMemTempAlloc);
    for (Collider2D* collider : colliders)
        manager->ColliderCastAll(collider, direction, distance,
                                 int(manager->GetLayerCollisionMask(collider->GetGameObject().GetLayer())), true,
                                 found);
    // All hits are sorted before the cut to n. With n at 1 and hits at 0.7 from the first collider
    // and 0.2 from the second, the one at 0.2 is returned; stopping at the first hit found would
    // give 0.7. Hits with equal fractions come in no fixed order.
    std::sort(found.begin(), found.end(),
              [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
    const int count = std::min(n, int(found.size()));
    std::copy(found.begin(), found.begin() + count, hits);
    return count;
}

void Rigidbody2D::RecreateJoints()
{
    if (m_Body == nullptr)
        return;
    // Gathered before the loop, since recreating a joint changes the edge list of the body.
    dynamic_array<Joint2D*> joints(kMemTempAlloc);
    CollectBodyJoints(m_Body, joints);
    const bool reset = !IsWorldPlaying();
    for (Joint2D* joint : joints)
        joint->ReCreate(reset);
}

// Undoes Create. Deactivate and MainThreadCleanup can both reach it for one object; the second
// call finds m_Body null and stops after the list removals.
void Rigidbody2D::Cleanup(bool destroying)
{
    RigidbodyMovementState2D::NoteChange();
    Physics2DManager* manager = GetPhysicsManager2D();
    if (manager != nullptr)
        manager->RemoveRigidbodyUpdates(*this);
    // These come before the body test, so that no list keeps a node of a component that has no
    // body.
    m_UpdateNode.RemoveFromList();
    m_MovementState.node.RemoveFromList();
    // The moves are dropped, not reset: the body that would get its velocity back is going away.
    m_MovementState.m_LinearMovePending = m_MovementState.m_AngularMovePending = false;
    // The world destroys the body's joints with it.
    m_XConstraint = m_YConstraint = nullptr;
    if (m_Body == nullptr)
        return;
    // Runs while the colliders are still attached, before DetachColliders takes them off or moves
    // them to another body.
    if (manager != nullptr)
        manager->DestroyRigidbodyCollisions(this);
    DetachColliders();
    // Joint components on either side lose their solver joints before the body goes.
    dynamic_array<Joint2D*> joints(kMemTempAlloc);
    CollectBodyJoints(m_Body, joints);
    for (Joint2D* joint : joints)
        joint->Cleanup(destroying);
    // The world is renewed only when no body is left, so a live world is this body's; without one
    // the body went with it.
    if (b2World* world = GetPhysicsWorld2D())
        world->DestroyBody(m_Body);
    // Colliders and joints were released above while this pointer was valid; from now on the
    // methods treat the component as having no body.
    m_Body = nullptr;
}

// Brings a live body in line with all stored settings, after a load or a change of type.
void Rigidbody2D::ApplyBodySettings()
{
    if (m_Body == nullptr)
        return;
    if (m_Body->GetType() != SolverType(m_BodyType))
        m_Body->SetType(SolverType(m_BodyType));
    m_Body->m_linearDamping = m_LinearDrag;
    m_Body->m_angularDamping = m_AngularDrag;
    m_Body->m_gravityScale = m_GravityScale;
    m_Body->SetFixedRotation((m_Constraints & kFreezeRotation) != 0);
    m_Body->SetBullet(m_CollisionDetection == kContinuous);
    m_Body->SetSleepingAllowed(m_SleepingMode != kNeverSleep);
    // Switching a body on or off adds or removes its shapes in the collision search, so it is done
    // on a real change alone.
    if (m_Body->IsActive() != m_Simulated)
        m_Body->SetActive(m_Simulated);
    // Last, because mass and inertia depend on the type and the fixed rotation set above. It also
    // rebuilds the frozen axes.
    ResetMass();
}

// For a dynamic body this leads back into the component through the hooks: the solver asks for the
// mass settings, may report a computed mass and has the constraints updated.
void Rigidbody2D::ResetMass()
{
    if (m_Body == nullptr)
        return;
    m_Body->ResetMassData();
    // The solver re-applies the constraints only after a dynamic body's mass reset.
    if (m_Body->GetType() != b2_dynamicBody)
        UpdateConstraints();
}

// Removes the joints for the frozen axes and makes those the bits ask for. They are rebuilt
// instead of kept because they are anchored at the centre of mass, which shifts with pose and mass
// data.
void Rigidbody2D::UpdateConstraints()
{
    b2World* world = GetPhysicsWorld2D();
    if (m_Body == nullptr || world == nullptr || world->IsLocked())
        return;
    for (b2Joint** joint : {&m_XConstraint, &m_YConstraint})
        if (*joint != nullptr)
        {
            world->DestroyJoint(*joint);
            *joint = nullptr;
        }
    // A static body does not move anyway; its old joints are gone by now and none are made.
    b2Body* ground = GetPhysicsGroundBody2D();
    if (ground == nullptr || m_BodyType == kStatic)
        return;
    // Frozen x: the body slides along y only, at its centre of mass's x (and the same for y).
    const struct
    {
        int bit;
        b2Vec2 axis;
        b2Joint** joint;
    } constraints[] = {{kFreezePositionX, b2Vec2(0.0f, 1.0f), &m_XConstraint},
                       {kFreezePositionY, b2Vec2(1.0f, 0.0f), &m_YConstraint}};
    // The wheel joint lets the body slide along its axis and turn, and holds it across. A body
    // centred at (3, 5) with x frozen gets the axis (0, 1): y may change, x stays at 3. With both
    // bits set two joints pin the centre, and rotation stays free unless its own bit is set.
    for (const auto& c : constraints)
    {
        if ((m_Constraints & c.bit) == 0)
            continue;
        b2WheelJointDef def;
        def.Initialize(ground, m_Body, m_Body->GetWorldCenter(), c.axis);
        def.enableMotor = false;
        def.maxMotorTorque = 0.0f;
        def.motorSpeed = 0.0f;
        // A frequency of 0 switches the joint's spring off, so nothing pulls the body back along
        // the free axis; the damping ratio then has no effect.
        def.frequencyHz = 0.0f;
        def.dampingRatio = 0.7f;
        // With false the solver would drop contacts between this body and whatever is attached to
        // the ground body.
        def.collideConnected = true;
        *c.joint = world->CreateJoint(&def);
    }
}

// Writes the field directly. SetMass would refuse while auto-mass is on, and resetting the mass
// from here would restart the computation that is reporting.
void Rigidbody2D::SetAutoMassFromSolver(float mass)
{
    m_Mass = mass;
}

// Takes the transform's pose as the truth for all three poses and leaves the solver body where it
// is.
void Rigidbody2D::ResetPoses()
{
    RigidbodyMovementState2D::NoteChange();
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    if (transform == nullptr)
        return;
    m_MovementState.m_CurrentPosition = transform->GetPosition();
    m_MovementState.m_CurrentRotation = transform->GetRotation();
    m_MovementState.ResetInterpolationState(true);
}

void Rigidbody2D::SetBodyType(BodyType type)
{
    // A value outside the enum counts as dynamic, as CheckConsistency has it for loaded data.
    const int value = (type >= kDynamic && type <= kStatic) ? int(type) : int(kDynamic);
    if (value == m_BodyType)
        return;
    m_BodyType = value;
    // Ends pending moves while the solver body still has its old type, so the saved velocity and
    // the drag go back before the switch.
    m_MovementState.ResetLinearMoveState();
    m_MovementState.ResetAngularMoveState();
    // The fixtures' density and the contacts follow the new type; the records survive.
    RecreateAttachedColliders();
    // Follows the rebuild of the colliders, so the mass reset inside sees fixtures made for the
    // new type.
    ApplyBodySettings();
    ResetPoses();
    RecalculateContacts();
}

void Rigidbody2D::SetSimulated(bool simulated)
{
    RigidbodyMovementState2D::NoteChange();
    m_Simulated = simulated;
    if (m_Body != nullptr && m_Body->IsActive() != simulated)
        m_Body->SetActive(simulated);
}

// Switching it on lets the solver overwrite m_Mass at the reset; switching it off keeps the last
// value as the set mass.
void Rigidbody2D::SetUseAutoMass(bool flag)
{
    m_UseAutoMass = flag;
    ResetMass();
}

void Rigidbody2D::SetMass(float mass)
{
    // The solver's result would replace the value at the next mass reset, so it is refused with a
    // warning.
    if (m_UseAutoMass)
    {
        WarningStringObject("Mass cannot be set on the rigid-body when it is using auto-mass.", GetInstanceID());
        return;
    }
    m_Mass = ClampOr(mass, kBodyMassFloor, kBodyLimit, 1.0f);
    ResetMass();
}

void Rigidbody2D::SetDrag(float drag)
{
    m_LinearDrag = ClampOr(drag, 0.0f, kBodyLimit, 0.0f);
    // During a move the body's damping is held at 0. Writing it now would cut the move short, so
    // the field waits for ResetLinearMoveState; SetAngularDrag does the same for turning.
    if (m_Body != nullptr && !m_MovementState.m_LinearMovePending)
        m_Body->m_linearDamping = m_LinearDrag;
}

void Rigidbody2D::SetAngularDrag(float drag)
{
    m_AngularDrag = ClampOr(drag, 0.0f, kBodyLimit, 0.05f);
    if (m_Body != nullptr && !m_MovementState.m_AngularMovePending)
        m_Body->m_angularDamping = m_AngularDrag;
}

void Rigidbody2D::SetGravityScale(float scale)
{
    m_GravityScale = ClampOr(scale, -kBodyLimit, kBodyLimit, 1.0f);
    // Only a real change reaches the body, and only a pull that is not 0 wakes it.
    if (m_Body == nullptr || std::fabs(m_GravityScale - m_Body->m_gravityScale) <= 0.000001f)
        return;
    m_Body->m_gravityScale = m_GravityScale;
    if (m_GravityScale != 0.0f)
        m_Body->SetAwake(true);
}

void Rigidbody2D::SetCollisionDetectionMode(CollisionDetectionMode mode)
{
    m_CollisionDetection = mode == kContinuous ? int(kContinuous) : int(kDiscrete);
    if (m_Body != nullptr)
        m_Body->SetBullet(m_CollisionDetection == kContinuous);
}

void Rigidbody2D::SetInterpolation(Interpolation mode)
{
    RigidbodyMovementState2D::NoteChange();
    m_Interpolate = (mode >= kNoInterpolation && mode <= kExtrapolate) ? int(mode) : int(kNoInterpolation);
    // Starts the new mode from the transform's pose, with no poses left over from the old one.
    ResetPoses();
}

void Rigidbody2D::SetSleepMode(SleepMode mode)
{
    m_SleepingMode = (mode >= kNeverSleep && mode <= kStartAsleep) ? int(mode) : int(kStartAwake);
    // On a live body the one difference is whether it may sleep; starting awake or asleep matters
    // in Create alone.
    if (m_Body != nullptr)
        m_Body->SetSleepingAllowed(m_SleepingMode != kNeverSleep);
}

void Rigidbody2D::SetConstraints(int constraints)
{
    if (constraints == m_Constraints)
        return;
    m_Constraints = constraints;
    if (m_Body != nullptr)
    {
        // Rotation is frozen by a flag of the body, the two positions by joints that ResetMass
        // rebuilds.
        m_Body->SetFixedRotation((m_Constraints & kFreezeRotation) != 0);
        ResetMass(); // re-applies the constraints last
    }
    // The bits are stored despite the warning and take effect if the body later changes to another
    // type.
    if (m_Constraints != 0 && m_BodyType == kStatic)
        WarningStringObject("Cannot use 'constraints' on a static body.", GetInstanceID());
}

void Rigidbody2D::SetFreezeRotation(bool freeze)
{
    SetConstraints(freeze ? (m_Constraints | kFreezeRotation) : (m_Constraints & ~kFreezeRotation));
}

// Reads the solver's position, which can differ from the transform while that shows an
// interpolated pose. The transform answers when there is no body.
Vector2f Rigidbody2D::GetPosition() const
{
    if (m_Body != nullptr)
        return Vector2f(m_Body->GetPosition().x, m_Body->GetPosition().y);
    const Vector3f position = GetGameObject().QueryComponentTransform()->GetPosition();
    return Vector2f(position.x, position.y);
}

// Places the body at once, with no travel in between. Without a body nothing happens, not even to
// the transform. NaN becomes 0 and the rest is held within a million units.
void Rigidbody2D::SetPosition(const Vector2f& position)
{
    RigidbodyMovementState2D::NoteChange();
    if (m_Body == nullptr)
        return;
    // A pending move has to end first, or its velocity would carry the body away from the new
    // place.
    m_MovementState.ResetLinearMoveState();
    m_Body->SetTransform(
        b2Vec2(ClampOr(position.x, -kBodyLimit, kBodyLimit, 0.0f), ClampOr(position.y, -kBodyLimit, kBodyLimit, 0.0f)),
        m_Body->GetAngle());
    m_Body->SetAwake(true);
    // Stops interpolation from sweeping the object across the jump.
    m_MovementState.m_InterpolationReady = false;
}

float Rigidbody2D::GetRotation() const
{
    // The solver's angle is not wrapped: after two full turns it reads 720, not 0.
    if (m_Body != nullptr)
        return m_Body->GetAngle() * kRadiansToDegrees2D;
    return QuaternionToAngle2D(GetGameObject().QueryComponentTransform()->GetRotation()) * kRadiansToDegrees2D;
}

void Rigidbody2D::SetRotation(float degrees)
{
    RigidbodyMovementState2D::NoteChange();
    if (m_Body == nullptr)
        return;
    m_MovementState.ResetAngularMoveState();
    // The limit applies to degrees, before the conversion to radians.
    m_Body->SetTransform(m_Body->GetPosition(), ClampOr(degrees, -kBodyLimit, kBodyLimit, 0.0f) * kDegreesToRadians2D);
    m_Body->SetAwake(true);
    m_MovementState.m_InterpolationReady = false;
}

Vector2f Rigidbody2D::GetVelocity() const
{
    if (m_Body == nullptr || m_BodyType == kStatic)
        return Vector2f(0.0f, 0.0f);
    // During a move the body carries a borrowed velocity. A body going at (3, 0) and moved at (50,
    // 0) still reports (3, 0).
    if (m_MovementState.m_LinearMovePending)
        return m_MovementState.m_SavedLinearVelocity;
    return Vector2f(m_Body->GetLinearVelocity().x, m_Body->GetLinearVelocity().y);
}

void Rigidbody2D::SetVelocity(const Vector2f& velocity)
{
    if (m_BodyType == kStatic)
    {
        WarningStringObject("Cannot use 'velocity' on a static body.", GetInstanceID());
        return;
    }
    if (m_Body == nullptr)
        return;
    // During a move the velocity is the one the step ends with.
    if (m_MovementState.m_LinearMovePending)
    {
        m_MovementState.m_SavedLinearVelocity = velocity;
        return;
    }
    // Setting a zero velocity does not wake a sleeping body.
    if (velocity.x != 0.0f || velocity.y != 0.0f)
        m_Body->SetAwake(true);
    m_Body->SetLinearVelocity(b2Vec2(velocity.x, velocity.y));
}

float Rigidbody2D::GetAngularVelocity() const
{
    if (m_Body == nullptr || m_BodyType == kStatic)
        return 0.0f;
    // The saved spin is in radians as well, so one conversion serves both sources.
    const float w =
        m_MovementState.m_AngularMovePending ? m_MovementState.m_SavedAngularVelocity : m_Body->GetAngularVelocity();
    return w * kRadiansToDegrees2D;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond)
{
    if (m_BodyType == kStatic)
    {
        WarningStringObject("Cannot use 'angularVelocity' on a static body.", GetInstanceID());
        return;
    }
    if (m_Body == nullptr)
        return;
    const float w = degreesPerSecond * kDegreesToRadians2D;
    if (m_MovementState.m_AngularMovePending)
    {
        m_MovementState.m_SavedAngularVelocity = w;
        return;
    }
    // A frozen rotation keeps its angular velocity as it is.
    if (m_Body->GetType() == b2_staticBody || (m_Body->m_flags & b2Body::e_fixedRotationFlag) != 0)
        return;
    if (w != 0.0f)
        m_Body->SetAwake(true);
    m_Body->SetAngularVelocity(w);
}

// Acts on dynamic bodies alone. An impulse changes the velocity at once, a force is summed up
// until the solver's step uses it.
void Rigidbody2D::AddForce(const Vector2f& force, ForceMode mode)
{
    if (m_Body == nullptr || m_BodyType != kDynamic)
        return;
    m_Body->SetAwake(true);
    if (!m_Body->IsAwake())
        return;
    if (mode == kImpulse)
        m_Body->m_linearVelocity += m_Body->m_invMass * b2Vec2(force.x, force.y);
    else
        m_Body->m_force += b2Vec2(force.x, force.y);
}

void Rigidbody2D::AddTorque(float torque, ForceMode mode)
{
    if (m_Body == nullptr || m_BodyType != kDynamic)
        return;
    m_Body->SetAwake(true);
    if (!m_Body->IsAwake())
        return;
    if (mode == kImpulse)
        m_Body->m_angularVelocity += m_Body->m_invI * torque;
    else
        m_Body->m_torque += torque;
}

void Rigidbody2D::AddRelativeForce(const Vector2f& force, ForceMode mode)
{
    if (m_Body == nullptr)
        return;
    // Turns the force from the body's frame into the world's: at 90 degrees (1, 0) becomes (0, 1).
    // AddForce then checks the type and wakes the body.
    const b2Vec2 turned = b2Mul(b2Rot(m_Body->GetAngle()), b2Vec2(force.x, force.y));
    AddForce(Vector2f(turned.x, turned.y), mode);
}

void Rigidbody2D::AddForceAtPosition(const Vector2f& force, const Vector2f& position, ForceMode mode)
{
    if (m_Body == nullptr || m_BodyType != kDynamic)
        return;
    m_Body->SetAwake(true);
    if (!m_Body->IsAwake())
        return;
    const b2Vec2 f(force.x, force.y);
    // The part that turns the body is the arm from the centre of mass crossed with the force: 2
    // units to the right with a force of (0, 3) gives a torque of 6. A force through the centre
    // gives 0.
    const float torque = b2Cross(b2Vec2(position.x, position.y) - m_Body->GetWorldCenter(), f);
    if (mode == kImpulse)
    {
        m_Body->m_linearVelocity += m_Body->m_invMass * f;
        m_Body->m_angularVelocity += m_Body->m_invI * torque;
    }
    else
    {
        m_Body->m_force += f;
        m_Body->m_torque += torque;
    }
}

Vector2f Rigidbody2D::GetCenterOfMass() const
{
    if (m_Body == nullptr || m_BodyType == kStatic)
        return Vector2f(0.0f, 0.0f);
    const b2Vec2 c = m_Body->GetLocalCenter();
    return Vector2f(c.x, c.y);
}

// A static body answers (0, 0) here too, not its place in the world.
Vector2f Rigidbody2D::GetWorldCenterOfMass() const
{
    if (m_Body == nullptr || m_BodyType == kStatic)
        return Vector2f(0.0f, 0.0f);
    const b2Vec2 c = m_Body->GetWorldCenter();
    return Vector2f(c.x, c.y);
}

// From now on each mass reset hands the solver this point, in the body's frame, in place of the
// centre found from the fixtures. Without a body the call is dropped and not remembered.
void Rigidbody2D::SetCenterOfMass(const Vector2f& center)
{
    if (m_Body == nullptr)
        return;
    m_ExplicitCenterOfMass = center;
    m_UseExplicitCenterOfMass = true;
    ResetMass();
}

float Rigidbody2D::GetInertia() const
{
    if (m_Body == nullptr || m_BodyType == kStatic)
        return 0.0f;
    // An explicit inertia is returned as it was set, even if the solver uses 0 because rotation is
    // frozen.
    return m_UseExplicitInertia ? m_ExplicitInertia : m_Body->GetInertia();
}

void Rigidbody2D::SetInertia(float inertia)
{
    if (m_Body == nullptr)
        return;
    m_ExplicitInertia = ClampOr(inertia, kBodyMassFloor, kBodyLimit, 1.0f);
    m_UseExplicitInertia = true;
    ResetMass();
}

void Rigidbody2D::GetExplicitMassSettings(b2BodyMassSettings& settings) const
{
    settings.useExplicitCenter = m_UseExplicitCenterOfMass;
    settings.explicitCenter = b2Vec2(m_ExplicitCenterOfMass.x, m_ExplicitCenterOfMass.y);
    settings.useExplicitInertia = m_UseExplicitInertia;
    settings.explicitInertia = m_ExplicitInertia;
}

// Does not move the body itself: it sets the velocity that gets it there within the next step.
// With several calls before that step the last target wins.
void Rigidbody2D::MovePosition(const Vector2f& target)
{
    if (m_BodyType == kStatic)
    {
        WarningStringObject("Cannot use 'MovePosition' on a static body.", GetInstanceID());
        return;
    }
    m_MovementState.SetLinearMoveState(target);
}

void Rigidbody2D::MoveRotation(float degrees)
{
    if (m_BodyType == kStatic)
    {
        WarningStringObject("Cannot use 'MoveRotation' on a static body.", GetInstanceID());
        return;
    }
    m_MovementState.SetAngularMoveState(degrees * kDegreesToRadians2D);
}

bool Rigidbody2D::IsAwake() const
{
    return m_Body != nullptr && m_Body->IsAwake();
}

void Rigidbody2D::WakeUp()
{
    if (m_Body != nullptr)
        m_Body->SetAwake(true);
}

// The solver clears velocity and forces when it puts a body to sleep, so waking it later does not
// resume the old motion.
void Rigidbody2D::Sleep()
{
    if (m_Body != nullptr)
        m_Body->SetAwake(false);
}

// Changes the solver's type alone. m_BodyType stays dynamic, so the checks in this class still
// pass, and the next ApplyBodySettings would turn the body back.
void Rigidbody2D::SetDragBehaviour(bool dragging)
{
    if (m_Body == nullptr || m_BodyType != kDynamic)
        return;
    m_Body->SetType(dragging ? b2_kinematicBody : b2_dynamicBody);
}

namespace
{
b2Vec2 ToSolver(const Vector2f& v)
{
    return b2Vec2(v.x, v.y);
}

Vector2f FromSolver(const b2Vec2& v)
{
    return Vector2f(v.x, v.y);
}
} // namespace

// World to body frame, position included: for a body at (2, 0) turned by 90 degrees the point (2,
// 3) becomes (3, 0). GetRelativePoint is the inverse.
Vector2f Rigidbody2D::GetPoint(const Vector2f& worldPoint) const
{
    return m_Body != nullptr ? FromSolver(b2MulT(m_Body->GetTransform(), ToSolver(worldPoint))) : Vector2f(0.0f, 0.0f);
}

Vector2f Rigidbody2D::GetRelativePoint(const Vector2f& localPoint) const
{
    return m_Body != nullptr ? FromSolver(b2Mul(m_Body->GetTransform(), ToSolver(localPoint))) : Vector2f(0.0f, 0.0f);
}

// Uses the rotation alone, so the body's position does not matter: at 90 degrees (0, 3) becomes
// (3, 0). This suits directions and velocities, not points.
Vector2f Rigidbody2D::GetVector(const Vector2f& worldVector) const
{
    return m_Body != nullptr ? FromSolver(b2MulT(m_Body->GetTransform().q, ToSolver(worldVector)))
                             : Vector2f(0.0f, 0.0f);
}

Vector2f Rigidbody2D::GetRelativeVector(const Vector2f& localVector) const
{
    return m_Body != nullptr ? FromSolver(b2Mul(m_Body->GetTransform().q, ToSolver(localVector)))
                             : Vector2f(0.0f, 0.0f);
}

// Linear velocity plus spin times arm: at (1, 0) and 2 radians per second, a point 3 above the
// centre of mass moves at (-5, 0). It reads the live velocity, so during a move it includes the
// borrowed one that GetVelocity hides.
Vector2f Rigidbody2D::GetPointVelocity(const Vector2f& worldPoint) const
{
    if (m_Body == nullptr || m_BodyType == kStatic)
        return Vector2f(0.0f, 0.0f);
    const b2Vec2 arm = ToSolver(worldPoint) - m_Body->GetWorldCenter();
    return FromSolver(m_Body->GetLinearVelocity() + b2Cross(m_Body->GetAngularVelocity(), arm));
}

Vector2f Rigidbody2D::GetRelativePointVelocity(const Vector2f& localPoint) const
{
    return m_Body != nullptr ? GetPointVelocity(GetRelativePoint(localPoint)) : Vector2f(0.0f, 0.0f);
}

// Carries a change of the transform over to the body. In the mask, 1 stands for position, 2 for
// rotation and 8 for scale; 32 asks for a move instead of a jump.
void Rigidbody2D::TransformChanged(int mask)
{
    if (m_Body == nullptr)
        return;
    const Physics2DManager* manager = GetPhysicsManager2D();
    // With transform messages off, changes pass for a kinematic or a sleeping dynamic body,
    // provided m_WritingTransform is not set. For an awake dynamic body the solver's pose leads,
    // and taking the transform back would undo its motion.
    if (manager != nullptr && !manager->GetTransformMessageEnabled() &&
        (m_BodyType == kStatic || m_MovementState.m_WritingTransform || (IsAwake() && m_BodyType != kKinematic)))
        return;
    if ((mask & 64) != 0 && manager != nullptr)
        GetPhysicsManager2D()->AddRigidbodyUpdates(*this);
    const bool useMove = (mask & 32) != 0 && m_Body->GetType() != b2_staticBody;
    Transform& transform = *GetGameObject().QueryComponentTransform();
    const Vector3f position = transform.GetPosition();
    const Quaternionf rotation = transform.GetRotation();
    bool teleport = (mask & 1) != 0;
    // While interpolating, a position message may repeat the pose already known. Only a difference
    // above 0.0001 on x or y counts as a jump, so an echo does not put the body back on the
    // blended pose.
    if (teleport && m_MovementState.m_InterpolationReady && m_Interpolate == kInterpolate)
        teleport = std::fabs(position.x - m_MovementState.m_CurrentPosition.x) > 0.0001f ||
                   std::fabs(position.y - m_MovementState.m_CurrentPosition.y) > 0.0001f;
    if ((mask & 3) == 0)
    {
        // A scale change moves the joints' anchors.
        if ((mask & 8) != 0)
            RecreateJoints();
        return;
    }
    RigidbodyMovementState2D::NoteChange();
    m_MovementState.m_CurrentPosition = position;
    m_MovementState.m_CurrentRotation = rotation;
    // The part that did not change comes from the body: for a pure rotation the transform's
    // position may be an interpolated one and would pull the body back.
    const b2Vec2 target = (mask & 1) != 0 ? b2Vec2(position.x, position.y) : m_Body->GetPosition();
    const float angle = (mask & 2) != 0 ? QuaternionToAngle2D(rotation) : m_Body->GetAngle();
    // Neither a turn nor a real jump: the body stays where it is, and unless a move was asked for
    // the joints are built again.
    if ((mask & 2) == 0 && !teleport)
    {
        if (!useMove)
            RecreateJoints();
        return;
    }
    if (useMove)
    {
        MovePosition(Vector2f(target.x, target.y));
        MoveRotation(angle * kRadiansToDegrees2D);
        return;
    }
    m_Body->SetTransform(target, angle);
    // A moved body touches other things: its contacts are filtered again, a static one wakes what
    // rested on it, and the frozen axes hold at the new place.
    RecalculateContacts();
    UpdateConstraints();
    // With messages on, the change replaces what the body was doing: a jump drops the
    // interpolation poses, and a pending move ends for the part that was set. This comes after the
    // placing, so the restored velocity acts from the new pose.
    if (manager != nullptr && manager->GetTransformMessageEnabled())
    {
        if (teleport)
            m_MovementState.ResetInterpolationState(true);
        if ((mask & 1) != 0)
            m_MovementState.ResetLinearMoveState();
        if ((mask & 2) != 0)
            m_MovementState.ResetAngularMoveState();
    }
    // Joints take the body's new pose as their own.
    RecreateJoints();
}

// Puts the body at the world's origin, unturned and at rest; the transform is not written here.
// The joints are rebuilt because the poses they were made for no longer hold.
void Rigidbody2D::CorrectBodyState()
{
    if (m_Body == nullptr)
        return;
    m_Body->SetTransform(b2Vec2(0.0f, 0.0f), 0.0f);
    if (m_Body->GetType() != b2_staticBody)
    {
        m_Body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
        if ((m_Body->m_flags & b2Body::e_fixedRotationFlag) == 0)
            m_Body->SetAngularVelocity(0.0f);
    }
    RecreateJoints();
}

// Applies one frame of animated root motion. A kinematic body is placed directly, a dynamic one
// gets a velocity and a rotation move, so it still collides. m_DidApply keeps the same motion from
// being applied twice and stays unset when the body is missing or static.
void Rigidbody2D::ApplyRootMotionBuiltin(RootMotionData* motion)
{
    if (motion == nullptr || m_Body == nullptr || m_BodyType == kStatic || motion->m_DidApply)
        return;
    const float targetAngle = QuaternionToAngle2D(motion->m_TargetRotation);
    if (m_BodyType == kKinematic)
    {
        const b2Vec2 origin = m_Body->GetPosition();
        m_Body->SetTransform(origin + b2Vec2(motion->m_DeltaPosition.x, motion->m_DeltaPosition.y), targetAngle);
    }
    else
    {
        const Quaternionf rotation = GetGameObject().QueryComponentTransform()->GetRotation();
        // The conjugate is the inverse for a unit quaternion, which a transform's rotation is
        // expected to be.
        const Quaternionf inverse = Conjugate(rotation);
        const Vector2f velocity = GetVelocity();
        // Turns the frame's displacement into a velocity: 0.1 units in 0.02 seconds is 5 units per
        // second. It divides by the frame's time, not the fixed step, because the animation
        // advanced by that much.
        const Vector3f rate = motion->m_DeltaPosition * TimeManager::CalcInvDeltaTime(GetTimeManager().GetDeltaTime());
        const float weight = motion->m_GravityWeight;
        if (m_GravityScale > 0.0f && m_BodyType == kDynamic)
        {
            m_Body->SetAwake(true);
            if (m_Body->IsAwake())
            {
                const Vector2f gravity = GetPhysics2DSettings().GetGravity();
                // Cancels the share of gravity that the animation takes over. With weight 0, mass
                // 2, gravity scale 1 and gravity -9.81 the force is 19.62 upwards, the whole pull;
                // with weight 1 it is 0 and the body falls freely.
                const float scale = -(1.0f - weight) * m_GravityScale * m_Mass;
                m_Body->m_force += b2Vec2(gravity.x * scale, gravity.y * scale);
            }
        }
        if (m_Body->GetType() != b2_staticBody)
        {
            // In the body's own frame the animation's vertical move blends with the fall it has.
            const Vector3f local = RotateVectorByQuat(inverse, rate);
            const float fall = RotateVectorByQuat(inverse, Vector3f(velocity.x, velocity.y, 0.0f)).y;
            // Sideways motion is all the animation's. Upwards, with weight 0.25, an animated 2 and
            // a fall of -4 give 0.75 * 2 + 0.25 * -4 = 0.5.
            const Vector3f moved =
                RotateVectorByQuat(rotation, Vector3f(local.x, (1.0f - weight) * local.y + weight * fall, local.z));
            const b2Vec2 v(moved.x, moved.y);
            if (v.x != 0.0f || v.y != 0.0f)
                m_Body->SetAwake(true);
            m_Body->SetLinearVelocity(v);
        }
        // The angle is reached through the spin of the next step, and the body's own spin comes
        // back when that move is reset.
        MoveRotation(targetAngle * kRadiansToDegrees2D);
    }
    m_Body->SetAwake(true);
    motion->m_DidApply = true;
}
