#pragma once
// Slow work that must not hold up a frame runs on low-priority "BackgroundWorker" threads of its
// own (one per processor), separate from the engine job system; results come back to the main
// thread through main-thread jobs, which the player loop runs once per frame with
// ExecuteMainThreadJobs. One instance per process (GetBackgroundJobQueue).
//
// ScheduleJob and ScheduleMainThreadJob may be called from any thread, also while another thread
// shuts the queue down (they are then ignored). ExecuteMainThreadJobs, Initialize and Shutdown
// belong to the main thread. Build it after CreateJobSystem and shut it down before
// DestroyJobSystem: its records come from the engine queue's pools.
#include <atomic>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"

class JobQueue;

class BackgroundJobQueue
{
public:
    using JobFunction = void (*)(void* userData);

    // Starts the workers.
    BackgroundJobQueue();
    ~BackgroundJobQueue();
    BackgroundJobQueue(const BackgroundJobQueue&) = delete;
    BackgroundJobQueue& operator=(const BackgroundJobQueue&) = delete;

    void ScheduleJob(JobFunction function, void* userData);
    void ScheduleMainThreadJob(JobFunction function, void* userData);
    // Runs every main-thread job queued so far, in order; jobs queued meanwhile run at the next call.
    void ExecuteMainThreadJobs();
    // False when already running; otherwise starts a fresh set of workers.
    bool Initialize();
    // Stops the workers (queued worker jobs are dropped); later jobs are ignored until Initialize.
    void Shutdown();
    bool IsInitialized() const { return m_Initialized.load(std::memory_order_acquire); }
    unsigned GetWorkerCount() const;

private:
    struct MainThreadJob
    {
        JobFunction function;
        void* userData;
    };

    JobQueue* m_Queue = nullptr; // guarded by m_Lock
    dynamic_array<MainThreadJob> m_MainThreadJobs;
    mutable Mutex m_Lock;
    std::atomic<bool> m_Initialized{false};
};

BackgroundJobQueue& GetBackgroundJobQueue();
// Null until the queue is first used.
BackgroundJobQueue* GetBackgroundJobQueuePtr();
