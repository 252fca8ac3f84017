#include "Runtime/Physics2D/Solver/b2Contact.h"

#include <new>

#include "Runtime/Physics2D/Solver/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/b2WorldCallbacks.h"

namespace
{
b2ContactRegister s_registers[b2Shape::e_typeCount][b2Shape::e_typeCount];

template<typename T>
b2Contact* b2CreateContactOf(b2Fixture* fixtureA, b2Fixture* fixtureB, b2BlockAllocator* allocator)
{
    void* mem = allocator->Allocate(sizeof(T));
    return new (mem) T(fixtureA, fixtureB);
}

template<typename T>
void b2DestroyContactOf(b2Contact* contact, b2BlockAllocator* allocator)
{
    static_cast<T*>(contact)->~T();
    allocator->Free(contact, sizeof(T));
}
} // namespace

b2Contact* b2CircleContact::Create(b2Fixture* fixtureA, int32_t, b2Fixture* fixtureB, int32_t,
                                   b2BlockAllocator* allocator)
{
    return b2CreateContactOf<b2CircleContact>(fixtureA, fixtureB, allocator);
}

void b2CircleContact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    b2DestroyContactOf<b2CircleContact>(contact, allocator);
}

void b2CircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollideCircles(manifold, static_cast<b2CircleShape*>(m_fixtureA->GetShape()), xfA,
                     static_cast<b2CircleShape*>(m_fixtureB->GetShape()), xfB);
}

b2Contact* b2PolygonAndCircleContact::Create(b2Fixture* fixtureA, int32_t, b2Fixture* fixtureB, int32_t,
                                             b2BlockAllocator* allocator)
{
    return b2CreateContactOf<b2PolygonAndCircleContact>(fixtureA, fixtureB, allocator);
}

void b2PolygonAndCircleContact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    b2DestroyContactOf<b2PolygonAndCircleContact>(contact, allocator);
}

void b2PolygonAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollidePolygonAndCircle(manifold, static_cast<b2PolygonShape*>(m_fixtureA->GetShape()), xfA,
                              static_cast<b2CircleShape*>(m_fixtureB->GetShape()), xfB, false);
}

b2Contact* b2PolygonContact::Create(b2Fixture* fixtureA, int32_t, b2Fixture* fixtureB, int32_t,
                                    b2BlockAllocator* allocator)
{
    return b2CreateContactOf<b2PolygonContact>(fixtureA, fixtureB, allocator);
}

void b2PolygonContact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    b2DestroyContactOf<b2PolygonContact>(contact, allocator);
}

void b2PolygonContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollidePolygons(manifold, static_cast<b2PolygonShape*>(m_fixtureA->GetShape()), xfA,
                      static_cast<b2PolygonShape*>(m_fixtureB->GetShape()), xfB);
}

b2Contact* b2CapsuleContact::Create(b2Fixture* fixtureA, int32_t, b2Fixture* fixtureB, int32_t,
                                    b2BlockAllocator* allocator)
{
    return b2CreateContactOf<b2CapsuleContact>(fixtureA, fixtureB, allocator);
}

void b2CapsuleContact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    b2DestroyContactOf<b2CapsuleContact>(contact, allocator);
}

namespace
{
// The shape a fixture's child collides as: circles and polygons themselves, a capsule its
// stand-in, a chain's child the two-point polygon of its segment.
const b2Shape* StandInOf(const b2Shape* shape, int32_t child, b2CircleShape* circle, b2PolygonShape* polygon)
{
    if (shape->GetType() == b2Shape::e_chain)
    {
        static_cast<const b2ChainShape*>(shape)->GetChildEdge(polygon, child);
        return polygon;
    }
    if (shape->GetType() != b2Shape::e_capsule)
        return shape;
    if (static_cast<const b2CapsuleShape*>(shape)->GetStandIn(circle, polygon))
        return circle;
    return polygon;
}

void CollideStandIns(b2Manifold* manifold, const b2Shape* a, const b2Transform& xfA, const b2Shape* b,
                     const b2Transform& xfB)
{
    const bool circleIsA = a->GetType() == b2Shape::e_circle;
    const bool circleIsB = b->GetType() == b2Shape::e_circle;
    if (circleIsA && circleIsB)
        b2CollideCircles(manifold, static_cast<const b2CircleShape*>(a), xfA, static_cast<const b2CircleShape*>(b),
                         xfB);
    else if (circleIsB)
        b2CollidePolygonAndCircle(manifold, static_cast<const b2PolygonShape*>(a), xfA,
                                  static_cast<const b2CircleShape*>(b), xfB, false);
    else if (circleIsA)
    {
        // The circle is the first shape: a face of the polygon becomes the second shape's face (the
        // point stays the circle's centre in its own frame); a corner and the centre trade places.
        b2CollidePolygonAndCircle(manifold, static_cast<const b2PolygonShape*>(b), xfB,
                                  static_cast<const b2CircleShape*>(a), xfA, false);
        if (manifold->pointCount > 0 && manifold->type == b2Manifold::e_faceA)
            manifold->type = b2Manifold::e_faceB;
        else if (manifold->pointCount > 0)
        {
            const b2Vec2 corner = manifold->localPoint;
            manifold->localPoint = manifold->points[0].localPoint;
            manifold->points[0].localPoint = corner;
        }
    }
    else
        b2CollidePolygons(manifold, static_cast<const b2PolygonShape*>(a), xfA, static_cast<const b2PolygonShape*>(b),
                          xfB);
}
} // namespace

void b2CapsuleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CircleShape circleA, circleB;
    b2PolygonShape polygonA, polygonB;
    const b2Shape* a = StandInOf(m_fixtureA->GetShape(), 0, &circleA, &polygonA);
    const b2Shape* b = StandInOf(m_fixtureB->GetShape(), 0, &circleB, &polygonB);
    CollideStandIns(manifold, a, xfA, b, xfB);
}

b2Contact* b2ChainContact::Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                                  b2BlockAllocator* allocator)
{
    void* mem = allocator->Allocate(sizeof(b2ChainContact));
    return new (mem) b2ChainContact(fixtureA, indexA, fixtureB, indexB);
}

void b2ChainContact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    b2DestroyContactOf<b2ChainContact>(contact, allocator);
}

namespace
{
// The edge (a chain's child with its neighbours) against a circle or polygon; false for a shape it
// does not meet as an edge.
bool CollideAsEdge(b2Manifold* manifold, const b2EdgeShape* edge, const b2Transform& xfA, const b2Shape* other,
                   const b2Transform& xfB)
{
    if (other->GetType() == b2Shape::e_circle)
    {
        b2CollideEdgeAndCircle(manifold, edge, xfA, static_cast<const b2CircleShape*>(other), xfB);
        return true;
    }
    if (other->GetType() == b2Shape::e_polygon)
    {
        b2CollideEdgeAndPolygon(manifold, edge, xfA, static_cast<const b2PolygonShape*>(other), xfB);
        return true;
    }
    return false;
}
} // namespace

b2Contact* b2EdgeContact::Create(b2Fixture* fixtureA, int32_t, b2Fixture* fixtureB, int32_t,
                                 b2BlockAllocator* allocator)
{
    return b2CreateContactOf<b2EdgeContact>(fixtureA, fixtureB, allocator);
}

void b2EdgeContact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    b2DestroyContactOf<b2EdgeContact>(contact, allocator);
}

void b2EdgeContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const auto* edge = static_cast<const b2EdgeShape*>(m_fixtureA->GetShape());
    if (CollideAsEdge(manifold, edge, xfA, m_fixtureB->GetShape(), xfB))
        return;
    b2CircleShape circleB;
    b2PolygonShape segment, polygonB;
    segment.m_radius = edge->m_radius;
    segment.SetAsEdge(edge->m_vertex1, edge->m_vertex2);
    const b2Shape* b = StandInOf(m_fixtureB->GetShape(), 0, &circleB, &polygonB);
    CollideStandIns(manifold, &segment, xfA, b, xfB);
}

void b2ChainContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const auto* chain = static_cast<const b2ChainShape*>(m_fixtureA->GetShape());
    const b2Shape* other = m_fixtureB->GetShape();
    const bool thinEnough = other->GetType() == b2Shape::e_circle ||
                            (other->GetType() == b2Shape::e_polygon && b2_polygonRadius >= chain->m_radius &&
                             b2_polygonRadius >= other->m_radius);
    if (thinEnough)
    {
        b2EdgeShape edge;
        chain->GetChildEdge(&edge, m_indexA);
        CollideAsEdge(manifold, &edge, xfA, other, xfB);
        return;
    }
    b2CircleShape circleA, circleB;
    b2PolygonShape polygonA, polygonB;
    const b2Shape* a = StandInOf(chain, m_indexA, &circleA, &polygonA);
    const b2Shape* b = StandInOf(other, m_indexB, &circleB, &polygonB);
    CollideStandIns(manifold, a, xfA, b, xfB);
}

void b2Contact::AddType(b2ContactCreateFcn* createFcn, b2ContactDestroyFcn* destroyFcn, b2Shape::Type typeA,
                        b2Shape::Type typeB)
{
    s_registers[typeA][typeB] = {createFcn, destroyFcn, true};
    if (typeA != typeB)
        s_registers[typeB][typeA] = {createFcn, destroyFcn, false};
}

void b2Contact::InitializeRegisters()
{
    AddType(b2CircleContact::Create, b2CircleContact::Destroy, b2Shape::e_circle, b2Shape::e_circle);
    AddType(b2PolygonAndCircleContact::Create, b2PolygonAndCircleContact::Destroy, b2Shape::e_polygon,
            b2Shape::e_circle);
    AddType(b2PolygonContact::Create, b2PolygonContact::Destroy, b2Shape::e_polygon, b2Shape::e_polygon);
    AddType(b2CapsuleContact::Create, b2CapsuleContact::Destroy, b2Shape::e_capsule, b2Shape::e_circle);
    AddType(b2CapsuleContact::Create, b2CapsuleContact::Destroy, b2Shape::e_capsule, b2Shape::e_polygon);
    AddType(b2CapsuleContact::Create, b2CapsuleContact::Destroy, b2Shape::e_capsule, b2Shape::e_capsule);
    // Edges and chains meet every shape with area; never each other.
    AddType(b2EdgeContact::Create, b2EdgeContact::Destroy, b2Shape::e_edge, b2Shape::e_circle);
    AddType(b2EdgeContact::Create, b2EdgeContact::Destroy, b2Shape::e_edge, b2Shape::e_polygon);
    AddType(b2EdgeContact::Create, b2EdgeContact::Destroy, b2Shape::e_edge, b2Shape::e_capsule);
    AddType(b2ChainContact::Create, b2ChainContact::Destroy, b2Shape::e_chain, b2Shape::e_circle);
    AddType(b2ChainContact::Create, b2ChainContact::Destroy, b2Shape::e_chain, b2Shape::e_polygon);
    AddType(b2ChainContact::Create, b2ChainContact::Destroy, b2Shape::e_chain, b2Shape::e_capsule);
}

b2Contact* b2Contact::Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                             b2BlockAllocator* allocator)
{
    // Casts from job threads (the particle modules' batched queries) may make the first contact:
    // the table is filled once, by whichever thread comes first, the others waiting for it.
    static const bool s_registersInitialized = (InitializeRegisters(), true);
    (void)s_registersInitialized;
    const b2Shape::Type type1 = fixtureA->GetType();
    const b2Shape::Type type2 = fixtureB->GetType();
    b2ContactCreateFcn* createFcn = s_registers[type1][type2].createFcn;
    if (!createFcn)
        return nullptr;
    if (s_registers[type1][type2].primary)
        return createFcn(fixtureA, indexA, fixtureB, indexB, allocator);
    return createFcn(fixtureB, indexB, fixtureA, indexA, allocator);
}

void b2Contact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    b2Fixture* fixtureA = contact->m_fixtureA;
    b2Fixture* fixtureB = contact->m_fixtureB;
    if (contact->m_manifold.pointCount > 0 && !fixtureA->IsSensor() && !fixtureB->IsSensor())
    {
        fixtureA->GetBody()->WakeUp();
        fixtureB->GetBody()->WakeUp();
    }
    s_registers[fixtureA->GetType()][fixtureB->GetType()].destroyFcn(contact, allocator);
}

b2Contact::b2Contact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB)
{
    m_flags = e_enabledFlag;
    m_fixtureA = fixtureA;
    m_fixtureB = fixtureB;
    m_indexA = indexA;
    m_indexB = indexB;
    m_manifold.pointCount = 0;
    m_prev = nullptr;
    m_next = nullptr;
    m_nodeA = {nullptr, nullptr, nullptr, nullptr};
    m_nodeB = {nullptr, nullptr, nullptr, nullptr};
    m_toiCount = 0;
    m_toi = 0.0f;
    m_friction = std::sqrt(fixtureA->m_friction * fixtureB->m_friction);
    m_restitution = b2MaxT(fixtureA->m_restitution, fixtureB->m_restitution);
    m_tangentSpeed = 0.0f;
    m_manifold.radiusA = fixtureA->GetShape()->m_radius;
    m_manifold.radiusB = fixtureB->GetShape()->m_radius;
}

void b2Contact::GetWorldManifold(b2WorldManifold* worldManifold) const
{
    worldManifold->Initialize(&m_manifold, m_fixtureA->GetBody()->GetTransform(), m_manifold.radiusA,
                              m_fixtureB->GetBody()->GetTransform(), m_manifold.radiusB);
}

void b2Contact::Update(b2ContactListener* listener)
{
    const b2Manifold oldManifold = m_manifold;
    if ((m_flags & e_keepDisabledFlag) == 0)
        m_flags |= e_enabledFlag;
    const bool wasTouching = (m_flags & e_touchingFlag) != 0;
    const bool sensorA = m_fixtureA->IsSensor();
    const bool sensorB = m_fixtureB->IsSensor();
    const bool sensor = sensorA || sensorB;
    b2Body* bodyA = m_fixtureA->GetBody();
    b2Body* bodyB = m_fixtureB->GetBody();
    const b2Transform& xfA = bodyA->GetTransform();
    const b2Transform& xfB = bodyB->GetTransform();
    bool touching;
    if (sensor)
    {
        touching = b2TestOverlap(m_fixtureA->GetShape(), m_indexA, m_fixtureB->GetShape(), m_indexB, xfA, xfB);
        m_manifold.pointCount = 0;
    }
    else
    {
        m_manifold.radiusA = m_fixtureA->GetShape()->m_radius;
        m_manifold.radiusB = m_fixtureB->GetShape()->m_radius;
        Evaluate(&m_manifold, xfA, xfB);
        touching = m_manifold.pointCount > 0;
        for (int32_t i = 0; i < m_manifold.pointCount; ++i)
        {
            b2ManifoldPoint* mp2 = m_manifold.points + i;
            mp2->normalImpulse = 0.0f;
            mp2->tangentImpulse = 0.0f;
            const uint32_t id2 = mp2->id.key;
            for (int32_t j = 0; j < oldManifold.pointCount; ++j)
            {
                const b2ManifoldPoint* mp1 = oldManifold.points + j;
                if (mp1->id.key == id2)
                {
                    mp2->normalImpulse = mp1->normalImpulse;
                    mp2->tangentImpulse = mp1->tangentImpulse;
                    break;
                }
            }
        }
        if (touching != wasTouching)
        {
            bodyA->WakeUp();
            bodyB->WakeUp();
        }
    }
    if (touching)
        m_flags |= e_touchingFlag;
    else
        m_flags &= ~uint32_t(e_touchingFlag);
    if (listener)
    {
        if (!wasTouching && touching)
            listener->BeginContact(this);
        if (wasTouching && !touching)
            listener->EndContact(this);
        if (!sensor && touching)
            listener->PreSolve(this, &oldManifold);
    }
}
