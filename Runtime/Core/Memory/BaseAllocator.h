#pragma once
// Interface of every engine allocator. The statistics are kept by the allocators themselves
// (relaxed atomics, so readers on other threads see approximate but race-free values).
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/SingleWriterStatistics.h"

class BaseAllocator
{
public:
    // The name is borrowed (a literal such as "ALLOC_DEFAULT").
    explicit BaseAllocator(const char* name);
    virtual ~BaseAllocator() = default;
    BaseAllocator(const BaseAllocator&) = delete;
    BaseAllocator& operator=(const BaseAllocator&) = delete;

    // Null when the request cannot be served; alignments are powers of two.
    virtual void* Allocate(size_t size, int alignment) = 0;
    // Null (block untouched) when the block cannot be resized.
    virtual void* Reallocate(void* block, size_t size, int alignment) = 0;
    virtual void Deallocate(void* block) = 0;
    // Releases the block when this allocator owns it.
    virtual bool TryDeallocate(void* block);
    virtual bool Contains(const void* block) const = 0;
    virtual size_t GetPtrSize(const void* block) const = 0;
    // Whether the allocator can serve the calling thread.
    virtual bool IsAssigned() const { return true; }
    virtual bool CheckIntegrity() { return true; }

    virtual size_t GetAllocatedMemorySize() const { return m_TotalRequestedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetReservedMemorySize() const { return m_TotalReservedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetPeakAllocatedMemorySize() const { return m_PeakRequestedBytes.load(std::memory_order_relaxed); }
    virtual size_t GetBookKeepingMemorySize() const { return m_BookKeepingMemoryUsage.load(std::memory_order_relaxed); }
    virtual int GetNumberOfAllocations() const { return m_NumAllocations.load(std::memory_order_relaxed); }
    virtual void GetFreeBlockCount(int*, int) {}
    virtual void GetUsedBlockCount(int*, int) {}

    virtual void ThreadInitialize(BaseAllocator*) {}
    virtual void ThreadCleanup() {}
    virtual void FrameMaintenance(bool) {}
    virtual bool IsDelayedRelease() { return false; }

    const char* GetName() const { return m_Name; }
    uint32_t GetAllocatorIdentifier() const { return m_AllocatorIdentifier; }

protected:
    // Statistics helpers for allocators that count what callers asked for.
    void RegisterAllocation(size_t requested, size_t reserved);
    void RegisterDeallocation(size_t requested, size_t reserved);
    // The same for counters with one writer at a time (the allocator's lock or its only thread):
    // plain relaxed loads and stores instead of locked read-modify-writes.
    void RegisterAllocationSingleWriter(size_t requested, size_t reserved)
    {
        SingleWriter::Add(m_NumAllocations, 1);
        SingleWriter::Add(m_TotalReservedBytes, reserved);
        const uint64_t now = m_TotalRequestedBytes.load(std::memory_order_relaxed) + requested;
        m_TotalRequestedBytes.store(now, std::memory_order_relaxed);
        SingleWriter::RaisePeak(m_PeakRequestedBytes, now);
    }
    void RegisterDeallocationSingleWriter(size_t requested, size_t reserved)
    {
        SingleWriter::Subtract(m_NumAllocations, 1);
        SingleWriter::Subtract(m_TotalReservedBytes, reserved);
        SingleWriter::Subtract(m_TotalRequestedBytes, requested);
    }

    const char* m_Name;
    uint32_t m_AllocatorIdentifier;
    std::atomic<int32_t> m_NumAllocations{0};
    std::atomic<uint64_t> m_TotalRequestedBytes{0};
    std::atomic<uint64_t> m_TotalReservedBytes{0};
    std::atomic<uint64_t> m_PeakRequestedBytes{0};
    std::atomic<uint64_t> m_BookKeepingMemoryUsage{0};
};

// The thin layer over the operating system's allocator on which all allocators finally draw.
class LowLevelAllocator
{
public:
    static void* Malloc(size_t size);
    static void* Realloc(void* block, size_t size, size_t oldSize);
    static void Free(void* block, size_t size);
};
