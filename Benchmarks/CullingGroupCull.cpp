// The culling jobs of a culling group of 100,000 spheres with three band distances, culled for its
// target camera against six planes, beside tbb::parallel_for over the same spheres with the same
// tests (a sphere's band: how many squared distances lie strictly below its squared distance less
// its squared radius; visible when inside every plane and not past the last band) into the same
// state bytes, with as many threads (one worker and four; the engine's cull makes two jobs a worker
// and two more, TBB steals ranges of 256). The states of the two are compared before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/JobWorkers.h"

#include <cstdio>
#include <random>
#include <vector>

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Lighting/CullingGroup.h"

namespace
{
constexpr int kSpheres = 100000;
constexpr int32_t kCamera = 42;
const float kDistances[] = {5.0F, 15.0F, 40.0F};
const Vector3f kReference(1.0F, 2.0F, 3.0F);
// A box-shaped frustum: |x| < 30, |y| < 25, -20 < z < 50.
const Plane kPlanes[6] = {Plane(1, 0, 0, 30),  Plane(-1, 0, 0, 30), Plane(0, 1, 0, 25),
                          Plane(0, -1, 0, 25), Plane(0, 0, 1, 20),  Plane(0, 0, -1, 50)};

struct SphereScene
{
    std::vector<Vector4f> spheres;
    CullingGroup group;

    SphereScene()
    {
        std::mt19937 random(19);
        std::uniform_real_distribution<float> coordinate(-60.0F, 60.0F), radius(0.0F, 3.0F);
        for (int i = 0; i < kSpheres; ++i)
            spheres.emplace_back(coordinate(random), coordinate(random), coordinate(random), radius(random));
        group.SetTargetCamera(kCamera);
        group.SetBoundingSpheres(spheres.data(), uint32_t(spheres.size()), CullingGroup::kNoHandle);
        group.SetBoundingDistances(kDistances, 3);
        group.SetDistanceReferencePoint(kReference);
    }
};

SphereScene& GetScene()
{
    static SphereScene scene;
    return scene;
}

// What the peer tests against, read at run time as the engine reads it: the planes and the
// group's squared distances.
struct PeerTests
{
    std::vector<Plane> planes;
    std::vector<float> squaredDistances;
    Vector3f reference;
};

const PeerTests& GetPeerTests()
{
    static const PeerTests tests = []
    {
        PeerTests made;
        made.planes.assign(kPlanes, kPlanes + 6);
        made.squaredDistances = GetScene().group.GetSquaredDistances();
        made.reference = GetScene().group.GetEffectiveDistanceReferencePoint();
        return made;
    }();
    return tests;
}

// The peer's state of one sphere.
uint8_t SphereState(const PeerTests& tests, const Vector4f& s)
{
    const Vector3f& r = tests.reference;
    const Vector3f d(s.x - r.x, s.y - r.y, s.z - r.z);
    const float v = ((d.x * d.x + d.y * d.y) + d.z * d.z) - s.w * s.w;
    uint8_t band = 0;
    for (float squared : tests.squaredDistances)
        band += squared < v ? 1 : 0;
    bool visible = band < tests.squaredDistances.size();
    for (const Plane& plane : tests.planes)
        visible = visible && plane.GetDistanceToPoint(Vector3f(s.x, s.y, s.z)) > -s.w;
    return uint8_t((visible ? CullingGroup::kVisibleBit : 0) | band);
}

void TbbCull(tbb::task_arena& arena, const std::vector<Vector4f>& spheres, std::vector<uint8_t>& states)
{
    const PeerTests& tests = GetPeerTests();
    states.resize(spheres.size());
    arena.execute(
        [&]
        {
            tbb::parallel_for(
                tbb::blocked_range<size_t>(0, spheres.size(), 256),
                [&](const tbb::blocked_range<size_t>& r)
                {
                    for (size_t i = r.begin(); i < r.end(); ++i)
                        states[i] = SphereState(tests, spheres[i]);
                },
                tbb::simple_partitioner());
        });
}

bool StatesAgree(int workers)
{
    SphereScene& scene = GetScene();
    UseJobWorkers(workers);
    CullingGroupManager::CullAndSendEvents(kCamera, kPlanes, 6);
    tbb::task_arena arena(workers + 1);
    std::vector<uint8_t> peer;
    TbbCull(arena, scene.spheres, peer);
    int visible = 0;
    for (int i = 0; i < kSpheres; ++i)
    {
        if (scene.group.GetCullState(i) != peer[size_t(i)])
        {
            std::fprintf(stderr, "sphere %d: state %d beside %d\n", i, scene.group.GetCullState(i), peer[size_t(i)]);
            return false;
        }
        visible += (peer[size_t(i)] & CullingGroup::kVisibleBit) != 0 ? 1 : 0;
    }
    // Both answers must tell spheres apart, not agree on nothing.
    return visible > kSpheres / 20 && visible < kSpheres / 2;
}

void BM_CullingGroupCull_Engine(benchmark::State& state)
{
    const int workers = int(state.range(0));
    if (!StatesAgree(workers))
        return state.SkipWithError("the culling jobs' states differ from the peer's");
    for (auto _ : state)
        CullingGroupManager::CullAndSendEvents(kCamera, kPlanes, 6);
    state.SetItemsProcessed(int64_t(state.iterations()) * kSpheres);
}
BENCHMARK(BM_CullingGroupCull_Engine)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CullingGroupCull_TBB(benchmark::State& state)
{
    const int workers = int(state.range(0));
    tbb::task_arena arena(workers + 1);
    std::vector<uint8_t> states;
    for (auto _ : state)
    {
        TbbCull(arena, GetScene().spheres, states);
        benchmark::DoNotOptimize(states.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSpheres);
}
BENCHMARK(BM_CullingGroupCull_TBB)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

BENCHMARK_COMPARE("BM_CullingGroupCull_Engine/1/real_time", "BM_CullingGroupCull_TBB/1/real_time", "<=1.0");
BENCHMARK_COMPARE("BM_CullingGroupCull_Engine/4/real_time", "BM_CullingGroupCull_TBB/4/real_time", "<=1.0");
