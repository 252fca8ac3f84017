/*
 * Ties the life of one solver joint to its component. The base destroys and re-creates m_Joint as
 * the component loads, becomes active or changes; a derived Create checks CanCreate, fills its own
 * definition with the help of ConfigureAnchors and ends in FinalizeCreateJoint, which adds the
 * bodies and links the joint back to the component. Values read from a file are clamped on
 * reading, and setters either write into the live joint or make it again. Cleanup has to come
 * before each new creation, since m_Joint holds a single joint.
 */
#include "Runtime/Physics2D/Joint2D.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/TransferNameConversions.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/b2DistanceJoint.h"
#include "Runtime/Physics2D/Solver/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/b2RopeJoint.h"
#include "Runtime/Physics2D/Solver/b2World.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(Joint2D, "Joint2D", "", 230, kClassAbstract, &Joint2D::InitializeClass, nullptr,
                                 nullptr);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Joint2D)
TAVLO_IMPLEMENT_CLASS(AnchoredJoint2D, "AnchoredJoint2D", "", 229, kClassAbstract);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AnchoredJoint2D)
TAVLO_IMPLEMENT_CLASS(DistanceJoint2D, "DistanceJoint2D", "", 232, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(DistanceJoint2D)
TAVLO_IMPLEMENT_CLASS(HingeJoint2D, "HingeJoint2D", "", 233, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(HingeJoint2D)

namespace
{
// Data of version 3 or lower is read with both auto-configure flags turned off, so its stored
// anchors and distance stand as written.
constexpr int kJointVersion = 4;

// A static body is put to sleep instead.
void WakeJointBody(b2Body* body)
{
    if (body->GetType() == b2_staticBody)
        body->PutToSleep();
    else
        body->WakeUp();
}
} // namespace

float SavedReferenceAngle2D::Or(const b2Body* bodyA, const b2Body* bodyB) const
{
    // Radians, as the solver counts them, and with the sign of Box2D's own reference angle.
    // Without a saved angle both bodies must exist, which CanCreate has established for the
    // callers.
    return valid ? angle : bodyB->GetAngle() - bodyA->GetAngle();
}

// ---- Joint2D ----

Joint2D::Joint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    // A call made during construction reaches no derived override, so this sets the base's fields
    // alone; the qualified name makes that plain.
    Joint2D::Reset();
}

// The solver joint and the break list go in MainThreadCleanup, before the object does.
Joint2D::~Joint2D() = default;

void Joint2D::InitializeClass()
{
    // Data that holds the flag under the name m_CollideConnected loads into m_EnableCollision, in
    // the derived classes too.
    RegisterAllowNameConversionInDerivedTypes("Joint2D", "m_CollideConnected", "m_EnableCollision");
}

void Joint2D::Reset()
{
    Super::Reset();
    m_EnableCollision = false;
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    // Infinity means no limit: with both limits infinite, AddBreakLimitsUpdate takes the joint off
    // the manager's list.
    m_BreakForce = std::numeric_limits<float>::infinity();
    m_BreakTorque = std::numeric_limits<float>::infinity();
    m_PreviousConnectedBody = 0;
}

void Joint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampFields();
}

void Joint2D::ClampFields()
{
    // NaN is tested first because std::max(0.0f, NaN) returns 0, which would turn an unreadable
    // limit into the tightest one instead of none.
    m_BreakForce = std::isnan(m_BreakForce) ? std::numeric_limits<float>::infinity() : std::max(0.0f, m_BreakForce);
    m_BreakTorque = std::isnan(m_BreakTorque) ? std::numeric_limits<float>::infinity() : std::max(0.0f, m_BreakTorque);
}

float Joint2D::StoredClamp(float value, float reset, float low, float high)
{
    // Only NaN takes the reset value. With reset 1 and a lower bound of 0.005, NaN gives 1 and
    // 0.001 gives 0.005.
    return std::isnan(value) ? reset : ClampJoint(value, low, high);
}

Vector2f Joint2D::StoredFinite(const Vector2f& value)
{
    // One bad component clears both: (3, NaN) becomes (0, 0), not (3, 0).
    return std::isfinite(value.x) && std::isfinite(value.y) ? value : Vector2f(0.0f, 0.0f);
}

JointMotor2D Joint2D::StoredMotor(const JointMotor2D& motor)
{
    // A default-constructed motor supplies the values that replace NaN, so the defaults are
    // written down in JointMotor2D alone.
    const JointMotor2D reset;
    JointMotor2D clamped;
    clamped.m_MotorSpeed = StoredClamp(motor.m_MotorSpeed, reset.m_MotorSpeed, -kJointLimit, kJointLimit);
    clamped.m_MaximumMotorForce = StoredClamp(motor.m_MaximumMotorForce, reset.m_MaximumMotorForce, 0.0f, kJointLimit);
    return clamped;
}

template<class TransferFunction>
void Joint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The derived Transfer methods test this version after their Super call, so one number covers
    // the layout of the base and the derived fields.
    transfer.SetVersion(kJointVersion);
    // A joint that always joins the ground keeps these only for the layout's sake.
    const TransferMetaFlags connection =
        UseConnectedBody() ? kNoTransferFlags : TransferMetaFlags(kHideInEditorMetaFlag);
    transfer.Transfer(m_EnableCollision, "m_EnableCollision", connection);
    // The padding after a one-byte flag lets the next field start aligned. The calls and their
    // order are the stored layout.
    transfer.Align();
    transfer.Transfer(m_ConnectedRigidBody, "m_ConnectedRigidBody", connection);
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
    // A file's values reach the solver without a consistency check after a plain read.
    if (transfer.IsReading())
        ClampFields();
}

Vector2f Joint2D::LossyScale2D(const GameObject& go)
{
    // Solver bodies have a position and a rotation but no scale, so anchors must be multiplied by
    // this before they are handed over. The z scale plays no part in 2D.
    const Vector3f scale = go.QueryComponentTransform()->GetWorldScaleLossy();
    return Vector2f(scale.x, scale.y);
}

bool Joint2D::IsActiveAndEnabled() const
{
    return GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && GetEnabled();
}

void Joint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    // Becoming added makes the solver joint (AddToManager).
    Super::AwakeFromLoad(mode);
    const int connected = m_ConnectedRigidBody.GetInstanceID();
    if (mode != kDefaultAwakeFromLoad && (mode & 4) == 0)
    {
        // In these modes a joint made by activation stays as it is. Only the connected body is
        // noted, so that a later load in place has something to compare with.
        m_PreviousConnectedBody = connected;
        return;
    }
    // Changed in place, or made from code: made again, forgetting what belonged to another body.
    Cleanup(connected != m_PreviousConnectedBody);
    // Super::AwakeFromLoad may already have made a joint; the Cleanup before this line removed it,
    // so no second one is left in the world.
    if (IsActiveAndEnabled())
        Create();
    m_PreviousConnectedBody = connected;
    if (mode != kDefaultAwakeFromLoad)
        return;
    // The collision flag may have changed.
    if (Rigidbody2D* own = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Rigidbody2D>() : nullptr)
        own->RecalculateContacts();
    // The flag decides whether the two joined bodies may touch, so the bodies at both ends filter
    // their contacts again.
    if (Rigidbody2D* other = FindConnectedBody())
        other->RecalculateContacts();
}

void Joint2D::Deactivate(DeactivateOperation operation)
{
    // Only coming destruction resets. Any other deactivation lets a derived Cleanup save its
    // reference angle, so a joint switched off and on again holds the same relative angle.
    Cleanup(operation == kWillDestroySingleComponentDeactivate || operation == kWillDestroyGameObjectDeactivate);
    Super::Deactivate(operation);
}

void Joint2D::AddToManager()
{
    // Create would overwrite m_Joint and leave an earlier joint behind in the world, so that one
    // goes first.
    Cleanup(false);
    if (IsActiveAndEnabled())
        Create();
}

void Joint2D::RemoveFromManager()
{
    Cleanup(false);
}

void Joint2D::MainThreadCleanup()
{
    // The solver joint's userData points at this object, so the joint has to be gone before the
    // object is.
    Cleanup(true);
    m_BreakLimitNode.RemoveFromList();
    Super::MainThreadCleanup();
}

// Takes the solver joint down; a second call finds m_Joint null and does nothing. The flag has no
// effect in the base. The overrides that keep a reference angle use it, and they must read the
// joint before they call this.
void Joint2D::Cleanup(bool)
{
    if (m_Joint == nullptr)
        return;
    if (b2World* world = GetPhysicsWorld2D())
    {
        world->DestroyJoint(m_Joint);
        // Outside play, contact changes take effect at once.
        if (!IsWorldPlaying())
            world->m_contactManager.FlushPendingContacts();
    }
    // Cleared even when the world is already gone: Box2D joints live in their world's memory, so
    // the pointer would be stale.
    m_Joint = nullptr;
}

// Builds the joint anew from the current fields, for changes that a live solver joint cannot take
// over, such as moved anchors. A component that is inactive or disabled ends up without a joint.
void Joint2D::ReCreate(bool reset)
{
    Cleanup(reset);
    if (IsActiveAndEnabled())
        Create();
}

void Joint2D::SetConnectedBody(PPtr<Rigidbody2D> body)
{
    if (!UseConnectedBody())
    {
        WarningStringObject(Format("The connected body for the '%s' type cannot be set.", GetClassName()).c_str(),
                            GetInstanceID());
        return;
    }
    m_ConnectedRigidBody = body;
    // Noted here so that the next AwakeFromLoad does not see the same change once more. The
    // Cleanup that follows resets, because an angle saved against the former body says nothing
    // about the new one.
    m_PreviousConnectedBody = body.GetInstanceID();
    Cleanup(true);
    if (IsActiveAndEnabled())
        Create();
}

void Joint2D::SetEnableCollision(bool enable)
{
    if (!UseConnectedBody())
    {
        WarningStringObject(
            Format("The enable collision flag for the '%s' type cannot be changed.", GetClassName()).c_str(),
            GetInstanceID());
        return;
    }
    m_EnableCollision = enable;
    // Box2D takes the collision flag from the definition, hence the new joint. The two bodies stay
    // the same, so the saved angle is kept.
    Cleanup(false);
    if (IsActiveAndEnabled())
        Create();
}

void Joint2D::SetBreakForce(float force)
{
    // The solver joint knows nothing of the break limits, so a new limit updates the manager's
    // list and leaves the joint alone.
    m_BreakForce = force < 0.0f ? 0.0f : force;
    AddBreakLimitsUpdate();
}

void Joint2D::SetBreakTorque(float torque)
{
    m_BreakTorque = std::max(0.0f, torque);
    AddBreakLimitsUpdate();
}

void Joint2D::AddBreakLimitsUpdate()
{
    Physics2DManager* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return;
    // A NaN limit is not infinite, so it keeps the joint listed.
    const float infinity = std::numeric_limits<float>::infinity();
    // Both limits must be infinite for the joint to leave the list: an infinite force with a
    // torque of 50 keeps it there.
    if (m_BreakForce == infinity && m_BreakTorque == infinity)
        manager->RemoveJointBreakLimitUpdates(this);
    else
        manager->AddJointBreakLimitUpdates(this);
}

Vector2f Joint2D::GetReactionForce(float timeStep) const
{
    // The solver turns its last impulse into a force by the inverse step: a step of 0.02 gives the
    // factor 50. The bound also catches zero and negative steps and keeps the factor at 10000 or
    // less.
    if (timeStep < 0.0001f || m_Joint == nullptr)
        return Vector2f(0.0f, 0.0f);
    const b2Vec2 force = m_Joint->GetReactionForce(1.0f / timeStep);
    return Vector2f(force.x, force.y);
}

float Joint2D::GetReactionTorque(float timeStep) const
{
    if (timeStep < 0.0001f || m_Joint == nullptr)
        return 0.0f;
    return m_Joint->GetReactionTorque(1.0f / timeStep);
}

Rigidbody2D* Joint2D::FindConnectedBody() const
{
    return m_ConnectedRigidBody.IsNull() ? nullptr : static_cast<Rigidbody2D*>(m_ConnectedRigidBody);
}

b2Body* Joint2D::FetchBodyA() const
{
    Rigidbody2D* own = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Rigidbody2D>() : nullptr;
    if (own == nullptr)
        return nullptr;
    // Asks for the solver body first, so that the joint does not depend on the rigidbody having
    // been set up before it. The body can still be null, which CanCreate tests for.
    own->Create();
    return own->GetBody();
}

b2Body* Joint2D::FetchBodyB() const
{
    if (Rigidbody2D* connected = FindConnectedBody())
    {
        connected->Create();
        if (connected->GetBody() != nullptr)
            return connected->GetBody();
    }
    // The other end is the ground when nothing is connected, and also when the connected component
    // has no solver body.
    return GetPhysicsGroundBody2D();
}

// The gate at the start of a Create. The code after it uses the fetched bodies without testing
// them, in ConfigureAnchors and ConfigureDistance for instance, so it must not be skipped.
// Although const, it can cause solver bodies to be made. It does not look at the component's
// enabled flag; the callers of Create in this file do so through IsActiveAndEnabled.
bool Joint2D::CanCreate() const
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive() || GetPhysicsWorld2D() == nullptr)
        return false;
    const Rigidbody2D* connected = FindConnectedBody();
    // An inactive connected object stops the creation. Without this test FetchBodyB could fall
    // back to the ground and tie the body to a fixed point in the world.
    if (connected != nullptr && (connected->GetGameObjectPtr() == nullptr || !connected->GetGameObject().IsActive()))
        return false;
    // A body cannot be made while the world steps; the joint waits for its next creation.
    return FetchBodyA() != nullptr && FetchBodyB() != nullptr;
}

// The last step of a derived Create, which has filled in the fields of its own joint type; the
// bodies, the collision flag and the back link are set here. Box2D copies what it needs, so the
// definition can be a local variable. On an early return m_Joint stays null, provided Cleanup ran
// before.
void Joint2D::FinalizeCreateJoint(b2JointDef* def)
{
    b2World* world = GetPhysicsWorld2D();
    if (world == nullptr || GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    b2Body* bodyA = FetchBodyA();
    b2Body* bodyB = FetchBodyB();
    if (bodyA == nullptr || bodyB == nullptr)
        return;
    // Reached when the connected body is the component's own. Box2D asserts that a joint's two
    // bodies differ, so this is caught before the call.
    if (bodyA == bodyB)
    {
        WarningStringObject(
            Format("Cannot create 2D joint on '%s' as it connects to itself.\n", GetGameObject().GetName()).c_str(),
            GetInstanceID());
        return;
    }
    // Only the body pointers trade places. Anchors and angles stay as the derived Create wrote
    // them, so a class that swaps has to write them for the swapped order.
    def->bodyA = SwapBodies() ? bodyB : bodyA;
    def->bodyB = SwapBodies() ? bodyA : bodyB;
    def->collideConnected = m_EnableCollision;
    def->userData = this;
    m_Joint = world->CreateJoint(def);
    // Sleeping bodies are left out of the simulation, so without this a new joint between two of
    // them would have no effect until something else woke one.
    WakeJointBody(bodyA);
    WakeJointBody(bodyB);
    AddBreakLimitsUpdate();
}

// ---- AnchoredJoint2D ----

void AnchoredJoint2D::Reset()
{
    Super::Reset();
    m_AutoConfigureConnectedAnchor = true;
    m_Anchor = Vector2f(0.0f, 0.0f);
    m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
}

void AnchoredJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampFields();
}

void AnchoredJoint2D::ClampFields()
{
    m_Anchor = StoredFinite(m_Anchor);
    m_ConnectedAnchor = StoredFinite(m_ConnectedAnchor);
}

template<class TransferFunction>
void AnchoredJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
    // With the flag off, the connected anchor read below is used as stored; with it on, the next
    // creation would overwrite it.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(3))
        m_AutoConfigureConnectedAnchor = false;
    transfer.Align();
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor");
    if (transfer.IsReading())
        ClampFields();
}

// The joint classes in other files transfer their bases through these.
#define JOINT2D_INSTANTIATE_TRANSFER(klass)                                                                            \
    template void klass::Transfer(StreamedBinaryWrite<false>&);                                                        \
    template void klass::Transfer(StreamedBinaryWrite<true>&);                                                         \
    template void klass::Transfer(StreamedBinaryRead<false>&);                                                         \
    template void klass::Transfer(StreamedBinaryRead<true>&);                                                          \
    template void klass::Transfer(SafeBinaryRead&);                                                                    \
    template void klass::Transfer(RemapPPtrTransfer&);                                                                 \
    template void klass::Transfer(GenerateTypeTreeTransfer&);
// The template bodies can be seen only in this file, so a transfer type absent from the list
// appears as an unresolved symbol when a joint class elsewhere is linked.
JOINT2D_INSTANTIATE_TRANSFER(Joint2D)
JOINT2D_INSTANTIATE_TRANSFER(AnchoredJoint2D)
#undef JOINT2D_INSTANTIATE_TRANSFER

// A script's point that is not finite is kept as its stored form would be, so it never reaches the solver.
void AnchoredJoint2D::SetAnchor(const Vector2f& anchor)
{
    // Without a joint the value simply waits for the next Create. With one, the re-creation also
    // works out the connected anchor again if that is automatic.
    m_Anchor = StoredFinite(anchor);
    if (m_Joint != nullptr)
        ReCreate(false);
}

void AnchoredJoint2D::SetConnectedAnchor(const Vector2f& anchor)
{
    // While auto-configuration is on, the re-creation replaces this value with the computed one.
    m_ConnectedAnchor = StoredFinite(anchor);
    if (m_Joint != nullptr)
        ReCreate(false);
}

void AnchoredJoint2D::SetAutoConfigureConnectedAnchor(bool flag)
{
    m_AutoConfigureConnectedAnchor = flag;
    if (m_Joint != nullptr)
        ReCreate(false);
}

// Gives each anchor in its body's own frame with the world scale applied: an anchor of (1, 0.5) at
// scale (2, 2) becomes (2, 1). In automatic mode the second anchor is the point of the other body
// that now lies on the first, so the joint starts without a gap, and the result is written back to
// m_ConnectedAnchor for scripts to read. Call it only after CanCreate, since the bodies are used
// untested.
void AnchoredJoint2D::ConfigureAnchors(b2Vec2& anchorA, b2Vec2& anchorB)
{
    const Vector2f scale = LossyScale2D(GetGameObject());
    anchorA.Set(m_Anchor.x * scale.x, m_Anchor.y * scale.y);
    const Rigidbody2D* connected = FindConnectedBody();
    const Vector2f connectedScale =
        connected != nullptr ? LossyScale2D(connected->GetGameObject()) : Vector2f(1.0f, 1.0f);
    if (!m_AutoConfigureConnectedAnchor)
    {
        anchorB.Set(m_ConnectedAnchor.x * connectedScale.x, m_ConnectedAnchor.y * connectedScale.y);
        return;
    }
    const b2Vec2 world = b2Mul(FetchBodyA()->GetTransform(), anchorA);
    if (connected != nullptr)
    {
        // The world point goes into the connected body's frame, and the scale is then divided out
        // for the stored field. For an unrotated body at (4, 0) with scale 2, the world point (6,
        // 0) gives local (2, 0) and stored (1, 0).
        const b2Vec2 local = b2MulT(FetchBodyB()->GetTransform(), world);
        // On an axis the connected body is scaled to nothing, the stored anchor keeps its last value.
        const float x = local.x / connectedScale.x, y = local.y / connectedScale.y;
        if (std::isfinite(x))
            m_ConnectedAnchor.x = x;
        if (std::isfinite(y))
            m_ConnectedAnchor.y = y;
        // The solver gets the point before the division, so a scale of zero does not reach it.
        anchorB = local;
        return;
    }
    // Against the ground the world point itself serves as the anchor, with a scale of 1.
    m_ConnectedAnchor = Vector2f(world.x, world.y);
    anchorB = world;
}

// The anchors are expected as ConfigureAnchors left them, local and scaled, so that call comes
// first. World points (0, 0) and (3, 4) give 5.
float AnchoredJoint2D::ConfigureDistance(const b2Vec2& anchorA, const b2Vec2& anchorB) const
{
    return (b2Mul(FetchBodyB()->GetTransform(), anchorB) - b2Mul(FetchBodyA()->GetTransform(), anchorA)).Length();
}

// ---- DistanceJoint2D ----

void DistanceJoint2D::Reset()
{
    Super::Reset();
    // Undoes the default that Super::Reset has just set, so it has to come after it. This joint
    // takes its anchors as given and measures the length between them instead.
    m_AutoConfigureConnectedAnchor = false;
    m_AutoConfigureDistance = true;
    m_Distance = 1.0f;
    m_MaxDistanceOnly = false;
}

void DistanceJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampFields();
}

void DistanceJoint2D::ClampFields()
{
    // A stored 0 becomes 0.005, and a NaN the default 1.
    m_Distance = StoredClamp(m_Distance, 1.0f, 0.005f, kJointLimit);
}

template<class TransferFunction>
void DistanceJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AutoConfigureDistance, "m_AutoConfigureDistance");
    // Keeps the stored distance; a flag left on would have it measured anew at creation.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(3))
        m_AutoConfigureDistance = false;
    transfer.Align();
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_MaxDistanceOnly, "m_MaxDistanceOnly");
    transfer.Align();
    if (transfer.IsReading())
        ClampFields();
}

void DistanceJoint2D::Create()
{
    if (!CanCreate())
        return;
    // Two kinds of solver joint serve this class: a rope joint only bounds the distance from
    // above, while a distance joint holds it. Code that casts m_Joint therefore has to know which
    // one was made.
    if (m_MaxDistanceOnly)
    {
        b2RopeJointDef def;
        ConfigureAnchors(def.localAnchorA, def.localAnchorB);
        // Written back to the field, so scripts read the measured length. Anchors that coincide
        // give 0.005, not 0.
        if (m_AutoConfigureDistance)
            m_Distance = ClampJoint(ConfigureDistance(def.localAnchorA, def.localAnchorB), 0.005f, kJointLimit);
        def.maxLength = m_Distance;
        FinalizeCreateJoint(&def);
        return;
    }
    b2DistanceJointDef def;
    ConfigureAnchors(def.localAnchorA, def.localAnchorB);
    if (m_AutoConfigureDistance)
        m_Distance = ClampJoint(ConfigureDistance(def.localAnchorA, def.localAnchorB), 0.005f, kJointLimit);
    def.length = m_Distance;
    // In Box2D a frequency of 0 makes the distance rigid, and the damping ratio then has no
    // effect.
    def.frequencyHz = 0.0f;
    def.dampingRatio = 1.0f;
    FinalizeCreateJoint(&def);
}

void DistanceJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & kAnimatedAwakeFromLoad) != 0)
        SetDistance(m_Distance);
}

void DistanceJoint2D::SetDistance(float distance)
{
    m_Distance = ClampJoint(distance, 0.005f, kJointLimit);
    if (m_Joint == nullptr)
        return;
    // The live joint's own type decides the cast, not m_MaxDistanceOnly, which a load can change
    // before the joint is made again.
    if (m_Joint->GetType() == e_ropeJoint)
        static_cast<b2RopeJoint*>(m_Joint)->SetMaxLength(m_Distance);
    else
        static_cast<b2DistanceJoint*>(m_Joint)->SetLength(m_Distance);
}

void DistanceJoint2D::SetMaxDistanceOnly(bool flag)
{
    if (flag == m_MaxDistanceOnly)
        return;
    // The other setting needs a different solver class, so a live joint cannot be adjusted and is
    // replaced.
    m_MaxDistanceOnly = flag;
    if (m_Joint != nullptr)
        ReCreate(false);
}

// ---- HingeJoint2D ----

void HingeJoint2D::Reset()
{
    Super::Reset();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_UseLimits = false;
    m_AngleLimits = JointAngleLimits2D();
}

void HingeJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampFields();
}

void HingeJoint2D::ClampFields()
{
    const JointAngleLimits2D reset;
    m_Motor = StoredMotor(m_Motor);
    // Each limit is clamped by itself, so the lower one may still exceed the upper; Create and
    // SetLimits order them on the way to the solver.
    m_AngleLimits.m_LowerAngle = StoredClamp(m_AngleLimits.m_LowerAngle, reset.m_LowerAngle, -kJointLimit, kJointLimit);
    m_AngleLimits.m_UpperAngle = StoredClamp(m_AngleLimits.m_UpperAngle, reset.m_UpperAngle, -kJointLimit, kJointLimit);
}

template<class TransferFunction>
void HingeJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_AngleLimits, "m_AngleLimits");
    if (transfer.IsReading())
        ClampFields();
}

void HingeJoint2D::Create()
{
    if (!CanCreate())
        return;
    b2RevoluteJointDef def;
    ConfigureAnchors(def.localAnchorA, def.localAnchorB);
    // This is the zero from which the joint angle and the limits are measured. Keeping it over a
    // re-creation stops the limits from shifting to the bodies' current pose.
    def.referenceAngle = m_SavedReferenceAngle.Or(FetchBodyA(), FetchBodyB());
    def.enableMotor = m_UseMotor;
    def.motorSpeed = m_Motor.m_MotorSpeed * kDegreesToRadians2D;
    def.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    def.enableLimit = m_UseLimits;
    // Limits given as 90 and -45 reach the solver as -45 and 90 degrees, about -0.785 and 1.571
    // radians, because Box2D expects the lower one first. The fields keep the order they were
    // given in.
    def.lowerAngle = std::min(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegreesToRadians2D;
    def.upperAngle = std::max(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegreesToRadians2D;
    FinalizeCreateJoint(&def);
}

void HingeJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & kAnimatedAwakeFromLoad) == 0)
        return;
    // The animated motor and limits reach the solver; the use flags keep their stored values.
    const bool useMotor = m_UseMotor, useLimits = m_UseLimits;
    // Both setters switch their feature on, in the field and in the solver, so the flags are saved
    // before the calls and restored in both places after them.
    SetMotor(m_Motor);
    SetLimits(m_AngleLimits);
    m_UseMotor = useMotor;
    m_UseLimits = useLimits;
    if (b2RevoluteJoint* joint = static_cast<b2RevoluteJoint*>(m_Joint))
    {
        joint->EnableMotor(useMotor);
        joint->EnableLimit(useLimits);
    }
}

void HingeJoint2D::Cleanup(bool reset)
{
    // The angle is read while the joint still exists; Super::Cleanup destroys it.
    m_SavedReferenceAngle.Update(reset, m_Joint != nullptr,
                                 m_Joint != nullptr ? static_cast<b2RevoluteJoint*>(m_Joint)->GetReferenceAngle()
                                                    : 0.0f);
    Super::Cleanup(reset);
}

void HingeJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor.m_MotorSpeed = ClampJoint(motor.m_MotorSpeed, -kJointLimit, kJointLimit);
    m_Motor.m_MaximumMotorForce = ClampJoint(motor.m_MaximumMotorForce, 0.0f, kJointLimit);
    // Assigning a motor also starts it. A caller that wants only the values has to turn the flag
    // off again afterwards.
    m_UseMotor = true;
    if (b2RevoluteJoint* joint = static_cast<b2RevoluteJoint*>(m_Joint))
    {
        joint->EnableMotor(true);
        // The field holds degrees per second and the solver radians per second: 180 becomes about
        // 3.14.
        joint->SetMotorSpeed(m_Motor.m_MotorSpeed * kDegreesToRadians2D);
        joint->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
    }
}

void HingeJoint2D::SetLimits(const JointAngleLimits2D& limits)
{
    m_AngleLimits.m_LowerAngle = ClampJoint(limits.m_LowerAngle, -kJointLimit, kJointLimit);
    m_AngleLimits.m_UpperAngle = ClampJoint(limits.m_UpperAngle, -kJointLimit, kJointLimit);
    // As with the motor, assigning limits also turns them on.
    m_UseLimits = true;
    if (b2RevoluteJoint* joint = static_cast<b2RevoluteJoint*>(m_Joint))
    {
        joint->EnableLimit(true);
        joint->SetLimits(std::min(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegreesToRadians2D,
                         std::max(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegreesToRadians2D);
    }
}

void HingeJoint2D::SetUseMotor(bool flag)
{
    // The solver already has the speed and torque from Create or SetMotor, so switching the flag
    // needs no new joint.
    m_UseMotor = flag;
    if (m_Joint != nullptr)
        static_cast<b2RevoluteJoint*>(m_Joint)->EnableMotor(flag);
}

void HingeJoint2D::SetUseLimits(bool flag)
{
    m_UseLimits = flag;
    if (m_Joint != nullptr)
        static_cast<b2RevoluteJoint*>(m_Joint)->EnableLimit(flag);
}

float HingeJoint2D::GetJointAngle() const
{
    // Box2D gives body B's angle less body A's less the reference angle, so a hinge just made
    // without a saved angle reads 0.
    return m_Joint != nullptr ? static_cast<b2RevoluteJoint*>(m_Joint)->GetJointAngle() * kRadiansToDegrees2D : 0.0f;
}

float HingeJoint2D::GetJointSpeed() const
{
    return m_Joint != nullptr ? static_cast<b2RevoluteJoint*>(m_Joint)->GetJointSpeed() * kRadiansToDegrees2D : 0.0f;
}

float HingeJoint2D::GetReferenceAngle() const
{
    return m_Joint != nullptr ? static_cast<b2RevoluteJoint*>(m_Joint)->GetReferenceAngle() * kRadiansToDegrees2D
                              : 0.0f;
}

int HingeJoint2D::GetLimitState() const
{
    // The solver's own enumeration as a plain number; 0, which also stands for no joint, is
    // Box2D's inactive limit.
    return m_Joint != nullptr ? int(static_cast<b2RevoluteJoint*>(m_Joint)->GetLimitState()) : 0;
}

float HingeJoint2D::GetMotorTorque(float timeStep) const
{
    if (timeStep < 0.0001f || m_Joint == nullptr)
        return 0.0f;
    // The torque of the last step, from the motor's impulse and the inverse step, as in
    // GetReactionTorque.
    return static_cast<b2RevoluteJoint*>(m_Joint)->GetMotorTorque(1.0f / timeStep);
}
