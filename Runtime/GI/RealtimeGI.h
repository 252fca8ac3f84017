#pragma once
// The real-time global illumination runtime, its debug overlay and the scene's GI settings that
// scripts reach. This player has no real-time GI module: IsAvailable answers false and scripts'
// requests are dropped. Tests install a runtime or an overlay of their own to see what would reach
// them. Main thread.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"

class Renderer;

// The settings scripts change at run time: the indirect lighting scale (0 ... 5 from scripts) and
// the threshold below which a system's lighting is not updated.
struct GISettings
{
    float m_IndirectOutputScale = 1.0F;
    float m_TemporalCoherenceThreshold = 1.0F;
};
// The settings of the active scene; one set for the process while the lightmap settings hold none.
GISettings& GetGISettings();

class EnlightenRuntimeManager
{
public:
    virtual ~EnlightenRuntimeManager() = default;

    // False unless a runtime is installed.
    static bool IsAvailable();
    // Only when available.
    static EnlightenRuntimeManager& Get();
    // Installs the runtime (null: none); the caller keeps ownership.
    static void Install(EnlightenRuntimeManager* manager);

    virtual void FastUpdateEmissive(Renderer* renderer, const ColorRGBAf& color) = 0;
    virtual void ScheduleMaterialUpdate(int rendererInstanceID) = 0;
    virtual void ScheduleTerrainMaterialUpdate(int terrainInstanceID, const Rectf& rect) = 0;
    virtual void ScheduleEnvironmentUpdate() = 0;
    virtual void ClearAlbedoAndEmissiveInputs() = 0;
    virtual void UpdateAllMaterials() = 0;

    bool GetSynchronousMode() const { return m_SynchronousMode; }
    void SetSynchronousMode(bool synchronous) { m_SynchronousMode = synchronous; }

private:
    bool m_SynchronousMode = false;
};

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
