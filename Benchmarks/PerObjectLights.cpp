// Per-object light lists (CullAllPerObjectLights: for every visible node, the active lights whose
// layers, box and reach touch it, scored and sorted best first, in jobs of about 500 node-light
// pairs) for 20,000 nodes under 64 lights with 1, 2 and 8 workers, beside oneTBB's parallel_for
// making the same lists with the same scoring over slices of as many nodes, in an arena of as many
// threads (the workers and the calling thread), then joining them in node order. Both must give
// every node the same lights in the same order before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/PerObjectLightCulling.h"

namespace
{
constexpr uint32_t kNodes = 20000;
constexpr int kLights = 64;

// A directional light and 63 point lights of range 2 to 10 over a 100 x 100 floor, a fifth of them
// lighting one layer only; nodes of half a unit on four layers over the same floor.
struct LitScene
{
    std::vector<SharedLightData*> records;
    ActiveLights active;
    RenderNodeQueue queue{kMemDefault};

    LitScene()
    {
        std::mt19937 random{64};
        std::uniform_real_distribution<float> unit(0.0F, 1.0F);
        for (int i = 0; i < kLights; ++i)
        {
            const int type = i == 0 ? kLightDirectional : kLightPoint;
            const Vector3f position(unit(random) * 100 - 50, unit(random) * 4, unit(random) * 100 - 50);
            SharedLightData* light = TAVLO_NEW(SharedLightData, kMemDefault)(kMemDefault);
            light->m_Type = type;
            light->m_Color = ColorRGBAf(unit(random), unit(random), unit(random), 1);
            light->m_Range = 2.0F + unit(random) * 8.0F;
            light->m_CullingMask = unit(random) < 0.2F ? 1u : ~0u;
            light->m_LocalToWorld.SetTranslate(position);
            InvertMatrix4x4_Full(light->m_LocalToWorld.GetPtr(), light->m_WorldToLocal.GetPtr());
            light->Precalc();
            records.push_back(light);
            ActiveLight& a = active.Append(*light);
            a.lightType = type;
            a.lightRenderMode = int(random() % 3);
            light->m_RenderMode = a.lightRenderMode;
            a.cullingMask = light->m_CullingMask;
            a.isVisible = true;
            a.luminance = LightLuminance(*light);
            a.position = position;
            a.boundingSphere = Vector4f(position.x, position.y, position.z, light->m_Range);
            a.boundingBox = AABB(position, Vector3f(light->m_Range, light->m_Range, light->m_Range));
            if (type == kLightDirectional)
                active.numDirLights = 1;
            else
                ++active.numVisiblePointLights;
        }
        queue.GetNodes().resize_initialized(kNodes, RenderNode());
        queue.SetNodeCount(kNodes);
        for (uint32_t j = 0; j < kNodes; ++j)
        {
            RenderNode& node = queue.GetNode(j);
            TransformInfo& transform = node.rendererData.m_TransformInfo;
            transform.worldMatrix.SetIdentity();
            transform.worldAABB = transform.localAABB =
                AABB(Vector3f(unit(random) * 100 - 50, unit(random) * 4 - 2, unit(random) * 100 - 50),
                     Vector3f(0.5F, 0.5F, 0.5F));
            transform.transformType = 0;
            node.layer = random() % 4;
        }
    }
    ~LitScene()
    {
        active.Clear();
        for (SharedLightData* light : records)
            light->Release();
    }
};

LitScene& Scene()
{
    static LitScene* scene = new LitScene(); // lives to the end of the run: lights are released with it
    return *scene;
}

void EngineLists(const LitScene& scene, PerObjectLightCullingOutput& output)
{
    CullAllPerObjectLights(1, scene.queue, scene.active, output);
    output.Sync();
}

// Slices of nodes, each listing its own nodes into its own arrays; then joined in node order.
struct PeerLists
{
    std::vector<dynamic_array<CulledLight>> sliceLights;
    std::vector<std::vector<uint32_t>> sliceOffsets;
    dynamic_array<CulledLight> lights{kMemTempJobAlloc};
    std::vector<uint32_t> offsets;
};

void TbbLists(const LitScene& scene, int workers, tbb::task_arena& arena, PeerLists& peer)
{
    // As many slices as the engine's queue of that many workers makes of the node-light pairs.
    const int64_t pairs = int64_t(kNodes) * int64_t(scene.active.lights.size());
    const int slices = CalculateJobCountWithMinIndicesPerJob(pairs, kPerObjectLightPairsPerJob, workers);
    const uint32_t perSlice = (kNodes + uint32_t(slices) - 1) / uint32_t(slices);
    peer.sliceLights.resize(size_t(slices), dynamic_array<CulledLight>(kMemTempJobAlloc));
    peer.sliceOffsets.resize(size_t(slices));
    arena.execute(
        [&]
        {
            tbb::parallel_for(
                tbb::blocked_range<int>(0, slices, 1),
                [&](const tbb::blocked_range<int>& range)
                {
                    for (int s = range.begin(); s != range.end(); ++s)
                    {
                        dynamic_array<CulledLight>& lights = peer.sliceLights[size_t(s)];
                        std::vector<uint32_t>& offsets = peer.sliceOffsets[size_t(s)];
                        lights.clear();
                        offsets.clear();
                        const uint32_t end = std::min(kNodes, uint32_t(s + 1) * perSlice);
                        for (uint32_t j = uint32_t(s) * perSlice; j < end; ++j)
                        {
                            const uint32_t start = uint32_t(lights.size());
                            const bool offscreen = CullPerObjectLights(scene.queue.GetNode(j), scene.active, lights);
                            offsets.push_back(start | (offscreen ? uint32_t(kPerObjectLightsOffscreenBit) : 0u));
                        }
                    }
                },
                tbb::simple_partitioner());
        });
    peer.lights.clear();
    peer.offsets.clear();
    for (int s = 0; s < slices; ++s)
    {
        const uint32_t base = uint32_t(peer.lights.size());
        for (const uint32_t offset : peer.sliceOffsets[size_t(s)])
            peer.offsets.push_back(offset + base);
        for (const CulledLight& light : peer.sliceLights[size_t(s)])
            peer.lights.push_back(light);
    }
    peer.offsets.push_back(uint32_t(peer.lights.size()));
}

void BM_PerObjectLights_Engine(benchmark::State& state)
{
    const LitScene& scene = Scene();
    CreateJobQueue("Job", "Worker", int(state.range(0)));
    for (auto _ : state)
    {
        PerObjectLightCullingOutput output;
        EngineLists(scene, output);
        benchmark::DoNotOptimize(output.lights.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
    DestroyJobSystem();
}

void BM_PerObjectLights_TBB(benchmark::State& state)
{
    const LitScene& scene = Scene();
    tbb::task_arena arena(int(state.range(0)) + 1);
    PeerLists peer;
    for (auto _ : state)
    {
        TbbLists(scene, int(state.range(0)), arena, peer);
        benchmark::DoNotOptimize(peer.lights.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}

// Both ways give every node the same lights, in the same order, for every worker count.
bool EveryWayGivesTheSameLists()
{
    const LitScene& scene = Scene();
    for (const int workers : {1, 2, 8})
    {
        CreateJobQueue("Job", "Worker", workers);
        PerObjectLightCullingOutput output;
        EngineLists(scene, output);
        DestroyJobSystem();
        tbb::task_arena arena(workers + 1);
        PeerLists peer;
        TbbLists(scene, workers, arena, peer);
        const bool sameOffsets =
            std::equal(output.offsets.begin(), output.offsets.end(), peer.offsets.begin(), peer.offsets.end());
        const bool sameLights =
            std::equal(output.lights.begin(), output.lights.end(), peer.lights.begin(), peer.lights.end(),
                       [](const CulledLight& a, const CulledLight& b)
                       { return a.lightIndex == b.lightIndex && a.sortKey == b.sortKey; });
        if (!sameOffsets || !sameLights || peer.lights.size() < kNodes)
        {
            fprintf(stderr, "%d workers: the engine listed %zu lights, the peer %zu\n", workers, output.lights.size(),
                    peer.lights.size());
            return false;
        }
    }
    return true;
}
} // namespace

BENCHMARK(BM_PerObjectLights_Engine)->Arg(1)->Arg(2)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PerObjectLights_TBB)->Arg(1)->Arg(2)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, {{EveryWayGivesTheSameLists}});
}

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_PerObjectLights_Engine/1/real_time", "BM_PerObjectLights_TBB/1/real_time", "<=1.0");
BENCHMARK_COMPARE("BM_PerObjectLights_Engine/2/real_time", "BM_PerObjectLights_TBB/2/real_time", "<=1.0");
BENCHMARK_COMPARE("BM_PerObjectLights_Engine/8/real_time", "BM_PerObjectLights_TBB/8/real_time", "<=1.0");
