// Shadow map preparation and rendering of one light: when no header is made, the map size, format
// and cascade layout a header gets, the matrices its preparation job computes, and what the map
// jobs clear and draw on a recording device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/ForwardShadows.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/ScreenSpaceShadows.h"
#include "Runtime/Cameras/ShadowCasterCullingJobs.h"
#include "Runtime/Cameras/ShadowMapCache.h"
#include "Runtime/Cameras/ShadowMapMatrices.h"
#include "Runtime/Cameras/ShadowMapRendering.h"
#include "Runtime/Cameras/ShadowUtilities.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Cameras/Tests/RecordingShaderServices.h"
#include "Runtime/Cameras/Tests/TestShaderBuilder.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Renderers/RenderingCommandBuffer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialShaderServices.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RecordingTestDevice.h"

namespace
{
// One log shared by the pass hook, the draw callback and the device, so its lines show the order
// of work across all three. Tests empty it right before the call they check, which keeps lines
// from the setup out of the comparison.
std::vector<std::string> s_ShadowMapLog;
// The hooks return a pointer to this object, so it has to outlive each call they serve.
ChannelAssigns s_ShadowMapChannels;

// Replaces the applying of a pass with a log line that holds the pass name. Both channel hooks
// return a non-null set, so a draw can go on to the caster's callback without a compiled shader
// program.
MaterialShaderServices ShadowMapTestServices()
{
    MaterialShaderServices services = CameraTesting::RecordingShaderServices(
        [](Lumivex::Pass& pass, uint32_t, const ShaderPropertySheet&, ShaderPassContext&, Shader*, int,
           Lumivex::GrabPasses*, MaterialSubPrograms*) -> const ChannelAssigns*
        {
            std::string line = "apply " + std::string(pass.GetName().c_str());
            // The suffix appears only while the device is in a stereo mode. An expected log
            // without it therefore also proves that stereo was off when the pass was applied.
            if (GetGfxDevice().GetSinglePassStereo() != kSinglePassStereoNone)
                line += " single-pass stereo";
            s_ShadowMapLog.push_back(line);
            return &s_ShadowMapChannels;
        });
    services.hasStatePropertyMissing = [](const Lumivex::Pass&) { return false; };
    services.getChannels = [](const Lumivex::SubProgram&) -> const ChannelAssigns* { return &s_ShadowMapChannels; };
    return services;
}

// The billboard camera values the last caster drew with.
Vector4f s_BillboardCameraAtDraw;

// Finds the parameter by name and reads its present value from the current device. An unknown name
// gives -1 in each component, which none of the expected values contains, so a failed lookup
// cannot pass for a match.
Vector4f BillboardCameraParams()
{
    int index = -1;
    if (!IsVectorBuiltinParam("tavlo_BillboardCameraParams", &index))
        return Vector4f(-1, -1, -1, -1);
    return GetGfxDevice().GetBuiltinParamValues().GetVectorParam(BuiltinShaderVectorParam(index));
}

// The shadow bias the last caster drew with.
Vector4f s_ShadowBiasAtDraw;

// Installed as the render callback of the caster nodes. It copies the billboard and bias values at
// the moment of the draw, because the billboard values are put back before the rendering call
// returns and could not be seen afterwards. The number in the log is the node's index in its
// queue.
void ShadowMapTestDraw(RenderNodeQueue&, uint32_t nodeIndex, const ChannelAssigns&, int)
{
    s_ShadowMapLog.push_back("draw " + std::to_string(nodeIndex));
    s_BillboardCameraAtDraw = BillboardCameraParams();
    int bias = -1;
    s_ShadowBiasAtDraw = IsVectorBuiltinParam("tavlo_LightShadowBias", &bias)
                             ? GetGfxDevice().GetBuiltinParamValues().GetVectorParam(BuiltinShaderVectorParam(bias))
                             : Vector4f(-1, -1, -1, -1);
}

// Records the calls the tests compare: clears with the cube face active at that moment (-1 when
// the target is no cube face) and the start of immediate drawing.
class ShadowMapRecordingDevice : public TestNullDevice
{
public:
    void Clear(uint32_t flags, const float color[4], float, uint32_t) override
    {
        std::string line = "clear " + std::to_string(flags) + " face " + std::to_string(GetActiveCubeFace());
        // The colour is added only when the flags are exactly 1, as in the command buffers'
        // clears, so the maps' own clears read just "clear 7 face n". Components are cut to whole
        // numbers: 0.5 would be logged as 0, which is why the tests clear with zeros and ones.
        if (flags == 1)
            for (int i = 0; i < 4; ++i)
                line += " " + std::to_string(int(color[i]));
        s_ShadowMapLog.push_back(line);
    }
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns*) override
    {
        s_ShadowMapLog.push_back("immediate " + std::to_string(int(type)));
    }
    void ImmediateEnd() override {}
};

// Each entry ends in a line break, the last one too, so the expected strings must end in one as
// well.
std::string ShadowMapLogText()
{
    std::string text;
    for (const std::string& line : s_ShadowMapLog)
        text += line + "\n";
    return text;
}

// The view of a camera at the origin looking along +z: 60 degrees, near 0.3, far 100.
void FillTestShadowCullData(ShadowCullData& data, float shadowDistance)
{
    data.cameraPosition = Vector3f(0, 0, 0);
    data.viewDir = Vector3f(0, 0, 1);
    data.projectionNear = data.nearClip = 0.3F;
    data.projectionFar = data.farClip = 100.0F;
    data.shadowDistance = shadowDistance;
    data.fieldOfView = 60.0F;
    data.aspect = 1.0F;
    // View space looks along -z, so the world's z is flipped: a point at z = 5 gets view z = -5.
    // The flip is its own inverse, which is why cameraToWorld below is filled with the same
    // matrix.
    data.worldToCamera.SetScale(Vector3f(1, 1, -1));
    Matrix4x4f projection;
    projection.SetPerspective(60.0F, 1.0F, 0.3F, 100.0F);
    // The product applies from right to left: world to view first, then the projection.
    data.worldToClip = projection * data.worldToCamera;
    data.cameraToWorld.SetScale(Vector3f(1, 1, -1));
    // The expected map sizes are worked out from these pixel sizes, so a change here changes the
    // size table of the header test.
    data.viewportPixelSize = Vector2f(200, 100);
    data.cullingMask = ~0u;
}

// Runs shadow map code against a recording device, generous capabilities and fresh settings
// objects, all of which are global state that SetUp swaps in and TearDown swaps back. The helpers
// build lights, culls, casters and prepared headers; lights and objects stay owned by the fixture,
// while headers and maps have to be released by the test that asked for them.
class ShadowMapRenderingTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        keywords::Initialize();
        InitializeBuiltinShaderParamNames();
        m_SavedServices = SetMaterialShaderServices(ShadowMapTestServices());
        m_SavedDevice = GetUncheckedGfxDevice();
        // From here on GetGfxDevice returns the recorder. The capabilities are saved after this
        // switch and restored before the old device comes back, so the two swaps nest.
        SetGfxDevice(&m_Device);
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        // These limits lie well above the largest map expected in the tests, 1024, so a size
        // follows from the light and the view and not from a device limit.
        caps.maxRenderTextureSize = 8192;
        caps.maxCubeMapSize = 8192;
        caps.videoMemoryMB = 1024.0F;
        caps.npotRT = 1;
        caps.hasRenderToCubemap = true;
        // Each format starts out as supported; a test that needs a gap switches that one format
        // off.
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        m_SavedBuild = GetManagerPtrFromContext(ManagerContext::kBuildSettings);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, New<BuildSettings>());
        m_SavedQuality = GetManagerPtrFromContext(ManagerContext::kQualitySettings);
        m_Quality = New<QualitySettings>();
        // Reset comes before the setters so that the values chosen below are the ones that stand.
        m_Quality->Reset();
        m_Quality->SetShadowQuality(QualitySettings::kShadowsAll);
        // The same distance that ShadowedCull gives to the cull data. The last split distance is
        // expected to land exactly on it.
        m_Quality->SetShadowDistance(40.0F);
        m_Quality->SetShadowProjection(kShadowProjStableFit);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality);
        m_SavedGraphics = GetManagerPtrFromContext(ManagerContext::kGraphicsSettings);
        m_Graphics = New<GraphicsSettings>();
        // Set for all three tiers, so the outcome does not depend on which tier is in use.
        for (int tier = 0; tier < 3; ++tier)
            m_Graphics->GetTierSettings(tier).useCascadedShadowMaps = true;
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, m_Graphics);
        // The shader all caster materials share. Its single pass is named Caster, which is what
        // the "apply Caster" lines in the expected logs refer to.
        m_Caster = NewShader({{{{"Caster", "ShadowCaster"}}, "", ""}});
        s_ShadowMapLog.clear();
        m_Slots.reserve(64);
    }
    // The order matters. Temporary buffers go first, while the device and capabilities they were
    // made with are still installed. The managers are put back before the settings objects are
    // destroyed, so the context never points at a dead object, and the base fixture is torn down
    // last because it was set up first.
    void TearDown() override
    {
        GetRenderBufferManager().Cleanup();
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, m_SavedGraphics);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_SavedQuality);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, m_SavedBuild);
        // Drops the reference that NewLight created; lights are reference counted and are not in
        // the object list.
        for (SharedLightData* light : m_Lights)
            light->Release();
        // Newest first, so a material is destroyed before the shader it was given.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        GetGraphicsCaps() = m_SavedCaps;
        CameraTesting::ReleaseRecordingShaderDefaults();
        SetGfxDevice(m_SavedDevice);
        SetMaterialShaderServices(m_SavedServices);
        CameraFixture::TearDown();
    }
    // Creates an engine object and lists it for destruction in TearDown. A test must therefore not
    // destroy the result itself, and may use it until the test ends.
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
        CameraTesting::BuildTestShader(*shader, "Test/ShadowMap", subShaders);
        return shader;
    }
    Material* NewMaterial(Shader* shader)
    {
        Material* material = New<Material>();
        material->SetShader(shader);
        return material;
    }
    // A light of the type at the position, its forward axis turned by the Euler angles (radians).
    SharedLightData& NewLight(int type, const Vector3f& position, const Vector3f& euler)
    {
        // The fixture keeps the first reference until TearDown. The list holds pointers, so the
        // returned reference stays valid when more lights are added.
        SharedLightData* light = TAVLO_NEW(SharedLightData, kMemDefault)(kMemDefault);
        light->m_Type = type;
        // The range reappears in the expected planes of the point light's faces: 1.01 · 20 = 20.2
        // for the far plane.
        light->m_Range = 20.0F;
        light->m_SpotAngle = 60.0F;
        light->m_Shadows.m_Type = kShadowHard;
        // With zero angles the light looks along +z. A quarter turn (1.5707963) about x aims it
        // straight down, and one about y aims it along +x.
        light->m_LocalToWorld.SetTR(position, EulerToQuaternion(euler));
        // The two matrices have to stay inverses of each other, so a test that moves a light after
        // this must update both.
        InvertMatrix4x4_Full(light->m_LocalToWorld.GetPtr(), light->m_WorldToLocal.GetPtr());
        m_Lights.push_back(light);
        return *light;
    }
    // A cull whose only active light is shadowed (its caster lists empty).
    ActiveLight& ShadowedCull(CullResults& cull, SharedLightData& light)
    {
        FillTestShadowCullData(cull.shadowCullData, 40.0F);
        ActiveLight& active = cull.activeLights.Append(light);
        active.lightType = light.m_Type;
        // Half of the 200 pixel wide view and a quarter of its height of 100, so the light covers
        // 100 × 25 pixels.
        active.screenRects[0] = Rectf(0, 0, 0.5F, 0.25F);
        cull.shadowedLights = new ShadowedLights();
        cull.shadowedLights->lights.push_back(new ShadowedLight());
        // Index 0 names the entry appended just above. An index of -1 marks a light without
        // shadows, for which no header is made.
        active.shadowedLightIndex = 0;
        return active;
    }
    // A caster node of one material slot around centre.
    void AddCaster(RenderNodeQueue& queue, const Vector3f& centre, float extent = 0.5F)
    {
        // Each caster gets a material of its own on the shared shader.
        Material* material = NewMaterial(m_Caster);
        const uint32_t index = queue.GetNodeCount();
        // The queue's node array and its node count are separate, so both have to grow by one
        // before the new node can be fetched and filled.
        queue.GetNodes().resize_initialized(index + 1, RenderNode());
        queue.SetNodeCount(index + 1);
        // The slot refers to its material by instance id. The node keeps a raw pointer to this
        // array, so the fixture holds on to it.
        m_Slots.push_back(std::vector<RenderNodeMaterial>{{material->GetInstanceID(), -1}});
        RenderNode& node = queue.GetNode(index);
        node.materialCount = 1;
        node.materials = m_Slots.back().data();
        node.renderCallback = &ShadowMapTestDraw;
        node.rendererData.m_TransformInfo.worldAABB = AABB(centre, Vector3f(extent, extent, extent));
        // Shadow casting is the only flag set.
        node.rendererData.m_RendererFlags = 1u << BaseRenderer::kCastShadowsShift;
    }
    // A header as PrepareShadowMaps leaves it for the job, its queue filled here.
    ShadowMapJobHeader* PreparedHeader(SharedLightData& light)
    {
        CullResults cull;
        ActiveLight& active = ShadowedCull(cull, light);
        // The receivers' box lies in front of the camera, from z = 5 to z = 20, and so within the
        // shadow distance of 40.
        ShadowMapJobHeader* header =
            PrepareShadowMaps(cull, active, MinMaxAABB(Vector3f(-5, -5, 5), Vector3f(5, 5, 20)));
        // Waits for the preparation already started for this header, since the local cull is about
        // to go away and the caller will write to the header's queue. Callers that add casters
        // then run PrepareShadowMapsJob themselves to take them in.
        if (header != nullptr)
            CompleteFenceInternal(header->prepareFence);
        return header;
    }
    // A prepared header of a light at (0, 0, 10) with one caster 4 along +x, which only a point
    // light's +X face sees.
    ShadowMapJobHeader* HeaderWithCasterAlongX(SharedLightData& light)
    {
        // A null header is passed on, so each test has to check the result before using it.
        ShadowMapJobHeader* header = PreparedHeader(light);
        if (header == nullptr)
            return nullptr;
        // The offset from the light is (4, 0, 0), well inside its range of 20. A spot has to be
        // turned a quarter about y to have the caster in its cone.
        AddCaster(header->renderNodeQueue, Vector3f(4, 0, 10));
        // Called directly instead of being scheduled, so the caster list and matrices are complete
        // when this returns.
        PrepareShadowMapsJob(header);
        return header;
    }

    // The device is a member, so it must be out of the global slot before the fixture is
    // destroyed; TearDown sees to that.
    ShadowMapRecordingDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    GraphicsCaps m_SavedCaps;
    MaterialShaderServices m_SavedServices;
    Object* m_SavedBuild = nullptr;
    Object* m_SavedQuality = nullptr;
    Object* m_SavedGraphics = nullptr;
    QualitySettings* m_Quality = nullptr;
    GraphicsSettings* m_Graphics = nullptr;
    Shader* m_Caster = nullptr;
    std::vector<SharedLightData*> m_Lights;
    // Material slots of the caster nodes, one inner array per node. An inner array must not change
    // size once its node points at it.
    std::vector<std::vector<RenderNodeMaterial>> m_Slots;
    // Objects in order of creation, which TearDown walks backwards.
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(ShadowMapRenderingTest, NoHeaderForEmptyReceiversUnshadowedLightsOrPointMapsTheDeviceCannotRender)
{
    const MinMaxAABB receivers(Vector3f(-1, -1, 1), Vector3f(1, 1, 3));
    {
        CullResults cull;
        // The light and its shadow entry are valid, so the empty box alone has to cause the null
        // result.
        ActiveLight& active = ShadowedCull(cull, NewLight(kLightSpot, Vector3f(0, 5, 5), Vector3f(1.5707963F, 0, 0)));
        EXPECT_EQ(PrepareShadowMaps(cull, active, MinMaxAABB()), nullptr) << "empty receivers";
        // Now the box is good and only the index is changed, which isolates the second reason.
        active.shadowedLightIndex = -1;
        EXPECT_EQ(PrepareShadowMaps(cull, active, receivers), nullptr) << "not a shadowed light";
    }
    {
        // A device that encodes point depth into colour and cannot render that format gets no
        // map, even though it can render float formats.
        GetGraphicsCaps().needsEncodedPointShadowMaps = true;
        GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGB32] = false;
        CullResults cull;
        ActiveLight& active = ShadowedCull(cull, NewLight(kLightPoint, Vector3f(0, 0, 5), Vector3f(0, 0, 0)));
        EXPECT_EQ(PrepareShadowMaps(cull, active, receivers), nullptr);
        // The same cull and light get a header as soon as the format is back, which proves that
        // the missing format was what prevented it.
        GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGB32] = true;
        ShadowMapJobHeader* header = PrepareShadowMaps(cull, active, receivers);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->shadowMapFormat, int(kRTFormatARGB32));
        ReleaseShadowMapJobHeader(header);
    }
}

TEST_F(ShadowMapRenderingTest, HeadersGetTheLightsMapSizeFormatAndCascadeSplits)
{
    struct Case
    {
        const char* name;
        int lightType;
        int cascades;
        int width, height;
        bool cube;
        int cascadeCount;
    };
    // The light's rectangle is half the 200 × 100 view wide: a spot gets 2 · 100 → 256, a point
    // 100 → 128; a directional light 3.8 · 200 → 1024, half as high with two cascades.
    const Case cases[] = {
        {"spot", kLightSpot, 4, 256, 256, false, 1},
        {"point", kLightPoint, 4, 128, 128, true, 1},
        {"directional, one cascade", kLightDirectional, 1, 1024, 1024, false, 1},
        {"directional, two cascades", kLightDirectional, 2, 1024, 512, false, 2},
        {"directional, four cascades", kLightDirectional, 4, 1024, 1024, false, 4},
    };
    for (const Case& c : cases)
    {
        // Spots and point lights run with four cascades set and must still report one, because
        // only directional lights split their map.
        m_Quality->SetShadowCascades(c.cascades);
        CullResults cull;
        SharedLightData& light = NewLight(c.lightType, Vector3f(0, 5, 5), Vector3f(1.5707963F, 0, 0));
        light.m_Shadows.m_Resolution = 3; // no quality shift
        ActiveLight& active = ShadowedCull(cull, light);
        ShadowMapJobHeader* header =
            PrepareShadowMaps(cull, active, MinMaxAABB(Vector3f(-1, -1, 1), Vector3f(1, 1, 3)));
        ASSERT_NE(header, nullptr) << c.name;
        // The sizes are rounded up to a power of two: 200 becomes 256, 100 becomes 128 and 760
        // becomes 1024. Two cascades lie side by side and need only half the height, while four
        // fill a square again.
        EXPECT_EQ(header->shadowMapWidth, c.width) << c.name;
        EXPECT_EQ(header->shadowMapHeight, c.height) << c.name;
        EXPECT_EQ(header->isCubeMap, c.cube) << c.name;
        EXPECT_EQ(header->cascadeCount, c.cascadeCount) << c.name;
        EXPECT_EQ(header->shadowMapFormat, c.lightType == kLightPoint ? 14 : int(kRTFormatDepth)) << c.name;
        // Split distances run from the near clip to the shadow distance; entries past the cascade
        // count grow by 1 % each.
        EXPECT_FLOAT_EQ(header->splitDistances[0], 0.3F) << c.name;
        EXPECT_FLOAT_EQ(header->splitDistances[c.cascadeCount], 40.0F) << c.name;
        // With one cascade the distances are 0.3, 40, 40.4, 40.804 and about 41.212. With four
        // cascades entry 4 is already the shadow distance, and the loop does not run.
        for (int i = c.cascadeCount + 1; i <= 4; ++i)
            EXPECT_FLOAT_EQ(header->splitDistances[i], header->splitDistances[i - 1] * 1.01F) << c.name << " " << i;
        ReleaseShadowMapJobHeader(header);
    }
}

TEST_F(ShadowMapRenderingTest, PreparationGivesTheSpotsAndPointFacesMatricesAndTheCastersParts)
{
    // A spot 10 above the caster looking straight down: the caster's centre lands in the middle of
    // the map, between the near and far depth.
    SharedLightData& spot = NewLight(kLightSpot, Vector3f(0, 10, 10), Vector3f(1.5707963F, 0, 0));
    ShadowMapJobHeader* header = PreparedHeader(spot);
    ASSERT_NE(header, nullptr);
    AddCaster(header->renderNodeQueue, Vector3f(0, 0, 10));
    // Two units to the side at a depth of 10 is about 11 degrees off the axis, inside the 30
    // degree half angle of the 60 degree cone, so this caster is kept as well.
    AddCaster(header->renderNodeQueue, Vector3f(2, 0, 10));
    PrepareShadowMapsJob(header);
    ASSERT_EQ(header->casters.size(), 2u);
    // One part per caster, since each node has a single material slot.
    EXPECT_EQ(header->casterParts.size(), 2u);
    Vector3f mapped;
    // The matrix leads straight to map coordinates from 0 to 1, so the centre is 0.5 and not 0.
    // The division by w is needed because a spot projects in perspective.
    header->worldToShadow[0].PerspectiveMultiplyPoint3(Vector3f(0, 0, 10), mapped);
    EXPECT_NEAR(mapped.x, 0.5F, 1e-5F);
    EXPECT_NEAR(mapped.y, 0.5F, 1e-5F);
    EXPECT_GT(mapped.z, 0.0F);
    EXPECT_LT(mapped.z, 1.0F);
    ReleaseShadowMapJobHeader(header);

    SharedLightData& point = NewLight(kLightPoint, Vector3f(0, 0, 10), Vector3f(0, 0, 0));
    // Set below 0.1 so that the light's own near plane does not win: 0.01 · 20 = 0.2 is capped to
    // 0.1, and the larger of 0.1 and 0.05 is 0.1.
    point.m_Shadows.m_NearPlane = 0.05F;
    header = PreparedHeader(point);
    ASSERT_NE(header, nullptr);
    AddCaster(header->renderNodeQueue, Vector3f(3, 0, 10));
    PrepareShadowMapsJob(header);
    for (int f = 0; f < 6; ++f)
    {
        // Each face looks along minus its third basis vector, out to 1.01 × range, near
        // max(min(0.01 · range, 0.1), shadow near) = 0.1.
        EXPECT_EQ(header->faceDir[f], -kCubemapOrthoBases[f][2]) << f;
        // A point one unit ahead of the light must get view z = -1, which checks the position and
        // direction of the face's view together.
        const Vector3f ahead = header->faceView[f].MultiplyPoint3(Vector3f(0, 0, 10) + header->faceDir[f]);
        EXPECT_NEAR(ahead.z, -1.0F, 1e-5F) << f;
        // Recovers the planes from the projection, where m22 = -(f + n) / (f - n) and m23 = -2fn /
        // (f - n). For n = 0.1 and f = 20.2 these are about -1.00995 and -0.200995. Dividing by
        // m22 - 1 gives 0.1 and by m22 + 1 gives 20.2. The second divisor is only about -0.01, so
        // rounding weighs more there and the far plane gets the wider tolerance.
        const float m22 = header->faceProj[f].Get(2, 2), m23 = header->faceProj[f].Get(2, 3);
        EXPECT_NEAR(m23 / (m22 - 1.0F), 0.1F, 1e-5F) << "near of face " << f;
        EXPECT_NEAR(m23 / (m22 + 1.0F), 20.2F, 1e-3F) << "far of face " << f;
    }
    ReleaseShadowMapJobHeader(header);
}

TEST_F(ShadowMapRenderingTest, DirectionalCascadesTileTheAtlasAndTagTheCastersTheyReach)
{
    // Has to be set before the header is made, as the cascade count is fixed at that point.
    m_Quality->SetShadowCascades(4);
    SharedLightData& sun = NewLight(kLightDirectional, Vector3f(0, 50, 0), Vector3f(1.5707963F, 0, 0));
    ShadowMapJobHeader* header = PreparedHeader(sun);
    ASSERT_NE(header, nullptr);
    AddCaster(header->renderNodeQueue, Vector3f(0, 0, 1.5F), 0.2F); // in the first cascade only
    AddCaster(header->renderNodeQueue, Vector3f(0, 0, 30), 0.2F);   // in the last
    PrepareShadowMapsJob(header);
    // Four cascades lie in a grid of two by two, so each is half the map wide.
    EXPECT_EQ(header->cascadeColumns, 2);
    EXPECT_EQ(header->cascadeRows, 2);
    EXPECT_EQ(header->cascadeWidth, header->shadowMapWidth / 2);
    for (int t = 0; t < 4; ++t)
    {
        ASSERT_TRUE(header->cascades[t].enabled) << t;
        // The cascade's sphere centre maps into the middle of its atlas cell.
        const Vector4f& sphere = header->splitSpheres[t];
        Vector3f mapped;
        header->worldToShadow[t].PerspectiveMultiplyPoint3(Vector3f(sphere.x, sphere.y, sphere.z), mapped);
        // Cascades fill the atlas row by row. Cascade 1 is in row 0, column 1 and centres on
        // (0.75, 0.25); cascade 3 is in row 1, column 1 and centres on (0.75, 0.75).
        const int row = t / 2, column = t % 2;
        EXPECT_NEAR(mapped.x, 0.25F + 0.5F * float(column), 0.01F) << t;
        EXPECT_NEAR(mapped.y, 0.25F + 0.5F * float(row), 0.01F) << t;
        EXPECT_GT(sphere.w, 0.0F) << t;
    }
    // Bit t stands for cascade t, so 1 is the first and 8 the fourth. The near caster must have
    // the first bit and lack the last, and the far one the reverse; the two bits between are left
    // open.
    EXPECT_EQ(header->casters[0].visibleCascades & 1u, 1u);
    EXPECT_EQ(header->casters[0].visibleCascades & 8u, 0u);
    EXPECT_EQ(header->casters[1].visibleCascades & 1u, 0u);
    EXPECT_EQ(header->casters[1].visibleCascades & 8u, 8u);
    ReleaseShadowMapJobHeader(header);
}

TEST_F(ShadowMapRenderingTest, RenderingClearsTheMapOnceOrEachCubeFaceInItsJobAndDrawsTheCasters)
{
    struct Case
    {
        const char* name;
        int lightType;
        std::string log;
    };
    // The spot's map is cleared once with no cube face active. The point light clears all six
    // faces, but the pass is applied only for face 0: a face that sees no caster is cleared and
    // nothing more.
    const Case cases[] = {
        {"spot", kLightSpot, "clear 7 face -1\napply Caster\ndraw 0\n"},
        {"point", kLightPoint,
         "clear 7 face 0\napply Caster\ndraw 0\nclear 7 face 1\nclear 7 face 2\nclear 7 face 3\n"
         "clear 7 face 4\nclear 7 face 5\n"},
    };
    for (const Case& c : cases)
    {
        // The turn about y aims the spot at the caster. The point light is turned as well, yet
        // face 0 must still be the one that draws, so the cube faces follow the world axes and not
        // the light's rotation.
        SharedLightData& light = NewLight(c.lightType, Vector3f(0, 0, 10), Vector3f(0, 1.5707963F, 0));
        ShadowMapJobHeader* header = HeaderWithCasterAlongX(light);
        ASSERT_NE(header, nullptr) << c.name;
        s_ShadowMapLog.clear();
        ShaderPassContext context;
        // The caller owns the returned map and gives it back to the buffer manager. Releasing the
        // header is a separate step and does not cover the map.
        RenderTexture* map = RenderShadowMaps(*header, context);
        ASSERT_NE(map, nullptr) << c.name;
        EXPECT_STREQ(map->GetName(), "Shadowmap") << c.name;
        EXPECT_EQ(map->GetDimension() == kTexDimCUBE, c.lightType == kLightPoint) << c.name;
        EXPECT_EQ(ShadowMapLogText(), c.log) << c.name;
        GetRenderBufferManager().ReleaseTempBuffer(map);
        ReleaseShadowMapJobHeader(header);
    }
}

// A spot's casters draw with its bias doubled on devices that follow the OpenGL conventions and
// negated with a reversed depth buffer; a map of the header's size.
TEST_F(ShadowMapRenderingTest, ASpotsCastersDrawWithItsBiasByTheDevicesConventions)
{
    // The two conventions act independently: 0.05 becomes 0.1 when doubled, -0.05 when negated and
    // -0.1 when both apply.
    const struct
    {
        bool openGL, reversedZ;
        float bias;
    } kCases[] = {{false, false, 0.05F}, {true, false, 0.1F}, {false, true, -0.05F}, {true, true, -0.1F}};
    for (const auto& c : kCases)
    {
        // Both conventions are set before the header is prepared, so preparation and rendering see
        // the same device.
        GetGraphicsCaps().usesOpenGLTextureCoords = c.openGL;
        GetGraphicsCaps().usesReverseZ = c.reversedZ;
        SharedLightData& spot = NewLight(kLightSpot, Vector3f(0, 0, 10), Vector3f(0, 1.5707963F, 0));
        spot.m_Shadows.m_Bias = 0.05F;
        ShadowMapJobHeader* header = HeaderWithCasterAlongX(spot);
        ASSERT_NE(header, nullptr);
        // None of the expected biases is -1, so a run in which no caster draws cannot match by a
        // value left from the previous case.
        s_ShadowBiasAtDraw = Vector4f(-1, -1, -1, -1);
        ShaderPassContext context;
        RenderTexture* map = RenderShadowMaps(*header, context);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->GetWidth(), header->shadowMapWidth);
        EXPECT_EQ(map->GetHeight(), header->shadowMapHeight);
        EXPECT_FLOAT_EQ(s_ShadowBiasAtDraw.x, c.bias) << "OpenGL " << c.openGL << ", reversed " << c.reversedZ;
        EXPECT_EQ(s_ShadowBiasAtDraw.z, 0.0F);
        GetRenderBufferManager().ReleaseTempBuffer(map);
        ReleaseShadowMapJobHeader(header);
    }
}

// A compare-sampled map is filtered when the device asks for filtered maps, cascades are in use or
// the shadows are soft; otherwise, and for any other format, it is read texel by texel.
TEST_F(ShadowMapRenderingTest, TheMapsFilterFollowsTheDeviceTheCascadesAndTheShadowType)
{
    struct Case
    {
        int format;
        bool deviceWantsFiltered, cascades;
        int shadowType;
        int filterMode;
    };
    // The first row has no reason to filter and expects 0. The next three each switch on a single
    // reason and expect 1. The last has all three, but its format is not compare-sampled, so it
    // stays at 0.
    const Case cases[] = {
        {kRTFormatShadowMap, false, false, kShadowHard, 0}, {kRTFormatShadowMap, true, false, kShadowHard, 1},
        {kRTFormatShadowMap, false, true, kShadowHard, 1},  {kRTFormatShadowMap, false, false, kShadowSoft, 1},
        {kRTFormatDepth, true, true, kShadowSoft, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format << ", device " << c.deviceWantsFiltered
                                        << ", cascades " << c.cascades << ", type " << c.shadowType);
        GetGraphicsCaps().wantsFilteredShadowMaps = c.deviceWantsFiltered;
        // No casters are added here; a map is still expected, since only its settings matter.
        ShadowMapJobHeader* header = PreparedHeader(NewLight(kLightSpot, Vector3f(0, 0, 10), Vector3f(0, 0, 0)));
        ASSERT_NE(header, nullptr);
        // Written straight into the prepared header, which allows combinations that a spot light
        // would not get from the settings, such as cascades.
        header->shadowMapFormat = c.format;
        header->useCascadedShadowMaps = c.cascades;
        header->shadowType = c.shadowType;
        ShaderPassContext context;
        RenderTexture* map = RenderShadowMaps(*header, context);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->GetSettings().m_FilterMode, c.filterMode);
        GetRenderBufferManager().ReleaseTempBuffer(map);
        ReleaseShadowMapJobHeader(header);
    }
}

// Billboards among the casters face the light while they draw (a point light's position, a spot's
// view with no position) and the camera's values come back after; the frame counts the casters.
TEST_F(ShadowMapRenderingTest, MapJobsFaceBillboardsToTheLightAndCountTheirCasters)
{
    int index = -1;
    ASSERT_TRUE(IsVectorBuiltinParam("tavlo_BillboardCameraParams", &index));
    // Four values that differ from each other and from either light's expected value, so a missing
    // or partial restore shows.
    const Vector4f cameraValues(7, 8, 9, 0.5F);
    m_Device.GetBuiltinParamValues().SetVectorParam(BuiltinShaderVectorParam(index), cameraValues);
    // The caster counter is read from the frame's statistics, so a frame of statistics is kept
    // open around both lights.
    m_Device.BeginFrameStats();
    struct Case
    {
        int lightType;
        Vector3f atDraw;
    };
    // Both lights stand at (0, 0, 10), but only the point light passes on that position; the spot
    // must give the origin instead.
    for (const Case& c : {Case{kLightPoint, Vector3f(0, 0, 10)}, Case{kLightSpot, Vector3f(0, 0, 0)}})
    {
        SharedLightData& light = NewLight(c.lightType, Vector3f(0, 0, 10), Vector3f(0, 1.5707963F, 0));
        ShadowMapJobHeader* header = HeaderWithCasterAlongX(light);
        ASSERT_NE(header, nullptr) << c.lightType;
        s_BillboardCameraAtDraw = Vector4f(-1, -1, -1, -1);
        // Set back for each light, so that the expected 1 is this light's own count and not a
        // running sum.
        m_Device.GetFrameStats().GetClientStats().shadowCasters = 0;
        ShaderPassContext context;
        RenderTexture* map = RenderShadowMaps(*header, context);
        ASSERT_NE(map, nullptr) << c.lightType;
        EXPECT_EQ(Vector3f(s_BillboardCameraAtDraw.x, s_BillboardCameraAtDraw.y, s_BillboardCameraAtDraw.z), c.atDraw)
            << c.lightType;
        // All four components are compared here, while the check at draw time looks at the
        // position only.
        EXPECT_EQ(BillboardCameraParams(), cameraValues) << c.lightType;
        // The point light's one job tests its caster against every face; one face draws it.
        EXPECT_EQ(m_Device.GetFrameStats().GetClientStats().shadowCasters, 1) << c.lightType;
        GetRenderBufferManager().ReleaseTempBuffer(map);
        ReleaseShadowMapJobHeader(header);
    }
    m_Device.EndFrameStats();
}

// A light's command buffers run at its four events: before the casters (after the map's clear),
// after them inside the map's job with the global values carried back to the caller's context,
// and around the screen-space mask. Each list clears the colour to its own value, so the log shows
// where it ran.
TEST_F(ShadowMapRenderingTest, TheLightsCommandBuffersRunAroundItsMapAndItsScreenSpaceMask)
{
    const Lumivex::FastPropertyName afterMap("_AfterShadowMap");
    // Adds one command buffer to an event of the light. The buffer clears with a colour that
    // identifies it in the log and, when a name is passed, also sets that global float to 5.
    auto addClear = [](SharedLightData& light, int event, const ColorRGBAf& color,
                       const Lumivex::FastPropertyName* global)
    {
        RenderingCommandBuffer* buffer = TAVLO_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer);
        buffer->AddClearRenderTarget(1, color, 1.0F, 0);
        if (global != nullptr)
            buffer->AddSetGlobalFloat(global->index, 5.0F);
        light.m_RenderEvents.AddCommandBuffer(event, buffer);
        // The light's event list keeps the buffer alive from here on, so the creating reference is
        // given up.
        buffer->Release();
    };
    struct Case
    {
        const char* name;
        int lightType;
        std::string log;
    };
    // Green marks the list before the map and red the one after it. The spot's map is cleared
    // ahead of its green list. The point light clears its faces within the job, so there the green
    // list comes before all face clears, and the red one still finds face 5 active.
    const Case cases[] = {
        {"spot", kLightSpot, "clear 7 face -1\nclear 1 face -1 0 1 0 1\napply Caster\ndraw 0\nclear 1 face -1 1 0 0 1\n"},
        // The point light's one job clears and draws each face, then runs the after-map list once.
        {"point", kLightPoint,
         "clear 1 face -1 0 1 0 1\nclear 7 face 0\napply Caster\ndraw 0\nclear 7 face 1\nclear 7 face 2\n"
         "clear 7 face 3\nclear 7 face 4\nclear 7 face 5\nclear 1 face 5 1 0 0 1\n"},
    };
    for (const Case& c : cases)
    {
        SharedLightData& light = NewLight(c.lightType, Vector3f(0, 0, 10), Vector3f(0, 1.5707963F, 0));
        addClear(light, kLightEventBeforeShadowMap, ColorRGBAf(0, 1, 0, 1), nullptr);
        // Only the list after the map sets the global. It runs inside the job, so finding the
        // value in the caller's context later proves that it was carried back.
        addClear(light, kLightEventAfterShadowMap, ColorRGBAf(1, 0, 0, 1), &afterMap);
        ShadowMapJobHeader* header = HeaderWithCasterAlongX(light);
        ASSERT_NE(header, nullptr) << c.name;
        s_ShadowMapLog.clear();
        ShaderPassContext context;
        RenderTexture* map = RenderShadowMaps(*header, context);
        ASSERT_NE(map, nullptr) << c.name;
        EXPECT_EQ(ShadowMapLogText(), c.log) << c.name;
        // A negative index means that the sheet has no such property.
        const int at = context.properties.FindProperty(afterMap, ShaderPropertySheet::kFloat);
        ASSERT_GE(at, 0) << c.name << ": the after-map list's global value stayed in the job's context";
        EXPECT_EQ(5.0F, *context.properties.GetFloatValue(at)) << c.name;
        // Stencil use must be allowed in the caller's context once the rendering has returned.
        EXPECT_TRUE(context.allowStencil) << c.name;
        GetRenderBufferManager().ReleaseTempBuffer(map);
        ReleaseShadowMapJobHeader(header);
        // Empties the events while the light lives on; the light itself is released in TearDown.
        light.m_RenderEvents.Cleanup();
    }

    Camera& camera = MakeCamera();
    GetRenderManager().SetCurrentCamera(&camera);
    BuiltinShaderSettings& settings = m_Graphics->GetBuiltinShaderSettings(GraphicsSettings::kScreenSpaceShadows);
    // The collector has a single sub-shader with one pass, so the log can only name Collect,
    // whichever filter is asked for.
    settings.m_Shader = NewShader({CameraTesting::TestSubShader(CameraTesting::TestSubShader::Passes{{"Collect", ""}})});
    SharedLightData& sun = NewLight(kLightDirectional, Vector3f(0, 10, 0), Vector3f(1.5707963F, 0, 0));
    addClear(sun, kLightEventBeforeScreenspaceMask, ColorRGBAf(0, 0, 1, 1), nullptr);
    addClear(sun, kLightEventAfterScreenspaceMask, ColorRGBAf(1, 1, 0, 0), nullptr);
    s_ShadowMapLog.clear();
    ShaderPassContext context;
    RenderTexture* mask = ComputeScreenSpaceShadowMap(camera, sun, nullptr, kShadowHard, kShadowProjCloseFit, context);
    ASSERT_NE(mask, nullptr);
    // The first clear, 1 0 1 0, is the mask's own. Blue follows from the list before the mask,
    // then the collector's pass and its immediate draw, and last the clear with 1 1 0 0 from the
    // list after it.
    EXPECT_EQ(ShadowMapLogText(),
              "clear 1 face -1 1 0 1 0\nclear 1 face -1 0 0 1 1\napply Collect\nimmediate 2\nclear 1 face -1 1 1 0 0\n");
    GetRenderBufferManager().ReleaseTempBuffer(mask);
    sun.m_RenderEvents.Cleanup();
    // Shadow state and the current camera are global, so both are cleared before the fixture goes
    // away.
    CleanupShadows(nullptr);
    GetRenderManager().SetCurrentCamera(nullptr);
}

// Collecting a directional light's mask in the forward loop: single-pass stereo is off while the
// collector draws and comes back with its keyword afterwards, and the light's cookie is bound.
TEST_F(ShadowMapRenderingTest, CollectingAForwardMaskTurnsSinglePassStereoOffMeanwhileAndBindsTheCookie)
{
    Camera& camera = MakeCamera();
    GetRenderManager().SetCurrentCamera(&camera);
    BuiltinShaderSettings& settings = m_Graphics->GetBuiltinShaderSettings(GraphicsSettings::kScreenSpaceShadows);
    settings.m_Shader =
        NewShader({CameraTesting::TestSubShader(CameraTesting::TestSubShader::Passes{{"Collect", ""}})});
    SharedLightData& sun = NewLight(kLightDirectional, Vector3f(0, 10, 0), Vector3f(1.5707963F, 0, 0));
    sun.m_HasCookie = true;
    sun.m_VertexLight.color = ColorRGBAf(0.5F, 0.25F, 1.0F, 1.0F);
    CullResults cull;
    ActiveLight& light = cull.activeLights.Append(sun);
    light.lightType = kLightDirectional;
    // An arbitrary id that the test looks for again among the bound textures.
    light.cookie.textureID = TextureID(4321);
    light.cookie.dimension = kTexDim2D;
    // Without stereo there is no keyword to bring back, hence the null in the first row.
    const struct
    {
        SinglePassStereo mode;
        const char* keyword;
    } kCases[] = {
        {kSinglePassStereoNone, nullptr},
        {kSinglePassStereoSideBySide, "TAVLO_SINGLE_PASS_STEREO"},
        {kSinglePassStereoInstancing, "STEREO_INSTANCING_ON"},
    };
    for (const auto& c : kCases)
    {
        // A new context for each mode, so a keyword or texture left by the previous one cannot
        // satisfy the checks.
        ShaderPassContext context;
        const int keyword = c.keyword != nullptr ? keywords::Find(c.keyword) : -1;
        // The state before the call is the one a stereo camera would have: the keyword enabled in
        // the context and the mode set on the device. Both have to be found again after the
        // collection.
        if (keyword >= 0)
            context.keywords.Enable(keyword);
        m_Device.SetSinglePassStereo(c.mode);
        s_ShadowMapLog.clear();
        ForwardShadows shadows;
        ShadowCachingData record;
        RenderTexture* mask = shadows.CollectShadows(camera, light, record, context);
        ASSERT_NE(mask, nullptr) << c.mode;
        // The pass hook would add a stereo suffix to the apply line, so the same plain text in all
        // three modes shows that stereo was off during the draw.
        EXPECT_EQ(ShadowMapLogText(), "clear 1 face -1 1 0 1 0\napply Collect\nimmediate 2\n") << c.mode;
        EXPECT_EQ(m_Device.GetSinglePassStereo(), c.mode);
        if (keyword >= 0)
        {
            EXPECT_TRUE(context.keywords.IsEnabled(keyword)) << c.keyword;
        }
        // The cookie has to be bound under this name in the context's property sheet; a negative
        // index would mean that it was not set at all.
        const int at =
            context.properties.FindProperty(Lumivex::FastPropertyName("_LightTexture0"), ShaderPropertySheet::kTexture);
        ASSERT_GE(at, 0) << c.mode;
        EXPECT_EQ(context.properties.GetTextureProperty(at)->texEnv.m_TextureID, 4321) << c.mode;
        int color = -1;
        ASSERT_TRUE(IsVectorBuiltinParam("_LightColor0", &color));
        // Green is 0.25 in the light's colour and has to arrive unchanged.
        EXPECT_FLOAT_EQ(m_Device.GetBuiltinParamValues().GetVectorParam(BuiltinShaderVectorParam(color)).y, 0.25F);
        GetRenderBufferManager().ReleaseTempBuffer(mask);
    }
    m_Device.SetSinglePassStereo(kSinglePassStereoNone);
    CleanupShadows(nullptr);
    GetRenderManager().SetCurrentCamera(nullptr);
}

// The screen-space mask of a directional light: without a collector shader a repeating message and
// no mask; with one, a cleared mask drawn by one quad with the filter sub-shader the shadow type
// picks, and the receivers' keywords set for sampling it.
TEST_F(ShadowMapRenderingTest, TheScreenSpaceMaskNeedsTheCollectorAndPicksItsFilterByShadowType)
{
    Camera& camera = MakeCamera();
    GetRenderManager().SetCurrentCamera(&camera); // the mask is sized by the current camera
    SharedLightData& sun = NewLight(kLightDirectional, Vector3f(0, 10, 0), Vector3f(1.5707963F, 0, 0));
    ShaderPassContext context;
    BuiltinShaderSettings& settings = m_Graphics->GetBuiltinShaderSettings(GraphicsSettings::kScreenSpaceShadows);
    // An empty reference leaves the collector slot without a shader.
    settings.m_Shader = PPtr<Shader>();
    {
        // The capture lives only in this block, so it holds just the messages of the one call that
        // has to fail.
        LogCapture log;
        EXPECT_EQ(ComputeScreenSpaceShadowMap(camera, sun, nullptr, kShadowSoft, kShadowProjStableFit, context),
                  nullptr);
        EXPECT_NE(log.Text().find("Screenspace cascaded shadow map support is disabled in graphics settings"),
                  std::string::npos)
            << log.Text();
    }
    // This sub-shader has no filter tag and comes first in the shader, which makes it the
    // fallback.
    CameraTesting::TestSubShader hard(CameraTesting::TestSubShader::Passes{{"Hard", ""}});
    CameraTesting::TestSubShader pcf(CameraTesting::TestSubShader::Passes{{"Soft", ""}});
    pcf.tags.push_back({"ShadowmapFilter", "PCF_5x5"});
    CameraTesting::TestSubShader inverse(CameraTesting::TestSubShader::Passes{{"SoftInverse", ""}});
    // Its tag starts with the same text as the one before, so the soft case also shows that the
    // longer name is not picked by mistake.
    inverse.tags.push_back({"ShadowmapFilter", "PCF_5x5_FORCE_INV_PROJECTION_IN_PS"});
    settings.m_Shader = NewShader({hard, pcf, inverse});
    struct Case
    {
        int shadowType;
        const char* pass;
    };
    // Soft shadows need the "all" quality and a shader level of 30; hard ones have no filter of
    // their own without a custom projection and fall back to the first sub-shader.
    GetGraphicsCaps().shaderCaps = 30;
    // Both rounds share one context, and soft comes first. The hard round therefore has to switch
    // SHADOWS_SOFT off again and not merely leave it unset.
    for (const Case& c : {Case{kShadowSoft, "Soft"}, Case{kShadowHard, "Hard"}})
    {
        s_ShadowMapLog.clear();
        RenderTexture* mask =
            ComputeScreenSpaceShadowMap(camera, sun, nullptr, c.shadowType, kShadowProjStableFit, context);
        ASSERT_NE(mask, nullptr) << c.pass;
        EXPECT_STREQ(mask->GetName(), "Screenspace ShadowMap");
        // One clear, one pass and one immediate draw: no other sub-shader's pass may show up in
        // the log.
        EXPECT_EQ(ShadowMapLogText(), "clear 1 face -1 1 0 1 0\napply " + std::string(c.pass) + "\nimmediate 2\n");
        EXPECT_TRUE(context.keywords.IsEnabled(keywords::Find("SHADOWS_SCREEN")));
        EXPECT_FALSE(context.keywords.IsEnabled(keywords::Find("SHADOWS_DEPTH")));
        EXPECT_EQ(context.keywords.IsEnabled(keywords::Find("SHADOWS_SOFT")), c.shadowType == kShadowSoft);
        // Both rounds ask for the stable fit projection, so this keyword must be on whatever the
        // shadow type.
        EXPECT_TRUE(context.keywords.IsEnabled(keywords::Find("SHADOWS_SPLIT_SPHERES")));
        GetRenderBufferManager().ReleaseTempBuffer(mask);
    }
    CleanupShadows(nullptr);
    GetRenderManager().SetCurrentCamera(nullptr);
}
