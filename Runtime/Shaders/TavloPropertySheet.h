#pragma once
// A material's saved properties: texture environments, floats and colours keyed by property id,
// so setters find their entry without comparing strings. They are stored by property name and
// written sorted by name (strcmp), so the bytes of a stored material do not depend on the order
// in which one run handed out property ids. Main thread.
#include <algorithm>
#include <cstring>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/TavloStr.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Persistence/Transfer/SerializeTavloStr.h"
#include "Runtime/Persistence/Transfer/SerializeTraits.h"
#include "Runtime/Persistence/Transfer/StreamedBinarySwap.h"
#include "Runtime/Shaders/FastPropertyName.h"

class ShaderPropertySheet;
class RemapPPtrTransfer;
class Texture;

class TavloPropertySheet
{
public:
    using FastPropertyName = Lumivex::FastPropertyName;

    struct TavloTexEnv
    {
        Vector2f m_Scale{1.0f, 1.0f};
        Vector2f m_Offset{0.0f, 0.0f};
        int m_Texture = 0; // instance identifier; 0 = none

        TavloTexEnv() = default;

        static const char* GetTypeString() { return "TavloTexEnv"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TransferInstanceIDReference(m_Texture, transfer);
            transfer.Transfer(m_Scale, "m_Scale");
            transfer.Transfer(m_Offset, "m_Offset");
        }
        bool operator==(const TavloTexEnv& o) const
        {
            return m_Scale.x == o.m_Scale.x && m_Scale.y == o.m_Scale.y && m_Offset.x == o.m_Offset.x &&
                   m_Offset.y == o.m_Offset.y && m_Texture == o.m_Texture;
        }
    };

    using TexEnvMap = std::map<FastPropertyName, TavloTexEnv>;
    using FloatMap = std::map<FastPropertyName, float>;
    using ColorMap = std::map<FastPropertyName, ColorRGBAf>;

    TexEnvMap m_TexEnvs;
    FloatMap m_Floats;
    ColorMap m_Colors;

    // Adds every float, colour (vectors that are not texture companions) and texture property of
    // the sheet that these lack; textures get the sheet's placement and no texture. Existing
    // entries are kept. True when anything was added.
    bool AddNewLumivexProps(const ShaderPropertySheet& sheet);
    // Writes the saved values into the sheet for the properties it defines with the same kind.
    void AssignDefinedPropertiesTo(ShaderPropertySheet& sheet) const;
    // Adds the other sheet's entries that these lack; existing entries keep their values.
    void AddNewSerializedProps(const TavloPropertySheet& other);
    void Clear()
    {
        m_TexEnvs.clear();
        m_Floats.clear();
        m_Colors.clear();
    }

    static const char* GetTypeString() { return "TavloPropertySheet"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

using TavloTexEnvEntry = std::pair<Lumivex::FastPropertyName, TavloPropertySheet::TavloTexEnv>;
using TavloFloatEntry = std::pair<Lumivex::FastPropertyName, float>;
using TavloColorEntry = std::pair<Lumivex::FastPropertyName, ColorRGBAf>;

bool SortTexByName(const TavloTexEnvEntry& a, const TavloTexEnvEntry& b);
bool SortFloatByName(const TavloFloatEntry& a, const TavloFloatEntry& b);
bool SortColorByName(const TavloColorEntry& a, const TavloColorEntry& b);
void TavloPropertySheet_MakeSortedTexEnvs(const TavloPropertySheet::TexEnvMap& map, std::vector<TavloTexEnvEntry>& out);
void TavloPropertySheet_MakeSortedFloats(const TavloPropertySheet::FloatMap& map, std::vector<TavloFloatEntry>& out);
void TavloPropertySheet_MakeSortedColors(const TavloPropertySheet::ColorMap& map, std::vector<TavloColorEntry>& out);

namespace TavloPropertySheetDetail
{
// The scratch pair of one reading thread, per value type.
template<class T>
struct Scratch
{
    static thread_local Lumivex::FastPropertyName id;
    static thread_local T value;
};
template<class T>
thread_local Lumivex::FastPropertyName Scratch<T>::id;
template<class T>
thread_local T Scratch<T>::value;

// A property id stored as its name: a record "FastPropertyName" holding the string "name". A
// reader starts from the scratch id and keeps it when the stored element has no "name".
template<class T>
struct StoredName
{
    Lumivex::FastPropertyName id = Scratch<T>::id;

    StoredName() = default;
    explicit StoredName(Lumivex::FastPropertyName name) : id(name) {}

    static const char* GetTypeString() { return "FastPropertyName"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TavloStr text;
        if (!transfer.IsReading() && id.IsValid())
            text = id.GetName();
        transfer.Transfer(text, "name");
        if (!transfer.IsReading())
            return;
        if constexpr (requires { transfer.LastFieldWasRead(); })
        {
            if (!transfer.LastFieldWasRead())
                return;
        }
        id.Init(text.c_str());
    }
};

// A stored value that a reader starts from the scratch value.
template<class T>
struct StoredValue
{
    T value = Scratch<T>::value;

    StoredValue() = default;
    explicit StoredValue(const T& v) : value(v) {}
};

template<class T>
constexpr size_t kStoredValueBytes = sizeof(T) == sizeof(TavloPropertySheet::TavloTexEnv) ? 28 : sizeof(T);

// A saved map as the transfers see it: writers walk it sorted by name; readers empty the target
// and insert element by element, the first of a repeated name winning. Elements are read into one
// scratch pair set up once (no id, the start value) and not reset between elements, so a field
// missing from one element keeps the value the previous element gave it.
template<class T>
struct StoredMap
{
    using key_type = StoredName<T>;
    using mapped_type = StoredValue<T>;
    using Entry = std::pair<StoredName<T>, StoredValue<T>>;

    std::map<Lumivex::FastPropertyName, T>* target;
    std::vector<Entry> sorted;

    auto begin() { return sorted.begin(); }
    auto end() { return sorted.end(); }
    size_t size() const { return target->size(); }
    void clear() { target->clear(); }
    void insert(Entry&& entry)
    {
        Scratch<T>::id = entry.first.id;
        Scratch<T>::value = entry.second.value;
        // A stored element that never named its property has nowhere to go.
        if (entry.first.id.index >= 0)
            target->emplace(entry.first.id, entry.second.value);
    }
};

template<class T, class Less, class TransferFunction>
void TransferSavedMap(std::map<Lumivex::FastPropertyName, T>& map, const T& start, Less less, const char* name,
                      TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        // Only texture environments hold references; visited in ascending property id.
        if constexpr (std::is_same_v<T, TavloPropertySheet::TavloTexEnv>)
            for (auto& entry : map)
                transfer.Transfer(entry.second, "second");
        (void)name;
        (void)less;
        (void)start;
    }
    else
    {
        StoredMap<T> stored{&map, {}};
        if (transfer.IsReading())
        {
            Scratch<T>::id = Lumivex::FastPropertyName();
            Scratch<T>::value = start;
        }
        else
        {
            std::vector<std::pair<Lumivex::FastPropertyName, T>> entries(map.begin(), map.end());
            std::sort(entries.begin(), entries.end(), less);
            stored.sorted.reserve(entries.size());
            for (const auto& entry : entries)
                stored.sorted.emplace_back(StoredName<T>(entry.first), StoredValue<T>(entry.second));
        }
        transfer.Transfer(stored, name);
    }
}
} // namespace TavloPropertySheetDetail

template<class T>
struct SerializeTraits<TavloPropertySheetDetail::StoredValue<T>>
{
    static const char* GetTypeString() { return SerializeTraits<T>::GetTypeString(); }
    static constexpr bool IsBasicType() { return SerializeTraits<T>::IsBasicType(); }
    template<class TransferFunction>
    static void Transfer(TavloPropertySheetDetail::StoredValue<T>& data, TransferFunction& transfer)
    {
        SerializeTraits<T>::Transfer(data.value, transfer);
    }
};

template<class T>
struct SerializeTraits<TavloPropertySheetDetail::StoredMap<T>>
{
    static const char* GetTypeString() { return "map"; }
    static constexpr bool IsBasicType() { return false; }
    template<class TransferFunction>
    static void Transfer(TavloPropertySheetDetail::StoredMap<T>& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data, kNoTransferFlags);
    }
};

template<class T>
struct MinimumStreamedSize<std::pair<TavloPropertySheetDetail::StoredName<T>, TavloPropertySheetDetail::StoredValue<T>>>
{
    // The name's length word and the value.
    static constexpr size_t value = 4 + TavloPropertySheetDetail::kStoredValueBytes<T>;
};

template<class TransferFunction>
void TavloPropertySheet::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TavloPropertySheetDetail::TransferSavedMap(m_TexEnvs, TavloTexEnv(), &SortTexByName, "m_TexEnvs", transfer);
    TavloPropertySheetDetail::TransferSavedMap(m_Floats, 0.0f, &SortFloatByName, "m_Floats", transfer);
    // Colours start from zero: an element without its value reads as (0, 0, 0, 0).
    TavloPropertySheetDetail::TransferSavedMap(m_Colors, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), &SortColorByName,
                                               "m_Colors", transfer);
}
