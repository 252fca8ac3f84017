/*
 * Each step the init pass measures how far the bodies are from the wanted offsets, and the
 * velocity solve turns that error into a speed for m_rows, whose impulses the reaction getters
 * read. Init has to run first, since the solve uses the errors and the loaded body data it leaves
 * behind.
 */
#include "Runtime/Physics2D/Solver/b2MotorJoint.h"

#include "Runtime/Physics2D/Solver/b2FrictionJoint.h"

void b2MotorJointDef::Initialize(b2Body* bA, b2Body* bB)
{
    bodyA = bA;
    bodyB = bB;
    // This is B's origin in A's frame, so the offset turns with A. With A at (1, 0) turned by 90
    // degrees and B at (1, 2), it is (2, 0).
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
    return inv_dt * m_rows.linearImpulse;
}

float b2MotorJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_rows.angularImpulse;
}

void b2MotorJoint::SetLinearOffset(const b2Vec2& offset)
{
    // A NaN compares unequal, so it counts as a change.
    if (offset.x == m_linearOffset.x && offset.y == m_linearOffset.y)
        return;
    // Setting the same offset again returns above, so it does not disturb sleeping bodies.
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
    const b2Rot qA(aA), qB(aB);
    // The anchors are the bodies' origins.
    const b2Vec2 rA = b2Mul(qA, -k.localCenterA), rB = b2Mul(qB, -k.localCenterB);
    // cA + rA is A's origin and cB + rB is B's, as the solver's positions are centres of mass. The
    // error is zero when B's origin sits at the offset in A's frame.
    m_linearError = cB + rB - cA - rA - b2Mul(qA, m_linearOffset);
    m_angularError = aB - aA - m_angularOffset;
    m_rows.Init(k, data, rA, rB);
}

void b2MotorJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    // The correction factor takes back that share of the error each step.
    const float s = data.step.inv_dt * m_correctionFactor;
    // At 60 steps a second and a factor of 0.3, s is 18: an error of 0.1 asks for a speed of 1.8,
    // which covers 0.03 in one step.
    m_rows.Solve(m_bodies, data, s * m_angularError, s * m_linearError, m_maxForce, m_maxTorque);
}

bool b2MotorJoint::SolvePositionConstraints(const b2SolverData&)
{
    // There is nothing to do here, as the error is already worked off as a speed in the velocity
    // solve.
    return true;
}

void b2MotorJoint::Dump()
{
    const b2JointDumper dump(*this, "b2MotorJointDef");
    dump.Vector("linearOffset", m_linearOffset);
    dump.Float("angularOffset", m_angularOffset);
    dump.Float("maxForce", m_maxForce);
    dump.Float("maxTorque", m_maxTorque);
    dump.Float("correctionFactor", m_correctionFactor);
    dump.End();
}
