// The clip blob's chained allocator: blocks handed out front to back, a reserved first block, new
// blocks for what does not fit, and containers whose elements live in the chain.
#include <gtest/gtest.h>

#include <cstdint>

#include "Runtime/Animation/Velkran/ChainedAllocator.h"

namespace
{
using velkran::memory::BlobAllocator;
using velkran::memory::BlobVector;
using velkran::memory::ChainedAllocator;

bool AlignedTo(const void* p, size_t alignment)
{
    return reinterpret_cast<uintptr_t>(p) % alignment == 0;
}

TEST(VelkranChainedAllocator, BlocksFillFrontToBackAndWhatDoesNotFitOpensABlockOfAtLeastTheBlockSize)
{
    ChainedAllocator chain;
    chain.Reserve(0);
    EXPECT_EQ(0u, chain.GetBlockCount());
    // No block yet: the first allocation opens one of the block size.
    uint8_t* first = static_cast<uint8_t*>(chain.Allocate(4080, 16));
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(AlignedTo(first, 16));
    EXPECT_EQ(1u, chain.GetBlockCount());
    EXPECT_EQ(4096u, chain.GetCapacity());
    // 16 bytes are left: 24 do not fit, 16 would.
    void* next = chain.Allocate(24, 4);
    ASSERT_NE(nullptr, next);
    EXPECT_EQ(2u, chain.GetBlockCount());
    EXPECT_EQ(8192u, chain.GetCapacity());
    EXPECT_TRUE(chain.Contains(next));
    EXPECT_FALSE(first + 4080 <= next && next < first + 4096) << "not placed in the first block's tail";
    // Within a block, allocations follow each other at their alignment.
    uint8_t* a = static_cast<uint8_t*>(chain.Allocate(3, 1));
    uint8_t* b = static_cast<uint8_t*>(chain.Allocate(8, 8));
    EXPECT_EQ(static_cast<uint8_t*>(next) + 24, a);
    EXPECT_TRUE(AlignedTo(b, 8));
    EXPECT_LT(b - a, 16);
    // Bigger than a block: a block of exactly that size.
    void* big = chain.Allocate(10000, 32);
    ASSERT_NE(nullptr, big);
    EXPECT_TRUE(AlignedTo(big, 32));
    EXPECT_EQ(3u, chain.GetBlockCount());
    EXPECT_EQ(8192u + 10000u, chain.GetCapacity());
    chain.Release();
    EXPECT_EQ(0u, chain.GetBlockCount());
    EXPECT_FALSE(chain.Contains(first));
}

TEST(VelkranChainedAllocator, AReservedBlockTakesAllocationsUpToItsSizeWithoutAnotherBlock)
{
    ChainedAllocator chain;
    chain.Reserve(5000);
    ASSERT_EQ(1u, chain.GetBlockCount());
    EXPECT_EQ(5000u, chain.GetCapacity());
    for (int i = 0; i < 50; ++i)
        EXPECT_NE(nullptr, chain.Allocate(100, 4));
    EXPECT_EQ(1u, chain.GetBlockCount());
    EXPECT_NE(nullptr, chain.Allocate(4, 4));
    EXPECT_EQ(2u, chain.GetBlockCount());
    // A size no memory can hold gives no block.
    chain.Reserve(size_t(-1) - 8);
    EXPECT_EQ(2u, chain.GetBlockCount());
}

TEST(VelkranChainedAllocator, AContainerOverAChainKeepsItsElementsThereAndItsCopiesOnTheHeap)
{
    ChainedAllocator chain;
    BlobVector<float> values{BlobAllocator<float>(&chain)};
    values.assign({1.0f, 2.0f, 3.0f});
    EXPECT_TRUE(chain.Contains(values.data()));
    BlobVector<float> copy = values;
    EXPECT_FALSE(chain.Contains(copy.data()));
    EXPECT_EQ(values, copy);
    // Assignment keeps the target's chain.
    BlobVector<float> other{BlobAllocator<float>(&chain)};
    other = copy;
    EXPECT_TRUE(chain.Contains(other.data()));
    other = BlobVector<float>(100, 5.0f);
    EXPECT_TRUE(chain.Contains(other.data()));
    EXPECT_EQ(5.0f, other[99]);
}
} // namespace
