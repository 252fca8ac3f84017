/*
 * Expresses a spring and damper as a soft velocity constraint on one point of body B. The init
 * pass folds stiffness and damping into m_gamma and m_beta, inverts the mass matrix and applies
 * the impulse kept from the last step; each velocity solve then adds to that impulse within the
 * force limit. The solve depends on what init stored for the step, and only B's velocity is
 * written.
 */
#include "Runtime/Physics2D/Solver/b2MouseJoint.h"

#include "Runtime/Physics2D/Solver/b2FrictionJoint.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"

b2MouseJoint::b2MouseJoint(const b2MouseJointDef* def) : b2Joint(def)
{
    m_targetA = def->target;
    m_localAnchorB = def->localAnchorB;
    m_maxForce = def->maxForce;
    m_frequencyHz = def->frequencyHz;
    m_dampingRatio = def->dampingRatio;
}

b2Vec2 b2MouseJoint::GetAnchorA() const
{
    return m_targetA;
}

b2Vec2 b2MouseJoint::GetAnchorB() const
{
    return b2Mul(m_bodyB->GetTransform(), m_localAnchorB);
}

b2Vec2 b2MouseJoint::GetReactionForce(float inv_dt) const
{
    return inv_dt * m_impulse;
}

float b2MouseJoint::GetReactionTorque(float inv_dt) const
{
    // The joint has no angular row: it pulls at a point, so the reaction is a pure force.
    return inv_dt * 0.0f;
}

void b2MouseJoint::Dump()
{
    b2Log("Mouse joint dumping is not supported.\n");
}

void b2MouseJoint::ShiftOrigin(const b2Vec2& newOrigin)
{
    // The target is a world point and has to move with the origin; the anchor is in B's own frame
    // and stays.
    m_targetA -= newOrigin;
}

void b2MouseJoint::SetTarget(const b2Vec2& target)
{
    if (!m_bodyB->IsAwake())
        m_bodyB->WakeUp();
    m_targetA = target;
}

void b2MouseJoint::InitVelocityConstraints(const b2SolverData& data)
{
    m_indexB = m_bodyB->m_islandIndex;
    m_localCenterB = m_bodyB->m_sweep.localCenter;
    m_invMassB = m_bodyB->m_invMass;
    m_invIB = m_bodyB->m_invI;
    const b2Vec2 cB = data.positions[m_indexB].c;
    const float aB = data.positions[m_indexB].a;
    b2Vec2 vB = data.velocities[m_indexB].v;
    float wB = data.velocities[m_indexB].w;
    const b2Rot qB(aB);
    const float mass = m_bodyB->GetMass();

    // A frequency of 0 counts as a very slow spring; a degenerate one gets the smallest stiffness.
    const float omega = 2.0f * b2_pi * b2MaxT(m_frequencyHz, 0.0001f);
    const float d = 2.0f * mass * m_dampingRatio * omega;
    float k = mass * (omega * omega);
    const float h = data.step.dt;
    if (h * k + d <= b2_epsilon)
        k = b2_epsilon;
    // With mass 1, 5 Hz, a ratio of 0.7 and h = 1/60, d is about 44 and k about 987, which gives a
    // gamma near 0.99 and a beta near 16.3.
    m_gamma = b2InvertNonZero(h * (d + h * k));
    m_beta = h * k * m_gamma;

    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    b2Mat22 K;
    K.ex.x = m_invMassB + m_invIB * m_rB.y * m_rB.y + m_gamma;
    K.ex.y = -m_invIB * m_rB.x * m_rB.y;
    K.ey.x = K.ex.y;
    K.ey.y = m_invMassB + m_invIB * m_rB.x * m_rB.x + m_gamma;
    m_mass = K.GetInverse();
    m_C = m_beta * (cB + m_rB - m_targetA);

    // A little angular damping at every solve.
    wB *= 0.98f;
    if (data.step.warmStarting)
    {
        // Scaling by the step ratio keeps the force the same when the step length changes: half
        // the step carries half the impulse.
        m_impulse *= data.step.dtRatio;
        vB += m_invMassB * m_impulse;
        wB += m_invIB * b2Cross(m_rB, m_impulse);
    }
    else
        m_impulse.SetZero();
    data.velocities[m_indexB].v = vB;
    data.velocities[m_indexB].w = wB;
}

void b2MouseJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    b2Vec2 vB = data.velocities[m_indexB].v;
    float wB = data.velocities[m_indexB].w;
    const b2Vec2 Cdot = vB + b2Cross(wB, m_rB);
    // The gamma term uses the impulse gathered so far, so the constraint yields more the harder it
    // already pulls. It matches the gamma on K's diagonal; dropping either one would change the
    // spring.
    const b2Vec2 impulse =
        b2ClampLinearImpulse(m_impulse, b2Mul(m_mass, -(Cdot + m_C + m_gamma * m_impulse)), data.step.dt * m_maxForce);
    vB += m_invMassB * impulse;
    wB += m_invIB * b2Cross(m_rB, impulse);
    data.velocities[m_indexB].v = vB;
    data.velocities[m_indexB].w = wB;
}

bool b2MouseJoint::SolvePositionConstraints(const b2SolverData&)
{
    return true;
}
