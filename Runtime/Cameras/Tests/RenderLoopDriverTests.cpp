// The render loop driver: the order of a camera render's stages per rendering path, the fog of
// deferred leftovers, the late depth passes, and the draw items of a replacement-shader view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Cameras/RenderLoop.h"
#include "Runtime/Cameras/RenderLoopStages.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Cameras/ShadowMapCache.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Tests/Support/RecordingTestDevice.h"
#include "Runtime/Lighting/SharedRendererScene.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
// One log shared by the stage stubs, the device overrides and the render function below. The stage
// hooks are set as plain function addresses and get no fixture pointer, so the log sits at
// namespace scope. The order of its entries is what the tests check.
std::vector<std::string> s_DriverLog;
// The camera whose matrices the device compares projections with. While it is null, projection
// changes reach the base device but are not logged. TearDown clears it so that no later call
// compares against a finished test's camera.
const Camera* s_DriverCamera = nullptr;
// The texture that the deferred and prepass stubs hand out. SetUp resets it to null, so a test
// that wants a real depth texture has to set it after SetUp.
RenderTexture* s_DriverDepthTexture = nullptr;

// False and zero arguments add no words, so expected strings name just what is set: (true, true,
// false, 128) gives "opaque nobatch flags 128", and (false, false, false, 0) gives "transparent".
std::string DriverFlags(bool opaque, bool noBatching, bool clear, int flags)
{
    std::string text = opaque ? "opaque" : "transparent";
    if (noBatching)
        text += " nobatch";
    if (clear)
        text += " clear";
    if (flags != 0)
        text += " flags " + std::to_string(flags);
    return text;
}

// Fog is read from the render settings at the moment of the call. That makes a temporary switch
// visible in the log even when the settings are back to normal by the time the driver returns.
void DriverForward(RenderLoopContext&, RenderObjectList& objects, const CullResults&, bool opaque,
                   bool noBatching, bool clear, int flags)
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    s_DriverLog.push_back("forward " + DriverFlags(opaque, noBatching, clear, flags) + " items " +
                          std::to_string(objects.size()) +
                          (settings != nullptr && settings->GetUseFog() ? " fog" : ""));
}

// Shared body of the two deferred-style stubs, which differ just in the logged name. With two
// objects it logs "items 2" and leaves one, so the forward pass that follows reports "items 1";
// with no objects nothing is left over.
void DriverDeferredLoop(const char* name, RenderObjectList& objects, RenderObjectList& remaining, RenderTexture*& depth,
                        bool& depthFlag)
{
    s_DriverLog.push_back(std::string(name) + " items " + std::to_string(objects.size()));
    // Leaves the last item over for the forward pass and hands out a depth texture.
    if (!objects.empty())
        remaining.push_back(objects[objects.size() - 1]);
    // The flag is raised even when the texture is null, so in tests that set no texture the driver
    // gets true together with a null depth.
    depth = s_DriverDepthTexture;
    depthFlag = true;
}

void DriverDeferred(RenderLoopContext&, RenderObjectList& objects, RenderObjectList& remaining, const CullResults&,
                    RenderTexture*& depth, RenderTexture*&, bool& depthFlag)
{
    DriverDeferredLoop("deferred", objects, remaining, depth, depthFlag);
}

void DriverPrePass(RenderLoopContext&, RenderObjectList& objects, RenderObjectList& remaining, const CullResults&,
                   RenderTexture*& depth, RenderTexture*&, bool& depthFlag)
{
    DriverDeferredLoop("prepass", objects, remaining, depth, depthFlag);
}

void DriverMotionVectors(RenderLoopContext&)
{
    s_DriverLog.push_back("motion vectors");
}

void DriverDepthPass(const RenderObjectList& objects, SharedRendererScene*, const ShaderReplaceData&, bool,
                     ShaderPassContext&)
{
    s_DriverLog.push_back("depth items " + std::to_string(objects.size()));
}

void DriverSkybox(Material*, Camera&)
{
    s_DriverLog.push_back("skybox");
}

void DriverCameraEvent(Camera&, int event, ShaderPassContext&)
{
    s_DriverLog.push_back("event " + std::to_string(event));
}

// The comparison is exact, with no tolerance: a matrix that differs by rounding in a single
// element counts as a different one. This suits matrices that are passed on unchanged from the
// camera to the device.
bool SameDriverMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (a.GetPtr()[i] != b.GetPtr()[i])
            return false;
    return true;
}

// Logs the few state changes whose place among the stages matters. Device calls that are not
// overridden here behave as in the base class and leave no trace in the log.
class DriverRecordingDevice : public TestNullDevice
{
public:
    // Answers true so that the restore can be recognised: the "wireframe on" at the end of a run
    // is this value being put back. The query is logged too, and it is the first entry of each
    // run.
    bool GetWireframe() const override
    {
        s_DriverLog.push_back("get wireframe");
        return true;
    }
    void SetWireframe(bool on) override { s_DriverLog.push_back(std::string("wireframe ") + (on ? "on" : "off")); }
    void SetSRGBWrite(bool on) override { s_DriverLog.push_back(std::string("srgb ") + (on ? "on" : "off")); }
    // The base call comes first so that the device still holds the matrix it was given. The
    // jittered matrix is tested before the plain one, so when a camera's two projections are equal
    // the log says "projection jittered"; a test that must tell them apart has to make them
    // differ.
    void SetProjectionMatrix(const Matrix4x4f& matrix) override
    {
        TestNullDevice::SetProjectionMatrix(matrix);
        if (s_DriverCamera == nullptr)
            return;
        const bool jittered = SameDriverMatrix(matrix, s_DriverCamera->GetProjectionMatrix());
        const bool plain = SameDriverMatrix(matrix, s_DriverCamera->GetNonJitteredProjectionMatrix());
        s_DriverLog.push_back(jittered ? "projection jittered" : plain ? "projection plain" : "projection other");
    }
};

// Replaces the process-wide state the driver reads (device, stage hooks, caps, player and render
// settings) for the length of one test. Each global is saved before it is replaced, and TearDown
// puts them all back, so a new global touched by a test needs the same pair of steps.
class RenderLoopDriverTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        m_SavedHooks = GetRenderLoopStageHooks();
        RenderLoopStageHooks hooks;
        hooks.forward = &DriverForward;
        hooks.deferred = &DriverDeferred;
        hooks.prePass = &DriverPrePass;
        hooks.motionVectors = &DriverMotionVectors;
        hooks.depthPass = &DriverDepthPass;
        hooks.skybox = &DriverSkybox;
        hooks.cameraEvent = &DriverCameraEvent;
        SetRenderLoopStageHooks(hooks);
        // Saved as a full copy, because tests write to the caps in place through the reference
        // that GetGraphicsCaps returns.
        m_SavedCaps = GetGraphicsCaps();
        m_SavedPlayerSettings = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
        m_PlayerSettings = New<PlayerSettings>();
        m_PlayerSettings->Reset();
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_PlayerSettings);
        m_SavedRenderSettings = GetManagerPtrFromContext(ManagerContext::kRenderSettings);
        m_Settings = New<RenderSettings>();
        m_Settings->Reset();
        SetManagerPtrInContext(ManagerContext::kRenderSettings, m_Settings);
        m_Scene = TAVLO_NEW(SharedRendererScene, kMemDefault)(kMemDefault);
        // Cleared last, so that nothing logged while the device and settings were being installed
        // shows up in a test that reads the log without RunDriver.
        s_DriverLog.clear();
        s_DriverDepthTexture = nullptr;
    }
    // The order matters. The saved managers go back into the context before the objects are
    // destroyed, because the test's own settings are among those objects and the context would
    // otherwise point at freed memory. Objects then go in reverse order of creation, so a material
    // is destroyed before the shader that was made for it.
    void TearDown() override
    {
        s_DriverCamera = nullptr;
        m_Scene->Release();
        SetManagerPtrInContext(ManagerContext::kRenderSettings, m_SavedRenderSettings);
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_SavedPlayerSettings);
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        GetGraphicsCaps() = m_SavedCaps;
        SetRenderLoopStageHooks(m_SavedHooks);
        SetGfxDevice(m_SavedDevice);
        CameraFixture::TearDown();
    }
    // The fixture owns what this returns: the object is listed in m_Objects and destroyed in
    // TearDown, so a test must not destroy it itself.
    template<class T>
    T* New()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemDefault, kCreateObjectDefault));
        m_Objects.push_back(object);
        return object;
    }
    // A built shader with one sub-shader per entry: its "RenderType" tag value ("" for none).
    Shader* NewTaggedShader(const std::vector<std::string>& renderTypes)
    {
        Shader* shader = New<Shader>();
        shader->GetParsedForm()->m_Name = "Test/Tagged";
        for (const std::string& type : renderTypes)
        {
            Lumivex::SerializedSubShader subShader;
            subShader.m_Passes.resize(1);
            // The mask and the program slots have to agree: bits 1 and 2 are set, giving 6, and
            // m_Programs[1] and m_Programs[2] each get one sub-program below.
            subShader.m_Passes[0].m_ProgramMask = (1u << 1) | (1u << 2);
            subShader.m_Passes[0].m_Programs[1].m_SubPrograms.resize(1);
            subShader.m_Passes[0].m_Programs[2].m_SubPrograms.resize(1);
            // An empty name leaves the tag out altogether instead of storing an empty value, which
            // is how the tests get a shader with no "RenderType".
            if (!type.empty())
                subShader.m_Tags.tags[shadertag::GetShaderTagID("RenderType")] = shadertag::GetShaderTagID(type);
            shader->GetParsedForm()->m_SubShaders.push_back(subShader);
        }
        // Runs after all sub-shaders are in the parsed form, since the shader is built from that
        // form.
        shader->CreateAndPostLoad();
        return shader;
    }
    // A null shader is accepted, which is enough for a material that a stub receives but does not
    // look at.
    Material* NewMaterial(Shader* shader)
    {
        Material* material = New<Material>();
        material->SetShader(shader);
        return material;
    }
    // A node in front of the camera with one material slot per (instance identifier, queue).
    void AddNode(const std::vector<std::pair<int, int>>& materials, uint32_t castShadows = 1)
    {
        RenderNodeQueue& queue = m_Scene->GetRenderNodeQueue();
        const uint32_t index = queue.GetNodeCount();
        // The queue keeps its node count apart from the array, so both have to grow together. The
        // old count is the index of the new node: the first call fills node 0, the second node 1.
        queue.GetNodes().resize_initialized(index + 1, RenderNode());
        queue.SetNodeCount(index + 1);
        RenderNode& node = queue.GetNode(index);
        node.rendererData.m_TransformInfo.worldAABB = AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1));
        node.rendererData.m_RendererFlags = castShadows << BaseRenderer::kCastShadowsShift;
        m_Materials.emplace_back();
        for (const auto& entry : materials)
            m_Materials.back().push_back({entry.first, entry.second});
        node.materialCount = int(materials.size());
        // The node keeps a bare pointer into the fixture's storage. Later calls may reallocate the
        // outer vector, but that moves the inner vectors and leaves their buffers where they are,
        // so earlier nodes stay valid. An inner vector must not grow once its address has been
        // taken.
        node.materials = m_Materials.back().data();
    }
    // Runs the driver once over the scene for the camera and returns what it did.
    std::vector<std::string> RunDriver(Camera& camera, int path, CullResults& cull)
    {
        // Set before the loop exists, so that projections set during the run can be named in the
        // log.
        s_DriverCamera = &camera;
        RenderLoop* loop = CreateRenderLoop(camera);
        InitializeRenderLoopContext(&camera, *m_Scene, loop);
        ShadowMapCache cache;
        // Clearing here and copying right after DoRenderLoop bounds the result to the driver
        // itself: device calls made while the context is set up or cleaned up are left out.
        s_DriverLog.clear();
        DoRenderLoop(*loop, path, cull, &cache, false);
        std::vector<std::string> log = s_DriverLog;
        EXPECT_EQ(&cache, loop->context->shadowMapCache);
        CleanupAfterRenderLoop(*loop);
        // The loop's context still points at the local shadow map cache, so the loop has to be
        // gone before this function returns.
        DeleteRenderLoop(loop);
        return log;
    }

    // Held by value, so it must stay alive while it is installed; TearDown puts the saved device
    // back before the fixture is destroyed.
    DriverRecordingDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    RenderLoopStageHooks m_SavedHooks;
    GraphicsCaps m_SavedCaps;
    Object* m_SavedPlayerSettings = nullptr;
    Object* m_SavedRenderSettings = nullptr;
    PlayerSettings* m_PlayerSettings = nullptr;
    RenderSettings* m_Settings = nullptr;
    SharedRendererScene* m_Scene = nullptr;
    std::vector<Object*> m_Objects;
    // Backing store for the material arrays of the scene's nodes, one inner vector per AddNode
    // call.
    std::vector<std::vector<RenderNodeMaterial>> m_Materials = std::vector<std::vector<RenderNodeMaterial>>(0);
};

// Comparing one string checks content, order and length at once, and a failure prints both
// sequences in full. The newline after each entry keeps {"a", "b"} from matching {"ab"}.
std::string DriverJoin(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The two nodes below have three material slots. Queues 2000 and 1000 count as opaque and 2501 as
// transparent, hence "items 2" for the opaque stage and "items 1" for the transparent one. On the
// deferred paths the stub takes the two opaque items and returns one to the forward pass.
TEST_F(RenderLoopDriverTest, EachPathRunsItsStagesInOrderAndLeftoversOfDeferredShadingDrawWithoutFog)
{
    Camera& camera = MakeCamera();
    camera.SetClearFlags(kClearSkybox);
    Matrix4x4f plain;
    // A scale of two makes the plain projection differ from the camera's own, so the device can
    // tell which of them was set.
    plain.SetScale(Vector3f(2, 2, 2));
    camera.SetNonJitteredProjectionMatrix(plain);
    m_Settings->SetSkyboxMaterial(NewMaterial(nullptr));
    m_Settings->SetUseFog(true);
    // Linear colour space is what produces "srgb on" in the expected logs; the gamma run further
    // down expects "srgb off".
    m_PlayerSettings->SetColorSpace(kLinearColorSpace);
    AddNode({{0, 2000}, {0, 2501}});
    AddNode({{0, 1000}});

    // The transparent pass takes the plain projection unless jittering is asked for; the camera's
    // own projection is back on the device at the end, then the saved wireframe state.
    const std::vector<std::string> tail = {"event 14",
                                           "skybox",
                                           "event 15",
                                           "motion vectors",
                                           "event 12",
                                           "event 13",
                                           "projection plain",
                                           "forward transparent items 1 fog",
                                           "projection jittered",
                                           "wireframe on"};
    // Just the start of the log depends on the path. On the forward and vertex paths the opaque
    // pass is the one told to clear. On the deferred paths another stage has drawn before it, so
    // it comes without "clear" and with batching turned off.
    const struct
    {
        int path;
        std::vector<std::string> head;
    } kCases[] = {
        {kRenderPathForward, {"get wireframe", "srgb on", "forward opaque clear items 2 fog"}},
        {kRenderPathVertex, {"get wireframe", "srgb on", "forward opaque clear items 2 fog"}},
        // Leftovers of deferred shading are drawn without fog; fog is back for the transparent pass.
        {kRenderPathDeferred,
         {"get wireframe", "srgb on", "deferred items 2", "forward opaque nobatch flags 128 items 1"}},
        {kRenderPathPrePass,
         {"get wireframe", "srgb on", "prepass items 2", "forward opaque nobatch flags 128 items 1 fog"}},
    };
    camera.SetUseJitteredProjectionMatrixForTransparentRendering(false);
    for (const auto& c : kCases)
    {
        CullResults cull;
        std::vector<std::string> expected = c.head;
        expected.insert(expected.end(), tail.begin(), tail.end());
        EXPECT_EQ(DriverJoin(expected), DriverJoin(RunDriver(camera, c.path, cull))) << "path " << c.path;
        // Checked after each path, because the deferred run draws its leftovers with fog off and
        // must not leave the setting that way.
        EXPECT_TRUE(m_Settings->GetUseFog());
    }

    // An empty queue still runs every stage; without a skybox material there is no sky.
    m_Scene->GetRenderNodeQueue().Cleanup();
    // The clear flags still ask for a skybox, yet without a material the stage is skipped along
    // with events 14 and 15 on either side of it.
    m_Settings->SetSkyboxMaterial(nullptr);
    m_PlayerSettings->SetColorSpace(kGammaColorSpace);
    // With jittering asked for, the transparent pass gets the camera's own projection. The log
    // then holds that line twice, once before the pass and once for the restore at the end.
    camera.SetUseJitteredProjectionMatrixForTransparentRendering(true);
    CullResults cull;
    const std::vector<std::string> empty = {"get wireframe",
                                            "srgb off",
                                            "forward opaque clear items 0 fog",
                                            "motion vectors",
                                            "event 12",
                                            "event 13",
                                            "projection jittered",
                                            "forward transparent items 0 fog",
                                            "projection jittered",
                                            "wireframe on"};
    EXPECT_EQ(DriverJoin(empty), DriverJoin(RunDriver(camera, kRenderPathForward, cull)));
}

// Queues 2000, 2000 and 3000 give two opaque items and one transparent item. The deferred stub
// leaves one opaque item over, so a depth pass that wrongly took the leftovers as well would log
// "depth items 2" instead of "depth items 1".
TEST_F(RenderLoopDriverTest, TheDeferredPathsDepthTextureGetsTheTransparentItemsButNotTheLeftoversAgain)
{
    Camera& camera = MakeCamera();
    camera.SetClearFlags(kClearSolidColor);
    camera.SetDepthTextureMode(1);
    RenderTexture* depth = New<RenderTexture>();
    depth->SetWidth(64);
    depth->SetHeight(64);
    s_DriverDepthTexture = depth;
    AddNode({{0, 2000}, {0, 2000}, {0, 3000}});
    GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGB32] = true;
    // The leftovers' depth is the deferred path's own; only later objects are added to it.
    for (const bool depthStencilTextures : {true, false})
    {
        GetGraphicsCaps().hasDepthStencilTextures = depthStencilTextures;
        CullResults cull;
        std::vector<std::string> depthPasses;
        // rfind with position 0 is a prefix test, so the stub's own "deferred items 2" and the
        // device lines drop out and just the forward and depth passes remain, in order.
        for (const std::string& line : RunDriver(camera, kRenderPathDeferred, cull))
            if (line.rfind("depth", 0) == 0 || line.rfind("forward", 0) == 0)
                depthPasses.push_back(line);
        std::vector<std::string> expected = {"forward opaque nobatch flags 128 items 1", "forward transparent items 1"};
        // The late depth pass is expected only when the device has depth-stencil textures, and
        // then after the transparent pass.
        if (depthStencilTextures)
            expected.push_back("depth items 1");
        EXPECT_EQ(DriverJoin(expected), DriverJoin(depthPasses));
    }
}

// The replacement's sub-shader 0 is "Transparent" and 1 is "Opaque". Matched by "RenderType", slot
// 0 finds sub-shader 1, while the untagged slot and the "TransparentCutout" slot find none and
// yield no item. "TransparentCutout" does not match "Transparent": values are compared whole.
TEST_F(RenderLoopDriverTest, AReplacementViewDrawsOnlyObjectsItHasASubShaderFor)
{
    Camera& camera = MakeCamera();
    Shader* replacement = NewTaggedShader({"Transparent", "Opaque"});
    Material* opaque = NewMaterial(NewTaggedShader({"Opaque"}));
    Material* untagged = NewMaterial(NewTaggedShader({""}));
    Material* cutout = NewMaterial(NewTaggedShader({"TransparentCutout"}));
    AddNode({{opaque->GetInstanceID(), -1}, {untagged->GetInstanceID(), -1}, {cutout->GetInstanceID(), 2600}});

    const struct
    {
        const char* tag;
        std::vector<uint16_t> materials; // the items' material slots
        std::vector<int16_t> subShaders;
    } kCases[] = {
        {"RenderType", {0}, {1}},   // only the opaque material's value is among the replacement's
        {"", {0, 1, 2}, {0, 0, 0}}, // no tag: every object with the first sub-shader
    };
    for (const auto& c : kCases)
    {
        CullResults cull;
        camera.StandaloneCull(replacement, c.tag, cull);
        ASSERT_EQ(replacement, cull.shaderReplaceData.replacementShader);
        RenderLoop* loop = CreateRenderLoop(camera);
        InitializeRenderLoopContext(&camera, *m_Scene, loop);
        loop->PrepareFrame(false, true);
        BuildRenderObjectLists(*loop->context, &cull);
        std::vector<uint16_t> materials;
        std::vector<int16_t> subShaders;
        // The lists are read opaque first and then transparent, and the expected slots are written
        // in that order.
        for (const auto* list : {&loop->context->opaqueObjects, &loop->context->transparentObjects})
            for (const RenderObjectData& item : *list)
            {
                materials.push_back(item.materialIndex);
                subShaders.push_back(item.subShaderIndex);
                // An item carries the replacement shader, so its sub-shader index counts within
                // the replacement and not within the material's own shader.
                EXPECT_EQ(replacement, item.shader);
            }
        EXPECT_EQ(c.materials, materials) << c.tag;
        EXPECT_EQ(c.subShaders, subShaders) << c.tag;
        CleanupAfterRenderLoop(*loop);
        DeleteRenderLoop(loop);
    }
}

// The order of decision: no replacement or no tag gives index 0 here. Otherwise the material's
// override is looked up first and then the object shader's own value, and the index is that of the
// replacement's sub-shader with the same value, or -1 if there is none.
TEST_F(RenderLoopDriverTest, SubShaderChoiceOfAReplacementView)
{
    const int renderType = shadertag::GetShaderTagID("RenderType");
    Shader* replacement = NewTaggedShader({"Transparent", "Opaque"});
    Shader* opaque = NewTaggedShader({"Opaque"});
    Shader* untagged = NewTaggedShader({""});
    // The material's overrides: (tag, value) pairs, "" for none.
    const struct
    {
        Shader* object;
        Shader* replacementShader;
        int tag;
        std::vector<std::pair<const char*, const char*>> overrides;
        int expected;
    } kCases[] = {
        {opaque, nullptr, renderType, {}, 0},        // no replacement: the object's active sub-shader
        {opaque, replacement, renderType, {}, 1},    // the object's value picks the sub-shader
        {untagged, replacement, renderType, {}, -1}, // no value: not drawn
        {untagged, replacement, -1, {}, 0},          // no tag: the first sub-shader
        {untagged, replacement, renderType, {{"RenderType", "Transparent"}}, 0}, // the material's value
        {opaque, replacement, renderType, {{"RenderType", "Transparent"}}, 0},   // over the shader's own
        {opaque, replacement, renderType, {{"RenderType", "Overlay"}}, -1},      // no sub-shader has it
        // Overrides of other tags on either side of it are not taken for it.
        {untagged, replacement, renderType, {{"Queue", "Opaque"}, {"ZZ", "Opaque"}, {"A", "Opaque"}}, -1},
        {opaque, replacement, renderType, {{"Queue", "Transparent"}, {"A", "Transparent"}}, 1},
    };
    for (const auto& c : kCases)
    {
        ShaderReplaceData data;
        data.replacementShader = c.replacementShader;
        data.replacementTagID = c.tag;
        // A new material for each case, so that overrides from one row cannot carry over into the
        // next.
        Material* material = NewMaterial(c.object);
        for (const auto& [tag, value] : c.overrides)
            material->SetOverrideTag(tag, value);
        const int overridden = material->GetOverrideTag(renderType);
        EXPECT_EQ(c.expected, CalculateSubShaderIndexToUse(material, c.object, data))
            << "tag " << c.tag << " override " << overridden;
        // The value form gives the same answer from the material's value.
        EXPECT_EQ(c.expected, CalculateSubShaderIndexToUse(c.object, data, overridden)) << "tag " << c.tag;
    }
    // A null material has no override to offer and the untagged shader has no value either, so the
    // object is not drawn.
    EXPECT_EQ(-1, CalculateSubShaderIndexToUse(nullptr, untagged, {replacement, renderType})) << "no material";
}

// A null shader argument brings in the camera's replacement together with the camera's tag, and
// the tag argument is ignored. A shader that is given replaces both, so an empty tag then means no
// tag, stored as -1, and not the camera's "RenderType".
TEST_F(RenderLoopDriverTest, AStandaloneCullTakesTheCamerasOwnReplacementUnlessGivenOne)
{
    Camera& camera = MakeCamera();
    Shader* own = NewTaggedShader({"Opaque"});
    Shader* given = NewTaggedShader({"Opaque"});
    camera.SetReplacementShader(own, "RenderType");
    camera.SetEnabled(false); // a standalone cull is forced
    const struct
    {
        Shader* shader;
        const char* tag;
        Shader* expectedShader;
        int expectedTag;
    } kCases[] = {{nullptr, "Ignored", own, shadertag::GetShaderTagID("RenderType")},
                  {given, "", given, -1},
                  {given, "Queue", given, shadertag::GetShaderTagID("Queue")}};
    for (const auto& c : kCases)
    {
        CullResults cull;
        camera.StandaloneCull(c.shader, c.tag, cull);
        EXPECT_TRUE(cull.culled);
        EXPECT_EQ(c.expectedShader, cull.shaderReplaceData.replacementShader);
        EXPECT_EQ(c.expectedTag, cull.shaderReplaceData.replacementTagID);
        EXPECT_TRUE(cull.sceneCullParameters.cullLights);
        // The shadow data points into the same CullResults, so it is good only while that object
        // stays alive at its address.
        EXPECT_EQ(&cull.sceneCullParameters, cull.shadowCullData.sceneCullParameters);
    }
    camera.ResetReplacementShader();
    CullResults cull;
    camera.SetEnabled(true);
    camera.Cull(cull, 0);
    // After the reset an ordinary cull carries no replacement, and its tag is -1, the same value
    // an empty tag name gives above.
    EXPECT_EQ(nullptr, cull.shaderReplaceData.replacementShader);
    EXPECT_EQ(-1, cull.shaderReplaceData.replacementTagID);
}
} // namespace

namespace
{
// Kept as an address so that the test can check which queue was passed and not merely one with
// equal contents.
const RenderNodeQueue* s_DriverFunctionQueue = nullptr;

void DriverRenderFunction(Camera&, RenderLoop& loop, const RenderNodeQueue& queue)
{
    s_DriverFunctionQueue = &queue;
    s_DriverLog.push_back("function over " + std::to_string(queue.GetNodeCount()) +
                          (loop.context != nullptr ? " in a context" : ""));
}

// The scene's queue has one node and the test's own queue has none, so the logged counts tell them
// apart as well as the addresses do.
TEST_F(RenderLoopDriverTest, ARenderFunctionTakesTheDriversPlaceOverItsQueueOrTheScenes)
{
    Camera& camera = MakeCamera();
    s_DriverCamera = &camera;
    AddNode({{0, 2000}});
    CullResults cull;
    RenderNodeQueue own(kMemDefault);

    camera.DoRender(cull, *m_Scene, kRenderFlagNoScriptCallbacks, &DriverRenderFunction);
    EXPECT_EQ(&m_Scene->GetRenderNodeQueue(), s_DriverFunctionQueue);
    camera.DoRender(cull, *m_Scene, kRenderFlagNoScriptCallbacks, &DriverRenderFunction, &own);
    EXPECT_EQ(&own, s_DriverFunctionQueue);
    // The log is compared whole, which also shows that no driver stage ran in either render: it
    // would have added lines of its own.
    EXPECT_EQ(DriverJoin({"function over 1 in a context", "function over 0 in a context"}), DriverJoin(s_DriverLog));

    // Several steps in one render: a function, then the driver for a null entry.
    s_DriverLog.clear();
    // No cull has filled these results, so the path for the driver step is set by hand.
    cull.sceneCullParameters.renderPath = kRenderPathForward;
    camera.PreMultiCustomRender(cull, 0, false);
    // The two arrays run in parallel, one function and one queue per step, and both must hold as
    // many entries as the count passed to MultiCustomRender.
    const Camera::RenderFunction functions[2] = {&DriverRenderFunction, nullptr};
    const RenderNodeQueue* queues[2] = {&own, nullptr};
    camera.MultiCustomRender(cull, functions, queues, 2, false);
    camera.PostMultiCustomRender(kRenderFlagNoScriptCallbacks, false);
    // An assertion and not an expectation, since the next lines index the log. The driver step
    // adds more lines after its first; "get wireframe" is enough to show that it ran second.
    ASSERT_LE(2u, s_DriverLog.size());
    EXPECT_EQ("function over 0 in a context", s_DriverLog[0]);
    EXPECT_EQ("get wireframe", s_DriverLog[1]);
    // This loop belongs to the camera, so it is cleaned up here but not deleted, unlike the one
    // RunDriver creates.
    CleanupAfterRenderLoop(*camera.GetRenderLoop());
}
} // namespace
