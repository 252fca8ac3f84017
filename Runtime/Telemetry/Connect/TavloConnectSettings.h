#pragma once
// TavloConnectSettings (persistent class 310, manager slot 22): the project's cloud settings, the
// connect switch with its test mode and test URLs, and four groups of sub-settings (crash
// reporting, purchasing, analytics, ads). It also owns the cloud user identifier, made once per
// installation and kept in the player preferences. Main thread, except GetCloudUserId, which the
// session preparation also calls from the cloud service's job thread (its cache is locked).
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/SystemInfo/RuntimePlatform.h"
#include "Runtime/Objects/GameManager.h"

// Returned by the ads settings for a platform that has no game identifier.
extern const char kTavloAdsInvalidGameId[];

class BaseConnectSettings
{
public:
    virtual ~BaseConnectSettings() = default;
    virtual void Initialize(Object& owner) { m_Owner = &owner; }
    virtual void Reset() {}
    virtual void ThreadedCleanup() {}

    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    Object* GetOwner() const { return m_Owner; }

    Object* m_Owner = nullptr;
    bool m_Enabled = false;
};

class CrashReportingSettings : public BaseConnectSettings
{
public:
    static const char* GetTypeString() { return "CrashReportingSettings"; }
    // The URL is a project setting: a reset keeps it.
    void Reset() override { m_Enabled = false; }
    void InitializeDefaults() { Reset(); }
    void SetEventUrl(const core::string& url) { m_EventUrl = url; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_EventUrl, "m_EventUrl");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
    }

    core::string m_EventUrl;
};

class TavloPurchasingSettings : public BaseConnectSettings
{
public:
    static const char* GetTypeString() { return "TavloPurchasingSettings"; }
    void Reset() override
    {
        m_Enabled = false;
        m_TestMode = false;
    }
    void InitializeDefaults() { Reset(); }
    void SetTestMode(bool testMode) { m_TestMode = testMode; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_TestMode, "m_TestMode");
        transfer.Align();
    }

    bool m_TestMode = false;
};

class TavloAnalyticsSettings : public BaseConnectSettings
{
public:
    static const char* GetTypeString() { return "TavloAnalyticsSettings"; }
    // The test URLs are project settings: a reset keeps them.
    void Reset() override
    {
        m_Enabled = false;
        m_InitializeOnStartup = true;
        m_TestMode = false;
    }
    void InitializeDefaults() { Reset(); }
    void SetInitializeOnStartup(bool value) { m_InitializeOnStartup = value; }
    void SetTestMode(bool testMode) { m_TestMode = testMode; }
    void SetTestEventUrl(const core::string& url) { m_TestEventUrl = url; }
    void SetTestConfigUrl(const core::string& url) { m_TestConfigUrl = url; }
    // The user identifier an older analytics installation left in its values file under the
    // persistent data path; empty when there is none.
    static std::string GetOldUserId();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
        transfer.Transfer(m_TestMode, "m_TestMode");
        transfer.Align();
        transfer.Transfer(m_TestEventUrl, "m_TestEventUrl");
        transfer.Transfer(m_TestConfigUrl, "m_TestConfigUrl");
        transfer.Align();
    }

    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    core::string m_TestEventUrl;
    core::string m_TestConfigUrl;
};

class TavloAdsSettings : public BaseConnectSettings
{
public:
    static const char* GetTypeString() { return "TavloAdsSettings"; }
    void Reset() override;
    void InitializeDefaults() { Reset(); }
    // Bit (platform modulo 32) of the enabled platforms.
    void SetPlatformEnabled(RuntimePlatform platform, bool enabled);
    bool IsPlatformEnabled(RuntimePlatform platform) const;
    void SetInitializeOnStartup(bool value) { m_InitializeOnStartup = value; }
    void SetTestMode(bool testMode) { m_TestMode = testMode; }
    // Phone runtime (11) and phone player (8) only; any other platform logs an error and a get
    // answers kTavloAdsInvalidGameId, a set stores nothing.
    core::string GetGameId(RuntimePlatform platform) const;
    void SetGameId(RuntimePlatform platform, const core::string& gameId);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_InitializeOnStartup, "m_InitializeOnStartup");
        transfer.Transfer(m_TestMode, "m_TestMode");
        transfer.Align();
        transfer.Transfer(m_EnabledPlatforms, "m_EnabledPlatforms");
        transfer.Transfer(m_IosGameId, "m_IosGameId");
        transfer.Transfer(m_AndroidGameId, "m_AndroidGameId");
    }

    uint32_t m_EnabledPlatforms = 0xFFFFFFFFU;
    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    core::string m_IosGameId;
    core::string m_AndroidGameId;
};

class TavloConnectSettings : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(TavloConnectSettings, GlobalGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    TavloConnectSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TavloConnectSettings() override;

    void Reset() override;
    void CheckConsistency() override {}
    void InitializeDefaults();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    void SetTestMode(bool testMode) { m_TestMode = testMode; }
    void SetTestEventUrl(const core::string& url) { m_TestEventUrl = url; }
    void SetTestConfigUrl(const core::string& url) { m_TestConfigUrl = url; }

    // The identifier, made on first need: the preference "tavlo.cloud_userid" (32 zeros count as
    // absent), else an older analytics installation's, else a new GUID text, synced at once.
    // Callable from any thread.
    std::string GetCloudUserId();

    // The hardware reporter's switch, and whether the connect service can run in this player.
    bool IsHwStatsEnabled() const;
    bool IsConnectServiceAvailable() const;

    const std::vector<BaseConnectSettings*>& GetSettingsList() const { return m_SettingsList; }

    CrashReportingSettings m_CrashReportingSettings;
    TavloPurchasingSettings m_TavloPurchasingSettings;
    TavloAnalyticsSettings m_TavloAnalyticsSettings;
    TavloAdsSettings m_TavloAdsSettings;

    bool m_Enabled = false;
    bool m_TestMode = false;
    core::string m_TestEventUrl;
    core::string m_TestConfigUrl;

private:
    void Initialize();
    void InitializeSetting(BaseConnectSettings& setting);
    void ThreadedCleanup();

    std::vector<BaseConnectSettings*> m_SettingsList;
    std::mutex m_CloudUserIdMutex;
    std::string m_CloudUserId;
};

// The manager of slot 22: the first must exist, the second answers null without one.
TavloConnectSettings& GetTavloConnectSettings();
TavloConnectSettings* GetTavloConnectSettingsPtr();
CrashReportingSettings& GetCrashReportingSettings();
TavloPurchasingSettings& GetTavloPurchasingSettings();
TavloAnalyticsSettings& GetTavloAnalyticsSettings();
TavloAdsSettings& GetTavloAdsSettings();

namespace TavloEngine
{
namespace CrashReporting
{
struct CrashReportingSettingsValues;
}
} // namespace TavloEngine
// The crash-reporting switch and endpoint of the loaded settings, as crash reporting asks for them
// (installed as its settings provider with the module); false without settings.
bool ProvideCrashReportingSettings(TavloEngine::CrashReporting::CrashReportingSettingsValues& values);

// Script-call registrars of TavloEngine.Connect.TavloConnectSettings and .TavloAdsSettings.
void ExportTavloConnectSettingsBindings();
void ExportTavloAdsSettingsBindings();
