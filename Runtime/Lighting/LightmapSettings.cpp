#include "Runtime/Lighting/LightmapSettings.h"

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Textures/TextureDecodeValues.h"

TAVLO_IMPLEMENT_CLASS(LightmapSettings, "LightmapSettings", "", 157, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)

LightmapSettings& GetLightmapSettings()
{
    return static_cast<LightmapSettings&>(GetManagerFromContext(ManagerContext::kLightmapSettings));
}

LightmapSettings* GetLightmapSettingsPtr()
{
    return dynamic_pptr_cast<LightmapSettings>(GetManagerPtrFromContext(ManagerContext::kLightmapSettings));
}

void LightmapSettings::Reset()
{
    Super::Reset();
    m_Lightmaps.clear();
    m_LightProbes = PPtr<LightProbes>();
    m_ShareData.reset();
}

void LightmapSettings::SetLightmaps(const std::vector<LightmapData>& lightmaps)
{
    m_Lightmaps = lightmaps;
    RebuildLightmapEntries();
}

LightProbes* LightmapSettings::GetLightProbes() const
{
    return m_LightProbes.IsNull() ? nullptr : static_cast<LightProbes*>(m_LightProbes);
}

void LightmapSettings::SetLightProbes(LightProbes* probes)
{
    m_LightProbes = PPtr<LightProbes>(probes != nullptr ? probes->GetInstanceID() : 0);
}

void LightmapSettings::UnshareData()
{
    if (m_ShareData != nullptr && m_ShareData.use_count() > 1)
        m_ShareData = std::make_shared<SharedLightmapSettingsData>(*m_ShareData);
}

SharedLightmapSettingsData& LightmapSettings::GetOrCreateSharedData()
{
    if (m_ShareData == nullptr)
    {
        m_ShareData = std::make_shared<SharedLightmapSettingsData>();
        m_ShareData->lightmapsMode = kNewRecordLightmapsMode;
    }
    return *m_ShareData;
}

void LightmapSettings::RebuildLightmapEntries()
{
    UnshareData();
    SharedLightmapSettingsData& data = GetOrCreateSharedData();
    data.lightmaps.resize_uninitialized(m_Lightmaps.size());
    for (size_t i = 0; i < m_Lightmaps.size(); ++i)
    {
        data.lightmaps[i].lightmap = m_Lightmaps[i].m_Lightmap;
        data.lightmaps[i].directional = m_Lightmaps[i].m_DirectionalLightmap;
    }
}

Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    const Texture* lightmap = nullptr;
    if (!m_Lightmaps.empty())
        lightmap = dynamic_cast<const Texture*>(Object::IDToPointer(m_Lightmaps.front().m_Lightmap));
    if (lightmap == nullptr)
        return GetTextureDecodeValues(int(kTexUsageNone), int(kTexColorSpaceLinear));
    const int space = GetActiveColorSpace() == kLinearColorSpace ? lightmap->GetStoredColorSpace() : kTexColorSpaceLinear;
    return GetTextureDecodeValues(lightmap->GetUsageMode(), space);
}

Vector4f LightmapSettings::GetRealtimeLightmapDecodeValues() const
{
    return GetTextureDecodeValues(int(kTexUsageNone), int(kTexColorSpaceLinear));
}
