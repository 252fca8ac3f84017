#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/Modules/Interfaces/IWind.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"
#include "Runtime/Wind/WindZone.h"

namespace
{
class ExternalForcesFixture : public ParticleFixture
{
protected:
    WindZone& MakeZone(int mode, const Vector3f& position, float main = 1.0F, float radius = 20.0F)
    {
        GameObject& go = CreateGameObject("Wind", "Transform", "WindZone", nullptr);
        m_GameObjects.insert(m_GameObjects.begin(), &go);
        WindZone& zone = *go.QueryComponent<WindZone>();
        zone.SetMode(mode);
        zone.SetWindMain(main);
        zone.SetRadius(radius);
        zone.SetWindPulseMagnitude(0.0F);
        go.QueryComponent<Transform>()->SetPosition(position);
        return zone;
    }
    // A playing system without gravity holding still particles at the positions, its external
    // forces on, in the given space.
    ParticleSystem& MakeStillSystem(const std::vector<Vector3f>& at, int space = kSimWorld)
    {
        GetTimeManager().SetMaximumParticleDeltaTime(1.0F);
        ParticleSystem& system = MakeQuietSystem();
        system.GetReadOnlyStateForWrite().moveWithTransform = space;
        system.GetInitialModule().gravityModifier.scalar = 0.0F;
        system.GetInitialModule().startSpeed.scalar = 0.0F;
        system.GetInitialModule().startLifetime.scalar = 10.0F;
        system.GetExternalForcesModule().enabled = true;
        system.Play();
        system.Emit(int(at.size()));
        Place(system, at);
        return system;
    }
    static void Place(ParticleSystem& system, const std::vector<Vector3f>& at)
    {
        ParticleSystemParticles& p = system.GetParticles();
        for (size_t i = 0; i < at.size(); ++i)
            for (int c = 0; c < 3; ++c)
            {
                p.Float(kParticlePositionX + c)[i] = at[i][c];
                p.Float(kParticleVelocityX + c)[i] = 0.0F;
            }
    }
    static Vector3f Velocity(const ParticleSystem& system, size_t i)
    {
        const ParticleSystemParticles& p = system.GetParticles();
        return Vector3f(p.Float(kParticleVelocityX)[i], p.Float(kParticleVelocityY)[i], p.Float(kParticleVelocityZ)[i]);
    }
    // One step of dt through the module alone, the zones taken as the frame would.
    static void Step(ParticleSystem& system, float dt, const Vector3f& boundsMin, const Vector3f& boundsMax)
    {
        ParticleSystemState& state = system.GetStateForWrite();
        const ExternalForcesModule& module = system.GetExternalForcesModule();
        module.Allocate(system.GetReadOnlyState(), state);
        module.Cache(system.GetReadOnlyState(), state);
        state.boundsMin = boundsMin;
        state.boundsMax = boundsMax;
        const float lanes[4] = {dt, dt, dt, dt};
        module.Update(system.GetReadOnlyState(), state, system.GetParticles(), 0, system.GetParticles().array_size(),
                      lanes);
        ExternalForcesModule::FreeCache(state);
    }
};
} // namespace

// The wind slot lists the enabled zones in their order: position, forward column with its scale,
// mode, radius and the strength pulsed at the time.
TEST_F(ExternalForcesFixture, TheWindSlotListsTheZonesWithTheirPulsedStrength)
{
    ASSERT_NE(nullptr, GetIWind());
    const IWind& wind = *GetIWind();
    const size_t before = wind.GetWindZoneCount();
    WindZone& first = MakeZone(0, Vector3f(1, 2, 3), 3.0F);
    first.GetGameObject().QueryComponent<Transform>()->SetLocalScale(Vector3f(1, 1, 2));
    WindZone& second = MakeZone(1, Vector3f(-4, 0, 0), 2.0F, 7.0F);
    second.SetWindPulseMagnitude(0.5F);
    second.SetWindPulseFrequency(0.25F);
    WindZone& off = MakeZone(0, Vector3f(0, 0, 0));
    off.SetEnabled(false);
    ASSERT_EQ(before + 2, wind.GetWindZoneCount());
    std::vector<CachedWindZone> zones(before + 2);
    ASSERT_EQ(before + 2, wind.CacheWindZones(3.0F, zones.data(), zones.size()));
    const CachedWindZone& a = zones[before];
    const CachedWindZone& b = zones[before + 1];
    EXPECT_EQ(Vector3f(1, 2, 3), a.position);
    EXPECT_EQ(Vector3f(0, 0, 2), a.direction);
    EXPECT_EQ(0, a.mode);
    EXPECT_EQ(3.0F, a.strength) << "no pulse";
    EXPECT_EQ(1, b.mode);
    EXPECT_EQ(7.0F, b.radius);
    const float phase = 3.0F * 3.1415927F * 0.25F;
    EXPECT_FLOAT_EQ(2.0F *
                        (1.0F + 0.5F * 0.333F * (std::cos(phase) + std::cos(0.375F * phase) + std::cos(0.05F * phase))),
                    b.strength);
    EXPECT_EQ(1u, wind.CacheWindZones(3.0F, zones.data(), 1)) << "never past the room given";
}

// A directional zone pushes along its forward axis, twice as hard when that axis is scaled by 2,
// times the multiplier; a spherical one pulls towards its centre by 1 - (d / r)^2, nothing at the
// centre or from the radius on.
TEST_F(ExternalForcesFixture, ZonesPushParticlesAlongTheirAxisOrTowardsTheirCentre)
{
    WindZone& directional = MakeZone(0, Vector3f(0, 0, 0), 2.0F);
    // Forward along world x.
    directional.GetGameObject().QueryComponent<Transform>()->SetRotation(
        Quaternionf(0, std::sqrt(0.5F), 0, std::sqrt(0.5F)));
    ParticleSystem& system = MakeStillSystem({Vector3f(0, 0, 0), Vector3f(3, 1, 0)});
    Step(system, 0.5F, Vector3f(-1, -1, -1), Vector3f(4, 2, 1));
    for (size_t i = 0; i < 2; ++i)
    {
        const Vector3f v = Velocity(system, i);
        EXPECT_NEAR(1.0F, v.x, 1e-5F) << i;
        EXPECT_NEAR(0.0F, v.z, 1e-5F) << i;
    }
    EXPECT_EQ(0u, system.GetState().windZoneCount) << "freed after the update";
    EXPECT_EQ(nullptr, system.GetState().windZones);
    directional.GetGameObject().QueryComponent<Transform>()->SetLocalScale(Vector3f(1, 1, 2));
    system.GetExternalForcesModule().multiplier = 0.5F;
    Place(system, {Vector3f(0, 0, 0), Vector3f(3, 1, 0)});
    Step(system, 0.5F, Vector3f(-1, -1, -1), Vector3f(4, 2, 1));
    EXPECT_NEAR(1.0F, Velocity(system, 0).x, 1e-5F) << "twice the axis, half the multiplier";
    directional.SetEnabled(false);

    MakeZone(1, Vector3f(5, 0, 0), 3.0F, 4.0F);
    system.GetExternalForcesModule().multiplier = 1.0F;
    const std::vector<Vector3f> at = {Vector3f(5, 0, 0), Vector3f(3, 0, 0), Vector3f(5, 4, 0), Vector3f(11, 0, 0)};
    ParticleSystem& pulled = MakeStillSystem(at);
    Step(pulled, 0.1F, Vector3f(0, -1, -1), Vector3f(12, 5, 1));
    EXPECT_EQ(Vector3f(0, 0, 0), Velocity(pulled, 0)) << "at the centre";
    // Two units from the centre: 3 x 0.1 x (1 - 1/4) towards it.
    EXPECT_NEAR(0.225F, Velocity(pulled, 1).x, 1e-6F);
    EXPECT_EQ(0.0F, Velocity(pulled, 1).y);
    EXPECT_EQ(Vector3f(0, 0, 0), Velocity(pulled, 2)) << "on the radius";
    EXPECT_EQ(Vector3f(0, 0, 0), Velocity(pulled, 3)) << "beyond it";
}

// In the player's frames: a local-space system whose bounds cannot reach a spherical zone is left
// alone; moved next to it, its particles are pulled in; no zone is kept between frames.
TEST_F(ExternalForcesFixture, ALocalSystemOutOfAZonesReachIsLeftAloneInTheFrame)
{
    MakeZone(1, Vector3f(0, 0, 0), 4.0F, 3.0F);
    ParticleSystem& system = MakeStillSystem({Vector3f(1, 0, 0)}, kSimLocal);
    Transform& transform = *system.GetGameObject().QueryComponent<Transform>();
    transform.SetPosition(Vector3f(100, 0, 0));
    Frame(0.1F);
    Frame(0.1F);
    EXPECT_EQ(Vector3f(0, 0, 0), Velocity(system, 0));
    transform.SetPosition(Vector3f(-2, 0, 0));
    Place(system, {Vector3f(1, 0, 0)});
    Frame(0.1F);
    Frame(0.1F);
    // Local (1, 0, 0) is world (-1, 0, 0): pulled towards +x.
    EXPECT_GT(Velocity(system, 0).x, 0.2F);
    EXPECT_EQ(0u, system.GetState().windZoneCount);
}

// A pulsing zone's strength over two seconds follows main x (1 + magnitude x 0.333 x (cos a +
// cos 0.375a + cos 0.05a)), a = time x pi x frequency; without a pulse it is main at every time.
TEST_F(ExternalForcesFixture, APulsingZonesStrengthFollowsItsThreeWaves)
{
    const IWind& wind = *GetIWind();
    const size_t before = wind.GetWindZoneCount();
    WindZone& pulsing = MakeZone(0, Vector3f(0, 0, 0), 1.5F);
    pulsing.SetWindPulseMagnitude(0.8F);
    pulsing.SetWindPulseFrequency(1.25F);
    WindZone& steady = MakeZone(1, Vector3f(0, 0, 0), -2.0F);
    steady.SetWindPulseMagnitude(0.0F);
    steady.SetWindPulseFrequency(3.0F);
    std::vector<CachedWindZone> zones(before + 2);
    for (float time = 0.0F; time <= 2.0F; time += 0.125F)
    {
        ASSERT_EQ(before + 2, wind.CacheWindZones(time, zones.data(), zones.size()));
        const float a = time * 3.1415927F * 1.25F;
        const float expected =
            1.5F * (1.0F + 0.8F * 0.333F * (std::cos(a) + std::cos(0.375F * a) + std::cos(0.05F * a)));
        EXPECT_NEAR(expected, zones[before].strength, 1e-5F) << time;
        EXPECT_EQ(-2.0F, zones[before + 1].strength) << time;
    }
}

// The update takes whole groups four lanes at a time and the particles around them one by one: a
// range that starts and ends inside groups, each lane with its own step, must give every particle
// the very velocity that updating it alone with its lane's step gives (the centre of a sphere and
// a particle beyond its reach among the lanes).
TEST_F(ExternalForcesFixture, ARangeOfParticlesGetsWhatEachGetsAlone)
{
    MakeZone(0, Vector3f(0, 0, 0), 1.5F)
        .GetGameObject()
        .QueryComponent<Transform>()
        ->SetRotation(Quaternionf(0.2F, 0.3F, 0.1F, 0.927F));
    MakeZone(1, Vector3f(1, 2, 0), 2.5F, 6.0F);
    MakeZone(1, Vector3f(-3, 0, 1), 0.75F, 9.0F);
    std::vector<Vector3f> at;
    for (int i = 0; i < 14; ++i)
        at.push_back(Vector3f(0.7F * float(i) - 4.0F, 0.31F * float(i * i % 7), 1.3F - 0.2F * float(i)));
    at[6] = Vector3f(1, 2, 0);
    at[9] = Vector3f(20, 20, 20);
    ParticleSystem& whole = MakeStillSystem(at);
    ParticleSystem& alone = MakeStillSystem(at);
    const float dt[4] = {0.1F, 0.35F, 0.2F, 0.05F};
    const size_t from = 3, to = 13;
    auto update = [](ParticleSystem& system, size_t first, size_t last, const float lanes[4])
    {
        ParticleSystemState& state = system.GetStateForWrite();
        const ExternalForcesModule& module = system.GetExternalForcesModule();
        module.Allocate(system.GetReadOnlyState(), state);
        module.Cache(system.GetReadOnlyState(), state);
        state.boundsMin = Vector3f(-30, -30, -30);
        state.boundsMax = Vector3f(30, 30, 30);
        module.Update(system.GetReadOnlyState(), state, system.GetParticles(), first, last, lanes);
        ExternalForcesModule::FreeCache(state);
    };
    update(whole, from, to, dt);
    for (size_t i = from; i < to; ++i)
    {
        const float step = dt[(i - from) & 3];
        const float lanes[4] = {step, step, step, step};
        update(alone, i, i + 1, lanes);
    }
    for (size_t i = 0; i < at.size(); ++i)
        EXPECT_EQ(Velocity(alone, i), Velocity(whole, i)) << i;
    EXPECT_EQ(Vector3f(0, 0, 0), Velocity(whole, 2)) << "before the range";
    EXPECT_EQ(Vector3f(0, 0, 0), Velocity(whole, 13)) << "after it";
    EXPECT_NE(Velocity(whole, 4), Velocity(whole, 8)) << "each lane its own step";
}
