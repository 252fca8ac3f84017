// One crowd step of 1,000 agents crossing a plaza of 60 x 60 unit cells (a wall across the middle
// with two gaps) with 1, 2 and 8 workers, beside the same step whose job stages run under
// tbb::parallel_for over the same slices. Both sides step identical crowds and must end with the
// same positions before anything is timed. Every 100 steps the crowds are made anew, untimed, so
// that the agents stay on their way.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include "Benchmarks/JobWorkers.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Navigation/NavMeshManager.h"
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

BENCHMARK(BM_CrowdUpdate_Engine)->Arg(1)->Arg(2)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CrowdUpdate_Tbb)->Arg(1)->Arg(2)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace

// The same stage functions over the same slices on both sides; only who runs the slices differs:
// at or better than the task scheduler at every worker count.
BENCHMARK_COMPARE("BM_CrowdUpdate_Engine", "BM_CrowdUpdate_Tbb", "<=1.0");
