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
struct GISettings
{
    float m_IndirectOutputScale = 1.0F;
    float m_TemporalCoherenceThreshold = 1.0F;
    float m_BounceScale = 1.0F;
    bool m_EnableRealtimeLightmaps = false;
    int32_t m_RuntimeCPUUsage = 25;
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
