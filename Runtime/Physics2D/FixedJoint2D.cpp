/*
 * Runs a solver weld joint from a damping ratio and a frequency that are kept in range. Create
 * copies both into the definition and hands it to the base, which stores the solver joint in
 * m_Joint; the setters also write into a live joint. Cleanup saves the solver's reference angle,
 * and the next Create takes it up.
 */
#include "Runtime/Physics2D/FixedJoint2D.h"

#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Solver/b2WeldJoint.h"

TAVLO_IMPLEMENT_CLASS(FixedJoint2D, "FixedJoint2D", "", 255, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(FixedJoint2D)

void FixedJoint2D::Reset()
{
    Super::Reset();
    m_DampingRatio = 0.0f;
    m_Frequency = 0.0f;
}

void FixedJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampFields();
}

void FixedJoint2D::ClampFields()
{
    m_DampingRatio = StoredClamp(m_DampingRatio, 0.0f, 0.0f, 1.0f);
    m_Frequency = StoredClamp(m_Frequency, 0.0f, 0.0f, kJointLimit);
}

template<class TransferFunction>
void FixedJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
    if (transfer.IsReading())
        ClampFields();
}

void FixedJoint2D::Create()
{
    if (!CanCreate())
        return;
    b2WeldJointDef def;
    ConfigureAnchors(def.localAnchorA, def.localAnchorB);
    // With no saved angle this is body B's angle less body A's: 0.75 and 0.5 radians give 0.25,
    // which the weld then holds.
    def.referenceAngle = m_SavedReferenceAngle.Or(FetchBodyA(), FetchBodyB());
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    FinalizeCreateJoint(&def);
}

void FixedJoint2D::Cleanup(bool reset)
{
    // Has to come before Super::Cleanup, which destroys the joint and clears m_Joint, after which
    // the angle could no longer be read.
    m_SavedReferenceAngle.Update(reset, m_Joint != nullptr,
                                 m_Joint != nullptr ? static_cast<b2WeldJoint*>(m_Joint)->GetReferenceAngle() : 0.0f);
    Super::Cleanup(reset);
}

void FixedJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & kAnimatedAwakeFromLoad) == 0)
        return;
    // Passing the fields through their own setters clamps them and updates a live joint without
    // making it again.
    SetDampingRatio(m_DampingRatio);
    SetFrequency(m_Frequency);
}

void FixedJoint2D::SetDampingRatio(float ratio)
{
    m_DampingRatio = ClampJoint(ratio, 0.0f, 1.0f);
    if (m_Joint != nullptr)
        static_cast<b2WeldJoint*>(m_Joint)->SetDampingRatio(m_DampingRatio);
}

void FixedJoint2D::SetFrequency(float frequency)
{
    m_Frequency = ClampJoint(frequency, 0.0f, kJointLimit);
    if (m_Joint != nullptr)
        static_cast<b2WeldJoint*>(m_Joint)->SetFrequency(m_Frequency);
}

float FixedJoint2D::GetReferenceAngle() const
{
    return m_Joint != nullptr ? static_cast<b2WeldJoint*>(m_Joint)->GetReferenceAngle() * kRadiansToDegrees2D : 0.0f;
}
