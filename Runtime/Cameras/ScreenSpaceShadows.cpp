/*
 * Resolves a directional light's shadow map into a mask by switching shadow keywords and the
 * active target, then drawing through a shared collector material. The order matters: keywords for
 * reading the depth map, mask cleared, before-event, quad, keywords for reading the mask,
 * after-event. Each way out hands the shadow map to the same release helper. On success the mask
 * is still the active target and the screen-shadow keyword stays on for the draws that follow.
 */
#include "Runtime/Cameras/ScreenSpaceShadows.h"

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Logging/LogUtility.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Null until a mask is first wanted, then shared by later calls until CleanupShadows.
Material* s_CollectMaterial = nullptr;

void SetScreenSpaceShadowKeyword(ShaderPassContext& context, const char* name, bool on)
{
    // A name that is not a known keyword is passed over, so no negative index reaches the keyword
    // set.
    const int keyword = keywords::Find(name);
    if (keyword < 0)
        return;
    if (on)
        context.keywords.Enable(keyword);
    else
        context.keywords.Disable(keyword);
}

// Negative when no sub-shader carries the value, which is what the chooser tests for.
int ScreenSpaceShadowFilterSubShader(const Shader& shader, const char* value)
{
    return shader.GetSubShaderWithTagValue(shadertag::GetShaderTagID("ShadowmapFilter"),
                                           shadertag::GetShaderTagID(value));
}

// Flattens and runs one of the light's event lists into the mask pass's queue, the pass stencil
// applied as command buffers expect. Running a list leaves the lists themselves as they are.
void RunLightEvent(const SharedLightData& light, int event, ShaderPassContext& context, RenderNodeQueue& queue)
{
    RenderEventsContext& events = const_cast<RenderEventsContext&>(light.m_RenderEvents);
    // Saved and put back around the event, so that the quad is drawn with the caller's stencil
    // setting.
    const bool stencil = context.allowStencil;
    context.allowStencil = true;
    events.FlattenCommandBuffers(event, context, queue);
    events.ExecuteCommandBuffers(event, context, queue);
    context.allowStencil = stencil;
}

// A null map is accepted, so callers need not check before handing it over.
void ReleaseShadowMapUnlessStereo(const Camera& camera, RenderTexture* map)
{
    if (map != nullptr && !camera.GetStereoEnabled())
        if (RenderBufferManager* buffers = GetRenderBufferManagerPtr())
            buffers->ReleaseTempBuffer(map);
}
} // namespace

int ChooseScreenSpaceShadowFilter(const Material& collector, bool soft, bool forceInverse)
{
    const Shader* shader = collector.GetShader();
    if (shader == nullptr || shader->GetLumivexShader() == nullptr)
        return 0;
    int chosen = -1;
    if (soft)
    {
        if (forceInverse)
            chosen = ScreenSpaceShadowFilterSubShader(*shader, "PCF_5x5_FORCE_INV_PROJECTION_IN_PS");
        // Reached both when no inverse form was asked for and when the shader lacks it.
        if (chosen < 0)
            chosen = ScreenSpaceShadowFilterSubShader(*shader, "PCF_5x5");
    }
    else if (forceInverse)
    {
        chosen = ScreenSpaceShadowFilterSubShader(*shader, "HardShadow_FORCE_INV_PROJECTION_IN_PS");
    }
    // Hard shadows without forceInverse look nothing up and end here with 0, as does any failed
    // lookup.
    return chosen < 0 ? 0 : chosen;
}

RenderTexture* ComputeScreenSpaceShadowMap(const Camera& camera, const SharedLightData& light, RenderTexture* shadowMap,
                                           int shadowType, int shadowProjection, ShaderPassContext& context)
{
    // Missing settings are no failure by themselves: a material made by an earlier call is still
    // used.
    if (const GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->GetBuiltinShaderSettings(GraphicsSettings::kScreenSpaceShadows)
            .CreateMaterialIfNeeded(&s_CollectMaterial, 1);
    RenderBufferManager* buffers = GetRenderBufferManagerPtr();
    if (s_CollectMaterial == nullptr || buffers == nullptr)
    {
        LogRepeatingStringWithFlags("Screenspace cascaded shadow map support is disabled in graphics settings",
                                    kLogModeScriptingWarning);
        ReleaseShadowMapUnlessStereo(camera, shadowMap);
        return nullptr;
    }
    // Projection 1 is also the one for which CullDirectionalCascades tests casters against the
    // cascades' spheres.
    const bool splitSpheres = shadowType != 0 && shadowProjection == 1;
    // All are cleared first, so that nothing left on by an earlier light combines with the two set
    // below.
    for (const char* name :
         {"SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES"})
        SetScreenSpaceShadowKeyword(context, name, false);
    SetScreenSpaceShadowKeyword(context, "SHADOWS_SPLIT_SPHERES", splitSpheres);
    SetScreenSpaceShadowKeyword(context, "SHADOWS_DEPTH", true);

    RenderTexture* mask = buffers->GetTempBuffer(-1, -1, 0, 0, 0, 1, 0, 1);
    if (mask == nullptr)
    {
        ReleaseShadowMapUnlessStereo(camera, shadowMap);
        return nullptr;
    }
    mask->SetName("Screenspace ShadowMap");
    RenderTexture::SetActive(mask, 0, -1, 0, 0);
    // Cleared before the light's event, so that whatever its buffers draw into the mask is kept.
    GraphicsHelper::Clear(1, ColorRGBAf(1, 0, 1, 0), 1.0F, 0, context);
    GfxDevice& device = GetGfxDevice();
    // The quad's corners run from 0 to 1, and its z of 0.1 lies within this depth range.
    LoadFullScreenOrthoMatrix(device, -1.0F, 100.0F);
    // Bound before the pass is applied, so that the pass picks up this light's map.
    s_CollectMaterial->SetTexture(Lumivex::FastPropertyName("_ShadowMapTexture"), shadowMap);
    RenderNodeQueue eventQueue(kMemTempJobAlloc);
    RunLightEvent(light, kLightEventBeforeScreenspaceMask, context, eventQueue);

    const GraphicsCaps& caps = GetGraphicsCaps();
    const QualitySettings* quality = GetQualitySettingsPtr();
    // One failed condition, missing quality settings included, gives the hard filter even for
    // shadow type 2.
    const bool soft = shadowType == 2 && !caps.hasHardShadowsOnly && quality != nullptr &&
                      quality->GetCurrent().shadowDistance > 0.0F && quality->GetCurrent().shadows == 2 &&
                      caps.shaderCaps >= 30;
    bool forceInverse = false;
    if (camera.IsProjectionMatrixCustom())
    {
        const Matrix4x4f& p = camera.GetProjectionMatrix();
        // Tests whether the last row differs from (0, 0, 0, 1). A usual perspective matrix has (0,
        // 0, -1, 0) there and forces the inverse form; a custom orthographic one does not.
        forceInverse = p.Get(3, 0) != 0.0F || p.Get(3, 1) != 0.0F || p.Get(3, 2) != 0.0F || p.Get(3, 3) != 1.0F;
    }
    const int subShader = ChooseScreenSpaceShadowFilter(*s_CollectMaterial, soft, forceInverse);
    // Applied before the quad begins, because the pass returns the vertex channels the quad is fed
    // through.
    const ChannelAssigns* channels = s_CollectMaterial->SetPassSlow(0, context, subShader);

    const float farPlane = camera.GetProjectionFar();
    Matrix4x4f flip;
    // Negates view-space z, so a far corner at z -100 gives a ray with z 100.
    flip.SetScale(Vector3f(1, 1, -1));
    const Matrix4x4f v = flip * camera.GetWorldToCameraMatrix();
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (const auto& corner : corners)
    {
        // The ray to each far-plane corner travels in the normal channel; interpolation then gives
        // every pixel the ray to its own far-plane point.
        const Vector3f ray = v.MultiplyPoint3(camera.ViewportToWorldPoint(Vector3f(corner[0], corner[1], farPlane)));
        device.ImmediateTexCoord(0, corner[0], corner[1], 0.0F);
        device.ImmediateNormal(ray.x, ray.y, ray.z);
        device.ImmediateVertex(corner[0], corner[1], 0.1F);
    }
    device.ImmediateEnd();
    // Only after the quad, which samples the map; nothing below may read it.
    ReleaseShadowMapUnlessStereo(camera, shadowMap);

    // Follows the shadow type alone, not the filter chosen above.
    SetScreenSpaceShadowKeyword(context, "SHADOWS_SOFT", shadowType == 2);
    SetScreenSpaceShadowKeyword(context, "SHADOWS_SPLIT_SPHERES", splitSpheres);
    SetScreenSpaceShadowKeyword(context, "SHADOWS_DEPTH", false);
    SetScreenSpaceShadowKeyword(context, "SHADOWS_CUBE", false);
    // Switched before the after-event, so that its buffers see the mask keywords and not those for
    // the depth map.
    SetScreenSpaceShadowKeyword(context, "SHADOWS_SCREEN", true);
    RunLightEvent(light, kLightEventAfterScreenspaceMask, context, eventQueue);
    return mask;
}

void CleanupShadows(void*)
{
    // The next mask asks the graphics settings for the material again.
    s_CollectMaterial = nullptr;
}
