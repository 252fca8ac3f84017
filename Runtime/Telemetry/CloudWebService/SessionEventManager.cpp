#include "Runtime/Telemetry/CloudWebService/SessionEventManager.h"

#include <cstdio>

#include "Runtime/Telemetry/CloudWebService/CloudJobScheduler.h"
#include "Runtime/Telemetry/CloudWebService/CloudServiceClock.h"

namespace TavloEngine
{
namespace CloudWebService
{
bool SessionEventManager::IsRunningOrPaused() const
{
    const int state = GetRunState();
    return state == kRunning || state == kPaused;
}

bool SessionEventManager::Initialize(const std::string& archivedEventsFolder, ICloudJobScheduler* scheduler)
{
    if (GetRunState() != kClosed)
        return false;
    m_JobScheduler = scheduler;
    m_ActiveIndex.store(kContainerCount);
    for (int i = 0; i < kContainerCount; ++i)
    {
        SessionContainer& container = m_Containers[i];
        container.ResetData();
        container.m_SlotIndex = uint16_t(i);
        container.m_Owner = this;
        container.m_RootFolder = archivedEventsFolder;
    }
    m_RunState.store(kStopped);
    return true;
}

bool SessionEventManager::Start(const std::string& sessionInfo, int maxEventsPerContainer, int containerTimeoutSec)
{
    const int state = GetRunState();
    if (state == kClosed)
        return false;
    if (state == kRunning)
        return true;
    SetSessionInfo(sessionInfo);
    m_MaxEventsPerContainer.store(maxEventsPerContainer, std::memory_order_relaxed);
    m_ContainerTimeoutSec = containerTimeoutSec;
    DisarmTimer();
    m_TimerDataId.store(0);
    m_TimerSeenDataId = 0;
    m_RunState.store(kRunning);
    return true;
}

bool SessionEventManager::Pause(bool flush)
{
    if (GetRunState() != kRunning)
        return false;
    m_RunState.store(kPaused);
    if (flush)
        m_JobScheduler->ScheduleJob(&ProcessFlushEventsJobStatic, this);
    return true;
}

bool SessionEventManager::FlushEvents()
{
    if (GetRunState() == kClosed)
        return false;
    m_JobScheduler->ScheduleJob(&ProcessFlushEventsJobStatic, this);
    return true;
}

bool SessionEventManager::Stop()
{
    if (!IsRunningOrPaused())
        return false;
    m_RunState.store(kStopped);
    DisarmTimer();
    ArchivePendingEvents();
    return true;
}

bool SessionEventManager::Close()
{
    if (GetRunState() == kClosed)
        return false;
    m_RunState.store(kClosed);
    return true;
}

void SessionEventManager::SetSessionInfo(const std::string& sessionInfo)
{
    std::lock_guard<std::mutex> lock(m_SessionInfoMutex);
    m_SessionInfo = sessionInfo;
}

bool SessionEventManager::QueueEvent(CloudEventInfo* info)
{
    if (info == nullptr || !IsRunningOrPaused())
        return false;
    m_PendingEvents.fetch_add(1);
    info->m_Owner = this;
    info->AddRef();
    if (!m_JobScheduler->ScheduleJob(&ProcessEventQueueJobStatic, info))
    {
        info->Release();
        m_PendingEvents.fetch_sub(1);
        return false;
    }
    return true;
}

void SessionEventManager::ProcessEventQueueJobStatic(void* userData)
{
    CloudEventInfo* info = static_cast<CloudEventInfo*>(userData);
    SessionEventManager* manager = info->m_Owner;
    manager->ProcessEventQueueJob(info);
    info->Release();
    manager->m_PendingEvents.fetch_sub(1);
}

void SessionEventManager::ProcessFlushEventsJobStatic(void* userData)
{
    static_cast<SessionEventManager*>(userData)->ProcessFlushEventsJob();
}

void SessionEventManager::OnTimerExpiredPerformArchiveJobStatic(void* userData)
{
    SessionContainer* container = static_cast<SessionContainer*>(userData);
    container->m_Owner->OnTimerExpiredPerformArchiveJob(*container);
}

bool SessionEventManager::GetUnusedSessionContainer(int& index) const
{
    for (int i = 0; i < kContainerCount; ++i)
    {
        if (!m_Containers[i].m_InUse)
        {
            index = i;
            return true;
        }
    }
    return false;
}

bool SessionEventManager::SetupNextActiveSessionContainer()
{
    int index = 0;
    if (!GetUnusedSessionContainer(index))
    {
        m_ActiveIndex.store(kContainerCount);
        return false;
    }
    std::lock_guard<std::mutex> lock(m_SessionInfoMutex);
    SessionContainer& container = m_Containers[index];
    container.m_InUse = true;
    container.m_SessionHeader.m_Text = m_SessionInfo;
    m_ActiveIndex.store(index);
    return true;
}

bool SessionEventManager::CheckAndSetupActiveSessionContainer()
{
    if (GetActiveIndex() < kContainerCount)
        return true;
    return SetupNextActiveSessionContainer();
}

void SessionEventManager::StartExpiryTimer(SessionContainer& container)
{
    m_TimerDataId.store(container.GetDataId());
    container.m_TimerStarted = true;
    container.m_TimerExpired = false;
    m_TimerArmed.store(1, std::memory_order_release);
}

bool SessionEventManager::ProcessEventQueueJob(CloudEventInfo* info)
{
    if (!CheckAndSetupActiveSessionContainer())
        return false;
    std::string key;
    if (info->m_Kind == kCloudEventKindOwnUrl)
    {
        char prefix[16];
        snprintf(prefix, sizeof(prefix), "%u|", 3u);
        key = prefix + info->m_Url;
    }
    else if (info->m_Kind == kCloudEventKindOtherVersion)
        key = "2";
    SessionContainer* container = &m_Containers[GetActiveIndex()];
    if (!key.empty() || !container->m_GroupData.IsEmpty())
    {
        if (container->m_EventQueue.Empty())
            container->m_GroupData.m_Text = key;
        else if (info->m_Kind == kCloudEventKindOwnUrl || container->m_GroupData.m_Text != key)
        {
            SessionContainerDoneArchiveIt(*container);
            if (!CheckAndSetupActiveSessionContainer())
                return false;
            container = &m_Containers[GetActiveIndex()];
            container->m_GroupData.m_Text = key;
        }
    }
    container->AddEvent(info);
    bool full = int64_t(container->m_EventQueue.Size()) >= int64_t(m_MaxEventsPerContainer.load(std::memory_order_relaxed));
    if (IsRunningOrPaused())
    {
        if ((info->m_EventFlags & kCloudEventFlagHighPriority) != 0)
            full = true;
        else
        {
            if ((info->m_EventFlags & kCloudEventFlagCacheImmediately) != 0)
            {
                container->Archive();
                if (m_Listener != nullptr && container->m_EventQueue.Size() == 1)
                    m_Listener->OnSessionContainerArchived(container);
            }
            if (!container->m_TimerStarted && !full)
                StartExpiryTimer(*container);
        }
    }
    else if (GetPendingEvents() == 1)
        full = true; // the last record in flight after a stop: what was queued ends up on disk
    if (full)
        SessionContainerDoneArchiveIt(*container);
    return true;
}

void SessionEventManager::ArchiveAndResetSessionContainer(SessionContainer& container)
{
    if (GetActiveIndex() == int(container.m_SlotIndex))
        m_ActiveIndex.store(kContainerCount);
    container.m_TimerStarted = false;
    container.m_TimerExpired = false;
    if (container.m_Dirty)
        container.Archive();
    if (m_Listener != nullptr && IsRunningOrPaused())
        m_Listener->OnSessionContainerArchivedAndReady(&container);
    if (!container.m_HeldByDispatcher)
        container.ResetData();
}

void SessionEventManager::SessionContainerDoneArchiveIt(SessionContainer& container)
{
    DisarmTimer();
    ArchiveAndResetSessionContainer(container);
}

void SessionEventManager::ArchivePendingEvents()
{
    if (GetPendingEvents() != 0)
        return;
    const int active = GetActiveIndex();
    if (active < kContainerCount)
        ArchiveAndResetSessionContainer(m_Containers[active]);
}

void SessionEventManager::ProcessFlushEventsJob()
{
    const int active = GetActiveIndex();
    if (active < kContainerCount)
        SessionContainerDoneArchiveIt(m_Containers[active]);
}

void SessionEventManager::HandleTimerExpired()
{
    DisarmTimer();
    SessionContainer& container =
        m_Containers[SessionContainer::GetIndexFromDataId(m_TimerSeenDataId) % kContainerCount];
    container.m_TimerExpired = true;
    m_JobScheduler->ScheduleJob(&OnTimerExpiredPerformArchiveJobStatic, &container);
}

void SessionEventManager::PlayerLoopHandler()
{
    if (GetRunState() != kRunning || !IsTimerArmed())
        return;
    const uint32_t now = uint32_t(CloudServiceNowSeconds());
    const uint64_t dataId = m_TimerDataId.load();
    if (m_TimerSeenDataId != dataId)
    {
        m_TimerStart = now;
        m_TimerSeenDataId = dataId;
    }
    if (int32_t(now - m_TimerStart) >= m_ContainerTimeoutSec)
        HandleTimerExpired();
}

void SessionEventManager::OnTimerExpiredPerformArchiveJob(SessionContainer& container)
{
    if (container.m_TimerStarted && container.m_TimerExpired && IsRunningOrPaused())
        ArchiveAndResetSessionContainer(container);
}

} // namespace CloudWebService
} // namespace TavloEngine
