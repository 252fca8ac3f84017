// The radix sorter beside std::stable_sort over the same 10^6 float keys (both computing the
// permutation), checked to give the same key order before it times anything. The mesh
// decompression and stripping peers of the plan (a vertex codec and a stripper library) are not
// installed, so only the sorter has a peer yet.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "Runtime/Meshes/RadixSorter.h"

namespace
{
const size_t kKeys = 1000000;

const std::vector<float>& Keys()
{
    static const std::vector<float> keys = []
    {
        std::vector<float> k(kKeys);
        std::mt19937 rng(17);
        std::uniform_real_distribution<float> dist(-1e4F, 1e4F);
        for (float& x : k)
            x = dist(rng);
        return k;
    }();
    return keys;
}

void StableSortOrder(const std::vector<float>& keys, std::vector<uint32_t>& order)
{
    std::iota(order.begin(), order.end(), 0U);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
}

bool SameKeyOrder()
{
    const std::vector<float>& keys = Keys();
    std::vector<uint32_t> order(kKeys);
    StableSortOrder(keys, order);
    RadixSorter sorter;
    const uint32_t* radix = sorter.Sort(keys.data(), uint32_t(kKeys)).GetIndices();
    for (size_t i = 0; i < kKeys; ++i)
    {
        if (keys[radix[i]] != keys[order[i]])
            return false;
    }
    return true;
}

void BM_RadixSorterFloats(benchmark::State& state)
{
    if (!SameKeyOrder())
    {
        state.SkipWithError("the radix order differs from std::stable_sort's");
        return;
    }
    const std::vector<float>& keys = Keys();
    for (auto _ : state)
    {
        RadixSorter sorter; // a fresh sorter, so that no call starts from a sorted list
        benchmark::DoNotOptimize(sorter.Sort(keys.data(), uint32_t(kKeys)).GetIndices());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kKeys));
}
BENCHMARK(BM_RadixSorterFloats)->Unit(benchmark::kMillisecond);

void BM_StableSortFloats(benchmark::State& state)
{
    const std::vector<float>& keys = Keys();
    std::vector<uint32_t> order(kKeys);
    for (auto _ : state)
    {
        StableSortOrder(keys, order);
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kKeys));
}
BENCHMARK(BM_StableSortFloats)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_RadixSorterFloats", "BM_StableSortFloats", "<=0.3333");
