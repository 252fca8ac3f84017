// A navigation asset of 400 tiles (20 x 20 tiles of 4 x 4 cells) loaded as a surface and unloaded
// again beside a small surface that stays (so the mesh, its queries and crowd stay, as when an
// additive scene comes and goes): every block checked in full (counts and indices), linked to its
// neighbours in place, then removed. Beside it, the floor: copying the same blocks with memcpy, as a loader that kept
// its own copies would at the least. Before anything is timed the loaded surface must hold all 400 tiles and a path
// must cross it from one side to the other.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/NavMeshFloors.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace
{
const int kTilesPerSide = 20;
const int kCells = 4;

struct Asset
{
    NavMeshData* data = nullptr;
    NavMeshData* base = nullptr;
    size_t bytes = 0;
    bool ready = false;

    Asset()
    {
        RuntimeInitialize();
        if (!InitializeEngineNoGraphics())
            return;
        const std::vector<std::vector<uint8_t>> tiles = GridTileBlocks(kTilesPerSide, kCells, nullptr);
        for (const std::vector<uint8_t>& tile : tiles)
            bytes += tile.size();
        data =
            static_cast<NavMeshData*>(Object::Produce(TypeOf<NavMeshData>(), 0, kMemBaseObject, kCreateObjectDefault));
        data->Reset();
        data->SetData(tiles, GridTileParams(float(kCells)));
        NavMeshGridTile apart;
        apart.tileX = apart.tileY = 2 * kTilesPerSide;
        apart.originX = apart.originZ = float(2 * kTilesPerSide * kCells);
        base =
            static_cast<NavMeshData*>(Object::Produce(TypeOf<NavMeshData>(), 0, kMemBaseObject, kCreateObjectDefault));
        base->Reset();
        base->SetData({WriteNavMeshGridTile(apart)}, GridTileParams(float(kCells)));
        ready = GetNavMeshManagerPtr() != nullptr && GetNavMeshManagerPtr()->LoadData(base) != 0;
    }
};

Asset& TheAsset()
{
    static Asset asset;
    return asset;
}

bool CheckSurface(benchmark::State& state)
{
    static const bool loaded = []
    {
        Asset& asset = TheAsset();
        NavMeshManager* manager = GetNavMeshManagerPtr();
        if (!asset.ready || manager == nullptr)
            return false;
        const int id = manager->LoadData(asset.data);
        const std::vector<std::pair<int, int>>* tiles = manager->GetSurfaceTiles(id);
        NavMeshPath path;
        const float far = float(kTilesPerSide * kCells) - 0.5f;
        const bool crossed = tiles != nullptr && tiles->size() == size_t(kTilesPerSide * kTilesPerSide) &&
                             manager->CalculatePolygonPath(&path, Vector3f(0.5f, 0, 0.5f), Vector3f(far, 0, 0.5f),
                                                           dtQueryFilter()) > 0 &&
                             path.status == NavMeshPath::kPathComplete;
        if (id != 0)
            manager->UnloadData(id);
        if (!crossed)
            fprintf(stderr, "NavMeshSurfaces: surface %d of %zu tiles, path status %d\n", id,
                    tiles != nullptr ? tiles->size() : 0, path.status);
        return crossed;
    }();
    if (!loaded)
        state.SkipWithError("the surface did not load");
    return loaded;
}

void BM_NavMeshSurfaceLoadUnload(benchmark::State& state)
{
    if (!CheckSurface(state))
        return;
    NavMeshManager& manager = *GetNavMeshManagerPtr();
    NavMeshData* data = TheAsset().data;
    for (auto _ : state)
    {
        const int id = manager.LoadData(data);
        manager.UnloadData(id);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTilesPerSide * kTilesPerSide);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TheAsset().bytes));
}
BENCHMARK(BM_NavMeshSurfaceLoadUnload)->Unit(benchmark::kMicrosecond);

void BM_TileBlocksMemcpy(benchmark::State& state)
{
    if (!CheckSurface(state))
        return;
    const std::vector<NavMeshTileData>& tiles = TheAsset().data->GetNavMeshTiles();
    std::vector<std::vector<uint8_t>> copies;
    for (const NavMeshTileData& tile : tiles)
        copies.emplace_back(tile.m_MeshData.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < tiles.size(); ++i)
            memcpy(copies[i].data(), tiles[i].m_MeshData.data(), tiles[i].m_MeshData.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTilesPerSide * kTilesPerSide);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(TheAsset().bytes));
}
BENCHMARK(BM_TileBlocksMemcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK_COMPARE("BM_NavMeshSurfaceLoadUnload", "BM_TileBlocksMemcpy", "<=3");
} // namespace
