// Polygon colliders: the solver-polygon check, the outline cut into convex pieces (holes, overlaps,
// far and degenerate paths, scales), the error states, their stored form and its repairs.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Meshes/Geometry/Polygon2D.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

namespace
{
// Builds polygon colliders from lists of paths and checks the solver pieces that come out by their
// summed area, by points inside and outside, and by the collider's error state. Editing the
// outline leaves the fixtures as they were until a refresh, so the helper that makes a collider
// sets the paths first and refreshes after. The free functions supply outlines and measure
// results. The last test works on stored bytes instead, with an object that has no game object and
// is destroyed by hand.
class PolygonCollider2DTest : public Physics2DFixture
{
protected:
    PolygonCollider2D& MakePolygon(const std::vector<std::vector<Vector2f>>& paths,
                                   const Vector3f& scale = Vector3f(1, 1, 1))
    {
        GameObject& go = MakeObject("Polygon", Vector3f(0, 0, 0), Quaternionf::identity());
        // The scale is part of the built shape, so it is set before the collider exists and before
        // the refresh below.
        go.QueryComponentTransform()->SetLocalScale(scale);
        std::string error;
        auto* collider = static_cast<PolygonCollider2D*>(AddComponent(go, "PolygonCollider2D", &error));
        EXPECT_NE(nullptr, collider) << error;
        if (collider == nullptr)
            std::abort();
        go.SetSupportedMessagesDirty();
        SetPaths(collider->GetPoly(), paths);
        collider->RefreshPoly();
        return *collider;
    }
    // Replaces the whole outline, and an empty list leaves a polygon with no path. It also fills
    // free-standing outlines. The count is set first so that each index exists when its path is
    // stored.
    static void SetPaths(Polygon2D& polygon, const std::vector<std::vector<Vector2f>>& paths)
    {
        polygon.SetPathCount(int(paths.size()));
        for (size_t i = 0; i < paths.size(); ++i)
        {
            Polygon2D::TPath path;
            for (const Vector2f& p : paths[i])
                path.push_back(p);
            polygon.SetPath(int(i), path);
        }
    }
};

// Counter-clockwise from the lower left corner: index 2 is the upper right and index 3 the upper
// left, which the stored-form test relies on.
std::vector<Vector2f> Square(float half, float cx = 0.0f, float cy = 0.0f)
{
    return {{cx - half, cy - half}, {cx + half, cy - half}, {cx + half, cy + half}, {cx - half, cy + half}};
}

// Counter-clockwise from (radius, 0). The first point is not repeated at the end, as the outline
// closes by itself.
std::vector<Vector2f> Circle(int count, float radius)
{
    std::vector<Vector2f> points;
    for (int i = 0; i < count; ++i)
    {
        const float a = 6.2831853f * float(i) / float(count);
        points.push_back({radius * std::cos(a), radius * std::sin(a)});
    }
    return points;
}

// Half the sum of the edges' cross products, with the sign dropped so that the winding does not
// matter. For a square of half side 0.5 each edge gives 0.5, so the area is 0.5 * 2 = 1. It suits
// outlines that do not cross themselves: the lobes of a bow tie would cancel to 0.
float OutlineArea(const std::vector<Vector2f>& path)
{
    float area = 0.0f;
    for (size_t i = 0; i < path.size(); ++i)
    {
        const Vector2f& a = path[i];
        const Vector2f& b = path[(i + 1) % path.size()];
        area += a.x * b.y - a.y * b.x;
    }
    return std::fabs(0.5f * area);
}

// Sum of the pieces' areas; each piece is convex, at most 8 vertices, counter-clockwise.
float FixtureArea(const Collider2D& collider)
{
    // Stays 0 for a collider without fixtures, which is what the cases that build nothing expect.
    // Overlapping pieces would be counted twice, so a match with the outline's area also speaks
    // against overlaps.
    float total = 0.0f;
    for (const b2Fixture* fixture : collider.GetFixtures())
    {
        const auto* polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
        EXPECT_EQ(b2Shape::e_polygon, fixture->GetShape()->GetType());
        EXPECT_LE(polygon->m_count, 8);
        EXPECT_GE(polygon->m_count, 3);
        float area = 0.0f;
        for (int i = 0; i < polygon->m_count; ++i)
        {
            const b2Vec2& a = polygon->m_vertices[i];
            const b2Vec2& b = polygon->m_vertices[(i + 1) % polygon->m_count];
            area += a.x * b.y - a.y * b.x;
        }
        // The sign is kept here, unlike in OutlineArea: a clockwise piece gives a negative sum and
        // fails.
        EXPECT_GT(area, 0.0f);
        total += 0.5f * area;
    }
    return total;
}

// The point is in world space and the body's transform takes it into each shape's space. The
// polygons here stand at the origin unrotated, so path coordinates can be used as they are when
// the scale is 1.
bool AnyFixtureHolds(const Collider2D& collider, float x, float y)
{
    for (const b2Fixture* fixture : collider.GetFixtures())
        if (fixture->GetShape()->TestPoint(fixture->GetBody()->GetTransform(), b2Vec2(x, y)))
            return true;
    return false;
}

// The check is static and takes bare points, so this test needs no engine. Either winding is
// accepted, and a repeated point is forgiven as long as three distinct ones remain. The nine
// points do form a convex outline and fail by their number alone; the tiny triangle has an area of
// only 0.5 * 1 * 1e-7 = 5e-8.
TEST(PolygonShapeValidation, AcceptsOnlyPointsTheSolverCanTakeAsAConvexPolygon)
{
    struct Case
    {
        const char* name;
        std::vector<b2Vec2> points;
        bool valid;
    } cases[] = {
        {"unit square counter-clockwise", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
        {"unit square clockwise", {{0, 0}, {0, 1}, {1, 1}, {1, 0}}, true},
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}, true},
        {"eight points",
         {{1, 0}, {0.7f, 0.7f}, {0, 1}, {-0.7f, 0.7f}, {-1, 0}, {-0.7f, -0.7f}, {0, -1}, {0.7f, -0.7f}},
         true},
        {"nine points",
         {{1, 0},
          {0.77f, 0.64f},
          {0.17f, 0.98f},
          {-0.5f, 0.87f},
          {-0.94f, 0.34f},
          {-0.94f, -0.34f},
          {-0.5f, -0.87f},
          {0.17f, -0.98f},
          {0.77f, -0.64f}},
         false},
        {"two points", {{0, 0}, {1, 0}}, false},
        {"square of side 0.002 welds to fewer than three", {{0, 0}, {0.002f, 0}, {0.002f, 0.002f}, {0, 0.002f}}, false},
        {"three points on a line", {{0, 0}, {1, 0}, {2, 0}}, false},
        {"a repeated point still leaves a triangle", {{0, 0}, {0, 0}, {1, 0}, {0, 1}}, true},
        {"tiny area", {{0, 0}, {1, 0}, {0.5f, 0.0000001f}}, false},
        {"not a number", {{0, 0}, {1, 0}, {std::numeric_limits<float>::quiet_NaN(), 1}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.valid, PolygonCollider2D::ValidatePolygonShape(c.points.data(), int(c.points.size()))) << c.name;
}

// Paths combine by the odd rule: a point is filled when an odd number of outlines surround it. The
// hole is wound the same way as the square around it and is still left out, giving 4 - 1 = 3.
TEST_F(PolygonCollider2DTest, OutlinesBecomeConvexPiecesCoveringTheirAreaWithHolesLeftOut)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<Vector2f>> paths;
        float area;
        // One point that a piece must hold and one that none may. For the square with a hole,
        // (0.75, 0) lies in the ring between 0.5 and 1 and (0, 0) in the hole.
        Vector2f inside, outside;
    } cases[] = {
        {"unit square", {Square(0.5f)}, 1.0f, {0.4f, 0.4f}, {0.6f, 0.0f}},
        {"square with a hole", {Square(1.0f), Square(0.5f)}, 3.0f, {0.75f, 0.0f}, {0.0f, 0.0f}},
        {"nine points on a circle", {Circle(9, 1.0f)}, OutlineArea(Circle(9, 1.0f)), {0.0f, 0.0f}, {0.0f, 1.01f}},
        {"a thousand points on a circle",
         {Circle(1000, 2.0f)},
         OutlineArea(Circle(1000, 2.0f)),
         {1.9f, 0.0f},
         {2.01f, 0.0f}},
        {"two apart", {Square(0.5f, -2.0f), Square(0.5f, 2.0f)}, 2.0f, {2.0f, 0.0f}, {0.0f, 0.0f}},
        // Self-crossing bow tie: the odd rule fills both lobes.
        {"bow tie", {{{-1, -1}, {1, 1}, {1, -1}, {-1, 1}}}, 2.0f, {0.9f, 0.0f}, {0.0f, 0.9f}},
    };
    for (const Case& c : cases)
    {
        // The colliders of earlier cases stay in the world at the same place. That does no harm,
        // since the checks look at this collider's own fixtures and do not query the world.
        PolygonCollider2D& collider = MakePolygon(c.paths);
        EXPECT_EQ(Collider2D::kNoError, collider.GetErrorState()) << c.name;
        EXPECT_GE(collider.GetShapeCount(), 1) << c.name;
        // The tolerance grows with the area, a thousandth of it, because cutting a thousand points
        // adds up more rounding than cutting four.
        EXPECT_NEAR(c.area, FixtureArea(collider), 1e-3f * c.area) << c.name;
        EXPECT_TRUE(AnyFixtureHolds(collider, c.inside.x, c.inside.y)) << c.name;
        EXPECT_FALSE(AnyFixtureHolds(collider, c.outside.x, c.outside.y)) << c.name;
        // Each fixture must lead back to its collider through the user data, however many pieces
        // the outline was cut into.
        for (const b2Fixture* fixture : collider.GetFixtures())
            EXPECT_EQ(&collider, fixture->GetUserData()) << c.name;
    }
}

// The first path decides: if it has too few points or lies too far out, nothing is built, even
// with a good square behind it. A later path that is too far out is merely left out and the state
// stays kNoError.
TEST_F(PolygonCollider2DTest, PathsThatCannotBeBuiltSetTheErrorStateAndTheRestIsBuilt)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* name;
        std::vector<std::vector<Vector2f>> paths;
        // With x scaled by -2, the square from x = 0.5 to 1.5 lands on -3 to -1, 2 wide and 1
        // high, so its area is 2. Mirroring reverses the winding, and FixtureArea's sign check
        // makes sure the pieces are counter-clockwise again.
        Vector3f scale;
        int errorState;
        float area;
    } cases[] = {
        {"no path", {}, {1, 1, 1}, Collider2D::kShapeNotBuilt, 0.0f},
        {"first path of two points", {{{0, 0}, {1, 0}}, Square(0.5f)}, {1, 1, 1}, Collider2D::kShapeNotBuilt, 0.0f},
        {"three collinear points", {{{0, 0}, {1, 0}, {2, 0}}}, {1, 1, 1}, Collider2D::kShapeNotBuilt, 0.0f},
        {"scale zero", {Square(0.5f)}, {0, 0, 1}, Collider2D::kShapeNotBuilt, 0.0f},
        {"negative scale mirrors", {Square(0.5f, 1.0f)}, {-2, 1, 1}, Collider2D::kNoError, 2.0f},
        {"a path beyond a million units is skipped",
         {Square(0.5f), {{0, 0}, {2000000, 0}, {0, 1}}},
         {1, 1, 1},
         Collider2D::kNoError,
         1.0f},
        {"a far first path leaves nothing",
         {{{0, 0}, {2000000, 0}, {0, 1}}},
         {1, 1, 1},
         Collider2D::kShapeNotBuilt,
         0.0f},
        // Repaired to (0, 0) before building: the triangle (0, 0), (1, 0), (0, 1).
        {"not a number becomes the origin", {{{nan, nan}, {1, 0}, {0, 1}}}, {1, 1, 1}, Collider2D::kNoError, 0.5f},
    };
    for (const Case& c : cases)
    {
        PolygonCollider2D& collider = MakePolygon(c.paths, c.scale);
        EXPECT_EQ(c.errorState, collider.GetErrorState()) << c.name;
        // An absolute tolerance, since a relative one would be 0 for the cases that expect no
        // area.
        EXPECT_NEAR(c.area, FixtureArea(collider), 1e-4f) << c.name;
        if (c.errorState == Collider2D::kShapeNotBuilt)
        {
            EXPECT_EQ(0, collider.GetShapeCount()) << c.name;
        }
    }
}

TEST_F(PolygonCollider2DTest, APieceTooThinForTheSolverIsDroppedAndTheOthersKept)
{
    // A spike of area 5e-8 beside a unit square: the tessellator makes it a piece of its own.
    PolygonCollider2D& collider =
        MakePolygon({{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0.5000001f}, {-1, 0.5f}, {0, 0.5f}}});
    // This state differs from kShapeNotBuilt in that usable pieces remain. It is also what reveals
    // the drop, as the spike's 5e-8 vanishes in the area tolerance below.
    EXPECT_EQ(Collider2D::kSomePolygonsDropped, collider.GetErrorState());
    EXPECT_GE(collider.GetShapeCount(), 1);
    EXPECT_NEAR(1.0f, FixtureArea(collider), 1e-4f);
}

TEST_F(PolygonCollider2DTest, PrimitivesOutlinesAndRebuilds)
{
    PolygonCollider2D& collider = MakePolygon({Square(0.5f)});
    // Six corners at radius 1 about the origin, replacing the old square, and refreshed at once.
    // The first corner points straight up, at (0, 1), and the area is 6 * sqrt(3) / 4, about
    // 2.598.
    collider.CreatePrimitive(6, Vector2f(1, 1), Vector2f(0, 0), true);
    ASSERT_EQ(1, collider.GetPoly().GetPathCount());
    const Polygon2D::TPath& hexagon = collider.GetPoly().GetPath(0);
    ASSERT_EQ(6u, hexagon.size());
    EXPECT_NEAR(0.0f, hexagon[0].x, 1e-6f);
    EXPECT_NEAR(1.0f, hexagon[0].y, 1e-6f);
    EXPECT_NEAR(1.5f * std::sqrt(3.0f), FixtureArea(collider), 1e-3f);

    // Without refresh the outline changes and the fixtures stay.
    collider.CreatePrimitive(4, Vector2f(1, 1), Vector2f(0, 0), false);
    EXPECT_NEAR(1.5f * std::sqrt(3.0f), FixtureArea(collider), 1e-3f);
    collider.RefreshPoly();
    // Now the four-cornered primitive is built: a square standing on its corner with diagonals of
    // 2, so its area is 2 * 2 / 2 = 2.
    EXPECT_NEAR(2.0f, FixtureArea(collider), 1e-3f);

    // An outline's first path replaces path 0 only; an empty outline changes nothing.
    SetPaths(collider.GetPoly(), {Square(2.0f), Square(1.0f)});
    Polygon2D outline;
    SetPaths(outline, {Square(1.5f)});
    // This call rebuilds the fixtures without a refresh. Path 0 becomes the square of half side
    // 1.5, area 9, and path 1 of half side 1 stays as its hole, area 4, which leaves 5.
    collider.SetPolygon2D(&outline);
    ASSERT_EQ(2, collider.GetPoly().GetPathCount());
    EXPECT_NEAR(9.0f - 4.0f, FixtureArea(collider), 1e-3f);
    Polygon2D empty;
    empty.SetPathCount(0);
    collider.SetPolygon2D(&empty);
    EXPECT_EQ(2, collider.GetPoly().GetPathCount());
    EXPECT_NEAR(5.0f, FixtureArea(collider), 1e-3f);

    // On a body the pieces give it their mass in one reset.
    Rigidbody2D& body = MakeBody(Vector3f(0, 0, 0));
    body.SetUseAutoMass(true);
    std::string error;
    auto* onBody = static_cast<PolygonCollider2D*>(AddComponent(body.GetGameObject(), "PolygonCollider2D", &error));
    ASSERT_NE(nullptr, onBody) << error;
    SetPaths(onBody->GetPoly(), {Square(1.0f), Square(0.5f)});
    onBody->RefreshPoly();
    // The area is 4 - 1 = 3, and at a density of 1 so is the mass. A reset that took in only some
    // of the pieces would come out lower.
    EXPECT_NEAR(3.0f, body.GetBody()->GetMass(), 1e-3f);
}

// Older data named the outline "m_Poly".
struct OlderPolygonCollider2D
{
    PPtr<GameObject> gameObject;
    uint8_t enabled = 1;
    float density = 1.0f;
    PPtr<Object> material;
    bool trigger = false, usedByEffector = false;
    Vector2f offset = Vector2f(0.0f, 0.0f);
    Polygon2D poly;

    // The type tree made from this struct carries the current class's name, so the data passes for
    // an older form of that class.
    static const char* GetTypeString() { return "PolygonCollider2D"; }
    // The order of the calls is the order of the bytes. The aligns pad after the one-byte values
    // so that the next field starts on a four-byte boundary. The outline comes last, which lets
    // the test below reach its counts and points by counting back from the end.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(density, "m_Density");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(trigger, "m_IsTrigger");
        transfer.Transfer(usedByEffector, "m_UsedByEffector");
        transfer.Align();
        transfer.Transfer(offset, "m_Offset");
        transfer.Transfer(poly, "m_Poly");
    }
};

TEST_F(PolygonCollider2DTest, StoredFormReadsTheOldNameRepairsPointsAndRefusesCountsBeyondTheData)
{
    auto* stored = static_cast<PolygonCollider2D*>(
        Object::Produce(TypeOf<PolygonCollider2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(0, stored->GetPoly().GetPathCount());

    OlderPolygonCollider2D older;
    // The temporary square lives until the end of this statement, long enough for the call to take
    // its points.
    older.poly.SetPoints(Square(0.5f).data(), 4);
    TypeTree tree;
    GenerateTypeTree(older, tree, kNoTransferInstructionFlags);
    // The tree describes the layout the bytes were written in, so fields are matched by name and
    // not by position. That is how the outline under its old name reaches the present one.
    ASSERT_TRUE(TransferTest::SafeReadObject(*stored, tree, TransferTest::Write(older)));
    ASSERT_EQ(1, stored->GetPoly().GetPathCount());
    ASSERT_EQ(4u, stored->GetPoly().GetPath(0).size());
    EXPECT_EQ(0.5f, stored->GetPoly().GetPath(0)[2].x);

    // Paths: count 1, then 4 points; the last point's x becomes infinite.
    const std::vector<uint8_t> bytes = TransferTest::Write(*stored);
    std::vector<uint8_t> hostile = bytes;
    const float inf = std::numeric_limits<float>::infinity();
    memcpy(hostile.data() + bytes.size() - 8, &inf, 4);
    ASSERT_TRUE(TransferTest::Read(*stored, hostile));
    stored->CheckConsistency();
    // The whole point is reset, not just the bad half: y was a good 0.5 and becomes 0 along with
    // x.
    EXPECT_EQ(0.0f, stored->GetPoly().GetPath(0)[3].x);
    EXPECT_EQ(0.0f, stored->GetPoly().GetPath(0)[3].y);

    // A point count far beyond the bytes left, and a path count likewise: nothing huge is made.
    const int32_t huge = 0x7ffffff0;
    hostile = bytes;
    memcpy(hostile.data() + bytes.size() - 4 * 8 - 4, &huge, 4);
    // The result is not checked, because the read may fail or stop early. What matters is that the
    // outline holds no more than the four points really there.
    TransferTest::Read(*stored, hostile);
    EXPECT_LE(stored->GetPoly().GetTotalPointCount(), 4u);
    // Starts again from the good bytes, so that the path count is the one wrong value in this
    // read.
    hostile = bytes;
    memcpy(hostile.data() + bytes.size() - 4 * 8 - 8, &huge, 4);
    TransferTest::Read(*stored, hostile);
    EXPECT_LE(stored->GetPoly().GetPathCount(), 1);
    DestroySingleObject(stored);
}
} // namespace
