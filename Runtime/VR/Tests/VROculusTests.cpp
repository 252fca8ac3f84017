// The Oculus adapter over the simulated headset runtime of Kits/OVRPlugin, built whole and with
// entry points hidden, each copy in a Plugins folder of its own beside the test program.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Kits/OVRPlugin/OVRPlugin.h"
#include "Runtime/GfxDevice/TavloInterfaces.h"
#include "Runtime/Player/Plugins.h"
#include "Runtime/VR/Tests/VRTestRuntimes.h"
#include "Runtime/VR/VRDeviceRegistry.h"
#include "Runtime/VR/VRModule.h"
#include "Runtime/VR/VROculus.h"
#include "Runtime/VR/VROpenVR.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// The fixture drives the adapter as the engine would: the definition gives the entry points,
// initialize fills m_Config, and the tests call the callbacks stored there. What the simulated
// headset answers is set through m_Script, and what the adapter asked of the library is read back
// from m_Record. The adapter itself sits in the process-wide VROculus::s_Instance, so one left
// alive by a test has to be shut down in TearDown before the next test starts.
class VROculusTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        m_SavedRenderer = GetTavloGraphicsRenderer();
        // The renderer is process-wide, which is why the old value is kept first and put back at
        // the end. 17 is the OpenGL renderer, which the library knows as render API 1.
        SetTavloGraphicsRenderer(17);
        VROculus::s_TavloInterfaces = GetTavloInterfaces();
        m_Definition = MakeVROculusDefinition();
    }
    void TearDown() override
    {
        // Both checks matter: a test may leave no adapter at all, or may have created one through
        // a VRModule, which leaves this m_Config without callbacks. The shutdown comes first
        // because it still calls into the library that the next steps release.
        if (VROculus::s_Instance != nullptr && m_Config.eventCallback != nullptr)
            m_Config.eventCallback(kTavloVREventShutdown, 0);
        // Forgets the names, so the next test resolves its own folder.
        UnloadAllPlugins();
        // One close for each UseRuntime call. After this loop m_Script and m_Record may point into
        // unmapped memory, so nothing below may read them.
        for (void* handle : m_Handles)
            dlclose(handle);
        SetVRPluginsFolder("");
        SetTavloGraphicsRenderer(m_SavedRenderer);
        RuntimeStartupTest::TearDown();
    }
    // Points the plug-in search at a copy of the runtime and resets that copy.
    void UseRuntime(const char* variant)
    {
        SetVRPluginsFolder(VRRuntimeFolder(variant));
        const std::string path = VRRuntimeFolder(variant) + "/libOVRPlugin.so";
        // Opening a library that is already loaded gives the same copy with one more reference.
        // The script reached through this handle is therefore the one the adapter meets when its
        // own loader opens the same path.
        void* handle = dlopen(path.c_str(), RTLD_NOW);
        ASSERT_NE(nullptr, handle) << path;
        // The lookup goes through the handle because the variants export the same names; each copy
        // has a script and a record of its own.
        m_Script = reinterpret_cast<OvrpSimScript* (*)()>(dlsym(handle, "ovrpsim_Script"))();
        m_Record = reinterpret_cast<OvrpSimRecord* (*)()>(dlsym(handle, "ovrpsim_Record"))();
        // A copy still held from an earlier call keeps its state, so a test that uses one variant
        // several times needs this to begin each turn with fresh counts.
        reinterpret_cast<void (*)()>(dlsym(handle, "ovrpsim_Reset"))();
        m_Handles.push_back(handle); // so the script outlives the loader's unloading
    }
    bool Initialize() { return m_Definition.initialize(&m_Config); }
    // For tests about a running device: any failure to load ends here, before callbacks that were
    // never filled in are called.
    void InitializeOrFail()
    {
        UseRuntime("SimOVRPluginFull");
        ASSERT_TRUE(Initialize());
        ASSERT_NE(nullptr, VROculus::s_Instance);
    }
    // An event's value is a 32-bit integer, so a scale travels as the float's bit pattern: 1.5f is
    // sent as 0x3FC00000. A plain conversion would send 1. Copying the bytes keeps within the
    // language's aliasing rules.
    static uint32_t Bits(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }

    int m_SavedRenderer = 0;
    TavloVRDeviceDefinition m_Definition = {};
    // Filled by initialize and then used for every callback. Tests that initialise more than once
    // clear it in between, so that no callback or value of the previous run can satisfy a check.
    TavloVRDeviceSpecificConfiguration m_Config = {};
    // Points into the loaded copy, not to memory of the test: null until UseRuntime, replaced at
    // each call of it, and good only while that copy's handle is held.
    OvrpSimScript* m_Script = nullptr;
    // Counts and last values written by the same copy. It can still be read after the adapter has
    // shut down and the loader has let go, since m_Handles keeps the copy mapped.
    OvrpSimRecord* m_Record = nullptr;
    std::vector<void*> m_Handles;
};

TEST_F(VROculusTest, DefinitionNamesTheRuntimeLibraryAndEveryDeviceCallback)
{
    EXPECT_STREQ("Oculus", m_Definition.deviceName);
    EXPECT_STREQ("Oculus", m_Definition.deviceNameUI);
    EXPECT_STREQ("OVRPlugin", m_Definition.externalPluginName);
    EXPECT_TRUE(m_Definition.reservedFlag);
    EXPECT_TRUE(m_Definition.disableBackBufferMSAA);
    EXPECT_FALSE(m_Definition.stereoscopicBackbuffer);
    EXPECT_NE(nullptr, m_Definition.initialize);
    EXPECT_NE(nullptr, m_Definition.getDeviceConnected);
    EXPECT_NE(nullptr, m_Definition.getGraphicsAdapterId);
    // Without an initialised device nothing is connected and no audio device is named.
    EXPECT_FALSE(m_Definition.getDeviceConnected());
    EXPECT_EQ(nullptr, m_Definition.getAudioOutputId());
    EXPECT_EQ(nullptr, m_Definition.getAudioInputId());
}

TEST_F(VROculusTest, RenderersMapToTheLibrarysRenderApis)
{
    const struct
    {
        // API 0 means the library has no match, and initialisation then fails, as the Metal row of
        // the loading test shows for renderer 16. Renderers 8 and 11 share API 2, and a negative
        // value is answered with 0 like an unknown one.
        int renderer, api;
    } cases[] = {{1, 3}, {2, 5}, {8, 2}, {11, 2}, {17, 1}, {18, 6}, {16, 0}, {4, 0}, {0, 0}, {-1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.api, GetOculusRenderAPI(c.renderer)) << "renderer " << c.renderer;
}

// Loading: what each copy of the runtime (or none) gives, with the exact warnings.
TEST_F(VROculusTest, LoadingReportsEachMissingFunctionAndFailsWithoutTheLibrary)
{
    // The rows separate two kinds of missing symbol. Without ovrp_GetNodeFrustum the adapter gives
    // up with its own warning; without the overlay only the lookup's message appears and the
    // device still comes up. A missing library and an unsupported renderer both fail without a
    // word.
    const struct
    {
        const char* variant; // null: no runtime in the plug-in folder
        int renderer;
        bool initialized;
        const char* warning; // the adapter's own warning; empty: none
        bool lookupMessage;  // the symbol lookup's message appears
    } cases[] = {
        {nullptr, 17, false, "", false},
        {"SimOVRPluginFull", 17, true, "", false},
        {"SimOVRPluginNoFrustum", 17, false,
         "VR: Oculus could not be loaded: Failed to load symbol ovrp_GetNodeFrustum.", true},
        {"SimOVRPluginNoOverlay", 17, true, "", true},
        {"SimOVRPluginFull", 16, false, "", false}, // Metal: the library has no API for it
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.variant != nullptr ? c.variant : "no runtime");
        SetTavloGraphicsRenderer(c.renderer);
        // The row without a runtime leaves the plug-in folder as it is and m_Record null, so the
        // checks below reach for the record only in rows that loaded a copy.
        if (c.variant != nullptr)
            UseRuntime(c.variant);
        m_Config = {};
        LogCapture log;
        EXPECT_EQ(c.initialized, Initialize());
        EXPECT_EQ(c.initialized, VROculus::s_Instance != nullptr);
        std::vector<std::string> warnings;
        bool lookup = false;
        // Sorts the log into the lookup's messages, of which only the presence counts, and the
        // adapter's own, kept up to the first line break. A text without a line break is kept
        // whole, because find then gives npos and substr takes everything.
        for (const LogCapture::Line& line : log.Lines())
        {
            if (line.text.find("Could not load symbol") != std::string::npos)
                lookup = true;
            else
                warnings.push_back(line.text.substr(0, line.text.find('\n')));
        }
        if (std::string(c.warning).empty())
            EXPECT_TRUE(warnings.empty()) << log.Text();
        else
            EXPECT_EQ(std::vector<std::string>{c.warning}, warnings);
        EXPECT_EQ(c.lookupMessage, lookup) << log.Text();
        if (c.renderer == 16)
        {
            // The counter began at zero in UseRuntime, so zero here means that the renderer was
            // turned down before any counted library function ran.
            EXPECT_EQ(0, m_Record->calls) << "an unsupported renderer calls nothing past loading";
        }
        if (c.initialized)
        {
            EXPECT_EQ(1, m_Record->initializeApi);
            EXPECT_EQ(0, m_Record->flippedY) << "OpenGL textures are not flipped";
            EXPECT_NE(nullptr, m_Config.nativePointer);
            EXPECT_EQ(kTavloVRBlitModeLeftEye, m_Config.mirrorBlitMode);
            EXPECT_TRUE(m_Config.hasTrackingInput);
            EXPECT_TRUE(m_Definition.getDeviceConnected());
            // The shutdown has to come before UnloadAllPlugins below, as it calls the library one
            // last time; the record counts that call.
            m_Config.eventCallback(kTavloVREventShutdown, 0);
            EXPECT_EQ(nullptr, VROculus::s_Instance);
            EXPECT_EQ(1, m_Record->shutdowns);
        }
        // A library name stays resolved until this call. Without it the next row would go on with
        // this row's copy, whatever folder it names.
        UnloadAllPlugins();
        SetVRPluginsFolder("");
    }
}

// Only a library the plug-in folder maps to a path is opened: one already in the process under a
// bare name (as a copy elsewhere on the system would be) gives the adapter nothing.
TEST_F(VROculusTest, LibraryOutsideThePluginFolderIsNotUsed)
{
    void* elsewhere =
        dlopen((VRRuntimeFolder("SimOVRPluginFull") + "/libOVRPlugin.so").c_str(), RTLD_NOW | RTLD_GLOBAL);
    // The handle is not put into m_Handles, so the test closes it itself at the end.
    ASSERT_NE(nullptr, elsewhere);
    LogCapture log;
    EXPECT_FALSE(Initialize());
    EXPECT_EQ(nullptr, VROculus::s_Instance);
    EXPECT_EQ(0u, log.Count()) << log.Text();
    // Asking for the graphics adapter before a device exists must cope with the missing library
    // too, and gives 0.
    EXPECT_EQ(0u, m_Definition.getGraphicsAdapterId());
    dlclose(elsewhere);
}

TEST_F(VROculusTest, InitialisationFailsWhenTheLibraryRefusesAScaleOrTheFlip)
{
    // One refusal a turn: 0 the library's own initialisation, 1 the scale, 2 the flip. UseRuntime
    // resets the script each time, so the refusals do not add up. Each must leave no instance
    // behind, even where earlier calls into the library had succeeded.
    for (int refused = 0; refused < 3; ++refused)
    {
        UseRuntime("SimOVRPluginFull");
        if (refused == 0)
            m_Script->initializeResult = 0;
        else if (refused == 1)
            m_Script->setScaleResult = 0;
        else
            m_Script->setFlipResult = 0;
        m_Config = {};
        EXPECT_FALSE(Initialize()) << refused;
        EXPECT_EQ(nullptr, VROculus::s_Instance) << refused;
        UnloadAllPlugins();
    }
}

TEST_F(VROculusTest, RenderScaleEventHoldsTheViewportAtFullUntilTheNextUpdate)
{
    InitializeOrFail();
    // The requested viewport scale is remembered by the adapter. The render scale event below
    // pushes 1.0 to the library without forgetting the 0.5, and the next update sends the 0.5
    // again.
    m_Config.renderViewportScaleChanged(0.5f);
    EXPECT_FLOAT_EQ(0.5f, m_Record->viewportScale);
    m_Config.eventCallback(kTavloVREventRenderScaleChanged, Bits(1.5f));
    EXPECT_FLOAT_EQ(1.5f, m_Record->textureScale);
    EXPECT_FLOAT_EQ(1.0f, m_Record->viewportScale);
    m_Config.eventCallback(kTavloVREventUpdate, 7);
    EXPECT_FLOAT_EQ(1.5f, m_Record->textureScale);
    EXPECT_FLOAT_EQ(0.5f, m_Record->viewportScale);

    // Out of range, and NaN, go to the bounds the library accepts.
    m_Config.eventCallback(kTavloVREventRenderScaleChanged, Bits(6.0f));
    EXPECT_FLOAT_EQ(4.0f, m_Record->textureScale);
    m_Config.renderViewportScaleChanged(0.0f);
    EXPECT_FLOAT_EQ(0.01f, m_Record->viewportScale);
    // NaN compares false with everything, so it needs a defined way through the limits; it ends at
    // the lower bound, 0.01.
    m_Config.renderViewportScaleChanged(std::nanf(""));
    EXPECT_FLOAT_EQ(0.01f, m_Record->viewportScale);
}

TEST_F(VROculusTest, DeviceInformationComesFromTheLibrary)
{
    InitializeOrFail();
    m_Script->eyeSize = {1000, 1200};
    // The preview is 1100 high in an eye texture of 1200 and starts at the top. The mirror
    // rectangle counts from the other edge, so its y is (1200 - 0 - 1100) / 1200 = 0.0833 and its
    // height 1100 / 1200 = 0.9167.
    m_Script->previewRect = {0, 0, 1000, 1100};
    // The last two values are the horizontal and vertical angles in radians. The field of view is
    // the vertical one in degrees, 1.6 rad = 91.67, and the aspect is the ratio of the half-angle
    // tangents, tan(0.75) / tan(0.8) = 0.905, not the ratio of the angles.
    m_Script->frustum = {0.1f, 100.0f, 1.5f, 1.6f};
    m_Script->productName = "A headset whose product name is much longer than the sixty-three characters kept";
    m_Config.updateDeviceInfoCallback(&m_Config);
    // The name field keeps 63 characters and a terminator; a longer product name is cut, not
    // refused.
    EXPECT_EQ(std::string(m_Script->productName).substr(0, 63), m_Config.modelName);
    EXPECT_EQ(1000, m_Config.eyeTextureConfiguration.textureWidth);
    EXPECT_EQ(1200, m_Config.eyeTextureConfiguration.textureHeight);
    EXPECT_EQ(3, m_Config.eyeTextureConfiguration.stageCount);
    EXPECT_EQ(static_cast<uint32_t>(kTavloVRTextureLayoutSeparate), m_Config.eyeTextureConfiguration.supportedLayouts);
    EXPECT_TRUE(m_Config.useMirrorViewportRect);
    EXPECT_FLOAT_EQ(0.0f, m_Config.mirrorViewportRect.x);
    EXPECT_NEAR(0.0833f, m_Config.mirrorViewportRect.y, 1e-4f);
    EXPECT_FLOAT_EQ(1.0f, m_Config.mirrorViewportRect.width);
    EXPECT_NEAR(0.9167f, m_Config.mirrorViewportRect.height, 1e-4f);
    EXPECT_NEAR(1.6f * 0.5f / 3.14159265f * 360.0f, m_Config.fieldOfView, 1e-3f);
    EXPECT_NEAR(std::tan(0.75f) / std::tan(0.8f), m_Config.aspect, 1e-5f);
}

TEST_F(VROculusTest, TrackedNodesEndAtIndexFiveAndUntrackedHandsStayAtTheOrigin)
{
    InitializeOrFail();
    // A scripted pose lists the rotation x, y, z, w first and then the position x, y, z. The
    // library numbers its nodes differently from the engine: its nodes 3 and 4 come out below as
    // tracking indices 2 and 3, the hands.
    m_Script->pose[0] = {0.1f, 0.2f, 0.3f, 0.9f, 1.0f, 2.0f, 3.0f};
    m_Script->pose[3] = {0.0f, 0.5f, 0.0f, 0.8f, 4.0f, 5.0f, 6.0f};
    m_Script->tracked[3] = 1;
    m_Script->pose[4] = {0.0f, 0.5f, 0.0f, 0.8f, 7.0f, 8.0f, 9.0f};
    const char* names[5] = {"HMD1_LeftEye", "HMD1_RightEye", "HMD1_LeftHand", "HMD1_Righthand", "Default Tracker"};
    TavloVRTrackedDeviceInfo info[5] = {};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE(m_Config.updateTrackingCallback(i, &info[i])) << i;
        EXPECT_STREQ(names[i], info[i].nodeName);
    }
    TavloVRTrackedDeviceInfo unused = {};
    // A false result marks the end of the nodes; a negative index is turned away in the same
    // manner.
    EXPECT_FALSE(m_Config.updateTrackingCallback(5, &unused));
    EXPECT_FALSE(m_Config.updateTrackingCallback(-1, &unused));
    // Right-handed to the engine's left-handed space.
    EXPECT_FLOAT_EQ(-3.0f, info[0].position.z);
    // Mirroring the z axis negates the position's z and the rotation's x and y, while the
    // rotation's z and w stay. Negating any other set would turn the head the wrong way.
    EXPECT_FLOAT_EQ(-0.1f, info[0].rotation.x);
    EXPECT_FLOAT_EQ(-0.2f, info[0].rotation.y);
    EXPECT_FLOAT_EQ(0.3f, info[0].rotation.z);
    EXPECT_FLOAT_EQ(-6.0f, info[2].position.z);
    EXPECT_FLOAT_EQ(-0.5f, info[2].rotation.y);
    // Node 4 is not tracked: origin and identity, whatever pose the library has.
    EXPECT_FLOAT_EQ(0.0f, info[3].position.x);
    EXPECT_FLOAT_EQ(1.0f, info[3].rotation.w);
    EXPECT_FLOAT_EQ(0.0f, info[3].rotation.y);
}

TEST_F(VROculusTest, ControllersAreReportedInRemoteLeftRightOrder)
{
    InitializeOrFail();
    // The connected value is a bit set: 4 is the remote, and 3 is 1 and 2 together, both touch
    // controllers.
    m_Script->remote.connected = 4;
    m_Script->remote.buttons = (1u << 18) | (1u << 19) | (1u << 17) | (1u << 20);
    m_Script->touch.connected = 3;
    m_Script->touch.indexTrigger[0] = 0.25f;
    m_Script->touch.indexTrigger[1] = 0.75f;
    m_Script->touch.thumbstick[1][0] = -0.5f;
    m_Script->touch.buttons = 1u << 0;
    m_Script->touch.nearTouches = 1u << 3;
    TavloVRControllerState states[12];
    // 255 and 0xFF stand for values nobody reported. Whatever the adapter leaves alone keeps them,
    // which lets the checks below tell an untouched axis or button from one reported as zero.
    for (TavloVRControllerState& s : states)
    {
        std::memset(s.controllerName, 0, sizeof(s.controllerName));
        for (float& a : s.axes)
            a = 255.0f;
        std::memset(s.buttons, 0xFF, sizeof(s.buttons));
    }
    m_Config.getControllerStates(states, 12);
    EXPECT_STREQ("Oculus Remote", states[0].controllerName);
    EXPECT_STREQ("Oculus Touch Controller - Left", states[1].controllerName);
    EXPECT_STREQ("Oculus Touch Controller - Right", states[2].controllerName);
    EXPECT_STREQ("", states[3].controllerName);
    EXPECT_FLOAT_EQ(1.0f, states[0].axes[5]) << "up wins over down";
    EXPECT_FLOAT_EQ(-1.0f, states[0].axes[6]);
    EXPECT_EQ(1, states[0].buttons[0]);
    EXPECT_EQ(0, states[0].buttons[1]);
    EXPECT_FLOAT_EQ(255.0f, states[0].axes[0]) << "unnamed axes stay unreported";
    // Axis 2 combines both index triggers as right minus left, 0.75 - 0.25 = 0.5, and both hands
    // carry the same value. The single triggers stay on axes 8 and 9.
    EXPECT_FLOAT_EQ(0.5f, states[1].axes[2]);
    EXPECT_FLOAT_EQ(0.5f, states[2].axes[2]);
    EXPECT_FLOAT_EQ(0.25f, states[1].axes[8]);
    EXPECT_FLOAT_EQ(0.75f, states[2].axes[9]);
    EXPECT_FLOAT_EQ(-0.5f, states[2].axes[3]);
    EXPECT_EQ(1, states[2].buttons[0]);
    EXPECT_FLOAT_EQ(1.0f, states[2].axes[15]);
    EXPECT_FLOAT_EQ(0.0f, states[2].axes[13]);
    // Button bit 0 belongs to the right controller alone, so the left one must not report it, not
    // even as released.
    EXPECT_EQ(0xFF, states[1].buttons[0]);
}

TEST_F(VROculusTest, RenderThreadEventsReachTheLibraryInOrder)
{
    InitializeOrFail();
    m_Config.eventGfxThreadCallback(kTavloVRGfxEventBeforeRendering, 1);
    // The event's value chooses the eye. The frame is ended once, after both eyes, and not once
    // for each of them.
    m_Config.eventGfxThreadCallback(kTavloVRGfxEventEndEye, 0);
    m_Config.eventGfxThreadCallback(kTavloVRGfxEventEndEye, 1);
    m_Config.eventGfxThreadCallback(kTavloVRGfxEventAfterRendering, 1);
    EXPECT_EQ(1, m_Record->endEyes[0]);
    EXPECT_EQ(1, m_Record->endEyes[1]);
    EXPECT_EQ(1, m_Record->endFrames);
    m_Config.eventCallback(kTavloVREventRecenter, 0);
    EXPECT_EQ(1, m_Record->recenters);
}

TEST_F(VROculusTest, CompositorLayerNeedsTheOptionalOverlay)
{
    const char* variants[2] = {"SimOVRPluginFull", "SimOVRPluginNoOverlay"};
    for (int i = 0; i < 2; ++i)
    {
        UseRuntime(variants[i]);
        m_Config = {};
        ASSERT_TRUE(Initialize());
        TavloVRVector3f position = {1.0f, 2.0f, 3.0f};
        TavloVRVector3f scale = {1.0f, 1.0f, 1.0f};
        EXPECT_EQ(i == 0, m_Config.setCompositorLayer(nullptr, &position, &scale)) << variants[i];
        // Without the overlay function nothing may reach the library, so flags and count stay at
        // zero. With it, setting the layer and taking it away are one call each, which makes the 2
        // below.
        EXPECT_EQ(i == 0 ? 0x40000001u : 0u, m_Record->overlayFlags);
        m_Config.resetCompositorLayer();
        EXPECT_EQ(i == 0 ? 2 : 0, m_Record->overlayCalls);
        m_Config.eventCallback(kTavloVREventShutdown, 0);
        UnloadAllPlugins();
    }
}
} // namespace

namespace
{
// Succeeds without touching the configuration, so the device that uses it can be created whatever
// is in the plug-in folder.
bool AcceptAnything(TavloVRDeviceSpecificConfiguration*)
{
    return true;
}

// Without their runtimes in the plug-in folder the headset devices are passed over silently and
// the next requested device loads; with one, its device loads.
TEST_F(VROculusTest, PlayerGoesOnToTheNextDeviceWhenARuntimeIsMissing)
{
    const std::vector<core::string> enabled = {core::string("Oculus"), core::string("OpenVR"),
                                               core::string("Fallback")};
    TavloVRDeviceDefinition fallback = {};
    // The copy leaves out the last byte, which the zeroed definition keeps as the terminator.
    std::strncpy(fallback.deviceName, "Fallback", sizeof(fallback.deviceName) - 1);
    fallback.initialize = &AcceptAnything;
    // The registry is shared by the whole process. It is emptied here and again at the end, so the
    // devices of this test neither meet others nor outlive it.
    ClearRegisteredVRDevices();
    RegisterVRDevice(m_Definition, enabled);
    RegisterVRDevice(MakeVROpenVRDefinition(), enabled);
    RegisterVRDevice(fallback, enabled);
    VRModule module;
    {
        LogCapture log;
        module.CreateVRModule({"Oculus", "OpenVR", "Fallback"}, true);
        // A single line in the log shows that both missing runtimes were passed over without a
        // message.
        ASSERT_EQ(1u, log.Count()) << log.Text();
        EXPECT_EQ(0u, log.Lines()[0].text.find("[VRDevice] Successfully created device Fallback.\n")) << log.Text();
    }
    EXPECT_EQ("Fallback", module.GetLoadedDeviceName());
    EXPECT_EQ(nullptr, VROculus::s_Instance);

    // A name is resolved once a run: the next run finds the runtime put in the folder.
    UnloadAllPlugins();
    UseRuntime("SimOVRPluginFull");
    module.CreateVRModule({"Oculus", "OpenVR", "Fallback"}, true);
    EXPECT_EQ("Oculus", module.GetLoadedDeviceName());
    EXPECT_NE(nullptr, VROculus::s_Instance);
    // The module holds the configuration of this device, so the fixture's TearDown has no callback
    // to shut it down with. The test has to do it here.
    module.TearDownDevice();
    EXPECT_EQ(nullptr, VROculus::s_Instance) << "the device's shutdown frees the adapter";
    ClearRegisteredVRDevices();
}
} // namespace

namespace
{
// A preview rectangle reaching the end of the 32-bit range overflowed the mirror rectangle's sum,
// and a frustum of zero angles gave the cameras a NaN aspect and a zero field of view.
TEST_F(VROculusTest, ExtremePreviewRectangleAndEmptyFrustumKeepTheCamerasFinite)
{
    InitializeOrFail();
    // Taken from the first initialisation, whose frustum was usable. The empty frustum below must
    // leave exactly these values in place.
    const float fieldOfView = m_Config.fieldOfView;
    const float aspect = m_Config.aspect;
    m_Script->eyeSize = {1000, 1200};
    // Offset plus height is 4294967294, past the range of a 32-bit integer. Worked out in wider
    // arithmetic, y becomes (1200 - 4294967294) / 1200, about -3579138.4; a wrapped sum would give
    // a small number instead.
    m_Script->previewRect = {0, 0x7FFFFFFF, 1000, 0x7FFFFFFF};
    m_Script->frustum = {0.0f, 0.0f, 0.0f, 0.0f};
    // The two NaN values are handled apart: the rotation falls back to the identity, while in the
    // position only x becomes 0 and z still arrives, mirrored to -2.
    m_Script->pose[0] = {std::nanf(""), 0.0f, 0.0f, 1.0f, std::nanf(""), 1.0f, 2.0f};
    m_Config.updateDeviceInfoCallback(&m_Config);
    const double expected = (1200.0 - 2.0 * 2147483647.0) / 1200.0;
    // The tolerance grows with the value, since a float near 3.6 million cannot hold the fraction
    // that a fixed small tolerance would ask for.
    EXPECT_NEAR(expected, m_Config.mirrorViewportRect.y, std::fabs(expected) * 1e-6);
    EXPECT_FLOAT_EQ(fieldOfView, m_Config.fieldOfView);
    EXPECT_FLOAT_EQ(aspect, m_Config.aspect);
    TavloVRTrackedDeviceInfo info = {};
    ASSERT_TRUE(m_Config.updateTrackingCallback(0, &info));
    EXPECT_FLOAT_EQ(0.0f, info.position.x);
    EXPECT_FLOAT_EQ(1.0f, info.rotation.w);
    EXPECT_FLOAT_EQ(-2.0f, info.position.z);
}
} // namespace
