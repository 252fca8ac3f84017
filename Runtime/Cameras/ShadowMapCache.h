#pragma once
// The shadow maps one camera render keeps for the later loops of the same render, owned by the
// camera: per light (by its instance identifier) the map and the values a receiving pass needs, so
// that a second use of the light takes the map instead of rendering it again. Cleared (maps handed
// back to the render buffer manager) after each render; destroyed with the camera. Main thread.
#include <cstdint>
#include <map>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"

class RenderTexture;

struct ShadowCachingData
{
    RenderTexture* shadowMap = nullptr;
    Matrix4x4f worldToShadow[4];
    float splitDistances[5] = {};
    Vector4f splitSpheres[4];
    int cascadeCount = 0;
};

class ShadowMapCache
{
public:
    ShadowMapCache() = default;
    // Drops the entries without releasing their maps.
    ~ShadowMapCache() = default;
    ShadowMapCache(const ShadowMapCache&) = delete;
    ShadowMapCache& operator=(const ShadowMapCache&) = delete;

    void BeginRender() { ++m_RenderCount; }
    int GetRenderCount() const { return m_RenderCount; }

    // The light's entry, or null.
    const ShadowCachingData* Find(int lightInstanceID) const;
    // Stores a copy; an entry already stored for the light stays as it is (false).
    bool Store(const ShadowCachingData& data, int lightInstanceID);
    // Releases every entry's map (in identifier order) to the render buffer manager and empties the
    // cache.
    void Clear();
    size_t GetEntryCount() const { return m_Entries.size(); }

private:
    int m_RenderCount = 0;
    std::map<int, ShadowCachingData> m_Entries;
};

ShadowMapCache* CreateShadowMapCache();
// Null does nothing; maps still cached are not released.
void DestroyShadowMapCache(ShadowMapCache* cache);
void ClearShadowMapCache(ShadowMapCache& cache);
ShadowCachingData* FindShadowMapInCache(ShadowMapCache& cache, int lightInstanceID);
void StoreShadowMapInCache(ShadowMapCache& cache, const ShadowCachingData& data, int lightInstanceID);
