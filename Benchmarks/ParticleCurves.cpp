// A three-key size curve evaluated at the ages of 1,000,000 particles: through a min-max curve that
// holds it as two cubics, beside the same min-max curve answering by the animation curve's own key
// search. Both sides' values are checked to agree within 1e-5 before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Particles/MinMaxCurve.h"

namespace
{
constexpr size_t kParticles = 1000000;

struct Setup
{
    MinMaxCurve cubic, searched;
    std::vector<float> ages, out;

    Setup()
    {
        AnimationCurve::Keyframe keys[3] = {AnimationCurve::Keyframe(0.0F, 0.2F), AnimationCurve::Keyframe(0.4F, 1.5F),
                                            AnimationCurve::Keyframe(1.0F, 0.0F)};
        keys[0].outSlope = 4.0F;
        keys[1].inSlope = keys[1].outSlope = 0.5F;
        keys[2].inSlope = -3.0F;
        for (MinMaxCurve* curve : {&cubic, &searched})
        {
            curve->minMaxState = kMMCCurve;
            curve->scalar = 2.0F;
            curve->maxCurve.Assign(keys, keys + 3);
        }
        cubic.RebuildOptimizedCurves();
        std::mt19937 random(5);
        std::uniform_real_distribution<float> age(0.0F, 1.0F);
        ages.resize(kParticles);
        for (float& a : ages)
            a = age(random);
        out.resize(kParticles);
    }
    // As a module's update does: all of a job's ages in one call, the mode chosen once.
    static void Evaluate(const MinMaxCurve& curve, const std::vector<float>& ages, std::vector<float>& out)
    {
        curve.EvaluateMany(ages.data(), nullptr, out.data(), kParticles);
    }
    bool Agree()
    {
        if (!cubic.IsOptimized() || searched.IsOptimized())
            return false;
        std::vector<float> other(kParticles);
        Evaluate(cubic, ages, out);
        Evaluate(searched, ages, other);
        for (size_t i = 0; i < kParticles; ++i)
            if (std::fabs(out[i] - other[i]) > 1e-5F)
                return false;
        return true;
    }
};

void BM_SizeCurve_Cubics(benchmark::State& state)
{
    Setup setup;
    if (!setup.Agree())
        state.SkipWithError("the cubics and the key search disagree");
    for (auto _ : state)
    {
        Setup::Evaluate(setup.cubic, setup.ages, setup.out);
        benchmark::DoNotOptimize(setup.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_SizeCurve_Cubics)->Unit(benchmark::kMillisecond);

void BM_SizeCurve_KeySearch(benchmark::State& state)
{
    Setup setup;
    for (auto _ : state)
    {
        Setup::Evaluate(setup.searched, setup.ages, setup.out);
        benchmark::DoNotOptimize(setup.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_SizeCurve_KeySearch)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_SizeCurve_Cubics", "BM_SizeCurve_KeySearch", "<=0.3");
