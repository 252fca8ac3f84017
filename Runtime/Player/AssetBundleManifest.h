#pragma once
// AssetBundleManifest: the asset a content build writes beside its asset bundles. It names every
// bundle of the build, marks the variants, and gives each bundle a content hash and the bundles it
// needs, so that a game can fetch and load bundles in dependency order.
//
// Bundles are tied together by an index that is only a key. Names match a query after the query
// is lower-cased (ASCII letters) and its backslashes become slashes, byte for byte, so a name
// stored with capitals is never found. Every list handed back is emptied first and sorted by
// plain bytes ("Zeta" before "alpha").
//
// Main thread only: the hash and dependency queries insert default entries for indices the tables
// lack (as the index operator of the tables does), so queries must not run beside each other or
// beside a transfer of the same manifest.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Containers/vector_map.h"
#include "Runtime/Core/Containers/vector_set.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Objects/NamedObject.h"

class AssetBundleManifest : public NamedObject
{
    TAVLO_DECLARE_OBJECT(AssetBundleManifest, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    using IndexSet = vector_set<int32_t>;

    struct AssetBundleInfo
    {
        Hash128 AssetBundleHash;
        IndexSet AssetBundleDependencies;

        static const char* GetTypeString() { return "AssetBundleInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    using InfoMap = vector_map<int32_t, AssetBundleInfo>;
    using NameMap = vector_map<int32_t, ConstantString>;

    AssetBundleManifest(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ~AssetBundleManifest() override { ThreadedCleanup(); }

    void GetAllAssetBundles(std::vector<TavloStr>& result) const;
    void GetAllAssetBundlesWithVariant(std::vector<TavloStr>& result);
    // The zero hash, with a warning, for a name the manifest does not hold.
    Hash128 GetAssetBundleHash(const TavloStr& name);
    // The index of the lowest-indexed bundle of that name; -1 when none.
    int32_t GetAssetBundleIndex(const TavloStr& name) const;
    // Empty, without a message, for a name the manifest does not hold.
    void CollectDirectDependencies(const TavloStr& name, std::vector<TavloStr>& result);
    // Every bundle reached through dependencies, each once, the bundle itself left out.
    void CollectAllDependencies(const TavloStr& name, std::vector<TavloStr>& result);
    // Adds the dependencies of index to visited, depth first; inserts no info entry.
    void CollectAllDependenciesRecursively(int32_t index, IndexSet& visited) const;

    // Stored form: the name, then AssetBundleNames, AssetBundlesWithVariant, AssetBundleInfos.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The tables, for the build's writer and for tests.
    InfoMap& GetAssetBundleInfos() { return m_AssetBundleInfos; }
    NameMap& GetAssetBundleNames() { return m_AssetBundleNames; }
    IndexSet& GetAssetBundlesWithVariant() { return m_AssetBundlesWithVariant; }

protected:
    void ThreadedCleanup() {}

private:
    // Appends the names of the indices, inserting an empty name for an index without one, then
    // sorts the list.
    template<class Indices>
    void AppendNamesSorted(const Indices& indices, std::vector<TavloStr>& result);

    InfoMap m_AssetBundleInfos;
    NameMap m_AssetBundleNames;
    IndexSet m_AssetBundlesWithVariant;
};
