#include "Runtime/Objects/BackgroundJobQueue.h"

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Startup/RuntimeStatic.h"
#include "Runtime/Core/SystemInfo/SystemInfo.h"

namespace
{
RuntimeStatic<BackgroundJobQueue> s_BackgroundJobQueue(kMemJobScheduler, 16, nullptr, nullptr,
                                                       kRuntimeStaticCreateOnFirstUse, 0);
}

BackgroundJobQueue& GetBackgroundJobQueue()
{
    return *s_BackgroundJobQueue;
}

BackgroundJobQueue* GetBackgroundJobQueuePtr()
{
    return s_BackgroundJobQueue.Get();
}

BackgroundJobQueue::BackgroundJobQueue() : m_MainThreadJobs(kMemJobScheduler)
{
    Initialize();
}

BackgroundJobQueue::~BackgroundJobQueue()
{
    Shutdown();
}

bool BackgroundJobQueue::Initialize()
{
    AutoLock lock(m_Lock);
    if (m_Queue != nullptr)
        return false;
    // One worker per processor the process may run on: more could not all run at once.
    JobQueue* queue =
        TAVLO_NEW(JobQueue, kMemJobScheduler)(unsigned(systeminfo::GetSchedulableProcessorCount()), 0x8000, -1,
                                              JobQueue::kQueueFlagsPrivate, "Background Workers", "BackgroundWorker");
    if (queue == nullptr)
        return false;
    queue->SetThreadPriority(kLowPriority);
    m_Queue = queue;
    m_Initialized.store(true, std::memory_order_release);
    return true;
}

void BackgroundJobQueue::Shutdown()
{
    JobQueue* queue;
    {
        // Detach first: a ScheduleJob racing with us sees no queue rather than a freed one.
        AutoLock lock(m_Lock);
        queue = m_Queue;
        m_Queue = nullptr;
        m_Initialized.store(false, std::memory_order_release);
    }
    if (queue == nullptr)
        return;
    // Outside the lock: a worker job still running may schedule (and is then ignored).
    queue->Shutdown(JobQueue::kShutdownImmediate);
    TAVLO_DELETE(queue, kMemJobScheduler);
}

unsigned BackgroundJobQueue::GetWorkerCount() const
{
    AutoLock lock(m_Lock);
    return m_Queue != nullptr ? m_Queue->GetThreadCount() : 0;
}

void BackgroundJobQueue::ScheduleJob(JobFunction function, void* userData)
{
    AutoLock lock(m_Lock);
    if (m_Queue != nullptr)
        m_Queue->ScheduleJob(function, userData, JobGroupID(), JobQueue::kNormalJobPriority);
}

void BackgroundJobQueue::ScheduleMainThreadJob(JobFunction function, void* userData)
{
    AutoLock lock(m_Lock);
    if (m_Queue != nullptr)
        m_MainThreadJobs.push_back(MainThreadJob{function, userData});
}

void BackgroundJobQueue::ExecuteMainThreadJobs()
{
    if (!IsInitialized())
        return;
    dynamic_array<MainThreadJob> jobs(kMemJobScheduler);
    {
        AutoLock lock(m_Lock);
        if (m_MainThreadJobs.empty())
            return;
        jobs.swap(m_MainThreadJobs);
    }
    // Outside the lock, so that a job may queue further ones.
    for (const MainThreadJob& job : jobs)
        job.function(job.userData);
}
