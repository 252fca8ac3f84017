#pragma once
// The GI runtime's sets keyed by 128-bit content hashes (systems and probe sets in the kit, lights
// sent to it, the sets the loaded scenes want) and the difference of two of them, so that only what
// changed is sent to the kit. A SortedHashArray sorts and drops duplicate keys lazily, at the first
// read after a change, and caches a combined hash of its keys, so an unchanged set compares in two
// 128-bit tests. Keys order as two unsigned 64-bit words, bytes 0-7 first. Reads are const but may
// sort: an array is never shared between threads (main thread only).
#include <algorithm>
#include <cstdint>
#include <utility>

#include "Kits/Enlighten/GeoCore.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Containers/stl_allocator.h"
#include "Runtime/Core/Containers/vector_set.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Hashing/SpookyV2.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

// A system in the kit: its hash and its kit guid.
struct LoadedSystemData
{
    Hash128 hash;
    Geo::GeoGuid guid;
};

// A probe set in the kit: its hash and its kit guid.
struct LoadedProbeSetData
{
    Hash128 hash;
    Geo::GeoGuid guid;
};

// A light sent to the kit: its content hash and the Light's instance id.
struct LightData
{
    Hash128 hash;
    int32_t instanceID = 0;
};

// A Hash128 is its own key; the other records carry theirs first.
struct DefaultHashFunctor
{
    const Hash128& operator()(const Hash128& record) const { return record; }
    template<class Record>
    const Hash128& operator()(const Record& record) const
    {
        return record.hash;
    }
};

template<class Functor = DefaultHashFunctor>
struct SortByHashPred
{
    template<class Record>
    bool operator()(const Record& a, const Record& b) const
    {
        return Functor()(a) < Functor()(b);
    }
};

template<class Record, class Functor = DefaultHashFunctor>
class SortedHashArray
{
public:
    using const_iterator = const Record*;

    explicit SortedHashArray(MemLabelId label = kMemDefault) : m_Records(label) {}

    // Appends without sorting; false (nothing changed) when the array could not grow.
    bool push_back(const Record& record)
    {
        if (!m_Records.push_back(record))
            return false;
        m_Dirty = m_CombinedHashDirty = true;
        return true;
    }

    void clear()
    {
        m_Records.clear_dealloc();
        m_Dirty = m_CombinedHashDirty = true;
    }

    // Iteration in key order (sorts first).
    const_iterator begin() const
    {
        sort();
        return m_Records.begin();
    }
    const_iterator end() const
    {
        sort();
        return m_Records.end();
    }
    // The record count after duplicates are dropped.
    size_t size() const
    {
        sort();
        return m_Records.size();
    }
    bool empty() const { return m_Records.empty(); }

    const_iterator find(const Hash128& hash) const
    {
        const Record* found = LowerBound(hash);
        return found != m_Records.end() && Functor()(*found) == hash ? found : m_Records.end();
    }

    void sort() const
    {
        if (!m_Dirty)
            return;
        if (m_Records.size() >= 2)
        {
            std::sort(m_Records.begin(), m_Records.end(), SortByHashPred<Functor>());
            Record* last = std::unique(m_Records.begin(), m_Records.end(),
                                       [](const Record& a, const Record& b) { return Functor()(a) == Functor()(b); });
            m_Records.resize_uninitialized(size_t(last - m_Records.begin()));
        }
        m_Dirty = false;
    }

    // Moves the last record into the removed one's place; the next read sorts again.
    void remove(const Hash128& hash)
    {
        const Record* found = find(hash);
        if (found == m_Records.end())
            return;
        RemoveAt(size_t(found - m_Records.begin()));
        m_Dirty = m_CombinedHashDirty = true;
    }

    // The hashes must be distinct.
    void remove(const Hash128* hashes, size_t count)
    {
        constexpr size_t kStackIndices = 499;
        uint32_t stackIndices[kStackIndices];
        uint32_t* indices = stackIndices;
        if (count > kStackIndices)
        {
            indices = static_cast<uint32_t*>(TAVLO_MALLOC(kMemTempAlloc, count * sizeof(uint32_t)));
            if (indices == nullptr)
                return;
        }
        size_t found = 0;
        for (size_t i = 0; i < count; ++i)
        {
            const Record* record = find(hashes[i]);
            if (record != m_Records.end())
                indices[found++] = uint32_t(record - m_Records.begin());
        }
        if (found != 0)
        {
            std::sort(indices, indices + found);
            // Largest first, so a moved last record is never one still to be removed.
            for (size_t i = found; i-- > 0;)
                RemoveAt(indices[i]);
            m_Dirty = m_CombinedHashDirty = true;
        }
        if (indices != stackIndices)
            TAVLO_FREE(kMemTempAlloc, indices);
    }

    // SpookyHash chained over the keys in order; zero for an empty array.
    const Hash128& GetCombinedHash() const
    {
        if (!m_CombinedHashDirty)
            return m_CombinedHash;
        uint64_t h1 = 0, h2 = 0;
        for (const Record& record : *this)
            SpookyHash::Hash128(Functor()(record).hashData.bytes, 16, &h1, &h2);
        m_CombinedHash = Hash128(h1, h2);
        m_CombinedHashDirty = false;
        return m_CombinedHash;
    }

private:
    const Record* LowerBound(const Hash128& hash) const
    {
        sort();
        return std::lower_bound(m_Records.begin(), m_Records.end(), hash,
                                [](const Record& record, const Hash128& key) { return Functor()(record) < key; });
    }

    void RemoveAt(size_t index)
    {
        m_Records[index] = m_Records.back();
        m_Records.pop_back();
    }

    mutable dynamic_array<Record> m_Records;
    mutable bool m_Dirty = false;
    mutable Hash128 m_CombinedHash;
    mutable bool m_CombinedHashDirty = false;
};

// The result of a comparison: wanted records not in the current set, and current records not in
// the wanted one, each in key order.
template<class AddRecord, class RemoveRecord>
struct JobArray
{
    dynamic_array<AddRecord> m_Add{kMemTempAlloc};
    dynamic_array<RemoveRecord> m_Remove{kMemTempAlloc};
};

// Appends the differences to out (the callers pass it empty) and returns their number; 0 without
// touching out when both sets have the same combined hash. Records of equal keys are not compared.
template<class Current, class Wanted, class CurrentFunctor, class WantedFunctor>
int CompareHashes(const SortedHashArray<Current, CurrentFunctor>& current,
                  const SortedHashArray<Wanted, WantedFunctor>& wanted, JobArray<Wanted, Current>& out)
{
    if (current.GetCombinedHash() == wanted.GetCombinedHash())
        return 0;
    const Current* c = current.begin();
    const Current* const cEnd = current.end();
    const Wanted* w = wanted.begin();
    const Wanted* const wEnd = wanted.end();
    while (c != cEnd || w != wEnd)
    {
        if (c == cEnd)
            out.m_Add.push_back(*w++);
        else if (w == wEnd)
            out.m_Remove.push_back(*c++);
        else if (CurrentFunctor()(*c) == WantedFunctor()(*w))
        {
            ++c;
            ++w;
        }
        else if (CurrentFunctor()(*c) < WantedFunctor()(*w))
            out.m_Remove.push_back(*c++);
        else
            out.m_Add.push_back(*w++);
    }
    return int(out.m_Remove.size() + out.m_Add.size());
}

// GUIDs in ascending key order without duplicates, on the GI label.
template<class T>
class sorted_vector : public vector_set<T, std::less<T>, stl_allocator<T, kMemGI, 16>>
{
public:
    // The GUID's position and whether it was inserted (false: it was there already).
    std::pair<typename sorted_vector::iterator, bool> insert_one(const T& value) { return this->insert(value); }
};
