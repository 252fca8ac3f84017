// The connect client's session state machine and its preparation, over the real Analytics service
// handler in a temporary folder with a loopback configuration server; what a session queued is
// read back from the handler's archived session files.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Application/PlatformApplication.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Objects/BackgroundJobQueue.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Telemetry/CloudWebServicesManager.h"
#include "Runtime/Telemetry/Connect/AppEvents.h"
#include "Runtime/Telemetry/Connect/BaseTavloConnectClient.h"
#include "Runtime/Telemetry/Connect/ConfigHandler.h"
#include "Runtime/Telemetry/Connect/PersistentValues.h"
#include "Runtime/Telemetry/Connect/PlatformWrapper.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/LoopbackHttpServer.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

using TavloEngine::CloudWebService::CloudServiceHandler;

using TavloEngine::Connect::AppStartEvent;
using TavloEngine::Connect::BaseTavloConnectClient;
using TavloEngine::Connect::PersistentValues;

namespace
{
// Takes a client from InitializeSession through StartSession, preparation and StopSession, and
// compares its states, its saved values and the event files it leaves. A start from Ready only
// enters Prepared; frames run by RunFramesUntil carry the preparation on to Started, or to Paused
// when telemetry is switched off. The two path strings are read by callbacks that capture nothing,
// so they live at namespace scope, and a test that needs another persistent path assigns it before
// InitializeSession. The saved values belong to the test and are passed to the client by
// reference, so they must outlive it.
std::string s_ClientPersistentPath;
std::string s_ClientCachePath;

// Supplies what the base client leaves open: the service name and the handler. The handler comes
// from the same manager that the archive helpers ask, so they read the files this client's events
// went to.
class TestConnectClient : public BaseTavloConnectClient
{
public:
    TestConnectClient(PersistentValues& values, CloudWebServicesManager* manager)
        : BaseTavloConnectClient(values), m_Manager(manager)
    {
        m_ServiceName = "analytics";
    }
    // Applies a document and ends a preparation without a state change (outside Prepared).
    void ApplyConfig(const char* document)
    {
        GetConfigHandler().ConfigChanged(TavloStr(document));
        OnDonePreparing();
    }

protected:
    CloudServiceHandler* GetCloudService() override
    {
        return m_Manager->GetCloudService(CloudServiceHandler::kServiceTypeAnalytics);
    }

private:
    // Not owned; the fixture releases the client before it destroys the manager.
    CloudWebServicesManager* m_Manager;
};

using State = BaseTavloConnectClient::State;

// Compared with the log as exact text, limits included, so a change of a limit or of the wording
// has to be repeated here.
const char* const kPendingOverflowWarning =
    "Connect client: more than 1000 events or 1048576 bytes wait for a session; the oldest are dropped";

size_t CountOf(const std::string& text, const std::string& needle)
{
    size_t count = 0;
    // The search goes on behind each match, so overlapping matches count once. The needle must not
    // be empty, or the position would never advance.
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

class ConnectClientTest : public RuntimeStartupTest
{
protected:
    // The order matters: the engine has to run before the manager object is produced, the paths
    // are in place before a handler is asked for, and the manager exists before the client that
    // holds it. A failed ASSERT leaves the later pointers null.
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        s_ClientPersistentPath = m_Folder.PathOf("persistent");
        PlatformApplicationOperations operations;
        operations.persistentDataPath = [] { return s_ClientPersistentPath; };
        s_ClientCachePath = m_Folder.PathOf("cache");
        operations.temporaryCachePath = [] { return s_ClientCachePath; };
        SetPlatformApplicationOperations(&operations);
        m_Manager = static_cast<CloudWebServicesManager*>(
            Object::Produce(TypeOf<CloudWebServicesManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(m_Manager, nullptr);
        SetManagerPtrInContext(ManagerContext::kCloudWebServicesManager, m_Manager);
        // The client writes its values back through this reference, which is how the tests see the
        // installation flag, the versions and the ETag in m_Values.
        m_Client = TAVLO_NEW(TestConnectClient, kMemCloudService)(m_Values, m_Manager);
        m_Client->SetConfigurationUrl(m_Server.Url("/config"));
        // Uploads go nowhere, so the archived sessions stay on disk to be read.
        m_Client->SetEventsUrlOverride("http://127.0.0.1:9/events");
    }
    // Also runs after a SetUp that stopped halfway, hence the null checks. The client goes first
    // because it points to the manager, and the manager is taken out of the context before it is
    // destroyed, so that no lookup finds a dead object.
    void TearDown() override
    {
        if (m_Client != nullptr)
            m_Client->Release();
        if (m_Manager != nullptr)
        {
            m_Manager->ThreadedCleanup();
            SetManagerPtrInContext(ManagerContext::kCloudWebServicesManager, nullptr);
            DestroySingleObject(m_Manager);
        }
        SetPlatformApplicationOperations(nullptr);
        RuntimeStartupTest::TearDown();
    }

    // Player-loop frames (main-thread jobs and the handler's pass) until the condition holds; false
    // after 30 s.
    template<class Condition>
    bool RunFramesUntil(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition())
        {
            // The condition is tested before the deadline, so one that has come true by then still
            // counts as met.
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // Both calls are needed in each frame: the first runs what other threads handed to the
            // main thread, the second gives the handler its turn. The short sleep leaves time to
            // the worker and to the loopback server.
            GetBackgroundJobQueue().ExecuteMainThreadJobs();
            CloudWebServicesManager::PlayerLoopHandlerStatic();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // The archived event lines of one type.
    std::vector<std::string> ArchivedLinesOf(const std::string& type) const
    {
        std::vector<std::string> found;
        CloudServiceHandler* handler = m_Manager->GetCloudService(CloudServiceHandler::kServiceTypeAnalytics);
        std::set<std::string> folders;
        GetFolderContentsAtPath(handler->GetArchivedEventsFolder(), folders);
        for (const std::string& folder : folders)
        {
            const std::string lines = TemporaryFolder::ReadFile(folder + "/e");
            size_t start = 0;
            // Only lines closed by a line end are taken, so a last line still being written is
            // left out.
            for (size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1)
            {
                const std::string line = lines.substr(start, end - start);
                // The quotes on both sides make the match exact: asking for appStart does not find
                // custom.appStart.v3.
                if (line.find("\"type\":\"" + type + "\"") != std::string::npos)
                    found.push_back(line);
            }
        }
        return found;
    }

    // The "type" of every archived event line, sessions in folder order.
    std::vector<std::string> ArchivedEventTypes() const
    {
        std::vector<std::string> types;
        CloudServiceHandler* handler = m_Manager->GetCloudService(CloudServiceHandler::kServiceTypeAnalytics);
        std::set<std::string> folders;
        GetFolderContentsAtPath(handler->GetArchivedEventsFolder(), folders);
        for (const std::string& folder : folders)
        {
            const std::string lines = TemporaryFolder::ReadFile(folder + "/e");
            size_t at = 0;
            while ((at = lines.find("\"type\":\"", at)) != std::string::npos)
            {
                // Skips the 8 characters of "type":" to reach the value, which then runs to the
                // next quote. In {"type":"appStop"} the match is at 1, the value starts at 9 and
                // appStop is read.
                at += 8;
                types.push_back(lines.substr(at, lines.find('"', at) - at));
            }
        }
        return types;
    }

    // False means either that the start was refused at once or that the expected state did not
    // come within the time limit.
    bool StartAndWait(State expected)
    {
        if (!m_Client->StartSession())
            return false;
        return RunFramesUntil([&] { return m_Client->IsState(expected); });
    }

    bool StopAndWaitForArchive()
    {
        m_Client->StopSession();
        return RunFramesUntil(
            [&]
            {
                const std::vector<std::string> types = ArchivedEventTypes();
                // Looks for the plain name as the very last event. With protocol version 1 the
                // stop event is archived as analytics.appStop.v1, so a test with that version
                // needs its own wait.
                return !types.empty() && types.back() == "appStop";
            });
    }

    TemporaryFolder m_Folder;
    LoopbackHttpServer m_Server;
    CloudWebServicesManager* m_Manager = nullptr;
    PersistentValues m_Values;
    TestConnectClient* m_Client = nullptr;
};
} // namespace

TEST_F(ConnectClientTest, StateTableChoosesTheStateToEnter)
{
    struct Case
    {
        State current;
        State target;
        bool enabled;
        bool newSession;
        bool changes;
        State next;
    };
    const State N = BaseTavloConnectClient::kStateNone, R = BaseTavloConnectClient::kStateReady,
                P = BaseTavloConnectClient::kStatePrepared, S = BaseTavloConnectClient::kStateStarted,
                Z = BaseTavloConnectClient::kStatePaused, X = BaseTavloConnectClient::kStateStopped;
    // Columns: current state, requested state, telemetry enabled, new session, whether a change is
    // due, state to enter. A requested start does not always lead to Started: from Ready it gives
    // Prepared, from Prepared with telemetry off it gives Paused, and from Paused it gives Started
    // in the same session but Prepared in a new one. From Stopped a start changes nothing; only
    // Ready leads out. The last two rows ask for the raw values 0 and 6, which leave Started as it
    // is.
    const Case cases[] = {
        {N, R, true, false, true, R},  {N, P, true, false, false, N},        {N, S, true, false, false, N},
        {N, Z, true, false, false, N}, {N, X, true, false, false, N},        {X, R, true, false, true, R},
        {X, S, true, false, false, X}, {R, R, true, false, false, R},        {R, P, true, false, true, P},
        {R, S, true, false, true, P},  {R, Z, true, false, false, R},        {R, X, true, false, true, X},
        {P, R, true, false, true, R},  {P, S, true, false, true, S},         {P, S, false, false, true, Z},
        {P, Z, true, false, true, Z},  {P, X, true, false, true, X},         {S, R, true, false, true, R},
        {S, P, true, false, true, P},  {S, S, true, false, false, S},        {S, Z, true, false, true, Z},
        {S, X, true, false, true, X},  {Z, R, true, false, true, R},         {Z, P, true, false, true, P},
        {Z, S, true, false, true, S},  {Z, S, true, true, true, P},          {Z, Z, true, false, false, Z},
        {Z, X, true, false, true, X},  {S, State(0), true, false, false, S}, {S, State(6), true, false, false, S},
    };
    ASSERT_TRUE(m_Client->InitializeSession("proj", "local-id", 0));
    for (const Case& c : cases)
    {
        // The configuration is applied in the None state, where ending a preparation moves
        // nothing. The row's own state is set last, so that nothing changes it before the question
        // is asked.
        m_Client->SetState(BaseTavloConnectClient::kStateNone);
        m_Client->ApplyConfig(c.enabled ? R"({"connect":{"enabled":true}})" : R"({"connect":{"enabled":false}})");
        m_Client->SetNewSession(c.newSession);
        m_Client->SetState(c.current);
        // Preset to the current state, which is also what the rows without a change expect to find
        // afterwards.
        State next = c.current;
        EXPECT_EQ(c.changes, m_Client->DetermineNextState(c.target, &next)) << c.current << "->" << c.target;
        EXPECT_EQ(c.next, next) << c.current << "->" << c.target << " enabled " << c.enabled;
    }
    m_Client->SetState(BaseTavloConnectClient::kStateReady);
}

TEST_F(ConnectClientTest, FirstStartQueuesTheLifeCycleEventsBeforeTheWaitingOnes)
{
    // The configuration server is reachable but has nothing: the compiled-in settings apply.
    LoopbackHttpServer::Response missing;
    missing.status = "404 Not Found";
    m_Server.SetResponse(missing);
    // Without a project id the application id is built from the local one: "local." and "local-id"
    // give local.local-id, which also names the configuration file requested below.
    ASSERT_TRUE(m_Client->InitializeSession("", "local-id", 0));
    EXPECT_TRUE(m_Client->IsState(BaseTavloConnectClient::kStateReady));
    EXPECT_EQ("local.local-id", std::string(m_Client->GetSessionInfo().m_AppId.c_str()));
    EXPECT_FALSE(m_Client->PauseSession()) << "no pause before a session";

    AppStartEvent early;
    // Another version than the client's: its own envelope, and a record of its own kind.
    ASSERT_TRUE(m_Client->QueueEvent(early, "custom", 3, false));
    EXPECT_EQ(1u, m_Client->GetPendingEventCount());

    // Set before the start, so that the session runs under a known number.
    m_Client->SetSessionId(77);
    ASSERT_TRUE(m_Client->StartSession());
    EXPECT_TRUE(m_Client->IsState(BaseTavloConnectClient::kStatePrepared)) << "a start from Ready prepares first";
    ASSERT_TRUE(RunFramesUntil([&] { return m_Client->IsState(BaseTavloConnectClient::kStateStarted); }));
    EXPECT_EQ(0u, m_Client->GetPendingEventCount());
    // Without a protocol version from a configuration the format is 1; the ETag test gets 2 once
    // the server has sent version 1.
    EXPECT_EQ(1, m_Client->GetDispatcherConfig().m_DispatchFormat);
    EXPECT_EQ(77u, m_Client->GetSessionInfo().m_SessionId);
    EXPECT_TRUE(m_Values.m_AppInstalled);
    EXPECT_NE(0u, m_Values.m_AppInfoHash);
    EXPECT_STREQ("5.6.0f3", m_Values.m_EngineVersion.c_str());

    ASSERT_TRUE(StopAndWaitForArchive()) << ::testing::PrintToString(ArchivedEventTypes());
    // The custom event was queued before the start but is archived after the three life-cycle
    // events, so a session opens with appStart whatever waited for it. Its name, kind and version
    // are joined into custom.appStart.v3.
    EXPECT_EQ((std::vector<std::string>{"appStart", "appInstall", "deviceInfo", "custom.appStart.v3", "appStop"}),
              ArchivedEventTypes());
    // The configuration was asked for once, with the platform and user headers.
    const auto requests = m_Server.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ("/config/local.local-id.json", requests[0].target);
    EXPECT_EQ(std::vector<std::string>{"Lumbrel"}, LoopbackHttpServer::HeaderValues(requests[0].head, "platform"));
    // Nothing was saved earlier, so there is no tag to send.
    EXPECT_TRUE(LoopbackHttpServer::HeaderValues(requests[0].head, "If-None-Match").empty());
}

TEST_F(ConnectClientTest, SavedConfigurationThatSwitchesTelemetryOffEndsInPausedAndDropsTheWaitingEvents)
{
    LoopbackHttpServer::Response missing;
    missing.status = "404 Not Found";
    m_Server.SetResponse(missing);
    ASSERT_TRUE(m_Client->InitializeSession("proj", "local-id", 0));
    // Written after InitializeSession, because the handler is needed for it, and before the start,
    // whose preparation reads it. The server has no document to replace it, so the saved one
    // decides.
    ASSERT_TRUE(m_Client->GetHandler()->SaveFile("config", R"({"connect":{"enabled":false,"protocol_version":2}})"));
    AppStartEvent early;
    m_Client->QueueEvent(early, "custom", 0, false);
    // The start itself is accepted; the switch takes effect only when the preparation ends.
    ASSERT_TRUE(StartAndWait(BaseTavloConnectClient::kStatePaused));
    EXPECT_FALSE(m_Client->IsConnectEnabled());
    EXPECT_EQ(0u, m_Client->GetPendingEventCount());
    // The 2 comes from the saved document, which shows that Paused was reached by reading it.
    EXPECT_EQ(2u, m_Client->GetProtocolVersion());
}

TEST_F(ConnectClientTest, TheServersETagIsKeptAndSentWithTheNextRequest)
{
    LoopbackHttpServer::Response config;
    // The headers are sent as raw text, so each needs its own line end. The quotes belong to the
    // tag and must come back with it.
    config.headers = "ETag: \"v7\"\r\n";
    config.body = R"({"connect":{"protocol_version":1}})";
    m_Server.SetResponse(config);
    ASSERT_TRUE(m_Client->InitializeSession("proj", "local-id", 0));
    ASSERT_TRUE(StartAndWait(BaseTavloConnectClient::kStateStarted))
        << m_Client->GetState() << " requests " << m_Server.Requests().size();
    // The header's line end is no part of the tag.
    EXPECT_STREQ("\"v7\"", m_Values.m_ConfigETag.c_str());
    EXPECT_EQ(1u, m_Client->GetProtocolVersion());
    EXPECT_EQ(2, m_Client->GetDispatcherConfig().m_DispatchFormat);

    // A resume in the same session after the finished preparation starts at once: no new request.
    ASSERT_TRUE(m_Client->PauseSession());
    ASSERT_TRUE(m_Client->ResumeSession());
    EXPECT_TRUE(m_Client->IsState(BaseTavloConnectClient::kStateStarted));
    EXPECT_EQ(1u, m_Server.Requests().size());

    // A new session prepares again, going straight to the download, with the kept ETag.
    ASSERT_TRUE(m_Client->PauseSession());
    // The flag alone sends a paused client through the preparation again; without it the start
    // would go straight to Started, as just shown.
    m_Client->SetNewSession(true);
    ASSERT_TRUE(StartAndWait(BaseTavloConnectClient::kStateStarted));
    const auto requests = m_Server.Requests();
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(std::vector<std::string>{"\"v7\""}, LoopbackHttpServer::HeaderValues(requests[1].head, "If-None-Match"));

    // The values saved with the session hold the ETag.
    const std::string saved = TemporaryFolder::ReadFile(m_Client->GetHandler()->GetServiceFolder() + "/values");
    // In the file the tag's own quotes are escaped, so the search text holds them with
    // backslashes.
    EXPECT_NE(std::string::npos, saved.find(R"("config_etag":"\"v7\"")")) << saved;
}

// The first preparation asked for the configuration download from the handler's worker thread,
// while the download queue belongs to the main thread.
TEST_F(ConnectClientTest, TheConfigurationDownloadIsRequestedOnTheMainThread)
{
    LoopbackHttpServer::Response missing;
    missing.status = "404 Not Found";
    m_Server.SetResponse(missing);
    LogCapture log;
    ASSERT_TRUE(m_Client->InitializeSession("proj", "local-id", 0));
    ASSERT_TRUE(StartAndWait(BaseTavloConnectClient::kStateStarted));
    // The missing log message below proves something only if a download was really requested,
    // hence the count.
    EXPECT_EQ(1u, m_Server.Requests().size());
    EXPECT_EQ(std::string::npos, log.Text().find("off the main thread")) << log.Text();
}

TEST_F(ConnectClientTest, AStopFromAStartedSessionReportsItsRunningTimeAndAStopFromPausedDoesNot)
{
    struct Case
    {
        uint64_t elapsedMs;
        bool pauseFirst;
        size_t runningEvents;
    };
    // Whole seconds count: 999 ms give 0 and no appRunning event, 1000 ms give one with duration
    // 1. In the third row the pause already reports the 65 seconds, and the stop after it must not
    // add a second event.
    const Case cases[] = {{999, false, 0}, {1000, false, 1}, {65000, true, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.elapsedMs);
        TemporaryFolder folder;
        // Each row gets its own folder and a cleaned-up manager before its client is made, so
        // events archived by the row before are not counted. The fixture's own client is not
        // started here.
        s_ClientPersistentPath = folder.PathOf("persistent");
        m_Manager->ThreadedCleanup();
        PersistentValues values;
        TestConnectClient* client = TAVLO_NEW(TestConnectClient, kMemCloudService)(values, m_Manager);
        client->SetConfigurationUrl(m_Server.Url("/config"));
        client->SetEventsUrlOverride("http://127.0.0.1:9/events");
        ASSERT_TRUE(client->InitializeSession("proj", "local-id", 0));
        ASSERT_TRUE(client->StartSession());
        ASSERT_TRUE(RunFramesUntil([&] { return client->IsState(BaseTavloConnectClient::kStateStarted); }));
        client->SetSessionElapsedTime(c.elapsedMs);
        if (c.pauseFirst)
        {
            ASSERT_TRUE(client->PauseSession());
        }
        ASSERT_TRUE(client->StopSession());
        // Waits on its own because StopAndWaitForArchive stops the fixture's client, not this one.
        ASSERT_TRUE(RunFramesUntil([&] { return !ArchivedLinesOf("appStop").empty(); }));
        const std::vector<std::string> running = ArchivedLinesOf("appRunning");
        EXPECT_EQ(c.runningEvents, running.size());
        if (!running.empty())
        {
            EXPECT_NE(std::string::npos, running[0].find("\"duration\":" + std::to_string(c.elapsedMs / 1000)))
                << running[0];
        }
        // Released inside the loop, while the values it refers to are still alive.
        client->Release();
    }
}

TEST_F(ConnectClientTest, AStartAfterAnEngineUpdateReportsOnlyWhatChanged)
{
    // Poses as an earlier run: installed, under another engine version, and with a hash of 1 that
    // is not expected to match the current device. That leaves an update and the device data to
    // report, but no installation.
    m_Values.m_AppInstalled = true;
    m_Values.m_EngineVersion = "5.5.0f1";
    m_Values.m_AppInfoHash = 1;
    ASSERT_TRUE(m_Client->InitializeSession("proj", "local-id", 0));
    m_Client->SetNewSession(true);
    ASSERT_TRUE(StartAndWait(BaseTavloConnectClient::kStateStarted));
    ASSERT_TRUE(StopAndWaitForArchive());
    EXPECT_EQ((std::vector<std::string>{"appStart", "appUpdate", "deviceInfo", "appStop"}), ArchivedEventTypes());
    const std::vector<std::string> update = ArchivedLinesOf("appUpdate");
    ASSERT_EQ(1u, update.size());
    EXPECT_NE(std::string::npos, update[0].find("\"tavlo_ver\":\"5.6.0f3\"")) << update[0];
    // The application version did not change, so the update names only the engine's.
    EXPECT_EQ(std::string::npos, update[0].find("app_ver")) << update[0];
    EXPECT_STREQ("5.6.0f3", m_Values.m_EngineVersion.c_str());
}

TEST_F(ConnectClientTest, WithoutAPersistentPathTheValuesLiveInAPreference)
{
    // Emptied after SetUp but before InitializeSession, so the client finds no folder from the
    // beginning.
    s_ClientPersistentPath.clear();
    PlayerPrefs::DeleteKey(BaseTavloConnectClient::kValuesPreferenceKey);
    PlayerPrefs::SetString(BaseTavloConnectClient::kValuesPreferenceKey, R"({"config_etag":"\"saved\""})");
    ASSERT_TRUE(m_Client->InitializeSession("proj", "local-id", 0));
    m_Client->SetSessionId(12);
    ASSERT_TRUE(StartAndWait(BaseTavloConnectClient::kStateStarted));
    // Read at the first preparation, so the download already carried the saved tag.
    const auto requests = m_Server.Requests();
    ASSERT_EQ(1u, requests.size());
    EXPECT_EQ(std::vector<std::string>{"\"saved\""},
              LoopbackHttpServer::HeaderValues(requests[0].head, "If-None-Match"));
    const std::string saved = PlayerPrefs::GetString(BaseTavloConnectClient::kValuesPreferenceKey);
    EXPECT_NE(std::string::npos, saved.find("\"app_installed\":true")) << saved;
    // The preference replaces the file; the values are not written to both places.
    EXPECT_FALSE(IsFileCreated(m_Client->GetHandler()->GetServiceFolder() + "/values"));
    // Preferences are not part of the temporary folder, so this one has to be removed by hand.
    PlayerPrefs::DeleteKey(BaseTavloConnectClient::kValuesPreferenceKey);
}

TEST_F(ConnectClientTest, AResumeDuringTheFirstPreparationStartsNoSecondOne)
{
    LoopbackHttpServer::Response held;
    held.body = R"({"connect":{"enabled":true}})";
    // The answer is held back before the first byte of its body until ReleaseHeld, which keeps the
    // preparation open for as long as the test needs.
    held.holdAfterBodyBytes = 0;
    m_Server.SetResponse(held);
    ASSERT_TRUE(m_Client->InitializeSession("proj", "local-id", 0));
    ASSERT_TRUE(m_Client->StartSession());
    // Once the request has arrived, the pause and the resume are certain to fall inside the
    // preparation.
    ASSERT_TRUE(RunFramesUntil([&] { return m_Server.Requests().size() == 1; }));
    ASSERT_TRUE(m_Client->PauseSession());
    ASSERT_TRUE(m_Client->ResumeSession());
    EXPECT_TRUE(m_Client->IsState(BaseTavloConnectClient::kStatePrepared)) << "the preparation has not finished";
    m_Server.ReleaseHeld();
    ASSERT_TRUE(RunFramesUntil([&] { return m_Client->IsState(BaseTavloConnectClient::kStateStarted); }));
    // The resume joined the preparation already under way: it ended in Started with a single
    // request.
    EXPECT_EQ(1u, m_Server.Requests().size());
}

// The events queued while no session existed waited in a list that grew without bound: a game that
// never starts a session (or whose configuration switched telemetry off) kept every event it sent.
TEST_F(ConnectClientTest, TheEventsWaitingForASessionAreBoundedAndTheOldestGoFirst)
{
    LoopbackHttpServer::Response missing;
    missing.status = "404 Not Found";
    m_Server.SetResponse(missing);
    ASSERT_TRUE(m_Client->InitializeSession("proj", "local-id", 0));
    const size_t kMax = BaseTavloConnectClient::kMaxPendingEvents;
    const size_t kExtra = 25;
    LogCapture log;
    // The names carry the queue position, so the end of the test can tell which events were
    // dropped. With 25 too many, e0 to e24 have to go.
    for (size_t i = 0; i < kMax + kExtra; ++i)
    {
        AppStartEvent event;
        const std::string name = "e" + std::to_string(i);
        ASSERT_TRUE(m_Client->QueueEvent(event, name.c_str(), 3, false));
    }
    EXPECT_EQ(kMax, m_Client->GetPendingEventCount());
    EXPECT_EQ(1u, CountOf(log.Text(), kPendingOverflowWarning)) << "warned once, not once an event: " << log.Text();

    // The newest reach the session, in order, after the life-cycle events.
    ASSERT_TRUE(StartAndWait(BaseTavloConnectClient::kStateStarted));
    EXPECT_EQ(0u, m_Client->GetPendingEventCount());
    EXPECT_EQ(0u, m_Client->GetPendingEventBytes());
    ASSERT_TRUE(StopAndWaitForArchive());
    // A long session is archived in several parts; the waiting events keep their order across them.
    std::vector<std::string> custom;
    for (const std::string& type : ArchivedEventTypes())
        if (type.size() > 1 && type[0] == 'e' && type[1] >= '0' && type[1] <= '9')
            custom.push_back(type);
    ASSERT_EQ(kMax, custom.size());
    // The first one left is e25, and each later index must follow without a gap, so both the loss
    // at the front and the order are checked.
    for (size_t i = 0; i < kMax; ++i)
        ASSERT_EQ("e" + std::to_string(kExtra + i) + ".appStart.v3", custom[i]) << i;
}

TEST_F(ConnectClientTest, LargeWaitingEventsAreBoundedByTheirBytes)
{
    ASSERT_TRUE(m_Client->InitializeSession("proj", "local-id", 0));
    // 400 names of 4000 characters make 1600000 bytes against a bound of 1048576, so the byte
    // limit is reached long before 1000 events are.
    const std::string name(4000, 'n');
    LogCapture log;
    for (int i = 0; i < 400; ++i)
    {
        AppStartEvent event;
        ASSERT_TRUE(m_Client->QueueEvent(event, name.c_str(), 3, false));
    }
    EXPECT_LE(m_Client->GetPendingEventBytes(), BaseTavloConnectClient::kMaxPendingEventBytes);
    // Only as many old events may go as are needed. A record takes little more than 4000 bytes, so
    // the rest must lie within 5000 of the bound.
    EXPECT_GT(m_Client->GetPendingEventBytes(), BaseTavloConnectClient::kMaxPendingEventBytes - 5000);
    EXPECT_LT(m_Client->GetPendingEventCount(), 400u);
    EXPECT_EQ(1u, CountOf(log.Text(), kPendingOverflowWarning)) << log.Text();

    // A record larger than the whole bound never waits; the list it passed through is emptied.
    const std::string huge(BaseTavloConnectClient::kMaxPendingEventBytes + 1, 'h');
    AppStartEvent event;
    // The event is accepted with true although it is not kept. Making room for it removes the
    // older ones first, and then it goes itself, which leaves both counters at 0.
    ASSERT_TRUE(m_Client->QueueEvent(event, huge.c_str(), 3, false));
    EXPECT_EQ(0u, m_Client->GetPendingEventCount());
    EXPECT_EQ(0u, m_Client->GetPendingEventBytes());
    EXPECT_EQ(1u, CountOf(log.Text(), kPendingOverflowWarning)) << "one warning until the list empties at a start";
}

// A state request from another thread ran the transition there, racing the main thread's guard.
TEST_F(ConnectClientTest, AStateRequestOffTheMainThreadIsRefused)
{
    ASSERT_TRUE(m_Client->InitializeSession("proj", "local-id", 0));
    LogCapture log;
    // Starts as true, so that only a false returned by the other thread can satisfy the check. The
    // join comes before the read, so the two threads do not touch it at the same time.
    bool started = true;
    std::thread other([&] { started = m_Client->StartSession(); });
    other.join();
    EXPECT_FALSE(started);
    EXPECT_TRUE(m_Client->IsState(BaseTavloConnectClient::kStateReady));
#if !defined(NDEBUG)
    EXPECT_NE(std::string::npos, log.Text().find("Connect client state change off the main thread")) << log.Text();
#endif
    EXPECT_TRUE(m_Client->StartSession()) << "the main thread's request still runs";
}

// A pause during the first preparation saved the client's default values over the saved ones
// before the handler's worker had read them back: the installation was reported again and the
// configuration's ETag lost.
TEST_F(ConnectClientTest, APauseBeforeTheSavedValuesAreReadBackKeepsThem)
{
    LoopbackHttpServer::Response missing;
    missing.status = "404 Not Found";
    m_Server.SetResponse(missing);
    ASSERT_TRUE(m_Client->InitializeSession("proj", "local-id", 0));
    PersistentValues saved;
    saved.m_AppInstalled = true;
    saved.m_ConfigETag = "\"kept\"";
    core::string savedText;
    saved.ToJsonString(savedText);
    // Stored through the handler after InitializeSession and before the start, so that the first
    // preparation has something to read back while m_Values still holds its defaults.
    ASSERT_TRUE(m_Client->GetHandler()->SaveFile("values", std::string(savedText.c_str(), savedText.size())));
    m_Client->SetSessionId(5);
    ASSERT_TRUE(m_Client->StartSession());
    // At once, before the worker is likely to have run: the pause saves on the main thread.
    ASSERT_TRUE(m_Client->PauseSession());
    ASSERT_TRUE(m_Client->ResumeSession());
    ASSERT_TRUE(RunFramesUntil([&] { return m_Client->IsState(BaseTavloConnectClient::kStateStarted); }));
    const auto requests = m_Server.Requests();
    ASSERT_EQ(1u, requests.size());
    // The saved tag can reach the request only through the file, so its presence shows that the
    // pause did not overwrite it with the defaults.
    EXPECT_EQ(std::vector<std::string>{"\"kept\""},
              LoopbackHttpServer::HeaderValues(requests[0].head, "If-None-Match"));
    ASSERT_TRUE(StopAndWaitForArchive());
    const std::vector<std::string> types = ArchivedEventTypes();
    // The flag saved as installed was read back as well, so no second installation is reported.
    EXPECT_EQ(types.end(), std::find(types.begin(), types.end(), "appInstall")) << ::testing::PrintToString(types);
}

TEST_F(ConnectClientTest, AResumeInTheSameSessionSendsNoSecondStartAndANewSessionDoes)
{
    LoopbackHttpServer::Response missing;
    missing.status = "404 Not Found";
    m_Server.SetResponse(missing);
    ASSERT_TRUE(m_Client->InitializeSession("proj", "local-id", 0));
    m_Client->SetSessionId(40);
    ASSERT_TRUE(StartAndWait(BaseTavloConnectClient::kStateStarted));
    ASSERT_TRUE(m_Client->PauseSession());
    AppStartEvent whilePaused;
    ASSERT_TRUE(m_Client->QueueEvent(whilePaused, "custom", 3, false));
    EXPECT_EQ(1u, m_Client->GetPendingEventCount()) << "a paused session keeps its events waiting";
    ASSERT_TRUE(m_Client->ResumeSession());
    EXPECT_TRUE(m_Client->IsState(BaseTavloConnectClient::kStateStarted)) << "no second preparation";
    // The event queued during the pause goes out with the resume, without waiting for a new
    // preparation.
    EXPECT_EQ(0u, m_Client->GetPendingEventCount());

    // Another session id: prepared again, and announced with its own start.
    ASSERT_TRUE(m_Client->PauseSession());
    m_Client->SetSessionId(41);
    // The new id comes with the new-session flag; the flag is what makes the resume prepare again
    // instead of going straight to Started.
    m_Client->SetNewSession(true);
    ASSERT_TRUE(m_Client->ResumeSession());
    EXPECT_TRUE(m_Client->IsState(BaseTavloConnectClient::kStatePrepared));
    ASSERT_TRUE(RunFramesUntil([&] { return m_Client->IsState(BaseTavloConnectClient::kStateStarted); }));
    EXPECT_EQ(41u, m_Client->GetSessionInfo().m_SessionId);
    ASSERT_TRUE(StopAndWaitForArchive());
    const std::vector<std::string> types = ArchivedEventTypes();
    // The counts cover the archives of both sessions: each has its appStart, but the installation
    // was recorded in the values by the first and is not repeated. The custom event went out once,
    // in the session in which it was queued.
    EXPECT_EQ(2, std::count(types.begin(), types.end(), "appStart")) << ::testing::PrintToString(types);
    EXPECT_EQ(1, std::count(types.begin(), types.end(), "appInstall")) << ::testing::PrintToString(types);
    EXPECT_EQ(1, std::count(types.begin(), types.end(), "custom.appStart.v3")) << ::testing::PrintToString(types);
    EXPECT_EQ(2u, m_Server.Requests().size()) << "one configuration request a session";
}

TEST_F(ConnectClientTest, ARecordOfAnotherNonZeroVersionIsArchivedInAGroupOfItsOwn)
{
    // The server's protocol version 1 is the client's; "other" events come as version 2 and 0.
    LoopbackHttpServer::Response config;
    config.body = R"({"connect":{"protocol_version":1}})";
    m_Server.SetResponse(config);
    ASSERT_TRUE(m_Client->InitializeSession("proj", "local-id", 0));
    ASSERT_TRUE(StartAndWait(BaseTavloConnectClient::kStateStarted));
    ASSERT_EQ(1u, m_Client->GetProtocolVersion());
    AppStartEvent current, other, zero;
    // Three records in one session: version 1 gives same.appStart.v1, version 2 gives
    // other.appStart.v2, and version 0 stays a plain appStart without its name.
    ASSERT_TRUE(m_Client->QueueEvent(current, "same", 1, false));
    ASSERT_TRUE(m_Client->QueueEvent(other, "other", 2, false));
    ASSERT_TRUE(m_Client->QueueEvent(zero, "zero", 0, false));
    m_Client->StopSession();
    ASSERT_TRUE(RunFramesUntil(
        [&]
        {
            const std::vector<std::string> types = ArchivedEventTypes();
            // The stop event is itself in the version 1 form here, so the wait looks for that
            // name. It may stand in any folder, since the records are split into groups.
            return std::find(types.begin(), types.end(), "analytics.appStop.v1") != types.end();
        }));

    // The group each event was archived under ("" without a group file).
    CloudServiceHandler* handler = m_Manager->GetCloudService(CloudServiceHandler::kServiceTypeAnalytics);
    std::set<std::string> folders;
    GetFolderContentsAtPath(handler->GetArchivedEventsFolder(), folders);
    std::map<std::string, std::string> groupOf;
    for (const std::string& folder : folders)
    {
        const std::string lines = TemporaryFolder::ReadFile(folder + "/e");
        const std::string group = TemporaryFolder::ReadFile(folder + "/g");
        // The third text includes the key and both quotes; a bare appStart would also match the
        // two versioned names.
        for (const char* type : {"same.appStart.v1", "other.appStart.v2", "\"type\":\"appStart\""})
            if (lines.find(type) != std::string::npos)
                groupOf[type] = group;
    }
    // All three must have been found, because reading a missing key below would give an empty
    // group and look like a pass.
    ASSERT_EQ(3u, groupOf.size()) << ::testing::PrintToString(ArchivedEventTypes());
    EXPECT_EQ("", groupOf["same.appStart.v1"]);
    EXPECT_NE(std::string::npos, groupOf["other.appStart.v2"].find('2')) << groupOf["other.appStart.v2"];
    EXPECT_EQ("", groupOf["\"type\":\"appStart\""]) << "a version-0 record is not grouped as another version";
}

// An application version that became empty was taken for no change: no "appUpdate" was sent and the
// old version stayed recorded.
TEST_F(ConnectClientTest, AnApplicationVersionThatBecameEmptyIsReportedAsAnUpdate)
{
    // The test needs the current version to be empty; with any other the change from 1.0 would be
    // an ordinary update.
    ASSERT_TRUE(TavloEngine::PlatformWrapper::GetApplicationVersion().empty()) << "this player has no bundle version";
    m_Values.m_AppInstalled = true;
    // The engine version is set to the current one, so that the application version is the only
    // reason left for an appUpdate.
    m_Values.m_EngineVersion = TavloEngine::PlatformWrapper::GameEngineVersion();
    m_Values.m_AppVersion = "1.0";
    m_Values.m_AppInfoHash = 1;
    ASSERT_TRUE(m_Client->InitializeSession("proj", "local-id", 0));
    m_Client->SetNewSession(true);
    ASSERT_TRUE(StartAndWait(BaseTavloConnectClient::kStateStarted));
    // The empty version has to be stored as well, or each later start would report the same change
    // again.
    EXPECT_STREQ("", m_Values.m_AppVersion.c_str());
    ASSERT_TRUE(StopAndWaitForArchive());
    EXPECT_EQ((std::vector<std::string>{"appStart", "appUpdate", "deviceInfo", "appStop"}), ArchivedEventTypes());
}

// A client let go while the handler's worker delivered its first restore was freed under the
// worker, which then took a reference on the freed client and scheduled the download request on it
// (the main thread ran it on freed memory). The address sanitizer's build sees the freed memory.
TEST_F(ConnectClientTest, AClientLetGoDuringItsFirstPreparationIsNotUsedAfterwards)
{
    LoopbackHttpServer::Response missing;
    missing.status = "404 Not Found";
    m_Server.SetResponse(missing);
    // How far the worker has come at the release differs from round to round; many rounds give the
    // unlucky timing a chance to occur.
    for (int i = 0; i < 200; ++i)
    {
        PersistentValues values;
        TestConnectClient* client = TAVLO_NEW(TestConnectClient, kMemCloudService)(values, m_Manager);
        client->SetConfigurationUrl(m_Server.Url("/config"));
        ASSERT_TRUE(client->InitializeSession("proj", "local-id", 0));
        ASSERT_TRUE(client->StartSession());
        // At once: the worker is restoring the saved configuration meanwhile.
        client->Release();
        // Runs whatever the worker scheduled before the release. Such a job must still find a
        // living client or none at all. There is no check after it, since the test passes by
        // getting through without touching freed memory.
        GetBackgroundJobQueue().ExecuteMainThreadJobs();
    }
}
