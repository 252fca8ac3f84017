#pragma once
// The engine's job queue made again with this many worker threads, unless it has them already:
// the engine's start makes one of the machine's size, which a comparison by worker count must not
// time instead. No workers means no queue: the engine then runs its jobs on the calling thread.
#include "Runtime/Core/Jobs/JobQueue.h"

inline void UseJobWorkers(int workers)
{
    if (JobQueueCreated() && int(GetJobQueueThreadCount()) == workers)
        return;
    if (JobQueueCreated())
        DestroyJobQueue();
    if (workers > 0)
        CreateJobQueue("Job", "Worker", workers);
}
