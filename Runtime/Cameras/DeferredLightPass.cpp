// The deferred loop's light pass: every active light added to the light buffer as a quad or its
// volume, with its shadows, cookie and fade, skipping by stencil the pixels it must not light.
#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/DeferredRenderLoop.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderLoopStages.h"
#include "Runtime/Cameras/ShadowMapCache.h"
#include "Runtime/Cameras/ShadowUtilities.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/ForwardLights.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

using namespace DeferredPrivate;

namespace
{
Vector4f ToVector(const ColorRGBAf& c)
{
    return Vector4f(c.r, c.g, c.b, c.a);
}

// The zeroed state leaves the stencil test off. It is used while shadow maps are drawn and is put
// back once the lights are done.
GfxStencilState DisabledStencil()
{
    GfxStencilState state = {};
    state.readMask = 0xFF;
    state.writeMask = 0xFF;
    state.stencilFuncFront = state.stencilFuncBack = kFuncAlways;
    return state;
}

// Values shared by all lights of one RenderLighting call. The matrix and layer pointers refer to
// that call's locals and arguments, so the struct must not outlive it.
struct LightPassSettings
{
    RenderLoopContext* context;
    int shadowQuality;
    int shadowProjection;
    RenderTexture* lightBuffer;
    RenderTexture* target;
    const DeviceStencilState* disabledStencil;
    const Matrix4x4f* savedView;
    const Matrix4x4f* savedProjection;
    Vector4f fade;
    const LightingLayers* layers;
    bool forwardReceiversInRange;
};

// Adds one light. The shadow set-up comes early because it may draw into other targets and change
// matrices; the light buffer is bound again after it, and the volume or quad is drawn last.
void RenderLightDeferred(const LightingContext& entry, const LightPassSettings& settings, ShaderPassContext& pass)
{
    GfxDevice& device = GetGfxDevice();
    const ActiveLight& light = *entry.light;
    if (light.lightData == nullptr || s_LightMaterial == nullptr)
        return;
    const SharedLightData& data = *light.lightData;
    Camera& camera = *settings.context->camera;
    SetupLightShaderKeyword(data, pass);
    Matrix4x4f worldToLight;
    if (CalculateDeferredWorldToLight(data, worldToLight))
        SetDeferredBuiltinMatrix(device, "tavlo_WorldToLight", worldToLight);
    AssignCookieToMaterial(data, s_LightMaterial);
    const DeferredLightDrawSetup setup = CalculateDeferredLightDrawSetup(light, *settings.layers);
    const Vector3f position = data.GetWorldPosition();
    const float range = data.GetEffectiveRange();
    const Vector3f direction = -data.GetForward();
    pass.properties.SetFloat(kSLPropLightAsQuad, setup.asQuad ? 1.0f : 0.0f);
    // w is the inverse squared range: a range of 10 gives 0.01, so squared distance times w
    // reaches 1 at the edge of the range.
    pass.properties.SetVector(kSLPropLightPos, Vector4f(position.x, position.y, position.z, 1.0f / (range * range)));
    pass.properties.SetVector(kSLPropLightDir, Vector4f(direction.x, direction.y, direction.z, 0.0f));
    pass.properties.SetVector(kSLPropLightColor, ToVector(data.m_FinalColor));
    s_LightMaterial->SetTexture(Lumivex::FastPropertyName("_LightTextureB0"), builtintex::GetAttenuationTexture());

    // Collects the temporary textures that this light samples. They go back to the pool after the
    // last pass, because the pool could otherwise hand them out again while they are still needed.
    LightReleases releases;
    const LightShadowSettings shadowSettings = {
        settings.context,   settings.shadowQuality,   settings.shadowProjection,       settings.disabledStencil,
        settings.savedView, settings.savedProjection, settings.forwardReceiversInRange};
    SetupLightPassShadows(entry, data, shadowSettings, s_LightMaterial, kSLPropShadowMapTexture, pass, device,
                          releases);

    RenderSurfaceHandle color = settings.lightBuffer != nullptr ? settings.lightBuffer->GetColorSurfaceHandle()
                                                                : device.GetBackBufferColorSurface();
    RenderSurfaceHandle depth =
        settings.target != nullptr ? settings.target->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
    // Drawing a shadow map or mask leaves another target bound. The light buffer is bound again
    // when the surfaces differ, and in any case under jobified rendering. A null light buffer or
    // target stands for the back buffer.
    if (pass.jobifiedRendering || device.GetActiveRenderColorSurface(0) != color ||
        device.GetActiveRenderDepthSurface() != depth)
    {
        RenderTexture* textures[1] = {settings.lightBuffer};
        RenderTexture::SetActive(1, &color, depth, textures, 0, -1, 0, 0);
    }

    // Has to come after the shadow set-up, which puts the pass's own view and projection back. The
    // quad's orthographic matrix then applies to this light alone.
    DeviceViewProjMatricesState savedMatrices(device);
    if (setup.asQuad)
        LoadFullScreenOrthoMatrix(device, 0.0f, camera.GetProjectionFar());
    const Matrix4x4f& lightToWorld = data.m_LocalToWorld;
    // Draws the volume once for the stencil before the lighting draw, which tests for the mark and
    // clears it again. The write-all blend state then replaces whatever the marking set, so that
    // the light's colour gets written.
    if (setup.marking)
    {
        const ChannelAssigns* channels = SetRenderStateForStencilMarking(device, pass, setup.layerMask, 0xC0);
        RenderLightGeom(device, camera, light, position, lightToWorld, setup.asQuad, channels);
        device.SetBlendState(device.CreateBlendState(MakeWriteAllBlendState()));
    }
    const bool hdr = camera.GetUsingHDR();
    for (int i = 0; i < setup.passCount; ++i)
    {
        Vector4f lightmapFade, shadowData;
        CalculateDeferredLightFadeConstants(setup.bakeClass, i, settings.fade, data.m_Shadows.m_Strength, lightmapFade,
                                            shadowData);
        SetDeferredBuiltinVector(device, "tavlo_LightmapFade", lightmapFade);
        SetDeferredBuiltinVector(device, "_LightShadowData", shadowData);
        // The blend factors are material properties, so they have to be in place before
        // SetPassSlow applies the pass. The stencil, raster and depth states follow it, since they
        // replace what the pass sets.
        s_LightMaterial->SetFloat(kSLPropSrcBlend, hdr ? 1.0f : 2.0f);
        s_LightMaterial->SetFloat(kSLPropDstBlend, hdr ? 1.0f : 0.0f);
        const ChannelAssigns* channels = s_LightMaterial->SetPassSlow(0, pass);
        uint32_t reference = 0;
        const GfxStencilState stencil = MakeDeferredLightStencilState(setup, i, reference);
        device.SetStencilState(device.CreateStencilState(stencil), int(reference));
        GfxRasterState raster = {};
        // When the near plane cuts the volume, its front faces may be clipped away. The back faces
        // are drawn instead, passing where they lie behind the stored depth, which keeps the
        // surfaces in front of the volume's far side. Other lights draw front faces with the usual
        // test.
        raster.cullMode = setup.nearOnly ? kCullFront : kCullBack;
        device.SetRasterState(device.CreateRasterState(raster));
        GfxDepthState depthState = {};
        depthState.depthFunc = setup.nearOnly ? kFuncGreater : kFuncLEqual;
        device.SetDepthState(device.CreateDepthState(depthState));
        RenderLightGeom(device, camera, light, position, lightToWorld, setup.asQuad, channels);
    }
    releases.ReleaseAll();
}
} // namespace

// Slots fill from the front and are emptied together, so a texture added twice meets its own slot
// before a free one and is released once.
void LightReleases::Add(RenderTexture* texture)
{
    for (RenderTexture*& slot : textures)
        if (slot == nullptr || slot == texture)
        {
            slot = texture;
            return;
        }
}

// Slots are emptied even when the pool is already gone, so a second call releases nothing twice.
void LightReleases::ReleaseAll()
{
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    for (RenderTexture*& slot : textures)
    {
        if (slot != nullptr && pool != nullptr)
            pool->ReleaseTempBuffer(slot);
        slot = nullptr;
    }
}

// Sets the keywords, constants and texture for one light's shadows, either from a cached record or
// by drawing the map now. Once the view matrix has been touched, each way out goes through finish,
// because RenderLightDeferred relies on the saved matrices. Textures made here end up either in
// the cache or in releases.
void SetupLightPassShadows(const LightingContext& entry, const SharedLightData& light,
                           const LightShadowSettings& settings, Material* lightMaterial,
                           const Lumivex::FastPropertyName& shadowMapTexture, ShaderPassContext& pass,
                           GfxDevice& device, LightReleases& releases)
{
    const ShadowMapServices& services = GetShadowMapServices();
    if (settings.shadowQuality == 0 || (entry.shadowJob == nullptr && entry.cachedShadow == nullptr))
    {
        SetNoShadowsKeywords(pass);
        return;
    }
    Camera& camera = *settings.context->camera;
    const bool stereo = camera.GetStereoEnabled();
    const bool fromCache = entry.cachedShadow != nullptr;
    ShadowMapCache* cache = settings.context->shadowMapCache;
    const int type = light.m_Shadows.m_Type;
    // Shadow quality 1 turns any shadow type into hard shadows; higher settings keep the light's
    // own type, and a light without shadows stays without.
    const int effective = settings.shadowQuality == 1 && type != kShadowNone ? int(kShadowHard) : type;
    SetShadowsKeywords(pass, light.m_Type, effective, settings.shadowProjection, false, true);
    device.SetViewMatrix(settings.context->worldToCameraMatrix);
    // The light drawn before this one leaves its stencil test on, which would otherwise cut holes
    // into the shadow map.
    device.SetStencilState(settings.disabledStencil, 0);
    const auto finish = [&]
    {
        device.SetProjectionMatrix(*settings.savedProjection);
        device.SetViewMatrix(*settings.savedView);
        device.SetBackfaceMode(false);
    };

    ShadowCachingData record;
    if (fromCache)
    {
        // A copy, so changing the record's map further down leaves the cached entry as it is.
        record = *entry.cachedShadow;
        if (light.m_Type == kLightPoint)
        {
            const Vector3f p = light.GetWorldPosition();
            // Nothing is rendered on the cached path, so the constant is set here. Its w is the
            // plain inverse range, 0.1 for a range of 10, unlike the squared one in the light
            // position.
            SetDeferredBuiltinVector(device, "_LightPositionRange", Vector4f(p.x, p.y, p.z, 1.0f / light.m_Range));
        }
    }
    else if (services.renderShadowMaps != nullptr)
    {
        Camera::MatrixState saved;
        if (stereo)
            camera.SaveMatrixState(saved);
        device.IgnoreNextUnresolveOnCurrentRenderTarget();
        record.shadowMap = services.renderShadowMaps(entry.shadowJob, pass, record);
        if (stereo)
            camera.RestoreMatrixState(saved);
    }
    // Reached when no map could be drawn as well as when the record has none. The shadow keywords
    // are already on by now and have to be taken back, or the shader would sample a map that was
    // not bound.
    if (record.shadowMap == nullptr)
    {
        SetNoShadowsKeywords(pass);
        finish();
        return;
    }
    RenderTexture* used = record.shadowMap;
    if (light.m_Type == kLightSpot)
        SetDeferredBuiltinMatrix(device, "tavlo_WorldToShadow0", record.worldToShadow[0]);
    else if (light.m_Type == kLightDirectional)
    {
        SetDeferredBuiltinMatrix(device, "tavlo_WorldToShadow0", record.worldToShadow[0]);
        SetCascadedShadowShaderParams(device, record.worldToShadow, record.cascadeCount, record.splitDistances,
                                      record.splitSpheres, pass);
        // Without stereo, the cached record of a directional light already holds the screen-space
        // mask in place of the map, so there is nothing to compute. In stereo the cache keeps the
        // map itself, and a mask is made from it for this view and released after the light.
        if (!fromCache || stereo)
        {
            RenderTexture* mask = services.computeScreenSpaceShadowMap != nullptr
                                      ? services.computeScreenSpaceShadowMap(camera, light, record.shadowMap, effective,
                                                                             settings.shadowProjection, pass)
                                      : nullptr;
            if (mask == nullptr)
            {
                // No mask to sample: the light draws unshadowed. Its own map is cached for the
                // other eye in stereo, else handed back once; a cached map stays the cache's.
                SetNoShadowsKeywords(pass);
                if (!fromCache && stereo && cache != nullptr)
                    StoreShadowMapInCache(*cache, record, light.m_OwnerInstanceID);
                else if (!fromCache)
                    releases.Add(record.shadowMap);
                finish();
                return;
            }
            used = mask;
            if (stereo)
                releases.Add(mask);
            else
            {
                // The mask takes the map's place in the record; the map itself is done with.
                if (!fromCache)
                    releases.Add(record.shadowMap);
                record.shadowMap = mask;
            }
        }
    }
    // A map drawn for this light is kept in the cache when something later can use it: the other
    // eye, or forward receivers in range. A directional light without cascaded shadow maps on this
    // tier is not kept outside stereo. Whatever is not stored goes to releases; a record that came
    // from the cache is neither stored nor released here.
    if (!fromCache)
    {
        const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
        const bool noCascades = light.m_Type == kLightDirectional &&
                                (graphics == nullptr || !graphics->GetCurrentTierSettings().useCascadedShadowMaps);
        const bool skip = (!settings.forwardReceiversInRange || noCascades) && !stereo;
        if (!skip && cache != nullptr)
            StoreShadowMapInCache(*cache, record, light.m_OwnerInstanceID);
        else
        {
            releases.Add(record.shadowMap);
            if (used != record.shadowMap && !stereo)
                releases.Add(used);
        }
    }
    // Half-texel offsets to the four diagonal neighbours, taken from the texture really sampled,
    // so from the mask where there is one. A width of 1024 gives about 0.00049 in x.
    const float w = float(used->GetGPUWidth());
    const float h = float(used->GetGPUHeight());
    SetDeferredBuiltinVector(device, "_ShadowOffsets0", Vector4f(-0.5f / w, -0.5f / h, 0, 0));
    SetDeferredBuiltinVector(device, "_ShadowOffsets1", Vector4f(0.5f / w, -0.5f / h, 0, 0));
    SetDeferredBuiltinVector(device, "_ShadowOffsets2", Vector4f(-0.5f / w, 0.5f / h, 0, 0));
    SetDeferredBuiltinVector(device, "_ShadowOffsets3", Vector4f(0.5f / w, 0.5f / h, 0, 0));
    // Has to happen before the light's SetPassSlow. A caller without a material still gets the
    // keywords and constants.
    if (lightMaterial != nullptr)
        lightMaterial->SetTexture(shadowMapTexture, used);
    finish();
}

// The order of the tests matters: an area light is class 2 even when its baked index is negative,
// and m_Lightmapping counts only for lights with an index of 0 or more.
int CalculateDeferredLightBakeClass(const SharedLightData& light)
{
    if (light.m_Type == kLightArea)
        return 2;
    if (light.m_BakedIndex < 0)
        return 0;
    return light.m_Lightmapping == 1 ? 1 : 2;
}

DeferredLightDrawSetup CalculateDeferredLightDrawSetup(const ActiveLight& light, const LightingLayers& layers)
{
    DeferredLightDrawSetup setup;
    setup.bakeClass = light.lightData != nullptr ? CalculateDeferredLightBakeClass(*light.lightData) : 0;
    setup.layerMask = LightMask(light.cullingMask, layers);
    switch (setup.bakeClass)
    {
    // Reads the 0x80 bit alone, so stencil values 0x80 and 0xC0 both match.
    case 0:
        setup.passCount = 1;
        setup.reference[0] = 0x80;
        setup.readMask = 0x80;
        break;
    // Reads both bits, so 0xC0 matches and 0x80 does not.
    case 1:
        setup.passCount = 1;
        setup.reference[0] = 0xC0;
        setup.readMask = 0xC0;
        break;
    default:
        setup.passCount = 2;
        setup.reference[0] = 0xC0;
        setup.reference[1] = 0x80;
        setup.readMask = 0x80;
        break;
    }
    // The layer bits join the read mask but not the reference, so a pixel with one of them set
    // fails the equal test. With a layer bit of 0x01 the mask is 0x81, and a stencil value of 0x81
    // no longer matches the reference 0x80.
    setup.readMask |= setup.layerMask;
    const bool local = light.lightType == kLightSpot || light.lightType == kLightPoint;
    // At most one of these three flags is set. Marking needs a volume clear of both planes,
    // nearOnly one that crosses just the near plane, and asQuad one that crosses both or a
    // directional light. A local light that crosses just the far plane sets none and is drawn as a
    // plain volume.
    setup.marking = setup.bakeClass == 0 && local && !light.intersectsNearPlane && !light.intersectsFarPlane;
    setup.asQuad = (light.intersectsNearPlane && light.intersectsFarPlane) || light.lightType == kLightDirectional;
    setup.nearOnly = local && light.intersectsNearPlane && !light.intersectsFarPlane;
    return setup;
}

// Builds the equal test for one pass and returns the reference through the argument; a pass number
// past the count falls back to the first reference.
GfxStencilState MakeDeferredLightStencilState(const DeferredLightDrawSetup& setup, int pass, uint32_t& reference)
{
    GfxStencilState state = {};
    state.stencilEnable = 1;
    state.readMask = uint8_t(setup.readMask);
    state.writeMask = 0xFF;
    state.stencilFuncFront = state.stencilFuncBack = kFuncEqual;
    uint8_t op = kStencilOpKeep;
    reference = setup.reference[pass < setup.passCount ? pass : 0];
    // The mark is added to the mask and the reference, so just the marked pixels are lit. Zero on
    // pass, fail and depth fail wipes the mark wherever the volume is drawn, and the narrow write
    // mask protects the other stencil bits, which the next lights still test.
    if (setup.marking)
    {
        state.writeMask = kDeferredStencilMarking;
        state.readMask = uint8_t(state.readMask | kDeferredStencilMarking);
        reference |= kDeferredStencilMarking;
        op = kStencilOpZero;
    }
    state.stencilPassOpFront = state.stencilPassOpBack = op;
    state.stencilFailOpFront = state.stencilFailOpBack = op;
    state.stencilZFailOpFront = state.stencilZFailOpBack = op;
    return state;
}

// Builds the matrix from world space to the light's cookie space; factors apply from right to
// left. An unhandled type returns false and leaves out untouched.
bool CalculateDeferredWorldToLight(const SharedLightData& light, Matrix4x4f& out)
{
    const Matrix4x4f& w = light.m_WorldToLocal;
    Matrix4x4f toTexture;
    toTexture.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
    switch (light.m_Type)
    {
    case kLightPoint:
        out = w;
        return true;
    case kLightDirectional:
    {
        const float c = light.m_CookieSize;
        Matrix4x4f scale;
        // With a cookie size of 10, local x from -5 to 5 becomes -0.5 to 0.5, and the translation
        // moves it to 0 to 1. Depth is flattened to 0, as the cookie does not vary along the
        // light.
        scale.SetScale(Vector3f(1.0f / c, 1.0f / c, 0.0f));
        out = toTexture * scale * w;
        return true;
    }
    case kLightSpot:
    {
        Matrix4x4f perspective;
        perspective.SetPerspectiveCotan(light.m_CotanHalfSpotAngle, 0.0f, light.m_Range);
        Matrix4x4f scale;
        scale.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
        // The result is homogeneous: the translation adds 0.5 times w, so the shift to 0 to 1
        // holds after the division by w.
        out = toTexture * perspective * scale * w;
        return true;
    }
    default:
        return false;
    }
}

void CalculateDeferredLightFadeConstants(int bakeClass, int pass, const Vector4f& fade, float shadowStrength,
                                         Vector4f& lightmapFade, Vector4f& lightShadowData)
{
    // The z and w of fade go to exactly one of the two vectors: to the shadow data for class 0 and
    // for first passes, to the lightmap fade for a second pass. The shadow data's x is the light
    // left in full shadow, 0.2 for a strength of 0.8.
    const bool cond = bakeClass == 0 || pass == 0;
    lightmapFade = Vector4f(fade.x, fade.y, cond ? 0.0f : fade.z, cond ? 0.0f : fade.w);
    lightShadowData = Vector4f(1.0f - shadowStrength, fade.y, cond ? fade.z : 0.0f, cond ? fade.w : 0.0f);
}

// Saves the world, view and projection matrices and the wireframe flag, draws the lights of the
// list and then the main light, and puts everything back. The light meshes and the normals texture
// have to be ready before the first light.
void DeferredRenderLoop::RenderLighting(ActiveLightingContext& lights, RenderTexture* target,
                                        RenderTexture* const gbuffer[kGBufferTargetCount], const Vector4f& fade,
                                        const LightingLayers& layers, bool forwardReceiversInRange)
{
    GfxDevice& device = GetGfxDevice();
    ShaderPassContext& pass = GetDefaultPassContext();
    const QualitySettings* quality = GetQualitySettingsPtr();
    LightPassSettings settings;
    settings.context = m_Context;
    // Without quality settings this is 0, and SetupLightPassShadows then leaves all lights
    // unshadowed.
    settings.shadowQuality = quality != nullptr ? quality->GetCurrent().shadows : 0;
    settings.shadowProjection = quality != nullptr ? quality->GetCurrent().shadowProjection : 0;
    InitLightMeshes();
    if (gbuffer[2] != nullptr)
    {
        gbuffer[2]->SetGlobalProperty(kSLPropCameraNormalsTexture, pass);
        gbuffer[2]->SetGlobalProperty(kSLPropLastCameraNormalsTexture, pass);
    }
    const bool wireframe = device.GetWireframe();
    // In wireframe the light quads and volumes would light just the pixels along their edges.
    device.SetWireframe(false);
    device.SetBackfaceMode(false);
    const DeviceStencilState* disabled = device.CreateStencilState(DisabledStencil());
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);
    RunDeferredCameraEvent(m_Context->camera, kDeferredEventBeforeLighting);
    settings.lightBuffer = gbuffer[3];
    settings.target = target;
    settings.disabledStencil = disabled;
    settings.savedView = &savedView;
    settings.savedProjection = &savedProjection;
    settings.fade = fade;
    settings.layers = &layers;
    settings.forwardReceiversInRange = forwardReceiversInRange;
    if (m_Context->camera != nullptr)
    {
        for (int i = 0; i < lights.lightCount; ++i)
            RenderLightDeferred(lights.lights[i], settings, pass);
        if (lights.mainLight.light != nullptr)
            RenderLightDeferred(lights.mainLight, settings, pass);
    }
    // The last light may have left its shadow keywords and stencil test on; both are reset before
    // the after-lighting event runs.
    SetNoShadowsKeywords(pass);
    device.SetStencilState(disabled, 0);
    RunDeferredCameraEvent(m_Context->camera, kDeferredEventAfterLighting);
    device.SetWorldMatrix(savedWorld);
    device.SetViewMatrix(savedView);
    device.SetProjectionMatrix(savedProjection);
    device.SetWireframe(wireframe);
}
