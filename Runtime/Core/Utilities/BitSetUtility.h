#pragma once
// Free functions over plain arrays of 32-bit blocks used as bit sets: bit i lives in block i/32 at
// position i mod 32, least significant first. The caller owns the array and its length; nothing
// here keeps state, so calls on different arrays are thread-safe.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryMacros.h"

namespace BitSetUtility
{
inline size_t GetNumberOfBlocks(size_t bitCount)
{
    return (bitCount + 31) / 32;
}

inline bool GetBit(const uint32_t* blocks, size_t index)
{
    return (blocks[index >> 5] >> (index & 31)) & 1u;
}

inline void SetBit(uint32_t* blocks, size_t index, bool value)
{
    const uint32_t mask = 1u << (index & 31);
    if (value)
        blocks[index >> 5] |= mask;
    else
        blocks[index >> 5] &= ~mask;
}

// A cleared set of bitCount bits (16-byte aligned); null when memory ran out.
uint32_t* CreateBitSet(size_t bitCount, MemLabelIdentifier label);
void InitBitSet(uint32_t* blocks, size_t bitCount);
void DestroyBitSet(uint32_t*& blocks, MemLabelIdentifier label);

void SetBits(uint32_t* blocks, size_t first, size_t count, bool value);
// The two ranges must not overlap in memory; use MoveBits within one set.
void CopyBits(const uint32_t* src, size_t srcFirst, size_t count, uint32_t* dst, size_t dstFirst);
// Like a memory move: overlapping ranges of one set are handled.
void MoveBits(uint32_t* blocks, size_t from, size_t count, size_t to);
} // namespace BitSetUtility
