// The culling group's index query over 100,000 spheres, for each query option, beside std::copy_if
// over the same state bytes with the same predicate. Each checks that its answer agrees with the
// peer's before it times anything.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Lighting/CullingGroup.h"

namespace
{
const int kSpheres = 100000;

// Members build on one another: the constructor fills spheres before handing its pointer to group,
// culls once, then copies the results into states, which the peer reads.
struct QueryScene
{
    std::vector<Vector4f> spheres;
    CullingGroup group;
    std::vector<uint8_t> states;
    std::vector<int> indices;

    QueryScene()
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> coordinate(-100.0F, 100.0F);
        for (int i = 0; i < kSpheres; ++i)
            spheres.push_back(Vector4f(coordinate(random), coordinate(random), coordinate(random), 1.0F));
        group.SetBoundingSpheres(spheres.data(), uint32_t(spheres.size()), CullingGroup::kNoHandle);
        const float distances[] = {40.0F, 80.0F, 120.0F};
        group.SetBoundingDistances(distances, 3);
        // Only x > 0 is inside: about half the spheres are visible, spread over the bands.
        if (!JobQueueCreated())
            CreateJobQueue("Job", "Worker", 1);
        const int32_t camera = 1;
        // The cull below passes this same camera id. It must run before the states are copied,
        // since the peer tests those copied bytes.
        group.SetTargetCamera(camera);
        const Plane plane(1, 0, 0, 0);
        CullingGroupManager::CullAndSendEvents(camera, &plane, 1);
        for (int i = 0; i < kSpheres; ++i)
            states.push_back(group.GetCullState(i));
        // Ascending sphere numbers 0 to kSpheres - 1. std::copy_if keeps input order, so the
        // peer's answer is ascending too.
        indices.resize(kSpheres);
        std::iota(indices.begin(), indices.end(), 0);
    }
};

// Built on the first call and shared by both benchmarks. CheckAgreement makes that call, so the
// setup stays out of the timed loops.
QueryScene& Scene()
{
    static QueryScene scene;
    return scene;
}

// Bit 1 of options drops the visibility test and bit 2 the distance test, so 0 needs both and 3
// keeps every sphere. For visible = true and distance = 1, state 0x81 passes with options 0, while
// 0x82 (visible, band 2) passes only with 2 or 3. out needs room for kSpheres entries, and the
// count written is returned.
int PeerQuery(const QueryScene& scene, bool visible, int distance, int options, int* out)
{
    const uint8_t* states = scene.states.data();
    int* end = std::copy_if(scene.indices.begin(), scene.indices.end(), out,
                            [=](int i)
                            {
                                const uint8_t state = states[i];
                                return ((options & 1) != 0 || ((state & 0x80) != 0) == visible) &&
                                       ((options & 2) != 0 || (state & 0x7F) == distance);
                            });
    return int(end - out);
}

// Counts are compared first, then the indices in order, so the same spheres in another order also
// fail. A mismatch aborts the whole program, leaving no timing to report.
void CheckAgreement(int options)
{
    QueryScene& scene = Scene();
    std::vector<int> a(kSpheres), b(kSpheres);
    const int engine = scene.group.QueryIndices(true, 1, options, a.data(), 0, kSpheres);
    const int peer = PeerQuery(scene, true, 1, options, b.data());
    if (engine != peer || !std::equal(a.begin(), a.begin() + engine, b.begin()))
    {
        std::fprintf(stderr, "query answers differ for options %d\n", options);
        std::abort();
    }
}

void BM_CullingGroupQuery_Engine(benchmark::State& state)
{
    const int options = int(state.range(0));
    CheckAgreement(options);
    QueryScene& scene = Scene();
    // Sized for the largest answer, which options 3 gives, and allocated once outside the timing.
    std::vector<int> result(kSpheres);
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.group.QueryIndices(true, 1, options, result.data(), 0, kSpheres));
}
BENCHMARK(BM_CullingGroupQuery_Engine)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

void BM_CullingGroupQuery_CopyIf(benchmark::State& state)
{
    const int options = int(state.range(0));
    CheckAgreement(options);
    QueryScene& scene = Scene();
    std::vector<int> result(kSpheres);
    for (auto _ : state)
        benchmark::DoNotOptimize(PeerQuery(scene, true, 1, options, result.data()));
}
BENCHMARK(BM_CullingGroupQuery_CopyIf)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

// The suffix is the Arg value, so each pair compares runs with the same options.
BENCHMARK_COMPARE("BM_CullingGroupQuery_Engine/0", "BM_CullingGroupQuery_CopyIf/0", "<=1.0");
BENCHMARK_COMPARE("BM_CullingGroupQuery_Engine/1", "BM_CullingGroupQuery_CopyIf/1", "<=1.0");
BENCHMARK_COMPARE("BM_CullingGroupQuery_Engine/2", "BM_CullingGroupQuery_CopyIf/2", "<=1.0");
BENCHMARK_COMPARE("BM_CullingGroupQuery_Engine/3", "BM_CullingGroupQuery_CopyIf/3", "<=1.0");
} // namespace
