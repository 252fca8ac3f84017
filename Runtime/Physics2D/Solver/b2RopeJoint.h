#pragma once
// A rope joint: the anchors of two bodies kept at most a maximum length apart; closer they move
// freely.
#include "Runtime/Physics2D/Solver/b2Joint.h"

struct b2RopeJointDef : b2JointDef
{
    b2RopeJointDef() { type = e_ropeJoint; }
    b2Vec2 localAnchorA = b2Vec2(-1.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(1.0f, 0.0f);
    float maxLength = 0.0f;
};

class b2RopeJoint : public b2Joint
{
public:
    explicit b2RopeJoint(const b2RopeJointDef* def);

    b2Vec2 GetAnchorA() const override { return b2Mul(m_bodyA->GetTransform(), m_localAnchorA); }
    b2Vec2 GetAnchorB() const override { return b2Mul(m_bodyB->GetTransform(), m_localAnchorB); }
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    float GetMaxLength() const { return m_maxLength; }
    void SetMaxLength(float length) { m_maxLength = length; }
    // Inactive while slack, at the upper limit while taut.
    b2LimitState GetLimitState() const { return m_state; }

private:
    b2Vec2 m_localAnchorA, m_localAnchorB;
    float m_maxLength;
    float m_length = 0.0f;
    float m_impulse = 0.0f;

    // Solver temporaries.
    b2JointBodies m_bodies;
    b2Vec2 m_u = b2Vec2(0.0f, 0.0f), m_rA = b2Vec2(0.0f, 0.0f), m_rB = b2Vec2(0.0f, 0.0f);
    float m_mass = 0.0f;
    b2LimitState m_state = e_inactiveLimit;
};
