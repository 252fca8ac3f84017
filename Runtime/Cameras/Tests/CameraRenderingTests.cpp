// A camera's render set-up: when it may render, its depth texture mode and the built-in shader
// values it writes to the device.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Cameras/RenderLoopStages.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Renderers/RenderingCommandBuffer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RecordingTestDevice.h"

namespace
{
// Runs a camera against a null device and reads back the built-in shader values that the camera
// wrote to it.
class CameraRenderingTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        // Vector finds its parameters by name, so the names are set up before any test can ask for
        // one.
        InitializeBuiltinShaderParamNames();
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        // Saved because the clip plane test turns reversed depth on in the shared capabilities.
        m_SavedReverseZ = GetGraphicsCaps().usesReverseZ;
    }
    void TearDown() override
    {
        GetGraphicsCaps().usesReverseZ = m_SavedReverseZ;
        SetGfxDevice(m_SavedDevice);
        CameraFixture::TearDown();
    }
    // Returns the value the device currently holds for a built-in vector. An unknown name fails
    // the test and gives zeros, so the index -1 is not used for a lookup.
    Vector4f Vector(const char* name) const
    {
        int index = -1;
        EXPECT_TRUE(IsVectorBuiltinParam(name, &index)) << name;
        return index < 0 ? Vector4f(0, 0, 0, 0) : m_Device.GetBuiltinParamValues().GetVectorParam(index);
    }

    NullGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    bool m_SavedReverseZ = false;
};

TEST_F(CameraRenderingTest, ValidityOfViewportsClipPlanesAndSizes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // What counts is the part of the viewport inside the unit square. Starting at 0.9 with width
    // 0.5 still leaves 0.1 visible, but starting at 1, or at -0.5 with width 0.5, leaves nothing.
    // Equal clip planes are refused. A near plane of 0 is refused for perspective and accepted for
    // orthographic. A NaN in the viewport or near plane makes the camera invalid.
    const struct
    {
        Rectf viewport;
        float nearPlane, farPlane;
        bool orthographic;
        float size; // field of view or orthographic size
        bool valid;
    } kCases[] = {
        {Rectf(0, 0, 1, 1), 0.3F, 1000, false, 60, true},
        {Rectf(1, 0, 0.5F, 1), 0.3F, 1000, false, 60, false},
        {Rectf(0.9F, 0, 0.5F, 1), 0.3F, 1000, false, 60, true},
        {Rectf(-0.5F, 0, 0.5F, 1), 0.3F, 1000, false, 60, false},
        {Rectf(0, 0, 0.00001F, 1), 0.3F, 1000, false, 60, false},
        {Rectf(0, 0, 1, nan), 0.3F, 1000, false, 60, false},
        {Rectf(0, 0, 1, 1), 10, 10, false, 60, false},
        {Rectf(0, 0, 1, 1), 0, 10, false, 60, false},
        {Rectf(0, 0, 1, 1), 0, 10, true, 5, true},
        {Rectf(0, 0, 1, 1), 0.3F, 1000, true, 0.0000005F, false},
        {Rectf(0, 0, 1, 1), 0.3F, 1000, false, 0.0000005F, false},
        {Rectf(0, 0, 1, 1), nan, 1000, false, 60, false},
    };
    Camera& camera = MakeCamera();
    for (const auto& c : kCases)
    {
        // One camera serves all rows, so each row sets the viewport, both planes and the
        // projection kind again. The size goes to whichever setting that kind uses, and the other
        // one keeps its earlier value.
        camera.SetNormalizedViewportRect(c.viewport);
        camera.SetNear(c.nearPlane);
        camera.SetFar(c.farPlane);
        camera.SetOrthographic(c.orthographic);
        if (c.orthographic)
            camera.SetOrthographicSize(c.size);
        else
            camera.SetFov(c.size);
        EXPECT_EQ(c.valid, camera.IsValidToRender())
            << c.viewport.x << "," << c.viewport.width << " near " << c.nearPlane << " size " << c.size;
    }
}

TEST_F(CameraRenderingTest, MotionVectorsBringTheDepthTextureWithAWarning)
{
    Camera& camera = MakeCamera();
    // Bit 4 asks for motion vectors and bit 1 for the depth texture. Mode 4 is stored as 4 | 1 = 5
    // and mode 6 as 6 | 1 = 7, both with a warning. Mode 5 already has the depth bit, and modes 2
    // and 0 do not need it, so they are stored as given and in silence.
    const struct
    {
        int mode, stored;
        bool warns;
    } kCases[] = {{4, 5, true}, {5, 5, false}, {6, 7, true}, {2, 2, false}, {0, 0, false}};
    for (const auto& c : kCases)
    {
        // A new capture per row makes the counts below those of a single call.
        LogCapture log;
        camera.SetDepthTextureMode(c.mode);
        EXPECT_EQ(c.stored, camera.GetDepthTextureMode()) << c.mode;
        if (c.warns)
        {
            // An assertion rather than an expectation, because the next line reads the first log
            // entry.
            ASSERT_EQ(1u, log.Count());
            EXPECT_EQ(kLogTypeWarning, log.Lines()[0].type);
            EXPECT_NE(std::string::npos,
                      log.Text().find("Motion vectors require depth texture. Adding this flag to depthTexureMode"));
        }
        else
            EXPECT_EQ(0u, log.Count()) << log.Text();
    }
}

TEST_F(CameraRenderingTest, ClipPlanesGiveProjectionAndDepthBufferParameters)
{
    Camera& camera = MakeCamera();
    camera.SetNear(0.3F);
    camera.SetFar(1000.0F);
    ShaderPassContext pass;
    camera.SetCameraShaderProps(pass, camera.ExtractCameraRenderingParams());
    const Vector4f projection = Vector("_ProjectionParams");
    EXPECT_EQ(1.0F, projection.x);
    EXPECT_FLOAT_EQ(0.3F, projection.y);
    EXPECT_FLOAT_EQ(1000.0F, projection.z);
    // The last component is one over the far plane: 1 / 1000 = 0.001.
    EXPECT_FLOAT_EQ(0.001F, projection.w);
    // Far over near, about 3333.33. The x and y below are 1 - r and r, and z and w are the same
    // two divided by far, so w comes to 1 / near. A depth d then turns into a fraction of the far
    // distance as 1 / (x * d + y): d = 0 gives near / far = 0.0003 and d = 1 gives 1.
    const float r = 1000.0F / 0.3F;
    const Vector4f z = Vector("_ZBufferParams");
    EXPECT_FLOAT_EQ(1.0F - r, z.x);
    EXPECT_FLOAT_EQ(r, z.y);
    EXPECT_FLOAT_EQ((1.0F - r) / 1000.0F, z.z);
    EXPECT_FLOAT_EQ(1.0F / 0.3F, z.w);

    // Reversed depth stores 1 - d. Putting that into x * d + y gives -x * d + (x + y), so x
    // changes sign and y becomes x + y, here 1. The z and w pair changes in the same way, with w
    // becoming 1 / far.
    GetGraphicsCaps().usesReverseZ = true;
    // The values are written during this call, so changing the capability has no effect on the
    // device until the properties are set again.
    camera.SetCameraShaderProps(pass, camera.ExtractCameraRenderingParams());
    const Vector4f reversed = Vector("_ZBufferParams");
    EXPECT_FLOAT_EQ(-z.x, reversed.x);
    EXPECT_FLOAT_EQ(z.x + z.y, reversed.y);
    EXPECT_FLOAT_EQ(-z.z, reversed.z);
    EXPECT_FLOAT_EQ(z.z + z.w, reversed.w);

    const Vector4f screen = Vector("_ScreenParams");
    EXPECT_EQ(1920.0F, screen.x);
    EXPECT_EQ(1080.0F, screen.y);
    // The fourth component is one plus the height of a pixel: 1 + 1 / 1080, about 1.000926.
    EXPECT_FLOAT_EQ(1.0F + 1.0F / 1080.0F, screen.w);
}

TEST_F(CameraRenderingTest, ExplicitProjectionsThatHideTheirPlanesUseTheClipPlanes)
{
    // A script's projection whose near or far plane has no normal made the near and far a division by 0.
    Camera& camera = MakeCamera();
    camera.SetNear(0.5F);
    camera.SetFar(50.0F);
    Matrix4x4f degenerate;
    degenerate.SetIdentity();
    // This empties row 2. Row 3 stays (0, 0, 0, 1), so its sum and difference with row 2 are both
    // (0, 0, 0, 1), a plane with a normal of length 0.
    degenerate.Get(2, 2) = 0.0F;
    degenerate.Get(3, 2) = 0.0F; // row 3 + row 2 and row 3 - row 2 have no xyz part
    degenerate.Get(3, 3) = 1.0F;
    Matrix4x4f offAxis;
    offAxis.SetIdentity();
    // Here the planes do have normals, (0.25, 0, 1) and its opposite, but they are tilted away
    // from the view axis. The camera's own clip planes are expected for this case too.
    offAxis.Get(2, 0) = 0.25F;
    for (const Matrix4x4f& projection : {degenerate, offAxis})
    {
        camera.SetProjectionMatrix(projection);
        ShaderPassContext pass;
        camera.SetCameraShaderProps(pass, camera.ExtractCameraRenderingParams());
        const Vector4f p = Vector("_ProjectionParams");
        // Compared exactly, because the camera's near and far should arrive as they were set and
        // not be worked out from the matrix.
        EXPECT_EQ(0.5F, p.y);
        EXPECT_EQ(50.0F, p.z);
        const Vector4f z = Vector("_ZBufferParams");
        // A division by a zero-length normal would show up here as an infinity or NaN.
        EXPECT_TRUE(std::isfinite(z.x) && std::isfinite(z.y) && std::isfinite(z.z) && std::isfinite(z.w));
    }
}
// Billboards drawn by a camera faced the previous camera's position.
TEST_F(CameraRenderingTest, SetUpGivesBillboardsTheCamerasPosition)
{
    Camera& camera = MakeCamera();
    // Two positions with the same camera: a value left over from the first set-up would fail the
    // second.
    for (const Vector3f& position : {Vector3f(1, 2, 3), Vector3f(-4, 0, 9)})
    {
        camera.GetGameObject().QueryComponentTransform()->SetPosition(position);
        ShaderPassContext pass;
        camera.SetupRender(pass, 0);
        const Vector4f params = Vector("tavlo_BillboardCameraParams");
        EXPECT_EQ(position, Vector3f(params.x, params.y, params.z));
    }
}

// The callbacks below are plain functions without access to the fixture, so their counters and
// switches live here. CameraRenderTest resets them before each test, as they outlast it.
int s_PostRenderCalls = 0;
int s_PreRenderMessages = 0;
bool s_BreakViewportOnPreRender = false;
bool s_RenderAgainFromPostRender = false;

// Counts its calls and, on request, renders the same camera again from inside its own render. The
// user data must then be the culled results. The count goes up before the nested render, so a
// nested render that got as far as its callbacks would show as a higher count.
void CountingPostRender(Camera& camera, void* userData)
{
    ++s_PostRenderCalls;
    if (s_RenderAgainFromPostRender)
    {
        CullResults* results = static_cast<CullResults*>(userData);
        ShaderPassContext pass;
        camera.Render(*results, pass, 0);
    }
}

void OnPreRenderMessage(void* receiver, int, MessageData&)
{
    ++s_PreRenderMessages;
    // A viewport of width 0 makes the camera invalid after the render has already accepted it.
    if (s_BreakViewportOnPreRender)
        static_cast<Camera*>(receiver)->SetNormalizedViewportRect(Rectf(0, 0, 0, 1));
}

// Adds a listener for the pre-render message to the device set-up, so tests can count both kinds
// of callback around a render.
class CameraRenderTest : public CameraRenderingTest
{
protected:
    void SetUp() override
    {
        CameraRenderingTest::SetUp();
        MessageHandler::Get().RegisterMessageCallback(TypeOf<Camera>(), MessageIdentifier::kPreRender,
                                                      &OnPreRenderMessage, nullptr);
        // Resolving comes after the registration so that the new callback is included.
        MessageHandler::Get().ResolveCallbacks();
        s_PostRenderCalls = s_PreRenderMessages = 0;
        s_BreakViewportOnPreRender = s_RenderAgainFromPostRender = false;
    }
    Camera& MakeRenderCamera()
    {
        Camera& camera = MakeCamera();
        // Marks the object's supported messages as out of date, so that the pre-render callback
        // registered in SetUp is taken into account for it.
        camera.GetGameObject().SetSupportedMessagesDirty();
        return camera;
    }
};

TEST_F(CameraRenderTest, CallbacksRunUnlessScriptsAreSkippedAndUnculledResultsAreIgnored)
{
    Camera& camera = MakeRenderCamera();
    CullResults results;
    camera.AddPostRenderCallback(&CountingPostRender, &results);
    camera.AddPostRenderCallback(&CountingPostRender, &results); // the same pair stays once
    ShaderPassContext pass;
    LogCapture log;
    camera.Render(results, pass, 0);
    // Cull has not filled the results yet, so the render stops before any callback. It does so
    // silently, as the empty log at the end confirms.
    EXPECT_EQ(0, s_PostRenderCalls + s_PreRenderMessages);
    // One cull is enough for all the renders that follow.
    camera.Cull(results, 0);
    camera.Render(results, pass, 0);
    EXPECT_EQ(1, s_PreRenderMessages);
    EXPECT_EQ(1, s_PostRenderCalls);
    camera.Render(results, pass, kRenderFlagNoScriptCallbacks);
    EXPECT_EQ(1, s_PreRenderMessages);
    EXPECT_EQ(1, s_PostRenderCalls);
    EXPECT_FALSE(camera.IsCurrentlyRendering());
    // No hide flag that a render sets for its own duration may remain afterwards.
    EXPECT_EQ(0, camera.GetHideFlags());
    // A single removal is enough although the pair was added twice, which again shows that it was
    // stored once.
    camera.RemovePostRenderCallback(&CountingPostRender, &results);
    camera.Render(results, pass, 0);
    EXPECT_EQ(1, s_PostRenderCalls);
    EXPECT_EQ(0u, log.Count()) << log.Text();
}

// What the overlay hook saw: the camera and how many post-render callbacks had run before it.
std::vector<std::pair<const Camera*, int>> s_OverlayCalls;
void RecordOverlays(Camera& camera)
{
    s_OverlayCalls.emplace_back(&camera, s_PostRenderCalls);
}

TEST_F(CameraRenderTest, OverlaysDrawAfterThePostRenderCallbacksOfAnEnabledOrStandaloneCameraAndAreOptional)
{
    Camera& camera = MakeRenderCamera();
    CullResults results;
    camera.AddPostRenderCallback(&CountingPostRender, &results);
    camera.Cull(results, 0);
    ShaderPassContext pass;
    LogCapture log;
    // The hooks are global, so the test works on a copy and puts the saved set back before its
    // final checks.
    const RenderLoopStageHooks saved = GetRenderLoopStageHooks();
    RenderLoopStageHooks hooks = saved;
    hooks.postRenderOverlays = nullptr;
    SetRenderLoopStageHooks(hooks);
    camera.Render(results, pass, 0);
    EXPECT_EQ(1, s_PostRenderCalls) << "without an overlay module the render goes on as before";

    s_OverlayCalls.clear();
    hooks.postRenderOverlays = &RecordOverlays;
    SetRenderLoopStageHooks(hooks);
    // The callback count is 1 before this render. It goes to 2 and the overlays record 2. Without
    // script callbacks it stays 2 and 2 is recorded again. The disabled camera's plain render
    // raises it to 3 with no overlays, and the standalone one to 4, recorded as 4.
    camera.Render(results, pass, 0);
    camera.Render(results, pass, kRenderFlagNoScriptCallbacks); // no callbacks, still the overlays
    camera.SetEnabled(false);
    camera.Render(results, pass, 0);
    camera.Render(results, pass, kRenderFlagStandalone);
    SetRenderLoopStageHooks(saved);
    const std::vector<std::pair<const Camera*, int>> expected = {{&camera, 2}, {&camera, 2}, {&camera, 4}};
    EXPECT_EQ(expected, s_OverlayCalls) << "a disabled camera draws them only when rendered standalone";
    EXPECT_EQ(0u, log.Count()) << log.Text();
}

// The command buffers of the end-of-render event ran nowhere: scripts' global values never arrived.
TEST_F(CameraRenderTest, TheEndOfRenderEventRunsItsCommandBuffersForEveryCameraThatDoesEndOfRenderWork)
{
    Camera& camera = MakeRenderCamera();
    const Lumivex::FastPropertyName value("_AfterEverything");
    RenderingCommandBuffer* buffer = TAVLO_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer);
    buffer->AddSetGlobalFloat(value.index, 3.0F);
    buffer->AddGetTempRT(Lumivex::FastPropertyName("_Scratch").index, 8, 8, 0, 0, 0, 0, 1);
    camera.GetRenderEventsContext().AddCommandBuffer(kCameraEventAfterEverything, buffer);
    // The camera's event context keeps its own reference, so the buffer can still be used in the
    // loop below.
    buffer->Release();
    LogCapture log; // the null device refuses to create the temporary: logged, not what is tested
    // The event runs for a camera that is enabled or rendered standalone. Skipping script
    // callbacks makes no difference to it.
    const struct
    {
        bool enabled;
        int flags;
        bool runs;
    } kCases[] = {{true, 0, true},
                  {true, kRenderFlagNoScriptCallbacks, true},
                  {false, 0, false},
                  {false, kRenderFlagStandalone, true}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << ", flags " << c.flags);
        // Culling is done with the camera enabled in all cases, so a disabled case differs in its
        // render alone and not in missing cull results.
        camera.SetEnabled(true);
        CullResults results;
        camera.Cull(results, 0);
        ASSERT_TRUE(results.culled);
        camera.SetEnabled(c.enabled);
        // A new pass per case, so that a value set by an earlier case cannot be mistaken for this
        // one's.
        ShaderPassContext pass;
        camera.Render(results, pass, c.flags);
        // A negative index means that the global value was not set during the render.
        const int at = pass.properties.FindProperty(value, ShaderPropertySheet::kFloat);
        EXPECT_EQ(c.runs, at >= 0);
        if (at >= 0)
        {
            EXPECT_EQ(3.0F, *pass.properties.GetFloatValue(at));
        }
        // The render's clean-up gave the buffer's temporary back.
        EXPECT_EQ(0u, buffer->GetTempRTCount());
    }
    camera.SetEnabled(true);
}

// The lights a render used keep their command buffers' material references and temporaries until
// the render ends, then give them back, as the camera's own buffers do.
TEST_F(CameraRenderTest, TheEndOfARenderCleansUpTheCommandBuffersOfItsLights)
{
    Camera& camera = MakeRenderCamera();
    Material* material =
        static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemDefault, kCreateObjectDefault));
    SharedLightData* light = TAVLO_NEW(SharedLightData, kMemDefault)(kMemDefault);
    RenderingCommandBuffer* buffer = TAVLO_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer);
    buffer->AddDrawProcedural(Matrix4x4f::identity, material, 0, 0, 3, 1, nullptr);
    light->m_RenderEvents.AddCommandBuffer(kLightEventBeforeShadowMap, buffer);
    ShaderPassContext pass;
    {
        // Flattening the light's event registers the material with the buffer, as the count below
        // confirms, without a shadow map being drawn. The queue lives in its own scope and is gone
        // before the camera renders.
        RenderNodeQueue queue(kMemTempJobAlloc);
        light->m_RenderEvents.FlattenCommandBuffers(kLightEventBeforeShadowMap, pass, queue);
    }
    // Without a registered material, the count of 0 after the render would prove nothing.
    ASSERT_EQ(1u, buffer->GetRegisteredMaterialCount());
    CullResults results;
    camera.Cull(results, 0);
    ASSERT_TRUE(results.culled);
    // Added by hand after the cull, so that the render treats the light as one it used although
    // the scene has no such light.
    results.activeLights.Append(*light);
    camera.Render(results, pass, 0);
    EXPECT_EQ(0u, buffer->GetRegisteredMaterialCount());
    buffer->Release();
    // The list is emptied before the test gives up its reference to the light, so it does not
    // outlive what it lists.
    results.activeLights.Clear();
    light->Release();
    DestroySingleObject(material);
}

// What the managed camera callbacks were handed: the camera's hide flags and the counts of the
// pre-render messages and post-render callbacks at the time of each call.
struct ManagedCameraCall
{
    int hideFlags;
    int preRenderMessages;
    int postRenderCalls;
    // True for a call with exactly one argument, of object kind, and no target object, which is
    // how a static callback receiving a camera looks.
    bool oneObjectArgument;
    // Needed to compare whole vectors of calls, so the order and number of calls are checked along
    // with their contents.
    bool operator==(const ManagedCameraCall& other) const
    {
        return hideFlags == other.hideFlags && preRenderMessages == other.preRenderMessages &&
               postRenderCalls == other.postRenderCalls && oneObjectArgument == other.oneObjectArgument;
    }
};
std::vector<ManagedCameraCall> s_ManagedCameraCalls;
// The handler receives just the invocation, so it reads the camera from here. This has to be set
// before the handler can be called.
Camera* s_ManagedCallbackCamera = nullptr;
MonoObject* RecordManagedCameraCall(const ScriptingInvocation& invocation, MonoObject**)
{
    // Takes the values at the moment of the call, since the hide flags and both counts change as
    // the render goes on.
    s_ManagedCameraCalls.push_back({s_ManagedCallbackCamera->GetHideFlags(), s_PreRenderMessages, s_PostRenderCalls,
                                    invocation.GetCount() == 1 &&
                                        invocation.GetTypeAt(0) == ScriptingArguments::kObject &&
                                        invocation.GetTarget() == nullptr});
    return nullptr;
}

// The managed camera class's pre-cull, pre-render and post-render callbacks were never called, so
// scripts subscribed to them heard nothing.
TEST_F(CameraRenderTest, TheManagedCallbacksFollowTheirScriptMessagesWhileScriptingIsUpAndNotWhenScriptsAreSkipped)
{
    Camera& camera = MakeRenderCamera();
    s_ManagedCallbackCamera = &camera;
    CullResults results;
    camera.AddPostRenderCallback(&CountingPostRender, &results);
    // The handler is installed while there is still no scripting manager, so the missing manager
    // is what keeps the first cull and render quiet.
    ScriptingInvocation::SetHandler(&RecordManagedCameraCall);
    s_ManagedCameraCalls.clear();
    ShaderPassContext pass;
    camera.Cull(results, 0);
    camera.Render(results, pass, 0);
    EXPECT_TRUE(s_ManagedCameraCalls.empty()) << "no scripting manager, no managed calls";

    GameObject& scripting = CreateGameObjectWithHideFlags("scripting manager", false, 0, nullptr);
    // Having an object in this slot is enough for the managed calls to start, so a plain game
    // object serves.
    SetManagerPtrInContext(ManagerContext::kMonoManager, &scripting);
    camera.Cull(results, 0);
    EXPECT_EQ(1u, s_ManagedCameraCalls.size()) << "pre-cull";
    camera.Render(results, pass, 0);
    // Pre-render after its message with the camera kept from destruction; post-render after the
    // callbacks and its message.
    const std::vector<ManagedCameraCall> expected = {{0, 1, 1, true}, {64, 2, 1, true}, {0, 2, 2, true}};
    // The first render left both counts at 1, which is what pre-cull sees. Pre-render sees 2
    // messages but still 1 callback, with hide flag 64 set during the render. Post-render sees 2
    // and 2, with the flag already cleared.
    EXPECT_EQ(expected, s_ManagedCameraCalls);
    camera.Render(results, pass, kRenderFlagNoScriptCallbacks);
    EXPECT_EQ(3u, s_ManagedCameraCalls.size());

    // The slot is cleared before its object is destroyed, and the handler is removed so that later
    // tests do not record into these globals.
    SetManagerPtrInContext(ManagerContext::kMonoManager, nullptr);
    DestroyObjectHighLevel(&scripting);
    ScriptingInvocation::SetHandler(nullptr);
    camera.RemovePostRenderCallback(&CountingPostRender, &results);
}

TEST_F(CameraRenderTest, ARenderFromInsideTheRenderAndACameraBrokenByOnPreRenderWarn)
{
    Camera& camera = MakeRenderCamera();
    CullResults results;
    camera.Cull(results, 0);
    camera.AddPostRenderCallback(&CountingPostRender, &results);
    ShaderPassContext pass;
    {
        LogCapture log;
        s_RenderAgainFromPostRender = true;
        // The outer render calls the callback once, and the callback tries to render again. The
        // inner attempt is refused with a warning before it reaches any callback, so the count
        // stays 1 and there is no endless recursion.
        camera.Render(results, pass, 0);
        EXPECT_EQ(1, s_PostRenderCalls);
        ASSERT_EQ(1u, log.Count()) << log.Text();
        EXPECT_EQ(kLogTypeWarning, log.Lines()[0].type);
        EXPECT_NE(std::string::npos, log.Text().find("Attempting to render from a camera that is currently rendering. "
                                                     "Create a copy of the camera (Camera.CopyFrom) if you wish to "
                                                     "do this."));
        // The refused inner render must not leave the camera marked as rendering once the outer
        // one ends.
        EXPECT_FALSE(camera.IsCurrentlyRendering());
    }
    s_RenderAgainFromPostRender = false;
    {
        LogCapture log;
        // The camera is valid when the render starts and becomes invalid during its pre-render
        // message, so validity has to be checked again after the message.
        s_BreakViewportOnPreRender = true;
        camera.Render(results, pass, 0);
        EXPECT_EQ(1, s_PostRenderCalls); // the render stopped before its post-render work
        ASSERT_EQ(1u, log.Count()) << log.Text();
        EXPECT_EQ(kLogTypeWarning, log.Lines()[0].type);
        EXPECT_NE(std::string::npos,
                  log.Text().find("After executing OnPreRender callback Camera is no longer valid to render."));
        EXPECT_FALSE(camera.IsCurrentlyRendering());
    }
    s_BreakViewportOnPreRender = false;
    // With the viewport repaired, the same cull results render normally, so the aborted render
    // left nothing behind that blocks the next one.
    camera.SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    camera.Render(results, pass, 0);
    EXPECT_EQ(2, s_PostRenderCalls);
}
// Counts the clears that reach the device and keeps the flags and colour of the last one. The
// depth and stencil values are ignored.
class ClearRecordingDevice : public TestNullDevice
{
public:
    void Clear(uint32_t flags, const float color[4], float, uint32_t) override
    {
        ++clears;
        lastFlags = flags;
        // The colour is copied because the array belongs to the caller.
        lastColor = ColorRGBAf(color[0], color[1], color[2], color[3]);
    }
    int clears = 0;
    uint32_t lastFlags = 0;
    ColorRGBAf lastColor;
};

// Gives the clear tests a recording device, their own player settings for the colour space, and a
// private pass context in place of the shared one.
class CameraClearTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        m_SavedPlayerSettings = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
        m_PlayerSettings = static_cast<PlayerSettings*>(
            Object::Produce(TypeOf<PlayerSettings>(), 0, kMemDefault, kCreateObjectDefault));
        m_PlayerSettings->Reset();
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_PlayerSettings);
        // Clear and ClearNoSkybox take no pass context, so the shared one is replaced for the
        // test. TearDown restores it before m_Pass is destroyed.
        m_SavedPass = g_SharedPassContext;
        g_SharedPassContext = &m_Pass;
    }
    void TearDown() override
    {
        g_SharedPassContext = m_SavedPass;
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_SavedPlayerSettings);
        DestroySingleObject(m_PlayerSettings);
        SetGfxDevice(m_SavedDevice);
        CameraFixture::TearDown();
    }

    ClearRecordingDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    Object* m_SavedPlayerSettings = nullptr;
    PlayerSettings* m_PlayerSettings = nullptr;
    ShaderPassContext m_Pass;
    ShaderPassContext* m_SavedPass = nullptr;
};

TEST_F(CameraClearTest, LinearSpaceLinearisesTheClearColourOnlyWithoutTheSkybox)
{
    Camera& camera = MakeCamera();
    camera.SetBackgroundColor(ColorRGBAf(0.5F, 1.0F, 2.0F, 0.5F));
    camera.SetClearFlags(kClearSolidColor);
    // In linear space 0.5 follows the sRGB curve, ((0.5 + 0.055) / 1.055)^2.4 = 0.214. Above 1 a
    // plain power applies, 2^2.2 = 4.595, where the sRGB formula would give about 4.95. The value
    // 1 maps to itself and alpha is not converted. Clear passes the colour on unconverted even in
    // linear space.
    const struct
    {
        int colorSpace;
        bool noSkybox;
        ColorRGBAf expected;
    } kCases[] = {{kLinearColorSpace, true, ColorRGBAf(0.214F, 1.0F, 4.595F, 0.5F)},
                  {kLinearColorSpace, false, ColorRGBAf(0.5F, 1.0F, 2.0F, 0.5F)},
                  {kGammaColorSpace, true, ColorRGBAf(0.5F, 1.0F, 2.0F, 0.5F)}};
    for (const auto& c : kCases)
    {
        m_PlayerSettings->SetColorSpace(c.colorSpace);
        // Comparing with the count before the call shows that exactly one clear was made, so the
        // flags and colour below belong to this case.
        const int before = m_Device.clears;
        if (c.noSkybox)
            camera.ClearNoSkybox(false);
        else
            camera.Clear();
        ASSERT_EQ(before + 1, m_Device.clears);
        // Colour is 1 and depth with stencil is 6, as the checks after the loop show, so 7 clears
        // everything.
        EXPECT_EQ(7u, m_Device.lastFlags);
        EXPECT_NEAR(c.expected.r, m_Device.lastColor.r, 0.001F) << c.colorSpace << c.noSkybox;
        // Green and alpha are compared exactly because they must come through unchanged. Red and
        // blue may be rounded by the conversion.
        EXPECT_EQ(c.expected.g, m_Device.lastColor.g);
        EXPECT_NEAR(c.expected.b, m_Device.lastColor.b, 0.001F);
        EXPECT_EQ(c.expected.a, m_Device.lastColor.a);
    }
    // Depth only keeps the colour; colour-only drops depth and stencil; nothing clears nothing.
    camera.SetClearFlags(kClearDepthOnly);
    camera.Clear();
    EXPECT_EQ(6u, m_Device.lastFlags);
    camera.SetClearFlags(kClearSolidColor);
    // Passing true limits the clear to colour, which reduces 7 to 1.
    camera.ClearNoSkybox(true);
    EXPECT_EQ(1u, m_Device.lastFlags);
    const int before = m_Device.clears;
    camera.SetClearFlags(kClearNothing);
    camera.Clear();
    // The count is checked here because the last flags would still be those of the earlier clear
    // if nothing reached the device.
    EXPECT_EQ(before, m_Device.clears);
}
} // namespace
