// The physics module's raycast interface (IRaycast) for code outside the module: batched sphere
// casts and overlaps, run from job threads while no step runs, and single rays through the physics
// manager's queries.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/Interfaces/BatchedRaycast.h"
#include "Runtime/Core/Modules/Interfaces/IRaycast.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsBatchQueries.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

namespace
{
// The shapes a batched cast counts: on the layers of the mask, triggers as asked, bodies that
// detect collisions, dynamic ones only when asked.
class BatchFilter : public physx::PxQueryFilterCallback
{
public:
    BatchFilter(uint32_t layerMask, bool hitTriggers, bool dynamicColliders)
        : m_LayerMask(layerMask), m_HitTriggers(hitTriggers), m_Dynamic(dynamicColliders)
    {
    }
    bool accept(const physx::PxShape& shape, const physx::PxRigidActor& actor) override
    {
        if ((shape.getFlags() & physx::PxShapeFlag::eTRIGGER_SHAPE) != 0 && !m_HitTriggers)
            return false;
        if (const Rigidbody* body = static_cast<const Rigidbody*>(actor.userData))
            if (!m_Dynamic || !body->GetDetectCollisions())
                return false;
        return (m_LayerMask & (1u << (shape.getQueryFilterData().word0 & 31))) != 0;
    }

private:
    uint32_t m_LayerMask;
    bool m_HitTriggers;
    bool m_Dynamic;
};

// Only the listed colliders' shapes count.
class ListedFilter : public physx::PxQueryFilterCallback
{
public:
    ListedFilter(Collider** colliders, int count) : m_Colliders(colliders), m_Count(count) {}
    bool accept(const physx::PxShape& shape, const physx::PxRigidActor&) override
    {
        for (int i = 0; i < m_Count; ++i)
            if (m_Colliders[i] != nullptr && m_Colliders[i]->GetShape() == &shape)
                return true;
        return false;
    }

private:
    Collider** m_Colliders;
    int m_Count;
};

// The shapes a batch of casts may meet: at most the limit of those that the filter counts inside
// the box round all the casts, first in the scene's actor order.
class BatchCandidates : public physx::PxHitCallback<physx::PxOverlapHit>, public physx::PxQueryFilterCallback
{
public:
    explicit BatchCandidates(int limit) : m_Limit(size_t(limit)), m_Shapes(kMemTempAlloc) {}
    bool processTouch(const physx::PxOverlapHit& hit) override
    {
        if (std::find(m_Shapes.begin(), m_Shapes.end(), hit.shape) == m_Shapes.end() && !m_Shapes.push_back(hit.shape))
            return false;
        return m_Shapes.size() < m_Limit;
    }
    bool accept(const physx::PxShape& shape, const physx::PxRigidActor&) override
    {
        return std::find(m_Shapes.begin(), m_Shapes.end(), &shape) != m_Shapes.end();
    }
    bool empty() const { return m_Shapes.empty(); }
    // The shapes of the scene inside the box that filter counts, up to the limit.
    void Gather(const physx::PxScene& scene, const Vector3f& low, const Vector3f& high,
                physx::PxQueryFilterCallback& filter)
    {
        const Vector3f centre = (low + high) * 0.5f, half = (high - low) * 0.5f;
        scene.overlap(physx::PxGeometry::box(physx::PxVec3(half.x, half.y, half.z)),
                      physx::PxTransform(physx::PxVec3(centre.x, centre.y, centre.z)), *this, &filter);
    }

private:
    size_t m_Limit;
    dynamic_array<const physx::PxShape*> m_Shapes;
};

// One lane of a batch: its cast from start to end of the radius.
struct BatchLane
{
    Vector3f start, end;
    float radius;
};
BatchLane LaneOf(const BatchedRaycast& block, int lane)
{
    return {Vector3f(block.startX[lane], block.startY[lane], block.startZ[lane]),
            Vector3f(block.endX[lane], block.endY[lane], block.endZ[lane]), block.radius[lane]};
}

class PhysicsRaycast final : public IRaycast
{
public:
    void BatchIntersect(const dynamic_array<BatchedRaycast, 16>& raycasts, size_t endIndex,
                        dynamic_array<BatchedRaycastResult, 16>& results, uint32_t layerMask, bool dynamicColliders,
                        int maxShapes, QueryTriggerInteraction triggerInteraction,
                        bool reportInteriorHits) const override
    {
        const PhysicsManager* manager = GetPhysicsManagerPtr();
        const physx::PxScene* scene = GetDynamicsScene();
        if (maxShapes < 1 || manager == nullptr || scene == nullptr)
            return;
        BatchFilter filter(layerMask, HitsTriggers(triggerInteraction, *manager), dynamicColliders);
        // The casts meet only the first maxShapes colliders inside the box round them all.
        const float infinity = std::numeric_limits<float>::infinity();
        Vector3f low(infinity, infinity, infinity), high(-infinity, -infinity, -infinity);
        for (const BatchedRaycast& block : raycasts)
            for (int lane = 0; lane < 4; ++lane)
            {
                if (block.index[lane] >= endIndex)
                    continue;
                const BatchLane cast = LaneOf(block, lane);
                const Vector3f r(cast.radius, cast.radius, cast.radius);
                // A lane without numbers meets nothing and leaves the box to the others.
                if (!std::isfinite(cast.start.x + cast.start.y + cast.start.z + cast.end.x + cast.end.y + cast.end.z +
                                   r.x))
                    continue;
                low = Min(low, Min(cast.start, cast.end) - r);
                high = Max(high, Max(cast.start, cast.end) + r);
            }
        if (!(low.x <= high.x && low.y <= high.y && low.z <= high.z))
            return;
        BatchCandidates candidates(maxShapes);
        candidates.Gather(*scene, low, high, filter);
        if (candidates.empty())
            return;
        for (const BatchedRaycast& block : raycasts)
            for (int lane = 0; lane < 4; ++lane)
            {
                if (block.index[lane] >= endIndex)
                    continue;
                const BatchLane cast = LaneOf(block, lane);
                const Vector3f &start = cast.start, &end = cast.end;
                const float radius = cast.radius;
                const float length = Magnitude(end - start);
                if (!(length > 0.0f))
                    continue;
                const Vector3f direction = (end - start) / length;
                physx::PxRaycastHit hit;
                if (!scene->sweepSphere(physx::PxVec3(start.x, start.y, start.z), radius,
                                        physx::PxVec3(direction.x, direction.y, direction.z), length, hit, &candidates))
                    continue;
                const Collider* collider = static_cast<const Collider*>(hit.shape->userData);
                if (collider == nullptr)
                    continue;
                const Vector3f position(hit.position.x, hit.position.y, hit.position.z);
                Vector3f normal(hit.normal.x, hit.normal.y, hit.normal.z);
                // A sphere that starts inside counts only when asked, pushed back towards its start.
                if (hit.distance <= 0.0f)
                {
                    if (!reportInteriorHits)
                        continue;
                    const Vector3f back = start - position;
                    const float backLength = Magnitude(back);
                    normal = backLength > 0.0f ? back / backLength : Vector3f(0.0f, 1.0f, 0.0f);
                }
                const Rigidbody* body = collider->GetRigidbody();
                const int colliderID = collider->GetInstanceID();
                if (!results.push_back({block.index[lane], start, direction, normal,
                                        position + normal * (radius + 0.000001f), colliderID,
                                        body != nullptr ? body->GetInstanceID() : colliderID}))
                    return;
            }
    }

    void BatchOverlap(dynamic_array<BatchedOverlaps>& records, Collider** colliders, int count) const override
    {
        const physx::PxScene* scene = GetDynamicsScene();
        ListedFilter filter(colliders, count);
        for (BatchedOverlaps& block : records)
            for (int lane = 0; lane < 4; ++lane)
            {
                block.result[lane] = 0;
                if (scene == nullptr || count <= 0)
                    continue;
                const Vector3f first(block.firstX[lane], block.firstY[lane], block.firstZ[lane]);
                const Vector3f second(block.secondX[lane], block.secondY[lane], block.secondZ[lane]);
                const float length = Magnitude(second - first);
                // A sphere that does not move is swept a hair so that its overlap is seen.
                const Vector3f direction = length > 0.0f ? (second - first) / length : Vector3f(0.0f, 1.0f, 0.0f);
                physx::PxRaycastHit hit;
                block.result[lane] = scene->sweepSphere(physx::PxVec3(first.x, first.y, first.z), block.radius[lane],
                                                        physx::PxVec3(direction.x, direction.y, direction.z),
                                                        length > 0.0f ? length : 1e-6f, hit, &filter)
                                         ? 1
                                         : 0;
            }
    }

    bool Raycast(const Ray& ray, float maxDistance, uint32_t layerMask, QueryTriggerInteraction triggerInteraction,
                 RaycastHit& hit) const override
    {
        const PhysicsManager* manager = GetPhysicsManagerPtr();
        return manager != nullptr && manager->Raycast(ray, maxDistance, hit, layerMask, triggerInteraction);
    }

    int RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask, QueryTriggerInteraction triggerInteraction,
                   dynamic_array<RaycastHit, 8>& hits) const override
    {
        const PhysicsManager* manager = GetPhysicsManagerPtr();
        if (manager == nullptr)
            return 0;
        int appended = 0;
        for (const RaycastHit& hit : manager->RaycastAll(ray, maxDistance, layerMask, triggerInteraction))
            if (hits.push_back(hit))
                ++appended;
        return appended;
    }

    GameObject* GetGameObjectForRaycastHit(const RaycastHit& hit) const override
    {
        return hit.collider != nullptr ? hit.collider->GetGameObjectPtr() : nullptr;
    }
};
} // namespace

IRaycast* CreatePhysicsRaycast()
{
    return TAVLO_NEW(PhysicsRaycast, kMemPhysics)();
}

void DestroyPhysicsRaycast(IRaycast* raycast)
{
    if (raycast != nullptr)
        TAVLO_DELETE(raycast, kMemPhysics);
}
