/*
 * Builds the contact object for a pair of fixture children and keeps it current. The two shape
 * types index a table of create and destroy functions, and a pair found in a mirrored cell has its
 * fixtures swapped, so each Evaluate can cast the shapes without checking them. Update calls
 * Evaluate to refresh the manifold, carries impulses over from the old one by point id, and tells
 * the listener what changed. Create fills the table before its first lookup; Destroy reads the
 * same table to find the function that returns the memory.
 */
#include "Runtime/Physics2D/Solver/b2Contact.h"

#include <new>

#include "Runtime/Physics2D/Solver/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/b2WorldCallbacks.h"

namespace
{
// Indexed by the shape type of A, then of B. Static storage starts zeroed, so a pair that AddType
// never filled, such as edge against edge, has a null createFcn, which Create turns into no
// contact.
b2ContactRegister s_registers[b2Shape::e_typeCount][b2Shape::e_typeCount];

// The cast is unchecked. It holds because Create hands each class its fixtures in the order the
// class was registered with; registering a class with its two types reversed would read one shape
// as another.
template<typename T>
const T* ShapeOf(const b2Fixture* fixture)
{
    return static_cast<const T*>(fixture->m_shape);
}
} // namespace

// Construction is placed in allocator memory, so the object must go back through the Destroy of
// the same class and not through delete.
template<typename Derived>
b2Contact* b2ContactOfKind<Derived>::Create(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB,
                                            b2BlockAllocator* allocator)
{
    void* memory = allocator->Allocate(sizeof(Derived));
    return new (memory) Derived(fixtureA, indexA, fixtureB, indexB);
}

template<typename Derived>
void b2ContactOfKind<Derived>::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    // The destructor is called by hand because the storage belongs to the allocator. The size
    // given to Free has to match the one given to Allocate, which is why this is done per class
    // and not through the base pointer.
    static_cast<Derived*>(contact)->~Derived();
    allocator->Free(contact, sizeof(Derived));
}

// Made here for every class, so the engine's casts and the tests can call them directly.
template class b2ContactOfKind<b2CircleContact>;
template class b2ContactOfKind<b2PolygonAndCircleContact>;
template class b2ContactOfKind<b2PolygonContact>;
template class b2ContactOfKind<b2EdgeAndCircleContact>;
template class b2ContactOfKind<b2EdgeAndPolygonContact>;
template class b2ContactOfKind<b2ChainAndCircleContact>;
template class b2ContactOfKind<b2ChainAndPolygonContact>;
template class b2ContactOfKind<b2CapsuleContact>;
template class b2ContactOfKind<b2CapsuleAndCircleContact>;
template class b2ContactOfKind<b2PolygonAndCapsuleContact>;
template class b2ContactOfKind<b2EdgeAndCapsuleContact>;
template class b2ContactOfKind<b2ChainAndCapsuleContact>;

void b2CircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollideCircles(manifold, ShapeOf<b2CircleShape>(m_fixtureA), xfA, ShapeOf<b2CircleShape>(m_fixtureB), xfB);
}

void b2PolygonAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollidePolygonAndCircle(manifold, ShapeOf<b2PolygonShape>(m_fixtureA), xfA, ShapeOf<b2CircleShape>(m_fixtureB),
                              xfB, false);
}

void b2PolygonContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollidePolygons(manifold, ShapeOf<b2PolygonShape>(m_fixtureA), xfA, ShapeOf<b2PolygonShape>(m_fixtureB), xfB);
}

void b2EdgeAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollideEdgeAndCircle(manifold, ShapeOf<b2EdgeShape>(m_fixtureA), xfA, ShapeOf<b2CircleShape>(m_fixtureB), xfB);
}

void b2EdgeAndPolygonContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollideEdgeAndPolygon(manifold, ShapeOf<b2EdgeShape>(m_fixtureA), xfA, ShapeOf<b2PolygonShape>(m_fixtureB), xfB);
}

// The child edge is rebuilt on the stack for each evaluation, chosen by m_indexA, which the chain
// classes keep where the single-child classes store 0. It is still in the chain's own space, so
// xfA applies to it as to the whole chain.
void b2ChainAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2EdgeShape edge;
    ShapeOf<b2ChainShape>(m_fixtureA)->GetChildEdge(&edge, m_indexA);
    b2CollideEdgeAndCircle(manifold, &edge, xfA, ShapeOf<b2CircleShape>(m_fixtureB), xfB);
}

void b2ChainAndPolygonContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    const auto* chain = ShapeOf<b2ChainShape>(m_fixtureA);
    const auto* polygon = ShapeOf<b2PolygonShape>(m_fixtureB);
    // Equality passes, so shapes with exactly the skin radius keep the edge path. If either radius
    // is larger, say twice b2_polygonRadius, the code falls through to the polygon routine below.
    if (b2_polygonRadius >= chain->m_radius && b2_polygonRadius >= polygon->m_radius)
    {
        b2EdgeShape edge;
        chain->GetChildEdge(&edge, m_indexA);
        b2CollideEdgeAndPolygon(manifold, &edge, xfA, polygon, xfB);
        return;
    }
    b2PolygonShape segment;
    chain->GetChildEdge(&segment, m_indexA);
    b2CollidePolygons(manifold, &segment, xfA, polygon, xfB);
}

void b2CapsuleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollideCapsules(manifold, ShapeOf<b2CapsuleShape>(m_fixtureA), xfA, ShapeOf<b2CapsuleShape>(m_fixtureB), xfB);
}

void b2CapsuleAndCircleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollideCapsuleAndCircle(manifold, ShapeOf<b2CapsuleShape>(m_fixtureA), xfA, ShapeOf<b2CircleShape>(m_fixtureB),
                              xfB);
}

void b2PolygonAndCapsuleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollidePolygonAndCapsule(manifold, ShapeOf<b2PolygonShape>(m_fixtureA), xfA, ShapeOf<b2CapsuleShape>(m_fixtureB),
                               xfB);
}

void b2EdgeAndCapsuleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollideEdgeAndCapsule(manifold, ShapeOf<b2EdgeShape>(m_fixtureA), xfA, ShapeOf<b2CapsuleShape>(m_fixtureB), xfB);
}

void b2ChainAndCapsuleContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
{
    // The chain's child as the two-point polygon of its segment with the chain's radius.
    b2PolygonShape segment;
    ShapeOf<b2ChainShape>(m_fixtureA)->GetChildEdge(&segment, m_indexA);
    b2CollidePolygonAndCapsule(manifold, &segment, xfA, ShapeOf<b2CapsuleShape>(m_fixtureB), xfB);
}

// Fills the cells for both orders with the same two functions; primary records whether the
// caller's order is the order the class expects. Registering polygon with circle sets primary in
// [polygon][circle] and clears it in [circle][polygon].
void b2Contact::AddType(b2ContactCreateFcn* createFcn, b2ContactDestroyFcn* destroyFcn, b2Shape::Type typeA,
                        b2Shape::Type typeB)
{
    s_registers[typeA][typeB] = {createFcn, destroyFcn, true};
    // For equal types the second write would land on the same cell and clear primary, making
    // Create swap fixtures for no reason.
    if (typeA != typeB)
        s_registers[typeB][typeA] = {createFcn, destroyFcn, false};
}

// The first type of each call must be the kind that the class's Evaluate casts fixture A to. Each
// unordered pair is listed once, so the order of the calls has no effect. They fill 21 of the 25
// cells; the four left null are the pairs made of edges and chains alone.
void b2Contact::InitializeRegisters()
{
    AddType(b2CircleContact::Create, b2CircleContact::Destroy, b2Shape::e_circle, b2Shape::e_circle);
    AddType(b2PolygonAndCircleContact::Create, b2PolygonAndCircleContact::Destroy, b2Shape::e_polygon,
            b2Shape::e_circle);
    AddType(b2PolygonContact::Create, b2PolygonContact::Destroy, b2Shape::e_polygon, b2Shape::e_polygon);
    // Edges and chains meet every shape with area; never each other.
    AddType(b2EdgeAndCircleContact::Create, b2EdgeAndCircleContact::Destroy, b2Shape::e_edge, b2Shape::e_circle);
    AddType(b2EdgeAndPolygonContact::Create, b2EdgeAndPolygonContact::Destroy, b2Shape::e_edge, b2Shape::e_polygon);
    AddType(b2ChainAndCircleContact::Create, b2ChainAndCircleContact::Destroy, b2Shape::e_chain, b2Shape::e_circle);
    AddType(b2ChainAndPolygonContact::Create, b2ChainAndPolygonContact::Destroy, b2Shape::e_chain, b2Shape::e_polygon);
    AddType(b2CapsuleContact::Create, b2CapsuleContact::Destroy, b2Shape::e_capsule, b2Shape::e_capsule);
    AddType(b2CapsuleAndCircleContact::Create, b2CapsuleAndCircleContact::Destroy, b2Shape::e_capsule,
            b2Shape::e_circle);
    AddType(b2PolygonAndCapsuleContact::Create, b2PolygonAndCapsuleContact::Destroy, b2Shape::e_polygon,
            b2Shape::e_capsule);
    AddType(b2EdgeAndCapsuleContact::Create, b2EdgeAndCapsuleContact::Destroy, b2Shape::e_edge, b2Shape::e_capsule);
    AddType(b2ChainAndCapsuleContact::Create, b2ChainAndCapsuleContact::Destroy, b2Shape::e_chain, b2Shape::e_capsule);
}

// Returns null for a pair of kinds with no registered class. The fixtures of the new contact may
// be in the opposite order to the arguments, so the caller has to read them back from the contact
// before using A and B again.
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
    // Mirrored cell: a circle given as A and a polygon as B become polygon A and circle B. Each
    // child index moves with its fixture.
    return createFcn(fixtureB, indexB, fixtureA, indexA, allocator);
}

// Frees the contact without touching the world's or the bodies' lists, so it must be unlinked
// first. The fixtures and their bodies must still be alive, since both are read here.
void b2Contact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    b2Fixture* fixtureA = contact->m_fixtureA;
    b2Fixture* fixtureB = contact->m_fixtureB;
    // Manifold points mean the pair was pressing on each other. Losing that support has to wake
    // the bodies, or one asleep on top of the other would stay hanging in place. Sensors give no
    // support and so wake nothing.
    if (contact->m_manifold.pointCount > 0 && !fixtureA->IsSensor() && !fixtureB->IsSensor())
    {
        fixtureA->GetBody()->WakeUp();
        fixtureB->GetBody()->WakeUp();
    }
    // Both orders of a pair hold the same destroyFcn, so primary need not be consulted.
    s_registers[fixtureA->GetType()][fixtureB->GetType()].destroyFcn(contact, allocator);
}

b2Contact::b2Contact(b2Fixture* fixtureA, int32_t indexA, b2Fixture* fixtureB, int32_t indexB)
{
    // Enabled but not touching, so the first Update that finds a touch reports BeginContact.
    m_flags = e_enabledFlag;
    m_fixtureA = fixtureA;
    m_fixtureB = fixtureB;
    m_indexA = indexA;
    m_indexB = indexB;
    // The first Update copies this manifold as the old one; a count of zero keeps it from matching
    // ids in points that were not filled yet.
    m_manifold.pointCount = 0;
    m_prev = nullptr;
    m_next = nullptr;
    m_nodeA = {nullptr, nullptr, nullptr, nullptr};
    m_nodeB = {nullptr, nullptr, nullptr, nullptr};
    m_toiCount = 0;
    m_toi = 0.0f;
    // Geometric mean: 0.2 and 0.8 give 0.4, and a fixture with zero friction makes the pair
    // frictionless. Update does not mix these values again, so a later change to a fixture's
    // friction or restitution does not reach this contact through it.
    m_friction = std::sqrt(fixtureA->m_friction * fixtureB->m_friction);
    // The bouncier fixture decides: 0 and 0.5 give 0.5.
    m_restitution = b2MaxT(fixtureA->m_restitution, fixtureB->m_restitution);
    m_tangentSpeed = 0.0f;
    m_manifold.radiusA = fixtureA->GetShape()->m_radius;
    m_manifold.radiusB = fixtureB->GetShape()->m_radius;
}

// Takes the radii stored in the manifold and not those of the shapes, so that they agree with the
// points Evaluate produced.
void b2Contact::GetWorldManifold(b2WorldManifold* worldManifold) const
{
    worldManifold->Initialize(&m_manifold, m_fixtureA->GetBody()->GetTransform(), m_manifold.radiusA,
                              m_fixtureB->GetBody()->GetTransform(), m_manifold.radiusB);
}

// Refreshes the manifold and touching state from the bodies' present transforms, then reports the
// change. The listener may be null.
void b2Contact::Update(b2ContactListener* listener)
{
    // A full copy, because Evaluate overwrites m_manifold in place while the impulse matching and
    // PreSolve still need the previous points.
    const b2Manifold oldManifold = m_manifold;
    // A contact disabled through SetEnabled(false) is enabled again by the next Update, unless
    // e_keepDisabledFlag is set.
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
        // A sensor needs only a yes or no, so the shapes are tested for overlap and the manifold
        // is left without points. Touching is then known from the flag alone, not from pointCount.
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
            // The id names the features that made the point, so the same physical point is found
            // even if its place in the array changed. With old ids 5 and 9 holding impulses 2 and
            // 3, and new ids 9 and 4, point 9 gets 3 and point 4 starts at 0. The solver uses
            // these values to warm start.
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
        // Only a change of state wakes the bodies. Waking them on every touching update would keep
        // a resting pile from falling asleep. Sensors do not reach this test.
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
    // The touching flag is already updated, so IsTouching gives the new state inside the
    // callbacks. PreSolve comes last and after the enabled flag was restored, so a listener that
    // disables the contact there has its choice stand until the next Update.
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
