// Managed strings to engine strings: MonoStringToCpp beside the runtime's own conversion
// (mono_string_to_utf8, then g_free) on the same strings, after checking both give the same bytes.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/ProgramFolder.h"
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Tests/Support/ManagedRuntimeFiles.h"

namespace
{
bool StartRuntime()
{
    static const bool started = []
    {
        const std::string folder = MakeProgramFolder("/tmp/ManagedStringsXXXXXX");
        if (folder.empty())
            return false;
        const std::string data = folder + "/Data";
        if (!InstallManagedRuntime(data, true))
            return false;
        char name[] = "ManagedStrings";
        char* argv[] = {name, nullptr};
        return LoadMonoLibrary({data + "/Managed", data + "/Mono"}, data + "/Mono/etc", data + "/Mono", 1, argv, false);
    }();
    return started;
}

MonoString* MakeString(int units, bool ascii)
{
    std::string text;
    for (int i = 0; i < units; ++i)
        text += static_cast<char>('a' + i % 26);
    if (!ascii)
        text.replace(text.size() - 1, 1, "\xC3\xA9");
    return MonoStringNew(text);
}

std::string RuntimeConversion(MonoString* string)
{
    using ToUtf8 = char* (*)(MonoString*);
    using Free = void (*)(void*);
    static const ToUtf8 toUtf8 = reinterpret_cast<ToUtf8>(GetMonoFunctionAddress("mono_string_to_utf8"));
    static const Free release = reinterpret_cast<Free>(GetMonoFunctionAddress("g_free"));
    char* text = toUtf8(string);
    std::string result(text);
    release(text);
    return result;
}

void Prepare(benchmark::State& state, MonoString*& string)
{
    if (!StartRuntime())
    {
        state.SkipWithError("the runtime did not start");
        return;
    }
    string = MakeString(static_cast<int>(state.range(0)), state.range(1) != 0);
    if (MonoStringToCpp(string) != RuntimeConversion(string))
        state.SkipWithError("the conversions disagree");
}

void BM_MonoStringToCpp(benchmark::State& state)
{
    MonoString* string = nullptr;
    Prepare(state, string);
    for (auto _ : state)
        benchmark::DoNotOptimize(MonoStringToCpp(string));
}

void BM_RuntimeToUtf8AndFree(benchmark::State& state)
{
    MonoString* string = nullptr;
    Prepare(state, string);
    for (auto _ : state)
        benchmark::DoNotOptimize(RuntimeConversion(string));
}

// Units, ASCII (1) or ending in U+00E9 (0).
#define STRING_CASES Args({8, 1})->Args({64, 1})->Args({256, 1})->Args({257, 1})->Args({64, 0})
BENCHMARK(BM_MonoStringToCpp)->STRING_CASES;
BENCHMARK(BM_RuntimeToUtf8AndFree)->STRING_CASES;
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The same conversion of the same strings: at or better than the runtime's own.
BENCHMARK_COMPARE("BM_MonoStringToCpp", "BM_RuntimeToUtf8AndFree", "<=1.0");
