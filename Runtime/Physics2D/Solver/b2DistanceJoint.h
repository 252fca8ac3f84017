/*
 * Pairs a definition, filled in by the caller, with the joint built from it. The joint copies the
 * definition's values, and its setters change only those copies, which the solver methods read on
 * their next run. The overrides are the hooks through which the solver drives the joint.
 */
#pragma once
// A distance joint: the anchors of two bodies kept a length apart, rigidly (frequency 0) or as a
// damped spring of the given frequency.
#include "Runtime/Physics2D/Solver/b2Joint.h"

struct b2DistanceJointDef : b2JointDef
{
    b2DistanceJointDef() { type = e_distanceJoint; }
    // Anchors from two world points; the length is their distance.
    void Initialize(b2Body* bodyA, b2Body* bodyB, const b2Vec2& anchorA, const b2Vec2& anchorB);

    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    float length = 1.0f;
    float frequencyHz = 0.0f;
    // Read only when the frequency is above 0; a ratio of 1 is critical damping.
    float dampingRatio = 0.0f;
};

class b2DistanceJoint : public b2Joint
{
public:
    explicit b2DistanceJoint(const b2DistanceJointDef* def);

    b2Vec2 GetAnchorA() const override { return b2Mul(m_bodyA->GetTransform(), m_localAnchorA); }
    b2Vec2 GetAnchorB() const override { return b2Mul(m_bodyB->GetTransform(), m_localAnchorB); }
    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override;
    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    float GetLength() const { return m_length; }
    // Stores the value only: no body is woken and m_impulse is kept.
    void SetLength(float length) { m_length = length; }
    float GetFrequency() const { return m_frequencyHz; }
    void SetFrequency(float hz) { m_frequencyHz = hz; }
    float GetDampingRatio() const { return m_dampingRatio; }
    void SetDampingRatio(float ratio) { m_dampingRatio = ratio; }

private:
    b2Vec2 m_localAnchorA, m_localAnchorB;
    float m_length, m_frequencyHz, m_dampingRatio;
    // m_bias and m_gamma are set anew by InitVelocityConstraints, while m_impulse carries over
    // between steps.
    float m_bias = 0.0f, m_gamma = 0.0f, m_impulse = 0.0f;

    // Solver temporaries.
    int32_t m_indexA = 0, m_indexB = 0;
    // The arms m_rA and m_rB run from the centres of mass to the anchors, in world orientation.
    b2Vec2 m_u, m_rA, m_rB, m_localCenterA, m_localCenterB;
    float m_invMassA = 0.0f, m_invMassB = 0.0f, m_invIA = 0.0f, m_invIB = 0.0f, m_mass = 0.0f;
};
