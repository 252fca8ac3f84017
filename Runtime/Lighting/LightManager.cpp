/*
 * Keeps the process-wide list of registered lights and answers queries over it, by type and layer
 * or for the brightest directional light. InitializeClass creates the single manager and
 * CleanupClass deletes it, so the accessor gives null outside that span. The list holds raw
 * pointers that the manager does not delete, so an entry has to be removed before it is destroyed.
 */
#include "Runtime/Lighting/LightManager.h"

#include <algorithm>

#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"

namespace
{
LightManager* s_LightManager = nullptr;
}

void LightManager::InitializeClass()
{
    if (s_LightManager == nullptr)
        s_LightManager = new LightManager();
}

void LightManager::CleanupClass()
{
    delete s_LightManager;
    s_LightManager = nullptr;
}

void LightManager::AddLight(Entry* light)
{
    if (light == nullptr)
        return;
    // Erasing first keeps a pointer in the list at most once: with A, B, C registered, adding A
    // again gives B, C, A.
    std::erase(m_Lights, light);
    m_Lights.push_back(light);
}

void LightManager::RemoveLight(Entry* light)
{
    std::erase(m_Lights, light);
}

std::vector<Light*> LightManager::GetLights(int type, int layer) const
{
    std::vector<Light*> result;
    // The modulo keeps the shift below the 32 bits of the mask, so layer 33 tests bit 1.
    const uint32_t bit = 1u << (uint32_t(layer) % 32u);
    for (Entry* entry : m_Lights)
    {
        Light* light = entry->AsLight();
        if (light != nullptr && light->GetType() == type && (light->GetCullingMask() & bit) != 0)
            result.push_back(light);
    }
    return result;
}

LightManager* GetLightManagerPtr()
{
    return s_LightManager;
}

bool IsLightValidToRender(const Light& light)
{
    const SharedLightData& data = light.GetLightData();
    if (data.m_Type == kLightPoint)
        return data.m_Range >= 1e-8f;
    if (data.m_Type == kLightSpot)
        return data.m_Range >= 0.001f && data.m_SpotAngle >= 0.001f;
    return true;
}

Light* FindBrightestDirectionalLight(bool onlyRenderable)
{
    LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return nullptr;
    Light* best = nullptr;
    // Starts below zero so that a light with a score of 0 can still be chosen.
    float bestScore = -1.0f;
    for (LightManager::Entry* entry : manager->GetAllLights())
    {
        Light* light = entry->AsLight();
        if (light == nullptr || light->GetType() != kLightDirectional)
            continue;
        if (onlyRenderable && (light->GetCullingMask() == 0 || !IsActiveRealtimeLight(*light, 0xFFFFFFFFu)))
            continue;
        if (light->GetRenderMode() == kLightRenderModeNotImportant)
            continue;
        const float score = DirectionalLightScore(light->GetLightData());
        if (score > bestScore)
        {
            bestScore = score;
            best = light;
        }
    }
    return best;
}
