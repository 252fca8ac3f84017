// The GI runtime's scene-change differencing: the additions and removals between two sorted sets of
// 10,000 system hashes that share nine in ten, as the runtime manager computes them each time the
// loaded scenes change, beside two std::set_difference calls over sorted vectors of the same
// hashes. Both answers are compared before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

#include "Runtime/GI/Enlighten/SortedHashArray.h"

namespace
{
constexpr int kHashes = 10000;

// Orders by the first 64-bit word and falls back to the second only on a tie, so (1, 9) comes
// before (2, 0) and (2, 0) before (2, 5).
bool KeyBefore(const Hash128& a, const Hash128& b)
{
    return a.hashData.u64[0] != b.hashData.u64[0] ? a.hashData.u64[0] < b.hashData.u64[0]
                                                  : a.hashData.u64[1] < b.hashData.u64[1];
}

struct HashSets
{
    std::vector<Hash128> current, wanted;
};

// Built once, on the first call, from a fixed seed, so both benchmarks difference the same data
// and neither times its making.
const HashSets& GetHashSets()
{
    static const HashSets sets = []
    {
        HashSets made;
        std::mt19937_64 random(0x6415);
        for (int i = 0; i < kHashes; ++i)
        {
            // At i = 0, 10, 20 and so on this hash goes into current alone and wanted gets a fresh
            // one, which gives 1,000 removals and 1,000 additions unless random values collide.
            const Hash128 shared(random(), random());
            made.current.push_back(shared);
            // One in ten differs between the two sets.
            made.wanted.push_back(i % 10 == 0 ? Hash128(random(), random()) : shared);
        }
        // std::set_difference needs both ranges sorted by the comparator it is given, and the
        // hashes are drawn in random order.
        std::sort(made.current.begin(), made.current.end(), KeyBefore);
        std::sort(made.wanted.begin(), made.wanted.end(), KeyBefore);
        return made;
    }();
    return sets;
}

void PeerDifference(const HashSets& sets, std::vector<Hash128>& add, std::vector<Hash128>& remove)
{
    // Clearing keeps the vectors' capacity, so repeated calls with the same sets stop allocating
    // after the first.
    add.clear();
    remove.clear();
    // What current has and wanted lacks is to be removed; the second call swaps the ranges to find
    // what is to be added.
    std::set_difference(sets.current.begin(), sets.current.end(), sets.wanted.begin(), sets.wanted.end(),
                        std::back_inserter(remove), KeyBefore);
    std::set_difference(sets.wanted.begin(), sets.wanted.end(), sets.current.begin(), sets.current.end(),
                        std::back_inserter(add), KeyBefore);
}

void BM_GIHashSetDifference_Engine(benchmark::State& state)
{
    const HashSets& sets = GetHashSets();
    SortedHashArray<Hash128> current, wanted;
    for (const Hash128& hash : sets.current)
        current.push_back(hash);
    for (const Hash128& hash : sets.wanted)
        wanted.push_back(hash);
    std::vector<Hash128> add, remove;
    PeerDifference(sets, add, remove);
    {
        JobArray<Hash128, Hash128> out;
        CompareHashes(current, wanted, out);
        // The four-iterator std::equal also compares lengths, so a missing, extra or differently
        // ordered hash fails the check.
        if (!std::equal(add.begin(), add.end(), out.m_Add.begin(), out.m_Add.end()) ||
            !std::equal(remove.begin(), remove.end(), out.m_Remove.begin(), out.m_Remove.end()))
            return state.SkipWithError("the differences disagree with std::set_difference");
    }
    for (auto _ : state)
    {
        // A new result is made in each iteration, so its construction and destruction count in the
        // engine's time, while the peer reuses its two vectors.
        JobArray<Hash128, Hash128> out;
        benchmark::DoNotOptimize(CompareHashes(current, wanted, out));
        benchmark::DoNotOptimize(out.m_Add.data());
    }
    // Items are the input hashes of both sets, 20,000 per iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * kHashes);
}
BENCHMARK(BM_GIHashSetDifference_Engine)->Unit(benchmark::kMicrosecond);

void BM_GIHashSetDifference_StdSetDifference(benchmark::State& state)
{
    const HashSets& sets = GetHashSets();
    std::vector<Hash128> add, remove;
    for (auto _ : state)
    {
        PeerDifference(sets, add, remove);
        benchmark::DoNotOptimize(add.data());
        benchmark::DoNotOptimize(remove.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 2 * kHashes);
}
BENCHMARK(BM_GIHashSetDifference_StdSetDifference)->Unit(benchmark::kMicrosecond);
} // namespace

// These strings repeat the benchmark function names, so renaming a function means changing them
// here too.
BENCHMARK_COMPARE("BM_GIHashSetDifference_Engine", "BM_GIHashSetDifference_StdSetDifference", "<=1.0");
