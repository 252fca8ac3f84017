#pragma once
// Relative motion of two bodies (or a body and the ground) at an anchor resisted by at most a
// force, and their relative turning by at most a torque: friction seen from above.
#include "Runtime/Physics2D/Joint2D.h"

class FrictionJoint2D : public AnchoredJoint2D
{
    TAVLO_DECLARE_OBJECT(FrictionJoint2D, AnchoredJoint2D)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    FrictionJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : AnchoredJoint2D(label, mode) {}

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Create() override;

    // Clamped to 0..1000000 and written into a live joint.
    float GetMaxForce() const { return m_MaxForce; }
    void SetMaxForce(float force);
    float GetMaxTorque() const { return m_MaxTorque; }
    void SetMaxTorque(float torque);

private:
    void ClampFields();
    float m_MaxForce;
    float m_MaxTorque;
};
