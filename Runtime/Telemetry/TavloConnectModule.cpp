// The TavloConnect module: the TavloConnectSettings class, and the script calls of the remote
// settings and of the connect and ads settings.
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Telemetry/Analytics/TavloAnalytics.h"
#include "Runtime/Telemetry/Connect/TavloConnectClient.h"
#include "Runtime/Telemetry/Connect/TavloConnectSettings.h"
#include "Runtime/Telemetry/CrashReporting/CrashReportManager.h"

template<>
void RegisterClass<TavloConnectSettings>();
void ExportRemoteSettingsBindings();

void RegisterModuleICalls_TavloConnect()
{
    ExportRemoteSettingsBindings();
    ExportTavloConnectSettingsBindings();
    ExportTavloAdsSettingsBindings();
}

void InitializeModule_TavloConnect()
{
}

void CleanupModule_TavloConnect()
{
}

void RegisterModule_TavloConnect()
{
    RegisterClass<TavloConnectSettings>();
    // Crash reporting takes its switch and endpoint from these settings.
    TavloEngine::CrashReporting::SetCrashReportingSettingsProvider(&ProvideCrashReportingSettings);
    // The analytics service queues on the player's connect client.
    TavloEngine::Analytics::SetAnalyticsConnectionProvider(&TavloEngine::Connect::ProvideAnalyticsConnection);
    RegisterModuleEntryPoints(&RegisterModuleICalls_TavloConnect, &InitializeModule_TavloConnect,
                              &CleanupModule_TavloConnect);
}
