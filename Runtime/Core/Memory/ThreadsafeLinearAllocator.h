#pragma once
// Job scratch memory (label TempJobAlloc): blocks cut from fixed-size blocks by an atomic bump,
// with no lock on the fast path; a block is recycled once all its allocations are released.
// Small requests are cut from a chunk of a block that the calling thread's slot holds, so that
// threads do not share a counter on every allocation; a chunk whose allocations are all released
// is cut again from its start. Requests that do not fit go to TempOverflow. Every allocation records the frame it was made in,
// and frame maintenance warns about allocations older than four frames. Any thread may allocate
// and release.
//
// Overflow blocks are interior pointers into TempOverflow's blocks: release them under
// TempJobAlloc only (an unlabelled release would reach the owner of the surrounding block).
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/BaseAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

struct ThreadsafeLinearAllocatorHeader
{
    enum : uint64_t
    {
        kLiveMarker = 0xD06F00D,
        kReleasedMarker = 0xDCDCDCD
    };
    uint64_t size;
    // Bits 0-7 block index, 8 overflow, 9-31 distance from the reserved start, 32-59 marker,
    // 60-61 frame index, 62 cut from a thread's chunk.
    uint64_t tag;

    static size_t CalculateNeededAllocationSize(size_t size, int alignment) { return size + size_t(alignment) + 15; }
    uint32_t BlockIndex() const { return uint32_t(tag & 0xFF); }
    bool IsOverflow() const { return (tag >> 8) & 1; }
    uint32_t Distance() const { return uint32_t((tag >> 9) & 0x7FFFFF); }
    uint32_t Marker() const { return uint32_t((tag >> 32) & 0xFFFFFFF); }
    uint32_t FrameIndex() const { return uint32_t((tag >> 60) & 3); }
    bool IsInChunk() const { return (tag >> 62) & 1; }
};

class ThreadsafeLinearAllocator : public BaseAllocator
{
public:
    // At most 256 blocks (the header keeps the index in 8 bits); the block size must stay below
    // 8 MiB (the distance field has 23 bits).
    ThreadsafeLinearAllocator(int blockSize, int maxBlocks, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, int alignment) override;
    void* Reallocate(void* block, size_t size, int alignment) override;
    void Deallocate(void* block) override;
    bool TryDeallocate(void* block) override;
    bool Contains(const void* block) const override;
    size_t GetPtrSize(const void* block) const override;
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    void FrameMaintenance(bool cleanup) override;

    void PrintAllocations(int) {}
    int GetBlockCount() const { return m_NumBlocks.load(std::memory_order_acquire); }
    int GetCurrentBlockIndex() const { return m_CurrentBlock.load(std::memory_order_acquire); }
    int GetOverflowCount() const { return m_OverflowCount.load(std::memory_order_relaxed); }
    uint32_t GetFrameIndex() const { return m_FrameIndex.load(std::memory_order_relaxed); }

private:
    struct Block
    {
        char* memory;
        std::atomic<uint32_t> usedSize;
        std::atomic<int32_t> allocationCount;
    };
    // One cache line per slot; a thread keeps the slot it was given. The count of a held chunk
    // (the first word of the chunk) is its live allocations plus one for the hold.
    struct alignas(64) Slot
    {
        std::atomic<uint32_t> busy;
        int32_t block;
        uint32_t chunkStart;
        uint32_t cursor;
        std::atomic<int32_t> frameAllocationCount[4];
    };
    enum : uint32_t
    {
        kSlotCount = 32,
        kChunkHeaderSize = 64
    };
    static ThreadsafeLinearAllocatorHeader* HeaderOf(const void* block)
    {
        return (ThreadsafeLinearAllocatorHeader*)((char*)block - sizeof(ThreadsafeLinearAllocatorHeader));
    }
    bool SelectFreeBlock();
    // Claims bytes aligned to alignTo (a power of two) in the current block, switching blocks when
    // it is full; the block's allocation count is raised for the claim.
    bool ReserveInBlock(uint32_t bytes, uint32_t alignTo, int& index, uint32_t& offset);
    // One claim of the block released; an emptied block becomes current when none is.
    void ReleaseFromBlock(uint32_t index);
    std::atomic<int32_t>& ChunkCount(int32_t block, uint32_t chunkStart) const
    {
        return *reinterpret_cast<std::atomic<int32_t>*>(m_Blocks[block].memory + chunkStart);
    }
    char* AllocateInChunk(Slot& slot, size_t needed, uint32_t& blockIndex);
    void DropChunk(Slot& slot);
    Slot* ThreadSlot() const;
    std::atomic<int32_t>& FrameCounter(Slot* slot, uint32_t frame);
    // Per block, the chunks held by slots with no live allocation (they hold the block alone).
    void CountIdleChunks(int32_t* perBlock) const;

    Block* m_Blocks = nullptr;
    void* m_SlotMemory = nullptr;
    Slot* m_Slots = nullptr;
    uint32_t m_ChunkSize = 0;
    uint32_t m_ChunkLimit = 0; // largest request cut from a chunk
    std::atomic<int> m_CurrentBlock{-1};
    std::atomic<int> m_NumBlocks{0};
    std::atomic<int> m_OverflowCount{0};
    uint32_t m_BlockSize;
    int m_MaxBlocks;
    Mutex m_Mutex;
    std::atomic<uint32_t> m_FrameIndex{0};
    std::atomic<int32_t> m_FrameAllocationCount[4] = {};
};
