#pragma once
// The one loading thread of the player and its two queues. Operations queued from any thread
// (AddToQueue) are performed one at a time on "TavloPreload", highest priority first (the first
// queued among equals), and integrated on the main thread strictly in that order, the head first,
// within a budget per frame that follows the thread's priority (2, 4, 10 or 50 ms for priority 0,
// 1, 2 or 4; 4 ms otherwise). The thread starts with the first main-thread step that finds work.
//
// Threads: AddToQueue, IsLoadingOrQueued and the queue inspections may be called from any thread;
// everything else on the main thread. The queue lock guards both queues and is never held while an
// operation performs or integrates.
#include <climits>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/PlatformSemaphore.h"
#include "Runtime/Core/Threads/Thread.h"

class PreloadManagerOperation;
extern "C"
{
    typedef struct MonoDomain MonoDomain;
}

enum UpdatePreloadingFlags
{
    kUpdatePreloadingNormal = 0,
    // The manager is stopping: integrate regardless of scene activation, start no thread.
    kUpdatePreloadingStopping = 1,
    // The caller waits for everything: integrate regardless of scene activation.
    kUpdatePreloadingWaitForAll = 2
};

class PreloadManager
{
public:
    // Host ticks; nanoseconds on this platform.
    using TickSource = uint64_t (*)();

    PreloadManager();
    // Stops, then frees the queues, the lock, the semaphores and the thread.
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // Takes a reference on the operation (the caller keeps its own) and queues it.
    void AddToQueue(PreloadManagerOperation* operation);
    // The per-frame step: everything at once when a queued or integrating operation must complete
    // next frame, else single steps within the budget.
    void UpdatePreloading();
    // One integration attempt of the head of the integration queue; true when it was completed.
    bool UpdatePreloadingSingleStep(UpdatePreloadingFlags flags, int budgetMilliseconds);
    // Runs both queues empty with the thread at high priority, then restores its priority.
    void WaitForAllAsyncOperationsToComplete();
    bool IsLoadingOrQueued();

    void SetThreadPriority(ThreadPriority priority) { m_Thread.SetPriority(priority); }
    ThreadPriority GetThreadPriority() const { return m_Thread.GetPriority(); }
    // The integration budget per frame for the thread's current priority, in milliseconds.
    int GetTimeSliceTimeout() const;

    // Starts the thread when it is not running, stopping is false and something is queued.
    void LaunchLoadingThreadIfNeeded(bool stopping);
    bool IsThreadRunning() const { return m_Thread.IsRunning(); }

    PreloadManagerOperation* PeekIntegrateQueue();
    void PopIntegrateQueue();
    // The loading thread's pick: removed from the load queue, appended to the integration queue.
    PreloadManagerOperation* PrepareProcessingPreloadOperation();
    // One pass of the thread's work without waiting for a signal.
    void ProcessSingleOperation();

    // Tells the thread to quit and waits for it; unless cancelled, integrates what it performed
    // first. Whatever is left is released without its continuation. The manager may be used again
    // afterwards.
    void Stop();

    // Tests: the host tick source (null restores the clock). Main thread, while no thread runs.
    static void SetTickSourceForTests(TickSource source);

private:
    friend void CancelAndStopPreloadManager();

    static void* Run(void* manager);
    // One step; when it completes an operation, the tick after it is stored in integratedAt.
    bool SingleStepInternal(UpdatePreloadingFlags flags, int budgetMilliseconds, uint64_t* integratedAt);
    // Both queues are arrays taken from a head position (queue lock held).
    static void CompactInternal(dynamic_array<PreloadManagerOperation*>& queue, size_t& head);
    // The load queue's priorities as last read, their maximum and how many have it (queue lock held).
    void RefreshPrioritiesInternal();
    void FindHighestPriorityInternal();
    static void ReleaseAll(dynamic_array<PreloadManagerOperation*>& queue, size_t& head);

    Thread m_Thread;
    PlatformSemaphore m_WorkSemaphore;
    PlatformSemaphore m_IntegrationSemaphore;
    Mutex m_QueueMutex;
    dynamic_array<PreloadManagerOperation*> m_LoadQueue;
    dynamic_array<PreloadManagerOperation*> m_IntegrationQueue;
    size_t m_LoadHead = 0;
    size_t m_IntegrationHead = 0;
    dynamic_array<int> m_LoadPriorities;
    uint32_t m_PriorityEpoch = 0;
    int m_HighestPriority = 0;
    size_t m_HighestPriorityCount = 0;
    // The main thread's copy of both queues for the per-frame question.
    dynamic_array<PreloadManagerOperation*> m_FrameSnapshot;
    // The integration queue's head as the main thread's last pop left it (null: look again). The
    // loading thread only appends, so a head that was there stays the head until the next pop.
    PreloadManagerOperation* m_KnownIntegrationHead = nullptr;
    MonoDomain* m_ScriptingDomain = nullptr;
    bool m_Cancel = false;
};

// The manager, created on first use (its thread is not started here).
PreloadManager& GetPreloadManager();
// Null when none exists.
PreloadManager* GetPreloadManagerPtr();
// Destroys the manager (stopping it); the next GetPreloadManager makes a new one.
void ReleasePreloadManager();
// Stops the manager when one exists.
void StopPreloadManager();
// Aborts the persistent manager's loading, then stops without integrating what is in flight.
void CancelAndStopPreloadManager();

// Host ticks to nanoseconds.
uint64_t TimeToNanoseconds(uint64_t ticks);
