#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// How many four-lane draws took the module's generator from its seed to where it is.
int DrawsSince(const RandN& seeded, const RandN& now)
{
    RandN probe = seeded;
    for (int n = 0; n < 64; ++n)
    {
        if (std::memcmp(probe.w, now.w, sizeof probe.w) == 0 && std::memcmp(probe.x, now.x, sizeof probe.x) == 0)
            return n;
        uint32_t unused[4];
        probe.Get(unused);
    }
    return -1;
}

struct Rebuild
{
    InitialModule module;
    ParticleSystemReadOnlyState ro;
    ParticleSystemParticles particles;
    RandN seeded;

    explicit Rebuild(float lifetime)
    {
        ro.lengthInSec = 5.0F;
        ro.randomSeed = 77;
        module.startLifetime = ConstantCurve(lifetime);
        module.startSize = Between(1.0F, 3.0F);
        module.ResetSeed(ro);
        seeded = module.random;
    }
    // Room for count particles from first, and the three slots a last group may write past them.
    void Size(size_t first, size_t count) { ASSERT_TRUE(particles.array_resize(first + count + 3)); }
};
} // namespace

// The replays of one emission each: which particles are still alive is decided four at a time;
// every particle written has the age it has lived, and a wholly dead group costs its lifetime draw
// alone.
TEST(ParticleProceduralGeneration, ARebuildWritesTheLivingParticlesOfAReplayWithTheirAges)
{
    const struct
    {
        const char* name;
        float lifetime;
        ParticleEmissionReplay replay;
        std::vector<float> ages; // agePercent of the particles written, in order
        int draws;
    } cases[] = {
        {"nothing emitted", 2.0F, {0.5F, 0.5F, 0.0F, 0.0F, 0, 0}, {}, 0},
        {"a burst of 10", 2.0F, {0.5F, 0.5F, 0.0F, 0.0F, 10, 0}, std::vector<float>(10, 25.0F), 15},
        {"a burst long dead", 2.0F, {0.5F, 3.0F, 0.0F, 0.0F, 10, 0}, {}, 3},
        {"continuous 8, the second four dead", 1.0F, {0.0F, 0.1F, 0.0F, 0.25F, 8, 8}, {10.0F, 35.0F, 60.0F, 85.0F}, 6},
        {"six, the first four dead", 1.0F, {0.0F, 0.5F, 10.0F, 1.0F, 6, 4}, {50.0F, 50.0F}, 6},
        {"one ends just now", 1.0F, {0.0F, 0.5F, 0.0F, 0.5F, 2, 2}, {50.0F, 100.0F}, 5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Rebuild rebuild(c.lifetime);
        // From an unaligned index, as after another replay of three.
        const size_t first = 3;
        rebuild.Size(first, c.replay.count);
        Matrix4x4f emission;
        emission.SetTranslate(Vector3f(1, 2, 3));
        size_t write = first;
        rebuild.module.GenerateProcedural(rebuild.ro, rebuild.particles, emission, Vector3f(0, 0, 0), c.replay, write);
        ASSERT_EQ(first + c.ages.size(), write);
        EXPECT_EQ(c.draws, DrawsSince(rebuild.seeded, rebuild.module.random));
        const ParticleSystemParticles& p = rebuild.particles;
        for (size_t k = 0; k < c.ages.size(); ++k)
        {
            const size_t i = first + k;
            EXPECT_NEAR(c.ages[k], p.Float(kParticleAgePercent)[i], 1e-4F) << k;
            EXPECT_FLOAT_EQ(1.0F / c.lifetime, p.Float(kParticleInvStartLifetime)[i]) << k;
            EXPECT_EQ(1.0F, p.Float(kParticlePositionX)[i]);
            EXPECT_EQ(3.0F, p.Float(kParticlePositionZ)[i]);
            EXPECT_EQ(1.0F, p.Float(kParticleVelocityZ)[i]) << "the emission's forward axis";
        }
    }
}

// The draws come in the order lifetime, seed, size, rotation, colour: a live group's seeds are the
// second draw and its sizes the third.
TEST(ParticleProceduralGeneration, ALiveGroupDrawsLifetimeThenSeedThenSize)
{
    Rebuild rebuild(2.0F);
    rebuild.Size(0, 4);
    ASSERT_TRUE(rebuild.particles.SetUsesInitialVelocity());
    size_t write = 0;
    rebuild.module.GenerateProcedural(rebuild.ro, rebuild.particles, Matrix4x4f::identity, Vector3f(4, 5, 6),
                                      ParticleEmissionReplay{0.5F, 0.5F, 0.0F, 0.0F, 4, 0}, write);
    ASSERT_EQ(4u, write);
    RandN reference = rebuild.seeded;
    uint32_t lifetimeDraw[4], seedDraw[4], sizeDraw[4];
    reference.Get(lifetimeDraw);
    reference.Get(seedDraw);
    reference.Get(sizeDraw);
    const ParticleSystemParticles& p = rebuild.particles;
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(seedDraw[k], p.Seeds()[k]) << k;
        EXPECT_FLOAT_EQ(rebuild.module.startSize.Evaluate(0.1F, Rand::GetFloatFromInt(sizeDraw[k])),
                        p.Float(kParticleSizeX)[k])
            << k;
        EXPECT_EQ(4.0F, p.Float(kParticleInitialVelocityX)[k]) << "the emitter's velocity";
        EXPECT_EQ(6.0F, p.Float(kParticleInitialVelocityZ)[k]);
    }
}

// Six replays of odd counts share one write index from 0 in storage of their total plus three
// slots; each group writes four from wherever the last one stopped.
TEST(ParticleProceduralGeneration, ReplaysOfOddCountsFitTheirTotalAndThreeSlots)
{
    Rebuild rebuild(2.0F);
    const uint32_t counts[6] = {1, 3, 5, 7, 9, 11};
    rebuild.Size(0, 36);
    size_t write = 0;
    for (uint32_t n : counts)
        rebuild.module.GenerateProcedural(rebuild.ro, rebuild.particles, Matrix4x4f::identity, Vector3f(0, 0, 0),
                                          ParticleEmissionReplay{0.0F, 1.0F, 0.0F, 0.0F, n, 0}, write);
    EXPECT_EQ(36u, write);
    for (size_t i = 0; i < 36; ++i)
        EXPECT_FLOAT_EQ(50.0F, rebuild.particles.Float(kParticleAgePercent)[i]) << i;
}

// Storage without the three slots past the last particle is reported and left unwritten there.
TEST(ParticleProceduralGeneration, TooLittleRoomIsReportedNotOverrun)
{
    LogCapture log;
    Rebuild rebuild(2.0F);
    ASSERT_TRUE(rebuild.particles.array_resize(5));
    size_t write = 0;
    rebuild.module.GenerateProcedural(rebuild.ro, rebuild.particles, Matrix4x4f::identity, Vector3f(0, 0, 0),
                                      ParticleEmissionReplay{0.0F, 1.0F, 0.0F, 0.0F, 5, 0}, write);
    EXPECT_EQ(4u, write) << "the first group fitted";
    EXPECT_NE(std::string::npos, log.Text().find("too little room"));
}

// A system caught up in closed form restarted its particles with the stepped draw order (seed
// first) and the stepped ages; the rebuild draws lifetime first and ages each particle by its
// replay.
TEST_F(ParticleFixture, ACaughtUpSystemRebuildsItsParticlesFromTheirReplays)
{
    GetTimeManager().SetMaximumParticleDeltaTime(1.0F);
    ParticleSystem& system = MakeQuietSystem();
    system.GetReadOnlyStateForWrite().moveWithTransform = kSimLocal;
    system.GetReadOnlyStateForWrite().looping = true;
    InitialModule& initial = system.GetInitialModule();
    initial.gravityModifier.scalar = 0.0F;
    initial.startSpeed.scalar = 0.0F;
    initial.startLifetime = ConstantCurve(2.0F);
    ParticleSystemEmissionData& emission = system.GetEmissionModule().data;
    emission.burstCount = 1;
    emission.burstTime[0] = 0.0F;
    emission.burstMinCount[0] = emission.burstMaxCount[0] = 10;
    system.Play();
    ASSERT_TRUE(ParticleSystem::CheckSupportsProcedural(system));
    system.Simulate(0.5F, ParticleSystem::kSimulateRestart | ParticleSystem::kSimulateFixedTimeStep);
    const ParticleSystemParticles& p = system.GetParticles();
    ASSERT_EQ(10u, p.array_size());
    RandN reference(math::int1(system.GetReadOnlyState().randomSeed));
    uint32_t lifetimeDraw[4], seedDraw[4];
    reference.Get(lifetimeDraw);
    reference.Get(seedDraw);
    std::vector<uint32_t> seeds(p.Seeds(), p.Seeds() + 10);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NE(seeds.end(), std::find(seeds.begin(), seeds.end(), seedDraw[k])) << k;
    // One burst: one age for all, what the fixed steps took of the half second.
    const float age = p.Float(kParticleAgePercent)[0];
    EXPECT_GT(age, 20.0F);
    EXPECT_LE(age, 25.0F);
    for (size_t i = 1; i < 10; ++i)
        EXPECT_NEAR(age, p.Float(kParticleAgePercent)[i], 1e-4F) << i;
}

// Records from which on nothing is left are dropped at the rebuild, so that the room they held
// within the maximum count is free for what the next cycle emits. A record that is all dead but
// stands before one that still lives is kept, and keeps counting against the maximum.
TEST_F(ParticleFixture, ARebuildDropsTheTrailingRecordsThatNoLongerHoldAParticle)
{
    struct Case
    {
        const char* name;
        float lifetime;
        int maxParticles;
        int bursts;
        size_t aliveAfterFirst, aliveAfterSecond;
    } const cases[] = {
        // The first cycle's burst has died: the next cycle's is recorded again.
        {"one burst, dead before the next cycle", 0.3F, 10, 1, 0, 10},
        // The dead first burst still counts while the second lives: the next cycle records nothing.
        {"a dead burst before a living one", 0.35F, 20, 2, 10, 0},
    };
    GetTimeManager().SetMaximumParticleDeltaTime(0.05F);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystem& system = MakeQuietSystem(c.name);
        ParticleSystemReadOnlyState& ro = system.GetReadOnlyStateForWrite();
        ro.moveWithTransform = kSimLocal;
        ro.looping = true;
        ro.lengthInSec = 1.0F;
        InitialModule& initial = system.GetInitialModule();
        initial.gravityModifier = ConstantCurve(0.0F);
        initial.startSpeed = ConstantCurve(0.0F);
        initial.startLifetime = ConstantCurve(c.lifetime);
        initial.maxNumParticles = c.maxParticles;
        ParticleSystemEmissionData& emission = system.GetEmissionModule().data;
        emission.rateOverTime.scalar = 0.0F;
        emission.burstCount = c.bursts;
        const float times[] = {0.1F, 0.4F};
        for (int b = 0; b < c.bursts; ++b)
        {
            emission.burstTime[b] = times[b];
            emission.burstMinCount[b] = emission.burstMaxCount[b] = 10;
        }
        system.Play();
        ASSERT_TRUE(ParticleSystem::CheckSupportsProcedural(system));
        ParticleSystem::Update(system, 0.6F, ParticleSystem::kUpdateProcedural, 0);
        EXPECT_EQ(c.aliveAfterFirst, system.GetParticleCount());
        // Into the next cycle, past its first burst and short of its second.
        ParticleSystem::Update(system, 0.6F, ParticleSystem::kUpdateProcedural, 0);
        EXPECT_GT(system.GetState().t, 0.1F);
        EXPECT_LT(system.GetState().t, 0.4F);
        EXPECT_EQ(c.aliveAfterSecond, system.GetParticleCount());
        system.Stop(kStopEmittingAndClear);
    }
}
