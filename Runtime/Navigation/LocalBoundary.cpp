/*
 * Gathers the walls around one agent. The update asks the query for the polygons near the
 * position, reads the wall segments of each and passes those in range to addSegment, which keeps
 * the nearest in ascending order. Each update starts the list afresh, so no segment carries over
 * from the last one.
 */
#include "Runtime/Navigation/LocalBoundary.h"

#include <cstring>

#include "Runtime/Navigation/NavMesh.h"

void dtLocalBoundary::reset()
{
    m_Center[0] = m_Center[1] = m_Center[2] = 3.4028235e38f;
    m_SegmentCount = 0;
}

void dtLocalBoundary::addSegment(float distSqr, const float* segment)
{
    int at = 0;
    if (m_SegmentCount == 0)
        at = 0;
    else if (distSqr >= m_Segments[m_SegmentCount - 1].d)
    {
        if (m_SegmentCount >= kMaxLocalSegments)
            return;
        at = m_SegmentCount;
    }
    else
    {
        // A full list drops its farthest entry. With 8 segments kept and at = 2, the smaller of 6
        // and 5 entries moves up one place, so slot 7 is the last one written.
        while (at < m_SegmentCount && m_Segments[at].d < distSqr)
            ++at;
        const int moved =
            m_SegmentCount - at < kMaxLocalSegments - 1 - at ? m_SegmentCount - at : kMaxLocalSegments - 1 - at;
        if (moved > 0)
            std::memmove(&m_Segments[at + 1], &m_Segments[at], sizeof(Segment) * size_t(moved));
    }
    std::memcpy(m_Segments[at].s, segment, sizeof(float) * 6);
    m_Segments[at].d = distSqr;
    if (m_SegmentCount < kMaxLocalSegments)
        ++m_SegmentCount;
}

void dtLocalBoundary::update(dtNavRef ref, const float* pos, float collisionQueryRange, const dtNavMeshQuery* query,
                             const dtQueryFilter* filter)
{
    if (ref == 0 || query == nullptr)
    {
        reset();
        return;
    }
    dtVcopy(m_Center, pos);
    dtNavRef polys[kMaxLocalPolys];
    int polyCount = 0;
    query->findLocalNeighbourhood(ref, pos, collisionQueryRange, filter, polys, nullptr, &polyCount, kMaxLocalPolys);
    m_SegmentCount = 0;
    const dtNavMesh* mesh = query->getAttachedNavMesh();
    const float rangeSqr = collisionQueryRange * collisionQueryRange;
    const int kMaxSegmentsPerPoly = 18;
    for (int j = 0; j < polyCount; ++j)
    {
        float segments[kMaxSegmentsPerPoly * 6];
        dtNavRef neighbours[kMaxSegmentsPerPoly];
        int count = 0;
        // getPolyFlags gives 0 for a reference that is no longer valid, so such a neighbour counts
        // as a wall below.
        query->getPolyWallSegments(polys[j], filter, segments, neighbours, &count, kMaxSegmentsPerPoly);
        for (int k = 0; k < count; ++k)
        {
            // A portal to a polygon the agent may enter is no wall.
            if (neighbours[k] != 0 && (mesh->getPolyFlags(neighbours[k]) & filter->includeFlags) != 0)
                continue;
            const float* s = &segments[k * 6];
            float t = 0.0f;
            const float distSqr = dtDistancePtSegSqr2D(pos, s, s + 3, t);
            // Both sides are squared, and a wall exactly at the range is still kept.
            if (distSqr > rangeSqr)
                continue;
            addSegment(distSqr, s);
        }
    }
}
