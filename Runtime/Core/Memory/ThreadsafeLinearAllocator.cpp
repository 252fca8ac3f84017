/*
 * Serves a request from the first source that can take it: the chunk held by the thread's slot,
 * the current block, or the overflow label. The header's tag records that source, so a release
 * from any thread finds its way back without a search. Counts nest: allocations keep a chunk
 * alive, and chunks and direct allocations keep a block alive. The mutex covers only the choice of
 * the current block, where -1 means there is none, while a slot's busy flag guards its chunk
 * fields. FrameMaintenance advances a ring of four frame counters and takes back idle chunks.
 */
#include "Runtime/Core/Memory/ThreadsafeLinearAllocator.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Thread.h"

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(int blockSize, int maxBlocks, const char* name)
    : BaseAllocator(name), m_BlockSize(uint32_t(blockSize)), m_MaxBlocks(maxBlocks > 256 ? 256 : maxBlocks)
{
    m_Blocks = static_cast<Block*>(MemoryManager::LowLevelAllocate(sizeof(Block) * size_t(m_MaxBlocks)));
    if (m_Blocks == nullptr)
    {
        // With no block table the current block stays -1 and the chunk limit stays 0, so every
        // request goes to overflow.
        m_MaxBlocks = 0;
        return;
    }
    for (int i = 0; i < m_MaxBlocks; ++i)
        new (&m_Blocks[i]) Block{nullptr, {0}, {0}};
    // Chunks of at most 64 KiB, eight or more to a block, each taking requests of up to a quarter
    // of it; with small blocks every request is cut from the block itself.
    uint32_t chunk = 64 * 1024;
    // A 1 MiB block keeps 64 KiB chunks, while a 256 KiB block gets 32 KiB chunks and a limit of 8
    // KiB. Halving keeps the chunk size a power of two, which the masks in ReserveInBlock and
    // Deallocate need.
    while (chunk > m_BlockSize / 8)
        chunk /= 2;
    // A 4 KiB block gives a chunk of 512 and so no slots. The chunk limit then stays 0, as it does
    // if this allocation fails, and that turns the chunk path off.
    if (chunk >= 1024)
        m_SlotMemory = MemoryManager::LowLevelAllocate(sizeof(Slot) * kSlotCount + alignof(Slot));
    if (m_SlotMemory != nullptr)
    {
        m_ChunkSize = chunk;
        m_ChunkLimit = chunk / 4;
        // Rounds up to the 64-byte alignment of Slot, which the extra bytes allow for. The
        // unrounded pointer is kept in m_SlotMemory because that is the one to free.
        m_Slots = reinterpret_cast<Slot*>((uintptr_t(m_SlotMemory) + alignof(Slot) - 1) & ~uintptr_t(alignof(Slot) - 1));
        for (uint32_t i = 0; i < kSlotCount; ++i)
            new (&m_Slots[i]) Slot{{0}, -1, 0, 0, {}};
    }
    // SelectFreeBlock expects the mutex to be held; this call obtains the first block ahead of any
    // request.
    AutoLock lock(m_Mutex);
    SelectFreeBlock();
}

// Frees the blocks even if allocations in them are live, so callers must be finished with them.
// Overflow allocations belong to their own label and are not released here.
ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    AutoLock lock(m_Mutex);
    const int count = m_NumBlocks.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
        MemoryManager::LowLevelFree(m_Blocks[i].memory);
    MemoryManager::LowLevelFree(m_Blocks);
    if (m_SlotMemory != nullptr)
        MemoryManager::LowLevelFree(m_SlotMemory);
}

namespace
{
// The numbering is shared by all instances: a thread keeps one slot number and uses it in each
// allocator's own slot array. Numbers wrap, so the 33rd thread shares slot 0 with the first.
std::atomic<uint32_t> s_NextSlot{0};
// The initial-exec model reads the variable at an offset fixed at load time, without a lookup call
// on each allocation.
__attribute__((tls_model("initial-exec"))) thread_local uint32_t t_Slot = ~0u;
} // namespace

ThreadsafeLinearAllocator::Slot* ThreadsafeLinearAllocator::ThreadSlot() const
{
    if (t_Slot == ~0u)
        t_Slot = s_NextSlot.fetch_add(1, std::memory_order_relaxed) % kSlotCount;
    return m_Slots != nullptr ? &m_Slots[t_Slot] : nullptr;
}

// A block may be released on a thread with another slot, so a single counter can go negative. Only
// the sum over the slots and the shared counter has meaning.
std::atomic<int32_t>& ThreadsafeLinearAllocator::FrameCounter(Slot* slot, uint32_t frame)
{
    return slot != nullptr ? slot->frameAllocationCount[frame] : m_FrameAllocationCount[frame];
}

// Call with m_Mutex held. Prefers an emptied block over a new one and skips the current block,
// which the caller is leaving because it is full. On failure the current index is left as it was.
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
    // The descriptor is filled in before the count is published, so a reader that loads the new
    // count with acquire also sees the memory pointer.
    m_Blocks[count].memory = memory;
    m_Blocks[count].usedSize.store(0, std::memory_order_relaxed);
    m_Blocks[count].allocationCount.store(0, std::memory_order_relaxed);
    m_NumBlocks.store(count + 1, std::memory_order_release);
    m_CurrentBlock.store(count, std::memory_order_release);
    return true;
}

bool ThreadsafeLinearAllocator::ReserveInBlock(uint32_t bytes, uint32_t alignTo, int& index, uint32_t& offset)
{
    index = m_CurrentBlock.load(std::memory_order_acquire);
    while (index != -1)
    {
        Block& block = m_Blocks[index];
        // The count is raised before space is claimed, so SelectFreeBlock does not take the block
        // for empty while the claim is in progress.
        block.allocationCount.fetch_add(1, std::memory_order_acq_rel);
        uint32_t used = block.usedSize.load(std::memory_order_relaxed);
        while (true)
        {
            // With used at 100, an alignTo of 65536 starts at 65536 and an alignTo of 1 starts at
            // 100. The 64-bit sum cannot wrap near the end of a block. A failed exchange reloads
            // used and computes again.
            const uint64_t start = (uint64_t(used) + alignTo - 1) & ~uint64_t(alignTo - 1);
            if (start + bytes > m_BlockSize)
                break;
            if (block.usedSize.compare_exchange_weak(used, uint32_t(start + bytes), std::memory_order_acq_rel,
                                                     std::memory_order_relaxed))
            {
                offset = uint32_t(start);
                return true;
            }
        }
        // Full: switch blocks.
        block.allocationCount.fetch_sub(1, std::memory_order_acq_rel);
        m_Mutex.Lock();
        // Another thread may have switched blocks while this one waited for the mutex; then the
        // loop simply retries with the new block. If no block can be selected, the index becomes
        // -1 and later calls fail at once until ReleaseFromBlock sets a block again.
        if (m_CurrentBlock.load(std::memory_order_acquire) == index && !SelectFreeBlock())
        {
            int expected = index;
            if (m_CurrentBlock.compare_exchange_strong(expected, -1, std::memory_order_acq_rel))
            {
                m_Mutex.Unlock();
                return false;
            }
        }
        m_Mutex.Unlock();
        index = m_CurrentBlock.load(std::memory_order_acquire);
    }
    return false;
}

void ThreadsafeLinearAllocator::ReleaseFromBlock(uint32_t index)
{
    Block& owner = m_Blocks[index];
    // While some block is current, an emptied one needs no further work: its zero count is what
    // SelectFreeBlock looks for.
    if (owner.allocationCount.fetch_sub(1, std::memory_order_acq_rel) - 1 > 0 ||
        m_CurrentBlock.load(std::memory_order_acquire) != -1)
        return;
    AutoLock lock(m_Mutex);
    // Checked again under the mutex, because two blocks can empty at the same time and only the
    // first may become current.
    if (m_CurrentBlock.load(std::memory_order_acquire) == -1)
    {
        owner.usedSize.store(0, std::memory_order_relaxed);
        m_CurrentBlock.store(int(index), std::memory_order_release);
    }
}

// Call with the slot's busy flag held. If allocations are still live, giving up the hold leaves
// the chunk to them, and the Deallocate that brings its count to zero releases the block's claim
// instead.
void ThreadsafeLinearAllocator::DropChunk(Slot& slot)
{
    if (slot.block < 0)
        return;
    if (ChunkCount(slot.block, slot.chunkStart).fetch_sub(1, std::memory_order_acq_rel) == 1)
        ReleaseFromBlock(uint32_t(slot.block));
    slot.block = -1;
}

// Under the slot's busy flag.
char* ThreadsafeLinearAllocator::AllocateInChunk(Slot& slot, size_t needed, uint32_t& blockIndex)
{
    // The first pass may drop a full chunk and reserve another, and the second cuts from it. A
    // fresh chunk has room, since a request is at most a quarter of it and the header takes 64
    // bytes. A null result means no block could supply a chunk.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (slot.block >= 0)
        {
            std::atomic<int32_t>& count = ChunkCount(slot.block, slot.chunkStart);
            // Only this slot cuts from the chunk: with the hold alone left, nothing in it is live.
            if (count.load(std::memory_order_acquire) == 1)
                slot.cursor = slot.chunkStart + kChunkHeaderSize;
            if (slot.cursor + needed <= slot.chunkStart + m_ChunkSize)
            {
                // The slot's hold keeps the count at one or more here, so a release on another
                // thread cannot bring it to zero in between.
                count.fetch_add(1, std::memory_order_relaxed);
                char* reserved = m_Blocks[slot.block].memory + slot.cursor;
                slot.cursor += uint32_t(needed);
                blockIndex = uint32_t(slot.block);
                return reserved;
            }
            DropChunk(slot);
        }
        int index = -1;
        uint32_t offset = 0;
        // The chunk is aligned to its own size within the block, so Deallocate can find its start
        // by masking an offset.
        if (!ReserveInBlock(m_ChunkSize, m_ChunkSize, index, offset))
            return nullptr;
        // The initial one is the slot's hold. The count lives in the chunk's first word, which is
        // why the cursor starts past the chunk header.
        ChunkCount(index, offset).store(1, std::memory_order_release);
        slot.block = index;
        slot.chunkStart = offset;
        slot.cursor = offset + kChunkHeaderSize;
    }
    return nullptr;
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, int alignment)
{
    const size_t needed = ThreadsafeLinearAllocatorHeader::CalculateNeededAllocationSize(size, alignment);
    char* reserved = nullptr;
    uint64_t location = 0;
    Slot* slot = ThreadSlot();
    if (needed <= m_ChunkLimit)
    {
        // A slot shared with a thread that is using it right now: take the shared path instead.
        if (slot != nullptr && slot->busy.exchange(1, std::memory_order_acquire) == 0)
        {
            uint32_t index = 0;
            reserved = AllocateInChunk(*slot, needed, index);
            slot->busy.store(0, std::memory_order_release);
            if (reserved != nullptr)
                location = uint64_t(index) | (uint64_t(1) << 62);
        }
    }
    // Reached when the request exceeds the chunk limit, the slot is busy or no chunk could be had.
    // No alignment is asked for here, because the padding in needed covers it.
    if (reserved == nullptr && needed < m_BlockSize)
    {
        int index = -1;
        uint32_t offset = 0;
        if (ReserveInBlock(uint32_t(needed), 1, index, offset))
        {
            reserved = m_Blocks[index].memory + offset;
            location = uint64_t(index);
        }
    }
    if (reserved == nullptr)
    {
        // Raised before the allocation and lowered only after a release, so Contains does not skip
        // the overflow allocator while such a block is live.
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
    // Leaves at least 16 bytes for the header in front of the block. For size 100 and alignment
    // 16, needed is 131; a reserved address ending in 5 gives (5 + 31) & ~15 = 32, a distance of
    // 27, and the data ends at 132, within the limit of 136.
    char* block = reinterpret_cast<char*>((uintptr_t(reserved) + align + 15) & ~(align - 1));
    const uint32_t frame = m_FrameIndex.load(std::memory_order_relaxed);
    ThreadsafeLinearAllocatorHeader* header = HeaderOf(block);
    header->size = size;
    header->tag = location | (uint64_t(block - reserved) << 9) | (uint64_t(ThreadsafeLinearAllocatorHeader::kLiveMarker) << 32) |
                  (uint64_t(frame) << 60);
    FrameCounter(slot, frame).fetch_add(1, std::memory_order_relaxed);
    return block;
}

void ThreadsafeLinearAllocator::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    ThreadsafeLinearAllocatorHeader* header = HeaderOf(block);
    const uint64_t tag = header->tag;
    // A second release finds the released marker and is reported without touching any count, as
    // long as the memory has not been reused.
    if (((tag >> 32) & 0xFFFFFFF) != ThreadsafeLinearAllocatorHeader::kLiveMarker)
    {
        DebugStringToFile("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!", 0, "", __LINE__,
                          kLogModeError);
        return;
    }
    // The marker changes before any count drops, because after that another thread may reuse the
    // memory. The rest of the function works from the local copy of the tag.
    header->tag = (tag & ~(uint64_t(0xFFFFFFF) << 32)) | (uint64_t(ThreadsafeLinearAllocatorHeader::kReleasedMarker) << 32);
    // Uses the frame recorded at allocation, not the current one, so the release cancels the
    // matching increment.
    FrameCounter(ThreadSlot(), uint32_t((tag >> 60) & 3)).fetch_sub(1, std::memory_order_relaxed);
    char* reserved = static_cast<char*>(block) - ((tag >> 9) & 0x7FFFFF);
    if ((tag >> 8) & 1)
    {
        free_alloc_internal(reserved, kMemTempOverflow);
        m_OverflowCount.fetch_sub(1, std::memory_order_relaxed);
        return;
    }
    const uint32_t index = uint32_t(tag & 0xFF);
    if ((tag >> 62) & 1)
    {
        // With 64 KiB chunks, an offset of 70000 masks down to 65536, the word that holds the
        // chunk's count.
        const uint32_t chunkStart = uint32_t(reserved - m_Blocks[index].memory) & ~(m_ChunkSize - 1);
        // The chunk as a whole has one claim on the block, so only the release that empties it
        // goes on to ReleaseFromBlock.
        if (ChunkCount(int32_t(index), chunkStart).fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
    }
    ReleaseFromBlock(index);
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
    // Shrinking keeps the block and its recorded size: after going from 100 to 60 bytes,
    // GetPtrSize still reports 100. Growing moves the data, even if there is room behind the
    // block.
    if (oldSize >= size && (uintptr_t(block) & uintptr_t(alignment - 1)) == 0)
        return block;
    void* moved = Allocate(size, alignment);
    // The old block is still live when this fails, and the caller keeps it.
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
        // Tests the full extent of each block, so an address inside it counts even if nothing is
        // allocated there.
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

// Waits for each busy slot, because the chunk fields are stable only under the flag; the caller
// must not hold one itself. Counts are added to perBlock, so it must start zeroed and have an
// entry for each block.
void ThreadsafeLinearAllocator::CountIdleChunks(int32_t* perBlock) const
{
    for (uint32_t i = 0; m_Slots != nullptr && i < kSlotCount; ++i)
    {
        Slot& slot = m_Slots[i];
        while (slot.busy.exchange(1, std::memory_order_acquire) != 0)
            Thread::YieldProcessor();
        if (slot.block >= 0 && ChunkCount(slot.block, slot.chunkStart).load(std::memory_order_acquire) == 1)
            ++perBlock[slot.block];
        slot.busy.store(0, std::memory_order_release);
    }
}

size_t ThreadsafeLinearAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    int32_t idle[256] = {};
    CountIdleChunks(idle);
    const int count = m_NumBlocks.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        // A block with three claims, all of them idle chunks, counts as empty. With only two idle,
        // its whole used part is added, including space already released.
        if (m_Blocks[i].allocationCount.load(std::memory_order_relaxed) > idle[i])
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
    // The next counter in the ring was last filled four frames ago: from index 3 the next is 0.
    // Whatever remains in it was never released.
    const uint32_t next = (m_FrameIndex.load(std::memory_order_relaxed) + 1) % 4;
    int32_t old = m_FrameAllocationCount[next].exchange(0, std::memory_order_acq_rel);
    for (uint32_t i = 0; m_Slots != nullptr && i < kSlotCount; ++i)
        old += m_Slots[i].frameAllocationCount[next].exchange(0, std::memory_order_acq_rel);
    // Chunks held by threads that have released all of them go back to their blocks, so that an
    // idle thread does not keep a block from being recycled.
    for (uint32_t i = 0; m_Slots != nullptr && i < kSlotCount; ++i)
    {
        Slot& slot = m_Slots[i];
        // A busy slot is in use at this moment, so it is skipped without waiting and can be taken
        // back on a later call.
        if (slot.busy.exchange(1, std::memory_order_acquire) != 0)
            continue;
        if (slot.block >= 0 && ChunkCount(slot.block, slot.chunkStart).load(std::memory_order_acquire) == 1)
            DropChunk(slot);
        slot.busy.store(0, std::memory_order_release);
    }
    if (old > 0)
        DebugStringToFile("Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak",
                          0, "", __LINE__, kLogModeWarning);
    // Published after the counters were emptied, so allocations of the new frame are not wiped by
    // the exchange.
    m_FrameIndex.store(next, std::memory_order_relaxed);
    if (!cleanup)
        return;
    const int count = m_NumBlocks.load(std::memory_order_acquire);
    int32_t idle[256] = {};
    CountIdleChunks(idle);
    for (int i = 0; i < count; ++i)
    {
        // Claims beyond the idle chunks mean live allocations. One such block is enough for the
        // warning, so the loop stops there.
        if (m_Blocks[i].allocationCount.load(std::memory_order_acquire) != idle[i])
        {
            DebugStringToFile("Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance",
                              0, "", __LINE__, kLogModeWarning);
            break;
        }
    }
}
