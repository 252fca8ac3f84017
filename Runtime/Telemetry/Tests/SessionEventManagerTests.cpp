// Gathering queued events into session containers on the service's worker thread: when a container
// closes, what reaches disk and the listener, the timer on a virtual clock, and stopping with events
// still in flight.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Persistence/FileSystem/FileUtilities.h"
#include "Runtime/Telemetry/CloudWebService/CloudJobScheduler.h"
#include "Runtime/Telemetry/CloudWebService/CloudServiceClock.h"
#include "Runtime/Telemetry/CloudWebService/SessionEventManager.h"
#include "Tests/Support/TemporaryFolder.h"

namespace TavloEngine::CloudWebService
{

namespace
{
// Runs the event manager with a real single-worker scheduler and a clock that moves only when a
// test moves it. Queued events become jobs, and the worker collects them into a container until a
// limit, a flag, a change of group, a flush or the timer closes it. The listener records what it
// is told, while the archived folders show what reached disk. Drain must come before such results
// are read, because queueing returns before the worker has done its part. The time is atomic since
// the test and the worker may use it at once.
std::atomic<uint64_t> s_ManagerTestNow{0};
uint64_t ManagerTestClock()
{
    return s_ManagerTestNow.load();
}

// What the dispatcher would see; called on the worker thread.
struct RecordingListener : ISessionContainerListener
{
    void OnSessionContainerArchived(SessionContainer* container) override
    {
        archived.push_back(container->m_EventQueue.Size());
    }
    void OnSessionContainerArchivedAndReady(SessionContainer* container) override
    {
        ready.push_back(container->m_EventQueue.Size());
        groups.push_back(container->m_GroupData.m_Text);
    }
    // These lists have no lock. The worker fills them and the test reads them after Drain, whose
    // mutex handshake makes the worker's writes visible.
    std::vector<size_t> archived;
    std::vector<size_t> ready;
    std::vector<std::string> groups;
};

// A job that holds the single worker until released, so that later jobs stay queued.
struct Gate
{
    // Sets held to tell the test that the worker has arrived, then blocks until open is set.
    // Because the wait tests open first, calling Open before the job has started works too: Hold
    // then returns without blocking.
    static void Hold(void* user)
    {
        Gate* gate = static_cast<Gate*>(user);
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->held = true;
        gate->changed.notify_all();
        gate->changed.wait(lock, [gate] { return gate->open; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool open = false;
};

class SessionEventManagerTest : public TemporaryFolderTest
{
protected:
    // The order matters: the clock is in place before the worker starts, and the manager needs a
    // scheduler that is already initialised.
    void SetUp() override
    {
        s_ManagerTestNow = 1700000000;
        SetCloudServiceClock(ManagerTestClock);
        ASSERT_TRUE(m_Scheduler.Initialize());
        m_Root = m_Folder.PathOf("ArchivedEvents");
        ASSERT_TRUE(m_Manager.Initialize(m_Root, &m_Scheduler));
        m_Manager.SetListener(&m_Listener);
    }
    void TearDown() override
    {
        // Queued jobs still use the manager and the listener, so they must finish before the
        // fixture's members go. The clock is taken away only after the scheduler has closed.
        Drain();
        m_Scheduler.Close();
        SetCloudServiceClock(nullptr);
    }

    // Every job scheduled so far has run (one worker, in order).
    void Drain()
    {
        Gate gate;
        // Opened in advance, so Hold only reports that it was reached. With one worker running
        // jobs in order, reaching it means all earlier jobs are done.
        gate.open = true;
        ASSERT_TRUE(m_Scheduler.ScheduleJob(&Gate::Hold, &gate));
        std::unique_lock<std::mutex> lock(gate.mutex);
        gate.changed.wait(lock, [&gate] { return gate.held; });
    }

    bool Queue(const std::string& json, uint32_t flags = 0, int32_t kind = kCloudEventKindCurrent,
               const std::string& url = std::string())
    {
        CloudEventInfo* info = CloudEventInfo::Create();
        info->m_EventData = json;
        info->m_EventFlags = flags;
        info->m_Kind = kind;
        info->m_Url = url;
        const bool queued = m_Manager.QueueEvent(info);
        // The local reference is given up whether or not the event was accepted. An accepted event
        // is kept alive by the manager until its job has run.
        info->Release();
        return queued;
    }

    // The event-line counts of the archived folders, in folder-name order.
    std::vector<size_t> ArchivedLineCounts() const
    {
        // The set sorts the paths as text. Folder names begin with time * 100000 + counter, which
        // has 15 digits at this clock, so the order is that of creation as long as the counter
        // does not wrap in between.
        std::set<std::string> folders;
        GetFolderContentsAtPath(m_Root, folders);
        std::vector<size_t> counts;
        for (const std::string& folder : folders)
        {
            const std::string lines = TemporaryFolder::ReadFile(folder + "/e");
            counts.push_back(size_t(std::count(lines.begin(), lines.end(), '\n')));
        }
        return counts;
    }

    // Members are destroyed in reverse order, so the scheduler, whose address the manager was
    // given, outlives it.
    CloudJobScheduler m_Scheduler;
    SessionEventManager m_Manager;
    RecordingListener m_Listener;
    std::string m_Root;
};
} // namespace

TEST_F(SessionEventManagerTest, FullContainersCloseAndAFlushClosesTheRest)
{
    ASSERT_TRUE(m_Manager.Start("{\"session\":1}", 30, 1000));
    // With a limit of 30, the 75 events fill two containers and leave 15 collecting. Those 15
    // reach the listener only after the flush.
    for (int i = 0; i < 75; ++i)
        ASSERT_TRUE(Queue("{\"n\":" + std::to_string(i) + "}"));
    Drain();
    EXPECT_EQ(m_Listener.ready, (std::vector<size_t>{30, 30}));
    ASSERT_TRUE(m_Manager.FlushEvents());
    Drain();
    EXPECT_EQ(m_Listener.ready, (std::vector<size_t>{30, 30, 15}));
    EXPECT_EQ(ArchivedLineCounts(), (std::vector<size_t>{30, 30, 15}));
    // An active index equal to kContainerCount means that no container is collecting, so it must
    // not be passed to GetContainer.
    EXPECT_EQ(m_Manager.GetActiveIndex(), SessionEventManager::kContainerCount);
    EXPECT_EQ(m_Manager.GetPendingEvents(), 0);
    for (int i = 0; i < SessionEventManager::kContainerCount; ++i)
        EXPECT_FALSE(m_Manager.GetContainer(i).m_InUse) << i;
}

TEST_F(SessionEventManagerTest, FlagsCloseOrCacheTheCollectingContainer)
{
    // Neither 300 events nor 1000 seconds can be reached here, so whatever closes or archives a
    // container is due to the flags.
    ASSERT_TRUE(m_Manager.Start("{}", 300, 1000));
    // A high-priority event closes its container even as its first event.
    ASSERT_TRUE(Queue("{\"p\":1}", kCloudEventFlagHighPriority));
    Drain();
    EXPECT_EQ(m_Listener.ready, (std::vector<size_t>{1}));
    // A cache-immediately event writes the container at once; only the first one tells the listener.
    ASSERT_TRUE(Queue("{\"c\":1}", kCloudEventFlagCacheImmediately));
    ASSERT_TRUE(Queue("{\"c\":2}", kCloudEventFlagCacheImmediately));
    Drain();
    // The second event rewrote the same folder, which now has two lines, but the listener heard
    // only of the first write, when there was one event.
    EXPECT_EQ(m_Listener.archived, (std::vector<size_t>{1}));
    EXPECT_EQ(m_Listener.ready, (std::vector<size_t>{1}));
    EXPECT_EQ(ArchivedLineCounts(), (std::vector<size_t>{1, 2}));
    // Caching does not close the container: it is still the active one and its timer is running.
    EXPECT_TRUE(m_Manager.GetContainer(m_Manager.GetActiveIndex()).m_TimerStarted);
}

TEST_F(SessionEventManagerTest, AChangeOfGroupStartsANewContainer)
{
    ASSERT_TRUE(m_Manager.Start("{}", 300, 1000));
    ASSERT_TRUE(Queue("{\"k\":0}"));
    ASSERT_TRUE(Queue("{\"k\":0}"));
    ASSERT_TRUE(Queue("{\"k\":2}", 0, kCloudEventKindOtherVersion));
    ASSERT_TRUE(Queue("{\"k\":3}", 0, kCloudEventKindOwnUrl, "http://127.0.0.1:1/a"));
    ASSERT_TRUE(Queue("{\"k\":3}", 0, kCloudEventKindOwnUrl, "http://127.0.0.1:1/a"));
    Drain();
    ASSERT_TRUE(m_Manager.FlushEvents());
    Drain();
    // The first two events share a group, and the change of kind closes their container. Events
    // with their own URL do not share one even when the URL is equal, hence two separate
    // containers at the end.
    EXPECT_EQ(m_Listener.ready, (std::vector<size_t>{2, 1, 1, 1}));
    EXPECT_EQ(m_Listener.groups,
              (std::vector<std::string>{"", "2", "3|http://127.0.0.1:1/a", "3|http://127.0.0.1:1/a"}));
}

TEST_F(SessionEventManagerTest, TheTimerCountsFromTheFirstFrameThatSawItAndStandsStillWhilePaused)
{
    ASSERT_TRUE(m_Manager.Start("{}", 300, 10));
    ASSERT_TRUE(Queue("{}"));
    Drain();
    ASSERT_TRUE(m_Manager.IsTimerArmed());
    s_ManagerTestNow += 100; // time before the first frame does not count
    m_Manager.PlayerLoopHandler();
    // The first frame set the starting point, so 9 of the 10 seconds have passed and the container
    // stays open.
    s_ManagerTestNow += 9;
    m_Manager.PlayerLoopHandler();
    Drain();
    EXPECT_TRUE(m_Listener.ready.empty());
    ASSERT_TRUE(m_Manager.Pause(false));
    s_ManagerTestNow += 50;
    m_Manager.PlayerLoopHandler();
    Drain();
    EXPECT_TRUE(m_Listener.ready.empty());
    // Start disarms the timer; the collecting container keeps its started flag and is not timed again.
    ASSERT_TRUE(m_Manager.Start("{}", 300, 10));
    EXPECT_FALSE(m_Manager.IsTimerArmed());
    s_ManagerTestNow += 50;
    m_Manager.PlayerLoopHandler();
    Drain();
    EXPECT_TRUE(m_Listener.ready.empty());

    // The flush closes the untimed container, which is the first 1 in the final list. The next
    // event opens a new one, and that can arm the timer again.
    ASSERT_TRUE(m_Manager.FlushEvents());
    Drain();
    ASSERT_TRUE(Queue("{}"));
    Drain();
    // This frame fixes the starting time. Without it the 10 seconds added next would not count.
    // Reaching the timeout exactly is enough to close.
    m_Manager.PlayerLoopHandler();
    s_ManagerTestNow += 10;
    m_Manager.PlayerLoopHandler();
    Drain();
    EXPECT_EQ(m_Listener.ready, (std::vector<size_t>{1, 1}));
}

TEST_F(SessionEventManagerTest, ATimeoutOfZeroClosesOnTheFirstFrame)
{
    ASSERT_TRUE(m_Manager.Start("{}", 300, 0));
    ASSERT_TRUE(Queue("{}"));
    Drain();
    // The first frame both starts the count and finds 0 of 0 seconds left, so no second frame is
    // needed.
    m_Manager.PlayerLoopHandler();
    Drain();
    EXPECT_EQ(m_Listener.ready, (std::vector<size_t>{1}));
    EXPECT_FALSE(m_Manager.IsTimerArmed());
}

TEST_F(SessionEventManagerTest, StopWithEventsInFlightLeavesThemOnDiskWithoutTheListener)
{
    ASSERT_TRUE(m_Manager.Start("{}", 300, 1000));
    ASSERT_TRUE(Queue("{\"before\":1}"));
    Drain();
    Gate gate;
    // Holding the only worker keeps the next three events in flight while Stop is called.
    ASSERT_TRUE(m_Scheduler.ScheduleJob(&Gate::Hold, &gate));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Queue("{}"));
    ASSERT_TRUE(m_Manager.Stop());
    EXPECT_FALSE(Queue("{\"after\":1}"));
    // The event refused after Stop is not counted. Nothing is on disk yet either, because with
    // events pending the archive is left to the worker.
    EXPECT_EQ(m_Manager.GetPendingEvents(), 3);
    EXPECT_TRUE(ArchivedLineCounts().empty());
    gate.Open();
    Drain();
    // The event collected before the gate and the three in flight end up in one folder, 1 + 3 = 4
    // lines.
    EXPECT_EQ(ArchivedLineCounts(), (std::vector<size_t>{4}));
    EXPECT_TRUE(m_Listener.ready.empty());
    EXPECT_EQ(m_Manager.GetActiveIndex(), SessionEventManager::kContainerCount);

    // With nothing in flight, Stop archives on the calling thread.
    ASSERT_TRUE(m_Manager.Start("{}", 300, 1000));
    ASSERT_TRUE(Queue("{}"));
    Drain();
    ASSERT_TRUE(m_Manager.Stop());
    // There is no Drain before this check, so the folder must have been written by the time Stop
    // returned.
    EXPECT_EQ(ArchivedLineCounts().size(), 2u);
    EXPECT_TRUE(m_Listener.ready.empty());
    // A stopped manager can be started again, as above, but a closed one refuses to start.
    EXPECT_TRUE(m_Manager.Close());
    EXPECT_FALSE(m_Manager.Start("{}", 300, 1000));
}

TEST(CloudJobScheduler, OnlyOneInitialisationAndCloseRunsWhatWasQueued)
{
    CloudJobScheduler scheduler;
    EXPECT_FALSE(scheduler.ScheduleJob([](void*) {}, nullptr));
    EXPECT_FALSE(scheduler.Close());
    ASSERT_TRUE(scheduler.Initialize());
    EXPECT_FALSE(scheduler.Initialize());
    std::vector<int> order;
    struct Step
    {
        std::vector<int>* order;
        int value;
    };
    // The jobs get pointers into this array, so it has to live until Close has run them all.
    Step steps[50];
    for (int i = 0; i < 50; ++i)
    {
        steps[i] = Step{&order, i};
        ASSERT_TRUE(scheduler.ScheduleJob(
            [](void* user)
            {
                Step* step = static_cast<Step*>(user);
                step->order->push_back(step->value);
            },
            &steps[i]));
    }
    // Close returns only after the queued jobs have run, so the vector can be read here without a
    // lock.
    EXPECT_TRUE(scheduler.Close());
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[size_t(i)], i);
}

} // namespace TavloEngine::CloudWebService
