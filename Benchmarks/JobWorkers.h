#pragma once
// The engine's job queue made again with this many worker threads, unless it has them already:
// the engine's start makes one of the machine's size, which a comparison by worker count must not
// time instead.
#include "Runtime/Core/Jobs/JobQueue.h"

inline void UseJobWorkers(int workers)
{
    if (JobQueueCreated() && int(GetJobQueueThreadCount()) == workers)
        return;
    if (JobQueueCreated())
        DestroyJobQueue();
    CreateJobQueue("Job", "Worker", workers);
}
