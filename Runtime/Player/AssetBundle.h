#pragma once
// AssetBundle: a loaded bundle of assets. Only the root under which bundles' files are reached
// ("archive:/" + the bundle's mount prefix + the node path) exists so far.
class AssetBundle
{
public:
    static constexpr const char* kAssetBundleRootPath = "archive:/";
};
