// The shadow caster culling jobs of one light: which renderers survive, and that the lists are the
// same whatever the number of workers and blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Cameras/CameraTypes.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/ShadowCasterCullingJobs.h"
#include "Runtime/Cameras/ShadowMapRendering.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Meshes/Geometry/Intersection.h"
#include "Runtime/Objects/GlobalCallbacks.h"

namespace
{
class CasterCullTestRenderer : public BaseRenderer
{
public:
    CasterCullTestRenderer(int castShadows, uint16_t lightmapIndex, int type = 14) : BaseRenderer(RendererType(type))
    {
        SetCastShadows(castShadows);
        m_LightmapIndex[kStaticLightmap] = lightmapIndex;
    }
    int GetLayer() const override { return 0; }
    // Its own box of the given extent, placed and turned by the matrix.
    void SetTransform(const Matrix4x4f& localToWorld, const Vector3f& extent)
    {
        m_TransformInfo.worldMatrix = localToWorld;
        m_TransformInfo.localAABB = AABB(Vector3f(0, 0, 0), extent);
    }
    int GetMaterialCount() const override { return 0; }
    int GetMaterial(int) const override { return 0; }
    int GetSubsetIndex(int) const override { return 0; }
    void UpdateTransformInfo() override {}
};

struct CasterCullTestScene
{
    std::vector<std::unique_ptr<CasterCullTestRenderer>> renderers;
    std::vector<SceneNode> nodes[kRendererCullGroupCount];
    std::vector<AABB> boxes[kRendererCullGroupCount];
    RendererCullData data;

    void Add(int group, const AABB& box, uint32_t layer = 0, int castShadows = 1, uint16_t lightmapIndex = 0xFFFF)
    {
        renderers.push_back(std::make_unique<CasterCullTestRenderer>(castShadows, lightmapIndex));
        Matrix4x4f at;
        at.SetTranslate(box.m_Center);
        renderers.back()->SetTransform(at, box.m_Extent);
        SceneNode node;
        node.renderer = renderers.back().get();
        node.layer = layer;
        nodes[group].push_back(node);
        boxes[group].push_back(box);
    }
    const RendererCullData& Finish()
    {
        for (int g = 0; g < kRendererCullGroupCount; ++g)
        {
            data.groups[g].count = nodes[g].size();
            data.groups[g].sceneNodes = nodes[g].data();
            data.groups[g].boundingBoxes = boxes[g].data();
        }
        return data;
    }
};

// A camera at the origin looking down -Z, 60 degrees, shadows out to 50.
void CasterCullTestVolume(int lightType, const Vector3f& lightVec, SceneCullingParameters& camera,
                          ShadowCasterCull& volume)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0F, 1.5F, 0.5F, 50.0F);
    Plane planes[6];
    ExtractProjectionPlanes(projection, planes);
    Matrix4x4f clipToWorld;
    InvertMatrix4x4_Full(projection.GetPtr(), clipToWorld.GetPtr());
    CalculateShadowCasterCull(false, planes, clipToWorld, Vector3f(0, 0, 0), 1.0F, 1.0F, lightType, lightVec, volume,
                              kShadowCullNoPlaneTested);
    camera = SceneCullingParameters();
    camera.cullingMask = ~0u;
    for (int i = 0; i < 6; ++i)
        camera.cullingPlanes[i] = planes[i];
    camera.cullingPlaneCount = 6;
}

std::vector<int> CasterCullRun(const SceneCullingParameters& camera, const RendererCullData& data,
                               const ShadowCasterCull& volume, const ShadowCasterCullLight& light, int group)
{
    ShadowedLight shadowed;
    ScheduleShadowCasterCulling(camera, data, volume, light, shadowed);
    CompleteShadowCasterCulling(shadowed, data);
    const IndexList& list = shadowed.visibleCasters.visible[group];
    return std::vector<int>(list.begin(), list.end());
}
} // namespace

TEST(ShadowCasterCullingJobs, CastersOutsideTheVolumeTheLightsReachOrLayersAreDropped)
{
    const bool ownQueue = !JobQueueCreated();
    if (ownQueue)
        CreateJobQueue("Job", "Worker", 2);
    const Vector3f extent(0.5F, 0.5F, 0.5F);
    struct Case
    {
        const char* name;
        int lightType;
        Vector3f lightVec;
        std::vector<int> kept;
    };
    CasterCullTestScene scene;
    scene.Add(1, AABB(Vector3f(0, 0, -10), extent));       // 0: in view
    scene.Add(1, AABB(Vector3f(0, 0, -10), extent), 0, 0); // 1: casts no shadows
    scene.Add(1, AABB(Vector3f(0, 0, -10), extent), 5);    // 2: on a layer the light ignores
    scene.Add(1, AABB(Vector3f(0, 30, -10), extent));      // 3: above the view
    scene.Add(1, AABB(Vector3f(0, 0, 20), extent));        // 4: behind the camera
    scene.Add(1, AABB(Vector3f(0, 0, -45), extent), 0, 3); // 5: shadows only, far in view
    const RendererCullData& data = scene.Finish();
    const Case cases[] = {
        // Light from above: casters above the view throw shadows into it.
        {"directional down", kLightDirectional, Vector3f(0, -1, 0), {0, 3, 5}},
        {"directional forward", kLightDirectional, Vector3f(0, 0, -1), {0, 4, 5}},
        // A point light of range 15 in front of the camera: the far caster is out of its reach.
        {"point", kLightPoint, Vector3f(0, 0, -12), {0}},
        // A spot looking down from above the view: only what its cone holds.
        {"spot", kLightSpot, Vector3f(0, 40, -10), {0, 3}},
    };
    for (const Case& c : cases)
    {
        SceneCullingParameters camera;
        ShadowCasterCull volume;
        CasterCullTestVolume(c.lightType, c.lightVec, camera, volume);
        ShadowCasterCullLight light;
        light.lightType = c.lightType;
        light.lightVec = c.lightVec;
        light.cullingMask = ~(1u << 5);
        light.lightSphere = Vector4f(c.lightVec.x, c.lightVec.y, c.lightVec.z, 15.0F);
        Matrix4x4f lightToWorld;
        lightToWorld.SetTR(c.lightVec, EulerToQuaternion(Vector3f(1.5707963F, 0, 0))); // forward axis down
        Matrix4x4f worldToLight;
        InvertMatrix4x4_Full(lightToWorld.GetPtr(), worldToLight.GetPtr());
        light.spotWorldToClip = CalculateSpotShadowCullMatrix(30.0F, 45.0F, worldToLight);
        EXPECT_EQ(CasterCullRun(camera, data, volume, light, 1), c.kept) << c.name;
    }
    if (ownQueue)
        DestroyJobSystem();
}

namespace
{
// Drops every caster whose index is odd, as a script's extra test might.
size_t KeepEvenCasters(const SceneNode*, const AABB*, int* indices, size_t count, void* userData)
{
    ++*static_cast<int*>(userData);
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i)
        if (indices[i] % 2 == 0)
            indices[kept++] = indices[i];
    return kept;
}
} // namespace

// Casters follow the camera's LOD selection; lightmapped casters of a light whose shadows are baked
// cast none in real time; the scene's caster callback thins a directional light's lists only; an
// area light keeps what the volume lets through.
TEST(ShadowCasterCullingJobs, LightmappedCastersTheCallbackAndAreaLights)
{
    const bool ownQueue = !JobQueueCreated();
    if (ownQueue)
        CreateJobQueue("Job", "Worker", 2);
    const Vector3f extent(0.5F, 0.5F, 0.5F);
    CasterCullTestScene scene;
    scene.Add(1, AABB(Vector3f(0, 0, -10), extent));          // 0
    scene.Add(1, AABB(Vector3f(1, 0, -10), extent), 0, 1, 2); // 1: lightmapped
    scene.Add(1, AABB(Vector3f(2, 0, -10), extent), 0, 1, 0xFFFE); // 2: lightmapped, no map of its own
    scene.Add(1, AABB(Vector3f(3, 0, -10), extent));          // 3
    // 4 and 5: levels 0 and 1 of group 1; the camera shows level 1.
    for (const uint32_t level : {1u, 2u})
    {
        scene.Add(1, AABB(Vector3f(0, 1, -10), extent));
        scene.nodes[1].back().lodGroupIndex = 1;
        scene.nodes[1].back().lodMask = level;
    }
    const RendererCullData& data = scene.Finish();
    const uint8_t masks[2] = {0, 2};
    LODDataArray lodData;
    lodData.masks = masks;
    lodData.count = 2;
    int calls = 0;
    struct Case
    {
        const char* name;
        int lightType;
        Vector3f lightVec;
        bool excludeLightmapped;
        bool callback;
        std::vector<int> kept;
    };
    const Case cases[] = {
        {"directional", kLightDirectional, Vector3f(0, -1, 0), false, false, {0, 1, 2, 3, 5}},
        {"directional, baked", kLightDirectional, Vector3f(0, -1, 0), true, false, {0, 2, 3, 5}},
        {"directional, callback", kLightDirectional, Vector3f(0, -1, 0), false, true, {0, 2}},
        {"point, callback ignored", kLightPoint, Vector3f(0, 0, -12), false, true, {0, 1, 2, 3, 5}},
        {"area", kLightArea, Vector3f(0, 5, -10), false, false, {0, 1, 2, 3, 5}},
    };
    for (const Case& c : cases)
    {
        SceneCullingParameters camera;
        ShadowCasterCull volume;
        CasterCullTestVolume(c.lightType, c.lightVec, camera, volume);
        camera.lodDataArray = &lodData;
        camera.lodDataArrayCount = 1;
        if (c.callback)
        {
            camera.shadowCasterCullCallback = &KeepEvenCasters;
            camera.shadowCasterCullUserData = &calls;
        }
        ShadowCasterCullLight light;
        light.lightType = c.lightType;
        light.lightVec = c.lightVec;
        light.lightSphere = Vector4f(c.lightVec.x, c.lightVec.y, c.lightVec.z, 15.0F);
        light.excludeLightmapped = c.excludeLightmapped;
        calls = 0;
        EXPECT_EQ(CasterCullRun(camera, data, volume, light, 1), c.kept) << c.name;
        EXPECT_EQ(calls, c.callback && c.lightType == kLightDirectional ? 1 : 0) << c.name;
    }

    // Which lights exclude them: baked real-time-and-baked lights other than area lights, when the
    // cull asks for it.
    SceneCullingParameters parameters;
    SharedLightData* light = TAVLO_NEW(SharedLightData, kMemDefault)(kMemDefault);
    struct Flag
    {
        bool requested;
        int type;
        int bakedIndex;
        int lightmapping;
        bool excluded;
    };
    const Flag flags[] = {
        {true, kLightDirectional, 0, kLightmappingRealtimeAndBaked, true},
        {false, kLightDirectional, 0, kLightmappingRealtimeAndBaked, false},
        {true, kLightArea, 0, kLightmappingRealtimeAndBaked, false},
        {true, kLightSpot, kLightBakedIndexNone, kLightmappingRealtimeAndBaked, false},
        {true, kLightPoint, 3, kLightmappingRealtimeOnly, false},
        {true, kLightPoint, 3, kLightmappingRealtimeAndBaked, true},
    };
    for (const Flag& f : flags)
    {
        parameters.excludeLightmappedShadowCasters = f.requested;
        light->m_Type = f.type;
        light->m_BakedIndex = f.bakedIndex;
        light->m_Lightmapping = f.lightmapping;
        EXPECT_EQ(ShouldExcludeLightmappedCasters(parameters, *light), f.excluded)
            << f.requested << " " << f.type << " " << f.bakedIndex << " " << f.lightmapping;
    }
    light->Release();
    if (ownQueue)
        DestroyJobSystem();
}

namespace
{
struct CullingCallbackCall
{
    std::vector<BaseRenderer*> renderers;
    const Camera* camera = nullptr;
    Matrix4x4f worldToLocal;
};
std::vector<CullingCallbackCall> s_CullingCallbackCalls;

void RecordCullingCallback(BaseRenderer** renderers, uint64_t count, const Camera* camera,
                           const Matrix4x4f& worldToLocal)
{
    s_CullingCallbackCalls.push_back({std::vector<BaseRenderer*>(renderers, renderers + count), camera, worldToLocal});
}
} // namespace

// A light's visible casters reach the culling callbacks of their renderer types, one call per type
// that has callbacks and casters, with the light's world-to-local matrix.
TEST(ShadowCasterCullingJobs, VisibleCastersReachTheirRendererTypesCullingCallbacks)
{
    // Two renderer types nothing else listens to here.
    const int lines = 3, trails = 4;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    ASSERT_EQ(callbacks.rendererCullingOutputReady[lines].GetNumRegistered(), 0u);
    ASSERT_EQ(callbacks.rendererCullingOutputReady[trails].GetNumRegistered(), 0u);
    CasterCullTestScene scene;
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    for (const int type : {lines, trails, lines, 9})
    {
        scene.renderers.push_back(std::make_unique<CasterCullTestRenderer>(1, 0xFFFF, type));
        SceneNode node;
        node.renderer = scene.renderers.back().get();
        scene.nodes[0].push_back(node);
        scene.boxes[0].push_back(box);
    }
    const RendererCullData& data = scene.Finish();
    CullingOutput visible;
    ResetIndexList(visible.visible[0], 3);
    for (const int index : {0, 1, 3})
        visible.visible[0][visible.visible[0].size++] = index;
    SharedLightData* light = TAVLO_NEW(SharedLightData, kMemDefault)(kMemDefault);
    light->m_WorldToLocal.SetTranslate(Vector3f(1, 2, 3));
    s_CullingCallbackCalls.clear();
    SendCullingCallbacks(visible, data, *light); // nobody listens: nothing happens
    callbacks.rendererCullingOutputReady[lines].Register(&RecordCullingCallback);
    SendCullingCallbacks(visible, data, *light);
    callbacks.rendererCullingOutputReady[lines].Unregister(&RecordCullingCallback);
    // Only the visible line renderer: the second line is not visible, the trail's type has no callback.
    ASSERT_EQ(s_CullingCallbackCalls.size(), 1u);
    EXPECT_EQ(s_CullingCallbackCalls[0].renderers, std::vector<BaseRenderer*>{scene.renderers[0].get()});
    EXPECT_EQ(s_CullingCallbackCalls[0].worldToLocal.GetPosition(), Vector3f(1, 2, 3));
    light->Release();
}

TEST(ShadowCasterCullingJobs, ListsAreTheSameForOneTwoAndEightWorkersAndMatchASerialTest)
{
    if (JobQueueCreated())
        GTEST_SKIP() << "needs a job queue of its own";
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-80.0F, 80.0F);
    std::uniform_real_distribution<float> size(0.1F, 3.0F);
    CasterCullTestScene scene;
    const size_t sizes[kRendererCullGroupCount] = {30000, 0, 5000, 4097, 1};
    for (int g = 0; g < kRendererCullGroupCount; ++g)
        for (size_t i = 0; i < sizes[g]; ++i)
            scene.Add(g,
                      AABB(Vector3f(position(random), position(random), position(random)),
                           Vector3f(size(random), size(random), size(random))),
                      uint32_t(random() % 4), int(random() % 4));
    const RendererCullData& data = scene.Finish();

    // A spot light's own six planes join the volume's: sixteen planes at most.
    for (const int lightType : {kLightDirectional, kLightPoint, kLightSpot})
    {
        const Vector3f lightVec =
            lightType == kLightDirectional ? Normalize(Vector3f(0.3F, -1, -0.2F)) : Vector3f(5, 10, -20);
        SceneCullingParameters camera;
        ShadowCasterCull volume;
        CasterCullTestVolume(lightType, lightVec, camera, volume);
        ShadowCasterCullLight light;
        light.lightType = lightType;
        light.lightVec = lightVec;
        light.cullingMask = ~(1u << 2);
        light.lightSphere = Vector4f(lightVec.x, lightVec.y, lightVec.z, 40.0F);
        // The spot looks from its position along -z, as the camera does.
        Matrix4x4f turn, toLight;
        turn.SetScale(Vector3f(-1, 1, -1));
        toLight.SetTranslate(-lightVec);
        light.spotWorldToClip = CalculateSpotShadowCullMatrix(90.0F, 60.0F, turn * toLight);
        Plane spotPlanes[6];
        ExtractProjectionPlanes(light.spotWorldToClip, spotPlanes);

        // The serial reference, from the scene's own box test.
        std::vector<int> expected[kRendererCullGroupCount];
        for (int g = 0; g < kRendererCullGroupCount; ++g)
            for (size_t i = 0; i < sizes[g]; ++i)
            {
                const SceneNode& node = scene.nodes[g][i];
                const AABB& box = scene.boxes[g][i];
                if (node.renderer->GetCastShadows() == 0 || node.layer == 2 ||
                    !IntersectAABBPlaneBounds(box, volume.planes, volume.count))
                    continue;
                if (lightType == kLightPoint &&
                    SqrMagnitude(Max(Min(lightVec, box.GetMax()), box.GetMin()) - lightVec) > 1600.0F)
                    continue;
                if (lightType == kLightSpot && !IntersectAABBPlaneBounds(box, spotPlanes, 6))
                    continue;
                expected[g].push_back(int(i));
            }
        ASSERT_GT(expected[0].size(), 100u);
        ASSERT_LT(expected[0].size(), sizes[0] / 2);

        for (const int workers : {1, 2, 8})
        {
            CreateJobQueue("Job", "Worker", workers);
            for (int repeat = 0; repeat < 3; ++repeat)
            {
                ShadowedLight shadowed;
                ScheduleShadowCasterCulling(camera, data, volume, light, shadowed);
                CompleteShadowCasterCulling(shadowed, data);
                for (int g = 0; g < kRendererCullGroupCount; ++g)
                {
                    const IndexList& list = shadowed.visibleCasters.visible[g];
                    ASSERT_EQ(std::vector<int>(list.begin(), list.end()), expected[g])
                        << "light " << lightType << ", " << workers << " workers, group " << g;
                }
            }
            DestroyJobSystem();
        }
    }
}

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/Tests/LightTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
class CameraShadowCullTest : public LightFixture
{
protected:
    void SetUp() override
    {
        LightFixture::SetUp();
        m_OwnJobs = !JobQueueCreated();
        if (m_OwnJobs)
            CreateJobSystem();
        m_Mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        const Vector3f positions[2] = {Vector3f(-0.5F, -0.5F, -0.5F), Vector3f(0.5F, 0.5F, 0.5F)};
        m_Mesh->SetVertices(positions, 2);
        const uint32_t line[2] = {0, 1};
        ASSERT_TRUE(m_Mesh->SetIndices(line, 2, 0, kPrimitiveLines));
        m_SavedQuality = GetManagerPtrFromContext(ManagerContext::kQualitySettings);
        m_Quality = static_cast<QualitySettings*>(
            Object::Produce(TypeOf<QualitySettings>(), 0, kMemDefault, kCreateObjectDefault));
        m_Quality->Reset();
        m_Quality->SetShadowDistance(20.0F);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality);
    }
    void TearDown() override
    {
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_SavedQuality);
        DestroySingleObject(m_Quality);
        for (GameObject* go : m_Renderers)
            DestroyObjectHighLevel(go);
        Renderer::UpdateAllRenderersInternal(true);
        DestroySingleObject(m_Mesh);
        if (m_OwnJobs)
            DestroyJobSystem();
        LightFixture::TearDown();
    }
    int MakeCaster(const Vector3f& position, int castShadows = 1, int layer = 0)
    {
        GameObject& go = CreateGameObjectWithHideFlags("Box", true, 0, "Transform", "MeshRenderer", nullptr);
        m_Renderers.push_back(&go);
        go.SetLayer(layer);
        go.QueryComponentTransform()->SetPosition(position);
        MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
        renderer.SetSharedMesh(m_Mesh);
        renderer.SetCastShadows(castShadows);
        return renderer.GetInstanceID();
    }
    static std::vector<int> CasterIDs(const CullResults& results, int lightIndex)
    {
        std::vector<int> ids;
        ShadowedLight& light = *results.shadowedLights->lights[size_t(lightIndex)];
        CompleteShadowCasterCulling(light, results.rendererCullData);
        for (int handle : light.visibleCasters.visible[kDynamicSceneRenderers])
            ids.push_back(GetRendererScene().GetNode(handle).renderer->GetRendererInstanceID());
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    bool m_OwnJobs = false;
    Mesh* m_Mesh = nullptr;
    std::vector<GameObject*> m_Renderers;
    Object* m_SavedQuality = nullptr;
    QualitySettings* m_Quality = nullptr;
};
} // namespace

TEST_F(CameraShadowCullTest, ACameraCullCullsTheCastersOfEachShadowedLight)
{
    const float shadowDistance = GetQualitySettingsPtr()->GetCurrent().shadowDistance;
    ASSERT_FLOAT_EQ(shadowDistance, 20.0F);
    Camera& camera = MakeCamera(); // at the origin looking along +z
    camera.SetFar(200.0F);
    camera.SetRenderingPath(kRenderPathForward);
    const int inView = MakeCaster(Vector3f(0, 0, 5));
    const int beyond = MakeCaster(Vector3f(0, 0, shadowDistance + 40.0F));
    const int above = MakeCaster(Vector3f(0, 30, 5));
    MakeCaster(Vector3f(0, 0, 6), 0); // casts no shadows
    Light& sun = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(90, 0, 0));
    sun.SetShadowType(1);
    Light& lamp = MakeLight(kLightPoint, Vector3f(0, 0, 7));
    lamp.SetRange(5.0F);
    lamp.SetShadowType(2);
    MakeLight(kLightPoint, Vector3f(0, 1, 7)).SetRange(5.0F); // no shadows

    CullResults results;
    camera.Cull(results, 0);
    ASSERT_TRUE(results.culled);
    ASSERT_NE(results.shadowedLights, nullptr);
    ASSERT_EQ(results.shadowJobData.shadowedLightCount, 2);
    int sunIndex = -1;
    int lampIndex = -1;
    for (const ActiveLight& active : results.activeLights.lights)
    {
        if (active.lightData == &sun.GetLightData())
            sunIndex = active.shadowedLightIndex;
        else if (active.lightData == &lamp.GetLightData())
            lampIndex = active.shadowedLightIndex;
        else
            EXPECT_EQ(active.shadowedLightIndex, -1);
    }
    ASSERT_GE(sunIndex, 0);
    ASSERT_GE(lampIndex, 0);
    // The sun shines down or up: the caster above the view shadows it only when it shines down.
    std::vector<int> sunCasters = {inView};
    if (sun.GetLightData().GetForward().y < 0.0F)
        sunCasters.push_back(above);
    std::sort(sunCasters.begin(), sunCasters.end());
    EXPECT_EQ(CasterIDs(results, sunIndex), sunCasters);
    EXPECT_EQ(CasterIDs(results, lampIndex), std::vector<int>{inView});
    // The caster past the shadow distance is in neither list (checked by the exact lists above).
    (void)beyond;

    // With shadows switched off in the quality level, the local lights' casters are not culled.
    for (QualitySetting& level : m_Quality->GetQualitySettingsTable())
        level.shadows = 0;
    camera.Cull(results, 0);
    ASSERT_NE(results.shadowedLights, nullptr);
    EXPECT_EQ(results.shadowJobData.shadowedLightCount, 1);
    for (const ActiveLight& active : results.activeLights.lights)
        EXPECT_EQ(active.shadowedLightIndex, active.lightData == &sun.GetLightData() ? 0 : -1);
    for (QualitySetting& level : m_Quality->GetQualitySettingsTable())
        level.shadows = 2;

    // A cull again replaces the lists; a light that stops casting shadows drops out.
    lamp.SetShadowType(0);
    camera.Cull(results, 0);
    ASSERT_NE(results.shadowedLights, nullptr);
    EXPECT_EQ(results.shadowJobData.shadowedLightCount, 1);

    // The vertex-lit path draws no real-time shadows: no light's casters are culled for it.
    camera.SetRenderingPath(kRenderPathVertex);
    camera.Cull(results, 0);
    ASSERT_EQ(results.sceneCullParameters.renderPath, int(kRenderPathVertex));
    EXPECT_EQ(results.shadowedLights, nullptr);
    EXPECT_EQ(results.shadowJobData.shadowedLightCount, 0);
}

// A caster destroyed while the cameras render, after its cull, stayed in its light's caster list
// with a freed renderer, which the shadow map's culling callbacks and extraction then read.
TEST_F(CameraShadowCullTest, ACasterDestroyedAfterTheCullLeavesTheLightsList)
{
    Camera& camera = MakeCamera();
    camera.SetFar(200.0F);
    camera.SetRenderingPath(kRenderPathForward);
    MakeCaster(Vector3f(0, 0, 5));
    MakeCaster(Vector3f(1, 0, 5));
    GameObject* destroyed = m_Renderers.back();
    Light& sun = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(90, 0, 0));
    sun.SetShadowType(1);
    CullResults results;
    camera.Cull(results, 0);
    ASSERT_NE(results.shadowedLights, nullptr);
    ShadowedLight& light = *results.shadowedLights->lights[0];
    SyncFenceNoClear(light.cullFence);
    ASSERT_EQ(2, light.visibleCasters.visible[kDynamicSceneRenderers].size);

    // Removals wait while the cameras render.
    RendererScene& scene = GetRendererScene();
    scene.BeginPreventAddRemoveRenderer();
    m_Renderers.pop_back();
    DestroyObjectHighLevel(destroyed);
    CompleteShadowCasterCulling(light, results.rendererCullData);
    const IndexList& list = light.visibleCasters.visible[kDynamicSceneRenderers];
    ASSERT_EQ(1, list.size);
    const SceneNode& node = results.rendererCullData.groups[kDynamicSceneRenderers].sceneNodes[list[0]];
    EXPECT_EQ(0, node.flags & SceneNode::kPendingRemoval);
    EXPECT_NE(nullptr, node.renderer);
    scene.EndPreventAddRemoveRenderer();
}

namespace
{
// What the camera's OnPreRender does to the casters in the test below.
std::vector<GameObject*>* s_DestroyOnPreRender = nullptr;
GameObject* s_MoveOnPreRender = nullptr;
int s_PreRenderCalls = 0;

void ChangeCastersOnPreRender(void*, int, MessageData&)
{
    ++s_PreRenderCalls;
    if (s_DestroyOnPreRender != nullptr)
        for (GameObject* go : *s_DestroyOnPreRender)
            DestroyObjectHighLevel(go);
    if (s_MoveOnPreRender != nullptr)
        s_MoveOnPreRender->QueryComponentTransform()->SetPosition(Vector3f(0, 0, 8));
}
} // namespace

// The caster jobs of a cull read the renderer scene's nodes and their renderers while the camera's
// OnPreRender ran scripts that destroyed casters (freeing the renderers, marking their nodes for
// removal) and moved others (marking their bounds dirty): a race on the node flags and the freed
// renderers; and the render then extracted the destroyed renderers from the visible lists.
TEST_F(CameraShadowCullTest, ScriptsOfOnPreRenderDestroyAndMoveCastersWhileTheirCullWasRunning)
{
    NullGfxDevice device;
    GfxDevice* savedDevice = GetUncheckedGfxDevice();
    SetGfxDevice(&device);
    MessageHandler::Get().RegisterMessageCallback(TypeOf<Camera>(), MessageIdentifier::kPreRender,
                                                  &ChangeCastersOnPreRender, nullptr);
    MessageHandler::Get().ResolveCallbacks();
    Camera& camera = MakeCamera();
    camera.GetGameObject().SetSupportedMessagesDirty();
    camera.SetFar(200.0F);
    camera.SetRenderingPath(kRenderPathForward);
    // Enough casters that the light's blocks are still being culled when the render starts.
    for (int i = 0; i < 3000; ++i)
        MakeCaster(Vector3f(float(i % 50) * 0.2F - 5.0F, float(i / 50) * 0.1F - 3.0F, 5.0F + float(i % 7)));
    std::vector<GameObject*> destroyed(m_Renderers.end() - 40, m_Renderers.end());
    std::vector<int> destroyedIDs;
    for (GameObject* go : destroyed)
        destroyedIDs.push_back(go->QueryComponent<MeshRenderer>()->GetInstanceID());
    m_Renderers.resize(m_Renderers.size() - destroyed.size());
    Light& sun = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(90, 0, 0));
    sun.SetShadowType(1);
    s_PreRenderCalls = 0;
    s_DestroyOnPreRender = &destroyed;
    s_MoveOnPreRender = m_Renderers.front();
    {
        // As the render manager renders its cameras: the renderers' update first, then the
        // cameras, whose removals wait for their end.
        Renderer::UpdateAllRenderersInternal(false);
        RendererScene::BeginCameraRender();
        CullResults results;
        camera.Cull(results, 0);
        ASSERT_NE(results.shadowedLights, nullptr);
        ShaderPassContext pass;
        camera.Render(results, pass, 0);
        EXPECT_EQ(1, s_PreRenderCalls);
        // The destroyed casters are out of the light's list, each live one in it once.
        const std::vector<int> casters = CasterIDs(results, 0);
        EXPECT_GT(casters.size(), 1000u);
        EXPECT_EQ(casters.end(), std::adjacent_find(casters.begin(), casters.end()));
        for (int id : destroyedIDs)
            EXPECT_FALSE(std::binary_search(casters.begin(), casters.end(), id)) << id;
        RendererScene::EndCameraRender();
    }
    s_DestroyOnPreRender = nullptr;
    s_MoveOnPreRender = nullptr;
    // The removals waited for the end of the cameras' render: the scene holds the live casters alone.
    EXPECT_EQ(int(m_Renderers.size()), GetRendererScene().GetRendererCount());
    SetGfxDevice(savedDevice);
}

// Casters beyond their layer's cull distance still threw shadows: a camera's cull hands its
// per-layer distances, planar or spherical, to each shadowed light's caster culling.
TEST_F(CameraShadowCullTest, ACamerasLayerCullDistancesBoundItsCasters)
{
    Camera& camera = MakeCamera(); // at the origin looking along +z
    camera.SetFar(200.0F);
    camera.SetRenderingPath(kRenderPathForward);
    const int near = MakeCaster(Vector3f(0, 0, 5), 1, 9);
    const int far = MakeCaster(Vector3f(0, 0, 15), 1, 9);
    const int farOtherLayer = MakeCaster(Vector3f(0, 0, 15), 1, 0);
    const int aside = MakeCaster(Vector3f(4, 0, 9.2F), 1, 9); // 9.7 deep at most, 10.03 away
    Light& sun = MakeLight(kLightDirectional, Vector3f(0, 0, 0), Vector3f(90, 0, 0));
    sun.SetShadowType(1);
    float distances[32] = {};
    distances[9] = 10.0F;
    camera.SetLayerCullDistances(distances);
    const struct
    {
        bool spherical;
        std::vector<int> casters;
    } cases[] = {
        {false, {near, farOtherLayer, aside}},
        {true, {near, farOtherLayer}},
    };
    for (const auto& c : cases)
    {
        camera.SetLayerCullSpherical(c.spherical);
        CullResults results;
        camera.Cull(results, 0);
        ASSERT_NE(results.shadowedLights, nullptr);
        ASSERT_EQ(results.shadowJobData.shadowedLightCount, 1);
        std::vector<int> expected = c.casters;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(CasterIDs(results, 0), expected) << (c.spherical ? "spherical" : "planar");
    }
    (void)far;
}

TEST(ShadowCasterCullingJobs, AnObliqueCameraCullsShadowsThroughItsImplicitProjection)
{
    ShadowCullData camera;
    camera.cameraPosition = Vector3f(2, 1, -3);
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetTR(camera.cameraPosition, EulerToQuaternion(Vector3f(0.2F, 0.7F, 0.0F)));
    InvertMatrix4x4_Full(cameraToWorld.GetPtr(), camera.worldToCamera.GetPtr());
    camera.viewDir = -cameraToWorld.GetAxisZ();
    camera.projectionNear = camera.nearClip = 0.5F;
    camera.farClip = camera.projectionFar = 100.0F;
    camera.fieldOfView = 50.0F;
    camera.aspect = 1.6F;
    camera.shadowDistance = 40.0F;
    Matrix4x4f implicit;
    implicit.SetPerspective(50.0F, 1.6F, 0.5F, 100.0F);
    Matrix4x4f oblique = implicit;
    oblique.Get(2, 1) = 0.9F; // a clip plane folded into the near plane
    const Matrix4x4f implicitWorldToClip = implicit * camera.worldToCamera;
    for (const bool isOblique : {false, true})
    {
        SCOPED_TRACE(isOblique);
        camera.worldToClip = (isOblique ? oblique : implicit) * camera.worldToCamera;
        ShadowCullView view;
        ASSERT_TRUE(SetupShadowCullView(camera, view));
        Matrix4x4f expected;
        InvertMatrix4x4_Full(implicitWorldToClip.GetPtr(), expected.GetPtr());
        EXPECT_TRUE(CompareApproximately(view.clipToWorld, expected, 1e-3F));
        EXPECT_FLOAT_EQ(view.farSplit, 0.4F);
        // Near and far across the view direction, the far one at the shadow distance.
        const Vector3f ahead = camera.cameraPosition + camera.viewDir * 39.0F;
        const Vector3f past = camera.cameraPosition + camera.viewDir * 41.0F;
        EXPECT_NEAR(view.planes[kPlaneFrustumFar].GetDistanceToPoint(ahead), 1.0F, 1e-3F);
        EXPECT_LT(view.planes[kPlaneFrustumFar].GetDistanceToPoint(past), 0.0F);
        EXPECT_NEAR(view.planes[kPlaneFrustumNear].GetDistanceToPoint(camera.cameraPosition + camera.viewDir), 0.5F,
                    1e-4F);
    }
}

// Casters beyond their layer's cull distance still threw shadows into the view: the camera's
// per-layer distances bound casters as they bound what it sees. Spherical distances hold from the camera to the
// bounds' centre; planar ones across the view direction, reached by any part of the bounds; 0
// sets no limit, and other layers keep theirs.
TEST(ShadowCasterCullingJobs, CastersMeetTheCamerasLayerDistances)
{
    const bool ownQueue = !JobQueueCreated();
    if (ownQueue)
        CreateJobQueue("Job", "Worker", 2);
    const Vector3f extent(0.5F, 0.5F, 0.5F);
    CasterCullTestScene scene;
    scene.Add(1, AABB(Vector3f(0, 0, -10), extent), 3);    // 0: near, on the limited layer
    scene.Add(1, AABB(Vector3f(0, 0, -20.3F), extent), 3); // 1: its far face 19.8 away, centre 20.3
    scene.Add(1, AABB(Vector3f(8, 0, -19), extent), 3);    // 2: 19 deep, 20.6 from the camera
    scene.Add(1, AABB(Vector3f(0, 0, -30), extent), 3);    // 3: beyond either limit
    scene.Add(1, AABB(Vector3f(0, 0, -30), extent), 4);    // 4: as far, on a layer without a limit
    const RendererCullData& data = scene.Finish();
    const struct
    {
        const char* name;
        float distance;
        bool spherical;
        std::vector<int> kept;
    } cases[] = {
        {"planar", 20.0F, false, {0, 1, 2, 4}},
        {"spherical", 20.0F, true, {0, 4}},
        {"no limit", 0.0F, true, {0, 1, 2, 3, 4}},
    };
    for (const auto& c : cases)
    {
        SceneCullingParameters camera;
        ShadowCasterCull volume;
        CasterCullTestVolume(kLightDirectional, Vector3f(0, -1, 0), camera, volume);
        ShadowCasterCullLight light;
        light.lightType = kLightDirectional;
        light.lightVec = Vector3f(0, -1, 0);
        // The camera at the origin looking down -z: the planar limit lies at z = -20.
        ShadowCasterLayerDistances& layers = light.layerDistances;
        layers.distances[3] = c.distance;
        layers.spherical = c.spherical;
        layers.viewPosition = Vector3f(0, 0, 0);
        layers.farNormal = Vector3f(0, 0, 1);
        layers.offset = 0.0F;
        EXPECT_EQ(CasterCullRun(camera, data, volume, light, 1), c.kept) << c.name;
    }
    if (ownQueue)
        DestroyJobSystem();
}

// A spot light's caster culling let through a long caster lying just outside the cone, along
// its side, whose world box reaches into the cone while the caster itself stays out: the caster's
// own box, turned with it, must meet the spot's frustum. The same caster just inside the side casts.
TEST(ShadowCasterCullingJobs, ASpotsCastersMeetItsFrustumWithTheirOwnTurnedBox)
{
    const bool ownQueue = !JobQueueCreated();
    if (ownQueue)
        CreateJobQueue("Job", "Worker", 2);
    // The spot 40 above (0, 0, -10) looking down, 30 degrees: its +x side leans out by tan 15 per unit.
    const Vector3f spotPosition(0, 40, -10);
    const float lean = std::tan(15.0F * 3.14159265F / 180.0F);
    // Rods of half-length 10 along that side (turned about z), centred 20 below the spot, 1.5 to
    // either side of it.
    const float side = 20.0F * lean;
    const float roll = std::atan2(-1.0F, lean);
    CasterCullTestScene scene;
    for (const float x : {side + 1.5F, side - 1.5F})
    {
        Matrix4x4f localToWorld;
        localToWorld.SetTR(Vector3f(x, 20, -10), EulerToQuaternion(Vector3f(0, 0, roll)));
        const AABB local(Vector3f(0, 0, 0), Vector3f(10.0F, 0.1F, 0.1F));
        AABB world;
        TransformAABB(local, localToWorld, world);
        scene.Add(1, world);
        scene.renderers.back()->SetTransform(localToWorld, local.m_Extent);
    }
    const RendererCullData& data = scene.Finish();
    SceneCullingParameters camera;
    ShadowCasterCull volume;
    CasterCullTestVolume(kLightSpot, spotPosition, camera, volume);
    ShadowCasterCullLight light;
    light.lightType = kLightSpot;
    light.lightVec = spotPosition;
    light.lightSphere = Vector4f(spotPosition.x, spotPosition.y, spotPosition.z, 45.0F);
    Matrix4x4f lightToWorld;
    lightToWorld.SetTR(spotPosition, EulerToQuaternion(Vector3f(1.5707963F, 0, 0))); // forward axis down
    Matrix4x4f worldToLight;
    InvertMatrix4x4_Full(lightToWorld.GetPtr(), worldToLight.GetPtr());
    light.spotWorldToClip = CalculateSpotShadowCullMatrix(30.0F, 45.0F, worldToLight);
    // Both world boxes reach into the cone.
    Plane spotPlanes[6];
    ExtractProjectionPlanes(light.spotWorldToClip, spotPlanes);
    for (const AABB& box : scene.boxes[1])
        EXPECT_TRUE(IntersectAABBFrustumFull(box, spotPlanes));
    EXPECT_EQ(CasterCullRun(camera, data, volume, light, 1), std::vector<int>({1}));
    if (ownQueue)
        DestroyJobSystem();
}
