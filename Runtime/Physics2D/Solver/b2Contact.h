#pragma once
// A contact between two fixture children whose fat boxes overlap: keeps their manifold, knows
// whether they touch and reports begin, end and pre-solve. The class for a pair of shape kinds
// comes from a 5 x 5 registry; kinds without a manifold routine get no contact.
#include <cstdint>

#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2Collision.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"

class b2BlockAllocator;
class b2ContactListener;

typedef b2Contact* b2ContactCreateFcn(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                                      b2BlockAllocator* allocator);
typedef void b2ContactDestroyFcn(b2Contact* contact, b2BlockAllocator* allocator);

struct b2ContactRegister
{
    b2ContactCreateFcn* createFcn;
    b2ContactDestroyFcn* destroyFcn;
    bool primary;
};

class b2Contact
{
public:
    enum
    {
        e_islandFlag = 0x01,
        e_touchingFlag = 0x02,
        e_enabledFlag = 0x04,
        e_filterFlag = 0x08,
        e_toiFlag = 0x20,
        e_keepDisabledFlag = 0x40
    };

    virtual void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) = 0;
    virtual ~b2Contact() {}

    static b2Contact* Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                             b2BlockAllocator* allocator);
    static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);
    static void InitializeRegisters();
    static void AddType(b2ContactCreateFcn* createFcn, b2ContactDestroyFcn* destroyFcn, b2Shape::Type typeA,
                        b2Shape::Type typeB);

    void Update(b2ContactListener* listener);

    b2Manifold* GetManifold() { return &m_manifold; }
    const b2Manifold* GetManifold() const { return &m_manifold; }
    void GetWorldManifold(b2WorldManifold* worldManifold) const;
    bool IsTouching() const { return (m_flags & e_touchingFlag) != 0; }
    bool IsEnabled() const { return (m_flags & e_enabledFlag) != 0; }
    void SetEnabled(bool flag)
    {
        if (flag)
            m_flags |= e_enabledFlag;
        else
            m_flags &= ~uint32_t(e_enabledFlag);
    }
    void FlagForFiltering() { m_flags |= e_filterFlag; }
    b2Contact* GetNext() { return m_next; }
    b2Fixture* GetFixtureA() { return m_fixtureA; }
    b2Fixture* GetFixtureB() { return m_fixtureB; }
    int32_t GetChildIndexA() const { return m_indexA; }
    int32_t GetChildIndexB() const { return m_indexB; }
    float GetFriction() const { return m_friction; }
    float GetRestitution() const { return m_restitution; }

    uint32_t m_flags;
    b2Contact* m_prev;
    b2Contact* m_next;
    b2ContactEdge m_nodeA;
    b2ContactEdge m_nodeB;
    b2Fixture* m_fixtureA;
    b2Fixture* m_fixtureB;
    int32_t m_indexA;
    int32_t m_indexB;
    b2Manifold m_manifold;
    int32_t m_toiCount;
    float m_toi;
    float m_friction;
    float m_restitution;
    float m_tangentSpeed;

protected:
    b2Contact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB);
};

// The allocation shared by every contact class: Create makes one in the block allocator, Destroy
// runs its destructor and returns the block. Only the chain classes keep child indices.
template<typename Derived>
class b2ContactOfKind : public b2Contact
{
public:
    static b2Contact* Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                             b2BlockAllocator* allocator);
    static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);

protected:
    b2ContactOfKind(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB)
        : b2Contact(fixtureA, indexA, fixtureB, indexB)
    {
    }
};

#define B2_SINGLE_CHILD_CONTACT(Name)                                                                                  \
    class Name : public b2ContactOfKind<Name>                                                                          \
    {                                                                                                                  \
    public:                                                                                                            \
        Name(b2Fixture* fixtureA, int32_t, b2Fixture* fixtureB, int32_t)                                               \
            : b2ContactOfKind<Name>(fixtureA, 0, fixtureB, 0)                                                          \
        {                                                                                                              \
        }                                                                                                              \
        void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override;                  \
    }

#define B2_CHAIN_CHILD_CONTACT(Name)                                                                                   \
    class Name : public b2ContactOfKind<Name>                                                                          \
    {                                                                                                                  \
    public:                                                                                                            \
        Name(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB)                                 \
            : b2ContactOfKind<Name>(fixtureA, indexA, fixtureB, indexB)                                                \
        {                                                                                                              \
        }                                                                                                              \
        void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override;                  \
    }

// One class per pair of shape kinds; fixture A is always the kind named first.
B2_SINGLE_CHILD_CONTACT(b2CircleContact);
B2_SINGLE_CHILD_CONTACT(b2PolygonAndCircleContact);
B2_SINGLE_CHILD_CONTACT(b2PolygonContact);
B2_SINGLE_CHILD_CONTACT(b2EdgeAndCircleContact);
B2_SINGLE_CHILD_CONTACT(b2EdgeAndPolygonContact);
// A chain's child collides as an edge with its neighbour vertices.
B2_CHAIN_CHILD_CONTACT(b2ChainAndCircleContact);
// A chain no thicker than the polygon skin (and a polygon no thicker either) collides as an edge
// with its neighbours; a thicker one as the two-point polygon of its segment with the chain's
// radius.
B2_CHAIN_CHILD_CONTACT(b2ChainAndPolygonContact);
// The capsule pairs collide through the capsule manifolds (b2Collision.h); a chain's child as the
// two-point polygon of its segment.
B2_SINGLE_CHILD_CONTACT(b2CapsuleContact);
B2_SINGLE_CHILD_CONTACT(b2CapsuleAndCircleContact);
B2_SINGLE_CHILD_CONTACT(b2PolygonAndCapsuleContact);
B2_SINGLE_CHILD_CONTACT(b2EdgeAndCapsuleContact);
B2_CHAIN_CHILD_CONTACT(b2ChainAndCapsuleContact);

#undef B2_SINGLE_CHILD_CONTACT
#undef B2_CHAIN_CHILD_CONTACT
