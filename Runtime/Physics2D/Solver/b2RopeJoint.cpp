/*
 * Applies a one-sided impulse along the line between the two anchors, so the rope can pull the
 * bodies together but not push them apart. InitVelocityConstraints must run first in a step: it
 * caches the arms, direction, length and effective mass that the velocity passes reuse. The
 * position pass rebuilds its geometry from the current positions but still uses that cached mass.
 * The direction runs from A to B, so tension is a negative impulse.
 */
#include "Runtime/Physics2D/Solver/b2RopeJoint.h"

#include "Runtime/Physics2D/Solver/b2Settings.h"

b2RopeJoint::b2RopeJoint(const b2RopeJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_maxLength = def->maxLength;
}

b2Vec2 b2RopeJoint::GetReactionForce(float inv_dt) const
{
    return (inv_dt * m_impulse) * m_u;
}

float b2RopeJoint::GetReactionTorque(float) const
{
    return 0.0f;
}

void b2RopeJoint::InitVelocityConstraints(const b2SolverData& data)
{
    // k refers to m_bodies itself, so it sees what Load fills in on the next line.
    const b2JointBodies& k = m_bodies;
    m_bodies.Load(m_bodyA, m_bodyB);
    const b2Vec2 cA = data.positions[k.indexA].c, cB = data.positions[k.indexB].c;
    b2Vec2 vA, vB;
    float wA, wB;
    k.ReadVelocities(data, vA, wA, vB, wB);
    const b2Rot qA(data.positions[k.indexA].a), qB(data.positions[k.indexB].a);

    m_rA = b2Mul(qA, m_localAnchorA - k.localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - k.localCenterB);
    m_u = cB + m_rB - cA - m_rA;
    m_length = m_u.Length();
    m_state = m_length - m_maxLength > 0.0f ? e_atUpperLimit : e_inactiveLimit;
    // Nearly coincident anchors give no usable direction. The zero mass makes the later passes of
    // this step apply nothing.
    if (m_length > b2_linearSlop)
        m_u *= 1.0f / m_length;
    else
    {
        m_u.SetZero();
        m_mass = 0.0f;
        m_impulse = 0.0f;
        return;
    }

    const float crA = b2Cross(m_rA, m_u);
    const float crB = b2Cross(m_rB, m_u);
    m_mass = b2InvertNonZero(k.invMassA + k.invIA * crA * crA + k.invMassB + k.invIB * crB * crB);

    if (data.step.warmStarting)
    {
        m_impulse *= data.step.dtRatio;
        k.Apply(vA, wA, vB, wB, m_rA, m_rB, m_impulse * m_u, 0.0f);
    }
    else
        m_impulse = 0.0f;
    k.WriteVelocities(data, vA, wA, vB, wB);
}

void b2RopeJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    const b2JointBodies& k = m_bodies;
    b2Vec2 vA, vB;
    float wA, wB;
    k.ReadVelocities(data, vA, wA, vB, wB);

    const float C = m_length - m_maxLength;
    float Cdot = b2Dot(m_u, vB + b2Cross(wB, m_rB) - vA - b2Cross(wA, m_rA));
    // Slack may close within the step.
    if (C < 0.0f)
        Cdot += data.step.inv_dt * C;
    // Slack example: C = -0.1 at inv_dt = 60 adds -6, so anchors parting at 4 get no pull, while
    // at 8 they are slowed to 6, which just uses up the slack.
    float impulse = -m_mass * Cdot;
    const float oldImpulse = m_impulse;
    // The running total is clamped, not the increment, so a pass can give back earlier pull: -3
    // followed by +5 stores 0 and applies +3.
    m_impulse = b2MinT(0.0f, m_impulse + impulse);
    impulse = m_impulse - oldImpulse;
    k.Apply(vA, wA, vB, wB, m_rA, m_rB, impulse * m_u, 0.0f);

    k.WriteVelocities(data, vA, wA, vB, wB);
}

bool b2RopeJoint::SolvePositionConstraints(const b2SolverData& data)
{
    const b2JointBodies& k = m_bodies;
    b2Vec2 cA, cB;
    float aA, aB;
    k.ReadPositions(data, cA, aA, cB, aB);
    const b2Rot qA(aA), qB(aB);
    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - k.localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - k.localCenterB);
    b2Vec2 u = cB + rB - cA - rA;
    const float length = u.Normalize();
    // Slack clamps to 0 and moves nothing; a large excess is removed over several passes.
    const float C = b2Clamp(length - m_maxLength, 0.0f, b2_maxLinearCorrection);
    k.Apply(cA, aA, cB, aB, rA, rB, (-m_mass * C) * u, 0.0f);
    k.WritePositions(data, cA, aA, cB, aB);
    // Judged on the length before this pass's correction; a slack rope always passes.
    return length - m_maxLength < b2_linearSlop;
}

void b2RopeJoint::Dump()
{
    const b2JointDumper dump(*this, "b2RopeJointDef");
    dump.Vector("localAnchorA", m_localAnchorA);
    dump.Vector("localAnchorB", m_localAnchorB);
    dump.Float("maxLength", m_maxLength);
    dump.End();
}
