// The projector component: its registration queue, value clamping, matrices, the node it builds
// over the renderers in its frustum, the node's draws and its stored form (broken records too).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Cameras/Tests/RecordingShaderServices.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Tests/Support/RecordingTestDevice.h"
#include "Runtime/Lighting/Projector.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialShaderServices.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Tests/Support/AddressSpaceCeiling.h"

namespace
{
// What the projector node did: "apply <pass>" and "draw <node> sub <sub-mesh> uv (<u> <v>)", the
// last being where the built-in projector matrix puts the node's local origin.
std::vector<std::string> s_ProjectorLog;
// Handed out by address from the recording apply callback, so it needs static lifetime. Its
// content is irrelevant, as ProjectorLogDraw ignores the channels it gets.
ChannelAssigns s_ProjectorChannels;

// Reads the value the current device holds at the moment of the call, so a matrix set for one draw
// has to be read during that draw.
Matrix4x4f BuiltinMatrix(const char* name)
{
    int index = -1;
    EXPECT_TRUE(IsMatrixBuiltinParam(name, &index)) << name;
    return GetGfxDevice().GetBuiltinParamValues().GetMatrixParam(index);
}

// The point through the matrix, divided by w.
Vector3f Project(const Matrix4x4f& m, const Vector3f& p)
{
    // One dot product per row, with p extended by a fourth coordinate of 1 so that the translation
    // column counts. The result needs a w other than 0; under a perspective matrix w grows with
    // depth, so points on the projector's own plane are out.
    float h[4];
    for (int r = 0; r < 4; ++r)
        h[r] = m.Get(r, 0) * p.x + m.Get(r, 1) * p.y + m.Get(r, 2) * p.z + m.Get(r, 3);
    return Vector3f(h[0] / h[3], h[1] / h[3], h[2] / h[3]);
}

// Stands in for a renderer's draw callback. The log line is built from the builtin matrix as it
// stands during the call, which ties each draw to the matrix set for that very node.
void ProjectorLogDraw(RenderNodeQueue&, uint32_t nodeIndex, const ChannelAssigns&, int subMesh)
{
    const Vector3f uv = Project(BuiltinMatrix("tavlo_Projector"), Vector3f(0, 0, 0));
    char text[96];
    // Adding 0.0f turns a negative zero into a positive one, so the text never reads "-0", and
    // three significant digits hide float rounding: 0.7500001 prints as 0.75.
    snprintf(text, sizeof(text), "draw %u sub %d uv (%.3g %.3g)", nodeIndex, subMesh, uv.x + 0.0f, uv.y + 0.0f);
    s_ProjectorLog.push_back(text);
}

// Keeps the world and view matrices it is given, so that their restoring shows.
// The projector draws read back the matrices they set.
using ProjectorTestDevice = TestNullDevice;

// Joins the log with a newline after each entry, so one string comparison checks the content, the
// number and the order of applies and draws.
std::string ProjectorLogText()
{
    std::string text;
    for (const std::string& line : s_ProjectorLog)
        text += line + "\n";
    return text;
}

// Starts from the shared recording services and overrides two of them: applying a pass, which now
// logs its name, and the check for missing state properties, which answers no for every pass.
MaterialShaderServices ProjectorServices()
{
    MaterialShaderServices services = CameraTesting::RecordingShaderServices(
        [](Lumivex::Pass& pass, uint32_t, const ShaderPropertySheet&, ShaderPassContext&, Shader*, int,
           Lumivex::GrabPasses*, MaterialSubPrograms*) -> const ChannelAssigns*
        {
            s_ProjectorLog.push_back("apply " + std::string(pass.GetName().c_str()));
            return &s_ProjectorChannels;
        });
    services.hasStatePropertyMissing = [](const Lumivex::Pass&) { return false; };
    return services;
}

} // namespace

// Fixture that swaps the global shader services and graphics device for recording ones during a
// test, and owns the objects, queue and material slots the tests build. Tests add renderer nodes
// first and then call Prepare, which places the projector's node behind them.
class ProjectorTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        // The setter returns the services that were in force, which TearDown puts back.
        m_SavedServices = SetMaterialShaderServices(ProjectorServices());
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        s_ProjectorLog.clear();
    }
    // Undoes the set-up in an order that matters: the queue goes first because its projector node
    // holds a reference to material data, then the objects, then the base fixture. The device and
    // services are restored last, so all the destruction before still runs against the test ones.
    void TearDown() override
    {
        m_Queue.Cleanup();
        GetRenderManager().SetCurrentCamera(nullptr);
        // Newest first, so a material is destroyed before the shader it was made with.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        m_Objects.clear();
        CameraFixture::TearDown();
        CameraTesting::ReleaseRecordingShaderDefaults();
        SetGfxDevice(m_SavedDevice);
        SetMaterialShaderServices(m_SavedServices);
    }
    // The object belongs to m_Objects from here on and is destroyed in TearDown; a test must not
    // destroy it itself. The cast is unchecked and relies on Produce giving an object of the type
    // asked for.
    template<class T>
    T* New()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemDefault, kCreateObjectDefault));
        m_Objects.push_back(object);
        return object;
    }
    // A shader of one sub-shader with the named passes; ignoreProjector tags it so.
    Shader* NewShader(const std::vector<const char*>& passes, bool ignoreProjector = false)
    {
        Shader* shader = New<Shader>();
        shader->GetParsedForm()->m_Name = "Test/Projector";
        Lumivex::SerializedSubShader subShader;
        for (const char* name : passes)
        {
            Lumivex::SerializedPass pass;
            // Bits 1 and 2 match the two entries of m_Programs filled below, each with a single
            // sub-program.
            pass.m_ProgramMask = (1u << 1) | (1u << 2);
            pass.m_Programs[1].m_SubPrograms.resize(1);
            pass.m_Programs[2].m_SubPrograms.resize(1);
            pass.m_State.m_Name = name;
            subShader.m_Passes.push_back(pass);
        }
        if (ignoreProjector)
            subShader.m_Tags.tags[shadertag::GetShaderTagID("IgnoreProjector")] = shadertag::GetShaderTagID("True");
        // The sub-shader goes in only once its passes and tags are complete, and CreateAndPostLoad
        // runs after that because it works from the filled parsed form.
        shader->GetParsedForm()->m_SubShaders.push_back(subShader);
        shader->CreateAndPostLoad();
        return shader;
    }
    // With the default queue of -1 the material sets no queue of its own; the registration test
    // shows such a projector landing at 2501.
    Material* NewMaterial(Shader* shader, int queue = -1)
    {
        Material* material = New<Material>();
        material->SetShader(shader);
        material->SetCustomRenderQueue(queue);
        return material;
    }
    // The component is enabled and already registered with the render manager on return, before it
    // has a material. The game object goes into the base fixture's list, not into m_Objects.
    Projector& MakeProjector(uint32_t layer = 0)
    {
        GameObject& go = CreateGameObject("Projector", "Transform", "Projector", nullptr);
        m_GameObjects.push_back(&go);
        go.SetLayer(int(layer));
        return *go.QueryComponent<Projector>();
    }
    // A renderer node with the bounds, layer and material slots, drawn by ProjectorLogDraw.
    void AddNode(const Vector3f& centre, uint32_t layer, std::vector<RenderNodeMaterial> slots = {{0, -1}})
    {
        const uint32_t index = m_Queue.GetNodeCount();
        // The node array and the node count are separate, so both have to grow; the new node takes
        // the old count as its index.
        m_Queue.GetNodes().resize_initialized(index + 1, RenderNode());
        m_Queue.SetNodeCount(index + 1);
        // The node points at the inner vector's buffer. When m_Slots grows, the inner vectors are
        // moved and keep their buffers, so the pointers of earlier nodes stay valid. Clearing
        // m_Slots ends that, so the queue must be cleaned up first.
        m_Slots.push_back(std::move(slots));
        RenderNode& node = m_Queue.GetNode(index);
        node.layer = layer;
        node.materialCount = int(m_Slots.back().size());
        node.materials = m_Slots.back().data();
        node.renderCallback = &ProjectorLogDraw;
        // The second argument is the half size, so the bounds are a unit cube: a centre at x = 1.3
        // spans 0.8 to 1.8. Bounds decide whether the node is hit, while the world matrix set next
        // decides the logged uv.
        node.rendererData.m_TransformInfo.worldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
        node.rendererData.m_TransformInfo.worldMatrix.SetTranslate(centre);
    }
    // Builds the projector's node after the renderer nodes; the affected indices, or "none".
    std::string Prepare(Projector& projector, int renderQueue = 2501)
    {
        // The projector's node sits directly behind the renderer nodes, at the index equal to
        // their count.
        const uint32_t at = m_Queue.GetNodeCount();
        m_Queue.GetNodes().resize_initialized(at + 1, RenderNode());
        // Draws its pages from the queue's own allocator, so the node's data is still there when a
        // test renders the node after this method has returned.
        PerThreadPageAllocator allocator(m_Queue.GetPageAllocator());
        if (!Projector::PrepareRenderNode(renderQueue, at, projector, m_Queue, allocator))
        {
            // Takes the unused slot away again, so that after a refusal the array matches the
            // count and a test can go on adding nodes or call Prepare once more.
            m_Queue.GetNodes().resize_initialized(at, RenderNode());
            return "none";
        }
        // Projector nodes are counted apart from renderer nodes; GetNodeCount stays as it was.
        m_Queue.SetProjectorNodeCount(1);
        const RenderNode& node = m_Queue.GetNode(at);
        EXPECT_EQ(kRenderNodeSelfDrawn, node.nodeKind);
        // For a projector's node the layer field carries the render queue, not an object layer.
        EXPECT_EQ(uint32_t(renderQueue), node.layer);
        EXPECT_EQ(&Projector_Render, node.selfRenderCallback);
        EXPECT_EQ(&Projector_Cleanup, node.cleanupCallback);
        const auto* data = static_cast<const ProjectorNodeData*>(node.customData);
        std::string text;
        for (int32_t i = 0; i < data->nodeCount; ++i)
            text += (i == 0 ? "" : " ") + std::to_string(data->nodeIndices[i]);
        return text;
    }
    // Prepare passes no camera on, so tests that build a node call this first to give the manager
    // one to check layers and replacement shaders against.
    Camera& CurrentCamera()
    {
        Camera& camera = MakeCamera();
        GetRenderManager().SetCurrentCamera(&camera);
        return camera;
    }

    // The global device pointer refers to this member while a test runs, so TearDown must swap it
    // out before the fixture goes away.
    ProjectorTestDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    MaterialShaderServices m_SavedServices;
    RenderNodeQueue m_Queue{kMemDefault};
    // Backing store for the material pointers in the queue's nodes.
    std::vector<std::vector<RenderNodeMaterial>> m_Slots;
    // Objects in order of creation, which TearDown walks backwards.
    std::vector<Object*> m_Objects;
};

namespace
{
// Returns the queue the projector is registered under, or -1 if it has no entry. It scans the
// whole list instead of stopping at the first match, so that a stale entry left behind by a second
// registration is caught too.
int RegisteredQueue(const Projector& projector)
{
    int found = -1, entries = 0;
    for (const auto& entry : GetRenderManager().GetCameraProjectors())
        if (entry.second == &projector)
        {
            found = entry.first;
            ++entries;
        }
    EXPECT_LE(entries, 1);
    return found;
}
} // namespace

// The material's queue orders the projector; queue 2000 and a missing material mean 2501. A change
// of material shows at the next registration, which replaces the old entry; disabling removes it.
TEST_F(ProjectorTest, EnabledProjectorsRegisterUnderTheirMaterialsQueue)
{
    Shader* shader = NewShader({"Project"});
    Projector& projector = MakeProjector();
    EXPECT_EQ(2501, RegisteredQueue(projector)) << "no material";
    // Only 2000 is swapped for 2501; it is not a lower bound, as 1000 is kept.
    const struct
    {
        int materialQueue;
        int registered;
    } kCases[] = {{2000, 2501}, {2999, 2999}, {1000, 1000}, {2501, 2501}, {-1, 2501}};
    for (const auto& c : kCases)
    {
        projector.m_Material = NewMaterial(shader, c.materialQueue);
        projector.AddToManager();
        EXPECT_EQ(c.registered, RegisteredQueue(projector)) << c.materialQueue;
    }
    projector.m_Material = PPtr<Material>(123456789); // resolves to nothing
    projector.AddToManager();
    EXPECT_EQ(2501, RegisteredQueue(projector));
    projector.SetEnabled(false);
    EXPECT_EQ(-1, RegisteredQueue(projector));
}

TEST_F(ProjectorTest, TheConsistencyCheckKeepsPlanesApartAndExtentsAwayFromZero)
{
    const struct
    {
        bool orthographic;
        float nearPlane, farPlane, fieldOfView;
        float expectNear, expectFar, expectFieldOfView;
    } kCases[] = {
        {true, 5.0f, 5.0f, 60.0f, 5.0f, 5.01f, 60.0f},   {true, 5.0f, 4.995f, 60.0f, 5.0f, 4.99f, 60.0f},
        {true, -3.0f, 2.0f, 60.0f, -3.0f, 2.0f, 60.0f},  {false, 0.0f, 0.0f, 0.0f, 0.01f, 0.02f, 1e-8f},
        {false, 1.0f, 0.5f, -0.0f, 1.0f, 1.01f, 1e-8f},  {false, 0.3f, 50.0f, -1e-9f, 0.3f, 50.0f, -1e-8f},
        {false, 0.3f, 50.0f, -45.0f, 0.3f, 50.0f, -45.0f},
    };
    Projector& projector = MakeProjector();
    // One projector serves all rows, so every field the check may alter is written again for each.
    for (const auto& c : kCases)
    {
        projector.m_Orthographic = c.orthographic;
        projector.m_NearClipPlane = c.nearPlane;
        projector.m_FarClipPlane = c.farPlane;
        projector.m_FieldOfView = c.fieldOfView;
        projector.m_AspectRatio = 0.0f;
        projector.m_OrthographicSize = std::nanf("");
        projector.CheckConsistency();
        // The planes come from float sums such as 5 + 0.01 and are compared with a tolerance; the
        // replacement values below are constants and must match exactly.
        EXPECT_FLOAT_EQ(c.expectNear, projector.m_NearClipPlane) << c.nearPlane << " " << c.farPlane;
        EXPECT_FLOAT_EQ(c.expectFar, projector.m_FarClipPlane) << c.nearPlane << " " << c.farPlane;
        EXPECT_EQ(c.expectFieldOfView, projector.m_FieldOfView) << c.fieldOfView;
        EXPECT_EQ(1e-8f, projector.m_AspectRatio);
        EXPECT_TRUE(std::isnan(projector.m_OrthographicSize)) << "a NaN is left alone";
    }
}

// The three matrices, for a projector at (1, 2, 3) looking along +z: texture space spans the
// frustum's cross-section from 0 to 1, distance is the depth over far, and clip depth runs from 0
// at near to 1 at far; the frustum matrix is the projector-to-perspective one.
TEST_F(ProjectorTest, SettingsMapTheFrustumToTextureDistanceAndClipSpace)
{
    // Three passes, to give passCount a value to show. The material is passed to
    // SetupProjectorSettings directly and never assigned to the projector.
    Material* material = NewMaterial(NewShader({"A", "B", "C"}));
    Projector& projector = MakeProjector();
    projector.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(1, 2, 3));
    for (const bool orthographic : {true, false})
    {
        projector.m_Orthographic = orthographic;
        projector.m_OrthographicSize = 2.0f;
        projector.m_FieldOfView = 90.0f;
        projector.m_AspectRatio = 2.0f;
        projector.m_NearClipPlane = 1.0f;
        projector.m_FarClipPlane = 5.0f;
        ProjectorRenderSettings settings;
        projector.SetupProjectorSettings(*material, settings);
        EXPECT_EQ(material, settings.material);
        EXPECT_EQ(0u, settings.subShaderIndex);
        EXPECT_EQ(3u, settings.passCount);
        // At depth 2 the cross-section's half height is 2 either way (size 2; tan 45 · 2).
        const float depth = 2.0f;
        // With an aspect of 2 the half width at this depth is 4, so the corner is 4 to the right
        // and 2 up from the axis and maps to (1, 1); the opposite corner maps to (0, 0).
        const Vector3f corner = Project(settings.projectorMatrix, Vector3f(1 + 4, 2 + 2, 3 + depth));
        const Vector3f centre = Project(settings.projectorMatrix, Vector3f(1, 2, 3 + depth));
        const Vector3f opposite = Project(settings.projectorMatrix, Vector3f(1 - 4, 2 - 2, 3 + depth));
        EXPECT_NEAR(1.0f, corner.x, 1e-5f) << orthographic;
        EXPECT_NEAR(1.0f, corner.y, 1e-5f) << orthographic;
        EXPECT_NEAR(0.5f, centre.x, 1e-5f) << orthographic;
        EXPECT_NEAR(0.5f, centre.y, 1e-5f) << orthographic;
        EXPECT_NEAR(0.0f, opposite.x, 1e-5f) << orthographic;
        EXPECT_NEAR(0.0f, opposite.y, 1e-5f) << orthographic;
        EXPECT_NEAR(depth / 5.0f, settings.distanceMatrix.MultiplyPoint3(Vector3f(1, 2, 3 + depth)).x, 1e-6f);
        EXPECT_NEAR(0.0f, settings.clipMatrix.MultiplyPoint3(Vector3f(1, 2, 3 + 1.0f)).x, 1e-6f);
        EXPECT_NEAR(1.0f, settings.clipMatrix.MultiplyPoint3(Vector3f(1, 2, 3 + 5.0f)).x, 1e-6f);
        const Matrix4x4f frustum = projector.GetProjectorToPerspectiveMatrix();
        for (int i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(frustum.m_Data[i], settings.frustumMatrix.m_Data[i]) << i;
        // In front of near and beyond far lie outside the clip volume.
        EXPECT_GT(Project(settings.frustumMatrix, Vector3f(1, 2, 3 + 6.0f)).z, 1.0f) << orthographic;
        // With near 1 and far 5, depth 0.5 gives (2 · 0.5 - 6) / 4 = -1.25 in the orthographic
        // case and 1.5 - 2.5 / 0.5 = -3.5 in perspective, both below the clip range of -1 to 1.
        EXPECT_LT(Project(settings.frustumMatrix, Vector3f(1, 2, 3 + 0.5f)).z, -1.0f) << orthographic;
    }
}

// The node takes the renderer nodes whose bounds touch the frustum and whose layer is not ignored,
// in queue order; none is made without a material, for a camera that does not see the projector's
// layer or that draws with a replacement shader, or when nothing is hit.
TEST_F(ProjectorTest, TheNodeCoversTheRenderersInsideTheFrustumOffTheIgnoredLayers)
{
    Camera& camera = CurrentCamera();
    Projector& projector = MakeProjector(4);
    projector.m_Orthographic = true;
    projector.m_OrthographicSize = 1.0f;
    projector.m_NearClipPlane = 0.1f;
    projector.m_FarClipPlane = 10.0f;
    // Bit n of the mask leaves out layer n, here layer 3.
    projector.m_IgnoreLayers = 1u << 3;
    EXPECT_EQ("none", Prepare(projector)) << "no material";
    projector.m_Material = NewMaterial(NewShader({"Project"}));

    AddNode(Vector3f(0, 0, 5), 0);     // 0: inside
    AddNode(Vector3f(0, 0, 5), 3);     // 1: inside, ignored layer
    AddNode(Vector3f(50, 0, 5), 0);    // 2: beside
    AddNode(Vector3f(0, 0, -5), 0);    // 3: behind
    AddNode(Vector3f(1.3f, 0, 9.8f), 35); // 4: a corner inside; layer 35 is layer 3 mod 32
    AddNode(Vector3f(1.3f, 1.3f, 10.3f), 2); // 5: a corner inside
    // Node 5 spans 9.8 to 10.8 in depth and 0.8 to 1.8 in height, so only a corner reaches into
    // the volume, which ends at depth 10 and height 1. That is enough to be taken.
    EXPECT_EQ("0 5", Prepare(projector, 2600));
    // Has to come before m_Slots is cleared, as the nodes point into it. The node count starts
    // from 0 again afterwards.
    m_Queue.Cleanup();

    m_Slots.clear();
    AddNode(Vector3f(0, 0, -5), 0);
    EXPECT_EQ("none", Prepare(projector)) << "nothing inside";
    // This node, index 1, would be hit, so the refusals that follow come from the camera alone.
    AddNode(Vector3f(0, 0, 5), 0);
    // Clears only bit 4, the projector's layer; the renderer nodes on layer 0 stay visible to the
    // camera.
    camera.SetCullingMask(~(1u << 4));
    EXPECT_EQ("none", Prepare(projector)) << "the camera does not see the projector";
    camera.SetCullingMask(~0u);
    camera.SetReplacementShader(NewShader({"Replace"}), "");
    EXPECT_EQ("none", Prepare(projector)) << "replacement shader";
    camera.SetReplacementShader(nullptr, "");
    // With both obstacles gone the same queue yields a node, so the refused calls left nothing
    // behind.
    EXPECT_EQ("1", Prepare(projector));
}

// The node draws each affected renderer with every pass of the projector material, its material
// slots mapped onto its sub-meshes (the last one repeated), skipping slots whose shader ignores
// projectors; the projector matrix is the node's own, and the device's view and world matrices
// are as before afterwards. Its clean-up drops the material data reference it took.
TEST_F(ProjectorTest, TheNodeDrawsTheRenderersWithEachProjectorPassAndCleansUp)
{
    CurrentCamera();
    Projector& projector = MakeProjector();
    projector.m_Orthographic = true;
    projector.m_OrthographicSize = 2.0f;
    Material* material = NewMaterial(NewShader({"First", "Second"}));
    projector.m_Material = material;
    Material* plain = NewMaterial(NewShader({"Own"}));
    Material* ignoring = NewMaterial(NewShader({"Own"}, true));
    // Three slots over two sub-meshes; the middle one's shader ignores projectors.
    AddNode(Vector3f(1, 0, 5), 0,
            {{plain->GetInstanceID(), -1}, {ignoring->GetInstanceID(), -1}, {plain->GetInstanceID(), -1}});
    // Slot i draws sub-mesh min(i, 1) here: slot 0 takes sub-mesh 0, slot 1 would take sub-mesh 1
    // but is skipped for its shader, and slot 2 repeats sub-mesh 1. That makes two draws per pass.
    m_Queue.GetNode(0).rendererData.m_StaticBatchInfo.firstSubMesh = 0;
    m_Queue.GetNode(0).rendererData.m_StaticBatchInfo.subMeshCount = 2;
    // Its one slot names no material, which does not keep it from being drawn.
    AddNode(Vector3f(-1, 0, 5), 0);
    ASSERT_EQ("0 1", Prepare(projector));
    const SharedMaterialData* shared = material->GetSharedMaterialData();
    ASSERT_NE(nullptr, shared);
    // Counted after Prepare, so it includes the node's reference. The material holds its own,
    // which keeps the data alive for the check after the clean-up.
    const uint32_t references = shared->GetRefCount();

    Matrix4x4f view;
    // Neither matrix is the identity and the two differ, so a reset to defaults or a mix-up of
    // them would show.
    view.SetTranslate(Vector3f(7, 8, 9));
    Matrix4x4f world;
    world.SetScale(Vector3f(2, 3, 4));
    m_Device.SetViewMatrix(view);
    m_Device.SetWorldMatrix(world);
    // Index 2 is the projector's node, behind the two renderers. The expected log has renderers
    // outermost, then passes, then slots, so the passes are applied anew for the second renderer.
    Projector_Render(m_Queue, 2, GetDefaultPassContext());
    // Node 0's origin is 1 to the right of the projector axis: u = 0.5 + 1 / (2 · 2).
    EXPECT_EQ("apply First\ndraw 0 sub 0 uv (0.75 0.5)\ndraw 0 sub 1 uv (0.75 0.5)\n"
              "apply Second\ndraw 0 sub 0 uv (0.75 0.5)\ndraw 0 sub 1 uv (0.75 0.5)\n"
              "apply First\ndraw 1 sub 0 uv (0.25 0.5)\napply Second\ndraw 1 sub 0 uv (0.25 0.5)\n",
              ProjectorLogText());
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(view.m_Data[i], m_Device.GetViewMatrix().m_Data[i]) << i;
        EXPECT_EQ(world.m_Data[i], m_Device.GetWorldMatrix().m_Data[i]) << i;
    }
    m_Queue.Cleanup();
    EXPECT_EQ(references - 1, shared->GetRefCount());
}

namespace
{
// Field values for a hand-built record. They differ from one another, so two swapped fields would
// show, and the mask has bit 5 clear.
struct StoredProjector
{
    float nearPlane = 0.5f, farPlane = 40.0f, fieldOfView = 35.0f, aspect = 1.5f;
    uint8_t orthographic = 1;
    float size = 6.0f;
    uint32_t ignore = 0x00F0000Fu;
};

// Lays the record out by hand, 56 bytes in the machine's byte order: the near plane starts at 16,
// the orthographic flag at 32, the material at 40 and the mask at 52. Both object references are
// null, 12 bytes each.
std::vector<uint8_t> StoredProjectorBytes(const StoredProjector& p)
{
    std::vector<uint8_t> b;
    auto put = [&b](const void* v, size_t n) { b.insert(b.end(), static_cast<const uint8_t*>(v), static_cast<const uint8_t*>(v) + n); };
    // Pads with zeros to a multiple of 4; a one-byte flag is followed by three such bytes.
    auto align = [&b] { while (b.size() % 4 != 0) b.push_back(0); };
    const int32_t zero32 = 0;
    const int64_t zero64 = 0;
    const uint8_t enabled = 1;
    put(&zero32, 4); put(&zero64, 8); // m_GameObject
    put(&enabled, 1); align();        // m_Enabled
    put(&p.nearPlane, 4); put(&p.farPlane, 4); put(&p.fieldOfView, 4); put(&p.aspect, 4);
    put(&p.orthographic, 1); align();
    put(&p.size, 4);
    put(&zero32, 4); put(&zero64, 8); // m_Material
    put(&p.ignore, 4);
    return b;
}

// Looks at the root's direct children only. A name that is not there gives a null iterator, so
// callers that use the node at once must ask for an existing field.
TypeTreeIterator FindProjectorField(const TypeTree& tree, const char* name)
{
    for (TypeTreeIterator it = tree.Root().Children(); !it.IsNull(); it = it.Next())
        if (strcmp(it.Name(), name) == 0)
            return it;
    return TypeTreeIterator();
}
} // namespace

class ProjectorStoredFormTest : public ProjectorTest
{
protected:
    // A projector without a game object, which fits the null reference in the stored record. Reset
    // gives the fields their defaults before anything is read into them.
    Projector& Loose()
    {
        auto* projector =
            static_cast<Projector*>(Object::Produce(TypeOf<Projector>(), 0, kMemBaseObject, kCreateObjectDefault));
        projector->Reset();
        m_Objects.push_back(projector);
        return *projector;
    }
    // Exact comparison is right for the floats, since reading copies them without arithmetic.
    static void ExpectHolds(const Projector& projector, const StoredProjector& p)
    {
        EXPECT_EQ(p.nearPlane, projector.m_NearClipPlane);
        EXPECT_EQ(p.farPlane, projector.m_FarClipPlane);
        EXPECT_EQ(p.fieldOfView, projector.m_FieldOfView);
        EXPECT_EQ(p.aspect, projector.m_AspectRatio);
        EXPECT_EQ(p.orthographic != 0, projector.m_Orthographic);
        EXPECT_EQ(p.size, projector.m_OrthographicSize);
        EXPECT_EQ(p.ignore, projector.m_IgnoreLayers);
    }
};

TEST_F(ProjectorStoredFormTest, TheStoredFormReadsStreamedAndByTreeIncludingTheOldNames)
{
    const StoredProjector stored;
    const std::vector<uint8_t> bytes = StoredProjectorBytes(stored);
    Projector& streamed = Loose();
    size_t consumed = 0;
    ASSERT_TRUE(TransferTest::Read<false>(streamed, bytes, kNoTransferInstructionFlags, &consumed));
    // All bytes must be used up; a field read too short or left out would otherwise go unnoticed
    // at the end of the record.
    EXPECT_EQ(bytes.size(), consumed);
    ExpectHolds(streamed, stored);
    // Writing has to give the same bytes back, padding included.
    EXPECT_EQ(bytes, TransferTest::Write(streamed));

    TypeTree tree;
    GenerateTypeTree(streamed, tree, kNoTransferInstructionFlags);
    EXPECT_EQ(2, tree.Root().GetNode()->m_Version);
    EXPECT_EQ(2, FindProjectorField(tree, "m_IgnoreLayers").GetNode()->m_Version);
    Projector& safe = Loose();
    ASSERT_TRUE(TransferTest::SafeReadObject(safe, tree, bytes));
    ExpectHolds(safe, stored);

    // Older data names two fields differently; a version-1 mask with bit 5 covers layers 16-31.
    TypeTree old;
    GenerateTypeTree(streamed, old, kNoTransferInstructionFlags);
    // Only names and a version change in the tree, not the layout, so the same byte builder still
    // serves for the older form.
    old.AssignNameString(FindProjectorField(old, "m_Orthographic"), "m_IsOrthoGraphic");
    old.AssignNameString(FindProjectorField(old, "m_OrthographicSize"), "m_OrthoGraphicSize");
    old.NodeOf(FindProjectorField(old, "m_IgnoreLayers")).m_Version = 1;
    for (const uint32_t mask : {0x20u, 0x10u})
    {
        StoredProjector s;
        s.ignore = mask;
        Projector& renamed = Loose();
        ASSERT_TRUE(TransferTest::SafeReadObject(renamed, old, StoredProjectorBytes(s)));
        // Bit 5 brings in the upper half: 0x20 | 0xFFFF0000 = 0xFFFF0020. Without it, 0x10 passes
        // through unchanged.
        s.ignore = mask == 0x20u ? 0xFFFF0020u : 0x10u;
        ExpectHolds(renamed, s);
    }
}

TEST_F(ProjectorStoredFormTest, BrokenStoredRecordsAreRefusedWithinAnAllocationCeiling)
{
    const std::vector<uint8_t> full = StoredProjectorBytes(StoredProjector());
    Projector& sample = Loose();
    TypeTree tree;
    GenerateTypeTree(sample, tree, kNoTransferInstructionFlags);
    TypeTree lying;
    GenerateTypeTree(sample, lying, kNoTransferInstructionFlags);
    // Claims almost 2 GiB for the material reference, far above the 64 MiB ceiling, so a reader
    // that allocated by the stated size would fail.
    lying.NodeOf(FindProjectorField(lying, "m_Material")).m_ByteSize = 0x7FFFFFF0;
    const int result = RunUnderAddressSpaceCeiling(64u << 20, [&] {
        // The cuts fall at an empty record, inside the first reference, one byte into the near
        // plane, inside the aspect ratio, one byte short of the material's end and one byte short
        // of the whole.
        for (const size_t keep : {size_t(0), size_t(3), size_t(17), size_t(30), full.size() - 5, full.size() - 1})
        {
            const std::vector<uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(keep));
            // Either reader accepting a cut record is a failure. The code returned tells which cut
            // it was, 18 for 17 bytes kept, and stays apart from 250, which stands for the lying
            // tree being accepted.
            if (TransferTest::Read<false>(Loose(), cut) || TransferTest::SafeReadObject(Loose(), tree, cut))
                return int(1 + keep % 200);
        }
        return TransferTest::SafeReadObject(Loose(), lying, full) ? 250 : 0;
    });
    // -1 means the ceiling could not be set up, so the test is skipped rather than failed.
    if (result == -1)
        GTEST_SKIP() << "no address-space ceiling here";
    EXPECT_EQ(0, result);
}
