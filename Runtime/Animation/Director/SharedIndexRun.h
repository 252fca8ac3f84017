#pragma once
// Many small independent items on the job queue, the calling thread taking part: a job per thread
// (the workers and the caller), each taking runs of consecutive indices from one shared counter
// until none is left. A thread that starts late (a worker waking up) or runs slowly leaves its share
// to the others, where fixed blocks would keep the caller waiting for the last block's thread. The
// runs shrink as the counter nears the end: few takes at first, a small tail at the last.
//
// Every index below the count is given to the function exactly once, on some thread, in no set
// order between threads: for items that do not depend on each other.
#include <atomic>

#include "Runtime/Core/Jobs/JobSystem.h"

struct SharedIndexRun
{
    JobForEachFunc function = nullptr;
    void* userData = nullptr;
    int count = 0;
    int minimumPerTake = 1;
    int threads = 1;
    std::atomic<int> next{0};
};

// The number of jobs a run of count items takes: the workers and the caller, no more than there are
// takes of the minimum; 1 without the queue or its workers (the run is then the caller's alone).
int SharedIndexRunJobCount(int count, int minimumPerTake);

// Sets run up and schedules its jobs into fence; run must outlive the fence. Needs the queue;
// nothing is scheduled for a count of 0.
void ScheduleSharedIndexRun(JobFence& fence, SharedIndexRun& run, JobForEachFunc function, void* userData, int count,
                            int minimumPerTake, JobPriority priority = kNormalJobPriority);

// Runs function(userData, i) for every i below count and waits for it; on the calling thread alone
// without the queue or where one job would take everything.
void RunSharedIndexRun(JobForEachFunc function, void* userData, int count, int minimumPerTake,
                       JobPriority priority = kNormalJobPriority);
