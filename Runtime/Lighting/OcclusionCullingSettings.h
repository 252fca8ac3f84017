#pragma once
// OcclusionCullingSettings (persistent class 29): the per-scene manager (slot 24) through which a
// scene names the occlusion data it was baked into, its GUID (its key into the data's scene table)
// and its static renderers and occlusion portals in bake order. Its arrival and its clean-up drop
// the renderer scene's static part and ask for it to be rebuilt at the next camera render. Main
// thread.
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/TavloGUID.h"
#include "Runtime/Lighting/OcclusionCullingData.h"
#include "Runtime/Lighting/OcclusionPortal.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Renderers/Renderer.h"

class OcclusionCullingSettings : public LevelGameManager
{
    TAVLO_DECLARE_OBJECT(OcclusionCullingSettings, LevelGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kVersion = 2
    };
    OcclusionCullingSettings(MemLabelIdentifier label, ObjectCreationMode mode)
        : LevelGameManager(label, mode), m_StaticRenderers(kMemDynamicArray), m_Portals(kMemDynamicArray)
    {
    }
    ~OcclusionCullingSettings() override { ThreadedCleanup(); }

    static void InitializeClass() {}
    static void CleanupClass() {}

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;
    // True when the data reference leads to an object.
    bool ShouldWriteForBuild() const override;
    // The scene's data changed: its static part is rebuilt at the next camera render.
    void InvalidatePVSOnScene();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The data asset, loaded when it is not in memory; null without one.
    OcclusionCullingData* GetOcclusionCullingData() const { return m_OcclusionCullingData; }
    int GetOcclusionCullingDataInstanceID() const { return m_OcclusionCullingData.GetInstanceID(); }
    void SetOcclusionCullingData(OcclusionCullingData* data) { m_OcclusionCullingData = data; }
    const dynamic_array<PPtr<Renderer>>& GetStaticRenderers() const { return m_StaticRenderers; }
    dynamic_array<PPtr<Renderer>>& GetStaticRenderers() { return m_StaticRenderers; }
    const dynamic_array<PPtr<OcclusionPortal>>& GetPortals() const { return m_Portals; }
    dynamic_array<PPtr<OcclusionPortal>>& GetPortals() { return m_Portals; }
    const TavloGUID& GetSceneGUID() const { return m_SceneGUID; }
    void SetSceneGUID(const TavloGUID& guid) { m_SceneGUID = guid; }

protected:
    void ThreadedCleanup() {}

private:
    PPtr<OcclusionCullingData> m_OcclusionCullingData;
    dynamic_array<PPtr<Renderer>> m_StaticRenderers;
    dynamic_array<PPtr<OcclusionPortal>> m_Portals;
    TavloGUID m_SceneGUID;
};

// The active scene's settings (slot 24); GetOcclusionCullingSettings requires them.
OcclusionCullingSettings& GetOcclusionCullingSettings();
OcclusionCullingSettings* GetOcclusionCullingSettingsPtr();
// The settings of every loaded scene, in the scene manager's order, and the active scene's (slot
// 24) at the end when no loaded scene owns them (a manager made by hand).
void GetLoadedOcclusionCullingSettings(std::vector<const OcclusionCullingSettings*>& settings);
