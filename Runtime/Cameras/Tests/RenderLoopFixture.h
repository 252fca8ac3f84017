// A render loop over a recording device, shared by the tests of the deferred and pre-pass loops. The
// test brings its device type, its shader services, its camera-event log, its node draw and the
// release of its loop's materials; the fixture sets up and releases the rest: the job system, the
// device and graphics caps, the scene, the camera and its loop context, the build and graphics
// settings, and every object a test makes through New.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderLoopStages.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/ShadowMapCache.h"
#include "Runtime/Cameras/ShadowUtilities.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Cameras/Tests/MasklessShadowSun.h"
#include "Runtime/Cameras/Tests/RecordingShaderServices.h"
#include "Runtime/Cameras/Tests/TestShaderBuilder.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/SharedRendererScene.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialShaderServices.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Support/RecordingTestDevice.h"

namespace CameraTesting
{
// Refuses the pooled render-texture request with this number (counted from 1), or every one of
// the format.
struct PoolRefusal
{
    int refuseRequest = 0;
    int refuseFormat = -1;
    int requests = 0;
    static bool Filter(const RenderBufferManager::RenderTextureParameters& parameters, void* user)
    {
        PoolRefusal& self = *static_cast<PoolRefusal*>(user);
        ++self.requests;
        return self.requests != self.refuseRequest && parameters.colorFormat != self.refuseFormat;
    }
};

// What a loop's tests bring to the fixture.
struct RenderLoopTestSetup
{
    const char* shaderName;
    MaterialShaderServices (*services)();
    void (*cameraEvent)(Camera& camera, int event, ShaderPassContext& pass);
    RenderNode::RenderCallback drawNode;
    std::vector<std::string>* transcript;
    // Called as the fixture sets up and as it tears down, to forget (and at tear-down destroy) the
    // materials the loop made on first use.
    void (*resetMaterialsAtSetUp)();
    void (*releaseMaterialsAtTearDown)();
};

template<class Device>
class RenderLoopFixture : public CameraFixture
{
protected:
    explicit RenderLoopFixture(const RenderLoopTestSetup& setup) : m_Setup(setup) {}

    void SetUp() override
    {
        CameraFixture::SetUp();
        m_OwnJobs = !JobQueueCreated();
        if (m_OwnJobs)
            CreateJobSystem();
        keywords::Initialize();
        m_SavedServices = SetMaterialShaderServices(m_Setup.services());
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        m_SavedCaps = GetGraphicsCaps();
        GetGraphicsCaps().maxRenderTextureSize = 4096;
        GetGraphicsCaps().npotRT = 1;
        GetGraphicsCaps().hasDeferredShading = true;
        for (bool& supported : GetGraphicsCaps().supportsRenderTextureFormat)
            supported = true;
        m_SavedHooks = GetRenderLoopStageHooks();
        RenderLoopStageHooks hooks = m_SavedHooks;
        hooks.cameraEvent = m_Setup.cameraEvent;
        SetRenderLoopStageHooks(hooks);
        m_Scene = TAVLO_NEW(SharedRendererScene, kMemDefault)(kMemDefault);
        m_SavedBuild = GetManagerPtrFromContext(ManagerContext::kBuildSettings);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, New<BuildSettings>());
        m_SavedGraphics = GetManagerPtrFromContext(ManagerContext::kGraphicsSettings);
        m_Graphics = New<GraphicsSettings>();
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, m_Graphics);
        m_Setup.resetMaterialsAtSetUp();
        m_Slots.reserve(64);
        m_Camera = &MakeCamera();
        m_Camera->SetClearFlags(kClearSolidColor);
        GetRenderManager().SetCurrentCamera(m_Camera);
        m_Loop = CreateRenderLoop(*m_Camera);
        m_Context = new RenderLoopContext(kMemTempJobAlloc);
        m_Context->camera = m_Camera;
        m_Context->nodeQueue = &m_Scene->GetRenderNodeQueue();
        m_Context->renderLoop = m_Loop;
        m_Context->shadowMapCache = &m_Cache;
        m_Context->worldToCameraMatrix.SetIdentity();
        m_Setup.transcript->clear();
        SetMainTranscript(m_Setup.transcript);
    }
    void TearDown() override
    {
        SetMainTranscript(nullptr);
        m_Camera->SetCurrentRenderTexture(nullptr);
        GetRenderBufferManager().SetRequestFilter(nullptr, nullptr);
        SetShadowMapServices(ShadowMapServices());
        m_Cache.Clear();
        GetRenderBufferManager().Cleanup();
        m_Setup.releaseMaterialsAtTearDown();
        delete m_Context;
        DeleteRenderLoop(m_Loop);
        GetRenderManager().SetCurrentCamera(nullptr);
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, m_SavedGraphics);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, m_SavedBuild);
        m_Scene->Release();
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        SetRenderLoopStageHooks(m_SavedHooks);
        GetGraphicsCaps() = m_SavedCaps;
        CameraTesting::ReleaseRecordingShaderDefaults();
        SetGfxDevice(m_SavedDevice);
        SetMaterialShaderServices(m_SavedServices);
        if (m_OwnJobs)
            DestroyJobSystem();
        CameraFixture::TearDown();
    }
    template<class T>
    T* New()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemDefault, kCreateObjectDefault));
        m_Objects.push_back(object);
        return object;
    }
    Shader* NewShader(const std::vector<CameraTesting::TestSubShader>& subShaders)
    {
        Shader* shader = New<Shader>();
        CameraTesting::BuildTestShader(*shader, m_Setup.shaderName, subShaders);
        return shader;
    }
    Material* NewMaterial(Shader* shader)
    {
        Material* material = New<Material>();
        material->SetShader(shader);
        return material;
    }
    // An object of one material slot at view depth z (in front: positive camera depth).
    RenderObjectData AddObject(Material* material, float cameraDepth, uint32_t layer = 0)
    {
        RenderNodeQueue& queue = m_Scene->GetRenderNodeQueue();
        const uint32_t index = queue.GetNodeCount();
        queue.GetNodes().resize_initialized(index + 1, RenderNode());
        queue.SetNodeCount(index + 1);
        m_Slots.push_back(std::vector<RenderNodeMaterial>{{material->GetInstanceID(), -1}});
        RenderNode& node = queue.GetNode(index);
        node.materialCount = 1;
        node.materials = m_Slots.back().data();
        node.renderCallback = m_Setup.drawNode;
        node.layer = layer;
        node.rendererData.m_TransformInfo.worldAABB = AABB(Vector3f(0, 0, cameraDepth), Vector3f(0.5f, 0.5f, 0.5f));
        node.rendererData.m_TransformInfo.worldMatrix.SetIdentity();
        RenderObjectData object = {};
        object.shader = material->GetShader();
        object.materialInstanceID = material->GetInstanceID();
        object.nodeIndex = index;
        object.queue = 2000;
        object.subShaderIndex = -1;
        object.distance = -cameraDepth;
        object.cameraDepth = cameraDepth;
        return object;
    }
    // The loop under test over these objects.
    virtual void Run(RenderObjectList& objects, RenderObjectList& forward, CullResults& cull, RenderTexture*& depth,
                     RenderTexture*& depthNormals, bool& resolved) = 0;

    // How many more pooled textures are taken and free after a run than before it.
    struct PoolChange
    {
        size_t taken = 0;
        size_t free = 0;
    };
    // Runs the loop over no objects, with every shadow on and a shadowed sun whose screen-space mask
    // cannot be made.
    PoolChange RunWithMasklessSun()
    {
        QualitySettings* quality = New<QualitySettings>();
        quality->Reset();
        quality->SetShadowQuality(QualitySettings::kShadowsAll);
        Object* savedQuality = GetManagerPtrFromContext(ManagerContext::kQualitySettings);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, quality);
        SetShadowMapServices(CameraTesting::MasklessShadowServices());
        CullResults cull;
        CameraTesting::ShadowedSun sun(cull);
        const size_t taken = GetRenderBufferManager().GetTakenCount();
        const size_t free = GetRenderBufferManager().GetFreeCount();
        RenderObjectList objects(kMemTempJobAlloc), forward(kMemTempJobAlloc);
        RenderTexture *depth = nullptr, *depthNormals = nullptr;
        bool resolved = false;
        Run(objects, forward, cull, depth, depthNormals, resolved);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, savedQuality);
        return {GetRenderBufferManager().GetTakenCount() - taken, GetRenderBufferManager().GetFreeCount() - free};
    }
    // The transcript's lines, or those that start with the prefix, one a line.
    std::string LogText(const char* prefix = nullptr) const
    {
        std::string text;
        for (const std::string& line : *m_Setup.transcript)
            if (prefix == nullptr || line.rfind(prefix, 0) == 0)
                text += line + "\n";
        return text;
    }

    const RenderLoopTestSetup m_Setup;
    Device m_Device;
    bool m_OwnJobs = false;
    GfxDevice* m_SavedDevice = nullptr;
    GraphicsCaps m_SavedCaps;
    MaterialShaderServices m_SavedServices;
    RenderLoopStageHooks m_SavedHooks;
    Object* m_SavedBuild = nullptr;
    Object* m_SavedGraphics = nullptr;
    GraphicsSettings* m_Graphics = nullptr;
    SharedRendererScene* m_Scene = nullptr;
    Camera* m_Camera = nullptr;
    RenderLoop* m_Loop = nullptr;
    RenderLoopContext* m_Context = nullptr;
    ShadowMapCache m_Cache;
    std::vector<std::vector<RenderNodeMaterial>> m_Slots;
    std::vector<Object*> m_Objects;
};
} // namespace CameraTesting
