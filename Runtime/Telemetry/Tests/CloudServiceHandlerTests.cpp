// The service handler: its folders and start-up flags, saved and restored data files, the queue of
// configuration downloads against a loopback server, and events queued through it reaching a
// loopback collector; the manager that makes handlers and ticks them.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Application/PlatformApplication.h"
#include "Runtime/Core/Modules/ModuleManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/StrippedTypeRegistration.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Telemetry/CloudWebServicesManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/LoopbackHttpServer.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

void RegisterModule_CloudWebServices();
void RegisterModuleICalls_CloudWebServices();
void InitializeModule_CloudWebServices();
void CleanupModule_CloudWebServices();

namespace TavloEngine::CloudWebService
{

namespace
{
std::string s_PersistentPath;
std::string s_CachePath;

struct RecordingHandlerListener : ICloudServiceHandlerListener
{
    void OnSaveFileFromServerDone(const std::string& fileName, const std::string& etag, bool changed,
                                  int status) override
    {
        downloads.push_back(fileName + " " + etag.substr(0, etag.find('\r')) + " " + (changed ? "changed" : "same") +
                            " " + std::to_string(status));
        requestsWhenDone.push_back(server != nullptr ? server->Requests().size() : 0);
    }
    void OnRestoreFileAsyncDone(const std::string& fileName, const std::string& content, bool success) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        restores.push_back(fileName + "=" + content + (success ? " ok" : " failed"));
        changedCondition.notify_all();
        // The worker can be held inside the report that makes the count, until let go.
        if (restores.size() == holdAt)
            changedCondition.wait(lock, [&] { return released; });
    }
    std::vector<std::string> downloads;
    std::vector<size_t> requestsWhenDone;
    LoopbackHttpServer* server = nullptr;
    std::mutex mutex;
    std::condition_variable changedCondition;
    std::vector<std::string> restores;
    size_t holdAt = 0;
    bool released = false;
};

class CloudServiceHandlerTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        s_PersistentPath = m_Folder.PathOf("persistent");
        s_CachePath = m_Folder.PathOf("cache");
        PlatformApplicationOperations operations;
        operations.persistentDataPath = [] { return s_PersistentPath; };
        operations.temporaryCachePath = [] { return s_CachePath; };
        SetPlatformApplicationOperations(&operations);
        m_Manager = static_cast<CloudWebServicesManager*>(
            Object::Produce(TypeOf<CloudWebServicesManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(m_Manager, nullptr);
        SetManagerPtrInContext(ManagerContext::kCloudWebServicesManager, m_Manager);
    }
    void TearDown() override
    {
        if (m_Manager != nullptr)
        {
            m_Manager->ThreadedCleanup();
            SetManagerPtrInContext(ManagerContext::kCloudWebServicesManager, nullptr);
            DestroySingleObject(m_Manager);
        }
        SetPlatformApplicationOperations(nullptr);
        RuntimeStartupTest::TearDown();
    }
    CloudServiceHandler* Analytics() { return m_Manager->GetCloudService(CloudServiceHandler::kServiceTypeAnalytics); }
    // Frames of the player loop's slot until the condition holds; false after 30 s.
    template<class Condition>
    bool RunFramesUntil(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            CloudWebServicesManager::PlayerLoopHandlerStatic();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    TemporaryFolder m_Folder;
    CloudWebServicesManager* m_Manager = nullptr;
};
} // namespace

TEST_F(CloudServiceHandlerTest, TheManagerMakesOneHandlerPerKnownTypeAndTicksTheInitialisedOnes)
{
    for (const int type : {0, 3, 4, -1})
        EXPECT_EQ(m_Manager->GetCloudService(CloudServiceHandler::ServiceType(type)), nullptr) << type;
    CloudServiceHandler* analytics = Analytics();
    ASSERT_NE(analytics, nullptr);
    EXPECT_EQ(Analytics(), analytics);
    CloudServiceHandler* editor = m_Manager->GetCloudService(CloudServiceHandler::kServiceTypeEditor);
    ASSERT_NE(editor, nullptr);
    EXPECT_NE(editor, analytics);

    ASSERT_TRUE(analytics->Initialize("project", 0));
    ASSERT_TRUE(editor->Initialize("project", 0));
    EXPECT_EQ(m_Manager->GetPlayerLoopHandlerCount(), 2u);
    // An Editor handler leaves the update list on its first pass.
    CloudWebServicesManager::PlayerLoopHandlerStatic();
    EXPECT_EQ(m_Manager->GetPlayerLoopHandlerCount(), 1u);
    CloudWebServicesManager::PlayerLoopHandlerStatic();
    EXPECT_EQ(m_Manager->GetPlayerLoopHandlerCount(), 1u);
    EXPECT_TRUE(analytics->CloseService());
    EXPECT_EQ(m_Manager->GetPlayerLoopHandlerCount(), 0u);
    EXPECT_FALSE(analytics->CloseService());

    // A handler whose last reference goes erases itself from the map.
    analytics->Retain();
    analytics->Release();
    EXPECT_EQ(Analytics(), analytics);
    analytics->Release();
    CloudServiceHandler* fresh = Analytics();
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->IsInitialized());
}

TEST_F(CloudServiceHandlerTest, FoldersAndTheFlagsThatClearThem)
{
    CloudServiceHandler* handler = Analytics();
    ASSERT_TRUE(handler->Initialize("proj-1", 0));
    EXPECT_FALSE(handler->Initialize("proj-1", 0));
    EXPECT_EQ(handler->GetServiceFolder(), s_PersistentPath + "/Tavlo/proj-1/Analytics");
    EXPECT_EQ(handler->GetArchivedEventsFolder(), s_PersistentPath + "/Tavlo/proj-1/Analytics/ArchivedEvents");
    EXPECT_TRUE(IsDirectoryCreated(handler->GetArchivedEventsFolder()));
    ASSERT_TRUE(handler->SaveFile("values", std::string("{\"a\":1}")));
    m_Folder.WriteFile("persistent/Tavlo/proj-1/Analytics/ArchivedEvents/1.0/e", "{}\n");

    struct
    {
        uint32_t flags;
        bool archiveKept;
        bool fileKept;
    } cases[] = {{0, true, true},
                 {CloudServiceHandler::kInitModeClearArchivedEvents, false, true},
                 {CloudServiceHandler::kInitModeClearArchivedEvents | CloudServiceHandler::kInitModeClearServiceFolder,
                  false, false}};
    for (const auto& c : cases)
    {
        m_Folder.WriteFile("persistent/Tavlo/proj-1/Analytics/ArchivedEvents/1.0/e", "{}\n");
        ASSERT_TRUE(handler->CloseService());
        ASSERT_TRUE(handler->Initialize("proj-1", c.flags));
        EXPECT_EQ(IsFileCreated(handler->GetArchivedEventsFolder() + "/1.0/e"), c.archiveKept) << c.flags;
        std::string content;
        EXPECT_EQ(handler->RestoreDataFile("values", content), c.fileKept) << c.flags;
        EXPECT_TRUE(IsDirectoryCreated(handler->GetArchivedEventsFolder()));
    }

    // Without a persistent folder the cache folder holds the service.
    ASSERT_TRUE(handler->CloseService());
    s_PersistentPath.clear();
    ASSERT_TRUE(handler->Initialize("proj-1", 0));
    EXPECT_EQ(handler->GetServiceFolder(), s_CachePath + "/Tavlo/proj-1/Analytics");
}

TEST_F(CloudServiceHandlerTest, DataFilesRestoreOnlyWithContentAndAsynchronouslyOnTheWorker)
{
    CloudServiceHandler* handler = Analytics();
    std::string content = "untouched";
    EXPECT_FALSE(handler->SaveFile("a", std::string("x")));
    EXPECT_FALSE(handler->RestoreDataFile("a", content));
    EXPECT_FALSE(handler->RestoreDataFileAsync("a"));
    ASSERT_TRUE(handler->Initialize("p", 0));
    RecordingHandlerListener listener;
    handler->SetICloudServiceHandlerListener(&listener);
    ASSERT_TRUE(handler->SaveFile("empty", nullptr, 0));
    EXPECT_FALSE(handler->RestoreDataFile("empty", content));
    EXPECT_FALSE(handler->RestoreDataFile("missing", content));
    EXPECT_EQ(content, "untouched");
    ASSERT_TRUE(handler->SaveFile("sub/full", std::string("longer content")));
    ASSERT_TRUE(handler->SaveFile("sub/full", std::string("short")));
    ASSERT_TRUE(handler->RestoreDataFile("sub/full", content));
    EXPECT_EQ(content, "short");

    ASSERT_TRUE(handler->RestoreDataFileAsync("sub/full"));
    ASSERT_TRUE(handler->RestoreDataFileAsync("missing"));
    {
        std::unique_lock<std::mutex> lock(listener.mutex);
        listener.changedCondition.wait(lock, [&] { return listener.restores.size() == 2; });
    }
    EXPECT_EQ(listener.restores, (std::vector<std::string>{"sub/full=short ok", "missing= failed"}));
    // Restores still queued when the service closes tell nobody: the worker is held inside the
    // report of the first of three until the close has begun, and the other two never report.
    {
        std::lock_guard<std::mutex> lock(listener.mutex);
        listener.holdAt = 3;
    }
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(handler->RestoreDataFileAsync("sub/full"));
    {
        std::unique_lock<std::mutex> lock(listener.mutex);
        listener.changedCondition.wait(lock, [&] { return listener.restores.size() == 3; });
    }
    bool closed = false;
    std::thread closer([&] { closed = handler->CloseService(); });
    while (handler->IsInitialized())
        std::this_thread::yield();
    {
        std::lock_guard<std::mutex> lock(listener.mutex);
        listener.released = true;
        listener.changedCondition.notify_all();
    }
    closer.join();
    EXPECT_TRUE(closed);
    std::lock_guard<std::mutex> lock(listener.mutex);
    EXPECT_EQ(listener.restores, (std::vector<std::string>{"sub/full=short ok", "missing= failed", "sub/full=short ok"}));
}

TEST_F(CloudServiceHandlerTest, DownloadsRunOneAtATimeAndA304WritesNothing)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response config;
    config.headers = "ETag: tag-1\r\n";
    config.body = "{\"config\":1}";
    server.SetResponse("/config", config);
    LoopbackHttpServer::Response same;
    same.status = "304 Not Modified";
    same.headers = "ETag: tag-1\r\n";
    server.SetResponse("/same", same);

    CloudServiceHandler* handler = Analytics();
    EXPECT_FALSE(handler->SaveFileFromServer("config.json", server.Url("/config")));
    ASSERT_TRUE(handler->Initialize("p", 0));
    RecordingHandlerListener listener;
    listener.server = &server;
    handler->SetICloudServiceHandlerListener(&listener);
    ASSERT_TRUE(handler->SaveFile("same.json", std::string("{\"kept\":1}")));
    ASSERT_TRUE(handler->SaveFileFromServer("config.json", server.Url("/config")));
    WWWRestHeaderMap headers;
    headers["If-None-Match"] = "tag-1";
    ASSERT_TRUE(handler->SaveFileFromServer("same.json", server.Url("/same"), &headers));
    EXPECT_EQ(handler->GetQueuedDownloadCount(), 2u);
    ASSERT_TRUE(RunFramesUntil([&] { return listener.downloads.size() == 2; }));
    // The parse keeps the answer's carriage return in the tag, so it never equals the one asked with.
    EXPECT_EQ(listener.downloads,
              (std::vector<std::string>{"config.json tag-1 changed 200", "same.json tag-1 changed 304"}));
    // The second request was sent only after the first one's listener call.
    EXPECT_EQ(listener.requestsWhenDone, (std::vector<size_t>{1, 2}));
    EXPECT_EQ(handler->GetQueuedDownloadCount(), 0u);
    std::string content;
    ASSERT_TRUE(handler->RestoreDataFile("config.json", content));
    EXPECT_EQ(content, "{\"config\":1}");
    ASSERT_TRUE(handler->RestoreDataFile("same.json", content));
    EXPECT_EQ(content, "{\"kept\":1}");
    EXPECT_EQ(LoopbackHttpServer::HeaderValues(server.Requests()[1].head, "If-None-Match"),
              (std::vector<std::string>{"tag-1"}));
}

// An Editor handler is never ticked: its first download is asked for, but never finished, so its
// listener is not called and the next download never starts.
TEST_F(CloudServiceHandlerTest, AnEditorHandlersDownloadsAreAskedForButNeverFinished)
{
    LoopbackHttpServer server;
    LoopbackHttpServer::Response config;
    config.headers = "ETag: tag-1\r\n";
    config.body = "{\"config\":1}";
    server.SetResponse("/config", config);
    CloudServiceHandler* editor = m_Manager->GetCloudService(CloudServiceHandler::kServiceTypeEditor);
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(editor->Initialize("p", 0));
    RecordingHandlerListener listener;
    editor->SetICloudServiceHandlerListener(&listener);
    ASSERT_TRUE(editor->SaveFileFromServer("one.json", server.Url("/config")));
    ASSERT_TRUE(editor->SaveFileFromServer("two.json", server.Url("/config")));
    ASSERT_TRUE(server.WaitForRequests(1));
    for (int frame = 0; frame < 20; ++frame)
        CloudWebServicesManager::PlayerLoopHandlerStatic();
    EXPECT_EQ(m_Manager->GetPlayerLoopHandlerCount(), 0u);
    EXPECT_TRUE(listener.downloads.empty());
    EXPECT_EQ(editor->GetQueuedDownloadCount(), 2u);
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_TRUE(editor->CloseService());
    EXPECT_EQ(editor->GetQueuedDownloadCount(), 0u);
}

// The module registers its class and appends its three entry points; into full lists it logs the
// refusal once per list and appends nothing.
TEST(CloudWebServicesModuleRegistration, EntryPointsGoToTheListsAndAFullListTakesNone)
{
    ModuleManager& manager = *ModuleManager::Get();
    ModuleManager::CallbackArray* lists[3] = {&manager.GetRegisterICallsCallbacks(), &manager.GetInitializeCallbacks(),
                                              &manager.GetCleanupCallbacks()};
    const void* entries[3] = {reinterpret_cast<void*>(&RegisterModuleICalls_CloudWebServices),
                              reinterpret_cast<void*>(&InitializeModule_CloudWebServices),
                              reinterpret_cast<void*>(&CleanupModule_CloudWebServices)};
    ModuleManager::CallbackArray saved[3] = {*lists[0], *lists[1], *lists[2]};
    for (ModuleManager::CallbackArray* list : lists)
        list->count = 0;
    {
        // The class is registered by the module, into the registry of the moment (the record is
        // filled in place, so it is put back for the rest of the process).
        Tavlo::Type* record = &TypeInfoContainer<CloudWebServicesManager>::rtti;
        const Tavlo::Type savedRecord = *record;
        TypeManager* savedInstance = TypeManager::ms_Instance;
        RTTI::RuntimeTypeArray types;
        {
            TypeManager registry(types);
            TypeManager::ms_Instance = &registry;
            LogCapture log;
            RegisterModule_CloudWebServices();
            EXPECT_EQ(log.Count(), 0u) << log.Text();
            EXPECT_EQ(registry.ClassIDToTypeInfo(301), record);
            TypeManager::ms_Instance = savedInstance;
        }
        *record = savedRecord;
    }
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(lists[i]->Count(), 1) << i;
        EXPECT_EQ((*lists[i])[0].function, entries[i]) << i;
    }
    const auto filler = [] {};
    for (ModuleManager::CallbackArray* list : lists)
        while (list->Count() < ModuleManager::kMaxCallbacks)
            ASSERT_TRUE(list->Register(+filler));
    {
        Tavlo::Type* record = &TypeInfoContainer<CloudWebServicesManager>::rtti;
        const Tavlo::Type savedRecord = *record;
        TypeManager* savedInstance = TypeManager::ms_Instance;
        RTTI::RuntimeTypeArray types;
        TypeManager registry(types);
        TypeManager::ms_Instance = &registry;
        LogCapture log;
        RegisterModule_CloudWebServices();
        TypeManager::ms_Instance = savedInstance;
        *record = savedRecord;
        EXPECT_EQ(log.Count(), 3u) << log.Text();
        for (const LogCapture::Line& line : log.Lines())
            EXPECT_NE(line.text.find("Callback registration failed. Increase kMaxCallback."), std::string::npos)
                << line.text;
    }
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(lists[i]->Count(), int(ModuleManager::kMaxCallbacks)) << i;
        for (int k = 1; k < lists[i]->Count(); ++k) // 0 is the first registration's
            EXPECT_NE((*lists[i])[k].function, entries[i]) << i << " " << k;
    }
    for (int i = 0; i < 3; ++i)
        *lists[i] = saved[i];
}

// A build without the manager's code still reads files that name class 301: its stripped
// registration fills the manager's own record, found by identifier only.
TEST(CloudWebServicesModuleRegistration, TheStrippedRegistrationFillsTheManagersOwnRecord)
{
    Tavlo::Type* record = &TypeInfoContainer<CloudWebServicesManager>::rtti;
    const Tavlo::Type saved = *record;
    TypeManager* savedInstance = TypeManager::ms_Instance;
    RTTI::RuntimeTypeArray types;
    {
        TypeManager manager(types);
        TypeManager::ms_Instance = &manager;
        RegisterStrippedTypeInfo<CloudWebServicesManager>(301, "CloudWebServicesManager", "");
        EXPECT_TRUE(manager.InitializeAllTypes());
        EXPECT_EQ(manager.ClassIDToTypeInfo(301), record);
        EXPECT_EQ(manager.ClassNameToTypeInfo("CloudWebServicesManager"), nullptr);
        EXPECT_TRUE(record->IsStripped());
        EXPECT_STREQ(record->GetName(), "CloudWebServicesManager");
        EXPECT_EQ(record->GetPersistentTypeID(), 301);
        EXPECT_EQ(record->GetFactory(), nullptr);
        TypeManager::ms_Instance = savedInstance;
    }
    *record = saved;
    EXPECT_EQ(TypeOf<CloudWebServicesManager>(), record);
    EXPECT_FALSE(TypeOf<CloudWebServicesManager>()->IsStripped());
}

TEST_F(CloudServiceHandlerTest, EventsQueuedThroughTheHandlerReachTheCollector)
{
    LoopbackHttpServer server;
    CloudServiceHandler* handler = Analytics();
    ASSERT_TRUE(handler->Initialize("p", CloudServiceHandler::kInitModeClearServiceFolder));
    CloudServiceConfig config;
    config.m_EventsUrl = server.Url("/events");
    config.m_MaxEventsPerBlock = 10;
    WWWRestHeaderMap headers;
    headers["userid"] = "u1";
    ASSERT_TRUE(handler->StartEventHandler("{\"session\":1}", 100, 1000));
    ASSERT_TRUE(handler->StartEventDispatcher(config, headers));
    CloudServiceEvent event("appStart", kCloudEventFlagHighPriority);
    CloudEventInfo* info = MakeCloudEventInfo(event, 1, nullptr, kCloudEventKindCurrent, 1000);
    ASSERT_TRUE(handler->QueueEvent(info));
    info->Release();
    ASSERT_TRUE(RunFramesUntil([&] { return server.Requests().size() == 1 && handler->GetDataDispatcher().IsIdle(); }));
    const LoopbackHttpServer::Request request = server.Requests()[0];
    EXPECT_EQ(request.body, R"({"header":{"session":1},"events":[{"type":"appStart.v1","msg":{"ts":1000}}]})");
    EXPECT_EQ(LoopbackHttpServer::HeaderValues(request.head, "userid"), (std::vector<std::string>{"u1"}));
    EXPECT_EQ(LoopbackHttpServer::HeaderValues(request.head, "Accept"), (std::vector<std::string>{"*/*"}));
    EXPECT_TRUE(handler->StopEventHandler());
    EXPECT_TRUE(handler->StopEventDispatcher());
}

} // namespace TavloEngine::CloudWebService
