/*
 * Couples two existing joints, each revolute or prismatic, so that coordinate1 + ratio *
 * coordinate2 stays at the value it had on creation. Each joint supplies a fixed body and a moving
 * body, giving C and A on the first side and D and B on the second. The constructor records the
 * geometry and the constant, InitVelocityConstraints builds one row per side and the shared
 * effective mass, and SolveVelocityConstraints then applies a single impulse to all four bodies.
 * SolvePositionConstraints rebuilds the rows from the current positions to remove drift.
 */
#include "Runtime/Physics2D/Solver/b2GearJoint.h"

#include "Runtime/Physics2D/Solver/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"

namespace
{
// One side's row: the linear part along the axis and the angular parts of the moving body (the
// joint's body B) and the fixed one (its body A), each scaled by the side's factor (1 for the first
// joint, the ratio for the second); the side's share of the effective mass.
struct GearRow
{
    b2Vec2 Jv = b2Vec2(0.0f, 0.0f);
    float JwMoving = 0.0f, JwFixed = 0.0f;
    float invMass = 0.0f;
};

// Builds one side's row for the given angles. The scale enters the Jacobian parts once and the
// inverse mass squared: a revolute side with scale 2, iMoving 0.5 and iFixed 0 gives an invMass of
// 2.
GearRow MakeRow(bool revolute, float scale, const b2Vec2& localAxis, const b2Vec2& localAnchorFixed,
                const b2Vec2& localCenterFixed, float angleFixed, float mFixed, float iFixed,
                const b2Vec2& localAnchorMoving, const b2Vec2& localCenterMoving, float angleMoving, float mMoving,
                float iMoving, b2Vec2* rFixed = nullptr, b2Vec2* rMoving = nullptr)
{
    GearRow row;
    // A revolute side has no linear part, so Jv stays zero. It returns without writing rFixed or
    // rMoving, so callers must initialise those themselves.
    if (revolute)
    {
        row.JwMoving = scale;
        row.JwFixed = scale;
        row.invMass = scale * scale * (iMoving + iFixed);
        return row;
    }
    const b2Rot qFixed(angleFixed), qMoving(angleMoving);
    const b2Vec2 u = b2Mul(qFixed, localAxis);
    const b2Vec2 rF = b2Mul(qFixed, localAnchorFixed - localCenterFixed);
    const b2Vec2 rM = b2Mul(qMoving, localAnchorMoving - localCenterMoving);
    row.Jv = scale * u;
    // The cross products are the lever arms of the axis force about each body's center, which is
    // why sliding sides also turn their bodies.
    row.JwFixed = scale * b2Cross(rF, u);
    row.JwMoving = scale * b2Cross(rM, u);
    row.invMass =
        scale * scale * (mFixed + mMoving) + iFixed * row.JwFixed * row.JwFixed + iMoving * row.JwMoving * row.JwMoving;
    if (rFixed)
        *rFixed = rF;
    if (rMoving)
        *rMoving = rM;
    return row;
}
} // namespace

// Copies a joint's geometry and measures its present coordinate. Any type other than revolute is
// cast to prismatic, so only those two types may be passed.
b2GearJoint::Side b2GearJoint::ReadSide(b2Joint* joint, b2JointType type, float& coordinate)
{
    Side side;
    const b2Body* fixed = joint->m_bodyA;
    const b2Body* moving = joint->m_bodyB;
    if (type == e_revoluteJoint)
    {
        const b2RevoluteJoint* revolute = static_cast<const b2RevoluteJoint*>(joint);
        side.localAnchorFixed = revolute->GetLocalAnchorA();
        side.localAnchorMoving = revolute->GetLocalAnchorB();
        side.referenceAngle = revolute->GetReferenceAngle();
        side.localAxis.SetZero();
        // Taken from the raw sweep angles and not from a rotation, so whole turns count.
        coordinate = moving->m_sweep.a - fixed->m_sweep.a - side.referenceAngle;
        return side;
    }
    const b2PrismaticJoint* prismatic = static_cast<const b2PrismaticJoint*>(joint);
    side.localAnchorFixed = prismatic->GetLocalAnchorA();
    side.localAnchorMoving = prismatic->GetLocalAnchorB();
    side.referenceAngle = prismatic->GetReferenceAngle();
    side.localAxis = prismatic->GetLocalAxisA();
    const b2Transform& xfFixed = fixed->GetTransform();
    const b2Transform& xfMoving = moving->GetTransform();
    const b2Vec2 pFixed = side.localAnchorFixed;
    // The moving anchor expressed in the fixed body's frame, where localAxis is also defined. With
    // the fixed body at the origin unrotated, the moving one at (3,1), zero anchors and axis
    // (1,0), the coordinate is 3.
    const b2Vec2 pMoving = b2MulT(xfFixed.q, b2Mul(xfMoving.q, side.localAnchorMoving) + (xfMoving.p - xfFixed.p));
    coordinate = b2Dot(pMoving - pFixed, side.localAxis);
    return side;
}

b2GearJoint::b2GearJoint(const b2GearJointDef* def) : b2Joint(def)
{
    // Both joints are dereferenced at once and their pointers kept, so they must exist before this
    // joint does.
    m_joint1 = def->joint1;
    m_joint2 = def->joint2;
    m_typeA = m_joint1->GetType();
    m_typeB = m_joint2->GetType();
    // Each side turns (or slides) its joint's body B against its body A: A and C, then B and D.
    const auto take = [](b2Joint* joint, b2JointType type, b2Body*& fixed, b2Body*& moving, b2Vec2& anchorFixed,
                         b2Vec2& anchorMoving, float& referenceAngle, b2Vec2& axis)
    {
        fixed = joint->m_bodyA;
        moving = joint->m_bodyB;
        float coordinate = 0.0f;
        const Side side = ReadSide(joint, type, coordinate);
        anchorFixed = side.localAnchorFixed;
        anchorMoving = side.localAnchorMoving;
        referenceAngle = side.referenceAngle;
        axis = side.localAxis;
        return coordinate;
    };
    // The references let the helper fill the members directly, including m_bodyA and m_bodyB,
    // which end up as the moving bodies of the two joints whatever the definition named.
    const float coordinateA =
        take(m_joint1, m_typeA, m_bodyC, m_bodyA, m_localAnchorC, m_localAnchorA, m_referenceAngleA, m_localAxisC);
    const float coordinateB =
        take(m_joint2, m_typeB, m_bodyD, m_bodyB, m_localAnchorD, m_localAnchorB, m_referenceAngleB, m_localAxisD);
    m_ratio = def->ratio;
    // Coordinates 1 and 0.5 with ratio 2 give a constant of 2; if the first then moves to 2, the
    // second has to go to 0.
    m_constant = coordinateA + m_ratio * coordinateB;
}

b2Vec2 b2GearJoint::GetReactionForce(float inv_dt) const
{
    // Zero when the first joint is revolute, since its row has no linear part; the reaction is
    // then all torque.
    return (inv_dt * m_impulse) * m_JvAC;
}

float b2GearJoint::GetReactionTorque(float inv_dt) const
{
    return inv_dt * m_impulse * m_JwA;
}

// Prepares the velocity solve for this step from the bodies' present indices, masses and angles.
void b2GearJoint::InitVelocityConstraints(const b2SolverData& data)
{
    const auto load = [](const b2Body* body, int32_t& index, b2Vec2& localCenter, float& m, float& i)
    {
        // The index selects the body's slot in the solver's position and velocity arrays, so all
        // four bodies have to be in the island being solved.
        index = body->m_islandIndex;
        localCenter = body->m_sweep.localCenter;
        m = body->m_invMass;
        i = body->m_invI;
    };
    load(m_bodyA, m_indexA, m_lcA, m_mA, m_iA);
    load(m_bodyB, m_indexB, m_lcB, m_mB, m_iB);
    load(m_bodyC, m_indexC, m_lcC, m_mC, m_iC);
    load(m_bodyD, m_indexD, m_lcD, m_mD, m_iD);
    const float aA = data.positions[m_indexA].a, aB = data.positions[m_indexB].a;
    const float aC = data.positions[m_indexC].a, aD = data.positions[m_indexD].a;

    const GearRow rowAC = MakeRow(m_typeA == e_revoluteJoint, 1.0f, m_localAxisC, m_localAnchorC, m_lcC, aC, m_mC, m_iC,
                                  m_localAnchorA, m_lcA, aA, m_mA, m_iA);
    const GearRow rowBD = MakeRow(m_typeB == e_revoluteJoint, m_ratio, m_localAxisD, m_localAnchorD, m_lcD, aD, m_mD,
                                  m_iD, m_localAnchorB, m_lcB, aB, m_mB, m_iB);
    m_JvAC = rowAC.Jv;
    m_JwA = rowAC.JwMoving;
    m_JwC = rowAC.JwFixed;
    m_JvBD = rowBD.Jv;
    m_JwB = rowBD.JwMoving;
    m_JwD = rowBD.JwFixed;
    // One scalar serves both sides because a single impulse drives them together.
    m_mass = b2InvertPositive(rowAC.invMass + rowBD.invMass);

    // Warm started unscaled by the step ratio.
    if (data.step.warmStarting)
        ApplyToVelocities(data, m_impulse);
    else
        m_impulse = 0.0f;
}

// Adds the impulse to the moving bodies A and B and takes it from the fixed bodies C and D.
void b2GearJoint::ApplyToVelocities(const b2SolverData& data, float impulse) const
{
    // These are references on purpose: C and D may be the same body, and in-place updates then add
    // up where separate copies would overwrite each other.
    b2Velocity& A = data.velocities[m_indexA];
    b2Velocity& B = data.velocities[m_indexB];
    b2Velocity& C = data.velocities[m_indexC];
    b2Velocity& D = data.velocities[m_indexD];
    A.v += (m_mA * impulse) * m_JvAC;
    A.w += m_iA * impulse * m_JwA;
    B.v += (m_mB * impulse) * m_JvBD;
    B.w += m_iB * impulse * m_JwB;
    C.v -= (m_mC * impulse) * m_JvAC;
    C.w -= m_iC * impulse * m_JwC;
    D.v -= (m_mD * impulse) * m_JvBD;
    D.w -= m_iD * impulse * m_JwD;
}

void b2GearJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    const b2Velocity& A = data.velocities[m_indexA];
    const b2Velocity& B = data.velocities[m_indexB];
    const b2Velocity& C = data.velocities[m_indexC];
    const b2Velocity& D = data.velocities[m_indexD];
    // The rate at which the coupled sum changes. With two revolute sides, ratio 2, fixed bodies at
    // rest, A.w 4 and B.w -1, it is 2. If A and B have inverse inertia 1 and the fixed bodies 0,
    // the inverse mass is 5 and the impulse -0.4, leaving 3.6 and -1.8, whose coupled sum is 0.
    const float Cdot =
        b2Dot(m_JvAC, A.v - C.v) + b2Dot(m_JvBD, B.v - D.v) + (m_JwA * A.w - m_JwC * C.w) + (m_JwB * B.w - m_JwD * D.w);
    const float impulse = -m_mass * Cdot;
    // The total is not clamped, so the gear can push either way; it feeds warm starting and the
    // reaction getters.
    m_impulse += impulse;
    ApplyToVelocities(data, impulse);
}

bool b2GearJoint::SolvePositionConstraints(const b2SolverData& data)
{
    b2Position& A = data.positions[m_indexA];
    b2Position& B = data.positions[m_indexB];
    b2Position& C = data.positions[m_indexC];
    b2Position& D = data.positions[m_indexD];

    // A side's coordinate: the relative angle, or the moving anchor's offset along the fixed axis.
    const auto coordinate = [](bool revolute, const b2Position& fixed, const b2Position& moving, float referenceAngle,
                               const b2Vec2& localAxis, const b2Vec2& localAnchorFixed, const b2Vec2& localCenterFixed,
                               const b2Vec2& rMoving)
    {
        if (revolute)
            return moving.a - fixed.a - referenceAngle;
        // Solver positions are centers of mass, so both anchors are measured from the local
        // centers, unlike in ReadSide, which uses body origins.
        const b2Vec2 pFixed = localAnchorFixed - localCenterFixed;
        const b2Vec2 pMoving = b2MulT(b2Rot(fixed.a), rMoving + (moving.c - fixed.c));
        return b2Dot(pMoving - pFixed, localAxis);
    };
    b2Vec2 rC(0.0f, 0.0f), rA(0.0f, 0.0f), rD(0.0f, 0.0f), rB(0.0f, 0.0f);
    const bool revoluteA = m_typeA == e_revoluteJoint, revoluteB = m_typeB == e_revoluteJoint;
    // The masses are those stored by InitVelocityConstraints, but the angles are the current ones,
    // because earlier corrections may have turned the bodies.
    const GearRow rowAC = MakeRow(revoluteA, 1.0f, m_localAxisC, m_localAnchorC, m_lcC, C.a, m_mC, m_iC, m_localAnchorA,
                                  m_lcA, A.a, m_mA, m_iA, &rC, &rA);
    const GearRow rowBD = MakeRow(revoluteB, m_ratio, m_localAxisD, m_localAnchorD, m_lcD, D.a, m_mD, m_iD,
                                  m_localAnchorB, m_lcB, B.a, m_mB, m_iB, &rD, &rB);
    // Both coordinates are read before any position is written, so the error describes one
    // consistent state.
    const float coordinateA = coordinate(revoluteA, C, A, m_referenceAngleA, m_localAxisC, m_localAnchorC, m_lcC, rA);
    const float coordinateB = coordinate(revoluteB, D, B, m_referenceAngleB, m_localAxisD, m_localAnchorD, m_lcD, rB);
    const float mass = rowAC.invMass + rowBD.invMass;
    // With a constant of 2, coordinates 1.5 and 0.5 and ratio 2, the error is 0.5. For two
    // revolute sides with inverse mass 5 the impulse is -0.1, which moves the coordinates to 1.4
    // and 0.3 and the sum back to 2.
    const float error = coordinateA + m_ratio * coordinateB - m_constant;
    // The mass is zero when none of the bodies can respond; the impulse is then zero too, which
    // avoids a division by zero.
    const float impulse = mass > 0.0f ? -error / mass : 0.0f;

    A.c += m_mA * impulse * rowAC.Jv;
    A.a += m_iA * impulse * rowAC.JwMoving;
    B.c += m_mB * impulse * rowBD.Jv;
    B.a += m_iB * impulse * rowBD.JwMoving;
    C.c -= m_mC * impulse * rowAC.Jv;
    C.a -= m_iC * impulse * rowAC.JwFixed;
    D.c -= m_mD * impulse * rowBD.Jv;
    D.a -= m_iD * impulse * rowBD.JwFixed;
    // Reports success whatever error remains, so this joint never asks for further position
    // iterations.
    return true;
}

void b2GearJoint::Dump()
{
    b2Log("  b2GearJointDef jd;\n");
    b2Log("  jd.bodyA = bodies[%d];\n", m_bodyA->m_islandIndex);
    b2Log("  jd.bodyB = bodies[%d];\n", m_bodyB->m_islandIndex);
    b2Log("  jd.collideConnected = bool(%d);\n", int(m_collideConnected));
    // The coupled joints are written as entries of the joints array, so the text that creates them
    // has to come before this block.
    b2Log("  jd.joint1 = joints[%d];\n", m_joint1->m_index);
    b2Log("  jd.joint2 = joints[%d];\n", m_joint2->m_index);
    b2Log("  jd.ratio = %.15lef;\n", double(m_ratio));
    b2Log("  joints[%d] = m_world->CreateJoint(&jd);\n", m_index);
}
