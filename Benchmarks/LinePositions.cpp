// A line renderer's SetPositions and GetPositions of 10,000 positions beside memcpy of the same
// bytes. Each checks that the positions came through before it times anything.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Renderers/LineRenderer.h"

namespace
{
const int kPositions = 10000;

struct LineScene
{
    LineRenderer* line = nullptr;
    std::vector<Vector3f> input;
    std::vector<Vector3f> output;

    LineScene() : input(kPositions), output(kPositions)
    {
        // Order matters: the runtime starts, classes are registered, and their types are
        // initialized before Produce makes an object of one of them.
        RuntimeInitialize();
        RegisterAllClasses();
        TypeManager::Get().InitializeAllTypes();
        TypeManager::Get().CallInitializeTypes();
        line = static_cast<LineRenderer*>(
            Object::Produce(TypeOf<LineRenderer>(), 0, kMemBaseObject, kCreateObjectDefault));
        line->Reset();
        // Set once here, so the timed loops work with a count that stays at 10,000.
        line->SetPositionsCount(kPositions);
        // Each position is distinct, so a shifted or repeated one is caught: i = 3 gives (3, 1.5,
        // -3). At i = 0 the z is -0.0, which memcmp tells apart from 0.0, so the check asks for
        // identical bits and not just equal values.
        for (int i = 0; i < kPositions; ++i)
            input[size_t(i)] = Vector3f(float(i), float(i) * 0.5F, -float(i));
        line->SetPositions(input.data(), input.size());
        // The returned count is tested first; the bytes are compared only when all 10,000
        // positions were reported as read.
        if (line->GetPositions(output.data(), output.size()) != size_t(kPositions) ||
            memcmp(input.data(), output.data(), input.size() * sizeof(Vector3f)) != 0)
        {
            std::fprintf(stderr, "the positions did not come through\n");
            // Ends the whole program, not one benchmark, since all three share this scene.
            std::abort();
        }
    }
};

LineScene& Scene()
{
    // Built on the first call, so the engine starts once per process whichever benchmark runs
    // first. Callers fetch it before their loop to keep that cost untimed.
    static LineScene scene;
    return scene;
}

void BM_LinePositions_Set(benchmark::State& state)
{
    LineScene& scene = Scene();
    for (auto _ : state)
    {
        scene.line->SetPositions(scene.input.data(), scene.input.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LinePositions_Set);

void BM_LinePositions_Get(benchmark::State& state)
{
    LineScene& scene = Scene();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(scene.line->GetPositions(scene.output.data(), scene.output.size()));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LinePositions_Get);

void BM_LinePositions_Memcpy(benchmark::State& state)
{
    LineScene& scene = Scene();
    // A separate destination leaves the scene's output array to the Get benchmark.
    std::vector<Vector3f> destination(kPositions);
    for (auto _ : state)
    {
        memcpy(destination.data(), scene.input.data(), scene.input.size() * sizeof(Vector3f));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_LinePositions_Memcpy);

BENCHMARK_COMPARE("BM_LinePositions_Set", "BM_LinePositions_Memcpy", "<=1.2");
BENCHMARK_COMPARE("BM_LinePositions_Get", "BM_LinePositions_Memcpy", "<=1.2");
} // namespace
