#pragma once
// The records of the 3D physics module's batched sphere casts (IRaycast::BatchIntersect): four casts
// a block as a structure of arrays, and one hit each. Callers build the blocks; the query appends
// the hits.
#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"

// Four spheres of the lanes' radii cast from start to end, in world space. A lane whose index is not
// below the end index the query is given is left out.
struct alignas(16) BatchedRaycast
{
    uint32_t index[4];
    float startX[4];
    float startY[4];
    float startZ[4];
    float endX[4];
    float endY[4];
    float endZ[4];
    float radius[4];
};

// The nearest hit of one cast: the lane's index, the cast's start and unit direction, the surface
// normal, where the sphere's centre stands when it touches (the contact point), the collider and
// its rigid body (the collider itself when it has none).
struct BatchedRaycastResult
{
    uint32_t index;
    Vector3f origin;
    Vector3f direction;
    Vector3f normal;
    Vector3f contact;
    int colliderInstanceID;
    int rigidBodyOrColliderInstanceID;
};
