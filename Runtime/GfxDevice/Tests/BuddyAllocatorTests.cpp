#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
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
    std::atomic<int> working{8};
    // Takes the workers' cached blocks back while they keep using them.
    threads.emplace_back(
        [&]
        {
            while (working.load() != 0)
                (void)buddy.Empty();
        });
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
                working.fetch_sub(1);
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, overlaps.load());
    EXPECT_TRUE(buddy.Empty());
    EXPECT_LT(failures.load(), 8 * 20000); // the space was really shared, not always full
}
// Two steps one thread hands to another: each waits for the other's step on a condition.
struct Handoff
{
    std::mutex mutex;
    std::condition_variable changed;
    int step = 0;
    void Signal(int to)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            step = to;
        }
        changed.notify_all();
    }
    void WaitFor(int at)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return step >= at; });
    }
};

TEST(BuddyAllocator, BlocksAnotherThreadHoldsFreedAreTakenBackWhenTheSpaceRunsOut)
{
    BuddyAllocator buddy(kMemGfxDevice, 256, 4096, 2);
    Handoff handoff;
    std::thread worker(
        [&]
        {
            // Every smallest block of both top blocks, then all freed: the first ones freed stay
            // with this thread, which keeps running.
            std::vector<Chunk> chunks;
            for (int i = 0; i < 32; ++i)
                chunks.push_back(buddy.Alloc(256));
            for (Chunk chunk : chunks)
                buddy.Free(chunk);
            handoff.Signal(1);
            handoff.WaitFor(2);
        });
    handoff.WaitFor(1);
    const Chunk first = buddy.Alloc(4096);
    const Chunk second = buddy.Alloc(4096);
    EXPECT_NE(0u, first);
    EXPECT_NE(0u, second);
    EXPECT_NE(BuddyAllocator::OffsetOf(first), BuddyAllocator::OffsetOf(second));
    EXPECT_EQ(0u, buddy.Alloc(256)); // now truly full
    buddy.Free(first);
    buddy.Free(second);
    EXPECT_TRUE(buddy.Empty());
    handoff.Signal(2);
    worker.join();
    EXPECT_TRUE(buddy.Empty());
}

TEST(BuddyAllocator, AThreadOutlivingItsAllocatorNeitherTouchesItNorSharesItsSuccessorsCaches)
{
    {
        // The thread ends after the allocator it cached blocks of was freed (asan sees a touch).
        BuddyAllocator* gone = new BuddyAllocator(kMemGfxDevice, 256, 4096, 1);
        Handoff handoff;
        std::thread worker(
            [&]
            {
                gone->Free(gone->Alloc(256));
                handoff.Signal(1);
                handoff.WaitFor(2);
            });
        handoff.WaitFor(1);
        delete gone;
        handoff.Signal(2);
        worker.join();
    }

    // A new allocator in the old one's storage: the thread's cache belonged to the old one, so it
    // must not take the block this thread's own cache of the new one holds.
    alignas(BuddyAllocator) unsigned char storage[sizeof(BuddyAllocator)];
    BuddyAllocator* buddy = new (storage) BuddyAllocator(kMemGfxDevice, 256, 4096, 1);
    Handoff handoff;
    Chunk taken = 0;
    std::thread worker(
        [&]
        {
            buddy->Free(buddy->Alloc(256));
            handoff.Signal(1);
            handoff.WaitFor(2);
            taken = buddy->Alloc(256);
            handoff.Signal(3);
            handoff.WaitFor(4);
            buddy->Free(taken);
        });
    handoff.WaitFor(1);
    buddy->~BuddyAllocator();
    buddy = new (storage) BuddyAllocator(kMemGfxDevice, 256, 4096, 1);
    const Chunk mine = buddy->Alloc(256);
    buddy->Free(mine); // kept in this thread's cache
    handoff.Signal(2);
    handoff.WaitFor(3);
    EXPECT_NE(0u, taken);
    EXPECT_NE(BuddyAllocator::OffsetOf(mine), BuddyAllocator::OffsetOf(taken));
    EXPECT_EQ(mine, buddy->Alloc(256)); // still here
    handoff.Signal(4);
    worker.join();
    buddy->Free(mine);
    EXPECT_TRUE(buddy->Empty());
    buddy->~BuddyAllocator();
}
} // namespace
