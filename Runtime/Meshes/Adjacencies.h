#pragma once
// Triangle adjacency of an indexed triangle list, found by sorting edge records. Edge 0 of a
// triangle (A, B, C) joins A and B, edge 1 A and C, edge 2 B and C; in its winding the directed
// edges are A->B (0), C->A (1) and B->C (2). A link holds the neighbour's index in its low 30 bits
// and the shared edge's number within the neighbour in its top 2, or kBoundary.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

namespace Tavlo
{
const uint32_t kBoundary = 0xFFFFFFFFU;
const uint32_t kMaxAdjacencyFaces = 1U << 30;

struct AdjTriangle
{
    uint32_t vertexRefs[3];
    uint32_t links[3];

    // 255 when no edge joins a and b.
    uint8_t FindEdge(uint32_t a, uint32_t b) const
    {
        const uint32_t* v = vertexRefs;
        if ((v[0] == a && v[1] == b) || (v[0] == b && v[1] == a))
            return 0;
        if ((v[0] == a && v[2] == b) || (v[0] == b && v[2] == a))
            return 1;
        if ((v[1] == a && v[2] == b) || (v[1] == b && v[2] == a))
            return 2;
        return 255;
    }
    // The edge number of the directed edge a->b (b->a when reversed) in this winding, else 255.
    uint8_t FindEdgeDirectional(uint32_t a, uint32_t b, bool reversed) const
    {
        if (reversed)
        {
            const uint32_t t = a;
            a = b;
            b = t;
        }
        const uint32_t* v = vertexRefs;
        if (v[0] == a && v[1] == b)
            return 0;
        if (v[2] == a && v[0] == b)
            return 1;
        if (v[1] == a && v[2] == b)
            return 2;
        return 255;
    }
    // 0xFFFFFFFF when a and b are not an edge of this triangle.
    uint32_t OppositeVertex(uint32_t a, uint32_t b) const
    {
        switch (FindEdge(a, b))
        {
        case 0:
            return vertexRefs[2];
        case 1:
            return vertexRefs[1];
        case 2:
            return vertexRefs[0];
        default:
            return 0xFFFFFFFFU;
        }
    }
};

class Adjacencies
{
public:
    // False for 2^30 triangles or more (a link has no room for their indices) and for a mesh that
    // is not manifold (an edge of three or more triangles).
    bool Init(const uint16_t* indices16, const uint32_t* indices32, uint32_t faceCount);
    bool CreateDatabase();
    void AddTriangle(uint32_t a, uint32_t b, uint32_t c);
    void AddEdge(uint32_t a, uint32_t b, uint32_t triangle);

    struct Edge
    {
        uint32_t ref0, ref1, faceNb;
    };
    uint32_t edgeCount = 0;
    uint32_t addedFaceCount = 0;
    dynamic_array<Edge> edges;
    uint32_t faceCount = 0;
    dynamic_array<AdjTriangle> faces;

private:
    // Both link the faces of every pair of edge records that join the same two vertices, false for
    // three or more. The first buckets the edges of the added faces by their smaller vertex (all
    // below vertexCount) without making records; the second sorts the records.
    bool LinkByVertexBuckets(uint32_t vertexCount);
    bool LinkBySorting();
    // Links the two faces of one shared edge; false when either face lacks it.
    bool LinkPair(const Edge& first, const Edge& second);
};
} // namespace Tavlo
