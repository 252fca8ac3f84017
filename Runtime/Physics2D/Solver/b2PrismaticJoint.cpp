/*
 * Holds body B on a line fixed in body A and at a fixed relative angle, with an optional limit and
 * motor along that line. The init pass works out the world axes, lever terms, mass matrix and
 * limit state and applies the kept impulses; the velocity solve reuses all of these, while the
 * position pass rebuilds its geometry from the current positions. In m_impulse, x belongs to the
 * line, y to the angle and z to the limit. The motor shares the axis with the limit but gathers
 * its impulse separately, as the two are clamped by different rules.
 */
#include "Runtime/Physics2D/Solver/b2PrismaticJoint.h"

#include <cmath>

#include "Runtime/Physics2D/Solver/b2Settings.h"

namespace
{
// The line, angle and limit block for the lever terms.
b2Mat33 PrismaticMass(const b2JointBodies& k, float s1, float s2, float a1, float a2)
{
    const float mA = k.invMassA, mB = k.invMassB, iA = k.invIA, iB = k.invIB;
    // The matrix is symmetric: the diagonal tells how easily each row moves, and the other entries
    // how one row's impulse disturbs another. The masses are absent from k13 because perp and axis
    // are at right angles.
    const float k11 = mA + mB + iA * s1 * s1 + iB * s2 * s2;
    const float k12 = iA * s1 + iB * s2;
    const float k13 = iA * s1 * a1 + iB * s2 * a2;
    float k22 = iA + iB;
    // Neither body turns: keep the block invertible.
    if (k22 == 0.0f)
        k22 = 1.0f;
    const float k23 = iA * a1 + iB * a2;
    const float k33 = mA + mB + iA * a1 * a1 + iB * a2 * a2;
    b2Mat33 K;
    K.ex = b2Vec3(k11, k12, k13);
    K.ey = b2Vec3(k12, k22, k23);
    K.ez = b2Vec3(k13, k23, k33);
    return K;
}

// A line impulse along perp, an angular one and an axial one, as the lever terms share them.
void ApplyPrismatic(const b2JointBodies& k, b2Vec2& vA, float& wA, b2Vec2& vB, float& wB, const b2Vec2& perp,
                    const b2Vec2& axis, float s1, float s2, float a1, float a2, const b2Vec3& impulse)
{
    // The y part is a pure torque and adds no linear impulse. The same sharing serves velocities
    // in the velocity solve and positions in the position pass.
    k.ApplyLevered(vA, wA, vB, wB, impulse.x * perp + impulse.z * axis, impulse.x * s1 + impulse.y + impulse.z * a1,
                   impulse.x * s2 + impulse.y + impulse.z * a2);
}
} // namespace

void b2PrismaticJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchor, const b2Vec2& axis)
{
    b2SetBodiesAndAnchors(*this, bA, bB, anchor, localAnchorA, localAnchorB);
    // Kept in A's frame, so the line turns with A.
    localAxisA = b2MulT(bodyA->GetTransform().q, axis);
    // The current relative angle becomes the rest angle, so the joint starts with no angular
    // error.
    referenceAngle = bodyB->GetAngle() - bodyA->GetAngle();
}

b2PrismaticJoint::b2PrismaticJoint(const b2PrismaticJointDef* def) : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_localXAxisA = def->localAxisA;
    // Translation, limits and motor speed are measured along this axis, so it needs unit length:
    // an axis of (0, 2) would double every distance.
    m_localXAxisA.Normalize();
    // A quarter turn counter-clockwise: (1, 0) gives (0, 1).
    m_localYAxisA = b2Cross(1.0f, m_localXAxisA);
    m_referenceAngle = def->referenceAngle;
    m_lowerTranslation = def->lowerTranslation;
    m_upperTranslation = def->upperTranslation;
    m_maxMotorForce = def->maxMotorForce;
    m_motorSpeed = def->motorSpeed;
    m_enableLimit = def->enableLimit;
    m_enableMotor = def->enableMotor;
}

b2Vec2 b2PrismaticJoint::GetReactionForce(float inv_dt) const
{
    // Limit and motor both push along the axis, so their impulses add up to one force.
    return inv_dt * (m_impulse.x * m_perp + (m_motorImpulse + m_impulse.z) * m_axis);
}

float b2PrismaticJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_impulse.y;
}

float b2PrismaticJoint::GetJointTranslation() const
{
    const b2Vec2 pA = b2Mul(m_bodyA->GetTransform(), m_localAnchorA);
    const b2Vec2 pB = b2Mul(m_bodyB->GetTransform(), m_localAnchorB);
    // The signed distance between the anchors along A's axis: anchors at (0, 0) and (3, 1) with
    // the axis (1, 0) give 3, and the sideways part is left out.
    return b2Dot(pB - pA, b2Mul(m_bodyA->GetTransform().q, m_localXAxisA));
}

float b2PrismaticJoint::GetJointSpeed() const
{
    const b2Body* bA = m_bodyA;
    const b2Body* bB = m_bodyB;
    const b2Vec2 rA = b2Mul(bA->GetTransform().q, m_localAnchorA - bA->m_sweep.localCenter);
    const b2Vec2 rB = b2Mul(bB->GetTransform().q, m_localAnchorB - bB->m_sweep.localCenter);
    const b2Vec2 d = (bB->m_sweep.c + rB) - (bA->m_sweep.c + rA);
    const b2Vec2 axis = b2Mul(bA->GetTransform().q, m_localXAxisA);
    const b2Vec2 vA = bA->m_linearVelocity, vB = bB->m_linearVelocity;
    const float wA = bA->m_angularVelocity, wB = bB->m_angularVelocity;
    // This is the rate of change of the translation. The first term is there because the axis
    // itself turns with A; the second is the relative speed of the anchors along it.
    return b2Dot(d, b2Cross(wA, axis)) + b2Dot(axis, vB + b2Cross(wB, rB) - vA - b2Cross(wA, rA));
}

void b2PrismaticJoint::WakeBodies()
{
    m_bodyA->WakeUp();
    m_bodyB->WakeUp();
}

void b2PrismaticJoint::EnableLimit(bool flag)
{
    if (flag == m_enableLimit)
        return;
    WakeBodies();
    m_enableLimit = flag;
    // The impulse was gathered under the old setting; if kept, warm starting would push with it
    // once more.
    m_impulse.z = 0.0f;
}

void b2PrismaticJoint::SetLimits(float lower, float upper)
{
    // A NaN compares unequal, so it counts as a change.
    if (lower == m_lowerTranslation && upper == m_upperTranslation)
        return;
    WakeBodies();
    m_lowerTranslation = lower;
    m_upperTranslation = upper;
    m_impulse.z = 0.0f;
}

void b2PrismaticJoint::EnableMotor(bool flag)
{
    // Unlike the limit setters, the motor setters wake both bodies even when the value stays the
    // same.
    WakeBodies();
    m_enableMotor = flag;
}

void b2PrismaticJoint::SetMotorSpeed(float speed)
{
    WakeBodies();
    m_motorSpeed = speed;
}

void b2PrismaticJoint::SetMaxMotorForce(float force)
{
    WakeBodies();
    m_maxMotorForce = force;
}

void b2PrismaticJoint::InitVelocityConstraints(const b2SolverData& data)
{
    const b2JointBodies& k = m_bodies;
    m_bodies.Load(m_bodyA, m_bodyB);
    const b2Vec2 cA = data.positions[k.indexA].c, cB = data.positions[k.indexB].c;
    b2Vec2 vA, vB;
    float wA, wB;
    k.ReadVelocities(data, vA, wA, vB, wB);
    const b2Rot qA(data.positions[k.indexA].a), qB(data.positions[k.indexB].a);

    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - k.localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - k.localCenterB);
    const b2Vec2 d = (cB - cA) + rB - rA;

    m_axis = b2Mul(qA, m_localXAxisA);
    m_a1 = b2Cross(d + rA, m_axis);
    m_a2 = b2Cross(rB, m_axis);
    m_motorMass = b2InvertPositive(k.invMassA + k.invMassB + k.invIA * m_a1 * m_a1 + k.invIB * m_a2 * m_a2);

    m_perp = b2Mul(qA, m_localYAxisA);
    // The line is fixed to A while B's anchor slides along it, so A's lever reaches to B's anchor:
    // d + rA, not rA alone. With rA zero, d = (3, 0) and perp = (0, 1), s1 is 3 and grows as B
    // slides out.
    m_s1 = b2Cross(d + rA, m_perp);
    m_s2 = b2Cross(rB, m_perp);
    m_K = PrismaticMass(k, m_s1, m_s2, m_a1, m_a2);

    if (m_enableLimit)
    {
        const float translation = b2Dot(m_axis, d);
        // Limits closer together than two slops are treated as one locked position, so the state
        // does not flip between lower and upper.
        if (std::fabs(m_upperTranslation - m_lowerTranslation) < 2.0f * b2_linearSlop)
            m_limitState = e_equalLimits;
        else if (translation <= m_lowerTranslation)
        {
            // Only a change of state clears the impulse. While the joint rests on the same limit
            // the impulse is kept for warm starting; after a switch it would have the wrong sign,
            // as the lower limit pushes with z >= 0 and the upper with z <= 0.
            if (m_limitState != e_atLowerLimit)
            {
                m_limitState = e_atLowerLimit;
                m_impulse.z = 0.0f;
            }
        }
        else if (translation >= m_upperTranslation)
        {
            if (m_limitState != e_atUpperLimit)
            {
                m_limitState = e_atUpperLimit;
                m_impulse.z = 0.0f;
            }
        }
        else
        {
            m_limitState = e_inactiveLimit;
            m_impulse.z = 0.0f;
        }
    }
    else
    {
        m_limitState = e_inactiveLimit;
        m_impulse.z = 0.0f;
    }
    if (!m_enableMotor)
        m_motorImpulse = 0.0f;

    if (data.step.warmStarting)
    {
        // The impulses are scaled to the new step length before use, so that they stand for the
        // same force as in the last step.
        m_impulse *= data.step.dtRatio;
        m_motorImpulse *= data.step.dtRatio;
        const b2Vec3 total(m_impulse.x, m_impulse.y, m_motorImpulse + m_impulse.z);
        ApplyPrismatic(k, vA, wA, vB, wB, m_perp, m_axis, m_s1, m_s2, m_a1, m_a2, total);
    }
    else
    {
        m_impulse.SetZero();
        m_motorImpulse = 0.0f;
    }
    k.WriteVelocities(data, vA, wA, vB, wB);
}

void b2PrismaticJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    const b2JointBodies& k = m_bodies;
    b2Vec2 vA, vB;
    float wA, wB;
    k.ReadVelocities(data, vA, wA, vB, wB);

    // Equal limits lock the axis, so a motor would only work against them. The motor goes first,
    // which lets the rows solved after it correct what it disturbs.
    if (m_enableMotor && m_limitState != e_equalLimits)
    {
        const float Cdot = b2Dot(m_axis, vB - vA) + m_a2 * wB - m_a1 * wA;
        const float impulse =
            b2ClampImpulse(m_motorImpulse, m_motorMass * (m_motorSpeed - Cdot), data.step.dt * m_maxMotorForce);
        ApplyPrismatic(k, vA, wA, vB, wB, m_perp, m_axis, m_s1, m_s2, m_a1, m_a2, b2Vec3(0.0f, 0.0f, impulse));
    }

    const b2Vec2 Cdot1(b2Dot(m_perp, vB - vA) + m_s2 * wB - m_s1 * wA, wB - wA);
    if (m_enableLimit && m_limitState != e_inactiveLimit)
    {
        const float Cdot2 = b2Dot(m_axis, vB - vA) + m_a2 * wB - m_a1 * wA;
        const b2Vec3 f1 = m_impulse;
        // All three rows are solved together first; the z total is then clamped so that a limit
        // can push but not pull. If z was 2 and the solve brings it to -1 at the lower limit, it
        // becomes 0.
        m_impulse += m_K.Solve33(-b2Vec3(Cdot1.x, Cdot1.y, Cdot2));
        if (m_limitState == e_atLowerLimit)
            m_impulse.z = b2MaxT(m_impulse.z, 0.0f);
        else if (m_limitState == e_atUpperLimit)
            m_impulse.z = b2MinT(m_impulse.z, 0.0f);
        // The line and angle rows again, with the limit's share fixed.
        const b2Vec2 b = -Cdot1 - (m_impulse.z - f1.z) * b2Vec2(m_K.ez.x, m_K.ez.y);
        // The change in z is now known, -2 in that case, so its effect has been moved to the
        // right-hand side. The solve gives increments for x and y, and adding the old values turns
        // them into totals.
        const b2Vec2 f2r = m_K.Solve22(b) + b2Vec2(f1.x, f1.y);
        m_impulse.x = f2r.x;
        m_impulse.y = f2r.y;
        // The velocities already contain f1, so only the difference is applied.
        ApplyPrismatic(k, vA, wA, vB, wB, m_perp, m_axis, m_s1, m_s2, m_a1, m_a2, m_impulse - f1);
    }
    else
    {
        // Without an active limit the axis is free, and only the line and angle block of the
        // matrix is used.
        const b2Vec2 df = m_K.Solve22(-Cdot1);
        m_impulse.x += df.x;
        m_impulse.y += df.y;
        ApplyPrismatic(k, vA, wA, vB, wB, m_perp, m_axis, m_s1, m_s2, m_a1, m_a2, b2Vec3(df.x, df.y, 0.0f));
    }
    k.WriteVelocities(data, vA, wA, vB, wB);
}

bool b2PrismaticJoint::SolvePositionConstraints(const b2SolverData& data)
{
    const b2JointBodies& k = m_bodies;
    b2Vec2 cA, cB;
    float aA, aB;
    // Each call reads the positions again and keeps its levers in locals, because earlier
    // corrections have moved the bodies. The masses and local centres are still those loaded by
    // the init pass.
    k.ReadPositions(data, cA, aA, cB, aB);
    const b2Rot qA(aA), qB(aB);

    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - k.localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - k.localCenterB);
    const b2Vec2 d = cB + rB - cA - rA;
    const b2Vec2 axis = b2Mul(qA, m_localXAxisA);
    const float a1 = b2Cross(d + rA, axis);
    const float a2 = b2Cross(rB, axis);
    const b2Vec2 perp = b2Mul(qA, m_localYAxisA);
    const float s1 = b2Cross(d + rA, perp);
    const float s2 = b2Cross(rB, perp);

    const b2Vec2 C1(b2Dot(perp, d), aB - aA - m_referenceAngle);
    float linearError = std::fabs(C1.x);
    const float angularError = std::fabs(C1.y);

    bool active = false;
    float C2 = 0.0f;
    if (m_enableLimit)
    {
        const float translation = b2Dot(axis, d);
        if (std::fabs(m_upperTranslation - m_lowerTranslation) < 2.0f * b2_linearSlop)
        {
            // An equal limit corrects both ways, but by no more than the maximum per call, so a
            // large error is worked off gradually and without a jump.
            C2 = b2Clamp(translation - m_lowerTranslation, -b2_maxLinearCorrection, b2_maxLinearCorrection);
            linearError = b2MaxT(linearError, std::fabs(translation - m_lowerTranslation));
            active = true;
        }
        else if (translation <= m_lowerTranslation)
        {
            // The correction stops one slop past the limit, so the limit stays active and does not
            // flicker on and off. With a slop of 0.005, a lower limit of 0 and a translation of
            // -0.02, C2 is -0.015; within the slop it is clamped to 0.
            C2 = b2Clamp(translation - m_lowerTranslation + b2_linearSlop, -b2_maxLinearCorrection, 0.0f);
            linearError = b2MaxT(linearError, m_lowerTranslation - translation);
            active = true;
        }
        else if (translation >= m_upperTranslation)
        {
            C2 = b2Clamp(translation - m_upperTranslation - b2_linearSlop, 0.0f, b2_maxLinearCorrection);
            linearError = b2MaxT(linearError, translation - m_upperTranslation);
            active = true;
        }
    }

    const b2Mat33 K = PrismaticMass(k, s1, s2, a1, a2);
    b2Vec3 impulse;
    if (active)
        impulse = K.Solve33(-b2Vec3(C1.x, C1.y, C2));
    else
    {
        // An inactive limit must not affect the other rows, so its row and column are left out.
        b2Mat22 K2;
        K2.ex = b2Vec2(K.ex.x, K.ex.y);
        K2.ey = b2Vec2(K.ey.x, K.ey.y);
        const b2Vec2 impulse1 = K2.Solve(-C1);
        impulse = b2Vec3(impulse1.x, impulse1.y, 0.0f);
    }
    ApplyPrismatic(k, cA, aA, cB, aB, perp, axis, s1, s2, a1, a2, impulse);
    k.WritePositions(data, cA, aA, cB, aB);
    // The errors were measured before this call's correction, so true means that the joint was
    // already within tolerance on entry.
    return linearError <= b2_linearSlop && angularError <= b2_angularSlop;
}

void b2PrismaticJoint::Dump()
{
    const b2JointDumper dump(*this, "b2PrismaticJointDef");
    dump.Vector("localAnchorA", m_localAnchorA);
    dump.Vector("localAnchorB", m_localAnchorB);
    // This is the axis at unit length, which may differ from the length given in the definition.
    dump.Vector("localAxisA", m_localXAxisA);
    dump.Float("referenceAngle", m_referenceAngle);
    dump.Bool("enableLimit", m_enableLimit);
    dump.Float("lowerTranslation", m_lowerTranslation);
    dump.Float("upperTranslation", m_upperTranslation);
    dump.Bool("enableMotor", m_enableMotor);
    dump.Float("motorSpeed", m_motorSpeed);
    dump.Float("maxMotorForce", m_maxMotorForce);
    dump.End();
}
