/*
 * Allocate builds each block from a page-rounded length, a mapping from
 * VirtualPageAllocateAndProtect and a header written directly before the block. Deallocate,
 * GetPtrSize and Contains work from that header alone, as no table of blocks exists. Mappings are
 * placed through an atomic address cursor that only moves forward; the mutex covers just the
 * statistics.
 */
#include "Runtime/Core/Memory/DebugAllocator.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

DebugAllocator::DebugAllocator(const char* name)
    : BaseAllocator(name), m_PageSize(size_t(getpagesize())), m_AllocationGranularity(size_t(getpagesize()))
{
    // Start placing mappings just past one the system chose, where address space is free.
    void* probe = mmap(nullptr, m_PageSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // If the probe fails the cursor stays 0, which leaves the first placement to the system.
    if (probe != MAP_FAILED)
    {
        m_NextAddress.store(uintptr_t(probe) + m_PageSize, std::memory_order_relaxed);
        munmap(probe, m_PageSize);
    }
}

DebugAllocator::~DebugAllocator() = default;

void* DebugAllocator::VirtualPageAllocateAndProtect(size_t length)
{
    for (int attempt = 0; attempt <= 32; ++attempt)
    {
        // Each retry leaves a gap twice as large as the one before.
        const uintptr_t step = length + (m_PageSize << attempt) - m_PageSize;
        // The atomic add reserves the range, so two threads never ask for the same one. A failed
        // attempt does not give its range back.
        const uintptr_t wanted = m_NextAddress.fetch_add(step, std::memory_order_relaxed);
        void* mapping = mmap(reinterpret_cast<void*>(wanted), length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED)
            continue;
        // Without MAP_FIXED the address is only a hint. A mapping more than a page below it could
        // reuse a released block's addresses, so it is dropped and the next attempt asks further
        // on.
        if (uintptr_t(mapping) + m_AllocationGranularity < wanted)
        {
            munmap(mapping, length);
            continue;
        }
        const uintptr_t start = uintptr_t(mapping);
        uintptr_t lowest = m_LowestAddress.load(std::memory_order_relaxed);
        // A failed exchange reloads the bound, so the loop ends once this or another thread has
        // stored one at least as low. Releases never narrow the span.
        while (start < lowest && !m_LowestAddress.compare_exchange_weak(lowest, start, std::memory_order_relaxed))
        {
        }
        uintptr_t highest = m_HighestAddress.load(std::memory_order_relaxed);
        while (start + length > highest &&
               !m_HighestAddress.compare_exchange_weak(highest, start + length, std::memory_order_relaxed))
        {
        }
        char* guard = static_cast<char*>(mapping) + length - m_PageSize;
        if (m_ProtectionMode == kProtectNoAccess)
        {
            mprotect(guard, m_PageSize, PROT_NONE);
            madvise(guard, m_PageSize, MADV_DONTNEED);
        }
        else if (m_ProtectionMode == kProtectReadOnly)
        {
            mprotect(guard, m_PageSize, PROT_READ);
        }
        return mapping;
    }
    return nullptr;
}

void DebugAllocator::VirtualPageDecommitAndProtect(void* address, size_t length)
{
    munmap(address, length);
}

void DebugAllocator::RegisterAllocation(const DebugAllocatorHeader& header)
{
    AutoLock lock(m_Mutex);
    BaseAllocator::RegisterAllocation(header.size, header.size + header.overhead);
    m_BookKeepingMemoryUsage.fetch_add(header.overhead, std::memory_order_relaxed);
}

void DebugAllocator::RegisterDeallocation(const DebugAllocatorHeader& header)
{
    AutoLock lock(m_Mutex);
    BaseAllocator::RegisterDeallocation(header.size, header.size + header.overhead);
    m_BookKeepingMemoryUsage.fetch_sub(header.overhead, std::memory_order_relaxed);
}

void* DebugAllocator::Allocate(size_t size, int alignment)
{
    const size_t align = size_t(alignment < 16 ? 16 : alignment);
    if (size > SIZE_MAX / 2)
        return nullptr;
    // The sum leaves at least align + 16 bytes before the guard page beyond size, so the header
    // still fits after the block is aligned down. With 4096-byte pages, size 100 and alignment 16
    // give 8192.
    const size_t length = (size + align + 2 * m_PageSize + 15) & ~(m_PageSize - 1);
    // The header keeps distance and overhead in 16 bits each; a larger one would unmap the wrong
    // length later.
    if (length - size > 0xFFFF)
        return nullptr;
    char* mapping = static_cast<char*>(VirtualPageAllocateAndProtect(length));
    if (mapping == nullptr)
        return nullptr;
    // Aligning down can leave a few bytes before the guard: in that example the block starts at
    // 3984 and ends at 4084, 12 bytes short of 4096.
    char* block = reinterpret_cast<char*>(uintptr_t(mapping + length - m_PageSize - size) & ~uintptr_t(align - 1));
    DebugAllocatorHeader* header = reinterpret_cast<DebugAllocatorHeader*>(block) - 1;
    header->size = size;
    header->distance = uint16_t(block - mapping);
    header->overhead = uint16_t(length - size);
    header->marker = DebugAllocatorHeader::kMarker;
    RegisterAllocation(*header);
    return block;
}

void DebugAllocator::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    const DebugAllocatorHeader header = *(static_cast<DebugAllocatorHeader*>(block) - 1);
    RegisterDeallocation(header);
    // Distance leads back to the mapping's start, and size plus overhead restores its full length,
    // guard included: 100 + 8092 = 8192.
    VirtualPageDecommitAndProtect(static_cast<char*>(block) - header.distance, header.size + header.overhead);
}

void* DebugAllocator::Reallocate(void* block, size_t size, int alignment)
{
    void* moved = Allocate(size, alignment);
    // When the new allocation fails, the old block stays valid and still belongs to the caller.
    if (block == nullptr || moved == nullptr)
        return moved;
    const size_t oldSize = GetPtrSize(block);
    memcpy(moved, block, oldSize < size ? oldSize : size);
    Deallocate(block);
    return moved;
}

bool DebugAllocator::Contains(const void* block) const
{
    // Before the first mapping the upper bound is 0, so every address is rejected without reading
    // memory.
    const uintptr_t address = uintptr_t(block);
    // A block lies at least a header's length past its mapping's start.
    if (address < m_LowestAddress.load(std::memory_order_relaxed) + sizeof(DebugAllocatorHeader) ||
        address >= m_HighestAddress.load(std::memory_order_relaxed))
        return false;
    // The marker is the header's last field, hence the four bytes just before the block.
    return reinterpret_cast<const uint32_t*>(block)[-1] == DebugAllocatorHeader::kMarker;
}

size_t DebugAllocator::GetPtrSize(const void* block) const
{
    return block ? size_t((static_cast<const DebugAllocatorHeader*>(block) - 1)->size) : 0;
}
