#pragma once
// Tavlo::ConfigurableJoint (persistent class 153): the full six-axis joint. Each linear axis and
// angle of the joint frame (x the primary axis, y the secondary one, in the body's space or the
// world's) is locked, limited or free; it carries a linear limit, a twist limit pair, two swing
// limits with their springs, position drives, rotation drives (twist and swing, or one slerp
// drive), a drive target and projection settings, and may exchange its two bodies in the kit
// joint. Setters store clamped values and rewrite a live kit joint's configuration. Main thread.
#include "Runtime/Physics/Joint.h"

namespace Tavlo
{
class ConfigurableJoint : public Joint
{
    TAVLO_DECLARE_OBJECT(ConfigurableJoint, Joint)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum Motion
    {
        kLocked = 0,
        kLimited = 1,
        kFree = 2
    };

    ConfigurableJoint(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ConfigurableJoint() override;

    void Reset() override;
    void CheckConsistency() override;
    void CalculateGlobalHingeSpace(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const override;
    void Create() override;
    void ApplySetupAxesToDesc(int flags) override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Motions of x, y, z, then of the angles about x (twist), y and z (swings).
    void SetMotion(int axis, int motion);
    int GetMotion(int axis) const { return m_Motions[axis]; }
    void SetLinearLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetLinearLimit() const { return m_LinearLimit; }
    void SetLowAngularXLimit(const SoftJointLimit& limit);
    void SetHighAngularXLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetLowAngularXLimit() const { return m_LowAngularXLimit; }
    const SoftJointLimit& GetHighAngularXLimit() const { return m_HighAngularXLimit; }
    void SetAngularYLimit(const SoftJointLimit& limit);
    void SetAngularZLimit(const SoftJointLimit& limit);
    const SoftJointLimit& GetAngularYLimit() const { return m_AngularYLimit; }
    const SoftJointLimit& GetAngularZLimit() const { return m_AngularZLimit; }
    void SetLinearLimitSpring(const SoftJointLimitSpring& spring);
    void SetAngularXLimitSpring(const SoftJointLimitSpring& spring);
    void SetAngularYZLimitSpring(const SoftJointLimitSpring& spring);
    const SoftJointLimitSpring& GetLinearLimitSpring() const { return m_LinearLimitSpring; }
    const SoftJointLimitSpring& GetAngularXLimitSpring() const { return m_AngularXLimitSpring; }
    const SoftJointLimitSpring& GetAngularYZLimitSpring() const { return m_AngularYZLimitSpring; }
    // Drives of x, y, z, the twist, the swings and the slerp.
    enum DriveIndex
    {
        kXDrive,
        kYDrive,
        kZDrive,
        kAngularXDrive,
        kAngularYZDrive,
        kSlerpDrive,
        kDriveCount
    };
    void SetDrive(int drive, const JointDrive& value);
    const JointDrive& GetDrive(int drive) const { return m_Drives[drive]; }
    void SetRotationDriveMode(int mode);
    void SetProjectionMode(int mode);
    void SetProjectionDistance(float distance);
    void SetProjectionAngle(float angle);
    int GetRotationDriveMode() const { return m_RotationDriveMode; }
    int GetProjectionMode() const { return m_ProjectionMode; }
    float GetProjectionDistance() const { return m_ProjectionDistance; }
    float GetProjectionAngle() const { return m_ProjectionAngle; }
    const Vector3f& GetTargetVelocity() const { return m_TargetVelocity; }
    const Vector3f& GetTargetAngularVelocity() const { return m_TargetAngularVelocity; }
    void SetTargetPosition(const Vector3f& position);
    const Vector3f& GetTargetPosition() const { return m_TargetPosition; }
    // A rotation with a component that is not finite is the identity.
    void SetTargetRotation(const Quaternionf& rotation);
    const Quaternionf& GetTargetRotation() const { return m_TargetRotation; }
    void SetTargetVelocity(const Vector3f& velocity);
    void SetTargetAngularVelocity(const Vector3f& velocity);
    void SetSecondaryAxis(const Vector3f& axis);
    const Vector3f& GetSecondaryAxis() const { return m_SecondaryAxis; }
    void SetConfiguredInWorldSpace(bool value);
    bool GetConfiguredInWorldSpace() const { return m_ConfiguredInWorldSpace; }
    void SetSwapBodies(bool value);
    bool GetSwapBodies() const { return m_SwapBodies; }

private:
    physx::PxD6Joint* D6() const { return static_cast<physx::PxD6Joint*>(m_Joint); }
    void SetupD6();
    void Rewrite();
    void ClampSettings();
    void ExchangeFrames();
    bool CheckMode(int value, int highest, const char* what, const char* meanings, int kept) const;

    int32_t m_Motions[6] = {kFree, kFree, kFree, kFree, kFree, kFree};
    SoftJointLimitSpring m_LinearLimitSpring;
    SoftJointLimit m_LinearLimit;
    SoftJointLimitSpring m_AngularXLimitSpring;
    SoftJointLimit m_LowAngularXLimit;
    SoftJointLimit m_HighAngularXLimit;
    SoftJointLimitSpring m_AngularYZLimitSpring;
    SoftJointLimit m_AngularYLimit;
    SoftJointLimit m_AngularZLimit;
    JointDrive m_Drives[kDriveCount];
    int32_t m_ProjectionMode = 0;
    float m_ProjectionDistance = 0.1f;
    float m_ProjectionAngle = 180.0f;
    int32_t m_RotationDriveMode = 0;
    bool m_ConfiguredInWorldSpace = false;
    bool m_SwapBodies = false;
    // The kit joint's frames are exchanged (swapped bodies), not in set-up order.
    bool m_FramesSwapped = false;
    Vector3f m_TargetPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_TargetRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Vector3f m_TargetVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_TargetAngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_SecondaryAxis = Vector3f(0.0f, 1.0f, 0.0f);
};
} // namespace Tavlo
