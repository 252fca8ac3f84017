/*
 * Hands out memory front to back from the newest of a chain of blocks and gives a block back once
 * nothing in it is live. A header before each address leads a free to its block, whose count
 * changes under the mutex together with the allocator's own. Release gives up the owner's hold;
 * whichever of Release and the last Deallocate finds neither owner nor allocations left destroys
 * the allocator after unlocking. Allocate and Reserve also draw on a process-wide test budget.
 */
#include "Runtime/Animation/Playables/PlayableAllocator.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "Runtime/Core/Memory/HeapPoisoning.h"
#include "Runtime/Core/Memory/MemoryMacros.h"

namespace
{
std::atomic<size_t> s_LiveAllocators{0};
std::atomic<int> s_Budget{-1};
std::atomic<bool> s_RefuseOne{false};

// Whether the test budget lets one more request through (counting it down).
bool Granted()
{
    // A negative budget grants without counting. A successful exchange leaves the old, non-zero
    // value in budget and a failed one reloads it, so zero after the loop means refusal.
    // RefuseOneAfter(2) goes 2, 1, 0 over two grants, refuses the third request and returns to -1,
    // so the fourth passes.
    int budget = s_Budget.load(std::memory_order_relaxed);
    while (budget > 0 && !s_Budget.compare_exchange_weak(budget, budget - 1, std::memory_order_relaxed))
    {
    }
    if (budget != 0)
        return true;
    if (s_RefuseOne.exchange(false, std::memory_order_relaxed))
        s_Budget.store(-1, std::memory_order_relaxed);
    return false;
}

// Each allocation is led by its block and size, so that a free finds the block to count down (and
// the sanitizer build the range to mark unaddressable again).
struct AllocationHeader
{
    void* block;
    size_t size;
};
constexpr size_t kHeader = sizeof(AllocationHeader);
static_assert(kHeader == 16, "the lead Footprint counts");
constexpr size_t kBlockAlignment = 16;

uint8_t* AlignUp(uint8_t* address, size_t alignment)
{
    // Holds for powers of two only: with 16, 0x1009 becomes 0x1010 and 0x1010 stays.
    const uintptr_t value = reinterpret_cast<uintptr_t>(address);
    return reinterpret_cast<uint8_t*>((value + alignment - 1) & ~uintptr_t(alignment - 1));
}
} // namespace

PlayableAllocator* PlayableAllocator::Create(size_t blockSize)
{
    PlayableAllocator* allocator = TAVLO_NEW(PlayableAllocator, kMemAnimation)(blockSize);
    if (allocator != nullptr)
        s_LiveAllocators.fetch_add(1, std::memory_order_relaxed);
    return allocator;
}

PlayableAllocator::~PlayableAllocator()
{
    while (m_Blocks != nullptr)
        FreeBlock(m_Blocks);
    s_LiveAllocators.fetch_sub(1, std::memory_order_relaxed);
}

void PlayableAllocator::Release()
{
    bool free;
    {
        // The lock has to end before FreeSelf, which destroys the mutex along with the allocator.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Owned = false;
        free = CanBeFreed();
    }
    if (free)
        FreeSelf();
}

void PlayableAllocator::FreeSelf()
{
    this->~PlayableAllocator();
    TAVLO_FREE(kMemAnimation, this);
}

PlayableAllocator::Block* PlayableAllocator::NewBlock(size_t capacity)
{
    // The cap keeps sizeof(Block) + capacity from wrapping round to a small request.
    if (capacity > size_t(-1) / 2)
        return nullptr;
    void* memory = TAVLO_MALLOC_ALIGNED(kMemAnimation, sizeof(Block) + capacity, int(kBlockAlignment));
    if (memory == nullptr)
        return nullptr;
    Block* block = new (memory) Block{nullptr, m_Blocks, nullptr, nullptr, 0};
    block->position = reinterpret_cast<uint8_t*>(block + 1);
    block->end = block->position + capacity;
    PoisonHeapRange(block->position, capacity);
    if (m_Blocks != nullptr)
        m_Blocks->previous = block;
    m_Blocks = block;
    return block;
}

void PlayableAllocator::FreeBlock(Block* block)
{
    if (block->previous != nullptr)
        block->previous->next = block->next;
    else
        m_Blocks = block->next;
    if (block->next != nullptr)
        block->next->previous = block->previous;
    uint8_t* const data = reinterpret_cast<uint8_t*>(block + 1);
    // The poison is lifted first, so that the heap's next user of this memory finds it
    // addressable.
    UnpoisonHeapRange(data, size_t(block->end - data));
    TAVLO_FREE(kMemAnimation, block);
}

bool PlayableAllocator::Reserve(size_t size)
{
    if (!Granted())
        return false;
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (size == 0 || (m_Blocks != nullptr && size_t(m_Blocks->end - m_Blocks->position) >= size))
        return true;
    Block* const old = m_Blocks;
    // Exactly the size: a graph's block holds its nodes and nothing else, so that graphs stay close.
    if (NewBlock(size) == nullptr)
        return false;
    // The old block goes only once the new one exists, so a failed request leaves the chain as it
    // was. One with live allocations stays until its last free.
    if (old != nullptr && old->live == 0)
        FreeBlock(old);
    return true;
}

void* PlayableAllocator::Allocate(size_t size, size_t alignment)
{
    // At least 16, so that the header fits right before the result and is aligned as well.
    alignment = std::max(alignment, kHeader);
    if ((alignment & (alignment - 1)) != 0 || size > size_t(-1) / 4 || !Granted())
        return nullptr;
    std::lock_guard<std::mutex> lock(m_Mutex);
    Block* block = m_Blocks;
    // The data begins 40 bytes into a block. With the block at offset 0, the first start is 40 +
    // 16 = 56, rounded up to 64, and its header lies at 48. After an allocation of 24 bytes the
    // position is 88 and the next start is 112.
    uint8_t* start = block != nullptr ? AlignUp(block->position + kHeader, alignment) : nullptr;
    // Rounding can carry start past the end; testing that first keeps the subtraction from
    // wrapping to a huge size.
    if (block == nullptr || start > block->end || size_t(block->end - start) < size)
    {
        Block* const old = block;
        block = NewBlock(std::max(m_BlockSize, size + alignment + kHeader));
        if (block == nullptr)
            return nullptr;
        if (old != nullptr && old->live == 0)
            FreeBlock(old);
        start = AlignUp(block->position + kHeader, alignment);
    }
    UnpoisonHeapRange(start - kHeader, kHeader + size);
    *reinterpret_cast<AllocationHeader*>(start - kHeader) = AllocationHeader{block, size};
    block->position = start + size;
    ++block->live;
    ++m_Live;
    return start;
}

void PlayableAllocator::Deallocate(void* address)
{
    if (address == nullptr)
        return;
    bool free;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        uint8_t* const lead = static_cast<uint8_t*>(address) - kHeader;
        // Copied out before the poisoning below, which covers the header too.
        const AllocationHeader header = *reinterpret_cast<const AllocationHeader*>(lead);
        Block* const block = static_cast<Block*>(header.block);
        PoisonHeapRange(lead, kHeader + header.size);
        --m_Live;
        if (--block->live == 0)
        {
            // The block handed out from starts over; an older one goes back to the heap.
            if (block == m_Blocks)
                block->position = reinterpret_cast<uint8_t*>(block + 1);
            else
                FreeBlock(block);
        }
        free = CanBeFreed();
    }
    if (free)
        FreeSelf();
}

size_t PlayableAllocator::GetLiveAllocationCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Live;
}

size_t PlayableAllocator::GetBlockCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    size_t count = 0;
    for (const Block* block = m_Blocks; block != nullptr; block = block->next)
        ++count;
    return count;
}

bool PlayableAllocator::Contains(const void* address) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const uint8_t* const byte = static_cast<const uint8_t*>(address);
    for (const Block* block = m_Blocks; block != nullptr; block = block->next)
    {
        // The whole data area counts, bytes not yet handed out or already freed included.
        if (byte >= reinterpret_cast<const uint8_t*>(block + 1) && byte < block->end)
            return true;
    }
    return false;
}

size_t PlayableAllocator::GetLiveAllocatorCount()
{
    return s_LiveAllocators.load(std::memory_order_relaxed);
}

void PlayableAllocator::RefuseAfter(int granted)
{
    s_RefuseOne.store(false, std::memory_order_relaxed);
    s_Budget.store(granted, std::memory_order_relaxed);
}

void PlayableAllocator::RefuseOneAfter(int granted)
{
    s_RefuseOne.store(true, std::memory_order_relaxed);
    s_Budget.store(granted, std::memory_order_relaxed);
}
