#pragma once
// Collects many small groups and hands them to the engine queue's workers in one step (one queue
// operation, one wake-up). Batched groups always go to the first-in-first-out group queue; the
// dispatcher's priority only decides the default dependency. A thread that waits on a batch fence
// before the kick runs the job itself. A dispatcher belongs to one thread; kick it (or destroy it)
// before relying on workers running its jobs.
#include "Runtime/Core/Jobs/JobSystem.h"

class JobBatchDispatcher
{
public:
    enum
    {
        kKickNever = -1,
        kKickPerThread = -2 // replaced by the engine queue's thread count
    };

    explicit JobBatchDispatcher(JobPriority priority = kNormalJobPriority, int kickThreshold = kKickPerThread);
    ~JobBatchDispatcher() { KickJobs(); }
    JobBatchDispatcher(const JobBatchDispatcher&) = delete;
    JobBatchDispatcher& operator=(const JobBatchDispatcher&) = delete;

    void ScheduleJobDependsInternal(JobFence& fence, JobFunc function, void* userData, const JobFence& dependency);
    void ScheduleJobForEachInternal(JobFence& fence, JobForEachFunc function, void* userData, int count,
                                    JobFunc completion, const JobFence& dependency);
    // Records a batch group made by the caller (JobQueue::CreateJobBatch with this batch's last group).
    void HandleJobKickInternal(JobQueue* queue, JobFence& fence, JobGroup* group, int jobCount);
    void KickJobs();

    JobGroup* GetLastGroup() const { return m_LastGroup; }
    int GetKickThreshold() const { return m_KickThreshold; }
    int GetJobsSinceLastKick() const { return m_JobsSinceLastKick; }

private:
    JobGroupID Dependency(const JobFence& dependency) const
    {
        return dependency.IsEmpty() ? m_DefaultDependency : dependency;
    }
    void Added(int jobs);

    JobGroup* m_FirstGroup = nullptr;
    JobGroup* m_LastGroup = nullptr;
    JobGroupID m_DefaultDependency;
    int m_KickThreshold;
    int m_JobsSinceLastKick = 0;
};

// Makes output a fence that completes after all count fences. Count 0 leaves output alone; one
// fence, or copies of one fence, make output a copy of it and schedule nothing.
void ScheduleMultiDependencyJob(JobFence& output, JobBatchDispatcher& dispatcher, const JobFence* fences, int count);
