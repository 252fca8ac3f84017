// The speed limit per axis in world space on a local system turned about y, over 1,000,000
// particles, beside a plain loop of the same arithmetic (turn into world space, clamp each axis
// keeping its sign, turn back) with the limits as constants. Both give the same velocities first.
// And colour over lifetime random between two blend gradients over 1,000,000 particles beside a
// plain loop of the same steps (the seed's factor, both gradients, the byte blend and product);
// both give the same colours first. And colour by speed between the same two gradients beside a
// plain loop that maps each speed onto the range and takes the same steps; the same colours first.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Benchmarks/Comparisons.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Particles/Modules/ClampVelocityModule.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemRandom.h"
#include "Runtime/Particles/ParticleSystemState.h"

namespace
{
// Everything here hangs on two kinds of set-up, one for the speed limit and one for colours. Each
// is built the first time a benchmark asks for it, runs its module and its plain loop once in the
// constructor, and aborts the program if they differ, so no timing starts on unequal results. The
// benchmarks then time one side at a time on that shared set-up, and a rate per particle comes
// from this count.
const size_t kLimitParticles = 1000000;
// All four entries are equal, so the plain loop can take the first for every particle.
const float kLimitStep[4] = {0.02F, 0.02F, 0.02F, 0.02F};

// The module works on the velocity streams in particles and the loop on plain, so the two
// benchmarks can run in either order without touching each other's data.
struct LimitSetup
{
    LimitSetup()
    {
        module.enabled = true;
        module.separateAxis = true;
        module.inWorldSpace = true;
        module.dampen = 0.5F;
        module.x.SetConstant(1.0F);
        module.y.SetConstant(2.0F);
        module.z.SetConstant(0.5F);
        ro.moveWithTransform = kSimLocal;
        // sqrt(0.5) is both the sine and cosine of 45 degrees, which makes a quarter turn about y.
        // World x and z then come from the other local axis, and as their limits differ (1 and
        // 0.5), the check below fails if the turn is left out.
        const float half = std::sqrt(0.5F);
        QuaternionToMatrix(Quaternionf(0.0F, half, 0.0F, half), state.localToWorld);
        QuaternionToMatrix(Quaternionf(0.0F, -half, 0.0F, half), state.worldToLocal);
        if (!particles.array_reserve(kLimitParticles) || !particles.array_resize(kLimitParticles))
            abort();
        for (int s = 0; s < kParticleStreamCount; ++s)
            if (particles.IsStreamPresent(s))
                memset(particles.Float(s), 0, kLimitParticles * sizeof(float));
        for (int c = 0; c < 3; ++c)
            start[c].resize(kLimitParticles);
        for (size_t i = 0; i < kLimitParticles; ++i)
            for (int c = 0; c < 3; ++c)
                start[c][i] = float(int((i * (7 + 5 * c)) % 17) - 8) * 0.4F;
        for (int c = 0; c < 3; ++c)
            plain[c] = start[c];
        // Must follow the clearing of the streams, which would otherwise wipe the start
        // velocities.
        Reload();
        module.Update(ro, state, particles, 0, kLimitParticles, kLimitStep);
        Plain();
        for (size_t i = 0; i < kLimitParticles; ++i)
            for (int c = 0; c < 3; ++c)
                if (std::fabs(particles.Float(kParticleVelocityX + c)[i] - plain[c][i]) > 1e-5F)
                {
                    fprintf(stderr, "the speed limit and the plain loop disagree at %zu\n", i);
                    abort();
                }
    }
    void Reload()
    {
        for (int c = 0; c < 3; ++c)
            memcpy(particles.Float(kParticleVelocityX + c), start[c].data(), kLimitParticles * sizeof(float));
    }
    // The same steps with the limits and the share as constants.
    void Plain()
    {
        // The share of the excess taken off in one step. With dampen 0.5 and a step of 0.02 it is
        // 1 - 0.5^0.6, about 0.34, so a speed of 3.2 against a limit of 1 drops to about 2.45, not
        // straight to 1.
        const float h = 1.0F - std::pow(1.0F - module.dampen, 30.0F * kLimitStep[0]);
        // These repeat the constants given to module.x, y and z in the constructor and must change
        // with them.
        const float limit[3] = {1.0F, 2.0F, 0.5F};
        const Matrix3x3f toModule(state.localToWorld), toSimulation(state.worldToLocal);
        for (size_t i = 0; i < kLimitParticles; ++i)
        {
            Vector3f v = toModule.MultiplyVector3(Vector3f(plain[0][i], plain[1][i], plain[2][i]));
            for (int c = 0; c < 3; ++c)
            {
                const float s = std::fabs(v[c]);
                // Zero gets sign 0 and so stays zero.
                const float sign = v[c] > 0.0F ? 1.0F : (v[c] < 0.0F ? -1.0F : 0.0F);
                v[c] = sign * (limit[c] < s ? s + (limit[c] - s) * h : s);
            }
            v = toSimulation.MultiplyVector3(v);
            // The result goes back into plain, so the next call carries on from these slowed
            // velocities.
            for (int c = 0; c < 3; ++c)
                plain[c][i] = v[c];
        }
    }

    ClampVelocityModule module;
    ParticleSystemReadOnlyState ro;
    ParticleSystemState state;
    ParticleSystemParticles particles;
    std::vector<float> start[3], plain[3];
};

LimitSetup& GetLimitSetup()
{
    // Built before the caller's timed loop begins, so the set-up and its check are not measured. A
    // run that filters out both benchmarks never builds it.
    static LimitSetup setup;
    return setup;
}

void BM_SpeedLimitPerAxisWorldSpace(benchmark::State& run)
{
    LimitSetup& setup = GetLimitSetup();
    for (auto _ : run)
    {
        setup.module.Update(setup.ro, setup.state, setup.particles, 0, kLimitParticles, kLimitStep);
        // Makes the compiler treat memory as read here, so it cannot drop the stores of an
        // iteration.
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kLimitParticles));
}
BENCHMARK(BM_SpeedLimitPerAxisWorldSpace)->Unit(benchmark::kMillisecond);

void BM_SpeedLimitPlainLoop(benchmark::State& run)
{
    LimitSetup& setup = GetLimitSetup();
    for (auto _ : run)
    {
        setup.Plain();
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kLimitParticles));
}
BENCHMARK(BM_SpeedLimitPlainLoop)->Unit(benchmark::kMillisecond);
// The names are strings that must match the benchmark functions, so renaming one means changing it
// here too.
BENCHMARK_COMPARE("BM_SpeedLimitPerAxisWorldSpace", "BM_SpeedLimitPlainLoop", "<=0.5");

// Holds both colour modules over one set of particles; bySpeed picks which one Run() calls and
// which steps Plain() takes.
struct ColourSetup
{
    explicit ColourSetup(bool speed) : bySpeed(speed)
    {
        module.enabled = true;
        module.gradient.minMaxState = kMMGRandomBetweenTwoGradients;
        const Gradient::ColorKey warm[3] = {
            {ColorRGBAf(1, 0, 0, 1), 0.0F}, {ColorRGBAf(1, 1, 0, 1), 0.5F}, {ColorRGBAf(0, 0, 1, 1), 1.0F}};
        const Gradient::ColorKey cold[2] = {{ColorRGBAf(0, 1, 1, 1), 0.0F}, {ColorRGBAf(0.2F, 0.2F, 0.2F, 1), 1.0F}};
        const Gradient::AlphaKey alphas[2] = {{1.0F, 0.0F}, {0.25F, 1.0F}};
        module.gradient.maxGradient.SetKeys(warm, 3, alphas, 2);
        module.gradient.minGradient.SetKeys(cold, 2, alphas, 2);
        speedModule.enabled = true;
        // A copy of the same keys, which lets Plain() read module.gradient in both modes.
        speedModule.gradient = module.gradient;
        speedModule.range = Vector2f(0.5F, 4.0F);
        if (!particles.array_reserve(kLimitParticles) || !particles.array_resize(kLimitParticles))
            abort();
        for (int s = 0; s < kParticleStreamCount; ++s)
            if (particles.IsStreamPresent(s))
                memset(particles.Float(s), 0, kLimitParticles * sizeof(float));
        for (size_t i = 0; i < kLimitParticles; ++i)
        {
            particles.Float(kParticleAgePercent)[i] = float(i % 101);
            // The cast keeps the low 32 bits. The multiplier is odd, so no two particles share a
            // seed.
            particles.Seeds()[i] = uint32_t(i * 2654435761u);
            // Together these streams give speeds from 0 to about 4.8, past both ends of the 0.5 to
            // 4 range, so both clamps are tested. The module velocity makes the check depend on
            // adding the two velocities.
            particles.Float(kParticleVelocityX)[i] = float(int(i % 23) - 11) * 0.4F;
            particles.Float(kParticleVelocityZ)[i] = float(i % 7) * 0.3F;
            particles.Float(kParticleModuleVelocityY)[i] = float(i % 5) * 0.2F;
        }
        start.assign(kLimitParticles, ColorRGBA32(255, 200, 100, 255));
        moduleOut = start;
        plainOut = start;
        Run();
        Plain();
        for (size_t i = 0; i < kLimitParticles; ++i)
            if (moduleOut[i] != plainOut[i])
            {
                fprintf(stderr, "the colour module %s and the plain loop disagree at %zu\n",
                        bySpeed ? "by speed" : "over lifetime", i);
                abort();
            }
    }
    void Run()
    {
        if (bySpeed)
            speedModule.Update(particles, moduleOut.data());
        else
            module.Update(particles, moduleOut.data());
    }
    void Plain()
    {
        const Gradient& low = module.gradient.minGradient;
        const Gradient& high = module.gradient.maxGradient;
        const float* ages = particles.Float(kParticleAgePercent);
        const float* v[3] = {particles.Float(kParticleVelocityX), particles.Float(kParticleVelocityY),
                             particles.Float(kParticleVelocityZ)};
        const float* m[3] = {particles.Float(kParticleModuleVelocityX), particles.Float(kParticleModuleVelocityY),
                             particles.Float(kParticleModuleVelocityZ)};
        const uint32_t* seeds = particles.Seeds();
        // Needs the two ends of the range to differ. For 0.5 to 4 the scale is 1/3.5, and a speed
        // of 2.25 maps to 0.5.
        const float scale = 1.0F / (speedModule.range.y - speedModule.range.x);
        const float offset = -speedModule.range.x * scale;
        // The salt must be the one the chosen module uses, or the same seed gives another blend
        // factor.
        const uint32_t salt = bySpeed ? kParticleSaltColorBySpeed : kParticleSaltColorOverLifetime;
        for (size_t i = 0; i < kLimitParticles; ++i)
        {
            float t = ages[i] * 0.01F;
            if (bySpeed)
            {
                const float x = v[0][i] + m[0][i], y = v[1][i] + m[1][i], z = v[2][i] + m[2][i];
                t = std::sqrt(x * x + y * y + z * z) * scale + offset;
                t = t >= 0.0F ? (t < 1.0F ? t : 1.0F) : 0.0F;
            }
            const int f = int(ParticleRandomValue(seeds[i], salt) * 255.0F);
            const ColorRGBA32 a = low.Evaluate(t), b = high.Evaluate(t), c = start[i];
            ColorRGBA32 out;
            for (int k = 0; k < 4; ++k)
            {
                // Blends from a to b in 256ths, with 128 added to round. The factor stops at 255,
                // so b is not quite reached: from 0 to 255 at full factor gives 65153 >> 8 = 254.
                const int g = (int(a[k]) + (((int(b[k]) - int(a[k])) * f + 128) >> 8)) & 0xFF;
                const uint32_t p = uint32_t(c[k]) * uint32_t(g) + 128u;
                // Divides the product by 255 with rounding, without a division. For 200 and 254, p
                // is 50928, and (50928 + 198) >> 8 gives 199; 255 times 255 stays 255.
                out[k] = uint8_t((p + (p >> 8)) >> 8);
            }
            plainOut[i] = out;
        }
    }

    bool bySpeed;
    ColorModule module;
    ColorBySpeedModule speedModule;
    ParticleSystemParticles particles;
    std::vector<ColorRGBA32> start, moduleOut, plainOut;
};

ColourSetup& GetColourSetup()
{
    static ColourSetup setup(false);
    return setup;
}

ColourSetup& GetSpeedColourSetup()
{
    static ColourSetup setup(true);
    return setup;
}

// The module over every particle from the same start colours, or the plain loop.
void TimeColours(benchmark::State& run, ColourSetup& setup, bool plain)
{
    for (auto _ : run)
    {
        if (plain)
            setup.Plain();
        else
        {
            // The module multiplies into moduleOut in place, so without this reset the colours
            // would darken with each iteration. The copy counts towards the module's time. Plain()
            // needs none, as it reads start and writes plainOut.
            memcpy(static_cast<void*>(setup.moduleOut.data()), setup.start.data(),
                   kLimitParticles * sizeof(ColorRGBA32));
            setup.Run();
        }
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kLimitParticles));
}

void BM_ColourOverLifetimeTwoGradients(benchmark::State& run)
{
    TimeColours(run, GetColourSetup(), false);
}
BENCHMARK(BM_ColourOverLifetimeTwoGradients)->Unit(benchmark::kMillisecond);

void BM_ColourOverLifetimePlainLoop(benchmark::State& run)
{
    TimeColours(run, GetColourSetup(), true);
}
BENCHMARK(BM_ColourOverLifetimePlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK_COMPARE("BM_ColourOverLifetimeTwoGradients", "BM_ColourOverLifetimePlainLoop", "<=0.5");

void BM_ColourBySpeedTwoGradients(benchmark::State& run)
{
    TimeColours(run, GetSpeedColourSetup(), false);
}
BENCHMARK(BM_ColourBySpeedTwoGradients)->Unit(benchmark::kMillisecond);

void BM_ColourBySpeedPlainLoop(benchmark::State& run)
{
    TimeColours(run, GetSpeedColourSetup(), true);
}
BENCHMARK(BM_ColourBySpeedPlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK_COMPARE("BM_ColourBySpeedTwoGradients", "BM_ColourBySpeedPlainLoop", "<=0.5");
} // namespace
