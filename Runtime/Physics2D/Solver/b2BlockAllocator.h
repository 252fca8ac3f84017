#pragma once
// Small-block pool of one world: 14 size classes carved from 16 KiB chunks; a block must be
// returned with the size it was allocated with (checked in the dev and sanitizer builds). Not
// locked: one world, one thread.
#include <cstdint>

#include "Runtime/Physics2D/Solver/b2Settings.h"

constexpr int32_t b2_chunkSize = 16 * 1024;
constexpr int32_t b2_maxBlockSize = 640;
constexpr int32_t b2_blockSizes = 14;
constexpr int32_t b2_chunkArrayIncrement = 128;

struct b2Block;
struct b2Chunk;

class b2BlockAllocator
{
public:
    b2BlockAllocator();
    ~b2BlockAllocator();
    b2BlockAllocator(const b2BlockAllocator&) = delete;
    b2BlockAllocator& operator=(const b2BlockAllocator&) = delete;

    // Null for 0; sizes above 640 come from b2Alloc.
    void* Allocate(int32_t size);
    void Free(void* p, int32_t size);
    void Clear();

    int32_t GetChunkCount() const { return m_chunkCount; }
    int32_t GetChunkSpace() const { return m_chunkSpace; }

    static const int32_t s_blockSizes[b2_blockSizes];

private:
    void FreeChunk(b2Chunk* chunk);
    const b2Chunk* FindChunk(const void* p) const;
    // Dev and sanitizer builds: the block belongs to a chunk of this allocator, at a block start,
    // of the size class (and, with size tags, the exact size) it was allocated with.
    void CheckFree(const void* p, int32_t size) const;
#if B2_BLOCK_SIZE_TAGS
    uint16_t* SizeTagOf(const void* p) const;
#endif

    b2Chunk* m_chunks;
    int32_t m_chunkCount;
    int32_t m_chunkSpace;
    b2Block* m_freeLists[b2_blockSizes];
};
