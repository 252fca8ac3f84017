// The motion vector step over 10k moving objects: selecting them, sorting them in a job and
// recording them in render jobs on 1, 2 and 8 workers, through a threaded device over the null
// device (the jobs record into devices of their own, the render thread plays their streams). The
// figure per worker count is the whole step, from the call to the device having played it; their
// ratios give the scaling. Before timing, each worker count is checked to draw every object once,
// nearest first.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "Platform/Linux/NullGfxDevice.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/MotionVectorRenderLoop.h"
#include "Runtime/Cameras/RenderLoop.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/Tests/RecordingShaderServices.h"
#include "Runtime/Cameras/Tests/TestShaderBuilder.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceThreadedClientManager.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Lighting/SharedRendererScene.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialShaderServices.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderBufferManager.h"

namespace
{
constexpr uint32_t kObjects = 10000;

ChannelAssigns s_Channels;
// Every object the device played, by node index, and the order they came in.
std::vector<uint32_t> s_Drawn;

// Errors and warnings still reach stderr, so that a set-up that fails says why.
bool QuietLog(LogType type, const char* format, va_list args)
{
    if (type != kLogTypeLog && type != kLogTypeConsole)
        vfprintf(stderr, format, args);
    return true;
}

// A recorded draw: the node's world matrix and a marker the device side reads back.
void RecordNode(RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns&, int)
{
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrix(queue.GetNode(nodeIndex).rendererData.m_TransformInfo.worldMatrix);
    const float marker[4] = {float(nodeIndex), 0, 0, 1};
    device.Clear(1, marker, 1.0f, 0);
}

class CountingDevice : public NullGfxDevice
{
public:
    void Clear(uint32_t, const float color[4], float, uint32_t) override
    {
        if (m_Counting)
            s_Drawn.push_back(uint32_t(color[0]));
    }
    bool m_Counting = false;
};

struct Scene
{
    bool ready = false;
    CountingDevice* device = nullptr;
    GfxDeviceClient* client = nullptr;
    SharedRendererScene* renderers = nullptr;
    RenderLoop* loop = nullptr;
    RenderLoopContext* context = nullptr;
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
    SetLogEntryHandler(QuietLog);
    RuntimeInitialize();
    if (!InitializeEngineNoGraphics())
        return scene;
    keywords::Initialize();
    SetMaterialShaderServices(CameraTesting::RecordingShaderServices(
        [](Lumivex::Pass&, uint32_t, const ShaderPropertySheet&, ShaderPassContext&, Shader*, int,
           Lumivex::GrabPasses*, MaterialSubPrograms*) -> const ChannelAssigns* { return &s_Channels; }));
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxRenderTextureSize = 4096;
    caps.npotRT = 1;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;

    g_ForcedGfxThreadingMode = kGfxThreadingModeThreaded;
    GetDefaultPassContext().jobifiedRendering = true;
    scene.device = TAVLO_NEW(CountingDevice, kMemGfxDevice)();
    scene.client = TAVLO_NEW_ALIGNED(GfxDeviceClient, kMemGfxDevice, 32)(true, 0u, 1024 * 1024);
    if (scene.client->GetGfxDeviceWorker()->StartupWithDevice(scene.device, true) != scene.device)
        return scene;
    scene.client->SetRealGfxDevice(scene.device);
    SetGfxDevice(scene.client);

    GraphicsSettings* graphics = static_cast<GraphicsSettings*>(
        Object::Produce(TypeOf<GraphicsSettings>(), 0, kMemDefault, kCreateObjectDefault));
    SetManagerPtrInContext(ManagerContext::kGraphicsSettings, graphics);
    Shader* motion = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemDefault, kCreateObjectDefault));
    CameraTesting::BuildTestShader(*motion, "Bench/Motion",
                                   {CameraTesting::TestSubShader(CameraTesting::TestSubShader::Passes{
                                       {"Objects", "MOTIONVECTORS"}, {"CameraBorrowed", ""}, {"CameraOwn", ""}})});
    BuiltinShaderSettings& settings = graphics->GetBuiltinShaderSettings(GraphicsSettings::kMotionVectors);
    settings.m_Shader = motion;
    settings.m_Mode = 1;
    Shader* plain = static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemDefault, kCreateObjectDefault));
    CameraTesting::BuildTestShader(*plain, "Bench/Plain", {CameraTesting::TestSubShader(CameraTesting::TestSubShader::Passes{{"Base", ""}})});
    Material* material = static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemDefault, kCreateObjectDefault));
    material->SetShader(plain);

    GameObject& go = CreateGameObject("Camera", "Transform", "Camera", nullptr);
    Camera* camera = go.QueryComponent<Camera>();
    camera->SetDepthTextureMode(kDepthTextureModeDepth | kDepthTextureModeMotionVectors);
    GetRenderManager().SetCurrentCamera(camera);
    scene.renderers = TAVLO_NEW(SharedRendererScene, kMemDefault)(kMemDefault);
    scene.loop = CreateRenderLoop(*camera);
    scene.context = new RenderLoopContext(kMemTempJobAlloc);
    scene.context->camera = camera;
    scene.context->nodeQueue = &scene.renderers->GetRenderNodeQueue();
    scene.context->renderLoop = scene.loop;
    scene.context->worldToCameraMatrix.SetIdentity();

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
        node.renderCallback = &RecordNode;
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
    scene.client->EndAsyncJobFrame();
    scene.client->FinishRendering();
    CleanupAfterRenderLoop(*scene.loop);
}

void BM_MotionVectorStep(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.ready)
    {
        state.SkipWithError("the engine, its threaded null device or the scene could not be set up");
        return;
    }
    if (JobQueueCreated())
        DestroyJobSystem();
    CreateJobQueue("Job", "Worker", int(state.range(0)));
    // Every object once, nearest first, before timing.
    scene.client->FinishRendering();
    s_Drawn.clear();
    scene.device->m_Counting = true;
    RunStep(scene);
    scene.device->m_Counting = false;
    if (s_Drawn != scene.nearestFirst)
    {
        char message[128];
        snprintf(message, sizeof(message), "%zu draws reached the device, not the %u objects nearest first",
                 s_Drawn.size(), kObjects);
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

// The scaling: 2 and 8 workers against 1.
BENCHMARK_COMPARE("BM_MotionVectorStep/2/real_time", "BM_MotionVectorStep/1/real_time", "");
BENCHMARK_COMPARE("BM_MotionVectorStep/8/real_time", "BM_MotionVectorStep/1/real_time", "");
