// The per-camera LOD selection of 10,000 groups of four LODs with fade bands (CalculateLODMasks)
// beside a glm loop that does the distance and the threshold search alone. The engine's selection
// must show, for every group, the LOD the plain search finds before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/ObjectModelStartup.h"

#include <cmath>
#include <random>
#include <vector>

#include <glm/glm.hpp>

#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/LODGroupManager.h"

namespace
{
const size_t kGroups = 10000;
const float kHeights[4] = {0.6F, 0.3F, 0.15F, 0.05F};

struct LODScene
{
    LODGroupManager manager{kMemRenderer};
    LODParameters parameters;
    std::vector<glm::vec3> positions;
    std::vector<float> sizes;
    std::vector<uint8_t> masks;
    std::vector<float> fades;
    float scale = 0.0F;

    LODScene()
    {
        RegisterAndNumberAllClasses();
        std::mt19937 random(11);
        std::uniform_real_distribution<float> coordinate(-400.0F, 400.0F), size(0.5F, 8.0F);
        std::vector<LODGroup::LOD> lods(4);
        for (int i = 0; i < 4; ++i)
        {
            lods[size_t(i)].screenRelativeHeight = kHeights[i];
            lods[size_t(i)].fadeTransitionWidth = 0.2F;
        }
        LODGroup* group =
            static_cast<LODGroup*>(Object::Produce(TypeOf<LODGroup>(), 0, kMemBaseObject, kCreateObjectDefault));
        group->SetLODArray(lods);
        group->SetFadeMode(LODGroup::kFadeCrossFade);
        for (size_t g = 0; g < kGroups; ++g)
        {
            const glm::vec3 p(coordinate(random), coordinate(random) * 0.1F, coordinate(random));
            positions.push_back(p);
            sizes.push_back(size(random));
            manager.AddLODGroup(*group, Vector3f(p.x, p.y, p.z), sizes.back());
        }
        parameters.cameraPosition = Vector3f(0, 2, 0);
        parameters.fieldOfView = 60.0F;
        scale = float(2.0 * std::tan(double(parameters.fieldOfView) / 360.0 * 2.0 * M_PI * 0.5));
        masks.resize(kGroups + 1);
        fades.resize(kGroups + 1);
    }
};

LODScene& GetLODScene()
{
    static LODScene s_Scene;
    return s_Scene;
}

// The bit of the first LOD whose threshold the distance stays below; 0 beyond the last.
uint8_t PlainSearch(const LODScene& s, size_t g)
{
    const glm::vec3 camera(s.parameters.cameraPosition.x, s.parameters.cameraPosition.y, s.parameters.cameraPosition.z);
    const float d = glm::length(s.positions[g] - camera) * s.scale;
    for (int i = 0; i < 4; ++i)
        if (d < s.sizes[g] / kHeights[i])
            return uint8_t(1u << i);
    return 0;
}

void BM_CalculateLODMasks(benchmark::State& state)
{
    LODScene& s = GetLODScene();
    s.manager.CalculateLODMasks(s.parameters, 0.0F, s.masks.data(), s.fades.data());
    for (size_t g = 0; g < kGroups; ++g)
    {
        const uint8_t mask = s.masks[g + 1];
        // Inside a fade band the next LOD shows too; the lower bit is the searched one.
        if (uint8_t(mask & (0u - mask)) != PlainSearch(s, g))
        {
            state.SkipWithError("CalculateLODMasks disagrees with the plain threshold search");
            return;
        }
    }
    for (auto _ : state)
    {
        s.manager.CalculateLODMasks(s.parameters, 0.0F, s.masks.data(), s.fades.data());
        benchmark::DoNotOptimize(s.masks.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kGroups));
}
BENCHMARK(BM_CalculateLODMasks);

void BM_GlmThresholdSearch(benchmark::State& state)
{
    LODScene& s = GetLODScene();
    for (auto _ : state)
    {
        for (size_t g = 0; g < kGroups; ++g)
            s.masks[g + 1] = PlainSearch(s, g);
        benchmark::DoNotOptimize(s.masks.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kGroups));
}
BENCHMARK(BM_GlmThresholdSearch);

BENCHMARK_COMPARE("BM_CalculateLODMasks", "BM_GlmThresholdSearch", ">=0.7");
} // namespace
