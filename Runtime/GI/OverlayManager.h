#pragma once
// The GI debug overlay: which GI instance is shown, which of its system's textures, and the texture
// made for it. One process-wide manager, made at runtime start and freed at clean-up. Scripts choose
// what it shows (stepping through the instances by hand or every m_CycleInterval seconds); the
// camera's post-render step calls RenderOverlays. Anything missing (no world playing, no GI
// runtime, a shown object gone, no texture) makes it draw less, silently. Main thread only.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Core/Hashing/Hash128.h"

class Object;
class Texture2D;

class OverlayManager
{
public:
    // An instance the overlay can show: its object (null when it does not resolve) and the input-system
    // hash of its GI system.
    using Instance = std::pair<Object*, Hash128>;
    using TimeSource = double (*)();

    OverlayManager();
    virtual ~OverlayManager();
    OverlayManager(const OverlayManager&) = delete;
    OverlayManager& operator=(const OverlayManager&) = delete;

    static bool IsAvailable();
    static OverlayManager& Get();
    // Tests put their own manager in place; null removes it. The runtime's own stays owned by it.
    static void Install(OverlayManager* manager);
    static void InitializeClass(void*);
    static void CleanupClass(void*);

    // Switching the mode drops the selection and the texture; switching it on selects the current
    // entry and times the next step from now.
    virtual void SetCycleMode(bool on);
    virtual void ResetTextures();
    virtual void DoCycleSkipInstances(int count);
    virtual void DoCycleSkipSystems(int count);
    void Clear();
    // Brings the texture in line with the shown system and type (remade only when its hash changed).
    void UpdateCachedTexture();
    void RenderOverlays();
    // One entry per renderer of the scene's GI mapping, one per terrain however many chunks it has.
    static void GetLightmapInstances(std::vector<Instance>& instances);

    bool GetCycleMode() const { return m_CycleMode; }
    void SetPaused(bool paused) { m_PauseCycleMode = paused; }
    bool GetPaused() const { return m_PauseCycleMode; }
    int GetTextureType() const { return m_TexType; }
    void SetTextureType(int type) { m_TexType = type; }
    int GetInstanceID() const { return m_InstanceID; }
    int GetCurrentIndex() const { return m_CurrentIndex; }
    const Hash128& GetSystemHash() const { return m_SystemHash; }
    // The texture made for the shown system; null when none, or when something else destroyed it.
    Texture2D* GetCachedTexture() const;
    const Hash128& GetCachedTextureHash() const { return m_CachedTextureHash; }
    float GetCycleInterval() const { return m_CycleInterval; }
    // The clock of the automatic steps (time since start-up unless a test gives its own).
    void SetTimeSource(TimeSource source);

private:
    void DropTexture();
    void Select(const std::vector<Instance>& instances, int index);
    static int Normalise(int index, int count);

    int32_t m_InstanceID = 0;
    int m_TexType = 3;
    Hash128 m_SystemHash;
    Hash128 m_CachedTextureHash;
    // Held by id: the player's object clean-up may destroy it before the runtime's clean-up runs.
    int32_t m_CachedTexture = 0;
    int32_t m_FilterMode = 0;
    bool m_CycleMode = false;
    bool m_PauseCycleMode = false;
    int32_t m_CurrentIndex = 0;
    float m_CycleInterval = 2.0F;
    double m_NextCycleTime = 0.0;
    TimeSource m_Time;
};

extern OverlayManager* gOverlayManagerPtr;
