/*
 * Solves the constraint in two stages over position and velocity arrays shared with the solver.
 * InitVelocityConstraints caches indices, masses, arms and axis, so it must run before the other
 * two solver methods. SolveVelocityConstraints adds each pass's impulse to m_impulse, which
 * survives as the next step's starting guess. SolvePositionConstraints then removes the length
 * error left in a rigid joint.
 */
#include "Runtime/Physics2D/Solver/b2DistanceJoint.h"

#include <cmath>

#include "Runtime/Physics2D/Solver/b2Settings.h"

void b2DistanceJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchorA, const b2Vec2& anchorB)
{
    bodyA = bA;
    bodyB = bB;
    // Anchors are stored in each body's own frame, so the bodies must already stand where the
    // world points were chosen.
    localAnchorA = b2MulT(bodyA->GetTransform(), anchorA);
    localAnchorB = b2MulT(bodyB->GetTransform(), anchorB);
    length = (anchorB - anchorA).Length();
}

b2DistanceJoint::b2DistanceJoint(const b2DistanceJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_length = def->length;
    m_frequencyHz = def->frequencyHz;
    m_dampingRatio = def->dampingRatio;
}

b2Vec2 b2DistanceJoint::GetReactionForce(float inv_dt) const
{
    // Impulse over time is force: inv_dt 60 and impulse 0.5 give 30 along m_u, which points from
    // A's anchor to B's.
    return (inv_dt * m_impulse) * m_u;
}

float b2DistanceJoint::GetReactionTorque(float) const
{
    // The impulse acts along the line through both anchors, so no separate torque arises.
    return 0.0f;
}

void b2DistanceJoint::InitVelocityConstraints(const b2SolverData& data)
{
    m_indexA = m_bodyA->m_islandIndex;
    m_indexB = m_bodyB->m_islandIndex;
    m_localCenterA = m_bodyA->m_sweep.localCenter;
    m_localCenterB = m_bodyB->m_sweep.localCenter;
    m_invMassA = m_bodyA->m_invMass;
    m_invMassB = m_bodyB->m_invMass;
    m_invIA = m_bodyA->m_invI;
    m_invIB = m_bodyB->m_invI;

    const b2Vec2 cA = data.positions[m_indexA].c;
    const float aA = data.positions[m_indexA].a;
    b2Vec2 vA = data.velocities[m_indexA].v;
    float wA = data.velocities[m_indexA].w;
    const b2Vec2 cB = data.positions[m_indexB].c;
    const float aB = data.positions[m_indexB].a;
    b2Vec2 vB = data.velocities[m_indexB].v;
    float wB = data.velocities[m_indexB].w;
    const b2Rot qA(aA), qB(aB);

    m_rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    m_u = cB + m_rB - cA - m_rA;
    const float length = m_u.Length();
    // Nearly coincident anchors give no usable direction; a zero axis cancels this step's impulses
    // instead of dividing by a tiny length.
    if (length > b2_linearSlop)
        m_u *= 1.0f / length;
    else
        m_u.Set(0.0f, 0.0f);

    const float crAu = b2Cross(m_rA, m_u);
    const float crBu = b2Cross(m_rB, m_u);
    // Inverse mass along the axis, rotation included: 1 and 1 without lever arms give 2, so m_mass
    // is 0.5. Two immovable bodies give 0, and m_mass 0 then yields no impulse.
    float invMass = m_invMassA + m_invIA * crAu * crAu + m_invMassB + m_invIB * crBu * crBu;
    m_mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;

    if (m_frequencyHz > 0.0f)
    {
        // A spring: stiffness and damping from the frequency and ratio, softening the constraint.
        const float C = length - m_length;
        const float omega = 2.0f * b2_pi * m_frequencyHz;
        // d and k need the unsoftened m_mass, so they precede its replacement below. With d 0, k
        // 100, h 0.1 and C 0.2, m_gamma is 1 / (0.1 * 10) = 1 and m_bias is 2.
        const float d = 2.0f * m_mass * m_dampingRatio * omega;
        const float k = m_mass * omega * omega;
        const float h = data.step.dt;
        m_gamma = h * (d + h * k);
        m_gamma = m_gamma != 0.0f ? 1.0f / m_gamma : 0.0f;
        m_bias = C * h * k * m_gamma;
        invMass += m_gamma;
        m_mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;
    }
    else
    {
        m_gamma = 0.0f;
        m_bias = 0.0f;
    }

    if (data.step.warmStarting)
    {
        // The previous impulse is rescaled for a changed step length and applied at once, leaving
        // the iterations only the difference to find.
        m_impulse *= data.step.dtRatio;
        const b2Vec2 P = m_impulse * m_u;
        vA -= m_invMassA * P;
        wA -= m_invIA * b2Cross(m_rA, P);
        vB += m_invMassB * P;
        wB += m_invIB * b2Cross(m_rB, P);
    }
    else
        m_impulse = 0.0f;

    data.velocities[m_indexA].v = vA;
    data.velocities[m_indexA].w = wA;
    data.velocities[m_indexB].v = vB;
    data.velocities[m_indexB].w = wB;
}

void b2DistanceJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    b2Vec2 vA = data.velocities[m_indexA].v;
    float wA = data.velocities[m_indexA].w;
    b2Vec2 vB = data.velocities[m_indexB].v;
    float wB = data.velocities[m_indexB].w;

    const b2Vec2 vpA = vA + b2Cross(wA, m_rA);
    const b2Vec2 vpB = vB + b2Cross(wB, m_rB);
    const float Cdot = b2Dot(m_u, vpB - vpA);
    // Rigid case: m_u (1, 0), B leaving A at 2, inverse masses 1 and m_mass 0.5 give -1, which
    // brings the relative speed to 0. The sum is not clamped, so the joint can pull and push.
    const float impulse = -m_mass * (Cdot + m_bias + m_gamma * m_impulse);
    m_impulse += impulse;

    const b2Vec2 P = impulse * m_u;
    vA -= m_invMassA * P;
    wA -= m_invIA * b2Cross(m_rA, P);
    vB += m_invMassB * P;
    wB += m_invIB * b2Cross(m_rB, P);

    data.velocities[m_indexA].v = vA;
    data.velocities[m_indexA].w = wA;
    data.velocities[m_indexB].v = vB;
    data.velocities[m_indexB].w = wB;
}

bool b2DistanceJoint::SolvePositionConstraints(const b2SolverData& data)
{
    // A spring has no position error to correct.
    if (m_frequencyHz > 0.0f)
        return true;
    b2Vec2 cA = data.positions[m_indexA].c;
    float aA = data.positions[m_indexA].a;
    b2Vec2 cB = data.positions[m_indexB].c;
    float aB = data.positions[m_indexB].a;
    const b2Rot qA(aA), qB(aB);
    // Arms and axis are computed afresh because each pass moves the bodies; m_mass is reused from
    // InitVelocityConstraints.
    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    b2Vec2 u = cB + rB - cA - rA;
    const float length = u.Normalize();
    // The clamp bounds one pass's correction, so a badly stretched joint closes over several
    // passes. The return value tests this error, measured before the correction.
    const float C = b2Clamp(length - m_length, -b2_maxLinearCorrection, b2_maxLinearCorrection);
    const float impulse = -m_mass * C;
    const b2Vec2 P = impulse * u;
    cA -= m_invMassA * P;
    aA -= m_invIA * b2Cross(rA, P);
    cB += m_invMassB * P;
    aB += m_invIB * b2Cross(rB, P);
    data.positions[m_indexA].c = cA;
    data.positions[m_indexA].a = aA;
    data.positions[m_indexB].c = cB;
    data.positions[m_indexB].a = aB;
    return std::fabs(C) < b2_linearSlop;
}

void b2DistanceJoint::Dump()
{
    const b2JointDumper dump(*this, "b2DistanceJointDef");
    dump.Vector("localAnchorA", m_localAnchorA);
    dump.Vector("localAnchorB", m_localAnchorB);
    dump.Float("length", m_length);
    dump.Float("frequencyHz", m_frequencyHz);
    dump.Float("dampingRatio", m_dampingRatio);
    dump.End();
}
