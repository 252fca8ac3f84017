// The OpenVR adapter over the simulated room-scale runtime of Kits/OpenVR, built whole and without
// one entry point.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Kits/OpenVR/OpenVR.h"
#include "Runtime/GfxDevice/TavloInterfaces.h"
#include "Runtime/Player/Plugins.h"
#include "Runtime/VR/Tests/VRTestRuntimes.h"
#include "Runtime/VR/VROpenVR.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// Counts the adapter's requests for new eye textures. It is a global because the interface takes a
// plain function pointer, which cannot carry a test object; SetUp sets it back to zero.
int s_RecreateRequests = 0;
void CountRecreateRequest()
{
    ++s_RecreateRequests;
}
// Takes the place of the engine's VR interface during a test. Its first entry is null; the second
// leads to the counter.
ITavloVR s_CountingVR = {nullptr, &CountRecreateRequest};

// The fixture stands in for the engine on both sides: eventCallback is the main thread's way in,
// eventGfxThreadCallback the render thread's. Poses and controllers are scripted through m_Script,
// carried over by Frame and read back with Node, while m_Record holds what was submitted or reset.
// Most tests call both sides from one thread; the last two run a real render thread.
class VROpenVRTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        // The renderer and the interface are statics of the adapter shared by all tests, so both
        // are saved here and put back in TearDown.
        m_SavedRenderer = OpenVR::s_GraphicsRenderer;
        m_SavedVR = OpenVR::s_VR;
        OpenVR::s_GraphicsRenderer = 17;
        OpenVR::s_VR = &s_CountingVR;
        s_RecreateRequests = 0;
        m_Definition = MakeVROpenVRDefinition();
    }
    void TearDown() override
    {
        // The adapter goes first, while the library it calls is still loaded; only then are the
        // loader's reference and the test's own handles released.
        Shutdown();
        UnloadAllPlugins();
        for (void* handle : m_Handles)
            dlclose(handle);
        SetVRPluginsFolder("");
        OpenVR::s_GraphicsRenderer = m_SavedRenderer;
        OpenVR::s_VR = m_SavedVR;
        RuntimeStartupTest::TearDown();
    }
    // Gives the render thread's part up first and then the main thread's, after which the instance
    // is gone. Without an instance it does nothing, so a test may call it in a loop and TearDown
    // may still call it again.
    void Shutdown()
    {
        if (OpenVR::s_Instance == nullptr)
            return;
        m_Config.eventGfxThreadCallback(kTavloVRGfxEventShutdown, 0);
        m_Config.eventCallback(kTavloVREventShutdown, 0);
    }
    void UseRuntime(const char* variant)
    {
        // The folder has to be set before initialize, which looks the library up there by name.
        SetVRPluginsFolder(VRRuntimeFolder(variant));
        const std::string path = VRRuntimeFolder(variant) + "/libopenvr_api.so";
        void* handle = dlopen(path.c_str(), RTLD_NOW);
        ASSERT_NE(nullptr, handle) << path;
        m_Handles.push_back(handle); // so the script outlives the loader's unloading
        // These pointers lead into the copy just opened and change with each call. A script
        // pointer kept from an earlier variant would steer a library the adapter no longer uses.
        m_Script = reinterpret_cast<OpenVRSimScript* (*)()>(dlsym(handle, "openvrsim_Script"))();
        m_Record = reinterpret_cast<OpenVRSimRecord* (*)()>(dlsym(handle, "openvrsim_Record"))();
        m_Vsync = reinterpret_cast<void (*)()>(dlsym(handle, "openvrsim_Vsync"));
        m_WaitsBegun = reinterpret_cast<int32_t (*)()>(dlsym(handle, "openvrsim_WaitsBegun"));
        reinterpret_cast<void (*)()>(dlsym(handle, "openvrsim_Reset"))();
    }
    void InitializeOrFail()
    {
        UseRuntime("SimOpenVRFull");
        ASSERT_TRUE(m_Definition.initialize(&m_Config));
        ASSERT_NE(nullptr, OpenVR::s_Instance);
    }
    // A frame as the engine drives it: poses read after present, handed over after rendering.
    void Frame()
    {
        // A pose scripted before this call can be read with Node as soon as it returns: the
        // post-present event fetches it from the runtime. The textures of the frame are submitted
        // before that, in the after-rendering event.
        m_Config.eventCallback(kTavloVREventBeforeRendering, 1);
        m_Config.eventGfxThreadCallback(kTavloVRGfxEventAfterRendering, 1);
        m_Config.eventGfxThreadCallback(kTavloVRGfxEventPostPresent, 1);
        m_Config.eventCallback(kTavloVREventAfterRendering, 1);
    }
    // Reports an index that is refused as a failure but still returns, with an empty record, so
    // the caller's own checks go on.
    TavloVRTrackedDeviceInfo Node(int index)
    {
        TavloVRTrackedDeviceInfo info = {};
        EXPECT_TRUE(m_Config.updateTrackingCallback(index, &info)) << index;
        return info;
    }
    // Builds a pose that counts as connected, valid and running. The matrix has the identity as
    // its rotation and the position in the fourth column, in the runtime's right-handed space, so
    // z comes out of the adapter negated.
    static void Place(OpenVRTrackedDevicePose& pose, float x, float y, float z)
    {
        std::memset(&pose, 0, sizeof(pose));
        pose.deviceToTracking.m[0][0] = pose.deviceToTracking.m[1][1] = pose.deviceToTracking.m[2][2] = 1.0f;
        pose.deviceToTracking.m[0][3] = x;
        pose.deviceToTracking.m[1][3] = y;
        pose.deviceToTracking.m[2][3] = z;
        pose.poseIsValid = true;
        pose.deviceIsConnected = true;
        pose.trackingResult = 200;
    }

    int m_SavedRenderer = 0;
    ITavloVR* m_SavedVR = nullptr;
    TavloVRDeviceDefinition m_Definition = {};
    TavloVRDeviceSpecificConfiguration m_Config = {};
    OpenVRSimScript* m_Script = nullptr;
    OpenVRSimRecord* m_Record = nullptr;
    // Releases a render thread held in the pose wait. Needed only when the script turns free
    // running off.
    void (*m_Vsync)() = nullptr;
    // Counts the waits entered, finished or not, which lets a test know that the render thread is
    // inside one.
    int32_t (*m_WaitsBegun)() = nullptr;
    std::vector<void*> m_Handles;
    LogCapture m_Log; // the runtime's start and end lines stay off the console
};

TEST_F(VROpenVRTest, DefinitionNamesTheRuntimeLibrary)
{
    EXPECT_STREQ("OpenVR", m_Definition.deviceName);
    EXPECT_STREQ("OpenVR", m_Definition.deviceNameUI);
    EXPECT_STREQ("openvr_api", m_Definition.externalPluginName);
    EXPECT_TRUE(m_Definition.reservedFlag);
    EXPECT_TRUE(m_Definition.disableBackBufferMSAA);
    EXPECT_EQ(0u, m_Definition.getGraphicsAdapterId());
    EXPECT_FALSE(m_Definition.getDeviceConnected()) << "no instance";
}

// Loading and the three interfaces: results, the instance and the exact messages.
TEST_F(VROpenVRTest, InitialisationReportsWhatTheRuntimeLacks)
{
    // The three interfaces fail with the same error text; only the part in front of it differs.
    const std::string notFound = "VRInitError_Init_InterfaceNotFound: \"Interface Not Found (108)\"!";
    // Only the chaperone may be missing: that costs a warning and the device still starts. The
    // system and the compositor are required, and so is each entry point, as the row without
    // VR_IsHmdPresent shows.
    const struct
    {
        const char* variant; // null: no runtime in the plug-in folder
        int missing;         // 0 none, 1 system, 2 chaperone, 3 compositor
        bool initialized;
        std::vector<std::string> messages; // first lines, without the lookup's own
    } cases[] = {
        {nullptr, 0, false, {}},
        {"SimOpenVRFull", 0, true, {"OpenVR initialized!"}},
        {"SimOpenVRNoIsHmdPresent",
         0,
         false,
         {"VR: OpenVR could not be loaded: Failed to load symbol VR_IsHmdPresent. This is likely due to an old version "
          "of the SteamVR package that contains openvr_api.dll. You should update to the latest SteamVR package from "
          "the Tavlo Asset Store."}},
        {"SimOpenVRFull", 1, false, {"VR: OpenVR Error! OpenVR failed initialization with error code " + notFound}},
        {"SimOpenVRFull",
         2,
         true,
         {"VR: OpenVR Warning! VRChaperone failed initialization with error code " + notFound, "OpenVR initialized!"}},
        {"SimOpenVRFull", 3, false, {"VR: OpenVR ERROR! Compositor failed initialization with error code " + notFound}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.variant != nullptr ? c.variant : "no runtime") + " " + std::to_string(c.missing));
        if (c.variant != nullptr)
        {
            // Each row sets the script between loading and initialize, since the interfaces are
            // asked for during initialize.
            UseRuntime(c.variant);
            m_Script->systemAvailable = c.missing != 1;
            m_Script->chaperoneAvailable = c.missing != 2;
            m_Script->compositorAvailable = c.missing != 3;
        }
        m_Config = {};
        LogCapture log;
        EXPECT_EQ(c.initialized, m_Definition.initialize(&m_Config));
        EXPECT_EQ(c.initialized, OpenVR::s_Instance != nullptr);
        std::vector<std::string> messages;
        // The symbol lookup writes a line of its own, which is left out; of the rest only the
        // first line is compared, without the stack or details that may follow.
        for (const LogCapture::Line& line : log.Lines())
            if (line.text.find("Could not load symbol") == std::string::npos)
                messages.push_back(line.text.substr(0, line.text.find('\n')));
        EXPECT_EQ(c.messages, messages);
        if (c.initialized)
        {
            EXPECT_NE(nullptr, m_Config.nativePointer);
            EXPECT_EQ(2, m_Config.reservedMode);
            EXPECT_TRUE(m_Config.useMirrorViewportRect);
            EXPECT_TRUE(m_Definition.getDeviceConnected());
            // Needed before the unload below, and it makes the shutdown count of this row's copy
            // readable as exactly one.
            Shutdown();
            EXPECT_EQ(nullptr, OpenVR::s_Instance);
            EXPECT_EQ(1, m_Record->shutdowns);
        }
        UnloadAllPlugins();
        SetVRPluginsFolder("");
    }
}

TEST_F(VROpenVRTest, LowResourceRenderingHalvesTheEyeTexturesAndAsksForOneRecreate)
{
    InitializeOrFail();
    m_Script->lowResources = true;
    m_Config.eventCallback(kTavloVREventAfterRendering, 1);
    // A reference, so the checks further down see what later events write without fetching the
    // configuration again.
    const TavloVREyeTextureConfiguration& eyes = m_Config.eyeTextureConfiguration;
    EXPECT_EQ(756, eyes.textureWidth);
    EXPECT_EQ(840, eyes.textureHeight);
    EXPECT_EQ(7u, eyes.supportedLayouts);
    EXPECT_EQ(1, eyes.stageCount);
    // The request comes from the change of size, not from the setting: 1512 wide becomes 756 and
    // asks once, the same size a frame later asks for nothing, and the way back to 1512 asks a
    // second time.
    EXPECT_EQ(1, s_RecreateRequests);
    m_Config.eventCallback(kTavloVREventAfterRendering, 2);
    EXPECT_EQ(1, s_RecreateRequests) << "an unchanged size asks for nothing";
    m_Script->lowResources = false;
    m_Config.eventCallback(kTavloVREventAfterRendering, 3);
    EXPECT_EQ(1512, eyes.textureWidth);
    EXPECT_EQ(2, s_RecreateRequests);
}

TEST_F(VROpenVRTest, EyesFollowTheHeadAndADisconnectedHeadStandsAt175)
{
    InitializeOrFail();
    Place(m_Script->poses[0], 0.5f, 1.6f, -2.0f);
    Frame();
    const TavloVRTrackedDeviceInfo left = Node(0), right = Node(1);
    EXPECT_STREQ("HMD1_LeftEye", left.nodeName);
    EXPECT_STREQ("HMD1_RightEye", right.nodeName);
    // Each eye stands 0.032 to its side of the head, so a head at x = 0.5 puts the eyes at 0.468
    // and 0.532.
    EXPECT_NEAR(0.5f - 0.032f, left.position.x, 1e-5f);
    EXPECT_NEAR(0.5f + 0.032f, right.position.x, 1e-5f);
    EXPECT_NEAR(1.6f, left.position.y, 1e-5f);
    EXPECT_NEAR(2.0f, left.position.z, 1e-5f) << "z is mirrored into the engine's space";
    // A quaternion and its negative describe the same rotation, so the sign of w is left open.
    EXPECT_NEAR(1.0f, std::fabs(left.rotation.w), 1e-5f);

    // The scripted position is still 1.6 high, but it no longer counts: the head goes to the
    // centre at a height of 1.75 and the eyes keep their distance from it.
    m_Script->poses[0].deviceIsConnected = false;
    Frame();
    EXPECT_NEAR(1.75f, Node(0).position.y, 1e-5f);
    EXPECT_NEAR(1.75f, Node(1).position.y, 1e-5f);
    EXPECT_NEAR(-0.032f, Node(0).position.x, 1e-5f);

    // Connected but not running: the eyes keep their last records.
    Place(m_Script->poses[0], 3.0f, 3.0f, 3.0f);
    // A device can be connected and valid while its tracking has not settled. Such a pose must not
    // move the eyes, so the 3.0 scripted above stays out and 1.75 remains.
    m_Script->poses[0].trackingResult = 100;
    Frame();
    EXPECT_NEAR(1.75f, Node(0).position.y, 1e-5f);
}

TEST_F(VROpenVRTest, ControllerRolesChooseTheHandRecords)
{
    InitializeOrFail();
    // Device class 2 is a controller; role 1 is the left hand and role 2 the right. The hand's
    // record depends on the role and not on the device index: device 4 ends up in node 4 only
    // because it is the left one, while device 3 goes to node 5.
    m_Script->deviceClass[1] = 2;
    m_Script->role[1] = 0; // no role: ignored
    Place(m_Script->poses[1], 9.0f, 9.0f, 9.0f);
    m_Script->deviceClass[3] = 2;
    m_Script->role[3] = 2;
    Place(m_Script->poses[3], 0.3f, 1.0f, 0.5f);
    m_Script->deviceClass[4] = 2;
    m_Script->role[4] = 1;
    Place(m_Script->poses[4], -0.3f, 1.0f, 0.5f);
    m_Script->poses[4].poseIsValid = false;
    // Claims the right hand as well and comes after device 3, so it would take the right hand's
    // place if the class were not checked.
    m_Script->deviceClass[5] = 1; // not a controller
    m_Script->role[5] = 2;
    Frame();
    const TavloVRTrackedDeviceInfo right = Node(5), left = Node(4);
    EXPECT_STREQ("HMD1_Righthand", right.nodeName);
    EXPECT_NEAR(0.3f, right.position.x, 1e-5f);
    EXPECT_NEAR(-0.5f, right.position.z, 1e-5f);
    EXPECT_STREQ("HMD1_LeftHand", left.nodeName);
    EXPECT_FLOAT_EQ(0.0f, left.position.x) << "an invalid pose is the identity";
    // Nodes 2 and 3 exist but carry no name, so the index runs from 0 to 5 without a gap and 6 is
    // the first one refused.
    EXPECT_STREQ("", Node(2).nodeName);
    EXPECT_STREQ("", Node(3).nodeName);
    TavloVRTrackedDeviceInfo unused = {};
    EXPECT_FALSE(m_Config.updateTrackingCallback(6, &unused));
    EXPECT_FALSE(m_Config.updateTrackingCallback(-1, &unused));
}

TEST_F(VROpenVRTest, TwoTriggerAxesMakeTheFirstTheTriggerAndTheSecondTheGrip)
{
    InitializeOrFail();
    m_Script->deviceClass[3] = 2;
    m_Script->role[3] = 2;
    // One entry for each of the controller's five axes. Type 3 marks a trigger, and there are two:
    // the first, axis 1, becomes the trigger and the second, axis 2, the grip.
    const int32_t types[5] = {1, 3, 3, 0, 0};
    std::memcpy(m_Script->axisType[3], types, sizeof(types));
    OpenVRControllerState& state = m_Script->controller[3];
    state.axis[0][0] = 0.25f;
    state.axis[0][1] = -0.5f;
    state.axis[1][0] = 0.75f;
    state.axis[2][0] = 0.125f;
    // In OpenVR bit 1 is the menu button, and from bit 32 on the bits belong to the axes, 32 to
    // axis 0 and 33 to axis 1. The constants are 64 bits wide because shifting an int that far is
    // undefined.
    state.buttonPressed = (1ull << 1) | (1ull << 32);
    state.buttonTouched = 1ull << 33;
    // The controllers are assigned and their state is fetched while a frame runs, so the script
    // has to be complete before it.
    Frame();
    TavloVRControllerState states[12];
    for (TavloVRControllerState& s : states)
    {
        std::memset(s.controllerName, 0, sizeof(s.controllerName));
        for (float& a : s.axes)
            a = 255.0f;
        std::memset(s.buttons, 0xFF, sizeof(s.buttons));
    }
    m_Config.getControllerStates(states, 12);
    // The list has no place held for a missing hand: with no left controller the right one comes
    // first.
    EXPECT_STREQ("OpenVR Controller - Right", states[0].controllerName);
    EXPECT_STREQ("", states[1].controllerName);
    EXPECT_FLOAT_EQ(0.25f, states[0].axes[3]);
    EXPECT_FLOAT_EQ(-0.5f, states[0].axes[4]);
    EXPECT_FLOAT_EQ(0.75f, states[0].axes[9]) << "trigger";
    EXPECT_FLOAT_EQ(0.125f, states[0].axes[11]) << "grip";
    // With no left trigger to set against it, the combined axis equals the right trigger, 0.75.
    EXPECT_FLOAT_EQ(0.75f, states[0].axes[2]) << "combined: right trigger";
    EXPECT_EQ(1, states[0].buttons[9]);
    EXPECT_EQ(1, states[0].buttons[0]) << "menu";
    // Pressed and touched are separate sets of bits. Axis 0 is pressed without being touched, so
    // button 9 is set and 17 is not; axis 1 is only touched, which shows in button 15.
    EXPECT_EQ(0, states[0].buttons[17]);
    EXPECT_EQ(1, states[0].buttons[15]);
    EXPECT_FLOAT_EQ(255.0f, states[0].axes[0]) << "the left hand's axes stay unreported";
}

TEST_F(VROpenVRTest, ProjectionNeedsTangentsAndDeviceInformationComesFromTheRuntime)
{
    InitializeOrFail();
    m_Config.updateDeviceInfoCallback(&m_Config);
    EXPECT_STREQ("Simulated Headset", m_Config.modelName);
    EXPECT_FLOAT_EQ(90.0f, m_Config.refreshRate);
    EXPECT_FLOAT_EQ(0.15f, m_Config.mirrorViewportRect.x);
    EXPECT_FLOAT_EQ(0.7f, m_Config.mirrorViewportRect.height);
    // The angle is built from the larger tangent: 2 * atan(1.1) is 95.45 degrees. For the aspect
    // the tangents are divided directly, 1.2 / 1.1 = 1.091.
    const float vertical = 2.0f * std::atan(1.1f) * 57.29577951f;
    EXPECT_NEAR(vertical, m_Config.fieldOfView, 1e-3f);
    const float horizontal = 2.0f * std::atan(1.2f);
    EXPECT_NEAR(std::tan(0.5f * horizontal) / 1.1f, m_Config.aspect, 1e-4f);

    float matrix[16] = {};
    EXPECT_TRUE(m_Config.updateProjectionMatrix(0, 0.1f, 100.0f, matrix));
    // The left eye's tangents are -1.2 and 1.0, so the width is 2.2 and the scale 2 / 2.2 = 0.909.
    // The shift is their sum over the width, -0.2 / 2.2 = -0.091, and sits at index 8 because the
    // matrix is stored by columns.
    EXPECT_NEAR(2.0f / 2.2f, matrix[0], 1e-5f);
    EXPECT_NEAR(-0.2f / 2.2f, matrix[8], 1e-5f) << "asymmetric: the left eye reaches further left";
    // With all tangents zero the width is zero and the matrix would need a division by it, so the
    // call reports failure instead. An eye index past 1 is refused as well.
    std::memset(m_Script->tangents, 0, sizeof(m_Script->tangents));
    EXPECT_FALSE(m_Config.updateProjectionMatrix(0, 0.1f, 100.0f, matrix));
    EXPECT_FALSE(m_Config.updateProjectionMatrix(2, 0.1f, 100.0f, matrix));

    m_Script->refreshRate = 120.0f;
    m_Config.updateDeviceInfoCallback(&m_Config);
    EXPECT_FLOAT_EQ(120.0f, m_Config.refreshRate);
    // When the runtime cannot give the rate, the adapter goes back to 90 and does not keep the 120
    // read before.
    m_Script->refreshError = 1;
    m_Config.updateDeviceInfoCallback(&m_Config);
    EXPECT_FLOAT_EQ(90.0f, m_Config.refreshRate);
}

// A runtime that fills the whole 128-byte property buffer leaves no terminator: the text kept ends
// inside the buffer.
TEST_F(VROpenVRTest, UnterminatedStringPropertyIsCutAtTheBuffer)
{
    InitializeOrFail();
    m_Script->stringLength = 128;
    m_Config.updateDeviceInfoCallback(&m_Config);
    // Two limits follow each other: the 128-byte buffer leaves 127 characters and a terminator,
    // and the configuration's field then keeps the first 63 of those.
    EXPECT_EQ(127u, OpenVR::s_Instance->m_ModelNumber.size());
    EXPECT_EQ(63u, std::strlen(m_Config.modelName));
    EXPECT_EQ(std::string(OpenVR::s_Instance->m_ModelNumber, 0, 63), m_Config.modelName);
}

// A hidden-area mesh with a negative triangle count or no vertices is refused, not copied.
TEST_F(VROpenVRTest, HiddenAreaMeshFromTheRuntimeIsCheckedBeforeItIsCopied)
{
    // Three corners as x and y pairs, which makes six floats for one triangle.
    static const float kTriangle[6] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f};
    const struct
    {
        const float* vertices;
        int32_t triangles;
        // Three indices for each triangle, or 0 for a mesh that is refused. The last row claims 1
        // << 30 triangles, whose 3221225472 indices do not fit a 32-bit count.
        int32_t indexCount;
    } cases[] = {{kTriangle, 1, 3}, {kTriangle, -5, 0}, {nullptr, 1, 0}, {kTriangle, 0, 0}, {kTriangle, 1 << 30, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.triangles);
        UseRuntime("SimOpenVRFull");
        m_Script->mesh[0] = {c.vertices, c.triangles};
        // The right eye has a good mesh in every row, which shows that refusing one eye's mesh
        // does not cost the other its own.
        m_Script->mesh[1] = {kTriangle, 1};
        m_Config = {};
        ASSERT_TRUE(m_Definition.initialize(&m_Config));
        float* vertices = nullptr;
        int32_t* indices = nullptr;
        // Starts at -1, so that a 0 afterwards was written by the adapter and not just left there.
        int32_t count = -1;
        m_Config.getOcclusionMesh(0, &vertices, &indices, &count);
        EXPECT_EQ(c.indexCount, count);
        if (c.indexCount > 0)
        {
            ASSERT_NE(nullptr, indices);
            // The runtime gives bare corners without indices; the adapter numbers them in order,
            // so the third index is 2.
            EXPECT_EQ(2, indices[2]);
            EXPECT_FLOAT_EQ(1.0f, vertices[5]);
        }
        m_Config.getOcclusionMesh(1, &vertices, &indices, &count);
        EXPECT_EQ(3, count);
        Shutdown();
        UnloadAllPlugins();
    }
}

// Fault: the device was registered before the graphics device existed, read the null renderer then
// and submitted OpenGL textures as another API's; the backend's slot for a device-made texture was
// submitted in place of the texture, an address that outlives the call by nothing.
TEST_F(VROpenVRTest, ADeviceRegisteredBeforeTheGraphicsSubmitsTheBackendsOpenGLTexture)
{
    const int savedRenderer = GetTavloGraphicsRenderer();
    OpenVR::s_GraphicsRenderer = 4; // as read at registration, before any graphics device
    SetTavloGraphicsRenderer(17);
    InitializeOrFail();
    // Put back before any frame runs, so the submit has to use the renderer found during
    // initialize, not the current one.
    SetTavloGraphicsRenderer(savedRenderer);
    void* slot = nullptr;
    void* const name = reinterpret_cast<void*>(uintptr_t(12));
    // One double-wide texture serves both eyes, so it is given for eye 0 only and both submits
    // must name it. The slot is a local that stays null: submitting its address or content in
    // place of the name would show in the check.
    m_Config.allocateEyeTexture(0, 0, kTavloVRTextureLayoutDoubleWide, name, 128, 64, 1, false, nullptr, &slot);
    Frame();
    ASSERT_EQ(2, m_Record->submitCount);
    for (int eye = 0; eye < 2; ++eye)
    {
        EXPECT_EQ(name, m_Record->submits[eye].handle) << eye;
        EXPECT_EQ(1, m_Record->submits[eye].api) << eye;
    }
}

TEST_F(VROpenVRTest, SubmitsEachEyeWithItsBoundsAfterRendering)
{
    InitializeOrFail();
    int textures[2] = {};
    void* locations[2] = {&textures[0], &textures[1]};
    // The backend's texture names, as the OpenGL backend hands them.
    void* natives[2] = {reinterpret_cast<void*>(uintptr_t(7)), reinterpret_cast<void*>(uintptr_t(8))};
    for (int eye = 0; eye < 2; ++eye)
        EXPECT_FALSE(m_Config.allocateEyeTexture(eye, 0, kTavloVRTextureLayoutSeparate, natives[eye], 64, 64, 1, false,
                                                 nullptr, reinterpret_cast<void**>(locations[eye])))
            << "the engine keeps its own textures";
    m_Config.renderViewportScaleChanged(0.5f);
    Frame();
    ASSERT_EQ(2, m_Record->submitCount);
    for (int eye = 0; eye < 2; ++eye)
    {
        const OpenVRSimSubmit& submit = m_Record->submits[eye];
        EXPECT_EQ(eye, submit.eye);
        EXPECT_EQ(natives[eye], submit.handle);
        EXPECT_EQ(1, submit.api);
        EXPECT_FLOAT_EQ(0.0f, submit.bounds.uMin);
        // vMin is greater than vMax because OpenGL textures start at the bottom and the compositor
        // reads from the top. The viewport scale of 0.5 leaves the used part at u 0 to 0.5 and v
        // 0.5 down to 0.
        EXPECT_FLOAT_EQ(0.5f, submit.bounds.vMin);
        EXPECT_FLOAT_EQ(0.5f, submit.bounds.uMax);
        EXPECT_FLOAT_EQ(0.0f, submit.bounds.vMax);
    }

    // Double-wide: both halves of the left eye's texture.
    m_Config.freeEyeTexture(1, 0);
    m_Config.allocateEyeTexture(0, 0, kTavloVRTextureLayoutDoubleWide, natives[0], 128, 64, 1, false, nullptr,
                                reinterpret_cast<void**>(locations[0]));
    m_Config.renderViewportScaleChanged(1.0f);
    Frame();
    // The record counts on across frames, so submits 2 and 3 are the two eyes of this frame. They
    // split the width at 0.5.
    ASSERT_EQ(4, m_Record->submitCount);
    EXPECT_EQ(natives[0], m_Record->submits[3].handle);
    EXPECT_FLOAT_EQ(0.5f, m_Record->submits[2].bounds.uMax);
    EXPECT_FLOAT_EQ(0.5f, m_Record->submits[3].bounds.uMin);
    EXPECT_FLOAT_EQ(1.0f, m_Record->submits[3].bounds.uMax);

    // Without a layout nothing is submitted.
    m_Config.freeEyeTexture(0, 0);
    Frame();
    EXPECT_EQ(4, m_Record->submitCount);
}

TEST_F(VROpenVRTest, FrameStatisticsReachTheConfigurationOnTheMainThread)
{
    InitializeOrFail();
    EXPECT_FLOAT_EQ(0.0f, m_Config.gpuTimeLastFrame) << "a new device reports no frame yet";
    m_Script->gpuTime = 5.25f;
    m_Script->framePresents = 11;
    m_Script->droppedFrames = 4;
    // The figures take two steps: the render thread fetches them after present, and the main
    // thread copies them into the configuration in its own after-rendering event. This way the
    // main thread's configuration is written by that thread alone.
    m_Config.eventGfxThreadCallback(kTavloVRGfxEventPostPresent, 1);
    EXPECT_FLOAT_EQ(0.0f, m_Config.gpuTimeLastFrame) << "published after rendering, not from the render thread";
    m_Config.eventCallback(kTavloVREventAfterRendering, 1);
    EXPECT_FLOAT_EQ(5.25f, m_Config.gpuTimeLastFrame);
    EXPECT_EQ(11u, m_Config.framePresents);
    EXPECT_EQ(4u, m_Config.droppedFrames);
    m_Script->frameTimingResult = false;
    m_Config.eventGfxThreadCallback(kTavloVRGfxEventPostPresent, 2);
    m_Config.eventCallback(kTavloVREventAfterRendering, 2);
    // When the runtime gives no timing, the counter is set to all ones, so that a failed query
    // cannot be taken for a frame presented zero times.
    EXPECT_EQ(~uint64_t(0), m_Config.framePresents);
}

TEST_F(VROpenVRTest, RecentreResetsOnlyASeatedSpace)
{
    InitializeOrFail();
    // In OpenVR space 1 is standing, whose origin comes from the room setup, and 0 is seated, the
    // one that can be reset.
    m_Script->trackingSpace = 1;
    m_Config.eventCallback(kTavloVREventRecenter, 0);
    EXPECT_EQ(0, m_Record->recenters);
    m_Script->trackingSpace = 0;
    m_Config.eventCallback(kTavloVREventRecenter, 0);
    EXPECT_EQ(1, m_Record->recenters);
}

// The pose wait holds the render thread until the runtime's next vertical sync, while the main
// thread goes on reading poses and controllers (the shared sets are copied under the pose lock).
TEST_F(VROpenVRTest, PoseWaitBlocksTheRenderThreadUntilTheNextVsync)
{
    InitializeOrFail();
    m_Script->deviceClass[2] = 2;
    m_Script->role[2] = 1;
    // Turned off only now, because initialize waits for poses once itself and nobody would send
    // the sync that ends that wait.
    m_Script->freeRunning = false;
    std::mutex mutex;
    std::condition_variable changed;
    int framesDone = 0;
    const int kFrames = 20;
    std::thread render(
        [&]
        {
            for (int i = 0; i < kFrames; ++i)
            {
                // Returns only after a sync, so the count below goes up once for each wait that
                // was let through.
                m_Config.eventGfxThreadCallback(kTavloVRGfxEventPostPresent, static_cast<uint32_t>(i));
                std::lock_guard<std::mutex> lock(mutex);
                ++framesDone;
                changed.notify_all();
            }
        });
    TavloVRControllerState states[12] = {};
    for (int i = 0; i < kFrames; ++i)
    {
        // Wait for the render thread to be inside the wait, then check it has not got past it.
        while (m_WaitsBegun() <= i + 1) // the wait at initialisation counts too
            std::this_thread::yield();
        {
            std::lock_guard<std::mutex> lock(mutex);
            EXPECT_EQ(i, framesDone);
        }
        // These calls must finish while the render thread is still held, since the sync comes
        // after them. If the adapter kept the pose lock during the wait, this thread would block
        // here and the test would never end.
        m_Config.eventCallback(kTavloVREventBeforeRendering, static_cast<uint32_t>(i));
        m_Config.getControllerStates(states, 12);
        Node(4);
        m_Config.eventCallback(kTavloVREventAfterRendering, static_cast<uint32_t>(i));
        m_Vsync();
        std::unique_lock<std::mutex> lock(mutex);
        // Keeps the threads in step: the next turn begins only when this frame is done, so the
        // check for i above cannot meet a late count. The condition also covers a notification
        // sent before this wait began.
        changed.wait(lock, [&] { return framesDone > i; });
    }
    render.join();
    EXPECT_EQ(kFrames + 1, m_Record->waits); // and the one at initialisation
    EXPECT_STREQ("HMD1_LeftHand", Node(4).nodeName);
}
} // namespace

namespace
{
// The controller assignments and pose sets the render thread writes after each present were read
// by the main thread without the pose lock (a race the thread sanitizer build reports).
TEST_F(VROpenVRTest, MainThreadReadsWhileTheRenderThreadReadsPoses)
{
    // The controllers are scripted before initialize, unlike in InitializeOrFail, so that they are
    // assigned by the time the first frame is read.
    UseRuntime("SimOpenVRFull");
    m_Script->deviceClass[2] = m_Script->deviceClass[3] = 2;
    m_Script->role[2] = 1;
    m_Script->role[3] = 2;
    ASSERT_TRUE(m_Definition.initialize(&m_Config));
    const int kFrames = 200;
    std::thread render(
        [&]
        {
            // The runtime is left running free here, so the waits do not hold this thread and its
            // writes meet the main thread's reads at changing moments.
            for (int i = 0; i < kFrames; ++i)
                m_Config.eventGfxThreadCallback(kTavloVRGfxEventPostPresent, static_cast<uint32_t>(i));
        });
    TavloVRControllerState states[12] = {};
    int named = 0;
    for (int i = 0; i < kFrames; ++i)
    {
        m_Config.eventCallback(kTavloVREventBeforeRendering, static_cast<uint32_t>(i));
        m_Config.getControllerStates(states, 12);
        // One hit is expected in every turn, whichever of the render thread's updates the read
        // falls between.
        named += states[0].controllerName[0] != 0 ? 1 : 0;
        TavloVRTrackedDeviceInfo info = {};
        m_Config.updateTrackingCallback(4, &info);
        m_Config.eventCallback(kTavloVREventAfterRendering, static_cast<uint32_t>(i));
    }
    // The checks below wait for the thread to end, so the last node is read with no writer left.
    render.join();
    EXPECT_EQ(kFrames, named) << "the controllers found at initialisation stay assigned";
    EXPECT_STREQ("HMD1_LeftHand", Node(4).nodeName);
}
} // namespace
