#pragma once
// The editable polygon mesh a navigation tile is carved in: tile vertices and polygons go in, obstacle
// hulls are cut out, degenerate pieces are cleaned away and adjacency is rebuilt before the tile is
// written back. New vertices are welded to existing ones within a tolerance through a spatial hash.
// One mesh serves one carve job on one thread; its arrays use the temporary allocator.
//
// A small mesh (up to 32 vertices and 16 polygons) lives in the object itself; a larger one moves
// its arrays to the temporary allocator as it grows. The mesh can be neither copied nor moved.
//
// Polygons are wound so that area2(previous, corner, next) is positive at every corner (x-z plane).
// Indices are 16 bits: at most 65,536 vertices and 65,535 polygons; adds beyond that, polygons of
// more than 6 corners and indices past the vertices are refused.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"

// Twice the signed x-z area of triangle (a, b, c).
inline float DynamicMeshArea2(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return (c.x - a.x) * (b.z - a.z) - (c.z - a.z) * (b.x - a.x);
}

// Hashes vertices into cells of 10 x tolerance so that a new position reuses the closest vertex
// strictly within the tolerance. Buckets is a power of two; bucket chains run newest first. A bit
// a bucket says whether its head is set, so a new welder clears Buckets / 8 bytes, not 4 x Buckets.
template<int Buckets>
class VertexWelder
{
public:
    static constexpr int kMaxVertices = 65536;
    // Vertices whose chain links live inside the welder before its array takes a block of its own.
    static constexpr int kInlineVertices = 32;

    VertexWelder(dynamic_array<Vector3f>& vertices, float tolerance);
    VertexWelder(const VertexWelder&) = delete;
    VertexWelder& operator=(const VertexWelder&) = delete;

    // The closest vertex strictly within the tolerance, else a new one; -1 when full.
    int AddUnique(const Vector3f& p)
    {
        bool exact;
        return AddUnique(p, exact);
    }
    // The same; exact tells that the vertex stands at distance 0 from p (found or new) with a
    // tolerance above 0, so that until the next AddVertex the same p gets the same vertex again: no
    // later vertex is closer, and none welds in at distance 0 ahead of it.
    int AddUnique(const Vector3f& p, bool& exact);
    bool Reserve(int vertexCount) { return m_Next.reserve(size_t(vertexCount > 0 ? vertexCount : 0)); }
    // Appends p without looking for a match; -1 when full or out of memory.
    int Push(const Vector3f& p);

private:
    int Cell(float v) const;
    uint32_t Bucket(int qx, int qy, int qz) const;
    static uint32_t HashX(int q) { return uint32_t(q) * 2376512323u; }
    static uint32_t HashY(int q) { return uint32_t(q) * 3625334849u; }
    static uint32_t HashZ(int q) { return uint32_t(q) * 3407524639u; }
    int Head(uint32_t bucket) const { return (m_Used[bucket >> 6] >> (bucket & 63)) & 1 ? m_Buckets[bucket] : -1; }

    float m_Tolerance;
    float m_CellSize; // 10 x tolerance
    dynamic_array<Vector3f>* m_Vertices;
    dynamic_array<int> m_Next;
    uint64_t m_Used[(Buckets + 63) / 64];
    int m_Buckets[Buckets]; // read only where m_Used has the bucket's bit
    int m_InlineNext[kInlineVertices];
};

class DynamicMesh
{
public:
    static constexpr int kMaxVertsPerPoly = 6;
    static constexpr int kMaxPolygons = 65535;

    struct Poly
    {
        uint16_t m_Neighbors[kMaxVertsPerPoly]; // edge k -> k + 1: 0, or 1 + the polygon across it
        uint16_t m_VertexIDs[kMaxVertsPerPoly];
        uint8_t m_VertexCount;
        uint8_t m_Status; // 0 from the source tile, 1 made by cutting or merging
    };

    // An edge shared by two polygons running it in opposite directions.
    struct Edge
    {
        uint16_t m_Vertex[2];      // the smaller index first
        uint16_t m_Polygon[2];     // running smaller -> larger, then the other way (0xFFFF: none)
        uint16_t m_PolygonEdge[2]; // the edge's slot in each (0xFFFF: none)
    };

    // A half space n . p + d <= 0; hull planes point out of the hull.
    struct Plane
    {
        Vector3f normal;
        float d;
    };
    typedef dynamic_array<Plane> Hull;
    typedef dynamic_array<Vector3f> Polygon;
    typedef std::vector<Polygon> Fragments;
    // A hull and the data values of the polygons it may cut.
    struct DetailHull
    {
        Hull planes;
        dynamic_array<int> polys;
    };
    // Scratch limits of cutting: vertices of a polygon being cut, planes of a hull (7-bit codes).
    static constexpr int kMaxClipVertices = 32;
    static constexpr int kMaxHullPlanes = 128;

    static constexpr int kInlineVertices = 32;
    static constexpr int kInlinePolygons = 16;

    explicit DynamicMesh(float tolerance);
    DynamicMesh(const DynamicMesh&) = delete;
    DynamicMesh& operator=(const DynamicMesh&) = delete;

    bool Reserve(int vertexCount, int polygonCount);
    // Appends without welding, so the caller's vertex numbering holds; -1 when full.
    int AddVertex(const Vector3f& position);
    bool AddPolygon(const uint16_t* vertexIds, int data, int count);
    bool AddPolygon(const Vector3f* positions, int count, int data, unsigned status = 0);
    // The polygon AddPolygon would append, its positions welded (new vertices are added).
    bool CreatePolygon(Poly& out, const Vector3f* positions, int count, unsigned status);
    void FromPoly(dynamic_array<Vector3f>& out, const Poly& poly) const;

    void RemovePolygonUnordered(int index);
    void CollapseEdge(int from, int to);
    void CollapsePolygonUnordered(int index);
    void RemoveDegeneratePolygons();
    void RemoveDegenerateEdges();
    // Renumbers vertices by first use, dropping unused ones; the welder is stale afterwards.
    void RemoveUnusedVertices();
    bool BuildEdgeConnections(dynamic_array<Edge>& edges) const;
    bool ConnectPolygons();
    // Cleans the mesh and joins polygons across shared edges.
    bool FindNeighbors();

    // Cuts polygon down to its part inside the hull; codes (32 entries) name for each vertex where the
    // edge ending there lies: below 0x80 the source edge (from source vertex e - 1 to e), 0x80 | k
    // hull plane k. False, polygon undefined, when the hull has over 128 planes or a cut would pass
    // 32 vertices.
    bool Intersection(Polygon& polygon, const Plane* planes, int planeCount, Polygon& scratch, uint8_t* codes) const;
    // Triangles covering outer less inner (its intersection with the hull, with its codes).
    void Subtract(Fragments& fragments, const Polygon& outer, const Polygon& inner, Polygon& triangle,
                  const uint8_t* codes, const Plane* planes, int planeCount) const;
    // A and B joined across their shared edge (exactly equal positions), when the result is convex
    // with at most 6 corners.
    bool MergePolygons(Polygon& out, const Polygon& a, const Polygon& b) const;
    void MergePolygons(Fragments& fragments) const;
    // Merges polygons of equal data across the whole mesh; every polygon visited gets status 1.
    void MergePolygons();
    // Cuts each hull out of the mesh in turn; true when any polygon was cut.
    bool ClipPolys(const std::vector<Hull>& hulls);
    bool ClipPolys(const std::vector<DetailHull>& hulls);

    int PolygonCount() const { return int(m_Polygons.size()); }
    int VertexCount() const { return int(m_Vertices.size()); }
    const Poly& GetPolygon(int i) const { return m_Polygons[size_t(i)]; }
    int GetData(int i) const { return m_Data[size_t(i)]; }
    const Vector3f& GetVertex(int i) const { return m_Vertices[size_t(i)]; }
    float GetEpsilon() const { return m_Epsilon; }
    // Moves a vertex up or down (carving puts cut corners back on the ground); the welder is stale
    // for that vertex afterwards, so only cleanup follows.
    void SetVertexHeight(int i, float y) { m_Vertices[size_t(i)].y = y; }

private:
    bool Append(const Poly& poly, int data);
    bool ClipHull(const Plane* planes, int planeCount, const dynamic_array<int>* polys);

    dynamic_array<Poly> m_Polygons;
    dynamic_array<Vector3f> m_Vertices;
    dynamic_array<int> m_Data;
    VertexWelder<2048> m_Welder;
    float m_Epsilon;
    // The arrays' first blocks (uninitialised: the arrays construct what they hold).
    alignas(Poly) unsigned char m_InlinePolygons[sizeof(Poly) * kInlinePolygons];
    alignas(Vector3f) unsigned char m_InlineVertices[sizeof(Vector3f) * kInlineVertices];
    int m_InlineData[kInlinePolygons];
};

extern template class VertexWelder<2048>;
extern template class VertexWelder<64>;
