#pragma once
// Tavlo::HingeJoint (persistent class 59): lets the two bodies turn only about the joint's axis
// through its anchor, over a revolute kit joint with an angle limit and a motor (a target velocity
// up to a force). While the spring is in effect (on, and the motor off) the kit joint is a six-axis
// one with all but the twist locked and the spring as its twist drive; switching between the two
// makes the other kind, keeping the frames. Its angle, limits, spring target and motor velocity are
// the negatives of the kit's twist. It reports the angle turned since it was made and the angular
// velocity about its axis. Main thread.
#include "Runtime/Physics/Joint.h"

namespace Tavlo
{
class HingeJoint : public Joint
{
    TAVLO_DECLARE_OBJECT(HingeJoint, Joint)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    HingeJoint(MemLabelIdentifier label, ObjectCreationMode mode);
    ~HingeJoint() override;

    void CheckConsistency() override;
    void Create() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Limits in degrees, clamped and ordered min <= max; the kit takes them held to +-177 degrees.
    void SetLimits(const JointLimits& limits);
    const JointLimits& GetLimits() const { return m_Limits; }
    void SetUseLimits(bool use);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetMotor(const JointMotor& motor);
    const JointMotor& GetMotor() const { return m_Motor; }
    void SetUseMotor(bool use);
    bool GetUseMotor() const { return m_UseMotor; }
    void SetSpring(const JointSpring& spring);
    const JointSpring& GetSpring() const { return m_Spring; }
    void SetUseSpring(bool use);
    bool GetUseSpring() const { return m_UseSpring; }
    // Degrees in (-180, 180] since the last Create, and degrees per second; 0 without a kit joint.
    float GetAngle() const;
    float GetVelocity() const;

private:
    physx::PxRevoluteJoint* Revolute() const { return static_cast<physx::PxRevoluteJoint*>(m_Joint); }
    physx::PxD6Joint* D6() const { return static_cast<physx::PxD6Joint*>(m_Joint); }
    bool IsD6() const { return m_Joint != nullptr && m_Joint->getConcreteType() == physx::PxJointConcreteType::eD6; }
    // The spring acts when on and the motor is off (the motor wins).
    bool UseSpringInternal() const { return m_UseSpring && !m_UseMotor; }
    bool FormSupportsState() const { return UseSpringInternal() == m_UseMotor || UseSpringInternal() == IsD6(); }
    // A new kit joint of the form the state asks for, with the old one's frames and the settings.
    void ReleaseAndCreateJoint();
    void ReplaceJoint();
    void WriteJointSpring();
    void GetClampedLimits(float& lower, float& upper) const;
    void WriteJointLimits();
    void WriteUseLimits();
    void WriteJointMotor();
    void WriteUseMotor();
    void ClampSettings();
    physx::PxQuat ConnectedRotation() const;

    JointLimits m_Limits;
    JointSpring m_Spring;
    JointMotor m_Motor;
    Quaternionf m_ReferenceRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    bool m_UseLimits = false;
    bool m_UseMotor = false;
    bool m_UseSpring = false;
};
} // namespace Tavlo
