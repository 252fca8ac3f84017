#include "Runtime/Player/PreloadManager.h"

#include <algorithm>
#include <chrono>

#include <sys/prctl.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define PRELOAD_HAS_TIME_STAMP_COUNTER 1
#else
#define PRELOAD_HAS_TIME_STAMP_COUNTER 0
#endif

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/MonoRuntime.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PreloadManagerOperation.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Textures/AsyncUploadManager.h"

namespace
{
PreloadManager* gPreloadManager = nullptr;

const uint32_t kLoadingThreadStackSize = 131072;
const uint64_t kLoadingThreadTempAllocatorSize = 262144;
// No affinity.
const int kLoadingThreadProcessor = 1;
// How long the loading thread looks for more work before it sleeps, and how often it looks: between
// looks it touches nothing the threads that queue write, which then queue without meeting it.
const uint64_t kWorkSpinNanoseconds = 50000;
const uint64_t kWorkPollNanoseconds = 8000;
// Signals taken ahead at most (one for every operation queued), and what counts as few.
const uint32_t kMaxWorkCredit = 1u << 20;
const uint32_t kFewWorkSignals = 64;

uint64_t SteadyClockTicks()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Nanoseconds are ticks * multiplier / 2^32.
struct TimeBase
{
    bool timeStampCounter;
    uint64_t multiplier;
};
const uint64_t kOneToOne = uint64_t(1) << 32;

#if PRELOAD_HAS_TIME_STAMP_COUNTER
// The time-stamp counter can be the host counter when it ticks at one constant rate on every core
// (the invariant counter) and this process may read it. A read costs a third of a monotonic clock
// read, and the manager reads the clock six times for every operation.
bool CanUseTimeStampCounter()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(0x80000000u, &eax, &ebx, &ecx, &edx) == 0 || eax < 0x80000007u)
        return false;
    __get_cpuid(0x80000007u, &eax, &ebx, &ecx, &edx);
    if ((edx & (1u << 8)) == 0)
        return false;
    int state = 0;
    return prctl(PR_GET_TSC, &state, 0, 0, 0) != 0 || state == PR_TSC_ENABLE;
}

// A counter value and the monotonic nanoseconds read between two counter reads that lie close
// together (a pair split by a preemption would skew the rate).
void ReadClockPair(uint64_t& counter, uint64_t& nanoseconds)
{
    uint64_t bestSpread = UINT64_MAX;
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const uint64_t before = __rdtsc();
        const uint64_t clock = SteadyClockTicks();
        const uint64_t after = __rdtsc();
        if (after - before < bestSpread)
        {
            bestSpread = after - before;
            counter = before + (after - before) / 2;
            nanoseconds = clock;
        }
    }
}

TimeBase MeasureHostTimeBase()
{
    if (!CanUseTimeStampCounter())
        return {false, kOneToOne};
    // The rate against the monotonic clock over a millisecond, once per process.
    uint64_t counterStart = 0, clockStart = 0, counterEnd = 0, clockEnd = 0;
    ReadClockPair(counterStart, clockStart);
    while (SteadyClockTicks() - clockStart < 1000000)
    {
    }
    ReadClockPair(counterEnd, clockEnd);
    if (counterEnd <= counterStart || clockEnd <= clockStart)
        return {false, kOneToOne};
    const unsigned __int128 scaled = (unsigned __int128)(clockEnd - clockStart) << 32;
    const uint64_t multiplier = uint64_t(scaled / (counterEnd - counterStart));
    return multiplier != 0 ? TimeBase{true, multiplier} : TimeBase{false, kOneToOne};
}
#else
TimeBase MeasureHostTimeBase()
{
    return {false, kOneToOne};
}
#endif

const TimeBase& HostTimeBase()
{
    static const TimeBase s_Base = MeasureHostTimeBase();
    return s_Base;
}

// Null: the host counter.
std::atomic<PreloadManager::TickSource> s_TickSource{nullptr};
// Whether the host counter is the time-stamp counter; settled by every manager's construction,
// before its thread starts (so the reads need not ask the measured time base each time).
std::atomic<bool> s_HostTicksFromCounter{false};

// The host counter itself, whatever source the manager's timings use.
uint64_t HostTicks()
{
#if PRELOAD_HAS_TIME_STAMP_COUNTER
    if (s_HostTicksFromCounter.load(std::memory_order_relaxed))
        return __rdtsc();
#endif
    return SteadyClockTicks();
}

uint64_t Ticks()
{
    if (const PreloadManager::TickSource source = s_TickSource.load(std::memory_order_relaxed); source != nullptr)
        return source();
    return HostTicks();
}

float TicksToMilliseconds(uint64_t ticks)
{
    return float(double(TimeToNanoseconds(ticks)) / 1000000.0);
}
} // namespace

uint64_t TimeToNanoseconds(uint64_t ticks)
{
    // The host time base is measured once, on first use; a test source counts nanoseconds.
    const uint64_t multiplier =
        s_TickSource.load(std::memory_order_relaxed) != nullptr ? kOneToOne : HostTimeBase().multiplier;
    return uint64_t(((unsigned __int128)ticks * multiplier) >> 32);
}

void PreloadManager::SetTickSourceForTests(TickSource source)
{
    s_TickSource.store(source, std::memory_order_relaxed);
}

PreloadManager::PreloadManager()
    : m_LoadQueue(kMemDynamicArray), m_LoadPriorities(kMemDynamicArray), m_Picking(kMemDynamicArray),
      m_PickingPriorities(kMemDynamicArray), m_IntegrationQueue(kMemDynamicArray), m_Integrating(kMemDynamicArray)
{
    // The host time base is measured here rather than in the middle of the first load.
    const TimeBase& base = HostTimeBase();
    s_HostTicksFromCounter.store(base.timeStampCounter, std::memory_order_relaxed);
    m_WorkSpinTicks = uint64_t(((unsigned __int128)kWorkSpinNanoseconds << 32) / base.multiplier);
    m_WorkPollTicks = uint64_t(((unsigned __int128)kWorkPollNanoseconds << 32) / base.multiplier);
    m_PriorityEpoch = PreloadManagerOperation::GetPriorityEpoch();
    m_WorkSemaphore.Create();
    m_LoaderWake.Create();
    m_IntegrationSemaphore.Create();
    m_Thread.SetName("TavloPreload");
    m_Thread.SetPriority(kBelowNormalPriority);
}

PreloadManager::~PreloadManager()
{
    Stop();
    m_IntegrationSemaphore.Destroy();
    m_LoaderWake.Destroy();
    m_WorkSemaphore.Destroy();
}

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    // What concerns only the operation is done before the lock, which the loading thread waits for.
    const bool mustComplete = operation->MustCompleteNextFrame();
    const int priority = operation->GetPriorityField();
    operation->Retain();
    {
        AutoLock lock(m_QueueMutex);
        if (mustComplete && !operation->m_CountedAsMustComplete)
        {
            operation->m_CountedAsMustComplete = true;
            m_MustCompleteCount.fetch_add(1, std::memory_order_relaxed);
        }
        m_LoadQueue.push_back(operation);
        m_LoadPriorities.push_back(priority);
        if (m_HighestPriorityCount == 0 || priority > m_HighestPriority)
        {
            m_HighestPriority = priority;
            m_HighestPriorityCount = 1;
            // Stored only when it changes: a burst of equal priorities writes it once.
            m_QueuedTop.store(priority, std::memory_order_release);
        }
        else if (priority == m_HighestPriority)
        {
            ++m_HighestPriorityCount;
        }
    }
    // After the lock: a thread woken here goes straight for the lock and would find it taken.
    SignalWork();
}

bool PreloadManager::IsLoadingOrQueued()
{
    return !IsIdle();
}

bool PreloadManager::IsLoadQueueEmptyInternal() const
{
    return m_LoadQueue.empty() && m_PickingLeft.load(std::memory_order_acquire) == 0;
}

bool PreloadManager::IsIdle()
{
    // An operation goes from the loading thread's list to the integration queue's tail, and from
    // there to the main thread's list, each published before it leaves where it was: read in the
    // order it travels, it is seen at least once.
    AutoLock lock(m_QueueMutex);
    if (!IsLoadQueueEmptyInternal())
        return false;
    AutoLock integrationLock(m_IntegrationMutex);
    return m_IntegrationQueue.empty() && m_IntegratingLeft.load(std::memory_order_acquire) == 0;
}

void PreloadManager::ForgetMustComplete(PreloadManagerOperation* operation)
{
    if (!operation->m_CountedAsMustComplete)
        return;
    operation->m_CountedAsMustComplete = false;
    m_MustCompleteCount.fetch_sub(1, std::memory_order_relaxed);
}

int PreloadManager::GetTimeSliceTimeout() const
{
    switch (int(GetThreadPriority()))
    {
    case kLowPriority:
        return 2;
    case kBelowNormalPriority:
        return 4;
    case kNormalPriority:
        return 10;
    case kHighPriority:
        return 50;
    default:
        return 4;
    }
}

void PreloadManager::LaunchLoadingThreadIfNeeded(bool stopping)
{
    if (stopping || m_Thread.IsRunning() || m_ThreadRefused)
        return;
    {
        AutoLock lock(m_QueueMutex);
        if (IsLoadQueueEmptyInternal())
            return;
    }
    // The thread attaches to the main thread's domain, when the scripting runtime is up.
    m_ScriptingDomain = IsMonoInitialized() ? scripting_domain_get() : nullptr;
    m_Thread.SetTempAllocatorSize(kLoadingThreadTempAllocatorSize);
    if (m_Thread.Run(&PreloadManager::Run, this, kLoadingThreadStackSize, kLoadingThreadProcessor))
        return;
    // Asked for again only after a stop: a refusal every frame would say the same every frame.
    m_ScriptingDomain = nullptr;
    m_ThreadRefused = true;
    ErrorString("PreloadManager: the loading thread could not start; the main thread loads in its place");
}

PreloadManagerOperation* PreloadManager::PeekIntegrateQueue()
{
    if (m_IntegratingHead < m_Integrating.size())
        return m_Integrating[m_IntegratingHead];
    // The main thread's list is used up: everything the loading thread appended since is taken in
    // one go, so that the next operations need no lock. While the loading thread appended nothing
    // since, the lock it takes for every append is left alone.
    if (m_IntegrationAppended.load(std::memory_order_acquire) == m_IntegrationTaken)
        return nullptr;
    AutoLock lock(m_IntegrationMutex);
    m_IntegrationTaken = m_IntegrationAppended.load(std::memory_order_relaxed);
    if (m_IntegrationQueue.empty())
        return nullptr;
    // The used-up list's block becomes the loading thread's to append to.
    m_Integrating.clear();
    m_Integrating.swap(m_IntegrationQueue);
    m_IntegratingHead = 0;
    m_IntegratingLeft.store(m_Integrating.size(), std::memory_order_release);
    return m_Integrating[0];
}

void PreloadManager::PopIntegrateQueue()
{
    if (PeekIntegrateQueue() == nullptr)
        return;
    ForgetMustComplete(m_Integrating[m_IntegratingHead]);
    ++m_IntegratingHead;
    // Published before the operation is marked done: whoever sees it done sees it gone.
    m_IntegratingLeft.store(m_Integrating.size() - m_IntegratingHead, std::memory_order_release);
    if (m_IntegratingHead == m_Integrating.size())
    {
        m_Integrating.clear();
        m_IntegratingHead = 0;
    }
}

void PreloadManager::CompactInternal(dynamic_array<PreloadManagerOperation*>& queue, size_t& head)
{
    // The list is taken from the front: the taken part is dropped once it is the larger half.
    if (head == queue.size())
    {
        queue.clear();
        head = 0;
    }
    else if (head > 32 && head * 2 > queue.size())
    {
        queue.erase(queue.begin(), queue.begin() + head);
        head = 0;
    }
}

void PreloadManager::FindHighestPriority()
{
    m_PickingHighestCount = 0;
    for (size_t i = m_PickingHead; i < m_Picking.size(); ++i)
    {
        const int priority = m_PickingPriorities[i];
        if (m_PickingHighestCount == 0 || priority > m_PickingHighest)
        {
            m_PickingHighest = priority;
            m_PickingHighestCount = 1;
        }
        else if (priority == m_PickingHighest)
        {
            ++m_PickingHighestCount;
        }
    }
}

void PreloadManager::TakeQueued(uint32_t epoch)
{
    {
        AutoLock lock(m_QueueMutex);
        if (!m_LoadQueue.empty())
        {
            if (m_PickingHead == m_Picking.size())
            {
                // The used-up list's blocks become the queueing side's to append to.
                m_Picking.clear();
                m_PickingPriorities.clear();
                m_PickingHead = 0;
                m_Picking.swap(m_LoadQueue);
                m_PickingPriorities.swap(m_LoadPriorities);
                m_PickingHighest = m_HighestPriority;
                m_PickingHighestCount = m_HighestPriorityCount;
            }
            else
            {
                for (size_t i = 0; i < m_LoadQueue.size(); ++i)
                {
                    m_Picking.push_back(m_LoadQueue[i]);
                    m_PickingPriorities.push_back(m_LoadPriorities[i]);
                }
                if (m_HighestPriority > m_PickingHighest)
                {
                    m_PickingHighest = m_HighestPriority;
                    m_PickingHighestCount = m_HighestPriorityCount;
                }
                else if (m_HighestPriority == m_PickingHighest)
                {
                    m_PickingHighestCount += m_HighestPriorityCount;
                }
                m_LoadQueue.clear();
                m_LoadPriorities.clear();
            }
            m_HighestPriorityCount = 0;
            m_PickingLeft.store(m_Picking.size() - m_PickingHead, std::memory_order_release);
        }
        m_QueuedTop.store(kNothingQueued, std::memory_order_relaxed);
    }
    if (epoch == m_PriorityEpoch)
        return;
    // A priority changed since the last look: every one is read again.
    m_PriorityEpoch = epoch;
    for (size_t i = m_PickingHead; i < m_Picking.size(); ++i)
        m_PickingPriorities[i] = m_Picking[i]->GetPriorityField();
    FindHighestPriority();
}

PreloadManagerOperation* PreloadManager::PrepareProcessingPreloadOperation()
{
    // Everything queued is looked at when the own list is used up, when a priority changed, or
    // when something above all of the own list was queued; what was queued later at a priority no
    // higher comes after the own list anyway (the first queued among equals goes first).
    const uint32_t epoch = PreloadManagerOperation::GetPriorityEpoch();
    const int64_t queuedTop = m_QueuedTop.load(std::memory_order_acquire);
    const bool pickingEmpty = m_PickingHead == m_Picking.size();
    if (epoch != m_PriorityEpoch || (queuedTop != kNothingQueued && (pickingEmpty || queuedTop > m_PickingHighest)))
        TakeQueued(epoch);
    if (m_PickingHead == m_Picking.size())
        return nullptr;
    // The first operation with the highest priority: the one a scan keeping only strictly greater
    // priorities ends on.
    size_t best = m_PickingHead;
    while (m_PickingPriorities[best] != m_PickingHighest)
        ++best;
    PreloadManagerOperation* operation = m_Picking[best];
    if (best == m_PickingHead)
    {
        ++m_PickingHead;
    }
    else
    {
        m_Picking.erase(m_Picking.begin() + best);
        m_PickingPriorities.erase(m_PickingPriorities.begin() + best);
    }
    if (--m_PickingHighestCount == 0)
        FindHighestPriority();
    if (m_PickingHead == m_Picking.size() || (m_PickingHead > 32 && m_PickingHead * 2 > m_Picking.size()))
    {
        const size_t priorityHead = m_PickingHead;
        CompactInternal(m_Picking, m_PickingHead);
        if (m_PickingHead == 0)
        {
            if (priorityHead == m_PickingPriorities.size())
                m_PickingPriorities.clear();
            else
                m_PickingPriorities.erase(m_PickingPriorities.begin(), m_PickingPriorities.begin() + priorityHead);
        }
    }
    // In the integration queue while it is performed: the main thread may start on it at once.
    // Appended before it leaves the own list's count, so that it is always seen somewhere.
    {
        AutoLock lock(m_IntegrationMutex);
        m_IntegrationQueue.push_back(operation);
        m_IntegrationAppended.store(m_IntegrationAppended.load(std::memory_order_relaxed) + 1,
                                    std::memory_order_release);
    }
    m_PickingLeft.store(m_Picking.size() - m_PickingHead, std::memory_order_release);
    return operation;
}

void PreloadManager::ProcessSingleOperation()
{
    if (PerformNextOperation() == kPerformedExclusive)
        m_IntegrationSemaphore.WaitForSignal();
}

PreloadManager::PerformResult PreloadManager::PerformNextOperation()
{
    PreloadManagerOperation* operation = PrepareProcessingPreloadOperation();
    if (operation == nullptr)
        return kNothingPerformed;
    // Both times are stored with the status: the main thread keeps reading the operation while it
    // waits for it, and each store after such a read takes the line back from its core.
    const uint64_t start = Ticks();
    operation->Perform();
    const uint64_t performed = Ticks();
    // Asked before the status is published: the main thread may release the operation at once.
    const bool parallel = operation->GetAllowParallelExecution();
    operation->m_StartTime = start;
    operation->m_PerformTime = performed - start;
    operation->SetStatus(PreloadManagerOperation::kStatusPerformed);
    return parallel ? kPerformedParallel : kPerformedExclusive;
}

void PreloadManager::SignalWork()
{
    m_WorkSemaphore.Signal();
    // Against the sleeper's announcement, both read-modify-writes of the one word: either it sees
    // this signal, or this sees it asleep.
    if (m_LoaderAsleep.exchange(0, std::memory_order_acq_rel) != 0)
        m_LoaderWake.Signal();
}

void PreloadManager::SleepUntilSignalled()
{
    for (;;)
    {
        m_LoaderAsleep.exchange(1, std::memory_order_acq_rel);
        if (m_WorkSemaphore.TryWaitForSignal())
        {
            m_LoaderAsleep.store(0, std::memory_order_relaxed);
            return;
        }
        // A wake-up left by a signal that found the thread asleep after it had already found the
        // work returns at once; either way it looks again. The thread sleeps in the semaphore, not
        // in a bare system call, so that the signals that stop it for the managed runtime's
        // collections reach it under the thread sanitizer too, which holds a signal back from a
        // thread outside the calls it intercepts.
        m_LoaderWake.WaitForSignal();
    }
}

void PreloadManager::WaitForWork()
{
    if (m_WorkCredit != 0)
    {
        --m_WorkCredit;
        return;
    }
    // Operations are often queued in bursts: a thread that has run out of work looks again every
    // few microseconds for a while before it sleeps, so that the next ones queued need no wake-up
    // each (a wake-up is a system call for the thread that queues), and takes every signal that
    // arrived meanwhile at once. When it took only a few last time it keeps pace with the threads
    // that queue, and each of its looks would meet them for one or two operations: it lets a poll
    // interval pass before it looks first.
    const uint64_t start = HostTicks();
    bool look = m_LastWorkTaken >= kFewWorkSignals;
    for (;;)
    {
        if (look && m_WorkSemaphore.TryWaitForSignal())
            break;
        look = true;
        const uint64_t now = HostTicks();
        if (now - start >= m_WorkSpinTicks)
        {
            SleepUntilSignalled();
            break;
        }
        while (HostTicks() - now < m_WorkPollTicks)
        {
            for (int pause = 0; pause < 8; ++pause)
                __builtin_ia32_pause();
        }
    }
    while (m_WorkCredit < kMaxWorkCredit && m_WorkSemaphore.TryWaitForSignal())
        ++m_WorkCredit;
    m_LastWorkTaken = m_WorkCredit + 1;
}

void* PreloadManager::Run(void* argument)
{
    PreloadManager& manager = *static_cast<PreloadManager*>(argument);
    const bool attached =
        manager.m_ScriptingDomain != nullptr && scripting_thread_attach(manager.m_ScriptingDomain) != nullptr;
    manager.m_ScriptingDomain = nullptr;
    for (;;)
    {
        manager.WaitForWork();
        GlobalCallbacks::Get().loadingThreadWakeUp.Invoke();
        if (manager.m_Thread.IsQuitSignaled())
        {
            if (attached)
                scripting_thread_detach(scripting_thread_current());
            return nullptr;
        }
        manager.ProcessSingleOperation();
        GetMemoryManager().ThreadTempAllocFrameMaintenance();
    }
}

bool PreloadManager::UpdatePreloadingSingleStep(UpdatePreloadingFlags flags, int budgetMilliseconds)
{
    return SingleStepInternal(flags, budgetMilliseconds, nullptr);
}

bool PreloadManager::SingleStepInternal(UpdatePreloadingFlags flags, int budgetMilliseconds, uint64_t* integratedAt)
{
    const bool stopping = (flags & kUpdatePreloadingStopping) != 0;
    LaunchLoadingThreadIfNeeded(stopping);
    // Without its thread the next operation is performed here once the one before is integrated,
    // in the order the thread would have taken them.
    if (m_ThreadRefused && !stopping && PeekIntegrateQueue() == nullptr)
        PerformNextOperation();
    AsyncUploadManager::TimeSlicedUpdate();
    if (SubstanceSystem* substance = GetSubstanceSystemPtr(); substance != nullptr && substance->IsProcessing())
        substance->Update(stopping);

    PreloadManagerOperation* operation = PeekIntegrateQueue();
    if (operation == nullptr)
        return false;
    // Read before the slice: records written meanwhile are taken, but only a performed operation
    // may complete.
    const PreloadManagerOperation::Status status = operation->GetStatus();
    const uint64_t sliceStart = Ticks();
    const bool sliced = operation->IntegrateTimeSliced(budgetMilliseconds);
    const uint64_t sliceEnd = Ticks();
    operation->m_TimeSlicedIntegrationTime += sliceEnd - sliceStart;
    if (!sliced)
        return false;
    const bool allowActivation = operation->GetAllowSceneActivation();
    if (status != PreloadManagerOperation::kStatusPerformed)
        return false;
    if (!allowActivation && (flags & (kUpdatePreloadingStopping | kUpdatePreloadingWaitForAll)) == 0)
        return false;

    const uint64_t integrationStart = sliceEnd;
    PopIntegrateQueue();
    operation->IntegrateMainThread();
    if (!operation->GetAllowParallelExecution() && !m_ThreadRefused)
        m_IntegrationSemaphore.Signal();
    const uint64_t now = Ticks();
    const bool continues = operation->HasCoroutineCallback();
    operation->SetFinalTiming(
        TicksToMilliseconds(operation->m_PerformTime), TicksToMilliseconds(now - integrationStart),
        TicksToMilliseconds(operation->m_TimeSlicedIntegrationTime), TicksToMilliseconds(now - operation->m_StartTime));
    operation->SetStatus(PreloadManagerOperation::kStatusDone);
    operation->InvokeCoroutine();
    operation->Release();
    // The budget counts a continuation's run; without one, what follows the integration is a few
    // stores and a release.
    if (integratedAt != nullptr)
        *integratedAt = continues ? Ticks() : now;
    return true;
}

void PreloadManager::UpdatePreloading()
{
    // Every queued operation was asked when it was queued; the count holds those that said yes.
    if (m_MustCompleteCount.load(std::memory_order_relaxed) != 0)
    {
        WaitForAllAsyncOperationsToComplete();
        return;
    }
    const int budget = GetTimeSliceTimeout();
    const uint64_t start = Ticks();
    int remaining = budget;
    uint64_t now = start;
    while (SingleStepInternal(kUpdatePreloadingNormal, remaining, &now))
    {
        const int64_t elapsed = int64_t(TimeToNanoseconds(now - start) / 1000000);
        if (elapsed >= budget)
            break;
        remaining = budget - int(elapsed);
    }
}

void PreloadManager::WaitForAllAsyncOperationsToComplete()
{
    const ThreadPriority previous = GetThreadPriority();
    SetThreadPriority(kHighPriority);
    for (;;)
    {
        if (IsIdle())
            break;
        UpdatePreloadingSingleStep(kUpdatePreloadingWaitForAll, INT_MAX);
        SceneLoadingLoop();
    }
    SetThreadPriority(previous);
}

void PreloadManager::ReleaseAll(dynamic_array<PreloadManagerOperation*>& queue, size_t& head)
{
    for (size_t i = head; i < queue.size(); ++i)
    {
        ForgetMustComplete(queue[i]);
        queue[i]->CleanupCoroutine();
        queue[i]->Release();
    }
    queue.clear_dealloc();
    head = 0;
}

void PreloadManager::Stop()
{
    m_Thread.SignalQuit();
    SignalWork();
    if (!m_Cancel)
    {
        while (m_Thread.IsRunning() || PeekIntegrateQueue() != nullptr)
        {
            UpdatePreloadingSingleStep(kUpdatePreloadingStopping, INT_MAX);
            SceneLoadingLoop();
        }
    }
    else
    {
        // Nothing is integrated now: a thread waiting for the integration of what it performed is
        // let go.
        m_IntegrationSemaphore.Signal();
    }
    m_Thread.WaitForExit(false);
    m_ThreadRefused = false;
    m_WorkSemaphore.Reset();
    m_LoaderWake.Reset();
    m_WorkCredit = 0;
    m_LastWorkTaken = 0;
    m_LoaderAsleep.store(0, std::memory_order_relaxed);

    AutoLock lock(m_QueueMutex);
    size_t loadHead = 0;
    ReleaseAll(m_LoadQueue, loadHead);
    m_LoadPriorities.clear_dealloc();
    m_HighestPriorityCount = 0;
    m_QueuedTop.store(kNothingQueued, std::memory_order_relaxed);
    ReleaseAll(m_Picking, m_PickingHead);
    m_PickingPriorities.clear_dealloc();
    m_PickingHighestCount = 0;
    m_PickingLeft.store(0, std::memory_order_release);
    m_ScriptingDomain = nullptr;
    if (m_Cancel)
    {
        // What was performed is never integrated: released like the rest, so that nothing leaks and
        // later stops integrate again.
        m_IntegrationSemaphore.Reset();
        ReleaseAll(m_Integrating, m_IntegratingHead);
        m_IntegratingLeft.store(0, std::memory_order_release);
        AutoLock integrationLock(m_IntegrationMutex);
        size_t integrationHead = 0;
        ReleaseAll(m_IntegrationQueue, integrationHead);
        m_IntegrationTaken = m_IntegrationAppended.load(std::memory_order_relaxed);
        m_Cancel = false;
    }
}

PreloadManager& GetPreloadManager()
{
    if (gPreloadManager == nullptr)
        gPreloadManager = TAVLO_NEW(PreloadManager, kMemManager)();
    return *gPreloadManager;
}

PreloadManager* GetPreloadManagerPtr()
{
    return gPreloadManager;
}

void ReleasePreloadManager()
{
    PreloadManager* manager = gPreloadManager;
    if (manager == nullptr)
        return;
    TAVLO_DELETE(manager, kMemManager);
    gPreloadManager = nullptr;
}

void StopPreloadManager()
{
    if (gPreloadManager != nullptr)
        gPreloadManager->Stop();
}

void CancelAndStopPreloadManager()
{
    GetPersistentManager().AbortLoading();
    if (gPreloadManager == nullptr)
        return;
    gPreloadManager->m_Cancel = true;
    gPreloadManager->Stop();
}
