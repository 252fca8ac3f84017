#include "Runtime/Physics2D/Solver/b2PulleyJoint.h"

#include <cmath>

#include "Runtime/Physics2D/Solver/b2Settings.h"

namespace
{
// Below this a side's rope gives no direction: ten linear slops, as single precision has it.
constexpr float kShortestSide = 0.049999997f;

// A side's lever arm, unit direction (zero when too short) and length.
struct PulleySide
{
    PulleySide(const b2Vec2& center, float angle, const b2Vec2& localAnchor, const b2Vec2& localCenter,
               const b2Vec2& groundAnchor)
    {
        r = b2Mul(b2Rot(angle), localAnchor - localCenter);
        u = center + r - groundAnchor;
        length = u.Length();
        if (length > kShortestSide)
            u *= 1.0f / length;
        else
            u.SetZero();
    }
    b2Vec2 r, u;
    float length;
};

// The rope's effective mass over both sides, inverted if positive.
float PulleyMass(const b2JointBodies& k, const PulleySide& a, const PulleySide& b, float ratio)
{
    const float ruA = b2Cross(a.r, a.u);
    const float ruB = b2Cross(b.r, b.u);
    const float mA = k.invMassA + k.invIA * ruA * ruA;
    const float mB = k.invMassB + k.invIB * ruB * ruB;
    return b2InvertPositive(mA + ratio * ratio * mB);
}

// The rope's impulse on both sides: each body pulled along its side's direction, B by the ratio.
template<class Point>
void ApplyPulleyImpulse(const b2JointBodies& k, Point& pA, float& aA, Point& pB, float& aB, const b2Vec2& rA,
                        const b2Vec2& rB, const b2Vec2& uA, const b2Vec2& uB, float ratio, float impulse)
{
    const b2Vec2 PA = -impulse * uA;
    const b2Vec2 PB = (-ratio * impulse) * uB;
    pA += k.invMassA * PA;
    aA += k.invIA * b2Cross(rA, PA);
    pB += k.invMassB * PB;
    aB += k.invIB * b2Cross(rB, PB);
}
} // namespace

void b2PulleyJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& groundA, const b2Vec2& groundB,
                                  const b2Vec2& anchorA, const b2Vec2& anchorB, float r)
{
    bodyA = bA;
    bodyB = bB;
    groundAnchorA = groundA;
    groundAnchorB = groundB;
    localAnchorA = b2MulT(bodyA->GetTransform(), anchorA);
    localAnchorB = b2MulT(bodyB->GetTransform(), anchorB);
    lengthA = (anchorA - groundA).Length();
    lengthB = (anchorB - groundB).Length();
    ratio = r;
}

b2PulleyJoint::b2PulleyJoint(const b2PulleyJointDef* def) : b2Joint(def)
{
    m_groundAnchorA = def->groundAnchorA;
    m_groundAnchorB = def->groundAnchorB;
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_lengthA = def->lengthA;
    m_lengthB = def->lengthB;
    m_ratio = def->ratio;
    m_constant = def->lengthA + m_ratio * def->lengthB;
}

b2Vec2 b2PulleyJoint::GetReactionForce(float inv_dt) const
{
    return (inv_dt * m_impulse) * m_uB;
}

float b2PulleyJoint::GetReactionTorque(float) const
{
    return 0.0f;
}

float b2PulleyJoint::GetCurrentLengthA() const
{
    return (b2Mul(m_bodyA->GetTransform(), m_localAnchorA) - m_groundAnchorA).Length();
}

float b2PulleyJoint::GetCurrentLengthB() const
{
    return (b2Mul(m_bodyB->GetTransform(), m_localAnchorB) - m_groundAnchorB).Length();
}

void b2PulleyJoint::ShiftOrigin(const b2Vec2& newOrigin)
{
    m_groundAnchorA -= newOrigin;
    m_groundAnchorB -= newOrigin;
}

void b2PulleyJoint::InitVelocityConstraints(const b2SolverData& data)
{
    const b2JointBodies& k = m_bodies;
    m_bodies.Load(m_bodyA, m_bodyB);
    b2Vec2 vA, vB;
    float wA, wB;
    k.ReadVelocities(data, vA, wA, vB, wB);
    const PulleySide a(data.positions[k.indexA].c, data.positions[k.indexA].a, m_localAnchorA, k.localCenterA,
                       m_groundAnchorA);
    const PulleySide b(data.positions[k.indexB].c, data.positions[k.indexB].a, m_localAnchorB, k.localCenterB,
                       m_groundAnchorB);
    m_rA = a.r;
    m_rB = b.r;
    m_uA = a.u;
    m_uB = b.u;
    m_mass = PulleyMass(k, a, b, m_ratio);

    if (data.step.warmStarting)
    {
        m_impulse *= data.step.dtRatio;
        ApplyPulleyImpulse(k, vA, wA, vB, wB, m_rA, m_rB, m_uA, m_uB, m_ratio, m_impulse);
    }
    else
        m_impulse = 0.0f;
    k.WriteVelocities(data, vA, wA, vB, wB);
}

void b2PulleyJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    const b2JointBodies& k = m_bodies;
    b2Vec2 vA, vB;
    float wA, wB;
    k.ReadVelocities(data, vA, wA, vB, wB);
    const b2Vec2 vpA = vA + b2Cross(wA, m_rA);
    const b2Vec2 vpB = vB + b2Cross(wB, m_rB);
    const float Cdot = -b2Dot(m_uA, vpA) - m_ratio * b2Dot(m_uB, vpB);
    const float impulse = -m_mass * Cdot;
    m_impulse += impulse;
    ApplyPulleyImpulse(k, vA, wA, vB, wB, m_rA, m_rB, m_uA, m_uB, m_ratio, impulse);
    k.WriteVelocities(data, vA, wA, vB, wB);
}

bool b2PulleyJoint::SolvePositionConstraints(const b2SolverData& data)
{
    const b2JointBodies& k = m_bodies;
    b2Vec2 cA, cB;
    float aA, aB;
    k.ReadPositions(data, cA, aA, cB, aB);
    const PulleySide a(cA, aA, m_localAnchorA, k.localCenterA, m_groundAnchorA);
    const PulleySide b(cB, aB, m_localAnchorB, k.localCenterB, m_groundAnchorB);
    const float mass = PulleyMass(k, a, b, m_ratio);
    const float C = m_constant - a.length - m_ratio * b.length;
    ApplyPulleyImpulse(k, cA, aA, cB, aB, a.r, b.r, a.u, b.u, m_ratio, -mass * C);
    k.WritePositions(data, cA, aA, cB, aB);
    return std::fabs(C) < b2_linearSlop;
}

void b2PulleyJoint::Dump()
{
    const b2JointDumper dump(*this, "b2PulleyJointDef");
    dump.Vector("groundAnchorA", m_groundAnchorA);
    dump.Vector("groundAnchorB", m_groundAnchorB);
    dump.Vector("localAnchorA", m_localAnchorA);
    dump.Vector("localAnchorB", m_localAnchorB);
    dump.Float("lengthA", m_lengthA);
    dump.Float("lengthB", m_lengthB);
    dump.Float("ratio", m_ratio);
    dump.End();
}
