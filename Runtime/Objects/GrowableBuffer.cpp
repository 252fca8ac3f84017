/*
 * Owns one heap block under a memory label and grows it by moving the contents to a larger block,
 * so pointers into the old block are invalid after a successful growth. The capacity is non-zero
 * only while a block is held.
 */
#include "Runtime/Objects/GrowableBuffer.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
uint8_t* AllocateBlock(size_t size, MemLabelIdentifier label)
{
    if (size == 0)
        return nullptr;
    return static_cast<uint8_t*>(
        malloc_internal(size, GrowableBuffer::kAlignment, label, kAllocateOptionNone, __FILE__, __LINE__));
}
} // namespace

GrowableBuffer::GrowableBuffer(MemLabelIdentifier label, size_t initialCapacity, size_t growthStep)
    : m_Label(label), m_Data(AllocateBlock(initialCapacity, label)), m_Capacity(0), m_Used(0), m_GrowthStep(growthStep)
{
    // The capacity stays 0 if the allocation fails, so the buffer is then simply empty.
    if (m_Data != nullptr)
        m_Capacity = initialCapacity;
}

GrowableBuffer::GrowableBuffer(const GrowableBuffer& other)
    : m_Label(other.m_Label), m_Data(AllocateBlock(other.m_Capacity, other.m_Label)), m_Capacity(0), m_Used(0),
      m_GrowthStep(other.m_GrowthStep)
{
    if (m_Data != nullptr)
    {
        m_Capacity = other.m_Capacity;
        // Only the used bytes are copied, though the new block has the full capacity.
        m_Used = other.m_Used;
        memcpy(m_Data, other.m_Data, m_Used);
    }
}

GrowableBuffer::~GrowableBuffer()
{
    if (m_Data != nullptr)
        free_alloc_internal(m_Data, m_Label);
}

bool GrowableBuffer::EnlargeBuffer(size_t writePosition, size_t neededEnd)
{
    const size_t needed = neededEnd > writePosition ? neededEnd - writePosition : 0;
    // With capacity 10, step 0, position 16 and end 20, needed is 4 and the sum 14, which the
    // check below raises to 20.
    size_t newCapacity = m_Capacity + (needed > m_GrowthStep ? needed : m_GrowthStep);
    // A writer whose aligned position already lies past the capacity needs more than the difference:
    // never grow to less than the end it will write.
    if (newCapacity < neededEnd)
        newCapacity = neededEnd;
    uint8_t* block = AllocateBlock(newCapacity, m_Label);
    // On failure the old block and capacity stay as they were.
    if (block == nullptr)
    {
        ErrorString("GrowableBuffer: out of memory while growing the buffer.");
        return false;
    }
    if (m_Data != nullptr)
    {
        // Copies the whole old capacity, so bytes beyond m_Used survive too.
        memcpy(block, m_Data, m_Capacity);
        free_alloc_internal(m_Data, m_Label);
    }
    m_Data = block;
    m_Capacity = newCapacity;
    return true;
}
