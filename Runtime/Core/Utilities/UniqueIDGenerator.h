#pragma once
// UniqueIDGenerator: hands out small identifiers and recycles them. An identifier is a slot index
// (low 24 bits) and a version (high 8 bits); a destroyed identifier's slot gets a new version when
// it is reused, so a stale identifier never passes Exists. 0 is never a live identifier.
// Not thread-safe: each generator is used by one thread at a time.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

using UniqueSmallID = uint32_t;

class UniqueIDGenerator
{
public:
    explicit UniqueIDGenerator(MemLabelId label = kMemDefault);

    // A new identifier, or 0 (logged) when no slot can be had.
    UniqueSmallID CreateID();
    // The index part of a new identifier (0 on failure).
    uint32_t CreatePureIndex();
    // Returns the identifier's slot to the free list; a stale or unknown identifier is ignored.
    void DestroyID(UniqueSmallID id);
    void DestroyPureIndex(uint32_t index);
    // Frees every slot in use; the highest one is handed out next.
    void DestroyAllIndices();
    bool Exists(UniqueSmallID id) const;
    // Frees the slot array; the generator is not used afterwards.
    void Cleanup();

    // The number of indices the pool spans (slot 0, never handed out, not counted).
    uint32_t GetIndexSpan() const { return uint32_t(m_Slots.size()) - 1; }

    static constexpr uint32_t kIndexMask = 0xFFFFFF;
    static constexpr uint32_t kVersionShift = 24;

private:
    bool IsInUse(uint32_t index) const { return index < m_Slots.size() && (m_Slots[index] & kIndexMask) == index; }
    void Free(uint32_t index);

    dynamic_array<uint32_t> m_Slots; // index part (next free slot, or own index when in use) and version
    [[maybe_unused]] MemLabelId m_Label;
    uint32_t m_FreeHead;
};
