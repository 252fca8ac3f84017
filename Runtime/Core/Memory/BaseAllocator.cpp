/*
 * Gives each allocator its identifier and keeps the shared usage counters, and forwards the
 * low-level calls to MemoryManager. The counters are separate relaxed atomics, so a reader can see
 * one updated before another.
 */
#include "Runtime/Core/Memory/BaseAllocator.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/SingleWriterStatistics.h"

namespace
{
// Identifiers start after 16 so that the first allocator gets 17.
std::atomic<uint32_t> s_NextAllocatorIdentifier{16};
}

BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name), m_AllocatorIdentifier(s_NextAllocatorIdentifier.fetch_add(1, std::memory_order_relaxed) + 1)
{
}

// Both calls are virtual, so the derived class decides what it owns and how it is released.
bool BaseAllocator::TryDeallocate(void* block)
{
    if (!Contains(block))
        return false;
    Deallocate(block);
    return true;
}

void BaseAllocator::RegisterAllocation(size_t requested, size_t reserved)
{
    m_NumAllocations.fetch_add(1, std::memory_order_relaxed);
    m_TotalReservedBytes.fetch_add(reserved, std::memory_order_relaxed);
    // fetch_add returns the old total, so the request is added again to get the total just after
    // this one.
    const uint64_t now = m_TotalRequestedBytes.fetch_add(requested, std::memory_order_relaxed) + requested;
    uint64_t peak = m_PeakRequestedBytes.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once this total is stored or another thread
    // has stored one at least as high.
    while (now > peak && !m_PeakRequestedBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed))
    {
    }
}

// The sizes must match those registered, or the unsigned totals drift; the peak stays as it is.
void BaseAllocator::RegisterDeallocation(size_t requested, size_t reserved)
{
    m_NumAllocations.fetch_sub(1, std::memory_order_relaxed);
    m_TotalReservedBytes.fetch_sub(reserved, std::memory_order_relaxed);
    m_TotalRequestedBytes.fetch_sub(requested, std::memory_order_relaxed);
}

void* LowLevelAllocator::Malloc(size_t size)
{
    return MemoryManager::LowLevelAllocate(size);
}

void* LowLevelAllocator::Realloc(void* block, size_t size, size_t)
{
    return MemoryManager::LowLevelReallocate(block, size);
}

void LowLevelAllocator::Free(void* block, size_t)
{
    MemoryManager::LowLevelFree(block);
}
