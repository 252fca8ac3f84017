#pragma once
// One simulation: its allocators, contact manager and broad phase, bodies and joints, gravity
// and step switches. Everything runs on the thread that owns the world; callbacks are called
// synchronously, and a change asked for while the world steps is refused (a creator gives null).
#include <cstdint>

#include "Runtime/Physics2D/Solver/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2ContactManager.h"
#include "Runtime/Physics2D/Solver/b2StackAllocator.h"
#include "Runtime/Physics2D/Solver/b2TimeStep.h"

class b2Draw;
class b2DestructionListener;
class b2Joint;
class b2QueryCallback;
class b2QueryProxyCallback;
class b2RayCastCallback;
struct b2JointDef;

class b2World
{
public:
    enum
    {
        e_newFixture = 0x1,
        e_locked = 0x2,
        e_clearForces = 0x4
    };

    explicit b2World(const b2Vec2& gravity);
    ~b2World();
    b2World(const b2World&) = delete;
    b2World& operator=(const b2World&) = delete;

    void SetDestructionListener(b2DestructionListener* listener) { m_destructionListener = listener; }
    void SetContactFilter(b2ContactFilter* filter) { m_contactManager.m_contactFilter = filter; }
    void SetContactListener(b2ContactListener* listener) { m_contactManager.m_contactListener = listener; }
    void SetDebugDraw(b2Draw* debugDraw) { m_debugDraw = debugDraw; }

    b2Body* CreateBody(const b2BodyDef* def);
    void DestroyBody(b2Body* body);
    b2Joint* CreateJoint(const b2JointDef* def);
    void DestroyJoint(b2Joint* joint);

    void SetAllowSleeping(bool flag);
    bool GetAllowSleeping() const { return m_allowSleep; }
    void SetWarmStarting(bool flag) { m_warmStarting = flag; }
    void SetContinuousPhysics(bool flag) { m_continuousPhysics = flag; }
    void SetGravity(const b2Vec2& gravity) { m_gravity = gravity; }
    const b2Vec2& GetGravity() const { return m_gravity; }

    void Step(float timeStep, int32_t velocityIterations, int32_t positionIterations);
    void ClearForces();
    // Writes the world as text that rebuilds it: gravity, bodies, joints (gears last); nothing
    // during a step.
    void Dump();
    // Draws through the debug draw sink what its flags ask for; nothing without a sink.
    void DrawDebugData();
    // Moves the world so that newOrigin becomes (0, 0); nothing during a step.
    void ShiftOrigin(const b2Vec2& newOrigin);

    // Reports each fixture once per overlapping child; false from the callback stops.
    void QueryAABB(b2QueryCallback* callback, const b2AABB& aabb) const;
    void QueryProxyAABB(b2QueryProxyCallback* callback, const b2AABB& aabb) const;
    void RayCast(b2RayCastCallback* callback, const b2Vec2& point1, const b2Vec2& point2) const;

    b2Body* GetBodyList() { return m_bodyList; }
    b2Joint* GetJointList() { return m_jointList; }
    b2Contact* GetContactList() { return m_contactManager.m_contactList; }
    int32_t GetBodyCount() const { return m_bodyCount; }
    int32_t GetJointCount() const { return m_jointCount; }
    int32_t GetContactCount() const { return m_contactManager.m_contactCount; }
    int32_t GetProxyCount() const { return m_contactManager.m_broadPhase.GetProxyCount(); }
    int32_t GetTreeHeight() const { return m_contactManager.m_broadPhase.GetTreeHeight(); }
    int32_t GetTreeBalance() const { return m_contactManager.m_broadPhase.GetTreeBalance(); }
    float GetTreeQuality() const { return m_contactManager.m_broadPhase.GetTreeQuality(); }
    bool IsLocked() const { return (m_flags & e_locked) != 0; }
    const b2Profile& GetProfile() const { return m_profile; }
    int32_t GetStackMaxAllocation() const { return m_stackAllocator.GetMaxAllocation(); }

    b2BlockAllocator m_blockAllocator;
    b2StackAllocator m_stackAllocator;
    int32_t m_flags;
    b2ContactManager m_contactManager;
    b2Body* m_bodyList;
    b2Joint* m_jointList;
    int32_t m_bodyCount;
    int32_t m_jointCount;
    b2Vec2 m_gravity;
    bool m_allowSleep;
    b2DestructionListener* m_destructionListener;
    b2Draw* m_debugDraw;
    float m_inv_dt0;
    bool m_warmStarting;
    bool m_continuousPhysics;
    bool m_subStepping;
    bool m_stepComplete;
    // Set by the 2D physics module on its world: every dynamic body there belongs to a component,
    // so one without is given a default mass (b2Body::ResetMassData). Worlds of their own leave it
    // off and take their bodies' fixtures' mass.
    bool m_bodiesOwnedByComponents = false;
    b2Profile m_profile;

private:
    void Solve(const b2TimeStep& step);
    // Fast-motion sub-steps are not built yet: nothing happens here.
    void SolveTOI(const b2TimeStep& step);
    void FlagContactsBetween(b2Body* bodyA, b2Body* bodyB);
    void DrawShape(b2Fixture* fixture, const b2Transform& xf, const b2Color& color);
    void DrawJoint(b2Joint* joint);
};
