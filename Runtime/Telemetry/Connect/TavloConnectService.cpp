#include "Runtime/Telemetry/Connect/TavloConnectService.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/RuntimeStatic.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/SceneManager.h"
#include "Runtime/Telemetry/Connect/PlatformWrapper.h"
#include "Runtime/Telemetry/Connect/TavloConnectSettings.h"
#include "Runtime/Telemetry/HardwareInfoReporter.h"
#include "Runtime/Web/WWW.h"

namespace TavloEngine
{
namespace Connect
{
const char* const TavloConnectService::kSessionIdKey = "tavlo.player_sessionid";
const char* const TavloConnectService::kElapsedTimeKey = "tavlo.player_session_elapsed_time";
const char* const TavloConnectService::kBackgroundTimeKey = "tavlo.player_session_background_time";
const char* const TavloConnectService::kDefaultReportUrl = "https://stats.tavlo-cloud.example/HWStatsUpdate.cgi";

namespace
{
// A session survives this long in the background.
const uint64_t kSessionTimeoutMs = 1800000;
const int64_t kReportTimeoutSeconds = 1800;

// Each value as the hardware report encodes its own, so a space, "&" or "=" in a device text or
// an identifier cannot end its field or add one.
std::string EscapeFormValue(const std::string& value)
{
    return EscapeFieldString(value);
}

RuntimeStatic<TavloConnectService> s_TavloConnectService(kMemCloudService, alignof(TavloConnectService), "Telemetry",
                                                         "TavloConnectService");
} // namespace

TavloConnectService& GetTavloConnectService()
{
    return *s_TavloConnectService.EnsureInitialized();
}

TavloConnectService* GetTavloConnectServicePtr()
{
    return s_TavloConnectService.Get();
}

TavloConnectService::TavloConnectService() : m_ReportUrl(kDefaultReportUrl)
{
    RegisterGlobalCallbacks();
}

TavloConnectService::~TavloConnectService()
{
    UnregisterGlobalCallbacks();
    if (m_ReportRequest != nullptr)
        m_ReportRequest->Release();
}

void TavloConnectService::RegisterGlobalCallbacks()
{
    if (m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = true;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.playerPauseChanged.Register(&OnPlayerPausedStatic, this);
    callbacks.playerQuit.Register(&OnPlayerQuitStatic, this);
    callbacks.didReloadMonoDomain.Register(&OnDidReloadMonoDomainStatic, this);
    callbacks.sceneLoadedBeforeAwake.Register(&OnSceneLoadedBeforeAwakeStatic, this);
}

void TavloConnectService::UnregisterGlobalCallbacks()
{
    if (!m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = false;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.playerPauseChanged.Unregister(&OnPlayerPausedStatic, this);
    callbacks.playerQuit.Unregister(&OnPlayerQuitStatic, this);
    callbacks.didReloadMonoDomain.Unregister(&OnDidReloadMonoDomainStatic, this);
    callbacks.sceneLoadedBeforeAwake.Unregister(&OnSceneLoadedBeforeAwakeStatic, this);
}

void TavloConnectService::OnPlayerPausedStatic(const void* self, bool paused)
{
    const_cast<TavloConnectService*>(static_cast<const TavloConnectService*>(self))
        ->OnPlayerStateChanged(paused ? kSessionPaused : kSessionResumed);
}

void TavloConnectService::OnPlayerQuitStatic(const void* self)
{
    const_cast<TavloConnectService*>(static_cast<const TavloConnectService*>(self))
        ->OnPlayerStateChanged(kSessionStopped);
}

void TavloConnectService::OnDidReloadMonoDomainStatic(const void* self)
{
    const_cast<TavloConnectService*>(static_cast<const TavloConnectService*>(self))
        ->OnPlayerStateChanged(kSessionStopped);
}

void TavloConnectService::OnSceneLoadedBeforeAwakeStatic(const void* self, int, AwakeFromLoadQueue&, int loadingMode)
{
    // The same two modes for which the runtime-initialize hooks run: the first scene and mode 4.
    if (loadingMode != RuntimeSceneManager::kLoadSceneFirstScene && loadingMode != 4)
        return;
    const_cast<TavloConnectService*>(static_cast<const TavloConnectService*>(self))
        ->OnPlayerStateChanged(kSessionStarted);
}

int64_t TavloConnectService::WallClockSeconds()
{
    // The UTC clock in seconds, so the report's 30-minute rule follows the same clock as the session.
    return int64_t(PlatformWrapper::GetCurrentMillisecondsInUTC() / 1000);
}

bool TavloConnectService::IsAvailable()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr && settings->GetSubmitAnalytics() && IsHumanControllingUs();
}

void TavloConnectService::OnPlayerStateChanged(SessionState state)
{
    if (state == m_State)
        return;
    // After a stop only a start is accepted.
    if (m_State == kSessionStopped && state != kSessionStarted)
        return;
    const uint64_t now = PlatformWrapper::GetCurrentMillisecondsInUTC();
    m_State = state;
    if (state == kSessionStarted || state == kSessionResumed)
    {
        if (state == kSessionStarted)
        {
            m_SessionId = PlatformWrapper::GetPlayerPrefsUInt64(kSessionIdKey, 0);
            m_ElapsedMs = PlatformWrapper::GetPlayerPrefsUInt64(kElapsedTimeKey, 0);
            m_BackgroundTimeMs = PlatformWrapper::GetPlayerPrefsUInt64(kBackgroundTimeKey, 0);
        }
        else if (IsAvailable() && m_BackgroundClock != 0 &&
                 WallClockSeconds() - m_BackgroundClock > kReportTimeoutSeconds)
        {
            m_BackgroundClock = 0;
            ReportSession();
        }
        m_StartTimeMs = now;
        // A background time in the future (a clock set back) reads as no time away.
        const uint64_t away = now > m_BackgroundTimeMs ? now - m_BackgroundTimeMs : 0;
        if (m_SessionId == 0 || away > kSessionTimeoutMs || m_ElapsedMs == 0)
        {
            m_ElapsedMs = 0;
            m_SessionId = PlatformWrapper::GenerateRandomId();
            PlatformWrapper::SetPlayerPrefsUInt64(kSessionIdKey, m_SessionId);
            PlatformWrapper::SetPlayerPrefsUInt64(kElapsedTimeKey, m_ElapsedMs);
        }
    }
    else
    {
        m_ElapsedMs += now > m_StartTimeMs ? now - m_StartTimeMs : 0;
        m_BackgroundTimeMs = now;
        PlatformWrapper::SetPlayerPrefsUInt64(kElapsedTimeKey, m_ElapsedMs);
        PlatformWrapper::SetPlayerPrefsUInt64(kBackgroundTimeKey, m_BackgroundTimeMs);
        if (IsAvailable())
            m_BackgroundClock = WallClockSeconds();
    }
    OnPlayerSessionStateChanged();
}

void TavloConnectService::OnPlayerSessionStateChanged()
{
    GlobalCallbacks::Get().playerSessionStateChanged.Invoke(uint32_t(m_State), m_SessionId, m_ElapsedMs);
}

std::string TavloConnectService::BuildReportBody()
{
    std::string body;
    if (GetTavloConnectSettingsPtr() != nullptr)
        body += "&tavloId=" + EscapeFormValue(PlatformWrapper::GetCloudUserId());
    body += "&tavlo=" + EscapeFormValue(PlatformWrapper::GameEngineVersion());
    body += "&os=" + EscapeFormValue(PlatformWrapper::GetOperatingSystem());
    const std::string uuid = PlatformWrapper::GetDeviceUniqueIdentifier();
    if (!uuid.empty())
        body += "&uuid=" + EscapeFormValue(uuid);
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings != nullptr && !settings->cloudProjectId.empty())
        body += "&projectId=" + EscapeFormValue(std::string(settings->cloudProjectId.c_str()));
    return body;
}

void TavloConnectService::ReportSession()
{
    const std::string body = BuildReportBody();
    WWW::Headers headers;
    headers["Content-Type"] = "application/x-www-form-urlencoded";
    if (m_ReportRequest != nullptr)
    {
        m_ReportRequest->Release();
        m_ReportRequest = nullptr;
    }
    // The answer is not examined; the request is kept only to be released with the next one.
    m_ReportRequest = WWW::Create(m_ReportUrl, reinterpret_cast<const uint8_t*>(body.data()), int(body.size()), headers,
                                  false, Hash128(), 0);
}

} // namespace Connect
} // namespace TavloEngine
