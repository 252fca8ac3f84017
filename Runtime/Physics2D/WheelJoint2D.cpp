/*
 * Keeps a wheel joint's suspension and motor settings as serialized fields and mirrors them into a
 * b2WheelJoint. Create builds a solver definition from the fields, so values set before a joint
 * exists are picked up then. Once m_Joint is set, motor changes are pushed straight into it, while
 * a suspension change rebuilds it. Fields hold degrees and the solver takes radians, so speeds are
 * converted on the way in and out.
 */
#include "Runtime/Physics2D/WheelJoint2D.h"

#include <cmath>

#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Solver/b2WheelJoint.h"

TAVLO_IMPLEMENT_CLASS(WheelJoint2D, "WheelJoint2D", "", 235, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(WheelJoint2D)

WheelJoint2D::WheelJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode)
{
    m_Suspension = JointSuspension2D();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
}

// Restores the same defaults as the constructor, so a new default has to be changed in both
// places.
void WheelJoint2D::Reset()
{
    Super::Reset();
    m_Suspension = JointSuspension2D();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
}

void WheelJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampFields();
}

void WheelJoint2D::ClampFields()
{
    m_Suspension = ClampedSuspension(m_Suspension);
    m_Motor = StoredMotor(m_Motor);
}

JointSuspension2D WheelJoint2D::ClampedSuspension(const JointSuspension2D& suspension)
{
    // A default-constructed suspension supplies the fallback handed to StoredClamp for each value,
    // so the defaults are not repeated here.
    const JointSuspension2D reset;
    JointSuspension2D clamped;
    clamped.m_DampingRatio = StoredClamp(suspension.m_DampingRatio, reset.m_DampingRatio, 0.0f, 1.0f);
    clamped.m_Frequency = StoredClamp(suspension.m_Frequency, reset.m_Frequency, 0.0f, kJointLimit);
    clamped.m_Angle = StoredClamp(suspension.m_Angle, reset.m_Angle, -kJointLimit, kJointLimit);
    return clamped;
}

template<class TransferFunction>
void WheelJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Suspension, "m_Suspension");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    // Only reading can bring in values that bypassed the setters, so writing leaves the fields
    // untouched.
    if (transfer.IsReading())
        ClampFields();
}

void WheelJoint2D::Create()
{
    // A wheel always sits on another body.
    if (!CanCreate() || FindConnectedBody() == nullptr)
        return;
    b2WheelJointDef def;
    // The connected anchor follows the poses like every anchored joint's while automatic.
    ConfigureAnchors(def.localAnchorA, def.localAnchorB);
    // Degrees become radians, then a unit axis: an angle of 90 gives about 1.5708 and the axis (0,
    // 1), straight up in the own body's frame.
    const float a = m_Suspension.m_Angle / 360.0f * 2.0f * 3.1415927f;
    def.localAxisA.Set(std::cos(a), std::sin(a));
    def.enableMotor = m_UseMotor;
    // Torque and speed are filled in even with the motor off, so SetUseMotor can later switch it
    // on by its flag alone.
    def.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    def.motorSpeed = m_Motor.m_MotorSpeed * kDegreesToRadians2D;
    def.frequencyHz = m_Suspension.m_Frequency;
    def.dampingRatio = m_Suspension.m_DampingRatio;
    FinalizeCreateJoint(&def);
}

void WheelJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if ((mode & kAnimatedAwakeFromLoad) == 0 || m_Joint == nullptr)
        return;
    // The animated motor reaches the solver clamped, as a script's; the use flag keeps its value.
    const bool useMotor = m_UseMotor;
    // SetMotor turns the motor on in both the field and the solver, so the saved flag must be put
    // back in both afterwards.
    SetMotor(m_Motor);
    m_UseMotor = useMotor;
    static_cast<b2WheelJoint*>(m_Joint)->EnableMotor(useMotor);
}

// Needs a non-null m_Joint, which SetMotor checks before calling.
void WheelJoint2D::ApplyMotor()
{
    b2WheelJoint* joint = static_cast<b2WheelJoint*>(m_Joint);
    joint->EnableMotor(true);
    joint->SetMotorSpeed(m_Motor.m_MotorSpeed * kDegreesToRadians2D);
    joint->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
}

void WheelJoint2D::SetMotor(const JointMotor2D& motor)
{
    // Clamped as the slider's is, so a negative torque never reaches the solver.
    m_Motor.m_MotorSpeed = ClampJoint(motor.m_MotorSpeed, -kJointLimit, kJointLimit);
    m_Motor.m_MaximumMotorForce = ClampJoint(motor.m_MaximumMotorForce, 0.0f, kJointLimit);
    m_UseMotor = true;
    if (m_Joint != nullptr)
        ApplyMotor();
}

void WheelJoint2D::SetUseMotor(bool flag)
{
    m_UseMotor = flag;
    if (m_Joint != nullptr)
        static_cast<b2WheelJoint*>(m_Joint)->EnableMotor(flag);
}

void WheelJoint2D::SetSuspension(const JointSuspension2D& suspension)
{
    m_Suspension.m_DampingRatio = ClampJoint(suspension.m_DampingRatio, 0.0f, 1.0f);
    m_Suspension.m_Frequency = ClampJoint(suspension.m_Frequency, 0.0f, kJointLimit);
    m_Suspension.m_Angle = ClampJoint(suspension.m_Angle, -kJointLimit, kJointLimit);
    // The axis is derived from the angle only in Create, so a live joint must be rebuilt to take a
    // new one.
    if (m_Joint != nullptr)
        ReCreate(false);
}

float WheelJoint2D::GetJointTranslation() const
{
    return m_Joint != nullptr ? static_cast<b2WheelJoint*>(m_Joint)->GetJointTranslation() : 0.0f;
}

float WheelJoint2D::GetJointSpeed() const
{
    return m_Joint != nullptr ? static_cast<b2WheelJoint*>(m_Joint)->GetJointSpeed() * kRadiansToDegrees2D : 0.0f;
}

float WheelJoint2D::GetMotorTorque(float timeStep) const
{
    // The solver takes the inverse step, so 0.02 is passed as 50; steps below 0.0001, including
    // zero and negatives, return 0 before the division.
    if (timeStep < 0.0001f || m_Joint == nullptr)
        return 0.0f;
    return static_cast<b2WheelJoint*>(m_Joint)->GetMotorTorque(1.0f / timeStep);
}
