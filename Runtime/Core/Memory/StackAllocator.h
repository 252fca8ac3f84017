#pragma once
// One thread's scratch stack (label TempAlloc): blocks are laid one after another in a fixed
// region and released last in, first out; a block released out of order is flagged and its space
// returns when the blocks above it go. No lock: only the owning thread may use a stack, and
// TempAlloc blocks must be released on the thread that allocated them. Requests that do not fit
// go to the allocator of the overflow label.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

class StackAllocator : public BaseAllocator
{
public:
    enum
    {
        kHeaderSize = 16
    };
    StackAllocator(size_t blockSize, MemLabelIdentifier overflowLabel, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* block, size_t size, int alignment) override;
    void Deallocate(void* block) override;
    bool TryDeallocate(void* block) override;
    bool Contains(const void* block) const override;
    size_t GetPtrSize(const void* block) const override;
    void FrameMaintenance(bool cleanup) override;

    // Applied at once when the stack is empty, else at the first frame maintenance that finds it
    // empty.
    void SetRequestedSize(size_t size);
    // Resizes at once when the stack is empty; live blocks never move, so otherwise it logs a
    // warning and changes nothing. False when not applied.
    bool SetBlockSize(size_t size);
    bool IsOverflowAllocation(const void* block) const;
    void FreeAllAllocations();

    size_t GetCapacity() const { return m_BlockSize; }
    size_t GetRequestedCapacity() const { return m_RequestedBlockSize; }
    bool IsEmpty() const { return m_LastAlloc == nullptr; }
    const char* GetRegion() const { return m_Block; }

private:
    struct Header
    {
        char* prevAlloc;
        uint32_t sizeAndDeleted; // (size << 1) | released
        uint32_t unused;
    };
    static Header* HeaderOf(const void* block) { return (Header*)((char*)block - kHeaderSize); }
    static size_t SizeOf(const void* block) { return HeaderOf(block)->sizeAndDeleted >> 1; }
    static bool IsReleased(const void* block) { return (HeaderOf(block)->sizeAndDeleted & 1) != 0; }
    bool InBlock(const void* block) const { return block >= m_Block && block < m_Block + m_BlockSize; }
    char* FirstFree() const { return m_LastAlloc ? m_LastAlloc + SizeOf(m_LastAlloc) : m_Block; }
    BaseAllocator* OverflowAllocator() const;
    void ResizeRegion(size_t size);
    void ReleaseStatistics(void* block);
    // Only the owning thread writes the counters.
    void CountAllocation(size_t size);
    void CountDeallocation(size_t size);

    char* m_Block;
    size_t m_BlockSize;
    size_t m_RequestedBlockSize;
    MemLabelIdentifier m_OverflowLabel;
    char* m_LastAlloc = nullptr;
};
