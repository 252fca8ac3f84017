/*
 * Declares the object that tests rays, moving shapes, resting shapes and whole bodies against the
 * scene. Rays and shapes come in three forms: a single answer, a reference to a vector the object
 * owns, or a count of entries written into the caller's array. Shape casts and overlaps have
 * private helpers that take a PhysX geometry with its pose and report to a callback, so one helper
 * can serve forms that differ only in how hits are gathered. Body sweeps go through a touch array
 * kept in the object. Layer mask and trigger interaction travel with each call and are not stored.
 */
#pragma once
// The scene queries of the physics manager: rays, shape casts, overlaps, shape tests and body sweeps.
// One object per manager runs them all; the collecting forms fill its result vectors (emptied by
// each query of their kind, their room kept), so a result holds until the next query of its kind.
// Main thread only, while no step runs.
#include <cstdint>
#include <vector>

#include "Kits/PhysX/PxPhysicsAPI.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Physics/RaycastHit.h"

class Collider;
class PhysicsManager;
struct Ray;

namespace Tavlo
{
// Holds its manager by reference, so the manager must outlive it and one query object cannot be
// assigned to another. The queries are not const, as the result members change under them.
class PhysicsQuery
{
public:
    enum
    {
        // Length of the touch array below, and so the limit of a body sweep: if a body would meet
        // 200 shapes, at most 128 are returned. The array is a member, so a larger value makes
        // each PhysicsQuery object larger.
        kBufferSize = 128
    };

    explicit PhysicsQuery(const PhysicsManager& manager);

    bool Raycast(const Ray& ray, float maxDistance, RaycastHit& hit, uint32_t layerMask,
                 QueryTriggerInteraction interaction);
    // Answers yes or no only; a caller that needs the point or the collider has to use Raycast.
    bool RaycastTest(const Ray& ray, float maxDistance, uint32_t layerMask, QueryTriggerInteraction interaction);
    // The reference leads to the one hit vector, which the capsule, box and body forms return too.
    // A RaycastAll result still held when BoxCastAll runs would then show the box's hits, so copy
    // what must last.
    const std::vector<RaycastHit>& RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask,
                                              QueryTriggerInteraction interaction);
    // The caller owns the array, which needs room for capacity elements; the object's own vectors
    // are not handed out here.
    int RaycastNonAlloc(const Ray& ray, RaycastHit* hits, int capacity, float maxDistance, uint32_t layerMask,
                        QueryTriggerInteraction interaction);

    bool CapsuleCast(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& direction,
                     float maxDistance, RaycastHit& hit, uint32_t layerMask, QueryTriggerInteraction interaction);
    const std::vector<RaycastHit>& CapsuleCastAll(const Vector3f& point1, const Vector3f& point2, float radius,
                                                  const Vector3f& direction, float maxDistance, uint32_t layerMask,
                                                  QueryTriggerInteraction interaction);
    int CapsuleCastNonAlloc(const Vector3f& point1, const Vector3f& point2, float radius, const Vector3f& direction,
                            RaycastHit* hits, int capacity, float maxDistance, uint32_t layerMask,
                            QueryTriggerInteraction interaction);
    // Half extents run from the centre to each face: (1, 2, 3) describes a box of 2 by 4 by 6.
    bool BoxCast(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& direction,
                 const Quaternionf& orientation, float maxDistance, RaycastHit& hit, uint32_t layerMask,
                 QueryTriggerInteraction interaction);
    const std::vector<RaycastHit>& BoxCastAll(const Vector3f& center, const Vector3f& halfExtents,
                                              const Vector3f& direction, const Quaternionf& orientation,
                                              float maxDistance, uint32_t layerMask,
                                              QueryTriggerInteraction interaction);
    int BoxCastNonAlloc(const Vector3f& center, const Vector3f& halfExtents, const Vector3f& direction,
                        RaycastHit* hits, int capacity, const Quaternionf& orientation, float maxDistance,
                        uint32_t layerMask, QueryTriggerInteraction interaction);

    // The vector holds plain pointers and owns no collider, so an entry is good only while its
    // collider lives. The box and capsule forms return the same vector type from the same single
    // member.
    const std::vector<Collider*>& OverlapSphere(const Vector3f& center, float radius, uint32_t layerMask,
                                                QueryTriggerInteraction interaction);
    int OverlapSphereNonAlloc(const Vector3f& center, float radius, Collider** results, int capacity,
                              uint32_t layerMask, QueryTriggerInteraction interaction);
    const std::vector<Collider*>& OverlapBox(const Vector3f& center, const Vector3f& halfExtents,
                                             const Quaternionf& orientation, uint32_t layerMask,
                                             QueryTriggerInteraction interaction);
    int OverlapBoxNonAlloc(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation,
                           Collider** results, int capacity, uint32_t layerMask, QueryTriggerInteraction interaction);
    const std::vector<Collider*>& OverlapCapsule(const Vector3f& point1, const Vector3f& point2, float radius,
                                                 uint32_t layerMask, QueryTriggerInteraction interaction);
    int OverlapCapsuleNonAlloc(const Vector3f& point1, const Vector3f& point2, float radius, Collider** results,
                               int capacity, uint32_t layerMask, QueryTriggerInteraction interaction);
    bool SphereTest(const Vector3f& center, float radius, uint32_t layerMask, QueryTriggerInteraction interaction);
    bool BoxTest(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation,
                 uint32_t layerMask, QueryTriggerInteraction interaction);
    bool CapsuleTest(const Vector3f& point1, const Vector3f& point2, float radius, uint32_t layerMask,
                     QueryTriggerInteraction interaction);
    // Every collider a box overlaps, handed to the collector as it is met; nothing is kept.
    void OverlapBoxUserCollect(const Vector3f& center, const Vector3f& halfExtents, const Quaternionf& orientation,
                               uint32_t layerMask, QueryTriggerInteraction interaction,
                               IPhysics::IUserCollect& collector);

    // The body's shapes moved together along the direction, its own shapes passed through: the
    // nearest hit beyond the start, or every such hit (at most kBufferSize, nearest first).
    bool SweepRigidbodyTest(const physx::PxRigidActor* actor, const Vector3f& direction, float maxDistance,
                            RaycastHit& hit, uint32_t layerMask, QueryTriggerInteraction interaction);
    // The actor arrives as a pointer while SweepBody takes a reference, so null has to be settled
    // before that call.
    const std::vector<RaycastHit>& SweepRigidbodyTestAll(const physx::PxRigidActor* actor, const Vector3f& direction,
                                                         float maxDistance, uint32_t layerMask,
                                                         QueryTriggerInteraction interaction);

private:
    // Reduces the interaction to one yes or no. The use-global value carries no answer itself, so
    // it cannot be decided from the argument alone.
    bool HitsTriggers(QueryTriggerInteraction interaction) const;
    // The sink decides what a cast keeps: a PhysX hit callback without a touch buffer receives
    // just the blocking hit, while one with a buffer is handed its touches in batches as the
    // buffer fills.
    void Sweep(const physx::PxGeometry& geometry, const physx::PxTransform& pose, const Vector3f& direction,
               float maxDistance, physx::PxHitCallback<physx::PxSweepHit>& sink, uint32_t layerMask,
               QueryTriggerInteraction interaction);
    // Overlaps have no direction or distance, hence the separate hit type; geometry and pose alone
    // describe the tested volume.
    void Overlap(const physx::PxGeometry& geometry, const physx::PxTransform& pose,
                 physx::PxHitCallback<physx::PxOverlapHit>& sink, uint32_t layerMask,
                 QueryTriggerInteraction interaction);
    // The body sweep's hits into the touch buffer, nearest first; how many.
    uint32_t SweepBody(const physx::PxRigidActor& actor, const Vector3f& direction, float maxDistance,
                       uint32_t layerMask, QueryTriggerInteraction interaction);

    const PhysicsManager& m_Manager;
    // Scratch space for one body sweep. Only the first entries, up to the count SweepBody returns,
    // belong to the latest sweep.
    physx::PxSweepHit m_SweepTouches[kBufferSize];
    // Shared by the four hit-collecting forms, so two of their results cannot be held side by
    // side.
    std::vector<RaycastHit> m_Hits;
    std::vector<Collider*> m_Colliders;
};
} // namespace Tavlo
