// The reader-writer lock's state word: which field each waiter lands in, and the hand-over of a
// writer's release to every reader that waited for it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/ReadWriteLock.h"

namespace
{
// Waits (bounded) until the lock's word satisfies the predicate.
template<class Predicate>
bool WaitForState(const ReadWriteLock& lock, Predicate predicate)
{
    // The time limit turns a hand-over that never comes into a failed assertion. A steady clock
    // keeps changes of the system time from moving the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polling the word is the way to learn that a thread has queued, since a thread blocked in the
    // lock cannot report it itself.
    while (!predicate(lock.GetState()))
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}
} // namespace

TEST(ReadWriteLockState, FieldsSitInTheirBitRanges)
{
    // Three different counts, so that a swapped shift or field cannot pass by chance.
    const uint64_t word = (uint64_t(3) << 42) | (uint64_t(5) << 21) | 7;
    EXPECT_EQ(7u, ReadWriteLock::ActiveReaders(word));
    EXPECT_EQ(5u, ReadWriteLock::WaitingReaders(word));
    EXPECT_EQ(3u, ReadWriteLock::Writers(word));
    // With all bits set each field shows its full width: 21 + 21 + 22 = 64, the writers having the
    // extra bit.
    const uint64_t full = ~uint64_t(0);
    EXPECT_EQ((uint64_t(1) << 21) - 1, ReadWriteLock::ActiveReaders(full));
    EXPECT_EQ((uint64_t(1) << 21) - 1, ReadWriteLock::WaitingReaders(full));
    EXPECT_EQ((uint64_t(1) << 22) - 1, ReadWriteLock::Writers(full));
}

TEST(ReadWriteLockState, SharedHoldsCountAsActiveReadersAndReleaseToZero)
{
    ReadWriteLock lock;
    lock.ReadLock();
    lock.ReadLock(); // from one thread only because no writer is counted
    EXPECT_EQ(2u, lock.GetState());
    lock.ReadUnlock();
    lock.ReadUnlock();
    EXPECT_EQ(0u, lock.GetState());
    lock.WriteLock();
    EXPECT_EQ(ReadWriteLock::kWriterOne, lock.GetState());
    lock.WriteUnlock();
    EXPECT_EQ(0u, lock.GetState());
}

TEST(ReadWriteLockState, ReadersWaitingForAWriterBecomeActiveTogetherWhenItLeaves)
{
    ReadWriteLock lock;
    lock.WriteLock();
    std::atomic<int> inside{0};
    // Keeps the readers inside the lock until the test has looked at the state.
    std::atomic<bool> release{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back(
            [&]
            {
                lock.ReadLock();
                inside.fetch_add(1);
                while (!release.load())
                    std::this_thread::yield();
                lock.ReadUnlock();
            });
    // All three must be counted before the writer leaves; a reader arriving later would not be
    // part of that hand-over.
    ASSERT_TRUE(WaitForState(lock, [](uint64_t s) { return ReadWriteLock::WaitingReaders(s) == 3; }));
    EXPECT_EQ(0u, ReadWriteLock::ActiveReaders(lock.GetState()));
    EXPECT_EQ(0, inside.load());

    // A second writer queues behind the first; the waiting readers still go first.
    std::atomic<bool> writerIn{false};
    std::thread writer(
        [&]
        {
            lock.WriteLock();
            writerIn = true;
            lock.WriteUnlock();
        });
    ASSERT_TRUE(WaitForState(lock, [](uint64_t s) { return ReadWriteLock::Writers(s) == 2; }));

    lock.WriteUnlock();
    // The word went from 2 writers and 3 waiting readers to 1 writer and 3 active readers. It
    // holds still for these checks: the readers stay in until release is set, and the second
    // writer is blocked behind them.
    const uint64_t afterRelease = lock.GetState();
    EXPECT_EQ(3u, ReadWriteLock::ActiveReaders(afterRelease)) << "moved in the releasing swap";
    EXPECT_EQ(0u, ReadWriteLock::WaitingReaders(afterRelease));
    EXPECT_EQ(1u, ReadWriteLock::Writers(afterRelease));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (inside.load() != 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(3, inside.load());
    // The writer is signalled only when the last of the three active readers unlocks.
    EXPECT_FALSE(writerIn.load()) << "the writer waits for the readers it let in";

    // A reader arriving now waits: a writer is counted.
    std::atomic<bool> lateIn{false};
    std::thread late(
        [&]
        {
            lock.ReadLock();
            // Records whether the writer had already been in at the moment this reader got the
            // lock, which is what proves the order.
            lateIn = writerIn.load();
            lock.ReadUnlock();
        });
    // Without this wait the readers and the writer might all be gone before the late reader
    // arrives, and it would enter without queueing.
    ASSERT_TRUE(WaitForState(lock, [](uint64_t s) { return ReadWriteLock::WaitingReaders(s) == 1; }));
    release = true;
    for (std::thread& reader : readers)
        reader.join();
    writer.join();
    late.join();
    EXPECT_TRUE(writerIn.load());
    EXPECT_TRUE(lateIn.load()) << "the late reader ran only after the waiting writer";
    // Back to zero: each hold and each wait has been taken out of its field again.
    EXPECT_EQ(0u, lock.GetState());
}
