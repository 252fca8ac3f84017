#pragma once
// Cutting obstacles out of one baked tile. Every polygon of the tile is split by the lines bounding
// each obstacle's outline (grown by the agents' radius), so that pieces on both sides of a shared
// edge meet at the same points; the pieces inside an outline (within the height an agent needs) go,
// pieces of more than six corners are split by chords, and the rest becomes a new tile block with
// the baked tile's coordinates, areas and border links. Safe on any thread: it reads its inputs
// and allocates its result through dtAlloc.
#include <cstdint>
#include <vector>

#include "Runtime/Navigation/NavMeshCommon.h"

struct NavMeshCarveData;

struct NavMeshCarveSettings
{
    float walkableRadius = 0.0f; // the outline grows by this much
    float walkableHeight = 0.0f; // an obstacle this far above a polygon leaves it whole
    float walkableClimb = 0.0f;
};

// The carved block in *data (size in *dataSize, dtAlloc'ed, the caller's to free); a failure when
// the source is not a sound tile block, the result would not fit a tile or memory cannot be had.
dtStatusCode dtCarveTile(const uint8_t* source, int sourceSize, const NavMeshCarveData* obstacles, int obstacleCount,
                         const NavMeshCarveSettings& settings, uint8_t** data, int* dataSize);

// The outline of an obstacle on the ground as lines n.x * x + n.z * z = d, inside where below d,
// grown by the radius: the side planes of its carve hull; none for a shape that is neither box nor
// capsule.
struct dtCarveLine
{
    float nx, nz, d;
};
void dtCalcCarveOutline(const NavMeshCarveData& obstacle, float radius, std::vector<dtCarveLine>& lines);
