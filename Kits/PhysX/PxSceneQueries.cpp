// The scene's overlap, penetration and sweep queries.
#include <algorithm>
#include <cmath>

#include "Kits/PhysX/PxSceneInternal.h"

namespace physx
{
namespace
{
// Whether two shapes' own bounds (margins included), each grown by a slack for rounding, touch.
// A contact at or inside the surface (distance 0 or less) needs the shapes themselves to touch,
// and each lies inside its bounds; the broadphase's boxes are looser (grown by the contact
// threshold and, for bodies that have moved, by the tree's margin), so a pair whose own bounds are
// apart is met there and costs a narrow phase that cannot find such a contact. The slack, a
// thousandth of a unit plus a hundred-thousandth of the coordinates' size, lies far beyond the
// narrow phase's tolerances, so no contact that counts is ruled out.
bool OwnBoundsTouch(const btCollisionObject& a, const btCollisionObject& b)
{
    btVector3 aMin, aMax, bMin, bMax;
    a.getCollisionShape()->getAabb(a.getWorldTransform(), aMin, aMax);
    b.getCollisionShape()->getAabb(b.getWorldTransform(), bMin, bMax);
    for (int k = 0; k < 3; ++k)
    {
        const btScalar size =
            std::max({std::fabs(aMin[k]), std::fabs(aMax[k]), std::fabs(bMin[k]), std::fabs(bMax[k])});
        const btScalar slack = btScalar(0.001) + btScalar(0.00001) * size;
        // Written so that a NaN bound never rules a pair out.
        if (aMin[k] > bMax[k] + slack || bMin[k] > aMax[k] + slack)
            return false;
    }
    return true;
}

// The shapes a query shape overlaps, each once, in the order Bullet meets them.
struct OverlapCollector : btCollisionWorld::ContactResultCallback
{
    OverlapCollector(const SceneWorld& world, const btCollisionObject& query, PxQueryFilterCallback* filter)
        : m_World(world), m_Query(query), m_Filter(filter)
    {
    }
    // Only contacts at distance 0 or less count, so objects whose own bounds are apart from the
    // query's need no narrow phase (see OwnBoundsTouch).
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        if (!ContactResultCallback::needsCollision(proxy))
            return false;
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        return object == nullptr || OwnBoundsTouch(m_Query, *object);
    }
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int, int,
                             const btCollisionObjectWrapper* wrapper1, int, int) override
    {
        if (point.getDistance() > 0.0f)
            return 0;
        const btCollisionObjectWrapper* other = wrapper0->getCollisionObject() == &m_Query ? wrapper1 : wrapper0;
        PxShape* shape = m_World.ShapeOf(other->getCollisionObject(), other->m_index);
        if (shape == nullptr || shape->getActor() == nullptr ||
            std::find(shapes.begin(), shapes.end(), shape) != shapes.end())
            return 0;
        if (m_Filter != nullptr && !m_Filter->accept(*shape, *shape->getActor()))
            return 0;
        shapes.push_back(shape);
        return 0;
    }
    std::vector<PxShape*> shapes;

private:
    const SceneWorld& m_World;
    const btCollisionObject& m_Query;
    PxQueryFilterCallback* m_Filter;
};

// The nearest point of each counted shape met along a convex sweep.
struct SweepCollector : btCollisionWorld::ConvexResultCallback
{
    SweepCollector(const SceneWorld& world, const std::vector<PxShape*>& skipped, PxQueryFilterCallback* filter)
        : m_World(world), m_Skipped(skipped), m_Filter(filter)
    {
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        const int index = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        PxShape* shape = m_World.ShapeOf(result.m_hitCollisionObject, index);
        if (shape == nullptr || shape->getActor() == nullptr ||
            std::find(m_Skipped.begin(), m_Skipped.end(), shape) != m_Skipped.end() ||
            (m_Filter != nullptr && !m_Filter->accept(*shape, *shape->getActor())))
            return m_closestHitFraction;
        const btVector3 normal =
            normalInWorldSpace ? result.m_hitNormalLocal
                               : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        KeepNearestPerShape(
            hits, Hit{shape, float(result.m_hitFraction), ToPx(result.m_hitPointLocal), ToPx(normal.normalized())});
        return m_closestHitFraction;
    }
    struct Hit
    {
        PxShape* shape;
        float fraction;
        PxVec3 position;
        PxVec3 normal;
    };
    std::vector<Hit> hits;

private:
    const SceneWorld& m_World;
    const std::vector<PxShape*>& m_Skipped;
    PxQueryFilterCallback* m_Filter;
};

bool IsQueryGeometry(const PxGeometry& geometry, const PxTransform& pose)
{
    return geometry.type != PxGeometryType::ePLANE && geometry.type != PxGeometryType::eHEIGHTFIELD &&
           geometry.isValid() && pose.isFinite();
}

// The counted shapes that the geometry at pose overlaps.
std::vector<PxShape*> OverlappedShapes(SceneWorld& world, btCollisionShape& shape, const PxTransform& pose,
                                       PxQueryFilterCallback* filter)
{
    btCollisionObject query;
    query.setCollisionShape(&shape);
    query.setWorldTransform(ToBt(pose));
    OverlapCollector collector(world, query, filter);
    world.world.contactTest(&query, collector);
    return collector.shapes;
}
} // namespace

uint32_t PxScene::raycastAll(const PxVec3& origin, const PxVec3& unitDirection, float distance,
                             PxHitCallback<PxRaycastHit>& callback, PxQueryFilterCallback* filter,
                             uint16_t hitFlags) const
{
    std::vector<PxRaycastHit> hits;
    raycastAll(origin, unitDirection, distance, hits, filter, hitFlags);
    return Deliver(hits, callback);
}

uint32_t PxScene::overlap(const PxGeometry& geometry, const PxTransform& pose, PxHitCallback<PxOverlapHit>& callback,
                          PxQueryFilterCallback* filter) const
{
    if (m_Simulating || !IsQueryGeometry(geometry, pose))
        return 0;
    const std::unique_lock<QueryLock> lock = m_World->PrepareQuery();
    btCollisionShape* shape = SceneWorld::MakeGeometry(geometry);
    const std::vector<PxShape*> shapes = OverlappedShapes(*m_World, *shape, pose, filter);
    delete shape;
    // In the scene's actor order, so that the result does not hang on Bullet's pair order.
    uint32_t taken = 0;
    for (PxRigidActor* actor : m_World->actors)
        for (PxShape* candidate : actor->m_Shapes)
            if (std::find(shapes.begin(), shapes.end(), candidate) != shapes.end())
            {
                PxOverlapHit hit;
                hit.actor = actor;
                hit.shape = candidate;
                ++taken;
                if (!callback.processTouch(hit))
                    return taken;
            }
    return taken;
}

namespace
{
// The deepest contact of the query object with a counted shape, as a push for the query.
struct PenetrationCollector : btCollisionWorld::ContactResultCallback
{
    PenetrationCollector(const SceneWorld& world, const btCollisionObject& query, PxQueryFilterCallback* filter)
        : m_World(world), m_Query(query), m_Filter(filter)
    {
    }
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int, int,
                             const btCollisionObjectWrapper* wrapper1, int, int) override
    {
        if (!(point.getDistance() < -depth))
            return 0;
        const bool queryFirst = wrapper0->getCollisionObject() == &m_Query;
        const btCollisionObjectWrapper* other = queryFirst ? wrapper1 : wrapper0;
        PxShape* shape = m_World.ShapeOf(other->getCollisionObject(), other->m_index);
        if (shape == nullptr || shape->getActor() == nullptr ||
            (m_Filter != nullptr && !m_Filter->accept(*shape, *shape->getActor())))
            return 0;
        depth = -float(point.getDistance());
        push = ToPx(queryFirst ? point.m_normalWorldOnB : -point.m_normalWorldOnB);
        return 0;
    }
    float depth = 0.0f;
    PxVec3 push;

private:
    const SceneWorld& m_World;
    const btCollisionObject& m_Query;
    PxQueryFilterCallback* m_Filter;
};
} // namespace

bool PxScene::computePenetration(const PxGeometry& geometry, const PxTransform& pose, PxVec3& direction, float& depth,
                                 PxQueryFilterCallback* filter) const
{
    if (m_Simulating || !IsQueryGeometry(geometry, pose))
        return false;
    const std::unique_lock<QueryLock> lock = m_World->PrepareQuery();
    btCollisionShape* shape = SceneWorld::MakeGeometry(geometry);
    btCollisionObject query;
    query.setCollisionShape(shape);
    query.setWorldTransform(ToBt(pose));
    PenetrationCollector collector(*m_World, query, filter);
    m_World->world.contactTest(&query, collector);
    delete shape;
    if (!(collector.depth > 0.0f) || !(collector.push.magnitudeSquared() > 0.0f))
        return false;
    direction = collector.push * (1.0f / collector.push.magnitude());
    depth = collector.depth;
    return true;
}

uint32_t PxScene::sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDirection,
                        float distance, PxHitCallback<PxSweepHit>& callback, PxQueryFilterCallback* filter) const
{
    if (m_Simulating || !IsQueryGeometry(geometry, pose) || !unitDirection.isFinite() || !(distance >= 0.0f))
        return 0;
    // A sweep has a finite end: an unbounded one is the caller's to clamp.
    if (!std::isfinite(distance))
    {
        m_Physics.getFoundation().error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                                        "PxScene::sweep: distance is not valid.");
        return 0;
    }
    const std::unique_lock<QueryLock> lock = m_World->PrepareQuery();
    btCollisionShape* shape = SceneWorld::MakeGeometry(geometry);
    // Shapes met at the start first, at distance 0; the sweep then finds the others.
    const std::vector<PxShape*> atStart = OverlappedShapes(*m_World, *shape, pose, filter);
    std::vector<PxSweepHit> hits;
    for (PxShape* met : atStart)
    {
        PxSweepHit hit;
        hit.actor = met->getActor();
        hit.shape = met;
        hit.normal = -unitDirection;
        hits.push_back(hit);
    }
    const float length = std::min(distance, 1e18f);
    if (length > 0.0f)
    {
        SweepCollector collector(*m_World, atStart, filter);
        PxTransform end = pose;
        end.p = pose.p + unitDirection * length;
        m_World->world.convexSweepTest(static_cast<btConvexShape*>(shape), ToBt(pose), ToBt(end), collector, 0.0f);
        std::sort(collector.hits.begin(), collector.hits.end(),
                  [](const SweepCollector::Hit& a, const SweepCollector::Hit& b) { return a.fraction < b.fraction; });
        for (const SweepCollector::Hit& found : collector.hits)
        {
            PxSweepHit hit;
            hit.actor = found.shape->getActor();
            hit.shape = found.shape;
            hit.position = found.position;
            hit.normal = found.normal;
            hit.distance = found.fraction * length;
            hits.push_back(hit);
        }
    }
    delete shape;
    return Deliver(hits, callback);
}

namespace
{
// The nearest counted shape a swept sphere meets; a sphere that starts inside counts at once.
struct FilteredSweep : btCollisionWorld::ConvexResultCallback
{
    FilteredSweep(const SceneWorld& world, PxQueryFilterCallback* filter) : m_World(world), m_Filter(filter) {}
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        const int index = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        PxShape* shape = m_World.ShapeOf(result.m_hitCollisionObject, index);
        if (shape == nullptr || shape->getActor() == nullptr ||
            (m_Filter != nullptr && !m_Filter->accept(*shape, *shape->getActor())) ||
            !(result.m_hitFraction <= m_closestHitFraction))
            return m_closestHitFraction;
        const btVector3 normal =
            normalInWorldSpace ? result.m_hitNormalLocal
                               : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        m_closestHitFraction = result.m_hitFraction;
        this->shape = shape;
        this->normal = normal.fuzzyZero() ? btVector3(0, 1, 0) : normal.normalized();
        point = result.m_hitPointLocal;
        return result.m_hitFraction;
    }
    PxShape* shape = nullptr;
    btVector3 normal;
    btVector3 point;

private:
    const SceneWorld& m_World;
    PxQueryFilterCallback* m_Filter;
};
} // namespace

bool PxScene::sweepSphere(const PxVec3& origin, float radius, const PxVec3& unitDirection, float distance,
                          PxRaycastHit& hit, PxQueryFilterCallback* filter) const
{
    if (m_Simulating || !origin.isFinite() || !unitDirection.isFinite() || !(distance >= 0.0f) || !(radius > 0.0f) ||
        !std::isfinite(radius))
        return false;
    const float length = std::min(distance, 1e18f);
    FilteredSweep sweep(*m_World, filter);
    m_World->SweepSphere(radius, origin, origin + unitDirection * length, sweep);
    if (sweep.shape == nullptr)
        return false;
    hit.shape = sweep.shape;
    hit.actor = sweep.shape->getActor();
    hit.distance = sweep.m_closestHitFraction * length;
    hit.position = ToPx(sweep.point);
    hit.normal = ToPx(sweep.normal);
    return true;
}

namespace
{
// Keeps, for each shape met, the nearest of the hits the body's shapes make of it.
class NearestPerShape : public PxHitCallback<PxSweepHit>
{
public:
    bool processTouch(const PxSweepHit& hit) override
    {
        for (PxSweepHit& kept : hits)
            if (kept.shape == hit.shape)
            {
                if (hit.distance < kept.distance)
                    kept = hit;
                return true;
            }
        hits.push_back(hit);
        return true;
    }
    std::vector<PxSweepHit> hits;
};
} // namespace

namespace PxRigidBodyExt
{
uint32_t linearSweepMultiple(const PxRigidActor& body, const PxScene& scene, const PxVec3& unitDirection,
                             float distance, PxSweepHit* touches, uint32_t touchCount, PxQueryFilterCallback* filter)
{
    if (touches == nullptr || touchCount == 0)
        return 0;
    const PxTransform bodyPose = body.getGlobalPose();
    NearestPerShape nearest;
    const uint32_t shapeCount = body.getNbShapes();
    for (uint32_t index = 0; index < shapeCount; ++index)
    {
        PxShape* shape = nullptr;
        body.getShapes(&shape, 1, index);
        if (shape != nullptr && shape->getGeometry().type != PxGeometryType::ePLANE)
            scene.sweep(shape->getGeometry(), bodyPose * shape->getLocalPose(), unitDirection, distance, nearest,
                        filter);
    }
    std::stable_sort(nearest.hits.begin(), nearest.hits.end(),
                     [](const PxSweepHit& a, const PxSweepHit& b) { return a.distance < b.distance; });
    const uint32_t count = std::min(touchCount, uint32_t(nearest.hits.size()));
    std::copy(nearest.hits.begin(), nearest.hits.begin() + count, touches);
    return count;
}
} // namespace PxRigidBodyExt
} // namespace physx
