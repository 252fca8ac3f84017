#pragma once
// A wheel joint: body B's anchor stays on the line through body A's anchor along the axis, free to
// turn, held along the axis by a damped spring (none at frequency 0: it slides freely) and turned
// by an optional torque-limited motor. The axis is used as given, not made unit length.
#include "Runtime/Physics2D/Solver/b2Joint.h"

struct b2WheelJointDef : b2JointDef
{
    b2WheelJointDef() { type = e_wheelJoint; }
    // Anchors from one world point, the axis from a world direction in body A's frame.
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

    b2Vec2 GetAnchorA() const override { return b2Mul(m_bodyA->GetTransform(), m_localAnchorA); }
    b2Vec2 GetAnchorB() const override { return b2Mul(m_bodyB->GetTransform(), m_localAnchorB); }
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    const b2Vec2& GetLocalAxisA() const { return m_localXAxisA; }
    float GetSpringFrequencyHz() const { return m_frequencyHz; }
    float GetSpringDampingRatio() const { return m_dampingRatio; }
    // Along the axis, from anchor A to anchor B.
    float GetJointTranslation() const;
    // The relative turning speed.
    float GetJointSpeed() const;
    bool IsMotorEnabled() const { return m_enableMotor; }
    // These always wake both bodies.
    void EnableMotor(bool flag);
    void SetMotorSpeed(float speed);
    void SetMaxMotorTorque(float torque);
    float GetMotorSpeed() const { return m_motorSpeed; }
    float GetMotorTorque(float inv_dt) const { return inv_dt * m_motorImpulse; }

private:
    float m_frequencyHz, m_dampingRatio;
    b2Vec2 m_localAnchorA, m_localAnchorB;
    b2Vec2 m_localXAxisA, m_localYAxisA;
    float m_impulse = 0.0f, m_motorImpulse = 0.0f, m_springImpulse = 0.0f;
    float m_maxMotorTorque, m_motorSpeed;
    bool m_enableMotor;

    // Solver temporaries.
    b2JointBodies m_bodies;
    b2Vec2 m_ax = b2Vec2(0.0f, 0.0f), m_ay = b2Vec2(0.0f, 0.0f);
    float m_sAx = 0.0f, m_sBx = 0.0f, m_sAy = 0.0f, m_sBy = 0.0f;
    float m_mass = 0.0f, m_motorMass = 0.0f, m_springMass = 0.0f;
    float m_bias = 0.0f, m_gamma = 0.0f;
};
