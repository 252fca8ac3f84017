#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"

namespace
{
const uint32_t kVelocitySalt = 0xE0FBD834u, kForceSalt = 306581307u;

class VelocityModulesFixture : public ParticleFixture
{
protected:
    // A playing system without gravity holding count particles at its origin, moving along its z
    // axis at speed, living 10 s (or lifetime), in the given simulation space.
    ParticleSystem& MakeStill(int count, float speed = 0.0F, int space = kSimLocal, float lifetime = 10.0F)
    {
        GetTimeManager().SetMaximumParticleDeltaTime(0.1F);
        ParticleSystem& system = MakeQuietSystem();
        system.GetReadOnlyStateForWrite().moveWithTransform = space;
        InitialModule& initial = system.GetInitialModule();
        initial.gravityModifier.scalar = 0.0F;
        initial.startSpeed.scalar = speed;
        initial.startLifetime.scalar = lifetime;
        system.Play();
        system.Emit(count);
        return system;
    }
    // Turned a quarter about y: its local z is the world's x.
    static void TurnQuarter(ParticleSystem& system)
    {
        system.GetGameObject().QueryComponent<Transform>()->SetRotation(
            Quaternionf(0, std::sqrt(0.5F), 0, std::sqrt(0.5F)));
    }
    static Vector3f Read(const ParticleSystem& system, int firstStream, size_t i)
    {
        const ParticleSystemParticles& p = system.GetParticles();
        return Vector3f(p.Float(firstStream)[i], p.Float(firstStream + 1)[i], p.Float(firstStream + 2)[i]);
    }
    static void SetVelocity(ParticleSystem& system, size_t i, const Vector3f& v)
    {
        for (int c = 0; c < 3; ++c)
            system.GetParticles().Float(kParticleVelocityX + c)[i] = v[c];
    }
};

} // namespace

// Velocity over lifetime moves particles through their animated velocity, which each step makes
// afresh: a constant one moves them by v t, a fading one by the integral of the curve over the age.
TEST_F(VelocityModulesFixture, VelocityOverLifetimeMovesByItsIntegralWithoutBeingKept)
{
    ParticleSystem& system = MakeStill(1);
    VelocityModule& velocity = system.GetVelocityModule();
    velocity.enabled = true;
    velocity.x = ConstantCurve(1.0F);
    velocity.y = ConstantCurve(-2.0F);
    for (int i = 0; i < 4; ++i)
        Frame(0.05F);
    const Vector3f moved = Read(system, kParticlePositionX, 0);
    EXPECT_NEAR(0.2F, moved.x, 1e-5F);
    EXPECT_NEAR(-0.4F, moved.y, 1e-5F);
    EXPECT_EQ(Vector3f(1, -2, 0), Read(system, kParticleModuleVelocityX, 0)) << "one step's worth, not four";
    EXPECT_EQ(Vector3f(0, 0, 0), Read(system, kParticleVelocityX, 0));
    system.Stop(kStopEmittingAndClear);

    // 1 - t over a life of 1 s, stepped 0.01 for half of it: the sum of 0.01 (1 - 0.01 k) for k
    // below 50 (each step reads the age the particle had when it began), against 0.375 in the limit.
    ParticleSystem& fading = MakeStill(1, 0.0F, kSimLocal, 1.0F);
    fading.GetVelocityModule().enabled = true;
    fading.GetVelocityModule().x = FadingCurve();
    for (int i = 0; i < 50; ++i)
        Frame(0.01F);
    EXPECT_NEAR(0.3775F, Read(fading, kParticlePositionX, 0).x, 2e-4F);
}

// A random axis takes the first, second or third draw of the particle's own generator for x, y
// and z, the same in every step.
TEST_F(VelocityModulesFixture, RandomAxesTakeTheParticlesOwnDrawsInAxisOrder)
{
    ParticleSystem& system = MakeStill(6);
    VelocityModule& velocity = system.GetVelocityModule();
    velocity.enabled = true;
    velocity.x = Between(1.0F, 3.0F);
    velocity.z = Between(-1.0F, 1.0F);
    Frame(0.05F);
    const Vector3f first = Read(system, kParticleModuleVelocityX, 5);
    Frame(0.05F);
    EXPECT_EQ(first, Read(system, kParticleModuleVelocityX, 5));
    const uint32_t* seeds = system.GetParticles().Seeds();
    for (size_t i = 0; i < 6; ++i)
    {
        const Vector3f v = Read(system, kParticleModuleVelocityX, i);
        EXPECT_FLOAT_EQ(1.0F + 2.0F * NthDraw(seeds[i] + kVelocitySalt, 1), v.x) << i;
        EXPECT_EQ(0.0F, v.y) << i;
        EXPECT_FLOAT_EQ(-1.0F + 2.0F * NthDraw(seeds[i] + kVelocitySalt, 3), v.z) << i;
    }
}

// Velocity and force given in the other space are turned into the simulation space; in the same
// space they are used as they are.
TEST_F(VelocityModulesFixture, ValuesOfTheOtherSpaceAreTurnedIntoTheSimulationSpace)
{
    struct Case
    {
        int space;
        bool inWorldSpace;
        Vector3f expected; // for (1, 0, 0) in the module's space, in the simulation space
    } cases[] = {
        {kSimLocal, false, Vector3f(1, 0, 0)},
        {kSimLocal, true, Vector3f(0, 0, 1)},   // the world's x is the turned system's z
        {kSimWorld, false, Vector3f(0, 0, -1)}, // the system's x points along the world's -z
        {kSimWorld, true, Vector3f(1, 0, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "space " << c.space << " world values " << c.inWorldSpace);
        ParticleSystem& system = MakeStill(1, 0.0F, c.space);
        TurnQuarter(system);
        VelocityModule& velocity = system.GetVelocityModule();
        velocity.enabled = true;
        velocity.inWorldSpace = c.inWorldSpace;
        velocity.x = ConstantCurve(1.0F);
        ForceModule& force = system.GetForceModule();
        force.enabled = true;
        force.inWorldSpace = c.inWorldSpace;
        force.x = ConstantCurve(10.0F);
        Frame(0.05F);
        const Vector3f animated = Read(system, kParticleModuleVelocityX, 0);
        const Vector3f pushed = Read(system, kParticleVelocityX, 0);
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_NEAR(c.expected[a], animated[a], 1e-5F) << a;
            EXPECT_NEAR(c.expected[a] * 0.5F, pushed[a], 1e-5F) << a;
        }
        system.Stop(kStopEmittingAndClear);
    }
}

// Force over lifetime accelerates the particles' own velocity: v = a t after the steps, and the
// position the sum of the velocities each step ends with.
TEST_F(VelocityModulesFixture, ForceOverLifetimeAcceleratesTheKeptVelocity)
{
    ParticleSystem& system = MakeStill(1);
    ForceModule& force = system.GetForceModule();
    force.enabled = true;
    force.y = ConstantCurve(2.0F);
    for (int i = 0; i < 10; ++i)
        Frame(0.05F);
    EXPECT_NEAR(1.0F, Read(system, kParticleVelocityX, 0).y, 1e-5F);
    // 0.05 x (0.1 + 0.2 + ... + 1.0) = 0.275; a t^2 / 2 = 0.25 plus the steps' lead of a t dt / 2.
    EXPECT_NEAR(0.275F, Read(system, kParticlePositionX, 0).y, 1e-5F);
    EXPECT_EQ(0.0F, Read(system, kParticleModuleVelocityX, 0).y);
}

// A random force keeps each particle's factor for its life; drawn per frame, the module's four-lane
// generator gives each group three draws (x, y, z) in every pass, used or not.
TEST_F(VelocityModulesFixture, ARandomForceIsTheParticlesOwnOrDrawnAnewEveryFrame)
{
    for (bool perFrame : {false, true})
    {
        SCOPED_TRACE(perFrame ? "per frame" : "per particle");
        ParticleSystem& system = MakeQuietSystem();
        GetTimeManager().SetMaximumParticleDeltaTime(0.1F);
        system.GetInitialModule().gravityModifier.scalar = 0.0F;
        system.GetInitialModule().startSpeed.scalar = 0.0F;
        system.GetReadOnlyStateForWrite().randomSeed = 77;
        system.GetReadOnlyStateForWrite().autoRandomSeed = false;
        ForceModule& force = system.GetForceModule();
        force.enabled = true;
        force.randomizePerFrame = perFrame;
        force.x = Between(0.0F, 10.0F);
        system.Play();
        system.Emit(4);
        RandN expected(77);
        float unused[4], factors[4];
        // Starting the group (its ages 0) was one pass.
        for (int d = 0; d < 3; ++d)
            expected.GetFloat(unused);
        const uint32_t* seeds = system.GetParticles().Seeds();
        float before[4] = {0, 0, 0, 0};
        for (int frame = 0; frame < 2; ++frame)
        {
            Frame(0.05F);
            expected.GetFloat(factors);
            expected.GetFloat(unused);
            expected.GetFloat(unused);
            for (size_t i = 0; i < 4; ++i)
            {
                const float gained = Read(system, kParticleVelocityX, i).x - before[i];
                const float factor = perFrame ? factors[i] : NthDraw(seeds[i] + kForceSalt, 1);
                EXPECT_NEAR(10.0F * factor * 0.05F, gained, 1e-5F) << "frame " << frame << " particle " << i;
                before[i] += gained;
            }
        }
        system.Stop(kStopEmittingAndClear);
    }
}

// The speed limit takes the share 1 - (1 - dampen)^(30 dt) of the excess in a step: all of it with
// dampen 1, half of it per 1/30 s with 0.5, none with 0 or in a step of no length, and a speed at
// the limit stays.
TEST_F(VelocityModulesFixture, TheSpeedLimitDampensTheExcessByTheStepsLength)
{
    struct Case
    {
        float dampen, dt, speed, expected;
    } cases[] = {
        {1.0F, 0.05F, 10.0F, 2.0F},  {0.5F, 1.0F / 30.0F, 10.0F, 6.0F}, {0.5F, 2.0F / 30.0F, 10.0F, 4.0F},
        {0.0F, 0.05F, 10.0F, 10.0F}, {1.0F, 0.05F, 2.0F, 2.0F},         {1.0F, 0.05F, 1.0F, 1.0F},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "dampen " << c.dampen << " dt " << c.dt << " speed " << c.speed);
        ParticleSystem& system = MakeStill(1, c.speed);
        ClampVelocityModule& clamp = system.GetClampVelocityModule();
        clamp.enabled = true;
        clamp.magnitude = ConstantCurve(2.0F);
        clamp.dampen = c.dampen;
        SetVelocity(system, 0, Vector3f(0.6F, 0.0F, 0.8F) * c.speed);
        Frame(c.dt);
        const Vector3f v = Read(system, kParticleVelocityX, 0);
        EXPECT_NEAR(c.expected, Magnitude(v), 2e-4F);
        EXPECT_NEAR(0.75F, v.x / v.z, 1e-5F) << "the direction stays";
        system.Stop(kStopEmittingAndClear);
    }
}

// The limit applies to velocity plus animated velocity, and only the velocity takes the change; a
// total too small to have a direction ends at rest.
TEST_F(VelocityModulesFixture, TheLimitHoldsTheTotalVelocityAndChangesOnlyTheKeptOne)
{
    ParticleSystem& system = MakeStill(2);
    system.GetVelocityModule().enabled = true;
    system.GetVelocityModule().z = ConstantCurve(3.0F);
    ClampVelocityModule& clamp = system.GetClampVelocityModule();
    clamp.enabled = true;
    clamp.magnitude = ConstantCurve(1.0F);
    SetVelocity(system, 1, Vector3f(0.001F, 0.0F, -3.0F)); // a total of (0.001, 0, 0)
    Frame(0.05F);
    EXPECT_NEAR(-2.0F, Read(system, kParticleVelocityX, 0).z, 1e-5F);
    EXPECT_NEAR(0.05F, Read(system, kParticlePositionX, 0).z, 1e-6F) << "moved at the limit";
    const Vector3f still = Read(system, kParticleVelocityX, 1);
    EXPECT_EQ(0.0F, still.x);
    EXPECT_EQ(-3.0F, still.z);
}

// Per axis each component keeps its sign and is clamped on its own (a zero one stays zero), in the
// module's space: a turned local system's z is the world's x.
TEST_F(VelocityModulesFixture, PerAxisLimitsClampEachComponentInTheirSpace)
{
    for (bool inWorldSpace : {false, true})
    {
        SCOPED_TRACE(inWorldSpace ? "world limits" : "local limits");
        ParticleSystem& system = MakeStill(1);
        TurnQuarter(system);
        ClampVelocityModule& clamp = system.GetClampVelocityModule();
        clamp.enabled = true;
        clamp.separateAxis = true;
        clamp.inWorldSpace = inWorldSpace;
        clamp.x = ConstantCurve(1.0F);
        clamp.y = ConstantCurve(2.0F);
        clamp.z = ConstantCurve(3.0F);
        SetVelocity(system, 0, Vector3f(5.0F, -5.0F, 0.0F));
        Frame(0.05F);
        const Vector3f v = Read(system, kParticleVelocityX, 0);
        // World limits: local (5, -5, 0) is world (0, -5, -5), held to (0, -2, -3): local (3, -2, 0).
        EXPECT_NEAR(inWorldSpace ? 3.0F : 1.0F, v.x, 1e-5F);
        EXPECT_NEAR(-2.0F, v.y, 1e-5F);
        EXPECT_NEAR(0.0F, v.z, 1e-5F);
        system.Stop(kStopEmittingAndClear);
    }
}

// Loaded limits are made usable: dampen into 0 ... 1 (NaN as 0), negative limits 0; the stored
// form round-trips.
TEST(ClampVelocityModuleTest, LoadedValuesAreHeldInRangeAndRoundTrip)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float dampen, expected;
    } cases[] = {{-1.0F, 0.0F}, {2.0F, 1.0F}, {0.25F, 0.25F}, {nan, 0.0F}};
    for (const Case& c : cases)
    {
        ClampVelocityModule module;
        module.dampen = c.dampen;
        module.magnitude.scalar = -3.0F;
        module.CheckConsistency();
        EXPECT_EQ(c.expected, module.dampen) << c.dampen;
        EXPECT_EQ(0.0F, module.magnitude.scalar);
    }
    ClampVelocityModule written;
    written.enabled = true;
    written.separateAxis = true;
    written.dampen = 0.25F;
    written.y.scalar = 4.0F;
    ClampVelocityModule read;
    ASSERT_TRUE(TransferTest::Read(read, TransferTest::Write(written)));
    EXPECT_TRUE(read.enabled && read.separateAxis && !read.inWorldSpace);
    EXPECT_EQ(0.25F, read.dampen);
    EXPECT_EQ(4.0F, read.y.scalar);
}

namespace
{
// A physics module whose every body moves at (0, 0, 3), kinematic or not as asked.
class MovingBodyPhysics : public IPhysics
{
public:
    void* CreateNxMeshFromNxStream(bool, const uint8_t*, uint32_t) override { return nullptr; }
    bool IsRigidBodyKinematic(Tavlo::Component&) override { return kinematic; }
    Vector3f GetRigidBodyVelocity(Tavlo::Component&) override { return Vector3f(0, 0, 3); }
    bool kinematic = false;
};
} // namespace

// A world-space emitter under a rigid body moves at the body's velocity plus what it moved beyond
// the body; a kinematic body, or a local-space system, leaves the transform's own movement.
TEST_F(VelocityModulesFixture, AnEmitterUnderARigidBodyTakesTheBodysVelocity)
{
    MovingBodyPhysics physics;
    IPhysics* saved = GetIPhysics();
    SetIPhysics(&physics);
    struct Case
    {
        bool kinematic;
        int space;
        Vector3f expected; // after the emitter moved 0.1 along x in a frame of 0.05 s
    } cases[] = {{false, kSimWorld, Vector3f(2, 0, 3)},
                 {true, kSimWorld, Vector3f(2, 0, 0)},
                 {false, kSimLocal, Vector3f(0, 0, 0)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kinematic " << c.kinematic << " space " << c.space);
        physics.kinematic = c.kinematic;
        GameObject& carrier = CreateGameObject("Carrier", "Transform", "Rigidbody", nullptr);
        m_GameObjects.push_back(&carrier);
        ParticleSystem& system = MakeStill(1, 0.0F, c.space);
        Transform& emitter = *system.GetGameObject().QueryComponent<Transform>();
        emitter.SetParent(carrier.QueryComponent<Transform>());
        Frame(0.05F);
        EXPECT_NEAR(c.kinematic || c.space != kSimWorld ? 0.0F : 3.0F, system.GetState().emitterVelocity.z, 1e-4F);
        emitter.SetLocalPosition(Vector3f(0.1F, 0, 0));
        Frame(0.05F);
        const Vector3f v = system.GetState().emitterVelocity;
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(c.expected[a], v[a], 1e-4F) << a;
        system.Stop(kStopEmittingAndClear);
    }
    SetIPhysics(saved);
}

// New particles take their start values four at a time from the main module's generator, one lane
// each, the draws in the order seed, lifetime, size, rotation (z, then x and y about three axes),
// colour; a group's lanes past the count are drawn for too. The particle's rotation direction
// flips all three start angles.
TEST_F(VelocityModulesFixture, StartValuesComeFromTheMainModulesFourLaneDrawsInOrder)
{
    ParticleSystem& system = MakeQuietSystem();
    system.GetReadOnlyStateForWrite().randomSeed = 77;
    system.GetReadOnlyStateForWrite().autoRandomSeed = false;
    InitialModule& initial = system.GetInitialModule();
    initial.startLifetime = Between(1.0F, 3.0F);
    initial.startSize = Between(0.5F, 1.5F);
    initial.startRotation = Between(0.0F, 1.0F);
    initial.startRotationX = Between(0.0F, 2.0F);
    initial.startRotationY = Between(0.0F, 3.0F);
    initial.rotation3D = true;
    initial.randomizeRotationDirection = 0.5F;
    system.Play();
    system.Emit(5);
    ParticleSystemParticles& p = system.GetParticles();
    ASSERT_EQ(5u, p.array_size());
    ASSERT_TRUE(p.Uses3DRotation());
    RandN random(77);
    for (size_t group = 0; group < 2; ++group)
    {
        uint32_t seeds[4];
        float lifetime[4], size[4], z[4], x[4], y[4];
        random.Get(seeds);
        random.GetFloat(lifetime);
        random.GetFloat(size);
        random.GetFloat(z);
        random.GetFloat(x);
        random.GetFloat(y);
        float colour[4];
        random.GetFloat(colour);
        for (size_t k = 0; k < 4 && group * 4 + k < 5; ++k)
        {
            const size_t i = group * 4 + k;
            SCOPED_TRACE(i);
            EXPECT_EQ(seeds[k], p.Seeds()[i]);
            EXPECT_FLOAT_EQ(1.0F / (1.0F + 2.0F * lifetime[k]), p.Float(kParticleInvStartLifetime)[i]);
            EXPECT_FLOAT_EQ(0.5F + size[k], p.Float(kParticleSizeX)[i]);
            const float sign = ParticleRotationDirection(seeds[k], 0.5F);
            EXPECT_FLOAT_EQ(z[k] * sign, p.Float(kParticleRotationZ)[i]);
            EXPECT_FLOAT_EQ(2.0F * x[k] * sign, p.Float(kParticleRotationX)[i]);
            EXPECT_FLOAT_EQ(3.0F * y[k] * sign, p.Float(kParticleRotationY)[i]);
        }
    }
    // Both directions occur among the first particles of this seed.
    int backwards = 0;
    for (size_t i = 0; i < 5; ++i)
        backwards += ParticleRotationDirection(p.Seeds()[i], 0.5F) < 0.0F ? 1 : 0;
    EXPECT_GT(backwards, 0);
    EXPECT_LT(backwards, 5);
}

namespace
{
// A curve through the given (time, value) keys with straight tangents, in the given mode.
MinMaxCurve KeyedCurve(std::initializer_list<std::pair<float, float>> points, int16_t state = kMMCCurve,
                       float scalar = 1.0F)
{
    std::vector<Keyframe> keys;
    for (const auto& point : points)
        keys.emplace_back(point.first, point.second);
    for (size_t k = 0; k + 1 < keys.size(); ++k)
        keys[k].outSlope = keys[k + 1].inSlope =
            (keys[k + 1].value - keys[k].value) / (keys[k + 1].time - keys[k].time);
    MinMaxCurve curve;
    curve.minMaxState = state;
    curve.scalar = scalar;
    curve.maxCurve.Assign(keys.data(), keys.data() + keys.size());
    if (state == kMMCTwoCurves)
    {
        for (Keyframe& key : keys)
            key.value = -0.5F * key.value;
        curve.minCurve.Assign(keys.data(), keys.data() + keys.size());
    }
    curve.RebuildOptimizedCurves();
    return curve;
}

void MakeFour(ParticleSystemParticles& particles, float lifetime)
{
    ASSERT_TRUE(particles.array_reserve(32));
    ASSERT_TRUE(particles.array_resize(4));
    for (size_t i = 0; i < 4; ++i)
    {
        particles.Seeds()[i] = uint32_t(1000 + 7919 * i);
        particles.Float(kParticleAgePercent)[i] = 0.0F;
        particles.Float(kParticleInvStartLifetime)[i] = 1.0F / lifetime;
        for (int c = 0; c < 3; ++c)
            particles.Float(kParticlePositionX + c)[i] = particles.Float(kParticleModuleVelocityX + c)[i] = 0.0F;
    }
}
} // namespace

// The closed form moves each particle by the velocity integrated over its age: the same place as
// fine steps reach, for every curve form, in the system's space and from world space through the
// world-to-local turn.
TEST(VelocityModuleClosedForm, MatchesFineStepsForEveryCurveFormInEitherSpace)
{
    const MinMaxCurve wavy =
        KeyedCurve({{0.0F, 0.0F}, {0.25F, 2.0F}, {0.5F, -1.0F}, {0.75F, 1.0F}, {1.0F, 0.5F}}, kMMCCurve, 1.5F);
    ASSERT_FALSE(wavy.IsOptimized()) << "five keys take the general cubics";
    const MinMaxCurve forms[] = {ConstantCurve(2.0F), Between(-1.0F, 3.0F), KeyedCurve({{0.0F, 0.0F}, {1.0F, 3.0F}}),
                                 KeyedCurve({{0.0F, 1.0F}, {1.0F, 2.0F}}, kMMCTwoCurves, 2.0F), wavy};
    ParticleSystemReadOnlyState ro;
    ro.moveWithTransform = kSimLocal;
    ParticleSystemState state;
    const Quaternionf quarter(0, std::sqrt(0.5F), 0, std::sqrt(0.5F));
    state.localToWorld.SetTR(Vector3f(3, 0, 0), quarter);
    state.worldToLocal.SetTRInverse(Vector3f(3, 0, 0), quarter);
    for (bool world : {false, true})
        for (const MinMaxCurve& form : forms)
        {
            SCOPED_TRACE(testing::Message() << "mode " << form.minMaxState << (world ? " world" : " local"));
            VelocityModule module;
            module.enabled = true;
            module.inWorldSpace = world;
            module.x = form;
            module.y = ConstantCurve(0.5F);
            module.z = form;
            ASSERT_TRUE(module.SupportsProcedural());
            ParticleSystemParticles stepped, closed;
            MakeFour(stepped, 4.0F);
            MakeFour(closed, 4.0F);
            // Midpoint steps to 60 % of a 4 s life.
            const int steps = 4000;
            const float dt = 2.4F / float(steps);
            for (int s = 0; s < steps; ++s)
            {
                for (size_t i = 0; i < 4; ++i)
                {
                    stepped.Float(kParticleAgePercent)[i] = (float(s) + 0.5F) * dt / 4.0F * 100.0F;
                    for (int c = 0; c < 3; ++c)
                        stepped.Float(kParticleModuleVelocityX + c)[i] = 0.0F;
                }
                module.Update(ro, state, stepped, 0, 4);
                for (size_t i = 0; i < 4; ++i)
                    for (int c = 0; c < 3; ++c)
                        stepped.Float(kParticlePositionX + c)[i] += stepped.Float(kParticleModuleVelocityX + c)[i] * dt;
            }
            for (size_t i = 0; i < 4; ++i)
                closed.Float(kParticleAgePercent)[i] = 60.0F;
            ASSERT_TRUE(module.UpdateProcedural(ro, state, closed));
            for (size_t i = 0; i < 4; ++i)
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(stepped.Float(kParticlePositionX + c)[i], closed.Float(kParticlePositionX + c)[i],
                                1e-3F)
                        << i << " axis " << c;
        }
}

// A constant 2 along x and a particle at half its 4 s life: 4 units. The displacement box spans
// what the longest life can reach, 0 included, turned from world space when the curves are there.
TEST(VelocityModuleClosedForm, ConstantVelocityMovesByRateTimesTimeLivedAndBoundsSpanTheLongestLife)
{
    ParticleSystemReadOnlyState ro;
    ro.moveWithTransform = kSimLocal;
    ParticleSystemState state;
    VelocityModule module;
    module.enabled = true;
    module.x = ConstantCurve(2.0F);
    ParticleSystemParticles particles;
    MakeFour(particles, 4.0F);
    for (size_t i = 0; i < 4; ++i)
        particles.Float(kParticleAgePercent)[i] = 50.0F;
    ASSERT_TRUE(module.UpdateProcedural(ro, state, particles));
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(4.0F, particles.Float(kParticlePositionX)[i], 1e-5F);
        EXPECT_NEAR(2.0F, particles.Float(kParticleModuleVelocityX)[i], 1e-6F) << "as a step leaves it";
    }
    // From world space on a system turned a quarter about y: the world's x is its z.
    const Quaternionf quarter(0, std::sqrt(0.5F), 0, std::sqrt(0.5F));
    state.localToWorld.SetTR(Vector3f(3, 0, 0), quarter);
    state.worldToLocal.SetTRInverse(Vector3f(3, 0, 0), quarter);
    module.inWorldSpace = true;
    MakeFour(particles, 4.0F);
    particles.Float(kParticleAgePercent)[0] = 50.0F;
    ASSERT_TRUE(module.UpdateProcedural(ro, state, particles));
    EXPECT_NEAR(0.0F, particles.Float(kParticlePositionX)[0], 1e-5F);
    EXPECT_NEAR(4.0F, particles.Float(kParticlePositionZ)[0], 1e-5F);
    module.inWorldSpace = false;
    module.x = ConstantCurve(-1.0F);
    module.y = KeyedCurve({{0.0F, 0.0F}, {1.0F, 2.0F}});
    MinMaxAABB bounds;
    Matrix4x4f identity;
    identity.SetIdentity();
    module.CalculateProceduralBounds(bounds, identity, 5.0F);
    EXPECT_NEAR(-5.0F, bounds.m_Min.x, 1e-5F);
    EXPECT_NEAR(0.0F, bounds.m_Max.x, 1e-5F);
    EXPECT_NEAR(0.0F, bounds.m_Min.y, 1e-5F);
    EXPECT_NEAR(5.0F, bounds.m_Max.y, 1e-4F) << "the rising line's area, 1, times 5 s";
    module.inWorldSpace = true;
    Matrix4x4f turned;
    turned.SetTR(Vector3f(7, 7, 7), Quaternionf(0, std::sqrt(0.5F), 0, std::sqrt(0.5F)));
    module.CalculateProceduralBounds(bounds, turned, 5.0F);
    // x of the world along the turned z (or -z); no translation.
    EXPECT_NEAR(0.0F, bounds.m_Min.x, 1e-4F);
    EXPECT_NEAR(0.0F, bounds.m_Max.x, 1e-4F);
    EXPECT_NEAR(5.0F, bounds.m_Max.z - bounds.m_Min.z, 1e-4F);
    EXPECT_NEAR(5.0F, bounds.m_Max.y, 1e-4F);
}

// Velocity over lifetime kept every system that used it out of the culling, simulated step by step
// while unseen. Curves with closed forms now qualify, and the caught-up particles stand where their
// integrals put them, inside the closed-form bounds.
TEST_F(VelocityModulesFixture, ASystemWithACurvedVelocityIsCaughtUpInClosedForm)
{
    // Ten keys, nine segments: more than the closed form takes.
    MinMaxCurve zigzag;
    zigzag.minMaxState = kMMCCurve;
    std::vector<Keyframe> keys;
    for (int k = 0; k <= 9; ++k)
        keys.emplace_back(float(k) / 9.0F, float(k % 2));
    zigzag.maxCurve.Assign(keys.data(), keys.data() + keys.size());
    zigzag.RebuildOptimizedCurves();
    const struct
    {
        const char* name;
        MinMaxCurve x;
        bool qualifies;
    } cases[] = {{"constant", ConstantCurve(1.0F), true},
                 {"rising line", KeyedCurve({{0.0F, 0.0F}, {1.0F, 3.0F}}), true},
                 {"nine segments", zigzag, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystem& system = MakeQuietSystem(c.name);
        system.GetReadOnlyStateForWrite().moveWithTransform = kSimLocal;
        system.GetReadOnlyStateForWrite().looping = true;
        system.GetEmissionModule().data.rateOverTime.scalar = 10.0F;
        system.GetShapeModule().enabled = false;
        InitialModule& initial = system.GetInitialModule();
        initial.gravityModifier.scalar = 0.0F;
        initial.startSpeed.scalar = 0.0F;
        initial.startLifetime.scalar = 4.0F;
        VelocityModule& velocity = system.GetVelocityModule();
        velocity.enabled = true;
        velocity.x = c.x;
        EXPECT_EQ(c.qualifies, ParticleSystem::DetermineSupportsProcedural(system));
        if (!c.qualifies)
            continue;
        system.Play();
        ASSERT_TRUE(ParticleSystem::CheckSupportsProcedural(system));
        system.Simulate(3.0F, ParticleSystem::kSimulateRestart | ParticleSystem::kSimulateFixedTimeStep);
        const ParticleSystemParticles& p = system.GetParticles();
        ASSERT_GT(p.array_size(), 10u);
        const Vector3f low = system.GetState().boundsMin, high = system.GetState().boundsMax;
        for (size_t i = 0; i < p.array_size(); ++i)
        {
            const float u = p.Float(kParticleAgePercent)[i] * 0.01F;
            // 4 s times the integral over the age: u for the constant, 1.5 u^2 for the line to 3.
            const float expected = 4.0F * (c.x.minMaxState == kMMCScalar ? u : 1.5F * u * u);
            const float at = p.Float(kParticlePositionX)[i];
            EXPECT_NEAR(expected, at, 1e-3F) << i;
            EXPECT_TRUE(at >= low.x && at <= high.x) << at << " outside " << low.x << ".." << high.x;
        }
        system.Stop(kStopEmittingAndClear);
    }
}
