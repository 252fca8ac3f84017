/*
 * Checks the way from sprite pixels to a triangle mesh. MakeShape turns alpha into a mask, may
 * extrude it, and traces it into paths, with sign '+' for outer outlines and '-' for holes;
 * Decompose then triangulates the paths into vertices and 16-bit indices. Path simplification,
 * clipping and vertex costs are tested on paths built by hand, which go straight into a path
 * object or generator.paths without any pixels. The helpers at the top build images and paths and
 * measure the finished mesh.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Meshes/Geometry/SpriteMeshGenerator.h"

namespace
{
typedef SpriteMeshGenerator::vertex Vertex;
typedef SpriteMeshGenerator::path Path;

// An image of w x h pixels, opaque where inside(x, y) holds.
template<class Inside>
std::vector<ColorRGBA32> Image(int w, int h, Inside inside, uint8_t alpha = 255)
{
    // Rows are stored one after another, so pixel (x, y) sits at x + y * w. Colour is white
    // throughout and alpha alone tells the shape.
    std::vector<ColorRGBA32> pixels(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[size_t(x) + size_t(y) * size_t(w)] = ColorRGBA32(255, 255, 255, inside(x, y) ? alpha : 0);
    return pixels;
}

std::vector<ColorRGBA32> FrameWithHole(int hole)
{
    // Pass an even size, so that the hole is centred: 60 gives lo 20 and hi 80, with 20 opaque
    // pixels on each side.
    const int lo = (100 - hole) / 2;
    const int hi = lo + hole;
    return Image(100, 100, [=](int x, int y) { return !(x >= lo && x < hi && y >= lo && y < hi); });
}

// Fills in positions alone. The other vertex fields keep their initial values until the path code
// computes them.
std::vector<Vertex> Points(const std::vector<Vector2f>& points)
{
    std::vector<Vertex> v(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        v[i].position = points[i];
    return v;
}

// Builds a path without tracing an image. The optimized list has to be filled as well, because
// simplify starts again from it rather than from the current vertices. The default size of 200 x
// 200 is meant for coordinates below 200; pass a larger one for wider layouts.
Path MakePath(const std::vector<Vertex>& vertices, int sign, int w = 200, int h = 200)
{
    Path p;
    p.vertices = vertices;
    p.sign = sign;
    p.SetSizeUnOptimized(w, h);
    p.optimized = p.vertices;
    return p;
}

// The points run by increasing angle, counter-clockwise with y pointing up, starting at (cx +
// radius, cy).
std::vector<Vertex> Circle(int n, float radius, float cx, float cy)
{
    std::vector<Vector2f> points;
    for (int i = 0; i < n; ++i)
    {
        const double a = 2 * M_PI * i / n;
        points.push_back(Vector2f(float(cx + radius * std::cos(a)), float(cy + radius * std::sin(a))));
    }
    return Points(points);
}

// Adds up signed triangle areas and returns the absolute value. The sum is the summed size of the
// triangles just when they wind one way, since opposite ones would cancel; consistent reports that
// and must not be null. Overlapping triangles show up as a sum larger than the outlines.
double MeshArea(const dynamic_array<Vector2f>& v, const dynamic_array<uint16_t>& indices, bool* consistent)
{
    double total = 0;
    std::vector<double> areas;
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
    {
        const Vector2f& a = v[indices[t]];
        const Vector2f& b = v[indices[t + 1]];
        const Vector2f& c = v[indices[t + 2]];
        areas.push_back((double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y));
        total += areas.back() / 2;
    }
    *consistent = true;
    // Needs a second pass because the sign of the total is known only at the end. Triangles of
    // zero area give a product of 0 and pass.
    for (double a : areas)
        *consistent = *consistent && a * total >= 0;
    return std::fabs(total);
}
} // namespace

TEST(SpriteMeshGenerator, HolesAreTracedThroughTheirInnerCorners)
{
    struct Case
    {
        const char* name;
        int hole;
        float tolerance;
        bool holeDetection;
        int expectedHoles;
    };
    // A tolerance of -1 asks for the automatic limit, which lies somewhere between these two hole
    // sizes. The 40 x 40 hole returns with an explicit 0, so it is the limit that drops it and not
    // the tracing.
    const Case cases[] = {
        {"60 x 60 under the automatic tolerance", 60, -1, true, 1},
        {"40 x 40 under the automatic tolerance", 40, -1, true, 0},
        {"40 x 40 with a tolerance", 40, 0, true, 1},
        {"60 x 60 without hole detection", 60, 0, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<ColorRGBA32> pixels = FrameWithHole(c.hole);
        SpriteMeshGenerator generator;
        generator.MakeShape(pixels.data(), 100, 100, c.tolerance, 0, c.holeDetection, 0, 1, 0);
        int holes = 0, outer = 0;
        for (const Path& p : generator.paths)
        {
            if (p.sign == '-')
            {
                ++holes;
                // The traced hole is one pixel smaller on each side than the transparent area: 60
                // gives 58 * 58 = 3364. The outer outline keeps the full 100 * 100.
                EXPECT_FLOAT_EQ(p.area, float((c.hole - 2) * (c.hole - 2)));
            }
            else
            {
                ++outer;
                EXPECT_FLOAT_EQ(p.area, 10000);
            }
            for (const Vertex& v : p.vertices)
            {
                // Traced vertices lie on whole pixel coordinates.
                EXPECT_EQ(v.position.x, std::floor(v.position.x));
                EXPECT_EQ(v.position.y, std::floor(v.position.y));
            }
        }
        EXPECT_EQ(outer, 1);
        // A missing hole would slip past the loop above, whose area checks run just for the paths
        // that exist.
        EXPECT_EQ(holes, c.expectedHoles);
    }
}

TEST(SpriteMeshGenerator, SmallAndTransparentImagesMakeNoPaths)
{
    // Alpha equal to the tolerance is transparent; a single pixel traces an area of 1, below 4.
    const std::vector<ColorRGBA32> faint = Image(
        8, 8, [](int, int) { return true; }, 10);
    const std::vector<ColorRGBA32> single = Image(8, 8, [](int x, int y) { return x == 3 && y == 4; });
    struct Case
    {
        const char* name;
        const std::vector<ColorRGBA32>* pixels;
        uint8_t tolerance;
    };
    const Case cases[] = {{"alpha at the tolerance", &faint, 10}, {"one opaque pixel", &single, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SpriteMeshGenerator generator;
        generator.MakeShape(c.pixels->data(), 8, 8, 0, c.tolerance, true, 0, 1, 0);
        EXPECT_TRUE(generator.paths.empty());
        RectT<float> rect(1, 2, 3, 4);
        EXPECT_FALSE(generator.FindBounds(rect));
        dynamic_array<Vector2f> vertices;
        dynamic_array<uint16_t> indices;
        // Entries put in beforehand: with no paths Decompose returns without clearing its outputs,
        // so both must still be there.
        vertices.push_back(Vector2f(7, 7));
        indices.push_back(9);
        generator.Decompose(vertices, indices, true);
        ASSERT_EQ(vertices.size(), 1u);
        EXPECT_EQ(indices.size(), 1u);
    }
    // One pixel more than the tolerance is opaque.
    const std::vector<ColorRGBA32> visible = Image(
        8, 8, [](int, int) { return true; }, 11);
    SpriteMeshGenerator generator;
    generator.MakeShape(visible.data(), 8, 8, 0, 10, true, 0, 1, 0);
    EXPECT_EQ(generator.paths.size(), 1u);
}

TEST(SpriteMeshGenerator, ExtrusionDilatesByCityBlockDistance)
{
    // A 3 x 3 block in a 9 x 9 image.
    const std::vector<ColorRGBA32> pixels =
        Image(9, 9, [](int x, int y) { return x >= 3 && x < 6 && y >= 3 && y < 6; });
    struct Case
    {
        unsigned extrusion;
        float area;      // traced through the corners: diagonal steps cut each notch in half
        // In the order smallest x, smallest y, largest x, largest y, while the rectangle from
        // FindBounds holds a position and a size.
        float bounds[4]; // of the path with offset 0
        size_t vertices;
    };
    // Extrusion 3 reaches the image's edges: a 9 x 9 square less four corner triangles of 4.5.
    const Case cases[] = {
        {0, 9, {3, 3, 6, 6}, 4}, {1, 21 + 4 * 0.5F, {2, 2, 7, 7}, 8}, {3, 81 - 4 * 4.5F, {0, 0, 9, 9}, 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "extrusion " << c.extrusion);
        SpriteMeshGenerator generator;
        generator.MakeShape(pixels.data(), 9, 9, 0, 0, true, c.extrusion, 0, 0);
        ASSERT_EQ(generator.paths.size(), 1u);
        EXPECT_EQ(generator.paths[0].sign, '+');
        // Extrusion 1 adds 3 pixels on each side, 9 + 12 = 21, and the diagonals add half a pixel
        // at each of four notches, giving 23. Extrusion 3 gives 81 - 18 = 63, since each corner of
        // the square loses a triangle with legs of 3.
        EXPECT_FLOAT_EQ(generator.paths[0].area, c.area);
        EXPECT_EQ(generator.paths[0].vertices.size(), c.vertices);
        RectT<float> rect;
        ASSERT_TRUE(generator.FindBounds(rect));
        EXPECT_EQ(rect.x, c.bounds[0]);
        EXPECT_EQ(rect.y, c.bounds[1]);
        EXPECT_EQ(rect.x + rect.width, c.bounds[2]);
        EXPECT_EQ(rect.y + rect.height, c.bounds[3]);
    }
    // The distance transform itself: a 5 x 5 diamond of distance <= 2 around one pixel.
    std::vector<bool> bits(49, false);
    // The centre pixel (3, 3) of a 7 x 7 grid, index 24. Its distance of 3 to the border leaves
    // room for the whole diamond.
    bits[3 + 3 * 7] = true;
    SpriteMeshGenerator::mask::dilate(bits, 7, 7, 2);
    int set = 0;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
        {
            const bool expected = std::abs(x - 3) + std::abs(y - 3) <= 2;
            EXPECT_EQ(bits[size_t(x + y * 7)], expected) << x << ", " << y;
            set += bits[size_t(x + y * 7)];
        }
    // One centre pixel, 4 at distance 1 and 8 at distance 2. City-block distance leaves out
    // diagonal pixels such as (5, 5), 4 steps away.
    EXPECT_EQ(set, 13);
}

TEST(SpriteMeshGenerator, DecomposeCoversTheOpaqueAreaOnce)
{
    // An L of 12 pixels and a separate 3 x 2 block, outlines on the pixel edges (offset 0).
    const std::vector<ColorRGBA32> pixels = Image(12, 8,
                                                  [](int x, int y)
                                                  {
                                                      return (x >= 1 && x < 5 && y >= 1 && y < 3) ||
                                                             (x >= 1 && x < 3 && y >= 3 && y < 5) ||
                                                             (x >= 8 && x < 11 && y >= 4 && y < 6);
                                                  });
    SpriteMeshGenerator generator;
    generator.MakeShape(pixels.data(), 12, 8, 0, 0, true, 0, 0, 0);
    // The L and the block do not touch, so they are traced as separate outlines.
    ASSERT_EQ(generator.paths.size(), 2u);
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    generator.Decompose(vertices, indices, true);
    ASSERT_GT(indices.size(), 0u);
    EXPECT_EQ(indices.size() % 3, 0u);
    // No overlap: the triangles wind one way and add up to the outlines' area. Cover: every
    // opaque pixel's centre lies in a triangle.
    double outlines = 0;
    // The expected area is measured on the paths and not taken from the 18 opaque pixels, because
    // a diagonal step at a notch changes the traced area.
    for (const Path& p : generator.paths)
    {
        double a = 0;
        for (size_t i = 0; i < p.vertices.size(); ++i)
        {
            const Vector2f& u = p.vertices[i].position;
            const Vector2f& w = p.vertices[(i + 1) % p.vertices.size()].position;
            // The shoelace sum, which gives twice the signed area. Taking the absolute value per
            // path is right here because both are outer outlines; a hole would have to be
            // subtracted.
            a += double(u.x) * w.y - double(w.x) * u.y;
        }
        outlines += std::fabs(a) / 2;
    }
    bool consistent = false;
    EXPECT_NEAR(MeshArea(vertices, indices, &consistent), outlines, 1e-4);
    EXPECT_TRUE(consistent);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
        {
            // Transparent pixels need no check of their own: the area comparison above already
            // catches triangles that reach beyond the outlines.
            if (pixels[size_t(x + y * 12)].a == 0)
                continue;
            // Pixel x covers the range from x to x + 1, so its centre is half a pixel further.
            const float px = x + 0.5F, py = y + 0.5F;
            bool covered = false;
            for (size_t t = 0; t + 2 < indices.size() && !covered; t += 3)
            {
                const Vector2f* v[3] = {&vertices[indices[t]], &vertices[indices[t + 1]], &vertices[indices[t + 2]]};
                float s[3];
                for (int k = 0; k < 3; ++k)
                {
                    const Vector2f& a = *v[k];
                    const Vector2f& b = *v[(k + 1) % 3];
                    // Tells on which side of edge a-b the centre lies. The centre is inside when
                    // the three values do not differ in sign. Zero is accepted, as the centre may
                    // lie on an edge shared by two triangles, and either winding will do.
                    s[k] = (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
                }
                covered = (s[0] >= 0 && s[1] >= 0 && s[2] >= 0) || (s[0] <= 0 && s[1] <= 0 && s[2] <= 0);
            }
            EXPECT_TRUE(covered) << "pixel " << x << ", " << y;
        }
    // Welded: no two output vertices at one place.
    for (size_t i = 0; i < vertices.size(); ++i)
        for (size_t j = i + 1; j < vertices.size(); ++j)
            EXPECT_FALSE(vertices[i].x == vertices[j].x && vertices[i].y == vertices[j].y);
}

TEST(SpriteMeshGenerator, DecomposeOfMoreVerticesThanSixteenBitsLeavesNothing)
{
    // A triangulation of more than 65536 distinct vertices wrapped its 16-bit indices into wrong triangles.
    struct Case
    {
        int squares;
        bool fits;
    };
    // With 4 vertices per square, 16384 squares give 65536 vertices, the most that 16-bit indices
    // can address. One square more needs 65540.
    const Case cases[] = {{16384, true}, {16385, false}};
    for (const Case& c : cases)
    {
        SpriteMeshGenerator generator;
        for (int i = 0; i < c.squares; ++i)
        {
            // Unit squares 3 apart in rows of 128, so no corners coincide and welding cannot lower
            // the vertex count. The largest coordinate is 128 * 3 + 1 = 385, inside the size of
            // 400 passed below.
            const float x = float(i % 128) * 3;
            const float y = float(i / 128) * 3;
            generator.paths.push_back(
                MakePath(Points({Vector2f(x, y), Vector2f(x + 1, y), Vector2f(x + 1, y + 1), Vector2f(x, y + 1)}), '+',
                         400, 400));
        }
        dynamic_array<Vector2f> vertices;
        dynamic_array<uint16_t> indices;
        // An old entry that must be gone in both cases: the fitting mesh has exactly 65536
        // vertices, and the oversized one leaves the array empty.
        vertices.push_back(Vector2f(1, 1));
        generator.Decompose(vertices, indices, false);
        if (c.fits)
        {
            EXPECT_EQ(vertices.size(), 65536u);
            // A square makes two triangles, hence 6 indices.
            EXPECT_EQ(indices.size(), size_t(c.squares) * 6);
            uint16_t highest = 0;
            for (uint16_t i : indices)
                highest = std::max(highest, i);
            // The top 16-bit value is in use, so the last vertex is reached without wrapping
            // round.
            EXPECT_EQ(highest, 65535);
        }
        else
        {
            // Too many vertices empty both outputs, whereas a generator without paths leaves them
            // untouched.
            EXPECT_EQ(vertices.size(), 0u);
            EXPECT_EQ(indices.size(), 0u);
        }
    }
}

TEST(SpriteMeshGenerator, OptimizedPathDropsVerticesOnTheSegmentBetweenNeighbours)
{
    struct Case
    {
        const char* name;
        std::vector<Vector2f> points;
    };
    // The redundant vertices sit in the middle, last and first, so the neighbour lookup has to
    // wrap round. In the first case (0, 5) is last and lies between (0, 10) and the first point
    // (0, 0).
    const Case cases[] = {
        {"inside and at the end",
         {Vector2f(0, 0), Vector2f(5, 0), Vector2f(10, 0), Vector2f(10, 10), Vector2f(0, 10), Vector2f(0, 5)}},
        {"at the start", {Vector2f(5, 0), Vector2f(10, 0), Vector2f(10, 10), Vector2f(0, 10), Vector2f(0, 0)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SpriteMeshGenerator generator;
        generator.paths.push_back(MakePath(Points(c.points), '+'));
        const Path p = generator.GetOptimizedPath(0);
        ASSERT_EQ(p.vertices.size(), 4u);
        // The result is a copy; the path stored in the generator keeps its redundant vertices.
        EXPECT_EQ(generator.paths[0].vertices.size(), c.points.size());
        for (const Vertex& v : p.vertices)
        {
            EXPECT_TRUE(v.position.x == 0 || v.position.x == 10);
            EXPECT_TRUE(v.position.y == 0 || v.position.y == 10);
        }
    }
}

TEST(SpriteMeshSimplify, VertexBudgets)
{
    struct Case
    {
        const char* name;
        float tolerance;
        // Mode 1 removes vertices by decimation, while the cases for modes 0 and 2 refine.
        int mode;
        size_t expected;
    };
    // In the refinement cases the tolerance acts as the share of the 100 vertices to give up: 0
    // keeps 100, 0.5 keeps 50, and 1 stops at 4. Decimation removes one vertex even at 0, hence
    // 99.
    const Case cases[] = {
        {"tolerance 0, decimation", 0, 1, 99},  {"negative tolerance counts as 0", -3, 1, 99},
        {"tolerance 0, refinement", 0, 0, 100}, {"tolerance 1, decimation", 1, 1, 4},
        {"tolerance 1, refinement", 1, 0, 4},   {"tolerance 0.5, refinement", 0.5F, 2, 50},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A hole, so that decimation is not followed by clipping, running so that every vertex is
        // removed by joining its neighbours (a removal that always succeeds).
        std::vector<Vertex> circle = Circle(100, 40, 100, 100);
        std::reverse(circle.begin(), circle.end());
        Path p = MakePath(circle, '-');
        p.simplify(c.tolerance, c.mode);
        EXPECT_EQ(p.vertices.size(), c.expected);
        // simplify reads the optimized list but leaves it whole, so the same path can be
        // simplified again with other settings.
        EXPECT_EQ(p.optimized.size(), 100u);
        EXPECT_TRUE(p.dirty.empty());
        // Decimation only moves vertices outwards: the hull still holds the circle.
        if (c.mode == 1)
        {
            // The small margin allows for float rounding in the circle's points.
            for (const Vertex& v : p.vertices)
                EXPECT_GE(std::hypot(v.position.x - 100, v.position.y - 100), 40 - 1e-3);
        }
    }
}

TEST(SpriteMeshSimplify, CostsAndConvexity)
{
    // A concave notch vertex (convexity +1) costs the doubled area of (P, N, C) and is removed by
    // joining its neighbours.
    Path p =
        MakePath(Points({Vector2f(0, 0), Vector2f(10, 0), Vector2f(10, 10), Vector2f(5, 8), Vector2f(0, 10)}), '-');
    // Vertex 3 is the notch (5, 8) between (10, 10) and (0, 10). Its triangle has base 10 and
    // height 2, so the doubled area is 20.
    p.inf(3);
    EXPECT_EQ(p.vertices[3].convexity, 1);
    p.cve_cost(3);
    EXPECT_FLOAT_EQ(p.vertices[3].cost, 20); // cross((0,10)-(10,10), (5,8)-(10,10))
    // Offset 0 means that the neighbours stay where they are when the vertex goes.
    EXPECT_EQ(p.vertices[3].offset, 0);

    // A vertex whose neighbours' normals are parallel cannot be removed by moving them.
    Path straight = MakePath(
        Points({Vector2f(0, 0), Vector2f(10, 0), Vector2f(20, 0), Vector2f(30, 0), Vector2f(30, 10), Vector2f(0, 10)}),
        '-');
    for (int i = 0; i < 6; ++i)
        straight.dec(i);
    // Set after dec has run on the vertices, so that cvx_cost sees these values. Vertices 1 and 3
    // are the neighbours of vertex 2, and with equal normals their edge lines have no crossing
    // point.
    straight.vertices[1].normal = straight.vertices[3].normal = Vector2f(0, -1);
    straight.cvx_cost(2);
    // A cost of -1 marks the vertex as not removable this way, so it must not be read as a very
    // low cost.
    EXPECT_EQ(straight.vertices[2].cost, -1);
    EXPECT_EQ(straight.vertices[2].offset, 0);
}

TEST(SpriteMeshSimplify, OuterOutlinesAreClippedToTheirBounds)
{
    // One vertex 2 pixels left of the minimum x (10) becomes the crossings of its two edges.
    Path p = MakePath(Points({Vector2f(12, 10), Vector2f(20, 10), Vector2f(20, 20), Vector2f(12, 20), Vector2f(8, 15)}),
                      '+');
    // bounds[0] is the smallest x allowed, and clip_edge(1) cuts at that side.
    p.bounds[0] = 10;
    p.clip_edge(1);
    // Both edges of (8, 15) cross x = 10 halfway: towards (12, 20) at y = 17.5, towards (12, 10)
    // at y = 12.5. Five vertices become six. The result starts one vertex later than the input,
    // and the comparison by index depends on that.
    const std::vector<Vector2f> expected = {Vector2f(20, 10),    Vector2f(20, 20),    Vector2f(12, 20),
                                            Vector2f(10, 17.5F), Vector2f(10, 12.5F), Vector2f(12, 10)};
    ASSERT_EQ(p.vertices.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_FLOAT_EQ(p.vertices[i].position.x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(p.vertices[i].position.y, expected[i].y) << i;
    }
    // A path of 4 vertices is not simplified, but an outer one is still clipped in mode 1.
    Path four = MakePath(Points({Vector2f(0, 0), Vector2f(30, 0), Vector2f(30, 30), Vector2f(0, 30)}), '+');
    // Moves the limit inside the square, so that its two vertices at x = 0 have to be clipped.
    four.bounds[0] = 5;
    four.simplify(1, 1);
    ASSERT_EQ(four.vertices.size(), 4u);
    for (const Vertex& v : four.vertices)
        EXPECT_GE(v.position.x, 5);
    // The copy starts with vertices already clipped to x >= 5. Mode 0 brings back x = 0, which
    // shows that simplify reloads the vertices from the optimized list and does not clip in this
    // mode.
    Path unclipped = four;
    unclipped.simplify(1, 0);
    EXPECT_EQ(unclipped.vertices[0].position.x, 0);
}

TEST(SpriteMeshGenerator, EmptyOrMalformedInputMakesNoPaths)
{
    const ColorRGBA32 opaque(255, 255, 255, 255);
    struct Case
    {
        const char* name;
        const ColorRGBA32* pixels;
        int w, h;
    };
    // opaque is a single pixel, so the bad sizes have to be refused before any pixel is read
    // through the pointer.
    const Case cases[] = {
        {"no pixels", nullptr, 16, 16}, {"zero width", &opaque, 0, 1}, {"negative size", &opaque, -4, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SpriteMeshGenerator generator;
        // Automatic tolerance and an extrusion of 4 are asked for on purpose, so that neither gets
        // to work on an empty image.
        generator.MakeShape(c.pixels, c.w, c.h, -1, 0, true, 4, 1, 1);
        EXPECT_TRUE(generator.paths.empty());
    }
    // Outlines brought by the caller with non-finite points still give a well-formed mesh.
    SpriteMeshGenerator generator;
    // Goes straight into the paths, so nothing in MakeShape sees the bad coordinates first.
    generator.paths.push_back(MakePath(
        Points({Vector2f(0, 0), Vector2f(NAN, 0), Vector2f(10, 10), Vector2f(0, INFINITY), Vector2f(0, 10)}), '+'));
    dynamic_array<Vector2f> vertices;
    dynamic_array<uint16_t> indices;
    generator.Decompose(vertices, indices, true);
    // Asks just that indices stay within the vertex array. An empty mesh passes too, as the shape
    // made from such points is left open.
    for (uint16_t i : indices)
        EXPECT_LT(i, vertices.size());
}
