#include "Runtime/Lighting/LightManager.h"

#include <algorithm>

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
    if (light != nullptr && std::find(m_Lights.begin(), m_Lights.end(), light) == m_Lights.end())
        m_Lights.push_back(light);
}

void LightManager::RemoveLight(Entry* light)
{
    std::erase(m_Lights, light);
}

LightManager* GetLightManagerPtr()
{
    return s_LightManager;
}

Light* FindBrightestDirectionalLight(bool)
{
    return nullptr;
}
