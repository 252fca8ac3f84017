// The GL immediate-mode calls from scripts on the real runtime, against a device that records the
// primitives and clears it is given: the modes a script may begin, the matrix stacks' depth and
// what their pops restore, and the matrices the loading calls set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraTypes.h"
#include "Runtime/Cameras/RenderLoopStages.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/Material.h"

namespace
{
// Sends the script-side GL calls to a device that notes begins, vertices, ends and clears and
// keeps the three matrices for reading back. The fixture makes its own device current once the
// managed runtime is up and detaches it in TearDown, so the counters start at zero in each test.
// GL makes a static call by name, while Modelview and SetView go through the script's own
// property. The skybox test also swaps in its own render settings and drawing hook, and puts the
// earlier ones back at the end.
class GLRecordingDevice : public NullGfxDevice
{
public:
    // The matrices as the engine's own device keeps them (the null device forgets them).
    void SetWorldMatrix(const Matrix4x4f& m) override { GfxDevice::SetWorldMatrix(m); }
    void SetViewMatrix(const Matrix4x4f& m) override { GfxDevice::SetViewMatrix(m); }
    void SetProjectionMatrix(const Matrix4x4f& m) override { GfxDevice::SetProjectionMatrix(m); }
    const Matrix4x4f& GetWorldViewMatrix() const override { return GfxDevice::GetWorldViewMatrix(); }
    const Matrix4x4f& GetWorldMatrix() const override { return GfxDevice::GetWorldMatrix(); }
    const Matrix4x4f& GetViewMatrix() const override { return GfxDevice::GetViewMatrix(); }
    const Matrix4x4f& GetProjectionMatrix() const override { return GfxDevice::GetProjectionMatrix(); }
    // The recorder notes the primitive alone; the channel assignments are not looked at.
    void ImmediateBegin(GfxPrimitiveType type, const ChannelAssigns*) override { begun.push_back(type); }
    void ImmediateVertex(float, float, float) override { ++vertices; }
    void ImmediateEnd() override { ++ended; }
    void Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil) override
    {
        // Recorded before the call is passed on, so a test can compare the exact flags of each
        // clear.
        clears.push_back(clearFlags);
        NullGfxDevice::Clear(clearFlags, color, depth, stencil);
    }

    std::vector<GfxPrimitiveType> begun;
    std::vector<uint32_t> clears;
    int vertices = 0;
    int ended = 0;
};

// Tests give each matrix its own offset, so a matrix read back tells which one it was.
Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

// Exact comparison, with no tolerance: the matrices are expected to come back as the same values,
// not as approximations.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (a.GetPtr()[i] != b.GetPtr()[i])
            return false;
    return true;
}

class GLBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        if (HasFatalFailure())
            return;
        // The device is a member of the fixture, so TearDown has to detach it before the fixture
        // is destroyed.
        SetGfxDevice(&m_Device);
    }
    void TearDown() override { SetGfxDevice(nullptr); }

    StaticCallResult GL(const char* method, std::vector<void*> arguments = {})
    {
        return CallEngineMember(m_EngineImage, "GL", nullptr, method, std::move(arguments));
    }
    Matrix4x4f Modelview() { return UnboxedResult<Matrix4x4f>(GL("get_modelview")); }
    void SetView(const Matrix4x4f& view)
    {
        // Invoke arguments are non-const pointers, so the call gets the address of a local copy.
        Matrix4x4f copy = view;
        GL("INTERNAL_set_modelview", {&copy});
    }

    GLRecordingDevice m_Device;
};

TEST_F(GLBindingsTest, OnlyFourModesBeginAPrimitiveAndTheOthersNeverReachTheDevice)
{
    struct Case
    {
        int mode;
        GfxPrimitiveType primitive;
    };
    for (const Case& c : {Case{1, kPrimitiveLines}, Case{4, kPrimitiveTriangles}, Case{5, kPrimitiveTriangleStrip},
                          Case{7, kPrimitiveQuads}})
    {
        int mode = c.mode;
        EXPECT_EQ("", GL("Begin", {&mode}).exception);
        // back() on an empty vector is undefined, so a Begin that recorded nothing has to stop the
        // test here.
        ASSERT_FALSE(m_Device.begun.empty());
        EXPECT_EQ(c.primitive, m_Device.begun.back()) << c.mode;
        float x = 1, y = 2, z = 3;
        GL("Vertex3", {&x, &y, &z});
        GL("End");
    }
    EXPECT_EQ(4, m_Device.vertices);
    EXPECT_EQ(4, m_Device.ended);
    // Refused values on both sides of the accepted 1, 4, 5 and 7. The count stays at the four
    // begins from above, so the exception comes before the device is called.
    for (int mode : {2, 0, 3, 6, 8, -1})
    {
        EXPECT_EQ("TavloException: Invalid mode for GL.Begin", GL("Begin", {&mode}).exception) << mode;
        EXPECT_EQ(4u, m_Device.begun.size()) << mode;
    }
}

TEST_F(GLBindingsTest, FifteenPushesFitAndPopsRestoreThemInTurn)
{
    {
        LogCapture log;
        EXPECT_EQ("", GL("PopMatrix").exception);
        // One call pops all the stacks, and each logs its own message, hence three equal lines.
        // The current matrices stay as they were.
        EXPECT_EQ(std::vector<std::string>(3, "Matrix stack empty"), LoggedMessages(log));
        EXPECT_TRUE(SameMatrix(Matrix4x4f::identity, m_Device.GetViewMatrix()));
        EXPECT_TRUE(SameMatrix(Matrix4x4f::identity, m_Device.GetProjectionMatrix()));
    }
    // Each level pushes a view with x equal to the level. Pushes 1 to 15 are silent; the 16th
    // finds the stacks full and stores nothing.
    for (int level = 1; level <= 16; ++level)
    {
        SetView(Translation(float(level), 0, 0));
        LogCapture log;
        GL("PushMatrix");
        if (level < 16)
            EXPECT_EQ(0u, log.Count()) << level;
        else
            EXPECT_EQ(std::vector<std::string>(3, "Matrix stack full depth reached"), LoggedMessages(log));
    }
    // The first pop brings back x = 15, not 16, which shows that the refused push left no entry.
    // The following pops go down to x = 1.
    for (int level = 15; level >= 1; --level)
    {
        LogCapture log;
        GL("PopMatrix");
        EXPECT_EQ(0u, log.Count()) << level;
        EXPECT_TRUE(SameMatrix(Translation(float(level), 0, 0), m_Device.GetViewMatrix())) << level;
    }
    LogCapture log;
    // The 15 stored levels are used up, so this pop logs like the very first one and leaves the
    // last restored view in place.
    GL("PopMatrix");
    EXPECT_EQ(std::vector<std::string>(3, "Matrix stack empty"), LoggedMessages(log));
    EXPECT_TRUE(SameMatrix(Translation(1, 0, 0), m_Device.GetViewMatrix())) << "the outermost push's matrix";
}

TEST_F(GLBindingsTest, MultMatrixReplacesTheWorldMatrixAndInvalidateStateKeepsAllThree)
{
    const Matrix4x4f view = Translation(0, 0, -10);
    SetView(view);
    // Set on the device so that the two outcomes differ: multiplying onto it would give a
    // translation of (101, 102, 103), replacing it gives (1, 2, 3).
    m_Device.SetWorldMatrix(Translation(100, 100, 100));
    Matrix4x4f m = Translation(1, 2, 3);
    GL("INTERNAL_CALL_MultMatrix", {&m});
    // View times world: (0, 0, -10) and (1, 2, 3) combine to a translation of (1, 2, -7).
    EXPECT_TRUE(SameMatrix(view * m, Modelview()));

    Matrix4x4f projection;
    projection.SetOrtho(0, 4, 0, 2, -1, 5);
    GL("INTERNAL_CALL_LoadProjectionMatrix", {&projection});
    // The matrices are read after this call, so any that it reset would show up below.
    EXPECT_EQ("", GL("InvalidateState").exception);
    EXPECT_TRUE(SameMatrix(view, m_Device.GetViewMatrix()));
    EXPECT_TRUE(SameMatrix(m, m_Device.GetWorldMatrix()));
    EXPECT_TRUE(SameMatrix(projection, m_Device.GetProjectionMatrix()));
}

TEST_F(GLBindingsTest, PixelMatricesAndClearsAsScriptsAskForThem)
{
    // Starts from a view that isn't identity, so the check below can tell that loading a pixel
    // matrix resets the view too.
    SetView(Translation(5, 5, 5));
    float left = 0, right = 100, bottom = 0, top = 50;
    GL("LoadPixelMatrixArgs", {&left, &right, &bottom, &top});
    Matrix4x4f expected;
    // The script passes just the four sides; the depth range from -1 to 100 comes from the call
    // itself.
    expected.SetOrtho(0, 100, 0, 50, -1, 100);
    EXPECT_TRUE(SameMatrix(expected, m_Device.GetProjectionMatrix()));
    EXPECT_TRUE(SameMatrix(Matrix4x4f::identity, m_Device.GetViewMatrix()));

    struct Case
    {
        bool depth, color;
        uint32_t flags;
    };
    // Colour is flag 1, and the depth request sets 6, which is depth and stencil together (2 + 4).
    // Both requests give 7.
    for (const Case& c : {Case{true, false, 6}, Case{false, true, 1}, Case{true, true, 7}})
    {
        bool clearDepth = c.depth, clearColor = c.color;
        ColorRGBAf color(0.5f, 0.5f, 0.5f, 1);
        float depth = 1;
        // Emptied for each case, so the size check below means exactly one clear per call.
        m_Device.clears.clear();
        GL("INTERNAL_CALL_Internal_Clear", {&clearDepth, &clearColor, &color, &depth});
        ASSERT_EQ(1u, m_Device.clears.size());
        EXPECT_EQ(c.flags, m_Device.clears[0]);
    }
    bool on = true;
    GL("set_invertCulling", {&on});
    EXPECT_TRUE(UnboxedResult<bool>(GL("get_invertCulling")));
}

// The hook is a plain function pointer and can't carry the fixture with it, so the drawn material
// is passed out through this static. The test sets it to null before use.
Material* s_SkyDrawn = nullptr;
void RecordSky(Material* material, Camera&)
{
    s_SkyDrawn = material;
}

// The camera cleared by its own clear mode (a solid-colour camera wiped its colour) and drew a sky
// only when that mode was the sky's.
TEST_F(GLBindingsTest, ClearWithSkyboxDrawsOnlyACamerasSky)
{
    GameObject& holder = CreateGameObjectWithHideFlags("GL Camera", true, 0, "Transform", "Camera", nullptr);
    Camera* camera = holder.QueryComponent<Camera>();
    ASSERT_NE(nullptr, camera);
    // The camera's own mode is solid colour throughout, so a sky drawn below comes from the
    // settings' material and not from the clear mode.
    camera->SetClearFlags(kClearSolidColor);
    RenderSettings* settings =
        static_cast<RenderSettings*>(Object::Produce(TypeOf<RenderSettings>(), 0, kMemDefault, kCreateObjectDefault));
    settings->Reset();
    Object* savedSettings = GetManagerPtrFromContext(ManagerContext::kRenderSettings);
    SetManagerPtrInContext(ManagerContext::kRenderSettings, settings);
    const RenderLoopStageHooks savedHooks = GetRenderLoopStageHooks();
    // Starts from a copy of the current hooks, so the sky stage is the one that changes.
    RenderLoopStageHooks hooks = savedHooks;
    hooks.skybox = &RecordSky;
    SetRenderLoopStageHooks(hooks);
    s_SkyDrawn = nullptr;

    MonoObject* wrapper = Scripting::ScriptingWrapperFor(camera);
    bool clearDepth = true;
    EXPECT_EQ("", GL("ClearWithSkybox", {&clearDepth, wrapper}).exception);
    // A null camera is accepted as well: no exception, no clear and no sky.
    EXPECT_EQ("", GL("ClearWithSkybox", {&clearDepth, nullptr}).exception);
    EXPECT_TRUE(m_Device.clears.empty()) << "no sky: nothing cleared";
    EXPECT_EQ(nullptr, s_SkyDrawn);

    Material* sky = static_cast<Material*>(Object::Produce(TypeOf<Material>(), 0, kMemDefault, kCreateObjectDefault));
    settings->SetSkyboxMaterial(sky);
    EXPECT_EQ("", GL("ClearWithSkybox", {&clearDepth, wrapper}).exception);
    // 6 rather than 7: the colour is left alone although the camera is set to clear to a solid
    // colour.
    EXPECT_EQ(std::vector<uint32_t>{6u}, m_Device.clears) << "depth and stencil only";
    EXPECT_EQ(sky, s_SkyDrawn);
    // With a sky but no depth request, the device gets no clear at all.
    clearDepth = false;
    m_Device.clears.clear();
    EXPECT_EQ("", GL("ClearWithSkybox", {&clearDepth, wrapper}).exception);
    EXPECT_TRUE(m_Device.clears.empty());

    // Hooks and settings go back first, so nothing global still refers to the material and
    // settings when they are destroyed.
    SetRenderLoopStageHooks(savedHooks);
    SetManagerPtrInContext(ManagerContext::kRenderSettings, savedSettings);
    DestroySingleObject(sky);
    DestroySingleObject(settings);
    DestroyObjectHighLevel(&holder);
}
} // namespace
