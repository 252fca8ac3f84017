#pragma once
// What the crowd's files share: the distances, the pass test, rank weights, the known path length and
// an obstacle's extents.
#include <cmath>
#include <limits>

#include "Runtime/Navigation/Crowd.h"
#include "Runtime/Navigation/ObstacleShapeGeometry.h"

// The path result buffer and the queue's path array grow in steps of this.
const int kPathBufferSize = 32;

inline float Dist2D(const float* a, const float* b)
{
    const float dx = b[0] - a[0], dz = b[2] - a[2];
    return std::sqrt(dx * dx + dz * dz);
}

inline void Zero(float* v)
{
    v[0] = v[1] = v[2] = 0.0f;
}

// A polygon an agent may stand on: valid, and sharing a flag bit with the agent's include mask.
inline bool Passes(const dtNavMesh* mesh, const dtQueryFilter& filter, dtNavRef ref)
{
    return ref != 0 && mesh->isValidPolyRef(ref) && filter.passFilter(mesh->getPolyFlags(ref));
}

inline float Dist3D(const float* a, const float* b)
{
    const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The weight one agent gives another by their ranks: a half each when equal, all of it to the
// higher-ranked one.
inline float RankFactor(int mine, int theirs)
{
    return mine == theirs ? 0.5f : theirs > mine ? 1.0f : 0.0f;
}

// The length of the path left from the position to the corridor's target, the three-dimensional
// distances over the straight path's corners. The steering keeps only its first few corners; on a
// corridor of many small polygons the straight path turns at staircase steps until the corridor is
// shortened, so the end lies beyond them for most of a walk, and the rest of the straight path is
// then followed from the last of them. +infinity when the end is not known: a corridor of several
// polygons without corners, a partial straight path, or an off-mesh link before the end (its
// crossing is no walk over the surface).
inline float CalculateKnownPathLength(const float* position, int cornerCount, const uint8_t* cornerFlags,
                                      const float* cornerVerts, const dtNavRef* cornerPolys,
                                      const dtPathCorridor& corridor, const dtNavMeshQuery* query)
{
    const float unknown = std::numeric_limits<float>::infinity();
    if (cornerCount == 0)
        return corridor.pathCount == 1 ? Dist3D(position, corridor.target) : unknown;
    float length = Dist3D(position, cornerVerts);
    for (int i = 1; i < cornerCount; ++i)
        length += Dist3D(cornerVerts + (i - 1) * 3, cornerVerts + i * 3);
    const int last = cornerCount - 1;
    if ((cornerFlags[last] & kStraightPathEnd) != 0)
        return length;
    if ((cornerFlags[last] & kStraightPathOffMesh) != 0 || query == nullptr)
        return unknown;
    constexpr int kStretch = 16;
    float verts[kStretch * 3];
    uint8_t flags[kStretch];
    dtNavRef refs[kStretch];
    float from[3];
    dtVcopy(from, cornerVerts + last * 3);
    dtNavRef ref = cornerPolys[last];
    // A corner's polygon is the one the path enters at it; each stretch starts further along the
    // corridor, so there are at most as many stretches as polygons.
    for (int index = 0;; ++index)
    {
        while (index < corridor.pathCount && corridor.path[index] != ref)
            ++index;
        if (index >= corridor.pathCount)
            return unknown;
        int count = 0;
        const dtStatusCode status =
            query->findStraightPath(from, corridor.target, corridor.path + index, corridor.pathCount - index, verts,
                                    flags, refs, &count, kStretch);
        if (dtStatusFailed(status) || (status & kNavPartialResult) != 0 || count < 2)
            return unknown;
        for (int i = 1; i < count; ++i)
        {
            length += Dist3D(verts + (i - 1) * 3, verts + i * 3);
            if ((flags[i] & kStraightPathEnd) != 0)
                return length;
            if ((flags[i] & kStraightPathOffMesh) != 0)
                return unknown;
        }
        dtVcopy(from, verts + (count - 1) * 3);
        ref = refs[count - 1];
    }
}

// The half-extents in world axes of the box an obstacle spans: a capsule reaches out along its own
// up axis by its half height (a lying capsule is long and low), a box by its turned extents.
inline void ObstacleWorldHalfExtents(const dtCrowdObstacle& o, float* out)
{
    if (o.shape == kCrowdObstacleBox)
        CalcBoxWorldExtents(out, o.extents, o.xAxis, o.yAxis, o.zAxis);
    else
        CalcCapsuleWorldExtents(out, o.extents, o.yAxis);
}
