/*
 * Small groups are chained through their pool nodes, from m_FirstGroup to m_LastGroup, until
 * KickJobs passes the whole chain to the queue. Each scheduling call makes or receives a group,
 * puts it at the end of the chain, writes its fence and lets Added count the jobs, which may kick
 * at once. ScheduleMultiDependencyJob uses the same path for a job that works through a list of
 * fences.
 */
#include "Runtime/Core/Jobs/JobBatchDispatcher.h"

#include <cstddef>

#include "Runtime/Core/Memory/BatchAllocator.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

namespace
{
// The waits of a multi-dependency job: fence 0 is its dependency, the rest follow the header.
struct InbetweenJobData
{
    JobFence* fences;
    int count;
    int next; // the first fence not known to be complete
};

// Waits for the fences one after the other by continuing its group after each fence that is not
// done yet, rather than blocking a worker.
void InbetweenJob(void* userData)
{
    InbetweenJobData* data = static_cast<InbetweenJobData*>(userData);
    for (; data->next < data->count; ++data->next)
    {
        JobFence& fence = data->fences[data->next];
        if (IsFenceDone(fence))
            continue;
        // On true the group has one more job, so its fence stays open, and that job may already be
        // running elsewhere: data must not be touched after this. It resumes at data->next, which
        // has not moved.
        if (JobQueue::ContinueCurrentGroupAfter(&InbetweenJob, data, fence))
            return;
        CompleteFenceInternal(fence);
    }
    // Reached just once, by the run that finds no fence left to wait for.
    free_alloc_internal(data, kMemTempJobAlloc);
}
}

JobBatchDispatcher::JobBatchDispatcher(JobPriority priority, int kickThreshold) : m_KickThreshold(kickThreshold)
{
    if (!(priority & kJobPriorityNoDefaultDependency) && GetJobQueue() != nullptr)
        m_DefaultDependency = GetJobQueue()->GetNoDependencyID();
    if (m_KickThreshold == kKickPerThread)
    {
        // Without a queue the count is 0 and the threshold becomes 1.
        const int threads = int(GetJobQueueThreadCount());
        m_KickThreshold = threads > 0 ? threads : 1;
    }
}

void JobBatchDispatcher::Added(int jobs)
{
    m_JobsSinceLastKick += jobs;
    // With a threshold of 4, three single jobs stay in the batch and the fourth kicks it; a
    // for-each of 10 kicks at once.
    if (m_KickThreshold != kKickNever && m_JobsSinceLastKick >= m_KickThreshold && m_JobsSinceLastKick > 0 &&
        m_FirstGroup != nullptr)
        KickJobs();
}

void JobBatchDispatcher::ScheduleJobDependsInternal(JobFence& fence, JobFunc function, void* userData,
                                                    const JobFence& dependency)
{
    if (!fence.IsEmpty())
        CompleteFenceInternal(fence);
    JobQueue* queue = GetJobQueue();
    JobGroup* group = queue->CreateJobBatch(function, userData, Dependency(dependency), m_LastGroup);
    if (m_FirstGroup == nullptr)
        m_FirstGroup = group;
    m_LastGroup = group;
    // Taken before Added: a kick there lets workers finish the group and move its tag on, and the
    // identifier is computed from the current tag.
    fence = JobQueue::GetJobGroupID(group);
    Added(1);
}

void JobBatchDispatcher::ScheduleJobForEachInternal(JobFence& fence, JobForEachFunc function, void* userData, int count,
                                                    JobFunc completion, const JobFence& dependency)
{
    if (!fence.IsEmpty())
        CompleteFenceInternal(fence);
    // Nothing is scheduled and completion is not called.
    if (count <= 0)
        return;
    JobQueue* queue = GetJobQueue();
    JobGroup* group = queue->CreateForEachJobBatch(function, userData, unsigned(count), completion,
                                                   Dependency(dependency), m_LastGroup);
    if (m_FirstGroup == nullptr)
        m_FirstGroup = group;
    m_LastGroup = group;
    fence = JobQueue::GetJobGroupID(group);
    Added(count);
}

void JobBatchDispatcher::HandleJobKickInternal(JobQueue*, JobFence& fence, JobGroup* group, int jobCount)
{
    if (group == nullptr)
        return;
    if (m_FirstGroup == nullptr)
        m_FirstGroup = group;
    // The group must already be linked behind the previous last group, since ScheduleGroups
    // follows the node links from first to last.
    m_LastGroup = group;
    fence = JobQueue::GetJobGroupID(group);
    Added(jobCount);
}

void JobBatchDispatcher::KickJobs()
{
    if (m_FirstGroup == nullptr || m_JobsSinceLastKick <= 0)
        return;
    GetJobQueue()->ScheduleGroups(m_FirstGroup, m_LastGroup);
    // The nodes now belong to the queue, so the next group must start a new chain rather than link
    // to them.
    m_FirstGroup = nullptr;
    m_LastGroup = nullptr;
    m_JobsSinceLastKick = 0;
}

void ScheduleMultiDependencyJob(JobFence& output, JobBatchDispatcher& dispatcher, const JobFence* fences, int count)
{
    if (count <= 0 || fences == nullptr)
        return;
    bool allSame = true;
    for (int i = 1; i < count && allSame; ++i)
        allSame = fences[i] == fences[0];
    if (allSame)
    {
        output = fences[0];
        return;
    }
    // One block: the header and copies of fences 1 ... count - 1.
    InbetweenJobData* data = nullptr;
    BatchAllocator batch;
    batch.AllocateRoot(data);
    batch.AllocateArray<JobFence>(offsetof(InbetweenJobData, fences), size_t(count - 1));
    if (!batch.Commit(kMemTempJobAlloc))
    {
        // Without the block the fences are completed here, so the output stands for all of them.
        for (int i = 1; i < count; ++i)
        {
            JobFence copy = fences[i];
            CompleteFenceInternal(copy);
        }
        output = fences[0];
        return;
    }
    data->count = count - 1;
    data->next = 0;
    for (int i = 1; i < count; ++i)
        data->fences[i - 1] = fences[i];
    // With three fences, fence 0 holds the job back and the block carries the other two.
    dispatcher.ScheduleJobDependsInternal(output, &InbetweenJob, data, fences[0]);
}
