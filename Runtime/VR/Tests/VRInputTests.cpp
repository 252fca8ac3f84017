/*
 * Drives VRInput through a scripted headset: the tests fill s_Nodes and s_Controllers, the
 * callbacks in the configuration hand those records over, and the assertions read back names,
 * poses, matrices and joystick state. The script and the recordings are namespace globals shared
 * by the tests, so SetUp empties them each time. A test that changes the configuration does so
 * before it builds a VRInput from it, and scripted data shows only after UpdateTrackedDevices or
 * UpdateControllerInput. Controller results are read from the global input manager and joystick
 * table rather than from VRInput.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/VirtualJoystickManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/VR/Tests/VRTestFixture.h"
#include "Runtime/VR/VRInput.h"
#include "Tests/Support/LogCapture.h"

// Named, so the test batches keep each file's helpers apart.
namespace VRInputTesting
{
// What a scripted headset reports: its node records and its controller states, per frame.
std::vector<TavloVRTrackedDeviceInfo> s_Nodes;
std::vector<TavloVRControllerState> s_Controllers;
// -1 stands for no call yet, so a test that expects 12 also proves that the callback ran.
int s_ControllerCapacity = -1;
// One entry per ReferenceAdded call, at the same index as its position in s_AddedPositions, so the
// size counts the calls.
std::vector<int> s_AddedIDs;
std::vector<Vector3f> s_AddedPositions;
int s_ClearedCalls = 0;

// Node numbers are indices into s_Nodes. A number outside them gives false and leaves info
// untouched, so shortening the vector between two updates makes a node vanish.
bool ReportNode(int32_t node, TavloVRTrackedDeviceInfo* info)
{
    if (node < 0 || size_t(node) >= s_Nodes.size())
        return false;
    *info = s_Nodes[size_t(node)];
    return true;
}
// Writes at most capacity records and leaves the rest of the array as the caller prepared it. With
// 14 scripted and room for 12, the last two are not delivered.
void ReportControllers(TavloVRControllerState* states, int32_t capacity)
{
    s_ControllerCapacity = capacity;
    for (size_t i = 0; i < s_Controllers.size() && i < size_t(capacity); ++i)
        states[i] = s_Controllers[i];
}
void ReferenceAdded(int32_t id, TavloVRVector3f* position, TavloVRQuaternionf*)
{
    // The pointer is the caller's, so the values are copied out during the call; the rotation is
    // not recorded.
    s_AddedIDs.push_back(id);
    s_AddedPositions.push_back(Vector3f(position->x, position->y, position->z));
}
void ReferencesCleared()
{
    ++s_ClearedCalls;
}

TavloVRTrackedDeviceInfo Node(const char* name, Vector3f position, Quaternionf rotation = Quaternionf())
{
    TavloVRTrackedDeviceInfo info;
    std::memset(&info, 0, sizeof(info));
    // The bound is the whole field: a shorter name is padded with zeros, and one that fills the
    // field has no terminator.
    std::strncpy(info.nodeName, name, sizeof(info.nodeName));
    info.position = {position.x, position.y, position.z};
    info.rotation = {rotation.x, rotation.y, rotation.z, rotation.w};
    return info;
}

// Axes and buttons left unreported unless given.
TavloVRControllerState Controller(const char* name)
{
    TavloVRControllerState state;
    std::memset(&state, 0, sizeof(state));
    std::strncpy(state.controllerName, name, sizeof(state.controllerName));
    // 255 marks an axis as not reported. Zero would not do as a default, being a real position
    // that overwrites the joystick's value.
    for (float& axis : state.axes)
        axis = 255.0f;
    // Likewise 0 would mean a released button, so unreported ones have all bits set.
    std::memset(state.buttons, 0xFF, sizeof(state.buttons));
    return state;
}

// A turn about y, built from the sine and cosine of half the angle. Yaw(90) is about (0, 0.7071,
// 0, 0.7071) and turns +z to +x and +x to -z; the expected positions in the tests count on that
// sense.
Quaternionf Yaw(float degrees)
{
    const float half = degrees * 0.5f * float(M_PI) / 180.0f;
    return Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half));
}

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float eps = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, eps);
    EXPECT_NEAR(expected.y, actual.y, eps);
    EXPECT_NEAR(expected.z, actual.z, eps);
}

// The same orientation, whichever sign the quaternion has.
void ExpectSameRotation(const Quaternionf& expected, const Quaternionf& actual)
{
    // For unit quaternions the dot product is the cosine of half the angle between them, so q
    // against -q gives -1 and fabs makes it 1. The tolerance of 1e-5 lets through a difference of
    // about half a degree.
    EXPECT_NEAR(1.0f, std::fabs(Dot(expected, actual)), 1e-5f);
}

// Tests compare the whole list, so the order counts too: names are expected in byte order, not in
// the order the device reported them.
std::vector<std::string> NodeNames(const VRInput& input)
{
    std::vector<std::string> names;
    input.GetTrackedNodeNames(names);
    return names;
}

// The entries that remain when nothing is reported for any node.
const std::vector<std::string> kEyeNames = {"HMD1_CenterEye", "HMD1_LeftEye", "HMD1_RightEye"};

class VRInputTest : public VRTextureTest
{
protected:
    void SetUp() override
    {
        VRTextureTest::SetUp();
        s_Nodes.clear();
        s_Controllers.clear();
        s_ControllerCapacity = -1;
        s_AddedIDs.clear();
        s_AddedPositions.clear();
        s_ClearedCalls = 0;
        // Callbacks not assigned below stay null, so a test that watches the reference callbacks
        // sets them itself.
        std::memset(&m_Configuration, 0, sizeof(m_Configuration));
        m_Configuration.hasTrackingInput = true;
        m_Configuration.updateTrackingCallback = &ReportNode;
        m_Configuration.getControllerStates = &ReportControllers;
        ResetInput();
    }
    void TearDown() override
    {
        // Objects go in the order they were made, so in the view matrix test a camera is destroyed
        // before the rig that is its parent.
        for (GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        ResetInput();
        VRTextureTest::TearDown();
    }
    // Run on both sides of a test because the input manager is global: a button held down by one
    // test would otherwise still be seen in the next.
    static void ResetInput()
    {
        InputManager& input = GetInputManager();
        input.ResetInputAxes();
        input.InputEndFrame();
    }
    // The game object is kept in m_Objects until TearDown, so the returned reference holds for the
    // whole test.
    Transform& MakeTransform(const char* name)
    {
        GameObject& go = CreateGameObject(name, "Transform", nullptr);
        m_Objects.push_back(&go);
        return *go.QueryComponentTransform();
    }

    TavloVRDeviceSpecificConfiguration m_Configuration;
    std::vector<GameObject*> m_Objects;
};

struct EyeCase
{
    const char* what;
    Vector3f leftPosition, rightPosition;
    Quaternionf leftRotation, rightRotation;
    Vector3f centerPosition;
    Quaternionf centerRotation;
    // The offset between the eyes projected on an eye's own x axis, not their distance. With the
    // eyes turned 20 degrees apart from straight ahead it is 0.06 * cos(20) = 0.0564, although the
    // blended head faces forward and its x axis would give 0.06.
    float separation;
};

TEST_F(VRInputTest, CenterEyeAndSeparationComeFromTheTwoEyes)
{
    const Quaternionf yaw90 = Yaw(90.0f);
    const Quaternionf negated(-yaw90.x, -yaw90.y, -yaw90.z, -yaw90.w);
    // The center position is the midpoint of the eyes: z of 0.032 and -0.032 gives 0, and y stays
    // 1.7. The second row expects a separation of 0 although the eyes are 0.064 apart along world
    // x, because a head turned 90 degrees has its x axis along world -z, at right angles to that
    // offset.
    const EyeCase cases[] = {
        {"level head", Vector3f(-0.032f, 0, 0), Vector3f(0.032f, 0, 0), Quaternionf(), Quaternionf(), Vector3f(0, 0, 0),
         Quaternionf(), 0.064f},
        // q and -q are one orientation: the blend is that orientation, not a zero quaternion.
        {"opposite signs", Vector3f(-0.032f, 0, 0), Vector3f(0.032f, 0, 0), yaw90, negated, Vector3f(0, 0, 0), yaw90,
         0.0f},
        // Turned 90 degrees: the eyes lie along z in the world, the separation is along the head's x.
        {"turned head", Vector3f(0, 1.7f, 0.032f), Vector3f(0, 1.7f, -0.032f), yaw90, yaw90, Vector3f(0, 1.7f, 0),
         yaw90, 0.064f},
        {"eyes turned apart", Vector3f(-0.03f, 0, 0), Vector3f(0.03f, 0, 0), Yaw(-20.0f), Yaw(20.0f), Vector3f(0, 0, 0),
         Quaternionf(), 0.06f * std::cos(20.0f * float(M_PI) / 180.0f)},
    };
    for (const EyeCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_Nodes = {Node("HMD1_LeftEye", c.leftPosition, c.leftRotation),
                   Node("HMD1_RightEye", c.rightPosition, c.rightRotation)};
        // A new input for each row, so that no pose is carried over from the row before.
        VRInput input(&m_Configuration);
        input.UpdateTrackedDevices();
        // A null reference asks for the pose in the device's own space, with nothing applied to
        // it.
        ExpectNear(c.centerPosition, input.GetLocalPosition("HMD1_CenterEye", PPtr<Transform>()));
        ExpectSameRotation(c.centerRotation, input.GetLocalRotation("HMD1_CenterEye", PPtr<Transform>()));
        EXPECT_NEAR(c.separation, input.GetEyeSeparation(), 1e-5f);
        EXPECT_EQ(kEyeNames, NodeNames(input));
    }
}

TEST_F(VRInputTest, NodesFollowTheDeviceAndTheReportedCenterEyeIsReplaced)
{
    // The center eye is reported at (5, 5, 5) and after both eyes, yet the midpoint of the two,
    // (0, 0, 0), is what must be read back.
    s_Nodes = {Node("HMD1_LeftEye", Vector3f(-0.032f, 0, 0)), Node("HMD1_RightEye", Vector3f(0.032f, 0, 0)),
               Node("HMD1_CenterEye", Vector3f(5, 5, 5)), Node("HMD1_Righthand", Vector3f(0.2f, -0.3f, 0.1f))};
    VRInput input(&m_Configuration);
    input.UpdateTrackedDevices();
    EXPECT_EQ((std::vector<std::string>{"HMD1_CenterEye", "HMD1_LeftEye", "HMD1_RightEye", "HMD1_Righthand"}),
              NodeNames(input));
    ExpectNear(Vector3f(0, 0, 0), input.GetLocalPosition("HMD1_CenterEye", PPtr<Transform>()));
    ExpectNear(Vector3f(0.2f, -0.3f, 0.1f), input.GetLocalPosition("HMD1_Righthand", PPtr<Transform>()));

    // The hand is no longer reported: it goes at this update; the eyes stay.
    s_Nodes.pop_back();
    input.UpdateTrackedDevices();
    EXPECT_EQ(kEyeNames, NodeNames(input));
    // A name without an entry gives the zero position and the identity, not the last pose known,
    // which was (0.2, -0.3, 0.1).
    ExpectNear(Vector3f(0, 0, 0), input.GetLocalPosition("HMD1_Righthand", PPtr<Transform>()));
    ExpectSameRotation(Quaternionf(), input.GetLocalRotation("HMD1_Righthand", PPtr<Transform>()));
}

// A device with tracking input but no tracking callback had its three eye entries swept away while
// the left and right eye references still pointed at them.
TEST_F(VRInputTest, DeviceWithoutTrackingCallbackKeepsTheEyeEntries)
{
    // hasTrackingInput stays true from SetUp, so only the callback is lacking.
    m_Configuration.updateTrackingCallback = nullptr;
    VRInput input(&m_Configuration);
    // Several updates, because the entries have to survive the removal of unreported nodes on
    // later frames as well as on the first.
    for (int frame = 0; frame < 3; ++frame)
    {
        input.UpdateTrackedDevices();
        EXPECT_EQ(kEyeNames, NodeNames(input));
        EXPECT_EQ(0.0f, input.GetEyeSeparation());
        const Matrix4x4f view = input.GetWorldToCameraMatrix("HMD1_LeftEye", PPtr<Transform>());
        // With identity poses the matrix only flips z, since a camera looks down -z in view space:
        // (1, 2, 3) becomes (1, 2, -3).
        ExpectNear(Vector3f(1, 2, -3), view.MultiplyPoint3(Vector3f(1, 2, 3)));
    }
}

TEST_F(VRInputTest, HostileNodeRecordsAreNotTrusted)
{
    LogCapture log;
    TavloVRTrackedDeviceInfo unterminated = Node("", Vector3f(1, 2, 3));
    // Overwrites the terminator too, so the reader has to stop at the size of the field.
    std::memset(unterminated.nodeName, 'n', sizeof(unterminated.nodeName));
    const float nan = std::nanf("");
    // Two ways for a position to be refused: NaN is not finite, and 2e6 is finite but out of
    // range. The zero rotation on the hand is a different matter: it is replaced and the node is
    // kept.
    s_Nodes = {Node("HMD1_LeftEye", Vector3f(nan, 0, 0)), Node("HMD1_RightEye", Vector3f(2e6f, 0, 0)),
               Node("HMD1_LeftHand", Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 0)), unterminated};
    VRInput input(&m_Configuration);
    for (int frame = 0; frame < 3; ++frame)
        input.UpdateTrackedDevices();
    // The bad eyes count as not reported; the zero rotation is the identity; the name is 64 bytes.
    EXPECT_EQ((std::vector<std::string>{"HMD1_CenterEye", "HMD1_LeftEye", "HMD1_LeftHand", "HMD1_RightEye",
                                        std::string(64, 'n')}),
              NodeNames(input));
    // Neither eye takes its bad position, so the separation is 0 and no NaN spreads into it.
    EXPECT_EQ(0.0f, input.GetEyeSeparation());
    ExpectSameRotation(Quaternionf(), input.GetLocalRotation("HMD1_LeftHand", PPtr<Transform>()));
    ExpectNear(Vector3f(1, 2, 3), input.GetLocalPosition(std::string(64, 'n'), PPtr<Transform>()));
    // Said once, not every frame.
    ASSERT_EQ(1u, log.Lines().size());
    EXPECT_EQ(0u, log.Lines()[0].text.find("VR: the device reported a tracked node pose that is not finite or out "
                                           "of range; such poses are ignored.\n"))
        << log.Text();
}

TEST_F(VRInputTest, PosesAreRelativeToTheRecordedReferenceTransform)
{
    Transform& camera = MakeTransform("Tracked Camera");
    camera.SetLocalPosition(Vector3f(0, 1, 0));
    camera.SetLocalRotation(Yaw(90.0f));
    // Both eyes share one point, which makes the center eye (1, 0, 0) in device space.
    s_Nodes = {Node("HMD1_LeftEye", Vector3f(1, 0, 0)), Node("HMD1_RightEye", Vector3f(1, 0, 0)),
               Node("HMD1_LeftHand", Vector3f(1, 0, 0), Yaw(30.0f))};
    m_Configuration.referenceTransformAdded = &ReferenceAdded;
    VRInput input(&m_Configuration);
    input.UpdateTrackedDevices();
    const PPtr<Transform> reference(&camera);
    input.InsertReferenceTransformIfNecessary(reference);
    // Moving the camera afterwards does not change what was recorded, nor records it twice.
    camera.SetLocalPosition(Vector3f(7, 7, 7));
    input.InsertReferenceTransformIfNecessary(reference);
    ASSERT_EQ(1u, s_AddedIDs.size());
    // The device knows a reference by the instance ID of its transform.
    EXPECT_EQ(camera.GetInstanceID(), s_AddedIDs[0]);
    ExpectNear(Vector3f(0, 1, 0), s_AddedPositions[0]);

    // The recorded yaw of 90 degrees turns (1, 0, 0) into (0, 0, -1), and the recorded position
    // (0, 1, 0) is added to it. Had the live position been used, the result would be near (7, 7,
    // 6).
    ExpectNear(Vector3f(0, 1, -1), input.GetLocalPosition("HMD1_CenterEye", reference));
    // Both turns are about y, so they add up: 90 + 30 = 120.
    ExpectSameRotation(Yaw(120.0f), input.GetLocalRotation("HMD1_LeftHand", reference));
    // A transform never recorded is the identity reference.
    Transform& other = MakeTransform("Other");
    ExpectNear(Vector3f(1, 0, 0), input.GetLocalPosition("HMD1_CenterEye", PPtr<Transform>(&other)));
}

struct ViewCase
{
    const char* what;
    Vector3f parentPosition;
    float parentYaw;
    // 0 means that no parent is made; above 0 it is the uniform scale of the rig.
    float parentScale;
};

TEST_F(VRInputTest, ViewMatrixLooksFromTheTrackedCameraInWorldUnits)
{
    const ViewCase cases[] = {
        {"no parent", Vector3f(0, 0, 0), 0.0f, 0.0f},
        {"moved and turned parent", Vector3f(3, 0, -2), 45.0f, 1.0f},
        {"parent scaled 2", Vector3f(1, 2, 3), -30.0f, 2.0f},
    };
    const Quaternionf nodeRotation = Yaw(20.0f);
    const Vector3f nodePosition(0.1f, 1.6f, 0.2f);
    for (const ViewCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        Transform& camera = MakeTransform("Camera");
        if (c.parentScale > 0.0f)
        {
            Transform& parent = MakeTransform("Rig");
            parent.SetPosition(c.parentPosition);
            parent.SetRotation(Yaw(c.parentYaw));
            parent.SetLocalScale(Vector3f(c.parentScale, c.parentScale, c.parentScale));
            camera.SetParent(&parent, Transform::kLocalPositionStays);
        }
        // Set after parenting, so this pose is local to the rig.
        camera.SetLocalPosition(Vector3f(0.5f, 0, 0));
        camera.SetLocalRotation(Yaw(10.0f));
        s_Nodes = {Node("HMD1_LeftEye", nodePosition, nodeRotation), Node("HMD1_RightEye", nodePosition, nodeRotation)};
        VRInput input(&m_Configuration);
        input.UpdateTrackedDevices();
        const PPtr<Transform> reference(&camera);
        // Recorded while the camera still has its rest pose. After the writes below, the tracked
        // pose itself would be taken as the reference.
        input.InsertReferenceTransformIfNecessary(reference);
        // Where tracking puts the camera, and its forward direction in the world.
        camera.SetLocalPosition(input.GetLocalPosition("HMD1_CenterEye", reference));
        // The local yaw becomes 10 + 20 = 30 degrees, which under the rig turned 45 is 75 in the
        // world.
        camera.SetLocalRotation(input.GetLocalRotation("HMD1_CenterEye", reference));
        const Vector3f eye = camera.GetPosition();
        const Vector3f forward = RotateVectorByQuat(camera.GetRotation(), Vector3f(0, 0, 1));
        const Vector3f up = RotateVectorByQuat(camera.GetRotation(), Vector3f(0, 1, 0));

        const Matrix4x4f view = input.GetWorldToCameraMatrix("HMD1_CenterEye", reference);
        // The expected values come from the Transform's world pose, independently of the matrix.
        // In view space the eye is the origin, forward is -z and up is +y. A step of one world
        // unit must stay one unit long even under the rig scaled by 2: the scale may move the eye
        // but must not stretch the view.
        ExpectNear(Vector3f(0, 0, 0), view.MultiplyPoint3(eye), 1e-4f);
        ExpectNear(Vector3f(0, 0, -1), view.MultiplyPoint3(eye + forward), 1e-4f);
        ExpectNear(Vector3f(0, 1, 0), view.MultiplyPoint3(eye + up), 1e-4f);
    }
}

TEST_F(VRInputTest, ResetPutsRecordedCamerasBackAndSkipsDestroyedOnes)
{
    Transform& kept = MakeTransform("Kept");
    kept.SetLocalPosition(Vector3f(1, 2, 3));
    kept.SetLocalRotation(Yaw(45.0f));
    // Made without MakeTransform because the test destroys it itself; listed in m_Objects, it
    // would be destroyed again in TearDown.
    GameObject& gone = CreateGameObject("Gone", "Transform", nullptr);
    const PPtr<Transform> goneReference(gone.QueryComponentTransform());
    s_Nodes = {Node("HMD1_LeftEye", Vector3f(-0.03f, 1.5f, 0)), Node("HMD1_RightEye", Vector3f(0.03f, 1.5f, 0)),
               Node("HMD1_LeftHand", Vector3f(0, 1, 0))};
    m_Configuration.referenceTransformsCleared = &ReferencesCleared;
    VRInput input(&m_Configuration);
    // Building the input already tells the device once that there are no references, so the reset
    // further down makes it two.
    EXPECT_EQ(1, s_ClearedCalls);
    input.UpdateTrackedDevices();
    input.InsertReferenceTransformIfNecessary(PPtr<Transform>(&kept));
    input.InsertReferenceTransformIfNecessary(goneReference);
    // Takes the camera off its recorded pose, to (1, 3.5, 3), so that the reset has something to
    // undo.
    kept.SetLocalPosition(input.GetLocalPosition("HMD1_CenterEye", PPtr<Transform>(&kept)));
    kept.SetLocalRotation(Yaw(200.0f));
    DestroyObjectHighLevel(&gone);
    // A destroyed reference is no reference.
    ExpectNear(Vector3f(0, 1.5f, 0), input.GetLocalPosition("HMD1_CenterEye", goneReference));

    // Gone is still recorded here although its object no longer exists, so the reset has to pass
    // over it and still restore the other.
    input.ResetAllReferenceTransforms();
    ExpectNear(Vector3f(1, 2, 3), kept.GetLocalPosition());
    ExpectSameRotation(Yaw(45.0f), kept.GetLocalRotation());
    // The hand's entry is dropped with the references, though the script still reports it.
    EXPECT_EQ(kEyeNames, NodeNames(input));
    EXPECT_FALSE(input.HasReferenceTransform(PPtr<Transform>(&kept)));
    // Two references were recorded, but the reset is announced once.
    EXPECT_EQ(2, s_ClearedCalls);
}

TEST_F(VRInputTest, ControllersBecomeVirtualJoysticks)
{
    TavloVRControllerState left = Controller("VR Test Left Hand");
    TavloVRControllerState right = Controller("VR Test Right Hand");
    left.buttons[3] = 1;
    right.buttons[3] = 0;
    right.buttons[5] = 0;
    left.axes[0] = 0.5f;
    left.axes[1] = 255.0f; // not reported
    left.axes[2] = -1.0f;
    right.axes[0] = std::nanf("");
    s_Controllers = {left, right};
    InputManager& manager = GetInputManager();
    VRInput input(&m_Configuration);
    input.UpdateControllerInput();
    EXPECT_EQ(12, s_ControllerCapacity);

    // Joystick 0 means any joystick, so table index 0 is joystick 1. An unknown name has index -1
    // and becomes 0, which the next assertion refuses.
    const int leftJoystick = GetVirtualJoystickIndex("VR Test Left Hand") + 1;
    const int rightJoystick = GetVirtualJoystickIndex("VR Test Right Hand") + 1;
    ASSERT_GT(leftJoystick, 0);
    ASSERT_EQ(leftJoystick + 1, rightJoystick);
    ASSERT_LT(rightJoystick, 12) << "the test needs key codes for both joysticks";
    EXPECT_TRUE(manager.GetKey(JoystickButtonToKey(leftJoystick, 3)));
    EXPECT_FALSE(manager.GetKey(JoystickButtonToKey(rightJoystick, 3)));
    // Any-joystick is down while one of them is: the left holds button 3 although the right
    // reports it released.
    EXPECT_TRUE(manager.GetKey(JoystickButtonToKey(0, 3)));
    EXPECT_FALSE(manager.GetKey(JoystickButtonToKey(0, 5)));
    EXPECT_EQ(0.5f, manager.GetJoystickPosition(leftJoystick, 0));
    EXPECT_EQ(-1.0f, manager.GetJoystickPosition(leftJoystick, 2));

    // An axis at exactly 255 leaves the value that was there.
    manager.SetJoystickPosition(leftJoystick, 1, 0.75f);
    // This axis is reported as NaN, which must be skipped in the same way. Both planted values are
    // exact in binary, so they can be compared with EXPECT_EQ.
    manager.SetJoystickPosition(rightJoystick, 0, 0.125f);
    input.UpdateControllerInput();
    EXPECT_EQ(0.75f, manager.GetJoystickPosition(leftJoystick, 1));
    EXPECT_EQ(0.125f, manager.GetJoystickPosition(rightJoystick, 0));

    std::vector<std::string> names;
    GetVirtualJoystickNames(names);
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "VR Test Left Hand"));
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "VR Test Right Hand"));
}

TEST_F(VRInputTest, ControllerLeavingTheListIsDisconnectedAndComesBackUnderItsNumber)
{
    s_Controllers = {Controller("VR Test Left Hand"), Controller("VR Test Right Hand")};
    VRInput input(&m_Configuration);
    input.UpdateControllerInput();
    const int rightIndex = GetVirtualJoystickIndex("VR Test Right Hand");
    // Fetches the names afresh on each call, so the answer reflects the latest
    // UpdateControllerInput.
    auto connected = [](const char* name)
    {
        std::vector<std::string> names;
        GetVirtualJoystickNames(names);
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    EXPECT_TRUE(connected("VR Test Right Hand"));

    s_Controllers = {Controller("VR Test Left Hand")};
    input.UpdateControllerInput();
    EXPECT_FALSE(connected("VR Test Right Hand"));
    EXPECT_TRUE(connected("VR Test Left Hand"));

    // A list ends at the first empty name: what follows it is not a controller.
    s_Controllers = {Controller("VR Test Left Hand"), Controller(""), Controller("VR Test Right Hand")};
    input.UpdateControllerInput();
    EXPECT_FALSE(connected("VR Test Right Hand"));

    // The order is swapped for the return, which shows that a number belongs to a name and not to
    // a place in the list.
    s_Controllers = {Controller("VR Test Right Hand"), Controller("VR Test Left Hand")};
    input.UpdateControllerInput();
    EXPECT_TRUE(connected("VR Test Right Hand"));
    EXPECT_EQ(rightIndex, GetVirtualJoystickIndex("VR Test Right Hand"));
}

// A device that fills every one of the 12 controller states it is given: nothing past them is read.
TEST_F(VRInputTest, TwelveControllersFillTheArrayAndNothingPastItIsRead)
{
    s_Controllers.clear();
    s_Controllers.push_back(Controller("VR Test Left Hand"));
    s_Controllers.push_back(Controller("VR Test Right Hand"));
    // Two named controllers and these twelve make 14, two more than fit. The names run from 64
    // times 'c' to 64 times 'n'; the last two, 'm' and 'n', must stay unknown.
    for (int i = 2; i < 14; ++i)
    {
        TavloVRControllerState state = Controller("");
        // Names of all 64 bytes, not terminated.
        std::memset(state.controllerName, 'a' + i, sizeof(state.controllerName));
        state.buttons[0] = 1;
        s_Controllers.push_back(state);
    }
    VRInput input(&m_Configuration);
    input.UpdateControllerInput();
    EXPECT_EQ(12, s_ControllerCapacity);
    for (int i = 2; i < 14; ++i)
        EXPECT_EQ(i < 12, GetVirtualJoystickIndex(std::string(64, char('a' + i)).c_str()) >= 0) << i;
    // Joysticks numbered past the input manager's table have no key codes: the any-joystick button
    // still sees them.
    EXPECT_TRUE(GetInputManager().GetKey(JoystickButtonToKey(0, 0)));
}
// A device naming new controllers every frame made the input remember every one of them.
TEST_F(VRInputTest, ADeviceNamingEverNewControllersIsHeardForTheFirst64)
{
    LogCapture log;
    VRInput input(&m_Configuration);
    // Eight frames of twelve new names give numbers 0 to 95. Five frames use up 60 places, so the
    // sixth has its first four names accepted, 60 to 63, and its other eight refused.
    for (int frame = 0; frame < 8; ++frame)
    {
        s_Controllers.clear();
        for (int i = 0; i < 12; ++i)
            s_Controllers.push_back(Controller(("VR Test Churn " + std::to_string(frame * 12 + i)).c_str()));
        input.UpdateControllerInput();
    }
    EXPECT_GE(GetVirtualJoystickIndex("VR Test Churn 63"), 0);
    EXPECT_EQ(-1, GetVirtualJoystickIndex("VR Test Churn 64"));
    EXPECT_EQ(-1, GetVirtualJoystickIndex("VR Test Churn 95"));
    // 8 + 12 + 12 = 32 names are refused over the last three frames, with one line for all of
    // them.
    ASSERT_EQ(1u, log.Lines().size());
    EXPECT_EQ(0u, log.Lines()[0].text.find("VR: the device names more than 64 controllers; the others are ignored.\n"));
}
} // namespace VRInputTesting
