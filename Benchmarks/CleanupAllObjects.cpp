// The player's final destruction of every object over a world of 100,000 objects (2,500 trees of
// ten game objects, each with a transform and two components), beside destroying the same world
// directly from a list of its roots, and beside the world destruction of a single scene load (which,
// like the final one, finds the game objects in the object table first). All on the main thread;
// per object. The ratio is what is reported (within 1.2 is the aim).
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include "Benchmarks/CountedHierarchy.h"
#include "Benchmarks/ObjectModelStartup.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/PlayerCleanup.h"
#include "Runtime/Player/SaveAndLoadHelper.h"

namespace
{
const int kTrees = 2500;
const int kTreeSize = 10;
const int kGameObjects = kTrees * kTreeSize;
const int kObjects = kGameObjects * 4;

// The roots of the world made.
std::vector<GameObject*> MakeWorld()
{
    std::vector<GameObject*> roots;
    for (int t = 0; t < kTrees; ++t)
        roots.push_back(MakeCountedTree(kTreeSize, 3));
    return roots;
}

void DestroyDirectly(const std::vector<GameObject*>& roots)
{
    for (GameObject* root : roots)
        DestroyObjectHighLevel(root);
}

void Setup()
{
    static bool ready = false;
    if (ready)
        return;
    StartObjectModelWithMessages();
    ready = true;
    // Both ways free every object of the world and leave nothing in the table.
    for (bool cleanup : {true, false})
    {
        s_Destructed = 0;
        const std::vector<GameObject*> roots = MakeWorld();
        if (cleanup)
            CleanupAllObjects();
        else
            DestroyDirectly(roots);
        if (Object::GetLoadedObjectCount() != 0 || s_Destructed.load() != 2 * kGameObjects)
        {
            fprintf(stderr, "CleanupAllObjects: %zu objects left, %d destructors (expected %d)\n",
                    Object::GetLoadedObjectCount(), s_Destructed.load(), 2 * kGameObjects);
            abort();
        }
    }
}

void BM_CleanupAllObjects(benchmark::State& state)
{
    Setup();
    for (auto _ : state)
    {
        state.PauseTiming();
        MakeWorld();
        state.ResumeTiming();
        CleanupAllObjects();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_DestroyRootsDirectly(benchmark::State& state)
{
    Setup();
    for (auto _ : state)
    {
        state.PauseTiming();
        const std::vector<GameObject*> roots = MakeWorld();
        state.ResumeTiming();
        DestroyDirectly(roots);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

// The world destruction of a single scene load: the scene's game objects found in the object
// table, their roots destroyed, then the rest.
void BM_DestroyWorldObjects(benchmark::State& state)
{
    Setup();
    for (auto _ : state)
    {
        state.PauseTiming();
        MakeWorld();
        state.ResumeTiming();
        dynamic_array<int> ids(kMemTempAlloc);
        CollectWorldObjects(ids);
        DestroyWorldObjects(ids);
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

BENCHMARK(BM_CleanupAllObjects)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_DestroyRootsDirectly)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_DestroyWorldObjects)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_CleanupAllObjects/iterations:20/real_time", "BM_DestroyRootsDirectly/iterations:20/real_time",
                  "<=1.2");
// Both find the world's game objects in the object table and destroy them; the final destruction also
// looks for roots a second time (persistent ones) and walks the table again in its deletion passes for
// whatever is left: a few walks of the table beside destroying 100,000 objects, at most a tenth more.
BENCHMARK_COMPARE("BM_CleanupAllObjects/iterations:20/real_time", "BM_DestroyWorldObjects/iterations:20/real_time",
                  "<=1.1");
