// IRaycast::IntersectAny over 10^4 boxes beside a plain scalar loop doing the same test. Neither
// finds an overlap, so both walk every box: the worst case of the batched overlap queries.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "Runtime/Core/Modules/Interfaces/IRaycast.h"

namespace
{
const size_t kBoxes = 10000;

struct Scene
{
    math::floatNx3 centers;
    math::floatNx3 extents;
    std::vector<AABB> boxes;

    Scene()
    {
        std::mt19937 random(3);
        std::uniform_real_distribution<float> position(-100, 100), size(0.1F, 1);
        for (int lane = 0; lane < 4; ++lane)
        {
            // The queries sit above every box.
            centers.x[lane] = position(random);
            centers.y[lane] = 500 + float(lane);
            centers.z[lane] = position(random);
            extents.x[lane] = extents.y[lane] = extents.z[lane] = size(random);
        }
        boxes.resize(kBoxes);
        for (AABB& box : boxes)
            box = AABB(Vector3f(position(random), position(random), position(random)),
                       Vector3f(size(random), size(random), size(random)));
    }
};

bool ScalarIntersectAny(const math::floatNx3& c, const math::floatNx3& e, const AABB* boxes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        for (int lane = 0; lane < 4; ++lane)
            if (std::fabs(c.x[lane] - boxes[i].m_Center.x) <= e.x[lane] + boxes[i].m_Extent.x &&
                std::fabs(c.y[lane] - boxes[i].m_Center.y) <= e.y[lane] + boxes[i].m_Extent.y &&
                std::fabs(c.z[lane] - boxes[i].m_Center.z) <= e.z[lane] + boxes[i].m_Extent.z)
                return true;
    return false;
}

const Scene& GetScene()
{
    static const Scene scene;
    static const bool checked = []
    {
        // Agreement before timing: both miss here, and both find the box placed on a query.
        std::vector<AABB> hit(scene.boxes);
        hit.back() = AABB(Vector3f(scene.centers.x[2], scene.centers.y[2], scene.centers.z[2]), Vector3f(1, 1, 1));
        if (IRaycast::IntersectAny(scene.centers, scene.extents, scene.boxes.data(), kBoxes) !=
                ScalarIntersectAny(scene.centers, scene.extents, scene.boxes.data(), kBoxes) ||
            !IRaycast::IntersectAny(scene.centers, scene.extents, hit.data(), kBoxes) ||
            !ScalarIntersectAny(scene.centers, scene.extents, hit.data(), kBoxes))
        {
            fprintf(stderr, "IntersectAny and the scalar loop disagree\n");
            abort();
        }
        return true;
    }();
    (void)checked;
    return scene;
}

void BM_IntersectAny(benchmark::State& state)
{
    const Scene& scene = GetScene();
    for (auto _ : state)
        benchmark::DoNotOptimize(IRaycast::IntersectAny(scene.centers, scene.extents, scene.boxes.data(), kBoxes));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBoxes));
}
BENCHMARK(BM_IntersectAny);

void BM_ScalarLoop(benchmark::State& state)
{
    const Scene& scene = GetScene();
    for (auto _ : state)
        benchmark::DoNotOptimize(ScalarIntersectAny(scene.centers, scene.extents, scene.boxes.data(), kBoxes));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBoxes));
}
BENCHMARK(BM_ScalarLoop);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_IntersectAny", "BM_ScalarLoop", "<=1.0");
