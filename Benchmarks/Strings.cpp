// Format beside snprintf and fmt::format_to; core::string beside std::string.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdio>
#include <string>

#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Core/Strings/StringFormat.h"

#if HAVE_FMT
#include <fmt/format.h>
#endif

namespace
{
const char kName[] = "PlayerCharacter";
const int kCount = 1204;
const double kSeconds = 0.318;

// The reference text for the other formatters: Object 'PlayerCharacter' #1204 took 0.318 s. Its 43
// characters fit the buffer, so n is the true length; snprintf returns the untruncated length, so
// a longer text would need a larger buffer. Returning a std::string puts the making of an owned
// string into the peer's time.
std::string WithSnprintf()
{
    char buffer[256];
    const int n = snprintf(buffer, sizeof(buffer), "Object '%s' #%d took %.3f s", kName, kCount, kSeconds);
    return std::string(buffer, size_t(n));
}

void BM_Format(benchmark::State& state)
{
    // Checked once before timing, so a formatter that gives another text is reported as an error
    // instead of a time.
    if (Format("Object '%s' #%d took %.3f s", kName, kCount, kSeconds) != WithSnprintf())
    {
        state.SkipWithError("Format differs from snprintf");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Format("Object '%s' #%d took %.3f s", kName, kCount, kSeconds));
}
BENCHMARK(BM_Format);

void BM_FormatString(benchmark::State& state)
{
    // Goes through c_str and std::string to be comparable with the reference; the timed loop
    // leaves that conversion out.
    if (std::string(FormatString("Object '%s' #%d took %.3f s", kName, kCount, kSeconds).c_str()) != WithSnprintf())
    {
        state.SkipWithError("FormatString differs from snprintf");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(FormatString("Object '%s' #%d took %.3f s", kName, kCount, kSeconds));
}
BENCHMARK(BM_FormatString);

void BM_Snprintf(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(WithSnprintf());
}
BENCHMARK(BM_Snprintf);

#if HAVE_FMT
void BM_FmtFormatTo(benchmark::State& state)
{
    fmt::memory_buffer check;
    fmt::format_to(std::back_inserter(check), "Object '{}' #{} took {:.3f} s", kName, kCount, kSeconds);
    if (fmt::to_string(check) != WithSnprintf())
    {
        state.SkipWithError("fmt differs from snprintf");
        return;
    }
    for (auto _ : state)
    {
        fmt::memory_buffer out;
        fmt::format_to(std::back_inserter(out), "Object '{}' #{} took {:.3f} s", kName, kCount, kSeconds);
        // Makes a std::string from the buffer, as WithSnprintf does, so that both peers end with
        // an owned string.
        benchmark::DoNotOptimize(std::string(out.data(), out.size()));
    }
}
BENCHMARK(BM_FmtFormatTo);
#endif

// Build a path-like text from short pieces, then search it.
template<typename StringType>
size_t AppendAndFind()
{
    // Starts empty and grows by 16 characters a round to 1024, so the time includes whatever
    // growing the string costs.
    StringType text;
    for (int i = 0; i < 64; ++i)
    {
        text += "Assets/";
        text += 'a' + char(i % 26);
        text += ".prefab;";
    }
    // Folds three results into one number that both string types must agree on: size 1024, the
    // first z.prefab at 25 * 16 + 7 = 407 and the last Assets/ at 63 * 16 = 1008, together 2439.
    return text.size() + text.find("z.prefab") + text.rfind("Assets/");
}

template<typename StringType>
void BM_AppendAndFind(benchmark::State& state)
{
    // Each instantiation compares both string types, whichever of them it times.
    if (AppendAndFind<core::string>() != AppendAndFind<std::string>())
    {
        state.SkipWithError("core::string and std::string disagree");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(AppendAndFind<StringType>());
}
BENCHMARK(BM_AppendAndFind<core::string>);
BENCHMARK(BM_AppendAndFind<std::string>);

// Copies of short (embedded) and long texts, and ordering.
template<typename StringType>
int CopyAndCompare(const char* a, const char* b)
{
    StringType x(a);
    StringType y(b);
    // Copy construction first, then assignment over an existing value, so both ways of copying are
    // timed.
    StringType copy(x);
    copy = y;
    // Uses just the sign of compare, as its magnitude may differ between implementations. For
    // Player and Enemy the copy sorts first (1), the texts differ (0) and the size is 5, so the
    // result is 6.
    return (copy.compare(x) < 0 ? 1 : 0) + (x.compare(y) == 0 ? 2 : 0) + int(copy.size());
}

template<typename StringType>
void BM_CopyShort(benchmark::State& state)
{
    if (CopyAndCompare<core::string>("Player", "Enemy") != CopyAndCompare<std::string>("Player", "Enemy"))
    {
        state.SkipWithError("core::string and std::string disagree");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(CopyAndCompare<StringType>("Player", "Enemy"));
}
BENCHMARK(BM_CopyShort<core::string>);
BENCHMARK(BM_CopyShort<std::string>);

template<typename StringType>
void BM_CopyLong(benchmark::State& state)
{
    // 49 and 47 characters, too long for the embedded storage of the common std::string
    // implementations. The result is 1 + 0 + 47 = 48.
    const char* a = "Assets/Characters/Player/Materials/PlayerBody.mat";
    const char* b = "Assets/Characters/Enemy/Materials/EnemyBody.mat";
    if (CopyAndCompare<core::string>(a, b) != CopyAndCompare<std::string>(a, b))
    {
        state.SkipWithError("core::string and std::string disagree");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(CopyAndCompare<StringType>(a, b));
}
BENCHMARK(BM_CopyLong<core::string>);
BENCHMARK(BM_CopyLong<std::string>);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_Format", "BM_Snprintf", "<=1.0");
// The same text made, copied and searched on both sides: at or better than the peers.
BENCHMARK_COMPARE("BM_Format", "BM_FmtFormatTo", "<=1.0");
// An aim of 1.0 leaves no margin: the engine's run may take no longer than its peer's.
BENCHMARK_COMPARE("BM_FormatString", "BM_Snprintf", "<=1.0");
BENCHMARK_COMPARE("BM_AppendAndFind<core::string>", "BM_AppendAndFind<std::string>", "<=1.0");
BENCHMARK_COMPARE("BM_CopyShort<core::string>", "BM_CopyShort<std::string>", "<=1.0");
BENCHMARK_COMPARE("BM_CopyLong<core::string>", "BM_CopyLong<std::string>", "<=1.0");
