/*
 * Captures a probe's surroundings into a render texture and blurs that texture's mip levels.
 * Render picks the cube or the quad path by probe type, and both drive the one camera owned by the
 * probe manager, so each path sets the position, projection and clip settings it needs before
 * rendering. The probe's shadow distance replaces the global quality setting only while a capture
 * runs. Convolve is a separate step for the caller to run after the faces are drawn.
 */
#include "Runtime/Lighting/ReflectionProbeRenderer.h"

#include <algorithm>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CubemapGPUUtility.h"
#include "Runtime/Cameras/Skybox.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Rounds a channel to the nearest of 256 steps after clamping it to 0..1, so a background colour
// beyond that range cannot reach the capture. For example 0.5 becomes int(127.5 + 0.5) = 128,
// which gives 128/255, about 0.502.
float QuantiseProbeChannel(float value)
{
    return float(int(std::clamp(value, 0.0F, 1.0F) * 255.0F + 0.5F)) / 255.0F;
}

// Camera settings every capture of a probe shares; the shadow distance is the probe's until
// ScopedProbeShadowDistance is gone.
void SetUpCaptureCamera(Camera& camera, const ReflectionProbe& probe, bool useOcclusionCulling)
{
    camera.SetNear(probe.m_NearClip);
    camera.SetFar(probe.m_FarClip);
    camera.SetClearFlags(probe.m_ClearFlags);
    camera.SetCullingMask(probe.m_CullingMask);
    const ColorRGBAf& c = probe.m_BackGroundColor;
    // Alpha is set to 1 whatever the probe stores; the probe's default background has alpha 0.
    camera.SetBackgroundColor(
        ColorRGBAf(QuantiseProbeChannel(c.r), QuantiseProbeChannel(c.g), QuantiseProbeChannel(c.b), 1.0F));
    camera.SetOcclusionCulling(useOcclusionCulling);
}

// Swaps the global shadow distance for the lifetime of a scope. It must stay alive until the
// camera has rendered, because the distance is read from the shared quality settings and not from
// the camera.
class ScopedProbeShadowDistance
{
public:
    explicit ScopedProbeShadowDistance(float distance) : m_Settings(GetQualitySettingsPtr())
    {
        if (m_Settings == nullptr)
            return;
        m_Saved = m_Settings->GetCurrent().shadowDistance;
        m_Settings->SetShadowDistanceTemporarily(distance);
    }
    ~ScopedProbeShadowDistance()
    {
        if (m_Settings != nullptr)
            m_Settings->SetShadowDistanceTemporarily(m_Saved);
    }
    // A copy would restore the saved distance a second time, possibly in the middle of another
    // capture.
    ScopedProbeShadowDistance(const ScopedProbeShadowDistance&) = delete;
    ScopedProbeShadowDistance& operator=(const ScopedProbeShadowDistance&) = delete;

private:
    QualitySettings* m_Settings;
    float m_Saved = 0.0F;
};

// Null before the probe manager exists or when its camera cannot be made; both capture paths then
// draw nothing.
Camera* GetCaptureCamera()
{
    ReflectionProbes* probes = GetReflectionProbesPtr();
    return probes != nullptr ? probes->GetCamera() : nullptr;
}

Transform* ProbeTransform(const ReflectionProbe& probe)
{
    GameObject* go = probe.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponentTransform() : nullptr;
}
} // namespace

int ProbeRenderer::InstanceIDOf(const RenderTexture* texture)
{
    return texture != nullptr ? texture->GetInstanceID() : 0;
}

void ProbeRenderer::Render(ReflectionProbe* probe, int faceMask, bool useOcclusionCulling)
{
    if (probe == nullptr)
        RenderCube(nullptr, m_Texture, faceMask, useOcclusionCulling);
    else if (probe->m_Type == 0)
        RenderCube(probe, m_Texture, faceMask, useOcclusionCulling);
    else if (probe->m_Type == 1)
        RenderQuad(*probe, m_Texture, faceMask, useOcclusionCulling);
}

void ProbeRenderer::RenderCube(ReflectionProbe* probe, RenderTexture* texture, int faceMask,
                               bool useOcclusionCulling)
{
    Camera* camera = GetCaptureCamera();
    if (camera == nullptr || texture == nullptr)
        return;
    // The first argument is true only for mask 63, when all six faces are about to be redrawn.
    // With a partial mask the texture still holds faces from earlier calls, which the later blur
    // reads.
    texture->DiscardContents(faceMask == 63, true);
    Transform& cameraTransform = *camera->GetGameObjectPtr()->QueryComponentTransform();
    // Cube faces are aligned to the world axes: the probe's own rotation plays no part, only its
    // position.
    cameraTransform.SetRotation(Quaternionf::identity());
    camera->SetOrthographic(false);
    // The skybox drawn into a probe gets no sun.
    ++Skybox::s_DisableSun;
    if (probe != nullptr)
    {
        const Transform* transform = ProbeTransform(*probe);
        cameraTransform.SetPosition(transform != nullptr ? transform->GetPosition() : Vector3f(0.0F, 0.0F, 0.0F));
        ScopedProbeShadowDistance shadows(probe->m_ShadowDistance);
        SetUpCaptureCamera(*camera, *probe, useOcclusionCulling);
        camera->SetAspect(1.0F);
        camera->StandaloneRenderToCubemap(texture, faceMask);
    }
    else
    {
        cameraTransform.SetPosition(Vector3f(0.0F, 0.0F, 0.0F));
        camera->SetClearFlags(1);
        camera->SetAspect(1.0F);
        camera->StandaloneRenderToCubemap(texture, faceMask, &PostProcessCullResultsForSkyboxProbes);
    }
    // Both early returns come before the increment, so the counter is balanced on each path
    // through the function.
    --Skybox::s_DisableSun;
}

void ProbeRenderer::RenderQuad(ReflectionProbe& probe, RenderTexture* texture, int, bool useOcclusionCulling)
{
    Camera* camera = GetCaptureCamera();
    const Transform* transform = ProbeTransform(probe);
    if (camera == nullptr || texture == nullptr || transform == nullptr)
        return;
    const Matrix4x4f frame = transform->GetLocalToWorldMatrixNoScale();
    const Vector3f scale = transform->GetWorldScaleLossy();
    // The floor of 0.01 keeps the aspect division below from dividing by zero for a flat or
    // negative scale. A scale of (4, 2) gives an orthographic size of 2 and an aspect of 2.
    const float sx = std::max(scale.x, 0.01F), sy = std::max(scale.y, 0.01F);
    const Vector3f axisY = frame.GetAxisY(), axisZ = frame.GetAxisZ();
    Transform& cameraTransform = *camera->GetGameObjectPtr()->QueryComponentTransform();
    // The camera looks back along the negative Z axis from one near-clip distance in front of the
    // probe, so its near plane falls exactly on the quad. With a near clip of 0.3 it stands 0.3
    // units out along the probe's Z axis.
    cameraTransform.SetPosition(frame.GetPosition() + axisZ * probe.m_NearClip);
    Quaternionf rotation = Quaternionf::identity();
    if (LookRotationToQuaternion(-axisZ, -axisY, &rotation))
        cameraTransform.SetRotation(rotation);
    ScopedProbeShadowDistance shadows(probe.m_ShadowDistance);
    SetUpCaptureCamera(*camera, probe, useOcclusionCulling);
    camera->SetNormalizedViewportRect(Rectf(0.0F, 0.0F, 1.0F, 1.0F));
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(sy);
    camera->SetAspect(sx / sy);
    camera->SetTargetTexture(texture);
    camera->StandaloneRender(4, nullptr, "");
}

// Without mip maps there is no level to blur into, so the call does nothing and the capture stays
// sharp.
void ProbeRenderer::Convolve(bool skip, int faceMask, unsigned firstMip, unsigned lastMip, bool finish)
{
    if (m_Texture == nullptr || !m_Texture->GetMipMap())
        return;
    CubemapGPUConvolution(m_Texture, m_ScratchTexture, skip, faceMask, firstMip, lastMip, finish);
}

void ProbeRenderer::Convolve()
{
    Convolve(false, 63, 0, 0xFFFFFFFFu, true);
}

size_t ProbeRenderer::PostProcessCullResultsForSkyboxProbes(const SceneNode*, const AABB*, int*, size_t, void*)
{
    return 0;
}
