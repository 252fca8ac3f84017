// The per-renderer bounds update and the culling test beside their natural peers: TransformAABB
// against glm transforming the 8 corners of each box and folding min and max, and the packed
// four-plane box test against the scalar one over the same 6 planes. Each checks that its answers
// agree with the peer's before it times anything.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include <glm/glm.hpp>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Meshes/Geometry/Intersection.h"

namespace
{
// Large enough that one pass dwarfs the loop's own overhead. It is also the item count per
// iteration, so the timing loops and the reported rates must both use it.
const size_t kBoxes = 100000;

struct Scene
{
    std::vector<AABB> boxes;
    Matrix4x4f matrix;
    glm::mat4 glmMatrix;
    // Kept beside the packed form made from the same six planes, so that both culling tests answer
    // the same question.
    Plane planes[6];
    alignas(16) Vector4f packed[8];
    // Returned by PrepareOptimizedPlanes. The packed test must be given this count, not the 6 that
    // the scalar test takes.
    int packedCount = 0;

    Scene()
    {
        // The fixed seed gives every run of a build the same boxes, so timings can be compared
        // from run to run.
        std::mt19937 rng(42);
        std::uniform_real_distribution<float> pos(-50.0F, 50.0F), ext(0.1F, 3.0F);
        for (size_t i = 0; i < kBoxes; ++i)
            boxes.emplace_back(Vector3f(pos(rng), pos(rng), pos(rng)), Vector3f(ext(rng), ext(rng), ext(rng)));
        // Rotation together with unequal scale makes each output axis depend on all three input
        // axes, so a shortcut for axis-aligned matrices would show up as a disagreement.
        matrix.SetTRS(Vector3f(1, 2, 3), Quaternionf(0.2F, 0.3F, 0.1F, 0.927F), Vector3f(1.5F, 2.0F, 0.5F));
        // glm indexes by column first, while Get takes the row first, hence the swapped indices.
        // Copying the elements, not rebuilding the matrix in glm, leaves both sides with identical
        // values.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                glmMatrix[c][r] = matrix.Get(r, c);
        // A view frustum looking down +z: near, far and four side planes, the inside positive.
        planes[0] = Plane(0, 0, 1, -1);
        planes[1] = Plane(0, 0, -1, 40);
        // The side normals have unit length (0.64 + 0.36 = 1). This one keeps points with 0.8x +
        // 0.6z >= 0: at z = 40 that is x >= -30, so boxes centred as far out as 50 fall on both
        // sides of it.
        planes[2] = Plane(0.8F, 0, 0.6F, 0);
        planes[3] = Plane(-0.8F, 0, 0.6F, 0);
        planes[4] = Plane(0, 0.8F, 0.6F, 0);
        planes[5] = Plane(0, -0.8F, 0.6F, 0);
        packedCount = PrepareOptimizedPlanes(planes, 6, packed);
    }
};

const Scene& GetScene()
{
    // Built on the first call, which the agreement checks make before any timed loop, and then
    // shared unchanged by the four benchmarks.
    static const Scene s_Scene;
    return s_Scene;
}

AABB GlmCorners(const AABB& box, const glm::mat4& m)
{
    // Inverted infinite bounds, so the first corner replaces both whatever its coordinates.
    glm::vec3 mn(INFINITY), mx(-INFINITY);
    for (int i = 0; i < 8; ++i)
    {
        // Each bit of i picks the sign on one axis: i = 5 (binary 101) gives +x, -y, +z. The w of
        // 1 lets the matrix's translation apply.
        const glm::vec4 corner(box.m_Center.x + ((i & 1) ? box.m_Extent.x : -box.m_Extent.x),
                               box.m_Center.y + ((i & 2) ? box.m_Extent.y : -box.m_Extent.y),
                               box.m_Center.z + ((i & 4) ? box.m_Extent.z : -box.m_Extent.z), 1.0F);
        const glm::vec3 p = glm::vec3(m * corner);
        mn = glm::min(mn, p);
        mx = glm::max(mx, p);
    }
    const glm::vec3 c = (mn + mx) * 0.5F, e = (mx - mn) * 0.5F;
    return AABB(Vector3f(c.x, c.y, c.z), Vector3f(e.x, e.y, e.z));
}

bool CheckTransformAgreement(benchmark::State& state)
{
    const Scene& s = GetScene();
    for (const AABB& box : s.boxes)
    {
        AABB fast;
        TransformAABB(box, s.matrix, fast);
        const AABB peer = GlmCorners(box, s.glmMatrix);
        for (int k = 0; k < 3; ++k)
        {
            // A tolerance, not equality, because the two sides round differently.
            if (std::fabs(fast.m_Center[k] - peer.m_Center[k]) > 1e-3F ||
                std::fabs(fast.m_Extent[k] - peer.m_Extent[k]) > 1e-3F)
            {
                state.SkipWithError("TransformAABB disagrees with the corner fold");
                return false;
            }
        }
    }
    return true;
}

bool CheckCullingAgreement(benchmark::State& state)
{
    const Scene& s = GetScene();
    for (const AABB& box : s.boxes)
    {
        // Compared exactly, since these are yes-or-no answers: a single box judged differently
        // stops the benchmark.
        if (IntersectAABBPlaneBounds(box, s.planes, 6) !=
            IntersectAABBPlaneBoundsOptimized(box, s.packed, s.packedCount))
        {
            state.SkipWithError("packed and scalar plane tests disagree");
            return false;
        }
    }
    return true;
}

void BM_TransformAABB(benchmark::State& state)
{
    if (!CheckTransformAgreement(state))
        return;
    const Scene& s = GetScene();
    std::vector<AABB> out(kBoxes);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kBoxes; ++i)
            TransformAABB(s.boxes[i], s.matrix, out[i]);
        // Exposing the buffer's address and then clobbering memory forces the stores to happen;
        // otherwise the compiler could drop results that nobody reads.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // Widened before multiplying: with 100,000 boxes a 32-bit product would overflow after 21,474
    // iterations.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBoxes));
}
BENCHMARK(BM_TransformAABB);

void BM_GlmEightCorners(benchmark::State& state)
{
    if (!CheckTransformAgreement(state))
        return;
    const Scene& s = GetScene();
    std::vector<AABB> out(kBoxes);
    for (auto _ : state)
    {
        for (size_t i = 0; i < kBoxes; ++i)
            out[i] = GlmCorners(s.boxes[i], s.glmMatrix);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBoxes));
}
BENCHMARK(BM_GlmEightCorners);

void BM_PlaneBoundsOptimized(benchmark::State& state)
{
    if (!CheckCullingAgreement(state))
        return;
    const Scene& s = GetScene();
    for (auto _ : state)
    {
        int visible = 0;
        for (const AABB& box : s.boxes)
            visible += IntersectAABBPlaneBoundsOptimized(box, s.packed, s.packedCount);
        // The sum makes each box's answer count, so no test in the loop can be optimized away.
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBoxes));
}
BENCHMARK(BM_PlaneBoundsOptimized);

void BM_PlaneBoundsScalar(benchmark::State& state)
{
    if (!CheckCullingAgreement(state))
        return;
    const Scene& s = GetScene();
    for (auto _ : state)
    {
        int visible = 0;
        for (const AABB& box : s.boxes)
            visible += IntersectAABBPlaneBounds(box, s.planes, 6);
        benchmark::DoNotOptimize(visible);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBoxes));
}
BENCHMARK(BM_PlaneBoundsScalar);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The same boxes and the same answers on both sides.
BENCHMARK_COMPARE("BM_TransformAABB", "BM_GlmEightCorners", "<=1.0");
BENCHMARK_COMPARE("BM_PlaneBoundsOptimized", "BM_PlaneBoundsScalar", "<=1.0");
