// Edge colliders: the open chain they build in body space (repeated points dropped, crossings
// kept), what they refuse, their stored form, and how other shapes meet the chain: contacts,
// rays, overlaps and casts.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Meshes/Geometry/Polygon2D.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/RaycastHit2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

namespace
{
// Builds edge colliders in a physics world and checks them at three levels: the stored points, the
// Box2D chain made from them, and what the world does with that chain. Points go in through
// SetPoints, an outline or stored bytes. ChainVertices then reads back the shape, while the
// contact and query checks go through stepping and the manager. Stored points and built chain are
// compared separately, because a collider can hold valid points and still have no shape.
class EdgeCollider2DTest : public Physics2DFixture
{
protected:
    EdgeCollider2D& MakeEdge(const std::vector<Vector2f>& points, const Vector3f& position = Vector3f(0, 0, 0),
                             const Vector3f& scale = Vector3f(1, 1, 1))
    {
        GameObject& go = MakeObject("Edge", position, Quaternionf::identity());
        // The scale is set before the collider is added, so the chain is built with it from the
        // start.
        go.QueryComponentTransform()->SetLocalScale(scale);
        EdgeCollider2D& edge = Add<EdgeCollider2D>(go);
        // True means the points were accepted, not that a shape came out of them: the cases that
        // collapse to nothing pass here too.
        EXPECT_TRUE(edge.SetPoints(points.data(), points.size()));
        return edge;
    }
    // The chain's vertices in body space, or nothing without the one chain fixture.
    static std::vector<b2Vec2> ChainVertices(const EdgeCollider2D& edge)
    {
        // A collider with no fixture gives an empty list, which the case table uses as its mark
        // for "not built".
        if (edge.GetShapeCount() != 1)
            return {};
        const b2Shape* shape = edge.GetFixtures()[0]->GetShape();
        EXPECT_EQ(b2Shape::e_chain, shape->GetType());
        const auto* chain = static_cast<const b2ChainShape*>(shape);
        EXPECT_EQ(chain->m_count - 1, chain->GetChildCount());
        // Returns a copy, so the result stays valid when the collider later replaces its fixture.
        return std::vector<b2Vec2>(chain->m_vertices, chain->m_vertices + chain->m_count);
    }
};

TEST_F(EdgeCollider2DTest, PointsBecomeOneOpenChainInStoredOrderWithoutRepeats)
{
    // One bad coordinate resets the whole point: {nan, 1} is expected as {0, 0}, not {0, 1}.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<Vector2f> points;
        Vector3f scale;
        std::vector<b2Vec2> chain; // empty: nothing built, error state 1
    } cases[] = {
        {"two points", {{-1, 0}, {1, 0}}, {1, 1, 1}, {{-1, 0}, {1, 0}}},
        {"a repeated point is dropped", {{0, 0}, {0, 0}, {1, 0}}, {1, 1, 1}, {{0, 0}, {1, 0}}},
        {"points closer than the weld", {{0, 0}, {0.001f, 0}}, {1, 1, 1}, {}},
        {"a crossing chain keeps its order",
         {{0, 0}, {1, 1}, {1, 0}, {0, 1}},
         {1, 1, 1},
         {{0, 0}, {1, 1}, {1, 0}, {0, 1}}},
        {"scale mirrors", {{0, 0}, {1, 2}}, {-2, 1, 1}, {{0, 0}, {-2, 2}}},
        {"scale zero collapses", {{0, 0}, {1, 2}}, {0, 0, 1}, {}},
        {"not a number is stored as the origin", {{nan, 1}, {1, 0}}, {1, 1, 1}, {{0, 0}, {1, 0}}},
    };
    for (const Case& c : cases)
    {
        EdgeCollider2D& edge = MakeEdge(c.points, Vector3f(0, 0, 0), c.scale);
        const std::vector<b2Vec2> chain = ChainVertices(edge);
        // Must stop the test on a mismatch, since the loop below indexes both lists by the same i.
        ASSERT_EQ(c.chain.size(), chain.size()) << c.name;
        for (size_t i = 0; i < chain.size(); ++i)
        {
            EXPECT_NEAR(c.chain[i].x, chain[i].x, 1e-6f) << c.name << " " << i;
            EXPECT_NEAR(c.chain[i].y, chain[i].y, 1e-6f) << c.name << " " << i;
        }
        EXPECT_EQ(c.chain.empty() ? Collider2D::kShapeNotBuilt : Collider2D::kNoError, edge.GetErrorState()) << c.name;
        // Counts the edges between stored points, not built ones: {0,0}, {0,0}, {1,0} gives 2 here
        // although its chain has a single segment.
        EXPECT_EQ(int(c.points.size()) - 1, edge.GetEdgeCount()) << c.name;
    }
}

TEST_F(EdgeCollider2DTest, SetPointsRefusesFewerThanTwoAndOutlinesGiveTheirFirstPath)
{
    EdgeCollider2D& edge = MakeEdge({{-1, 0}, {1, 0}});
    const Vector2f one(5, 5);
    EXPECT_FALSE(edge.SetPoints(&one, 1));
    ASSERT_EQ(2, edge.GetPointCount());
    // The refused call must leave the earlier points as they were, not clear them.
    EXPECT_EQ(-1.0f, edge.GetPoints()[0].x);

    Polygon2D outline;
    // An outline without paths has no first path to take, so the edge keeps its two points.
    outline.SetPathCount(0);
    edge.SetPolygon2D(&outline);
    EXPECT_EQ(2, edge.GetPointCount());
    const Vector2f path[3] = {{0, 0}, {2, 0}, {2, 2}};
    outline.SetPoints(path, 3);
    edge.SetPolygon2D(&outline);
    ASSERT_EQ(3, edge.GetPointCount());
    // No step has run since the new outline was set, so the chain is already rebuilt by the time
    // it is read.
    EXPECT_EQ(3u, ChainVertices(edge).size());

    edge.Reset();
    ASSERT_EQ(2, edge.GetPointCount());
    EXPECT_EQ(-0.5f, edge.GetPoints()[0].x);
    EXPECT_EQ(0.5f, edge.GetPoints()[1].x);
}

TEST_F(EdgeCollider2DTest, ShapesFallOntoTheChainAndQueriesMeetItFromBothSides)
{
    // A ground line of three segments, a box and a circle dropped onto it.
    EdgeCollider2D& ground = MakeEdge({{-10, 0}, {-1, 0}, {1, 0}, {10, 0}});
    Rigidbody2D& box = MakeBody(Vector3f(-3, 2, 0));
    Add<BoxCollider2D>(box.GetGameObject());
    Rigidbody2D& ball = MakeBody(Vector3f(3, 2, 0));
    Add<CircleCollider2D>(ball.GetGameObject());
    Step(150);
    // Both shapes come to rest with their centre half their height above the line: they start at y
    // = 2 and drop 1.5.
    EXPECT_NEAR(0.5f, Position2D(box).y, 0.03f);
    EXPECT_NEAR(0.5f, Position2D(ball).y, 0.03f);
    EXPECT_NEAR(-3.0f, Position2D(box).x, 0.01f);

    Physics2DManager& manager = *GetPhysicsManager2D();
    const float inf = std::numeric_limits<float>::infinity();
    RaycastHit2D hit[4];
    // From below: the chain has no back face.
    ASSERT_EQ(1, manager.Raycast(Vector2f(0, -5), Vector2f(0, 1), 10.0f, 1, -inf, inf, nullptr, false, hit, 4));
    EXPECT_EQ(&ground, hit[0].collider);
    EXPECT_NEAR(5.0f, hit[0].distance, 1e-4f);
    // The normal faces the side the ray came from: -1 for this upward ray, +1 for the downward one
    // below. At x = 0 both pass between the box and the ball.
    EXPECT_NEAR(-1.0f, hit[0].normal.y, 1e-5f);
    ASSERT_EQ(1, manager.Raycast(Vector2f(0, 5), Vector2f(0, -1), 10.0f, 1, -inf, inf, nullptr, false, hit, 4));
    EXPECT_NEAR(1.0f, hit[0].normal.y, 1e-5f);
    // Along the line through all three segments: one hit for the collider.
    Physics2DManager::HitArray all(kMemTempAlloc);
    manager.LinecastAll(Vector2f(-5, 0.5f), Vector2f(5, -0.5f), 1, -inf, inf, nullptr, false, all);
    // The line also runs through the resting box (at x = -3 it is at y = 0.3), so only hits on the
    // ground are counted.
    int groundHits = 0;
    for (const RaycastHit2D& h : all)
        groundHits += h.collider == &ground;
    EXPECT_EQ(1, groundHits);

    // Overlaps see it; a point never lies inside it.
    EXPECT_EQ(&ground, manager.OverlapCircle(Vector2f(6, 0.1f), 0.2f, 1, -inf, inf, nullptr));
    EXPECT_EQ(nullptr, manager.OverlapPoint(Vector2f(6, 0.0f), 1, -inf, inf, nullptr));
    // A circle cast from above meets the chain at its radius.
    ASSERT_EQ(1,
              manager.CircleCast(Vector2f(6, 3), 0.5f, Vector2f(0, -1), 10.0f, 1, -inf, inf, nullptr, false, hit, 4));
    EXPECT_EQ(&ground, hit[0].collider);
    // The distance is the travel of the circle's centre: from y = 3 down to 0.5 is 2.5.
    EXPECT_NEAR(2.5f, hit[0].distance, 0.02f);
    EXPECT_NEAR(1.0f, hit[0].normal.y, 1e-3f);
    // The chain itself cast upwards, segment by segment, meets the box and the ball once each.
    Physics2DManager::HitArray cast(kMemTempAlloc);
    EXPECT_EQ(2, manager.ColliderCastAll(&ground, Vector2f(0, 1), 5.0f, 1, false, cast));
}

TEST_F(EdgeCollider2DTest, StoredFormRepairsPointsAndRefusesCountsBeyondTheData)
{
    // Produced without a game object, so nothing else here destroys it; both objects are released
    // at the end of the test.
    auto* stored = static_cast<EdgeCollider2D*>(
        Object::Produce(TypeOf<EdgeCollider2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    const std::vector<uint8_t> bytes = TransferTest::Write(*stored);
    auto* copy = static_cast<EdgeCollider2D*>(
        Object::Produce(TypeOf<EdgeCollider2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(TransferTest::Read(*copy, bytes));
    EXPECT_EQ(bytes, TransferTest::Write(*copy));

    std::vector<uint8_t> hostile = bytes;
    const float inf = std::numeric_limits<float>::infinity();
    // The data ends with the last point's y, so this makes the second point (0.5, infinity). The
    // repair clears both coordinates, hence x is expected as 0 as well.
    memcpy(hostile.data() + bytes.size() - 4, &inf, 4);
    ASSERT_TRUE(TransferTest::Read(*copy, hostile));
    copy->CheckConsistency();
    EXPECT_EQ(0.0f, copy->GetPoints()[1].x);
    EXPECT_EQ(0.0f, copy->GetPoints()[1].y);
    EXPECT_EQ(-0.5f, copy->GetPoints()[0].x);

    const int32_t huge = 0x7ffffff0;
    hostile = bytes;
    // The count sits just before the two points of 8 bytes each: 2 * 8 + 4 = 20 bytes from the
    // end. At 8 bytes a point, the count written here would need about 17 GB.
    memcpy(hostile.data() + bytes.size() - 2 * 8 - 4, &huge, 4);
    // The result is left unchecked on purpose: whether the read fails or stops early, the collider
    // may not claim more than the two points the data holds.
    TransferTest::Read(*copy, hostile);
    EXPECT_LE(copy->GetPointCount(), 2);
    DestroySingleObject(stored);
    DestroySingleObject(copy);
}
} // namespace
