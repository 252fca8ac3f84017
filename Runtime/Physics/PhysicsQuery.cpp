// The physics manager's scene queries: a filter decides per shape whether it counts (layer mask,
// triggers, a body that detects no collisions, pairs set to ignore each other), and the kit's hits
// become the engine's hit records.
#include <cmath>
#include <limits>

#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsBatchQueries.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

namespace
{
class CastFilter : public physx::PxQueryFilterCallback
{
public:
    CastFilter(uint32_t layerMask, bool hitTriggers) : m_LayerMask(layerMask), m_HitTriggers(hitTriggers) {}
    bool accept(const physx::PxShape& shape, const physx::PxRigidActor& actor) override
    {
        if ((shape.getFlags() & physx::PxShapeFlag::eTRIGGER_SHAPE) != 0 && !m_HitTriggers)
            return false;
        if (const Rigidbody* body = static_cast<const Rigidbody*>(actor.userData))
            if (!body->GetDetectCollisions())
                return false;
        const physx::PxFilterData data = shape.getQueryFilterData();
        // A query names no collider: no ignore pair can hold, so only the layer decides.
        return (m_LayerMask & (1u << (data.word0 & 31))) != 0;
    }

private:
    uint32_t m_LayerMask;
    bool m_HitTriggers;
};

// Only the one shape counts.
class OneShapeFilter : public physx::PxQueryFilterCallback
{
public:
    explicit OneShapeFilter(const physx::PxShape* shape) : m_Shape(shape) {}
    bool accept(const physx::PxShape& shape, const physx::PxRigidActor&) override { return &shape == m_Shape; }

private:
    const physx::PxShape* m_Shape;
};


// The ray's unit direction and its length in the kit's terms; false for a ray that meets nothing.
bool PrepareRay(const Ray& ray, float maxDistance, physx::PxVec3& origin, physx::PxVec3& direction, float& distance)
{
    const float length = Magnitude(ray.direction);
    if (!(length > 0.0f) || !std::isfinite(length) || std::isnan(maxDistance) || maxDistance < 0.0f)
        return false;
    origin = physx::PxVec3(ray.origin.x, ray.origin.y, ray.origin.z);
    const Vector3f unit = ray.direction / length;
    direction = physx::PxVec3(unit.x, unit.y, unit.z);
    distance = maxDistance >= std::numeric_limits<float>::infinity() ? std::numeric_limits<float>::max() : maxDistance;
    return true;
}

RaycastHit ToRaycastHit(const physx::PxRaycastHit& from)
{
    RaycastHit hit;
    hit.point = Vector3f(from.position.x, from.position.y, from.position.z);
    hit.normal = Vector3f(from.normal.x, from.normal.y, from.normal.z);
    hit.distance = from.distance;
    hit.collider = static_cast<Collider*>(from.shape->userData);
    return hit;
}
} // namespace

bool HitsTriggers(QueryTriggerInteraction interaction, const PhysicsManager& manager)
{
    if (interaction == kQueryTriggerInteractionCollide)
        return true;
    if (interaction == kQueryTriggerInteractionIgnore)
        return false;
    return manager.GetQueriesHitTriggers();
}

bool PhysicsManager::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, uint32_t layerMask,
                             QueryTriggerInteraction interaction) const
{
    physx::PxScene* scene = GetDynamicsScene();
    physx::PxVec3 origin, direction;
    float distance = 0.0f;
    if (scene == nullptr || !PrepareRay(ray, maxDistance, origin, direction, distance))
        return false;
    CastFilter filter(layerMask, HitsTriggers(interaction, *this));
    physx::PxRaycastHit found;
    if (!scene->raycast(origin, direction, distance, found, &filter) || found.shape->userData == nullptr)
        return false;
    hit = ToRaycastHit(found);
    return true;
}

bool PhysicsManager::RaycastTest(const Ray& ray, float maxDistance, uint32_t layerMask,
                                 QueryTriggerInteraction interaction) const
{
    RaycastHit hit;
    return Raycast(ray, maxDistance, hit, layerMask, interaction);
}

std::vector<RaycastHit> PhysicsManager::RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask,
                                                   QueryTriggerInteraction interaction) const
{
    std::vector<RaycastHit> hits;
    physx::PxScene* scene = GetDynamicsScene();
    physx::PxVec3 origin, direction;
    float distance = 0.0f;
    if (scene == nullptr || !PrepareRay(ray, maxDistance, origin, direction, distance))
        return hits;
    CastFilter filter(layerMask, HitsTriggers(interaction, *this));
    std::vector<physx::PxRaycastHit> found;
    scene->raycastAll(origin, direction, distance, found, &filter);
    for (const physx::PxRaycastHit& each : found)
        if (each.shape->userData != nullptr)
            hits.push_back(ToRaycastHit(each));
    return hits;
}

bool Collider::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const
{
    physx::PxScene* scene = GetDynamicsScene();
    physx::PxVec3 origin, direction;
    float distance = 0.0f;
    if (m_Shape == nullptr || scene == nullptr || !PrepareRay(ray, maxDistance, origin, direction, distance))
        return false;
    OneShapeFilter filter(m_Shape);
    physx::PxRaycastHit found;
    if (!scene->raycast(origin, direction, distance, found, &filter))
        return false;
    hit = ToRaycastHit(found);
    return true;
}
