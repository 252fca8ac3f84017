// A script's custom event with three parameters (a level number, a time and a name) as the
// analytics service takes it: the parameter-count, size and hourly limits, then the connect
// client's stamp, envelope and queue of events waiting for a session, held at its bound. Beside
// it the same envelope written by RapidJSON's Writer, with the same limits counted, appended to a
// std::deque of the same bound. The two envelopes are checked equal before timing.
#include <benchmark/benchmark.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"
#include "Benchmarks/PendingOnlyClient.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Telemetry/Analytics/AnalyticsEvents.h"
#include "Runtime/Telemetry/Analytics/TavloAnalytics.h"
#include "Runtime/Telemetry/CloudWebService/CloudServiceEvent.h"
#include "Runtime/Telemetry/Connect/BaseTavloConnectClient.h"
#include "Runtime/Telemetry/Connect/ConfigHandler.h"
#include "Runtime/Telemetry/Connect/PersistentValues.h"

using TavloEngine::Analytics::TavloAnalytics;
using TavloEngine::Analytics::UserCustomEvent;
using TavloEngine::CloudWebService::CloudEventInfo;
using TavloEngine::CloudWebService::CloudServiceHandler;
using TavloEngine::Connect::BaseTavloConnectClient;
using TavloEngine::Connect::PersistentValues;

namespace
{
const uint64_t kTimestamp = 1700000000000ull;
const size_t kMaxParams = 10;
const uint64_t kMaxBytes = 500;

void Require(bool condition, const char* what)
{
    if (!condition)
    {
        fprintf(stderr, "AnalyticsCustomEvent benchmark: %s\n", what);
        abort();
    }
}

uint64_t FixedClock()
{
    return kTimestamp;
}

void FillEvent(UserCustomEvent& event, int level)
{
    event.Add("level", level);
    event.Add("time", 12.5);
    event.Add("area", "north gate");
}

struct PeerRecord
{
    std::string data;
    uint32_t flags = 0;
};

// The same envelope and the service's limits: nothing past 10 parameters or 500 bytes.
bool PeerEnvelope(uint64_t timestamp, int level, std::string& out)
{
    const char* area = "north gate";
    const uint64_t size = (5 + 4) + (4 + 8) + (4 + strlen(area));
    if (3 > kMaxParams || size > kMaxBytes)
        return false;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("type");
    writer.String("analytics.custom.v3");
    writer.Key("msg");
    writer.StartObject();
    writer.Key("ts");
    writer.Uint64(timestamp);
    writer.Key("name");
    writer.String("level_complete");
    writer.Key("custom_params");
    writer.StartObject();
    writer.Key("level");
    writer.Int(level);
    writer.Key("time");
    writer.Double(12.5);
    writer.Key("area");
    writer.String(area);
    writer.EndObject();
    writer.EndObject();
    writer.EndObject();
    out.assign(buffer.GetString(), buffer.GetSize());
    return true;
}

// Ends every console line here.
bool LogNothing(LogType, const char*, va_list)
{
    return false;
}

void BM_AnalyticsCustomEvent_Engine(benchmark::State& state)
{
    {
        UserCustomEvent check(TavloStr("level_complete"));
        FillEvent(check, 7);
        CloudEventInfo* record = TavloEngine::CloudWebService::MakeCloudEventInfo(check, 3, "analytics", 0, kTimestamp);
        std::string peer;
        Require(PeerEnvelope(kTimestamp, 7, peer), "the peer refused the event");
        if (record->m_EventData != peer)
            fprintf(stderr, "engine: %s\npeer:   %s\n", record->m_EventData.c_str(), peer.c_str());
        Require(record->m_EventData == peer, "the envelope differs from the peer's");
        record->Release();
    }

    // The one warning at the queue's bound stays out of the timing's output.
    const LogEntryHandler previous = GetLogEntryHandler();
    SetLogEntryHandler(&LogNothing);
    PersistentValues values;
    PendingOnlyClient* client = TAVLO_NEW(PendingOnlyClient, kMemCloudService)(values);
    TavloAnalytics* service = TAVLO_NEW(TavloAnalytics, kMemCloudService)(*client, values);
    service->RegisterGlobalCallbacks();
    service->SetClock(&FixedClock);
    // The hourly limit stays out of the way: the count is still kept and checked.
    client->GetConfigHandler().ConfigChanged(
        TavloStr(R"({"analytics":{"events":{"custom_event":{"max_event_per_hour":4000000000}}}})"));
    Require(service->GetConfig().value.events.custom_event.max_event_per_hour == 4000000000u,
            "the server's limits were not taken");
    for (size_t i = 0; i < BaseTavloConnectClient::kMaxPendingEvents; ++i)
    {
        UserCustomEvent event(TavloStr("level_complete"));
        FillEvent(event, int(i));
        Require(service->SendCustomEvent(event) == 0, "an event was refused while filling");
    }
    Require(client->GetPendingEventCount() == BaseTavloConnectClient::kMaxPendingEvents, "the queue is not full");
    int level = 0;
    uint32_t refused = 0;
    for (auto _ : state)
    {
        UserCustomEvent event(TavloStr("level_complete"));
        FillEvent(event, level++);
        refused += service->SendCustomEvent(event);
    }
    Require(refused == 0, "events were refused");
    Require(client->GetPendingEventCount() == BaseTavloConnectClient::kMaxPendingEvents, "the queue left its bound");
    service->Release();
    client->Release();
    SetLogEntryHandler(previous);
    state.SetItemsProcessed(state.iterations());
}

void BM_AnalyticsCustomEvent_RapidJsonDeque(benchmark::State& state)
{
    std::deque<std::unique_ptr<PeerRecord>> queue;
    uint64_t now = kTimestamp;
    int level = 0;
    for (size_t i = 0; i < BaseTavloConnectClient::kMaxPendingEvents; ++i)
    {
        auto record = std::make_unique<PeerRecord>();
        Require(PeerEnvelope(now++, level++, record->data), "the peer refused an event");
        queue.push_back(std::move(record));
    }
    uint64_t sentThisHour = 0;
    for (auto _ : state)
    {
        auto record = std::make_unique<PeerRecord>();
        if (!PeerEnvelope(now++, level++, record->data) || ++sentThisHour > 4000000000u)
            continue;
        record->flags = 1;
        queue.push_back(std::move(record));
        queue.pop_front();
        benchmark::DoNotOptimize(queue.back().get());
    }
    Require(queue.size() == BaseTavloConnectClient::kMaxPendingEvents, "the peer queue left its bound");
    state.SetItemsProcessed(state.iterations());
}
} // namespace

BENCHMARK(BM_AnalyticsCustomEvent_Engine);
BENCHMARK(BM_AnalyticsCustomEvent_RapidJsonDeque);

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The engine also keeps the hourly count in the saved values, reads the clock, takes the queue's
// lock and keeps its byte count.
BENCHMARK_COMPARE("BM_AnalyticsCustomEvent_Engine", "BM_AnalyticsCustomEvent_RapidJsonDeque", "");

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}
