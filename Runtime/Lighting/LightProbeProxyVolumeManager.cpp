#include "Runtime/Lighting/LightProbeProxyVolumeManager.h"

#include "Runtime/Cameras/BaseRenderer.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/GameObject.h"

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

void LightProbeProxyVolumeManager::Update()
{
    ++m_UpdateCount;
    m_Context.samples.clear();
    const LightmapSettings* lightmaps = GetLightmapSettingsPtr();
    const LightProbes* probes = lightmaps != nullptr ? lightmaps->GetLightProbes() : nullptr;
    const bool baked = probes != nullptr && !probes->GetBakedCoefficients().empty();
    m_Context.supported = baked && LightProbeProxyVolume::HasHardwareSupport();
}

namespace
{
const LightProbeProxyVolume* VolumeOn(const GameObject* go)
{
    return go != nullptr ? go->QueryComponent<LightProbeProxyVolume>() : nullptr;
}
} // namespace

int16_t GetLightProbeProxyVolumeHandle(const LightProbeProxyVolumeContext& context, const BaseRenderer& renderer)
{
    if (!context.supported || renderer.GetLightProbeUsage() != 2)
        return -1;
    if (renderer.GetRendererType() <= kRendererBillboard)
        if (const LightProbeProxyVolume* volume = VolumeOn(renderer.GetRendererGameObject()))
            return int16_t(volume->GetVolumeIndex());
    if (const int id = renderer.GetLightProbeVolumeOverrideInstanceID(); id != 0)
        if (const LightProbeProxyVolume* volume = VolumeOn(dynamic_pptr_cast<GameObject>(Object::IDToPointer(id))))
            return int16_t(volume->GetVolumeIndex());
    return -1;
}
