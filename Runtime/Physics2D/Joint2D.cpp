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
constexpr int kJointVersion = 4;
constexpr float kJointLimit = 1000000.0f;

float Clamp(float value, float low, float high)
{
    return value < low ? low : (value > high ? high : value);
}

void WakeBody(b2Body* body)
{
    if (body->GetType() == b2_staticBody)
        body->PutToSleep();
    else
        body->WakeUp();
}

Vector2f LossyScale2D(const GameObject& go)
{
    const Vector3f scale = go.QueryComponentTransform()->GetWorldScaleLossy();
    return Vector2f(scale.x, scale.y);
}
} // namespace

template<class TransferFunction>
void JointMotor2D::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_MotorSpeed, "m_MotorSpeed");
    transfer.Transfer(m_MaximumMotorForce, "m_MaximumMotorForce");
}

template<class TransferFunction>
void JointAngleLimits2D::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_LowerAngle, "m_LowerAngle");
    transfer.Transfer(m_UpperAngle, "m_UpperAngle");
}

// ---- Joint2D ----

Joint2D::Joint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    Joint2D::Reset();
}

// The solver joint goes in MainThreadCleanup, before the object does.
Joint2D::~Joint2D() = default;

void Joint2D::InitializeClass()
{
    RegisterAllowNameConversionInDerivedTypes("Joint2D", "m_CollideConnected", "m_EnableCollision");
}

void Joint2D::Reset()
{
    Super::Reset();
    m_EnableCollision = false;
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_BreakForce = std::numeric_limits<float>::infinity();
    m_BreakTorque = std::numeric_limits<float>::infinity();
}

void Joint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_BreakForce = m_BreakForce < 0.0f ? 0.0f : m_BreakForce;
    m_BreakTorque = m_BreakTorque < 0.0f ? 0.0f : m_BreakTorque;
}

template<class TransferFunction>
void Joint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kJointVersion);
    transfer.Transfer(m_EnableCollision, "m_EnableCollision");
    transfer.Align();
    transfer.Transfer(m_ConnectedRigidBody, "m_ConnectedRigidBody");
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
}

void Joint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && GetEnabled())
        ReCreate(false);
}

void Joint2D::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    Cleanup(false);
}

void Joint2D::AddToManager()
{
    if (m_Joint == nullptr)
        Create();
}

void Joint2D::RemoveFromManager()
{
    Cleanup(false);
}

void Joint2D::MainThreadCleanup()
{
    Cleanup(true);
    Super::MainThreadCleanup();
}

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
    m_Joint = nullptr;
}

void Joint2D::ReCreate(bool reset)
{
    Cleanup(reset);
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive() && GetEnabled())
        Create();
}

void Joint2D::SetConnectedBody(PPtr<Rigidbody2D> body)
{
    m_ConnectedRigidBody = body;
    ReCreate(true);
}

void Joint2D::SetEnableCollision(bool enable)
{
    m_EnableCollision = enable;
    ReCreate(false);
}

Vector2f Joint2D::GetReactionForce(float timeStep) const
{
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
    return GetPhysicsGroundBody2D();
}

bool Joint2D::CanCreate() const
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive() || GetPhysicsWorld2D() == nullptr)
        return false;
    const Rigidbody2D* connected = FindConnectedBody();
    return connected == nullptr || (connected->GetGameObjectPtr() != nullptr && connected->GetGameObject().IsActive());
}

void Joint2D::FinalizeCreateJoint(b2JointDef* def)
{
    b2World* world = GetPhysicsWorld2D();
    if (world == nullptr || GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    b2Body* bodyA = FetchBodyA();
    b2Body* bodyB = FetchBodyB();
    if (bodyA == nullptr || bodyB == nullptr)
        return;
    if (bodyA == bodyB)
    {
        WarningStringObject(
            Format("Cannot create 2D joint on '%s' as it connects to itself.\n", GetGameObject().GetName()).c_str(),
            GetInstanceID());
        return;
    }
    def->bodyA = bodyA;
    def->bodyB = bodyB;
    def->collideConnected = m_EnableCollision;
    def->userData = this;
    m_Joint = world->CreateJoint(def);
    WakeBody(bodyA);
    WakeBody(bodyB);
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
    if (!std::isfinite(m_Anchor.x) || !std::isfinite(m_Anchor.y))
        m_Anchor = Vector2f(0.0f, 0.0f);
    if (!std::isfinite(m_ConnectedAnchor.x) || !std::isfinite(m_ConnectedAnchor.y))
        m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
}

template<class TransferFunction>
void AnchoredJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(3))
        m_AutoConfigureConnectedAnchor = false;
    transfer.Align();
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor");
}

void AnchoredJoint2D::SetAnchor(const Vector2f& anchor)
{
    m_Anchor = anchor;
    if (m_Joint != nullptr)
        ReCreate(false);
}

void AnchoredJoint2D::SetConnectedAnchor(const Vector2f& anchor)
{
    m_ConnectedAnchor = anchor;
    if (m_Joint != nullptr)
        ReCreate(false);
}

void AnchoredJoint2D::SetAutoConfigureConnectedAnchor(bool flag)
{
    m_AutoConfigureConnectedAnchor = flag;
    if (m_Joint != nullptr)
        ReCreate(false);
}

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
        const b2Vec2 local = b2MulT(FetchBodyB()->GetTransform(), world);
        m_ConnectedAnchor = Vector2f(local.x / connectedScale.x, local.y / connectedScale.y);
        anchorB = local;
        return;
    }
    m_ConnectedAnchor = Vector2f(world.x, world.y);
    anchorB = world;
}

float AnchoredJoint2D::ConfigureDistance(const b2Vec2& anchorA, const b2Vec2& anchorB) const
{
    return (b2Mul(FetchBodyB()->GetTransform(), anchorB) - b2Mul(FetchBodyA()->GetTransform(), anchorA)).Length();
}

// ---- DistanceJoint2D ----

void DistanceJoint2D::Reset()
{
    Super::Reset();
    m_AutoConfigureConnectedAnchor = false;
    m_AutoConfigureDistance = true;
    m_Distance = 1.0f;
    m_MaxDistanceOnly = false;
}

void DistanceJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Distance = Clamp(m_Distance, 0.005f, kJointLimit);
}

template<class TransferFunction>
void DistanceJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AutoConfigureDistance, "m_AutoConfigureDistance");
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(3))
        m_AutoConfigureDistance = false;
    transfer.Align();
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_MaxDistanceOnly, "m_MaxDistanceOnly");
    transfer.Align();
}

void DistanceJoint2D::Create()
{
    if (!CanCreate())
        return;
    b2DistanceJointDef def;
    ConfigureAnchors(def.localAnchorA, def.localAnchorB);
    if (m_AutoConfigureDistance)
        m_Distance = Clamp(ConfigureDistance(def.localAnchorA, def.localAnchorB), 0.005f, kJointLimit);
    def.length = m_Distance;
    FinalizeCreateJoint(&def);
}

void DistanceJoint2D::SetDistance(float distance)
{
    m_Distance = Clamp(distance, 0.005f, kJointLimit);
    if (m_Joint != nullptr)
        static_cast<b2DistanceJoint*>(m_Joint)->SetLength(m_Distance);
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
    m_Motor.m_MotorSpeed = Clamp(m_Motor.m_MotorSpeed, -kJointLimit, kJointLimit);
    m_Motor.m_MaximumMotorForce = Clamp(m_Motor.m_MaximumMotorForce, 0.0f, kJointLimit);
    m_AngleLimits.m_LowerAngle = Clamp(m_AngleLimits.m_LowerAngle, -kJointLimit, kJointLimit);
    m_AngleLimits.m_UpperAngle = Clamp(m_AngleLimits.m_UpperAngle, -kJointLimit, kJointLimit);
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
}

void HingeJoint2D::Create()
{
    if (!CanCreate())
        return;
    b2RevoluteJointDef def;
    ConfigureAnchors(def.localAnchorA, def.localAnchorB);
    def.referenceAngle = m_HasSavedReferenceAngle ? m_SavedReferenceAngle
                                                  : FetchBodyB()->GetAngle() - FetchBodyA()->GetAngle();
    def.enableMotor = m_UseMotor;
    def.motorSpeed = m_Motor.m_MotorSpeed * kDegreesToRadians2D;
    def.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    def.enableLimit = m_UseLimits;
    def.lowerAngle = std::min(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegreesToRadians2D;
    def.upperAngle = std::max(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle) * kDegreesToRadians2D;
    FinalizeCreateJoint(&def);
}

void HingeJoint2D::Cleanup(bool reset)
{
    if (reset)
        m_HasSavedReferenceAngle = false;
    else if (m_Joint != nullptr)
    {
        m_SavedReferenceAngle = static_cast<b2RevoluteJoint*>(m_Joint)->GetReferenceAngle();
        m_HasSavedReferenceAngle = true;
    }
    Super::Cleanup(reset);
}

void HingeJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor.m_MotorSpeed = Clamp(motor.m_MotorSpeed, -kJointLimit, kJointLimit);
    m_Motor.m_MaximumMotorForce = Clamp(motor.m_MaximumMotorForce, 0.0f, kJointLimit);
    m_UseMotor = true;
    if (m_Joint != nullptr)
        ReCreate(false);
}

void HingeJoint2D::SetLimits(const JointAngleLimits2D& limits)
{
    m_AngleLimits.m_LowerAngle = Clamp(limits.m_LowerAngle, -kJointLimit, kJointLimit);
    m_AngleLimits.m_UpperAngle = Clamp(limits.m_UpperAngle, -kJointLimit, kJointLimit);
    m_UseLimits = true;
    if (m_Joint != nullptr)
        ReCreate(false);
}

float HingeJoint2D::GetJointAngle() const
{
    return m_Joint != nullptr ? static_cast<b2RevoluteJoint*>(m_Joint)->GetJointAngle() * kRadiansToDegrees2D : 0.0f;
}

float HingeJoint2D::GetJointSpeed() const
{
    return m_Joint != nullptr ? static_cast<b2RevoluteJoint*>(m_Joint)->GetJointSpeed() * kRadiansToDegrees2D : 0.0f;
}
