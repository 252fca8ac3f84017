#pragma once
// A point of the own body pulled towards a world target by a spring (hertz, damping ratio) of at
// most a maximum force. Its other end is always the ground: the connected body cannot be set and
// the bodies always collide. While automatic, every creation puts the target at the transform.
#include "Runtime/Physics2D/Joint2D.h"

class TargetJoint2D : public Joint2D
{
    TAVLO_DECLARE_OBJECT(TargetJoint2D, Joint2D)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    TargetJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Joint2D(label, mode) {}

    void Reset() override;
    void SmartReset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Create() override;
    bool SwapBodies() const override { return true; }
    bool UseConnectedBody() const override { return false; }

    const Vector2f& GetAnchor() const { return m_Anchor; }
    // The joint is made again.
    void SetAnchor(const Vector2f& anchor);
    const Vector2f& GetTarget() const { return m_Target; }
    void SetTarget(const Vector2f& target);
    bool GetAutoConfigureTarget() const { return m_AutoConfigureTarget; }
    void SetAutoConfigureTarget(bool flag) { m_AutoConfigureTarget = flag; }
    // The target becomes the transform's position.
    void AutoConfigureTarget();
    float GetMaxForce() const { return m_MaxForce; }
    void SetMaxForce(float force);
    float GetDampingRatio() const { return m_DampingRatio; }
    void SetDampingRatio(float ratio);
    float GetFrequency() const { return m_Frequency; }
    void SetFrequency(float frequency);

private:
    void ClampFields();
    Vector2f m_Anchor;
    Vector2f m_Target;
    bool m_AutoConfigureTarget;
    float m_MaxForce;
    float m_DampingRatio;
    float m_Frequency;
};
