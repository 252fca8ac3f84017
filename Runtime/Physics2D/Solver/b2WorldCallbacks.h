#pragma once
// The interfaces through which a world reports to its owner. Every callback runs synchronously
// inside the world call that triggers it; while the world steps it refuses changes.
#include <cstdint>

#include "Runtime/Physics2D/Solver/b2Math.h"

class b2Fixture;
class b2Joint;
class b2Contact;
struct b2Manifold;
struct b2FixtureProxy;

class b2DestructionListener
{
public:
    virtual ~b2DestructionListener() {}
    virtual void JointGoingAway(b2Joint* joint) = 0;
    virtual void FixtureGoingAway(b2Fixture* fixture) = 0;
};

class b2ContactFilter
{
public:
    virtual ~b2ContactFilter() {}
    // Equal non-zero groups decide alone (positive collides); otherwise both masks must take the
    // other's category.
    virtual bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB);
};

struct b2ContactImpulse
{
    float normalImpulses[2];
    float tangentImpulses[2];
    int32_t count;
};

class b2ContactListener
{
public:
    virtual ~b2ContactListener() {}
    virtual void BeginContact(b2Contact*) {}
    virtual void EndContact(b2Contact*) {}
    // The manifold is the one before this update.
    virtual void PreSolve(b2Contact*, const b2Manifold*) {}
    virtual void PostSolve(b2Contact*, const b2ContactImpulse*) {}
};

class b2QueryCallback
{
public:
    virtual ~b2QueryCallback() {}
    virtual bool ReportFixture(b2Fixture* fixture) = 0;
};

class b2QueryProxyCallback
{
public:
    virtual ~b2QueryProxyCallback() {}
    virtual bool ReportFixtureProxy(const b2FixtureProxy* proxy) = 0;
};

class b2RayCastCallback
{
public:
    virtual ~b2RayCastCallback() {}
    // 0 stops the cast, a positive value clips the ray to it, a negative value ignores the hit.
    virtual float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) = 0;
};

extern b2ContactFilter b2_defaultFilter;
extern b2ContactListener b2_defaultListener;
