#pragma once
// The hits of raycasts, sweeps and overlaps, the hit buffer and the query filter.
#include "Kits/PhysX/PxSimulationEvents.h"

namespace physx
{
struct PxHitFlag
{
    enum Enum : uint16_t
    {
        eDEFAULT = 15,
        eMESH_BOTH_SIDES = 128,
    };
};

struct PxRaycastHit
{
    PxRigidActor* actor = nullptr;
    PxShape* shape = nullptr;
    PxVec3 position;
    PxVec3 normal;
    float distance = 0.0f;
    // A triangle mesh's hit triangle (its cooked index) and the barycentric coordinates of the hit
    // point in it, position = (1 - u - v) p0 + u p1 + v p2; 0xFFFFFFFF and (0, 0) for other shapes.
    uint32_t faceIndex = 0xFFFFFFFFu;
    float u = 0.0f, v = 0.0f;
};

struct PxSweepHit
{
    PxRigidActor* actor = nullptr;
    PxShape* shape = nullptr;
    PxVec3 position; // (0, 0, 0) for a shape met at the start
    PxVec3 normal;
    float distance = 0.0f;
};

struct PxOverlapHit
{
    PxRigidActor* actor = nullptr;
    PxShape* shape = nullptr;
};

// Takes the hits of a query one at a time; returning false ends the query.
template<class Hit>
class PxHitCallback
{
public:
    virtual ~PxHitCallback() = default;
    virtual bool processTouch(const Hit& hit) = 0;
};

// Decides for each shape a query meets whether it counts (true) or is passed through.
class PxQueryFilterCallback
{
public:
    virtual ~PxQueryFilterCallback() = default;
    virtual bool accept(const PxShape& shape, const PxRigidActor& actor) = 0;
};
} // namespace physx
