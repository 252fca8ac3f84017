#pragma once
// The floors that the navigation query benchmarks walk: baked grid tiles with holes, the mesh
// allocating through the engine, and every wall edge of the mesh for the plain scans that the
// queries are checked against and timed beside.
#include <cstdint>
#include <vector>

#include "Runtime/Navigation/NavMesh.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshQuery.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Tests/Support/NavMeshTileWriter.h"

inline void UseEngineNavMeshAllocation()
{
    static const bool done = []
    {
        RuntimeInitialize();
        dtAllocSetCustom(TavloDetourAlloc, TavloDetourFree, TavloDetourAllocTemp, TavloDetourFreeTemp,
                         TavloDetourRealloc);
        return true;
    }();
    (void)done;
}

// The baked blocks of tilesPerSide x tilesPerSide tiles of cells x cells unit cells, row by row; a
// cell is a hole where hole(x, z) holds for its whole-unit position on the floor (none without it).
inline std::vector<std::vector<uint8_t>> GridTileBlocks(int tilesPerSide, int cells, bool (*hole)(int, int))
{
    std::vector<std::vector<uint8_t>> blocks;
    for (int ty = 0; ty < tilesPerSide; ++ty)
        for (int tx = 0; tx < tilesPerSide; ++tx)
        {
            NavMeshGridTile grid;
            grid.tileX = tx;
            grid.tileY = ty;
            grid.cellsX = grid.cellsZ = cells;
            grid.originX = float(cells * tx);
            grid.originZ = float(cells * ty);
            if (hole != nullptr)
                grid.walkable = [tx, ty, cells, hole](int i, int j) { return !hole(tx * cells + i, ty * cells + j); };
            blocks.push_back(WriteNavMeshGridTile(grid));
        }
    return blocks;
}

// A mesh of the blocks (tiles of tileSize units; the caller keeps the blocks, which the mesh reads in
// place) and a query over it. False when either cannot be made or a block is refused; what was made
// is left in mesh and query for the caller to free.
inline bool MakeMeshAndQuery(const std::vector<std::vector<uint8_t>>& blocks, float tileSize, dtNavMesh*& mesh,
                             dtNavMeshQuery*& query)
{
    mesh = dtAllocNavMesh();
    const dtNavMeshParams params = {tileSize, 2.0f, 0.5f, 0.4f, 0.1f};
    if (mesh == nullptr || mesh->init(params) != kNavSuccess)
        return false;
    for (const std::vector<uint8_t>& block : blocks)
        if (mesh->addTile(block.data(), int(block.size()), 0, 0, nullptr) != kNavSuccess)
            return false;
    query = dtAllocNavMeshQuery(mesh, 2048);
    return query != nullptr;
}

// Appends every wall edge of every polygon of the mesh to walls as (a.x, a.z, b.x, b.z): the edges
// with no neighbour that the default filter lets through. Returns how many polygons it read.
inline int AppendWallEdges(const dtNavMesh& mesh, std::vector<float>& walls)
{
    const dtQueryFilter filter;
    int polygons = 0;
    for (int t = 0; t < mesh.getMaxTiles(); ++t)
    {
        const dtMeshTile* tile = mesh.getTile(t);
        if (tile->header == nullptr)
            continue;
        const dtNavRef base = mesh.getPolyRefBase(tile);
        polygons += tile->header->polygonCount;
        for (int i = 0; i < tile->header->polygonCount; ++i)
        {
            float verts[kNavMeshMaxVertsPerPoly * 3];
            dtNavRef neighbours[kNavMeshMaxVertsPerPoly * 4];
            const int count = mesh.getPolyGeometry(base | dtNavRef(i), verts, neighbours, 4);
            for (int e = 0; e < count; ++e)
            {
                bool open = false;
                for (int k = 0; k < 4; ++k)
                    open |= neighbours[e * 4 + k] != 0 && filter.passFilter(mesh.getPolyFlags(neighbours[e * 4 + k]));
                if (!open)
                    walls.insert(walls.end(), {verts[e * 3], verts[e * 3 + 2], verts[((e + 1) % count) * 3],
                                               verts[((e + 1) % count) * 3 + 2]});
            }
        }
    }
    return polygons;
}
