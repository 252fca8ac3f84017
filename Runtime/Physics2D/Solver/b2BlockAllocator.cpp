/*
 * Serves small allocations from pooled blocks grouped into fixed size classes and passes anything
 * above b2_maxBlockSize straight to b2Alloc. A request is rounded up to a class through a lookup
 * table, then taken from that class's free list; when the list is empty, a new chunk is cut into
 * blocks of that size. Free pushes a block back on its list, so callers must hand back the size
 * they asked for. Chunk memory goes back to b2Free only in Clear or the destructor.
 */
#include "Runtime/Physics2D/Solver/b2BlockAllocator.h"

#include <cstddef>
#include <cstring>

#include "Runtime/Physics2D/Solver/b2Settings.h"

struct b2Chunk
{
    int32_t blockSize;
    b2Block* blocks;
#if B2_BLOCK_SIZE_TAGS
    // The size each block was handed out with, 0 while it is free.
    uint16_t* sizeTags;
#endif
};

struct b2Block
{
    // The link occupies the block's own first bytes while it is free, so the caller's data
    // overwrites it once the block is handed out.
    b2Block* next;
};

// Must stay ascending, with a last entry no smaller than b2_maxBlockSize, because the lookup table
// is built by walking it once.
const int32_t b2BlockAllocator::s_blockSizes[b2_blockSizes] = {16,  32,  64,  96,  128, 160, 192,
                                                               224, 256, 320, 384, 448, 512, 640};

namespace
{
// Filled once per process by the first allocator built.
uint8_t s_blockSizeLookup[b2_maxBlockSize + 1];
bool s_blockSizeLookupInitialized = false;
} // namespace

b2BlockAllocator::b2BlockAllocator()
{
    m_chunkSpace = b2_chunkArrayIncrement;
    m_chunkCount = 0;
    m_chunks = static_cast<b2Chunk*>(b2Alloc(m_chunkSpace * int32_t(sizeof(b2Chunk))));
    std::memset(m_chunks, 0, m_chunkSpace * sizeof(b2Chunk));
    std::memset(m_freeLists, 0, sizeof(m_freeLists));
    if (!s_blockSizeLookupInitialized)
    {
        int32_t j = 0;
        for (int32_t i = 1; i <= b2_maxBlockSize; ++i)
        {
            // One step is enough because i grows by one and the sizes strictly increase. Size 16
            // keeps index 0, 17 moves to index 1 (32 bytes), and 100 lands on index 4 (128 bytes).
            if (i > s_blockSizes[j])
                ++j;
            s_blockSizeLookup[i] = uint8_t(j);
        }
        s_blockSizeLookupInitialized = true;
    }
}

b2BlockAllocator::~b2BlockAllocator()
{
    for (int32_t i = 0; i < m_chunkCount; ++i)
        FreeChunk(m_chunks + i);
    b2Free(m_chunks);
}

void* b2BlockAllocator::Allocate(int32_t size)
{
    if (size == 0)
        return nullptr;
    if (size > b2_maxBlockSize)
        return b2Alloc(size);
    const int32_t index = s_blockSizeLookup[size];
    if (m_freeLists[index])
    {
        b2Block* block = m_freeLists[index];
        m_freeLists[index] = block->next;
#if B2_BLOCK_SIZE_TAGS
        *SizeTagOf(block) = uint16_t(size);
#endif
        return block;
    }
    if (m_chunkCount == m_chunkSpace)
    {
        b2Chunk* oldChunks = m_chunks;
        m_chunkSpace += b2_chunkArrayIncrement;
        m_chunks = static_cast<b2Chunk*>(b2Alloc(m_chunkSpace * int32_t(sizeof(b2Chunk))));
        // Only the chunk records move. The block memory they point to stays put, so blocks already
        // handed out remain valid, but a b2Chunk pointer into the old array does not.
        std::memcpy(m_chunks, oldChunks, m_chunkCount * sizeof(b2Chunk));
        std::memset(m_chunks + m_chunkCount, 0, b2_chunkArrayIncrement * sizeof(b2Chunk));
        b2Free(oldChunks);
    }
    b2Chunk* chunk = m_chunks + m_chunkCount;
    chunk->blocks = static_cast<b2Block*>(b2Alloc(b2_chunkSize));
    const int32_t blockSize = s_blockSizes[index];
    chunk->blockSize = blockSize;
    const int32_t blockCount = b2_chunkSize / blockSize;
#if B2_BLOCK_SIZE_TAGS
    chunk->sizeTags = static_cast<uint16_t*>(b2Alloc(blockCount * int32_t(sizeof(uint16_t))));
    std::memset(chunk->sizeTags, 0, size_t(blockCount) * sizeof(uint16_t));
    // The first block goes straight to the caller without passing through the free list, so its
    // tag is set here.
    chunk->sizeTags[0] = uint16_t(size);
#endif
    char* base = reinterpret_cast<char*>(chunk->blocks);
    for (int32_t i = 0; i < blockCount - 1; ++i)
        reinterpret_cast<b2Block*>(base + blockSize * i)->next = reinterpret_cast<b2Block*>(base + blockSize * (i + 1));
    reinterpret_cast<b2Block*>(base + blockSize * (blockCount - 1))->next = nullptr;
    // The list starts at the second block, since the first is being returned.
    m_freeLists[index] = chunk->blocks->next;
    ++m_chunkCount;
    return chunk->blocks;
}

void b2BlockAllocator::Free(void* p, int32_t size)
{
    if (size == 0)
        return;
    if (size > b2_maxBlockSize)
    {
        b2Free(p);
        return;
    }
    const int32_t index = s_blockSizeLookup[size];
#if B2_DEV_CHECKS
    CheckFree(p, size);
#endif
    b2Block* block = static_cast<b2Block*>(p);
    block->next = m_freeLists[index];
    m_freeLists[index] = block;
}

void b2BlockAllocator::Clear()
{
    for (int32_t i = 0; i < m_chunkCount; ++i)
        FreeChunk(m_chunks + i);
    m_chunkCount = 0;
    std::memset(m_chunks, 0, m_chunkSpace * sizeof(b2Chunk));
    // The lists still point into the chunks just released, so they must be emptied before the next
    // Allocate.
    std::memset(m_freeLists, 0, sizeof(m_freeLists));
}

void b2BlockAllocator::FreeChunk(b2Chunk* chunk)
{
    b2Free(chunk->blocks);
#if B2_BLOCK_SIZE_TAGS
    b2Free(chunk->sizeTags);
#endif
}

// Linear search over the chunks by address range; returns null for memory from the large-size
// path, which has no chunk record.
const b2Chunk* b2BlockAllocator::FindChunk(const void* p) const
{
    const char* address = static_cast<const char*>(p);
    for (int32_t i = 0; i < m_chunkCount; ++i)
    {
        const char* base = reinterpret_cast<const char*>(m_chunks[i].blocks);
        if (address >= base && address < base + b2_chunkSize)
            return m_chunks + i;
    }
    return nullptr;
}

#if B2_BLOCK_SIZE_TAGS
uint16_t* b2BlockAllocator::SizeTagOf(const void* p) const
{
    const b2Chunk* chunk = FindChunk(p);
    const std::ptrdiff_t offset = static_cast<const char*>(p) - reinterpret_cast<const char*>(chunk->blocks);
    // Division turns the byte offset into a block index: offset 256 in a chunk of 128-byte blocks
    // gives tag 2.
    return chunk->sizeTags + offset / chunk->blockSize;
}
#endif

void b2BlockAllocator::CheckFree(const void* p, int32_t size) const
{
    // A block returned with another size would join the wrong list and later be handed out as a
    // block it does not fit.
    const b2Chunk* chunk = FindChunk(p);
    b2Assert(chunk != nullptr, "2D physics block freed that no chunk of this allocator holds.");
    if (chunk == nullptr)
        return;
    const std::ptrdiff_t offset = static_cast<const char*>(p) - reinterpret_cast<const char*>(chunk->blocks);
    b2Assert(offset % chunk->blockSize == 0, "2D physics block freed from inside a block.");
    // This compares size classes only, so a block allocated with 100 and freed with 120 passes,
    // both being 128-byte blocks. The tag check below compares the exact size.
    b2Assert(chunk->blockSize == s_blockSizes[s_blockSizeLookup[size]],
             "2D physics block freed with a size other than the one it was allocated with.");
#if B2_BLOCK_SIZE_TAGS
    uint16_t* tag = chunk->sizeTags + offset / chunk->blockSize;
    b2Assert(*tag != 0, "2D physics block freed twice.");
    b2Assert(*tag == size, "2D physics block freed with a size other than the one it was allocated with.");
    *tag = 0;
#endif
}
