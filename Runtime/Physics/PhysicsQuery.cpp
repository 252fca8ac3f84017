// The physics manager's scene queries: a filter decides per shape whether it counts (layer mask,
// triggers, a body that detects no collisions, pairs set to ignore each other), and the kit's hits
// become the engine's hit records.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsBatchQueries.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/Rigidbody.h"

namespace
{
// Judges each shape the scene is about to report. Every test can only reject, so a shape counts
// when it passes all of them. The filter does not ask whether the shape belongs to a collider;
// that is left to the sinks and to Raycast, which test the shape's userData.
class CastFilter : public physx::PxQueryFilterCallback
{
public:
    CastFilter(uint32_t layerMask, bool hitTriggers, const physx::PxRigidActor* skipped = nullptr)
        : m_LayerMask(layerMask), m_HitTriggers(hitTriggers), m_Skipped(skipped)
    {
    }
    bool accept(const physx::PxShape& shape, const physx::PxRigidActor& actor) override
    {
        // A sweep of a body passes its own actor here, since the body's shapes overlap themselves
        // at the start. With the default null nothing is skipped, as the address of a reference is
        // not null.
        if (&actor == m_Skipped)
            return false;
        if ((shape.getFlags() & physx::PxShapeFlag::eTRIGGER_SHAPE) != 0 && !m_HitTriggers)
            return false;
        // The actor's userData is read as a Rigidbody. An actor without one goes straight on to
        // the layer test.
        if (const Rigidbody* body = static_cast<const Rigidbody*>(actor.userData))
            if (!body->GetDetectCollisions())
                return false;
        // The layer sits in the low five bits of word0, and the mask with 31 keeps the shift
        // within the 32 bits of the layer mask. A word0 of 37 gives layer 5, so the shape passes
        // when the mask has bit 32 set.
        const physx::PxFilterData data = shape.getQueryFilterData();
        // A query names no collider: no ignore pair can hold, so only the layer decides.
        return (m_LayerMask & (1u << (data.word0 & 31))) != 0;
    }

private:
    uint32_t m_LayerMask;
    bool m_HitTriggers;
    const physx::PxRigidActor* m_Skipped;
};

// Only the one shape counts.
class OneShapeFilter : public physx::PxQueryFilterCallback
{
public:
    explicit OneShapeFilter(const physx::PxShape* shape) : m_Shape(shape) {}
    bool accept(const physx::PxShape& shape, const physx::PxRigidActor&) override { return &shape == m_Shape; }

private:
    // Compared by address and not owned; the shape has to outlive the query.
    const physx::PxShape* m_Shape;
};

// An unbounded distance is held to the largest finite one, so that a ray's or a sweep's end point
// stays finite.
float ClampDistance(float maxDistance)
{
    // A NaN fails the comparison and passes through unchanged, so PrepareRay and PrepareCast
    // refuse it before they call this.
    return maxDistance >= std::numeric_limits<float>::infinity() ? std::numeric_limits<float>::max() : maxDistance;
}

// The ray's unit direction and its length in the kit's terms; false for a ray that meets nothing.
bool PrepareRay(const Ray& ray, float maxDistance, physx::PxVec3& origin, physx::PxVec3& direction, float& distance)
{
    const float length = Magnitude(ray.direction);
    // Written as a negated comparison so that a NaN length is refused along with zero. A length
    // that overflowed to infinity is refused too, since dividing by it would give no direction. A
    // maxDistance of zero is accepted. On false the three outputs are left as they were.
    if (!(length > 0.0f) || !std::isfinite(length) || std::isnan(maxDistance) || maxDistance < 0.0f)
        return false;
    origin = physx::PxVec3(ray.origin.x, ray.origin.y, ray.origin.z);
    // A unit direction (the usual one) divides to itself: no divisions on the query's path for it.
    const Vector3f unit = length == 1.0f ? ray.direction : ray.direction / length;
    direction = physx::PxVec3(unit.x, unit.y, unit.z);
    // The distance is in world units and is not scaled by the ray's length: a direction of (0, 0,
    // 2) with a maxDistance of 10 becomes (0, 0, 1) and still reaches 10 units, not 20.
    distance = ClampDistance(maxDistance);
    return true;
}

// A triangle mesh's hit names the triangle by its index in the mesh before cooking. Every field is
// written in place: a hit built aside and copied in made the copy wait on the stores that built it.
void FillRaycastHit(const physx::PxRaycastHit& from, RaycastHit& hit)
{
    hit.point = Vector3f(from.position.x, from.position.y, from.position.z);
    hit.normal = Vector3f(from.normal.x, from.normal.y, from.normal.z);
    hit.distance = from.distance;
    // Null when the shape belongs to no collider. The callers that search the whole scene test
    // userData before they fill a hit.
    hit.collider = static_cast<Collider*>(from.shape->userData);
    const physx::PxGeometry& geometry = from.shape->getGeometry();
    // Cooking may reorder triangles, and the remap table leads from the cooked index back to the
    // source one. The bound check comes before the lookup, so a face index outside the mesh gives
    // -1 instead of a read past the table. Shapes that are not triangle meshes give -1 as well.
    hit.faceIndex = geometry.type == physx::PxGeometryType::eTRIANGLEMESH &&
                            from.faceIndex < geometry.triangleMesh->getNbTriangles()
                        ? int32_t(geometry.triangleMesh->getTrianglesRemap()[from.faceIndex])
                        : -1;
    hit.textureCoord = Vector2f(from.u, from.v);
}

// By-value form for HitSink, whose template calls ToRaycastHit for ray and sweep hits alike and
// lets overloading choose the conversion.
RaycastHit ToRaycastHit(const physx::PxRaycastHit& from)
{
    RaycastHit hit;
    FillRaycastHit(from, hit);
    return hit;
}

// Position, normal, distance and texture coordinate; both sides of meshes when the settings say so.
uint16_t RaycastHitFlags()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // 143 is 15 plus 128: the same four fields with the bit for both sides of meshes added.
    // Without a manager the plain 15 is used.
    return manager != nullptr && manager->GetQueriesHitBackfaces() ? 143 : 15;
}

// A sweep's hit: one met at the start has no point.
RaycastHit ToRaycastHit(const physx::PxSweepHit& from)
{
    RaycastHit hit;
    // A shape already overlapped at the start is reported with distance 0, and the point then
    // keeps the value RaycastHit is constructed with. The face index and the texture coordinate
    // are not set for a sweep at all.
    if (from.distance > 0.0f)
        hit.point = Vector3f(from.position.x, from.position.y, from.position.z);
    hit.normal = Vector3f(from.normal.x, from.normal.y, from.normal.z);
    hit.distance = from.distance;
    hit.collider = static_cast<Collider*>(from.shape->userData);
    return hit;
}

// The kit's hits of shapes that belong to colliders, into a vector or into an array of a capacity
// (the query ends once it is full). The nearest form takes the first hit beyond the start only.
template<class KitHit>
class HitSink : public physx::PxHitCallback<KitHit>
{
public:
    // Vector form: no limit, so the query runs to its end. The vector is appended to and not
    // cleared, which is the caller's task.
    explicit HitSink(std::vector<RaycastHit>& hits) : m_Vector(&hits) {}
    HitSink(RaycastHit* hits, int capacity, bool beyondStartOnly = false)
        : m_Array(hits), m_Capacity(capacity), m_BeyondStartOnly(beyondStartOnly)
    {
    }
    bool processTouch(const KitHit& hit) override
    {
        // Returning true passes over the hit and lets the query go on, so skipped hits take no
        // room in the array. The negated comparison also skips a NaN distance.
        if (hit.shape->userData == nullptr || (m_BeyondStartOnly && !(hit.distance > 0.0f)))
            return true;
        if (m_Vector != nullptr)
        {
            m_Vector->push_back(ToRaycastHit(hit));
            return true;
        }
        // The write comes before the capacity check, so an array sink needs a capacity of at least
        // 1; the NonAlloc callers return early for less. With a capacity of 2 the first hit
        // returns true and the second returns false, which ends the query with the array exactly
        // full.
        m_Array[m_Count++] = ToRaycastHit(hit);
        return m_Count < m_Capacity;
    }
    // Counts array entries. In the vector form it stays 0, and the vector's own size tells the
    // number of hits.
    int Count() const { return m_Count; }

private:
    std::vector<RaycastHit>* m_Vector = nullptr;
    RaycastHit* m_Array = nullptr;
    int m_Capacity = 0;
    int m_Count = 0;
    bool m_BeyondStartOnly = false;
};

// The overlap counterpart of HitSink, with the same two forms and the same rule that an array
// needs room for at least one entry. It keeps only the collider, and makes no check for one that
// is already in the list.
class ColliderSink : public physx::PxHitCallback<physx::PxOverlapHit>
{
public:
    explicit ColliderSink(std::vector<Collider*>& colliders) : m_Vector(&colliders) {}
    ColliderSink(Collider** colliders, int capacity) : m_Array(colliders), m_Capacity(capacity) {}
    bool processTouch(const physx::PxOverlapHit& hit) override
    {
        Collider* collider = static_cast<Collider*>(hit.shape->userData);
        if (collider == nullptr)
            return true;
        if (m_Vector != nullptr)
        {
            m_Vector->push_back(collider);
            return true;
        }
        m_Array[m_Count++] = collider;
        return m_Count < m_Capacity;
    }
    int Count() const { return m_Count; }

private:
    std::vector<Collider*>* m_Vector = nullptr;
    Collider** m_Array = nullptr;
    int m_Capacity = 0;
    int m_Count = 0;
};

physx::PxVec3 QueryVec(const Vector3f& v)
{
    return physx::PxVec3(v.x, v.y, v.z);
}

// Sphere radii are held below what the kit's bounds can take.
float EnsureRadiusIsSane(float radius)
{
    // Only the upper end is held: an infinite radius becomes 9.2233715e18, while smaller values,
    // negative ones included, pass unchanged.
    return std::min(radius, 9.2233715e18f);
}

// A capsule along p1-p2: the kit's capsule lies along its x axis, turned onto d = p2 - p1. Equal
// points give a sphere.
void CapsuleGeometry(const Vector3f& point1, const Vector3f& point2, float radius, physx::PxGeometry& geometry,
                     physx::PxTransform& pose)
{
    // The two points are the centres of the end caps, not the capsule's outermost tips. From (0,
    // 0, 0) to (0, 2, 0) the length is 2, the pose sits at (0, 1, 0) and the half height is 1,
    // with the radius added beyond each end.
    const Vector3f d = point2 - point1;
    const float length = Magnitude(d);
    pose.p = QueryVec((point1 + point2) * 0.5f);
    // Without a length there is no axis to turn onto, and a sphere needs no rotation, so pose.q is
    // left as constructed.
    if (!(length > 0.0f))
    {
        geometry = physx::PxGeometry::sphere(radius);
        return;
    }
    geometry = physx::PxGeometry::capsule(radius, length * 0.5f);
    // The shortest turn from x onto d, without trigonometry: the vector part is the cross product
    // of the x axis and d, which is (0, -d.z, d.y), and w is their dot product plus the product of
    // their lengths. For d = (0, 2, 0) this gives (0, 0, 2, 2), normalised to (0, 0, 0.707,
    // 0.707), a quarter turn about z that takes x to y.
    const float w = d.x + length;
    physx::PxQuat q(0.0f, -d.z, d.y, w);
    // When d points along negative x the formula collapses: d = (-2, 0, 0) gives w = 0 and a zero
    // vector part, which cannot be normalised. A half turn about z takes x to negative x instead.
    if (w < 1e-4f)
        q = physx::PxQuat(0.0f, 0.0f, 1.0f, 0.0f);
    else
        q = q.getNormalized();
    pose.q = q;
}

// The orientation is handed over as it is, without normalising, so the caller supplies a unit
// quaternion.
physx::PxTransform BoxPose(const Vector3f& center, const Quaternionf& orientation)
{
    return physx::PxTransform(QueryVec(center),
                              physx::PxQuat(orientation.x, orientation.y, orientation.z, orientation.w));
}

// A cast's unit direction and distance; false for one that meets nothing.
bool PrepareCast(const Vector3f& direction, float maxDistance, physx::PxVec3& unit, float& distance)
{
    const float length = Magnitude(direction);
    // The last test refuses a negative distance and a NaN in one comparison. As in PrepareRay, a
    // distance of zero is accepted and the outputs are written only on success.
    if (!(length > 0.0f) || !std::isfinite(length) || !(maxDistance >= 0.0f))
        return false;
    unit = QueryVec(direction / length);
    distance = ClampDistance(maxDistance);
    return true;
}
} // namespace

// An explicit choice in the call wins over the manager's setting; any value other than Collide and
// Ignore falls back to that setting.
bool HitsTriggers(QueryTriggerInteraction interaction, const PhysicsManager& manager)
{
    if (interaction == kQueryTriggerInteractionCollide)
        return true;
    if (interaction == kQueryTriggerInteractionIgnore)
        return false;
    return manager.GetQueriesHitTriggers();
}

// Tests this collider alone. OneShapeFilter takes the place of CastFilter, so the layer, the
// trigger flag and the body's collision detection play no part, and other shapes in front do not
// block the ray. The hit is written only when the result is true.
bool Collider::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const
{
    physx::PxScene* scene = GetDynamicsScene();
    physx::PxVec3 origin, direction;
    float distance = 0.0f;
    if (m_Shape == nullptr || scene == nullptr || !PrepareRay(ray, maxDistance, origin, direction, distance))
        return false;
    OneShapeFilter filter(m_Shape);
    physx::PxRaycastHit found;
    if (!scene->raycast(origin, direction, distance, found, &filter, RaycastHitFlags()))
        return false;
    FillRaycastHit(found, hit);
    return true;
}

namespace
{
// Ends the query at the first shape that belongs to a collider.
class AnyOverlap : public physx::PxHitCallback<physx::PxOverlapHit>
{
public:
    bool processTouch(const physx::PxOverlapHit& hit) override
    {
        // A shape without a collider leaves the flag as it was and the query goes on; once set,
        // the flag stays set.
        found = found || hit.shape->userData != nullptr;
        return !found;
    }
    bool found = false;
};

// Hands each collider met to the caller's collector and keeps nothing.
class CollectorSink : public physx::PxHitCallback<physx::PxOverlapHit>
{
public:
    explicit CollectorSink(IPhysics::IUserCollect& collector) : m_Collector(collector) {}
    bool processTouch(const physx::PxOverlapHit& hit) override
    {
        // Collect runs inside the scene's overlap call, once for each touched shape that has a
        // collider. The collector has no way to end the query early, as the answer here is always
        // true.
        if (Collider* collider = static_cast<Collider*>(hit.shape->userData))
            m_Collector.Collect(*collider);
        return true;
    }

private:
    IPhysics::IUserCollect& m_Collector;
};
} // namespace

namespace Tavlo
{
PhysicsQuery::PhysicsQuery(const PhysicsManager& manager) : m_Manager(manager)
{
    // The buffers are members that the list-returning queries clear and fill again, and clearing a
    // vector keeps its storage. Up to kBufferSize results therefore need no allocation; beyond
    // that the vectors grow.
    m_Hits.reserve(kBufferSize);
    m_Colliders.reserve(kBufferSize);
}

bool PhysicsQuery::HitsTriggers(QueryTriggerInteraction interaction) const
{
    // The leading colons are needed: inside the class the plain name finds this one-argument
    // member and hides the free function.
    return ::HitsTriggers(interaction, m_Manager);
}

// Asks the scene for a single hit and builds no list. That hit counts only if its shape belongs to
// a collider, and the caller's record is left untouched when the result is false.
bool PhysicsQuery::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, uint32_t layerMask,
                           QueryTriggerInteraction interaction)
{
    physx::PxScene* scene = GetDynamicsScene();
    physx::PxVec3 origin, direction;
    float distance = 0.0f;
    if (scene == nullptr || !PrepareRay(ray, maxDistance, origin, direction, distance))
        return false;
    CastFilter filter(layerMask, HitsTriggers(interaction));
    physx::PxRaycastHit found;
    if (!scene->raycast(origin, direction, distance, found, &filter, RaycastHitFlags()) ||
        found.shape->userData == nullptr)
        return false;
    FillRaycastHit(found, hit);
    return true;
}

bool PhysicsQuery::RaycastTest(const Ray& ray, float maxDistance, uint32_t layerMask,
                               QueryTriggerInteraction interaction)
{
    // The record is filled and dropped; the test costs as much as a full Raycast.
    RaycastHit hit;
    return Raycast(ray, maxDistance, hit, layerMask, interaction);
}

const std::vector<RaycastHit>& PhysicsQuery::RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask,
                                                        QueryTriggerInteraction interaction)
{
    // Cleared before the early return, so a missing scene or a ray that is refused gives an empty
    // list and not the previous query's hits. The returned reference is to a shared buffer: the
    // next query that returns a list of RaycastHit overwrites it, so copy whatever has to outlast
    // that. The hits stay in the order the scene reports them.
    m_Hits.clear();
    physx::PxScene* scene = GetDynamicsScene();
    physx::PxVec3 origin, direction;
    float distance = 0.0f;
    if (scene == nullptr || !PrepareRay(ray, maxDistance, origin, direction, distance))
        return m_Hits;
    CastFilter filter(layerMask, HitsTriggers(interaction));
    HitSink<physx::PxRaycastHit> sink(m_Hits);
    scene->raycastAll(origin, direction, distance, sink, &filter, RaycastHitFlags());
    return m_Hits;
}

int PhysicsQuery::RaycastNonAlloc(const Ray& ray, RaycastHit* hits, int capacity, float maxDistance, uint32_t layerMask,
                                  QueryTriggerInteraction interaction)
{
    physx::PxScene* scene = GetDynamicsScene();
    physx::PxVec3 origin, direction;
    float distance = 0.0f;
    // The capacity is checked first because the sink writes before it compares. PrepareRay comes
    // last, so no ray is worked out for a call that cannot give a result.
    if (capacity <= 0 || hits == nullptr || scene == nullptr ||
        !PrepareRay(ray, maxDistance, origin, direction, distance))
        return 0;
    CastFilter filter(layerMask, HitsTriggers(interaction));
    HitSink<physx::PxRaycastHit> sink(hits, capacity);
    scene->raycastAll(origin, direction, distance, sink, &filter, RaycastHitFlags());
    // Entries from this count on are untouched. A count equal to the capacity means the array
    // filled up, and further hits may exist.
    return sink.Count();
}

// The common path of the box and capsule casts. When there is no scene or the cast is refused, the
// sink is not called, so the callers need no error result: their cleared vector stays empty or
// their count stays 0.
void PhysicsQuery::Sweep(const physx::PxGeometry& geometry, const physx::PxTransform& pose, const Vector3f& direction,
                         float maxDistance, physx::PxHitCallback<physx::PxSweepHit>& sink, uint32_t layerMask,
                         QueryTriggerInteraction interaction)
{
    physx::PxScene* scene = GetDynamicsScene();
    physx::PxVec3 unit;
    float distance = 0.0f;
    if (scene == nullptr || !PrepareCast(direction, maxDistance, unit, distance))
        return;
    CastFilter filter(layerMask, HitsTriggers(interaction));
    scene->sweep(geometry, pose, unit, distance, sink, &filter);
}

// The common path of the overlap queries and tests. Without a scene the sink sees nothing, which
// the callers return as an empty list, a count of 0 or false.
void PhysicsQuery::Overlap(const physx::PxGeometry& geometry, const physx::PxTransform& pose,
                           physx::PxHitCallback<physx::PxOverlapHit>& sink, uint32_t layerMask,
                           QueryTriggerInteraction interaction)
{
    physx::PxScene* scene = GetDynamicsScene();
    if (scene == nullptr)
        return;
    CastFilter filter(layerMask, HitsTriggers(interaction));
    scene->overlap(geometry, pose, sink, &filter);
}

bool PhysicsQuery::CapsuleCast(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& direction,
                               float maxDistance, RaycastHit& hit, uint32_t layerMask,
                               QueryTriggerInteraction interaction)
{
    physx::PxGeometry geometry;
    physx::PxTransform pose;
    CapsuleGeometry(point1, point2, radius, geometry, pose);
    // Room for one hit, with those at the start skipped: a shape the capsule already overlaps is
    // passed over, and the first touch beyond it fills the record and ends the sweep. If there is
    // none, the caller's record keeps its old content.
    HitSink<physx::PxSweepHit> sink(&hit, 1, true);
    Sweep(geometry, pose, direction, maxDistance, sink, layerMask, interaction);
    return sink.Count() == 1;
}

const std::vector<RaycastHit>& PhysicsQuery::CapsuleCastAll(const Vector3f& point1, const Vector3f& point2,
                                                            float radius, const Vector3f& direction, float maxDistance,
                                                            uint32_t layerMask, QueryTriggerInteraction interaction)
{
    m_Hits.clear();
    physx::PxGeometry geometry;
    physx::PxTransform pose;
    CapsuleGeometry(point1, point2, radius, geometry, pose);
    // Unlike CapsuleCast, this form keeps shapes overlapped at the start; they show up with
    // distance 0 and without a point.
    HitSink<physx::PxSweepHit> sink(m_Hits);
    Sweep(geometry, pose, direction, maxDistance, sink, layerMask, interaction);
    return m_Hits;
}

int PhysicsQuery::CapsuleCastNonAlloc(const Vector3f& point1, const Vector3f& point2, float radius,
                                      const Vector3f& direction, RaycastHit* hits, int capacity, float maxDistance,
                                      uint32_t layerMask, QueryTriggerInteraction interaction)
{
    if (capacity <= 0 || hits == nullptr)
        return 0;
    physx::PxGeometry geometry;
    physx::PxTransform pose;
    CapsuleGeometry(point1, point2, radius, geometry, pose);
    HitSink<physx::PxSweepHit> sink(hits, capacity);
    Sweep(geometry, pose, direction, maxDistance, sink, layerMask, interaction);
    return sink.Count();
}

bool PhysicsQuery::BoxCast(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& direction,
                           const Quaternionf& orientation, float maxDistance, RaycastHit& hit, uint32_t layerMask,
                           QueryTriggerInteraction interaction)
{
    HitSink<physx::PxSweepHit> sink(&hit, 1, true);
    // The box is given by half extents, so (1, 1, 1) sweeps a cube with sides of 2.
    Sweep(physx::PxGeometry::box(QueryVec(halfExtents)), BoxPose(center, orientation), direction, maxDistance, sink,
          layerMask, interaction);
    return sink.Count() == 1;
}

const std::vector<RaycastHit>& PhysicsQuery::BoxCastAll(const Vector3f& center, const Vector3f& halfExtents,
                                                        const Vector3f& direction, const Quaternionf& orientation,
                                                        float maxDistance, uint32_t layerMask,
                                                        QueryTriggerInteraction interaction)
{
    m_Hits.clear();
    HitSink<physx::PxSweepHit> sink(m_Hits);
    Sweep(physx::PxGeometry::box(QueryVec(halfExtents)), BoxPose(center, orientation), direction, maxDistance, sink,
          layerMask, interaction);
    return m_Hits;
}

int PhysicsQuery::BoxCastNonAlloc(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& direction,
                                  RaycastHit* hits, int capacity, const Quaternionf& orientation, float maxDistance,
                                  uint32_t layerMask, QueryTriggerInteraction interaction)
{
    if (capacity <= 0 || hits == nullptr)
        return 0;
    HitSink<physx::PxSweepHit> sink(hits, capacity);
    Sweep(physx::PxGeometry::box(QueryVec(halfExtents)), BoxPose(center, orientation), direction, maxDistance, sink,
          layerMask, interaction);
    return sink.Count();
}

const std::vector<Collider*>& PhysicsQuery::OverlapSphere(const Vector3f& center, float radius, uint32_t layerMask,
                                                          QueryTriggerInteraction interaction)
{
    // m_Colliders is shared by the overlap queries that return a list, just as m_Hits is by the
    // casts: the result holds until the next of them runs.
    m_Colliders.clear();
    ColliderSink sink(m_Colliders);
    Overlap(physx::PxGeometry::sphere(EnsureRadiusIsSane(radius)), physx::PxTransform(QueryVec(center)), sink,
            layerMask, interaction);
    return m_Colliders;
}

int PhysicsQuery::OverlapSphereNonAlloc(const Vector3f& center, float radius, Collider** results, int capacity,
                                        uint32_t layerMask, QueryTriggerInteraction interaction)
{
    if (capacity <= 0 || results == nullptr)
        return 0;
    ColliderSink sink(results, capacity);
    Overlap(physx::PxGeometry::sphere(EnsureRadiusIsSane(radius)), physx::PxTransform(QueryVec(center)), sink,
            layerMask, interaction);
    return sink.Count();
}

const std::vector<Collider*>& PhysicsQuery::OverlapBox(const Vector3f& center, const Vector3f& halfExtents,
                                                       const Quaternionf& orientation, uint32_t layerMask,
                                                       QueryTriggerInteraction interaction)
{
    m_Colliders.clear();
    ColliderSink sink(m_Colliders);
    Overlap(physx::PxGeometry::box(QueryVec(halfExtents)), BoxPose(center, orientation), sink, layerMask, interaction);
    return m_Colliders;
}

int PhysicsQuery::OverlapBoxNonAlloc(const Vector3f& center, const Vector3f& halfExtents,
                                     const Quaternionf& orientation, Collider** results, int capacity,
                                     uint32_t layerMask, QueryTriggerInteraction interaction)
{
    if (capacity <= 0 || results == nullptr)
        return 0;
    ColliderSink sink(results, capacity);
    Overlap(physx::PxGeometry::box(QueryVec(halfExtents)), BoxPose(center, orientation), sink, layerMask, interaction);
    return sink.Count();
}

const std::vector<Collider*>& PhysicsQuery::OverlapCapsule(const Vector3f& point1, const Vector3f& point2, float radius,
                                                           uint32_t layerMask, QueryTriggerInteraction interaction)
{
    m_Colliders.clear();
    physx::PxGeometry geometry;
    physx::PxTransform pose;
    CapsuleGeometry(point1, point2, radius, geometry, pose);
    ColliderSink sink(m_Colliders);
    Overlap(geometry, pose, sink, layerMask, interaction);
    return m_Colliders;
}

int PhysicsQuery::OverlapCapsuleNonAlloc(const Vector3f& point1, const Vector3f& point2, float radius,
                                         Collider** results, int capacity, uint32_t layerMask,
                                         QueryTriggerInteraction interaction)
{
    if (capacity <= 0 || results == nullptr)
        return 0;
    physx::PxGeometry geometry;
    physx::PxTransform pose;
    CapsuleGeometry(point1, point2, radius, geometry, pose);
    ColliderSink sink(results, capacity);
    Overlap(geometry, pose, sink, layerMask, interaction);
    return sink.Count();
}

bool PhysicsQuery::SphereTest(const Vector3f& center, float radius, uint32_t layerMask,
                              QueryTriggerInteraction interaction)
{
    // AnyOverlap ends the query at the first collider, so a test does less work than a list query
    // whose size is then compared with zero.
    AnyOverlap sink;
    Overlap(physx::PxGeometry::sphere(EnsureRadiusIsSane(radius)), physx::PxTransform(QueryVec(center)), sink,
            layerMask, interaction);
    return sink.found;
}

bool PhysicsQuery::BoxTest(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation,
                           uint32_t layerMask, QueryTriggerInteraction interaction)
{
    AnyOverlap sink;
    Overlap(physx::PxGeometry::box(QueryVec(halfExtents)), BoxPose(center, orientation), sink, layerMask, interaction);
    return sink.found;
}

bool PhysicsQuery::CapsuleTest(const Vector3f& point1, const Vector3f& point2, float radius, uint32_t layerMask,
                               QueryTriggerInteraction interaction)
{
    physx::PxGeometry geometry;
    physx::PxTransform pose;
    CapsuleGeometry(point1, point2, radius, geometry, pose);
    AnyOverlap sink;
    Overlap(geometry, pose, sink, layerMask, interaction);
    return sink.found;
}

void PhysicsQuery::OverlapBoxUserCollect(const Vector3f& center, const Vector3f& halfExtents,
                                         const Quaternionf& orientation, uint32_t layerMask,
                                         QueryTriggerInteraction interaction, IPhysics::IUserCollect& collector)
{
    CollectorSink sink(collector);
    Overlap(physx::PxGeometry::box(QueryVec(halfExtents)), BoxPose(center, orientation), sink, layerMask, interaction);
}

// Sweeps the shapes of a whole body and leaves the touches in m_SweepTouches, which has room for
// kBufferSize of them. The returned count says how many entries are valid; the next sweep of a
// body overwrites them, so both callers read them at once.
uint32_t PhysicsQuery::SweepBody(const physx::PxRigidActor& actor, const Vector3f& direction, float maxDistance,
                                 uint32_t layerMask, QueryTriggerInteraction interaction)
{
    // The actor's own scene is searched, not the one GetDynamicsScene returns. A body that is in
    // no scene meets nothing.
    physx::PxScene* scene = actor.getScene();
    physx::PxVec3 unit;
    float distance = 0.0f;
    if (scene == nullptr || !PrepareCast(direction, maxDistance, unit, distance))
        return 0;
    CastFilter filter(layerMask, HitsTriggers(interaction), &actor);
    return physx::PxRigidBodyExt::linearSweepMultiple(actor, *scene, unit, distance, m_SweepTouches, kBufferSize,
                                                      &filter);
}

bool PhysicsQuery::SweepRigidbodyTest(const physx::PxRigidActor* actor, const Vector3f& direction, float maxDistance,
                                      RaycastHit& hit, uint32_t layerMask, QueryTriggerInteraction interaction)
{
    if (actor == nullptr)
        return false;
    const uint32_t count = SweepBody(*actor, direction, maxDistance, layerMask, interaction);
    HitSink<physx::PxSweepHit> sink(&hit, 1, true);
    // The touches are fed to the sink by hand, so the loop has to do what the scene would do with
    // the return value: it stops once one hit is taken. Going on would write a second hit past the
    // single record.
    for (uint32_t index = 0; index < count && sink.Count() == 0; ++index)
        sink.processTouch(m_SweepTouches[index]);
    return sink.Count() == 1;
}

const std::vector<RaycastHit>& PhysicsQuery::SweepRigidbodyTestAll(const physx::PxRigidActor* actor,
                                                                   const Vector3f& direction, float maxDistance,
                                                                   uint32_t layerMask,
                                                                   QueryTriggerInteraction interaction)
{
    m_Hits.clear();
    if (actor == nullptr)
        return m_Hits;
    const uint32_t count = SweepBody(*actor, direction, maxDistance, layerMask, interaction);
    // Touches at the start are left out here, unlike in CapsuleCastAll and BoxCastAll, so each hit
    // listed has a distance above zero and a point.
    for (uint32_t index = 0; index < count; ++index)
        if (m_SweepTouches[index].distance > 0.0f && m_SweepTouches[index].shape->userData != nullptr)
            m_Hits.push_back(ToRaycastHit(m_SweepTouches[index]));
    return m_Hits;
}
} // namespace Tavlo
