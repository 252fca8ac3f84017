#pragma once
// The variant a program chose for each keyword set already asked for. Every draw of every thread
// asks, so the read path takes no lock and writes nothing: the table is open-addressed and insert
// only, a slot's fields are written before its state is published, and readers probe with plain
// loads. Writers (a first request for a set) are rare and take a mutex. A table that grows or is
// emptied is kept, unreachable, until the cache goes, since a reader may still be probing it; the
// tables grow by doubling, so the kept ones never hold more slots than the live one.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "Runtime/Shaders/ShaderKeywords.h"

namespace Lumivex
{
class SubProgram;

class VariantMatchCache
{
public:
    VariantMatchCache();
    ~VariantMatchCache();
    VariantMatchCache(const VariantMatchCache&) = delete;
    VariantMatchCache& operator=(const VariantMatchCache&) = delete;

    // True with the stored choice (which may be null: no variant matched) when the set was stored.
    bool Find(const ShaderKeywordSet& set, uint32_t hash, const SubProgram*& value) const
    {
        const Table* table = m_Table.load(std::memory_order_acquire);
        for (uint32_t i = hash & table->mask;; i = (i + 1) & table->mask)
        {
            const Slot& slot = table->slots[i];
            if (!slot.ready.load(std::memory_order_acquire))
                return false;
            if (slot.hash == hash && slot.set == set)
            {
                value = slot.value;
                return true;
            }
        }
    }
    // Stores the choice unless the set is stored already (two threads may choose at once).
    void Insert(const ShaderKeywordSet& set, uint32_t hash, const SubProgram* value);
    // Forgets every choice; readers still probing the old table finish there.
    void Reset();
    uint32_t GetCount() const;

private:
    struct Slot
    {
        std::atomic<bool> ready{false};
        uint32_t hash = 0;
        ShaderKeywordSet set;
        const SubProgram* value = nullptr;
    };
    struct Table
    {
        uint32_t mask = 0;
        uint32_t count = 0;
        Table* retired = nullptr; // the table this one replaced
        Slot* slots = nullptr;
    };
    static Table* NewTable(uint32_t capacity, Table* retired);
    static void Place(Table& table, const ShaderKeywordSet& set, uint32_t hash, const SubProgram* value);

    std::atomic<Table*> m_Table;
    mutable std::mutex m_WriteLock;
};
} // namespace Lumivex
