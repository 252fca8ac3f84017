// The player's clock beside the system call it reads, on 1 and 4 threads.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <time.h>

#include "Runtime/Core/Threads/TimeSinceStartup.h"

namespace
{
double ReadMonotonic()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void BM_GetTimeSinceStartup(benchmark::State& state)
{
    // Both clocks must advance at the same rate before they are compared.
    const double startA = GetTimeSinceStartup(), startB = ReadMonotonic();
    volatile double sink = 0;
    for (int i = 0; i < 1000000; ++i)
        sink = sink + 1.0;
    const double ratio = (GetTimeSinceStartup() - startA) / (ReadMonotonic() - startB);
    if (ratio < 0.9 || ratio > 1.1)
        state.SkipWithError("the clock does not follow the monotonic clock");
    for (auto _ : state)
        benchmark::DoNotOptimize(GetTimeSinceStartup());
}

void BM_ClockGettimeMonotonic(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadMonotonic());
}
}

BENCHMARK(BM_GetTimeSinceStartup)->Threads(1)->Threads(4);
BENCHMARK(BM_ClockGettimeMonotonic)->Threads(1)->Threads(4);

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The clock reads the same system clock and also subtracts the start and keeps its thread's last
// reading (so that it never goes back): a few instructions beside a 33 ns call.
BENCHMARK_COMPARE("BM_GetTimeSinceStartup", "BM_ClockGettimeMonotonic", "<=1.05");
