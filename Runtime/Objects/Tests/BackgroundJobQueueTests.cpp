/*
 * Drives the background job queue through start, scheduling, main-thread hand-over, shutdown and
 * restart. Worker jobs run as soon as a worker takes them, while main-thread jobs wait until the
 * test calls ExecuteMainThreadJobs. The jobs get raw pointers to locals of the test, so a test has
 * to wait for its jobs or drain them before those locals go away. Each test starts with a running
 * queue from the fixture and may stop and start it again.
 */
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Jobs/Tests/JobTestSupport.h"
#include "Runtime/Core/SystemInfo/SystemInfo.h"
#include "Runtime/Objects/BackgroundJobQueue.h"

namespace
{
// The player's order: the job system, then the background queue; its shutdown before the job
// system is destroyed.
class BackgroundJobQueueTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CreateJobSystem();
        GetBackgroundJobQueue().Initialize();
    }
    void TearDown() override
    {
        GetBackgroundJobQueue().Shutdown();
        DestroyJobSystem();
        // Keeps the processor count of 8 set by one test from reaching the next.
        systeminfo::SetProcessorCountOverride(0);
    }

    // Has no time limit: a lost job shows as a hang here, not as a failed expectation.
    static void WaitFor(const std::atomic<int>& counter, int value)
    {
        while (counter.load() < value)
            std::this_thread::yield();
    }
};

void Increment(void* counter)
{
    static_cast<std::atomic<int>*>(counter)->fetch_add(1);
}
}

TEST_F(BackgroundJobQueueTest, InitializeStartsWorkersOnlyAfterAShutdown)
{
    BackgroundJobQueue& queue = GetBackgroundJobQueue();
    EXPECT_TRUE(queue.IsInitialized());
    // The fixture has already started the queue, so a second call starts nothing and returns
    // false.
    EXPECT_FALSE(queue.Initialize());
    queue.Shutdown();
    EXPECT_FALSE(queue.IsInitialized());
    EXPECT_EQ(0, CountThreadsNamedWhenSettled("BackgroundWorke", 0));

    systeminfo::SetProcessorCountOverride(8);
    EXPECT_TRUE(queue.Initialize());
    EXPECT_EQ(8u, queue.GetWorkerCount());
    // The platform keeps 15 bytes of a thread name.
    EXPECT_EQ(8, CountThreadsNamedWhenSettled("BackgroundWorke", 8));
    std::atomic<int> counter{0};
    for (int i = 0; i < 100; ++i)
        queue.ScheduleJob(&Increment, &counter);
    WaitFor(counter, 100);
}

// A process started on two processors gets two workers, not one per processor of the machine.
TEST_F(BackgroundJobQueueTest, WorkerCountFollowsTheProcessorsTheProcessMayRunOn)
{
    cpu_set_t original;
    CPU_ZERO(&original);
    ASSERT_EQ(0, sched_getaffinity(0, sizeof(original), &original));
    // With only two processors, the process limit and the machine's count would be the same number
    // and the test could not tell them apart.
    if (CPU_COUNT(&original) < 3)
        GTEST_SKIP() << "needs at least three processors to choose two of";
    const cpu_set_t two = FirstProcessorsOf(original, 2);
    BackgroundJobQueue& queue = GetBackgroundJobQueue();
    // The fixture started workers under the full mask; they have to go before the narrower mask
    // can decide the count.
    queue.Shutdown();
    // Process ID 0 means the calling thread, and threads it creates inherit its mask.
    ASSERT_EQ(0, sched_setaffinity(0, sizeof(two), &two));
    const bool initialized = queue.Initialize();
    // Restored before the ASSERT, so that a failed start does not leave this thread confined to
    // two processors for later tests.
    EXPECT_EQ(0, sched_setaffinity(0, sizeof(original), &original));
    ASSERT_TRUE(initialized);
    EXPECT_EQ(2u, queue.GetWorkerCount());
    std::atomic<int> counter{0};
    for (int i = 0; i < 20; ++i)
        queue.ScheduleJob(&Increment, &counter);
    WaitFor(counter, 20);
}

TEST_F(BackgroundJobQueueTest, MainThreadJobsFromThreeWorkersRunOnceEachInPerThreadOrder)
{
    constexpr int kPerThread = 200;
    struct Record
    {
        int thread, sequence;
        bool onMainThread;
    };
    struct Shared
    {
        std::vector<Record> records;
        std::atomic<int> finished{0};
    } shared;
    // The jobs point into this array, so it has to stay in place until the main-thread jobs have
    // run.
    struct Producer
    {
        Shared* shared;
        int thread;
        struct Item
        {
            Shared* shared;
            int thread, sequence;
        } items[kPerThread];
    } producers[3];
    for (int t = 0; t < 3; ++t)
    {
        producers[t].shared = &shared;
        producers[t].thread = t;
        for (int i = 0; i < kPerThread; ++i)
            producers[t].items[i] = {&shared, t, i};
        GetBackgroundJobQueue().ScheduleJob([](void* user) {
            Producer* p = static_cast<Producer*>(user);
            for (auto& item : p->items)
                GetBackgroundJobQueue().ScheduleMainThreadJob([](void* data) {
                    auto* item = static_cast<Producer::Item*>(data);
                    item->shared->records.push_back({item->thread, item->sequence, Thread::CurrentThreadIsMainThread()});
                }, &item);
            // Raised after all 200 items are queued, so a count of 3 means that 600 main-thread
            // jobs are waiting.
            p->shared->finished++;
        }, &producers[t]);
    }
    WaitFor(shared.finished, 3);
    // Reading the vector without a lock works because the jobs that append to it run on this
    // thread, inside the call below.
    EXPECT_TRUE(shared.records.empty());
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
    ASSERT_EQ(size_t(3 * kPerThread), shared.records.size());
    // Holds the next sequence number expected from each producer. If producer 1 delivered 0, 1, 3,
    // the third record would compare 3 with 2 and count as wrong. Records of different producers
    // may interleave freely.
    int next[3] = {0, 0, 0};
    int wrong = 0;
    for (const Record& record : shared.records)
        wrong += !record.onMainThread || record.sequence != next[record.thread]++;
    EXPECT_EQ(0, wrong);
    // A second call must find the queue empty; a job left in it would append again.
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
    EXPECT_EQ(size_t(3 * kPerThread), shared.records.size());
}

TEST_F(BackgroundJobQueueTest, AMainThreadJobQueuedByAMainThreadJobRunsAtTheNextCall)
{
    std::atomic<int> counter{0};
    GetBackgroundJobQueue().ScheduleMainThreadJob([](void* user) {
        Increment(user);
        // Queued while the main-thread jobs are being executed. Leaving it for the next call keeps
        // a job that requeues itself from holding the first call forever.
        GetBackgroundJobQueue().ScheduleMainThreadJob(&Increment, user);
    }, &counter);
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
    EXPECT_EQ(1, counter.load());
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
    EXPECT_EQ(2, counter.load());
}

TEST_F(BackgroundJobQueueTest, JobsAfterShutdownAreIgnored)
{
    BackgroundJobQueue& queue = GetBackgroundJobQueue();
    std::atomic<int> counter{0};
    // Still waiting when the queue shuts down. It accounts for the final count of 1, as the two
    // jobs scheduled afterwards are dropped.
    queue.ScheduleMainThreadJob(&Increment, &counter);
    queue.Shutdown();
    queue.ScheduleJob(&Increment, &counter);
    queue.ScheduleMainThreadJob(&Increment, &counter);
    queue.ExecuteMainThreadJobs();
    EXPECT_EQ(0, counter.load());
    EXPECT_TRUE(queue.Initialize());
    // The job queued before the shutdown is still there; the ignored ones are not.
    queue.ExecuteMainThreadJobs();
    EXPECT_EQ(1, counter.load());
}

TEST_F(BackgroundJobQueueTest, ShutdownBesideARunningEngineQueueAndConcurrentSchedulers)
{
    // The background queue's shutdown used to free the pools shared with the engine queue.
    struct Gate
    {
        std::atomic<bool> open{false};
        std::atomic<int> ran{0};
    } gate;
    JobFence held, done;
    // Spins until the gate opens, so the engine queue has an unfinished job during all twenty
    // restarts of the background queue.
    ScheduleJobInternal(held, [](void* user) {
        Gate* g = static_cast<Gate*>(user);
        while (!g->open.load())
            std::this_thread::yield();
        g->ran++;
    }, &gate);
    ScheduleJobInternal(done, [](void* user) { static_cast<Gate*>(user)->ran++; }, &gate);
    CompleteFenceInternal(done);
    // A copy of a completed fence. It must go on reading as done while the background queue is
    // torn down and rebuilt.
    const JobFence stale = done;

    std::atomic<bool> stop{false};
    std::atomic<int> scheduled{0};
    // Schedules without pause from another thread, so its calls fall before, during and after the
    // shutdowns below.
    std::thread scheduler([&] {
        while (!stop.load())
        {
            GetBackgroundJobQueue().ScheduleJob(&Increment, &scheduled);
            GetBackgroundJobQueue().ScheduleMainThreadJob(&Increment, &scheduled);
        }
    });
    for (int i = 0; i < 20; ++i)
    {
        GetBackgroundJobQueue().Shutdown();
        EXPECT_TRUE(IsFenceDone(stale));
        EXPECT_TRUE(GetBackgroundJobQueue().Initialize());
    }
    stop = true;
    // The scheduler must have ended before the remaining main-thread jobs are drained, or it could
    // queue more behind the drain.
    scheduler.join();
    // Their main-thread jobs point at this test's counter.
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
    gate.open = true;
    CompleteFenceInternal(held);
    // One run comes from the job finished at the start, the other from the held job released just
    // now.
    EXPECT_EQ(2, gate.ran.load());
    std::atomic<int> counter{0};
    JobFence more;
    // Shows that the engine queue still takes and completes new work after the restarts.
    ScheduleJobForEachInternal(more, [](void* user, unsigned) { Increment(user); }, &counter, 100);
    CompleteFenceInternal(more);
    EXPECT_EQ(100, counter.load());
}
