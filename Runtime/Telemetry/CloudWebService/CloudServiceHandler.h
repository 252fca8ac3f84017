#pragma once
// CloudServiceHandler: everything the upload pipeline needs for one service type: the folder
// base/Tavlo/<project>/<service> with its ArchivedEvents tree, one worker thread, the session event
// manager, the data dispatcher with its REST client, a first-in first-out queue of configuration
// downloads into the service folder, and small data files saved and restored there.
//
// Main thread, except the asynchronous restore, whose listener call runs on the worker thread.
// Reference-counted: the cloud services manager's map holds the first reference.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Telemetry/CloudWebService/CloudJobScheduler.h"
#include "Runtime/Telemetry/CloudWebService/DataDispatcher.h"
#include "Runtime/Telemetry/CloudWebService/RestDownloader.h"
#include "Runtime/Telemetry/CloudWebService/SessionEventManager.h"

namespace TavloEngine
{
namespace CloudWebService
{
class ICloudServiceHandlerListener
{
public:
    // Main thread, once per finished download.
    virtual void OnSaveFileFromServerDone(const std::string& fileName, const std::string& etag, bool changed,
                                          int status) = 0;
    // The handler's worker thread.
    virtual void OnRestoreFileAsyncDone(const std::string& fileName, const std::string& content, bool success) = 0;
    virtual ~ICloudServiceHandlerListener() = default;
};

class CloudServiceHandler
{
public:
    enum ServiceType : int32_t
    {
        kServiceTypeUnknown = 0,
        kServiceTypeAnalytics = 1,
        kServiceTypeEditor = 2,
        kServiceTypeCount = 3
    };
    enum InitModeFlags : uint32_t
    {
        kInitModeClearArchivedEvents = 1,
        kInitModeClearServiceFolder = 2
    };
    static const size_t kReadBufferSize = 2048;

    CloudServiceHandler();
    CloudServiceHandler(const CloudServiceHandler&) = delete;
    CloudServiceHandler& operator=(const CloudServiceHandler&) = delete;
    // Owners call Release; the destructor is reached through it.
    ~CloudServiceHandler();

    void SetServiceInfo(ServiceType type);
    // Builds the folders, starts the worker and wires the pipeline; false when already initialised
    // or when the worker cannot start.
    bool Initialize(const std::string& projectId, uint32_t flags);
    void Retain() { m_RefCount.fetch_add(1); }
    // Destroys the handler at zero.
    void Release();
    bool CloseService();
    // Main thread. Once it returns, no callback to the listener it replaced runs on the worker.
    void SetICloudServiceHandlerListener(ICloudServiceHandlerListener* listener);

    bool StartEventHandler(const std::string& sessionHeader, int maxEventsPerContainer, int containerTimeoutSec);
    bool PauseEventHandler(bool flush);
    bool StopEventHandler();
    bool QueueEvent(CloudEventInfo* info);
    bool StartEventDispatcher(const CloudServiceConfig& config, const WWWRestHeaderMap& headers);
    bool PauseEventDispatcher();
    bool StopEventDispatcher();
    bool ResetNetworkRetryIndex();
    bool FlushEvents();

    // Queues a GET of url into the service folder; downloads run one at a time in order.
    bool SaveFileFromServer(const std::string& fileName, const std::string& url,
                            const WWWRestHeaderMap* headers = nullptr);
    bool SaveFile(const std::string& fileName, const std::string& content);
    bool SaveFile(const std::string& fileName, const void* data, size_t length);
    bool RestoreDataFile(const std::string& fileName, std::string& content);
    bool RestoreDataFileAsync(const std::string& fileName);

    // True when the handler leaves the update list (not initialised, or an Editor handler).
    bool PlayerLoopHandler();
    void HandlePlayerLoop();
    void HandleSaveFileWebRequestPlayerLoop();

    ServiceType GetServiceType() const { return m_ServiceType; }
    const std::string& GetServiceFolder() const { return m_ServiceFolder; }
    const std::string& GetArchivedEventsFolder() const { return m_ArchivedEventsFolder; }
    bool IsInitialized() const { return m_Initialized != 0; }
    size_t GetQueuedDownloadCount() const { return m_FileDownloaders.size(); }
    SessionEventManager& GetSessionEventManager() { return m_SessionEventManager; }
    DataDispatcher& GetDataDispatcher() { return m_DataDispatcher; }

private:
    struct FileRestore
    {
        std::string fileName;
        CloudServiceHandler* handler;
        std::atomic<int32_t> refCount{1};
    };
    void InitServiceFolder(uint32_t flags);
    static void ProcessAsyncFileRestoreStatic(void* userData);
    void ProcessAsyncFileRestore(FileRestore& restore);
    void ClearDownloads();

    ServiceType m_ServiceType = kServiceTypeUnknown;
    std::string m_ProjectId;
    std::string m_ServiceTypeName;
    std::string m_ServiceFolder;
    std::string m_ArchivedEventsFolder;
    CloudServiceConfig m_Config;
    CloudJobScheduler m_JobScheduler;
    SessionEventManager m_SessionEventManager;
    // The client comes before the dispatcher that is constructed with it.
    WWWRestClient m_RestClient;
    DataDispatcher m_DataDispatcher;
    char* m_ReadBuffer = nullptr;
    std::atomic<int32_t> m_Initialized{0};
    std::atomic<int32_t> m_RefCount{1};
    std::vector<WebFileDownloader*> m_FileDownloaders;
    ICloudServiceHandlerListener* m_Listener = nullptr;
    // Held by the worker across a listener callback and by the listener's replacement.
    Mutex m_ListenerLock;
};

extern const char* const kCloudServiceTypeName[CloudServiceHandler::kServiceTypeCount];

} // namespace CloudWebService
} // namespace TavloEngine
