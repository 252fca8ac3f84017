#pragma once
// AssetBundleManager: the process-wide registry of loaded asset bundles. It finds a bundle by
// name (to follow a bundle's dependencies) and by scene, keeps the load-asset operations whose
// objects the unused-asset collection must keep, and expands a list of objects to load with
// everything they need from the bundles they come from, sorted in reading order: scripts first,
// then by file and local identifier.
//
// Thread-safe: registration, unloading, dependency collection and the collection's root query
// may overlap on any threads. One writer-preferring reader-writer lock guards every table;
// a dependency collection holds it shared from start to end, so no bundle it walks can be
// unregistered (and so destroyed) under it. The lock is not re-entrant, and it is taken before
// the object-creation lock and the persistent manager's lock, never after them.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <sparsehash/dense_hash_map>
#include <sparsehash/dense_hash_set>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Core/Containers/vector_map.h"
#include "Runtime/Core/Threads/ReadWriteLock.h"
#include "Runtime/Objects/ConstantString.h"
#include "Runtime/Objects/DenseHashMap.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Persistence/SerializedObjectIdentifier.h"

class AssetBundle;
class AssetBundleLoadAssetOperation;

class AssetBundleManager
{
public:
    struct PreloadData
    {
        int32_t instanceID = 0;
        SerializedObjectIdentifier identifier{0, 0};
        int32_t scriptRank = 0; // -1 for a script
    };
    // Scripts first, then by file index, then by local identifier.
    static bool SortPreloadDataByIdentifier(const PreloadData& a, const PreloadData& b);

    struct HashFunctor
    {
        size_t operator()(const AssetBundleLoadAssetOperation* operation) const
        {
            return size_t(uint64_t(reinterpret_cast<uintptr_t>(operation)) * 0x106689d45497fdb5ull);
        }
    };
    struct ConstantStringLess
    {
        bool operator()(const ConstantString& a, const ConstantString& b) const;
    };
    // 64-bit djb2 over the bytes, each read as a signed char.
    struct SceneHash
    {
        size_t operator()(std::string_view text) const;
    };
    using ScenePath = std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemFile, 16>>;
    using SceneMap = google::dense_hash_map<ScenePath, AssetBundle*, SceneHash>;
    using VisitedSet = google::dense_hash_set<int, InstanceIDHashFunctor, std::equal_to<int>,
                                              dense_hash_allocator<int, kMemTempAlloc>>;

    AssetBundleManager();
    ~AssetBundleManager();
    AssetBundleManager(const AssetBundleManager&) = delete;
    AssetBundleManager& operator=(const AssetBundleManager&) = delete;

    // A bundle that is not a scene bundle replaces any bundle registered under its name; a scene
    // another bundle registered first stays with that bundle (with a warning).
    void RegisterAssetBundle(AssetBundle* bundle);
    // Removes only entries that map to this bundle; null does nothing.
    void UnloadAssetBundle(AssetBundle* bundle);

    void AddAssetBundleLoadAssetOperation(AssetBundleLoadAssetOperation* operation);
    void RemoveAssetBundleLoadAssetOperation(AssetBundleLoadAssetOperation* operation);
    // Appends, ascending and each once, the identifiers that finished load-asset operations hold.
    void CollectPreloadObjectsFromAssetBundleLoadAssetOperations(dynamic_array<int>& instanceIDs);

    // ids: the roots on entry, the sorted identifiers to load on return. Without dependency names
    // the roots are only sorted; otherwise every root not in memory brings in its own preload
    // range from the bundle that lists it, transitively, each identifier once. bundle may be null.
    void CollectPreloadDataDependencies(const AssetBundle* bundle, const std::vector<ConstantString>& dependencies,
                                        bool onlyScripts, dynamic_array<int>& ids);
    // The same for a bundle by reference, with its own dependencies; a bundle no longer in memory
    // leaves ids unchanged with the warning "Asset bundle was already unloaded.".
    void CollectPreloadDataDependencies(PPtr<AssetBundle> bundle, bool onlyScripts, dynamic_array<int>& ids);

    // The steps of the collection; callers hold the lock shared.
    void CollectPreloadDataRecursively(const AssetBundle* bundle, const std::vector<ConstantString>& dependencies,
                                       const dynamic_array<int>& ids, VisitedSet& visited);
    // The bundle whose container lists instanceID (appending its range to out), or null.
    const AssetBundle* CollectPreloadData(int instanceID, const AssetBundle* bundle,
                                          const std::vector<ConstantString>& dependencies, dynamic_array<int>& out);
    void AddPreloadData(int instanceID, dynamic_array<PreloadData>& records, bool onlyScripts);

    // A scene by name or path; both outputs are left alone when none is found. Callers hold the
    // lock at least shared.
    void GetAssetBundleAndScenePathBySceneName(const TavloStr& sceneName, AssetBundle*& bundle,
                                               TavloStr& scenePath) const;
    // The scene's path and the path of its level file inside the bundle's mounted archive.
    bool GetAssetBundleScenePaths(const TavloStr& sceneName, TavloStr& scenePath, TavloStr& levelPath) const;

    ReadWriteLock& GetRegistryLock() const { return m_RegistryLock; }

private:
    void CollectPreloadDataDependenciesLocked(const AssetBundle* bundle,
                                              const std::vector<ConstantString>& dependencies, bool onlyScripts,
                                              dynamic_array<int>& ids);
    const AssetBundle* FindAssetBundleByNameLocked(const ConstantString& name) const;

    vector_map<ConstantString, AssetBundle*, ConstantStringLess> m_AssetBundlesByName;
    google::dense_hash_map<AssetBundleLoadAssetOperation*, bool, HashFunctor> m_LoadAssetOperations;
    // Read without the lock to skip the root query when no operation exists.
    std::atomic<size_t> m_LoadAssetOperationCount{0};
    SceneMap m_ScenePathToAssetBundle;
    SceneMap m_SceneNameToAssetBundle;
    mutable ReadWriteLock m_RegistryLock;
};

AssetBundleManager& GetAssetBundleManager();
