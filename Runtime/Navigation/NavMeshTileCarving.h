#pragma once
// Cutting obstacles out of one baked tile. Each obstacle's carve hull (its outline grown by the
// agents' radius, reaching their height below it) is met with the tile's detail surface; the outline
// of the ground it reaches is cut out of the connected polygons under it in the polygon mesh, cut
// corners are put back on the ground, and cut polygons get the baked detail triangles clipped to
// them. The rest is copied: a new tile block with the baked tile's header, areas and border links.
// Safe on any thread: it reads its inputs, takes scratch from the thread's temporary allocator and
// allocates its result through dtAlloc.
#include <cstdint>

#include "Runtime/Navigation/NavMeshCommon.h"

struct NavMeshCarveData;

struct NavMeshCarveSettings
{
    float walkableRadius = 0.0f; // the outline grows by this much
    float walkableHeight = 0.0f; // and the hull reaches this far below the obstacle
    float walkableClimb = 0.0f;
    float tileSize = 0.0f; // vertices closer than tileSize / 16384 are one
};

enum
{
    kCarveTileCarved = 0,    // the new block in *data, or none when nothing walkable is left
    kCarveTileUnchanged = 1, // the baked tile stands
    kCarveTileBadSource = 2  // the source is not a sound tile block
};

// The source (sourceSize bytes) with the obstacles (already in CompareCarveData order) cut out. The
// result block is the caller's to free with dtFree. kCarveTileCarved without data is also what a
// refused allocation gives; outOfMemory, when given, tells the two apart.
int CarveNavMeshTile(uint8_t** data, int* dataSize, const uint8_t* source, int sourceSize, uint64_t obstacleCount,
                     const NavMeshCarveData* obstacles, float walkableHeight, float walkableRadius, float tileSize,
                     bool* outOfMemory = nullptr);
