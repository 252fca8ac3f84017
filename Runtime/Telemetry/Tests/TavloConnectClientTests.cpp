// The player's connect client following the player sessions, over the real Analytics service
// handler in a temporary folder, the game's connect settings and a loopback configuration server:
// whether a session opens for each combination of the settings' switches, and what a pause, a
// resume and a new session id do to it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "Runtime/Core/Application/PlatformApplication.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Objects/BackgroundJobQueue.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Telemetry/CloudWebServicesManager.h"
#include "Runtime/Telemetry/Connect/ConfigHandler.h"
#include "Runtime/Telemetry/Connect/TavloConnectClient.h"
#include "Runtime/Telemetry/Connect/TavloConnectSettings.h"
#include "Tests/Support/LoopbackHttpServer.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

using TavloEngine::Connect::BaseTavloConnectClient;
using TavloEngine::Connect::GetTavloConnectClient;
using TavloEngine::Connect::GetTavloConnectClientPtr;
using TavloEngine::Connect::TavloConnectClient;

namespace
{
// Sends player session notifications to the connect client and checks the state it ends up in.
// Each test gets a temporary folder for persistent data and cache, a services manager placed in
// the manager context, and connect settings that point at a loopback server. Opening a session
// takes time, so the tests run player-loop frames until the client reports it has started. Pauses,
// stops and refusals are checked right after the notification. The client outlives a single
// notification and keeps its state, so the order of the steps matters.
std::string s_PersistentPath;
std::string s_CachePath;

class TavloConnectClientTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        s_PersistentPath = m_Folder.PathOf("persistent");
        s_CachePath = m_Folder.PathOf("cache");
        // The lambdas capture nothing, so they cannot reach the fixture's folder and read the two
        // file-level strings instead. Those must be filled first.
        PlatformApplicationOperations operations;
        operations.persistentDataPath = [] { return s_PersistentPath; };
        operations.temporaryCachePath = [] { return s_CachePath; };
        SetPlatformApplicationOperations(&operations);
        m_Manager = static_cast<CloudWebServicesManager*>(
            Object::Produce(TypeOf<CloudWebServicesManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(m_Manager, nullptr);
        // The fixture creates the manager and registers it by hand, so TearDown has to clear the
        // context entry and destroy the object.
        SetManagerPtrInContext(ManagerContext::kCloudWebServicesManager, m_Manager);
        // Batch mode is global state that the tests change, so the value found here is put back in
        // TearDown.
        m_SavedBatchmode = IsBatchmode();
    }
    void TearDown() override
    {
        // The client goes with the runtime; its handler first, while the manager still exists.
        if (TavloConnectClient* client = GetTavloConnectClientPtr())
            client->CloseService();
        if (m_Settings != nullptr)
        {
            // The context entry is cleared before the object is destroyed, so that nobody can
            // fetch a pointer to settings that no longer exist.
            SetManagerPtrInContext(ManagerContext::kTavloConnectSettings, nullptr);
            DestroySingleObject(m_Settings);
        }
        if (m_Manager != nullptr)
        {
            // The manager's cleanup runs while it is still registered. Only then is it taken out
            // of the context and destroyed.
            m_Manager->ThreadedCleanup();
            SetManagerPtrInContext(ManagerContext::kCloudWebServicesManager, nullptr);
            DestroySingleObject(m_Manager);
        }
        SetIsBatchmode(m_SavedBatchmode);
        SetPlatformApplicationOperations(nullptr);
        RuntimeStartupTest::TearDown();
    }
    void InstallSettings(bool connectEnabled, bool analyticsEnabled, bool testMode)
    {
        m_Settings = static_cast<TavloConnectSettings*>(
            Object::Produce(TypeOf<TavloConnectSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        // A failed ASSERT returns from this helper only, not from the test that called it.
        ASSERT_NE(nullptr, m_Settings);
        m_Settings->SetEnabled(connectEnabled);
        m_Settings->m_TavloAnalyticsSettings.m_Enabled = analyticsEnabled;
        m_Settings->SetTestMode(testMode);
        m_Settings->SetTestConfigUrl(m_Server.Url("/config").c_str());
        // Uploads go nowhere.
        m_Settings->SetTestEventUrl("http://127.0.0.1:9/events");
        // Registered last, so the client never finds settings that are only partly filled in.
        SetManagerPtrInContext(ManagerContext::kTavloConnectSettings, m_Settings);
    }
    // As the tests use them, the states are 0 for stop, 1 for start, 2 for pause and 3 for resume.
    // The callback is invoked directly, so its immediate effects can be checked on the next line.
    static void Notify(uint32_t state, uint64_t sessionId, uint64_t elapsedMs)
    {
        GlobalCallbacks::Get().playerSessionStateChanged.Invoke(state, sessionId, elapsedMs);
    }
    // Player-loop frames until the condition holds; false after 30 s.
    template<class Condition>
    bool RunFramesUntil(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The condition is tested before the deadline and before any frame, so one that already
        // holds returns true without running a frame.
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            GetBackgroundJobQueue().ExecuteMainThreadJobs();
            CloudWebServicesManager::PlayerLoopHandlerStatic();
            // The short sleep gives other threads, such as the one answering the configuration
            // request, time to work between frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    TemporaryFolder m_Folder;
    LoopbackHttpServer m_Server;
    CloudWebServicesManager* m_Manager = nullptr;
    TavloConnectSettings* m_Settings = nullptr;
    bool m_SavedBatchmode = false;
};
} // namespace

// The connect client opened sessions and sent events whatever the game's connect and analytics
// switches said, both of which are off unless the game turns them on.
TEST_F(TavloConnectClientTest, SessionOpensOnlyWhenTheSettingsAllowIt)
{
    struct Case
    {
        const char* name;
        bool settings, connectEnabled, analyticsEnabled, testMode, batchmode;
        bool opens;
    };
    // Each refused row lacks something the last row has. "Both off" runs outside batch mode, so
    // batch mode cannot be the reason for that refusal. The row that opens must stay last: it
    // leaves a request on the server and a state other than None, and the refused rows check for
    // neither.
    const Case cases[] = {
        {"no connect settings", false, true, true, true, true, false},
        {"connect off", true, false, true, true, true, false},
        {"analytics off", true, true, false, true, true, false},
        {"both off", true, false, false, true, false, false},
        {"outside test mode in a batch run", true, true, true, false, true, false},
        {"test mode in a batch run", true, true, true, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The first row installs nothing, so its switch values have no effect and the client finds
        // no settings at all.
        if (c.settings)
            InstallSettings(c.connectEnabled, c.analyticsEnabled, c.testMode);
        SetIsBatchmode(c.batchmode);
        TavloConnectClient& client = GetTavloConnectClient();
        Notify(1, 4242, 0);
        if (c.opens)
        {
            EXPECT_TRUE(RunFramesUntil([&] { return client.IsState(BaseTavloConnectClient::kStateStarted); }));
            EXPECT_TRUE(m_Server.WaitForRequests(1)) << "the test configuration URL is asked";
            // Only the path is compared, because the request target may continue after it.
            EXPECT_EQ("/config", m_Server.Requests().at(0).target.substr(0, 7));
            EXPECT_EQ(4242u, client.GetSessionInfo().m_SessionId);
        }
        else
        {
            EXPECT_TRUE(client.IsState(BaseTavloConnectClient::kStateNone));
            EXPECT_EQ(nullptr, client.GetHandler());
            EXPECT_TRUE(m_Server.Requests().empty());
        }
        // The stop is sent for the refused rows too, where there is no session, and the next row
        // still expects the state None.
        Notify(0, 4242, 10);
        if (m_Settings != nullptr)
        {
            SetManagerPtrInContext(ManagerContext::kTavloConnectSettings, nullptr);
            DestroySingleObject(m_Settings);
            // Clearing the pointer keeps TearDown from destroying the settings a second time.
            m_Settings = nullptr;
        }
    }
}

TEST_F(TavloConnectClientTest, PauseResumeAndANewSessionIdFollowThePlayer)
{
    InstallSettings(true, true, true);
    SetIsBatchmode(true);
    TavloConnectClient& client = GetTavloConnectClient();
    // No session exists yet, so a pause must neither open one nor change the state.
    Notify(2, 6, 0);
    EXPECT_TRUE(client.IsState(BaseTavloConnectClient::kStateNone)) << "a pause before any start";

    Notify(1, 7, 0);
    ASSERT_TRUE(RunFramesUntil([&] { return client.IsState(BaseTavloConnectClient::kStateStarted); }));
    Notify(2, 7, 500);
    EXPECT_TRUE(client.IsState(BaseTavloConnectClient::kStatePaused));
    // The id is still 7, so the session carries on without any frames being run.
    Notify(3, 7, 500);
    EXPECT_TRUE(client.IsState(BaseTavloConnectClient::kStateStarted)) << "a resume in the same session, at once";
    EXPECT_EQ(7u, client.GetSessionInfo().m_SessionId);

    Notify(2, 7, 900);
    // Id 8 differs from the paused session's 7, so this resume acts as a new start. The client
    // goes back to Prepared and needs frames again to reach Started.
    Notify(3, 8, 0);
    // A new session is prepared again before it starts.
    EXPECT_TRUE(client.IsState(BaseTavloConnectClient::kStatePrepared)) << "a resume with a new id";
    ASSERT_TRUE(RunFramesUntil([&] { return client.IsState(BaseTavloConnectClient::kStateStarted); }));
    EXPECT_EQ(8u, client.GetSessionInfo().m_SessionId);

    Notify(0, 8, 1000);
    EXPECT_TRUE(client.IsState(BaseTavloConnectClient::kStateStopped));
    EXPECT_EQ(nullptr, client.GetHandler()) << "a stop gives the handler back";
    // The id is the one just stopped, yet this is a full start: it takes frames and obtains a
    // handler again.
    Notify(1, 8, 1000);
    ASSERT_TRUE(RunFramesUntil([&] { return client.IsState(BaseTavloConnectClient::kStateStarted); }));
    EXPECT_NE(nullptr, client.GetHandler());
}

TEST_F(TavloConnectClientTest, RemoteSettingsFollowTheClientsConfiguration)
{
    TavloConnectClient& client = GetTavloConnectClient();
    // The configuration is handed over directly, so neither a session nor the server is needed.
    // The value 5 differs from the default 0, which a lookup without remote settings would give.
    client.GetConfigHandler().ConfigChanged(TavloStr(R"({"prefs":{"level":5}})"));
    EXPECT_EQ(5, client.GetRemoteSettings().GetInt("level", 0));
    client.UnregisterGlobalCallbacks();
    client.GetConfigHandler().ConfigChanged(TavloStr(R"({"prefs":{"level":6}})"));
    // The old value stays at 5: unregistering stops updates but does not clear what was already
    // received.
    EXPECT_EQ(5, client.GetRemoteSettings().GetInt("level", 0)) << "unregistered";
    // The client belongs to the runtime and not to this test, so its callbacks are registered
    // again before it is left to TearDown.
    client.RegisterGlobalCallbacks();
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
}
