#include "Runtime/Telemetry/Connect/TavloConnectSettings.h"

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Telemetry/Connect/TavloConnectClient.h"

TAVLO_IMPLEMENT_CLASS(TavloConnectSettings, "TavloConnectSettings", "", 310, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(TavloConnectSettings)

TavloConnectSettings::TavloConnectSettings(MemLabelIdentifier label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
    // The connect client follows the player sessions from the moment the game has these settings.
    TavloEngine::Connect::GetTavloConnectClient();
}

TavloConnectSettings::~TavloConnectSettings() = default;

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

TavloConnectSettings& GetTavloConnectSettings()
{
    return static_cast<TavloConnectSettings&>(GetManagerFromContext(ManagerContext::kTavloConnectSettings));
}

TavloConnectSettings* GetTavloConnectSettingsPtr()
{
    return static_cast<TavloConnectSettings*>(GetManagerPtrFromContext(ManagerContext::kTavloConnectSettings));
}
