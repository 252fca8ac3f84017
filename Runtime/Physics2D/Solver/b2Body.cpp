/*
 * Keeps a rigid body's fixtures, mass, pose and sleep state in step with one another. Fixtures
 * live in blocks from the world's allocator and have broad-phase proxies only while the body is
 * active. Mass changes gather the fixtures' values, let the installed owner hooks adjust them, and
 * for dynamic bodies end by moving the centre of mass. The transform and the sweep describe one
 * pose and must agree: the transform applied to the local centre gives the sweep's current centre.
 */
#include "Runtime/Physics2D/Solver/b2Body.h"

#include <new>

#include "Runtime/Physics2D/Solver/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/b2Contact.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Solver/b2Joint.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"
#include "Runtime/Physics2D/Solver/b2World.h"

b2Body::b2Body(const b2BodyDef* def, b2World* world)
{
    m_flags = 0;
    if (def->bullet)
        m_flags |= e_bulletFlag;
    if (def->fixedRotation)
        m_flags |= e_fixedRotationFlag;
    if (def->allowSleep)
        m_flags |= e_autoSleepFlag;
    if (def->awake)
        m_flags |= e_awakeFlag;
    // Counted for each new body, even one that starts asleep.
    ++b2_awakeChanges;
    if (def->active)
        m_flags |= e_activeFlag;
    m_world = world;
    m_islandIndex = 0;
    m_xf.p = def->position;
    m_xf.q.Set(def->angle);
    m_sweep.localCenter.SetZero();
    // With the local centre at zero, the centre of mass coincides with the body origin, so both
    // sweep ends take the position directly.
    m_sweep.c0 = m_xf.p;
    m_sweep.c = m_xf.p;
    m_sweep.a0 = def->angle;
    m_sweep.a = def->angle;
    m_sweep.alpha0 = 0.0f;
    m_jointList = nullptr;
    m_contactList = nullptr;
    m_prev = nullptr;
    m_next = nullptr;
    m_linearVelocity = def->linearVelocity;
    m_angularVelocity = def->angularVelocity;
    m_linearDamping = def->linearDamping;
    m_angularDamping = def->angularDamping;
    m_gravityScale = def->gravityScale;
    m_force.SetZero();
    m_torque = 0.0f;
    m_sleepTime = 0.0f;
    m_type = def->type;
    // A dynamic body has mass 1 before it has any fixture. The inverse can be copied because 1 is
    // its own inverse, and 0 stands for a body that forces cannot move.
    m_mass = m_type == b2_dynamicBody ? 1.0f : 0.0f;
    m_invMass = m_mass;
    m_I = 0.0f;
    m_invI = 0.0f;
    m_userData = def->userData;
    m_fixtureList = nullptr;
    m_fixtureCount = 0;
}

b2Fixture* b2Body::CreateFixture(const b2FixtureDef* def, bool resetMass)
{
    if (m_world->IsLocked())
        return nullptr;
    b2BlockAllocator* allocator = &m_world->m_blockAllocator;
    void* memory = allocator->Allocate(sizeof(b2Fixture));
    b2Fixture* fixture = new (memory) b2Fixture;
    fixture->Create(allocator, this, def);
    // An inactive body's fixtures get their proxies later, when SetActive(true) walks the list.
    if (m_flags & e_activeFlag)
        fixture->CreateProxies(&m_world->m_contactManager.m_broadPhase, m_xf);
    fixture->m_next = m_fixtureList;
    m_fixtureList = fixture;
    ++m_fixtureCount;
    fixture->m_body = this;
    // Zero density cannot change the mass, so the reset is skipped. A caller adding several
    // fixtures can pass false and call ResetMassData once at the end.
    if (resetMass && fixture->m_density > 0.0f)
        ResetMassData();
    m_world->m_flags |= b2World::e_newFixture;
    return fixture;
}

b2Fixture* b2Body::CreateFixture(const b2Shape* shape, float density)
{
    b2FixtureDef def;
    def.shape = shape;
    def.density = density;
    return CreateFixture(&def, true);
}

void b2Body::DestroyFixture(b2Fixture* fixture, bool resetMass)
{
    if (m_world->IsLocked())
        return;
    // Walks the links rather than the fixtures, so removing the head needs no special case: node
    // then points at m_fixtureList itself.
    b2Fixture** node = &m_fixtureList;
    while (*node)
    {
        if (*node == fixture)
        {
            *node = fixture->m_next;
            break;
        }
        node = &(*node)->m_next;
    }
    b2ContactEdge* edge = m_contactList;
    while (edge)
    {
        b2Contact* c = edge->contact;
        // Step on before destroying the contact, because its edge leaves this list with it.
        edge = edge->next;
        // Contacts go first, while the fixture they refer to is still whole.
        if (c->GetFixtureA() == fixture || c->GetFixtureB() == fixture)
            m_world->m_contactManager.Destroy(c);
    }
    b2BlockAllocator* allocator = &m_world->m_blockAllocator;
    if (m_flags & e_activeFlag)
        fixture->DestroyProxies(&m_world->m_contactManager.m_broadPhase);
    fixture->Destroy(allocator);
    fixture->m_body = nullptr;
    fixture->m_next = nullptr;
    // The fixture was built with placement new, so its destructor is called by hand and the block
    // goes back with the size it was allocated with.
    fixture->~b2Fixture();
    allocator->Free(fixture, sizeof(b2Fixture));
    --m_fixtureCount;
    if (resetMass)
        ResetMassData();
}

namespace
{
// One table for the whole process, shared by the bodies of every world. Each entry may be null and
// is tested before it is called.
b2BodyOwnerHooks s_bodyOwnerHooks = {nullptr, nullptr, nullptr};
}

void b2SetBodyOwnerHooks(const b2BodyOwnerHooks* hooks)
{
    // The table is copied, so the caller's struct need not outlive the call. Null removes all
    // three hooks.
    s_bodyOwnerHooks = hooks ? *hooks : b2BodyOwnerHooks{nullptr, nullptr, nullptr};
}

// Rebuilds mass, centre and inertia from scratch, so values given through SetMassData are lost
// here. Static and kinematic bodies end with zero mass and their centre on the origin, without
// asking the hooks.
void b2Body::ResetMassData()
{
    m_mass = 0.0f;
    m_invMass = 0.0f;
    m_I = 0.0f;
    m_invI = 0.0f;
    m_sweep.localCenter.SetZero();
    if (m_type == b2_staticBody || m_type == b2_kinematicBody)
    {
        m_sweep.c0 = m_xf.p;
        m_sweep.c = m_xf.p;
        m_sweep.a0 = m_sweep.a;
        return;
    }
    b2Vec2 localCenter(0.0f, 0.0f);
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
    {
        if (f->m_density == 0.0f || f->m_isSensor)
            continue;
        b2MassData massData;
        f->m_shape->ComputeMass(&massData, f->m_density);
        f->m_massData = massData;
        m_mass += massData.mass;
        // A mass-weighted sum for now, divided by the total mass below. Mass 1 at x = 0 and mass 3
        // at x = 4 sum to 12, and 12 / 4 puts the centre at x = 3.
        localCenter += massData.mass * massData.center;
        m_I += massData.I;
    }
    if (m_mass > 0.0f)
    {
        m_invMass = 1.0f / m_mass;
        localCenter *= m_invMass;
    }
    else
    {
        // No fixture contributed mass, but a dynamic body needs a finite inverse mass, so it
        // counts as mass 1.
        m_mass = 1.0f;
        m_invMass = 1.0f;
    }
    const bool fixedRotation = (m_flags & e_fixedRotationFlag) != 0;
    b2BodyMassSettings owner;
    // User data is tested first, so the hook is never called with null.
    const bool hasOwner =
        m_userData && s_bodyOwnerHooks.getMassSettings && s_bodyOwnerHooks.getMassSettings(m_userData, &owner);
    if (!hasOwner && m_world->m_bodiesOwnedByComponents)
    {
        // In the module's world a dynamic body whose user data holds no component has no mass
        // settings to read, so it is treated as a body without massive fixtures: mass 1, inertia 1
        // (none with fixed rotation), centred on its origin.
        m_mass = 1.0f;
        m_invMass = 1.0f;
        m_I = fixedRotation ? 0.0f : 1.0f;
        m_invI = m_I;
        MoveCenterTo(b2Vec2(0.0f, 0.0f));
        return;
    }
    if (!hasOwner)
    {
        // A world of its own (or no components installed): the fixtures decide, and there are no
        // constraints to re-apply.
        if (m_I > 0.0f && !fixedRotation)
        {
            // The fixtures' inertia is summed about the body origin; this moves it to the centre
            // of mass. Mass 2 centred at (3, 0) with inertia 19 gives 19 - 2 * 9 = 1.
            m_I -= m_mass * b2Dot(localCenter, localCenter);
            m_invI = 1.0f / m_I;
        }
        else
        {
            m_I = 0.0f;
            m_invI = 0.0f;
        }
        MoveCenterTo(localCenter);
        return;
    }
    if (owner.useAutoMass)
    {
        m_mass = b2Clamp(m_mass, 0.0001f, 1000000.0f);
        // With owner.mass equal to the body's mass, the inertia ratio further down is 1 and
        // automatic mass leaves the inertia unscaled.
        owner.mass = m_mass;
        if (s_bodyOwnerHooks.setAutoMass)
            s_bodyOwnerHooks.setAutoMass(m_userData, m_mass);
    }
    if (fixedRotation)
    {
        m_mass = owner.mass;
        m_invMass = 1.0f / m_mass;
        m_I = 0.0f;
        m_invI = 0.0f;
    }
    else
    {
        const float fixtureMass = m_mass;
        float inertia = m_I;
        if (inertia > 0.0f)
        {
            // Shifted to the fixtures' centre even when the component places the centre itself.
            inertia -= fixtureMass * b2Dot(localCenter, localCenter);
            // Inertia grows in proportion to mass for the same shape. Fixtures of mass 2 and
            // central inertia 1 under an owner mass of 10 give 1 * (10 / 2) = 5.
            inertia = owner.useExplicitInertia ? owner.explicitInertia : inertia * (owner.mass / fixtureMass);
        }
        else
        {
            inertia = owner.useExplicitInertia ? owner.explicitInertia : 1.0f;
        }
        m_mass = owner.mass;
        m_I = inertia;
        m_invI = 1.0f / m_I;
        m_invMass = 1.0f / m_mass;
    }
    if (owner.useExplicitCenter)
        localCenter = owner.explicitCenter;
    MoveCenterTo(localCenter);
    // Called last, so the constraints are re-applied against the final mass and centre.
    if (s_bodyOwnerHooks.updateConstraints)
        s_bodyOwnerHooks.updateConstraints(m_userData);
}

// Changes which point of the body counts as its centre without moving the body. Both sweep ends go
// to the new centre, so no motion is left between them.
void b2Body::MoveCenterTo(const b2Vec2& localCenter)
{
    const b2Vec2 oldCenter = m_sweep.c;
    m_sweep.localCenter = localCenter;
    m_sweep.c = b2Mul(m_xf, m_sweep.localCenter);
    m_sweep.c0 = m_sweep.c;
    // The linear velocity is that of the centre, so a spinning body needs the new point's
    // velocity. At angular velocity 2, a shift of (1, 0) adds (0, 2).
    m_linearVelocity += b2Cross(m_angularVelocity, m_sweep.c - oldCenter);
}

// Sets the mass directly, without the fixtures or the owner hooks. The next ResetMassData replaces
// it.
void b2Body::SetMassData(const b2MassData* massData)
{
    if (m_world->IsLocked() || m_type != b2_dynamicBody)
        return;
    m_invMass = 0.0f;
    m_I = 0.0f;
    m_invI = 0.0f;
    m_mass = massData->mass;
    if (m_mass <= 0.0f)
        m_mass = 1.0f;
    m_invMass = 1.0f / m_mass;
    if (massData->I > 0.0f && (m_flags & e_fixedRotationFlag) == 0)
    {
        // The inertia passed in is about the body origin and is stored about the centre. Mass 2,
        // centre (0, 1) and inertia 5 store 3, and GetInertia adds the 2 back.
        m_I = massData->I - m_mass * b2Dot(massData->center, massData->center);
        m_invI = 1.0f / m_I;
    }
    MoveCenterTo(massData->center);
}

void b2Body::SetType(b2BodyType type)
{
    if (m_world->IsLocked() || m_type == type)
        return;
    // Set before the calls below, since ResetMassData and WakeUp both branch on the type.
    m_type = type;
    ResetMassData();
    if (m_type == b2_staticBody)
    {
        m_linearVelocity.SetZero();
        m_angularVelocity = 0.0f;
        m_sweep.a0 = m_sweep.a;
        m_sweep.c0 = m_sweep.c;
        SynchronizeFixtures();
    }
    // For a body that has just become static this puts it to sleep. Otherwise it leaves the forces
    // alone, hence the explicit clearing that follows.
    WakeUp();
    m_force.SetZero();
    m_torque = 0.0f;
    DestroyContacts();
    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
    {
        // The shapes have not moved, so their proxies are touched to have pairs looked for again
        // under the new type.
        for (int32_t i = 0; i < f->m_proxyCount; ++i)
            broadPhase->TouchProxy(f->m_proxies[i].proxyId);
    }
}

void b2Body::DestroyContacts()
{
    b2ContactEdge* ce = m_contactList;
    while (ce)
    {
        b2ContactEdge* ce0 = ce;
        ce = ce->next;
        m_world->m_contactManager.Destroy(ce0->contact);
    }
    m_contactList = nullptr;
}

void b2Body::SetTransform(const b2Vec2& position, float angle)
{
    if (m_world->IsLocked())
        return;
    m_xf.q.Set(angle);
    m_xf.p = position;
    // The centre follows from the new pose: position (5, 5), a quarter turn and local centre (1,
    // 0) put it at (5, 6).
    m_sweep.c = b2Mul(m_xf, m_sweep.localCenter);
    m_sweep.a = angle;
    m_sweep.c0 = m_sweep.c;
    m_sweep.a0 = angle;
    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    // The same transform serves as start and end, making this a jump: nothing between the old and
    // new place is swept.
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
        f->Synchronize(broadPhase, m_xf, m_xf);
}

void b2Body::SetActive(bool flag)
{
    if (flag == IsActive())
        return;
    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    if (flag)
    {
        m_flags |= e_activeFlag;
        for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
            f->CreateProxies(broadPhase, m_xf);
        return;
    }
    // Fixtures stay attached and only lose their proxies and contacts, so the body can be
    // activated again.
    m_flags &= uint16_t(~e_activeFlag);
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
        f->DestroyProxies(broadPhase);
    DestroyContacts();
}

void b2Body::SetFixedRotation(bool flag)
{
    const bool status = (m_flags & e_fixedRotationFlag) != 0;
    if (status == flag)
        return;
    if (flag)
        m_flags |= e_fixedRotationFlag;
    else
        m_flags &= uint16_t(~e_fixedRotationFlag);
    // Cleared before the reset, so that a shift of the centre adds no linear velocity from the old
    // spin.
    m_angularVelocity = 0.0f;
    ResetMassData();
}

void b2Body::SetSleepingAllowed(bool flag)
{
    if (flag)
    {
        m_flags |= e_autoSleepFlag;
    }
    else
    {
        m_flags &= uint16_t(~e_autoSleepFlag);
        WakeUp();
    }
}

void b2Body::SetAwake(bool flag)
{
    if (flag)
        WakeUp();
    else
        PutToSleep();
}

void b2Body::SetLinearVelocity(const b2Vec2& v)
{
    if (m_type == b2_staticBody)
        return;
    // A zero velocity does not wake a sleeping body, while a static body ignores the call
    // altogether.
    if (b2Dot(v, v) > 0.0f)
        WakeUp();
    m_linearVelocity = v;
}

void b2Body::SetAngularVelocity(float w)
{
    if (m_type == b2_staticBody)
        return;
    if (w * w > 0.0f)
        WakeUp();
    m_angularVelocity = w;
}

void b2Body::ApplyForceToCenter(const b2Vec2& force, bool wake)
{
    if (m_type != b2_dynamicBody)
        return;
    if (wake)
        WakeUp();
    if (IsAwake())
        m_force += force;
}

void b2Body::ApplyForce(const b2Vec2& force, const b2Vec2& point, bool wake)
{
    if (m_type != b2_dynamicBody)
        return;
    if (wake)
        WakeUp();
    if (IsAwake())
    {
        m_force += force;
        // The lever arm starts at the centre of mass, not the body origin. An arm of (2, 0) with
        // force (0, 3) adds a torque of 6.
        m_torque += b2Cross(point - m_sweep.c, force);
    }
}

void b2Body::SynchronizeFixtures()
{
    b2Transform xf1;
    xf1.q.Set(m_sweep.a0);
    // Recovers the origin at the start of the step from the sweep's old centre. Each fixture is
    // then given both poses, so its proxies can cover the whole motion.
    xf1.p = m_sweep.c0 - b2Mul(xf1.q, m_sweep.localCenter);
    b2BroadPhase* broadPhase = &m_world->m_contactManager.m_broadPhase;
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
        f->Synchronize(broadPhase, xf1, m_xf);
}

// By type, only two static bodies are ruled out. Among several joints to the same body, one that
// forbids collision is enough.
bool b2Body::ShouldCollide(const b2Body* other) const
{
    if (m_type == b2_staticBody && other->m_type == b2_staticBody)
        return false;
    for (b2JointEdge* jn = m_jointList; jn; jn = jn->next)
    {
        if (jn->other == other && !jn->joint->m_collideConnected)
            return false;
    }
    return true;
}

void b2Body::Dump()
{
    const int32_t index = m_islandIndex;
    b2Log("{\n");
    b2Log("  b2BodyDef bd;\n");
    b2Log("  bd.type = b2BodyType(%d);\n", int(m_type));
    // The format is %.15le followed by a plain f, so 0.5 prints as 5.000000000000000e-01f, a C++
    // float literal.
    b2Log("  bd.position.Set(%.15lef, %.15lef);\n", double(m_xf.p.x), double(m_xf.p.y));
    b2Log("  bd.angle = %.15lef;\n", double(m_sweep.a));
    b2Log("  bd.linearVelocity.Set(%.15lef, %.15lef);\n", double(m_linearVelocity.x), double(m_linearVelocity.y));
    b2Log("  bd.angularVelocity = %.15lef;\n", double(m_angularVelocity));
    b2Log("  bd.linearDamping = %.15lef;\n", double(m_linearDamping));
    b2Log("  bd.angularDamping = %.15lef;\n", double(m_angularDamping));
    // The switches as their bits in the flags word, not as 0 and 1.
    b2Log("  bd.allowSleep = bool(%d);\n", int(m_flags & e_autoSleepFlag));
    b2Log("  bd.awake = bool(%d);\n", int(m_flags & e_awakeFlag));
    b2Log("  bd.fixedRotation = bool(%d);\n", int(m_flags & e_fixedRotationFlag));
    b2Log("  bd.bullet = bool(%d);\n", int(m_flags & e_bulletFlag));
    b2Log("  bd.active = bool(%d);\n", int(m_flags & e_activeFlag));
    b2Log("  bd.gravityScale = %.15lef;\n", double(m_gravityScale));
    b2Log("  bodies[%d] = m_world->CreateBody(&bd);\n", index);
    b2Log("\n");
    for (b2Fixture* f = m_fixtureList; f; f = f->m_next)
    {
        b2Log("  {\n");
        f->Dump(index);
        b2Log("  }\n");
    }
    b2Log("}\n");
}
