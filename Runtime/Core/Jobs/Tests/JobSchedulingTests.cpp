/*
 * Tests the job system from the arithmetic that splits work into blocks up to sets, batches and
 * fences run by real workers. The shared run test builds and destroys its own queues, and the
 * block range tests need no queue at all. The parameterised tests get one from their fixture, made
 * before and destroyed after each test. Jobs receive a plain pointer to data on the test's stack,
 * so a test waits on its fences before that data goes away and before it reads what the jobs
 * wrote.
 */
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Core/Jobs/BlockRange.h"
#include "Runtime/Core/Jobs/JobBatchDispatcher.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Jobs/SharedIndexRun.h"
#include "Runtime/Core/Jobs/Tests/JobTestSupport.h"

namespace
{
// The pointer must be to a std::atomic<int>, as the cast checks nothing. Several workers may add
// at the same moment, so a plain int would lose counts.
void IncrementCounter(void* counter)
{
    static_cast<std::atomic<int>*>(counter)->fetch_add(1);
}

// Ignores the index, so the counter tells how many calls ran but not which indices they were for.
void IncrementForEach(void* counter, unsigned)
{
    IncrementCounter(counter);
}
// Runs shared by the workers and the caller give every index to the function exactly once, what
// the count, the minimum take and the number of workers, waited for at once or after other work.
TEST(SharedIndexRun, EveryIndexRunsOnceWhateverTheWorkersAndTheTakes)
{
    // Each pass makes its own queue; the one found (if any) is made again at the end.
    const bool hadQueue = JobQueueCreated();
    struct Counts
    {
        // One element per index. Threads write different elements, so plain ints do not collide as
        // long as no index is handed out twice.
        std::vector<int> runs;
        // Shared by all threads, hence atomic. If the total is right while an element of runs is
        // not, an index was swapped for another or a write was not made visible by the wait.
        std::atomic<int> total{0};
    };
    auto count = [](void* userData, unsigned index)
    {
        Counts& counts = *static_cast<Counts*>(userData);
        ++counts.runs[index]; // plain: the wait must make it visible
        counts.total.fetch_add(1, std::memory_order_relaxed);
    };
    // One worker, a few, and more than some machines have processors for.
    for (int workers : {1, 3, 8})
    {
        // Removes the queue of the previous pass, or on the first pass the one found on entry,
        // before another is made.
        DestroyJobSystem();
        CreateJobQueue("Job", "Worker", workers);
        // The counts 3, 4 and 5 lie around the minimum of 4, while 4099 leaves a rest of 3 for
        // takes of 4 as well as 64. A count of 0 must return without calling the function.
        for (int items : {0, 1, 3, 4, 5, 17, 500, 4099})
            for (int minimum : {0, 1, 4, 64})
                for (bool scheduled : {false, true})
                {
                    Counts counts;
                    counts.runs.assign(size_t(items), 0);
                    if (scheduled)
                    {
                        // The run and the fence live only in this block, so the fence has to be
                        // completed before the block ends.
                        SharedIndexRun run;
                        JobFence fence;
                        ScheduleSharedIndexRun(fence, run, count, &counts, items, minimum, kHighJobPriority);
                        CompleteFenceInternal(fence);
                    }
                    else
                        RunSharedIndexRun(count, &counts, items, minimum);
                    const auto wrong =
                        std::find_if(counts.runs.begin(), counts.runs.end(), [](int n) { return n != 1; });
                    EXPECT_EQ(wrong, counts.runs.end())
                        << workers << " workers, " << items << " items, minimum " << minimum << ": index "
                        << (wrong - counts.runs.begin()) << " ran " << (wrong != counts.runs.end() ? *wrong : 1)
                        << " times";
                    EXPECT_EQ(items, counts.total.load());
                }
        // Every worker and the caller get a job when there is enough to share: 500 items in takes
        // of 4 are 125 takes, far more than the 9 jobs of the largest pass.
        EXPECT_EQ(workers + 1, SharedIndexRunJobCount(500, 4)) << workers << " workers";
        // Five items at a minimum of 4 are two takes, 4 and 1, so two jobs are enough however many
        // workers there are.
        EXPECT_EQ(2, SharedIndexRunJobCount(5, 4)) << workers << " workers";
        EXPECT_EQ(1, SharedIndexRunJobCount(4, 4)) << workers << " workers";
    }
    DestroyJobSystem();
    // Without a queue the caller is the only one left to run, and the run below must still visit
    // all nine indices.
    EXPECT_EQ(1, SharedIndexRunJobCount(500, 4));
    Counts alone;
    alone.runs.assign(9, 0);
    RunSharedIndexRun(count, &alone, 9, 1);
    EXPECT_EQ(std::vector<int>(9, 1), alone.runs);
    if (hadQueue)
        CreateJobSystem();
}
} // namespace

// The expected value is the smallest of three limits: elements divided by the minimum and rounded
// up, twice the workers plus 2, and 16. Having no workers is a case of its own that gives 1, not 2
// x 0 + 2.
TEST(BlockRange, JobCountFollowsTheMinimumAndTheWorkers)
{
    const struct
    {
        int64_t elements, minimum;
        int workers, expected;
    } cases[] = {
        {1000, 1, 1, 4},      // 2 x 1 + 2
        {100, 10, 3, 8},      // min(10, 8, 16)
        {100, 10, 100, 10},   // ceil(100 / 10)
        {100000, 1, 100, 16}, // never more than 16
        {5, 10, 3, 1},
        {0, 10, 3, 0},
        {1000, 0, 1, 4}, // a minimum below 1 counts as 1
        {1000, -5, 1, 4},
        {1000, 1, 0, 1},           // no workers
        {0x7FFFFFFF, 1000, 7, 16}, // no overflow of n + m - 1
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, CalculateJobCountWithMinIndicesPerJob(c.elements, c.minimum, c.workers))
            << c.elements << " / " << c.minimum << " over " << c.workers;
}

// The block size is elements divided by jobs, rounded up, and the last block takes the rest. For
// 100 over 8 that is 13: seven blocks hold 91 and the eighth 9. Rounding up can also give fewer
// blocks than asked for: 5 over 4 has size 2 and ends after 2, 2, 1.
TEST(BlockRange, ConfigureBlockRangesSplitsIntoEqualBlocksAndARemainder)
{
    const struct
    {
        int64_t elements, jobs;
        std::vector<uint64_t> sizes;
    } cases[] = {
        {100, 8, {13, 13, 13, 13, 13, 13, 13, 9}},
        {7, 16, {1, 1, 1, 1, 1, 1, 1}},
        {5, 4, {2, 2, 1}},
        {0, 4, {}},
        {0, 0, {}},    // no division by a zero block size
        {10, 0, {10}}, // a job count below 1 counts as 1
        {10, -3, {10}},
    };
    for (const auto& c : cases)
    {
        BlockRange ranges[kMaximumBlockRangeCount] = {};
        const int blocks = ConfigureBlockRanges(ranges, c.elements, c.jobs);
        // This must stop the test, since the loop below reads c.sizes up to blocks and would run
        // past its end on a mismatch.
        ASSERT_EQ(int(c.sizes.size()), blocks) << c.elements << " over " << c.jobs;
        // The running sum of the sizes, which each start must equal: the blocks follow each other
        // without gap or overlap.
        uint64_t start = 0;
        for (int i = 0; i < blocks; ++i)
        {
            EXPECT_EQ(start, ranges[i].startIndex);
            EXPECT_EQ(c.sizes[size_t(i)], ranges[i].rangeSize);
            EXPECT_EQ(uint64_t(blocks), ranges[i].rangesTotal);
            start += ranges[i].rangeSize;
        }
    }
}

TEST(BlockRange, ScanningFromTheEnd)
{
    // The fields are start, size and total. The second range is empty, so both functions have to
    // step over it to reach the two elements of the first.
    BlockRange ranges[2] = {{0, 2, 2}, {2, 0, 2}};
    EXPECT_EQ(2u, BlockRangeInternal::GetSizeFromLastBlockRange(ranges, 2));
    // The last element of {0, 2} is 0 + 2 - 1 = 1. Popping it shortens that range by one, and a
    // floor of -1 leaves every range open to popping.
    EXPECT_EQ(1, BlockRangeInternal::PopLastNodeIndex(ranges, 2, -1));
    EXPECT_EQ(1u, ranges[0].rangeSize);
    // The floor range and those before it are not touched.
    EXPECT_EQ(-1, BlockRangeInternal::PopLastNodeIndex(ranges, 2, 0));
    EXPECT_EQ(0, BlockRangeInternal::PopLastNodeIndex(ranges, 2, -1));
    EXPECT_EQ(-1, BlockRangeInternal::PopLastNodeIndex(ranges, 2, -1));
    // Both ranges are now empty, so the size is 0. The start of 2 in the last range does not
    // count, as only a range with elements marks an end.
    EXPECT_EQ(0u, BlockRangeInternal::GetSizeFromLastBlockRange(ranges, 2));
}

TEST(BlockRange, BalancedWorkloadSpillsGroupsIntoTheNextJob)
{
    // Two groups of 25 and 7 at a capacity of 10 reach job 3, the last of these four. The workload
    // only points at this array.
    BlockRangeJob jobs[4] = {};
    BlockRangeBalancedWorkload workload;
    workload.jobs = jobs;
    workload.jobCapacity = 10;
    std::vector<BlockRange> ranges;
    std::vector<uint64_t> groups;
    uint64_t added = 0;
    // The return value is the position of the group's first range in ranges, and added is how many
    // ranges the group was cut into: 25 gives 10, 10 and 5.
    EXPECT_EQ(0u, AddGroupToWorkload(workload, 25, ranges, groups, added));
    EXPECT_EQ(3u, added);
    // Start and size of each piece, with starts counted from the beginning of the group.
    const uint64_t expected[3][2] = {{0, 10}, {10, 10}, {20, 5}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(expected[i][0], ranges[size_t(i)].startIndex);
        EXPECT_EQ(expected[i][1], ranges[size_t(i)].rangeSize);
        EXPECT_EQ(0u, groups[size_t(i)]);
        EXPECT_EQ(uint64_t(i), jobs[i].firstRange);
        EXPECT_EQ(1u, jobs[i].rangeCount);
    }
    // Job 2 stays the current one with 5 of its 10 places taken, which is where the next group
    // goes on.
    EXPECT_EQ(2u, workload.currentJob);
    EXPECT_EQ(5u, workload.currentJobFill);
    // The next group fills job 2 up and spills into job 3; an empty group only counts.
    EXPECT_EQ(3u, AddGroupToWorkload(workload, 7, ranges, groups, added));
    // Of the 7 elements, 5 fill job 2 and the other 2 open job 3.
    EXPECT_EQ(2u, added);
    EXPECT_EQ(5u, ranges[3].rangeSize);
    EXPECT_EQ(2u, ranges[4].rangeSize);
    EXPECT_EQ(1u, groups[4]);
    // Ranges 2 and 3 belong to different groups but lie side by side, so a first range and a count
    // are enough to describe the job.
    EXPECT_EQ(2u, jobs[2].rangeCount);
    EXPECT_EQ(1u, jobs[3].rangeCount);
    // An empty group makes no range yet still uses up a group number, so the numbers of later
    // groups keep matching the order of the calls.
    AddGroupToWorkload(workload, 0, ranges, groups, added);
    EXPECT_EQ(0u, added);
    EXPECT_EQ(3u, workload.groupCounter);
}

// Adds nothing to the fixture; it gives these tests a suite name of their own to instantiate.
class JobScheduling : public JobSystemTest
{
};

TEST_P(JobScheduling, JobCountUsesTheEngineWorkers)
{
    const int workers = int(GetJobQueueThreadCount());
    // The overload without a worker count must agree with the one that is given the queue's thread
    // count.
    EXPECT_EQ(CalculateJobCountWithMinIndicesPerJob(1000, 1, workers), CalculateJobCountWithMinIndicesPerJob(1000, 1));
    BlockRange ranges[kMaximumBlockRangeCount];
    const int blocks = ConfigureBlockRangesWithMinIndicesPerJob(ranges, 100000, 1);
    EXPECT_LE(blocks, kMaximumBlockRangeCount);
    // The end of the last range equals the element count only if the split left nothing over.
    EXPECT_EQ(100000u, BlockRangeInternal::GetSizeFromLastBlockRange(ranges, blocks));
}

TEST_P(JobScheduling, AJobSetWaitsForEveryEntry)
{
    std::atomic<int> counter{0};
    JobFence set;
    // The second argument is the number of entries the set has room for.
    BeginJobSet(set, 3);
    for (int i = 0; i < 3; ++i)
        ScheduleJobForEachJobSetInternal(set, &IncrementForEach, &counter, 100, JobFence());
    EndJobSet(set);
    // An empty fence here would make the wait below return without proving anything.
    ASSERT_FALSE(set.IsEmpty());
    CompleteFenceInternal(set);
    // One wait on the set covers three for-each jobs of 100 calls each.
    EXPECT_EQ(300, counter.load());

    // An empty set still yields a fence that completes.
    BeginJobSet(set, 2);
    EndJobSet(set);
    CompleteFenceInternal(set);
    EXPECT_TRUE(set.IsEmpty());
}

TEST_P(JobScheduling, AJobSetRefusesAnEntryPastItsCapacityAndCompletesItAtOnce)
{
    // The extra entry used to be written past the set's block.
    std::atomic<int> first{0}, extra{0};
    JobFence set;
    // Room for one entry, so the second schedule call below is the one too many.
    BeginJobSet(set, 1);
    ScheduleJobForEachJobSetInternal(set, &IncrementForEach, &first, 10, JobFence());
    ScheduleJobForEachJobSetInternal(set, &IncrementForEach, &extra, 10, JobFence());
    // Read before any wait: all ten calls must be over when the schedule call returns, as the set
    // holds no entry to wait for them through.
    EXPECT_EQ(10, extra.load());
    EndJobSet(set);
    CompleteFenceInternal(set);
    EXPECT_EQ(10, first.load());
}

TEST_P(JobScheduling, ADispatcherKicksAtItsThresholdOrWhenAsked)
{
    std::atomic<int> counter{0};
    {
        // With this threshold the dispatcher only collects: the count grows and a last group stays
        // set until KickJobs clears both.
        JobBatchDispatcher never(kNormalJobPriority, JobBatchDispatcher::kKickNever);
        JobFence fences[3];
        for (JobFence& fence : fences)
            never.ScheduleJobDependsInternal(fence, &IncrementCounter, &counter, JobFence());
        EXPECT_EQ(3, never.GetJobsSinceLastKick());
        EXPECT_NE(nullptr, never.GetLastGroup());
        never.KickJobs();
        EXPECT_EQ(0, never.GetJobsSinceLastKick());
        EXPECT_EQ(nullptr, never.GetLastGroup());
        for (JobFence& fence : fences)
            CompleteFenceInternal(fence);
    }
    EXPECT_EQ(3, counter.load());
    {
        // At a threshold of 3 the first two jobs are held and the third kicks them all, which puts
        // the count back to 0.
        JobBatchDispatcher three(kNormalJobPriority, 3);
        JobFence fences[3];
        three.ScheduleJobDependsInternal(fences[0], &IncrementCounter, &counter, JobFence());
        three.ScheduleJobDependsInternal(fences[1], &IncrementCounter, &counter, JobFence());
        EXPECT_EQ(2, three.GetJobsSinceLastKick());
        three.ScheduleJobDependsInternal(fences[2], &IncrementCounter, &counter, JobFence());
        EXPECT_EQ(0, three.GetJobsSinceLastKick());
        for (JobFence& fence : fences)
            CompleteFenceInternal(fence);
    }
    EXPECT_EQ(6, counter.load());
    // Made without arguments, the dispatcher takes the number of worker threads as its threshold.
    JobBatchDispatcher perThread;
    EXPECT_EQ(int(GetJobQueueThreadCount()), perThread.GetKickThreshold());
}

TEST_P(JobScheduling, WaitingOnABatchFenceBeforeTheKickRunsTheJobHere)
{
    // Only a group without a dependency is run by the waiting thread itself: a group waited on
    // through a dependent one goes to the ready stack, where any worker may take it (the test once
    // asserted the waiter ran it too, and failed about once in 16000 runs under load).
    struct Data
    {
        // A plain value, read only after the wait on the job that wrote it. The second single job
        // writes it again, perhaps on another thread, and it is not read after that.
        std::thread::id ranOn;
        std::atomic<int> singles{0};
        std::atomic<int> forEach{0};
    } data;
    // No job reaches a worker by a kick, so whatever runs before KickJobs was started by a wait.
    JobBatchDispatcher dispatcher(kNormalJobPriority, JobBatchDispatcher::kKickNever);
    const auto single = [](void* user)
    {
        static_cast<Data*>(user)->ranOn = std::this_thread::get_id();
        static_cast<Data*>(user)->singles++;
    };
    const auto each = [](void* user, unsigned) { static_cast<Data*>(user)->forEach++; };
    JobFence alone;
    dispatcher.ScheduleJobDependsInternal(alone, single, &data, JobFence());
    CompleteFenceInternal(alone);
    EXPECT_EQ(std::this_thread::get_id(), data.ranOn);
    EXPECT_EQ(1, data.singles.load());

    // Waiting on the dependent group starts the chain without a kick: both complete.
    JobFence first, many;
    dispatcher.ScheduleJobDependsInternal(first, single, &data, JobFence());
    // The for-each depends on first, so waiting on many alone has to run the single job and then
    // the 20 calls.
    dispatcher.ScheduleJobForEachInternal(many, each, &data, 20, nullptr, first);
    CompleteFenceInternal(many);
    EXPECT_EQ(2, data.singles.load());
    EXPECT_EQ(20, data.forEach.load());
    // Kicking groups that already ran hands them back to the pool without running them again.
    dispatcher.KickJobs();
    // An unrelated empty job goes through the queue after the kick, showing that it still
    // completes work before the count is read again.
    JobFence after;
    ScheduleJobInternal(
        after, [](void*) {}, nullptr);
    CompleteFenceInternal(after);
    EXPECT_EQ(20, data.forEach.load());
}

TEST_P(JobScheduling, MultiDependencyJobCompletesAfterEveryFence)
{
    std::atomic<int> counter{0};
    JobFence one;
    ScheduleJobInternal(one, &IncrementCounter, &counter);
    {
        // Copies of one fence: that fence, nothing scheduled.
        JobBatchDispatcher dispatcher(kNormalJobPriority, JobBatchDispatcher::kKickNever);
        const JobFence same[3] = {one, one, one};
        JobFence output;
        ScheduleMultiDependencyJob(output, dispatcher, same, 3);
        // All inputs are the same fence, so that fence is the answer and no job is needed to join
        // them.
        EXPECT_TRUE(output == one);
        EXPECT_EQ(0, dispatcher.GetJobsSinceLastKick());
        JobFence untouched;
        ScheduleMultiDependencyJob(untouched, dispatcher, same, 0);
        EXPECT_TRUE(untouched.IsEmpty());
    }
    // A gate the test holds shut: the slow job cannot end before open is set, which makes the
    // check for an unfinished output independent of timing.
    struct Gated
    {
        std::atomic<bool> open{false};
        std::atomic<bool> done{false};
    } gated;
    JobFence slow, other;
    ScheduleJobInternal(
        slow,
        [](void* user)
        {
            Gated* g = static_cast<Gated*>(user);
            while (!g->open.load())
                std::this_thread::yield();
            g->done = true;
        },
        &gated);
    ScheduleJobForEachInternal(other, &IncrementForEach, &counter, 10);
    // Three different fences, so this time a real job has to depend on them all.
    const JobFence all[3] = {other, one, slow};
    JobFence output;
    {
        JobBatchDispatcher dispatcher;
        ScheduleMultiDependencyJob(output, dispatcher, all, 3);
    }
    // Must come before the gate opens, since afterwards the output may complete at any moment.
    EXPECT_FALSE(IsFenceDone(output));
    // Must come before the wait, which would otherwise never return: the slow job spins until it
    // sees this flag.
    gated.open = true;
    CompleteFenceInternal(output);
    EXPECT_TRUE(gated.done.load());
    // One from the first job and ten from the for-each.
    EXPECT_EQ(11, counter.load());
    // The wait on output was given only that fence, so the three others are completed separately.
    CompleteFenceInternal(slow);
    CompleteFenceInternal(other);
    CompleteFenceInternal(one);
}

TEST_P(JobScheduling, ParallelBlockRangesCoverEveryElementOnce)
{
    // Chosen so that the blocks do not come out equal. With one worker there are 4 jobs and a
    // block size of 25001: three full blocks hold 75003 and the last 25000.
    constexpr int kCount = 100003;
    std::vector<std::atomic<int>> hits(kCount);
    struct Data
    {
        // The job index picks a range from this array, so the jobs need no other information about
        // the split.
        BlockRange ranges[kMaximumBlockRangeCount];
        std::vector<std::atomic<int>>* hits;
    } data;
    data.hits = &hits;
    const int blocks = ConfigureBlockRangesWithMinIndicesPerJob(data.ranges, kCount, 1000);
    JobFence fence;
    ScheduleJobForEachInternal(
        fence,
        [](void* user, unsigned index)
        {
            Data* d = static_cast<Data*>(user);
            const BlockRange& range = d->ranges[index];
            for (uint64_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
                (*d->hits)[i]++;
        },
        &data, blocks);
    CompleteFenceInternal(fence);
    int wrong = 0;
    // Counts elements missed and elements visited twice alike, so errors in both directions cannot
    // cancel out.
    for (const auto& hit : hits)
        wrong += hit.load() != 1;
    EXPECT_EQ(0, wrong);
}

// Blocks of a for-each: every index once, in as many jobs as the split gives (one thread's run of
// consecutive indices a job), also for counts below a block and none at all.
TEST_P(JobScheduling, ForEachInBlocksVisitsEveryIndexOnceInRunsOfABlock)
{
    for (const int count : {0, 3, 7, 1001})
    {
        struct Visits
        {
            std::vector<std::atomic<int>> hits;
            // Each index is written by the one job that visits it, so plain ids are enough.
            std::vector<std::thread::id> threads;
        } visits{std::vector<std::atomic<int>>(size_t(count)), std::vector<std::thread::id>(size_t(count))};
        // There is no fence to wait on: the call returns only when the visits are done, and the
        // results are read straight after it.
        RunForEachInBlocks(
            [](void* user, unsigned index)
            {
                Visits& v = *static_cast<Visits*>(user);
                v.hits[index]++;
                v.threads[index] = std::this_thread::get_id();
            },
            &visits, count, 4);
        int wrong = 0;
        for (const auto& hit : visits.hits)
            wrong += hit.load() != 1;
        EXPECT_EQ(0, wrong) << count;
        // A block runs on one thread: the thread changes at most once per block border.
        BlockRange ranges[kMaximumBlockRangeCount];
        // Repeats the split with the same count and minimum to learn how many blocks there were.
        const int blocks = ConfigureBlockRangesWithMinIndicesPerJob(ranges, count, 4);
        int changes = 0;
        for (int i = 1; i < count; ++i)
            changes += visits.threads[size_t(i)] != visits.threads[size_t(i - 1)];
        // Seven indices in blocks of 4 make two blocks and thus at most one change. One thread may
        // take several blocks, so fewer changes are fine. With no blocks, blocks - 1 is -1 and the
        // maximum lifts it to 0.
        EXPECT_LE(changes, std::max(blocks - 1, 0)) << count;
    }
}

// Runs each parameterised test above twice, with one worker and with the machine's own number.
// Without an instantiation they would not run at all.
INSTANTIATE_JOB_SYSTEM_TEST(JobScheduling);
