// The particle system: its storage, random values, stored form, playback, the frame's update
// stages and the incremental step with emission, start, gravity and death.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/LogCapture.h"

TEST(ParticleRandom, DirectValueIsTheFirstDrawOfTheSeededGenerator)
{
    for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu, 0x80000000u})
        for (uint32_t salt : {uint32_t(kParticleSaltStartSpeed), uint32_t(kParticleSaltInheritVelocity), 7u})
        {
            Rand generator;
            generator.SetSeed(seed + salt);
            const float expected = generator.GetFloat();
            EXPECT_EQ(expected, ParticleRandomValue(seed, salt)) << seed << " " << salt;
            EXPECT_GE(expected, 0.0F);
            EXPECT_LE(expected, 1.0F);
        }
    // The largest 23-bit value gives exactly 1.
    EXPECT_EQ(1.0F, Rand::GetFloatFromInt(0x7FFFFFu));
}

TEST(ParticleStorage, GrowsAllStreamsAndCopiesParticlesAcrossThem)
{
    ParticleSystemParticles& p = *TAVLO_NEW(ParticleSystemParticles, kMemParticles)();
    ASSERT_TRUE(p.array_resize(5));
    EXPECT_EQ(5u, p.array_capacity());
    for (int s = 0; s < kParticleEmitAccumulator0; ++s)
        for (size_t i = 0; i < 5; ++i)
            p.Float(s)[i] = float(s * 10 + int(i));
    ASSERT_TRUE(p.array_reserve(64));
    EXPECT_EQ(64u, p.array_capacity());
    EXPECT_EQ(5u, p.array_size());
    p.SetUsesEmitAccumulator(3);
    EXPECT_EQ(2, p.GetNumEmitAccumulators());
    EXPECT_EQ(0.0F, p.Float(kParticleEmitAccumulator1)[4]);
    p.element_assign(1, 4);
    for (int s = 0; s < kParticleEmitAccumulator0; ++s)
    {
        EXPECT_EQ(float(s * 10 + 4), p.Float(s)[1]) << s;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(p.Float(s)) % 16) << s;
    }
    // A second holder keeps the storage alive; the last one frees it.
    p.Retain();
    EXPECT_FALSE(p.Release());
    EXPECT_EQ(float(4), p.Float(0)[1]);
    EXPECT_TRUE(p.Release());
}

TEST_F(ParticleFixture, AddedSystemGetsRendererDefaultsAndOwnSeed)
{
    ParticleSystem& a = MakeSystem("A");
    ParticleSystem& b = MakeSystem("B");
    EXPECT_NE(nullptr, a.GetGameObject().QueryComponent<ParticleSystemRenderer>());
    const ParticleSystemReadOnlyState& ro = a.GetReadOnlyState();
    EXPECT_TRUE(ro.playOnAwake);
    EXPECT_TRUE(ro.looping);
    EXPECT_EQ(5.0F, ro.lengthInSec);
    EXPECT_EQ(1.0F, ro.simulationSpeed);
    EXPECT_EQ(0.0F, ro.startDelay.Evaluate(0, 0));
    EXPECT_NE(a.GetRandomSeed(), b.GetRandomSeed());
    // Added to an active game object of a playing world: playing at once.
    EXPECT_TRUE(a.IsPlaying());
    EXPECT_TRUE(a.IsInManager());
}

TEST_F(ParticleFixture, PlaybackOperations)
{
    ParticleSystem& system = MakeQuietSystem();
    system.GetReadOnlyStateForWrite().autoRandomSeed = true;

    // Play twice restarts (new seed); Pause then Play resumes where it was.
    system.Play();
    const unsigned firstSeed = system.GetRandomSeed();
    system.Play();
    EXPECT_NE(firstSeed, system.GetRandomSeed());
    Frame(0.1F);
    const float played = system.GetState().t;
    EXPECT_GT(played, 0.0F);
    system.Pause();
    EXPECT_TRUE(system.IsPaused());
    EXPECT_FALSE(system.IsInManager());
    const unsigned pausedSeed = system.GetRandomSeed();
    system.Play();
    EXPECT_EQ(pausedSeed, system.GetRandomSeed());
    EXPECT_EQ(played, system.GetState().t);

    // Stop(1) with particles keeps playing without emitting until the last one has died.
    system.Emit(3);
    system.Stop(kStopEmitting);
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_FALSE(system.IsEmitting());
    EXPECT_EQ(3u, system.GetParticleCount());
    for (int i = 0; i < 300 && system.IsInManager(); ++i)
        Frame(0.05F);
    EXPECT_EQ(0u, system.GetParticleCount());
    EXPECT_TRUE(system.IsStopped());
    EXPECT_FALSE(system.IsInManager());

    // Stop(1) on an empty system and Stop(0) on a full one stop at once.
    system.Play();
    system.Stop(kStopEmitting);
    EXPECT_TRUE(system.IsStopped());
    system.Play();
    system.Emit(4);
    system.Stop(kStopEmittingAndClear);
    EXPECT_TRUE(system.IsStopped());
    EXPECT_EQ(0u, system.GetParticleCount());
    EXPECT_FALSE(system.IsAlive());

    // Clear on a playing system keeps it playing and emitting.
    system.Play();
    system.Emit(2);
    system.Clear();
    EXPECT_EQ(0u, system.GetParticleCount());
    EXPECT_TRUE(system.IsPlaying());
    EXPECT_TRUE(system.IsEmitting());
}

TEST_F(ParticleFixture, SimulateAdvancesAndPauses)
{
    ParticleSystem& system = MakeQuietSystem();
    system.GetEmissionModule().data.rateOverTime.scalar = 10.0F;
    system.Play();
    system.Simulate(1.0F, 0);
    EXPECT_TRUE(system.IsPaused());
    EXPECT_FALSE(system.IsInManager());
    // What is left below one step waits for the next update.
    EXPECT_NEAR(1.0F, system.GetState().t + system.GetState().accumulatedDt, 1e-4F);
    EXPECT_NEAR(10.0, double(system.GetParticleCount()), 1.0);

    // A restart of a non-looping system past its duration and longest lifetime: stopped and empty.
    ParticleSystemReadOnlyState& ro = system.GetReadOnlyStateForWrite();
    ro.looping = false;
    LogCapture log;
    system.Simulate(ro.lengthInSec + 5.0F + 1.0F, ParticleSystem::kSimulateRestart);
    EXPECT_TRUE(system.IsStopped());
    EXPECT_EQ(0u, system.GetParticleCount());
    EXPECT_EQ(0u, log.Count()) << log.Text();

    // A non-finite time, or one a step can no longer lower, ends at once.
    system.Play();
    system.Simulate(INFINITY, 0);
    system.Simulate(1e30F, 0);
    EXPECT_TRUE(system.IsPaused());
}

TEST_F(ParticleFixture, PrewarmWithTimesBeyondPrecisionIsRefusedWithTheMessage)
{
    ParticleSystem& system = MakeQuietSystem();
    system.GetInitialModule().startLifetime.scalar = 100000.0F;
    system.GetReadOnlyStateForWrite().lengthInSec = 100000.0F;
    system.GetReadOnlyStateForWrite().looping = false;
    m_Time->SetFixedDeltaTime(0.001F);
    LogCapture log;
    system.Simulate(1.5e5F, ParticleSystem::kSimulateRestart);
    ASSERT_EQ(1u, log.Count()) << log.Text();
    const std::string text = log.Lines()[0].text;
    EXPECT_EQ("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too "
              "large value.",
              text.substr(0, text.find('\n')));
    EXPECT_TRUE(system.IsStopped());
    EXPECT_EQ(0u, system.GetParticleCount());
}

TEST_F(ParticleFixture, PlayOnAnInactiveGameObjectChangesNothing)
{
    ParticleSystem& system = MakeQuietSystem();
    system.GetGameObject().Deactivate(kNormalDeactivate);
    const unsigned seed = system.GetRandomSeed();
    system.Play();
    EXPECT_FALSE(system.IsPlaying());
    EXPECT_EQ(seed, system.GetRandomSeed());
    EXPECT_FALSE(system.IsInManager());
}

TEST_F(ParticleFixture, StartsAtAlignedSlotsAndClosesTheGap)
{
    // Five emitted into six start at 8-12, then 11 and 12 move into 6 and 7.
    ParticleSystem& system = MakeQuietSystem();
    system.GetInitialModule().startSize.scalar = 1.0F;
    system.Emit(6);
    system.GetInitialModule().startSize.scalar = 2.0F;
    system.Emit(5);
    ASSERT_EQ(11u, system.GetParticleCount());
    const float* size = system.GetParticles().Float(kParticleSizeX);
    for (size_t i = 0; i < 11; ++i)
        EXPECT_EQ(i < 6 ? 1.0F : 2.0F, size[i]) << i;
    std::set<uint32_t> seeds(system.GetParticles().Seeds(), system.GetParticles().Seeds() + 11);
    EXPECT_EQ(11u, seeds.size());

    // A lowered maximum cuts the live set at the next emission; a negative one allows none.
    system.GetInitialModule().maxNumParticles = 3;
    system.Emit(1);
    EXPECT_EQ(3u, system.GetParticleCount());
    system.Clear();
    system.GetInitialModule().maxNumParticles = -1;
    system.Emit(10);
    EXPECT_EQ(0u, system.GetParticleCount());
}

TEST_F(ParticleFixture, NegativeMaximumReservesNothingWhenListed)
{
    // A script's negative maximum reserved storage for that count taken as unsigned.
    ParticleSystem& system = MakeQuietSystem();
    system.GetInitialModule().maxNumParticles = -5;
    system.Pause();
    const size_t before = system.GetParticles().array_capacity();
    system.Play();
    EXPECT_TRUE(system.IsInManager());
    EXPECT_EQ(before, system.GetParticles().array_capacity());
}

TEST_F(ParticleFixture, RateEmitsOnePerStepAndBurstsAtTheirTime)
{
    ParticleSystem& system = MakeQuietSystem();
    GetTimeManager().SetMaximumParticleDeltaTime(0.1F);
    system.GetEmissionModule().data.rateOverTime.scalar = 10.0F;
    system.Play();
    std::vector<size_t> counts;
    for (int i = 0; i < 5; ++i)
    {
        Frame(0.1F);
        counts.push_back(system.GetParticleCount());
    }
    EXPECT_EQ((std::vector<size_t>{1, 2, 3, 4, 5}), counts);
    // Rate particles are pre-aged by part of the step, so no two share an age.
    std::set<float> ages(system.GetParticles().Float(kParticleAgePercent),
                         system.GetParticles().Float(kParticleAgePercent) + 5);
    EXPECT_EQ(5u, ages.size());

    ParticleSystem& burst = MakeQuietSystem("Burst");
    ParticleSystemEmissionData& data = burst.GetEmissionModule().data;
    data.burstCount = 1;
    data.burstTime[0] = 0.25F;
    data.burstMinCount[0] = data.burstMaxCount[0] = 30;
    burst.GetInitialModule().startLifetime.scalar = 1.0F;
    burst.Play();
    Frame(0.1F);
    Frame(0.1F);
    EXPECT_EQ(0u, burst.GetParticleCount());
    Frame(0.1F);
    EXPECT_EQ(30u, burst.GetParticleCount());
    // Burst particles are not pre-aged: born at the end of the step.
    EXPECT_EQ(0.0F, burst.GetParticles().Float(kParticleAgePercent)[0]);
    for (int i = 0; i < 11; ++i)
        Frame(0.1F);
    EXPECT_EQ(0u, burst.GetParticleCount());
}

TEST_F(ParticleFixture, FrameIsSplitIntoEqualStepsNoLongerThanTheMaximum)
{
    // Gravity integrated per step shows the number of steps: n steps of h move g h^2 n(n+1)/2.
    struct Case
    {
        float dt, maxParticleDt, speed;
        int steps;
    } const cases[] = {{0.1F, 0.03F, 1.0F, 4}, {0.1F, 0.1F, 1.0F, 1}, {0.1F, 0.03F, 0.5F, 2}, {0.1F, 0.03F, -1.0F, 0}};
    for (const Case& c : cases)
    {
        ParticleSystem& system = MakeQuietSystem();
        system.GetInitialModule().gravityModifier.scalar = 1.0F;
        system.GetInitialModule().startSpeed.scalar = 0.0F;
        system.GetReadOnlyStateForWrite().simulationSpeed = c.speed;
        GetTimeManager().SetMaximumParticleDeltaTime(c.maxParticleDt);
        system.Play();
        system.Emit(1);
        Frame(c.dt);
        const float sim = std::max(c.speed, 0.0F) * c.dt;
        const float h = c.steps > 0 ? sim / float(c.steps) : 0.0F;
        const float expected = -9.81F * h * h * float(c.steps * (c.steps + 1) / 2);
        EXPECT_NEAR(expected, system.GetParticles().Float(kParticlePositionY)[0], 1e-5F)
            << c.dt << " " << c.maxParticleDt << " " << c.speed;
    }
}

TEST_F(ParticleFixture, TimeScaleZeroUpdatesNothing)
{
    ParticleSystem& system = MakeQuietSystem();
    system.Play();
    system.Emit(2);
    GetTimeManager().SetTimeScale(0.0F);
    Frame(0.1F);
    GetTimeManager().SetTimeScale(1.0F);
    EXPECT_EQ(0.0F, system.GetParticles().Float(kParticleAgePercent)[0]);
    EXPECT_EQ(0.0F, system.GetState().t);
}

TEST_F(ParticleFixture, CompletionRunsWhenTheDeltaTimeReadsZeroWithJobsInFlight)
{
    // With jobs in flight and the delta time reset to 0, the completion was skipped: the renderer
    // never heard of the particles' bounds.
    ParticleSystem& system = MakeQuietSystem();
    system.Play();
    system.Emit(1);
    system.GetStateForWrite().stopEmitting = false;
    TimeManager::SetFrameStep(0.1F);
    GetTimeManager().Update();
    ParticleSystem::BeginUpdateAll();
    GetTimeManager().SetTimeScale(0.0F);
    GetTimeManager().Update();
    ParticleSystem::SyncJobs(true);
    GetTimeManager().SetTimeScale(1.0F);
    const ParticleSystemRenderer& renderer = *system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
    EXPECT_GT(renderer.GetWorldBounds().m_Extent.z, 0.0F);
}

TEST_F(ParticleFixture, DeterministicOverWorkerCounts)
{
    // 50 systems over 200 frames hash alike with 1, 2 and 8 job workers.
    auto run = [this]()
    {
        std::vector<ParticleSystem*> systems;
        for (int i = 0; i < 50; ++i)
        {
            ParticleSystem& s = MakeQuietSystem();
            s.GetReadOnlyStateForWrite().autoRandomSeed = false;
            s.GetReadOnlyStateForWrite().randomSeed = uint32_t(i * 7919);
            s.GetEmissionModule().data.rateOverTime.scalar = float(10 + i);
            s.GetInitialModule().gravityModifier.scalar = 0.5F;
            s.GetInitialModule().startLifetime.scalar = 1.0F + float(i % 3);
            s.Play();
            systems.push_back(&s);
        }
        for (int f = 0; f < 200; ++f)
            Frame(0.02F);
        uint64_t hash = 1469598103934665603ull;
        size_t total = 0;
        for (ParticleSystem* s : systems)
        {
            total += s->GetParticleCount();
            const ParticleSystemParticles& p = s->GetParticles();
            for (int stream = 0; stream < kParticleEmitAccumulator0; ++stream)
                for (size_t i = 0; i < p.array_size(); ++i)
                {
                    uint32_t bits;
                    memcpy(&bits, p.Float(stream) + i, 4);
                    hash = (hash ^ bits) * 1099511628211ull;
                }
            hash = (hash ^ p.array_size()) * 1099511628211ull;
            GameObject* go = &s->GetGameObject();
            m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), go));
            DestroyObjectHighLevel(go);
        }
        EXPECT_GT(total, 1000u);
        return hash;
    };
    if (!m_OwnJobs)
        GTEST_SKIP() << "the job system belongs to another test";
    const std::vector<uint64_t> hashes = OnOneTwoAndEightWorkers(run);
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_EQ(hashes[0], hashes[2]);
}

TEST_F(ParticleFixture, StoredFormRoundTripsAndIsMadeConsistent)
{
    ParticleSystem& system = MakeQuietSystem();
    ParticleSystemReadOnlyState& ro = system.GetReadOnlyStateForWrite();
    ro.lengthInSec = 1e9F;
    ro.simulationSpeed = -3.0F;
    ro.looping = false;
    ro.prewarm = true;
    system.GetEmissionModule().data.burstCount = 40;
    system.GetEmissionModule().data.burstTime[1] = 2.5F;
    system.GetInitialModule().maxNumParticles = 77;
    const std::vector<uint8_t> bytes = TransferTest::Write(system);
    ParticleSystem& copy = MakeQuietSystem("Copy");
    ASSERT_TRUE(TransferTest::Read(copy, bytes));
    EXPECT_EQ(100000.0F, copy.GetReadOnlyState().lengthInSec);
    EXPECT_EQ(0.0F, copy.GetReadOnlyState().simulationSpeed);
    EXPECT_FALSE(copy.GetReadOnlyState().prewarm);
    EXPECT_EQ(4, copy.GetEmissionModule().data.burstCount);
    EXPECT_EQ(2.5F, copy.GetEmissionModule().data.burstTime[1]);
    EXPECT_EQ(77, copy.GetInitialModule().maxNumParticles);
    EXPECT_EQ(system.GetRandomSeed(), copy.GetRandomSeed());
    // The consistent copy writes what it reads.
    const std::vector<uint8_t> again = TransferTest::Write(copy);
    ParticleSystem& third = MakeQuietSystem("Third");
    ASSERT_TRUE(TransferTest::Read(third, again));
    EXPECT_EQ(again, TransferTest::Write(third));
}

TEST_F(ParticleFixture, AnEmissionLargerThanMemoryStartsNoneWithOneErrorNamingTheSystem)
{
    // A stored maximum and burst of two billion asked for gigabytes at once, without a limit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator ends the process on a refused allocation of this size";
#endif
    ParticleSystem& system = MakeQuietSystem("Fountain");
    system.GetInitialModule().maxNumParticles = 2000000000;
    system.Play();
    // The child of the fork below has only this thread: no job may be half done by a worker then,
    // or the child would wait for it for ever.
    ParticleSystem::SyncJobs(true);
    const int result =
        RunUnderAddressSpaceCeiling(256u << 20,
                                    [&]
                                    {
                                        LogCapture log;
                                        system.Emit(2000000000);
                                        if (system.GetParticleCount() != 0)
                                            return 1;
                                        Frame(0.02F);
                                        Frame(0.02F);
                                        // The memory manager names the refused size itself; the system says once what
                                        // it lost.
                                        const std::string expected =
                                            "Particle system 'Fountain' could not grow its particle storage; the "
                                            "particles were not emitted.";
                                        int named = 0;
                                        for (const LogCapture::Line& line : log.Lines())
                                            if (line.text.compare(0, line.text.find('\n'), expected) == 0)
                                                named += line.type == kLogTypeError ? 1 : 100;
                                        return named == 1 ? 0 : 10 + named;
                                    });
    if (result == -1)
        GTEST_SKIP() << "no address-space ceiling here";
    EXPECT_EQ(0, result);
}

TEST_F(ParticleFixture, ARefusedEmissionIsLoggedAtTheScriptsCallBeforeWhatTheScriptLogsNext)
{
    // A refused growth asked for by a script's Emit was logged only at the end of the next update,
    // after the lines the script logged following its call.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator ends the process on a refused allocation of this size";
#endif
    ParticleSystem& system = MakeQuietSystem("Fountain");
    system.GetInitialModule().maxNumParticles = 2000000000;
    system.Play();
    ParticleSystem::SyncJobs(true);
    const int result = RunUnderAddressSpaceCeiling(
        256u << 20,
        [&]
        {
            const std::string expected =
                "Particle system 'Fountain' could not grow its particle storage; the particles were not emitted.";
            const auto firstLine = [](const LogCapture::Line& line)
            { return line.text.substr(0, line.text.find('\n')); };
            LogCapture log;
            system.Emit(2000000000);
            LogString("after Emit");
            system.Emit(2000000000);
            Frame(0.02F);
            // The memory manager's own lines about the refused size may come first.
            std::vector<std::string> ours;
            for (const LogCapture::Line& line : log.Lines())
                if (firstLine(line) == expected || firstLine(line) == "after Emit")
                    ours.push_back(firstLine(line) == expected ? (line.type == kLogTypeError ? "error" : "other")
                                                               : "script");
            // Once in the system's life, however often it is refused.
            return ours == std::vector<std::string>{"error", "script"} ? 0 : 10 + int(ours.size());
        });
    if (result == -1)
        GTEST_SKIP() << "no address-space ceiling here";
    EXPECT_EQ(0, result);
}

TEST_F(ParticleFixture, StartDelayRunsOutBeforeTheCycleBegins)
{
    // A delay of 0.5 in steps of 0.2 runs out in the third step, whose emission interval is still
    // empty; the cycle and the emission begin in the fourth.
    ParticleSystem& system = MakeQuietSystem();
    m_Time->SetMaximumParticleDeltaTime(0.2F);
    system.GetReadOnlyStateForWrite().startDelay.SetConstant(0.5F);
    system.GetEmissionModule().data.rateOverTime.scalar = 10.0F;
    system.Play();
    std::vector<float> times;
    std::vector<size_t> counts;
    for (int i = 0; i < 4; ++i)
    {
        Frame(0.2F);
        times.push_back(system.GetState().t);
        counts.push_back(system.GetParticleCount());
    }
    EXPECT_EQ((std::vector<size_t>{0, 0, 0, 2}), counts);
    EXPECT_EQ(0.0F, times[2]);
    EXPECT_NEAR(0.2F, times[3], 1e-6F);
    EXPECT_EQ(0.0F, system.GetState().delayT);
}

TEST_F(ParticleFixture, AMovedTransformMovesTheRenderersBoundsAtOnce)
{
    for (int space : {kSimLocal, kSimWorld})
    {
        ParticleSystem& system = MakeQuietSystem();
        system.GetReadOnlyStateForWrite().moveWithTransform = space;
        system.GetStateForWrite().boundsMin = Vector3f(-1, -1, -1);
        system.GetStateForWrite().boundsMax = Vector3f(1, 1, 1);
        Transform& transform = *system.GetGameObject().QueryComponent<Transform>();
        transform.SetPosition(Vector3f(5, 0, 0));
        system.TransformChanged(1);
        const ParticleSystemRenderer& renderer = *system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
        // The bounds move with the transform, wherever the particles are simulated.
        EXPECT_NEAR(5.0F, renderer.GetWorldBounds().m_Center.x, 1e-5F) << space;
        EXPECT_NEAR(1.0F, renderer.GetWorldBounds().m_Extent.x, 1e-5F) << space;
        // The state's own matrix waits for the next update.
        EXPECT_EQ(0.0F, system.GetState().localToWorld.GetPosition().x) << space;
    }
}

TEST_F(ParticleFixture, OnlySystemsWithoutParticleHistoryQualifyForClosedForm)
{
    // Systems that could be evaluated from their ages alone were never recognised, so no unseen
    // system was ever left out of the update.
    struct Case
    {
        const char* name;
        void (*change)(ParticleSystem&);
        bool qualifies;
    };
    const Case cases[] = {
        {"the default cone in local space", [](ParticleSystem&) {}, true},
        {"world space", [](ParticleSystem& s) { s.GetReadOnlyStateForWrite().moveWithTransform = kSimWorld; }, false},
        {"custom space", [](ParticleSystem& s) { s.GetReadOnlyStateForWrite().moveWithTransform = kSimCustom; }, false},
        {"a small rate over distance",
         [](ParticleSystem& s) { s.GetEmissionModule().data.rateOverDistance.scalar = 0.0001F; }, false},
        {"a gravity curve", [](ParticleSystem& s) { s.GetInitialModule().gravityModifier.minMaxState = kMMCCurve; },
         false},
        {"a gravity curve, main module off",
         [](ParticleSystem& s)
         {
             s.GetInitialModule().gravityModifier.minMaxState = kMMCCurve;
             s.GetInitialModule().enabled = false;
         },
         true},
        {"a trail", [](ParticleSystem& s) { const_cast<TrailModule&>(s.GetTrailModule()).enabled = true; }, false},
        {"a collision", [](ParticleSystem& s) { const_cast<CollisionModule&>(s.GetCollisionModule()).enabled = true; },
         false},
        {"an inherited velocity",
         [](ParticleSystem& s) { const_cast<InheritVelocityModule&>(s.GetInheritVelocityModule()).enabled = true; },
         true},
    };
    for (const Case& c : cases)
    {
        ParticleSystem& system = MakeQuietSystem(c.name);
        c.change(system);
        EXPECT_EQ(c.qualifies, ParticleSystem::DetermineSupportsProcedural(system)) << c.name;
        // Play tests it again and clears the invalidation; a changed setting invalidates it.
        system.Play();
        EXPECT_EQ(c.qualifies, ParticleSystem::CheckSupportsProcedural(system)) << c.name;
        system.GetStateForWrite().settingsDirty = true;
        EXPECT_FALSE(ParticleSystem::CheckSupportsProcedural(system)) << c.name;
    }
}

TEST_F(ParticleFixture, AnUnseenSystemIsLeftOutOfTheUpdateAndCaughtUpWhenSeenAgain)
{
    // Unseen systems that can be evaluated in closed form kept being simulated every frame, and a
    // system told to stop while unseen was caught up as if it had stopped at once.
    GetTimeManager().SetMaximumParticleDeltaTime(0.1F);
    auto make = [this](const char* name, bool looping, float duration, float lifetime, float rate) -> ParticleSystem&
    {
        ParticleSystem& system = MakeQuietSystem(name);
        system.GetReadOnlyStateForWrite().looping = looping;
        system.GetReadOnlyStateForWrite().lengthInSec = duration;
        system.GetInitialModule().startLifetime.scalar = lifetime;
        system.GetEmissionModule().data.rateOverTime.scalar = rate;
        system.Play();
        return system;
    };
    auto renderer = [](ParticleSystem& s) -> ParticleSystemRenderer&
    { return *s.GetGameObject().QueryComponent<ParticleSystemRenderer>(); };
    auto frames = [](float seconds)
    {
        for (int i = 0, n = int(std::lround(seconds / 0.1F)); i < n; ++i)
            Frame(0.1F);
    };

    // Looping, duration 5: 12.5 s unseen is caught up by 2.5 s and it plays on.
    ParticleSystem& looping = make("Looping", true, 5.0F, 5.0F, 10.0F);
    ParticleSystem& once = make("Once", false, 2.0F, 1.0F, 10.0F);
    ParticleSystem& stopped = make("Stopped", true, 10.0F, 5.0F, 10.0F);
    ParticleSystem& world = make("World", true, 5.0F, 5.0F, 10.0F);
    world.GetReadOnlyStateForWrite().moveWithTransform = kSimWorld;
    world.Play();
    world.GetStateForWrite().supportsProcedural = ParticleSystem::DetermineSupportsProcedural(world);
    // The renderers join the scene at the renderers' update pass.
    Renderer::UpdateAllRenderersInternal(true);
    for (ParticleSystem* system : {&once, &stopped, &world})
        system->Stop(kStopEmittingAndClear);
    frames(1.0F);
    ASSERT_NE(-1, renderer(looping).GetSceneHandle());
    renderer(looping).RendererBecameInvisible();
    EXPECT_TRUE(looping.GetState().culled);
    EXPECT_FALSE(looping.IsInManager());
    const size_t count = looping.GetParticleCount();
    const float playback = looping.GetState().t;
    frames(12.5F);
    EXPECT_EQ(count, looping.GetParticleCount());
    EXPECT_EQ(playback, looping.GetState().t);
    EXPECT_TRUE(looping.IsPlaying());
    renderer(looping).RendererBecameVisible();
    EXPECT_FALSE(looping.GetState().culled);
    EXPECT_TRUE(looping.IsInManager());
    EXPECT_TRUE(looping.IsPlaying());
    EXPECT_NEAR(playback + 2.5F, looping.GetState().t, 0.03F);
    EXPECT_NEAR(count + 25.0F, float(looping.GetParticleCount()), 1.0F);

    // Not looping, duration 2, lifetime 1, unseen at 0.5 s for 3 s: done, stopped and empty.
    once.Play();
    frames(0.5F);
    renderer(once).RendererBecameInvisible();
    frames(3.0F);
    EXPECT_FALSE(once.IsPlaying());
    renderer(once).RendererBecameVisible();
    EXPECT_TRUE(once.IsStopped());
    EXPECT_EQ(0u, once.GetParticleCount());

    // Told to stop 1 s into 3 s unseen: 1 s with emission, then 2 s without; it keeps its stop
    // time and plays on without emitting.
    stopped.Play();
    frames(1.0F);
    renderer(stopped).RendererBecameInvisible();
    const size_t before = stopped.GetParticleCount();
    const float stoppedPlayback = stopped.GetState().t;
    frames(1.0F);
    stopped.Stop(kStopEmitting);
    const double stopTime = stopped.GetState().stopEmittingTime;
    frames(2.0F);
    renderer(stopped).RendererBecameVisible();
    EXPECT_NEAR(before + 10.0F, float(stopped.GetParticleCount()), 1.0F);
    EXPECT_NEAR(stoppedPlayback + 3.0F, stopped.GetState().t, 0.03F);
    EXPECT_TRUE(stopped.IsPlaying());
    EXPECT_FALSE(stopped.IsEmitting());
    EXPECT_EQ(stopTime, stopped.GetState().stopEmittingTime);

    // A system that must be stepped keeps updating while unseen.
    world.Play();
    frames(0.5F);
    renderer(world).RendererBecameInvisible();
    EXPECT_FALSE(world.GetState().culled);
    const size_t worldCount = world.GetParticleCount();
    frames(0.5F);
    EXPECT_EQ(worldCount + 5, world.GetParticleCount());

    // Played while unseen, a system stays out of the update.
    renderer(looping).RendererBecameInvisible();
    looping.Play();
    EXPECT_TRUE(looping.GetState().culled);
    EXPECT_FALSE(looping.IsInManager());
}

// A restarted simulation of a system whose particles follow from their ages alone is caught up in
// closed form: each particle stands exactly where its age put it (start speed along z, gravity's
// parabola), where a step-by-step catch-up drifts off the parabola; the records stop at the maximum
// even after the recorded particles died. A system that fails the test steps through.
TEST_F(ParticleFixture, ARestartedSimulationOfAClosedFormSystemPlacesEachParticleByItsAge)
{
    struct Case
    {
        bool closedForm;
        int maxParticles;
        float lifetime;
        size_t expected;
        double tolerance; // what is left below one step waits for the next update
    } const cases[] = {
        {true, 1000, 5.0F, 10, 1.0}, {true, 4, 5.0F, 4, 0.0}, {true, 4, 0.25F, 0, 0.0}, {false, 1000, 5.0F, 10, 1.0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.closedForm << " " << c.maxParticles << " " << c.lifetime);
        ParticleSystem& system = MakeQuietSystem();
        system.GetEmissionModule().data.rateOverTime.scalar = 10.0F;
        InitialModule& initial = system.GetInitialModule();
        initial.startSpeed.scalar = 2.0F;
        initial.startLifetime.scalar = c.lifetime;
        initial.gravityModifier.scalar = 1.0F;
        initial.maxNumParticles = c.maxParticles;
        // World space fails the closed-form test.
        system.GetReadOnlyStateForWrite().moveWithTransform = c.closedForm ? kSimLocal : kSimWorld;
        system.Play();
        ASSERT_EQ(c.closedForm, ParticleSystem::CheckSupportsProcedural(system));
        system.Simulate(1.0F, ParticleSystem::kSimulateRestart);
        ASSERT_NEAR(double(c.expected), double(system.GetParticleCount()), c.tolerance);
        const float g = initial.GetGravity().y;
        const ParticleSystemParticles& p = system.GetParticles();
        double worst = 0.0;
        for (size_t i = 0; i < system.GetParticleCount(); ++i)
        {
            const float t = p.Float(kParticleAgePercent)[i] * 0.01F * c.lifetime;
            EXPECT_NEAR(2.0F * t, p.Float(kParticlePositionZ)[i], 1e-4F) << i;
            worst = std::max(worst, std::fabs(double(p.Float(kParticlePositionY)[i]) - 0.5 * g * t * t));
            EXPECT_NEAR(g * t, p.Float(kParticleVelocityY)[i], 1e-4F) << i;
        }
        if (c.closedForm)
            EXPECT_LT(worst, 1e-4);
        else
            EXPECT_GT(worst, 1e-3) << "stepped through";
        system.Stop(kStopEmittingAndClear);
    }
}

TEST_F(ParticleFixture, MaxActiveParticlesAddsTheRateOverTheShortestLifeToTheLargestBurstWindow)
{
    struct Case
    {
        const char* name;
        float rate, distanceRate;
        MinMaxCurve life;
        int bursts;
        float times[4];
        int maxima[4];
        uint64_t expected;
    };
    const Case cases[] = {
        {"rate only, rounded up", 10.0F, 0.0F, ConstantCurve(1.05F), 0, {}, {}, 11},
        {"both rates over the shortest life", 10.0F, 5.0F, Between(0.5F, 4.0F), 0, {}, {}, 8},
        {"bursts a life apart do not add up", 0.0F, 0.0F, ConstantCurve(1.0F), 3, {0, 2, 4}, {5, 9, 7}, 9},
        {"bursts within the longest life add up", 0.0F, 0.0F, Between(0.1F, 2.5F), 3, {0, 2, 4}, {5, 9, 7}, 16},
        {"bursts out of time order", 1.0F, 0.0F, ConstantCurve(1.0F), 3, {4, 0, 0.5F}, {7, 5, 9}, 15},
        {"a negative rate counts nothing", -10.0F, 0.0F, ConstantCurve(1.0F), 1, {0}, {3}, 3},
    };
    ParticleSystem& system = MakeQuietSystem();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystemEmissionData& emission = system.GetEmissionModule().data;
        emission.rateOverTime = ConstantCurve(c.rate);
        emission.rateOverDistance = ConstantCurve(c.distanceRate);
        system.GetInitialModule().startLifetime = c.life;
        emission.burstCount = c.bursts;
        for (int i = 0; i < 4; ++i)
        {
            emission.burstTime[i] = c.times[i];
            emission.burstMinCount[i] = 0;
            emission.burstMaxCount[i] = c.maxima[i];
        }
        EXPECT_EQ(c.expected, system.CalculateMaxActiveParticles());
    }
    // The limit compares unsigned: a negative maximum limits nothing.
    system.GetInitialModule().maxNumParticles = 100;
    EXPECT_EQ(100u, system.LimitParticleCount(5000));
    EXPECT_EQ(7u, system.LimitParticleCount(7));
    system.GetInitialModule().maxNumParticles = -1;
    EXPECT_EQ(5000u, system.LimitParticleCount(5000));
}

// Closed form: the records stand for at most the maximum particle count, so a long catch-up of a
// fast emitter brings back no particles after the first ones have died.
TEST_F(ParticleFixture, ClosedFormRecordsStopAtTheMaximumEvenAfterTheirParticlesDie)
{
    for (float life : {0.25F, 5.0F})
    {
        SCOPED_TRACE(life);
        ParticleSystem& system = MakeQuietSystem();
        system.GetEmissionModule().data.rateOverTime.scalar = 1000.0F;
        system.GetInitialModule().startLifetime = ConstantCurve(life);
        system.GetInitialModule().maxNumParticles = 10;
        ParticleSystemReadOnlyState& ro = system.GetReadOnlyStateForWrite();
        ro.looping = true;
        ro.lengthInSec = 1.0F;
        system.Play();
        ASSERT_TRUE(ParticleSystem::CheckSupportsProcedural(system));
        system.Simulate(3.0F, ParticleSystem::kSimulateRestart | ParticleSystem::kSimulateFixedTimeStep);
        // The first ten particles fill the records; the later steps record nothing, so once those
        // ten have died nothing takes their place.
        EXPECT_EQ(life < 1.0F ? 0u : 10u, system.GetParticleCount());
        system.Stop(kStopEmittingAndClear);
    }
}

// An empty system's box stands where its particles would start: the origin of its own space, or
// the emitter in world space; the size margin (0.71 of the start size) grows it either way.
TEST_F(ParticleFixture, AnEmptySystemsBoundsStandAtTheOriginOrTheEmitter)
{
    for (int space : {kSimLocal, kSimWorld})
    {
        SCOPED_TRACE(space);
        ParticleSystem& system = MakeQuietSystem();
        system.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(5, 6, 7));
        system.GetReadOnlyStateForWrite().moveWithTransform = space;
        system.GetInitialModule().startSize = ConstantCurve(2.0F);
        system.Play();
        system.GetStateForWrite().settingsDirty = true;
        Frame(0.02F);
        ASSERT_EQ(0u, system.GetParticleCount());
        const Vector3f centre = space == kSimWorld ? Vector3f(5, 6, 7) : Vector3f(0, 0, 0);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR(centre[k] - 1.42F, system.GetState().boundsMin[k], 1e-5F) << k;
            EXPECT_NEAR(centre[k] + 1.42F, system.GetState().boundsMax[k], 1e-5F) << k;
        }
        system.Stop(kStopEmittingAndClear);
    }
}
