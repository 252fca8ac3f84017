// Render node extraction of 100k mesh renderers on the null device with 1, 2 and 8 workers, beside
// tbb::parallel_for running the same preparation over the same block ranges into the same array,
// and a memcpy of the node bytes as the floor. The renderers have no materials, so each one
// flattens on a job. Both sides' node sets are checked equal before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/JobWorkers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Renderers/MeshRenderer.h"

namespace
{
constexpr int kRenderers = 100000;

struct ExtractionScene
{
    std::vector<int> handles;
    bool ready = false;
};

ExtractionScene& Scene()
{
    static ExtractionScene scene = []
    {
        ExtractionScene made;
        RuntimeInitialize();
        if (!InitializeEngineNoGraphics())
            return made;
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        mesh->SetVertices(positions, 3);
        const uint32_t triangle[3] = {0, 1, 2};
        if (!mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles))
            return made;
        // A mesh waiting for its upload is prepared on the main thread: uploaded once here, on the
        // null device, every renderer flattens on a job.
        static NullGfxDevice device;
        SetGfxDevice(&device);
        mesh->CreateMesh();
        if (mesh->NeedsUpload())
            return made;
        std::vector<MeshRenderer*> renderers;
        for (int i = 0; i < kRenderers; ++i)
        {
            GameObject& go = CreateGameObjectWithHideFlags("Node", true, 0, "Transform", "MeshRenderer", nullptr);
            go.QueryComponentTransform()->SetPosition(Vector3f(float(i % 100), float(i / 100), 0));
            MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
            renderer.SetSharedMesh(mesh);
            renderers.push_back(&renderer);
        }
        Renderer::UpdateAllRenderersInternal(true);
        for (MeshRenderer* renderer : renderers)
            if (renderer->IsInScene())
                made.handles.push_back(renderer->GetSceneHandle());
        made.ready = made.handles.size() == size_t(kRenderers);
        return made;
    }();
    return scene;
}

void EngineExtract(RenderNodeQueue& queue, const ExtractionScene& scene)
{
    EndRenderQueueExtraction(
        BeginRenderQueueExtraction(queue, GetRendererScene(), scene.handles.data(), scene.handles.size(), 0));
}

// The same ranges, the same preparation, into the same node array; only the scheduler differs.
void TbbExtract(tbb::task_arena& arena, RenderNodeQueue& queue, const ExtractionScene& scene)
{
    const size_t count = scene.handles.size();
    queue.GetNodes().resize_initialized(count, RenderNode(), kExactResize);
    BlockRange ranges[kMaximumBlockRangeCount];
    const int jobs = ConfigureBlockRangesWithMinIndicesPerJob(ranges, int64_t(count), 128);
    const SceneNode* sceneNodes = &GetRendererScene().GetNode(0);
    arena.execute(
        [&]
        {
            tbb::parallel_for(
                tbb::blocked_range<int>(0, jobs, 1),
                [&](const tbb::blocked_range<int>& r)
                {
                    for (int j = r.begin(); j < r.end(); ++j)
                    {
                        RenderNodeQueuePrepareThreadContext context;
                        context.nodes = queue.GetNodes().data();
                        context.nodeIndex = int(ranges[j].startIndex);
                        context.visibleIndex = int(ranges[j].startIndex);
                        context.visibleEnd = int(ranges[j].startIndex + ranges[j].rangeSize);
                        context.visibleIndices = scene.handles.data();
                        context.sceneNodes = sceneNodes;
                        context.allocator.Initialize(queue.GetPageAllocator());
                        context.queue = &queue;
                        while (context.visibleIndex < context.visibleEnd)
                            MeshRenderer::PrepareMeshRenderNodes<true>(context);
                    }
                },
                tbb::simple_partitioner());
        });
    queue.SetNodeCount(uint32_t(count));
}

std::vector<int> NodeIDs(const RenderNodeQueue& queue)
{
    std::vector<int> ids;
    for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
        ids.push_back(queue.GetNode(i).instanceID);
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool SidesAgree(int workers)
{
    ExtractionScene& scene = Scene();
    if (!scene.ready)
        return false;
    UseJobWorkers(workers);
    tbb::task_arena arena(workers + 1);
    RenderNodeQueue engine(kMemTempJobAlloc), peer(kMemTempJobAlloc);
    EngineExtract(engine, scene);
    TbbExtract(arena, peer, scene);
    const bool agree = engine.GetNodeCount() == uint32_t(kRenderers) && NodeIDs(engine) == NodeIDs(peer);
    if (!agree)
        std::fprintf(stderr, "node sets differ with %d workers: %u and %u nodes\n", workers, engine.GetNodeCount(),
                     peer.GetNodeCount());
    return agree;
}

void BM_Extract_Engine(benchmark::State& state)
{
    const int workers = int(state.range(0));
    if (!SidesAgree(workers))
    {
        state.SkipWithError("the engine's and the peer's nodes differ");
        return;
    }
    RenderNodeQueue queue(kMemTempJobAlloc);
    for (auto _ : state)
    {
        EngineExtract(queue, Scene());
        benchmark::DoNotOptimize(queue.GetNodes().data());
        state.PauseTiming();
        queue.Cleanup();
        state.ResumeTiming();
    }
}

void BM_Extract_Tbb(benchmark::State& state)
{
    const int workers = int(state.range(0));
    if (!SidesAgree(workers))
    {
        state.SkipWithError("the engine's and the peer's nodes differ");
        return;
    }
    tbb::task_arena arena(workers + 1);
    RenderNodeQueue queue(kMemTempJobAlloc);
    for (auto _ : state)
    {
        TbbExtract(arena, queue, Scene());
        benchmark::DoNotOptimize(queue.GetNodes().data());
        state.PauseTiming();
        queue.Cleanup();
        state.ResumeTiming();
    }
}

// The floor: writing the nodes' bytes without making them.
void BM_Extract_Memcpy(benchmark::State& state)
{
    std::vector<RenderNode> source(kRenderers), destination(kRenderers);
    for (auto _ : state)
    {
        std::memcpy(static_cast<void*>(destination.data()), source.data(), sizeof(RenderNode) * size_t(kRenderers));
        benchmark::DoNotOptimize(destination.data());
    }
}

BENCHMARK(BM_Extract_Engine)->Arg(1)->Arg(2)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Extract_Tbb)->Arg(1)->Arg(2)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Extract_Memcpy)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK_COMPARE("BM_Extract_Engine/1/real_time", "BM_Extract_Tbb/1/real_time", "<=1.0");
BENCHMARK_COMPARE("BM_Extract_Engine/2/real_time", "BM_Extract_Tbb/2/real_time", "<=1.0");
BENCHMARK_COMPARE("BM_Extract_Engine/8/real_time", "BM_Extract_Tbb/8/real_time", "<=1.0");
// Beside the copy of the finished nodes: the extraction writes the node bytes twice (the array
// initialised, then each node filled) and reads each renderer, its transform and its mesh, about one
// and a half times the copy's memory traffic, on eight workers that share the memory: at most twice.
BENCHMARK_COMPARE("BM_Extract_Engine/8/real_time", "BM_Extract_Memcpy/real_time", "<=2.0");
} // namespace
