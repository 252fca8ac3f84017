#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Core/Jobs/Tests/JobTestSupport.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/SystemInfo/SystemInfo.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/EnlightenEnvironment.h"
#include "Runtime/GI/Enlighten/EnlightenLights.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/EnlightenHelpers.h"
#include "Runtime/GI/HLRTThreadGroup.h"
#include "Runtime/GI/HashFile.h"
#include "Runtime/GI/Tests/RefusingGIAllocator.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/SharedLightmapSettingsData.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/EnlightenSystemWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/SampleSceneAssets.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
using Guids = std::vector<Geo::GeoGuid>;

const char* const kWorkerName = "EnlightenWorker";

int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The scene's lightmap settings (made for the test and current while it runs) and the processor
// count as a test sets them, put back afterwards.
class GIRuntimeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Runtime.emplace();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        m_Settings = static_cast<LightmapSettings*>(
            Object::Produce(TypeOf<LightmapSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Settings);
        m_Settings->Reset();
        m_SavedSettings = GetManagerPtrFromContext(ManagerContext::kLightmapSettings);
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, m_Settings);
    }
    void TearDown() override
    {
        SetManagerPtrInContext(ManagerContext::kLightmapSettings, m_SavedSettings);
        if (m_Settings != nullptr)
            DestroySingleObject(m_Settings);
        // The runtime's start made the process's own manager; the player's CleanupAllObjects would
        // take it down, the runtime's clean-up alone does not.
        EnlightenRuntimeManager::CleanupClass();
        m_Runtime.reset();
        systeminfo::SetProcessorCountOverride(0);
    }
    void EnableRealtimeGI(int cpuUsage)
    {
        GetGISettings().m_EnableRealtimeLightmaps = true;
        m_Settings->SetRuntimeCPUUsage(cpuUsage);
    }
    // The scene has no lightmap settings until the test ends.
    void RemoveLightmapSettings() { SetManagerPtrInContext(ManagerContext::kLightmapSettings, nullptr); }
    // One frame, then every command it queued has run.
    static void Frame(EnlightenRuntimeManager& manager)
    {
        manager.Update();
        if (manager.PeekUpdateManager() != nullptr)
            manager.PeekUpdateManager()->FlushCommands();
    }

    // A system lit by its emissive patch, writing into its own 2 × 1 image, added to the kit.
    struct LitSystem
    {
        explicit LitSystem(uint64_t id) : core(MakeFacingPatchesSystem(Geo::GeoGuid::Create(id, 1), {1, 1, 1}, 1, 0.5F))
        {
        }
        void AddTo(HLRTManager& kit)
        {
            Enlighten::CpuSystem* system = kit.AllocateSystem(core);
            Enlighten::IGpuTexture* textures[2] = {
                TavloGPUTexture::Create(TavloGPUTextureUpdater::Create(Enlighten::TEXTURE_FORMAT_RGBM, 8, image, 2, 1,
                                                                       kLinearColorSpace, Enlighten::kRgbmRange,
                                                                       Enlighten::ENLIGHTEN_OUTPUT_IRRADIANCE)),
                nullptr};
            system->SetSystemSolutionSpace(
                kit.AllocateSystemSolutionSpace(core, textures, Enlighten::OUTPUT_FORMAT_RGBM));
            kit.EnqueueAddSystem(system);
        }
        Enlighten::RadSystemCore core;
        uint8_t image[8] = {};
    };

    LogCapture m_Log;
    LightmapSettings* m_Settings = nullptr;

private:
    std::optional<RuntimeStartupScope> m_Runtime;
    Object* m_SavedSettings = nullptr;
};

// The process's own manager, started and cleaned up by the test itself: nothing of the runtime is
// up, so the scene has no lightmap settings and the test switches real-time GI on in the settings
// used without them.
class GIInitializerTest : public testing::Test
{
protected:
    void SetUp() override { m_Saved = GetGISettings(); }
    void TearDown() override { GetGISettings() = m_Saved; }

private:
    GISettings m_Saved;
};
} // namespace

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
        EXPECT_EQ(2, CountThreadsNamed(kWorkerName));
        EXPECT_EQ(1, CountOf(m_Log.Text(), "Setting up 2 worker threads for Enlighten.\n"));
        EXPECT_EQ(2, CountOf(m_Log.Text(), " -> priority: 1 \n"));
        EXPECT_EQ(1u, manager.PeekUpdateManager()->GetNumSolves());

        m_Settings->SetRuntimeCPUUsage(100);
        Frame(manager);
        Frame(manager);
        EXPECT_EQ(8, manager.GetNumWorkerThreads());
        EXPECT_EQ(8, CountThreadsNamed(kWorkerName));
        EXPECT_EQ(1, CountOf(m_Log.Text(), "Setting up 8 worker threads for Enlighten.\n"));
        EXPECT_EQ(2u, manager.PeekUpdateManager()->GetNumSolves());
    }
    EXPECT_EQ(0, CountThreadsNamed(kWorkerName));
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
        EXPECT_EQ(c.workers, CountThreadsNamed(kWorkerName));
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
    EXPECT_EQ(0, CountThreadsNamed(kWorkerName));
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
    EXPECT_EQ(manager.GetNumWorkerThreads(), CountThreadsNamed(kWorkerName));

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
    EXPECT_EQ(0, CountThreadsNamed(kWorkerName));

    // A second start registers no second clean-up.
    EnlightenRuntimeManager::InitializeClass(nullptr);
    EXPECT_EQ(withCleanup, GlobalCallbacks::Get().beginCleanupAllObjects.GetNumRegistered());
    EnlightenRuntimeManager::CleanupClass();
    EXPECT_FALSE(EnlightenRuntimeManager::IsAvailable());
}

namespace
{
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
} // namespace

TEST_F(GIRuntimeTest, ThreadGroupRunsEveryTaskOnceOnItsWorkersAndStartsAgainAfterShutdown)
{
    for (int count : {1, 3})
    {
        SCOPED_TRACE(count);
        m_Log.Clear();
        GroupHarness harness(count);
        EXPECT_EQ(0, CountThreadsNamed(kWorkerName));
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
            EXPECT_EQ(count, CountThreadsNamed(kWorkerName));
            harness.group->Shutdown();
            EXPECT_EQ(0, harness.group->GetNumRunningThreads());
        }
        EXPECT_EQ(2, CountOf(m_Log.Text(), "Setting up " + std::to_string(count) + " worker threads for Enlighten.\n"));
        EXPECT_EQ(0, CountThreadsNamed(kWorkerName));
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
        // One solve, then its texels handed over.
        kit->Update();
        kit->FlushCommands();
        kit->Update();
        std::vector<uint8_t> images;
        for (const std::unique_ptr<LitSystem>& system : systems)
            images.insert(images.end(), std::begin(system->image), std::end(system->image));
        EXPECT_NE(std::vector<uint8_t>(images.size(), 0), images);
        if (firstImages.empty())
            firstImages = images;
        EXPECT_EQ(firstImages, images);
        EXPECT_EQ(count, CountThreadsNamed(kWorkerName));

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
        EXPECT_EQ(0, CountThreadsNamed(kWorkerName));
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

namespace
{
// The scene mapping's stored tables, filled by a test and read into a mapping through its stored
// form (the only way a mapping is filled while no scene merging exists).
struct TestSceneMapping
{
    std::vector<EnlightenRendererInformation> renderers;
    std::vector<EnlightenSystemInformation> systems;
    std::vector<Hash128> probesets;
    std::vector<EnlightenSystemAtlasInformation> atlases;
    std::vector<EnlightenTerrainChunksInformation> terrainChunks;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderers, "m_Renderers");
        transfer.Transfer(systems, "m_Systems");
        transfer.Transfer(probesets, "m_Probesets");
        transfer.Transfer(atlases, "m_SystemAtlases");
        transfer.Transfer(terrainChunks, "m_TerrainChunks");
    }
};

const int kAtlasSize = 8;
const Hash128 kAtlasHash(0xA7, 0x1A5);

// One atlas of kAtlasSize; the systems of the guids placed at the offsets.
EnlightenSceneMapping MakeMapping(const std::vector<std::pair<Geo::GeoGuid, std::pair<int, int>>>& placed)
{
    TestSceneMapping stored;
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = kAtlasSize;
    atlas.atlasHash = kAtlasHash;
    stored.atlases.push_back(atlas);
    for (const auto& [guid, offset] : placed)
    {
        EnlightenSystemInformation system;
        system.inputSystemHash = GuidToHash128(guid);
        system.atlasOffsetX = offset.first;
        system.atlasOffsetY = offset.second;
        stored.systems.push_back(system);
    }
    EnlightenSceneMapping mapping;
    const std::vector<uint8_t> bytes = TransferTest::Write(stored);
    EXPECT_TRUE(TransferTest::Read(mapping, bytes));
    return mapping;
}

// A lit 2 × 1 system (its emissive patch bouncing into the other) whose output goes where the
// manager's atlas puts it; null pointer: the kit has nowhere to write. Like every system it binds
// both its outputs, irradiance and directional (the kit writes only the first).
struct AtlasedLitSystem
{
    explicit AtlasedLitSystem(uint64_t id)
        : core(MakeFacingPatchesSystem(Geo::GeoGuid::Create(id, 1), {1, 1, 1}, 1, 0.5F))
    {
    }
    void* AddTo(HLRTManager& kit, EnlightenRuntimeManager& manager)
    {
        auto* system = static_cast<AtlasedSystem*>(kit.AllocateSystem(core));
        void* pointer = manager.GetSystemTexturePointer(core.m_Guid, *system, Enlighten::ENLIGHTEN_OUTPUT_IRRADIANCE);
        if (pointer != nullptr)
        {
            EXPECT_NE(nullptr,
                      manager.GetSystemTexturePointer(core.m_Guid, *system, Enlighten::ENLIGHTEN_OUTPUT_DIRECTIONAL));
        }
        Enlighten::IGpuTexture* textures[2] = {
            TavloGPUTexture::Create(TavloGPUTextureUpdater::Create(
                Enlighten::TEXTURE_FORMAT_RGBM, kAtlasSize * 4, pointer, 2, 1, kLinearColorSpace, Enlighten::kRgbmRange,
                Enlighten::ENLIGHTEN_OUTPUT_IRRADIANCE)),
            nullptr};
        system->SetSystemSolutionSpace(kit.AllocateSystemSolutionSpace(core, textures, Enlighten::OUTPUT_FORMAT_RGBM));
        kit.EnqueueAddSystem(system);
        return pointer;
    }
    Enlighten::RadSystemCore core;
};

Texture2D* AtlasTexture(const EnlightenRuntimeManager& manager)
{
    const auto it = manager.GetAtlases().find(kAtlasHash);
    if (it == manager.GetAtlases().end())
        return nullptr;
    return dynamic_pptr_cast<Texture2D>(Object::IDToPointer(it->second->m_IrradianceTexture));
}
} // namespace

TEST_F(GIRuntimeTest, TheKitLightsSystemsIntoTheirPlacesInTheAtlasTextureWhichTheFrameUploadsAndReleasesAfterUse)
{
    EnableRealtimeGI(25);
    EnlightenRuntimeManager manager;
    HLRTManager* kit = manager.GetUpdateManager();
    ASSERT_NE(nullptr, kit);
    AtlasedLitSystem first(1), second(2), reference(3);
    m_Settings->SetEnlightenSceneMapping(
        MakeMapping({{first.core.m_Guid, {0, 0}}, {second.core.m_Guid, {3, 5}}, {reference.core.m_Guid, {7, 7}}}));
    ASSERT_NE(nullptr, first.AddTo(*kit, manager));
    ASSERT_NE(nullptr, second.AddTo(*kit, manager));
    // Placed past the atlas's edge: the stored offset is refused and the kit gets no memory.
    EXPECT_EQ(nullptr, reference.AddTo(*kit, manager));
    ASSERT_EQ(1u, manager.GetAtlases().size());
    Texture2D* texture = AtlasTexture(manager);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(kAtlasSize, texture->GetDataWidth());
    EXPECT_EQ(4, manager.GetAtlases().at(kAtlasHash)->m_SystemUseCount.load());

    // The first frame's solve writes; the second hands the texels over and uploads them.
    manager.SetSynchronousMode(true);
    Frame(manager);
    Frame(manager);
    const DynamicOutputTextures& record = *manager.GetAtlases().at(kAtlasHash);
    EXPECT_EQ(0, record.m_NeedsUpload[kDynamicIrradiance].load());
    EXPECT_LE(1u, manager.GetOutputUpdateCount());
    const uint8_t* image = texture->GetRawImageData();
    ASSERT_NE(nullptr, image);
    const auto texel = [image](int x, int y)
    { return std::vector<uint8_t>(image + (y * kAtlasSize + x) * 4, image + (y * kAtlasSize + x) * 4 + 4); };
    const std::vector<uint8_t> emitter = texel(0, 0), receiver = texel(1, 0);
    EXPECT_NE(std::vector<uint8_t>(4, 0), emitter);
    EXPECT_NE(std::vector<uint8_t>(4, 0), receiver);
    EXPECT_NE(emitter, receiver);
    EXPECT_EQ(emitter, texel(3, 5));
    EXPECT_EQ(receiver, texel(4, 5));
    int lit = 0;
    for (int i = 0; i < kAtlasSize * kAtlasSize * 4; ++i)
        lit += image[i] != 0 ? 1 : 0;
    EXPECT_GE(16, lit) << "texels outside the two systems were written";

    // Both systems leave: the next frame releases the atlas and destroys its texture.
    const int textureID = texture->GetInstanceID();
    kit->EnqueueRemoveSystem(first.core.m_Guid, 0);
    kit->EnqueueRemoveSystem(second.core.m_Guid, 0);
    kit->FlushCommands();
    Frame(manager);
    EXPECT_TRUE(manager.GetAtlases().empty());
    EXPECT_EQ(nullptr, Object::IDToPointer(textureID));
    EXPECT_EQ(std::string::npos, m_Log.Text().find("Cannot release texture")) << m_Log.Text();
}

// Clear freed the atlases right after an update whose solve could still be writing into them, and
// while the kit's systems still held their atlas bindings.
TEST_F(GIRuntimeTest, ClearWaitsForTheSolveAndTheSystemsToLeaveBeforeItFreesTheAtlases)
{
    EnableRealtimeGI(25);
    EnlightenRuntimeManager manager;
    HLRTManager* kit = manager.GetUpdateManager();
    ASSERT_NE(nullptr, kit);
    AtlasedLitSystem system(1);
    m_Settings->SetEnlightenSceneMapping(MakeMapping({{system.core.m_Guid, {2, 2}}}));
    ASSERT_NE(nullptr, system.AddTo(*kit, manager));
    const int textureID = AtlasTexture(manager)->GetInstanceID();
    Frame(manager);
    manager.Update();
    manager.Clear();
    EXPECT_FALSE(kit->IsUpdateLimited());
    EXPECT_EQ(0u, kit->GetNumSystems());
    EXPECT_TRUE(manager.GetAtlases().empty());
    EXPECT_EQ(nullptr, Object::IDToPointer(textureID));
    EXPECT_EQ(std::string::npos, m_Log.Text().find("Cannot release texture")) << m_Log.Text();
}

namespace
{
// A system of the scene mapping: its kit guid (the input-system hash), the hash naming its files and
// its place in the atlas.
struct MappedSystem
{
    Geo::GeoGuid guid;
    Hash128 systemHash;
    int offsetX = 0;
    int offsetY = 0;
};

// The captured errors without the log's location suffix, those containing part only.
std::vector<std::string> MessagesWith(const LogCapture& log, const std::string& part)
{
    std::vector<std::string> messages;
    for (const LogCapture::Line& line : log.Lines())
    {
        const std::string message = line.text.substr(0, line.text.find("\n \n(Filename:"));
        if (line.type == kLogTypeError && message.find(part) != std::string::npos)
            messages.push_back(message);
    }
    return messages;
}

bool KitHasSystem(EnlightenRuntimeManager& manager, const Hash128& systemHash)
{
    if (manager.PeekUpdateManager() != nullptr)
        manager.PeekUpdateManager()->FlushCommands();
    return manager.HasSystem(systemHash);
}

EnlightenSceneMapping MakeMappingOfSystems(const std::vector<MappedSystem>& systems,
                                           const std::vector<Hash128>& probesets = {})
{
    TestSceneMapping stored;
    stored.probesets = probesets;
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = kAtlasSize;
    atlas.atlasHash = kAtlasHash;
    stored.atlases.push_back(atlas);
    for (const MappedSystem& mapped : systems)
    {
        EnlightenSystemInformation system;
        system.inputSystemHash = GuidToHash128(mapped.guid);
        system.radiositySystemHash = mapped.systemHash;
        system.atlasOffsetX = mapped.offsetX;
        system.atlasOffsetY = mapped.offsetY;
        stored.systems.push_back(system);
    }
    EnlightenSceneMapping mapping;
    EXPECT_TRUE(TransferTest::Read(mapping, TransferTest::Write(stored)));
    return mapping;
}
} // namespace

TEST_F(GIRuntimeTest, ASceneSyncBringsTheMappedSystemsFromTheGIFolderIntoTheKitWhichLightsTheirTexels)
{
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const MappedSystem lit{Geo::GeoGuid::Create(0x11, 1), Hash128(0x5151, 1), 2, 3};
    const MappedSystem missing{Geo::GeoGuid::Create(0x22, 1), Hash128(0x5252, 2), 5, 5};
    const Enlighten::RadSystemCore core = MakeFacingPatchesSystem(lit.guid, {2, 1, 0.5F}, 0.8F, 0.5F);
    ASSERT_TRUE(WriteEnlightenSystemFiles(folder.Path(), lit.systemHash, core));
    // Of the missing system only the input workspace is there: alone it is no system.
    ASSERT_TRUE(WriteEnlightenGIFile(folder.Path(), missing.systemHash, "iws.sse",
                                     WriteEnlightenInputWorkspace(MakeFacingPatchesInputWorkspace(missing.guid))));
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({lit, missing}));

    EnlightenRuntimeManager manager;
    manager.SyncRuntimeData(folder.Path());
    const std::string missingText = Hash128ToString(missing.systemHash);
    const std::vector<std::string> errors = {
        "Failed opening GI file: '" + GetRelativeHashFilePath(missing.systemHash, "vis") + "'.\n",
        "Failed opening GI file: '" + GetRelativeHashFilePath(missing.systemHash, "rsc.sse") + "'.\n",
        "Failed opening GI file: '" + GetRelativeHashFilePath(missing.systemHash, "caw") + "'.\n",
        "Failed loading Enlighten system data for hash: 0x" + missingText,
        "Error adding Enlighten system data: " + missingText + ". RadiosityData is missing."};
    EXPECT_EQ(errors, MessagesWith(m_Log, "")) << m_Log.Text();
    m_Log.Clear();
    EXPECT_TRUE(KitHasSystem(manager, lit.systemHash));
    EXPECT_FALSE(KitHasSystem(manager, missing.systemHash));
    EXPECT_EQ(lit.systemHash, manager.GetSystemHash(lit.guid));
    ASSERT_EQ(1u, manager.GetDataManager().GetSystemHashes().size());
    EXPECT_EQ(lit.systemHash, *manager.GetDataManager().GetSystemHashes().begin());
    EXPECT_EQ(1u, manager.GetDataManager().GetRecordCount()) << "the missing system's workspace was dropped";
    const SystemCoreData* litData = manager.GetDataManager().GetSystemData(lit.systemHash);
    ASSERT_NE(nullptr, litData);
    EXPECT_NE(nullptr, litData->m_InputWorkspace);
    EXPECT_NE(nullptr, litData->m_ClusterAlbedoWorkspaceMaterialData);
    EXPECT_EQ(1u, manager.GetScheduledMaterialUpdates().count(lit.guid));

    // Two synchronous frames: the first solves and writes, the second uploads.
    manager.SetSynchronousMode(true);
    Frame(manager);
    Frame(manager);
    Texture2D* texture = AtlasTexture(manager);
    ASSERT_NE(nullptr, texture);
    const uint8_t* image = texture->GetRawImageData();
    ASSERT_NE(nullptr, image);
    const uint8_t* emitter = image + (lit.offsetY * kAtlasSize + lit.offsetX) * 4;
    const Enlighten::Rgb emitted = Enlighten::DecodeRgbm(emitter, Enlighten::kRgbmRange);
    EXPECT_NEAR(2.0F, emitted[0], 2.0F * Enlighten::kRgbmRange / 255.0F);
    EXPECT_NEAR(0.5F, emitted[2], 2.0F * Enlighten::kRgbmRange / 255.0F);
    // The receiver gets half the emission at albedo 0.8.
    const Enlighten::Rgb received = Enlighten::DecodeRgbm(emitter + 4, Enlighten::kRgbmRange);
    EXPECT_NEAR(0.8F, received[0], 2.0F * Enlighten::kRgbmRange / 255.0F);
    EXPECT_EQ(0u, manager.GetAtlases().at(kAtlasHash)->m_NeedsUpload[kDynamicIrradiance].load());

    // The same scene again: the lit system's data is there already, so its file is not read (the
    // folder is gone); the missing one, whose workspace went with its failed load, is tried again
    // whole and fails again, once.
    const std::string path = folder.Path();
    std::filesystem::remove_all(path);
    manager.SyncRuntimeData(path);
    EXPECT_TRUE(KitHasSystem(manager, lit.systemHash));
    const std::vector<std::string> missingFiles = {"Failed opening GI file: '" +
                                                       GetRelativeHashFilePath(missing.systemHash, "iws.sse") + "'.\n",
                                                   errors[0], errors[1], errors[2]};
    EXPECT_EQ(missingFiles, MessagesWith(m_Log, "Failed opening GI file")) << m_Log.Text();

    // The scene goes: its mapping entries with it, and the unload's sync drops system and data; the
    // next frame releases the atlas.
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({}));
    manager.SyncRuntimeData(std::string());
    EXPECT_FALSE(KitHasSystem(manager, lit.systemHash));
    EXPECT_EQ(0u, manager.GetDataManager().GetRecordCount());
    EXPECT_TRUE(manager.GetDataManager().GetSystemHashes().empty());
    manager.PeekUpdateManager()->FlushCommands();
    EXPECT_EQ(0u, manager.PeekUpdateManager()->GetNumSystems());
    Frame(manager);
    EXPECT_TRUE(manager.GetAtlases().empty());
}

TEST_F(GIRuntimeTest, ClearDropsTheDataOfSystemsThatNeverEnteredTheKit)
{
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const MappedSystem read{Geo::GeoGuid::Create(0x33, 1), Hash128(0x5353, 3)};
    ASSERT_TRUE(WriteEnlightenSystemFiles(folder.Path(), read.systemHash,
                                          MakeFacingPatchesSystem(read.guid, {1, 1, 1}, 0.5F, 0.5F)));
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({read}));
    EnlightenRuntimeManager manager;
    SortedHashArray<Hash128> wanted;
    wanted.push_back(read.systemHash);
    // Read but never repaired into the kit: pending, no system.
    ASSERT_TRUE(manager.LoadSystemsData(folder.Path(), wanted));
    ASSERT_EQ(1u, manager.GetDataManager().GetRecordCount());
    EXPECT_FALSE(KitHasSystem(manager, read.systemHash));

    manager.Clear();
    EXPECT_EQ(0u, manager.GetDataManager().GetRecordCount());
    EXPECT_TRUE(manager.GetDataManager().GetPendingSystemHashes().empty());
}

// A system whose solution space could not be had was tried, and its error logged, again at every
// synchronisation (and twice in each), resetting the kit's lighting each time.
TEST_F(GIRuntimeTest, ASystemWithoutSolutionSpaceStaysOutUntilItsDataIsLoadedAgain)
{
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const MappedSystem refused{Geo::GeoGuid::Create(0x41, 1), Hash128(0x6161, 1), 0, 0};
    const MappedSystem kept{Geo::GeoGuid::Create(0x42, 1), Hash128(0x6262, 2), 4, 0};
    for (const MappedSystem& mapped : {refused, kept})
        ASSERT_TRUE(WriteEnlightenSystemFiles(folder.Path(), mapped.systemHash,
                                              MakeFacingPatchesSystem(mapped.guid, {1, 1, 1}, 0.5F, 0.5F)));
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({refused, kept}));

    RefusingGIAllocator allocator;
    Geo::IGeoMemoryAllocator* const saved = Geo::GetMemoryAllocator();
    Geo::SetMemoryAllocator(&allocator);
    {
        EnlightenRuntimeManager manager;
        // Systems enter in the order of their hashes: the first space asked for is the refused one's.
        allocator.refuseDescription = "CpuSystemSolutionSpace";
        allocator.refuseNamed = 1;
        manager.SyncRuntimeData(folder.Path());
        const std::vector<std::string> error = {"Error adding Enlighten system " +
                                                Hash128ToString(GuidToHash128(refused.guid)) +
                                                ": Failed to allocate system solution space."};
        EXPECT_EQ(error, MessagesWith(m_Log, "Error adding")) << m_Log.Text();
        EXPECT_FALSE(KitHasSystem(manager, refused.systemHash));
        EXPECT_TRUE(KitHasSystem(manager, kept.systemHash));
        EXPECT_EQ(1, manager.PeekUpdateManager()->GetNumSystems());
        EXPECT_EQ(Hash128(), manager.GetSystemHash(refused.guid));

        // Three more synchronisations of the same scenes change nothing in the kit and log nothing.
        manager.PeekUpdateManager()->EnqueueSetAllUpdateCounters(7);
        for (int i = 0; i < 3; ++i)
            manager.SyncRuntimeData(folder.Path());
        manager.PeekUpdateManager()->FlushCommands();
        EXPECT_EQ(7, manager.PeekUpdateManager()->GetAllUpdateCounters()) << "the kit's lighting was reset";
        EXPECT_EQ(error, MessagesWith(m_Log, "Error adding")) << m_Log.Text();
        EXPECT_EQ(1, manager.PeekUpdateManager()->GetNumSystems());

        // Its scene goes and comes back: its data is read anew, and it is tried, and enters, again.
        m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({kept}));
        manager.SyncRuntimeData(std::string());
        m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({refused, kept}));
        manager.SyncRuntimeData(folder.Path());
        EXPECT_TRUE(KitHasSystem(manager, refused.systemHash));
        EXPECT_EQ(2, manager.PeekUpdateManager()->GetNumSystems());
        EXPECT_EQ(error, MessagesWith(m_Log, "Error adding")) << m_Log.Text();
    }
    Geo::SetMemoryAllocator(saved);
}

// A system the kit would not take (released at once) was recorded as in the kit, silently.
TEST_F(GIRuntimeTest, ASystemTheStoppedKitWillNotTakeIsLoggedOnceAndLeftOut)
{
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const MappedSystem refused{Geo::GeoGuid::Create(0x43, 1), Hash128(0x6363, 3), 0, 0};
    ASSERT_TRUE(WriteEnlightenSystemFiles(folder.Path(), refused.systemHash,
                                          MakeFacingPatchesSystem(refused.guid, {1, 1, 1}, 0.5F, 0.5F)));
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({refused}));
    EnlightenRuntimeManager manager;
    ASSERT_NE(nullptr, manager.GetUpdateManager());
    manager.GetUpdateManager()->StopWorking();
    for (int i = 0; i < 3; ++i)
        manager.SyncRuntimeData(folder.Path());
    const std::vector<std::string> error = {"Error adding Enlighten system " +
                                            Hash128ToString(GuidToHash128(refused.guid)) +
                                            ": Failed to add system to manager."};
    EXPECT_EQ(error, MessagesWith(m_Log, "Error adding")) << m_Log.Text();
    EXPECT_FALSE(manager.HasSystem(refused.systemHash));
    EXPECT_EQ(0, manager.PeekUpdateManager()->GetNumSystems());
    EXPECT_EQ(Hash128(), manager.GetSystemHash(refused.guid));
    // Its atlas binding went with it: the atlas is released by the next frame.
    Frame(manager);
    EXPECT_TRUE(manager.GetAtlases().empty());
}

TEST_F(GIRuntimeTest, LoadingAndUnloadingScenesKeepsTheKitsSystemsToTheMapping)
{
    EnableRealtimeGI(25);
    TemporaryFolder first;
    TemporaryFolder second;
    const MappedSystem a{Geo::GeoGuid::Create(0x51, 1), Hash128(0x7171, 1), 0, 0};
    const MappedSystem b{Geo::GeoGuid::Create(0x52, 1), Hash128(0x7272, 2), 4, 0};
    // The first scene rebuilt: the same system under new data.
    const MappedSystem rebuilt{a.guid, Hash128(0x7373, 3), 0, 4};
    ASSERT_TRUE(
        WriteEnlightenSystemFiles(first.Path(), a.systemHash, MakeFacingPatchesSystem(a.guid, {1, 1, 1}, 0.5F, 0.5F)));
    ASSERT_TRUE(
        WriteEnlightenSystemFiles(second.Path(), b.systemHash, MakeFacingPatchesSystem(b.guid, {1, 1, 1}, 0.5F, 0.5F)));
    EnlightenRuntimeManager manager;
    struct Step
    {
        const char* what;
        std::vector<MappedSystem> mapping;
        std::string folder;
        std::vector<Hash128> inKit;
    };
    const std::vector<Step> steps = {
        {"first scene loaded", {a}, first.Path(), {a.systemHash}},
        {"second scene loaded", {a, b}, second.Path(), {a.systemHash, b.systemHash}},
        {"first scene unloaded", {b}, std::string(), {b.systemHash}},
        {"first scene loaded rebuilt", {rebuilt, b}, first.Path(), {b.systemHash, rebuilt.systemHash}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        if (step.mapping.front().systemHash == rebuilt.systemHash)
        {
            ASSERT_TRUE(WriteEnlightenSystemFiles(first.Path(), rebuilt.systemHash,
                                                  MakeFacingPatchesSystem(a.guid, {2, 2, 2}, 0.5F, 0.5F)));
        }
        m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems(step.mapping));
        manager.SyncRuntimeData(step.folder);
        manager.PeekUpdateManager()->FlushCommands();
        std::vector<Hash128> inKit;
        for (const Hash128& hash : {a.systemHash, b.systemHash, rebuilt.systemHash})
            if (manager.HasSystem(hash))
                inKit.push_back(hash);
        EXPECT_EQ(step.inKit, inKit);
        EXPECT_EQ(int(step.inKit.size()), manager.PeekUpdateManager()->GetNumSystems());
        std::vector<Hash128> loaded(manager.GetDataManager().GetSystemHashes().begin(),
                                    manager.GetDataManager().GetSystemHashes().end());
        EXPECT_EQ(step.inKit, loaded);
        for (const MappedSystem& mapped : step.mapping)
            EXPECT_EQ(mapped.systemHash, manager.GetSystemHash(mapped.guid));
    }
    EXPECT_EQ(std::vector<std::string>(), MessagesWith(m_Log, "")) << m_Log.Text();
}

TEST_F(GIRuntimeTest, AnAtlasCountedForRenderingOutlivesItsSystemsUntilTheMappingNoLongerNamesIt)
{
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const MappedSystem lit{Geo::GeoGuid::Create(0x61, 1), Hash128(0x8181, 1), 0, 0};
    ASSERT_TRUE(WriteEnlightenSystemFiles(folder.Path(), lit.systemHash,
                                          MakeFacingPatchesSystem(lit.guid, {1, 1, 1}, 0.5F, 0.5F)));
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({lit}));
    EnlightenRuntimeManager manager;
    manager.SyncRuntimeData(folder.Path());
    ASSERT_EQ(1u, manager.GetAtlases().count(kAtlasHash));
    manager.MarkAtlasesForRendering();
    manager.MarkAtlasesForRendering();
    EXPECT_EQ(1, manager.GetAtlases().at(kAtlasHash)->m_RenderUseCount.load()) << "counted anew, not added up";

    // The system leaves the kit; the mapping still names the atlas.
    manager.RepairSystemState(SortedHashArray<Hash128>(kMemTempAlloc), false);
    Frame(manager);
    Frame(manager);
    EXPECT_EQ(1u, manager.GetAtlases().count(kAtlasHash));
    EXPECT_EQ(0, manager.GetAtlases().at(kAtlasHash)->m_SystemUseCount.load());

    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({}));
    Frame(manager);
    EXPECT_EQ(1u, manager.GetAtlases().count(kAtlasHash)) << "released only after a recount";
    manager.MarkAtlasesForRendering();
    Frame(manager);
    EXPECT_TRUE(manager.GetAtlases().empty());
    EXPECT_EQ(std::string::npos, m_Log.Text().find("Cannot release texture")) << m_Log.Text();
}

TEST_F(GIRuntimeTest, ARebuiltKitTakesTheLoadedSystemsAgainAndTheManagerFreesTheirDataAtTheEnd)
{
    systeminfo::SetProcessorCountOverride(8);
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const MappedSystem lit{Geo::GeoGuid::Create(0x33, 1), Hash128(0x5353, 3), 0, 0};
    ASSERT_TRUE(WriteEnlightenSystemFiles(folder.Path(), lit.systemHash,
                                          MakeFacingPatchesSystem(lit.guid, {1, 1, 1}, 1, 0.5F)));
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({lit}));
    auto manager = std::make_unique<EnlightenRuntimeManager>();
    manager->SyncRuntimeData(folder.Path());
    ASSERT_TRUE(KitHasSystem(*manager, lit.systemHash));
    EXPECT_EQ(2, manager->GetNumWorkerThreads());

    m_Settings->SetRuntimeCPUUsage(100);
    Frame(*manager);
    EXPECT_EQ(8, manager->GetNumWorkerThreads());
    EXPECT_TRUE(KitHasSystem(*manager, lit.systemHash)) << "the new kit has the system again";
    EXPECT_EQ(1u, manager->GetDataManager().GetRecordCount());
    manager.reset();
    EXPECT_EQ(std::string::npos, m_Log.Text().find("Cannot release texture")) << m_Log.Text();
}

TEST_F(GIRuntimeTest, TheSyncHandsTheAtlasTexturesToTheLightmapSettingsAndOneCoefficientSetPerProbeToTheProbes)
{
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const MappedSystem lit{Geo::GeoGuid::Create(0x44, 1), Hash128(0x5454, 4), 1, 1};
    ASSERT_TRUE(WriteEnlightenSystemFiles(folder.Path(), lit.systemHash,
                                          MakeFacingPatchesSystem(lit.guid, {1, 1, 1}, 1, 0.5F)));
    // The system's directionality image, its two texels at the system's place in the atlas.
    const std::vector<uint8_t> directions = {10, 20, 30, 40, 50, 60, 70, 80};
    ASSERT_TRUE(WriteEnlightenGIFile(folder.Path(), lit.systemHash, "rgb", WriteDirectionalityImage(2, 1, directions)));
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({lit}));
    auto* probes =
        static_cast<LightProbes*>(Object::Produce(TypeOf<LightProbes>(), 0, kMemDefault, kCreateObjectDefault));
    ASSERT_NE(nullptr, probes);
    LightProbes::LightProbeData data;
    data.positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    probes->SetData(data);
    m_Settings->SetLightProbes(probes);

    auto manager = std::make_unique<EnlightenRuntimeManager>();
    manager->SyncRuntimeData(folder.Path());
    ASSERT_NE(nullptr, m_Settings->GetSharedData());
    const auto& realtime = m_Settings->GetSharedData()->realtimeLightmaps;
    ASSERT_EQ(1u, realtime.size());
    const Texture2D* texture = AtlasTexture(*manager);
    ASSERT_NE(nullptr, texture);
    EXPECT_EQ(texture->GetInstanceID(), realtime[0].lightmap);
    EXPECT_EQ(manager->GetAtlases().at(kAtlasHash)->m_DirectionalTexture, realtime[0].directionality);
    const int32_t directionalityID = manager->GetAtlases().at(kAtlasHash)->m_DirectionalityTexture;
    EXPECT_EQ(directionalityID, realtime[0].normal);
    const auto* directionality = dynamic_cast<const Texture2D*>(Object::IDToPointer(directionalityID));
    ASSERT_NE(nullptr, directionality);
    EXPECT_EQ(kAtlasSize, directionality->GetDataWidth());
    const uint8_t* texels = directionality->GetRawImageData();
    for (int y = 0; y < kAtlasSize; ++y)
        for (int x = 0; x < kAtlasSize; ++x)
        {
            const bool inside = y == lit.offsetY && (x == lit.offsetX || x == lit.offsetX + 1);
            const uint8_t* texel = texels + size_t(y * kAtlasSize + x) * 4;
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(inside ? directions[size_t((x - lit.offsetX) * 4 + c)] : 0, texel[c]) << x << "," << y;
        }

    ASSERT_EQ(3u, manager->GetRealtimeProbeCoefficients().size());
    EXPECT_EQ(&manager->GetRealtimeProbeCoefficients(), probes->GetRealtimeCoefficients());
    for (const SphericalHarmonicsL2& coefficients : manager->GetRealtimeProbeCoefficients())
        for (const float value : coefficients.sh)
            EXPECT_EQ(0.0F, value);

    // The probes change their count: the coefficients follow, attached again.
    data.positions.push_back(Vector3f(0, 0, 1));
    probes->SetData(data);
    manager->SyncRuntimeData(folder.Path());
    EXPECT_EQ(4u, manager->GetRealtimeProbeCoefficients().size());
    EXPECT_EQ(&manager->GetRealtimeProbeCoefficients(), probes->GetRealtimeCoefficients());

    // A manager going away lets go of the probes before its array goes.
    manager.reset();
    EXPECT_EQ(nullptr, probes->GetRealtimeCoefficients());
    m_Settings->SetLightProbes(nullptr);
    DestroySingleObject(probes);
}

TEST_F(GIRuntimeTest, MaterialUpdatesAreScheduledByRendererAndForAllSystemsAndWaitWhileRealtimeGIIsOff)
{
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const MappedSystem lit{Geo::GeoGuid::Create(0x55, 1), Hash128(0x5555, 5), 0, 0};
    ASSERT_TRUE(WriteEnlightenSystemFiles(folder.Path(), lit.systemHash,
                                          MakeFacingPatchesSystem(lit.guid, {1, 1, 1}, 1, 0.5F)));
    TestSceneMapping stored;
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = kAtlasSize;
    atlas.atlasHash = kAtlasHash;
    stored.atlases.push_back(atlas);
    EnlightenSystemInformation system;
    system.inputSystemHash = GuidToHash128(lit.guid);
    system.radiositySystemHash = lit.systemHash;
    stored.systems.push_back(system);
    const int rendererID = 4242;
    EnlightenRendererInformation renderer;
    renderer.renderer = PPtr<Object>(rendererID);
    stored.renderers.push_back(renderer);
    EnlightenSceneMapping mapping;
    ASSERT_TRUE(TransferTest::Read(mapping, TransferTest::Write(stored)));
    m_Settings->SetEnlightenSceneMapping(mapping);

    EnlightenRuntimeManager manager;
    EXPECT_TRUE(manager.ScheduleMaterialUpdate(rendererID));
    EXPECT_EQ(Guids{lit.guid},
              Guids(manager.GetScheduledMaterialUpdates().begin(), manager.GetScheduledMaterialUpdates().end()));
    manager.SyncRuntimeData(folder.Path());
    Frame(manager);
    EXPECT_TRUE(manager.GetScheduledMaterialUpdates().empty());

    GetGISettings().m_EnableRealtimeLightmaps = false;
    EXPECT_FALSE(manager.ScheduleMaterialUpdate(rendererID + 1));
    EXPECT_TRUE(manager.GetScheduledMaterialUpdates().empty());
    EXPECT_TRUE(manager.ScheduleMaterialUpdate(rendererID));
    Frame(manager);
    EXPECT_EQ(Guids{lit.guid},
              Guids(manager.GetScheduledMaterialUpdates().begin(), manager.GetScheduledMaterialUpdates().end()))
        << "kept while GI is off";

    GetGISettings().m_EnableRealtimeLightmaps = true;
    Frame(manager);
    EXPECT_TRUE(manager.GetScheduledMaterialUpdates().empty());
    manager.UpdateAllMaterials();
    EXPECT_EQ(Guids{lit.guid},
              Guids(manager.GetScheduledMaterialUpdates().begin(), manager.GetScheduledMaterialUpdates().end()));
    EXPECT_EQ(std::string::npos, m_Log.Text().find("Failed to issue albedo update.")) << m_Log.Text();

    // Baking switched on or off schedules every system; set again to what it is, nothing.
    Frame(manager);
    manager.SetIsBakingLightmaps(false);
    EXPECT_TRUE(manager.GetScheduledMaterialUpdates().empty());
    manager.SetIsBakingLightmaps(true);
    EXPECT_EQ(Guids{lit.guid},
              Guids(manager.GetScheduledMaterialUpdates().begin(), manager.GetScheduledMaterialUpdates().end()));
}

TEST_F(GIRuntimeTest, ATerrainRectangleSchedulesTheChunksItTouches)
{
    // A 4 x 2 terrain (renderer 40) in systems 0-7, chunk (c, r) in system r * 4 + c, and renderer 90
    // in a system of its own.
    std::vector<EnlightenRendererInformation> renderers;
    std::vector<EnlightenSystemInformation> systems;
    for (int s = 0; s < 9; ++s)
    {
        EnlightenSystemInformation system;
        system.rendererIndex = uint32_t(s);
        system.rendererSize = 1;
        system.inputSystemHash = Hash128(0x700 + s, 1);
        systems.push_back(system);
        EnlightenRendererInformation info;
        info.renderer = PPtr<Object>(s < 8 ? 40 : 90);
        info.systemId = s;
        renderers.push_back(info);
    }
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = kAtlasSize;
    EnlightenSceneMapping mapping;
    ASSERT_TRUE(mapping.SetData(renderers, systems, {}, {atlas}, {{0, 4, 2}}));
    m_Settings->SetEnlightenSceneMapping(mapping);
    auto chunk = [](int column, int row) { return Hash128ToGuid(Hash128(0x700 + row * 4 + column, 1)); };

    struct Case
    {
        Rectf rect;
        Guids scheduled;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {Rectf(0.3F, 0.6F, 0.4F, 0.2F), {chunk(1, 1), chunk(2, 1)}},
        {Rectf(0.0F, 0.0F, 0.25F, 0.5F), {chunk(0, 0)}},
        {Rectf(-1.0F, -1.0F, 5.0F, 5.0F),
         {chunk(0, 0), chunk(1, 0), chunk(2, 0), chunk(3, 0), chunk(0, 1), chunk(1, 1), chunk(2, 1), chunk(3, 1)}},
        {Rectf(2.0F, 0.0F, 1.0F, 1.0F), {}},
        {Rectf(nan, nan, nan, nan), {}},
    };
    for (const Case& c : cases)
    {
        EnlightenRuntimeManager manager;
        EXPECT_TRUE(manager.ScheduleTerrainMaterialUpdate(40, c.rect));
        Guids expected = c.scheduled;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected,
                  Guids(manager.GetScheduledMaterialUpdates().begin(), manager.GetScheduledMaterialUpdates().end()))
            << c.rect.x << " " << c.rect.y << " " << c.rect.width << " " << c.rect.height;
    }
    // Not a chunked terrain: scheduled as a renderer; unknown: nothing.
    EnlightenRuntimeManager manager;
    EXPECT_TRUE(manager.ScheduleTerrainMaterialUpdate(90, Rectf(0, 0, 1, 1)));
    EXPECT_EQ(Guids{Hash128ToGuid(Hash128(0x708, 1))},
              Guids(manager.GetScheduledMaterialUpdates().begin(), manager.GetScheduledMaterialUpdates().end()));
    EXPECT_FALSE(manager.ScheduleTerrainMaterialUpdate(91, Rectf(0, 0, 1, 1)));
}

namespace
{
int g_LightProbesUpdated = 0;
void CountLightProbesUpdated()
{
    ++g_LightProbesUpdated;
}

// The facing patches (patch 0 at the origin facing up, patch 1 a unit above facing down, half of
// patch 0's light reaching patch 1 at albedo 0.8) with their own workspace, and a probe set of two
// probes: one halfway between the patches, one far off to the side.
struct LitScene
{
    MappedSystem system{Geo::GeoGuid::Create(0x66, 1), Hash128(0x5656, 6), 0, 0};
    Hash128 probeSetHash{0x9191, 9};
    Geo::GeoGuid probeSetGuid = Geo::GeoGuid::Create(0x99, 1);
    std::vector<std::array<float, 4>> positions{{0, 0, 0.5F, 1}, {100, 0, 0.5F, 1}};

    bool Write(const std::string& folder) const
    {
        Enlighten::RadProbeSetCore core;
        core.m_Guid = probeSetGuid;
        core.m_NumProbes = uint32_t(positions.size());
        return WriteEnlightenSystemFiles(folder, system.systemHash,
                                         MakeFacingPatchesSystem(system.guid, {0, 0, 0}, 0.8F, 0.5F)) &&
               WriteEnlightenGIFile(folder, system.systemHash, "iws.sse",
                                    WriteEnlightenInputWorkspace(MakeFacingPatchesInputWorkspace(system.guid))) &&
               WriteEnlightenGIFile(folder, probeSetHash, "rpc.sse", WriteEnlightenProbeSetData(core)) &&
               WriteEnlightenGIFile(folder, probeSetHash, "pos", WriteProbeSetPositionsData(positions));
    }
    LightProbes* MakeProbes() const
    {
        auto* probes =
            static_cast<LightProbes*>(Object::Produce(TypeOf<LightProbes>(), 0, kMemDefault, kCreateObjectDefault));
        LightProbes::LightProbeData data;
        for (const std::array<float, 4>& p : positions)
            data.positions.push_back(Vector3f(p[0], p[1], p[2]));
        ProbeSetIndex set;
        set.m_Hash = probeSetHash;
        set.m_Offset = 0;
        set.m_Size = int32_t(positions.size());
        data.probeSets.push_back(set);
        probes->SetData(data);
        return probes;
    }
};
} // namespace

TEST_F(GIRuntimeTest, ARealtimeLightLightsTheSystemAndTheProbesBesideItAndLeavesTheKitWhenChangedOrDisabled)
{
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const LitScene scene;
    ASSERT_TRUE(scene.Write(folder.Path()));
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({scene.system}, {scene.probeSetHash}));
    LightProbes* probes = scene.MakeProbes();
    m_Settings->SetLightProbes(probes);
    // Placed shining straight down (-z), then lit.
    GameObject& go = CreateGameObject("Sun", "Transform", nullptr);
    go.QueryComponentTransform()->SetLocalEulerAngles(Vector3f(180.0F, 0.0F, 0.0F));
    ASSERT_NE(nullptr, AddComponent(go, "Light"));
    Light& sun = *go.QueryComponent<Light>();
    sun.SetLightType(kLightDirectional);
    sun.SetColor(ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    sun.SetIntensity(1.0F);
    ASSERT_NEAR(-1.0F, sun.GetLightData().GetForward().z, 1e-5F);
    g_LightProbesUpdated = 0;
    ASSERT_TRUE(GlobalCallbacks::Get().lightProbesUpdated.Register(&CountLightProbesUpdated));

    {
        EnlightenRuntimeManager manager;
        manager.SyncRuntimeData(folder.Path());
        EXPECT_TRUE(MessagesWith(m_Log, "").empty()) << m_Log.Text();
        ASSERT_TRUE(manager.GetLoadedProbeSets().find(scene.probeSetHash) != manager.GetLoadedProbeSets().end());
        EXPECT_EQ(scene.probeSetHash, manager.GetSystemHash(scene.probeSetGuid));
        const Enlighten::InputWorkspace* workspace = nullptr;
        Enlighten::InputLightingBuffer* lighting = nullptr;
        EXPECT_FALSE(manager.GetInputLightingData(scene.system.systemHash, &workspace, &lighting)) << "not solved";
        EXPECT_EQ(nullptr, lighting);
        manager.SetSynchronousMode(true);
        // The first frame sends the light and solves; the next hands texels and probes over.
        Frame(manager);
        Frame(manager);
        ASSERT_EQ(1u, manager.GetLights().size());
        EXPECT_EQ(1, manager.PeekUpdateManager()->GetNumLights());
        EXPECT_GT(g_LightProbesUpdated, 0);
        // Inputs forgotten are sent again, and the kit still holds the light once.
        manager.ClearInputs();
        EXPECT_TRUE(manager.GetLights().empty());
        Frame(manager);
        ASSERT_EQ(1u, manager.GetLights().size());
        EXPECT_EQ(1, manager.PeekUpdateManager()->GetNumLights());

        const Texture2D* texture = AtlasTexture(manager);
        ASSERT_NE(nullptr, texture);
        const Enlighten::Rgb lit = Enlighten::DecodeRgbm(texture->GetRawImageData(), Enlighten::kRgbmRange);
        const Enlighten::Rgb bounced = Enlighten::DecodeRgbm(texture->GetRawImageData() + 4, Enlighten::kRgbmRange);
        EXPECT_NEAR(1.0F, lit[0], 2.0F * Enlighten::kRgbmRange / 255.0F) << "patch 0 faces the sun";
        EXPECT_NEAR(0.4F, bounced[0], 2.0F * Enlighten::kRgbmRange / 255.0F) << "patch 1 gets its bounce";

        // The direct light that solve took, copied out of the kit: patch 0 the sun's, patch 1 none.
        ASSERT_TRUE(manager.GetInputLightingData(scene.system.systemHash, &workspace, &lighting));
        EXPECT_EQ(manager.GetDataManager().GetSystemData(scene.system.systemHash)->m_InputWorkspace, workspace);
        ASSERT_NE(nullptr, lighting);
        EXPECT_EQ(scene.system.guid, lighting->m_SystemId);
        ASSERT_EQ(2u, lighting->m_NumClusters);
        const float* received = lighting->GetValues();
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(1.0F, received[c], 1e-5F) << c;
            EXPECT_EQ(0.0F, received[4 + c]) << c;
        }
        Geo::AlignedFree(lighting, "InputLightingBuffer");
        EXPECT_FALSE(manager.GetInputLightingData(Hash128(0x77, 7), &workspace, &lighting)) << "not in the kit";

        // The debug views: the two lit points (patch 0 white at the origin, patch 1 dark a unit
        // above), their 1 x 3 texture, the output's texels, and nothing for unknown types or images
        // never made.
        const Hash128 input = GuidToHash128(scene.system.guid);
        EXPECT_EQ(2, manager.GetNumLitDusterPoints(input));
        EXPECT_EQ(-1, manager.GetNumLitDusterPoints(Hash128(0x77, 7)));
        std::vector<EnlightenRuntimeManager::EnlightenDebugPoint> points;
        ASSERT_TRUE(manager.GetLitDusterPoints(input, points));
        ASSERT_EQ(2u, points.size());
        EXPECT_EQ((1u << 24) | 1u, points[1].m_Id);
        EXPECT_NEAR(1.0F, points[0].m_Colour[0], 1e-5F);
        EXPECT_EQ(0.0F, points[1].m_Colour[0]);
        EXPECT_EQ((std::array<float, 4>{0, 0, 1, 1}),
                  (std::array<float, 4>{points[1].m_Position[0], points[1].m_Position[1], points[1].m_Position[2],
                                        points[1].m_Position[3]}));
        const auto pixelsOf = [](Texture2D* made, int width, int height)
        {
            std::vector<ColorRGBA32> pixels(size_t(width * height));
            EXPECT_NE(nullptr, made);
            if (made != nullptr)
            {
                EXPECT_EQ(width, made->GetDataWidth());
                EXPECT_EQ(height, made->GetDataHeight());
                EXPECT_TRUE(made->GetPixels(0, 0, width, height, 0, pixels.data(), 0));
                DestroySingleObject(made);
            }
            return pixels;
        };
        const std::vector<ColorRGBA32> litPoints = pixelsOf(manager.CreateRuntimeTexture(input, 7), 1, 3);
        EXPECT_EQ(ColorRGBA32(255, 255, 255, 255).GetPacked(), litPoints[0].GetPacked());
        EXPECT_EQ(ColorRGBA32(0, 0, 0, 255).GetPacked(), litPoints[1].GetPacked());
        EXPECT_EQ(0u, litPoints[2].GetPacked());
        const std::vector<ColorRGBA32> output = pixelsOf(manager.CreateRuntimeTexture(input, 3), 2, 1);
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(0, std::memcmp(&output[size_t(x)], texture->GetRawImageData() + x * 4, 4)) << x;
        EXPECT_EQ(nullptr, manager.CreateRuntimeTexture(input, 5));
        EXPECT_EQ(nullptr, manager.CreateRuntimeTexture(input, 2)) << "no emission image made";
        EXPECT_NE(manager.GetRuntimeTextureHash(input, 3), manager.GetRuntimeTextureHash(input, 7));
        EXPECT_EQ(manager.GetRuntimeTextureHash(input, 3), manager.GetRuntimeTextureHash(input, 3));

        // The probe between the patches sees more light from below (z coefficient negative); the
        // far one sees next to nothing.
        const dynamic_array<SphericalHarmonicsL2>& coefficients = manager.GetRealtimeProbeCoefficients();
        ASSERT_EQ(2u, coefficients.size());
        EXPECT_EQ(&coefficients, probes->GetRealtimeCoefficients());
        for (int channel = 0; channel < 3; ++channel)
        {
            EXPECT_GT(coefficients[0].GetPtr(channel)[0], 0.2F) << "channel " << channel;
            EXPECT_LT(coefficients[0].GetPtr(channel)[2], -0.05F) << "channel " << channel;
            EXPECT_LT(coefficients[1].GetPtr(channel)[0], 1e-4F) << "channel " << channel;
        }

        // The probes gain one (outside the set): the coefficients are made anew and zeroed, and
        // the set, taken out of the kit and back in at the new array, lights them again.
        LightProbes::LightProbeData grown = probes->GetData();
        grown.positions.push_back(Vector3f(0, 50, 0));
        probes->SetData(grown);
        manager.SyncRuntimeData(folder.Path());
        ASSERT_EQ(3u, manager.GetRealtimeProbeCoefficients().size());
        EXPECT_EQ(0.0F, manager.GetRealtimeProbeCoefficients()[0].sh[0]);
        ASSERT_EQ(1u, manager.GetLoadedProbeSets().size());
        Frame(manager);
        Frame(manager);
        EXPECT_GT(manager.GetRealtimeProbeCoefficients()[0].sh[0], 0.2F);

        // A changed light leaves under its old hash and comes back under its new one.
        const Hash128 before = manager.GetLights().begin()->hash;
        sun.SetColor(ColorRGBAf(0.5F, 0.5F, 0.5F, 1.0F));
        Frame(manager);
        ASSERT_EQ(1u, manager.GetLights().size());
        EXPECT_NE(before, manager.GetLights().begin()->hash);
        EXPECT_EQ(1, manager.PeekUpdateManager()->GetNumLights());

        // Disabled: gone from the kit, and the probes go dark.
        sun.SetEnabled(false);
        Frame(manager);
        Frame(manager);
        EXPECT_TRUE(manager.GetLights().empty());
        EXPECT_EQ(0, manager.PeekUpdateManager()->GetNumLights());
        for (const float value : coefficients[0].sh)
            EXPECT_EQ(0.0F, value);

        // A scene without the probe set: it leaves the kit and its data goes.
        m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({scene.system}));
        manager.SyncRuntimeData(folder.Path());
        EXPECT_TRUE(manager.GetLoadedProbeSets().empty());
        EXPECT_EQ(0u, manager.GetDataManager().GetProbeSetRecordCount());
        manager.PeekUpdateManager()->FlushCommands();
        EXPECT_EQ(0, manager.PeekUpdateManager()->GetNumProbeSets());
    }
    GlobalCallbacks::Get().lightProbesUpdated.Unregister(&CountLightProbesUpdated);
    DestroyObjectHighLevel(&go);
    m_Settings->SetLightProbes(nullptr);
    DestroySingleObject(probes);
}

TEST_F(GIRuntimeTest, PointLightsReachTheKitFadingAsTheEnginesLightsDo)
{
    // The table holds the engine's attenuation at the kit's sample distances.
    Enlighten::InputLightFalloffTable table;
    table.m_Reserved = 7;
    ComputeFalloffTable(table);
    EXPECT_EQ(0u, table.m_Reserved);
    const float squared[] = {13.0F / 28, 2.0F / 7,  11.0F / 56, 1.0F / 7,  3.0F / 28, 4.0F / 49, 1.0F / 16,
                             1.0F / 21,  1.0F / 28, 2.0F / 77,  1.0F / 56, 1.0F / 91, 1.0F / 196};
    for (int i = 0; i < Enlighten::InputLightFalloffTable::kNumSamples; ++i)
        EXPECT_NEAR(LightAttenuateNormalized(squared[i]), table.m_Values[i], 1e-6F) << i;

    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const LitScene scene;
    ASSERT_TRUE(scene.Write(folder.Path()));
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({scene.system}));
    // Above both patches: only patch 0 (facing up) sees it, 1.5 away at range 6, where the engine's
    // lights keep 1 / (1 + 25 / 16) of their light; the kit's own fade would give 0.343.
    GameObject& go = CreateGameObject("Lamp", "Transform", nullptr);
    go.QueryComponentTransform()->SetPosition(Vector3f(0.0F, 0.0F, 1.5F));
    ASSERT_NE(nullptr, AddComponent(go, "Light"));
    Light& lamp = *go.QueryComponent<Light>();
    lamp.SetLightType(kLightPoint);
    lamp.SetColor(ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F));
    lamp.SetIntensity(1.0F);
    lamp.SetRange(6.0F);
    {
        EnlightenRuntimeManager manager;
        manager.SyncRuntimeData(folder.Path());
        manager.SetSynchronousMode(true);
        Frame(manager);
        Frame(manager);
        ASSERT_EQ(1, manager.PeekUpdateManager()->GetNumLights());
        const Texture2D* texture = AtlasTexture(manager);
        ASSERT_NE(nullptr, texture);
        const Enlighten::Rgb lit = Enlighten::DecodeRgbm(texture->GetRawImageData(), Enlighten::kRgbmRange);
        EXPECT_NEAR(16.0F / 41.0F, lit[0], 0.01F);
    }
    DestroyObjectHighLevel(&go);
}

TEST_F(GIRuntimeTest, TheScenesAmbientIsTheKitsEnvironmentWhileEnvironmentLightingIsRealtime)
{
    auto* render = static_cast<RenderSettings*>(
        Object::Produce(TypeOf<RenderSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, render);
    render->Reset();
    Object* saved = GetManagerPtrFromContext(ManagerContext::kRenderSettings);
    SetManagerPtrInContext(ManagerContext::kRenderSettings, render);
    const int r = 4;
    std::vector<float> faces(size_t(6 * r * r * 4), -1.0F);
    auto texel = [&](int face, int t)
    {
        return std::array<float, 4>{faces[size_t((face * r * r + t) * 4)], faces[size_t((face * r * r + t) * 4 + 1)],
                                    faces[size_t((face * r * r + t) * 4 + 2)],
                                    faces[size_t((face * r * r + t) * 4 + 3)]};
    };

    // Gradient: +Y the sky, -Y the ground, the others the equator, each as 8-bit gamma made linear.
    render->SetAmbientMode(RenderSettings::kAmbientModeTrilight);
    render->SetAmbientSkyColor(ColorRGBAf(1.0F, 0.5F, 0.0F, 0.3F));
    render->SetAmbientEquatorColor(ColorRGBAf(0.2F, 0.2F, 0.2F, 1.0F));
    render->SetAmbientGroundColor(ColorRGBAf(0.0F, -1.0F, 1.5F, 1.0F));
    ASSERT_TRUE(GenerateEnvironmentData(r, faces.data()));
    const float half = GammaToLinearSpace(128.0F / 255.0F), fifth = GammaToLinearSpace(51.0F / 255.0F);
    for (int t : {0, r * r - 1})
    {
        EXPECT_EQ((std::array<float, 4>{1.0F, half, 0.0F, 1.0F}), texel(2, t));
        EXPECT_EQ((std::array<float, 4>{0.0F, 0.0F, 1.0F, 1.0F}), texel(3, t)) << "clamped";
        for (int face : {0, 1, 4, 5})
            EXPECT_EQ((std::array<float, 4>{fifth, fifth, fifth, 1.0F}), texel(face, t)) << face;
    }
    EXPECT_FALSE(GenerateEnvironmentData(r, nullptr));
    const Hash128 gradient = ComputeEnvironmentLightingHash();
    render->SetAmbientEquatorColor(ColorRGBAf(0.2F, 0.2F, 0.2F, 0.5F));
    EXPECT_NE(gradient, ComputeEnvironmentLightingHash()) << "the equator's alpha counts";

    // Flat: the sky colour made linear, its alpha kept. A black sky still hashes its mode.
    render->SetAmbientMode(RenderSettings::kAmbientModeFlat);
    render->SetAmbientSkyColor(ColorRGBAf(0.5F, 0.5F, 0.5F, 0.25F));
    ASSERT_TRUE(GenerateEnvironmentData(r, faces.data()));
    const float grey = GammaToLinearSpace(0.5F);
    EXPECT_EQ((std::array<float, 4>{grey, grey, grey, 0.25F}), texel(5, r * r - 1));
    render->SetAmbientSkyColor(ColorRGBAf(0.0F, 0.0F, 0.0F, 0.5F));
    const Hash128 flatBlack = ComputeEnvironmentLightingHash();
    EXPECT_NE(Hash128(), flatBlack);
    render->SetAmbientMode(RenderSettings::kAmbientModeSkybox);
    EXPECT_NE(flatBlack, ComputeEnvironmentLightingHash());

    // In the kit: a flat grey lights the up-facing patch by its linear value; with the environment
    // lighting baked it leaves the kit and the patch goes dark.
    render->SetAmbientMode(RenderSettings::kAmbientModeFlat);
    render->SetAmbientSkyColor(ColorRGBAf(0.5F, 0.5F, 0.5F, 1.0F));
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const LitScene scene;
    ASSERT_TRUE(scene.Write(folder.Path()));
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({scene.system}));
    {
        EnlightenRuntimeManager manager;
        manager.SyncRuntimeData(folder.Path());
        manager.SetSynchronousMode(true);
        Frame(manager);
        Frame(manager);
        EXPECT_EQ(1, manager.PeekUpdateManager()->GetNumEnvironments());
        const Texture2D* texture = AtlasTexture(manager);
        ASSERT_NE(nullptr, texture);
        EXPECT_NEAR(grey, Enlighten::DecodeRgbm(texture->GetRawImageData(), Enlighten::kRgbmRange)[0], 0.006F);

        GetGISettings().m_EnvironmentLightingMode = 1;
        Frame(manager);
        Frame(manager);
        EXPECT_EQ(0, manager.PeekUpdateManager()->GetNumEnvironments());
        EXPECT_EQ(0.0F, Enlighten::DecodeRgbm(texture->GetRawImageData(), Enlighten::kRgbmRange)[0]);
        GetGISettings().m_EnvironmentLightingMode = 0;
    }
    SetManagerPtrInContext(ManagerContext::kRenderSettings, saved);
    DestroySingleObject(render);
}

// A probe set the kit refused was tried, and its error logged, again at every repair (twice a sync).
TEST_F(GIRuntimeTest, ProbeSetsWithoutPositionsOrOutsideTheProbesStayOutOfTheKit)
{
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    LitScene scene;
    ASSERT_TRUE(scene.Write(folder.Path()));
    const Hash128 noPositions(0x9292, 9);
    Enlighten::RadProbeSetCore core;
    core.m_Guid = Geo::GeoGuid::Create(0x92, 1);
    core.m_NumProbes = 2;
    ASSERT_TRUE(WriteEnlightenGIFile(folder.Path(), noPositions, "rpc.sse", WriteEnlightenProbeSetData(core)));
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({scene.system}, {scene.probeSetHash, noPositions}));
    // The probes hold one probe only: the set of two would write past them.
    scene.positions.resize(1);
    LightProbes* probes = scene.MakeProbes();
    m_Settings->SetLightProbes(probes);
    {
        EnlightenRuntimeManager manager;
        manager.SyncRuntimeData(folder.Path());
        const std::vector<std::string> errors = {
            "Failed opening GI file: '" + GetRelativeHashFilePath(noPositions, "pos") + "'.\n",
            "Error adding Enlighten probeset " + Hash128ToString(noPositions) + ": Data not available.",
            "Error adding Enlighten probe set: Failed to allocate probe set " + Hash128ToString(scene.probeSetHash) +
                "."};
        std::vector<std::string> seen = MessagesWith(m_Log, "");
        std::sort(seen.begin(), seen.end());
        std::vector<std::string> expected = errors;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, seen) << m_Log.Text();
        EXPECT_TRUE(manager.GetLoadedProbeSets().empty());
        EXPECT_EQ(nullptr, manager.GetDataManager().GetProbeSetData(noPositions)) << "its core was freed again";
        manager.PeekUpdateManager()->FlushCommands();
        EXPECT_EQ(0, manager.PeekUpdateManager()->GetNumProbeSets());

        // The set that does not fit is not tried again while its data and the probes stay; the
        // one without data is, as its files are read again.
        m_Log.Clear();
        for (int i = 0; i < 3; ++i)
            manager.SyncRuntimeData(folder.Path());
        EXPECT_EQ(std::vector<std::string>(), MessagesWith(m_Log, "Failed to allocate probe set")) << m_Log.Text();
        EXPECT_EQ(3u, MessagesWith(m_Log, "Data not available").size()) << m_Log.Text();
        EXPECT_TRUE(manager.GetLoadedProbeSets().empty());
    }
    m_Settings->SetLightProbes(nullptr);
    DestroySingleObject(probes);
}

TEST_F(GIRuntimeTest, ALyingProbeCountInAPositionsFileIsRefusedWithoutReservingWhatItClaims)
{
    TemporaryFolder folder;
    const Hash128 hash(0x9393, 9);
    std::vector<uint8_t> positions = WriteProbeSetPositionsData({{1, 2, 3, 1}, {4, 5, 6, 1}});
    ASSERT_TRUE(WriteEnlightenGIFile(folder.Path(), hash, "pos", positions));
    ProbeSetPositions* read = nullptr;
    ASSERT_TRUE(ReadHashedData(&read, folder.Path(), hash, -1, false));
    ASSERT_NE(nullptr, read);
    ASSERT_EQ(2u, read->m_ProbePositions.size());
    EXPECT_EQ(6.0F, read->m_ProbePositions[1][2]);
    const Hash128 hashOfTwo = read->GetHash();
    read->m_ProbePositions[1][3] = 0.0F;
    EXPECT_NE(hashOfTwo, read->GetHash()) << "w takes part in the hash";
    read->Release();

    for (const uint32_t count : {3U, 0x7FFFFFFFU, 0xFFFFFFFFU})
    {
        std::memcpy(positions.data(), &count, sizeof count);
        ASSERT_TRUE(WriteEnlightenGIFile(folder.Path(), hash, "pos", positions));
        const std::string path = folder.Path();
        const int result = RunUnderAddressSpaceCeiling(32u << 20,
                                                       [&path, &hash]
                                                       {
                                                           ProbeSetPositions* lying = nullptr;
                                                           const bool ok = ReadHashedData(&lying, path, hash, -1, true);
                                                           return ok && lying == nullptr ? 0 : 1;
                                                       });
        if (result == -1)
            GTEST_SKIP() << "no address-space ceiling here";
        EXPECT_EQ(0, result) << "count " << count;
    }
}

TEST_F(GIRuntimeTest, ARenderersEmissiveColourLightsItsMaterialsClustersWithoutRenderingAndReachesTheKitNextFrame)
{
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const MappedSystem lit{Geo::GeoGuid::Create(0x77, 1), Hash128(0x5777, 7), 0, 0};
    // Patch 0 wholly of material 0, patch 1 half of it: material 0 belongs to the lamp.
    ASSERT_TRUE(WriteEnlightenSystemFiles(folder.Path(), lit.systemHash,
                                          MakeFacingPatchesSystem(lit.guid, {0, 0, 0}, 0.8F, 0.5F)));
    ASSERT_TRUE(WriteEnlightenGIFile(folder.Path(), lit.systemHash, "caw",
                                     WriteEnlightenClusterMaterials(MakeFacingPatchesMaterials(lit.guid))));
    ASSERT_TRUE(WriteEnlightenGIFile(folder.Path(), lit.systemHash, "iws.sse",
                                     WriteEnlightenInputWorkspace(MakeFacingPatchesInputWorkspace(lit.guid))));
    GameObject& lamp = CreateGameObject("Lamp", "Transform", "MeshRenderer", nullptr);
    GameObject& stranger = CreateGameObject("Stranger", "Transform", "MeshRenderer", nullptr);
    GameObject& unmapped = CreateGameObject("Unmapped", "Transform", "MeshRenderer", nullptr);
    Renderer* lampRenderer = lamp.QueryComponent<MeshRenderer>();
    TestSceneMapping stored;
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = kAtlasSize;
    atlas.atlasHash = kAtlasHash;
    stored.atlases.push_back(atlas);
    EnlightenSystemInformation system;
    system.inputSystemHash = GuidToHash128(lit.guid);
    system.radiositySystemHash = lit.systemHash;
    system.rendererSize = 2;
    stored.systems.push_back(system);
    for (const auto& [object, instance] :
         {std::pair{&lamp, kFacingPatchesMaterialGuids[0]}, std::pair{&stranger, Geo::GeoGuid::Create(0, 0x9999)}})
    {
        EnlightenRendererInformation renderer;
        renderer.renderer = PPtr<Object>(object->QueryComponent<MeshRenderer>()->GetInstanceID());
        renderer.instanceHash = GuidToHash128(instance);
        stored.renderers.push_back(renderer);
    }
    EnlightenSceneMapping mapping;
    ASSERT_TRUE(TransferTest::Read(mapping, TransferTest::Write(stored)));
    m_Settings->SetEnlightenSceneMapping(mapping);

    {
        EnlightenRuntimeManager manager;
        manager.SyncRuntimeData(folder.Path());
        manager.SetSynchronousMode(true);
        EXPECT_FALSE(manager.FastUpdateEmissive(unmapped.QueryComponent<MeshRenderer>(), ColorRGBAf(1, 1, 1, 1)));
        EXPECT_FALSE(manager.FastUpdateEmissive(stranger.QueryComponent<MeshRenderer>(), ColorRGBAf(1, 1, 1, 1)))
            << "no material of the system is the stranger's";
        EXPECT_FALSE(manager.FastUpdateEmissive(nullptr, ColorRGBAf(1, 1, 1, 1)));

        // A colour above 1 is made linear by the power 2.2.
        const float red = std::pow(2.0F, 2.2F);
        ASSERT_TRUE(manager.FastUpdateEmissive(lampRenderer, ColorRGBAf(2.0F, 0.0F, 0.0F, 1.0F)));
        EXPECT_EQ(Guids{lit.guid},
                  Guids(manager.GetPendingAlbedoUpdates().begin(), manager.GetPendingAlbedoUpdates().end()));
        Frame(manager);
        Frame(manager);
        EXPECT_TRUE(manager.GetPendingAlbedoUpdates().empty());
        const Texture2D* texture = AtlasTexture(manager);
        ASSERT_NE(nullptr, texture);
        const Enlighten::Rgb lampPatch = Enlighten::DecodeRgbm(texture->GetRawImageData(), Enlighten::kRgbmRange);
        const Enlighten::Rgb halfPatch = Enlighten::DecodeRgbm(texture->GetRawImageData() + 4, Enlighten::kRgbmRange);
        EXPECT_NEAR(red, lampPatch[0], 2.0F * Enlighten::kRgbmRange / 255.0F);
        EXPECT_NEAR(0.0F, lampPatch[1], 2.0F * Enlighten::kRgbmRange / 255.0F);
        EXPECT_GT(halfPatch[0], 0.5F * red) << "half its own emission, and the bounce";

        // Another colour replaces it; the inputs cleared, the system goes dark again once told.
        ASSERT_TRUE(manager.FastUpdateEmissive(lampRenderer, ColorRGBAf(1.0F, 1.0F, 1.0F, 1.0F)));
        Frame(manager);
        Frame(manager);
        const Enlighten::Rgb white = Enlighten::DecodeRgbm(texture->GetRawImageData(), Enlighten::kRgbmRange);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(1.0F, white[c], 2.0F * Enlighten::kRgbmRange / 255.0F) << c;
        manager.ClearAlbedoAndEmissiveInputs();
        EXPECT_EQ(nullptr, manager.GetDataManager().GetSystemData(lit.systemHash)->m_EmissiveBuffer);
    }
    for (GameObject* object : {&lamp, &stranger, &unmapped})
        DestroyObjectHighLevel(object);
}

namespace
{
// The C library's allocator that tells when one watched block is freed.
class WatchingGIAllocator : public Geo::IGeoMemoryAllocator
{
public:
    void* MallocAligned(size_t size, size_t alignment, const char* description) override
    {
        return m_Plain.MallocAligned(size, alignment, description);
    }
    void FreeAligned(void* pointer, const char* description) override
    {
        if (pointer != nullptr && pointer == m_Watched.load())
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Freed = true;
            m_Changed.notify_all();
        }
        m_Plain.FreeAligned(pointer, description);
    }
    void Watch(const void* pointer) { m_Watched = pointer; }
    // True as soon as the watched block is freed; false when it is still there after the wait.
    bool WaitForFree(std::chrono::milliseconds wait)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, wait, [this] { return m_Freed; });
    }
    bool Freed()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Freed;
    }

private:
    Geo::AnsiAllocator m_Plain;
    std::atomic<const void*> m_Watched{nullptr};
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Freed = false;
};
} // namespace

// A scene's unload freed a system's data while the kit's command thread could still be reading it.
TEST_F(GIRuntimeTest, AnUnloadedScenesSystemDataIsFreedOnlyAfterTheKitHasRunEveryCommandBeforeIt)
{
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const MappedSystem lit{Geo::GeoGuid::Create(0x44, 1), Hash128(0x5454, 4), 0, 0};
    ASSERT_TRUE(WriteEnlightenSystemFiles(folder.Path(), lit.systemHash,
                                          MakeFacingPatchesSystem(lit.guid, {1, 1, 1}, 1, 0.5F)));
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({lit}));
    EnlightenRuntimeManager manager;
    manager.SyncRuntimeData(folder.Path());
    ASSERT_TRUE(KitHasSystem(manager, lit.systemHash));
    Frame(manager);
    const SystemCoreData* data = manager.GetDataManager().GetSystemData(lit.systemHash);
    ASSERT_NE(nullptr, data);
    ASSERT_NE(nullptr, data->m_RadSystemCore);

    WatchingGIAllocator watching;
    Geo::IGeoMemoryAllocator* const saved = Geo::GetMemoryAllocator();
    Geo::SetMemoryAllocator(&watching);
    watching.Watch(data->m_RadSystemCore);
    // A slow command ahead of the unload's: while it runs the kit may still read the system, so
    // nothing of the system may be freed before it ends.
    std::atomic<bool> freedWhileKitBusy{false};
    ASSERT_TRUE(manager.PeekUpdateManager()->EnqueueCommand(
        [&] { freedWhileKitBusy = watching.WaitForFree(std::chrono::milliseconds(300)); }));

    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({}));
    manager.SyncRuntimeData(std::string());
    EXPECT_EQ(0u, manager.GetDataManager().GetRecordCount());
    EXPECT_TRUE(watching.Freed()) << "the unload frees the system's data";
    manager.PeekUpdateManager()->FlushCommands();
    EXPECT_FALSE(freedWhileKitBusy.load());
    Frame(manager);
    Geo::SetMemoryAllocator(saved);
}

TEST_F(GIRuntimeTest, ALightIsSentAgainOnlyWhenWhatItLightsChangesAndThenOnceUnderItsNewHash)
{
    EnableRealtimeGI(25);
    TemporaryFolder folder;
    const LitScene scene;
    ASSERT_TRUE(scene.Write(folder.Path()));
    m_Settings->SetEnlightenSceneMapping(MakeMappingOfSystems({scene.system}));
    GameObject& go = CreateGameObject("Lamp", "Transform", nullptr);
    go.QueryComponentTransform()->SetPosition(Vector3f(0.0F, 0.0F, 1.5F));
    ASSERT_NE(nullptr, AddComponent(go, "Light"));
    Light& lamp = *go.QueryComponent<Light>();
    lamp.SetLightType(kLightPoint);
    lamp.SetRange(6.0F);
    Texture2D* cookie = SampleScene::MakeTextureFromPng(
        SampleScene::MakeCheckerPng(4, 2, ColorRGBA32(255, 255, 255, 255), ColorRGBA32(0, 0, 0, 255)));
    ASSERT_NE(nullptr, cookie);
    {
        EnlightenRuntimeManager manager;
        manager.SyncRuntimeData(folder.Path());
        manager.SetSynchronousMode(true);
        Frame(manager);
        ASSERT_EQ(1u, manager.GetLights().size());
        const Hash128 first = manager.GetLights().begin()->hash;
        EXPECT_EQ(ComputeHashForLight(lamp), first);

        // A cookie changes nothing the kit is given: the light keeps its hash and is not sent again.
        lamp.SetCookie(cookie);
        Frame(manager);
        ASSERT_EQ(1u, manager.GetLights().size());
        EXPECT_EQ(first, manager.GetLights().begin()->hash);

        // A range 0.0001 longer is another light: the old one leaves, the new one comes, once.
        lamp.SetRange(6.0001F);
        Frame(manager);
        ASSERT_EQ(1u, manager.GetLights().size());
        const Hash128 second = manager.GetLights().begin()->hash;
        EXPECT_NE(first, second);
        EXPECT_EQ(ComputeHashForLight(lamp), second);
        EXPECT_EQ(1, manager.PeekUpdateManager()->GetNumLights());
        Frame(manager);
        EXPECT_EQ(second, manager.GetLights().begin()->hash);
        EXPECT_EQ(1, manager.PeekUpdateManager()->GetNumLights());
        lamp.SetCookie(nullptr);
    }
    DestroyObjectHighLevel(&go);
    DestroySingleObject(cookie);
}
