/*
 * Carves one memory range into back-to-back blocks and keeps the free ones in 25 by 32 lists
 * sorted by size. Two bitmap levels tell which lists hold a block, so a request finds its list by
 * bit scans. tlsf_malloc and tlsf_memalign take a block off its list and return any usable tail as
 * a new free block; tlsf_free merges a block with its free neighbours before listing it again. The
 * merging rests on two flags in the size words, which must change together with the neighbour's
 * header. tlsf_create comes first, as it writes the Control that the heap calls read.
 */
#include "Runtime/Core/Memory/TLSF.h"

#include "Runtime/Core/Memory/HeapPoisoning.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

// The steps of every allocation and release, folded into their callers.
#define HEAP_HOT HEAP_INTERNALS inline __attribute__((always_inline))

namespace
{
// Class 0 holds sizes below 256 in steps of 8, and each later class covers one power of two cut
// into 32 equal ranges: class 1 is 256 to 511 in steps of 8, class 2 is 512 to 1023 in steps of
// 16.
enum : size_t
{
    kAlignSizeLog2 = 3,
    kAlignSize = 1 << kAlignSizeLog2,
    kSLIndexCountLog2 = 5,
    kSLIndexCount = 1 << kSLIndexCountLog2,
    kFLIndexMax = 32,
    kFLIndexShift = kSLIndexCountLog2 + kAlignSizeLog2,
    kFLIndexCount = kFLIndexMax - kFLIndexShift + 1,
    kSmallBlockSize = 1 << kFLIndexShift,
};

// A block: the previous physical block (valid only while that one is free, and stored in its last
// eight bytes), the size word, and the free-list links that live in a free block's payload.
struct BlockHeader
{
    BlockHeader* prevPhys;
    size_t size;
    BlockHeader* nextFree;
    BlockHeader* prevFree;
};

constexpr size_t kBlockFreeBit = 1;
constexpr size_t kBlockPrevFreeBit = 2;
// A used block costs only its size word, because the prevPhys word of its successor lies inside
// its payload.
constexpr size_t kBlockHeaderOverhead = sizeof(size_t);
// The payload starts 16 bytes into the header, on top of nextFree and prevFree, so a block must be
// off its list before a caller writes to it.
constexpr size_t kBlockStartOffset = offsetof(BlockHeader, size) + sizeof(size_t);
// 24 bytes: a free block's payload has to hold two links and, in its last word, the next block's
// prevPhys.
constexpr size_t kBlockSizeMin = sizeof(BlockHeader) - sizeof(BlockHeader*);
constexpr size_t kBlockSizeMax = size_t(1) << kFLIndexMax;
// One size word for the first block and one for the sentinel that ends the pool.
constexpr size_t kPoolOverhead = 2 * kBlockHeaderOverhead;

struct Control
{
    // Sentinel of every free list. Its unused prevPhys word records the pool's byte count, which
    // the integrity check needs to keep its walk inside the pool.
    BlockHeader blockNull;
    // Bit sl of slBitmap[fl] is set while blocks[fl][sl] holds a block, and bit fl of flBitmap
    // while slBitmap[fl] is not 0.
    uint32_t flBitmap;
    uint32_t slBitmap[kFLIndexCount];
    BlockHeader* blocks[kFLIndexCount][kSLIndexCount];
};

static_assert(sizeof(Control) == 6536, "control structure layout");
// tlsf_block_size (TLSF.h) reads the size word right before the block and masks the flags.
static_assert(kBlockStartOffset == offsetof(BlockHeader, size) + sizeof(size_t) && (kBlockFreeBit | kBlockPrevFreeBit) == 3,
              "size word layout");

HEAP_INTERNALS int BitScanForward(uint32_t word) { return word ? __builtin_ctz(word) : -1; }
// For a word known not to be 0.
HEAP_INTERNALS int HighestSetBit(size_t word) { return 63 - __builtin_clzll(word); }

HEAP_INTERNALS size_t BlockSize(const BlockHeader* block) { return block->size & ~(kBlockFreeBit | kBlockPrevFreeBit); }
// Both flags survive a change of size, so the new size must have its two low bits clear.
HEAP_INTERNALS void BlockSetSize(BlockHeader* block, size_t size) { block->size = size | (block->size & (kBlockFreeBit | kBlockPrevFreeBit)); }
HEAP_INTERNALS bool BlockIsLast(const BlockHeader* block) { return BlockSize(block) == 0; }
HEAP_INTERNALS bool BlockIsFree(const BlockHeader* block) { return (block->size & kBlockFreeBit) != 0; }
HEAP_INTERNALS void BlockSetFree(BlockHeader* block) { block->size |= kBlockFreeBit; }
HEAP_INTERNALS void BlockSetUsed(BlockHeader* block) { block->size &= ~kBlockFreeBit; }
HEAP_INTERNALS bool BlockIsPrevFree(const BlockHeader* block) { return (block->size & kBlockPrevFreeBit) != 0; }
HEAP_INTERNALS void BlockSetPrevFree(BlockHeader* block) { block->size |= kBlockPrevFreeBit; }
HEAP_INTERNALS void BlockSetPrevUsed(BlockHeader* block) { block->size &= ~kBlockPrevFreeBit; }

HEAP_INTERNALS BlockHeader* BlockFromPtr(const void* ptr) { return (BlockHeader*)((char*)ptr - kBlockStartOffset); }
HEAP_INTERNALS void* BlockToPtr(const BlockHeader* block) { return (char*)block + kBlockStartOffset; }
HEAP_INTERNALS BlockHeader* OffsetToBlock(const void* ptr, ptrdiff_t offset) { return (BlockHeader*)((char*)ptr + offset); }

// The next header begins 8 bytes before this payload ends. A 24-byte payload at address 1000 puts
// the next header at 1016 and the next payload at 1032.
HEAP_INTERNALS BlockHeader* BlockNext(const BlockHeader* block)
{
    return OffsetToBlock(BlockToPtr(block), ptrdiff_t(BlockSize(block) - kBlockHeaderOverhead));
}

// The write lands in the last 8 payload bytes of the block, so those must not hold caller data at
// that moment.
HEAP_INTERNALS BlockHeader* BlockLinkNext(BlockHeader* block)
{
    BlockHeader* next = BlockNext(block);
    next->prevPhys = block;
    return next;
}

// A block's state lives in two headers: its own free bit and the prev-free bit of its successor.
// The link is written too, since tlsf_free follows prevPhys when that bit is set.
HEAP_INTERNALS void BlockMarkAsFree(BlockHeader* block)
{
    BlockHeader* next = BlockLinkNext(block);
    BlockSetPrevFree(next);
    BlockSetFree(block);
}

HEAP_INTERNALS void BlockMarkAsUsed(BlockHeader* block)
{
    BlockHeader* next = BlockNext(block);
    BlockSetPrevUsed(next);
    BlockSetUsed(block);
}

// The align argument of these helpers must be a power of two, because the mask is built from align
// - 1.
HEAP_INTERNALS size_t AlignUp(size_t x, size_t align) { return (x + (align - 1)) & ~(align - 1); }
HEAP_INTERNALS size_t AlignDown(size_t x, size_t align) { return x - (x & (align - 1)); }
HEAP_INTERNALS void* AlignPtr(const void* ptr, size_t align) { return (void*)AlignUp(uintptr_t(ptr), align); }

// 0 for a request that cannot be served (zero, or 4 GiB and more).
HEAP_INTERNALS size_t AdjustRequestSize(size_t size, size_t align)
{
    // Subtracting align from the limit keeps the rounding from passing 4 GiB. With align 8, a
    // request of 1 becomes 24 and 100 becomes 104.
    if (size == 0 || size > kBlockSizeMax - align)
        return 0;
    const size_t aligned = AlignUp(size, align);
    if (aligned >= kBlockSizeMax)
        return 0;
    return aligned < kBlockSizeMin ? kBlockSizeMin : aligned;
}

// Finds the list for a block of this size. BlockInsert and BlockRemove both derive it from the
// size word, so a listed block's size must not change before it is removed.
HEAP_HOT void MappingInsert(size_t size, int* fli, int* sli)
{
    if (size < kSmallBlockSize)
    {
        *fli = 0;
        *sli = int(size) / int(kSmallBlockSize / kSLIndexCount);
        return;
    }
    // For 1000 the highest bit is 9; 1000 >> 4 is 62, clearing bit 5 leaves sl 30, and fl is 9 - 7
    // = 2. That list takes 992 to 1007.
    const int fl = HighestSetBit(size);
    *sli = int(size >> (fl - kSLIndexCountLog2)) ^ (1 << kSLIndexCountLog2);
    *fli = fl - (kFLIndexShift - 1);
}

// Rounds up to the next list so that every block of the list found fits.
HEAP_HOT void MappingSearch(size_t size, int* fli, int* sli)
{
    // 1000 becomes 1015 and lands in list (2, 31), whose smallest block has 1008 bytes; list (2,
    // 30) might offer only 992. Sizes below 32 are left alone, as the shift count would be
    // negative.
    if (size >= (size_t(1) << kSLIndexCountLog2))
        size += (size_t(1) << (HighestSetBit(size) - kSLIndexCountLog2)) - 1;
    MappingInsert(size, fli, sli);
}

// Tries the same class at sl or above, then the lowest list of the next class that has one, and
// reports the list through fli and sli. No list is walked, its head is taken as it is.
HEAP_HOT BlockHeader* SearchSuitableBlock(Control* control, int* fli, int* sli)
{
    int fl = *fli;
    int sl = *sli;
    uint32_t slMap = control->slBitmap[fl] & (~0u << sl);
    if (!slMap)
    {
        // Bit fl is left out, as that class was just found to have nothing large enough.
        const uint32_t flMap = fl + 1 < 32 ? control->flBitmap & (~0u << (fl + 1)) : 0;
        if (!flMap)
            return nullptr;
        fl = BitScanForward(flMap);
        *fli = fl;
        slMap = control->slBitmap[fl];
    }
    sl = BitScanForward(slMap);
    *sli = sl;
    return control->blocks[fl][sl];
}

// The caller must pass the list the block is really in. The sentinel stands in for a missing
// neighbour, so the link writes need no null check; its own links get overwritten and carry no
// meaning.
HEAP_HOT void RemoveFreeBlock(Control* control, BlockHeader* block, int fl, int sl)
{
    BlockHeader* prev = block->prevFree;
    BlockHeader* next = block->nextFree;
    next->prevFree = prev;
    prev->nextFree = next;
    if (control->blocks[fl][sl] == block)
    {
        control->blocks[fl][sl] = next;
        // The list is now empty, so its bit goes, and the class bit with it when no other list of
        // the class is filled. A bit left set would make the search return the sentinel.
        if (next == &control->blockNull)
        {
            control->slBitmap[fl] &= ~(1u << sl);
            if (!control->slBitmap[fl])
                control->flBitmap &= ~(1u << fl);
        }
    }
}

HEAP_HOT void InsertFreeBlock(Control* control, BlockHeader* block, int fl, int sl)
{
    // A list head is only valid while its bit is set (a new pool leaves the heads unwritten).
    BlockHeader* current = (control->slBitmap[fl] & (1u << sl)) != 0 ? control->blocks[fl][sl] : &control->blockNull;
    block->nextFree = current;
    block->prevFree = &control->blockNull;
    current->prevFree = block;
    control->blocks[fl][sl] = block;
    control->flBitmap |= (1u << fl);
    control->slBitmap[fl] |= (1u << sl);
}

HEAP_HOT void BlockRemove(Control* control, BlockHeader* block)
{
    int fl, sl;
    MappingInsert(BlockSize(block), &fl, &sl);
    RemoveFreeBlock(control, block, fl, sl);
}

HEAP_HOT void BlockInsert(Control* control, BlockHeader* block)
{
    int fl, sl;
    MappingInsert(BlockSize(block), &fl, &sl);
    InsertFreeBlock(control, block, fl, sl);
}

// The tail needs 32 bytes: 8 for its size word and 24 for the smallest payload. A block of 128 can
// be split at 96 but not at 104.
HEAP_INTERNALS bool BlockCanSplit(const BlockHeader* block, size_t size) { return BlockSize(block) >= sizeof(BlockHeader) + size; }

// Cuts a block into a front of the given size and a free tail that is in no list yet. Splitting
// 200 at 64 leaves 200 - 64 - 8 = 128 for the tail, worked out before BlockSetSize shrinks the
// front.
HEAP_INTERNALS BlockHeader* BlockSplit(BlockHeader* block, size_t size)
{
    BlockHeader* remaining = OffsetToBlock(BlockToPtr(block), ptrdiff_t(size - kBlockHeaderOverhead));
    const size_t remainSize = BlockSize(block) - (size + kBlockHeaderOverhead);
    remaining->size = remainSize;
    BlockSetSize(block, size);
    BlockMarkAsFree(remaining);
    return remaining;
}

// The absorbed block's size word turns into payload, hence the 8 bytes on top. Adding a multiple
// of 8 leaves the flags of prev untouched.
HEAP_INTERNALS BlockHeader* BlockAbsorb(BlockHeader* prev, BlockHeader* block)
{
    prev->size += BlockSize(block) + kBlockHeaderOverhead;
    BlockLinkNext(prev);
    return prev;
}

// The neighbour is unlisted first, while its size and links are intact. The sentinel is never
// marked free, so merging stops at the end of the pool.
HEAP_INTERNALS BlockHeader* BlockMergeNext(Control* control, BlockHeader* block)
{
    BlockHeader* next = BlockNext(block);
    if (BlockIsFree(next))
    {
        BlockRemove(control, next);
        block = BlockAbsorb(block, next);
    }
    return block;
}

// Shortens a used block and gives the tail back. Two free blocks must not lie side by side, so the
// tail is merged with a free successor before it is listed.
HEAP_INTERNALS void BlockTrimUsed(Control* control, BlockHeader* block, size_t size)
{
    if (BlockCanSplit(block, size))
    {
        BlockHeader* remaining = BlockSplit(block, size);
        BlockSetPrevUsed(remaining);
        remaining = BlockMergeNext(control, remaining);
        BlockInsert(control, remaining);
    }
}

// Cuts a leading gap off a free, unlisted block and returns the rest. A gap of 48 leaves a front
// block with 40 payload bytes; the other 8 hold the size word of the rest, whose payload then
// begins at offset 48.
HEAP_INTERNALS BlockHeader* BlockTrimFreeLeading(Control* control, BlockHeader* block, size_t size)
{
    BlockHeader* remaining = block;
    if (BlockCanSplit(block, size))
    {
        remaining = BlockSplit(block, size - kBlockHeaderOverhead);
        // The front stays free, so the rest needs both the flag and the link, or a later tlsf_free
        // could not merge the two.
        BlockSetPrevFree(remaining);
        BlockLinkNext(block);
        BlockInsert(control, block);
    }
    return remaining;
}

// The block returned is off its list but still has its free bit, and its successor the prev-free
// bit; BlockPrepareUsed settles both.
HEAP_HOT BlockHeader* BlockLocateFree(Control* control, size_t size)
{
    if (!size)
        return nullptr;
    int fl = 0, sl = 0;
    MappingSearch(size, &fl, &sl);
    // Rounding up can carry a request just below 4 GiB into class 25, one past the arrays.
    if (fl >= int(kFLIndexCount))
        return nullptr;
    BlockHeader* block = SearchSuitableBlock(control, &fl, &sl);
    if (block == nullptr || block == &control->blockNull)
        return nullptr;
    RemoveFreeBlock(control, block, fl, sl);
    return block;
}

// A free block taken off its list becomes a used block of the size, its tail a free block of its
// own. Each header word is written once: the tail's link to its used predecessor is never read
// (and lies in the block's payload), and the block after the tail already knows its predecessor
// is free.
HEAP_HOT void* BlockPrepareUsed(Control* control, BlockHeader* block, size_t size)
{
    if (block == nullptr)
        return nullptr;
    const size_t word = block->size;
    const size_t blockSize = word & ~(kBlockFreeBit | kBlockPrevFreeBit);
    // A block of 1040 serving 1000 leaves a tail of 32. One of 1024 goes out whole, as the 16
    // bytes left after a size word could not hold a free block.
    if (blockSize >= sizeof(BlockHeader) + size)
    {
        BlockHeader* remaining = OffsetToBlock(BlockToPtr(block), ptrdiff_t(size - kBlockHeaderOverhead));
        const size_t remainSize = blockSize - (size + kBlockHeaderOverhead);
        remaining->size = remainSize | kBlockFreeBit;
        OffsetToBlock(BlockToPtr(remaining), ptrdiff_t(remainSize - kBlockHeaderOverhead))->prevPhys = remaining;
        // The prev-free bit has to survive: when tlsf_memalign has cut off a gap, the block in
        // front is free.
        block->size = size | (word & kBlockPrevFreeBit);
        int fl, sl;
        MappingInsert(remainSize, &fl, &sl);
        InsertFreeBlock(control, remaining, fl, sl);
    }
    else
    {
        BlockSetPrevUsed(BlockNext(block));
        block->size = word & ~kBlockFreeBit;
    }
    return BlockToPtr(block);
}

HEAP_INTERNALS void ControlConstruct(Control* control)
{
    control->blockNull.nextFree = &control->blockNull;
    control->blockNull.prevFree = &control->blockNull;
    control->blockNull.prevPhys = nullptr;
    control->blockNull.size = 0;
    control->flBitmap = 0;
    // The list heads are written when their list first gets a block: the bitmaps say which hold one.
    for (size_t i = 0; i < kFLIndexCount; ++i)
        control->slBitmap[i] = 0;
}

HEAP_INTERNALS BlockHeader* FirstPoolBlock(Control* control)
{
    // Starting 8 bytes before the end of Control puts the first size word right behind it, at
    // offset 6536, and the first payload at 6544.
    return OffsetToBlock((char*)control + sizeof(Control), -ptrdiff_t(kBlockHeaderOverhead));
}

HEAP_INTERNALS size_t PoolBytes(const Control* control) { return size_t(uintptr_t(control->blockNull.prevPhys)); }

HEAP_INTERNALS void DefaultWalker(void* ptr, size_t size, int used, void*)
{
    printf("\t%p %s size: %x (%p)\n", ptr, used ? "used" : "free", unsigned(size), (void*)BlockFromPtr(ptr));
}
}

HEAP_INTERNALS size_t tlsf_overhead()
{
    return sizeof(Control) + kPoolOverhead;
}

// A range of 65536 bytes yields one free block of 65536 - 6536 - 16 = 58984 bytes. The memory must
// start on an 8-byte boundary, since payload addresses inherit it.
HEAP_INTERNALS tlsf_t tlsf_create(void* memory, size_t bytes)
{
    const size_t minimum = tlsf_overhead() + kBlockSizeMin;
    if (memory == nullptr || bytes < minimum || (uintptr_t(memory) & (kAlignSize - 1)) != 0)
    {
        printf("tlsf_create: Pool size must be at least %d bytes.\n", int(minimum));
        return nullptr;
    }
    const size_t poolBytes = AlignDown(bytes - tlsf_overhead(), kAlignSize);
    if (poolBytes < kBlockSizeMin || poolBytes > kBlockSizeMax)
    {
        printf("tlsf_create: Pool size must be at least %d bytes.\n", int(minimum));
        return nullptr;
    }
    Control* control = (Control*)memory;
    ControlConstruct(control);
    control->blockNull.prevPhys = (BlockHeader*)uintptr_t(poolBytes);

    // The first block's prevPhys word overlaps the control structure; it is never read because
    // the block is marked as having a used predecessor.
    BlockHeader* block = FirstPoolBlock(control);
    block->size = poolBytes;
    BlockSetFree(block);
    BlockSetPrevUsed(block);
    BlockInsert(control, block);

    // A zero-size used sentinel closes the pool.
    BlockHeader* next = BlockLinkNext(block);
    // The whole word is set before its flags, because the range may hold old data.
    next->size = 0;
    BlockSetUsed(next);
    BlockSetPrevFree(next);
    return control;
}

HEAP_INTERNALS void tlsf_destroy(tlsf_t)
{
}

HEAP_INTERNALS void* tlsf_malloc(tlsf_t tlsf, size_t size)
{
    Control* control = (Control*)tlsf;
    const size_t adjust = AdjustRequestSize(size, kAlignSize);
    return BlockPrepareUsed(control, BlockLocateFree(control, adjust), adjust);
}

HEAP_INTERNALS void* tlsf_memalign(tlsf_t tlsf, size_t alignment, size_t size)
{
    Control* control = (Control*)tlsf;
    if (alignment <= kAlignSize)
        return tlsf_malloc(tlsf, size);
    const size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (adjust == 0)
        return nullptr;
    // Room for a leading gap that is itself large enough to become a free block.
    const size_t gapMinimum = sizeof(BlockHeader);
    // The extra alignment + 32 covers the largest gap the steps below can choose, so the request
    // still fits behind it.
    const size_t sizeWithGap = AdjustRequestSize(adjust + alignment + gapMinimum, alignment);
    if (sizeWithGap == 0)
        return nullptr;
    BlockHeader* block = BlockLocateFree(control, sizeWithGap);
    if (block == nullptr)
        return nullptr;
    void* ptr = BlockToPtr(block);
    void* aligned = AlignPtr(ptr, alignment);
    size_t gap = size_t((char*)aligned - (char*)ptr);
    // A gap below 32 bytes cannot become a block, so the address moves to a later boundary. With a
    // gap of 8, alignment 16 gives an offset of 24 and a final gap of 40; alignment 64 gives 72.
    if (gap && gap < gapMinimum)
    {
        const size_t gapRemain = gapMinimum - gap;
        const size_t offset = gapRemain > alignment ? gapRemain : alignment;
        aligned = AlignPtr((char*)aligned + offset, alignment);
        gap = size_t((char*)aligned - (char*)ptr);
    }
    if (gap)
        block = BlockTrimFreeLeading(control, block, gap);
    return BlockPrepareUsed(control, block, adjust);
}

HEAP_INTERNALS void tlsf_free(tlsf_t tlsf, void* ptr)
{
    if (ptr == nullptr)
        return;
    Control* control = (Control*)tlsf;
    // The merged block's size and its successor's link are written once, after both merges.
    BlockHeader* block = BlockFromPtr(ptr);
    size_t size = BlockSize(block);
    BlockHeader* next = BlockNext(block);
    // prevPhys may be read only when this bit is set; otherwise the word is payload of the used
    // block in front. Freeing 64 bytes between free blocks of 32 and 40 gives 32 + 8 + 64 + 8 + 40
    // = 152.
    if (BlockIsPrevFree(block))
    {
        BlockHeader* prev = block->prevPhys;
        BlockRemove(control, prev);
        size += BlockSize(prev) + kBlockHeaderOverhead;
        block = prev;
    }
    if (BlockIsFree(next))
    {
        BlockRemove(control, next);
        size += BlockSize(next) + kBlockHeaderOverhead;
        // The link and flag below belong to the block behind the merged one, so next steps past
        // the neighbour just taken in.
        next = BlockNext(next);
    }
    block->size = size | kBlockFreeBit | (block->size & kBlockPrevFreeBit);
    next->prevPhys = block;
    BlockSetPrevFree(next);
    int fl, sl;
    MappingInsert(size, &fl, &sl);
    InsertFreeBlock(control, block, fl, sl);
}

HEAP_INTERNALS void* tlsf_realloc_align(tlsf_t tlsf, void* ptr, size_t alignment, size_t size)
{
    Control* control = (Control*)tlsf;
    if (ptr == nullptr)
        return tlsf_memalign(tlsf, alignment, size);
    if (size == 0)
    {
        tlsf_free(tlsf, ptr);
        return nullptr;
    }
    const size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (adjust == 0)
        return nullptr;
    BlockHeader* block = BlockFromPtr(ptr);
    BlockHeader* next = BlockNext(block);
    const size_t currentSize = BlockSize(block);
    // Counts only when next is free. Growing 64 to 100 asks for 104; with a free neighbour of 40,
    // combined is 112, so the block stays in place and keeps all 112, as 8 spare bytes are too few
    // to split off.
    const size_t combined = currentSize + BlockSize(next) + kBlockHeaderOverhead;
    const bool aligned = alignment <= kAlignSize || (uintptr_t(ptr) & (alignment - 1)) == 0;
    if (aligned && (adjust <= currentSize || (BlockIsFree(next) && adjust <= combined)))
    {
        if (adjust > currentSize)
        {
            BlockMergeNext(control, block);
            // The block behind the absorbed one still has its prev-free bit set; left so, freeing
            // it would merge it into memory in use.
            BlockMarkAsUsed(block);
        }
        BlockTrimUsed(control, block, adjust);
        return ptr;
    }
    // The old block is released only after the copy, so it keeps its contents when no new one is
    // found.
    void* moved = tlsf_memalign(tlsf, alignment, size);
    if (moved == nullptr)
        return nullptr;
    UnpoisonHeapRange(moved, BlockSize(BlockFromPtr(moved)));
    memcpy(moved, ptr, currentSize < size ? currentSize : size);
    tlsf_free(tlsf, ptr);
    return moved;
}

HEAP_INTERNALS void* tlsf_realloc(tlsf_t tlsf, void* ptr, size_t size)
{
    return tlsf_realloc_align(tlsf, ptr, kAlignSize, size);
}


// Counts a broken rule and goes on while the walk still makes sense, but returns at once where a
// bad size or link would lead it further.
HEAP_INTERNALS int tlsf_check_heap(tlsf_t tlsf)
{
    Control* control = (Control*)tlsf;
    int status = 0;

    // Physical walk, kept inside the pool so that a damaged size word cannot lead it astray.
    const char* poolBegin = (const char*)FirstPoolBlock(control);
    // This is the header address of the sentinel, the one place where a size of zero is right.
    const char* poolEnd = poolBegin + PoolBytes(control) + kBlockHeaderOverhead;
    BlockHeader* block = FirstPoolBlock(control);
    bool prevFree = false;
    size_t freeBlocks = 0;
    for (;;)
    {
        if ((const char*)block < poolBegin || (const char*)block > poolEnd)
            return status + 1;
        if (BlockIsPrevFree(block) != prevFree)
            ++status;
        if (BlockIsLast(block))
        {
            if ((const char*)block != poolEnd || BlockIsFree(block))
                ++status;
            break;
        }
        const size_t size = BlockSize(block);
        if (size < kBlockSizeMin || (size & (kAlignSize - 1)) != 0)
            return status + 1;
        const bool isFree = BlockIsFree(block);
        if (isFree)
        {
            ++freeBlocks;
            if (prevFree)
                ++status; // two free neighbours should have merged
        }
        BlockHeader* next = BlockNext(block);
        if ((const char*)next > poolEnd)
            return status + 1;
        if (isFree && next->prevPhys != block)
            ++status;
        prevFree = isFree;
        block = next;
    }

    // Free lists: bitmaps agree with the list heads, and every listed block is free, belongs in
    // its list and is counted once.
    size_t listed = 0;
    for (int fl = 0; fl < int(kFLIndexCount); ++fl)
    {
        const bool flSet = (control->flBitmap & (1u << fl)) != 0;
        if (!flSet && control->slBitmap[fl] != 0)
            ++status;
        if (flSet && control->slBitmap[fl] == 0)
            ++status;
        for (int sl = 0; sl < int(kSLIndexCount); ++sl)
        {
            const bool slSet = (control->slBitmap[fl] & (1u << sl)) != 0;
            BlockHeader* head = slSet ? control->blocks[fl][sl] : &control->blockNull;
            if (slSet && head == &control->blockNull)
                ++status;
            for (BlockHeader* free = head; free != &control->blockNull; free = free->nextFree)
            {
                // Counting against freeBlocks also ends a list whose links form a loop.
                if ((const char*)free < poolBegin || (const char*)free >= poolEnd || ++listed > freeBlocks)
                    return status + 1;
                int fli, sli;
                MappingInsert(BlockSize(free), &fli, &sli);
                if (!BlockIsFree(free) || fli != fl || sli != sl)
                    ++status;
            }
        }
    }
    // Fewer listed than walked means that some free block is in no list.
    if (listed != freeBlocks)
        ++status;
    return status;
}

HEAP_INTERNALS void tlsf_walk_heap(tlsf_t tlsf, tlsf_walker walker, void* user)
{
    if (walker == nullptr)
        walker = DefaultWalker;
    BlockHeader* block = FirstPoolBlock((Control*)tlsf);
    // The next address is computed from the size word after the callback returns, so a walker must
    // leave that word as it is. The sentinel is not reported.
    while (block != nullptr && !BlockIsLast(block))
    {
        walker(BlockToPtr(block), BlockSize(block), !BlockIsFree(block), user);
        block = BlockNext(block);
    }
}
