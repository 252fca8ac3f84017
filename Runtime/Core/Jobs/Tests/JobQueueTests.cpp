#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Jobs/Tests/JobTestSupport.h"
#include "Runtime/Core/SystemInfo/SystemInfo.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Tests/Support/LogCapture.h"

namespace
{
void Increment(void* counter)
{
    static_cast<std::atomic<int>*>(counter)->fetch_add(1);
}

struct Gate
{
    std::atomic<bool> open{false};
    void Wait() const
    {
        while (!open.load())
            std::this_thread::yield();
    }
};
}

TEST(JobSystem, WorkerCountFollowsTheProcessorCountWithinOneTo128)
{
    const struct
    {
        int processors;
        unsigned workers;
    } cases[] = {{1, 1}, {2, 1}, {8, 7}, {200, 128}};
    for (const auto& c : cases)
    {
        systeminfo::SetProcessorCountOverride(c.processors);
        CreateJobSystem();
        EXPECT_TRUE(JobQueueCreated());
        EXPECT_EQ(c.workers, GetJobQueueThreadCount()) << c.processors << " processors";
        // Each worker names itself as it starts.
        EXPECT_EQ(int(c.workers), CountThreadsNamedWhenSettled("Worker Thread", int(c.workers)));
        DestroyJobSystem();
        EXPECT_FALSE(JobQueueCreated());
        EXPECT_EQ(nullptr, GetJobQueue());
    }
    systeminfo::SetProcessorCountOverride(0);
    EXPECT_GE(systeminfo::GetProcessorCount(), 1);
}

// A process started on some of the processors only gets one worker per processor it may use, less
// the scheduling thread; a count stood in for the machine's is still taken as it is, also when it
// equals the machine's own.
TEST(JobSystem, WorkerCountFollowsTheProcessorsTheProcessMayRunOn)
{
    cpu_set_t original;
    CPU_ZERO(&original);
    ASSERT_EQ(0, sched_getaffinity(0, sizeof(original), &original));
    if (CPU_COUNT(&original) < 4)
        GTEST_SKIP() << "needs at least four processors to choose three of";
    const cpu_set_t three = FirstProcessorsOf(original, 3);
    ASSERT_EQ(0, sched_setaffinity(0, sizeof(three), &three));
    const int online = int(sysconf(_SC_NPROCESSORS_ONLN));
    const struct
    {
        int processors; // 0: the machine's own count
        unsigned workers;
    } cases[] = {{0, 2}, {8, 7}, {online, unsigned(std::min(online - 1, 128))}};
    for (const auto& c : cases)
    {
        systeminfo::SetProcessorCountOverride(c.processors);
        CreateJobSystem();
        EXPECT_EQ(c.workers, GetJobQueueThreadCount()) << c.processors << " processors";
        // The workers still run jobs.
        std::atomic<int> counter{0};
        JobFence fence;
        ScheduleJobForEachInternal(fence, [](void* user, unsigned) { Increment(user); }, &counter, 50);
        CompleteFenceInternal(fence);
        EXPECT_EQ(50, counter.load());
        DestroyJobSystem();
    }
    systeminfo::SetProcessorCountOverride(0);
    EXPECT_EQ(0, sched_setaffinity(0, sizeof(original), &original));
}

class JobQueueWaits : public JobSystemTest
{
};

// After a long run of jobs that the scheduling thread takes itself (idle workers then stay awake
// on wake credits and leave such groups alone for a moment), groups that nobody waits for are
// still taken by the workers, one after another.
TEST_P(JobQueueWaits, WorkersTakeGroupsLeftQueuedAfterTheSchedulerRanItsOwn)
{
    std::atomic<int> counter{0};
    for (int round = 0; round < 3; ++round)
    {
        for (int i = 0; i < 20000; ++i)
        {
            JobFence fence;
            ScheduleJobInternal(fence, &Increment, &counter);
            CompleteFenceInternal(fence);
        }
        const int before = counter.load();
        std::vector<JobFence> left(40);
        for (JobFence& fence : left)
            ScheduleJobInternal(fence, &Increment, &counter);
        // Only the workers can run them: this thread just watches.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (counter.load() < before + 40 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_EQ(before + 40, counter.load()) << "round " << round;
        // A worker marks a group done only after its job returned: the last increments can be seen
        // a moment before their groups are.
        for (JobFence& fence : left)
        {
            while (!IsFenceDone(fence) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            EXPECT_TRUE(IsFenceDone(fence)) << "round " << round;
            CompleteFenceInternal(fence);
        }
    }
}

TEST_P(JobQueueWaits, EmptyAndRecycledFencesAreDone)
{
    JobFence empty;
    EXPECT_TRUE(IsFenceDone(empty));
    CompleteFenceInternal(empty);
    SyncFenceNoClear(empty);

    std::atomic<int> counter{0};
    JobFence fence;
    ScheduleJobInternal(fence, &Increment, &counter);
    const JobFence old = fence;
    CompleteFenceInternal(fence);
    EXPECT_TRUE(fence.IsEmpty());
    EXPECT_EQ(1, counter.load());
    // The old group record is reused by the following schedules; the old identifier stays done.
    for (int i = 0; i < 100; ++i)
    {
        ScheduleJobInternal(fence, &Increment, &counter);
        EXPECT_TRUE(IsFenceDone(old));
        SyncFenceNoClear(old);
    }
    CompleteFenceInternal(fence);
    EXPECT_EQ(101, counter.load());
}

TEST_P(JobQueueWaits, ForEachRunsItsCompletionOnceAfterAllJobs)
{
    struct Data
    {
        std::atomic<int> ran{0};
        std::atomic<int> completions{0};
        std::atomic<int> ranAtCompletion{-1};
        std::atomic<int> indexSum{0};
    } data;
    constexpr int kCount = 1000;
    JobFence fence;
    ScheduleJobForEachInternal(
        fence,
        [](void* user, unsigned index) {
            Data* d = static_cast<Data*>(user);
            d->indexSum += int(index);
            d->ran++;
        },
        &data, kCount,
        [](void* user) {
            Data* d = static_cast<Data*>(user);
            d->ranAtCompletion = d->ran.load();
            d->completions++;
        });
    CompleteFenceInternal(fence);
    EXPECT_EQ(kCount, data.ran.load());
    EXPECT_EQ(1, data.completions.load());
    EXPECT_EQ(kCount, data.ranAtCompletion.load());
    EXPECT_EQ(kCount * (kCount - 1) / 2, data.indexSum.load());

    // No jobs: nothing scheduled, the fence stays empty and the completion never runs.
    ScheduleJobForEachInternal(fence, [](void*, unsigned) {}, &data, 0, [](void* user) {
        static_cast<Data*>(user)->completions++;
    });
    EXPECT_TRUE(fence.IsEmpty());
    EXPECT_EQ(1, data.completions.load());
}

TEST_P(JobQueueWaits, ADependentGroupStartsOnlyAfterItsDependencyCompletes)
{
    struct Data
    {
        Gate gate;
        std::atomic<bool> firstDone{false};
        std::atomic<int> violations{0};
        std::atomic<int> ran{0};
    } data;
    JobFence first, second, third;
    ScheduleJobInternal(first, [](void* user) {
        Data* d = static_cast<Data*>(user);
        d->gate.Wait();
        d->firstDone = true;
    }, &data);
    ScheduleJobForEachDependsInternal(second, [](void* user, unsigned) {
        Data* d = static_cast<Data*>(user);
        d->violations += !d->firstDone.load();
        d->ran++;
    }, &data, 50, first);
    // High priority goes straight to the ready stack, yet must still wait.
    ScheduleJobDependsInternal(third, [](void* user) {
        Data* d = static_cast<Data*>(user);
        d->violations += !d->firstDone.load();
        d->ran++;
    }, &data, first, kHighJobPriority);
    EXPECT_FALSE(IsFenceDone(second));
    EXPECT_FALSE(IsFenceDone(third));
    data.gate.open = true;
    CompleteFenceInternal(second);
    CompleteFenceInternal(third);
    CompleteFenceInternal(first);
    EXPECT_EQ(0, data.violations.load());
    EXPECT_EQ(51, data.ran.load());
}

TEST_P(JobQueueWaits, MainThreadJobsRunOnlyOnTheMainThreadOnePerCallInOrder)
{
    struct Data
    {
        std::vector<int> order;
        std::atomic<int> offMainThread{0};
        int next = 0;
    } data;
    struct Entry
    {
        Data* data;
        int value;
    };
    Entry entries[3] = {{&data, 1}, {&data, 2}, {&data, 3}};
    JobFence ids[3];
    JobFence worker;
    struct Scheduler
    {
        Entry* entries;
        JobFence* ids;
    } scheduler{entries, ids};
    // A worker queues them; they wait for the main thread.
    ScheduleJobInternal(worker, [](void* user) {
        Scheduler* s = static_cast<Scheduler*>(user);
        for (int i = 0; i < 3; ++i)
            s->ids[i] = ScheduleMainThreadJob([](void* e) {
                Entry* entry = static_cast<Entry*>(e);
                entry->data->offMainThread += !Thread::CurrentThreadIsMainThread();
                entry->data->order.push_back(entry->value);
            }, &s->entries[i], JobGroupID());
    }, &scheduler);
    CompleteFenceInternal(worker);
    for (int call = 1; call <= 3; ++call)
    {
        EXPECT_FALSE(IsFenceDone(ids[call - 1]));
        EXPECT_TRUE(ExecuteOneJobInMainThread());
        EXPECT_EQ(size_t(call), data.order.size());
        EXPECT_TRUE(IsFenceDone(ids[call - 1]));
    }
    EXPECT_FALSE(ExecuteOneJobInMainThread());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), data.order);
    EXPECT_EQ(0, data.offMainThread.load());
}

TEST_P(JobQueueWaits, WorkWaitingOnAMainThreadJobStaysOffTheWorkersAndKeepsThemWorking)
{
    struct Data
    {
        std::atomic<bool> mainJobRan{false};
        std::atomic<bool> mainJobOnMain{false};
        std::atomic<int> early{0};
        std::atomic<int> other{0};
        std::atomic<bool> waiterStarted{false};
        JobFence mainJob;
    } data;
    data.mainJob = ScheduleMainThreadJob([](void* user) {
        Data* d = static_cast<Data*>(user);
        d->mainJobOnMain = Thread::CurrentThreadIsMainThread();
        d->mainJobRan = true;
    }, &data, JobGroupID());
    // A worker job depending on it, and a worker job waiting for it.
    JobFence dependent, waiter, others;
    ScheduleJobDependsInternal(dependent, [](void* user) {
        Data* d = static_cast<Data*>(user);
        d->early += !d->mainJobRan.load();
    }, &data, data.mainJob);
    ScheduleJobInternal(waiter, [](void* user) {
        Data* d = static_cast<Data*>(user);
        d->waiterStarted = true;
        SyncFenceNoClear(d->mainJob);
        d->early += !d->mainJobRan.load();
    }, &data);
    // A worker holds the waiting job before the main thread waits for other work: a main thread that
    // took it itself would have to run the main-thread job it waits for.
    while (!data.waiterStarted.load())
        Thread::YieldProcessor();
    // Other work still completes while the worker waits.
    ScheduleJobForEachInternal(others, [](void* user, unsigned) { static_cast<Data*>(user)->other++; }, &data, 64);
    CompleteFenceInternal(others);
    EXPECT_EQ(64, data.other.load());
    EXPECT_FALSE(data.mainJobRan.load());
    EXPECT_FALSE(IsFenceDone(dependent));

    EXPECT_TRUE(ExecuteOneJobInMainThread());
    CompleteFenceInternal(dependent);
    CompleteFenceInternal(waiter);
    EXPECT_TRUE(data.mainJobOnMain.load());
    EXPECT_EQ(0, data.early.load());
}

TEST_P(JobQueueWaits, TheMainThreadWaitingOnAMainThreadJobRunsTheQueueInOrder)
{
    std::vector<int> order;
    struct Entry
    {
        std::vector<int>* order;
        int value;
    } entries[3] = {{&order, 1}, {&order, 2}, {&order, 3}};
    JobFence ids[3];
    for (int i = 0; i < 3; ++i)
        ids[i] = ScheduleMainThreadJob([](void* e) {
            Entry* entry = static_cast<Entry*>(e);
            entry->order->push_back(entry->value);
        }, &entries[i], JobGroupID());
    CompleteFenceInternal(ids[1]);
    EXPECT_EQ((std::vector<int>{1, 2}), order);
    EXPECT_TRUE(ExecuteOneJobInMainThread());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), order);
}

TEST_P(JobQueueWaits, AMainThreadGroupOfThreeJobsCompletesInOneCall)
{
    // Only the first job of such a group used to run, so it never completed and its waiters hung.
    JobQueue* queue = GetJobQueue();
    std::atomic<int> ran{0};
    JobGroup* group = queue->CreateGroup(3, JobGroupID());
    for (JobInfo* job = group->FirstJob(); job != nullptr; job = job->NextJob())
    {
        job->function = reinterpret_cast<void*>(&Increment);
        job->userData = &ran;
        job->index = 0;
    }
    const JobGroupID id = queue->ScheduleGroup(group, JobQueue::kMainThreadJobPriority);
    EXPECT_FALSE(JobQueue::HasJobGroupCompleted(id));
    EXPECT_TRUE(ExecuteOneJobInMainThread());
    EXPECT_EQ(3, ran.load());
    EXPECT_TRUE(JobQueue::HasJobGroupCompleted(id));
    queue->WaitForJobGroup(id, true);
}

TEST_P(JobQueueWaits, DifferentJobsRunInOneGroup)
{
    std::atomic<int> a{0}, b{0};
    const Job jobs[] = {{&Increment, &a}, {&Increment, &b}, {&Increment, &b}};
    JobFence fence;
    ScheduleDifferentJobsConcurrent(fence, jobs, 0);
    EXPECT_TRUE(fence.IsEmpty());
    ScheduleDifferentJobsConcurrent(fence, jobs, 3);
    CompleteFenceInternal(fence);
    EXPECT_EQ(1, a.load());
    EXPECT_EQ(2, b.load());
}

// Groups are made from recycled group records, which may keep the record of the job that completed
// them: one-job groups, for-each groups of sizes around the pool's run length and groups of
// different jobs made one after another each run every job once, with its own index.
TEST_P(JobQueueWaits, GroupsMadeFromRecycledRecordsRunEachJobOnceWithItsIndex)
{
    struct Counts
    {
        std::atomic<int> plain{0};
        std::atomic<int> completions{0};
        std::atomic<bool> secondRan{false};
        std::atomic<int> perIndex[200];
    } counts;
    for (std::atomic<int>& c : counts.perIndex)
        c = 0;
    const int sizes[] = {1, 2, 63, 64, 65, 130, 1, 200};
    for (int round = 0; round < 50; ++round)
    {
        for (const int size : sizes)
        {
            JobFence single;
            ScheduleJobInternal(single, [](void* user) { static_cast<Counts*>(user)->plain++; }, &counts);
            CompleteFenceInternal(single);
            JobFence forEach;
            ScheduleJobForEachInternal(forEach, [](void* user, unsigned index) {
                Counts* c = static_cast<Counts*>(user);
                if (index < 200)
                    c->perIndex[index]++;
            }, &counts, size, [](void* user) { static_cast<Counts*>(user)->completions++; });
            CompleteFenceInternal(forEach);
            // The first job finishes after the second, so the record that completes the group is
            // not the last of its chain.
            counts.secondRan = false;
            const Job jobs[] = {{[](void* user) {
                                     Counts* c = static_cast<Counts*>(user);
                                     const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                                     while (!c->secondRan.load() && std::chrono::steady_clock::now() < deadline)
                                         std::this_thread::yield();
                                     c->plain++;
                                 }, &counts},
                                {[](void* user) {
                                     Counts* c = static_cast<Counts*>(user);
                                     c->plain += 2;
                                     c->secondRan = true;
                                 }, &counts}};
            JobFence different;
            ScheduleDifferentJobsConcurrent(different, jobs, 2);
            CompleteFenceInternal(different);
            // A group's chain of records ends with its last job.
            JobQueue* queue = GetJobQueue();
            JobGroup* group = queue->CreateJobsForEach([](void* user, unsigned) { static_cast<Counts*>(user)->plain++; },
                                                       &counts, unsigned(size), nullptr, queue->GetNoDependencyID());
            EXPECT_EQ(size, JobQueue::CountGroup(group));
            queue->WaitForJobGroup(queue->ScheduleGroup(group, JobQueue::kNormalJobPriority), false);
        }
    }
    const int rounds = 50;
    int sizeSum = 0;
    for (const int size : sizes)
        sizeSum += size;
    EXPECT_EQ(rounds * (8 * 4 + sizeSum), counts.plain.load());
    EXPECT_EQ(rounds * 8, counts.completions.load());
    for (int index = 0; index < 200; ++index)
    {
        int expected = 0;
        for (const int size : sizes)
            expected += index < size ? rounds : 0;
        EXPECT_EQ(expected, counts.perIndex[index].load()) << "index " << index;
    }
}

// Workers that complete groups keep the groups' records for a while before they give them back:
// frame after frame of many one-job groups must come to reuse the records rather than make new ones.
TEST_P(JobQueueWaits, RecordsOfCompletedGroupsComeBackForLaterGroups)
{
    constexpr int kGroups = 2000;
    std::atomic<int> runs{0};
    std::vector<JobFence> fences(kGroups);
    auto frame = [&]() {
        {
            JobBatchDispatcher dispatcher(kNormalJobPriority, 64);
            for (JobFence& fence : fences)
                dispatcher.ScheduleJobDependsInternal(fence, [](void* user) {
                    static_cast<std::atomic<int>*>(user)->fetch_add(1, std::memory_order_relaxed);
                }, &runs, JobFence());
        }
        for (JobFence& fence : fences)
            CompleteFenceInternal(fence);
    };
    frame();
    frame();
    const int64_t made = JobQueue::GetGroupRecordsMade();
    constexpr int kFrames = 20;
    for (int i = 0; i < kFrames; ++i)
        frame();
    EXPECT_EQ((kFrames + 2) * kGroups, runs.load());
    // Records held back by a worker at the end of a frame are bounded; a frame's worth is not.
    EXPECT_LT(JobQueue::GetGroupRecordsMade() - made, kGroups);
}

INSTANTIATE_JOB_SYSTEM_TEST(JobQueueWaits);

// Groups with random dependencies scheduled from four threads at once (the main thread among them);
// every job checks that its dependencies completed, every group's completion runs exactly once.
class JobGraphStress : public JobSystemTest
{
};

TEST_P(JobGraphStress, RandomDependenciesFromFourThreadsRunInOrderOnce)
{
    constexpr int kThreads = 4;
    constexpr int kGroupsPerThread = JOB_TESTS_UNDER_SANITIZER ? 2000 : 25000;
    struct Node
    {
        std::atomic<int> completions{0};
        std::atomic<bool> done{false};
        const Node* dependencies[2] = {nullptr, nullptr};
        std::atomic<int>* violations = nullptr;
    };
    std::atomic<int> violations{0};
    std::vector<Node> nodes(kThreads * kGroupsPerThread);
    for (Node& node : nodes)
        node.violations = &violations;

    auto run = [&](int thread) {
        std::mt19937 random(1000 + thread);
        Node* mine = &nodes[size_t(thread) * kGroupsPerThread];
        std::vector<JobFence> fences(kGroupsPerThread);
        for (int i = 0; i < kGroupsPerThread; ++i)
        {
            Node& node = mine[i];
            JobFence dependency;
            const int dependencyCount = i == 0 ? 0 : int(random() % 3);
            JobFence picked[2];
            for (int k = 0; k < dependencyCount; ++k)
            {
                const int index = i - 1 - int(random() % std::min(i, 64));
                node.dependencies[k] = &mine[index];
                picked[k] = fences[index];
            }
            if (dependencyCount == 1)
            {
                dependency = picked[0];
            }
            else if (dependencyCount == 2)
            {
                JobBatchDispatcher dispatcher;
                ScheduleMultiDependencyJob(dependency, dispatcher, picked, 2);
            }
            const JobPriority priority = random() % 4 == 0 ? kHighJobPriority : kNormalJobPriority;
            ScheduleJobForEachDependsInternal(
                fences[i],
                [](void* user, unsigned) {
                    const Node* n = static_cast<const Node*>(user);
                    for (const Node* d : n->dependencies)
                        if (d != nullptr && !d->done.load())
                            n->violations->fetch_add(1);
                },
                &node, 1 + int(random() % 3), dependency,
                [](void* user) {
                    Node* n = static_cast<Node*>(user);
                    n->completions++;
                    n->done = true;
                },
                priority);
            if (random() % 64 == 0)
            {
                const int index = int(random() % (i + 1));
                SyncFenceNoClear(fences[index]);
                if (!mine[index].done.load())
                    violations++;
            }
        }
        for (JobFence& fence : fences)
            CompleteFenceInternal(fence);
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < kThreads; ++t)
        threads.emplace_back(run, t);
    run(0);
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(0, violations.load());
    int wrong = 0;
    for (const Node& node : nodes)
        wrong += node.completions.load() != 1;
    EXPECT_EQ(0, wrong);
}

INSTANTIATE_JOB_SYSTEM_TEST(JobGraphStress);

// Private queues beside the engine queue.
class PrivateJobQueue : public JobSystemTest
{
};

TEST_P(PrivateJobQueue, ShutdownFinishingQueuedWorkRunsItAndImmediateShutdownDropsIt)
{
    for (const JobQueue::ShutdownMode mode : {JobQueue::kShutdownWaitForAllJobs, JobQueue::kShutdownImmediate})
    {
        JobQueue* queue = new JobQueue(1, 32768, -1, JobQueue::kQueueFlagsPrivate, "Test Queue", "TestWorker");
        while (CountThreadsNamed("TestWorker") < 1)
            std::this_thread::yield();
        struct Blocker
        {
            JobQueue* queue;
            std::atomic<bool> started{false};
        } blocker{queue};
        // The only worker holds on until the shutdown has been requested.
        const JobGroupID blocked = queue->ScheduleJob([](void* user) {
            Blocker* b = static_cast<Blocker*>(user);
            b->started = true;
            while (!b->queue->IsShuttingDown())
                std::this_thread::yield();
        }, &blocker, JobGroupID(), JobQueue::kNormalJobPriority);
        while (!blocker.started)
            std::this_thread::yield();
        std::atomic<int> counter{0};
        std::vector<JobGroupID> queued;
        for (int i = 0; i < 10; ++i)
            queued.push_back(queue->ScheduleJob(&Increment, &counter, JobGroupID(), JobQueue::kNormalJobPriority));
        queue->Shutdown(mode);
        EXPECT_EQ(mode == JobQueue::kShutdownWaitForAllJobs ? 10 : 0, counter.load());
        EXPECT_TRUE(JobQueue::HasJobGroupCompleted(blocked));
        for (const JobGroupID& id : queued)
            EXPECT_TRUE(JobQueue::HasJobGroupCompleted(id));
        EXPECT_EQ(0, CountThreadsNamedWhenSettled("TestWorker", 0));
        delete queue;
    }
    // The engine queue and the shared pools still work.
    std::atomic<int> counter{0};
    JobFence fence;
    ScheduleJobForEachInternal(fence, [](void* user, unsigned) { Increment(user); }, &counter, 100);
    CompleteFenceInternal(fence);
    EXPECT_EQ(100, counter.load());
}

// The only worker is held by a job that returns once a normal group queued after it has run. The
// thread waiting for that job takes the normal group, but never the worker-only groups: one still
// queued, one already started with its jobs ready. Those run on the worker once it is free.
TEST_P(PrivateJobQueue, AWaiterTakesQueuedNormalGroupsButLeavesWorkerOnlyGroupsToTheWorkers)
{
    JobQueue* queue = new JobQueue(1, 32768, -1, JobQueue::kQueueFlagsPrivate, "Test Queue", "TestWorker");
    struct Shared
    {
        std::mutex lock;
        std::condition_variable changed;
        bool started = false;
        bool released = false;
        bool gaveUp = false;
        std::thread::id releasedOn;
        std::mutex runLock;
        std::vector<std::thread::id> workerOnlyRanOn;
    } shared;
    const JobGroupID held = queue->ScheduleJob([](void* user) {
        Shared* s = static_cast<Shared*>(user);
        std::unique_lock<std::mutex> lock(s->lock);
        s->started = true;
        s->changed.notify_all();
        s->gaveUp = !s->changed.wait_for(lock, std::chrono::seconds(10), [s] { return s->released; });
    }, &shared, JobGroupID(), JobQueue::kNormalJobPriority);
    {
        std::unique_lock<std::mutex> lock(shared.lock);
        shared.changed.wait(lock, [&] { return shared.started; });
    }
    const JobForEachFunc recordThread = [](void* user, unsigned) {
        Shared* s = static_cast<Shared*>(user);
        std::lock_guard<std::mutex> lock(s->runLock);
        s->workerOnlyRanOn.push_back(std::this_thread::get_id());
    };
    const JobGroupID started = queue->ScheduleJobsForEach(recordThread, &shared, 2, nullptr, JobGroupID(),
                                                          JobQueue::kWorkerOnlyJobPriority);
    Semaphore startedDone;
    // Starts the group: its jobs become ready, the node stays queued.
    ASSERT_TRUE(queue->SignalOnFinish(started, &startedDone, false));
    const JobGroupID queued = queue->ScheduleJobsForEach(recordThread, &shared, 1, nullptr, JobGroupID(),
                                                         JobQueue::kWorkerOnlyJobPriority);
    const JobGroupID release = queue->ScheduleJob([](void* user) {
        Shared* s = static_cast<Shared*>(user);
        std::lock_guard<std::mutex> lock(s->lock);
        s->released = true;
        s->releasedOn = std::this_thread::get_id();
        s->changed.notify_all();
    }, &shared, JobGroupID(), JobQueue::kNormalJobPriority);

    queue->WaitForJobGroup(held, false);
    startedDone.WaitForSignal();
    Semaphore queuedDone;
    if (queue->SignalOnFinish(queued, &queuedDone, false))
        queuedDone.WaitForSignal();
    EXPECT_FALSE(shared.gaveUp);
    EXPECT_EQ(std::this_thread::get_id(), shared.releasedOn);
    ASSERT_EQ(3u, shared.workerOnlyRanOn.size());
    for (const std::thread::id& thread : shared.workerOnlyRanOn)
        EXPECT_NE(std::this_thread::get_id(), thread);
    EXPECT_TRUE(JobQueue::HasJobGroupCompleted(release));
    queue->Shutdown(JobQueue::kShutdownWaitForAllJobs);
    delete queue;
}

// A worker that runs job after job of one for-each group, and then a job of another group, has
// completed the first group before that job starts: here the later job blocks until the first
// group's completion has run, so a completion held back behind it would never come.
TEST_P(PrivateJobQueue, AGroupRunToItsEndOnAWorkerIsCompleteBeforeTheWorkerRunsAnotherGroupsJob)
{
    JobQueue* queue = new JobQueue(1, 32768, -1, JobQueue::kQueueFlagsPrivate, "Test Queue", "TestWorker");
    struct Shared
    {
        std::mutex lock;
        std::condition_variable changed;
        bool started = false;
        bool go = false;
        bool completed = false;
        bool gaveUp = false;
        std::atomic<int> ran{0};
        int ranAtCompletion = -1;
    } shared;
    const JobGroupID gate = queue->ScheduleJob(
        [](void* user)
        {
            Shared* s = static_cast<Shared*>(user);
            std::unique_lock<std::mutex> lock(s->lock);
            s->started = true;
            s->changed.notify_all();
            s->changed.wait(lock, [s] { return s->go; });
        },
        &shared, JobGroupID(), JobQueue::kHighJobPriority);
    {
        std::unique_lock<std::mutex> lock(shared.lock);
        shared.changed.wait(lock, [&] { return shared.started; });
    }
    // The ready stack is last in, first out: the for-each group's jobs lie above the waiting job.
    const JobGroupID waiting = queue->ScheduleJob(
        [](void* user)
        {
            Shared* s = static_cast<Shared*>(user);
            std::unique_lock<std::mutex> lock(s->lock);
            s->gaveUp = !s->changed.wait_for(lock, std::chrono::seconds(10), [s] { return s->completed; });
        },
        &shared, JobGroupID(), JobQueue::kHighJobPriority);
    const JobGroupID forEach = queue->ScheduleJobsForEach(
        [](void* user, unsigned) { static_cast<Shared*>(user)->ran.fetch_add(1); }, &shared, 64,
        [](void* user)
        {
            Shared* s = static_cast<Shared*>(user);
            std::lock_guard<std::mutex> lock(s->lock);
            s->ranAtCompletion = s->ran.load();
            s->completed = true;
            s->changed.notify_all();
        },
        JobGroupID(), JobQueue::kHighJobPriority);
    {
        std::lock_guard<std::mutex> lock(shared.lock);
        shared.go = true;
        shared.changed.notify_all();
    }
    Semaphore done;
    if (queue->SignalOnFinish(waiting, &done, false))
        done.WaitForSignal();
    EXPECT_FALSE(shared.gaveUp);
    EXPECT_EQ(64, shared.ranAtCompletion);
    EXPECT_TRUE(JobQueue::HasJobGroupCompleted(forEach));
    EXPECT_TRUE(JobQueue::HasJobGroupCompleted(gate));
    queue->Shutdown(JobQueue::kShutdownWaitForAllJobs);
    delete queue;
}

namespace
{
// The state letter and switch count of the first thread named name ('?' when there is none).
struct TaskState
{
    char state = '?';
    long switches = -1;
};
TaskState TaskStateOf(const char* name)
{
    TaskState found;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return found;
    while (dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        FILE* file = fopen((std::string("/proc/self/task/") + entry->d_name + "/status").c_str(), "r");
        if (file == nullptr)
            continue;
        char line[256];
        bool named = false;
        TaskState state;
        while (fgets(line, sizeof(line), file) != nullptr)
        {
            line[strcspn(line, "\n")] = 0;
            if (strncmp(line, "Name:\t", 6) == 0)
                named = strcmp(line + 6, name) == 0;
            else if (strncmp(line, "State:\t", 7) == 0)
                state.state = line[7];
            else if (strncmp(line, "voluntary_ctxt_switches:\t", 25) == 0)
                state.switches = atol(line + 25);
        }
        fclose(file);
        if (named)
        {
            found = state;
            break;
        }
    }
    closedir(tasks);
    return found;
}
}

// Jobs run in runs that leave every thread's count of done jobs part-way: once they are all done,
// the pending count is back at zero and the idle worker goes to sleep on the semaphore (blocked,
// its switch count standing still) instead of staying awake for work that is not there.
TEST_P(PrivateJobQueue, AWorkerSleepsOnceTheJobsItAndTheWaiterRanAreDone)
{
    JobQueue* queue = new JobQueue(1, 32768, -1, JobQueue::kQueueFlagsPrivate, "Test Queue", "TestSleeper");
    std::atomic<int> counter{0};
    for (int round = 0; round < 3; ++round)
    {
        const JobGroupID id = queue->ScheduleJobsForEach([](void* user, unsigned) { Increment(user); }, &counter,
                                                         1001 + round * 7, nullptr, JobGroupID(),
                                                         JobQueue::kNormalJobPriority);
        queue->WaitForJobGroup(id, false);
    }
    EXPECT_EQ(3 * 1001 + 7 + 14, counter.load());
    // Blocked: seen sleeping with the same switch count over many scans in a row (a worker that
    // stays awake gives up its processor every few dozen microseconds and counts a switch each time).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int steady = 0;
    TaskState last = TaskStateOf("TestSleeper");
    while (steady < 200 && std::chrono::steady_clock::now() < deadline)
    {
        const TaskState now = TaskStateOf("TestSleeper");
        steady = now.state == 'S' && now.switches == last.switches && now.switches >= 0 ? steady + 1 : 0;
        last = now;
    }
    EXPECT_EQ(200, steady) << "the worker never settled asleep";
    queue->Shutdown(JobQueue::kShutdownWaitForAllJobs);
    delete queue;
}

INSTANTIATE_JOB_SYSTEM_TEST(PrivateJobQueue);

// Workers the system refused still counted as the queue's: work was split for threads that did
// not exist, and every refused worker was asked for and logged again.
TEST(JobQueueStart, WorkersTheSystemRefusesLeaveTheQueueWithThoseStartedAndWaitersRunTheJobs)
{
    struct Case
    {
        const char* name;
        int allowed; // starts that go ahead before the system refuses
        unsigned workers;
    };
    const Case cases[] = {{"none start", 0, 0}, {"two of four start", 2, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        RefuseNextThreadStartsForTests(100, c.allowed);
        JobQueue* queue = new JobQueue(4, 32768, -1, JobQueue::kQueueFlagsPrivate, "Test Queue", "RefusedWorker");
        RefuseNextThreadStartsForTests(0);
        EXPECT_EQ(c.workers, queue->GetThreadCount());
        EXPECT_EQ(int(c.workers), CountThreadsNamedWhenSettled("RefusedWorker", int(c.workers)));
        const std::vector<LogCapture::Line> lines = log.Lines();
        ASSERT_EQ(2u, lines.size()) << log.Text();
        EXPECT_EQ(
            0u, lines[0].text.find("Could not create thread 'RefusedWorker': Resource temporarily unavailable (11)\n"))
            << lines[0].text;
        const std::string summary = "JobQueue: started " + std::to_string(c.workers) +
                                    " of 4 worker threads; a thread that waits for jobs runs them itself\n";
        EXPECT_EQ(0u, lines[1].text.find(summary)) << lines[1].text;

        std::atomic<int> counter{0};
        std::vector<JobGroupID> groups;
        for (int i = 0; i < 50; ++i)
            groups.push_back(queue->ScheduleJob(&Increment, &counter, JobGroupID(), JobQueue::kNormalJobPriority));
        for (const JobGroupID& group : groups)
            queue->WaitForJobGroup(group, false);
        EXPECT_EQ(50, counter.load());
        queue->Shutdown(JobQueue::kShutdownWaitForAllJobs);
        delete queue;
        EXPECT_EQ(0, CountThreadsNamedWhenSettled("RefusedWorker", 0));
    }
}

// The engine's queue without a single worker: the thread that completes a fence runs its jobs.
TEST(JobQueueStart, TheEngineQueueWithEveryWorkerRefusedRunsJobsOnTheThreadThatWaits)
{
    LogCapture log;
    RefuseNextThreadStartsForTests(100);
    CreateJobQueue("Tavlo Job System", "Worker Thread", 3);
    RefuseNextThreadStartsForTests(0);
    EXPECT_EQ(0u, GetJobQueueThreadCount());
    std::atomic<int> counter{0};
    JobFence fence;
    ScheduleJobForEachInternal(fence, [](void* user, unsigned) { Increment(user); }, &counter, 100);
    CompleteFenceInternal(fence);
    EXPECT_EQ(100, counter.load());
    DestroyJobSystem();
    EXPECT_EQ(2u, log.Count()) << log.Text();
}
