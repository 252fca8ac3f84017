/*
 * Declares the fixture, the definition it is built from, and the proxy records that link it to the
 * broad phase. A definition is only read during Create; afterwards the fixture works from its own
 * copies.
 */
#pragma once
// One shape on a body with its material, filter and sensor flag; owns one broad-phase proxy per
// shape child while its body is active.
#include <cstdint>

#include "Runtime/Physics2D/Solver/b2Shape.h"

class b2BlockAllocator;
class b2Body;
class b2BroadPhase;
class b2Fixture;

struct b2Filter
{
    // By default one category bit is set and all 16 mask bits are.
    uint16_t categoryBits = 0x0001;
    uint16_t maskBits = 0xFFFF;
    int16_t groupIndex = 0;
};

struct b2FixtureDef
{
    // Borrowed, not owned: Create clones it, so it may live on the stack, as it does in the text
    // Dump writes.
    const b2Shape* shape = nullptr;
    void* userData = nullptr;
    float friction = 0.2f;
    float restitution = 0.0f;
    float density = 0.0f;
    bool isSensor = false;
    b2Filter filter;
};

// One shape child as the broad phase sees it. CreateProxies fills it in.
struct b2FixtureProxy
{
    b2AABB aabb;
    b2Fixture* fixture;
    int32_t childIndex;
    // Holds e_nullProxy whenever the entry is not registered.
    int32_t proxyId;
};

class b2Fixture
{
public:
    b2Fixture();

    b2Shape::Type GetType() const { return m_shape->GetType(); }
    b2Shape* GetShape() { return m_shape; }
    const b2Shape* GetShape() const { return m_shape; }
    b2Body* GetBody() { return m_body; }
    const b2Body* GetBody() const { return m_body; }
    b2Fixture* GetNext() { return m_next; }
    bool IsSensor() const { return m_isSensor; }
    void SetSensor(bool sensor);
    const b2Filter& GetFilterData() const { return m_filter; }
    void SetFilterData(const b2Filter& filter);
    void Refilter();
    // Writes the fixture as definition text that adds it to the dumped body of that number.
    void Dump(int32_t bodyIndex);
    void* GetUserData() const { return m_userData; }
    float GetFriction() const { return m_friction; }
    float GetRestitution() const { return m_restitution; }
    float GetDensity() const { return m_density; }
    int32_t GetProxyCount() const { return m_proxyCount; }
    // No bounds check: the index must lie from 0 to GetProxyCount() - 1.
    const b2FixtureProxy* GetProxy(int32_t index) const { return m_proxies + index; }
    bool TestPoint(const b2Vec2& p) const;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, int32_t childIndex) const;

    void Create(b2BlockAllocator* allocator, b2Body* body, const b2FixtureDef* def);
    void Destroy(b2BlockAllocator* allocator);
    void CreateProxies(b2BroadPhase* broadPhase, const b2Transform& xf);
    void DestroyProxies(b2BroadPhase* broadPhase);
    void Synchronize(b2BroadPhase* broadPhase, const b2Transform& xf1, const b2Transform& xf2);

    b2MassData m_massData;
    float m_density;
    b2Fixture* m_next;
    b2Body* m_body;
    // Owned clone, released by Destroy through the same allocator that made it.
    b2Shape* m_shape;
    float m_friction;
    float m_restitution;
    b2FixtureProxy* m_proxies;
    // Number of registered proxies, either 0 or the shape's child count; the array's capacity is
    // always the latter.
    int32_t m_proxyCount;
    b2Filter m_filter;
    bool m_isSensor;
    void* m_userData;
};
