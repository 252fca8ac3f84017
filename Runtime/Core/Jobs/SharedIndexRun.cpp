/*
 * Splits an index range among threads and lets those that finish early take over the rest of the
 * others' work. Each range is one 64-bit atomic word, which TakeFront shrinks from the low end and
 * TakeBack from the high end by compare-and-exchange, so two threads cannot win the same items.
 * ScheduleSharedIndexRun fills the ranges before it schedules the TakeRuns jobs, and
 * RunSharedIndexRun adds the wait or a plain loop.
 */
#include "Runtime/Core/Jobs/SharedIndexRun.h"

#include <algorithm>

namespace
{
constexpr uint64_t kLow = 0xFFFFFFFFu;

uint64_t Pack(uint64_t front, uint64_t end)
{
    return front | (end << 32);
}

// Takes up to take items from the front of the range: false when it is empty.
bool TakeFront(SharedIndexRun::Range& range, uint64_t take, uint64_t& first, uint64_t& last)
{
    // Loaded once: a failed exchange writes the current word back into state, and the loop works
    // from that.
    uint64_t state = range.frontAndEnd.load(std::memory_order_relaxed);
    for (;;)
    {
        const uint64_t front = state & kLow, end = state >> 32;
        if (front >= end)
            return false;
        // The last take may be short: front 8, end 10 and take 4 give items 8 and 9.
        const uint64_t next = std::min(end, front + take);
        // The items' results reach the waiter through the job group's completion, not these words.
        if (range.frontAndEnd.compare_exchange_weak(state, Pack(next, end), std::memory_order_relaxed))
        {
            first = front;
            last = next;
            return true;
        }
    }
}

// Takes half of what is left (at least the minimum) from the back of the fullest other range:
// false when every range is empty.
bool TakeBack(SharedIndexRun& run, uint64_t& first, uint64_t& last)
{
    for (;;)
    {
        int fullest = -1;
        uint64_t most = 0, state = 0;
        for (int r = 0; r < run.ranges; ++r)
        {
            // Only a snapshot, which may be stale by the time of the exchange. Fronts only rise
            // and ends only fall, so an old word never returns and a successful exchange proves
            // the range unchanged.
            const uint64_t seen = run.range[r].frontAndEnd.load(std::memory_order_relaxed);
            const uint64_t left = (seen >> 32) > (seen & kLow) ? (seen >> 32) - (seen & kLow) : 0;
            if (left > most)
            {
                most = left;
                fullest = r;
                state = seen;
            }
        }
        if (fullest < 0)
            return false;
        const uint64_t front = state & kLow, end = state >> 32;
        // With 40 items left and a minimum of 4, takes 20; with 3 left, takes all 3. A failed
        // exchange scans again, since another range may now be the fullest.
        const uint64_t take = std::min(most, std::max(uint64_t(run.minimumPerTake), most / 2));
        if (run.range[fullest].frontAndEnd.compare_exchange_weak(state, Pack(front, end - take),
                                                                 std::memory_order_relaxed))
        {
            first = end - take;
            last = end;
            return true;
        }
    }
}

// One thread's job: its own range first, then the others' rests.
void TakeRuns(void* userData, unsigned)
{
    SharedIndexRun& run = *static_cast<SharedIndexRun*>(userData);
    // The caller (outside the workers) owns range 0, worker k range k + 1.
    const int home = (JobQueue::GetCurrentWorkerIndex() + 1) % run.ranges;
    // The job's own index is ignored, because the range follows the thread. Threads that share a
    // home range, or run a second job, are sorted out by the exchange.
    const uint64_t take = uint64_t(run.minimumPerTake);
    uint64_t first = 0, last = 0;
    while (TakeFront(run.range[home], take, first, last))
        for (uint64_t i = first; i < last; ++i)
            run.function(run.userData, unsigned(i));
    // Ends once each range is empty, though other threads may still be running items they took;
    // the job group's completion covers those.
    while (TakeBack(run, first, last))
        for (uint64_t i = first; i < last; ++i)
            run.function(run.userData, unsigned(i));
}
} // namespace

int SharedIndexRunJobCount(int count, int minimumPerTake)
{
    if (count <= 0 || !JobQueueCreated())
        return 1;
    const int64_t minimum = std::max(minimumPerTake, 1);
    // Rounds up in 64 bits, so a count near the int limit cannot overflow: 10 items with a minimum
    // of 4 make 3 takes.
    const int64_t takes = (int64_t(count) + minimum - 1) / minimum;
    const unsigned workers = GetJobQueueThreadCount();
    if (workers == 0)
        return 1;
    return int(std::min<int64_t>({takes, int64_t(workers) + 1, int64_t(SharedIndexRun::kMaximumRanges)}));
}

void ScheduleSharedIndexRun(JobFence& fence, SharedIndexRun& run, JobForEachFunc function, void* userData, int count,
                            int minimumPerTake, JobPriority priority)
{
    if (count <= 0)
        return;
    run.function = function;
    run.userData = userData;
    // At least 1, because a take of 0 would succeed without moving the range and TakeRuns would
    // never finish.
    run.minimumPerTake = std::max(minimumPerTake, 1);
    run.ranges = SharedIndexRunJobCount(count, minimumPerTake);
    for (int r = 0; r < run.ranges; ++r)
    {
        // Neighbours compute their shared bound the same way, so no index is lost or doubled: 10
        // items in 4 ranges give bounds 0, 2, 5, 7 and 10.
        const uint64_t front = uint64_t(count) * uint64_t(r) / uint64_t(run.ranges);
        const uint64_t end = uint64_t(count) * uint64_t(r + 1) / uint64_t(run.ranges);
        run.range[r].frontAndEnd.store(Pack(front, end), std::memory_order_relaxed);
    }
    ScheduleJobForEachInternal(fence, &TakeRuns, &run, run.ranges, nullptr, priority);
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
    // The jobs hold a pointer to this local, so the wait below must finish before it goes out of
    // scope.
    SharedIndexRun run;
    JobFence fence;
    ScheduleSharedIndexRun(fence, run, function, userData, count, minimumPerTake, priority);
    CompleteFenceInternal(fence);
}
