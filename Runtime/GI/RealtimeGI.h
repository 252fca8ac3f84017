#pragma once
// The scene's GI settings that the real-time GI runtime and scripts reach, and the debug overlay's
// choice of what it shows. The runtime itself is Runtime/GI/Enlighten/EnlightenRuntimeManager.h.
// Main thread.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"

// The settings scripts change at run time: the indirect lighting scale (0 ... 5 from scripts) and
// the threshold below which a system's lighting is not updated.
// The rest: whether real-time lightmaps run, the bounce scale and the share of the processors the GI
// workers may use (an integer percentage).
// A scene's settings (Reset) run baked and realtime lightmaps and light the environment through
// realtime GI (m_EnvironmentLightingMode 0; 1 is baked).
struct GISettings
{
    float m_IndirectOutputScale = 1.0F;
    float m_TemporalCoherenceThreshold = 1.0F;
    float m_BounceScale = 1.0F;
    bool m_EnableRealtimeLightmaps = false;
    int32_t m_RuntimeCPUUsage = 25;
    float m_AlbedoBoost = 1.0F;
    uint32_t m_EnvironmentLightingMode = 0;
    bool m_EnableBakedLightmaps = true;

    // A scene's defaults; the CPU share is the lightmap settings' own and stays.
    void Reset();
    void SetAlbedoBoost(float boost) { m_AlbedoBoost = boost; }
    bool IsRealtimeEnvironmentLighting() const
    {
        return m_EnableRealtimeLightmaps && (m_EnvironmentLightingMode == 0 || !m_EnableBakedLightmaps);
    }

    static const char* GetTypeString() { return "GISettings"; }
    // The stored form; the CPU share is stored beside it by the lightmap settings.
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
// The settings of the active scene; one set for the process (with the values of a scene without
// lightmap settings until changed) while the lightmap settings hold none.
GISettings& GetGISettings();

// The debug overlay's choice of what it shows; its drawing belongs to the GI module.
class OverlayManager
{
public:
    virtual ~OverlayManager() = default;

    static bool IsAvailable();
    static OverlayManager& Get();
    static void Install(OverlayManager* manager);

    virtual void ResetTextures() = 0;
    virtual void DoCycleSkipInstances(int count) = 0;
    virtual void DoCycleSkipSystems(int count) = 0;

    void SetCycleMode(bool cycle) { m_CycleMode = cycle; }
    bool GetCycleMode() const { return m_CycleMode; }
    void SetPaused(bool paused) { m_Paused = paused; }
    bool GetPaused() const { return m_Paused; }
    int GetTextureType() const { return m_TextureType; }
    void SetTextureType(int type) { m_TextureType = type; }

private:
    bool m_CycleMode = false;
    bool m_Paused = false;
    int m_TextureType = 0;
};
