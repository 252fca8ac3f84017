/*
 * Puts a size header in front of blocks from a low-level heap and records the address of each live
 * block, so that Contains can judge a pointer without reading the memory around it. The records
 * form a sparse four-level tree per 4 GiB range, with one bit for every 16 bytes. Allocate and
 * Reallocate register a block once its header is written, and it is unregistered while that header
 * is still readable. m_Mutex guards the tree; the low-level calls for the blocks run outside it.
 */
#include "Runtime/Core/Memory/TavloDefaultAllocator.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
// Node sizes of the four levels, in 8-byte words: entries followed by a live count.
constexpr size_t kLevelWords[4] = {129, 129, 33, 17};
[[maybe_unused]] constexpr uint32_t kLevelEntries[3] = {128, 128, 32};

uint64_t& NodeCount(void** node, int level)
{
    return *reinterpret_cast<uint64_t*>(&node[kLevelWords[level] - 1]);
}

// Bits 25 to 31, 18 to 24 and 13 to 17 pick the children, and a leaf covers the remaining 8 KiB.
// For 0x12345670 the indexes are 9, 13 and 2, then word 11 and bit 7 in the leaf.
uint32_t ChildIndex(uint32_t low, int level)
{
    switch (level)
    {
    case 0: return (low >> 25) & 127;
    case 1: return (low >> 18) & 127;
    default: return (low >> 13) & 31;
    }
}
}

template<class LLAlloc>
TavloDefaultAllocator<LLAlloc>::TavloDefaultAllocator(const char* name) : BaseAllocator(name)
{
}

template<class LLAlloc>
TavloDefaultAllocator<LLAlloc>::~TavloDefaultAllocator() = default;

template<class LLAlloc>
size_t TavloDefaultAllocator<LLAlloc>::SkippedBytes(const void* block)
{
    // Bit 0 of the header says whether padding lies in front of it; only then has the 4-byte count
    // been written.
    const uint64_t header = *reinterpret_cast<const uint64_t*>(static_cast<const char*>(block) - 8);
    return (header & 1) ? *reinterpret_cast<const uint32_t*>(static_cast<const char*>(block) - 12) : 0;
}

// Puts the block on the first boundary that leaves 8 bytes for the header. With raw at 0x1000 and
// alignment 16 the block is 0x1010 and 8 bytes are skipped; a size of 100 is then stored as 201.
// The alignment must be a power of two.
template<class LLAlloc>
void* TavloDefaultAllocator<LLAlloc>::AddHeaderAndFooter(void* raw, size_t size, int alignment)
{
    const uintptr_t align = uintptr_t(alignment < 16 ? 16 : alignment);
    char* block = reinterpret_cast<char*>((uintptr_t(raw) + 8 + align - 1) & ~(align - 1));
    const size_t skipped = size_t(block - 8 - static_cast<char*>(raw));
    if (skipped != 0)
    {
        memset(raw, 0xAA, skipped);
        *reinterpret_cast<uint32_t*>(block - 12) = uint32_t(skipped);
    }
    *reinterpret_cast<uint64_t*>(block - 8) = (uint64_t(size) << 1) | (skipped ? 1 : 0);
    return block;
}

// Tests, sets or clears a block's bit in one walk and takes no lock itself; the callers here hold
// m_Mutex. Only kRegister creates nodes, the other actions return false for an address that is not
// registered.
template<class LLAlloc>
bool TavloDefaultAllocator<LLAlloc>::AllocationPage(const void* block, PageAction action) const
{
    const uintptr_t address = uintptr_t(block);
    const uint32_t high = uint32_t(uint64_t(address) >> 32);
    const uint32_t low = uint32_t(address);
    Region* region = nullptr;
    // Region 0 is kept for addresses below 4 GiB. The others are bound to the upper 32 bits of the
    // address that claims them, and a null root marks one as unclaimed.
    if (high == 0)
        region = &m_Regions[0];
    for (int i = 1; region == nullptr && i < 5; ++i)
    {
        if (m_Regions[i].root != nullptr && m_Regions[i].highBits == high)
            region = &m_Regions[i];
    }
    if (region == nullptr && action != kRegister)
        return false;
    for (int i = 1; region == nullptr && i < 5; ++i)
    {
        if (m_Regions[i].root == nullptr)
        {
            region = &m_Regions[i];
            region->highBits = high;
        }
    }
    if (region == nullptr)
    {
        DebugStringToFile("Using memoryadresses from more that 16GB of memory", 0, "", __LINE__, kLogModeError);
        return false;
    }

    void** path[4] = {};
    void*** slot = &region->root;
    for (int level = 0; level < 4; ++level)
    {
        // A new node's entries and count are read without being set first, so its memory has to
        // start out as zeros.
        if (*slot == nullptr)
        {
            if (action != kRegister)
                return false;
            *slot = static_cast<void**>(MemoryManager::LowLevelCAllocate(kLevelWords[level], 8));
            if (*slot == nullptr)
                return false;
            const_cast<TavloDefaultAllocator*>(this)->m_BookKeepingMemoryUsage.fetch_add(kLevelWords[level] * 8,
                                                                                       std::memory_order_relaxed);
        }
        path[level] = *slot;
        if (level < 3)
            slot = reinterpret_cast<void***>(&path[level][ChildIndex(low, level)]);
    }
    uint32_t* words = reinterpret_cast<uint32_t*>(path[3]);
    uint32_t& word = words[(low >> 9) & 15];
    const uint32_t bit = 1u << ((low >> 4) & 31);
    if (action == kTest)
        return (word & bit) != 0;
    if (action == kRegister)
    {
        if (word & bit)
            return true;
        word |= bit;
        // Root to leaf matters: a child's count is tested before its own turn raises it. The first
        // block of a region brings all four counts to 1, a second one in the same leaf raises only
        // the leaf's to 2.
        for (int level = 0; level < 4; ++level)
        {
            // A node counts its live children: new children for inner nodes, bits for the leaf.
            if (level == 3 || NodeCount(path[level + 1], level + 1) == 0)
                ++NodeCount(path[level], level);
        }
        return true;
    }
    if ((word & bit) == 0)
        return false;
    word &= ~bit;
    void*** parentSlot[4] = {&region->root, nullptr, nullptr, nullptr};
    for (int level = 1; level < 4; ++level)
        parentSlot[level] = reinterpret_cast<void***>(&path[level - 1][ChildIndex(low, level - 1)]);
    // Leaf first: a node that loses its last child is freed and unhooked, which costs its parent
    // one child in turn. Once the root goes too, the region can be claimed for another range.
    for (int level = 3; level >= 0; --level)
    {
        if (--NodeCount(path[level], level) != 0)
            break;
        MemoryManager::LowLevelFree(path[level]);
        const_cast<TavloDefaultAllocator*>(this)->m_BookKeepingMemoryUsage.fetch_sub(kLevelWords[level] * 8,
                                                                                   std::memory_order_relaxed);
        *parentSlot[level] = nullptr;
    }
    return true;
}

template<class LLAlloc>
void TavloDefaultAllocator<LLAlloc>::RegisterAllocation(const void* block)
{
    AutoLock lock(m_Mutex);
    const size_t size = GetPtrSize(block);
    BaseAllocator::RegisterAllocation(size, size + GetOverheadSize(block));
    m_BookKeepingMemoryUsage.fetch_add(GetOverheadSize(block), std::memory_order_relaxed);
    AllocationPage(block, kRegister);
}

template<class LLAlloc>
void TavloDefaultAllocator<LLAlloc>::RegisterDeallocation(const void* block)
{
    AutoLock lock(m_Mutex);
    const size_t size = GetPtrSize(block);
    BaseAllocator::RegisterDeallocation(size, size + GetOverheadSize(block));
    m_BookKeepingMemoryUsage.fetch_sub(GetOverheadSize(block), std::memory_order_relaxed);
    AllocationPage(block, kUnregister);
}

template<class LLAlloc>
void* TavloDefaultAllocator<LLAlloc>::Allocate(size_t size, int alignment)
{
    // Keeps the sum from wrapping and the size small enough to survive the shift by one in the
    // header.
    if (size > SIZE_MAX / 2 - size_t(alignment) - 7)
        return nullptr;
    void* raw = LLAlloc::Malloc(size + size_t(alignment) + 7);
    if (raw == nullptr)
        return nullptr;
    void* block = AddHeaderAndFooter(raw, size, alignment);
    RegisterAllocation(block);
    return block;
}

template<class LLAlloc>
void TavloDefaultAllocator<LLAlloc>::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    // Has to precede the release: once the memory is free, another thread could be given the same
    // address and register it, and this call would then clear that thread's bit.
    RegisterDeallocation(block);
    const size_t size = GetPtrSize(block);
    LLAlloc::Free(static_cast<char*>(block) - 8 - SkippedBytes(block), size + 7);
}

template<class LLAlloc>
void* TavloDefaultAllocator<LLAlloc>::Reallocate(void* block, size_t size, int alignment)
{
    if (block == nullptr)
        return Allocate(size, alignment);
    if (size > SIZE_MAX / 2 - size_t(alignment) - 7)
        return nullptr;
    const size_t oldSize = GetPtrSize(block);
    const size_t oldSkipped = SkippedBytes(block);
    char* oldRaw = static_cast<char*>(block) - 8 - oldSkipped;
    RegisterDeallocation(block);
    char* raw = static_cast<char*>(LLAlloc::Realloc(oldRaw, size + size_t(alignment) + 7, oldSize + size_t(alignment) + 7));
    if (raw == nullptr)
    {
        // The old block is still in place after a failed Realloc, so its record and counters are
        // restored.
        RegisterAllocation(block);
        return nullptr;
    }
    const uintptr_t align = uintptr_t(alignment < 16 ? 16 : alignment);
    char* newBlock = reinterpret_cast<char*>((uintptr_t(raw) + 8 + align - 1) & ~(align - 1));
    const size_t newSkipped = size_t(newBlock - 8 - raw);
    // The padding can differ at the new address, so the contents may have to shift. This comes
    // before the header is written: going from 8 skipped bytes to 24, the fill would overwrite raw
    // + 16, where the old data starts.
    if (newSkipped != oldSkipped)
        memmove(newBlock, raw + 8 + oldSkipped, oldSize < size ? oldSize : size);
    AddHeaderAndFooter(raw, size, alignment);
    RegisterAllocation(newBlock);
    return newBlock;
}

template<class LLAlloc>
bool TavloDefaultAllocator<LLAlloc>::Contains(const void* block) const
{
    if (block == nullptr)
        return false;
    AutoLock lock(m_Mutex);
    // Only the first 16 bytes of a block are marked, so a pointer further inside gives false.
    return AllocationPage(block, kTest);
}

template<class LLAlloc>
size_t TavloDefaultAllocator<LLAlloc>::GetPtrSize(const void* block) const
{
    return size_t(*reinterpret_cast<const uint64_t*>(static_cast<const char*>(block) - 8) >> 1);
}

template class TavloDefaultAllocator<LowLevelAllocator>;
