#include "Runtime/Telemetry/Connect/TavloConnectClient.h"

#include "Runtime/Core/Startup/RuntimeStatic.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Telemetry/Analytics/TavloAnalytics.h"
#include "Runtime/Telemetry/CloudWebServicesManager.h"
#include "Runtime/Telemetry/Connect/DeviceInfoEvent.h"
#include "Runtime/Telemetry/Connect/PlatformWrapper.h"
#include "Runtime/Telemetry/Connect/TavloConnectService.h"
#include "Runtime/Telemetry/Connect/TavloConnectSettings.h"

namespace TavloEngine
{
namespace Connect
{
namespace
{
RuntimeStatic<TavloConnectClient> s_TavloConnectClient(kMemCloudService, alignof(TavloConnectClient), "Telemetry",
                                                       "TavloConnectClient", kRuntimeStaticCreateOnFirstUse);
} // namespace

TavloConnectClient& GetTavloConnectClient()
{
    return *s_TavloConnectClient.EnsureInitialized();
}

TavloConnectClient* GetTavloConnectClientPtr()
{
    return s_TavloConnectClient.Get();
}

bool ProvideAnalyticsConnection(Analytics::AnalyticsConnection& connection)
{
    const TavloConnectSettings* settings = GetTavloConnectSettingsPtr();
    if (settings == nullptr || !settings->m_Enabled || !settings->m_TavloAnalyticsSettings.m_Enabled)
        return false;
    TavloConnectClient& client = GetTavloConnectClient();
    connection.client = &client;
    connection.values = &client.GetPersistentValues();
    return true;
}

TavloConnectClient::TavloConnectClient() : BaseTavloConnectClient(m_PersistentValues)
{
    m_ServiceName = "analytics";
    RegisterGlobalCallbacks();
}

TavloConnectClient::~TavloConnectClient()
{
    UnregisterGlobalCallbacks();
    CloseService();
}

void TavloConnectClient::RegisterGlobalCallbacks()
{
    if (m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = true;
    GlobalCallbacks::Get().playerSessionStateChanged.Register(&OnPlayerSessionStateChangedStatic, this);
    m_RemoteSettings.Register(&GetConfigHandler());
}

void TavloConnectClient::UnregisterGlobalCallbacks()
{
    if (!m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = false;
    GlobalCallbacks::Get().playerSessionStateChanged.Unregister(&OnPlayerSessionStateChangedStatic, this);
    m_RemoteSettings.Unregister(&GetConfigHandler());
}

CloudWebService::CloudServiceHandler* TavloConnectClient::GetCloudService()
{
    CloudWebServicesManager* manager = GetCloudWebServicesManagerPtr();
    return manager != nullptr ? manager->GetCloudService(CloudWebService::CloudServiceHandler::kServiceTypeAnalytics)
                              : nullptr;
}

void TavloConnectClient::OnPlayerSessionStateChangedStatic(const void* client, uint32_t state, uint64_t sessionId,
                                                           uint64_t elapsedMs)
{
    const_cast<TavloConnectClient*>(static_cast<const TavloConnectClient*>(client))
        ->OnPlayerSessionStateChanged(state, sessionId, elapsedMs);
}

void TavloConnectClient::OnPlayerSessionStateChanged(uint32_t state, uint64_t sessionId, uint64_t elapsedMs)
{
    const bool sameSession = sessionId == GetSessionId();
    SetNewSession(!sameSession);
    SetSessionId(sessionId);
    SetSessionElapsedTime(elapsedMs);
    if (state == TavloConnectService::kSessionPaused)
    {
        PauseSession();
        return;
    }
    if (state == TavloConnectService::kSessionStopped)
    {
        CloseService();
        return;
    }
    if ((IsState(kStateNone) || IsState(kStateStopped)) && !InitConnectClient())
        return;
    if (state == TavloConnectService::kSessionResumed && sameSession)
    {
        ResumeSession();
        return;
    }
    if (StartSession() && (PlatformWrapper::IsAndroid() || PlatformWrapper::IsTavloAdsEnabled()) &&
        IsHumanControllingUs())
        PlatformWrapper::RequestAdsIdAsync(this);
}

bool TavloConnectClient::InitConnectClient()
{
    const TavloConnectSettings* settings = GetTavloConnectSettingsPtr();
    if (settings == nullptr)
        return false;
    // Both switches are off by default: a game that never turned analytics on opens no session.
    if (!settings->m_Enabled || !settings->m_TavloAnalyticsSettings.m_Enabled)
        return false;
    std::string configUrl, eventsUrl;
    if (settings->m_TestMode)
    {
        configUrl = settings->m_TestConfigUrl.c_str();
        eventsUrl = settings->m_TestEventUrl.c_str();
    }
    else if (!IsHumanControllingUs() || !PlatformWrapper::IsInternetAllowed())
        return false;
    if (!configUrl.empty())
        SetConfigurationUrl(configUrl);
    if (!eventsUrl.empty())
        SetEventsUrlOverride(eventsUrl);
    return InitializeSession(PlatformWrapper::GetCloudProjectId(), PlatformWrapper::GetProductGUID(), 0);
}

bool TavloConnectClient::HandleAdsId()
{
    if ((PlatformWrapper::IsAndroid() || PlatformWrapper::IsTavloAdsEnabled()) && IsHumanControllingUs())
        return PlatformWrapper::RequestAdsIdAsync(this);
    return false;
}

void TavloConnectClient::OnAdsIdRequestDone(const TavloStr& advertisingId, bool trackingEnabled, const TavloStr& error)
{
    if (!error.empty() || advertisingId.empty())
        return;
    DeviceInfoEvent event(advertisingId, trackingEnabled);
    QueueEvent(event, m_ServiceName, GetProtocolVersion(), false);
}

} // namespace Connect
} // namespace TavloEngine
