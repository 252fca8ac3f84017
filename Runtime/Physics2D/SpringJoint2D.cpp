/*
 * Keeps a spring's rest length, damping ratio and frequency within range and hands them to a
 * b2DistanceJoint. Loading and consistency checks clamp through ClampFields, the setters through
 * ClampJoint. Create builds the joint from the fields; once m_Joint is set, the setters write to
 * it as well.
 */
#include "Runtime/Physics2D/SpringJoint2D.h"

#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Physics2D/Solver/b2DistanceJoint.h"

TAVLO_IMPLEMENT_CLASS(SpringJoint2D, "SpringJoint2D", "", 231, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(SpringJoint2D)

void SpringJoint2D::Reset()
{
    Super::Reset();
    m_AutoConfigureConnectedAnchor = false;
    m_AutoConfigureDistance = true;
    m_Distance = 1.0f;
    m_DampingRatio = 0.0f;
    m_Frequency = 1.0f;
}

void SpringJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampFields();
}

void SpringJoint2D::ClampFields()
{
    // The second argument equals the field's Reset value; the last two are the range its setter
    // also uses.
    m_Distance = StoredClamp(m_Distance, 1.0f, 0.005f, kJointLimit);
    m_DampingRatio = StoredClamp(m_DampingRatio, 0.0f, 0.0f, 1.0f);
    m_Frequency = StoredClamp(m_Frequency, 1.0f, 0.0f, kJointLimit);
}

template<class TransferFunction>
void SpringJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AutoConfigureDistance, "m_AutoConfigureDistance");
    // Data up to version 3 keeps its stored length: left on, the switch would make Create replace
    // m_Distance with a measured one.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(3))
        m_AutoConfigureDistance = false;
    transfer.Align();
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
    if (transfer.IsReading())
        ClampFields();
}

void SpringJoint2D::Create()
{
    if (!CanCreate())
        return;
    b2DistanceJointDef def;
    ConfigureAnchors(def.localAnchorA, def.localAnchorB);
    // Needs the anchors ConfigureAnchors has just filled in. The result overwrites m_Distance, so
    // a length set earlier is lost; a measured 0 becomes 0.005.
    if (m_AutoConfigureDistance)
        m_Distance = ClampJoint(ConfigureDistance(def.localAnchorA, def.localAnchorB), 0.005f, kJointLimit);
    def.length = m_Distance;
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    FinalizeCreateJoint(&def);
}

void SpringJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Animated values reach the fields without the setters, so they are passed through them here
    // to be clamped and to update a live joint.
    if ((mode & kAnimatedAwakeFromLoad) == 0)
        return;
    SetDistance(m_Distance);
    SetDampingRatio(m_DampingRatio);
    SetFrequency(m_Frequency);
}

void SpringJoint2D::SetDistance(float distance)
{
    m_Distance = ClampJoint(distance, 0.005f, kJointLimit);
    if (m_Joint != nullptr)
        static_cast<b2DistanceJoint*>(m_Joint)->SetLength(m_Distance);
}

void SpringJoint2D::SetDampingRatio(float ratio)
{
    m_DampingRatio = ClampJoint(ratio, 0.0f, 1.0f);
    if (m_Joint != nullptr)
        static_cast<b2DistanceJoint*>(m_Joint)->SetDampingRatio(m_DampingRatio);
}

void SpringJoint2D::SetFrequency(float frequency)
{
    m_Frequency = ClampJoint(frequency, 0.0f, kJointLimit);
    if (m_Joint != nullptr)
        static_cast<b2DistanceJoint*>(m_Joint)->SetFrequency(m_Frequency);
}
