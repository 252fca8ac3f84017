// The ribbon builder beside memcpy of the bytes it writes: a line of 10,000 points with rounded
// corners of 4 steps, facing a camera. Before timing it checks that the build writes exactly the
// vertex count it reserves, finite positions, and the same bytes each time.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Renderers/LineBuilder.h"

namespace
{
const size_t kLinePoints = 10000;

struct LineScene
{
    // Created here and given back through Release() in the destructor, so it lives exactly as long
    // as the scene.
    LineParameters* parameters = TAVLO_NEW(LineParameters, kMemRenderer)(kMemRenderer);
    std::vector<Vector3f> points;
    Matrix4x4f view;
    Matrix4x4f inverseView;
    size_t vertexCount = 0;

    LineScene()
    {
        parameters->numCornerVertices = 4;
        for (size_t i = 0; i < kLinePoints; ++i)
        {
            // Bounded waves in x (within 10) and y (within 4) with z rising steadily: the last
            // point, i = 9999, has z = 20 + 99.99 = 119.99.
            const float a = float(i) * 0.05F;
            points.push_back(Vector3f(std::cos(a) * 10.0F, std::sin(a * 0.7F) * 4.0F, 20.0F + float(i) * 0.01F));
        }
        view.SetIdentity();
        // Negating z puts the points, which all have z of 20 or more, at negative view z. Such a
        // matrix undoes itself, so the next line can reuse it as the inverse.
        view.Get(2, 2) = -1.0F;
        inverseView = view;
        // Must follow the corner setting above, because the count is worked out from these
        // parameters and sizes every output buffer.
        vertexCount = size_t(GetLineVertexCount(kLinePoints, *parameters));
    }
    ~LineScene() { parameters->Release(); }
    void Build(LineVertex* out) const
    {
        Build3DLine(out, *parameters, view, inverseView, points.data(), points.size());
    }
};

const LineScene& Scene()
{
    static LineScene s_Scene;
    return s_Scene;
}

bool CheckBuild()
{
    const LineScene& scene = Scene();
    // One vertex more than reserved: the last one is a guard that Build must leave alone.
    std::vector<LineVertex> first(scene.vertexCount + 1), second(scene.vertexCount + 1);
    // Only the first buffer gets this pattern, so a reserved vertex that Build skips can show up
    // as a difference in the final comparison.
    memset(static_cast<void*>(first.data()), 0x5A, sizeof(LineVertex) * first.size());
    LineVertex guard;
    memcpy(&guard, &first.back(), sizeof(guard));
    scene.Build(first.data());
    scene.Build(second.data());
    if (memcmp(&guard, &first.back(), sizeof(guard)) != 0)
        return false;
    for (size_t i = 0; i < scene.vertexCount; ++i)
        if (!std::isfinite(first[i].position.x) || !std::isfinite(first[i].position.y))
            return false;
    // Stops before the guard vertex, which holds the pattern in the first buffer only.
    return memcmp(first.data(), second.data(), sizeof(LineVertex) * scene.vertexCount) == 0;
}

void BM_LineBuild_Build3DLine(benchmark::State& state)
{
    if (!CheckBuild())
    {
        state.SkipWithError("the build does not write what it reserves");
        return;
    }
    const LineScene& scene = Scene();
    std::vector<LineVertex> out(scene.vertexCount);
    for (auto _ : state)
    {
        scene.Build(out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Counts output bytes, the same amount per iteration as the memcpy run, so the two rates
    // compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sizeof(LineVertex) * scene.vertexCount));
}

void BM_LineBuild_Memcpy(benchmark::State& state)
{
    const size_t bytes = sizeof(LineVertex) * Scene().vertexCount;
    // Filling both buffers here touches their memory before the timed loop starts.
    std::vector<uint8_t> source(bytes, 1), destination(bytes);
    for (auto _ : state)
    {
        memcpy(destination.data(), source.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
} // namespace

BENCHMARK(BM_LineBuild_Build3DLine);
BENCHMARK(BM_LineBuild_Memcpy);
BENCHMARK_COMPARE("BM_LineBuild_Build3DLine", "BM_LineBuild_Memcpy", ">=0.2");
