#pragma once
// TavloConnectSettings (persistent class 310, manager slot 22): the game's switches for the cloud
// features, read with the other global managers from the game's data. The connect switch with its
// test mode and test URLs, and the crash-reporting, purchasing, analytics and ads sub-settings.
// Every switch is off by default, so a game that never set them sends nothing. Main thread.
#include <cstdint>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/GameManager.h"

struct CrashReportingSettings
{
    core::string m_EventUrl;
    bool m_Enabled = false;

    static const char* GetTypeString() { return "CrashReportingSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_EventUrl, "m_EventUrl");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
    }
};

struct TavloPurchasingSettings
{
    bool m_Enabled = false;
    bool m_TestMode = false;

    static const char* GetTypeString() { return "TavloPurchasingSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Transfer(m_TestMode, "m_TestMode");
        transfer.Align();
    }
};

struct TavloAnalyticsSettings
{
    bool m_Enabled = false;
    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    core::string m_TestEventUrl;
    core::string m_TestConfigUrl;

    static const char* GetTypeString() { return "TavloAnalyticsSettings"; }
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
};

struct TavloAdsSettings
{
    bool m_Enabled = false;
    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    uint32_t m_EnabledPlatforms = 0xFFFFFFFFu;
    core::string m_IosGameId;
    core::string m_AndroidGameId;

    static const char* GetTypeString() { return "TavloAdsSettings"; }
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
};

class TavloConnectSettings : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(TavloConnectSettings, GlobalGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    TavloConnectSettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TavloConnectSettings() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    void SetTestMode(bool testMode) { m_TestMode = testMode; }
    void SetTestEventUrl(const core::string& url) { m_TestEventUrl = url; }
    void SetTestConfigUrl(const core::string& url) { m_TestConfigUrl = url; }

    bool m_Enabled = false;
    bool m_TestMode = false;
    core::string m_TestEventUrl;
    core::string m_TestConfigUrl;
    CrashReportingSettings m_CrashReportingSettings;
    TavloPurchasingSettings m_TavloPurchasingSettings;
    TavloAnalyticsSettings m_TavloAnalyticsSettings;
    TavloAdsSettings m_TavloAdsSettings;
};

TavloConnectSettings& GetTavloConnectSettings();
TavloConnectSettings* GetTavloConnectSettingsPtr();
