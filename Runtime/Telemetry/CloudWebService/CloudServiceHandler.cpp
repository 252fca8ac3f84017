/*
 * Ties one service's event pipeline to a folder on disk, a worker queue and a list of file
 * downloads. Initialize prepares the folder, scheduler, read buffer, session event manager and
 * dispatcher, then links the last two; CloseService takes them down. Events enter through
 * QueueEvent and go to the session event manager, whose listener is the dispatcher, while
 * PlayerLoopHandler advances the downloads and both components. Files are saved and restored under
 * the same folder, with download and asynchronous restore results going to m_Listener.
 * SetServiceInfo must precede Initialize for its type name to appear in the folder path.
 */
#include "Runtime/Telemetry/CloudWebService/CloudServiceHandler.h"

#include "Runtime/Core/Application/PlatformApplication.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Persistence/FileSystem/FileAccessor.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Telemetry/CloudWebServicesManager.h"

namespace TavloEngine
{
namespace CloudWebService
{
const char* const kCloudServiceTypeName[CloudServiceHandler::kServiceTypeCount] = {"UnknownType", "Analytics",
                                                                                   "Editor"};

CloudServiceHandler::CloudServiceHandler() : m_DataDispatcher(m_RestClient)
{
}

CloudServiceHandler::~CloudServiceHandler()
{
    CloseService();
    // The dispatcher (and its downloader) goes before the REST client it was built on, whose own
    // clean-up would otherwise reach the destroyed downloader.
    m_RestClient.SetDownloader(nullptr);
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->RemoveCloudServiceHandler(this);
}

void CloudServiceHandler::Release()
{
    if (m_RefCount.fetch_sub(1) != 1)
        return;
    // The destructor calls CloseService too; that second call finds the service uninitialised and
    // does nothing.
    CloseService();
    TAVLO_DELETE(this, kMemCloudService);
}

void CloudServiceHandler::SetServiceInfo(ServiceType type)
{
    m_ServiceType = type;
    // Type 1 gives "Analytics"; a value outside the table, such as -1, gives an empty name instead
    // of reading past the array.
    m_ServiceTypeName = type >= 0 && type < kServiceTypeCount ? kCloudServiceTypeName[type] : "";
}

// The game's own persistent data folder (the shell's application-specific one), else its cache.
void CloudServiceHandler::InitServiceFolder(uint32_t flags)
{
    std::string base = PlatformPersistentDataPath();
    if (base.empty())
        base = PlatformTemporaryCachePath();
    // With base "/data", project "p1" and type name "Analytics" the folder is
    // "/data/Tavlo/p1/Analytics".
    m_ServiceFolder = base + "/Tavlo/" + m_ProjectId + "/" + m_ServiceTypeName;
    // The archive lies inside this folder, so clearing the service folder removes the archived
    // events as well.
    if ((flags & kInitModeClearServiceFolder) != 0)
        DeleteFileOrDirectoryIfExists(m_ServiceFolder, true);
    m_ArchivedEventsFolder = AppendPathName(m_ServiceFolder, "ArchivedEvents");
    if ((flags & kInitModeClearArchivedEvents) != 0)
        DeleteFileOrDirectoryIfExists(m_ArchivedEventsFolder, true);
    if (!IsDirectoryCreated(m_ArchivedEventsFolder))
        CreateDirectoryRecursive(m_ArchivedEventsFolder);
}

bool CloudServiceHandler::Initialize(const std::string& projectId, uint32_t flags)
{
    if (IsInitialized())
        return false;
    m_ProjectId = projectId;
    InitServiceFolder(flags);
    // The scheduler starts before the components that receive a pointer to it. If it fails, the
    // folders have been prepared but no buffer is allocated and no handler registered.
    if (!m_JobScheduler.Initialize())
        return false;
    m_ReadBuffer = static_cast<char*>(TAVLO_MALLOC_ALIGNED(kMemCloudService, kReadBufferSize, 16));
    m_SessionEventManager.Initialize(m_ArchivedEventsFolder, &m_JobScheduler);
    m_DataDispatcher.Initialize(m_ArchivedEventsFolder, m_ReadBuffer, kReadBufferSize, &m_JobScheduler);
    m_SessionEventManager.SetListener(&m_DataDispatcher);
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->RegisterPlayerLoopHandler(this);
    // Set last, so that calls guarded by IsInitialized are refused until the parts above are in
    // place.
    m_Initialized.store(1);
    return true;
}

void CloudServiceHandler::ClearDownloads()
{
    for (WebFileDownloader* download : m_FileDownloaders)
    {
        // The transfer is aborted before its downloader, which owns the REST client, is deleted.
        download->GetRestClient().Abort();
        TAVLO_DELETE(download, kMemCloudService);
    }
    m_FileDownloaders.clear();
}

bool CloudServiceHandler::CloseService()
{
    if (!IsInitialized())
        return false;
    // Cleared first, so restore jobs still waiting in the queue return without reading a file or
    // calling the listener.
    m_Initialized.store(0);
    if (CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr())
        manager->UnregisterPlayerLoopHandler(this);
    m_SessionEventManager.Close();
    m_DataDispatcher.Close();
    // Closing the scheduler runs the remaining jobs to their end. The read buffer may be freed
    // only after that, because the dispatcher was given a pointer to it.
    m_JobScheduler.Close();
    TAVLO_FREE(kMemCloudService, m_ReadBuffer);
    m_ReadBuffer = nullptr;
    ClearDownloads();
    return true;
}

bool CloudServiceHandler::StartEventHandler(const std::string& sessionHeader, int maxEventsPerContainer,
                                            int containerTimeoutSec)
{
    return m_SessionEventManager.Start(sessionHeader, maxEventsPerContainer, containerTimeoutSec);
}

bool CloudServiceHandler::PauseEventHandler(bool flush)
{
    return m_SessionEventManager.Pause(flush);
}

bool CloudServiceHandler::StopEventHandler()
{
    return m_SessionEventManager.Stop();
}

bool CloudServiceHandler::QueueEvent(CloudEventInfo* info)
{
    return m_SessionEventManager.QueueEvent(info);
}

bool CloudServiceHandler::StartEventDispatcher(const CloudServiceConfig& config, const WWWRestHeaderMap& headers)
{
    // A running dispatcher keeps its configuration: its worker reads it (and the client's headers)
    // while it uploads, and a restart would change nothing anyway.
    if (m_DataDispatcher.IsRunning())
        return true;
    // The dispatcher is started with the member copy, so the caller's configuration need not
    // outlive this call.
    m_Config = config;
    m_RestClient.GetEditableHeaders() = headers;
    return m_DataDispatcher.Start(m_Config);
}

bool CloudServiceHandler::PauseEventDispatcher()
{
    return m_DataDispatcher.Pause();
}

bool CloudServiceHandler::StopEventDispatcher()
{
    return m_DataDispatcher.Stop();
}

bool CloudServiceHandler::ResetNetworkRetryIndex()
{
    m_DataDispatcher.ResetNetworkRetryIndex();
    return true;
}

bool CloudServiceHandler::FlushEvents()
{
    // The dispatcher is asked to set up its job only while the service is open; the result comes
    // from the session event manager alone.
    if (IsInitialized())
        m_DataDispatcher.StartJobSetupSessionContainerToDispatch();
    return m_SessionEventManager.FlushEvents();
}

bool CloudServiceHandler::SaveFileFromServer(const std::string& fileName, const std::string& url,
                                             const WWWRestHeaderMap* headers)
{
    if (!IsInitialized())
        return false;
    WebFileDownloader* download = TAVLO_NEW(WebFileDownloader, kMemCloudService)(nullptr);
    if (!download->Initialize(m_ServiceFolder, fileName, url))
    {
        TAVLO_DELETE(download, kMemCloudService);
        return false;
    }
    if (headers != nullptr)
        download->GetRestClient().GetEditableHeaders() = *headers;
    m_FileDownloaders.push_back(download);
    // Downloads run one at a time. The first in an empty list starts here; a later one waits until
    // HandleSaveFileWebRequestPlayerLoop has removed those ahead of it.
    if (m_FileDownloaders.size() == 1)
        download->GetRestClient().PerformGet();
    return true;
}

void CloudServiceHandler::HandleSaveFileWebRequestPlayerLoop()
{
    if (m_FileDownloaders.empty())
        return;
    WebFileDownloader* download = m_FileDownloaders.front();
    download->GetRestClient().PlayerLoopHandler();
    if (!download->IsDone())
        return;
    // The ETag is extracted before the listener call, which passes it on.
    download->ExtractResponseEtagValue();
    if (m_Listener != nullptr)
        m_Listener->OnSaveFileFromServerDone(download->GetFileName(), download->GetETag(), download->IsChanged(),
                                             int(download->GetRestClient().GetResponseStatus()));
    // The listener may have closed the service, which empties the queue.
    if (m_FileDownloaders.empty() || m_FileDownloaders.front() != download)
        return;
    // The finished entry leaves the list before the next request starts, so the front is again the
    // active download.
    m_FileDownloaders.erase(m_FileDownloaders.begin());
    TAVLO_DELETE(download, kMemCloudService);
    if (!m_FileDownloaders.empty())
        m_FileDownloaders.front()->GetRestClient().PerformGet();
}

bool CloudServiceHandler::SaveFile(const std::string& fileName, const std::string& content)
{
    return SaveFile(fileName, content.data(), content.size());
}

bool CloudServiceHandler::SaveFile(const std::string& fileName, const void* data, size_t length)
{
    if (!IsInitialized())
        return false;
    RestFileDownloader file(nullptr);
    if (!file.Initialize(AppendPathName(m_ServiceFolder, fileName)))
        return false;
    // A partial write counts as failure.
    return file.OnReceiveData(data, length) == length;
}

bool CloudServiceHandler::RestoreDataFile(const std::string& fileName, std::string& content)
{
    if (!IsInitialized())
        return false;
    FileAccessor file;
    const std::string path = AppendPathName(m_ServiceFolder, fileName);
    if (!IsFileCreated(path) || !file.Open(path.c_str(), kReadPermission, kNormalBehavior))
        return false;
    const uint64_t size = file.Size();
    // An empty file is reported as a failure, just like one above the size limit, and content is
    // left untouched.
    if (size == 0 || size > kMaxArchivedFileSize)
        return false;
    // content is resized before the read, so after a failed or short read it no longer holds its
    // old value; callers must go by the result.
    content.resize(size_t(size));
    uint64_t read = 0;
    return file.Read(size, content.data(), &read) && read == size;
}

bool CloudServiceHandler::RestoreDataFileAsync(const std::string& fileName)
{
    if (!IsInitialized())
        return false;
    FileRestore* restore = TAVLO_NEW(FileRestore, kMemCloudService)();
    restore->fileName = fileName;
    restore->handler = this;
    // Once scheduled, the restore belongs to the job, which drops the reference when done. If
    // scheduling is refused, no job will do so and it is deleted here.
    if (!m_JobScheduler.ScheduleJob(&ProcessAsyncFileRestoreStatic, restore))
    {
        TAVLO_DELETE(restore, kMemCloudService);
        return false;
    }
    return true;
}

void CloudServiceHandler::ProcessAsyncFileRestoreStatic(void* userData)
{
    FileRestore* restore = static_cast<FileRestore*>(userData);
    restore->handler->ProcessAsyncFileRestore(*restore);
    if (restore->refCount.fetch_sub(1) == 1)
        TAVLO_DELETE(restore, kMemCloudService);
}

void CloudServiceHandler::ProcessAsyncFileRestore(FileRestore& restore)
{
    std::string content;
    if (!IsInitialized())
        return;
    const bool ok = RestoreDataFile(restore.fileName, content);
    // The file is read before the lock is taken, so a slow read does not hold up a change of
    // listener. The lock then covers both the null check and the callback.
    AutoLock lock(m_ListenerLock);
    if (m_Listener != nullptr)
        m_Listener->OnRestoreFileAsyncDone(restore.fileName, content, ok);
}

void CloudServiceHandler::SetICloudServiceHandlerListener(ICloudServiceHandlerListener* listener)
{
    // A listener may be freed once it is replaced: the worker's callback to it ends first.
    AutoLock lock(m_ListenerLock);
    m_Listener = listener;
}

bool CloudServiceHandler::PlayerLoopHandler()
{
    // An uninitialised service and the editor type answer true without doing any work; false means
    // that the loop steps ran.
    if (!IsInitialized() || m_ServiceType == kServiceTypeEditor)
        return true;
    HandlePlayerLoop();
    return false;
}

void CloudServiceHandler::HandlePlayerLoop()
{
    HandleSaveFileWebRequestPlayerLoop();
    m_SessionEventManager.PlayerLoopHandler();
    m_DataDispatcher.PlayerLoopHandler();
}

} // namespace CloudWebService
} // namespace TavloEngine
