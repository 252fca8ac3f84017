#pragma once
// An open-addressed hash table that only grows, for lookups every thread makes on hot paths while
// entries are added rarely: the read path takes no lock and writes nothing. A slot's fields are
// written before its ready flag is published, and readers probe with plain acquire loads; writers
// take a mutex. A table that grows or is emptied is kept, unreachable, until the container goes,
// since a reader may still be probing it; tables grow by doubling, so the kept ones never hold
// more slots than the live one. Keys and values are copied in and never change once stored.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <utility>

#include "Runtime/Core/Memory/MemoryMacros.h"

template<class Key, class Value, class KeyEqual = std::equal_to<Key>>
class InsertOnlyHashTable
{
public:
    explicit InsertOnlyHashTable(MemLabelId label, uint32_t firstCapacity = 32)
        : m_Label(label), m_FirstCapacity(RoundUpToPowerOfTwo(firstCapacity)),
          m_Table(NewTable(m_FirstCapacity, nullptr))
    {
    }
    ~InsertOnlyHashTable()
    {
        Table* table = m_Table.load(std::memory_order_relaxed);
        while (table != nullptr)
        {
            Table* retired = table->retired;
            DeleteTable(table);
            table = retired;
        }
    }
    InsertOnlyHashTable(const InsertOnlyHashTable&) = delete;
    InsertOnlyHashTable& operator=(const InsertOnlyHashTable&) = delete;

    // True with the stored value when a key equal to the probe was stored under that hash.
    template<class Probe>
    bool Find(const Probe& probe, uint32_t hash, Value& value) const
    {
        const Table* table = m_Table.load(std::memory_order_acquire);
        for (uint32_t i = hash & table->mask;; i = (i + 1) & table->mask)
        {
            const Slot& slot = table->slots[i];
            if (!slot.ready.load(std::memory_order_acquire))
                return false;
            if (slot.hash == hash && KeyEqual()(slot.key, probe))
            {
                value = slot.value;
                return true;
            }
        }
    }

    // The stored value of the probe's key; when there is none yet, make() gives the key and value
    // to store (called under the write lock, at most once) and its value is returned. Two threads
    // may ask for one key at once: one makes it, the other gets what was made.
    template<class Probe, class Make>
    Value FindOrInsert(const Probe& probe, uint32_t hash, Make make)
    {
        Value value{};
        if (Find(probe, hash, value))
            return value;
        std::lock_guard<std::mutex> lock(m_WriteLock);
        if (Find(probe, hash, value))
            return value;
        std::pair<Key, Value> entry = make();
        Table* table = m_Table.load(std::memory_order_relaxed);
        // At most half full, so a probe always meets a free slot soon.
        if ((table->count + 1) * 2 > table->mask + 1)
        {
            Table* grown = NewTable((table->mask + 1) * 2, table);
            for (uint32_t i = 0; i <= table->mask; ++i)
            {
                const Slot& slot = table->slots[i];
                if (slot.ready.load(std::memory_order_relaxed))
                    Place(*grown, slot.key, slot.hash, slot.value);
            }
            m_Table.store(grown, std::memory_order_release);
            table = grown;
        }
        Place(*table, entry.first, hash, entry.second);
        return entry.second;
    }

    // Forgets every entry; readers still probing the old table finish there.
    void Reset()
    {
        std::lock_guard<std::mutex> lock(m_WriteLock);
        Table* table = m_Table.load(std::memory_order_relaxed);
        if (table->count == 0)
            return;
        m_Table.store(NewTable(m_FirstCapacity, table), std::memory_order_release);
    }

    uint32_t GetCount() const
    {
        std::lock_guard<std::mutex> lock(m_WriteLock);
        return m_Table.load(std::memory_order_relaxed)->count;
    }

    // Calls visit(key, value) for every live entry, in no particular order. Lock-free like Find: an
    // entry added meanwhile may or may not be visited.
    template<class Visit>
    void ForEach(Visit visit) const
    {
        const Table* table = m_Table.load(std::memory_order_acquire);
        for (uint32_t i = 0; i <= table->mask; ++i)
        {
            const Slot& slot = table->slots[i];
            if (slot.ready.load(std::memory_order_acquire))
                visit(slot.key, slot.value);
        }
    }

private:
    struct Slot
    {
        std::atomic<bool> ready{false};
        uint32_t hash = 0;
        Key key{};
        Value value{};
    };
    struct Table
    {
        uint32_t mask = 0;
        uint32_t count = 0;
        Table* retired = nullptr; // the table this one replaced
        Slot* slots = nullptr;
    };

    static uint32_t RoundUpToPowerOfTwo(uint32_t n)
    {
        uint32_t capacity = 2;
        while (capacity < n)
            capacity *= 2;
        return capacity;
    }
    Table* NewTable(uint32_t capacity, Table* retired) const
    {
        Table* table = TAVLO_NEW(Table, m_Label)();
        table->mask = capacity - 1;
        table->retired = retired;
        table->slots = static_cast<Slot*>(TAVLO_MALLOC(m_Label, sizeof(Slot) * capacity));
        for (uint32_t i = 0; i < capacity; ++i)
            new (&table->slots[i]) Slot();
        return table;
    }
    void DeleteTable(Table* table) const
    {
        for (uint32_t i = 0; i <= table->mask; ++i)
            table->slots[i].~Slot();
        TAVLO_FREE(m_Label, table->slots);
        TAVLO_DELETE(table, m_Label);
    }
    static void Place(Table& table, const Key& key, uint32_t hash, const Value& value)
    {
        uint32_t i = hash & table.mask;
        while (table.slots[i].ready.load(std::memory_order_relaxed))
            i = (i + 1) & table.mask;
        Slot& slot = table.slots[i];
        slot.hash = hash;
        slot.key = key;
        slot.value = value;
        ++table.count;
        // Published last: a reader that sees the slot ready sees its fields.
        slot.ready.store(true, std::memory_order_release);
    }

    const MemLabelId m_Label;
    const uint32_t m_FirstCapacity;
    std::atomic<Table*> m_Table;
    mutable std::mutex m_WriteLock;
};
