// Stereo rendering with a fake VR device of fixed eye matrices: the eyes drawn and the order of the
// device's notices, one cull or one per eye, explicit eye matrices, the skybox projection of an
// off-axis eye, and the camera's state after the render.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Cameras/Tests/CameraTestSupport.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/CullResults.h"

namespace
{
std::vector<std::string> s_StereoLog;

bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return CompareApproximately(a, b, 0.0f);
}

Matrix4x4f Translation(float x)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 3) = x;
    return m;
}

class FakeStereoDevice : public IVRDevice
{
public:
    bool GetDisableBackBufferMSAA() const override { return false; }
    void ApplyExpensiveQualitySettings() override {}
    bool GetActive() const override { return true; }
    int GetEyeTextureWidth() const override { return eyeWidth; }
    int GetEyeTextureHeight() const override { return eyeHeight; }
    Matrix4x4f GetViewMatrix(const Camera*, int eye) const override { return Translation(eye == 0 ? -1.0f : 1.0f); }
    Matrix4x4f GetProjectionMatrix(const Camera*, int eye) const override
    {
        Matrix4x4f m;
        m.SetIdentity();
        m.Get(0, 0) = eye == 0 ? 2.0f : 3.0f;
        m.Get(2, 0) = eye == 1 ? rightOffAxis : 0.0f;
        return m;
    }
    void PreCull(Camera*, bool singleCull) override { s_StereoLog.push_back(singleCull ? "precull one" : "precull each"); }
    void GetCullingParameters(const Camera*, Matrix4x4f& view, Matrix4x4f& projection, float&) const override
    {
        s_StereoLog.push_back("culling parameters");
        view = Translation(0.5f);
        projection.SetIdentity();
    }
    void SetStereoRenderTarget(Camera*, int eye, int singlePass) override
    {
        s_StereoLog.push_back("target " + std::to_string(eye) + " " + std::to_string(singlePass));
    }
    void EndEye(const Camera* camera, int eye) override
    {
        s_StereoLog.push_back("end " + std::to_string(eye) + " stereo " + std::to_string(camera->IsRenderingStereo()) +
                              (logStereoEnabled ? " enabled " + std::to_string(camera->GetStereoEnabled()) : ""));
    }
    void PostRender(const Camera*) override { s_StereoLog.push_back("post"); }
    float rightOffAxis = 0.0f;
    bool logStereoEnabled = false;
    int eyeWidth = 0;
    int eyeHeight = 0;
};

void RecordEyeRender(Camera& camera, void*)
{
    s_StereoLog.push_back("render view " + std::to_string(int(camera.GetWorldToCameraMatrix().Get(0, 3))) +
                          " projection " + std::to_string(int(camera.GetProjectionMatrix().Get(0, 0))));
}

class CameraStereoTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        InitializeBuiltinShaderParamNames();
        m_SavedDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&m_Device);
        m_SavedVR = GetIVRDevice();
        SetIVRDevice(&m_VR);
        m_Camera = &MakeCamera();
        m_Camera->GetGameObject().SetSupportedMessagesDirty();
        m_Camera->AddPostRenderCallback(&RecordEyeRender, nullptr);
        s_StereoLog.clear();
    }
    void TearDown() override
    {
        SetIVRDevice(m_SavedVR);
        SetGfxDevice(m_SavedDevice);
        CameraFixture::TearDown();
    }
    void Render(Camera::StereoRenderMethod method = static_cast<Camera::StereoRenderMethod>(&Camera::Render))
    {
        m_Camera->RenderStereo(kRenderFlagSetRenderTarget, 0, method, nullptr);
    }
    std::string LogText() const
    {
        std::string text;
        for (const std::string& line : s_StereoLog)
            text += line + "\n";
        return text;
    }

    NullGfxDevice m_Device;
    GfxDevice* m_SavedDevice = nullptr;
    IVRDevice* m_SavedVR = nullptr;
    FakeStereoDevice m_VR;
    Camera* m_Camera = nullptr;
};

TEST_F(CameraStereoTest, EyesOfTheTargetMaskOrMirrorModeRenderInOrderBetweenTheNotices)
{
    struct Case
    {
        int targetEye;
        bool mirror;
        const char* expected;
    };
    const Case cases[] = {
        {3, false,
         "precull one\nculling parameters\ntarget 0 0\nrender view -1 projection 2\nend 0 stereo 1\n"
         "target 1 0\nrender view 1 projection 3\nend 1 stereo 1\npost\n"},
        {1, false, "precull each\ntarget 0 0\nrender view -1 projection 2\nend 0 stereo 0\npost\n"},
        {2, false, "precull each\ntarget 1 0\nrender view 1 projection 3\nend 1 stereo 0\npost\n"},
        {2, true, "precull one\nculling parameters\ntarget 0 0\nrender view -1 projection 2\nend 0 stereo 1\npost\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.targetEye) + (c.mirror ? " mirror" : ""));
        m_Camera->SetTargetEye(c.targetEye);
        m_Camera->SetStereoMirrorMode(c.mirror);
        s_StereoLog.clear();
        Render();
        EXPECT_EQ(c.expected, LogText());
        EXPECT_FALSE(m_Camera->IsRenderingStereo());
    }
}

TEST_F(CameraStereoTest, ExplicitEyeMatricesCullPerEyeAndCoverBothEyes)
{
    m_Camera->SetStereoViewMatrix(0, Translation(4.0f));
    // The flag covers both eyes: the right eye is the stored one (identity), not the device's.
    EXPECT_EQ(0.0f, m_Camera->GetStereoViewMatrix(1).Get(0, 3));
    EXPECT_EQ(4.0f, m_Camera->GetStereoViewMatrix(0).Get(0, 3));
    Render();
    EXPECT_EQ("precull each\ntarget 0 0\nrender view 4 projection 2\nend 0 stereo 0\n"
              "target 1 0\nrender view 0 projection 3\nend 1 stereo 0\npost\n",
              LogText());
    m_Camera->ResetStereoViewMatrices();
    EXPECT_EQ(1.0f, m_Camera->GetStereoViewMatrix(1).Get(0, 3));
    const Matrix4x4f clip = m_Camera->GetStereoWorldToClipMatrix(1);
    EXPECT_EQ(3.0f, clip.Get(0, 3)); // projection (x scale 3) times view (x offset 1)
}

TEST_F(CameraStereoTest, TheCameraStateIsTheSameAfterTheRender)
{
    m_Camera->SetNormalizedViewportRect(Rectf(0.25f, 0.0f, 0.5f, 1.0f));
    const Matrix4x4f view = m_Camera->GetWorldToCameraMatrix();
    const Matrix4x4f projection = m_Camera->GetProjectionMatrix();
    const float aspect = m_Camera->GetAspect();
    Matrix4x4f skybox;
    m_Camera->GetSkyboxProjectionMatrix(m_Camera->GetNear(), skybox);
    m_VR.rightOffAxis = 0.5f;
    Render();
    EXPECT_TRUE(SameMatrix(view, m_Camera->GetWorldToCameraMatrix()));
    EXPECT_TRUE(SameMatrix(projection, m_Camera->GetProjectionMatrix()));
    EXPECT_FALSE(m_Camera->IsProjectionMatrixCustom());
    EXPECT_EQ(aspect, m_Camera->GetAspect());
    EXPECT_EQ(Rectf(0.25f, 0.0f, 0.5f, 1.0f), m_Camera->GetNormalizedViewportRect());
    Matrix4x4f after;
    m_Camera->GetSkyboxProjectionMatrix(m_Camera->GetNear(), after);
    EXPECT_TRUE(SameMatrix(skybox, after));
    // The view follows the transform again (it is implicit once more).
    TransformOf(*m_Camera).SetPosition(Vector3f(0, 0, 3));
    EXPECT_FALSE(SameMatrix(view, m_Camera->GetWorldToCameraMatrix()));
}

// The VR splash camera, made while it rendered to square eye textures and then turned to the window
// alone, kept the eye textures' aspect: the window showed its quad at aspect 1.
TEST_F(CameraStereoTest, ACameraTurnedBetweenTheEyesAndTheWindowTakesTheAspectOfItsNewTarget)
{
    m_VR.eyeWidth = 1000;
    m_VR.eyeHeight = 1000;
    m_Camera->ResetAspect();
    const float window = 1920.0f / 1080.0f;
    struct Step
    {
        int targetEye;
        float aspect;
    } const steps[] = {{kTargetEyeMaskBoth, 1.0f}, {kTargetEyeMaskNone, window}, {kTargetEyeMaskBoth, 1.0f}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.targetEye);
        m_Camera->SetTargetEye(step.targetEye);
        EXPECT_FLOAT_EQ(step.aspect, m_Camera->GetAspect());
        // The projection follows: x is scaled down by the aspect against y.
        const Matrix4x4f& projection = m_Camera->GetProjectionMatrix();
        EXPECT_FLOAT_EQ(step.aspect, projection.Get(1, 1) / projection.Get(0, 0));
    }
    // An aspect a script set stays as it is.
    m_Camera->SetAspect(0.5f);
    m_Camera->SetTargetEye(kTargetEyeMaskNone);
    EXPECT_EQ(0.5f, m_Camera->GetAspect());
}

TEST_F(CameraStereoTest, AnOffAxisEyeKeepsTheSkyboxProjectionOfTheEyeBefore)
{
    m_VR.rightOffAxis = 0.5f;
    m_Camera->SetTargetEye(3);
    // During the right eye the skybox projection is still the left eye's (x scale 2).
    struct Probe
    {
        static void Record(Camera& camera, void*)
        {
            Matrix4x4f skybox;
            camera.GetSkyboxProjectionMatrix(camera.GetNear(), skybox);
            s_StereoLog.push_back("skybox " + std::to_string(int(skybox.Get(0, 0))));
        }
    };
    m_Camera->RemovePostRenderCallback(&RecordEyeRender, nullptr);
    m_Camera->AddPostRenderCallback(&Probe::Record, nullptr);
    Render();
    std::string skyboxes;
    for (const std::string& line : s_StereoLog)
        if (line.rfind("skybox", 0) == 0)
            skyboxes += line + "\n";
    EXPECT_EQ("skybox 2\nskybox 2\n", skyboxes);
}

TEST_F(CameraStereoTest, WithoutADeviceOrMethodNothingRendersAndTheManagerRendersEyes)
{
    SetIVRDevice(nullptr);
    Render();
    EXPECT_EQ("", LogText());
    SetIVRDevice(&m_VR);
    Render(nullptr);
    EXPECT_EQ("precull one\nculling parameters\ntarget 0 0\nend 0 stereo 1\ntarget 1 0\nend 1 stereo 1\npost\n",
              LogText());
    // The render manager hands a stereo camera to its stereo render.
    s_StereoLog.clear();
    GetRenderManager().RenderCameras(0, nullptr);
    EXPECT_EQ("precull one\nculling parameters\ntarget 0 0\nrender view -1 projection 2\nend 0 stereo 1\n"
              "target 1 0\nrender view 1 projection 3\nend 1 stereo 1\npost\n",
              LogText());
}
} // namespace

namespace
{
// A camera with a texture of its own is no stereo camera, except while its stereo render runs or
// when it is a VR camera (it was never one, so it rendered mono inside its own stereo render).
TEST_F(CameraStereoTest, ACameraWithATargetTextureIsStereoOnlyWhileRenderingStereoOrAsAVRCamera)
{
    EXPECT_TRUE(m_Camera->GetStereoEnabled());
    RenderTexture& texture = MakeRenderTexture();
    m_Camera->SetTargetTexture(&texture);
    ASSERT_EQ(&texture, m_Camera->GetTargetTexture());
    EXPECT_FALSE(m_Camera->GetStereoEnabled());
    m_VR.logStereoEnabled = true;
    Render(nullptr);
    m_VR.logStereoEnabled = false;
    EXPECT_EQ("precull one\nculling parameters\ntarget 0 0\nend 0 stereo 1 enabled 1\ntarget 1 0\nend 1 stereo 1 "
              "enabled 1\npost\n",
              LogText());
    // The stereo render hands its explicit targets back to the back buffer at the end.
    m_Camera->SetTargetTexture(&texture);
    EXPECT_FALSE(m_Camera->GetStereoEnabled());
    m_Camera->SetCameraType(kCameraTypeVR);
    EXPECT_TRUE(m_Camera->GetStereoEnabled());
    m_Camera->SetTargetEye(kTargetEyeMaskNone);
    EXPECT_FALSE(m_Camera->GetStereoEnabled()) << "no eye to render";
    m_Camera->SetTargetTexture(nullptr);
}
} // namespace
