#pragma once
// A wheel on a connected body (never the ground): held on a suspension axis at an angle in the own
// body's frame by a damped spring, free to turn, and turned by an optional motor (degrees per
// second, with at most the motor's torque).
#include "Runtime/Physics2D/Joint2D.h"

class WheelJoint2D : public AnchoredJoint2D
{
    TAVLO_DECLARE_OBJECT(WheelJoint2D, AnchoredJoint2D)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    WheelJoint2D(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Create() override;

    // Stored clamped, as the slider's; the motor is switched on.
    void SetMotor(const JointMotor2D& motor);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool flag);
    // Stored clamped; the joint is made again.
    void SetSuspension(const JointSuspension2D& suspension);
    const JointSuspension2D& GetSuspension() const { return m_Suspension; }

    // 0 without a solver joint; the speed in degrees per second.
    float GetJointTranslation() const;
    float GetJointSpeed() const;
    float GetMotorTorque(float timeStep) const;

private:
    void ClampFields();
    static JointSuspension2D ClampedSuspension(const JointSuspension2D& suspension);
    void ApplyMotor();

    JointSuspension2D m_Suspension;
    bool m_UseMotor;
    JointMotor2D m_Motor;
};
