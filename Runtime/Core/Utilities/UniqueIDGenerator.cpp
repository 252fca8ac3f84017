/*
 * Slots form one array in which a live slot holds its own index and a free slot the index of the
 * next free one, so the free list needs no memory of its own. CreateID pops the head or grows the
 * array by one slot. Free pushes a slot back, and the destroy methods reach it only after checking
 * that the slot is live.
 */
#include "Runtime/Core/Utilities/UniqueIDGenerator.h"

#include "Runtime/Core/Logging/LogAssert.h"

UniqueIDGenerator::UniqueIDGenerator(MemLabelId label) : m_Slots(label), m_Label(label), m_FreeHead(1)
{
    // Slot 0 is reserved so that 0 never names a live identifier.
    m_Slots.push_back(kIndexMask);
}

UniqueSmallID UniqueIDGenerator::CreateID()
{
    const uint32_t count = uint32_t(m_Slots.size());
    // A head equal to the size means the list is empty. On the first call both are 1: slot 1 is
    // pushed with link 2, the head moves on to 2, and 0x01000001 is returned.
    if (m_FreeHead == count)
    {
        if (count >= kIndexMask)
        {
            ErrorString("UniqueIDGenerator: out of identifiers");
            return 0;
        }
        if (m_Slots.size() == m_Slots.capacity() && !m_Slots.reserve(m_Slots.capacity() ? m_Slots.capacity() * 2 : 1))
            return 0;
        m_Slots.push_back((count + 1) & kIndexMask);
    }
    const uint32_t index = m_FreeHead;
    const uint32_t word = m_Slots[index];
    m_FreeHead = word & kIndexMask;
    const uint32_t version = ((word >> kVersionShift) + 1) & 0xFF;
    m_Slots[index] = (version << kVersionShift) | index;
    return m_Slots[index];
}

uint32_t UniqueIDGenerator::CreatePureIndex()
{
    return CreateID() & kIndexMask;
}

void UniqueIDGenerator::Free(uint32_t index)
{
    // The version stays in the word so that the next CreateID can raise it.
    m_Slots[index] = (m_Slots[index] & ~kIndexMask) | m_FreeHead;
    m_FreeHead = index;
}

void UniqueIDGenerator::DestroyID(UniqueSmallID id)
{
    if (Exists(id))
        Free(id & kIndexMask);
}

void UniqueIDGenerator::DestroyPureIndex(uint32_t index)
{
    if (index != 0 && IsInUse(index))
        Free(index);
}

void UniqueIDGenerator::DestroyAllIndices()
{
    for (uint32_t i = 1; i < m_Slots.size(); ++i)
        if (IsInUse(i))
            Free(i);
}

bool UniqueIDGenerator::Exists(UniqueSmallID id) const
{
    const uint32_t index = id & kIndexMask;
    return index != 0 && index < m_Slots.size() && m_Slots[index] == id;
}

void UniqueIDGenerator::Cleanup()
{
    m_Slots.clear_dealloc();
    m_FreeHead = 0;
}
