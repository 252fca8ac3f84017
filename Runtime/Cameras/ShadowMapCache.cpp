/*
 * Keeps one record per light in an ordered map and hands the maps back to the buffer manager on
 * Clear; the free functions forward to the class.
 */
#include "Runtime/Cameras/ShadowMapCache.h"

#include "Runtime/Textures/RenderBufferManager.h"

const ShadowCachingData* ShadowMapCache::Find(int lightInstanceID) const
{
    const auto found = m_Entries.find(lightInstanceID);
    return found != m_Entries.end() ? &found->second : nullptr;
}

bool ShadowMapCache::Store(const ShadowCachingData& data, int lightInstanceID)
{
    // An existing key makes emplace do nothing, so the first map stored for a light is kept until
    // Clear.
    return m_Entries.emplace(lightInstanceID, data).second;
}

void ShadowMapCache::Clear()
{
    RenderBufferManager* buffers = GetRenderBufferManagerPtr();
    for (auto& entry : m_Entries)
        if (entry.second.shadowMap != nullptr && buffers != nullptr)
            buffers->ReleaseTempBuffer(entry.second.shadowMap);
    m_Entries.clear();
}

ShadowMapCache* CreateShadowMapCache()
{
    return new ShadowMapCache();
}

void DestroyShadowMapCache(ShadowMapCache* cache)
{
    delete cache;
}

void ClearShadowMapCache(ShadowMapCache& cache)
{
    cache.Clear();
}

ShadowCachingData* FindShadowMapInCache(ShadowMapCache& cache, int lightInstanceID)
{
    // The cast is sound because the cache itself is not const. The pointer holds until the cache
    // is cleared or destroyed.
    return const_cast<ShadowCachingData*>(cache.Find(lightInstanceID));
}

void StoreShadowMapInCache(ShadowMapCache& cache, const ShadowCachingData& data, int lightInstanceID)
{
    cache.Store(data, lightInstanceID);
}
