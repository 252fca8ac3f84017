#include "Runtime/Lighting/LightCulling.h"

#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"

ActiveLights::~ActiveLights()
{
    Clear();
}

void ActiveLights::Clear()
{
    for (ActiveLight& light : lights)
        if (light.lightData != nullptr)
            light.lightData->Release();
    lights.clear();
    hasMainLight = false;
    numDirLights = numVisibleSpotLights = numVisiblePointLights = 0;
    numOffscreenSpotLights = numOffscreenPointLights = 0;
    hasShadowedDirLights = false;
}

ActiveLight& ActiveLights::Append(SharedLightData& light)
{
    light.Retain();
    lights.push_back(ActiveLight());
    ActiveLight& record = lights.back();
    record.lightData = &light;
    return record;
}

float LightLuminance(const SharedLightData& light)
{
    const ColorRGBAf& c = light.m_Color;
    return (0.3f * c.r + 0.59f * c.g + 0.11f * c.b) * light.m_Intensity;
}

float DirectionalLightScore(const SharedLightData& light)
{
    const float luminance = LightLuminance(light);
    return light.m_Shadows.m_Type != 0 ? luminance * 16.0f : luminance;
}

bool IsActiveRealtimeLight(const Light& light, uint32_t cameraCullingMask)
{
    const SharedLightData& data = light.GetLightData();
    if (data.m_Type == kLightArea)
        return false;
    if (data.m_BakedIndex >= 0 && data.m_Lightmapping != kLightmappingRealtimeAndBaked)
        return false;
    if (data.m_Intensity < 0.001f)
        return false;
    if ((data.m_CullingMask & cameraCullingMask) == 0)
        return false;
    return IsLightValidToRender(light);
}
