// The exact vertex welder on 65,536 positions of which half repeat the other half (in shuffled order),
// with a 98,304-index list naming every vertex, beside meshoptimizer's remap generation doing the same
// job: the remap, the remapped index list and the compacted positions. Before timing, both must keep
// 32,768 positions and every index must name the same position in both outputs.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <vector>

#if HAVE_MESHOPTIMIZER
#include <meshoptimizer.h>
#endif

#include "Runtime/Meshes/WeldVertices.h"

namespace
{
// Times one in-place weld against meshoptimizer's three-call equivalent on the same input. A
// single static Scene is built on first use and only read afterwards, so each side copies or
// writes into buffers of its own. When the peer library is present, both benchmarks pass through
// Check before their loops, and a failed check ends the process before it can report a time. Each
// side keeps its buffers in one object that outlives the loop.
const size_t kPositions = 65536;
// 98,304 is 65,536 + 32,768, so the list names every vertex once and then the first half a second
// time.
const size_t kIndices = 98304;

// Ends the process, so callers need no return path after a failed condition.
[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "Weld: %s\n", what);
    std::abort();
}

struct Scene
{
    // The first half holds the random positions, the second half the same values in another order.
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;

    Scene()
    {
        // The fixed seed gives the same input on each run of one build.
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(-10.0F, 10.0F);
        for (size_t i = 0; i < kPositions / 2; ++i)
            positions.push_back(Vector3f(unit(random), unit(random), unit(random)));
        // The copy is taken before the insert below, because a vector must not be given its own
        // range to insert.
        std::vector<Vector3f> repeats(positions);
        std::shuffle(repeats.begin(), repeats.end(), random);
        positions.insert(positions.end(), repeats.begin(), repeats.end());
        // The remainder stays within 0 to 65,535, just what uint16_t holds: i = 65,535 gives
        // 65,535 and i = 65,536 starts again at 0.
        for (size_t i = 0; i < kIndices; ++i)
            indices.push_back(uint16_t(i % kPositions));
    }
};

const Scene& GetScene()
{
    static const Scene scene;
    return scene;
}

struct EngineWeld
{
    dynamic_array<Vector3f> positions{kMemTempAlloc};
    dynamic_array<uint16_t> indices{kMemTempAlloc};
    dynamic_array<uint16_t> remap{kMemTempAlloc};

    bool Run(const Scene& scene)
    {
        // The weld shrinks and renumbers these arrays in place, so they are refilled on each call;
        // without this the second iteration would weld already unique positions. The copying is
        // therefore part of the measured time.
        positions.assign(scene.positions.data(), scene.positions.data() + scene.positions.size());
        indices.assign(scene.indices.data(), scene.indices.data() + scene.indices.size());
        return WeldVertexArray(positions, indices, remap);
    }
};

#if HAVE_MESHOPTIMIZER
struct PeerWeld
{
    // The remap has one entry per input vertex, which is the size the library writes.
    std::vector<unsigned int> remap = std::vector<unsigned int>(kPositions);
    std::vector<uint16_t> indices = std::vector<uint16_t>(kIndices);
    // Sized for the worst case of no duplicates and not shrunk afterwards: only the first kept
    // entries hold the result, so the count is to be read from kept.
    std::vector<Vector3f> positions = std::vector<Vector3f>(kPositions);
    size_t kept = 0;

    void Run(const Scene& scene)
    {
        // This must come first, since both calls below read the remap it fills. The sources stay
        // untouched, so nothing needs refilling between runs.
        kept = meshopt_generateVertexRemap(remap.data(), scene.indices.data(), kIndices, scene.positions.data(),
                                           kPositions, sizeof(Vector3f));
        meshopt_remapIndexBuffer(indices.data(), scene.indices.data(), kIndices, remap.data());
        meshopt_remapVertexBuffer(positions.data(), scene.positions.data(), kPositions, sizeof(Vector3f), remap.data());
    }
};

void Check()
{
    // Set only at the very end, so the second benchmark skips the work once everything has passed.
    static bool checked = false;
    if (checked)
        return;
    const Scene& scene = GetScene();
    EngineWeld engine;
    PeerWeld peer;
    if (!engine.Run(scene))
        Fail("the welder merged nothing");
    peer.Run(scene);
    if (engine.positions.size() != kPositions / 2 || peer.kept != kPositions / 2)
        Fail("the welders kept other counts than the unique positions");
    // Tested before the loop, which reads kIndices entries of the engine's list.
    if (engine.indices.size() != kIndices)
        Fail("the welder changed the index count");
    for (size_t i = 0; i < kIndices; ++i)
    {
        // Positions are compared rather than index values, because the two welders may number the
        // kept vertices differently. Comparing with the source as well rules out both being wrong
        // in the same way.
        const Vector3f& a = engine.positions[engine.indices[i]];
        const Vector3f& b = peer.positions[peer.indices[i]];
        const Vector3f& source = scene.positions[scene.indices[i]];
        if (!(a == b) || !(a == source))
            Fail("an index names another position after welding");
    }
    checked = true;
}
#endif

void BM_WeldVertexArray(benchmark::State& state)
{
#if HAVE_MESHOPTIMIZER
    // Without the peer library there is no Check, and this benchmark runs without comparing its
    // output.
    Check();
#endif
    const Scene& scene = GetScene();
    EngineWeld weld;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(weld.Run(scene));
        benchmark::ClobberMemory();
    }
    // Counts input positions, 65,536 per iteration, not the indices or the vertices kept.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPositions));
}
BENCHMARK(BM_WeldVertexArray)->Unit(benchmark::kMicrosecond);

#if HAVE_MESHOPTIMIZER
void BM_MeshoptGenerateVertexRemap(benchmark::State& state)
{
    Check();
    const Scene& scene = GetScene();
    PeerWeld weld;
    for (auto _ : state)
    {
        weld.Run(scene);
        benchmark::DoNotOptimize(weld.positions.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kPositions));
}
BENCHMARK(BM_MeshoptGenerateVertexRemap)->Unit(benchmark::kMicrosecond);

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_WeldVertexArray", "BM_MeshoptGenerateVertexRemap", "<=1");
#endif
} // namespace
