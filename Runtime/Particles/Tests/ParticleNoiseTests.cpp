#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Math/PerlinNoise.h"
#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Particles/Modules/NoiseModule.h"
#include "Runtime/Particles/Tests/ParticleSystemTestSupport.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Gradient noise values worked out here in doubles from the lattice's gradients, faded and
// interpolated; their slopes by central differences are what the samples must give.
double Fade(double t)
{
    return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
}

double Lerp(double t, double a, double b)
{
    return a + t * (b - a);
}

int Cell(double q, int corner)
{
    return (int(std::floor(q)) & 255) + corner;
}

double Noise1(double q)
{
    const double t = q - std::floor(q);
    const double g0 = (PerlinNoise::Permutation(Cell(q, 0)) & 1) ? -1.0 : 1.0;
    const double g1 = (PerlinNoise::Permutation(Cell(q, 1)) & 1) ? -1.0 : 1.0;
    return Lerp(Fade(t), g0 * t, g1 * (t - 1.0));
}

double Noise2(double qx, double qy)
{
    const double h = 0.70710677;
    const double g[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {h, h}, {-h, h}, {h, -h}, {-h, -h}};
    const double tx = qx - std::floor(qx), ty = qy - std::floor(qy);
    double c[2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
        {
            const int hash = PerlinNoise::Permutation(PerlinNoise::Permutation(Cell(qx, i)) + Cell(qy, j)) & 7;
            c[i][j] = g[hash][0] * (tx - i) + g[hash][1] * (ty - j);
        }
    return Lerp(Fade(ty), Lerp(Fade(tx), c[0][0], c[1][0]), Lerp(Fade(tx), c[0][1], c[1][1]));
}

double Noise3(double qx, double qy, double qz)
{
    const double g[16][3] = {{1, 1, 0},  {-1, 1, 0},  {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1},
                             {1, 0, -1}, {-1, 0, -1}, {0, 1, 1},  {0, -1, 1},  {0, 1, -1}, {0, -1, -1},
                             {1, 1, 0},  {-1, 1, 0},  {0, -1, 1}, {0, -1, -1}};
    const double t[3] = {qx - std::floor(qx), qy - std::floor(qy), qz - std::floor(qz)};
    double c[2][2][2];
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k)
            {
                const int hij = PerlinNoise::Permutation(PerlinNoise::Permutation(Cell(qx, i)) + Cell(qy, j));
                const int hash = PerlinNoise::Permutation(hij + Cell(qz, k)) & 15;
                c[i][j][k] = g[hash][0] * (t[0] - i) + g[hash][1] * (t[1] - j) + g[hash][2] * (t[2] - k);
            }
    double y[2];
    for (int k = 0; k < 2; ++k)
        y[k] = Lerp(Fade(t[1]), Lerp(Fade(t[0]), c[0][0][k], c[1][0][k]), Lerp(Fade(t[0]), c[0][1][k], c[1][1][k]));
    return Lerp(Fade(t[2]), y[0], y[1]);
}

class NoiseFixture : public ParticleFixture
{
protected:
    // A playing system without gravity holding count still particles.
    ParticleSystem& MakeField(int count)
    {
        ParticleSystem& system = MakeQuietSystem();
        system.GetInitialModule().gravityModifier.scalar = 0.0F;
        system.GetInitialModule().startSpeed.scalar = 0.0F;
        system.GetInitialModule().startLifetime.scalar = 10.0F;
        system.GetInitialModule().maxNumParticles = count;
        system.Play();
        system.Emit(count);
        NoiseModule& noise = system.GetNoiseModule();
        noise.enabled = true;
        noise.damping = false;
        return system;
    }
    // The velocity the noise adds at each position (particles [0, n) placed there), one call
    // [from, to) or one call per particle.
    static std::vector<Vector3f> Field(ParticleSystem& system, const std::vector<Vector3f>& at, bool oneByOne = false)
    {
        ParticleSystemParticles& p = system.GetParticles();
        for (size_t i = 0; i < at.size(); ++i)
            for (int c = 0; c < 3; ++c)
            {
                p.Float(kParticlePositionX + c)[i] = at[i][c];
                p.Float(kParticleModuleVelocityX + c)[i] = 0.0F;
            }
        const float dt[4] = {0.1F, 0.1F, 0.1F, 0.1F};
        NoiseModule& noise = system.GetNoiseModule();
        if (oneByOne)
            for (size_t i = 0; i < at.size(); ++i)
                noise.Update(system.GetReadOnlyState(), p, i, i + 1, 0.0F, dt);
        else
            noise.Update(system.GetReadOnlyState(), p, 0, at.size(), 0.0F, dt);
        std::vector<Vector3f> v(at.size());
        for (size_t i = 0; i < at.size(); ++i)
            for (int c = 0; c < 3; ++c)
                v[i][c] = p.Float(kParticleModuleVelocityX + c)[i];
        return v;
    }
};
} // namespace

// Each sample gives the slopes of the gradient noise at the position scaled by the frequency: one
// dimension twice the slope, two dimensions sqrt(2) times it, three the slope itself (the third
// coordinate's slope is not given).
TEST(NoiseSamples, AreTheSlopesOfTheGradientNoiseAtTheScaledPosition)
{
    const double h = 1e-5;
    const struct
    {
        float x, y, z, frequency;
    } points[] = {{0.3F, 1.7F, 2.2F, 1.0F},
                  {13.45F, -2.6F, 7.1F, 0.5F},
                  {-5.2F, 40.3F, 0.9F, 2.0F},
                  {250.9F, 3.3F, -71.4F, 0.1F},
                  {0.07F, 0.91F, 0.45F, 4.0F}};
    for (const auto& pt : points)
    {
        SCOPED_TRACE(testing::Message() << pt.x << " " << pt.y << " " << pt.z << " f " << pt.frequency);
        const double f = pt.frequency, qx = double(pt.x * pt.frequency), qy = double(pt.y * pt.frequency),
                     qz = double(pt.z * pt.frequency);
        const NoiseDerivatives one = SampleNoise1D(pt.x, pt.frequency);
        EXPECT_NEAR(2.0 * f * (Noise1(qx + h) - Noise1(qx - h)) / (2 * h), one.first, 1e-3 * f);
        EXPECT_EQ(0.0F, one.second);
        const NoiseDerivatives two = Perlin2D(pt.x, pt.y, pt.frequency);
        const double s2 = f * 1.4142135;
        EXPECT_NEAR(s2 * (Noise2(qx + h, qy) - Noise2(qx - h, qy)) / (2 * h), two.first, 1e-3 * f);
        EXPECT_NEAR(s2 * (Noise2(qx, qy + h) - Noise2(qx, qy - h)) / (2 * h), two.second, 1e-3 * f);
        const NoiseDerivatives three = Perlin3D(pt.x, pt.y, pt.z, pt.frequency);
        EXPECT_NEAR(f * (Noise3(qx + h, qy, qz) - Noise3(qx - h, qy, qz)) / (2 * h), three.first, 1e-3 * f);
        EXPECT_NEAR(f * (Noise3(qx, qy + h, qz) - Noise3(qx, qy - h, qz)) / (2 * h), three.second, 1e-3 * f);
    }
    // The field is not flat.
    EXPECT_NE(0.0F, Perlin3D(0.3F, 1.7F, 2.2F, 1.0F).first);
}

// Jobs of about 500 particles, slices multiples of 4.
// A particle position that is not a number (or too large for a lattice cell) reached the cell's
// integer conversion and came back as a slope that is not a number.
TEST(NoiseSamples, PositionsThatAreNotNumbersOrTooLargeSampleFiniteSlopes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const float bad : {nan, inf, -inf, 3e38F, -1e19F})
    {
        const NoiseDerivatives one = SampleNoise1D(bad, 1.0F), two = Perlin2D(bad, 0.5F, 1.0F),
                               three = Perlin3D(0.25F, bad, 0.5F, 1.0F);
        for (const float value : {one.first, one.second, two.first, two.second, three.first, three.second})
            EXPECT_TRUE(std::isfinite(value)) << bad;
    }
}

TEST(NoiseSamples, TheRangeIsSplitIntoJobsOfAboutFiveHundred)
{
    const struct
    {
        size_t from, to;
        std::vector<size_t> sizes;
    } cases[] = {
        {0, 1200, {400, 400, 400}}, {0, 1001, {336, 336, 329}}, {0, 501, {252, 249}}, {0, 500, {500}}, {8, 8, {}},
        {1000, 1004, {4}}};
    for (const auto& c : cases)
    {
        NoiseSlice slices[8];
        const size_t jobs = NoiseModule::SplitRange(c.from, c.to, slices, 8);
        ASSERT_EQ(c.sizes.size(), jobs) << c.to - c.from;
        size_t next = c.from;
        for (size_t k = 0; k < jobs; ++k)
        {
            EXPECT_EQ(next, slices[k].begin);
            EXPECT_EQ(c.sizes[k], slices[k].end - slices[k].begin) << c.to - c.from << " job " << k;
            next = slices[k].end;
        }
        if (jobs != 0)
        {
            EXPECT_EQ(c.to, next);
        }
    }
}

// The added velocity is a curl, so without remap it has no divergence in any quality; quality 0
// gives x from y alone, y from z, z from x.
TEST_F(NoiseFixture, TheFieldIsDivergenceFreeInEveryQuality)
{
    ParticleSystem& system = MakeField(7);
    NoiseModule& noise = system.GetNoiseModule();
    noise.frequency = 0.5F;
    noise.octaves = 2;
    const float d = 0.01F;
    for (int quality = 0; quality < 3; ++quality)
    {
        SCOPED_TRACE(quality);
        noise.quality = quality;
        for (const Vector3f& c : {Vector3f(0.2F, 0.4F, 0.1F), Vector3f(-3.1F, 2.7F, 5.5F), Vector3f(7.9F, -1.3F, 0.6F)})
        {
            std::vector<Vector3f> at = {c};
            for (int a = 0; a < 3; ++a)
            {
                Vector3f e(0, 0, 0);
                e[a] = d;
                at.push_back(c + e);
                at.push_back(c - e);
            }
            const std::vector<Vector3f> v = Field(system, at);
            float divergence = 0.0F, scale = 0.0F;
            for (int a = 0; a < 3; ++a)
            {
                for (int b = 0; b < 3; ++b)
                    scale += std::fabs(v[1 + 2 * a][b] - v[2 + 2 * a][b]) / (2 * d);
                divergence += (v[1 + 2 * a][a] - v[2 + 2 * a][a]) / (2 * d);
            }
            EXPECT_GT(scale, 0.05F) << "the field changes around the point";
            EXPECT_LT(std::fabs(divergence), 0.01F * scale + 1e-3F) << divergence << " of " << scale;
            if (quality == 0)
                for (int a = 0; a < 3; ++a)
                {
                    // Moving along axis a changes only the component that reads it.
                    const int reader = (a + 2) % 3; // y feeds x, z feeds y, x feeds z
                    for (int b = 0; b < 3; ++b)
                    {
                        if (b != reader)
                        {
                            EXPECT_EQ(v[1 + 2 * a][b], v[2 + 2 * a][b]) << a << " " << b;
                        }
                    }
                }
        }
    }
}

// The settings' effects: a lattice point gives 2 f in quality 0; damping divides by the frequency;
// a constant remap replaces each component; a zero octave weight leaves the first layer alone;
// separate random strengths take the particle's three draws; another seed moves the field.
TEST_F(NoiseFixture, SettingsShapeTheFieldAsTheyAsk)
{
    ParticleSystem& system = MakeField(4);
    NoiseModule& noise = system.GetNoiseModule();
    const uint32_t seed = system.GetReadOnlyState().randomSeed;
    const float b = NthDraw(seed, 2);
    noise.frequency = 1.0F;
    noise.quality = 0;
    // y + 100 b on a lattice point: x is the gradient there, 2 f.
    const std::vector<Vector3f> lattice = Field(system, {Vector3f(0.3F, 3.0F - 100.0F * b, 0.6F)});
    EXPECT_NEAR(2.0F, std::fabs(lattice[0].x), 1e-3F);

    noise.quality = 2;
    const std::vector<Vector3f> at = {Vector3f(0.3F, 1.2F, -0.7F), Vector3f(4.1F, 0.2F, 2.2F)};
    noise.frequency = 4.0F;
    const std::vector<Vector3f> undamped = Field(system, at);
    noise.damping = true;
    const std::vector<Vector3f> damped = Field(system, at);
    for (size_t i = 0; i < at.size(); ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(undamped[i][c] * 0.25F, damped[i][c]);
    noise.damping = false;

    noise.frequency = 2.0F;
    noise.remapEnabled = true;
    noise.remap = ConstantCurve(0.25F);
    for (const Vector3f& v : Field(system, at))
        EXPECT_EQ(Vector3f(1, 1, 1), v);
    noise.remapEnabled = false;

    noise.octaves = 1;
    const std::vector<Vector3f> oneLayer = Field(system, at);
    noise.octaves = 4;
    noise.octaveMultiplier = 0.0F;
    EXPECT_EQ(oneLayer, Field(system, at));
    noise.octaveMultiplier = 0.5F;
    EXPECT_NE(oneLayer, Field(system, at));
    noise.octaves = 1;

    noise.separateAxes = true;
    noise.strength = noise.strengthY = noise.strengthZ = Between(0.0F, 1.0F);
    const std::vector<Vector3f> random = Field(system, at);
    for (size_t i = 0; i < at.size(); ++i)
        for (int c = 0; c < 3; ++c)
        {
            const float r = NthDraw(system.GetParticles().Seeds()[i] + 0x3EDCBA94u, c + 1);
            EXPECT_NEAR(oneLayer[i][c] * r, random[i][c], 1e-5F * std::fabs(oneLayer[i][c]) + 1e-6F) << i << c;
        }
    noise.separateAxes = false;
    noise.strength = noise.strengthY = noise.strengthZ = ConstantCurve(1.0F);

    EXPECT_EQ(oneLayer, Field(system, at));
    system.GetReadOnlyStateForWrite().randomSeed = seed + 1;
    EXPECT_NE(oneLayer, Field(system, at));
}

// A multiplier written past the clamps that cancels the layer weights (-1 with two octaves) gave
// every noise velocity NaN; the first layer alone now stands in, and the stored value stays.
TEST_F(NoiseFixture, CancellingLayerWeightsFallBackToTheFirstLayer)
{
    ParticleSystem& system = MakeField(4);
    NoiseModule& noise = system.GetNoiseModule();
    const std::vector<Vector3f> at = {Vector3f(0.3F, 1.2F, -0.7F), Vector3f(4.1F, 0.2F, 2.2F)};
    for (int quality = 0; quality < 3; ++quality)
    {
        noise.quality = quality;
        noise.octaves = 1;
        noise.octaveMultiplier = 0.5F;
        const std::vector<Vector3f> oneLayer = Field(system, at);
        noise.octaves = 2;
        noise.octaveMultiplier = -1.0F;
        const std::vector<Vector3f> cancelled = Field(system, at);
        for (size_t i = 0; i < at.size(); ++i)
            for (int c = 0; c < 3; ++c)
            {
                ASSERT_TRUE(std::isfinite(cancelled[i][c])) << quality << i << c;
                EXPECT_EQ(oneLayer[i][c], cancelled[i][c]) << quality << i << c;
            }
        EXPECT_EQ(-1.0F, noise.octaveMultiplier);
    }
}

// A range moves its own slots only; the jobs of a long range give what one call per particle does.
TEST_F(NoiseFixture, ARangeMovesItsOwnParticlesAndJobsAgreeWithSingleCalls)
{
    ParticleSystem& system = MakeField(1200);
    ParticleSystemParticles& p = system.GetParticles();
    ASSERT_EQ(1200u, p.array_size());
    std::vector<Vector3f> at(1200);
    Rand random(7);
    for (Vector3f& v : at)
        v = Vector3f(random.GetRange(-20, 20), random.GetRange(-20, 20), random.GetRange(-20, 20));
    const std::vector<Vector3f> jobs = Field(system, at);
    EXPECT_EQ(Field(system, at, true), jobs);

    for (int c = 0; c < 3; ++c)
        std::fill(p.Float(kParticleModuleVelocityX + c), p.Float(kParticleModuleVelocityX + c) + 1200, 0.0F);
    const float dt[4] = {0.1F, 0.1F, 0.1F, 0.1F};
    system.GetNoiseModule().Update(system.GetReadOnlyState(), p, 1000, 1004, 0.0F, dt);
    for (size_t i = 0; i < 1200; ++i)
    {
        const bool moved = i >= 1000 && i < 1004;
        EXPECT_EQ(moved ? jobs[i].x : 0.0F, p.Float(kParticleModuleVelocityX)[i]) << i;
        EXPECT_EQ(moved ? jobs[i].z : 0.0F, p.Float(kParticleModuleVelocityZ)[i]) << i;
    }
}

// The field is computed four particles at a time, and a group that the range or a job cuts one
// particle at a time: every setting gives the very bits of one call per particle, for ranges that
// start inside a group and end inside one, and slots outside the range keep theirs. The positions
// reach the cells' awkward cases: negative, integers past 2^24 and 2^31, not a number.
TEST_F(NoiseFixture, FourLanesGiveTheBitsOfOneParticleAtATime)
{
    const size_t kSlots = 1012;
    ParticleSystem& system = MakeField(int(kSlots));
    ParticleSystemParticles& p = system.GetParticles();
    ASSERT_EQ(kSlots, p.array_size());
    Rand random(31);
    for (size_t i = 0; i < kSlots; ++i)
    {
        for (int c = 0; c < 3; ++c)
            p.Float(kParticlePositionX + c)[i] = random.GetRange(-300.0F, 300.0F);
        p.Float(kParticleAgePercent)[i] = random.GetRange(0.0F, 100.0F);
    }
    // Placed so that the offset of the system's place in the field brings them back near the value.
    const float awkward[] = {-0.25F, -3.0F, -1e-3F, 5e7F, -3e8F, 3e9F, -5e20F, std::numeric_limits<float>::quiet_NaN()};
    for (size_t k = 0; k < sizeof(awkward) / sizeof(awkward[0]); ++k)
    {
        const int axis = int(k % 3);
        const float offset = 100.0F * NthDraw(system.GetReadOnlyState().randomSeed, axis + 1);
        p.Float(kParticlePositionX + axis)[9 + k * 5] = awkward[k] - offset;
    }
    // Velocities the noise adds to, different in every slot.
    std::vector<float> before[3];
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < kSlots; ++i)
            before[c].push_back(random.GetRange(-1.0F, 1.0F));
    const auto run = [&](size_t from, size_t to, bool oneByOne)
    {
        for (int c = 0; c < 3; ++c)
            std::copy(before[c].begin(), before[c].end(), p.Float(kParticleModuleVelocityX + c));
        const float dt[4] = {0.0F, 0.0F, 0.0F, 0.0F};
        NoiseModule& noise = system.GetNoiseModule();
        if (oneByOne)
            for (size_t i = from; i < to; ++i)
                noise.Update(system.GetReadOnlyState(), p, i, i + 1, 0.0F, dt);
        else
            noise.Update(system.GetReadOnlyState(), p, from, to, 0.0F, dt);
        std::vector<uint32_t> bits(3 * kSlots);
        for (int c = 0; c < 3; ++c)
            memcpy(&bits[c * kSlots], p.Float(kParticleModuleVelocityX + c), kSlots * sizeof(float));
        return bits;
    };
    struct Setting
    {
        int quality, octaves;
        bool separateAxes, remapEnabled, damping, drawnStrengths;
    };
    const Setting settings[] = {
        {0, 1, false, false, false, false}, {0, 4, true, true, true, true},     {0, 2, false, true, true, true},
        {1, 1, true, false, true, true},    {1, 3, false, false, false, false}, {1, 4, true, true, false, true},
        {2, 1, false, true, false, true},   {2, 2, true, false, true, false},   {2, 3, false, false, true, true},
        {2, 4, true, true, true, false},
    };
    // From a group start to a cut last group; from inside a group over two jobs (the second also
    // starting inside one); inside one group only.
    const NoiseSlice ranges[] = {{0, 1001}, {3, 1002}, {5, 7}};
    NoiseModule& noise = system.GetNoiseModule();
    noise.scrollOffset = 0.75F;
    noise.remap = FadingCurve();
    noise.remapY = ConstantCurve(0.5F);
    noise.remapZ = Between(-1.0F, 1.0F);
    for (const Setting& setting : settings)
    {
        noise.quality = setting.quality;
        noise.octaves = setting.octaves;
        noise.octaveMultiplier = 0.6F;
        noise.octaveScale = 2.5F;
        noise.frequency = 0.35F * float(setting.octaves);
        noise.separateAxes = setting.separateAxes;
        noise.remapEnabled = setting.remapEnabled;
        noise.damping = setting.damping;
        noise.strength = setting.drawnStrengths ? Between(-0.5F, 2.0F) : ConstantCurve(1.5F);
        noise.strengthY = setting.drawnStrengths ? FadingCurve() : ConstantCurve(-0.25F);
        noise.strengthZ = ConstantCurve(0.75F);
        for (const NoiseSlice& range : ranges)
        {
            const std::vector<uint32_t> lanes = run(range.begin, range.end, false);
            const std::vector<uint32_t> single = run(range.begin, range.end, true);
            size_t moved = 0, differing = 0;
            for (int c = 0; c < 3; ++c)
                for (size_t i = 0; i < kSlots; ++i)
                {
                    const uint32_t lane = lanes[c * kSlots + i], one = single[c * kSlots + i];
                    uint32_t old;
                    memcpy(&old, &before[c][i], sizeof(old));
                    const bool inside = i >= range.begin && i < range.end;
                    if (lane != one || (!inside && lane != old))
                    {
                        if (++differing <= 3)
                            ADD_FAILURE()
                                << "quality " << setting.quality << " octaves " << setting.octaves << " range "
                                << range.begin << "-" << range.end << " slot " << i << " axis " << c << ": lanes "
                                << std::hex << lane << ", one by one " << one << ", before " << old << std::dec;
                    }
                    moved += inside && lane != old;
                }
            EXPECT_EQ(0u, differing) << "quality " << setting.quality << " octaves " << setting.octaves;
            EXPECT_GE(moved, range.end - range.begin) << "the field moved the range's particles";
        }
    }
}

// The scroll moves by the scroll speed (the upper constant of a pair) times the step on every call,
// an empty range too; Play starts it over. A quality out of range is an error and moves nothing.
TEST_F(NoiseFixture, TheScrollAdvancesEveryCallAndAnUnknownQualityMovesNothing)
{
    ParticleSystem& system = MakeField(4);
    NoiseModule& noise = system.GetNoiseModule();
    ParticleSystemParticles& p = system.GetParticles();
    const float dt[4] = {0.1F, 0.1F, 0.1F, 0.1F};
    noise.scrollSpeed = ConstantCurve(2.0F);
    noise.Update(system.GetReadOnlyState(), p, 0, 4, 0.0F, dt);
    EXPECT_FLOAT_EQ(0.2F, noise.scrollOffset);
    noise.Update(system.GetReadOnlyState(), p, 4, 4, 0.0F, dt);
    EXPECT_FLOAT_EQ(0.4F, noise.scrollOffset);
    noise.scrollSpeed = Between(-1.0F, 3.0F);
    noise.scrollOffset = 0.0F;
    noise.Update(system.GetReadOnlyState(), p, 0, 4, 0.0F, dt);
    EXPECT_FLOAT_EQ(0.3F, noise.scrollOffset);
    // The scroll moves the field.
    const std::vector<Vector3f> at = {Vector3f(1.1F, 2.2F, 3.3F)};
    const std::vector<Vector3f> before = Field(system, at);
    noise.scrollOffset = 0.0F;
    EXPECT_NE(before, Field(system, at));
    noise.scrollOffset = 5.0F;
    system.Stop(kStopEmittingAndClear);
    system.Play();
    EXPECT_EQ(0.0F, noise.scrollOffset);

    system.Emit(4);
    for (int c = 0; c < 3; ++c)
        std::fill(p.Float(kParticleModuleVelocityX + c), p.Float(kParticleModuleVelocityX + c) + 4, 0.0F);
    noise.quality = 7;
    LogCapture log;
    noise.Update(system.GetReadOnlyState(), p, 0, 4, 0.0F, dt);
    EXPECT_NE(std::string::npos, log.Text().find("Unexpected number of dimensions passed to particle noise"));
    EXPECT_EQ(0.0F, p.Float(kParticleModuleVelocityX)[0]);
    EXPECT_FLOAT_EQ(0.3F, noise.scrollOffset);

    // A bad quality set by a script was reported on every frame; now once, and again only after a
    // good quality was seen between.
    const auto reports = [&]
    {
        size_t n = 0;
        for (size_t at = log.Text().find("Unexpected number"); at != std::string::npos;
             at = log.Text().find("Unexpected number", at + 1))
            ++n;
        return n;
    };
    for (int frame = 0; frame < 5; ++frame)
        noise.Update(system.GetReadOnlyState(), p, 0, 4, 0.0F, dt);
    EXPECT_EQ(1u, reports());
    noise.quality = 1;
    noise.Update(system.GetReadOnlyState(), p, 0, 4, 0.0F, dt);
    noise.quality = -1;
    noise.Update(system.GetReadOnlyState(), p, 0, 4, 0.0F, dt);
    noise.Update(system.GetReadOnlyState(), p, 0, 4, 0.0F, dt);
    EXPECT_EQ(2u, reports());
}

// Reset's remap runs -1 ... 1 in a straight line (times the old scalar); loaded values are held to
// their limits; the stored form round-trips.
TEST(NoiseModuleTest, ResetRemapsLinearlyAndLoadedValuesAreHeldInRange)
{
    NoiseModule module;
    for (float t : {0.0F, 0.5F, 1.0F})
        EXPECT_FLOAT_EQ(2.0F * t - 1.0F, module.remap.Evaluate(t, 1.0F)) << t;
    module.remapY.scalar = 2.0F;
    module.Reset();
    EXPECT_FLOAT_EQ(2.0F, module.remapY.Evaluate(1.0F, 1.0F));
    EXPECT_FLOAT_EQ(0.0F, module.remapY.Evaluate(0.5F, 1.0F));
    EXPECT_EQ(2, module.quality);
    EXPECT_TRUE(module.damping);

    const struct
    {
        float frequency, expectedFrequency;
        int octaves, expectedOctaves;
        float multiplier, expectedMultiplier, scale, expectedScale;
        int quality, expectedQuality;
    } cases[] = {{0.0F, 0.0001F, 0, 1, 1.5F, 1.0F, 0.5F, 1.0F, -3, 0},
                 {200000.0F, 100000.0F, 9, 4, -1.0F, 0.0F, 5.0F, 4.0F, 7, 2},
                 {2.0F, 2.0F, 3, 3, 0.25F, 0.25F, 2.5F, 2.5F, 1, 1}};
    for (const auto& c : cases)
    {
        NoiseModule m;
        m.frequency = c.frequency;
        m.octaves = c.octaves;
        m.octaveMultiplier = c.multiplier;
        m.octaveScale = c.scale;
        m.quality = c.quality;
        m.strengthY.scalar = -250000.0F;
        m.CheckConsistency();
        EXPECT_EQ(c.expectedFrequency, m.frequency);
        EXPECT_EQ(c.expectedOctaves, m.octaves);
        EXPECT_EQ(c.expectedMultiplier, m.octaveMultiplier);
        EXPECT_EQ(c.expectedScale, m.octaveScale);
        EXPECT_EQ(c.expectedQuality, m.quality);
        EXPECT_EQ(-100000.0F, m.strengthY.scalar);
    }

    NoiseModule written;
    written.enabled = true;
    written.separateAxes = true;
    written.frequency = 3.0F;
    written.octaves = 3;
    written.quality = 1;
    written.scrollSpeed = ConstantCurve(0.5F);
    written.remapEnabled = true;
    written.scrollOffset = 9.0F;
    NoiseModule read;
    ASSERT_TRUE(TransferTest::Read(read, TransferTest::Write(written)));
    EXPECT_TRUE(read.enabled && read.separateAxes && read.remapEnabled && read.damping);
    EXPECT_EQ(3.0F, read.frequency);
    EXPECT_EQ(3, read.octaves);
    EXPECT_EQ(1, read.quality);
    EXPECT_EQ(0.5F, read.scrollSpeed.scalar);
    EXPECT_EQ(0.0F, read.scrollOffset) << "not stored";
}

namespace
{
// One pixel of the preview worked out here: the fractal sum's first derivative of the samples at
// the pixel's place, weighted per layer, times the strength over the frequency (squared when damped).
float PreviewGrey(const NoiseModule& m, int x, int y, int width, int height, float strength)
{
    const float u = float(x) / float(width), v = float(y) / float(height), s = m.scrollOffset;
    float f = std::max(m.frequency, 0.00001F), w = 1.0F, sum = 0.0F, total = 0.0F;
    for (int o = 0; o < std::max(m.octaves, 1); ++o)
    {
        const NoiseDerivatives d = m.quality == 0   ? SampleNoise1D((u + s) * 5.0F, f)
                                   : m.quality == 1 ? Perlin2D(u * 5.0F, (v + s) * 5.0F, f)
                                                    : Perlin3D(u * 5.0F, v * 5.0F, s * 5.0F, f);
        sum += w * d.first;
        total += w;
        f *= m.octaveScale;
        w *= m.octaveMultiplier;
    }
    const float f0 = std::max(m.frequency, 0.00001F);
    const float value = strength / f0 * (m.damping ? 1.0F / f0 : 1.0F) * sum / total;
    return std::clamp(value * 0.5F + 0.5F, 0.0F, 1.0F);
}

std::vector<ColorRGBAf> Preview(const NoiseModule& noise, int width, int height)
{
    std::vector<ColorRGBAf> pixels(size_t(width * height), ColorRGBAf(-1, -1, -1, -1));
    EXPECT_TRUE(noise.GeneratePreviewPixels(size_t(width), size_t(height), pixels.data()));
    return pixels;
}
} // namespace

// The preview of each quality is, pixel by pixel, the grey of the field's first derivative at the
// pixel's place; the one-dimensional image is the same in every row. Rows go to jobs of twelve.
TEST_F(NoiseFixture, ThePreviewShowsTheFieldOfEachQualityPixelByPixel)
{
    NoiseModule noise;
    noise.frequency = 0.7F;
    noise.octaves = 2;
    noise.octaveMultiplier = 0.5F;
    noise.octaveScale = 2.0F;
    noise.strength.scalar = 0.4F;
    noise.scrollOffset = 0.3F;
    for (int quality = 0; quality < 3; ++quality)
    {
        SCOPED_TRACE(quality);
        noise.quality = quality;
        const std::vector<ColorRGBAf> got = Preview(noise, 64, 64);
        int grey = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const ColorRGBAf& c = got[size_t(y * 64 + x)];
                ASSERT_NEAR(PreviewGrey(noise, x, y, 64, 64, 0.4F), c.r, 1e-5F) << x << " " << y;
                ASSERT_EQ(c.r, c.g);
                ASSERT_EQ(c.r, c.b);
                ASSERT_EQ(1.0F, c.a);
                grey += c.r > 0.01F && c.r < 0.99F && std::fabs(c.r - 0.5F) > 0.01F;
                if (quality == 0)
                {
                    ASSERT_EQ(got[size_t(x)].r, c.r);
                }
            }
        EXPECT_GT(grey, 64 * 64 / 4) << "a field, not a flat or saturated image";
    }
}

// With separate axes the image shows x, y and z in three strips of the columns' groups of four. A
// texture narrower than three columns made the strips' width 0 and divided by it: it shows x alone.
TEST_F(NoiseFixture, ThePreviewStripsFollowTheAxesAndANarrowTextureShowsX)
{
    NoiseModule noise;
    noise.separateAxes = true;
    noise.damping = false;
    noise.strength.scalar = 0.5F;
    noise.strengthY.scalar = 0.0F;
    noise.strengthZ.scalar = -0.5F;
    const std::vector<ColorRGBAf> wide = Preview(noise, 12, 1);
    for (int x = 0; x < 12; ++x)
    {
        const float strength = x < 4 ? 0.5F : (x < 8 ? 0.0F : -0.5F);
        EXPECT_NEAR(PreviewGrey(noise, x, 0, 12, 1, strength), wide[size_t(x)].r, 1e-5F) << x;
    }
    const std::vector<ColorRGBAf> narrow = Preview(noise, 2, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_NEAR(PreviewGrey(noise, x, y, 2, 3, 0.5F), narrow[size_t(y * 2 + x)].r, 1e-5F) << x << " " << y;
}

// The texture is handed its image and uploaded without a readable copy. A quality out of range is
// logged once per request, and the texture keeps what it held.
TEST_F(NoiseFixture, ThePreviewTextureTakesTheImageOrKeepsItsOwnForAnUnknownQuality)
{
    NoiseModule noise;
    auto texture = std::make_unique<Texture2D>(kMemBaseObject, kCreateObjectFromNonMainThread);
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, 1));
    std::vector<ColorRGBAf> before(16, ColorRGBAf(0.25F, 0.5F, 0.75F, 1.0F));
    texture->SetPixels(0, 0, 4, 4, 16, before.data(), 0, 0);

    noise.quality = 7;
    {
        LogCapture log;
        noise.GeneratePreviewTexture(texture.get());
        const std::string text = log.Text();
        const std::string message = "Unexpected number of dimensions passed to particle noise";
        const size_t first = text.find(message);
        ASSERT_NE(std::string::npos, first);
        EXPECT_EQ(std::string::npos, text.find(message, first + 1));
    }
    EXPECT_TRUE(texture->IsReadable());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_NEAR(0.5F, texture->GetPixel(0, x, y).g, 0.5F / 255.0F + 1e-5F);

    noise.quality = 2;
    noise.GeneratePreviewTexture(texture.get());
    EXPECT_FALSE(texture->IsReadable());
    EXPECT_FALSE(texture->HasPixelData()) << "uploaded, not kept";
}

// The field's divergence by central differences at 1,000 points of each quality is a thousandth of
// its gradient's size at most. The points sit on a grid that the step and the system's offset in
// the field keep exact in single precision, so the differences measure the field and not rounding.
TEST_F(NoiseFixture, TheFieldHasNoDivergenceAtAThousandPoints)
{
    const int kPoints = 1000;
    ParticleSystem& system = MakeField(7 * kPoints);
    NoiseModule& noise = system.GetNoiseModule();
    noise.frequency = 1.0F;
    noise.octaves = 2;
    const uint32_t seed = system.GetReadOnlyState().randomSeed;
    const Vector3f offset(100.0F * NthDraw(seed, 1), 100.0F * NthDraw(seed, 2), 100.0F * NthDraw(seed, 3));
    const float h = 1.0F / 1024.0F;
    Rand random(99);
    std::vector<Vector3f> centres(kPoints);
    for (Vector3f& c : centres)
        for (int a = 0; a < 3; ++a)
            c[a] = float(int(random.GetRange(-8.0F, 8.0F) * 4096.0F)) / 4096.0F;
    std::vector<Vector3f> at;
    for (const Vector3f& c : centres)
    {
        at.push_back(c - offset);
        for (int a = 0; a < 3; ++a)
        {
            Vector3f e(0, 0, 0);
            e[a] = h;
            at.push_back(c + e - offset);
            at.push_back(c - e - offset);
        }
    }
    for (int quality = 0; quality < 3; ++quality)
    {
        SCOPED_TRACE(quality);
        noise.quality = quality;
        const std::vector<Vector3f> v = Field(system, at);
        int moving = 0;
        for (int p = 0; p < kPoints; ++p)
        {
            const Vector3f* s = &v[size_t(7 * p)];
            double divergence = 0.0, norm = 0.0;
            for (int a = 0; a < 3; ++a)
            {
                for (int b = 0; b < 3; ++b)
                {
                    const double d = (double(s[1 + 2 * a][b]) - double(s[2 + 2 * a][b])) / (2.0 * h);
                    norm += d * d;
                }
                divergence += (double(s[1 + 2 * a][a]) - double(s[2 + 2 * a][a])) / (2.0 * h);
            }
            norm = std::sqrt(norm);
            moving += norm > 0.05;
            ASSERT_LT(std::fabs(divergence), 1e-3 * norm + 1e-6)
                << "point " << p << ": " << divergence << " of " << norm;
        }
        EXPECT_GT(moving, kPoints * 9 / 10) << "the field changes around nearly every point";
    }
}

// 10,000 particles stirred by the noise jobs over 100 frames end in the same bits with 1, 2 and 8
// job workers: each job writes its own slice only, and nothing depends on which worker runs it.
TEST_F(NoiseFixture, TenThousandParticlesHashAlikeOnOneTwoAndEightWorkers)
{
    if (!m_OwnJobs)
        GTEST_SKIP() << "the job system belongs to another test";
    const int kCount = 10000;
    auto run = [this]()
    {
        ParticleSystem& system = MakeField(kCount);
        // The field's place follows the seed, which each new system would otherwise draw afresh.
        system.GetReadOnlyStateForWrite().autoRandomSeed = false;
        system.GetReadOnlyStateForWrite().randomSeed = 20270104;
        NoiseModule& noise = system.GetNoiseModule();
        noise.quality = 2;
        noise.octaves = 3;
        noise.frequency = 0.8F;
        noise.damping = true;
        noise.scrollSpeed = ConstantCurve(0.5F);
        ParticleSystemParticles& p = system.GetParticles();
        EXPECT_EQ(size_t(kCount), p.array_size());
        Rand random(5);
        for (size_t i = 0; i < p.array_size(); ++i)
            for (int c = 0; c < 3; ++c)
            {
                p.Float(kParticlePositionX + c)[i] = random.GetRange(-10.0F, 10.0F);
                p.Float(kParticleVelocityX + c)[i] = 0.0F;
            }
        const float start = p.Float(kParticlePositionX)[0];
        for (int f = 0; f < 100; ++f)
            Frame(0.02F);
        ParticleSystem::SyncJobs(true);
        EXPECT_EQ(size_t(kCount), p.array_size());
        EXPECT_NE(start, p.Float(kParticlePositionX)[0]) << "the noise moved the particles";
        uint64_t hash = 1469598103934665603ull;
        for (int stream : {kParticlePositionX, kParticlePositionY, kParticlePositionZ, kParticleVelocityX,
                           kParticleVelocityY, kParticleVelocityZ})
            for (size_t i = 0; i < p.array_size(); ++i)
            {
                uint32_t bits;
                memcpy(&bits, p.Float(stream) + i, 4);
                hash = (hash ^ bits) * 1099511628211ull;
            }
        GameObject* go = &system.GetGameObject();
        m_GameObjects.erase(std::find(m_GameObjects.begin(), m_GameObjects.end(), go));
        DestroyObjectHighLevel(go);
        return hash;
    };
    const std::vector<uint64_t> hashes = OnOneTwoAndEightWorkers(run);
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_EQ(hashes[0], hashes[2]);
}
