/*
 * Keeps the settings of a spring that pulls a point of the body to a world target, and builds a
 * b2MouseJoint from them. Reads, repairs and the setters bring the numbers into range; Create then
 * turns them into a joint definition. Once m_Joint exists, a setter hands its value to the live
 * joint, except for the anchor, which is fixed at creation and so needs a rebuild. Without a joint
 * the setters only store, and the next Create picks the values up.
 */
#include "Runtime/Physics2D/TargetJoint2D.h"

#include <cmath>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Solver/b2MouseJoint.h"

TAVLO_IMPLEMENT_CLASS(TargetJoint2D, "TargetJoint2D", "", 257, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TargetJoint2D)

void TargetJoint2D::Reset()
{
    Super::Reset();
    m_Anchor = Vector2f(0.0f, 0.0f);
    m_Target = Vector2f(0.0f, 0.0f);
    m_AutoConfigureTarget = true;
    m_MaxForce = 10000.0f;
    m_DampingRatio = 1.0f;
    m_Frequency = 5.0f;
}

void TargetJoint2D::SmartReset()
{
    Super::SmartReset();
    AutoConfigureTarget();
}

void TargetJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampFields();
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_EnableCollision = true;
}

// Runs on every read as well as from CheckConsistency, so a load that skips the consistency check
// still ends with values in range. The second argument of each StoredClamp repeats the default in
// Reset: change both together.
void TargetJoint2D::ClampFields()
{
    m_Anchor = StoredFinite(m_Anchor);
    m_Target = StoredFinite(m_Target);
    m_MaxForce = StoredClamp(m_MaxForce, 10000.0f, 0.0f, kJointLimit);
    m_DampingRatio = StoredClamp(m_DampingRatio, 1.0f, 0.0f, 1.0f);
    m_Frequency = StoredClamp(m_Frequency, 5.0f, 0.0f, kJointLimit);
}

template<class TransferFunction>
void TargetJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Target, "m_Target");
    transfer.Transfer(m_AutoConfigureTarget, "m_AutoConfigureTarget");
    transfer.Align();
    transfer.Transfer(m_MaxForce, "m_MaxForce");
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
    if (transfer.IsReading())
        ClampFields();
}

// Drops the position's z. With no game object or no transform the old target stays.
void TargetJoint2D::AutoConfigureTarget()
{
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponentTransform() : nullptr;
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    m_Target = Vector2f(position.x, position.y);
}

void TargetJoint2D::Create()
{
    // No connected body to check: only the own object's activity gates it.
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    // Has to come before def.target is filled, or the joint would start with the previous target.
    if (m_AutoConfigureTarget)
        AutoConfigureTarget();
    b2MouseJointDef def;
    def.target.Set(m_Target.x, m_Target.y);
    const Vector2f scale = LossyScale2D(GetGameObject());
    // The definition takes the anchor with the scale already applied: anchor (1, 2) under scale
    // (2, 3) gives (2, 6).
    def.localAnchorB.Set(m_Anchor.x * scale.x, m_Anchor.y * scale.y);
    def.maxForce = m_MaxForce;
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_EnableCollision = true;
    FinalizeCreateJoint(&def);
}

void TargetJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Other wakes stop here. An animated one updates the live joint in place: calling each setter
    // with its own field clamps the value and passes it on.
    if ((mode & kAnimatedAwakeFromLoad) == 0)
        return;
    if (m_Joint != nullptr)
        static_cast<b2MouseJoint*>(m_Joint)->SetTarget(b2Vec2(m_Target.x, m_Target.y));
    SetMaxForce(m_MaxForce);
    SetDampingRatio(m_DampingRatio);
    SetFrequency(m_Frequency);
}

void TargetJoint2D::SetAnchor(const Vector2f& anchor)
{
    m_Anchor = StoredFinite(anchor);
    if (m_Joint != nullptr)
        ReCreate(false);
}

void TargetJoint2D::SetTarget(const Vector2f& target)
{
    m_Target = StoredFinite(target);
    if (m_Joint != nullptr)
        static_cast<b2MouseJoint*>(m_Joint)->SetTarget(b2Vec2(m_Target.x, m_Target.y));
}

void TargetJoint2D::SetMaxForce(float force)
{
    m_MaxForce = ClampJoint(force, 0.0f, kJointLimit);
    if (m_Joint != nullptr)
        static_cast<b2MouseJoint*>(m_Joint)->SetMaxForce(m_MaxForce);
}

void TargetJoint2D::SetDampingRatio(float ratio)
{
    m_DampingRatio = ClampJoint(ratio, 0.0f, 1.0f);
    if (m_Joint != nullptr)
        static_cast<b2MouseJoint*>(m_Joint)->SetDampingRatio(m_DampingRatio);
}

void TargetJoint2D::SetFrequency(float frequency)
{
    m_Frequency = ClampJoint(frequency, 0.0f, kJointLimit);
    if (m_Joint != nullptr)
        static_cast<b2MouseJoint*>(m_Joint)->SetFrequency(m_Frequency);
}
