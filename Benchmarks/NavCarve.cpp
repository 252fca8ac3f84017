// 64 baked tiles (8 x 8 tiles of 10 x 10 unit cells on a slope) cut under 32 box obstacles that move
// every frame, each tile cut from its baked block by the obstacles over it, beside the cost floor of
// the same work: loading the same 64 baked tiles into the carving mesh, cleaning them and writing
// them back uncut. Before anything is timed every carved tile's walkable area must be its baked area
// less the obstacle's outline grown by the agents' radius.
// Also the carving manager's frame with 500 carving obstacles that stand still (they were cut in
// before timing): the refresh, the carving and the applying of the results, beside the floor of
// that frame, one version compare per obstacle. Before it is timed every obstacle must be
// registered and a frame must find no tile to cut.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/NavMeshFloors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Navigation/DynamicMesh.h"
#include "Runtime/Navigation/NavMeshCarving.h"
#include "Runtime/Navigation/NavMeshData.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Navigation/NavMeshTileCarving.h"
#include "Runtime/Navigation/NavMeshTileData.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"

namespace
{
const int kTilesPerSide = 8;
const int kCells = 10;
const float kTileSize = float(kCells);
const float kRadius = 0.5f;
const float kHeight = 2.0f;
const int kObstacles = 32;

float Slope(float x, float z)
{
    return 0.05f * x + 0.02f * z;
}

std::vector<std::vector<uint8_t>> SlopeBlocks()
{
    std::vector<std::vector<uint8_t>> blocks;
    for (int ty = 0; ty < kTilesPerSide; ++ty)
        for (int tx = 0; tx < kTilesPerSide; ++tx)
        {
            NavMeshGridTile grid;
            grid.tileX = tx;
            grid.tileY = ty;
            grid.cellsX = grid.cellsZ = kCells;
            grid.originX = kTileSize * float(tx);
            grid.originZ = kTileSize * float(ty);
            grid.height = Slope;
            blocks.push_back(WriteNavMeshGridTile(grid));
        }
    return blocks;
}

// Obstacle k stands in tile 2k (every other tile), inside it whatever the frame, a little elsewhere
// each frame; tall enough to reach the slope anywhere under it.
NavMeshCarveData Obstacle(int k, int frame)
{
    const int tile = 2 * k + (k / (kTilesPerSide / 2)) % 2;
    const float baseX = kTileSize * float(tile % kTilesPerSide) + 5.0f;
    const float baseZ = kTileSize * float(tile / kTilesPerSide) + 5.0f;
    const float dx = 1.5f * std::sin(0.37f * float(frame + k)), dz = 1.5f * std::cos(0.23f * float(frame + 2 * k));
    const float ex = 0.6f + 0.1f * float(k % 5), ez = 0.9f - 0.1f * float(k % 4);
    NavMeshCarveData d = {};
    d.shape = kObstacleShapeBox;
    d.position = Vector3f(baseX + dx, Slope(baseX + dx, baseZ + dz), baseZ + dz);
    d.extents = Vector3f(ex, 3.0f, ez);
    d.xAxis = Vector3f(1, 0, 0);
    d.yAxis = Vector3f(0, 1, 0);
    d.zAxis = Vector3f(0, 0, 1);
    d.boundsMin = d.position - d.extents;
    d.boundsMax = d.position + d.extents;
    return d;
}

float WalkableArea(const uint8_t* block)
{
    dtTileHeader h;
    memcpy(&h, block, sizeof(h));
    const float* verts = reinterpret_cast<const float*>(block + sizeof(h));
    const dtPoly* polys = reinterpret_cast<const dtPoly*>(block + sizeof(h) + 12 * size_t(h.vertCount));
    float area = 0.0f;
    for (int p = 0; p < h.polygonCount; ++p)
        for (int v = 0; v < polys[p].vertCount; ++v)
        {
            // Relative to the tile's corner: world coordinates would lose the area's last digits.
            const float* a = verts + 3 * polys[p].verts[v];
            const float* b = verts + 3 * polys[p].verts[(v + 1) % polys[p].vertCount];
            const float ax = a[0] - h.bmin[0], az = a[2] - h.bmin[2], bx = b[0] - h.bmin[0], bz = b[2] - h.bmin[2];
            area -= 0.5f * (ax * bz - bx * az);
        }
    return area;
}

struct Scene
{
    std::vector<std::vector<uint8_t>> blocks;
    bool ready = false;

    Scene()
    {
        UseEngineNavMeshAllocation();
        blocks = SlopeBlocks();
        // Every carved tile: its cells less the grown rectangle of its obstacle.
        for (int frame = 0; frame < 3; ++frame)
            for (int k = 0; k < kObstacles; ++k)
            {
                const NavMeshCarveData d = Obstacle(k, frame);
                const int tx = int(d.position.x / kTileSize), ty = int(d.position.z / kTileSize);
                const std::vector<uint8_t>& source = blocks[size_t(ty * kTilesPerSide + tx)];
                uint8_t* data = nullptr;
                int size = 0;
                if (CarveNavMeshTile(&data, &size, source.data(), int(source.size()), 1, &d, kHeight, kRadius,
                                     kTileSize) != kCarveTileCarved ||
                    data == nullptr)
                {
                    fprintf(stderr, "NavCarve: obstacle %d was not cut\n", k);
                    return;
                }
                const float sideX = 2.0f * d.extents.x + 2.0f * kRadius, sideZ = 2.0f * d.extents.z + 2.0f * kRadius;
                const float expected = kTileSize * kTileSize - sideX * sideZ;
                const float area = WalkableArea(data);
                dtFree(data);
                // The outline's points are welded within 0.01 where the hull meets the ground: each
                // side may move by that much.
                if (std::fabs(area - expected) > 0.01f * (sideX + sideZ))
                {
                    fprintf(stderr, "NavCarve: tile of obstacle %d has area %f, not %f\n", k, area, expected);
                    return;
                }
            }
        ready = true;
    }
};

const Scene& GetScene()
{
    static const Scene scene;
    return scene;
}

void BM_CarveTilesUnderMovingObstacles(benchmark::State& state)
{
    const Scene& scene = GetScene();
    if (!scene.ready)
    {
        state.SkipWithError("carved areas differ from the reference");
        return;
    }
    std::vector<NavMeshCarveData> obstacles(kObstacles), over;
    int frame = 0;
    for (auto _ : state)
    {
        for (int k = 0; k < kObstacles; ++k)
            obstacles[size_t(k)] = Obstacle(k, frame);
        ++frame;
        size_t bytes = 0;
        for (const std::vector<uint8_t>& source : scene.blocks)
        {
            dtTileHeader h;
            memcpy(&h, source.data(), sizeof(h));
            const float e = kRadius * 1.415f;
            over.clear();
            for (const NavMeshCarveData& d : obstacles)
                if (d.boundsMin.x <= h.bmax[0] + e && d.boundsMax.x >= h.bmin[0] - e &&
                    d.boundsMin.z <= h.bmax[2] + e && d.boundsMax.z >= h.bmin[2] - e &&
                    d.boundsMin.y <= h.bmax[1] + kHeight && d.boundsMax.y >= h.bmin[1])
                    over.push_back(d);
            std::sort(over.begin(), over.end(), CompareCarveData);
            uint8_t* data = nullptr;
            int size = 0;
            CarveNavMeshTile(&data, &size, source.data(), int(source.size()), over.size(), over.data(), kHeight,
                             kRadius, kTileSize);
            bytes += size_t(size);
            dtFree(data);
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTilesPerSide * kTilesPerSide);
}
BENCHMARK(BM_CarveTilesUnderMovingObstacles)->Unit(benchmark::kMicrosecond);

// The floor under carving: each baked tile into the carving mesh, cleaned and written back as a
// block of the same layout, uncut.
void BM_LoadTilesIntoDynamicMeshAndWriteBack(benchmark::State& state)
{
    const Scene& scene = GetScene();
    if (!scene.ready)
    {
        state.SkipWithError("carved areas differ from the reference");
        return;
    }
    for (auto _ : state)
    {
        size_t bytes = 0;
        for (const std::vector<uint8_t>& source : scene.blocks)
        {
            dtTileHeader h;
            memcpy(&h, source.data(), sizeof(h));
            const float* verts = reinterpret_cast<const float*>(source.data() + sizeof(h));
            const dtPoly* polys = reinterpret_cast<const dtPoly*>(source.data() + sizeof(h) + 12 * size_t(h.vertCount));
            DynamicMesh mesh(kTileSize / 16384.0f);
            mesh.Reserve(h.vertCount, h.polygonCount);
            for (int v = 0; v < h.vertCount; ++v)
                mesh.AddVertex(Vector3f(verts + 3 * v));
            for (int p = 0; p < h.polygonCount; ++p)
                mesh.AddPolygon(polys[p].verts, p, polys[p].vertCount);
            mesh.FindNeighbors();
            // Header, vertices, polygons, one detail record a polygon and its source triangles.
            const size_t tris = size_t(h.detailTriangleCount);
            const size_t size =
                sizeof(h) + 12 * size_t(mesh.VertexCount()) + 44 * size_t(mesh.PolygonCount()) + 8 * tris;
            uint8_t* block = static_cast<uint8_t*>(dtAlloc(int(size)));
            memset(block, 0, size);
            uint8_t* cursor = block + sizeof(h);
            for (int v = 0; v < mesh.VertexCount(); ++v, cursor += 12)
                memcpy(cursor, mesh.GetVertex(v).GetPtr(), 12);
            for (int p = 0; p < mesh.PolygonCount(); ++p, cursor += sizeof(dtPoly))
            {
                const DynamicMesh::Poly& from = mesh.GetPolygon(p);
                dtPoly poly = {};
                poly.vertCount = from.m_VertexCount;
                poly.area = polys[mesh.GetData(p)].area;
                poly.flags = 1u << poly.area;
                memcpy(poly.verts, from.m_VertexIDs, sizeof(poly.verts));
                memcpy(poly.neis, from.m_Neighbors, sizeof(poly.neis));
                memcpy(cursor, &poly, sizeof(poly));
            }
            const uint8_t* sourceDetails =
                source.data() + sizeof(h) + 12 * size_t(h.vertCount) + 32 * size_t(h.polygonCount);
            memcpy(cursor, sourceDetails, 12 * size_t(mesh.PolygonCount()));
            cursor += 12 * size_t(mesh.PolygonCount());
            memcpy(cursor, sourceDetails + 12 * size_t(h.detailMeshCount) + 12 * size_t(h.detailVertexCount), 8 * tris);
            memcpy(block, &h, sizeof(h));
            bytes += size;
            dtFree(block);
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTilesPerSide * kTilesPerSide);
}
BENCHMARK(BM_LoadTilesIntoDynamicMeshAndWriteBack)->Unit(benchmark::kMicrosecond);
BENCHMARK_COMPARE("BM_CarveTilesUnderMovingObstacles", "BM_LoadTilesIntoDynamicMeshAndWriteBack", "<=3");

const int kStillObstacles = 500;

// The slope's 64 tiles loaded into the navigation manager with 500 small carving boxes on a 25 x 20
// grid over them, standing still and cut in.
struct StillScene
{
    NavMeshManager* manager = nullptr;
    std::vector<NavMeshObstacle*> obstacles;
    bool ready = false;

    StillScene()
    {
        RuntimeInitialize();
        if (!InitializeEngineNoGraphics())
            return;
        MessageHandler::Get().ResolveCallbacks();
        SetIsWorldPlaying(true);
        manager = GetNavMeshManagerPtr();
        if (manager == nullptr)
            return;
        auto* data =
            static_cast<NavMeshData*>(Object::Produce(TypeOf<NavMeshData>(), 0, kMemBaseObject, kCreateObjectDefault));
        data->Reset();
        data->SetData(SlopeBlocks(), GridTileParams(kTileSize));
        if (!manager->LoadNavMeshData(1, data))
            return;
        const float span = kTileSize * float(kTilesPerSide);
        for (int i = 0; i < kStillObstacles; ++i)
        {
            GameObject& go = CreateGameObject("Crate", "Transform", nullptr);
            const float x = span * (float(i % 25) + 0.5f) / 25.0f, z = span * (float(i / 25) + 0.5f) / 20.0f;
            go.QueryComponentTransform()->SetPosition(Vector3f(x, Slope(x, z) + 0.2f, z));
            auto* obstacle = static_cast<NavMeshObstacle*>(AddComponent(go, "NavMeshObstacle"));
            if (obstacle == nullptr)
                return;
            obstacle->SetExtents(Vector3f(0.2f, 0.2f, 0.2f));
            obstacle->SetCarving(true);
            obstacles.push_back(obstacle);
        }
        // Past the time to stand still, then cut in and applied.
        for (int frame = 0; frame < 3; ++frame)
        {
            manager->UpdateObstacles(1.0f);
            manager->ApplyCarving();
        }
        NavMeshCarving& carving = manager->GetCarving();
        if (carving.GetObstacleCount() != kStillObstacles)
        {
            fprintf(stderr, "NavCarve: %d of %d obstacles carve\n", carving.GetObstacleCount(), kStillObstacles);
            return;
        }
        carving.PrepareCarving(*manager);
        carving.Carve(NavMeshCarveSettings());
        if (carving.IsCarving())
        {
            fprintf(stderr, "NavCarve: still obstacles gave tiles to cut\n");
            return;
        }
        ready = true;
    }
};

StillScene& GetStillScene()
{
    static StillScene scene;
    return scene;
}

void BM_CarvingFrameWithStillObstacles(benchmark::State& state)
{
    StillScene& scene = GetStillScene();
    if (!scene.ready)
    {
        state.SkipWithError("the still obstacles were not cut in");
        return;
    }
    NavMeshCarving& carving = scene.manager->GetCarving();
    NavMeshCarveSettings settings;
    settings.walkableRadius = kRadius;
    settings.walkableHeight = kHeight;
    settings.tileSize = kTileSize;
    for (auto _ : state)
    {
        carving.PrepareCarving(*scene.manager);
        carving.Carve(settings);
        carving.ApplyCarveResults(*scene.manager);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStillObstacles);
}
BENCHMARK(BM_CarvingFrameWithStillObstacles);

// The floor: each obstacle's version read and compared with the one kept for it.
void BM_VersionComparesOfStillObstacles(benchmark::State& state)
{
    StillScene& scene = GetStillScene();
    if (!scene.ready)
    {
        state.SkipWithError("the still obstacles were not cut in");
        return;
    }
    std::vector<int32_t> kept;
    for (const NavMeshObstacle* obstacle : scene.obstacles)
        kept.push_back(obstacle->GetVersion());
    for (auto _ : state)
    {
        int changed = 0;
        for (size_t i = 0; i < scene.obstacles.size(); ++i)
            changed += scene.obstacles[i]->GetVersion() != kept[i] ? 1 : 0;
        benchmark::DoNotOptimize(changed);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kStillObstacles);
}
BENCHMARK(BM_VersionComparesOfStillObstacles);
BENCHMARK_COMPARE("BM_CarvingFrameWithStillObstacles", "BM_VersionComparesOfStillObstacles", "<=3");
} // namespace
