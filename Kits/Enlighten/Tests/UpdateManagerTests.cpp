/*
 * Tests the update manager through its public calls, with a thread group that records its calls
 * and runs every stage inline. Most manager tests queue commands, wait for them with
 * FlushCommands, and only then read what the commands wrote, so the vectors they fill need no lock
 * of their own. Commands are checked on a command thread, on the host's thread when that thread is
 * refused, and behind a full command ring. Two further tests cover the memory allocator hook and
 * the sorted guid array that the manager's lookups rely on.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Kits/Enlighten/GeoCore.h"
#include "Kits/Enlighten/GeoKeyValueArray.h"
#include "Kits/Enlighten/ProbeSet.h"
#include "Kits/Enlighten/UpdateManager.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The host's side seen from the kit: which thread called what, and every stage run inline on the
// calling thread through the processors it is given.
class InlineThreadGroup : public Enlighten::IThreadGroup
{
public:
    // Keeps a reference to the caller's vector and writes to it as late as Release, so the vector
    // has to be declared before the manager and outlive it.
    explicit InlineThreadGroup(int count, std::vector<std::string>& calls) : m_Count(count), m_Calls(calls) {}
    void Release() override
    {
        // Noted before the delete, as Note uses members of this object.
        Note("release");
        delete this;
    }
    void Init() override { Note("init"); }
    void Shutdown() override { Note("shutdown"); }
    int GetNumThreads() const override { return m_Count; }
    // Drains the processors one after another on the calling thread. They share one worker, so the
    // first takes all the tasks and the later ones find none left. The count given to the
    // constructor is also what GetNumThreads reports, so the manager makes as many processors as
    // this loop reads.
    void Run(Enlighten::TaskProcessor* processors, const char*) override
    {
        Note("run");
        for (int i = 0; i < m_Count; ++i)
            while (processors[i].m_Worker->DoNextTask(processors[i].m_ThreadIndex))
            {
            }
    }

private:
    // Locked because the calls come from different threads: with a command thread, init and
    // shutdown arrive on it, while release comes from the thread that destroys the manager.
    void Note(const char* call)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Calls.push_back(call);
    }
    int m_Count;
    std::vector<std::string>& m_Calls;
    std::mutex m_Mutex;
};

// The group passes to the manager, which releases it in its destructor, so the tests create it
// with new and never delete it.
Enlighten::UpdateManagerProperties PropertiesWith(Enlighten::IThreadGroup* group)
{
    Enlighten::UpdateManagerProperties properties;
    properties.m_ThreadGroup = group;
    return properties;
}
} // namespace

TEST(GIKitUpdateManager, RunsCommandsInQueueOrderOnItsOwnThreadAndFlushWaitsForAll)
{
    std::vector<std::string> groupCalls;
    auto* manager =
        new Enlighten::MultithreadCpuUpdateManager(PropertiesWith(new InlineThreadGroup(2, groupCalls)), nullptr);
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    // With 200 commands, some are likely to be queued while earlier ones still run, so the order
    // has to hold across several batches and not just within one.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(manager->EnqueueCommand(
            [&order, &threads, i]
            {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            }));
    manager->FlushCommands();
    ASSERT_EQ(200u, order.size());
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(i, order[i]);
    // The commands wrote down the thread they ran on; with a command thread it can't be the one
    // running the test.
    EXPECT_NE(std::this_thread::get_id(), threads.front());
    EXPECT_EQ(200u, manager->GetNumCommandsExecuted());

    // Update queues the solve as one more command, so the flush after it also waits for the solve.
    // By then the manager is ready for the next one, which IsUpdateLimited shows.
    manager->Update();
    manager->FlushCommands();
    EXPECT_EQ(1u, manager->GetNumSolves());
    EXPECT_FALSE(manager->IsUpdateLimited());

    // Stopping closes the queue for good: the command after it is refused, not kept for later.
    manager->StopWorking();
    EXPECT_FALSE(manager->EnqueueCommand([] {}));
    manager->Release();
    // Without systems the solve's stages are empty and wake no worker.
    EXPECT_EQ((std::vector<std::string>{"init", "shutdown", "release"}), groupCalls);
}

// The command thread was started so that a refusal (under a low address-space limit) threw where
// nothing caught it, and the player aborted while its first scene loaded.
TEST(GIKitUpdateManager, WithoutItsCommandThreadTheHostThreadRunsEveryCommandInOrder)
{
    LogCapture log;
    std::vector<std::string> groupCalls;
    // Makes the next thread start fail, which is the one in the manager's constructor. The count
    // of pending refusals is back at 0 afterwards, which proves the constructor tried to start a
    // thread and used the refusal up.
    RefuseNextThreadStartsForTests(1);
    auto* manager =
        new Enlighten::MultithreadCpuUpdateManager(PropertiesWith(new InlineThreadGroup(2, groupCalls)), nullptr);
    EXPECT_EQ(0, GetPendingThreadStartRefusalsForTests());
    EXPECT_FALSE(manager->HasCommandThread());
    // Only the first line is compared, as the captured text may go on after the line break.
    const std::string text = log.Text();
    EXPECT_EQ("Could not create thread 'EnlightenUpdate': Resource temporarily unavailable (11)",
              text.substr(0, text.find('\n')));
    // The group is set up before the first command, as the command thread would have done.
    EXPECT_EQ((std::vector<std::string>{"init"}), groupCalls);

    std::vector<int> order;
    std::vector<std::thread::id> threads;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(manager->EnqueueCommand(
            [&, i]
            {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
                // Queued from inside a command: runs before the next one the host queues.
                if (i == 1)
                    manager->EnqueueCommand([&order] { order.push_back(10); });
            }));
    manager->FlushCommands();
    // Command 1 pushes 1 and then queues the command that pushes 10. That one runs at once, inside
    // command 1, and so comes before 2, which the host has not queued yet.
    EXPECT_EQ((std::vector<int>{0, 1, 10, 2}), order);
    for (const std::thread::id& thread : threads)
        EXPECT_EQ(std::this_thread::get_id(), thread);
    // Three commands from the loop and the one queued from inside command 1.
    EXPECT_EQ(4u, manager->GetNumCommandsExecuted());

    // A solve is over when Update returns; the next one is not held back.
    manager->Update();
    EXPECT_EQ(1u, manager->GetNumSolves());
    EXPECT_FALSE(manager->IsUpdateLimited());
    manager->Update();
    EXPECT_EQ(2u, manager->GetNumSolves());

    manager->StopWorking();
    EXPECT_FALSE(manager->EnqueueCommand([] {}));
    // A second stop must change nothing. The list of group calls below still holds a single
    // shutdown, though the destructor stops the manager once more.
    manager->StopWorking();
    manager->Release();
    EXPECT_EQ((std::vector<std::string>{"init", "shutdown", "release"}), groupCalls);
    EXPECT_EQ(1u, log.Count());
}

TEST(GIKitUpdateManager, AnUpdateWhileASolveRunsQueuesNothingAndIsLimited)
{
    std::vector<std::string> groupCalls;
    Enlighten::MultithreadCpuUpdateManager manager(PropertiesWith(new InlineThreadGroup(1, groupCalls)), nullptr);
    std::mutex gate;
    // The test holds the gate, so the first command blocks the command thread on it and the solve
    // queued behind it can't start until the unlock.
    gate.lock();
    manager.EnqueueCommand([&gate] { std::lock_guard<std::mutex> wait(gate); });
    manager.Update();
    EXPECT_TRUE(manager.IsUpdateLimited());
    // Comes while the first solve is still queued, so it adds no command. That leaves 1 solve and
    // 2 commands at the end: the gate and the one solve.
    manager.Update();
    gate.unlock();
    manager.FlushCommands();
    EXPECT_FALSE(manager.IsUpdateLimited());
    EXPECT_EQ(1u, manager.GetNumSolves());
    EXPECT_EQ(2u, manager.GetNumCommandsExecuted());
}

TEST(GIKitUpdateManager, WorkerPropertiesAndCountersArriveInOrderWithOtherCommands)
{
    std::vector<std::string> groupCalls;
    Enlighten::MultithreadCpuUpdateManager manager(PropertiesWith(new InlineThreadGroup(1, groupCalls)), nullptr);
    Enlighten::UpdateManagerWorkerProperties properties;
    properties.m_IndirectOutputScale = 2.0F;
    manager.EnqueueSetAllUpdateCounters(5);
    manager.EnqueueSetWorkerProperties(properties);
    float seen = 0.0F;
    int32_t counter = 0;
    // Reads both values from inside the queue. It has to see the 5 and the 2.0 queued before it,
    // but not the -1 queued after it, which shows up only after the flush.
    manager.EnqueueCommand(
        [&]
        {
            seen = manager.GetWorkerProperties().m_IndirectOutputScale;
            counter = manager.GetAllUpdateCounters();
        });
    manager.EnqueueSetAllUpdateCounters(-1);
    manager.FlushCommands();
    EXPECT_EQ(2.0F, seen);
    EXPECT_EQ(5, counter);
    EXPECT_EQ(-1, manager.GetAllUpdateCounters());
}

TEST(GIKitMemory, AlignedBlocksGoThroughTheInstalledAllocator)
{
    // Counts the calls and passes them on to the base allocator, so the blocks are real and their
    // alignment can be checked.
    struct CountingAllocator : Geo::AnsiAllocator
    {
        void* MallocAligned(size_t size, size_t alignment, const char* description) override
        {
            ++allocations;
            return Geo::AnsiAllocator::MallocAligned(size, alignment, description);
        }
        void FreeAligned(void* pointer, const char* description) override
        {
            ++frees;
            Geo::AnsiAllocator::FreeAligned(pointer, description);
        }
        int allocations = 0;
        int frees = 0;
    } allocator;
    Geo::SetMemoryAllocator(&allocator);
    void* block = Geo::AlignedMalloc(100, 64, "test");
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 64);
    Geo::AlignedFree(block, "test");
    // Freeing null must not reach the allocator: the count of frees below stays at 1.
    Geo::AlignedFree(nullptr, "test");
    // Uninstalled before the checks, as the allocator is a local and must not be reachable once
    // the test returns.
    Geo::SetMemoryAllocator(nullptr);
    EXPECT_EQ(1, allocator.allocations);
    EXPECT_EQ(1, allocator.frees);
}

TEST(GIKitKeyValueArray, KeysStayInGuidOrderAndTheInsertIndexIsTheFirstKeyNotBelow)
{
    Geo::GeoKeyValueArray<Geo::GeoGuid, int> array;
    // Inserted out of order on purpose. Sorted by the first number and then the second, they stand
    // as (1,9), (2,0), (2,5), (2^63,0), which gives the values 1, 0, 2, 3 below. The top-bit guid
    // comes last only if the comparison is unsigned.
    const Geo::GeoGuid guids[] = {Geo::GeoGuid::Create(2, 0), Geo::GeoGuid::Create(1, 9), Geo::GeoGuid::Create(2, 5),
                                  Geo::GeoGuid::Create(1ULL << 63, 0)};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(array.Insert(guids[i], i));
    EXPECT_FALSE(array.Insert(guids[0], 7)) << "a guid is held once";
    ASSERT_EQ(4, array.GetSize());
    EXPECT_EQ((std::vector<int>{1, 0, 2, 3}), std::vector<int>(array.begin(), array.end()));
    // For a key that is held, both numbers are its index. For one that is not, found is -1 and
    // insertAt is where it would go: (1,10) falls between (1,9) and (2,0), so 1, and the largest
    // guid gets 4, one past the end.
    const struct
    {
        Geo::GeoGuid guid;
        int insertAt, found;
    } cases[] = {{Geo::GeoGuid::Create(0, 0), 0, -1},        {Geo::GeoGuid::Create(1, 9), 0, 0},
                 {Geo::GeoGuid::Create(1, 10), 1, -1},       {Geo::GeoGuid::Create(2, 0), 1, 1},
                 {Geo::GeoGuid::Create(2, 1), 2, -1},        {Geo::GeoGuid::Create(1ULL << 63, 0), 3, 3},
                 {Geo::GeoGuid::Create(~0ULL, ~0ULL), 4, -1}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.insertAt, array.FindIndexToInsert(c.guid)) << c.guid.A << "/" << c.guid.B;
        EXPECT_EQ(c.found, array.Find(c.guid)) << c.guid.A << "/" << c.guid.B;
    }
    // Takes out (2,0). The entry behind it, (2,5), moves from index 2 to 1, and lookups must
    // follow.
    array.RemoveAt(1);
    EXPECT_EQ(-1, array.Find(guids[0]));
    EXPECT_EQ(1, array.Find(guids[2]));
}

TEST(GIKitUpdateManager, ASetParameterCommandReachesOnlyTheObjectOfItsGuidInOrderWithOtherCommands)
{
    std::vector<std::string> groupCalls;
    auto* manager =
        new Enlighten::MultithreadCpuUpdateManager(PropertiesWith(new InlineThreadGroup(1, groupCalls)), nullptr);
    Enlighten::RadProbeSetCore cores[3];
    const std::array<float, 4> position = {0, 0, 0, 1};
    float output[Enlighten::kProbeShFloats] = {};
    Enlighten::CpuProbeSet* sets[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        // The guids run 3, 2, 1, so the order of adding is the reverse of the key order and a
        // lookup by position would hit the wrong set.
        cores[i].m_Guid = Geo::GeoGuid::Create(uint64_t(3 - i), 0);
        cores[i].m_NumProbes = 1;
        Enlighten::CpuProbeSet* probes =
            manager->AllocateProbeSet(cores[i], false, &position, Enlighten::kProbeShCoefficients, output);
        ASSERT_NE(nullptr, probes);
        sets[i] = probes;
        ASSERT_TRUE(manager->EnqueueAddProbeSet(probes));
    }
    const Geo::GeoGuid environment = Geo::GeoGuid::Create(77, 1);
    manager->EnqueueSetObjectParameter(cores[1].m_Guid, &Enlighten::CpuProbeSet::SetEmissiveEnvironment, environment);
    // No object has this guid; the command must do nothing, and the other sets must stay as they
    // were.
    manager->EnqueueSetObjectParameter(Geo::GeoGuid::Create(9, 9), &Enlighten::CpuProbeSet::SetEmissiveEnvironment,
                                       environment);
    manager->EnqueueRemoveProbeSet(cores[0].m_Guid, 0);
    // After the removal: the set is gone, so this one does nothing.
    manager->EnqueueSetObjectParameter(cores[0].m_Guid, &Enlighten::CpuProbeSet::SetEmissiveEnvironment, environment);
    manager->FlushCommands();
    EXPECT_EQ(2, manager->GetNumProbeSets());
    EXPECT_FALSE(manager->HasProbeSet(cores[0].m_Guid));
    EXPECT_TRUE(manager->HasProbeSet(cores[1].m_Guid));
    EXPECT_TRUE(manager->HasProbeSet(cores[2].m_Guid));
    // The sets belong to the manager by now; reading through the kept pointers works because sets
    // 1 and 2 are still in its table. Set 0 was released by the removal and is not touched again.
    EXPECT_EQ(environment, sets[1]->GetEmissiveEnvironment());
    EXPECT_EQ(Geo::GeoGuid(), sets[2]->GetEmissiveEnvironment());
    manager->StopWorking();
    manager->Release();
}

namespace
{
// Notes every light update the kit runs, in order, with the thread it ran on.
class RecordingLightsManager : public Enlighten::MultithreadCpuUpdateManager
{
public:
    using MultithreadCpuUpdateManager::MultithreadCpuUpdateManager;
    // Notes the light and then calls the base method, so the light is still stored and
    // GetNumLights can be checked at the end.
    void UpdateLight(const Enlighten::UpdateLightInfo& info) override
    {
        // The cast holds because the test queues nothing but point lights. The red channel carries
        // the loop index, which a float holds exactly at this size.
        const auto* point = static_cast<const Enlighten::PointLight*>(info.m_Light);
        events.push_back("light " + std::to_string(info.m_Guid.A) + " " + std::to_string(int(point->m_Colour.x)));
        threads.push_back(std::this_thread::get_id());
        MultithreadCpuUpdateManager::UpdateLight(info);
    }
    // Command thread only, read by the test after a flush.
    std::vector<std::string> events;
    std::vector<std::thread::id> threads;
};
} // namespace

TEST(GIKitUpdateManager, LightsBeyondTheCommandRingsRoomWaitForTheCommandThreadAndRunInOrderWithOtherCommands)
{
    std::vector<std::string> groupCalls;
    auto* manager = new RecordingLightsManager(PropertiesWith(new InlineThreadGroup(1, groupCalls)), nullptr);
    ASSERT_TRUE(manager->HasCommandThread());
    ASSERT_TRUE(manager->IsWorkerThreadRunning());
    // The command thread is held by a command until the host has filled the ring.
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool open = false;
    // Waits on the command thread until open is set. Until then nothing behind it runs and no room
    // in the ring is given back.
    ASSERT_TRUE(manager->EnqueueCommand(
        [&]
        {
            std::unique_lock<std::mutex> lock(gateMutex);
            gateChanged.wait(lock, [&] { return open; });
        }));

    // A few hundred light commands fill the ring; a host queueing 1,000 must wait for the command thread.
    constexpr int kLights = 1000;
    std::vector<std::string> expected;
    // The order the host queues in. For i = 99 this gives "light 2 99", as 99 % 7 + 1 is 2,
    // followed by "marker 99".
    for (int i = 0; i < kLights; ++i)
    {
        expected.push_back("light " + std::to_string(i % 7 + 1) + " " + std::to_string(i));
        if (i % 100 == 99)
            expected.push_back("marker " + std::to_string(i));
    }
    int refused = 0;
    const std::thread::id testThread = std::this_thread::get_id();
    // Queues from a thread of its own, as it is going to block on the full ring while the test
    // thread has to stay free to open the gate.
    std::thread host(
        [&]
        {
            for (int i = 0; i < kLights; ++i)
            {
                Enlighten::PointLight light;
                light.m_Colour = Geo::v128{float(i), 1.0F, 1.0F, 1.0F};
                light.m_Range = 10.0F;
                const Geo::GeoGuid guid = Geo::GeoGuid::Create(uint64_t(i % 7 + 1), 1);
                if (!manager->EnqueueUpdateLight(
                        Enlighten::UpdateLightCommandGeneric<Enlighten::PointLight>(light, guid, false)))
                    ++refused;
                // Markers go through the plain queue and lights through the ring, so matching the
                // expected list shows that the two paths keep one common order.
                if (i % 100 == 99)
                    manager->EnqueueCommand([manager, i] { manager->events.push_back("marker " + std::to_string(i)); });
            }
            manager->FlushCommands();
        });
    // Holds the gate shut until the host has met a full ring at least once, or 60 seconds have
    // passed.
    const bool hostWaited = manager->GetCommandRing().WaitForFullWaits(1, std::chrono::milliseconds(60000));
    {
        // The gate opens even if the wait timed out; otherwise the join below would never return.
        std::lock_guard<std::mutex> lock(gateMutex);
        open = true;
    }
    gateChanged.notify_all();
    // Joined before the assertion below, which may leave the test: destroying a thread that is
    // still joinable ends the whole process.
    host.join();
    ASSERT_TRUE(hostWaited) << "the host never found the ring full";
    EXPECT_EQ(0, refused);
    EXPECT_EQ(expected, manager->events);
    for (const std::thread::id& thread : manager->threads)
        ASSERT_NE(testThread, thread);
    EXPECT_EQ(7, manager->GetNumLights()) << "one light a guid, its record replaced";
    // Each queued light gave its room back once it was read.
    EXPECT_EQ(0u, manager->GetCommandRing().GetUsedBytes());

    manager->StopWorking();
    EXPECT_FALSE(manager->IsWorkerThreadRunning());
    EXPECT_FALSE(manager->EnqueueUpdateLight(Enlighten::UpdateLightCommandGeneric<Enlighten::PointLight>(
        Enlighten::PointLight{}, Geo::GeoGuid::Create(9, 1), false)));
    // 1,000 lights and 10 markers make 1,010 events; the light refused after the stop added none.
    EXPECT_EQ(size_t(kLights + kLights / 100), manager->events.size());
    manager->Release();
}

// Each round queues to a command thread that has run everything before and gone back to wait on
// its empty queue: the one command must wake it, and a command queued behind it in the same round
// must not be dropped or run before it.
TEST(GIKitUpdateManager, ACommandQueuedToTheWaitingCommandThreadWakesItRoundAfterRoundInOrder)
{
    std::vector<std::string> groupCalls;
    auto* manager =
        new Enlighten::MultithreadCpuUpdateManager(PropertiesWith(new InlineThreadGroup(1, groupCalls)), nullptr);
    ASSERT_TRUE(manager->HasCommandThread());
    std::mutex mutex;
    std::condition_variable ran;
    std::vector<int> order;
    constexpr int kRounds = 500;
    for (int round = 0; round < kRounds; ++round)
    {
        const int commands = 1 + round % 3;
        // Rounds queue 1, 2 or 3 commands in turn. Values step by 4 a round, so they never repeat
        // and always rise: round 2 gives 8, 9 and 10, and round 3 starts at 12.
        for (int c = 0; c < commands; ++c)
            ASSERT_TRUE(manager->EnqueueCommand(
                [&, value = round * 4 + c]
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    order.push_back(value);
                    ran.notify_all();
                }));
        // Waits on what the commands did, not on FlushCommands, so a command thread left asleep
        // shows as a time-out here.
        std::unique_lock<std::mutex> lock(mutex);
        // Waits for the last value of the round, which alone would not reveal a lost or swapped
        // command before it; the comparison with the full list at the end does.
        ASSERT_TRUE(ran.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return !order.empty() && order.back() == round * 4 + commands - 1; }))
            << "round " << round << " was never run";
    }
    manager->FlushCommands();
    std::vector<int> expected;
    for (int round = 0; round < kRounds; ++round)
        for (int c = 0; c < 1 + round % 3; ++c)
            expected.push_back(round * 4 + c);
    EXPECT_EQ(expected, order);
    // Released without StopWorking, as the destructor stops the command thread itself.
    manager->Release();
}
