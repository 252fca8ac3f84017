// Active lights of a camera cull: which lights take part, their order (main directional first,
// then visible spot, visible point, off-screen spot, off-screen point), the off-screen fade, the
// screen rectangles and the references the records hold.
#include <atomic>
#include <random>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/IUmbra.h"
#include "Runtime/Lighting/Tests/UmbraTestSupport.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/SharedRendererScene.h"
#include "Runtime/Lighting/Tests/LightTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Renderers/MeshRenderer.h"

class LightCullingTest : public LightFixture
{
protected:
    void SetUp() override
    {
        LightFixture::SetUp();
        m_OwnJobs = !JobQueueCreated();
        if (m_OwnJobs)
            CreateJobSystem();
    }
    void TearDown() override
    {
        LightFixture::TearDown();
        if (m_OwnJobs)
            DestroyJobSystem();
    }
    // A camera at the origin looking along +z (near 0.3, far 100).
    Camera& MakeLightCamera()
    {
        Camera& camera = MakeCamera();
        camera.SetFar(100.0f);
        return camera;
    }
    static std::vector<const SharedLightData*> Order(const ActiveLights& active)
    {
        std::vector<const SharedLightData*> order;
        for (const ActiveLight& light : active.lights)
            order.push_back(light.lightData);
        return order;
    }
    bool m_OwnJobs = false;
};

TEST_F(LightCullingTest, ActiveLightsComeDirectionalMainFirstThenVisibleThenOffscreenLocalLights)
{
    Camera& camera = MakeLightCamera();
    Light& plain = MakeLight(kLightDirectional);
    Light& shadowed = MakeLight(kLightDirectional);
    shadowed.SetIntensity(0.25f);
    shadowed.SetShadowType(1); // a quarter of the luminance, ×16 with shadows: the main light
    Light& unimportant = MakeLight(kLightDirectional);
    unimportant.SetIntensity(4.0f);
    unimportant.SetRenderMode(kLightRenderModeNotImportant);
    // Point before spot in the light list; the groups still put spots first.
    Light& visiblePoint = MakeLight(kLightPoint, Vector3f(0, 0, 20));
    visiblePoint.SetRange(5.0f);
    Light& visibleSpot = MakeLight(kLightSpot, Vector3f(0, 0, 10));
    // 15 units behind the near plane with range 10: off screen, fade 1 - (15 - 10) / 10.
    Light& nearBehind = MakeLight(kLightPoint, Vector3f(0, 0, 0.3f - 15.0f));
    nearBehind.SetRange(10.0f);
    // 20 units behind: culled.
    Light& farBehind = MakeLight(kLightPoint, Vector3f(0, 0, 0.3f - 20.0f));
    farBehind.SetRange(10.0f);
    // Never active: area, fully baked, dark, outside the camera's layers.
    MakeLight(kLightArea, Vector3f(0, 0, 5));
    Light& baked = MakeLight(kLightPoint, Vector3f(0, 0, 5));
    baked.SetBakedIndex(3);
    MakeLight(kLightPoint, Vector3f(0, 0, 5)).SetIntensity(0.0005f);
    Light& otherLayer = MakeLight(kLightPoint, Vector3f(0, 0, 5));
    otherLayer.SetCullingMask(1u << 5);
    camera.SetCullingMask(~(1u << 5));

    {
        CullResults results;
        camera.Cull(results, 0);
        ASSERT_TRUE(results.culled);
        const ActiveLights& active = results.activeLights;
        EXPECT_EQ((std::vector<const SharedLightData*>{&shadowed.GetLightData(), &plain.GetLightData(),
                                                       &unimportant.GetLightData(), &visibleSpot.GetLightData(),
                                                       &visiblePoint.GetLightData(), &nearBehind.GetLightData()}),
                  Order(active));
        EXPECT_TRUE(active.hasMainLight);
        EXPECT_TRUE(active.hasShadowedDirLights);
        EXPECT_EQ(3u, active.numDirLights);
        EXPECT_EQ(1u, active.numVisibleSpotLights);
        EXPECT_EQ(1u, active.numVisiblePointLights);
        EXPECT_EQ(0u, active.numOffscreenSpotLights);
        EXPECT_EQ(1u, active.numOffscreenPointLights);

        const ActiveLight& main = active.lights[0];
        EXPECT_TRUE(main.isVisible && main.hasShadows && !main.isOffscreen);
        EXPECT_EQ(Rectf(0, 0, 1, 1), main.screenRects[0]);
        EXPECT_FLOAT_EQ(0.25f, main.luminance);

        const ActiveLight& point = active.lights[4];
        EXPECT_TRUE(point.isVisible);
        EXPECT_FALSE(point.isOffscreen);
        EXPECT_EQ(Vector4f(0, 0, 20, 5), point.boundingSphere);
        // A light on the view axis: its rectangle is centred on the screen and inside it.
        EXPECT_NEAR(0.5f, point.screenRects[0].x + point.screenRects[0].width * 0.5f, 1e-4f);
        EXPECT_NEAR(0.5f, point.screenRects[0].y + point.screenRects[0].height * 0.5f, 1e-4f);
        EXPECT_GT(point.screenRects[0].width, 0.1f);
        EXPECT_LT(point.screenRects[0].width, 1.0f);
        EXPECT_FALSE(point.intersectsNearPlane);

        const ActiveLight& offscreen = active.lights[5];
        EXPECT_TRUE(offscreen.isOffscreen);
        EXPECT_FALSE(offscreen.isVisible);
        EXPECT_NEAR(0.5f, offscreen.fade, 1e-4f);
        EXPECT_EQ(Rectf(0, 0, 0, 0), offscreen.screenRects[0]);

        // Each record holds a reference on its light's record.
        EXPECT_EQ(2u, visiblePoint.GetLightData().GetRefCount());
    }
    EXPECT_EQ(1u, visiblePoint.GetLightData().GetRefCount()) << "the results released their references";
}

TEST_F(LightCullingTest, MainLightAndBakedLightsFollowRenderModeAndLightmapping)
{
    Camera& camera = MakeLightCamera();
    Light& only = MakeLight(kLightDirectional);
    only.SetRenderMode(kLightRenderModeNotImportant);
    // Baked but still real-time (lightmapping mode 1): active with bake kind 1, and only visible
    // while its shadows are in range.
    Light& mixed = MakeLight(kLightPoint, Vector3f(0, 0, 10));
    mixed.SetBakedIndex(3);
    mixed.SetLightmapping(kLightmappingRealtimeAndBaked);
    CullResults results;
    camera.Cull(results, 0);
    const ActiveLights& active = results.activeLights;
    ASSERT_EQ(2u, active.lights.size());
    EXPECT_FALSE(active.hasMainLight) << "a not important light is never the main light";
    EXPECT_EQ(&only.GetLightData(), active.lights[0].lightData);
    EXPECT_EQ(1u, active.numDirLights);
    EXPECT_EQ(1, active.lights[1].lightmapBakeType);
    EXPECT_FALSE(active.lights[1].isVisible) << "no shadows: the baked light is not drawn in real time";

    // Culling again into the same results rebuilds the list instead of adding to it.
    camera.Cull(results, 0);
    EXPECT_EQ(2u, results.activeLights.lights.size());
    EXPECT_EQ(2u, mixed.GetLightData().GetRefCount());

    // With shadows drawn up to a distance, the baked light is visible while its nearest point lies
    // within it (range 10 around the light).
    Object* savedQuality = GetManagerPtrFromContext(ManagerContext::kQualitySettings);
    auto* quality = static_cast<QualitySettings*>(
        Object::Produce(TypeOf<QualitySettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    quality->Reset();
    SetManagerPtrInContext(ManagerContext::kQualitySettings, quality);
    const struct
    {
        float shadowDistance, lightDepth;
        bool visible;
    } kCases[] = {{50.0f, 10.0f, true}, {50.0f, 59.0f, true}, {50.0f, 61.0f, false}, {0.1f, 10.0f, false}};
    for (const auto& c : kCases)
    {
        quality->SetShadowDistance(c.shadowDistance);
        mixed.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(0, 0, c.lightDepth));
        CullResults lit;
        camera.Cull(lit, 0);
        ASSERT_EQ(2u, lit.activeLights.lights.size());
        EXPECT_EQ(c.visible, lit.activeLights.lights[1].isVisible) << c.shadowDistance << " " << c.lightDepth;
        EXPECT_EQ(c.visible, lit.activeLights.lights[1].hasShadows);
    }
    SetManagerPtrInContext(ManagerContext::kQualitySettings, savedQuality);
    DestroySingleObject(quality);
}

namespace
{
// What the addCustomLights callbacks were told, and a record they append for point lights.
std::vector<int> s_CustomLightTypes;
SharedLightData* s_CustomLight = nullptr;

void AddCustomPointLight(const LocalLightCullingParameters& parameters, const CullResults&, ActiveLights& active,
                         int& counter, int type)
{
    s_CustomLightTypes.push_back(type);
    EXPECT_FLOAT_EQ(100.0f, parameters.farClip);
    if (type == kLightPoint && s_CustomLight != nullptr)
    {
        ActiveLight& record = active.Append(*s_CustomLight);
        record.lightType = kLightPoint;
        record.isVisible = true;
        ++counter;
    }
}

struct CulledLightRecord
{
    const SharedLightData* light;
    bool visible, offscreen;
    float fade;
    Rectf rect;
    bool operator==(const CulledLightRecord&) const = default;
};

std::vector<CulledLightRecord> Records(const ActiveLights& active)
{
    std::vector<CulledLightRecord> records;
    for (const ActiveLight& light : active.lights)
        records.push_back({light.lightData, light.isVisible, light.isOffscreen, light.fade, light.screenRects[0]});
    return records;
}
} // namespace

// Local lights were culled on the calling thread only: the same lists, fades and rectangles come
// from the jobs whatever the number of workers, and every light lands where a plain test says.
TEST_F(LightCullingTest, ManyLocalLightsCulledInJobsGiveTheSameListsOnAnyWorkerCount)
{
    Camera& camera = MakeLightCamera();
    std::mt19937 random(128);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<Light*> lights;
    for (int i = 0; i < 300; ++i)
    {
        Light& light = MakeLight(i % 3 == 0 ? kLightSpot : kLightPoint,
                                 Vector3f(unit(random) * 160 - 80, unit(random) * 80 - 40, unit(random) * 140 - 30),
                                 Vector3f(unit(random) * 360, unit(random) * 360, 0));
        light.SetRange(1.0f + unit(random) * 15.0f);
        lights.push_back(&light);
    }
    DestroyJobSystem();
    std::vector<CulledLightRecord> reference;
    size_t visible = 0, offscreen = 0;
    for (const int workers : {0, 1, 2, 8})
    {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        if (workers > 0)
            CreateJobQueue("Job", "Worker", workers);
        CullResults results;
        camera.Cull(results, 0);
        ASSERT_TRUE(results.culled);
        const ActiveLights& active = results.activeLights;
        if (workers == 0)
        {
            reference = Records(active);
            visible = active.numVisibleSpotLights + active.numVisiblePointLights;
            offscreen = active.numOffscreenSpotLights + active.numOffscreenPointLights;
        }
        else
            EXPECT_EQ(reference, Records(active));
        EXPECT_EQ(visible + offscreen, active.lights.size());
        // Each light by the plain test: inside by more than its radius is culled, within it visible.
        const SceneCullingParameters& planes = results.sceneCullParameters;
        size_t expectedKept = 0;
        for (Light* light : lights)
        {
            const SharedLightData& data = light->GetLightData();
            const float r = data.m_Range * (data.m_Type == kLightSpot ? data.m_InvCosHalfSpotAngle : 1.0f);
            const float d =
                PointDistanceToFrustum(data.GetWorldPosition(), planes.cullingPlanes, planes.cullingPlaneCount);
            expectedKept += 2.0f * r > d ? 1 : 0;
        }
        EXPECT_EQ(expectedKept, active.lights.size());
        if (workers > 0)
            DestroyJobSystem();
    }
    EXPECT_GT(visible, 40u);
    EXPECT_GT(offscreen, 10u);
    CreateJobSystem();
}

// A spot light behind the camera facing away: its sphere reaches into the view, its cone does not,
// so no eye sees it and it only lights what is near it.
TEST_F(LightCullingTest, ALightSeenInNoEyeIsOffscreenWithFadeOne)
{
    Camera& camera = MakeLightCamera();
    Light& spot = MakeLight(kLightSpot, Vector3f(0, 0, -1), Vector3f(0, 180, 0));
    spot.SetRange(5.0f);
    CullResults results;
    camera.Cull(results, 0);
    const ActiveLights& active = results.activeLights;
    ASSERT_EQ(1u, active.lights.size());
    EXPECT_EQ(0u, active.numVisibleSpotLights);
    EXPECT_EQ(1u, active.numOffscreenSpotLights);
    EXPECT_TRUE(active.lights[0].isOffscreen);
    EXPECT_FLOAT_EQ(1.0f, active.lights[0].fade);
}

TEST_F(LightCullingTest, StereoGivesEachEyeItsRectangleAndMonoOne)
{
    Light& point = MakeLight(kLightPoint, Vector3f(0, 0, 10));
    point.SetRange(2.0f);
    ShadowCullData camera;
    camera.viewDir = Vector3f(0, 0, 1);
    Matrix4x4f projection, flip, left, right;
    projection.SetPerspective(60.0f, 1.0f, 0.3f, 100.0f);
    flip.SetScale(Vector3f(1, 1, -1));
    left.SetTranslate(Vector3f(0.5f, 0, 0));   // the left eye sits at x = -0.5
    right.SetTranslate(Vector3f(-0.5f, 0, 0)); // the right eye at x = 0.5
    camera.worldToClip = projection * flip;
    camera.stereoWorldToClip[0] = projection * flip * left;
    camera.stereoWorldToClip[1] = projection * flip * right;
    Rectf rects[2];
    EXPECT_EQ(1u, CalculateLightScreenBounds(camera, point.GetLightData(), rects));
    EXPECT_EQ(Rectf(0, 0, 0, 0), rects[1]);
    EXPECT_NEAR(0.5f, rects[0].x + rects[0].width * 0.5f, 1e-4f);
    camera.stereo = true;
    EXPECT_EQ(3u, CalculateLightScreenBounds(camera, point.GetLightData(), rects));
    // The light lies right of the left eye's view centre and left of the right eye's.
    EXPECT_GT(rects[0].x + rects[0].width * 0.5f, 0.5f);
    EXPECT_LT(rects[1].x + rects[1].width * 0.5f, 0.5f);
    EXPECT_NEAR(rects[0].width, rects[1].width, 1e-4f);
    // Past the far side of both eyes: no eye sees it.
    point.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(0, 0, -10));
    EXPECT_EQ(0u, CalculateLightScreenBounds(camera, point.GetLightData(), rects));
    EXPECT_EQ(Rectf(0, 0, 0, 0), rects[0]);
}

// The addCustomLights callbacks were never called; they run after each visible local group even
// when no light is registered, and what they append counts in that group.
TEST_F(LightCullingTest, CustomLightCallbacksRunAfterEachVisibleGroupEvenWithoutLights)
{
    Camera& camera = MakeLightCamera();
    Light& source = MakeLight(kLightPoint, Vector3f(0, 0, 10));
    source.SetEnabled(false);
    s_CustomLight = const_cast<SharedLightData*>(&source.GetLightData());
    s_CustomLightTypes.clear();
    ASSERT_TRUE(GlobalCallbacks::Get().addCustomLights.Register(&AddCustomPointLight));
    {
        CullResults results;
        camera.Cull(results, 0);
        const ActiveLights& active = results.activeLights;
        EXPECT_EQ((std::vector<int>{kLightSpot, kLightPoint}), s_CustomLightTypes);
        ASSERT_EQ(1u, active.lights.size());
        EXPECT_EQ(s_CustomLight, active.lights[0].lightData);
        EXPECT_EQ(0u, active.numVisibleSpotLights);
        EXPECT_EQ(1u, active.numVisiblePointLights);
    }
    GlobalCallbacks::Get().addCustomLights.Unregister(&AddCustomPointLight);
    s_CustomLight = nullptr;
    s_CustomLightTypes.clear();
    CullResults results;
    camera.Cull(results, 0);
    EXPECT_TRUE(results.activeLights.lights.empty());
    EXPECT_TRUE(s_CustomLightTypes.empty());
}

// Shadows of a local light that cannot reach the sphere stable-fit shadows fill were kept.
TEST_F(LightCullingTest, AStableFitShadowSphereOutOfTheLightsReachDropsItsShadows)
{
    Camera& camera = MakeLightCamera();
    Light& side = MakeLight(kLightPoint, Vector3f(80, 0, 10));
    side.SetRange(30.0f);
    Object* savedQuality = GetManagerPtrFromContext(ManagerContext::kQualitySettings);
    auto* quality = static_cast<QualitySettings*>(
        Object::Produce(TypeOf<QualitySettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    quality->Reset();
    quality->SetShadowDistance(20.0f);
    SetManagerPtrInContext(ManagerContext::kQualitySettings, quality);
    for (const bool stable : {false, true})
    {
        quality->SetShadowProjection(stable ? 1 : 0);
        CullResults results;
        camera.Cull(results, 0);
        ASSERT_EQ(1u, results.activeLights.lights.size());
        // Off to the side; its nearest point is within the shadow distance along the view.
        EXPECT_TRUE(results.activeLights.lights[0].isOffscreen);
        EXPECT_EQ(!stable, results.activeLights.lights[0].hasShadows) << (stable ? "stable fit" : "close fit");
    }
    SetManagerPtrInContext(ManagerContext::kQualitySettings, savedQuality);
    DestroySingleObject(quality);
}

// Render jobs read the records of the shared scene's own copy of the lights while scripts go on
// changing the lights: each change gives the light a new record, and the held ones keep their values.
TEST_F(LightCullingTest, JobsHoldTheirLightRecordsWhileTheLightsChange)
{
    Camera& camera = MakeLightCamera();
    GameObject& box = CreateGameObjectWithHideFlags("Box", true, 0, "Transform", "MeshRenderer", nullptr);
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[2] = {Vector3f(-0.5f, -0.5f, -0.5f), Vector3f(0.5f, 0.5f, 0.5f)};
    mesh->SetVertices(positions, 2);
    const uint32_t line[2] = {0, 1};
    ASSERT_TRUE(mesh->SetIndices(line, 2, 0, kPrimitiveLines));
    box.QueryComponent<MeshRenderer>()->SetSharedMesh(mesh);
    box.QueryComponentTransform()->SetPosition(Vector3f(0, 0, 10));
    std::vector<Light*> lights;
    for (int i = 0; i < 100; ++i)
    {
        Light& light = MakeLight(kLightPoint, Vector3f(float(i % 10) - 4.5f, float(i / 10) - 4.5f, 10.0f));
        light.SetRange(20.0f);
        lights.push_back(&light);
    }
    {
        CullResults results;
        camera.Cull(results, 0);
        ASSERT_EQ(100u, results.activeLights.lights.size());
        SharedRendererScene& scene = results.GetOrCreateSharedRendererScene();
        ASSERT_EQ(1u, scene.GetRenderNodeQueue().GetNodeCount());
        // The lights animate while the lists are being made.
        for (int frame = 1; frame <= 3; ++frame)
            for (Light* light : lights)
                light->SetIntensity(1.0f + 0.5f * float(frame));
        const PerObjectLightCullingOutput& lists = scene.GetPerObjectLights();
        ASSERT_EQ(2u, lists.offsets.size());
        EXPECT_EQ(100u, lists.offsets[1] & kPerObjectLightsOffsetMask);
        const ActiveLights& held = scene.GetActiveLights();
        for (size_t i = 0; i < lights.size(); ++i)
        {
            const SharedLightData* record = held.lights[i].lightData;
            EXPECT_FLOAT_EQ(1.0f, record->m_Intensity) << i;
            EXPECT_NE(record, &lights[i]->GetLightData());
            // The cull's own list and the shared scene's copy hold it.
            EXPECT_EQ(2u, record->GetRefCount());
        }
        for (Light* light : lights)
            EXPECT_FLOAT_EQ(2.5f, light->GetIntensity());
    }
    DestroyObjectHighLevel(&box);
    DestroySingleObject(mesh);
}

namespace
{
// An occlusion module that hides every local light without shadows, counting the blocks it is
// asked about (on the jobs' threads).
class ShadowedOnlyUmbra : public PlaneCullingUmbra
{
public:
    int GetUmbraObjectCount(const Umbra::Tome*) const override { return 0; }
    int GetObjectUserID(const Umbra::Tome*, int) const override { return 0; }
    uint8_t* SetupPortals(const Umbra::Tome*) override { return nullptr; }
    void SetOcclusionPortalEnabled(const Umbra::Tome*, uint8_t*, unsigned, bool) override {}
    void OcclusionCullLocalLights(LocalLightOcclusionBlock& block) const override
    {
        blocks.fetch_add(1);
        size_t kept = 0;
        for (size_t k = 0; k < block.visibleCount; ++k)
        {
            const int light = block.visible[k];
            if (light < 0 || size_t(light) >= block.lightCount || block.parameters == nullptr)
                badBlocks.fetch_add(1);
            else if (block.shadowFlags[light] != 0)
                block.visible[kept++] = light;
        }
        block.visibleCount = kept;
    }
    mutable std::atomic<int> blocks{0}, badBlocks{0};
};
} // namespace

// The occlusion module decides, block by block of the local-light jobs, which visible lights stay,
// knowing which of them cast shadows.
TEST_F(LightCullingTest, AnOcclusionModuleDropsVisibleLocalLightsKnowingTheirShadows)
{
    Camera& camera = MakeLightCamera();
    std::vector<const SharedLightData*> shadowed, all;
    for (int i = 0; i < 40; ++i)
    {
        Light& light = MakeLight(kLightPoint, Vector3f(float(i) - 20.0f, 0.0f, 30.0f));
        light.SetRange(2.0f);
        light.SetShadowType(i % 3 == 0 ? 1 : 0);
        all.push_back(&light.GetLightData());
        if (i % 3 == 0)
            shadowed.push_back(&light.GetLightData());
    }
    ShadowedOnlyUmbra umbra;
    IUmbra* saved = GetIUmbra();
    for (const bool withModule : {false, true})
    {
        SCOPED_TRACE(withModule ? "with the module" : "without");
        SetIUmbra(withModule ? &umbra : nullptr);
        CullResults results;
        camera.Cull(results, 0);
        ASSERT_TRUE(results.culled);
        const ActiveLights& active = results.activeLights;
        EXPECT_EQ(withModule ? shadowed : all, Order(active));
        EXPECT_EQ(active.lights.size(), active.numVisiblePointLights);
    }
    SetIUmbra(saved);
    EXPECT_GE(umbra.blocks.load(), 2); // 40 lights: more than one block of 16
    EXPECT_EQ(0, umbra.badBlocks.load());
}
