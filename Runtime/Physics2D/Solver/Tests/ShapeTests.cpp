// The solver's shapes: polygon hulls and their refusals, the mass of every kind against closed
// forms, ray hits against analytic answers, edges and chains with their neighbour vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Physics2D/Solver/b2BlockAllocator.h"
#include "Runtime/Physics2D/Solver/b2Collision.h"
#include "Runtime/Physics2D/Solver/b2Shape.h"

namespace
{
// Absolute tolerance, the default of ExpectVec and the slack for unit normals, ray fractions and
// the behind-every-edge check. It suits coordinates of a few units; the mass test passes a wider
// 1e-4.
constexpr float kTol = 1e-5f;

// SetIdentity is called explicitly so that callers get a transform with no offset and no turn,
// whatever the default constructor leaves in it.
b2Transform Identity()
{
    b2Transform xf;
    xf.SetIdentity();
    return xf;
}

// Compares per component, so a failure tells which axis is off. Failures are reported at these two
// lines for every caller, which leaves the label as the clue to the case that failed.
void ExpectVec(const b2Vec2& expected, const b2Vec2& actual, const char* label, float tol = kTol)
{
    EXPECT_NEAR(expected.x, actual.x, tol) << label;
    EXPECT_NEAR(expected.y, actual.y, tol) << label;
}

// Recognises the fallback polygon by exact equality and in stored order: 2 by 2 around the origin,
// counter-clockwise from (-1, -1). The same box starting at another corner would not pass.
bool IsUnitBox(const b2PolygonShape& polygon)
{
    const b2Vec2 box[4] = {b2Vec2(-1, -1), b2Vec2(1, -1), b2Vec2(1, 1), b2Vec2(-1, 1)};
    if (polygon.m_count != 4)
        return false;
    for (int i = 0; i < 4; ++i)
        if (!(polygon.m_vertices[i] == box[i]))
            return false;
    return true;
}
} // namespace

// Runs Set over a table of point lists and checks the stored vertices in order, not merely as a
// set, so both the start point and the counter-clockwise direction are part of what is pinned.
TEST(Shapes2D, PolygonSetBuildsTheHullFromTheRightmostLowestPointOrFallsBackToTheUnitBox)
{
    struct HullCase
    {
        const char* label;
        std::vector<b2Vec2> points;
        std::vector<b2Vec2> hull; // empty: the unit box
    };
    // Points 0.001 or 0.002 apart count as one, so two such pairs leave two points and no hull. In
    // the ten-point case (10, 10) and (-10, -10) stand ninth and tenth: were they read, they would
    // become corners. For the squares, x = 2 is shared by (2, 0) and (2, 2), and the lower one
    // starts the hull.
    const HullCase cases[] = {
        {"two points", {b2Vec2(0, 0), b2Vec2(3, 1)}, {}},
        {"two pairs welded", {b2Vec2(0, 0), b2Vec2(0.001f, 0), b2Vec2(2, 2), b2Vec2(2, 2.002f)}, {}},
        {"an inner point dropped",
         {b2Vec2(0, 0), b2Vec2(2, 0), b2Vec2(1, 1), b2Vec2(2, 2), b2Vec2(0, 2)},
         {b2Vec2(2, 0), b2Vec2(2, 2), b2Vec2(0, 2), b2Vec2(0, 0)}},
        {"collinear on an edge keeps the farthest",
         {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 0), b2Vec2(2, 2), b2Vec2(0, 2)},
         {b2Vec2(2, 0), b2Vec2(2, 2), b2Vec2(0, 2), b2Vec2(0, 0)}},
        {"equal x starts at the lower y",
         {b2Vec2(1, 1), b2Vec2(-1, 0), b2Vec2(1, -1)},
         {b2Vec2(1, -1), b2Vec2(1, 1), b2Vec2(-1, 0)}},
        {"only the first eight points",
         {b2Vec2(0, 0), b2Vec2(1, 0.5f), b2Vec2(2, 0), b2Vec2(1.5f, 1), b2Vec2(2, 2), b2Vec2(1, 1.5f), b2Vec2(0, 2),
          b2Vec2(0.5f, 1), b2Vec2(10, 10), b2Vec2(-10, -10)},
         {b2Vec2(2, 0), b2Vec2(2, 2), b2Vec2(0, 2), b2Vec2(0, 0)}},
    };
    for (const HullCase& c : cases)
    {
        b2PolygonShape polygon;
        polygon.Set(c.points.data(), int32_t(c.points.size()));
        if (c.hull.empty())
        {
            EXPECT_TRUE(IsUnitBox(polygon)) << c.label;
            continue;
        }
        // The count has to match before the loop below, which indexes the expected hull by
        // m_count. A mismatch ends the whole test, later cases included.
        ASSERT_EQ(int32_t(c.hull.size()), polygon.m_count) << c.label;
        for (int32_t i = 0; i < polygon.m_count; ++i)
        {
            ExpectVec(c.hull[size_t(i)], polygon.m_vertices[i], c.label);
            // Outward unit normals: every vertex lies behind every edge.
            EXPECT_NEAR(1.0f, polygon.m_normals[i].Length(), kTol) << c.label;
            // For the edge from (2, 0) to (2, 2) the normal is (1, 0), and vertex (0, 2) gives (1,
            // 0)·(-2, 2) = -2, behind it. The edge's own two ends give 0, hence a limit of kTol
            // rather than a strict less-than.
            for (int32_t j = 0; j < polygon.m_count; ++j)
                EXPECT_LE(b2Dot(polygon.m_normals[i], polygon.m_vertices[j] - polygon.m_vertices[i]), kTol) << c.label;
        }
    }
}

// Validate judges the points as the caller ordered them, whereas Set reorders them into a hull.
// Some lists refused here would therefore still give Set a proper hull.
TEST(Shapes2D, PolygonValidateAcceptsOnlyWhatMakesASoundPolygonInTheCallersOrder)
{
    const float nan = std::nanf("");
    struct ValidateCase
    {
        const char* label;
        std::vector<b2Vec2> points;
        bool valid;
    };
    // Both windings pass. The crossed case has the four corners of a square but visits them along
    // its diagonals, so its edges intersect. The repeated point leaves three distinct corners, yet
    // its first edge has no length. Nine points is one more than the eight that Set takes.
    const ValidateCase cases[] = {
        {"unit square counter-clockwise", {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(1, 1), b2Vec2(0, 1)}, true},
        {"unit square clockwise", {b2Vec2(0, 0), b2Vec2(0, 1), b2Vec2(1, 1), b2Vec2(1, 0)}, true},
        {"two points", {b2Vec2(0, 0), b2Vec2(1, 0)}, false},
        {"nine points",
         {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 0.5f), b2Vec2(2.5f, 1.5f), b2Vec2(2, 2.5f), b2Vec2(1, 3), b2Vec2(0, 3),
          b2Vec2(-1, 2), b2Vec2(-1, 1)},
         false},
        {"crossed ordering of a square", {b2Vec2(0, 0), b2Vec2(1, 1), b2Vec2(1, 0), b2Vec2(0, 1)}, false},
        {"collinear", {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 0)}, false},
        {"welded down to two", {b2Vec2(0, 0), b2Vec2(0.001f, 0), b2Vec2(1, 1), b2Vec2(1.001f, 1)}, false},
        {"not a number", {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(nan, 1)}, false},
        {"a repeated point in the caller's order", {b2Vec2(0, 0), b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(0, 1)}, false},
    };
    for (const ValidateCase& c : cases)
        EXPECT_EQ(c.valid, b2PolygonShape::Validate(c.points.data(), int32_t(c.points.size()))) << c.label;

    // Everything that validates builds a polygon with a finite centroid and positive area.
    for (const ValidateCase& c : cases)
    {
        if (!c.valid)
            continue;
        b2PolygonShape polygon;
        // Set also receives the clockwise square, which it turns into a counter-clockwise hull, so
        // the area below comes out positive for either winding.
        polygon.Set(c.points.data(), int32_t(c.points.size()));
        b2MassData mass;
        polygon.ComputeMass(&mass, 1.0f);
        EXPECT_TRUE(polygon.m_centroid.IsValid()) << c.label;
        EXPECT_GT(mass.area, 0.0f) << c.label;
    }
}

// Expected inertias are about the shape's local origin, not its centre of mass: each is the
// central inertia plus mass times the squared distance of the centre. That is why most shapes here
// are placed away from the origin.
TEST(Shapes2D, MassCentreAndInertiaOfEveryKindMatchTheirClosedForms)
{
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    // The centre (1, 2) lies at squared distance 5, so the expected inertia is mass times (0.5² /
    // 2 + 5), the 0.125 + 5 of the table.
    circle.m_p.Set(1, 2);

    b2PolygonShape box;
    // Arguments are half extents: a 2 by 1 box, area 2, mass 6 at density 3. Its central term is
    // (4 + 1) / 12 = 1.25 / 3 and its centre adds 2² + 1² = 5, giving 6 × 5.4167 = 32.5. The turn
    // of 0.3 must not alter any of this.
    box.SetAsBox(1.0f, 0.5f, b2Vec2(2, 1), 0.3f);

    b2PolygonShape triangle;
    // A right triangle with legs of 1: area 0.5, mass 1 at density 2, centroid a third along each
    // leg. About the corner at the origin, x² and y² each integrate to 1/12, so the inertia is 2 ×
    // 2/12.
    const b2Vec2 corners[3] = {b2Vec2(0, 1), b2Vec2(0, 0), b2Vec2(1, 0)};
    triangle.Set(corners, 3);
    // Clockwise on purpose: the area, and so the mass, is taken absolute (the inertia is not
    // defined for this winding; Set never makes it).
    b2PolygonShape clockwise;
    // The fields are filled by hand because Set would reorder the points counter-clockwise and the
    // winding under test would be lost.
    clockwise.m_count = 3;
    clockwise.m_vertices[0].Set(0, 0);
    clockwise.m_vertices[1].Set(0, 1);
    clockwise.m_vertices[2].Set(1, 0);

    b2CapsuleShape capsule;
    // The last argument is a vector across the axis whose length equals the radius; the calls in
    // these tests all keep to that. SetByEndCaps can refuse its input, so its result is asserted
    // before the shape is used.
    ASSERT_TRUE(capsule.SetByEndCaps(1.0f, b2Vec2(-1, 0), b2Vec2(1, 0), b2Vec2(0, 1)));
    b2CapsuleShape movedCapsule;
    // The centre is the midpoint of the end caps, (1, 2.5), at squared distance 1 + 6.25 = 7.25
    // from the origin: the factor applied to the whole mass in the table.
    ASSERT_TRUE(movedCapsule.SetByEndCaps(0.5f, b2Vec2(1, 1), b2Vec2(1, 4), b2Vec2(0.5f, 0)));

    b2EdgeShape edge;
    // Edges and chains have no area, so even density 5 must give zero mass. The edge still reports
    // its midpoint (2, 1.5) as centre, while the chain reports the origin.
    edge.Set(b2Vec2(1, 1), b2Vec2(3, 2));
    b2ChainShape chain;
    const b2Vec2 chainPoints[3] = {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(1, 1)};
    ASSERT_TRUE(chain.CreateChain(chainPoints, 3));

    const float pi = b2_pi;
    // Capsule: the middle counts length times radius, the caps one disc.
    const float capsuleRect = 3.0f * 0.5f, capsuleDisc = pi * 0.25f;
    struct MassCase
    {
        const char* label;
        const b2Shape* shape;
        float density;
        float mass;
        b2Vec2 center;
        float inertia; // negative: not checked
        float area;
    };
    const MassCase cases[] = {
        {"circle", &circle, 2.0f, 2.0f * pi * 0.25f, b2Vec2(1, 2), 2.0f * pi * 0.25f * (0.125f + 5.0f), pi * 0.25f},
        {"turned box", &box, 3.0f, 6.0f, b2Vec2(2, 1), 6.0f * (1.25f / 3.0f + 5.0f), 2.0f},
        {"triangle", &triangle, 2.0f, 1.0f, b2Vec2(1.0f / 3, 1.0f / 3), 2.0f / 6.0f, 0.5f},
        {"clockwise triangle", &clockwise, 2.0f, 1.0f, b2Vec2(1.0f / 3, 1.0f / 3), -1.0f, 0.5f},
        {"capsule radius 1 length 2", &capsule, 1.0f, 2.0f + pi, b2Vec2(0, 0),
         pi * (1.0f + 0.5f) + 2.0f * (1.0f + 4.0f) / 12.0f, pi + 2.0f},
        {"capsule off the origin", &movedCapsule, 1.0f, capsuleRect + capsuleDisc, b2Vec2(1, 2.5f),
         (capsuleRect + capsuleDisc) * 7.25f + capsuleDisc * (9.0f / 4 + 0.125f) + capsuleRect * (0.25f + 9.0f) / 12,
         capsuleDisc + capsuleRect},
        {"edge", &edge, 5.0f, 0.0f, b2Vec2(2, 1.5f), 0.0f, 0.0f},
        {"chain", &chain, 5.0f, 0.0f, b2Vec2(0, 0), 0.0f, 0.0f},
    };
    for (const MassCase& c : cases)
    {
        b2MassData mass;
        // An impossible area is planted first, so a shape that forgets to write the field is
        // caught. This matters most for the edge and the chain, whose expected area is 0 and could
        // otherwise match by chance.
        mass.area = -1.0f;
        c.shape->ComputeMass(&mass, c.density);
        EXPECT_NEAR(c.mass, mass.mass, 1e-4f) << c.label;
        ExpectVec(c.center, mass.center, c.label, 1e-4f);
        if (c.inertia >= 0.0f)
        {
            // The tolerance grows with the value: about 0.0335 for the box's 32.5, but never under
            // 0.001, so expected zeros still have some slack.
            EXPECT_NEAR(c.inertia, mass.I, 1e-3f * (1.0f + c.inertia)) << c.label;
        }
        EXPECT_NEAR(c.area, mass.area, 1e-4f) << c.label;
    }
}

// Each expected fraction is the distance to the surface divided by the ray's full length, and each
// normal is in world space, facing back towards the ray's start.
TEST(Shapes2D, RaysHitEveryKindWhereTheGeometrySaysAndMissFromInside)
{
    b2CircleShape circle;
    circle.m_radius = 1.0f;
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    b2CapsuleShape capsule;
    ASSERT_TRUE(capsule.SetByEndCaps(0.5f, b2Vec2(-1, 0), b2Vec2(1, 0), b2Vec2(0, 0.5f)));
    b2EdgeShape edge;
    edge.Set(b2Vec2(-1, 0), b2Vec2(1, 0));
    const b2Vec2 line[2] = {b2Vec2(-1, 0), b2Vec2(1, 0)};
    b2ChainShape thin;
    ASSERT_TRUE(thin.CreateChain(line, 2));
    b2ChainShape thick;
    ASSERT_TRUE(thick.CreateChain(line, 2));
    thick.m_radius = 0.51f; // the ray stops 0.5 from the segment (radius less the skin)

    b2Transform moved;
    // A quarter turn combined with an offset. A normal left in the shape's own frame would come
    // out 90 degrees off, which the two moved cases would show.
    moved.Set(b2Vec2(10, -5), 0.5f * b2_pi);
    struct RayCase
    {
        const char* label;
        const b2Shape* shape;
        b2Transform xf;
        b2Vec2 p1, p2;
        bool hit;
        // Fraction and normal are compared only for hits; the values in the rows of misses are
        // placeholders.
        float fraction;
        b2Vec2 normal;
    };
    const b2Transform id = Identity();
    // The moved circle sits at (10, -5), so the ray rising from y = -8 meets it at y = -6: 2 of 8
    // units. Along its axis the capsule begins at -1 - 0.5 = -1.5, which is 3.5 of 10 from x = -5.
    // The thick chain is met at y = 0.5, 1.5 of 4. An edge is hit from both sides, with the normal
    // flipping to face the ray.
    const RayCase cases[] = {
        {"circle", &circle, id, b2Vec2(-3, 0), b2Vec2(3, 0), true, 2.0f / 6, b2Vec2(-1, 0)},
        {"circle turned and moved", &circle, moved, b2Vec2(10, -8), b2Vec2(10, 0), true, 2.0f / 8, b2Vec2(0, -1)},
        {"circle from inside", &circle, id, b2Vec2(0, 0), b2Vec2(3, 0), false, 0, b2Vec2()},
        {"box", &box, id, b2Vec2(0, -3), b2Vec2(0, 3), true, 2.0f / 6, b2Vec2(0, -1)},
        {"box turned and moved", &box, moved, b2Vec2(7, -5), b2Vec2(10, -5), true, 2.0f / 3, b2Vec2(-1, 0)},
        {"box from inside", &box, id, b2Vec2(0, 0), b2Vec2(0, 3), false, 0, b2Vec2()},
        {"box short of it", &box, id, b2Vec2(0, -3), b2Vec2(0, -2), false, 0, b2Vec2()},
        {"capsule side", &capsule, id, b2Vec2(0, 3), b2Vec2(0, -3), true, 2.5f / 6, b2Vec2(0, 1)},
        {"capsule along its axis hits the nearer cap", &capsule, id, b2Vec2(-5, 0), b2Vec2(5, 0), true, 3.5f / 10,
         b2Vec2(-1, 0)},
        {"capsule from inside", &capsule, id, b2Vec2(0, 0.2f), b2Vec2(0, 3), false, 0, b2Vec2()},
        {"edge from below", &edge, id, b2Vec2(0, -2), b2Vec2(0, 2), true, 0.5f, b2Vec2(0, -1)},
        {"edge from above", &edge, id, b2Vec2(0.5f, 2), b2Vec2(0.5f, -2), true, 0.5f, b2Vec2(0, 1)},
        {"edge beyond its end", &edge, id, b2Vec2(1.5f, 2), b2Vec2(1.5f, -2), false, 0, b2Vec2()},
        {"thin chain as an edge", &thin, id, b2Vec2(0, 2), b2Vec2(0, -2), true, 0.5f, b2Vec2(0, 1)},
        {"thick chain as a capsule", &thick, id, b2Vec2(0, 2), b2Vec2(0, -2), true, 1.5f / 4, b2Vec2(0, 1)},
    };
    for (const RayCase& c : cases)
    {
        b2RayCastInput input;
        input.p1 = c.p1;
        input.p2 = c.p2;
        // A limit of 1 ends the ray at p2. The short ray stops at y = -2, one unit before the
        // box's face at y = -1, and so has to miss.
        input.maxFraction = 1.0f;
        b2RayCastOutput output;
        // Index 0 is the one child that each of these shapes has, the two-point chains included.
        ASSERT_EQ(c.hit, c.shape->RayCast(&output, input, c.xf, 0)) << c.label;
        if (!c.hit)
            continue;
        EXPECT_NEAR(c.fraction, output.fraction, kTol) << c.label;
        ExpectVec(c.normal, output.normal, c.label);
    }
}

// Neighbour vertices are checked at both ends of an open chain, with and without ones set by hand,
// then across the join of a loop, in a clone and after a rebuild.
TEST(Shapes2D, ChainsGiveEachChildItsNeighboursAndTheLastNeverReadsPastTheArray)
{
    // The last child's far neighbour is the chain's next vertex, not the slot after the array.
    const b2Vec2 points[4] = {b2Vec2(0, 0), b2Vec2(1, 0), b2Vec2(2, 1), b2Vec2(3, 1)};
    b2ChainShape open;
    ASSERT_TRUE(open.CreateChain(points, 4));
    ASSERT_EQ(3, open.GetChildCount());
    // The same edge object is reused for successive children, so GetChildEdge has to clear
    // neighbour flags as well as set them. Child 0 is asked for after child 2, whose m_hasVertex0
    // was true.
    b2EdgeShape edge;
    open.GetChildEdge(&edge, 2);
    EXPECT_EQ(b2Shape::e_edge, edge.GetType());
    ExpectVec(points[2], edge.m_vertex1, "last child start");
    ExpectVec(points[3], edge.m_vertex2, "last child end");
    EXPECT_TRUE(edge.m_hasVertex0);
    ExpectVec(points[1], edge.m_vertex0, "last child before");
    EXPECT_FALSE(edge.m_hasVertex3);
    open.GetChildEdge(&edge, 0);
    EXPECT_FALSE(edge.m_hasVertex0);
    EXPECT_TRUE(edge.m_hasVertex3);
    ExpectVec(points[2], edge.m_vertex3, "first child after");

    // Vertices set by hand serve the two ends of an open chain: the first child gets the previous
    // one, the last child the next one.
    open.SetPrevVertex(b2Vec2(-1, -1));
    open.SetNextVertex(b2Vec2(4, 5));
    open.GetChildEdge(&edge, 2);
    EXPECT_TRUE(edge.m_hasVertex3);
    ExpectVec(b2Vec2(4, 5), edge.m_vertex3, "last child after, set");
    open.GetChildEdge(&edge, 0);
    EXPECT_TRUE(edge.m_hasVertex0);
    ExpectVec(b2Vec2(-1, -1), edge.m_vertex0, "first child before, set");

    // A loop closes with a copy of the first point; each end's neighbour is beyond the join.
    b2ChainShape loop;
    ASSERT_TRUE(loop.CreateLoop(points, 4));
    // Four points make five stored vertices and four children; child 3 runs from points[3] to the
    // copy of points[0]. What follows it is points[1], since the copy and points[0] are the same
    // place.
    ASSERT_EQ(5, loop.m_count);
    ASSERT_EQ(4, loop.GetChildCount());
    ExpectVec(points[0], loop.m_vertices[4], "closing copy");
    loop.GetChildEdge(&edge, 3);
    ExpectVec(points[3], edge.m_vertex1, "closing child start");
    ExpectVec(points[0], edge.m_vertex2, "closing child end");
    EXPECT_TRUE(edge.m_hasVertex3);
    ExpectVec(points[1], edge.m_vertex3, "closing child after");
    loop.GetChildEdge(&edge, 0);
    EXPECT_TRUE(edge.m_hasVertex0);
    ExpectVec(points[3], edge.m_vertex0, "first child before the join");

    // A copy keeps the vertices and both neighbours; a fresh chain forgets them.
    b2BlockAllocator allocator;
    b2Shape* copy = loop.Clone(&allocator);
    auto* copied = static_cast<b2ChainShape*>(copy);
    ASSERT_EQ(5, copied->m_count);
    // Compares addresses, not contents: the copy needs an array of its own, because the two chains
    // are destroyed or rebuilt independently below.
    EXPECT_NE(loop.m_vertices, copied->m_vertices);
    EXPECT_TRUE(copied->m_hasPrevVertex && copied->m_hasNextVertex);
    ExpectVec(points[3], copied->m_prevVertex, "copied before");
    // The clone lives in allocator memory, and Free receives just a pointer and a size. The
    // destructor is therefore run by hand first, and the block goes back with the full size of the
    // derived type.
    copied->~b2ChainShape();
    allocator.Free(copy, sizeof(b2ChainShape));
    // Rebuilds a chain that is already filled, replacing five vertices with two. Neighbour flags
    // left from the loop would give the new ends vertices that no longer belong to them.
    loop.CreateChain(points, 2);
    EXPECT_FALSE(loop.m_hasPrevVertex || loop.m_hasNextVertex);

    // Out of range: an empty edge, no read at all.
    open.GetChildEdge(&edge, 3);
    ExpectVec(b2Vec2(0, 0), edge.m_vertex1, "out of range");
    ExpectVec(b2Vec2(0, 0), edge.m_vertex2, "out of range");
    EXPECT_FALSE(edge.m_hasVertex0 || edge.m_hasVertex3);
    b2PolygonShape asPolygon;
    open.GetChildEdge(&asPolygon, 3);
    ExpectVec(b2Vec2(0, 0), asPolygon.m_vertices[1], "polygon out of range");
}

// A chain's radius decides its nature: up to the skin radius it is a bare line, above it each
// segment is a capsule. The second half contrasts how the other shapes respond to the skin flag of
// ComputeAABB.
TEST(Shapes2D, ThinChainsHoldNothingAndIgnoreTheSkinWhileThickOnesAreCapsules)
{
    const b2Vec2 points[3] = {b2Vec2(0, 0), b2Vec2(2, 0), b2Vec2(2, 2)};
    b2ChainShape chain;
    ASSERT_TRUE(chain.CreateChain(points, 3));
    const b2Transform id = Identity();
    EXPECT_EQ(b2_polygonRadius, chain.m_radius);
    // The point lies exactly on the first segment, and a thin chain still does not contain it.
    EXPECT_FALSE(chain.TestPoint(id, b2Vec2(1, 0)));
    b2AABB withSkin, without;
    chain.ComputeAABB(&withSkin, id, 0, true);
    chain.ComputeAABB(&without, id, 0, false);
    ExpectVec(b2Vec2(0, 0), withSkin.lowerBound, "thin box");
    ExpectVec(b2Vec2(2, 0), withSkin.upperBound, "thin box");
    ExpectVec(without.lowerBound, withSkin.lowerBound, "thin box without skin");

    // Raising the radius is enough to make the chain thick; nothing has to be rebuilt.
    chain.m_radius = 0.5f;
    struct PointCase
    {
        b2Vec2 p;
        bool inside;
    };
    // TestPoint takes no child index, so these cover both segments: (2.4, 1.5) is 0.4 from the
    // upright one. The points past (0, 0) and (2, 2) test the round ends, inside at 0.49 and
    // outside at 0.51.
    const PointCase points2[] = {{b2Vec2(1, 0.49f), true},    {b2Vec2(1, 0.51f), false}, {b2Vec2(2.4f, 1.5f), true},
                                 {b2Vec2(2.6f, 1.5f), false}, {b2Vec2(2, 2.49f), true},  {b2Vec2(-0.49f, 0), true},
                                 {b2Vec2(2, 2.51f), false}};
    for (const PointCase& c : points2)
        EXPECT_EQ(c.inside, chain.TestPoint(id, c.p)) << c.p.x << ", " << c.p.y;
    // Child 1 runs from (2, 0) to (2, 2) and grows by 0.5 on every side even with the skin flag
    // off, because for a thick chain the radius is its body.
    chain.ComputeAABB(&without, id, 1, false);
    ExpectVec(b2Vec2(1.5f, -0.5f), without.lowerBound, "thick box");
    ExpectVec(b2Vec2(2.5f, 2.5f), without.upperBound, "thick box");

    // Circles and capsules carry their radius as their body; polygons and edges grow by the skin.
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    b2CapsuleShape capsule;
    ASSERT_TRUE(capsule.SetByEndCaps(0.5f, b2Vec2(0, 0), b2Vec2(0, 1), b2Vec2(0.5f, 0)));
    b2PolygonShape box;
    box.SetAsBox(1, 1);
    b2EdgeShape edge;
    edge.Set(b2Vec2(0, 0), b2Vec2(1, 0));
    const struct
    {
        const b2Shape* shape;
        // How far the box moves outwards on each side when the skin flag is switched on.
        float growth;
    } boxes[] = {{&circle, 0.0f}, {&capsule, 0.0f}, {&box, b2_polygonRadius}, {&edge, b2_polygonRadius}};
    for (const auto& c : boxes)
    {
        c.shape->ComputeAABB(&withSkin, id, 0, true);
        c.shape->ComputeAABB(&without, id, 0, false);
        ExpectVec(without.lowerBound - b2Vec2(c.growth, c.growth), withSkin.lowerBound, "skin");
        ExpectVec(without.upperBound + b2Vec2(c.growth, c.growth), withSkin.upperBound, "skin");
    }
}

TEST(Shapes2D, TheSkinSettingTakesEffectAtTheNextUseOfEveryShape)
{
    // The skin radius is a mutable global shared by all tests in the process, so its value is kept
    // here and put back at the end.
    const float saved = b2_polygonRadius;
    const b2Vec2 line[2] = {b2Vec2(0, 0), b2Vec2(2, 0)};
    b2ChainShape chain;
    ASSERT_TRUE(chain.CreateChain(line, 2));
    // With the default skin a radius of 0.03 makes a capsule, which holds a point 0.02 above the
    // line.
    chain.m_radius = 0.03f;
    b2Transform xf;
    xf.SetIdentity();
    const b2Vec2 nearLine(1.0f, 0.02f);
    EXPECT_TRUE(chain.TestPoint(xf, nearLine)); // thicker than the 0.01 skin: a capsule

    // Written as the 2D physics settings write it, between uses: the same chain is now thin.
    b2_polygonRadius = 0.05f;
    // Nothing in the chain changed: its 0.03 is now below the skin of 0.05, so the comparison must
    // be made at each call and not stored when the chain is built.
    EXPECT_FALSE(chain.TestPoint(xf, nearLine));
    b2AABB box;
    chain.ComputeAABB(&box, xf, 0, true);
    // Exactly 0 although the skin was asked for: a thin chain's box gets no growth.
    EXPECT_EQ(0.0f, box.lowerBound.y);
    // Constructed after the change, so their default radius has to be the new skin value.
    b2PolygonShape polygon;
    b2EdgeShape edge;
    EXPECT_EQ(0.05f, polygon.m_radius);
    EXPECT_EQ(0.05f, edge.m_radius);
    // Reached even when a check above fails, since those after the change are all EXPECT. An
    // ASSERT there would return early and leave 0.05 in force for later tests.
    b2_polygonRadius = saved;
}
