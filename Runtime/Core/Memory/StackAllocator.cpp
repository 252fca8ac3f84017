/*
 * Serves a request from the region when it fits and from the overflow label's allocator when it
 * does not; later calls tell the two kinds apart by whether the address lies in the region. The
 * headers form a chain from the top block downwards, and the top pointer, the free pointer and the
 * counters must change together. The region may move only while that chain is empty, so size
 * changes wait for an empty stack.
 */
#include "Runtime/Core/Memory/StackAllocator.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
int OverflowAlignment(int alignment)
{
    // Gives at least 16 for a power of two: 1 becomes (0 | 15) + 1 = 16, and 32 becomes (31 | 15)
    // + 1 = 32.
    return ((alignment - 1) | 15) + 1;
}
}

// If the region cannot be had, the capacity is 0 and every request overflows; the requested size
// is kept, so FrameMaintenance sees the difference and tries again.
StackAllocator::StackAllocator(size_t blockSize, MemLabelIdentifier overflowLabel, const char* name)
    : BaseAllocator(name),
      m_Block(static_cast<char*>(MemoryManager::LowLevelAllocate(blockSize))),
      m_BlockSize(m_Block ? blockSize : 0),
      m_RequestedBlockSize(blockSize),
      m_OverflowLabel(overflowLabel),
      m_FreeTop(m_Block)
{
    m_TotalReservedBytes.store(m_BlockSize, std::memory_order_relaxed);
}

StackAllocator::~StackAllocator()
{
    MemoryManager::LowLevelFree(m_Block);
}

BaseAllocator* StackAllocator::OverflowAllocator() const
{
    return GetMemoryManager().GetAllocator(m_OverflowLabel);
}

void* StackAllocator::Allocate(size_t size, int alignment)
{
    if (void* block = AllocateInRegion(size, alignment))
        return block;
    BaseAllocator* overflow = OverflowAllocator();
    const int align = alignment < 1 ? 1 : alignment;
    return overflow ? overflow->Allocate(size, OverflowAlignment(align)) : nullptr;
}

bool StackAllocator::TryDeallocate(void* block)
{
    if (block == nullptr)
        return true;
    if (ReleaseTop(block))
        return true;
    if (InBlock(block))
    {
        // A block below the top keeps its space for now: it is flagged, and the ReleaseTop that
        // reaches it takes it along. Its counters are settled here, so it must not be released
        // twice.
        ReleaseStatistics(block);
        return true;
    }
    if (BaseAllocator* overflow = OverflowAllocator())
        overflow->Deallocate(block);
    return true;
}

void StackAllocator::Deallocate(void* block)
{
    TryDeallocate(block);
}

void* StackAllocator::Reallocate(void* block, size_t size, int alignment)
{
    if (block == nullptr)
        return Allocate(size, alignment);
    if (!InBlock(block))
    {
        BaseAllocator* overflow = OverflowAllocator();
        return overflow ? overflow->Reallocate(block, size, OverflowAlignment(alignment)) : nullptr;
    }
    const uintptr_t align = uintptr_t(alignment < 1 ? 1 : alignment);
    const size_t oldSize = SizeOf(block);
    char* const end = m_Block + m_BlockSize;
    char* first = reinterpret_cast<char*>((uintptr_t(FirstFree()) + align - 1) & ~(align - 1));
    const size_t room = first < end ? size_t(end - first) : 0;
    const bool aligned = (uintptr_t(block) & (align - 1)) == 0;
    // Resizes in place when the block is the top one or does not grow. For a top block of 100
    // bytes at alignment 16 that starts 1000 bytes before the end, the aligned free start is at
    // 112, room is 888, and sizes up to 987 stay in place.
    if (aligned && (block == m_LastAlloc || oldSize >= size) && oldSize + room > size)
    {
        Header* header = HeaderOf(block);
        header->sizeAndDeleted = uint32_t(size << 1) | (header->sizeAndDeleted & 1);
        // A lower block that shrinks leaves the free pointer alone; SetTop reads the new size once
        // the blocks above are gone.
        if (block == m_LastAlloc)
            m_FreeTop = static_cast<char*>(block) + size;
        CountAllocation(size);
        CountDeallocation(oldSize);
        return block;
    }
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    memcpy(moved, block, oldSize < size ? oldSize : size);
    Deallocate(block);
    return moved;
}

bool StackAllocator::IsOverflowAllocation(const void* block) const
{
    BaseAllocator* overflow = OverflowAllocator();
    return overflow != nullptr && overflow->Contains(block);
}

bool StackAllocator::Contains(const void* block) const
{
    if (block != nullptr && block == m_LastAlloc)
        return true;
    if (m_LastAlloc != nullptr && InBlock(block))
        return true;
    return IsOverflowAllocation(block);
}

size_t StackAllocator::GetPtrSize(const void* block) const
{
    if (InBlock(block))
        return SizeOf(block);
    // An overflow block has no stack header; its allocator knows its size.
    BaseAllocator* overflow = OverflowAllocator();
    return overflow ? overflow->GetPtrSize(block) : 0;
}

void StackAllocator::ResizeRegion(size_t size)
{
    char* region = static_cast<char*>(MemoryManager::LowLevelReallocate(m_Block, size));
    if (region == nullptr)
        return; // keep the old region
    m_Block = region;
    m_BlockSize = size;
    m_FreeTop = m_Block; // only an empty stack is resized
    m_TotalReservedBytes.store(size, std::memory_order_relaxed);
}

void StackAllocator::SetRequestedSize(size_t size)
{
    if (IsEmpty())
        ResizeRegion(size);
    m_RequestedBlockSize = size;
}

bool StackAllocator::SetBlockSize(size_t size)
{
    if (!IsEmpty())
    {
        WarningString("The temporary allocator cannot be resized while it holds blocks; the size change waits until it is empty");
        return false;
    }
    ResizeRegion(size);
    return true;
}

void StackAllocator::FrameMaintenance(bool)
{
    if (m_RequestedBlockSize != m_BlockSize && IsEmpty())
        ResizeRegion(m_RequestedBlockSize);
}

void StackAllocator::FreeAllAllocations()
{
    // Flagged blocks were already taken off the counters, so they are skipped. Blocks that
    // overflowed are not in this chain and stay with their allocator.
    for (char* block = m_LastAlloc; block != nullptr; block = HeaderOf(block)->prevAlloc)
    {
        if (!IsReleased(block))
            ReleaseStatistics(block);
    }
    SetTop(nullptr);
}
