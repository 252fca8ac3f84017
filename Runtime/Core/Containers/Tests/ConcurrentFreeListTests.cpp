// The lock-free pool: an object is held by one thread at a time, and freed objects are reused
// rather than new ones made.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Core/Containers/ConcurrentFreeList.h"

namespace
{
// Counters are shared by all PooledThing objects, so the test zeroes them before it builds the
// list.
std::atomic<int> s_PooledConstructions{0};
std::atomic<int> s_PooledDestructions{0};

struct PooledThing : AtomicNode
{
    PooledThing() { s_PooledConstructions.fetch_add(1); }
    ~PooledThing() { s_PooledDestructions.fetch_add(1); }
    // Number of the thread holding the object; 0 means nobody, which is why threads are numbered
    // from 1.
    std::atomic<int> holder{0};
};

TEST(ConcurrentFreeListTest, EachObjectHasOneHolderAtATimeAndFreedOnesAreReused)
{
    s_PooledConstructions = 0;
    s_PooledDestructions = 0;
    constexpr int kThreads = 6, kRounds = 20000, kPrefill = 4;
    std::atomic<int> sharedHolds{0};
    {
        ConcurrentFreeList<PooledThing> list(kMemDefault, kPrefill);
        EXPECT_EQ(kPrefill, s_PooledConstructions.load());
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 1; t <= kThreads; ++t)
            threads.emplace_back(
                [&, t]
                {
                    ready.fetch_add(1);
                    // Holds every thread until all six have started, so that their Allocate and
                    // Free calls overlap.
                    while (ready.load() < kThreads)
                        std::this_thread::yield();
                    for (int round = 0; round < kRounds; ++round)
                    {
                        PooledThing* a = list.Allocate();
                        PooledThing* b = list.Allocate();
                        // The exchange returns the previous holder, so anything but 0 is a double
                        // hand-out. This includes a and b being the same object: the second
                        // exchange would then return t.
                        for (PooledThing* thing : {a, b})
                            if (thing->holder.exchange(t) != 0)
                                sharedHolds.fetch_add(1);
                        for (PooledThing* thing : {b, a})
                        {
                            // The mark must be cleared before Free, because another thread may
                            // receive the object at once and write its own number.
                            if (thing->holder.exchange(0) != t)
                                sharedHolds.fetch_add(1);
                            list.Free(thing);
                        }
                    }
                });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(0, sharedHolds.load());
        // At most two objects per thread are held at once: the pool never needs more.
        EXPECT_LE(s_PooledConstructions.load(), 2 * kThreads + kPrefill);
        // Free only returns objects to the list; destructors wait until the list itself goes out
        // of scope, before the final comparison.
        EXPECT_EQ(0, s_PooledDestructions.load());
    }
    EXPECT_EQ(s_PooledConstructions.load(), s_PooledDestructions.load()) << "clean-up destroys every pooled object";
}
} // namespace
