#pragma once
// The memory a controller node builds its own graph in: its nodes and their records are handed out
// front to back from blocks of the "Animation" label, so one controller's nodes lie together. Each
// block counts what it still holds and goes back to the heap once it holds nothing; the allocator
// itself outlives its owner until the last of its allocations is freed (the director deletes a
// controller's old nodes at its next stage, which may come after the controller is gone).
//
// Allocate answers null when no block can be had; the caller handles it. Thread-safe.
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "Runtime/Core/Memory/VelkranAllocator.h"

class PlayableAllocator final : public velkran::memory::Allocator
{
public:
    // The allocator with its owner's hold on it.
    static PlayableAllocator* Create(size_t blockSize = 8192);
    // The owner lets go: the allocator is freed now, or with its last allocation.
    void Release();

    // Starts a block of exactly size bytes when the current one has less left, so that what
    // follows (up to size) lies in one block. False when no block can be had.
    bool Reserve(size_t size);
    void* Allocate(size_t size, size_t alignment) override;
    // What an allocation of that size and alignment takes of a block at most, its lead included.
    static constexpr size_t Footprint(size_t size, size_t alignment)
    {
        return size + (alignment > kLead ? alignment : kLead) + kLead;
    }
    void Deallocate(void* block) override;

    size_t GetLiveAllocationCount() const;
    size_t GetBlockCount() const;
    bool Contains(const void* address) const;

    // Allocators alive in the process (for tests that count what a teardown leaves).
    static size_t GetLiveAllocatorCount();
    // Tests: after `granted` more successful Allocate and Reserve calls (of any allocator), each
    // is refused; -1 refuses none.
    static void RefuseAfter(int granted);
    // Tests: only the request after `granted` more successful ones is refused.
    static void RefuseOneAfter(int granted);

private:
    static constexpr size_t kLead = 16; // the block and size an allocation is led by
    struct Block
    {
        Block* previous;
        Block* next;
        uint8_t* position;
        uint8_t* end;
        size_t live;
    };
    explicit PlayableAllocator(size_t blockSize) : m_BlockSize(blockSize) {}
    ~PlayableAllocator() override;
    void FreeSelf();
    Block* NewBlock(size_t capacity);
    void FreeBlock(Block* block);
    bool CanBeFreed() const { return !m_Owned && m_Live == 0; }

    mutable std::mutex m_Mutex;
    size_t m_BlockSize;
    Block* m_Blocks = nullptr; // newest first; the first is the one handed out from
    size_t m_Live = 0;
    bool m_Owned = true;
};
