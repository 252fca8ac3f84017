// The solver's block pool: size classes, chunk layout and growth, and the misuse the checked builds
// catch.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Physics2D/Solver/b2BlockAllocator.h"

TEST(SolverMemory2D, BlockSizesShareTheirListsAndCarveWholeBlocksFromEachChunk)
{
    struct SizeCase
    {
        int32_t size;
        int32_t sameListAs; // a size whose freed block this one gets back, 0 for none
        int32_t blocksPerChunk;
    };
    const SizeCase cases[] = {
        {1, 16, 1024}, {16, 1, 1024}, {17, 32, 512}, {96, 65, 170}, {97, 128, 128}, {640, 513, 25},
    };
    for (const SizeCase& c : cases)
    {
        b2BlockAllocator allocator;
        EXPECT_EQ(nullptr, allocator.Allocate(0));
        allocator.Free(nullptr, 0);
        EXPECT_EQ(0, allocator.GetChunkCount());

        // One chunk holds exactly blocksPerChunk blocks, back to back from its start.
        std::vector<char*> blocks;
        for (int32_t i = 0; i < c.blocksPerChunk; ++i)
            blocks.push_back(static_cast<char*>(allocator.Allocate(c.size)));
        ASSERT_EQ(1, allocator.GetChunkCount()) << c.size;
        const int32_t blockSize = int32_t(blocks[1] - blocks[0]);
        EXPECT_GE(blockSize, c.size);
        for (int32_t i = 0; i < c.blocksPerChunk; ++i)
            ASSERT_EQ(blocks[0] + i * blockSize, blocks[size_t(i)]) << c.size;
        EXPECT_EQ(b2_chunkSize / blockSize, c.blocksPerChunk) << c.size;
        allocator.Allocate(c.size);
        EXPECT_EQ(2, allocator.GetChunkCount()) << c.size;

        // A freed block comes back for any size of its list.
        allocator.Free(blocks[3], c.size);
        EXPECT_EQ(blocks[3], allocator.Allocate(c.sameListAs)) << c.size;
        allocator.Free(blocks[3], c.sameListAs);
        EXPECT_EQ(blocks[3], allocator.Allocate(c.size)) << c.size;
    }

    // Above 640 the engine allocator serves the block: no chunk is made for it.
    b2BlockAllocator allocator;
    void* large = allocator.Allocate(641);
    ASSERT_NE(nullptr, large);
    std::memset(large, 0x5a, 641);
    EXPECT_EQ(0, allocator.GetChunkCount());
    allocator.Free(large, 641);
    EXPECT_EQ(0, allocator.GetChunkCount());
}

TEST(SolverMemory2D, TheChunkArrayGrowsBy128KeepingEveryBlockAndClearKeepsItsCapacity)
{
    b2BlockAllocator allocator;
    EXPECT_EQ(128, allocator.GetChunkSpace());
    // 640-byte blocks, 25 to a chunk: 128 full chunks, then one block more.
    std::vector<unsigned char*> blocks;
    for (int32_t i = 0; i < 128 * 25; ++i)
    {
        auto* block = static_cast<unsigned char*>(allocator.Allocate(640));
        std::memset(block, i & 0xff, 640);
        blocks.push_back(block);
    }
    EXPECT_EQ(128, allocator.GetChunkCount());
    EXPECT_EQ(128, allocator.GetChunkSpace());
    blocks.push_back(static_cast<unsigned char*>(allocator.Allocate(640)));
    EXPECT_EQ(129, allocator.GetChunkCount());
    EXPECT_EQ(256, allocator.GetChunkSpace());
    // The old chunks' records moved intact: their blocks hold what was written and are freed
    // and handed out again as blocks of the pool.
    for (size_t i = 0; i + 1 < blocks.size(); ++i)
        ASSERT_TRUE(blocks[i][0] == (i & 0xff) && blocks[i][639] == (i & 0xff)) << i;
    allocator.Free(blocks[5], 640);
    EXPECT_EQ(blocks[5], allocator.Allocate(640));

    allocator.Clear();
    EXPECT_EQ(0, allocator.GetChunkCount());
    EXPECT_EQ(256, allocator.GetChunkSpace());
    allocator.Allocate(16);
    EXPECT_EQ(1, allocator.GetChunkCount());
}

TEST(SolverMemory2DDeathTest, ABlockFreedWithAnotherSizeThanItsOwnIsCaught)
{
    // A block returned with a size of another class went onto that class's list, and was later
    // handed out as a block larger than its memory.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            b2BlockAllocator allocator;
            void* block = allocator.Allocate(32);
            allocator.Free(block, 64);
        },
        "freed with a size other than the one it was allocated with");
    // A pointer no chunk holds.
    EXPECT_DEATH(
        {
            b2BlockAllocator allocator;
            allocator.Allocate(32);
            alignas(16) static char elsewhere[64];
            allocator.Free(elsewhere, 32);
        },
        "no chunk of this allocator holds");
}
