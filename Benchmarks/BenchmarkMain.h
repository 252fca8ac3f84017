#pragma once
// The main() of a benchmark program that checks before it times: the program starts what its
// scenes need, then hands its checks and its arguments here. The checks run in their order and the
// first that fails ends the program with status 1 before anything is timed (nothing after it runs:
// a later check may rely on what an earlier one proved); with every check passed the benchmark
// library runs what the command line selects. Programs with nothing to start or check use the
// library's own main instead.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>

#include "Runtime/Player/RuntimeInitialize.h"

// One check made before timing: whether the engine's and the peer's (or the reference's) answers
// agree, and the line printed to stderr when they do not. A check that prints its own finding
// leaves the line null.
struct BenchmarkCheck
{
    bool (*passes)();
    const char* failure = nullptr;
};

// Runs the checks, then the selected benchmarks; returns main's status (1 for a failed check or an
// argument the library does not take, else 0). What the program started it stops itself after.
inline int RunCheckedBenchmarks(int argc, char** argv, std::initializer_list<BenchmarkCheck> checks = {})
{
    for (const BenchmarkCheck& check : checks)
        if (!check.passes())
        {
            if (check.failure != nullptr)
                fprintf(stderr, "%s\n", check.failure);
            return 1;
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The same after the engine's runtime is started (the memory manager, the file system and the
// ordered initialisers), which is all most programs with a main of their own need first.
inline int RunEngineBenchmarks(int argc, char** argv, std::initializer_list<BenchmarkCheck> checks = {})
{
    RuntimeInitialize();
    return RunCheckedBenchmarks(argc, argv, checks);
}
