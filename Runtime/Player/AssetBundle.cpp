/*
 * Serialises a bundle's table of contents and answers lookups by path, file name and instance
 * identifier. m_Container is the master table; m_NameContainer holds copies keyed by file name,
 * and m_Lookup holds pointers to entries inside m_Container, so both must be rebuilt after a
 * change to it. Transfer does this at the end of a read or remap. GetImpl works on the result of
 * GetPathRange, while GetPreloadData goes through m_Lookup to the clipped part of m_PreloadTable.
 */
#include "Runtime/Player/AssetBundle.h"

#include <type_traits>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Objects/ConstantStringSerialize.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/SerializeMultimap.h"
#include "Runtime/Persistence/Transfer/SerializeTavloStr.h"

TAVLO_IMPLEMENT_CLASS(AssetBundle, "AssetBundle", "", 142, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(AssetBundle)

namespace
{
// Instance identifiers the lookup table keeps for itself.
const int kLookupEmptyKey = 0;
const int kLookupDeletedKey = -1;
const size_t kLookupInitialBuckets = 32;

TavloStr LowerAscii(const TavloStr& text)
{
    TavloStr result(text);
    for (char& c : result)
        c = ToLower(c);
    return result;
}

std::string_view LastComponent(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The file name of a path without its extension (a "." in a folder name is no extension).
std::string_view FileNameWithoutExtension(std::string_view path)
{
    const std::string_view name = LastComponent(path);
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// The version-1 layout: assets without preload ranges.
using OldAssetMap =
    std::multimap<TavloStr, PPtr<Object>, std::less<TavloStr>, stl_allocator<std::pair<const TavloStr, PPtr<Object>>, kMemSTL, 16>>;
} // namespace

AssetBundle::AssetBundle(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_PreloadTable(kMemDynamicArray)
{
    // A dense hash map needs its empty key before the first insert, so the reserved keys are set
    // first.
    m_Lookup.set_empty_key(kLookupEmptyKey);
    m_Lookup.set_deleted_key(kLookupDeletedKey);
    m_Lookup.resize(kLookupInitialBuckets);
    SetHideFlags(kAssetBundleHideFlags);
}

AssetBundle::~AssetBundle()
{
    ThreadedCleanup();
}

// Back to the table's starting size, whatever it grew to.
void AssetBundle::ResetLookup()
{
    m_Lookup.clear();
}

template<class TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        // Remapping concerns object references, so only the fields holding them are visited. The
        // identifiers may have changed, which makes the old m_Lookup keys stale and the rebuild
        // necessary.
        transfer.Transfer(m_PreloadTable, "m_PreloadTable");
        transfer.Transfer(m_Container, "m_Container");
        transfer.Transfer(m_MainAsset, "m_MainAsset");
        BuildLookupAndNameContainerFromPathContainer();
        return;
    }
    else
    {
        constexpr bool kSafeRead = std::is_same_v<TransferFunction, SafeBinaryRead>;
        // Cleared first, since the constructor's 1 would otherwise survive when an old layout
        // stores no value.
        if (transfer.IsReading())
            m_RuntimeCompatibility = 0;
        if constexpr (kSafeRead)
        {
            if (transfer.IsOldVersion(1))
            {
                OldAssetMap oldContainer;
                PPtr<Object> oldMainAsset;
                transfer.Transfer(oldContainer, "m_Container");
                transfer.Transfer(oldMainAsset, "m_MainAsset");
                m_Container.clear();
                // Version 1 has no preload ranges. A size of 0 clips to an empty range, so
                // GetPreloadData still returns true for these assets but appends nothing.
                for (const auto& entry : oldContainer)
                    m_Container.emplace(entry.first, AssetInfo{0, 0, entry.second});
                m_MainAsset = AssetInfo{0, 0, oldMainAsset};
                BuildLookupAndNameContainerFromPathContainer();
                return;
            }
        }
        transfer.Transfer(m_PreloadTable, "m_PreloadTable");
        transfer.Transfer(m_Container, "m_Container");
        transfer.Transfer(m_MainAsset, "m_MainAsset");
        // Version 2 stored no compatibility word: such a bundle reads as incompatible.
        bool storesCompatibility = true;
        if constexpr (kSafeRead)
            storesCompatibility = !transfer.IsOldVersion(2);
        if (storesCompatibility)
            transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");
        transfer.Transfer(m_AssetBundleName, "m_AssetBundleName");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
        transfer.Align();
        // Writing transfers rebuild too, so a range taken from GetPathRange may not survive a
        // transfer.
        if constexpr (!std::is_same_v<TransferFunction, GenerateTypeTreeTransfer>)
            BuildLookupAndNameContainerFromPathContainer();
    }
}

void AssetBundle::BuildLookupAndNameContainerFromPathContainer()
{
    m_NameContainer.clear();
    ResetLookup();
    for (const auto& entry : m_Container)
    {
        // Names are not lowered here: the lookup by name relies on the path keys being in lower
        // case already. "assets/ui/icon.png" is filed under "icon".
        const std::string_view name = FileNameWithoutExtension(std::string_view(entry.first.data(), entry.first.size()));
        m_NameContainer.emplace(TavloStr(name.data(), name.size()), entry.second);
        const int id = entry.second.asset.GetInstanceID();
        if (id != kLookupEmptyKey && id != kLookupDeletedKey)
            m_Lookup.insert(std::make_pair(id, &entry.second)); // the first entry keeps an identifier
    }
}

// The iterators may belong to m_Container or to m_NameContainer, so compare them only with each
// other, not with m_Container.end(). "UI\Icon.PNG" becomes "ui/icon.png" and, having a slash, is
// matched by full path only.
AssetBundle::range AssetBundle::GetPathRange(const std::string& path) const
{
    TavloStr query(path.data(), path.size());
    for (char& c : query)
        if (c == '\\')
            c = '/';
    const TavloStr lowered = LowerAscii(query);
    range found = m_Container.equal_range(lowered);
    if (found.first != found.second)
        return found;
    if (lowered.find('/') != TavloStr::npos)
        return range(m_Container.end(), m_Container.end());

    // A bare name with a dot is tried here first: "icon.png" finds a file "icon.png.txt" before
    // the scan below looks for "icon.png" itself.
    found = m_NameContainer.equal_range(lowered);
    if (found.first != found.second)
        return found;

    const std::string_view loweredView(lowered.data(), lowered.size());
    // The order of the two tests matters: an empty path has no dot and returns before back() is
    // evaluated.
    if (LastComponent(loweredView).find('.') == std::string_view::npos || loweredView.back() == '.')
        return range(m_Container.end(), m_Container.end());
    for (const auto& entry : m_Container)
    {
        const std::string_view last = LastComponent(std::string_view(entry.first.data(), entry.first.size()));
        // The match is widened to its full path, so several entries of that one path come back
        // together, while a file of the same name in another folder does not.
        if (last.size() == query.size() && StrICmp(std::string(last).c_str(), query.c_str()) == 0)
            return m_Container.equal_range(LowerAscii(entry.first));
    }
    return range(m_Container.end(), m_Container.end());
}

Object* AssetBundle::GetImpl(int classID, const std::string& path) const
{
    const Tavlo::Type* wanted = Tavlo::Type::FindTypeByPersistentTypeID(classID);
    if (wanted == nullptr)
        return nullptr;
    const range found = GetPathRange(path);
    for (auto it = found.first; it != found.second; ++it)
    {
        const int id = it->second.asset.GetInstanceID();
        if (id == 0)
            continue;
        // The type is checked on the object in memory, so an entry of the wrong type may be read
        // from its file before it is passed over.
        Object* object = Object::IDToPointer(id);
        if (object == nullptr)
            object = ReadObjectFromPersistentManager(id);
        if (object != nullptr && object->GetType() != nullptr && object->GetType()->IsDerivedFrom(wanted))
            return object;
    }
    return nullptr;
}

std::pair<size_t, size_t> AssetBundle::ClipPreloadRange(const AssetInfo& info, size_t tableSize)
{
    // The signs are tested before the casts, because -1 as size_t would be a huge index. The size
    // is compared with what is left before it is added, so the end stays inside the table: with 10
    // entries, index 8 and size 5 give [8, 10).
    if (info.preloadIndex < 0 || info.preloadSize <= 0 || size_t(info.preloadIndex) >= tableSize)
        return {0, 0};
    const size_t begin = size_t(info.preloadIndex);
    const size_t available = tableSize - begin;
    return {begin, begin + (size_t(info.preloadSize) < available ? size_t(info.preloadSize) : available)};
}

void AssetBundle::AppendPreloadRange(const AssetInfo& info, dynamic_array<int>& out) const
{
    const std::pair<size_t, size_t> clipped = ClipPreloadRange(info, m_PreloadTable.size());
    for (size_t i = clipped.first; i < clipped.second; ++i)
        out.push_back(m_PreloadTable[i].GetInstanceID());
}

bool AssetBundle::GetPreloadData(int instanceID, dynamic_array<int>& out) const
{
    // The reserved keys must not be passed to find(), and the rebuild does not store them.
    if (instanceID == kLookupEmptyKey || instanceID == kLookupDeletedKey)
        return false;
    const auto found = m_Lookup.find(instanceID);
    if (found == m_Lookup.end())
        return false;
    AppendPreloadRange(*found->second, out);
    return true;
}

void AssetBundle::DebugPrintContents() const
{
    for (const auto& entry : m_Container)
        printf_console("- %s\n", entry.first.c_str());
}
