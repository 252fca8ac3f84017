// Manifolds of circles, polygons and edges with their tie rules, and the segment geometry:
// closest points of two segments against an analytic reference, clipping and one-sided rays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "Runtime/Physics2D/Solver/b2Collision.h"
#include "Runtime/Physics2D/Solver/b2Shape.h"

namespace
{
b2Transform At(float x, float y, float angle = 0.0f)
{
    b2Transform xf;
    xf.Set(b2Vec2(x, y), angle);
    return xf;
}

// The shape's centre is left at the body origin, so the position given to At is also the circle's
// world centre. The tests below rely on that when they measure distances from the pose alone.
b2CircleShape Circle(float radius)
{
    b2CircleShape circle;
    circle.m_radius = radius;
    return circle;
}

float PointSegmentDistance(const b2Vec2& p, const b2Vec2& a, const b2Vec2& b)
{
    const b2Vec2 d = b - a;
    const float dd = b2Dot(d, d);
    // A segment of no length has dd of 0; t then stays 0 and the result is the distance to a,
    // instead of a division by zero.
    const float t = dd > 0.0f ? b2Clamp(b2Dot(p - a, d) / dd, 0.0f, 1.0f) : 0.0f;
    return b2Distance(p, a + t * d);
}

// True when the ends of each segment lie strictly on opposite sides of the other's line. Segments
// that only touch, or lie on one line, give a zero product and count as not crossing; the caller
// then falls back to the end distances, which come to 0 for a touch as well.
bool SegmentsCross(const b2Vec2& a0, const b2Vec2& a1, const b2Vec2& b0, const b2Vec2& b1)
{
    const float d1 = b2Cross(a1 - a0, b0 - a0), d2 = b2Cross(a1 - a0, b1 - a0);
    const float d3 = b2Cross(b1 - b0, a0 - b0), d4 = b2Cross(b1 - b0, a1 - b0);
    return d1 * d2 < 0.0f && d3 * d4 < 0.0f;
}
} // namespace

TEST(Manifolds2D, AnEdgeMeetsACircleAtItsEndsAsPointsAndAlongItsFaceWithTheNormalTowardsIt)
{
    b2EdgeShape edge;
    edge.Set(b2Vec2(-1, 0), b2Vec2(1, 0));
    const b2CircleShape circle = Circle(0.5f);
    struct EdgeCircleCase
    {
        const char* label;
        b2Vec2 centre;
        int32_t points;
        b2Manifold::Type type;
        b2Vec2 localPoint;
        b2Vec2 localNormal;
        uint8_t indexA, typeA;
    };
    // The two misses bound the reach, which is the circle's radius plus the edge's. The centre
    // (-1.4, 0.4) is about 0.57 from the first end, and the centre at height 0.52 misses only
    // while the edge's radius is below 0.02.
    const EdgeCircleCase cases[] = {
        {"beyond the first end", b2Vec2(-1.3f, 0.2f), 1, b2Manifold::e_circles, b2Vec2(-1, 0), b2Vec2(0, 0), 0,
         b2ContactFeature::e_vertex},
        {"beyond the second end", b2Vec2(1.2f, -0.3f), 1, b2Manifold::e_circles, b2Vec2(1, 0), b2Vec2(0, 0), 1,
         b2ContactFeature::e_vertex},
        {"over the face", b2Vec2(0.3f, 0.4f), 1, b2Manifold::e_faceA, b2Vec2(-1, 0), b2Vec2(0, 1), 0,
         b2ContactFeature::e_face},
        {"under the face", b2Vec2(0.3f, -0.4f), 1, b2Manifold::e_faceA, b2Vec2(-1, 0), b2Vec2(0, -1), 0,
         b2ContactFeature::e_face},
        {"too far from an end", b2Vec2(-1.4f, 0.4f), 0, b2Manifold::e_circles, b2Vec2(), b2Vec2(), 0, 0},
        {"too far from the face", b2Vec2(0.0f, 0.52f), 0, b2Manifold::e_circles, b2Vec2(), b2Vec2(), 0, 0},
    };
    for (const EdgeCircleCase& c : cases)
    {
        b2Manifold manifold;
        // A count no collision can give, so a function that returned on a miss without resetting
        // it would fail the next check.
        manifold.pointCount = 7;
        b2CollideEdgeAndCircle(&manifold, &edge, At(0, 0), &circle, At(c.centre.x, c.centre.y));
        ASSERT_EQ(c.points, manifold.pointCount) << c.label;
        // On a miss only the count has a meaning; the type, point and normal in those rows are
        // fillers.
        if (c.points == 0)
            continue;
        EXPECT_EQ(c.type, manifold.type) << c.label;
        EXPECT_NEAR(c.localPoint.x, manifold.localPoint.x, 1e-6f) << c.label;
        EXPECT_NEAR(c.localPoint.y, manifold.localPoint.y, 1e-6f) << c.label;
        EXPECT_NEAR(c.localNormal.x, manifold.localNormal.x, 1e-6f) << c.label;
        EXPECT_NEAR(c.localNormal.y, manifold.localNormal.y, 1e-6f) << c.label;
        EXPECT_EQ(c.indexA, manifold.points[0].id.cf.indexA) << c.label;
        EXPECT_EQ(c.typeA, manifold.points[0].id.cf.typeA) << c.label;
        EXPECT_EQ(0, manifold.points[0].id.cf.indexB) << c.label;
        EXPECT_EQ(b2ContactFeature::e_vertex, manifold.points[0].id.cf.typeB) << c.label;
        // The circle's own centre, in its own frame.
        EXPECT_EQ(0.0f, manifold.points[0].localPoint.x) << c.label;

        // The world manifold says the same: the normal from the edge to the circle, touching depth.
        b2WorldManifold world;
        world.Initialize(&manifold, At(0, 0), edge.m_radius, At(c.centre.x, c.centre.y), circle.m_radius);
        // The edge's body sits at the origin unturned, so its local vertices are world points.
        // Over the face the distance is 0.4, which makes the separation -0.1 less the edge's
        // radius.
        const float distance = PointSegmentDistance(c.centre, edge.m_vertex1, edge.m_vertex2);
        EXPECT_NEAR(distance - edge.m_radius - circle.m_radius, world.separations[0], 1e-5f) << c.label;
    }
}

TEST(Manifolds2D, ACircleOnAnInteriorChainVertexIsClaimedByOneOfTheTwoEdgesOnly)
{
    // Without the neighbour tests the edge beside the one the circle rests on also reports its
    // end vertex, and a rolling circle catches on the seam.
    const b2CircleShape circle = Circle(0.5f);
    struct ChainCase
    {
        const char* label;
        b2Vec2 points[3];
    };
    const ChainCase chains[] = {
        {"flat", {b2Vec2(-2, 0), b2Vec2(0, 0), b2Vec2(2, 0)}},
        {"ridge", {b2Vec2(-2, -0.5f), b2Vec2(0, 0), b2Vec2(2, -0.5f)}},
    };
    for (const ChainCase& chainCase : chains)
    {
        b2ChainShape chain;
        ASSERT_TRUE(chain.CreateChain(chainCase.points, 3));
        // Only 0.01 and 0.05 bring the seam within the circle's reach: at 0.05 on the flat chain
        // it is about 0.492 from the centre, at 0.2 already about 0.53. The wider samples check
        // that the face alone still claims the circle. 0 is left out because neither edge is then
        // the one below.
        for (const float x : {-0.4f, -0.2f, -0.05f, -0.01f, 0.01f, 0.05f, 0.2f, 0.4f})
        {
            // Resting on the face below it, just touching.
            const int32_t below = x < 0.0f ? 0 : 1;
            b2EdgeShape face;
            // A child edge taken from the chain carries its neighbouring vertex at the seam, which
            // an edge built with Set lacks. That neighbour is what lets the collision leave the
            // shared vertex to the other edge.
            chain.GetChildEdge(&face, below);
            const b2Vec2 e = face.m_vertex2 - face.m_vertex1;
            // The edge direction turned a quarter to the left, which is upwards because the chain
            // runs from left to right.
            b2Vec2 n(-e.y, e.x);
            n.Normalize();
            const float t = (x - face.m_vertex1.x) / e.x;
            // The centre goes out along the normal, not straight up, so that it projects back onto
            // the face at the sampled x on the sloping ridge too. 0.49 is a little less than the
            // radius, so the contact does not hang on rounding.
            const b2Vec2 centre = face.m_vertex1 + t * e + 0.49f * n;
            int32_t claims = 0;
            for (int32_t child = 0; child < 2; ++child)
            {
                b2EdgeShape edge;
                chain.GetChildEdge(&edge, child);
                b2Manifold manifold;
                b2CollideEdgeAndCircle(&manifold, &edge, At(0, 0), &circle, At(centre.x, centre.y));
                if (manifold.pointCount == 0)
                    continue;
                ++claims;
                EXPECT_EQ(below, child) << chainCase.label << " x " << x;
                EXPECT_EQ(b2Manifold::e_faceA, manifold.type) << chainCase.label << " x " << x;
            }
            // Exactly one claim rules out both faults: two edges reporting the same touch, and
            // neither doing so, which would leave a gap at the seam.
            EXPECT_EQ(1, claims) << chainCase.label << " x " << x;
        }
    }

    // The same edge with no neighbour claims its end vertex.
    b2EdgeShape lone;
    lone.Set(b2Vec2(0, 0), b2Vec2(2, 0));
    b2Manifold manifold;
    // The centre is sqrt(0.04 + 0.16), about 0.45, from the start vertex and projects before it,
    // so the vertex is the nearest feature.
    b2CollideEdgeAndCircle(&manifold, &lone, At(0, 0), &circle, At(-0.2f, 0.4f));
    EXPECT_EQ(1, manifold.pointCount);
    EXPECT_EQ(b2Manifold::e_circles, manifold.type);
}

TEST(Manifolds2D, TwoEqualStackedBoxesTakeTheFirstAsReferenceAndCirclesTouchingExactlyCount)
{
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    b2Manifold manifold;
    // The facing sides give the same separation, 1.0 - 0.5 - 0.5 = 0, from either box, so only the
    // tie rule picks the reference. Keeping it with the first argument stops the manifold type,
    // and with it the contact ids, from flipping between steps.
    b2CollidePolygons(&manifold, &box, At(0, 0), &box, At(0, 1.0f));
    ASSERT_EQ(2, manifold.pointCount);
    EXPECT_EQ(b2Manifold::e_faceA, manifold.type);
    EXPECT_NEAR(1.0f, manifold.localNormal.y, 1e-6f);
    // Swapped, the first is still the reference.
    b2CollidePolygons(&manifold, &box, At(0, 1.0f), &box, At(0, 0));
    EXPECT_EQ(b2Manifold::e_faceA, manifold.type);
    EXPECT_NEAR(-1.0f, manifold.localNormal.y, 1e-6f);
    // A clearly deeper face of B makes B the reference.
    b2PolygonShape wide;
    wide.SetAsBox(2.0f, 0.5f);
    // The reference is the face with the greatest separation, that is the least overlap. The
    // tilted box's lowest corner is at 0.9 - 0.5 * (cos 0.4 + sin 0.4), about 0.245, so it is some
    // 0.26 below the top of the wide box, while the best face of the tilted box is overlapped by
    // about 0.44.
    b2CollidePolygons(&manifold, &box, At(1.9f, 0.9f, 0.4f), &wide, At(0, 0));
    ASSERT_GT(manifold.pointCount, 0);
    EXPECT_EQ(b2Manifold::e_faceB, manifold.type);

    const b2CircleShape a = Circle(0.5f), b = Circle(0.25f);
    // 0.5, 0.25 and 0.75 are exact in binary, so this tests the equality itself: a distance equal
    // to the sum of the radii still touches.
    b2CollideCircles(&manifold, &a, At(0, 0), &b, At(0.75f, 0));
    EXPECT_EQ(1, manifold.pointCount);
    b2CollideCircles(&manifold, &a, At(0, 0), &b, At(0.7501f, 0));
    EXPECT_EQ(0, manifold.pointCount);

    // Coincident centres keep the default normal.
    b2CollideCircles(&manifold, &a, At(1, 1), &b, At(1, 1));
    b2WorldManifold world;
    world.Initialize(&manifold, At(1, 1), 0.5f, At(1, 1), 0.25f);
    EXPECT_EQ(1.0f, world.normal.x);
    EXPECT_EQ(0.0f, world.normal.y);
}

TEST(Manifolds2D, ClosestPointsOfTwoSegmentsLieOnThemAndMatchTheAnalyticDistance)
{
    struct LinesCase
    {
        const char* label;
        b2Vec2 a0, a1, b0, b1;
        float distance;
        b2Vec2 onA, onB;
    };
    // When parallel segments overlap, many pairs of points are equally near; the expected one is
    // the middle of the shared stretch, here x from 2 to 4, so 3. The segment in the row past the
    // end runs backwards, so its nearest end is its second.
    const LinesCase cases[] = {
        {"crossing", b2Vec2(-1, -1), b2Vec2(1, 1), b2Vec2(-1, 1), b2Vec2(1, -1), 0.0f, b2Vec2(0, 0), b2Vec2(0, 0)},
        {"apart, ends nearest", b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 1), b2Vec2(3, 2), std::sqrt(2.0f), b2Vec2(1, 0),
         b2Vec2(2, 1)},
        {"end over the middle", b2Vec2(-1, 0), b2Vec2(1, 0), b2Vec2(0.5f, 1), b2Vec2(0.5f, 3), 1.0f, b2Vec2(0.5f, 0),
         b2Vec2(0.5f, 1)},
        {"parallel overlapping", b2Vec2(0, 0), b2Vec2(4, 0), b2Vec2(2, 1), b2Vec2(6, 1), 1.0f, b2Vec2(3, 0),
         b2Vec2(3, 1)},
        {"parallel behind the start", b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(-3, 1), b2Vec2(-2, 1), std::sqrt(5.0f),
         b2Vec2(0, 0), b2Vec2(-2, 1)},
        {"parallel past the end", b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(4, 1), b2Vec2(3, 1), std::sqrt(5.0f), b2Vec2(1, 0),
         b2Vec2(3, 1)},
        {"first of no length", b2Vec2(1, 1), b2Vec2(1, 1), b2Vec2(0, 0), b2Vec2(2, 0), 1.0f, b2Vec2(1, 1),
         b2Vec2(1, 0)},
        {"both of no length", b2Vec2(1, 1), b2Vec2(1, 1), b2Vec2(4, 5), b2Vec2(4, 5), 5.0f, b2Vec2(1, 1), b2Vec2(4, 5)},
    };
    for (const LinesCase& c : cases)
    {
        b2Vec2 onA, onB;
        EXPECT_NEAR(c.distance, b2DistanceBetweenLines(&onA, &onB, c.a0, c.a1, c.b0, c.b1), 1e-5f) << c.label;
        EXPECT_NEAR(c.onA.x, onA.x, 1e-5f) << c.label;
        EXPECT_NEAR(c.onA.y, onA.y, 1e-5f) << c.label;
        EXPECT_NEAR(c.onB.x, onB.x, 1e-5f) << c.label;
        EXPECT_NEAR(c.onB.y, onB.y, 1e-5f) << c.label;
    }

    // Random segments against the reference: 0 when they cross, else the nearest end to the other.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-5.0f, 5.0f);
    for (int i = 0; i < 2000; ++i)
    {
        const b2Vec2 a0(coordinate(random), coordinate(random)), a1(coordinate(random), coordinate(random));
        const b2Vec2 b0(coordinate(random), coordinate(random)), b1(coordinate(random), coordinate(random));
        // Two segments in a plane that do not cross have a nearest pair in which at least one
        // point is an end, so the four end distances cover every case.
        const float expected = SegmentsCross(a0, a1, b0, b1)
                                   ? 0.0f
                                   : std::min({PointSegmentDistance(a0, b0, b1), PointSegmentDistance(a1, b0, b1),
                                               PointSegmentDistance(b0, a0, a1), PointSegmentDistance(b1, a0, a1)});
        b2Vec2 onA, onB;
        const float distance = b2DistanceBetweenLines(&onA, &onB, a0, a1, b0, b1);
        ASSERT_NEAR(expected, distance, 2e-4f) << "pair " << i;
        // The distance alone could be right with wrong points. This ties the two together, and the
        // next checks keep each point on its own segment rather than on the line beyond it.
        EXPECT_NEAR(distance, b2Distance(onA, onB), 1e-5f) << "pair " << i;
        EXPECT_LT(PointSegmentDistance(onA, a0, a1), 1e-4f) << "pair " << i;
        EXPECT_LT(PointSegmentDistance(onB, b0, b1), 1e-4f) << "pair " << i;
    }
}

TEST(Manifolds2D, ClippingRaysAndPointStatesResolveTheirBoundaryCases)
{
    b2ClipVertex in[2];
    in[0].v.Set(-1, 1);
    // The key shares its storage with the index and type fields, so it has to be cleared before
    // indexB is set; the other way round would wipe the 3.
    in[0].id.key = 0;
    in[0].id.cf.indexB = 3;
    in[1].v.Set(1, 1);
    in[1].id.key = 0;
    b2ClipVertex out[2];
    // Both on the positive side of the line y = 0.5 (normal +y): nothing kept.
    EXPECT_EQ(0, b2ClipSegmentToLine(out, in, b2Vec2(0, 1), 0.5f, 0));
    // One on each side of x = 0: the kept point and the crossing, tagged with the vertex given.
    in[1].v.Set(1, -1);
    // The ends lie at -1 and +1 from the line, so the crossing is halfway, at (0, 0). It takes
    // indexB from the first input vertex, which is why that one was marked with 3.
    ASSERT_EQ(2, b2ClipSegmentToLine(out, in, b2Vec2(1, 0), 0.0f, 5));
    EXPECT_EQ(-1.0f, out[0].v.x);
    EXPECT_NEAR(0.0f, out[1].v.x, 1e-6f);
    EXPECT_EQ(5, out[1].id.cf.indexA);
    EXPECT_EQ(3, out[1].id.cf.indexB);
    EXPECT_EQ(b2ContactFeature::e_vertex, out[1].id.cf.typeA);
    EXPECT_EQ(b2ContactFeature::e_face, out[1].id.cf.typeB);

    struct SegmentRay
    {
        const char* label;
        b2Vec2 p1, p2;
        bool hit;
    };
    // Segment from (1, -1) to (1, 1): its front faces +x.
    const SegmentRay rays[] = {
        {"from the front", b2Vec2(3, 0), b2Vec2(-1, 0), true},
        {"from the back", b2Vec2(-1, 0), b2Vec2(3, 0), false},
        {"parallel", b2Vec2(3, -2), b2Vec2(3, 2), false},
        {"exactly at an end", b2Vec2(3, 1), b2Vec2(-1, 1), true},
        {"past an end", b2Vec2(3, 1.01f), b2Vec2(-1, 1.01f), false},
    };
    for (const SegmentRay& r : rays)
    {
        b2RayCastInput input;
        input.p1 = r.p1;
        input.p2 = r.p2;
        input.maxFraction = 1.0f;
        b2RayCastOutput output;
        EXPECT_EQ(r.hit, b2RaycastSegment(&output, input, b2Vec2(1, -1), b2Vec2(1, 1))) << r.label;
        if (r.hit)
        {
            // Both hits travel 4 along x and meet the segment after 2, hence one half.
            EXPECT_NEAR(0.5f, output.fraction, 1e-6f) << r.label;
        }
    }

    b2AABB box;
    box.lowerBound.Set(-1, -1);
    box.upperBound.Set(1, 1);
    b2RayCastInput input;
    input.p1.Set(0, 0);
    input.p2.Set(5, 0);
    input.maxFraction = 1.0f;
    b2RayCastOutput output;
    // A ray starting inside the box would enter it at a negative fraction, -1 / 5, and is reported
    // as a miss.
    EXPECT_FALSE(box.RayCast(&output, input));
    input.p1.Set(-3, 0);
    ASSERT_TRUE(box.RayCast(&output, input));
    // From -3 to 5 the ray covers 8 and enters at x = -1 after 2.
    EXPECT_NEAR(0.25f, output.fraction, 1e-6f);
    EXPECT_EQ(-1.0f, output.normal.x);

    b2Manifold empty, two;
    empty.pointCount = 0;
    two.pointCount = 2;
    two.points[0].id.key = 1;
    two.points[1].id.key = 2;
    b2PointState first[2], second[2];
    // Points are matched by id key. The first array tells what became of the old manifold's
    // points, the second where the new one's come from; slots beyond a manifold's count stay null.
    b2GetPointStates(first, second, &empty, &two);
    EXPECT_EQ(b2_nullState, first[0]);
    EXPECT_EQ(b2_addState, second[0]);
    EXPECT_EQ(b2_addState, second[1]);
    b2GetPointStates(first, second, &two, &two);
    EXPECT_EQ(b2_persistState, first[1]);
    EXPECT_EQ(b2_persistState, second[0]);
}
