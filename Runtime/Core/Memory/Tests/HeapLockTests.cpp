#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/HeapLock.h"

namespace
{
// A count that only stays exact when its read and its write are never split by another thread.
struct GuardedCount
{
    HeapLock lock;
    volatile long value = 0;
};
}

TEST(HeapLock, TakenAgainByItsHolderItIsFreeOnlyAfterAsManyReleases)
{
    HeapLock lock;
    EXPECT_FALSE(lock.IsHeldByCurrentThread());
    lock.Lock();
    lock.Lock();
    lock.Unlock();
    EXPECT_TRUE(lock.IsHeldByCurrentThread());

    std::atomic<bool> otherHasIt{false};
    std::thread other([&] {
        lock.Lock();
        otherHasIt.store(true);
        EXPECT_TRUE(lock.IsHeldByCurrentThread());
        lock.Unlock();
    });
    // The other thread cannot get in while the first release is still owed.
    EXPECT_FALSE(otherHasIt.load());
    EXPECT_TRUE(lock.IsHeldByCurrentThread());
    lock.Unlock();
    other.join();
    EXPECT_TRUE(otherHasIt.load());
    EXPECT_FALSE(lock.IsHeldByCurrentThread());
}

TEST(HeapLock, ThreadsThatQueueOnItNeverOverlapAndAllGetThrough)
{
    // More threads than cores, so holders are preempted and waiters go to sleep in the kernel.
    GuardedCount count;
    const int threads = int(std::thread::hardware_concurrency()) + 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
    {
        workers.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round)
            {
                count.lock.Lock();
                if (round % 8 == 0)
                    count.lock.Lock();
                const long seen = count.value;
                for (int spin = 0; spin < 20; ++spin)
                    __builtin_ia32_pause();
                count.value = seen + 1;
                if (round % 8 == 0)
                    count.lock.Unlock();
                count.lock.Unlock();
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(long(threads) * kRounds, count.value);
    EXPECT_FALSE(count.lock.IsHeldByCurrentThread());
}
