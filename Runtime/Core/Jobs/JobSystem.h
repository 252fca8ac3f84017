#pragma once
// The interface through which the engine puts work on the engine job queue and waits for it. A
// caller holds a JobFence per piece of scheduled work, may chain work through dependency fences,
// collect several groups into one waitable job set, batch many small groups and hand them to the
// workers in one step (JobBatchDispatcher.h), and split index ranges into per-job
// blocks (BlockRange.h).
//
// All of it uses the engine queue: call nothing here before CreateJobSystem or after
// DestroyJobSystem. Scheduling, waiting and testing may happen on any thread; a fence, a job set and
// a dispatcher belong to one thread at a time. Scheduling into a non-empty fence first waits for
// its old group. Dependencies only ever point to work scheduled earlier.
#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Jobs/JobQueue.h"

// A job group identifier held by its owner; empty counts as done. Between BeginJobSet and EndJobSet
// its pointer designates the open job set and the fence goes only to the job-set calls.
using JobFence = JobGroupID;

enum JobPriority
{
    kNormalJobPriority = 0,
    kHighJobPriority = 1,
    // Without this bit a job scheduled with an empty dependency fence depends on the queue's
    // no-dependency group (which counts as none).
    kJobPriorityNoDefaultDependency = 2
};

struct Job
{
    JobFunc function;
    void* userData;
};

// Fences.
void ClearFenceWithoutSync(JobFence& fence);
void CompleteFenceInternal(JobFence& fence);
void SyncFenceNoClear(const JobFence& fence);
bool IsFenceDone(const JobFence& fence);

// Scheduling: each completes a non-empty output fence first, then stores the new identifier in it.
void ScheduleJobInternal(JobFence& fence, JobFunc function, void* userData, JobPriority priority = kNormalJobPriority);
void ScheduleJobDependsInternal(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency,
                                JobPriority priority = kNormalJobPriority);
// count jobs called with (userData, 0 ... count - 1), then completion(userData) when given. A count
// of 0 schedules nothing, leaves the fence empty and never calls the completion.
void ScheduleJobForEachInternal(JobFence& fence, JobForEachFunc function, void* userData, int count,
                                JobFunc completion = nullptr, JobPriority priority = kNormalJobPriority);
void ScheduleJobForEachDependsInternal(JobFence& fence, JobForEachFunc function, void* userData, int count,
                                       const JobFence& dependency, JobFunc completion = nullptr,
                                       JobPriority priority = kNormalJobPriority);
// Calls function(userData, i) for every i below count, in blocks of at least minimumPerJob
// consecutive indices (BlockRange.h's split, a job a block), and waits for them: for many small
// items, whose jobs one at a time would keep the workers in the queue. On the calling thread
// without a queue or for one block.
void RunForEachInBlocks(JobForEachFunc function, void* userData, int count, int minimumPerJob,
                        JobPriority priority = kNormalJobPriority);
// The same scheduled into fence and not waited for: blocks is the jobs' record and must outlive
// the fence. Needs the queue; nothing is scheduled for a count of 0.
struct ForEachBlocks
{
    JobForEachFunc function = nullptr;
    void* userData = nullptr;
    BlockRange ranges[kMaximumBlockRangeCount] = {};
};
void ScheduleForEachInBlocks(JobFence& fence, ForEachBlocks& blocks, int count, int minimumPerJob,
                             JobPriority priority = kNormalJobPriority);
// One group of count different jobs; a count of 0 leaves the fence as it was.
void ScheduleDifferentJobsConcurrentDepends(JobFence& fence, const Job* jobs, int count, const JobFence& dependency,
                                            JobPriority priority = kNormalJobPriority);
void ScheduleDifferentJobsConcurrent(JobFence& fence, const Job* jobs, int count,
                                     JobPriority priority = kNormalJobPriority);
// Runs one waiting main-thread job (the player loop calls it once per frame). Main thread only.
bool ExecuteOneJobInMainThread();

// Job sets: BeginJobSet, then at most capacity ScheduleJobForEachJobSetInternal calls, then
// EndJobSet; the fence then waits for every group of the set. An entry past the capacity is
// refused with an error and its group completed at once.
void BeginJobSet(JobFence& fence, int capacity);
void ScheduleJobForEachJobSetInternal(JobFence& setFence, JobForEachFunc function, void* userData, int count,
                                      const JobFence& dependency, JobFunc completion = nullptr,
                                      JobPriority priority = kNormalJobPriority);
void EndJobSet(JobFence& fence, JobPriority priority = kNormalJobPriority);

namespace JobSystemDetail
{
// The engine queue's default dependency for a priority (none when bit 2 is set).
JobGroupID DefaultDependency(const JobFence& dependency, JobPriority priority);
JobQueue::JobQueuePriority QueuePriority(JobPriority priority);
} // namespace JobSystemDetail
