#pragma once
// A motor joint: body B driven towards a linear and angular offset from body A with at most a force
// and a torque; the correction factor sets how much of the error each step takes back.
#include "Runtime/Physics2D/Solver/b2FrictionJoint.h"

struct b2MotorJointDef : b2JointDef
{
    b2MotorJointDef() { type = e_motorJoint; }
    // The offsets that hold the bodies where they are now.
    void Initialize(b2Body* bodyA, b2Body* bodyB);

    b2Vec2 linearOffset = b2Vec2(0.0f, 0.0f);
    float angularOffset = 0.0f;
    float maxForce = 1.0f;
    float maxTorque = 1.0f;
    float correctionFactor = 0.3f;
};

class b2MotorJoint : public b2Joint
{
public:
    explicit b2MotorJoint(const b2MotorJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    // The offsets wake both bodies when they change; the rest only store.
    void SetLinearOffset(const b2Vec2& offset);
    const b2Vec2& GetLinearOffset() const { return m_linearOffset; }
    void SetAngularOffset(float offset);
    float GetAngularOffset() const { return m_angularOffset; }
    void SetMaxForce(float force) { m_maxForce = force; }
    float GetMaxForce() const { return m_maxForce; }
    void SetMaxTorque(float torque) { m_maxTorque = torque; }
    float GetMaxTorque() const { return m_maxTorque; }
    void SetCorrectionFactor(float factor) { m_correctionFactor = factor; }
    float GetCorrectionFactor() const { return m_correctionFactor; }

private:
    b2Vec2 m_linearOffset;
    float m_angularOffset;
    float m_maxForce, m_maxTorque, m_correctionFactor;

    // Solver temporaries.
    b2JointBodies m_bodies;
    b2Vec2 m_linearError = b2Vec2(0.0f, 0.0f);
    float m_angularError = 0.0f;
    // The accumulated impulses with the solve's lever arms and masses.
    b2BoundedPointRows m_rows;
};
