#pragma once
// A prismatic (slider) joint: body B slides along an axis fixed in body A and does not turn
// relative to it, with optional translation limits and a force-limited motor. The line, the angle
// and an active limit are solved as one block.
#include "Runtime/Physics2D/Solver/b2Joint.h"

struct b2PrismaticJointDef : b2JointDef
{
    b2PrismaticJointDef() { type = e_prismaticJoint; }
    // Anchors from one world point and the axis from a world direction, in body A's frame.
    void Initialize(b2Body* bodyA, b2Body* bodyB, const b2Vec2& anchor, const b2Vec2& axis);

    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAxisA = b2Vec2(1.0f, 0.0f);
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    float lowerTranslation = 0.0f;
    float upperTranslation = 0.0f;
    bool enableMotor = false;
    float maxMotorForce = 0.0f;
    float motorSpeed = 0.0f;
};

class b2PrismaticJoint : public b2Joint
{
public:
    explicit b2PrismaticJoint(const b2PrismaticJointDef* def);

    b2Vec2 GetAnchorA() const override { return b2Mul(m_bodyA->GetTransform(), m_localAnchorA); }
    b2Vec2 GetAnchorB() const override { return b2Mul(m_bodyB->GetTransform(), m_localAnchorB); }
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    float GetReferenceAngle() const { return m_referenceAngle; }
    const b2Vec2& GetLocalAnchorA() const { return m_localAnchorA; }
    const b2Vec2& GetLocalAnchorB() const { return m_localAnchorB; }
    const b2Vec2& GetLocalAxisA() const { return m_localXAxisA; }
    // Along the axis, from anchor A to anchor B.
    float GetJointTranslation() const;
    float GetJointSpeed() const;
    bool IsLimitEnabled() const { return m_enableLimit; }
    // These wake both bodies only when the value changes, and then drop the limit impulse.
    void EnableLimit(bool flag);
    void SetLimits(float lower, float upper);
    float GetLowerLimit() const { return m_lowerTranslation; }
    float GetUpperLimit() const { return m_upperTranslation; }
    b2LimitState GetLimitState() const { return m_limitState; }
    bool IsMotorEnabled() const { return m_enableMotor; }
    // These always wake both bodies.
    void EnableMotor(bool flag);
    void SetMotorSpeed(float speed);
    void SetMaxMotorForce(float force);
    float GetMotorSpeed() const { return m_motorSpeed; }
    float GetMotorForce(float inv_dt) const { return inv_dt * m_motorImpulse; }

private:
    void WakeBodies();

    b2Vec2 m_localAnchorA, m_localAnchorB;
    b2Vec2 m_localXAxisA, m_localYAxisA;
    float m_referenceAngle;
    b2Vec3 m_impulse;
    float m_motorImpulse = 0.0f;
    float m_lowerTranslation, m_upperTranslation;
    float m_maxMotorForce, m_motorSpeed;
    bool m_enableLimit, m_enableMotor;
    b2LimitState m_limitState = e_inactiveLimit;

    // Solver temporaries.
    b2JointBodies m_bodies;
    b2Vec2 m_axis = b2Vec2(0.0f, 0.0f), m_perp = b2Vec2(0.0f, 0.0f);
    float m_s1 = 0.0f, m_s2 = 0.0f, m_a1 = 0.0f, m_a2 = 0.0f;
    b2Mat33 m_K;
    float m_motorMass = 0.0f;
};
