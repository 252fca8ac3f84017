#pragma once
// The one loading thread of the player and its two queues. Operations queued from any thread
// (AddToQueue) are performed one at a time on "TavloPreload", highest priority first (the first
// queued among equals), and integrated on the main thread strictly in that order, the head first,
// within a budget per frame that follows the thread's priority (2, 4, 10 or 50 ms for priority 0,
// 1, 2 or 4; 4 ms otherwise). The thread starts with the first main-thread step that finds work.
//
// Threads: AddToQueue and IsLoadingOrQueued may be called from any thread; everything else on the
// main thread. The queue lock guards the load queue and the integration queue's tail, and is never
// held while an operation performs or integrates. The main thread takes everything the loading
// thread appended to the integration queue in one go into a list of its own and integrates from
// there without the lock; until that list is used up it is part of the integration queue.
#include <atomic>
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
    // Host ticks (the processor's time-stamp counter where it runs at a constant rate, else the
    // monotonic clock's nanoseconds); a test source gives nanoseconds.
    using TickSource = uint64_t (*)();

    PreloadManager();
    // Stops, then frees the queues, the lock, the semaphores and the thread.
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // Takes a reference on the operation (the caller keeps its own) and queues it.
    void AddToQueue(PreloadManagerOperation* operation);
    // The per-frame step: everything at once when a queued or integrating operation must complete
    // next frame (as it answered when queued), else single steps within the budget.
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

    // The head of the integration queue and its removal (main thread).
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
    // The loading thread's wait for the work semaphore.
    void WaitForWork();
    // One step; when it completes an operation, the tick after it (after its continuation, when it
    // has one) is stored in integratedAt.
    bool SingleStepInternal(UpdatePreloadingFlags flags, int budgetMilliseconds, uint64_t* integratedAt);
    // The load queue is an array taken from a head position (queue lock held).
    static void CompactInternal(dynamic_array<PreloadManagerOperation*>& queue, size_t& head);
    // The load queue's priorities as last read, their maximum and how many have it (queue lock held).
    void RefreshPrioritiesInternal();
    void FindHighestPriorityInternal();
    void ReleaseAll(dynamic_array<PreloadManagerOperation*>& queue, size_t& head);
    // Both queues empty (queue lock held).
    bool IsIdleInternal() const;
    // Drops the operation from the count of those that must complete, when it is counted.
    void ForgetMustComplete(PreloadManagerOperation* operation);

    Thread m_Thread;
    PlatformSemaphore m_WorkSemaphore;
    PlatformSemaphore m_IntegrationSemaphore;
    Mutex m_QueueMutex;
    dynamic_array<PreloadManagerOperation*> m_LoadQueue;
    dynamic_array<PreloadManagerOperation*> m_IntegrationQueue;
    size_t m_LoadHead = 0;
    dynamic_array<int> m_LoadPriorities;
    uint32_t m_PriorityEpoch = 0;
    int m_HighestPriority = 0;
    size_t m_HighestPriorityCount = 0;
    // The front of the integration queue, taken by the main thread: older than everything in
    // m_IntegrationQueue. Only the main thread touches the array and its head; the number left is
    // published for IsLoadingOrQueued (stored under the lock when the list is filled).
    dynamic_array<PreloadManagerOperation*> m_Integrating;
    size_t m_IntegratingHead = 0;
    std::atomic<size_t> m_IntegratingLeft{0};
    // Queued or integrating operations that answered MustCompleteNextFrame with true.
    std::atomic<size_t> m_MustCompleteCount{0};
    // How long the loading thread looks for work before it sleeps, in host ticks.
    uint64_t m_WorkSpinTicks = 0;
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

// Host ticks to nanoseconds (the time base of the tick source in use).
uint64_t TimeToNanoseconds(uint64_t ticks);
