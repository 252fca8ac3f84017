// Camera culling: which cameras cull at all, the nested-cull refusal, the parameters taken from the
// camera, and the renderers found visible against the frustum, the mask and the layer distances.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>
#include <vector>

#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Cameras/ShadowCasterCullingJobs.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/CullingGroup.h"
#include "Runtime/Lighting/IUmbra.h"
#include "Runtime/Lighting/Tests/UmbraTestSupport.h"
#include "Runtime/Lighting/OcclusionPortal.h"
#include "Runtime/Lighting/UmbraModule.h"
#include "Runtime/Lighting/OcclusionCullingSettings.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Lighting/SharedRendererScene.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/OcclusionBakeWriter.h"

namespace
{
// Keeps the renderers whose instance identifier is not *userData; counts the indices it was shown.
size_t s_CustomCullShown = 0;
size_t DropOneRenderer(const SceneNode* nodes, const AABB*, int* indices, size_t count, void* userData)
{
    s_CustomCullShown += count;
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i)
        if (nodes[indices[i]].renderer->GetRendererInstanceID() != *static_cast<int*>(userData))
            indices[kept++] = indices[i];
    return kept;
}
// Keeps every index but claims more than it was given.
size_t OverclaimingCull(const SceneNode*, const AABB*, int*, size_t count, void*)
{
    s_CustomCullShown += count;
    return count + 5;
}

int s_PreCullCount = 0;
Camera* s_CullAgain = nullptr;

void CountPreCull(void*, int, MessageData&)
{
    ++s_PreCullCount;
    if (s_CullAgain != nullptr)
    {
        Camera* camera = s_CullAgain;
        s_CullAgain = nullptr;
        CullResults nested;
        camera->Cull(nested, 0);
        EXPECT_FALSE(nested.culled);
    }
}

class CameraCullingTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        m_OwnJobs = !JobQueueCreated();
        if (m_OwnJobs)
            CreateJobSystem();
        // Engine start-up renews the message tables, so the callback goes in for every test.
        MessageHandler::Get().RegisterMessageCallback(TypeOf<Camera>(), MessageIdentifier::kPreCull, &CountPreCull,
                                                      nullptr);
        MessageHandler::Get().ResolveCallbacks();
        s_PreCullCount = 0;
        s_CullAgain = nullptr;
        m_Mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        const Vector3f positions[2] = {Vector3f(-0.5F, -0.5F, -0.5F), Vector3f(0.5F, 0.5F, 0.5F)};
        m_Mesh->SetVertices(positions, 2);
        const uint32_t line[2] = {0, 1};
        ASSERT_TRUE(m_Mesh->SetIndices(line, 2, 0, kPrimitiveLines));
    }
    void TearDown() override
    {
        for (GameObject* go : m_Renderers)
            DestroyObjectHighLevel(go);
        Renderer::UpdateAllRenderersInternal(true);
        DestroySingleObject(m_Mesh);
        if (m_OwnJobs)
            DestroyJobSystem();
        CameraFixture::TearDown();
    }
    MeshRenderer& MakeRenderer(const Vector3f& position, int layer = 0)
    {
        GameObject& go = CreateGameObjectWithHideFlags("Box", true, 0, "Transform", "MeshRenderer", nullptr);
        m_Renderers.push_back(&go);
        go.SetLayer(layer);
        go.QueryComponentTransform()->SetPosition(position);
        MeshRenderer& renderer = *go.QueryComponent<MeshRenderer>();
        renderer.SetSharedMesh(m_Mesh);
        return renderer;
    }
    static std::set<int> VisibleIDs(const CullResults& results)
    {
        std::set<int> ids;
        for (int handle : results.cullingOutput.visible[kDynamicSceneRenderers])
            ids.insert(GetRendererScene().GetNode(handle).renderer->GetRendererInstanceID());
        return ids;
    }

    bool m_OwnJobs = false;
    Mesh* m_Mesh = nullptr;
    std::vector<GameObject*> m_Renderers;
};

TEST_F(CameraCullingTest, InvalidCamerasCullNothingAndHearNoPreCull)
{
    const struct
    {
        Rectf viewport;
        float nearPlane, farPlane;
    } kCases[] = {{Rectf(0, 0, 0, 1), 0.3F, 1000},
                  {Rectf(0, 0, 1, 1), 5, 5},
                  {Rectf(1, 0, 0.5F, 1), 0.3F, 1000},
                  {Rectf(0, 0, 1, 1), 0, 1000}};
    Camera& camera = MakeCamera();
    camera.GetGameObject().SetSupportedMessagesDirty();
    for (const auto& c : kCases)
    {
        camera.SetNormalizedViewportRect(c.viewport);
        camera.SetNear(c.nearPlane);
        camera.SetFar(c.farPlane);
        CullResults results;
        camera.Cull(results, 0);
        EXPECT_FALSE(results.culled);
        EXPECT_EQ(0, s_PreCullCount);
    }
    camera.SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    camera.SetNear(0.3F);
    CullResults results;
    camera.Cull(results, 0);
    EXPECT_TRUE(results.culled);
    EXPECT_EQ(1, s_PreCullCount);
}

TEST_F(CameraCullingTest, ADisabledCameraOnlyHearsPreCullUnlessForced)
{
    Camera& camera = MakeCamera();
    camera.GetGameObject().SetSupportedMessagesDirty();
    camera.SetEnabled(false);
    CullResults plain;
    camera.Cull(plain, 0);
    EXPECT_EQ(1, s_PreCullCount);
    EXPECT_FALSE(plain.culled);
    CullResults forced;
    camera.Cull(forced, kCullFlagForceEvenIfCameraIsNotActive);
    EXPECT_EQ(2, s_PreCullCount);
    EXPECT_TRUE(forced.culled);
    EXPECT_TRUE(forced.sceneCullParameters.cullLights);
}

TEST_F(CameraCullingTest, ANestedCullOfTheSameCameraIsRefusedAndTheOuterOneCompletes)
{
    Camera& camera = MakeCamera();
    camera.GetGameObject().SetSupportedMessagesDirty();
    MakeRenderer(Vector3f(0, 0, 10));
    LogCapture log;
    s_CullAgain = &camera; // culls again from inside its own pre-cull message
    CullResults results;
    camera.Cull(results, 0);
    EXPECT_EQ(1, s_PreCullCount);
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
    EXPECT_NE(std::string::npos, log.Text().find("Recursive culling with the same camera is not possible."));
    EXPECT_TRUE(results.culled);
    EXPECT_EQ(1, results.cullingOutput.visible[kDynamicSceneRenderers].size);
    EXPECT_FALSE(camera.IsCulling());
}

// What the per-renderer-type culling-output callbacks were handed, call by call.
struct TypeCullingCall
{
    RendererType listType;
    std::vector<int> rendererIDs;
    const Camera* camera;
    Matrix4x4f view;
};
std::vector<TypeCullingCall> s_TypeCullingCalls;

template<RendererType kType>
void RecordTypeCulling(BaseRenderer** renderers, uint64_t count, const Camera* camera, const Matrix4x4f& view)
{
    TypeCullingCall call{kType, {}, camera, view};
    for (uint64_t i = 0; i < count; ++i)
        call.rendererIDs.push_back(renderers[i]->GetRendererInstanceID());
    s_TypeCullingCalls.push_back(call);
}

TEST_F(CameraCullingTest, EachRendererTypeWithCallbacksHearsItsVisibleRenderersWithTheCamerasView)
{
    Camera& camera = MakeCamera();
    camera.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(1, 2, -3));
    const int ahead = MakeRenderer(Vector3f(1, 2, 10)).GetInstanceID();
    const int aside = MakeRenderer(Vector3f(2, 2, 12)).GetInstanceID();
    MakeRenderer(Vector3f(1, 2, -10)); // behind the camera
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // The mesh list hears its visible renderers; the line list, with none visible, hears nothing.
    ASSERT_TRUE(callbacks.rendererCullingOutputReady[kRendererMesh].Register(&RecordTypeCulling<kRendererMesh>));
    ASSERT_TRUE(callbacks.rendererCullingOutputReady[kRendererLine].Register(&RecordTypeCulling<kRendererLine>));
    s_TypeCullingCalls.clear();
    CullResults results;
    camera.Cull(results, 0);
    callbacks.rendererCullingOutputReady[kRendererMesh].Unregister(&RecordTypeCulling<kRendererMesh>);
    callbacks.rendererCullingOutputReady[kRendererLine].Unregister(&RecordTypeCulling<kRendererLine>);
    ASSERT_TRUE(results.culled);
    ASSERT_EQ(1u, s_TypeCullingCalls.size());
    const TypeCullingCall& call = s_TypeCullingCalls[0];
    EXPECT_EQ(kRendererMesh, call.listType);
    EXPECT_EQ(std::set<int>({ahead, aside}), std::set<int>(call.rendererIDs.begin(), call.rendererIDs.end()));
    EXPECT_EQ(2u, call.rendererIDs.size());
    EXPECT_EQ(&camera, call.camera);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(camera.GetWorldToCameraMatrix().m_Data[i], call.view.m_Data[i]) << i;
    // Without callbacks nothing is gathered or called.
    s_TypeCullingCalls.clear();
    CullResults again;
    camera.Cull(again, 0);
    EXPECT_TRUE(s_TypeCullingCalls.empty());
}

TEST_F(CameraCullingTest, FrustumMaskAndLayerDistancesChooseTheVisibleRenderers)
{
    Camera& camera = MakeCamera();
    camera.SetFar(100.0F);
    camera.SetCullingMask(~(1u << 3));
    float distances[32] = {};
    distances[4] = 20.0F;
    camera.SetLayerCullDistances(distances);
    struct Box
    {
        Vector3f position;
        int layer;
        bool planar, spherical; // visible with planar / spherical layer distances
    };
    const Box kBoxes[] = {
        {Vector3f(0, 0, 10), 0, true, true},     // straight ahead
        {Vector3f(0, 0, -10), 0, false, false},  // behind
        {Vector3f(0, 0, 150), 0, false, false},  // past the far plane
        {Vector3f(200, 0, 10), 0, false, false}, // off to the side
        {Vector3f(0, 0, 10), 3, false, false},   // masked layer
        {Vector3f(0, 0, 30), 4, false, false},   // past its layer's distance
        {Vector3f(0, 0, 15), 4, true, true},     // within it
        {Vector3f(9, 9, 19.5F), 4, true, false}, // within it in depth, not in radius
        {Vector3f(0, 0, 0.1F), 0, true, true},   // straddles the near plane
    };
    std::vector<int> ids;
    for (const Box& box : kBoxes)
        ids.push_back(MakeRenderer(box.position, box.layer).GetInstanceID());
    for (bool spherical : {false, true})
    {
        SCOPED_TRACE(spherical ? "spherical" : "planar");
        camera.SetLayerCullSpherical(spherical);
        CullResults results;
        camera.Cull(results, 0);
        ASSERT_TRUE(results.culled);
        std::set<int> expected;
        for (size_t i = 0; i < ids.size(); ++i)
            if (spherical ? kBoxes[i].spherical : kBoxes[i].planar)
                expected.insert(ids[i]);
        EXPECT_EQ(expected, VisibleIDs(results));
        const SceneCullingParameters& p = results.sceneCullParameters;
        EXPECT_EQ(spherical ? kLayerCullSpherical : kLayerCullPlanar, p.layerCull);
        // Camera at the origin looking along +z: the far plane's base distance is 0.
        EXPECT_FLOAT_EQ(spherical ? 0.0F : 100.0F, p.layerFarCullDistances[0]);
        EXPECT_FLOAT_EQ(20.0F, p.layerFarCullDistances[4]);
        EXPECT_EQ(6, p.cullingPlaneCount);
    }
}

TEST_F(CameraCullingTest, PlanarLayerDistancesFollowTheCameraAndNodesComeFromTheVisibleSet)
{
    Camera& camera = MakeCamera();
    camera.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(0, 0, 50));
    camera.SetFar(100.0F);
    const int ahead = MakeRenderer(Vector3f(0, 0, 120)).GetInstanceID();
    MakeRenderer(Vector3f(0, 0, 160));
    MakeRenderer(Vector3f(0, 0, 40));
    CullResults results;
    camera.Cull(results, 0);
    // Looking along +z from z = 50, the far plane is -z + 150 >= 0 (base distance 50).
    EXPECT_FLOAT_EQ(150.0F, results.sceneCullParameters.layerFarCullDistances[7]);
    EXPECT_EQ(std::set<int>{ahead}, VisibleIDs(results));
    const RenderNodeQueue& queue = results.GetOrCreateSharedRendererScene().GetRenderNodeQueue();
    ASSERT_EQ(1u, queue.GetNodeCount());
    EXPECT_EQ(ahead, queue.GetNode(0).instanceID);
    EXPECT_EQ(&results.GetOrCreateSharedRendererScene().GetRenderNodeQueue(), &queue);
}

// A group of size 2 with LOD 0 (renderer A) at height 0.5 and LOD 1 (B) at 0.25, seen by a 60-degree
// camera: the relative distance is 2 tan(30) times the camera's distance, thresholds 4 and 8.
TEST_F(CameraCullingTest, LODSelectionHidesTheUnselectedLevelsAndFadesTheCrossFadingOnes)
{
    ASSERT_NE(nullptr, GetLODGroupManagerPtr());
    MakeRenderer(Vector3f(0, 0, 0)); // in no group: always seen
    const struct
    {
        int fadeMode;
        float distance;
        bool a, b;
        float fadeA, fadeB;
    } kCases[] = {
        {0, 1.0F, true, false, 0, 0},                     // d 1.15: LOD 0
        {0, 5.0F, false, true, 0, 0},                     // d 5.77: LOD 1
        {0, 10.0F, false, false, 0, 0},                   // d 11.5: past the cull distance
        {1, 3.8F / 1.1547005F, true, true, 0.55F, 0.45F}, // d 3.8 inside LOD 0's fade band 0.3636
        {1, 1.0F, true, false, 0, 0},                     // d 1.15: before the band
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "fade mode " << c.fadeMode << ", distance " << c.distance);
        GameObject& groupObject = CreateGameObject("Group", "Transform", "LODGroup", nullptr);
        LODGroup& group = *groupObject.QueryComponent<LODGroup>();
        MeshRenderer* renderers[2];
        for (MeshRenderer*& renderer : renderers)
        {
            GameObject& go = CreateGameObject("Level", "Transform", "MeshRenderer", nullptr);
            renderer = go.QueryComponent<MeshRenderer>();
            renderer->SetSharedMesh(m_Mesh);
        }
        Renderer::UpdateAllRenderersInternal(true);
        group.SetSize(2.0F);
        group.SetFadeMode(c.fadeMode);
        std::vector<LODGroup::LOD> lods(2);
        lods[0].screenRelativeHeight = 0.5F;
        lods[0].fadeTransitionWidth = 0.1F;
        lods[0].renderers.push_back({PPtr<Renderer>(renderers[0])});
        lods[1].screenRelativeHeight = 0.25F;
        lods[1].renderers.push_back({PPtr<Renderer>(renderers[1])});
        group.SetLODArray(lods);
        ASSERT_GE(group.GetLODGroupManagerIndex(), 1);

        // A camera of its own, so that no earlier cull's selection within the millisecond is reused.
        Camera& camera = MakeCamera();
        camera.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(0, 0, -c.distance));
        CullResults results;
        camera.Cull(results, 0);
        ASSERT_TRUE(results.culled);
        const std::set<int> visible = VisibleIDs(results);
        EXPECT_EQ(c.a, visible.count(renderers[0]->GetInstanceID()) == 1);
        EXPECT_EQ(c.b, visible.count(renderers[1]->GetInstanceID()) == 1);
        EXPECT_EQ(size_t(1 + c.a + c.b), visible.size());
        const RenderNodeQueue& queue = results.GetOrCreateSharedRendererScene().GetRenderNodeQueue();
        for (uint32_t n = 0; n < queue.GetNodeCount(); ++n)
        {
            const RenderNode& node = queue.GetNode(n);
            if (node.instanceID == renderers[0]->GetInstanceID())
                EXPECT_NEAR(c.fadeA, node.lodFade, 1e-4F);
            else if (node.instanceID == renderers[1]->GetInstanceID())
                EXPECT_NEAR(c.fadeB, node.lodFade, 1e-4F);
            else
                EXPECT_EQ(kLODFadeDisabled, node.lodFade);
        }
        DestroyObjectHighLevel(&groupObject);
        for (MeshRenderer* renderer : renderers)
            DestroyObjectHighLevel(&renderer->GetGameObject());
    }
}

// A destroyed camera's LOD selections went on being kept (and found again by a later camera at the
// same address, mid-animation).
TEST_F(CameraCullingTest, ADestroyedCameraTakesItsLODSelectionsWithIt)
{
    ASSERT_NE(nullptr, GetLODGroupManagerPtr());
    LODGroupManager& manager = GetLODGroupManager();
    Camera& camera = MakeCamera();
    CullResults results;
    camera.Cull(results, 0);
    ASSERT_TRUE(results.culled);
    ASSERT_EQ(1u, results.lodDataArray.size());
    EXPECT_EQ(results.lodDataArray.data(), results.sceneCullParameters.lodDataArray);
    const size_t kept = manager.GetCameraLODDataCount();
    ASSERT_GE(kept, 1u);
    GameObject* go = &camera.GetGameObject();
    m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), go));
    DestroyObjectHighLevel(go);
    EXPECT_EQ(kept - 1, manager.GetCameraLODDataCount());
}

namespace
{
std::vector<int> s_WillRenderReceivers;
bool s_WillRenderGuarded = true;
GameObject* s_DestroyOnWillRender = nullptr;

void RecordWillRenderObject(void* receiver, int, MessageData&)
{
    s_WillRenderReceivers.push_back(static_cast<MeshRenderer*>(receiver)->GetInstanceID());
    s_WillRenderGuarded &= GetRendererScene().IsPreventAddRemoveRenderer();
    if (GameObject* doomed = s_DestroyOnWillRender)
    {
        s_DestroyOnWillRender = nullptr;
        DestroyObjectHighLevel(doomed);
    }
}
} // namespace

// Scripts' OnWillRenderObject was never called: culling found the receivers and told none.
TEST_F(CameraCullingTest, VisibleReceiversHearOnWillRenderObjectOnceACullInsideTheScenesGuard)
{
    MessageHandler::Get().RegisterMessageCallback(TypeOf<MeshRenderer>(), MessageIdentifier::kOnWillRenderObject,
                                                  &RecordWillRenderObject, nullptr);
    MessageHandler::Get().ResolveCallbacks();
    Camera& camera = MakeCamera();
    MeshRenderer& seen = MakeRenderer(Vector3f(0, 0, 10));
    MeshRenderer& quiet = MakeRenderer(Vector3f(1, 0, 10)); // seen, no receiver
    MeshRenderer& behind = MakeRenderer(Vector3f(0, 0, -10));
    MeshRenderer& doomed = MakeRenderer(Vector3f(-1, 0, 10));
    MeshRenderer& last = MakeRenderer(Vector3f(2, 0, 10));
    Renderer::UpdateAllRenderersInternal(true);
    auto receive = [](MeshRenderer& renderer)
    { GetRendererScene().GetNode(renderer.GetSceneHandle()).flags |= SceneNode::kNeedsWillRenderObject; };
    receive(seen);
    receive(behind);
    receive(last);
    s_WillRenderReceivers.clear();
    s_WillRenderGuarded = true;
    {
        CullResults results;
        camera.Cull(results, 0);
        // Once each, in the scene's node order.
        const bool seenFirst = seen.GetSceneHandle() < last.GetSceneHandle();
        const std::vector<int> told = {(seenFirst ? seen : last).GetInstanceID(),
                                       (seenFirst ? last : seen).GetInstanceID()};
        EXPECT_EQ(told, s_WillRenderReceivers);
        EXPECT_TRUE(s_WillRenderGuarded);
        EXPECT_FALSE(GetRendererScene().IsPreventAddRemoveRenderer());
        EXPECT_EQ(4u, VisibleIDs(results).size()); // all but the one behind
    }

    // A script destroying a visible renderer from the message: its node is gone from the visible
    // set, and the scene's last node, moved into its place, is still seen.
    s_WillRenderReceivers.clear();
    GameObject* doomedObject = &doomed.GetGameObject();
    m_Renderers.erase(std::find(m_Renderers.begin(), m_Renderers.end(), doomedObject));
    s_DestroyOnWillRender = doomedObject;
    CullResults results;
    camera.Cull(results, 0);
    EXPECT_EQ(nullptr, s_DestroyOnWillRender);
    const std::set<int> expected{seen.GetInstanceID(), quiet.GetInstanceID(), last.GetInstanceID()};
    EXPECT_EQ(expected, VisibleIDs(results));
    EXPECT_EQ(3u, results.cullingOutput.GetTotalCount());
    for (int handle : results.cullingOutput.visible[kDynamicSceneRenderers])
        EXPECT_LT(handle, GetRendererScene().GetRendererCount());
    const RenderNodeQueue& queue = results.GetOrCreateSharedRendererScene().GetRenderNodeQueue();
    EXPECT_EQ(3u, queue.GetNodeCount());
    std::set<int> flattened;
    for (uint32_t n = 0; n < queue.GetNodeCount(); ++n)
        flattened.insert(queue.GetNode(n).instanceID);
    EXPECT_EQ(expected, flattened);
}

TEST_F(CameraCullingTest, CullFlagsCarryLightingAndStereo)
{
    Camera& camera = MakeCamera();
    const struct
    {
        int flags;
        bool lights, stereo;
    } kCases[] = {{0, true, false}, {kCullFlagStereo, true, true}};
    // The shadow view keeps each eye's matrix in stereo, and the camera's layer distances.
    Matrix4x4f left, right;
    left.SetTranslate(Vector3f(-0.5F, 0, 0));
    right.SetTranslate(Vector3f(0.5F, 0, 0));
    camera.SetStereoViewMatrix(0, left);
    camera.SetStereoViewMatrix(1, right);
    float distances[32] = {};
    distances[3] = 25.0F;
    camera.SetLayerCullDistances(distances);
    camera.SetLayerCullSpherical(true);
    for (const auto& c : kCases)
    {
        CullResults results;
        camera.Cull(results, c.flags);
        EXPECT_EQ(c.lights, results.sceneCullParameters.cullLights);
        EXPECT_EQ(c.stereo, results.sceneCullParameters.stereo);
        EXPECT_TRUE(results.sceneCullParameters.excludeLightmappedShadowCasters);
        const ShadowCullData& shadow = results.shadowCullData;
        EXPECT_EQ(c.stereo, shadow.stereo);
        if (c.stereo)
        {
            for (int eye = 0; eye < 2; ++eye)
                for (int i = 0; i < 16; ++i)
                    EXPECT_EQ(camera.GetStereoWorldToClipMatrix(eye).GetPtr()[i],
                              shadow.stereoWorldToClip[eye].GetPtr()[i])
                        << "eye " << eye << ", element " << i;
            EXPECT_NE(shadow.stereoWorldToClip[0].Get(0, 3), shadow.stereoWorldToClip[1].Get(0, 3));
        }
        EXPECT_EQ(25.0F, shadow.layerCullDistances[3]);
        EXPECT_EQ(0.0F, shadow.layerCullDistances[4]);
        EXPECT_TRUE(shadow.layerCullSpherical);
    }
    CameraCullingParameters request;
    request.cullingCamera = &camera;
    CullResults unlit;
    camera.CustomCull(request, unlit);
    EXPECT_TRUE(unlit.culled);
    EXPECT_FALSE(unlit.sceneCullParameters.cullLights);
}
} // namespace

namespace
{
std::vector<std::vector<CullingGroupEvent>> s_GroupEventLists;
void RecordGroupEvents(CullingGroup&, const CullingGroupEvent* events, int count)
{
    s_GroupEventLists.emplace_back(events, events + count);
}
} // namespace

// A camera's cull never reached the culling groups: their scripts got no events.
TEST_F(CameraCullingTest, ACullOfTheTargetCameraSendsItsCullingGroupsTheirEvents)
{
    Camera& camera = MakeCamera();
    Camera& other = MakeCamera(1.0F, "Other");
    CullingGroupManager::SetEventSink(&RecordGroupEvents);
    s_GroupEventLists.clear();
    CullingGroup group;
    group.SetTargetCamera(camera.GetInstanceID());
    // In front of the camera (it looks along +z) and behind it.
    Vector4f spheres[2] = {Vector4f(0, 0, 10, 1), Vector4f(0, 0, -10, 1)};
    group.SetBoundingSpheres(spheres, 2, CullingGroup::kNoHandle);

    CullResults results;
    other.Cull(results, 0);
    EXPECT_TRUE(s_GroupEventLists.empty());
    CullResults own;
    camera.Cull(own, 0);
    ASSERT_EQ(2u, s_GroupEventLists.size());
    ASSERT_EQ(1u, s_GroupEventLists[0].size());
    EXPECT_EQ(0, s_GroupEventLists[0][0].index);
    EXPECT_EQ(CullingGroup::kVisibleBit, s_GroupEventLists[0][0].thisState);
    EXPECT_TRUE(s_GroupEventLists[1].empty());
    EXPECT_FALSE(group.GetCullState(1) & CullingGroup::kVisibleBit);
    CullingGroupManager::SetEventSink(nullptr);
}

namespace
{
// The results' own filter runs on what passed the frustum and may only shrink the list.
TEST_F(CameraCullingTest, ACullFilterOfTheResultsSeesOnlyTheRenderersThatPassedAndMayOnlyDropSome)
{
    Camera& camera = MakeCamera();
    camera.SetFar(100.0F);
    const int ahead = MakeRenderer(Vector3f(0, 0, 10)).GetInstanceID();
    int dropped = MakeRenderer(Vector3f(1, 0, 12)).GetInstanceID();
    MakeRenderer(Vector3f(0, 0, -10)); // behind
    const struct
    {
        SceneCullCallback callback;
        std::set<int> visible;
    } cases[] = {{&DropOneRenderer, {ahead}}, {&OverclaimingCull, {ahead, dropped}}};
    for (const auto& c : cases)
    {
        s_CustomCullShown = 0;
        CullResults results;
        results.sceneCullParameters.customCullCallback = c.callback;
        results.sceneCullParameters.customCullUserData = &dropped;
        camera.Cull(results, 0);
        ASSERT_TRUE(results.culled);
        EXPECT_EQ(c.visible, VisibleIDs(results));
        EXPECT_EQ(2u, s_CustomCullShown) << "the renderer behind was culled before";
        EXPECT_EQ(c.callback, results.sceneCullParameters.customCullCallback);
    }
}
// The visibility notices renderers heard, in order: instance identifier, visible or not, frame.
struct VisibilityNotice
{
    int id;
    bool visible;
    int frame;
    bool operator==(const VisibilityNotice&) const = default;
    // Frame by frame, invisible notices (early update) before visible ones (the culls).
    bool operator<(const VisibilityNotice& o) const
    {
        return std::tie(frame, visible, id) < std::tie(o.frame, o.visible, o.id);
    }
};
std::vector<VisibilityNotice> s_Notices;
int s_NoticeFrame = 0;
// What a notice does to the scene: destroys one game object, or tries to add a renderer.
GameObject* s_DestroyOnNotice = nullptr;
MeshRenderer* s_AddOnNotice = nullptr;
int s_AddedHandle = 0;

void ActOnNotice()
{
    if (GameObject* doomed = s_DestroyOnNotice)
    {
        s_DestroyOnNotice = nullptr;
        DestroyObjectHighLevel(doomed);
    }
    if (MeshRenderer* added = s_AddOnNotice)
    {
        s_AddOnNotice = nullptr;
        s_AddedHandle = GetRendererScene().AddRenderer(added);
    }
}

void RecordBecameVisible(void* receiver, int, MessageData&)
{
    s_Notices.push_back({static_cast<MeshRenderer*>(receiver)->GetInstanceID(), true, s_NoticeFrame});
    ActOnNotice();
}

void RecordBecameInvisible(void* receiver, int, MessageData&)
{
    s_Notices.push_back({static_cast<MeshRenderer*>(receiver)->GetInstanceID(), false, s_NoticeFrame});
    ActOnNotice();
}

// The renderers' visibility notices go to s_Notices, from none.
void ListenToVisibilityNotices()
{
    MessageHandler::Get().RegisterMessageCallback(TypeOf<MeshRenderer>(), MessageIdentifier::kBecameVisible,
                                                  &RecordBecameVisible, nullptr);
    MessageHandler::Get().RegisterMessageCallback(TypeOf<MeshRenderer>(), MessageIdentifier::kBecameInvisible,
                                                  &RecordBecameInvisible, nullptr);
    MessageHandler::Get().ResolveCallbacks();
    s_Notices.clear();
    s_DestroyOnNotice = nullptr;
    s_AddOnNotice = nullptr;
}

class RendererVisibilityTest : public CameraCullingTest
{
protected:
    void SetUp() override
    {
        CameraCullingTest::SetUp();
        ListenToVisibilityNotices();
    }
    // One frame as the player runs it: the invisible notices in early update, then the culls.
    void Frame(int frame, std::initializer_list<Camera*> cameras)
    {
        s_NoticeFrame = frame;
        RendererScene::NotifyInvisible();
        for (Camera* camera : cameras)
        {
            CullResults results;
            camera->Cull(results, 0);
            ASSERT_TRUE(results.culled);
        }
    }
    // The renderers in the scene's node order (the order notices go out in within one cull).
    std::vector<MeshRenderer*> InNodeOrder(std::vector<MeshRenderer*> renderers)
    {
        Renderer::UpdateAllRenderersInternal(true);
        std::sort(renderers.begin(), renderers.end(),
                  [](MeshRenderer* x, MeshRenderer* y) { return x->GetSceneHandle() < y->GetSceneHandle(); });
        return renderers;
    }
    GameObject& Forget(MeshRenderer& renderer)
    {
        GameObject* go = &renderer.GetGameObject();
        m_Renderers.erase(std::find(m_Renderers.begin(), m_Renderers.end(), go));
        return *go;
    }
};

// Renderers were never told that they became visible or invisible.
TEST_F(RendererVisibilityTest, TwoCamerasOverFiveFramesSendEachNoticeOnceWhenVisibilityChanges)
{
    Camera& a = MakeCamera();
    Camera& b = MakeCamera();
    b.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(100, 0, 0));
    const int onlyA = MakeRenderer(Vector3f(0, 0, 10)).GetInstanceID();
    const int onlyB = MakeRenderer(Vector3f(100, 0, 10)).GetInstanceID();
    const int both = MakeRenderer(Vector3f(50, 0, 60)).GetInstanceID();
    MakeRenderer(Vector3f(0, 0, -10)); // behind both
    Frame(0, {&a, &b});
    Frame(1, {&a, &b});
    Frame(2, {&a});
    Frame(3, {});
    Frame(4, {&b, &a});
    std::vector<VisibilityNotice> expected = {
        // Frame 0: the first camera to see a renderer tells it, once.
        {onlyA, true, 0},
        {both, true, 0},
        {onlyB, true, 0},
        // Frame 3: the renderer no camera saw in frame 2.
        {onlyB, false, 3},
        // Frame 4: nothing was seen in frame 3; then camera b sees two, camera a the third.
        {onlyA, false, 4},
        {both, false, 4},
        {onlyB, true, 4},
        {both, true, 4},
        {onlyA, true, 4}};
    std::sort(expected.begin(), expected.end());
    std::vector<VisibilityNotice> heard = s_Notices;
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(expected, heard);
    EXPECT_TRUE(std::is_sorted(s_Notices.begin(), s_Notices.end(),
                               [](const VisibilityNotice& x, const VisibilityNotice& y) { return x.frame < y.frame; }));
    EXPECT_FALSE(GetRendererScene().IsPreventAddRemoveRenderer());
}

// A script destroying a later renderer of the visible list from OnBecameVisible left a freed
// pointer that the notices went on to call; one enabling a renderer was let in mid-cull.
TEST_F(RendererVisibilityTest, NoticesThatDestroyOrAddRenderersSkipTheDestroyedAndRefuseTheAdded)
{
    Camera& camera = MakeCamera();
    const std::vector<MeshRenderer*> seen = InNodeOrder(
        {&MakeRenderer(Vector3f(0, 0, 10)), &MakeRenderer(Vector3f(1, 0, 10)), &MakeRenderer(Vector3f(2, 0, 10))});
    MeshRenderer &first = *seen[0], &middle = *seen[1], &doomed = *seen[2];
    MeshRenderer& added = MakeRenderer(Vector3f(3, 0, 10));
    added.SetEnabled(false);
    const int firstID = first.GetInstanceID(), middleID = middle.GetInstanceID();
    s_DestroyOnNotice = &Forget(doomed);
    s_AddOnNotice = &added;
    s_AddedHandle = 0;
    LogCapture log;
    {
        // Inside a camera render, as the render manager culls: the removal waits for its end.
        RendererScene::BeginCameraRender();
        Frame(0, {&camera});
        RendererScene::EndCameraRender();
    }
    EXPECT_EQ(nullptr, s_DestroyOnNotice);
    const std::vector<VisibilityNotice> expected = {{firstID, true, 0}, {middleID, true, 0}};
    EXPECT_EQ(expected, s_Notices);
    EXPECT_EQ(-1, s_AddedHandle);
    ASSERT_EQ(1u, log.Count());
    const std::string refusal =
        "Enabling or adding a Renderer during rendering; this is not allowed. Renderer 'Box' will not be added.\n";
    EXPECT_EQ(refusal, log.Lines()[0].text.substr(0, refusal.size()));
    EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
    EXPECT_EQ(2, GetRendererScene().GetRendererCount()); // the destroyed one is gone after the render

    // Out of any render the removal happens as the notices end and moves the scene's last node into
    // the destroyed one's place: the lists of the cull are made again over the scene as it is.
    const int lateID = MakeRenderer(Vector3f(4, 0, 10)).GetInstanceID();
    s_DestroyOnNotice = &Forget(first);
    s_Notices.clear();
    s_NoticeFrame = 1;
    RendererScene::NotifyInvisible();
    CullResults results;
    camera.Cull(results, 0);
    // The new renderer is told; the first, destroyed from that notice, is told on its way out.
    const std::vector<VisibilityNotice> later = {{lateID, true, 1}, {firstID, false, 1}};
    EXPECT_EQ(later, s_Notices);
    EXPECT_EQ(std::set<int>({middleID, lateID}), VisibleIDs(results));
}

// A renderer destroyed by an earlier OnBecameInvisible of the same frame was still called.
TEST_F(RendererVisibilityTest, AnInvisibleNoticeThatDestroysAnotherDueOneSkipsIt)
{
    Camera& camera = MakeCamera();
    const std::vector<MeshRenderer*> seen = InNodeOrder(
        {&MakeRenderer(Vector3f(0, 0, 10)), &MakeRenderer(Vector3f(1, 0, 10)), &MakeRenderer(Vector3f(2, 0, 10))});
    MeshRenderer &first = *seen[0], &second = *seen[1], &third = *seen[2];
    Frame(0, {&camera});
    Frame(1, {});
    const int firstID = first.GetInstanceID(), secondID = second.GetInstanceID(), thirdID = third.GetInstanceID();
    s_DestroyOnNotice = &Forget(second);
    s_Notices.clear();
    Frame(2, {});
    // The first notice destroys the second renderer, which is told on its way out and not again;
    // the third still hears its own.
    const std::vector<VisibilityNotice> expected = {{firstID, false, 2}, {secondID, false, 2}, {thirdID, false, 2}};
    EXPECT_EQ(expected, s_Notices);
    EXPECT_EQ(2, GetRendererScene().GetRendererCount());
}
} // namespace

namespace
{
// An occlusion module whose tome is a list of baked objects, each with the user identifier the test
// gives it (its place in the bake's combined renderer list).
class FakeUmbra : public PlaneCullingUmbra
{
public:
    // Any bytes make the one tome this module knows.
    Umbra::Tome* LoadUmbraTome(const uint8_t*, size_t) override { return reinterpret_cast<Umbra::Tome*>(this); }
    int GetUmbraObjectCount(const Umbra::Tome*) const override { return int(userIDs.size()); }
    int GetObjectUserID(const Umbra::Tome*, int objectIndex) const override { return userIDs[size_t(objectIndex)]; }
    uint8_t* SetupPortals(const Umbra::Tome*) override { return static_cast<uint8_t*>(TAVLO_MALLOC(kMemCulling, 4)); }
    void SetOcclusionPortalEnabled(const Umbra::Tome* tome, uint8_t* gateStates, unsigned portal, bool enabled) override
    {
        portalCalls.push_back({tome, gateStates, portal, enabled});
    }
    void OcclusionCullLocalLights(LocalLightOcclusionBlock&) const override {}

    struct PortalCall
    {
        const Umbra::Tome* tome;
        uint8_t* gateStates;
        unsigned portal;
        bool enabled;
    };
    std::vector<int> userIDs;
    std::vector<PortalCall> portalCalls;
};

// The active scene's occlusion settings (slot 24) naming a data asset, as a loaded scene has them;
// destroyed settings first, then the data.
class OcclusionSettingsFixture
{
public:
    void Make(uint32_t guidWord)
    {
        m_Data = static_cast<OcclusionCullingData*>(
            Object::Produce(TypeOf<OcclusionCullingData>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Settings = static_cast<OcclusionCullingSettings*>(
            Object::Produce(TypeOf<OcclusionCullingSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Settings->SetSceneGUID(TavloGUID(guidWord, 0, 0, 0));
        m_Settings->SetOcclusionCullingData(m_Data);
        SetManagerPtrInContext(ManagerContext::kOcclusionCullingSettings, m_Settings);
    }
    void Destroy()
    {
        DestroySingleObject(m_Settings);
        DestroySingleObject(m_Data);
        m_Settings = nullptr;
        m_Data = nullptr;
    }
    void SetScene(int indexRenderers, int sizeRenderers, int indexPortals, int sizePortals)
    {
        dynamic_array<OcclusionScene> scenes;
        scenes.push_back({indexRenderers, sizeRenderers, indexPortals, sizePortals, m_Settings->GetSceneGUID()});
        m_Data->SetScenes(scenes);
    }
    void SetStaticRenderers(const std::vector<int>& ids)
    {
        m_Settings->GetStaticRenderers().clear();
        for (int id : ids)
            m_Settings->GetStaticRenderers().push_back(PPtr<Renderer>(id));
    }
    void SetPortals(const std::vector<int>& ids)
    {
        m_Settings->GetPortals().clear();
        for (int id : ids)
            m_Settings->GetPortals().push_back(PPtr<OcclusionPortal>(id));
    }

    OcclusionCullingData* m_Data = nullptr;
    OcclusionCullingSettings* m_Settings = nullptr;
};

class OcclusionSceneTest : public CameraCullingTest, protected OcclusionSettingsFixture
{
protected:
    void SetUp() override
    {
        CameraCullingTest::SetUp();
        SetIUmbra(&m_Umbra);
        Make(7);
        const uint8_t byte = 1;
        m_Data->SetUmbraTome(&byte, 1);
    }
    void TearDown() override
    {
        Destroy();
        GetRendererScene().CleanupUmbra();
        SetIUmbra(nullptr);
        CameraCullingTest::TearDown();
    }
    void Initialize()
    {
        Renderer::UpdateAllRenderersInternal(true);
        const OcclusionCullingSettings* scenes[] = {m_Settings};
        GetRendererScene().InitializeUmbra(m_Settings, scenes, 1);
    }
    int RendererIDAt(int handle) const
    {
        const BaseRenderer* renderer = GetRendererScene().GetNode(handle).renderer;
        return renderer != nullptr ? renderer->GetRendererInstanceID() : 0;
    }

    FakeUmbra m_Umbra;
};
} // namespace

TEST_F(OcclusionSceneTest, BakedObjectsTakeTheirIndicesWithPlaceholdersForRenderersThatAreGone)
{
    MeshRenderer& dynamicOne = MakeRenderer(Vector3f(0, 0, 10));
    MeshRenderer& a = MakeRenderer(Vector3f(1, 0, 10));
    MeshRenderer& b = MakeRenderer(Vector3f(2, 0, 10));
    MeshRenderer& gone = MakeRenderer(Vector3f(3, 0, 10));
    const int goneID = gone.GetInstanceID();
    Renderer::UpdateAllRenderersInternal(true);
    GameObject* goneObject = &gone.GetGameObject();
    m_Renderers.erase(std::find(m_Renderers.begin(), m_Renderers.end(), goneObject));
    DestroyObjectHighLevel(goneObject);
    // The bake's combined list: b, the destroyed one, a; the tome's objects list them out of order.
    SetScene(0, 3, 0, 0);
    SetStaticRenderers({b.GetInstanceID(), goneID, a.GetInstanceID()});
    m_Umbra.userIDs = {2, 1, 0};
    Initialize();
    RendererScene& scene = GetRendererScene();
    ASSERT_EQ(3, scene.GetStaticObjectCount());
    EXPECT_EQ(a.GetInstanceID(), RendererIDAt(0));
    EXPECT_EQ(0, RendererIDAt(1)) << "a placeholder for the destroyed renderer";
    EXPECT_EQ(b.GetInstanceID(), RendererIDAt(2));
    EXPECT_EQ(1, scene.GetDynamicObjectCount());
    EXPECT_EQ(dynamicOne.GetInstanceID(), RendererIDAt(3));
    for (int i = 0; i < scene.GetRendererCount(); ++i)
    {
        const Renderer* r = dynamic_cast<const Renderer*>(scene.GetNode(i).renderer);
        EXPECT_TRUE(r == nullptr || r->GetSceneHandle() == i) << "every moved renderer knows its handle: " << i;
    }
    ASSERT_NE(nullptr, scene.GetUmbraGateStates());
    // Portals open and close their gates in the tome in use.
    scene.SetOcclusionPortalEnabled(5, false);
    ASSERT_EQ(1u, m_Umbra.portalCalls.size());
    EXPECT_EQ(m_Data->GetUmbraTome(), m_Umbra.portalCalls[0].tome);
    EXPECT_EQ(scene.GetUmbraGateStates(), m_Umbra.portalCalls[0].gateStates);
    EXPECT_EQ(5u, m_Umbra.portalCalls[0].portal);
    EXPECT_FALSE(m_Umbra.portalCalls[0].enabled);

    // A camera finds the baked objects in its static list and the others in its dynamic one.
    Camera& camera = MakeCamera();
    {
        CullResults results;
        camera.Cull(results, 0);
        EXPECT_EQ((std::vector<int>{0, 2}),
                  std::vector<int>(results.cullingOutput.visible[kStaticSceneRenderers].begin(),
                                   results.cullingOutput.visible[kStaticSceneRenderers].end()));
        EXPECT_EQ(1, results.cullingOutput.visible[kDynamicSceneRenderers].size);
    }

    // Removing a baked object's renderer leaves a placeholder in its place.
    GameObject* aObject = &a.GetGameObject();
    m_Renderers.erase(std::find(m_Renderers.begin(), m_Renderers.end(), aObject));
    DestroyObjectHighLevel(aObject);
    EXPECT_EQ(4, scene.GetRendererCount());
    EXPECT_EQ(0, RendererIDAt(0));
    EXPECT_EQ(b.GetInstanceID(), RendererIDAt(2));

    // Without the tome the placeholders go and every node is dynamic.
    scene.CleanupUmbra();
    EXPECT_EQ(0, scene.GetStaticObjectCount());
    EXPECT_EQ(2, scene.GetRendererCount());
    EXPECT_EQ(nullptr, scene.GetUmbraGateStates());
    scene.SetOcclusionPortalEnabled(5, true);
    EXPECT_EQ(1u, m_Umbra.portalCalls.size()) << "no tome: nothing to open";
}

// Stored counts were trusted: a scene listing more static renderers than its data's table holds
// wrote past the table, and a baked object whose identifier lay outside it got no node, leaving
// fewer nodes than objects (a negative dynamic count).
TEST_F(OcclusionSceneTest, StoredCountsPastTheTableAreCutAndSkippedObjectsGetPlaceholders)
{
    MeshRenderer& a = MakeRenderer(Vector3f(0, 0, 10));
    MeshRenderer& b = MakeRenderer(Vector3f(1, 0, 10));
    MeshRenderer& c = MakeRenderer(Vector3f(2, 0, 10));
    // A table of two from index 1: the third listed renderer lands outside.
    SetScene(1, 2, 0, 0);
    SetStaticRenderers({a.GetInstanceID(), b.GetInstanceID(), c.GetInstanceID()});
    m_Umbra.userIDs = {1, 7, -3, 0};
    LogCapture log;
    Initialize();
    ASSERT_EQ(1u, log.Count());
    EXPECT_NE(std::string::npos, log.Lines()[0].text.find("The occlusion culling settings of scene "
                                                          "70000000000000000000000000000000 list 3 static renderers "
                                                          "from 1, past the 2 renderers of their occlusion data; those "
                                                          "outside are left out."));
    RendererScene& scene = GetRendererScene();
    ASSERT_EQ(4, scene.GetStaticObjectCount());
    EXPECT_EQ(a.GetInstanceID(), RendererIDAt(0)); // table entry 1
    EXPECT_EQ(0, RendererIDAt(1));                 // identifier 7: outside the table
    EXPECT_EQ(0, RendererIDAt(2));                 // identifier -3
    EXPECT_EQ(0, RendererIDAt(3));                 // table entry 0: nothing listed there
    EXPECT_EQ(2, scene.GetDynamicObjectCount());
    EXPECT_EQ(6, scene.GetRendererCount());
}

// The table of static renderers was as long as the stored sizes said: two scenes of 2^31 - 1 each
// asked for some sixteen gigabytes before a single renderer was placed.
TEST_F(OcclusionSceneTest, StoredSizesThatLieAskForNoMoreThanTheBakedObjectsName)
{
    MeshRenderer& a = MakeRenderer(Vector3f(0, 0, 10));
    dynamic_array<OcclusionScene> scenes;
    scenes.push_back({0, 0x7FFFFFFF, 0, 0, m_Settings->GetSceneGUID()});
    scenes.push_back({0x7FFFFFFF, 0x7FFFFFFF, 0, 0, TavloGUID(8, 0, 0, 0)});
    m_Data->SetScenes(scenes);
    SetStaticRenderers({a.GetInstanceID()});
    m_Umbra.userIDs = {0, 1};
    // The build runs in a child process under the ceiling; it reports what it made.
    const int result = RunUnderAddressSpaceCeiling(64u << 20, [&] {
        Initialize();
        if (GetRendererScene().GetStaticObjectCount() != 2)
            return 1;
        return RendererIDAt(0) == a.GetInstanceID() && RendererIDAt(1) == 0 ? 0 : 2;
    });
    EXPECT_EQ(0, result);
}

TEST_F(OcclusionSceneTest, ARequestedRebuildTakesEffectAtTheNextCameraRender)
{
    MeshRenderer& baked = MakeRenderer(Vector3f(0, 0, 10));
    MakeRenderer(Vector3f(1, 0, 10));
    Renderer::UpdateAllRenderersInternal(true);
    SetScene(0, 1, 0, 0);
    SetStaticRenderers({baked.GetInstanceID()});
    m_Umbra.userIDs = {0};
    RendererScene& scene = GetRendererScene();
    // The settings' arrival asks for the rebuild.
    m_Settings->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_TRUE(scene.IsRebuildRequested());
    EXPECT_EQ(0, scene.GetStaticObjectCount()) << "not before the camera render";
    RendererScene::BeginCameraRender();
    EXPECT_FALSE(scene.IsRebuildRequested());
    EXPECT_EQ(1, scene.GetStaticObjectCount());
    EXPECT_EQ(baked.GetInstanceID(), RendererIDAt(0));
    RendererScene::EndCameraRender();

    // The scene's settings go (its unload): the static part goes at once and is not rebuilt.
    DestroySingleObject(m_Settings);
    m_Settings = nullptr;
    EXPECT_EQ(0, scene.GetStaticObjectCount());
    EXPECT_EQ(nullptr, GetManagerPtrFromContext(ManagerContext::kOcclusionCullingSettings));
    RendererScene::BeginCameraRender();
    EXPECT_EQ(0, scene.GetStaticObjectCount());
    EXPECT_EQ(2, scene.GetDynamicObjectCount());
    RendererScene::EndCameraRender();
}

namespace
{
// The occlusion module over baked data of a corridor of three cells (doors at x = 10 and 20), a
// baked cube in the middle of each cell, a baked cube in cell 2 just above door 2 where the view
// through the door does not reach, a dynamic cube in cell 2 and a portal component for door 2.
class KitOcclusionTest : public CameraCullingTest, protected OcclusionSettingsFixture
{
protected:
    void SetUp() override
    {
        CameraCullingTest::SetUp();
        SetIUmbra(&m_Module);
        Make(3);
        const Vector3f centres[] = {Vector3f(5, 0, 0), Vector3f(15, 0, 0), Vector3f(25, 0, 0), Vector3f(21, 1.6F, 0)};
        OcclusionBake& bake = m_Bake;
        bake = MakeOcclusionCorridor(3);
        for (int i = 0; i < 4; ++i)
        {
            MeshRenderer& cube = MakeRenderer(centres[i]);
            m_Baked.push_back(cube.GetInstanceID());
            const Vector3f& c = centres[i];
            bake.objects.push_back({{c.x - 0.5F, c.y - 0.5F, c.z - 0.5F},
                                    {c.x + 0.5F, c.y + 0.5F, c.z + 0.5F},
                                    int32_t(i),
                                    {uint32_t(c.x / 10)}});
        }
        m_Dynamic = MakeRenderer(Vector3f(26, 0, 0)).GetInstanceID();
        GameObject& door = CreateGameObject("Door", "Transform", "OcclusionPortal", nullptr);
        m_Door = &door;
        m_Portal = door.QueryComponent<OcclusionPortal>();
        const std::vector<uint8_t> bytes = WriteOcclusionTome(bake);
        m_Data->SetUmbraTome(bytes.data(), int(bytes.size()));
        SetStaticRenderers(m_Baked);
        SetPortals({0, m_Portal->GetInstanceID()});
        SetScene(0, 4, 0, 2);
        // Loading settings asks for the rebuild; the next camera render makes it.
        Renderer::UpdateAllRenderersInternal(true);
        GetRendererScene().CleanupPVSAndRequestRebuild();
        RendererScene::BeginCameraRender();
        RendererScene::EndCameraRender();
    }
    void TearDown() override
    {
        GetRendererScene().CleanupUmbra();
        DestroyObjectHighLevel(m_Door);
        Destroy();
        SetIUmbra(nullptr);
        CameraCullingTest::TearDown();
    }
    // The instance identifiers of every visible renderer, static and dynamic.
    std::set<int> Visible(Camera& camera)
    {
        CullResults results;
        camera.Cull(results, 0);
        std::set<int> ids;
        for (int list : {kStaticSceneRenderers, kDynamicSceneRenderers})
            for (int index : results.cullingOutput.visible[list])
            {
                const int handle = list == kStaticSceneRenderers ? index : index + GetRendererScene().GetStaticObjectCount();
                ids.insert(GetRendererScene().GetNode(handle).renderer->GetRendererInstanceID());
            }
        return ids;
    }
    Camera& CorridorCamera(const Vector3f& position)
    {
        Camera& camera = MakeCamera();
        Transform& transform = *camera.GetGameObject().QueryComponentTransform();
        transform.SetPosition(position);
        transform.SetRotation(FromToQuaternion(Vector3f(0, 0, 1), Vector3f(1, 0, 0)));
        return camera;
    }

    OcclusionBake m_Bake;
    UmbraModule m_Module;
    std::vector<int> m_Baked;
    int m_Dynamic = 0;
    GameObject* m_Door = nullptr;
    OcclusionPortal* m_Portal = nullptr;
};
} // namespace

TEST_F(KitOcclusionTest, TheCameraSeesWhatOpenDoorsLetThroughAndADoorClosedOrDeactivatedChangesTheNextCull)
{
    ASSERT_NE(nullptr, m_Data->GetUmbraTome());
    ASSERT_EQ(4, GetRendererScene().GetStaticObjectCount());
    EXPECT_EQ(1, m_Portal->GetPortalIndex()) << "door 2 is bound to its gate";
    Camera& camera = CorridorCamera(Vector3f(1, 0, 0));
    // The cube above door 2 is inside the camera's frustum but not in the view through the door.
    EXPECT_EQ((std::set<int>{m_Baked[0], m_Baked[1], m_Baked[2], m_Dynamic}), Visible(camera));

    m_Portal->SetIsOpen(false);
    EXPECT_EQ((std::set<int>{m_Baked[0], m_Baked[1]}), Visible(camera)) << "door 2 closed";
    // An inactive portal blocks nothing, whatever it was set to.
    m_Door->Deactivate(kNormalDeactivate);
    EXPECT_EQ((std::set<int>{m_Baked[0], m_Baked[1], m_Baked[2], m_Dynamic}), Visible(camera)) << "door deactivated";
    m_Door->Activate();
    m_Portal->SetIsOpen(false);
    EXPECT_EQ((std::set<int>{m_Baked[0], m_Baked[1]}), Visible(camera)) << "active again, closed";
    m_Portal->SetIsOpen(true);
    EXPECT_EQ(4u, Visible(camera).size()) << "reopened";

    // Occlusion culling off, or a camera outside every baked cell: the planes alone decide.
    camera.SetOcclusionCulling(false);
    m_Portal->SetIsOpen(false);
    EXPECT_EQ(5u, Visible(camera).size());
    camera.SetOcclusionCulling(true);
    Camera& outside = CorridorCamera(Vector3f(-5, 0, 0));
    EXPECT_EQ(5u, Visible(outside).size());
}

// A portal kept its gate index after the static part was dropped, so one that a new bake no longer
// lists still opened and closed the gate that the new set-up gave another portal.
TEST_F(KitOcclusionTest, APortalTheNextBakeDropsLeavesItsGateAlone)
{
    Camera& camera = CorridorCamera(Vector3f(1, 0, 0));
    GameObject& other = CreateGameObject("Other door", "Transform", "OcclusionPortal", nullptr);
    OcclusionPortal* replacement = other.QueryComponent<OcclusionPortal>();
    ASSERT_EQ(1, m_Portal->GetPortalIndex());
    SetPortals({0, replacement->GetInstanceID()});
    GetRendererScene().CleanupPVSAndRequestRebuild();
    EXPECT_EQ(-1, m_Portal->GetPortalIndex()) << "the teardown unbinds";
    RendererScene::BeginCameraRender();
    RendererScene::EndCameraRender();
    EXPECT_EQ(-1, m_Portal->GetPortalIndex());
    EXPECT_EQ(1, replacement->GetPortalIndex());
    m_Portal->SetIsOpen(false);
    EXPECT_EQ(4u, Visible(camera).size()) << "the dropped portal closes nothing";
    replacement->SetIsOpen(false);
    EXPECT_EQ(2u, Visible(camera).size());
    DestroyObjectHighLevel(&other);
}

// Indices outside the tome's gates: a portal list longer than the gates is cut with one error,
// and a gate index equal to the gate count is refused.
TEST_F(KitOcclusionTest, PortalIndicesOutsideTheGatesAreRefusedWithAMessage)
{
    Camera& camera = CorridorCamera(Vector3f(1, 0, 0));
    GameObject& extra = CreateGameObject("Extra door", "Transform", "OcclusionPortal", nullptr);
    SetPortals({0, m_Portal->GetInstanceID(), extra.QueryComponent<OcclusionPortal>()->GetInstanceID()});
    SetScene(0, 4, 0, 3);
    LogCapture log;
    GetRendererScene().CleanupPVSAndRequestRebuild();
    RendererScene::BeginCameraRender();
    RendererScene::EndCameraRender();
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(0u, log.Lines()[0].text.find("The occlusion culling settings of scene 30000000000000000000000000000000 list 3 "
                                           "portals from 0, past the 2 gates of their occlusion data; those outside are "
                                           "left out.\n"));
    EXPECT_EQ(1, m_Portal->GetPortalIndex());
    EXPECT_EQ(-1, extra.QueryComponent<OcclusionPortal>()->GetPortalIndex());
    log.Clear();
    GetRendererScene().SetOcclusionPortalEnabled(2, false);
    ASSERT_EQ(1u, log.Count());
    EXPECT_NE(std::string::npos, log.Lines()[0].text.find("Invalid portal index"));
    EXPECT_EQ(4u, Visible(camera).size());
    DestroyObjectHighLevel(&extra);
}

// Renderers behind a wall or a closed door hear no OnBecameVisible; closing the door tells those it
// hides at the next frame.
TEST_F(KitOcclusionTest, OnlyRenderersSeenThroughOpenDoorsHearThatTheyBecameVisible)
{
    ListenToVisibilityNotices();
    Camera& camera = CorridorCamera(Vector3f(1, 0, 0));
    auto frame = [&](int number) {
        s_NoticeFrame = number;
        RendererScene::NotifyInvisible();
        CullResults results;
        camera.Cull(results, 0);
    };
    frame(0);
    std::vector<VisibilityNotice> heard = s_Notices;
    std::sort(heard.begin(), heard.end());
    std::vector<VisibilityNotice> expected = {
        {m_Baked[0], true, 0}, {m_Baked[1], true, 0}, {m_Baked[2], true, 0}, {m_Dynamic, true, 0}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, heard);

    s_Notices.clear();
    m_Portal->SetIsOpen(false);
    frame(1);
    // The frame after a cull that left them out, its early update tells them.
    frame(2);
    heard = s_Notices;
    std::sort(heard.begin(), heard.end());
    expected = {{m_Baked[2], false, 2}, {m_Dynamic, false, 2}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, heard);
}

// Loading the data asset's tome again freed the old one while the renderer scene kept culling with
// it.
TEST_F(KitOcclusionTest, ANewTomeForTheDataDropsTheStaticPartBuiltFromTheOldOne)
{
    const Umbra::Tome* old = m_Data->GetUmbraTome();
    ASSERT_EQ(old, GetRendererScene().GetUmbraTome());
    m_Bake.objects.pop_back(); // the rebake leaves out the cube above door 2
    const std::vector<uint8_t> bytes = WriteOcclusionTome(m_Bake);
    m_Data->SetUmbraTome(bytes.data(), int(bytes.size()));
    ASSERT_NE(nullptr, m_Data->GetUmbraTome());
    EXPECT_EQ(nullptr, GetRendererScene().GetUmbraTome()) << "no longer the freed tome";
    EXPECT_EQ(0, GetRendererScene().GetStaticObjectCount());
    EXPECT_EQ(-1, m_Portal->GetPortalIndex());
    RendererScene::BeginCameraRender();
    RendererScene::EndCameraRender();
    EXPECT_EQ(m_Data->GetUmbraTome(), GetRendererScene().GetUmbraTome());
    EXPECT_EQ(3, GetRendererScene().GetStaticObjectCount());
    EXPECT_EQ(1, m_Portal->GetPortalIndex());
    Camera& camera = CorridorCamera(Vector3f(1, 0, 0));
    // The cube above door 2, dynamic now, is still out of the view through the door.
    EXPECT_EQ((std::set<int>{m_Baked[0], m_Baked[1], m_Baked[2], m_Dynamic}), Visible(camera));
    EXPECT_EQ(2, GetRendererScene().GetDynamicObjectCount());
}

// The sun's shadow casters meet the same answer: with door 2 closed the camera sees cells 0 and 1,
// and a cube behind the door casts into them only when the sun shines back towards the camera.
TEST_F(KitOcclusionTest, ASunsShadowCastersBehindAClosedDoorCountOnlyWhenTheirShadowsFallIntoSeenCells)
{
    Object* savedPlayer = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
    Object* savedQuality = GetManagerPtrFromContext(ManagerContext::kQualitySettings);
    auto* player =
        static_cast<PlayerSettings*>(Object::Produce(TypeOf<PlayerSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    player->Reset();
    auto* quality = static_cast<QualitySettings*>(
        Object::Produce(TypeOf<QualitySettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    quality->Reset();
    // Far enough that the planes keep the cube in cell 2 either way.
    quality->SetShadowDistance(50.0F);
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, player);
    SetManagerPtrInContext(ManagerContext::kQualitySettings, quality);
    Camera& camera = CorridorCamera(Vector3f(1, 0, 0));
    camera.SetFar(100.0F);
    camera.SetRenderingPath(kRenderPathForward);
    GameObject& sunObject = CreateGameObject("Sun", "Transform", "Light", nullptr);
    sunObject.SetSupportedMessagesDirty();
    Light& sun = *sunObject.QueryComponent<Light>();
    sun.SetLightType(kLightDirectional);
    sun.SetShadowType(1);
    m_Portal->SetIsOpen(false);
    for (const float towards : {1.0F, -1.0F})
    {
        SCOPED_TRACE(towards);
        // Shining along +x (away from the camera) or back along -x, a little downwards.
        sunObject.QueryComponentTransform()->SetRotation(
            FromToQuaternion(Vector3f(0, 0, 1), Normalize(Vector3f(towards, -0.1F, 0))));
        CullResults results;
        camera.Cull(results, 0);
        ASSERT_NE(nullptr, results.shadowedLights);
        ASSERT_EQ(1u, results.shadowedLights->lights.size());
        ShadowedLight& shadowed = *results.shadowedLights->lights[0];
        CompleteShadowCasterCulling(shadowed, results.rendererCullData);
        std::set<int> casters;
        for (int index : shadowed.visibleCasters.visible[kStaticSceneRenderers])
            casters.insert(GetRendererScene().GetNode(index).renderer->GetRendererInstanceID());
        EXPECT_EQ(1u, casters.count(m_Baked[1])) << "in a seen cell";
        EXPECT_EQ(towards < 0.0F ? 1u : 0u, casters.count(m_Baked[2])) << "cell 2, behind the closed door";
        // The dynamic cube in cell 2 goes through the same culler.
        std::set<int> dynamicCasters;
        for (int index : shadowed.visibleCasters.visible[kDynamicSceneRenderers])
            dynamicCasters.insert(GetRendererScene()
                                      .GetNode(index + GetRendererScene().GetStaticObjectCount())
                                      .renderer->GetRendererInstanceID());
        EXPECT_EQ(towards < 0.0F ? 1u : 0u, dynamicCasters.count(m_Dynamic)) << "the dynamic cube behind the door";
        EXPECT_NE(nullptr, shadowed.shadowCuller);
    }
    DestroyObjectHighLevel(&sunObject);
    SetManagerPtrInContext(ManagerContext::kPlayerSettings, savedPlayer);
    SetManagerPtrInContext(ManagerContext::kQualitySettings, savedQuality);
    DestroySingleObject(quality);
    DestroySingleObject(player);
}

// The portal query of a cull runs in jobs into the results' occlusion fence and the culling jobs
// wait for it: one job (fewer than three job threads) and six give the same static list in the same
// order, and a query that fails (a camera outside every cell) leaves occlusion off for that cull,
// whose static list is then the plane cull's.
TEST_F(KitOcclusionTest, OneQueryJobAndSixGiveOneStaticListAndAFailedQueryCullsByPlanes)
{
    const auto staticList = [](Camera& camera, bool& occlusion)
    {
        CullResults results;
        camera.Cull(results, 0);
        occlusion = results.cullingOutput.useUmbraOcclusionCulling;
        const IndexList& list = results.cullingOutput.visible[kStaticSceneRenderers];
        return std::vector<int>(list.begin(), list.end());
    };
    Camera& inside = CorridorCamera(Vector3f(1, 0, 0));
    Camera& outside = CorridorCamera(Vector3f(-5, 0, 0));
    const auto answers = [&]()
    {
        std::vector<std::vector<int>> all;
        for (const bool open : {true, false})
        {
            m_Portal->SetIsOpen(open);
            for (Camera* camera : {&inside, &outside})
            {
                bool occlusion = false;
                all.push_back(staticList(*camera, occlusion));
                all.back().push_back(occlusion ? 1 : 0);
            }
        }
        return all;
    };
    const bool hadQueue = JobQueueCreated();
    if (hadQueue)
        DestroyJobQueue();
    CreateJobQueue("Job", "Worker", 1);
    ASSERT_EQ(1, GetPortalQueryJobCount(SceneCullingParameters()));
    const std::vector<std::vector<int>> one = answers();
    DestroyJobQueue();
    CreateJobQueue("Job", "Worker", 4);
    ASSERT_EQ(kPortalQueryJobCount, GetPortalQueryJobCount(SceneCullingParameters()));
    const std::vector<std::vector<int>> six = answers();
    DestroyJobQueue();
    if (hadQueue)
        CreateJobSystem();
    EXPECT_EQ(one, six);
    // Door 2 open, then closed, from inside; the outside camera's query fails either way and its
    // list is every static node inside its planes.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 1}), one[0]);
    EXPECT_EQ((std::vector<int>{0, 1, 1}), one[2]);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 0}), one[1]);
    EXPECT_EQ(one[1], one[3]);
}
