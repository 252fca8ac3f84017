#pragma once
// Two bodies (or a body and the ground) that slide along one axis, at an angle in degrees in the
// own body's frame (taken from the anchors when automatic), without turning relative to each
// other; with a motor (world units per second) and translation limits.
#include "Runtime/Physics2D/Joint2D.h"

class SliderJoint2D : public AnchoredJoint2D
{
    TAVLO_DECLARE_OBJECT(SliderJoint2D, AnchoredJoint2D)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    SliderJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Create() override;
    void Cleanup(bool reset) override;

    // Stored clamped; the motor or limits are switched on and applied to a live joint.
    void SetMotor(const JointMotor2D& motor);
    const JointMotor2D& GetMotor() const { return m_Motor; }
    void SetLimits(const JointTranslationLimits2D& limits);
    const JointTranslationLimits2D& GetLimits() const { return m_TranslationLimits; }
    bool GetUseMotor() const { return m_UseMotor; }
    void SetUseMotor(bool flag);
    bool GetUseLimits() const { return m_UseLimits; }
    void SetUseLimits(bool flag);
    bool GetAutoConfigureAngle() const { return m_AutoConfigureAngle; }
    void SetAutoConfigureAngle(bool flag) { m_AutoConfigureAngle = flag; }
    float GetAngle() const { return m_Angle; }
    // Makes the joint again from the bodies' current relative angle.
    void SetAngle(float degrees);
    // The angle of the line from anchor A to anchor B in the world, stored and returned.
    float ConfigureAngle(const b2Vec2& anchorA, const b2Vec2& anchorB);

    // 0 without a solver joint.
    int GetLimitState() const;
    float GetReferenceAngle() const;
    float GetJointTranslation() const;
    float GetJointSpeed() const;
    float GetMotorForce(float timeStep) const;

private:
    void ClampFields();
    bool m_AutoConfigureAngle;
    float m_Angle;
    bool m_UseMotor;
    JointMotor2D m_Motor;
    bool m_UseLimits;
    JointTranslationLimits2D m_TranslationLimits;
    SavedReferenceAngle2D m_SavedReferenceAngle;
};
