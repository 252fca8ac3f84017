// The main module's start values: which generator draw feeds which value of which particle, for
// emission into the storage and for script records with given values.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemRandom.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"

namespace
{
// Salt that turns a particle's seed into the value deciding its rotation direction. The expected
// signs below are computed with it, so it has to match the salt the start code uses.
const uint32_t kDirectionSalt = 0xFF2BB1A4u;

// Compares the whole state of the four lanes, so that one draw too many or too few shows even
// where the values written happen to agree.
bool SameGenerator(const RandN& a, const RandN& b)
{
    return std::memcmp(a.x, b.x, sizeof(a.x)) == 0 && std::memcmp(a.y, b.y, sizeof(a.y)) == 0 &&
           std::memcmp(a.z, b.z, sizeof(a.z)) == 0 && std::memcmp(a.w, b.w, sizeof(a.w)) == 0;
}

// Every start value drawn from its own range, so that a value taken from the wrong draw shows.
void RandomiseStarts(InitialModule& m)
{
    // The three size ranges do not overlap, and neither do the three rotation ranges. The expected
    // values in the tests are these ranges written out: a lifetime draw of 0.25 gives 1 + 2 * 0.25
    // = 1.5. A bound changed here has to be changed there too.
    m.startLifetime = Between(1.0F, 3.0F);
    m.startSize = Between(0.5F, 1.5F);
    m.startSizeY = Between(2.0F, 4.0F);
    m.startSizeZ = Between(5.0F, 7.0F);
    m.startRotation = Between(0.0F, 1.0F);
    m.startRotationX = Between(10.0F, 11.0F);
    m.startRotationY = Between(20.0F, 21.0F);
    m.startColor.minMaxState = kMMGRandomBetweenTwoColors;
    m.startColor.minColor = ColorRGBA32(0, 0, 0, 0);
    m.startColor.maxColor = ColorRGBA32(255, 200, 100, 255);
}

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// The seed goes two ways: ResetSeed hands it to the module, and the tests build their reference
// RandN from the same number, so both start from one state.
ParticleSystemReadOnlyState SeededState(uint32_t seed)
{
    ParticleSystemReadOnlyState ro;
    ro.randomSeed = seed;
    ro.lengthInSec = 5.0F;
    return ro;
}
} // namespace

// Repeats the module's draws with a second generator of the same seed and compares lane by lane. A
// group of four takes five draws when size and rotation are uniform and nine in 3D, so the 64
// particles, 16 groups, cost 80 or 144. Adding a draw to Start, or moving one, shifts the draws
// after it and changes what a given seed produces.
TEST(InitialModuleStart, EachValueTakesItsDrawInOrderOneLanePerParticle)
{
    for (bool threeD : {false, true})
    {
        SCOPED_TRACE(threeD ? "3D size and rotation" : "uniform");
        InitialModule module;
        RandomiseStarts(module);
        module.size3D = module.rotation3D = threeD;
        module.randomizeRotationDirection = 0.5F;
        const ParticleSystemReadOnlyState ro = SeededState(4242);
        module.ResetSeed(ro);
        ParticleSystemParticles p;
        ASSERT_TRUE(p.array_reserve(64) && p.array_resize(64));
        if (threeD)
        {
            ASSERT_TRUE(p.SetUses3DSize() && p.SetUses3DRotation());
        }
        module.Start(ro, p, Identity(), 0, 0.0F);

        // The reference: one generator step per value kind and group, lane k for particle g + k.
        RandN random(int(ro.randomSeed));
        for (size_t g = 0; g < 64; g += 4)
        {
            uint32_t seeds[4];
            float life[4], sx[4], sy[4], sz[4], rz[4], rx[4], ry[4], col[4];
            random.Get(seeds);
            random.GetFloat(life);
            random.GetFloat(sx);
            if (threeD)
            {
                random.GetFloat(sy);
                random.GetFloat(sz);
            }
            // Rotation z is drawn before x and y, unlike size, which goes x, y, z. Uniform
            // rotation is about z, so its single draw keeps the same place ahead of the optional
            // ones.
            random.GetFloat(rz);
            if (threeD)
            {
                random.GetFloat(rx);
                random.GetFloat(ry);
            }
            random.GetFloat(col);
            for (size_t k = 0; k < 4; ++k)
            {
                const size_t i = g + k;
                SCOPED_TRACE(i);
                ASSERT_EQ(seeds[k], p.Seeds()[i]);
                // The direction comes from the particle's seed and takes no draw of its own. A
                // value above 0.5 keeps the rotation and any other negates it: 0.7 gives +1, 0.3
                // gives -1. One sign serves all three axes.
                const float sign = 0.5F < ParticleRandomValue(seeds[k], kDirectionSalt) ? 1.0F : -1.0F;
                EXPECT_NEAR(1.0F / (1.0F + 2.0F * life[k]), p.Float(kParticleInvStartLifetime)[i], 1e-6F);
                const float x = 0.5F + sx[k];
                EXPECT_NEAR(x, p.Float(kParticleSizeX)[i], 1e-6F);
                EXPECT_NEAR(sign * rz[k], p.Float(kParticleRotationZ)[i], 1e-6F);
                if (threeD)
                {
                    EXPECT_NEAR(2.0F + 2.0F * sy[k], p.Float(kParticleSizeY)[i], 1e-6F);
                    EXPECT_NEAR(5.0F + 2.0F * sz[k], p.Float(kParticleSizeZ)[i], 1e-6F);
                    EXPECT_NEAR(sign * (10.0F + rx[k]), p.Float(kParticleRotationX)[i], 1e-5F);
                    EXPECT_NEAR(sign * (20.0F + ry[k]), p.Float(kParticleRotationY)[i], 1e-5F);
                }
                const ColorRGBA32 c = module.startColor.Evaluate(0.0F, col[k]);
                EXPECT_EQ(c.r, p.Colors()[i].r);
                EXPECT_EQ(c.g, p.Colors()[i].g);
                EXPECT_EQ(c.a, p.Colors()[i].a);
                EXPECT_EQ(0.0F, p.Float(kParticleAgePercent)[i]);
                EXPECT_EQ(1.0F, p.Float(kParticleVelocityZ)[i]);
            }
        }
        EXPECT_TRUE(SameGenerator(random, module.random)) << "no draw beyond the listed ones";
    }
}

TEST(InitialModuleStart, GroupsAtTheEndAndNothingToStart)
{
    InitialModule module;
    RandomiseStarts(module);
    const ParticleSystemReadOnlyState ro = SeededState(77);
    module.ResetSeed(ro);
    ParticleSystemParticles p;
    ASSERT_TRUE(p.array_reserve(8) && p.array_resize(8));
    // Nothing past the count: no slot written, no draw taken.
    p.Seeds()[7] = 12345u;
    const RandN before = module.random;
    // Index 8 equals the size of the array, so no slot is left to start. The generator stays at
    // its seed, which is why the reference for the next call can begin from ro.randomSeed.
    module.Start(ro, p, Identity(), 8, 0.0F);
    EXPECT_TRUE(SameGenerator(before, module.random));
    EXPECT_EQ(12345u, p.Seeds()[7]);

    // Five particles grown to eight: two groups, each of its five draws (seed, lifetime, size,
    // rotation, colour); the second group's seeds are the second seed draw.
    module.Start(ro, p, Identity(), 0, 0.0F);
    RandN reference(int(ro.randomSeed));
    uint32_t words[4];
    // Draw one is the first group's seeds and the four skipped finish that group, so draw six
    // holds the seeds of particles 4 to 7. Four more end the second group, ten in all.
    reference.Get(words);
    for (int skip = 0; skip < 4; ++skip)
        reference.Get(words);
    reference.Get(words);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_EQ(words[k], p.Seeds()[4 + k]);
    for (int skip = 0; skip < 4; ++skip)
        reference.Get(words);
    EXPECT_TRUE(SameGenerator(reference, module.random));
}

// Covers what Start does to a value after reading it: inherited colour, size and rotation, the
// direction sign, the axis used when none is inherited, and the limits on lifetime and size. The
// curves set here are constants, so the draws matter just through the seed behind the sign.
TEST(InitialModuleStart, InheritedValuesDirectionAndFloors)
{
    const ParticleSystemReadOnlyState ro = SeededState(9);
    auto start = [&](InitialModule& module, ParticleSystemParticles& p, const Matrix4x4f& emitter)
    {
        module.ResetSeed(ro);
        EXPECT_TRUE(p.array_reserve(32) && p.array_resize(32));
        module.Start(ro, p, emitter, 0, 0.0F);
    };
    {
        // Every particle turned the other way with a randomised direction of 1; none with 0 unless
        // its seeded random is exactly 0. The inherited rotation adds before the sign.
        for (float randomize : {0.0F, 1.0F})
        {
            InitialModule module;
            // The curve's 1 plus the inherited 0.5 gives 1.5, and then the sign applies. At a
            // setting of 1 no particle's value lies above it, so all get -1.5; at 0 a value of 0.3
            // lies above it and leaves +1.5.
            module.startRotation = ConstantCurve(1.0F);
            module.randomizeRotationDirection = randomize;
            module.SetInheritedParams(ColorRGBA32(255, 128, 0, 255), Vector3f(1, 2, 3), Vector3f(0, 0, 0.5F),
                                      Vector3f(0, 0, 0));
            ParticleSystemParticles p;
            ASSERT_TRUE(p.SetUsesAxisOfRotation());
            start(module, p, Identity());
            for (size_t i = 0; i < 32; ++i)
            {
                const bool zero = ParticleRandomValue(p.Seeds()[i], kDirectionSalt) == 0.0F;
                EXPECT_EQ(randomize == 1.0F || zero ? -1.5F : 1.5F, p.Float(kParticleRotationZ)[i]);
                const ColorRGBA32 c = p.Colors()[i];
                EXPECT_TRUE(c.r == 255 && c.g == 128 && c.b == 0 && c.a == 255);
                EXPECT_EQ(1.0F, p.Float(kParticleSizeX)[i]) << "the inherited x size times 1";
                // No inherited axis: the z axis.
                EXPECT_EQ(0.0F, p.Float(kParticleAxisOfRotationX)[i]);
                EXPECT_EQ(1.0F, p.Float(kParticleAxisOfRotationZ)[i]);
            }
        }
    }
    {
        // A lifetime of 0 keeps its inverse finite; a scaled emitter still gives unit directions;
        // negative sizes start at 0.
        InitialModule module;
        // The plain inverse of 0 would be infinite. The 100000 expected below is the inverse of
        // 0.00001, as if that were the lifetime.
        module.startLifetime = ConstantCurve(0.0F);
        module.startSize = ConstantCurve(-2.0F);
        Matrix4x4f scaled = Identity();
        // The emitter's z axis is 2 long after this, yet the velocity expected below is 1, because
        // Start normalises the direction. StartExternal does not.
        scaled.SetScale(Vector3f(2, 2, 2));
        scaled.SetPosition(Vector3f(1, 2, 3));
        ParticleSystemParticles p;
        start(module, p, scaled);
        EXPECT_FLOAT_EQ(100000.0F, p.Float(kParticleInvStartLifetime)[5]);
        EXPECT_EQ(0.0F, p.Float(kParticleSizeX)[5]);
        EXPECT_FLOAT_EQ(1.0F, p.Float(kParticleVelocityZ)[5]);
        EXPECT_EQ(2.0F, p.Float(kParticlePositionY)[5]);
    }
}

// A slot of a particle that died kept its light, its inside-trigger state and its custom data for
// the new particle started in it.
TEST(InitialModuleStart, ANewParticleKeepsNoLightTriggerStateOrCustomDataOfItsSlot)
{
    InitialModule module;
    const ParticleSystemReadOnlyState ro = SeededState(3);
    module.ResetSeed(ro);
    ParticleSystemParticles p;
    ASSERT_TRUE(p.array_reserve(8) && p.array_resize(8));
    ASSERT_TRUE(p.SetUsesLights());
    ASSERT_TRUE(p.SetUsesTriggerEvents(true));
    ASSERT_TRUE(p.EnsureCustomData(0, 0) && p.EnsureCustomData(1, 0));
    // The loop below writes up to index 7, so all three stores have to reach that far first; a
    // failed ASSERT ends the test before anything is written past them.
    ASSERT_GE(p.HasLight().size(), 8u);
    ASSERT_GE(p.InsideTrigger().size(), 8u);
    ASSERT_GE(p.CustomDataCount(0), 8u);
    for (size_t i = 0; i < 8; ++i)
    {
        p.HasLight().Set(i, true);
        p.InsideTrigger().Set(i, true);
        for (auto& stream : p.m_CustomData)
            stream[i] = ParticleCustomData{{1, 2, 3, 4}};
    }
    // Starts slots 4 to 7 alone. Slots 0 to 3 stand for particles still alive, whose state must
    // survive the start of their neighbours.
    module.Start(ro, p, Identity(), 4, 0.0F);
    for (size_t i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        const bool kept = i < 4;
        EXPECT_EQ(kept, p.HasLight().Get(i));
        EXPECT_EQ(kept, p.InsideTrigger().Get(i));
        for (int s = 0; s < 2; ++s)
            EXPECT_EQ(kept ? 4.0F : 0.0F, p.CustomData(s)[i].values[3]);
    }
}

// Records are filled one step at a time across all groups, where Start finishes one group before
// the next. Rotation, size, colour, seed and lifetime for two groups cost 6 + 6 + 2 + 2 + 2 = 18
// draws. The second half gives every value and expects none.
TEST(InitialModuleStartExternal, RecordsTakeTheirDrawsStepByStepAndKeepWhatIsGiven)
{
    InitialModule module;
    RandomiseStarts(module);
    module.size3D = false; // not consulted for records
    // Values far outside the ranges, so that inheriting one by mistake shows: a rotation of 5
    // would lift z from between 0 and 1 to between 5 and 6.
    module.SetInheritedParams(ColorRGBA32(0, 0, 0, 0), Vector3f(9, 9, 9), Vector3f(5, 5, 5), Vector3f(1, 0, 0));
    const ParticleSystemReadOnlyState ro = SeededState(555);
    ParticleSystemParticles p;
    // The storage holds no particles here. StartExternal is given it for its streams, which decide
    // whether the y and z values are drawn.
    ASSERT_TRUE(p.SetUses3DSize() && p.SetUses3DRotation() && p.SetUsesAxisOfRotation());
    Matrix4x4f emitter = Identity();
    emitter.SetScale(Vector3f(2, 2, 2));
    emitter.SetPosition(Vector3f(0, 4, 0));

    // Six records, nothing given: each step draws once per group of four.
    ParticleSystemEmitParams params{};
    // Filled in without setting rotationalSpeedSet, so it counts as not given and has to come back
    // as 0. The flag decides, not the content of the field.
    params.particle.rotationalSpeed = Vector3f(7, 7, 7);
    // Eight records for the six started, so that the second group has four whole lanes to work on.
    std::vector<ParticleSystemParticle> records(8, params.particle);
    module.ResetSeed(ro);
    module.StartExternal(p, emitter, params, records.data(), 6);
    RandN random(int(ro.randomSeed));
    // Rotation x, y, z for both groups, then the three sizes, colour, seed and lifetime likewise.
    auto perGroup = [&](int n, float out[][2][4])
    {
        // The group is the outer loop: x, y, z for records 0 to 3, then x, y, z for records 4 to
        // 7. The array is indexed by value, group and lane, so record 5 reads [d][1][1].
        for (int g = 0; g < 2; ++g)
            for (int d = 0; d < n; ++d)
                random.GetFloat(out[d][g]);
    };
    float rot[3][2][4], size[3][2][4], col[1][2][4], life[1][2][4];
    perGroup(3, rot);
    perGroup(3, size);
    perGroup(1, col);
    uint32_t seeds[2][4];
    random.Get(seeds[0]);
    random.Get(seeds[1]);
    perGroup(1, life);
    for (size_t i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        const ParticleSystemParticle& r = records[i];
        const size_t g = i / 4, k = i % 4;
        EXPECT_EQ(Vector3f(0, 4, 0), r.position);
        EXPECT_EQ(Vector3f(0, 0, 2), r.velocity) << "the emitter's z axis, not normalised";
        EXPECT_EQ(Vector3f(0, 0, 1), r.axisOfRotation);
        EXPECT_NEAR(10.0F + rot[0][g][k], r.rotation.x, 1e-5F);
        EXPECT_NEAR(20.0F + rot[1][g][k], r.rotation.y, 1e-5F);
        EXPECT_NEAR(rot[2][g][k], r.rotation.z, 1e-6F) << "no inherited rotation, no direction sign";
        EXPECT_EQ(Vector3f(0, 0, 0), r.rotationalSpeed);
        EXPECT_NEAR(0.5F + size[0][g][k], r.size.x, 1e-6F);
        EXPECT_NEAR(2.0F + 2.0F * size[1][g][k], r.size.y, 1e-6F) << "y and z from their own curves";
        EXPECT_NEAR(5.0F + 2.0F * size[2][g][k], r.size.z, 1e-6F);
        const ColorRGBA32 c = module.startColor.Evaluate(0.0F, col[0][g][k]);
        EXPECT_TRUE(c.r == r.color.r && c.g == r.color.g && c.a == r.color.a) << "no inherited colour";
        EXPECT_EQ(seeds[g][k], r.randomSeed);
        EXPECT_NEAR(1.0F + 2.0F * life[0][g][k], r.startLifetime, 1e-6F);
        EXPECT_EQ(r.startLifetime, r.lifetime);
    }
    EXPECT_TRUE(SameGenerator(random, module.random));

    // Everything given: the records stay, the remaining lifetime follows the given start lifetime,
    // and no draw is taken.
    ParticleSystemEmitParams given{};
    given.particle.position = Vector3f(1, 1, 1);
    given.particle.velocity = Vector3f(0, 3, 0);
    given.particle.axisOfRotation = Vector3f(0, 1, 0);
    given.particle.rotation = Vector3f(1, 2, 3);
    given.particle.rotationalSpeed = Vector3f(4, 5, 6);
    given.particle.size = Vector3f(7, 8, 9);
    given.particle.color = ColorRGBA32(1, 2, 3, 4);
    given.particle.randomSeed = 99;
    given.particle.startLifetime = 2.5F;
    given.particle.lifetime = 0.5F;
    // A flag left at 0 would have its value replaced; without randomSeedSet, for example, the 99
    // would give way to a draw.
    given.positionSet = given.velocitySet = given.axisOfRotationSet = given.rotationSet = 1;
    given.rotationalSpeedSet = given.startSizeSet = given.startColorSet = given.randomSeedSet = 1;
    given.startLifetimeSet = 1;
    std::vector<ParticleSystemParticle> kept(4, given.particle);
    const RandN before = module.random;
    module.StartExternal(p, emitter, given, kept.data(), 3);
    EXPECT_TRUE(SameGenerator(before, module.random));
    for (size_t i = 0; i < 3; ++i)
    {
        ParticleSystemParticle expected = given.particle;
        // The given 0.5 is not kept: a record starts with its whole lifetime ahead of it.
        expected.lifetime = 2.5F;
        EXPECT_EQ(0, std::memcmp(&expected, &kept[i], sizeof(expected))) << i;
    }
}

namespace
{
class ScriptEmissionStartTest : public ParticleFixture
{
};
} // namespace

// Emits six particles from parameters, then winds the generator back and lets StartExternal fill
// records from the same draws. Matching values and generators show that both take the same path.
// The checks against plain numbers are needed as well, since two sides sharing one mistake would
// still agree.
TEST_F(ScriptEmissionStartTest, EmittedRecordsTakeTheRecordDrawOrderWithoutTimeSignOrInheritance)
{
    // Script emission from parameters started its particles the way the storage's own emission
    // does (seed drawn first, at the system's time, with the direction sign and the inherited
    // values) and then wrote the given values over them: the same seed gave other particles.
    for (bool threeD : {false, true})
    {
        SCOPED_TRACE(threeD ? "3D size and rotation" : "uniform");
        ParticleSystem& system = MakeQuietSystem();
        ParticleSystemReadOnlyState& ro = system.GetReadOnlyStateForWrite();
        ro.autoRandomSeed = false;
        ro.randomSeed = 321;
        InitialModule& m = system.GetInitialModule();
        RandomiseStarts(m);
        m.size3D = m.rotation3D = threeD;
        // A lifetime that changes over the cycle, read at the time emitted in: 0.
        m.startLifetime.minMaxState = kMMCCurve;
        m.startLifetime.scalar = 1.0F;
        Keyframe keys[2] = {Keyframe(0.0F, 1.0F), Keyframe(1.0F, 3.0F)};
        keys[0].inSlope = keys[0].outSlope = keys[1].inSlope = keys[1].outSlope = 2.0F;
        m.startLifetime.maxCurve.Assign(keys, keys + 2);
        m.startLifetime.RebuildOptimizedCurves();
        // With 1, the sign of the storage's own start would turn the rotations negative, which the
        // check for z of at least 0 catches.
        m.randomizeRotationDirection = 1.0F;
        system.Play();
        // Moves the clock off 0 after Play, so that reading the curve at the system's time gives
        // another lifetime than reading it at 0.
        system.GetStateForWrite().t = 2.5F;
        m.SetInheritedParams(ColorRGBA32(0, 0, 0, 0), Vector3f(9, 9, 9), Vector3f(5, 5, 5), Vector3f(1, 0, 0));

        ParticleSystemEmitParams params{};
        const RandN before = m.random;
        system.EmitParticlesExternal(params, 6);
        ASSERT_EQ(6u, system.GetParticleCount());
        // The reference: the same generator through the records' own start, on the storage's streams.
        const RandN after = m.random;
        // Both calls draw from this one generator, so its state after the emission is saved before
        // it is wound back.
        m.random = before;
        std::vector<ParticleSystemParticle> want(8, params.particle);
        m.StartExternal(system.GetParticles(), Identity(), params, want.data(), 6);
        EXPECT_TRUE(SameGenerator(after, m.random)) << "the emission took other draws than the records need";
        // 3D size switched on by the emission itself would add y and z draws in the uniform case
        // and shift the ones after them.
        EXPECT_EQ(threeD, system.GetParticles().Uses3DSize());

        std::vector<ParticleSystemParticle> got(6);
        system.GetParticlesExternal(got.data(), 6);
        for (size_t i = 0; i < 6; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(want[i].randomSeed, got[i].randomSeed);
            EXPECT_NEAR(want[i].startLifetime, got[i].startLifetime, 1e-5F);
            EXPECT_NEAR(1.0F, got[i].startLifetime, 1e-5F) << "the curve is read at time 0";
            EXPECT_NEAR(want[i].size.x, got[i].size.x, 1e-6F);
            EXPECT_NEAR(want[i].size.y, got[i].size.y, 1e-6F);
            EXPECT_NEAR(want[i].size.z, got[i].size.z, 1e-6F);
            EXPECT_NEAR(want[i].rotation.z, got[i].rotation.z, 1e-6F);
            EXPECT_GE(got[i].rotation.z, 0.0F) << "no direction sign";
            EXPECT_LE(got[i].rotation.z, 1.0F) << "no inherited rotation";
            EXPECT_NEAR(want[i].rotation.x, got[i].rotation.x, 1e-5F);
            EXPECT_EQ(want[i].color, got[i].color) << "no inherited colour";
            EXPECT_EQ(Vector3f(0, 0, 0), got[i].position);
        }
    }
}
