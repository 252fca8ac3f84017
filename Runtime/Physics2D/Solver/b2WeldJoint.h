#pragma once
// A weld joint: two bodies glued at an anchor and a relative angle, rigidly (frequency 0) or with
// an angular spring of the given frequency and damping ratio.
#include "Runtime/Physics2D/Solver/b2Joint.h"

struct b2WeldJointDef : b2JointDef
{
    b2WeldJointDef() { type = e_weldJoint; }
    // Anchors from one world point; the reference angle is the bodies' angle now.
    void Initialize(b2Body* bodyA, b2Body* bodyB, const b2Vec2& anchor);

    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    float referenceAngle = 0.0f;
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

class b2WeldJoint : public b2Joint
{
public:
    explicit b2WeldJoint(const b2WeldJointDef* def);

    b2Vec2 GetAnchorA() const override { return b2Mul(m_bodyA->GetTransform(), m_localAnchorA); }
    b2Vec2 GetAnchorB() const override { return b2Mul(m_bodyB->GetTransform(), m_localAnchorB); }
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    float GetReferenceAngle() const { return m_referenceAngle; }
    float GetFrequency() const { return m_frequencyHz; }
    void SetFrequency(float hz) { m_frequencyHz = hz; }
    float GetDampingRatio() const { return m_dampingRatio; }
    void SetDampingRatio(float ratio) { m_dampingRatio = ratio; }

private:
    float m_frequencyHz, m_dampingRatio;
    float m_bias = 0.0f;
    b2Vec2 m_localAnchorA, m_localAnchorB;
    float m_referenceAngle;
    float m_gamma = 0.0f;
    b2Vec3 m_impulse;

    // Solver temporaries.
    b2JointBodies m_bodies;
    b2Vec2 m_rA = b2Vec2(0.0f, 0.0f), m_rB = b2Vec2(0.0f, 0.0f);
    b2Mat33 m_mass;
};
