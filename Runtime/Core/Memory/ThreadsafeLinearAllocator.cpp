#include "Runtime/Core/Memory/ThreadsafeLinearAllocator.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Memory/MemoryManager.h"

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(int blockSize, int maxBlocks, const char* name)
    : BaseAllocator(name), m_BlockSize(uint32_t(blockSize)), m_MaxBlocks(maxBlocks > 256 ? 256 : maxBlocks)
{
    m_Blocks = static_cast<Block*>(MemoryManager::LowLevelAllocate(sizeof(Block) * size_t(m_MaxBlocks)));
    if (m_Blocks == nullptr)
    {
        m_MaxBlocks = 0;
        return;
    }
    for (int i = 0; i < m_MaxBlocks; ++i)
        new (&m_Blocks[i]) Block{nullptr, {0}, {0}};
    AutoLock lock(m_Mutex);
    SelectFreeBlock();
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    AutoLock lock(m_Mutex);
    const int count = m_NumBlocks.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        MemoryManager::LowLevelFree(m_Blocks[i].memory);
    MemoryManager::LowLevelFree(m_Blocks);
}

bool ThreadsafeLinearAllocator::SelectFreeBlock()
{
    const int current = m_CurrentBlock.load(std::memory_order_acquire);
    const int count = m_NumBlocks.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (i != current && m_Blocks[i].allocationCount.load(std::memory_order_acquire) == 0)
        {
            m_Blocks[i].usedSize.store(0, std::memory_order_relaxed);
            m_CurrentBlock.store(i, std::memory_order_release);
            return true;
        }
    }
    if (count >= m_MaxBlocks)
        return false;
    char* memory = static_cast<char*>(MemoryManager::LowLevelAllocate(m_BlockSize));
    if (memory == nullptr)
        return false;
    m_Blocks[count].memory = memory;
    m_Blocks[count].usedSize.store(0, std::memory_order_relaxed);
    m_Blocks[count].allocationCount.store(0, std::memory_order_relaxed);
    m_NumBlocks.store(count + 1, std::memory_order_release);
    m_CurrentBlock.store(count, std::memory_order_release);
    return true;
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, int alignment)
{
    const size_t needed = ThreadsafeLinearAllocatorHeader::CalculateNeededAllocationSize(size, alignment);
    char* reserved = nullptr;
    uint64_t location = 0;
    if (needed < m_BlockSize)
    {
        int index = m_CurrentBlock.load(std::memory_order_acquire);
        while (index != -1)
        {
            Block& block = m_Blocks[index];
            block.allocationCount.fetch_add(1, std::memory_order_acq_rel);
            const uint32_t end = block.usedSize.fetch_add(uint32_t(needed), std::memory_order_acq_rel) + uint32_t(needed);
            if (end <= m_BlockSize && end >= needed)
            {
                reserved = block.memory + end - needed;
                location = uint64_t(index);
                break;
            }
            // Full: leave its offset as it is (a loser's claim never overlaps) and switch blocks.
            block.allocationCount.fetch_sub(1, std::memory_order_acq_rel);
            m_Mutex.Lock();
            if (m_CurrentBlock.load(std::memory_order_acquire) == index && !SelectFreeBlock())
            {
                int expected = index;
                if (m_CurrentBlock.compare_exchange_strong(expected, -1, std::memory_order_acq_rel))
                {
                    m_Mutex.Unlock();
                    break;
                }
            }
            m_Mutex.Unlock();
            index = m_CurrentBlock.load(std::memory_order_acquire);
        }
    }
    if (reserved == nullptr)
    {
        m_OverflowCount.fetch_add(1, std::memory_order_relaxed);
        reserved = static_cast<char*>(malloc_internal(needed, 16, kMemTempOverflow, kAllocateOptionNone, __FILE__, __LINE__));
        if (reserved == nullptr)
        {
            m_OverflowCount.fetch_sub(1, std::memory_order_relaxed);
            return nullptr;
        }
        location = 1 << 8;
    }
    const uintptr_t align = uintptr_t(alignment);
    char* block = reinterpret_cast<char*>((uintptr_t(reserved) + align + 15) & ~(align - 1));
    const uint32_t frame = m_FrameIndex.load(std::memory_order_relaxed);
    ThreadsafeLinearAllocatorHeader* header = HeaderOf(block);
    header->size = size;
    header->tag = location | (uint64_t(block - reserved) << 9) | (uint64_t(ThreadsafeLinearAllocatorHeader::kLiveMarker) << 32) |
                  (uint64_t(frame) << 60);
    m_FrameAllocationCount[frame].fetch_add(1, std::memory_order_relaxed);
    return block;
}

void ThreadsafeLinearAllocator::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    ThreadsafeLinearAllocatorHeader* header = HeaderOf(block);
    const uint64_t tag = header->tag;
    if (((tag >> 32) & 0xFFFFFFF) != ThreadsafeLinearAllocatorHeader::kLiveMarker)
    {
        DebugStringToFile("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!", 0, "", __LINE__,
                          kLogModeError);
        return;
    }
    header->tag = (tag & ~(uint64_t(0xFFFFFFF) << 32)) | (uint64_t(ThreadsafeLinearAllocatorHeader::kReleasedMarker) << 32);
    m_FrameAllocationCount[tag >> 60].fetch_sub(1, std::memory_order_relaxed);
    if ((tag >> 8) & 1)
    {
        free_alloc_internal(static_cast<char*>(block) - ((tag >> 9) & 0x7FFFFF), kMemTempOverflow);
        m_OverflowCount.fetch_sub(1, std::memory_order_relaxed);
        return;
    }
    Block& owner = m_Blocks[tag & 0xFF];
    if (owner.allocationCount.fetch_sub(1, std::memory_order_acq_rel) - 1 > 0 ||
        m_CurrentBlock.load(std::memory_order_acquire) != -1)
        return;
    AutoLock lock(m_Mutex);
    if (m_CurrentBlock.load(std::memory_order_acquire) == -1)
    {
        owner.usedSize.store(0, std::memory_order_relaxed);
        m_CurrentBlock.store(int(tag & 0xFF), std::memory_order_release);
    }
}

bool ThreadsafeLinearAllocator::TryDeallocate(void* block)
{
    Deallocate(block);
    return true;
}

void* ThreadsafeLinearAllocator::Reallocate(void* block, size_t size, int alignment)
{
    if (block == nullptr)
        return Allocate(size, alignment);
    const size_t oldSize = HeaderOf(block)->size;
    if (oldSize >= size && (uintptr_t(block) & uintptr_t(alignment - 1)) == 0)
        return block;
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    memcpy(moved, block, oldSize < size ? oldSize : size);
    Deallocate(block);
    return moved;
}

bool ThreadsafeLinearAllocator::Contains(const void* block) const
{
    const int count = m_NumBlocks.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (block >= m_Blocks[i].memory && block < m_Blocks[i].memory + m_BlockSize)
            return true;
    }
    if (m_OverflowCount.load(std::memory_order_relaxed) > 0)
    {
        BaseAllocator* overflow = GetMemoryManager().GetAllocator(kMemTempOverflow);
        return overflow != nullptr && overflow->Contains(block);
    }
    return false;
}

size_t ThreadsafeLinearAllocator::GetPtrSize(const void* block) const
{
    return size_t(HeaderOf(block)->size);
}

size_t ThreadsafeLinearAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    const int count = m_NumBlocks.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (m_Blocks[i].allocationCount.load(std::memory_order_relaxed) > 0)
        {
            const uint32_t used = m_Blocks[i].usedSize.load(std::memory_order_relaxed);
            total += used < m_BlockSize ? used : m_BlockSize;
        }
    }
    return total;
}

size_t ThreadsafeLinearAllocator::GetReservedMemorySize() const
{
    return size_t(m_BlockSize) * size_t(m_NumBlocks.load(std::memory_order_acquire));
}

void ThreadsafeLinearAllocator::FrameMaintenance(bool cleanup)
{
    const uint32_t next = (m_FrameIndex.load(std::memory_order_relaxed) + 1) % 4;
    if (m_FrameAllocationCount[next].exchange(0, std::memory_order_acq_rel) > 0)
        DebugStringToFile("Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak",
                          0, "", __LINE__, kLogModeWarning);
    m_FrameIndex.store(next, std::memory_order_relaxed);
    if (!cleanup)
        return;
    const int count = m_NumBlocks.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (m_Blocks[i].allocationCount.load(std::memory_order_acquire) != 0)
        {
            DebugStringToFile("Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance",
                              0, "", __LINE__, kLogModeWarning);
            break;
        }
    }
}
