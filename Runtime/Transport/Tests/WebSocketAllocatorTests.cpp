// The WebSocket host's buffer allocator: its bounds, the reuse of released blocks, and buffers cut
// on one thread and released on another.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "Runtime/Transport/SpscQueue.h"
#include "Runtime/Transport/WebSocketAllocator.h"

namespace SKIV
{
namespace
{
// One buffer on its way to the other thread.
struct Handed
{
    uint8_t* buffer;
    uint32_t size;
    uint8_t fill;
};
} // namespace

TEST(WebSocketAllocator, HoldsAtMostItsBlocksAndNothingLargerThanOne)
{
    WebSocketAllocator allocator(1000, 32);
    EXPECT_EQ(1008u, allocator.GetBlockSize());
    EXPECT_EQ(nullptr, allocator.Allocate(0));
    EXPECT_EQ(nullptr, allocator.Allocate(1009));
    EXPECT_EQ(0u, allocator.GetBlocksInUse()) << "a refused request takes no block";
    // A whole block each: exactly 32, distinct, aligned, each writable to its end.
    std::vector<uint8_t*> whole;
    for (int i = 0; i < 32; ++i)
    {
        uint8_t* b = allocator.Allocate(1008);
        ASSERT_NE(nullptr, b) << i;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(b) % 16);
        std::memset(b, i, 1008);
        whole.push_back(b);
    }
    EXPECT_EQ(nullptr, allocator.Allocate(1));
    EXPECT_EQ(32u, allocator.GetBlocksInUse());
    EXPECT_EQ(32u, allocator.GetLiveBuffers());
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(uint8_t(i), whole[i][1007]) << "blocks overlap";
    // A released block is the one handed out next, from its start.
    ASSERT_TRUE(allocator.Deallocate(whole[7]));
    EXPECT_EQ(whole[7], allocator.Allocate(500));
    EXPECT_EQ(whole[7] + 512, allocator.Allocate(496));
    EXPECT_EQ(nullptr, allocator.Allocate(1));

    // Pointers it did not cut, and a second release, change nothing.
    uint8_t outside[16];
    EXPECT_FALSE(allocator.Deallocate(outside));
    EXPECT_TRUE(allocator.Deallocate(nullptr));
    ASSERT_TRUE(allocator.Deallocate(whole[3]));
    EXPECT_FALSE(allocator.Deallocate(whole[3]));
    EXPECT_EQ(32u, allocator.GetLiveBuffers()) << "31 whole blocks and two halves of block 7";
}

TEST(WebSocketAllocator, ABlockIsCutAgainOnlyOnceEveryBufferOfItIsReleased)
{
    WebSocketAllocator allocator(1024, 4);
    // Nine buffers of 112 fill 1008 bytes of the first block; the tenth goes to a second one.
    std::vector<uint8_t*> first;
    for (int i = 0; i < 9; ++i)
        first.push_back(allocator.Allocate(100));
    for (int i = 1; i < 9; ++i)
        EXPECT_EQ(first[0] + 112 * i, first[i]);
    uint8_t* second = allocator.Allocate(100);
    EXPECT_EQ(2u, allocator.GetBlocksInUse());
    EXPECT_FALSE(second >= first[0] && second < first[0] + 1024);
    // One buffer of the first block still held: its space stays cut.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(allocator.Deallocate(first[i]));
    uint8_t* third = allocator.Allocate(100);
    EXPECT_EQ(second + 112, third);
    uint8_t* whole = allocator.Allocate(1024);
    ASSERT_NE(nullptr, whole);
    EXPECT_FALSE(whole >= first[0] && whole < first[0] + 1024) << "cut over a buffer still held";
    EXPECT_EQ(3u, allocator.GetBlocksInUse());
    // The last one released: the first block is whole again and, having memory, is used before
    // any new block is taken.
    ASSERT_TRUE(allocator.Deallocate(first[8]));
    EXPECT_EQ(first[0], allocator.Allocate(1024));
    EXPECT_EQ(3u, allocator.GetBlocksInUse());
    EXPECT_EQ(4u, allocator.GetLiveBuffers());
}

// Buffers cut on one thread and released on the other, as the caller's thread and the network
// thread do: none is handed out while it is held (each keeps the bytes its cutter wrote), and at
// the end nothing is held and no more than the blocks were taken.
TEST(WebSocketAllocator, BuffersCutOnOneThreadAreReleasedOnTheOther)
{
    WebSocketAllocator allocator(4096, 32);
    SpscQueue<Handed> toConsumer;
    SpscQueue<Handed> back;
    constexpr int kItems = 50000;
    std::vector<Handed> items(256);
    std::atomic<bool> corrupted{false};
    std::atomic<int> consumed{0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::thread consumer(
        [&]
        {
            while (consumed.load(std::memory_order_relaxed) < kItems && std::chrono::steady_clock::now() < deadline)
            {
                Handed* h = toConsumer.Pop();
                if (h == nullptr)
                {
                    std::this_thread::yield();
                    continue;
                }
                for (uint32_t i = 0; i < h->size; ++i)
                    if (h->buffer[i] != h->fill)
                        corrupted = true;
                if (!allocator.Deallocate(h->buffer))
                    corrupted = true;
                back.Push(h);
                consumed.fetch_add(1, std::memory_order_relaxed);
            }
        });
    std::vector<Handed*> free;
    for (Handed& h : items)
        free.push_back(&h);
    int produced = 0;
    while (produced < kItems && std::chrono::steady_clock::now() < deadline)
    {
        while (Handed* h = back.Pop())
            free.push_back(h);
        if (free.empty())
        {
            std::this_thread::yield();
            continue;
        }
        const uint32_t size = 1 + uint32_t(produced * 7919) % 3000;
        uint8_t* buffer = allocator.Allocate(size);
        if (buffer == nullptr)
        {
            // Every block holds buffers the consumer has not released yet.
            std::this_thread::yield();
            continue;
        }
        Handed* h = free.back();
        free.pop_back();
        h->buffer = buffer;
        h->size = size;
        h->fill = uint8_t(produced);
        std::memset(buffer, h->fill, size);
        toConsumer.Push(h);
        ++produced;
    }
    consumer.join();
    EXPECT_EQ(kItems, produced);
    EXPECT_EQ(kItems, consumed.load());
    EXPECT_FALSE(corrupted.load());
    EXPECT_EQ(0u, allocator.GetLiveBuffers());
    EXPECT_LE(allocator.GetBlocksInUse(), 32u);
}
} // namespace SKIV
