// The shadow caster culling jobs of one light: which renderers survive, and that the lists are the
// same whatever the number of workers and blocks.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/ShadowCasterCullingJobs.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Meshes/Geometry/Intersection.h"

namespace
{
class CasterCullTestRenderer : public BaseRenderer
{
public:
    explicit CasterCullTestRenderer(int castShadows) : BaseRenderer(RendererType(14)) { SetCastShadows(castShadows); }
    int GetLayer() const override { return 0; }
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

    void Add(int group, const AABB& box, uint32_t layer = 0, int castShadows = 1)
    {
        renderers.push_back(std::make_unique<CasterCullTestRenderer>(castShadows));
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
    CompleteFenceInternal(shadowed.cullFence);
    const dynamic_array<int>& list = shadowed.visibleCasters.visible[group];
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

    for (const int lightType : {kLightDirectional, kLightPoint})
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
                CompleteFenceInternal(shadowed.cullFence);
                for (int g = 0; g < kRendererCullGroupCount; ++g)
                {
                    const dynamic_array<int>& list = shadowed.visibleCasters.visible[g];
                    ASSERT_EQ(std::vector<int>(list.begin(), list.end()), expected[g])
                        << "light " << lightType << ", " << workers << " workers, group " << g;
                }
            }
            DestroyJobSystem();
        }
    }
}
