#pragma once
// GISettings: a scene's global-illumination settings, stored in its LightmapSettings. The real-time
// GI runtime reads the bounce scale, the indirect output scale and the update threshold; scripts
// change the latter two through DynamicGI. Main thread.
#include <cstdint>

struct GISettings
{
    float m_BounceScale = 1.0F;
    float m_IndirectOutputScale = 1.0F;
    float m_AlbedoBoost = 1.0F;
    float m_TemporalCoherenceThreshold = 1.0F;
    // 0: environment lighting through real-time GI; 1: baked.
    uint32_t m_EnvironmentLightingMode = 0;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;

    void Reset() { *this = GISettings(); }
    void SetAlbedoBoost(float boost) { m_AlbedoBoost = boost; }
    bool IsRealtimeEnvironmentLighting() const
    {
        return m_EnableRealtimeLightmaps && (m_EnvironmentLightingMode == 0 || !m_EnableBakedLightmaps);
    }

    static const char* GetTypeString() { return "GISettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_BounceScale, "m_BounceScale");
        transfer.Transfer(m_IndirectOutputScale, "m_IndirectOutputScale");
        transfer.Transfer(m_AlbedoBoost, "m_AlbedoBoost");
        transfer.Transfer(m_TemporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
        if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
        {
            // Older settings said only whether the environment was lit dynamically; without the
            // field it was.
            bool dynamicEnvironment = true;
            transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
            m_EnvironmentLightingMode = dynamicEnvironment ? 0 : 1;
        }
        else
            transfer.Transfer(m_EnvironmentLightingMode, "m_EnvironmentLightingMode");
        transfer.Transfer(m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
        transfer.Transfer(m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
        transfer.Align();
    }
};

// The GI settings of the current LightmapSettings; without one, a process-wide set whose real-time
// lightmaps are off (a game without lighting settings starts no GI work).
GISettings& GetGISettings();
