#pragma once
// The stored forms the bundle tests write by hand: a reference (file index and local identifier,
// or an instance identifier in m_FileID for transfers that read no serialized file), a container
// entry of a bundle, the bundle object itself and a text asset.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/Containers/TavloStr.h"

struct StoredReference
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    static const char* GetTypeString() { return "PPtr<Object>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(fileID, "m_FileID");
        transfer.Transfer(pathID, "m_PathID");
    }
};

struct StoredAssetInfo
{
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    StoredReference asset;
    static const char* GetTypeString() { return "AssetInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(preloadIndex, "preloadIndex");
        transfer.Transfer(preloadSize, "preloadSize");
        transfer.Transfer(asset, "asset");
    }
};

// The bundle object as the player stores it (version 3, its fields in stored order, ending
// aligned); each writer fills in its names, preload table and container.
struct StoredAssetBundle
{
    core::string name;
    std::vector<StoredReference> preloadTable;
    std::map<core::string, StoredAssetInfo> container;
    StoredAssetInfo mainAsset;
    uint32_t runtimeCompatibility = 1;
    core::string bundleName;
    std::vector<core::string> dependencies;
    bool streamedScenes = false;
    static const char* GetTypeString() { return "AssetBundle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(3);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(preloadTable, "m_PreloadTable");
        transfer.Transfer(container, "m_Container");
        transfer.Transfer(mainAsset, "m_MainAsset");
        transfer.Transfer(runtimeCompatibility, "m_RuntimeCompatibility");
        transfer.Transfer(bundleName, "m_AssetBundleName");
        transfer.Transfer(dependencies, "m_Dependencies");
        transfer.Transfer(streamedScenes, "m_IsStreamedSceneAssetBundle");
        transfer.Align();
    }
};

// A bundle named `name` (its object's and its bundle name) of one asset, local identifier 2 of its
// file: the asset is preloaded, is the main asset and stands in the container under `path`.
inline StoredAssetBundle StoredOneAssetBundle(const char* name, const char* path)
{
    StoredAssetBundle bundle;
    bundle.name = core::string(name);
    bundle.bundleName = bundle.name;
    bundle.preloadTable = {{0, 2}};
    bundle.container = {{core::string(path), {0, 1, {0, 2}}}};
    bundle.mainAsset = {0, 1, {0, 2}};
    return bundle;
}

// A text asset: its name, its text and the path it was made from (empty in a bundle).
struct StoredTextAsset
{
    core::string name;
    core::string script;
    core::string pathName;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(script, "m_Script");
        transfer.Transfer(pathName, "m_PathName");
    }
};
