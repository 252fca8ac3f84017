#include "Runtime/Core/Utilities/BitSetUtility.h"

#include <cstring>

namespace BitSetUtility
{
uint32_t* CreateBitSet(size_t bitCount, MemLabelIdentifier label)
{
    const size_t bytes = GetNumberOfBlocks(bitCount) * sizeof(uint32_t);
    uint32_t* blocks = static_cast<uint32_t*>(TAVLO_MALLOC(label, bytes));
    if (blocks != nullptr)
        memset(blocks, 0, bytes);
    return blocks;
}

void InitBitSet(uint32_t* blocks, size_t bitCount)
{
    memset(blocks, 0, GetNumberOfBlocks(bitCount) * sizeof(uint32_t));
}

void DestroyBitSet(uint32_t*& blocks, MemLabelIdentifier label)
{
    TAVLO_FREE(label, blocks);
    blocks = nullptr;
}

void SetBits(uint32_t* blocks, size_t first, size_t count, bool value)
{
    for (size_t i = first; i < first + count; ++i)
        SetBit(blocks, i, value);
}

void CopyBits(const uint32_t* src, size_t srcFirst, size_t count, uint32_t* dst, size_t dstFirst)
{
    size_t done = 0;
    // With equal positions within a block the middle of the range moves as whole blocks.
    if (count >= 64 && (srcFirst & 31) == (dstFirst & 31))
    {
        for (; ((srcFirst + done) & 31) != 0; ++done)
            SetBit(dst, dstFirst + done, GetBit(src, srcFirst + done));
        const size_t wholeBlocks = (count - done) / 32;
        memcpy(dst + ((dstFirst + done) >> 5), src + ((srcFirst + done) >> 5), wholeBlocks * sizeof(uint32_t));
        done += wholeBlocks * 32;
    }
    for (; done < count; ++done)
        SetBit(dst, dstFirst + done, GetBit(src, srcFirst + done));
}

void MoveBits(uint32_t* blocks, size_t from, size_t count, size_t to)
{
    if (from < to)
    {
        for (size_t i = count; i > 0; --i)
            SetBit(blocks, to + i - 1, GetBit(blocks, from + i - 1));
    }
    else
    {
        for (size_t i = 0; i < count; ++i)
            SetBit(blocks, to + i, GetBit(blocks, from + i));
    }
}
} // namespace BitSetUtility
