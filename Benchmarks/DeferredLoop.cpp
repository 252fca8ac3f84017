// The deferred loop's CPU side: sorting 100k draw items with its comparator (the engine's sort
// beside the C library's qsort with the same comparator), and the collect job that picks the
// forward objects and the shadow receivers over 100k items. Each result is checked before timing:
// both sorts give an order the comparator accepts, and the collect job forwards exactly the items
// without a deferred sub-shader.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Cameras/DeferredRenderLoop.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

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
        queue.GetNodes().resize_initialized(kItems, RenderNode());
        queue.SetNodeCount(uint32_t(kItems));
        objects.resize_uninitialized(kItems);
        for (size_t i = 0; i < kItems; ++i)
        {
            RenderNode& node = queue.GetNode(uint32_t(i));
            node.rendererData.m_SortingKey = 0x80008000u + (random() % 3 == 0 ? 1u : 0u);
            node.rendererData.m_LightmapIndex[0] = uint16_t(random() % 4 == 0 ? random() % 8 : 0xFFFF);
            node.rendererData.m_StaticBatchInfo.subMeshCount = random() % 16 == 0 ? 1 : 0;
            node.rendererData.m_TransformInfo.worldAABB = AABB(Vector3f(0, 0, -float(i % 500)), Vector3f(1, 1, 1));
            node.rendererData.m_RendererFlags = (i % 2) != 0 ? BaseRenderer::kReceiveShadowsBit : 0u;
            node.meshID = uint32_t(random() % 64);
            RenderObjectData& object = objects[i];
            object = RenderObjectData();
            object.nodeIndex = uint32_t(i);
            object.queue = int16_t(2000 + random() % 3);
            object.materialInstanceID = int32_t(random() % 200) - 100;
            object.subShaderIndex = int16_t(i % 5 == 0 ? -1 : 0); // every fifth has no deferred one
            object.meshSubsetKey = uint32_t(random() % 32);
            object.cameraDepth = float(i % 500);
            object.distance = -object.cameraDepth - float(random() % 1000) * 0.001f;
        }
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

bool SortedBy(const RenderObjectList& list, const RenderDeferredObjectSorter& sorter)
{
    for (size_t i = 1; i < list.size(); ++i)
        if (sorter(list[i], list[i - 1]))
            return false;
    return true;
}

void BM_DeferredSortEngine(benchmark::State& state)
{
    const RenderDeferredObjectSorter sorter = MakeSorter();
    RenderObjectList copy(kMemTempJobAlloc);
    copy.assign(GetScene().objects.begin(), GetScene().objects.end());
    std::sort(copy.begin(), copy.end(), sorter);
    if (!SortedBy(copy, sorter))
    {
        state.SkipWithError("the engine's sort gave an order the comparator refuses");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        copy.assign(GetScene().objects.begin(), GetScene().objects.end());
        state.ResumeTiming();
        std::sort(copy.begin(), copy.end(), sorter);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kItems));
}
BENCHMARK(BM_DeferredSortEngine)->Unit(benchmark::kMillisecond);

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
} // namespace
