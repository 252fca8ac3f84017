#pragma once
// Loads assets out of a loaded bundle in the background: the entries of one path or name (every
// entry for an empty name) whose stored class maps to the requested managed type, the first match
// only or every match with its sub-assets. Script-backed entries (MonoBehaviour) are chosen too
// and filtered by their wrapper's class when the assets are handed out. The loading thread reads
// the objects and their dependencies; the main thread integrates them a few per frame. Asking for
// the assets before the operation is done loads them at once; the operation still runs later.
//
// While it lives the operation is registered with the bundle registry, which hands the preload
// identifiers of finished operations to the unused-asset collection as roots.
//
// Threads: construction, the asset queries and ForceLoadAssets on the main thread; Perform on
// the loading thread. Only Perform writes the identifier lists once the operation exists, under
// m_ListsLock; other threads copy them under that lock, and the collection reads them only from
// finished operations.
#include <string>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Objects/ConstantString.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Player/AssetBundle.h"
#include "Runtime/Player/LoadOperation.h"

class AssetBundleLoadAssetOperation : public LoadOperation
{
public:
    // The caller owns the creator's reference.
    static AssetBundleLoadAssetOperation* LoadAsset(AssetBundle& bundle, const std::string& name, MonoObject* type,
                                                    bool withSubAssets);
    AssetBundleLoadAssetOperation(AssetBundle& bundle, const std::string& name, MonoObject* type,
                                  bool withSubAssets);
    ~AssetBundleLoadAssetOperation() override;

    bool GetAllowSceneActivation() override { return true; }
    void SetAllowSceneActivation(bool) override {}
    void SetFinalTiming(float, float, float, float) override {}
    void Perform() override;
    bool MustCompleteNextFrame() override { return false; }
    bool GetAllowParallelExecution() override { return true; }

    // The first loaded asset that matches, or null.
    Object* GetLoadedAsset();
    void GetAllLoadedAssets(dynamic_array<Object*>& out) { GetLoadedAssets(out, false); }
    void GetLoadedAssets(dynamic_array<Object*>& out, bool firstOnly);
    // Reads every object the request needs now, on the calling thread.
    void ForceLoadAssets();
    // Loading thread: expands both lists with their dependencies and copies the expanded preload
    // identifiers into out.
    void CollectFullPreloadDataDependencies(dynamic_array<int>& out);

    // Appends the main asset's preload range; the main asset's identifier (0 for none).
    static int PrepareMainAssetPreloadList(const AssetBundle& bundle, dynamic_array<int>& out);

    // For the registry's root query, on finished operations only.
    const dynamic_array<int>& GetPreloadIDs() const { return m_PreloadIDs; }
    const dynamic_array<int>& GetLoadedPreloadIDs() const { return m_LoadedPreloadIDs; }
    const AssetBundle::AssetMap& GetAssetsToReturn() const { return m_AssetsToReturn; }

private:
    void PreparePreloadAssets(bool withSubAssets);
    MonoObject* GetType() const;
    // Copies of both lists, taken under the lock.
    void CopyLists(dynamic_array<int>& preload, dynamic_array<int>& loaded);

    PPtr<AssetBundle> m_AssetBundle;
    ConstantString m_AssetBundleName;
    std::string m_AssetName;
    // A strong handle keeps the requested type alive (and in place) while the operation lives.
    ScriptingGCHandle m_Type = kInvalidScriptingGCHandle;
    AssetBundle::AssetMap m_AssetsToReturn;
    dynamic_array<int> m_PreloadIDs;
    dynamic_array<int> m_LoadedPreloadIDs;
    Mutex m_ListsLock;
};
