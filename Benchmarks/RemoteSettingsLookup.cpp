// The values a game's server sets, as scripts read them: a "prefs" object of 64 members (16 each of
// integers, floating-point numbers, booleans and strings) held by the remote settings and looked up
// through their typed calls, beside the same lookups on RapidJSON's own Document of that document
// (FindMember with the same type rules: another type gives the default). A second pair times a
// document's arrival: the remote settings parse it, replace their set and notify, RapidJSON only
// parses.
// Every lookup must answer the same on both sides before anything is timed.
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Runtime/Objects/BackgroundJobQueue.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Telemetry/Connect/RemoteSettings.h"
#include "Runtime/Web/JSONRead.h"

using TavloEngine::Connect::RemoteSettings;

namespace
{
const int kPerType = 16;

void Require(bool condition, const char* what)
{
    if (!condition)
    {
        fprintf(stderr, "RemoteSettingsLookup benchmark: %s\n", what);
        abort();
    }
}

struct Lookup
{
    std::string key;
    int type; // 0 int, 1 float, 2 bool, 3 string
};

std::string MakeDocument()
{
    std::string text = R"({"connect":{"enabled":true},"prefs":{)";
    for (int i = 0; i < kPerType; ++i)
    {
        if (i != 0)
            text += ",";
        text += "\"level_" + std::to_string(i) + "\":" + std::to_string(i * 7 - 20);
        text += ",\"speed_" + std::to_string(i) + "\":" + std::to_string(i) + ".25";
        text += ",\"flag_" + std::to_string(i) + "\":" + (i % 2 == 0 ? "true" : "false");
        text += ",\"title_" + std::to_string(i) + "\":\"Stage " + std::to_string(i) + " of the long road\"";
    }
    return text + "}}";
}

// Every key once with its own type, then every key with the next type (the default comes back).
std::vector<Lookup> MakeLookups()
{
    std::vector<Lookup> lookups;
    const char* prefixes[] = {"level_", "speed_", "flag_", "title_"};
    for (int shift = 0; shift < 2; ++shift)
        for (int i = 0; i < kPerType; ++i)
            for (int type = 0; type < 4; ++type)
                lookups.push_back({prefixes[type] + std::to_string(i), (type + shift) % 4});
    return lookups;
}

// What one lookup answers, folded into a number so both sides can be compared and kept alive.
struct Answers
{
    int64_t ints = 0;
    double floats = 0;
    int bools = 0;
    size_t textBytes = 0;
    bool operator==(const Answers& other) const
    {
        return ints == other.ints && floats == other.floats && bools == other.bools && textBytes == other.textBytes;
    }
};

const std::string kDefaultText = "none";

void EngineLookups(RemoteSettings& settings, const std::vector<Lookup>& lookups, Answers& answers)
{
    for (const Lookup& lookup : lookups)
    {
        switch (lookup.type)
        {
        case 0:
            answers.ints += settings.GetInt(lookup.key, -1);
            break;
        case 1:
            answers.floats += settings.GetFloat(lookup.key, -1.0f);
            break;
        case 2:
            answers.bools += settings.GetBool(lookup.key, false) ? 1 : 0;
            break;
        default:
            answers.textBytes += settings.GetString(lookup.key, kDefaultText).size();
            break;
        }
    }
}

void PeerLookups(const rapidjson::Value& prefs, const std::vector<Lookup>& lookups, Answers& answers)
{
    for (const Lookup& lookup : lookups)
    {
        const auto found =
            prefs.FindMember(rapidjson::StringRef(lookup.key.data(), rapidjson::SizeType(lookup.key.size())));
        const rapidjson::Value* value = found != prefs.MemberEnd() ? &found->value : nullptr;
        switch (lookup.type)
        {
        case 0:
            answers.ints += value != nullptr && value->IsInt() ? value->GetInt() : -1;
            break;
        case 1:
            answers.floats +=
                value != nullptr && value->IsDouble() && !value->IsInt() ? float(value->GetDouble()) : -1.0f;
            break;
        case 2:
            answers.bools += value != nullptr && value->IsBool() && value->GetBool() ? 1 : 0;
            break;
        default:
            answers.textBytes += value != nullptr && value->IsString()
                                     ? std::string(value->GetString(), value->GetStringLength()).size()
                                     : kDefaultText.size();
            break;
        }
    }
}

// No scripts run here: the main thread's notification of the new set reaches nobody.
void NotifyNobody()
{
}

// A document's arrival as the player has it: read, replaced, and the main thread's notification run.
void Apply(RemoteSettings& settings, const std::string& document)
{
    JSONRead reader(document.c_str(), kNoTransferInstructionFlags);
    settings.SetJSON(reader);
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
}

void CheckBothAgree()
{
    const std::string document = MakeDocument();
    const std::vector<Lookup> lookups = MakeLookups();
    RemoteSettings settings;
    Apply(settings, document);
    Require(settings.GetCount() == size_t(4 * kPerType), "the settings do not hold every member");
    rapidjson::Document peer;
    peer.Parse(document.c_str());
    Require(!peer.HasParseError() && peer["prefs"].IsObject(), "the peer cannot read the document");
    Answers engine, other;
    EngineLookups(settings, lookups, engine);
    PeerLookups(peer["prefs"], lookups, other);
    Require(engine == other, "the lookups answer differently");
    Require(engine.ints != 0 && engine.bools == kPerType / 2 && engine.textBytes > 0, "the answers are empty");
}

void BM_RemoteSettingsLookup_Engine(benchmark::State& state)
{
    const std::vector<Lookup> lookups = MakeLookups();
    RemoteSettings settings;
    Apply(settings, MakeDocument());
    Answers answers;
    for (auto _ : state)
    {
        EngineLookups(settings, lookups, answers);
        benchmark::DoNotOptimize(answers);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(lookups.size()));
}

void BM_RemoteSettingsLookup_RapidJSON(benchmark::State& state)
{
    const std::vector<Lookup> lookups = MakeLookups();
    rapidjson::Document peer;
    peer.Parse(MakeDocument().c_str());
    const rapidjson::Value& prefs = peer["prefs"];
    Answers answers;
    for (auto _ : state)
    {
        PeerLookups(prefs, lookups, answers);
        benchmark::DoNotOptimize(answers);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(lookups.size()));
}

void BM_RemoteSettingsApply_Engine(benchmark::State& state)
{
    const std::string document = MakeDocument();
    RemoteSettings settings;
    for (auto _ : state)
    {
        Apply(settings, document);
        benchmark::DoNotOptimize(settings.GetCount());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(document.size()));
}

void BM_RemoteSettingsApply_RapidJSON(benchmark::State& state)
{
    const std::string document = MakeDocument();
    for (auto _ : state)
    {
        rapidjson::Document peer;
        peer.Parse(document.c_str());
        benchmark::DoNotOptimize(peer["prefs"].MemberCount());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(document.size()));
}
} // namespace

BENCHMARK(BM_RemoteSettingsLookup_Engine);
BENCHMARK(BM_RemoteSettingsLookup_RapidJSON);
BENCHMARK(BM_RemoteSettingsApply_Engine);
BENCHMARK(BM_RemoteSettingsApply_RapidJSON);

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The settings take a lock per lookup and search a sorted map; the peer scans its members.
BENCHMARK_COMPARE("BM_RemoteSettingsLookup_Engine", "BM_RemoteSettingsLookup_RapidJSON", "");
// The settings also copy every member into their own set.
BENCHMARK_COMPARE("BM_RemoteSettingsApply_Engine", "BM_RemoteSettingsApply_RapidJSON", "");

int main(int argc, char** argv)
{
    RuntimeInitialize();
    RemoteSettings::SetUpdateNotifierForTests(&NotifyNobody);
    CheckBothAgree();
    return RunCheckedBenchmarks(argc, argv);
}
