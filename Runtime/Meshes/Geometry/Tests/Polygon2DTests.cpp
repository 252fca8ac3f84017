/*
 * Drives Polygon2D through path editing, shape generation, clean-up and nearest point and edge
 * queries, reading the results back with GetPath. Several tests keep one polygon and change it
 * step by step, so their blocks depend on the state left by the ones before. The fixture captures
 * log output, which lets an out-of-range path index be checked by its error message. The sprite
 * test creates its own engine objects and has to destroy them itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Meshes/Geometry/Polygon2D.h"
#include "Runtime/Renderers/Sprite.h"
#include "Runtime/Textures/Texture.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// Compares points in order, so the starting point and the winding matter. The size check guards
// the indexing below, but a failed ASSERT leaves just this helper and the calling test goes on.
void ExpectPath(const Polygon2D& poly, int index, std::initializer_list<Vector2f> expected, float tol = 0.0F)
{
    const Polygon2D::TPath& path = poly.GetPath(index);
    ASSERT_EQ(expected.size(), path.size());
    size_t i = 0;
    for (const Vector2f& e : expected)
    {
        EXPECT_NEAR(e.x, path[i].x, tol) << i;
        EXPECT_NEAR(e.y, path[i].y, tol) << i;
        ++i;
    }
}

} // namespace

class Polygon2DTest : public LogCaptureTest
{
};

TEST_F(Polygon2DTest, StartsAsTheSquareAndSetsPaths)
{
    Polygon2D poly;
    ASSERT_EQ(1, poly.GetPathCount());
    ExpectPath(poly, 0, {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}});

    const Polygon2D::TPath tri = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)};
    // Index 1 equals the path count, one past the end. It is refused with an error and does not
    // append a path.
    poly.SetPath(1, tri);
    ASSERT_EQ(1u, m_Log.Count());
    const std::string text = m_Log.Lines()[0].text;
    // Compares the first line, since more text may follow the message. Without a line break, find
    // returns npos and substr keeps the whole string.
    EXPECT_EQ("Failed setting path. Index is out of bounds.", text.substr(0, text.find('\n')));
    EXPECT_EQ(kLogTypeError, m_Log.Lines().at(0).type);
    ExpectPath(poly, 0, {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}});

    poly.SetPathCount(0);
    EXPECT_EQ(0, poly.GetPathCount());
    // Setting path 0 of a polygon without paths creates that path, the exception to the bounds
    // rule above.
    poly.SetPath(0, tri);
    ASSERT_EQ(1, poly.GetPathCount());
    ExpectPath(poly, 0, {{0, 0}, {1, 0}, {0, 1}});
    // Source and target are the same path, and its points have to survive the assignment.
    poly.SetPath(0, poly.GetPath(0));
    ExpectPath(poly, 0, {{0, 0}, {1, 0}, {0, 1}});

    // Growing keeps path 0 and adds empty paths behind it.
    poly.SetPathCount(3);
    ASSERT_EQ(3, poly.GetPathCount());
    EXPECT_EQ(3u, poly.GetPath(0).size());
    EXPECT_TRUE(poly.GetPath(2).empty());

    Polygon2D copy;
    copy.CopyFrom(poly);
    EXPECT_EQ(3, copy.GetPathCount());
    ExpectPath(copy, 0, {{0, 0}, {1, 0}, {0, 1}});
    copy.CopyFrom(copy);
    EXPECT_EQ(3, copy.GetPathCount());

    const Vector2f pts[2] = {{4, 4}, {5, 5}};
    // Replaces all three paths with a single one.
    copy.SetPoints(pts, 2);
    ASSERT_EQ(1, copy.GetPathCount());
    ExpectPath(copy, 0, {{4, 4}, {5, 5}});
}

// A negative path or side count from a script was used as a size.
TEST_F(Polygon2DTest, NegativeCountsCountAsZero)
{
    Polygon2D poly;
    poly.SetPathCount(-1);
    EXPECT_EQ(0, poly.GetPathCount());
    // The polygon has no paths at this point, so the count of 1 shows that generating adds one,
    // even when it stays empty.
    poly.GenerateNSidedPolygon(-3, Vector2f(1, 1), Vector2f(0, 0));
    ASSERT_EQ(1, poly.GetPathCount());
    EXPECT_TRUE(poly.GetPath(0).empty());
    poly.GenerateNSidedPolygon(0, Vector2f(1, 1), Vector2f(0, 0));
    ASSERT_EQ(1, poly.GetPathCount());
    EXPECT_TRUE(poly.GetPath(0).empty());
}

TEST_F(Polygon2DTest, RegularPolygonsGoClockwiseFromTheTop)
{
    Polygon2D poly;
    poly.GenerateNSidedPolygon(4, Vector2f(1, 1), Vector2f(0, 0));
    // The tolerance is needed because sines and cosines of multiples of 90 degrees do not come out
    // as exact zeros.
    ExpectPath(poly, 0, {{0, 1}, {1, 0}, {0, -1}, {-1, 0}}, 1e-6F);
    poly.GenerateNSidedPolygon(3, Vector2f(2, 3), Vector2f(10, 20));
    EXPECT_EQ(10.0F, poly.GetPath(0)[0].x);
    // The scale stretches the axes separately around the centre: the top point is at 20 + 3 * 1 =
    // 23.
    EXPECT_EQ(23.0F, poly.GetPath(0)[0].y);
    EXPECT_GT(poly.GetPath(0)[1].x, 10.0F); // clockwise: the second point lies to the right
}

TEST_F(Polygon2DTest, CheckConsistencyZeroesNonFinitePoints)
{
    Polygon2D poly;
    const Vector2f pts[3] = {
        {std::numeric_limits<float>::quiet_NaN(), 2}, {3, std::numeric_limits<float>::infinity()}, {4, 5}};
    poly.SetPoints(pts, 3);
    poly.CheckConsistency();
    // One bad coordinate zeroes the whole point: (NaN, 2) becomes (0, 0), not (0, 2). The point
    // stays in the path, so the indices after it do not shift.
    ExpectPath(poly, 0, {{0, 0}, {0, 0}, {4, 5}});
}

TEST_F(Polygon2DTest, NearestPointAndEdge)
{
    Polygon2D poly;
    int path = -1, index = -1, start = -1, end = -1;
    float dist = -1;
    // Two points at the same distance: the first wins.
    const Vector2f two[2] = {{-1, 0}, {1, 0}};
    poly.SetPoints(two, 2);
    ASSERT_TRUE(poly.GetNearestPoint(Vector2f(0, 3), path, index, dist));
    EXPECT_EQ(0, index);
    EXPECT_FLOAT_EQ(std::sqrt(10.0F), dist);

    ASSERT_TRUE(poly.GetNearestEdge(Vector2f(0, 3), path, start, end, dist, true));
    EXPECT_EQ(0, start);
    EXPECT_EQ(1, end);
    EXPECT_FLOAT_EQ(3.0F, dist);
    // The nearest position is clamped to the segment. Here that is (1, 0), at distance 4, while
    // the endless line through both points would give 0.
    ASSERT_TRUE(poly.GetNearestEdge(Vector2f(5, 0), path, start, end, dist, false));
    EXPECT_EQ(0, start);
    EXPECT_FLOAT_EQ(4.0F, dist);

    const Vector2f one[1] = {{2, 2}};
    poly.SetPoints(one, 1);
    // A path of one point has no edge. With the last argument true the point itself counts as an
    // edge from 0 to 0, at distance 5 - 2 = 3.
    EXPECT_FALSE(poly.GetNearestEdge(Vector2f(0, 0), path, start, end, dist, false));
    ASSERT_TRUE(poly.GetNearestEdge(Vector2f(2, 5), path, start, end, dist, true));
    EXPECT_EQ(0, start);
    EXPECT_EQ(0, end);
    EXPECT_FLOAT_EQ(3.0F, dist);

    poly.SetPathCount(0);
    // A marker value: a failed search must leave path as it was.
    path = 7;
    EXPECT_FALSE(poly.GetNearestPoint(Vector2f(0, 0), path, index, dist));
    EXPECT_EQ(7, path);
}

TEST_F(Polygon2DTest, GenerateFromShiftsTheSpriteOutline)
{
    // A polygon sprite's outline is the boundary of its own mesh: here the given 8 x 8 square.
    Texture2D* texture =
        static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->InitTexture(16, 16, 1);
    Sprite* sprite = static_cast<Sprite*>(Object::Produce(TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
    Sprite::OutlinePaths given(1);
    given[0] = {Vector2f(-4, -4), Vector2f(-4, 4), Vector2f(4, 4), Vector2f(4, -4)};
    sprite->Initialize(texture, Rectf(0, 0, 16, 16), Vector2f(0.5F, 0.5F), 1, 0, kSpriteMeshTypeTight,
                       Vector4f(0, 0, 0, 0), 0, true, &given);
    Polygon2D poly;
    // The offset (10, 0) is added to the outline, so x = -4 becomes 6 and x = 4 becomes 14.
    poly.GenerateFrom(sprite, Vector2f(10, 0), 0.5F, 0, true);
    // The polygon holds its own points, so both objects can go before the checks. A failing ASSERT
    // below then cannot skip the clean-up.
    DestroySingleObject(sprite);
    DestroySingleObject(texture);
    ASSERT_EQ(1, poly.GetPathCount());
    const Polygon2D::TPath& path = poly.GetPath(0);
    ASSERT_EQ(4u, path.size());
    const Vector2f corners[4] = {Vector2f(6, -4), Vector2f(6, 4), Vector2f(14, 4), Vector2f(14, -4)};
    // Looks up the corners in any order, because neither the starting point nor the winding is
    // part of the check.
    for (const Vector2f& corner : corners)
        EXPECT_NE(path.end(), std::find(path.begin(), path.end(), corner)) << corner.x << " " << corner.y;
}
