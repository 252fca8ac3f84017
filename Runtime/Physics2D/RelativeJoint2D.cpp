/*
 * Keeps the tuning of a motor joint in component fields and copies it to the solver joint while
 * one exists. Values enter through load, setters or the poses read in Create, and the number
 * fields are clamped or made finite on load and in the setters. Angles are degrees in the fields
 * and radians in the solver, so each crossing converts. The offset getters read the live joint
 * first, which makes the fields the fallback while no joint stands.
 */
#include "Runtime/Physics2D/RelativeJoint2D.h"

#include <cmath>

#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Solver/b2MotorJoint.h"

TAVLO_IMPLEMENT_CLASS(RelativeJoint2D, "RelativeJoint2D", "", 254, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(RelativeJoint2D)

void RelativeJoint2D::Reset()
{
    Super::Reset();
    m_MaxForce = 10000.0f;
    m_MaxTorque = 10000.0f;
    m_CorrectionScale = 0.3f;
    m_AutoConfigureOffset = true;
    m_LinearOffset = Vector2f(0.0f, 0.0f);
    m_AngularOffset = 0.0f;
}

void RelativeJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampFields();
}

// Shared by CheckConsistency and the reading side of Transfer, so loaded data is in range before
// Create copies it into the joint definition.
void RelativeJoint2D::ClampFields()
{
    m_MaxForce = StoredClamp(m_MaxForce, 10000.0f, 0.0f, kJointLimit);
    m_MaxTorque = StoredClamp(m_MaxTorque, 10000.0f, 0.0f, kJointLimit);
    m_CorrectionScale = StoredClamp(m_CorrectionScale, 0.3f, 0.0f, 1.0f);
    m_LinearOffset = StoredFinite(m_LinearOffset);
    if (!std::isfinite(m_AngularOffset))
        m_AngularOffset = 0.0f;
}

template<class TransferFunction>
void RelativeJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_MaxForce, "m_MaxForce");
    transfer.Transfer(m_MaxTorque, "m_MaxTorque");
    transfer.Transfer(m_CorrectionScale, "m_CorrectionScale");
    transfer.Transfer(m_AutoConfigureOffset, "m_AutoConfigureOffset");
    // The bool before this leaves the stream off a four-byte boundary; the floats after it need
    // the padding.
    transfer.Align();
    transfer.Transfer(m_LinearOffset, "m_LinearOffset");
    transfer.Transfer(m_AngularOffset, "m_AngularOffset");
    if (transfer.IsReading())
        ClampFields();
}

void RelativeJoint2D::Create()
{
    if (!CanCreate())
        return;
    b2MotorJointDef def;
    def.maxForce = m_MaxForce;
    def.maxTorque = m_MaxTorque;
    def.correctionFactor = m_CorrectionScale;
    if (m_AutoConfigureOffset)
    {
        const b2Body* a = FetchBodyA();
        const b2Body* b = FetchBodyB();
        if (a != nullptr && b != nullptr)
        {
            // The world distance is turned back into the first body's frame. With a at (1, 0)
            // turned by 90 degrees and b at (1, 2), the distance (0, 2) becomes the offset (2, 0).
            // The result overwrites the stored offsets.
            const b2Vec2 local = b2MulT(a->GetTransform().q, b->GetPosition() - a->GetPosition());
            m_LinearOffset = Vector2f(local.x, local.y);
            m_AngularOffset = (b->GetAngle() - a->GetAngle()) * kRadiansToDegrees2D;
        }
    }
    def.linearOffset.Set(m_LinearOffset.x, m_LinearOffset.y);
    def.angularOffset = m_AngularOffset * kDegreesToRadians2D;
    FinalizeCreateJoint(&def);
}

void RelativeJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & kAnimatedAwakeFromLoad) == 0)
        return;
    // An animation writes the fields directly, past the setters. Sending each value through its
    // setter clamps it and hands it to the live joint.
    SetMaxForce(m_MaxForce);
    SetMaxTorque(m_MaxTorque);
    SetCorrectionScale(m_CorrectionScale);
    if (m_Joint != nullptr)
        ApplyOffsets();
}

// Needs a live joint: m_Joint is used without a test, so the caller checks it first.
void RelativeJoint2D::ApplyOffsets()
{
    b2MotorJoint* joint = static_cast<b2MotorJoint*>(m_Joint);
    joint->SetLinearOffset(b2Vec2(m_LinearOffset.x, m_LinearOffset.y));
    joint->SetAngularOffset(m_AngularOffset * kDegreesToRadians2D);
}

void RelativeJoint2D::SetMaxForce(float force)
{
    m_MaxForce = ClampJoint(force, 0.0f, kJointLimit);
    if (m_Joint != nullptr)
        static_cast<b2MotorJoint*>(m_Joint)->SetMaxForce(m_MaxForce);
}

void RelativeJoint2D::SetMaxTorque(float torque)
{
    m_MaxTorque = ClampJoint(torque, 0.0f, kJointLimit);
    if (m_Joint != nullptr)
        static_cast<b2MotorJoint*>(m_Joint)->SetMaxTorque(m_MaxTorque);
}

void RelativeJoint2D::SetCorrectionScale(float scale)
{
    m_CorrectionScale = ClampJoint(scale, 0.0f, 1.0f);
    if (m_Joint != nullptr)
        static_cast<b2MotorJoint*>(m_Joint)->SetCorrectionFactor(m_CorrectionScale);
}

Vector2f RelativeJoint2D::GetLinearOffset() const
{
    if (m_Joint == nullptr)
        return m_LinearOffset;
    const b2Vec2& offset = static_cast<b2MotorJoint*>(m_Joint)->GetLinearOffset();
    return Vector2f(offset.x, offset.y);
}

void RelativeJoint2D::SetLinearOffset(const Vector2f& offset)
{
    m_LinearOffset = StoredFinite(offset);
    if (m_Joint != nullptr)
        static_cast<b2MotorJoint*>(m_Joint)->SetLinearOffset(b2Vec2(m_LinearOffset.x, m_LinearOffset.y));
}

float RelativeJoint2D::GetAngularOffset() const
{
    return m_Joint != nullptr ? static_cast<b2MotorJoint*>(m_Joint)->GetAngularOffset() * kRadiansToDegrees2D
                              : m_AngularOffset;
}

void RelativeJoint2D::SetAngularOffset(float degrees)
{
    m_AngularOffset = std::isfinite(degrees) ? degrees : 0.0f;
    if (m_Joint != nullptr)
        static_cast<b2MotorJoint*>(m_Joint)->SetAngularOffset(m_AngularOffset * kDegreesToRadians2D);
}

Vector2f RelativeJoint2D::GetTarget() const
{
    if (m_Joint == nullptr)
        return Vector2f(0.0f, 0.0f);
    const b2MotorJoint* joint = static_cast<const b2MotorJoint*>(m_Joint);
    const b2Body* other = m_Joint->m_bodyB;
    // Solves the joint's goal for the own body: its wanted angle is the other body's angle less
    // the angular offset, and its wanted origin lies the turned linear offset before the other's.
    // With the other at (5, 0), angle 0, offset (2, 0) and angular offset 0 the target is (3, 0);
    // with an angular offset of -90 degrees theta is 90 and the target (5, -2).
    const b2Vec2 L = joint->GetLinearOffset();
    const float theta = other->GetAngle() - joint->GetAngularOffset();
    const float c = std::cos(theta), s = std::sin(theta);
    const b2Vec2 origin = other->GetPosition();
    return Vector2f(origin.x - (L.x * c - L.y * s), origin.y - (L.x * s + L.y * c));
}
