// The emission, initial and shape modules on their own: counts of a step from rates and bursts,
// gravity on the particles' velocities, where the shapes place and aim new particles, what their
// stored forms (the current one and older layouts) load, and their properties bound by path.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Hashing/CRC32.h"
#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/Modules/EmissionModule.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/ParticleSystemAnimationBinding.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Both bounds are signed, so a test can pass counts below zero and a maximum below its minimum.
struct BurstSpec
{
    float time;
    int low, high;
};

// The rate over time is set to 0, so the total a step returns comes from the bursts alone. The
// list goes into the module's fixed slots without a length check: pass at most four bursts.
ParticleSystemEmissionData Bursts(std::initializer_list<BurstSpec> bursts)
{
    ParticleSystemEmissionData data;
    data.rateOverTime.scalar = 0.0F;
    for (const auto& burst : bursts)
    {
        // The count doubles as the write index, so it may rise only after the three arrays of the
        // slot are filled.
        data.burstTime[data.burstCount] = burst.time;
        data.burstMinCount[data.burstCount] = burst.low;
        data.burstMaxCount[data.burstCount] = burst.high;
        ++data.burstCount;
    }
    return data;
}

// Counts one step from a fresh state of fixed seed, so calls do not influence each other and
// repeat exactly. The part that comes from the rate is dropped here; the result is the step's
// total.
uint64_t EmitOverTime(const ParticleSystemEmissionData& data, float t0, float t1, float length = 5.0F)
{
    ParticleSystemEmissionState state;
    state.Clear(17);
    uint64_t rate = 0;
    return EmissionModule::EmitOverTime(state, rate, data, t0, t1, length);
}
} // namespace

TEST(EmissionModule, RateIsTakenAtEachIntervalsEndAndCarriesItsFraction)
{
    ParticleSystemEmissionData data;
    data.rateOverTime.scalar = 10.0F;
    ParticleSystemEmissionState state;
    state.Clear(5);
    uint64_t rate = 0;
    // 10 per second over 0.25 s is 2.5 particles: 2 are emitted now and 0.5 waits in the
    // accumulator.
    EXPECT_EQ(2u, EmissionModule::EmitOverTime(state, rate, data, 1.0F, 1.25F, 5.0F));
    EXPECT_EQ(2u, rate);
    EXPECT_FLOAT_EQ(0.5F, state.toEmitAccumulator);
    // The spacing is one particle's share of the step: 1 / 2.5 = 0.4.
    EXPECT_FLOAT_EQ(0.4F, state.particleSpacing);
    // Another 2.5 plus the 0.5 carried over gives exactly 3, with nothing left. The same state has
    // to be passed on for this; a cleared one would give 2 again.
    EXPECT_EQ(3u, EmissionModule::EmitOverTime(state, rate, data, 1.25F, 1.5F, 5.0F));
    EXPECT_NEAR(0.0F, state.toEmitAccumulator, 1e-6F);

    // A step across the cycle's end counts both pieces: 0.1 s at its end and 0.1 s at its start.
    state.Clear(5);
    // The result is ignored because rounding may put the total a hair under 2, giving 1 and a
    // fraction of almost 1. The sum of count and fraction is steady. It also shows that the call
    // overwrites the count left in rate by the earlier steps instead of adding to it.
    EmissionModule::EmitOverTime(state, rate, data, 4.9F, 0.1F, 5.0F);
    EXPECT_NEAR(2.0F, float(rate) + state.toEmitAccumulator, 1e-5F);

    // A rate that a curve takes below zero counts as none.
    data.rateOverTime.minMaxState = kMMCTwoConstants;
    // The scalar is still 10, so the drawn rate lies between -40 and -20 whatever the random value
    // is.
    data.rateOverTime.minCurve.GetKey(0).value = -4.0F;
    data.rateOverTime.maxCurve.GetKey(0).value = -2.0F;
    state.Clear(5);
    EXPECT_EQ(0u, EmissionModule::EmitOverTime(state, rate, data, 0.0F, 3.0F, 5.0F));

    // A rate past any count (written past the load's checks) asks for a saturated count, never for
    // a conversion that overflows.
    data.rateOverTime = MinMaxCurve();
    data.rateOverTime.scalar = 1e30F;
    state.Clear(5);
    // 1e30 over 3 s is far beyond 64 bits. The cap of 9.0e18 is below the largest signed 64-bit
    // value, about 9.22e18, so it converts exactly to either signedness.
    EXPECT_EQ(uint64_t(9.0e18), EmissionModule::EmitOverTime(state, rate, data, 0.0F, 3.0F, 5.0F));
    data.rateOverTime.scalar = INFINITY;
    // Taking the emitted count off an infinite amount would leave infinity or NaN in the
    // accumulator and spoil the steps after it, hence the check of the fraction that follows.
    EXPECT_EQ(uint64_t(9.0e18), EmissionModule::EmitOverTime(state, rate, data, 0.0F, 3.0F, 5.0F));
    EXPECT_EQ(0.0F, state.toEmitAccumulator) << "an infinite rate leaves no fraction behind";
}

// The table fixes exact totals by giving bursts equal bounds; the loops after it draw from real
// ranges and from inverted ones.
TEST(EmissionModule, BurstsFireInTheirStepWithCountsBetweenTheirBounds)
{
    const struct
    {
        ParticleSystemEmissionData data;
        float t0, t1;
        // The total over the bursts inside the step. In the second row the burst at 0 lies before
        // the start at 0.05 and counts 0. In the wrapping row 7 + 3 + 11 = 21, while the burst of
        // 100 at 0.2 stays out. The last row totals 6442450941, more than an unsigned 32-bit sum
        // can hold.
        uint64_t count;
    } cases[] = {
        {Bursts({{0, 7, 7}}), 0.0F, 0.1F, 7},
        {Bursts({{0, 7, 7}}), 0.05F, 0.1F, 0},
        // The wrapping step covers [0, 0.1) and [4.9, 5.0001): a burst at the cycle's length fires.
        {Bursts({{0, 7, 7}, {4.95F, 3, 3}, {5.0F, 11, 11}, {0.2F, 100, 100}}), 4.9F, 0.1F, 21},
        // A maximum below the minimum: the minimum.
        {Bursts({{0, 5, 4}}), 0.0F, 1.0F, 5},
        // Bounds that sum past 32 bits.
        {Bursts({{0, INT_MAX, INT_MAX}, {0, INT_MAX, INT_MAX}, {0, INT_MAX, INT_MAX}}), 0.0F, 1.0F,
         3u * uint64_t(INT_MAX)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.count, EmitOverTime(c.data, c.t0, c.t1)) << c.t0 << " " << c.t1;

    // Minimum 2, maximum 6: every count from 2 to 6 and no other.
    std::set<uint64_t> seen;
    // One state serves the whole loop so that its random sequence moves on. Clearing it inside the
    // loop would repeat the same draw 200 times.
    ParticleSystemEmissionState state;
    state.Clear(3);
    const ParticleSystemEmissionData range = Bursts({{0, 2, 6}});
    for (int i = 0; i < 200; ++i)
    {
        uint64_t rate = 0;
        seen.insert(EmissionModule::EmitOverTime(state, rate, range, 0.0F, 0.5F, 5.0F));
    }
    // Comparing whole sets checks both directions: 2 and 6 must turn up, so both bounds are
    // inclusive, and nothing outside them may.
    EXPECT_EQ((std::set<uint64_t>{2, 3, 4, 5, 6}), seen);

    // Bounds written past the clamps (a script, an animation): max + 1 < min once wrapped the sum.
    const ParticleSystemEmissionData inverted = Bursts({{0, 2, -10}, {0, 0, -7}});
    state.Clear(3);
    for (int i = 0; i < 50; ++i)
    {
        uint64_t rate = 0;
        // The count is unsigned, so a sum that wrapped below zero would show up as a huge number
        // and fail this upper bound.
        EXPECT_LE(EmissionModule::EmitOverTime(state, rate, inverted, 0.0F, 0.5F, 5.0F), 2u);
    }
}

TEST(EmissionModule, DistanceEmitsByTheEmittersSpeed)
{
    ParticleSystemEmissionData data;
    data.rateOverDistance.scalar = 2.0F;
    ParticleSystemEmissionState state;
    state.Clear(9);
    // The velocity (3, 4, 0) has length 5. At 2 particles per unit of distance that is 10 per
    // second, and 0.5 s of it gives 5.
    EXPECT_EQ(5u, EmissionModule::EmitOverDistance(state, data, Vector3f(3, 4, 0), 0.0F, 1.0F, 0.5F, 5.0F));
    // No rate: no draw either.
    data.rateOverDistance.scalar = 0.0F;
    // A copy of the generator, taken before the call, to compare with afterwards.
    const Rand before = state.random;
    EXPECT_EQ(0u, EmissionModule::EmitOverDistance(state, data, Vector3f(3, 4, 0), 0.0F, 1.0F, 0.5F, 5.0F));
    // Drawing changes a generator, so both sides are copies. Equal next values mean that the call
    // took nothing from the random sequence, which would otherwise shift the later draws of the
    // system.
    Rand after = state.random, expected = before;
    EXPECT_EQ(expected.Get(), after.Get());
}

namespace
{
// The emission module as layouts 1 and 2 stored it: one rate and its kind.
struct OlderEmissionModule
{
    // Must be set before the struct is written, since it decides whether the maximum counts are
    // part of the data.
    int version = 2;
    bool enabled = true;
    // What the single rate counts: 0 is per second, 1 is per unit of distance, as the expected
    // values of the test below show.
    int type = 0;
    MinMaxCurve rate;
    // The first minimum (3) and the first maximum (9) differ, so a test can tell which of them a
    // loaded maximum came from.
    int minCount[4] = {3, 4, 5, 6};
    int maxCount[4] = {9, 9, 9, 9};
    int burstCount = 2;

    // Gives the current module's type name, so the data written by this struct is read as an
    // EmissionModule of an older version.
    static const char* GetTypeString() { return "EmissionModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(enabled, "enabled");
        // The bool takes one byte; the padding brings the int after it to a four-byte boundary.
        // Field order, names and alignment together are the layout, so a change to one of them
        // tests a different format.
        transfer.Align();
        transfer.Transfer(type, "m_Type");
        transfer.Transfer(rate, "rate");
        static const char* const kMin[4] = {"cnt0", "cnt1", "cnt2", "cnt3"};
        static const char* const kMax[4] = {"cntmax0", "cntmax1", "cntmax2", "cntmax3"};
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(minCount[i], kMin[i]);
        // Version 1 has no maximum counts at all. They are left out rather than written as 0, so
        // the load has to find a value itself.
        if (version >= 2)
            for (int i = 0; i < 4; ++i)
                transfer.Transfer(maxCount[i], kMax[i]);
        transfer.Transfer(burstCount, "m_BurstCount");
        transfer.Align();
    }
};
} // namespace

TEST(EmissionModule, OlderLayoutsLoadTheirOneRateAndBursts)
{
    const struct
    {
        // Type 1 moves the rate to the distance and drops the bursts, so the count falls from 2 to
        // 0. Type 0 keeps it as a rate over time with both bursts. Version 1 stores no maxima, so
        // the first maximum becomes the first minimum, 3.
        int version, type;
        float overTime, overDistance;
        int burstCount, firstMax;
    } cases[] = {{2, 1, 0.0F, 7.5F, 0, 9}, {2, 0, 7.5F, 0.0F, 2, 9}, {1, 0, 7.5F, 0.0F, 2, 3}};
    for (const auto& c : cases)
    {
        OlderEmissionModule stored;
        stored.version = c.version;
        stored.type = c.type;
        stored.rate.scalar = 7.5F;
        EmissionModule module;
        // A value the stored data does not have. The rows of type 0 expect 0 here, so a load that
        // left the field untouched would fail.
        module.data.rateOverDistance.scalar = 1.0F;
        // Reads by the field names and types of the stored struct, which is what lets the module
        // notice an older version and convert it.
        ASSERT_TRUE(SafeReadAs(module, stored));
        module.CheckConsistency();
        EXPECT_EQ(c.overTime, module.data.rateOverTime.scalar) << c.version << " " << c.type;
        EXPECT_EQ(c.overDistance, module.data.rateOverDistance.scalar) << c.version << " " << c.type;
        EXPECT_EQ(c.burstCount, module.data.burstCount) << c.version << " " << c.type;
        EXPECT_EQ(c.firstMax, module.data.burstMaxCount[0]) << c.version;
        // The slots keep their stored minima even in the row where the burst count drops to 0.
        EXPECT_EQ(3, module.data.burstMinCount[0]);
    }

    // A stored burst count past the four slots is held to them; negative bounds and times rise to 0.
    EmissionModule module;
    module.data.burstCount = 9;
    module.data.burstMinCount[1] = -3;
    module.data.burstMaxCount[1] = -8;
    // Ordered comparisons with NaN are false, so a check that only asks whether the time is below
    // 0 would let it through. The expected result is 0, as for a negative time.
    module.data.burstTime[2] = std::nanf("");
    module.CheckConsistency();
    EXPECT_EQ(4, module.data.burstCount);
    EXPECT_EQ(0, module.data.burstMinCount[1]);
    EXPECT_EQ(0, module.data.burstMaxCount[1]);
    EXPECT_EQ(0.0F, module.data.burstTime[2]);
    // The count is also held from below, since it is used as the number of slots to walk.
    module.data.burstCount = -1;
    module.CheckConsistency();
    EXPECT_EQ(0, module.data.burstCount);
}

namespace
{
// Supplies nothing but a constant gravity; mesh creation returns null, so this stands in for
// physics only where gravity is what matters.
class FixedGravityPhysics : public IPhysics
{
public:
    explicit FixedGravityPhysics(const Vector3f& gravity) : m_Gravity(gravity) {}
    void* CreateNxMeshFromNxStream(bool, const uint8_t*, uint32_t) override { return nullptr; }
    Vector3f GetGravity() override { return m_Gravity; }

private:
    Vector3f m_Gravity;
};

// A physics module of the given gravity in the slot while it lives (none for a null gravity).
class ScopedPhysics
{
public:
    explicit ScopedPhysics(const Vector3f* gravity)
    {
        // Remembered first, because the slot is about to be overwritten and the destructor has to
        // put the earlier module back.
        m_Saved = GetIPhysics();
        if (gravity != nullptr)
            m_Physics = std::make_unique<FixedGravityPhysics>(*gravity);
        // With a null gravity no object was made, get() returns null, and the slot is emptied.
        // That is how a test runs without physics.
        SetIPhysics(m_Physics.get());
    }
    // A destructor's body runs before the members are destroyed, so the slot already points back
    // to the saved module when the local physics object goes away. Nested instances must end in
    // reverse order, as scopes do.
    ~ScopedPhysics() { SetIPhysics(m_Saved); }

private:
    IPhysics* m_Saved = nullptr;
    std::unique_ptr<FixedGravityPhysics> m_Physics;
};

// Eight particles with zeroed float streams, distinct seeds and a module velocity left over from
// an earlier step. Eight makes two full groups of four.
struct EightParticles
{
    EightParticles()
    {
        // EXPECT is used because the ASSERT macros return from their function and cannot be used
        // in a constructor.
        EXPECT_TRUE(particles.array_reserve(32));
        EXPECT_TRUE(particles.array_resize(8));
        for (int s = 0; s < kParticleStreamCount; ++s)
            if (particles.IsStreamPresent(s))
                for (size_t i = 0; i < 8; ++i)
                    particles.Float(s)[i] = 0.0F;
        for (size_t i = 0; i < 8; ++i)
        {
            // Seeds 1000, 1077, 1154 and so on: values drawn per particle come out different from
            // one particle to the next.
            particles.Seeds()[i] = uint32_t(1000 + 77 * i);
            // Deliberately not 0, so that an update which forgets to reset the module velocity is
            // noticed.
            particles.Float(kParticleModuleVelocityX)[i] = 3.0F;
        }
    }
    ParticleSystemParticles particles;
};
} // namespace

// A negative scalar gave the range as (maximum, minimum): the start speed's extremes swapped.
TEST(MinMaxCurve, FindMinMaxKeepsTheMinimumFirstWhateverTheScalarsSign)
{
    struct Case
    {
        int16_t state;
        float scalar;
        // Both are multiplied by the scalar. For -2 with keys 1 and 4 the products are -2 and -8,
        // which must come back as (-8, -2). The single-curve row uses only the maximum key: -0.5 *
        // 6 = -3, and its minimum key of 0 plays no part.
        float low, high; // key values of the minimum and maximum curves
        Vector2f expected;
    };
    const Case cases[] = {
        {kMMCScalar, -3.0F, 0, 0, Vector2f(-3, -3)},
        {kMMCTwoConstants, 2.0F, 1, 4, Vector2f(2, 8)},
        {kMMCTwoConstants, -2.0F, 1, 4, Vector2f(-8, -2)},
        {kMMCTwoConstants, -1.0F, -1, 3, Vector2f(-3, 1)},
        {kMMCCurve, -0.5F, 0, 6, Vector2f(-3, -3)},
    };
    for (const Case& c : cases)
    {
        MinMaxCurve curve;
        curve.minMaxState = c.state;
        curve.scalar = c.scalar;
        // A curve of one key has that key's value at every time, so the range depends on nothing
        // but the value and the scalar.
        AnimationCurve::Keyframe low[1] = {AnimationCurve::Keyframe(0, c.low)};
        AnimationCurve::Keyframe high[1] = {AnimationCurve::Keyframe(0, c.high)};
        curve.minCurve.Assign(low, low + 1);
        curve.maxCurve.Assign(high, high + 1);
        // The optimized form is derived from the keys, so it has to be rebuilt once they have been
        // replaced.
        curve.RebuildOptimizedCurves();
        const Vector2f range = curve.FindMinMax();
        EXPECT_FLOAT_EQ(c.expected.x, range.x) << c.state << " " << c.scalar;
        EXPECT_FLOAT_EQ(c.expected.y, range.y) << c.state << " " << c.scalar;
    }
}

TEST(InitialModule, GravityFollowsTheModifiersModeAndTheSimulationSpace)
{
    const float dt = 0.1F;
    // The update takes one time step for each of the four particles in a group; here they are all
    // the same.
    const float dt4[4] = {dt, dt, dt, dt};
    const Vector3f down(0, -10, 0), tiny(0, -3e-5F, 0);
    AnimationCurve::Keyframe rising[2] = {AnimationCurve::Keyframe(0, 0), AnimationCurve::Keyframe(1, 1)};
    // A slope of 1 on both sides makes the curve a straight line, so its value equals its time.
    rising[0].outSlope = rising[1].inSlope = 1.0F;
    rising[0].inSlope = rising[1].outSlope = 1.0F;
    struct Case
    {
        const char* name;
        // Null means that no physics module is installed, not that gravity is zero.
        const Vector3f* physics;
        int mode;
        float scalar;
        // Divided by the cycle's length to read the curve: 1.5 s of 2 s is 0.75, and the straight
        // line gives a modifier of 0.75 there.
        float playback; // of a 2 s cycle
        bool local;
    } const cases[] = {
        {"constant 0 without physics", nullptr, kMMCScalar, 0.0F, 0, false},
        {"constant 0.5 without physics", nullptr, kMMCScalar, 0.5F, 0, false},
        {"constant 1 in a turned local space", &down, kMMCScalar, 1.0F, 0, true},
        {"negligible gravity", &tiny, kMMCScalar, 1.0F, 0, false},
        {"curve at the system's time", &down, kMMCCurve, 1.0F, 1.5F, false},
        {"between two constants per particle", &down, kMMCTwoConstants, 1.0F, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Installed for this one case and removed at the end of the iteration, so the cases do not
        // see each other's gravity.
        ScopedPhysics physics(c.physics);
        InitialModule module;
        module.gravityModifier.minMaxState = int16_t(c.mode);
        module.gravityModifier.scalar = c.scalar;
        module.gravityModifier.maxCurve.Assign(rising, rising + 2);
        module.gravityModifier.RebuildOptimizedCurves();
        // The constants are set in the first key, after the curves were assigned. In the
        // two-constant case they are 0 and 2; in the other cases the maximum curve's key gets the
        // 0 it already had, so the rebuilt curve still matches.
        module.gravityModifier.minCurve.GetKey(0).value = 0.0F;
        module.gravityModifier.maxCurve.GetKey(0).value = c.mode == kMMCTwoConstants ? 2.0F : 0.0F;
        ParticleSystemReadOnlyState ro;
        ro.lengthInSec = 2.0F;
        ro.moveWithTransform = c.local ? kSimLocal : kSimWorld;
        ParticleSystemState state;
        state.t = c.playback;
        // A quarter turn about z: the world's down is the local +x.
        state.worldToLocal.SetIdentity();
        // The first row becomes (0, -1, 0) and the second (1, 0, 0), so the gravity (0, -10, 0)
        // turns into (10, 0, 0). Only the case in local space may show this; the world-space cases
        // carry the same matrix and must not be turned by it.
        state.worldToLocal.Get(0, 0) = 0.0F;
        state.worldToLocal.Get(0, 1) = -1.0F;
        state.worldToLocal.Get(1, 0) = 1.0F;
        state.worldToLocal.Get(1, 1) = 0.0F;
        EightParticles p;
        module.Update(ro, state, p.particles, 0, 8, dt4);
        for (size_t i = 0; i < 8; ++i)
        {
            // Stays zero for the zero modifier and for negligible gravity. Elsewhere it is gravity
            // * modifier * 0.1 s: 9.81 * 0.5 * 0.1 = 0.4905 down with the default gravity, 1 along
            // +x in the turned space, 10 * 0.75 * 0.1 = 0.75 down for the curve. Between 0 and 2
            // the modifier is twice the particle's own random value.
            Vector3f expected(0, 0, 0);
            if (std::string(c.name) == "constant 0.5 without physics")
                expected = Vector3f(0, -9.81F * 0.5F * dt, 0);
            else if (std::string(c.name) == "constant 1 in a turned local space")
                expected = Vector3f(10.0F * dt, 0, 0);
            else if (std::string(c.name) == "curve at the system's time")
                expected = Vector3f(0, -10.0F * 0.75F * dt, 0);
            else if (std::string(c.name) == "between two constants per particle")
                expected = Vector3f(
                    0, -10.0F * dt * 2.0F * ParticleRandomValue(p.particles.Seeds()[i], kParticleSaltGravityModifier),
                    0);
            EXPECT_NEAR(expected.x, p.particles.Float(kParticleVelocityX)[i], 1e-5F) << i;
            EXPECT_NEAR(expected.y, p.particles.Float(kParticleVelocityY)[i], 1e-5F) << i;
            EXPECT_NEAR(expected.z, p.particles.Float(kParticleVelocityZ)[i], 1e-5F) << i;
            // The module velocity starts each step afresh.
            EXPECT_EQ(0.0F, p.particles.Float(kParticleModuleVelocityX)[i]);
        }
        if (c.mode == kMMCTwoConstants)
        {
            // Guards against one random modifier shared by the whole system: two particles with
            // different seeds must fall at different speeds.
            EXPECT_NE(p.particles.Float(kParticleVelocityY)[0], p.particles.Float(kParticleVelocityY)[1]);
        }
    }
}

TEST(InitialModule, GravityWithoutPhysicsWarnsAtMostOnceAndNotForAZeroModifier)
{
    // Empties the physics slot for the whole test, so a modifier other than 0 has to fall back to
    // the default gravity.
    ScopedPhysics physics(nullptr);
    LogCapture log;
    InitialModule module;
    module.gravityModifier.scalar = 0.0F;
    // A zero modifier needs no gravity, so the result is zero and the lack of physics is not
    // reported.
    EXPECT_EQ(Vector3f(0, 0, 0), module.GetGravity());
    EXPECT_EQ(0u, log.Count());
    module.gravityModifier.scalar = 0.5F;
    const Vector3f g = module.GetGravity();
    // Compares the bits, so the default has to be this exact float and not merely one close to it.
    EXPECT_EQ(0xC11CF5C3u, std::bit_cast<uint32_t>(g.y));
    // Ten more calls give a repeated warning the chance to show up in the count.
    for (int i = 0; i < 10; ++i)
        module.GetGravity();
    // Once in the process: this test may be the first to reach it, or a test before it was.
    EXPECT_LE(log.Count(), 1u);
    // The text can only be checked when the warning came in this test; a count of 0 is just as
    // valid.
    if (log.Count() == 1)
    {
        EXPECT_NE(std::string::npos, log.Text().find("using a default value  of 9.81m/sec/sec for gravity"));
    }
}

namespace
{
// The initial module as layouts 1 and 2 stored it: "inheritVelocity" up to 1, the gravity modifier
// a plain number (or missing).
struct OlderInitialModule
{
    // Set before writing: only version 1 includes the inherited velocity.
    int version = 2;
    // False leaves the gravity modifier out of the data, to see what a load does with the value
    // the module already has.
    bool withGravity = true;
    bool enabled = true;
    MinMaxCurve curves[9];
    MinMaxGradient color;
    // This value and the particle limit below lie outside their ranges on purpose: loading brings
    // 3 down to 1 and -5 up to 0.
    float randomizeRotationDirection = 3.0F;
    int maxNumParticles = -5;
    bool size3D = false, rotation3D = false;
    float inheritVelocity = 0.4F;
    float gravityModifier = 2.5F;

    static const char* GetTypeString() { return "InitialModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(curves[0], "startLifetime");
        transfer.Transfer(curves[1], "startSpeed");
        transfer.Transfer(color, "startColor");
        static const char* const kNames[7] = {"startSize",      "startSizeY",    "startSizeZ", "startRotationX",
                                              "startRotationY", "startRotation", nullptr};
        // Curve 2 + i gets name i, so curves[7] is startRotation, which the load test relies on.
        // The loop ends before the null entry of the table.
        for (int i = 0; i < 6; ++i)
            transfer.Transfer(curves[2 + i], kNames[i]);
        transfer.Transfer(randomizeRotationDirection, "randomizeRotationDirection");
        transfer.Transfer(maxNumParticles, "maxNumParticles");
        transfer.Transfer(size3D, "size3D");
        transfer.Transfer(rotation3D, "rotation3D");
        if (version <= 1)
            transfer.Transfer(inheritVelocity, "inheritVelocity");
        transfer.Align();
        // Written as a plain float under a name that holds a whole curve in the module, so the
        // reader has to convert a number into a curve.
        if (withGravity)
            transfer.Transfer(gravityModifier, "gravityModifier");
    }
};
} // namespace

TEST(InitialModule, OlderLayoutsAndClampsLoad)
{
    const struct
    {
        int version;
        bool withGravity;
        // The modifier is the stored 2.5, or the module's earlier -1 where none was stored.
        // Inherited velocity is 0.4 only in version 1, which stores it, and 0 otherwise.
        float modifier, inheritVelocity;
    } cases[] = {{2, true, 2.5F, 0.0F}, {2, false, -1.0F, 0.0F}, {1, true, 2.5F, 0.4F}};
    for (const auto& c : cases)
    {
        OlderInitialModule stored;
        stored.version = c.version;
        stored.withGravity = c.withGravity;
        // Below the shortest lifetime allowed; loading raises it to 0.05.
        stored.curves[0].scalar = 0.01F;
        // The start rotation. It is as far out of the ordinary as possible, to show that this
        // curve passes through unchanged.
        stored.curves[7].scalar = 1e6F;
        InitialModule module;
        // Both the mode and the scalar differ from what the older data gives. After a stored
        // number the mode must be a scalar; without one, neither may have changed.
        module.gravityModifier.minMaxState = kMMCTwoConstants;
        module.gravityModifier.scalar = -1.0F;
        ASSERT_TRUE(SafeReadAs(module, stored));
        module.CheckConsistency();
        EXPECT_EQ(c.modifier, module.gravityModifier.scalar) << c.version << " " << c.withGravity;
        EXPECT_EQ(c.withGravity ? kMMCScalar : kMMCTwoConstants, module.gravityModifier.minMaxState);
        EXPECT_EQ(c.inheritVelocity, module.inheritVelocity) << c.version;
        EXPECT_EQ(0.05F, module.startLifetime.scalar);
        EXPECT_EQ(0, module.maxNumParticles);
        EXPECT_EQ(1.0F, module.randomizeRotationDirection);
        // Rotations are not clamped.
        EXPECT_EQ(1e6F, module.startRotation.scalar);
    }

    // The current layout writes the flag as true, whatever the module holds.
    InitialModule module;
    module.enabled = false;
    const std::vector<uint8_t> bytes = TransferTest::Write(module);
    // Checked with ASSERT because the next line reads the first byte, which does not exist in an
    // empty buffer.
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(1, bytes[0]);
}

namespace
{
struct ShapeSamples
{
    std::vector<Vector3f> positions, velocities;
};

// Starts 61 particles (a last group not full) of speed 2 along z on the shape.
ShapeSamples StartOnShape(ShapeModule& shape, uint32_t seed = 11)
{
    ParticleSystemReadOnlyState ro;
    ro.randomSeed = seed;
    // Must come before Start: it sets the shape's random sequence from the seed. Without it a
    // second run on the same shape would go on from the first run's sequence and give other
    // samples.
    shape.ResetSeed(ro);
    ParticleSystemParticles particles;
    // 15 groups of four and one particle more, so the last group is filled only in part. The 64
    // reserved below leave room for it to be handled whole.
    const size_t count = 61;
    EXPECT_TRUE(particles.array_reserve(64));
    EXPECT_TRUE(particles.array_resize(count));
    for (size_t i = 0; i < count; ++i)
    {
        for (int c = 0; c < 3; ++c)
            particles.Float(kParticlePositionX + c)[i] = particles.Float(kParticleVelocityX + c)[i] = 0.0F;
        // The shape turns this velocity or leaves it, and its length of 2 is what the tests divide
        // by to get a direction.
        particles.Float(kParticleVelocityZ)[i] = 2.0F;
    }
    ParticleSystemState state;
    Matrix4x4f identity;
    identity.SetIdentity();
    // The identity matrix keeps the results in the shape's own space, so the bounds in the tests
    // need no transform.
    shape.Start(state, particles, identity, 0);
    ShapeSamples out;
    // Copied out because the particles are local to this function and gone after the return.
    for (size_t i = 0; i < count; ++i)
    {
        out.positions.emplace_back(particles.Float(kParticlePositionX)[i], particles.Float(kParticlePositionY)[i],
                                   particles.Float(kParticlePositionZ)[i]);
        out.velocities.emplace_back(particles.Float(kParticleVelocityX)[i], particles.Float(kParticleVelocityY)[i],
                                    particles.Float(kParticleVelocityZ)[i]);
    }
    return out;
}
} // namespace

TEST(ShapeModule, PrimitiveShapesPlaceAndAimParticlesWithinTheirBounds)
{
    const float r = 2.0F, eps = 1e-4F;
    // 25 degrees is the module's default cone angle, which this test leaves as it is.
    const float sin25 = std::sin(25.0F / 180.0F * 3.14159265F);
    struct Case
    {
        int type;
        std::function<void(const Vector3f& p, const Vector3f& v)> check;
    };
    // A cross product's length is |a| * |b| * sin of the angle between them. With |b| = 2 the
    // limit means a sine below 0.0005, however far from the centre the particle is.
    auto along = [](const Vector3f& a, const Vector3f& b) { return Magnitude(Cross(a, b)) < 1e-3F * Magnitude(a); };
    // The checks capture the radius, tolerance and helpers by reference, so the table has to stay
    // in the scope that declares them.
    const Case cases[] = {
        {kShapeCone,
         [&](const Vector3f& p, const Vector3f& v)
         {
             // The cone starts its particles on the flat disc at its base, not in its volume.
             EXPECT_EQ(0.0F, p.z);
             const float planar = std::sqrt(p.x * p.x + p.y * p.y);
             EXPECT_GE(planar, 0.0707F * r - eps);
             EXPECT_LE(planar, r + eps);
             // Out along the cone: the rim at 25 degrees from z, the centre almost along it.
             const Vector3f d = Normalize(Vector3f(sin25 * p.x / r, sin25 * p.y / r, std::sqrt(1 - sin25 * sin25)));
             // At the rim point (2, 0) the direction is (0.4226, 0, 0.9063), exactly 25 degrees.
             // Halfway out at (1, 0) it is (0.2113, 0, 0.9063) before it is normalized, about 13
             // degrees from z.
             EXPECT_NEAR(d.x, v.x / 2.0F, 1e-4F);
             EXPECT_NEAR(d.y, v.y / 2.0F, 1e-4F);
             EXPECT_NEAR(d.z, v.z / 2.0F, 1e-4F);
         }},
        {kShapeSphere,
         [&](const Vector3f& p, const Vector3f& v)
         {
             EXPECT_GE(Magnitude(p), 0.171F * r - eps);
             EXPECT_LE(Magnitude(p), r + eps);
             EXPECT_TRUE(along(p, v));
         }},
        {kShapeHemisphereSurface,
         [&](const Vector3f& p, const Vector3f& v)
         {
             // On the surface variant the distance is the radius itself and not merely at most the
             // radius.
             EXPECT_NEAR(r, Magnitude(p), 1e-4F);
             EXPECT_GE(p.z, 0.0F);
             EXPECT_TRUE(along(p, v));
         }},
        {kShapeBoxSurface,
         [&](const Vector3f& p, const Vector3f& v)
         {
             // Half of 3, 4 and 5 are exact in a float, so comparing with == is sound. A point on
             // an edge or in a corner counts for two or three faces, hence the test for at least
             // one.
             const int onFace = int(std::fabs(p.x) == 1.5F) + int(std::fabs(p.y) == 2.0F) + int(std::fabs(p.z) == 2.5F);
             EXPECT_GE(onFace, 1);
             EXPECT_LE(std::fabs(p.x), 1.5F);
             // Boxes do not aim particles: the velocity they came with, 2 along z, stays.
             EXPECT_EQ(Vector3f(0, 0, 2), v);
         }},
        {kShapeCircle,
         [&](const Vector3f& p, const Vector3f& v)
         {
             EXPECT_EQ(0.0F, p.z);
             EXPECT_GE(Magnitude(p), 0.005F - eps);
             EXPECT_LE(Magnitude(p), r + eps);
             EXPECT_TRUE(along(p, v));
         }},
        {kShapeLine,
         [&](const Vector3f& p, const Vector3f& v)
         {
             // The line runs along x from -2 to 2, and its particles leave along y.
             EXPECT_LE(std::fabs(p.x), r);
             EXPECT_EQ(0.0F, p.y);
             EXPECT_EQ(Vector3f(0, 2, 0), v);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        ShapeModule shape;
        shape.type = c.type;
        shape.radius = r;
        shape.boxX = 3.0F;
        shape.boxY = 4.0F;
        shape.boxZ = 5.0F;
        const ShapeSamples samples = StartOnShape(shape);
        // Collects distinct x values, so a shape that puts its particles on one spot fails. Half
        // of the 61 is enough, because on a box many particles share the x of a side face.
        std::set<float> xs;
        for (size_t i = 0; i < samples.positions.size(); ++i)
        {
            c.check(samples.positions[i], samples.velocities[i]);
            // The start speed's length stays.
            EXPECT_NEAR(2.0F, Magnitude(samples.velocities[i]), 1e-4F);
            xs.insert(samples.positions[i].x);
        }
        EXPECT_GT(xs.size(), 30u);
        // The same seed, the same samples; another seed, others.
        ShapeModule again = shape;
        // The copy's own random state does not matter, since StartOnShape seeds it again. Exact
        // equality is meant: equal seeds must give the same bits.
        EXPECT_EQ(samples.positions, StartOnShape(again).positions);
        EXPECT_NE(samples.positions, StartOnShape(again, 12).positions);
    }

    // A random direction inside the cone stays inside it.
    ShapeModule shape;
    // The shape is a default cone here, so the limit is again 25 degrees.
    shape.randomDirectionAmount = 1.0F;
    // The sideways part of the velocity over its length of 2 is the sine of its angle from z.
    for (const Vector3f& v : StartOnShape(shape).velocities)
        EXPECT_LE(std::sqrt(v.x * v.x + v.y * v.y) / 2.0F, sin25 + 1e-4F);
}

namespace
{
// The shape module as layout 2 stored it: a random-direction switch after the current fields.
struct OlderShapeModule
{
    bool enabled = true;
    // One past the last type. Most of the values below are out of range as well, to be clamped by
    // the load: radius -1 to 0.01, angle 120 to 90, boxY -2 to 0, arc 400 to 360, placement mode 3
    // to 2.
    int type = 17;
    float radius = -1.0F, angle = 120.0F, length = 5.0F, boxX = 1.0F, boxY = -2.0F, boxZ = 1.0F, arc = 400.0F;
    int placementMode = 3;
    // The first flag says whether the switch is written at all, the second is the value it is
    // written with.
    bool hasSwitch = true, randomDirection = false;

    static const char* GetTypeString() { return "ShapeModule"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
        transfer.Transfer(type, "type");
        transfer.Transfer(radius, "radius");
        transfer.Transfer(angle, "angle");
        transfer.Transfer(length, "length");
        transfer.Transfer(boxX, "boxX");
        transfer.Transfer(boxY, "boxY");
        transfer.Transfer(boxZ, "boxZ");
        transfer.Transfer(arc, "arc");
        transfer.Transfer(placementMode, "placementMode");
        if (hasSwitch)
            transfer.Transfer(randomDirection, "randomDirection");
        transfer.Align();
    }
};
} // namespace

TEST(ShapeModule, LoadsItsDefaultsClampsAndTheOlderRandomDirectionSwitch)
{
    // A new module must hold these values before anything is loaded into it. Data without a field
    // leaves them in place, so changing a default changes how such data loads.
    ShapeModule shape;
    EXPECT_TRUE(shape.enabled);
    EXPECT_EQ(kShapeCone, shape.type);
    EXPECT_EQ(1.0F, shape.radius);
    EXPECT_EQ(25.0F, shape.angle);
    EXPECT_EQ(5.0F, shape.length);
    EXPECT_EQ(360.0F, shape.arc);
    EXPECT_EQ(1.0F, shape.meshScale);
    EXPECT_TRUE(shape.useMeshColors);

    const struct
    {
        bool hasSwitch, randomDirection;
        // The switch becomes an amount: on is 1, off is 0. When the older data has no switch the
        // amount is 1, the same as on.
        float amount;
    } cases[] = {{true, true, 1.0F}, {true, false, 0.0F}, {false, false, 1.0F}};
    for (const auto& c : cases)
    {
        OlderShapeModule stored;
        stored.hasSwitch = c.hasSwitch;
        stored.randomDirection = c.randomDirection;
        ShapeModule loaded;
        ASSERT_TRUE(SafeReadAs(loaded, stored));
        loaded.CheckConsistency();
        EXPECT_EQ(c.amount, loaded.randomDirectionAmount) << c.hasSwitch << c.randomDirection;
        EXPECT_EQ(16, loaded.type);
        EXPECT_EQ(0.01F, loaded.radius);
        EXPECT_EQ(90.0F, loaded.angle);
        EXPECT_EQ(0.0F, loaded.boxY);
        EXPECT_EQ(360.0F, loaded.arc);
        EXPECT_EQ(2, loaded.placementMode);
    }
    // The current layout round-trips.
    ShapeModule written;
    written.type = kShapeBoxEdges;
    // Differs from the default, as the edge type above does, so a field that is not written or not
    // read shows up.
    written.sphericalDirectionAmount = 0.25F;
    const std::vector<uint8_t> bytes = TransferTest::Write(written);
    ShapeModule read;
    ASSERT_TRUE(TransferTest::Read(read, bytes));
    EXPECT_EQ(kShapeBoxEdges, read.type);
    EXPECT_EQ(0.25F, read.sphericalDirectionAmount);
}

namespace
{
// Takes the place of the animation module and keeps the arguments of the last registration,
// without owning the binding.
struct RecordingAnimation : IAnimation
{
    int classID = 0, type = 0;
    IAnimationBinding* binding = nullptr;
    void RegisterIAnimationBinding(int c, int t, IAnimationBinding* b) override
    {
        classID = c;
        type = t;
        binding = b;
    }
};

uint32_t PathKey(const char* path)
{
    // The hash covers the characters only, without the terminating zero; a key that included it
    // would match no row.
    return CRC32(path, strlen(path));
}

using ParticleBindingTest = ParticleFixture;
} // namespace

TEST_F(ParticleBindingTest, ModulePropertiesBindByPathAndReadAndWriteTheirModules)
{
    // Registered for the particle system class when an animation module is present.
    RecordingAnimation animation;
    IAnimation* saved = GetIAnimation();
    SetIAnimation(&animation);
    // Cleaned up first, so that the initialization after it registers anew, this time with the
    // recorder in the slot.
    ParticleSystemPropertyBinding::CleanupParticleSystemAnimationBindingInterface();
    ParticleSystemPropertyBinding::InitializeParticleSystemAnimationBindingInterface();
    // Put back before the first check that can leave the test, so the slot is not left pointing at
    // a local object.
    SetIAnimation(saved);
    EXPECT_EQ(198, animation.classID);
    EXPECT_EQ(27, animation.type);
    ASSERT_NE(nullptr, animation.binding);
    EXPECT_EQ(animation.binding, GetParticleSystemPropertyBinding());
    const ParticleSystemPropertyBinding& binding = *GetParticleSystemPropertyBinding();

    // One table of every row, sorted by key, no key twice.
    const ParticlePropertyTable& table = binding.GetTable();
    // The number of animatable properties. Adding or removing one changes this count on purpose.
    EXPECT_EQ(138u, table.size());
    // Strictly ascending covers both order and uniqueness: two paths with the same hash would be
    // equal neighbours and fail.
    for (size_t i = 1; i < table.size(); ++i)
        EXPECT_LT(table[i - 1].first, table[i].first) << i;

    GenericBinding generic;
    EXPECT_TRUE(binding.GenerateBinding("EmissionModule.rateOverTime.scalar", false, generic));
    EXPECT_EQ(PathKey("EmissionModule.rateOverTime.scalar"), generic.attribute);
    EXPECT_FALSE(binding.GenerateBinding("EmissionModule.noSuchField", false, generic));
    // The key is filled in even when the path is unknown, so the return value, not the attribute,
    // tells whether the binding is good.
    EXPECT_EQ(PathKey("EmissionModule.noSuchField"), generic.attribute);

    ParticleSystem& system = MakeQuietSystem();
    // Written straight to the module before binding, so the read below must come from the module
    // and not from a value set through the binding.
    system.GetEmissionModule().data.burstMaxCount[0] = 17;
    // Goes from path to key to bound curve, and returns the kind that BindValue reports. The
    // result of GenerateBinding is not checked, so the callers compare the returned kind. The
    // target must be set, because later reads and writes go through the curve alone.
    auto bind = [&](const char* path, BoundCurve& curve)
    {
        GenericBinding g;
        binding.GenerateBinding(path, false, g);
        curve.targetObject = &system;
        return binding.BindValue(system, g, curve);
    };
    BoundCurve curve;
    // Numbers bind as 100002 here, plain switches such as looping as 100001.
    EXPECT_EQ(100002, bind("EmissionModule.cntmax0", curve));
    EXPECT_EQ(17.0F, binding.GetFloatValue(curve));
    BoundCurve looping;
    EXPECT_EQ(100001, bind("looping", looping));
    GenericBinding reference;
    // Marks a curve of object references, which a numeric property cannot take; the bind is
    // refused with -1.
    reference.isPPtrCurve = 1;
    EXPECT_EQ(-1, binding.BindValue(system, reference, curve));

    const struct
    {
        const char* path;
        // What is written and what is read back. Integers drop the fraction toward zero: 3.9 gives
        // 3 and -2.5 gives -2. Bytes then wrap: 300.7 becomes 300 and 300 - 256 = 44, while -1
        // becomes 255.
        float value, read;
    } writes[] = {
        {"EmissionModule.cnt1", 3.9F, 3.0F},
        {"EmissionModule.cnt2", -2.5F, -2.0F},
        // Four bursts: a larger count keeps to them.
        {"EmissionModule.m_BurstCount", 9.0F, 4.0F},
        {"EmissionModule.rateOverDistance.scalar", 2.5F, 2.5F},
        // Bytes keep their low 8 bits.
        {"InitialModule.startColor.maxColor.r", 300.7F, 44.0F},
        {"InitialModule.startColor.minColor.a", -1.0F, 255.0F},
        {"InitialModule.gravityModifier.scalar", 0.5F, 0.5F},
        {"InitialModule.randomizeRotationDirection", 3.0F, 3.0F},
        {"simulationSpeed", 2.0F, 2.0F},
        {"ShapeModule.m_MeshMaterialIndex", 2.9F, 2.0F},
        {"ColorModule.gradient.minColor.r", 300.0F, 44.0F},
        {"ColorModule.gradient.maxColor.a", 17.9F, 17.0F},
        {"SizeModule.curve.scalar", 1.5F, 1.5F},
        // The y curve's multiplier changes even while one curve drives every axis.
        {"SizeModule.y.scalar", 0.25F, 0.25F},
        // Not clamped on this path; the dynamic-collider switch is a float, true when not 0.
        {"CollisionModule.m_Bounce.scalar", 5.0F, 5.0F},
        {"CollisionModule.collidesWithDynamic", 0.0F, 0.0F},
        {"CollisionModule.minKillSpeed", 3.5F, 3.5F},
        {"CollisionModule.radiusScale", 0.001F, 0.001F},
        {"InheritVelocityModule.m_Curve.scalar", 200000.0F, 200000.0F},
        {"TrailModule.ratio", 5.0F, 5.0F},
        {"RotationModule.curve.scalar", 0.5F, 0.5F},
        {"TriggerModule.radiusScale", 0.0F, 0.0F},
        // Kept reversed until the module is next loaded.
        {"RotationBySpeedModule.range.x", 4.0F, 4.0F},
        {"TrailModule.widthOverTrail.scalar", -1.0F, -1.0F},
        {"TrailModule.colorOverTrail.maxColor.a", 300.0F, 44.0F},
        {"TrailModule.colorOverLifetime.minColor.g", 7.5F, 7.0F},
        // Stored as written; the next load holds it to 0.0001.
        {"NoiseModule.frequency", 0.0F, 0.0F},
        {"NoiseModule.remapZ.scalar", -3.0F, -3.0F},
        {"NoiseModule.octaveScale", 10.0F, 10.0F},
        {"ExternalForcesModule.multiplier", -2.0F, -2.0F},
        {"LightsModule.ratio", 1.5F, 1.5F},
        {"LightsModule.intensityCurve.scalar", 3.0F, 3.0F},
    };
    for (const auto& w : writes)
    {
        BoundCurve bound;
        // Stops at the first path that does not bind, since writing through an unbound curve would
        // tell nothing.
        ASSERT_EQ(100002, bind(w.path, bound)) << w.path;
        binding.SetFloatValue(bound, w.value);
        EXPECT_EQ(w.read, binding.GetFloatValue(bound)) << w.path;
    }
    // Reading back through the binding could hide a wrong target, as both ways use the same row.
    // These checks look at the modules themselves.
    EXPECT_EQ(44, system.GetInitialModule().startColor.maxColor.r);
    EXPECT_EQ(4, system.GetEmissionModule().data.burstCount);
    EXPECT_EQ(44, system.GetColorModule().gradient.minColor.r);
    EXPECT_EQ(44, system.GetTrailModule().colorOverTrail.maxColor.a);
    EXPECT_EQ(7, system.GetTrailModule().colorOverLifetime.minColor.g);
    // A switch stores true for anything but 0.
    BoundCurve dies;
    ASSERT_EQ(100001, bind("TrailModule.dieWithParticles", dies));
    binding.SetFloatValue(dies, 0.0F);
    EXPECT_FALSE(system.GetTrailModule().dieWithParticles);
    // 0.5 must count as true. Cutting it to an integer first would give 0 and switch the property
    // off. It reads back as 1, not as the 0.5 written.
    binding.SetFloatValue(dies, 0.5F);
    EXPECT_TRUE(system.GetTrailModule().dieWithParticles);
    EXPECT_EQ(1.0F, binding.GetFloatValue(dies));
    BoundCurve damping;
    ASSERT_EQ(100001, bind("NoiseModule.damping", damping));
    binding.SetFloatValue(damping, 0.0F);
    EXPECT_FALSE(system.GetNoiseModule().damping);
    binding.SetFloatValue(damping, 0.5F);
    EXPECT_TRUE(system.GetNoiseModule().damping);
    EXPECT_EQ(1.0F, binding.GetFloatValue(damping));
    EXPECT_EQ(0.0F, system.GetNoiseModule().frequency);
    EXPECT_EQ(-3.0F, system.GetNoiseModule().remapZ.scalar);
    EXPECT_EQ(17, system.GetColorModule().gradient.maxColor.a);
    EXPECT_EQ(1.5F, system.GetSizeModule().curve.scalar);
    EXPECT_EQ(0.25F, system.GetSizeModule().y.scalar);
    // Bound before all the writes above, and still leads to the same system.
    binding.SetFloatValue(looping, 0.0F);
    EXPECT_FALSE(system.GetReadOnlyState().looping);
    EXPECT_EQ(5.0F, system.GetCollisionModule().m_Bounce.scalar);
    // A switch that binds with the kind of a number, unlike interiorCollisions below.
    BoundCurve dynamic;
    ASSERT_EQ(100002, bind("CollisionModule.collidesWithDynamic", dynamic));
    binding.SetFloatValue(dynamic, 0.5F);
    EXPECT_TRUE(system.GetCollisionModule().collidesWithDynamic);
    BoundCurve interior;
    ASSERT_EQ(100001, bind("CollisionModule.interiorCollisions", interior));
    binding.SetFloatValue(interior, 0.0F);
    EXPECT_FALSE(system.GetCollisionModule().interiorCollisions);
    EXPECT_EQ(0.0F, binding.GetFloatValue(interior));

    // An attribute no module lists reads 0 and writes nothing.
    BoundCurve unknown;
    unknown.targetObject = &system;
    // Filled in by hand with a key that is in no row, as BindValue is not used here.
    unknown.customValueIndex = PathKey("EmissionModule.noSuchField");
    EXPECT_EQ(0.0F, binding.GetFloatValue(unknown));
    binding.SetFloatValue(unknown, 5.0F);
    EXPECT_EQ(-1, binding.GetClassIDForAttribute(unknown.customValueIndex));
}

namespace
{
// A particle system as versions up to 4 stored it: the start delay a plain number up to version 1,
// the simulation space a switch (true: local) up to version 4; the main module of layout 1.
struct OlderParticleSystem
{
    // Governs the form of the start delay. Set it before the type tree is made as well as before
    // the data is written, since both follow the same branches.
    int version = 4;
    PPtr<GameObject> gameObject;
    float lengthInSec = 3.0F, simulationSpeed = 1.0F;
    bool looping = true, prewarm = false, playOnAwake = true, autoRandomSeed = true;
    // 2.5 here against 0.75 in the curve of the test below: the loaded value tells which of the
    // two forms was read.
    float startDelay = 2.5F;
    MinMaxCurve startDelayCurve;
    bool local = false;
    OlderInitialModule initial;

    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(lengthInSec, "lengthInSec");
        transfer.Transfer(simulationSpeed, "simulationSpeed");
        transfer.Transfer(looping, "looping");
        transfer.Transfer(prewarm, "prewarm");
        transfer.Transfer(playOnAwake, "playOnAwake");
        transfer.Transfer(autoRandomSeed, "autoRandomSeed");
        transfer.Align();
        // Both branches use the same field name with different types, so the version and the
        // stored type tell them apart, not the name.
        if (version <= 1)
            transfer.Transfer(startDelay, "startDelay");
        else
            transfer.Transfer(startDelayCurve, "startDelay");
        transfer.Align();
        // A bool under the name that now holds the simulation space, so a load has to turn true
        // into local and false into world.
        transfer.Transfer(local, "moveWithTransform");
        transfer.Align();
        transfer.Transfer(initial, "InitialModule");
    }
};
} // namespace

TEST_F(ParticleFixture, OlderSystemsLoadTheirDelaySpaceAndInheritedVelocity)
{
    const struct
    {
        int version;
        bool local;
        float delay;
        int space;
        // Whether the load must switch on the separate module for inherited velocity.
        bool inherits;
    } cases[] = {{1, true, 2.5F, kSimLocal, true}, {4, false, 0.75F, kSimWorld, false}};
    for (const auto& c : cases)
    {
        OlderParticleSystem stored;
        stored.version = c.version;
        stored.local = c.local;
        stored.startDelayCurve.scalar = 0.75F;
        // Both rows store the inherited velocity of 0.4. The version 4 row still expects the
        // module to be off, so finding the value is not enough to switch it on.
        stored.initial.version = 1;
        stored.initial.inheritVelocity = 0.4F;
        TypeTree tree;
        // Describes the fields as this version writes them; it must be built from the same object
        // as the bytes, with its version already set.
        GenerateTypeTree(stored, tree, kNoTransferInstructionFlags);
        ParticleSystem& system = MakeQuietSystem();
        // The opposite of what is expected, so a load that leaves the space alone fails.
        system.GetReadOnlyStateForWrite().moveWithTransform = c.local ? kSimWorld : kSimLocal;
        ASSERT_TRUE(TransferTest::SafeReadObject(system, tree, TransferTest::Write(stored)));
        EXPECT_EQ(c.delay, system.GetReadOnlyState().startDelay.scalar) << c.version;
        EXPECT_EQ(kMMCScalar, system.GetReadOnlyState().startDelay.minMaxState);
        EXPECT_EQ(c.space, system.GetReadOnlyState().moveWithTransform) << c.version;
        EXPECT_EQ(3.0F, system.GetReadOnlyState().lengthInSec);
        // Version 1's main module carried the inherited velocity: its module is switched on.
        EXPECT_EQ(c.inherits, system.GetInheritVelocityModule().enabled) << c.version;
    }
}

TEST_F(ParticleFixture, ClosedFormBoundsCoverEveryPlaceAParticleCanReach)
{
    // The bounds of a system that can be left unseen held only its particles of the moment, so an
    // emitter without particles yet had a point for bounds and, once unseen, was never seen again.
    const Vector3f down(0, -9.81F, 0);
    ScopedPhysics physics(&down);
    GetTimeManager().SetMaximumParticleDeltaTime(0.05F);
    struct Case
    {
        const char* name;
        int shape;
        // At 1 the directions are fully random, so the bounds must cover travel to all sides of
        // the shape and not only along its aim.
        float randomDirection;
        int renderMode;
    } const cases[] = {
        {"cone", kShapeCone, 0.0F, kParticleRenderBillboard},
        {"cone volume", kShapeConeVolume, 0.0F, kParticleRenderBillboard},
        {"sphere", kShapeSphere, 0.0F, kParticleRenderBillboard},
        {"hemisphere, random directions", kShapeHemisphere, 1.0F, kParticleRenderBillboard},
        {"box, stretched", kShapeBox, 0.0F, kParticleRenderStretch},
        {"line", kShapeLine, 0.0F, kParticleRenderBillboard},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParticleSystem& system = MakeQuietSystem(c.name);
        // Turned about all three axes, so bounds worked out along the shape's own axes would not
        // fit without being transformed.
        system.GetGameObject().QueryComponent<Transform>()->SetLocalEulerAngles(Vector3f(30, 60, 10));
        ShapeModule& shape = system.GetShapeModule();
        shape.enabled = true;
        shape.type = c.shape;
        shape.randomDirectionAmount = c.randomDirection;
        InitialModule& initial = system.GetInitialModule();
        initial.startLifetime.scalar = 2.0F;
        // Speeds are drawn between two constants, so the box has to be made for the fastest
        // particle and not for an average one.
        initial.startSpeed.minMaxState = kMMCTwoConstants;
        initial.startSpeed.scalar = 4.0F;
        initial.startSize.scalar = 0.5F;
        initial.gravityModifier.SetConstant(0.5F);
        system.GetGameObject().QueryComponent<ParticleSystemRenderer>()->GetDataForWrite().renderMode =
            uint16_t(c.renderMode);
        system.GetEmissionModule().data.rateOverTime.scalar = 50.0F;
        system.Play();
        // Makes sure the case takes the path under test. The next test asserts the opposite to get
        // bounds computed from the particles at each step.
        ASSERT_TRUE(ParticleSystem::CheckSupportsProcedural(system));
        // Before its first particle the box already reaches as far as the fastest one will go.
        Frame(0.01F);
        const Vector3f reach = system.GetState().boundsMax - system.GetState().boundsMin;
        // At speed 4 for a lifetime of 2 s a particle travels up to 8 units. The longest side of
        // the box must already be about that, with a little slack.
        EXPECT_GE(std::max({reach.x, reach.y, reach.z}), 7.9F);
        // Counts the particles looked at, so that the loops cannot pass by finding none.
        size_t checked = 0;
        // 60 frames of 0.05 s are 3 s, longer than the lifetime of 2 s, so particles are followed
        // to their full age.
        for (int frame = 0; frame < 60; ++frame)
        {
            Frame(0.05F);
            const ParticleSystemParticles& p = system.GetParticles();
            const ParticleSystemState& state = system.GetState();
            for (size_t i = 0; i < p.array_size(); ++i, ++checked)
                for (int k = 0; k < 3; ++k)
                {
                    const float at = p.Float(kParticlePositionX + k)[i];
                    ASSERT_TRUE(at >= state.boundsMin[k] && at <= state.boundsMax[k])
                        << "frame " << frame << " particle " << i << " axis " << k << ": " << at << " outside ["
                        << state.boundsMin[k] << ", " << state.boundsMax[k] << "]";
                }
        }
        // Well below what to expect: 50 per second living 2 s come to about 100 particles at a
        // time, or some 4000 checks over the 60 frames.
        EXPECT_GT(checked, 1000u);
    }
}

TEST_F(ParticleFixture, StepByStepBoundsHoldTheParticlesTheirTailsAndMargins)
{
    ParticleSystem& system = MakeQuietSystem();
    system.GetReadOnlyStateForWrite().moveWithTransform = kSimWorld;
    system.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(3, 0, 0));
    ParticleSystemRendererData& renderer =
        system.GetGameObject().QueryComponent<ParticleSystemRenderer>()->GetDataForWrite();
    // The largest component without its sign, 0.5, is what counts below.
    renderer.pivot = Vector3f(0, -0.5F, 0.25F);
    system.GetInitialModule().startSize.scalar = 1.0F;
    system.Play();
    ASSERT_FALSE(ParticleSystem::CheckSupportsProcedural(system));
    // Empty in world space: the emitter's point, grown by 0.71 of the size and the pivot.
    Frame(0.1F);
    // 0.71 * 1 + 0.5 = 1.21. The margin applies on every side, also along x where the pivot itself
    // is 0.
    EXPECT_NEAR(3.0F - 1.21F, system.GetState().boundsMin.x, 1e-5F);
    EXPECT_NEAR(1.21F, system.GetState().boundsMax.y, 1e-5F);
    // A stretched particle reaches back along its velocity: at (3, 0, 0) moving (0, 0, 2) with
    // length scale 2 and velocity scale 0.5 its tail is at z = -(2 * 1 / 2 + 0.5) * 2 = -3.
    renderer.pivot = Vector3f(0, 0, 0);
    // The reference obtained above is written to again after the first frame; the new settings
    // show in the bounds of the next one.
    renderer.renderMode = kParticleRenderStretch;
    renderer.lengthScale = 2.0F;
    renderer.velocityScale = 0.5F;
    // Set before Emit, since a particle takes its start speed when it is born.
    system.GetInitialModule().startSpeed.scalar = 2.0F;
    system.Emit(1);
    // Short enough to move the particle only 0.0002, but a frame is needed for the bounds to be
    // computed with the new particle in them.
    Frame(0.0001F);
    ASSERT_EQ(1u, system.GetParticleCount());
    // The actual position is used in the checks, so the small movement of that frame does not
    // matter.
    const float z = system.GetParticles().Float(kParticlePositionZ)[0];
    // The tail lies 3 behind the particle and the margin of 0.71 comes on top; the pivot no longer
    // adds to it.
    EXPECT_NEAR(z - 3.0F - 0.71F, system.GetState().boundsMin.z, 1e-4F);
    // In front of the particle there is only the margin: the stretch reaches backwards.
    EXPECT_NEAR(z + 0.71F, system.GetState().boundsMax.z, 1e-4F);
}

TEST(SampledSizeCurve, ANaNTimeReadsTheFirstStepInEveryMode)
{
    // A stored lifetime curve with a NaN slope gave particles NaN ages, and the sampled size curve
    // turned the NaN time into an index far outside its samples.
    const AnimationCurve::Keyframe rising[2] = {AnimationCurve::Keyframe(0, 0.5F), AnimationCurve::Keyframe(1, 2)};
    for (int16_t mode : {int16_t(kMMCCurve), int16_t(kMMCTwoCurves), int16_t(kMMCTwoConstants)})
    {
        MinMaxCurve curve;
        curve.minMaxState = mode;
        curve.maxCurve.Assign(rising, rising + 2);
        curve.minCurve.Assign(rising, rising + 2);
        curve.RebuildOptimizedCurves();
        SampledSizeCurve sampled;
        // Sampled after the rebuild, so that the samples come from finished curves.
        sampled.From(curve);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // Equality also rules out a NaN result, as NaN is not equal to anything. The second
        // argument is the same on both sides, so only the time can make a difference.
        EXPECT_EQ(sampled.Evaluate(0.0F, 0.5F), sampled.Evaluate(nan, 0.5F)) << mode;
        // Times past the end are held to the last step, so 7 reads the same as 1.
        EXPECT_EQ(sampled.Evaluate(1.0F, 0.5F), sampled.Evaluate(7.0F, 0.5F)) << mode;
    }
}
