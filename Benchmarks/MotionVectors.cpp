// The motion vector step over 10k moving objects: selecting them, sorting them in a job and
// recording them in render jobs on 1, 2 and 8 workers, through a threaded device over the null
// device (the jobs record into devices of their own, the render thread plays their streams). The
// figure per worker count is the whole step, from the call to the device having played it; their
// ratios give the scaling. Before timing, each worker count is checked to draw every object once,
// nearest first.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/RenderLoopScene.h"

#include <cstdio>
#include <vector>

#include "Runtime/Cameras/MotionVectorRenderLoop.h"
#include "Runtime/Cameras/Tests/TestShaderBuilder.h"
#include "Runtime/Core/Jobs/JobQueue.h"

namespace
{
constexpr uint32_t kObjects = 10000;

struct Scene : RenderLoopBench::ThreadedScene
{
    bool ready = false;
    std::vector<std::vector<RenderNodeMaterial>> slots;
    std::vector<uint32_t> nearestFirst;
};

Scene& GetScene()
{
    static Scene scene;
    static bool tried = false;
    if (tried)
        return scene;
    tried = true;
    if (!RenderLoopBench::StartThreadedScene(scene))
        return scene;
    Shader* motion = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemDefault, kCreateObjectDefault));
    CameraTesting::BuildTestShader(*motion, "Bench/Motion",
                                   {CameraTesting::TestSubShader(CameraTesting::TestSubShader::Passes{
                                       {"Objects", "MOTIONVECTORS"}, {"CameraBorrowed", ""}, {"CameraOwn", ""}})});
    BuiltinShaderSettings& settings = scene.graphics->GetBuiltinShaderSettings(GraphicsSettings::kMotionVectors);
    settings.m_Shader = motion;
    settings.m_Mode = 1;
    Shader* plain = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemDefault, kCreateObjectDefault));
    CameraTesting::BuildTestShader(*plain, "Bench/Plain", {CameraTesting::TestSubShader(CameraTesting::TestSubShader::Passes{{"Base", ""}})});
    Material* material = RenderLoopBench::MakeMaterial(plain);
    scene.camera->SetDepthTextureMode(kDepthTextureModeDepth | kDepthTextureModeMotionVectors);

    // 10k objects, every one moved since the last frame, at depths in a scrambled order.
    RenderNodeQueue& queue = scene.renderers->GetRenderNodeQueue();
    queue.GetNodes().resize_initialized(kObjects, RenderNode());
    queue.SetNodeCount(kObjects);
    scene.slots.assign(kObjects, std::vector<RenderNodeMaterial>{{material->GetInstanceID(), -1}});
    std::vector<uint32_t> atDepth(kObjects);
    for (uint32_t i = 0; i < kObjects; ++i)
    {
        RenderNode& node = queue.GetNode(i);
        node.materialCount = 1;
        node.materials = scene.slots[i].data();
        node.renderCallback = &RenderLoopBench::RecordNode;
        TransformInfo& transform = node.rendererData.m_TransformInfo;
        transform.worldMatrix.SetIdentity();
        transform.prevWorldMatrix.SetIdentity();
        transform.prevWorldMatrix.Get(0, 3) = 0.01f;
        node.rendererData.m_RendererFlags = WithMotionVectorMode(0, 1);
        const uint32_t depth = (i * 7919u) % kObjects;
        atDepth[depth] = i;
        RenderObjectData object = {};
        object.shader = plain;
        object.materialInstanceID = material->GetInstanceID();
        object.nodeIndex = i;
        object.queue = 2000;
        object.subShaderIndex = -1;
        object.cameraDepth = 1.0f + float(depth);
        object.distance = -object.cameraDepth;
        scene.context->opaqueObjects.push_back(object);
    }
    scene.nearestFirst = atDepth;
    scene.ready = true;
    return scene;
}

// One whole step: recorded, then played by the render thread.
void RunStep(Scene& scene)
{
    DoMotionVectorRenderLoop(*scene.context);
    RenderLoopBench::FinishStep(scene);
}

void BM_MotionVectorStep(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ready)
    {
        state.SkipWithError("the engine, its threaded null device or the scene could not be set up");
        return;
    }
    // Every object once, nearest first, before timing.
    const std::vector<uint32_t>& drawn =
        RenderLoopBench::CountedStep(scene, int(state.range(0)), [&] { RunStep(scene); });
    if (drawn != scene.nearestFirst)
    {
        char message[128];
        snprintf(message, sizeof(message), "%zu draws reached the device, not the %u objects nearest first",
                 drawn.size(), kObjects);
        state.SkipWithError(message);
        DestroyJobSystem();
        return;
    }
    for (auto _ : state)
        RunStep(scene);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kObjects));
    DestroyJobSystem();
}
BENCHMARK(BM_MotionVectorStep)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The scaling: 2 and 8 workers against 1. The recording splits over the workers; the selection,
// the sort job and the render thread's playing of the streams do not, so two workers take at most
// 0.6 of one worker's step and eight at most 0.4.
BENCHMARK_COMPARE("BM_MotionVectorStep/2/real_time", "BM_MotionVectorStep/1/real_time", "<=0.6");
BENCHMARK_COMPARE("BM_MotionVectorStep/8/real_time", "BM_MotionVectorStep/1/real_time", "<=0.4");
