#include "Runtime/Player/AssetBundleManager.h"

void AssetBundleManager::CollectPreloadDataDependencies(const AssetBundle*, const std::vector<ConstantString>&, bool,
                                                        dynamic_array<int>&)
{
    // No bundle is registered: nothing to add.
}

bool AssetBundleManager::GetAssetBundleScenePaths(const TavloStr&, TavloStr&, TavloStr&) const
{
    return false;
}

AssetBundleManager& GetAssetBundleManager()
{
    static AssetBundleManager s_Manager;
    return s_Manager;
}
