#pragma once
// AssetBundle: the table of contents of a loaded bundle archive. It maps asset paths (stored in
// lower case) to the assets and to their ranges in the preload table, the objects that must be
// read before an asset; a second map keyed by bare file name and an instance-identifier lookup
// are rebuilt from the path map after every transfer.
//
// Threads: written only by its transfers and, before it is registered, by the bundle load that
// attaches the archive; afterwards every call only reads. GetPreloadData runs during dependency
// collection on any thread while the bundle registry is held shared; the path lookups run on the
// main thread. Nothing here logs: unknown paths give empty ranges, unknown assets false or null.
//
// Stored ranges are outside input: every read of the preload table goes through
// ClipPreloadRange, so a range that reaches outside the table reads only the part inside it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Objects/ConstantString.h"
#include "Runtime/Objects/DenseHashMap.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"

class ArchiveStorageReader;

class AssetBundle : public NamedObject
{
    TAVLO_DECLARE_OBJECT(AssetBundle, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr const char* kAssetBundleRootPath = "archive:/";
    // Hide flags every bundle object carries (bits 0, 2, 3, 4 and 5).
    static constexpr int kAssetBundleHideFlags = 61;

    struct AssetInfo
    {
        int32_t preloadIndex = 0;
        int32_t preloadSize = 0;
        PPtr<Object> asset;

        static const char* GetTypeString() { return "AssetInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(preloadIndex, "preloadIndex");
            transfer.Transfer(preloadSize, "preloadSize");
            transfer.Transfer(asset, "asset");
        }
    };

    // Keys ordered byte for byte (a prefix first); equal keys keep their insertion order.
    using AssetMap = std::multimap<TavloStr, AssetInfo, std::less<TavloStr>,
                                   stl_allocator<std::pair<const TavloStr, AssetInfo>, kMemSTL, 16>>;
    using range = std::pair<AssetMap::const_iterator, AssetMap::const_iterator>;
    using LookupTable = labelled_dense_hash_map<int, const AssetInfo*, InstanceIDHashFunctor, std::equal_to<int>, kMemSTL>;

    AssetBundle(MemLabelIdentifier label, ObjectCreationMode mode);
    ~AssetBundle() override;

    bool ShouldIgnoreInGarbageDependencyTracking() override { return true; }

    // Entries of a path in any letter case and with either separator; a bare name (no "/")
    // matches file names without extension, and a bare name with an extension falls back to the
    // first file of that name in path order. Empty when nothing matches.
    range GetPathRange(const std::string& path) const;
    range GetAll() const { return range(m_Container.begin(), m_Container.end()); }
    // The first object of the path's entries of class classID or a class derived from it, read
    // from its file when it is not in memory; null when none.
    Object* GetImpl(int classID, const std::string& path) const;
    // True when instanceID is a container asset: its preload range (clipped to the table) is
    // then appended to out. The first entry in path order owns an asset listed twice.
    bool GetPreloadData(int instanceID, dynamic_array<int>& out) const;
    // Appends the instance identifiers of the part of info's range that lies inside the table.
    void AppendPreloadRange(const AssetInfo& info, dynamic_array<int>& out) const;
    // [begin, end) of the part of the range inside a table of tableSize entries: empty for a
    // negative index or size, cut at the end of the table.
    static std::pair<size_t, size_t> ClipPreloadRange(const AssetInfo& info, size_t tableSize);

    void BuildLookupAndNameContainerFromPathContainer();
    // One console line "- <path>" per container key, in map order.
    void DebugPrintContents() const;

    // Stored form (version 3): the name, m_PreloadTable, m_Container, m_MainAsset,
    // m_RuntimeCompatibility, m_AssetBundleName, m_Dependencies, m_IsStreamedSceneAssetBundle.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Read by the registry, the loaders and the unload; the archive fields are set by the bundle
    // load once, before registration.
    uint32_t m_RuntimeCompatibility = 1;
    AssetInfo m_MainAsset;
    dynamic_array<PPtr<Object>> m_PreloadTable;
    AssetMap m_Container;
    AssetMap m_NameContainer;
    LookupTable m_Lookup;
    ArchiveStorageReader* m_ArchiveStorage = nullptr; // one reference held
    std::string m_ArchiveFolder;
    bool m_ArchiveFolderIsCached = false;
    ConstantString m_AssetBundleName;
    std::vector<ConstantString> m_Dependencies;
    bool m_IsStreamedSceneAssetBundle = false;

private:
    void ThreadedCleanup() {}
    void ResetLookup();
};
