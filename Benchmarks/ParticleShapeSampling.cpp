// The emitter shape placing and aiming 100,000 particles of each primitive kind, each beside a plain
// scalar loop of the same formulas through std::sin and std::cos (positions and directions agreeing
// within 1e-5 first).
#include <benchmark/benchmark.h>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Core/Math/Random/rand.h"
#include "Runtime/Particles/Modules/ShapeModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

namespace
{
const size_t kParticles = 100000;
const float kTwoPi = 6.2831855F;

float Unit(Rand& r)
{
    // Each call steps the generator once, so the number and order of draws per particle matter:
    // one draw more or fewer would shift every later particle of the same lane away from the
    // module's result.
    return Rand::GetFloatFromInt(r.Get());
}

// A point of the unit disc (or its rim) as the cones draw it.
void PlainDisc(Rand& r, bool rim, float& x, float& y)
{
    // A rim point takes one draw and an inner point two, so the rim branch has to return before
    // the second draw.
    const float phi = (1.0F - Unit(r)) * kTwoPi;
    x = std::cos(phi), y = std::sin(phi);
    if (rim)
    {
        const float squared = x * x + y * y;
        const float length = std::sqrt(squared);
        x = squared > 0.00001F ? x / length : 0.0F;
        y = squared > 0.00001F ? y / length : 0.0F;
        return;
    }
    const float u = Unit(r);
    // The square root spreads points evenly by area, and the 0.005 keeps them off the centre: u of
    // 0 gives the rim, u of 1 gives sqrt(0.005), about 0.07 of the radius.
    const float rho = std::sqrt(u * 0.005F + (1.0F - u));
    x *= rho, y *= rho;
}

// The formulas written out for one particle: its offset p and its unit direction d.
void PlainSample(const ShapeModule& shape, Rand& r, float sinA, float cosA, float arcRad, float* p, float* d)
{
    const int type = shape.type;
    const float radius = shape.radius;
    switch (type)
    {
    case kShapeSphere:
    case kShapeSphereSurface:
    case kShapeHemisphere:
    case kShapeHemisphereSurface:
    {
        // An even z between -1 and 1 gives an even spread over the sphere: u of 0.25 gives z 0.5
        // and a ring radius of about 0.866. The max further down keeps rounding from passing a
        // negative number to sqrt.
        const float z = 1.0F - 2.0F * Unit(r);
        const float phi = (1.0F - Unit(r)) * kTwoPi;
        float rho = radius;
        if (type == kShapeSphere || type == kShapeHemisphere)
        {
            const float u = Unit(r);
            // The cube root evens the density by volume. With u of 1 it is about 0.171, so a
            // sphere of radius 2 has no points closer than about 0.34 to its centre.
            rho = radius * std::cbrt(u * 0.005F + (1.0F - u));
        }
        const float ring = std::sqrt(std::max(0.0F, 1.0F - z * z));
        p[0] = ring * std::cos(phi) * rho;
        p[1] = ring * std::sin(phi) * rho;
        p[2] = z * rho;
        // Hemispheres fold the lower half up instead of drawing again, so they use as many draws
        // as the matching sphere. The fold comes before the copy into d, which must point the same
        // way as the offset.
        if (type == kShapeHemisphere || type == kShapeHemisphereSurface)
            p[2] = std::fabs(p[2]);
        std::copy(p, p + 3, d);
        break;
    }
    case kShapeCircle:
    case kShapeCircleRim:
    {
        const float theta = (1.0F - Unit(r)) * arcRad;
        float rr = radius;
        if (type == kShapeCircle)
        {
            const float u = Unit(r);
            // Unlike PlainDisc, the radius here is linear in u, so points crowd towards the
            // centre: with radius 2, u of 0.5 gives 1.0025. The circle kinds are also the only
            // ones that use the arc; the cones always go full circle.
            rr = (1.0F - u) * radius + u * 0.005F;
        }
        p[0] = rr * std::cos(theta);
        p[1] = rr * std::sin(theta);
        p[2] = 0.0F;
        std::copy(p, p + 3, d);
        break;
    }
    case kShapeCone:
    case kShapeConeRim:
    {
        float hx, hy;
        PlainDisc(r, type == kShapeConeRim, hx, hy);
        p[0] = radius * hx;
        p[1] = radius * hy;
        p[2] = 0.0F;
        // The tilt grows with the distance from the axis: a point on the rim leaves at the full
        // angle of 25 degrees, one at half the radius at about 13, and one near the centre almost
        // straight. Inner points give a d shorter than 1, which the end of the function
        // normalises.
        d[0] = hx * sinA;
        d[1] = hy * sinA;
        d[2] = cosA;
        break;
    }
    case kShapeConeVolume:
    case kShapeConeSurface:
    {
        float ex, ey;
        PlainDisc(r, type == kShapeConeSurface, ex, ey);
        d[0] = sinA * ex;
        d[1] = sinA * ey;
        d[2] = cosA;
        // The distance along the cone is measured on the unit direction, so d has to be divided by
        // its length here already, ahead of the common normalising step below.
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        const float along = Unit(r) * shape.length;
        p[0] = radius * ex + d[0] / length * along;
        p[1] = radius * ey + d[1] / length * along;
        p[2] = d[2] / length * along;
        break;
    }
    case kShapeBox:
    case kShapeBoxSurface:
    case kShapeBoxEdges:
    {
        const float half[3] = {0.5F * shape.boxX, 0.5F * shape.boxY, 0.5F * shape.boxZ};
        for (int k = 0; k < 3; ++k)
        {
            const float u = Unit(r);
            p[k] = half[k] * (1.0F - u) - half[k] * u;
        }
        if (type != kShapeBox)
        {
            const uint32_t axis = r.Get() % 3U;
            // A surface point has the chosen axis pushed out to a face, while an edge point has
            // the two other axes pushed out. With axis 1 the surface kind sets y to plus or minus
            // 1, and the edge kind sets x to plus or minus 0.5 and z to plus or minus 1.5.
            // copysign keeps the side that was drawn.
            for (uint32_t k = 0; k < 3; ++k)
                if ((k == axis) == (type == kShapeBoxSurface))
                    p[k] = std::copysign(half[k], p[k]);
        }
        d[0] = d[1] = 0.0F;
        d[2] = 1.0F;
        break;
    }
    default: // the line
    {
        const float u = Unit(r);
        p[0] = radius * (1.0F - u) - radius * u;
        p[1] = p[2] = 0.0F;
        d[0] = d[2] = 0.0F;
        d[1] = 1.0F;
        break;
    }
    }
    // Directions too short to normalise fall back to +x. The shortest offset of the circle, 0.005,
    // squares to 0.000025 and still passes the threshold.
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

// One shape kind with the module's particles and the plain loop's results side by side. The
// constructor runs the comparison once and keeps the answer in agree, so the benchmarks can share
// a setup without checking again.
struct ShapeSetup
{
    explicit ShapeSetup(int type)
    {
        shape.type = type;
        shape.radius = 2.0F;
        shape.angle = 25.0F;
        shape.arc = 300.0F;
        shape.length = 3.0F;
        shape.boxX = 1.0F;
        shape.boxY = 2.0F;
        shape.boxZ = 3.0F;
        shape.random.SetSeed(12345);
        emitter.SetIdentity();
        if (!particles.array_reserve(kParticles) || !particles.array_resize(kParticles))
            abort();
        for (int c = 0; c < 6; ++c)
            plain[c].assign(kParticles, 0.0F);
        // This comes last because Agree needs the shape's settings, its seed, the sized particle
        // arrays and the zeroed plain arrays.
        agree = Agree();
    }
    // Positions from zero and unit start velocities, as the main module leaves them.
    void Clear()
    {
        for (int c = 0; c < 3; ++c)
        {
            std::fill_n(particles.Float(kParticlePositionX + c), kParticles, 0.0F);
            // The start velocity is (0, 0, 1), of length 1, so Agree can compare the resulting
            // velocity directly with the unit direction in d.
            std::fill_n(particles.Float(kParticleVelocityX + c), kParticles, c == 2 ? 1.0F : 0.0F);
        }
    }
    void Plain()
    {
        const float a = shape.angle / 360.0F * 2.0F * 3.14159265F;
        const float sinA = std::sin(a), cosA = std::cos(a);
        const float arcRad = shape.arc / 360.0F * 2.0F * 3.14159265F;
        float p[3], d[3];
        // Particle i draws from lane i % 4, so particle 6 is the second one of lane 2. The lane
        // loop's second condition covers a count that is not a multiple of four.
        for (size_t block = 0; block < kParticles; block += 4)
            for (size_t lane = 0; lane < 4 && block + lane < kParticles; ++lane)
            {
                PlainSample(shape, lanes.lanes[lane], sinA, cosA, arcRad, p, d);
                const size_t i = block + lane;
                for (int k = 0; k < 3; ++k)
                {
                    // Offsets add up while directions are overwritten. Repeated timed calls
                    // therefore keep adding to the positions, which nothing compares after the
                    // constructor.
                    plain[k][i] += p[k];
                    plain[3 + k][i] = d[k];
                }
            }
    }
    bool Agree()
    {
        Clear();
        // The generators are copied before Start runs, so that Plain begins from the same state;
        // copied afterwards, they would already have moved on.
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
    // Entries 0 to 2 hold the positions by axis and 3 to 5 the directions.
    std::vector<float> plain[6];
    bool agree = false;
};

// Made on first use: only the kinds a run times take their memory.
ShapeSetup& GetShape(int type)
{
    // Indexed directly by kind, so a kind passed in must lie between 0 and kShapeBoxEdges.
    static std::unique_ptr<ShapeSetup> setups[kShapeBoxEdges + 1];
    if (!setups[type])
        setups[type] = std::make_unique<ShapeSetup>(type);
    return *setups[type];
}

// Every primitive kind (the mesh kinds, 6, 13 and 14, have a program of their own).
void PrimitiveKinds(benchmark::internal::Benchmark* b)
{
    // The argument becomes part of the run's name, as in BM_ShapeSampling/7, and the comparisons
    // at the end of the file use those names: a kind added or removed here needs the same change
    // there.
    for (int type : {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 15, 16})
        b->Arg(type);
}

void BM_ShapeSampling(benchmark::State& run)
{
    ShapeSetup& setup = GetShape(int(run.range(0)));
    if (!setup.agree)
        run.SkipWithError("the shape and the plain loop disagree");
    for (auto _ : run)
    {
        setup.shape.Start(setup.state, setup.particles, setup.emitter, 0, true);
        // Makes the compiler treat the particle arrays as read, so it cannot drop the stores of an
        // iteration.
        benchmark::ClobberMemory();
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_ShapeSampling)->Apply(PrimitiveKinds);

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
BENCHMARK(BM_ShapeSampling_PlainLoop)->Apply(PrimitiveKinds);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_ShapeSampling/0", "BM_ShapeSampling_PlainLoop/0", "<=0.5");
BENCHMARK_COMPARE("BM_ShapeSampling/1", "BM_ShapeSampling_PlainLoop/1", "<=0.5");
BENCHMARK_COMPARE("BM_ShapeSampling/2", "BM_ShapeSampling_PlainLoop/2", "<=0.5");
BENCHMARK_COMPARE("BM_ShapeSampling/3", "BM_ShapeSampling_PlainLoop/3", "<=0.5");
BENCHMARK_COMPARE("BM_ShapeSampling/4", "BM_ShapeSampling_PlainLoop/4", "<=0.5");
BENCHMARK_COMPARE("BM_ShapeSampling/5", "BM_ShapeSampling_PlainLoop/5", "<=0.5");
BENCHMARK_COMPARE("BM_ShapeSampling/7", "BM_ShapeSampling_PlainLoop/7", "<=0.5");
BENCHMARK_COMPARE("BM_ShapeSampling/8", "BM_ShapeSampling_PlainLoop/8", "<=0.5");
BENCHMARK_COMPARE("BM_ShapeSampling/9", "BM_ShapeSampling_PlainLoop/9", "<=0.5");
BENCHMARK_COMPARE("BM_ShapeSampling/10", "BM_ShapeSampling_PlainLoop/10", "<=0.5");
BENCHMARK_COMPARE("BM_ShapeSampling/11", "BM_ShapeSampling_PlainLoop/11", "<=0.5");
BENCHMARK_COMPARE("BM_ShapeSampling/12", "BM_ShapeSampling_PlainLoop/12", "<=0.5");
BENCHMARK_COMPARE("BM_ShapeSampling/15", "BM_ShapeSampling_PlainLoop/15", "<=0.5");
BENCHMARK_COMPARE("BM_ShapeSampling/16", "BM_ShapeSampling_PlainLoop/16", "<=0.5");
