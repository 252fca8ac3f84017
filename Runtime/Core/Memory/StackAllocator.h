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
#include "Runtime/Core/Memory/SingleWriterStatistics.h"

class StackAllocator final : public BaseAllocator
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

    // The part of Allocate that serves a request from the stack's own region; null when the
    // request must overflow. Inline, for the memory manager's TempAlloc path.
    void* AllocateInRegion(size_t size, int alignment)
    {
        const uintptr_t align = uintptr_t(alignment < 1 ? 1 : alignment);
        char* first = reinterpret_cast<char*>((uintptr_t(FirstFree()) + align - 1) & ~(align - 1));
        const size_t headerRoom = (kHeaderSize + align - 1) & ~(align - 1);
        // Sizes past the region never fit; below that, needed and the room left (negative when
        // the aligned start lies past the end) compare as signed values.
        if (size > m_BlockSize)
            return nullptr;
        const ptrdiff_t needed = ptrdiff_t((size + headerRoom + align - 1) & ~(align - 1));
        if (m_Block + m_BlockSize - first < needed)
            return nullptr;
        char* block = first + headerRoom;
        Header* header = HeaderOf(block);
        header->prevAlloc = m_LastAlloc;
        header->sizeAndDeleted = uint32_t(size << 1);
        m_LastAlloc = block;
        m_FreeTop = block + size;
        SingleWriter::Add(m_BookKeepingMemoryUsage, kHeaderSize);
        CountAllocation(size);
        return block;
    }
    // Releases the block when it is the top of the stack (the common, in-order case); false for
    // any other block, which then needs TryDeallocate.
    bool ReleaseTop(void* block)
    {
        if (block != m_LastAlloc || block == nullptr)
            return false;
        char* top = HeaderOf(block)->prevAlloc;
        ReleaseStatistics(block);
        // Blocks released out of order below it go with it.
        while (top != nullptr && IsReleased(top))
            top = HeaderOf(top)->prevAlloc;
        SetTop(top);
        return true;
    }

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
    // Where the next block may start: kept beside the top so that a request reads one value.
    char* FirstFree() const { return m_FreeTop; }
    void SetTop(char* top)
    {
        m_LastAlloc = top;
        m_FreeTop = top ? top + SizeOf(top) : m_Block;
    }
    BaseAllocator* OverflowAllocator() const;
    void ResizeRegion(size_t size);
    void ReleaseStatistics(void* block)
    {
        CountDeallocation(SizeOf(block));
        SingleWriter::Subtract(m_BookKeepingMemoryUsage, kHeaderSize);
        HeaderOf(block)->sizeAndDeleted |= 1;
    }
    // Only the owning thread writes the counters.
    void CountAllocation(size_t size)
    {
        SingleWriter::Add(m_NumAllocations, 1);
        const uint64_t requested = m_TotalRequestedBytes.load(std::memory_order_relaxed) + size;
        m_TotalRequestedBytes.store(requested, std::memory_order_relaxed);
        SingleWriter::RaisePeak(m_PeakRequestedBytes, requested);
    }
    void CountDeallocation(size_t size)
    {
        SingleWriter::Subtract(m_NumAllocations, 1);
        SingleWriter::Subtract(m_TotalRequestedBytes, size);
    }

    char* m_Block;
    size_t m_BlockSize;
    size_t m_RequestedBlockSize;
    MemLabelIdentifier m_OverflowLabel;
    char* m_LastAlloc = nullptr;
    char* m_FreeTop; // m_LastAlloc + its size, or m_Block when empty
};
