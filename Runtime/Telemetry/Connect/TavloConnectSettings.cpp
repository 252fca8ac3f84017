#include "Runtime/Telemetry/Connect/TavloConnectSettings.h"

#include "Runtime/Core/Application/PlatformApplication.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Telemetry/Connect/CloudUserId.h"
#include "Runtime/Telemetry/Connect/TavloConnectClient.h"
#include "Runtime/Telemetry/Connect/TavloConnectService.h"
#include "Runtime/Telemetry/CrashReporting/CrashReportManager.h"
#include "Runtime/Telemetry/HardwareInfoReporter.h"

TAVLO_IMPLEMENT_MODULE_CLASS(TavloConnectSettings, "TavloConnectSettings", "", 310, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TavloConnectSettings)

const char kTavloAdsInvalidGameId[] = "Invalid Game Id";

std::string TavloAnalyticsSettings::GetOldUserId()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return TavloEngine::Connect::GetOldUserId(PlatformPersistentDataPath(),
                                              settings != nullptr ? std::string(settings->cloudProjectId.c_str())
                                                                  : std::string());
}

void TavloAdsSettings::Reset()
{
    m_Enabled = false;
    m_EnabledPlatforms = 0xFFFFFFFFU;
    m_InitializeOnStartup = true;
    m_TestMode = false;
    m_IosGameId.clear();
    m_AndroidGameId.clear();
}

void TavloAdsSettings::SetPlatformEnabled(RuntimePlatform platform, bool enabled)
{
    const uint32_t bit = 1U << (uint32_t(platform) % 32U);
    if (enabled)
        m_EnabledPlatforms |= bit;
    else
        m_EnabledPlatforms &= ~bit;
}

bool TavloAdsSettings::IsPlatformEnabled(RuntimePlatform platform) const
{
    return (m_EnabledPlatforms & (1U << (uint32_t(platform) % 32U))) != 0;
}

core::string TavloAdsSettings::GetGameId(RuntimePlatform platform) const
{
    if (platform == kRuntimePlatformPhoneRuntime)
        return m_AndroidGameId;
    if (platform == kRuntimePlatformPhonePlayer)
        return m_IosGameId;
    ErrorString("Error: Trying to get gameId on unsupported platform");
    return core::string(kTavloAdsInvalidGameId);
}

void TavloAdsSettings::SetGameId(RuntimePlatform platform, const core::string& gameId)
{
    if (platform == kRuntimePlatformPhoneRuntime)
        m_AndroidGameId = gameId;
    else if (platform == kRuntimePlatformPhonePlayer)
        m_IosGameId = gameId;
    else
        ErrorString("Error: Trying to set gameId on unsupported platform");
}

TavloConnectSettings::TavloConnectSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
    Initialize();
}

TavloConnectSettings::~TavloConnectSettings()
{
    ThreadedCleanup();
}

void TavloConnectSettings::Initialize()
{
    InitializeSetting(m_CrashReportingSettings);
    InitializeSetting(m_TavloPurchasingSettings);
    InitializeSetting(m_TavloAnalyticsSettings);
    InitializeSetting(m_TavloAdsSettings);
    // The connect client follows the player sessions from the moment the game has these settings.
    TavloEngine::Connect::GetTavloConnectClient();
}

void TavloConnectSettings::InitializeSetting(BaseConnectSettings& setting)
{
    m_SettingsList.push_back(&setting);
    setting.Initialize(*this);
}

void TavloConnectSettings::ThreadedCleanup()
{
    for (BaseConnectSettings* setting : m_SettingsList)
        setting->ThreadedCleanup();
}

void TavloConnectSettings::Reset()
{
    Super::Reset();
    // The test URLs are project settings: a reset keeps them.
    m_Enabled = false;
    m_TestMode = false;
    for (BaseConnectSettings* setting : m_SettingsList)
        setting->Reset();
}

void TavloConnectSettings::InitializeDefaults()
{
    m_Enabled = false;
    m_TestMode = false;
}

template<class TransferFunction>
void TavloConnectSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_TestMode, "m_TestMode");
    transfer.Align();
    transfer.Transfer(m_TestEventUrl, "m_TestEventUrl");
    transfer.Transfer(m_TestConfigUrl, "m_TestConfigUrl");
    transfer.Align();
    transfer.Transfer(m_CrashReportingSettings, "CrashReportingSettings");
    transfer.Transfer(m_TavloPurchasingSettings, "TavloPurchasingSettings");
    transfer.Transfer(m_TavloAnalyticsSettings, "TavloAnalyticsSettings");
    transfer.Transfer(m_TavloAdsSettings, "TavloAdsSettings");
}

std::string TavloConnectSettings::GetCloudUserId()
{
    std::lock_guard<std::mutex> lock(m_CloudUserIdMutex);
    if (m_CloudUserId.empty())
        m_CloudUserId = TavloEngine::Connect::MakeCloudUserId();
    return m_CloudUserId;
}

bool TavloConnectSettings::IsHwStatsEnabled() const
{
    return HardwareInfoReporter::IsHwStatsEnabled();
}

bool TavloConnectSettings::IsConnectServiceAvailable() const
{
    return TavloEngine::Connect::TavloConnectService::IsAvailable();
}

TavloConnectSettings& GetTavloConnectSettings()
{
    return static_cast<TavloConnectSettings&>(GetManagerFromContext(ManagerContext::kTavloConnectSettings));
}

TavloConnectSettings* GetTavloConnectSettingsPtr()
{
    return dynamic_pptr_cast<TavloConnectSettings>(GetManagerPtrFromContext(ManagerContext::kTavloConnectSettings));
}

CrashReportingSettings& GetCrashReportingSettings()
{
    return GetTavloConnectSettings().m_CrashReportingSettings;
}

TavloPurchasingSettings& GetTavloPurchasingSettings()
{
    return GetTavloConnectSettings().m_TavloPurchasingSettings;
}

TavloAnalyticsSettings& GetTavloAnalyticsSettings()
{
    return GetTavloConnectSettings().m_TavloAnalyticsSettings;
}

TavloAdsSettings& GetTavloAdsSettings()
{
    return GetTavloConnectSettings().m_TavloAdsSettings;
}

bool ProvideCrashReportingSettings(TavloEngine::CrashReporting::CrashReportingSettingsValues& values)
{
    const TavloConnectSettings* settings = GetTavloConnectSettingsPtr();
    if (settings == nullptr)
        return false;
    const CrashReportingSettings& crash = settings->m_CrashReportingSettings;
    values.enabled = crash.m_Enabled;
    values.eventUrl.assign(crash.m_EventUrl.c_str(), crash.m_EventUrl.size());
    return true;
}
