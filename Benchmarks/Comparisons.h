#pragma once
// The comparisons a benchmark program makes, named in the program itself so that tools/bench --all
// builds its table of ratios from the program's own output instead of from a hand-kept list.
//
// Each comparison becomes one custom-context entry of the run, which the JSON output carries:
//   key   "compare <engine run> | <peer run>", with " | <counter>" after it when a counter is named
//         (so that two counters of the same two runs are two entries)
//   value "<aim>|<measure>"
// The runs are named as the program names them (what --benchmark_list_tests prints, for example
// "BM_Queue_Engine/real_time/threads:8"). The ratio is the engine's time over the peer's, per
// iteration (real time for runs timed in real time, CPU time otherwise), or the engine's counter
// over the peer's when a counter is named. The aim is "" (none stated), "<=X" (the ratio at most X)
// or ">=X" (the engine's speed at least X times the peer's, that is the ratio at most 1/X).
//
// Registration happens in static initialisers, before the benchmark library reads its flags.
#include <benchmark/benchmark.h>

#include <string>

namespace bench
{
inline bool RegisterComparison(const char* engine, const char* peer, const char* aim, const char* counter)
{
    std::string key = std::string("compare ") + engine + " | " + peer;
    if (*counter != '\0')
        key += std::string(" | ") + counter;
    benchmark::AddCustomContext(key, std::string(aim) + "|" + counter);
    return true;
}
} // namespace bench

#define BENCH_COMPARISON_CONCAT2(a, b) a##b
#define BENCH_COMPARISON_CONCAT(a, b) BENCH_COMPARISON_CONCAT2(a, b)

// BENCHMARK_COMPARE("BM_Engine", "BM_Peer", "<=1.0"): the engine's time per iteration beside the peer's.
#define BENCHMARK_COMPARE(engine, peer, aim)                                                                       \
    static const bool BENCH_COMPARISON_CONCAT(s_Comparison, __LINE__) [[maybe_unused]] =                          \
        ::bench::RegisterComparison(engine, peer, aim, "")

// BENCHMARK_COMPARE_COUNTER("BM_Engine/60", "BM_Peer/60", "p99_us", "<=1.0"): a user counter of the two
// runs instead of their time (lower is better, as for times).
#define BENCHMARK_COMPARE_COUNTER(engine, peer, counter, aim)                                                      \
    static const bool BENCH_COMPARISON_CONCAT(s_Comparison, __LINE__) [[maybe_unused]] =                          \
        ::bench::RegisterComparison(engine, peer, aim, counter)
