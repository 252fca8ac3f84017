// The pre-pass loop's sort of 100k draw items: the engine's sort the loop uses (bounded scans, so it
// stays within the array whatever the comparator answers for unordered distances) beside the
// standard library's introsort with the same comparator. Each order is checked against the
// comparator before timing.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <random>

#include "Benchmarks/RenderLoopScene.h"
#include "Runtime/Cameras/PrePassRenderLoop.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Utilities/QSort.h"

namespace
{
const size_t kItems = 100000;

struct Scene
{
    RenderNodeQueue queue{kMemTempJobAlloc};
    RenderObjectList objects = RenderObjectList(kMemTempJobAlloc);

    Scene()
    {
        // The fixed seed gives the same 100,000 items on each run, so the two sorts are timed on
        // the same input.
        std::mt19937 random(11);
        FillRenderLoopScene(queue, objects, kItems, random,
                            [&](size_t i, RenderNode&, RenderObjectData& object)
                            {
                                object.subShaderIndex = -1;
                                // Depths repeat every 500 items, so 200 items share each one:
                                // items 7 and 507 both get depth 7.
                                object.cameraDepth = float(i % 500);
                                // The distance is the negated depth less a jitter of 0 to 0.999,
                                // so an item at depth 7 lands between about -7.999 and -7.
                                object.distance = -object.cameraDepth - float(random() % 1000) * 0.001f;
                            });
    }
};

Scene& GetScene()
{
    // Built on the first call and never deleted, so no destructor runs for it at exit and the
    // sorters' pointer to its queue stays valid.
    static Scene* s_Scene = new Scene();
    return *s_Scene;
}

RenderPrePassObjectSorter MakeSorter()
{
    RenderPrePassObjectSorter sorter;
    sorter.queue = &GetScene().queue;
    sorter.roughFrontToBack = true;
    return sorter;
}

template<bool Engine>
void BM_PrePassSort(benchmark::State& state)
{
    const RenderPrePassObjectSorter sorter = MakeSorter();
    RenderObjectList copy(kMemTempJobAlloc);
    const auto sort = [&]
    {
        if (Engine)
            qsort_internal_sort(copy.begin(), copy.end(), sorter);
        else
            std::sort(copy.begin(), copy.end(), sorter);
    };
    // The sort works on a copy because the shared list has to keep its unsorted order for later
    // runs.
    copy.assign(GetScene().objects.begin(), GetScene().objects.end());
    sort();
    if (!SortedBy(copy, sorter))
    {
        state.SkipWithError("the sort gave an order the comparator refuses");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        // Refilled with the clock stopped. Without it, each iteration after the first would time a
        // sort of already sorted items.
        copy.assign(GetScene().objects.begin(), GetScene().objects.end());
        state.ResumeTiming();
        sort();
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kItems));
}
// The plain wrappers give the two template instances the names that the comparison at the end
// refers to.
void BM_PrePassSortLoop(benchmark::State& state)
{
    BM_PrePassSort<true>(state);
}
BENCHMARK(BM_PrePassSortLoop)->Unit(benchmark::kMillisecond);

void BM_PrePassSortIntrosort(benchmark::State& state)
{
    BM_PrePassSort<false>(state);
}
BENCHMARK(BM_PrePassSortIntrosort)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_COMPARE("BM_PrePassSortLoop", "BM_PrePassSortIntrosort", "<=1.0");
