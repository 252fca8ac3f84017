// One crowd step of 1,000 agents crossing a plaza of 60 x 60 unit cells (a wall across the middle
// with two gaps) with 1, 2 and 8 workers, beside the same step whose job stages run under
// tbb::parallel_for over the same slices. Both sides step identical crowds and must end with the
// same positions before anything is timed. Every 100 steps the crowds are made anew, untimed, so
// that the agents stay on their way.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include "Benchmarks/JobWorkers.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Navigation/NavMeshManager.h"
#include "Runtime/Navigation/ObstacleAvoidance.h"
#include "Runtime/Navigation/ProximityGrid.h"
#include "Tests/Support/NavMeshTileWriter.h"

namespace
{
constexpr int kPlazaCells = 60;
constexpr int kCrowdAgents = 1000;
constexpr int kStepsPerCrowd = 100;
constexpr float kStep = 1.0F / 60.0F;

// The plaza's mesh and crowd; agents in a 40 x 25 block on the west side bound for the east side.
struct Plaza
{
    NavMeshManager manager;
    bool ready = false;

    Plaza()
    {
        NavMeshGridTile grid;
        grid.cellsX = grid.cellsZ = kPlazaCells;
        grid.walkable = [](int i, int j) { return i != kPlazaCells / 2 || (j > 10 && j < 16) || (j > 44 && j < 50); };
        const dtNavMeshParams params = {float(kPlazaCells), 2.0F, 0.5F, 0.4F, 0.1F};
        if (!manager.InitializeNavMeshSystems(params, {WriteNavMeshGridTile(grid)}))
            return;
        dtCrowd& crowd = *manager.GetCrowd();
        // Paths come at the pace the measurements were first taken at.
        crowd.setSearchBudget(4096);
        for (int a = 0; a < kCrowdAgents; ++a)
        {
            const float position[3] = {1.0F + 0.7F * float(a % 40), 0.0F, 1.0F + 2.3F * float(a / 40)};
            dtCrowdAgentParams agentParams;
            agentParams.radius = 0.3F;
            dtCrowdHandle handle = -1;
            crowd.addAgent(&handle, position, agentParams);
            const float target[3] = {float(kPlazaCells) - position[0], 0.0F, float(kPlazaCells) - position[2]};
            if (handle < 0 || !crowd.requestMoveTarget(handle, target))
                return;
        }
        ready = true;
    }
};

// The same stage bodies over the same slices; only the scheduler differs.
void RunStageUnderTbb(void* context, CrowdInfo& info, int jobs, void (*job)(void*, unsigned))
{
    tbb::task_arena& arena = *static_cast<tbb::task_arena*>(context);
    arena.execute(
        [&]
        {
            tbb::parallel_for(
                tbb::blocked_range<int>(0, jobs, 1),
                [&](const tbb::blocked_range<int>& r)
                {
                    for (int j = r.begin(); j < r.end(); ++j)
                        job(&info, unsigned(j));
                },
                tbb::simple_partitioner());
        });
}

std::vector<float> Positions(const dtCrowd& crowd)
{
    std::vector<float> positions;
    for (int a = 0; a < kCrowdAgents; ++a)
        positions.insert(positions.end(), crowd.getAgent(a)->position, crowd.getAgent(a)->position + 3);
    return positions;
}

bool SidesAgree(int workers)
{
    UseJobWorkers(workers);
    tbb::task_arena arena(workers + 1);
    Plaza engine, peer;
    if (!engine.ready || !peer.ready)
        return false;
    peer.manager.GetCrowd()->SetStageRunner(&RunStageUnderTbb, &arena);
    for (int step = 0; step < 20; ++step)
    {
        engine.manager.GetCrowd()->update(kStep);
        peer.manager.GetCrowd()->update(kStep);
    }
    const std::vector<float> a = Positions(*engine.manager.GetCrowd()), b = Positions(*peer.manager.GetCrowd());
    const bool agree = std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
    if (!agree)
        std::fprintf(stderr, "positions differ with %d workers\n", workers);
    return agree;
}

void StepCrowds(benchmark::State& state, bool underTbb)
{
    const int workers = int(state.range(0));
    if (!SidesAgree(workers))
    {
        state.SkipWithError("the engine's and the peer's positions differ");
        return;
    }
    UseJobWorkers(workers);
    tbb::task_arena arena(workers + 1);
    std::unique_ptr<Plaza> plaza;
    int steps = kStepsPerCrowd;
    for (auto _ : state)
    {
        if (steps == kStepsPerCrowd)
        {
            state.PauseTiming();
            plaza.reset();
            plaza = std::make_unique<Plaza>();
            if (underTbb)
                plaza->manager.GetCrowd()->SetStageRunner(&RunStageUnderTbb, &arena);
            steps = 0;
            state.ResumeTiming();
        }
        plaza->manager.GetCrowd()->update(kStep);
        ++steps;
        benchmark::DoNotOptimize(plaza->manager.GetCrowd()->getAgent(0)->position);
    }
}

void BM_CrowdUpdate_Engine(benchmark::State& state)
{
    StepCrowds(state, false);
}

void BM_CrowdUpdate_Tbb(benchmark::State& state)
{
    StepCrowds(state, true);
}

// The neighbour search of one step: 1,000 agents of radius 0.3 entered into the proximity grid by
// their boxes and each asked for the ids within its query range of 2.4, beside a scan of every agent's
// box for each (the same cells covered, so the same ids). The cells are of the range's size, as the
// crowd's come out for agents walking at full speed, and the queries use the marks the crowd's
// neighbour jobs use. Both answer alike before anything is timed.
constexpr float kNeighbourCell = 2.4F;
constexpr float kNeighbourRange = 2.4F;

struct NeighbourField
{
    std::vector<float> rects; // 4 a agent
    std::vector<float> ranges;

    NeighbourField()
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> coordinate(0.0F, float(kPlazaCells));
        for (int a = 0; a < kCrowdAgents; ++a)
        {
            const float x = coordinate(random), z = coordinate(random);
            rects.insert(rects.end(), {x - 0.3F, z - 0.3F, x + 0.3F, z + 0.3F});
            ranges.insert(ranges.end(),
                          {x - kNeighbourRange, z - kNeighbourRange, x + kNeighbourRange, z + kNeighbourRange});
        }
    }
};

int NeighbourCell(float v)
{
    return int(std::floor(v / kNeighbourCell));
}

// Every agent's neighbours by grid, appended agent after agent.
void GridNeighbours(dtProximityGrid& grid, dtProximityMarks& marks, const NeighbourField& field,
                    std::vector<uint16_t>& out)
{
    grid.clear();
    grid.resetCellSize(kNeighbourCell, kNeighbourCell);
    for (int a = 0; a < kCrowdAgents; ++a)
        grid.addItem(uint16_t(a), &field.rects[size_t(a) * 4]);
    out.clear();
    uint16_t ids[64];
    for (int a = 0; a < kCrowdAgents; ++a)
    {
        const int n = grid.queryItems(&field.ranges[size_t(a) * 4], ids, 64, &marks);
        out.insert(out.end(), ids, ids + n);
        out.push_back(0xFFFF);
    }
}

// The boxes' cells are taken once per step, as the grid takes them once when it is filled.
void ScanNeighbours(const NeighbourField& field, std::vector<int>& cells, std::vector<uint16_t>& out)
{
    cells.resize(size_t(kCrowdAgents) * 4);
    for (size_t i = 0; i < cells.size(); ++i)
        cells[i] = NeighbourCell(field.rects[i]);
    out.clear();
    for (int a = 0; a < kCrowdAgents; ++a)
    {
        const float* q = &field.ranges[size_t(a) * 4];
        const int qx0 = NeighbourCell(q[0]), qy0 = NeighbourCell(q[1]), qx1 = NeighbourCell(q[2]),
                  qy1 = NeighbourCell(q[3]);
        for (int b = 0; b < kCrowdAgents; ++b)
        {
            const int* r = &cells[size_t(b) * 4];
            if (r[0] <= qx1 && r[2] >= qx0 && r[1] <= qy1 && r[3] >= qy0)
                out.push_back(uint16_t(b));
        }
        out.push_back(0xFFFF);
    }
}

// The same ids for every agent, whatever their order.
bool NeighboursAgree(std::vector<uint16_t> a, std::vector<uint16_t> b)
{
    const auto sortEach = [](std::vector<uint16_t>& list)
    {
        auto from = list.begin();
        for (auto it = list.begin(); it != list.end(); ++it)
            if (*it == 0xFFFF)
            {
                std::sort(from, it);
                from = it + 1;
            }
    };
    sortEach(a);
    sortEach(b);
    return a == b;
}

void BM_ProximityNeighbours_Grid(benchmark::State& state)
{
    NavMeshManager manager; // the navigation heap the grid's pools come from
    const NeighbourField field;
    dtProximityGrid grid;
    dtProximityMarks marks;
    std::vector<uint16_t> found, scanned;
    std::vector<int> cells;
    if (!grid.init(kCrowdAgents * 8) || !marks.reserve(kCrowdAgents))
    {
        state.SkipWithError("no memory for the grid");
        return;
    }
    GridNeighbours(grid, marks, field, found);
    ScanNeighbours(field, cells, scanned);
    if (!NeighboursAgree(found, scanned))
    {
        state.SkipWithError("the grid's and the scan's neighbours differ");
        return;
    }
    for (auto _ : state)
    {
        GridNeighbours(grid, marks, field, found);
        benchmark::DoNotOptimize(found.data());
    }
}

void BM_ProximityNeighbours_Scan(benchmark::State& state)
{
    const NeighbourField field;
    std::vector<uint16_t> scanned;
    std::vector<int> cells;
    for (auto _ : state)
    {
        ScanNeighbours(field, cells, scanned);
        benchmark::DoNotOptimize(scanned.data());
    }
}

// One agent's velocity chosen among 6 neighbours closing in, with the richest sampling (7 divisions,
// 3 rings, depth 3).
void BM_AvoidanceSample_SixNeighbours(benchmark::State& state)
{
    dtObstacleAvoidanceQuery query;
    const dtObstacleAvoidanceParams params;
    const float position[3] = {0, 0, 0}, velocity[3] = {1.5F, 0, 0}, desired[3] = {2.0F, 0, 0};
    int samples = 0;
    for (auto _ : state)
    {
        query.reset(position, 0.3F, 2.0F);
        for (int n = 0; n < 6; ++n)
        {
            const float angle = 6.2831853F * float(n) / 6.0F;
            const float at[3] = {2.0F * std::cos(angle), 0, 2.0F * std::sin(angle)};
            const float towards[3] = {-0.5F * std::cos(angle), 0, -0.5F * std::sin(angle)};
            query.addCircle(at, 0.3F, 0.5F, towards, towards);
        }
        float chosen[3];
        samples = query.sampleVelocityAdaptive(velocity, desired, 2.0F, chosen, 2.0F, params);
        benchmark::DoNotOptimize(chosen);
    }
    state.counters["samples"] = double(samples);
}

BENCHMARK(BM_ProximityNeighbours_Grid)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProximityNeighbours_Scan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AvoidanceSample_SixNeighbours)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_CrowdUpdate_Engine)->Arg(1)->Arg(2)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrowdUpdate_Tbb)->Arg(1)->Arg(2)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace

// The same stage functions over the same slices on both sides; only who runs the slices differs:
// at or better than the task scheduler at every worker count.
BENCHMARK_COMPARE("BM_CrowdUpdate_Engine", "BM_CrowdUpdate_Tbb", "<=1.0");
// The grid finds each agent's neighbours among the few cells its range covers (0.045-0.047 of the
// scan over runs, whose box cells are taken once a step).
BENCHMARK_COMPARE("BM_ProximityNeighbours_Grid", "BM_ProximityNeighbours_Scan", "<=0.05");
