/*
 * Solves a set of contacts with sequential impulses. The constructor copies contact and body data
 * into flat constraints; InitializeVelocityConstraints must then fill in arms, masses and bounce
 * before WarmStart and the repeated SolveVelocityConstraints, and StoreImpulses writes the results
 * back to the manifolds. The position passes work apart from this, moving bodies directly to
 * reduce overlap. All passes share the position and velocity arrays indexed by each body's island
 * index, so each constraint sees what the ones before it changed.
 */
#include "Runtime/Physics2D/Solver/b2ContactSolver.h"

#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2Contact.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"
#include "Runtime/Physics2D/Solver/b2StackAllocator.h"

// Refuse the block solver beyond this condition number.
constexpr float b2_maxConditionNumber = 1000.0f;

// Holds the manifold in local coordinates so that the position pass can rebuild the geometry after
// each move. The fields' frames depend on type: for circles and faceA, localPoint belongs to A and
// localPoints to B; for faceB it is the reverse.
struct b2ContactPositionConstraint
{
    b2Vec2 localPoints[b2_maxManifoldPoints];
    b2Vec2 localNormal;
    b2Vec2 localPoint;
    int32_t indexA;
    int32_t indexB;
    float invMassA, invMassB;
    b2Vec2 localCenterA, localCenterB;
    float invIA, invIB;
    b2Manifold::Type type;
    float radiusA, radiusB;
    int32_t pointCount;
};

namespace
{
struct b2PositionSolverManifold
{
    // Gives one point's normal, position and separation at the given transforms. The normal ends
    // up pointing from A to B in every case, which the signs of the impulses rely on.
    void Initialize(const b2ContactPositionConstraint* pc, const b2Transform& xfA, const b2Transform& xfB,
                    int32_t index)
    {
        switch (pc->type)
        {
        case b2Manifold::e_circles:
        {
            const b2Vec2 pointA = b2Mul(xfA, pc->localPoint);
            const b2Vec2 pointB = b2Mul(xfB, pc->localPoints[0]);
            normal = pointB - pointA;
            normal.Normalize();
            point = 0.5f * (pointA + pointB);
            // Negative means overlap: centres 1.5 apart with radii 1 and 1 give -0.5.
            separation = b2Dot(pointB - pointA, normal) - pc->radiusA - pc->radiusB;
            break;
        }
        case b2Manifold::e_faceA:
        {
            normal = b2Mul(xfA.q, pc->localNormal);
            const b2Vec2 planePoint = b2Mul(xfA, pc->localPoint);
            const b2Vec2 clipPoint = b2Mul(xfB, pc->localPoints[index]);
            separation = b2Dot(clipPoint - planePoint, normal) - pc->radiusA - pc->radiusB;
            point = clipPoint;
            break;
        }
        case b2Manifold::e_faceB:
        {
            normal = b2Mul(xfB.q, pc->localNormal);
            const b2Vec2 planePoint = b2Mul(xfB, pc->localPoint);
            const b2Vec2 clipPoint = b2Mul(xfA, pc->localPoints[index]);
            separation = b2Dot(clipPoint - planePoint, normal) - pc->radiusA - pc->radiusB;
            point = clipPoint;
            // The separation is measured along B's outward normal, so the flip to the A-to-B
            // direction has to come after it.
            normal = -normal;
            break;
        }
        }
    }
    b2Vec2 normal;
    b2Vec2 point;
    float separation = 0.0f;
};

// The velocity of B's contact point relative to A's.
b2Vec2 b2RelativeVelocity(const b2VelocityConstraintPoint* vcp, const b2Vec2& vA, float wA, const b2Vec2& vB, float wB)
{
    return vB + b2Cross(wB, vcp->rB) - vA - b2Cross(wA, vcp->rA);
}

// Impulse P at the point pushes B and, opposite, A.
void b2ApplyImpulse(const b2ContactVelocityConstraint* vc, const b2VelocityConstraintPoint* vcp, const b2Vec2& P,
                    b2Vec2& vA, float& wA, b2Vec2& vB, float& wB)
{
    vA -= vc->invMassA * P;
    wA -= vc->invIA * b2Cross(vcp->rA, P);
    vB += vc->invMassB * P;
    wB += vc->invIB * b2Cross(vcp->rB, P);
}

// The solver moves centres of mass, while local points are relative to the body's origin. At angle
// 0, a centre at (5, 2) with local centre (1, 0) puts the origin at (4, 2).
b2Transform b2IslandTransform(const b2Vec2& c, float a, const b2Vec2& localCenter)
{
    b2Transform xf;
    xf.q.Set(a);
    xf.p = c - b2Mul(xf.q, localCenter);
    return xf;
}

// Corrects positions with the given Baumgarte factor; bodies outside the TOI pair (when one is
// given) count as infinitely heavy.
float b2SolvePositions(b2ContactPositionConstraint* constraints, int32_t count, b2Position* positions, float baumgarte,
                       int32_t toiIndexA, int32_t toiIndexB, bool toi)
{
    // Starting at zero keeps the result at or below zero; with no constraints it stays zero, and
    // both callers then report success.
    float minSeparation = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        b2ContactPositionConstraint* pc = constraints + i;
        const int32_t indexA = pc->indexA;
        const int32_t indexB = pc->indexB;
        float mA = pc->invMassA, iA = pc->invIA, mB = pc->invMassB, iB = pc->invIB;
        // A zero inverse mass and inertia leaves that body where it is, so the whole correction
        // goes to the other one. The two TOI indices are read only when toi is set.
        if (toi)
        {
            if (indexA != toiIndexA && indexA != toiIndexB)
                mA = iA = 0.0f;
            if (indexB != toiIndexA && indexB != toiIndexB)
                mB = iB = 0.0f;
        }
        b2Vec2 cA = positions[indexA].c;
        float aA = positions[indexA].a;
        b2Vec2 cB = positions[indexB].c;
        float aB = positions[indexB].a;
        for (int32_t j = 0; j < pc->pointCount; ++j)
        {
            // Rebuilt for each point because correcting the previous point moved the bodies. Using
            // the old transforms would correct the same overlap twice.
            const b2Transform xfA = b2IslandTransform(cA, aA, pc->localCenterA);
            const b2Transform xfB = b2IslandTransform(cB, aB, pc->localCenterB);
            b2PositionSolverManifold psm;
            psm.Initialize(pc, xfA, xfB, j);
            const b2Vec2 normal = psm.normal;
            const b2Vec2 point = psm.point;
            const float separation = psm.separation;
            const b2Vec2 rA = point - cA;
            const b2Vec2 rB = point - cB;
            // Taken before this point is corrected, so the returned value describes the overlap
            // met during the pass, not what is left after it.
            minSeparation = b2MinT(minSeparation, separation);
            // Overlap up to b2_linearSlop is left alone so that resting contacts persist. The
            // upper limit of zero means bodies are not pulled together, and the lower one bounds a
            // single step. With a factor of 0.2 and a slop of 0.005, a separation of -0.055 gives
            // 0.2 * -0.05 = -0.01.
            const float C = b2Clamp(baumgarte * (separation + b2_linearSlop), -b2_maxLinearCorrection, 0.0f);
            const float rnA = b2Cross(rA, normal);
            const float rnB = b2Cross(rB, normal);
            // The inverse mass felt along the normal, including rotation. It is zero when neither
            // body can move, and then no correction is made.
            const float K = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            const float impulse = K > 0.0f ? -C / K : 0.0f;
            const b2Vec2 P = impulse * normal;
            cA -= mA * P;
            aA -= iA * b2Cross(rA, P);
            cB += mB * P;
            aB += iB * b2Cross(rB, P);
        }
        // Written back before the next constraint is read, so a body in several contacts gathers
        // their corrections one after another.
        positions[indexA].c = cA;
        positions[indexA].a = aA;
        positions[indexB].c = cB;
        positions[indexB].a = aB;
    }
    return minSeparation;
}
} // namespace

// Takes the manifolds as they stand, so the contacts must be updated and the bodies' island
// indices assigned beforehand. The arrays in the definition are used in place and must outlive the
// solver.
b2ContactSolver::b2ContactSolver(b2ContactSolverDef* def)
{
    m_step = def->step;
    m_allocator = def->allocator;
    m_count = def->count;
    // Both arrays come from a stack allocator, which expects blocks back in reverse order; the
    // destructor frees the velocity constraints first for that reason.
    m_positionConstraints = static_cast<b2ContactPositionConstraint*>(
        m_allocator->Allocate(m_count * int32_t(sizeof(b2ContactPositionConstraint))));
    m_velocityConstraints = static_cast<b2ContactVelocityConstraint*>(
        m_allocator->Allocate(m_count * int32_t(sizeof(b2ContactVelocityConstraint))));
    m_positions = def->positions;
    m_velocities = def->velocities;
    m_contacts = def->contacts;
    for (int32_t i = 0; i < m_count; ++i)
    {
        b2Contact* contact = m_contacts[i];
        const b2Fixture* fixtureA = contact->m_fixtureA;
        const b2Fixture* fixtureB = contact->m_fixtureB;
        const b2Body* bodyA = fixtureA->m_body;
        const b2Body* bodyB = fixtureB->m_body;
        const b2Manifold* manifold = contact->GetManifold();
        const int32_t pointCount = manifold->pointCount;
        b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        vc->friction = contact->m_friction;
        vc->restitution = contact->m_restitution;
        vc->tangentSpeed = contact->m_tangentSpeed;
        vc->indexA = bodyA->m_islandIndex;
        vc->indexB = bodyB->m_islandIndex;
        vc->invMassA = bodyA->m_invMass;
        vc->invMassB = bodyB->m_invMass;
        vc->invIA = bodyA->m_invI;
        vc->invIB = bodyB->m_invI;
        vc->contactIndex = i;
        // The count is kept in both constraints because the velocity side may later drop to one
        // point while the position side goes on correcting both.
        vc->pointCount = pointCount;
        vc->K = {};
        vc->normalMass = {};
        b2ContactPositionConstraint* pc = m_positionConstraints + i;
        pc->indexA = bodyA->m_islandIndex;
        pc->indexB = bodyB->m_islandIndex;
        pc->invMassA = bodyA->m_invMass;
        pc->invMassB = bodyB->m_invMass;
        pc->localCenterA = bodyA->m_sweep.localCenter;
        pc->localCenterB = bodyB->m_sweep.localCenter;
        pc->invIA = bodyA->m_invI;
        pc->invIB = bodyB->m_invI;
        pc->localNormal = manifold->localNormal;
        pc->localPoint = manifold->localPoint;
        pc->pointCount = pointCount;
        pc->radiusA = manifold->radiusA;
        pc->radiusB = manifold->radiusB;
        pc->type = manifold->type;
        for (int32_t j = 0; j < pointCount; ++j)
        {
            const b2ManifoldPoint* cp = manifold->points + j;
            b2VelocityConstraintPoint* vcp = vc->points + j;
            // The last step's impulses are a good first guess, scaled because an impulse grows
            // with the length of the step: 3 at a ratio of 0.5 starts at 1.5. Without warm
            // starting the accumulated totals begin at zero.
            if (m_step.warmStarting)
            {
                vcp->normalImpulse = m_step.dtRatio * cp->normalImpulse;
                vcp->tangentImpulse = m_step.dtRatio * cp->tangentImpulse;
            }
            else
            {
                vcp->normalImpulse = 0.0f;
                vcp->tangentImpulse = 0.0f;
            }
            // Placeholders until InitializeVelocityConstraints runs. Solving with these zero
            // masses would yield no impulse.
            vcp->rA.SetZero();
            vcp->rB.SetZero();
            vcp->normalMass = 0.0f;
            vcp->tangentMass = 0.0f;
            vcp->velocityBias = 0.0f;
            pc->localPoints[j] = cp->localPoint;
        }
    }
}

b2ContactSolver::~b2ContactSolver()
{
    m_allocator->Free(m_velocityConstraints);
    m_allocator->Free(m_positionConstraints);
}

// Must run before WarmStart: the bounce below is computed from the approach speed, which the
// warm-start impulses would already have reduced.
void b2ContactSolver::InitializeVelocityConstraints()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        const b2ContactPositionConstraint* pc = m_positionConstraints + i;
        const b2Manifold* manifold = m_contacts[vc->contactIndex]->GetManifold();
        const int32_t indexA = vc->indexA;
        const int32_t indexB = vc->indexB;
        const float mA = vc->invMassA, mB = vc->invMassB, iA = vc->invIA, iB = vc->invIB;
        const b2Vec2 cA = m_positions[indexA].c;
        const b2Vec2 cB = m_positions[indexB].c;
        const b2Vec2 vA = m_velocities[indexA].v;
        const float wA = m_velocities[indexA].w;
        const b2Vec2 vB = m_velocities[indexB].v;
        const float wB = m_velocities[indexB].w;
        const b2Transform xfA = b2IslandTransform(cA, m_positions[indexA].a, pc->localCenterA);
        const b2Transform xfB = b2IslandTransform(cB, m_positions[indexB].a, pc->localCenterB);
        b2WorldManifold worldManifold;
        // Uses transforms built from the solver's own positions, which may differ from those
        // stored in the bodies.
        worldManifold.Initialize(manifold, xfA, pc->radiusA, xfB, pc->radiusB);
        vc->normal = worldManifold.normal;
        // The normal turned clockwise: (0, 1) gives (1, 0). WarmStart and SolveVelocityConstraints
        // derive it the same way, and all three must agree or a stored tangent impulse would act
        // in the wrong direction.
        const b2Vec2 tangent = b2Cross(vc->normal, 1.0f);
        const int32_t pointCount = vc->pointCount;
        for (int32_t j = 0; j < pointCount; ++j)
        {
            b2VelocityConstraintPoint* vcp = vc->points + j;
            vcp->rA = worldManifold.points[j] - cA;
            vcp->rB = worldManifold.points[j] - cB;
            const float rnA = b2Cross(vcp->rA, vc->normal);
            const float rnB = b2Cross(vcp->rB, vc->normal);
            // The inverse of this is the effective mass, which turns a velocity error into an
            // impulse. Two bodies of inverse mass 1 hit through their centres give 1 / 2 = 0.5. A
            // sum of zero, when neither body can move, gives mass 0 and so no impulse.
            const float kNormal = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            vcp->normalMass = kNormal > 0.0f ? 1.0f / kNormal : 0.0f;
            const float rtA = b2Cross(vcp->rA, tangent);
            const float rtB = b2Cross(vcp->rB, tangent);
            const float kTangent = mA + mB + iA * rtA * rtA + iB * rtB * rtB;
            vcp->tangentMass = kTangent > 0.0f ? 1.0f / kTangent : 0.0f;
            vcp->velocityBias = 0.0f;
            const float vRel = b2Dot(vc->normal, vB + b2Cross(wB, vcp->rB) - vA - b2Cross(wA, vcp->rA));
            // Negative means approaching. With restitution 0.5 and an approach speed of 4, the
            // bias is 2, the separating speed to reach. Slower approaches get no bounce, so that
            // resting bodies settle instead of jittering.
            if (vRel < -b2_velocityThreshold)
                vcp->velocityBias = -vc->restitution * vRel;
        }
        // Two points share a normal and affect each other, so they are solved together. K gives
        // the change in both normal velocities for a pair of impulses, with k12 as the influence
        // of one point on the other.
        if (vc->pointCount == 2)
        {
            const b2VelocityConstraintPoint* vcp1 = vc->points + 0;
            const b2VelocityConstraintPoint* vcp2 = vc->points + 1;
            const float rn1A = b2Cross(vcp1->rA, vc->normal);
            const float rn1B = b2Cross(vcp1->rB, vc->normal);
            const float rn2A = b2Cross(vcp2->rA, vc->normal);
            const float rn2B = b2Cross(vcp2->rB, vc->normal);
            const float k11 = mA + mB + iA * rn1A * rn1A + iB * rn1B * rn1B;
            const float k22 = mA + mB + iA * rn2A * rn2A + iB * rn2B * rn2B;
            const float k12 = mA + mB + iA * rn1A * rn2A + iB * rn1B * rn2B;
            // Guards against a nearly singular K, where the points are almost redundant. With k11
            // = k22 = 2, k12 = 1 passes, since 4 < 3000; k12 = 1.999 fails, since 1000 * 0.003999
            // is just below 4.
            if (k11 * k11 < b2_maxConditionNumber * (k11 * k22 - k12 * k12))
            {
                vc->K.ex.Set(k11, k12);
                vc->K.ey.Set(k12, k22);
                float det = k11 * k22 - k12 * k12;
                if (det != 0.0f)
                    det = 1.0f / det;
                // The inverse of the symmetric 2 x 2 matrix, stored by columns.
                vc->normalMass.ex.Set(det * k22, -det * k12);
                vc->normalMass.ey.Set(-det * k12, det * k11);
            }
            else
            {
                // Keeps the first point only. The later velocity loops and StoreImpulses go by
                // this count, so the second point gets no impulse and its manifold entry is not
                // written.
                vc->pointCount = 1;
            }
        }
    }
}

// Applies the starting impulses to the velocities. This has to happen once before iterating,
// because the solver later applies only differences from these totals. When they are zero the
// velocities stay as they were.
void b2ContactSolver::WarmStart()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        const b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        const int32_t indexA = vc->indexA;
        const int32_t indexB = vc->indexB;
        b2Vec2 vA = m_velocities[indexA].v;
        float wA = m_velocities[indexA].w;
        b2Vec2 vB = m_velocities[indexB].v;
        float wB = m_velocities[indexB].w;
        const b2Vec2 normal = vc->normal;
        const b2Vec2 tangent = b2Cross(normal, 1.0f);
        for (int32_t j = 0; j < vc->pointCount; ++j)
        {
            const b2VelocityConstraintPoint* vcp = vc->points + j;
            const b2Vec2 P = vcp->normalImpulse * normal + vcp->tangentImpulse * tangent;
            b2ApplyImpulse(vc, vcp, P, vA, wA, vB, wB);
        }
        m_velocities[indexA].v = vA;
        m_velocities[indexA].w = wA;
        m_velocities[indexB].v = vB;
        m_velocities[indexB].w = wB;
    }
}

// One pass over the contacts, meant to be repeated. The impulses in the constraint points are
// running totals, and limits apply to the totals, so a later pass can take back part of what an
// earlier one gave.
void b2ContactSolver::SolveVelocityConstraints()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        const int32_t indexA = vc->indexA;
        const int32_t indexB = vc->indexB;
        const float mA = vc->invMassA, iA = vc->invIA, mB = vc->invMassB, iB = vc->invIB;
        const int32_t pointCount = vc->pointCount;
        b2Vec2 vA = m_velocities[indexA].v;
        float wA = m_velocities[indexA].w;
        b2Vec2 vB = m_velocities[indexB].v;
        float wB = m_velocities[indexB].w;
        const b2Vec2 normal = vc->normal;
        const b2Vec2 tangent = b2Cross(normal, 1.0f);
        const float friction = vc->friction;
        // Friction first: its limit is the normal impulse before this iteration's normal solve.
        for (int32_t j = 0; j < pointCount; ++j)
        {
            b2VelocityConstraintPoint* vcp = vc->points + j;
            const b2Vec2 dv = b2RelativeVelocity(vcp, vA, wA, vB, wB);
            // The error is the slip relative to the wanted surface speed, so a nonzero
            // tangentSpeed drives the bodies like a conveyor belt.
            const float vt = b2Dot(dv, tangent) - vc->tangentSpeed;
            float lambda = vcp->tangentMass * (-vt);
            const float maxFriction = friction * vcp->normalImpulse;
            // The total is clamped, not the step: with 0.8 so far, a wanted change of 0.5 and a
            // limit of 1, the new total is 1 and only 0.2 is applied.
            const float newImpulse = b2Clamp(vcp->tangentImpulse + lambda, -maxFriction, maxFriction);
            lambda = newImpulse - vcp->tangentImpulse;
            vcp->tangentImpulse = newImpulse;
            const b2Vec2 P = lambda * tangent;
            b2ApplyImpulse(vc, vcp, P, vA, wA, vB, wB);
        }
        if (pointCount == 1)
        {
            b2VelocityConstraintPoint* vcp = vc->points + 0;
            const b2Vec2 dv = b2RelativeVelocity(vcp, vA, wA, vB, wB);
            const float vn = b2Dot(dv, normal);
            float lambda = -vcp->normalMass * (vn - vcp->velocityBias);
            // The total may not go below zero, since a contact pushes but does not pull. The step
            // itself may be negative: a total of 3 and a change of -5 give 0, and -3 is applied.
            const float newImpulse = b2MaxT(vcp->normalImpulse + lambda, 0.0f);
            lambda = newImpulse - vcp->normalImpulse;
            vcp->normalImpulse = newImpulse;
            const b2Vec2 P = lambda * normal;
            b2ApplyImpulse(vc, vcp, P, vA, wA, vB, wB);
        }
        else if (pointCount == 2)
        {
            // Finds total impulses x where both x and the resulting normal velocities K * x + b
            // are at least zero, and each point has one of the two at zero. With two points there
            // are four combinations, tried in turn until one holds.
            b2VelocityConstraintPoint* cp1 = vc->points + 0;
            b2VelocityConstraintPoint* cp2 = vc->points + 1;
            const b2Vec2 a(cp1->normalImpulse, cp2->normalImpulse);
            const b2Vec2 dv1 = b2RelativeVelocity(cp1, vA, wA, vB, wB);
            const b2Vec2 dv2 = b2RelativeVelocity(cp2, vA, wA, vB, wB);
            const float vn1 = b2Dot(dv1, normal);
            const float vn2 = b2Dot(dv2, normal);
            b2Vec2 b(vn1 - cp1->velocityBias, vn2 - cp2->velocityBias);
            // Takes the effect of the impulses already applied out of the velocity error, so that
            // x below is a new total and not an increment.
            b -= b2Vec2(vc->K.ex.x * a.x + vc->K.ey.x * a.y, vc->K.ex.y * a.x + vc->K.ey.y * a.y);
            b2Vec2 x;
            bool solved = false;
            {
                // Both points active.
                x = -b2Vec2(vc->normalMass.ex.x * b.x + vc->normalMass.ey.x * b.y,
                            vc->normalMass.ex.y * b.x + vc->normalMass.ey.y * b.y);
                // Both velocities are zero by construction, so only the signs of the impulses need
                // checking. With K = (2, 1; 1, 2) and b = (-3, 0), x is (2, -1), which would pull
                // at the second point and is refused.
                solved = x.x >= 0.0f && x.y >= 0.0f;
            }
            if (!solved)
            {
                // Only the first point pushes, and the second must not be approaching. In the same
                // example x is (1.5, 0) and the second velocity is 1 * 1.5 + 0 = 1.5, so this case
                // is taken.
                x.Set(-cp1->normalMass * b.x, 0.0f);
                const float vn2Only = vc->K.ex.y * x.x + b.y;
                solved = x.x >= 0.0f && vn2Only >= 0.0f;
            }
            if (!solved)
            {
                // The mirror case: only the second point pushes and the first must be separating
                // or still.
                x.Set(0.0f, -cp2->normalMass * b.y);
                const float vn1Only = vc->K.ey.x * x.y + b.x;
                solved = x.y >= 0.0f && vn1Only >= 0.0f;
            }
            if (!solved)
            {
                // Neither point pushes, which holds if both separate without help. Impulses from
                // earlier passes are then taken back in full.
                x.Set(0.0f, 0.0f);
                solved = b.x >= 0.0f && b.y >= 0.0f;
            }
            // If no case held, velocities and accumulated impulses stay as they are for this pass.
            if (solved)
            {
                // Only the difference from the old totals is applied, since the velocities already
                // contain the rest.
                const b2Vec2 d = x - a;
                const b2Vec2 P1 = d.x * normal;
                const b2Vec2 P2 = d.y * normal;
                vA -= mA * (P1 + P2);
                wA -= iA * (b2Cross(cp1->rA, P1) + b2Cross(cp2->rA, P2));
                vB += mB * (P1 + P2);
                wB += iB * (b2Cross(cp1->rB, P1) + b2Cross(cp2->rB, P2));
                cp1->normalImpulse = x.x;
                cp2->normalImpulse = x.y;
            }
        }
        // Written back even when nothing changed in the normal solve, because the friction above
        // worked on these local copies too.
        m_velocities[indexA].v = vA;
        m_velocities[indexA].w = wA;
        m_velocities[indexB].v = vB;
        m_velocities[indexB].w = wB;
    }
}

// Call after the last velocity pass. The manifold carries the impulses to the next step, where the
// contact's Update matches them by point id and the next solver warm starts from them.
void b2ContactSolver::StoreImpulses()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        const b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        b2Manifold* manifold = m_contacts[vc->contactIndex]->GetManifold();
        for (int32_t j = 0; j < vc->pointCount; ++j)
        {
            manifold->points[j].normalImpulse = vc->points[j].normalImpulse;
            manifold->points[j].tangentImpulse = vc->points[j].tangentImpulse;
        }
    }
}

// Returns true once the deepest overlap met in the pass is within three slops, so the caller can
// stop iterating. The target is not zero because the correction itself leaves one slop of overlap.
bool b2ContactSolver::SolvePositionConstraints()
{
    const float minSeparation =
        b2SolvePositions(m_positionConstraints, m_count, m_positions, b2_baumgarte, -1, -1, false);
    return minSeparation >= -3.0f * b2_linearSlop;
}

// The same pass for a time-of-impact step: only the two given bodies may move, and the limit is
// tighter at one and a half slops.
bool b2ContactSolver::SolveTOIPositionConstraints(int32_t toiIndexA, int32_t toiIndexB)
{
    const float minSeparation =
        b2SolvePositions(m_positionConstraints, m_count, m_positions, b2_toiBaugarte, toiIndexA, toiIndexB, true);
    return minSeparation >= -1.5f * b2_linearSlop;
}
