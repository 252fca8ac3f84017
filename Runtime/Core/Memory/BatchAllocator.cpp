/*
 * Lays out several pieces in one block and then wires up their pointers. AllocateInternal just
 * records offsets and targets, and Commit makes the allocation and writes each pointer, so no
 * pointer is valid before Commit returns true.
 */
#include "Runtime/Core/Memory/BatchAllocator.h"

#include "Runtime/Core/Logging/LogAssert.h"

void BatchAllocator::AllocateInternal(void* target, int parent, size_t elementSize, size_t count, int alignment)
{
    if (m_AllocationCount >= kMaxAllocationCount)
    {
        ErrorString("BatchAllocator: too many allocations in one batch");
        m_Overflowed = true;
        return;
    }
    if (parent >= int(m_AllocationCount) || parent < -1)
    {
        ErrorString("BatchAllocator: a piece's parent must come before it");
        m_Overflowed = true;
        return;
    }
    const size_t align = size_t(alignment > 0 ? alignment : 1);
    const size_t pieceSize = elementSize * count;
    // Rounds up to the alignment, a power of two: 10 with alignment 8 becomes 17 & ~7 = 16.
    m_TotalSize = (m_TotalSize + align - 1) & ~(align - 1);
    Allocation& entry = m_Allocations[m_AllocationCount++];
    entry.parentIndex = parent;
    entry.offset = m_TotalSize;
    entry.size = pieceSize;
    entry.target = uintptr_t(target);
    m_TotalSize += pieceSize;
    // For powers of two this is the larger value: 4 and 16 give (3 | 15) + 1 = 16.
    m_LargestAlignment = ((m_LargestAlignment - 1) | (align - 1)) + 1;
}

bool BatchAllocator::Commit(MemLabelIdentifier label, AllocateOptions options)
{
    if (m_Overflowed || m_AllocationCount == 0)
        return false;
    char* memory = static_cast<char*>(
        malloc_internal(m_TotalSize, int(m_LargestAlignment), label, options, __FILE__, __LINE__));
    if (memory == nullptr)
        return false;
    for (size_t i = 0; i < m_AllocationCount; ++i)
    {
        const Allocation& entry = m_Allocations[i];
        // A root's target is an absolute address, while a child's is an offset within its parent's
        // piece of the new block.
        void** slot = entry.parentIndex < 0
                          ? reinterpret_cast<void**>(entry.target)
                          : reinterpret_cast<void**>(memory + m_Allocations[entry.parentIndex].offset + entry.target);
        *slot = memory + entry.offset;
    }
    return true;
}
