// The legacy deferred-lighting loop on a recording null device: the base pass's stencil classes and
// leftovers, the light pass's draws and light buffers, the final pass, the sort, and what happens
// when the normals texture, the light buffer, the light material or a shadow mask cannot be had.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Cameras/BatchRenderer.h"
#include "Runtime/Cameras/DeferredRenderLoop.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/PrePassRenderLoop.h"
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
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightProbeProxyVolumeManager.h"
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
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/LightProbesWriter.h"
#include "Tests/Support/RecordingTestDevice.h"

namespace
{
// One transcript shared by the device, the shader services, the camera events and the node
// callbacks. Since these sources write into the same sequence, a test can compare their relative
// order, for example that a stencil state is set after its pass is applied and before its node is
// drawn.
std::vector<std::string> s_PrePassLog;
// The one channel layout handed out for all passes and variants here. Its source map stays 0
// except in the instancing test, which sets it to 1 and must put it back, because this is a global
// that outlives the test.
ChannelAssigns s_PrePassChannels;
// The vertex variant an applied pass chooses (null: none), and whether applied passes log the
// lightmap texture and decode values they see.
const Lumivex::SubProgram* s_PrePassVertexVariant = nullptr;
bool s_PrePassLogLightmaps = false;
// Whether the device logs the per-draw values of the copied sheets it receives.
bool s_PrePassLogSheets = false;

// Reads the texture bound in the current device's built-ins table, so the answer is only
// meaningful at the moment of the apply or draw being logged. A name that is no built-in texture
// gives -2, which keeps a misspelt name apart from a bound ID in the transcript.
int32_t PrePassBuiltinTexture(const char* name)
{
    int index = -1;
    return IsTexEnvBuiltinParam(name, &index) ? GetGfxDevice().GetBuiltinParamValues().GetTexEnvParam(index).textureID
                                              : -2;
}

// The single entry point for transcript lines of this file. Writing by another route could lose
// the interleaving that the exact comparisons below depend on.
void PrePassLog(const std::string& line)
{
    RecordTranscriptLine(line);
}

// Replaces real pass application with logging. The apply callback captures nothing and takes its
// options from the file's static variables, so a test changes its behaviour by setting these
// before Run() and must reset them afterwards. A vertex variant is reported back only on request,
// which is how the instancing test gives the batch an instancing buffer to work with.
MaterialShaderServices PrePassServices()
{
    MaterialShaderServices services = CameraTesting::RecordingShaderServices(
        [](Lumivex::Pass& pass, uint32_t, const ShaderPropertySheet&, ShaderPassContext& context, Shader*, int,
           Lumivex::GrabPasses*, MaterialSubPrograms* chosen) -> const ChannelAssigns*
        {
            // Suffixes are appended in a fixed order: screen shadows, instancing, lightmap,
            // decode. Tests match whole lines such as "apply Base instanced" or "apply Final
            // decode 5", so a new suffix must stay off by default or the existing transcripts
            // change.
            std::string line = "apply " + std::string(pass.GetName().c_str());
            if (context.keywords.IsEnabled(keywords::Find("SHADOWS_SCREEN")))
                line += " screen-shadows";
            if (context.keywords.IsEnabled(BatchRenderer::kKeywordInstancingOn))
                line += " instanced";
            // Both tests are needed: the caller may pass no place for the variants, and most tests
            // choose none, in which case the caller's entry is left as it was. Slot 1 is also the
            // program slot that the hand-built instancing shader fills.
            if (chosen != nullptr && s_PrePassVertexVariant != nullptr)
                (*chosen)[1] = s_PrePassVertexVariant;
            if (s_PrePassLogLightmaps)
            {
                // The decode value is looked up in the pass context's sheet, not in the device
                // table, and a negative index means that nobody set it. It is logged apart from
                // the keyword because the final pass sets it for objects without a lightmap too.
                const int decode = context.properties.FindProperty(Lumivex::FastPropertyName("tavlo_Lightmap_HDR"),
                                                                   ShaderPropertySheet::kVector);
                // The texture ID is logged only while the keyword is on. A texture left in the
                // table by an earlier object therefore does not show up on an unlightmapped one.
                if (context.keywords.IsEnabled(keywords::Find("LIGHTMAP_ON")))
                    line += " lightmap " + std::to_string(PrePassBuiltinTexture("tavlo_Lightmap"));
                if (decode >= 0)
                    line += " decode " + std::to_string(int(context.properties.GetVectorValue(decode)->x));
            }
            PrePassLog(line);
            return &s_PrePassChannels;
        });
    services.hasStatePropertyMissing = [](const Lumivex::Pass&) { return false; };
    services.getChannels = [](const Lumivex::SubProgram&) -> const ChannelAssigns* { return &s_PrePassChannels; };
    return services;
}

int PrePassBuiltinVectorIndex(const char* name)
{
    int index = -1;
    return IsVectorBuiltinParam(name, &index) ? index : -1;
}

// Records the loop's calls (RecordingTestDevice), its clears with their red value, and, when asked,
// which per-draw values a batch sends in its copied sheet.
class PrePassRecordingDevice : public RecordingTestDevice
{
public:
    // Turns each copied sheet into at most two lines, one for a reflection cube and one for a
    // proxy volume. A value that the batch did not put in its sheet gives no line, so counting the
    // lines counts how often the value was sent.
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        // Sheets are ignored unless a test asks for them; otherwise their lines would appear
        // inside the exact transcripts of the other tests.
        if (!s_PrePassLogSheets)
            return;
        int cube = -1;
        IsTexEnvBuiltinParam("tavlo_SpecCube0", &cube);
        Lumivex::FastPropertyName name;
        // The key of a built-in property is its kind bits combined with its index in the built-ins
        // table, not an index made from the string. The lookup must build the same key that the
        // batch used, or the property would seem to be missing.
        name.index = int(Lumivex::kFastPropertyBuiltinTexEnv | uint32_t(cube));
        if (cube >= 0 && sheet.FindProperty(name, ShaderPropertySheet::kTexture) >= 0)
            PrePassLog("sheet cube");
        // The same name object is reused with the vector kind. The kind bits and the property type
        // given to FindProperty have to agree, so both change together here.
        name.index = int(Lumivex::kFastPropertyBuiltinVector | uint32_t(PrePassBuiltinVectorIndex("tavlo_ProbeVolumeParams")));
        if (sheet.FindProperty(name, ShaderPropertySheet::kVector) >= 0)
            PrePassLog("sheet volume");
    }
    void Clear(uint32_t flags, const float color[4], float, uint32_t) override
    {
        // Only the flags and the truncated red channel are kept, which is enough to tell the
        // clears apart: "clear 7 0" is the normals texture cleared with red 0, "clear 1 1" a light
        // buffer cleared to white. Fractional colours would be cut to 0.
        PrePassLog("clear " + std::to_string(flags) + " " + std::to_string(int(color[0])));
    }
};

void LogPrePassCameraEvent(Camera&, int event, ShaderPassContext&)
{
    // In the transcripts events 4 and 5 enclose the base pass, 6 and 7 the lights, and 8 and 9 the
    // final pass. The numbers alone therefore show which stages ran and in which order.
    PrePassLog("event " + std::to_string(event));
}

void DrawPrePassNode(RenderNodeQueue&, uint32_t nodeIndex, const ChannelAssigns&, int)
{
    // The index is the node's place in the render queue, not its place in the object list. After
    // sorting, the transcript can thus read 2, 0, 3 for objects that were added in another order.
    PrePassLog("draw node " + std::to_string(nodeIndex));
}

// The reflection cube, the proxy volume (used flag and box minimum) and the odd-negative-scale
// sign in the built-ins table as the node is drawn.
void DrawPrePassProbeNode(RenderNodeQueue&, uint32_t nodeIndex, const ChannelAssigns&, int)
{
    // The table is read inside the callback because the batch changes it from node to node.
    // Reading it after the loop would show only the last values.
    const BuiltinShaderParamValues& table = GetGfxDevice().GetBuiltinParamValues();
    const auto vector = [&](const char* name)
    { return table.GetVectorParam(BuiltinShaderVectorParam(PrePassBuiltinVectorIndex(name))); };
    const Vector4f min = vector("tavlo_ProbeVolumeMin");
    char text[160];
    // The %g format prints whole numbers without decimals, so the tests can search for short texts
    // such as "at 0 1 2 odd 1". The write is bounded by the size of the buffer.
    snprintf(text, sizeof(text), "node %u cube %d volume %g at %g %g %g odd %g", nodeIndex,
             PrePassBuiltinTexture("tavlo_SpecCube0"), double(vector("tavlo_ProbeVolumeParams").x), double(min.x),
             double(min.y), double(min.z), double(vector("tavlo_WorldTransformParams").w));
    PrePassLog(text);
}

void ReleasePrePassLightMaterial()
{
    // The reset hands over the light material that the loop was holding, or null if it had none,
    // and the caller then destroys it. The fixture gets this function for two of its hooks, so a
    // second call with nothing to release must do no harm.
    if (Material* light = ResetPrePassLightMaterial())
        DestroySingleObject(light);
}

// Binds the shared render loop fixture to this loop: the constructor passes the shader services,
// the event and draw callbacks, the transcript and the light material's release, and Run()
// forwards to the loop function. Tests fill the scene with AddObject(), call Run() and then
// compare the transcript, the output arguments and the registered temporary buffers.
class PrePassRenderLoopTest : public CameraTesting::RenderLoopFixture<PrePassRecordingDevice>
{
protected:
    PrePassRenderLoopTest()
        : RenderLoopFixture({"Test/PrePass", &PrePassServices, &LogPrePassCameraEvent, &DrawPrePassNode,
                             &s_PrePassLog, &ReleasePrePassLightMaterial, &ReleasePrePassLightMaterial})
    {
    }
    // The light material's shader: pass 0 draws into an LDR light buffer, pass 1 into an HDR one.
    void InstallLightShader()
    {
        // Must be called before Run() by a test that wants lights. The order of the two passes
        // matters, since the loop picks by position: an LDR camera logs "apply LightLDR". Without
        // this shader the loop skips the light stage together with its events 6 and 7.
        m_Graphics->GetBuiltinShaderSettings(GraphicsSettings::kLegacyDeferredLighting).m_Shader =
            NewShader({{{{"LightLDR", ""}, {"LightHDR", ""}}}});
    }
    void Run(RenderObjectList& objects, RenderObjectList& forward, CullResults& cull, RenderTexture*& depth,
             RenderTexture*& depthNormals, bool& resolved) override
    {
        DoPrePassRenderLoop(*m_Context, objects, forward, cull, depth, depthNormals, resolved);
    }
};

} // namespace

// A directional light whose screen-space mask cannot be made would have replaced its map by null:
// the map leaked and its offsets were read from null. It draws unshadowed; the map goes back once.
TEST_F(PrePassRenderLoopTest, ADirectionalLightWithoutAMaskDrawsUnshadowedAndHandsItsMapBackOnce)
{
    InstallLightShader();
    const PoolChange more = RunWithMasklessSun();

    // The map was rendered once although no mask could be made from it, and its job data was
    // released once. A count of 2 would mean double work or a double release.
    EXPECT_EQ(1, CameraTesting::s_MasklessMapsRendered);
    EXPECT_EQ(1, CameraTesting::s_MasklessJobsReleased);
    // The cache must keep no entry for the map, as the map has gone back to the pool and could be
    // handed out again for another use.
    EXPECT_EQ(0u, m_Cache.GetEntryCount());
    // The normals texture and the light buffer stay taken until the render ends; the map went back.
    EXPECT_EQ(2u, more.taken);
    EXPECT_EQ(1u, more.free);
    // The newline is part of the searched text: it only matches an apply line without a suffix, so
    // the light was drawn and was drawn without screen-space shadows. The next check rules the
    // keyword out for the whole transcript.
    EXPECT_NE(std::string::npos, LogText().find("apply LightLDR\n"));
    EXPECT_EQ(std::string::npos, LogText().find("screen-shadows"));
}

TEST_F(PrePassRenderLoopTest, BasePassClassifiesInStencilLightsAndFinalPassFollowInEventOrder)
{
    InstallLightShader();
    // The forward pass comes first on purpose. The loop has to find its passes by their light mode
    // tag; taking the first pass would log "apply Forward" instead of "apply Base".
    Shader* prePass = NewShader({{{{"Forward", "ForwardBase"}, {"Base", "PrePassBase"}, {"Final", "PrePassFinal"}}}});
    Shader* forwardOnly = NewShader({{{{"Forward", "ForwardBase"}}}});
    Material* material = NewMaterial(prePass);
    RenderObjectList objects(kMemTempJobAlloc), forward(kMemTempJobAlloc);
    objects.push_back(AddObject(material, 5.0f));                  // in range, neither lightmapped nor probe-lit
    objects.push_back(AddObject(NewMaterial(forwardOnly), 6.0f)); // no pre-pass sub-shader: forward
    objects.push_back(AddObject(material, 7.0f));                  // lightmapped, out of range
    objects.push_back(AddObject(material, 6.4f, 3));               // reaches back into range; layer 3 has bit 3
    // The queue's node 2 is the third object. A real lightmap index gives it a lower sort key than
    // the nodes without one, so it is drawn first although it is the farthest away at depth 7.
    m_Scene->GetRenderNodeQueue().GetNode(2).rendererData.m_LightmapIndex[0] = 3;
    CullResults cull;
    // Against a distance of 6 the object at 5 is in range and the one at 7 is out. The one at 6.4
    // is in range only because its bounds reach back towards the camera, so a test of the centre
    // alone would classify it wrongly.
    cull.shadowCullData.shadowDistance = 6.0f;
    ActiveLight unlit;
    // A light that leaves out a layer makes the base pass mark that layer's pixels. The mark is
    // bit 3, or 0x08, which turns the class value 0xC0 into 0xC8 for node 3. This light has no
    // light data, so its mask counts but it draws nothing.
    unlit.cullingMask = ~(1u << 3);
    cull.activeLights.lights.push_back(unlit);
    RenderTexture* depth = nullptr;
    // Both outputs start with values that the loop must overwrite: a non-null pointer, which is
    // compared but not dereferenced, and a true flag. If they started as null and false, a loop
    // that forgot to set them would still pass.
    RenderTexture* depthNormals = reinterpret_cast<RenderTexture*>(1);
    bool resolved = true;
    Run(objects, forward, cull, depth, depthNormals, resolved);
    // The list is emptied before the cull results go out of scope, so their destructor finds no
    // light entries made by the test.
    cull.activeLights.lights.clear();

    ASSERT_EQ(1u, forward.size());
    EXPECT_EQ(1u, forward[0].nodeIndex);
    ASSERT_NE(nullptr, depth);
    // The normals texture is also what the loop returns as the depth texture, and it stays
    // registered under its own buffer slot. The write mask EF in the transcript below keeps bit
    // 0x10 out of the base pass; the light pass uses that bit to mark light volumes.
    EXPECT_EQ(depth, GetRenderLoopTempBuffer(m_Loop, kRenderLoopPrePassNormalsBuffer));
    EXPECT_EQ(nullptr, depthNormals);
    EXPECT_FALSE(resolved);
    // The lightmapped object sorts first (lower lightmap key), then the others nearest first. Base
    // values: lightmapped out of range 0xA0, neither in range 0xC0, on the excluded layer 0xC8.
    // No light draws (the one light has no data): the fake light buffer, cleared to white.
    EXPECT_EQ("targets 1\n"
              "clear 7 0\n"
              "event 4\n"
              "apply Base\n"
              "stencil ref A0 read FF write EF func 8 op 2/0\n"
              "draw node 2\n"
              "apply Base\n"
              "stencil ref C0 read FF write EF func 8 op 2/0\n"
              "draw node 0\n"
              "apply Base\n"
              "stencil ref C8 read FF write EF func 8 op 2/0\n"
              "draw node 3\n"
              "event 5\n"
              "event 6\n"
              "stencil off\n"
              "targets 1\n"
              "clear 1 1\n"
              "event 7\n"
              "targets 1\n"
              "event 8\n"
              "apply Final\n"
              "draw node 2\n"
              "apply Final\n"
              "draw node 0\n"
              "draw node 3\n"
              "event 9\n",
              LogText());
    RenderTexture* lightBuffer = GetRenderLoopTempBuffer(m_Loop, kRenderLoopPrePassLightBuffer);
    ASSERT_NE(nullptr, lightBuffer);
    EXPECT_EQ(16, lightBuffer->GetWidth());
    EXPECT_EQ(16, lightBuffer->GetHeight());
    const ShaderPropertySheet& sheet = GetDefaultPassContext().properties;
    // The buffer reaches the shaders as a property of the default pass context. Comparing the
    // texture ID proves that the final pass reads this very buffer and not one bound earlier.
    const int at = sheet.FindProperty(Lumivex::FastPropertyName("_LightBuffer"), ShaderPropertySheet::kTexture);
    ASSERT_GE(at, 0);
    EXPECT_EQ(int32_t(lightBuffer->GetTextureID().m_ID), sheet.GetTextureProperty(at)->texEnv.m_TextureID);
    // The default pass context is shared with later rendering, so stencil use must be allowed in
    // it once the loop has finished.
    EXPECT_TRUE(GetDefaultPassContext().allowStencil);
}

// Calls the range function directly, without a scene. With an identity view the reach along the
// view is the Z extent alone, which makes the expected results easy to follow by hand.
TEST_F(PrePassRenderLoopTest, ShadowRangeTakesTheBoundsReachAlongTheView)
{
    Matrix4x4f view;
    view.SetIdentity();
    struct Case
    {
        float depth;
        Vector3f extents;
        bool within;
    };
    // With a distance of 6, a depth of 6.5 less a reach of 0.5 gives exactly 6.0 and is within, so
    // the comparison includes the limit. A depth of 6.6 less 0.5 gives 6.1 and is out. In the last
    // row the extents of 5 lie along X and Y, so the reach is 0 and 6.6 stays out.
    const Case cases[] = {
        {6.0f, Vector3f(0, 0, 0), true},     // at the distance
        {6.5f, Vector3f(0, 0, 0.5f), true},  // reaches back to it
        {6.6f, Vector3f(0, 0, 0.5f), false}, // does not
        {6.6f, Vector3f(5, 5, 0), false},    // sideways extents do not reach along the view
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.within, IsWithinShadowRange(c.depth, c.extents, view, 6.0f)) << c.depth;
}

TEST_F(PrePassRenderLoopTest, LightsDrawWithTheirClassStencilCullAndDepthStates)
{
    InstallLightShader();
    // The list entries will hold plain pointers to these four records. They must therefore live
    // until the loop has run, and they are declared before the cull results for that reason.
    SharedLightData point(kMemDefault), directional(kMemDefault), baked(kMemDefault), mixed(kMemDefault);
    point.m_Type = kLightPoint;
    directional.m_Type = kLightDirectional;
    baked.m_Type = kLightSpot;
    baked.m_BakedIndex = 2;
    baked.m_Lightmapping = 2;
    mixed.m_Type = kLightSpot;
    mixed.m_BakedIndex = 1;
    mixed.m_Lightmapping = 1;
    CullResults cull;
    // Copies the type from the light data into the list entry, so the two cannot disagree. Setting
    // the data pointer is what makes the light drawable, unlike the light without data in the test
    // above.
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
    // The excluded layer is number 4 here, yet it still gets bit 3: marks follow the order of the
    // excluded layers, not their numbers. The light then draws with reference 80 and read mask 88,
    // which asks for 0x80 set and 0x08 clear and so skips the pixels of that layer.
    add(directional, false, ~(1u << 4)); // main light; layer 4 gets stencil bit 3
    add(point, false, 0xFFFFFFFFu);      // inside the view: marked first
    add(point, true, 0xFFFFFFFFu);       // through the near plane
    add(baked, false, 0xFFFFFFFFu);      // class 2: two draws
    add(mixed, false, 0xFFFFFFFFu);      // class 1: one draw on unbaked pixels
    // The flag and the counts have to describe the list just built: one directional light first,
    // then two point lights, then two spot lights. The loop is given both, so adding a light above
    // means changing the matching count.
    cull.activeLights.hasMainLight = true;
    cull.activeLights.numDirLights = 1;
    cull.activeLights.numVisiblePointLights = 2;
    cull.activeLights.numVisibleSpotLights = 2;
    // No objects are needed. The light pass runs from the cull results alone, which leaves the
    // middle of the transcript to the lights.
    RenderObjectList objects(kMemTempJobAlloc), forward(kMemTempJobAlloc);
    RenderTexture *depth = nullptr, *depthNormals = nullptr;
    bool resolved = false;
    Run(objects, forward, cull, depth, depthNormals, resolved);
    cull.activeLights.lights.clear();
    cull.activeLights.hasMainLight = false;

    const std::string log = LogText();
    // Cuts out the part from event 6 up to, but not including, event 7. In it, reference 90 with
    // read mask 90 asks for a drawn pixel that the volume also marked, and C0 with read mask C0
    // asks for a pixel that is neither lightmapped nor probe-lit, as the mixed light needs.
    const size_t from = log.find("event 6\n");
    const size_t to = log.find("event 7\n");
    ASSERT_NE(std::string::npos, from);
    ASSERT_NE(std::string::npos, to);
    // The first light makes and clears the light buffer (white in LDR); volumes draw nothing here
    // (no meshes), quads draw; the LDR pass of the light material; the main light comes last.
    EXPECT_EQ("event 6\n"
              "targets 1\n"
              "clear 1 1\n"
              "targets 1\n"
              "cull 0\n"
              "depth 4\n"
              "stencil ref C0 read FF write 10 func 8 op 0/5\n"
              "apply LightLDR\n"
              "stencil ref 90 read 90 write 10 func 3 op 1/1\n"
              "cull 2\n"
              "depth 4\n"
              "targets 1\n"
              "apply LightLDR\n"
              "stencil ref 80 read 80 write FF func 3 op 0/0\n"
              "cull 1\n"
              "depth 5\n"
              "targets 1\n"
              "apply LightLDR\n"
              "stencil ref C0 read 80 write FF func 3 op 0/0\n"
              "cull 2\n"
              "depth 4\n"
              "apply LightLDR\n"
              "stencil ref 80 read 80 write FF func 3 op 0/0\n"
              "cull 2\n"
              "depth 4\n"
              "targets 1\n"
              "apply LightLDR\n"
              "stencil ref C0 read C0 write FF func 3 op 0/0\n"
              "cull 2\n"
              "depth 4\n"
              "targets 1\n"
              "apply LightLDR\n"
              "stencil ref 80 read 88 write FF func 3 op 0/0\n"
              "cull 2\n"
              "depth 4\n"
              "quad\n"
              "stencil off\n",
              log.substr(from, to - from));
    EXPECT_NE(nullptr, GetRenderLoopTempBuffer(m_Loop, kRenderLoopPrePassLightBuffer));
}

TEST_F(PrePassRenderLoopTest, WithoutTheLightMaterialTheFinalPassReadsWhiteOrBlack)
{
    // Both camera modes are run because the neutral light value differs between them: the loop
    // falls back to white in LDR and to black in HDR.
    for (bool hdr : {false, true})
    {
        SCOPED_TRACE(hdr ? "HDR" : "LDR");
        m_Camera->SetHDR(hdr);
        s_PrePassLog.clear();
        RenderObjectList objects(kMemTempJobAlloc), forward(kMemTempJobAlloc);
        CullResults cull;
        RenderTexture *depth = nullptr, *depthNormals = nullptr;
        bool resolved = false;
        // Empties the slot first, so that the null found after the run cannot be confused with a
        // buffer left over from the previous round.
        AddRenderLoopTempBuffer(m_Loop, kRenderLoopPrePassLightBuffer, nullptr);
        Run(objects, forward, cull, depth, depthNormals, resolved);
        // Events 6 and 7 are missing because the whole light stage is skipped, while the base and
        // final stages still announce themselves.
        EXPECT_EQ("event 4\nevent 5\nevent 8\nevent 9\n", LogText("event"));
        EXPECT_EQ(nullptr, GetRenderLoopTempBuffer(m_Loop, kRenderLoopPrePassLightBuffer));
        const ShaderPropertySheet& sheet = GetDefaultPassContext().properties;
        const int at = sheet.FindProperty(Lumivex::FastPropertyName("_LightBuffer"), ShaderPropertySheet::kTexture);
        ASSERT_GE(at, 0);
        // The expectation asks the camera whether it really uses HDR instead of trusting the
        // requested flag. The check thus stays right on a device where the request has no effect.
        const Texture* expected = m_Camera->GetUsingHDR() ? static_cast<Texture*>(builtintex::GetBlackTexture())
                                                          : static_cast<Texture*>(builtintex::GetWhiteTexture());
        ASSERT_NE(nullptr, expected);
        EXPECT_EQ(int32_t(expected->GetTextureID().m_ID), sheet.GetTextureProperty(at)->texEnv.m_TextureID);
    }
}

// A normals texture the pool refused was named, created and bound without a test (a crash); the
// objects must still be drawn, by the forward pass.
TEST_F(PrePassRenderLoopTest, ARefusedNormalsTextureHandsEveryObjectToTheForwardPass)
{
    InstallLightShader();
    Shader* prePass = NewShader({{{{"Base", "PrePassBase"}, {"Final", "PrePassFinal"}}}});
    RenderObjectList objects(kMemTempJobAlloc), forward(kMemTempJobAlloc);
    objects.push_back(AddObject(NewMaterial(prePass), 5.0f));
    objects.push_back(AddObject(NewMaterial(prePass), 6.0f));
    CameraTesting::PoolRefusal refusal;
    // The normals texture is the first request that the loop makes to the pool, so refusing number
    // 1 refuses exactly that texture. The counter starts anew with each refusal object.
    refusal.refuseRequest = 1;
    GetRenderBufferManager().SetRequestFilter(&CameraTesting::PoolRefusal::Filter, &refusal);
    CullResults cull;
    RenderTexture* depth = reinterpret_cast<RenderTexture*>(1);
    RenderTexture* depthNormals = reinterpret_cast<RenderTexture*>(1);
    bool resolved = true;
    Run(objects, forward, cull, depth, depthNormals, resolved);
    // Both objects have complete pre-pass shaders and would normally not be in this list. The loop
    // must hand them over, since nothing else would draw them.
    EXPECT_EQ(2u, forward.size());
    EXPECT_EQ(nullptr, depth);
    EXPECT_EQ(nullptr, depthNormals);
    EXPECT_FALSE(resolved);
    // Joining the three filtered logs and comparing with the empty text holds only if each of them
    // is empty. The loop therefore has to give up before its first event, not halfway through the
    // base pass.
    EXPECT_EQ("", LogText("apply") + LogText("draw") + LogText("event"));
    EXPECT_TRUE(GetDefaultPassContext().allowStencil);
}

// A light buffer the pool refused was bound and registered as null and the lights drawn into
// whatever target was active.
TEST_F(PrePassRenderLoopTest, ARefusedLightBufferDrawsNoLightAndFallsBackToTheFakeOrNoBuffer)
{
    InstallLightShader();
    SharedLightData directional(kMemDefault);
    directional.m_Type = kLightDirectional;
    CullResults cull;
    ActiveLight light;
    light.lightData = &directional;
    light.lightType = kLightDirectional;
    light.isVisible = true;
    light.cullingMask = 0xFFFFFFFFu;
    cull.activeLights.lights.push_back(light);
    cull.activeLights.hasMainLight = true;
    cull.activeLights.numDirLights = 1;
    // Round 0 refuses only the second request, so the later request for the small fake buffer
    // succeeds. Round 1 lets only the first request through and refuses the fake as well.
    for (int both = 0; both < 2; ++both)
    {
        SCOPED_TRACE(both ? "fake refused too" : "light buffer refused");
        s_PrePassLog.clear();
        AddRenderLoopTempBuffer(m_Loop, kRenderLoopPrePassLightBuffer, nullptr);
        CameraTesting::PoolRefusal refusal;
        refusal.refuseRequest = 2; // the normals texture is the first request, the light buffer the second
        GetRenderBufferManager().SetRequestFilter(&CameraTesting::PoolRefusal::Filter, &refusal);
        // Replaces the filter set just above but keeps using the same counter object. The counter
        // is raised before the comparison, so the first request sees 1 and passes, and every later
        // one fails.
        if (both)
            GetRenderBufferManager().SetRequestFilter(
                [](const RenderBufferManager::RenderTextureParameters&, void* user)
                {
                    CameraTesting::PoolRefusal& self = *static_cast<CameraTesting::PoolRefusal*>(user);
                    ++self.requests;
                    return self.requests == 1;
                },
                &refusal);
        RenderObjectList objects(kMemTempJobAlloc), forward(kMemTempJobAlloc);
        RenderTexture *depth = nullptr, *depthNormals = nullptr;
        bool resolved = false;
        Run(objects, forward, cull, depth, depthNormals, resolved);
        // Without a target no light may be drawn, neither as an applied light pass nor as the
        // full-screen quad of the directional light.
        EXPECT_EQ("", LogText("apply LightLDR") + LogText("quad"));
        RenderTexture* registered = GetRenderLoopTempBuffer(m_Loop, kRenderLoopPrePassLightBuffer);
        if (both)
        {
            EXPECT_EQ(nullptr, registered);
        }
        else
        {
            ASSERT_NE(nullptr, registered);
            EXPECT_EQ(16, registered->GetWidth());
        }
        // Events 6 and 7 are sent here, unlike in the case without a light material: the light
        // stage began and failed only at its buffer. Camera event users thus still see all three
        // stages.
        EXPECT_EQ("event 4\nevent 5\nevent 6\nevent 7\nevent 8\nevent 9\n", LogText("event"));
        // The filter holds a pointer to the refusal object, which ends with this round of the
        // loop. It must be removed first, or the next pool request would read a dead object.
        GetRenderBufferManager().SetRequestFilter(nullptr, nullptr);
    }
    cull.activeLights.lights.clear();
    cull.activeLights.hasMainLight = false;
}

TEST_F(PrePassRenderLoopTest, SortKeepsStaticBatchesFirstAndNaNDistancesUnordered)
{
    // The shader has a base pass but no final pass, so each object is drawn exactly once. The
    // count of 100 at the end relies on this.
    Shader* prePass = NewShader({{{{"Base", "PrePassBase"}}}});
    Material* material = NewMaterial(prePass);
    RenderObjectData a = AddObject(material, 5.0f);
    RenderObjectData b = AddObject(material, 5.0f);
    RenderObjectData c = AddObject(material, 9.0f);
    // A submesh count above zero marks the node as part of a static batch. Node c is the farthest
    // away, so it can only come first because the batch test ranks above the distance.
    m_Scene->GetRenderNodeQueue().GetNode(c.nodeIndex).rendererData.m_StaticBatchInfo.subMeshCount = 1;
    RenderPrePassObjectSorter sorter;
    sorter.queue = &m_Scene->GetRenderNodeQueue();
    EXPECT_TRUE(sorter(c, a)); // a static batch before the rest, whatever its distance
    EXPECT_FALSE(sorter(a, c));
    // With a NaN key neither object is placed before the other, in both directions. If both
    // directions answered true, the order would contradict itself and a sort could run past the
    // ends of the list.
    a.distance = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(sorter(a, b));
    EXPECT_FALSE(sorter(b, a));
    // Distances are stored negated, so a depth of 5 is the key -5. The key -4 is larger and means
    // nearer, which puts b before d.
    b.distance = -4.0f; // nearer (larger key) first
    RenderObjectData d = AddObject(material, 5.0f);
    EXPECT_TRUE(sorter(b, d));
    EXPECT_FALSE(sorter(d, b));
    // Sorting many unordered keys through the loop stays within the list and keeps every object.
    InstallLightShader();
    RenderObjectList objects(kMemTempJobAlloc), forward(kMemTempJobAlloc);
    // Every third key is NaN, 34 of the 100. A NaN counts as equal to keys that are themselves
    // ordered, such as -1 and -2, so a sort that relies on consistent ordering is put to the test
    // here.
    for (int i = 0; i < 100; ++i)
        objects.push_back(AddObject(material, i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : float(i)));
    CullResults cull;
    RenderTexture *depth = nullptr, *depthNormals = nullptr;
    bool resolved = false;
    s_PrePassLog.clear();
    Run(objects, forward, cull, depth, depthNormals, resolved);
    EXPECT_EQ(100u, objects.size());
    int draws = 0;
    // Asking rfind for position 0 tests whether the line starts with the text. Exactly 100 draws
    // show that sorting neither lost an object nor doubled one.
    for (const std::string& line : s_PrePassLog)
        draws += line.rfind("draw node ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(100, draws);
}

// Lightmapped and probe-lit objects are told apart from the rest in stencil, and the final pass
// reads the scene's lightmaps with their decode values (both were neutral before: the probe
// flags were never set and the final pass took an empty lightmap record).
TEST_F(PrePassRenderLoopTest, ProbeLitAndLightmappedObjectsReadTheScenesProbesAndLightmaps)
{
    InstallLightShader();
    Texture2D* lightmap = New<Texture2D>();
    // The usage mode selects how the lightmap is decoded, and it must be set before the settings
    // take the texture over, as the expected decode value of 5 follows from it.
    lightmap->SetUsageModeNoDirtyNoApply(kTexUsageLightmapRGBM);
    LightProbes* probes = New<LightProbes>();
    LightProbes::LightProbeData data;
    // The four positions form one large tetrahedron: it holds the points whose X, Y and Z are at
    // least -10 and whose sum is at most 10. Points on the view axis such as (0, 0, 7) lie well
    // inside, so a single cell is enough.
    data.positions = {Vector3f(-10, -10, -10), Vector3f(30, -10, -10), Vector3f(-10, 30, -10), Vector3f(-10, -10, 30)};
    data.tetrahedra.push_back(MakeInnerLightProbeCell(data.positions.data(), 0, 1, 2, 3));
    probes->SetData(data);
    LightmapSettings* settings = New<LightmapSettings>();
    settings->Reset();
    settings->SetLightmaps({{lightmap->GetInstanceID(), 0}});
    settings->SetLightProbes(probes);
    // The lightmap settings are a global manager. The previous one is kept and put back after the
    // run, or later tests would read the lightmaps and probes of this one.
    Object* savedLightmaps = GetManagerPtrFromContext(ManagerContext::kLightmapSettings);
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, settings);

    Material* material =
        NewMaterial(NewShader({{{{"Base", "PrePassBase"}, {"Final", "PrePassFinal"}}}}));
    RenderObjectList objects(kMemTempJobAlloc), forward(kMemTempJobAlloc);
    objects.push_back(AddObject(material, 5.0f)); // node 0: lightmapped
    objects.push_back(AddObject(material, 6.0f)); // node 1: probe-lit
    objects.push_back(AddObject(material, 7.0f)); // node 2: neither
    RenderNodeQueue& queue = m_Scene->GetRenderNodeQueue();
    queue.GetNode(0).rendererData.m_LightmapIndex[0] = 0;
    // Sets the light probe usage field of the renderer flags to 1 by OR, which works only because
    // the field is 0 on a new node. The other flags stay as they are.
    queue.GetNode(1).rendererData.m_RendererFlags |= 1u << BaseRenderer::kLightProbeUsageShift;
    CullResults cull;
    // With a distance of 100 all three objects are in shadow range. Only the baked lighting
    // separates their stencil values: 80 for the lightmapped and the probe-lit node, C0 for the
    // remaining one.
    cull.shadowCullData.shadowDistance = 100.0f;
    RenderTexture *depth = nullptr, *depthNormals = nullptr;
    bool resolved = false;
    s_PrePassLogLightmaps = true;
    Run(objects, forward, cull, depth, depthNormals, resolved);
    s_PrePassLogLightmaps = false;
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, savedLightmaps);

    // Shortens the transcript to what this test is about. Base lines are cut to 10 characters,
    // which drops any lightmap suffix; other lines end before " read", so "stencil ref 80 read FF"
    // becomes "stencil ref 80", and a line without that text is kept whole.
    std::string draws;
    for (const std::string& line : s_PrePassLog)
        if (line.rfind("apply", 0) == 0 || line.rfind("stencil ref", 0) == 0 || line.rfind("draw node", 0) == 0)
            draws += line.substr(0, line.rfind("apply Base", 0) == 0 ? 10 : line.find(" read")) + "\n";
    // The expected ID comes from the settings' shared data, so the test needs no fixed number.
    // Node 0 needs an apply of its own for its lightmap, while nodes 1 and 2 share the next one.
    const std::string lit = std::to_string(settings->GetSharedData()->lightmaps[0].lightmap);
    // The base pass sets up no lightmaps. RGBM lightmaps decode with a range of 5.
    EXPECT_EQ("apply Base\nstencil ref 80\ndraw node 0\n"
              "apply Base\nstencil ref 80\ndraw node 1\n"
              "apply Base\nstencil ref C0\ndraw node 2\n"
              "apply Final lightmap " + lit + " decode 5\ndraw node 0\n"
              "apply Final decode 5\ndraw node 1\ndraw node 2\n",
              draws);
}

// Instancing: off for lightmapped or probe-lit objects in the base pass, only for probe-lit ones in
// the final pass; a run continues only over nodes with the same per-renderer properties.
TEST_F(PrePassRenderLoopTest, InstancedRunsSkipBakedLitObjectsAndBreakOnOtherPerRendererProperties)
{
    InstallLightShader();
    LightProbes* probes = New<LightProbes>();
    LightProbes::LightProbeData data;
    data.positions = {Vector3f(-10, -10, -10), Vector3f(30, -10, -10), Vector3f(-10, 30, -10), Vector3f(-10, -10, 30)};
    data.tetrahedra.push_back(MakeInnerLightProbeCell(data.positions.data(), 0, 1, 2, 3));
    probes->SetData(data);
    LightmapSettings* settings = New<LightmapSettings>();
    settings->Reset();
    settings->SetLightProbes(probes);
    Object* savedLightmaps = GetManagerPtrFromContext(ManagerContext::kLightmapSettings);
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, settings);

    // The vertex variant's instancing buffer: world matrices, two instances a chunk.
    s_PrePassChannels.m_SourceMap = 1;
    // This local variant is published through a static pointer below. The pointer must be cleared
    // before the test returns, because the apply callback would otherwise hand out a destroyed
    // object in the next test.
    Lumivex::SubProgram variant("v", 1, dynamic_array<uint8_t>(kMemTempAlloc), nullptr, ShaderKeywordSet());
    GpuProgramParameters::ConstantBuffer buffer;
    buffer.m_Name = Lumivex::FastPropertyName("TavloInstancing_Props");
    buffer.m_Kind = GpuProgramParameters::kCBInstancing;
    GpuProgramParameters::ValueParameter matrices;
    matrices.m_Name = Lumivex::FastPropertyName("tavlo_ObjectToWorldArray");
    // The array size limits a chunk to two instances, yet the first case expects "instanced 0 1 2"
    // in one line. The render callback is given the whole run; the chunk size does not split it.
    matrices.m_ArraySize = 2;
    matrices.m_Flags = GpuProgramParameters::kValueMatrix;
    matrices.m_ColCount = 4;
    matrices.m_RowCount = 4;
    buffer.m_ValueParams.push_back(matrices);
    const_cast<GpuProgramParameters&>(variant.GetParams()).GetConstantBuffers().push_back(buffer);
    s_PrePassVertexVariant = &variant;
    const bool savedEnabled = InstancedPropInfo::gInstancingEnabled;
    InstancedPropInfo::gInstancingEnabled = true;

    // Both passes have an instancing variant, as a compile would have made.
    Shader* shader = New<Shader>();
    // The shader is built by hand because both passes need the instancing flag and two programs,
    // and all of this must be in the parsed form before CreateAndPostLoad() turns it into usable
    // passes.
    shader->GetParsedForm()->m_Name = "Test/PrePass Instanced";
    Lumivex::SerializedSubShader subShader;
    for (const char* mode : {"PrePassBase", "PrePassFinal"})
    {
        Lumivex::SerializedPass pass;
        pass.m_ProgramMask = (1u << 1) | (1u << 2);
        pass.m_Programs[1].m_SubPrograms.resize(1);
        pass.m_Programs[2].m_SubPrograms.resize(1);
        // Character 7 is the first one after "PrePass": 'B' in PrePassBase and 'F' in
        // PrePassFinal. The short names are what the apply lines of the transcript show.
        pass.m_State.m_Name = mode[7] == 'B' ? "Base" : "Final";
        pass.m_HasInstancingVariant = true;
        pass.m_State.m_Tags.tags[shadertag::GetShaderTagID("LightMode")] = shadertag::GetShaderTagID(mode);
        subShader.m_Passes.push_back(pass);
    }
    shader->GetParsedForm()->m_SubShaders.push_back(subShader);
    shader->CreateAndPostLoad();
    Material* material = NewMaterial(shader);
    struct Case
    {
        const char* name;
        uint16_t lightmap; // of node 1
        bool probes;       // node 1 probe-lit
        uint32_t hash;     // node 1's per-renderer properties
        const char* draws;
    };
    // The nodes lie at depths 5, 6 and 7, and only node 1 differs from case to case. Probe-lit, it
    // stays in the middle of the order and splits the run into 0 and 2. Lightmapped, it moves to
    // the front, so 0 and 2 become neighbours and still form one run.
    const Case kCases[] = {
        {"alike", 0xFFFF, false, 0,
         "apply Base instanced\ninstanced 0 1 2\napply Final instanced\ninstanced 0 1 2\n"},
        // The lightmapped node sorts first (lower lightmap key).
        {"lightmapped", 0, false, 0,
         "apply Base\ndraw node 1\napply Base instanced\ninstanced 0 2\n"
         "apply Final instanced\ninstanced 1\napply Final instanced\ninstanced 0 2\n"},
        {"probe-lit", 0xFFFF, true, 0,
         "apply Base instanced\ninstanced 0\napply Base\ndraw node 1\napply Base instanced\ninstanced 2\n"
         "apply Final instanced\ninstanced 0\napply Final\ndraw node 1\napply Final instanced\ninstanced 2\n"},
        {"other properties", 0xFFFF, false, 9,
         "apply Base instanced\ninstanced 0\napply Base instanced\ninstanced 1\napply Base instanced\ninstanced 2\n"
         "apply Final instanced\ninstanced 0\napply Final instanced\ninstanced 1\napply Final instanced\ninstanced 2\n"},
    };
    for (const Case& c : kCases)
    {
        RenderNodeQueue& queue = m_Scene->GetRenderNodeQueue();
        // Emptying the queue and the slots together makes AddObject() number the nodes from 0
        // again in each case. The expected texts name nodes 0 to 2, and the changes made to the
        // previous node 1 are dropped.
        queue.SetNodeCount(0);
        m_Slots.clear();
        RenderObjectList objects(kMemTempJobAlloc), forward(kMemTempJobAlloc);
        for (int i = 0; i < 3; ++i)
        {
            objects.push_back(AddObject(material, 5.0f + float(i)));
            RenderNode& node = queue.GetNode(uint32_t(i));
            node.batchFlags = BatchRenderer::kBatchingFlagInstancing;
            // Records which nodes a run holds and whether it came with instancing data. A run
            // without it is logged as "multi", which the filter further down leaves out, so its
            // nodes would be missing from the compared text.
            node.renderMultipleCallback = [](RenderNodeQueue&, const RenderMultipleData& run, const ChannelAssigns&)
            {
                std::string line = run.instancing != nullptr ? "instanced" : "multi";
                for (uint32_t k = 0; k < run.count; ++k)
                    line += " " + std::to_string(run.instances[k].nodeIndex);
                PrePassLog(line);
            };
        }
        RenderNode& second = queue.GetNode(1);
        second.rendererData.m_LightmapIndex[0] = c.lightmap;
        if (c.probes)
            second.rendererData.m_RendererFlags |= 1u << BaseRenderer::kLightProbeUsageShift;
        // A different hash stands for different per-renderer properties. The node can still be
        // drawn instanced, but not in one run with its neighbours, so three runs of one node each
        // are expected.
        second.customPropertiesHash = c.hash;
        CullResults cull;
        cull.shadowCullData.shadowDistance = 100.0f;
        RenderTexture *depth = nullptr, *depthNormals = nullptr;
        bool resolved = false;
        s_PrePassLog.clear();
        Run(objects, forward, cull, depth, depthNormals, resolved);
        std::string draws;
        for (const std::string& line : s_PrePassLog)
            if (line.rfind("apply Base", 0) == 0 || line.rfind("apply Final", 0) == 0 ||
                line.rfind("draw node", 0) == 0 || line.rfind("instanced", 0) == 0)
                draws += line + "\n";
        EXPECT_EQ(c.draws, draws) << c.name;
        // The instancing keyword sits in the shared default context. Left on after the last run,
        // it would make the next ordinary draw choose an instanced variant.
        EXPECT_FALSE(GetDefaultPassContext().keywords.IsEnabled(BatchRenderer::kKeywordInstancingOn)) << c.name;
        GetRenderBufferManager().Cleanup();
    }
    // From here the globals changed above are put back. The variant pointer matters most, since it
    // refers to a local object of this test.
    InstancedPropInfo::gInstancingEnabled = savedEnabled;
    s_PrePassVertexVariant = nullptr;
    s_PrePassChannels.m_SourceMap = 0;
    SetManagerPtrInContext(ManagerContext::kLightmapSettings, savedLightmaps);
}

// The base pass samples each node's reflection probes and the final pass its proxy volume; both go
// to the device in the batch's sheet, and a mirrored node draws with the negative-scale sign.
TEST_F(PrePassRenderLoopTest, DrawsSampleTheirReflectionProbesAndProxyVolumeThroughTheBatchSheet)
{
    InstallLightShader();
    LightProbeProxyVolumeManager* volumes = GetLightProbeProxyVolumeManagerPtr();
    ASSERT_NE(nullptr, GetReflectionProbesPtr());
    ASSERT_NE(nullptr, volumes);
    Cubemap* sky = New<Cubemap>();
    Cubemap* nearCube = New<Cubemap>();
    CameraTesting::ScopedReflectionProbes probes(sky->GetInstanceID(), 1.0f);
    // The probe's box is centred at depth 5 and reaches from 4 to 6 along Z. Any node that does
    // not sample it falls back to the sky cube given as the default.
    probes.Add(AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1)), nearCube->GetInstanceID());
    // No volume registers with the manager yet: the test puts one sample in its context.
    auto& volumeSamples = const_cast<LightProbeProxyVolumeContext&>(volumes->GetContext()).samples;
    // The sample list belongs to a global manager, so its length is noted here and the list is cut
    // back to it after the run, which removes just the sample added below.
    const size_t savedVolumes = volumeSamples.size();
    // Centre (1, 2, 3) less extent (1, 1, 1) gives the box minimum (0, 1, 2), the value that the
    // final pass must show for node 1.
    LightProbeProxyVolumeSample volume;
    volume.center = Vector3f(1, 2, 3);
    volume.extent = Vector3f(1, 1, 1);
    volumeSamples.push_back(volume);

    Material* material = NewMaterial(NewShader({{{{"Base", "PrePassBase"}, {"Final", "PrePassFinal"}}}}));
    RenderObjectList objects(kMemTempJobAlloc), forward(kMemTempJobAlloc);
    // Node 0 uses probes and lies inside the near box. Node 1 lies there too but has probe usage
    // 0, and node 2 uses probes but sits at depth 50. The last two must both get the sky cube,
    // each for its own reason.
    const int usage[3] = {1, 0, 1};
    for (int i = 0; i < 3; ++i)
    {
        objects.push_back(AddObject(material, 5.0f + float(i)));
        RenderNode& node = m_Scene->GetRenderNodeQueue().GetNode(uint32_t(i));
        node.renderCallback = &DrawPrePassProbeNode;
        node.rendererData.m_RendererFlags |= uint32_t(usage[i]) << BaseRenderer::kReflectionProbeUsageShift;
        node.reflectionProbeBounds = AABB(Vector3f(0, 0, i == 2 ? 50.0f : 5.0f), Vector3f(0.1f, 0.1f, 0.1f));
    }
    // Index 0 names the sample added above. The other two nodes keep their default of no volume,
    // so the used flag has to go on for node 1 and off again for node 2.
    m_Scene->GetRenderNodeQueue().GetNode(1).lightProbeProxyVolume = 0;
    // Marks the node as mirrored, which must appear as -1 in the W component of the transform
    // parameters. Node 1 is drawn just before it and must still show 1.
    m_Scene->GetRenderNodeQueue().GetNode(2).rendererData.m_TransformInfo.transformType |= kOddNegativeScaleTransform;
    CullResults cull;
    cull.shadowCullData.shadowDistance = 100.0f;
    RenderTexture *depth = nullptr, *depthNormals = nullptr;
    bool resolved = false;
    s_PrePassLogSheets = true;
    Run(objects, forward, cull, depth, depthNormals, resolved);
    s_PrePassLogSheets = false;
    volumeSamples.resize_uninitialized(savedVolumes);

    // Per pass: the draws (sorted by node) and how many sheets carried a cube or a volume.
    std::string passName;
    std::map<std::string, std::vector<std::string>> draws;
    std::map<std::string, int> cubes, volumesSent;
    for (const std::string& line : s_PrePassLog)
    {
        // The pass name starts at character 6, after "apply ", and ends at the next space. If
        // there is no further space, the length becomes very large and substr stops at the end of
        // the line. Later node and sheet lines are counted for this pass.
        if (line.rfind("apply Base", 0) == 0 || line.rfind("apply Final", 0) == 0)
            passName = line.substr(6, line.find(' ', 6) - 6);
        else if (line.rfind("node ", 0) == 0)
            draws[passName].push_back(line);
        else if (line == "sheet cube")
            ++cubes[passName];
        else if (line == "sheet volume")
            ++volumesSent[passName];
    }
    // Sorting by text orders the lines by node number, which works for single digits. The checks
    // below can then address a node by its index, whatever order the pass drew in.
    for (auto& entry : draws)
        std::sort(entry.second.begin(), entry.second.end());
    const std::string nearID = std::to_string(nearCube->GetTextureID().m_ID);
    const std::string skyID = std::to_string(sky->GetTextureID().m_ID);
    ASSERT_EQ(3u, draws["Base"].size());
    EXPECT_EQ("node 0 cube " + nearID, draws["Base"][0].substr(0, draws["Base"][0].find(" volume")));
    EXPECT_EQ("node 1 cube " + skyID, draws["Base"][1].substr(0, draws["Base"][1].find(" volume")));
    EXPECT_EQ("node 2 cube " + skyID, draws["Base"][2].substr(0, draws["Base"][2].find(" volume")));
    EXPECT_NE(std::string::npos, draws["Base"][2].find(" odd -1"));
    // The near cube, then the default sky for the next two: two changes sent.
    EXPECT_EQ(2, cubes["Base"]);
    ASSERT_EQ(3u, draws["Final"].size());
    EXPECT_NE(std::string::npos, draws["Final"][0].find(" volume 0 ")) << draws["Final"][0];
    EXPECT_NE(std::string::npos, draws["Final"][1].find(" volume 1 at 0 1 2 odd 1")) << draws["Final"][1];
    EXPECT_NE(std::string::npos, draws["Final"][2].find(" volume 0 ")) << draws["Final"][2];
    EXPECT_NE(std::string::npos, draws["Final"][2].find(" odd -1")) << draws["Final"][2];
    // The volume changes twice: it is switched on for node 1 and off for node 2. Node 0 needs
    // nothing sent, as no volume is the state the pass starts from.
    EXPECT_EQ(2, volumesSent["Final"]);
}
