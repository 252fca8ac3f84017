// 10,000 three-bone limb solves a frame (a quadruped's leg: bend shared by the two lower joints, then
// the aim) beside the same chains through the two-bone solver, the least work one limb takes. Each
// chain has its own goal; every solve starts from the same pose. Before anything is timed, the
// three-bone ends lie on their goals' rays and the two-bone ends reach their goals.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "Runtime/Animation/Velkran/ChainedAllocator.h"
#include "Runtime/Animation/Velkran/SkeletonIK.h"

namespace vs = velkran::skeleton;

namespace
{
// Large enough that the goals' three cycles below (97, 31 and 13 steps, with no common factor) do
// not repeat together: that takes 39,091 chains, so each chain has its own mix of angles and
// radius.
constexpr int kChains = 10000;

// Root -> a -> b -> c, bones of 0.4, 0.35 and 0.25 along x, b and c bending about z.
struct Limbs
{
    Limbs()
    {
        // Four nodes but three sets of axes: node i takes axes i - 1, so the root gets -1 for both
        // its parent and its axes, and bone lengths are indexed one below their node.
        skeleton = vs::CreateSkeleton(blocks, 4, 3);
        const float lengths[] = {0.4f, 0.35f, 0.25f};
        for (int i = 0; i < 4; ++i)
        {
            skeleton.m_Node[i].m_ParentId = i - 1;
            skeleton.m_Node[i].m_AxesId = i - 1;
        }
        for (int i = 0; i < 3; ++i)
        {
            math::Axes& axes = skeleton.m_AxesArray[size_t(i)];
            axes.m_Type = 1;
            axes.m_Length = lengths[i];
            // The wide range about z lies on the negative side, so the joints bend almost only one
            // way. The start pose must bend to that side too.
            axes.m_Limit.m_Min = math::float3(-0.5f, -0.5f, -2.2f);
            axes.m_Limit.m_Max = math::float3(0.5f, 0.5f, 0.1f);
        }
        local = vs::CreateSkeletonPose(skeleton);
        local.m_X[1].t = Vector3f(0.0f, 1.0f, 0.0f);
        // A node's offset is the length of the bone before it. The last length, 0.25, belongs to
        // no node's offset: it is only in node 3's axes, and the check finds that bone's tip
        // through SkeletonNodeEndPoint.
        local.m_X[2].t = Vector3f(lengths[0], 0.0f, 0.0f);
        local.m_X[3].t = Vector3f(lengths[1], 0.0f, 0.0f);
        // Joint b starts bent by about -0.61 radians about z (twice the arctangent of 0.3 / 0.95).
        // The four numbers are not quite of unit length, hence the normalising.
        local.m_X[2].q = velkran::animation::NormalizeFast(Quaternionf(0.0f, 0.0f, -0.3f, 0.95f));
        global = vs::CreateSkeletonPose(skeleton);
        vs::SkeletonPoseComputeGlobal(skeleton, local, global, 3, 0);
        goals.resize(kChains);
        for (int i = 0; i < kChains; ++i)
        {
            // Goals surround joint a at (0, 1, 0), at a distance from r to about 1.41 r, with r
            // from 0.2 to 0.8. Chain 12 has r = 0.8 and so lies beyond the 0.75 that two bones
            // span.
            const float a = float(i % 97) * 0.065f, b = float(i % 31) * 0.1f, r = 0.2f + float(i % 13) * 0.05f;
            goals[size_t(i)] = Vector3f(r * std::cos(a) * std::cos(b), 1.0f + r * std::sin(b), r * std::sin(a));
        }
        locals.assign(kChains, local);
        globals.assign(kChains, global);
    }
    ~Limbs() { vs::DestroySkeleton(blocks, skeleton); }
    // The solvers are handed both poses, so both go back to the start. Without this a second solve
    // would begin at its own answer and time different work.
    void Reset()
    {
        for (int i = 0; i < kChains; ++i)
        {
            locals[size_t(i)].m_X = local.m_X;
            globals[size_t(i)].m_X = global.m_X;
        }
    }

    velkran::memory::ChainedAllocator blocks;
    vs::Skeleton skeleton;
    vs::SkeletonPoseX local, global;
    std::vector<Vector3f> goals;
    std::vector<vs::SkeletonPoseX> locals, globals;
};

void ThreeBones(Limbs& limbs)
{
    for (int i = 0; i < kChains; ++i)
        vs::Skeleton3BoneIK(limbs.skeleton, 1, 2, 3, limbs.goals[size_t(i)], 1.0f, limbs.locals[size_t(i)],
                            limbs.globals[size_t(i)]);
}

// Takes the same three nodes as ThreeBones, but here node 3's origin is the end that should meet
// the goal, so the last bone plays no part.
void TwoBones(Limbs& limbs)
{
    for (int i = 0; i < kChains; ++i)
        vs::Skeleton2BoneIK(limbs.skeleton, 1, 2, 3, limbs.goals[size_t(i)], 1.0f, limbs.locals[size_t(i)],
                            limbs.globals[size_t(i)]);
}

void Check(bool ok, const char* what)
{
    if (!ok)
    {
        std::fprintf(stderr, "SkeletonIK: %s\n", what);
        std::abort();
    }
}

Limbs& CheckedLimbs()
{
    static Limbs s_Limbs;
    // The static's initialiser runs the checks once, whichever benchmark asks first. It leaves the
    // poses solved, so callers must call Reset before they solve.
    static const bool s_Checked = []
    {
        Limbs& limbs = s_Limbs;
        limbs.Reset();
        ThreeBones(limbs);
        for (int i = 0; i < kChains; ++i)
        {
            vs::SkeletonPoseX& g = limbs.globals[size_t(i)];
            // Globals are rebuilt from the solved locals, so the test judges the local pose
            // whatever the solver left in the globals.
            vs::SkeletonPoseComputeGlobal(limbs.skeleton, limbs.locals[size_t(i)], g, 3, 0);
            const Vector3f top = g.m_X[1].t;
            const Vector3f end = vs::SkeletonNodeEndPoint(limbs.skeleton, 3, g) - top;
            const Vector3f goal = limbs.goals[size_t(i)] - top;
            // The cosine must exceed 0.9999, an angle of about 0.8 degrees. Multiplying by the
            // lengths avoids a division, and an end of zero length or a NaN fails.
            Check(Dot(end, goal) > 0.9999f * Magnitude(end) * Magnitude(goal), "a three-bone end off its goal's ray");
        }
        limbs.Reset();
        TwoBones(limbs);
        for (int i = 0; i < kChains; ++i)
        {
            vs::SkeletonPoseX& g = limbs.globals[size_t(i)];
            vs::SkeletonPoseComputeGlobal(limbs.skeleton, limbs.locals[size_t(i)], g, 3, 0);
            // Goals within the two bones' reach (0.75) are reached.
            const Vector3f goal = limbs.goals[size_t(i)];
            // The 0.7 stays clear of full stretch at 0.75. Chain 0, at 0.2, is tested; chain 12,
            // at 0.8 or more, is skipped.
            if (Magnitude(goal - g.m_X[1].t) < 0.7f)
                Check(Magnitude(g.m_X[3].t - goal) < 1e-3f, "a two-bone end short of its goal");
        }
        return true;
    }();
    (void)s_Checked;
    return s_Limbs;
}
} // namespace

static void BM_SkeletonIK_ThreeBone(benchmark::State& state)
{
    Limbs& limbs = CheckedLimbs();
    for (auto _ : state)
    {
        // Copying 10,000 poses back is kept out of the measured time.
        state.PauseTiming();
        limbs.Reset();
        state.ResumeTiming();
        ThreeBones(limbs);
        benchmark::DoNotOptimize(limbs.locals.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SkeletonIK_ThreeBone)->Unit(benchmark::kMicrosecond);

static void BM_SkeletonIK_TwoBone(benchmark::State& state)
{
    Limbs& limbs = CheckedLimbs();
    for (auto _ : state)
    {
        state.PauseTiming();
        limbs.Reset();
        state.ResumeTiming();
        TwoBones(limbs);
        benchmark::DoNotOptimize(limbs.locals.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SkeletonIK_TwoBone)->Unit(benchmark::kMicrosecond);

BENCHMARK_COMPARE("BM_SkeletonIK_ThreeBone", "BM_SkeletonIK_TwoBone", "<=1.6");
