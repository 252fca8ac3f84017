#pragma once
// DataDispatcher: uploads closed session containers. It takes a container from the session event
// manager when one closes while it is idle, and otherwise restores archived folders from disk. Each
// container goes out as POST bodies of at most the configured number of events; a success or a 4xx
// answer consumes the block, anything else is sent again after the retry table's delay. Containers
// older than the expiry are dropped and counted in the next body; folders that cannot be deleted
// after sending are marked and reported once.
//
// The jobs run on the service's worker thread; Start, Pause, Stop, Close and the per-frame step on
// the main thread. The REST client is shared by both (sends start on the worker, polls run on the
// main thread), so every use of it holds the client mutex.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Telemetry/CloudWebService/RestDownloader.h"
#include "Runtime/Telemetry/CloudWebService/SessionEventManager.h"

namespace TavloEngine
{
namespace CloudWebService
{
class ICloudJobScheduler;

struct CloudServiceConfig
{
    int32_t m_DispatchFormat = 1;
    uint32_t m_MaxEventsPerBlock = 1;
    uint32_t m_ArchivedSessionExpirySec = 2592000;
    uint32_t m_MaxContinuousRequests = 20;
    uint32_t m_ContinuousRequestTimeoutSec = 60;
    std::string m_HeaderKey = "header";
    std::string m_CommonKey = "common";
    std::string m_EventsKey = "events";
    std::string m_EventsUrl;
    std::string m_EventsNewUrl;
    std::vector<int32_t> m_NetworkRetryTimeouts;
};

class DataDispatcher : public ISessionContainerListener, public IRestDownloaderListener
{
public:
    explicit DataDispatcher(IRestClient& client);
    DataDispatcher(const DataDispatcher&) = delete;
    DataDispatcher& operator=(const DataDispatcher&) = delete;
    ~DataDispatcher() override = default;

    bool Initialize(const std::string& archivedEventsFolder, char* readBuffer, size_t readBufferSize,
                    ICloudJobScheduler* scheduler);
    // The configuration is kept by pointer: it must outlive the dispatcher's use of it.
    bool Start(const CloudServiceConfig& config);
    bool Pause();
    bool Stop();
    bool Close();
    void ResetNetworkRetryIndex();
    // Main thread, once per frame while running: polls the client and starts a due retry.
    void PlayerLoopHandler();
    void StartJobSetupSessionContainerToDispatch();
    void StartJobRetryWebDispatch();

    void OnSessionContainerArchived(SessionContainer* container) override;
    void OnSessionContainerArchivedAndReady(SessionContainer* container) override;
    void OnRestDownloaderDone(RestDownloader* downloader) override;

    int GetRunState() const { return m_RunState.load(std::memory_order_acquire); }
    bool IsRunning() const;
    bool IsIdle() const { return m_Idle.load(std::memory_order_acquire); }
    uint32_t GetRetryDelaySec() const { return m_RetryDelaySec.load(); }
    const std::map<std::string, uint32_t>& GetFailedDeletes() const { return m_FailedDeletes; }

    // "scheme://host[:port]" of a URL in lower case, empty when it has none.
    static std::string UrlOrigin(const std::string& url);

private:
    static void SetupSessionContainerToDispatchStatic(void* userData);
    static void OnDataBlockConsumedStatic(void* userData);
    static void PreformRetryWebDispatchStatic(void* userData);
    void SetupSessionContainerToDispatch();
    SessionContainer* FindSessionContainerToDispatch();
    bool EnumerateSessionFolders(std::vector<std::string>& names) const;
    bool IsArchivedSessionExpired(uint32_t firstEventTime, uint32_t now) const;
    bool IsSessionContainerExpired(const SessionContainer& container) const;
    bool IsRestoredContainerSendable(const SessionContainer& container) const;
    void PrepareSessionContainerForDispatching(SessionContainer& container);
    uint64_t PrepareDataBlock(SessionContainer& container);
    void SetupWebRequest();
    void PreformWebDispatch();
    void PreformRetryWebDispatch();
    void SetRequestHeader(const char* name, uint64_t value);
    void OnDataBlockConsumed();
    void SaveDirtyDispatchSessionContainer(SessionContainer& container);
    void ResetDispatchSessionContainer(SessionContainer& container);
    bool ReleaseDispatchSessionContainer(SessionContainer& container, bool report);
    void HandleDeleteFailure(SessionContainer& container);
    void DeleteFolderOrRemember(const std::string& name);
    bool IsRunningOrPaused() const;

    std::atomic<int32_t> m_RunState{0};
    const CloudServiceConfig* m_Config = nullptr;
    std::string m_ArchivedEventsFolder;
    ICloudJobScheduler* m_JobScheduler = nullptr;
    std::string m_ArchivingFolderName;
    std::atomic<bool> m_Idle{true};
    char* m_ReadBuffer = nullptr;
    size_t m_ReadBufferSize = 0;
    uint64_t m_BlockEventCount = 0;
    uint64_t m_DataRetryCount = 0;
    std::atomic<uint64_t> m_NetworkRetryIndex{0};
    std::atomic<uint32_t> m_LastFailureTime{0};
    std::atomic<uint32_t> m_RetryDelaySec{0};
    int32_t m_ContinuousRequestCount = 0;
    int32_t m_ExpiredSessionsDropped = 0;
    IRestClient& m_RestClient;
    std::mutex m_ClientMutex;
    RestDownloader m_Downloader;
    std::string m_RequestBody;
    std::atomic<SessionContainer*> m_CurrentContainer{nullptr};
    SessionContainer m_RestoreContainer;
    std::map<std::string, uint32_t> m_FailedDeletes;
};

} // namespace CloudWebService
} // namespace TavloEngine
