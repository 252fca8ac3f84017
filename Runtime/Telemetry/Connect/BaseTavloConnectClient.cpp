#include "Runtime/Telemetry/Connect/BaseTavloConnectClient.h"

#include "Runtime/Core/Application/PlatformApplication.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MainThreadCheck.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/BackgroundJobQueue.h"
#include "Runtime/Telemetry/Connect/AppEvents.h"
#include "Runtime/Telemetry/Connect/ConfigHandler.h"
#include "Runtime/Telemetry/Connect/DeviceInfoEvent.h"
#include "Runtime/Telemetry/Connect/PersistentValues.h"
#include "Runtime/Telemetry/Connect/PlatformWrapper.h"

namespace TavloEngine
{
namespace Connect
{
using CloudWebService::CloudEventInfo;
using CloudWebService::CloudServiceEvent;

const char* const BaseTavloConnectClient::kValuesPreferenceKey = "tavlo.analytics_values";

BaseTavloConnectClient::BaseTavloConnectClient(BasePersistentValues& values)
    : m_Values(values), m_ConfigHandler(ConfigHandler::Create())
{
}

BaseTavloConnectClient::~BaseTavloConnectClient()
{
    m_ConfigHandler->Release();
    AutoLock lock(m_PendingLock);
    for (CloudEventInfo* record : TakePendingEventsLocked())
        record->Release();
}

bool BaseTavloConnectClient::TryRetain()
{
    int32_t count = m_RefCount.load(std::memory_order_acquire);
    while (count > 0)
    {
        if (m_RefCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel))
            return true;
    }
    return false;
}

void BaseTavloConnectClient::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    CloseService();
    TAVLO_DELETE(this, kMemCloudService);
}

void BaseTavloConnectClient::SetState(State state)
{
    int32_t current = m_State.load(std::memory_order_acquire);
    while (!m_State.compare_exchange_weak(current, int32_t(state), std::memory_order_acq_rel))
    {
    }
}

bool BaseTavloConnectClient::BeginTransition()
{
    // State changes are the main thread's alone: the guard is a plain flag, no lock, so a request
    // from another thread is refused rather than let race the main thread's.
    if (!MemoryThreads::IsMainThread())
    {
#if !defined(NDEBUG)
        AssertString("Connect client state change off the main thread");
#endif
        return false;
    }
    if (m_InTransition)
        return false;
    m_InTransition = true;
    return true;
}

bool BaseTavloConnectClient::DetermineNextState(State requested, State* next) const
{
    if (requested < kStateReady || requested > kStateStopped)
        return false;
    const State current = GetState();
    if (requested == current)
        return false;
    State chosen = requested;
    switch (current)
    {
    case kStateNone:
    case kStateStopped:
        if (requested != kStateReady)
            return false;
        break;
    case kStateReady:
        if (requested == kStatePaused)
            return false;
        if (requested == kStateStarted)
            chosen = kStatePrepared;
        break;
    case kStatePrepared:
        if (requested == kStateStarted && !m_ConnectEnabled)
            chosen = kStatePaused;
        break;
    case kStateStarted:
        break;
    case kStatePaused:
        if (requested == kStateStarted && (!IsPreparationDone() || m_NewSession))
            chosen = kStatePrepared;
        break;
    }
    if (next != nullptr)
        *next = chosen;
    return true;
}

bool BaseTavloConnectClient::EnterState(State state)
{
    switch (state)
    {
    case kStateReady:
        return OnEnterStateReady();
    case kStatePrepared:
        return OnEnterStatePrepared();
    case kStateStarted:
        return OnEnterStateStarted();
    case kStatePaused:
        return OnEnterStatePaused();
    case kStateStopped:
        return OnEnterStateStopped();
    default:
        return false;
    }
}

bool BaseTavloConnectClient::ProcessState(State state)
{
    if (state < kStateReady || state > kStateStopped)
        return false;
    EnterState(state);
    return true;
}

bool BaseTavloConnectClient::RequestStateChange(State target)
{
    if (!BeginTransition())
        return false;
    State next = target;
    if (!DetermineNextState(target, &next))
    {
        EndTransition();
        return false;
    }
    EnterState(next);
    EndTransition();
    return true;
}

bool BaseTavloConnectClient::InitializeSession(const std::string& cloudProjectId, const std::string& localProjectId,
                                               uint32_t flags)
{
    m_AppId = !cloudProjectId.empty() ? cloudProjectId : Format("local.%s", localProjectId.c_str());
    m_LocalProjectId = localProjectId;
    m_InitModeFlags = flags;
    if (BeginTransition())
    {
        if (!IsState(kStateReady))
            OnEnterStateReady();
        EndTransition();
    }
    return true;
}

bool BaseTavloConnectClient::OnEnterStateReady()
{
    SetState(kStateReady);
    m_PreparationDone.store(false, std::memory_order_release);
    m_SessionInfo.m_AppId = m_AppId.c_str();
    m_SessionInfo.m_UserId = PlatformWrapper::GetCloudUserId().c_str();
    m_SessionInfo.m_EngineVersion = Format("u%s", PlatformWrapper::GameEngineVersion()).c_str();
    m_SessionInfo.m_Platform = PlatformWrapper::GetRuntimePlatformString().c_str();
    m_SessionInfo.m_PlatformId = uint32_t(PlatformWrapper::GetRuntimePlatformId());
    m_SessionInfo.m_LocalProjectId = m_LocalProjectId.c_str();
    m_SessionInfo.m_DeviceId = PlatformWrapper::GetDeviceUniqueIdentifier().c_str();
    m_PersistentStorage = !PlatformPersistentDataPath().empty();
    // The preparation hands work from the handler's worker to the main thread through the background
    // job queue, which is made on first use: made here, on the main thread, the worker never races
    // the main thread to make it.
    GetBackgroundJobQueue();
    if (m_Handler == nullptr)
    {
        m_Handler = GetCloudService();
        if (m_Handler == nullptr)
        {
            ErrorString("The connect client has no cloud service handler");
            return false;
        }
        m_Handler->Retain();
    }
    m_ConnectConfig.Register(*m_ConfigHandler);
    const bool initialized = m_Handler->Initialize(m_AppId, m_InitModeFlags);
    m_Handler->SetICloudServiceHandlerListener(this);
    return initialized;
}

bool BaseTavloConnectClient::OnEnterStatePrepared()
{
    const State previous = GetState();
    SetState(kStatePrepared);
    RunPreparation(previous);
    return true;
}

bool BaseTavloConnectClient::OnEnterStateStarted()
{
    SetState(kStateStarted);
    if (m_Handler == nullptr)
        return false;
    const bool opensSession = m_NewSession || m_SessionId != m_SessionInfo.m_SessionId;
    if (opensSession)
    {
        m_Handler->ResetNetworkRetryIndex();
        m_SessionInfo.m_SessionId = m_SessionId;
    }
    m_SessionInfo.m_DebugDevice = PlatformWrapper::IsDebugDevice();
    StartEventHandler();
    StartEventDispatcher();
    const bool wasInstalled = m_Values.m_AppInstalled;
    if (opensSession)
    {
        AppStartEvent start;
        QueueEvent(start, m_ServiceName, m_ProtocolVersion, true);
        if (!wasInstalled)
        {
            AppInstallEvent install;
            install.m_EngineVersion = PlatformWrapper::GameEngineVersion();
            install.m_AppVersion = PlatformWrapper::GetApplicationVersion().c_str();
            QueueEvent(install, m_ServiceName, m_ProtocolVersion, true);
            m_Values.m_AppInstalled = true;
        }
    }
    LookForVersionChange(wasInstalled);
    SaveSessionValues();
    std::deque<CloudEventInfo*> pending;
    {
        AutoLock lock(m_PendingLock);
        pending = TakePendingEventsLocked();
        m_NewSession = false;
    }
    for (CloudEventInfo* record : pending)
    {
        m_Handler->QueueEvent(record);
        record->Release();
    }
    return true;
}

void BaseTavloConnectClient::OnEnteringStatePausedOrStopped()
{
    SendAppRunningEvent();
    SaveSessionValues();
}

bool BaseTavloConnectClient::OnEnterStatePaused()
{
    OnEnteringStatePausedOrStopped();
    SetState(kStatePaused);
    if (m_Handler != nullptr)
    {
        m_Handler->FlushEvents();
        m_Handler->PauseEventHandler(true);
    }
    return true;
}

bool BaseTavloConnectClient::OnEnterStateStopped()
{
    if (IsState(kStateStarted))
        OnEnteringStatePausedOrStopped();
    AppStopEvent stop;
    QueueEvent(stop, m_ServiceName, m_ProtocolVersion, true);
    if (m_Handler != nullptr)
        m_Handler->FlushEvents();
    SetState(kStateStopped);
    if (m_Handler != nullptr)
    {
        m_Handler->StopEventHandler();
        m_Handler->StopEventDispatcher();
    }
    return true;
}

bool BaseTavloConnectClient::CloseService()
{
    if (IsState(kStateNone) || m_Handler == nullptr || m_InTransition)
        return false;
    m_InTransition = true;
    if (!IsState(kStateStopped))
        OnEnterStateStopped();
    EndTransition();
    // First: this waits out a restore the worker is delivering, which reads the configuration
    // consumers and the handler.
    m_Handler->SetICloudServiceHandlerListener(nullptr);
    m_ConnectConfig.Unregister(*m_ConfigHandler);
    m_Handler->Release();
    m_Handler = nullptr;
    return true;
}

bool BaseTavloConnectClient::StartEventHandler()
{
    core::string header;
    m_SessionInfo.ToJsonString(header);
    const auto& grouping = m_ConnectConfig.value.session.grouping;
    return m_Handler->StartEventHandler(std::string(header.c_str(), header.size()), int(grouping.max_num_in_queue),
                                        int(grouping.max_timeout_in_sec));
}

bool BaseTavloConnectClient::StartEventDispatcher()
{
    CloudWebService::WWWRestHeaderMap headers;
    if (PlatformWrapper::IsDebugDevice())
        headers["debug_device"] = "true";
    PrepareCloudServiceConfig();
    return m_Handler->StartEventDispatcher(m_DispatcherConfig, headers);
}

void BaseTavloConnectClient::PrepareCloudServiceConfig()
{
    const ConnectConfig::ConfigValue& value = m_ConnectConfig.value;
    const auto& grouping = value.session.grouping;
    m_DispatcherConfig.m_EventsUrl =
        !m_EventsUrlOverride.empty() ? m_EventsUrlOverride : std::string(value.events_end_point.c_str());
    m_DispatcherConfig.m_EventsNewUrl = value.events_new_end_point.c_str();
    m_DispatcherConfig.m_DispatchFormat = m_ProtocolVersion != 0 ? 2 : 1;
    m_DispatcherConfig.m_MaxEventsPerBlock = grouping.max_num_in_group;
    m_DispatcherConfig.m_NetworkRetryTimeouts.assign(value.session.dispatch_retry_in_sec.begin(),
                                                     value.session.dispatch_retry_in_sec.end());
    m_DispatcherConfig.m_ArchivedSessionExpirySec = grouping.archived_session_expiry_time_in_sec;
    m_DispatcherConfig.m_MaxContinuousRequests = grouping.max_continuous_request;
    m_DispatcherConfig.m_ContinuousRequestTimeoutSec = grouping.max_continuous_request_timeout_in_sec;
}

bool BaseTavloConnectClient::QueueEvent(CloudServiceEvent& event, const char* serviceName, unsigned version, bool force)
{
    const int32_t kind = version == m_ProtocolVersion ? CloudWebService::kCloudEventKindCurrent
                         : version != 0               ? CloudWebService::kCloudEventKindOtherVersion
                                                      : CloudWebService::kCloudEventKindVersionZero;
    CloudEventInfo* record = CloudWebService::MakeCloudEventInfo(event, version, serviceName, kind,
                                                                 PlatformWrapper::GetCurrentMillisecondsInUTC());
    return QueueEvent(*record, force);
}

bool BaseTavloConnectClient::QueueEvent(CloudEventInfo& record, bool force)
{
    if (m_Handler != nullptr && (force || IsState(kStateStarted)))
    {
        const bool queued = m_Handler->QueueEvent(&record);
        record.Release();
        return queued;
    }
    // Without a session (none yet, or telemetry switched off) nothing else empties the list: the
    // oldest records make room for the newest.
    size_t dropped = 0;
    {
        AutoLock lock(m_PendingLock);
        m_PendingEvents.push_back(&record);
        m_PendingEventBytes += record.m_EventData.size() + record.m_Url.size();
        while (!m_PendingEvents.empty() &&
               (m_PendingEvents.size() > kMaxPendingEvents || m_PendingEventBytes > kMaxPendingEventBytes))
        {
            CloudEventInfo* oldest = m_PendingEvents.front();
            m_PendingEvents.pop_front();
            m_PendingEventBytes -= oldest->m_EventData.size() + oldest->m_Url.size();
            oldest->Release();
            ++dropped;
        }
        if (dropped == 0 || m_PendingOverflowReported)
            dropped = 0;
        else
            m_PendingOverflowReported = true;
    }
    if (dropped != 0)
        WarningString(Format("Connect client: more than %u events or %u bytes wait for a session; the oldest are "
                             "dropped",
                             unsigned(kMaxPendingEvents), unsigned(kMaxPendingEventBytes))
                          .c_str());
    return true;
}

std::deque<CloudEventInfo*> BaseTavloConnectClient::TakePendingEventsLocked()
{
    std::deque<CloudEventInfo*> taken;
    taken.swap(m_PendingEvents);
    m_PendingEventBytes = 0;
    m_PendingOverflowReported = false;
    return taken;
}

size_t BaseTavloConnectClient::GetPendingEventCount()
{
    AutoLock lock(m_PendingLock);
    return m_PendingEvents.size();
}

size_t BaseTavloConnectClient::GetPendingEventBytes()
{
    AutoLock lock(m_PendingLock);
    return m_PendingEventBytes;
}

void BaseTavloConnectClient::LookForVersionChange(bool wasInstalled)
{
    DeviceInfoEvent deviceInfo;
    const uint32_t newHash = m_DeviceInfoUpdater.LookForAppChanges(deviceInfo, m_Values.m_AppInfoHash);
    if (newHash == m_Values.m_AppInfoHash)
        return;
    m_Values.m_AppInfoHash = newHash;
    const core::string engineVersion(PlatformWrapper::GameEngineVersion());
    const std::string appVersionText = PlatformWrapper::GetApplicationVersion();
    const core::string appVersion(appVersionText.c_str(), appVersionText.size());
    bool updateSent = false;
    if (wasInstalled)
    {
        // What changed is decided by the comparison, not by the new text: a version that became
        // empty (a player without a bundle version) is a change too.
        AppUpdateEvent update;
        const bool engineChanged = m_Values.m_EngineVersion != engineVersion;
        const bool appChanged = m_Values.m_AppVersion != appVersion;
        if (engineChanged)
            update.m_EngineVersion = engineVersion;
        if (appChanged)
            update.m_AppVersion = appVersion;
        if (engineChanged || appChanged)
        {
            QueueEvent(update, m_ServiceName, m_ProtocolVersion, true);
            updateSent = true;
        }
    }
    QueueEvent(deviceInfo, m_ServiceName, m_ProtocolVersion, true);
    if (updateSent || !wasInstalled)
    {
        m_Values.m_EngineVersion = engineVersion;
        m_Values.m_AppVersion = appVersion;
    }
}

bool BaseTavloConnectClient::QueueAppRunningEvent(uint32_t duration, uint32_t focusDuration, uint32_t playDuration,
                                                  uint32_t userDuration)
{
    AppRunningEvent event(duration, focusDuration, playDuration, userDuration);
    event.m_LocalTimeOffset = PlatformWrapper::GetLocalTimeOffsetInMilliseconds();
    return QueueEvent(event, m_ServiceName, m_ProtocolVersion, false);
}

void BaseTavloConnectClient::SendAppRunningEvent()
{
    const uint64_t seconds = m_SessionElapsedMs / 1000;
    if (seconds == 0)
        return;
    QueueAppRunningEvent(seconds > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(seconds), 0, 0, 0);
}

void BaseTavloConnectClient::AppRunningTick(uint32_t nowSeconds)
{
    if (m_LastAppRunningTick == 0)
    {
        m_LastAppRunningTick = nowSeconds;
        return;
    }
    if (nowSeconds - m_LastAppRunningTick >= m_ConnectConfig.value.app_running_event_timeout_in_sec)
    {
        m_LastAppRunningTick = nowSeconds;
        SendAppRunningEvent();
    }
}

} // namespace Connect
} // namespace TavloEngine
