#pragma once
// The 3D physics module's raycast and overlap queries (reached through GetRaycastInterface; null
// without the module). The query operations are the physics module's; IntersectAny is the box test
// its batched queries share. The operations are called from job threads while no step runs.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"

class Collider;
class GameObject;
struct BatchedRaycast;
struct BatchedRaycastResult;
struct Ray;
struct RaycastHit;
enum QueryTriggerInteraction : int;

namespace math
{
// Four 3D vectors as a structure of arrays: lane i is (x[i], y[i], z[i]).
struct alignas(16) floatNx3
{
    float x[4];
    float y[4];
    float z[4];
};
} // namespace math

// Four overlap queries (swept spheres from a first to a second end point): nine 4-wide fields of
// 32-bit lanes. The query writes the result lane.
struct alignas(16) BatchedOverlaps
{
    int32_t tag[4];
    float firstX[4];
    float firstY[4];
    float firstZ[4];
    float secondX[4];
    float secondY[4];
    float secondZ[4];
    float radius[4];
    int32_t result[4];
};

// One query taken out of an array of BatchedOverlaps blocks (query i is lane i % 4 of block i / 4).
struct BatchedOverlap
{
    BatchedOverlap(const BatchedOverlaps* array, size_t index);

    int32_t tag;
    float firstX, firstY, firstZ;
    float secondX, secondY, secondZ;
    float radius;
    bool result;
};

class IRaycast
{
public:
    virtual ~IRaycast() {}
    // The record types are the physics module's, so the arrays name their alignment (16 for the
    // SIMD batch records, 8 for hits) instead of taking it from the incomplete type.
    // Appends at most one hit per ray below endIndex (the nearest) to results, among at most
    // maxShapes colliders of the layers of the mask near the batch; colliders of moving bodies only
    // with dynamicColliders, spheres that start inside one only with reportInteriorHits.
    virtual void BatchIntersect(const dynamic_array<BatchedRaycast, 16>& raycasts, size_t endIndex,
                                dynamic_array<BatchedRaycastResult, 16>& results, uint32_t layerMask,
                                bool dynamicColliders, int maxShapes, QueryTriggerInteraction triggerInteraction,
                                bool reportInteriorHits) const = 0;
    // Writes each lane's result, 1 when its swept sphere meets one of the active colliders, for the
    // records near one of them; the caller sets the results first.
    virtual void BatchOverlap(dynamic_array<BatchedOverlaps>& records, Collider** colliders, int count) const = 0;
    virtual bool Raycast(const Ray& ray, float maxDistance, uint32_t layerMask,
                         QueryTriggerInteraction triggerInteraction, RaycastHit& hit) const = 0;
    // Appends every hit to hits; returns how many were appended.
    virtual int RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask,
                           QueryTriggerInteraction triggerInteraction, dynamic_array<RaycastHit, 8>& hits) const = 0;
    virtual GameObject* GetGameObjectForRaycastHit(const RaycastHit& hit) const = 0;

    // True at the first box that overlaps any of the four query boxes (centres and extents, lane
    // by lane): on every axis |query centre - box centre| <= box extent + query extent, so touching
    // boxes overlap. False when none does or count is 0.
    static bool IntersectAny(const math::floatNx3& centers, const math::floatNx3& extents, const AABB* boxes,
                             size_t count);
};
