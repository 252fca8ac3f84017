#pragma once
// Tavlo::CharacterJoint (persistent class 144): a ball and socket for limbs. The bodies share the
// anchor and turn within a twist range about the axis and a swing cone about the swing axis and
// the axis across both, with soft limits and optional projection, through a kit six-axis joint
// whose linear axes are locked. Setters store clamped values and update a live kit joint. Main
// thread.
#include "Runtime/Physics/Joint.h"

namespace Tavlo
{
class CharacterJoint : public Joint
{
    TAVLO_DECLARE_OBJECT(CharacterJoint, Joint)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    CharacterJoint(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CharacterJoint() override;

    void Reset() override;
    void CheckConsistency() override;
    void CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;
    void Create() override;
    virtual void SetSwingAxis(const Vector3f& axis);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Twist limits in degrees within [-177, 177], the low one never above the high one; swing
    // limits 0 (that swing locked) or within [3, 177]; bounciness within [0, 1].
    void SetLowTwistLimit(const SoftJointLimit& limit);
    void SetHighTwistLimit(const SoftJointLimit& limit);
    void SetSwing1Limit(const SoftJointLimit& limit);
    void SetSwing2Limit(const SoftJointLimit& limit);
    void SetTwistLimitSpring(const SoftJointLimitSpring& spring);
    void SetSwingLimitSpring(const SoftJointLimitSpring& spring);
    void SetEnableProjection(bool value);
    void SetProjectionDistance(float distance);
    void SetProjectionAngle(float angle);

    const Vector3f& GetSwingAxis() const { return m_SwingAxis; }
    const SoftJointLimit& GetLowTwistLimit() const { return m_LowTwistLimit; }
    const SoftJointLimit& GetHighTwistLimit() const { return m_HighTwistLimit; }
    const SoftJointLimit& GetSwing1Limit() const { return m_Swing1Limit; }
    const SoftJointLimit& GetSwing2Limit() const { return m_Swing2Limit; }
    const SoftJointLimitSpring& GetTwistLimitSpring() const { return m_TwistLimitSpring; }
    const SoftJointLimitSpring& GetSwingLimitSpring() const { return m_SwingLimitSpring; }
    bool GetEnableProjection() const { return m_EnableProjection; }
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    float GetProjectionAngle() const { return m_ProjectionAngle; }

private:
    physx::PxD6Joint* D6() const { return static_cast<physx::PxD6Joint*>(m_Joint); }
    // The twist pair's contact distance from a limit's contact distance and the pair.
    static float TwistContactDistance(float contact, const physx::PxJointAngularLimitPair& pair);
    void ApplySwingLimit(const SoftJointLimit& limit, bool first);

    Vector3f m_SwingAxis = Vector3f(0.0f, 1.0f, 0.0f);
    SoftJointLimitSpring m_TwistLimitSpring;
    SoftJointLimit m_LowTwistLimit;
    SoftJointLimit m_HighTwistLimit;
    SoftJointLimitSpring m_SwingLimitSpring;
    SoftJointLimit m_Swing1Limit;
    SoftJointLimit m_Swing2Limit;
    bool m_EnableProjection = false;
    float m_ProjectionDistance = 0.0f;
    float m_ProjectionAngle = 0.0f;
};
} // namespace Tavlo
