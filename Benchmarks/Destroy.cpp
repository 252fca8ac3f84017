// Main-thread time of destroying a 100,000-object hierarchy (25,000 game objects, each with a
// transform and two components) with the batch-delete thread freeing the objects, beside the same
// destruction deleting everything on the main thread (no thread running). Per object; the ratio is
// what is reported (at or below 1 is the aim).
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include "Benchmarks/CountedHierarchy.h"
#include "Benchmarks/ObjectModelStartup.h"

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
const int kGameObjects = 25000;
const int kObjects = kGameObjects * 4;

void Setup()
{
    static bool ready = false;
    if (ready)
        return;
    StartObjectModelWithMessages();
    ready = true;

    // Both forms free every object and leave the table as it was.
    for (bool threaded : {true, false})
    {
        if (threaded)
            InitializeBatchDelete();
        const size_t before = Object::GetLoadedObjectCount();
        s_Destructed = 0;
        GameObject* root = MakeCountedTree(kGameObjects, 10);
        DestroyObjectHighLevel(root);
        CleanupBatchDelete();
        if (Object::GetLoadedObjectCount() != before || s_Destructed.load() != 2 * kGameObjects)
        {
            fprintf(stderr, "Destroy: %zu objects left (expected %zu), %d destructors (expected %d)\n",
                    Object::GetLoadedObjectCount(), before, s_Destructed.load(), 2 * kGameObjects);
            abort();
        }
    }
}

void DestroyHierarchy(benchmark::State& state, bool threaded)
{
    Setup();
    if (threaded)
        InitializeBatchDelete();
    for (auto _ : state)
    {
        state.PauseTiming();
        GameObject* root = MakeCountedTree(kGameObjects, 10);
        // The thread has freed the previous hierarchy before the next is timed.
        while (HasBatchDeleteObjects())
            std::this_thread::yield();
        state.ResumeTiming();
        DestroyObjectHighLevel(root);
    }
    CleanupBatchDelete();
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_DestroyWithBatchThread(benchmark::State& state)
{
    DestroyHierarchy(state, true);
}
void BM_DestroyOnMainThread(benchmark::State& state)
{
    DestroyHierarchy(state, false);
}
BENCHMARK(BM_DestroyWithBatchThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_DestroyOnMainThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_DestroyWithBatchThread/iterations:20/real_time", "BM_DestroyOnMainThread/iterations:20/real_time",
                  "<=1.0");
