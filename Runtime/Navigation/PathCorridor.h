#pragma once
// One agent's route over the navigation mesh: its position (in the first polygon), its target (in
// the last) and the polygons between, kept up to date incrementally as either end moves, shortened
// by raycasts and small local searches, and turned into steering corners on demand. No lock: one
// job at a time touches a corridor.
#include "Runtime/Navigation/NavMeshQuery.h"

enum : uint8_t
{
    kCorridorValid = 1,
    kCorridorPartial = 2
};

class dtPathCorridor
{
public:
    dtPathCorridor() = default;
    dtPathCorridor(const dtPathCorridor&) = delete;
    dtPathCorridor& operator=(const dtPathCorridor&) = delete;
    ~dtPathCorridor() { freePath(); }

    // capacityStep at least 1: the array grows in whole steps of it.
    bool init(const dtNavMesh* navMesh, int capacityStep);
    void freePath();
    void reset(dtNavRef ref, const float* pos);
    void invalidate();
    void setToEnd();

    dtStatusCode findCorners(float* cornerVerts, uint8_t* cornerFlags, dtNavRef* cornerPolys, int* cornerCount,
                             int maxCorners, const dtNavMeshQuery* query) const;
    void optimizePathVisibility(const float* next, float pathOptimizationRange, const dtNavMeshQuery* query,
                                const dtQueryFilter* filter);
    void optimizePathVisibilitySimple(const float* next, const dtNavMeshQuery* query, const dtQueryFilter* filter);
    bool optimizePathTopology(dtNavMeshQuery* query, const dtQueryFilter* filter);
    bool moveOverOffmeshConnection(dtNavRef offMeshRef, float* startPos, float* endPos, const dtNavMeshQuery* query);
    void movePosition(const float* newPos, const dtNavMeshQuery* query, const dtQueryFilter* filter);
    void moveTargetPosition(const float* newTarget, const dtNavMeshQuery* query, const dtQueryFilter* filter);
    bool updateTargetPosition(dtNavRef ref, const float* pos);
    void setCorridor(const float* target, const dtNavMeshQuery* query, const dtNavRef* polys, int count, bool partial);
    bool containsPolyByRef(dtNavRef ref) const;

    bool isPathStale() const;
    void SetPathStale(bool stale);
    void SetPathValid(bool on) { setStateFlag(on, kCorridorValid); }
    void SetPathPartial(bool on) { setStateFlag(on, kCorridorPartial); }
    void setStateFlag(bool on, uint8_t mask) { stateFlags = on ? uint8_t(stateFlags | mask) : uint8_t(stateFlags & ~mask); }

    float position[3] = {0, 0, 0};
    float target[3] = {0, 0, 0};
    const dtNavMesh* navMesh = nullptr;
    dtNavRef* path = nullptr;
    int pathCount = 0;
    int capacity = 0;
    int capacityStep = 0;
    uint8_t stateFlags = 0;
    uint32_t meshStamp = 0;

private:
    dtNavRef firstPoly() const { return pathCount > 0 ? path[0] : 0; }
    dtNavRef lastPoly() const { return pathCount > 0 ? path[pathCount - 1] : 0; }
    // Drops the first polygon when pos lies on the portal into the second (a polygon).
    void dropStartBehindPortal(const float* pos, const dtNavMeshQuery* query);
};

// List surgery of the corridor: each rewrites path in place (at most maxPath entries) and returns
// its new count.
int dtMergeCorridorStartMoved(dtNavRef* path, int pathCount, int maxPath, const dtNavRef* visited, int visitedCount);
int dtMergeCorridorEndMoved(dtNavRef* path, int pathCount, int maxPath, const dtNavRef* visited, int visitedCount);
int dtMergeCorridorStartShortcut(dtNavRef* path, int pathCount, int maxPath, const dtNavRef* visited,
                                 int visitedCount);
