#pragma once
// A spring between the anchors of two bodies (or a body and the ground): a rest length, a
// frequency in hertz (0 is rigid) and a damping ratio, all written into a live joint in place.
#include "Runtime/Physics2D/Joint2D.h"

class SpringJoint2D : public AnchoredJoint2D
{
    TAVLO_DECLARE_OBJECT(SpringJoint2D, AnchoredJoint2D)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    SpringJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Create() override;

    float GetDistance() const { return m_Distance; }
    void SetDistance(float distance);
    float GetDampingRatio() const { return m_DampingRatio; }
    void SetDampingRatio(float ratio);
    float GetFrequency() const { return m_Frequency; }
    void SetFrequency(float frequency);
    bool GetAutoConfigureDistance() const { return m_AutoConfigureDistance; }
    // Counts from the next creation.
    void SetAutoConfigureDistance(bool flag) { m_AutoConfigureDistance = flag; }

private:
    void ClampFields();
    bool m_AutoConfigureDistance;
    float m_Distance;
    float m_DampingRatio;
    float m_Frequency;
};
