// The scripts' shared generator as the Random calls use it: 10^8 unit floats, and integer ranges,
// beside std::mt19937 with the standard uniform distributions doing the same job. Before timing,
// both sides are checked to stay in their ranges with a mean near the middle, and the engine's
// first words are checked against the generator's published recurrence for its seed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "Runtime/Core/Math/Random/rand.h"

namespace
{
// Draws per timed iteration, not in total: each benchmark runs this many inside one pass of its
// state loop and multiplies the iteration count by it when reporting items.
const int kCount = 100000000;
const int kCheckCount = 1000000;
// The range is half-open, -1000 up to but not including 1000, so it holds 2000 values with a mean
// of -0.5.
const int kRangeMin = -1000;
const int kRangeMax = 1000;

// Ends the whole program, so no timing is reported for a generator that failed its checks.
void Fail(const char* what)
{
    std::fprintf(stderr, "ScriptRandom: %s\n", what);
    std::exit(1);
}

template<class Draw>
void CheckUnitFloats(Draw draw, const char* side)
{
    double sum = 0.0;
    for (int i = 0; i < kCheckCount; ++i)
    {
        const float value = draw();
        // Written as a negated test so that a NaN, which fails both comparisons, is rejected too.
        // Exactly 1.0 is accepted.
        if (!(value >= 0.0f && value <= 1.0f))
            Fail(side);
        sum += value;
    }
    const double mean = sum / kCheckCount;
    if (mean < 0.49 || mean > 0.51)
        Fail(side);
}

template<class Draw>
void CheckRange(Draw draw, const char* side)
{
    double sum = 0.0;
    for (int i = 0; i < kCheckCount; ++i)
    {
        const int value = draw();
        if (value < kRangeMin || value >= kRangeMax)
            Fail(side);
        sum += value;
    }
    const double mean = sum / kCheckCount;
    // The bounds lie 4.5 either side of the expected -0.5. The mean of a million even draws strays
    // by about 0.58, so a sound generator stays well inside.
    if (mean < -5.0 || mean > 4.0)
        Fail(side);
}

// Called first by each benchmark, but the work is done once. It reseeds and advances the shared
// scripting generator, so a benchmark must set its own seed after this call, not before.
void CheckOnce()
{
    static bool checked = false;
    if (checked)
        return;
    checked = true;
    // xorshift128 from the seed's four words, written out here independently of the engine.
    uint32_t x = 12345, y = x * 1812433253U + 1, z = y * 1812433253U + 1, w = z * 1812433253U + 1;
    Rand& rand = GetScriptingRand();
    rand.SetSeed(12345);
    for (int i = 0; i < 16; ++i)
    {
        // The oldest word is mixed into t before the shift overwrites it; w then holds the newest
        // word. After four steps the seed's words have all left the state, so 16 steps also test
        // words built purely from generated ones.
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        if (rand.Get() != w)
            Fail("the engine's words differ from the recurrence");
    }
    CheckUnitFloats([&rand] { return rand.GetFloat(); }, "engine unit floats out of range or skewed");
    CheckRange([&rand] { return rand.GetIntRange(kRangeMin, kRangeMax); }, "engine range out of bounds or skewed");
    std::mt19937 peer(12345);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // The standard distribution includes both ends, so the upper bound is 999 to match the
    // engine's exclusive 1000.
    std::uniform_int_distribution<int> range(kRangeMin, kRangeMax - 1);
    CheckUnitFloats([&] { return unit(peer); }, "peer unit floats out of range or skewed");
    CheckRange([&] { return range(peer); }, "peer range out of bounds or skewed");
}

void BM_ScriptUnitFloats(benchmark::State& state)
{
    CheckOnce();
    Rand& rand = GetScriptingRand();
    rand.SetSeed(1);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kCount; ++i)
            sum += rand.GetFloat();
        // Makes the sum observable, so the compiler cannot drop the draws that feed it.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ScriptUnitFloats)->Unit(benchmark::kMillisecond);

void BM_Mt19937UnitFloats(benchmark::State& state)
{
    CheckOnce();
    std::mt19937 peer(1);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kCount; ++i)
            sum += unit(peer);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Mt19937UnitFloats)->Unit(benchmark::kMillisecond);

void BM_ScriptIntRange(benchmark::State& state)
{
    CheckOnce();
    Rand& rand = GetScriptingRand();
    rand.SetSeed(1);
    for (auto _ : state)
    {
        // Needs 64 bits: 10^8 draws of up to 1000 in size could reach 10^11.
        int64_t sum = 0;
        for (int i = 0; i < kCount; ++i)
            sum += rand.GetIntRange(kRangeMin, kRangeMax);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ScriptIntRange)->Unit(benchmark::kMillisecond);

void BM_Mt19937IntRange(benchmark::State& state)
{
    CheckOnce();
    std::mt19937 peer(1);
    std::uniform_int_distribution<int> range(kRangeMin, kRangeMax - 1);
    for (auto _ : state)
    {
        int64_t sum = 0;
        for (int i = 0; i < kCount; ++i)
            sum += range(peer);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_Mt19937IntRange)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_COMPARE("BM_ScriptUnitFloats", "BM_Mt19937UnitFloats", "<=1.0");
BENCHMARK_COMPARE("BM_ScriptIntRange", "BM_Mt19937IntRange", "<=1.0");
