/*
 * Spreads a loop over the job queue by letting each job claim runs of indices from one atomic
 * counter. RunSharedIndexRun either loops on the calling thread or puts a SharedIndexRun on its
 * stack, schedules TakeRuns over it and waits on the fence, which is what keeps that shared state
 * alive long enough.
 */
#include "Runtime/Animation/Director/SharedIndexRun.h"

#include <algorithm>

namespace
{
// One thread's job: takes runs from the counter until it passes the count.
void TakeRuns(void* userData, unsigned)
{
    SharedIndexRun& run = *static_cast<SharedIndexRun*>(userData);
    int begin = run.next.load(std::memory_order_relaxed);
    for (;;)
    {
        if (begin >= run.count)
            return;
        const int left = run.count - begin;
        // With 100 items, 4 threads and a minimum of 5, the takes start at 100/8 = 12, then 88/8 =
        // 11, then 77/8 = 9, and stay at 5 once fewer than 48 are left, the last one cut to what
        // remains.
        const int take = std::min(left, std::max(run.minimumPerTake, left / (2 * run.threads)));
        // The items' results reach the waiter through the job group's completion, not this counter.
        if (!run.next.compare_exchange_weak(begin, begin + take, std::memory_order_relaxed))
            continue;
        for (int i = begin; i < begin + take; ++i)
            run.function(run.userData, unsigned(i));
        begin = run.next.load(std::memory_order_relaxed);
    }
}
} // namespace

int SharedIndexRunJobCount(int count, int minimumPerTake)
{
    if (count <= 0 || !JobQueueCreated())
        return 1;
    // The sum is done in 64 bits because count + minimum - 1 could overflow an int. Ten items with
    // a minimum of 4 give 13 / 4 = 3 takes, so 7 workers still get only 3 jobs.
    const int64_t minimum = std::max(minimumPerTake, 1);
    const int64_t takes = (int64_t(count) + minimum - 1) / minimum;
    const unsigned workers = GetJobQueueThreadCount();
    if (workers == 0)
        return 1;
    return int(std::min<int64_t>(takes, int64_t(workers) + 1));
}

void ScheduleSharedIndexRun(JobFence& fence, SharedIndexRun& run, JobForEachFunc function, void* userData, int count,
                            int minimumPerTake, JobPriority priority)
{
    if (count <= 0)
        return;
    run.function = function;
    run.userData = userData;
    run.count = count;
    run.minimumPerTake = std::max(minimumPerTake, 1);
    run.threads = SharedIndexRunJobCount(count, minimumPerTake);
    run.next.store(0, std::memory_order_relaxed);
    ScheduleJobForEachInternal(fence, &TakeRuns, &run, run.threads, nullptr, priority);
}

void RunSharedIndexRun(JobForEachFunc function, void* userData, int count, int minimumPerTake, JobPriority priority)
{
    if (count <= 0)
        return;
    if (SharedIndexRunJobCount(count, minimumPerTake) <= 1)
    {
        for (int i = 0; i < count; ++i)
            function(userData, unsigned(i));
        return;
    }
    SharedIndexRun run;
    JobFence fence;
    ScheduleSharedIndexRun(fence, run, function, userData, count, minimumPerTake, priority);
    CompleteFenceInternal(fence);
}
