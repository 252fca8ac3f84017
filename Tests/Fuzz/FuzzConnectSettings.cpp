// The connect settings: their stored record through every read form, then the ads calls on what
// was read, a reset, and the stored form written and read back into fresh settings, which must
// write the same bytes again.
#include <cstdlib>

#include "Tests/Fuzz/FuzzConnectSettingsSeeds.h"

namespace
{
fuzz::Bytes Stored(TavloConnectSettings& settings)
{
    return fuzz::WriteRecord<false>(settings);
}

void WriteSeeds(const std::string& folder)
{
    fuzz::StartRuntime();
    fuzzconnectsettings::WriteConnectSettingsSeeds(folder);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input input(data, size);
    TavloConnectSettings* settings = fuzzconnectsettings::Produce();
    if (fuzz::ReadRecord(*settings, input))
    {
        // What was read writes and reads back unchanged.
        const fuzz::Bytes stored = Stored(*settings);
        TavloConnectSettings* copy = fuzzconnectsettings::Produce();
        BlockedBytes blocks(stored);
        StreamedBinaryRead<false> reader;
        reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
        copy->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
        if (Stored(*copy) != stored)
            abort();
        DestroySingleObject(copy);

        TavloAdsSettings& ads = settings->m_TavloAdsSettings;
        if (ads.GetGameId(kRuntimePlatformPhonePlayer) != ads.m_IosGameId ||
            ads.GetGameId(kRuntimePlatformPhoneRuntime) != ads.m_AndroidGameId)
            abort();
        const uint32_t platforms = ads.m_EnabledPlatforms;
        ads.SetPlatformEnabled(RuntimePlatform(platforms % 64U), false);
        if (ads.IsPlatformEnabled(RuntimePlatform(platforms % 32U)))
            abort();
        const core::string eventUrl = settings->m_TestEventUrl;
        const core::string analyticsUrl = settings->m_TavloAnalyticsSettings.m_TestConfigUrl;
        settings->Reset();
        if (settings->m_TestEventUrl != eventUrl ||
            settings->m_TavloAnalyticsSettings.m_TestConfigUrl != analyticsUrl || !ads.m_IosGameId.empty() ||
            ads.m_EnabledPlatforms != 0xFFFFFFFFU)
            abort();
    }
    DestroySingleObject(settings);
    return 0;
}
