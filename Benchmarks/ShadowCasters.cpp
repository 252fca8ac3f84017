// The shadow caster paths beside their peers: sorting 100k caster entries by their 64-bit keys as
// the shadow map jobs do, beside boost's spreadsort of the same entries; and culling 100k caster
// bounds against a light's ten-plane cull volume in jobs on 1, 2 and 8 workers, beside a memcpy of
// the bounds array (the bandwidth floor). Each checks that its answers agree with the peer's or a
// serial reference before it times anything.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <boost/sort/spreadsort/integer_sort.hpp>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/ShadowCasterCullingJobs.h"
#include "Runtime/Cameras/ShadowCasterSort.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Geometry/Intersection.h"

namespace
{
const size_t kCasters = 100000;

std::vector<CompactCasterSortData> MakeSortEntries()
{
    std::mt19937_64 random(11);
    std::vector<CompactCasterSortData> entries(kCasters);
    for (size_t i = 0; i < kCasters; ++i)
    {
        // Keys shaped as the jobs make them: few materials and meshes, depth in the low bits.
        const uint64_t key =
            CalculateShadowCasterSortKey(random() % 8 == 0, uint32_t(random() % 64), uint32_t(random() % 512),
                                         int(random() % 4), false, uint16_t(random() % 16384));
        entries[i] = {key, int32_t(i), 0};
    }
    return entries;
}

struct CasterKeyShift
{
    uint64_t operator()(const CompactCasterSortData& entry, unsigned offset) const { return entry.key >> offset; }
};
struct CasterKeyLess
{
    bool operator()(const CompactCasterSortData& a, const CompactCasterSortData& b) const { return a.key < b.key; }
};

bool CheckSortAgreement(benchmark::State& state)
{
    std::vector<CompactCasterSortData> engine = MakeSortEntries();
    std::vector<CompactCasterSortData> peer = engine;
    SortShadowCasterEntries(engine.data(), engine.size());
    boost::sort::spreadsort::integer_sort(peer.begin(), peer.end(), CasterKeyShift(), CasterKeyLess());
    for (size_t i = 0; i < kCasters; ++i)
        if (engine[i].key != peer[i].key)
        {
            state.SkipWithError("the engine's caster sort and spreadsort disagree");
            return false;
        }
    return true;
}

void BM_SortCasterKeys_Engine(benchmark::State& state)
{
    if (!CheckSortAgreement(state))
        return;
    const std::vector<CompactCasterSortData> source = MakeSortEntries();
    std::vector<CompactCasterSortData> entries(source.size());
    for (auto _ : state)
    {
        std::memcpy(entries.data(), source.data(), source.size() * sizeof(CompactCasterSortData));
        SortShadowCasterEntries(entries.data(), entries.size());
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCasters));
}
BENCHMARK(BM_SortCasterKeys_Engine);

void BM_SortCasterKeys_Spreadsort(benchmark::State& state)
{
    if (!CheckSortAgreement(state))
        return;
    const std::vector<CompactCasterSortData> source = MakeSortEntries();
    std::vector<CompactCasterSortData> entries(source.size());
    for (auto _ : state)
    {
        std::memcpy(entries.data(), source.data(), source.size() * sizeof(CompactCasterSortData));
        boost::sort::spreadsort::integer_sort(entries.begin(), entries.end(), CasterKeyShift(), CasterKeyLess());
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCasters));
}
BENCHMARK(BM_SortCasterKeys_Spreadsort);

class BenchCasterRenderer : public BaseRenderer
{
public:
    BenchCasterRenderer() : BaseRenderer(RendererType(14)) { SetCastShadows(1); }
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    int GetMaterial(int) const override { return 0; }
    int GetSubsetIndex(int) const override { return 0; }
    void UpdateTransformInfo() override {}
};

struct CullScene
{
    BenchCasterRenderer renderer;
    std::vector<SceneNode> nodes;
    std::vector<AABB> boxes;
    RendererCullData data;
    SceneCullingParameters camera;
    ShadowCasterCull volume;
    ShadowCasterCullLight light;

    CullScene()
    {
        std::mt19937 random(42);
        std::uniform_real_distribution<float> position(-100.0F, 100.0F);
        std::uniform_real_distribution<float> size(0.1F, 3.0F);
        nodes.resize(kCasters);
        for (size_t i = 0; i < kCasters; ++i)
        {
            nodes[i].renderer = &renderer;
            boxes.emplace_back(Vector3f(position(random), position(random), position(random)),
                               Vector3f(size(random), size(random), size(random)));
        }
        data.groups[0].count = kCasters;
        data.groups[0].sceneNodes = nodes.data();
        data.groups[0].boundingBoxes = boxes.data();
        // A point light just outside the view's left plane, beyond its far plane: ten planes.
        Matrix4x4f projection;
        projection.SetPerspective(60.0F, 1.3F, 1.0F, 100.0F);
        Plane planes[6];
        ExtractProjectionPlanes(projection, planes);
        Matrix4x4f clipToWorld;
        InvertMatrix4x4_Full(projection.GetPtr(), clipToWorld.GetPtr());
        Vector3f position3(0, 0, -300);
        position3 = position3 - planes[0].normal * (planes[0].GetDistanceToPoint(position3) + 0.02F);
        CalculateShadowCasterCull(false, planes, clipToWorld, Vector3f(0, 0, 0), 1.0F, 1.0F, kLightDirectional,
                                  Normalize(Vector3f(0.3F, -1.0F, 0.2F)), volume, kShadowCullNoPlaneTested);
        CalculateShadowCasterCull(false, planes, clipToWorld, Vector3f(0, 0, 0), 1.0F, 1.0F, kLightPoint, position3,
                                  volume, kShadowCullNoPlaneTested);
        camera.cullingMask = ~0u;
        light.lightType = kLightDirectional; // no reach test: the volume alone decides
    }
};

const CullScene& GetCullScene()
{
    static const CullScene s_Scene;
    return s_Scene;
}

void BM_CullShadowCasters(benchmark::State& state)
{
    const CullScene& scene = GetCullScene();
    if (scene.volume.count != kMaxShadowCasterCullPlanes)
    {
        state.SkipWithError("the cull volume does not have ten planes");
        return;
    }
    CreateJobQueue("Job", "Worker", int(state.range(0)));
    std::vector<int> expected;
    for (size_t i = 0; i < kCasters; ++i)
        if (IntersectAABBPlaneBounds(scene.boxes[i], scene.volume.planes, scene.volume.count))
            expected.push_back(int(i));
    ShadowedLight check;
    ScheduleShadowCasterCulling(scene.camera, scene.data, scene.volume, scene.light, check);
    CompleteFenceInternal(check.cullFence);
    const IndexList& list = check.visibleCasters.visible[0];
    if (std::vector<int>(list.begin(), list.end()) != expected)
    {
        state.SkipWithError("the culling jobs disagree with the serial box test");
        DestroyJobSystem();
        return;
    }
    for (auto _ : state)
    {
        ShadowedLight shadowed;
        ScheduleShadowCasterCulling(scene.camera, scene.data, scene.volume, scene.light, shadowed);
        CompleteFenceInternal(shadowed.cullFence);
        benchmark::DoNotOptimize(shadowed.visibleCasters.visible[0].indices);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCasters));
    DestroyJobSystem();
}
BENCHMARK(BM_CullShadowCasters)->Arg(1)->Arg(2)->Arg(8)->UseRealTime();

void BM_MemcpyCasterBounds(benchmark::State& state)
{
    const CullScene& scene = GetCullScene();
    std::vector<AABB> copy(kCasters);
    for (auto _ : state)
    {
        std::memcpy(copy.data(), scene.boxes.data(), kCasters * sizeof(AABB));
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCasters));
}
BENCHMARK(BM_MemcpyCasterBounds)->UseRealTime();
} // namespace

BENCHMARK_COMPARE("BM_SortCasterKeys_Engine", "BM_SortCasterKeys_Spreadsort", "<=1.0");
// Beside the copy of the bounds: each box is tested against up to ten planes (a centre and an
// extent dot product a plane) where the copy moves its 24 bytes once, about ten copies' work on
// one worker, divided among the workers: <= 10, <= 5 and <= 1.25 on 1, 2 and 8 workers.
BENCHMARK_COMPARE("BM_CullShadowCasters/1/real_time", "BM_MemcpyCasterBounds/real_time", "<=10.0");
BENCHMARK_COMPARE("BM_CullShadowCasters/2/real_time", "BM_MemcpyCasterBounds/real_time", "<=5.0");
BENCHMARK_COMPARE("BM_CullShadowCasters/8/real_time", "BM_MemcpyCasterBounds/real_time", "<=1.25");
