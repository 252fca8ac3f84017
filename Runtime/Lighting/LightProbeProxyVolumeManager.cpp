#include "Runtime/Lighting/LightProbeProxyVolumeManager.h"

namespace
{
LightProbeProxyVolumeManager* s_Manager = nullptr;
}

void LightProbeProxyVolumeManager::InitializeClass()
{
    if (s_Manager == nullptr)
        s_Manager = new LightProbeProxyVolumeManager();
}

void LightProbeProxyVolumeManager::CleanupClass()
{
    delete s_Manager;
    s_Manager = nullptr;
}

LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManagerPtr()
{
    return s_Manager;
}
