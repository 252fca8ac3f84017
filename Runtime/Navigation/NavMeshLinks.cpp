#include "Runtime/Navigation/NavMesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
const int kMaxEdgeDetailPoints = 16;
const int kMaxEdgeDetailEntries = 64;
const int kMaxBorderLinksPerEdge = 4;

// std::fmax and std::fmin inline (the library calls cost more than the matching around them): a NaN
// gives the other value. Equal zeros of both signs may give the other zero than the library's, which
// nothing downstream tells apart (overlaps compare with <=, link stretches clamp at 0).
inline float Max(float a, float b)
{
    return a > b ? a : b == b ? b : a;
}

inline float Min(float a, float b)
{
    return a < b ? a : b == b ? b : a;
}

// The corner after corner (edge + 1) % count, without a division for the edges a polygon has.
inline int NextCorner(int edge, int count)
{
    return edge + 1 < count ? edge + 1 : (edge + 1) % count;
}
} // namespace

void dtNavMesh::connectIntLinks(dtMeshTile& tile)
{
    const dtNavRef base = getPolyRefBase(&tile);
    const int polyCount = tile.header->polygonCount;
    for (int i = 0; i < polyCount; ++i)
    {
        // Taking a link may move the pool, never the tile's own arrays.
        const dtPoly& poly = tile.polys[i];
        for (int j = poly.vertCount - 1; j >= 0; --j)
        {
            const int16_t neighbour = int16_t(poly.neis[j]);
            if (neighbour < 1)
                continue;
            const int link = allocLink();
            if (link < 0)
                continue;
            dtLink& l = m_Links[link];
            l.ref = base | dtNavRef(neighbour - 1);
            l.edge = uint8_t(j);
            l.side = kLinkInternal;
            l.bmin = 0;
            l.bmax = 0;
            l.next = tile.firstLink[i];
            tile.firstLink[i] = link;
        }
    }
}

dtStatusCode dtNavMesh::getPolyEdgeDetailPoints(const dtMeshTile& tile, int polyIndex, int edge, float* points,
                                                int* count, int maxPoints) const
{
    const dtPoly& poly = tile.polys[polyIndex];
    const float* va = &tile.verts[poly.verts[edge] * 3];
    const float* vb = &tile.verts[poly.verts[NextCorner(edge, poly.vertCount)] * 3];
    // Worked out for the first detail vertex on the edge: most edges have none.
    float inverseLength = -1.0f;

    struct Entry
    {
        float t;
        const float* p;
    };
    Entry list[kMaxEdgeDetailEntries];
    int n = 2;
    list[0] = {0.0f, va};
    list[1] = {1.0f, vb};
    const dtDetailMeshRange& detail = tile.detailMeshes[polyIndex];
    for (int i = 0; i < detail.vertCount && n < kMaxEdgeDetailEntries; ++i)
    {
        const float* v = &tile.detailVerts[(size_t(detail.vertBase) + size_t(i)) * 3];
        float along = 0.0f;
        if (dtDistancePtSegSqr2D(v, va, vb, along) >= 0.0001f)
            continue;
        if (inverseLength < 0.0f)
        {
            const float dx = vb[0] - va[0], dz = vb[2] - va[2];
            const float length = std::sqrt(dx * dx + dz * dz);
            inverseLength = length > 0.0f ? 1.0f / length : 0.0f;
        }
        const float ex = v[0] - va[0], ez = v[2] - va[2];
        const float t = std::sqrt(ex * ex + ez * ez) * inverseLength;
        if (!(t >= 0.0001f && t <= 0.9999f))
            continue;
        int at = 0;
        while (at < n && list[at].t < t)
            ++at;
        memmove(&list[at + 1], &list[at], sizeof(Entry) * size_t(n - at));
        list[at] = {t, v};
        ++n;
    }
    // Thin out the points that bend the line least; the ends stay.
    const int keep = maxPoints < 2 ? 2 : maxPoints;
    while (n > keep)
    {
        int best = 1;
        float bestDistance = 0.0f;
        for (int i = 1; i < n - 1; ++i)
        {
            float along = 0.0f;
            const float d = dtDistancePtSegSqr(list[i].p, list[i - 1].p, list[i + 1].p, along);
            if (i == 1 || d < bestDistance)
            {
                best = i;
                bestDistance = d;
            }
        }
        memmove(&list[best], &list[best + 1], sizeof(Entry) * size_t(n - best - 1));
        --n;
    }
    for (int i = 0; i < n; ++i)
        dtVcopy(&points[i * 3], list[i].p);
    *count = n;
    return kNavSuccess;
}

namespace
{
// The axis along a border: z for sides 0 and 4, x for 2 and 6, none (-1) for the diagonals.
int BorderAxis(int side)
{
    side &= 7;
    return side == 0 || side == 4 ? 2 : side == 2 || side == 6 ? 0 : -1;
}

} // namespace

void makeDetailEdgeSlabs(float* pairs, const float* points, int n, int side)
{
    const int axis = BorderAxis(side);
    if (axis < 0)
    {
        for (int i = 0; i < 2 * n; ++i)
            pairs[i] = 0.0f;
        return;
    }
    const bool reverse = !(points[(n - 1) * 3 + axis] > points[axis]);
    for (int i = 0; i < n; ++i)
    {
        const float* p = &points[(reverse ? n - 1 - i : i) * 3];
        pairs[i * 2] = p[axis];
        pairs[i * 2 + 1] = p[1];
    }
}

namespace
{
// Whether two slab segments overlap along the border and meet in height within climb.
bool SlabSegmentsConnect(const float* a0, const float* a1, const float* b0, const float* b1, float climb)
{
    const float lo = Max(a0[0] + 0.01f, b0[0] + 0.01f);
    const float hi = Min(a1[0] - 0.01f, b1[0] - 0.01f);
    if (!(lo <= hi))
        return false;
    // A segment with an overlap is longer than 0.02 along the border, so neither slope divides by 0.
    const float slopeA = (a1[1] - a0[1]) / (a1[0] - a0[0]);
    const float slopeB = (b1[1] - b0[1]) / (b1[0] - b0[0]);
    const float dmin = (a0[1] + slopeA * (lo - a0[0])) - (b0[1] + slopeB * (lo - b0[0]));
    const float dmax = (a0[1] + slopeA * (hi - a0[0])) - (b0[1] + slopeB * (hi - b0[0]));
    const float climb2 = climb * climb;
    return dmin * dmax < 0.0f || dmin * dmin <= climb2 || dmax * dmax <= climb2;
}
} // namespace

namespace
{
const int kFacingEdgeBatch = 128;
} // namespace

// The target's edges whose neighbour word masked by mask is word, from polygon first on, in polygon
// and edge order, until the batch has no room for another polygon's edges. Returns how many were
// written and sets next to the polygon to continue from (the polygon count when all are in).
int dtNavMesh::gatherFacingEdges(const dtMeshTile& target, uint16_t word, uint16_t mask, int borderAxis, int axis,
                                 int first, FacingEdge* edges, int* next)
{
    int n = 0;
    int i = first;
    const int polyCount = target.header->polygonCount;
    for (; i < polyCount && n + kNavMeshMaxVertsPerPoly <= kFacingEdgeBatch; ++i)
    {
        const dtPoly& poly = target.polys[i];
        for (int j = 0; j < poly.vertCount; ++j)
        {
            if ((poly.neis[j] & mask) != word)
                continue;
            const float* va = &target.verts[poly.verts[j] * 3];
            const float* vb = &target.verts[poly.verts[NextCorner(j, poly.vertCount)] * 3];
            FacingEdge& e = edges[n++];
            e.poly = i;
            e.edge = j;
            e.word = poly.neis[j];
            e.border = borderAxis >= 0 ? va[borderAxis] : 0.0f;
            const float a = axis >= 0 ? va[axis] : 0.0f, b = axis >= 0 ? vb[axis] : 0.0f;
            e.lo = a < b ? a : b;
            e.hi = a < b ? b : a;
        }
    }
    *next = i;
    return n;
}

bool dtNavMesh::selectFacingEdges(const dtMeshTile& tile, int side, FacingEdge* edges, int* count)
{
    // gatherFacingEdges takes a polygon only while the batch has room for six more edges, so it
    // gathers the whole tile when at most kFacingEdgeBatch - 6 edges come before the last polygon.
    const uint16_t word = uint16_t(kExternalEdge | uint16_t(side));
    const int lastPoly = tile.header->polygonCount - 1;
    int n = 0, beforeLast = 0;
    for (int k = 0; k < tile.borderEdgeCount; ++k)
    {
        const FacingEdge& e = tile.borderEdges[k];
        if ((e.word & (kExternalEdge | 0xFF)) != word)
            continue;
        beforeLast += e.poly < lastPoly ? 1 : 0;
        if (beforeLast > kFacingEdgeBatch - kNavMeshMaxVertsPerPoly || n == kFacingEdgeBatch)
            return false;
        edges[n++] = e;
    }
    *count = n;
    return true;
}

// The tile's border edges on the sides along an axis, in polygon and edge order, as
// gatherFacingEdges would gather each side's; the first capacity of them written to out. Returns
// how many there are.
int dtNavMesh::listBorderEdges(const dtMeshTile& tile, dtBorderEdge* out, int capacity)
{
    int n = 0;
    const int polyCount = tile.header->polygonCount;
    for (int i = 0; i < polyCount; ++i)
    {
        const dtPoly& poly = tile.polys[i];
        for (int j = 0; j < poly.vertCount; ++j)
        {
            const uint16_t word = poly.neis[j];
            if ((word & kExternalEdge) == 0)
                continue;
            const int axis = BorderAxis(word & 0xFF);
            if (axis < 0 || (word & 0xFF) > 7)
                continue;
            if (n < capacity)
            {
                const int borderAxis = axis == 2 ? 0 : 2;
                const float* va = &tile.verts[poly.verts[j] * 3];
                const float* vb = &tile.verts[poly.verts[NextCorner(j, poly.vertCount)] * 3];
                dtBorderEdge& e = out[n];
                e.poly = i;
                e.edge = j;
                e.word = word;
                e.border = va[borderAxis];
                const float a = va[axis], b = vb[axis];
                e.lo = a < b ? a : b;
                e.hi = a < b ? b : a;
            }
            ++n;
        }
    }
    return n;
}

struct dtNavMesh::EdgeSlabs
{
    int count[kFacingEdgeBatch]; // -1 until worked out
    float slabs[kFacingEdgeBatch][kMaxEdgeDetailPoints * 2];

    EdgeSlabs() { std::fill(count, count + kFacingEdgeBatch, -1); }
};

// An edge's slab pairs depend on its detail points and the axis of its border alone, the same
// whichever tile's edge it is matched with.
const float* dtNavMesh::edgeSlabs(EdgeSlabs& cache, const dtMeshTile& tile, const FacingEdge& e, int index,
                                  int* count) const
{
    if (cache.count[index] < 0)
    {
        float points[kMaxEdgeDetailPoints * 3];
        int pointCount = 0;
        getPolyEdgeDetailPoints(tile, e.poly, e.edge, points, &pointCount, kMaxEdgeDetailPoints);
        makeDetailEdgeSlabs(cache.slabs[index], points, pointCount, e.word & 0xFF);
        cache.count[index] = pointCount;
    }
    *count = cache.count[index];
    return cache.slabs[index];
}

int dtNavMesh::matchFacingEdges(const float* points, const float* slabs, int count, const dtMeshTile& target, int side,
                                const FacingEdge* edges, int edgeCount, dtNavRef* con, float* conArea, int found,
                                int maxCon, EdgeSlabs* cache) const
{
    const int axis = BorderAxis(side);
    const int borderAxis = axis == 2 ? 0 : axis == 0 ? 2 : -1;
    const float border = borderAxis >= 0 ? points[borderAxis] : 0.0f;
    const uint16_t word = uint16_t(kExternalEdge | uint16_t(side));
    // Where this polyline runs along the border. A detail point counts on an edge within 0.01 of it,
    // so a facing edge's slabs reach less than 0.01 past its ends, and slabs link only over a common
    // stretch longer than 0.02: an edge whose ends stop short of the polyline cannot link, and is
    // passed over before its detail points are worked out. That margin outweighs single-precision
    // rounding only near the origin; farther out every facing edge is matched in full.
    float alongMin = slabs[0], alongMax = slabs[0];
    for (int a = 1; a < count; ++a)
    {
        alongMin = slabs[a * 2] < alongMin ? slabs[a * 2] : alongMin;
        alongMax = slabs[a * 2] > alongMax ? slabs[a * 2] : alongMax;
    }
    const float kExactAlong = 4096.0f;
    if (!(std::fabs(alongMin) < kExactAlong && std::fabs(alongMax) < kExactAlong))
    {
        alongMin = -INFINITY;
        alongMax = INFINITY;
    }
    const dtNavRef base = getPolyRefBase(&target);
    const float climb = m_Params.cellSize;
    float edgePoints[kMaxEdgeDetailPoints * 3];
    float slabsHere[kMaxEdgeDetailPoints * 2];
    int lastPoly = -1;
    for (int k = 0; k < edgeCount && found < maxCon; ++k)
    {
        const FacingEdge& e = edges[k];
        // One link a polygon: its later edges are passed over once one links.
        if (e.poly == lastPoly || e.word != word)
            continue;
        if (!(std::fabs(e.border - border) <= 0.01f))
            continue;
        if (e.hi <= alongMin || e.lo >= alongMax)
            continue;
        int pointCount = 0;
        const float* slabsB = slabsHere;
        if (cache != nullptr)
            slabsB = edgeSlabs(*cache, target, e, k, &pointCount);
        else
        {
            getPolyEdgeDetailPoints(target, e.poly, e.edge, edgePoints, &pointCount, kMaxEdgeDetailPoints);
            makeDetailEdgeSlabs(slabsHere, edgePoints, pointCount, side);
        }
        bool connected = false;
        for (int a = 0; a + 1 < count && !connected; ++a)
            for (int b = 0; b + 1 < pointCount && !connected; ++b)
                connected = SlabSegmentsConnect(&slabs[a * 2], &slabs[(a + 1) * 2], &slabsB[b * 2],
                                                &slabsB[(b + 1) * 2], climb);
        if (connected)
        {
            con[found] = base | dtNavRef(e.poly);
            conArea[found * 2] = Max(slabs[0], slabsB[0]);
            conArea[found * 2 + 1] = Min(slabs[(count - 1) * 2], slabsB[(pointCount - 1) * 2]);
            ++found;
            lastPoly = e.poly;
        }
    }
    return found;
}

int dtNavMesh::findConnectingPolys(const float* points, int count, const dtMeshTile* target, int side, dtNavRef* con,
                                   float* conArea, int maxCon) const
{
    if (count < 2 || target == nullptr || target->header == nullptr)
        return 0;
    float slabs[kMaxEdgeDetailPoints * 2];
    makeDetailEdgeSlabs(slabs, points, count, side);
    const int axis = BorderAxis(side);
    const int borderAxis = axis == 2 ? 0 : axis == 0 ? 2 : -1;
    const uint16_t word = uint16_t(kExternalEdge | uint16_t(side));
    FacingEdge edges[kFacingEdgeBatch];
    int found = 0;
    for (int next = 0; next < target->header->polygonCount && found < maxCon;)
    {
        const int n = gatherFacingEdges(*target, word, 0xFFFF, borderAxis, axis, next, edges, &next);
        found = matchFacingEdges(points, slabs, count, *target, side, edges, n, con, conArea, found, maxCon);
    }
    return found;
}

void dtNavMesh::addBorderLinks(dtMeshTile& tile, int poly, int edge, int side, const dtNavRef* found,
                               const float* areas, int count)
{
    const dtPoly& p = tile.polys[poly];
    const float* va = &tile.verts[p.verts[edge] * 3];
    const float* vb = &tile.verts[p.verts[NextCorner(edge, p.vertCount)] * 3];
    const int axis = BorderAxis(side);
    for (int k = 0; k < count; ++k)
    {
        const int link = allocLink();
        if (link < 0)
            continue;
        dtLink& l = m_Links[link];
        l.ref = found[k];
        l.edge = uint8_t(edge);
        l.side = uint8_t(side);
        l.bmin = 0;
        l.bmax = 0;
        if (axis >= 0 && side <= 7)
        {
            const float a = va[axis], b = vb[axis];
            float tmin = (areas[k * 2] - a) / (b - a);
            float tmax = (areas[k * 2 + 1] - a) / (b - a);
            if (tmin > tmax)
            {
                const float swap = tmin;
                tmin = tmax;
                tmax = swap;
            }
            // An edge without length along the border (or NaN) clamps like the rest.
            tmin = !(tmin > 0.0f) ? 0.0f : tmin > 1.0f ? 1.0f : tmin;
            tmax = !(tmax > 0.0f) ? 0.0f : tmax > 1.0f ? 1.0f : tmax;
            l.bmin = uint8_t(tmin * 255.0f);
            l.bmax = uint8_t(tmax * 255.0f);
        }
        l.next = tile.firstLink[poly];
        tile.firstLink[poly] = link;
    }
}

void dtNavMesh::linkFacingEdges(dtMeshTile& tile, const FacingEdge* edges, int edgeCount, const dtMeshTile& target,
                                const FacingEdge* targetEdges, int targetEdgeCount, EdgeSlabs& cache,
                                EdgeSlabs& targetCache)
{
    dtNavRef found[kMaxBorderLinksPerEdge];
    float areas[kMaxBorderLinksPerEdge * 2];
    for (int k = 0; k < edgeCount; ++k)
    {
        const FacingEdge& e = edges[k];
        const int s = e.word & 0xFF;
        int pointCount = 0;
        const float* slabs = edgeSlabs(cache, tile, e, k, &pointCount);
        // The polyline's first point is the edge's first vertex.
        const float* first = &tile.verts[tile.polys[e.poly].verts[e.edge] * 3];
        const int count = matchFacingEdges(first, slabs, pointCount, target, (s + 4) % 8, targetEdges, targetEdgeCount,
                                           found, areas, 0, kMaxBorderLinksPerEdge, &targetCache);
        addBorderLinks(tile, e.poly, e.edge, s, found, areas, count);
    }
}

bool dtNavMesh::connectExtLinksFacing(dtMeshTile& tile, dtMeshTile& target, int side, bool bothWays)
{
    // Only the sides along an axis link (the diagonal ones have no direction along their border).
    // An edge of this tile links when its word's low byte is the side, a target edge when its word
    // is exactly the opposite side's.
    const int axis = BorderAxis(side);
    if (axis < 0)
        return true;
    const int opposite = (side + 4) % 8;
    FacingEdge edges[kFacingEdgeBatch], targetEdges[kFacingEdgeBatch];
    int count = 0, targetCount = 0;
    if (!selectFacingEdges(tile, side, edges, &count))
        return false;
    if (count == 0)
        return true;
    if (!selectFacingEdges(target, opposite, targetEdges, &targetCount))
        return false;
    // Each edge's slab pairs serve both directions.
    EdgeSlabs slabs, targetSlabs;
    linkFacingEdges(tile, edges, count, target, targetEdges, targetCount, slabs, targetSlabs);
    if (bothWays)
        linkFacingEdges(target, targetEdges, targetCount, tile, edges, count, targetSlabs, slabs);
    return true;
}

void dtNavMesh::connectExtLinksBothWays(dtMeshTile& tile, dtMeshTile& target, int side)
{
    // Each tile's facing edges are gathered once for both directions when they fit in one batch.
    if (!connectExtLinksFacing(tile, target, side, true))
    {
        connectExtLinks(tile, target, side);
        connectExtLinks(target, tile, (side + 4) % 8);
    }
}

void dtNavMesh::connectExtLinks(dtMeshTile& tile, dtMeshTile& target, int side)
{
    if (tile.header == nullptr || target.header == nullptr)
        return;
    if (side != -1 && connectExtLinksFacing(tile, target, side, false))
        return;
    float points[kMaxEdgeDetailPoints * 3];
    dtNavRef found[kMaxBorderLinksPerEdge];
    float areas[kMaxBorderLinksPerEdge * 2];
    const int polyCount = tile.header->polygonCount;
    for (int i = 0; i < polyCount; ++i)
    {
        const dtPoly& poly = tile.polys[i];
        for (int j = 0; j < poly.vertCount; ++j)
        {
            const uint16_t word = poly.neis[j];
            if ((word & kExternalEdge) == 0)
                continue;
            const int s = word & 0xFF;
            if ((side != -1 && s != side) || BorderAxis(s) < 0)
                continue;
            int pointCount = 0;
            getPolyEdgeDetailPoints(tile, i, j, points, &pointCount, kMaxEdgeDetailPoints);
            const int count =
                findConnectingPolys(points, pointCount, &target, (s + 4) % 8, found, areas, kMaxBorderLinksPerEdge);
            addBorderLinks(tile, i, j, s, found, areas, count);
        }
    }
}

// Matching is not symmetric (an edge keeps at most four links): links a neighbour holds into a
// removed tile that had no link back would outlive it.
void dtNavMesh::dropLinksInto(dtMeshTile& tile, uint32_t removedIndex)
{
    const int polyCount = tile.header->polygonCount;
    for (int i = 0; i < polyCount; ++i)
        for (int32_t* at = &tile.firstLink[i]; *at != -1;)
        {
            const int link = *at;
            const dtNavRef ref = m_Links[link].ref;
            if (dtRefKind(ref) != kRefKindOffMesh && dtRefTileIndex(ref) == removedIndex)
            {
                *at = m_Links[link].next;
                freeLink(link);
            }
            else
                at = &m_Links[link].next;
        }
}

void dtNavMesh::removeLinkBetween(dtNavRef from, dtNavRef to)
{
    if (dtRefKind(from) == kRefKindOffMesh)
    {
        if (!isValidPolyRef(from))
            return;
        // The connection lets go of the polygon: that end waits for ground again.
        dtOffMeshConnection& c = m_OffMeshConnections[dtRefPolyIndex(from)];
        for (int32_t* at = &c.firstLink; *at != -1;)
        {
            const int link = *at;
            if (m_Links[link].ref != to)
            {
                at = &m_Links[link].next;
                continue;
            }
            const int end = m_Links[link].edge & 1;
            c.polyRefs[end] = 0;
            dtVcopy(&c.pos[end * 3], &c.givenPos[end * 3]);
            *at = m_Links[link].next;
            freeLink(link);
        }
        return;
    }
    if (!isValidPolyRef(from))
        return;
    dtMeshTile& tile = m_Tiles[dtRefTileIndex(from)];
    const uint32_t poly = dtRefPolyIndex(from);
    for (int32_t* at = &tile.firstLink[poly]; *at != -1; at = &m_Links[*at].next)
        if (m_Links[*at].ref == to)
        {
            const int link = *at;
            *at = m_Links[link].next;
            freeLink(link);
            return;
        }
}

void dtNavMesh::unconnectLinks(dtMeshTile& tile)
{
    const int polyCount = tile.header->polygonCount;
    for (int i = 0; i < polyCount; ++i)
    {
        const dtNavRef self = polyRef(tile, i);
        int link = tile.firstLink[i];
        while (link != -1)
        {
            const int next = m_Links[link].next;
            // The neighbour in the same tile drops its own link when its turn comes.
            removeLinkBetween(m_Links[link].ref, self);
            freeLink(link);
            link = next;
        }
        tile.firstLink[i] = -1;
    }
}
