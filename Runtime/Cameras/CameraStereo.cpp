// A camera's stereo render: each eye is a full camera render with the eye's view and projection,
// culled once for both eyes or once per eye, between the VR device's notices.
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/ShadowMapCache.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Shaders/ShaderPassContext.h"

// The result is the matrix set explicitly, the VR device's, or, without a device or with stereo
// off, the camera's own view. Any eye other than right counts as left, mono included.
Matrix4x4f Camera::GetStereoViewMatrix(int eye) const
{
    const int index = eye == kMonoOrStereoscopicEyeRight ? 1 : 0;
    if (!m_State.m_ImplicitStereoViewMatrices)
        return m_State.m_StereoViewMatrices[index];
    const IVRDevice* vr = GetIVRDevice();
    if (vr == nullptr || !GetStereoEnabled())
        return GetWorldToCameraMatrix();
    m_State.m_StereoViewMatrices[index] = vr->GetViewMatrix(this, index);
    return m_State.m_StereoViewMatrices[index];
}

// Computes projection times view anew on each call and returns a reference to the eye's slot, so a
// later call for the same eye changes what an earlier caller still holds.
const Matrix4x4f& Camera::GetStereoWorldToClipMatrix(int eye) const
{
    const int index = eye == kMonoOrStereoscopicEyeRight ? 1 : 0;
    const Matrix4x4f projection = GetStereoProjectionMatrix(index);
    m_StereoWorldToClipMatrices[index] = projection * GetStereoViewMatrix(index);
    return m_StereoWorldToClipMatrices[index];
}

// Together with GetStereoEyeEnd this gives a half-open range: left alone is 0 to 1, right alone 1
// to 2, both 0 to 2, and none 1 to 1, an empty loop. Mirror mode draws eye 0 only.
int Camera::GetStereoEyeBegin() const
{
    if (m_State.m_StereoMirrorMode)
        return 0;
    return (m_State.m_TargetEye & kTargetEyeMaskLeft) != 0 ? 0 : 1;
}

int Camera::GetStereoEyeEnd() const
{
    if (m_State.m_StereoMirrorMode)
        return 1;
    return (m_State.m_TargetEye & kTargetEyeMaskRight) != 0 ? 2 : 1;
}

// One cull can serve both eyes only when none of their matrices were set explicitly, as the device
// supplies the joint culling view. Mirror mode has a single eye, so one cull is enough.
bool Camera::GetStereoSingleCullEnabled() const
{
    return (GetStereoEnabled() && m_State.m_ImplicitStereoViewMatrices && m_State.m_ImplicitStereoProjectionMatrices &&
            m_State.m_TargetEye == kTargetEyeMaskBoth) ||
           m_State.m_StereoMirrorMode;
}

// Overwrites the camera's own view and projection. The caller must have saved them and must put
// the own view back before the next eye.
void Camera::SetStereoEyeMatrices(int eye)
{
    SetWorldToCameraMatrix(GetStereoViewMatrix(eye));
    // Explicit, and the skybox's too unless its near plane is oblique.
    SetProjectionMatrix(GetStereoProjectionMatrix(eye));
}

void Camera::RenderStereo(int renderFlags, int cullFlags, StereoRenderMethod method, void*)
{
    IVRDevice* vr = GetIVRDevice();
    if (vr == nullptr)
        return;
    m_IsRenderingStereo = true;
    MatrixState saved;
    SaveMatrixState(saved);
    const Rectf savedViewport = m_State.m_NormalizedViewPortRect;
    const int begin = GetStereoEyeBegin();
    const int end = GetStereoEyeEnd();
    const bool singleCull = GetStereoSingleCullEnabled();
    // The device derives each eye's view from the camera's own, not from the eye before's.
    auto useOwnView = [this, &saved]
    {
        if (saved.implicitWorldToCamera)
            ResetWorldToCameraMatrix();
        else
            SetWorldToCameraMatrix(saved.worldToCamera);
    };
    vr->PreCull(this, singleCull);

    CullResults results[2];
    const int occlusion = m_State.m_OcclusionCulling ? kCullFlagOcclusionCull : 0;
    if (singleCull)
    {
        // The camera's matrices go in as starting values; whatever the device leaves in them is
        // used for the one cull.
        Matrix4x4f view = GetWorldToCameraMatrix();
        Matrix4x4f projection = GetProjectionMatrix();
        float separation = 0.0f;
        vr->GetCullingParameters(this, view, projection, separation);
        SetWorldToCameraMatrix(view);
        SetProjectionMatrix(projection);
        CameraCullingParameters request;
        request.cullingCamera = this;
        request.cullFlags = cullFlags | kCullFlagNeedsLighting | kCullFlagStereo | occlusion;
        CustomCull(request, results[0]);
    }
    else
    {
        // Each eye is culled as an ordinary view, without kCullFlagStereo, into the slot of its
        // own number; end is at most 2, so two slots suffice.
        m_IsRenderingStereo = false;
        for (int eye = begin; eye < end; ++eye)
        {
            useOwnView();
            SetStereoEyeMatrices(eye);
            CameraCullingParameters request;
            request.cullingCamera = this;
            request.cullFlags = cullFlags | kCullFlagNeedsLighting | occlusion;
            CustomCull(request, results[eye]);
        }
    }
    // Runs once per stereo render, not once per eye.
    UpdateVelocity();

    for (int eye = begin; eye < end; ++eye)
    {
        vr->SetStereoRenderTarget(this, eye, 0);
        useOwnView();
        SetStereoEyeMatrices(eye);
        const CameraRenderingParams params = ExtractCameraRenderingParams();
        // Without a method nothing is drawn here, but the device still gets its calls for the eye.
        if (method != nullptr)
            (this->*method)(results[singleCull ? 0 : eye], GetDefaultPassContext(), &params, renderFlags);
        vr->EndEye(this, eye);
        m_State.m_NormalizedViewPortRect = savedViewport;
        if (m_State.m_ImplicitAspect)
            RecomputeImplicitAspect();
    }

    ClearIntermediateRenderers(0);
    GfxDevice& device = GetGfxDevice();
    const RenderSurfaceHandle backColor = device.GetBackBufferColorSurface();
    // Takes the camera off the eye's target and onto the back buffer before the device's
    // PostRender runs.
    SetTargetTextureBuffers(nullptr, 1, &backColor, device.GetBackBufferDepthSurface(), nullptr);
    vr->PostRender(this);
    m_CurrentTargetTexture = GetTargetTexture();
    ApplyRenderTexture();
    if (m_ShadowMapCache != nullptr)
        ClearShadowMapCache(*m_ShadowMapCache);
    m_State.m_NormalizedViewPortRect = savedViewport;
    if (m_State.m_ImplicitAspect)
        RecomputeImplicitAspect();
    // Follows the aspect update, so that the saved matrices have the last word over those set for
    // culling and for the eyes.
    RestoreMatrixState(saved);
    m_IsRenderingStereo = false;
}
