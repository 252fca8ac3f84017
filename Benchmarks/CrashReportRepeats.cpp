// Exceptions that a game logs over and over, as the crash-report handler takes them on the logging
// thread: a key of the message's first 255 bytes and the trace's first 4,096, its cache looked up
// under the handler's recursive lock and the repeat counted; every 5,000 the cache is flushed (as a
// session pause does) and the next occurrence is new again. Eight distinct exceptions of a 120-byte
// message and a 3 KB trace take turns. Beside it a std::unordered_map keyed by the same cut texts
// (std::hash over a joined std::string) under a std::recursive_mutex, with the same flushes. Before
// timing both must hold the same entries for a sequence that differs only past the cut lengths.
// Without the web-request system the handler's reports go nowhere: only the bookkeeping is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Telemetry/CrashReporting/CrashReportHandler.h"
#include "Runtime/Web/TavloWebRequestManager.h"

using TavloEngine::CrashReporting::CrashReportEvent;
using TavloEngine::CrashReporting::CrashReportHandler;

namespace
{
const int kDistinct = 8;
const int kFlushEvery = 5000;

void Require(bool condition, const char* what)
{
    if (!condition)
    {
        fprintf(stderr, "CrashReportRepeats benchmark: %s\n", what);
        abort();
    }
}

struct Logged
{
    TavloStr message;
    TavloStr trace;
};

std::vector<Logged> MakeExceptions()
{
    std::vector<Logged> logged;
    for (int i = 0; i < kDistinct; ++i)
    {
        std::string message = "NullReferenceException: Object reference not set to an instance of an object " +
                              std::to_string(i) + " (at the enemy spawner's wave table)";
        message.resize(120, '.');
        std::string trace;
        while (trace.size() < 3000)
            trace += "Game.EnemySpawner.SpawnWave (System.Int32 wave) [0x0002a] in <filename unknown>:0\n";
        trace += std::to_string(i);
        logged.push_back({TavloStr(message.c_str(), message.size()), TavloStr(trace.c_str(), trace.size())});
    }
    return logged;
}

class PeerCache
{
public:
    void HandleLog(const TavloStr& message, const TavloStr& trace, int logType)
    {
        if (logType != CrashReportHandler::kLogTypeException)
            return;
        std::string key(message.data(), std::min(message.size(), CrashReportEvent::kKeyMessageLength));
        key += '\0';
        key.append(trace.data(), std::min(trace.size(), CrashReportEvent::kKeyStackTraceLength));
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        ++m_Counts[key];
    }
    void Flush()
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        m_Counts.clear();
    }
    size_t Size() const { return m_Counts.size(); }

private:
    std::recursive_mutex m_Mutex;
    std::unordered_map<std::string, uint32_t> m_Counts;
};

// Texts that differ only past the key's cut lengths count as one exception on both sides; warnings
// never count.
void CheckBothAgree()
{
    Require(!TavloWebRequestManager::IsInitialized(), "web requests are up: reports would be posted");
    const std::string head(255, 'm');
    const std::string trace(4096, 't');
    const Logged sequence[] = {
        {TavloStr((head + "a").c_str()), TavloStr("short")},
        {TavloStr((head + "b").c_str()), TavloStr("short")},
        {TavloStr("short"), TavloStr((trace + "x").c_str())},
        {TavloStr("short"), TavloStr((trace + "y").c_str())},
        {TavloStr("short"), TavloStr("other")},
    };
    CrashReportHandler handler(TavloStr("http://127.0.0.1:9/crash"), TavloStr("project"));
    PeerCache peer;
    for (const Logged& logged : sequence)
    {
        handler.HandleLog(logged.message, logged.trace, CrashReportHandler::kLogTypeException);
        peer.HandleLog(logged.message, logged.trace, CrashReportHandler::kLogTypeException);
        handler.HandleLog(logged.message, logged.trace, 2);
        peer.HandleLog(logged.message, logged.trace, 2);
    }
    Require(handler.GetCachedCount() == 3 && peer.Size() == 3, "the two caches hold different exceptions");
}

void BM_CrashReportRepeats_Engine(benchmark::State& state)
{
    const std::vector<Logged> logged = MakeExceptions();
    CrashReportHandler handler(TavloStr("http://127.0.0.1:9/crash"), TavloStr("project"));
    int next = 0;
    for (auto _ : state)
    {
        const Logged& one = logged[size_t(next % kDistinct)];
        handler.HandleLog(one.message, one.trace, CrashReportHandler::kLogTypeException);
        if (++next == kFlushEvery)
        {
            next = 0;
            benchmark::DoNotOptimize(handler.FlushReports());
        }
    }
    Require(handler.IsOpen(), "the handler closed: repeats were not flushed");
    Require(handler.GetCachedCount() <= size_t(kDistinct), "the cache holds more than the exceptions logged");
    state.SetItemsProcessed(state.iterations());
}

void BM_CrashReportRepeats_UnorderedMap(benchmark::State& state)
{
    const std::vector<Logged> logged = MakeExceptions();
    PeerCache peer;
    int next = 0;
    for (auto _ : state)
    {
        const Logged& one = logged[size_t(next % kDistinct)];
        peer.HandleLog(one.message, one.trace, CrashReportHandler::kLogTypeException);
        if (++next == kFlushEvery)
        {
            next = 0;
            peer.Flush();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
} // namespace

BENCHMARK(BM_CrashReportRepeats_Engine);
BENCHMARK(BM_CrashReportRepeats_UnorderedMap);

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The engine hashes with SpookyHash into a sorted map of 128-bit keys; the peer copies the cut
// texts into a joined key and hashes that.
BENCHMARK_COMPARE("BM_CrashReportRepeats_Engine", "BM_CrashReportRepeats_UnorderedMap", "");

int main(int argc, char** argv)
{
    RuntimeInitialize();
    CheckBothAgree();
    return RunCheckedBenchmarks(argc, argv);
}
