// The emitter shape placing and aiming 100,000 particles of a sphere, a circle and a cone, each
// beside a plain scalar loop of the same formulas through std::sin and std::cos (positions and
// directions agreeing within 1e-5 first).
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Player/RuntimeInitialize.h"

namespace
{
const size_t kParticles = 100000;
const float kTwoPi = 6.2831855F;

float Unit(Rand& r)
{
    return Rand::GetFloatFromInt(r.Get());
}

// The formulas written out for one particle: its offset p and its unit direction d.
void PlainSample(int type, Rand& r, float radius, float sinA, float cosA, float* p, float* d)
{
    if (type == kShapeSphere)
    {
        const float z = 1.0F - 2.0F * Unit(r);
        const float phi = (1.0F - Unit(r)) * kTwoPi;
        const float u = Unit(r);
        const float ring = std::sqrt(std::max(0.0F, 1.0F - z * z));
        const float rho = radius * std::cbrt(u * 0.005F + (1.0F - u));
        p[0] = ring * std::cos(phi) * rho;
        p[1] = ring * std::sin(phi) * rho;
        p[2] = z * rho;
        std::copy(p, p + 3, d);
    }
    else if (type == kShapeCircle)
    {
        const float theta = (1.0F - Unit(r)) * kTwoPi;
        const float u = Unit(r);
        const float rr = (1.0F - u) * radius + u * 0.005F;
        p[0] = rr * std::cos(theta);
        p[1] = rr * std::sin(theta);
        p[2] = 0.0F;
        std::copy(p, p + 3, d);
    }
    else
    {
        const float phi = (1.0F - Unit(r)) * kTwoPi;
        const float u = Unit(r);
        const float rho = std::sqrt(u * 0.005F + (1.0F - u));
        const float hx = rho * std::cos(phi), hy = rho * std::sin(phi);
        p[0] = radius * hx;
        p[1] = radius * hy;
        p[2] = 0.0F;
        d[0] = hx * sinA;
        d[1] = hy * sinA;
        d[2] = cosA;
    }
    const float squared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (squared > 0.00001F)
    {
        const float inv = 1.0F / std::sqrt(squared);
        for (int k = 0; k < 3; ++k)
            d[k] *= inv;
    }
    else
    {
        d[0] = 1.0F;
        d[1] = d[2] = 0.0F;
    }
}

struct ShapeSetup
{
    explicit ShapeSetup(int type)
    {
        shape.type = type;
        shape.radius = 2.0F;
        shape.angle = 25.0F;
        shape.random.SetSeed(12345);
        emitter.SetIdentity();
        if (!particles.array_reserve(kParticles) || !particles.array_resize(kParticles))
            abort();
        for (int c = 0; c < 6; ++c)
            plain[c].assign(kParticles, 0.0F);
        agree = Agree();
    }
    // Positions from zero and unit start velocities, as the main module leaves them.
    void Clear()
    {
        for (int c = 0; c < 3; ++c)
        {
            std::fill_n(particles.Float(kParticlePositionX + c), kParticles, 0.0F);
            std::fill_n(particles.Float(kParticleVelocityX + c), kParticles, c == 2 ? 1.0F : 0.0F);
        }
    }
    void Plain()
    {
        const float a = shape.angle / 360.0F * 2.0F * 3.14159265F;
        const float sinA = std::sin(a), cosA = std::cos(a);
        float p[3], d[3];
        for (size_t block = 0; block < kParticles; block += 4)
            for (size_t lane = 0; lane < 4 && block + lane < kParticles; ++lane)
            {
                PlainSample(shape.type, lanes.lanes[lane], shape.radius, sinA, cosA, p, d);
                const size_t i = block + lane;
                for (int k = 0; k < 3; ++k)
                {
                    plain[k][i] += p[k];
                    plain[3 + k][i] = d[k];
                }
            }
    }
    bool Agree()
    {
        Clear();
        lanes = shape.random;
        shape.Start(state, particles, emitter, 0, true);
        Plain();
        for (int c = 0; c < 3; ++c)
            for (size_t i = 0; i < kParticles; ++i)
                if (!(std::fabs(particles.Float(kParticlePositionX + c)[i] - plain[c][i]) <= 1e-5F) ||
                    !(std::fabs(particles.Float(kParticleVelocityX + c)[i] - plain[3 + c][i]) <= 1e-5F))
                    return false;
        return true;
    }

    ShapeModule shape;
    ParticleRandom4 lanes;
    ParticleSystemState state;
    ParticleSystemParticles particles;
    Matrix4x4f emitter;
    std::vector<float> plain[6];
    bool agree = false;
};

ShapeSetup& GetShape(int type)
{
    static ShapeSetup sphere(kShapeSphere), circle(kShapeCircle), cone(kShapeCone);
    return type == kShapeSphere ? sphere : type == kShapeCircle ? circle : cone;
}

void BM_ShapeSampling(benchmark::State& run)
{
    ShapeSetup& setup = GetShape(int(run.range(0)));
    if (!setup.agree)
        run.SkipWithError("the shape and the plain loop disagree");
    for (auto _ : run)
    {
        setup.shape.Start(setup.state, setup.particles, setup.emitter, 0, true);
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_ShapeSampling)->Arg(kShapeSphere)->Arg(kShapeCircle)->Arg(kShapeCone);

void BM_ShapeSampling_PlainLoop(benchmark::State& run)
{
    ShapeSetup& setup = GetShape(int(run.range(0)));
    for (auto _ : run)
    {
        setup.Plain();
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_ShapeSampling_PlainLoop)->Arg(kShapeSphere)->Arg(kShapeCircle)->Arg(kShapeCone);
} // namespace

int main(int argc, char** argv)
{
    RuntimeInitialize();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_ShapeSampling/0", "BM_ShapeSampling_PlainLoop/0", "<=0.5");
BENCHMARK_COMPARE("BM_ShapeSampling/10", "BM_ShapeSampling_PlainLoop/10", "<=0.5");
BENCHMARK_COMPARE("BM_ShapeSampling/4", "BM_ShapeSampling_PlainLoop/4", "<=0.5");
