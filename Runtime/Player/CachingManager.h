#pragma once
// The caching manager, as far as unloading bundles needs it: told when a bundle read from a
// download-cache folder is unloaded. The download cache keeps no per-folder state yet, so the
// notice changes nothing. Main thread.
#include <string>

class CachingManager
{
public:
    void DidUnloadAssetBundle(const std::string& cacheFolder);
};

CachingManager& GetCachingManager();
