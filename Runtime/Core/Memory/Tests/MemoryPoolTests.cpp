/*
 * Pins down how MemoryPool sizes its bubbles, hands out and takes back blocks, and grows, then
 * checks the memory_pool container allocator built on it. Each test makes its own pool or
 * allocator, and most compare returned addresses and the bubble count after a fixed sequence of
 * calls, so the order of calls inside a test matters. The container allocator tests also depend on
 * state behind MemoryPool::StaticDestroy, which outlives a single allocator.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Core/Memory/MemoryPool.h"
#include "Tests/Support/LogCapture.h"

namespace
{
TEST(MemoryPool, ConstructionRoundsBlockAndBubbleSizes)
{
    struct Case
    {
        int block, bubble;
        int expectedBlock, expectedBubble, expectedPerBubble;
    };
    // Blocks have a minimum of 8 bytes and bubbles round up to a multiple of 4096, so 5000 becomes
    // 8192 and holds 8192 / 8 = 1024 blocks. The division rounds down: 32768 / 40 gives 819,
    // leaving 8 bytes unused.
    const Case cases[] = {
        {4, 5000, 8, 8192, 1024},
        {32, 4096, 32, 4096, 128},
        {40, 32768, 40, 32768, 819},
        // A block larger than the bubble: the bubble grows to hold one block.
        {10000, 4096, 10000, 12288, 1},
        {64, 0, 64, 4096, 64},
    };
    for (const Case& c : cases)
    {
        MemoryPool pool(false, "test", c.block, c.bubble);
        EXPECT_EQ(c.expectedBlock, pool.GetBlockSize()) << c.block << "/" << c.bubble;
        EXPECT_EQ(c.expectedBubble, pool.GetBubbleSize()) << c.block << "/" << c.bubble;
        EXPECT_EQ(c.expectedPerBubble, pool.GetBlocksPerBubble()) << c.block << "/" << c.bubble;
    }
}

TEST(MemoryPool, BlocksComeInAddressOrderAndAreReusedLastInFirstOut)
{
    MemoryPool pool(false, "test", 32, 4096);
    char* first = static_cast<char*>(pool.Allocate());
    char* second = static_cast<char*>(pool.Allocate());
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first + 32, second);
    pool.Deallocate(first);
    // The freed block comes back ahead of the untouched ones that follow second.
    EXPECT_EQ(first, pool.Allocate());
    pool.Deallocate(nullptr); // ignored
    EXPECT_EQ(1u, pool.GetBubbleCount());
}

TEST(MemoryPool, ExhaustingABubbleAddsAnotherAndEveryBlockIsDistinctAndWritable)
{
    MemoryPool pool(false, "test", 48, 4096);
    const int perBubble = pool.GetBlocksPerBubble();
    dynamic_array<char*> blocks;
    // A 4096-byte bubble holds 85 blocks of 48 bytes, so the loop makes 85 * 3 + 1 = 256
    // allocations and the last one forces a fourth bubble. With 256 blocks, each fill value from 0
    // to 255 is used once.
    for (int i = 0; i < perBubble * 3 + 1; ++i)
    {
        char* block = static_cast<char*>(pool.Allocate());
        ASSERT_NE(nullptr, block);
        memset(block, i & 0xff, 48);
        blocks.push_back(block);
    }
    EXPECT_EQ(4u, pool.GetBubbleCount());
    for (size_t i = 0; i < blocks.size(); ++i)
        EXPECT_EQ(char(i & 0xff), blocks[i][47]) << i;
}

TEST(MemoryPool, OversizedBlockOfOneBlockBubblesStaysInsideItsBubble)
{
    // Regression: zero blocks per bubble made the chaining write before the bubble.
    MemoryPool pool(false, "test", 9000, 4096);
    char* a = static_cast<char*>(pool.Allocate());
    char* b = static_cast<char*>(pool.Allocate());
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    // Fills both blocks to their full 9000 bytes, which only fits because the bubble grew beyond
    // the 4096 asked for.
    memset(a, 1, 9000);
    memset(b, 2, 9000);
    EXPECT_EQ(2u, pool.GetBubbleCount());
}

TEST(MemoryPool, OversizedRequestIsRefusedWithItsMessage)
{
    MemoryPool pool(false, "test", 32, 4096);
    LogCapture log;
    void* block = pool.Allocate(33);
    const std::string output = log.Text();
    EXPECT_EQ(nullptr, block);
    // Searching backwards from position 0 can match only there, so this tests that the output
    // starts with the message and tolerates text after it.
    EXPECT_EQ(0u, output.rfind("requested larger amount than block size! requested: 33, blocksize: 32", 0)) << output;
    // The refusal happens before a first bubble is created.
    EXPECT_EQ(0u, pool.GetBubbleCount());
}

TEST(MemoryPool, PreallocateAddsBubblesAndDeallocateAllStartsAfresh)
{
    MemoryPool pool(false, "test", 32, 4096);
    pool.PreallocateMemory(0);
    EXPECT_EQ(1u, pool.GetBubbleCount());
    pool.DeallocateAll();
    EXPECT_EQ(0u, pool.GetBubbleCount());
    pool.PreallocateMemory(8192);
    // 8192 / 4096 is 2, and one more bubble is added on top, just as a request for 0 bytes adds
    // one.
    EXPECT_EQ(3u, pool.GetBubbleCount());
    pool.DeallocateAll();
    EXPECT_NE(nullptr, pool.Allocate());
    EXPECT_EQ(1u, pool.GetBubbleCount());
}

TEST(MemoryPool, APoolThatMayNotGrowOnlyGrowsThroughPreallocation)
{
    MemoryPool pool(false, "test", 2048, 4096);
    pool.SetAllowGrowing(false);
    EXPECT_EQ(nullptr, pool.Allocate());
    pool.PreallocateMemory(0);
    EXPECT_NE(nullptr, pool.Allocate());
    EXPECT_NE(nullptr, pool.Allocate());
    // One bubble holds 4096 / 2048 = 2 blocks, so the third request would need growth.
    EXPECT_EQ(nullptr, pool.Allocate());
    pool.Reset();
    // Reset leaves no block to hand out and does not lift the ban on growing.
    EXPECT_EQ(nullptr, pool.Allocate());
}

// A container allocator kept the pool that the runtime's clean-up had deleted, and used it after
// the runtime started again.
TEST(MemoryPool, ContainerAllocatorMakesANewPoolAfterTheRegistryIsDestroyed)
{
    struct Element
    {
        int64_t a, b;
    };
    memory_pool<Element> allocator;
    // The second pass allocates through the same allocator after its first pool is gone.
    for (int start = 0; start < 2; ++start)
    {
        Element* one = allocator.allocate(1);
        ASSERT_NE(nullptr, one);
        one->a = one->b = start;
        allocator.deallocate(one, 1);
        MemoryPool::StaticDestroy(); // what the runtime's clean-up does
    }
}

TEST(MemoryPool, ContainerAllocatorServesSingleElementsFromItsPool)
{
    struct Element
    {
        double a, b, c;
    };
    memory_pool<Element> allocator;
    Element* one = allocator.allocate(1);
    Element* two = allocator.allocate(1);
    Element* many = allocator.allocate(5);
    ASSERT_NE(nullptr, one);
    ASSERT_NE(nullptr, many);
    // Neighbouring addresses show that both elements were carved from one bubble.
    EXPECT_EQ(reinterpret_cast<char*>(one) + sizeof(Element), reinterpret_cast<char*>(two));
    many[4].c = 1.0;
    allocator.deallocate(many, 5);
    allocator.deallocate(two, 1);
    EXPECT_EQ(two, allocator.allocate(1));
    allocator.deallocate(two, 1);
    allocator.deallocate(one, 1);
}
} // namespace
