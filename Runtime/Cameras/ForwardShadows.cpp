/*
 * Gathers the shadow-casting lights that reach receiving objects, obtains a shadow map for each
 * and gives the passes the values to sample it. Control runs in a fixed order: AddReceiver grows
 * each light's receiver bounds, Prepare takes a cached map or sets up a job from those bounds,
 * Render draws what was not cached, and Apply binds one light's map before a pass. Render also
 * fills the fade, quality and camera members that Apply reads. Lights are matched by address
 * throughout, so the ActiveLight objects must stay where they are during the whole call.
 */
#include "Runtime/Cameras/ForwardShadows.h"

#include <algorithm>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/ScreenSpaceShadows.h"
#include "Runtime/Cameras/ShadowMapCache.h"
#include "Runtime/Cameras/ShadowMapRendering.h"
#include "Runtime/Cameras/ShadowUtilities.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/ForwardLights.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
const Lumivex::FastPropertyName kForwardShadowMapTexture("_ShadowMapTexture");

void SetForwardShadowVector(GfxDevice& device, const char* name, const Vector4f& value)
{
    // A name that is not a built-in parameter is skipped: no value is written and nothing reports
    // it.
    int index = -1;
    if (IsVectorBuiltinParam(name, &index))
        device.GetBuiltinParamValues().SetVectorParam(BuiltinShaderVectorParam(index), value);
}

void SetForwardShadowMatrix(GfxDevice& device, const char* name, const Matrix4x4f& value)
{
    int index = -1;
    if (IsMatrixBuiltinParam(name, &index))
        device.GetBuiltinParamValues().SetMatrixParam(BuiltinShaderMatrixParam(index), value);
}

// Rules out a null light and null light data, which lets AddReceiver read the light's position and
// range without checking again.
bool CastsShadows(const ActiveLight* light)
{
    return light != nullptr && light->lightData != nullptr && light->lightData->m_Shadows.m_Type != kShadowNone;
}

void WidenBounds(MinMaxAABB& box, const AABB& bounds)
{
    box.Encapsulate(bounds.GetMin());
    box.Encapsulate(bounds.GetMax());
}
} // namespace

ForwardShadows::~ForwardShadows()
{
    const auto release = [](ForwardShadowMap& map)
    {
        // Also runs for a map taken from the cache or never prepared, whose header is still null.
        ReleaseShadowMapJobHeader(map.jobHeader);
        map.jobHeader = nullptr;
        // Set only by a stereo render. Without a buffer manager the pointer is just cleared.
        if (map.collectedShadows != nullptr)
            if (RenderBufferManager* buffers = GetRenderBufferManagerPtr())
                buffers->ReleaseTempBuffer(map.collectedShadows);
        map.collectedShadows = nullptr;
    };
    release(m_Main);
    for (ForwardShadowMap& map : m_Additional)
        release(map);
}

ForwardShadowMap* ForwardShadows::FindMap(const ActiveLight* light)
{
    // Needed because an unused m_Main holds a null light, so a null argument would otherwise match
    // it.
    if (light == nullptr)
        return nullptr;
    if (m_Main.light == light)
        return &m_Main;
    for (ForwardShadowMap& map : m_Additional)
        if (map.light == light)
            return &map;
    return nullptr;
}

const ForwardShadowMap* ForwardShadows::Find(const ActiveLight* light) const
{
    // FindMap only reads, so casting const away here changes nothing in the object.
    return const_cast<ForwardShadows*>(this)->FindMap(light);
}

// The first shadow-casting main light keeps m_Main for the whole call. With receivers whose main
// lights are A, A and B, m_Main is A with the bounds of the first two, and B gets an entry in
// m_Additional with the bounds of the third.
void ForwardShadows::AddReceiver(const AABB& bounds, const ActiveLight* mainLight, const ActiveLight* const* addLights,
                                 int addLightCount, const Matrix4x4f& worldToCamera, float shadowDistance)
{
    const auto put = [&](const ActiveLight* light)
    {
        if (ForwardShadowMap* map = FindMap(light))
        {
            WidenBounds(map->receiverBounds, bounds);
            return;
        }
        if (light->lightType != kLightDirectional)
        {
            // The camera looks down negative z, so the sign is flipped to get a depth in front of
            // it. The light is dropped when even the nearest depth it reaches lies past the shadow
            // distance: depth 60 with range 10 gives 50, which is beyond a distance of 40.
            // Directional lights have no such reach and skip the test.
            const float depth = -worldToCamera.MultiplyPoint3(light->lightData->GetWorldPosition()).z;
            if (depth - light->lightData->GetEffectiveRange() > shadowDistance)
                return;
        }
        ForwardShadowMap map;
        map.light = light;
        WidenBounds(map.receiverBounds, bounds);
        m_Additional.push_back(map);
    };
    if (CastsShadows(mainLight))
    {
        if (m_Main.light == nullptr)
            m_Main.light = mainLight;
        if (m_Main.light == mainLight)
            WidenBounds(m_Main.receiverBounds, bounds);
        else
            put(mainLight);
    }
    // An additive light must also have hasShadows set, which is not asked of a main light. Null
    // entries are filtered out by CastsShadows.
    for (int i = 0; i < addLightCount; ++i)
        if (CastsShadows(addLights[i]) && addLights[i] != m_Main.light && addLights[i]->hasShadows)
            put(addLights[i]);
}

void ForwardShadows::Prepare(const CullResults& cull, ShadowMapCache* cache)
{
    const auto prepare = [&](ForwardShadowMap& map)
    {
        if (map.light == nullptr || map.light->lightData == nullptr)
            return;
        map.cachedData =
            cache != nullptr ? FindShadowMapInCache(*cache, map.light->lightData->m_OwnerInstanceID) : nullptr;
        // A cached map gets no job header, and this is how Render tells it from one it must draw.
        // Render reads the entry again through cachedData, so the entry has to last until then.
        if (map.cachedData != nullptr)
        {
            map.texture = map.cachedData->shadowMap;
            map.worldToShadow = map.cachedData->worldToShadow[0];
            return;
        }
        // The margin goes on a copy, leaving receiverBounds exact. It gives flat receivers some
        // volume: a floor with y from 0 to 0 becomes -0.01 to 0.01.
        MinMaxAABB bounds = map.receiverBounds;
        bounds.m_Min -= Vector3f(0.01F, 0.01F, 0.01F);
        bounds.m_Max += Vector3f(0.01F, 0.01F, 0.01F);
        map.jobHeader = PrepareShadowMaps(cull, *map.light, bounds);
    };
    prepare(m_Main);
    for (ForwardShadowMap& map : m_Additional)
        prepare(map);
}

void ForwardShadows::Render(Camera& camera, ShaderPassContext& context, const Matrix4x4f& worldToCamera,
                            ShadowMapCache* cache)
{
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    SetNoShadowsKeywords(context);
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int shadows = quality != nullptr ? quality->GetCurrent().shadows : 0;
    m_ShadowProjection = quality != nullptr ? quality->GetCurrent().shadowProjection : 0;
    m_Soft = GetSoftShadowsEnabled(caps, shadows, quality != nullptr ? quality->GetCurrent().shadowDistance : 0.0F);
    m_Stereo = camera.GetStereoEnabled();
    m_CameraFar = camera.GetFar();
    Vector4f centerAndType;
    // Also writes m_ShadowDistance and m_FadeRadius. This has to come before the maps are
    // rendered, because CollectShadows calls Apply, which computes the fade from them.
    CalculateLightShadowCenterAndType(camera, centerAndType, m_ShadowDistance, m_FadeRadius);
    SetForwardShadowVector(device, "tavlo_ShadowFadeCenterAndType", centerAndType);
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const bool collect = graphics != nullptr && graphics->GetTierSettings(caps.activeTier).useCascadedShadowMaps;

    const auto render = [&](ForwardShadowMap& map)
    {
        // A light with neither a cached map nor a job keeps a null texture, so Apply later turns
        // the shadow keywords off for it.
        if (map.light == nullptr || (map.cachedData == nullptr && map.jobHeader == nullptr))
            return;
        const SharedLightData& light = *map.light->lightData;
        SetShadowsKeywords(context, light.m_Type, light.m_Shadows.m_Type, m_ShadowProjection, false, m_Soft);
        device.SetViewMatrix(worldToCamera);
        ShadowCachingData record;
        if (map.cachedData != nullptr)
            record = *map.cachedData;
        else
        {
            record.shadowMap = RenderShadowMaps(*map.jobHeader, context);
            FillShadowCachingData(*map.jobHeader, record.shadowMap, record);
        }
        // Must be set before CollectShadows, whose call to Apply looks this map up and would
        // switch shadows off if the texture were null.
        map.texture = record.shadowMap;
        map.worldToShadow = record.worldToShadow[0];
        if (light.m_Type == kLightDirectional && record.shadowMap != nullptr && collect)
        {
            // Outside stereo the cache stores the collected mask, so a cached entry is sampled as
            // it is. In stereo it stores the map itself, and the mask is collected anew each time.
            if (map.cachedData == nullptr || m_Stereo)
            {
                SetShadowsKeywords(context, light.m_Type, light.m_Shadows.m_Type, m_ShadowProjection, false, m_Soft);
                RenderTexture* mask = CollectShadows(camera, *map.light, record, context);
                // A null mask leaves the light without shadows, and outside stereo it also keeps
                // the record from being cached below.
                map.texture = mask;
                if (m_Stereo)
                    map.collectedShadows = mask;
                else
                    record.shadowMap = mask; // the map itself went back to the pool
            }
        }
        else
            SetNoShadowsKeywords(context);
        if (map.cachedData == nullptr && record.shadowMap != nullptr && cache != nullptr)
            StoreShadowMapInCache(*cache, record, light.m_OwnerInstanceID);
    };
    render(m_Main);
    for (ForwardShadowMap& map : m_Additional)
        render(map);
    if (Any())
    {
        camera.SetupRender(context, kRenderFlagSetRenderTarget);
        SetNoShadowsKeywords(context);
    }
}

RenderTexture* ForwardShadows::CollectShadows(Camera& camera, const ActiveLight& light, const ShadowCachingData& record,
                                              ShaderPassContext& context) const
{
    GfxDevice& device = GetGfxDevice();
    camera.SetupRender(context, 0);
    // The mask is one screen-sized texture: it is collected with single-pass stereo off.
    const SinglePassStereo stereo = device.GetSinglePassStereo();
    // Stays -1 when stereo is off or the keyword is unknown. The earlier state is remembered so
    // that the restore below never enables a keyword that was off.
    int stereoKeyword = -1;
    bool stereoKeywordWasOn = false;
    if (stereo != kSinglePassStereoNone)
    {
        device.SetSinglePassStereo(kSinglePassStereoNone);
        stereoKeyword =
            keywords::Find(stereo == kSinglePassStereoSideBySide ? "TAVLO_SINGLE_PASS_STEREO" : "STEREO_INSTANCING_ON");
        if (stereoKeyword >= 0)
        {
            stereoKeywordWasOn = context.keywords.IsEnabled(stereoKeyword);
            context.keywords.Disable(stereoKeyword);
        }
    }
    const SharedLightData& data = *light.lightData;
    // Finds the map by the light's address, so the light must be one already held in m_Main or
    // m_Additional.
    Apply(&light, context, device);
    // Apply sets just the first cascade's matrix; this passes on the matrices, split distances and
    // spheres of the record.
    SetCascadedShadowShaderParams(device, record.worldToShadow, record.cascadeCount, record.splitDistances,
                                  record.splitSpheres, context);
    // Only spot and point lights fall back to the default cookie or the attenuation texture.
    SetupLightShaderProperties(data, 1.0F, context, light.cookie, TextureRef(), TextureRef());
    RenderTexture* mask =
        ComputeScreenSpaceShadowMap(camera, data, record.shadowMap, data.m_Shadows.m_Type, m_ShadowProjection, context);
    if (stereo != kSinglePassStereoNone)
    {
        device.SetSinglePassStereo(stereo);
        if (stereoKeyword >= 0 && stereoKeywordWasOn)
            context.keywords.Enable(stereoKeyword);
    }
    return mask;
}

// Changes no member, only the pass context and the device, so it can run for each pass on the
// drawing thread once Render is done.
void ForwardShadows::Apply(const ActiveLight* light, ShaderPassContext& context, GfxDevice& device) const
{
    const ForwardShadowMap* map = Find(light);
    if (map == nullptr || map->texture == nullptr)
    {
        SetNoShadowsKeywords(context);
        return;
    }
    const SharedLightData& data = *light->lightData;
    SetForwardShadowMatrix(device, "tavlo_WorldToShadow0", map->worldToShadow);
    context.properties.SetTexture(kForwardShadowMapTexture, map->texture);
    if (data.m_Type == kLightPoint)
    {
        const Vector3f p = data.GetWorldPosition();
        // The fourth component is the inverse range, so a range of 10 is passed as 0.1.
        SetForwardShadowVector(device, "_LightPositionRange", Vector4f(p.x, p.y, p.z, 1.0F / data.m_Range));
    }
    const Vector4f fade =
        CalculateLightShadowFade(m_CameraFar, data.m_Shadows.m_Strength, m_ShadowDistance, m_FadeRadius);
    SetForwardShadowVector(device, "tavlo_LightmapFade", fade);
    SetForwardShadowVector(device, "_LightShadowData", fade);
    // The four offsets are half a texel towards each corner, measured on the texture actually
    // sampled, map or mask. A width of 1024 gives about 0.000488 in x.
    const float w = float(map->texture->GetWidth()), h = float(map->texture->GetHeight());
    SetForwardShadowVector(device, "_ShadowOffsets0", Vector4f(-0.5F / w, -0.5F / h, 0, 0));
    SetForwardShadowVector(device, "_ShadowOffsets1", Vector4f(0.5F / w, -0.5F / h, 0, 0));
    SetForwardShadowVector(device, "_ShadowOffsets2", Vector4f(-0.5F / w, 0.5F / h, 0, 0));
    SetForwardShadowVector(device, "_ShadowOffsets3", Vector4f(0.5F / w, 0.5F / h, 0, 0));
    // Directional lights ask for the screen-space variant here, whereas Render passes false while
    // the map itself is drawn.
    SetShadowsKeywords(context, data.m_Type, data.m_Shadows.m_Type, m_ShadowProjection,
                       data.m_Type == kLightDirectional, m_Soft);
}
