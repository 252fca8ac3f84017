// An "analytics" configuration section through the configuration handler into the analytics
// service's limits, then custom events of the input's shapes on a clock the input steps. Every
// answer must be the one the limits give, and the hourly count must stay within its limit.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Telemetry/Analytics/AnalyticsEvents.h"
#include "Runtime/Telemetry/Analytics/TavloAnalytics.h"
#include "Runtime/Telemetry/Connect/BaseTavloConnectClient.h"
#include "Runtime/Telemetry/Connect/ConfigHandler.h"
#include "Runtime/Telemetry/Connect/PersistentValues.h"
#include "Tests/Fuzz/FuzzAnalyticsSeeds.h"
#include "Tests/Fuzz/FuzzSupport.h"

using TavloEngine::Analytics::TavloAnalytics;
using TavloEngine::Analytics::UserCustomEvent;
using TavloEngine::Connect::PersistentValues;

namespace
{
// The smallest concrete client the service can be built on: it has no cloud service to offer, so
// the events are judged by the limits alone.
class FuzzAnalyticsClient : public TavloEngine::Connect::BaseTavloConnectClient
{
public:
    explicit FuzzAnalyticsClient(PersistentValues& values) : BaseTavloConnectClient(values)
    {
        m_ServiceName = "analytics";
    }

protected:
    TavloEngine::CloudWebService::CloudServiceHandler* GetCloudService() override { return nullptr; }
};

// Simulated time in milliseconds. It is global because the service takes a plain function pointer,
// so each input must set it again to give the same result on every run.
uint64_t s_Now = 0;
uint64_t FuzzClock()
{
    return s_Now;
}

// Aborting makes the fuzzer keep the input as a crash, and unlike assert it still works when
// NDEBUG is defined.
void Check(bool condition)
{
    if (!condition)
        abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &fuzzanalytics::WriteAnalyticsConfigSeeds);
    fuzz::SilenceLog();
    fuzz::StartRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Without a zero byte the whole input is the document and no events follow. With ten bytes and
    // the zero at index 4, the document is four bytes and the events are the five from index 5.
    const uint8_t* split = std::find(data, data + size, uint8_t(0));
    const std::string document(reinterpret_cast<const char*>(data), size_t(split - data));
    fuzz::Input input(split < data + size ? split + 1 : split,
                      split < data + size ? size_t(data + size - split - 1) : 0);

    // Fresh for each input, so no event count carries over. Client and service are both built on
    // it, so it has to outlive them.
    PersistentValues values;
    FuzzAnalyticsClient* client = TAVLO_NEW(FuzzAnalyticsClient, kMemCloudService)(values);
    TavloAnalytics* service = TAVLO_NEW(TavloAnalytics, kMemCloudService)(*client, values);
    service->RegisterGlobalCallbacks();
    s_Now = 1000000000000ull;
    service->SetClock(&FuzzClock);
    client->GetConfigHandler().ConfigChanged(TavloStr(document.c_str(), document.size()));

    const auto& limits = service->GetConfig().value.events.custom_event;
    // At most 200 events, so that the pending list stays small.
    for (int event = 0; event < 200 && input.Remaining() >= 3; ++event)
    {
        // The mask keeps the count within 0 to 15. A nonzero string length adds one more
        // parameter, so an event holds at most 16.
        const int params = input.Byte() & 15;
        const size_t stringBytes = input.Byte();
        s_Now += uint64_t(input.Byte()) * 60000;
        UserCustomEvent custom(TavloStr("fuzz"));
        for (int i = 0; i < params; ++i)
            custom.Add(("p" + std::to_string(i)).c_str(), i);
        if (stringBytes != 0)
            custom.Add("s", TavloStr(stringBytes, 'x'));
        // Kept so that a refused event can be shown to have changed neither the count nor the
        // start of the window.
        const uint32_t countBefore = values.m_CustomEventCount;
        const uint64_t windowBefore = values.m_CustomEventTime;
        const uint32_t result = service->SendCustomEvent(custom);
        // The order matters: an event that breaks several limits must be answered with the first
        // in this chain. The last branch allows two answers because the harness does not work out
        // the hourly window itself.
        if (!service->IsAnalyticsEnabled())
            Check(result == TavloEngine::Analytics::kAnalyticsOutcomeDisabled);
        else if (custom.GetParamCount() > limits.max_num_of_items)
            Check(result == TavloEngine::Analytics::kAnalyticsOutcomeTooManyParams);
        else if (custom.GetTotalSize() > limits.max_total_items_size)
            Check(result == TavloEngine::Analytics::kAnalyticsOutcomeParamsTooLarge);
        else
            Check(result == TavloEngine::Analytics::kAnalyticsOutcomeAccepted ||
                  result == TavloEngine::Analytics::kAnalyticsOutcomeHourlyLimit);
        // A refusal must leave the stored values alone. After an acceptance the count includes
        // this event, so it is at least 1; the upper bound is also at least 1, so with a limit of
        // 0 an accepted event passes only at a count of exactly 1.
        if (result != TavloEngine::Analytics::kAnalyticsOutcomeAccepted)
            Check(values.m_CustomEventCount == countBefore && values.m_CustomEventTime == windowBefore);
        else
            Check(values.m_CustomEventCount >= 1 &&
                  values.m_CustomEventCount <= std::max<uint32_t>(limits.max_event_per_hour, 1));
    }
    // Released in the reverse order of creation, because the service was built on the client.
    service->Release();
    client->Release();
    return 0;
}
