#pragma once
// The working copy of a tile's detail surface that carving reads: each polygon's corners and detail
// vertices (tile-local), its detail triangles, and for polygons of more than six triangles a
// bounding-volume tree over them. On it stand the height pick of a cut polygon's corners, the outline
// where an obstacle's hull meets the ground (the region actually cut), and the detail triangles of
// the cut polygons. Everything lives in one carve job; arrays use the temporary allocator.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Navigation/DynamicMesh.h"
#include "Runtime/Navigation/NavMeshTileData.h"

// The parts of a stored tile block, read in place. The block must have passed
// dtNavMeshDataIsConsistent: the walkers below trust its counts and indices.
struct DetailMeshSource
{
    dtTileHeader header;
    const float* verts;
    const dtPoly* polys;
    const dtDetailMeshRange* details;
    const float* detailVerts;
    const uint16_t* detailTris; // four a triangle: three corners and the edge flags
};
// Splits a consistent block into its parts.
DetailMeshSource ReadDetailMeshSource(const uint8_t* block);

struct DetailMeshPoly
{
    uint32_t vertBase;  // first vertex in DetailMesh::verts
    uint32_t vertCount; // the polygon's corners, then its detail vertices
    uint32_t triBase;   // in triangles, as stored
    uint32_t triCount;
    uint32_t nodeBase; // tree nodes in DetailMesh::nodes; both 0 without a tree
    uint32_t nodeCount;
    Vector3f boundsMin; // of all its vertices
    Vector3f boundsMax;
};

// A leaf holds its triangle (relative to the polygon's triBase, >= 0); an inner node minus the
// number of nodes below it, so that skipping it moves -i + 1 nodes on.
struct DetailMeshBVNode
{
    float bmin[3];
    float bmax[3];
    int32_t i;
};

struct DetailMesh
{
    DetailMesh();
    dynamic_array<Vector3f> verts;
    dynamic_array<uint16_t> tris;
    dynamic_array<DetailMeshPoly> polys;
    dynamic_array<DetailMeshBVNode> nodes;
};

// Polygons of more than this many triangles get a tree.
const int kDetailMeshTreeMinTriangles = 6;
// Triangles handed to a query callback at once.
const int kDetailMeshQueryBatch = 32;

// The detail surface minus centre, with its trees; false when memory runs out.
bool BuildDetailMesh(DetailMesh& mesh, const DetailMeshSource& source, const Vector3f& centre);
// Appends the tree over items [begin, end) (boxes with their triangle index), parent first.
void Subdivide(dynamic_array<DetailMeshBVNode>& nodes, DetailMeshBVNode* items, int begin, int end);

class QueryDetailBVTreeCallback
{
public:
    virtual ~QueryDetailBVTreeCallback() = default;
    // Triangles as positions in DetailMesh::tris counted in triangles; at most 32 a call.
    virtual void process(const DetailMesh& mesh, const DetailMeshPoly& poly, const int* tris, int count) = 0;
};
// The polygon's triangles whose boxes meet [qmin, qmax] in x and z (all of them without a tree).
void QueryDetailBVTree(const DetailMesh& mesh, const DetailMeshPoly& poly, const Vector3f& qmin, const Vector3f& qmax,
                       QueryDetailBVTreeCallback& callback);

// The height of the source polygon's detail surface at p: of the triangle under p, else of the
// nearest triangle edge within 0.1 in x and z; p.y when no triangle is that close.
float PickDetailPolyHeight(const DetailMesh& mesh, int poly, const Vector3f& p);

// One hull a group of connected polygons that the obstacle box meets: the polygons whose detail
// triangles the hull reaches and the side planes of the outline of those reached parts. A group
// the hull does not reach keeps no polygons (and cuts nothing).
void BuildDetailHulls(std::vector<DynamicMesh::DetailHull>& out, const DynamicMesh::Hull& planes,
                      const Vector3f& boundsMin, const Vector3f& boundsMax, const DetailMesh& mesh,
                      const DetailMeshSource& source);

// The source detail triangles of one cut polygon clipped to it, world coordinates, three indices a
// triangle.
struct ClippedDetailMesh
{
    ClippedDetailMesh();
    bool built = false;
    int poly = -1;
    dynamic_array<Vector3f> verts;
    dynamic_array<uint32_t> tris;
};
// One entry per polygon of the carved mesh; built for every changed one.
void ClipDetailMeshes(std::vector<ClippedDetailMesh>& out, const DynamicMesh& carved, const DetailMesh& mesh,
                      const Vector3f& centre, float weldTolerance);

// Bit i: the vertex lies within 0.01 (x-z) of the polygon's edge i -> i + 1.
uint8_t GetEdgeFlags(const Vector3f& vertex, const Vector3f* polyVerts, int count);
