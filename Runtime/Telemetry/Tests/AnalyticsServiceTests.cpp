// The analytics service: the custom-event payloads, the limits with their hourly window on a
// stepped clock, the server's "analytics" section, and what a started session archives from the
// user facts, purchases and custom events.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Application/PlatformApplication.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Objects/BackgroundJobQueue.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"
#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/SceneManager.h"
#include "Runtime/Player/TavloScene.h"
#include "Runtime/Telemetry/Analytics/AnalyticsEvents.h"
#include "Runtime/Telemetry/Analytics/TavloAdsManager.h"
#include "Runtime/Telemetry/Analytics/TavloAnalytics.h"
#include "Runtime/Telemetry/Analytics/TavloAnalyticsManager.h"
#include "Runtime/Telemetry/CloudWebServicesManager.h"
#include "Runtime/Telemetry/Connect/BaseTavloConnectClient.h"
#include "Runtime/Telemetry/Connect/ConfigHandler.h"
#include "Runtime/Telemetry/Connect/PersistentValues.h"
#include "Runtime/Telemetry/Connect/TavloConnectSettings.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/LoopbackHttpServer.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

using TavloEngine::Analytics::TavloAnalytics;
using TavloEngine::Analytics::UserCustomEvent;
using TavloEngine::CloudWebService::CloudServiceHandler;
using TavloEngine::Connect::BaseTavloConnectClient;
using TavloEngine::Connect::PersistentValues;

namespace
{
std::string AnalyticsEventJson(TavloEngine::CloudWebService::CloudServiceEvent& event)
{
    std::string out;
    event.ToJsonString(out, 0);
    return out;
}

TEST(AnalyticsEventPayloads, ParametersComeOutInTheOrderTheyWereAddedAndAKeyKeepsItsFirstValue)
{
    UserCustomEvent event(TavloStr("shop"));
    EXPECT_TRUE(event.Add("b", 1));
    EXPECT_TRUE(event.Add("a", "x"));
    EXPECT_FALSE(event.Add("b", true)) << "a key already present, even with another type";
    EXPECT_TRUE(event.Add("u", 7u));
    EXPECT_TRUE(event.Add("big", 18446744073709551615ull));
    EXPECT_TRUE(event.Add("d", 0.5));
    EXPECT_TRUE(event.Add("f", false));
    EXPECT_TRUE(event.Add("", 3)) << "an empty key is accepted once";
    EXPECT_EQ(7u, event.GetParamCount());
    // b 1+4, a 1+1, u 1+4, big 3+8, d 1+8, f 1+1, "" 0+4
    EXPECT_EQ(38u, event.GetTotalSize());
    EXPECT_EQ(R"({"type":"custom","ts":0,"name":"shop","custom_params":{"b":1,"a":"x","u":7,)"
              R"("big":18446744073709551615,"d":0.5,"f":false,"":3}})",
              AnalyticsEventJson(event));

    UserCustomEvent empty(TavloStr("bare"));
    EXPECT_EQ(R"({"type":"custom","ts":0,"name":"bare"})", AnalyticsEventJson(empty));

    UserCustomEvent utf8(TavloStr("u"));
    utf8.Add("k", TavloStr("\xE2\x82\xAC\xE2\x82\xAC"));
    EXPECT_EQ(7u, utf8.GetTotalSize()) << "strings count their bytes";
}

TEST(AnalyticsEventPayloads, TransactionsUserFactsAndSceneTimesWriteOnlyWhatIsSet)
{
    using namespace TavloEngine::Analytics;
    TransactionEvent bare(TavloStr("sword"), 1.5, TavloStr("EUR"), TavloStr(), TavloStr(), 9, false);
    EXPECT_EQ(R"({"type":"transaction","ts":0,"productid":"sword","amount":1.5,"currency":"EUR",)"
              R"("transactionid":9,"iap_service":false})",
              AnalyticsEventJson(bare));
    TransactionEvent signedOnly(TavloStr("p"), 2.0, TavloStr("USD"), TavloStr(), TavloStr("sig"), 1, true);
    EXPECT_NE(std::string::npos,
              AnalyticsEventJson(signedOnly).find(R"("iap_service":true,"receipt":{"signature":"sig"}})"));
    EXPECT_EQ(TavloEngine::CloudWebService::kCloudEventFlagHighPriority, bare.GetEventFlags());

    UserInfoEvent info;
    EXPECT_EQ(TavloEngine::CloudWebService::kCloudEventFlagCacheImmediately, info.GetEventFlags());
    EXPECT_EQ(R"({"type":"userInfo","ts":0})", AnalyticsEventJson(info));
    info.m_Sex = "U";
    info.m_BirthYear = 1990;
    EXPECT_EQ(R"({"type":"userInfo","ts":0,"sex":"U","birth_year":1990})", AnalyticsEventJson(info));

    PerfEvent perf;
    perf.SetSceneLoad(TavloStr("Level1"), 1.0, 2.0, 3.0, 6.5);
    EXPECT_EQ(R"({"type":"sceneLoadingTime","ts":0,"scene_name":"Level1","background_time":1.0,)"
              R"("integrate_time":2.0,"ts_integrate_time":3.0,"total_time":6.5})",
              AnalyticsEventJson(perf));
}

uint64_t s_Now = 0;
uint64_t SteppedClock()
{
    return s_Now;
}
constexpr uint64_t kStart = 1000000000000ull;
constexpr uint64_t kHour = 3600000ull;

class AnalyticsTestClient : public BaseTavloConnectClient
{
public:
    AnalyticsTestClient(PersistentValues& values, CloudWebServicesManager* manager)
        : BaseTavloConnectClient(values), m_Manager(manager)
    {
        m_ServiceName = "analytics";
    }

protected:
    CloudServiceHandler* GetCloudService() override
    {
        return m_Manager != nullptr ? m_Manager->GetCloudService(CloudServiceHandler::kServiceTypeAnalytics) : nullptr;
    }

private:
    CloudWebServicesManager* m_Manager;
};

// A client without a session: whatever the service queues waits in its pending list, so the
// pending count says exactly which calls queued an event.
class AnalyticsServiceTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Client = TAVLO_NEW(AnalyticsTestClient, kMemCloudService)(m_Values, nullptr);
        m_Service = TAVLO_NEW(TavloAnalytics, kMemCloudService)(*m_Client, m_Values);
        m_Service->RegisterGlobalCallbacks();
        s_Now = kStart;
        m_Service->SetClock(&SteppedClock);
    }
    void TearDown() override
    {
        if (m_Service != nullptr)
            m_Service->Release();
        if (m_Client != nullptr)
            m_Client->Release();
        RuntimeStartupTest::TearDown();
    }
    void ApplyConfig(const char* document) { m_Client->GetConfigHandler().ConfigChanged(TavloStr(document)); }

    // A custom event of that many int parameters, or one string parameter making that total size.
    static void FillParams(UserCustomEvent& event, int count)
    {
        for (int i = 0; i < count; ++i)
            event.Add(("p" + std::to_string(i)).c_str(), i);
    }

    PersistentValues m_Values;
    AnalyticsTestClient* m_Client = nullptr;
    TavloAnalytics* m_Service = nullptr;
};

struct LimitCase
{
    const char* what;
    int intParams;
    int stringBytes; // -1: no string parameter; else a "k" parameter of this many bytes
    uint32_t expected;
};

TEST_F(AnalyticsServiceTest, ParameterCountAndSizeLimitsRefuseBeforeTheHourlyCount)
{
    const LimitCase cases[] = {
        {"ten parameters", 10, -1, 0}, {"eleven parameters", 11, -1, 3},       {"exactly 500 bytes", 0, 499, 0},
        {"501 bytes", 0, 500, 4},      {"too many and too large", 10, 600, 3}, {"no parameters", 0, -1, 0},
    };
    size_t queued = 0;
    for (const LimitCase& c : cases)
    {
        UserCustomEvent event(TavloStr("e"));
        FillParams(event, c.intParams);
        if (c.stringBytes >= 0)
            event.Add("k", TavloStr(size_t(c.stringBytes), 'x'));
        const uint32_t countBefore = m_Values.m_CustomEventCount;
        EXPECT_EQ(c.expected, m_Service->SendCustomEvent(event)) << c.what;
        if (c.expected == 0)
            ++queued;
        else
            EXPECT_EQ(countBefore, m_Values.m_CustomEventCount) << c.what << ": a refused event does not count";
        EXPECT_EQ(queued, m_Client->GetPendingEventCount()) << c.what;
    }
    EXPECT_EQ(3u, m_Values.m_CustomEventCount);
}

struct ClockStep
{
    const char* what;
    uint64_t at;
    uint32_t expected;
    uint32_t countAfter;
    uint64_t windowAfter;
};

TEST_F(AnalyticsServiceTest, TheHourlyWindowIsFixedFromItsFirstEventAndARefusalNeitherCountsNorMovesIt)
{
    // 100 accepted at the start of the window.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(0u, m_Service->SendCustomEvent(TavloStr("tick"))) << i;
    const ClockStep steps[] = {
        {"the 101st in the hour", kStart, 5, 100, kStart},
        {"one millisecond before the hour ends", kStart + kHour - 1, 5, 100, kStart},
        {"the first after the hour opens a window", kStart + kHour, 0, 1, kStart + kHour},
        {"the next one counts in it", kStart + kHour + 10, 0, 2, kStart + kHour},
        {"a clock that went back opens a window too", kStart, 0, 1, kStart},
    };
    for (const ClockStep& step : steps)
    {
        s_Now = step.at;
        EXPECT_EQ(step.expected, m_Service->SendCustomEvent(TavloStr("tick"))) << step.what;
        EXPECT_EQ(step.countAfter, m_Values.m_CustomEventCount) << step.what;
        EXPECT_EQ(step.windowAfter, m_Values.m_CustomEventTime) << step.what;
    }
    EXPECT_EQ(103u, m_Client->GetPendingEventCount());
}

TEST_F(AnalyticsServiceTest, TheServersSectionChangesTheLimitsAndSwitchesAnalyticsOffAndOn)
{
    ApplyConfig(R"({"analytics":{"events":{"custom_event":{"max_event_per_hour":0,"max_num_of_items":2}}}})");
    EXPECT_EQ(0u, m_Service->GetConfig().value.events.custom_event.max_event_per_hour);
    EXPECT_EQ(500u, m_Service->GetConfig().value.events.custom_event.max_total_items_size) << "absent: kept";
    UserCustomEvent three(TavloStr("e"));
    FillParams(three, 3);
    EXPECT_EQ(3u, m_Service->SendCustomEvent(three));
    // With no events an hour, the first of each window still passes.
    EXPECT_EQ(0u, m_Service->SendCustomEvent(TavloStr("first")));
    EXPECT_EQ(5u, m_Service->SendCustomEvent(TavloStr("second")));
    s_Now += kHour;
    EXPECT_EQ(0u, m_Service->SendCustomEvent(TavloStr("next window")));

    ApplyConfig(R"({"analytics":{"enabled":false}})");
    EXPECT_EQ(2u, m_Service->GetConfig().value.events.custom_event.max_num_of_items) << "limits kept";
    const size_t pending = m_Client->GetPendingEventCount();
    EXPECT_EQ(2u, m_Service->SendCustomEvent(TavloStr("off")));
    EXPECT_EQ(2u, m_Service->SetUserId(TavloStr("id")));
    EXPECT_EQ(2u, m_Service->Transaction(TavloStr("p"), 1.0, TavloStr()))
        << "disabled answers before the transaction is checked";
    const SceneLoadTiming timing = {1.0f, 2.0f, 3.0f, 4.0f};
    RuntimeSceneManager::sceneTiming.Invoke(timing, "Level");
    EXPECT_EQ(pending, m_Client->GetPendingEventCount()) << "nothing queued while disabled";

    ApplyConfig(R"({"connect":{"enabled":true}})");
    EXPECT_FALSE(m_Service->IsAnalyticsEnabled()) << "a document without the section changes nothing";
    ApplyConfig(R"({"analytics":{"enabled":true,"events":7}})");
    EXPECT_TRUE(m_Service->IsAnalyticsEnabled());
    EXPECT_EQ(2u, m_Service->GetConfig().value.events.custom_event.max_num_of_items);
}

TEST_F(AnalyticsServiceTest, UserFactsAndTransactionsQueueOneEventEachOrRefuseAnEmptyProductOrCurrency)
{
    EXPECT_EQ(6u, m_Service->Transaction(TavloStr("sword"), 1.0, TavloStr()));
    EXPECT_EQ(6u, m_Service->Transaction(TavloStr(), 1.0, TavloStr("EUR")));
    EXPECT_EQ(0u, m_Client->GetPendingEventCount());
    EXPECT_EQ(0u, m_Service->Transaction(TavloStr("sword"), 1.0, TavloStr("EUR")));
    EXPECT_EQ(0u, m_Service->SetUserId(TavloStr()));
    EXPECT_EQ(0u, m_Service->SetUserGender(TavloAnalytics::Gender(7)));
    EXPECT_EQ(0u, m_Service->SetUserBirthYear(0));
    EXPECT_EQ(4u, m_Client->GetPendingEventCount());
    EXPECT_EQ(0u, m_Values.m_CustomEventCount) << "only custom events count in the hour";

    // Scene timings are neither limited nor counted.
    ApplyConfig(R"({"analytics":{"events":{"custom_event":{"max_event_per_hour":0}}}})");
    EXPECT_EQ(0u, m_Service->SendCustomEvent(TavloStr("only one")));
    const SceneLoadTiming timing = {1.0f, 2.0f, 3.0f, 4.0f};
    RuntimeSceneManager::sceneTiming.Invoke(timing, "Level");
    RuntimeSceneManager::sceneTiming.Invoke(timing, "Level");
    EXPECT_EQ(7u, m_Client->GetPendingEventCount());
    EXPECT_EQ(1u, m_Values.m_CustomEventCount);
}

TEST_F(AnalyticsServiceTest, TheLastReleaseFromAnyThreadDestroysTheServiceAndItsListenersGoWithIt)
{
    const uint32_t timingListeners = RuntimeSceneManager::sceneTiming.count;
    m_Service->Retain();
    std::thread holder([this] { m_Service->Release(); });
    holder.join();
    EXPECT_EQ(1, m_Service->GetRefCount());
    m_Service->Release();
    m_Service = nullptr;
    EXPECT_EQ(timingListeners - 1, RuntimeSceneManager::sceneTiming.count);
    // The configuration listener left with it: a later document reaches nobody freed.
    ApplyConfig(R"({"analytics":{"enabled":false}})");
    const SceneLoadTiming timing = {1.0f, 2.0f, 3.0f, 4.0f};
    RuntimeSceneManager::sceneTiming.Invoke(timing, "Level");
    EXPECT_EQ(0u, m_Client->GetPendingEventCount());
}

// ---- the manager

TavloEngine::Connect::BaseTavloConnectClient* s_ProvidedClient = nullptr;
PersistentValues* s_ProvidedValues = nullptr;
bool ProvideConnection(TavloEngine::Analytics::AnalyticsConnection& connection)
{
    connection.client = s_ProvidedClient;
    connection.values = s_ProvidedValues;
    return s_ProvidedClient != nullptr;
}

class AnalyticsManagerTest : public AnalyticsServiceTest
{
protected:
    void SetUp() override
    {
        AnalyticsServiceTest::SetUp();
        // Only the manager's service listens here.
        m_Service->Release();
        m_Service = nullptr;
        s_ProvidedClient = m_Client;
        s_ProvidedValues = &m_Values;
        TavloEngine::Analytics::SetAnalyticsConnectionProvider(&ProvideConnection);
        m_Manager = static_cast<TavloAnalyticsManager*>(
            Object::Produce(TypeOf<TavloAnalyticsManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Manager);
        SetManagerPtrInContext(ManagerContext::kTavloAnalyticsManager, m_Manager);
    }
    void TearDown() override
    {
        DestroyManager();
        TavloEngine::Analytics::SetAnalyticsConnectionProvider(nullptr);
        s_ProvidedClient = nullptr;
        AnalyticsServiceTest::TearDown();
    }
    void DestroyManager()
    {
        if (m_Manager == nullptr)
            return;
        SetManagerPtrInContext(ManagerContext::kTavloAnalyticsManager, nullptr);
        DestroySingleObject(m_Manager);
        m_Manager = nullptr;
    }
    static void Notify(uint32_t state) { GlobalCallbacks::Get().playerSessionStateChanged.Invoke(state, 5, 0); }

    TavloAnalyticsManager* m_Manager = nullptr;
};

TEST_F(AnalyticsManagerTest, OnlyTheFirstSessionStartMakesTheServiceAndItLivesAcrossStopsAndPauses)
{
    for (uint32_t state : {0u, 2u, 3u})
    {
        Notify(state);
        EXPECT_EQ(nullptr, m_Manager->GetServiceIfAny()) << "state " << state;
    }
    Notify(1);
    TavloEngine::Analytics::BaseTavloAnalytics* service = m_Manager->GetServiceIfAny();
    ASSERT_NE(nullptr, service);
    EXPECT_EQ(1, service->GetRefCount());
    Notify(0);
    Notify(2);
    Notify(1);
    EXPECT_EQ(service, m_Manager->GetServiceIfAny());
    EXPECT_EQ(service, m_Manager->GetTavloAnalytics());
    // The manager's service has its listeners: a scene timing queues an event.
    const SceneLoadTiming timing = {1.0f, 2.0f, 3.0f, 4.0f};
    RuntimeSceneManager::sceneTiming.Invoke(timing, "Level");
    EXPECT_EQ(1u, m_Client->GetPendingEventCount());
}

TEST_F(AnalyticsManagerTest, AScriptsFirstUseMakesTheServiceAndItOutlivesTheManagerWhileHeld)
{
    TavloEngine::Analytics::BaseTavloAnalytics* service = m_Manager->GetTavloAnalytics();
    ASSERT_NE(nullptr, service);
    Notify(1);
    EXPECT_EQ(service, m_Manager->GetServiceIfAny()) << "a start after a script's use makes nothing new";
    service->Retain();
    const uint32_t sessionListeners = GlobalCallbacks::Get().playerSessionStateChanged.GetNumRegistered();
    DestroyManager();
    EXPECT_EQ(sessionListeners - 1, GlobalCallbacks::Get().playerSessionStateChanged.GetNumRegistered());
    EXPECT_EQ(1, service->GetRefCount()) << "the script's reference keeps it";
    const uint32_t timingListeners = RuntimeSceneManager::sceneTiming.count;
    service->Release();
    EXPECT_EQ(timingListeners - 1, RuntimeSceneManager::sceneTiming.count);
}

TEST_F(AnalyticsManagerTest, WithoutAConnectClientNoServiceIsMade)
{
    s_ProvidedClient = nullptr;
    EXPECT_EQ(nullptr, m_Manager->GetTavloAnalytics());
    Notify(1);
    EXPECT_EQ(nullptr, m_Manager->GetServiceIfAny());
}

TEST_F(AnalyticsServiceTest, TheTelemetryManagersAreGlobalManagersWithTheirStoredIdentifiers)
{
    const struct
    {
        int id;
        const char* name;
    } rows[] = {{292, "TavloAdsManager"}, {303, "TavloAnalyticsManager"}, {304, "CrashReportManager"}};
    for (const auto& row : rows)
    {
        const Tavlo::Type* type = Tavlo::Type::FindTypeByPersistentTypeID(row.id);
        ASSERT_NE(nullptr, type) << row.name;
        EXPECT_STREQ(row.name, type->GetName());
        ASSERT_NE(nullptr, type->GetBaseClass());
        EXPECT_STREQ("GlobalGameManager", type->GetBaseClass()->GetName());
    }
}

// Only the analytics settings' own test mode counts: the connect settings' switch is another flag.
TEST_F(AnalyticsServiceTest, TestModeIsTheAnalyticsSettingsFlagAndFalseWithoutSettings)
{
    EXPECT_FALSE(TavloAnalytics::GetTestMode());
    TavloConnectSettings* settings = static_cast<TavloConnectSettings*>(
        Object::Produce(TypeOf<TavloConnectSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, settings);
    SetManagerPtrInContext(ManagerContext::kTavloConnectSettings, settings);
    const struct
    {
        bool connectTestMode;
        bool analyticsTestMode;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases)
    {
        settings->SetTestMode(c.connectTestMode);
        settings->m_TavloAnalyticsSettings.SetTestMode(c.analyticsTestMode);
        EXPECT_EQ(c.analyticsTestMode, TavloAnalytics::GetTestMode())
            << "connect " << c.connectTestMode << ", analytics " << c.analyticsTestMode;
    }
    SetManagerPtrInContext(ManagerContext::kTavloConnectSettings, nullptr);
    DestroySingleObject(settings);
    EXPECT_FALSE(TavloAnalytics::GetTestMode());
}
} // namespace

namespace
{
std::string s_ArchivePersistentPath;

// A started session over the real Analytics service handler in a temporary folder: what the
// service queued is read back from the session files it archived.
class AnalyticsSessionTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        s_ArchivePersistentPath = m_Folder.PathOf("persistent");
        PlatformApplicationOperations operations;
        operations.persistentDataPath = [] { return s_ArchivePersistentPath; };
        operations.temporaryCachePath = [] { return s_ArchivePersistentPath; };
        SetPlatformApplicationOperations(&operations);
        m_Manager = static_cast<CloudWebServicesManager*>(
            Object::Produce(TypeOf<CloudWebServicesManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(m_Manager, nullptr);
        SetManagerPtrInContext(ManagerContext::kCloudWebServicesManager, m_Manager);
        m_Client = TAVLO_NEW(AnalyticsTestClient, kMemCloudService)(m_Values, m_Manager);
        m_Client->SetConfigurationUrl(m_Server.Url("/config"));
        m_Client->SetEventsUrlOverride("http://127.0.0.1:9/events");
        LoopbackHttpServer::Response missing;
        missing.status = "404 Not Found";
        m_Server.SetResponse(missing);
        m_Service = TAVLO_NEW(TavloAnalytics, kMemCloudService)(*m_Client, m_Values);
        m_Service->RegisterGlobalCallbacks();
    }
    void TearDown() override
    {
        if (m_Service != nullptr)
            m_Service->Release();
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
    template<class Condition>
    bool RunFramesUntil(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            GetBackgroundJobQueue().ExecuteMainThreadJobs();
            CloudWebServicesManager::PlayerLoopHandlerStatic();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::vector<std::string> ArchivedLines() const
    {
        std::vector<std::string> found;
        CloudServiceHandler* handler = m_Manager->GetCloudService(CloudServiceHandler::kServiceTypeAnalytics);
        std::set<std::string> folders;
        GetFolderContentsAtPath(handler->GetArchivedEventsFolder(), folders);
        for (const std::string& folder : folders)
        {
            const std::string lines = TemporaryFolder::ReadFile(folder + "/e");
            size_t start = 0;
            for (size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1)
                found.push_back(lines.substr(start, end - start));
        }
        return found;
    }
    // The archived lines that hold the text, in order.
    std::vector<std::string> LinesWith(const std::string& text) const
    {
        std::vector<std::string> kept;
        for (const std::string& line : ArchivedLines())
            if (line.find(text) != std::string::npos)
                kept.push_back(line);
        return kept;
    }
    bool StartSession()
    {
        if (!m_Client->InitializeSession("", "local-id", 0) || !m_Client->StartSession())
            return false;
        return RunFramesUntil([&] { return m_Client->IsState(BaseTavloConnectClient::kStateStarted); });
    }
    bool StopAndWaitForArchive()
    {
        m_Client->StopSession();
        return RunFramesUntil([&] { return !LinesWith("appStop").empty(); });
    }

    TemporaryFolder m_Folder;
    LoopbackHttpServer m_Server;
    CloudWebServicesManager* m_Manager = nullptr;
    PersistentValues m_Values;
    AnalyticsTestClient* m_Client = nullptr;
    TavloAnalytics* m_Service = nullptr;
};

TEST_F(AnalyticsSessionTest, TheSessionArchivesEachFactPurchaseAndCustomEventAsItWasSent)
{
    ASSERT_TRUE(StartSession());
    EXPECT_EQ(0u, m_Service->SetUserGender(TavloAnalytics::Gender(-1)));
    EXPECT_EQ(0u, m_Service->SetUserBirthYear(0));
    EXPECT_EQ(0u, m_Service->SetUserId(TavloStr("player-7")));
    EXPECT_EQ(0u, m_Service->Transaction(TavloStr("sword"), 4.5, TavloStr("EUR"), TavloStr(), TavloStr("sig"), true));
    UserCustomEvent event(TavloStr("level_up"));
    event.Add("level", 3);
    event.Add("class", "mage");
    EXPECT_EQ(0u, m_Service->SendCustomEvent(event));
    event.Add("later", true);
    EXPECT_EQ(0u, m_Service->SendCustomEvent(event)) << "the caller's event may be sent again";
    const SceneLoadTiming timing = {1.5f, 2.0f, 0.25f, 3.75f};
    RuntimeSceneManager::sceneTiming.Invoke(timing, "Level1");
    // Scene loads: one named (outside the hourly limit, which the server set to one), one unnamed.
    m_Client->GetConfigHandler().ConfigChanged(
        TavloStr(R"({"analytics":{"events":{"custom_event":{"max_event_per_hour":1}}}})"));
    AwakeFromLoadQueue queue(kMemTempAlloc);
    TavloScene* named = GetSceneManager().CreateScene();
    ASSERT_NE(nullptr, named);
    named->SetName(TavloStr("Arena"));
    TavloScene* unnamed = GetSceneManager().CreateScene();
    ASSERT_NE(nullptr, unnamed);
    unnamed->SetName(TavloStr());
    const uint32_t hourlyCount = m_Values.m_CustomEventCount;
    GlobalCallbacks::Get().sceneLoadedAfterAwake.Invoke(named->GetHandle(), queue, 0);
    GlobalCallbacks::Get().sceneLoadedAfterAwake.Invoke(named->GetHandle(), queue, 0);
    GlobalCallbacks::Get().sceneLoadedAfterAwake.Invoke(unnamed->GetHandle(), queue, 0);
    EXPECT_EQ(hourlyCount, m_Values.m_CustomEventCount) << "scene loads do not count";
    const int namedIndex = named->GetBuildIndex();
    for (TavloScene* scene : {unnamed, named})
    {
        GetSceneManager().UnloadSceneInternal(*scene);
        EXPECT_TRUE(GetSceneManager().RemoveAndDeleteScene(*scene));
    }
    ASSERT_TRUE(StopAndWaitForArchive()) << ArchivedLines().size();
    const std::vector<std::string> loads = LinesWith("tavlo.sceneLoad");
    ASSERT_EQ(2u, loads.size());
    EXPECT_NE(std::string::npos, loads[0].find(R"("custom_params":{"level_name":"Arena","level_num":)" +
                                               std::to_string(namedIndex) + ",\"total_levels\":"))
        << loads[0];

    const std::vector<std::string> facts = LinesWith("userInfo");
    ASSERT_EQ(3u, facts.size());
    EXPECT_NE(std::string::npos, facts[0].find(R"("sex":"U")")) << facts[0];
    EXPECT_EQ(std::string::npos, facts[1].find("birth_year")) << "year 0 is not written: " << facts[1];
    EXPECT_EQ(std::string::npos, facts[1].find("sex")) << "facts are not remembered: " << facts[1];
    EXPECT_NE(std::string::npos, facts[2].find(R"("custom_userid":"player-7")")) << facts[2];
    const std::vector<std::string> purchases = LinesWith("\"productid\":\"sword\"");
    ASSERT_EQ(1u, purchases.size());
    EXPECT_NE(std::string::npos, purchases[0].find(R"("amount":4.5,"currency":"EUR","transactionid":)"))
        << purchases[0];
    EXPECT_NE(std::string::npos, purchases[0].find(R"("iap_service":true,"receipt":{"signature":"sig"})"))
        << purchases[0];
    const std::vector<std::string> custom = LinesWith("\"name\":\"level_up\"");
    ASSERT_EQ(2u, custom.size());
    EXPECT_NE(std::string::npos, custom[0].find(R"("custom_params":{"level":3,"class":"mage"}})")) << custom[0];
    EXPECT_NE(std::string::npos, custom[1].find(R"("custom_params":{"level":3,"class":"mage","later":true}})"))
        << custom[1];
    const std::vector<std::string> timings = LinesWith("sceneLoadingTime");
    ASSERT_EQ(1u, timings.size());
    EXPECT_NE(std::string::npos, timings[0].find(R"("scene_name":"Level1","background_time":1.5,)"
                                                 R"("integrate_time":2.0,"ts_integrate_time":0.25,"total_time":3.75)"))
        << timings[0];
}
} // namespace
