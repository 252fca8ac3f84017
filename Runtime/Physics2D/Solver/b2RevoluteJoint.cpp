#include "Runtime/Physics2D/Solver/b2RevoluteJoint.h"

#include <cmath>

#include "Runtime/Physics2D/Solver/b2Settings.h"

void b2RevoluteJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchor)
{
    b2SetBodiesAndAnchors(*this, bA, bB, anchor, localAnchorA, localAnchorB);
    referenceAngle = bodyB->GetAngle() - bodyA->GetAngle();
}

b2RevoluteJoint::b2RevoluteJoint(const b2RevoluteJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_referenceAngle = def->referenceAngle;
    m_enableLimit = def->enableLimit;
    m_lowerAngle = def->lowerAngle;
    m_upperAngle = def->upperAngle;
    m_enableMotor = def->enableMotor;
    m_motorSpeed = def->motorSpeed;
    m_maxMotorTorque = def->maxMotorTorque;
}

b2Vec2 b2RevoluteJoint::GetReactionForce(float inv_dt) const
{
    return inv_dt * b2Vec2(m_impulse.x, m_impulse.y);
}

float b2RevoluteJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_impulse.z;
}

float b2RevoluteJoint::GetJointAngle() const
{
    return m_bodyB->m_sweep.a - m_bodyA->m_sweep.a - m_referenceAngle;
}

float b2RevoluteJoint::GetJointSpeed() const
{
    return m_bodyB->m_angularVelocity - m_bodyA->m_angularVelocity;
}

void b2RevoluteJoint::WakeBodies()
{
    m_bodyA->WakeUp();
    m_bodyB->WakeUp();
}

void b2RevoluteJoint::EnableMotor(bool flag)
{
    WakeBodies();
    m_enableMotor = flag;
}

void b2RevoluteJoint::SetMotorSpeed(float speed)
{
    WakeBodies();
    m_motorSpeed = speed;
}

void b2RevoluteJoint::SetMaxMotorTorque(float torque)
{
    WakeBodies();
    m_maxMotorTorque = torque;
}

void b2RevoluteJoint::EnableLimit(bool flag)
{
    if (flag == m_enableLimit)
        return;
    WakeBodies();
    m_enableLimit = flag;
    m_impulse.z = 0.0f;
}

void b2RevoluteJoint::SetLimits(float lower, float upper)
{
    // A NaN compares unequal, so it counts as a change.
    if (lower == m_lowerAngle && upper == m_upperAngle)
        return;
    WakeBodies();
    m_impulse.z = 0.0f;
    m_lowerAngle = lower;
    m_upperAngle = upper;
}

void b2RevoluteJoint::InitVelocityConstraints(const b2SolverData& data)
{
    const b2JointBodies& k = m_bodies;
    m_bodies.Load(m_bodyA, m_bodyB);
    const float aA = data.positions[k.indexA].a, aB = data.positions[k.indexB].a;
    b2Vec2 vA, vB;
    float wA, wB;
    k.ReadVelocities(data, vA, wA, vB, wB);
    const b2Rot qA(aA), qB(aB);
    m_rA = b2Mul(qA, m_localAnchorA - k.localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - k.localCenterB);

    const float mA = k.invMassA, mB = k.invMassB, iA = k.invIA, iB = k.invIB;
    const bool fixedRotation = iA + iB == 0.0f;
    m_mass.ex = b2Vec3(mA + mB + m_rA.y * m_rA.y * iA + m_rB.y * m_rB.y * iB,
                       -m_rA.y * m_rA.x * iA - m_rB.y * m_rB.x * iB, -m_rA.y * iA - m_rB.y * iB);
    m_mass.ey = b2Vec3(m_mass.ex.y, mA + mB + m_rA.x * m_rA.x * iA + m_rB.x * m_rB.x * iB, m_rA.x * iA + m_rB.x * iB);
    m_mass.ez = b2Vec3(m_mass.ex.z, m_mass.ey.z, iA + iB);

    m_motorMass = b2InvertPositive(iA + iB);
    if (!m_enableMotor || fixedRotation)
        m_motorImpulse = 0.0f;

    if (m_enableLimit && !fixedRotation)
    {
        const float jointAngle = aB - aA - m_referenceAngle;
        if (std::fabs(m_upperAngle - m_lowerAngle) < 2.0f * b2_angularSlop)
            m_limitState = e_equalLimits;
        else if (jointAngle <= m_lowerAngle)
        {
            if (m_limitState != e_atLowerLimit)
                m_impulse.z = 0.0f;
            m_limitState = e_atLowerLimit;
        }
        else if (jointAngle >= m_upperAngle)
        {
            if (m_limitState != e_atUpperLimit)
                m_impulse.z = 0.0f;
            m_limitState = e_atUpperLimit;
        }
        else
        {
            m_limitState = e_inactiveLimit;
            m_impulse.z = 0.0f;
        }
    }
    else
        m_limitState = e_inactiveLimit;

    if (data.step.warmStarting)
    {
        m_impulse *= data.step.dtRatio;
        m_motorImpulse *= data.step.dtRatio;
        k.Apply(vA, wA, vB, wB, m_rA, m_rB, b2Vec2(m_impulse.x, m_impulse.y), m_motorImpulse + m_impulse.z);
    }
    else
    {
        m_impulse.SetZero();
        m_motorImpulse = 0.0f;
    }
    k.WriteVelocities(data, vA, wA, vB, wB);
}

void b2RevoluteJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    const b2JointBodies& k = m_bodies;
    b2Vec2 vA, vB;
    float wA, wB;
    k.ReadVelocities(data, vA, wA, vB, wB);
    const bool fixedRotation = k.invIA + k.invIB == 0.0f;

    if (m_enableMotor && m_limitState != e_equalLimits && !fixedRotation)
    {
        const float Cdot = wB - wA - m_motorSpeed;
        const float impulse = b2ClampImpulse(m_motorImpulse, -m_motorMass * Cdot, data.step.dt * m_maxMotorTorque);
        wA -= k.invIA * impulse;
        wB += k.invIB * impulse;
    }

    const b2Vec2 Cdot1 = vB + b2Cross(wB, m_rB) - vA - b2Cross(wA, m_rA);
    if (m_enableLimit && m_limitState != e_inactiveLimit && !fixedRotation)
    {
        const float Cdot2 = wB - wA;
        b2Vec3 impulse = -m_mass.Solve33(b2Vec3(Cdot1.x, Cdot1.y, Cdot2));
        const bool release = (m_limitState == e_atLowerLimit && m_impulse.z + impulse.z < 0.0f) ||
                             (m_limitState == e_atUpperLimit && m_impulse.z + impulse.z > 0.0f);
        if (release)
        {
            // The limit would pull: let it go and solve the point alone.
            const b2Vec2 rhs = -Cdot1 + m_impulse.z * b2Vec2(m_mass.ez.x, m_mass.ez.y);
            const b2Vec2 reduced = m_mass.Solve22(rhs);
            impulse = b2Vec3(reduced.x, reduced.y, -m_impulse.z);
            m_impulse.x += reduced.x;
            m_impulse.y += reduced.y;
            m_impulse.z = 0.0f;
        }
        else
            m_impulse += impulse;
        k.Apply(vA, wA, vB, wB, m_rA, m_rB, b2Vec2(impulse.x, impulse.y), impulse.z);
    }
    else
    {
        const b2Vec2 impulse = m_mass.Solve22(-Cdot1);
        m_impulse.x += impulse.x;
        m_impulse.y += impulse.y;
        k.Apply(vA, wA, vB, wB, m_rA, m_rB, impulse, 0.0f);
    }
    k.WriteVelocities(data, vA, wA, vB, wB);
}

bool b2RevoluteJoint::SolvePositionConstraints(const b2SolverData& data)
{
    const b2JointBodies& k = m_bodies;
    b2Vec2 cA, cB;
    float aA, aB;
    k.ReadPositions(data, cA, aA, cB, aB);
    float angularError = 0.0f;
    const bool fixedRotation = k.invIA + k.invIB == 0.0f;

    if (m_enableLimit && m_limitState != e_inactiveLimit && !fixedRotation)
    {
        const float angle = aB - aA - m_referenceAngle;
        const float c = b2_maxAngularCorrection;
        float limitImpulse = 0.0f;
        if (m_limitState == e_equalLimits)
        {
            const float C = b2Clamp(angle - m_lowerAngle, -c, c);
            limitImpulse = -m_motorMass * C;
            angularError = std::fabs(C);
        }
        else if (m_limitState == e_atLowerLimit)
        {
            const float C = angle - m_lowerAngle;
            angularError = -C;
            limitImpulse = -m_motorMass * b2Clamp(C + b2_angularSlop, -c, 0.0f);
        }
        else
        {
            const float C = angle - m_upperAngle;
            angularError = C;
            limitImpulse = -m_motorMass * b2Clamp(C - b2_angularSlop, 0.0f, c);
        }
        aA -= k.invIA * limitImpulse;
        aB += k.invIB * limitImpulse;
    }

    const b2Rot qA(aA), qB(aB);
    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - k.localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - k.localCenterB);
    const b2Vec2 C = cB + rB - cA - rA;
    const float positionError = C.Length();
    k.Apply(cA, aA, cB, aB, rA, rB, -k.PointMass(rA, rB).Solve(C), 0.0f);

    k.WritePositions(data, cA, aA, cB, aB);
    return positionError <= b2_linearSlop && angularError <= b2_angularSlop;
}

void b2RevoluteJoint::Dump()
{
    const b2JointDumper dump(*this, "b2RevoluteJointDef");
    dump.Vector("localAnchorA", m_localAnchorA);
    dump.Vector("localAnchorB", m_localAnchorB);
    dump.Float("referenceAngle", m_referenceAngle);
    dump.Bool("enableLimit", m_enableLimit);
    dump.Float("lowerAngle", m_lowerAngle);
    dump.Float("upperAngle", m_upperAngle);
    dump.Bool("enableMotor", m_enableMotor);
    dump.Float("motorSpeed", m_motorSpeed);
    dump.Float("maxMotorTorque", m_maxMotorTorque);
    dump.End();
}
