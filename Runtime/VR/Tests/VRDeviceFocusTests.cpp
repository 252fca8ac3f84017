/*
 * Drives a VRDevice through a fake headset and checks how lost focus pauses the player or switches
 * stereo off, what happens without a focus callback, how quit and pause travel, and how the
 * device's audio drivers are applied. The fake is a set of plain functions whose answers come from
 * file-level variables, so a test changes a variable and calls the device again to play a change
 * in the headset. The fixture installs the managers it needs and afterwards puts the earlier VR
 * and audio modules back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Modules/Interfaces/IAudio.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/VR/Tests/VRTestFixture.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VREyeTextureManager.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// File-level because the configuration's callbacks have no context argument; SetUp puts these four
// back before each test.
bool s_HeadsetFocusLost = false;
bool s_WantsQuit = false;
int s_IdleCalls = 0;
std::vector<std::string> s_GfxEvents;

bool FocusLostCheck()
{
    return s_HeadsetFocusLost;
}
bool ShouldQuitCheck()
{
    return s_WantsQuit;
}
void Idle()
{
    ++s_IdleCalls;
}
void HearFocusGfx(int32_t type, uint32_t data)
{
    s_GfxEvents.push_back(std::to_string(type) + ":" + std::to_string(data));
}
bool s_PauseWhenFocusLost = false;
// Runs as part of the device's initialization, so s_PauseWhenFocusLost has to be set before the
// device is started; that is why the focus test makes a new device for each case.
bool InitializeFocusable(TavloVRDeviceSpecificConfiguration* configuration)
{
    configuration->applicationFocusLostCheck = &FocusLostCheck;
    configuration->applicationShouldQuit = &ShouldQuitCheck;
    configuration->focusLostIdle = &Idle;
    configuration->eventGfxThreadCallback = &HearFocusGfx;
    configuration->pauseWhenFocusLost = s_PauseWhenFocusLost;
    configuration->eyeTextureConfiguration.supportedLayouts = kTavloVRTextureLayoutSeparate;
    configuration->eyeTextureConfiguration.textureWidth = 32;
    configuration->eyeTextureConfiguration.textureHeight = 32;
    configuration->eyeTextureConfiguration.stageCount = 1;
    return true;
}
bool FocusDeviceConnected()
{
    return true;
}

// An audio module that takes or refuses the device's output driver and records what it was given.
class RecordingAudio : public IAudio
{
public:
    int GetNumDevices() override { return 1; }
    bool IsAudioDisabled() override { return false; }
    bool SetActiveOutputDriver(void* guid) override
    {
        // Keeps the first byte only, which is enough to tell the fake ids apart; -1 stands for a
        // null guid and cannot collide with a byte's 0 to 255.
        outputs.push_back(guid != nullptr ? static_cast<uint8_t*>(guid)[0] : -1);
        return acceptOutput;
    }
    void SetDefaultMicrophoneDriver(void* guid) override
    {
        inputs.push_back(guid != nullptr ? static_cast<uint8_t*>(guid)[0] : -1);
    }
    bool acceptOutput = true;
    std::vector<int> outputs, inputs;
};

uint8_t s_OutputId[16] = {7};
uint8_t s_InputId[16] = {9};
const uint8_t* OutputId()
{
    return s_OutputId;
}
const uint8_t* InputId()
{
    return s_InputId;
}

class VRDeviceFocusTest : public VRTextureTest
{
protected:
    void SetUp() override
    {
        VRTextureTest::SetUp();
        SetRealGfxDevice(&m_Device);
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Build = static_cast<BuildSettings*>(
            Object::Produce(TypeOf<BuildSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerPtrInContext(ManagerContext::kBuildSettings, m_Build);
        m_Player = static_cast<PlayerSettings*>(
            Object::Produce(TypeOf<PlayerSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, m_Player);
        m_SavedVR = GetIVRDevice();
        m_SavedAudio = GetIAudio();
        SetPlayerPauseDirect(kPlayerRunning);
        s_HeadsetFocusLost = false;
        s_WantsQuit = false;
        s_IdleCalls = 0;
        s_GfxEvents.clear();
        s_PauseWhenFocusLost = false;
        // Zeroed first, so the audio id callbacks are null unless a test sets them.
        m_Definition = {};
        std::strncpy(m_Definition.deviceName, "focusable", sizeof(m_Definition.deviceName));
        m_Definition.initialize = &InitializeFocusable;
        m_Definition.getDeviceConnected = &FocusDeviceConnected;
    }
    void TearDown() override
    {
        SetPlayerPauseDirect(kPlayerRunning);
        SetIVRDevice(m_SavedVR);
        SetIAudio(m_SavedAudio);
        // The context is cleared before the objects are destroyed, so no lookup through it can
        // return a destroyed manager.
        SetManagerPtrInContext(ManagerContext::kPlayerSettings, nullptr);
        SetManagerPtrInContext(ManagerContext::kBuildSettings, nullptr);
        DestroySingleObject(m_Player);
        DestroySingleObject(m_Build);
        SetRealGfxDevice(nullptr);
        VRTextureTest::TearDown();
    }
    // Installs the device as the global one first, so that SetPlayerPause, which takes no device,
    // can be refused by it.
    void Start(VRDevice& device)
    {
        SetIVRDevice(&device);
        ASSERT_TRUE(device.Initialize(true));
        device.StartRenderingToDevice();
        ASSERT_TRUE(device.GetActive());
    }

    TavloVRDeviceDefinition m_Definition;
    BuildSettings* m_Build = nullptr;
    PlayerSettings* m_Player = nullptr;
    IVRDevice* m_SavedVR = nullptr;
    IAudio* m_SavedAudio = nullptr;
};

TEST_F(VRDeviceFocusTest, FocusLossPausesOnceOrSwitchesStereoOffInTheBackground)
{
    struct Case
    {
        bool runInBackground, pauseWhenLost;
        bool pauses;
    };
    // The player pauses when it may not run in the background or when the device asks for it:
    // !runInBackground || pauseWhenLost. Only {true, false} gives false || false, so there the
    // player keeps running and stereo goes off instead.
    const Case cases[] = {{false, false, true}, {false, true, true}, {true, true, true}, {true, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.runInBackground) + " " + std::to_string(c.pauseWhenLost));
        m_Player->runInBackground = c.runInBackground;
        s_PauseWhenFocusLost = c.pauseWhenLost;
        SetPlayerPauseDirect(kPlayerRunning);
        s_HeadsetFocusLost = false;
        s_IdleCalls = 0;
        VRDevice device(&m_Definition);
        Start(device);
        EXPECT_TRUE(device.GetOverrideApplicationPause());
        device.ProcessFocus(); // focused: nothing
        EXPECT_EQ(kPlayerRunning, GetPlayerPause());

        s_HeadsetFocusLost = true;
        // Repeated passes show that the loss is handled once: the state stays the same and only
        // the idle call recurs.
        for (int pass = 0; pass < 3; ++pass)
            device.ProcessFocus();
        if (c.pauses)
        {
            EXPECT_EQ(kPlayerPausing, GetPlayerPause());
            EXPECT_TRUE(device.GetDidPauseApplication());
            EXPECT_EQ(3, s_IdleCalls);            // every pass while paused, the first included
            SetPlayerPause(kPlayerRunning, true); // a script's resume is refused
            EXPECT_EQ(kPlayerPausing, GetPlayerPause());
            EXPECT_TRUE(device.GetStereoRenderingEnabled());
        }
        else
        {
            EXPECT_EQ(kPlayerRunning, GetPlayerPause());
            EXPECT_EQ(0, s_IdleCalls);
            EXPECT_FALSE(device.GetStereoRenderingEnabled());
            EXPECT_EQ(nullptr, device.GetEyeTextureManager());
        }

        s_HeadsetFocusLost = false;
        // Two passes again: the return to running must hold, with stereo on and an eye texture
        // manager present in every case.
        device.ProcessFocus();
        device.ProcessFocus();
        EXPECT_EQ(kPlayerRunning, GetPlayerPause());
        EXPECT_FALSE(device.GetDidPauseApplication());
        EXPECT_TRUE(device.GetStereoRenderingEnabled());
        EXPECT_NE(nullptr, device.GetEyeTextureManager());
        device.Shutdown();
    }
}

TEST_F(VRDeviceFocusTest, WithoutAFocusCheckThePlayersOwnPauseApplies)
{
    TavloVRDeviceDefinition plain = m_Definition;
    // A lambda without captures converts to the plain function pointer the definition needs; this
    // one sets no callback at all.
    plain.initialize = [](TavloVRDeviceSpecificConfiguration*) { return true; };
    VRDevice device(&plain);
    Start(device);
    EXPECT_FALSE(device.GetOverrideApplicationPause());
    // Has no effect here, because FocusLostCheck was not handed to this device.
    s_HeadsetFocusLost = true;
    device.ProcessFocus();
    EXPECT_EQ(kPlayerRunning, GetPlayerPause());
    EXPECT_TRUE(device.CanSetPlayerPauseValue(kPlayerRunning));
    EXPECT_FALSE(device.ShouldQuit());
    device.Shutdown();
}

TEST_F(VRDeviceFocusTest, QuitRequestAndPauseEventReachTheDevice)
{
    VRDevice device(&m_Definition);
    EXPECT_FALSE(device.ShouldQuit()); // not active
    Start(device);
    EXPECT_FALSE(device.ShouldQuit());
    s_WantsQuit = true;
    EXPECT_TRUE(device.ShouldQuit());
    // Drops whatever events starting the device recorded, leaving only the two from SetPause. 6 is
    // kTavloVRGfxEventPause, with data 1 for pause and 0 for resume.
    s_GfxEvents.clear();
    device.SetPause(true);
    device.SetPause(false);
    EXPECT_EQ((std::vector<std::string>{"6:1", "6:0"}), s_GfxEvents);
    device.Shutdown();
}

TEST_F(VRDeviceFocusTest, DeviceAudioBecomesTheAudioModulesDrivers)
{
    RecordingAudio audio;
    SetIAudio(&audio);
    m_Definition.getAudioOutputId = &OutputId;
    m_Definition.getAudioInputId = &InputId;
    VRDevice device(&m_Definition);
    Start(device);
    EXPECT_EQ(std::vector<int>{7}, audio.outputs);
    EXPECT_EQ(std::vector<int>{9}, audio.inputs);
    EXPECT_FALSE(device.HasAudioConfigurationChanged());

    // The id changes behind the same pointer, so the device can notice it only by comparing
    // contents, not addresses.
    s_InputId[0] = 10; // the headset's microphone changed
    EXPECT_TRUE(device.HasAudioConfigurationChanged());
    device.Update();
    EXPECT_EQ((std::vector<int>{9, 10}), audio.inputs);
    EXPECT_FALSE(device.HasAudioConfigurationChanged());

    audio.acceptOutput = false;
    s_OutputId[0] = 8;
    LogCapture log;
    device.OnAudioConfigurationChanged();
    EXPECT_NE(std::string::npos,
              log.Text().find("VR: Error setting active audio output driver.  Falling back to default."));
    EXPECT_TRUE(device.HasAudioConfigurationChanged()); // the failed output stays unapplied
    // Tried again each frame, the same refused driver is not said again; another one is.
    for (int frame = 0; frame < 3; ++frame)
        device.Update();
    const std::string refused = "VR: Error setting active audio output driver.  Falling back to default.";
    // Reads the log afresh at each call and searches on from one past the last hit, so it counts
    // every occurrence so far.
    auto count = [&log, &refused]
    {
        size_t n = 0;
        for (size_t at = log.Text().find(refused); at != std::string::npos; at = log.Text().find(refused, at + 1))
            ++n;
        return n;
    };
    // One direct call and three updates met the refused driver 8, yet the message stands once;
    // driver 6, refused as well, makes it two.
    EXPECT_EQ(1u, count()) << log.Text();
    s_OutputId[0] = 6;
    device.Update();
    EXPECT_EQ(2u, count()) << log.Text();
    device.Shutdown();
    EXPECT_EQ(-1, audio.outputs.back()); // back to the default at shutdown
    // SetUp does not reset these ids, so they are put back here for a repeated run, which expects
    // 7 and 9 again.
    s_OutputId[0] = 7;
    s_InputId[0] = 9;
}
} // namespace
