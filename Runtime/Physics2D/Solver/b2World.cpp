/*
 * Owns the bodies, joints and contacts of a simulation and advances them by one time step. Step
 * runs the collision update, then Solve, which groups bodies linked by contacts and joints into
 * islands and solves each, then SolveTOI, which handles impacts that bullets would otherwise pass
 * through within the step. Both solvers mark bodies and contacts with the same island flags, so
 * each clears them before relying on them. While Step holds the lock, creating and destroying
 * bodies and joints is refused. The remaining code answers spatial queries, draws debug shapes and
 * logs the world as source code.
 */
#include "Runtime/Physics2D/Solver/b2World.h"

#include <new>

#include "Runtime/Physics2D/Solver/b2Contact.h"
#include "Runtime/Physics2D/Solver/b2Draw.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Solver/b2Island.h"
#include "Runtime/Physics2D/Solver/b2Joint.h"
#include "Runtime/Physics2D/Solver/b2PulleyJoint.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"
#include "Runtime/Physics2D/Solver/b2TimeOfImpact.h"
#include "Runtime/Physics2D/Solver/b2Timer.h"
#include "Runtime/Physics2D/Solver/b2WorldCallbacks.h"

namespace
{
// New edges go to the front of the body's list.
void b2PushJointEdge(b2Body* body, b2JointEdge* edge, b2Joint* joint, b2Body* other)
{
    edge->joint = joint;
    edge->other = other;
    edge->prev = nullptr;
    edge->next = body->m_jointList;
    if (body->m_jointList)
        body->m_jointList->prev = edge;
    body->m_jointList = edge;
}

// Works for an edge anywhere in the list: at the head the list start moves on, at either end the
// missing neighbour is skipped. The edge's own links are cleared last because the steps before
// still read them.
void b2UnlinkJointEdge(b2Body* body, b2JointEdge* edge)
{
    if (edge->prev)
        edge->prev->next = edge->next;
    if (edge->next)
        edge->next->prev = edge->prev;
    if (edge == body->m_jointList)
        body->m_jointList = edge->next;
    edge->prev = nullptr;
    edge->next = nullptr;
}
} // namespace

b2World::b2World(const b2Vec2& gravity)
{
    m_destructionListener = nullptr;
    m_debugDraw = nullptr;
    m_bodyList = nullptr;
    m_jointList = nullptr;
    m_bodyCount = 0;
    m_jointCount = 0;
    m_warmStarting = true;
    m_continuousPhysics = true;
    m_subStepping = false;
    // True from the start, since Step runs Solve only when the previous step has been completed.
    m_stepComplete = true;
    m_allowSleep = true;
    m_gravity = gravity;
    m_flags = e_clearForces;
    // No previous step: the first dtRatio comes out as 0, which wipes any stored impulse instead
    // of scaling it.
    m_inv_dt0 = 0.0f;
    m_contactManager.m_allocator = &m_blockAllocator;
    m_profile = {};
}

b2World::~b2World()
{
    // The block allocator releases bodies, contacts and joints at once; only what fixtures took
    // from elsewhere is returned first.
    for (b2Body* b = m_bodyList; b; b = b->m_next)
    {
        b2Fixture* f = b->m_fixtureList;
        while (f)
        {
            b2Fixture* next = f->m_next;
            // The broad phase disappears with the world, so the proxies are written off here
            // instead of being removed one by one as in DestroyBody.
            f->m_proxyCount = 0;
            f->Destroy(&m_blockAllocator);
            f = next;
        }
    }
}

// Returns null while the world is locked, because callbacks run during a step that is walking
// these lists. The body lives in the block allocator and must be given back through DestroyBody,
// not delete.
b2Body* b2World::CreateBody(const b2BodyDef* def)
{
    if (IsLocked())
        return nullptr;
    void* mem = m_blockAllocator.Allocate(sizeof(b2Body));
    b2Body* b = new (mem) b2Body(def, this);
    b->m_prev = nullptr;
    b->m_next = m_bodyList;
    if (m_bodyList)
        m_bodyList->m_prev = b;
    m_bodyList = b;
    ++m_bodyCount;
    return b;
}

// Does nothing while locked. Joints go first, since each also hangs in another body's list, then
// contacts, before the fixtures they point to, and the body's own memory last. The listener hears
// of each joint and fixture while it still exists, so it can drop its references.
void b2World::DestroyBody(b2Body* b)
{
    if (IsLocked())
        return;
    b2JointEdge* je = b->m_jointList;
    while (je)
    {
        // The next edge is kept first: destroying the joint unlinks this one.
        b2JointEdge* je0 = je;
        je = je->next;
        if (m_destructionListener)
            m_destructionListener->JointGoingAway(je0->joint);
        DestroyJoint(je0->joint);
        b->m_jointList = je;
    }
    b->m_jointList = nullptr;
    b->DestroyContacts();
    b2Fixture* f = b->m_fixtureList;
    while (f)
    {
        b2Fixture* f0 = f;
        f = f->m_next;
        if (m_destructionListener)
            m_destructionListener->FixtureGoingAway(f0);
        // The broad-phase entries point back to proxies held by the fixture, so they must go
        // before its storage does.
        f0->DestroyProxies(&m_contactManager.m_broadPhase);
        f0->Destroy(&m_blockAllocator);
        f0->~b2Fixture();
        m_blockAllocator.Free(f0, sizeof(b2Fixture));
        // Keeps the list valid for the next listener call, which then does not meet the freed
        // fixture.
        b->m_fixtureList = f;
        b->m_fixtureCount -= 1;
    }
    b->m_fixtureList = nullptr;
    b->m_fixtureCount = 0;
    if (b->m_prev)
        b->m_prev->m_next = b->m_next;
    if (b->m_next)
        b->m_next->m_prev = b->m_prev;
    if (b == m_bodyList)
        m_bodyList = b->m_next;
    --m_bodyCount;
    b->~b2Body();
    m_blockAllocator.Free(b, sizeof(b2Body));
}

// Marks contacts for a new filter test, so a pair whose collision a joint has just forbidden or
// allowed again is judged afresh. One body's list is enough, since a contact between the two
// appears in both.
void b2World::FlagContactsBetween(b2Body* bodyA, b2Body* bodyB)
{
    for (b2ContactEdge* edge = bodyB->GetContactList(); edge; edge = edge->next)
    {
        if (edge->other == bodyA)
            edge->contact->FlagForFiltering();
    }
}

// Returns null while locked or when b2Joint::Create yields none. A joint is linked three ways:
// into the world list and into the joint list of each body, whose edge names the body at the other
// end.
b2Joint* b2World::CreateJoint(const b2JointDef* def)
{
    if (IsLocked())
        return nullptr;
    b2Joint* j = b2Joint::Create(def, &m_blockAllocator);
    if (!j)
        return nullptr;
    j->m_prev = nullptr;
    j->m_next = m_jointList;
    if (m_jointList)
        m_jointList->m_prev = j;
    m_jointList = j;
    ++m_jointCount;
    b2PushJointEdge(j->m_bodyA, &j->m_edgeA, j, j->m_bodyB);
    b2PushJointEdge(j->m_bodyB, &j->m_edgeB, j, j->m_bodyA);
    // The joint's own bodies: a gear takes its bodies from its two joints, not from the definition.
    if (!def->collideConnected)
        FlagContactsBetween(j->m_bodyA, j->m_bodyB);
    return j;
}

// Does nothing while locked. Both bodies are woken, since a sleeping body held up by the joint
// would otherwise hang in place.
void b2World::DestroyJoint(b2Joint* j)
{
    if (IsLocked())
        return;
    // Read now, because the joint is gone by the time the contacts are flagged.
    const bool collideConnected = j->m_collideConnected;
    if (j->m_prev)
        j->m_prev->m_next = j->m_next;
    if (j->m_next)
        j->m_next->m_prev = j->m_prev;
    if (j == m_jointList)
        m_jointList = j->m_next;
    b2Body* bodyA = j->m_bodyA;
    b2Body* bodyB = j->m_bodyB;
    bodyA->WakeUp();
    bodyB->WakeUp();
    b2UnlinkJointEdge(bodyA, &j->m_edgeA);
    b2UnlinkJointEdge(bodyB, &j->m_edgeB);
    b2Joint::Destroy(j, &m_blockAllocator);
    --m_jointCount;
    if (!collideConnected)
        FlagContactsBetween(bodyA, bodyB);
}

void b2World::SetAllowSleeping(bool flag)
{
    if (flag == m_allowSleep)
        return;
    m_allowSleep = flag;
    if (!m_allowSleep)
    {
        for (b2Body* b = m_bodyList; b; b = b->m_next)
            b->WakeUp();
    }
}

// Builds islands by depth-first search: each unflagged, awake, active, non-static body seeds one,
// and contacts and joints pull in their neighbours until the stack is empty. Each island is solved
// on its own; afterwards the moved bodies update the broad phase and new pairs are looked for.
void b2World::Solve(const b2TimeStep& step)
{
    m_profile.solveInit = 0.0f;
    m_profile.solveVelocity = 0.0f;
    m_profile.solvePosition = 0.0f;
    // Sized for the worst case of one island holding the whole world, then reused through Clear
    // for each seed.
    b2Island island(m_bodyCount, m_contactManager.m_contactCount, m_jointCount, &m_stackAllocator,
                    m_contactManager.m_contactListener);
    for (b2Body* b = m_bodyList; b; b = b->m_next)
        b->m_flags &= uint16_t(~b2Body::e_islandFlag);
    for (b2Contact* c = m_contactManager.m_contactList; c; c = c->m_next)
        c->m_flags &= ~uint32_t(b2Contact::e_islandFlag);
    for (b2Joint* j = m_jointList; j; j = j->m_next)
        j->m_islandFlag = false;

    const int32_t stackSize = m_bodyCount;
    // One slot per body suffices: a body is flagged when pushed, so it enters the stack at most
    // once per island.
    b2Body** stack = static_cast<b2Body**>(m_stackAllocator.Allocate(stackSize * int32_t(sizeof(b2Body*))));
    for (b2Body* seed = m_bodyList; seed; seed = seed->m_next)
    {
        if (seed->m_flags & b2Body::e_islandFlag)
            continue;
        if (!seed->IsAwake() || !seed->IsActive())
            continue;
        if (seed->GetType() == b2_staticBody)
            continue;
        island.Clear();
        int32_t stackCount = 0;
        stack[stackCount++] = seed;
        seed->m_flags |= b2Body::e_islandFlag;
        while (stackCount > 0)
        {
            b2Body* b = stack[--stackCount];
            island.Add(b);
            // A static body joins but does not carry the island further.
            if (b->GetType() == b2_staticBody)
            {
                b->PutToSleep();
                continue;
            }
            b->WakeUp();
            for (b2ContactEdge* ce = b->m_contactList; ce; ce = ce->next)
            {
                b2Contact* contact = ce->contact;
                if (contact->m_flags & b2Contact::e_islandFlag)
                    continue;
                // Overlapping bounds alone can make a contact; without touching it transmits no
                // force and must not join islands.
                if (!contact->IsEnabled() || !contact->IsTouching())
                    continue;
                if (contact->m_fixtureA->m_isSensor || contact->m_fixtureB->m_isSensor)
                    continue;
                // Kinematic and static bodies may touch without being solved.
                if (contact->m_fixtureA->m_body->m_type != b2_dynamicBody &&
                    contact->m_fixtureB->m_body->m_type != b2_dynamicBody)
                    continue;
                island.Add(contact);
                contact->m_flags |= b2Contact::e_islandFlag;
                b2Body* other = ce->other;
                if (other->m_flags & b2Body::e_islandFlag)
                    continue;
                stack[stackCount++] = other;
                other->m_flags |= b2Body::e_islandFlag;
            }
            for (b2JointEdge* je = b->m_jointList; je; je = je->next)
            {
                if (je->joint->m_islandFlag)
                    continue;
                b2Body* other = je->other;
                if (!other->IsActive())
                    continue;
                island.Add(je->joint);
                je->joint->m_islandFlag = true;
                if (other->m_flags & b2Body::e_islandFlag)
                    continue;
                stack[stackCount++] = other;
                other->m_flags |= b2Body::e_islandFlag;
            }
        }
        b2Profile profile = {};
        island.Solve(&profile, step, m_gravity, m_allowSleep);
        m_profile.solveInit += profile.solveInit;
        m_profile.solveVelocity += profile.solveVelocity;
        m_profile.solvePosition += profile.solvePosition;
        // Static bodies are released so that they can join further islands: two separate stacks on
        // one ground form two islands, and both contain the ground.
        for (int32_t i = 0; i < island.m_bodyCount; ++i)
        {
            b2Body* b = island.m_bodies[i];
            if (b->GetType() == b2_staticBody)
                b->m_flags &= uint16_t(~b2Body::e_islandFlag);
        }
    }
    // The stack allocator frees in reverse order, so this goes before the island, which allocated
    // earlier, is destroyed at the end of the function.
    m_stackAllocator.Free(stack);

    b2Timer timer;
    for (b2Body* b = m_bodyList; b; b = b->m_next)
    {
        if ((b->m_flags & b2Body::e_islandFlag) == 0 || b->GetType() == b2_staticBody)
            continue;
        b->SynchronizeFixtures();
    }
    m_contactManager.FindNewContacts();
    m_profile.broadphase = timer.GetMilliseconds();
}

// Finds the earliest bullet impact, moves that pair to the moment of impact, solves a small island
// there over the remaining time and repeats until no impact is left in the step. Impact times are
// cached in the contacts and discarded for each dynamic body that an island has moved.
void b2World::SolveTOI(const b2TimeStep& step)
{
    b2Island island(2 * b2_maxTOIContacts, b2_maxTOIContacts, 0, &m_stackAllocator, m_contactManager.m_contactListener);
    // Only a fresh step resets the cache and counts; with sub-stepping, the next call continues
    // the unfinished step.
    if (m_stepComplete)
    {
        for (b2Body* b = m_bodyList; b; b = b->m_next)
        {
            b->m_flags &= uint16_t(~b2Body::e_islandFlag);
            b->m_sweep.alpha0 = 0.0f;
        }
        for (b2Contact* c = m_contactManager.m_contactList; c; c = c->m_next)
        {
            c->m_flags &= ~uint32_t(b2Contact::e_toiFlag | b2Contact::e_islandFlag);
            c->m_toiCount = 0;
            c->m_toi = 1.0f;
        }
    }

    // Each pass moves the pair of the earliest impact there and solves the rest of the step.
    for (;;)
    {
        b2Contact* minContact = nullptr;
        float minAlpha = 1.0f;
        for (b2Contact* c = m_contactManager.m_contactList; c; c = c->m_next)
        {
            // Caps the work on one pair: if b2_maxSubSteps were 8, a contact could be taken at
            // counts 0 to 8, nine times, and would then be ignored.
            if (!c->IsEnabled() || c->m_toiCount > b2_maxSubSteps)
                continue;
            float alpha = 1.0f;
            if (c->m_flags & b2Contact::e_toiFlag)
                alpha = c->m_toi;
            else
            {
                b2Fixture* fA = c->GetFixtureA();
                b2Fixture* fB = c->GetFixtureB();
                if (fA->IsSensor() || fB->IsSensor())
                    continue;
                b2Body* bA = fA->GetBody();
                b2Body* bB = fB->GetBody();
                const bool activeA = bA->IsAwake() && bA->m_type != b2_staticBody;
                const bool activeB = bB->IsAwake() && bB->m_type != b2_staticBody;
                if (!activeA && !activeB)
                    continue;
                // Only bullets are kept from tunnelling.
                if (!bA->IsBullet() && !bB->IsBullet())
                    continue;
                // Both sweeps from the same fraction of the step.
                float alpha0 = bA->m_sweep.alpha0;
                // The body that lags is advanced to the other's alpha0, which changes where its
                // sweep starts but not where it ends.
                if (bA->m_sweep.alpha0 < bB->m_sweep.alpha0)
                {
                    alpha0 = bB->m_sweep.alpha0;
                    bA->m_sweep.Advance(alpha0);
                }
                else if (bB->m_sweep.alpha0 < bA->m_sweep.alpha0)
                {
                    alpha0 = bA->m_sweep.alpha0;
                    bB->m_sweep.Advance(alpha0);
                }
                b2TOIInput input;
                input.proxyA.Set(fA->GetShape(), c->GetChildIndexA());
                input.proxyB.Set(fB->GetShape(), c->GetChildIndexB());
                input.proxyA.m_radius = c->m_manifold.radiusA;
                input.proxyB.m_radius = c->m_manifold.radiusB;
                input.sweepA = bA->m_sweep;
                input.sweepB = bB->m_sweep;
                input.tMax = 1.0f;
                b2TOIOutput output;
                b2TimeOfImpact(&output, &input);
                const float beta = output.t;
                // beta is a fraction of the time still ahead, not of the whole step: alpha0 = 0.5
                // and beta = 0.5 give 0.5 + 0.5 * 0.5 = 0.75. Any state but touching counts as no
                // impact, alpha 1.
                alpha = output.state == b2TOIOutput::e_touching ? b2MinT(alpha0 + (1.0f - alpha0) * beta, 1.0f) : 1.0f;
                c->m_toi = alpha;
                c->m_flags |= b2Contact::e_toiFlag;
            }
            if (alpha < minAlpha)
            {
                minContact = c;
                minAlpha = alpha;
            }
        }

        // An impact this close to the end counts as none; this also keeps the sub-step length, by
        // which the code below divides, from reaching zero.
        if (minContact == nullptr || 1.0f - 10.0f * b2_epsilon < minAlpha)
        {
            m_stepComplete = true;
            break;
        }

        b2Fixture* fA = minContact->GetFixtureA();
        b2Fixture* fB = minContact->GetFixtureB();
        b2Body* bA = fA->GetBody();
        b2Body* bB = fB->GetBody();
        // Saved because the impact may prove void once the contact is updated at the new
        // positions.
        const b2Sweep backup1 = bA->m_sweep;
        const b2Sweep backup2 = bB->m_sweep;
        bA->Advance(minAlpha);
        bB->Advance(minAlpha);
        minContact->Update(m_contactManager.m_contactListener);
        minContact->m_flags &= ~uint32_t(b2Contact::e_toiFlag);
        ++minContact->m_toiCount;
        if (!minContact->IsEnabled() || !minContact->IsTouching())
        {
            // Filtered out or not touching there: this contact sits out the rest of the step.
            minContact->SetEnabled(false);
            bA->m_sweep = backup1;
            bB->m_sweep = backup2;
            bA->SynchronizeTransform();
            bB->SynchronizeTransform();
            continue;
        }
        bA->WakeUp();
        bB->WakeUp();

        island.Clear();
        // Adding the pair first gives both bodies their m_islandIndex, which the SolveTOI call
        // below takes to single them out.
        island.Add(bA);
        island.Add(bB);
        island.Add(minContact);
        bA->m_flags |= b2Body::e_islandFlag;
        bB->m_flags |= b2Body::e_islandFlag;
        minContact->m_flags |= b2Contact::e_islandFlag;

        // The touching neighbours of the pair join it (for a non-bullet, only unmoving or bullet ones).
        b2Body* bodies[2] = {bA, bB};
        for (b2Body* body : bodies)
        {
            if (body->m_type != b2_dynamicBody)
                continue;
            for (b2ContactEdge* ce = body->m_contactList; ce; ce = ce->next)
            {
                // The island has a fixed capacity, so neighbours beyond it are left out of this
                // sub-step.
                if (island.m_bodyCount == island.m_bodyCapacity || island.m_contactCount == island.m_contactCapacity)
                    break;
                b2Contact* contact = ce->contact;
                if (contact->m_flags & b2Contact::e_islandFlag)
                    continue;
                b2Body* other = ce->other;
                if (other->m_type == b2_dynamicBody && !body->IsBullet() && !other->IsBullet())
                    continue;
                if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor())
                    continue;
                // Taken before the advance, so a neighbour that turns out not to touch goes back
                // to its place.
                const b2Sweep backup = other->m_sweep;
                // A body already in the island stands at minAlpha and must not be advanced again.
                if ((other->m_flags & b2Body::e_islandFlag) == 0)
                    other->Advance(minAlpha);
                contact->Update(m_contactManager.m_contactListener);
                if (!contact->IsEnabled() || !contact->IsTouching())
                {
                    other->m_sweep = backup;
                    other->SynchronizeTransform();
                    continue;
                }
                contact->m_flags |= b2Contact::e_islandFlag;
                island.Add(contact);
                if (other->m_flags & b2Body::e_islandFlag)
                    continue;
                other->m_flags |= b2Body::e_islandFlag;
                if (other->m_type != b2_staticBody)
                    other->WakeUp();
                island.Add(other);
            }
        }

        b2TimeStep subStep;
        // Only the time after the impact is left: minAlpha = 0.75 and dt = 0.02 leave 0.005.
        subStep.dt = (1.0f - minAlpha) * step.dt;
        subStep.inv_dt = 1.0f / subStep.dt;
        subStep.dtRatio = 1.0f;
        subStep.positionIterations = 20;
        subStep.velocityIterations = step.velocityIterations;
        subStep.warmStarting = false;
        island.SolveTOI(subStep, bA->m_islandIndex, bB->m_islandIndex);

        for (int32_t i = 0; i < island.m_bodyCount; ++i)
        {
            b2Body* body = island.m_bodies[i];
            body->m_flags &= uint16_t(~b2Body::e_islandFlag);
            if (body->m_type != b2_dynamicBody)
                continue;
            body->SynchronizeFixtures();
            // Its contacts may have a sooner impact now.
            for (b2ContactEdge* ce = body->m_contactList; ce; ce = ce->next)
                ce->contact->m_flags &= ~uint32_t(b2Contact::e_toiFlag | b2Contact::e_islandFlag);
        }
        m_contactManager.FindNewContacts();
        // In sub-stepping mode one solved impact ends the call, and m_stepComplete = false makes
        // the next Step skip Solve and resume here.
        if (m_subStepping)
        {
            m_stepComplete = false;
            break;
        }
    }
}

// Advances the world by dt. With dt = 0 contacts are still updated and sensors reported, but
// nothing is solved and the stored m_inv_dt0 is kept.
void b2World::Step(float dt, int32_t velocityIterations, int32_t positionIterations)
{
    b2Timer stepTimer;
    // Fixtures added since the last step may have no contacts yet, so their pairs are found before
    // Collide.
    if (m_flags & e_newFixture)
    {
        m_contactManager.FindNewContacts();
        m_flags &= ~e_newFixture;
    }
    // From here to the end listeners cannot create or destroy bodies and joints; those calls
    // return without effect.
    m_flags |= e_locked;
    b2TimeStep step;
    step.dt = dt;
    step.velocityIterations = velocityIterations;
    step.positionIterations = positionIterations;
    step.inv_dt = dt > 0.0f ? 1.0f / dt : 0.0f;
    // A step of 1/60 followed by one of 1/30 gives 60 / 30 = 2, so stored impulses are doubled for
    // warm starting.
    step.dtRatio = m_inv_dt0 * dt;
    step.warmStarting = m_warmStarting;
    {
        b2Timer timer;
        m_contactManager.Collide();
        m_profile.collide = timer.GetMilliseconds();
    }
    if (m_stepComplete && step.dt > 0.0f)
    {
        b2Timer timer;
        Solve(step);
        m_profile.solve = timer.GetMilliseconds();
    }
    if (m_continuousPhysics && step.dt > 0.0f)
    {
        b2Timer timer;
        SolveTOI(step);
        m_profile.solveTOI = timer.GetMilliseconds();
    }
    if (step.dt > 0.0f)
        m_inv_dt0 = step.inv_dt;
    // Forces last for one Step with this flag; without it the caller has to clear them, which lets
    // several steps share the same forces.
    if (m_flags & e_clearForces)
        ClearForces();
    // A sensor reports overlaps in the step that made them, not one step later.
    for (b2Contact* c = m_contactManager.m_contactList; c; c = c->m_next)
    {
        if (!c->IsEnabled())
            continue;
        const b2Body* bodyA = c->m_fixtureA->m_body;
        const b2Body* bodyB = c->m_fixtureB->m_body;
        const bool movingA = bodyA->IsAwake() && bodyA->m_type != b2_staticBody;
        const bool movingB = bodyB->IsAwake() && bodyB->m_type != b2_staticBody;
        // At least one body must be awake and not static; a resting sensor pair keeps its last
        // state.
        if ((movingA || movingB) && (c->m_fixtureA->m_isSensor || c->m_fixtureB->m_isSensor))
            c->Update(m_contactManager.m_contactListener);
    }
    m_profile.step = stepTimer.GetMilliseconds();
    m_flags &= ~e_locked;
}

void b2World::ClearForces()
{
    for (b2Body* body = m_bodyList; body; body = body->GetNext())
    {
        body->m_force.SetZero();
        body->m_torque = 0.0f;
    }
}

namespace
{
// Adapts the broad phase, which knows only proxy ids, to the user's callback, whose return value
// is passed back to the query.
struct b2WorldQueryWrapper
{
    bool QueryCallback(int32_t proxyId)
    {
        const b2FixtureProxy* proxy = static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        return callback->ReportFixture(proxy->fixture);
    }
    const b2BroadPhase* broadPhase;
    b2QueryCallback* callback;
};

struct b2WorldQueryProxyWrapper
{
    bool QueryCallback(int32_t proxyId)
    {
        const b2FixtureProxy* proxy = static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        return callback->ReportFixtureProxy(proxy);
    }
    const b2BroadPhase* broadPhase;
    b2QueryProxyCallback* callback;
};

// Refines a hit on a proxy's bounds into a hit on the real shape. The value returned becomes the
// ray's new limit in the broad phase, so a callback that returns the fraction it got shortens the
// ray to that hit.
struct b2WorldRayCastWrapper
{
    float RayCastCallback(const b2RayCastInput& input, int32_t proxyId)
    {
        const b2FixtureProxy* proxy = static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        b2Fixture* fixture = proxy->fixture;
        b2RayCastOutput output;
        if (fixture->RayCast(&output, input, proxy->childIndex))
        {
            const float fraction = output.fraction;
            // A fraction of 0.25 from (0, 0) to (8, 0) gives the point (2, 0).
            const b2Vec2 point = (1.0f - fraction) * input.p1 + fraction * input.p2;
            return callback->ReportFixture(fixture, point, output.normal, fraction);
        }
        // Bounds hit but shape missed: the ray keeps its present length.
        return input.maxFraction;
    }
    const b2BroadPhase* broadPhase;
    b2RayCastCallback* callback;
};
} // namespace

// Matches against the broad phase's bounds, so a reported fixture may lie near the box without
// overlapping it.
void b2World::QueryAABB(b2QueryCallback* callback, const b2AABB& aabb) const
{
    b2WorldQueryWrapper wrapper{&m_contactManager.m_broadPhase, callback};
    m_contactManager.m_broadPhase.Query(&wrapper, aabb);
}

void b2World::QueryProxyAABB(b2QueryProxyCallback* callback, const b2AABB& aabb) const
{
    b2WorldQueryProxyWrapper wrapper{&m_contactManager.m_broadPhase, callback};
    m_contactManager.m_broadPhase.Query(&wrapper, aabb);
}

// The ray runs from point1 to point2 and no further, as maxFraction starts at 1. Hits are not
// sorted by distance, so a caller that wants the nearest must shorten the ray through its return
// value.
void b2World::RayCast(b2RayCastCallback* callback, const b2Vec2& point1, const b2Vec2& point2) const
{
    b2WorldRayCastWrapper wrapper{&m_contactManager.m_broadPhase, callback};
    b2RayCastInput input;
    input.maxFraction = 1.0f;
    input.p1 = point1;
    input.p2 = point2;
    m_contactManager.m_broadPhase.RayCast(&wrapper, input);
}

// Logs code that rebuilds the world; nothing is logged while locked. m_islandIndex and m_index are
// overwritten with list positions, by which the logged joints can name their bodies and other
// joints.
void b2World::Dump()
{
    if (IsLocked())
        return;
    b2Log("b2Vec2 g(%.15lef, %.15lef);\n", double(m_gravity.x), double(m_gravity.y));
    b2Log("m_world->SetGravity(g);\n");
    b2Log("b2Body** bodies = (b2Body**)b2Alloc(%d * sizeof(b2Body*));\n", m_bodyCount);
    b2Log("b2Joint** joints = (b2Joint**)b2Alloc(%d * sizeof(b2Joint*));\n", m_jointCount);
    int32_t i = 0;
    for (b2Body* b = m_bodyList; b; b = b->m_next)
    {
        b->m_islandIndex = i++;
        b->Dump();
    }
    i = 0;
    for (b2Joint* j = m_jointList; j; j = j->m_next)
        j->m_index = i++;
    // Gears refer to two other joints, which must exist before them.
    for (const bool gears : {false, true})
        for (b2Joint* j = m_jointList; j; j = j->m_next)
            if ((j->m_type == e_gearJoint) == gears)
            {
                b2Log("{\n");
                j->Dump();
                b2Log("}\n");
            }
    b2Log("b2Free(joints);\n");
    b2Log("b2Free(bodies);\n");
    b2Log("joints = NULL;\n");
    b2Log("bodies = NULL;\n");
}

// Shapes are stored in the body's frame, so each point goes through xf first. An unknown type
// draws nothing.
void b2World::DrawShape(b2Fixture* fixture, const b2Transform& xf, const b2Color& color)
{
    switch (fixture->GetType())
    {
    case b2Shape::e_circle:
    {
        const auto* circle = static_cast<const b2CircleShape*>(fixture->GetShape());
        m_debugDraw->DrawCircleFilled(b2Mul(xf, circle->m_p), circle->m_radius, b2Mul(xf.q, b2Vec2(1.0f, 0.0f)), color);
        break;
    }
    case b2Shape::e_edge:
    {
        const auto* edge = static_cast<const b2EdgeShape*>(fixture->GetShape());
        m_debugDraw->DrawLineSegment(b2Mul(xf, edge->m_vertex1), b2Mul(xf, edge->m_vertex2), color);
        break;
    }
    case b2Shape::e_chain:
    {
        const auto* chain = static_cast<const b2ChainShape*>(fixture->GetShape());
        if (chain->m_count < 1)
            break;
        b2Vec2 v1 = b2Mul(xf, chain->m_vertices[0]);
        for (int32_t i = 1; i < chain->m_count; ++i)
        {
            const b2Vec2 v2 = b2Mul(xf, chain->m_vertices[i]);
            m_debugDraw->DrawLineSegment(v1, v2, color);
            m_debugDraw->DrawCircleOutline(v1, 0.05f, color);
            v1 = v2;
        }
        break;
    }
    case b2Shape::e_polygon:
    {
        const auto* polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
        b2Vec2 vertices[b2_maxPolygonVertices];
        const int32_t count = b2MinT(polygon->m_count, int32_t(b2_maxPolygonVertices));
        for (int32_t i = 0; i < count; ++i)
            vertices[i] = b2Mul(xf, polygon->m_vertices[i]);
        m_debugDraw->DrawPolygonFilled(vertices, count, color);
        break;
    }
    case b2Shape::e_capsule:
    {
        const auto* capsule = static_cast<const b2CapsuleShape*>(fixture->GetShape());
        m_debugDraw->DrawCapsuleFilled(b2Mul(xf, capsule->m_cap1), b2Mul(xf, capsule->m_cap2), capsule->m_radius,
                                       color);
        break;
    }
    default:
        break;
    }
}

// By default three lines run from body origin to anchor, across to the other anchor and on to the
// other body. A pulley shows its two ropes and the line between its ground anchors; a mouse joint
// shows nothing.
void b2World::DrawJoint(b2Joint* joint)
{
    const b2Vec2 x1 = joint->GetBodyA()->GetTransform().p;
    const b2Vec2 x2 = joint->GetBodyB()->GetTransform().p;
    const b2Vec2 p1 = joint->GetAnchorA();
    const b2Vec2 p2 = joint->GetAnchorB();
    const b2Color color(0.5f, 0.8f, 0.8f);
    switch (joint->GetType())
    {
    case e_mouseJoint:
        break;
    case e_distanceJoint:
        m_debugDraw->DrawLineSegment(p1, p2, color);
        break;
    case e_pulleyJoint:
    {
        const auto* pulley = static_cast<const b2PulleyJoint*>(joint);
        const b2Vec2 s1 = pulley->GetGroundAnchorA();
        const b2Vec2 s2 = pulley->GetGroundAnchorB();
        m_debugDraw->DrawLineSegment(s1, p1, color);
        m_debugDraw->DrawLineSegment(s2, p2, color);
        m_debugDraw->DrawLineSegment(s1, s2, color);
        break;
    }
    default:
        m_debugDraw->DrawLineSegment(x1, p1, color);
        m_debugDraw->DrawLineSegment(p1, p2, color);
        m_debugDraw->DrawLineSegment(x2, p2, color);
        break;
    }
}

void b2World::DrawDebugData()
{
    if (m_debugDraw == nullptr)
        return;
    const uint32_t flags = m_debugDraw->GetFlags();
    if (flags & b2Draw::e_shapeBit)
    {
        for (b2Body* b = m_bodyList; b; b = b->GetNext())
        {
            const b2Transform& xf = b->GetTransform();
            for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
            {
                // The first match decides the colour, so an inactive body looks inactive whatever
                // its type, and sleep shows only on dynamic bodies.
                if (!b->IsActive())
                    DrawShape(f, xf, b2Color(0.5f, 0.5f, 0.3f));
                else if (b->GetType() == b2_staticBody)
                    DrawShape(f, xf, b2Color(0.5f, 0.9f, 0.5f));
                else if (b->GetType() == b2_kinematicBody)
                    DrawShape(f, xf, b2Color(0.5f, 0.5f, 0.9f));
                else if (!b->IsAwake())
                    DrawShape(f, xf, b2Color(0.6f, 0.6f, 0.6f));
                else
                    DrawShape(f, xf, b2Color(0.9f, 0.7f, 0.7f));
            }
        }
    }
    if (flags & b2Draw::e_jointBit)
        for (b2Joint* j = m_jointList; j; j = j->GetNext())
            DrawJoint(j);
    // Pairs (e_pairBit) have no drawing.
    if (flags & b2Draw::e_aabbBit)
    {
        const b2Color color(0.9f, 0.3f, 0.9f);
        const b2BroadPhase& bp = m_contactManager.m_broadPhase;
        for (b2Body* b = m_bodyList; b; b = b->GetNext())
        {
            if (!b->IsActive())
                continue;
            for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
                for (int32_t i = 0; i < f->GetProxyCount(); ++i)
                {
                    // The enlarged bounds used by the broad phase, not the shape's tight ones.
                    const b2AABB& aabb = bp.GetFatAABB(f->GetProxy(i)->proxyId);
                    const b2Vec2 vs[4] = {aabb.lowerBound, b2Vec2(aabb.upperBound.x, aabb.lowerBound.y),
                                          aabb.upperBound, b2Vec2(aabb.lowerBound.x, aabb.upperBound.y)};
                    m_debugDraw->DrawPolygonOutline(vs, 4, color);
                }
        }
    }
    if (flags & b2Draw::e_centerOfMassBit)
        for (b2Body* b = m_bodyList; b; b = b->GetNext())
        {
            b2Transform xf = b->GetTransform();
            xf.p = b->GetWorldCenter();
            m_debugDraw->DrawTransformAxes(xf);
        }
}

// Makes newOrigin the new zero point: with (1000, 0), a body at (1003, 2) ends at (3, 2). Ignored
// while locked.
void b2World::ShiftOrigin(const b2Vec2& newOrigin)
{
    if (IsLocked())
        return;
    for (b2Body* b = m_bodyList; b; b = b->m_next)
    {
        b->m_xf.p -= newOrigin;
        // Both ends of the sweep move together; shifting one alone would look like a huge motion.
        b->m_sweep.c0 -= newOrigin;
        b->m_sweep.c -= newOrigin;
    }
    for (b2Joint* j = m_jointList; j; j = j->m_next)
        j->ShiftOrigin(newOrigin);
    m_contactManager.m_broadPhase.ShiftOrigin(newOrigin);
}
