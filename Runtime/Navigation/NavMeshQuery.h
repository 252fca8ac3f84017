#pragma once
// Questions about one navigation mesh: polygons in a box, the nearest polygon, closest points,
// surface heights, sliced A* path searches over the polygon graph and the straight path through a
// corridor. A query object owns its node pools and serves one thread at a time; several may read
// one mesh at once while it does not change.
#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshNode.h"

struct dtQueryFilter
{
    float areaCost[kNavMeshAreaCount];
    uint32_t includeFlags;

    dtQueryFilter()
    {
        for (float& cost : areaCost)
            cost = 1.0f;
        includeFlags = 0xFFFFFFFFu;
    }
    bool passFilter(uint32_t flags) const { return (flags & includeFlags) != 0; }
};

struct dtRaycastResult
{
    float t;            // fraction of the segment walked; 1 when the end was reached
    float hitNormal[2]; // x and z of the stopping edge's unit normal
    float pathCost;
    dtNavRef lastPoly;     // where the walk ended
    dtNavRef hitNeighbour; // the refused polygon beyond the stopping edge, 0 for a wall
};

enum : uint8_t
{
    kStraightPathStart = 1,
    kStraightPathEnd = 2,
    kStraightPathOffMesh = 4
};

class dtNavMeshQuery
{
public:
    // Most link intervals one border edge is split into when listing its walls and portals.
    static constexpr int kMaxPortalIntervals = 16;

    dtNavMeshQuery();
    dtNavMeshQuery(const dtNavMeshQuery&) = delete;
    dtNavMeshQuery& operator=(const dtNavMeshQuery&) = delete;
    ~dtNavMeshQuery();

    // maxNodes 0 (spatial queries only) or 4-65535.
    dtStatusCode initPools(const dtNavMesh* nav, int maxNodes);
    const dtNavMesh* getAttachedNavMesh() const { return m_Nav; }

    dtStatusCode findNearestPoly(const float* center, const float* halfExtents, const dtQueryFilter* filter,
                                 dtNavRef* nearestRef, float* nearestPt) const;
    dtStatusCode queryPolygons(const float* center, const float* halfExtents, const dtQueryFilter* filter,
                               dtNavRef* polys, int* polyCount, int maxPolys) const;
    dtStatusCode closestPointOnPoly(dtNavRef ref, const float* pos, float* closest) const;
    void closestPointOnPolyInTile(const dtMeshTile* tile, const dtPoly* poly, dtNavRef ref, const float* pos,
                                  float* closest) const;
    dtStatusCode closestPointOnPolyBoundary(dtNavRef ref, const float* pos, float* closest) const;
    dtStatusCode getPolyHeight(dtNavRef ref, const float* pos, float* height) const;

    dtStatusCode getPortalPoints(dtNavRef from, dtNavRef to, float* left, float* right) const;

    dtStatusCode initSlicedFindPath(dtNavRef startRef, dtNavRef endRef, const float* startPos, const float* endPos,
                                    const dtQueryFilter* filter);
    dtStatusCode updateSlicedFindPath(int maxIterations, int* doneIterations);
    dtStatusCode finalizeSlicedFindPath(int* pathLength);
    dtStatusCode finalizeSlicedFindPathPartial(int* pathLength, const dtNavRef* existing, int existingLength);
    dtStatusCode getPath(dtNavRef* path, int* pathCount, int maxPath);
    bool isInClosedList(dtNavRef ref) const;

    dtStatusCode findStraightPath(const float* startPos, const float* endPos, const dtNavRef* path, int pathSize,
                                  float* straightPath, uint8_t* straightPathFlags, dtNavRef* straightPathRefs,
                                  int* straightPathCount, int maxStraightPath) const;

    // Moves from startPos toward endPos over the surface (a short move: at most 48 polygons around
    // the segment), sliding along walls; the polygons crossed go to visited.
    dtStatusCode moveAlongSurface(dtNavRef startRef, const float* startPos, const float* endPos,
                                  const dtQueryFilter* filter, float* resultPos, dtNavRef* visited, int* visitedCount,
                                  int maxVisited) const;
    // Walks the segment across the polygons until it leaves the walkable surface.
    dtStatusCode raycast(dtNavRef startRef, const float* startPos, const float* endPos, const dtQueryFilter* filter,
                         dtRaycastResult* result, dtNavRef* path, int* pathCount, int maxPath) const;

    // The polygons around centerPos within radius reached over portals from startRef (the first of
    // them), none overlapping another in plan: a bridge's neighbourhood leaves out the floor below.
    dtStatusCode findLocalNeighbourhood(dtNavRef startRef, const float* centerPos, float radius,
                                        const dtQueryFilter* filter, dtNavRef* resultRef, dtNavRef* resultParent,
                                        int* resultCount, int maxResult) const;
    // The polygon's edges as segments (six floats each): walls, and with segmentRefs the portals too,
    // each with the polygon on its other side (0 for a wall).
    dtStatusCode getPolyWallSegments(dtNavRef ref, const dtQueryFilter* filter, float* segmentVerts,
                                     dtNavRef* segmentRefs, int* segmentCount, int maxSegments) const;
    // The nearest wall to centerPos in x-z, reached over the polygons from startRef: its distance,
    // the point on it, the unit normal toward centerPos (the wall's own perpendicular when the point
    // lies on its line) and, when hitFlags is given, the flags of the polygon the wall bounds. Uses
    // the main node pool, so it is refused while a sliced path search is in progress.
    dtStatusCode findDistanceToWall(dtNavRef startRef, const float* centerPos, const dtQueryFilter* filter,
                                    float* hitDist, float* hitPos, float* hitNormal, uint32_t* hitFlags);

    const dtNodePool* getNodePool() const { return m_NodePool; }

private:
    void resetSearch();
    float costFactor(dtNavRef ref, const dtQueryFilter& filter) const;
    void updateNeighbourLink(const dtLink& link, dtNavRef parentRef, dtNavRef bestRef, dtNode* bestNode);
    void reversePathFrom(dtNode* node, int* length);

    const dtNavMesh* m_Nav = nullptr;
    dtStatusCode m_Status = 0;
    dtNode* m_LastBestNode = nullptr;
    dtNode* m_PathHead = nullptr;
    float m_LastBestNodeCost = 0.0f;
    dtNavRef m_StartRef = 0;
    dtNavRef m_EndRef = 0;
    float m_StartPos[3] = {0, 0, 0};
    float m_EndPos[3] = {0, 0, 0};
    const dtQueryFilter* m_Filter = nullptr;
    dtNodePool* m_TinyNodePool = nullptr;
    dtNodePool* m_NodePool = nullptr;
    dtNodeQueue* m_OpenList = nullptr;
};

// A ready query (through dtAlloc), or null when memory cannot be had or maxNodes is refused.
dtNavMeshQuery* dtAllocNavMeshQuery(const dtNavMesh* nav, int maxNodes);
void dtFreeNavMeshQuery(dtNavMeshQuery* query);
