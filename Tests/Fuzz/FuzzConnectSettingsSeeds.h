/*
 * Builds one settings object and writes it out twice, first untouched and then filled, under two
 * seed names. The harness makes the objects it reads into with the same factory, so seeds and test
 * runs start from the same state. It starts the runtime before using either.
 */
#pragma once
// Seeds of the connect-settings harness: the settings with every member away from its default, in
// each stored form, and the defaults alone.
#include <string>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Type.h"
#include "Runtime/Telemetry/Connect/TavloConnectSettings.h"
#include "Tests/Fuzz/FuzzRecord.h"

namespace fuzzconnectsettings
{
// The caller owns the object and must end it with DestroySingleObject.
inline TavloConnectSettings* Produce()
{
    return static_cast<TavloConnectSettings*>(
        Object::Produce(TypeOf<TavloConnectSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// Every member of the settings and of its four sub-settings set.
inline void FillEverySetting(TavloConnectSettings& settings)
{
    settings.SetEnabled(true);
    settings.SetTestMode(true);
    settings.SetTestEventUrl("http://127.0.0.1:9/events");
    settings.SetTestConfigUrl("http://127.0.0.1:9/config");
    settings.m_CrashReportingSettings.SetEnabled(true);
    settings.m_CrashReportingSettings.SetEventUrl("http://127.0.0.1:9/crash");
    settings.m_TavloPurchasingSettings.SetEnabled(true);
    settings.m_TavloPurchasingSettings.SetTestMode(true);
    TavloAnalyticsSettings& analytics = settings.m_TavloAnalyticsSettings;
    analytics.SetEnabled(true);
    analytics.SetInitializeOnStartup(false);
    analytics.SetTestMode(true);
    analytics.SetTestEventUrl("http://127.0.0.1:9/analytics/events");
    analytics.SetTestConfigUrl("http://127.0.0.1:9/analytics/config");
    TavloAdsSettings& ads = settings.m_TavloAdsSettings;
    ads.SetEnabled(true);
    ads.SetInitializeOnStartup(false);
    ads.SetTestMode(true);
    // Reset leaves all 32 bits of the platform mask set, so only switching platforms off changes
    // it.
    ads.SetPlatformEnabled(kRuntimePlatformLumbrel, false);
    ads.SetPlatformEnabled(kRuntimePlatformMarrowyn, false);
    // The two platforms fill separate fields, m_IosGameId here and m_AndroidGameId next; different
    // digits would expose a swap.
    ads.SetGameId(kRuntimePlatformPhonePlayer, "1234567");
    ads.SetGameId(kRuntimePlatformPhoneRuntime, "7654321");
}

inline void WriteConnectSettingsSeeds(const std::string& folder)
{
    TavloConnectSettings* settings = Produce();
    // Has to precede the fill, which overwrites the defaults in this same object.
    fuzz::WriteRecordSeeds(folder, "defaults", *settings);
    FillEverySetting(*settings);
    fuzz::WriteRecordSeeds(folder, "every-setting", *settings);
    DestroySingleObject(settings);
}
} // namespace fuzzconnectsettings
