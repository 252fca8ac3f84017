/*
 * Solves a joint that slows relative motion between two bodies without ever exceeding a force and
 * a torque limit. The shared rows do the work: Init prepares lever arms, masses and the starting
 * impulse once per step, and Solve then runs per iteration, reading velocities, correcting them
 * and writing them back. Running totals of impulse persist between steps, which serves both warm
 * starting and the reaction getters.
 */
#include "Runtime/Physics2D/Solver/b2FrictionJoint.h"

void b2BoundedPointRows::Init(const b2JointBodies& k, const b2SolverData& data, const b2Vec2& leverA,
                              const b2Vec2& leverB)
{
    rA = leverA;
    rB = leverB;
    linearMass = k.PointMass(rA, rB).GetInverse();
    angularMass = b2InvertPositive(k.invIA + k.invIB);
    if (!data.step.warmStarting)
    {
        linearImpulse.SetZero();
        angularImpulse = 0.0f;
        return;
    }
    // An impulse is force times time, so the stored one is rescaled when the step length changes:
    // 4 with a ratio of 0.5 restarts as 2.
    linearImpulse *= data.step.dtRatio;
    angularImpulse *= data.step.dtRatio;
    b2Vec2 vA, vB;
    float wA, wB;
    k.ReadVelocities(data, vA, wA, vB, wB);
    k.Apply(vA, wA, vB, wB, rA, rB, linearImpulse, angularImpulse);
    k.WriteVelocities(data, vA, wA, vB, wB);
}

void b2BoundedPointRows::Solve(const b2JointBodies& k, const b2SolverData& data, float angularBias,
                               const b2Vec2& linearBias, float maxForce, float maxTorque)
{
    b2Vec2 vA, vB;
    float wA, wB;
    k.ReadVelocities(data, vA, wA, vB, wB);
    const float h = data.step.dt;
    const float turn = b2ClampImpulse(angularImpulse, -angularMass * (wB - wA + angularBias), h * maxTorque);
    wA -= k.invIA * turn;
    wB += k.invIB * turn;
    // Uses the angular velocities just changed by the turn, so the linear part corrects what is
    // left.
    const b2Vec2 Cdot = vB + b2Cross(wB, rB) - vA - b2Cross(wA, rA) + linearBias;
    k.Apply(vA, wA, vB, wB, rA, rB, b2ClampLinearImpulse(linearImpulse, -b2Mul(linearMass, Cdot), h * maxForce), 0.0f);
    k.WriteVelocities(data, vA, wA, vB, wB);
}

b2Vec2 b2ClampLinearImpulse(b2Vec2& accumulated, const b2Vec2& impulse, float maxLength)
{
    const b2Vec2 old = accumulated;
    accumulated += impulse;
    if (accumulated.LengthSquared() > maxLength * maxLength)
    {
        accumulated.Normalize();
        accumulated *= maxLength;
    }
    // The limit applies to the total, not to this impulse. From (3,0), adding (0,4) with a limit
    // of 2.5 gives (1.5,2), so (-1.5,2) is returned and applied.
    return accumulated - old;
}

void b2FrictionJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchor)
{
    b2SetBodiesAndAnchors(*this, bA, bB, anchor, localAnchorA, localAnchorB);
}

b2FrictionJoint::b2FrictionJoint(const b2FrictionJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_maxForce = def->maxForce;
    m_maxTorque = def->maxTorque;
}

b2Vec2 b2FrictionJoint::GetReactionForce(float inv_dt) const
{
    return inv_dt * m_rows.linearImpulse;
}

float b2FrictionJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_rows.angularImpulse;
}

void b2FrictionJoint::InitVelocityConstraints(const b2SolverData& data)
{
    // Must come first: the indices and local centers used below are loaded here.
    m_bodies.Load(m_bodyA, m_bodyB);
    const b2Rot qA(data.positions[m_bodies.indexA].a), qB(data.positions[m_bodies.indexB].a);
    m_rows.Init(m_bodies, data, b2Mul(qA, m_localAnchorA - m_bodies.localCenterA),
                b2Mul(qB, m_localAnchorB - m_bodies.localCenterB));
}

void b2FrictionJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    // Zero biases make standstill the target.
    m_rows.Solve(m_bodies, data, 0.0f, b2Vec2(0.0f, 0.0f), m_maxForce, m_maxTorque);
}

bool b2FrictionJoint::SolvePositionConstraints(const b2SolverData&)
{
    // Friction holds no position, so there is no error to correct.
    return true;
}

void b2FrictionJoint::Dump()
{
    const b2JointDumper dump(*this, "b2FrictionJointDef");
    dump.Vector("localAnchorA", m_localAnchorA);
    dump.Vector("localAnchorB", m_localAnchorB);
    dump.Float("maxForce", m_maxForce);
    dump.Float("maxTorque", m_maxTorque);
    dump.End();
}
