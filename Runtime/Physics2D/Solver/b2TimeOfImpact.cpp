/*
 * Finds the first time within a sweep at which two moving convex proxies come within a small
 * target distance. The outer loop takes the closest features at t1 and builds a separating axis
 * from them. The inner loop looks for the deepest points along that axis at a later time t2, then
 * pulls t2 back by root finding until they sit at the target. That time becomes the new t1, and
 * the process repeats until the shapes touch, stay separated or an iteration limit is reached.
 * Process-wide atomic counters gather call, iteration and time figures.
 */
#include "Runtime/Physics2D/Solver/b2TimeOfImpact.h"

#include <cmath>

#include "Runtime/Physics2D/Solver/b2Timer.h"

// Updated with relaxed ordering: concurrent calls lose no counts, but the counters order no other
// memory.
std::atomic<int32_t> b2_toiCalls{0}, b2_toiIters{0}, b2_toiMaxIters{0};
std::atomic<int32_t> b2_toiRootIters{0}, b2_toiMaxRootIters{0};
std::atomic<float> b2_toiTime{0.0f}, b2_toiMaxTime{0.0f};

namespace
{
constexpr int32_t kMaxIterations = 20;
constexpr int32_t kMaxRootIterations = 50;
constexpr float kTwoPi = 6.2831855f;

// Angles wrapped into one turn keep the interpolated rotations accurate.
void NormalizeSweep(b2Sweep& sweep)
{
    // Both angles shift by the same whole turns, so the rotation between them is unchanged: a0 =
    // 7, a = 7.5 becomes about 0.717 and 1.217. Only a0 is sure to land within one turn.
    const float d = kTwoPi * std::floor(sweep.a0 / kTwoPi);
    sweep.a0 -= d;
    sweep.a -= d;
}

// Measures the separation of the two proxies along one axis as a function of time. Initialize
// picks the axis from the closest features; FindMinSeparation then chooses the deepest points at
// one time, and Evaluate follows that same pair at other times.
struct b2SeparationFunction
{
    enum Type
    {
        e_points,
        e_faceA,
        e_faceB
    };

    float Initialize(const b2SimplexCache* cache, const b2DistanceProxy* proxyA, const b2Sweep& sweepA,
                     const b2DistanceProxy* proxyB, const b2Sweep& sweepB, float t1)
    {
        m_proxyA = proxyA;
        m_proxyB = proxyB;
        m_sweepA = sweepA;
        m_sweepB = sweepB;
        b2Transform xfA, xfB;
        m_sweepA.GetTransform(&xfA, t1);
        m_sweepB.GetTransform(&xfB, t1);

        // One cached vertex pair means the closest features are points. With two pairs, a repeated
        // index on A means that the edge lies on B; otherwise A supplies the reference edge.
        if (cache->count == 1)
        {
            m_type = e_points;
            const b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(cache->indexA[0]));
            const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(cache->indexB[0]));
            m_axis = pointB - pointA;
            return m_axis.Normalize();
        }
        if (cache->indexA[0] == cache->indexA[1])
        {
            // Two points on B and one on A.
            m_type = e_faceB;
            const b2Vec2 localPointB1 = proxyB->GetVertex(cache->indexB[0]);
            const b2Vec2 localPointB2 = proxyB->GetVertex(cache->indexB[1]);
            // Crossing with 1 gives a perpendicular of the edge, whose side depends on the vertex
            // order. The sign test below turns it towards the other proxy, so a separation of -0.3
            // becomes 0.3 with the axis reversed.
            m_axis = b2Cross(localPointB2 - localPointB1, 1.0f);
            m_axis.Normalize();
            const b2Vec2 normal = b2Mul(xfB.q, m_axis);
            m_localPoint = 0.5f * (localPointB1 + localPointB2);
            const b2Vec2 pointB = b2Mul(xfB, m_localPoint);
            const b2Vec2 pointA = b2Mul(xfA, proxyA->GetVertex(cache->indexA[0]));
            float s = b2Dot(pointA - pointB, normal);
            if (s < 0.0f)
            {
                m_axis = -m_axis;
                s = -s;
            }
            return s;
        }
        // Two points on A and one or two on B.
        m_type = e_faceA;
        const b2Vec2 localPointA1 = m_proxyA->GetVertex(cache->indexA[0]);
        const b2Vec2 localPointA2 = m_proxyA->GetVertex(cache->indexA[1]);
        m_axis = b2Cross(localPointA2 - localPointA1, 1.0f);
        m_axis.Normalize();
        const b2Vec2 normal = b2Mul(xfA.q, m_axis);
        m_localPoint = 0.5f * (localPointA1 + localPointA2);
        const b2Vec2 pointA = b2Mul(xfA, m_localPoint);
        const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(cache->indexB[0]));
        float s = b2Dot(pointB - pointA, normal);
        if (s < 0.0f)
        {
            m_axis = -m_axis;
            s = -s;
        }
        return s;
    }

    float FindMinSeparation(int32_t* indexA, int32_t* indexB, float t) const
    {
        b2Transform xfA, xfB;
        m_sweepA.GetTransform(&xfA, t);
        m_sweepB.GetTransform(&xfB, t);
        switch (m_type)
        {
        // The deepest points are A's farthest vertex along the axis and B's farthest against it.
        // The axis is turned into each proxy's own frame because the vertices are stored there.
        case e_points:
        {
            *indexA = m_proxyA->GetSupport(b2MulT(xfA.q, m_axis));
            *indexB = m_proxyB->GetSupport(b2MulT(xfB.q, -m_axis));
            const b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(*indexA));
            const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(*indexB));
            return b2Dot(pointB - pointA, m_axis);
        }
        // The reference face has no vertex to choose, so its index is -1. Evaluate does not read
        // that index for the same type.
        case e_faceA:
        {
            const b2Vec2 normal = b2Mul(xfA.q, m_axis);
            const b2Vec2 pointA = b2Mul(xfA, m_localPoint);
            *indexA = -1;
            *indexB = m_proxyB->GetSupport(b2MulT(xfB.q, -normal));
            const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(*indexB));
            return b2Dot(pointB - pointA, normal);
        }
        case e_faceB:
        {
            const b2Vec2 normal = b2Mul(xfB.q, m_axis);
            const b2Vec2 pointB = b2Mul(xfB, m_localPoint);
            *indexB = -1;
            *indexA = m_proxyA->GetSupport(b2MulT(xfA.q, -normal));
            const b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(*indexA));
            return b2Dot(pointA - pointB, normal);
        }
        }
        *indexA = -1;
        *indexB = -1;
        return 0.0f;
    }

    float Evaluate(int32_t indexA, int32_t indexB, float t) const
    {
        b2Transform xfA, xfB;
        m_sweepA.GetTransform(&xfA, t);
        m_sweepB.GetTransform(&xfB, t);
        switch (m_type)
        {
        case e_points:
        {
            const b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(indexA));
            const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(indexB));
            return b2Dot(pointB - pointA, m_axis);
        }
        case e_faceA:
        {
            const b2Vec2 normal = b2Mul(xfA.q, m_axis);
            const b2Vec2 pointA = b2Mul(xfA, m_localPoint);
            const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(indexB));
            return b2Dot(pointB - pointA, normal);
        }
        case e_faceB:
        {
            const b2Vec2 normal = b2Mul(xfB.q, m_axis);
            const b2Vec2 pointB = b2Mul(xfB, m_localPoint);
            const b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(indexA));
            return b2Dot(pointA - pointB, normal);
        }
        }
        return 0.0f;
    }

    const b2DistanceProxy* m_proxyA = nullptr;
    const b2DistanceProxy* m_proxyB = nullptr;
    b2Sweep m_sweepA, m_sweepB;
    Type m_type = e_points;
    b2Vec2 m_localPoint;
    // In world space and fixed for e_points; for the face types it is in the reference proxy's
    // local frame and turns with it.
    b2Vec2 m_axis;
};
} // namespace

void b2TimeOfImpact(b2TOIOutput* output, const b2TOIInput* input)
{
    const b2Timer timer;
    b2_toiCalls.fetch_add(1, std::memory_order_relaxed);
    // Placeholders: every exit from the loop below sets both the state and the time.
    output->state = b2TOIOutput::e_unknown;
    output->t = input->tMax;

    const b2DistanceProxy* proxyA = &input->proxyA;
    const b2DistanceProxy* proxyB = &input->proxyB;
    b2Sweep sweepA = input->sweepA;
    b2Sweep sweepB = input->sweepB;
    NormalizeSweep(sweepA);
    NormalizeSweep(sweepB);
    const float tMax = input->tMax;

    const float totalRadius = proxyA->m_radius + proxyB->m_radius;
    // The aim is slightly inside the combined radii, so that the shapes still overlap by their
    // skins at the impact, yet never below one slop. A total radius of 10 slops gives 7; one of 2
    // slops would give -1 and is raised to 1.
    const float target = b2MaxT(b2_linearSlop, totalRadius - 3.0f * b2_linearSlop);
    const float tolerance = 0.25f * b2_linearSlop;

    float t1 = 0.0f;
    int32_t iterations = 0;
    // Lives outside the loop because b2Distance fills it and the separation function reads its
    // features; it also lets the next distance query start from the last result.
    b2SimplexCache cache;
    b2DistanceInput distanceInput;
    distanceInput.proxyA = input->proxyA;
    distanceInput.proxyB = input->proxyB;
    // The distance is between the cores; the radii are already accounted for in target.
    distanceInput.useRadii = false;

    for (;;)
    {
        b2Transform xfA, xfB;
        sweepA.GetTransform(&xfA, t1);
        sweepB.GetTransform(&xfB, t1);
        distanceInput.transformA = xfA;
        distanceInput.transformB = xfB;
        b2DistanceOutput distanceOutput;
        b2Distance(&distanceOutput, &cache, &distanceInput);

        // Touching or crossing cores give no separating direction to work with, so the result is
        // time 0 whatever t1 has reached.
        if (distanceOutput.distance <= 0.0f)
        {
            output->state = b2TOIOutput::e_overlapped;
            output->t = 0.0f;
            break;
        }
        if (distanceOutput.distance < target + tolerance)
        {
            output->state = b2TOIOutput::e_touching;
            output->t = t1;
            break;
        }

        // The proxies inside distanceInput point into their own shapes as input's do.
        b2SeparationFunction fcn;
        fcn.Initialize(&cache, proxyA, sweepA, proxyB, sweepB, t1);

        bool done = false;
        float t2 = tMax;
        int32_t pushBackIterations = 0;
        for (;;)
        {
            int32_t indexA, indexB;
            float s2 = fcn.FindMinSeparation(&indexA, &indexB, t2);
            // Even the deepest points are beyond the target at t2, which is tMax on the first
            // pass, so this axis keeps the shapes apart at the end of the sweep.
            if (s2 > target + tolerance)
            {
                output->state = b2TOIOutput::e_separated;
                output->t = tMax;
                done = true;
                break;
            }
            // The shapes are at the target on this axis only; the outer loop must measure again at
            // the new t1, since other features may now be closest.
            if (s2 > target - tolerance)
            {
                t1 = t2;
                break;
            }
            // The pair chosen at t2 is measured at t1. If it is already too close there, the
            // interval does not bracket a crossing and the search fails; if it is at the target,
            // t1 is the answer.
            float s1 = fcn.Evaluate(indexA, indexB, t1);
            if (s1 < target - tolerance)
            {
                output->state = b2TOIOutput::e_failed;
                output->t = t1;
                done = true;
                break;
            }
            if (s1 <= target + tolerance)
            {
                output->state = b2TOIOutput::e_touching;
                output->t = t1;
                done = true;
                break;
            }

            // From here s1 is above the target and s2 below it. Each update keeps the target
            // between them, so the secant's divisor s2 - s1 is never zero.
            int32_t rootIterations = 0;
            float a1 = t1, a2 = t2;
            for (;;)
            {
                // Bisection and the secant rule by turns: the secant converges fast, bisection surely.
                float t;
                // Even passes halve and odd ones use the secant. With target 0.01, s1 = 0.03 at
                // 0.5 and s2 = -0.03 at 1, the secant gives 0.5 + 0.02 * 0.5 / 0.06, about 0.667.
                if (rootIterations & 1)
                    t = a1 + (target - s1) * (a2 - a1) / (s2 - s1);
                else
                    t = 0.5f * (a1 + a2);
                ++rootIterations;
                b2_toiRootIters.fetch_add(1, std::memory_order_relaxed);
                const float s = fcn.Evaluate(indexA, indexB, t);
                if (std::fabs(s - target) < tolerance)
                {
                    // Only t2 moves; the next pass looks for points that are deeper still at this
                    // earlier time.
                    t2 = t;
                    break;
                }
                if (s > target)
                {
                    a1 = t;
                    s1 = s;
                }
                else
                {
                    a2 = t;
                    s2 = s;
                }
                // Running out of iterations leaves t2 where it was.
                if (rootIterations == kMaxRootIterations)
                    break;
            }
            b2CounterMax(b2_toiMaxRootIters, int32_t(rootIterations));
            ++pushBackIterations;
            // Bounds the push-backs per axis. Leaving here keeps t1 and done unchanged, so the
            // outer loop tries again until its own limit.
            if (pushBackIterations == b2_maxPolygonVertices)
                break;
        }

        // Counts completed axis passes; a pair found touching or overlapped by the first distance
        // query records 0.
        ++iterations;
        b2_toiIters.fetch_add(1, std::memory_order_relaxed);
        if (done)
            break;
        if (iterations == kMaxIterations)
        {
            output->state = b2TOIOutput::e_failed;
            output->t = t1;
            break;
        }
    }
    b2CounterMax(b2_toiMaxIters, int32_t(iterations));
    const float elapsed = timer.GetMilliseconds();
    // Adding to an atomic float this way needs C++20.
    b2_toiTime.fetch_add(elapsed, std::memory_order_relaxed);
    b2CounterMax(b2_toiMaxTime, elapsed);
}
