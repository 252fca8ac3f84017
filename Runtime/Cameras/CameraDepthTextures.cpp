// A camera's depth and depth-normals textures, rendered before its render loop into temporaries
// of one render, each between its own command-buffer events; and the per-render textures handed
// to command buffers.
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/DepthPass.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderLoop.h"
#include "Runtime/Cameras/ReplacementPass.h"
#include "Runtime/Cameras/ShadowUtilities.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderUtilities.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
int SoftParticlesKeyword()
{
    return keywords::Create("SOFTPARTICLES_ON");
}

// Takes the pointer by reference so that the camera's member is cleared too, which makes a second
// release harmless. A null texture is accepted.
void ReleaseDepthTemporary(RenderTexture*& texture)
{
    if (texture != nullptr)
        if (RenderBufferManager* manager = GetRenderBufferManagerPtr())
            manager->ReleaseTempBuffer(texture);
    texture = nullptr;
}

// A replacement shader without vertex-lit, forward or pre-pass passes draws no lit scene.
bool HasUnlitReplacement(const CullResults& cull)
{
    const Shader* shader = cull.shaderReplaceData.replacementShader;
    if (shader == nullptr)
        return false;
    const Lumivex::IntShader* form = shader->GetLumivexShader();
    // A shader with no Lumivex form counts as unlit, just like one whose form has no lighting
    // passes.
    return form == nullptr || !form->GetHasLightingPasses();
}

// The current target (or its own texture) active again after the depth textures on GL devices.
bool ReactivatesTargetAfterDepthTextures(int renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}
} // namespace

// Works out which depth textures this camera needs, then renders them. It reads the active lights
// from the cull results, so the cull must be finished first. The soft particles keyword is settled
// along the way.
void Camera::UpdateDepthTextures(const CullResults& cull, SharedRendererScene& scene, int)
{
    ShaderPassContext& pass = GetDefaultPassContext();
    // The keyword lives in the shared default pass context, so it is switched off first; otherwise
    // the state left by another camera would carry over.
    pass.keywords.Disable(SoftParticlesKeyword());
    const QualitySettings* quality = GetQualitySettingsPtr();
    // Orthographic cameras do not get soft particles, whatever the quality level says.
    const bool softParticles = !GetOrthographic() && quality != nullptr && quality->GetCurrent().softParticles;
    const int path = CalculateRenderingPath();
    const bool deferred = path == kRenderPathPrePass || path == kRenderPathDeferred;
    // A deferred path turns the keyword on at once, whether or not a separate depth texture is
    // rendered below.
    if (softParticles && deferred)
        pass.keywords.Enable(SoftParticlesKeyword());

    const GraphicsCaps& caps = GetGraphicsCaps();
    int need = GetDepthTextureMode();
    // Together with the removal further down, this makes hasStencilInDepthTexture alone decide the
    // depth bit on deferred paths: without it the texture is always needed, with it the bit is
    // always dropped, whatever the camera's mode asked for.
    if (deferred && !caps.hasStencilInDepthTexture)
        need |= kDepthTexDepthBit;
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    // On the other paths, cascaded shadows of a directional light also need the depth texture, but
    // only if a shadowed directional light was found, shadows are usable at this quality and the
    // replacement shader, if any, has lighting passes.
    if (!deferred && settings != nullptr && settings->GetCurrentTierSettings().useCascadedShadowMaps &&
        !HasUnlitReplacement(cull) && cull.activeLights.hasShadowedDirLights && quality != nullptr &&
        ShouldUseShadows(caps, quality->GetCurrent().shadows, quality->GetCurrent().shadowDistance, true))
        need |= kDepthTexDepthBit;
    if (deferred && (need & kDepthTexDepthBit) != 0 && caps.hasStencilInDepthTexture)
        need &= ~kDepthTexDepthBit;
    // Deferred paths do not render the depth-normals texture here, even when the mode asks for it.
    if (deferred)
        need &= ~kDepthTexDepthNormalsBit;
    if ((need & (kDepthTexDepthBit | kDepthTexDepthNormalsBit)) == 0 ||
        !caps.supportsRenderTextureFormat[kRTFormatDepth] || !IsValidToRender())
        return;
    // Outside the deferred paths soft particles depend on the depth texture, so the keyword is
    // enabled only after the early return above is passed.
    if ((need & kDepthTexDepthBit) != 0 && softParticles)
        pass.keywords.Enable(SoftParticlesKeyword());
    if ((need & kDepthTexDepthBit) != 0)
        RenderDepthTexture(cull, scene, pass, 0);
    if ((need & kDepthTexDepthNormalsBit) != 0)
        RenderDepthNormalsTexture(cull, scene, pass, 0);
    // Both passes leave their own temporary as the active target, so on these devices the camera's
    // target is made active again.
    if (ReactivatesTargetAfterDepthTextures(GetGfxDevice().GetRenderer()))
        RenderTexture::SetActive(m_CurrentTargetTexture, 0, -1, 0, 0);
}

// Renders the scene's depth into a temporary that the camera holds until CleanupDepthTextures or
// the next call. If no manager or buffer is available it returns with the member null and the
// global textures untouched.
void Camera::RenderDepthTexture(const CullResults& cull, SharedRendererScene& scene, ShaderPassContext& context, int)
{
    const Lumivex::FastPropertyName kDepth("_CameraDepthTexture");
    const Lumivex::FastPropertyName kLastDepth("_LastCameraDepthTexture");
    // The previous temporary is given back first, so repeated calls do not pile up buffers.
    ReleaseDepthTemporary(m_DepthTexture);
    RenderBufferManager* manager = GetRenderBufferManagerPtr();
    if (manager == nullptr)
        return;
    m_DepthTexture = manager->GetTempBuffer(-1, -1, kDepthFormat24, kRTFormatDepth, 0, 1, 0, 1);
    if (m_DepthTexture == nullptr)
        return;
    m_DepthTexture->SetName("Camera DepthTexture");
    m_DepthTexture->SetFilterMode(0);
    RenderTexture::SetActive(m_DepthTexture, 0, -1, 0, 0);
    GfxDevice& device = GetGfxDevice();
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    device.Clear(7, white, 1.0f, 0);
    // The camera's state is set up after the new target is active and cleared.
    SetupRender(context, ExtractCameraRenderingParams(), 0);
    if (IVRDevice* vr = GetIVRDevice())
        vr->RenderOcclusionMesh();
    // These command buffers run on a target already cleared and set up, so what they draw stays in
    // the texture beneath the scene's depth.
    RunCameraEvent(kCameraEventBeforeDepthTexture, context);
    RenderSceneDepthPass(scene, cull.shaderReplaceData, false, context);
    device.SetBackfaceMode(false);
    // Both global names are bound to the same texture before the after-event runs, so command
    // buffers attached to that event can already sample it.
    m_DepthTexture->SetGlobalProperty(kDepth, context);
    m_DepthTexture->SetGlobalProperty(kLastDepth, context);
    RunCameraEvent(kCameraEventAfterDepthTexture, context);
}

// Follows the same steps as RenderDepthTexture but draws with the built-in depth-normals shader.
// The cull results are not used, so a replacement shader recorded there does not affect this pass.
void Camera::RenderDepthNormalsTexture(const CullResults&, SharedRendererScene& scene, ShaderPassContext& context, int)
{
    const Lumivex::FastPropertyName kDepthNormals("_CameraDepthNormalsTexture");
    const Lumivex::FastPropertyName kLastDepthNormals("_LastCameraDepthNormalsTexture");
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return;
    const BuiltinShaderSettings& builtin = settings->GetBuiltinShaderSettings(GraphicsSettings::kDepthNormals);
    Shader* shader = builtin.m_Shader;
    // A disabled setting or a missing shader skips the texture altogether, before any buffer is
    // requested.
    if (builtin.m_Mode == BuiltinShaderSettings::kBuiltinShaderDisabled || shader == nullptr)
        return;
    ReleaseDepthTemporary(m_DepthNormalsTexture);
    RenderBufferManager* manager = GetRenderBufferManagerPtr();
    if (manager == nullptr)
        return;
    const PlayerSettings* player = GetPlayerSettingsPtr();
    // The depth buffer has 24 bits unless the player settings exist and ask for 16.
    const int depthFormat = player != nullptr && player->uiUse16BitDepthBuffer ? kDepthFormat16 : kDepthFormat24;
    m_DepthNormalsTexture = manager->GetTempBuffer(-1, -1, depthFormat, kRTFormatARGB32, 0, 1, 0, 1);
    if (m_DepthNormalsTexture == nullptr)
        return;
    m_DepthNormalsTexture->SetName("Camera DepthNormalsTexture");
    m_DepthNormalsTexture->SetFilterMode(0);
    RenderTexture::SetActive(m_DepthNormalsTexture, 0, -1, 0, 0);
    GraphicsHelper::Clear(7, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 1.0f, 0, context);
    SetupRender(context, ExtractCameraRenderingParams(), 0);
    RunCameraEvent(kCameraEventBeforeDepthNormalsTexture, context);
    // The shader is matched to objects by their RenderType tag.
    RenderSceneShaderReplacement(scene, shader, "RenderType", context);
    GetGfxDevice().SetBackfaceMode(false);
    m_DepthNormalsTexture->SetGlobalProperty(kDepthNormals, context);
    m_DepthNormalsTexture->SetGlobalProperty(kLastDepthNormals, context);
    RunCameraEvent(kCameraEventAfterDepthNormalsTexture, context);
}

// Returns both temporaries. Calling it when one or neither was rendered is fine, because null
// pointers are ignored.
void Camera::CleanupDepthTextures()
{
    ReleaseDepthTemporary(m_DepthTexture);
    ReleaseDepthTemporary(m_DepthNormalsTexture);
}

// Type 2 is the camera's current target in every case. Other types come from the render loop's
// buffers; with no loop, type 1 gives the active texture and the rest give null.
RenderTexture* Camera::GetBuiltinRenderTexture(int type)
{
    if (type == 2)
        return m_CurrentTargetTexture;
    if (m_RenderLoop == nullptr)
        return type == 1 ? RenderTexture::GetActive(0) : nullptr;
    return GetRenderLoopTempBuffer(m_RenderLoop, type);
}
