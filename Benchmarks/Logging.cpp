// Console lines per second written by DebugStringToFile into a log file, beside fprintf and a
// flush per line into another file (the same work: one formatted write and one flush per line).
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
struct LogFiles
{
    LogFiles()
    {
        char engineTemplate[] = "/tmp/tavlo-log-bench-XXXXXX";
        char peerTemplate[] = "/tmp/tavlo-log-bench-XXXXXX";
        const int e = mkstemp(engineTemplate);
        const int p = mkstemp(peerTemplate);
        enginePath = engineTemplate;
        peerPath = peerTemplate;
        engine = fdopen(e, "w+");
        peer = fdopen(p, "w+");
    }
    ~LogFiles()
    {
        fclose(engine);
        fclose(peer);
        unlink(enginePath.c_str());
        unlink(peerPath.c_str());
    }
    std::string enginePath, peerPath;
    FILE* engine;
    FILE* peer;
};

const char kMessage[] = "Loaded scene 'Level 3' with 1204 objects in 0.318 seconds";

std::string ReadAll(FILE* file)
{
    fflush(file);
    std::string text;
    rewind(file);
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), file)) != 0)
        text.append(buffer, n);
    return text;
}

// The console file is set directly: redirecting standard output would take the benchmark's report.
bool SameOutput(uint32_t mode)
{
    LogFiles files;
    SetConsoleFile(files.engine);
    for (int i = 0; i < 3; ++i)
        DebugStringToFile(kMessage, 0, "", 42, mode);
    for (int i = 0; i < 3; ++i)
    {
        if (mode == kLogModeLog)
            fprintf(files.peer, "%s\n", kMessage);
        else
            fprintf(files.peer, "%s %s(%sFilename: %s Line: %i)%s", std::string(kMessage).append("\n").c_str(), "\n", "",
                    "", 42, "\n\n");
        fflush(files.peer);
    }
    SetConsoleFile(nullptr);
    return ReadAll(files.engine) == ReadAll(files.peer);
}

void BM_DebugStringToFile(benchmark::State& state, uint32_t mode)
{
    if (!SameOutput(mode))
    {
        state.SkipWithError("the engine's log line differs from the peer's");
        return;
    }
    LogFiles files;
    SetConsoleFile(files.engine);
    for (auto _ : state)
        DebugStringToFile(kMessage, 0, "", 42, mode);
    SetConsoleFile(nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_FprintfFlush(benchmark::State& state, uint32_t mode)
{
    LogFiles files;
    const std::string withTrace = std::string(kMessage).append("\n");
    for (auto _ : state)
    {
        if (mode == kLogModeLog)
            fprintf(files.peer, "%s\n", kMessage);
        else
            fprintf(files.peer, "%s %s(%sFilename: %s Line: %i)%s", withTrace.c_str(), "\n", "", "", 42, "\n\n");
        fflush(files.peer);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
} // namespace

BENCHMARK_CAPTURE(BM_DebugStringToFile, LogLine, kLogModeLog);
BENCHMARK_CAPTURE(BM_FprintfFlush, LogLine, kLogModeLog);
BENCHMARK_CAPTURE(BM_DebugStringToFile, ErrorLine, kLogModeError);
BENCHMARK_CAPTURE(BM_FprintfFlush, ErrorLine, kLogModeError);

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The same formatted write and flush per line: at or better than the peer.
BENCHMARK_COMPARE("BM_DebugStringToFile", "BM_FprintfFlush", "<=1.0");
