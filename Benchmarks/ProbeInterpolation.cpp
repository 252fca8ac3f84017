// Probe interpolation: 100,000 positions over 10,000 probes, once along a path (each query starting
// from the previous answer's cell, as a moving renderer does) and once at random, walked through
// the engine's baked cells beside the tetrahedralizer's own hinted point location with barycentric
// weights. The two answers are compared for every position before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#if HAVE_PROBE_CELLS
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "Runtime/Lighting/LightProbes.h"
#include "Tests/Support/LightProbeCells.h"

namespace
{
constexpr int kProbes = 10000;
constexpr int kQueries = 100000;

struct ProbeField
{
    std::vector<Vector3f> positions;
    LightProbes::LightProbeData data;
    LightProbeContext context;
    std::vector<Vector3f> path;   // a smooth walk through the inside of the field
    std::vector<Vector3f> random; // anywhere inside

    ProbeField()
    {
        // With a fixed seed, the probes and both query lists are the same on each run.
        std::mt19937 generator(77);
        std::uniform_real_distribution<float> coordinate(-50.0F, 50.0F);
        for (int i = 0; i < kProbes; ++i)
            positions.emplace_back(coordinate(generator), coordinate(generator), coordinate(generator));
        // The cells come first because the context is made from them.
        data = MakeLightProbeCells(positions);
        context = MakeLightProbeCellsContext(data);
        // Probes fill a cube of ±50 and queries stay within ±40. The margin of 10 units keeps
        // queries away from the ragged outer edge of the probe set, where a point may lie in no
        // cell.
        std::uniform_real_distribution<float> inside(-40.0F, 40.0F);
        for (int i = 0; i < kQueries; ++i)
        {
            // s goes once around the circle, from 0 to just under 2 pi. At i = 25000 it is pi / 2,
            // which gives the point (-40, -40, 21.6). Neighbouring points are less than 0.02 units
            // apart, so the next query is mostly in the same cell or one close by.
            const float s = float(i) / kQueries * 6.2831853F;
            path.emplace_back(40.0F * std::sin(3 * s), 40.0F * std::cos(2 * s), 40.0F * std::sin(5 * s + 1));
            random.emplace_back(inside(generator), inside(generator), inside(generator));
        }
    }
};

const ProbeField& GetField()
{
    // Built once, on first use, and shared read-only by the check and both benchmarks, so the cost
    // of building it stays out of the timed loops.
    static const ProbeField field;
    return field;
}

const std::vector<Vector3f>& Queries(const ProbeField& field, int64_t which)
{
    // The benchmark argument picks the list: 0 is the path, any other value the random points.
    return which == 0 ? field.path : field.random;
}

// Both answers name the same probes with the same weights (within 1e-4) at every query.
bool AnswersAgree(const ProbeField& field, const std::vector<Vector3f>& queries)
{
    ReferenceProbeLocator reference(field.positions);
    // Carried from query to query: each call starts from the cell left here and leaves the cell of
    // its own answer.
    int hint = 0;
    for (const Vector3f& point : queries)
    {
        std::array<int, 4> probes;
        std::array<double, 4> expected;
        if (!reference.Locate(point, probes, expected))
            return false;
        Vector4f weights;
        float t = 0.0F;
        GetLightProbeInterpolationWeights(field.context, point, hint, weights, t);
        // Read only after the call, when hint names the cell that the weights belong to. x, y, z
        // and w go with its indices 0 to 3.
        const LightProbeTetrahedron& cell = field.data.tetrahedra[size_t(hint)];
        // Keyed by probe, since the two sides may list the corners of the same cell in a different
        // order.
        std::map<int, double> ours;
        const float w[4] = {weights.x, weights.y, weights.z, weights.w};
        for (int k = 0; k < 4; ++k)
            ours[cell.indices[k]] += w[k];
        for (int k = 0; k < 4; ++k)
        {
            const auto found = ours.find(probes[size_t(k)]);
            // A probe that the engine's cell lacks counts as weight 0. On a face shared by two
            // cells, the sides may pick different neighbours and still agree, as the corner
            // opposite the face weighs nothing there.
            const double value = found == ours.end() ? 0.0 : found->second;
            // Written as a negated <= so that a NaN weight fails as well; a plain > would let it
            // pass.
            if (!(std::fabs(value - expected[size_t(k)]) <= 1e-4))
                return false;
        }
    }
    return true;
}

void BM_ProbeInterpolation_Engine(benchmark::State& state)
{
    const ProbeField& field = GetField();
    const std::vector<Vector3f>& queries = Queries(field, state.range(0));
    if (!AnswersAgree(field, queries))
        return state.SkipWithError("the walk's cells or weights differ from the tetrahedralizer's");
    for (auto _ : state)
    {
        // Reset for each iteration, so each one repeats the same walk from cell 0.
        int hint = 0;
        float sum = 0.0F;
        for (const Vector3f& point : queries)
        {
            Vector4f weights;
            float t = 0.0F;
            GetLightProbeInterpolationWeights(field.context, point, hint, weights, t);
            // Summing one weight per query keeps the results in use, so the calls can't be dropped
            // as dead code.
            sum += weights.x;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}
BENCHMARK(BM_ProbeInterpolation_Engine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ProbeInterpolation_CGAL(benchmark::State& state)
{
    const ProbeField& field = GetField();
    const std::vector<Vector3f>& queries = Queries(field, state.range(0));
    // Built before the loop, so only the point location is timed and not the triangulation.
    ReferenceProbeLocator reference(field.positions);
    for (auto _ : state)
    {
        double sum = 0.0;
        for (const Vector3f& point : queries)
        {
            std::array<int, 4> probes;
            std::array<double, 4> weights;
            reference.Locate(point, probes, weights);
            sum += weights[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}
BENCHMARK(BM_ProbeInterpolation_CGAL)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace

// The suffixes are the argument values: /0 is the path, /1 the random points.
BENCHMARK_COMPARE("BM_ProbeInterpolation_Engine/0", "BM_ProbeInterpolation_CGAL/0", "<=1.0");
BENCHMARK_COMPARE("BM_ProbeInterpolation_Engine/1", "BM_ProbeInterpolation_CGAL/1", "<=1.0");
#else
namespace
{
// Keeps the benchmark's name registered in a build without the peer, so the run reports why it was
// skipped.
void BM_ProbeInterpolation_Engine(benchmark::State& state)
{
    state.SkipWithError("built without CGAL (libcgal-dev), the peer the answer is checked against");
}
BENCHMARK(BM_ProbeInterpolation_Engine);
} // namespace
#endif
