// The device side of stereo cameras: eye view matrices with and without tracking, the combined
// culling frustum, device projections, eye viewports, tracked cameras and the occlusion mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VRInput.h"

// Named, so the test batches keep each file's helpers apart.
namespace VRStereoTesting
{
// The device callbacks are plain functions without a user pointer, so the script they follow lives
// at namespace scope. SetUp resets it, and a test fills it in before Start().
TavloVRDeviceSpecificConfiguration s_Written = {};
// Indexed by the node number that the device passes to ReportStereoNode.
std::vector<TavloVRTrackedDeviceInfo> s_Nodes;
std::vector<int> s_OcclusionEyes;
std::vector<std::string> s_EyeViews;

bool StereoConnected()
{
    return true;
}
// Copies the script once per Initialize. A change made to s_Written afterwards does not reach a
// device that is already running.
bool InitializeStereoScripted(TavloVRDeviceSpecificConfiguration* configuration)
{
    *configuration = s_Written;
    return true;
}
// Returning false tells the device that there is no such node, so the length of s_Nodes sets how
// many nodes are reported.
bool ReportStereoNode(int32_t node, TavloVRTrackedDeviceInfo* info)
{
    if (node < 0 || size_t(node) >= s_Nodes.size())
        return false;
    *info = s_Nodes[size_t(node)];
    return true;
}
// The device's own projection for the left eye and the culling eye; the camera's for the right.
bool LeftEyeProjection(int32_t eye, float nearPlane, float farPlane, float* matrix)
{
    // Eyes are numbered 0 for left, 1 for right and 2 for culling. Returning false leaves the
    // matrix untouched and hands the choice back to the camera.
    if (eye == 1)
        return false;
    for (int i = 0; i < 16; ++i)
        matrix[i] = 0.0f;
    // These are markers, not a usable projection: eye 0 writes 10 and eye 2 writes 12, and the
    // next two elements echo the planes. A test can read back which eye was asked for and with
    // which planes.
    matrix[0] = float(eye + 10);
    matrix[1] = nearPlane;
    matrix[2] = farPlane;
    return true;
}
void OcclusionEye(int32_t eye)
{
    s_OcclusionEyes.push_back(eye);
}

TavloVRTrackedDeviceInfo Node(const char* name, Vector3f position, Quaternionf rotation = Quaternionf())
{
    TavloVRTrackedDeviceInfo info;
    // Zeroed first so that fields not set below hold no stack garbage.
    std::memset(&info, 0, sizeof(info));
    std::strncpy(info.nodeName, name, sizeof(info.nodeName));
    info.position = {position.x, position.y, position.z};
    info.rotation = {rotation.x, rotation.y, rotation.z, rotation.w};
    return info;
}

// A quaternion holds the sine and cosine of half the angle, so 90 degrees gives (0, 0.7071, 0,
// 0.7071), a turn about the y axis.
Quaternionf StereoYaw(float degrees)
{
    const float half = degrees * 0.5f * float(M_PI) / 180.0f;
    return Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half));
}

void ExpectStereoNear(const Vector3f& expected, const Vector3f& actual, float eps = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, eps);
    EXPECT_NEAR(expected.y, actual.y, eps);
    EXPECT_NEAR(expected.z, actual.z, eps);
}

void ExpectSameMatrix(const Matrix4x4f& expected, const Matrix4x4f& actual, float eps = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], actual[i], eps) << "element " << i;
}

// Runs as a post-render callback, while the eye's view is still set on the camera. Element (0, 3)
// is the x translation, the part that the eye offset changes. std::to_string keeps six decimals,
// so the strings compare at that precision.
void RecordEyeView(Camera& camera, void*)
{
    s_EyeViews.push_back(std::to_string(camera.GetWorldToCameraMatrix().Get(0, 3)));
}

// Installs a null graphics device and a scripted VR device in process-wide slots and puts the
// former ones back. Tests fill in s_Written, call Start(), then question the device directly.
class VRDeviceStereoTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        InitializeBuiltinShaderParamNames();
        // Both saved pointers have to be read before their slots are overwritten, or TearDown
        // could not restore them.
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Gfx);
        SetRealGfxDevice(&m_Gfx);
        m_SavedVR = GetIVRDevice();
        s_Written = {};
        s_Nodes.clear();
        s_OcclusionEyes.clear();
        s_EyeViews.clear();
        m_Definition = {};
        std::strncpy(m_Definition.deviceName, "scripted", sizeof(m_Definition.deviceName));
        m_Definition.initialize = &InitializeStereoScripted;
        m_Definition.getDeviceConnected = &StereoConnected;
    }
    void TearDown() override
    {
        // The device is shut down while it and m_Gfx are still installed, since its shutdown may
        // use both. m_Device is null when a test has already shut its device down.
        if (m_Device != nullptr)
        {
            m_Device->Shutdown();
            m_Device.reset();
        }
        SetIVRDevice(m_SavedVR);
        SetRealGfxDevice(nullptr);
        SetGfxDevice(m_SavedDevice);
        SetIsWorldPlaying(true);
        CameraFixture::TearDown();
    }
    // Call it after s_Written is filled in, because Initialize copies the script. A test that
    // starts several devices must call Shutdown and reset m_Device first, since the assignment
    // here would destroy a device that is still running. It returns a reference, so it uses
    // EXPECT: a fatal ASSERT needs a void function.
    VRDevice& Start()
    {
        m_Device = std::make_unique<VRDevice>(&m_Definition);
        SetIVRDevice(m_Device.get());
        EXPECT_TRUE(m_Device->Initialize(true));
        m_Device->StartRenderingToDevice();
        EXPECT_TRUE(m_Device->GetActive());
        return *m_Device;
    }
    // The expected matrices in the tests are built from these planes, 0.3 and 100, so changing
    // them here means changing the numbers there.
    Camera& CameraLookingAlongZ(float fov = 90.0f)
    {
        Camera& camera = MakeCamera();
        camera.SetFov(fov);
        camera.SetNear(0.3f);
        camera.SetFar(100.0f);
        return camera;
    }

    NullGfxDevice m_Gfx;
    GfxDevice* m_SavedDevice = nullptr;
    IVRDevice* m_SavedVR = nullptr;
    // The device is constructed from a pointer to this definition. Members are destroyed in
    // reverse order, so m_Device, declared after it, goes first.
    TavloVRDeviceDefinition m_Definition;
    std::unique_ptr<VRDevice> m_Device;
};

struct EyeOffsetCase
{
    bool negate;
    float separation;
};

TEST_F(VRDeviceStereoTest, WithoutTrackingTheEyesSitHalfTheSeparationEitherSide)
{
    const EyeOffsetCase cases[] = {{false, 0.064f}, {true, 0.064f}, {false, 0.1f}, {true, 0.02f}};
    for (const EyeOffsetCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.negate ? "negated " : "") + std::to_string(c.separation));
        s_Written.negateEyeOffset = c.negate;
        VRDevice& device = Start();
        Camera& camera = CameraLookingAlongZ();
        (*camera.GetGameObject().QueryComponentTransform()).SetPosition(Vector3f(1, 2, 3));
        camera.SetStereoSeparation(c.separation);
        const Matrix4x4f base = camera.GetWorldToCameraMatrix();
        const float k = c.negate ? -1.0f : 1.0f;
        // With a separation of 0.064, eye 0 adds (0 - 0.5) * 0.064 = -0.032 to the x translation
        // and eye 1 adds +0.032. Negation swaps the signs. Eye 2, the culling eye, gets the
        // camera's own view.
        for (int eye = 0; eye < 3; ++eye)
        {
            Matrix4x4f expected = base;
            if (eye < 2)
                expected.Get(0, 3) += (float(eye) - 0.5f) * c.separation * k;
            ExpectSameMatrix(expected, device.GetViewMatrix(&camera, eye));
        }
        // Without tracking input the device's separation is the default one.
        EXPECT_EQ(0.064f, device.GetStereoSeparation());
        // Each case needs a fresh device because negateEyeOffset is handed over in Initialize.
        device.Shutdown();
        m_Device.reset();
    }
}

// The expected frustum is described by two lengths, since the distance moved along the view axis
// and the amount added to the planes are not the same.
struct CullCase
{
    const char* what;
    float fov;
    float parentScale; // 0: no parent
    float pullback;    // along the camera's back axis, world units
    float grow;        // of near and far: the length of the pullback vector (d, d, d) times the scale
};

TEST_F(VRDeviceStereoTest, CullingFrustumIsPulledBackToHoldBothEyes)
{
    // The pullback is half the separation over the tangent of half the field of view: 0.032 /
    // tan(45) = 0.032, and 0.032 / tan(30) = 0.0554. The planes grow by the length of (d, d, d),
    // which is d * sqrt(3): 0.0554 * 1.732 = 0.096 for 60 degrees. A parent scale of 2 doubles
    // both lengths.
    const CullCase cases[] = {
        {"fov 90", 90.0f, 0.0f, 0.032f, 0.032f * std::sqrt(3.0f)},
        {"fov 60", 60.0f, 0.0f, 0.032f * std::sqrt(3.0f), 0.096f},
        // The scaled pullback (0.064, 0.064, 0.064) is 0.1109 long; along the axis it is 0.064.
        {"parent scale 2", 90.0f, 2.0f, 0.064f, 0.064f * std::sqrt(3.0f)},
    };
    for (const CullCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        VRDevice& device = Start();
        Camera& camera = CameraLookingAlongZ(c.fov);
        camera.SetStereoSeparation(0.064f);
        Transform& transform = (*camera.GetGameObject().QueryComponentTransform());
        if (c.parentScale > 0.0f)
        {
            Camera& rigCamera = MakeCamera(0.0f, "Rig");
            Transform& rig = (*rigCamera.GetGameObject().QueryComponentTransform());
            rig.SetLocalScale(Vector3f(c.parentScale, c.parentScale, c.parentScale));
            transform.SetParent(&rig, Transform::kLocalPositionStays);
        }
        // Position and rotation are set in world space after parenting, so the rig's scale changes
        // the pullback but not where the camera stands.
        transform.SetPosition(Vector3f(1, 0, 2));
        transform.SetRotation(StereoYaw(30.0f));
        const Vector3f forward = RotateVectorByQuat(transform.GetRotation(), Vector3f(0, 0, 1));

        Matrix4x4f view, projection;
        float separation = 0.0f;
        device.GetCullingParameters(&camera, view, projection, separation);
        EXPECT_EQ(0.064f, separation);
        // The culling eye is behind the camera; the camera's axes are kept.
        ExpectStereoNear(Vector3f(0, 0, 0), view.MultiplyPoint3(transform.GetPosition() - forward * c.pullback), 1e-4f);
        // View space looks down negative z, so the camera's forward axis has to come out as (0, 0,
        // -1).
        ExpectStereoNear(Vector3f(0, 0, -1), view.MultiplyVector3(forward), 1e-4f);
        Matrix4x4f expected;
        // Near and far grow by the same amount and the field of view stays. For 90 degrees the
        // near plane becomes 0.3 + 0.0554 = 0.3554 and the far plane 100.0554.
        expected.SetPerspective(c.fov, camera.GetAspect(), 0.3f + c.grow, 100.0f + c.grow);
        ExpectSameMatrix(expected, projection, 1e-4f);
        device.Shutdown();
        m_Device.reset();
    }
}

TEST_F(VRDeviceStereoTest, DeviceProjectionReplacesTheCamerasWhereTheDeviceWritesOne)
{
    s_Written.updateProjectionMatrix = &LeftEyeProjection;
    VRDevice& device = Start();
    Camera& camera = CameraLookingAlongZ(70.0f);
    const Matrix4x4f left = device.GetProjectionMatrix(&camera, 0);
    EXPECT_EQ(10.0f, left[0]);
    EXPECT_EQ(0.3f, left[1]);
    EXPECT_EQ(100.0f, left[2]);
    Matrix4x4f own;
    own.SetPerspective(70.0f, camera.GetAspect(), 0.3f, 100.0f);
    // The callback refuses eye 1, so the result has to equal a plain perspective matrix built from
    // the camera's settings.
    ExpectSameMatrix(own, device.GetProjectionMatrix(&camera, 1));
    Matrix4x4f offset;
    device.GetProjectionMatrixWithClippingOffsets(&camera, 0, 0.5f, 10.0f, offset);
    // The offsets are added to the camera's planes before the device is asked: 0.3 + 0.5 = 0.8 and
    // 100 + 10 = 110.
    EXPECT_EQ(0.8f, offset[1]);
    EXPECT_EQ(110.0f, offset[2]);
    // The culling eye asks for eye 2 with the grown planes.
    Matrix4x4f view, projection;
    float separation = 0.0f;
    device.GetCullingParameters(&camera, view, projection, separation);
    // 12 is eye 2 plus the marker's 10, which proves that the culling projection came from the
    // device too.
    EXPECT_EQ(12.0f, projection[0]);
    EXPECT_GT(projection[1], 0.3f);
}

struct ViewportCase
{
    const char* what;
    bool useEyeRect;
    float scale;
    Rectf camera;
    Rectf expected;
};

TEST_F(VRDeviceStereoTest, EyeViewportsFollowTheDeviceRectangleAndViewportScale)
{
    // Without a device rectangle the scale applies to the whole camera rectangle: (0.2, 0.4, 0.5,
    // 0.5) at 0.5 gives (0.1, 0.2, 0.25, 0.25). With one, its origin stays and only its size
    // shrinks: (0.1, 0.2, 0.6, 0.4) gives (0.1, 0.2, 0.3, 0.2).
    const ViewportCase cases[] = {
        {"full screen", false, 1.0f, Rectf(0, 0, 1, 1), Rectf(0, 0, 1, 1)},
        {"half scale", false, 0.5f, Rectf(0.2f, 0.4f, 0.5f, 0.5f), Rectf(0.1f, 0.2f, 0.25f, 0.25f)},
        {"device rectangle", true, 0.5f, Rectf(0, 0, 1, 1), Rectf(0.1f, 0.2f, 0.3f, 0.2f)},
    };
    for (const ViewportCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_Written.useEyeViewportRect = c.useEyeRect;
        s_Written.eyeViewportRect = {0.1f, 0.2f, 0.6f, 0.4f};
        VRDevice& device = Start();
        // Set after Start() because starting to render resets the viewport scale to 1.
        device.SetRenderViewportScale(c.scale);
        Camera& camera = CameraLookingAlongZ();
        for (int eye = 0; eye < 2; ++eye)
        {
            // SetStereoRenderTarget writes the eye's viewport into the camera itself, so the
            // case's rectangle is set again for each eye. Otherwise the second eye could start
            // from an already scaled one.
            camera.SetNormalizedViewportRect(c.camera);
            device.SetStereoRenderTarget(&camera, eye, 0);
            EXPECT_EQ(eye, device.GetCurrentEye());
            EXPECT_EQ(eye, int(m_Gfx.GetStereoActiveEye()));
            const Rectf r = camera.GetNormalizedViewportRect();
            EXPECT_NEAR(c.expected.x, r.x, 1e-6f);
            EXPECT_NEAR(c.expected.y, r.y, 1e-6f);
            EXPECT_NEAR(c.expected.width, r.width, 1e-6f);
            EXPECT_NEAR(c.expected.height, r.height, 1e-6f);
            device.EndEye(&camera, eye);
            // -1 means that no eye is being rendered.
            EXPECT_EQ(-1, device.GetCurrentEye());
        }
        device.Shutdown();
        m_Device.reset();
    }
}

TEST_F(VRDeviceStereoTest, OcclusionMeshIsAskedForOnlyWhileAnEyeRenders)
{
    s_Written.occlusionMeshEye = &OcclusionEye;
    VRDevice& device = Start();
    Camera& camera = CameraLookingAlongZ();
    // Three calls are made, before, during and after eye 1. The single recorded entry shows that
    // the ones outside SetStereoRenderTarget and EndEye never reach the plug-in.
    device.RenderOcclusionMesh();
    EXPECT_TRUE(s_OcclusionEyes.empty());
    device.SetStereoRenderTarget(&camera, 1, 0);
    device.RenderOcclusionMesh();
    device.EndEye(&camera, 1);
    device.RenderOcclusionMesh();
    EXPECT_EQ(std::vector<int>{1}, s_OcclusionEyes);
}

// A stereo camera read its second eye's view from the first eye's matrix, which the render had
// already made the camera's: the right eye came out at the camera's centre.
TEST_F(VRDeviceStereoTest, EachEyeOfAStereoRenderHasItsOwnOffset)
{
    VRDevice& device = Start();
    Camera& camera = CameraLookingAlongZ();
    camera.SetStereoSeparation(0.1f);
    camera.GetGameObject().SetSupportedMessagesDirty();
    camera.AddPostRenderCallback(&RecordEyeView, nullptr);
    // Read before rendering, because each eye's view replaces the camera's matrix while it
    // renders.
    const float centre = camera.GetWorldToCameraMatrix().Get(0, 3);
    // The explicit projection stays on the camera once set, so the pass without it has to run
    // first.
    for (bool explicitProjection : {false, true})
    {
        SCOPED_TRACE(explicitProjection ? "per-eye culls" : "one cull");
        if (explicitProjection)
            camera.SetStereoProjectionMatrix(0, camera.GetProjectionMatrix());
        s_EyeViews.clear();
        camera.RenderStereo(kRenderFlagSetRenderTarget, 0, static_cast<Camera::StereoRenderMethod>(&Camera::Render),
                            nullptr);
        // Half of the 0.1 separation lies on each side of the centre. A right eye built on the
        // left eye's matrix would come out at centre - 0.05 + 0.05, which is the centre.
        EXPECT_EQ((std::vector<std::string>{std::to_string(centre - 0.05f), std::to_string(centre + 0.05f)}),
                  s_EyeViews);
    }
    (void)device;
}

TEST_F(VRDeviceStereoTest, TrackingMovesCamerasRelativeToTheirPoseAndPutsThemBack)
{
    s_Written.hasTrackingInput = true;
    s_Written.updateTrackingCallback = &ReportStereoNode;
    // The head turned 90 degrees: its x axis is the world's -z.
    s_Nodes = {Node("HMD1_LeftEye", Vector3f(0, 1.6f, 0.03f), StereoYaw(90.0f)),
               Node("HMD1_RightEye", Vector3f(0, 1.6f, -0.03f), StereoYaw(90.0f))};
    // The two cameras get the same device pose and differ in their explicit eye view, so the check
    // below shows that this view alone exempts one from tracking.
    Camera& tracked = CameraLookingAlongZ();
    Camera& scripted = CameraLookingAlongZ();
    Transform& trackedTransform = (*tracked.GetGameObject().QueryComponentTransform());
    trackedTransform.SetLocalPosition(Vector3f(5, 0, 0));
    Transform& scriptedTransform = (*scripted.GetGameObject().QueryComponentTransform());
    scriptedTransform.SetLocalPosition(Vector3f(-5, 0, 0));
    // An explicit eye view set by a script keeps the camera where the script put it.
    scripted.SetStereoViewMatrix(0, Matrix4x4f::identity);
    VRDevice& device = Start();
    device.Update();
    // The midpoint of the eyes, (0, 1.6, 0), is added to the camera's own (5, 0, 0).
    ExpectStereoNear(Vector3f(5, 1.6f, 0), trackedTransform.GetLocalPosition());
    // A quaternion and its negative describe the same rotation, so the absolute dot product is
    // compared with 1.
    EXPECT_NEAR(1.0f, std::fabs(Dot(StereoYaw(90.0f), trackedTransform.GetLocalRotation())), 1e-5f);
    ExpectStereoNear(Vector3f(-5, 0, 0), scriptedTransform.GetLocalPosition());
    // The script reports no centre node. The device derives it as the midpoint of the eyes, where
    // z 0.03 and -0.03 cancel out.
    ExpectStereoNear(Vector3f(0, 1.6f, 0), device.GetLocalPosition("HMD1_CenterEye"));
    // The distance between the reported eyes, 0.03 + 0.03, takes the place of the default 0.064.
    EXPECT_NEAR(0.06f, device.GetStereoSeparation(), 1e-5f);
    EXPECT_NEAR(0.06f, device.GetCameraStereoSeparation(&tracked), 1e-5f);

    // The tracked eye views are in the world that the camera's recorded pose places them.
    const Matrix4x4f left = device.GetViewMatrix(&tracked, 0);
    // The left eye sits at the camera's recorded (5, 0, 0) plus the reported (0, 1.6, 0.03). A
    // view matrix maps its own eye position to the origin.
    ExpectStereoNear(Vector3f(0, 0, 0), left.MultiplyPoint3(Vector3f(5, 1.6f, 0.03f)), 1e-4f);

    // A single-mode scene load puts the camera back, an additive one does not; nor does the end
    // of rendering.
    AwakeFromLoadQueue queue(kMemTempAlloc);
    // The last argument is the load mode: 1 is additive and 0 is single.
    GlobalCallbacks::Get().sceneLoadedBeforeAwake.Invoke(0, queue, 1);
    ExpectStereoNear(Vector3f(5, 1.6f, 0), trackedTransform.GetLocalPosition());
    GlobalCallbacks::Get().sceneLoadedBeforeAwake.Invoke(0, queue, 0);
    ExpectStereoNear(Vector3f(5, 0, 0), trackedTransform.GetLocalPosition());
    device.Update();
    device.StopRenderingToDevice();
    ExpectStereoNear(Vector3f(5, 0, 0), trackedTransform.GetLocalPosition());
    std::vector<std::string> names;
    device.GetTrackedNodeNames(names);
    EXPECT_EQ((std::vector<std::string>{"HMD1_CenterEye", "HMD1_LeftEye", "HMD1_RightEye"}), names);
}

// A device with tracking input but no tracking callback never moves its eyes apart: the default
// separation stands instead of the zero of its identity eyes,
TEST_F(VRDeviceStereoTest, DeviceWithoutTrackingCallbackKeepsTheDefaultSeparation)
{
    // SetUp cleared s_Written, so updateTrackingCallback is null while tracking input is claimed.
    s_Written.hasTrackingInput = true;
    VRDevice& device = Start();
    Camera& camera = CameraLookingAlongZ();
    // Several frames are run because the separation could be overwritten by any update, not just
    // the first.
    for (int frame = 0; frame < 3; ++frame)
    {
        device.Update();
        device.BeforeRendering();
        EXPECT_EQ(0.064f, device.GetStereoSeparation());
        // and a camera renders with its own, as without tracking input.
        EXPECT_EQ(camera.GetStereoSeparation(), device.GetCameraStereoSeparation(&camera));
        std::vector<std::string> names;
        device.GetTrackedNodeNames(names);
        // The three eye nodes exist even though nothing ever reports a pose for them.
        EXPECT_EQ(3u, names.size());
    }
}
} // namespace VRStereoTesting
