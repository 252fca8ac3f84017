// Navigation tile blocks as stored navigation data and tile carving hand them to the mesh: one or
// two blocks (the second at a neighbouring coordinate or on another layer) go through both byte
// order conversions in both orders, are checked and added in place, an off-mesh connection is added
// across them while the last tile leaves and comes back, then box and nearest queries, a path
// search, its straight path, a raycast, a surface move, the neighbourhood, wall segments and the
// nearest wall run over them; the tiles' polygons are loaded into a carving mesh and cut by a hull
// from the input, and everything is removed.
// Input: a flag byte, then two 32-bit lengths each followed by a block, then up to twelve floats:
// query start and end, connection start and end; then a plane count byte and four floats a plane
// (normal, distance); then up to two obstacles of a shape byte and nine floats (position, extents,
// yaw, pitch, agent radius), which cut each block anew, the cut block then added to a mesh of its
// own and queried. Flag 4: the blocks are of the other byte order and go through the stored asset's
// conversion first; flag 8: the connection runs both ways.
#include "Runtime/Navigation/CarveHulls.h"
#include "Runtime/Navigation/DynamicMesh.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshTileCarving.h"
#include "Tests/Fuzz/FuzzNavMeshCarveSeeds.h"
#include "Tests/Fuzz/FuzzNavMeshForeignSeeds.h"
#include "Tests/Fuzz/FuzzNavMeshSlopeSeeds.h"
#include "Tests/Fuzz/FuzzNavMeshWallSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/NavMeshTileWriter.h"

#include <cmath>
#include <cstring>

namespace
{
void WriteSeeds(const std::string& folder)
{
    NavMeshGridTile plain;
    plain.cellsX = 4;
    plain.cellsZ = 3;
    NavMeshGridTile holes = plain;
    holes.walkable = [](int i, int j) { return (i + j) % 3 != 0; };
    holes.withTree = false;
    NavMeshGridTile neighbour = plain;
    neighbour.tileX = 1;
    neighbour.originX = 4.0f;
    fuzz::Bytes one{0};
    fuzz::AppendNavMeshBlock(one, WriteNavMeshGridTile(plain));
    fuzz::WriteSeed(folder, "one", one);
    fuzz::Bytes two{1};
    fuzz::AppendNavMeshBlock(two, WriteNavMeshGridTile(holes));
    fuzz::AppendNavMeshBlock(two, WriteNavMeshGridTile(neighbour));
    fuzz::WriteSeed(folder, "two", two);
    fuzz::Bytes foreign{4 | 1};
    fuzz::AppendNavMeshBlock(foreign, fuzz::ForeignNavMeshBlock(WriteNavMeshGridTile(holes)));
    fuzz::AppendNavMeshBlock(foreign, fuzz::ForeignNavMeshBlock(WriteNavMeshGridTile(neighbour)));
    fuzz::WriteSeed(folder, "two-foreign", foreign);
    fuzz::WriteNavMeshSlopeSeeds(folder);
    fuzz::WriteNavMeshWallSeeds(folder);
    fuzz::WriteNavMeshCarveSeeds(folder);
}

// Each conversion undoes itself, and the write order (data, header) undoes the read order (header,
// data): a block that comes back different was misread.
void CheckConversions(const uint8_t* block, uint32_t length)
{
    if (length > 0x7FFFFFFF)
        return;
    const std::vector<uint8_t> given(block, block + length);
    std::vector<uint8_t> copy = given;
    const int size = int(length);
    if (dtNavMeshHeaderSwapEndian(copy.data(), size))
    {
        if (!dtNavMeshHeaderSwapEndian(copy.data(), size) || copy != given)
            __builtin_trap();
        // Read order, then write order back to the input.
        dtNavMeshHeaderSwapEndian(copy.data(), size);
        if (dtNavMeshDataSwapEndian(copy.data(), size) &&
            (!dtNavMeshDataSwapEndian(copy.data(), size) || !dtNavMeshHeaderSwapEndian(copy.data(), size) ||
             copy != given))
            __builtin_trap();
    }
    copy = given;
    if (dtNavMeshDataSwapEndian(copy.data(), size) && dtNavMeshHeaderSwapEndian(copy.data(), size))
    {
        if (!dtNavMeshHeaderSwapEndian(copy.data(), size) || !dtNavMeshDataSwapEndian(copy.data(), size) ||
            copy != given)
            __builtin_trap();
    }
}

// A point from the input, kept finite and near the tiles.
void ReadPoint(fuzz::Input& input, float* point, const float* otherwise)
{
    for (int i = 0; i < 3; ++i)
    {
        float v = otherwise[i];
        if (input.Remaining() >= 4)
        {
            memcpy(&v, input.Cursor(), 4);
            input.Skip(4);
        }
        point[i] = !(v > -100.0f) ? -100.0f : v > 100.0f ? 100.0f : v;
    }
}

// The tiles' polygons in a carving mesh, cut by the input's hull, merged and joined again.
void CarveTiles(const dtNavMesh& mesh, const std::vector<dtNavRef>& refs, const DynamicMesh::Hull& hull)
{
    DynamicMesh carving(4.0f / 16384.0f);
    for (dtNavRef ref : refs)
    {
        const dtMeshTile* tile = mesh.getTileByRef(ref);
        if (tile == nullptr || tile->header == nullptr)
            continue;
        const int base = carving.VertexCount();
        for (int v = 0; v < tile->header->vertCount; ++v)
            carving.AddVertex(Vector3f(tile->verts[v * 3], tile->verts[v * 3 + 1], tile->verts[v * 3 + 2]));
        for (int p = 0; p < tile->header->polygonCount; ++p)
        {
            const dtPoly& poly = tile->polys[p];
            uint16_t ids[kNavMeshMaxVertsPerPoly];
            for (int k = 0; k < poly.vertCount && k < kNavMeshMaxVertsPerPoly; ++k)
                ids[k] = uint16_t(base + poly.verts[k]);
            carving.AddPolygon(ids, p, poly.vertCount);
        }
    }
    carving.ClipPolys(std::vector<DynamicMesh::Hull>{hull});
    carving.MergePolygons();
    carving.FindNeighbors();
    for (int i = 0; i < carving.PolygonCount(); ++i)
        for (int k = 0; k < carving.GetPolygon(i).m_VertexCount; ++k)
            if (carving.GetPolygon(i).m_VertexIDs[k] >= carving.VertexCount() ||
                carving.GetPolygon(i).m_Neighbors[k] > carving.PolygonCount())
                __builtin_trap();
}

// An obstacle from the input: the shape value as given (other values must cut nothing), the rest
// kept finite and bounded. False when the input has run out.
bool ReadObstacle(fuzz::Input& input, NavMeshCarveData& obstacle, float& radius)
{
    if (input.Remaining() < 1 + 9 * 4)
        return false;
    obstacle = NavMeshCarveData{};
    obstacle.shape = int8_t(input.Byte());
    float v[9];
    memcpy(v, input.Cursor(), sizeof(v));
    input.Skip(sizeof(v));
    for (float& f : v)
        f = !(f > -100.0f) ? -100.0f : f > 100.0f ? 100.0f : f;
    obstacle.position = Vector3f(v[0], v[1], v[2]);
    obstacle.extents = Vector3f(std::fabs(v[3]) * 0.1f, std::fabs(v[4]) * 0.1f, std::fabs(v[5]) * 0.1f);
    const float cy = std::cos(v[6]), sy = std::sin(v[6]), cp = std::cos(v[7]), sp = std::sin(v[7]);
    obstacle.xAxis = Vector3f(cy, 0.0f, -sy);
    obstacle.yAxis = Vector3f(sy * sp, cp, cy * sp);
    obstacle.zAxis = Vector3f(sy * cp, -sp, cy * cp);
    Vector3f world;
    for (int i = 0; i < 3; ++i)
        world[i] = std::fabs(obstacle.xAxis[i]) * obstacle.extents.x +
                   std::fabs(obstacle.yAxis[i]) * obstacle.extents.y +
                   std::fabs(obstacle.zAxis[i]) * obstacle.extents.z;
    obstacle.boundsMin = obstacle.position - world;
    obstacle.boundsMax = obstacle.position + world;
    radius = std::fabs(v[8]) * 0.01f;
    return true;
}

// Each block cut by the obstacles; a cut block must be one the mesh takes and can be queried on.
void CarveBlocks(const std::vector<uint8_t*>& blocks, const std::vector<uint32_t>& lengths,
                 const NavMeshCarveData* obstacles, int obstacleCount, float radius)
{
    dynamic_array<Vector3f> wire;
    DynamicMesh::Hull hull;
    for (int o = 0; o < obstacleCount; ++o)
    {
        CalculateHullWireMesh(wire, obstacles[o], 2.0f, radius);
        if (obstacles[o].shape == 1)
            CalculateBoxHull(hull, obstacles[o], Vector3f(1.0f, 0.0f, 1.0f), 2.0f, radius);
        else if (obstacles[o].shape == 0)
            CalculateCapsuleHull(hull, obstacles[o], Vector3f(1.0f, 0.0f, 1.0f), 2.0f, radius);
        if (hull.size() > 32 + 4)
            __builtin_trap();
    }
    const dtNavMeshParams params = {4.0f, 2.0f, 0.5f, 0.4f, 0.1f};
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        if (lengths[b] > 0x7FFFFFFF)
            continue;
        uint8_t* carved = nullptr;
        int carvedSize = 0;
        const int result = CarveNavMeshTile(&carved, &carvedSize, blocks[b], int(lengths[b]), uint64_t(obstacleCount),
                                            obstacles, 2.0f, radius, params.tileSize);
        if (result != kCarveTileCarved || carved == nullptr)
        {
            // Only a carved tile has a block.
            if (carved != nullptr || carvedSize != 0)
                __builtin_trap();
            continue;
        }
        if (!dtNavMeshDataIsConsistent(carved, carvedSize))
            __builtin_trap();
        dtNavMesh* mesh = dtAllocNavMesh();
        mesh->init(params);
        dtNavRef ref = 0;
        if (dtStatusFailed(mesh->addTile(carved, carvedSize, kTileFreeData, 0, &ref)))
            dtFree(carved);
        dtNavMeshQuery* query = dtAllocNavMeshQuery(mesh, 64);
        const dtQueryFilter filter;
        const float center[3] = {2.0f, 0.0f, 1.5f}, half[3] = {8.0f, 4.0f, 8.0f};
        dtNavRef nearest = 0;
        float nearestPos[3];
        query->findNearestPoly(center, half, &filter, &nearest, nearestPos);
        if (nearest != 0)
        {
            float h = 0.0f;
            query->getPolyHeight(nearest, nearestPos, &h);
            dtRaycastResult hit;
            const float end[3] = {6.5f, 0.0f, 2.5f};
            query->raycast(nearest, nearestPos, end, &filter, &hit, nullptr, nullptr, 0);
        }
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
}

NavMeshManager* s_Manager = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    s_Manager = new NavMeshManager(); // installs the allocation hooks
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    const uint8_t flags = input.Byte();
    dtNavMesh* mesh = dtAllocNavMesh();
    const dtNavMeshParams params = {4.0f, 2.0f, 0.5f, 0.4f, 0.1f};
    mesh->init(params);
    std::vector<uint8_t*> blocks;
    std::vector<dtNavRef> refs;
    std::vector<uint32_t> lengths;
    for (int b = 0; b < 2 && input.Remaining() >= 4; ++b)
    {
        uint32_t length = 0;
        memcpy(&length, input.Cursor(), 4);
        input.Skip(4);
        if (length > input.Remaining())
            length = uint32_t(input.Remaining());
        // Aligned as the loaders' copies are.
        uint8_t* block = static_cast<uint8_t*>(dtAlloc(int(length) + 1));
        memcpy(block, input.Cursor(), length);
        input.Skip(length);
        blocks.push_back(block);
        lengths.push_back(length);
        CheckConversions(block, length);
        if ((flags & 4) != 0 && length > 0)
        {
            std::vector<uint8_t> stored(block, block + length);
            ConvertNavMeshTileByteOrder(stored);
            memcpy(block, stored.data(), length);
        }
        dtNavRef ref = 0;
        if (!dtStatusFailed(mesh->addTile(block, int(length), 0, (flags & 2) != 0 ? b : 0, &ref)))
            refs.push_back(ref);
    }
    float queryStart[3], queryEnd[3], linkStart[3], linkEnd[3];
    const float defaultStart[3] = {0.5f, 0.0f, 0.5f}, defaultEnd[3] = {6.5f, 0.0f, 2.5f};
    ReadPoint(input, queryStart, defaultStart);
    ReadPoint(input, queryEnd, defaultEnd);
    ReadPoint(input, linkStart, queryStart);
    ReadPoint(input, linkEnd, queryEnd);
    DynamicMesh::Hull hull;
    const int planeCount = input.Byte();
    for (int k = 0; k < planeCount && k < 200 && input.Remaining() >= 16; ++k)
    {
        float plane[4];
        memcpy(plane, input.Cursor(), 16);
        input.Skip(16);
        hull.push_back(DynamicMesh::Plane{Vector3f(plane[0], plane[1], plane[2]), plane[3]});
    }

    // A connection across the tiles, while the last tile added leaves and comes back under it.
    dtOffMeshConnectionParams link = {};
    memcpy(link.startPos, linkStart, sizeof(linkStart));
    memcpy(link.endPos, linkEnd, sizeof(linkEnd));
    link.radius = 0.5f;
    link.costModifier = -1.0f;
    link.direction = (flags & 8) != 0 ? 1 : 0;
    link.flags = 1;
    const dtNavRef connection = mesh->addOffMeshConnection(link);
    if (!refs.empty())
    {
        const dtMeshTile* last = mesh->getTileByRef(refs.back());
        const uint8_t* data = last->data;
        const int dataSize = last->dataSize;
        const int layer = last->layer;
        mesh->removeTile(refs.back(), nullptr, nullptr);
        refs.pop_back();
        dtNavRef again = 0;
        if (!dtStatusFailed(mesh->addTile(data, dataSize, 0, layer, &again)))
            refs.push_back(again);
    }

    dtNavMeshQuery* query = dtAllocNavMeshQuery(mesh, 64);
    dtQueryFilter filter;
    const float center[3] = {2.0f, 0.0f, 1.5f}, half[3] = {8.0f, 4.0f, 8.0f};
    dtNavRef polys[64];
    int count = 0;
    query->queryPolygons(center, half, &filter, polys, &count, 64);
    dtNavRef start = 0, end = 0;
    float startPos[3], endPos[3];
    query->findNearestPoly(queryStart, half, &filter, &start, startPos);
    query->findNearestPoly(queryEnd, half, &filter, &end, endPos);
    if (!dtStatusFailed(query->initSlicedFindPath(start, end, startPos, endPos, &filter)))
    {
        query->updateSlicedFindPath(256, nullptr);
        int length = 0;
        query->finalizeSlicedFindPath(&length);
        dtNavRef path[64];
        int pathCount = 0;
        if (!dtStatusFailed(query->getPath(path, &pathCount, 64)) && pathCount > 0)
        {
            float corners[16 * 3];
            uint8_t cornerFlags[16];
            dtNavRef cornerRefs[16];
            int cornerCount = 0;
            query->findStraightPath(startPos, endPos, path, pathCount, corners, cornerFlags, cornerRefs, &cornerCount,
                                    16);
        }
    }
    if (start != 0)
    {
        dtRaycastResult hit;
        dtNavRef visited[32];
        int visitedCount = 0;
        query->raycast(start, startPos, queryEnd, &filter, &hit, visited, &visitedCount, 32);
        float moved[3];
        query->moveAlongSurface(start, startPos, queryEnd, &filter, moved, visited, &visitedCount, 32);

        dtNavRef around[16], parents[16];
        int aroundCount = 0;
        query->findLocalNeighbourhood(start, startPos, 2.0f, &filter, around, parents, &aroundCount, 16);
        if (aroundCount < 0 || aroundCount > 16)
            __builtin_trap();
        for (int i = 0; i < aroundCount; ++i)
        {
            float segments[18 * 6];
            dtNavRef segmentRefs[18];
            int segmentCount = 0;
            query->getPolyWallSegments(around[i], &filter, segments, segmentRefs, &segmentCount, 18);
            query->getPolyWallSegments(around[i], &filter, segments, nullptr, &segmentCount, 18);
            if (segmentCount < 0 || segmentCount > 18)
                __builtin_trap();
        }
        float distance = 0.0f, hitPos[3], hitNormal[3];
        uint32_t hitFlags = 0;
        query->findDistanceToWall(start, startPos, &filter, &distance, hitPos, hitNormal, &hitFlags);
    }
    CarveTiles(*mesh, refs, hull);
    NavMeshCarveData obstacles[2];
    float carveRadius = 0.0f;
    int obstacleCount = 0;
    while (obstacleCount < 2 && ReadObstacle(input, obstacles[obstacleCount], carveRadius))
        ++obstacleCount;
    if (obstacleCount > 0)
        CarveBlocks(blocks, lengths, obstacles, obstacleCount, carveRadius);
    for (int i = 0; i < count; ++i)
    {
        float h = 0.0f;
        query->getPolyHeight(polys[i], center, &h);
    }
    dtFreeNavMeshQuery(query);
    mesh->removeOffMeshConnection(connection);
    mesh->clearAllOffMeshConnection();
    for (dtNavRef ref : refs)
        mesh->removeTile(ref, nullptr, nullptr);
    dtFreeNavMesh(mesh);
    for (uint8_t* block : blocks)
        dtFree(block);
    return 0;
}
