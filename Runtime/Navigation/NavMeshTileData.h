#pragma once
// One tile of the navigation mesh as one contiguous block: header, vertices, polygons, detail
// meshes, detail vertices, detail triangles and bounding-volume nodes, in that order, unpadded.
// The mesh reads a block in place.
#include <cstdint>

enum : uint32_t
{
    kNavMeshMagic = 0x444E4156u, // 'D' 'N' 'A' 'V'
    kNavMeshVersion = 16
};

enum : int
{
    kNavMeshMaxVertsPerPoly = 6,
    kNavMeshMaxPolygons = 65536,
    kNavMeshAreaCount = 32
};

// A neighbour word: 0 a solid edge, 1-0x7FFF polygon (value - 1) of the same tile, kExternalEdge
// plus a side 0-7 in the low byte an edge on the tile's border.
enum : uint16_t
{
    kExternalEdge = 0x8000
};

struct dtTileHeader
{
    uint32_t magic;
    int32_t version;
    int32_t x;
    int32_t y;
    uint32_t reserved;
    int32_t polygonCount;
    int32_t vertCount;
    int32_t detailMeshCount;
    int32_t detailVertexCount;
    int32_t detailTriangleCount;
    int32_t bvNodeCount;
    float bmin[3];
    float bmax[3];
    float bvQuantFactor;
};
static_assert(sizeof(dtTileHeader) == 72, "the stored header is 72 bytes");

struct dtPoly
{
    uint16_t verts[kNavMeshMaxVertsPerPoly];
    uint16_t neis[kNavMeshMaxVertsPerPoly];
    uint32_t flags;
    uint8_t vertCount;
    uint8_t area;
    uint8_t padding[2];
};
static_assert(sizeof(dtPoly) == 32, "the stored polygon is 32 bytes");

struct dtDetailMeshRange
{
    uint32_t vertBase;
    uint32_t triBase;
    uint16_t vertCount;
    uint16_t triCount;
};
static_assert(sizeof(dtDetailMeshRange) == 12, "the stored detail range is 12 bytes");

struct dtTileBVNode
{
    uint16_t bmin[3];
    uint16_t bmax[3];
    int32_t i; // >= 0 a leaf's polygon, < 0 minus the escape distance of an inner node
};
static_assert(sizeof(dtTileBVNode) == 16, "the stored tree node is 16 bytes");

// The block length the header's counts give, or -1 when a count is negative or the sum does not
// fit an int.
int64_t dtNavMeshDataSize(const dtTileHeader& header);

// Everything a block's counts and indices promise, checked before the mesh reads it in place: counts
// (>= 0, at most 65536 polygons, a detail record per polygon), polygons (3-6 vertices, indices
// inside, areas below 32, internal neighbours inside), detail ranges and triangle indices, tree
// leaves and escapes, tile coordinates with room for their neighbours, and the bounds and scale a
// tree is queried with (finite, ordered, spans that quantize well inside 32 bits). The header's
// magic, version and length are the caller's (addTile) to check.
bool dtNavMeshDataIsConsistent(const uint8_t* data, int dataSize);

// Byte-order conversion of a stored block: the header first when reading a foreign block (data
// then header when writing one). Both refuse, touching nothing, what they do not recognise.
bool dtNavMeshHeaderSwapEndian(uint8_t* data, int dataSize);
bool dtNavMeshDataSwapEndian(uint8_t* data, int dataSize);
