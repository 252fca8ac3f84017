#pragma once
// A mouse (target) joint: a point of body B pulled towards a world target by a soft spring of at
// most a maximum force. Body A is only the joint's other end; the solver never reads it.
#include "Runtime/Physics2D/Solver/b2Joint.h"

struct b2MouseJointDef : b2JointDef
{
    b2MouseJointDef() { type = e_mouseJoint; }
    b2Vec2 target = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    float maxForce = 0.0f;
    float frequencyHz = 5.0f;
    float dampingRatio = 0.7f;
};

class b2MouseJoint : public b2Joint
{
public:
    explicit b2MouseJoint(const b2MouseJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void ShiftOrigin(const b2Vec2& newOrigin) override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    // Wakes a sleeping body B, then stores.
    void SetTarget(const b2Vec2& target);
    const b2Vec2& GetTarget() const { return m_targetA; }
    // These only store.
    void SetMaxForce(float force) { m_maxForce = force; }
    float GetMaxForce() const { return m_maxForce; }
    void SetFrequency(float hz) { m_frequencyHz = hz; }
    float GetFrequency() const { return m_frequencyHz; }
    void SetDampingRatio(float ratio) { m_dampingRatio = ratio; }
    float GetDampingRatio() const { return m_dampingRatio; }

private:
    b2Vec2 m_localAnchorB;
    b2Vec2 m_targetA;
    float m_frequencyHz, m_dampingRatio;
    float m_beta = 0.0f;
    b2Vec2 m_impulse = b2Vec2(0.0f, 0.0f);
    float m_maxForce;
    float m_gamma = 0.0f;

    // Solver temporaries.
    int32_t m_indexB = 0;
    b2Vec2 m_rB = b2Vec2(0.0f, 0.0f), m_localCenterB = b2Vec2(0.0f, 0.0f);
    float m_invMassB = 0.0f, m_invIB = 0.0f;
    b2Mat22 m_mass;
    b2Vec2 m_C = b2Vec2(0.0f, 0.0f);
};
