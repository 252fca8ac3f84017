/*
 * Limits how hard a solver friction joint may resist, by a maximum force and a maximum torque.
 * Stored values are clamped on reading and on consistency checks, other values in the setters,
 * which also write into a live joint. Create fills the definition and leaves the bodies and the
 * creation to the base.
 */
#include "Runtime/Physics2D/FrictionJoint2D.h"

#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Physics2D/Solver/b2FrictionJoint.h"

TAVLO_IMPLEMENT_CLASS(FrictionJoint2D, "FrictionJoint2D", "", 256, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(FrictionJoint2D)

void FrictionJoint2D::Reset()
{
    Super::Reset();
    m_MaxForce = 1.0f;
    m_MaxTorque = 1.0f;
}

void FrictionJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampFields();
}

void FrictionJoint2D::ClampFields()
{
    // A stored NaN becomes the default 1, while a number is only clamped: -5 gives 0.
    m_MaxForce = StoredClamp(m_MaxForce, 1.0f, 0.0f, kJointLimit);
    m_MaxTorque = StoredClamp(m_MaxTorque, 1.0f, 0.0f, kJointLimit);
}

template<class TransferFunction>
void FrictionJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_MaxForce, "m_MaxForce");
    transfer.Transfer(m_MaxTorque, "m_MaxTorque");
    if (transfer.IsReading())
        ClampFields();
}

void FrictionJoint2D::Create()
{
    if (!CanCreate())
        return;
    b2FrictionJointDef def;
    ConfigureAnchors(def.localAnchorA, def.localAnchorB);
    def.maxForce = m_MaxForce;
    def.maxTorque = m_MaxTorque;
    FinalizeCreateJoint(&def);
}

void FrictionJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & kAnimatedAwakeFromLoad) == 0)
        return;
    // The setters carry the loaded values into a joint that already exists, so it need not be made
    // again.
    SetMaxForce(m_MaxForce);
    SetMaxTorque(m_MaxTorque);
}

void FrictionJoint2D::SetMaxForce(float force)
{
    m_MaxForce = ClampJoint(force, 0.0f, kJointLimit);
    if (m_Joint != nullptr)
        static_cast<b2FrictionJoint*>(m_Joint)->SetMaxForce(m_MaxForce);
}

void FrictionJoint2D::SetMaxTorque(float torque)
{
    m_MaxTorque = ClampJoint(torque, 0.0f, kJointLimit);
    if (m_Joint != nullptr)
        static_cast<b2FrictionJoint*>(m_Joint)->SetMaxTorque(m_MaxTorque);
}
