#include "Runtime/Telemetry/CloudWebService/DataDispatcher.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "Runtime/Core/Hashing/SpookyV2.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Telemetry/CloudWebService/CloudJobScheduler.h"
#include "Runtime/Telemetry/CloudWebService/CloudServiceClock.h"

namespace TavloEngine
{
namespace CloudWebService
{
namespace
{
enum DispatcherState
{
    kDispatcherClosed = 0,
    kDispatcherRunning = 1,
    kDispatcherPaused = 2,
    kDispatcherStopped = 3
};
const uint32_t kDefaultRetryDelaySec = 60;

// The leading decimal number of a group key ("3|url" gives 3).
int32_t GroupFormat(const std::string& group)
{
    return int32_t(strtol(group.c_str(), nullptr, 10));
}

// What follows the first bar of a group key, or the whole key when nothing does.
std::string GroupUrl(const std::string& group)
{
    const size_t bar = group.find('|');
    if (bar == std::string::npos || bar + 1 >= group.size())
        return group;
    return group.substr(bar + 1);
}

std::string BodyIdentifier(const std::string& body)
{
    uint64_t words[2] = {0, 0};
    SpookyHash::Hash128(body.data(), body.size(), &words[0], &words[1]);
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (const uint64_t word : words)
    {
        for (int byte = 0; byte < 8; ++byte)
        {
            const unsigned value = unsigned(word >> (8 * byte)) & 0xFF;
            text.push_back(kDigits[value >> 4]);
            text.push_back(kDigits[value & 15]);
        }
    }
    return text;
}
} // namespace

DataDispatcher::DataDispatcher(IRestClient& client) : m_RestClient(client), m_Downloader(this)
{
}

bool DataDispatcher::IsRunningOrPaused() const
{
    const int state = GetRunState();
    return state == kDispatcherRunning || state == kDispatcherPaused;
}

std::string DataDispatcher::UrlOrigin(const std::string& url)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos || scheme == 0)
        return std::string();
    size_t end = url.find_first_of("/?#", scheme + 3);
    if (end == std::string::npos)
        end = url.size();
    std::string origin = url.substr(0, end);
    // Credentials before the host do not make it another host.
    const size_t at = origin.rfind('@');
    if (at != std::string::npos && at > scheme)
        origin.erase(scheme + 3, at + 1 - (scheme + 3));
    for (char& c : origin)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return origin;
}

bool DataDispatcher::Initialize(const std::string& archivedEventsFolder, char* readBuffer, size_t readBufferSize,
                                ICloudJobScheduler* scheduler)
{
    if (GetRunState() != kDispatcherClosed)
        return false;
    m_ArchivedEventsFolder = archivedEventsFolder;
    m_ReadBuffer = readBuffer;
    m_ReadBufferSize = readBufferSize;
    m_JobScheduler = scheduler;
    m_CurrentContainer.store(nullptr);
    m_RestoreContainer.ResetData();
    m_RestoreContainer.m_RootFolder = archivedEventsFolder;
    m_ArchivingFolderName.clear();
    {
        std::lock_guard<std::mutex> lock(m_ClientMutex);
        m_RestClient.SetDownloader(&m_Downloader);
    }
    m_RunState.store(kDispatcherStopped);
    return true;
}

bool DataDispatcher::Start(const CloudServiceConfig& config)
{
    const int state = GetRunState();
    if (state == kDispatcherClosed)
        return false;
    if (state == kDispatcherRunning)
        return true;
    m_Config = &config;
    {
        std::lock_guard<std::mutex> lock(m_ClientMutex);
        m_RestClient.SetRequestHeader("Accept", "*/*");
        m_RestClient.SetRequestHeader("Content-Type", "application/json");
    }
    m_RunState.store(kDispatcherRunning);
    if (m_CurrentContainer.load() == nullptr)
        StartJobSetupSessionContainerToDispatch();
    return true;
}

bool DataDispatcher::IsRunning() const
{
    return GetRunState() == kDispatcherRunning;
}

bool DataDispatcher::Pause()
{
    if (GetRunState() != kDispatcherRunning)
        return false;
    m_RunState.store(kDispatcherPaused);
    return true;
}

bool DataDispatcher::Stop()
{
    if (!IsRunningOrPaused())
        return false;
    m_RunState.store(kDispatcherStopped);
    return true;
}

bool DataDispatcher::Close()
{
    if (GetRunState() == kDispatcherClosed)
        return false;
    m_RunState.store(kDispatcherClosed);
    return true;
}

void DataDispatcher::ResetNetworkRetryIndex()
{
    m_NetworkRetryIndex.store(0);
    if (m_RetryDelaySec.load() != 0 && m_Config != nullptr)
        m_RetryDelaySec.store(m_Config->m_NetworkRetryTimeouts.empty() ? kDefaultRetryDelaySec
                                                                       : uint32_t(m_Config->m_NetworkRetryTimeouts[0]));
}

void DataDispatcher::StartJobSetupSessionContainerToDispatch()
{
    m_JobScheduler->ScheduleJob(&SetupSessionContainerToDispatchStatic, this);
}

void DataDispatcher::StartJobRetryWebDispatch()
{
    m_JobScheduler->ScheduleJob(&PreformRetryWebDispatchStatic, this);
}

void DataDispatcher::SetupSessionContainerToDispatchStatic(void* userData)
{
    static_cast<DataDispatcher*>(userData)->SetupSessionContainerToDispatch();
}

void DataDispatcher::OnDataBlockConsumedStatic(void* userData)
{
    static_cast<DataDispatcher*>(userData)->OnDataBlockConsumed();
}

void DataDispatcher::PreformRetryWebDispatchStatic(void* userData)
{
    static_cast<DataDispatcher*>(userData)->PreformRetryWebDispatch();
}

void DataDispatcher::PlayerLoopHandler()
{
    if (GetRunState() != kDispatcherRunning)
        return;
    {
        std::lock_guard<std::mutex> lock(m_ClientMutex);
        if (m_RestClient.NeedsPolling())
            m_RestClient.PlayerLoopHandler();
    }
    const uint32_t delay = m_RetryDelaySec.load();
    if (delay != 0 && int32_t(uint32_t(CloudServiceNowSeconds()) - m_LastFailureTime.load()) >= int32_t(delay))
    {
        m_RetryDelaySec.store(0);
        StartJobRetryWebDispatch();
    }
}

// Called from the client's poll, with the client mutex held by PlayerLoopHandler.
void DataDispatcher::OnRestDownloaderDone(RestDownloader* downloader)
{
    if (!IsRunningOrPaused())
        return;
    const uint32_t status = m_RestClient.GetResponseStatus();
    if (downloader->IsAborted() && (status < 400 || status > 499))
    {
        const std::vector<int32_t>& timeouts = m_Config->m_NetworkRetryTimeouts;
        uint64_t index = m_NetworkRetryIndex.load();
        if (index + 1 < timeouts.size())
            m_NetworkRetryIndex.store(++index);
        m_LastFailureTime.store(uint32_t(CloudServiceNowSeconds()));
        m_RetryDelaySec.store(timeouts.empty() ? kDefaultRetryDelaySec : uint32_t(timeouts[size_t(index)]));
        return;
    }
    m_RetryDelaySec.store(0);
    m_NetworkRetryIndex.store(0);
    m_JobScheduler->ScheduleJob(&OnDataBlockConsumedStatic, this);
}

bool DataDispatcher::IsArchivedSessionExpired(uint32_t firstEventTime, uint32_t now) const
{
    const uint32_t expiry = m_Config->m_ArchivedSessionExpirySec;
    return firstEventTime != 0 && firstEventTime <= now && expiry != 0 && now - firstEventTime >= expiry;
}

bool DataDispatcher::IsSessionContainerExpired(const SessionContainer& container) const
{
    return IsArchivedSessionExpired(container.m_FirstEventTime, uint32_t(CloudServiceNowSeconds()));
}

void DataDispatcher::ResetDispatchSessionContainer(SessionContainer& container)
{
    container.ResetData();
    m_CurrentContainer.store(nullptr);
    m_Idle.store(true);
}

void DataDispatcher::PrepareSessionContainerForDispatching(SessionContainer& container)
{
    if (!IsRunningOrPaused())
        return;
    m_Idle.store(false);
    container.m_InUse = true;
    container.m_HeldByDispatcher = true;
    m_CurrentContainer.store(&container);
    if (PrepareDataBlock(container) == 0)
    {
        container.DeleteArchive(container.m_FolderName);
        ResetDispatchSessionContainer(container);
    }
}

void DataDispatcher::SetupSessionContainerToDispatch()
{
    for (;;)
    {
        if (m_CurrentContainer.load() != nullptr)
            return;
        if (!IsRunningOrPaused())
            break;
        SessionContainer* container = FindSessionContainerToDispatch();
        if (container == nullptr)
            break;
        PrepareSessionContainerForDispatching(*container);
    }
    m_Idle.store(true);
    m_ContinuousRequestCount = 0;
}

bool DataDispatcher::EnumerateSessionFolders(std::vector<std::string>& names) const
{
    std::set<std::string> paths;
    if (!GetFolderContentsAtPath(m_ArchivedEventsFolder, paths))
        return false;
    for (const std::string& path : paths)
        if (IsDirectoryCreated(path))
            names.push_back(GetLastPathNameComponent(path));
    return !names.empty();
}

void DataDispatcher::DeleteFolderOrRemember(const std::string& name)
{
    if (!m_RestoreContainer.DeleteArchive(name))
        m_FailedDeletes[name] = 1;
}

// A folder from an earlier run whose group names its own destination is only trusted when that
// destination is the configured collector: the stored text could point anywhere.
bool DataDispatcher::IsRestoredContainerSendable(const SessionContainer& container) const
{
    if (container.m_GroupData.IsEmpty() || GroupFormat(container.m_GroupData.m_Text) != 3)
        return true;
    const std::string origin = UrlOrigin(GroupUrl(container.m_GroupData.m_Text));
    return !origin.empty() &&
           (origin == UrlOrigin(m_Config->m_EventsUrl) || origin == UrlOrigin(m_Config->m_EventsNewUrl));
}

SessionContainer* DataDispatcher::FindSessionContainerToDispatch()
{
    std::vector<std::string> names;
    if (!IsRunningOrPaused() || !EnumerateSessionFolders(names))
        return nullptr;
    bool listedAgain = false;
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (!IsRunningOrPaused())
            return nullptr;
        const std::string name = names[i];
        if (name == m_ArchivingFolderName)
            return nullptr;
        const auto failed = m_FailedDeletes.find(name);
        if (failed != m_FailedDeletes.end())
        {
            if (m_RestoreContainer.DeleteArchive(name))
                m_FailedDeletes.erase(failed);
            else
                ++failed->second;
        }
        else
        {
            uint32_t firstEventTime = 0;
            uint32_t counter = 0;
            SessionContainer::ConvertFromFolderTime(name, firstEventTime, counter);
            if (IsArchivedSessionExpired(firstEventTime, uint32_t(CloudServiceNowSeconds())))
            {
                ++m_ExpiredSessionsDropped;
                DeleteFolderOrRemember(name);
            }
            else
            {
                m_RestoreContainer.ResetData();
                if (!m_RestoreContainer.IsDispatched(name) &&
                    m_RestoreContainer.Restore(name, m_ReadBuffer, m_ReadBufferSize))
                {
                    if (IsRestoredContainerSendable(m_RestoreContainer))
                        return &m_RestoreContainer;
                    WarningString("Telemetry: an archived session folder names a destination other than the "
                                  "configured collector; it is deleted unsent");
                }
                m_RestoreContainer.ResetData();
                DeleteFolderOrRemember(name);
            }
        }
        if (i + 1 == names.size() && !listedAgain)
        {
            listedAgain = true;
            EnumerateSessionFolders(names);
        }
    }
    return nullptr;
}

void DataDispatcher::SetRequestHeader(const char* name, uint64_t value)
{
    char text[24];
    snprintf(text, sizeof(text), "%" PRIu64, value);
    m_RestClient.SetRequestHeader(name, text);
}

void DataDispatcher::SetupWebRequest()
{
    m_DataRetryCount = 0;
    std::lock_guard<std::mutex> lock(m_ClientMutex);
    SetRequestHeader("event_count", m_BlockEventCount);
    m_RestClient.SetData(m_RequestBody.data(), m_RequestBody.size());
    m_RestClient.SetRequestHeader("data_block_id", BodyIdentifier(m_RequestBody));
    SetRequestHeader("expired_session_dropped", uint64_t(m_ExpiredSessionsDropped));
    m_ExpiredSessionsDropped = 0;
}

void DataDispatcher::PreformWebDispatch()
{
    ++m_DataRetryCount;
    std::lock_guard<std::mutex> lock(m_ClientMutex);
    SetRequestHeader("data_retry_count", m_DataRetryCount);
    SetRequestHeader("continuous_request", uint64_t(uint32_t(m_ContinuousRequestCount)));
    m_RestClient.PerformPost();
}

uint64_t DataDispatcher::PrepareDataBlock(SessionContainer& container)
{
    uint64_t count = container.m_EventQueue.Size();
    if (m_Config->m_MaxEventsPerBlock != 0 && count > m_Config->m_MaxEventsPerBlock)
        count = m_Config->m_MaxEventsPerBlock;
    m_BlockEventCount = count;
    if (count == 0)
        return 0;
    int32_t format = m_Config->m_DispatchFormat;
    if (!container.m_GroupData.IsEmpty())
        format = GroupFormat(container.m_GroupData.m_Text);
    uint64_t priority = 0;
    {
        std::lock_guard<std::mutex> lock(m_ClientMutex);
        if (format == 3)
        {
            m_RestClient.SetUrl(GroupUrl(container.m_GroupData.m_Text));
            m_RequestBody = container.m_EventQueue.At(0)->m_EventData;
            m_BlockEventCount = 1;
        }
        else if (format == 1)
        {
            m_RestClient.SetUrl(m_Config->m_EventsUrl);
            container.GetJsonArrayDataBlock(size_t(count), m_Config->m_HeaderKey.c_str(), m_Config->m_EventsKey.c_str(),
                                            m_RequestBody, priority);
        }
        else
        {
            m_RestClient.SetUrl(m_Config->m_EventsNewUrl);
            container.GetJsonDataBlock(size_t(count), m_Config->m_CommonKey.c_str(), m_RequestBody, priority);
        }
    }
    SetupWebRequest();
    ++m_ContinuousRequestCount;
    if (m_Config->m_MaxContinuousRequests != 0 &&
        uint32_t(m_ContinuousRequestCount) > m_Config->m_MaxContinuousRequests &&
        m_Config->m_ContinuousRequestTimeoutSec != 0)
    {
        // The pause counts from now: measured from an old failure it would already be over.
        m_LastFailureTime.store(uint32_t(CloudServiceNowSeconds()));
        m_ContinuousRequestCount = 1;
        m_RetryDelaySec.store(m_Config->m_ContinuousRequestTimeoutSec);
    }
    else
        PreformWebDispatch();
    return m_BlockEventCount;
}

void DataDispatcher::PreformRetryWebDispatch()
{
    SessionContainer* container = m_CurrentContainer.load();
    if (container == nullptr || !IsRunningOrPaused())
        return;
    if (IsSessionContainerExpired(*container))
    {
        ++m_ExpiredSessionsDropped;
        if (container->DeleteArchive(container->m_FolderName))
        {
            ResetDispatchSessionContainer(*container);
            SetupSessionContainerToDispatch();
        }
        else
        {
            container->MarkAsDispatched(container->m_FolderName);
            HandleDeleteFailure(*container);
        }
        return;
    }
    PreformWebDispatch();
}

void DataDispatcher::HandleDeleteFailure(SessionContainer& container)
{
    m_FailedDeletes[container.m_FolderName] = 1;
    m_BlockEventCount = container.GetDeleteErrorJsonDataBlock(m_Config->m_HeaderKey.c_str(),
                                                              m_Config->m_EventsKey.c_str(), m_RequestBody);
    ResetDispatchSessionContainer(container);
    SetupWebRequest();
    PreformWebDispatch();
}

bool DataDispatcher::ReleaseDispatchSessionContainer(SessionContainer& container, bool report)
{
    if (!container.DeleteArchive(container.m_FolderName) && report)
    {
        container.MarkAsDispatched(container.m_FolderName);
        HandleDeleteFailure(container);
        return false;
    }
    ResetDispatchSessionContainer(container);
    return true;
}

void DataDispatcher::SaveDirtyDispatchSessionContainer(SessionContainer& container)
{
    if (!container.m_Dirty)
        return;
    if (container.m_EventQueue.Empty())
        container.DeleteArchive(container.m_FolderName);
    else
        container.Archive();
}

void DataDispatcher::OnDataBlockConsumed()
{
    SessionContainer* container = m_CurrentContainer.load();
    if (container == nullptr)
    {
        SetupSessionContainerToDispatch();
        return;
    }
    container->PurgeEvents(size_t(m_BlockEventCount));
    if (IsRunningOrPaused())
    {
        if (PrepareDataBlock(*container) != 0)
            return;
        if (ReleaseDispatchSessionContainer(*container, true))
            SetupSessionContainerToDispatch();
        return;
    }
    SaveDirtyDispatchSessionContainer(*container);
    ResetDispatchSessionContainer(*container);
}

void DataDispatcher::OnSessionContainerArchived(SessionContainer* container)
{
    m_ArchivingFolderName = container->m_FolderName;
}

void DataDispatcher::OnSessionContainerArchivedAndReady(SessionContainer* container)
{
    m_ArchivingFolderName.clear();
    if (IsIdle() && IsRunningOrPaused())
        PrepareSessionContainerForDispatching(*container);
}

} // namespace CloudWebService
} // namespace TavloEngine
