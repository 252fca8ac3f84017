// SampleReflectionProbes for 10^4 renderer bounds over 64 cube probes, beside the same choice made
// by collecting the candidates into a std::vector and ordering them with std::sort. The boxes are
// sized so that no two influences are near-equal, which keeps the order a strict one for std::sort.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/ReflectionProbesContext.h"

namespace
{
const size_t kRenderers = 10000;
const int kProbeSide = 8; // 8 x 8 probes

struct SamplingScene
{
    ReflectionProbesContext context{kMemDefault};
    std::vector<AABB> renderers;

    SamplingScene()
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> jitter(-0.4F, 0.4F), size(0.3F, 2.0F);
        for (int z = 0; z < kProbeSide; ++z)
            for (int x = 0; x < kProbeSide; ++x)
            {
                const Vector3f centre(float(x) * 4.0F + jitter(random), 0.0F, float(z) * 4.0F + jitter(random));
                const float half = 2.5F + float(context.probeBounds.size()) * 0.013F;
                context.probeBounds.push_back(AABB(centre, Vector3f(half, 3.0F, half)));
                ReflectionProbeCubeInfo info;
                info.texture.m_ID = uint32_t(context.cubeInfos.size() + 1);
                info.decodeValues = Vector4f(1.0F, 1.0F, 0.0F, 0.0F);
                info.position = centre;
                info.boxProjection = (x + z) % 3 == 0 ? 1.0F : 0.0F;
                info.importance = (x * 7 + z) % 5 == 0 ? 2 : 1;
                context.cubeInfos.push_back(info);
            }
        context.defaultSample.Invalidate();
        renderers.reserve(kRenderers);
        std::uniform_real_distribution<float> spread(-2.0F, float(kProbeSide) * 4.0F + 2.0F);
        for (size_t i = 0; i < kRenderers; ++i)
            renderers.push_back(AABB(Vector3f(spread(random), jitter(random), spread(random)),
                                     Vector3f(size(random), size(random), size(random))));
    }
};

// The peer: the same candidates, in a std::vector ordered by std::sort, composed alike.
void SampleWithStdSort(const ReflectionProbesContext& context, const AABB& bounds, int usage, ReflectionSample& result)
{
    std::vector<RuntimeReflectionProbeBlendInfo> candidates;
    for (size_t j = 0; j < context.probeBounds.size(); ++j)
    {
        const float influence = CalculateProbeInfluence(bounds, context.probeBounds[j]);
        if (influence > 0.0F)
            candidates.push_back(RuntimeReflectionProbeBlendInfo{j, influence, context.cubeInfos[j].importance});
    }
    std::sort(candidates.begin(), candidates.end(), CompareReflectionProbes{context, bounds.m_Center});
    ComposeReflectionSample(context, bounds, usage, candidates.data(), candidates.size(), result);
}

const SamplingScene& GetSamplingScene()
{
    static const SamplingScene scene;
    static const bool checked = []
    {
        // Agreement before timing: every renderer's sample equal byte for byte.
        ReflectionSample engine, peer;
        for (const AABB& bounds : scene.renderers)
        {
            SampleReflectionProbes(scene.context, bounds, -1, 0, 1, engine);
            SampleWithStdSort(scene.context, bounds, 1, peer);
            if (engine != peer)
            {
                fprintf(stderr, "SampleReflectionProbes and the std::sort choice disagree\n");
                abort();
            }
        }
        return true;
    }();
    (void)checked;
    return scene;
}

void BM_SampleReflectionProbes(benchmark::State& state)
{
    const SamplingScene& scene = GetSamplingScene();
    ReflectionSample sample;
    for (auto _ : state)
        for (const AABB& bounds : scene.renderers)
        {
            SampleReflectionProbes(scene.context, bounds, -1, 0, 1, sample);
            benchmark::DoNotOptimize(sample);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRenderers));
}
BENCHMARK(BM_SampleReflectionProbes);

void BM_StdSortChoice(benchmark::State& state)
{
    const SamplingScene& scene = GetSamplingScene();
    ReflectionSample sample;
    for (auto _ : state)
        for (const AABB& bounds : scene.renderers)
        {
            SampleWithStdSort(scene.context, bounds, 1, sample);
            benchmark::DoNotOptimize(sample);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kRenderers));
}
BENCHMARK(BM_StdSortChoice);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_SampleReflectionProbes", "BM_StdSortChoice", "<=1");
