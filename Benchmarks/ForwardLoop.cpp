// The forward loop's pass sort: 100k pass records ordered by the opaque comparator with the
// engine's sort (stable, as NaN distances leave the order partial) beside std::sort with the same
// comparator. Both results are checked before timing: each gives an order the comparator accepts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "Benchmarks/RenderLoopScene.h"
#include "Runtime/Cameras/ForwardRenderLoop.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

namespace
{
const size_t kPasses = 100000;

struct ForwardScene
{
    RenderNodeQueue queue{kMemTempJobAlloc};
    RenderObjectList objects = RenderObjectList(kMemTempJobAlloc);
    dynamic_array<ForwardRenderPassData> passes{kMemTempJobAlloc};

    ForwardScene()
    {
        std::mt19937 random(11);
        // Two passes per object: the first-pass bit and the pass index differ.
        const size_t objectCount = kPasses / 2;
        FillRenderLoopScene(
            queue, objects, objectCount, random,
            [&](size_t i, RenderNode&, RenderObjectData& object)
            {
                object.distance = -float(i % 500) - float(random() % 1000) * 0.001f;
                for (uint32_t p = 0; p < 2; ++p)
                    passes.push_back({nullptr, int32_t(i), p | (p == 0 ? uint32_t(kForwardPassFirstOfObject) : 0u)});
            });
    }
};

ForwardScene& GetForwardScene()
{
    static ForwardScene* s_Scene = new ForwardScene();
    return *s_Scene;
}

ForwardPassSorter MakeForwardSorter()
{
    ForwardScene& scene = GetForwardScene();
    return ForwardPassSorter{scene.objects.data(), &scene.queue, true, true};
}

bool SortedBy(const dynamic_array<ForwardRenderPassData>& passes, const ForwardPassSorter& sorter)
{
    for (size_t i = 1; i < passes.size(); ++i)
        if (sorter(passes[i], passes[i - 1]))
            return false;
    return true;
}

void BM_ForwardSortEngine(benchmark::State& state)
{
    ForwardScene& scene = GetForwardScene();
    dynamic_array<ForwardRenderPassData> copy(kMemTempJobAlloc);
    copy.assign(scene.passes.begin(), scene.passes.end());
    SortForwardPasses(copy, scene.objects, scene.queue, true, true);
    if (!SortedBy(copy, MakeForwardSorter()))
    {
        state.SkipWithError("the engine's sort gave an order the comparator refuses");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        copy.assign(scene.passes.begin(), scene.passes.end());
        state.ResumeTiming();
        SortForwardPasses(copy, scene.objects, scene.queue, true, true);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPasses));
}
BENCHMARK(BM_ForwardSortEngine)->Unit(benchmark::kMillisecond);

void BM_ForwardSortStdSort(benchmark::State& state)
{
    ForwardScene& scene = GetForwardScene();
    const ForwardPassSorter sorter = MakeForwardSorter();
    dynamic_array<ForwardRenderPassData> copy(kMemTempJobAlloc);
    copy.assign(scene.passes.begin(), scene.passes.end());
    std::sort(copy.begin(), copy.end(), sorter);
    if (!SortedBy(copy, sorter))
    {
        state.SkipWithError("std::sort gave an order the comparator refuses");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        copy.assign(scene.passes.begin(), scene.passes.end());
        state.ResumeTiming();
        std::sort(copy.begin(), copy.end(), sorter);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPasses));
}
BENCHMARK(BM_ForwardSortStdSort)->Unit(benchmark::kMillisecond);
} // namespace
