// A camera's scene cull (CullDynamicScene: the layer, removal, LOD, plane and layer-distance tests
// of every node, in blocks of jobs that each write their survivors from their first index, and a
// combine that closes the gaps) over 100,000 and 1,000,000 nodes with 1, 2 and 8 workers, beside
// oneTBB's parallel_for running the same tests over the same blocks in an arena of as many threads
// (the workers and the calling thread, which helps in both) and the same compaction. The lists of
// both must be equal for every size and worker count before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/FrustumPlanes.h"
#include "Runtime/Lighting/SceneCulling.h"
#include "Runtime/Meshes/Geometry/Intersection.h"

namespace
{
class BenchRenderer : public BaseRenderer
{
public:
    BenchRenderer() : BaseRenderer(kRendererMesh) {}
    int GetLayer() const override { return 0; }
    int GetMaterialCount() const override { return 0; }
    int GetMaterial(int) const override { return 0; }
    int GetSubsetIndex(int) const override { return 0; }
    void UpdateTransformInfo() override {}
};

// Nodes spread around a camera at the origin looking along +z over 32 layers, a third in LOD
// groups, a few without a renderer or waiting for removal; about one in twenty-five is seen.
struct CullScene
{
    BenchRenderer renderer;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    uint8_t lodMasks[64];
    LODDataArray lodData;
    RendererCullData cullData;
    SceneCullingParameters parameters;

    explicit CullScene(size_t count)
    {
        std::mt19937 random{uint32_t(count)};
        std::uniform_real_distribution<float> unit(0.0F, 1.0F);
        for (uint8_t& mask : lodMasks)
            mask = uint8_t(random());
        lodData = LODDataArray{lodMasks, nullptr, 64};
        nodes.reserve(count);
        bounds.reserve(count);
        for (size_t i = 0; i < count; ++i)
        {
            SceneNode node;
            node.renderer = unit(random) < 0.01F ? nullptr : &renderer;
            node.layer = uint32_t(random() % 32);
            node.flags = unit(random) < 0.01F ? SceneNode::kPendingRemoval : 0;
            if (unit(random) < 0.3F)
            {
                node.lodGroupIndex = uint16_t(1 + random() % 63);
                node.lodMask = 1u << (random() % 8);
            }
            nodes.push_back(node);
            const Vector3f centre(unit(random) * 400 - 200, unit(random) * 200 - 100, unit(random) * 400 - 200);
            bounds.emplace_back(centre, Vector3f(unit(random) * 4, unit(random) * 4, unit(random) * 4));
        }
        cullData.groups[kDynamicSceneRenderers] = {bounds.data(), nodes.data(), count};
        Matrix4x4f projection, view;
        projection.SetPerspective(70.0F, 1.5F, 0.5F, 150.0F);
        view.SetScale(Vector3f(1, 1, -1));
        ExtractProjectionPlanes(projection * view, parameters.cullingPlanes);
        parameters.cullingPlaneCount = 6;
        parameters.cullingMask = ~((1u << 5) | (1u << 17));
        parameters.layerCull = kLayerCullSpherical;
        for (int layer = 0; layer < 32; ++layer)
            parameters.layerFarCullDistances[layer] = layer % 3 == 0 ? 0.0F : 40.0F + 3.0F * float(layer);
        parameters.lodDataArray = &lodData;
        parameters.lodDataArrayCount = 1;
    }
};

CullScene& SceneOf(size_t count)
{
    static std::map<size_t, std::unique_ptr<CullScene>> scenes;
    std::unique_ptr<CullScene>& scene = scenes[count];
    if (!scene)
        scene = std::make_unique<CullScene>(count);
    return *scene;
}

// The engine's cull of the scene's dynamic list with the job queue that is up.
void EngineCull(const CullScene& scene, CullingOutput& output)
{
    JobFence fence;
    const JobFence noDependency;
    CullDynamicScene(fence, noDependency, scene.parameters, scene.cullData, output);
    if (!fence.IsEmpty())
        CompleteFenceInternal(fence);
}

// The same tests, blocks and compaction under oneTBB: each block writes its survivors from its
// first index, then the blocks are closed up in order.
struct PeerCull
{
    alignas(16) Vector4f packedPlanes[kMaxCullingPlanes + 4];
    int packedPlaneCount = 0;
    BlockRange ranges[kMaximumBlockRangeCount];
    size_t kept[kMaximumBlockRangeCount];
    int rangeCount = 0;
};

void TbbCull(const CullScene& scene, int workers, PeerCull& peer, tbb::task_arena& arena, std::vector<int>& out)
{
    const SceneCullingParameters& parameters = scene.parameters;
    const size_t count = scene.nodes.size();
    peer.packedPlaneCount =
        PrepareOptimizedPlanes(parameters.cullingPlanes, parameters.cullingPlaneCount, peer.packedPlanes);
    // As many blocks as the engine's queue of that many workers makes.
    peer.rangeCount = ConfigureBlockRanges(
        peer.ranges, int64_t(count),
        CalculateJobCountWithMinIndicesPerJob(int64_t(count), kMinimumNodesPerCullingJob, workers));
    out.resize(count);
    arena.execute(
        [&]
        {
            tbb::parallel_for(
                tbb::blocked_range<int>(0, peer.rangeCount, 1),
                [&](const tbb::blocked_range<int>& blocks)
                {
                    for (int b = blocks.begin(); b != blocks.end(); ++b)
                    {
                        const int first = int(peer.ranges[b].startIndex);
                        const int end = first + int(peer.ranges[b].rangeSize);
                        int* slice = out.data() + first;
                        size_t n = 0;
                        for (int i = first; i < end; ++i)
                        {
                            const SceneNode& node = scene.nodes[size_t(i)];
                            const AABB& box = scene.bounds[size_t(i)];
                            slice[n] = i;
                            n += IsNodeVisibleFast(node, parameters) &&
                                         IntersectAABBPlaneBoundsOptimized(box, peer.packedPlanes,
                                                                           peer.packedPlaneCount) &&
                                         IsNodeVisibleSlow(node, box, parameters)
                                     ? 1
                                     : 0;
                        }
                        peer.kept[b] = n;
                    }
                },
                tbb::simple_partitioner());
        });
    size_t total = 0;
    for (int b = 0; b < peer.rangeCount; ++b)
    {
        const int* from = out.data() + peer.ranges[b].startIndex;
        std::copy(from, from + peer.kept[b], out.data() + total);
        total += peer.kept[b];
    }
    out.resize(total);
}

void BM_SceneCulling_Engine(benchmark::State& state)
{
    const CullScene& scene = SceneOf(size_t(state.range(0)));
    CreateJobQueue("Job", "Worker", int(state.range(1)));
    CullingOutput output;
    for (auto _ : state)
    {
        EngineCull(scene, output);
        benchmark::DoNotOptimize(output.visible[kDynamicSceneRenderers].indices);
    }
    state.counters["visible"] = double(output.visible[kDynamicSceneRenderers].size);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
    DestroyJobSystem();
}

void BM_SceneCulling_TBB(benchmark::State& state)
{
    const CullScene& scene = SceneOf(size_t(state.range(0)));
    tbb::task_arena arena(int(state.range(1)) + 1);
    PeerCull peer;
    std::vector<int> out;
    for (auto _ : state)
    {
        TbbCull(scene, int(state.range(1)), peer, arena, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["visible"] = double(out.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

const int64_t kSizes[] = {100000, 1000000};
const int64_t kWorkers[] = {1, 2, 8};

void SceneCullingArguments(benchmark::internal::Benchmark* benchmark)
{
    for (const int64_t size : kSizes)
        for (const int64_t workers : kWorkers)
            benchmark->Args({size, workers});
}

// Both ways give the same list for every size and worker count.
bool EveryWayGivesTheSameList()
{
    for (const int64_t size : kSizes)
    {
        const CullScene& scene = SceneOf(size_t(size));
        for (const int64_t workers : kWorkers)
        {
            CreateJobQueue("Job", "Worker", int(workers));
            CullingOutput output;
            EngineCull(scene, output);
            DestroyJobSystem();
            tbb::task_arena arena(int(workers) + 1);
            PeerCull peer;
            std::vector<int> out;
            TbbCull(scene, int(workers), peer, arena, out);
            const IndexList& engine = output.visible[kDynamicSceneRenderers];
            if (out.empty() || !std::equal(engine.begin(), engine.end(), out.begin(), out.end()))
            {
                fprintf(stderr, "%lld nodes, %lld workers: the engine saw %zu, the peer %zu\n", (long long)size,
                        (long long)workers, size_t(engine.size), out.size());
                return false;
            }
        }
    }
    return true;
}
} // namespace

BENCHMARK(BM_SceneCulling_Engine)->Apply(SceneCullingArguments)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SceneCulling_TBB)->Apply(SceneCullingArguments)->UseRealTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, {{EveryWayGivesTheSameList}});
}

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_SceneCulling_Engine/100000/1/real_time", "BM_SceneCulling_TBB/100000/1/real_time", "<=1.0");
BENCHMARK_COMPARE("BM_SceneCulling_Engine/100000/2/real_time", "BM_SceneCulling_TBB/100000/2/real_time", "<=1.0");
BENCHMARK_COMPARE("BM_SceneCulling_Engine/100000/8/real_time", "BM_SceneCulling_TBB/100000/8/real_time", "<=1.0");
BENCHMARK_COMPARE("BM_SceneCulling_Engine/1000000/1/real_time", "BM_SceneCulling_TBB/1000000/1/real_time", "<=1.0");
BENCHMARK_COMPARE("BM_SceneCulling_Engine/1000000/2/real_time", "BM_SceneCulling_TBB/1000000/2/real_time", "<=1.0");
BENCHMARK_COMPARE("BM_SceneCulling_Engine/1000000/8/real_time", "BM_SceneCulling_TBB/1000000/8/real_time", "<=1.0");
