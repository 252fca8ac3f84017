#include "Runtime/Physics2D/Solver/b2RevoluteJoint.h"

#include <cmath>

#include "Runtime/Physics2D/Solver/b2Settings.h"

namespace
{
// The 2 x 2 point-constraint mass for the anchor offsets, solved for the impulse that cancels Cdot.
b2Vec2 SolvePoint(float mA, float mB, float iA, float iB, const b2Vec2& rA, const b2Vec2& rB, const b2Vec2& rhs)
{
    const float a11 = mA + mB + rA.y * rA.y * iA + rB.y * rB.y * iB;
    const float a12 = -rA.y * rA.x * iA - rB.y * rB.x * iB;
    const float a22 = mA + mB + rA.x * rA.x * iA + rB.x * rB.x * iB;
    float det = a11 * a22 - a12 * a12;
    if (det != 0.0f)
        det = 1.0f / det;
    return b2Vec2(det * (a22 * rhs.x - a12 * rhs.y), det * (a11 * rhs.y - a12 * rhs.x));
}
} // namespace

void b2RevoluteJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchor)
{
    bodyA = bA;
    bodyB = bB;
    localAnchorA = b2MulT(bodyA->GetTransform(), anchor);
    localAnchorB = b2MulT(bodyB->GetTransform(), anchor);
    referenceAngle = bodyB->GetAngle() - bodyA->GetAngle();
}

b2RevoluteJoint::b2RevoluteJoint(const b2RevoluteJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_referenceAngle = def->referenceAngle;
    m_enableLimit = def->enableLimit;
    m_lowerAngle = b2MinT(def->lowerAngle, def->upperAngle);
    m_upperAngle = b2MaxT(def->lowerAngle, def->upperAngle);
    m_enableMotor = def->enableMotor;
    m_motorSpeed = def->motorSpeed;
    m_maxMotorTorque = def->maxMotorTorque;
}

b2Vec2 b2RevoluteJoint::GetAnchorA() const
{
    return b2Mul(m_bodyA->GetTransform(), m_localAnchorA);
}

b2Vec2 b2RevoluteJoint::GetAnchorB() const
{
    return b2Mul(m_bodyB->GetTransform(), m_localAnchorB);
}

b2Vec2 b2RevoluteJoint::GetReactionForce(float inv_dt) const
{
    return inv_dt * m_impulse;
}

float b2RevoluteJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * (m_motorImpulse + m_lowerImpulse - m_upperImpulse);
}

float b2RevoluteJoint::GetJointAngle() const
{
    return m_bodyB->m_sweep.a - m_bodyA->m_sweep.a - m_referenceAngle;
}

float b2RevoluteJoint::GetJointSpeed() const
{
    return m_bodyB->m_angularVelocity - m_bodyA->m_angularVelocity;
}

void b2RevoluteJoint::InitVelocityConstraints(const b2SolverData& data)
{
    m_indexA = m_bodyA->m_islandIndex;
    m_indexB = m_bodyB->m_islandIndex;
    m_localCenterA = m_bodyA->m_sweep.localCenter;
    m_localCenterB = m_bodyB->m_sweep.localCenter;
    m_invMassA = m_bodyA->m_invMass;
    m_invMassB = m_bodyB->m_invMass;
    m_invIA = m_bodyA->m_invI;
    m_invIB = m_bodyB->m_invI;

    const float aA = data.positions[m_indexA].a;
    b2Vec2 vA = data.velocities[m_indexA].v;
    float wA = data.velocities[m_indexA].w;
    const float aB = data.positions[m_indexB].a;
    b2Vec2 vB = data.velocities[m_indexB].v;
    float wB = data.velocities[m_indexB].w;
    const b2Rot qA(aA), qB(aB);
    m_rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);

    m_axialMass = m_invIA + m_invIB;
    const bool fixedRotation = m_axialMass == 0.0f;
    if (m_axialMass > 0.0f)
        m_axialMass = 1.0f / m_axialMass;
    m_angle = aB - aA - m_referenceAngle;
    if (!m_enableMotor || fixedRotation)
        m_motorImpulse = 0.0f;
    if (!m_enableLimit || fixedRotation)
    {
        m_lowerImpulse = 0.0f;
        m_upperImpulse = 0.0f;
    }

    if (data.step.warmStarting)
    {
        m_impulse *= data.step.dtRatio;
        m_motorImpulse *= data.step.dtRatio;
        m_lowerImpulse *= data.step.dtRatio;
        m_upperImpulse *= data.step.dtRatio;
        const float axialImpulse = m_motorImpulse + m_lowerImpulse - m_upperImpulse;
        vA -= m_invMassA * m_impulse;
        wA -= m_invIA * (b2Cross(m_rA, m_impulse) + axialImpulse);
        vB += m_invMassB * m_impulse;
        wB += m_invIB * (b2Cross(m_rB, m_impulse) + axialImpulse);
    }
    else
    {
        m_impulse.SetZero();
        m_motorImpulse = 0.0f;
        m_lowerImpulse = 0.0f;
        m_upperImpulse = 0.0f;
    }
    data.velocities[m_indexA].v = vA;
    data.velocities[m_indexA].w = wA;
    data.velocities[m_indexB].v = vB;
    data.velocities[m_indexB].w = wB;
}

void b2RevoluteJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    b2Vec2 vA = data.velocities[m_indexA].v;
    float wA = data.velocities[m_indexA].w;
    b2Vec2 vB = data.velocities[m_indexB].v;
    float wB = data.velocities[m_indexB].w;
    const bool fixedRotation = m_invIA + m_invIB == 0.0f;
    const float h = data.step.dt;

    if (m_enableMotor && !fixedRotation)
    {
        const float Cdot = wB - wA - m_motorSpeed;
        float impulse = -m_axialMass * Cdot;
        const float oldImpulse = m_motorImpulse;
        const float maxImpulse = h * m_maxMotorTorque;
        m_motorImpulse = b2Clamp(m_motorImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = m_motorImpulse - oldImpulse;
        wA -= m_invIA * impulse;
        wB += m_invIB * impulse;
    }

    if (m_enableLimit && !fixedRotation)
    {
        // Each limit pushes only away from itself; beyond it, the speed bias closes the gap in a step.
        {
            const float C = m_angle - m_lowerAngle;
            const float Cdot = wB - wA;
            float impulse = -m_axialMass * (Cdot + b2MaxT(C, 0.0f) * data.step.inv_dt);
            const float oldImpulse = m_lowerImpulse;
            m_lowerImpulse = b2MaxT(m_lowerImpulse + impulse, 0.0f);
            impulse = m_lowerImpulse - oldImpulse;
            wA -= m_invIA * impulse;
            wB += m_invIB * impulse;
        }
        {
            const float C = m_upperAngle - m_angle;
            const float Cdot = wA - wB;
            float impulse = -m_axialMass * (Cdot + b2MaxT(C, 0.0f) * data.step.inv_dt);
            const float oldImpulse = m_upperImpulse;
            m_upperImpulse = b2MaxT(m_upperImpulse + impulse, 0.0f);
            impulse = m_upperImpulse - oldImpulse;
            wA += m_invIA * impulse;
            wB -= m_invIB * impulse;
        }
    }

    // The point: the anchors' relative velocity cancelled.
    const b2Vec2 Cdot = vB + b2Cross(wB, m_rB) - vA - b2Cross(wA, m_rA);
    const b2Vec2 impulse = SolvePoint(m_invMassA, m_invMassB, m_invIA, m_invIB, m_rA, m_rB, -Cdot);
    m_impulse += impulse;
    vA -= m_invMassA * impulse;
    wA -= m_invIA * b2Cross(m_rA, impulse);
    vB += m_invMassB * impulse;
    wB += m_invIB * b2Cross(m_rB, impulse);

    data.velocities[m_indexA].v = vA;
    data.velocities[m_indexA].w = wA;
    data.velocities[m_indexB].v = vB;
    data.velocities[m_indexB].w = wB;
}

bool b2RevoluteJoint::SolvePositionConstraints(const b2SolverData& data)
{
    b2Vec2 cA = data.positions[m_indexA].c;
    float aA = data.positions[m_indexA].a;
    b2Vec2 cB = data.positions[m_indexB].c;
    float aB = data.positions[m_indexB].a;
    float angularError = 0.0f;
    const bool fixedRotation = m_invIA + m_invIB == 0.0f;

    if (m_enableLimit && !fixedRotation)
    {
        const float angle = aB - aA - m_referenceAngle;
        float C = 0.0f;
        if (std::fabs(m_upperAngle - m_lowerAngle) < 2.0f * b2_angularSlop)
            C = b2Clamp(angle - m_lowerAngle, -b2_maxAngularCorrection, b2_maxAngularCorrection);
        else if (angle <= m_lowerAngle)
            C = b2Clamp(angle - m_lowerAngle + b2_angularSlop, -b2_maxAngularCorrection, 0.0f);
        else if (angle >= m_upperAngle)
            C = b2Clamp(angle - m_upperAngle - b2_angularSlop, 0.0f, b2_maxAngularCorrection);
        const float limitImpulse = -m_axialMass * C;
        aA -= m_invIA * limitImpulse;
        aB += m_invIB * limitImpulse;
        angularError = std::fabs(C);
    }

    const b2Rot qA(aA), qB(aB);
    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    const b2Vec2 C = cB + rB - cA - rA;
    const float positionError = C.Length();
    const b2Vec2 impulse = SolvePoint(m_invMassA, m_invMassB, m_invIA, m_invIB, rA, rB, -C);
    cA -= m_invMassA * impulse;
    aA -= m_invIA * b2Cross(rA, impulse);
    cB += m_invMassB * impulse;
    aB += m_invIB * b2Cross(rB, impulse);

    data.positions[m_indexA].c = cA;
    data.positions[m_indexA].a = aA;
    data.positions[m_indexB].c = cB;
    data.positions[m_indexB].a = aB;
    return positionError <= b2_linearSlop && angularError <= b2_angularSlop;
}
