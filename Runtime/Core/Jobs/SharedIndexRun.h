#pragma once
// Many small independent items on the job queue, the calling thread taking part: the items are
// split into a range per thread (the workers and the caller), and each thread works through its own
// range from the front, a few items a take, then takes half of what is left at the back of the
// fullest other range until none is left. A thread that starts late (a worker waking up) or runs
// slowly leaves its share to the others, where fixed blocks would keep the caller waiting for the
// last block's thread; and a thread finds the same items in its range pass after pass (the caller
// the first range, worker k range k + 1), so that what a pass left in a thread's cache is there for
// the next pass over the same items.
//
// Every index below the count is given to the function exactly once, on some thread, in no set
// order between threads: for items that do not depend on each other.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Jobs/JobSystem.h"

struct SharedIndexRun
{
    enum
    {
        kMaximumRanges = 16
    };
    // A range's next index to take from the front (low half) and its end (high half), on a line of
    // its own: the owner's takes do not pull the other ranges' lines away from their owners.
    struct alignas(64) Range
    {
        std::atomic<uint64_t> frontAndEnd{0};
    };
    JobForEachFunc function = nullptr;
    void* userData = nullptr;
    int minimumPerTake = 1;
    int ranges = 1;
    Range range[kMaximumRanges];
};

// The number of jobs (and ranges) a run of count items takes: the workers and the caller, no more
// than there are takes of the minimum nor than kMaximumRanges; 1 without the queue or its workers
// (the run is then the caller's alone).
int SharedIndexRunJobCount(int count, int minimumPerTake);

// Sets run up and schedules its jobs into fence; run must outlive the fence. Needs the queue;
// nothing is scheduled for a count of 0.
void ScheduleSharedIndexRun(JobFence& fence, SharedIndexRun& run, JobForEachFunc function, void* userData, int count,
                            int minimumPerTake, JobPriority priority = kNormalJobPriority);

// Runs function(userData, i) for every i below count and waits for it; on the calling thread alone
// without the queue or where one job would take everything.
void RunSharedIndexRun(JobForEachFunc function, void* userData, int count, int minimumPerTake,
                       JobPriority priority = kNormalJobPriority);
