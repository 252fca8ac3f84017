// The forward loop's pass sort: 100k pass records ordered by the opaque comparator with the
// engine's sort (stable, as NaN distances leave the order partial) beside std::sort with the same
// comparator. Both results are checked before timing: each gives an order the comparator accepts.
//
// And its recording: one opaque call over 10k objects (64 materials, runs that batch and nodes
// drawn alone) from gathering to the render thread having played the render jobs, with graphics
// jobs on 1, 2 and 8 workers (one job a worker). Before timing, each worker count is checked to
// draw every object once in the order one job draws the sorted passes, and the render's statistics
// to count each object once.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/RenderLoopScene.h"

#include <algorithm>
#include <random>

#include "Runtime/Cameras/CameraTypes.h"
#include "Runtime/Cameras/ForwardRenderLoop.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/Tests/TestShaderBuilder.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Lighting/CullResults.h"

namespace
{
const size_t kPasses = 100000;

struct ForwardScene
{
    RenderNodeQueue queue{kMemTempJobAlloc};
    RenderObjectList objects = RenderObjectList(kMemTempJobAlloc);
    dynamic_array<ForwardRenderPassData> passes{kMemTempJobAlloc};

    ForwardScene()
    {
        std::mt19937 random(11);
        // Two passes per object: the first-pass bit and the pass index differ.
        const size_t objectCount = kPasses / 2;
        FillRenderLoopScene(
            queue, objects, objectCount, random,
            [&](size_t i, RenderNode&, RenderObjectData& object)
            {
                object.distance = -float(i % 500) - float(random() % 1000) * 0.001f;
                for (uint32_t p = 0; p < 2; ++p)
                    passes.push_back({nullptr, int32_t(i), p | (p == 0 ? uint32_t(kForwardPassFirstOfObject) : 0u)});
            });
    }
};

ForwardScene& GetForwardScene()
{
    static ForwardScene* s_Scene = new ForwardScene();
    return *s_Scene;
}

ForwardPassSorter MakeForwardSorter()
{
    ForwardScene& scene = GetForwardScene();
    return ForwardPassSorter{scene.objects.data(), &scene.queue, true, true};
}

void BM_ForwardSortEngine(benchmark::State& state)
{
    ForwardScene& scene = GetForwardScene();
    dynamic_array<ForwardRenderPassData> copy(kMemTempJobAlloc);
    copy.assign(scene.passes.begin(), scene.passes.end());
    SortForwardPasses(copy, scene.objects, scene.queue, true, true);
    if (!SortedBy(copy, MakeForwardSorter()))
    {
        state.SkipWithError("the engine's sort gave an order the comparator refuses");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        copy.assign(scene.passes.begin(), scene.passes.end());
        state.ResumeTiming();
        SortForwardPasses(copy, scene.objects, scene.queue, true, true);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPasses));
}
BENCHMARK(BM_ForwardSortEngine)->Unit(benchmark::kMillisecond);

void BM_ForwardSortStdSort(benchmark::State& state)
{
    ForwardScene& scene = GetForwardScene();
    const ForwardPassSorter sorter = MakeForwardSorter();
    dynamic_array<ForwardRenderPassData> copy(kMemTempJobAlloc);
    copy.assign(scene.passes.begin(), scene.passes.end());
    std::sort(copy.begin(), copy.end(), sorter);
    if (!SortedBy(copy, sorter))
    {
        state.SkipWithError("std::sort gave an order the comparator refuses");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        copy.assign(scene.passes.begin(), scene.passes.end());
        state.ResumeTiming();
        std::sort(copy.begin(), copy.end(), sorter);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPasses));
}
BENCHMARK(BM_ForwardSortStdSort)->Unit(benchmark::kMillisecond);

const uint32_t kRecordedObjects = 10000;
const int kRecordingMaterials = 64;

struct RecordingScene : RenderLoopBench::ThreadedScene
{
    bool ready = false;
    std::vector<std::vector<RenderNodeMaterial>> slots;
    RenderObjectList objects = RenderObjectList(kMemDefault);
    CullResults cull;
    // The objects' nodes in the order one job draws the sorted passes.
    std::vector<uint32_t> oneJobOrder;
};

RecordingScene& GetRecordingScene()
{
    static RecordingScene scene;
    static bool tried = false;
    if (tried)
        return scene;
    tried = true;
    if (!RenderLoopBench::StartThreadedScene(scene))
        return scene;
    // The pass reads positions, so its nodes may join runs.
    RenderLoopBench::PassChannels().m_SourceMap = 1;
    Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemDefault, kCreateObjectDefault));
    CameraTesting::BuildTestShader(
        *shader, "Bench/Forward",
        {CameraTesting::TestSubShader(CameraTesting::TestSubShader::Passes{{"Base", "ForwardBase"}})});
    for (int m = 0; m < kRecordingMaterials; ++m)
        scene.slots.push_back({{RenderLoopBench::MakeMaterial(shader)->GetInstanceID(), -1}});
    scene.cull.sceneCullParameters.renderPath = kRenderPathForward;

    // Runs of 16 nodes share a material; every eighth node may not join a run. The distances lie
    // in one front-to-back band, in a scrambled order.
    RenderNodeQueue& queue = scene.renderers->GetRenderNodeQueue();
    queue.GetNodes().resize_initialized(kRecordedObjects, RenderNode());
    queue.SetNodeCount(kRecordedObjects);
    for (uint32_t i = 0; i < kRecordedObjects; ++i)
    {
        RenderNode& node = queue.GetNode(i);
        std::vector<RenderNodeMaterial>& slot = scene.slots[(i / 16) % kRecordingMaterials];
        node.materialCount = 1;
        node.materials = slot.data();
        node.renderCallback = &RenderLoopBench::RecordNode;
        node.renderMultipleCallback = &RenderLoopBench::RecordRun;
        node.batchFlags = i % 8 == 0 ? 0 : 1;
        node.rendererData.m_LightmapIndex[0] = 0xFFFF;
        node.rendererData.m_LightmapIndex[1] = 0xFFFF;
        node.rendererData.m_TransformInfo.worldMatrix.SetIdentity();
        RenderObjectData object = {};
        object.shader = shader;
        object.materialInstanceID = slot[0].materialInstanceID;
        object.nodeIndex = i;
        object.queue = 2000;
        object.subShaderIndex = kForwardSubShaderUnset;
        object.cameraDepth = 1024.0f + 0.1f * float((i * 7919u) % kRecordedObjects);
        object.distance = -object.cameraDepth;
        scene.objects.push_back(object);
    }
    dynamic_array<ForwardRenderPassData> passes(kMemDefault);
    for (uint32_t i = 0; i < kRecordedObjects; ++i)
        passes.push_back({nullptr, int32_t(i), uint32_t(kForwardPassFirstOfObject)});
    std::sort(passes.begin(), passes.end(), ForwardPassSorter{scene.objects.data(), &queue, true, true});
    for (const ForwardRenderPassData& pass : passes)
        scene.oneJobOrder.push_back(scene.objects[size_t(pass.objectIndex)].nodeIndex);
    scene.ready = true;
    return scene;
}

// One call: gathered, sorted, recorded in render jobs, then played by the render thread.
void RunForwardCall(RecordingScene& scene)
{
    scene.context->stats = RenderLoopStats();
    DoForwardShaderRenderLoop(*scene.context, scene.objects, scene.cull, true, false, false, 0);
    RenderLoopBench::FinishStep(scene);
}

void BM_ForwardRecording(benchmark::State& state)
{
    RecordingScene& scene = GetRecordingScene();
    if (!scene.ready)
    {
        state.SkipWithError("the engine, its threaded null device or the scene could not be set up");
        return;
    }
    const std::vector<uint32_t>& drawn =
        RenderLoopBench::CountedStep(scene, int(state.range(0)), [&] { RunForwardCall(scene); });
    const RenderLoopStats stats = scene.context->stats;
    if (drawn != scene.oneJobOrder || stats.DrawnInstances() != kRecordedObjects)
    {
        char message[160];
        snprintf(message, sizeof(message),
                 "%zu draws reached the device and %u were counted, not the %u objects in one job's order",
                 drawn.size(), stats.DrawnInstances(), kRecordedObjects);
        state.SkipWithError(message);
        DestroyJobSystem();
        return;
    }
    for (auto _ : state)
        RunForwardCall(scene);
    state.counters["runs"] = double(stats.batches);
    state.counters["alone"] = double(stats.singleDraws);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRecordedObjects));
    DestroyJobSystem();
}
BENCHMARK(BM_ForwardRecording)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

// The scaling: 2 and 8 workers against 1. The render jobs' recording splits over the workers; the
// gathering and the sort before it, and the render thread playing the jobs in order after it, do
// not. With the recording most of a one-worker call: two workers at most 0.7 of it, eight at most
// half.
BENCHMARK_COMPARE("BM_ForwardRecording/2/real_time", "BM_ForwardRecording/1/real_time", "<=0.7");
BENCHMARK_COMPARE("BM_ForwardRecording/8/real_time", "BM_ForwardRecording/1/real_time", "<=0.5");
