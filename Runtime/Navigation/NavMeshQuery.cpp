/*
 * Runs path and spatial queries over a dtNavMesh and owns the node storage they need. A sliced
 * path search goes through initSlicedFindPath, repeated updateSlicedFindPath calls, one of the two
 * finalize calls and then getPath, in that order. It keeps its state in m_Status, the main node
 * pool and the open list, which findDistanceToWall reuses for its own search. The local walks,
 * moveAlongSurface and findLocalNeighbourhood, use the small second pool, so they can run between
 * the slices of a path search. The polygon corridor from getPath can be handed to
 * findStraightPath, which turns it into corner points through getPortalPoints.
 */
#include "Runtime/Navigation/NavMeshQuery.h"

#include <cmath>
#include <new>

namespace
{
// Scales the distance estimate of the path search to just under the measured distance: 100 units
// count as 99.9. This leaves a margin against rounding, which could otherwise lift the estimate
// above the real remaining cost.
const float kHeuristicScale = 0.999f;
// Marks a height that could not be found. getPolyHeight hands it out together with a success
// status, so the value itself has to be compared.
const float kNoHeight = 3.4028235e38f;

// Picks the smallest power of two that is not below maxNodes / 4, and at least 1. For 100 nodes
// the quotient is 25 and the result 32; for 2048 nodes it is 512.
int BucketCountFor(int maxNodes)
{
    int buckets = 1;
    while (buckets < maxNodes / 4)
        buckets <<= 1;
    return buckets;
}

// The vertex of detail triangle corner v of a polygon.
const float* DetailVertex(const dtMeshTile& tile, const dtPoly& poly, const dtDetailMeshRange& d, uint16_t v)
{
    // Indices below vertCount name the polygon's own vertices, later ones its extra detail
    // vertices. With vertCount 5 and vertBase 100, index 7 reads detail vertex 100 + (7 - 5) =
    // 102.
    return v < poly.vertCount ? &tile.verts[poly.verts[v] * 3]
                              : &tile.detailVerts[(d.vertBase + (v - poly.vertCount)) * 3];
}
} // namespace

// Builds the query in dtAlloc memory with placement new, so it has to be released with
// dtFreeNavMeshQuery and not with delete. The result is null both when memory runs out and when
// initPools refuses the arguments.
dtNavMeshQuery* dtAllocNavMeshQuery(const dtNavMesh* nav, int maxNodes)
{
    void* memory = dtAlloc(int(sizeof(dtNavMeshQuery)));
    if (memory == nullptr)
        return nullptr;
    dtNavMeshQuery* query = new (memory) dtNavMeshQuery();
    if (dtStatusFailed(query->initPools(nav, maxNodes)))
    {
        // initPools may have failed after creating some of its pools; the destructor run here
        // releases whichever exist.
        dtFreeNavMeshQuery(query);
        return nullptr;
    }
    return query;
}

// Accepts null. The destructor has to run before dtFree, because it gives back the pools the query
// points to.
void dtFreeNavMeshQuery(dtNavMeshQuery* query)
{
    if (query == nullptr)
        return;
    query->~dtNavMeshQuery();
    dtFree(query);
}

namespace
{
// Allocates and constructs a T, or returns null. T needs an ok() method: a constructor has no
// return value, so an object that could not set itself up reports it there and is taken apart
// again at once.
template<typename T, typename... Args>
T* NewPoolObject(Args... args)
{
    void* memory = dtAlloc(int(sizeof(T)));
    if (memory == nullptr)
        return nullptr;
    T* object = new (memory) T(args...);
    if (!object->ok())
    {
        object->~T();
        dtFree(object);
        return nullptr;
    }
    return object;
}

// Takes the pointer by reference to null it after the release. That makes a repeated call
// harmless, which initPools and the destructor rely on.
template<typename T>
void DeletePoolObject(T*& object)
{
    if (object == nullptr)
        return;
    object->~T();
    dtFree(object);
    object = nullptr;
}
} // namespace

dtNavMeshQuery::dtNavMeshQuery() = default;

dtNavMeshQuery::~dtNavMeshQuery()
{
    DeletePoolObject(m_TinyNodePool);
    DeletePoolObject(m_NodePool);
    DeletePoolObject(m_OpenList);
}

// Sets the mesh and replaces the pools. The path search keeps raw pointers to nodes inside
// m_NodePool, so no search may be under way when this is called again. Refused arguments leave the
// former mesh and pools in place.
dtStatusCode dtNavMeshQuery::initPools(const dtNavMesh* nav, int maxNodes)
{
    // Node indices are 16 bits wide (0xFFFF is none), and a search needs a few nodes to move.
    if (nav == nullptr || maxNodes < 0 || (maxNodes > 0 && maxNodes < 4) || maxNodes > 65535)
        return kNavFailure | kNavInvalidParam;
    m_Nav = nav;
    DeletePoolObject(m_TinyNodePool);
    DeletePoolObject(m_NodePool);
    DeletePoolObject(m_OpenList);
    // The tiny pool holds 64 nodes in 32 buckets whatever maxNodes is, since the local walks bound
    // their own queues.
    m_TinyNodePool = NewPoolObject<dtNodePool>(64, 32);
    if (m_TinyNodePool == nullptr)
        return kNavFailure | kNavOutOfMemory;
    // With maxNodes 0 the query has just the tiny pool. initSlicedFindPath and findDistanceToWall
    // then refuse to run because m_NodePool is null, while the local and geometric queries still
    // work.
    if (maxNodes == 0)
        return kNavSuccess;
    m_NodePool = NewPoolObject<dtNodePool>(maxNodes, BucketCountFor(maxNodes));
    m_OpenList = NewPoolObject<dtNodeQueue>(maxNodes);
    // Whichever of the two was created stays in its member and is released by the destructor or by
    // the next initPools call.
    if (m_NodePool == nullptr || m_OpenList == nullptr)
        return kNavFailure | kNavOutOfMemory;
    return kNavSuccess;
}

namespace
{
// Receives candidate polygons in batches and keeps the one whose closest point lies nearest to the
// centre. The best values live in the object, so they carry over from one batch to the next.
class NearestPolyOfQuery : public dtQueryCallback
{
public:
    NearestPolyOfQuery(const dtNavMeshQuery& query, const dtQueryFilter& filter, const float* center)
        : m_Query(query), m_Filter(filter), m_Center(center)
    {
    }
    void processPolygons(const dtMeshTile* tile, const dtNavRef* refs, const dtPoly* const* polys, int count) override
    {
        for (int i = 0; i < count; ++i)
        {
            if (!m_Filter.passFilter(polys[i]->flags))
                continue;
            float point[3];
            m_Query.closestPointOnPolyInTile(tile, polys[i], refs[i], m_Center, point);
            const float distance = dtVdistSqr(m_Center, point);
            // The strict comparison keeps the polygon met first when two are equally near, which
            // is common for a centre on a shared edge.
            if (distance < bestDistance)
            {
                bestDistance = distance;
                bestRef = refs[i];
                dtVcopy(bestPoint, point);
            }
        }
    }
    float bestDistance = 3.4028235e38f;
    // Stays 0 when no polygon passed the filter; bestPoint then keeps its zeros and is no position
    // on the mesh.
    dtNavRef bestRef = 0;
    float bestPoint[3] = {0, 0, 0};

private:
    const dtNavMeshQuery& m_Query;
    const dtQueryFilter& m_Filter;
    const float* m_Center;
};

// Copies the references of passing polygons into the caller's array. Once the capacity is reached
// further polygons are dropped without a signal, so stored does not exceed m_Capacity.
class CollectPolys : public dtQueryCallback
{
public:
    CollectPolys(const dtQueryFilter& filter, dtNavRef* out, int capacity)
        : m_Filter(filter), m_Out(out), m_Capacity(capacity)
    {
    }
    void processPolygons(const dtMeshTile*, const dtNavRef* refs, const dtPoly* const* polys, int count) override
    {
        for (int i = 0; i < count; ++i)
            if (m_Filter.passFilter(polys[i]->flags) && stored < m_Capacity)
                m_Out[stored++] = refs[i];
    }
    int stored = 0;

private:
    const dtQueryFilter& m_Filter;
    dtNavRef* m_Out;
    int m_Capacity;
};
} // namespace

// Finding nothing is still a success: nearestRef becomes 0 and nearestPt the origin. Callers have
// to test the reference before using the point, and a caller that passes null for nearestRef
// cannot tell the two cases apart.
dtStatusCode dtNavMeshQuery::findNearestPoly(const float* center, const float* halfExtents, const dtQueryFilter* filter,
                                             dtNavRef* nearestRef, float* nearestPt) const
{
    if (m_Nav == nullptr || center == nullptr || halfExtents == nullptr || filter == nullptr)
        return kNavFailure | kNavInvalidParam;
    NearestPolyOfQuery nearest(*this, *filter, center);
    m_Nav->queryPolygons(center, halfExtents, &nearest);
    if (nearestRef != nullptr)
        *nearestRef = nearest.bestRef;
    if (nearestPt != nullptr)
        dtVcopy(nearestPt, nearest.bestPoint);
    return kNavSuccess;
}

// Lists the polygons that the mesh offers for the box and the filter accepts. The status does not
// show a full array; a count equal to maxPolys means there may be more.
dtStatusCode dtNavMeshQuery::queryPolygons(const float* center, const float* halfExtents, const dtQueryFilter* filter,
                                           dtNavRef* polys, int* polyCount, int maxPolys) const
{
    if (m_Nav == nullptr || center == nullptr || halfExtents == nullptr || filter == nullptr ||
        (polys == nullptr && maxPolys > 0))
        return kNavFailure | kNavInvalidParam;
    // A negative maxPolys becomes a capacity of 0, so nothing is written and the count comes back
    // as 0.
    CollectPolys collect(*filter, polys, maxPolys < 0 ? 0 : maxPolys);
    m_Nav->queryPolygons(center, halfExtents, &collect);
    if (polyCount != nullptr)
        *polyCount = collect.stored;
    return kNavSuccess;
}

// Keeps pos where it lies over the polygon and otherwise moves it to the nearest edge, then
// replaces the height with that of the detail mesh. tile, poly and ref have to name the same
// polygon, since the outline is read from the first two and the height is looked up through ref.
void dtNavMeshQuery::closestPointOnPolyInTile(const dtMeshTile* tile, const dtPoly* poly, dtNavRef ref,
                                              const float* pos, float* closest) const
{
    float verts[kNavMeshMaxVertsPerPoly * 3], distances[kNavMeshMaxVertsPerPoly], parameters[kNavMeshMaxVertsPerPoly];
    const int count = poly->vertCount;
    // The polygon stores indices into the tile's shared vertices; the distance helper wants the
    // outline as packed coordinates.
    for (int i = 0; i < count; ++i)
        dtVcopy(&verts[i * 3], &tile->verts[poly->verts[i] * 3]);
    if (dtDistancePtPolyEdgesSqr(pos, verts, count, distances, parameters))
        dtVcopy(closest, pos);
    else
    {
        int best = 0;
        for (int i = 1; i < count; ++i)
            if (distances[i] < distances[best])
                best = i;
        // Edge best runs from vertex best to the next one, and the modulo closes the outline: in a
        // polygon of 5 vertices, edge 4 runs from vertex 4 to vertex 0.
        dtVlerp(closest, &verts[best * 3], &verts[((best + 1) % count) * 3], parameters[best]);
    }
    float height = 0.0f;
    // The height is looked up at the point already moved onto the polygon, not at pos, which may
    // lie far outside it. If the lookup fails, the height from the step above stays.
    if (dtStatusSucceed(getPolyHeight(ref, closest, &height)))
        closest[1] = height;
}

// Resolves the reference and leaves the work to closestPointOnPolyInTile. An off-mesh connection
// has no surface, so the answer there is one of its two end points.
dtStatusCode dtNavMeshQuery::closestPointOnPoly(dtNavRef ref, const float* pos, float* closest) const
{
    if (dtRefKind(ref) == kRefKindOffMesh)
    {
        const dtOffMeshConnection* c = m_Nav->getOffMeshConnectionByRef(ref);
        if (c == nullptr)
            return kNavFailure;
        // The nearer end wins; at equal distance the strict comparison takes the second end, at
        // pos[3].
        dtVcopy(closest, dtVdistSqr(pos, &c->pos[0]) < dtVdistSqr(pos, &c->pos[3]) ? &c->pos[0] : &c->pos[3]);
        return kNavSuccess;
    }
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (dtStatusFailed(m_Nav->getTileAndPolyByRef(ref, &tile, &poly)))
        return kNavFailure | kNavInvalidParam;
    closestPointOnPolyInTile(tile, poly, ref, pos, closest);
    return kNavSuccess;
}

// Like closestPointOnPoly but without the detail height: a position inside the outline comes back
// unchanged, height included, and one outside gets the height interpolated along the nearest edge.
// This saves the triangle search, which matters in updateNeighbourLink, where it runs for nearly
// every link.
dtStatusCode dtNavMeshQuery::closestPointOnPolyBoundary(dtNavRef ref, const float* pos, float* closest) const
{
    if (dtRefKind(ref) == kRefKindOffMesh)
    {
        const dtOffMeshConnection* c = m_Nav->getOffMeshConnectionByRef(ref);
        if (c == nullptr)
            return kNavFailure | kNavInvalidParam;
        dtVcopy(closest, dtVdistSqr(pos, &c->pos[0]) < dtVdistSqr(pos, &c->pos[3]) ? &c->pos[0] : &c->pos[3]);
        return kNavSuccess;
    }
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (dtStatusFailed(m_Nav->getTileAndPolyByRef(ref, &tile, &poly)))
        return kNavFailure | kNavInvalidParam;
    float verts[kNavMeshMaxVertsPerPoly * 3], distances[kNavMeshMaxVertsPerPoly], parameters[kNavMeshMaxVertsPerPoly];
    const int count = poly->vertCount;
    for (int i = 0; i < count; ++i)
        dtVcopy(&verts[i * 3], &tile->verts[poly->verts[i] * 3]);
    if (dtDistancePtPolyEdgesSqr(pos, verts, count, distances, parameters))
    {
        dtVcopy(closest, pos);
        return kNavSuccess;
    }
    int best = 0;
    for (int i = 1; i < count; ++i)
        if (distances[i] < distances[best])
            best = i;
    dtVlerp(closest, &verts[best * 3], &verts[((best + 1) % count) * 3], parameters[best]);
    return kNavSuccess;
}

// Finds the surface height at pos in two passes: first a detail triangle that contains the
// position, then, if none does, the nearest triangle edge. The second pass covers positions that
// rounding puts just outside the triangles.
dtStatusCode dtNavMeshQuery::getPolyHeight(dtNavRef ref, const float* pos, float* height) const
{
    if (dtRefKind(ref) == kRefKindOffMesh)
    {
        const dtOffMeshConnection* c = m_Nav->getOffMeshConnectionByRef(ref);
        if (c == nullptr)
            return kNavFailure | kNavInvalidParam;
        // Along a connection the height is blended by the distances to both ends. With end heights
        // 0 and 10 and distances 1 and 3 it is 0 + 10 * 1 / 4 = 2.5.
        const float ds = dtVdist(pos, &c->pos[0]), de = dtVdist(pos, &c->pos[3]);
        // The sum is 0 when both ends coincide with pos; the check avoids dividing by it and takes
        // the first end's height.
        const float sum = ds + de;
        *height = sum > 0.0f ? c->pos[1] + (c->pos[4] - c->pos[1]) * ds / sum : c->pos[1];
        return kNavSuccess;
    }
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (dtStatusFailed(m_Nav->getTileAndPolyByRef(ref, &tile, &poly)))
        return kNavFailure | kNavInvalidParam;
    // Detail ranges run parallel to the polygon array, so the polygon's offset within its tile is
    // also the index of its range.
    const dtDetailMeshRange& d = tile->detailMeshes[poly - tile->polys];
    if (d.triCount == 0)
    {
        *height = kNoHeight;
        return kNavSuccess;
    }
    for (int t = 0; t < d.triCount; ++t)
    {
        // Each detail triangle takes four entries, of which the first three are its corners. The
        // widening to size_t keeps the multiplied index from overflowing a narrower type.
        const uint16_t* tri = &tile->detailTris[(size_t(d.triBase) + t) * 4];
        float h = 0.0f;
        if (dtClosestHeightPointTriangle(pos, DetailVertex(*tile, *poly, d, tri[0]),
                                         DetailVertex(*tile, *poly, d, tri[1]), DetailVertex(*tile, *poly, d, tri[2]),
                                         h))
        {
            *height = h;
            return kNavSuccess;
        }
    }
    // Outside every triangle (beyond the tolerance): the height along the nearest triangle edge.
    float bestDistance = 3.4028235e38f;
    float bestHeight = kNoHeight;
    for (int t = 0; t < d.triCount; ++t)
    {
        const uint16_t* tri = &tile->detailTris[(size_t(d.triBase) + t) * 4];
        const float* v[3] = {DetailVertex(*tile, *poly, d, tri[0]), DetailVertex(*tile, *poly, d, tri[1]),
                             DetailVertex(*tile, *poly, d, tri[2])};
        // j trails k by one and starts at the last corner, so the edges visited are 2-0, 0-1 and
        // 1-2.
        for (int k = 0, j = 2; k < 3; j = k++)
        {
            float u = 0.0f;
            const float distance = dtDistancePtSegSqr2D(pos, v[j], v[k], u);
            if (distance < bestDistance)
            {
                bestDistance = distance;
                // u is the position along the edge from v[j] to v[k] that the distance helper
                // found; the same fraction blends the two corner heights.
                bestHeight = v[j][1] + (v[k][1] - v[j][1]) * u;
            }
        }
    }
    *height = bestHeight;
    return kNavSuccess;
}

// Gives the two ends of the passage between linked polygons, as seen when going from the first to
// the second. The link is searched in the list of from, so the order of the references matters.
dtStatusCode dtNavMeshQuery::getPortalPoints(dtNavRef from, dtNavRef to, float* left, float* right) const
{
    if (dtRefKind(from) == kRefKindOffMesh || dtRefKind(to) == kRefKindOffMesh)
    {
        const dtLink* link = m_Nav->getFirstLink(from);
        for (; link != nullptr; link = link->next != -1 ? &m_Nav->getLink(link->next) : nullptr)
            if (link->ref == to)
                break;
        if (link == nullptr)
            return kNavFailure;
        const dtOffMeshConnection* c = m_Nav->getOffMeshConnectionByRef(dtRefKind(from) == kRefKindOffMesh ? from : to);
        if (c == nullptr)
            return kNavFailure;
        // The lowest bit of the link's edge selects which end of the connection is used. Both
        // outputs get that one point, so the portal has no width; findStraightPath and
        // updateNeighbourLink cope with this.
        const float* end = &c->pos[(link->edge & 1) * 3];
        dtVcopy(left, end);
        dtVcopy(right, end);
        return kNavSuccess;
    }
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    const dtMeshTile* toTile = nullptr;
    const dtPoly* toPoly = nullptr;
    if (dtStatusFailed(m_Nav->getTileAndPolyByRef(from, &tile, &poly)) ||
        dtStatusFailed(m_Nav->getTileAndPolyByRef(to, &toTile, &toPoly)))
        return kNavFailure | kNavInvalidParam;
    const dtLink* link = m_Nav->getFirstLink(from);
    for (; link != nullptr; link = link->next != -1 ? &m_Nav->getLink(link->next) : nullptr)
        if (link->ref == to)
            break;
    if (link == nullptr)
        return kNavFailure | kNavInvalidParam;
    const float* v0 = &tile->verts[poly->verts[link->edge] * 3];
    const float* v1 = &tile->verts[poly->verts[(link->edge + 1) % poly->vertCount] * 3];
    dtVcopy(left, v0);
    dtVcopy(right, v1);
    // A link across a tile border may cover just a part of the edge, given in 255ths of its
    // length. With bmin 51 and bmax 204 the portal runs from 0.2 to 0.8 of the edge. Internal
    // links and full ranges skip this and keep the exact vertices.
    if (link->side != kLinkInternal && !(link->bmin == 0 && link->bmax == 255))
    {
        const float tmin = std::fmax(link->bmin / 255.0f, 0.0f);
        const float tmax = std::fmin(link->bmax / 255.0f, 1.0f);
        dtVlerp(left, v0, v1, tmin);
        dtVlerp(right, v0, v1, tmax);
    }
    return kNavSuccess;
}

// Forgets the current search. The nodes stay in the pool, but nothing refers to them any longer,
// and the filter pointer is dropped so that it cannot be used after its owner is gone.
void dtNavMeshQuery::resetSearch()
{
    m_Status = 0;
    m_LastBestNode = nullptr;
    m_PathHead = nullptr;
    m_LastBestNodeCost = 0.0f;
    m_StartRef = 0;
    m_EndRef = 0;
    for (int i = 0; i < 3; ++i)
        m_StartPos[i] = m_EndPos[i] = 0.0f;
    m_Filter = nullptr;
}

// Cost per unit of distance inside a polygon or along a connection. A connection's own modifier
// comes first; the value -1 means it has none and the cost of its area applies.
float dtNavMeshQuery::costFactor(dtNavRef ref, const dtQueryFilter& filter) const
{
    if (dtRefKind(ref) == kRefKindOffMesh)
    {
        const dtOffMeshConnection* c = m_Nav->getOffMeshConnectionByRef(ref);
        if (c != nullptr && c->costModifier != -1.0f)
            return c->costModifier;
    }
    // The mask keeps the index below kNavMeshAreaCount, whatever area value is stored.
    return filter.areaCost[m_Nav->getPolyArea(ref) & (kNavMeshAreaCount - 1)];
}

// Starts a search that updateSlicedFindPath then carries on. The filter is kept as a pointer and
// read in the later slices, so it has to live and stay unchanged until the search is over; the
// positions are copied.
dtStatusCode dtNavMeshQuery::initSlicedFindPath(dtNavRef startRef, dtNavRef endRef, const float* startPos,
                                                const float* endPos, const dtQueryFilter* filter)
{
    resetSearch();
    // Marks the search as failed up front, so that an early return leaves a state that the update,
    // finalize and getPath calls refuse.
    m_Status = kNavFailure;
    if (m_Nav == nullptr || startPos == nullptr || endPos == nullptr || filter == nullptr || m_NodePool == nullptr)
        return kNavFailure | kNavInvalidParam;
    m_StartRef = startRef;
    m_EndRef = endRef;
    dtVcopy(m_StartPos, startPos);
    dtVcopy(m_EndPos, endPos);
    m_Filter = filter;
    if (startRef == 0 || endRef == 0 || !m_Nav->isValidPolyRef(startRef) || !m_Nav->isValidPolyRef(endRef))
        return m_Status = kNavFailure | kNavInvalidParam;
    if (!filter->passFilter(m_Nav->getPolyFlags(startRef)))
        return m_Status = kNavFailure;
    // No nodes are created when both ends are in one polygon. The finalize calls and getPath test
    // for equal references themselves and answer with that one polygon.
    if (startRef == endRef)
        return m_Status = kNavSuccess;
    m_NodePool->clear();
    m_OpenList->clear();
    float closest[3];
    closestPointOnPoly(startRef, endPos, closest);
    // The estimate runs from the point of the polygon closest to the goal, so it does not count
    // distance that lies within the polygon. updateNeighbourLink uses the same rule, which keeps
    // totals comparable.
    const float heuristic = dtVdist(endPos, closest) * kHeuristicScale;
    dtNode* start = m_NodePool->getNode(startRef);
    dtVcopy(start->pos, startPos);
    start->cost = 0.0f;
    start->total = heuristic;
    start->id = startRef;
    start->parentAndFlags = kNodeOpen;
    m_OpenList->push(start);
    // The start is the first best node, so a search that gets nowhere still yields a path of one
    // polygon.
    m_LastBestNode = start;
    m_LastBestNodeCost = heuristic;
    return m_Status = kNavInProgress;
}

// Tries to reach the polygon behind one link by way of bestNode. The neighbour is stored and
// queued if it is new or if this route has a lower total than the one known; otherwise its node
// stays as it is.
void dtNavMeshQuery::updateNeighbourLink(const dtLink& link, dtNavRef parentRef, dtNavRef bestRef, dtNode* bestNode)
{
    const dtNavRef neighbourRef = link.ref;
    // Going straight back to the polygon we came from cannot shorten the route, so that link is
    // skipped before a node is looked up.
    if (neighbourRef == 0 || neighbourRef == parentRef)
        return;
    if (!m_Filter->passFilter(m_Nav->getPolyFlags(neighbourRef)))
        return;
    dtNode* neighbour = m_NodePool->getNode(neighbourRef);
    if (neighbour == nullptr)
    {
        // The pool is full. The search goes on with the nodes it has, and the flag travels in the
        // status up to getPath to show that the path may not be the best one.
        m_Status |= kNavOutOfNodes;
        return;
    }
    float pos[3];
    // A node's position is fixed on the first visit. Later routes are measured to the same point,
    // so the costs of competing routes can be compared.
    if ((neighbour->flags() & (kNodeOpen | kNodeClosed)) != 0)
        dtVcopy(pos, neighbour->pos);
    else
    {
        float left[3], right[3];
        if (dtStatusFailed(getPortalPoints(bestRef, neighbourRef, left, right)))
            return;
        const float d[3] = {right[0] - left[0], right[1] - left[1], right[2] - left[2]};
        const float lengthSqr = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        // Portals shorter than 0.01 units have no usable direction, and dividing by their squared
        // length would be unstable. Connections land here too, because both ends of their portal
        // are the same point.
        if (lengthSqr > 0.0001f)
        {
            float t = ((bestNode->pos[0] - left[0]) * d[0] + (bestNode->pos[1] - left[1]) * d[1] +
                       (bestNode->pos[2] - left[2]) * d[2]) /
                      lengthSqr;
            // The node goes where bestNode projects onto the portal, kept 5 percent away from both
            // ends. On a portal from x = 0 to x = 10 with bestNode at x = 12, t is 1.2, is cut to
            // 0.95 and gives x = 9.5.
            t = t < 0.05f ? 0.05f : t > 0.95f ? 0.95f : t;
            dtVlerp(pos, left, right, t);
        }
        else
            dtVcopy(pos, left);
        dtVcopy(neighbour->pos, pos);
    }
    // The step lies inside the polygon being left, so bestRef's cost factor applies to it and not
    // the neighbour's.
    float cost = bestNode->cost + dtVdist(bestNode->pos, pos) * costFactor(bestRef, *m_Filter);
    float heuristic = 0.0f;
    // The goal polygon also pays for the last leg to the end position, so its total is the
    // complete path cost and needs no estimate.
    if (neighbourRef == m_EndRef)
        cost += dtVdist(pos, m_EndPos) * costFactor(neighbourRef, *m_Filter);
    else
    {
        float closest[3];
        if (dtStatusFailed(closestPointOnPolyBoundary(neighbourRef, m_EndPos, closest)))
            return;
        heuristic = dtVdist(m_EndPos, closest) * kHeuristicScale;
    }
    const float total = cost + heuristic;
    // Remembers the node estimated nearest to the goal. finalizeSlicedFindPath builds its path
    // from it when the goal itself was not reached.
    if (heuristic < m_LastBestNodeCost)
    {
        m_LastBestNodeCost = heuristic;
        m_LastBestNode = neighbour;
    }
    // Copy of the flags from before the changes below; it decides later whether the node is
    // already in the open list.
    const uint32_t flags = neighbour->flags();
    if ((flags & (kNodeOpen | kNodeClosed)) != 0 && !(total < neighbour->total))
        return;
    neighbour->id = neighbourRef;
    neighbour->setParent(m_NodePool->getNodeIdx(bestNode));
    neighbour->cost = cost;
    neighbour->total = total;
    // A closed node that got cheaper is opened again, so that its own neighbours are measured anew
    // from the lower cost.
    neighbour->parentAndFlags &= ~kNodeClosed;
    // The open list is ordered by total, so a queued node whose total changed has to be moved.
    // Pushing it again would put it in the list twice.
    if ((flags & kNodeOpen) != 0)
        m_OpenList->modify(neighbour);
    else
    {
        neighbour->parentAndFlags |= kNodeOpen;
        m_OpenList->push(neighbour);
    }
}

// Expands up to maxIterations nodes and returns, so that a long search can be spread over several
// calls. When no search is in progress or an end polygon is gone, it returns early and does not
// write doneIterations.
dtStatusCode dtNavMeshQuery::updateSlicedFindPath(int maxIterations, int* doneIterations)
{
    if (!dtStatusInProgress(m_Status))
        return m_Status;
    // The mesh may have changed since the last slice, so both ends are checked again before links
    // are followed.
    if (!m_Nav->isValidPolyRef(m_StartRef) || !m_Nav->isValidPolyRef(m_EndRef))
        return m_Status = kNavFailure;
    int iterations = 0;
    while (iterations < maxIterations && !m_OpenList->empty())
    {
        dtNode* best = m_OpenList->pop();
        best->parentAndFlags = (best->parentAndFlags & ~kNodeOpen) | kNodeClosed;
        ++iterations;
        const dtNavRef bestRef = best->id;
        // The search ends when the goal is taken from the open list, not when it is first seen,
        // since a cheaper route to it may still turn up in between.
        if (bestRef == m_EndRef)
        {
            m_LastBestNode = best;
            m_Status = (m_Status & kNavStatusDetailMask) | kNavSuccess;
            if (doneIterations != nullptr)
                *doneIterations = iterations;
            return m_Status;
        }
        if (!m_Nav->isValidPolyRef(bestRef))
        {
            m_Status = kNavFailure;
            if (doneIterations != nullptr)
                *doneIterations = iterations;
            return m_Status;
        }
        // The start node has parent index 0, which means no parent; parentRef is then 0.
        const dtNode* parent = m_NodePool->getNodeAtIdx(best->parent());
        const dtNavRef parentRef = parent != nullptr ? parent->id : 0;
        // Relaxing may not grow the link pool; links are read by index all the same.
        for (const dtLink* link = m_Nav->getFirstLink(bestRef); link != nullptr;
             link = link->next != -1 ? &m_Nav->getLink(link->next) : nullptr)
            updateNeighbourLink(*link, parentRef, bestRef, best);
    }
    // An empty list means that everything reachable was tried. This counts as success even without
    // the goal; finalizeSlicedFindPath then adds kNavPartialResult.
    if (m_OpenList->empty())
        m_Status = (m_Status & kNavStatusDetailMask) | kNavSuccess;
    if (doneIterations != nullptr)
        *doneIterations = iterations;
    return m_Status;
}

// Turns the parent links around in place so that getPath can walk from the start. A chain C to B
// to A becomes A to B to C, with m_PathHead at A and length 3.
void dtNavMeshQuery::reversePathFrom(dtNode* node, int* length)
{
    uint32_t previous = 0;
    int count = 0;
    dtNode* head = nullptr;
    while (node != nullptr)
    {
        // The old parent has to be read before setParent overwrites it, or the rest of the chain
        // would be lost.
        const uint32_t parent = node->parent();
        node->setParent(previous);
        previous = m_NodePool->getNodeIdx(node);
        head = node;
        node = m_NodePool->getNodeAtIdx(parent);
        ++count;
    }
    m_PathHead = head;
    *length = count;
}

// Ends the search and reports the number of polygons in the path. It may be called while the
// search is still in progress and then gives the route to the best node so far. Call it once per
// search, because the reversal rewrites the parent links it starts from.
dtStatusCode dtNavMeshQuery::finalizeSlicedFindPath(int* pathLength)
{
    *pathLength = 0;
    if (dtStatusFailed(m_Status))
    {
        resetSearch();
        return kNavFailure;
    }
    if (m_StartRef == m_EndRef)
    {
        *pathLength = 1;
        return (m_Status & kNavStatusDetailMask) | kNavSuccess;
    }
    if (m_LastBestNode == nullptr)
    {
        resetSearch();
        return kNavFailure;
    }
    // Stored in m_Status and not just returned, so that getPath reports the partial result as
    // well.
    if (m_LastBestNode->id != m_EndRef)
        m_Status |= kNavPartialResult;
    reversePathFrom(m_LastBestNode, pathLength);
    return (m_Status & kNavStatusDetailMask) | kNavSuccess;
}

// Ends the search at the furthest polygon of an existing path that the search has a node for,
// instead of at the node nearest to the goal. This suits a caller that wants to replace the first
// part of a path it is already following.
dtStatusCode dtNavMeshQuery::finalizeSlicedFindPathPartial(int* pathLength, const dtNavRef* existing,
                                                           int existingLength)
{
    *pathLength = 0;
    if (existing == nullptr || existingLength <= 0)
        return kNavFailure;
    if (dtStatusFailed(m_Status))
    {
        resetSearch();
        return kNavFailure;
    }
    if (m_StartRef == m_EndRef)
    {
        *pathLength = 1;
        return (m_Status & kNavStatusDetailMask) | kNavSuccess;
    }
    dtNode* node = nullptr;
    // Runs from the end of the existing path backwards, so the first hit is the polygon furthest
    // along it.
    for (int i = existingLength - 1; i >= 0 && node == nullptr; --i)
        node = m_NodePool->findNode(existing[i]);
    if (node == nullptr)
        return kNavFailure;
    reversePathFrom(node, pathLength);
    return (m_Status & kNavStatusDetailMask) | kNavSuccess;
}

// Copies out the path that a finalize call prepared and then resets the search, so it can be read
// once. A path longer than the buffer keeps its first maxPath polygons, counted from the start.
dtStatusCode dtNavMeshQuery::getPath(dtNavRef* path, int* pathCount, int maxPath)
{
    // A buffer without room would still have its first entry written: refuse it, state kept.
    if (path == nullptr || pathCount == nullptr || maxPath < 1)
        return kNavFailure | kNavInvalidParam;
    if (dtStatusFailed(m_Status))
    {
        resetSearch();
        return kNavFailure;
    }
    dtStatusCode status = m_Status & kNavStatusDetailMask;
    int count = 0;
    if (m_StartRef == m_EndRef)
        path[count++] = m_StartRef;
    else
    {
        if (m_PathHead == nullptr)
            return kNavFailure;
        // After the reversal the parent links lead from the start towards the goal, so the entries
        // come out in walking order.
        for (dtNode* node = m_PathHead; node != nullptr; node = m_NodePool->getNodeAtIdx(node->parent()))
        {
            if (count >= maxPath)
            {
                status |= kNavBufferTooSmall;
                break;
            }
            path[count++] = node->id;
            if (count == maxPath)
            {
                // An exact fit is reported as too small as well.
                status |= kNavBufferTooSmall;
                break;
            }
        }
    }
    resetSearch();
    *pathCount = count;
    return status | kNavSuccess;
}

// Looks in the main pool, which holds the nodes of the last path search or wall search; the local
// walks leave no trace here.
bool dtNavMeshQuery::isInClosedList(dtNavRef ref) const
{
    if (m_NodePool == nullptr)
        return false;
    dtNode* node = const_cast<dtNodePool*>(m_NodePool)->findNode(ref);
    return node != nullptr && (node->flags() & kNodeClosed) != 0;
}

// Pulls the corridor tight into corner points. From the current apex it keeps a funnel between a
// left and a right point and narrows it portal by portal; when one side crosses the other, the
// crossed side's point becomes a corner and the new apex. The flag and reference arrays may be
// null.
dtStatusCode dtNavMeshQuery::findStraightPath(const float* startPos, const float* endPos, const dtNavRef* path,
                                              int pathSize, float* straightPath, uint8_t* straightPathFlags,
                                              dtNavRef* straightPathRefs, int* straightPathCount,
                                              int maxStraightPath) const
{
    if (straightPathCount == nullptr)
        return kNavFailure | kNavInvalidParam;
    *straightPathCount = 0;
    if (path == nullptr || pathSize < 1 || straightPath == nullptr || maxStraightPath < 1 || path[0] == 0)
        return kNavFailure | kNavInvalidParam;
    int count = 0;
    auto append = [&](const float* pos, uint8_t flags, dtNavRef ref) -> bool
    {
        // A corner equal to the last one only takes over its flag and reference.
        if (count > 0 && dtVequal(&straightPath[(count - 1) * 3], pos))
        {
            if (straightPathFlags != nullptr)
                straightPathFlags[count - 1] = flags;
            if (straightPathRefs != nullptr)
                straightPathRefs[count - 1] = ref;
            return true;
        }
        if (count >= maxStraightPath)
            return false;
        dtVcopy(&straightPath[count * 3], pos);
        if (straightPathFlags != nullptr)
            straightPathFlags[count] = flags;
        if (straightPathRefs != nullptr)
            straightPathRefs[count] = ref;
        ++count;
        return true;
    };
    // The start is written directly, so count is at least 1 from here on and the reads at count -
    // 1 further down are valid.
    dtVcopy(&straightPath[0], startPos);
    if (straightPathFlags != nullptr)
        straightPathFlags[0] = kStraightPathStart;
    if (straightPathRefs != nullptr)
        straightPathRefs[0] = path[0];
    count = 1;

    float apex[3], left[3], right[3];
    dtVcopy(apex, startPos);
    dtVcopy(left, startPos);
    dtVcopy(right, startPos);
    // Index of the portal that supplied each side. After a corner the scan resumes just behind
    // that portal.
    int apexIndex = 0, leftIndex = 0, rightIndex = 0;
    uint32_t leftKind = kRefKindPolygon, rightKind = kRefKindPolygon;
    dtNavRef leftRef = path[0], rightRef = path[0];
    for (int i = 0; i < pathSize; ++i)
    {
        float portalLeft[3], portalRight[3];
        uint32_t kind = kRefKindPolygon;
        if (i + 1 < pathSize)
        {
            // No portal leads on, so the path ends early at the point of this polygon nearest to
            // the goal and is marked as partial.
            if (dtStatusFailed(getPortalPoints(path[i], path[i + 1], portalLeft, portalRight)))
            {
                float clamped[3];
                if (dtStatusFailed(closestPointOnPolyBoundary(path[i], endPos, clamped)))
                {
                    *straightPathCount = count;
                    return kNavFailure | kNavInvalidParam;
                }
                if (count < maxStraightPath)
                {
                    dtVcopy(&straightPath[count * 3], clamped);
                    if (straightPathFlags != nullptr)
                        straightPathFlags[count] = 0;
                    if (straightPathRefs != nullptr)
                        straightPathRefs[count] = path[i];
                    ++count;
                }
                *straightPathCount = count;
                return kNavSuccess | kNavPartialResult |
                       (count >= maxStraightPath ? dtStatusCode(kNavBufferTooSmall) : 0u);
            }
            kind = dtRefKind(path[i + 1]);
            if (i == 0)
            {
                // The connection's entry goes down first: a start on it becomes the entry corner
                // even though the portal there is skipped.
                if (kind == kRefKindOffMesh && !append(portalLeft, kStraightPathOffMesh, path[1]))
                {
                    *straightPathCount = count;
                    return kNavSuccess | kNavBufferTooSmall;
                }
                float t = 0.0f;
                // A start lying on the first portal gives a funnel without a usable direction, so
                // that portal is passed over.
                if (dtDistancePtSegSqr2D(apex, portalLeft, portalRight, t) < 0.001f * 0.001f)
                    continue;
            }
        }
        else
        {
            // The goal acts as a last portal without width, so the same funnel test decides
            // whether one more corner is needed before it.
            dtVcopy(portalLeft, endPos);
            dtVcopy(portalRight, endPos);
            kind = kRefKindPolygon;
        }
        // The reference stored with a side names the polygon entered at that point; 0 stands for
        // the goal and is turned into kStraightPathEnd below.
        const dtNavRef nextRef = i + 1 < pathSize ? path[i + 1] : 0;
        int advanceSide = 0; // 1 to the left point, 2 to the right point
        // The first test accepts a right point that does not widen the funnel. The second checks
        // that it has not crossed the left side; if it has, the path must bend around the left
        // point. An apex equal to the right point means a collapsed funnel, which takes the new
        // point as it is. The left side below mirrors this.
        if (dtTriArea2D(apex, right, portalRight) <= 0.0f)
        {
            if (dtVequal(apex, right) || dtTriArea2D(apex, left, portalRight) > 0.0f)
            {
                dtVcopy(right, portalRight);
                rightRef = nextRef;
                rightKind = kind;
                rightIndex = i;
            }
            else
                advanceSide = 1;
        }
        if (advanceSide == 0 && dtTriArea2D(apex, left, portalLeft) >= 0.0f)
        {
            if (dtVequal(apex, left) || dtTriArea2D(apex, right, portalLeft) < 0.0f)
            {
                dtVcopy(left, portalLeft);
                leftRef = nextRef;
                leftKind = kind;
                leftIndex = i;
            }
            else
                advanceSide = 2;
        }
        if (advanceSide != 0)
        {
            const float* point = advanceSide == 1 ? left : right;
            const dtNavRef ref = advanceSide == 1 ? leftRef : rightRef;
            const uint32_t sideKind = advanceSide == 1 ? leftKind : rightKind;
            dtVcopy(apex, point);
            apexIndex = advanceSide == 1 ? leftIndex : rightIndex;
            const uint8_t flags = ref == 0 ? kStraightPathEnd : sideKind == kRefKindOffMesh ? kStraightPathOffMesh : 0;
            const bool same = dtVequal(&straightPath[(count - 1) * 3], apex);
            append(apex, flags, ref);
            // An apex equal to the last stored corner adds no entry, so it does not end the path
            // even if the array is full.
            if (!same && (flags == kStraightPathEnd || count >= maxStraightPath))
            {
                *straightPathCount = count;
                return kNavSuccess | (count >= maxStraightPath ? dtStatusCode(kNavBufferTooSmall) : 0u);
            }
            dtVcopy(left, apex);
            dtVcopy(right, apex);
            leftIndex = rightIndex = apexIndex;
            // Portals behind the corner are examined again from the new apex. If the left point
            // came from portal 2 and the crossing showed at portal 5, the loop goes on with portal
            // 3.
            i = apexIndex; // the loop's increment continues at apex index + 1
        }
    }
    // If the last corner already lies on the goal, append adds nothing and just gives that corner
    // the end flag.
    if (!append(endPos, kStraightPathEnd, 0))
    {
        *straightPathCount = count;
        return kNavSuccess | kNavBufferTooSmall;
    }
    *straightPathCount = count;
    return kNavSuccess | (count >= maxStraightPath ? dtStatusCode(kNavBufferTooSmall) : 0u);
}

// Walks breadth-first from the start polygon through passable neighbours until one contains
// endPos, and otherwise stops on an edge near it. resultPos takes its height from endPos or from
// that edge, not from the detail mesh; getPolyHeight can supply that afterwards.
dtStatusCode dtNavMeshQuery::moveAlongSurface(dtNavRef startRef, const float* startPos, const float* endPos,
                                              const dtQueryFilter* filter, float* resultPos, dtNavRef* visited,
                                              int* visitedCount, int maxVisited) const
{
    if (visitedCount == nullptr)
        return kNavFailure | kNavInvalidParam;
    *visitedCount = 0;
    if (m_Nav == nullptr || startPos == nullptr || endPos == nullptr || filter == nullptr || resultPos == nullptr ||
        visited == nullptr || maxVisited < 1 || startRef == 0 || !m_Nav->isValidPolyRef(startRef))
        return kNavFailure | kNavInvalidParam;
    if (!filter->passFilter(m_Nav->getPolyFlags(startRef)))
        return kNavFailure;
    const int kMaxStack = 48;
    const int kMaxNeighbours = 4;
    // The method is const, yet it clears and fills this pool, which findLocalNeighbourhood uses
    // too. Two threads therefore must not share one query object.
    dtNodePool& pool = *m_TinyNodePool;
    pool.clear();
    dtNode* stack[kMaxStack];
    int head = 0, tail = 0;
    dtNode* start = pool.getNode(startRef);
    start->setParent(0);
    start->cost = 0.0f;
    start->total = 0.0f;
    start->id = startRef;
    start->parentAndFlags = kNodeClosed;
    stack[tail++] = start;

    // The walk is limited to a circle around the middle of the move. For a move from x = 0 to x =
    // 10 the centre is 5 and the radius 5.001, so it can pass round small obstacles but does not
    // spread over the mesh.
    float center[3];
    for (int i = 0; i < 3; ++i)
        center[i] = (startPos[i] + endPos[i]) * 0.5f;
    const float radius = dtVdist(startPos, endPos) * 0.5f + 0.001f;
    const float radiusSqr = radius * radius;
    float bestPos[3];
    dtVcopy(bestPos, startPos);
    float bestDistance = 3.4028235e38f;
    dtNode* bestNode = nullptr;

    while (head < tail)
    {
        dtNode* current = stack[head++];
        float verts[kNavMeshMaxVertsPerPoly * 3];
        dtNavRef neighbours[kNavMeshMaxVertsPerPoly * kMaxNeighbours];
        const int count = m_Nav->getPolyGeometry(current->id, verts, neighbours, kMaxNeighbours);
        if (count == 0)
            continue;
        // The test ignores nothing but height: once the outline contains endPos, the target is
        // reached and the queue need not be emptied.
        if (dtPointInPolygon(endPos, verts, count))
        {
            dtVcopy(bestPos, endPos);
            bestNode = current;
            break;
        }
        for (int i = 0, j = count - 1; i < count; j = i++)
        {
            int accepted = 0;
            for (int k = 0; k < kMaxNeighbours; ++k)
            {
                const dtNavRef neighbourRef = neighbours[j * kMaxNeighbours + k];
                if (neighbourRef == 0)
                    break;
                dtNode* neighbour = pool.getNode(neighbourRef);
                if (neighbour == nullptr || (neighbour->flags() & kNodeClosed) != 0)
                    continue;
                if (!filter->passFilter(m_Nav->getPolyFlags(neighbourRef)))
                    continue;
                float t = 0.0f;
                if (dtDistancePtSegSqr2D(center, &verts[j * 3], &verts[i * 3], t) > radiusSqr)
                    continue;
                // Counted before the queue is checked, so an edge whose neighbour merely found no
                // room in the queue is not taken for a wall.
                ++accepted;
                if (tail < kMaxStack)
                {
                    // Closing the node when it is queued keeps it from entering twice. The
                    // assignment also clears the parent bits, so setParent has to come after it.
                    neighbour->parentAndFlags = kNodeClosed;
                    neighbour->setParent(pool.getNodeIdx(current));
                    stack[tail++] = neighbour;
                }
            }
            if (accepted == 0)
            {
                float t = 0.0f;
                const float distance = dtDistancePtSegSqr2D(endPos, &verts[j * 3], &verts[i * 3], t);
                if (distance < bestDistance)
                {
                    dtVlerp(bestPos, &verts[j * 3], &verts[i * 3], t);
                    bestDistance = distance;
                    bestNode = current;
                }
            }
        }
    }
    dtStatusCode status = kNavSuccess;
    if (bestNode != nullptr)
    {
        // Reverse the chain, then write it from the start.
        dtNode* previous = nullptr;
        dtNode* node = bestNode;
        while (node != nullptr)
        {
            dtNode* next = pool.getNodeAtIdx(node->parent());
            node->setParent(pool.getNodeIdx(previous));
            previous = node;
            node = next;
        }
        int n = 0;
        for (node = previous; node != nullptr; node = pool.getNodeAtIdx(node->parent()))
        {
            // Tested before the write, so an exact fit is not reported as too small, unlike in
            // getPath. If there are too many polygons, the ones nearest to the start are kept.
            if (n >= maxVisited)
            {
                status |= kNavBufferTooSmall;
                break;
            }
            visited[n++] = node->id;
        }
        *visitedCount = n;
    }
    dtVcopy(resultPos, bestPos);
    return status;
}

// Collects the polygons around a position, spreading out over portals within the radius. Polygons
// that overlap one already in the result are left out, so the result can be treated as a flat map
// even where floors lie above each other.
dtStatusCode dtNavMeshQuery::findLocalNeighbourhood(dtNavRef startRef, const float* centerPos, float radius,
                                                    const dtQueryFilter* filter, dtNavRef* resultRef,
                                                    dtNavRef* resultParent, int* resultCount, int maxResult) const
{
    if (resultCount == nullptr)
        return kNavFailure | kNavInvalidParam;
    *resultCount = 0;
    if (m_Nav == nullptr || centerPos == nullptr || filter == nullptr || resultRef == nullptr || startRef == 0 ||
        !m_Nav->isValidPolyRef(startRef))
        return kNavFailure | kNavInvalidParam;
    const int kMaxStack = 48;
    dtNodePool& pool = *m_TinyNodePool;
    pool.clear();
    dtNode* stack[kMaxStack];
    int head = 0, tail = 0;
    dtNode* start = pool.getNode(startRef);
    start->setParent(0);
    start->id = startRef;
    start->parentAndFlags = kNodeClosed;
    stack[tail++] = start;
    const float radiusSqr = radius * radius;
    dtStatusCode status = kNavSuccess;
    int n = 0;
    if (maxResult < 1)
        status |= kNavBufferTooSmall;
    else
    {
        // The start polygon is entry 0 with parent 0, whatever its distance from centerPos.
        resultRef[0] = startRef;
        if (resultParent != nullptr)
            resultParent[0] = 0;
        n = 1;
    }
    while (head < tail)
    {
        const dtNode* current = stack[head++];
        const dtNavRef currentRef = current->id;
        for (const dtLink* link = m_Nav->getFirstLink(currentRef); link != nullptr;
             link = link->next == -1 ? nullptr : &m_Nav->getLink(link->next))
        {
            const dtNavRef neighbourRef = link->ref;
            if (neighbourRef == 0 || dtRefKind(neighbourRef) == kRefKindOffMesh)
                continue;
            dtNode* neighbour = pool.getNode(neighbourRef);
            if (neighbour == nullptr || (neighbour->flags() & kNodeClosed) != 0)
                continue;
            if (!filter->passFilter(m_Nav->getPolyFlags(neighbourRef)))
                continue;
            float left[3], right[3];
            if (!dtStatusSucceed(getPortalPoints(currentRef, neighbourRef, left, right)))
                continue;
            float t = 0.0f;
            if (dtDistancePtSegSqr2D(centerPos, left, right, t) > radiusSqr)
                continue;
            // Closed before the overlap test, so a polygon rejected there is not tried again
            // through another neighbour.
            neighbour->parentAndFlags = kNodeClosed;
            neighbour->setParent(pool.getNodeIdx(current));
            neighbour->id = neighbourRef;

            float verts[kNavMeshMaxVertsPerPoly * 3];
            const int count = m_Nav->getPolyGeometry(neighbourRef, verts, nullptr, 0);
            bool overlap = false;
            // Compares the candidate with what is stored so far. Polygons linked to the current
            // one are passed over, as they share an edge with it and touching outlines must not
            // count as an overlap.
            for (int j = 0; j < n && !overlap; ++j)
            {
                const dtNavRef other = resultRef[j];
                bool connected = false;
                for (const dtLink* l = m_Nav->getFirstLink(currentRef); l != nullptr;
                     l = l->next == -1 ? nullptr : &m_Nav->getLink(l->next))
                    if (l->ref == other)
                    {
                        connected = true;
                        break;
                    }
                if (connected)
                    continue;
                float otherVerts[kNavMeshMaxVertsPerPoly * 3];
                const int otherCount = m_Nav->getPolyGeometry(other, otherVerts, nullptr, 0);
                overlap = dtOverlapPolyPoly2D(verts, count, otherVerts, otherCount);
            }
            if (overlap)
                continue;
            if (n < maxResult)
            {
                resultRef[n] = neighbourRef;
                if (resultParent != nullptr)
                    resultParent[n] = currentRef;
                ++n;
            }
            else
                status |= kNavBufferTooSmall;
            // Expansion goes on even when the result array is full; those polygons are just not
            // stored, and the status says so.
            if (tail < kMaxStack)
                stack[tail++] = neighbour;
        }
    }
    *resultCount = n;
    return status;
}

// Lists the edges of one polygon as segments of six floats, two points each. Without segmentRefs
// just the walls are stored; with it portals come too, carrying the neighbour's reference, while
// walls carry 0.
dtStatusCode dtNavMeshQuery::getPolyWallSegments(dtNavRef ref, const dtQueryFilter* filter, float* segmentVerts,
                                                 dtNavRef* segmentRefs, int* segmentCount, int maxSegments) const
{
    if (segmentCount == nullptr)
        return kNavFailure | kNavInvalidParam;
    *segmentCount = 0;
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (m_Nav == nullptr || filter == nullptr || segmentVerts == nullptr || dtRefKind(ref) == kRefKindOffMesh ||
        !dtStatusSucceed(m_Nav->getTileAndPolyByRef(ref, &tile, &poly)))
        return kNavFailure | kNavInvalidParam;
    const bool storePortals = segmentRefs != nullptr;
    dtStatusCode status = kNavSuccess;
    int n = 0;
    auto emit = [&](const float* vj, const float* vi, float tmin, float tmax, dtNavRef neighbour)
    {
        // Segments beyond the array are dropped, but the loop over the edges continues.
        if (n >= maxSegments)
        {
            status |= kNavBufferTooSmall;
            return;
        }
        float* segment = &segmentVerts[n * 6];
        dtVlerp(&segment[0], vj, vi, tmin);
        dtVlerp(&segment[3], vj, vi, tmax);
        if (storePortals)
            segmentRefs[n] = neighbour;
        ++n;
    };
    const uint32_t polyIndex = dtRefPolyIndex(ref);
    const dtNavRef base = m_Nav->getPolyRefBase(tile);
    const int count = poly->vertCount;
    for (int i = 0, j = count - 1; i < count; j = i++)
    {
        const float* vj = &tile->verts[poly->verts[j] * 3];
        const float* vi = &tile->verts[poly->verts[i] * 3];
        const uint16_t word = poly->neis[j];
        if ((word & kExternalEdge) != 0)
        {
            // The links on a border edge cover parts of it; the rest is wall.
            struct Interval
            {
                dtNavRef ref;
                int16_t tmin, tmax;
            };
            Interval intervals[kMaxPortalIntervals];
            int held = 0;
            // Insertion sort by position along the edge, so that the loop below can find the gaps
            // between neighbouring entries.
            auto insert = [&](int16_t tmin, int16_t tmax, dtNavRef r)
            {
                if (held >= kMaxPortalIntervals)
                    return;
                int at = 0;
                while (at < held && intervals[at].tmin < tmax)
                    ++at;
                for (int m = held; m > at; --m)
                    intervals[m] = intervals[m - 1];
                intervals[at] = {r, tmin, tmax};
                ++held;
            };
            for (int32_t l = tile->firstLink[polyIndex]; l != -1; l = m_Nav->getLink(l).next)
            {
                const dtLink& link = m_Nav->getLink(l);
                if (link.edge != j || link.ref == 0 || dtRefKind(link.ref) == kRefKindOffMesh)
                    continue;
                if (filter->passFilter(m_Nav->getPolyFlags(link.ref)))
                    insert(link.bmin, link.bmax, link.ref);
            }
            // Two empty intervals just outside both ends turn the space before the first link and
            // after the last one into ordinary gaps. With one link at 64 to 128 the walls become 0
            // to 64 and 128 to 255.
            insert(-1, 0, 0);
            insert(255, 256, 0);
            // Starts at 1 because entry 0 is the border placed at -1 to 0; each step looks at the
            // gap before its entry.
            for (int k = 1; k < held; ++k)
            {
                if (storePortals && intervals[k].ref != 0)
                    emit(vj, vi, intervals[k].tmin / 255.0f, intervals[k].tmax / 255.0f, intervals[k].ref);
                const int16_t from = intervals[k - 1].tmax, to = intervals[k].tmin;
                if (from != to)
                    emit(vj, vi, from / 255.0f, to / 255.0f, 0);
            }
            continue;
        }
        dtNavRef neighbour = 0;
        if (word != 0)
        {
            // The stored word is the neighbour's index plus one, leaving 0 free for an edge
            // without neighbour: word 8 means polygon 7 of the same tile.
            neighbour = base | dtNavRef(word - 1);
            if (!storePortals && filter->passFilter(m_Nav->getPolyFlags(neighbour)))
                continue;
            if (!storePortals)
                neighbour = 0;
        }
        emit(vj, vi, 0.0f, 1.0f, neighbour);
    }
    *segmentCount = n;
    return status;
}

namespace
{
// The polygon a reference names and its tile, or null for no polygon (0, a connection, or a
// reference isValidPolyRef refuses): getTileAndPolyByRef inline, for the wall search's inner loop.
inline const dtPoly* ResolvePolygon(const dtNavMesh& mesh, dtNavRef ref, const dtMeshTile** tile)
{
    if (ref == 0 || dtRefKind(ref) == kRefKindOffMesh)
        return nullptr;
    const uint32_t index = dtRefTileIndex(ref);
    if (index >= uint32_t(mesh.getMaxTiles()))
        return nullptr;
    const dtMeshTile* found = mesh.getTile(int(index));
    const uint32_t polyIndex = dtRefPolyIndex(ref);
    // A different salt means the tile slot was filled anew since the reference was made, and a
    // null header means it is empty. The output tile is written just after these checks pass.
    if (found->salt != dtRefSalt(ref) || found->header == nullptr || polyIndex >= uint32_t(found->header->polygonCount))
        return nullptr;
    *tile = found;
    return &found->polys[polyIndex];
}
} // namespace

// Finds the nearest wall by expanding polygons in order of distance from the centre and testing
// their edges. The search has no radius limit. If it meets no wall, hitDist is about 1.8e19,
// hitPos the centre, the normal zero and hitFlags untouched.
dtStatusCode dtNavMeshQuery::findDistanceToWall(dtNavRef startRef, const float* centerPos, const dtQueryFilter* filter,
                                                float* hitDist, float* hitPos, float* hitNormal, uint32_t* hitFlags)
{
    if (m_Nav == nullptr || m_NodePool == nullptr || centerPos == nullptr || filter == nullptr || hitDist == nullptr ||
        hitPos == nullptr || hitNormal == nullptr || startRef == 0 || !m_Nav->isValidPolyRef(startRef))
        return kNavFailure | kNavInvalidParam;
    // A centre that is not finite compares with no distance: the search would spread over the whole
    // mesh and hand the NaN on as its answer.
    if (!std::isfinite(centerPos[0]) || !std::isfinite(centerPos[1]) || !std::isfinite(centerPos[2]))
        return kNavFailure | kNavInvalidParam;
    // The search below reuses the path search's pool and open list.
    if (dtStatusInProgress(m_Status))
        return kNavFailure | kNavInvalidParam;
    // The nodes of an earlier path search are discarded here, so a finished path has to be read
    // with getPath before this call.
    m_NodePool->clear();
    m_OpenList->clear();
    dtVcopy(hitPos, centerPos);
    dtNode* start = m_NodePool->getNode(startRef);
    if (start == nullptr)
        return kNavFailure | kNavOutOfNodes;
    dtVcopy(start->pos, centerPos);
    start->setParent(0);
    start->cost = 0.0f;
    start->total = 0.0f;
    start->id = startRef;
    start->parentAndFlags = kNodeOpen;
    m_OpenList->push(start);

    const int kMaxNeighbours = 4;
    float bestSqr = 3.4028235e38f;
    float perpendicular[2] = {0.0f, 0.0f};
    dtStatusCode status = kNavSuccess;
    while (!m_OpenList->empty())
    {
        dtNode* best = m_OpenList->pop();
        best->parentAndFlags = (best->parentAndFlags & ~kNodeOpen) | kNodeClosed;
        const dtNavRef bestRef = best->id;
        const dtNode* parent = m_NodePool->getNodeAtIdx(best->parent());
        const dtNavRef parentRef = parent != nullptr ? parent->id : 0;
        const dtMeshTile* tile = nullptr;
        const dtPoly* poly = ResolvePolygon(*m_Nav, bestRef, &tile);
        if (poly == nullptr || poly->vertCount == 0)
            continue;
        const int count = poly->vertCount;
        // Up to 4 polygon neighbours an edge in link order, each with whether the filter lets it
        // through, read once for the wall test and the expansion both.
        dtNavRef neighbours[kNavMeshMaxVertsPerPoly][kMaxNeighbours];
        bool passes[kNavMeshMaxVertsPerPoly][kMaxNeighbours];
        int neighbourCount[kNavMeshMaxVertsPerPoly] = {};
        for (int32_t l = tile->firstLink[dtRefPolyIndex(bestRef)]; l != -1;)
        {
            const dtLink& link = m_Nav->getLink(l);
            // Advanced before the checks, so that the continue below still moves on to the next
            // link.
            l = link.next;
            // The edge test guards the arrays that follow, which have one row per polygon edge.
            // Further links on an edge that already has 4 neighbours are ignored.
            if (dtRefKind(link.ref) == kRefKindOffMesh || link.edge >= count ||
                neighbourCount[link.edge] == kMaxNeighbours)
                continue;
            // Most links stay inside the tile: the neighbour is one of its polygons, read in place.
            const dtPoly* neighbourPoly = nullptr;
            const uint32_t neighbourIndex = dtRefPolyIndex(link.ref);
            // Equal upper bits mean the neighbour is in the tile already resolved for bestRef, so
            // just the polygon index has to be checked.
            if ((link.ref >> 16) == (bestRef >> 16) && neighbourIndex < uint32_t(tile->header->polygonCount))
                neighbourPoly = &tile->polys[neighbourIndex];
            else
            {
                const dtMeshTile* neighbourTile = nullptr;
                neighbourPoly = ResolvePolygon(*m_Nav, link.ref, &neighbourTile);
            }
            const int k = neighbourCount[link.edge]++;
            neighbours[link.edge][k] = link.ref;
            // A neighbour that cannot be resolved counts as not passable, which makes its edge a
            // wall unless another link on it is open.
            passes[link.edge][k] = neighbourPoly != nullptr && filter->passFilter(neighbourPoly->flags);
        }
        for (int i = 0, j = count - 1; i < count; j = i++)
        {
            const float* vj = &tile->verts[poly->verts[j] * 3];
            const float* vi = &tile->verts[poly->verts[i] * 3];
            const int n = neighbourCount[j];
            bool open = false;
            for (int k = 0; k < n && !open; ++k)
                open = passes[j][k];
            float t = 0.0f;
            const float distSqr = dtDistancePtSegSqr2D(centerPos, vj, vi, t);
            // Written so that an equal distance replaces the earlier hit: of two walls meeting at
            // the nearest corner, the one tested last supplies the flags and the direction.
            if (!open && !(distSqr > bestSqr))
            {
                bestSqr = distSqr;
                dtVlerp(hitPos, vj, vi, t);
                if (hitFlags != nullptr)
                    *hitFlags = poly->flags;
                // The edge direction turned by 90 degrees in the ground plane. An edge from (0, 0)
                // to (4, 0) in x and z gives (0, -4).
                perpendicular[0] = vi[2] - vj[2];
                perpendicular[1] = vj[0] - vi[0];
            }
            // An edge farther away than the nearest wall so far is not crossed. As walls are found
            // this limit shrinks and brings the search to an end.
            if (distSqr > bestSqr)
                continue;
            for (int k = 0; k < n; ++k)
            {
                const dtNavRef neighbourRef = neighbours[j][k];
                if (neighbourRef == parentRef || !passes[j][k])
                    continue;
                dtNode* neighbour = m_NodePool->getNode(neighbourRef);
                if (neighbour == nullptr)
                {
                    status |= kNavOutOfNodes;
                    continue;
                }
                const uint32_t flags = neighbour->flags();
                if ((flags & kNodeClosed) != 0)
                    continue;
                // A new node sits at the middle of the edge through which it was first reached,
                // and stays there when a shorter route is found.
                if (flags == 0)
                    dtVlerp(neighbour->pos, vj, vi, 0.5f);
                const float total = best->total + dtVdist(best->pos, neighbour->pos);
                if ((flags & kNodeOpen) != 0 && !(total < neighbour->total))
                    continue;
                neighbour->id = neighbourRef;
                neighbour->setParent(m_NodePool->getNodeIdx(best));
                neighbour->total = total;
                if ((flags & kNodeOpen) != 0)
                    m_OpenList->modify(neighbour);
                else
                {
                    neighbour->parentAndFlags |= kNodeOpen;
                    m_OpenList->push(neighbour);
                }
            }
        }
    }
    *hitDist = std::sqrt(bestSqr);
    const float dx = centerPos[0] - hitPos[0], dz = centerPos[2] - hitPos[2];
    float normal[2] = {dx, dz};
    // The normal points from the wall to the centre. With the centre on the wall that vector has
    // no length, so the edge's perpendicular is used instead; the same happens if the vector does
    // not lie on the perpendicular's side.
    if (!(dx * perpendicular[0] + dz * perpendicular[1] > 0.0001f))
    {
        normal[0] = perpendicular[0];
        normal[1] = perpendicular[1];
    }
    const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1]);
    // Without a wall both vectors are zero, and the check avoids dividing by that length.
    if (length > 0.0f)
    {
        normal[0] /= length;
        normal[1] /= length;
    }
    hitNormal[0] = normal[0];
    hitNormal[1] = 0.0f;
    hitNormal[2] = normal[1];
    return status;
}

// Follows the segment from polygon to polygon through the edge it leaves by, comparing in the
// ground plane, until the end is inside a polygon or an edge cannot be passed. No nodes are used,
// so it does not disturb a running path search.
dtStatusCode dtNavMeshQuery::raycast(dtNavRef startRef, const float* startPos, const float* endPos,
                                     const dtQueryFilter* filter, dtRaycastResult* result, dtNavRef* path,
                                     int* pathCount, int maxPath) const
{
    if (result == nullptr)
        return kNavFailure | kNavInvalidParam;
    *result = {};
    if (pathCount != nullptr)
        *pathCount = 0;
    if (m_Nav == nullptr || startPos == nullptr || endPos == nullptr || filter == nullptr ||
        (path == nullptr && maxPath > 0) || startRef == 0 || !m_Nav->isValidPolyRef(startRef))
        return kNavFailure | kNavInvalidParam;
    dtNavRef current = startRef, previous = startRef;
    float t = 0.0f, costFactorSum = 0.0f;
    int n = 0;
    dtStatusCode status = kNavSuccess;
    bool endedUnresolved = false;
    while (true)
    {
        float verts[kNavMeshMaxVertsPerPoly * 3];
        const int count = m_Nav->getPolyGeometry(current, verts, nullptr, 0);
        if (count == 0)
        {
            endedUnresolved = true;
            break;
        }
        float tmin = 0.0f, tmax = 0.0f;
        int entry = -1, exit = -1;
        if (!dtIntersectSegmentPoly2D(startPos, endPos, verts, count, tmin, tmax, entry, exit) && exit != -1)
        {
            endedUnresolved = true;
            break;
        }
        if (tmax > t)
        {
            // Adds the share of the segment inside this polygon, weighted by its area cost. With
            // 0.4 of a length of 10 at cost 1 and 0.6 at cost 3, the sum is 2.2 and pathCost 22.
            costFactorSum += (tmax - t) * filter->areaCost[m_Nav->getPolyArea(current) & (kNavMeshAreaCount - 1)];
            t = tmax;
        }
        // A full path buffer does not stop the ray; the hit data stays exact and the status tells
        // that the list is cut short. A maxPath of 0 sets the flag as well.
        if (n < maxPath)
            path[n++] = current;
        else
            status |= kNavBufferTooSmall;
        // No exit edge means that the segment ends in this polygon, so t is 1 and both references
        // name it.
        if (exit == -1)
        {
            t = 1.0f;
            result->lastPoly = current;
            result->hitNeighbour = current;
            break;
        }
        const dtMeshTile* tile = nullptr;
        const dtPoly* poly = nullptr;
        m_Nav->getTileAndPolyByRefUnsafe(current, &tile, &poly);
        dtNavRef next = 0;
        for (const dtLink* link = m_Nav->getFirstLink(current); link != nullptr;
             link = link->next != -1 ? &m_Nav->getLink(link->next) : nullptr)
        {
            if (dtRefKind(link->ref) == kRefKindOffMesh || link->edge != exit)
                continue;
            // An internal link or one over the whole edge needs no position check; the others have
            // to cover the point where the segment crosses.
            if (link->side == kLinkInternal || (link->bmin == 0 && link->bmax == 255))
            {
                next = link->ref;
                break;
            }
            const float* v0 = &verts[link->edge * 3];
            const float* v1 = &verts[((link->edge + 1) % count) * 3];
            // The border edge runs along z for sides 0 and 4 and along x for sides 2 and 6, so
            // that is the axis on which the crossing is compared. Links with other sides are
            // passed over.
            const int axis = (link->side == 0 || link->side == 4) ? 2 : (link->side == 2 || link->side == 6) ? 0 : -1;
            if (axis < 0)
                continue;
            const float s = 1.0f / 255.0f;
            float lo = v0[axis] + (v1[axis] - v0[axis]) * (link->bmin * s);
            float hi = v0[axis] + (v1[axis] - v0[axis]) * (link->bmax * s);
            // The edge may run in the negative direction of the axis; the swap makes the range
            // test below work either way.
            if (lo > hi)
            {
                const float swap = lo;
                lo = hi;
                hi = swap;
            }
            const float at = startPos[axis] + (endPos[axis] - startPos[axis]) * tmax;
            if (at >= lo && at <= hi)
            {
                next = link->ref;
                break;
            }
        }
        // At a plain wall next is 0; at a polygon the filter refuses it keeps the reference, which
        // hitNeighbour then reports.
        if (next != 0 && filter->passFilter(m_Nav->getPolyFlags(next)))
        {
            previous = current;
            current = next;
            continue;
        }
        const float* a = &verts[exit * 3];
        const float* b = &verts[((exit + 1) % count) * 3];
        const float dx = b[0] - a[0], dz = b[2] - a[2];
        const float length = std::sqrt(dx * dx + dz * dz);
        if (length != 0.0f)
        {
            // The edge direction turned by 90 degrees and scaled to length 1, with the x part
            // first and the z part second.
            result->hitNormal[0] = dz / length;
            result->hitNormal[1] = -dx / length;
        }
        result->lastPoly = current;
        result->hitNeighbour = next;
        break;
    }
    if (endedUnresolved)
    {
        // The current polygon gave no usable outline or crossing, so the one before it is reported
        // as the last reached and the current one as the neighbour that stopped the ray.
        result->lastPoly = previous;
        result->hitNeighbour = current;
    }
    result->t = t;
    result->pathCost = dtVdist(startPos, endPos) * costFactorSum;
    if (pathCount != nullptr)
        *pathCount = n;
    return status;
}
