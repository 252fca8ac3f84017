#pragma once
// The scene the render loops' sort benchmarks order: one object per render node, with random
// sorting keys, lightmaps, static batches, meshes, queues 2000-2002, materials and sub-mesh keys.
// Each benchmark then sets what its own loop's comparator reads (distances, depths, sub-shaders).
//
// For the render loops' recording benchmarks (RenderLoopBench): the engine started without
// graphics, a threaded client whose render thread plays into a counting null device, graphics jobs
// on, the built-in graphics settings and a camera with its render loop and a context over a
// renderer scene. Each recorded draw sends its node's index to the device as a clear colour, which
// the device side collects.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderLoop.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/Tests/RecordingShaderServices.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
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

// Whether the items stand in the sorter's order: none sorts before the one ahead of it.
template<class Items, class Sorter>
bool SortedBy(const Items& items, const Sorter& sorter)
{
    for (size_t i = 1; i < items.size(); ++i)
        if (sorter(items[i], items[i - 1]))
            return false;
    return true;
}

template<class PerObject>
void FillRenderLoopScene(RenderNodeQueue& queue, dynamic_array<RenderObjectData>& objects, size_t count,
                         std::mt19937& random, PerObject&& perObject)
{
    queue.GetNodes().resize_initialized(count, RenderNode());
    queue.SetNodeCount(uint32_t(count));
    objects.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
    {
        RenderNode& node = queue.GetNode(uint32_t(i));
        node.rendererData.m_SortingKey = 0x80008000u + (random() % 3 == 0 ? 1u : 0u);
        node.rendererData.m_LightmapIndex[0] = uint16_t(random() % 4 == 0 ? random() % 8 : 0xFFFF);
        node.rendererData.m_StaticBatchInfo.subMeshCount = random() % 16 == 0 ? 1 : 0;
        node.meshID = uint32_t(random() % 64);
        RenderObjectData& object = objects[i];
        object = RenderObjectData();
        object.nodeIndex = uint32_t(i);
        object.queue = int16_t(2000 + random() % 3);
        object.materialInstanceID = int32_t(random() % 200) - 100;
        object.meshSubsetKey = uint32_t(random() % 32);
        perObject(i, node, object);
    }
}

namespace RenderLoopBench
{
// The channels every applied pass reports.
inline ChannelAssigns& PassChannels()
{
    static ChannelAssigns s_Channels;
    return s_Channels;
}

// Every node the device played, by index, in the order the draws came.
inline std::vector<uint32_t>& Drawn()
{
    static std::vector<uint32_t> s_Drawn;
    return s_Drawn;
}

// Errors and warnings still reach stderr, so that a set-up that fails says why.
inline bool QuietLog(LogType type, const char* format, va_list args)
{
    if (type != kLogTypeLog && type != kLogTypeConsole)
        vfprintf(stderr, format, args);
    return true;
}

// A recorded draw: the node's world matrix and a marker the device side reads back.
inline void RecordNode(RenderNodeQueue& queue, uint32_t nodeIndex, const ChannelAssigns&, int)
{
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrix(queue.GetNode(nodeIndex).rendererData.m_TransformInfo.worldMatrix);
    const float marker[4] = {float(nodeIndex), 0, 0, 1};
    device.Clear(1, marker, 1.0f, 0);
}

// A run: each of its nodes recorded in turn.
inline void RecordRun(RenderNodeQueue& queue, const RenderMultipleData& run, const ChannelAssigns& channels)
{
    for (uint32_t i = 0; i < run.count; ++i)
        RecordNode(queue, run.instances[i].nodeIndex, channels, int(run.instances[i].subsetIndex));
}

class CountingDevice : public NullGfxDevice
{
public:
    void Clear(uint32_t, const float color[4], float, uint32_t) override
    {
        if (m_Counting)
            Drawn().push_back(uint32_t(color[0]));
    }
    bool m_Counting = false;
};

struct ThreadedScene
{
    CountingDevice* device = nullptr;
    GfxDeviceClient* client = nullptr;
    GraphicsSettings* graphics = nullptr;
    Camera* camera = nullptr;
    SharedRendererScene* renderers = nullptr;
    RenderLoop* loop = nullptr;
    RenderLoopContext* context = nullptr;
};

// Starts everything above (once per program); false when a step fails.
inline bool StartThreadedScene(ThreadedScene& scene)
{
    SetLogEntryHandler(QuietLog);
    RuntimeInitialize();
    if (!InitializeEngineNoGraphics())
        return false;
    keywords::Initialize();
    SetMaterialShaderServices(CameraTesting::RecordingShaderServices(
        [](Lumivex::Pass&, uint32_t, const ShaderPropertySheet&, ShaderPassContext&, Shader*, int, Lumivex::GrabPasses*,
           MaterialSubPrograms*) -> const ChannelAssigns* { return &PassChannels(); }));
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
        return false;
    scene.client->SetRealGfxDevice(scene.device);
    SetGfxDevice(scene.client);

    scene.graphics = static_cast<GraphicsSettings*>(
        Object::Produce(TypeOf<GraphicsSettings>(), 0, kMemDefault, kCreateObjectDefault));
    SetManagerPtrInContext(ManagerContext::kGraphicsSettings, scene.graphics);
    GameObject& go = CreateGameObject("Camera", "Transform", "Camera", nullptr);
    scene.camera = go.QueryComponent<Camera>();
    GetRenderManager().SetCurrentCamera(scene.camera);
    scene.renderers = TAVLO_NEW(SharedRendererScene, kMemDefault)(kMemDefault);
    scene.loop = CreateRenderLoop(*scene.camera);
    scene.context = new RenderLoopContext(kMemTempJobAlloc);
    scene.context->camera = scene.camera;
    scene.context->nodeQueue = &scene.renderers->GetRenderNodeQueue();
    scene.context->renderLoop = scene.loop;
    scene.context->worldToCameraMatrix.SetIdentity();
    return true;
}

// The end of one recorded step: the frame's async jobs ended, the render thread's playback waited
// for, the render's context released.
inline void FinishStep(ThreadedScene& scene)
{
    scene.client->EndAsyncJobFrame();
    scene.client->FinishRendering();
    CleanupAfterRenderLoop(*scene.loop);
}

// A job queue of the given workers (in place of any other), then one step recorded and played with
// the device counting: the nodes it drew, in order.
template<class Step>
const std::vector<uint32_t>& CountedStep(ThreadedScene& scene, int workers, Step&& step)
{
    if (JobQueueCreated())
        DestroyJobSystem();
    CreateJobQueue("Job", "Worker", workers);
    scene.client->FinishRendering();
    Drawn().clear();
    scene.device->m_Counting = true;
    step();
    scene.device->m_Counting = false;
    return Drawn();
}

// A material drawing with the shader.
inline Material* MakeMaterial(Shader* shader)
{
    Material* material =
        static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemDefault, kCreateObjectDefault));
    material->SetShader(shader);
    return material;
}
} // namespace RenderLoopBench
