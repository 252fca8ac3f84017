#include "Runtime/Physics2D/Solver/b2MotorJoint.h"

#include "Runtime/Physics2D/Solver/b2FrictionJoint.h"

void b2MotorJointDef::Initialize(b2Body* bA, b2Body* bB)
{
    bodyA = bA;
    bodyB = bB;
    linearOffset = b2MulT(bodyA->GetTransform(), bodyB->GetPosition());
    angularOffset = bodyB->GetAngle() - bodyA->GetAngle();
}

b2MotorJoint::b2MotorJoint(const b2MotorJointDef* def) : b2Joint(def)
{
    m_linearOffset = def->linearOffset;
    m_angularOffset = def->angularOffset;
    m_maxForce = def->maxForce;
    m_maxTorque = def->maxTorque;
    m_correctionFactor = def->correctionFactor;
}

b2Vec2 b2MotorJoint::GetAnchorA() const
{
    return m_bodyA->GetPosition();
}

b2Vec2 b2MotorJoint::GetAnchorB() const
{
    return m_bodyB->GetPosition();
}

b2Vec2 b2MotorJoint::GetReactionForce(float inv_dt) const
{
    return inv_dt * m_linearImpulse;
}

float b2MotorJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_angularImpulse;
}

void b2MotorJoint::SetLinearOffset(const b2Vec2& offset)
{
    // A NaN compares unequal, so it counts as a change.
    if (offset.x == m_linearOffset.x && offset.y == m_linearOffset.y)
        return;
    m_bodyA->WakeUp();
    m_bodyB->WakeUp();
    m_linearOffset = offset;
}

void b2MotorJoint::SetAngularOffset(float offset)
{
    if (offset == m_angularOffset)
        return;
    m_bodyA->WakeUp();
    m_bodyB->WakeUp();
    m_angularOffset = offset;
}

void b2MotorJoint::InitVelocityConstraints(const b2SolverData& data)
{
    const b2JointBodies& k = m_bodies;
    m_bodies.Load(m_bodyA, m_bodyB);
    const b2Vec2 cA = data.positions[k.indexA].c, cB = data.positions[k.indexB].c;
    const float aA = data.positions[k.indexA].a, aB = data.positions[k.indexB].a;
    b2Vec2 vA, vB;
    float wA, wB;
    k.ReadVelocities(data, vA, wA, vB, wB);
    const b2Rot qA(aA), qB(aB);
    // The anchors are the bodies' origins.
    m_rA = b2Mul(qA, -k.localCenterA);
    m_rB = b2Mul(qB, -k.localCenterB);
    m_linearMass = k.PointMass(m_rA, m_rB).GetInverse();
    m_angularMass = b2InvertPositive(k.invIA + k.invIB);
    m_linearError = cB + m_rB - cA - m_rA - b2Mul(qA, m_linearOffset);
    m_angularError = aB - aA - m_angularOffset;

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

void b2MotorJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    const b2JointBodies& k = m_bodies;
    b2Vec2 vA, vB;
    float wA, wB;
    k.ReadVelocities(data, vA, wA, vB, wB);
    const float h = data.step.dt;
    const float s = data.step.inv_dt * m_correctionFactor;

    {
        const float Cdot = wB - wA + s * m_angularError;
        const float impulse = b2ClampImpulse(m_angularImpulse, -m_angularMass * Cdot, h * m_maxTorque);
        wA -= k.invIA * impulse;
        wB += k.invIB * impulse;
    }
    {
        const b2Vec2 Cdot = vB + b2Cross(wB, m_rB) - vA - b2Cross(wA, m_rA) + s * m_linearError;
        const b2Vec2 impulse = b2ClampLinearImpulse(m_linearImpulse, -b2Mul(m_linearMass, Cdot), h * m_maxForce);
        k.Apply(vA, wA, vB, wB, m_rA, m_rB, impulse, 0.0f);
    }
    k.WriteVelocities(data, vA, wA, vB, wB);
}

bool b2MotorJoint::SolvePositionConstraints(const b2SolverData&)
{
    return true;
}
