/*
 * Binds a private copy of a shape to a body and keeps the broad phase informed of where each child
 * of that shape is. A fixture goes through Create, then CreateProxies, then Synchronize as the
 * body moves, then DestroyProxies and finally Destroy. The proxy array lives from Create to
 * Destroy, while m_proxyCount tells how many entries are registered, so the loops over proxies do
 * nothing for an unregistered fixture. Changes to the filter go through Refilter, which reaches
 * existing contacts through the body and possible new ones through the broad phase.
 */
#include "Runtime/Physics2D/Solver/b2Fixture.h"

#include "Runtime/Physics2D/Solver/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2BroadPhase.h"
#include "Runtime/Physics2D/Solver/b2Contact.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"
#include "Runtime/Physics2D/Solver/b2World.h"

// Leaves an empty shell that holds no memory; Create does the real setup because it needs the
// allocator.
b2Fixture::b2Fixture()
{
    m_density = 0.0f;
    m_next = nullptr;
    m_body = nullptr;
    m_shape = nullptr;
    m_friction = 0.0f;
    m_restitution = 0.0f;
    m_proxies = nullptr;
    m_proxyCount = 0;
    m_isSensor = false;
    m_userData = nullptr;
}

void b2Fixture::Create(b2BlockAllocator* allocator, b2Body* body, const b2FixtureDef* def)
{
    m_userData = def->userData;
    m_friction = def->friction;
    m_restitution = def->restitution;
    m_body = body;
    m_next = nullptr;
    m_filter = def->filter;
    m_isSensor = def->isSensor;
    // The fixture owns this clone, so the caller's definition and its shape may go away once
    // Create returns.
    m_shape = def->shape->Clone(allocator);
    const int32_t childCount = m_shape->GetChildCount();
    // The array is sized by the child count here and is never resized; CreateProxies relies on
    // that room being there.
    m_proxies = static_cast<b2FixtureProxy*>(allocator->Allocate(childCount * int32_t(sizeof(b2FixtureProxy))));
    for (int32_t i = 0; i < childCount; ++i)
    {
        m_proxies[i].fixture = nullptr;
        m_proxies[i].proxyId = b2BroadPhase::e_nullProxy;
    }
    // Stays 0 although the array is allocated: nothing is registered with the broad phase yet.
    m_proxyCount = 0;
    m_density = def->density;
    m_massData = b2MassData();
}

// Returns the proxy array and the shape to the allocator. DestroyProxies has to run first, because
// the broad phase was handed pointers into the array freed here.
void b2Fixture::Destroy(b2BlockAllocator* allocator)
{
    // The array's size is recomputed from the shape, so the array must be freed while the shape
    // still exists.
    const int32_t childCount = m_shape->GetChildCount();
    allocator->Free(m_proxies, childCount * int32_t(sizeof(b2FixtureProxy)));
    m_proxies = nullptr;
    // The allocator needs the exact size of each block and the shape was built by placement new,
    // so each case casts to the concrete type, runs its destructor by hand and frees that type's
    // size. A new shape type needs its own case here.
    switch (m_shape->m_type)
    {
    case b2Shape::e_circle:
    {
        b2CircleShape* s = static_cast<b2CircleShape*>(m_shape);
        s->~b2CircleShape();
        allocator->Free(s, sizeof(b2CircleShape));
        break;
    }
    case b2Shape::e_edge:
    {
        b2EdgeShape* s = static_cast<b2EdgeShape*>(m_shape);
        s->~b2EdgeShape();
        allocator->Free(s, sizeof(b2EdgeShape));
        break;
    }
    case b2Shape::e_polygon:
    {
        b2PolygonShape* s = static_cast<b2PolygonShape*>(m_shape);
        s->~b2PolygonShape();
        allocator->Free(s, sizeof(b2PolygonShape));
        break;
    }
    case b2Shape::e_capsule:
    {
        b2CapsuleShape* s = static_cast<b2CapsuleShape*>(m_shape);
        s->~b2CapsuleShape();
        allocator->Free(s, sizeof(b2CapsuleShape));
        break;
    }
    case b2Shape::e_chain:
    {
        b2ChainShape* s = static_cast<b2ChainShape*>(m_shape);
        s->~b2ChainShape();
        allocator->Free(s, sizeof(b2ChainShape));
        break;
    }
    default:
        break;
    }
    m_shape = nullptr;
}

// Registers one proxy per child at the given transform. It must not run twice without
// DestroyProxies between, since the second run would overwrite the ids needed to remove the first
// proxies.
void b2Fixture::CreateProxies(b2BroadPhase* broadPhase, const b2Transform& xf)
{
    m_proxyCount = m_shape->GetChildCount();
    for (int32_t i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        m_shape->ComputeAABB(&proxy->aabb, xf, i, true);
        // The broad phase receives the address of this array entry, so entries must stay in place
        // while registered.
        proxy->proxyId = broadPhase->CreateProxy(proxy->aabb, proxy);
        proxy->fixture = this;
        proxy->childIndex = i;
    }
}

void b2Fixture::DestroyProxies(b2BroadPhase* broadPhase)
{
    for (int32_t i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        broadPhase->DestroyProxy(proxy->proxyId);
        // The entry itself is kept, so a later CreateProxies can fill it again without allocating.
        proxy->proxyId = b2BroadPhase::e_nullProxy;
    }
    m_proxyCount = 0;
}

// Refreshes the proxies after the body moved from xf1 to xf2.
void b2Fixture::Synchronize(b2BroadPhase* broadPhase, const b2Transform& xf1, const b2Transform& xf2)
{
    for (int32_t i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        b2AABB aabb1, aabb2;
        m_shape->ComputeAABB(&aabb1, xf1, proxy->childIndex, true);
        m_shape->ComputeAABB(&aabb2, xf2, proxy->childIndex, true);
        // The box is the union of the start and end boxes, so that a fast body still meets what
        // lies between. A child spanning x 0 to 1 that ends at 3 to 4 gets a box from 0 to 4.
        proxy->aabb.Combine(aabb1, aabb2);
        // Only the translation is passed on as displacement; rotation shows up solely in the
        // combined box.
        const b2Vec2 displacement = xf2.p - xf1.p;
        broadPhase->MoveProxy(proxy->proxyId, proxy->aabb, displacement);
    }
}

void b2Fixture::SetFilterData(const b2Filter& filter)
{
    m_filter = filter;
    Refilter();
}

// Makes a changed filter take effect on pairs that already exist and on pairs that do not. A
// fixture without a body has neither, so it returns at once.
void b2Fixture::Refilter()
{
    if (!m_body)
        return;
    for (b2ContactEdge* edge = m_body->GetContactList(); edge; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        // The list holds the contacts of the whole body, so those belonging to its other fixtures
        // are skipped.
        if (contact->GetFixtureA() == this || contact->GetFixtureB() == this)
            contact->FlagForFiltering();
    }
    b2World* world = m_body->GetWorld();
    if (!world)
        return;
    // Touching the proxies lets the broad phase look again at overlaps that the old filter had
    // kept from becoming contacts.
    b2BroadPhase* broadPhase = &world->m_contactManager.m_broadPhase;
    for (int32_t i = 0; i < m_proxyCount; ++i)
        broadPhase->TouchProxy(m_proxies[i].proxyId);
}

void b2Fixture::SetSensor(bool sensor)
{
    // Setting the same value again returns before the wake, so it does not disturb a sleeping
    // body.
    if (sensor == m_isSensor)
        return;
    m_body->WakeUp();
    m_isSensor = sensor;
}

bool b2Fixture::TestPoint(const b2Vec2& p) const
{
    // The point is in world space; the body's current transform places the shape.
    return m_shape->TestPoint(m_body->GetTransform(), p);
}

bool b2Fixture::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, int32_t childIndex) const
{
    return m_shape->RayCast(output, input, m_body->GetTransform(), childIndex);
}

void b2Fixture::Dump(int32_t bodyIndex)
{
    // The %.15le conversion is followed by a literal f, so 0.5 prints as 5.000000000000000e-01f, a
    // valid float literal. The user data pointer is not written.
    b2Log("    b2FixtureDef fd;\n");
    b2Log("    fd.friction = %.15lef;\n", double(m_friction));
    b2Log("    fd.restitution = %.15lef;\n", double(m_restitution));
    b2Log("    fd.density = %.15lef;\n", double(m_density));
    b2Log("    fd.isSensor = bool(%d);\n", int(m_isSensor));
    b2Log("    fd.filter.categoryBits = uint16(%d);\n", int(m_filter.categoryBits));
    b2Log("    fd.filter.maskBits = uint16(%d);\n", int(m_filter.maskBits));
    b2Log("    fd.filter.groupIndex = int16(%d);\n", int(m_filter.groupIndex));
    switch (m_shape->m_type)
    {
    case b2Shape::e_circle:
    {
        const b2CircleShape* circle = static_cast<const b2CircleShape*>(m_shape);
        b2Log("    b2CircleShape shape;\n");
        b2Log("    shape.m_radius = %.15lef;\n", double(circle->m_radius));
        b2Log("    shape.m_p.Set(%.15lef, %.15lef);\n", double(circle->m_p.x), double(circle->m_p.y));
        break;
    }
    case b2Shape::e_polygon:
    {
        const b2PolygonShape* polygon = static_cast<const b2PolygonShape*>(m_shape);
        b2Log("    b2PolygonShape shape;\n");
        // The emitted array has the maximum size, but only the first m_count entries are assigned
        // and passed to Set.
        b2Log("    b2Vec2 vs[%d];\n", b2_maxPolygonVertices);
        for (int32_t i = 0; i < polygon->m_count; ++i)
            b2Log("    vs[%d].Set(%.15lef, %.15lef);\n", i, double(polygon->m_vertices[i].x),
                  double(polygon->m_vertices[i].y));
        b2Log("    shape.Set(vs, %d);\n", polygon->m_count);
        break;
    }
    case b2Shape::e_edge:
    {
        const b2EdgeShape* edge = static_cast<const b2EdgeShape*>(m_shape);
        b2Log("    b2EdgeShape shape;\n");
        b2Log("    shape.m_radius = %.15lef;\n", double(edge->m_radius));
        b2Log("    shape.m_vertex0.Set(%.15lef, %.15lef);\n", double(edge->m_vertex0.x), double(edge->m_vertex0.y));
        // The vertices are assigned as fields instead of through Set, which would clear the two
        // neighbour flags written below.
        b2Log("    shape.m_vertex1.Set(%.15lef, %.15lef);\n", double(edge->m_vertex1.x), double(edge->m_vertex1.y));
        b2Log("    shape.m_vertex2.Set(%.15lef, %.15lef);\n", double(edge->m_vertex2.x), double(edge->m_vertex2.y));
        b2Log("    shape.m_vertex3.Set(%.15lef, %.15lef);\n", double(edge->m_vertex3.x), double(edge->m_vertex3.y));
        b2Log("    shape.m_hasVertex0 = bool(%d);\n", int(edge->m_hasVertex0));
        b2Log("    shape.m_hasVertex3 = bool(%d);\n", int(edge->m_hasVertex3));
        break;
    }
    case b2Shape::e_chain:
    {
        const b2ChainShape* chain = static_cast<const b2ChainShape*>(m_shape);
        b2Log("    b2ChainShape shape;\n");
        b2Log("    b2Vec2 vs[%d];\n", chain->m_count);
        for (int32_t i = 0; i < chain->m_count; ++i)
            b2Log("    vs[%d].Set(%.15lef, %.15lef);\n", i, double(chain->m_vertices[i].x),
                  double(chain->m_vertices[i].y));
        b2Log("    shape.CreateChain(vs, %d);\n", chain->m_count);
        // The end neighbours are written after the CreateChain call, so they apply to a chain that
        // already has its vertices.
        b2Log("    shape.m_prevVertex.Set(%.15lef, %.15lef);\n", double(chain->m_prevVertex.x),
              double(chain->m_prevVertex.y));
        b2Log("    shape.m_nextVertex.Set(%.15lef, %.15lef);\n", double(chain->m_nextVertex.x),
              double(chain->m_nextVertex.y));
        b2Log("    shape.m_hasPrevVertex = bool(%d);\n", int(chain->m_hasPrevVertex));
        b2Log("    shape.m_hasNextVertex = bool(%d);\n", int(chain->m_hasNextVertex));
        break;
    }
    case b2Shape::e_capsule:
    {
        // The caps, radius and inner-polygon flag are the whole capsule: the text rebuilds it as is.
        const b2CapsuleShape* capsule = static_cast<const b2CapsuleShape*>(m_shape);
        b2Log("    b2CapsuleShape shape;\n");
        b2Log("    shape.m_radius = %.15lef;\n", double(capsule->m_radius));
        b2Log("    shape.m_cap1.Set(%.15lef, %.15lef);\n", double(capsule->m_cap1.x), double(capsule->m_cap1.y));
        b2Log("    shape.m_cap2.Set(%.15lef, %.15lef);\n", double(capsule->m_cap2.x), double(capsule->m_cap2.y));
        b2Log("    shape.m_hasInnerPolygon = bool(%d);\n", int(capsule->m_hasInnerPolygon));
        break;
    }
    default:
        return;
    }
    b2Log("\n");
    b2Log("    fd.shape = &shape;\n");
    b2Log("\n");
    // The body number comes from the caller and must match the index under which the text created
    // that body.
    b2Log("    bodies[%d]->CreateFixture(&fd);\n", bodyIndex);
}
