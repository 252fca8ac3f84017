#pragma once
// A material's saved properties: texture environments, floats and colours keyed by property id,
// so setters find their entry without comparing strings; each kind is one vector sorted by id
// (every setter looks its entry up: a tree's walk was a quarter of a set). They are stored by
// property name and
// written sorted by name (strcmp), so the bytes of a stored material do not depend on the order
// in which one run handed out property ids. Main thread.
#include <algorithm>
#include <cstring>
#include <stdexcept>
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
#include "Runtime/Shaders/PropertyNameSearch.h"

class ShaderPropertySheet;
class RemapPPtrTransfer;
class Texture;

// An ordered map from property id to value held as one vector of pairs ascending by id, what a
// std::map offers its users here, with the ids also in a list of their own that a look-up scans as
// a property sheet does (no branch per key, where a tree's walk mispredicted on every set).
// Inserting and erasing move the later entries, and so end any iterator or reference taken
// before. Keys are never written through an iterator.
template<class T>
class SavedPropertyMap
{
public:
    using key_type = Lumivex::FastPropertyName;
    using mapped_type = T;
    using value_type = std::pair<Lumivex::FastPropertyName, T>;
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    iterator begin() { return m_Entries.begin(); }
    iterator end() { return m_Entries.end(); }
    const_iterator begin() const { return m_Entries.begin(); }
    const_iterator end() const { return m_Entries.end(); }
    size_t size() const { return m_Entries.size(); }
    bool empty() const { return m_Entries.empty(); }
    void clear()
    {
        m_Entries.clear();
        m_Keys.clear();
    }

    // The value of the name, or null.
    T* FindValue(key_type name)
    {
        const int at = Lumivex::FindPropertyNameInRange(m_Keys.data(), 0, int(m_Keys.size()), name);
        return at >= 0 ? &m_Entries[size_t(at)].second : nullptr;
    }
    const T* FindValue(key_type name) const { return const_cast<SavedPropertyMap*>(this)->FindValue(name); }
    // The same, trying the position `hint` first (see FindPropertyNameFromHint).
    T* FindValueFromHint(key_type name, uint16_t& hint)
    {
        const int at = Lumivex::FindPropertyNameFromHint(m_Keys.data(), 0, int(m_Keys.size()), name, hint);
        return at >= 0 ? &m_Entries[size_t(at)].second : nullptr;
    }
    // The value at the guess `hint` when it holds the name, else null (with no search).
    T* ValueAtHint(key_type name, uint16_t hint)
    {
        return Lumivex::PropertyNameHintHolds(m_Keys.data(), 0, int(m_Keys.size()), name, hint)
                   ? &m_Entries[hint].second
                   : nullptr;
    }
    iterator find(key_type name)
    {
        const int at = Lumivex::FindPropertyNameInRange(m_Keys.data(), 0, int(m_Keys.size()), name);
        return at >= 0 ? begin() + at : end();
    }
    const_iterator find(key_type name) const { return const_cast<SavedPropertyMap*>(this)->find(name); }
    size_t count(key_type name) const { return FindValue(name) != nullptr ? 1 : 0; }
    T& at(key_type name)
    {
        if (T* value = FindValue(name))
            return *value;
        throw std::out_of_range("no saved property of that name");
    }
    const T& at(key_type name) const { return const_cast<SavedPropertyMap*>(this)->at(name); }
    T& operator[](key_type name) { return emplace(name, T()).first->second; }
    // Adds the entry unless the name has one; the entry and whether it was added.
    std::pair<iterator, bool> emplace(key_type name, const T& value)
    {
        const auto key = std::lower_bound(m_Keys.begin(), m_Keys.end(), name);
        const ptrdiff_t at = key - m_Keys.begin();
        if (key != m_Keys.end() && *key == name)
            return {begin() + at, false};
        m_Keys.insert(key, name);
        return {m_Entries.insert(begin() + at, value_type(name, value)), true};
    }
    template<class Iterator>
    void insert(Iterator first, Iterator last)
    {
        for (; first != last; ++first)
            emplace(first->first, first->second);
    }
    size_t erase(key_type name)
    {
        const iterator it = find(name);
        if (it == end())
            return 0;
        erase(it);
        return 1;
    }
    iterator erase(const_iterator it)
    {
        m_Keys.erase(m_Keys.begin() + (it - m_Entries.cbegin()));
        return m_Entries.erase(it);
    }
    bool operator==(const SavedPropertyMap& other) const { return m_Entries == other.m_Entries; }
    // Becomes the entries in any order, the first of a repeated name winning: one sort, where
    // inserting a long stored list one by one would move the vector once per element.
    void AssignFirstOfEach(std::vector<value_type>&& entries)
    {
        std::stable_sort(entries.begin(), entries.end(),
                         [](const value_type& a, const value_type& b) { return a.first.index < b.first.index; });
        entries.erase(std::unique(entries.begin(), entries.end(),
                                  [](const value_type& a, const value_type& b) { return a.first == b.first; }),
                      entries.end());
        m_Entries = std::move(entries);
        m_Keys.resize(m_Entries.size());
        for (size_t i = 0; i < m_Entries.size(); ++i)
            m_Keys[i] = m_Entries[i].first;
    }

private:
    std::vector<value_type> m_Entries;
    std::vector<Lumivex::FastPropertyName> m_Keys;
};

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

    using TexEnvMap = SavedPropertyMap<TavloTexEnv>;
    using FloatMap = SavedPropertyMap<float>;
    using ColorMap = SavedPropertyMap<ColorRGBAf>;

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

    SavedPropertyMap<T>* target;
    std::vector<Entry> sorted;
    // What a reader has read, in stored order; the target takes it once the map is read.
    std::vector<std::pair<Lumivex::FastPropertyName, T>> read;

    auto begin() { return sorted.begin(); }
    auto end() { return sorted.end(); }
    size_t size() const { return target->size(); }
    void clear()
    {
        target->clear();
        read.clear();
    }
    void insert(Entry&& entry)
    {
        Scratch<T>::id = entry.first.id;
        Scratch<T>::value = entry.second.value;
        // A stored element that never named its property has nowhere to go.
        if (entry.first.id.index >= 0)
            read.emplace_back(entry.first.id, entry.second.value);
    }
};

template<class T, class Less, class TransferFunction>
void TransferSavedMap(SavedPropertyMap<T>& map, const T& start, Less less, const char* name, TransferFunction& transfer)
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
        StoredMap<T> stored{&map, {}, {}};
        if (transfer.IsReading())
        {
            Scratch<T>::id = Lumivex::FastPropertyName();
            Scratch<T>::value = start;
            transfer.Transfer(stored, name);
            if (!stored.read.empty())
                map.AssignFirstOfEach(std::move(stored.read));
            return;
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
