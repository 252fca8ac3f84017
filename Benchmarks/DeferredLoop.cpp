// The deferred loop's CPU side: sorting 100k draw items with its comparator (the engine's sort
// beside std::sort and the C library's qsort with the same comparator), the collect job that picks the forward
// objects and the shadow receivers over 100k items, and the G-buffer render jobs recording 10k
// objects on the null device with 1, 2 and 8 workers (the jobs side by side, each on a device of
// its own). Each result is checked before timing: both sorts give an order the comparator accepts,
// the collect job forwards exactly the items without a deferred sub-shader, and the render jobs
// draw every object once, the same draws whatever the worker count.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <cstdlib>
#include <random>

#include <atomic>
#include <memory>
#include <vector>

#include "Benchmarks/RenderLoopScene.h"
#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Cameras/DeferredRenderLoop.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Utilities/QSort.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialShaderServices.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
const size_t kItems = 100000;

struct Scene
{
    RenderNodeQueue queue{kMemTempJobAlloc};
    RenderObjectList objects = RenderObjectList(kMemTempJobAlloc);

    Scene()
    {
        std::mt19937 random(7);
        FillRenderLoopScene(queue, objects, kItems, random,
                            [&](size_t i, RenderNode& node, RenderObjectData& object)
                            {
                                node.rendererData.m_TransformInfo.worldAABB =
                                    AABB(Vector3f(0, 0, -float(i % 500)), Vector3f(1, 1, 1));
                                node.rendererData.m_RendererFlags =
                                    (i % 2) != 0 ? BaseRenderer::kReceiveShadowsBit : 0u;
                                object.subShaderIndex = int16_t(i % 5 == 0 ? -1 : 0); // every fifth has no deferred one
                                object.cameraDepth = float(i % 500);
                                object.distance = -object.cameraDepth - float(random() % 1000) * 0.001f;
                            });
    }
};

Scene& GetScene()
{
    static Scene* s_Scene = new Scene();
    return *s_Scene;
}

const RenderDeferredObjectSorter* s_QSortSorter = nullptr;
int CompareForQSort(const void* a, const void* b)
{
    const RenderObjectData& x = *static_cast<const RenderObjectData*>(a);
    const RenderObjectData& y = *static_cast<const RenderObjectData*>(b);
    return (*s_QSortSorter)(x, y) ? -1 : (*s_QSortSorter)(y, x) ? 1 : 0;
}

RenderDeferredObjectSorter MakeSorter()
{
    RenderDeferredObjectSorter sorter;
    sorter.queue = &GetScene().queue;
    sorter.roughFrontToBack = true;
    return sorter;
}

// The loop's own sort (qsort_internal) when engine, else std::sort, with the same comparator.
template<bool engine>
void SortDeferredItems(RenderObjectList& items, const RenderDeferredObjectSorter& sorter)
{
    if (engine)
        qsort_internal_sort(items.begin(), items.end(), sorter);
    else
        std::sort(items.begin(), items.end(), sorter);
}

template<bool engine>
void BM_DeferredSort(benchmark::State& state)
{
    const RenderDeferredObjectSorter sorter = MakeSorter();
    RenderObjectList copy(kMemTempJobAlloc);
    copy.assign(GetScene().objects.begin(), GetScene().objects.end());
    SortDeferredItems<engine>(copy, sorter);
    if (!SortedBy(copy, sorter))
    {
        state.SkipWithError("the sort gave an order the comparator refuses");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        copy.assign(GetScene().objects.begin(), GetScene().objects.end());
        state.ResumeTiming();
        SortDeferredItems<engine>(copy, sorter);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kItems));
}
BENCHMARK_TEMPLATE(BM_DeferredSort, true)->Name("BM_DeferredSortEngine")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DeferredSort, false)->Name("BM_DeferredSortStd")->Unit(benchmark::kMillisecond);

void BM_DeferredSortQSort(benchmark::State& state)
{
    const RenderDeferredObjectSorter sorter = MakeSorter();
    s_QSortSorter = &sorter;
    RenderObjectList copy(kMemTempJobAlloc);
    copy.assign(GetScene().objects.begin(), GetScene().objects.end());
    std::qsort(copy.data(), copy.size(), sizeof(RenderObjectData), &CompareForQSort);
    if (!SortedBy(copy, sorter))
    {
        state.SkipWithError("qsort gave an order the comparator refuses");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        copy.assign(GetScene().objects.begin(), GetScene().objects.end());
        state.ResumeTiming();
        std::qsort(copy.data(), copy.size(), sizeof(RenderObjectData), &CompareForQSort);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kItems));
}
BENCHMARK(BM_DeferredSortQSort)->Unit(benchmark::kMillisecond);

void BM_DeferredCollectForwardObjects(benchmark::State& state)
{
    Scene& scene = GetScene();
    RenderLoopContext* context = TAVLO_NEW(RenderLoopContext, kMemTempJobAlloc)(kMemTempJobAlloc);
    context->nodeQueue = &scene.queue;
    context->worldToCameraMatrix.SetIdentity();
    DeferredRenderLoop* loop = TAVLO_NEW(DeferredRenderLoop, kMemTempJobAlloc)();
    loop->SetContext(*context);
    loop->m_Objects.assign(scene.objects.begin(), scene.objects.end());
    loop->m_ShadowDistance = 100.0f;
    RenderObjectList forward(kMemTempJobAlloc);
    loop->m_ForwardObjects = &forward;
    ShaderPassContext pass;
    DeferredRenderLoopScratch* scratch = new DeferredRenderLoopScratch(pass, *loop);
    CollectForwardObjectsHeader header;
    header.templateScratch = scratch;
    header.loop = loop;
    CollectForwardObjectsJob(&header);
    if (forward.size() != kItems / 5)
        state.SkipWithError("the collect job forwarded the wrong items");
    for (auto _ : state)
    {
        forward.clear();
        loop->m_ReceiverBounds = MinMaxAABB();
        CollectForwardObjectsJob(&header);
        benchmark::DoNotOptimize(forward.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kItems));
    delete scratch;
    ReleaseDeferredRenderLoop(loop);
    context->Release();
}
BENCHMARK(BM_DeferredCollectForwardObjects)->Unit(benchmark::kMillisecond);

// The G-buffer recording: 10k objects in runs of 16 sharing one of 64 materials, drawn by a render
// callback that adds each node to its job's hash (the stand-in for the recorded stream).
const uint32_t kGBufferObjects = 10000;
const int kGBufferMaterials = 64;
ChannelAssigns s_GBufferChannels;
thread_local uint64_t t_DrawHash = 0;
thread_local uint32_t t_Draws = 0;

void CountDraw(RenderNodeQueue&, uint32_t nodeIndex, const ChannelAssigns&, int)
{
    t_DrawHash = t_DrawHash * 1099511628211ull + nodeIndex + 1;
    ++t_Draws;
}

struct GBufferScene
{
    RenderNodeQueue queue{kMemTempJobAlloc};
    std::vector<RenderNodeMaterial> slots;
    RenderLoopContext* context = nullptr;
    DeferredRenderLoop* loop = nullptr;
    NullGfxDevice mainDevice;

    GBufferScene()
    {
        RuntimeInitialize();
        RegisterAllClasses();
        TypeManager::Get().InitializeAllTypes();
        TypeManager::Get().CallInitializeTypes();
        keywords::Initialize();
        shadertag::Initialize();
        SetGfxDevice(&mainDevice);
        // As a device that draws four targets reports; deferred passes are dropped otherwise.
        GetGraphicsCaps().hasDeferredShading = true;
        MaterialShaderServices services = GetMaterialShaderServices();
        services.applyPass = [](Lumivex::Pass&, uint32_t, const ShaderPropertySheet&, ShaderPassContext&, Shader*, int,
                                Lumivex::GrabPasses*,
                                MaterialSubPrograms*) -> const ChannelAssigns* { return &s_GBufferChannels; };
        services.hasStatePropertyMissing = [](const Lumivex::Pass&) { return false; };
        SetMaterialShaderServices(services);

        Shader* shader = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemShader, kCreateObjectDefault));
        Lumivex::SerializedPass pass;
        pass.m_ProgramMask = (1u << 1) | (1u << 2);
        pass.m_Programs[1].m_SubPrograms.resize(1);
        pass.m_Programs[2].m_SubPrograms.resize(1);
        pass.m_State.m_Tags.tags[shadertag::GetShaderTagID("LightMode")] = shadertag::GetShaderTagID("Deferred");
        Lumivex::SerializedSubShader subShader;
        subShader.m_Passes.push_back(pass);
        shader->GetParsedForm()->m_Name = "Bench/GBuffer";
        shader->GetParsedForm()->m_SubShaders.push_back(subShader);
        shader->AwakeFromLoadThreaded();
        shader->CreateAndPostLoad();
        slots.resize(kGBufferMaterials);
        for (int m = 0; m < kGBufferMaterials; ++m)
            slots[size_t(m)] = RenderNodeMaterial{Material::CreateMaterial(*shader, 0)->GetInstanceID(), -1};

        queue.GetNodes().resize_initialized(kGBufferObjects, RenderNode());
        queue.SetNodeCount(kGBufferObjects);
        context = TAVLO_NEW(RenderLoopContext, kMemTempJobAlloc)(kMemTempJobAlloc);
        context->nodeQueue = &queue;
        context->worldToCameraMatrix.SetIdentity();
        loop = TAVLO_NEW(DeferredRenderLoop, kMemTempJobAlloc)();
        loop->SetContext(*context);
        loop->m_Objects.resize_uninitialized(kGBufferObjects);
        loop->m_ObjectFlags.resize_initialized(kGBufferObjects, 0);
        for (uint32_t i = 0; i < kGBufferObjects; ++i)
        {
            RenderNode& node = queue.GetNode(i);
            node.materialCount = 1;
            node.materials = &slots[(i / 16) % kGBufferMaterials];
            node.renderCallback = &CountDraw;
            node.layer = i % 3;
            node.rendererData.m_TransformInfo.worldMatrix.SetIdentity();
            RenderObjectData& object = loop->m_Objects[i];
            object = RenderObjectData();
            object.nodeIndex = i;
            object.shader = shader;
            object.subShaderIndex = 0;
            loop->m_ObjectFlags[i] = uint8_t(i % 4 == 0 ? kDeferredObjectInShadowDistance : 0);
        }
        loop->m_LightingLayers = LightingLayers(2u);
    }
    static GBufferScene& Get()
    {
        static GBufferScene* s_Scene = new GBufferScene();
        return *s_Scene;
    }
};

struct GBufferJob
{
    DeferredRenderLoopScratch* scratch = nullptr;
    const DeferredRenderLoop* loop = nullptr;
    NullGfxDevice* device = nullptr;
    uint64_t hash = 0;
    uint32_t draws = 0;
    JobFence fence;
};

void RunGBufferJob(void* data)
{
    GBufferJob& job = *static_cast<GBufferJob*>(data);
    GfxDevice* saved = GetThreadedGfxDevice();
    SetThreadedGfxDevice(job.device);
    t_DrawHash = 0;
    t_Draws = 0;
    job.scratch->device = job.device;
    DeferredRenderLoopJob(job.scratch, job.loop);
    job.hash = t_DrawHash;
    job.draws = t_Draws;
    SetThreadedGfxDevice(saved);
}

// The jobs of one recording, side by side on the workers; false when an object was not drawn once
// or the draws differ from the single job's.
struct GBufferRecording
{
    std::vector<std::unique_ptr<NullGfxDevice>> devices;
    std::vector<std::unique_ptr<DeferredRenderLoopScratch>> scratches;
    std::vector<GBufferJob> jobs;

    GBufferRecording(GBufferScene& scene, int workers)
    {
        dynamic_array<DeferredJobRange> ranges(kMemTempAlloc);
        CalculateDeferredJobRanges(kGBufferObjects, workers, ranges);
        ShaderPassContext pass;
        jobs.resize(ranges.size());
        for (size_t i = 0; i < ranges.size(); ++i)
        {
            devices.push_back(std::make_unique<NullGfxDevice>());
            scratches.push_back(std::make_unique<DeferredRenderLoopScratch>(pass, *scene.loop));
            scratches.back()->m_FirstObject = ranges[i].first;
            scratches.back()->m_EndObject = ranges[i].end;
            jobs[i].scratch = scratches.back().get();
            jobs[i].loop = scene.loop;
            jobs[i].device = devices.back().get();
        }
    }
    void Run()
    {
        for (GBufferJob& job : jobs)
            ScheduleJobInternal(job.fence, &RunGBufferJob, &job);
        for (GBufferJob& job : jobs)
            CompleteFenceInternal(job.fence);
    }
    // The jobs' hashes chained in job order, as one job drawing them all would give.
    uint64_t Hash() const
    {
        uint64_t hash = 0;
        for (const GBufferJob& job : jobs)
        {
            uint64_t scale = 1;
            for (uint32_t i = 0; i < job.draws; ++i)
                scale *= 1099511628211ull;
            hash = hash * scale + job.hash;
        }
        return hash;
    }
    uint32_t Draws() const
    {
        uint32_t draws = 0;
        for (const GBufferJob& job : jobs)
            draws += job.draws;
        return draws;
    }
};

void BM_DeferredGBufferRecording(benchmark::State& state)
{
    GBufferScene& scene = GBufferScene::Get();
    const int workers = int(state.range(0));
    CreateJobQueue("Job", "Worker", workers);
    {
        GBufferRecording single(scene, 1);
        single.Run();
        GBufferRecording recording(scene, workers);
        recording.Run();
        if (single.Draws() != kGBufferObjects || recording.Draws() != kGBufferObjects)
            state.SkipWithError("the render jobs did not draw every object once");
        else if (recording.Hash() != single.Hash())
            state.SkipWithError("the render jobs drew other objects or in another order than one job");
        else
        {
            for (auto _ : state)
            {
                recording.Run();
                benchmark::DoNotOptimize(recording.jobs.data());
            }
            state.counters["jobs"] = double(recording.jobs.size());
        }
    }
    DestroyJobSystem();
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kGBufferObjects));
}
BENCHMARK(BM_DeferredGBufferRecording)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The same items under the same comparator: at or better than the standard sort and the C library's.
BENCHMARK_COMPARE("BM_DeferredSortEngine", "BM_DeferredSortStd", "<=1.0");
BENCHMARK_COMPARE("BM_DeferredSortEngine", "BM_DeferredSortQSort", "<=1.0");
// The G-buffer jobs each record their share of the objects on a device of their own; only the
// split and the final wait stay serial: two workers at most 0.6 of one, eight at most 0.4.
BENCHMARK_COMPARE("BM_DeferredGBufferRecording/2/real_time", "BM_DeferredGBufferRecording/1/real_time", "<=0.6");
BENCHMARK_COMPARE("BM_DeferredGBufferRecording/8/real_time", "BM_DeferredGBufferRecording/1/real_time", "<=0.4");
