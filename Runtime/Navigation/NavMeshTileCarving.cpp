/*
 * Works out which ground each obstacle's hull reaches, cuts all of it from a copy of the tile's
 * polygons in one step, then packs what is left into a new block. Work goes through a DynamicMesh
 * whose polygons remember their source polygon, so areas and detail records can be looked up again
 * at the end. Output takes two passes over the polygons: the first counts detail vertices and
 * triangles to size the block, the second writes them. Both passes ask FormOf for the same answer,
 * so the mesh and the clipped detail must not change between them.
 */
#include "Runtime/Navigation/NavMeshTileCarving.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Navigation/CarveHulls.h"
#include "Runtime/Navigation/DetailMesh.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshTileData.h"

namespace
{
// Obstacle boxes reach this much further than the grown outline, so that a turned outline's corners
// and the hull's slope below the obstacle stay inside.
const float kCarveBoxReach = 1.415f;
const float kCarveWeldPerTileSize = 6.103515625e-05f; // 1 / 16384
// An absolute distance in world units, unlike the weld distance, which scales with the tile size.
const float kBorderTolerance = 0.01f;
const int kCarveHullReserve = 32;

// Both ends have to lie on the bound; an edge that merely touches the border with one end is an
// inner edge.
bool OnBound(float a, float b, float bound)
{
    return std::max(std::fabs(a - bound), std::fabs(b - bound)) < kBorderTolerance;
}

// The portal a new edge on the tile's border keeps to the neighbouring tile; 0 inside.
uint16_t BorderPortal(const Vector3f& a, const Vector3f& b, const dtTileHeader& h)
{
    // Position alone is not enough: the edge must also run the way a polygon inside the tile winds
    // along that side. With bmax x at 10, an edge from (10, z 4) to (10, z 2) gives 0x8000, while
    // the reverse edge matches nothing here. Sides 0, 2, 4 and 6 are +x, +z, -x and -z.
    if (b.z < a.z && OnBound(a.x, b.x, h.bmax[0]))
        return kExternalEdge | 0;
    if (b.x > a.x && OnBound(a.z, b.z, h.bmax[2]))
        return kExternalEdge | 2;
    if (b.z > a.z && OnBound(a.x, b.x, h.bmin[0]))
        return kExternalEdge | 4;
    if (b.x < a.x && OnBound(a.z, b.z, h.bmin[2]))
        return kExternalEdge | 6;
    // Zero is also the word for a solid edge, so the outline of a hole cut inside the tile becomes
    // a wall.
    return 0;
}

// Totals of the counting pass. They fix both the block's size and the place where the detail
// triangles start.
struct OutputCounts
{
    size_t detailVerts = 0;
    size_t detailTris = 0;
};

// How a polygon of the carved mesh gets its detail triangles in the output.
enum DetailForm
{
    kDetailCopied,  // unchanged: the source record's
    kDetailClipped, // changed: the source triangles clipped to it
    kDetailFan      // changed without clipped triangles: a fan over its corners
};

// The entry in clipped is read for changed polygons only. The answer depends on nothing but the
// arguments, which is what lets the counting and the writing pass agree.
DetailForm FormOf(const DynamicMesh& mesh, int j, const std::vector<ClippedDetailMesh>& clipped)
{
    if (mesh.GetPolygon(j).m_Status == 0)
        return kDetailCopied;
    const ClippedDetailMesh& c = clipped[size_t(j)];
    // Triangle indices are stored in 16 bits past the polygon's corners.
    if (c.built && !c.tris.empty() && c.verts.size() + DynamicMesh::kMaxVertsPerPoly <= 0xFFFF &&
        c.tris.size() / 3 <= 0xFFFF)
        return kDetailClipped;
    return kDetailFan;
}
} // namespace

int CarveNavMeshTile(uint8_t** data, int* dataSize, const uint8_t* source, int sourceSize, uint64_t obstacleCount,
                     const NavMeshCarveData* obstacles, float walkableHeight, float walkableRadius, float tileSize,
                     bool* outOfMemory)
{
    *data = nullptr;
    *dataSize = 0;
    if (outOfMemory != nullptr)
        *outOfMemory = false;
    // This comes before any look at the source, so a bad block is not reported when there is
    // nothing to cut.
    if (obstacleCount == 0)
        return kCarveTileUnchanged;
    if (source == nullptr || sourceSize < int(sizeof(dtTileHeader)))
        return kCarveTileBadSource;
    dtTileHeader header;
    memcpy(&header, source, sizeof(header));
    // The walkers below trust the block's counts and indices: it is checked whole first.
    if (header.magic != kNavMeshMagic || header.version != int32_t(kNavMeshVersion) ||
        !dtNavMeshDataIsConsistent(source, sourceSize))
        return kCarveTileBadSource;
    const DetailMeshSource src = ReadDetailMeshSource(source);
    // The cutting is done relative to the tile's centre, where floats resolve finer steps than far
    // from the world's origin. The centre is added back when vertices are written.
    const Vector3f centre((header.bmin[0] + header.bmax[0]) * 0.5f, (header.bmin[1] + header.bmax[1]) * 0.5f,
                          (header.bmin[2] + header.bmax[2]) * 0.5f);
    // Used only before *data is set, so the caller is left with a null block and nothing to free.
    auto refused = [outOfMemory]()
    {
        if (outOfMemory != nullptr)
            *outOfMemory = true;
        return kCarveTileCarved;
    };

    DetailMesh detail;
    if (!BuildDetailMesh(detail, src, centre))
        return refused();
    DynamicMesh::Hull planes(kMemTempAlloc);
    if (!planes.reserve(kCarveHullReserve))
        return refused();
    std::vector<DynamicMesh::DetailHull> hulls;
    bool anyPolygons = false;
    const float reachSide = kCarveBoxReach * walkableRadius;
    const float reachDown = kCarveBoxReach * walkableHeight;
    for (uint64_t o = 0; o < obstacleCount; ++o)
    {
        const NavMeshCarveData& obstacle = obstacles[o];
        // Any other shape value (a damaged or scripted one) cuts nothing rather than passing for
        // another shape.
        bool built = false;
        if (obstacle.shape == kObstacleShapeBox)
            built = CalculateBoxHull(planes, obstacle, centre, walkableHeight, walkableRadius);
        else if (obstacle.shape == kObstacleShapeCapsule)
            built = CalculateCapsuleHull(planes, obstacle, centre, walkableHeight, walkableRadius);
        if (!built)
            continue;
        // With radius 0.5 and height 2 the box grows by 0.7075 on each side in x and z and by 2.83
        // downwards. The top is left alone because the hull is extended below the obstacle, not
        // above it.
        Vector3f boxMin = obstacle.boundsMin - centre, boxMax = obstacle.boundsMax - centre;
        boxMin.x -= reachSide;
        boxMin.z -= reachSide;
        boxMax.x += reachSide;
        boxMax.z += reachSide;
        boxMin.y -= reachDown;
        // Hulls of all obstacles gather in one list, so only those appended for this obstacle are
        // looked at here.
        const size_t before = hulls.size();
        BuildDetailHulls(hulls, planes, boxMin, boxMax, detail, src);
        for (size_t h = before; h < hulls.size(); ++h)
            anyPolygons |= !hulls[h].polys.empty();
    }
    // Obstacles that touch no ground end here, before the polygon mesh is built.
    if (!anyPolygons)
        return kCarveTileUnchanged;

    const float tolerance = tileSize * kCarveWeldPerTileSize;
    DynamicMesh mesh(tolerance);
    if (!mesh.Reserve(header.vertCount, header.polygonCount))
        return refused();
    for (int v = 0; v < header.vertCount; ++v)
        if (mesh.AddVertex(Vector3f(src.verts + size_t(v) * 3) - centre) < 0)
            return kCarveTileUnchanged;
    // The source index p travels with the polygon as its data. GetData later returns it for
    // whatever pieces the cut leaves, and area, ground height and detail are all looked up through
    // it.
    for (int p = 0; p < header.polygonCount; ++p)
        if (!mesh.AddPolygon(src.polys[p].verts, p, src.polys[p].vertCount))
            return kCarveTileUnchanged;
    if (!mesh.ClipPolys(hulls))
        return kCarveTileUnchanged;
    if (mesh.PolygonCount() == 0)
        return kCarveTileCarved;

    // Cut corners back on the ground: each from the source polygon of the last changed polygon
    // using it.
    dynamic_array<int> owner(size_t(mesh.VertexCount()), -1, kMemTempAlloc);
    // A failed allocation shows as an array shorter than was asked for.
    if (owner.size() != size_t(mesh.VertexCount()))
        return refused();
    // Later polygons overwrite earlier ones: a corner shared by changed polygons 3 and 7 takes its
    // height from the source of 7. Corners no changed polygon uses keep -1 and so their baked
    // height.
    for (int j = 0; j < mesh.PolygonCount(); ++j)
    {
        const DynamicMesh::Poly& poly = mesh.GetPolygon(j);
        if (poly.m_Status == 1)
            for (int v = 0; v < poly.m_VertexCount; ++v)
                owner[poly.m_VertexIDs[v]] = mesh.GetData(j);
    }
    for (int v = 0; v < mesh.VertexCount(); ++v)
        if (owner[size_t(v)] >= 0)
            mesh.SetVertexHeight(v, PickDetailPolyHeight(detail, owner[size_t(v)], mesh.GetVertex(v)));
    // Counts are read and tested for zero again after this call, and the clipped detail is indexed
    // by polygon, so both have to follow it.
    if (!mesh.FindNeighbors())
        return refused();
    if (mesh.PolygonCount() == 0)
        return kCarveTileCarved;

    std::vector<ClippedDetailMesh> clipped;
    ClipDetailMeshes(clipped, mesh, detail, centre, tolerance);

    const int polyCount = mesh.PolygonCount();
    const int vertCount = mesh.VertexCount();
    OutputCounts counts;
    for (int j = 0; j < polyCount; ++j)
    {
        const DetailForm form = FormOf(mesh, j, clipped);
        if (form == kDetailCopied)
        {
            const dtDetailMeshRange& d = src.details[mesh.GetData(j)];
            counts.detailVerts += d.vertCount;
            counts.detailTris += d.triCount;
        }
        else if (form == kDetailClipped)
        {
            counts.detailVerts += clipped[size_t(j)].verts.size();
            counts.detailTris += clipped[size_t(j)].tris.size() / 3;
        }
        else
            counts.detailTris += size_t(mesh.GetPolygon(j).m_VertexCount) - 2;
    }
    // Summed in 64 bits so the limit below can be tested without overflow. One quad drawn as a fan
    // takes 72 + 48 + 32 + 12 + 0 + 16 = 180 bytes. No tree nodes are counted.
    const uint64_t size = 72 + 12 * uint64_t(vertCount) + 32 * uint64_t(polyCount) + 12 * uint64_t(polyCount) +
                          12 * uint64_t(counts.detailVerts) + 8 * uint64_t(counts.detailTris);
    if (size > 0x7FFFFFFF)
        return kCarveTileUnchanged;
    uint8_t* block = static_cast<uint8_t*>(dtAlloc(int(size)));
    if (block == nullptr)
        return refused();
    memset(block, 0, size_t(size));

    // The header's place is skipped now and filled last.
    uint8_t* cursor = block + sizeof(dtTileHeader);
    for (int v = 0; v < vertCount; ++v, cursor += 12)
    {
        const Vector3f p = mesh.GetVertex(v) + centre;
        memcpy(cursor, p.GetPtr(), 12);
    }
    for (int j = 0; j < polyCount; ++j, cursor += sizeof(dtPoly))
    {
        const DynamicMesh::Poly& from = mesh.GetPolygon(j);
        const dtPoly& original = src.polys[mesh.GetData(j)];
        dtPoly poly = {};
        poly.vertCount = from.m_VertexCount;
        // Unchanged polygons pass through here too and get the same flag rule; area 3 gives flags
        // 8.
        poly.area = original.area;
        // Cut polygons are flagged by their area alone, whatever the baked tile stored.
        poly.flags = 1u << (original.area & 31);
        for (int v = 0; v < from.m_VertexCount; ++v)
        {
            poly.verts[v] = from.m_VertexIDs[v];
            poly.neis[v] = from.m_Neighbors[v];
            // Only an edge without a neighbour inside the tile is tried against the border. The
            // last edge wraps round: in a quad, edge 3 runs from corner 3 to corner 0.
            if (poly.neis[v] == 0)
            {
                const Vector3f a = mesh.GetVertex(from.m_VertexIDs[v]) + centre;
                const Vector3f b = mesh.GetVertex(from.m_VertexIDs[(v + 1) % from.m_VertexCount]) + centre;
                poly.neis[v] = BorderPortal(a, b, header);
            }
        }
        memcpy(cursor, &poly, sizeof(poly));
    }
    // The cursor now stands at the detail ranges. Vertices start after all of those, triangles
    // after all the vertices, and each polygon fills its share of the three areas in step.
    uint8_t* detailVerts = cursor + sizeof(dtDetailMeshRange) * size_t(polyCount);
    uint8_t* detailTris = detailVerts + 12 * counts.detailVerts;
    uint32_t vertBase = 0, triBase = 0;
    dynamic_array<uint8_t> edgeMasks(kMemTempAlloc);
    for (int j = 0; j < polyCount; ++j, cursor += sizeof(dtDetailMeshRange))
    {
        const DynamicMesh::Poly& from = mesh.GetPolygon(j);
        dtDetailMeshRange range = {vertBase, triBase, 0, 0};
        switch (FormOf(mesh, j, clipped))
        {
        case kDetailCopied:
        {
            const dtDetailMeshRange& d = src.details[mesh.GetData(j)];
            range.vertCount = d.vertCount;
            range.triCount = d.triCount;
            // Triangle indices count from the polygon's own corners and then its detail vertices,
            // not from the start of the tile. They stay right when copied, and only the two bases
            // change.
            memcpy(detailVerts + 12 * size_t(vertBase), src.detailVerts + size_t(d.vertBase) * 3,
                   12 * size_t(d.vertCount));
            memcpy(detailTris + 8 * size_t(triBase), src.detailTris + size_t(d.triBase) * 4, 8 * size_t(d.triCount));
            break;
        }
        case kDetailClipped:
        {
            const ClippedDetailMesh& c = clipped[size_t(j)];
            Vector3f corners[DynamicMesh::kMaxVertsPerPoly];
            // The corners go back to world space because the clipped vertices are there already:
            // they are copied to the block without the centre being added.
            for (int v = 0; v < from.m_VertexCount; ++v)
                corners[v] = mesh.GetVertex(from.m_VertexIDs[v]) + centre;
            range.vertCount = uint16_t(c.verts.size());
            range.triCount = uint16_t(c.tris.size() / 3);
            memcpy(detailVerts + 12 * size_t(vertBase), c.verts.data(), 12 * c.verts.size());
            // Each vertex's edge mask once, not once a triangle using it.
            const bool cached = edgeMasks.resize_uninitialized(c.verts.size());
            // If the mask array could not grow, masks are computed per use below; the result is
            // the same, only slower.
            for (size_t v = 0; cached && v < c.verts.size(); ++v)
                edgeMasks[v] = GetEdgeFlags(c.verts[v], corners, from.m_VertexCount);
            for (size_t t = 0; t < c.tris.size() / 3; ++t)
            {
                uint16_t tri[4];
                uint8_t masks[3];
                for (int k = 0; k < 3; ++k)
                {
                    const uint32_t index = c.tris[t * 3 + size_t(k)];
                    // Indices below the corner count mean polygon corners, so clipped vertices are
                    // shifted past them: in a polygon of 5 corners, vertex 2 becomes 7.
                    tri[k] = uint16_t(index + from.m_VertexCount);
                    masks[k] = cached ? edgeMasks[index] : GetEdgeFlags(c.verts[index], corners, from.m_VertexCount);
                }
                // A triangle edge is marked as lying on the polygon's outline when the masks of
                // its two ends share a bit, as 3 and 2 do. Each edge has two bits in the word,
                // hence 0x01, 0x04 and 0x10.
                tri[3] = uint16_t(((masks[0] & masks[1]) != 0 ? 0x01 : 0) | ((masks[1] & masks[2]) != 0 ? 0x04 : 0) |
                                  ((masks[2] & masks[0]) != 0 ? 0x10 : 0));
                memcpy(detailTris + 8 * (size_t(triBase) + t), tri, sizeof(tri));
            }
            break;
        }
        case kDetailFan:
        {
            range.vertBase = 0;
            range.triCount = uint16_t(from.m_VertexCount - 2);
            for (int i = 0; i + 2 < from.m_VertexCount; ++i)
            {
                // The edge opposite corner 0 is on the outline in every fan triangle, the other
                // two only in the first and last. Five corners give (0,1,2), (0,2,3), (0,3,4) with
                // flags 0x05, 0x04, 0x14; a lone triangle gets 0x15.
                uint16_t tri[4] = {0, uint16_t(i + 1), uint16_t(i + 2), 0x04};
                if (i == 0)
                    tri[3] |= 0x01;
                if (i + 3 == from.m_VertexCount)
                    tri[3] |= 0x10;
                memcpy(detailTris + 8 * (size_t(triBase) + size_t(i)), tri, sizeof(tri));
            }
            break;
        }
        }
        memcpy(cursor, &range, sizeof(range));
        // A fan's stored vertex base is 0 with no vertices, so this running base passes over it
        // unchanged.
        vertBase += range.vertCount;
        triBase += range.triCount;
    }

    dtTileHeader out = header;
    out.polygonCount = polyCount;
    out.vertCount = vertCount;
    out.detailMeshCount = polyCount;
    out.detailVertexCount = int32_t(counts.detailVerts);
    out.detailTriangleCount = int32_t(counts.detailTris);
    // The baked tree's leaves name polygons by their old numbers, so it is not carried over.
    // Position, bounds and the other header fields stay as baked.
    out.bvNodeCount = 0;
    // The mesh checks the block whole again when it takes it (a refused block leaves the baked tile).
    memcpy(block, &out, sizeof(out));
    *data = block;
    *dataSize = int(size);
    return kCarveTileCarved;
}
