#pragma once
// The one loading thread of the player and its two queues. Operations queued from any thread
// (AddToQueue) are performed one at a time on "TavloPreload", highest priority first (the first
// queued among equals), and integrated on the main thread strictly in that order, the head first,
// within a budget per frame that follows the thread's priority (2, 4, 10 or 50 ms for priority 0,
// 1, 2 or 4; 4 ms otherwise). The thread starts with the first main-thread step that finds work.
// When the system refuses the thread (logged once), the main-thread steps perform the operations
// too, each once the one before is integrated, until the next Stop.
//
// Threads: AddToQueue and IsLoadingOrQueued may be called from any thread; everything else on the
// main thread. The queue lock guards what was queued since the loading thread last looked; the
// integration lock guards the integration queue's tail; neither is held while an operation
// performs or integrates, and where both are taken the queue lock comes first. Each side of the
// two queues works on a list of its own, taken from the shared one in one go:
// - the loading thread takes everything queued since its last look when its own list is used up,
//   or when something of a higher priority than all of its own was queued, or when a priority
//   changed; so it picks among everything queued, and the threads that queue touch what it
//   touches only once for every such take;
// - the main thread takes everything the loading thread appended to the integration queue when its
//   own list is used up.
// Until a list is used up it is part of its queue. The loading thread takes the work semaphore's
// signals that are pending together and looks for new ones every few microseconds while it has
// none, so that a burst of queueing meets it once for many operations.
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
    // True from a refused start of the thread until the next Stop: the main thread performs.
    bool IsThreadRefused() const { return m_ThreadRefused; }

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
    enum PerformResult
    {
        kNothingPerformed,
        kPerformedParallel,
        // Its integration must come before the next operation is performed.
        kPerformedExclusive
    };
    // Takes and performs the next operation, on whichever thread performs.
    PerformResult PerformNextOperation();
    // The loading thread's wait for the work semaphore, and the signal that wakes it.
    void WaitForWork();
    void SleepUntilSignalled();
    void SignalWork();
    // One step; when it completes an operation, the tick after it (after its continuation, when it
    // has one) is stored in integratedAt.
    bool SingleStepInternal(UpdatePreloadingFlags flags, int budgetMilliseconds, uint64_t* integratedAt);
    // The loading thread's list is an array taken from a head position.
    static void CompactInternal(dynamic_array<PreloadManagerOperation*>& queue, size_t& head);
    // Everything queued since the last take is moved behind the loading thread's own list; the
    // priorities are read again when any changed.
    void TakeQueued(uint32_t epoch);
    // The highest priority of the loading thread's list and how many have it.
    void FindHighestPriority();
    void ReleaseAll(dynamic_array<PreloadManagerOperation*>& queue, size_t& head);
    // Both queues empty (both locks taken inside).
    bool IsIdle();
    // Nothing queued nor in the loading thread's list (queue lock held).
    bool IsLoadQueueEmptyInternal() const;
    // Drops the operation from the count of those that must complete, when it is counted.
    void ForgetMustComplete(PreloadManagerOperation* operation);

    Thread m_Thread;
    PlatformSemaphore m_WorkSemaphore;
    // 1 while the loading thread sleeps (or is about to), waiting for the work semaphore: it never
    // sleeps inside the semaphore, so that a signal enters the kernel only to wake it, once, and
    // not for every signal until it has woken up. It sleeps on m_LoaderWake, which only a signal
    // that found it asleep posts.
    std::atomic<uint32_t> m_LoaderAsleep{0};
    PlatformSemaphore m_LoaderWake;
    PlatformSemaphore m_IntegrationSemaphore;
    // What the threads that queue write: queued since the loading thread last took the queue, with
    // the priorities read when queued, their maximum and how many have it.
    alignas(64) Mutex m_QueueMutex;
    dynamic_array<PreloadManagerOperation*> m_LoadQueue;
    dynamic_array<int> m_LoadPriorities;
    int m_HighestPriority = 0;
    size_t m_HighestPriorityCount = 0;
    // The highest priority queued since the last take, kNothingQueued when nothing was; stored
    // under the queue lock when it changes, read by the loading thread without it for every pick
    // (on a line of its own: the lines above change with every operation queued).
    static constexpr int64_t kNothingQueued = INT64_MIN;
    alignas(64) std::atomic<int64_t> m_QueuedTop{kNothingQueued};
    // The loading thread's own part of the load queue: older than everything in m_LoadQueue. Only
    // the loading thread touches it while it runs; the number left is published for the other
    // threads (stored under the queue lock when the list grows).
    alignas(64) dynamic_array<PreloadManagerOperation*> m_Picking;
    dynamic_array<int> m_PickingPriorities;
    size_t m_PickingHead = 0;
    int m_PickingHighest = 0;
    size_t m_PickingHighestCount = 0;
    uint32_t m_PriorityEpoch = 0;
    // Work semaphore signals the loading thread has taken and not yet used, and how many it took
    // at its last look.
    uint32_t m_WorkCredit = 0;
    uint32_t m_LastWorkTaken = 0;
    std::atomic<size_t> m_PickingLeft{0};
    // The integration queue's tail, appended to by the loading thread, and how many operations it
    // ever appended (stored under the integration lock after each append): the main thread takes
    // the lock only when that moved since its last take.
    alignas(64) Mutex m_IntegrationMutex;
    dynamic_array<PreloadManagerOperation*> m_IntegrationQueue;
    std::atomic<uint64_t> m_IntegrationAppended{0};
    // The front of the integration queue, taken by the main thread: older than everything in
    // m_IntegrationQueue. Only the main thread touches the array and its head; the number left is
    // published for IsLoadingOrQueued (stored under the integration lock when the list is filled).
    alignas(64) dynamic_array<PreloadManagerOperation*> m_Integrating;
    size_t m_IntegratingHead = 0;
    uint64_t m_IntegrationTaken = 0;
    std::atomic<size_t> m_IntegratingLeft{0};
    // Queued or integrating operations that answered MustCompleteNextFrame with true.
    std::atomic<size_t> m_MustCompleteCount{0};
    // How long the loading thread looks for work before it sleeps, and how often it looks, in host
    // ticks.
    uint64_t m_WorkSpinTicks = 0;
    uint64_t m_WorkPollTicks = 0;
    MonoDomain* m_ScriptingDomain = nullptr;
    bool m_Cancel = false;
    // Main thread only.
    bool m_ThreadRefused = false;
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
