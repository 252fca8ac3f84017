// The nearest wall on a mesh of 64 tiles (8 x 8 tiles of 4 x 4 unit cells, every fifth cell a hole)
// from points a cell or two from a wall: the query's best-first walk pruned by the best wall so far,
// beside a scan of every wall edge of every tile. Before anything is timed both must give the same
// distance for every point. Then 1,000 box hulls cut from a square polygon: the carving mesh's cut,
// subtraction and merge beside a plain Sutherland-Hodgman clip of the same square by the same planes.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/NavMeshFloors.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "Runtime/Navigation/DynamicMesh.h"

namespace
{
const int kTilesPerSide = 8;
const int kCells = 4;

bool Hole(int x, int z)
{
    return (x * 7 + z * 3) % 5 == 0;
}

struct Floor
{
    std::vector<std::vector<uint8_t>> blocks;
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    std::vector<std::pair<dtNavRef, Vector3f>> points;
    // Every wall edge: (a.x, a.z, b.x, b.z).
    std::vector<float> walls;
    bool ready = false;

    Floor()
    {
        UseEngineNavMeshAllocation();
        blocks = GridTileBlocks(kTilesPerSide, kCells, Hole);
        if (!MakeMeshAndQuery(blocks, float(kCells), mesh, query))
            return;
        const dtQueryFilter filter;
        AppendWallEdges(*mesh, walls);
        std::mt19937 random(5);
        const float size = float(kTilesPerSide * kCells);
        std::uniform_real_distribution<float> coordinate(0.0f, size);
        const float half[3] = {0.1f, 1.0f, 0.1f};
        while (points.size() < 256)
        {
            const float p[3] = {coordinate(random), 0.0f, coordinate(random)};
            dtNavRef ref = 0;
            float nearest[3];
            if (Hole(int(p[0]), int(p[2])) || dtStatusFailed(query->findNearestPoly(p, half, &filter, &ref, nearest)) ||
                ref == 0)
                continue;
            points.push_back({ref, Vector3f(p[0], p[1], p[2])});
        }
        ready = true;
    }

    float BruteForce(const Vector3f& p) const
    {
        float best = 3.4028235e38f;
        for (size_t w = 0; w < walls.size(); w += 4)
        {
            const float ax = walls[w], az = walls[w + 1], dx = walls[w + 2] - ax, dz = walls[w + 3] - az;
            const float l = dx * dx + dz * dz;
            float t = l > 0.0f ? ((p.x - ax) * dx + (p.z - az) * dz) / l : 0.0f;
            t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
            const float ex = ax + dx * t - p.x, ez = az + dz * t - p.z;
            best = std::min(best, ex * ex + ez * ez);
        }
        return std::sqrt(best);
    }
};

Floor& TheFloor()
{
    static Floor floor;
    return floor;
}

bool CheckFloor(benchmark::State& state)
{
    static const bool equal = []
    {
        Floor& floor = TheFloor();
        if (!floor.ready)
            return false;
        const dtQueryFilter filter;
        for (const auto& [ref, p] : floor.points)
        {
            float distance = 0.0f, hit[3], normal[3];
            if (floor.query->findDistanceToWall(ref, &p.x, &filter, &distance, hit, normal, nullptr) != kNavSuccess ||
                std::fabs(distance - floor.BruteForce(p)) > 1e-4f)
            {
                fprintf(stderr, "NavQueries: wall distance %f, scan %f at %f %f\n", distance, floor.BruteForce(p), p.x,
                        p.z);
                return false;
            }
        }
        return true;
    }();
    if (!equal)
        state.SkipWithError("the wall query and the scan disagree");
    return equal;
}

void BM_FindDistanceToWall(benchmark::State& state)
{
    if (!CheckFloor(state))
        return;
    Floor& floor = TheFloor();
    const dtQueryFilter filter;
    size_t i = 0;
    for (auto _ : state)
    {
        const auto& [ref, p] = floor.points[i++ % floor.points.size()];
        float distance = 0.0f, hit[3], normal[3];
        floor.query->findDistanceToWall(ref, &p.x, &filter, &distance, hit, normal, nullptr);
        benchmark::DoNotOptimize(distance);
    }
}
BENCHMARK(BM_FindDistanceToWall);

void BM_ScanEveryWallEdge(benchmark::State& state)
{
    if (!CheckFloor(state))
        return;
    Floor& floor = TheFloor();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(floor.BruteForce(floor.points[i++ % floor.points.size()].second));
}
BENCHMARK(BM_ScanEveryWallEdge);
BENCHMARK_COMPARE("BM_FindDistanceToWall", "BM_ScanEveryWallEdge", "<=0.05");

// 1,000 boxes of 0.5 to 1.5 units, turned, inside a square of 4 units.
std::vector<DynamicMesh::Hull> Hulls()
{
    std::vector<DynamicMesh::Hull> hulls;
    std::mt19937 random(9);
    std::uniform_real_distribution<float> centre(0.5f, 3.5f), size(0.25f, 0.75f), angle(0.0f, 3.14159f);
    for (int h = 0; h < 1000; ++h)
    {
        const float cx = centre(random), cz = centre(random), a = angle(random), s = size(random);
        DynamicMesh::Hull hull;
        for (int k = 0; k < 4; ++k)
        {
            const float nx = std::cos(a + 1.5707963f * float(k)), nz = std::sin(a + 1.5707963f * float(k));
            hull.push_back(DynamicMesh::Plane{Vector3f(nx, 0, nz), -(nx * cx + nz * cz) - s});
        }
        hulls.push_back(hull);
    }
    return hulls;
}

void BM_CarveHullsFromSquare(benchmark::State& state)
{
    // Both carving rows run with the engine's memory set up, as the wall rows leave it, so that the
    // plain clip's vectors cost the same whichever rows a run selects.
    UseEngineNavMeshAllocation();
    // Each cut's list of one hull is made before the timing, as the plain clip's hulls are.
    std::vector<std::vector<DynamicMesh::Hull>> cuts;
    for (const DynamicMesh::Hull& hull : Hulls())
        cuts.push_back(std::vector<DynamicMesh::Hull>{hull});
    const Vector3f square[4] = {Vector3f(0, 0, 0), Vector3f(0, 0, 4), Vector3f(4, 0, 4), Vector3f(4, 0, 0)};
    for (auto _ : state)
    {
        int pieces = 0;
        for (const std::vector<DynamicMesh::Hull>& cut : cuts)
        {
            DynamicMesh mesh(4.0f / 16384.0f);
            mesh.Reserve(32, 16);
            mesh.AddPolygon(square, 4, 0);
            mesh.ClipPolys(cut);
            pieces += mesh.PolygonCount();
        }
        benchmark::DoNotOptimize(pieces);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_CarveHullsFromSquare)->Unit(benchmark::kMicrosecond);

// The square clipped to the inside of each plane of the hull in turn (the inside part only).
void BM_SutherlandHodgmanSameCuts(benchmark::State& state)
{
    UseEngineNavMeshAllocation();
    const std::vector<DynamicMesh::Hull> hulls = Hulls();
    for (auto _ : state)
    {
        size_t corners = 0;
        for (const DynamicMesh::Hull& hull : hulls)
        {
            std::vector<Vector3f> polygon = {Vector3f(0, 0, 0), Vector3f(0, 0, 4), Vector3f(4, 0, 4),
                                             Vector3f(4, 0, 0)};
            std::vector<Vector3f> out;
            for (const DynamicMesh::Plane& plane : hull)
            {
                out.clear();
                for (size_t c = 0, p = polygon.size() - 1; c < polygon.size(); p = c++)
                {
                    const float dp = Dot(plane.normal, polygon[p]) + plane.d;
                    const float dc = Dot(plane.normal, polygon[c]) + plane.d;
                    if ((dp < 0.0f) != (dc < 0.0f))
                        out.push_back(polygon[p] + (polygon[c] - polygon[p]) * (dp / (dp - dc)));
                    if (dc < 0.0f)
                        out.push_back(polygon[c]);
                }
                polygon.swap(out);
            }
            corners += polygon.size();
        }
        benchmark::DoNotOptimize(corners);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000);
}
BENCHMARK(BM_SutherlandHodgmanSameCuts)->Unit(benchmark::kMicrosecond);
BENCHMARK_COMPARE("BM_CarveHullsFromSquare", "BM_SutherlandHodgmanSameCuts", "<=1.5");
} // namespace
