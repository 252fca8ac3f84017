// The physics module's raycast interface: one broad-phase overlap per batch, a four-lane box test
// per record against the shapes found, and exact sphere sweeps only against the shapes whose boxes
// touch a lane's box.
#include "Runtime/Physics/PhysicsBatchQueries.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <limits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Meshes/Geometry/Intersection.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/TerrainCollider.h"

namespace
{
// No batch meets more shapes than this, whatever its caller asks for: the scratch arrays are sized
// by the request before the scene is asked.
constexpr int kMaxBatchShapes = 1 << 16;

// Queries read the scene that a step writes; a caller that overlaps one is told once.
void CheckNoStepRuns(const physx::PxScene* scene)
{
    static std::atomic<bool> s_Reported{false};
    if (scene != nullptr && scene->isSimulating() && !s_Reported.exchange(true))
        AssertString("IRaycast queries must not run while the physics scene simulates a step");
}

// The shapes a batch counts: touching the box, on the layers of the mask, triggers as asked, bodies
// that detect collisions, dynamic actors only when asked. Height field (terrain) shapes and the
// others go to separate bounded lists in the scene's actor order; a full list drops the shape.
class CollectBroadphaseTerrain : public physx::PxHitCallback<physx::PxOverlapHit>, public physx::PxQueryFilterCallback
{
public:
    CollectBroadphaseTerrain(uint32_t layerMask, bool hitTriggers, bool dynamicColliders, physx::PxOverlapHit* others,
                             physx::PxOverlapHit* terrains, int capacity)
        : m_LayerMask(layerMask), m_HitTriggers(hitTriggers), m_Dynamic(dynamicColliders), m_Others(others),
          m_Terrains(terrains), m_Capacity(capacity)
    {
    }
    bool accept(const physx::PxShape& shape, const physx::PxRigidActor& actor) override
    {
        if (!m_Dynamic && actor.getConcreteType() == physx::PxConcreteType::eRIGID_DYNAMIC)
            return false;
        if ((shape.getFlags() & physx::PxShapeFlag::eTRIGGER_SHAPE) != 0 && !m_HitTriggers)
            return false;
        if (const Rigidbody* body = static_cast<const Rigidbody*>(actor.userData))
            if (!body->GetDetectCollisions())
                return false;
        return (m_LayerMask & (1u << (shape.getQueryFilterData().word0 & 31))) != 0;
    }
    // The kit hands the accepted shapes over in the scene's actor order, so the lists keep it.
    bool processTouch(const physx::PxOverlapHit& hit) override
    {
        const bool terrain = hit.shape->getGeometry().type == physx::PxGeometryType::eHEIGHTFIELD;
        int& count = terrain ? terrainCount : otherCount;
        if (count < m_Capacity)
            (terrain ? m_Terrains : m_Others)[count++] = hit;
        return true;
    }
    int otherCount = 0;
    int terrainCount = 0;

private:
    uint32_t m_LayerMask;
    bool m_HitTriggers;
    bool m_Dynamic;
    physx::PxOverlapHit* m_Others;
    physx::PxOverlapHit* m_Terrains;
    int m_Capacity;
};

// Only the shapes of a sorted list count.
class ListedShapes : public physx::PxQueryFilterCallback
{
public:
    explicit ListedShapes(const dynamic_array<const physx::PxShape*>& shapes) : m_Shapes(shapes) {}
    bool accept(const physx::PxShape& shape, const physx::PxRigidActor&) override
    {
        return std::binary_search(m_Shapes.begin(), m_Shapes.end(), &shape);
    }

private:
    const dynamic_array<const physx::PxShape*>& m_Shapes;
};

// Every hit of a sweep, or only whether there is one.
class SweepHits : public physx::PxHitCallback<physx::PxSweepHit>
{
public:
    explicit SweepHits(bool firstOnly) : hits(kMemTempAlloc), m_FirstOnly(firstOnly) {}
    bool processTouch(const physx::PxSweepHit& hit) override
    {
        any = true;
        if (m_FirstOnly)
            return false;
        hits.push_back(hit);
        return true;
    }
    dynamic_array<physx::PxSweepHit> hits;
    bool any = false;

private:
    bool m_FirstOnly;
};

// The candidates whose boxes touch the ray's box (touching counts), sorted for the filter.
bool ShapesNearRay(const AABB& rayBox, const physx::PxOverlapHit* shapes, const AABB* shapeBoxes, int shapeCount,
                   dynamic_array<const physx::PxShape*>& near)
{
    for (int i = 0; i < shapeCount; ++i)
        if (shapes[i].shape != nullptr && IntersectAABBAABBInclusive(shapeBoxes[i], rayBox))
            if (!near.push_back(shapes[i].shape))
                return false;
    std::sort(near.begin(), near.end());
    return !near.empty();
}

// Sweeps a sphere from start along the unit direction over the length against the shapes the
// filter counts.
void SweepSphere(const Vector3f& start, const Vector3f& direction, float length, float radius,
                 physx::PxQueryFilterCallback& filter, SweepHits& hits)
{
    const physx::PxScene* scene = GetDynamicsScene();
    if (scene == nullptr)
        return;
    scene->sweep(physx::PxGeometry::sphere(radius), physx::PxTransform(physx::PxVec3(start.x, start.y, start.z)),
                 physx::PxVec3(direction.x, direction.y, direction.z), length, hits, &filter);
}

// Sweeps a sphere from start along the unit direction over the length against the listed shapes.
void SweepSphere(const Vector3f& start, const Vector3f& direction, float length, float radius,
                 const dynamic_array<const physx::PxShape*>& shapes, SweepHits& hits)
{
    ListedShapes filter(shapes);
    SweepSphere(start, direction, length, radius, filter, hits);
}

// Which of a record's four lanes each of a batch's shape boxes touches, bit k for lane k: the test
// ShapesNearRay makes of one lane's box, made for the four at once with the same operations (so
// the same bits), once per record instead of once per lane. The bits of all the boxes together.
int LaneMasks(const math::floatNx3& centers, const math::floatNx3& extents, const AABB* boxes, size_t count,
              uint8_t* masks)
{
    const __m128 signMask = _mm_set1_ps(-0.0F);
    const __m128 cx = _mm_load_ps(centers.x), cy = _mm_load_ps(centers.y), cz = _mm_load_ps(centers.z);
    const __m128 ex = _mm_load_ps(extents.x), ey = _mm_load_ps(extents.y), ez = _mm_load_ps(extents.z);
    int any = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const AABB& box = boxes[i];
        const __m128 dx = _mm_andnot_ps(signMask, _mm_sub_ps(cx, _mm_set1_ps(box.m_Center.x)));
        const __m128 dy = _mm_andnot_ps(signMask, _mm_sub_ps(cy, _mm_set1_ps(box.m_Center.y)));
        const __m128 dz = _mm_andnot_ps(signMask, _mm_sub_ps(cz, _mm_set1_ps(box.m_Center.z)));
        const __m128 inX = _mm_cmple_ps(dx, _mm_add_ps(_mm_set1_ps(box.m_Extent.x), ex));
        const __m128 inY = _mm_cmple_ps(dy, _mm_add_ps(_mm_set1_ps(box.m_Extent.y), ey));
        const __m128 inZ = _mm_cmple_ps(dz, _mm_add_ps(_mm_set1_ps(box.m_Extent.z), ez));
        const int mask = _mm_movemask_ps(_mm_and_ps(_mm_and_ps(inX, inY), inZ));
        masks[i] = uint8_t(mask);
        any |= mask;
    }
    return any;
}

// A batch's shapes by address, each with its place in the batch, so that a lane's filter finds a
// shape's boxes without a list of its own.
struct ShapeSlot
{
    const physx::PxShape* shape;
    int index;
    bool operator<(const ShapeSlot& other) const
    {
        return shape < other.shape || (shape == other.shape && index < other.index);
    }
};

// Counts the shapes of the batch whose box touches one lane's box: the same shapes as a
// ListedShapes over that lane's ShapesNearRay list, read from the record's lane masks.
class LaneShapes : public physx::PxQueryFilterCallback
{
public:
    LaneShapes(const dynamic_array<ShapeSlot>& slots, const uint8_t* masks, int lane)
        : m_Slots(slots), m_Masks(masks), m_Bit(uint8_t(1u << lane))
    {
    }
    bool accept(const physx::PxShape& shape, const physx::PxRigidActor&) override
    {
        const ShapeSlot key{&shape, -1};
        for (const ShapeSlot* slot = std::lower_bound(m_Slots.begin(), m_Slots.end(), key);
             slot != m_Slots.end() && slot->shape == &shape; ++slot)
            if ((m_Masks[slot->index] & m_Bit) != 0)
                return true;
        return false;
    }

private:
    const dynamic_array<ShapeSlot>& m_Slots;
    const uint8_t* m_Masks;
    uint8_t m_Bit;
};

// Beyond this from the origin, or with a radius beyond it, a lane meets nothing: the box round a
// batch stays one the kit can overlap.
constexpr float kMaxLaneReach = 1e9f;

// Whether a lane's numbers are finite, its radius not negative and all within the reach.
bool IsSoundLane(const Vector3f& start, const Vector3f& end, float radius)
{
    // max drops NaNs, so the sum is tested for them.
    const float largest = std::max({std::fabs(start.x), std::fabs(start.y), std::fabs(start.z), std::fabs(end.x),
                                    std::fabs(end.y), std::fabs(end.z), radius});
    return std::isfinite(start.x + start.y + start.z + end.x + end.y + end.z + radius) && radius >= 0.0f &&
           largest <= kMaxLaneReach;
}

// The box of every start and end of every sound lane of every record, grown by the largest radius;
// false when no lane is sound. The others meet nothing and leave the box to the sound ones.
template<class Record>
bool BoundsOf(const Record* records, size_t count, MinMaxAABB& bounds)
{
    float radius = 0.0f;
    bounds.Init();
    for (size_t r = 0; r < count; ++r)
        for (int lane = 0; lane < 4; ++lane)
        {
            const Record& block = records[r];
            const Vector3f a(block.startX[lane], block.startY[lane], block.startZ[lane]);
            const Vector3f b(block.endX[lane], block.endY[lane], block.endZ[lane]);
            if (!IsSoundLane(a, b, block.radius[lane]))
                continue;
            bounds.Encapsulate(a);
            bounds.Encapsulate(b);
            radius = std::max(radius, block.radius[lane]);
        }
    if (!(bounds.m_Min.x <= bounds.m_Max.x))
        return false;
    const float grow = radius + kAABBEpsilon;
    bounds.m_Min -= Vector3f(grow, grow, grow);
    bounds.m_Max += Vector3f(grow, grow, grow);
    return true;
}

// The four lanes' boxes (centre and extents) of one record.
template<class Record>
void LaneBoxes(const Record& block, math::floatNx3& centers, math::floatNx3& extents)
{
    for (int lane = 0; lane < 4; ++lane)
    {
        const float hx = (block.endX[lane] - block.startX[lane]) * 0.5f;
        const float hy = (block.endY[lane] - block.startY[lane]) * 0.5f;
        const float hz = (block.endZ[lane] - block.startZ[lane]) * 0.5f;
        centers.x[lane] = block.startX[lane] + hx;
        centers.y[lane] = block.startY[lane] + hy;
        centers.z[lane] = block.startZ[lane] + hz;
        extents.x[lane] = std::fabs(hx) + block.radius[lane];
        extents.y[lane] = std::fabs(hy) + block.radius[lane];
        extents.z[lane] = std::fabs(hz) + block.radius[lane];
    }
}

// The overlap records name their end points first and second; the same lanes as a cast.
struct OverlapView
{
    explicit OverlapView(const BatchedOverlaps& b)
        : startX(b.firstX), startY(b.firstY), startZ(b.firstZ), endX(b.secondX), endY(b.secondY), endZ(b.secondZ),
          radius(b.radius)
    {
    }
    const float *startX, *startY, *startZ, *endX, *endY, *endZ, *radius;
};

IRaycast* s_Installed = nullptr;
} // namespace

void PhysicsRaycast::InitializeClass()
{
    if (GetRaycastInterface() != nullptr)
        return;
    s_Installed = CreatePhysicsRaycast();
    SetRaycastInterface(s_Installed);
}

void PhysicsRaycast::CleanupClass()
{
    if (GetRaycastInterface() == s_Installed)
        SetRaycastInterface(nullptr);
    DestroyPhysicsRaycast(s_Installed);
    s_Installed = nullptr;
}

int PhysicsRaycast::GetShapes(const AABB& box, uint32_t layerMask, physx::PxOverlapHit* hits, int capacity,
                              bool dynamicColliders, QueryTriggerInteraction triggerInteraction)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    const physx::PxScene* scene = GetDynamicsScene();
    if (manager == nullptr || scene == nullptr || hits == nullptr || capacity < 1)
        return 0;
    dynamic_array<physx::PxOverlapHit> terrains(kMemTempAlloc);
    if (!terrains.resize_uninitialized(size_t(capacity)))
        return 0;
    CollectBroadphaseTerrain collect(layerMask, HitsTriggers(triggerInteraction, *manager), dynamicColliders, hits,
                                     terrains.data(), capacity);
    const Vector3f& c = box.m_Center;
    const Vector3f& e = box.m_Extent;
    scene->overlap(physx::PxGeometry::box(physx::PxVec3(e.x, e.y, e.z)),
                   physx::PxTransform(physx::PxVec3(c.x, c.y, c.z)), collect, &collect);
    // Terrain shapes go last, backwards, over the tail of the others when they do not all fit.
    const int written = std::min(collect.otherCount + collect.terrainCount, capacity);
    const int terrainsKept = std::min(collect.terrainCount, capacity);
    for (int i = 0; i < terrainsKept; ++i)
        hits[written - 1 - i] = terrains[size_t(i)];
    return written;
}

void PhysicsRaycast::GetAABB(AABB& box, const physx::PxOverlapHit& hit)
{
    const physx::PxBounds3 bounds = physx::PxGeometryQuery::getWorldBounds(
        hit.shape->getGeometry(), hit.actor->getGlobalPose() * hit.shape->getLocalPose(), 1.0f);
    const Vector3f low(bounds.minimum.x, bounds.minimum.y, bounds.minimum.z);
    const Vector3f high(bounds.maximum.x, bounds.maximum.y, bounds.maximum.z);
    box.FromMinMax(low, high);
    box.m_Extent += Vector3f(kAABBEpsilon, kAABBEpsilon, kAABBEpsilon);
}

int PhysicsRaycast::BroadPhaseCulling(dynamic_array<physx::PxOverlapHit>& hits, dynamic_array<AABB>& boxes,
                                      const MinMaxAABB& bounds, int maxCount, bool dynamicColliders, uint32_t layerMask,
                                      QueryTriggerInteraction triggerInteraction)
{
    const int capacity = std::min({maxCount, int(hits.size()), int(boxes.size())});
    const AABB box(bounds.GetCenter(), bounds.GetExtent());
    const int found = GetShapes(box, layerMask, hits.data(), capacity, dynamicColliders, triggerInteraction);
    for (int i = 0; i < found; ++i)
        GetAABB(boxes[size_t(i)], hits[size_t(i)]);
    return found;
}

namespace
{
// One ray's sphere swept against the shapes the filter counts: the nearest acceptable hit into
// result (all but its index); false when there is none.
bool NearestHit(const Vector3f& start, const Vector3f& direction, float length, float radius,
                physx::PxQueryFilterCallback& counted, BatchedRaycastResult& result, bool reportInteriorHits)
{
    const bool moves = direction.x != 0.0f || direction.y != 0.0f || direction.z != 0.0f;
    SweepHits sweep(false);
    SweepSphere(start, direction, moves ? length : 0.0f, radius, counted, sweep);
    const physx::PxScene* scene = GetDynamicsScene();
    // A sphere that starts inside is met at a negative distance: how deep it is, pushed out along
    // the deepest direction; only hits beyond the minimum count.
    const float minimumDistance = reportInteriorHits ? -1.0f : 0.0f;
    float best = std::numeric_limits<float>::infinity();
    bool found = false;
    for (const physx::PxSweepHit& hit : sweep.hits)
    {
        Vector3f point(hit.position.x, hit.position.y, hit.position.z);
        float distance = hit.distance;
        bool touching = false;
        if (distance <= 0.0f)
        {
            if (!reportInteriorHits)
                continue;
            dynamic_array<const physx::PxShape*> one(kMemTempAlloc);
            one.push_back(hit.shape);
            ListedShapes filter(one);
            physx::PxVec3 push;
            float depth = 0.0f;
            if (scene != nullptr &&
                scene->computePenetration(physx::PxGeometry::sphere(radius),
                                          physx::PxTransform(physx::PxVec3(start.x, start.y, start.z)), push, depth,
                                          &filter))
            {
                distance = -depth;
                point = start - Vector3f(push.x, push.y, push.z) * (radius - depth);
            }
            else
            {
                // Touching without depth: the sphere touches where it leads (the kit's normal points
                // against its way), or below it when it does not move.
                const Vector3f against(hit.normal.x, hit.normal.y, hit.normal.z);
                distance = 0.0f;
                point = start - (SqrMagnitude(against) > 0.0f ? against : Vector3f(0.0f, 1.0f, 0.0f)) * radius;
                touching = true;
            }
        }
        if (!(distance > minimumDistance))
            continue;
        const float squared = SqrMagnitude(point - start);
        if (!(squared < best))
            continue;
        const Collider* collider = static_cast<const Collider*>(hit.shape->userData);
        if (collider == nullptr || (collider->SupportsTrigger() && collider->GetIsTrigger()))
            continue;
        const Rigidbody* body = collider->GetRigidbody();
        result.colliderInstanceID = collider->GetInstanceID();
        result.rigidBodyOrColliderInstanceID = body != nullptr ? body->GetInstanceID() : result.colliderInstanceID;
        result.origin = start;
        result.direction = direction;
        Vector3f normal(hit.normal.x, hit.normal.y, hit.normal.z);
        if (distance <= 0.0f)
        {
            const Vector3f back = start - point;
            const float backLength = Magnitude(back);
            normal = backLength > 0.00001f ? back / backLength : Vector3f(0.0f, 1.0f, 0.0f);
        }
        result.normal = normal;
        // A sphere that already touches stands where it is: a contact a hair outside its start would
        // lie behind the start of its move.
        result.contact = touching ? start : point + normal * (radius + 0.000001f);
        best = squared;
        found = true;
    }
    return found;
}
} // namespace

bool PhysicsRaycast::Intersect(const Vector3f& start, const Vector3f& direction, const AABB& rayBox, float length,
                               float radius, const physx::PxOverlapHit* shapes, const AABB* shapeBoxes, int shapeCount,
                               BatchedRaycastResult& result, bool reportInteriorHits)
{
    dynamic_array<const physx::PxShape*> near(kMemTempAlloc);
    if (!ShapesNearRay(rayBox, shapes, shapeBoxes, shapeCount, near))
        return false;
    ListedShapes counted(near);
    return NearestHit(start, direction, length, radius, counted, result, reportInteriorHits);
}

bool PhysicsRaycast::Overlap(const Vector3f& start, const Vector3f& direction, const AABB& rayBox, float length,
                             float radius, const physx::PxOverlapHit* shapes, const AABB* shapeBoxes, int shapeCount)
{
    dynamic_array<const physx::PxShape*> near(kMemTempAlloc);
    if (!ShapesNearRay(rayBox, shapes, shapeBoxes, shapeCount, near))
        return false;
    SweepHits sweep(true);
    SweepSphere(start, direction, length, radius, near, sweep);
    return sweep.any;
}

void PhysicsRaycast::BatchIntersect(const dynamic_array<BatchedRaycast, 16>& raycasts, size_t endIndex,
                                    dynamic_array<BatchedRaycastResult, 16>& results, uint32_t layerMask,
                                    bool dynamicColliders, int maxShapes, QueryTriggerInteraction triggerInteraction,
                                    bool reportInteriorHits) const
{
    CheckNoStepRuns(GetDynamicsScene());
    if (maxShapes < 1)
        return;
    MinMaxAABB bounds;
    if (!BoundsOf(raycasts.data(), raycasts.size(), bounds))
        return;
    const int capacity = std::min(maxShapes, kMaxBatchShapes);
    dynamic_array<physx::PxOverlapHit> shapes(kMemTempAlloc);
    dynamic_array<AABB> boxes(kMemTempAlloc);
    if (!shapes.resize_uninitialized(size_t(capacity)) || !boxes.resize_uninitialized(size_t(capacity)))
        return;
    const int found =
        BroadPhaseCulling(shapes, boxes, bounds, capacity, dynamicColliders, layerMask, triggerInteraction);
    if (found == 0)
        return;
    // What Intersect does for each lane, with the lane's list of near shapes read from one box
    // test per record and shape for all four lanes (the same bits), and the filter finding the
    // shapes the kit offers in one sorted table for the batch.
    // Shapes without a kit shape are never near (ShapesNearRay leaves them out): the boxes kept are
    // those of the others, in their order.
    dynamic_array<ShapeSlot> slots(kMemTempAlloc);
    dynamic_array<uint8_t> masks(kMemTempAlloc);
    if (!slots.reserve(size_t(found)) || !masks.resize_uninitialized(size_t(found)))
        return;
    int kept = 0;
    for (int i = 0; i < found; ++i)
        if (shapes[size_t(i)].shape != nullptr)
        {
            boxes[size_t(kept)] = boxes[size_t(i)];
            slots.push_back({shapes[size_t(i)].shape, kept++});
        }
    std::sort(slots.begin(), slots.end());
    for (const BatchedRaycast& block : raycasts)
    {
        math::floatNx3 centers, extents;
        LaneBoxes(block, centers, extents);
        const int near = LaneMasks(centers, extents, boxes.data(), size_t(kept), masks.data());
        if (near == 0)
            continue;
        for (int lane = 0; lane < 4; ++lane)
        {
            if (block.index[lane] >= endIndex || (near & (1 << lane)) == 0)
                continue;
            const Vector3f start(block.startX[lane], block.startY[lane], block.startZ[lane]);
            const Vector3f delta = Vector3f(block.endX[lane], block.endY[lane], block.endZ[lane]) - start;
            const float length = Magnitude(delta);
            const Vector3f direction = length > 0.000001f ? delta / length : Vector3f(0.0f, 0.0f, 0.0f);
            if (!IsSoundLane(start, start + delta, block.radius[lane]))
                continue;
            BatchedRaycastResult result;
            result.index = block.index[lane];
            LaneShapes counted(slots, masks.data(), lane);
            if (NearestHit(start, direction, length, block.radius[lane], counted, result, reportInteriorHits) &&
                !results.push_back(result))
                return;
        }
    }
}

void PhysicsRaycast::BatchOverlap(dynamic_array<BatchedOverlaps>& records, Collider** colliders, int count) const
{
    CheckNoStepRuns(GetDynamicsScene());
    if (colliders == nullptr || count <= 0 || records.empty())
        return;
    dynamic_array<OverlapView> views(kMemTempAlloc);
    if (!views.reserve(records.size()))
        return;
    for (const BatchedOverlaps& block : records)
        views.push_back(OverlapView(block));
    MinMaxAABB bounds;
    if (!BoundsOf(views.data(), views.size(), bounds))
        return;
    const AABB overall(bounds.GetCenter(), bounds.GetExtent());
    dynamic_array<physx::PxOverlapHit> shapes(kMemTempAlloc);
    dynamic_array<AABB> boxes(kMemTempAlloc);
    for (int i = 0; i < count; ++i)
    {
        const Collider* collider = colliders[i];
        const GameObject* go = collider != nullptr ? collider->GetGameObjectPtr() : nullptr;
        physx::PxShape* shape = collider != nullptr ? collider->GetShape() : nullptr;
        if (go == nullptr || !go->IsActive() || shape == nullptr || shape->getActor() == nullptr)
            continue;
        physx::PxOverlapHit hit;
        hit.actor = shape->getActor();
        hit.shape = shape;
        AABB box;
        GetAABB(box, hit);
        if (IntersectAABBAABB(box, overall) && (!shapes.push_back(hit) || !boxes.push_back(box)))
            return;
    }
    if (shapes.empty())
        return;
    const int found = int(shapes.size());
    for (size_t r = 0; r < records.size(); ++r)
    {
        BatchedOverlaps& block = records[r];
        math::floatNx3 centers, extents;
        LaneBoxes(views[r], centers, extents);
        if (!IntersectAny(centers, extents, boxes.data(), size_t(found)))
            continue;
        for (int lane = 0; lane < 4; ++lane)
        {
            const Vector3f start(block.firstX[lane], block.firstY[lane], block.firstZ[lane]);
            const Vector3f delta = Vector3f(block.secondX[lane], block.secondY[lane], block.secondZ[lane]) - start;
            const float length = Magnitude(delta);
            const Vector3f direction = length > 0.00001f ? delta / length : Vector3f(0.0f, 1.0f, 0.0f);
            const AABB laneBox(Vector3f(centers.x[lane], centers.y[lane], centers.z[lane]),
                               Vector3f(extents.x[lane], extents.y[lane], extents.z[lane]));
            const bool met =
                IsSoundLane(start, start + delta, block.radius[lane]) &&
                Overlap(start, direction, laneBox, length, block.radius[lane], shapes.data(), boxes.data(), found);
            block.result[lane] = met ? 1 : 0;
        }
    }
}

bool PhysicsRaycast::Raycast(const Ray& ray, float maxDistance, uint32_t layerMask,
                             QueryTriggerInteraction triggerInteraction, RaycastHit& hit) const
{
    CheckNoStepRuns(GetDynamicsScene());
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr && manager->Raycast(ray, maxDistance, hit, layerMask, triggerInteraction);
}

int PhysicsRaycast::RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask,
                               QueryTriggerInteraction triggerInteraction, dynamic_array<RaycastHit, 8>& hits) const
{
    CheckNoStepRuns(GetDynamicsScene());
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager == nullptr)
        return 0;
    const std::vector<RaycastHit>& found = manager->RaycastAll(ray, maxDistance, layerMask, triggerInteraction);
    if (!hits.reserve(hits.size() + found.size()))
        return 0;
    for (const RaycastHit& hit : found)
        hits.push_back(hit);
    return int(found.size());
}

GameObject* PhysicsRaycast::GetGameObjectForRaycastHit(const RaycastHit& hit) const
{
    CheckNoStepRuns(GetDynamicsScene());
    if (hit.collider == nullptr)
        return nullptr;
    if (const Rigidbody* body = hit.collider->GetRigidbody())
        return body->GetGameObjectPtr();
    return hit.collider->GetGameObjectPtr();
}

namespace
{
// Vertex i's first two components of a texture-coordinate channel, when the channel exists and
// holds at least two 32-bit floats per vertex inside the vertex data.
bool ReadTexcoord(const VertexData& data, ShaderChannel channel, uint32_t vertex, Vector2f& uv)
{
    const ChannelInfo& info = data.GetChannel(channel);
    if (!info.IsValid() || info.format != kChannelFormatFloat || info.dimension < 2 ||
        vertex >= data.GetVertexCount() || data.GetDataPtr() == nullptr)
        return false;
    const uint8_t* first = data.GetChannelDataPtr(channel);
    const size_t at = size_t(first - data.GetDataPtr()) + size_t(vertex) * data.GetChannelStride(channel);
    if (at + 2 * sizeof(float) > data.GetDataSize())
        return false;
    float values[2];
    memcpy(values, data.GetDataPtr() + at, sizeof(values));
    uv = Vector2f(values[0], values[1]);
    return true;
}
} // namespace

Vector2f CalculateRaycastTexcoord(const Collider* collider, const Vector2f& barycentric, const Vector3f& point,
                                  uint32_t faceIndex, int channel)
{
    const Vector2f none(0.0f, 0.0f);
    // A terrain's coordinate is the hit's place across it: x and z over its size from its corner.
    if (collider != nullptr && collider->Is<TerrainCollider>())
    {
        const auto& terrain = static_cast<const TerrainCollider&>(*collider);
        const Vector3f origin = terrain.GetGameObjectPtr() != nullptr
                                    ? terrain.GetGameObject().QueryComponentTransform()->GetPosition()
                                    : Vector3f(0.0f, 0.0f, 0.0f);
        const Vector3f& inverse = terrain.GetInverseTerrainSize();
        return Vector2f((point.x - origin.x) * inverse.x, (point.z - origin.z) * inverse.z);
    }
    const MeshCollider* meshCollider =
        collider != nullptr && collider->Is<MeshCollider>() ? static_cast<const MeshCollider*>(collider) : nullptr;
    if (meshCollider == nullptr)
        return none;
    const Mesh* mesh = meshCollider->GetSharedMesh();
    uint32_t vertices[3];
    if (mesh == nullptr || !mesh->ExtractTriangle(faceIndex, vertices))
        return none;
    const VertexData& data = mesh->GetVertexData();
    const ShaderChannel uvChannel =
        channel == 1 && data.HasChannel(kShaderChannelTexCoord1) ? kShaderChannelTexCoord1 : kShaderChannelTexCoord0;
    Vector2f uv0, uv1, uv2;
    if (!ReadTexcoord(data, uvChannel, vertices[0], uv0) || !ReadTexcoord(data, uvChannel, vertices[1], uv1) ||
        !ReadTexcoord(data, uvChannel, vertices[2], uv2))
        return none;
    return uv1 * barycentric.x + uv2 * barycentric.y + uv0 * (1.0f - barycentric.x - barycentric.y);
}

void ConvertRayCastHitColliderToScripting(RaycastHit* hit)
{
    if (hit == nullptr || hit->collider == nullptr)
        return;
    // The scripts' copy of the record carries the wrapper where the engine's carries the collider.
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(hit->collider);
    static_assert(sizeof(wrapper) == sizeof(hit->collider), "the slot holds either pointer");
    memcpy(&hit->collider, &wrapper, sizeof(wrapper));
}

IRaycast* CreatePhysicsRaycast()
{
    return TAVLO_NEW(PhysicsRaycast, kMemPhysics)();
}

void DestroyPhysicsRaycast(IRaycast* raycast)
{
    if (raycast != nullptr)
        TAVLO_DELETE(raycast, kMemPhysics);
}
