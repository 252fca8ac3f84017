#pragma once
// Two bodies (or a body and the ground) held at a fixed relative position and angle: rigidly at
// frequency 0, else springing back with the frequency and damping ratio. The relative angle is
// kept over re-creations that do not reset.
#include "Runtime/Physics2D/Joint2D.h"

class FixedJoint2D : public AnchoredJoint2D
{
    TAVLO_DECLARE_OBJECT(FixedJoint2D, AnchoredJoint2D)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    FixedJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Create() override;
    void Cleanup(bool reset) override;

    float GetDampingRatio() const { return m_DampingRatio; }
    void SetDampingRatio(float ratio);
    float GetFrequency() const { return m_Frequency; }
    void SetFrequency(float frequency);
    // Degrees; 0 without a solver joint.
    float GetReferenceAngle() const;

private:
    void ClampFields();
    float m_DampingRatio;
    float m_Frequency;
    SavedReferenceAngle2D m_SavedReferenceAngle;
};
