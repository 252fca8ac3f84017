// Active lights of a camera cull: which lights take part, their order (main directional first,
// then visible spot, visible point, off-screen spot, off-screen point), the off-screen fade, the
// screen rectangles and the references the records hold.
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/Tests/LightTestSupport.h"
#include "Runtime/Player/QualitySettings.h"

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
