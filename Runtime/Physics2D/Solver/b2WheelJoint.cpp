/*
 * Keeps body B's anchor on a line fixed in body A, with a spring along that line and a motor
 * acting on the relative spin. InitVelocityConstraints rebuilds world axes, lever arms and masses
 * and replays stored impulses, so it must run before the two solve methods of the same step.
 * SolveVelocityConstraints then works through spring, motor and line in turn on local copies of
 * the velocities, and SolvePositionConstraints corrects only the offset across the line. The
 * accumulated impulses carry over between steps and also feed the reaction getters.
 */
#include "Runtime/Physics2D/Solver/b2WheelJoint.h"

#include <cmath>

#include "Runtime/Physics2D/Solver/b2Settings.h"

void b2WheelJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchor, const b2Vec2& axis)
{
    b2SetBodiesAndAnchors(*this, bA, bB, anchor, localAnchorA, localAnchorB);
    // Turned into A's frame, so the axis follows A's rotation from then on.
    localAxisA = b2MulT(bodyA->GetTransform().q, axis);
}

b2WheelJoint::b2WheelJoint(const b2WheelJointDef* def) : b2Joint(def)
{
    m_frequencyHz = def->frequencyHz;
    m_dampingRatio = def->dampingRatio;
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_localXAxisA = def->localAxisA;
    // A quarter turn counterclockwise: (1, 0) gives (0, 1).
    m_localYAxisA = b2Cross(1.0f, m_localXAxisA);
    m_maxMotorTorque = def->maxMotorTorque;
    m_motorSpeed = def->motorSpeed;
    m_enableMotor = def->enableMotor;
}

b2Vec2 b2WheelJoint::GetReactionForce(float inv_dt) const
{
    // Uses the world axes cached by InitVelocityConstraints, so the force is that of the last
    // solved step.
    return inv_dt * (m_impulse * m_ay + m_springImpulse * m_ax);
}

float b2WheelJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_motorImpulse;
}

float b2WheelJoint::GetJointTranslation() const
{
    const b2Vec2 pA = b2Mul(m_bodyA->GetTransform(), m_localAnchorA);
    const b2Vec2 pB = b2Mul(m_bodyB->GetTransform(), m_localAnchorB);
    // The dot product scales with the axis length: anchors 3 apart along an axis of (2, 0) read 6.
    return b2Dot(pB - pA, b2Mul(m_bodyA->GetTransform().q, m_localXAxisA));
}

float b2WheelJoint::GetJointSpeed() const
{
    return m_bodyB->m_angularVelocity - m_bodyA->m_angularVelocity;
}

void b2WheelJoint::EnableMotor(bool flag)
{
    // A sleeping pair is not solved, so the change would have no effect until something else woke
    // it.
    m_bodyA->WakeUp();
    m_bodyB->WakeUp();
    m_enableMotor = flag;
}

void b2WheelJoint::SetMotorSpeed(float speed)
{
    m_bodyA->WakeUp();
    m_bodyB->WakeUp();
    m_motorSpeed = speed;
}

void b2WheelJoint::SetMaxMotorTorque(float torque)
{
    m_bodyA->WakeUp();
    m_bodyB->WakeUp();
    m_maxMotorTorque = torque;
}

void b2WheelJoint::InitVelocityConstraints(const b2SolverData& data)
{
    const b2JointBodies& k = m_bodies;
    m_bodies.Load(m_bodyA, m_bodyB);
    const float mA = k.invMassA, mB = k.invMassB, iA = k.invIA, iB = k.invIB;
    const b2Vec2 cA = data.positions[k.indexA].c, cB = data.positions[k.indexB].c;
    b2Vec2 vA, vB;
    float wA, wB;
    k.ReadVelocities(data, vA, wA, vB, wB);
    const b2Rot qA(data.positions[k.indexA].a), qB(data.positions[k.indexB].a);
    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - k.localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - k.localCenterB);
    const b2Vec2 d = cB + rB - cA - rA;

    // Across the axis: rigid.
    m_ay = b2Mul(qA, m_localYAxisA);
    // d + rA reaches from A's centre to B's anchor, so A's lever changes with the suspension
    // travel, while B's is its own anchor arm.
    m_sAy = b2Cross(d + rA, m_ay);
    m_sBy = b2Cross(rB, m_ay);
    m_mass = b2InvertPositive(mA + mB + iA * m_sAy * m_sAy + iB * m_sBy * m_sBy);

    // Along the axis: the suspension spring.
    m_springMass = 0.0f;
    m_bias = 0.0f;
    m_gamma = 0.0f;
    if (m_frequencyHz > 0.0f)
    {
        m_ax = b2Mul(qA, m_localXAxisA);
        m_sAx = b2Cross(d + rA, m_ax);
        m_sBx = b2Cross(rB, m_ax);
        const float invMass = mA + mB + iA * m_sAx * m_sAx + iB * m_sBx * m_sBx;
        // Zero when neither body can be moved along the axis; m_springMass then stays 0 and the
        // spring applies nothing.
        if (invMass > 0.0f)
        {
            const float m = 1.0f / invMass;
            const float C = b2Dot(d, m_ax);
            const float omega = 2.0f * b2_pi * m_frequencyHz;
            const float damping = 2.0f * m * m_dampingRatio * omega;
            const float stiffness = m * omega * omega;
            const float h = data.step.dt;
            // With m = 1, damping 2, stiffness 100 and h = 0.1, gamma is 1 / (0.1 * 12) = 0.833; C
            // = 0.12 then gives a bias of 1, and the mass becomes 1 / 1.833 = 0.545.
            m_gamma = b2InvertPositive(h * (damping + h * stiffness));
            m_bias = C * h * stiffness * m_gamma;
            m_springMass = b2InvertPositive(invMass + m_gamma);
        }
    }
    else
        m_springImpulse = 0.0f;

    if (m_enableMotor)
        m_motorMass = b2InvertPositive(iA + iB);
    else
    {
        // Cleared so that a motor switched on later does not start from an old impulse.
        m_motorMass = 0.0f;
        m_motorImpulse = 0.0f;
    }

    // Without spring or motor the joint starts cold every step, its line row too.
    if (data.step.warmStarting && (m_frequencyHz > 0.0f || m_enableMotor))
    {
        m_impulse *= data.step.dtRatio;
        m_springImpulse *= data.step.dtRatio;
        m_motorImpulse *= data.step.dtRatio;
        const b2Vec2 P = m_impulse * m_ay + m_springImpulse * m_ax;
        // The motor impulse is pure torque: it enters both lever sums but not the linear P.
        const float LA = m_impulse * m_sAy + m_springImpulse * m_sAx + m_motorImpulse;
        const float LB = m_impulse * m_sBy + m_springImpulse * m_sBx + m_motorImpulse;
        k.ApplyLevered(vA, wA, vB, wB, P, LA, LB);
    }
    else
    {
        m_impulse = 0.0f;
        m_springImpulse = 0.0f;
        m_motorImpulse = 0.0f;
    }
    k.WriteVelocities(data, vA, wA, vB, wB);
}

void b2WheelJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    const b2JointBodies& k = m_bodies;
    b2Vec2 vA, vB;
    float wA, wB;
    k.ReadVelocities(data, vA, wA, vB, wB);

    if (m_frequencyHz > 0.0f)
    {
        const float Cdot = b2Dot(m_ax, vB - vA) + m_sBx * wB - m_sAx * wA;
        const float impulse = -m_springMass * (Cdot + m_bias + m_gamma * m_springImpulse);
        m_springImpulse += impulse;
        k.ApplyLevered(vA, wA, vB, wB, impulse * m_ax, impulse * m_sAx, impulse * m_sBx);
    }
    if (m_enableMotor)
    {
        const float Cdot = wB - wA - m_motorSpeed;
        // The clamp bounds the impulse accumulated over the step, not each increment, so a later
        // iteration can take back what an earlier one gave; torque 10 at dt 0.02 allows 0.2.
        const float impulse = b2ClampImpulse(m_motorImpulse, -m_motorMass * Cdot, data.step.dt * m_maxMotorTorque);
        wA -= k.invIA * impulse;
        wB += k.invIB * impulse;
    }
    {
        // Solved last, so the rigid line has the final word over spring and motor in each
        // iteration.
        const float Cdot = b2Dot(m_ay, vB - vA) + m_sBy * wB - m_sAy * wA;
        const float impulse = -m_mass * Cdot;
        m_impulse += impulse;
        k.ApplyLevered(vA, wA, vB, wB, impulse * m_ay, impulse * m_sAy, impulse * m_sBy);
    }
    k.WriteVelocities(data, vA, wA, vB, wB);
}

bool b2WheelJoint::SolvePositionConstraints(const b2SolverData& data)
{
    const b2JointBodies& k = m_bodies;
    b2Vec2 cA, cB;
    float aA, aB;
    k.ReadPositions(data, cA, aA, cB, aB);
    const b2Rot qA(aA), qB(aB);
    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - k.localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - k.localCenterB);
    const b2Vec2 d = cB - cA + rB - rA;
    const b2Vec2 ay = b2Mul(qA, m_localYAxisA);
    const float sAy = b2Cross(d + rA, ay);
    const float sBy = b2Cross(rB, ay);
    const float C = b2Dot(d, ay);
    // The effective mass keeps the lever terms of the velocity phase.
    const float mass = k.invMassA + k.invMassB + k.invIA * m_sAy * m_sAy + k.invIB * m_sBy * m_sBy;
    const float impulse = mass != 0.0f ? -C / mass : 0.0f;
    k.ApplyLevered(cA, aA, cB, aB, impulse * ay, impulse * sAy, impulse * sBy);
    k.WritePositions(data, cA, aA, cB, aB);
    // Spring and motor have no position error, so the line offset alone decides convergence.
    return std::fabs(C) <= b2_linearSlop;
}

void b2WheelJoint::Dump()
{
    const b2JointDumper dump(*this, "b2WheelJointDef");
    dump.Vector("localAnchorA", m_localAnchorA);
    dump.Vector("localAnchorB", m_localAnchorB);
    dump.Vector("localAxisA", m_localXAxisA);
    dump.Bool("enableMotor", m_enableMotor);
    dump.Float("motorSpeed", m_motorSpeed);
    dump.Float("maxMotorTorque", m_maxMotorTorque);
    dump.Float("frequencyHz", m_frequencyHz);
    dump.Float("dampingRatio", m_dampingRatio);
    dump.End();
}
