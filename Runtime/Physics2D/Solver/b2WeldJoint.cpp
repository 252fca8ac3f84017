/*
 * Holds two bodies together at one point and, rigidly or through a spring, at one relative angle.
 * Each step InitVelocityConstraints loads the bodies, caches arms and effective mass and replays
 * the last impulse; SolveVelocityConstraints then corrects velocities from that cache and adds to
 * m_impulse. SolvePositionConstraints removes leftover drift with arms and mass rebuilt from the
 * current angles, but still relies on the m_bodies loaded by the first call. In m_impulse, x and y
 * are the linear part and z the angular part.
 */
#include "Runtime/Physics2D/Solver/b2WeldJoint.h"

#include <cmath>

#include "Runtime/Physics2D/Solver/b2Settings.h"

namespace
{
// The point constraint's mass with the angle as its third row.
b2Mat33 WeldMass(const b2JointBodies& k, const b2Vec2& rA, const b2Vec2& rB)
{
    const b2Mat22 point = k.PointMass(rA, rB);
    b2Mat33 K;
    K.ex = b2Vec3(point.ex.x, point.ex.y, -rA.y * k.invIA - rB.y * k.invIB);
    K.ey = b2Vec3(point.ey.x, point.ey.y, rA.x * k.invIA + rB.x * k.invIB);
    // The matrix is symmetric, so the third column reuses the cross terms already stored in the z
    // entries of the first two.
    K.ez = b2Vec3(K.ex.z, K.ey.z, k.invIA + k.invIB);
    return K;
}
} // namespace

void b2WeldJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchor)
{
    b2SetBodiesAndAnchors(*this, bA, bB, anchor, localAnchorA, localAnchorB);
    // Angles of 0.5 for A and 0.2 for B store -0.3, so the angular error starts at zero.
    referenceAngle = bodyB->GetAngle() - bodyA->GetAngle();
}

b2WeldJoint::b2WeldJoint(const b2WeldJointDef* def) : b2Joint(def)
{
    m_frequencyHz = def->frequencyHz;
    m_dampingRatio = def->dampingRatio;
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_referenceAngle = def->referenceAngle;
}

b2Vec2 b2WeldJoint::GetReactionForce(float inv_dt) const
{
    return inv_dt * b2Vec2(m_impulse.x, m_impulse.y);
}

float b2WeldJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_impulse.z;
}

void b2WeldJoint::InitVelocityConstraints(const b2SolverData& data)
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
    const b2Mat33 K = WeldMass(k, m_rA, m_rB);

    if (m_frequencyHz > 0.0f)
    {
        // The inverse of the point block comes first: it fills m_mass, and ez.z is then
        // overwritten with the softened angular mass.
        K.GetInverse22(&m_mass);
        float invM = k.invIA + k.invIB;
        const float m = invM > 0.0f ? 1.0f / invM : 0.0f;
        const float C = aB - aA - m_referenceAngle;
        const float omega = 2.0f * b2_pi * m_frequencyHz;
        const float d = 2.0f * m * m_dampingRatio * omega;
        const float stiffness = m * omega * omega;
        const float h = data.step.dt;
        // Implicit spring: with damping 0 this gives gamma 1 / (h * h * stiffness) and bias C / h,
        // so C = 0.1 at h = 0.02 gives 5.
        m_gamma = b2InvertNonZero(h * (d + h * stiffness));
        m_bias = C * h * stiffness * m_gamma;
        invM += m_gamma;
        m_mass.ez.z = b2InvertNonZero(invM);
    }
    else if (K.ez.z == 0.0f)
    {
        // Neither body can turn, so the 3x3 matrix has no inverse and only the point is solved.
        K.GetInverse22(&m_mass);
        m_gamma = m_bias = 0.0f;
    }
    else
    {
        K.GetSymInverse33(&m_mass);
        m_gamma = m_bias = 0.0f;
    }

    if (data.step.warmStarting)
    {
        // Impulse is force times time, so a changed step length rescales it before reuse.
        m_impulse *= data.step.dtRatio;
        k.Apply(vA, wA, vB, wB, m_rA, m_rB, b2Vec2(m_impulse.x, m_impulse.y), m_impulse.z);
    }
    else
        m_impulse.SetZero();
    k.WriteVelocities(data, vA, wA, vB, wB);
}

void b2WeldJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    const b2JointBodies& k = m_bodies;
    b2Vec2 vA, vB;
    float wA, wB;
    k.ReadVelocities(data, vA, wA, vB, wB);

    if (m_frequencyHz > 0.0f)
    {
        // The spring goes first and the point second, so the point correction already sees the
        // changed wA and wB and the spring cannot pull the anchors apart afterwards.
        const float Cdot2 = wB - wA;
        const float impulse2 = -m_mass.ez.z * (Cdot2 + m_bias + m_gamma * m_impulse.z);
        m_impulse.z += impulse2;
        wA -= k.invIA * impulse2;
        wB += k.invIB * impulse2;

        const b2Vec2 Cdot1 = vB + b2Cross(wB, m_rB) - vA - b2Cross(wA, m_rA);
        const b2Vec2 impulse1 = -b2Mul22(m_mass, Cdot1);
        m_impulse.x += impulse1.x;
        m_impulse.y += impulse1.y;
        k.Apply(vA, wA, vB, wB, m_rA, m_rB, impulse1, 0.0f);
    }
    else
    {
        const b2Vec2 Cdot1 = vB + b2Cross(wB, m_rB) - vA - b2Cross(wA, m_rA);
        const b2Vec3 impulse = -b2Mul(m_mass, b2Vec3(Cdot1.x, Cdot1.y, wB - wA));
        m_impulse += impulse;
        k.Apply(vA, wA, vB, wB, m_rA, m_rB, b2Vec2(impulse.x, impulse.y), impulse.z);
    }
    k.WriteVelocities(data, vA, wA, vB, wB);
}

bool b2WeldJoint::SolvePositionConstraints(const b2SolverData& data)
{
    const b2JointBodies& k = m_bodies;
    b2Vec2 cA, cB;
    float aA, aB;
    k.ReadPositions(data, cA, aA, cB, aB);
    const b2Rot qA(aA), qB(aB);
    const b2Vec2 rA = b2Mul(qA, m_localAnchorA - k.localCenterA);
    const b2Vec2 rB = b2Mul(qB, m_localAnchorB - k.localCenterB);
    const b2Mat33 K = WeldMass(k, rA, rB);
    const b2Vec2 C1 = cB + rB - cA - rA;
    const float positionError = C1.Length();
    // Stays zero for the spring, whose angle may deviate and must not keep the position loop from
    // converging.
    float angularError = 0.0f;

    if (m_frequencyHz > 0.0f)
        k.Apply(cA, aA, cB, aB, rA, rB, -K.Solve22(C1), 0.0f);
    else
    {
        const float C2 = aB - aA - m_referenceAngle;
        angularError = std::fabs(C2);
        b2Vec3 impulse;
        if (K.ez.z > 0.0f)
            impulse = -K.Solve33(b2Vec3(C1.x, C1.y, C2));
        else
        {
            const b2Vec2 impulse2 = -K.Solve22(C1);
            impulse = b2Vec3(impulse2.x, impulse2.y, 0.0f);
        }
        k.Apply(cA, aA, cB, aB, rA, rB, b2Vec2(impulse.x, impulse.y), impulse.z);
    }
    k.WritePositions(data, cA, aA, cB, aB);
    // Judged on the errors measured before this pass's correction.
    return positionError <= b2_linearSlop && angularError <= b2_angularSlop;
}

void b2WeldJoint::Dump()
{
    const b2JointDumper dump(*this, "b2WeldJointDef");
    dump.Vector("localAnchorA", m_localAnchorA);
    dump.Vector("localAnchorB", m_localAnchorB);
    dump.Float("referenceAngle", m_referenceAngle);
    dump.Float("frequencyHz", m_frequencyHz);
    dump.Float("dampingRatio", m_dampingRatio);
    dump.End();
}
