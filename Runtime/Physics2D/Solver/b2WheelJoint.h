#pragma once
// A wheel joint: body B's anchor stays on the line through body A's anchor along the axis, free to
// slide along it and to turn. Least real for now: the suspension spring and the motor are stored
// but not applied, so every wheel is rigid across its axis and free along it (a frequency of 0,
// no motor), which is what position constraints of 2D rigid bodies ask of it.
#include "Runtime/Physics2D/Solver/b2Joint.h"

struct b2WheelJointDef : b2JointDef
{
    b2WheelJointDef() { type = e_wheelJoint; }
    // Anchors from one world point, the axis from a world direction (made unit length).
    void Initialize(b2Body* bodyA, b2Body* bodyB, const b2Vec2& anchor, const b2Vec2& axis);

    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAxisA = b2Vec2(1.0f, 0.0f);
    bool enableMotor = false;
    float maxMotorTorque = 0.0f;
    float motorSpeed = 0.0f;
    float frequencyHz = 2.0f;
    float dampingRatio = 0.7f;
};

class b2WheelJoint : public b2Joint
{
public:
    explicit b2WheelJoint(const b2WheelJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    const b2Vec2& GetLocalAxisA() const { return m_localXAxisA; }
    float GetSpringFrequencyHz() const { return m_frequencyHz; }
    float GetSpringDampingRatio() const { return m_dampingRatio; }
    bool IsMotorEnabled() const { return m_enableMotor; }

private:
    b2Vec2 m_localAnchorA, m_localAnchorB;
    b2Vec2 m_localXAxisA, m_localYAxisA;
    bool m_enableMotor;
    float m_maxMotorTorque, m_motorSpeed, m_frequencyHz, m_dampingRatio;
    float m_impulse = 0.0f;

    // Solver temporaries.
    int32_t m_indexA = 0, m_indexB = 0;
    b2Vec2 m_localCenterA, m_localCenterB;
    float m_invMassA = 0.0f, m_invMassB = 0.0f, m_invIA = 0.0f, m_invIB = 0.0f;
    b2Vec2 m_ay;
    float m_sAy = 0.0f, m_sBy = 0.0f, m_mass = 0.0f;
};
