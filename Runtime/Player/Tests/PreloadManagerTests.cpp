// The preload manager with operations that record what happens to them: the loading thread's pick
// and the integration order, the per-frame budget on a test clock, the gates (scene activation,
// must-complete-next-frame, no parallel execution), stopping and cancelling, and what each
// operation's references and continuation go through.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Player/LoadOperation.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Player/PreloadManagerOperation.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// What the operations saw, in order, from both threads.
class EventLog
{
public:
    // Called from the loading thread by Perform and from the main thread by the integration, hence
    // the lock.
    void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Events.push_back(event);
    }
    // Returns a copy made under the lock, so a caller can walk it while the other thread goes on
    // adding.
    std::vector<std::string> Get()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Events;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Events.clear();
    }
    // The events that begin with prefix, without it.
    std::vector<std::string> Get(const std::string& prefix)
    {
        std::vector<std::string> found;
        // Walks the copy that Get() returns. The lock is taken in there, not here: the mutex is
        // not recursive, and holding it around this call would deadlock.
        for (const std::string& event : Get())
        {
            // The prefixes in use end with a space, so "perform a" gives "a".
            if (event.compare(0, prefix.size(), prefix) == 0)
                found.push_back(event.substr(prefix.size()));
        }
        return found;
    }

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Events;
};

// The test clock: nanoseconds that only the operations advance.
std::atomic<uint64_t> s_FakeTicks{1000};
// A plain function, as the manager takes its tick source as a pointer. While it is installed, time
// stands still unless a slice moves it.
uint64_t FakeTicks()
{
    return s_FakeTicks.load();
}

// An operation whose behaviour the test dials in and whose calls it counts. The three atomic
// switches may be flipped while the operation is in flight, since both threads can look at them.
// The plain settings carry no such protection and are set before Queue.
class TestOperation : public PreloadManagerOperation
{
public:
    TestOperation(EventLog& log, std::string name, Object* target, int priority = 0)
        : m_Log(log), m_Name(std::move(name))
    {
        SetPriority(priority);
        // Both callbacks get the operation itself as their data, so it has to outlive them; the
        // fixture's own reference sees to that. Counting them apart shows whether a continuation
        // ran or was dropped, as the cleanup comes in both cases.
        SetCoroutineCallback([](Object*, void* self) { ++static_cast<TestOperation*>(self)->continuations; }, target,
                             this, [](void* self) { ++static_cast<TestOperation*>(self)->cleanups; });
    }

    // Runs on the loading thread, or on the main thread when the loading thread was refused.
    void Perform() override
    {
        // Logged before the hold below, so a test that sees this event knows the operation has
        // been picked and is, if asked to, being held.
        m_Log.Add("perform " + m_Name);
        // Held by the test (for at most 30 s) while it queues behind the thread's back.
        const auto holdDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (holdPerform.load() && std::chrono::steady_clock::now() < holdDeadline)
            std::this_thread::yield();
        if (performFor.count() != 0)
        {
            // Work that takes a known time on the monotonic clock.
            const auto start = std::chrono::steady_clock::now();
            // Spins instead of sleeping, so the work ends close to the time asked for.
            while (std::chrono::steady_clock::now() - start < performFor)
            {
            }
            // The time really spent, which may exceed performFor; the timing test compares with
            // this and not with the nominal value.
            performedMilliseconds =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
        // The value the tests look for in a performed operation.
        SetProgress(0.9f);
    }
    // One step of the integration on the main thread. False means there is more to do, which keeps
    // the operation at the head and everything behind it waiting.
    bool IntegrateTimeSliced(int budget) override
    {
        budgets.push_back(budget);
        // Milliseconds to nanoseconds: a cost of 1 moves the clock on by 1000000 ticks.
        if (sliceCostMilliseconds != 0)
            s_FakeTicks += uint64_t(sliceCostMilliseconds) * 1000000;
        // Read from inside the step, because a raised priority is put back before the frame
        // returns.
        if (observeThreadPriority)
            observedPriorities.push_back(GetPreloadManager().GetThreadPriority());
        return !holdSlices.load();
    }
    void IntegrateMainThread() override
    {
        m_Log.Add("integrate " + m_Name);
        // Lets a test act from the middle of a frame, for instance stop the manager that is
        // integrating.
        if (onIntegrate)
            onIntegrate();
    }
    bool GetAllowSceneActivation() override { return allowActivation.load(); }
    bool MustCompleteNextFrame() override { return mustCompleteNextFrame; }
    bool GetAllowParallelExecution() override { return allowParallel; }
    void SetFinalTiming(float perform, float mainThread, float timeSliced, float total) override
    {
        // Kept in the order of the parameters: index 0 is the perform time, 3 the total. An empty
        // vector means the timing was not reported.
        timings = {perform, mainThread, timeSliced, total};
    }
    std::string GetDebugName() override { return m_Name; }

    // False keeps a performed operation from being integrated by an ordinary frame; a stop and a
    // wait for all go past it.
    std::atomic<bool> allowActivation{true};
    // True makes each slice report that it is not finished.
    std::atomic<bool> holdSlices{false};
    std::atomic<bool> holdPerform{false};
    bool mustCompleteNextFrame = false;
    // False keeps the thread from performing the next operation until this one is integrated.
    bool allowParallel = true;
    int sliceCostMilliseconds = 0;
    std::chrono::milliseconds performFor{0};
    double performedMilliseconds = 0.0;
    bool observeThreadPriority = false;
    std::function<void()> onIntegrate;
    int continuations = 0;
    int cleanups = 0;
    // One entry per slice, so at(0) is the budget the first slice was given.
    std::vector<int> budgets;
    std::vector<int> observedPriorities;
    std::vector<float> timings;

private:
    EventLog& m_Log;
    std::string m_Name;
};

// Creates the operations, queues them and runs the frames by hand. Each operation made here
// carries one reference of the test, which keeps its counters readable after the manager has let
// go of it.
class PreloadManagerTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        // Taken before the test makes an operation; TearDown expects the same number again.
        m_LiveBefore = AsyncOperation::GetLiveCount();
        m_Target = Object::Produce(TypeOf<GameObject>(), 0, kMemBaseObject, kCreateObjectDefault);
        ASSERT_NE(nullptr, m_Target);
    }
    void TearDown() override
    {
        // The manager goes first and drops its references, then the test drops its own. After that
        // the live count must be back where it began, or someone still holds one.
        ReleasePreloadManager();
        for (TestOperation* operation : m_Operations)
            operation->Release();
        EXPECT_EQ(m_LiveBefore, AsyncOperation::GetLiveCount()) << "an operation was leaked";
        // The tick source is static and outlives the manager, so it is reset here even when a test
        // stopped early.
        PreloadManager::SetTickSourceForTests(nullptr);
        // Destroyed after the operations, whose continuations name it as their owner.
        DestroySingleObject(m_Target);
        RuntimeStartupTest::TearDown();
    }

    // Owned by the test (one reference each), released at its end.
    TestOperation& Make(const std::string& name, int priority = 0)
    {
        // The new operation's first reference is the test's and is not passed on; queueing adds
        // the manager's.
        m_Operations.push_back(new TestOperation(m_Log, name, m_Target, priority));
        return *m_Operations.back();
    }
    void Queue(TestOperation& operation) { GetPreloadManager().AddToQueue(&operation); }

    // Frames until the condition holds; false after 30 s.
    template<class Condition>
    static bool RunFramesUntil(Condition condition, bool runFrames = true)
    {
        // Limits how long a hang can last. The condition is tested before the first frame, so one
        // that already holds runs no frame at all.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // Without frames nothing is integrated on this thread; the loop then just waits for
            // the loading thread.
            if (runFrames)
                GetPreloadManager().UpdatePreloading();
            std::this_thread::yield();
        }
        return true;
    }
    template<class Condition>
    static bool WaitUntil(Condition condition)
    {
        // For moments when the loading thread should get on while the main thread integrates
        // nothing.
        return RunFramesUntil(condition, false);
    }
    bool AllDone()
    {
        // Covers what was made since the test began, earlier rounds of a loop included, and not
        // just what is queued now.
        for (TestOperation* operation : m_Operations)
        {
            if (!operation->IsDone())
                return false;
        }
        return true;
    }

    // The operations keep a reference to this log, so it has to outlive them; TearDown releases
    // them while it still exists.
    EventLog m_Log;
    std::vector<TestOperation*> m_Operations;
    int m_LiveBefore = 0;
    Object* m_Target = nullptr; // the continuations' owner
};

// The priorities at the time of the pick are e 9, b 5, c 5, d 2 and a 0. Equal ones keep the order
// they were queued in, so b comes before c.
TEST_F(PreloadManagerTest, HighestPriorityIsPerformedFirstAndIntegratedInTheSameOrder)
{
    Queue(Make("a", 0));
    Queue(Make("b", 5));
    Queue(Make("c", 5));
    Queue(Make("d", 2));
    // Raised after it was queued: the pick reads the priority it has now.
    TestOperation& raised = Make("e", 1);
    Queue(raised);
    raised.SetPriority(9);
    PreloadManager& manager = GetPreloadManager();
    EXPECT_FALSE(manager.IsThreadRunning()) << "queueing starts no thread";
    EXPECT_TRUE(manager.IsLoadingOrQueued());
    // One reference is the test's, the other the manager's.
    EXPECT_EQ(2, m_Operations[0]->GetRefCount()) << "the manager holds a reference while queued";

    manager.UpdatePreloading();
    EXPECT_TRUE(manager.IsThreadRunning()) << "the first frame with work starts the thread";
    ASSERT_TRUE(RunFramesUntil([&] { return AllDone(); }));
    EXPECT_FALSE(manager.IsLoadingOrQueued());

    // The order is the same for both phases, as the integration takes the operations in the order
    // they were performed.
    const std::vector<std::string> order = {"e", "b", "c", "d", "a"};
    EXPECT_EQ(order, m_Log.Get("perform "));
    EXPECT_EQ(order, m_Log.Get("integrate "));
    for (TestOperation* operation : m_Operations)
    {
        EXPECT_EQ(1, operation->GetRefCount()) << "the manager's reference goes when it is done";
        EXPECT_EQ(1, operation->continuations);
        EXPECT_EQ(1, operation->cleanups);
        // Finishing leaves the progress where Perform put it.
        EXPECT_FLOAT_EQ(0.9f, operation->GetProgress());
        ASSERT_EQ(4u, operation->timings.size());
        EXPECT_GE(operation->timings[3], operation->timings[0]) << "the total covers the perform time";
    }
    // One more frame after everything is done must not reach a continuation again.
    manager.UpdatePreloading();
    EXPECT_EQ(1, m_Operations[0]->continuations) << "a continuation runs once";
}

TEST_F(PreloadManagerTest, ALongQueueIsTakenInStablePriorityOrder)
{
    std::vector<std::pair<int, std::string>> expected;
    for (int i = 0; i < 200; ++i)
    {
        // Scatters the priorities 0 to 10 so that neighbours differ: 0, 4, 8, 1, 5 and so on,
        // repeating after 11. With 200 operations each priority occurs 18 or 19 times, which puts
        // the order among equals to the test.
        const int priority = (i * 37) % 11;
        Queue(Make(std::to_string(i), priority));
        expected.emplace_back(priority, std::to_string(i));
    }
    // The stable sort with a strict comparison puts higher priorities first and leaves equal ones
    // in queueing order, which is the rule the manager has to follow.
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    ASSERT_TRUE(RunFramesUntil([&] { return AllDone(); }));
    std::vector<std::string> order;
    for (const auto& entry : expected)
        order.push_back(entry.second);
    EXPECT_EQ(order, m_Log.Get("perform "));
    EXPECT_EQ(order, m_Log.Get("integrate "));
}

// The thread works through what it took of the queue on its own; what is queued meanwhile at a
// higher priority, and a priority raised meanwhile, must still decide its next pick.
TEST_F(PreloadManagerTest, WhatIsQueuedOrRaisedWhileTheThreadWorksThroughWhatItTookStillGoesByPriority)
{
    // All operations start at priority 0 except "high" with 3; the raise gives b3 a 2. With both,
    // "high" is picked first after b0, then b3, then the rest in queueing order. "equal" is queued
    // last at priority 0 and must not overtake the ones already taken.
    const struct
    {
        bool queueHigher;
        bool raiseWhileTaken;
        std::vector<std::string> order;
    } cases[] = {
        {true, false, {"first", "b0", "high", "b1", "b2", "b3", "b4", "b5", "equal"}},
        {false, true, {"first", "b0", "b3", "b1", "b2", "b4", "b5", "equal"}},
        {true, true, {"first", "b0", "high", "b3", "b1", "b2", "b4", "b5", "equal"}},
    };
    for (const auto& c : cases)
    {
        // Made before anything is queued, so that no priority changes after the thread's first look
        // unless the case raises one.
        TestOperation& first = Make("first");
        std::vector<TestOperation*> taken;
        for (int i = 0; i < 6; ++i)
            taken.push_back(&Make("b" + std::to_string(i)));
        TestOperation* high = c.queueHigher ? &Make("high", 3) : nullptr;
        TestOperation& equal = Make("equal", 0);
        PreloadManager& manager = GetPreloadManager();

        // The hold is set before the operation is queued, so the thread cannot run past it.
        first.holdPerform = true;
        Queue(first);
        // Starts the thread without running a frame, so nothing is integrated while the scene is
        // being set.
        manager.LaunchLoadingThreadIfNeeded(false);
        // One perform event means the thread has entered "first" and is stuck in it. The count
        // relies on the log having been cleared after the previous case.
        ASSERT_TRUE(WaitUntil([&] { return m_Log.Get("perform ").size() == 1; }));
        // Queued while the thread is held: it takes all of them at its next look.
        for (TestOperation* operation : taken)
            Queue(*operation);
        // The next hold has to be in place before the first is lifted, or b0 could be over before
        // the test gets to queue and raise behind it.
        taken[0]->holdPerform = true;
        first.holdPerform = false;
        // The second event shows that b0 was picked, so the thread has had its look at the queue
        // and b1 to b5 are what it took along.
        ASSERT_TRUE(WaitUntil([&] { return m_Log.Get("perform ").size() == 2; }));
        if (high != nullptr)
            Queue(*high);
        Queue(equal);
        // Raised between two picks: b3 was already taken at priority 0 and has to be moved ahead
        // all the same.
        if (c.raiseWhileTaken)
            taken[3]->SetPriority(2);
        taken[0]->holdPerform = false;

        ASSERT_TRUE(RunFramesUntil([&] { return AllDone(); }));
        const std::string name = std::string("higher queued: ") + (c.queueHigher ? "yes" : "no") +
                                 ", raised: " + (c.raiseWhileTaken ? "yes" : "no");
        EXPECT_EQ(c.order, m_Log.Get("perform ")) << name;
        EXPECT_EQ(c.order, m_Log.Get("integrate ")) << name;
        EXPECT_FALSE(manager.IsLoadingOrQueued());
        // The next case starts with a new manager and an empty log, as its waits count events from
        // zero.
        ReleasePreloadManager();
        m_Log.Clear();
    }
}

TEST_F(PreloadManagerTest, AFrameIntegratesWithinTheBudgetOfTheThreadPriority)
{
    // Priority on the left, milliseconds per frame on the right. The values 3 and 7 get the same 4
    // as priority 1.
    const struct
    {
        int priority;
        int budget;
    } cases[] = {{0, 2}, {1, 4}, {2, 10}, {3, 4}, {4, 50}, {7, 4}};
    PreloadManager::SetTickSourceForTests(FakeTicks);
    for (const auto& c : cases)
    {
        PreloadManager& manager = GetPreloadManager();
        // Holds in every round because the manager is released at the end of each, so a priority
        // set in one does not reach the next.
        EXPECT_EQ(kBelowNormalPriority, manager.GetThreadPriority()) << "the default";
        manager.SetThreadPriority(ThreadPriority(c.priority));
        EXPECT_EQ(c.budget, manager.GetTimeSliceTimeout());
        std::vector<TestOperation*> batch;
        // More than the largest budget of 50, so a frame ends because its time is used up and not
        // because it runs out of operations.
        for (int i = 0; i < 60; ++i)
        {
            TestOperation& operation = Make("op");
            operation.sliceCostMilliseconds = 1;
            Queue(operation);
            batch.push_back(&operation);
        }
        // The thread is started without a frame: all 60 have to be performed before the one frame
        // that is measured.
        manager.LaunchLoadingThreadIfNeeded(false);
        // Equal priorities are performed in queueing order, so once the last one is performed the
        // others are too.
        ASSERT_TRUE(WaitUntil([&] { return batch.back()->GetStatus() == PreloadManagerOperation::kStatusPerformed; }));

        // Exactly one frame, so the number done is what one budget pays for.
        manager.UpdatePreloading();
        int integrated = 0;
        for (TestOperation* operation : batch)
            integrated += operation->IsDone() ? 1 : 0;
        // Each operation costs 1 ms on the test clock. With a budget of 4 the slices are given 4,
        // 3, 2 and 1, and nothing is left for a fifth.
        EXPECT_EQ(c.budget, integrated) << "priority " << c.priority;
        // Each step gets what is left of the budget.
        for (int i = 0; i < integrated; ++i)
        {
            const TestOperation& operation = *batch[size_t(i)];
            EXPECT_EQ(c.budget - i, operation.budgets.at(0)) << "priority " << c.priority << " step " << i;
            // On the test clock only the slices take time: perform, main-thread, sliced, total.
            ASSERT_EQ(4u, operation.timings.size());
            EXPECT_EQ(0.0f, operation.timings[0]);
            EXPECT_EQ(0.0f, operation.timings[1]);
            EXPECT_EQ(1.0f, operation.timings[2]);
            // The clock stood still while all were performed, so the total is the operation's own
            // slice and those before it: the first reports 1 ms, the third 3 ms. Whole
            // milliseconds allow the exact comparison.
            EXPECT_EQ(float(i + 1), operation.timings[3]) << "from its perform, before this frame's slices";
        }
        ReleasePreloadManager();
    }
}

// Three ways out of the same hold: the permission is given, the caller waits for everything, or
// the manager is stopped. All three have to integrate both operations, and in order.
TEST_F(PreloadManagerTest, DisallowedActivationHoldsTheHeadAndEverythingBehindIt)
{
    enum Release
    {
        kAllowActivation,
        kWaitForAll,
        kStop
    };
    for (Release release : {kAllowActivation, kWaitForAll, kStop})
    {
        TestOperation& held = Make("held");
        TestOperation& later = Make("later");
        held.allowActivation = false;
        Queue(held);
        Queue(later);
        // "later" was queued second at the same priority, so "held" has been performed by then as
        // well.
        ASSERT_TRUE(RunFramesUntil([&] { return later.GetStatus() == PreloadManagerOperation::kStatusPerformed; }));
        // Frames in which the head could be integrated if the permission were ignored.
        for (int frame = 0; frame < 5; ++frame)
            GetPreloadManager().UpdatePreloading();
        EXPECT_EQ(PreloadManagerOperation::kStatusPerformed, held.GetStatus());
        EXPECT_FLOAT_EQ(0.9f, held.GetProgress());
        EXPECT_FALSE(later.IsDone()) << "integration follows the perform order";
        EXPECT_TRUE(GetPreloadManager().IsLoadingOrQueued()) << "both wait for integration";

        switch (release)
        {
        case kAllowActivation:
            held.allowActivation = true;
            ASSERT_TRUE(RunFramesUntil([&] { return later.IsDone(); }));
            break;
        case kWaitForAll:
            // The permission is still denied here: waiting for everything goes past it.
            GetPreloadManager().WaitForAllAsyncOperationsToComplete();
            break;
        case kStop:
            // A stop integrates what was performed, also against the denied permission.
            GetPreloadManager().Stop();
            break;
        }
        EXPECT_TRUE(held.IsDone()) << int(release);
        EXPECT_TRUE(later.IsDone()) << int(release);
        EXPECT_EQ(1, held.continuations);
        EXPECT_EQ((std::vector<std::string>{"held", "later"}), m_Log.Get("integrate ")) << int(release);
        ReleasePreloadManager();
        m_Log.Clear();
    }
}

TEST_F(PreloadManagerTest, AnOperationThatMustCompleteNextFrameDrainsEverythingAtHighPriority)
{
    // Differs from the default and from the raised priority, so the last expectation can tell a
    // restored value from either.
    GetPreloadManager().SetThreadPriority(kNormalPriority);
    TestOperation& held = Make("held");
    // "held" stands in front and would stop an ordinary frame, so "urgent" can finish in one frame
    // if the hold is passed over.
    held.allowActivation = false;
    TestOperation& urgent = Make("urgent");
    urgent.mustCompleteNextFrame = true;
    urgent.observeThreadPriority = true;
    Queue(held);
    Queue(urgent);
    // A single frame has to wait for the thread, integrate "held" and then "urgent".
    GetPreloadManager().UpdatePreloading();
    EXPECT_TRUE(held.IsDone());
    EXPECT_TRUE(urgent.IsDone());
    ASSERT_FALSE(urgent.observedPriorities.empty());
    EXPECT_EQ(int(kHighPriority), urgent.observedPriorities.back());
    EXPECT_EQ(kNormalPriority, GetPreloadManager().GetThreadPriority()) << "restored afterwards";
}

// An operation can leave by being integrated, released by a stop or cancelled. If the manager
// still counted it as urgent after one of these, each later frame would drain everything and
// ignore a denied activation.
TEST_F(PreloadManagerTest, OnceTheOperationThatMustCompleteIsGoneFramesAreTimeSlicedAgain)
{
    enum Gone
    {
        kIntegrated,
        kStopped,
        kCancelled
    };
    for (Gone gone : {kIntegrated, kStopped, kCancelled})
    {
        TestOperation& urgent = Make("urgent");
        urgent.mustCompleteNextFrame = true;
        Queue(urgent);
        switch (gone)
        {
        case kIntegrated:
            GetPreloadManager().UpdatePreloading();
            EXPECT_TRUE(urgent.IsDone());
            break;
        case kStopped:
            // Queued, no thread yet: released by the stop.
            GetPreloadManager().Stop();
            break;
        case kCancelled:
            CancelAndStopPreloadManager();
            break;
        }
        // Whichever way it went, the manager has dropped its reference.
        EXPECT_EQ(1, urgent.GetRefCount()) << int(gone);

        // The same manager: a frame must hold an operation whose activation is not allowed.
        TestOperation& held = Make("held");
        held.allowActivation = false;
        Queue(held);
        // Any status past waiting will do; if the frames were still draining, "held" could already
        // be beyond the performed state, and the check below is to report that.
        ASSERT_TRUE(RunFramesUntil([&] { return held.GetStatus() != PreloadManagerOperation::kStatusWaiting; }));
        for (int frame = 0; frame < 3; ++frame)
            GetPreloadManager().UpdatePreloading();
        EXPECT_FALSE(held.IsDone()) << int(gone);
        ReleasePreloadManager();
        // The test's own reference keeps the operation readable after the manager is gone.
        EXPECT_TRUE(held.IsDone()) << "the stop integrates it";
    }
}

TEST_F(PreloadManagerTest, TimingsOnTheHostClockAreMilliseconds)
{
    // The host counter's perform time encloses the work the monotonic clock measured inside
    // Perform; a wrong rate scales it. A preemption around Perform can only lengthen it, so one
    // close match in a few tries is asked for.
    bool close = false;
    std::vector<std::pair<double, double>> seen;
    // Stops at the first close match; the two lower bounds are checked in every attempt.
    for (int attempt = 0; attempt < 5 && !close; ++attempt)
    {
        TestOperation& busy = Make("busy");
        busy.performFor = std::chrono::milliseconds(20);
        Queue(busy);
        ASSERT_TRUE(RunFramesUntil([&] { return busy.IsDone(); }));
        ASSERT_EQ(4u, busy.timings.size());
        EXPECT_GE(busy.timings[3], busy.timings[0]) << "the total covers the perform time";
        const double inside = busy.performedMilliseconds;
        // Allows 2 percent for the difference between the clocks: with 20 ms measured inside, at
        // least 19.6 ms have to be reported.
        EXPECT_GE(busy.timings[0], inside * 0.98);
        seen.emplace_back(busy.timings[0], inside);
        // Close means at most 10 percent above, so 22 ms for 20 ms measured inside.
        close = busy.timings[0] <= inside * 1.1;
    }
    EXPECT_TRUE(close) << "last reported " << seen.back().first << " ms for " << seen.back().second << " ms";
}

// "exclusive" is performed but kept from finishing its slices, which leaves "next" waiting for as
// long as the test likes.
TEST_F(PreloadManagerTest, WithoutParallelExecutionTheNextPerformWaitsForTheIntegration)
{
    TestOperation& exclusive = Make("exclusive");
    exclusive.allowParallel = false;
    exclusive.holdSlices = true;
    TestOperation& next = Make("next");
    Queue(exclusive);
    Queue(next);
    ASSERT_TRUE(RunFramesUntil([&] { return exclusive.GetStatus() == PreloadManagerOperation::kStatusPerformed; }));
    // Given time to go wrong (bounded): the thread must not take the next operation meanwhile.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    // Ends early if "next" is taken, since the expectation after the loop has failed by then
    // anyway.
    while (std::chrono::steady_clock::now() < until && next.GetStatus() == PreloadManagerOperation::kStatusWaiting)
    {
        GetPreloadManager().UpdatePreloading();
        std::this_thread::yield();
    }
    EXPECT_EQ(PreloadManagerOperation::kStatusWaiting, next.GetStatus());
    exclusive.holdSlices = false;
    ASSERT_TRUE(RunFramesUntil([&] { return AllDone(); }));
    // The whole log with both phases: were the two allowed to overlap, "perform next" could come
    // before "integrate exclusive".
    EXPECT_EQ((std::vector<std::string>{"perform exclusive", "integrate exclusive", "perform next", "integrate next"}),
              m_Log.Get());
}

// A loading thread the system refused was asked for again every frame, each time logged, and what
// was queued was never performed: a scene loaded while the player waited for it hung the player.
TEST_F(PreloadManagerTest, WithoutItsThreadTheMainThreadPerformsAndIntegratesInOrderUntilTheNextStop)
{
    // Captures from the start, since the number of messages over the whole refusal is checked
    // further down.
    LogCapture log;
    TestOperation& exclusive = Make("exclusive", 5);
    exclusive.allowParallel = false;
    // Queued out of order, so that the main thread has to pick by priority 5, 2, 0 just as the
    // loading thread would.
    Queue(Make("low", 0));
    Queue(exclusive);
    Queue(Make("middle", 2));
    PreloadManager& manager = GetPreloadManager();
    // Just one start is refused. A second attempt would succeed, so the expectations that no
    // thread is running also show that none was made.
    RefuseNextThreadStartsForTests(1);
    manager.UpdatePreloading();
    // Zero left means the frame did try to start the thread and was refused.
    EXPECT_EQ(0, GetPendingThreadStartRefusalsForTests());
    EXPECT_FALSE(manager.IsThreadRunning());
    EXPECT_TRUE(manager.IsThreadRefused());
    ASSERT_TRUE(RunFramesUntil([&] { return AllDone(); }));
    const std::vector<std::string> order = {"exclusive", "middle", "low"};
    EXPECT_EQ(order, m_Log.Get("perform "));
    EXPECT_EQ(order, m_Log.Get("integrate "));
    for (TestOperation* operation : m_Operations)
    {
        EXPECT_EQ(1, operation->continuations);
        // The manager's reference is dropped on this path as well.
        EXPECT_EQ(1, operation->GetRefCount());
    }
    // Waiting for everything performs on this thread too.
    TestOperation& waited = Make("waited");
    Queue(waited);
    manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(waited.IsDone());
    EXPECT_FALSE(manager.IsThreadRunning());
    const std::vector<LogCapture::Line> lines = log.Lines();
    // One message from the thread and one from the manager, however many frames ran since the
    // refusal.
    ASSERT_EQ(2u, lines.size()) << log.Text();
    EXPECT_EQ(0u, lines[0].text.find("Could not create thread 'TavloPreload': Resource temporarily unavailable (11)\n"))
        << lines[0].text;
    EXPECT_EQ(0u, lines[1].text.find(
                      "PreloadManager: the loading thread could not start; the main thread loads in its place\n"))
        << lines[1].text;

    // After a stop the thread is asked for again, and an exclusive operation still holds the next
    // one back until it is integrated.
    manager.Stop();
    // The stop forgets the refusal; the next frame with work asks for a thread and gets one, as no
    // refusal is pending.
    EXPECT_FALSE(manager.IsThreadRefused());
    // Leaves just the events of the second half for the comparison of the whole log.
    m_Log.Clear();
    TestOperation& again = Make("again");
    again.allowParallel = false;
    Queue(again);
    Queue(Make("after"));
    ASSERT_TRUE(RunFramesUntil([&] { return AllDone(); }));
    EXPECT_TRUE(manager.IsThreadRunning());
    EXPECT_EQ((std::vector<std::string>{"perform again", "integrate again", "perform after", "integrate after"}),
              m_Log.Get());
}

TEST_F(PreloadManagerTest, AnOperationWithNoWorkIsDoneWithoutBeingQueued)
{
    // Not made through the fixture, so the test releases it itself; otherwise the live count in
    // TearDown would be off by one.
    LoadOperation* operation = new LoadOperation();
    operation->SetNoWorkToDo();
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(1.0f, operation->GetProgress());
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
    // The single reference is the creator's: an operation without work does not reach the manager.
    EXPECT_EQ(1, operation->GetRefCount());
    operation->Release();
}

TEST_F(PreloadManagerTest, StopReleasesWhatIsQueuedAndTheManagerStartsAgainAfterwards)
{
    // No frame is run, so no thread exists and the stop finds all three still waiting.
    for (const char* name : {"a", "b", "c"})
        Queue(Make(name));
    GetPreloadManager().Stop();
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
    for (TestOperation* operation : m_Operations)
    {
        EXPECT_EQ(1, operation->GetRefCount()) << "released once by the manager";
        EXPECT_EQ(0, operation->continuations) << "the continuation is dropped, not run";
        // The cleanup runs although the continuation does not, so the data of a dropped
        // continuation can still be freed.
        EXPECT_EQ(1, operation->cleanups);
        // Released without being performed does not count as done.
        EXPECT_FALSE(operation->IsDone());
    }
    EXPECT_TRUE(m_Log.Get().empty()) << "nothing was performed";

    // Used again: a new thread; what it performed is integrated by the next stop.
    TestOperation& again = Make("again");
    // Keeps the frames below from integrating it, so that the stop is what does.
    again.allowActivation = false;
    Queue(again);
    EXPECT_FALSE(GetPreloadManager().IsThreadRunning());
    ASSERT_TRUE(RunFramesUntil([&] { return again.GetStatus() == PreloadManagerOperation::kStatusPerformed; }));
    EXPECT_TRUE(GetPreloadManager().IsThreadRunning());
    GetPreloadManager().Stop();
    EXPECT_FALSE(GetPreloadManager().IsThreadRunning());
    // In contrast to the queued operations above, this one had been performed, so the stop
    // integrates it and runs its continuation.
    EXPECT_TRUE(again.IsDone());
    EXPECT_EQ(1, again.continuations);
    EXPECT_EQ(1, again.GetRefCount());
}

// CancelAndStopPreloadManager left its cancel flag set: every later stop skipped integration and
// what it left in the integration queue was never released.
TEST_F(PreloadManagerTest, ACancelledStopReleasesWhatWasInFlightAndLaterStopsIntegrateAgain)
{
    // The exclusive operation keeps the thread waiting for its integration, the other stays queued.
    TestOperation& exclusive = Make("exclusive");
    exclusive.allowParallel = false;
    exclusive.allowActivation = false;
    TestOperation& queued = Make("queued");
    Queue(exclusive);
    Queue(queued);
    // By now the thread has performed "exclusive" and may not go on, so the cancel meets one
    // operation waiting for integration and one still queued.
    ASSERT_TRUE(RunFramesUntil([&] { return exclusive.GetStatus() == PreloadManagerOperation::kStatusPerformed; }));

    CancelAndStopPreloadManager();
    // Cancelling also tells the persistent manager to abort its loading.
    EXPECT_TRUE(GetPersistentManager().IsLoadingAborted());
    EXPECT_FALSE(GetPreloadManager().IsThreadRunning());
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
    // Both are treated alike: reference dropped, cleanup run, continuation and integration left
    // out.
    for (TestOperation* operation : {&exclusive, &queued})
    {
        EXPECT_FALSE(operation->IsDone());
        EXPECT_EQ(1, operation->GetRefCount());
        EXPECT_EQ(0, operation->continuations);
        EXPECT_EQ(1, operation->cleanups);
    }
    // No integration of "exclusive" and no perform of "queued".
    EXPECT_EQ((std::vector<std::string>{"perform exclusive"}), m_Log.Get());

    TestOperation& after = Make("after");
    after.allowActivation = false;
    // Denied activation again, so that this operation is still waiting for integration when the
    // plain stop comes.
    Queue(after);
    ASSERT_TRUE(RunFramesUntil([&] { return after.GetStatus() == PreloadManagerOperation::kStatusPerformed; }));
    GetPreloadManager().Stop();
    EXPECT_TRUE(after.IsDone()) << "a later stop integrates again";
    EXPECT_EQ(1, after.continuations);
}

TEST_F(PreloadManagerTest, ACancelledStopDuringAnIntegrationLeavesNothingBehindItToIntegrateInThatFrame)
{
    // The frame goes on stepping after the first integration; what was behind it is released by
    // the stop and must not be taken up as the next head.
    TestOperation& first = Make("first");
    TestOperation& behind = Make("behind");
    // Holds the head until "behind" has been performed too; otherwise there might be nothing
    // behind it when the cancel comes.
    first.holdSlices = true;
    // Runs inside UpdatePreloading, so the manager's queues are emptied while the frame is still
    // working on them.
    first.onIntegrate = [] { CancelAndStopPreloadManager(); };
    Queue(first);
    Queue(behind);
    ASSERT_TRUE(RunFramesUntil([&] { return behind.GetStatus() == PreloadManagerOperation::kStatusPerformed; }));
    first.holdSlices = false;
    // "first" was already being integrated when the cancel came, so it still finishes.
    ASSERT_TRUE(RunFramesUntil([&] { return first.IsDone(); }));
    // Another frame, in case "behind" had been left for the next one to pick up.
    GetPreloadManager().UpdatePreloading();
    EXPECT_FALSE(behind.IsDone());
    EXPECT_EQ(1, behind.GetRefCount());
    EXPECT_EQ(1, behind.cleanups);
    EXPECT_EQ((std::vector<std::string>{"first"}), m_Log.Get("integrate "));

    TestOperation& after = Make("after");
    // The manager has to be usable again after being stopped from within its own frame.
    Queue(after);
    ASSERT_TRUE(RunFramesUntil([&] { return after.IsDone(); }));
    EXPECT_EQ((std::vector<std::string>{"first", "after"}), m_Log.Get("integrate "));
}

// The thread looks for work for a while after it ran out, then sleeps; an operation queued at any
// point of that must reach it (a lost wake-up leaves the operation waiting for ever).
TEST_F(PreloadManagerTest, AnOperationQueuedWhileTheThreadLooksOrFallsAsleepIsAlwaysPerformed)
{
    for (int round = 0; round < 300; ++round)
    {
        TestOperation& operation = Make("op");
        Queue(operation);
        // A missed wake-up shows as this wait running into its 30 s limit; the message names the
        // round, from which the gap before it can be worked out.
        ASSERT_TRUE(RunFramesUntil([&] { return operation.IsDone(); })) << "round " << round;
        // Gaps from none to well past the time the thread looks before it sleeps.
        const auto gap = std::chrono::microseconds((round % 11) * 12);
        const auto start = std::chrono::steady_clock::now();
        // Spins, since a sleep could overshoot gaps this short. They run from 0 to 120
        // microseconds in steps of 12: round 13 waits 2 * 12 = 24.
        while (std::chrono::steady_clock::now() - start < gap)
        {
        }
    }
}

TEST_F(PreloadManagerTest, TheLoadingThreadRunsTheWakeUpCallbacksBeforeEachPick)
{
    // Static, so that the lambda can use it without a capture.
    static std::atomic<int> s_WakeUps{0};
    // The variable outlives the test body, so a repeated run has to start from zero.
    s_WakeUps = 0;
    // Registered before the first frame starts the thread, so no pick can come too early to be
    // counted.
    GlobalCallbacks::Get().loadingThreadWakeUp.Register([] { s_WakeUps.fetch_add(1); });
    Queue(Make("a"));
    Queue(Make("b"));
    ASSERT_TRUE(RunFramesUntil([&] { return AllDone(); }));
    // Two picks give at least two calls; the thread may look more often than it finds work, so
    // there is no upper bound.
    EXPECT_GE(s_WakeUps.load(), 2);
    // The list is global and would go on calling into this test's counter from later ones.
    GlobalCallbacks::Get().loadingThreadWakeUp.Clear();
}
} // namespace
