// The 2D physics manager's queries: rays and lines, casts of a circle, box, capsule or a collider's
// shapes, 3D rays crossing the 2D world, and overlaps of a point, circle, box or capsule, each run
// by a short-lived query object of its kind. Every query filters its candidates alike (triggers,
// the ignored collider, the layer mask, the depth range) and reads the world without waking or
// moving a body. Search boxes without numbers search nothing.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Math/Plane.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Modules/Interfaces/BatchedRaycast.h"
#include "Runtime/Core/Modules/Interfaces/IRaycast.h"
#include "Runtime/Meshes/Geometry/Intersection.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2Collision.h"
#include "Runtime/Physics2D/Solver/b2Contact.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Solver/b2Shape.h"
#include "Runtime/Physics2D/Solver/b2TimeOfImpact.h"
#include "Runtime/Physics2D/Solver/b2World.h"

namespace
{
constexpr float kMaxFloat = 3.4028235e38f;
// An unlimited query reaches this far.
constexpr float kInfiniteDistance = 100000.0f;
// Segments shorter than this (squared) are no ray.
constexpr float kMinSegmentSquared = 1.4210855e-14f;

// Read afresh for every candidate rather than stored in the query. Without a settings object it
// answers true, so triggers count as candidates.
bool QueriesHitTriggers()
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings == nullptr || settings->GetQueriesHitTriggers();
}

// Without a settings object this is true as well, so a ray or cast that begins inside a collider
// reports it. The query objects OR it with their own startInside argument, so an argument of false
// cannot switch the setting off.
bool QueriesStartInColliders()
{
    const Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    return settings == nullptr || settings->GetQueriesStartInColliders();
}

// Puts the bounds in ascending order, so callers may give them either way round: 5 and -2 become
// -2 and 5. GetRayIntersectionAll relies on this when it passes the z of a ray's two ends. Running
// it again on ordered bounds changes nothing that matters, which lets Raycast2DQuery hand its own
// bounds on to an overlap query.
void NormaliseDepths(float& minDepth, float& maxDepth)
{
    if (minDepth == -std::numeric_limits<float>::infinity())
        minDepth = -kMaxFloat;
    if (maxDepth == std::numeric_limits<float>::infinity())
        maxDepth = kMaxFloat;
    // Written as a negation, so equal bounds are swapped too, which is harmless.
    if (!(minDepth < maxDepth))
        std::swap(minDepth, maxDepth);
}

// A zero vector gives zero instead of a division by zero, and so does one whose length is NaN,
// because the comparison is then false. The callers multiply the result by a distance, so a zero
// direction leaves the end of the segment at its start.
Vector2f Normalised(const Vector2f& v)
{
    const float length = Magnitude(v);
    return length > 0.0f ? Vector2f(v.x / length, v.y / length) : Vector2f(0.0f, 0.0f);
}

// Needs a collider with a game object. PassesColliderFilter checks that before it calls this, and
// the depth sorts run only on colliders that came through that filter.
float DepthOf(const Collider2D& collider)
{
    return collider.GetGameObject().QueryComponentTransform()->GetPosition().z;
}

// The filter after the trigger test: a live collider that is not ignored, on a layer of the mask,
// within the depths.
bool PassesColliderFilter(const Collider2D* collider, const Collider2D* ignore, int layerMask, float minDepth,
                          float maxDepth)
{
    // The null tests come first because everything below dereferences the collider and its object.
    if (collider == nullptr || collider == ignore || collider->GetGameObjectPtr() == nullptr)
        return false;
    // The mask holds one bit per layer: layer 8 passes when bit 256 is set. Masking with 31 keeps
    // the shift within the width of an int.
    if ((layerMask & (1 << (collider->GetGameObject().GetLayer() & 31))) == 0)
        return false;
    // Both bounds are inclusive. The negated comparisons mean that a bound or a depth that is NaN
    // excludes nothing.
    const float z = DepthOf(*collider);
    return !(z > maxDepth) && !(z < minDepth);
}

// A capsule from its size and direction (0 vertical, 1 horizontal), turned by angle (radians) about
// centre.
void MakeCapsule(b2CapsuleShape& capsule, const Vector2f& centre, const Vector2f& size, int direction, float angle)
{
    // The round ends take half the size across the capsule and the middle takes what is left of
    // the length. A vertical 1 by 3 capsule passes 0.5 and 2; a vertical 2 by 1 one has no length
    // left, so it passes 1 and the floor of 1e-4 and is practically a circle. The floors keep
    // degenerate sizes from reaching the shape as zero or negative extents.
    const float width = std::max(size.x, 1e-4f);
    const float height = std::max(size.y, 1e-4f);
    if (direction == 0)
        capsule.SetByExtentsY(width * 0.5f, std::max(height - width, 1e-4f), b2Vec2(centre.x, centre.y), angle);
    else
        capsule.SetByExtentsX(height * 0.5f, std::max(width - height, 1e-4f), b2Vec2(centre.x, centre.y), angle);
}
// Orders of hits and colliders by their colliders' transform z: towards +z, towards -z, and for
// overlaps lowest first.
struct RayHitsByDepthComparitor
{
    // The order in which a ray travelling towards +z meets the colliders. Both hits must hold a
    // collider, as it is dereferenced unchecked.
    bool operator()(const RaycastHit2D& a, const RaycastHit2D& b) const
    {
        return DepthOf(*a.collider) < DepthOf(*b.collider);
    }
};
struct RayHitsByInverseDepthComparitor
{
    // The mirror of the order above, for a ray travelling towards -z, so that the front of the
    // list is again the first collider met.
    bool operator()(const RaycastHit2D& a, const RaycastHit2D& b) const
    {
        return DepthOf(*a.collider) > DepthOf(*b.collider);
    }
};
// Sorting with this is what lets FirstOf return the collider of lowest z, and what decides which
// colliders BatchIntersect keeps when there are too many. Colliders of equal depth come in no
// particular order, since std::sort is not stable.
struct ColliderHitsByDepthComparitor
{
    bool operator()(const Collider2D* a, const Collider2D* b) const { return DepthOf(*a) < DepthOf(*b); }
};

// The overlap queries' common part: the candidate filter, one report per collider, the test of a
// fixture against the query shape (a point when there is none), and the depth order. Each kind
// places its shape in world space and gives the box to search.
class OverlapQuery2DBase : public b2QueryCallback
{
public:
    OverlapQuery2DBase(int layerMask, float minDepth, float maxDepth, Collider2D* ignore,
                       Physics2DManager::ColliderArray& output)
        : m_LayerMask(layerMask), m_MinDepth(minDepth), m_MaxDepth(maxDepth), m_Ignore(ignore), m_Output(output)
    {
        NormaliseDepths(m_MinDepth, m_MaxDepth);
    }

    // Called by the tree walk for each fixture whose box meets the search box. The cheap filters
    // come before the exact shape test, and every path returns true, which tells the world to go
    // on: an overlap query wants all colliders, not the first.
    bool ReportFixture(b2Fixture* fixture) override
    {
        if (fixture->IsSensor() && !QueriesHitTriggers())
            return true;
        Collider2D* collider = static_cast<Collider2D*>(fixture->GetUserData());
        if (!PassesColliderFilter(collider, m_Ignore, m_LayerMask, m_MinDepth, m_MaxDepth))
            return true;
        // A collider can own several fixtures. Once one of them has hit, the others are skipped; a
        // fixture that missed adds nothing to the output, so the collider's remaining fixtures
        // still get their turn.
        if (std::find(m_Output.begin(), m_Output.end(), collider) != m_Output.end())
            return true;
        const b2Transform& xf = fixture->GetBody()->GetTransform();
        bool hit = false;
        if (m_Shape == nullptr)
            hit = fixture->GetShape()->TestPoint(xf, m_Point);
        else
        {
            // The query shape was built with its centre and angle in world coordinates, so its own
            // transform is the identity and only the fixture's body transform places anything. The
            // loop covers shapes made of several children and stops at the first child that
            // overlaps.
            b2Transform identity;
            identity.SetIdentity();
            const int32_t children = fixture->GetShape()->GetChildCount();
            for (int32_t child = 0; child < children && !hit; ++child)
                hit = b2TestOverlap(m_Shape, 0, fixture->GetShape(), child, identity, xf);
        }
        if (hit)
            m_Output.push_back(collider);
        return true;
    }

protected:
    // A null m_Shape is the signal to ReportFixture to use the point test, so it is set here
    // explicitly. The search box has no area: both corners are the point itself.
    int RunPoint(const b2Vec2& point)
    {
        m_Shape = nullptr;
        m_Point = point;
        b2AABB box;
        box.lowerBound = point;
        box.upperBound = point;
        return Run(box);
    }
    // Keeps the address of the shape during the walk, so the shape must outlive the call; the
    // derived queries pass a member of their own.
    int RunShape(const b2Shape& shape)
    {
        m_Shape = &shape;
        b2Transform identity;
        identity.SetIdentity();
        b2AABB box;
        shape.ComputeAABB(&box, identity, 0, true);
        return Run(box);
    }

private:
    // Both entry points end here, after the shape or point has been stored. The output is cleared
    // even when the box is invalid or there is no world, so the caller gets an empty array and 0
    // rather than earlier contents.
    int Run(const b2AABB& box)
    {
        m_Output.clear();
        // A box without numbers would only walk the tree for nothing.
        if (box.lowerBound.IsValid() && box.upperBound.IsValid())
            if (const b2World* world = GetPhysicsWorld2D())
                world->QueryAABB(this, box);
        std::sort(m_Output.begin(), m_Output.end(), ColliderHitsByDepthComparitor());
        return int(m_Output.size());
    }

    int m_LayerMask;
    float m_MinDepth;
    float m_MaxDepth;
    Collider2D* m_Ignore;
    // The caller's array, written in place. It must stay alive as long as the query object.
    Physics2DManager::ColliderArray& m_Output;
    // Null means that the query is a point test against m_Point.
    const b2Shape* m_Shape = nullptr;
    b2Vec2 m_Point;
};

class OverlapPointQuery2D : public OverlapQuery2DBase
{
public:
    OverlapPointQuery2D(const Vector2f& point, int layerMask, float minDepth, float maxDepth, Collider2D* ignore,
                        Physics2DManager::ColliderArray& output)
        : OverlapQuery2DBase(layerMask, minDepth, maxDepth, ignore, output), m_QueryPoint(point.x, point.y)
    {
    }
    int RunQuery() { return RunPoint(m_QueryPoint); }

private:
    b2Vec2 m_QueryPoint;
};

// A radius below 1e-5 tests the centre as a point.
class OverlapCircleQuery2D : public OverlapQuery2DBase
{
public:
    // The test for point mode is negated so that a NaN or negative radius also falls back to the
    // centre point instead of building a circle from it.
    OverlapCircleQuery2D(const Vector2f& centre, float radius, int layerMask, float minDepth, float maxDepth,
                         Collider2D* ignore, Physics2DManager::ColliderArray& output)
        : OverlapQuery2DBase(layerMask, minDepth, maxDepth, ignore, output), m_PointMode(!(radius >= 1e-5f))
    {
        m_Circle.m_p.Set(centre.x, centre.y);
        m_Circle.m_radius = radius;
    }
    int RunQuery() { return m_PointMode ? RunPoint(m_Circle.m_p) : RunShape(m_Circle); }

private:
    b2CircleShape m_Circle;
    bool m_PointMode;
};

// Sizes raised to 1e-4; the angle in radians.
class OverlapBoxQuery2D : public OverlapQuery2DBase
{
public:
    OverlapBoxQuery2D(const Vector2f& centre, const Vector2f& size, float angle, int layerMask, float minDepth,
                      float maxDepth, Collider2D* ignore, Physics2DManager::ColliderArray& output)
        : OverlapQuery2DBase(layerMask, minDepth, maxDepth, ignore, output)
    {
        // SetAsBox takes half extents: a size of 2 by 0 becomes 1 by 0.00005, a thin sliver that
        // can still overlap something.
        m_Box.SetAsBox(std::max(size.x, 1e-4f) * 0.5f, std::max(size.y, 1e-4f) * 0.5f, b2Vec2(centre.x, centre.y),
                       angle);
    }
    int RunQuery() { return RunShape(m_Box); }

private:
    b2PolygonShape m_Box;
};

class OverlapCapsuleQuery2D : public OverlapQuery2DBase
{
public:
    OverlapCapsuleQuery2D(const Vector2f& centre, const Vector2f& size, int direction, float angle, int layerMask,
                          float minDepth, float maxDepth, Collider2D* ignore, Physics2DManager::ColliderArray& output)
        : OverlapQuery2DBase(layerMask, minDepth, maxDepth, ignore, output)
    {
        MakeCapsule(m_Capsule, centre, size, direction, angle);
    }
    int RunQuery() { return RunShape(m_Capsule); }

private:
    b2CapsuleShape m_Capsule;
};

// Every collider along the whole segment, each at its smallest fraction, in fraction order.
class Raycast2DQuery : public b2RayCastCallback
{
public:
    Raycast2DQuery(int layerMask, float minDepth, float maxDepth, Collider2D* ignore, const Vector2f& start,
                   const Vector2f& end, Physics2DManager::HitArray& output)
        : m_LayerMask(layerMask), m_MinDepth(minDepth), m_MaxDepth(maxDepth), m_Ignore(ignore), m_Start(start),
          m_End(end), m_Output(output)
    {
        NormaliseDepths(m_MinDepth, m_MaxDepth);
    }

    // Runs in two stages. The colliders that contain the start point are added first, then the
    // world ray adds what it meets on the way, merging with the entries already there. The output
    // is not cleared here, which gives the ray and line queries their appending behaviour.
    int RunQuery(bool startInside)
    {
        // A segment too short to have a direction skips the world ray and reports only the
        // colliders around its start. Their normal is then zero instead of pointing back along the
        // segment.
        const float lengthSquared = SqrMagnitude(m_End - m_Start);
        if (startInside || QueriesStartInColliders())
        {
            // The overlap query clears and sorts its own array, so it works on a temporary one. It
            // gets the same mask, depths and ignored collider, so both stages agree on which
            // colliders qualify.
            Physics2DManager::ColliderArray inside(kMemTempAlloc);
            OverlapPointQuery2D overlap(m_Start, m_LayerMask, m_MinDepth, m_MaxDepth, m_Ignore, inside);
            overlap.RunQuery();
            const Vector2f back =
                lengthSquared > kMinSegmentSquared ? Normalised(m_Start - m_End) : Vector2f(0.0f, 0.0f);
            for (Collider2D* collider : inside)
            {
                // A start hit sits at the start point itself, and its fraction and distance keep
                // the values a new RaycastHit2D has.
                RaycastHit2D hit;
                hit.centroid = m_Start;
                hit.point = m_Start;
                hit.normal = back;
                hit.collider = collider;
                m_Output.push_back(hit);
            }
        }
        if (lengthSquared > kMinSegmentSquared)
            if (const b2World* world = GetPhysicsWorld2D())
                world->RayCast(this, b2Vec2(m_Start.x, m_Start.y), b2Vec2(m_End.x, m_End.y));
        if (!m_Output.empty())
            std::sort(m_Output.begin(), m_Output.end());
        return int(m_Output.size());
    }

    // The return value steers the solver's ray: -1 leaves this fixture out and goes on, 1 goes on
    // with the ray at its full length. Returning the fraction would shorten the ray to this hit
    // and lose the colliders behind it, and 0 would end the walk.
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        if (fixture->IsSensor() && !QueriesHitTriggers())
            return -1.0f;
        Collider2D* collider = static_cast<Collider2D*>(fixture->GetUserData());
        if (collider != nullptr && collider == m_Ignore)
            return 1.0f;
        if (!PassesColliderFilter(collider, m_Ignore, m_LayerMask, m_MinDepth, m_MaxDepth))
            return -1.0f;
        RaycastHit2D hit;
        hit.centroid = Vector2f(point.x, point.y);
        hit.point = hit.centroid;
        hit.normal = Vector2f(normal.x, normal.y);
        hit.fraction = fraction;
        hit.distance = fraction > 0.0f ? Magnitude(hit.point - m_Start) : 0.0f;
        hit.collider = collider;
        // The tree reports fixtures in no order of distance, and one collider may be met through
        // several fixtures or children. The held entry is replaced only by a nearer one: after
        // 0.6, a report at 0.3 takes its place and one at 0.8 is dropped.
        for (RaycastHit2D& held : m_Output)
            if (held.collider == collider)
            {
                if (held.fraction > fraction)
                    held = hit;
                return 1.0f;
            }
        m_Output.push_back(hit);
        // Never clipping keeps every collider along the segment in reach.
        return 1.0f;
    }

private:
    int m_LayerMask;
    float m_MinDepth;
    float m_MaxDepth;
    Collider2D* m_Ignore;
    Vector2f m_Start;
    Vector2f m_End;
    Physics2DManager::HitArray& m_Output;
};

// A shape swept from start to end at a fixed angle: every collider it meets, at the fraction of
// its first touch, nearest first. Each kind supplies its cast shape, centred on its own origin;
// the shape, the depths, the transforms, the swept box and the sweep are set up on the first run.
class Cast2DQueryBase : public b2QueryProxyCallback
{
public:
    Cast2DQueryBase(const Vector2f& start, const Vector2f& end, float angle, int layerMask, float minDepth,
                    float maxDepth, Collider2D* ignore, bool ignoreSiblings, Physics2DManager::HitArray& output)
        : m_Start(start.x, start.y), m_End(end.x, end.y), m_Angle(angle), m_LayerMask(layerMask), m_MinDepth(minDepth),
          m_MaxDepth(maxDepth), m_Ignore(ignore), m_Output(output)
    {
        // Siblings are the fixtures on the ignored collider's body (the ground for one without any).
        if (ignoreSiblings && ignore != nullptr)
            m_IgnoredBody =
                ignore->GetShapeCount() > 0 ? ignore->GetFixtures()[0]->GetBody() : GetPhysicsGroundBody2D();
        m_Fixture.m_body = nullptr;
        m_Fixture.m_userData = nullptr;
        m_Fixture.m_isSensor = false;
    }
    // The shape is borrowed. Derived members are destroyed before this destructor runs, so a shape
    // held by the derived class is already gone; the pointer is cleared before the fixture member
    // itself is destroyed.
    ~Cast2DQueryBase() override { m_Fixture.m_shape = nullptr; }
    // A copy would keep pointers to the shape inside the object it was copied from.
    Cast2DQueryBase(const Cast2DQueryBase&) = delete;
    Cast2DQueryBase& operator=(const Cast2DQueryBase&) = delete;

protected:
    // Called from the first RunQuery and not from the constructor, because the derived class's
    // members do not exist yet while the base is being constructed. The returned shape must live
    // as long as the query, which keeps its address.
    virtual const b2Shape& InitializeCastShape() = 0;

public:
    // startInside adds to the settings' flag; the public casts pass false.
    int RunQuery(bool startInside)
    {
        // The setup is kept for later runs of the same object, so the shape, the segment and the
        // depths are fixed once the first run has begun.
        if (!m_Initialized)
            InitializeQuery();
        // Casts replace the output, unlike Raycast2DQuery, which appends. ColliderCastAll
        // therefore runs its casts into a scratch array and merges that after each one.
        m_Output.clear();
        m_Contacts.clear();
        // A segment without numbers would only walk the tree for nothing.
        if (m_SearchBox.lowerBound.IsValid() && m_SearchBox.upperBound.IsValid())
            if (const b2World* world = GetPhysicsWorld2D())
                world->QueryProxyAABB(this, m_SearchBox);
        // The walk has only gathered the candidates whose boxes meet the swept box; whether and
        // when they are touched is worked out below.
        if (m_Contacts.empty())
            return 0;
        startInside = startInside || QueriesStartInColliders();
        dynamic_array<FixtureContact> accepted(kMemTempAlloc);
        for (const FixtureContact& contact : m_Contacts)
        {
            b2Fixture* fixture = contact.proxy.fixture;
            const b2Body* body = fixture->GetBody();
            // Shape A is the cast shape moving along m_Sweep. The target's sweep has equal start
            // and end centres and angles, so it stands still in its current pose whatever its
            // velocity. With tMax at 1 the resulting time is directly the fraction of the segment.
            b2TOIInput input;
            input.proxyA.Set(m_Shape, 0);
            input.proxyB.Set(fixture->GetShape(), contact.proxy.childIndex);
            input.sweepA = m_Sweep;
            input.sweepB.localCenter = body->GetLocalCenter();
            input.sweepB.c0 = input.sweepB.c = body->GetWorldCenter();
            input.sweepB.a0 = input.sweepB.a = body->GetAngle();
            input.tMax = 1.0f;
            b2TOIOutput output;
            b2TimeOfImpact(&output, &input);
            const float t = output.t;
            // A touch after the start is always a hit. A touch at practically zero counts if
            // starting inside is allowed or if the shapes do not really overlap at the start, so a
            // shape resting against a collider still reports it. A sweep that begins overlapped
            // counts only when starting inside is allowed. Any other outcome, such as staying
            // separated all the way, is no hit.
            bool accept = false;
            if (output.state == b2TOIOutput::e_touching)
                accept = t > 1.1920929e-6f || startInside ||
                         !b2TestOverlap(m_Shape, 0, fixture->GetShape(), contact.proxy.childIndex, m_StartTransform,
                                        body->GetTransform());
            else if (output.state == b2TOIOutput::e_overlapped)
                accept = startInside;
            if (!accept)
                continue;
            // Fills in the pose at the touch: at t = 0.25 on a segment from (0, 0) to (8, 0) the
            // shape stands at (2, 0), a distance of 2. The angle never changes along the way.
            // ConvertToRaycastHit needs both transforms to find the contact point.
            FixtureContact hit = contact;
            hit.fraction = t;
            hit.castTransform.Set((1.0f - t) * m_Start + t * m_End, m_Angle);
            hit.distance = (hit.castTransform.p - m_Start).Length();
            hit.targetTransform = body->GetTransform();
            accepted.push_back(hit);
        }
        // Sorted before the conversion, so that the first entry kept for a collider is its
        // earliest touch and the output comes out nearest first without another sort.
        std::sort(accepted.begin(), accepted.end(),
                  [](const FixtureContact& a, const FixtureContact& b) { return a.fraction < b.fraction; });
        for (const FixtureContact& contact : accepted)
        {
            RaycastHit2D hit;
            // A contact that yields no point is passed over without marking its collider as held,
            // so a later fixture or child of the same collider can still supply the hit.
            if (!ConvertToRaycastHit(contact, hit))
                continue;
            bool held = false;
            for (RaycastHit2D& existing : m_Output)
                if (existing.collider == hit.collider)
                {
                    held = true;
                    if (existing.fraction > hit.fraction)
                        existing = hit;
                    break;
                }
            if (!held)
                m_Output.push_back(hit);
        }
        return int(m_Output.size());
    }

    // Only collects; the sweep and contact work waits until the walk is over. Proxies are per
    // child, so one fixture with several children may be stored several times, each with its own
    // child index. True keeps the walk going.
    bool ReportFixtureProxy(const b2FixtureProxy* proxy) override
    {
        b2Fixture* fixture = proxy->fixture;
        if (fixture->IsSensor() && !QueriesHitTriggers())
            return true;
        // Leaves out the whole body of the ignored collider. The filter below leaves out only the
        // ignored collider itself, which is all that happens when siblings are not ignored.
        if (m_IgnoredBody != nullptr && fixture->GetBody() == m_IgnoredBody)
            return true;
        if (!PassesColliderFilter(static_cast<Collider2D*>(fixture->GetUserData()), m_Ignore, m_LayerMask, m_MinDepth,
                                  m_MaxDepth))
            return true;
        FixtureContact contact;
        contact.proxy = *proxy;
        m_Contacts.push_back(contact);
        return true;
    }

private:
    void InitializeQuery()
    {
        m_Shape = &InitializeCastShape();
        NormaliseDepths(m_MinDepth, m_MaxDepth);
        m_Fixture.m_shape = const_cast<b2Shape*>(m_Shape);
        m_StartTransform.Set(m_Start, m_Angle);
        m_EndTransform.Set(m_End, m_Angle);
        // The shape moves in a straight line without turning, so the box round its first and last
        // boxes contains it at every moment between. A circle of radius 1 going from (0, 0) to
        // (10, 0) needs the box from (-1, -1) to (11, 1).
        b2AABB startBox, endBox;
        m_Shape->ComputeAABB(&startBox, m_StartTransform, 0, true);
        m_Shape->ComputeAABB(&endBox, m_EndTransform, 0, true);
        m_SearchBox.lowerBound = b2Min(startBox.lowerBound, endBox.lowerBound);
        m_SearchBox.upperBound = b2Max(startBox.upperBound, endBox.upperBound);
        // The sweep is described by the path of the shape's own origin: with a zero local centre,
        // c0 and c are simply the start and end positions. For a collider's shape that origin is
        // the body's position, not its centre of mass.
        m_Sweep.localCenter.SetZero();
        m_Sweep.c0 = m_Start;
        m_Sweep.c = m_End;
        m_Sweep.a0 = m_Sweep.a = m_Angle;
        m_Initialized = true;
    }

    // A candidate on its way to becoming a hit. The tree walk fills in only the proxy; the
    // fraction, the distance and the two transforms mean something only after the sweep has
    // accepted it.
    struct FixtureContact
    {
        b2FixtureProxy proxy;
        float fraction = 0.0f;
        float distance = 0.0f;
        b2Transform castTransform;
        b2Transform targetTransform;
        float spare = 3.4028235e38f;
    };

    // The hit from a contact between the cast shape where it touches and the target.
    bool ConvertToRaycastHit(const FixtureContact& contact, RaycastHit2D& hit)
    {
        b2Fixture* target = contact.proxy.fixture;
        // Borrows the solver's own narrow phase to get a normal and a point: the time of impact
        // gives only a fraction. The contact comes from this query's allocator and is never linked
        // into the world. Create gives null for a pair of shapes it has no contact for, and then
        // there is no hit.
        b2Contact* temporary = b2Contact::Create(&m_Fixture, 0, target, contact.proxy.childIndex, &m_Allocator);
        if (temporary == nullptr)
            return false;
        // Create may swap the two fixtures to suit the types of their shapes, so the order is read
        // back before the transforms are assigned. The world manifold's normal points from A to B,
        // which is why its sign below depends on the same flag.
        const bool castFirst = temporary->GetFixtureA() == &m_Fixture;
        const b2Transform& xfA = castFirst ? contact.castTransform : contact.targetTransform;
        const b2Transform& xfB = castFirst ? contact.targetTransform : contact.castTransform;
        // Evaluate only computes the manifold for the two given poses. The target's real body is
        // read, not changed.
        b2Manifold* manifold = temporary->GetManifold();
        temporary->Evaluate(manifold, xfA, xfB);
        const bool converted = manifold->pointCount > 0;
        if (converted)
        {
            b2WorldManifold world;
            world.Initialize(manifold, xfA, manifold->radiusA, xfB, manifold->radiusB);
            // From the target towards the cast shape.
            const b2Vec2 normal = castFirst ? -world.normal : world.normal;
            // One contact point is used as it is. Of two, the one with the smaller separation,
            // meaning the deeper one, is chosen, but if they are level their midpoint is taken: a
            // box landing flat with points at (1, 0) and (3, 0) reports (2, 0) instead of an
            // arbitrary corner.
            b2Vec2 point = world.points[0];
            if (manifold->pointCount == 2)
            {
                if (std::fabs(world.separations[0] - world.separations[1]) <= 2.5e-5f)
                    point = 0.5f * (world.points[0] + world.points[1]);
                else if (world.separations[1] < world.separations[0])
                    point = world.points[1];
            }
            hit.collider = static_cast<Collider2D*>(target->GetUserData());
            hit.normal = Vector2f(normal.x, normal.y);
            hit.fraction = contact.fraction;
            hit.distance = contact.distance;
            hit.centroid = Vector2f(contact.castTransform.p.x, contact.castTransform.p.y);
            hit.point = Vector2f(point.x, point.y);
        }
        // No points: destroying it wakes no body.
        manifold->pointCount = 0;
        // Must use the allocator that Create was given. It runs on every path after a successful
        // Create, including the one without points.
        b2Contact::Destroy(temporary, &m_Allocator);
        return converted;
    }

    // Null until InitializeQuery, then the shape owned by the derived query or, for
    // ShapeCast2DQuery, by its caller.
    const b2Shape* m_Shape = nullptr;
    bool m_Initialized = false;
    b2Vec2 m_Start;
    b2Vec2 m_End;
    // In radians, the same at both ends of the sweep.
    float m_Angle;
    int m_LayerMask;
    float m_MinDepth;
    float m_MaxDepth;
    Collider2D* m_Ignore;
    // Null when siblings are not ignored or there is no ignored collider; ReportFixtureProxy then
    // skips the body test.
    const b2Body* m_IgnoredBody = nullptr;
    Physics2DManager::HitArray& m_Output;
    b2Fixture m_Fixture;
    b2Transform m_StartTransform;
    b2Transform m_EndTransform;
    b2AABB m_SearchBox;
    b2Sweep m_Sweep;
    // Serves only the temporary contacts, so the world's own allocator is left alone by a query.
    b2BlockAllocator m_Allocator;
    // The candidates of the current run, cleared at the start of the next.
    dynamic_array<FixtureContact> m_Contacts{kMemTempAlloc};
};

class CircleCast2DQuery final : public Cast2DQueryBase
{
public:
    CircleCast2DQuery(float radius, const Vector2f& start, const Vector2f& end, int layerMask, float minDepth,
                      float maxDepth, Collider2D* ignore, bool ignoreSiblings, Physics2DManager::HitArray& output)
        : Cast2DQueryBase(start, end, 0.0f, layerMask, minDepth, maxDepth, ignore, ignoreSiblings, output),
          m_Radius(radius)
    {
    }

protected:
    // The circle sits at the origin, since the sweep supplies the position. The angle passed to
    // the base is 0 because turning a circle changes nothing.
    const b2Shape& InitializeCastShape() override
    {
        m_Circle.m_p.SetZero();
        m_Circle.m_radius = m_Radius;
        return m_Circle;
    }

private:
    float m_Radius;
    b2CircleShape m_Circle;
};

class BoxCast2DQuery final : public Cast2DQueryBase
{
public:
    BoxCast2DQuery(const Vector2f& size, const Vector2f& start, const Vector2f& end, float angle, int layerMask,
                   float minDepth, float maxDepth, Collider2D* ignore, bool ignoreSiblings,
                   Physics2DManager::HitArray& output)
        : Cast2DQueryBase(start, end, angle, layerMask, minDepth, maxDepth, ignore, ignoreSiblings, output),
          m_Size(size)
    {
    }

protected:
    // Unlike the overlap box, no minimum size is applied here: BoxCastAll turns away sizes of 1e-4
    // or less before a query is made.
    const b2Shape& InitializeCastShape() override
    {
        m_Box.SetAsBox(m_Size.x * 0.5f, m_Size.y * 0.5f);
        return m_Box;
    }

private:
    Vector2f m_Size;
    b2PolygonShape m_Box;
};

class CapsuleCast2DQuery final : public Cast2DQueryBase
{
public:
    CapsuleCast2DQuery(const Vector2f& size, int capsuleDirection, const Vector2f& start, const Vector2f& end,
                       float angle, int layerMask, float minDepth, float maxDepth, Collider2D* ignore,
                       bool ignoreSiblings, Physics2DManager::HitArray& output)
        : Cast2DQueryBase(start, end, angle, layerMask, minDepth, maxDepth, ignore, ignoreSiblings, output),
          m_Size(size), m_CapsuleDirection(capsuleDirection)
    {
    }

protected:
    // Placed at the origin; the transforms turn it by the angle.
    const b2Shape& InitializeCastShape() override
    {
        MakeCapsule(m_Capsule, Vector2f(0.0f, 0.0f), m_Size, m_CapsuleDirection, 0.0f);
        return m_Capsule;
    }

private:
    Vector2f m_Size;
    int m_CapsuleDirection;
    b2CapsuleShape m_Capsule;
};

// An existing shape (a collider's fixture shape, or one segment of a chain) cast unchanged.
class ShapeCast2DQuery final : public Cast2DQueryBase
{
public:
    // Keeps only a reference to the shape, so the caller must keep it alive until the query has
    // run. Its coordinates are relative to the body, hence start must be the body's position and
    // angle the body's angle.
    ShapeCast2DQuery(const b2Shape& shape, const Vector2f& start, const Vector2f& end, float angle, int layerMask,
                     float minDepth, float maxDepth, Collider2D* ignore, bool ignoreSiblings,
                     Physics2DManager::HitArray& output)
        : Cast2DQueryBase(start, end, angle, layerMask, minDepth, maxDepth, ignore, ignoreSiblings, output),
          m_CastShape(shape)
    {
    }

protected:
    const b2Shape& InitializeCastShape() override { return m_CastShape; }

private:
    const b2Shape& m_CastShape;
};

// The wrappers' segment: the direction normalised (zero stays zero), an unlimited distance as
// 100000.
Vector2f CastEnd(const Vector2f& origin, const Vector2f& direction, float distance)
{
    // The direction may have any length: from (1, 1) along (0, 5) with distance 3 the cast ends at
    // (1, 4). A zero direction ends where it starts, so the shape is tested in place.
    const bool unlimited = distance == std::numeric_limits<float>::infinity();
    return origin + Normalised(direction) * (unlimited ? kInfiniteDistance : distance);
}

// An unlimited cast's fractions become distances along it.
int FinishCast(Cast2DQueryBase& query, float distance, Physics2DManager::HitArray& hits)
{
    // RunQuery has replaced the array's contents, so every entry scaled below belongs to this
    // cast. Over the unlimited length a fraction of 0.0005 becomes 50.
    const int count = query.RunQuery(false);
    if (distance == std::numeric_limits<float>::infinity())
        for (RaycastHit2D& hit : hits)
            hit.fraction *= kInfiniteDistance;
    return count;
}

// Needs n above zero, which the bounded forms ensure by returning early. The results are already
// ordered, so a short buffer receives the front of that order; with 5 found and n = 3, the last 2
// are dropped and 3 is returned.
int CopyHits(const Physics2DManager::HitArray& found, RaycastHit2D* hits, int n)
{
    const int count = std::min(n, int(found.size()));
    std::copy(found.begin(), found.begin() + count, hits);
    return count;
}

// Relies on the overlap queries having sorted by depth, so element 0 is the collider of lowest z.
Collider2D* FirstOf(const Physics2DManager::ColliderArray& colliders)
{
    return colliders.empty() ? nullptr : colliders[0];
}

} // namespace

int Physics2DManager::LinecastAll(const Vector2f& start, const Vector2f& end, int layerMask, float minDepth,
                                  float maxDepth, Collider2D* ignore, bool startInside, HitArray& hits)
{
    Raycast2DQuery query(layerMask, minDepth, maxDepth, ignore, start, end, hits);
    return query.RunQuery(startInside);
}

int Physics2DManager::Linecast(const Vector2f& start, const Vector2f& end, int layerMask, float minDepth,
                               float maxDepth, Collider2D* ignore, bool startInside, RaycastHit2D* hits, int n)
{
    if (n <= 0)
        return 0;
    // The bounded form gathers everything first and cuts afterwards. Writing straight into the
    // caller's buffer would keep whichever hits the tree happened to report first, not the
    // nearest.
    HitArray found(kMemTempAlloc);
    LinecastAll(start, end, layerMask, minDepth, maxDepth, ignore, startInside, found);
    return CopyHits(found, hits, n);
}

int Physics2DManager::RaycastAll(const Vector2f& origin, const Vector2f& direction, float distance, int layerMask,
                                 float minDepth, float maxDepth, Collider2D* ignore, bool startInside, HitArray& hits)
{
    const Vector2f unit = Normalised(direction);
    const bool unlimited = distance == std::numeric_limits<float>::infinity();
    Vector2f end = origin + unit * (unlimited ? kInfiniteDistance : distance);
    // A distance that is NaN, or so large that the segment's length overflows, would give the
    // solver a segment it cannot use. The ray then takes the unlimited reach of 100000, but its
    // fractions stay between 0 and 1 because the unlimited flag is still false.
    if (!std::isfinite(Magnitude(end - origin)))
        end = origin + unit * kInfiniteDistance;
    const int count = LinecastAll(origin, end, layerMask, minDepth, maxDepth, ignore, startInside, hits);
    // An unlimited ray's fraction is its distance along the ray.
    if (unlimited)
        for (RaycastHit2D& hit : hits)
            hit.fraction *= kInfiniteDistance;
    return count;
}

int Physics2DManager::Raycast(const Vector2f& origin, const Vector2f& direction, float distance, int layerMask,
                              float minDepth, float maxDepth, Collider2D* ignore, bool startInside, RaycastHit2D* hits,
                              int n)
{
    if (n <= 0)
        return 0;
    HitArray found(kMemTempAlloc);
    RaycastAll(origin, direction, distance, layerMask, minDepth, maxDepth, ignore, startInside, found);
    return CopyHits(found, hits, n);
}

int Physics2DManager::GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, float distance,
                                            int layerMask, Collider2D* ignore, HitArray& hits)
{
    // The clear comes before the early return, so a ray that finds nothing leaves an empty array.
    hits.clear();
    const float length = Magnitude(direction);
    const Vector3f unit = length > 0.0f ? direction / length : Vector3f(0.0f, 0.0f, 0.0f);
    const bool unlimited = distance == std::numeric_limits<float>::infinity();
    // Turns the ray parameter t into a fraction: with distance 20, t = 10 gives 0.5. For an
    // unlimited ray the factor is 1 and t itself is reported. A distance of zero makes this
    // infinite, but the depth test below returns before it is used.
    const float scale = unlimited ? 1.0f : 1.0f / distance;
    const Vector3f end = origin + unit * (unlimited ? kInfiniteDistance : distance);
    // Colliders lie flat at their transform's z, so a ray that does not change depth crosses none
    // of their planes.
    if (std::fabs(origin.z - end.z) <= 1e-6f)
        return 0;
    HitArray found(kMemTempAlloc);
    // Projects the ray onto the x-y plane to gather candidates, with the depths it passes through
    // as the range. startInside is true because a ray straight along z projects to a single point;
    // only the overlap at that point can then find anything.
    LinecastAll(Vector2f(origin.x, origin.y), Vector2f(end.x, end.y), layerMask, origin.z, end.z, ignore, true, found);
    const bool towardsPositive = end.z > origin.z;
    if (towardsPositive)
        std::sort(found.begin(), found.end(), RayHitsByDepthComparitor());
    else
        std::sort(found.begin(), found.end(), RayHitsByInverseDepthComparitor());
    const Ray ray(origin, unit);
    const float side = towardsPositive ? 1.0f : -1.0f;
    // The projected line may touch a collider at a place the ray reaches at a different depth, so
    // each candidate is tested again where the ray crosses its own z. The entry is a copy because
    // its point and fraction are rewritten for the 3D ray.
    for (RaycastHit2D hit : found)
    {
        const float z = DepthOf(*hit.collider);
        float t = 0.0f;
        // The plane at depth z faces along the ray's travel. For a ray from z = 10 going down and
        // a collider at z = 4, side is -1, the plane's constant is 4 and the crossing is at t = 6.
        if (!IntersectRayPlane(ray, Plane(0.0f, 0.0f, side, -side * z), &t))
            continue;
        const Vector2f point(origin.x + unit.x * t, origin.y + unit.y * t);
        if (!hit.collider->OverlapPoint(point))
            continue;
        hit.point = point;
        hit.fraction = t * scale;
        hit.distance = hit.fraction;
        hits.push_back(hit);
    }
    return int(hits.size());
}

int Physics2DManager::GetRayIntersection(const Vector3f& origin, const Vector3f& direction, float distance,
                                         int layerMask, Collider2D* ignore, RaycastHit2D* hits, int n)
{
    if (n <= 0)
        return 0;
    HitArray found(kMemTempAlloc);
    GetRayIntersectionAll(origin, direction, distance, layerMask, ignore, found);
    return CopyHits(found, hits, n);
}

bool Physics2DManager::Raycast(const Ray& ray, float distance, int layerMask, RaycastHit2D& hit)
{
    HitArray found(kMemTempAlloc);
    if (GetRayIntersectionAll(ray.origin, ray.direction, distance, layerMask, nullptr, found) == 0)
        return false;
    // The list is ordered along the ray's travel in z, so its first entry is the nearest crossing.
    // hit is left as it was when nothing is found.
    hit = found[0];
    return true;
}

GameObject* Physics2DManager::GetGameObjectForRaycastHit(const RaycastHit2D& hit)
{
    if (hit.collider == nullptr)
        return nullptr;
    // Several colliders may belong to one body placed higher in the hierarchy, so the body's
    // object takes precedence over the collider's.
    if (Rigidbody2D* body = hit.collider->GetAttachedRigidbody(false))
        return body->GetGameObjectPtr();
    return hit.collider->GetGameObjectPtr();
}

int Physics2DManager::OverlapPointAll(const Vector2f& point, int layerMask, float minDepth, float maxDepth,
                                      Collider2D* ignore, ColliderArray& colliders)
{
    OverlapPointQuery2D query(point, layerMask, minDepth, maxDepth, ignore, colliders);
    return query.RunQuery();
}

Collider2D* Physics2DManager::OverlapPoint(const Vector2f& point, int layerMask, float minDepth, float maxDepth,
                                           Collider2D* ignore)
{
    ColliderArray found(kMemTempAlloc);
    OverlapPointAll(point, layerMask, minDepth, maxDepth, ignore, found);
    return FirstOf(found);
}

int Physics2DManager::OverlapCircleAll(const Vector2f& centre, float radius, int layerMask, float minDepth,
                                       float maxDepth, Collider2D* ignore, ColliderArray& colliders)
{
    OverlapCircleQuery2D query(centre, radius, layerMask, minDepth, maxDepth, ignore, colliders);
    return query.RunQuery();
}

Collider2D* Physics2DManager::OverlapCircle(const Vector2f& centre, float radius, int layerMask, float minDepth,
                                            float maxDepth, Collider2D* ignore)
{
    ColliderArray found(kMemTempAlloc);
    OverlapCircleAll(centre, radius, layerMask, minDepth, maxDepth, ignore, found);
    return FirstOf(found);
}

int Physics2DManager::OverlapBoxAll(const Vector2f& centre, const Vector2f& size, float angle, int layerMask,
                                    float minDepth, float maxDepth, Collider2D* ignore, ColliderArray& colliders)
{
    // Angles arrive in degrees here and are converted once, at the border to the query objects: 90
    // becomes about 1.5708. The single form passes its degrees on to this one unconverted.
    OverlapBoxQuery2D query(centre, size, angle * kDegreesToRadians2D, layerMask, minDepth, maxDepth, ignore,
                            colliders);
    return query.RunQuery();
}

Collider2D* Physics2DManager::OverlapBox(const Vector2f& centre, const Vector2f& size, float angle, int layerMask,
                                         float minDepth, float maxDepth, Collider2D* ignore)
{
    ColliderArray found(kMemTempAlloc);
    OverlapBoxAll(centre, size, angle, layerMask, minDepth, maxDepth, ignore, found);
    return FirstOf(found);
}

int Physics2DManager::OverlapCapsuleAll(const Vector2f& centre, const Vector2f& size, int direction, float angle,
                                        int layerMask, float minDepth, float maxDepth, Collider2D* ignore,
                                        ColliderArray& colliders)
{
    OverlapCapsuleQuery2D query(centre, size, direction, angle * kDegreesToRadians2D, layerMask, minDepth, maxDepth,
                                ignore, colliders);
    return query.RunQuery();
}

Collider2D* Physics2DManager::OverlapCapsule(const Vector2f& centre, const Vector2f& size, int direction, float angle,
                                             int layerMask, float minDepth, float maxDepth, Collider2D* ignore)
{
    ColliderArray found(kMemTempAlloc);
    OverlapCapsuleAll(centre, size, direction, angle, layerMask, minDepth, maxDepth, ignore, found);
    return FirstOf(found);
}

int Physics2DManager::CircleCastAll(const Vector2f& origin, float radius, const Vector2f& direction, float distance,
                                    int layerMask, float minDepth, float maxDepth, Collider2D* ignore,
                                    bool ignoreSiblings, HitArray& hits)
{
    // The negated comparison also turns away a NaN radius. A circle this small makes no cast,
    // whereas OverlapCircleAll would still test its centre as a point.
    if (!(radius > 1e-4f))
        return 0;
    CircleCast2DQuery query(radius, origin, CastEnd(origin, direction, distance), layerMask, minDepth, maxDepth, ignore,
                            ignoreSiblings, hits);
    return FinishCast(query, distance, hits);
}

int Physics2DManager::CircleCast(const Vector2f& origin, float radius, const Vector2f& direction, float distance,
                                 int layerMask, float minDepth, float maxDepth, Collider2D* ignore, bool ignoreSiblings,
                                 RaycastHit2D* hits, int n)
{
    if (n <= 0)
        return 0;
    HitArray found(kMemTempAlloc);
    CircleCastAll(origin, radius, direction, distance, layerMask, minDepth, maxDepth, ignore, ignoreSiblings, found);
    return CopyHits(found, hits, n);
}

int Physics2DManager::BoxCastAll(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction,
                                 float distance, int layerMask, float minDepth, float maxDepth, Collider2D* ignore,
                                 bool ignoreSiblings, HitArray& hits)
{
    // Both sides must exceed 1e-4; NaN fails the test too. This is the check that allows
    // BoxCast2DQuery to use the size without a floor.
    if (!(size.x > 1e-4f) || !(size.y > 1e-4f))
        return 0;
    BoxCast2DQuery query(size, origin, CastEnd(origin, direction, distance), angle * kDegreesToRadians2D, layerMask,
                         minDepth, maxDepth, ignore, ignoreSiblings, hits);
    return FinishCast(query, distance, hits);
}

int Physics2DManager::BoxCast(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction,
                              float distance, int layerMask, float minDepth, float maxDepth, Collider2D* ignore,
                              bool ignoreSiblings, RaycastHit2D* hits, int n)
{
    if (n <= 0)
        return 0;
    HitArray found(kMemTempAlloc);
    BoxCastAll(origin, size, angle, direction, distance, layerMask, minDepth, maxDepth, ignore, ignoreSiblings, found);
    return CopyHits(found, hits, n);
}

int Physics2DManager::CapsuleCastAll(const Vector2f& origin, const Vector2f& size, int capsuleDirection, float angle,
                                     const Vector2f& direction, float distance, int layerMask, float minDepth,
                                     float maxDepth, Collider2D* ignore, bool ignoreSiblings, HitArray& hits)
{
    // The same limit as for boxes. MakeCapsule would raise smaller sizes, but such a cast is
    // refused before it gets there.
    if (!(size.x > 1e-4f) || !(size.y > 1e-4f))
        return 0;
    CapsuleCast2DQuery query(size, capsuleDirection, origin, CastEnd(origin, direction, distance),
                             angle * kDegreesToRadians2D, layerMask, minDepth, maxDepth, ignore, ignoreSiblings, hits);
    return FinishCast(query, distance, hits);
}

int Physics2DManager::CapsuleCast(const Vector2f& origin, const Vector2f& size, int capsuleDirection, float angle,
                                  const Vector2f& direction, float distance, int layerMask, float minDepth,
                                  float maxDepth, Collider2D* ignore, bool ignoreSiblings, RaycastHit2D* hits, int n)
{
    if (n <= 0)
        return 0;
    HitArray found(kMemTempAlloc);
    CapsuleCastAll(origin, size, capsuleDirection, angle, direction, distance, layerMask, minDepth, maxDepth, ignore,
                   ignoreSiblings, found);
    return CopyHits(found, hits, n);
}

int Physics2DManager::ColliderCastAll(Collider2D* collider, const Vector2f& direction, float distance, int layerMask,
                                      bool ignoreSiblings, HitArray& hits)
{
    // The count is tested first because the first fixture is read below to find the body.
    if (collider == nullptr || collider->GetShapeCount() == 0)
        return 0;
    const Vector2f unit = Normalised(direction);
    const bool unlimited = distance == std::numeric_limits<float>::infinity();
    // The fixtures' shapes are stored relative to the body, so sweeping the body's position at its
    // current angle sweeps each of them from where it really is.
    const b2Body* body = collider->GetFixtures()[0]->GetBody();
    const Vector2f start(body->GetPosition().x, body->GetPosition().y);
    const Vector2f end = start + unit * (unlimited ? kInfiniteDistance : distance);
    const float infinity = std::numeric_limits<float>::infinity();
    // found is scratch space that every RunQuery clears; combined gathers the results of all the
    // fixtures and children.
    HitArray combined(kMemTempAlloc);
    HitArray found(kMemTempAlloc);
    for (const b2Fixture* fixture : collider->GetFixtures())
        for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child)
        {
            // A chain casts each of its segments alone.
            const b2Shape* shape = fixture->GetShape();
            // Declared outside the branch so that it outlives the query below, which holds only a
            // reference to the shape.
            b2PolygonShape edge;
            if (shape->GetType() == b2Shape::e_chain)
            {
                static_cast<const b2ChainShape*>(shape)->GetChildEdge(&edge, child);
                shape = &edge;
            }
            // The collider is passed as the ignored one, so it cannot hit itself. With
            // ignoreSiblings that also leaves out the other colliders on its body. The infinite
            // bounds open the whole depth range.
            ShapeCast2DQuery query(*shape, start, end, body->GetAngle(), layerMask, -infinity, infinity, collider,
                                   ignoreSiblings, found);
            query.RunQuery(false);
            // Each collider once, at the nearest of the fixtures' touches.
            for (const RaycastHit2D& hit : found)
            {
                auto held = std::find_if(combined.begin(), combined.end(),
                                         [&](const RaycastHit2D& entry) { return entry.collider == hit.collider; });
                if (held == combined.end())
                    combined.push_back(hit);
                else if (held->distance > hit.distance)
                    *held = hit;
            }
        }
    // Each cast's hits were in order only among themselves, so the merged list is sorted again.
    // Sorting happens before the append and on this list alone, so entries already in the caller's
    // array stay where they were.
    std::sort(combined.begin(), combined.end(),
              [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
    for (RaycastHit2D& hit : combined)
    {
        if (unlimited)
            hit.fraction *= kInfiniteDistance;
        hits.push_back(hit);
    }
    // Counts only the hits of this call, not what the array held before.
    return int(combined.size());
}

int Physics2DManager::ColliderCast(Collider2D* collider, const Vector2f& direction, float distance, int layerMask,
                                   bool ignoreSiblings, RaycastHit2D* hits, int n)
{
    if (n <= 0 || collider == nullptr || collider->GetShapeCount() == 0)
        return 0;
    HitArray found(kMemTempAlloc);
    ColliderCastAll(collider, direction, distance, layerMask, ignoreSiblings, found);
    return CopyHits(found, hits, n);
}

void Physics2DManager::BatchIntersect(const dynamic_array<BatchedRaycast, 16>& raycasts, size_t rayCount,
                                      dynamic_array<BatchedRaycastResult, 16>& results, int layerMask, int maxShapes)
{
    const float infinity = std::numeric_limits<float>::infinity();
    if (maxShapes < 1)
        return;
    // The casts meet only the first maxShapes colliders (lowest z first) inside the box round them all.
    Vector2f low(infinity, infinity), high(-infinity, -infinity);
    // Grows a box round all the lanes' swept circles: one from (0, 0) to (4, 0) with radius 0.5
    // contributes (-0.5, -0.5) to (4.5, 0.5). Starting from inverted infinities lets the first
    // lane set every side.
    for (const BatchedRaycast& block : raycasts)
        for (int lane = 0; lane < 4; ++lane)
        {
            if (block.index[lane] >= rayCount)
                continue;
            const float r = block.radius[lane];
            // A lane without numbers meets nothing and leaves the box to the others.
            if (!std::isfinite(block.startX[lane] + block.startY[lane] + block.endX[lane] + block.endY[lane] + r))
                continue;
            low.x = std::min({low.x, block.startX[lane] - r, block.endX[lane] - r});
            low.y = std::min({low.y, block.startY[lane] - r, block.endY[lane] - r});
            high.x = std::max({high.x, block.startX[lane] + r, block.endX[lane] + r});
            high.y = std::max({high.y, block.startY[lane] + r, block.endY[lane] + r});
        }
    // The box is still inverted when no lane contributed to it. An extent that overflows to
    // infinity is turned away as well, since no usable box could be made from it.
    if (!(low.x <= high.x && low.y <= high.y) || !std::isfinite(high.x - low.x) || !std::isfinite(high.y - low.y))
        return;
    ColliderArray candidates(kMemTempAlloc);
    // A single overlap query decides for the whole batch: without any collider in the common box,
    // no lane can hit and no cast is made.
    OverlapBoxAll((low + high) * 0.5f, high - low, 0.0f, layerMask, -infinity, infinity, nullptr, candidates);
    if (candidates.empty())
        return;
    // True when the limit really cuts something. With 12 candidates and maxShapes 8, the 4 of
    // highest z are dropped and each lane's hits must be checked against the 8 that remain.
    // Otherwise nothing needs checking and the simple nearest-hit cast will do.
    const bool held = candidates.size() > size_t(maxShapes);
    if (held)
        candidates.resize_uninitialized(size_t(maxShapes));
    HitArray along(kMemTempAlloc);
    for (const BatchedRaycast& block : raycasts)
    {
        // The four lanes' directions and lengths together, by a refined reciprocal square root.
        float dx[4], dy[4], length[4], scale[4];
        // One Newton step on the reciprocal of the length, from which both results follow: for a
        // squared length of 4 the inverse is 0.5, the length 4 * 0.5 = 2. Zero stays zero
        // throughout. At a squared length of 1e-5 or less the scale is 0, so the direction
        // vanishes and the circle is tested where it stands.
        for (int lane = 0; lane < 4; ++lane)
        {
            dx[lane] = block.endX[lane] - block.startX[lane];
            dy[lane] = block.endY[lane] - block.startY[lane];
            const float squared = dx[lane] * dx[lane] + dy[lane] * dy[lane];
            float inverse = squared > 0.0f ? 1.0f / std::sqrt(squared) : 0.0f;
            inverse = inverse * (1.5f - 0.5f * squared * inverse * inverse);
            length[lane] = squared * inverse;
            scale[lane] = squared > 1e-5f ? inverse : 0.0f;
        }
        for (int lane = 0; lane < 4; ++lane)
        {
            // Lanes past the count fill the last block.
            if (block.index[lane] >= rayCount)
                continue;
            const Vector2f origin(block.startX[lane], block.startY[lane]);
            const Vector2f direction(dx[lane] * scale[lane], dy[lane] * scale[lane]);
            RaycastHit2D hit;
            // The cast returns its hits nearest first, so room for one hit is enough to get the
            // nearest.
            if (!held)
            {
                if (CircleCast(origin, block.radius[lane], direction, length[lane], layerMask, -infinity, infinity,
                               nullptr, false, &hit, 1) == 0 ||
                    hit.collider == nullptr)
                    continue;
            }
            else
            {
                // The nearest hit on one of the colliders the batch may meet.
                along.clear();
                CircleCastAll(origin, block.radius[lane], direction, length[lane], layerMask, -infinity, infinity,
                              nullptr, false, along);
                // The hits run from near to far, so the first one on a permitted collider is the
                // nearest permitted one. Nearer hits on dropped colliders are passed over and do
                // not block the lane.
                const RaycastHit2D* found = std::find_if(
                    along.begin(), along.end(),
                    [&](const RaycastHit2D& h)
                    { return std::find(candidates.begin(), candidates.end(), h.collider) != candidates.end(); });
                if (found == along.end() || found->collider == nullptr)
                    continue;
                hit = *found;
            }
            const Rigidbody2D* body = hit.collider->GetAttachedRigidbody(false);
            const int colliderID = hit.collider->GetInstanceID();
            BatchedRaycastResult result;
            // Results are written only for lanes that hit, so their position in the array says
            // nothing; the index ties each one back to its ray. The query is flat, so the z values
            // come from the lane's start and the directions have none.
            result.index = block.index[lane];
            result.origin = Vector3f(origin.x, origin.y, block.startZ[lane]);
            result.direction = Vector3f(direction.x, direction.y, 0.0f);
            result.normal = Vector3f(hit.normal.x, hit.normal.y, 0.0f);
            // Nudged off the surface, except for a circle that starts in contact: it stays where it
            // is, so that a move of it towards the surface still crosses the contact.
            const float nudge = hit.fraction > 0.0f ? 1e-6f : 0.0f;
            result.contact = Vector3f(hit.centroid.x + hit.normal.x * nudge, hit.centroid.y + hit.normal.y * nudge,
                                      block.startZ[lane]);
            result.colliderInstanceID = colliderID;
            // Falls back to the collider's own ID when it has no body, so the field always
            // identifies something.
            result.rigidBodyOrColliderInstanceID = body != nullptr ? body->GetInstanceID() : colliderID;
            // A failed append ends the whole batch, keeping the results already stored.
            if (!results.push_back(result))
                return;
        }
    }
}

// Packs the colliders found to the front of the array without gaps, so a slot does not correspond
// to the component of the same position. The array needs room for count entries; only the returned
// number of them is written, and that is the count to give to BatchOverlap.
int Physics2DManager::BatchOverlapInit(const PPtr<Tavlo::Component>* components, Collider2D** colliders, int count)
{
    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        // Only objects already in memory: nothing is loaded for a particle's trigger.
        Object* object = Object::IDToPointer(components[i].GetInstanceID());
        if (object == nullptr || !object->Is<Tavlo::Component>())
            continue;
        const GameObject* go = static_cast<Tavlo::Component*>(object)->GetGameObjectPtr();
        if (go == nullptr)
            continue;
        if (Collider2D* collider = go->QueryComponent<Collider2D>())
            colliders[written++] = collider;
    }
    return written;
}

// Sets a lane's result to 1 when its segment touches any listed collider. Results are never reset
// here: a lane that is already nonzero on entry is skipped, so they must be zero beforehand for a
// fresh answer.
void Physics2DManager::BatchOverlap(dynamic_array<BatchedOverlaps, 16>& overlaps, Collider2D** colliders, int count)
{
    for (BatchedOverlaps& block : overlaps)
        for (int lane = 0; lane < 4; ++lane)
        {
            b2RayCastInput segment;
            segment.p1 = b2Vec2(block.firstX[lane], block.firstY[lane]);
            segment.p2 = b2Vec2(block.secondX[lane], block.secondY[lane]);
            segment.maxFraction = 1.0f;
            // The condition on the result also ends this loop after a hit, since the break further
            // down leaves only the loop over the fixtures.
            for (int c = 0; c < count && block.result[lane] == 0; ++c)
            {
                if (colliders[c] == nullptr)
                    continue;
                for (const b2Fixture* fixture : colliders[c]->GetFixtures())
                {
                    const b2Shape* shape = fixture->GetShape();
                    const b2Transform& xf = fixture->GetBody()->GetTransform();
                    b2RayCastOutput output;
                    // The point test is needed beside the ray: a ray that starts inside a solid
                    // shape reports no hit on it, so a segment lying wholly inside would otherwise
                    // be missed.
                    if (shape->TestPoint(xf, segment.p1) || shape->RayCast(&output, segment, xf, 0))
                    {
                        block.result[lane] = 1;
                        break;
                    }
                }
            }
        }
}
