/*
 * Wraps a single-threaded JobQueue whose lifetime is bounded by Initialize and Close.
 * m_Initialized guards the three operations, so m_JobQueue is used only while a queue exists, and
 * a closed scheduler can be initialised again.
 */
#include "Runtime/Telemetry/CloudWebService/CloudJobScheduler.h"

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

namespace TavloEngine
{
namespace CloudWebService
{
bool CloudJobScheduler::Initialize()
{
    if (m_Initialized)
        return false;
    JobQueue* queue = TAVLO_NEW(JobQueue, kMemCloudService)(1, 32 * 1024, -1, JobQueue::kQueueFlagsPrivate,
                                                            "CloudJobScheduler", "Worker Thread");
    // A queue without a thread would accept jobs that nobody runs, so it is discarded and the
    // scheduler stays uninitialised.
    if (queue->GetThreadCount() == 0)
    {
        ErrorString("CloudJobScheduler: the worker thread could not start; telemetry is not sent");
        queue->Shutdown(JobQueue::kShutdownImmediate);
        TAVLO_DELETE(queue, kMemCloudService);
        return false;
    }
    queue->SetThreadPriority(kBelowNormalPriority);
    m_JobQueue = queue;
    m_Initialized = true;
    return true;
}

bool CloudJobScheduler::Close()
{
    if (!m_Initialized)
        return false;
    // The wait must finish before the delete, since queued jobs still run on this queue.
    m_JobQueue->Shutdown(JobQueue::kShutdownWaitForAllJobs);
    TAVLO_DELETE(m_JobQueue, kMemCloudService);
    m_JobQueue = nullptr;
    m_Initialized = false;
    return true;
}

bool CloudJobScheduler::ScheduleJob(CloudJobFunction function, void* userData)
{
    if (!m_Initialized)
        return false;
    m_JobQueue->ScheduleJob(function, userData, JobGroupID(), JobQueue::kNormalJobPriority);
    return true;
}

} // namespace CloudWebService
} // namespace TavloEngine
