#pragma once
// AssetBundleManager: the process-wide registry of the loaded asset bundles. No bundle can be
// loaded yet, so the registry is empty: a dependency collection leaves its identifiers as they are
// and no scene lives in a bundle.
#include <vector>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ConstantString.h"

class AssetBundle;

class AssetBundleManager
{
public:
    // ids holds the root identifiers on entry and the identifiers to load on return. bundle may
    // be null (a scene's preload table).
    void CollectPreloadDataDependencies(const AssetBundle* bundle, const std::vector<ConstantString>& dependencies,
                                        bool onlyScripts, dynamic_array<int>& ids);
    // The scene's path and the path of its level file inside a loaded bundle's archive.
    bool GetAssetBundleScenePaths(const TavloStr& sceneNameOrPath, TavloStr& scenePath, TavloStr& levelPath) const;
};

AssetBundleManager& GetAssetBundleManager();
