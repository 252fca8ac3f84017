// The device side of the cameras' stereo render: each eye's target and viewport, the eye view and
// projection matrices, one culling frustum holding both eyes, the occlusion mesh, and the cameras
// that tracking moves.
#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/VR/VRDevice.h"
#include "Runtime/VR/VREyeTextureManager.h"
#include "Runtime/VR/VRInput.h"

namespace
{
const int kStereoRenderingPathSinglePass = 1;

// Null for a missing camera or one without a game object, so callers have to check the result.
Transform* TransformOfCamera(const Camera* camera)
{
    if (camera == nullptr || camera->GetGameObjectPtr() == nullptr)
        return nullptr;
    return camera->GetGameObject().QueryComponentTransform();
}
} // namespace

// Nodes 0 and 1 equal the eye indices and 2 is the centre, which lets GetViewMatrix pass its eye
// number straight in. Unknown nodes give an empty name, not null.
const char* VRDevice::VRNodeToTrackedNodeNameDeprecated(int node)
{
    switch (node)
    {
    case 0:
        return VRInput::kLeftEyeName;
    case 1:
        return VRInput::kRightEyeName;
    case 2: // the mono eye
    case 3: // the head
        return VRInput::kCenterEyeName;
    case 4:
        return "HMD1_LeftHand";
    case 5:
        return "HMD1_Righthand";
    default:
        return "";
    }
}

int VRDevice::GetSinglePassStereo()
{
    // The graphics capabilities here report neither a side-by-side single-pass mode nor instanced
    // stereo, so the single-pass and instanced paths both fall back to one render per eye.
    return kSinglePassStereoNone;
}

bool VRDevice::GetOverrideStereoSeparation() const
{
    // The flag counts just while the device is active; an inactive device leaves the separation to
    // others.
    return m_Active && m_Configuration.overrideStereoSeparation;
}

float VRDevice::GetStereoSeparation() const
{
    // A device without the tracking callback never moves its eyes apart: the default stands.
    if (m_Input != nullptr && m_Configuration.updateTrackingCallback != nullptr)
        return m_Input->GetEyeSeparation();
    return kDefaultStereoSeparation;
}

// Differs from GetStereoSeparation in its fallback: without tracking, the camera's own separation
// is used, and the default only when there is no camera.
float VRDevice::GetCameraStereoSeparation(const Camera* camera) const
{
    if (m_Input != nullptr && m_Configuration.updateTrackingCallback != nullptr)
        return m_Input->GetEyeSeparation();
    return camera != nullptr ? camera->GetStereoSeparation() : kDefaultStereoSeparation;
}

void VRDevice::PreCull(Camera*, bool singleCull)
{
    if (m_Active)
        SendEventCallback(kTavloVREventPreCull, singleCull ? 1u : 0u);
}

// Runs once per eye before that eye is drawn. It records the eye for RenderOcclusionMesh, picks
// the target, then narrows the camera's viewport. Without a camera, the eye and the stereo back
// buffer are still selected but no viewport is set.
void VRDevice::SetStereoRenderTarget(Camera* camera, int eye, int singlePass)
{
    if (!m_Active)
        return;
    m_CurrentEye = eye;
    if (IsGfxDevice())
        GetGfxDevice().SetStereoActiveEye(eye == 1 ? kStereoscopicEyeRight : kStereoscopicEyeLeft);
    // Eye textures take precedence over a stereoscopic back buffer; the latter is used only when
    // the device has no stages, no texture manager exists or no camera was given.
    if (camera != nullptr && m_Configuration.eyeTextureConfiguration.stageCount > 0 && m_EyeTextureManager != nullptr)
        camera->SetTargetTexture(m_EyeTextureManager->GetTavloRenderTexture(eye));
    else if (m_Definition->stereoscopicBackbuffer && IsGfxDevice())
        GetGfxDevice().SetStereoTarget(eye);
    if (camera == nullptr)
        return;

    // For a full-screen camera at scale 0.5, the plain viewport is (0, 0, 0.5, 0.5). In a
    // double-wide texture the right eye gets x = 0 + 0.5, width 0.25 and height 0.5, so it starts
    // at the middle of the texture whatever the scale.
    const Rectf r = camera->GetNormalizedViewportRect();
    const float s = m_RenderViewportScale;
    Rectf viewport(r.x * s, r.y * s, r.width * s, r.height * s);
    if (m_EyeTextureManager != nullptr &&
        (m_EyeTextureManager->GetTavloTextureFormat() & kTavloVRTextureLayoutDoubleWide) != 0)
    {
        // Each eye in its half of the double-wide texture, unless one pass draws both.
        if (singlePass != 1)
            viewport = Rectf(r.x * 0.5f * s + float(eye) * 0.5f, r.y * s, r.width * 0.5f * s, r.height * s);
    }
    else if (m_Configuration.useEyeViewportRect)
    {
        // The device's rectangle replaces the camera's own; the scale shrinks its size and leaves
        // its corner in place.
        const TavloVRRectf& e = m_Configuration.eyeViewportRect;
        viewport = Rectf(e.x, e.y, e.width * s, e.height * s);
    }
    camera->SetNormalizedViewportRect(viewport);
}

void VRDevice::PostRender(const Camera* camera)
{
    if (!m_Active)
        return;
    // In mirror mode the left eye's picture serves both, so it is copied across before the right
    // eye is ended.
    if (camera != nullptr && camera->GetStereoMirrorMode())
    {
        if (m_EyeTextureManager != nullptr)
            m_EyeTextureManager->BlitLeftToRightForMonoscopic();
        EndEye(camera, 1);
    }
    if (!m_ShowDeviceView || m_Configuration.mirrorBlitMode == kTavloVRBlitModeNone)
        return;
    Rectf source(0.0f, 0.0f, 1.0f, 1.0f);
    // A device view texture wins over the framebuffer and receives the left eye, whichever mirror
    // mode is configured, as long as that mode is not "none".
    if (m_DeviceViewTexture != nullptr && m_EyeTextureManager != nullptr)
    {
        m_EyeTextureManager->BlitToBuffer(kTavloVRBlitModeLeftEye, source, m_RenderViewportScale, m_DeviceViewTexture);
        return;
    }
    if (m_Configuration.useMirrorViewportRect)
    {
        const TavloVRRectf& m = m_Configuration.mirrorViewportRect;
        source = Rectf(m.x, m.y, m.width, m.height);
    }
    if (m_EyeTextureManager != nullptr)
        m_EyeTextureManager->BlitToFramebuffer(m_Configuration.mirrorBlitMode, source, m_RenderViewportScale);
}

// Needs the eye stored by SetStereoRenderTarget; a negative one means no eye has been selected and
// nothing is drawn.
void VRDevice::RenderOcclusionMesh()
{
    if (!m_Active || m_CurrentEye < 0)
        return;
    // This callback is told the eye even when the device offers no mesh or there is no graphics
    // device.
    if (m_Configuration.occlusionMeshEye != nullptr)
        m_Configuration.occlusionMeshEye(m_CurrentEye);
    if (m_Configuration.getOcclusionMesh == nullptr || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const SinglePassStereo mode = device.GetSinglePassStereo();
    auto drawEye = [this](int eye)
    {
        // Preset to null and zero so that a callback which fills in nothing still leaves defined
        // values to pass on.
        float* vertices = nullptr;
        int32_t* indices = nullptr;
        int32_t count = 0;
        m_Configuration.getOcclusionMesh(eye, &vertices, &indices, &count);
        VRGfxHelpers::RenderOcclusionMesh(vertices, indices, count);
    };
    if (mode == kSinglePassStereoNone)
    {
        drawEye(m_CurrentEye);
        return;
    }
    // Single-pass drawing would send each eye's mesh to both eyes, so it is switched off for the
    // loop. The saved mode is put back at the end; an early return in between would leave it off.
    device.SetSinglePassStereo(kSinglePassStereoNone);
    for (int eye = 0; eye < 2; ++eye)
    {
        Rectf r;
        if (GetViewportForEye(eye, r))
        {
            // Turns the normalized rectangle into pixels: (0.5, 0, 0.5, 1) on a 2048 by 1024
            // surface becomes x 1024, y 0, 1024 by 1024.
            const float w = float(device.GetActiveRenderSurfaceWidth());
            const float h = float(device.GetActiveRenderSurfaceHeight());
            device.SetViewport(RectInt(int(r.x * w), int(r.y * h), int(r.width * w), int(r.height * h)));
        }
        // Instanced stereo keeps the eyes in separate slices, so the slice of this eye is bound
        // before its mesh is drawn.
        if (mode == kSinglePassStereoInstancing)
            RenderTexture::SetActive(RenderTexture::GetActive(), 0, -1, eye);
        drawEye(eye);
    }
    device.SetSinglePassStereo(mode);
}

// Writes out only when it returns true, so callers must not read the rectangle otherwise.
bool VRDevice::GetViewportForEye(int eye, Rectf& out) const
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr || settings->m_StereoRenderingPath != kStereoRenderingPathSinglePass ||
        GetSinglePassStereo() != kSinglePassStereoSideBySide)
        return false;
    // Both halves shrink towards the origin: at scale 0.8 the right eye gets x 0.4, width 0.4 and
    // height 0.8.
    const float s = m_RenderViewportScale;
    out = Rectf(float(eye) * 0.5f * s, 0.0f, 0.5f * s, s);
    return true;
}

Matrix4x4f VRDevice::GetViewMatrix(const Camera* camera, int eye) const
{
    // With an input object the tracked pose decides the view, and the camera's transform serves
    // only as the reference.
    if (m_Input != nullptr)
        return m_Input->GetWorldToCameraMatrix(VRNodeToTrackedNodeNameDeprecated(eye),
                                               PPtr<Transform>(TransformOfCamera(camera)));
    if (camera == nullptr)
        return Matrix4x4f::identity;
    Matrix4x4f view = camera->GetWorldToCameraMatrix();
    if (eye == 0 || eye == 1)
    {
        // With separation 0.064 and k = 1, eye 0 shifts the view's x translation by -0.032 and eye
        // 1 by +0.032; negateEyeOffset swaps the two. Other eye numbers keep the centred view.
        const float k = m_Configuration.negateEyeOffset ? -1.0f : 1.0f;
        view.Get(0, 3) += (float(eye) - 0.5f) * camera->GetStereoSeparation() * k;
    }
    return view;
}

void VRDevice::GetProjectionMatrixWithClippingOffsets(const Camera* camera, int eye, float nearOffset, float farOffset,
                                                      Matrix4x4f& out) const
{
    if (camera == nullptr)
    {
        out = Matrix4x4f::identity;
        return;
    }
    const float nearPlane = camera->GetNear() + nearOffset;
    const float farPlane = camera->GetFar() + farOffset;
    // The device may decline by returning false, and the camera's own field of view and aspect are
    // then used with the same two planes.
    if (m_Configuration.updateProjectionMatrix != nullptr &&
        m_Configuration.updateProjectionMatrix(eye, nearPlane, farPlane, out.GetPtr()))
        return;
    out.SetPerspective(camera->GetFov(), camera->GetAspect(), nearPlane, farPlane);
}

Matrix4x4f VRDevice::GetProjectionMatrix(const Camera* camera, int eye) const
{
    Matrix4x4f out;
    GetProjectionMatrixWithClippingOffsets(camera, eye, 0.0f, 0.0f, out);
    return out;
}

void VRDevice::GetScaledEyePullback(const Camera* camera, float separation, Vector3f& out) const
{
    const float fov = camera != nullptr ? camera->GetFov() : 90.0f;
    const float d = (separation * 0.5f) / std::tan(fov * 0.5f / 360.0f * 2.0f * float(M_PI));
    Vector3f scale(1.0f, 1.0f, 1.0f);
    // The camera's parent may be scaled, so the distance is scaled per axis to match; without a
    // parent the factor stays 1.
    if (const Transform* transform = TransformOfCamera(camera))
        if (const Transform* parent = transform->GetParent())
            scale = parent->GetWorldScaleLossy();
    out = Vector3f(scale.x * d, scale.y * d, scale.z * d);
}

// Builds one view and projection for culling both eyes at once. A null camera leaves all three
// outputs untouched.
void VRDevice::GetCullingParameters(const Camera* camera, Matrix4x4f& view, Matrix4x4f& projection,
                                    float& separation) const
{
    if (camera == nullptr)
        return;
    // Index 2 is the mono eye, so the view starts midway between the eyes, with no sideways shift.
    view = GetViewMatrix(camera, 2);
    separation = GetCameraStereoSeparation(camera);
    Vector3f p;
    GetScaledEyePullback(camera, separation, p);
    // Back along the view axis, far enough that one frustum holds both eyes'.
    Matrix4x4f pullback;
    // The view matrix's third row is the camera's z axis in world space. Multiplying the
    // translation on the right moves the world before the view applies, which equals moving the
    // camera the other way.
    pullback.SetTranslate(Vector3f(-view.Get(2, 0) * p.x, -view.Get(2, 1) * p.y, -view.Get(2, 2) * p.z));
    view *= pullback;
    const float distance = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    const float nearPlane = camera->GetNear() + distance;
    const float farPlane = camera->GetFar() + distance;
    if (m_Configuration.updateProjectionMatrix != nullptr &&
        m_Configuration.updateProjectionMatrix(2, nearPlane, farPlane, projection.GetPtr()))
        return;
    projection.SetPerspective(camera->GetFov(), camera->GetAspect(), nearPlane, farPlane);
}

void VRDevice::UpdateTrackedDevicesAndCameraTransforms()
{
    if (m_Input == nullptr)
        return;
    // Poses are refreshed before any camera is moved, so that the cameras take this update's poses
    // and not the previous ones.
    m_Input->UpdateTrackedDevices();
    RenderManager* manager = GetRenderManagerPtr();
    // Tracked poses are still updated when the world is not playing; only the cameras stay where
    // they are.
    if (manager == nullptr || !IsWorldPlaying())
        return;
    for (Camera* camera : manager->GetOnscreenCameras())
        if (camera != nullptr && camera->GetTargetEye() != kTargetEyeMaskNone)
            UpdateCameraTransform(camera);
}

void VRDevice::UpdateCameraTransform(Camera* camera)
{
    // Cameras whose stereo view matrices are not implicit keep their transform.
    if (m_Input == nullptr || camera == nullptr || !camera->GetImplicitStereoViewMatrices())
        return;
    Transform* transform = TransformOfCamera(camera);
    if (transform == nullptr)
        return;
    const PPtr<Transform> reference(transform);
    // Comes before the two reads because they ask for poses relative to this same reference.
    m_Input->InsertReferenceTransformIfNecessary(reference);
    transform->SetLocalPosition(m_Input->GetLocalPosition(VRInput::kCenterEyeName, reference));
    transform->SetLocalRotation(m_Input->GetLocalRotation(VRInput::kCenterEyeName, reference));
}

// Without input, or while inactive, the node sits at the origin; GetLocalRotation likewise gives
// the identity. The empty reference asks for a pose tied to no camera.
Vector3f VRDevice::GetLocalPosition(const std::string& node) const
{
    if (m_Input == nullptr || !m_Active)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return m_Input->GetLocalPosition(node, PPtr<Transform>());
}

Quaternionf VRDevice::GetLocalRotation(const std::string& node) const
{
    if (m_Input == nullptr || !m_Active)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return m_Input->GetLocalRotation(node, PPtr<Transform>());
}

void VRDevice::GetTrackedNodeNames(std::vector<std::string>& out) const
{
    if (m_Input != nullptr)
        m_Input->GetTrackedNodeNames(out);
}

void VRDevice::InitializePoses()
{
    if (m_Input != nullptr)
        m_Input->ResetAllReferenceTransforms();
}
