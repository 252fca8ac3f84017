/*
 * Feeds hand-made and random 2D and 3D contours to the tessellator and judges the result mainly by
 * filled area, which stays the same however the region is cut into triangles. Most tests go
 * through Tessellate, which runs one complete tessellation and copies the output into a TessOutput
 * that outlives the tessellator; SignedArea and TriangleArea then measure that copy. Winding rules
 * are passed as the numbers 0 to 4, and the same numbers index the expected areas and the GLU rule
 * table, so those orders must agree. Where GLU is available, GluArea measures the same contours
 * independently. The allocation tests replace the memory hooks with FailingHooks, which refuses
 * one chosen request and records the blocks still held.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "Runtime/Meshes/Geometry/Tessellator.h"

#if HAVE_REFERENCE_GLU_TESSELLATOR
#include <GL/glu.h>
#endif

namespace
{
// The length has to be even: Tessellate passes size / 2 as the vertex count, so {0, 0, 4, 0, 4, 4}
// is three corners. The last corner joins back to the first without being repeated.
typedef std::vector<float> Contour; // x, y pairs

// Copies of the tessellator's output. The vectors stay empty when the matching getter returns
// null, which is how the tests recognise a run that produced nothing.
struct TessOutput
{
    int result = 0;
    std::vector<float> vertices;
    std::vector<int> vertexIndices;
    std::vector<int> elements;
    int elementCount = 0;
};

// Runs one tessellation from creation to deletion. The result code is returned rather than
// asserted, so that tests expecting a failure can use the same helper. The input has two floats
// per vertex; vertexSize sets the floats per output vertex.
TessOutput Tessellate(const std::vector<Contour>& contours, int rule, int elementType = kTessPolygons, int polySize = 3,
                      const float* normal = nullptr, int vertexSize = 2)
{
    TESStesselator* tess = tessNewTess(nullptr);
    for (const Contour& c : contours)
        tessAddContour(tess, 2, c.data(), sizeof(float) * 2, int(c.size() / 2));
    TessOutput out;
    out.result = tessTesselate(tess, rule, elementType, polySize, vertexSize, normal);
    const int vertexCount = tessGetVertexCount(tess);
    out.elementCount = tessGetElementCount(tess);
    // A failed run leaves the getters null, and forming a range from a null pointer has to be
    // avoided, hence the test before each copy.
    if (tessGetVertices(tess) != nullptr)
        out.vertices.assign(tessGetVertices(tess), tessGetVertices(tess) + vertexCount * vertexSize);
    if (tessGetVertexIndices(tess) != nullptr)
        out.vertexIndices.assign(tessGetVertexIndices(tess), tessGetVertexIndices(tess) + vertexCount);
    // Number of ints each element takes. A boundary contour is a pair of first vertex and vertex
    // count; a connected polygon holds polySize vertex indices followed by polySize neighbour
    // indices, so 6 for triangles; a plain polygon holds polySize indices.
    const int perElement = elementType == kTessBoundaryContours    ? 2
                           : elementType == kTessConnectedPolygons ? polySize * 2
                                                                   : polySize;
    if (tessGetElements(tess) != nullptr)
        out.elements.assign(tessGetElements(tess), tessGetElements(tess) + out.elementCount * perElement);
    // Deleting the tessellator releases its output arrays, so the copies above must come before
    // this call.
    tessDeleteTess(tess);
    return out;
}

// Shoelace formula: half the sum of the cross products of successive corners, positive when the
// loop runs counter-clockwise. For the unit square from (0, 0) the terms are 0, 1, 1, 0, giving 1.
// The stride counts floats per vertex, and the first two are taken as x and y.
double SignedArea(const float* v, const int* indices, int count, int stride = 2)
{
    double area = 0;
    for (int i = 0; i < count; ++i)
    {
        const float* a = v + indices[i] * stride;
        // The modulo joins the last corner back to the first.
        const float* b = v + indices[(i + 1) % count] * stride;
        // Widening to double before multiplying keeps the products of large floats from being
        // rounded before they are subtracted.
        area += double(a[0]) * b[1] - double(b[0]) * a[1];
    }
    return area / 2;
}

// Triangles all wind one way (counter-clockwise in the sweep plane, whose t axis may point down
// when the normal is computed); returns their total area.
double TriangleArea(const TessOutput& out)
{
    // Two passes are needed: the sum over all triangles first settles which way they wind, then
    // each triangle is held to that sign. Elements are read three indices apart and vertices two
    // floats apart, so the output must be plain triangles with a vertex size of 2.
    double total = 0;
    for (int i = 0; i < out.elementCount; ++i)
        total += SignedArea(out.vertices.data(), &out.elements[size_t(i) * 3], 3);
    // Slivers at crossings, whose output positions are interpolated in floats, may flip.
    const double sign = total < 0 ? -1 : 1;
    // With no triangles this loop does nothing and the area returned is 0, as expected for rules
    // that fill nothing.
    for (int i = 0; i < out.elementCount; ++i)
        EXPECT_GE(SignedArea(out.vertices.data(), &out.elements[size_t(i) * 3], 3) * sign, -1e-5) << "triangle " << i;
    return std::fabs(total);
}

// Both orders start at (x0, y0); the clockwise one goes up the left side first. Square(3, 3, 7, 7,
// false) therefore has signed area -16 and lowers the winding number inside it by one.
Contour Square(float x0, float y0, float x1, float y1, bool ccw = true)
{
    if (ccw)
        return {x0, y0, x1, y0, x1, y1, x0, y1};
    return {x0, y0, x0, y1, x1, y1, x1, y0};
}

// A five-pointed star drawn in one stroke. Steps of 144 degrees visit the corners at 90, 234, 18,
// 162 and 306 degrees, and five steps make two full turns, so the centre is wound twice and the
// tips once.
Contour Pentagram()
{
    Contour c;
    for (int k = 0; k < 5; ++k)
    {
        const double angle = (90.0 + 144.0 * k) * M_PI / 180.0;
        c.push_back(float(10 * std::cos(angle)));
        c.push_back(float(10 * std::sin(angle)));
    }
    return c;
}

#if HAVE_REFERENCE_GLU_TESSELLATOR
// Collects one GLU run. It is handed over as the polygon data in gluTessBeginPolygon and comes
// back as the last argument of the callbacks. It holds the vertices GluCombine allocates until
// GluArea deletes them.
struct GluCapture
{
    std::vector<double> points; // every vertex the reference emits, three per triangle
    std::vector<double*> combined;
};

// The primitive type can be ignored because the edge flag callback restricts GLU to separate
// triangles.
void GLAPIENTRY GluBegin(GLenum, void*)
{
}
// Empty but necessary: registering an edge flag callback makes GLU emit independent triangles
// instead of fans and strips, and GluArea depends on that when it reads the points in groups of
// three.
void GLAPIENTRY GluEdgeFlag(GLboolean, void*)
{
}
// The vertex pointer is either one given to gluTessVertex or one made by GluCombine; both lead to
// x, y, z doubles, of which z is dropped.
void GLAPIENTRY GluVertex(void* vertex, void* data)
{
    const double* v = static_cast<const double*>(vertex);
    static_cast<GluCapture*>(data)->points.push_back(v[0]);
    static_cast<GluCapture*>(data)->points.push_back(v[1]);
}
// GLU calls this where edges cross or vertices merge and needs a vertex back. The new vertex must
// remain valid until the polygon ends, so it is allocated here and recorded for deletion
// afterwards.
void GLAPIENTRY GluCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* data)
{
    double* v = new double[3]{coords[0], coords[1], coords[2]};
    static_cast<GluCapture*>(data)->combined.push_back(v);
    *out = v;
}

// Area that GLU fills for the same contours and rule number. No normal is given, so GLU computes
// one, as the tessellator under test does when its normal is null.
double GluArea(const std::vector<Contour>& contours, int rule)
{
    // Indexed by the rule number, so the order must be that of the area table: odd, nonzero,
    // positive, negative, abs >= 2.
    static const GLenum kRules[] = {GLU_TESS_WINDING_ODD, GLU_TESS_WINDING_NONZERO, GLU_TESS_WINDING_POSITIVE,
                                    GLU_TESS_WINDING_NEGATIVE, GLU_TESS_WINDING_ABS_GEQ_TWO};
    GluCapture capture;
    std::vector<std::vector<double>> storage;
    GLUtesselator* glu = gluNewTess();
    gluTessCallback(glu, GLU_TESS_BEGIN_DATA, reinterpret_cast<_GLUfuncptr>(GluBegin));
    gluTessCallback(glu, GLU_TESS_EDGE_FLAG_DATA, reinterpret_cast<_GLUfuncptr>(GluEdgeFlag));
    gluTessCallback(glu, GLU_TESS_VERTEX_DATA, reinterpret_cast<_GLUfuncptr>(GluVertex));
    gluTessCallback(glu, GLU_TESS_COMBINE_DATA, reinterpret_cast<_GLUfuncptr>(GluCombine));
    gluTessProperty(glu, GLU_TESS_WINDING_RULE, kRules[rule]);
    // Every contour is widened to x, y, 0 doubles before GLU sees any of it. GLU keeps the
    // pointers until the polygon ends, and a later push_back could move the storage under them.
    for (const Contour& c : contours)
    {
        storage.emplace_back();
        for (size_t i = 0; i < c.size(); i += 2)
        {
            storage.back().push_back(c[i]);
            storage.back().push_back(c[i + 1]);
            storage.back().push_back(0);
        }
    }
    gluTessBeginPolygon(glu, &capture);
    for (std::vector<double>& c : storage)
    {
        gluTessBeginContour(glu);
        // The same address serves as the coordinates and as the vertex data that GluVertex later
        // receives.
        for (size_t i = 0; i < c.size(); i += 3)
            gluTessVertex(glu, &c[i], &c[i]);
        gluTessEndContour(glu);
    }
    gluTessEndPolygon(glu);
    gluDeleteTess(glu);
    double area = 0;
    // Six doubles, the x and y of three corners, make one triangle.
    for (size_t t = 0; t + 6 <= capture.points.size(); t += 6)
    {
        const double* p = &capture.points[t];
        // Twice the triangle's area as a cross product of two sides. The absolute value makes the
        // sum independent of the winding GLU chose.
        area += std::fabs((p[2] - p[0]) * (p[5] - p[1]) - (p[4] - p[0]) * (p[3] - p[1])) / 2;
    }
    // The combined vertices can go now that GLU has finished with them and their coordinates have
    // been copied into points.
    for (double* v : capture.combined)
        delete[] v;
    return area;
}
#endif
} // namespace

// Checks each shape's filled area against values worked out by hand, one for each winding rule.
TEST(Tessellator, AreasUnderEveryWindingRule)
{
    struct Case
    {
        const char* name;
        std::vector<Contour> contours;
        double area[5]; // odd, nonzero, positive, negative, abs >= 2
    };
    // The areas follow from winding numbers. A 4 by 4 square inside the 10 by 10 one, run the same
    // way, gives 1 in the ring (100 - 16 = 84) and 2 inside (16), so odd fills 84, nonzero 100 and
    // abs >= 2 fills 16. Reversed, the inside is 0 and drops out. Two overlapping squares cover
    // 100 + 100 - 25 = 175, and odd loses the overlap too, leaving 150. The bow-tie's halves of 25
    // have windings +1 and -1.
    const Case cases[] = {
        {"square", {Square(0, 0, 10, 10)}, {100, 100, 100, 0, 0}},
        {"square with a hole the same way round", {Square(0, 0, 10, 10), Square(3, 3, 7, 7)}, {84, 100, 100, 0, 16}},
        {"square with a reversed hole", {Square(0, 0, 10, 10), Square(3, 3, 7, 7, false)}, {84, 84, 84, 0, 0}},
        // A computed normal turns the contours' total area positive, whichever way they run.
        {"clockwise square", {Square(0, 0, 10, 10, false)}, {100, 100, 100, 0, 0}},
        {"clockwise square with a hole", {Square(0, 0, 10, 10, false), Square(3, 3, 7, 7)}, {84, 84, 84, 0, 0}},
        {"two overlapping squares", {Square(0, 0, 10, 10), Square(5, 5, 15, 15)}, {150, 175, 175, 0, 25}},
        {"bow-tie", {{0, 0, 10, 10, 10, 0, 0, 10}}, {50, 50, 25, 25, 0}},
        {"collinear and repeated points",
         {{0, 0, 5, 0, 5, 0, 10, 0, 10, 10, 10, 10, 0, 10, 0, 5}},
         {100, 100, 100, 0, 0}},
    };
    for (const Case& c : cases)
    {
        for (int rule = 0; rule < 5; ++rule)
        {
            // Adds the shape and rule to failure messages, since the same checks run for all 40
            // combinations.
            SCOPED_TRACE(testing::Message() << c.name << ", rule " << rule);
            const TessOutput out = Tessellate(c.contours, rule);
            ASSERT_EQ(out.result, 1);
            EXPECT_NEAR(TriangleArea(out), c.area[rule], 1e-3);
#if HAVE_REFERENCE_GLU_TESSELLATOR
            EXPECT_NEAR(GluArea(c.contours, rule), c.area[rule], 1e-3);
#endif
        }
    }
    // The ring of a square with a hole is 8 triangles.
    EXPECT_EQ(Tessellate(cases[1].contours, kTessWindingOdd).elementCount, 8);
}

// The three fills are related: odd takes the tips, abs >= 2 the centre, and nonzero both, so the
// first two areas must add up to the third.
TEST(Tessellator, PentagramSplitsIntoTipsAndCentre)
{
    const std::vector<Contour> star = {Pentagram()};
    const TessOutput odd = Tessellate(star, kTessWindingOdd);
    const TessOutput nonzero = Tessellate(star, kTessWindingNonzero);
    const TessOutput centre = Tessellate(star, kTessWindingAbsGeqTwo);
    ASSERT_EQ(odd.result, 1);
    ASSERT_EQ(nonzero.result, 1);
    ASSERT_EQ(centre.result, 1);
    const double tips = TriangleArea(odd);
    const double all = TriangleArea(nonzero);
    const double middle = TriangleArea(centre);
    // Regular pentagram of circumradius 10: the inner pentagon has circumradius 10 * 0.381966.
    const double inner = 2.5 * std::pow(10 * 0.381966, 2) * std::sin(72 * M_PI / 180);
    // The inner pentagon comes to about 34.69.
    EXPECT_NEAR(middle, inner, 1e-2);
    EXPECT_NEAR(tips + middle, all, 1e-3);
    // Five crossings make five new vertices with no input index.
    int made = 0;
    // A comparison yields 0 or 1, so the sum counts the vertices created by the tessellation.
    for (int index : nonzero.vertexIndices)
        made += index == kTessUndef;
    EXPECT_EQ(made, 5);
#if HAVE_REFERENCE_GLU_TESSELLATOR
    EXPECT_NEAR(GluArea(star, kTessWindingOdd), tips, 1e-3);
    EXPECT_NEAR(GluArea(star, kTessWindingNonzero), all, 1e-3);
    EXPECT_NEAR(GluArea(star, kTessWindingAbsGeqTwo), middle, 1e-3);
#endif
}

TEST(Tessellator, VerticesAndIndicesOfTheOutput)
{
    // A figure-eight gets one vertex at its crossing, with no input index, halfway between.
    const TessOutput eight = Tessellate({{0, 0, 10, 10, 10, 0, 0, 10}}, kTessWindingNonzero);
    ASSERT_EQ(eight.result, 1);
    // Four input corners and the crossing.
    ASSERT_EQ(eight.vertexIndices.size(), 5u);
    int crossing = -1;
    for (size_t i = 0; i < eight.vertexIndices.size(); ++i)
        if (eight.vertexIndices[i] == kTessUndef)
            crossing = int(i);
    // Stops the test when no created vertex was found; otherwise -1 would be turned into a huge
    // index below.
    ASSERT_GE(crossing, 0);
    EXPECT_FLOAT_EQ(eight.vertices[size_t(crossing) * 2], 5);
    EXPECT_FLOAT_EQ(eight.vertices[size_t(crossing) * 2 + 1], 5);

    // Two input vertices at one place become one, keeping the earlier input index.
    const TessOutput twice = Tessellate({{0, 0, 10, 0, 10, 10}, {10, 10, 0, 10, 0, 0}}, kTessWindingNonzero);
    ASSERT_EQ(twice.result, 1);
    // Six input vertices share two places, (0, 0) and (10, 10), which leaves four.
    EXPECT_EQ(twice.vertexIndices.size(), 4u);
    std::set<int> indices(twice.vertexIndices.begin(), twice.vertexIndices.end());
    EXPECT_EQ(indices.size(), 4u);
    EXPECT_EQ(indices.count(kTessUndef), 0u);

    // A convex hexagon: 4 triangles, or one polygon of 6 padded to 8.
    Contour hexagon;
    // Corners of a regular hexagon on the unit circle. Cutting a convex polygon of n corners into
    // triangles gives n - 2 of them, here 4.
    for (int k = 0; k < 6; ++k)
    {
        hexagon.push_back(float(std::cos(k * M_PI / 3)));
        hexagon.push_back(float(std::sin(k * M_PI / 3)));
    }
    EXPECT_EQ(Tessellate({hexagon}, kTessWindingOdd).elementCount, 4);
    const TessOutput one = Tessellate({hexagon}, kTessWindingOdd, kTessPolygons, 8);
    // Must hold before the element's eight entries are read.
    ASSERT_EQ(one.elementCount, 1);
    EXPECT_EQ(one.elements[5] >= 0 && one.elements[6] == kTessUndef && one.elements[7] == kTessUndef, true);
    // Regular hexagon with sides of 1: 3 * sqrt(3) / 2, about 2.598.
    EXPECT_NEAR(SignedArea(one.vertices.data(), one.elements.data(), 6), 3 * std::sqrt(3.0) / 2, 1e-5);

    // Connected triangles of a square: each names the other across the diagonal, -1 outside.
    const TessOutput connected = Tessellate({Square(0, 0, 1, 1)}, kTessWindingOdd, kTessConnectedPolygons);
    ASSERT_EQ(connected.elementCount, 2);
    for (int t = 0; t < 2; ++t)
    {
        // A connected triangle takes six ints: three vertex indices, then the three neighbours
        // that n points to.
        const int* n = &connected.elements[size_t(t) * 6 + 3];
        // With two triangles, 1 - t is the other one. Adding the comparisons counts matches
        // without assuming which side holds the diagonal.
        EXPECT_EQ((n[0] == 1 - t) + (n[1] == 1 - t) + (n[2] == 1 - t), 1);
        EXPECT_EQ((n[0] == kTessUndef) + (n[1] == kTessUndef) + (n[2] == kTessUndef), 2);
    }

    // Output vertex size 3 for 2D input writes z = 0.
    const TessOutput in3d = Tessellate({Square(0, 0, 1, 1)}, kTessWindingOdd, kTessPolygons, 3, nullptr, 3);
    // Four vertices of three floats; every third float from index 2 is a z.
    ASSERT_EQ(in3d.vertices.size(), 12u);
    for (size_t i = 2; i < in3d.vertices.size(); i += 3)
        EXPECT_EQ(in3d.vertices[i], 0.0F);
}

// Checks the orientation through signed areas: adding them gives the filled area only if the holes
// count as negative.
TEST(Tessellator, BoundaryContoursWindOuterCounterClockwiseAndHolesClockwise)
{
    const TessOutput out = Tessellate({Square(0, 0, 10, 10), Square(5, 5, 15, 15), Square(1, 1, 3, 3)}, kTessWindingOdd,
                                      kTessBoundaryContours);
    ASSERT_EQ(out.result, 1);
    std::vector<double> areas;
    for (int i = 0; i < out.elementCount; ++i)
    {
        // Each element names a run of consecutive vertices, so the loop's indices are first, first
        // + 1 and so on, built here in the form SignedArea takes.
        const int first = out.elements[size_t(i) * 2];
        const int count = out.elements[size_t(i) * 2 + 1];
        std::vector<int> loop;
        for (int k = 0; k < count; ++k)
            loop.push_back(first + k);
        areas.push_back(SignedArea(out.vertices.data(), loop.data(), count));
    }
    // Odd fill of two overlapping squares less a reversed small square: outlines of the filled
    // area sum to its area when holes (the overlap, the small square) run clockwise.
    double total = 0;
    int holes = 0;
    for (double a : areas)
    {
        total += a;
        holes += a < 0;
    }
    // 100 + 100 - 2 * 25 = 150 for the two large squares. The 2 by 2 square lies inside the first
    // one, where it raises the winding to 2, so odd takes out another 4.
    EXPECT_NEAR(total, 150 - 4, 1e-3);
    // The overlap touches the outer outline at (10, 5) and (5, 10), so the number of loops depends
    // on how the outline is traced there. The small square touches nothing and is a hole in any
    // case.
    EXPECT_GE(holes, 1);
}

// Seen along a normal of (0, 0, -1) the counter-clockwise square has winding -1. The positive rule
// then succeeds with no elements and the negative rule fills it, whereas a computed normal would
// turn it positive.
TEST(Tessellator, GivenNormalIsUsedAsGiven)
{
    const float down[3] = {0, 0, -1};
    const TessOutput flipped = Tessellate({Square(0, 0, 10, 10)}, kTessWindingPositive, kTessPolygons, 3, down);
    EXPECT_EQ(flipped.result, 1);
    EXPECT_EQ(flipped.elementCount, 0);
    const TessOutput negative = Tessellate({Square(0, 0, 10, 10)}, kTessWindingNegative, kTessPolygons, 3, down);
    EXPECT_EQ(negative.elementCount, 2);
}

// One tessellator is reused for four runs, and the order matters: each run consumes the contours
// added before it, so a later run shows whether anything was left behind.
TEST(Tessellator, EmptyAndDegenerateInput)
{
    TESStesselator* tess = tessNewTess(nullptr);
    ASSERT_NE(tess, nullptr);
    // With no contour ever added the call fails; a contour of no vertices, added next, is enough
    // to make it succeed with empty output.
    EXPECT_EQ(tessTesselate(tess, kTessWindingOdd, kTessPolygons, 3, 2, nullptr), 0);
    EXPECT_EQ(tessGetElementCount(tess), 0);
    EXPECT_EQ(tessGetVertexCount(tess), 0);
    EXPECT_EQ(tessGetElements(tess), nullptr);
    EXPECT_EQ(tessGetVertices(tess), nullptr);

    tessAddContour(tess, 2, nullptr, 8, 0);
    EXPECT_EQ(tessTesselate(tess, kTessWindingOdd, kTessPolygons, 3, 2, nullptr), 1);
    EXPECT_EQ(tessGetElementCount(tess), 0);

    // Contours of one or two vertices make nothing; the square beside them still comes out.
    const float point[2] = {1, 1};
    const float segment[4] = {0, 0, 5, 5};
    const float square[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    tessAddContour(tess, 2, point, 8, 1);
    tessAddContour(tess, 2, segment, 8, 2);
    EXPECT_EQ(tessTesselate(tess, kTessWindingOdd, kTessPolygons, 3, 2, nullptr), 1);
    EXPECT_EQ(tessGetElementCount(tess), 0);
    tessAddContour(tess, 2, point, 8, 1);
    tessAddContour(tess, 2, square, 8, 4);
    EXPECT_EQ(tessTesselate(tess, kTessWindingOdd, kTessPolygons, 3, 2, nullptr), 1);
    EXPECT_EQ(tessGetElementCount(tess), 2);
    // Input indices count again from 0 after each tessellation: the point took 0.
    std::set<int> indices(tessGetVertexIndices(tess), tessGetVertexIndices(tess) + tessGetVertexCount(tess));
    // The previous run used indices 0 to 2 for its point and segment. Had the count carried on,
    // the square would have come out as 4 to 7.
    EXPECT_EQ(indices, (std::set<int>{1, 2, 3, 4}));
    tessDeleteTess(tess);
}

// Reads polygons the way the collider does, then checks that each is convex and that together they
// cover the shape.
TEST(Tessellator, ConvexDecompositionForTheCollider)
{
    // The collider's call: odd rule, polygons of at most 8, each read until -1 or 8 entries.
    const Contour comb = {0, 0, 10, 0, 10, 4, 8, 4, 8, 2, 6, 2, 6, 4, 4, 4, 4, 2, 2, 2, 2, 4, 0, 4};
    // The comb is a 10 by 4 bar with two notches of 2 by 2 in its top edge, so it is not convex
    // and has to come out as more than one polygon.
    const TessOutput out = Tessellate({comb}, kTessWindingOdd, kTessPolygons, 8);
    ASSERT_EQ(out.result, 1);
    ASSERT_GT(out.elementCount, 1);
    double total = 0;
    for (int p = 0; p < out.elementCount; ++p)
    {
        const int* poly = &out.elements[size_t(p) * 8];
        int count = 0;
        // Both conditions are needed: a polygon with all 8 corners has no -1 to stop at.
        while (count < 8 && poly[count] != kTessUndef)
            ++count;
        ASSERT_GE(count, 3);
        for (int k = 0; k < count; ++k)
        {
            // Three successive corners, wrapping at the end, must turn left or run straight; zero
            // area is accepted because corners may be collinear.
            const int three[3] = {poly[k], poly[(k + 1) % count], poly[(k + 2) % count]};
            EXPECT_GE(SignedArea(out.vertices.data(), three, 3), 0) << "polygon " << p << " is not convex";
        }
        total += SignedArea(out.vertices.data(), poly, count);
    }
    // Convexity alone would not reveal a missing or repeated piece, so the areas must also sum to
    // 40 - 8 = 32.
    EXPECT_NEAR(total, 40 - 2 * 4, 1e-4);
}

// Merging triangles into larger polygons took an edge with one face on both sides for an edge
// between two faces: deleting it split the face, and the walk around the face never came back to
// its start (the tessellation never returned). Such an edge is left alone.
TEST(Tessellator, MergingIntoPolygonsLeavesAnEdgeBetweenAFaceAndItself)
{
    const std::vector<Contour> contours = {
        {-8, 0, 0, 0, -3.16799998F, 5},
        {7, -8, 5, 6, 0, -7.71199989F, 0, 6.57600021F, 0, -3.62400007F, 0, 7, 3, -3.96000004F, 5.50400019F, 4},
        {8, 8, -8, 0, 2, -7.45599985F, 1.03199995F, -8, 1.88F, 0, 8, -8, -8, 7}};
    for (int rule = 0; rule < 5; ++rule)
    {
        // Triangles involve no merging into larger polygons, so their area is the reference for
        // the merged output under the same rule.
        const double triangles = TriangleArea(Tessellate(contours, rule));
        for (int type : {kTessPolygons, kTessConnectedPolygons})
        {
            SCOPED_TRACE(testing::Message() << "rule " << rule << ", type " << type);
            const TessOutput out = Tessellate(contours, rule, type, 8);
            ASSERT_EQ(out.result, 1);
            // A connected polygon has 8 neighbour entries after its 8 vertex indices, so
            // successive polygons start 16 ints apart.
            const size_t stride = type == kTessConnectedPolygons ? 16 : 8;
            double total = 0;
            for (int p = 0; p < out.elementCount; ++p)
            {
                const int* poly = &out.elements[size_t(p) * stride];
                int count = 0;
                while (count < 8 && poly[count] != kTessUndef)
                    ++count;
                ASSERT_GE(count, 3);
                total += SignedArea(out.vertices.data(), poly, count);
            }
            // The normal is computed, so the polygons may wind either way; the absolute value is
            // taken of the sum, not of each polygon.
            EXPECT_NEAR(std::fabs(total), triangles, 1e-3);
        }
    }
}

namespace
{
// Hooks that fail the n-th allocation (counted from 1; 0 never) and track what is live.
struct FailingHooks
{
    int failAt = 0;
    // Alloc and Realloc share this counter and refused requests count too, so failAt numbers both
    // kinds in one sequence.
    int calls = 0;
    std::map<void*, unsigned> live;

    static void* Alloc(void* context, unsigned size)
    {
        FailingHooks* self = static_cast<FailingHooks*>(context);
        // The counter is raised before comparing, so the first request is number 1 and a failAt of
        // 0 matches nothing. Requests after the refused one succeed again.
        if (++self->calls == self->failAt)
            return nullptr;
        void* p = std::malloc(size);
        self->live[p] = size;
        return p;
    }
    static void* Realloc(void* context, void* pointer, unsigned size)
    {
        FailingHooks* self = static_cast<FailingHooks*>(context);
        // A refused reallocation leaves the old block in live, as std::realloc leaves it allocated
        // on failure, so its owner still has to free it.
        if (++self->calls == self->failAt)
            return nullptr;
        // The block may move, so the old address is removed before the call and whatever address
        // comes back is recorded with its new size.
        self->live.erase(pointer);
        void* p = std::realloc(pointer, size);
        self->live[p] = size;
        return p;
    }
    static void Free(void* context, void* pointer)
    {
        if (pointer != nullptr)
            static_cast<FailingHooks*>(context)->live.erase(pointer);
        std::free(pointer);
    }
    // The record carries this object's address as the hook context, so the object must stay in
    // place and outlive the tessellator. 16 is the smallest bucket size ClampTessBucketItems
    // allows, which makes the pools run out early.
    TESSalloc Record(int extraSlots = 0)
    {
        TESSalloc a = {Alloc, Realloc, Free, this, 16, 16, 16, 16, 16, extraSlots};
        return a;
    }
};

// Several contours that cross, so the sweep makes vertices, splits edges and grows its pools.
int RunFailureCase(FailingHooks& hooks, int rule, int elementType, int polySize, std::vector<int>* elements)
{
    const TESSalloc record = hooks.Record();
    TESStesselator* tess = tessNewTess(&record);
    // A refusal while the tessellator itself is being created is reported as -1, distinct from the
    // 0 of a failed tessellation.
    if (tess == nullptr)
        return -1;
    std::vector<Contour> contours = {
        Pentagram(), Square(-6, -6, 6, 6), Square(-2, -2, 2, 2, false), {-12, 0, 12, 1, 12, 2, -12, 3}};
    // Four twelve-sided rings of radius 3, 5.5, 8 and 10.5, each turned 0.3 radians further than
    // the last, so that their edges cross the star, the squares and the long strip.
    for (int ring = 0; ring < 4; ++ring)
    {
        Contour c;
        for (int k = 0; k < 12; ++k)
        {
            const double a = k * M_PI / 6 + ring * 0.3;
            c.push_back(float((3 + ring * 2.5) * std::cos(a)));
            c.push_back(float((3 + ring * 2.5) * std::sin(a)));
        }
        contours.push_back(c);
    }
    // A failure while adding a contour is not looked at here; it shows up in the result of
    // tessTesselate.
    for (const Contour& c : contours)
        tessAddContour(tess, 2, c.data(), 8, int(c.size() / 2));
    const int result = tessTesselate(tess, rule, elementType, polySize, 2, nullptr);
    // Failure must leave no trace of partial output: zero counts and null arrays.
    if (result == 0)
    {
        EXPECT_EQ(tessGetElementCount(tess), 0);
        EXPECT_EQ(tessGetVertexCount(tess), 0);
        EXPECT_EQ(tessGetElements(tess), nullptr);
        EXPECT_EQ(tessGetVertices(tess), nullptr);
        EXPECT_EQ(tessGetVertexIndices(tess), nullptr);
    }
    else if (elements != nullptr)
    {
        const int perElement = elementType == kTessBoundaryContours ? 2 : polySize;
        elements->assign(tessGetElements(tess), tessGetElements(tess) + tessGetElementCount(tess) * perElement);
    }
    // Deleted before returning, so the caller can take any block still in live for a leak.
    tessDeleteTess(tess);
    return result;
}
} // namespace

// A first run without failures counts the allocation requests; the same work is then repeated once
// per request, with that one refused. This relies on every run making the same sequence of
// requests.
TEST(Tessellator, EveryFailedAllocationGivesNoOutputAndLeaksNothing)
{
    // A failed allocation in the middle of a tessellation left output arrays and counts behind it.
    struct Mode
    {
        int rule, elementType, polySize;
    };
    const Mode modes[] = {{kTessWindingNonzero, kTessPolygons, 3},
                          {kTessWindingOdd, kTessPolygons, 8},
                          {kTessWindingPositive, kTessBoundaryContours, 3}};
    for (const Mode& mode : modes)
    {
        FailingHooks clean;
        std::vector<int> expected;
        ASSERT_EQ(RunFailureCase(clean, mode.rule, mode.elementType, mode.polySize, &expected), 1);
        ASSERT_FALSE(expected.empty());
        // Confirms that the successful run frees everything, so that blocks left in the loop below
        // can be blamed on the failure.
        ASSERT_TRUE(clean.live.empty());
        const int total = clean.calls;
        ASSERT_GT(total, 20); // buckets of 16 make the pools grow during the sweep
        int failures = 0;
        for (int n = 1; n <= total; ++n)
        {
            SCOPED_TRACE(testing::Message() << "rule " << mode.rule << ", allocation " << n << " of " << total);
            FailingHooks hooks;
            hooks.failAt = n;
            // The result is -1 when tessNewTess was refused and 0 later on, which is why it is
            // compared with 1.
            const int result = RunFailureCase(hooks, mode.rule, mode.elementType, mode.polySize, nullptr);
            EXPECT_NE(result, 1); // every allocation of the run is needed
            failures += result != 1;
            EXPECT_TRUE(hooks.live.empty()) << hooks.live.size() << " blocks left";
        }
        EXPECT_EQ(failures, total);
    }
}

// Adding a contour reports nothing at the call itself in this test, so the failure has to be
// remembered and make the next tessellation fail as a whole, even though the first square was
// added without trouble.
TEST(Tessellator, AddContourFailureMarksTheNextTessellationFailed)
{
    FailingHooks hooks;
    const TESSalloc record = hooks.Record();
    TESStesselator* tess = tessNewTess(&record);
    ASSERT_NE(tess, nullptr);
    const float square[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    tessAddContour(tess, 2, square, 8, 4);
    // Fail the next allocation: the second contour's mesh needs a new bucket soon.
    hooks.failAt = hooks.calls + 1;
    std::vector<float> many;
    // Forty corners cannot fit in pools with buckets of 16, so adding them is sure to request
    // memory. Steps of 0.157 radians take them almost once around a circle of radius 5.
    for (int i = 0; i < 40; ++i)
    {
        many.push_back(float(std::cos(i * 0.157)) * 5 + 10);
        many.push_back(float(std::sin(i * 0.157)) * 5);
    }
    tessAddContour(tess, 2, many.data(), 8, 40);
    // Proves that the refusal really happened; without it, the checks below would not be testing a
    // failed allocation.
    ASSERT_GE(hooks.calls, hooks.failAt);
    EXPECT_EQ(tessTesselate(tess, kTessWindingOdd, kTessPolygons, 3, 2, nullptr), 0);
    EXPECT_EQ(tessGetElementCount(tess), 0);
    EXPECT_EQ(tessGetElements(tess), nullptr);
    tessDeleteTess(tess);
    EXPECT_TRUE(hooks.live.empty());
}

#if HAVE_REFERENCE_GLU_TESSELLATOR
TEST(Tessellator, RandomContoursOnAGridFillTheSameAreaAsTheReference)
{
    // Small integer grids give many collinear edges, shared vertices and crossings at once.
    std::srand(20261217);
    // The fixed seed repeats the sequence on a given C library, so the round named in a failure
    // message can be run again.
    for (int round = 0; round < 300; ++round)
    {
        std::vector<Contour> contours(size_t(1 + std::rand() % 3));
        for (Contour& c : contours)
        {
            // 3 to 8 corners with whole coordinates from 0 to 7; contours may repeat points or
            // cross themselves.
            const int n = 3 + std::rand() % 6;
            for (int i = 0; i < n * 2; ++i)
                c.push_back(float(std::rand() % 8));
        }
        for (int rule = 0; rule < 5; ++rule)
        {
            SCOPED_TRACE(testing::Message() << "round " << round << ", rule " << rule);
            const TessOutput out = Tessellate(contours, rule);
            ASSERT_EQ(out.result, 1);
            // Checked before TriangleArea uses these indices to read the vertices. Triangles fill
            // all three entries, so -1 is not acceptable here either.
            for (int index : out.elements)
                ASSERT_TRUE(index >= 0 && size_t(index) * 2 < out.vertices.size());
            EXPECT_NEAR(TriangleArea(out), GluArea(contours, rule), 1e-3);
        }
    }
}
#endif

// A NaN coordinate reached the sweep, whose comparisons then lost the region below an event and
// dereferenced null while finishing the regions left of it.
TEST(Tessellator, NonFiniteCoordinatesFailTheTessellationWithNoOutput)
{
    const float nan = std::nanf("");
    const float inf = INFINITY;
    // The bad value appears in a first or second contour, in x or y, in every coordinate, and in
    // duplicated contours. In the last case the first contour is well formed, yet the whole
    // tessellation must fail.
    const std::vector<Contour> cases[] = {
        {{4, 5, 4, 2, 7, 4, 5, 1}, {5, 1, nan, 1, 1, 7}},
        {{0, 0, nan, 0, 1, 1, 0, 1}, {0, 0, nan, 0, 1, 1, 0, 1}},
        {{0, 0, inf, 0, 1, 1, -inf, 1}, {0, 0, inf, 0, 1, 1, -inf, 1}},
        {{nan, nan, nan, nan, nan, nan}},
        {{0, 0, 4, 0, 4, 4}, {1, 1, 2, 1, 2, -inf}},
    };
    for (const std::vector<Contour>& contours : cases)
    {
        for (int type : {kTessPolygons, kTessConnectedPolygons, kTessBoundaryContours})
        {
            for (int rule = 0; rule < 5; ++rule)
            {
                // The address difference gives the case's position in the array, as the cases have
                // no names.
                SCOPED_TRACE(testing::Message()
                             << "case " << (&contours - cases) << ", type " << type << ", rule " << rule);
                const TessOutput out = Tessellate(contours, rule, type);
                EXPECT_EQ(out.result, 0);
                EXPECT_EQ(out.elementCount, 0);
                EXPECT_TRUE(out.elements.empty());
                EXPECT_TRUE(out.vertices.empty());
            }
        }
    }
}

// A finite coordinate of 3e38 put the sweep's sentinels and sign tests past the float range, whose
// infinities then lost the region below an event in the right-splice check (a null dereference).
// Coordinates past 2^30 are refused as the non-finite ones are.
TEST(Tessellator, CoordinatesPastTheSweepsRangeFailTheTessellationWithNoOutput)
{
    // The next float above 2^30. Floats of that size are 128 apart, so this is 1073741952, the
    // closest refused value; the last two cases use it in x and, negated, in y.
    const float past = std::nextafter(1073741824.0F, INFINITY);
    const std::vector<Contour> cases[] = {
        {{3e38F, 0, 4, 0, 4, 4, 0, 4}},
        {{4, 5, 4, 2, 3e38F, 4, 5, 1}},
        {{0, 0, 4, 0, 4, 4, 0, 4}, {1, 1, 2, 1, 2, -3e38F}},
        {{0, 0, 3e38F, 0, -3e38F, 3e38F, 0, -3e38F}, {0, 0, 3e38F, 0, -3e38F, 3e38F, 0, -3e38F}},
        {{0, 0, past, 0, 4, 4}},
        {{0, 0, 4, 0, 4, -past}},
    };
    for (const std::vector<Contour>& contours : cases)
    {
        for (int type : {kTessPolygons, kTessConnectedPolygons, kTessBoundaryContours})
        {
            for (int rule = 0; rule < 5; ++rule)
            {
                SCOPED_TRACE(testing::Message()
                             << "case " << (&contours - cases) << ", type " << type << ", rule " << rule);
                const TessOutput out = Tessellate(contours, rule, type);
                EXPECT_EQ(out.result, 0);
                EXPECT_EQ(out.elementCount, 0);
                EXPECT_TRUE(out.elements.empty());
                EXPECT_TRUE(out.vertices.empty());
            }
        }
    }
}

// Up to the limit, contours mixing its extremes with small values tessellate to finite vertices,
// in 2D and 3D with the normal computed.
TEST(Tessellator, CoordinatesAtTheLimitGiveAWellFormedResult)
{
    // 2^30 itself, which is still accepted.
    const float r = 1073741824.0F;
    const Contour huge = {0, 0, r, 0, -r, r, 0, -r};
    for (int rule = 0; rule < 5; ++rule)
    {
        // Giving the contour twice makes every edge coincide with another and doubles the winding
        // numbers.
        const TessOutput out = Tessellate({huge, huge}, rule);
        EXPECT_EQ(out.result, 1);
        for (int index : out.elements)
            EXPECT_TRUE(index >= 0 && size_t(index) * 2 < out.vertices.size());
    }

    std::srand(20270102);
    const float picks[] = {r, -r, 0.0F, 0.5F * r, -0.25F * r, 3.0F, -7.0F};
    for (int round = 0; round < 400; ++round)
    {
        // Size alternates between 2 and 3 while the element type runs through 0, 1 and 2, so any
        // six successive rounds cover each pairing.
        const int size = 2 + round % 2;
        const int type = round % 3;
        TESStesselator* tess = tessNewTess(nullptr);
        // The number of contours is drawn once, in the loop's initialiser; drawing it in the
        // condition would change the limit on every pass.
        for (int c = 0, contours = 1 + std::rand() % 3; c < contours; ++c)
        {
            std::vector<float> v(size_t((3 + std::rand() % 6) * size));
            // Picks are made per coordinate, so huge and tiny values meet within one vertex as
            // well as along one edge.
            for (float& x : v)
                x = picks[std::rand() % 7];
            tessAddContour(tess, size, v.data(), int(sizeof(float)) * size, int(v.size()) / size);
        }
        SCOPED_TRACE(testing::Message() << "round " << round);
        ASSERT_EQ(1, tessTesselate(tess, std::rand() % 5, type, 3 + std::rand() % 6, size, nullptr));
        const float* vertices = tessGetVertices(tess);
        // Vertices have as many floats as the input had. When the count is 0 the array is not
        // touched.
        for (int i = 0; i < tessGetVertexCount(tess) * size; ++i)
            ASSERT_TRUE(std::isfinite(vertices[i])) << i;
        tessDeleteTess(tess);
    }
}
