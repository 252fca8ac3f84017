/*
 * Exercises the TLSF heap on pools of known size, from the smallest one it accepts up to a
 * megabyte under a random load. Each test hands raw memory to tlsf_create, allocates and frees
 * through the returned handle, and lets tlsf_check_heap or a heap walk judge the internal state.
 * The pool memory belongs to the test and must outlive the handle, which is why the Pool object is
 * declared first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Memory/TLSF.h"

namespace
{
struct Pool
{
    // aligned_alloc wants a size that is a multiple of the alignment, so 6575 becomes 6576 for the
    // allocation. The member bytes keeps the unrounded 6575, which is what tlsf_create gets to
    // see.
    explicit Pool(size_t bytes) : bytes(bytes), memory(static_cast<char*>(aligned_alloc(16, (bytes + 15) & ~size_t(15)))) {}
    ~Pool() { free(memory); }
    size_t bytes;
    char* memory;
};

// Walk callback that records size and used flag of a block. The user pointer must be the vector of
// pairs passed to tlsf_walk_heap.
void CountBlocks(void*, size_t size, int used, void* user)
{
    auto* counts = static_cast<std::vector<std::pair<size_t, int>>*>(user);
    counts->push_back({size, used});
}
}

TEST(TLSF, PoolSizeLimitAndFirstBlock)
{
    EXPECT_EQ(6552u, tlsf_overhead());
    {
        Pool pool(6575);
        testing::internal::CaptureStdout();
        EXPECT_EQ(nullptr, tlsf_create(pool.memory, pool.bytes));
        EXPECT_EQ("tlsf_create: Pool size must be at least 6576 bytes.\n", testing::internal::GetCapturedStdout());
    }
    // 6552 bytes of overhead plus one 24-byte block make 6576, the smallest pool accepted.
    Pool pool(6576);
    tlsf_t tlsf = tlsf_create(pool.memory, pool.bytes);
    ASSERT_NE(nullptr, tlsf);
    std::vector<std::pair<size_t, int>> blocks;
    tlsf_walk_heap(tlsf, CountBlocks, &blocks);
    ASSERT_EQ(1u, blocks.size());
    EXPECT_EQ(24u, blocks[0].first);
    EXPECT_EQ(0, blocks[0].second);
    // 20 bytes are rounded up to 24 and take the whole pool, so even 8 more bytes cannot be
    // served.
    void* block = tlsf_malloc(tlsf, 20);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(24u, tlsf_block_size(block));
    EXPECT_EQ(nullptr, tlsf_malloc(tlsf, 8));
    tlsf_free(tlsf, block);
    EXPECT_EQ(0, tlsf_check_heap(tlsf));
}

TEST(TLSF, ReallocInPlaceAndMoved)
{
    Pool pool(1 << 16);
    tlsf_t tlsf = tlsf_create(pool.memory, pool.bytes);
    void* a = tlsf_memalign(tlsf, 64, 1000);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(0u, uintptr_t(a) % 64);
    // Sits right behind the first block as a barrier, so that block cannot grow where it is.
    void* b = tlsf_malloc(tlsf, 100);
    memset(a, 0x5A, 1000);
    // Shrinking keeps the address.
    EXPECT_EQ(a, tlsf_realloc_align(tlsf, a, 64, 500));
    // Growing past the used successor moves and keeps the contents.
    void* moved = tlsf_realloc_align(tlsf, a, 64, 4000);
    ASSERT_NE(nullptr, moved);
    EXPECT_NE(a, moved);
    EXPECT_EQ(0u, uintptr_t(moved) % 64);
    // Only 500 bytes are compared, because the shrink gave up the rest of the original 1000.
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(0x5A, static_cast<unsigned char*>(moved)[i]);
    tlsf_free(tlsf, b);
    tlsf_free(tlsf, moved);
    // On the emptied pool blocks are laid out in address order: growing into a free successor
    // stays in place.
    void* c = tlsf_malloc(tlsf, 64);
    void* d = tlsf_malloc(tlsf, 1000);
    void* e = tlsf_malloc(tlsf, 64);
    // The in-place growth below depends on the three blocks being neighbours in this order, so the
    // layout is asserted first.
    ASSERT_LT(c, d);
    ASSERT_LT(d, e);
    tlsf_free(tlsf, d);
    // The block grows from 64 to 600 bytes by taking space from the freed 1000-byte neighbour; the
    // used block after that stays untouched.
    EXPECT_EQ(c, tlsf_realloc(tlsf, c, 600));
    EXPECT_EQ(0, tlsf_check_heap(tlsf));
    tlsf_free(tlsf, c);
    tlsf_free(tlsf, e);
    std::vector<std::pair<size_t, int>> blocks;
    tlsf_walk_heap(tlsf, CountBlocks, &blocks);
    EXPECT_EQ(1u, blocks.size()) << "freeing everything merges the pool back into one block";
    EXPECT_EQ(0, tlsf_check_heap(tlsf));
}

TEST(TLSF, RandomWorkloadKeepsContentsAndIntegrity)
{
    Pool pool(1 << 20);
    tlsf_t tlsf = tlsf_create(pool.memory, pool.bytes);
    // The fixed seed makes the sequence of operations repeatable, so a failure can be reproduced.
    std::mt19937 random(7);
    struct Live
    {
        unsigned char* block;
        size_t size;
        unsigned char fill;
    };
    std::vector<Live> live;
    for (int step = 0; step < 20000; ++step)
    {
        // 0 allocates, 1 frees and 2 reallocates. With nothing live, an allocation is made
        // whatever was drawn.
        const int action = int(random() % 3);
        if (action == 0 || live.empty())
        {
            const size_t size = 1 + random() % 3000;
            // Gives 8, 16, 32 or 64.
            const size_t alignment = size_t(8) << (random() % 4);
            auto* block = static_cast<unsigned char*>(tlsf_memalign(tlsf, alignment, size));
            // A full pool is an expected outcome here, so the step is dropped and not counted as a
            // failure.
            if (block == nullptr)
                continue;
            ASSERT_EQ(0u, uintptr_t(block) % alignment);
            ASSERT_GE(tlsf_block_size(block), size);
            const unsigned char fill = static_cast<unsigned char>(random());
            memset(block, fill, size);
            live.push_back({block, size, fill});
        }
        else
        {
            const size_t index = random() % live.size();
            Live entry = live[index];
            // Samples every 97th byte to stay fast, and the last byte separately, where an overrun
            // by a neighbour would show. For 100 bytes that is 0, 97 and 99.
            for (size_t i = 0; i < entry.size; i += 97)
                ASSERT_EQ(entry.fill, entry.block[i]);
            ASSERT_EQ(entry.fill, entry.block[entry.size - 1]);
            if (action == 1)
            {
                tlsf_free(tlsf, entry.block);
                // Fills the gap with the last entry, which avoids shifting the vector; the order
                // of the entries has no meaning.
                live[index] = live.back();
                live.pop_back();
            }
            else
            {
                const size_t size = 1 + random() % 3000;
                auto* block = static_cast<unsigned char*>(tlsf_realloc(tlsf, entry.block, size));
                if (block == nullptr)
                {
                    // A failed reallocation leaves the old block valid, so its entry stays in the
                    // list with the old size and is freed later.
                    continue;
                }
                // The smaller of the two sizes is what must survive: going from 3000 to 200 bytes
                // checks byte 199.
                const size_t kept = size < entry.size ? size : entry.size;
                ASSERT_EQ(entry.fill, block[kept - 1]);
                // Fills the grown part too, so that later checks can rely on one value over the
                // new size.
                memset(block, entry.fill, size);
                live[index] = {block, size, entry.fill};
            }
        }
        if (step % 1000 == 0)
        {
            ASSERT_EQ(0, tlsf_check_heap(tlsf));
        }
    }
    for (const Live& entry : live)
        tlsf_free(tlsf, entry.block);
    EXPECT_EQ(0, tlsf_check_heap(tlsf));
}

TEST(TLSF, CheckHeapFindsCorruptedSizeWord)
{
    Pool pool(1 << 16);
    tlsf_t tlsf = tlsf_create(pool.memory, pool.bytes);
    void* a = tlsf_malloc(tlsf, 100);
    void* b = tlsf_malloc(tlsf, 100);
    ASSERT_EQ(0, tlsf_check_heap(tlsf));
    // The size word sits in the 8 bytes before the block.
    reinterpret_cast<size_t*>(a)[-1] += 64;
    EXPECT_NE(0, tlsf_check_heap(tlsf));
    // Restores the word before the blocks are freed, since the heap depends on it to find a
    // block's neighbour.
    reinterpret_cast<size_t*>(a)[-1] -= 64;
    EXPECT_EQ(0, tlsf_check_heap(tlsf));
    tlsf_free(tlsf, a);
    tlsf_free(tlsf, b);
}

TEST(TLSF, WalkPrintsEveryBlock)
{
    Pool pool(8192);
    tlsf_t tlsf = tlsf_create(pool.memory, pool.bytes);
    void* a = tlsf_malloc(tlsf, 40);
    testing::internal::CaptureStdout();
    // Without a callback the walk prints to stdout, one line per block.
    tlsf_walk_heap(tlsf, nullptr, nullptr);
    const std::string text = testing::internal::GetCapturedStdout();
    char expected[128];
    // The size is printed in hexadecimal, so 40 appears as 28. The address in brackets lies 16
    // bytes before the user pointer. Finding this text at position 0 also shows that the walk
    // begins with the first block of the pool.
    snprintf(expected, sizeof(expected), "\t%p used size: %x (%p)\n", a, 40u, static_cast<char*>(a) - 16);
    EXPECT_EQ(0u, text.find(expected)) << text;
    EXPECT_NE(std::string::npos, text.find(" free size: "));
    tlsf_free(tlsf, a);
}
