/*
 * Answers questions about a build's bundles from three tables that share one integer key: the
 * names, the bundle infos and the set of variants. A query by name scans the names for the
 * matching index, reads the info table with it, and turns any indices it gets back into a sorted
 * list of names. The transitive walk works on indices alone and leaves the tables as they are; its
 * caller looks up the names afterwards.
 */
#include "Runtime/Player/AssetBundleManifest.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/SerializeHash128.h"
#include "Runtime/Persistence/Transfer/SerializeVectorMap.h"

TAVLO_IMPLEMENT_CLASS(AssetBundleManifest, "AssetBundleManifest", "", 290, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AssetBundleManifest)

namespace
{
// Works on a copy, so the caller's text is kept: "UI\Icons" gives "ui/icons".
TavloStr NormalizedBundleName(const TavloStr& name)
{
    TavloStr result(name);
    for (char& c : result)
        c = c == '\\' ? '/' : ToLower(c);
    return result;
}

// An entry may have no text; the empty string stands in for it, since neither strcmp nor the
// string constructor may be given null.
const char* TextOf(const ConstantString& text)
{
    return text.c_str() != nullptr ? text.c_str() : "";
}
} // namespace

template<class TransferFunction>
void AssetBundleManifest::AssetBundleInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(AssetBundleHash, "AssetBundleHash");
    transfer.Transfer(AssetBundleDependencies, "AssetBundleDependencies");
}

template<class TransferFunction>
void AssetBundleManifest::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // For the remapping transfer the else branch is discarded at compile time, so the tables'
    // transfer code is not instantiated for it.
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
        return; // no object references
    else
    {
        transfer.Transfer(m_AssetBundleNames, "AssetBundleNames");
        transfer.Transfer(m_AssetBundlesWithVariant, "AssetBundlesWithVariant");
        transfer.Transfer(m_AssetBundleInfos, "AssetBundleInfos");
    }
}

int32_t AssetBundleManifest::GetAssetBundleIndex(const TavloStr& name) const
{
    const TavloStr query = NormalizedBundleName(name);
    for (const auto& entry : m_AssetBundleNames)
        if (strcmp(TextOf(entry.second), query.c_str()) == 0)
            return entry.first;
    return -1;
}

template<class Indices>
void AssetBundleManifest::AppendNamesSorted(const Indices& indices, std::vector<TavloStr>& result)
{
    for (const int32_t index : indices)
        result.emplace_back(TextOf(m_AssetBundleNames.find_or_insert(index)));
    // The whole list is sorted, not just the appended part, so names already in it would be mixed
    // in; the callers here empty it first.
    std::sort(result.begin(), result.end());
}

void AssetBundleManifest::GetAllAssetBundles(std::vector<TavloStr>& result) const
{
    result.clear();
    for (const auto& entry : m_AssetBundleNames)
        result.emplace_back(TextOf(entry.second));
    std::sort(result.begin(), result.end());
}

void AssetBundleManifest::GetAllAssetBundlesWithVariant(std::vector<TavloStr>& result)
{
    result.clear();
    AppendNamesSorted(m_AssetBundlesWithVariant, result);
}

Hash128 AssetBundleManifest::GetAssetBundleHash(const TavloStr& name)
{
    const int32_t index = GetAssetBundleIndex(name);
    if (index == -1)
    {
        const TavloStr text = "AssetBundle with name \"" + name + "\" doesn't exist in the AssetBundleManifest.";
        WarningString(text.c_str());
        return Hash128();
    }
    // A name can be listed while its info is absent. The lookup then adds a default info, and its
    // hash is returned without the warning above.
    return m_AssetBundleInfos.find_or_insert(index).AssetBundleHash;
}

void AssetBundleManifest::CollectDirectDependencies(const TavloStr& name, std::vector<TavloStr>& result)
{
    result.clear();
    const int32_t index = GetAssetBundleIndex(name);
    if (index == -1)
        return;
    // Inserting names leaves the info table, and so this set, where it is.
    AppendNamesSorted(m_AssetBundleInfos.find_or_insert(index).AssetBundleDependencies, result);
}

void AssetBundleManifest::CollectAllDependencies(const TavloStr& name, std::vector<TavloStr>& result)
{
    result.clear();
    const int32_t index = GetAssetBundleIndex(name);
    if (index == -1)
        return;
    IndexSet visited;
    CollectAllDependenciesRecursively(index, visited);
    // A cycle can lead back to the start: if 0 needs 1 and 1 needs 0, the walk leaves {0, 1} and
    // this erase reduces it to {1}.
    visited.erase(index);
    AppendNamesSorted(visited, result);
}

void AssetBundleManifest::CollectAllDependenciesRecursively(int32_t index, IndexSet& visited) const
{
    // An explicit stack: chains come from downloaded data and may be far deeper than the thread's
    // stack. The visited set ends the same as a depth-first recursion leaves it.
    std::vector<int32_t> pending(1, index);
    while (!pending.empty())
    {
        const auto info = m_AssetBundleInfos.find(pending.back());
        pending.pop_back();
        // An index without an info entry stays in the visited set but leads no further.
        if (info == m_AssetBundleInfos.end())
            continue;
        // An index is queued only when it is first inserted, so shared dependencies are expanded
        // once and cycles come to an end.
        for (const int32_t dependency : info->second.AssetBundleDependencies)
            if (visited.insert(dependency).second)
                pending.push_back(dependency);
    }
}
