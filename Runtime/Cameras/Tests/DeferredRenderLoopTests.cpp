// The deferred shading loop on a recording null device: the order of its events, target bindings,
// clears, applied passes and stencil states; which objects go forward; the light pass's draws; the
// reflections; and what happens when the light material, a G-buffer target, the reflection buffer,
// the probe cube or a shadow mask cannot be had.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/BatchingMeshes.h"
#include "Runtime/Cameras/DeferredRenderLoop.h"
#include "Runtime/Cameras/DrawCaches.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderLoopStages.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/ShadowMapCache.h"
#include "Runtime/Cameras/ShadowUtilities.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Cameras/Tests/MasklessShadowSun.h"
#include "Runtime/Cameras/Tests/RecordingShaderServices.h"
#include "Runtime/Cameras/Tests/RenderLoopFixture.h"
#include "Runtime/Cameras/Tests/TestShaderBuilder.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/SharedRendererScene.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialShaderServices.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderSubProgram.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/LightProbesWriter.h"
#include "Tests/Support/RecordingTestDevice.h"

namespace
{
std::vector<std::string> s_Log;
ChannelAssigns s_Channels;
// The vertex sub-program an applied pass reports as chosen (an instancing variant's layout).
const Lumivex::SubProgram* s_VertexVariant = nullptr;

// What a node saw when it was drawn: its first reflection cube and whether a proxy volume lit it.
struct DrawnState
{
    int32_t specCube0 = -1;
    float probeVolumeUsed = -1.0f;
    float worldTransformSign = 0.0f;
};
thread_local std::map<uint32_t, DrawnState> s_Drawn;

// What the last applied G-buffer pass saw of lightmaps and reflections.
struct AppliedPassState
{
    bool directionalLightmaps = false;
    Vector4f lightmapDecode = Vector4f(-1, -1, -1, -1);
    int32_t lightmap = -1;
    int32_t specCube[2] = {-1, -1};
};
thread_local AppliedPassState s_Applied;

int32_t BuiltinTextureAt(const char* name)
{
    int index = -1;
    return IsTexEnvBuiltinParam(name, &index) ? GetGfxDevice().GetBuiltinParamValues().GetTexEnvParam(index).textureID
                                              : -2;
}

void RecordAppliedPassState(const ShaderPassContext& context)
{
    s_Applied.directionalLightmaps = context.keywords.IsEnabled(keywords::Find("DIRLIGHTMAP_COMBINED"));
    const int decode = context.properties.FindProperty(Lumivex::FastPropertyName("tavlo_Lightmap_HDR"),
                                                       ShaderPropertySheet::kVector);
    if (decode >= 0)
        s_Applied.lightmapDecode = *context.properties.GetVectorValue(decode);
    s_Applied.lightmap = BuiltinTextureAt("tavlo_Lightmap");
    s_Applied.specCube[0] = BuiltinTextureAt("tavlo_SpecCube0");
    s_Applied.specCube[1] = BuiltinTextureAt("tavlo_SpecCube1");
}

// Into s_Log, or, for graphics jobs that run on workers, into a stream of their own.
void Log(const std::string& line)
{
    RecordTranscriptLine(line);
}

MaterialShaderServices DeferredServices()
{
    MaterialShaderServices services = CameraTesting::RecordingShaderServices(
        [](Lumivex::Pass& pass, uint32_t, const ShaderPropertySheet&, ShaderPassContext& context, Shader*, int,
           Lumivex::GrabPasses*, MaterialSubPrograms* chosen) -> const ChannelAssigns*
        {
            std::string line = "apply " + std::string(pass.GetName().c_str());
            if (context.keywords.IsEnabled(BatchRenderer::kKeywordInstancingOn))
                line += " INSTANCING_ON";
            if (chosen != nullptr)
                (*chosen)[1] = s_VertexVariant;
            if (context.keywords.IsEnabled(keywords::Find("SHADOWS_SCREEN")))
                line += " screen-shadows";
            Log(line);
            if (pass.GetName() == "GBuffer")
                RecordAppliedPassState(context);
            return &s_Channels;
        });
    services.hasStatePropertyMissing = [](const Lumivex::Pass&) { return false; };
    services.getChannels = [](const Lumivex::SubProgram&) -> const ChannelAssigns* { return &s_Channels; };
    return services;
}

// Copied sheets that carried the first reflection cube, on any thread.
std::atomic<int> s_SheetsWithCube{0};

// Records the loop's calls (RecordingTestDevice) and counts the copied sheets that carry the first
// reflection cube; graphics jobs that run on workers draw on devices of this kind too.
class DeferredRecordingDevice : public RecordingTestDevice
{
public:
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        int cube = -1;
        IsTexEnvBuiltinParam("tavlo_SpecCube0", &cube);
        Lumivex::FastPropertyName name;
        name.index = int(Lumivex::kFastPropertyBuiltinTexEnv | uint32_t(cube));
        if (cube >= 0 && sheet.FindProperty(name, ShaderPropertySheet::kTexture) >= 0)
            ++s_SheetsWithCube;
    }

protected:
    std::unique_ptr<TestNullDevice> MakeJobDevice() const override
    {
        return std::make_unique<DeferredRecordingDevice>();
    }
};

void LogCameraEvent(Camera&, int event, ShaderPassContext&)
{
    Log("event " + std::to_string(event));
}

void DrawNode(RenderNodeQueue&, uint32_t nodeIndex, const ChannelAssigns&, int)
{
    Log("draw node " + std::to_string(nodeIndex));
    DrawnState& state = s_Drawn[nodeIndex];
    state.specCube0 = BuiltinTextureAt("tavlo_SpecCube0");
    state.probeVolumeUsed =
        GetGfxDevice().GetBuiltinParamValues().GetVectorParam(BuiltinShaderVectorParam(kBuiltinVecProbeVolumeParams)).x;
    int sign = -1;
    if (IsVectorBuiltinParam("tavlo_WorldTransformParams", &sign))
        state.worldTransformSign =
            GetGfxDevice().GetBuiltinParamValues().GetVectorParam(BuiltinShaderVectorParam(sign)).w;
}

// A run: "multi" or, with the pass's instancing layout, "instanced", and its nodes.
void DrawNodes(RenderNodeQueue&, const RenderMultipleData& data, const ChannelAssigns&)
{
    std::string line = data.instancing != nullptr ? "instanced" : "multi";
    for (uint32_t i = 0; i < data.count; ++i)
        line += " " + std::to_string(data.instances[i].nodeIndex);
    Log(line);
}

using CameraTesting::PoolRefusal;

void ResetDeferredMaterialsAtSetUp()
{
    ResetDeferredMaterials();
}

void ReleaseDeferredMaterials()
{
    if (Material* light = DeferredPrivate::s_LightMaterial)
        DestroySingleObject(light);
    if (Material* reflections = DeferredPrivate::s_ReflectionsMaterial)
        DestroySingleObject(reflections);
    ResetDeferredMaterials();
}

class DeferredRenderLoopTest : public CameraTesting::RenderLoopFixture<DeferredRecordingDevice>
{
protected:
    DeferredRenderLoopTest()
        : RenderLoopFixture({"Test/Deferred", &DeferredServices, &LogCameraEvent, &DrawNode, &s_Log,
                             &ResetDeferredMaterialsAtSetUp, &ReleaseDeferredMaterials})
    {
    }
    void SetUp() override
    {
        RenderLoopFixture::SetUp();
        s_Drawn.clear();
    }
    // The light material's shader ("Light", "Final") and, when asked, the reflections shader.
    void InstallDeferredShaders(int reflectionPasses = 0)
    {
        m_Graphics->GetBuiltinShaderSettings(GraphicsSettings::kDeferredShading).m_Shader =
            NewShader({{{{"Light", ""}, {"Final", ""}}}});
        BuiltinShaderSettings& reflections = m_Graphics->GetBuiltinShaderSettings(GraphicsSettings::kDeferredReflections);
        if (reflectionPasses == 0)
        {
            reflections.m_Mode = 0;
            return;
        }
        CameraTesting::TestSubShader sub;
        for (int i = 0; i < reflectionPasses; ++i)
            sub.passes.push_back({"Probe" + std::to_string(i), ""});
        reflections.m_Shader = NewShader({sub});
        reflections.m_Mode = 1;
    }
    void Run(RenderObjectList& objects, RenderObjectList& forward, CullResults& cull, RenderTexture*& depth,
             RenderTexture*& depthNormals, bool& resolved) override
    {
        DoDeferredRenderLoop(*m_Context, objects, forward, cull, depth, depthNormals, resolved);
    }
    // Runs the loop with every object within the shadow distance; the G-buffer's applied passes and
    // draws, in order.
    std::string RunForDraws(RenderObjectList& objects)
    {
        RenderObjectList forward(kMemTempJobAlloc);
        CullResults cull;
        cull.shadowCullData.shadowDistance = 100.0f;
        RenderTexture *depth = nullptr, *depthNormals = nullptr;
        bool resolved = false;
        s_Log.clear();
        Run(objects, forward, cull, depth, depthNormals, resolved);
        EXPECT_TRUE(forward.empty());
        std::string draws;
        for (const std::string& line : s_Log)
            if (line.rfind("apply GBuffer", 0) == 0 || line.rfind("draw node", 0) == 0 || line.rfind("multi", 0) == 0 ||
                line.rfind("instanced", 0) == 0)
                draws += line + "\n";
        return draws;
    }
};
} // namespace

TEST_F(DeferredRenderLoopTest, TheGBufferIsBoundClearedAndFilledThenLitAndComposedInEventOrder)
{
    InstallDeferredShaders();
    Shader* deferred = NewShader({{{{"Forward", "ForwardBase"}, {"GBuffer", "Deferred"}}}});
    Shader* forwardOnly = NewShader({{{{"Forward", "ForwardBase"}}}});
    RenderTexture* target = New<RenderTexture>();
    target->SetWidth(64);
    target->SetHeight(32);
    m_Camera->SetCurrentRenderTexture(target);
    RenderObjectList objects(kMemTempJobAlloc);
    Material* gbufferMaterial = NewMaterial(deferred);
    objects.push_back(AddObject(gbufferMaterial, 7.0f, 3));
    objects.push_back(AddObject(NewMaterial(forwardOnly), 6.0f));
    objects.push_back(AddObject(gbufferMaterial, 5.0f));
    CullResults cull;
    cull.shadowCullData.shadowDistance = 6.0f;
    ActiveLight unlit;
    unlit.cullingMask = ~(1u << 3); // layer 3 gets stencil bit 3
    cull.activeLights.lights.push_back(unlit);
    RenderObjectList forward(kMemTempJobAlloc);
    RenderTexture* depth = nullptr;
    RenderTexture* depthNormals = reinterpret_cast<RenderTexture*>(1);
    bool resolved = true;
    Run(objects, forward, cull, depth, depthNormals, resolved);
    cull.activeLights.lights.clear();

    ASSERT_EQ(1u, forward.size());
    EXPECT_EQ(1u, forward[0].nodeIndex);
    EXPECT_EQ(3u, objects.size()); // the caller's list is left as it was
    ASSERT_NE(nullptr, depth);
    EXPECT_EQ(depth, GetRenderLoopTempBuffer(m_Loop, kRenderLoopGBufferBuffer0));
    EXPECT_EQ(nullptr, depthNormals);
    EXPECT_FALSE(resolved);
    for (int i = 0; i < kGBufferTargetCount; ++i)
        EXPECT_NE(nullptr, GetRenderLoopTempBuffer(m_Loop, kRenderLoopGBufferBuffer0 + i)) << i;
    // Four targets bound and cleared (colour, depth, stencil), the objects drawn nearest first with
    // their classification (in range: 0xC0; outside the shadow distance on the layer with bit 3:
    // 0xE8), the light buffer composed by the final pass into the camera target.
    EXPECT_EQ("targets 4\n"
              "clear 7\n"
              "event 4\n"
              "apply GBuffer\n"
              "stencil ref C0 read FF write EF func 8 op 2/0\n"
              "draw node 2\n"
              "apply GBuffer\n"
              "stencil ref E8 read FF write EF func 8 op 2/0\n"
              "draw node 0\n"
              "event 5\n"
              "event 6\n"
              "stencil off\n"
              "event 7\n"
              "targets 1\n"
              "event 8\n"
              "apply Final\n"
              "draw buffers\n"
              "event 9\n"
              "targets 1\n",
              LogText());
}

TEST_F(DeferredRenderLoopTest, ACameraThatClearsNothingKeepsDepthAndStencilOfTheGBuffer)
{
    InstallDeferredShaders();
    m_Camera->SetClearFlags(kClearNothing);
    RenderObjectList objects(kMemTempJobAlloc), forward(kMemTempJobAlloc);
    CullResults cull;
    RenderTexture *depth = nullptr, *depthNormals = nullptr;
    bool resolved = false;
    Run(objects, forward, cull, depth, depthNormals, resolved);
    // An empty list still binds and clears the G-buffer (colour only) and runs lights and final pass.
    EXPECT_EQ("clear 1\n", LogText("clear"));
    EXPECT_EQ("event 4\nevent 5\nevent 6\nevent 7\nevent 8\nevent 9\n", LogText("event"));
    EXPECT_TRUE(forward.empty());
}

// Without the light material the loop drew nothing and left the forward list empty: a deferred
// camera lost every opaque object.
TEST_F(DeferredRenderLoopTest, WithoutTheLightMaterialEveryOpaqueObjectIsDrawnForward)
{
    Shader* deferred = NewShader({{{{"GBuffer", "Deferred"}}}});
    RenderObjectList objects(kMemTempJobAlloc), forward(kMemTempJobAlloc);
    objects.push_back(AddObject(NewMaterial(deferred), 5.0f));
    objects.push_back(AddObject(NewMaterial(deferred), 6.0f));
    CullResults cull;
    RenderTexture *depth = nullptr, *depthNormals = nullptr;
    bool resolved = true;
    Run(objects, forward, cull, depth, depthNormals, resolved);
    ASSERT_EQ(2u, forward.size());
    EXPECT_EQ(0u, forward[0].nodeIndex);
    EXPECT_EQ(1u, forward[1].nodeIndex);
    EXPECT_EQ(nullptr, depth);
    EXPECT_EQ(nullptr, depthNormals);
    EXPECT_FALSE(resolved);
    EXPECT_EQ("", LogText());
}

// A G-buffer target the pool could not give left the pass open on the targets it had.
TEST_F(DeferredRenderLoopTest, AGBufferTargetThePoolRefusesHandsBackTheOthersAndDrawsEverythingForward)
{
    InstallDeferredShaders();
    Shader* deferred = NewShader({{{{"GBuffer", "Deferred"}}}});
    RenderObjectList objects(kMemTempJobAlloc), forward(kMemTempJobAlloc);
    objects.push_back(AddObject(NewMaterial(deferred), 5.0f));
    objects.push_back(AddObject(NewMaterial(deferred), 6.0f));
    PoolRefusal refusal;
    refusal.refuseRequest = 3; // target 2
    GetRenderBufferManager().SetRequestFilter(&PoolRefusal::Filter, &refusal);
    const size_t taken = GetRenderBufferManager().GetTakenCount();
    CullResults cull;
    RenderTexture *depth = nullptr, *depthNormals = nullptr;
    bool resolved = true;
    Run(objects, forward, cull, depth, depthNormals, resolved);
    EXPECT_EQ(3, refusal.requests);
    EXPECT_EQ(taken, GetRenderBufferManager().GetTakenCount());
    ASSERT_EQ(2u, forward.size());
    EXPECT_EQ(nullptr, depth);
    EXPECT_FALSE(resolved);
    EXPECT_EQ("", LogText());
    EXPECT_EQ(nullptr, GetRenderLoopTempBuffer(m_Loop, kRenderLoopGBufferBuffer0));
}

TEST_F(DeferredRenderLoopTest, LightsDrawWithTheirStencilCullAndDepthStates)
{
    InstallDeferredShaders();
    SharedLightData point(kMemDefault), directional(kMemDefault), baked(kMemDefault);
    point.m_Type = kLightPoint;
    directional.m_Type = kLightDirectional;
    baked.m_Type = kLightSpot;
    baked.m_BakedIndex = 2;
    baked.m_Lightmapping = 2;
    CullResults cull;
    const auto add = [&cull](SharedLightData& data, bool nearPlane, uint32_t mask)
    {
        ActiveLight light;
        light.lightData = &data;
        light.lightType = data.m_Type;
        light.isVisible = true;
        light.cullingMask = mask;
        light.intersectsNearPlane = nearPlane;
        cull.activeLights.lights.push_back(light);
    };
    add(directional, false, ~(1u << 4)); // main light; layer 4 gets stencil bit 3
    add(point, false, 0xFFFFFFFFu);      // inside the view: marked first
    add(point, true, 0xFFFFFFFFu);       // through the near plane
    add(baked, false, 0xFFFFFFFFu);      // class 2: two passes
    cull.activeLights.hasMainLight = true;
    cull.activeLights.numDirLights = 1;
    cull.activeLights.numVisiblePointLights = 2;
    cull.activeLights.numVisibleSpotLights = 1;
    RenderObjectList objects(kMemTempJobAlloc), forward(kMemTempJobAlloc);
    RenderTexture *depth = nullptr, *depthNormals = nullptr;
    bool resolved = false;
    Run(objects, forward, cull, depth, depthNormals, resolved);
    cull.activeLights.lights.clear();
    cull.activeLights.hasMainLight = false;

    const std::string log = LogText();
    const size_t from = log.find("event 6\n");
    const size_t to = log.find("event 7\n");
    ASSERT_NE(std::string::npos, from);
    ASSERT_NE(std::string::npos, to);
    // No volume meshes exist here, so volumes draw nothing; quads draw. The main light comes last.
    EXPECT_EQ("event 6\n"
              "targets 1\n" // the light buffer with the target's depth
              // point light inside: the marking draw, inverting bit 4 where the depth test fails
              "cull 0\n"
              "depth 4\n"
              "stencil ref C0 read FF write 10 func 8 op 0/5\n"
              // then the lighting draw where bit 4 is set, clearing it
              "apply Light\n"
              "stencil ref 90 read 90 write 10 func 3 op 1/1\n"
              "cull 2\n"
              "depth 4\n"
              // point light through the near plane: back faces with Greater
              "apply Light\n"
              "stencil ref 80 read 80 write FF func 3 op 0/0\n"
              "cull 1\n"
              "depth 5\n"
              // class 2 spot: two passes, 0xC0 then 0x80, both reading 0x80
              "apply Light\n"
              "stencil ref C0 read 80 write FF func 3 op 0/0\n"
              "cull 2\n"
              "depth 4\n"
              "apply Light\n"
              "stencil ref 80 read 80 write FF func 3 op 0/0\n"
              "cull 2\n"
              "depth 4\n"
              // directional main light: a full-screen quad; its layer with bit 3 stays dark
              "apply Light\n"
              "stencil ref 80 read 88 write FF func 3 op 0/0\n"
              "cull 2\n"
              "depth 4\n"
              "quad\n"
              "stencil off\n",
              log.substr(from, to - from).substr(0, log.substr(from, to - from).size()))
        << log;
}

// A directional light whose screen-space mask could not be made sampled nothing: it was drawn
// with shadow keywords and its map was neither handed back nor kept.
TEST_F(DeferredRenderLoopTest, ADirectionalLightWithoutAMaskDrawsUnshadowedAndHandsItsMapBackOnce)
{
    InstallDeferredShaders();
    const PoolChange more = RunWithMasklessSun();

    EXPECT_EQ(1, CameraTesting::s_MasklessMapsRendered);
    EXPECT_EQ(1, CameraTesting::s_MasklessJobsReleased);
    EXPECT_EQ(0u, m_Cache.GetEntryCount());
    // The four G-buffer targets stay taken until the render ends; the map went back to the pool.
    EXPECT_EQ(4u, more.taken);
    EXPECT_EQ(1u, more.free);
    // The light's pass applied without the screen-space shadow keyword.
    EXPECT_NE(std::string::npos, LogText().find("apply Light\n"));
    EXPECT_EQ(std::string::npos, LogText().find("screen-shadows"));
}

TEST_F(DeferredRenderLoopTest, OnGLBackEndsTheDepthIsResolvedUnlessThePoolHasNoTextureForIt)
{
    InstallDeferredShaders();
    m_Device.SetRenderer(kGfxRendererOpenGLCore);
    RenderObjectList objects(kMemTempJobAlloc), forward(kMemTempJobAlloc);
    CullResults cull;
    RenderTexture *depth = nullptr, *depthNormals = nullptr;
    bool resolved = false;
    Run(objects, forward, cull, depth, depthNormals, resolved);
    EXPECT_TRUE(resolved);
    ASSERT_NE(nullptr, depth);
    EXPECT_EQ(depth, GetRenderLoopTempBuffer(m_Loop, kRenderLoopResolvedDepthBuffer));
    EXPECT_STREQ("Deferred Depth", depth->GetName());
    EXPECT_EQ("resolve depth\n", LogText("resolve"));

    // A refused "Deferred Depth": the step is skipped, the depth stays G-buffer target 0.
    s_Log.clear();
    PoolRefusal refusal;
    refusal.refuseRequest = 5;
    GetRenderBufferManager().SetRequestFilter(&PoolRefusal::Filter, &refusal);
    resolved = false;
    Run(objects, forward, cull, depth, depthNormals, resolved);
    EXPECT_FALSE(resolved);
    EXPECT_EQ(depth, GetRenderLoopTempBuffer(m_Loop, kRenderLoopGBufferBuffer0));
    EXPECT_EQ("", LogText("resolve"));
    m_Device.SetRenderer(kGfxRendererNull);
}

TEST_F(DeferredRenderLoopTest, ReflectionProbesDrawIntoTheirBufferAndAMissingBufferOrCubeIsHandled)
{
    InstallDeferredShaders(2);
    ReflectionProbes* probes = GetReflectionProbesPtr();
    ASSERT_NE(nullptr, probes);
    // Looking down -z from the origin (far 1000): one probe around the camera (a quad), one small
    // one in the middle of the view (a cube, skipped: there is no "Cube.fbx" here).
    ReflectionProbeData around, inside;
    around.m_GlobalAABB = AABB(Vector3f(0, 0, 0), Vector3f(2000, 2000, 2000));
    inside.m_GlobalAABB = AABB(Vector3f(0, 0, -50), Vector3f(1, 1, 1));
    inside.m_BlendDistance = 0.0f;
    inside.m_BoxProjection = true;
    probes->AddProbe(around);
    probes->AddProbe(inside);
    RenderObjectList objects(kMemTempJobAlloc), forward(kMemTempJobAlloc);
    CullResults cull;
    RenderTexture *depth = nullptr, *depthNormals = nullptr;
    bool resolved = false;
    Run(objects, forward, cull, depth, depthNormals, resolved);
    const std::string log = LogText();
    const size_t from = log.find("event 21\n");
    const size_t to = log.find("event 22\n");
    ASSERT_NE(std::string::npos, from);
    ASSERT_NE(std::string::npos, to);
    // The buffer cleared, the black default not drawn, the large probe as one quad, the small
    // one not at all; then the buffer added to emission with pass 1.
    EXPECT_EQ("event 21\n"
              "stencil off\n"
              "apply Probe0\n"
              "quad\n"
              "stencil off\n",
              log.substr(from, to - from));
    EXPECT_NE(std::string::npos, log.find("event 22\ntargets 1\napply Probe1\nquad\n"));
    EXPECT_NE(nullptr, GetRenderLoopTempBuffer(m_Loop, kRenderLoopReflectionsBuffer));
    // The values of the last probe set up (the small one, whose draw was skipped): box projection
    // on, a blend distance of 0 sent as 0.001.
    int index = -1;
    ASSERT_TRUE(IsVectorBuiltinParam("tavlo_SpecCube1_ProbePosition", &index));
    EXPECT_FLOAT_EQ(0.001f, m_Device.GetBuiltinParamValues().GetVectorParam(index).w);
    ASSERT_TRUE(IsVectorBuiltinParam("tavlo_SpecCube0_ProbePosition", &index));
    EXPECT_EQ(1.0f, m_Device.GetBuiltinParamValues().GetVectorParam(index).w);

    // No reflection buffer: the warning, nothing drawn or added.
    s_Log.clear();
    PoolRefusal refusal;
    refusal.refuseRequest = 5; // after the four G-buffer targets
    GetRenderBufferManager().SetRequestFilter(&PoolRefusal::Filter, &refusal);
    {
        LogCapture capture;
        Run(objects, forward, cull, depth, depthNormals, resolved);
        ASSERT_EQ(1u, capture.Count());
        EXPECT_EQ(kLogTypeWarning, capture.Lines()[0].type);
        const std::string text = capture.Lines()[0].text;
        EXPECT_EQ("Failed to create RenderTexture with format 8\n", text.substr(0, text.find('\n') + 1));
    }
    EXPECT_EQ(std::string::npos, LogText().find("event 21"));
    EXPECT_EQ(std::string::npos, LogText().find("apply Probe"));
    probes->RemoveProbe(around);
    probes->RemoveProbe(inside);
}

TEST_F(DeferredRenderLoopTest, AnHDRCameraLightsItsOwnTargetAndHasNoFinalPass)
{
    InstallDeferredShaders();
    GetGraphicsCaps().hasMixedBitDepthRenderTargets = true;
    m_Camera->SetHDR(true);
    m_Camera->SetRenderingPath(kRenderPathDeferred);
    m_Camera->SetupRender(GetDefaultPassContext(), 0);
    ASSERT_TRUE(m_Camera->GetUsingHDR());
    RenderTexture* target = New<RenderTexture>();
    target->SetWidth(64);
    target->SetHeight(32);
    m_Camera->SetCurrentRenderTexture(target);
    s_Log.clear();
    RenderObjectList objects(kMemTempJobAlloc), forward(kMemTempJobAlloc);
    CullResults cull;
    RenderTexture *depth = nullptr, *depthNormals = nullptr;
    bool resolved = false;
    Run(objects, forward, cull, depth, depthNormals, resolved);
    // Three targets of its own, the camera target as the fourth: cleared alone first (colour),
    // then with the others; the final events back to back after the lights, no final pass.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(nullptr, GetRenderLoopTempBuffer(m_Loop, kRenderLoopGBufferBuffer0 + i)) << i;
    EXPECT_EQ(nullptr, GetRenderLoopTempBuffer(m_Loop, kRenderLoopGBufferBuffer0 + 3));
    const std::string log = LogText();
    EXPECT_EQ(0u, log.find("targets 1\n")) << log;
    EXPECT_NE(std::string::npos, log.find("targets 3\nclear 7\ntargets 4\nevent 4\n")) << log;
    EXPECT_NE(std::string::npos, log.find("event 7\nevent 8\nevent 9\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("apply Final")) << log;
    // The camera set-up switched the shared context's HDR keyword on; later tests start without it.
    GetDefaultPassContext().keywords.Disable(keywords::Find("TAVLO_HDR_ON"));
}

// The loop deleted its render jobs' scratches as soon as they were handed over and kept no hold on
// the render-loop context, so jobs that the device runs later read freed memory.
TEST_F(DeferredRenderLoopTest, TheLoopOutlivesRenderJobsThatRunAfterTheEntryPointReturned)
{
    InstallDeferredShaders();
    Shader* deferred = NewShader({{{{"GBuffer", "Deferred"}}}});
    Material* material = NewMaterial(deferred);
    RenderObjectList objects(kMemTempJobAlloc), forward(kMemTempJobAlloc);
    objects.push_back(AddObject(material, 7.0f));
    objects.push_back(AddObject(material, 5.0f));
    CullResults cull;
    cull.shadowCullData.shadowDistance = 100.0f;
    RenderTexture *depth = nullptr, *depthNormals = nullptr;
    bool resolved = false;
    m_Device.SetJobMode(TestNullDevice::kJobsHeld);
    Run(objects, forward, cull, depth, depthNormals, resolved);
    EXPECT_EQ(std::string(), LogText("draw node")) << "nothing drawn before the jobs run";
    EXPECT_EQ(2u, m_Context->GetRefCount()) << "the pending loop keeps the context";
    objects.clear(); // the caller's list may go before the jobs run
    s_Log.clear();
    m_Device.RunHeldJobs();
    EXPECT_EQ("apply GBuffer\nstencil ref C0 read FF write EF func 8 op 2/0\ndraw node 1\ndraw node 0\n",
              LogText());
    EXPECT_EQ(1u, m_Context->GetRefCount()) << "the last job let go of the loop";
}

// The G-buffer draws read the scene's lightmap settings (mode, lightmaps, decode values) and, with
// the reflections pass on, sample only the black cube: the probes are added per pixel later.
TEST_F(DeferredRenderLoopTest, GBufferDrawsReadTheScenesLightmapSettingsAndTheBlackCubeUnderReflections)
{
    InstallDeferredShaders(1);
    Texture2D* lightmap = New<Texture2D>();
    lightmap->SetUsageModeNoDirtyNoApply(kTexUsageLightmapRGBM);
    LightmapSettings* settings = New<LightmapSettings>();
    settings->SetLightmaps({{lightmap->GetInstanceID(), 0}});
    Object* savedLightmaps = GetManagerPtrFromContext(ManagerContext::kLightmapSettings);
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, settings);
    Shader* deferred = NewShader({{{{"GBuffer", "Deferred"}}}});
    RenderObjectList objects(kMemTempJobAlloc), forward(kMemTempJobAlloc);
    objects.push_back(AddObject(NewMaterial(deferred), 5.0f));
    m_Scene->GetRenderNodeQueue().GetNode(0).rendererData.m_LightmapIndex[0] = 0;
    CullResults cull;
    RenderTexture *depth = nullptr, *depthNormals = nullptr;
    bool resolved = false;
    const Cubemap* black = builtintex::GetBlackCube();
    ASSERT_NE(nullptr, black);
    const int32_t blackID = int32_t(black->GetTextureID().m_ID);
    ReflectionProbes* probes = GetReflectionProbesPtr();
    ASSERT_NE(nullptr, probes);
    Cubemap* sky = New<Cubemap>();
    const int savedDefault = probes->GetDefaultTextureInstanceID();
    const float savedIntensity = probes->GetDefaultIntensity();
    probes->SetDefaultTexture(sky->GetInstanceID(), 0.5f);
    // With the pass, both slots the black cube (decode of a plain texture); without it, a node
    // that uses no probes gets the scene's default reflection in both slots.
    struct Case
    {
        bool reflections;
        int32_t specCube;
    };
    for (const Case& c : {Case{true, blackID}, Case{false, int32_t(sky->GetTextureID().m_ID)}})
    {
        m_Graphics->GetBuiltinShaderSettings(GraphicsSettings::kDeferredReflections).m_Mode = c.reflections ? 1 : 0;
        s_Applied = AppliedPassState();
        int index = -1;
        for (const char* name : {"tavlo_SpecCube0", "tavlo_SpecCube1", "tavlo_Lightmap"})
            if (IsTexEnvBuiltinParam(name, &index))
                GetGfxDevice().GetBuiltinParamValues().GetWritableTexEnvParam(index).textureID = -3;
        Run(objects, forward, cull, depth, depthNormals, resolved);
        EXPECT_TRUE(forward.empty());
        EXPECT_TRUE(s_Applied.directionalLightmaps) << c.reflections;
        EXPECT_EQ(Vector4f(5.0f, 1.0f, 0.0f, 1.0f), s_Applied.lightmapDecode) << c.reflections;
        EXPECT_EQ(settings->GetSharedData()->lightmaps[0].lightmap, s_Applied.lightmap) << c.reflections;
        EXPECT_EQ(c.specCube, s_Applied.specCube[0]) << c.reflections;
        EXPECT_EQ(c.specCube, s_Applied.specCube[1]) << c.reflections;
        GetRenderBufferManager().Cleanup();
    }
    probes->SetDefaultTexture(savedDefault, savedIntensity);
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, savedLightmaps);
}

// A batch draws with its first node's per-renderer properties, so a node with other properties
// starts a batch of its own.
TEST_F(DeferredRenderLoopTest, ANodeWithOtherPerRendererPropertiesStartsANewBatch)
{
    InstallDeferredShaders();
    Material* material = NewMaterial(NewShader({{{{"GBuffer", "Deferred"}}}}));
    struct Case
    {
        uint32_t secondHash;
        const char* expected;
    };
    for (const Case& c : {Case{7, "apply GBuffer\ndraw node 1\ndraw node 0\n"},
                          Case{8, "apply GBuffer\ndraw node 1\napply GBuffer\ndraw node 0\n"}})
    {
        m_Scene->GetRenderNodeQueue().SetNodeCount(0);
        m_Slots.clear();
        RenderObjectList objects(kMemTempJobAlloc);
        objects.push_back(AddObject(material, 7.0f));
        objects.push_back(AddObject(material, 5.0f));
        m_Scene->GetRenderNodeQueue().GetNode(0).customPropertiesHash = c.secondHash;
        m_Scene->GetRenderNodeQueue().GetNode(1).customPropertiesHash = 7;
        EXPECT_EQ(c.expected, RunForDraws(objects)) << c.secondHash;
        GetRenderBufferManager().Cleanup();
    }
}

// The node's batching flags were passed as "forbid dynamic batching" and never as batching flags,
// so a G-buffer pass never drew instanced and flagged nodes never joined a dynamic batch.
TEST_F(DeferredRenderLoopTest, TheNodesBatchingFlagsReachThePassSoInstancingAndDynamicBatchingWork)
{
    InstallDeferredShaders();
    s_Channels.m_SourceMap = 1;
    // The vertex variant's instancing buffer: world matrices, two instances a chunk.
    Lumivex::SubProgram variant("v", 1, dynamic_array<uint8_t>(kMemTempAlloc), nullptr, ShaderKeywordSet());
    GpuProgramParameters::ConstantBuffer buffer;
    buffer.m_Name = Lumivex::FastPropertyName("TavloInstancing_Props");
    buffer.m_Kind = GpuProgramParameters::kCBInstancing;
    GpuProgramParameters::ValueParameter matrices;
    matrices.m_Name = Lumivex::FastPropertyName("tavlo_ObjectToWorldArray");
    matrices.m_ArraySize = 2;
    matrices.m_Flags = GpuProgramParameters::kValueMatrix;
    matrices.m_ColCount = 4;
    matrices.m_RowCount = 4;
    buffer.m_ValueParams.push_back(matrices);
    const_cast<GpuProgramParameters&>(variant.GetParams()).GetConstantBuffers().push_back(buffer);
    s_VertexVariant = &variant;
    const bool savedEnabled = InstancedPropInfo::gInstancingEnabled;
    InstancedPropInfo::gInstancingEnabled = true;

    CameraTesting::TestSubShader withVariant(CameraTesting::TestSubShader::Passes{{"GBuffer", "Deferred"}});
    withVariant.instancingVariant = true;
    Material* instanced = NewMaterial(NewShader({withVariant}));
    Material* plain = NewMaterial(NewShader({{{{"GBuffer", "Deferred"}}}}));
    const struct
    {
        Material* material;
        uint32_t flags[3];
        uint16_t lightmap;
        uint32_t hashes[3];
        const char* draws;
    } kCases[] = {
        {instanced, {3, 3, 3}, 0xFFFF, {0, 0, 0}, "apply GBuffer INSTANCING_ON\ninstanced 0 1 2\n"},
        {plain, {3, 3, 3}, 0xFFFF, {0, 0, 0}, "apply GBuffer\nmulti 0 1 2\n"},
        {instanced, {1, 1, 1}, 0xFFFF, {0, 0, 0}, "apply GBuffer\nmulti 0 1 2\n"},
        // Lightmapped nodes never draw instanced (and resend their scale-offsets: single draws).
        {instanced, {3, 3, 3}, 0, {0, 0, 0}, "apply GBuffer\ndraw node 0\ndraw node 1\ndraw node 2\n"},
        // A node that does not allow instancing starts a pass of its own rather than joining the
        // instanced run.
        {instanced,
         {3, 1, 3},
         0xFFFF,
         {0, 0, 0},
         "apply GBuffer INSTANCING_ON\ninstanced 0\napply GBuffer\ndraw node 1\ndraw node 2\n"},
        // Other per-renderer sheets that are taken per instance stay in the instanced run; without
        // instancing they split the batch.
        {instanced, {3, 3, 3}, 0xFFFF, {5, 6, 7}, "apply GBuffer INSTANCING_ON\ninstanced 0 1 2\n"},
        {plain,
         {3, 3, 3},
         0xFFFF,
         {5, 6, 7},
         "apply GBuffer\ndraw node 0\napply GBuffer\ndraw node 1\napply GBuffer\ndraw node 2\n"},
    };
    for (const auto& c : kCases)
    {
        m_Scene->GetRenderNodeQueue().SetNodeCount(0);
        m_Slots.clear();
        RenderObjectList objects(kMemTempJobAlloc);
        for (int i = 0; i < 3; ++i)
        {
            objects.push_back(AddObject(c.material, 5.0f + float(i)));
            RenderNode& node = m_Scene->GetRenderNodeQueue().GetNode(uint32_t(i));
            node.batchFlags = c.flags[i];
            node.customPropertiesHash = c.hashes[i];
            node.rendererData.m_LightmapIndex[0] = c.lightmap;
            node.renderMultipleCallback = &DrawNodes;
        }
        m_Context->stats = RenderLoopStats();
        EXPECT_EQ(c.draws, RunForDraws(objects)) << "flags " << c.flags[0] << c.flags[1] << c.flags[2] << " lightmap "
                                                 << c.lightmap << " hash " << c.hashes[1];
        // The G-buffer job's statistics reach the render's: each object drawn once, each pass counted.
        const std::string expected = c.draws;
        size_t applies = 0;
        for (size_t at = expected.find("apply GBuffer"); at != std::string::npos;
             at = expected.find("apply GBuffer", at + 1))
            ++applies;
        EXPECT_EQ(3u, m_Context->stats.DrawnInstances()) << c.draws;
        EXPECT_EQ(uint32_t(applies), m_Context->stats.passesApplied) << c.draws;
        EXPECT_FALSE(GetDefaultPassContext().keywords.IsEnabled(BatchRenderer::kKeywordInstancingOn));
        GetRenderBufferManager().Cleanup();
    }
    InstancedPropInfo::gInstancingEnabled = savedEnabled;
    s_VertexVariant = nullptr;
    s_Channels.m_SourceMap = 0;
}

// Every G-buffer draw took the loop's one reflection sample: probes around an object never
// reached it, and proxy volumes were never set.
TEST_F(DeferredRenderLoopTest, EachDrawSamplesTheProbesAroundItsNodeAndItsProxyVolume)
{
    InstallDeferredShaders();
    ASSERT_NE(nullptr, GetReflectionProbesPtr());
    Cubemap* sky = New<Cubemap>();
    Cubemap* nearCube = New<Cubemap>();
    Cubemap* farCube = New<Cubemap>();
    CameraTesting::ScopedReflectionProbes probes(sky->GetInstanceID(), 1.0f);
    probes.Add(AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1)), nearCube->GetInstanceID());
    probes.Add(AABB(Vector3f(0, 0, 7), Vector3f(0.2f, 0.2f, 0.2f)), farCube->GetInstanceID());

    Material* material = NewMaterial(NewShader({{{{"GBuffer", "Deferred"}}}}));
    RenderObjectList objects(kMemTempJobAlloc), forward(kMemTempJobAlloc);
    const int usage[3] = {1, 0, 3};
    for (int i = 0; i < 3; ++i)
    {
        objects.push_back(AddObject(material, 5.0f + float(i)));
        RenderNode& node = m_Scene->GetRenderNodeQueue().GetNode(uint32_t(i));
        node.rendererData.m_RendererFlags |= uint32_t(usage[i]) << BaseRenderer::kReflectionProbeUsageShift;
        node.reflectionProbeBounds = AABB(Vector3f(0, 0, 5.0f + float(i)), Vector3f(0.1f, 0.1f, 0.1f));
    }
    m_Scene->GetRenderNodeQueue().GetNode(1).lightProbeProxyVolume = 0;
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(kBuiltinVecProbeVolumeParams, Vector4f(-5, 0, 0, 0));
    CullResults cull;
    cull.shadowCullData.shadowDistance = 100.0f;
    RenderTexture *depth = nullptr, *depthNormals = nullptr;
    bool resolved = false;
    s_SheetsWithCube = 0;
    Run(objects, forward, cull, depth, depthNormals, resolved);
    // Each of the three changes reached the device in the batch's sheet, not only the table.
    EXPECT_EQ(3, s_SheetsWithCube.load());

    ASSERT_EQ(3u, s_Drawn.size());
    EXPECT_EQ(int32_t(nearCube->GetTextureID().m_ID), s_Drawn[0].specCube0);
    EXPECT_EQ(int32_t(sky->GetTextureID().m_ID), s_Drawn[1].specCube0); // uses no probes
    EXPECT_EQ(int32_t(farCube->GetTextureID().m_ID), s_Drawn[2].specCube0);
    // The first node has no volume (nothing sent), the second one (used), the third none again.
    EXPECT_EQ(-5.0f, s_Drawn[0].probeVolumeUsed);
    EXPECT_EQ(1.0f, s_Drawn[1].probeVolumeUsed);
    EXPECT_EQ(0.0f, s_Drawn[2].probeVolumeUsed);
}

TEST_F(DeferredRenderLoopTest, TheBasePassDepthDrawsThePrePassObjectsInTheGivenOrderAndNothingWithoutATexture)
{
    Shader* prePass = NewShader({{{{"Forward", "ForwardBase"}, {"Base", "PrePassBase"}}}});
    Shader* forwardOnly = NewShader({{{{"Forward", "ForwardBase"}}}});
    RenderObjectList objects(kMemTempJobAlloc);
    objects.push_back(AddObject(NewMaterial(prePass), 5.0f));
    objects.push_back(AddObject(NewMaterial(forwardOnly), 6.0f));
    objects.push_back(AddObject(NewMaterial(prePass), 7.0f));
    dynamic_array<PrePassRenderData> order(kMemTempAlloc);
    for (int index : {2, 1, 0, 9})
        order.push_back(PrePassRenderData{index});
    RenderTexture* texture = RenderBasePassDepth(*m_Context, objects, order, GetDefaultPassContext());
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(texture, GetRenderLoopTempBuffer(m_Loop, kRenderLoopBasePassDepthBuffer));
    EXPECT_STREQ("Deferred BasePassDepth", texture->GetName());
    EXPECT_EQ(1, texture->GetColorFormat());
    EXPECT_EQ(2, texture->GetDepthFormat());
    // The forward-only object and the entry past the list are skipped.
    EXPECT_EQ("targets 1\nclear 7\napply Base\ndraw node 2\napply Base\ndraw node 0\n", LogText());

    PoolRefusal refusal;
    refusal.refuseFormat = 1;
    GetRenderBufferManager().SetRequestFilter(&PoolRefusal::Filter, &refusal);
    s_Log.clear();
    EXPECT_EQ(nullptr, RenderBasePassDepth(*m_Context, objects, order, GetDefaultPassContext()));
    EXPECT_EQ("", LogText());
}

// What the G-buffer jobs recorded, in job order, as one line per draw with the pass and stencil
// state it was drawn with: the same whether one job records everything or several run side by side.
TEST_F(DeferredRenderLoopTest, TheGBufferDrawsAreTheSameWithGraphicsJobsOffAndOnOneTwoAndEightWorkers)
{
    InstallDeferredShaders();
    Material* first = NewMaterial(NewShader({{{{"GBuffer", "Deferred"}}}}));
    Material* second = NewMaterial(NewShader({{{{"Forward", "ForwardBase"}, {"Other", "Deferred"}}}}));
    const uint32_t kObjects = 300;
    RenderObjectList objects(kMemTempJobAlloc);
    for (uint32_t i = 0; i < kObjects; ++i)
        objects.push_back(AddObject(i % 3 == 0 ? first : second, 1.0f + 0.05f * float(i), i % 2));
    CullResults cull;
    cull.shadowCullData.shadowDistance = 8.0f;
    ActiveLight light;
    light.cullingMask = ~2u; // layer 1 gets a stencil bit
    cull.activeLights.lights.push_back(light);

    const auto draws = [&](size_t& jobCount)
    {
        RenderObjectList forward(kMemTempJobAlloc);
        RenderTexture *depth = nullptr, *depthNormals = nullptr;
        bool resolved = false;
        m_Device.SetJobMode(TestNullDevice::kJobsOnWorkers);
        Run(objects, forward, cull, depth, depthNormals, resolved);
        m_Device.SetJobMode(TestNullDevice::kJobsAtOnce);
        GetRenderBufferManager().Cleanup();
        EXPECT_TRUE(forward.empty());
        jobCount = m_Device.GetJobStreams().size();
        std::string text, pass, stencil;
        for (const std::vector<std::string>& stream : m_Device.GetJobStreams())
            for (const std::string& line : stream)
            {
                if (line.rfind("apply", 0) == 0)
                    pass = line;
                else if (line.rfind("stencil", 0) == 0)
                    stencil = line;
                else if (line.rfind("draw node", 0) == 0)
                    text += line + " | " + pass + " | " + stencil + "\n";
            }
        return text;
    };
    const bool savedJobs = GetDefaultPassContext().jobifiedRendering;
    GetDefaultPassContext().jobifiedRendering = false;
    size_t jobCount = 0;
    const std::string single = draws(jobCount);
    EXPECT_EQ(1u, jobCount);
    size_t drawn = 0;
    for (size_t at = single.find("draw node"); at != std::string::npos; at = single.find("draw node", at + 1))
        ++drawn;
    EXPECT_EQ(kObjects, drawn);
    EXPECT_NE(std::string::npos, single.find("stencil ref E8")) << "outside the shadow distance on layer 1";

    DestroyJobSystem();
    GetDefaultPassContext().jobifiedRendering = true;
    const struct
    {
        int workers;
        size_t jobs; // max(300 / workers + 1, 128) objects each
    } kCases[] = {{1, 1}, {2, 2}, {8, 3}};
    for (const auto& c : kCases)
    {
        CreateJobQueue("Job", "Worker", c.workers);
        for (int repeat = 0; repeat < 2; ++repeat)
        {
            EXPECT_EQ(single, draws(jobCount)) << c.workers << " workers";
            EXPECT_EQ(c.jobs, jobCount) << c.workers << " workers";
        }
        DestroyJobSystem();
    }
    CreateJobSystem();
    GetDefaultPassContext().jobifiedRendering = savedJobs;
}

namespace
{
class OcclusionMeshVRDevice : public IVRDevice
{
public:
    bool GetDisableBackBufferMSAA() const override { return false; }
    void ApplyExpensiveQualitySettings() override {}
    void RenderOcclusionMesh() override { Log("occlusion mesh"); }
};
} // namespace

TEST_F(DeferredRenderLoopTest, AVRDeviceDrawsItsOcclusionMeshIntoTheClearedGBufferBeforeTheObjects)
{
    InstallDeferredShaders();
    RenderObjectList objects(kMemTempJobAlloc), forward(kMemTempJobAlloc);
    objects.push_back(AddObject(NewMaterial(NewShader({{{{"GBuffer", "Deferred"}}}})), 5.0f));
    OcclusionMeshVRDevice vr;
    IVRDevice* saved = GetIVRDevice();
    SetIVRDevice(&vr);
    CullResults cull;
    RenderTexture *depth = nullptr, *depthNormals = nullptr;
    bool resolved = false;
    Run(objects, forward, cull, depth, depthNormals, resolved);
    SetIVRDevice(saved);
    const std::string log = LogText();
    EXPECT_EQ(0u, log.find("targets 4\nclear 7\nocclusion mesh\nevent 4\napply GBuffer\n")) << log;
    EXPECT_EQ(log.find("occlusion mesh"), log.rfind("occlusion mesh")) << "once";
}

// The loop's light probe context held the ambient probe only, so no object counted as probe-lit:
// such objects were classified as neither lightmapped nor probe-lit and never went forward under a
// main light of lightmapping mode 1.
TEST_F(DeferredRenderLoopTest, ProbeLitObjectsAreClassifiedAsSuchAndGoForwardUnderAMixedMainLight)
{
    InstallDeferredShaders();
    LightProbes* probes = New<LightProbes>();
    LightProbes::LightProbeData data;
    data.positions = {Vector3f(-1, -1, 4), Vector3f(4, -1, 4), Vector3f(-1, 4, 4), Vector3f(-1, -1, 9)};
    data.tetrahedra.push_back(MakeInnerLightProbeCell(data.positions.data(), 0, 1, 2, 3));
    probes->SetData(data);
    LightmapSettings* settings = New<LightmapSettings>();
    settings->Reset();
    settings->SetLightProbes(probes);
    Object* savedLightmaps = GetManagerPtrFromContext(ManagerContext::kLightmapSettings);
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, settings);
    Material* material = NewMaterial(NewShader({{{{"GBuffer", "Deferred"}}}}));
    SharedLightData sun(kMemDefault);
    sun.m_Type = kLightDirectional;
    struct Case
    {
        int mainLightMode; // -1: no main light
        const char* stencils;
        size_t forward;
    };
    for (const Case& c : {Case{-1, "stencil ref C0 read FF write EF func 8 op 2/0\n"
                                   "stencil ref 80 read FF write EF func 8 op 2/0\n",
                               0},
                          Case{1, "stencil ref C0 read FF write EF func 8 op 2/0\n", 1}})
    {
        m_Scene->GetRenderNodeQueue().SetNodeCount(0);
        m_Slots.clear();
        RenderObjectList objects(kMemTempJobAlloc), forward(kMemTempJobAlloc);
        objects.push_back(AddObject(material, 5.0f));
        objects.push_back(AddObject(material, 6.0f)); // probe-lit
        m_Scene->GetRenderNodeQueue().GetNode(1).rendererData.m_RendererFlags |= 1u
                                                                                 << BaseRenderer::kLightProbeUsageShift;
        CullResults cull;
        cull.shadowCullData.shadowDistance = 100.0f;
        sun.m_Lightmapping = c.mainLightMode;
        if (c.mainLightMode >= 0)
        {
            ActiveLight main;
            main.lightData = &sun;
            main.lightType = kLightDirectional;
            cull.activeLights.lights.push_back(main);
            cull.activeLights.hasMainLight = true;
        }
        RenderTexture *depth = nullptr, *depthNormals = nullptr;
        bool resolved = false;
        s_Log.clear();
        Run(objects, forward, cull, depth, depthNormals, resolved);
        cull.activeLights.lights.clear();
        cull.activeLights.hasMainLight = false;
        std::string stencils;
        for (const std::string& line : s_Log)
            if (line.rfind("stencil ref", 0) == 0 && line.find(" write EF ") != std::string::npos)
                stencils += line + "\n";
        EXPECT_EQ(c.stencils, stencils) << c.mainLightMode;
        ASSERT_EQ(c.forward, forward.size()) << c.mainLightMode;
        if (c.forward == 1)
        {
            EXPECT_EQ(1u, forward[0].nodeIndex);
        }
        GetRenderBufferManager().Cleanup();
    }
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, savedLightmaps);
}

// The shadow fade centre was the camera position with type 0 whatever the shadow projection; a
// stable-fit projection fades around the shadow sphere's centre (type 1).
TEST_F(DeferredRenderLoopTest, TheShadowFadeCentreAndTypeFollowTheShadowProjection)
{
    InstallDeferredShaders();
    QualitySettings* quality = New<QualitySettings>();
    quality->Reset();
    quality->SetShadowDistance(20.0f);
    Object* savedQuality = GetManagerPtrFromContext(ManagerContext::kQualitySettings);
    SetManagerPtrInContext(ManagerContext::kQualitySettings, quality);
    int index = -1;
    ASSERT_TRUE(IsVectorBuiltinParam("tavlo_ShadowFadeCenterAndType", &index));
    for (const int projection : {int(kShadowProjCloseFit), int(kShadowProjStableFit)})
    {
        quality->SetShadowProjection(projection);
        RenderObjectList objects(kMemTempJobAlloc), forward(kMemTempJobAlloc);
        CullResults cull;
        cull.shadowCullData.cameraPosition = Vector3f(7, 7, 7);
        RenderTexture *depth = nullptr, *depthNormals = nullptr;
        bool resolved = false;
        Run(objects, forward, cull, depth, depthNormals, resolved);
        Vector4f expected;
        float distance = 0.0f, radius = 0.0f;
        CalculateLightShadowCenterAndType(*m_Camera, expected, distance, radius);
        EXPECT_EQ(projection == kShadowProjStableFit ? 1.0f : 0.0f, expected.w);
        EXPECT_EQ(expected, GetGfxDevice().GetBuiltinParamValues().GetVectorParam(index)) << projection;
        GetRenderBufferManager().Cleanup();
    }
    SetManagerPtrInContext(ManagerContext::kQualitySettings, savedQuality);
}

// A mirrored node starts a new state and draws with the negative-scale sign; the next plain node
// and the end of the loop put it back.
TEST_F(DeferredRenderLoopTest, AMirroredNodeDrawsWithTheNegativeScaleSignAndTheLoopEndsWithThePlainOne)
{
    InstallDeferredShaders();
    int index = -1;
    ASSERT_TRUE(IsVectorBuiltinParam("tavlo_WorldTransformParams", &index));
    Material* material = NewMaterial(NewShader({{{{"GBuffer", "Deferred"}}}}));
    RenderObjectList objects(kMemTempJobAlloc), forward(kMemTempJobAlloc);
    for (int i = 0; i < 3; ++i)
        objects.push_back(AddObject(material, 5.0f + float(i)));
    m_Scene->GetRenderNodeQueue().GetNode(1).rendererData.m_TransformInfo.transformType |= kOddNegativeScaleTransform;
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(BuiltinShaderVectorParam(index), Vector4f(0, 0, 0, 0));
    CullResults cull;
    cull.shadowCullData.shadowDistance = 100.0f;
    RenderTexture *depth = nullptr, *depthNormals = nullptr;
    bool resolved = false;
    Run(objects, forward, cull, depth, depthNormals, resolved);
    ASSERT_EQ(3u, s_Drawn.size());
    EXPECT_EQ(1.0f, s_Drawn[0].worldTransformSign);
    EXPECT_EQ(-1.0f, s_Drawn[1].worldTransformSign);
    EXPECT_EQ(1.0f, s_Drawn[2].worldTransformSign);
    EXPECT_EQ(1.0f, GetGfxDevice().GetBuiltinParamValues().GetVectorParam(BuiltinShaderVectorParam(index)).w);
}
