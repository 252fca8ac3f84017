#pragma once
// The debug overlay's choice of what it shows. The runtime itself is
// Runtime/GI/Enlighten/EnlightenRuntimeManager.h; the scene's GI settings are
// Runtime/Lighting/GISettings.h. Main thread.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"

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
