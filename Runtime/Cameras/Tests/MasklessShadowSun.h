#pragma once
// For the screen-space lighting loops' tests: shadow maps as the pipeline would hand them (a job per
// shadowed light, a 256-texel map from the pool, and a screen-space mask that cannot be made), with
// counts of the maps rendered and the jobs released; and the one light they are for, a visible,
// soft-shadowed directional main light in the cull results.
#include "Runtime/Cameras/DeferredUtils.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace CameraTesting
{
inline int s_MasklessMapsRendered = 0;
inline int s_MasklessJobsReleased = 0;
inline char s_MasklessShadowJob;

// Resets the counts.
inline ShadowMapServices MasklessShadowServices()
{
    s_MasklessMapsRendered = s_MasklessJobsReleased = 0;
    ShadowMapServices services;
    services.prepareShadowMaps = [](const CullResults&, const ActiveLight&, const MinMaxAABB&)
    { return reinterpret_cast<ShadowMapJobHeader*>(&s_MasklessShadowJob); };
    services.renderShadowMaps = [](ShadowMapJobHeader*, ShaderPassContext&, ShadowCachingData& record) -> RenderTexture*
    {
        ++s_MasklessMapsRendered;
        record.cascadeCount = 1;
        for (Matrix4x4f& m : record.worldToShadow)
            m.SetIdentity();
        return GetRenderBufferManager().GetTempBuffer(256, 256, 2, kRTFormatShadowMap, 0, 1, 0, 1);
    };
    services.computeScreenSpaceShadowMap = [](Camera&, const SharedLightData&, RenderTexture*, int, int,
                                              ShaderPassContext&) -> RenderTexture* { return nullptr; };
    services.releaseShadowJob = [](ShadowMapJobHeader*) { ++s_MasklessJobsReleased; };
    return services;
}

// The sun in the cull's active lights while this lives.
class ShadowedSun
{
public:
    explicit ShadowedSun(CullResults& cull) : m_Cull(cull)
    {
        m_Data.m_Type = kLightDirectional;
        m_Data.m_Shadows.m_Type = kShadowSoft;
        m_Data.m_OwnerInstanceID = 77;
        ActiveLight light;
        light.lightData = &m_Data;
        light.lightType = kLightDirectional;
        light.isVisible = true;
        light.cullingMask = 0xFFFFFFFFu;
        light.shadowedLightIndex = 0;
        cull.activeLights.lights.push_back(light);
        cull.activeLights.hasMainLight = true;
        cull.activeLights.numDirLights = 1;
    }
    ~ShadowedSun()
    {
        m_Cull.activeLights.lights.clear();
        m_Cull.activeLights.hasMainLight = false;
    }
    ShadowedSun(const ShadowedSun&) = delete;
    ShadowedSun& operator=(const ShadowedSun&) = delete;

private:
    CullResults& m_Cull;
    SharedLightData m_Data{kMemDefault};
};
} // namespace CameraTesting
