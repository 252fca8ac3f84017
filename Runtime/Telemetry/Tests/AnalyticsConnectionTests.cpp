// Where the player's analytics service comes from: the connect client and its saved values, for a
// game whose connect settings switch connect and analytics on, and no service otherwise.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Core/Application/PlatformApplication.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Telemetry/Analytics/AnalyticsEvents.h"
#include "Runtime/Telemetry/Analytics/TavloAnalytics.h"
#include "Runtime/Telemetry/Analytics/TavloAnalyticsManager.h"
#include "Runtime/Telemetry/Connect/TavloConnectClient.h"
#include "Runtime/Telemetry/Connect/TavloConnectSettings.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

using TavloEngine::Analytics::TavloAnalytics;
using TavloEngine::Analytics::UserCustomEvent;
using TavloEngine::Connect::GetTavloConnectClient;
using TavloEngine::Connect::GetTavloConnectClientPtr;
using TavloEngine::Connect::TavloConnectClient;

namespace
{
std::string s_ConnectionPersistentPath;

class AnalyticsConnectionTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        s_ConnectionPersistentPath = m_Folder.PathOf("persistent");
        PlatformApplicationOperations operations;
        operations.persistentDataPath = [] { return s_ConnectionPersistentPath; };
        operations.temporaryCachePath = [] { return s_ConnectionPersistentPath; };
        SetPlatformApplicationOperations(&operations);
        m_SavedBatchmode = IsBatchmode();
        // Outside test mode a batch run opens no session: the service is made, nothing is sent.
        SetIsBatchmode(true);
        // The connection provider is the one the engine's start-up installs with the modules.
    }
    void TearDown() override
    {
        DestroyManagers();
        if (TavloConnectClient* client = GetTavloConnectClientPtr())
            client->CloseService();
        SetIsBatchmode(m_SavedBatchmode);
        SetPlatformApplicationOperations(nullptr);
        RuntimeStartupTest::TearDown();
    }
    void MakeManagers(bool settings, bool connectEnabled, bool analyticsEnabled)
    {
        if (settings)
        {
            m_Settings = static_cast<TavloConnectSettings*>(
                Object::Produce(TypeOf<TavloConnectSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
            ASSERT_NE(nullptr, m_Settings);
            m_Settings->SetEnabled(connectEnabled);
            m_Settings->m_TavloAnalyticsSettings.m_Enabled = analyticsEnabled;
            SetManagerPtrInContext(ManagerContext::kTavloConnectSettings, m_Settings);
        }
        m_Manager = static_cast<TavloAnalyticsManager*>(
            Object::Produce(TypeOf<TavloAnalyticsManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Manager);
        SetManagerPtrInContext(ManagerContext::kTavloAnalyticsManager, m_Manager);
    }
    void DestroyManagers()
    {
        if (m_Manager != nullptr)
        {
            SetManagerPtrInContext(ManagerContext::kTavloAnalyticsManager, nullptr);
            DestroySingleObject(m_Manager);
            m_Manager = nullptr;
        }
        if (m_Settings != nullptr)
        {
            SetManagerPtrInContext(ManagerContext::kTavloConnectSettings, nullptr);
            DestroySingleObject(m_Settings);
            m_Settings = nullptr;
        }
    }

    TemporaryFolder m_Folder;
    TavloConnectSettings* m_Settings = nullptr;
    TavloAnalyticsManager* m_Manager = nullptr;
    bool m_SavedBatchmode = false;
};
} // namespace

// Nothing installed the connect client as the analytics service's connection, so the player made
// no analytics service and every script call answered "no service".
TEST_F(AnalyticsConnectionTest, TheFirstSessionStartMakesAServiceOnlyWhenTheSettingsAllowAnalytics)
{
    struct Case
    {
        const char* name;
        bool settings, connectEnabled, analyticsEnabled;
        bool service;
    };
    const Case cases[] = {
        {"no connect settings", false, true, true, false},
        {"connect off", true, false, true, false},
        {"analytics off", true, true, false, false},
        {"both on", true, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeManagers(c.settings, c.connectEnabled, c.analyticsEnabled);
        GlobalCallbacks::Get().playerSessionStateChanged.Invoke(1u, uint64_t(31), uint64_t(0));
        TavloEngine::Analytics::BaseTavloAnalytics* service = m_Manager->GetServiceIfAny();
        if (c.service)
        {
            ASSERT_NE(nullptr, service);
            TavloConnectClient& client = GetTavloConnectClient();
            EXPECT_EQ(&client, &service->GetClient()) << "the player's one connect client";
            // The hourly window is kept in the client's saved values.
            const uint32_t before = client.GetPersistentValues().m_CustomEventCount;
            UserCustomEvent event(TavloStr("probe"));
            event.Add("n", 1);
            EXPECT_EQ(0u, static_cast<TavloAnalytics*>(service)->SendCustomEvent(event));
            EXPECT_EQ(before + 1, client.GetPersistentValues().m_CustomEventCount);
        }
        else
        {
            EXPECT_EQ(nullptr, service);
            EXPECT_EQ(nullptr, m_Manager->GetTavloAnalytics()) << "nor at a script's first use";
        }
        GlobalCallbacks::Get().playerSessionStateChanged.Invoke(0u, uint64_t(31), uint64_t(10));
        DestroyManagers();
    }
}
