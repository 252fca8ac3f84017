#pragma once
// A pulley joint: each body hangs from its ground point by one side of a rope whose total length,
// side A plus ratio times side B, stays constant. A side shorter than ten linear slops pulls along
// no direction.
#include "Runtime/Physics2D/Solver/b2Joint.h"

struct b2PulleyJointDef : b2JointDef
{
    b2PulleyJointDef() { type = e_pulleyJoint; }
    // Ground points and anchors in world space; the side lengths from them as they stand.
    void Initialize(b2Body* bodyA, b2Body* bodyB, const b2Vec2& groundAnchorA, const b2Vec2& groundAnchorB,
                    const b2Vec2& anchorA, const b2Vec2& anchorB, float ratio);

    b2Vec2 groundAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 groundAnchorB = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    float lengthA = 0.0f;
    float lengthB = 0.0f;
    float ratio = 1.0f;
};

class b2PulleyJoint : public b2Joint
{
public:
    explicit b2PulleyJoint(const b2PulleyJointDef* def);

    b2Vec2 GetAnchorA() const override { return b2Mul(m_bodyA->GetTransform(), m_localAnchorA); }
    b2Vec2 GetAnchorB() const override { return b2Mul(m_bodyB->GetTransform(), m_localAnchorB); }
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void ShiftOrigin(const b2Vec2& newOrigin) override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    const b2Vec2& GetGroundAnchorA() const { return m_groundAnchorA; }
    const b2Vec2& GetGroundAnchorB() const { return m_groundAnchorB; }
    float GetLengthA() const { return m_lengthA; }
    float GetLengthB() const { return m_lengthB; }
    float GetRatio() const { return m_ratio; }
    // From each ground point to its anchor's world point as the bodies stand now.
    float GetCurrentLengthA() const;
    float GetCurrentLengthB() const;

private:
    b2Vec2 m_groundAnchorA, m_groundAnchorB;
    float m_lengthA, m_lengthB;
    b2Vec2 m_localAnchorA, m_localAnchorB;
    float m_constant;
    float m_ratio;
    float m_impulse = 0.0f;

    // Solver temporaries.
    b2JointBodies m_bodies;
    b2Vec2 m_uA = b2Vec2(0.0f, 0.0f), m_uB = b2Vec2(0.0f, 0.0f);
    b2Vec2 m_rA = b2Vec2(0.0f, 0.0f), m_rB = b2Vec2(0.0f, 0.0f);
    float m_mass = 0.0f;
};
