// The simulated headset behind the engine's VR device: its head path and eyes as the tracking
// input reads them, its controllers, the projection it writes for one eye, its occlusion mesh and
// its compositor layer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Kits/VRHeadset/VRHeadset.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Input/VirtualJoystickManager.h"
#include "Runtime/VR/Tests/VRTestFixture.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VRInput.h"

namespace
{
// Gives each test a graphics device and a fresh definition of the headset. The engine's current VR
// device and the headset's script live outside the fixture, so TearDown has to put both back or
// one test would leak into the next.
class VRHeadsetTest : public VRTextureTest
{
protected:
    void SetUp() override
    {
        VRTextureTest::SetUp();
        SetRealGfxDevice(&m_Device);
        m_SavedVR = GetIVRDevice();
        m_Definition = VRHeadset::GetDefinition();
    }
    void TearDown() override
    {
        // A VRDevice made in a test body is a local and already destroyed by now, so the global
        // pointer must stop naming it.
        SetIVRDevice(m_SavedVR);
        SetRealGfxDevice(nullptr);
        // A default script undoes whatever the test, or ApplyEnvironment, had set.
        VRHeadset::SetScript(VRHeadsetScript());
        VRTextureTest::TearDown();
    }
    // One engine frame in the order the device expects its calls, from update to present.
    static void Frame(VRDevice& device)
    {
        device.Update();
        device.BeforeRendering();
        device.AfterRendering();
        device.PostPresent();
    }

    // Devices are handed the address of this member, so it has to outlive them; it does, being
    // part of the fixture.
    TavloVRDeviceDefinition m_Definition;
    IVRDevice* m_SavedVR = nullptr;
};

// The turn is 90 degrees over 60 frames, 1.5 degrees a frame. Poses are compared at frames 0, 30,
// 60 and 61, the last to show that the head stops at the end of the turn.
TEST_F(VRHeadsetTest, TheTrackedHeadFollowsTheScriptedTurnWithTheEyesApart)
{
    VRHeadsetScript script;
    script.startYawDegrees = 0.0f;
    script.endYawDegrees = 90.0f;
    script.turnFrames = 60;
    VRHeadset::SetScript(script);
    VRDevice device(&m_Definition);
    SetIVRDevice(&device);
    ASSERT_TRUE(device.Initialize(true));
    device.StartRenderingToDevice();
    ASSERT_TRUE(device.GetActive());
    EXPECT_EQ("VRHeadset", device.GetDeviceName());
    for (int frame = 0; frame <= 61; ++frame)
    {
        Frame(device);
        // Frames in between still have to run, since the device advances by one with each call of
        // Frame; they are just not compared.
        if (frame % 30 != 0 && frame != 61)
            continue;
        SCOPED_TRACE(frame);
        TavloVRVector3f head;
        TavloVRQuaternionf rotation;
        VRHeadset::GetHeadPose(frame, head, rotation);
        // Gives 45 degrees at frame 30 and 90 at both 60 and 61.
        const float yaw = std::min(float(frame), 60.0f) * 1.5f;
        // A quaternion holds the sine of half the angle: for 45 degrees of yaw, y is sin 22.5 =
        // 0.383.
        EXPECT_NEAR(std::sin(yaw * 0.5f * float(M_PI) / 180.0f), rotation.y, 1e-6f);
        const Vector3f centre = device.GetLocalPosition("HMD1_CenterEye");
        EXPECT_NEAR(head.x, centre.x, 1e-5f);
        EXPECT_NEAR(head.y, centre.y, 1e-5f);
        EXPECT_NEAR(head.z, centre.z, 1e-5f);
        const Quaternionf tracked = device.GetLocalRotation("HMD1_CenterEye");
        // A quaternion and its negative are the same rotation, hence the absolute value of the dot
        // product.
        EXPECT_NEAR(1.0f, std::fabs(Dot(tracked, Quaternionf(rotation.x, rotation.y, rotation.z, rotation.w))), 1e-5f);
        EXPECT_NEAR(0.064f, device.GetStereoSeparation(), 1e-5f);
        // The left eye is half the separation along the head's own x axis, wherever it looks.
        const Vector3f left = device.GetLocalPosition("HMD1_LeftEye");
        const float radians = yaw * float(M_PI) / 180.0f;
        // Half of 0.064 is 0.032. At yaw 0 the left eye is 0.032 down the x axis; at yaw 90 the
        // cosine is 0 and the sine 1, so the whole offset has moved to +z.
        EXPECT_NEAR(head.x - 0.032f * std::cos(radians), left.x, 1e-5f);
        EXPECT_NEAR(head.z + 0.032f * std::sin(radians), left.z, 1e-5f);
    }
    std::vector<std::string> names;
    device.GetTrackedNodeNames(names);
    // The comparison covers order and exact spelling, including the small h in the last name.
    EXPECT_EQ((std::vector<std::string>{"HMD1_CenterEye", "HMD1_LeftEye", "HMD1_LeftHand", "HMD1_RightEye",
                                        "HMD1_Righthand"}),
              names);
    device.Shutdown();
}

TEST_F(VRHeadsetTest, AskedForMoreControllersItWritesTwelve)
{
    VRHeadsetScript script;
    // Deliberately above the limit of twelve that the loop below looks for.
    script.controllerCount = 20;
    VRHeadset::SetScript(script);
    TavloVRDeviceSpecificConfiguration configuration = {};
    ASSERT_TRUE(m_Definition.initialize(&configuration));
    VRInput input(&configuration);
    input.UpdateControllerInput();
    // Runs two past the limit, so controllers 12 and 13 must be missing while 0 to 11 have a
    // joystick index of 0 or more.
    for (int i = 0; i < 14; ++i)
        EXPECT_EQ(i < 12, GetVirtualJoystickIndex(("VRHeadset Controller " + std::to_string(i)).c_str()) >= 0) << i;
}

TEST_F(VRHeadsetTest, ItWritesTheProjectionOfItsOwnEyeOnlyAndKeepsALayer)
{
    VRHeadsetScript script;
    script.projectionEye = 1;
    VRHeadset::SetScript(script);
    TavloVRDeviceSpecificConfiguration configuration = {};
    ASSERT_TRUE(m_Definition.initialize(&configuration));
    // Zeroed so that the refused call for eye 0 can be shown to have left the matrix alone.
    float matrix[16] = {};
    EXPECT_FALSE(configuration.updateProjectionMatrix(0, 0.1f, 100.0f, matrix));
    EXPECT_EQ(0.0f, matrix[0]);
    EXPECT_TRUE(configuration.updateProjectionMatrix(1, 0.1f, 100.0f, matrix));
    // A half-angle of 50 degrees gives 1 / tan 50 = 0.839 as the horizontal scale.
    EXPECT_NEAR(1.0f / std::tan(50.0f * float(M_PI) / 180.0f), matrix[0], 1e-6f);
    // In column order, element 11 puts -z into the clip-space w, which makes this a perspective
    // projection looking down -z.
    EXPECT_EQ(-1.0f, matrix[11]);

    float* vertices = nullptr;
    int32_t* indices = nullptr;
    int32_t count = 0;
    configuration.getOcclusionMesh(0, &vertices, &indices, &count);
    ASSERT_EQ(VRHeadset::kOcclusionIndexCount, count);
    // The call returns an index count but no vertex count, so the indices themselves are held to 0
    // to 15.
    for (int i = 0; i < count; ++i)
    {
        EXPECT_GE(indices[i], 0);
        EXPECT_LT(indices[i], 16);
    }

    TavloVRVector3f position = {0, 0, 3}, scale = {1, 0.5f, 1};
    // The address of this local merely stands in as a non-null texture handle.
    int texture = 0;
    EXPECT_TRUE(configuration.setCompositorLayer(&texture, &position, &scale));
    EXPECT_TRUE(VRHeadset::GetLayer().shown);
    EXPECT_EQ(0.5f, VRHeadset::GetLayer().scale.y);
    configuration.resetCompositorLayer();
    EXPECT_FALSE(VRHeadset::GetLayer().shown);
}
} // namespace

namespace
{
// The engine hands over eye textures by eye and stage: the headset holds those of its own stages
// and eyes, refuses the rest without touching its record, and lets each go when it is freed.
TEST_F(VRHeadsetTest, ItHoldsTheEyeTexturesOfItsStagesUntilTheyAreFreed)
{
    VRHeadsetScript script;
    script.stageCount = 3;
    VRHeadset::SetScript(script);
    TavloVRDeviceSpecificConfiguration configuration = {};
    ASSERT_TRUE(m_Definition.initialize(&configuration));
    EXPECT_EQ(3, configuration.eyeTextureConfiguration.stageCount);
    ASSERT_NE(nullptr, configuration.allocateEyeTexture);
    ASSERT_NE(nullptr, configuration.freeEyeTexture);
    // held says whether the headset should keep a record for this eye and stage.
    struct Case
    {
        int eye, stage;
        bool held;
    };
    // With three stages, stage 2 is the last valid one. The refused cases step just outside: eyes
    // 2 and -1, stage kMaxStages and stage -1.
    const Case cases[] = {{0, 0, true},  {1, 0, true},   {1, 2, true},
                          {2, 0, false}, {-1, 1, false}, {0, VRHeadset::kMaxStages, false},
                          {1, -1, false}};
    // Follows the expected record count: it climbs 1, 2, 3 and stays at 3 through the four
    // refusals, then falls back to 0 as the same cases are freed.
    int held = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "eye " << c.eye << " stage " << c.stage);
        void* deviceTexture = nullptr;
        // The engine keeps the storage it made.
        EXPECT_FALSE(configuration.allocateEyeTexture(c.eye, c.stage, kTavloVRTextureLayoutSeparate,
                                                      reinterpret_cast<void*>(uintptr_t(7)), 64, 64, 1, false, nullptr,
                                                      &deviceTexture));
        EXPECT_EQ(nullptr, deviceTexture);
        held += c.held ? 1 : 0;
        EXPECT_EQ(held, VRHeadset::GetHeldEyeTextureCount());
    }
    for (const Case& c : cases)
    {
        // Freeing something that was never held must report false and leave the count as it is.
        EXPECT_EQ(c.held, configuration.freeEyeTexture(c.eye, c.stage));
        held -= c.held ? 1 : 0;
        EXPECT_EQ(held, VRHeadset::GetHeldEyeTextureCount());
    }
    // Without an OpenGL context nothing is read back, so no mirror exists.
    configuration.eventGfxThreadCallback(kTavloVRGfxEventAfterRendering, 0);
    // Eye 0 exists but has no picture, eye 2 does not exist; both must answer false.
    VRHeadsetEyeMirror mirror;
    EXPECT_FALSE(VRHeadset::GetEyeMirror(0, mirror));
    EXPECT_FALSE(VRHeadset::GetEyeMirror(2, mirror));
}
} // namespace

namespace
{
// The headset's own requests follow its script by frame; a focus loss lasts a number of checks,
// since a paused player keeps checking without starting frames.
TEST_F(VRHeadsetTest, FocusLossQuitAndUnplugFollowTheScript)
{
    VRHeadsetScript script;
    script.focusLostAtFrame = 3;
    // Counts calls of the check, not frames: the first two at frame 3 report the loss and the
    // third does not.
    script.focusLostChecks = 2;
    script.quitAtFrame = 5;
    script.disconnectedAtFrame = 6;
    VRHeadset::SetScript(script);
    TavloVRDeviceSpecificConfiguration configuration = {};
    ASSERT_TRUE(m_Definition.initialize(&configuration));
    ASSERT_NE(nullptr, configuration.applicationFocusLostCheck);
    ASSERT_NE(nullptr, configuration.applicationShouldQuit);
    struct Step
    {
        int frame;
        bool lost, quit, connected;
    };
    // Frame 3 appears three times to spend the two lost checks without a new frame. Quit holds
    // from frame 5 on, still true at 6, where the headset also becomes unplugged.
    const Step steps[] = {{0, false, false, true}, {2, false, false, true}, {3, true, false, true},
                          {3, true, false, true},  {3, false, false, true}, {4, false, false, true},
                          {5, false, true, true},  {6, false, true, false}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.frame);
        // The update event sets the frame by which the requests below are answered, so it has to
        // come first.
        configuration.eventCallback(kTavloVREventUpdate, uint32_t(step.frame));
        // Called exactly once a step, because a call made while focus is lost uses up one of the
        // scripted checks.
        EXPECT_EQ(step.lost, configuration.applicationFocusLostCheck());
        EXPECT_EQ(step.quit, configuration.applicationShouldQuit());
        EXPECT_EQ(step.connected, m_Definition.getDeviceConnected());
    }
    configuration.focusLostIdle();
    EXPECT_EQ(1, VRHeadset::GetFocusLostIdleCount());
}

// Plugged back in after its checks, the headset stays in even when it is initialised afresh and its
// frames start again from 0 (the engine makes a device anew on reconnection).
TEST_F(VRHeadsetTest, PluggedBackInAfterItsChecksItStaysInThroughANewStart)
{
    VRHeadsetScript script;
    script.disconnectedAtFrame = 4;
    script.reconnectAfterChecks = 3;
    VRHeadset::SetScript(script);
    TavloVRDeviceSpecificConfiguration configuration = {};
    ASSERT_TRUE(m_Definition.initialize(&configuration));
    // The check at frame 3 comes before the unplugging and must not use up any of the three.
    configuration.eventCallback(kTavloVREventUpdate, 3);
    EXPECT_TRUE(m_Definition.getDeviceConnected());
    configuration.eventCallback(kTavloVREventUpdate, 4);
    // Three checks answer no and the fourth answers yes, all without a new frame.
    for (int check = 0; check < 3; ++check)
        EXPECT_FALSE(m_Definition.getDeviceConnected()) << check;
    EXPECT_TRUE(m_Definition.getDeviceConnected());
    TavloVRDeviceSpecificConfiguration again = {};
    ASSERT_TRUE(m_Definition.initialize(&again));
    // The frames pass 4 a second time; if initialising forgot the reconnection, the headset would
    // drop out again there.
    for (uint32_t frame = 0; frame < 8; ++frame)
    {
        again.eventCallback(kTavloVREventUpdate, frame);
        EXPECT_TRUE(m_Definition.getDeviceConnected()) << frame;
    }
    // A new script unplugs it again.
    VRHeadset::SetScript(script);
    // No update event is needed in between: the last frame was 7, already past the scripted 4.
    EXPECT_FALSE(m_Definition.getDeviceConnected());
}

// What a plug-in build takes from its environment: numbers in range, whole, or nothing.
TEST_F(VRHeadsetTest, ThePluginsScriptTakesOnlyWholeNumbersInRangeFromTheEnvironment)
{
    // Five strings to put in the environment, then the script values expected from them.
    struct Case
    {
        const char* focus;
        const char* quit;
        const char* separation;
        const char* unplugged;
        const char* turn;
        int focusFrame, focusChecks, quitFrame;
        float separationWanted;
        int unpluggedFrame, reconnectChecks;
        float endYaw;
        int turnFrames;
    };
    // The first row is well formed throughout. A bad half spoils a pair: "20" without its count
    // and "30,-4" both fall back to the defaults. "30" alone is complete for unplugging, though,
    // and leaves reconnection at -1. The other rows try trailing characters, values out of range,
    // doubled signs and missing digits.
    const Case cases[] = {
        {"20,5", "40", "0.2", "30,4", "90,60", 20, 5, 40, 0.2f, 30, 4, 90.0f, 60},
        {"20", "40x", "nan", "30", "-90,60", -1, 0, -1, 0.064f, 30, -1, -90.0f, 60},
        {"-1,3", "-2", "2", "30,-4", "-361,5", -1, 0, -1, 0.064f, -1, -1, 0.0f, 0},
        {"20,5,", "1000001", "-0.1", "30,4,", "--90,60", -1, 0, -1, 0.064f, -1, -1, 0.0f, 0},
        {",5", "", "", ",4", "-,60", -1, 0, -1, 0.064f, -1, -1, 0.0f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.focus << " | " << c.quit << " | " << c.separation << " | " << c.unplugged
                                        << " | " << c.turn);
        setenv("VRHEADSET_FOCUS_LOST", c.focus, 1);
        setenv("VRHEADSET_QUIT_FRAME", c.quit, 1);
        setenv("VRHEADSET_SEPARATION", c.separation, 1);
        setenv("VRHEADSET_UNPLUGGED", c.unplugged, 1);
        setenv("VRHEADSET_TURN", c.turn, 1);
        // Runs with no script reset between rows, so a refused value must return to its default
        // instead of keeping the one from the row before.
        VRHeadset::ApplyEnvironment();
        const VRHeadsetScript& script = VRHeadset::GetScript();
        EXPECT_EQ(c.focusFrame, script.focusLostAtFrame);
        EXPECT_EQ(c.focusChecks, script.focusLostChecks);
        EXPECT_EQ(c.quitFrame, script.quitAtFrame);
        EXPECT_FLOAT_EQ(c.separationWanted, script.separation);
        EXPECT_EQ(c.unpluggedFrame, script.disconnectedAtFrame);
        EXPECT_EQ(c.reconnectChecks, script.reconnectAfterChecks);
        EXPECT_EQ(c.endYaw, script.endYawDegrees);
        EXPECT_EQ(c.turnFrames, script.turnFrames);
    }
    // The environment belongs to the whole process and TearDown resets the script alone, so the
    // variables are removed here.
    unsetenv("VRHEADSET_FOCUS_LOST");
    unsetenv("VRHEADSET_QUIT_FRAME");
    unsetenv("VRHEADSET_UNPLUGGED");
    unsetenv("VRHEADSET_SEPARATION");
    unsetenv("VRHEADSET_TURN");
}
} // namespace
