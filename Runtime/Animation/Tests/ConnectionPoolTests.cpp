// The pooled slot lists of playables: sized by bucket, moved to a larger list as a playable grows
// (the last bucket doubling in place), refilled once a frame where a bucket ran dry, and shared by
// threads without losing a list.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Runtime/Animation/Director/ConnectionPool.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/Playable.h"

namespace
{
// Each pass takes one list from a bucket, puts one slot in each of its two vectors and switches it
// up. The last bucket has no larger one to move to, so there the same list must come back with its
// capacity doubled.
TEST(ConnectionPool, ListsAreSizedByBucketAndGrowIntoTheNextOneOrDoubleInTheLast)
{
    ConnectionPool pool;
    pool.InitializePool(0, 1.0f);
    for (int b = 0; b < ConnectionPool::kBucketCount; ++b)
    {
        ConnectionList* list = pool.Allocate(b);
        // Capacity is 4 shifted left by the bucket: 4 slots in bucket 0, 8 in bucket 1, 16 in
        // bucket 2.
        EXPECT_EQ(size_t(4) << b, list->m_Inputs.capacity()) << b;
        EXPECT_EQ(size_t(4) << b, list->m_Outputs.capacity()) << b;
        list->m_Inputs.push_back({0.5f, nullptr});
        list->m_Outputs.push_back(nullptr);
        // From here on only the returned pointer is used: except in the last bucket it is a
        // different list.
        ConnectionList* larger = pool.SwitchBucket(list);
        EXPECT_EQ(b == ConnectionPool::kBucketCount - 1, larger == list) << b << ": only the last bucket stays put";
        EXPECT_EQ(size_t(8) << b, larger->m_Inputs.capacity()) << b;
        ASSERT_EQ(1u, larger->m_Inputs.size()) << b << ": the slots move along";
        EXPECT_EQ(0.5f, larger->m_Inputs[0].weight);
        EXPECT_EQ(1u, larger->m_Outputs.size());
        pool.Free(larger);
    }
    // Only the switched list was freed by hand, so a zero count also shows that the switch gave
    // the outgrown one back.
    EXPECT_EQ(0, pool.NumInFlightConnections());
}

TEST(ConnectionPool, ADryBucketIsRefilledOnlyWhereListsWereUsedBefore)
{
    ConnectionPool pool;
    pool.InitializePool(0, 1.0f);
    std::vector<ConnectionList*> taken;
    for (int i = 0; i < 3; ++i)
        taken.push_back(pool.Allocate(0));
    EXPECT_EQ(3, pool.GetAllocatedCount(0));
    // All three lists are out, so the bucket is dry: it gains three more, 3 + 3 = 6, and these
    // wait in the free list.
    pool.GrowEmptyBuckets();
    EXPECT_EQ(6, pool.GetAllocatedCount(0)) << "an exhausted bucket doubles its population";
    EXPECT_FALSE(pool.IsBucketEmpty(0));
    for (int b = 1; b < ConnectionPool::kBucketCount; ++b)
        EXPECT_TRUE(pool.IsBucketEmpty(b)) << b << ": never used, never filled";
    EXPECT_EQ(3, pool.NumInFlightConnections());
    pool.GrowEmptyBuckets();
    EXPECT_EQ(6, pool.GetAllocatedCount(0)) << "nothing ran dry since";
    ConnectionList* reused = pool.Allocate(0);
    EXPECT_EQ(6, pool.GetAllocatedCount(0)) << "served from the free list";
    taken.push_back(reused);
    for (ConnectionList* list : taken)
        pool.Free(list);
    EXPECT_EQ(0, pool.NumInFlightConnections());
}

TEST(ConnectionPool, ThreadsTakeAndReturnListsWithoutLosingOne)
{
    ConnectionPool pool;
    pool.InitializePool(0, 1.0f);
    const int kThreads = 4, kRounds = 2000;
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop goes on changing it; the pool is
    // shared by reference and outlives the threads, which are joined below.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&pool, t]
            {
                for (int round = 0; round < kRounds; ++round)
                {
                    // Threads alternate between buckets 0 and 1, so the switch lands in 1 or 2 and
                    // the three buckets are contended.
                    ConnectionList* list = pool.Allocate((t + round) % 2);
                    list->m_Inputs.push_back({1.0f, nullptr});
                    pool.Free(pool.SwitchBucket(list));
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, pool.NumInFlightConnections());
    // A thread holds at most one list of a bucket at a time, so four threads need no more than 4
    // in each of three buckets, 12 in all, however many rounds run.
    EXPECT_LE(pool.GetAllocatedCount(0) + pool.GetAllocatedCount(1) + pool.GetAllocatedCount(2), 3 * kThreads)
        << "returned lists are served again";
}

TEST(PlayableGraph, TheFourthInputMovesAPlayableToALargerListKeepingItsSlots)
{
    Playable output(kDirectorPlayerTypeGeneric), target(kDirectorPlayerTypeGeneric);
    Playable a(kDirectorPlayerTypeGeneric), b(kDirectorPlayerTypeGeneric), c(kDirectorPlayerTypeGeneric),
        d(kDirectorPlayerTypeGeneric);
    // Connected first, so that the target already has an output slot to carry along when its list
    // changes.
    ASSERT_TRUE(Playable::Connect(&target, &output, 0, 0));
    Playable* sources[] = {&a, &b, &c, &d};
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(Playable::Connect(sources[i], &target, 0, i));
        target.SetInputWeight(i, 0.25f * float(i + 1));
    }
    EXPECT_EQ(4u, target.GetInputs().capacity()) << "three inputs fit the first bucket";
    ASSERT_TRUE(Playable::Connect(&d, &target, 0, 3));
    // Four inputs would still fit a capacity of 4; the move comes as the last slot is taken, not
    // when a fifth input arrives.
    EXPECT_EQ(8u, target.GetInputs().capacity()) << "the fourth moves it to the next bucket";
    ASSERT_EQ(4u, target.GetInputs().size());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(sources[i], target.GetInputs()[size_t(i)].input) << i;
    // Slot 2 was given 0.25 * 3 before the move.
    EXPECT_EQ(0.75f, target.GetInputs()[2].weight);
    ASSERT_EQ(1u, target.GetOutputs().size());
    EXPECT_EQ(&output, target.GetOutputs()[0]) << "its output stays";
    // The slots hold plain pointers to the other playables, so the links are undone while all of
    // them are still alive.
    for (int i = 0; i < 4; ++i)
        Playable::Disconnect(&target, i);
    Playable::Disconnect(&output, 0);
}
} // namespace
