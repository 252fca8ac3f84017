/*
 * Turns scheduling calls into job groups on the engine queue and hands back each group's
 * identifier through the caller's fence. The plain calls forward to their Depends forms, which
 * wait for whatever the fence still holds, settle the dependency and priority, then create and
 * schedule the group. A job set borrows the fence's group pointer for a heap record between
 * BeginJobSet and EndJobSet; after that a job walks the recorded fences and frees the record.
 */
#include "Runtime/Core/Jobs/JobSystem.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

namespace
{
// Header and entries share one allocation. The open set's fence holds it until EndJobSet passes it
// to WaitForJobSetJob, which frees it.
struct JobSetData
{
    int capacity;
    int count;
    bool closed;
    int next;           // the first entry not known to be complete
    JobFence fences[1]; // capacity entries
};

// Meaningful only while the set is open: at other times the same pointer designates a real
// JobGroup.
JobSetData* SetOf(const JobFence& fence)
{
    return reinterpret_cast<JobSetData*>(fence.group);
}

void CompleteIfNotEmpty(JobFence& fence)
{
    if (!fence.IsEmpty())
        CompleteFenceInternal(fence);
}

void WaitForJobSetJob(void* userData)
{
    // Continues after each entry not done yet instead of blocking the worker.
    JobSetData* set = static_cast<JobSetData*>(userData);
    // The position is kept in the record so that a later run resumes where the last one stopped.
    // With three entries and entry 1 pending, the run returns with next at 1; the following run
    // finds entry 1 done and moves on to 2.
    for (; set->next < set->count; ++set->next)
    {
        const JobFence& entry = set->fences[set->next];
        if (IsFenceDone(entry))
            continue;
        // A true result means this function runs again with the same set, so the record must be
        // neither touched nor freed after it. On false the job waits for the entry in place.
        if (JobQueue::ContinueCurrentGroupAfter(&WaitForJobSetJob, set, entry))
            return;
        GetJobQueue()->WaitForJobGroup(entry, false);
    }
    // Reached only by the run that has passed the last entry, so the record is freed once.
    free_alloc_internal(set, kMemTempJobAlloc);
}
} // namespace

namespace JobSystemDetail
{
// A non-empty dependency wins whatever the priority says; the flag matters only when there is
// none.
JobGroupID DefaultDependency(const JobFence& dependency, JobPriority priority)
{
    if (!dependency.IsEmpty())
        return dependency;
    if (priority & kJobPriorityNoDefaultDependency)
        return JobGroupID();
    return GetJobQueue()->GetNoDependencyID();
}

JobQueue::JobQueuePriority QueuePriority(JobPriority priority)
{
    // The flag is meant for DefaultDependency and is no queue priority, so it is stripped: 3 (high
    // plus the flag) becomes 1.
    return JobQueue::JobQueuePriority(priority & ~kJobPriorityNoDefaultDependency);
}
} // namespace JobSystemDetail

// Forgets the group without waiting: its jobs may still be running and using their userData
// afterwards.
void ClearFenceWithoutSync(JobFence& fence)
{
    fence = JobFence();
}

void CompleteFenceInternal(JobFence& fence)
{
    if (fence.IsEmpty())
        return;
    GetJobQueue()->WaitForJobGroup(fence, false);
    // Emptied only after the wait, so completing the same fence again returns at once.
    fence = JobFence();
}

// Keeps the identifier, so the fence can still be tested, waited for or used as a dependency.
void SyncFenceNoClear(const JobFence& fence)
{
    if (!fence.IsEmpty())
        GetJobQueue()->WaitForJobGroup(fence, false);
}

bool IsFenceDone(const JobFence& fence)
{
    return fence.IsEmpty() || JobQueue::HasJobGroupCompleted(fence);
}

void ScheduleJobInternal(JobFence& fence, JobFunc function, void* userData, JobPriority priority)
{
    ScheduleJobDependsInternal(fence, function, userData, JobFence(), priority);
}

void ScheduleJobDependsInternal(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency,
                                JobPriority priority)
{
    // Overwriting a pending fence would lose the only identifier its holder has to wait on. If
    // dependency refers to this same fence, it is read after being cleared and counts as empty,
    // its group having already been waited for.
    CompleteIfNotEmpty(fence);
    JobQueue* queue = GetJobQueue();
    JobGroup* group = queue->CreateJob(function, userData, JobSystemDetail::DefaultDependency(dependency, priority));
    fence = queue->ScheduleGroup(group, JobSystemDetail::QueuePriority(priority));
}

void ScheduleJobForEachInternal(JobFence& fence, JobForEachFunc function, void* userData, int count, JobFunc completion,
                                JobPriority priority)
{
    ScheduleJobForEachDependsInternal(fence, function, userData, count, JobFence(), completion, priority);
}

void ScheduleJobForEachDependsInternal(JobFence& fence, JobForEachFunc function, void* userData, int count,
                                       const JobFence& dependency, JobFunc completion, JobPriority priority)
{
    // Done before the count test, so that a count of 0 still leaves the fence empty rather than
    // holding the old group.
    CompleteIfNotEmpty(fence);
    if (count <= 0)
        return;
    JobQueue* queue = GetJobQueue();
    JobGroup* group = queue->CreateJobsForEach(function, userData, unsigned(count), completion,
                                               JobSystemDetail::DefaultDependency(dependency, priority));
    fence = queue->ScheduleGroup(group, JobSystemDetail::QueuePriority(priority));
}

namespace
{
void RunBlockOfForEach(void* userData, unsigned block)
{
    const ForEachBlocks& blocks = *static_cast<const ForEachBlocks*>(userData);
    const BlockRange& range = blocks.ranges[block];
    for (uint64_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
        blocks.function(blocks.userData, unsigned(i));
}
} // namespace

// The caller sets blocks.function and blocks.userData beforehand; only the ranges are filled in
// here. Each job's index then selects one range.
void ScheduleForEachInBlocks(JobFence& fence, ForEachBlocks& blocks, int count, int minimumPerJob, JobPriority priority)
{
    const int jobs = ConfigureBlockRangesWithMinIndicesPerJob(blocks.ranges, count, minimumPerJob);
    ScheduleJobForEachInternal(fence, &RunBlockOfForEach, &blocks, jobs, nullptr, priority);
}

void RunForEachInBlocks(JobForEachFunc function, void* userData, int count, int minimumPerJob, JobPriority priority)
{
    if (count <= 0)
        return;
    if (!JobQueueCreated() || CalculateJobCountWithMinIndicesPerJob(count, minimumPerJob) <= 1)
    {
        for (int i = 0; i < count; ++i)
            function(userData, unsigned(i));
        return;
    }
    // Lives on this stack while the jobs read it through a pointer, so the function must not
    // return before CompleteFenceInternal has.
    ForEachBlocks blocks;
    blocks.function = function;
    blocks.userData = userData;
    JobFence fence;
    ScheduleForEachInBlocks(fence, blocks, count, minimumPerJob, priority);
    CompleteFenceInternal(fence);
}

void ScheduleDifferentJobsConcurrentDepends(JobFence& fence, const Job* jobs, int count, const JobFence& dependency,
                                            JobPriority priority)
{
    // Tested before the fence is completed, unlike in the for-each form: with nothing to schedule,
    // an old group stays in the fence and is not waited for.
    if (count <= 0 || jobs == nullptr)
        return;
    CompleteIfNotEmpty(fence);
    JobQueue* queue = GetJobQueue();
    JobGroup* group = queue->CreateGroup(unsigned(count), JobSystemDetail::DefaultDependency(dependency, priority));
    int index = 0;
    for (JobInfo* info = group->FirstJob(); info != nullptr && index < count; info = info->NextJob(), ++index)
    {
        // Function and userData are copied into the group's records, so the jobs array may go away
        // once this returns; what userData points to may not.
        info->function = reinterpret_cast<void*>(jobs[index].function);
        info->userData = jobs[index].userData;
        info->index = 0;
    }
    fence = queue->ScheduleGroup(group, JobSystemDetail::QueuePriority(priority));
}

void ScheduleDifferentJobsConcurrent(JobFence& fence, const Job* jobs, int count, JobPriority priority)
{
    ScheduleDifferentJobsConcurrentDepends(fence, jobs, count, JobFence(), priority);
}

bool ExecuteOneJobInMainThread()
{
    JobQueue* queue = GetJobQueue();
    return queue != nullptr && queue->ExecuteOneJobOnMainThread();
}

void BeginJobSet(JobFence& fence, int capacity)
{
    CompleteIfNotEmpty(fence);
    if (capacity <= 0)
        return;
    // The struct already contains one entry, so a capacity of 4 adds three more. The early return
    // above keeps capacity - 1 from going negative.
    const size_t size = sizeof(JobSetData) + sizeof(JobFence) * size_t(capacity - 1);
    JobSetData* set =
        static_cast<JobSetData*>(malloc_internal(size, 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    if (set == nullptr)
        return;
    set->capacity = capacity;
    set->count = 0;
    set->closed = false;
    set->next = 0;
    // The allocation is raw memory, so each entry is set to an empty fence before use.
    for (int i = 0; i < capacity; ++i)
        set->fences[i] = JobFence();
    fence.group = reinterpret_cast<JobGroup*>(set);
    fence.tag = 0;
}

void ScheduleJobForEachJobSetInternal(JobFence& setFence, JobForEachFunc function, void* userData, int count,
                                      const JobFence& dependency, JobFunc completion, JobPriority priority)
{
    JobSetData* set = SetOf(setFence);
    JobFence entry;
    // Scheduled before the capacity test, so that a refused entry's work still runs. The local
    // fence starts empty, so nothing older is waited for.
    ScheduleJobForEachDependsInternal(entry, function, userData, count, dependency, completion, priority);
    if (set == nullptr || set->count >= set->capacity)
    {
        // No room to wait for it later: the work still happens, now.
        ErrorString("Job set is full: the job was completed at once");
        CompleteFenceInternal(entry);
        return;
    }
    // A count of 0 also uses up a slot: its empty fence counts as done when the set is walked.
    set->fences[set->count++] = entry;
}

void EndJobSet(JobFence& fence, JobPriority priority)
{
    JobSetData* set = SetOf(fence);
    if (set == nullptr)
        return;
    // The fence still holds the set record, not a job group. Without this reset,
    // ScheduleJobDependsInternal would try to wait for the record as if it were a group.
    fence = JobFence();
    set->closed = true;
    // Depending on entry 0 keeps the waiting job from starting before that entry is done; it
    // checks the others itself. An empty set falls back to the default dependency.
    const JobFence first = set->count > 0 ? set->fences[0] : JobFence();
    ScheduleJobDependsInternal(fence, &WaitForJobSetJob, set, first, priority);
}
