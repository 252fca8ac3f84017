// Loading and ray queries of a baked navigation mesh. 400 baked tiles (20 x 20 tiles of 8 x 8 unit
// cells, every seventh cell a hole) checked and added to a fresh mesh, linked to their neighbours,
// beside a plain copy of the same blocks. Then rays over a floor of 16 tiles of 26 x 26 cells (about
// 10,000 polygons): the query's walk across the polygons beside a scan of every wall edge of every
// polygon for the nearest crossing. Before anything is timed the walk and the scan must stop at the
// same point for every ray.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/NavMeshFloors.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace
{
bool LoadHole(int x, int z)
{
    return (x * 5 + z * 3) % 7 == 0;
}

bool RayHole(int x, int z)
{
    return (x * 7 + z * 3) % 23 == 0;
}

const std::vector<std::vector<uint8_t>>& LoadBlocks()
{
    static const std::vector<std::vector<uint8_t>> blocks = GridTileBlocks(20, 8, LoadHole);
    return blocks;
}

// Every block checked and added in place, then the mesh dropped.
void BM_AddFourHundredBakedTiles(benchmark::State& state)
{
    UseEngineNavMeshAllocation();
    const std::vector<std::vector<uint8_t>>& blocks = LoadBlocks();
    const dtNavMeshParams params = {8.0f, 2.0f, 0.5f, 0.4f, 0.1f};
    for (auto _ : state)
    {
        dtNavMesh* mesh = dtAllocNavMesh();
        if (mesh == nullptr || mesh->init(params) != kNavSuccess)
        {
            state.SkipWithError("no mesh");
            dtFreeNavMesh(mesh);
            return;
        }
        for (const std::vector<uint8_t>& block : blocks)
            if (mesh->addTile(block.data(), int(block.size()), 0, 0, nullptr) != kNavSuccess)
            {
                state.SkipWithError("a baked tile was refused");
                dtFreeNavMesh(mesh);
                return;
            }
        benchmark::DoNotOptimize(mesh);
        dtFreeNavMesh(mesh);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(blocks.size()));
}
BENCHMARK(BM_AddFourHundredBakedTiles)->Unit(benchmark::kMicrosecond);

void BM_CopyFourHundredBlocks(benchmark::State& state)
{
    const std::vector<std::vector<uint8_t>>& blocks = LoadBlocks();
    size_t total = 0;
    for (const std::vector<uint8_t>& block : blocks)
        total += block.size();
    std::vector<uint8_t> copy(total);
    for (auto _ : state)
    {
        uint8_t* to = copy.data();
        for (const std::vector<uint8_t>& block : blocks)
        {
            memcpy(to, block.data(), block.size());
            to += block.size();
        }
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(blocks.size()));
}
BENCHMARK(BM_CopyFourHundredBlocks)->Unit(benchmark::kMicrosecond);
BENCHMARK_COMPARE("BM_AddFourHundredBakedTiles", "BM_CopyFourHundredBlocks", "<=4");

struct Ray
{
    dtNavRef ref;
    float start[3];
    float end[3];
};

struct RayFloor
{
    std::vector<std::vector<uint8_t>> blocks;
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    std::vector<Ray> rays;
    // Every wall edge of every polygon: (a.x, a.z, b.x, b.z).
    std::vector<float> walls;
    int polygons = 0;
    bool ready = false;

    RayFloor()
    {
        UseEngineNavMeshAllocation();
        const int cells = 26;
        blocks = GridTileBlocks(4, cells, RayHole);
        if (!MakeMeshAndQuery(blocks, float(cells), mesh, query))
            return;
        const dtQueryFilter filter;
        polygons = AppendWallEdges(*mesh, walls);
        std::mt19937 random(11);
        const float size = float(4 * cells);
        std::uniform_real_distribution<float> coordinate(0.0f, size), angle(0.0f, 6.2831853f), length(2.0f, 12.0f);
        const float half[3] = {0.1f, 1.0f, 0.1f};
        while (rays.size() < 256)
        {
            Ray ray;
            const float x = coordinate(random), z = coordinate(random), a = angle(random), l = length(random);
            ray.start[0] = x;
            ray.start[1] = 0.0f;
            ray.start[2] = z;
            ray.end[0] = x + l * std::cos(a);
            ray.end[1] = 0.0f;
            ray.end[2] = z + l * std::sin(a);
            float nearest[3];
            if (RayHole(int(x), int(z)) ||
                dtStatusFailed(query->findNearestPoly(ray.start, half, &filter, &ray.ref, nearest)) || ray.ref == 0)
                continue;
            rays.push_back(ray);
        }
        ready = true;
    }

    ~RayFloor()
    {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }

    // The fraction of the ray before the first wall it crosses, 1 when it crosses none.
    float Scan(const Ray& ray) const
    {
        const float px = ray.start[0], pz = ray.start[2];
        const float dx = ray.end[0] - px, dz = ray.end[2] - pz;
        float best = 1.0f;
        for (size_t w = 0; w < walls.size(); w += 4)
        {
            const float ax = walls[w], az = walls[w + 1], ex = walls[w + 2] - ax, ez = walls[w + 3] - az;
            const float denominator = dx * ez - dz * ex;
            if (std::fabs(denominator) < 1e-12f)
                continue;
            const float qx = ax - px, qz = az - pz;
            const float t = (qx * ez - qz * ex) / denominator;
            const float s = (qx * dz - qz * dx) / denominator;
            if (t >= 0.0f && t < best && s >= 0.0f && s <= 1.0f)
                best = t;
        }
        return best;
    }

    float Walk(const Ray& ray) const
    {
        const dtQueryFilter filter;
        dtRaycastResult result{};
        if (dtStatusFailed(query->raycast(ray.ref, ray.start, ray.end, &filter, &result, nullptr, nullptr, 0)))
            return -1.0f;
        return result.t;
    }
};

RayFloor& TheRayFloor()
{
    static RayFloor floor;
    return floor;
}

bool CheckRays(benchmark::State& state)
{
    static const bool equal = []
    {
        RayFloor& floor = TheRayFloor();
        if (!floor.ready)
            return false;
        int hits = 0;
        for (const Ray& ray : floor.rays)
        {
            const float walked = floor.Walk(ray), scanned = floor.Scan(ray);
            const float length = std::hypot(ray.end[0] - ray.start[0], ray.end[2] - ray.start[2]);
            if (std::fabs(walked - scanned) * length > 1e-3f)
            {
                fprintf(stderr, "NavMeshLoad: ray from %f %f to %f %f walked %f, scan %f\n", ray.start[0], ray.start[2],
                        ray.end[0], ray.end[2], walked, scanned);
                return false;
            }
            hits += scanned < 1.0f ? 1 : 0;
        }
        // Both outcomes must be among the rays, or the comparison says little.
        return hits > 0 && hits < int(floor.rays.size());
    }();
    if (!equal)
        state.SkipWithError("the ray walk and the scan disagree");
    return equal;
}

void BM_RaycastAcrossPolygons(benchmark::State& state)
{
    if (!CheckRays(state))
        return;
    RayFloor& floor = TheRayFloor();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(floor.Walk(floor.rays[i++ % floor.rays.size()]));
    state.counters["polygons"] = double(floor.polygons);
}
BENCHMARK(BM_RaycastAcrossPolygons);

void BM_ScanEveryPolygonWall(benchmark::State& state)
{
    if (!CheckRays(state))
        return;
    RayFloor& floor = TheRayFloor();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(floor.Scan(floor.rays[i++ % floor.rays.size()]));
    state.counters["polygons"] = double(floor.polygons);
}
BENCHMARK(BM_ScanEveryPolygonWall);
BENCHMARK_COMPARE("BM_RaycastAcrossPolygons", "BM_ScanEveryPolygonWall", "<=0.1");
} // namespace
