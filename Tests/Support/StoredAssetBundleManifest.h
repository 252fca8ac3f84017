/*
 * Describes a manifest record through plain structs whose Transfer methods hand their fields to a
 * transfer object, nested from the manifest down to hashes and dependency ids. The tables are
 * vectors, so a test decides the exact order and repetition of their entries.
 */
#pragma once
// The stored form of an asset bundle manifest as a build writes it, for the tests and the fuzz
// harness that make manifest records: tables in any order, keys possibly repeated.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Persistence/Transfer/SerializeHash128.h"
#include "Runtime/Persistence/Transfer/TransferFlags.h"

namespace StoredForms
{
// Stands in for a map under the type name "map" but neither sorts nor rejects duplicates: adding
// keys 7, 3, 7 keeps three items in that order. The aliases, size, begin and end give it the
// outward shape of a container.
template<class Key, class Value>
struct StoredMap
{
    using value_type = std::pair<Key, Value>;
    using iterator = typename std::vector<value_type>::iterator;
    std::vector<value_type> items;
    static const char* GetTypeString() { return "map"; }
    size_t size() const { return items.size(); }
    auto begin() { return items.begin(); }
    auto end() { return items.end(); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(items, kNoTransferFlags);
    }
};

// Like StoredMap, it keeps repeated and unsorted values while naming itself "set".
struct StoredSet
{
    std::vector<int32_t> items;
    static const char* GetTypeString() { return "set"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(items, kNoTransferFlags);
    }
};

struct StoredInfo
{
    Hash128 hash;
    StoredSet dependencies;
    static const char* GetTypeString() { return "AssetBundleInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(hash, "AssetBundleHash");
        transfer.Transfer(dependencies, "AssetBundleDependencies");
    }
};

// The order of the Transfer calls is the order of the fields, so neither it nor the labels can
// change without changing the record.
struct StoredManifest
{
    core::string name = core::string("manifest");
    StoredMap<int32_t, core::string> names;
    StoredSet variants;
    StoredMap<int32_t, StoredInfo> infos;
    static const char* GetTypeString() { return "AssetBundleManifest"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(names, "AssetBundleNames");
        transfer.Transfer(variants, "AssetBundlesWithVariant");
        transfer.Transfer(infos, "AssetBundleInfos");
    }
};

} // namespace StoredForms
