#pragma once
// The baked occlusion data of one bake and each scene's part in it, as the renderer scene reads
// them to build its static nodes: the tome, the scene table (where each scene's static renderers lie
// in the bake's combined renderer list) and a scene's own settings (its GUID, its data and its static
// renderers by instance identifier).
//
// Least real so far: no stored form, not objects of the type registry; nothing loads them from
// scenes yet, so the renderer scene is handed them.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/TavloGUID.h"
#include "Runtime/Lighting/IUmbra.h"

struct OcclusionScene
{
    int32_t indexRenderers = 0;
    int32_t sizeRenderers = 0;
    int32_t indexPortals = 0;
    int32_t sizePortals = 0;
    TavloGUID scene = {};
};

class OcclusionCullingData
{
public:
    // The first entry of the scene, in stored order; null when none.
    const OcclusionScene* GetScene(const TavloGUID& guid) const
    {
        for (const OcclusionScene& entry : m_Scenes)
            if (entry.scene == guid)
                return &entry;
        return nullptr;
    }
    // The sum of every scene's static renderers.
    uint32_t GetStaticRendererCount() const
    {
        uint32_t count = 0;
        for (const OcclusionScene& entry : m_Scenes)
            count += uint32_t(entry.sizeRenderers);
        return count;
    }
    const Umbra::Tome* GetUmbraTome() const { return m_UmbraTome; }
    // Releases the current tome, then loads one from the bytes through the occlusion module (none
    // for size 0 or without the module).
    void SetUmbraTome(const uint8_t* bytes, int size);
    // Releases the tome. A renderer scene built from it drops its static part first and rebuilds
    // it at the next camera render.
    void Cleanup();

    const Umbra::Tome* m_UmbraTome = nullptr;
    std::vector<OcclusionScene> m_Scenes;
};

class OcclusionCullingSettings
{
public:
    // What log messages about the settings name them by.
    std::string m_Name;
    TavloGUID m_SceneGUID = {};
    const OcclusionCullingData* m_OcclusionCullingData = nullptr;
    // Instance identifiers of the scene's static renderers, in the order of its range.
    std::vector<int> m_StaticRenderers;
    // Instance identifiers of the scene's occlusion portals, in the order of its range.
    std::vector<int> m_Portals;
};
