#include "Runtime/Player/CachingManager.h"

void CachingManager::DidUnloadAssetBundle(const std::string&)
{
    // No cache entry is locked by a loaded bundle yet.
}

CachingManager& GetCachingManager()
{
    static CachingManager s_CachingManager;
    return s_CachingManager;
}
