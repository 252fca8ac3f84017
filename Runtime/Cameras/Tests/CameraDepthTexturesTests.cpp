// Which depth textures a camera renders before its render loop (by path, depth texture mode,
// stencil-in-depth, cascaded shadows and replacement shaders) and the soft-particle keyword; a
// camera's renders of its own: the state put back or left, the cubemap targets it refuses, and a
// device that cannot draw. On a recording null device.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Cameras/CameraRenderState.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderLoopStages.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Tests/Support/RecordingTestDevice.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTextureMap.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The device and the camera event hook append to this one log, so the order between clears, frame
// calls and events can be compared as a single list. It sits at namespace scope because the hook
// is a plain function without a user-data argument.
std::vector<std::string> s_DepthLog;

class DepthRecordingDevice : public TestNullDevice
{
public:
    // The call is logged and goes no further. Depth and stencil values are left out of the text.
    // With %g a colour of 0.5, 0.5, 1, 1 under flags 7 reads "clear 7 0.5 0.5 1 1", which is the
    // form the tests compare against.
    void Clear(uint32_t flags, const float colour[4], float, uint32_t) override
    {
        char text[64];
        snprintf(text, sizeof(text), "clear %u %g %g %g %g", flags, colour[0], colour[1], colour[2], colour[3]);
        s_DepthLog.push_back(text);
    }
    DepthRecordingDevice() { SetViewport(RectInt(3, 4, 5, 6)); }
    // The entry is pushed before the base call. The base still has to run, because a test also
    // asks the device IsInsideFrame, which this class does not override.
    void BeginFrame() override
    {
        s_DepthLog.push_back("begin frame");
        TestNullDevice::BeginFrame();
    }
    void EndFrame() override
    {
        s_DepthLog.push_back("end frame");
        TestNullDevice::EndFrame();
    }
};

// Logs the event number alone, so "event 0" and "event 1" around a clear show which pass the
// camera was in.
void DepthCameraEvent(Camera&, int event, ShaderPassContext&)
{
    s_DepthLog.push_back("event " + std::to_string(event));
}

class CameraDepthTexturesTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        // This copies the whole caps structure, while the next line takes a reference to the live
        // one. The copy has to come before the writes below, or TearDown would put the altered
        // caps back.
        m_SavedCaps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasDeferredLighting = caps.hasDeferredShading = caps.hasMixedBitDepthRenderTargets = true;
        caps.hasDepthTextures = caps.hasRenderToCubemap = true;
        caps.npotRT = 2;
        caps.maxRenderTextureSize = 4096;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        m_SavedHooks = GetRenderLoopStageHooks();
        // The hooks start from the default set and just the camera event is swapped, so the other
        // render stages run as they normally do.
        RenderLoopStageHooks hooks = GetDefaultRenderLoopStageHooks();
        hooks.cameraEvent = &DepthCameraEvent;
        SetRenderLoopStageHooks(hooks);
        // The installed managers are remembered before the fixture's own take their place. The
        // fresh settings keep these tests independent of whatever quality level was active before.
        m_SavedGraphics = GetManagerPtrFromContext(ManagerContext::kGraphicsSettings);
        m_SavedQuality = GetManagerPtrFromContext(ManagerContext::kQualitySettings);
        m_Graphics = New<GraphicsSettings>();
        m_Quality = New<QualitySettings>();
        m_Quality->Reset();
        m_Quality->SetAntiAliasing(0);
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, m_Graphics);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_Quality);
        // This must be read before Initialize. It records whether the map was started here, so
        // that TearDown does not shut down a map that somebody else had already set up.
        m_StartedMap = !RenderTextureMap::IsInitialized();
        RenderTextureMap::Initialize();
        // Clearing comes last, so nothing logged during set-up reaches a test's expected list.
        s_DepthLog.clear();
    }
    void TearDown() override
    {
        // Tests leave their own render textures active, and those are destroyed further down.
        // Deactivating first keeps the active texture from pointing at a destroyed object.
        RenderTexture::SetActive(nullptr);
        if (m_StartedMap)
            RenderTextureMap::Cleanup();
        // The saved managers go back before the objects are destroyed, because m_Graphics and
        // m_Quality are in m_Objects too and must not be the current managers when they go.
        SetManagerPtrInContext(ManagerContext::kGraphicsSettings, m_SavedGraphics);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, m_SavedQuality);
        // Game objects go before the assets, since a renderer may still refer to a mesh held in
        // m_Objects. The list is then cleared so that the base TearDown does not meet destroyed
        // objects.
        for (GameObject* go : m_GameObjects)
            DestroyObjectHighLevel(go);
        m_GameObjects.clear();
        // Newest first: shaders that a test put into the settings go before the settings object,
        // which SetUp created first.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        // Hooks, caps and device are restored after the destruction above, so textures are
        // released while the device they were used on is still installed.
        SetRenderLoopStageHooks(m_SavedHooks);
        GetGraphicsCaps() = m_SavedCaps;
        SetGfxDevice(m_SavedDevice);
        CameraFixture::TearDown();
    }
    // The fixture keeps the object in m_Objects and destroys it in TearDown, so a test must not
    // destroy it itself. Instance ID 0 is passed instead of one chosen by the caller.
    template<class T>
    T* New()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemDefault, kCreateObjectDefault));
        m_Objects.push_back(object);
        return object;
    }
    // One pass, lit (light mode "ForwardBase") or without a light mode.
    Shader* NewShader(bool lit)
    {
        Shader* shader = New<Shader>();
        Lumivex::SerializedSubShader subShader;
        Lumivex::SerializedPass pass;
        // Bits 1 and 2 give a mask of 6, matching the two program slots filled below. Mask and
        // slots have to agree, so changing one means changing the other.
        pass.m_ProgramMask = (1u << 1) | (1u << 2);
        pass.m_Programs[1].m_SubPrograms.resize(1);
        pass.m_Programs[2].m_SubPrograms.resize(1);
        if (lit)
            pass.m_State.m_Tags.tags[shadertag::GetShaderTagID("LightMode")] = shadertag::GetShaderTagID("ForwardBase");
        // The pass is copied into the subshader, and the subshader into the parsed form, so each
        // must be complete before it is pushed. CreateAndPostLoad comes last because it works on
        // the filled parsed form.
        subShader.m_Passes.push_back(pass);
        shader->GetParsedForm()->m_SubShaders.push_back(subShader);
        shader->CreateAndPostLoad();
        return shader;
    }
    // Reads the keyword from the default pass context. That state outlives a single case, so a
    // camera that needs it off has to switch it off, not merely leave it alone.
    static bool SoftParticles()
    {
        return GetDefaultPassContext().keywords.IsEnabled(keywords::Create("SOFTPARTICLES_ON"));
    }

    DepthRecordingDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    GraphicsCaps m_SavedCaps;
    RenderLoopStageHooks m_SavedHooks;
    Object* m_SavedGraphics = nullptr;
    Object* m_SavedQuality = nullptr;
    GraphicsSettings* m_Graphics = nullptr;
    QualitySettings* m_Quality = nullptr;
    // Owned objects in creation order; TearDown walks them backwards.
    std::vector<Object*> m_Objects;
    bool m_StartedMap = false;
};

// Cameras rendered no depth texture of their own: "_CameraDepthTexture" was never there for a
// forward camera, whatever its depth texture mode asked.
TEST_F(CameraDepthTexturesTest, TheTexturesACameraRendersFollowItsPathModeAndShadows)
{
    // Chooses the shader given to the cull: kNone passes null, the other two pass a shader without
    // or with the "ForwardBase" light mode.
    enum Replacement
    {
        kNone,
        kUnlit,
        kLit
    };
    // The fields up to replacement are inputs, the last three are the expected results. On the
    // forward path, mode bit 1 asks for depth and bit 2 for depth-normals, so mode 3 gives both
    // textures. The deferred rows never get a depth-normals texture, and they render a depth
    // texture only when stencil cannot live in one. Soft particles need depth and a perspective
    // camera: the orthographic row has the texture but not the keyword.
    const struct
    {
        const char* name;
        int path;
        int mode;
        bool stencilInDepth, cascades, shadowedDirectional, orthographic;
        Replacement replacement;
        bool depth, depthNormals, softParticles;
    } cases[] = {
        {"forward, mode 0", kRenderPathForward, 0, false, false, false, false, kNone, false, false, false},
        {"forward, depth", kRenderPathForward, 1, false, false, false, false, kNone, true, false, true},
        {"forward orthographic, depth", kRenderPathForward, 1, false, false, false, true, kNone, true, false, false},
        {"forward, depth-normals", kRenderPathForward, 2, false, false, false, false, kNone, false, true, false},
        {"forward, both", kRenderPathForward, 3, false, false, false, false, kNone, true, true, true},
        {"forward, cascaded shadows", kRenderPathForward, 0, false, true, true, false, kNone, true, false, true},
        {"forward, cascades, no shadowed light", kRenderPathForward, 0, false, true, false, false, kNone, false, false,
         false},
        {"forward, cascades, unlit replacement", kRenderPathForward, 0, false, true, true, false, kUnlit, false, false,
         false},
        {"forward, cascades, lit replacement", kRenderPathForward, 0, false, true, true, false, kLit, true, false,
         true},
        {"deferred, no stencil in depth", kRenderPathDeferred, 0, false, false, false, false, kNone, true, false, true},
        {"deferred, stencil in depth", kRenderPathDeferred, 1, true, false, false, false, kNone, false, false, true},
        {"deferred, depth-normals", kRenderPathDeferred, 2, true, true, true, false, kNone, false, false, true},
        {"pre-pass, depth-normals", kRenderPathPrePass, 3, false, false, false, false, kNone, true, false, true},
    };
    // Soft particles, shadow quality and shadow distance are switched on for the whole table, so
    // the differences between rows come from the row's own fields.
    m_Quality->SetSoftParticles(true);
    m_Quality->SetShadowQuality(QualitySettings::ShadowQuality(2));
    m_Quality->SetShadowDistance(50.0f);
    // The depth-normals pass takes its shader from the graphics settings, so the rows that expect
    // that texture need one installed there.
    m_Graphics->GetBuiltinShaderSettings(GraphicsSettings::kDepthNormals).m_Shader = NewShader(false);
    Shader* unlit = NewShader(false);
    Shader* lit = NewShader(true);
    Camera& camera = MakeCamera();
    // The temporaries take the size of the current camera's target.
    GetRenderManager().SetCurrentCamera(&camera);
    for (const auto& c : cases)
    {
        GetGraphicsCaps().hasStencilInDepthTexture = c.stencilInDepth;
        // The flag is written to the active tier's settings, since settings of another tier would
        // not affect this camera.
        m_Graphics->GetTierSettings(GetGraphicsCaps().activeTier).useCascadedShadowMaps = c.cascades;
        camera.SetRenderingPath(c.path);
        camera.SetOrthographic(c.orthographic);
        camera.SetDepthTextureMode(c.mode);
        // A fresh result for each row, so lights or shared scene data from one row do not leak
        // into the next.
        CullResults cull;
        camera.StandaloneCull(c.replacement == kNone ? nullptr : c.replacement == kLit ? lit : unlit, "", cull);
        ASSERT_TRUE(cull.culled) << c.name;
        // The test creates no light, so the flag is set by hand. It must follow the cull, which
        // fills these results, and precede UpdateDepthTextures, which reads them.
        cull.activeLights.hasShadowedDirLights = c.shadowedDirectional;
        // Drops what the cull may have logged; the comparison below covers UpdateDepthTextures
        // alone.
        s_DepthLog.clear();
        camera.UpdateDepthTextures(cull, cull.GetOrCreateSharedRendererScene(), 0);
        EXPECT_EQ(c.depth, camera.GetDepthTexture() != nullptr) << c.name;
        EXPECT_EQ(c.depthNormals, camera.GetDepthNormalsTexture() != nullptr) << c.name;
        EXPECT_EQ(c.softParticles, SoftParticles()) << c.name;
        // Depth comes before depth-normals, each as a clear followed by its pair of events. For
        // "forward, both" that makes six entries; a row without textures expects an empty log, so
        // a needless clear fails too.
        std::vector<std::string> want;
        if (c.depth)
            want.insert(want.end(), {"clear 7 1 1 1 1", "event 0", "event 1"});
        if (c.depthNormals)
            want.insert(want.end(), {"clear 7 0.5 0.5 1 1", "event 2", "event 3"});
        EXPECT_EQ(want, s_DepthLog) << c.name;
        if (c.depth)
        {
            EXPECT_EQ(kRTFormatDepth, camera.GetDepthTexture()->GetColorFormat()) << c.name;
            EXPECT_STREQ("Camera DepthTexture", camera.GetDepthTexture()->GetName()) << c.name;
        }
        // Releases the textures before the next row. Otherwise a row that expects none could still
        // find those of the row before.
        camera.CleanupDepthTextures();
        EXPECT_EQ(nullptr, camera.GetDepthTexture());
        EXPECT_EQ(nullptr, camera.GetDepthNormalsTexture());
    }
}

// A camera render gives its depth textures back at its end; the pass context keeps naming them.
TEST_F(CameraDepthTexturesTest, ARenderReleasesItsDepthTexturesAtItsEnd)
{
    Camera& camera = MakeCamera();
    camera.SetRenderingPath(kRenderPathForward);
    camera.SetDepthTextureMode(1);
    RenderBufferManager& pool = GetRenderBufferManager();
    // Counted before the render and compared afterwards, so textures that were already taken from
    // the pool do not disturb the check.
    const size_t taken = pool.GetTakenCount();
    CullResults cull;
    camera.StandaloneCull(nullptr, "", cull);
    camera.Render(cull, GetDefaultPassContext(), kRenderFlagSetRenderTarget);
    EXPECT_EQ(nullptr, camera.GetDepthTexture());
    EXPECT_EQ(taken, pool.GetTakenCount()) << "nothing held";
    // FindProperty gives an index, so zero or more means that the property is still there although
    // the camera has let go of its texture.
    EXPECT_GE(GetDefaultPassContext().properties.FindProperty(Lumivex::FastPropertyName("_CameraDepthTexture"),
                                                              ShaderPropertySheet::kTexture),
              0);
    // The depth texture comes first, between its events.
    const auto first = std::find(s_DepthLog.begin(), s_DepthLog.end(), "clear 7 1 1 1 1");
    // If the clear is not found, first equals end and the distance is 0. Stopping here keeps first
    // + 3 below from running past the end of the log.
    ASSERT_LE(3, s_DepthLog.end() - first);
    EXPECT_EQ((std::vector<std::string>{"clear 7 1 1 1 1", "event 0", "event 1"}),
              std::vector<std::string>(first, first + 3));
    // No frame was open before, so the render had to begin one itself, ahead of its first clear.
    EXPECT_EQ("begin frame", s_DepthLog.front());
}

// Cubemap targets that cannot be rendered into: the message, false, and the camera as it was.
TEST_F(CameraDepthTexturesTest, ACubemapRenderRefusesTargetsItCannotFill)
{
    Camera& camera = MakeCamera();
    // A cube face spans 90 degrees, so a field of view changed for the faces and not put back
    // would show against 45.
    camera.SetFov(45.0f);
    // Each target breaks one condition. This one has an accepted format but is not readable, the
    // next is readable with a format outside the accepted list, and the render texture is never
    // given a cube dimension.
    Cubemap* unreadable = New<Cubemap>();
    unreadable->InitTexture(4, 4, kTexFormatRGBA32, 0, 6, 1);
    unreadable->SetIsReadable(false);
    Cubemap* alpha = New<Cubemap>();
    alpha->InitTexture(4, 4, kTexFormatAlpha8, 0, 6, 1);
    alpha->SetIsReadable(true);
    RenderTexture* flat = New<RenderTexture>();
    flat->SetWidth(4);
    flat->SetHeight(4);
    const struct
    {
        Texture* target;
        const char* message;
    } cases[] = {
        {unreadable, "Unable to render to cubemap, make sure it's marked as'Readable'"},
        {alpha, "Unsupported cubemap format - needs to be RGBA32, ARGB32 or RGB24"},
        {flat, "Render texture must be a cubemap"},
        {nullptr, "A valid Cubemap texture or render texture must be provided"},
    };
    for (const auto& c : cases)
    {
        s_DepthLog.clear();
        // Created anew for each case, so the count of one message belongs to that case alone.
        LogCapture log;
        // 63 is binary 111111, one bit for each of the six faces, so the refusal cannot be blamed
        // on an empty mask.
        EXPECT_FALSE(camera.StandaloneRenderToCubemap(c.target, 63));
        ASSERT_EQ(1u, log.Count()) << c.message;
        // rfind with position 0 can match only at the start, which makes this a prefix test. The
        // added line break also pins where the message ends.
        EXPECT_EQ(0u, log.Lines()[0].text.rfind(std::string(c.message) + "\n", 0)) << log.Text();
        // An empty log means the refusal happened before a frame was begun or a face cleared.
        EXPECT_TRUE(s_DepthLog.empty()) << c.message;
        EXPECT_FLOAT_EQ(45.0f, camera.GetFov());
        EXPECT_EQ(nullptr, camera.GetTargetTexture());
    }
}

// Face mask 0 renders nothing and puts the state back; a device that cannot draw renders nothing
// and ends the frame it began.
TEST_F(CameraDepthTexturesTest, ACubemapRenderWithoutFacesOrDeviceChangesNothing)
{
    Camera& camera = MakeCamera();
    camera.SetFov(45.0f);
    // Path, field of view, active texture and viewport all get recognisable values here, so each
    // can be checked on its own after the call.
    camera.SetRenderingPath(kRenderPathDeferred);
    RenderTexture* cube = New<RenderTexture>();
    cube->SetWidth(8);
    cube->SetHeight(8);
    cube->SetDimension(kTexDimCUBE);
    RenderTexture* active = New<RenderTexture>();
    active->SetWidth(16);
    active->SetHeight(16);
    RenderTexture::SetActive(active);
    m_Device.SetViewport(RectInt(1, 2, 3, 4));
    LogCapture log;
    // An empty mask counts as success: the call returns true and still opens and closes one frame.
    EXPECT_TRUE(camera.StandaloneRenderToCubemap(cube, 0));
    EXPECT_EQ((std::vector<std::string>{"begin frame", "end frame"}), s_DepthLog);
    EXPECT_EQ(active, RenderTexture::GetActive(0));
    EXPECT_EQ(RectInt(1, 2, 3, 4), m_Device.GetViewport());
    EXPECT_FLOAT_EQ(45.0f, camera.GetFov());
    EXPECT_EQ(kRenderPathDeferred, camera.GetRenderingPath());
    EXPECT_EQ(nullptr, camera.GetTargetTexture());

    // From here the device reports that it cannot draw. The log is cleared so that the frames of
    // the first half are not counted again.
    m_Device.SetValidState(false);
    s_DepthLog.clear();
    EXPECT_FALSE(camera.StandaloneRenderToCubemap(cube, 63));
    camera.StandaloneRender(kRenderFlagSetRenderTarget, nullptr, "");
    // One begin and end pair comes from the cubemap call and one from StandaloneRender. The
    // cubemap call reports the failure through its result, and neither writes to the log checked
    // below.
    EXPECT_EQ((std::vector<std::string>{"begin frame", "end frame", "begin frame", "end frame"}), s_DepthLog);
    EXPECT_FALSE(m_Device.IsInsideFrame());
    EXPECT_EQ(0u, log.Count()) << log.Text();
}

// A render of its own puts the viewport and active texture back; with flag 16 it leaves the
// camera's own set-up on the device.
TEST_F(CameraDepthTexturesTest, AStandaloneRenderRestoresTheDeviceUnlessAskedNotTo)
{
    Camera& camera = MakeCamera();
    camera.SetRenderingPath(kRenderPathForward);
    RenderTexture* active = New<RenderTexture>();
    active->SetWidth(16);
    active->SetHeight(16);
    // The 64 by 32 size differs from the 16 by 16 active texture. It accounts for the viewport (0,
    // 0, 64, 32) expected in the second pass and for the aspect of 2 at the end.
    RenderTexture* target = New<RenderTexture>();
    target->SetWidth(64);
    target->SetHeight(32);
    camera.SetTargetTexture(target);
    // The test holds the frame open around both renders, so the device state can be read between
    // them before the frame ends.
    m_Device.BeginFrame();
    // The first value is cast because a braced list needs one element type, and combining the two
    // flags with | gives an int.
    for (int flags : {int(kRenderFlagSetRenderTarget), kRenderFlagSetRenderTarget | kRenderFlagDontRestoreRenderState})
    {
        // Set again on each pass, so both renders start from the same state.
        RenderTexture::SetActive(active);
        m_Device.SetViewport(RectInt(1, 2, 3, 4));
        camera.StandaloneRender(flags, nullptr, "");
        if ((flags & kRenderFlagDontRestoreRenderState) == 0)
        {
            EXPECT_EQ(active, RenderTexture::GetActive(0));
            EXPECT_EQ(RectInt(1, 2, 3, 4), m_Device.GetViewport());
        }
        else
        {
            EXPECT_EQ(target, RenderTexture::GetActive(0));
            EXPECT_EQ(RectInt(0, 0, 64, 32), m_Device.GetViewport());
        }
    }
    m_Device.EndFrame();
    // The aspect was implicit: it follows the target.
    EXPECT_FLOAT_EQ(2.0f, camera.GetAspect());
}
} // namespace

namespace
{
// Command buffers resolve the per-render textures through the camera: its current target, the
// active texture, and the render loop's textures by type.
TEST_F(CameraDepthTexturesTest, BuiltinRenderTexturesComeFromTheCurrentTargetAndTheRenderLoop)
{
    Camera& camera = MakeCamera();
    // Type 4 is looked up in the render loop, and this camera has not rendered yet, so the answer
    // is null.
    EXPECT_EQ(nullptr, camera.GetBuiltinRenderTexture(4)) << "no render loop yet";
    RenderTexture* target = New<RenderTexture>();
    target->SetWidth(32);
    target->SetHeight(32);
    camera.SetTargetTexture(target);
    CullResults cull;
    camera.StandaloneCull(nullptr, "", cull);
    camera.Render(cull, GetDefaultPassContext(), kRenderFlagSetRenderTarget);
    ASSERT_NE(nullptr, camera.GetRenderLoop());
    RenderTexture* normals = New<RenderTexture>();
    // Registers the texture under type 4, the number asked for below. Type 7 gets nothing
    // registered and therefore resolves to null.
    AddRenderLoopTempBuffer(camera.GetRenderLoop(), 4, normals);
    RenderTexture* active = New<RenderTexture>();
    active->SetWidth(8);
    active->SetHeight(8);
    RenderTexture::SetActive(active);
    EXPECT_EQ(target, camera.GetBuiltinRenderTexture(2));
    EXPECT_EQ(active, camera.GetBuiltinRenderTexture(1));
    EXPECT_EQ(normals, camera.GetBuiltinRenderTexture(4));
    EXPECT_EQ(nullptr, camera.GetBuiltinRenderTexture(7));
    // The fixture owns normals and destroys it, so the entry is emptied first and the render loop
    // does not keep a pointer to it.
    AddRenderLoopTempBuffer(camera.GetRenderLoop(), 4, nullptr);
}
} // namespace

namespace
{
// One entry for each call of the filter, so its length is the number of face culls that reached
// the callback.
std::vector<int> s_CubeCullUserData;
// The int is read through the pointer at the moment of the call, so userData must point to a live
// int for the whole cubemap render.
size_t RecordCubeFaceCull(const SceneNode*, const AABB*, int*, size_t, void* userData)
{
    s_CubeCullUserData.push_back(*static_cast<int*>(userData));
    return 0;
}

// The culling callback of a cubemap render was accepted and never consulted: each rendered face's
// cull hands it the face's visible renderers, with the caller's data.
TEST_F(CameraDepthTexturesTest, ACubemapRenderCullsEachFaceThroughTheCallersFilter)
{
    Camera& camera = MakeCamera();
    Mesh* mesh = New<Mesh>();
    // Two opposite corners joined by one line are enough geometry to span 100 units along each
    // axis.
    const Vector3f corners[2] = {Vector3f(-50.0f, -50.0f, -50.0f), Vector3f(50.0f, 50.0f, 50.0f)};
    mesh->SetVertices(corners, 2);
    const uint32_t line[2] = {0, 1};
    ASSERT_TRUE(mesh->SetIndices(line, 2, 0, kPrimitiveLines));
    // Around the camera: every face sees it.
    GameObject& box = CreateGameObjectWithHideFlags("Box", true, 0, "Transform", "MeshRenderer", nullptr);
    // Listed so that TearDown destroys the box before the mesh its renderer uses.
    m_GameObjects.push_back(&box);
    box.QueryComponent<MeshRenderer>()->SetSharedMesh(mesh);
    RenderTexture* cube = New<RenderTexture>();
    cube->SetWidth(8);
    cube->SetHeight(8);
    cube->SetDimension(kTexDimCUBE);
    int userData = 17;
    s_CubeCullUserData.clear();
    LogCapture log;
    // The mask is 1 + 4 = 5, two faces, so 17 is expected twice.
    EXPECT_TRUE(camera.StandaloneRenderToCubemap(cube, (1 << 0) | (1 << 2), &RecordCubeFaceCull, &userData));
    EXPECT_EQ((std::vector<int>{17, 17}), s_CubeCullUserData) << "faces 0 and 2";
    s_CubeCullUserData.clear();
    // All six faces, but with no callback passed. An empty list shows that the filter of the call
    // before was not kept.
    EXPECT_TRUE(camera.StandaloneRenderToCubemap(cube, 63));
    EXPECT_TRUE(s_CubeCullUserData.empty()) << "without a filter";
}
} // namespace
