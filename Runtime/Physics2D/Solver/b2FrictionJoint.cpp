#include "Runtime/Physics2D/Solver/b2FrictionJoint.h"

b2Vec2 b2ClampLinearImpulse(b2Vec2& accumulated, const b2Vec2& impulse, float maxLength)
{
    const b2Vec2 old = accumulated;
    accumulated += impulse;
    if (accumulated.LengthSquared() > maxLength * maxLength)
    {
        accumulated.Normalize();
        accumulated *= maxLength;
    }
    return accumulated - old;
}

void b2FrictionJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchor)
{
    bodyA = bA;
    bodyB = bB;
    localAnchorA = b2MulT(bodyA->GetTransform(), anchor);
    localAnchorB = b2MulT(bodyB->GetTransform(), anchor);
}

b2FrictionJoint::b2FrictionJoint(const b2FrictionJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_maxForce = def->maxForce;
    m_maxTorque = def->maxTorque;
}

b2Vec2 b2FrictionJoint::GetAnchorA() const
{
    return b2Mul(m_bodyA->GetTransform(), m_localAnchorA);
}

b2Vec2 b2FrictionJoint::GetAnchorB() const
{
    return b2Mul(m_bodyB->GetTransform(), m_localAnchorB);
}

b2Vec2 b2FrictionJoint::GetReactionForce(float inv_dt) const
{
    return inv_dt * m_linearImpulse;
}

float b2FrictionJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_angularImpulse;
}

void b2FrictionJoint::InitVelocityConstraints(const b2SolverData& data)
{
    const b2JointBodies& k = m_bodies;
    m_bodies.Load(m_bodyA, m_bodyB);
    b2Vec2 vA, vB;
    float wA, wB;
    k.ReadVelocities(data, vA, wA, vB, wB);
    const b2Rot qA(data.positions[k.indexA].a), qB(data.positions[k.indexB].a);
    m_rA = b2Mul(qA, m_localAnchorA - k.localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - k.localCenterB);
    m_linearMass = k.PointMass(m_rA, m_rB).GetInverse();
    m_angularMass = b2InvertPositive(k.invIA + k.invIB);

    if (data.step.warmStarting)
    {
        m_linearImpulse *= data.step.dtRatio;
        m_angularImpulse *= data.step.dtRatio;
        k.Apply(vA, wA, vB, wB, m_rA, m_rB, m_linearImpulse, m_angularImpulse);
    }
    else
    {
        m_linearImpulse.SetZero();
        m_angularImpulse = 0.0f;
    }
    k.WriteVelocities(data, vA, wA, vB, wB);
}

void b2FrictionJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    const b2JointBodies& k = m_bodies;
    b2Vec2 vA, vB;
    float wA, wB;
    k.ReadVelocities(data, vA, wA, vB, wB);
    const float h = data.step.dt;

    {
        const float Cdot = wB - wA;
        const float impulse = b2ClampImpulse(m_angularImpulse, -m_angularMass * Cdot, h * m_maxTorque);
        wA -= k.invIA * impulse;
        wB += k.invIB * impulse;
    }
    {
        const b2Vec2 Cdot = vB + b2Cross(wB, m_rB) - vA - b2Cross(wA, m_rA);
        const b2Vec2 impulse = b2ClampLinearImpulse(m_linearImpulse, -b2Mul(m_linearMass, Cdot), h * m_maxForce);
        k.Apply(vA, wA, vB, wB, m_rA, m_rB, impulse, 0.0f);
    }
    k.WriteVelocities(data, vA, wA, vB, wB);
}

bool b2FrictionJoint::SolvePositionConstraints(const b2SolverData&)
{
    return true;
}
