#pragma once
// A force, a body-relative force and a torque (in degree units) added to the dynamic rigid body of
// its own game object in every fixed step, before the world steps. Main thread only.
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Physics2D/PhysicsUpdateBehaviour2D.h"

class ConstantForce2D : public PhysicsUpdateBehaviour2D
{
    TAVLO_DECLARE_OBJECT(ConstantForce2D, PhysicsUpdateBehaviour2D)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    ConstantForce2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ConstantForce2D() override;

    void Reset() override;
    // Non-finite forces become (0, 0), a non-finite torque 0: a NaN would reach the body.
    void CheckConsistency() override;
    void FixedUpdate() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Stored as given.
    const Vector2f& GetForce() const { return m_Force; }
    void SetForce(const Vector2f& force) { m_Force = force; }
    const Vector2f& GetRelativeForce() const { return m_RelativeForce; }
    void SetRelativeForce(const Vector2f& force) { m_RelativeForce = force; }
    float GetTorque() const { return m_Torque; }
    void SetTorque(float torque) { m_Torque = torque; }

private:
    Vector2f m_Force;
    Vector2f m_RelativeForce;
    float m_Torque;
};
