// The real-time GI manager over the kit: its workers and update manager, scene values, busy and
// synchronous frames, convergence, the initializer and the thread group.
#include "Runtime/GI/Tests/GIRuntimeTest.h"

namespace gitests
{
TEST_F(GIRuntimeTest, WorkerThreadCountFollowsProcessorsAndCPUUsage)
{
    struct Case
    {
        int processors;
        int usage;
        int threads;
    };
    const Case cases[] = {{8, 25, 2}, {8, 100, 8}, {8, 0, 1}, {8, 150, 8}, {3, 50, 1}, {1, 25, 1}, {8, -10, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.processors << " processors at " << c.usage << "%");
        systeminfo::SetProcessorCountOverride(c.processors);
        EnlightenRuntimeManager manager;
        m_Settings->SetRuntimeCPUUsage(c.usage);
        EXPECT_EQ(c.threads, manager.ComputeWorkerThreadCount());
    }
}

TEST_F(GIRuntimeTest, TheUpdateManagerRunsItsWorkersAndIsRebuiltOnceWhenTheCPUUsageChanges)
{
    systeminfo::SetProcessorCountOverride(8);
    EnableRealtimeGI(25);
    {
        EnlightenRuntimeManager manager;
        // The processor count is read once, when the manager is made.
        systeminfo::SetProcessorCountOverride(3);
        ASSERT_NE(nullptr, manager.GetUpdateManager());
        Frame(manager);
        EXPECT_EQ(2, manager.GetNumWorkerThreads());
        EXPECT_EQ(2, CountThreadsNamedWhenSettled(kWorkerName, 2));
        EXPECT_EQ(1, CountOf(m_Log.Text(), "Setting up 2 worker threads for Enlighten.\n"));
        EXPECT_EQ(2, CountOf(m_Log.Text(), " -> priority: 1 \n"));
        EXPECT_EQ(1u, manager.PeekUpdateManager()->GetNumSolves());

        m_Settings->SetRuntimeCPUUsage(100);
        Frame(manager);
        Frame(manager);
        EXPECT_EQ(8, manager.GetNumWorkerThreads());
        EXPECT_EQ(8, CountThreadsNamedWhenSettled(kWorkerName, 8));
        EXPECT_EQ(1, CountOf(m_Log.Text(), "Setting up 8 worker threads for Enlighten.\n"));
        EXPECT_EQ(2u, manager.PeekUpdateManager()->GetNumSolves());
    }
    EXPECT_EQ(0, CountThreadsNamedWhenSettled(kWorkerName, 0));
}

TEST_F(GIRuntimeTest, UpdateDoesNothingWhileRealtimeGIIsOffOrThereIsNoUpdateManager)
{
    EnlightenRuntimeManager manager;
    EnableRealtimeGI(25);
    manager.Update();
    EXPECT_EQ(0u, manager.GetUpdateCount());
    EXPECT_EQ(nullptr, manager.PeekUpdateManager());

    ASSERT_NE(nullptr, manager.GetUpdateManager());
    GetGISettings().m_EnableRealtimeLightmaps = false;
    Frame(manager);
    EXPECT_EQ(0u, manager.GetUpdateCount());
    EXPECT_EQ(0u, manager.PeekUpdateManager()->GetNumSolves());
    manager.SetIsBakingLightmaps(true);
    Frame(manager);
    EXPECT_EQ(1u, manager.GetUpdateCount());
    EXPECT_EQ(1u, manager.PeekUpdateManager()->GetNumSolves());
}

TEST_F(GIRuntimeTest, SceneValuesReachTheKitAsWorkerPropertiesOnlyWhenTheyChange)
{
    EnableRealtimeGI(25);
    EnlightenRuntimeManager manager;
    // Before the engine configures them: the kit's construction values.
    const Enlighten::UpdateManagerWorkerProperties& initial = manager.GetWorkerProperties();
    EXPECT_EQ(1, initial.m_Version);
    EXPECT_EQ(0.9F, initial.m_BounceScale);
    EXPECT_EQ(0.0625F, initial.m_ProbeCoherenceThreshold);

    HLRTManager* kit = manager.GetUpdateManager();
    ASSERT_NE(nullptr, kit);
    kit->FlushCommands();
    const Enlighten::UpdateManagerWorkerProperties first = kit->GetWorkerProperties();
    EXPECT_EQ(2, first.m_Version);
    EXPECT_EQ(1.0F, first.m_IndirectOutputScale);
    EXPECT_EQ(1.0F, first.m_BounceScale);
    EXPECT_EQ(1.0F, first.m_TemporalCoherenceThreshold);
    EXPECT_EQ(0.2F, first.m_ProbeCoherenceThreshold);
    EXPECT_EQ(1.0F, first.m_EnvironmentScale);
    EXPECT_EQ(0.0F, first.m_MinimumSolveInterval);
    EXPECT_EQ((std::vector<int>{0, 0, 1, 1, 1, 0}), std::vector<int>(first.m_Flags, first.m_Flags + 6));
    EXPECT_EQ(-1, kit->GetAllUpdateCounters());

    // Commands of one frame: the solve, and two more when the properties changed.
    struct Case
    {
        const char* what;
        float indirectScale;
        uint64_t commands;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{"unchanged", 1.0F, 1},
                          {"scale 2", 2.0F, 3},
                          {"scale 2 again", 2.0F, 1},
                          {"NaN", nan, 3},
                          {"NaN again", nan, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        GetGISettings().m_IndirectOutputScale = c.indirectScale;
        const uint64_t before = kit->GetNumCommandsExecuted();
        Frame(manager);
        EXPECT_EQ(c.commands, kit->GetNumCommandsExecuted() - before);
        const float arrived = kit->GetWorkerProperties().m_IndirectOutputScale;
        EXPECT_TRUE(arrived == c.indirectScale || (std::isnan(arrived) && std::isnan(c.indirectScale)));
    }
}

TEST_F(GIRuntimeTest, ABusyKitSkipsTheFrameUnlessSynchronous)
{
    EnableRealtimeGI(25);
    EnlightenRuntimeManager manager;
    HLRTManager* kit = manager.GetUpdateManager();
    ASSERT_NE(nullptr, kit);
    std::mutex gate;
    gate.lock();
    kit->EnqueueCommand([&gate] { std::lock_guard<std::mutex> wait(gate); });
    manager.Update();
    ASSERT_TRUE(kit->IsUpdateLimited());
    manager.Update();
    EXPECT_EQ(1u, manager.GetUpdateCount());
    manager.SetSynchronousMode(true);
    gate.unlock();
    manager.Update();
    EXPECT_EQ(2u, manager.GetUpdateCount());
}

TEST_F(GIRuntimeTest, SynchronousModeWithNoSystemsMakesOneFinishedKitUpdatePerFrame)
{
    EnableRealtimeGI(25);
    EnlightenRuntimeManager manager;
    HLRTManager* kit = manager.GetUpdateManager();
    ASSERT_NE(nullptr, kit);
    manager.SetSynchronousMode(true);
    for (uint64_t frame = 1; frame <= 3; ++frame)
    {
        manager.Update();
        EXPECT_EQ(frame, manager.GetUpdateCount());
        EXPECT_EQ(frame, kit->GetNumSolves());
    }
    EXPECT_TRUE(manager.IsConverged());
    EXPECT_EQ(97, manager.GetEnlightenVersion());
}

TEST_F(GIRuntimeTest, SynchronousModeLightsEverySystemWithinTheFrame)
{
    EnableRealtimeGI(100);
    systeminfo::SetProcessorCountOverride(3);
    // The kit reads the systems' data and writes their images until the manager is gone.
    std::vector<std::unique_ptr<LitSystem>> systems;
    EnlightenRuntimeManager manager;
    HLRTManager* kit = manager.GetUpdateManager();
    ASSERT_NE(nullptr, kit);
    for (uint64_t id = 1; id <= 3; ++id)
    {
        systems.push_back(std::make_unique<LitSystem>(id));
        systems.back()->AddTo(*kit);
    }
    // Lit once; then nothing changes, so a solve writes only what a counter asks for. The images are
    // wiped to see what the synchronous frame writes.
    manager.Update();
    kit->FlushCommands();
    kit->EnqueueSetAllUpdateCounters(0);
    kit->FlushCommands();
    for (const std::unique_ptr<LitSystem>& system : systems)
        std::fill(std::begin(system->image), std::end(system->image), uint8_t(0));
    manager.SetSynchronousMode(true);
    manager.Update();
    int counters = 0;
    kit->ForEachSystem([&counters](Enlighten::CpuSystem& system) { counters += system.GetUpdateCounter(); });
    EXPECT_EQ(0, counters);
    for (const std::unique_ptr<LitSystem>& system : systems)
    {
        EXPECT_NEAR(1.0F, Enlighten::DecodeRgbm(system->image, Enlighten::kRgbmRange)[1], 1.0F / 255.0F);
        EXPECT_NEAR(0.5F * manager.GetWorkerProperties().m_BounceScale,
                    Enlighten::DecodeRgbm(system->image + 4, Enlighten::kRgbmRange)[1], 1.0F / 255.0F);
    }
}

// The kit's command thread, refused under a low address-space limit, ended the player while its
// first scene loaded; refused workers were each asked for and logged.
TEST_F(GIRuntimeTest, WithItsThreadsRefusedTheKitLightsTheSystemsWithinTheFrameAsItDoesWithThem)
{
    EnableRealtimeGI(100);
    systeminfo::SetProcessorCountOverride(3);
    struct Case
    {
        const char* name;
        int allowed; // thread starts that go ahead before the system refuses
        bool commandThread;
        int workers;
        int refusals; // logged: the kit and the group each ask once
    };
    const Case cases[] = {{"every thread", 100, true, 3, 0},
                          {"the workers refused", 1, true, 0, 1},
                          {"the command thread refused", 0, false, 0, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Log.Clear();
        std::vector<std::unique_ptr<LitSystem>> systems;
        EnlightenRuntimeManager manager;
        RefuseNextThreadStartsForTests(100, c.allowed);
        HLRTManager* kit = manager.GetUpdateManager();
        ASSERT_NE(nullptr, kit);
        // The command thread starts the workers before it runs the first command.
        kit->FlushCommands();
        RefuseNextThreadStartsForTests(0);
        EXPECT_EQ(c.commandThread, kit->HasCommandThread());
        EXPECT_EQ(c.workers, CountThreadsNamedWhenSettled(kWorkerName, c.workers));
        // A system that refused a thread is not asked for the next worker.
        EXPECT_EQ(c.refusals, CountOf(m_Log.Text(), "Could not create thread '")) << m_Log.Text();
        for (uint64_t id = 1; id <= 3; ++id)
        {
            systems.push_back(std::make_unique<LitSystem>(id));
            systems.back()->AddTo(*kit);
        }
        manager.SetSynchronousMode(true);
        manager.Update();
        EXPECT_EQ(1u, kit->GetNumSolves());
        for (const std::unique_ptr<LitSystem>& system : systems)
        {
            EXPECT_NEAR(1.0F, Enlighten::DecodeRgbm(system->image, Enlighten::kRgbmRange)[1], 1.0F / 255.0F);
            EXPECT_NEAR(0.5F * manager.GetWorkerProperties().m_BounceScale,
                        Enlighten::DecodeRgbm(system->image + 4, Enlighten::kRgbmRange)[1], 1.0F / 255.0F);
        }
    }
    EXPECT_EQ(0, CountThreadsNamedWhenSettled(kWorkerName, 0));
}

TEST_F(GIRuntimeTest, LightingNotYetSolvedHoldsConvergenceBackUntilTheKitHasSolvedIt)
{
    EnableRealtimeGI(25);
    LitSystem system(5);
    EnlightenRuntimeManager manager;
    HLRTManager* kit = manager.GetUpdateManager();
    ASSERT_NE(nullptr, kit);
    system.AddTo(*kit);
    kit->FlushCommands();
    EXPECT_TRUE(manager.IsConverged());
    kit->EnqueueSetInputLighting(system.core.m_Guid, {{0, 0, 0}, {1, 0, 0}});
    kit->FlushCommands();
    EXPECT_FALSE(manager.IsConverged());
    manager.UpdateUntilLightingHasConverged();
    EXPECT_TRUE(manager.IsConverged());
    EXPECT_FALSE(manager.GetSynchronousMode());
    // Patch 1's own light plus the bounce of patch 0's emission.
    EXPECT_NEAR(1.0F + 0.5F * manager.GetWorkerProperties().m_BounceScale,
                Enlighten::DecodeRgbm(system.image + 4, Enlighten::kRgbmRange)[0], 1.0F / 255.0F);
}

// Waiting for convergence never returned while real-time GI was off or no update manager existed:
// no update could change anything, and the loop asked again for ever. Here the lighting of a system
// waits for a solve that GI being off never lets happen.
TEST_F(GIRuntimeTest, WaitingForConvergenceReturnsWhenGIIsOffWithLightingStillUnsolved)
{
    EnableRealtimeGI(25);
    LitSystem system(6);
    EnlightenRuntimeManager manager;
    HLRTManager* kit = manager.GetUpdateManager();
    ASSERT_NE(nullptr, kit);
    system.AddTo(*kit);
    kit->EnqueueSetInputLighting(system.core.m_Guid, {{1, 1, 1}, {0, 0, 0}});
    kit->FlushCommands();
    GetGISettings().m_EnableRealtimeLightmaps = false;
    ASSERT_FALSE(manager.IsConverged());
    manager.UpdateUntilLightingHasConverged();
    EXPECT_EQ(0u, manager.GetUpdateCount());
    EXPECT_FALSE(manager.IsConverged());
    EXPECT_FALSE(manager.GetSynchronousMode());
}

// Waiting for convergence never returned while real-time GI was off or no update manager existed:
// no update could change anything, and the loop asked again for ever.
TEST_F(GIRuntimeTest, WaitingForConvergenceReturnsWhenNoKitUpdateCanBeMade)
{
    EnlightenRuntimeManager manager;
    manager.UpdateUntilLightingHasConverged();
    EXPECT_EQ(0u, manager.GetUpdateCount());
    EXPECT_FALSE(manager.GetSynchronousMode());
}

TEST_F(GIInitializerTest, TheInitializerInstallsTheManagerAndCleanupAllObjectsTakesItDown)
{
    GetGISettings().m_EnableRealtimeLightmaps = true;
    ASSERT_EQ(nullptr, GetIEnlighten());
    const uint32_t registered = GlobalCallbacks::Get().beginCleanupAllObjects.GetNumRegistered();
    EnlightenRuntimeManager::InitializeClass(nullptr);
    ASSERT_TRUE(EnlightenRuntimeManager::IsAvailable());
    EnlightenRuntimeManager& manager = EnlightenRuntimeManager::Get();
    EXPECT_EQ(static_cast<IEnlighten*>(&manager), GetIEnlighten());
    // One entry for the process: an earlier runtime start in this process may have made it.
    const uint32_t withCleanup = GlobalCallbacks::Get().beginCleanupAllObjects.GetNumRegistered();
    EXPECT_TRUE(withCleanup == registered + 1 || (withCleanup == registered && registered > 0)) << registered;
    ASSERT_NE(nullptr, gPlayerLoopCallbacks.PostLateUpdateEnlightenRuntimeUpdate);

    manager.SyncRuntimeData(std::string());
    ASSERT_NE(nullptr, manager.PeekUpdateManager());
    gPlayerLoopCallbacks.PostLateUpdateEnlightenRuntimeUpdate();
    manager.PeekUpdateManager()->FlushCommands();
    EXPECT_EQ(1u, manager.GetUpdateCount());
    EXPECT_EQ(manager.GetNumWorkerThreads(), CountThreadsNamedWhenSettled(kWorkerName, manager.GetNumWorkerThreads()));

    // The clean-up leaves its entry (and the ones after it) in the list it runs from.
    static bool s_LaterEntryRan = false;
    s_LaterEntryRan = false;
    const auto later = [] { s_LaterEntryRan = true; };
    GlobalCallbacks::Get().beginCleanupAllObjects.Register(+later);
    GlobalCallbacks::Get().beginCleanupAllObjects.Invoke();
    GlobalCallbacks::Get().beginCleanupAllObjects.Unregister(+later);
    EXPECT_TRUE(s_LaterEntryRan);
    EXPECT_FALSE(EnlightenRuntimeManager::IsAvailable());
    EXPECT_EQ(nullptr, GetIEnlighten());
    EXPECT_EQ(nullptr, gPlayerLoopCallbacks.PostLateUpdateEnlightenRuntimeUpdate);
    EXPECT_EQ(0, CountThreadsNamedWhenSettled(kWorkerName, 0));

    // A second start registers no second clean-up.
    EnlightenRuntimeManager::InitializeClass(nullptr);
    EXPECT_EQ(withCleanup, GlobalCallbacks::Get().beginCleanupAllObjects.GetNumRegistered());
    EnlightenRuntimeManager::CleanupClass();
    EXPECT_FALSE(EnlightenRuntimeManager::IsAvailable());
}

struct GroupHarness
{
    explicit GroupHarness(int count) : group(HLRTThreadGroup::Create(count)), processors(size_t(count))
    {
        for (int i = 0; i < count; ++i)
        {
            processors[size_t(i)].m_Worker = &worker;
            processors[size_t(i)].m_ThreadIndex = i;
        }
    }
    ~GroupHarness() { group->Release(); }
    HLRTThreadGroup* group;
    Enlighten::MultithreadCpuWorkerCommon worker;
    std::vector<Enlighten::TaskProcessor> processors;
};

TEST_F(GIRuntimeTest, ThreadGroupRunsEveryTaskOnceOnItsWorkersAndStartsAgainAfterShutdown)
{
    for (int count : {1, 3})
    {
        SCOPED_TRACE(count);
        m_Log.Clear();
        GroupHarness harness(count);
        EXPECT_EQ(0, CountThreadsNamedWhenSettled(kWorkerName, 0));
        for (int start = 0; start < 2; ++start)
        {
            harness.group->Init();
            std::vector<std::atomic<int>> runs(500);
            std::atomic<int> offWorker{0};
            std::vector<Enlighten::MultithreadCpuWorkerCommon::Task> tasks;
            for (size_t i = 0; i < runs.size(); ++i)
                tasks.push_back(
                    [&runs, &offWorker, i](int)
                    {
                        char name[16] = {};
                        pthread_getname_np(pthread_self(), name, sizeof(name));
                        if (std::string(name) != kWorkerName)
                            ++offWorker;
                        ++runs[i];
                    });
            harness.worker.SetTasks(std::move(tasks));
            harness.group->Run(harness.processors.data(), "stage");
            for (std::atomic<int>& run : runs)
                EXPECT_EQ(1, run.load());
            EXPECT_EQ(0, offWorker.load());
            EXPECT_EQ(count, CountThreadsNamedWhenSettled(kWorkerName, count));
            harness.group->Shutdown();
            EXPECT_EQ(0, harness.group->GetNumRunningThreads());
        }
        EXPECT_EQ(2, CountOf(m_Log.Text(), "Setting up " + std::to_string(count) + " worker threads for Enlighten.\n"));
        EXPECT_EQ(0, CountThreadsNamedWhenSettled(kWorkerName, 0));
    }
}

// The kit released while a solve was queued to its workers, or while they waited for one, must wake
// and join every worker in bounded time; the texels must not depend on how many workers solved them.
TEST_F(GIRuntimeTest, TheTexelsDoNotDependOnTheWorkerCountAndReleasingTheKitMidSolveJoinsItsWorkers)
{
    std::vector<uint8_t> firstImages;
    for (int count : {1, 2, 8})
    {
        SCOPED_TRACE(count);
        Enlighten::UpdateManagerProperties properties;
        properties.m_IrradianceOutputFormat = Enlighten::OUTPUT_FORMAT_RGBM;
        properties.m_ThreadGroup = HLRTThreadGroup::Create(count);
        HLRTManager* kit = HLRTManager::Create(properties);
        ASSERT_NE(nullptr, kit);
        std::vector<std::unique_ptr<LitSystem>> systems;
        for (uint64_t id = 1; id <= 24; ++id)
        {
            systems.push_back(std::make_unique<LitSystem>(id));
            systems.back()->AddTo(*kit);
        }
        // One solve, then its texels handed over. The hand-over queues the next solve, which writes
        // into the same images: it is awaited before they are read.
        kit->Update();
        kit->FlushCommands();
        kit->Update();
        kit->FlushCommands();
        std::vector<uint8_t> images;
        for (const std::unique_ptr<LitSystem>& system : systems)
            images.insert(images.end(), std::begin(system->image), std::end(system->image));
        EXPECT_NE(std::vector<uint8_t>(images.size(), 0), images);
        if (firstImages.empty())
            firstImages = images;
        EXPECT_EQ(firstImages, images);
        EXPECT_EQ(count, CountThreadsNamedWhenSettled(kWorkerName, count));

        // Another solve queued, and the kit released from another thread at once.
        kit->EnqueueSetAllUpdateCounters(-1);
        kit->Update();
        std::mutex mutex;
        std::condition_variable releasedChanged;
        bool released = false;
        std::thread releaser(
            [&]
            {
                kit->Release();
                std::lock_guard<std::mutex> lock(mutex);
                released = true;
                releasedChanged.notify_all();
            });
        bool inTime = false;
        {
            std::unique_lock<std::mutex> lock(mutex);
            inTime = releasedChanged.wait_for(lock, std::chrono::seconds(20), [&] { return released; });
        }
        if (!inTime)
        {
            ADD_FAILURE() << "releasing the kit did not return";
            std::abort();
        }
        releaser.join();
        EXPECT_EQ(0, CountThreadsNamedWhenSettled(kWorkerName, 0));
    }
}

TEST_F(GIRuntimeTest, WithoutLightmapSettingsTheWorkersTakeAQuarterOfTheProcessorsAndUnitScales)
{
    systeminfo::SetProcessorCountOverride(8);
    m_Settings->SetRuntimeCPUUsage(100);
    m_Settings->GetGISettings().m_IndirectOutputScale = 3.0F;
    m_Settings->GetGISettings().m_BounceScale = 0.5F;
    RemoveLightmapSettings();
    EnlightenRuntimeManager manager;
    EXPECT_EQ(2, manager.ComputeWorkerThreadCount());
    // Such a game runs no real-time GI; the kit built on request still takes unit scales.
    EXPECT_FALSE(manager.IsRealtimeGIAllowed());
    ASSERT_NE(nullptr, manager.GetUpdateManager());
    manager.PeekUpdateManager()->FlushCommands();
    const Enlighten::UpdateManagerWorkerProperties& arrived = manager.PeekUpdateManager()->GetWorkerProperties();
    EXPECT_EQ(1.0F, arrived.m_IndirectOutputScale);
    EXPECT_EQ(1.0F, arrived.m_BounceScale);
    EXPECT_EQ(1.0F, arrived.m_TemporalCoherenceThreshold);
}
} // namespace gitests
