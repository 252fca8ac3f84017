#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"

namespace
{
struct CaughtUpParticle
{
    uint32_t seed;
    float x, y, z, age;
};

std::vector<CaughtUpParticle> ParticlesBySeed(const ParticleSystem& system)
{
    const ParticleSystemParticles& p = system.GetParticles();
    std::vector<CaughtUpParticle> out;
    for (size_t i = 0; i < system.GetParticleCount(); ++i)
        out.push_back({p.Seeds()[i], p.Float(kParticlePositionX)[i], p.Float(kParticlePositionY)[i],
                       p.Float(kParticlePositionZ)[i], p.Float(kParticleAgePercent)[i]});
    std::sort(out.begin(), out.end(),
              [](const CaughtUpParticle& a, const CaughtUpParticle& b) { return a.seed < b.seed; });
    return out;
}
} // namespace

// A system whose particles follow from their ages alone is left out of the update while unseen and
// rebuilt from its emission records when seen again: it must show the same particles, at the same
// places and ages, as a twin that was stepped every frame (no gravity, whose stepped parabola
// drifts from the closed one by design). Cases: seen for a while first, unseen from the start, a
// burst while unseen, looping or not. (A looping system catches up only the elapsed time modulo its
// duration, so its unseen stretch here stays within one loop.)
TEST_F(ParticleFixture, AnUnseenClosedFormSystemCaughtUpEqualsTheSameSystemSteppedEveryFrame)
{
    struct Case
    {
        const char* name;
        int seenFrames, unseenFrames;
        float duration, rate;
        int burst;
        bool looping;
    } const cases[] = {
        {"seen, then 3 s unseen", 25, 150, 5.0F, 10.0F, 0, true},
        {"unseen from the start", 0, 150, 5.0F, 10.0F, 0, true},
        {"a burst while unseen", 15, 200, 5.0F, 7.0F, 6, true},
        {"not looping, a burst while unseen", 10, 100, 6.0F, 4.0F, 9, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto make = [this, &c](const char* name) -> ParticleSystem&
        {
            ParticleSystem& system = MakeQuietSystem(name);
            ParticleSystemReadOnlyState& ro = system.GetReadOnlyStateForWrite();
            ro.looping = c.looping;
            ro.lengthInSec = c.duration;
            ro.moveWithTransform = kSimLocal;
            ro.autoRandomSeed = false;
            ro.randomSeed = 4242;
            InitialModule& initial = system.GetInitialModule();
            initial.startLifetime = ConstantCurve(5.0F);
            initial.startSpeed = ConstantCurve(2.0F);
            initial.gravityModifier = ConstantCurve(0.0F);
            ParticleSystemEmissionData& emission = system.GetEmissionModule().data;
            emission.rateOverTime.scalar = c.rate;
            emission.burstCount = c.burst > 0 ? 1 : 0;
            emission.burstTime[0] = 1.25F;
            emission.burstMinCount[0] = emission.burstMaxCount[0] = c.burst;
            system.Play();
            return system;
        };
        ParticleSystem& culled = make("Culled");
        ParticleSystem& stepped = make("Stepped");
        ASSERT_TRUE(ParticleSystem::CheckSupportsProcedural(culled));
        Renderer::UpdateAllRenderersInternal(true);
        ParticleSystemRenderer& renderer = *culled.GetGameObject().QueryComponent<ParticleSystemRenderer>();
        // Frames of the fixed step that the catch-up takes: a burst lands at the end of the step
        // that passes its time, so steps of another length would start it at another age.
        const float step = GetTimeManager().GetFixedDeltaTime();
        for (int i = 0; i < c.seenFrames; ++i)
            Frame(step);
        renderer.RendererBecameInvisible();
        ASSERT_TRUE(culled.GetState().culled);
        for (int i = 0; i < c.unseenFrames; ++i)
            Frame(step);
        EXPECT_NE(stepped.GetParticleCount(), culled.GetParticleCount()) << "left out of the update while unseen";
        renderer.RendererBecameVisible();
        ASSERT_FALSE(culled.GetState().culled);
        const std::vector<CaughtUpParticle> a = ParticlesBySeed(culled), b = ParticlesBySeed(stepped);
        EXPECT_NEAR(stepped.GetState().t, culled.GetState().t, 1e-4F);
        ASSERT_GT(b.size(), 10u);
        ASSERT_EQ(b.size(), a.size());
        for (size_t i = 0; i < a.size(); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(b[i].seed, a[i].seed);
            EXPECT_NEAR(b[i].x, a[i].x, 1e-4F);
            EXPECT_NEAR(b[i].y, a[i].y, 1e-4F);
            EXPECT_NEAR(b[i].z, a[i].z, 1e-4F);
            // Ages are kept as a percentage of a 5 s life: compare them in seconds.
            EXPECT_NEAR(b[i].age * 0.05F, a[i].age * 0.05F, 1e-4F);
        }
        culled.Stop(kStopEmittingAndClear);
        stepped.Stop(kStopEmittingAndClear);
    }
}

// A thousand random settings of systems that qualify for the closed form (shapes, speeds between
// two values, lifetimes, gravity either way, turned and scaled emitters, bursts, looping or
// not), each simulated from a restart for a random time: every particle lies within the bounds.
TEST_F(ParticleFixture, ClosedFormBoundsHoldEveryParticleForRandomSettings)
{
    std::mt19937 random(20270103);
    auto between = [&random](float low, float high)
    { return std::uniform_real_distribution<float>(low, high)(random); };
    const int shapes[] = {kShapeSphere, kShapeSphereSurface, kShapeHemisphere, kShapeCone,      kShapeConeVolume,
                          kShapeBox,    kShapeBoxSurface,    kShapeCircle,     kShapeCircleRim, kShapeLine};
    ParticleSystem& system = MakeQuietSystem();
    Transform& transform = *system.GetGameObject().QueryComponent<Transform>();
    size_t checked = 0;
    for (int round = 0; round < 1000; ++round)
    {
        SCOPED_TRACE(round);
        transform.SetLocalEulerAngles(Vector3f(between(-180, 180), between(-180, 180), between(-180, 180)));
        transform.SetLocalScale(Vector3f(between(0.2F, 3), between(0.2F, 3), between(0.2F, 3)));
        ParticleSystemReadOnlyState& ro = system.GetReadOnlyStateForWrite();
        ro.moveWithTransform = kSimLocal;
        ro.looping = random() % 2 == 0;
        ro.lengthInSec = between(0.5F, 5.0F);
        ro.randomSeed = uint32_t(random());
        ro.autoRandomSeed = false;
        InitialModule& initial = system.GetInitialModule();
        initial.startLifetime = Between(between(0.1F, 1.0F), between(1.0F, 5.0F));
        initial.startSpeed = Between(between(-2.0F, 2.0F), between(2.0F, 10.0F));
        initial.startSize = Between(between(0.001F, 0.01F), between(0.01F, 0.05F)); // a thin margin
        initial.gravityModifier = ConstantCurve(between(-1.0F, 2.0F));
        initial.maxNumParticles = 1000;
        ShapeModule& shape = system.GetShapeModule();
        shape.enabled = random() % 5 != 0;
        shape.type = shapes[random() % (sizeof(shapes) / sizeof(shapes[0]))];
        shape.radius = between(0.01F, 3.0F);
        shape.angle = between(0.0F, 80.0F);
        shape.randomDirectionAmount = random() % 3 == 0 ? between(0.0F, 1.0F) : 0.0F;
        ParticleSystemEmissionData& emission = system.GetEmissionModule().data;
        emission.rateOverTime = ConstantCurve(between(0.0F, 200.0F));
        emission.burstCount = int(random() % 2);
        emission.burstTime[0] = between(0.0F, 1.0F);
        emission.burstMinCount[0] = emission.burstMaxCount[0] = int(random() % 50);
        system.Play();
        ASSERT_TRUE(ParticleSystem::CheckSupportsProcedural(system));
        system.Simulate(between(0.05F, 6.0F),
                        ParticleSystem::kSimulateRestart | ParticleSystem::kSimulateFixedTimeStep);
        const ParticleSystemParticles& p = system.GetParticles();
        const ParticleSystemState& state = system.GetState();
        for (size_t i = 0; i < system.GetParticleCount(); ++i, ++checked)
            for (int k = 0; k < 3; ++k)
            {
                const float at = p.Float(kParticlePositionX + k)[i];
                const float slack = 1e-4F * std::max(1.0F, std::fabs(at));
                ASSERT_TRUE(at >= state.boundsMin[k] - slack && at <= state.boundsMax[k] + slack)
                    << "particle " << i << " axis " << k << ": " << at << " outside [" << state.boundsMin[k] << ", "
                    << state.boundsMax[k] << "]";
            }
        system.Stop(kStopEmittingAndClear);
    }
    EXPECT_GT(checked, 10000u);
}

// A restart simulated in closed form gives the particles that the same restart stepped through
// gives (a rate over distance of 0.0001, which emits nothing from an emitter at rest, keeps that one
// from qualifying), also when the time ends exactly on an emission (3 s at 10 a second) and with
// or without fixed steps: the same count and, sorted, the same ages.
TEST_F(ParticleFixture, ARestartInClosedFormGivesTheParticlesOfTheSameRestartStepped)
{
    struct Case
    {
        float rate, seconds;
        bool fixed;
    } const cases[] = {{10.0F, 3.0F, true}, {10.0F, 3.0F, false}, {10.0F, 1.0F, true},
                       {7.0F, 2.5F, true},  {33.0F, 0.7F, false}, {33.0F, 4.9F, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " a second for " << c.seconds << " s, fixed " << c.fixed);
        std::vector<float> ages[2];
        for (int closed = 0; closed < 2; ++closed)
        {
            ParticleSystem& system = MakeQuietSystem();
            ParticleSystemEmissionData& emission = system.GetEmissionModule().data;
            emission.rateOverTime.scalar = c.rate;
            emission.rateOverDistance.scalar = closed ? 0.0F : 0.0001F;
            system.GetInitialModule().startLifetime.scalar = 5.0F;
            system.GetReadOnlyStateForWrite().lengthInSec = 5.0F;
            system.Play();
            ASSERT_EQ(closed == 1, ParticleSystem::CheckSupportsProcedural(system));
            system.Simulate(c.seconds,
                            ParticleSystem::kSimulateRestart | (c.fixed ? ParticleSystem::kSimulateFixedTimeStep : 0));
            const ParticleSystemParticles& p = system.GetParticles();
            for (size_t i = 0; i < system.GetParticleCount(); ++i)
                ages[closed].push_back(p.Float(kParticleAgePercent)[i] * 0.05F);
            std::sort(ages[closed].begin(), ages[closed].end());
            system.Stop(kStopEmittingAndClear);
        }
        ASSERT_GE(ages[0].size(), size_t(c.rate * c.seconds) - 1);
        ASSERT_EQ(ages[0].size(), ages[1].size());
        for (size_t i = 0; i < ages[0].size(); ++i)
            EXPECT_NEAR(ages[0][i], ages[1][i], 1e-4F) << i;
    }
}

// The closed form keeps a record of what each emitting step emitted and counts every recorded
// particle, dead or alive, against the particle cap. A rebuild drops the records after the last one
// that still gave a particle: a capped system whose particles have all died emits again. Records
// before one that still gives particles stay and keep counting, so while any particle of the full
// cap lives nothing new is emitted.
TEST_F(ParticleFixture, AClosedFormRebuildDropsTheRecordsAfterTheLastOneThatGaveAParticle)
{
    ParticleSystem& system = MakeQuietSystem();
    system.GetEmissionModule().data.rateOverTime.scalar = 10.0F;
    InitialModule& initial = system.GetInitialModule();
    initial.maxNumParticles = 10;
    initial.startLifetime.scalar = 0.5F;
    ParticleSystemReadOnlyState& ro = system.GetReadOnlyStateForWrite();
    ro.looping = true;
    ro.lengthInSec = 20.0F;
    ro.moveWithTransform = kSimLocal;
    system.Play();
    ASSERT_TRUE(ParticleSystem::CheckSupportsProcedural(system));
    // The particles' ages in seconds, youngest and oldest.
    auto ages = [&system]()
    {
        const ParticleSystemParticles& p = system.GetParticles();
        float low = 1e9F, high = -1.0F;
        for (size_t i = 0; i < system.GetParticleCount(); ++i)
        {
            const float age = p.Float(kParticleAgePercent)[i] * 0.01F / p.Float(kParticleInvStartLifetime)[i];
            low = std::min(low, age);
            high = std::max(high, age);
        }
        return std::make_pair(low, high);
    };
    auto update = [&system](float dt) { ParticleSystem::Update(system, dt, ParticleSystem::kUpdateProcedural, 0); };

    // A second at 10 a second fills the cap; the last half second's particles live.
    update(1.0F);
    const size_t full = system.GetParticleCount();
    ASSERT_GE(full, 4u);
    ASSERT_LE(full, 6u);
    // 0.2 s on, the oldest records hold only dead particles but the newest still give some: all
    // stay, the cap is still full, and every particle is one of the earlier ones (the youngest
    // about 0.2 s old), none born in these 0.2 s (at most 0.1 s old at 10 a second).
    update(0.2F);
    EXPECT_GT(system.GetParticleCount(), 0u);
    EXPECT_LT(system.GetParticleCount(), full);
    EXPECT_GT(ages().first, 0.15F);
    // A second on, every recorded particle is dead: no record gives one, and all are dropped.
    update(1.0F);
    EXPECT_EQ(0u, system.GetParticleCount());
    // So the next steps emit again, under the cap as before.
    update(0.3F);
    EXPECT_GE(system.GetParticleCount(), 2u);
    EXPECT_LE(system.GetParticleCount(), 4u);
    EXPECT_LT(ages().second, 0.31F);
}
