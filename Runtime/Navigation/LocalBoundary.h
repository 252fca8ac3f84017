#pragma once
// The walls near one crowd agent: the (at most 8) nearest wall segments of the polygons around it,
// collected where it stood and kept until it moves on. Avoidance takes them as boundary segments.
#include "Runtime/Navigation/NavMeshQuery.h"

class dtLocalBoundary
{
public:
    static const int kMaxLocalSegments = 8;
    static const int kMaxLocalPolys = 16;

    dtLocalBoundary() { reset(); }

    // Centre at the largest float, no segments: the next update always collects.
    void reset();
    // Collects the walls within collisionQueryRange of pos from the polygons around ref; ref 0 resets.
    void update(dtNavRef ref, const float* pos, float collisionQueryRange, const dtNavMeshQuery* query,
                const dtQueryFilter* filter);
    // Keeps the segment among the nearest, sorted by ascending squared distance.
    void addSegment(float distSqr, const float* segment);

    const float* getCenter() const { return m_Center; }
    int getSegmentCount() const { return m_SegmentCount; }
    const float* getSegment(int i) const { return m_Segments[i].s; }

private:
    struct Segment
    {
        float s[6];
        float d;
    };
    float m_Center[3];
    Segment m_Segments[kMaxLocalSegments];
    int m_SegmentCount;
};
