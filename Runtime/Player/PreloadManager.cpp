#include "Runtime/Player/PreloadManager.h"

#include <algorithm>
#include <chrono>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoRuntime.h"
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

uint64_t SteadyClockTicks()
{
    return uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

std::atomic<PreloadManager::TickSource> s_TickSource{SteadyClockTicks};

uint64_t Ticks()
{
    return s_TickSource.load(std::memory_order_relaxed)();
}

float TicksToMilliseconds(uint64_t ticks)
{
    return float(double(TimeToNanoseconds(ticks)) / 1000000.0);
}
} // namespace

uint64_t TimeToNanoseconds(uint64_t ticks)
{
    // The host counter here is the monotonic clock in nanoseconds: a time base of 1 / 1.
    const uint64_t numerator = 1;
    const uint64_t denominator = 1;
    return ticks * numerator / denominator;
}

void PreloadManager::SetTickSourceForTests(TickSource source)
{
    s_TickSource.store(source != nullptr ? source : SteadyClockTicks, std::memory_order_relaxed);
}

PreloadManager::PreloadManager()
    : m_LoadQueue(kMemDynamicArray), m_IntegrationQueue(kMemDynamicArray), m_LoadPriorities(kMemDynamicArray),
      m_FrameSnapshot(kMemDynamicArray)
{
    m_PriorityEpoch = PreloadManagerOperation::GetPriorityEpoch();
    m_WorkSemaphore.Create();
    m_IntegrationSemaphore.Create();
    m_Thread.SetName("TavloPreload");
    m_Thread.SetPriority(kBelowNormalPriority);
}

PreloadManager::~PreloadManager()
{
    Stop();
    m_IntegrationSemaphore.Destroy();
    m_WorkSemaphore.Destroy();
}

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    AutoLock lock(m_QueueMutex);
    operation->Retain();
    m_LoadQueue.push_back(operation);
    const int priority = operation->GetPriorityField();
    m_LoadPriorities.push_back(priority);
    if (m_HighestPriorityCount == 0 || priority > m_HighestPriority)
    {
        m_HighestPriority = priority;
        m_HighestPriorityCount = 1;
    }
    else if (priority == m_HighestPriority)
    {
        ++m_HighestPriorityCount;
    }
    m_WorkSemaphore.Signal();
}

bool PreloadManager::IsLoadingOrQueued()
{
    AutoLock lock(m_QueueMutex);
    return m_LoadHead < m_LoadQueue.size() || m_IntegrationHead < m_IntegrationQueue.size();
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
    if (stopping || m_Thread.IsRunning())
        return;
    {
        AutoLock lock(m_QueueMutex);
        if (m_LoadHead == m_LoadQueue.size())
            return;
    }
    // The thread attaches to the main thread's domain, when the scripting runtime is up.
    m_ScriptingDomain = IsMonoInitialized() ? scripting_domain_get() : nullptr;
    m_Thread.SetTempAllocatorSize(kLoadingThreadTempAllocatorSize);
    m_Thread.Run(&PreloadManager::Run, this, kLoadingThreadStackSize, kLoadingThreadProcessor);
}

PreloadManagerOperation* PreloadManager::PeekIntegrateQueue()
{
    AutoLock lock(m_QueueMutex);
    return m_IntegrationHead < m_IntegrationQueue.size() ? m_IntegrationQueue[m_IntegrationHead] : nullptr;
}

void PreloadManager::PopIntegrateQueue()
{
    AutoLock lock(m_QueueMutex);
    if (m_IntegrationHead < m_IntegrationQueue.size())
        ++m_IntegrationHead;
    CompactInternal(m_IntegrationQueue, m_IntegrationHead);
    m_KnownIntegrationHead =
        m_IntegrationHead < m_IntegrationQueue.size() ? m_IntegrationQueue[m_IntegrationHead] : nullptr;
}

void PreloadManager::CompactInternal(dynamic_array<PreloadManagerOperation*>& queue, size_t& head)
{
    // The queues are taken from the front: the taken part is dropped once it is the larger half.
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

void PreloadManager::RefreshPrioritiesInternal()
{
    const uint32_t epoch = PreloadManagerOperation::GetPriorityEpoch();
    if (epoch == m_PriorityEpoch)
        return;
    m_PriorityEpoch = epoch;
    for (size_t i = m_LoadHead; i < m_LoadQueue.size(); ++i)
        m_LoadPriorities[i] = m_LoadQueue[i]->GetPriorityField();
    FindHighestPriorityInternal();
}

void PreloadManager::FindHighestPriorityInternal()
{
    m_HighestPriorityCount = 0;
    for (size_t i = m_LoadHead; i < m_LoadQueue.size(); ++i)
    {
        const int priority = m_LoadPriorities[i];
        if (m_HighestPriorityCount == 0 || priority > m_HighestPriority)
        {
            m_HighestPriority = priority;
            m_HighestPriorityCount = 1;
        }
        else if (priority == m_HighestPriority)
        {
            ++m_HighestPriorityCount;
        }
    }
}

PreloadManagerOperation* PreloadManager::PrepareProcessingPreloadOperation()
{
    AutoLock lock(m_QueueMutex);
    if (m_LoadHead == m_LoadQueue.size())
        return nullptr;
    RefreshPrioritiesInternal();
    // The first operation with the highest priority: the one a scan keeping only strictly greater
    // priorities ends on.
    size_t best = m_LoadHead;
    while (m_LoadPriorities[best] != m_HighestPriority)
        ++best;
    PreloadManagerOperation* operation = m_LoadQueue[best];
    if (best == m_LoadHead)
    {
        ++m_LoadHead;
    }
    else
    {
        m_LoadQueue.erase(m_LoadQueue.begin() + best);
        m_LoadPriorities.erase(m_LoadPriorities.begin() + best);
    }
    if (--m_HighestPriorityCount == 0)
        FindHighestPriorityInternal();
    if (m_LoadHead == m_LoadQueue.size() || (m_LoadHead > 32 && m_LoadHead * 2 > m_LoadQueue.size()))
    {
        size_t priorityHead = m_LoadHead;
        CompactInternal(m_LoadQueue, m_LoadHead);
        if (m_LoadHead == 0)
        {
            if (priorityHead == m_LoadPriorities.size())
                m_LoadPriorities.clear();
            else
                m_LoadPriorities.erase(m_LoadPriorities.begin(), m_LoadPriorities.begin() + priorityHead);
        }
    }
    // In the integration queue while it is performed: the main thread may start on it at once.
    m_IntegrationQueue.push_back(operation);
    return operation;
}

void PreloadManager::ProcessSingleOperation()
{
    PreloadManagerOperation* operation = PrepareProcessingPreloadOperation();
    if (operation == nullptr)
        return;
    operation->m_StartTime = Ticks();
    operation->Perform();
    operation->m_PerformTime = Ticks() - operation->m_StartTime;
    // Asked before the status is published: the main thread may release the operation at once.
    const bool parallel = operation->GetAllowParallelExecution();
    operation->SetStatus(PreloadManagerOperation::kStatusPerformed);
    if (!parallel)
        m_IntegrationSemaphore.WaitForSignal();
}

void* PreloadManager::Run(void* argument)
{
    PreloadManager& manager = *static_cast<PreloadManager*>(argument);
    const bool attached =
        manager.m_ScriptingDomain != nullptr && scripting_thread_attach(manager.m_ScriptingDomain) != nullptr;
    manager.m_ScriptingDomain = nullptr;
    for (;;)
    {
        manager.m_WorkSemaphore.WaitForSignal();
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
    AsyncUploadManager::TimeSlicedUpdate();
    if (SubstanceSystem* substance = GetSubstanceSystemPtr(); substance != nullptr && substance->IsProcessing())
        substance->Update(stopping);

    // Only this thread moves the head on, so the head the last pop left is still the head; only an
    // empty queue has to be looked at again.
    PreloadManagerOperation* operation =
        m_KnownIntegrationHead != nullptr ? m_KnownIntegrationHead : PeekIntegrateQueue();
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
    if (!operation->GetAllowParallelExecution())
        m_IntegrationSemaphore.Signal();
    const uint64_t now = Ticks();
    operation->SetFinalTiming(
        TicksToMilliseconds(operation->m_PerformTime), TicksToMilliseconds(now - integrationStart),
        TicksToMilliseconds(operation->m_TimeSlicedIntegrationTime), TicksToMilliseconds(now - operation->m_StartTime));
    operation->SetStatus(PreloadManagerOperation::kStatusDone);
    operation->InvokeCoroutine();
    operation->Release();
    if (integratedAt != nullptr)
        *integratedAt = Ticks();
    return true;
}

void PreloadManager::UpdatePreloading()
{
    // Asked of a copy of both queues, load queue first, outside the lock: the loading thread is
    // not held up by a long queue. Every operation in them keeps the manager's reference until the
    // main thread (this one) integrates or releases it.
    {
        // Two block copies: the loading thread waits for this lock.
        AutoLock lock(m_QueueMutex);
        const size_t loading = m_LoadQueue.size() - m_LoadHead;
        const size_t integrating = m_IntegrationQueue.size() - m_IntegrationHead;
        if (!m_FrameSnapshot.resize_uninitialized(loading + integrating))
            m_FrameSnapshot.clear();
        else
        {
            std::copy_n(m_LoadQueue.begin() + m_LoadHead, loading, m_FrameSnapshot.begin());
            std::copy_n(m_IntegrationQueue.begin() + m_IntegrationHead, integrating, m_FrameSnapshot.begin() + loading);
        }
    }
    bool mustComplete = false;
    for (PreloadManagerOperation* operation : m_FrameSnapshot)
        mustComplete = operation->MustCompleteNextFrame() || mustComplete;
    if (mustComplete)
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
        {
            AutoLock lock(m_QueueMutex);
            if (m_LoadHead == m_LoadQueue.size() && m_IntegrationHead == m_IntegrationQueue.size())
                break;
        }
        UpdatePreloadingSingleStep(kUpdatePreloadingWaitForAll, INT_MAX);
        SceneLoadingLoop();
    }
    SetThreadPriority(previous);
}

void PreloadManager::ReleaseAll(dynamic_array<PreloadManagerOperation*>& queue, size_t& head)
{
    for (size_t i = head; i < queue.size(); ++i)
    {
        queue[i]->CleanupCoroutine();
        queue[i]->Release();
    }
    queue.clear_dealloc();
    head = 0;
}

void PreloadManager::Stop()
{
    m_Thread.SignalQuit();
    m_WorkSemaphore.Signal();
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
    m_WorkSemaphore.Reset();

    AutoLock lock(m_QueueMutex);
    ReleaseAll(m_LoadQueue, m_LoadHead);
    m_LoadPriorities.clear_dealloc();
    m_HighestPriorityCount = 0;
    m_FrameSnapshot.clear_dealloc();
    m_ScriptingDomain = nullptr;
    if (m_Cancel)
    {
        // What was performed is never integrated: released like the rest, so that nothing leaks and
        // later stops integrate again.
        m_IntegrationSemaphore.Reset();
        ReleaseAll(m_IntegrationQueue, m_IntegrationHead);
        m_KnownIntegrationHead = nullptr;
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
