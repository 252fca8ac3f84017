// The engine job system beside TBB in the same run: the latency of one empty job from scheduling to
// completion (beside a task group's run and wait), 10^6 tiny jobs in one for-each group (beside a
// parallel for of grain 1), and a parallel for over 10^7 floats split with
// ConfigureBlockRangesWithMinIndicesPerJob (beside TBB's parallel_for with its own partitioner).
// Both sides compute the same result, checked before timing.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_group.h>

#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Jobs/JobSystem.h"

namespace
{
constexpr size_t kFloatCount = 10000000;

// The job system and a TBB arena with the same number of threads (workers plus the caller).
struct Setup
{
    // The job system has to exist before its thread count is read for the TBB limit below.
    Setup()
    {
        CreateJobSystem();
        // TBB's limit counts the calling thread too, hence the + 1: 7 workers give a limit of 8.
        // The limit holds only while this object lives, so it is kept for the whole run and not
        // deleted.
        control = new tbb::global_control(tbb::global_control::max_allowed_parallelism, GetJobQueueThreadCount() + 1);
    }
    tbb::global_control* control;
};
Setup& Environment()
{
    // Built on the first call only; later calls return the same object, so the job system is
    // created once however many benchmarks run.
    static Setup setup;
    return setup;
}

// Works in place on the half-open range [begin, end). Applied again and again it settles near
// 2.35, where x = sqrt(1.5x + 2), so data that is reused over many iterations neither overflows
// nor turns into NaN.
void Transform(float* data, size_t begin, size_t end)
{
    for (size_t i = begin; i < end; ++i)
        data[i] = std::sqrt(data[i] * 1.5f + 2.0f);
}

struct ParallelData
{
    float* data;
    // One block per job index. The array has the fixed maximum size, so the whole job can live on
    // the caller's stack.
    BlockRange ranges[kMaximumBlockRangeCount];
};

// The jobs read the local job through a plain pointer, so the fence must be completed before this
// function returns.
void EngineParallelFor(float* data)
{
    ParallelData job;
    job.data = data;
    // Blocks hold at least 16384 floats, so 10,000,000 floats give at most about 610 of them. The
    // count returned is also the number of job indices scheduled.
    const int blocks = ConfigureBlockRangesWithMinIndicesPerJob(job.ranges, int64_t(kFloatCount), 16384);
    JobFence fence;
    ScheduleJobForEachInternal(fence, [](void* user, unsigned index) {
        ParallelData* d = static_cast<ParallelData*>(user);
        // A block is a start and a length, while Transform takes an end: start 16384 with size
        // 16384 covers 16384 up to, not including, 32768.
        Transform(d->data, d->ranges[index].startIndex, d->ranges[index].startIndex + d->ranges[index].rangeSize);
    }, &job, blocks);
    CompleteFenceInternal(fence);
}

void TbbParallelFor(float* data)
{
    tbb::parallel_for(tbb::blocked_range<size_t>(0, kFloatCount),
                      [data](const tbb::blocked_range<size_t>& r) { Transform(data, r.begin(), r.end()); });
}

// A repeating ramp from 0 to 249.75 in steps of 0.25. No value is negative, so the square root's
// argument is at least 2.
std::vector<float> Input()
{
    std::vector<float> v(kFloatCount);
    for (size_t i = 0; i < kFloatCount; ++i)
        v[i] = float(i % 1000) * 0.25f;
    return v;
}

bool ResultsAgree()
{
    // Must come first: nothing can be scheduled before the job system exists, and TBB must already
    // be held to the same thread count.
    Environment();
    std::vector<float> a = Input(), b = Input();
    EngineParallelFor(a.data());
    TbbParallelFor(b.data());
    // Exact comparison is meant: each element depends on its own input alone, so the way the range
    // is cut must not show. A skipped block would.
    if (a != b)
        return false;
    std::atomic<int> engineCount{0}, tbbCount{0};
    JobFence fence;
    // Relaxed adds are enough, as only the total matters and it is read after the fence is
    // complete.
    ScheduleJobForEachInternal(fence, [](void* user, unsigned) { static_cast<std::atomic<int>*>(user)->fetch_add(1, std::memory_order_relaxed); },
                               &engineCount, 1000000);
    CompleteFenceInternal(fence);
    tbb::parallel_for(tbb::blocked_range<int>(0, 1000000, 1),
                      [&](const tbb::blocked_range<int>& r) { tbbCount.fetch_add(int(r.size()), std::memory_order_relaxed); },
                      tbb::simple_partitioner());
    return engineCount.load() == tbbCount.load();
}

void CheckAgreement()
{
    // The static runs the check once per process, in whichever benchmark comes first, and always
    // outside the timed loop.
    static const bool agree = ResultsAgree();
    if (!agree)
    {
        fprintf(stderr, "engine and TBB results differ\n");
        abort();
    }
}

void BM_EmptyJobLatency_Engine(benchmark::State& state)
{
    CheckAgreement();
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleJobInternal(fence, [](void*) {}, nullptr);
        CompleteFenceInternal(fence);
    }
}
// The work runs on other threads, so wall time is measured, not the calling thread's CPU time.
// This also adds "/real_time" to the reported name, which the comparisons at the end must spell
// out.
BENCHMARK(BM_EmptyJobLatency_Engine)->UseRealTime();

void BM_EmptyJobLatency_Tbb(benchmark::State& state)
{
    CheckAgreement();
    tbb::task_group group;
    for (auto _ : state)
    {
        group.run([] {});
        group.wait();
    }
}
BENCHMARK(BM_EmptyJobLatency_Tbb)->UseRealTime();

void BM_MillionTinyJobs_Engine(benchmark::State& state)
{
    CheckAgreement();
    // Never reset between iterations. An int passes its maximum after 2147 rounds of a million,
    // and atomic addition then wraps with defined behaviour.
    std::atomic<int> counter{0};
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleJobForEachInternal(fence, [](void* user, unsigned) { static_cast<std::atomic<int>*>(user)->fetch_add(1, std::memory_order_relaxed); },
                                   &counter, 1000000);
        CompleteFenceInternal(fence);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000000);
}
BENCHMARK(BM_MillionTinyJobs_Engine)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_MillionTinyJobs_Tbb(benchmark::State& state)
{
    CheckAgreement();
    std::atomic<int> counter{0};
    for (auto _ : state)
    {
        tbb::parallel_for(tbb::blocked_range<int>(0, 1000000, 1),
                          [&](const tbb::blocked_range<int>& r) {
                              // Adds one per index, not the range's size at once, so that each
                              // side pays for a million atomic increments.
                              for (int i = r.begin(); i < r.end(); ++i)
                                  counter.fetch_add(1, std::memory_order_relaxed);
                          },
                          tbb::simple_partitioner());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1000000);
}
BENCHMARK(BM_MillionTinyJobs_Tbb)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ParallelFor10MFloats_Engine(benchmark::State& state)
{
    CheckAgreement();
    // Filled once and transformed in place by every iteration, so the copy is not timed. The cost
    // of a pass does not hang on the values.
    std::vector<float> data = Input();
    for (auto _ : state)
        EngineParallelFor(data.data());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFloatCount * sizeof(float)));
}
BENCHMARK(BM_ParallelFor10MFloats_Engine)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ParallelFor10MFloats_Tbb(benchmark::State& state)
{
    CheckAgreement();
    std::vector<float> data = Input();
    for (auto _ : state)
        TbbParallelFor(data.data());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFloatCount * sizeof(float)));
}
BENCHMARK(BM_ParallelFor10MFloats_Tbb)->UseRealTime()->Unit(benchmark::kMillisecond);
}

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_EmptyJobLatency_Engine/real_time", "BM_EmptyJobLatency_Tbb/real_time", "<=1.2");
// The same million counted jobs on both sides: at or better than the peer.
BENCHMARK_COMPARE("BM_MillionTinyJobs_Engine/real_time", "BM_MillionTinyJobs_Tbb/real_time", "<=1.0");
BENCHMARK_COMPARE("BM_ParallelFor10MFloats_Engine/real_time", "BM_ParallelFor10MFloats_Tbb/real_time", "<=1.2");
