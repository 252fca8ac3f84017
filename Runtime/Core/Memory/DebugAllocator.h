#pragma once
// Hunts memory errors: every block gets a mapping of its own that ends against a protected guard
// page, at addresses never handed out again, so writing past a block's end (mode 1: writes;
// mode 2: any access) or touching a released block faults at once. Costs two pages of address
// space and two system calls per block; for debugging runs only. Any thread may use it.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

struct DebugAllocatorHeader
{
    enum : uint32_t
    {
        kMarker = 0xD09F00D
    };
    uint64_t size;
    uint16_t distance; // from the mapping's start to the block
    uint16_t overhead; // mapping length minus size
    uint32_t marker;
};
static_assert(sizeof(DebugAllocatorHeader) == 16, "debug header layout");

class DebugAllocator : public BaseAllocator
{
public:
    enum ProtectionMode
    {
        kProtectNone = 0,
        kProtectReadOnly = 1,
        kProtectNoAccess = 2
    };
    explicit DebugAllocator(const char* name);
    ~DebugAllocator() override;

    // Null when no mapping could be placed, or when the alignment would push the header's 16-bit
    // distance or overhead past 65535.
    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* block, size_t size, int alignment) override;
    void Deallocate(void* block) override;
    // Inside the span of this allocator's mappings and carrying its marker.
    bool Contains(const void* block) const override;
    size_t GetPtrSize(const void* block) const override;

    void SetBufferOverrunProtectionMode(int mode) { m_ProtectionMode = mode; }
    int GetBufferOverrunProtectionMode() const { return m_ProtectionMode; }
    size_t GetPageSize() const { return m_PageSize; }

    void* VirtualPageAllocateAndProtect(size_t length);
    void VirtualPageDecommitAndProtect(void* address, size_t length);

private:
    void RegisterAllocation(const DebugAllocatorHeader& header);
    void RegisterDeallocation(const DebugAllocatorHeader& header);

    size_t m_PageSize;
    size_t m_AllocationGranularity;
    int m_ProtectionMode = kProtectNoAccess;
    Mutex m_Mutex;
    std::atomic<uintptr_t> m_NextAddress{0};
    // Span of every mapping made so far: Contains reads the marker only inside it, never before
    // another allocator's block.
    std::atomic<uintptr_t> m_LowestAddress{UINTPTR_MAX};
    std::atomic<uintptr_t> m_HighestAddress{0};
};
