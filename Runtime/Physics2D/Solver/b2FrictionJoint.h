#pragma once
// A friction joint: the relative motion of two bodies at an anchor resisted by at most a force and
// their relative turning by at most a torque (a top-down friction).
#include "Runtime/Physics2D/Solver/b2Joint.h"

struct b2FrictionJointDef : b2JointDef
{
    b2FrictionJointDef() { type = e_frictionJoint; }
    void Initialize(b2Body* bodyA, b2Body* bodyB, const b2Vec2& anchor);

    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    float maxForce = 0.0f;
    float maxTorque = 0.0f;
};

// What the friction and motor joints solve each velocity iteration: the relative turn (plus an
// angular bias) within the torque, then the anchors' relative velocity (plus a linear bias) within
// the force.
struct b2BoundedPointRows
{
    // The masses for these lever arms, and the accumulated impulses warm-started (or cleared).
    void Init(const b2JointBodies& k, const b2SolverData& data, const b2Vec2& leverA, const b2Vec2& leverB);
    void Solve(const b2JointBodies& k, const b2SolverData& data, float angularBias, const b2Vec2& linearBias,
               float maxForce, float maxTorque);
    b2Vec2 rA = b2Vec2(0.0f, 0.0f), rB = b2Vec2(0.0f, 0.0f);
    b2Mat22 linearMass;
    float angularMass = 0.0f;
    b2Vec2 linearImpulse = b2Vec2(0.0f, 0.0f);
    float angularImpulse = 0.0f;
};

class b2FrictionJoint : public b2Joint
{
public:
    explicit b2FrictionJoint(const b2FrictionJointDef* def);

    b2Vec2 GetAnchorA() const override { return b2Mul(m_bodyA->GetTransform(), m_localAnchorA); }
    b2Vec2 GetAnchorB() const override { return b2Mul(m_bodyB->GetTransform(), m_localAnchorB); }
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    // These only store: a sleeping body stays asleep.
    void SetMaxForce(float force) { m_maxForce = force; }
    float GetMaxForce() const { return m_maxForce; }
    void SetMaxTorque(float torque) { m_maxTorque = torque; }
    float GetMaxTorque() const { return m_maxTorque; }

private:
    b2Vec2 m_localAnchorA, m_localAnchorB;
    float m_maxForce, m_maxTorque;

    // Solver temporaries.
    b2JointBodies m_bodies;
    // The accumulated impulses with the solve's lever arms and masses.
    b2BoundedPointRows m_rows;
};

// The accumulated linear impulse of a friction or motor joint, clamped to a length; the change
// from the old value is returned. A clamped impulse keeps its direction.
b2Vec2 b2ClampLinearImpulse(b2Vec2& accumulated, const b2Vec2& impulse, float maxLength);
