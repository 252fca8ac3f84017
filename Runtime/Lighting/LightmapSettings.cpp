#include "Runtime/Lighting/LightmapSettings.h"

#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GI/IEnlighten.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureDecodeValues.h"

TAVLO_IMPLEMENT_CLASS(LightmapSettings, "LightmapSettings", "", 157, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)

namespace
{
// Scenes loaded alone or additively: the GI module synchronises its data with the loaded scenes.
void PostLoadSceneStatic_LightmapSettings(int sceneHandle, AwakeFromLoadQueue&, int)
{
    if (IEnlighten* gi = GetIEnlighten())
        gi->SyncRuntimeData(sceneHandle);
}

RegisterRuntimeInitializeAndCleanup s_LightmapSettingsCallbacks(
    &LightmapSettings::StaticRegisterSceneLoadedCallback_LightmapSettings,
    &LightmapSettings::StaticUnregisterSceneLoadedCallback_LightmapSettings, 0);

// Without lightmap settings a game runs no real-time GI.
GISettings MakeSettingsWithoutLightmapSettings()
{
    GISettings settings;
    settings.m_EnableRealtimeLightmaps = false;
    return settings;
}
GISettings s_SettingsWithoutLightmapSettings = MakeSettingsWithoutLightmapSettings();

// The stored lightmap slot: both textures as references.
struct StoredLightmapData
{
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_IndirectLightmap;

    static const char* GetTypeString() { return "LightmapData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Lightmap, "m_Lightmap");
        transfer.Transfer(m_IndirectLightmap, "m_IndirectLightmap");
    }
};
} // namespace

void LightmapSettings::StaticRegisterSceneLoadedCallback_LightmapSettings(void*)
{
    CallbackArray3<int, AwakeFromLoadQueue&, int>& loaded = GlobalCallbacks::Get().sceneLoadedAfterAwake;
    if (!loaded.IsRegistered(&PostLoadSceneStatic_LightmapSettings))
        loaded.Register(&PostLoadSceneStatic_LightmapSettings);
}

void LightmapSettings::StaticUnregisterSceneLoadedCallback_LightmapSettings(void*)
{
    GlobalCallbacks::Get().sceneLoadedAfterAwake.Unregister(&PostLoadSceneStatic_LightmapSettings);
}

GISettings& GetGISettings()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? settings->GetGISettings() : s_SettingsWithoutLightmapSettings;
}

template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(7);
    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    transfer.Transfer(m_LightProbes, "m_LightProbes");
    std::vector<StoredLightmapData> stored(m_Lightmaps.size());
    for (size_t i = 0; i < m_Lightmaps.size(); ++i)
    {
        stored[i].m_Lightmap = PPtr<Texture2D>(m_Lightmaps[i].m_Lightmap);
        stored[i].m_IndirectLightmap = PPtr<Texture2D>(m_Lightmaps[i].m_DirectionalLightmap);
    }
    transfer.Transfer(stored, "m_Lightmaps");
    // The mode lives in the shared record: a reader writes into a private one.
    if (transfer.IsReading())
        UnshareData();
    int32_t lightmapsMode = m_ShareData != nullptr ? m_ShareData->lightmapsMode : kNewRecordLightmapsMode;
    transfer.Transfer(lightmapsMode, "m_LightmapsMode");
    transfer.Align();
    transfer.Transfer(m_GISettings, "m_GISettings");
    transfer.Transfer(m_RuntimeCPUUsage, "m_RuntimeCPUUsage");
    if (transfer.IsReading())
    {
        m_Lightmaps.resize(stored.size());
        for (size_t i = 0; i < stored.size(); ++i)
        {
            m_Lightmaps[i].m_Lightmap = stored[i].m_Lightmap.GetInstanceID();
            m_Lightmaps[i].m_DirectionalLightmap = stored[i].m_IndirectLightmap.GetInstanceID();
        }
        GetOrCreateSharedData().lightmapsMode = lightmapsMode;
        RebuildLightmapEntries();
    }
}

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
    m_RuntimeCPUUsage = kDefaultRuntimeCPUUsage;
    m_GISettings.Reset();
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
