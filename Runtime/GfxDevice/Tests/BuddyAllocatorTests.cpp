#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/BuddyAllocator.h"
#include "Tests/Support/LogCapture.h"

namespace
{
using allocutil::BuddyAllocator;
using allocutil::Chunk;

TEST(BuddyAllocator, SplitsOnDemandAndMergesBackInEitherOrder)
{
    BuddyAllocator buddy(kMemGfxDevice, 256, 4096, 2);
    const Chunk small = buddy.Alloc(100);
    EXPECT_EQ((0u << 8) | (1u << 26), small); // offset 0 at level 0
    EXPECT_EQ(256u, buddy.SizeOf(small));
    const Chunk next = buddy.Alloc(256); // the split's other half
    EXPECT_EQ(256u, BuddyAllocator::OffsetOf(next));
    const Chunk whole = buddy.Alloc(4096);
    EXPECT_EQ(4096u, BuddyAllocator::OffsetOf(whole)); // the second top block
    EXPECT_EQ(4096u, buddy.SizeOf(whole));
    EXPECT_EQ(0u, buddy.Alloc(4096)); // both top blocks are in use
    EXPECT_EQ(0u, buddy.Alloc(4097)); // larger than the maximum
    EXPECT_FALSE(buddy.Empty());

    buddy.Free(next); // the second half first
    buddy.Free(small);
    buddy.Free(whole);
    buddy.Free(0); // nothing
    EXPECT_TRUE(buddy.Empty());
    const Chunk again = buddy.Alloc(4096);
    EXPECT_EQ(0u, BuddyAllocator::OffsetOf(again)); // merged back into the first top block
    buddy.Free(again);
    EXPECT_TRUE(buddy.Empty());
}

TEST(BuddyAllocator, SizesAndCountAreRounded)
{
    struct Case
    {
        uint32_t min, max, count;
        uint32_t outMin, outMax, outCount;
    };
    const Case cases[] = {{0, 0, 0, 1, 1, 1}, {100, 1000, 3, 128, 1024, 3}, {512, 64, 1, 512, 512, 1}};
    for (const Case& c : cases)
    {
        BuddyAllocator buddy(kMemGfxDevice, c.min, c.max, c.count);
        EXPECT_EQ(c.outMin, buddy.GetMinBlockSize());
        EXPECT_EQ(c.outMax, buddy.GetMaxBlockSize());
        EXPECT_EQ(c.outCount, buddy.GetMaxBlockCount());
        EXPECT_TRUE(buddy.Empty());
    }
}

TEST(BuddyAllocator, RangesPastWhatTheOffsetsAddressAreNotHandedOut)
{
    // Offsets have 26 bits, yet nothing bounded count x maximum block: past 64 MiB a block's offset
    // ran into the level bits and its range overlapped another.
    LogCapture log;
    BuddyAllocator buddy(kMemGfxDevice, 4096, 1u << 20, 100); // 100 MiB asked for
    EXPECT_EQ(64u, buddy.GetMaxBlockCount());
    EXPECT_NE(std::string::npos, log.Text().find("BuddyAllocator: 100 blocks of 1048576 bytes pass the 64 MiB"));
    std::set<uint32_t> offsets;
    for (int i = 0; i < 100; ++i)
    {
        const Chunk chunk = buddy.Alloc(1u << 20);
        if (chunk == 0)
            break;
        EXPECT_EQ(1u << 20, buddy.SizeOf(chunk));
        EXPECT_TRUE(offsets.insert(BuddyAllocator::OffsetOf(chunk)).second);
    }
    EXPECT_EQ(64u, offsets.size());
    EXPECT_EQ(uint32_t(63) << 20, *offsets.rbegin());

    // A maximum block beyond the whole space is held to it.
    BuddyAllocator huge(kMemGfxDevice, 1u << 30, 1u << 31, 1);
    EXPECT_EQ(1u << 26, huge.GetMaxBlockSize());
    EXPECT_EQ(1u << 26, huge.GetMinBlockSize());
    EXPECT_EQ(1u, huge.GetMaxBlockCount());
}

TEST(BuddyAllocator, ManyThreadsNeverHandOutOverlappingRanges)
{
    constexpr uint32_t kMin = 16, kMax = 4096, kCount = 8;
    BuddyAllocator buddy(kMemGfxDevice, kMin, kMax, kCount);
    // One owner mark per smallest unit: a range handed out twice finds a unit already marked.
    std::vector<std::atomic<uint8_t>> units(kMax * kCount / kMin);
    std::atomic<int> overlaps{0};
    std::atomic<int> failures{0};
    const auto mark = [&](Chunk chunk, uint8_t from, uint8_t to)
    {
        const uint32_t first = BuddyAllocator::OffsetOf(chunk) / kMin;
        for (uint32_t u = first; u < first + buddy.SizeOf(chunk) / kMin; ++u)
        {
            uint8_t expected = from;
            if (!units[u].compare_exchange_strong(expected, to))
                overlaps.fetch_add(1);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                std::mt19937 random(uint32_t(t) * 7919u + 1u);
                std::vector<Chunk> live;
                for (int i = 0; i < 20000; ++i)
                {
                    if (live.size() < 16 && (random() & 1) != 0)
                    {
                        const Chunk chunk = buddy.Alloc(1u + random() % kMax);
                        if (chunk == 0)
                        {
                            failures.fetch_add(1);
                            continue;
                        }
                        mark(chunk, 0, 1);
                        live.push_back(chunk);
                    }
                    else if (!live.empty())
                    {
                        const size_t pick = random() % live.size();
                        mark(live[pick], 1, 0);
                        buddy.Free(live[pick]);
                        live[pick] = live.back();
                        live.pop_back();
                    }
                }
                for (Chunk chunk : live)
                {
                    mark(chunk, 1, 0);
                    buddy.Free(chunk);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, overlaps.load());
    EXPECT_TRUE(buddy.Empty());
    EXPECT_LT(failures.load(), 8 * 20000); // the space was really shared, not always full
}
} // namespace
