#pragma once
// The physics module's raycast interface (IRaycast) for code outside the module: batched sphere
// casts and overlaps of short, fat segments four at a time, single rays through the physics
// manager's queries, and the texture coordinate of a raycast hit.
//
// Threads: the operations keep no state and only read the scene, so job threads (particle
// collision and trigger modules, lens flares) may call them at once, but never while a step runs;
// the dev and sanitizer builds report a call made during a step. Scratch memory is temporary.
#include "Kits/PhysX/PxPhysicsAPI.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Modules/Interfaces/BatchedRaycast.h"
#include "Runtime/Core/Modules/Interfaces/IRaycast.h"
#include "Runtime/Physics/RaycastHit.h"

class PhysicsManager;

// Whether a query with the interaction counts trigger shapes (the manager's setting by default).
bool HitsTriggers(QueryTriggerInteraction interaction, const PhysicsManager& manager);

// Added to every box extent computed for the batched queries, so that touching boxes still meet.
constexpr float kAABBEpsilon = 0.00001f;

class PhysicsRaycast final : public IRaycast
{
public:
    // Installs one interface object unless another is installed; CleanupClass removes only its own.
    static void InitializeClass();
    static void CleanupClass();

    // Per ray below endIndex, the nearest hit of its sphere (by the distance from the start to the
    // contact point) among the first maxShapes shapes inside the box round the whole batch; trigger
    // colliders never count. A zero-length ray has direction (0, 0, 0). Spheres that start inside
    // count only with reportInteriorHits; their normal points from the contact to the start.
    void BatchIntersect(const dynamic_array<BatchedRaycast, 16>& raycasts, size_t endIndex,
                        dynamic_array<BatchedRaycastResult, 16>& results, uint32_t layerMask, bool dynamicColliders,
                        int maxShapes, QueryTriggerInteraction triggerInteraction,
                        bool reportInteriorHits) const override;
    // Sets each lane's result to whether its swept sphere meets one of the active colliders given
    // (triggers too). Records whose lanes are far from every collider, and all records when no
    // collider is near the batch, keep the results the caller put there.
    void BatchOverlap(dynamic_array<BatchedOverlaps>& records, Collider** colliders, int count) const override;
    bool Raycast(const Ray& ray, float maxDistance, uint32_t layerMask, QueryTriggerInteraction triggerInteraction,
                 RaycastHit& hit) const override;
    // Appends (after reserving room for them) every hit of the manager's RaycastAll; how many.
    int RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask, QueryTriggerInteraction triggerInteraction,
                   dynamic_array<RaycastHit, 8>& hits) const override;
    // The game object of the hit collider's body, else of the collider; null without a collider.
    GameObject* GetGameObjectForRaycastHit(const RaycastHit& hit) const override;

    // The shapes that touch the box, counted by the mask and trigger choice (dynamic actors only
    // when asked), into hits: at most capacity of them, never more. Terrain (height field) shapes
    // always keep their place: they fill the end of the array in reverse, over the others that do
    // not fit. How many were written.
    static int GetShapes(const AABB& box, uint32_t layerMask, physx::PxOverlapHit* hits, int capacity,
                         bool dynamicColliders, QueryTriggerInteraction triggerInteraction);
    // GetShapes over the bounds into the caller's arrays (sized for maxCount), with each shape's
    // world box; how many.
    static int BroadPhaseCulling(dynamic_array<physx::PxOverlapHit>& hits, dynamic_array<AABB>& boxes,
                                 const MinMaxAABB& bounds, int maxCount, bool dynamicColliders, uint32_t layerMask,
                                 QueryTriggerInteraction triggerInteraction);
    // The world box of the hit's shape, each extent grown by kAABBEpsilon.
    static void GetAABB(AABB& box, const physx::PxOverlapHit& hit);
    // One ray's sphere swept against those of the shapes whose boxes touch the ray's box: the
    // nearest acceptable hit into result (all but its index); false when there is none.
    static bool Intersect(const Vector3f& start, const Vector3f& direction, const AABB& rayBox, float length,
                          float radius, const physx::PxOverlapHit* shapes, const AABB* shapeBoxes, int shapeCount,
                          BatchedRaycastResult& result, bool reportInteriorHits);
    // Whether one ray's sphere meets any of those shapes (triggers too).
    static bool Overlap(const Vector3f& start, const Vector3f& direction, const AABB& rayBox, float length,
                        float radius, const physx::PxOverlapHit* shapes, const AABB* shapeBoxes, int shapeCount);
};

// The texture coordinate of a raycast hit: on a mesh collider the mesh's channel 0, or channel 1
// when asked for and present, interpolated at the hit's barycentric coordinates in its triangle; on
// a terrain collider the hit's place across the terrain (x and z over its size); (0, 0) for any
// other collider, a missing mesh, triangle or channel, or a channel not stored as at least two
// 32-bit floats.
Vector2f CalculateRaycastTexcoord(const Collider* collider, const Vector2f& barycentric, const Vector3f& point,
                                  uint32_t faceIndex, int channel);
// Puts the collider's managed wrapper in the record's collider slot, for a record that is handed
// to scripts as it is; a record without a collider is left alone.
void ConvertRayCastHitColliderToScripting(RaycastHit* hit);

IRaycast* CreatePhysicsRaycast();
void DestroyPhysicsRaycast(IRaycast* raycast);
