/*
 * Keeps chosen variants in an open-addressed table that writers fill under one mutex and publish
 * through an atomic pointer. Growing and resetting swap in a new table and chain the old one
 * behind it, so a reader that loaded the old pointer can go on probing. Only the destructor frees
 * retired tables, so no reader may be running by then.
 */
#include "Runtime/Shaders/VariantMatchCache.h"

#include <new>

#include "Runtime/Core/Memory/MemoryMacros.h"

namespace Lumivex
{
namespace
{
constexpr uint32_t kVariantCacheFirstCapacity = 32;
} // namespace

VariantMatchCache::VariantMatchCache() : m_Table(NewTable(kVariantCacheFirstCapacity, nullptr))
{
}

VariantMatchCache::~VariantMatchCache()
{
    Table* table = m_Table.load(std::memory_order_relaxed);
    while (table != nullptr)
    {
        // Read before the delete below, since the link to the older table lives in the table being
        // freed.
        Table* retired = table->retired;
        for (uint32_t i = 0; i <= table->mask; ++i)
            table->slots[i].~Slot();
        TAVLO_FREE(kMemShader, table->slots);
        TAVLO_DELETE(table, kMemShader);
        table = retired;
    }
}

VariantMatchCache::Table* VariantMatchCache::NewTable(uint32_t capacity, Table* retired)
{
    Table* table = TAVLO_NEW(Table, kMemShader)();
    // The capacity must be a power of two, so that hash & mask reaches exactly the slots: 32 gives
    // mask 31.
    table->mask = capacity - 1;
    table->retired = retired;
    void* memory = TAVLO_MALLOC(kMemShader, sizeof(Slot) * capacity);
    table->slots = static_cast<Slot*>(memory);
    for (uint32_t i = 0; i < capacity; ++i)
        new (&table->slots[i]) Slot();
    return table;
}

void VariantMatchCache::Place(Table& table, const ShaderKeywordSet& set, uint32_t hash, const SubProgram* value)
{
    uint32_t i = hash & table.mask;
    while (table.slots[i].ready.load(std::memory_order_relaxed))
        i = (i + 1) & table.mask;
    Slot& slot = table.slots[i];
    slot.hash = hash;
    slot.set = set;
    slot.value = value;
    ++table.count;
    // Published last: a reader that sees the slot ready sees its fields.
    slot.ready.store(true, std::memory_order_release);
}

void VariantMatchCache::Insert(const ShaderKeywordSet& set, uint32_t hash, const SubProgram* value)
{
    std::lock_guard<std::mutex> lock(m_WriteLock);
    Table* table = m_Table.load(std::memory_order_relaxed);
    const SubProgram* stored = nullptr;
    if (Find(set, hash, stored))
        return;
    // At most half full, so a probe always meets a free slot soon.
    if ((table->count + 1) * 2 > table->mask + 1)
    {
        // With 32 slots the 17th entry makes 34 > 32, and the table doubles to 64.
        Table* grown = NewTable((table->mask + 1) * 2, table);
        for (uint32_t i = 0; i <= table->mask; ++i)
        {
            const Slot& slot = table->slots[i];
            if (slot.ready.load(std::memory_order_relaxed))
                Place(*grown, slot.set, slot.hash, slot.value);
        }
        // Stored after the copy, so a reader gets either the old table or the complete new one.
        m_Table.store(grown, std::memory_order_release);
        table = grown;
    }
    Place(*table, set, hash, value);
}

void VariantMatchCache::Reset()
{
    std::lock_guard<std::mutex> lock(m_WriteLock);
    Table* table = m_Table.load(std::memory_order_relaxed);
    // An empty table stays in use, so repeated resets do not lengthen the retired chain.
    if (table->count == 0)
        return;
    m_Table.store(NewTable(kVariantCacheFirstCapacity, table), std::memory_order_release);
}

uint32_t VariantMatchCache::GetCount() const
{
    std::lock_guard<std::mutex> lock(m_WriteLock);
    return m_Table.load(std::memory_order_relaxed)->count;
}
} // namespace Lumivex
