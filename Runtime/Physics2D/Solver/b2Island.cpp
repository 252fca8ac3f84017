/*
 * Steps one island forward: Solve copies the bodies' state into flat position and velocity arrays,
 * lets joints and contacts work on those arrays, then writes the result back to the bodies.
 * Velocities are solved first, then integrated, then positions are corrected, and only after that
 * are impulses reported and sleep decided. Both arrays are indexed by the number Add stores in a
 * body, so the bodies must be added before a solve. SolveTOI is a shorter variant that takes
 * contacts alone and corrects positions before velocities.
 */
#include "Runtime/Physics2D/Solver/b2Island.h"

#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2Contact.h"
#include "Runtime/Physics2D/Solver/b2ContactSolver.h"
#include "Runtime/Physics2D/Solver/b2Joint.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"
#include "Runtime/Physics2D/Solver/b2StackAllocator.h"
#include "Runtime/Physics2D/Solver/b2Timer.h"
#include "Runtime/Physics2D/Solver/b2WorldCallbacks.h"

namespace
{
// One step of motion, the step's translation and rotation held to the solver's limits.
void Integrate(float h, b2Position& position, b2Velocity& velocity)
{
    // The velocity itself is cut, not just the move, so the body carries the lower speed on after
    // the step. With h = 0.1 and a limit of 2, a speed of 30 asks for a move of 3, is scaled by
    // 2/3 to 20 and moves 2. The squared test needs no square root in the usual case.
    const b2Vec2 translation = h * velocity.v;
    if (b2Dot(translation, translation) > b2_maxTranslationSquared)
        velocity.v *= b2_maxTranslation / translation.Length();
    const float rotation = h * velocity.w;
    if (rotation * rotation > b2_maxRotationSquared)
        velocity.w *= b2_maxRotation / std::fabs(rotation);
    // Uses the velocities after both cuts, so neither limit can be passed here.
    position.c += h * velocity.v;
    position.a += h * velocity.w;
}
} // namespace

// The capacities must cover whatever is added later, since the arrays do not grow. The allocator
// must outlive the island; the listener may be null, in which case Report does nothing.
b2Island::b2Island(int32_t bodyCapacity, int32_t contactCapacity, int32_t jointCapacity, b2StackAllocator* allocator,
                   b2ContactListener* listener)
{
    m_bodyCapacity = bodyCapacity;
    m_contactCapacity = contactCapacity;
    m_jointCapacity = jointCapacity;
    m_bodyCount = 0;
    m_contactCount = 0;
    m_jointCount = 0;
    m_allocator = allocator;
    m_listener = listener;
    m_bodies = static_cast<b2Body**>(m_allocator->Allocate(bodyCapacity * int32_t(sizeof(b2Body*))));
    m_contacts = static_cast<b2Contact**>(m_allocator->Allocate(contactCapacity * int32_t(sizeof(b2Contact*))));
    m_joints = static_cast<b2Joint**>(m_allocator->Allocate(jointCapacity * int32_t(sizeof(b2Joint*))));
    m_velocities = static_cast<b2Velocity*>(m_allocator->Allocate(m_bodyCapacity * int32_t(sizeof(b2Velocity))));
    m_positions = static_cast<b2Position*>(m_allocator->Allocate(m_bodyCapacity * int32_t(sizeof(b2Position))));
}

b2Island::~b2Island()
{
    // Reverse order of the constructor's allocations: a stack allocator takes back its latest
    // block first. A new array must be added at matching places in both.
    m_allocator->Free(m_positions);
    m_allocator->Free(m_velocities);
    m_allocator->Free(m_joints);
    m_allocator->Free(m_contacts);
    m_allocator->Free(m_bodies);
}

void b2Island::Add(b2Body* body)
{
    // The index is the body's slot in m_positions and m_velocities, and joints read it to find
    // their entries. It holds only until the body is added to another island.
    body->m_islandIndex = m_bodyCount;
    m_bodies[m_bodyCount++] = body;
}

void b2Island::Solve(b2Profile* profile, const b2TimeStep& step, const b2Vec2& gravity, bool allowSleep)
{
    b2Timer timer;
    const float h = step.dt;
    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        b2Body* b = m_bodies[i];
        const b2Vec2 c = b->m_sweep.c;
        const float a = b->m_sweep.a;
        b2Vec2 v = b->m_linearVelocity;
        float w = b->m_angularVelocity;
        // The sweep now starts where the body stands before this step, and c and a move to the end
        // of the step further down.
        b->m_sweep.c0 = b->m_sweep.c;
        b->m_sweep.a0 = b->m_sweep.a;
        if (b->m_type == b2_dynamicBody)
        {
            // Only dynamic bodies take forces, gravity and damping; others keep the velocity they
            // were given. Gravity is an acceleration, so it is not multiplied by the inverse mass.
            v += h * (b->m_invMass * b->m_force + b->m_gravityScale * gravity);
            w += h * b->m_invI * b->m_torque;
            // Dividing by 1 + h x damping stays stable for large values: with h = 0.02 and a
            // damping of 5 the factor is 1 / 1.1, about 0.91. A non-negative damping can slow the
            // body but never reverse it.
            v *= 1.0f / (1.0f + h * b->m_linearDamping);
            w *= 1.0f / (1.0f + h * b->m_angularDamping);
        }
        m_positions[i].c = c;
        m_positions[i].a = a;
        m_velocities[i].v = v;
        m_velocities[i].w = w;
    }
    timer.Reset();
    b2SolverData solverData;
    solverData.step = step;
    solverData.positions = m_positions;
    solverData.velocities = m_velocities;
    b2ContactSolverDef contactSolverDef;
    contactSolverDef.step = step;
    contactSolverDef.contacts = m_contacts;
    contactSolverDef.count = m_contactCount;
    contactSolverDef.positions = m_positions;
    contactSolverDef.velocities = m_velocities;
    contactSolverDef.allocator = m_allocator;
    b2ContactSolver contactSolver(&contactSolverDef);
    contactSolver.InitializeVelocityConstraints();
    // Warm starting needs the constraints that the call before it has set up.
    if (step.warmStarting)
        contactSolver.WarmStart();
    for (int32_t i = 0; i < m_jointCount; ++i)
        m_joints[i]->InitVelocityConstraints(solverData);
    profile->solveInit = timer.GetMilliseconds();

    timer.Reset();
    for (int32_t i = 0; i < step.velocityIterations; ++i)
    {
        // Contacts come after the joints in each round, so where the two disagree the contacts
        // have the last word.
        for (int32_t j = 0; j < m_jointCount; ++j)
            m_joints[j]->SolveVelocityConstraints(solverData);
        contactSolver.SolveVelocityConstraints();
    }
    contactSolver.StoreImpulses();
    profile->solveVelocity = timer.GetMilliseconds();

    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        // Runs after the velocity iterations, so bodies move with solved velocities rather than
        // with those gravity and forces alone would give.
        Integrate(h, m_positions[i], m_velocities[i]);
    }

    timer.Reset();
    // Stays false when the iterations run out, or when there are none, and then the island cannot
    // fall asleep in this step.
    bool positionSolved = false;
    for (int32_t i = 0; i < step.positionIterations; ++i)
    {
        const bool contactsOkay = contactSolver.SolvePositionConstraints();
        bool jointsOkay = true;
        for (int32_t j = 0; j < m_jointCount; ++j)
        {
            // Every joint is called, also after one has failed.
            const bool jointOkay = m_joints[j]->SolvePositionConstraints(solverData);
            jointsOkay = jointsOkay && jointOkay;
        }
        if (contactsOkay && jointsOkay)
        {
            positionSolved = true;
            break;
        }
    }
    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        b2Body* body = m_bodies[i];
        if (body->m_type == b2_staticBody)
            continue;
        // The corrected positions are stored, but velocities are not recomputed from them, so the
        // correction does not turn into extra speed.
        body->m_sweep.c = m_positions[i].c;
        body->m_sweep.a = m_positions[i].a;
        body->m_linearVelocity = m_velocities[i].v;
        body->m_angularVelocity = m_velocities[i].w;
        body->m_xf.q.Set(body->m_sweep.a);
        // The transform places the body's origin, while the solver moves its centre of mass. With
        // the centre at (5, 0), a local centre of (1, 0) and a quarter turn, the rotated offset is
        // (0, 1) and the origin lands at (5, -1). The rotation must be set first.
        body->m_xf.p = body->m_sweep.c - b2Mul(body->m_xf.q, body->m_sweep.localCenter);
    }
    profile->solvePosition = timer.GetMilliseconds();

    Report(contactSolver.m_velocityConstraints);

    if (allowSleep)
    {
        // Starts at the largest float so that the first body's time replaces it. One body that
        // moves too fast, or may not sleep, sets it to 0 and keeps the whole island awake; static
        // bodies have no say.
        float minSleepTime = b2_maxFloat;
        const float linTolSqr = b2_linearSleepTolerance * b2_linearSleepTolerance;
        const float angTolSqr = b2_angularSleepTolerance * b2_angularSleepTolerance;
        for (int32_t i = 0; i < m_bodyCount; ++i)
        {
            b2Body* b = m_bodies[i];
            if (b->m_type == b2_staticBody)
                continue;
            if ((b->m_flags & b2Body::e_autoSleepFlag) == 0 ||
                b->m_angularVelocity * b->m_angularVelocity > angTolSqr ||
                b2Dot(b->m_linearVelocity, b->m_linearVelocity) > linTolSqr)
            {
                b->m_sleepTime = 0.0f;
                minSleepTime = 0.0f;
            }
            else
            {
                b->m_sleepTime += h;
                minSleepTime = b2MinT(minSleepTime, b->m_sleepTime);
            }
        }
        // The body that has rested for the shortest time decides, and an island whose positions
        // did not converge stays awake however long it has been still.
        if (minSleepTime >= b2_timeToSleep && positionSolved)
        {
            for (int32_t i = 0; i < m_bodyCount; ++i)
                m_bodies[i]->PutToSleep();
        }
    }
}

// Joints take no part, and neither gravity nor damping is applied again: the bodies' current
// velocities are the starting point.
void b2Island::SolveTOI(const b2TimeStep& subStep, int32_t toiIndexA, int32_t toiIndexB)
{
    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        const b2Body* b = m_bodies[i];
        m_positions[i].c = b->m_sweep.c;
        m_positions[i].a = b->m_sweep.a;
        m_velocities[i].v = b->m_linearVelocity;
        m_velocities[i].w = b->m_angularVelocity;
    }
    b2ContactSolverDef contactSolverDef;
    contactSolverDef.contacts = m_contacts;
    contactSolverDef.count = m_contactCount;
    contactSolverDef.allocator = m_allocator;
    contactSolverDef.step = subStep;
    contactSolverDef.positions = m_positions;
    contactSolverDef.velocities = m_velocities;
    b2ContactSolver contactSolver(&contactSolverDef);

    for (int32_t i = 0; i < subStep.positionIterations; ++i)
        if (contactSolver.SolveTOIPositionConstraints(toiIndexA, toiIndexB))
            break;
    // The pair starts the rest of the step where it was pushed to.
    m_bodies[toiIndexA]->m_sweep.c0 = m_positions[toiIndexA].c;
    m_bodies[toiIndexA]->m_sweep.a0 = m_positions[toiIndexA].a;
    m_bodies[toiIndexB]->m_sweep.c0 = m_positions[toiIndexB].c;
    m_bodies[toiIndexB]->m_sweep.a0 = m_positions[toiIndexB].a;

    // No warm starting: the impulses of the full step do not fit the sub-step.
    contactSolver.InitializeVelocityConstraints();
    for (int32_t i = 0; i < subStep.velocityIterations; ++i)
        contactSolver.SolveVelocityConstraints();

    // Unlike Solve, this writes back static bodies too; one with zero velocity and an uncorrected
    // position gets its own values again.
    const float h = subStep.dt;
    for (int32_t i = 0; i < m_bodyCount; ++i)
    {
        Integrate(h, m_positions[i], m_velocities[i]);
        b2Body* body = m_bodies[i];
        body->m_sweep.c = m_positions[i].c;
        body->m_sweep.a = m_positions[i].a;
        body->m_linearVelocity = m_velocities[i].v;
        body->m_angularVelocity = m_velocities[i].w;
        body->SynchronizeTransform();
    }
    Report(contactSolver.m_velocityConstraints);
}

void b2Island::Report(const b2ContactVelocityConstraint* constraints)
{
    if (!m_listener)
        return;
    // Constraint i must belong to contact i: the solver was given m_contacts and its count, and
    // this loop relies on the same order. The impulse record lives on the stack for one call, so a
    // listener has to copy what it wants to keep.
    for (int32_t i = 0; i < m_contactCount; ++i)
    {
        b2Contact* c = m_contacts[i];
        const b2ContactVelocityConstraint* vc = constraints + i;
        b2ContactImpulse impulse;
        impulse.count = vc->pointCount;
        for (int32_t j = 0; j < vc->pointCount; ++j)
        {
            impulse.normalImpulses[j] = vc->points[j].normalImpulse;
            impulse.tangentImpulses[j] = vc->points[j].tangentImpulse;
        }
        m_listener->PostSolve(c, &impulse);
    }
}
