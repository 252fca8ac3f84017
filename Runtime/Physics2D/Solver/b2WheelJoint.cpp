#include "Runtime/Physics2D/Solver/b2WheelJoint.h"

#include <cmath>

#include "Runtime/Physics2D/Solver/b2Settings.h"

void b2WheelJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchor, const b2Vec2& axis)
{
    bodyA = bA;
    bodyB = bB;
    localAnchorA = b2MulT(bodyA->GetTransform(), anchor);
    localAnchorB = b2MulT(bodyB->GetTransform(), anchor);
    b2Vec2 unit = axis;
    unit.Normalize();
    localAxisA = b2MulT(bodyA->GetTransform().q, unit);
}

b2WheelJoint::b2WheelJoint(const b2WheelJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_localXAxisA = def->localAxisA;
    m_localYAxisA = b2Cross(1.0f, m_localXAxisA);
    m_enableMotor = def->enableMotor;
    m_maxMotorTorque = def->maxMotorTorque;
    m_motorSpeed = def->motorSpeed;
    m_frequencyHz = def->frequencyHz;
    m_dampingRatio = def->dampingRatio;
    m_ay.SetZero();
}

b2Vec2 b2WheelJoint::GetAnchorA() const
{
    return b2Mul(m_bodyA->GetTransform(), m_localAnchorA);
}

b2Vec2 b2WheelJoint::GetAnchorB() const
{
    return b2Mul(m_bodyB->GetTransform(), m_localAnchorB);
}

b2Vec2 b2WheelJoint::GetReactionForce(float inv_dt) const
{
    return inv_dt * (m_impulse * m_ay);
}

float b2WheelJoint::GetReactionTorque(float) const
{
    return 0.0f; // no motor
}

void b2WheelJoint::InitVelocityConstraints(const b2SolverData& data)
{
    m_indexA = m_bodyA->m_islandIndex;
    m_indexB = m_bodyB->m_islandIndex;
    m_localCenterA = m_bodyA->m_sweep.localCenter;
    m_localCenterB = m_bodyB->m_sweep.localCenter;
    m_invMassA = m_bodyA->m_invMass;
    m_invMassB = m_bodyB->m_invMass;
    m_invIA = m_bodyA->m_invI;
    m_invIB = m_bodyB->m_invI;

    const b2Vec2 cA = data.positions[m_indexA].c, cB = data.positions[m_indexB].c;
    const b2Rot qA(data.positions[m_indexA].a), qB(data.positions[m_indexB].a);
    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    const b2Vec2 d = cB + rB - cA - rA;

    // The constraint across the axis: the anchors' separation along the axis's normal.
    m_ay = b2Mul(qA, m_localYAxisA);
    m_sAy = b2Cross(d + rA, m_ay);
    m_sBy = b2Cross(rB, m_ay);
    const float k = m_invMassA + m_invMassB + m_invIA * m_sAy * m_sAy + m_invIB * m_sBy * m_sBy;
    m_mass = k > 0.0f ? 1.0f / k : 0.0f;

    if (data.step.warmStarting)
    {
        m_impulse *= data.step.dtRatio;
        const b2Vec2 P = m_impulse * m_ay;
        data.velocities[m_indexA].v -= m_invMassA * P;
        data.velocities[m_indexA].w -= m_invIA * m_impulse * m_sAy;
        data.velocities[m_indexB].v += m_invMassB * P;
        data.velocities[m_indexB].w += m_invIB * m_impulse * m_sBy;
    }
    else
        m_impulse = 0.0f;
}

void b2WheelJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    b2Vec2& vA = data.velocities[m_indexA].v;
    float& wA = data.velocities[m_indexA].w;
    b2Vec2& vB = data.velocities[m_indexB].v;
    float& wB = data.velocities[m_indexB].w;
    const float Cdot = b2Dot(m_ay, vB - vA) + m_sBy * wB - m_sAy * wA;
    const float impulse = -m_mass * Cdot;
    m_impulse += impulse;
    const b2Vec2 P = impulse * m_ay;
    vA -= m_invMassA * P;
    wA -= m_invIA * impulse * m_sAy;
    vB += m_invMassB * P;
    wB += m_invIB * impulse * m_sBy;
}

bool b2WheelJoint::SolvePositionConstraints(const b2SolverData& data)
{
    b2Vec2& cA = data.positions[m_indexA].c;
    float& aA = data.positions[m_indexA].a;
    b2Vec2& cB = data.positions[m_indexB].c;
    float& aB = data.positions[m_indexB].a;
    const b2Rot qA(aA), qB(aB);
    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    const b2Vec2 d = cB - cA + rB - rA;
    const b2Vec2 ay = b2Mul(qA, m_localYAxisA);
    const float sAy = b2Cross(d + rA, ay);
    const float sBy = b2Cross(rB, ay);
    const float C = b2Dot(d, ay);
    const float k = m_invMassA + m_invMassB + m_invIA * sAy * sAy + m_invIB * sBy * sBy;
    const float impulse = k != 0.0f ? -C / k : 0.0f;
    const b2Vec2 P = impulse * ay;
    cA -= m_invMassA * P;
    aA -= m_invIA * impulse * sAy;
    cB += m_invMassB * P;
    aB += m_invIB * impulse * sBy;
    return std::fabs(C) <= b2_linearSlop;
}
