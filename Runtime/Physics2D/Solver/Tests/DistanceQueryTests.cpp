// Closest points of every kind of shape against every other, checked against an exhaustive search
// over their outlines; the simplex cache's warm start and when it is dropped; the profiling
// counters of the distance and time-of-impact routines.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Physics2D/Solver/b2Collision.h"
#include "Runtime/Physics2D/Solver/b2Distance.h"
#include "Runtime/Physics2D/Solver/b2Shape.h"
#include "Runtime/Physics2D/Solver/b2TimeOfImpact.h"

namespace distance_queries
{
namespace
{
// Sets two answers to one question against each other: b2Distance, called through DistanceOf, and
// a plain search in double precision over outlines that OutlineOf reads from the shapes.
// OutlinesMeet is asked first, because ExhaustiveDistance holds only for outlines that are apart.
// ShapeSet supplies the shapes for that comparison, while the later tests build their own to check
// an edge's segment, the reuse of a simplex cache and the process-wide counters.
b2Transform QueryPlace(float x, float y, float angle = 0.0f)
{
    b2Transform xf;
    xf.Set(b2Vec2(x, y), angle);
    return xf;
}

// Applies the radii, so the result is measured from surface to surface and is 0 once the surfaces
// overlap. The cache is both input and output: b2Distance starts from the simplex it holds and
// leaves the final one in it, so a cold start needs a fresh cache.
b2DistanceOutput DistanceOf(const b2Shape& a, int32_t childA, const b2Transform& xfA, const b2Shape& b, int32_t childB,
                            const b2Transform& xfB, b2SimplexCache* cache)
{
    b2DistanceInput input;
    input.proxyA.Set(&a, childA);
    input.proxyB.Set(&b, childB);
    input.transformA = xfA;
    input.transformB = xfB;
    input.useRadii = true;
    b2DistanceOutput output;
    b2Distance(&output, cache, &input);
    return output;
}

// Projects p onto the line through a and b and clamps the fraction t to the segment. For a = (0,
// 0), b = (2, 0) and p = (3, 1), t is 6 / 4 = 1.5, clamped to 1, which gives the distance to b,
// the square root of 2.
double SegmentPointDistance(const b2Vec2& a, const b2Vec2& b, const b2Vec2& p)
{
    const double abx = double(b.x) - a.x, aby = double(b.y) - a.y;
    const double apx = double(p.x) - a.x, apy = double(p.y) - a.y;
    const double len2 = abx * abx + aby * aby;
    const double t = len2 > 0.0 ? std::fmax(0.0, std::fmin(1.0, (apx * abx + apy * aby) / len2)) : 0.0;
    const double dx = apx - t * abx, dy = apy - t * aby;
    return std::sqrt(dx * dx + dy * dy);
}

// The outline of a child in world space: its points (one, two, or a polygon's ring) and its radius.
struct Outline
{
    std::vector<b2Vec2> points;
    float radius = 0.0f;
};

// Written from the shapes' own fields, independently of the distance proxy.
Outline OutlineOf(const b2Shape& shape, int32_t child, const b2Transform& xf)
{
    Outline outline;
    outline.radius = shape.m_radius;
    switch (shape.GetType())
    {
    case b2Shape::e_circle:
        outline.points.push_back(b2Mul(xf, static_cast<const b2CircleShape&>(shape).m_p));
        break;
    case b2Shape::e_edge:
        outline.points.push_back(b2Mul(xf, static_cast<const b2EdgeShape&>(shape).m_vertex1));
        outline.points.push_back(b2Mul(xf, static_cast<const b2EdgeShape&>(shape).m_vertex2));
        break;
    case b2Shape::e_capsule:
        outline.points.push_back(b2Mul(xf, static_cast<const b2CapsuleShape&>(shape).m_cap1));
        outline.points.push_back(b2Mul(xf, static_cast<const b2CapsuleShape&>(shape).m_cap2));
        break;
    case b2Shape::e_chain:
        outline.points.push_back(b2Mul(xf, static_cast<const b2ChainShape&>(shape).m_vertices[child]));
        outline.points.push_back(b2Mul(xf, static_cast<const b2ChainShape&>(shape).m_vertices[child + 1]));
        break;
    case b2Shape::e_polygon:
    {
        const auto& polygon = static_cast<const b2PolygonShape&>(shape);
        for (int32_t i = 0; i < polygon.m_count; ++i)
            outline.points.push_back(b2Mul(xf, polygon.m_vertices[i]));
        break;
    }
    // A kind without a case gets an outline with no points, which OutlinesMeet can't take because
    // it reads points[0]. A new kind needs its case here before it joins ShapeSet.
    default:
        break;
    }
    return outline;
}

// Two separated convex outlines are nearest at a point of one against a side of the other: the
// least of all such distances, less both radii.
double ExhaustiveDistance(const Outline& a, const Outline& b)
{
    double best = 1e30;
    // Run in both directions, as the nearest corner may belong to either outline. For an edge from
    // (-1, 0) to (1, 0) and a point at (0.3, 2), the edge's nearer end is about 2.12 from the
    // point, while the point is 2 from the edge.
    auto sweep = [&best](const Outline& from, const Outline& to)
    {
        // The index modulo n closes a polygon's ring. Two points give the same segment twice, and
        // a single point gives a segment of no length, which SegmentPointDistance treats as a
        // point.
        const size_t n = to.points.size();
        for (const b2Vec2& p : from.points)
            for (size_t i = 0; i < n; ++i)
                best = std::fmin(best, SegmentPointDistance(to.points[i], to.points[(i + 1) % n], p));
    };
    sweep(a, b);
    sweep(b, a);
    // Negative when the radii overlap although the outlines don't; the caller clamps it to 0.
    return best - a.radius - b.radius;
}

// Whether the outlines themselves (without radii) meet: no side's normal or direction, nor the
// line between two of their points, separates them.
bool OutlinesMeet(const Outline& a, const Outline& b)
{
    std::vector<b2Vec2> axes;
    for (const Outline* o : {&a, &b})
    {
        const size_t n = o->points.size();
        for (size_t i = 0; i < n; ++i)
        {
            const b2Vec2 side = o->points[(i + 1) % n] - o->points[i];
            // The direction is needed for segments on one line: [0, 1] and [2, 3] on the x axis
            // both project to 0 on the normal, while the direction shows the gap from 1 to 2.
            axes.push_back(side);
            axes.push_back(b2Vec2(-side.y, side.x));
        }
    }
    // Two circles have sides of no length, which are skipped below, so this line between their
    // centres is the one axis that can separate them.
    axes.push_back(b.points[0] - a.points[0]);
    for (const b2Vec2& axis : axes)
    {
        if (axis.LengthSquared() < 1e-12f)
            continue;
        float minA = 1e30f, maxA = -1e30f, minB = 1e30f, maxB = -1e30f;
        for (const b2Vec2& p : a.points)
        {
            minA = b2MinT(minA, b2Dot(p, axis));
            maxA = b2MaxT(maxA, b2Dot(p, axis));
        }
        for (const b2Vec2& p : b.points)
        {
            minB = b2MinT(minB, b2Dot(p, axis));
            maxB = b2MaxT(maxB, b2Dot(p, axis));
        }
        if (maxA < minB || maxB < minA)
            return false;
    }
    return true;
}

// One shape of every kind, each with a radius of its own.
struct ShapeSet
{
    ShapeSet()
    {
        circle.m_p.Set(0.1f, -0.2f);
        circle.m_radius = 0.35f;
        edge.Set(b2Vec2(-0.6f, 0.1f), b2Vec2(0.5f, -0.3f));
        box.SetAsBox(0.4f, 0.25f, b2Vec2(0.05f, 0.0f), 0.3f);
        const b2Vec2 triangle[3] = {b2Vec2(-0.5f, -0.4f), b2Vec2(0.6f, -0.3f), b2Vec2(0.0f, 0.5f)};
        wedge.Set(triangle, 3);
        capsule.SetByExtentsX(0.2f, 1.2f, b2Vec2(0.0f, 0.1f), 0.4f);
        const b2Vec2 zigzag[4] = {b2Vec2(-1.0f, 0.0f), b2Vec2(-0.3f, 0.4f), b2Vec2(0.3f, -0.2f), b2Vec2(1.0f, 0.3f)};
        chain.CreateChain(zigzag, 4);
        chain.m_radius = 0.05f;
    }
    // The pointers lead into this object, which must stay alive and in place while the list is
    // used. The chain is listed twice, with the first and the last of its three segments.
    std::vector<std::pair<const b2Shape*, int32_t>> Children() const
    {
        return {{&circle, 0}, {&edge, 0}, {&box, 0}, {&wedge, 0}, {&capsule, 0}, {&chain, 0}, {&chain, 2}};
    }
    b2CircleShape circle;
    b2EdgeShape edge;
    b2PolygonShape box;
    b2PolygonShape wedge;
    b2CapsuleShape capsule;
    b2ChainShape chain;
};
} // namespace

TEST(World2DDistanceQueries, EveryPairOfShapeKindsMatchesAnExhaustiveSearchOfTheOutlines)
{
    const ShapeSet shapes;
    const auto children = shapes.Children();
    // The standard fixes the engine's sequence for a seed but not what the distributions make of
    // it, so the poses can differ between standard libraries.
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> offset(-1.2f, 1.2f);
    std::uniform_real_distribution<float> turn(-3.1f, 3.1f);
    int compared = 0, overlapping = 0;
    for (const auto& a : children)
    {
        for (const auto& b : children)
        {
            for (int trial = 0; trial < 40; ++trial)
            {
                const b2Transform xfA = QueryPlace(offset(random), offset(random), turn(random));
                const b2Transform xfB = QueryPlace(offset(random), offset(random), turn(random));
                const Outline outlineA = OutlineOf(*a.first, a.second, xfA);
                const Outline outlineB = OutlineOf(*b.first, b.second, xfB);
                b2SimplexCache cache;
                const b2DistanceOutput output = DistanceOf(*a.first, a.second, xfA, *b.first, b.second, xfB, &cache);
                // With the outlines overlapping, the search would still find a positive distance
                // from some corner to a side, so these placements are held to exactly 0 instead.
                if (OutlinesMeet(outlineA, outlineB))
                {
                    EXPECT_EQ(0.0f, output.distance)
                        << "kinds " << a.first->GetType() << " and " << b.first->GetType() << ", trial " << trial;
                    ++overlapping;
                    continue;
                }
                const double expected = b2MaxT(0.0, ExhaustiveDistance(outlineA, outlineB));
                ASSERT_NEAR(expected, output.distance, 1e-4)
                    << "kinds " << a.first->GetType() << "/" << a.second << " and " << b.first->GetType() << "/"
                    << b.second << ", trial " << trial;
                // The witness points are on the two surfaces, the distance apart.
                EXPECT_NEAR(output.distance, b2Distance(output.pointA, output.pointB), 1e-4);
                ++compared;
            }
        }
    }
    // 7 * 7 ordered pairs with 40 trials each make 1960 placements. The two bounds ensure that
    // both the separated and the overlapping branch were really exercised.
    EXPECT_GT(compared, 1000);
    EXPECT_GT(overlapping, 150);
}

// An edge had no distance proxy: a distance or time-of-impact query with an edge shape read
// vertices that were never set.
TEST(World2DDistanceQueries, EdgeIsItsSegmentWithItsRadiusForDistanceAndTimeOfImpact)
{
    b2EdgeShape edge;
    edge.Set(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f));
    b2CircleShape ball;
    ball.m_radius = 0.5f;
    b2SimplexCache cache;
    const b2DistanceOutput above = DistanceOf(edge, 0, QueryPlace(0.0f, 0.0f), ball, 0, QueryPlace(0.3f, 2.0f), &cache);
    EXPECT_NEAR(2.0f - 0.5f - edge.m_radius, above.distance, 1e-5f);
    EXPECT_NEAR(0.3f, above.pointA.x, 1e-5f);
    // Beyond the end the nearest point is the end point itself.
    b2SimplexCache cache2;
    const b2DistanceOutput beyond =
        DistanceOf(edge, 0, QueryPlace(0.0f, 0.0f), ball, 0, QueryPlace(4.0f, 0.0f), &cache2);
    EXPECT_NEAR(3.0f - 0.5f - edge.m_radius, beyond.distance, 1e-5f);

    // A box cast down onto the edge stops where its face comes within the target of the edge.
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    b2TOIInput input;
    input.proxyA.Set(&edge, 0);
    input.proxyB.Set(&box, 0);
    input.sweepB.c0.Set(0.2f, 3.0f);
    input.sweepB.c.Set(0.2f, -3.0f);
    b2TOIOutput output;
    b2TimeOfImpact(&output, &input);
    ASSERT_EQ(b2TOIOutput::e_touching, output.state);
    // Time of impact stops at a small gap between the outlines: the summed radii less three slops,
    // but at least one slop.
    const float target = b2MaxT(b2_linearSlop, edge.m_radius + box.m_radius - 3.0f * b2_linearSlop);
    // The box's centre is at 3 - 6t and its lower face 0.5 below that; at t = 0.4 the gap would be
    // 0.1.
    const float gap = 3.0f - 0.5f - 6.0f * output.t;
    EXPECT_NEAR(target, gap, 0.25f * b2_linearSlop);
}

// The poses stay the same in each case, and the cached metric, here the segment's length, is
// altered instead. The query compares it with the length it measures now and drops the cached
// simplex if one is more than twice the other. Dropping it costs iterations but must not change
// the distance.
TEST(World2DDistanceQueries, CacheWarmStartsUnlessItsSimplexChangedSizeByMoreThanTwice)
{
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    box.m_radius = 0.0f;
    // A corner of B before a side of A: the simplex is a segment.
    const b2Transform xfA = QueryPlace(0.0f, 0.0f);
    const b2Transform xfB = QueryPlace(2.0f, 0.1f, 0.3f);
    b2SimplexCache cold;
    const b2DistanceOutput first = DistanceOf(box, 0, xfA, box, 0, xfB, &cold);
    ASSERT_EQ(2, cold.count);
    ASSERT_GT(first.iterations, 1);
    // Kept as a copy, because a query overwrites the cache it is given.
    const b2SimplexCache warm = cold;

    struct Case
    {
        const char* what;
        // The inverse of the change being played. 1 / 1.9 shortens the cached length so that the
        // present one is 1.9 times as long, within the factor of 2; with 1 / 2.5 it is beyond.
        float metricScale;
        bool warmStart;
    };
    const Case cases[] = {
        {"unchanged", 1.0f, true},
        {"grew 1.9 times", 1.0f / 1.9f, true},
        {"shrank to 0.55", 1.0f / 0.55f, true},
        {"grew 2.5 times", 1.0f / 2.5f, false},
        {"shrank to 0.4", 1.0f / 0.4f, false},
    };
    for (const Case& c : cases)
    {
        b2SimplexCache cache = warm;
        cache.metric = warm.metric * c.metricScale;
        const b2DistanceOutput output = DistanceOf(box, 0, xfA, box, 0, xfB, &cache);
        EXPECT_NEAR(first.distance, output.distance, 1e-6f) << c.what;
        if (c.warmStart)
            EXPECT_LT(output.iterations, first.iterations) << c.what;
        else
            EXPECT_EQ(first.iterations, output.iterations) << c.what;
    }
}

TEST(World2DDistanceQueries, CountersAddUpCallsIterationsAndTheLargestCall)
{
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    b2CircleShape ball;
    ball.m_radius = 0.2f;

    // Earlier tests in the process may have added to these totals, so the checks use differences.
    // A query on another thread in between would break the exact sums.
    const int32_t calls = b2_gjkCalls.load(), iters = b2_gjkIters.load();
    b2SimplexCache cache;
    const b2DistanceOutput one =
        DistanceOf(box, 0, QueryPlace(0.0f, 0.0f), box, 0, QueryPlace(2.0f, 0.3f, 0.7f), &cache);
    b2SimplexCache other;
    const b2DistanceOutput two = DistanceOf(box, 0, QueryPlace(0.0f, 0.0f), ball, 0, QueryPlace(0.0f, 3.0f), &other);
    // Checked before the time-of-impact call, which makes distance queries of its own and would
    // add to these counters.
    EXPECT_EQ(calls + 2, b2_gjkCalls.load());
    EXPECT_EQ(iters + one.iterations + two.iterations, b2_gjkIters.load());
    // The maximum covers the whole process and may come from an earlier, longer query, so it can't
    // be tested for equality.
    EXPECT_GE(b2_gjkMaxIters.load(), b2MaxT(one.iterations, two.iterations));

    b2TOIInput input;
    input.proxyA.Set(&box, 0);
    input.proxyB.Set(&box, 0);
    input.sweepA.c0.Set(0.0f, 0.0f);
    input.sweepA.c = input.sweepA.c0;
    // B's centre moves as 11 - 20t while the box turns. Without the turn the faces would meet at x
    // = 1, at t = 0.5; the turned corner reaches A slightly earlier.
    input.sweepB.c0.Set(11.0f, 0.0f);
    input.sweepB.c.Set(-9.0f, 0.0f);
    input.sweepB.a = 1.0f;
    const int32_t toiCalls = b2_toiCalls.load(), toiIters = b2_toiIters.load(), rootIters = b2_toiRootIters.load();
    const float toiTime = b2_toiTime.load();
    b2TOIOutput output;
    b2TimeOfImpact(&output, &input);
    ASSERT_EQ(b2TOIOutput::e_touching, output.state);
    EXPECT_EQ(toiCalls + 1, b2_toiCalls.load());
    // At least one advance, each with a root search.
    const int32_t usedIters = b2_toiIters.load() - toiIters;
    EXPECT_GE(usedIters, 1);
    EXPECT_GE(b2_toiMaxIters.load(), usedIters);
    EXPECT_GT(b2_toiRootIters.load(), rootIters);
    EXPECT_GE(b2_toiMaxRootIters.load(), 1);
    // A short call may measure as no time at all, so an unchanged total passes.
    EXPECT_GE(b2_toiTime.load(), toiTime);
    EXPECT_GE(b2_toiMaxTime.load(), 0.0f);
}
} // namespace distance_queries
