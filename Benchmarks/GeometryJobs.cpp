// Geometry jobs: 1000 jobs without buffers scheduled on the device, each under its own fence, and
// put, beside the same 1000 empty jobs through the job batch dispatcher alone (what the device's
// machinery adds) and tbb::task_group running 1000 empty tasks and waiting.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"

#include <tbb/task_group.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Player/RuntimeInitialize.h"

namespace
{
constexpr uint32_t kJobs = 1000;

std::atomic<uint32_t> s_Runs{0};

struct CountedJob : GeometryJobData
{
};

void CountGeometryJob(GeometryJobData*)
{
    s_Runs.fetch_add(1, std::memory_order_relaxed);
}

void CountJob(void*)
{
    s_Runs.fetch_add(1, std::memory_order_relaxed);
}

// One frame's batch: every job its own fence; each fence put, then the frame's end.
void GeometryJobFrame(NullGfxDevice& device, std::vector<CountedJob>& jobs,
                      std::vector<GeometryJobInstruction>& instructions)
{
    for (uint32_t i = 0; i < kJobs; ++i)
        instructions[i] = {device.GetGeometryJobFenceIDs().CreateID(), &jobs[i], nullptr, 0, 0, nullptr, 0, 0};
    device.ScheduleGeometryJobsInternal(CountGeometryJob, instructions.data(), kJobs);
    for (uint32_t i = 0; i < kJobs; ++i)
        device.PutGeometryJobFence(instructions[i].fence);
    device.EndGeometryJobFrame();
}

void DispatcherFrame(std::vector<JobFence>& fences)
{
    {
        JobBatchDispatcher dispatcher(kNormalJobPriority, 64);
        for (uint32_t i = 0; i < kJobs; ++i)
            dispatcher.ScheduleJobDependsInternal(fences[i], CountJob, nullptr, JobFence());
    }
    for (JobFence& fence : fences)
        CompleteFenceInternal(fence);
}

void TaskGroupFrame(tbb::task_group& group)
{
    for (uint32_t i = 0; i < kJobs; ++i)
        group.run([] { s_Runs.fetch_add(1, std::memory_order_relaxed); });
    group.wait();
}

void BM_GeometryJobs_Device(benchmark::State& state)
{
    NullGfxDevice device;
    std::vector<CountedJob> jobs(kJobs);
    std::vector<GeometryJobInstruction> instructions(kJobs);
    for (auto _ : state)
        GeometryJobFrame(device, jobs, instructions);
    state.SetItemsProcessed(int64_t(state.iterations()) * kJobs);
}

void BM_GeometryJobs_Dispatcher(benchmark::State& state)
{
    std::vector<JobFence> fences(kJobs);
    for (auto _ : state)
        DispatcherFrame(fences);
    state.SetItemsProcessed(int64_t(state.iterations()) * kJobs);
}

void BM_GeometryJobs_TaskGroup(benchmark::State& state)
{
    tbb::task_group group;
    for (auto _ : state)
        TaskGroupFrame(group);
    state.SetItemsProcessed(int64_t(state.iterations()) * kJobs);
}

// Each way must run exactly its 1000 jobs before any is timed.
bool EveryWayRunsEveryJob()
{
    NullGfxDevice device;
    std::vector<CountedJob> jobs(kJobs);
    std::vector<GeometryJobInstruction> instructions(kJobs);
    std::vector<JobFence> fences(kJobs);
    tbb::task_group group;
    s_Runs = 0;
    GeometryJobFrame(device, jobs, instructions);
    const bool deviceRan = s_Runs.exchange(0) == kJobs;
    DispatcherFrame(fences);
    const bool dispatcherRan = s_Runs.exchange(0) == kJobs;
    TaskGroupFrame(group);
    const bool groupRan = s_Runs.exchange(0) == kJobs;
    return deviceRan && dispatcherRan && groupRan;
}
} // namespace

BENCHMARK(BM_GeometryJobs_Device)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GeometryJobs_Dispatcher)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GeometryJobs_TaskGroup)->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    RuntimeInitialize();
    CreateJobSystem();
    const int status = RunCheckedBenchmarks(argc, argv, {{EveryWayRunsEveryJob, "a way did not run exactly its jobs"}});
    DestroyJobSystem();
    return status;
}

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_GeometryJobs_Device/real_time", "BM_GeometryJobs_Dispatcher/real_time", "<=1.2");
BENCHMARK_COMPARE("BM_GeometryJobs_Device/real_time", "BM_GeometryJobs_TaskGroup/real_time", "<=1.0");
