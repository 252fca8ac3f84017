#pragma once
// The own body driven towards an offset from the connected body (or the ground): the connected
// body's origin in the own body's frame and their relative angle in degrees, taken from the poses
// at creation while automatic, reached with at most a force and a torque.
#include "Runtime/Physics2D/Joint2D.h"

class RelativeJoint2D : public Joint2D
{
    TAVLO_DECLARE_OBJECT(RelativeJoint2D, Joint2D)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    RelativeJoint2D(MemLabelIdentifier label, ObjectCreationMode mode) : Joint2D(label, mode) {}

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Create() override;

    float GetMaxForce() const { return m_MaxForce; }
    void SetMaxForce(float force);
    float GetMaxTorque() const { return m_MaxTorque; }
    void SetMaxTorque(float torque);
    float GetCorrectionScale() const { return m_CorrectionScale; }
    void SetCorrectionScale(float scale);
    bool GetAutoConfigureOffset() const { return m_AutoConfigureOffset; }
    void SetAutoConfigureOffset(bool flag) { m_AutoConfigureOffset = flag; }
    // The live joint's offsets, else the stored ones.
    Vector2f GetLinearOffset() const;
    void SetLinearOffset(const Vector2f& offset);
    float GetAngularOffset() const;
    void SetAngularOffset(float degrees);
    // Where the own body's origin is driven to, in the world; (0, 0) without a solver joint.
    Vector2f GetTarget() const;

private:
    void ClampFields();
    void ApplyOffsets();

    float m_MaxForce;
    float m_MaxTorque;
    float m_CorrectionScale;
    bool m_AutoConfigureOffset;
    Vector2f m_LinearOffset;
    float m_AngularOffset;
};
