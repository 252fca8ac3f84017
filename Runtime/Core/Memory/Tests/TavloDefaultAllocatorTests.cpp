/*
 * Checks that the default allocator recognises exactly the blocks it handed out, and that its
 * alignment, padding and reallocation hold together. The first test tracks thousands of blocks and
 * releases them in two halves, which must bring the counters back to zero. The second reads the
 * bytes in front of a block directly and so depends on the allocator's header layout.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Memory/TavloDefaultAllocator.h"

TEST(TavloDefaultAllocator, ContainsIsExactAndBookkeepingReturns)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers' allocators spread size classes over more 4 GiB areas than the five the
    // tracking keeps (it then logs and leaves blocks untracked).
    GTEST_SKIP() << "addresses span more than five 4 GiB areas";
#endif
    TavloDefaultAllocator<LowLevelAllocator> allocator("TEST_DEFAULT");
    std::mt19937 random(3);
    std::vector<char*> blocks;
    for (int i = 0; i < 2000; ++i)
        blocks.push_back(static_cast<char*>(allocator.Allocate(1 + random() % 5000, 16)));
    for (char* block : blocks)
    {
        ASSERT_TRUE(allocator.Contains(block));
        ASSERT_FALSE(allocator.Contains(block + 16)) << "only a block's start is its own";
    }
    EXPECT_EQ(2000, allocator.GetNumberOfAllocations());
    // Releases the even entries first, so tracked and untracked blocks alternate. Contains must
    // then follow the individual block and not merely the area it lies in.
    for (size_t i = 0; i < blocks.size(); i += 2)
        allocator.Deallocate(blocks[i]);
    for (size_t i = 0; i < blocks.size(); ++i)
        ASSERT_EQ(i % 2 == 1, allocator.Contains(blocks[i])) << i;
    for (size_t i = 1; i < blocks.size(); i += 2)
        allocator.Deallocate(blocks[i]);
    EXPECT_EQ(0u, allocator.GetBookKeepingMemorySize());
    EXPECT_EQ(0u, allocator.GetAllocatedMemorySize());
    EXPECT_EQ(0u, allocator.GetReservedMemorySize());
    int local = 0;
    EXPECT_FALSE(allocator.Contains(&local));
}

TEST(TavloDefaultAllocator, AlignmentFillAndReallocation)
{
    TavloDefaultAllocator<LowLevelAllocator> allocator("TEST_DEFAULT");
    unsigned char* block = static_cast<unsigned char*>(allocator.Allocate(100, 64));
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0u, uintptr_t(block) % 64);
    EXPECT_EQ(100u, allocator.GetPtrSize(block));
    // The lowest bit of the 8 bytes before the block tells that bytes were skipped for alignment,
    // and the count is stored at block - 12. The fill covers the skipped area up to that count:
    // with 48 skipped bytes, 44 are checked, from block - 56 to block - 13. Writing the test as i
    // + 4 < skipped avoids an unsigned underflow for small counts.
    if (*reinterpret_cast<uint64_t*>(block - 8) & 1)
    {
        const uint32_t skipped = *reinterpret_cast<uint32_t*>(block - 12);
        for (uint32_t i = 0; i + 4 < skipped; ++i)
            EXPECT_EQ(0xAA, (block - 8 - skipped)[i]);
    }
    for (int i = 0; i < 100; ++i)
        block[i] = static_cast<unsigned char>(i);
    // Growth may move the block, but the 64-byte alignment and the first 100 bytes have to survive
    // it.
    unsigned char* grown = static_cast<unsigned char*>(allocator.Reallocate(block, 100000, 64));
    ASSERT_NE(nullptr, grown);
    EXPECT_EQ(0u, uintptr_t(grown) % 64);
    EXPECT_TRUE(allocator.Contains(grown));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(i, grown[i]);
    allocator.Deallocate(grown);
    EXPECT_EQ(0u, allocator.GetBookKeepingMemorySize());
}
