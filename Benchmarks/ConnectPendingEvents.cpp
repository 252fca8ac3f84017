// The connect client's queue of events waiting for a session, held at its bound: each event is
// stamped, written as its envelope and appended while the oldest is dropped. Beside it the same
// envelope made with RapidJSON's Writer into a record appended to a std::deque of the same bound.
// The two envelopes are checked equal before timing.
#include <benchmark/benchmark.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/PendingOnlyClient.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Telemetry/CloudWebService/CloudServiceEvent.h"
#include "Runtime/Telemetry/Connect/AppEvents.h"
#include "Runtime/Telemetry/Connect/BaseTavloConnectClient.h"
#include "Runtime/Telemetry/Connect/PersistentValues.h"

using TavloEngine::CloudWebService::CloudEventInfo;
using TavloEngine::CloudWebService::CloudServiceHandler;
using TavloEngine::Connect::AppStartEvent;
using TavloEngine::Connect::BaseTavloConnectClient;
using TavloEngine::Connect::PersistentValues;

namespace
{
const uint64_t kTimestamp = 1700000000000ull;

void Require(bool condition, const char* what)
{
    if (!condition)
    {
        fprintf(stderr, "ConnectPendingEvents benchmark: %s\n", what);
        abort();
    }
}

struct PeerRecord
{
    std::string data;
    uint32_t flags = 0;
};

std::string PeerEnvelope(uint64_t timestamp)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("type");
    writer.String("analytics.appStart.v3");
    writer.Key("msg");
    writer.StartObject();
    writer.Key("ts");
    writer.Uint64(timestamp);
    writer.EndObject();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Ends every console line here.
bool LogNothing(LogType, const char*, va_list)
{
    return false;
}

void BM_ConnectPendingEvents_Engine(benchmark::State& state)
{
    AppStartEvent check;
    CloudEventInfo* record = TavloEngine::CloudWebService::MakeCloudEventInfo(check, 3, "analytics", 0, kTimestamp);
    Require(record->m_EventData == PeerEnvelope(kTimestamp), "the envelope differs from the peer's");
    record->Release();

    // The one warning at the bound stays out of the timing's output.
    const LogEntryHandler previous = GetLogEntryHandler();
    SetLogEntryHandler(&LogNothing);
    PersistentValues values;
    PendingOnlyClient* client = TAVLO_NEW(PendingOnlyClient, kMemCloudService)(values);
    for (size_t i = 0; i < BaseTavloConnectClient::kMaxPendingEvents; ++i)
    {
        AppStartEvent event;
        client->QueueEvent(event, "analytics", 3, false);
    }
    Require(client->GetPendingEventCount() == BaseTavloConnectClient::kMaxPendingEvents, "the queue is not full");
    for (auto _ : state)
    {
        AppStartEvent event;
        benchmark::DoNotOptimize(client->QueueEvent(event, "analytics", 3, false));
    }
    Require(client->GetPendingEventCount() == BaseTavloConnectClient::kMaxPendingEvents, "the queue left its bound");
    client->Release();
    SetLogEntryHandler(previous);
    state.SetItemsProcessed(state.iterations());
}

void BM_ConnectPendingEvents_RapidJsonDeque(benchmark::State& state)
{
    std::deque<std::unique_ptr<PeerRecord>> queue;
    uint64_t now = kTimestamp;
    for (size_t i = 0; i < BaseTavloConnectClient::kMaxPendingEvents; ++i)
    {
        auto record = std::make_unique<PeerRecord>();
        record->data = PeerEnvelope(now++);
        queue.push_back(std::move(record));
    }
    for (auto _ : state)
    {
        auto record = std::make_unique<PeerRecord>();
        record->data = PeerEnvelope(now++);
        record->flags = 1;
        queue.push_back(std::move(record));
        queue.pop_front();
        benchmark::DoNotOptimize(queue.back().get());
    }
    Require(queue.size() == BaseTavloConnectClient::kMaxPendingEvents, "the peer queue left its bound");
    state.SetItemsProcessed(state.iterations());
}
} // namespace

BENCHMARK(BM_ConnectPendingEvents_Engine);
BENCHMARK(BM_ConnectPendingEvents_RapidJsonDeque);

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The engine also reads the clock, takes the queue's lock and keeps its byte count.
BENCHMARK_COMPARE("BM_ConnectPendingEvents_Engine", "BM_ConnectPendingEvents_RapidJsonDeque", "");
