/*
 * Drives a VRDevice through starting, running frames, unplugging and stopping, using a scripted
 * plug-in and a graphics device that records fences. InitializeScripted hands over s_Written
 * together with the callbacks, which append to s_Heard, as do the fence calls. That one log
 * therefore shows the order across main-thread events, graphics events and fences. The script and
 * the log are global and reset in SetUp. Start brings a device up and empties the log, and Frame
 * then runs one player loop's worth of VR callbacks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/VR/Tests/VRTestFixture.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VREyeTextureManager.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// What a scripted headset was told, in order: "m<event>:<data>" on the main thread and
// "g<event>:<data>" through the graphics device.
std::vector<std::string> s_Heard;
// Answers the device's connection query. Tests flip it to unplug the headset, and the device
// notices at its next EarlyUpdate or SetEnabled.
bool s_Connected = true;
TavloVRDeviceSpecificConfiguration s_Written = {};
int s_DeviceInfoCalls = 0;

void HearMain(int32_t type, uint32_t data)
{
    s_Heard.push_back("m" + std::to_string(type) + ":" + std::to_string(data));
}
void HearGfx(int32_t type, uint32_t data)
{
    s_Heard.push_back("g" + std::to_string(type) + ":" + std::to_string(data));
}
bool Connected()
{
    return s_Connected;
}
bool FillDeviceInfo(TavloVRDeviceInformation* info)
{
    ++s_DeviceInfoCalls;
    std::strncpy(info->modelName, "Scripted Headset", sizeof(info->modelName));
    return true;
}
// The callbacks are set after the copy, which would otherwise overwrite them with the nulls in
// s_Written.
bool InitializeScripted(TavloVRDeviceSpecificConfiguration* configuration)
{
    *configuration = s_Written;
    configuration->eventCallback = &HearMain;
    configuration->eventGfxThreadCallback = &HearGfx;
    configuration->updateDeviceInfoCallback = &FillDeviceInfo;
    return true;
}
bool Refuse(TavloVRDeviceSpecificConfiguration*)
{
    return false;
}

// Counts the fences it is asked for and waited on.
class FenceRecordingGfxDevice : public RefusingGfxDevice
{
public:
    // Counting starts at 1 through the pre-increment, so the number in the log is the one returned
    // and can be matched with a later "wait" entry.
    uint32_t InsertCPUFence() override
    {
        s_Heard.push_back("insert" + std::to_string(++fences));
        return fences;
    }
    // Returns at once. Just the position of the wait in the log matters.
    void WaitOnCPUFence(uint32_t fence) override { s_Heard.push_back("wait" + std::to_string(fence)); }
    uint32_t fences = 0;
};

class VRDeviceTest : public VRTextureTest
{
protected:
    void SetUp() override
    {
        VRTextureTest::SetUp();
        // Comes after the base SetUp so that the recording device is the one left installed when
        // the test body runs.
        SetGfxDevice(&m_Fences);
        SetRealGfxDevice(&m_Fences);
        s_Heard.clear();
        s_Connected = true;
        s_Written = {};
        s_Written.eyeTextureConfiguration.supportedLayouts = kTavloVRTextureLayoutSeparate;
        s_Written.eyeTextureConfiguration.textureWidth = 64;
        s_Written.eyeTextureConfiguration.textureHeight = 32;
        s_Written.eyeTextureConfiguration.stageCount = 3;
        s_DeviceInfoCalls = 0;
        m_Definition = {};
        std::strncpy(m_Definition.deviceName, "scripted", sizeof(m_Definition.deviceName));
        m_Definition.initialize = &InitializeScripted;
        m_Definition.getDeviceConnected = &Connected;
        m_SavedVR = GetIVRDevice();
    }
    void TearDown() override
    {
        // The tests create their VRDevice as a local, which is gone by now. The global pointer is
        // restored before the base fixture tears down.
        SetIVRDevice(m_SavedVR);
        SetRealGfxDevice(nullptr);
        VRTextureTest::TearDown();
    }
    // Started and delivering its render-thread events; the log then starts empty.
    void Start(VRDevice& device)
    {
        // The device is made current before Initialize, as in the tests that start one by hand.
        // The ASSERTs return from this helper only, so the test itself carries on after a failure
        // here.
        SetIVRDevice(&device);
        ASSERT_TRUE(device.Initialize(true));
        device.StartRenderingToDevice();
        ASSERT_TRUE(device.GetActive());
        s_Heard.clear();
    }
    // Follows the player loop's order: input, frame begin, frame end, present. It calls the hooks
    // without a null check, so use it only between a successful Initialize and Shutdown.
    void Frame(VRDevice& device)
    {
        device.EarlyUpdate();
        gPlayerLoopCallbacks.EarlyUpdateVRUpdate();
        gPlayerLoopCallbacks.FrameEventsVRBeginFrame();
        gPlayerLoopCallbacks.FrameEventsVREndFrame();
        gPlayerLoopCallbacks.PostLateUpdateVRPostPresent();
    }

    FenceRecordingGfxDevice m_Fences;
    TavloVRDeviceDefinition m_Definition;
    IVRDevice* m_SavedVR = nullptr;
};

TEST_F(VRDeviceTest, StartFramesAndStopTellTheDeviceOnBothThreadsInOrder)
{
    VRDevice device(&m_Definition);
    // Started by hand rather than through Start(), which would empty the log and lose the start
    // events expected below.
    SetIVRDevice(&device);
    ASSERT_TRUE(device.Initialize(true));
    device.StartRenderingToDevice();
    ASSERT_TRUE(device.GetActive());
    EXPECT_EQ(1, s_DeviceInfoCalls);
    EXPECT_EQ("Scripted Headset", device.GetDeviceModel());
    for (int frame = 0; frame < 3; ++frame)
        Frame(device);
    device.Shutdown();
    // A frame's number is the data of most of its events, while event 3 carries 0 each time.
    // Starting, creating the textures, releasing them, stopping and shutting down each insert a
    // fence and wait on it at once, which makes five fences. No frame inserts one, because no GPU
    // sync mode is set.
    const std::vector<std::string> expected = {
        "g4:0",    "insert1", "wait1", "m7:0", "insert2", "wait2",                 // start, then the eye textures
        "m0:0",    "g0:0",    "m2:0",  "m3:0", "g2:0",    "m5:0",  "g3:0", "m6:0", // frame 0
        "m0:1",    "g0:1",    "m2:1",  "m3:0", "g2:1",    "m5:1",  "g3:1", "m6:1", // frame 1
        "m0:2",    "g0:2",    "m2:2",  "m3:0", "g2:2",    "m5:2",  "g3:2", "m6:2", // frame 2
        "insert3", "wait3",                                                        // eye textures released
        "g5:0",    "insert4", "wait4", "m8:0",                                     // stop
        "g7:0",    "insert5", "wait5", "m12:0"};                                   // shutdown
    EXPECT_EQ(expected, s_Heard);
    // Shutdown has to unhook the device, or the player loop would go on calling into a destroyed
    // object.
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.FrameEventsVRBeginFrame);
}

TEST_F(VRDeviceTest, EnablingTwiceStartsOnceAndDisablingAnInactiveDeviceSaysNothing)
{
    VRDevice device(&m_Definition);
    SetIVRDevice(&device);
    // Initialized as disabled, so the SetEnabled call below is what starts the device.
    ASSERT_TRUE(device.Initialize(false));
    device.SetEnabled(true);
    device.SetEnabled(true);
    EXPECT_EQ(1, std::count(s_Heard.begin(), s_Heard.end(), "m7:0"));
    device.SetEnabled(false);
    EXPECT_FALSE(device.GetActive());
    s_Connected = false;
    device.SetEnabled(true); // not connected: stays inactive
    EXPECT_FALSE(device.GetActive());
    // Cleared so that the last SetEnabled(false) is judged alone: the device never became active,
    // so there is no stop to report.
    s_Heard.clear();
    device.SetEnabled(false);
    EXPECT_EQ(std::vector<std::string>{}, s_Heard);
    device.Shutdown();
}

TEST_F(VRDeviceTest, MissingCallbacksMeanSuccessButNeverConnected)
{
    TavloVRDeviceDefinition bare = {};
    std::strncpy(bare.deviceName, "bare", sizeof(bare.deviceName));
    VRDevice device(&bare);
    // A missing initialize counts as success, but a missing connection callback counts as not
    // connected, so the device can be enabled and still never become active.
    EXPECT_TRUE(device.Initialize(true)); // no initialize: success
    device.StartRenderingToDevice();
    EXPECT_FALSE(device.GetDeviceConnected());
    EXPECT_FALSE(device.GetActive());
    device.Shutdown();

    TavloVRDeviceDefinition refusing = m_Definition;
    refusing.initialize = &Refuse;
    VRDevice refused(&refusing);
    EXPECT_FALSE(refused.Initialize(true));
    EXPECT_FALSE(refused.GetEnabled());
    // A refused Initialize must leave no hooks behind. No Shutdown call follows it here, so
    // nothing else would remove them.
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.EarlyUpdateVRUpdate);
}

TEST_F(VRDeviceTest, UnpluggingStopsRenderingAndPluggingBackInRestartsIt)
{
    VRDevice device(&m_Definition);
    Start(device);
    Frame(device);
    s_Connected = false;
    // The connection is polled here. Its loss stops rendering inside the same call, logs the stop
    // event and clears the model name.
    device.EarlyUpdate();
    EXPECT_FALSE(device.GetActive());
    EXPECT_EQ("", device.GetDeviceModel());
    EXPECT_NE(s_Heard.end(), std::find(s_Heard.begin(), s_Heard.end(), "m8:0"));
    s_Heard.clear();
    // The hooks are still installed while unplugged, as the device was not shut down, but they
    // must do nothing.
    Frame(device); // nothing while unplugged
    EXPECT_EQ(std::vector<std::string>{}, s_Heard);
    s_Connected = true;
    device.EarlyUpdate();
    EXPECT_TRUE(device.GetActive());
    EXPECT_EQ("Scripted Headset", device.GetDeviceModel());
    // One frame ran before unplugging, so 0 shows that a restart begins the count afresh.
    EXPECT_EQ(0u, device.GetFrameCount());
    device.Shutdown();
}

TEST_F(VRDeviceTest, RenderScaleChangesAreReportedOnlyWhenActiveAndResetAtEveryStart)
{
    VRDevice device(&m_Definition);
    SetIVRDevice(&device);
    ASSERT_TRUE(device.Initialize(true));
    device.SetRenderScale(1.5f); // inactive: stored silently
    device.SetRenderViewportScale(0.5f);
    EXPECT_FLOAT_EQ(1.5f, device.GetRenderScale());
    EXPECT_TRUE(s_Heard.empty());
    device.StartRenderingToDevice();
    // The scales stored while inactive, 1.5 and 0.5, do not survive the start.
    EXPECT_FLOAT_EQ(1.0f, device.GetRenderScale());
    EXPECT_FLOAT_EQ(1.0f, device.GetRenderViewportScale());
    s_Heard.clear();
    device.SetRenderScale(1.0f + 5e-7f); // within 1e-6: nothing
    EXPECT_TRUE(s_Heard.empty());
    device.SetRenderScale(2.0f);
    // The event carries the bit pattern of the float, not its rounded value. 2.0f is 0x40000000,
    // so the entry reads "m9:1073741824".
    uint32_t bits;
    const float two = 2.0f;
    std::memcpy(&bits, &two, 4);
    EXPECT_EQ(std::vector<std::string>{"m9:" + std::to_string(bits)}, s_Heard);
    Frame(device); // the textures are rebuilt at the frame's start
    // The configured width of 64 times the scale of 2. The change takes effect in the next frame,
    // which is why a frame runs first.
    EXPECT_EQ(128, device.GetEyeTextureWidth());
    EXPECT_EQ(128, device.GetEyeTextureManager()->GetTavloRenderTexture(0)->GetWidth());

    // Out-of-range viewport scales are clamped to 0 and 1 rather than refused.
    device.SetRenderViewportScale(1.5f);
    EXPECT_FLOAT_EQ(1.0f, device.GetRenderViewportScale());
    device.SetRenderViewportScale(-1.0f);
    EXPECT_FLOAT_EQ(0.0f, device.GetRenderViewportScale());

    LogCapture log;
    // A refused render scale keeps the previous value, 2, and logs it, unlike the viewport scale,
    // which clamps.
    device.SetRenderScale(0.0f); // nothing would fit
    EXPECT_FLOAT_EQ(2.0f, device.GetRenderScale());
    EXPECT_NE(std::string::npos, log.Text().find("The Requested Render Scale: 0.000000, is too large. Not enough "
                                                 "memory to allocate Eye Textures. VRSettings.renderScale reverted "
                                                 "to 2.000000."));
    device.Shutdown();
}

TEST_F(VRDeviceTest, GpuSyncModesWaitAtOnceOrBeforeTheNextFrame)
{
    struct Case
    {
        int mode;
        std::vector<std::string> twoFrames;
    };
    // Mode 1 waits in the same frame, right after g2. Mode 2 inserts its fence after the frame's
    // last event and waits on it in the next frame, after g0. Its first frame therefore has no
    // wait, and fence 2 is still outstanding when the second ends.
    const Case cases[] = {
        {1, {"m0:0", "g0:0", "m2:0", "m3:0", "g2:0", "insert1", "wait1", "m5:0", "g3:0", "m6:0", //
             "m0:1", "g0:1", "m2:1", "m3:0", "g2:1", "insert2", "wait2", "m5:1", "g3:1", "m6:1"}},
        {2,
         {"m0:0", "g0:0", "m2:0", "m3:0", "g2:0", "m5:0", "g3:0", "m6:0", "insert1", //
          "m0:1", "g0:1", "wait1", "m2:1", "m3:0", "g2:1", "m5:1", "g3:1", "m6:1", "insert2"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        s_Written.gpuSyncMode = c.mode;
        // Without stages there is no texture manager, so no texture fences mix with the sync
        // fences. The width then reads 1920 instead of the configured 64.
        s_Written.eyeTextureConfiguration.stageCount = 0; // no eye textures
        VRDevice device(&m_Definition);
        Start(device);
        EXPECT_EQ(nullptr, device.GetEyeTextureManager());
        EXPECT_EQ(1920, device.GetEyeTextureWidth());
        // Starting the device has already used up fence numbers. Resetting the counter lets the
        // frames count from 1 as the cases expect.
        m_Fences.fences = 0;
        Frame(device);
        Frame(device);
        EXPECT_EQ(c.twoFrames, s_Heard);
        device.Shutdown();
    }
}

TEST_F(VRDeviceTest, CamerasReadTheDevicesOverridesAndEyeEndsReachTheRenderThread)
{
    s_Written.overrideFieldOfView = true;
    s_Written.fieldOfView = 110.0f;
    s_Written.overrideAspect = true;
    s_Written.aspect = 0.9f;
    s_Written.nonParallelProjection = true;
    VRDevice device(&m_Definition);
    // Called before Initialize on purpose, when there is no device state to act on.
    device.EndEye(nullptr, 0); // not active: nothing
    EXPECT_TRUE(s_Heard.empty());
    Start(device);
    // Read through the const interface, the view of the device that camera code uses.
    const IVRDevice& asCameras = device;
    EXPECT_TRUE(asCameras.GetOverrideFieldOfView());
    EXPECT_FLOAT_EQ(110.0f, asCameras.GetFieldOfView());
    EXPECT_TRUE(asCameras.GetOverrideAspect());
    EXPECT_FLOAT_EQ(0.9f, asCameras.GetAspect());
    // The flag is inverted on the way: the plug-in says nonParallelProjection and the interface
    // reports whether it is parallel.
    EXPECT_FALSE(asCameras.GetIsParallelProjection());
    device.EndEye(nullptr, 0);
    device.EndEye(nullptr, 1);
    EXPECT_EQ((std::vector<std::string>{"g1:0", "g1:1"}), s_Heard);
    device.Shutdown();
}

TEST_F(VRDeviceTest, ScreenOrientationIsLandscapeWhileTheDeviceIsUsedAndPutBackAfter)
{
    ScreenManager& screen = GetScreenManager();
    // Portrait differs from the orientation the device asks for, so both the change and the return
    // to it are visible.
    screen.RequestOrientation(kPortrait);
    VRDevice device(&m_Definition);
    Start(device);
    EXPECT_EQ(kLandscapeLeft, screen.GetRequestedOrientation());
    device.Shutdown();
    EXPECT_EQ(kPortrait, screen.GetRequestedOrientation());
}

TEST_F(VRDeviceTest, FramesRenderIntoTheStageOfTheFrame)
{
    VRDevice device(&m_Definition);
    Start(device);
    // Frames 0 to 7 use stages 0, 1, 2, 0, 1, 2, 0, 1, so the next one is due on stage 2.
    for (int frame = 0; frame < 8; ++frame)
        Frame(device);
    // The ninth frame (8 presented) opens on stage 8 mod 3.
    device.EarlyUpdate();
    // The frame is left open, since the current eye textures are asked for between its begin and
    // end.
    gPlayerLoopCallbacks.FrameEventsVRBeginFrame();
    RenderTexture* left = nullptr;
    RenderTexture* right = nullptr;
    device.GetCurrentEyeTextures(&left, &right);
    ASSERT_NE(nullptr, left);
    // The separate layout gives each stage one texture per eye, with index 0 for left and 1 for
    // right.
    EXPECT_EQ(device.GetEyeTextureManager()->GetDeviceStages()[2].textures[0], left);
    EXPECT_EQ(device.GetEyeTextureManager()->GetDeviceStages()[2].textures[1], right);
    device.Shutdown();
}
} // namespace
