// The 2D world's queries: rays and lines through colliders, 3D rays crossing the 2D world, and
// overlaps, with their filters (triggers, layers, depths) and orders.
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Modules/Interfaces/BatchedRaycast.h"
#include "Runtime/Core/Modules/Interfaces/IRaycast.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

namespace
{
// Serves two ends in these tests: as a distance it makes a ray or cast unlimited, and as the pair
// -kInfinity, kInfinity it leaves the depth filter open.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Shared ground for the query tests. MakeBox gives its object no Rigidbody2D, so such a collider
// belongs to the ground body unless the parent passed in carries a body.
class Physics2DQueriesTest : public Physics2DFixture
{
protected:
    // A box collider on the ground at the position (z is its depth), on the layer.
    BoxCollider2D& MakeBox(const char* name, const Vector3f& position, const Vector2f& size, int layer = 0,
                           Transform* parent = nullptr)
    {
        // The position is in world space even with a parent: the child box made at (1, 3) under a
        // body at (0, 3) is later hit at y 2.5, which is 3 less half its height.
        GameObject& go = MakeObject(name, position, Quaternionf::identity(), parent);
        go.SetLayer(layer);
        std::string error;
        auto* box = static_cast<BoxCollider2D*>(AddComponent(go, "BoxCollider2D", &error));
        EXPECT_NE(nullptr, box) << error;
        go.SetSupportedMessagesDirty();
        // The size is the full width and height, centred on the object. A box at x 2 with width 1
        // covers 1.5 to 2.5, and the distances expected in the tests follow from such faces.
        box->SetSize(size);
        return *box;
    }
    // Static, so the lambdas of the shape cast table can call it without capturing the fixture.
    static Physics2DManager& Manager() { return *GetPhysicsManager2D(); }
};

// Six boxes are placed so that each filter has one box to take out: the trigger setting, the layer
// mask, the depth range, and plain geometry for the box at y 5, which the ray along y 0 passes by.
TEST_F(Physics2DQueriesTest, ARayFindsEveryColliderAlongItInOrderAndSkipsTriggersOtherLayersAndDepths)
{
    // Created before the nearer box, so hits returned in creation order would fail the order
    // checks.
    BoxCollider2D& far = MakeBox("Far", Vector3f(6.0f, 0.0f, 0.0f), Vector2f(1.0f, 1.0f));
    BoxCollider2D& near = MakeBox("Near", Vector3f(2.0f, 0.0f, 0.0f), Vector2f(1.0f, 1.0f));
    BoxCollider2D& trigger = MakeBox("Trigger", Vector3f(4.0f, 0.0f, 0.0f), Vector2f(1.0f, 1.0f));
    trigger.SetIsTrigger(true);
    MakeBox("OtherLayer", Vector3f(3.0f, 0.0f, 0.0f), Vector2f(1.0f, 1.0f), 8);
    MakeBox("Deep", Vector3f(5.0f, 0.0f, 10.0f), Vector2f(1.0f, 1.0f));
    MakeBox("Aside", Vector3f(4.0f, 5.0f, 0.0f), Vector2f(1.0f, 1.0f));

    Physics2DSettings& settings = GetPhysics2DSettings();
    settings.SetQueriesHitTriggers(false);
    Physics2DManager::HitArray hits;
    // The direction has length 2 while the distance is 10. The near face at 1.5 is still expected
    // at distance 1.5, so the direction's length must not scale the ray. The mask ~(1 << 8) leaves
    // out layer 8, and the depth range -1 to 1 leaves out the box at z 10.
    ASSERT_EQ(2, Manager().RaycastAll(Vector2f(0.0f, 0.0f), Vector2f(2.0f, 0.0f), 10.0f, ~(1 << 8), -1.0f, 1.0f,
                                      nullptr, false, hits));
    EXPECT_EQ(&near, hits[0].collider);
    EXPECT_EQ(&far, hits[1].collider);
    EXPECT_NEAR(1.5f, hits[0].point.x, 1e-4f);
    // The fraction is the distance over the ray's length: 1.5 / 10 = 0.15.
    EXPECT_NEAR(0.15f, hits[0].fraction, 1e-5f);
    EXPECT_NEAR(1.5f, hits[0].distance, 1e-4f);
    EXPECT_NEAR(-1.0f, hits[0].normal.x, 1e-5f);
    EXPECT_NEAR(5.5f, hits[1].distance, 1e-4f);

    // Triggers answer once the settings let them; the bounded form keeps the nearest only.
    settings.SetQueriesHitTriggers(true);
    hits.clear();
    // With triggers let in, the faces along the ray lie at 1.5, 3.5 and 5.5, so the trigger
    // becomes the middle hit.
    ASSERT_EQ(3, Manager().RaycastAll(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 10.0f, ~(1 << 8), -1.0f, 1.0f,
                                      nullptr, false, hits));
    EXPECT_EQ(&trigger, hits[1].collider);
    RaycastHit2D nearest;
    // Mask -1 and open depths now admit the boxes on layer 8 and at z 10 as well. Five colliders
    // lie on the ray and the buffer holds one, so the answer must be the nearest, not whichever is
    // found first.
    ASSERT_EQ(1, Manager().Raycast(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 10.0f, -1, -kInfinity, kInfinity,
                                   nullptr, false, &nearest, 1));
    EXPECT_EQ(&near, nearest.collider);
    // An unlimited ray's fraction is the distance along it; the ignored collider is passed through.
    ASSERT_EQ(1, Manager().Raycast(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), kInfinity, -1, -kInfinity, kInfinity,
                                   &near, false, &nearest, 1));
    // With the near box ignored, the next face is that of the box on layer 8, at 3 - 0.5 = 2.5.
    EXPECT_STREQ("OtherLayer", nearest.collider->GetGameObject().GetName());
    // The tolerance is a hundred times wider than the one on the distance below.
    EXPECT_NEAR(2.5f, nearest.fraction, 1e-2f);
    EXPECT_NEAR(2.5f, nearest.distance, 1e-4f);
    // A line that stops short of every collider hits nothing; capacity 0 asks for nothing.
    EXPECT_EQ(0, Manager().Linecast(Vector2f(0.0f, 0.0f), Vector2f(1.4f, 0.0f), -1, -kInfinity, kInfinity, nullptr,
                                    false, &nearest, 1));
    // The buffer pointer is valid and the ray would hit; the capacity alone makes the result 0.
    EXPECT_EQ(0, Manager().Raycast(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 10.0f, -1, -kInfinity, kInfinity,
                                   nullptr, false, &nearest, 0));
}

// The project-wide setting and the call's own flag are alternatives: either one alone lets the
// collider round the start be reported.
TEST_F(Physics2DQueriesTest, ARayStartingInsideAColliderReportsItFirstOnlyWhenAskedOrAllowed)
{
    // Covers -1 to 1 on both axes, so the ray's origin is at its centre.
    BoxCollider2D& around = MakeBox("Around", Vector3f(0.0f, 0.0f, 0.0f), Vector2f(2.0f, 2.0f));
    BoxCollider2D& ahead = MakeBox("Ahead", Vector3f(0.0f, 5.0f, 0.0f), Vector2f(1.0f, 1.0f));
    GetPhysics2DSettings().SetQueriesStartInColliders(false);
    struct Case
    {
        // The value given to SetQueriesStartInColliders before the cast.
        bool setting;
        // The value passed to RaycastAll itself.
        bool flag;
        int expected;
    };
    for (const Case& c : {Case{false, false, 1}, Case{true, false, 2}, Case{false, true, 2}})
    {
        GetPhysics2DSettings().SetQueriesStartInColliders(c.setting);
        Physics2DManager::HitArray hits;
        ASSERT_EQ(c.expected, Manager().RaycastAll(Vector2f(0.0f, 0.0f), Vector2f(0.0f, 1.0f), 10.0f, -1, -kInfinity,
                                                   kInfinity, nullptr, c.flag, hits))
            << c.setting << c.flag;
        // The box ahead is the last hit in all three cases: index 0 when it stands alone, index 1
        // when the surrounding box comes before it.
        EXPECT_EQ(&ahead, hits[c.expected - 1].collider);
        if (c.expected == 2)
        {
            EXPECT_EQ(&around, hits[0].collider);
            // A ray that starts inside has no surface to meet, so the hit is placed at the start
            // itself: fraction and distance are exactly 0 and the point is the origin.
            EXPECT_EQ(0.0f, hits[0].fraction);
            EXPECT_EQ(0.0f, hits[0].distance);
            EXPECT_EQ(Vector2f(0.0f, 0.0f), hits[0].point);
            // The normal of such a hit points against the ray: for direction (0, 1) it is (0, -1).
            EXPECT_NEAR(-1.0f, hits[0].normal.y, 1e-6f);
        }
    }
}

// Depth decides the order of overlaps, not distance or creation: the upper box is made first but
// has the larger z.
TEST_F(Physics2DQueriesTest, OverlapsFindTheShapesTheyTouchLowestDepthFirst)
{
    BoxCollider2D& upper = MakeBox("Upper", Vector3f(0.0f, 0.0f, 2.0f), Vector2f(2.0f, 2.0f));
    BoxCollider2D& lower = MakeBox("Lower", Vector3f(0.5f, 0.0f, -1.0f), Vector2f(2.0f, 2.0f));
    BoxCollider2D& right = MakeBox("Right", Vector3f(5.0f, 0.0f, 0.0f), Vector2f(1.0f, 1.0f));
    Physics2DManager::ColliderArray colliders;
    // The point at x 0.2 lies in both boxes, which cover -1 to 1 and -0.5 to 1.5.
    ASSERT_EQ(2, Manager().OverlapPointAll(Vector2f(0.2f, 0.0f), -1, -kInfinity, kInfinity, nullptr, colliders));
    EXPECT_EQ(&lower, colliders[0]);
    EXPECT_EQ(&upper, colliders[1]);
    // The single form gives the first of that order, the collider of lowest z.
    EXPECT_EQ(&lower, Manager().OverlapPoint(Vector2f(0.2f, 0.0f), -1, -kInfinity, kInfinity, nullptr));
    // Depth bounds and the ignored collider take colliders out.
    EXPECT_EQ(&upper, Manager().OverlapPoint(Vector2f(0.2f, 0.0f), -1, 0.0f, 5.0f, nullptr));
    // The bounds 5 and 0 must act as the range 0 to 5, which still holds the upper box at z 2 and
    // leaves out the lower one at z -1.
    EXPECT_EQ(&upper, Manager().OverlapPoint(Vector2f(0.2f, 0.0f), -1, 5.0f, 0.0f, nullptr)); // swapped bounds
    EXPECT_EQ(&upper, Manager().OverlapPoint(Vector2f(0.2f, 0.0f), -1, -kInfinity, kInfinity, &lower));
    // At x 3 the point is in the gap between the lower box, ending at 1.5, and the right one,
    // starting at 4.5.
    EXPECT_EQ(nullptr, Manager().OverlapPoint(Vector2f(3.0f, 0.0f), -1, -kInfinity, kInfinity, nullptr));
    // A circle of radius 0 is a point; one reaching the right box finds it alone.
    EXPECT_EQ(nullptr, Manager().OverlapCircle(Vector2f(3.5f, 0.0f), 0.0f, -1, -kInfinity, kInfinity, nullptr));
    // Reaches x 4.6, past the face at 4.5, and on the other side 2.4, which is still clear of the
    // lower box.
    EXPECT_EQ(&right, Manager().OverlapCircle(Vector2f(3.5f, 0.0f), 1.1f, -1, -kInfinity, kInfinity, nullptr));
    // Reaches 4.4 and so falls 0.1 short.
    EXPECT_EQ(nullptr, Manager().OverlapCircle(Vector2f(3.5f, 0.0f), 0.9f, -1, -kInfinity, kInfinity, nullptr));
    // A box turned 45 degrees reaches further along its diagonal.
    EXPECT_EQ(nullptr, Manager().OverlapBox(Vector2f(3.5f, 0.0f), Vector2f(1.6f, 1.6f), 0.0f, -1, -kInfinity,
                                            kInfinity, nullptr));
    // Unturned, the half width of 0.8 reaches 4.3. Turned by 45 degrees, the corner points at the
    // right box and reaches 3.5 + 0.8 * 1.414, about 4.63.
    EXPECT_EQ(&right, Manager().OverlapBox(Vector2f(3.5f, 0.0f), Vector2f(1.6f, 1.6f), 45.0f, -1, -kInfinity,
                                           kInfinity, nullptr));
    // A horizontal capsule (2, 1) is two wide and one high.
    EXPECT_EQ(&right, Manager().OverlapCapsule(Vector2f(3.6f, 0.0f), Vector2f(2.0f, 1.0f), 1, 0.0f, -1, -kInfinity,
                                               kInfinity, nullptr));
    // The argument after the size is the capsule's direction. Lying down, the capsule is 1 high,
    // so from y 1.1 its underside is at 0.6, above the right box's top at 0.5.
    EXPECT_EQ(nullptr, Manager().OverlapCapsule(Vector2f(5.0f, 1.1f), Vector2f(2.0f, 1.0f), 1, 0.0f, -1, -kInfinity,
                                                kInfinity, nullptr));
    // The same size with direction 0 stands upright, and its radius comes from the width of 2: the
    // underside is now at 1.1 - 1 = 0.1, inside the box.
    EXPECT_EQ(&right, Manager().OverlapCapsule(Vector2f(5.0f, 1.1f), Vector2f(2.0f, 1.0f), 0, 0.0f, -1, -kInfinity,
                                               kInfinity, nullptr));
}

// A 3D ray is tested against each box in the plane of that box's z. The hit point is where the ray
// crosses that plane, so x moves on with depth.
TEST_F(Physics2DQueriesTest, AThreeDimensionalRayMeetsCollidersWhereItCrossesTheirDepthInItsDirection)
{
    BoxCollider2D& front = MakeBox("Front", Vector3f(0.0f, 0.0f, 1.0f), Vector2f(2.0f, 2.0f));
    BoxCollider2D& back = MakeBox("Back", Vector3f(0.0f, 0.0f, 5.0f), Vector2f(2.0f, 2.0f));
    // Crossing z 9 beside the box there: that one is missed.
    MakeBox("Missed", Vector3f(0.0f, 0.0f, 9.0f), Vector2f(0.5f, 0.5f));
    // For each unit of z the ray moves 0.1 in x. From z -1 it crosses z 1 at x 0.2 and z 5 at x
    // 0.6, both within a half width of 1, and z 9 at x 1.0, outside the last box's half width of
    // 0.25.
    const Vector3f direction = Normalize(Vector3f(0.1f, 0.0f, 1.0f));
    Physics2DManager::HitArray hits;
    ASSERT_EQ(2, Manager().GetRayIntersectionAll(Vector3f(0.0f, 0.0f, -1.0f), direction, 20.0f, -1, nullptr, hits));
    EXPECT_EQ(&front, hits[0].collider);
    EXPECT_EQ(&back, hits[1].collider);
    EXPECT_NEAR(0.2f, hits[0].point.x, 1e-4f);
    // The length is measured along the slanted ray, not along z: the hit is about 2.01 from the
    // start, giving a fraction of about 0.1005.
    EXPECT_NEAR(Magnitude(Vector3f(0.2f, 0.0f, 2.0f)) / 20.0f, hits[0].fraction, 1e-5f);
    // For these hits the distance equals the fraction even on a ray of limited length, unlike the
    // 2D rays, where 1.5 and 0.15 are told apart.
    EXPECT_EQ(hits[0].fraction, hits[0].distance);

    // Back towards -z: the nearest is the one of highest depth; the interface call gives it.
    RaycastHit2D hit;
    // The ray starts at z 7, so the box at z 9 is behind it and the one at z 5 is met after 2
    // units.
    EXPECT_TRUE(Manager().Raycast(Ray(Vector3f(0.0f, 0.0f, 7.0f), Vector3f(0.0f, 0.0f, -1.0f)), kInfinity, -1, hit));
    EXPECT_EQ(&back, hit.collider);
    EXPECT_NEAR(2.0f, hit.distance, 1e-4f);
    // A collider with no body of its own resolves to the collider's object.
    EXPECT_EQ(&back.GetGameObject(), Manager().GetGameObjectForRaycastHit(hit));
    // Parallel to the plane: nothing.
    EXPECT_FALSE(Manager().Raycast(Ray(Vector3f(-5.0f, 0.0f, 1.0f), Vector3f(1.0f, 0.0f, 0.0f)), kInfinity, -1, hit));
}

TEST_F(Physics2DQueriesTest, AHitOnAColliderBelowABodyNamesTheBodysObjectAndWakesNothing)
{
    Rigidbody2D& body = MakeBody(Vector3f(0.0f, 3.0f, 0.0f));
    body.SetBodyType(Rigidbody2D::kKinematic);
    BoxCollider2D& child = MakeBox("Child", Vector3f(1.0f, 3.0f, 0.0f), Vector2f(1.0f, 1.0f), 0, &TransformOf(body));
    // Sleep comes after the child collider is in place, so the check at the end speaks of the
    // query alone and not of the setup.
    body.Sleep();
    RaycastHit2D hit;
    ASSERT_EQ(1, Manager().Raycast(Vector2f(1.0f, 0.0f), Vector2f(0.0f, 1.0f), 10.0f, -1, -kInfinity, kInfinity,
                                   nullptr, false, &hit, 1));
    EXPECT_EQ(&child, hit.collider);
    EXPECT_NEAR(2.5f, hit.point.y, 1e-4f);
    // The collider in the hit is the child's, but the object named for it is the one that holds
    // the body.
    EXPECT_EQ(&body.GetGameObject(), Manager().GetGameObjectForRaycastHit(hit));
    EXPECT_FALSE(body.IsAwake());
}
// Four shapes run through one set of checks. The wall is tall enough, y -2 to 2, to be met
// squarely by each of them, and the box at y 3 starts at 2.5, above their paths.
TEST_F(Physics2DQueriesTest, ShapeCastsStopWhereTheShapeFirstTouchesAndPointTheNormalBack)
{
    BoxCollider2D& wall = MakeBox("Wall", Vector3f(5.0f, 0.0f, 0.0f), Vector2f(1.0f, 4.0f));
    BoxCollider2D& beyond = MakeBox("Beyond", Vector3f(9.0f, 0.0f, 0.0f), Vector2f(1.0f, 1.0f));
    MakeBox("Above", Vector3f(2.0f, 3.0f, 0.0f), Vector2f(1.0f, 1.0f));
    const float skin = 2.0f * b2_linearSlop; // the time of impact stops short of touching by its target
    struct Case
    {
        const char* what;
        // Wraps one kind of cast with its own arguments, so the loop can treat the shapes alike.
        // The circle's direction has length 3 to show that its length does not stretch the cast.
        std::function<int(Physics2DManager::HitArray&)> cast;
        // The distance of the face less the shape's reach ahead: 4.5 - 0.5 for the circle and the
        // upright box, half the diagonal (0.7071) for the turned box, and half the length (1) for
        // the capsule.
        float travelled; // to the wall's face at x 4.5
        // The height of the contact. The straight box starts at y 0.5 and meets the wall with a
        // whole side, so the middle of that side is expected.
        float pointY;
    };
    const Case cases[] = {
        {"circle", [](Physics2DManager::HitArray& hits)
         { return Manager().CircleCastAll(Vector2f(0.0f, 0.0f), 0.5f, Vector2f(3.0f, 0.0f), 20.0f, -1, -kInfinity,
                                          kInfinity, nullptr, false, hits); },
         4.0f, 0.0f},
        {"box", [](Physics2DManager::HitArray& hits)
         { return Manager().BoxCastAll(Vector2f(0.0f, 0.5f), Vector2f(1.0f, 1.0f), 0.0f, Vector2f(1.0f, 0.0f), 20.0f,
                                       -1, -kInfinity, kInfinity, nullptr, false, hits); },
         4.0f, 0.5f},
        {"box turned", [](Physics2DManager::HitArray& hits)
         { return Manager().BoxCastAll(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 1.0f), 45.0f, Vector2f(1.0f, 0.0f),
                                       20.0f, -1, -kInfinity, kInfinity, nullptr, false, hits); },
         4.5f - 0.70710678f, 0.0f},
        {"capsule", [](Physics2DManager::HitArray& hits)
         { return Manager().CapsuleCastAll(Vector2f(0.0f, 0.0f), Vector2f(2.0f, 1.0f), 1, 0.0f, Vector2f(1.0f, 0.0f),
                                           20.0f, -1, -kInfinity, kInfinity, nullptr, false, hits); },
         3.5f, 0.0f},
    };
    for (const Case& c : cases)
    {
        Physics2DManager::HitArray hits;
        ASSERT_EQ(2, c.cast(hits)) << c.what;
        EXPECT_EQ(&wall, hits[0].collider) << c.what;
        EXPECT_EQ(&beyond, hits[1].collider) << c.what;
        EXPECT_NEAR(c.travelled, hits[0].distance, skin) << c.what;
        // Distance and fraction differ by the cast's length of 20, and the tolerance is scaled
        // down with them.
        EXPECT_NEAR(c.travelled / 20.0f, hits[0].fraction, skin / 20.0f) << c.what;
        // Holds because the casts start at x 0 and move along x, so the shape's centre at the hit
        // lies at x equal to the distance travelled.
        EXPECT_NEAR(hits[0].distance, hits[0].centroid.x, 1e-5f) << c.what;
        EXPECT_NEAR(-1.0f, hits[0].normal.x, 1e-4f) << c.what;
        EXPECT_NEAR(4.5f, hits[0].point.x, skin) << c.what;
        EXPECT_NEAR(c.pointY, hits[0].point.y, 1e-3f) << c.what;
    }
    // A cast that begins overlapping the wall reports it only when queries may start inside.
    GetPhysics2DSettings().SetQueriesStartInColliders(false);
    RaycastHit2D hit;
    // The circle covers x 4 to 5 and the wall begins at 4.5, so the two overlap from the start.
    // With the setting off the wall is passed over and the box behind it becomes the nearest hit.
    ASSERT_EQ(1, Manager().CircleCast(Vector2f(4.5f, 0.0f), 0.5f, Vector2f(1.0f, 0.0f), 20.0f, -1, -kInfinity,
                                      kInfinity, nullptr, false, &hit, 1));
    EXPECT_EQ(&beyond, hit.collider);
    GetPhysics2DSettings().SetQueriesStartInColliders(true);
    ASSERT_EQ(1, Manager().CircleCast(Vector2f(4.5f, 0.0f), 0.5f, Vector2f(1.0f, 0.0f), 20.0f, -1, -kInfinity,
                                      kInfinity, nullptr, false, &hit, 1));
    EXPECT_EQ(&wall, hit.collider);
    // An overlap at the start counts as a hit before any movement, so the fraction is exactly 0.
    EXPECT_EQ(0.0f, hit.fraction);
    // Degenerate shapes and an empty buffer give nothing.
    EXPECT_EQ(0, Manager().CircleCast(Vector2f(0.0f, 0.0f), 1e-4f, Vector2f(1.0f, 0.0f), 20.0f, -1, -kInfinity,
                                      kInfinity, nullptr, false, &hit, 1));
    // A box with no height has no area; the cast yields nothing although its path leads to the
    // wall.
    EXPECT_EQ(0, Manager().BoxCast(Vector2f(0.0f, 0.0f), Vector2f(1.0f, 0.0f), 0.0f, Vector2f(1.0f, 0.0f), 20.0f, -1,
                                   -kInfinity, kInfinity, nullptr, false, &hit, 1));
    // This circle would hit, so the 0 comes from the capacity.
    EXPECT_EQ(0, Manager().CircleCast(Vector2f(0.0f, 0.0f), 0.5f, Vector2f(1.0f, 0.0f), 20.0f, -1, -kInfinity,
                                      kInfinity, nullptr, false, &hit, 0));
}

// The flag after the ignored collider widens what is ignored from that collider to its whole body.
TEST_F(Physics2DQueriesTest, ACastIgnoringSiblingsSkipsEveryColliderOnTheIgnoredCollidersBody)
{
    // Ground colliders share the ground body: ignoring siblings of one skips them all.
    BoxCollider2D& first = MakeBox("First", Vector3f(3.0f, 0.0f, 0.0f), Vector2f(1.0f, 1.0f));
    MakeBox("Second", Vector3f(6.0f, 0.0f, 0.0f), Vector2f(1.0f, 1.0f));
    Rigidbody2D& body = MakeBody(Vector3f(9.0f, 0.0f, 0.0f));
    body.SetBodyType(Rigidbody2D::kKinematic);
    BoxCollider2D& onBody = MakeBox("OnBody", Vector3f(9.0f, 0.0f, 0.0f), Vector2f(1.0f, 1.0f), 0, &TransformOf(body));
    Physics2DManager::HitArray hits;
    // Without the flag the first box alone is left out, so the second ground box and the one on
    // the body remain.
    EXPECT_EQ(2, Manager().CircleCastAll(Vector2f(0.0f, 0.0f), 0.25f, Vector2f(1.0f, 0.0f), 20.0f, -1, -kInfinity,
                                         kInfinity, &first, false, hits));
    ASSERT_EQ(1, Manager().CircleCastAll(Vector2f(0.0f, 0.0f), 0.25f, Vector2f(1.0f, 0.0f), 20.0f, -1, -kInfinity,
                                         kInfinity, &first, true, hits));
    // The array still held two hits from the call before. Finding this collider at index 0 shows
    // that the cast refills the array from the start; the batched queries further down append
    // instead.
    EXPECT_EQ(&onBody, hits[0].collider);
    // An unlimited cast's fraction is its distance.
    ASSERT_EQ(1, Manager().CircleCastAll(Vector2f(0.0f, 0.0f), 0.25f, Vector2f(1.0f, 0.0f), kInfinity, -1,
                                         -kInfinity, kInfinity, &first, true, hits));
    EXPECT_NEAR(hits[0].distance, hits[0].fraction, 0.05f);
    // The face is at 9 - 0.5 = 8.5, and the circle's centre stops a radius of 0.25 before it.
    EXPECT_NEAR(8.25f, hits[0].distance, 2.0f * b2_linearSlop);
}

// The particle modules' batched queries, through the module interface: a kinematic wall on layer 8
// and a floor on the ground body.
class Physics2DBatchQueriesTest : public Physics2DQueriesTest
{
protected:
    // Leaves one collider with a body and one without, since the batched results name the two
    // differently.
    void SetUp() override
    {
        // The base fixture has to be set up before objects are made in it.
        Physics2DQueriesTest::SetUp();
        Rigidbody2D& body = MakeBody(Vector3f(5.0f, 0.0f, 0.0f));
        body.SetBodyType(Rigidbody2D::kKinematic);
        body.GetGameObject().SetLayer(8);
        std::string error;
        // Its size is left at the default. The tests count on a 1 by 1 box, with its near face at
        // x 4.5.
        m_Wall = static_cast<BoxCollider2D*>(AddComponent(body.GetGameObject(), "BoxCollider2D", &error));
        ASSERT_NE(nullptr, m_Wall) << error;
        m_WallBody = &body;
        // Covers x -2 to 2, with its top at y -2.5.
        m_Floor = &MakeBox("Floor", Vector3f(0.0f, -3.0f, 0.0f), Vector2f(4.0f, 1.0f));
    }
    // A block keeps its values as one array per coordinate, with four lanes side by side, so a ray
    // is spread over the arrays at its lane's position. The index is the ray's number, which comes
    // back in the result to tell which ray was hit.
    static void SetLane(BatchedRaycast& block, int lane, uint32_t index, const Vector3f& start, const Vector3f& end,
                        float radius)
    {
        block.index[lane] = index;
        block.startX[lane] = start.x, block.startY[lane] = start.y, block.startZ[lane] = start.z;
        block.endX[lane] = end.x, block.endY[lane] = end.y, block.endZ[lane] = end.z;
        block.radius[lane] = radius;
    }
    // The last argument is the flag the lane holds before the query, needed to show that a flag
    // already set survives a miss. The radius is 0.1 for these lanes and z stays 0.
    static void SetLane(BatchedOverlaps& block, int lane, const Vector2f& first, const Vector2f& second, int result)
    {
        block.tag[lane] = lane;
        block.firstX[lane] = first.x, block.firstY[lane] = first.y, block.firstZ[lane] = 0.0f;
        block.secondX[lane] = second.x, block.secondY[lane] = second.y, block.secondZ[lane] = 0.0f;
        block.radius[lane] = 0.1f;
        block.result[lane] = result;
    }

    BoxCollider2D* m_Wall = nullptr;
    Rigidbody2D* m_WallBody = nullptr;
    BoxCollider2D* m_Floor = nullptr;
};

// Misses leave no entry in the results, so results are matched to lanes by their index and not by
// their position.
TEST_F(Physics2DBatchQueriesTest, BatchedCirclesReportTheirNearestHitWithBodyAndColliderAndSkipFillerLanes)
{
    IPhysics2D& physics = *GetIPhysics2D();
    dynamic_array<BatchedRaycast, 16> rays(1, BatchedRaycast{});
    // Runs at z 3 while the wall is at z 0: depth does not keep the circle from hitting, but it
    // must come back in the origin and the contact.
    SetLane(rays[0], 0, 0, Vector3f(0.0f, 0.0f, 3.0f), Vector3f(10.0f, 0.0f, 3.0f), 0.25f);
    // Starts at y 3, so it travels down to the floor at x 0.
    SetLane(rays[0], 1, 1, Vector3f(0.0f, 3.0f, 0.0f), Vector3f(0.0f, -10.0f, 0.0f), 0.25f);
    // Moves up from y 5, away from both colliders.
    SetLane(rays[0], 2, 2, Vector3f(0.0f, 5.0f, 0.0f), Vector3f(0.0f, 10.0f, 0.0f), 0.25f);
    // A filler lane past the count: it would hit the wall.
    SetLane(rays[0], 3, 3, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(10.0f, 0.0f, 0.0f), 0.25f);
    dynamic_array<BatchedRaycastResult, 16> results;
    // The count is in lanes, not blocks: 3 takes the first three lanes of the single block.
    physics.BatchIntersect(rays, 3, results, -1, 256);
    ASSERT_EQ(2u, results.size());

    const BatchedRaycastResult& wall = results[0];
    EXPECT_EQ(0u, wall.index);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 3.0f), wall.origin);
    EXPECT_NEAR(1.0f, wall.direction.x, 1e-6f);
    EXPECT_EQ(0.0f, wall.direction.z);
    EXPECT_NEAR(-1.0f, wall.normal.x, 1e-5f);
    // The circle's centre where it touches (the shapes' skin apart), nudged along the normal, at the
    // lane's depth.
    RaycastHit2D single;
    // The same cast made singly gives the exact centre to compare with, the skin included, which
    // could not be written as a constant.
    ASSERT_EQ(1, Manager().CircleCast(Vector2f(0.0f, 0.0f), 0.25f, Vector2f(1.0f, 0.0f), 10.0f, -1, -kInfinity,
                                      kInfinity, nullptr, false, &single, 1));
    // The nudge is 1e-6 along the normal, here (-1, 0), so it is subtracted. The comparison is
    // exact because a difference this small would vanish in the usual tolerance.
    EXPECT_EQ(single.centroid.x - 1e-6f, wall.contact.x);
    EXPECT_NEAR(4.25f, wall.contact.x, 0.01f);
    EXPECT_NEAR(0.0f, wall.contact.y, 1e-4f);
    EXPECT_EQ(3.0f, wall.contact.z);
    EXPECT_EQ(m_Wall->GetInstanceID(), wall.colliderInstanceID);
    // With a body present this field names the body, while the collider keeps its own field.
    EXPECT_EQ(m_WallBody->GetInstanceID(), wall.rigidBodyOrColliderInstanceID);

    const BatchedRaycastResult& floor = results[1];
    EXPECT_EQ(1u, floor.index);
    EXPECT_NEAR(-1.0f, floor.direction.y, 1e-6f);
    EXPECT_NEAR(1.0f, floor.normal.y, 1e-5f);
    // The floor's top at -2.5 plus the radius of 0.25.
    EXPECT_NEAR(-2.25f, floor.contact.y, 0.01f);
    // A collider on the ground names itself for its body.
    EXPECT_EQ(m_Floor->GetInstanceID(), floor.colliderInstanceID);
    EXPECT_EQ(m_Floor->GetInstanceID(), floor.rigidBodyOrColliderInstanceID);

    // Results are appended; the layer mask leaves the wall out.
    physics.BatchIntersect(rays, 3, results, ~(1 << 8), 256);
    // The two earlier results are still there and the floor's lane adds the third. Callers that
    // reuse the array must clear it themselves, as is done below.
    ASSERT_EQ(3u, results.size());
    EXPECT_EQ(1u, results[2].index);
    // Lanes with no length or no numbers find nothing and break nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Start and end are the same point, so there is no direction to normalise.
    SetLane(rays[0], 0, 0, Vector3f(20.0f, 20.0f, 0.0f), Vector3f(20.0f, 20.0f, 0.0f), 0.25f);
    SetLane(rays[0], 1, 1, Vector3f(nan, 0.0f, 0.0f), Vector3f(10.0f, nan, 0.0f), 0.25f);
    results.clear();
    physics.BatchIntersect(rays, 2, results, -1, 256);
    EXPECT_EQ(0u, results.size());
}

// Two steps work together: BatchOverlapInit turns component references into a packed list of
// colliders, and BatchOverlap tests the lanes against a given stretch of that list.
TEST_F(Physics2DBatchQueriesTest, OverlapsTakeTheListedLiveObjectsCollidersAndOnlyEverSetTheirFlags)
{
    IPhysics2D& physics = *GetIPhysics2D();
    GameObject& bare = MakeObject("Bare", Vector3f(0, 0, 0), Quaternionf::identity());
    GameObject& gone = MakeObject("Gone", Vector3f(0, 0, 0), Quaternionf::identity());
    // Taken while the object is alive, so that after the destruction the list holds a reference to
    // something that no longer exists.
    const PPtr<Tavlo::Component> goneTransform(gone.QueryComponentTransform());
    DestroyObjectHighLevel(&gone);
    const PPtr<Tavlo::Component> components[] = {
        PPtr<Tavlo::Component>(m_WallBody), PPtr<Tavlo::Component>(bare.QueryComponentTransform()), goneTransform,
        PPtr<Tavlo::Component>(), PPtr<Tavlo::Component>(m_Floor)};
    Collider2D* colliders[5] = {};
    // Of five references, the object without a collider, the destroyed one and the null one give
    // nothing. The two found are packed to the front: the floor is fifth in the input and second
    // in the output.
    ASSERT_EQ(2, physics.BatchOverlapInit(components, colliders, 5));
    EXPECT_EQ(m_Wall, colliders[0]);
    EXPECT_EQ(m_Floor, colliders[1]);
    EXPECT_EQ(nullptr, colliders[2]);

    dynamic_array<BatchedOverlaps, 16> overlaps(2, BatchedOverlaps{});
    SetLane(overlaps[0], 0, Vector2f(5.0f, 0.0f), Vector2f(5.0f, 0.1f), 0);    // starts inside the wall
    SetLane(overlaps[0], 1, Vector2f(0.0f, 0.0f), Vector2f(0.0f, -5.0f), 0);   // crosses the floor
    SetLane(overlaps[0], 2, Vector2f(20.0f, 20.0f), Vector2f(21.0f, 21.0f), 0); // misses
    SetLane(overlaps[0], 3, Vector2f(20.0f, 20.0f), Vector2f(21.0f, 21.0f), 1); // misses, flag kept
    // Ends at x 4, and even with the radius of 0.1 reaches 4.1 at most, short of the wall's face
    // at 4.5.
    SetLane(overlaps[1], 0, Vector2f(3.0f, 0.0f), Vector2f(4.0f, 0.0f), 0);    // stops short of the wall
    SetLane(overlaps[1], 1, Vector2f(3.0f, 0.0f), Vector2f(4.6f, 0.0f), 0);    // ends in it
    SetLane(overlaps[1], 2, Vector2f(0.0f, 0.0f), Vector2f(0.0f, -5.0f), 0);
    SetLane(overlaps[1], 3, Vector2f(5.0f, 0.0f), Vector2f(5.0f, 0.0f), 0);
    // Only the floor is listed for the second pass: the wall's lanes stay clear.
    physics.BatchOverlap(overlaps, colliders, 2);
    // Lane 2 stays 0 as a miss, while lane 3 misses too but keeps the 1 it was given.
    const int first[4] = {1, 1, 0, 1};
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(first[lane], overlaps[0].result[lane]) << lane;
    EXPECT_EQ(0, overlaps[1].result[0]);
    EXPECT_EQ(1, overlaps[1].result[1]);
    // Flags are never lowered by the query, so without this reset the ones from the first pass
    // would show up as hits of the second.
    for (int lane = 0; lane < 4; ++lane)
        overlaps[1].result[lane] = 0;
    // Stepping the pointer by one skips the wall and leaves the floor as the whole list. Lane 2
    // alone crosses it.
    physics.BatchOverlap(overlaps, colliders + 1, 1);
    const int second[4] = {0, 0, 1, 0};
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_EQ(second[lane], overlaps[1].result[lane]) << lane;
    // No colliders: nothing changes.
    physics.BatchOverlap(overlaps, colliders, 0);
    EXPECT_EQ(1, overlaps[0].result[3]);
}
} // namespace

// The batched circles meet at most maxShapes colliders: those of lowest z inside the box round all
// the casts; none at all for a limit of 0.
TEST_F(Physics2DBatchQueriesTest, BatchedCirclesMeetNoMoreCollidersThanTheShapeLimit)
{
    IPhysics2D& physics = *GetIPhysics2D();
    // Its z of -2 is below the wall's and the floor's 0, so it is the one kept when the limit is
    // 1.
    BoxCollider2D& front = MakeBox("Front", Vector3f(-5.0f, 0.0f, -2.0f), Vector2f(1.0f, 1.0f));
    dynamic_array<BatchedRaycast, 16> rays(1, BatchedRaycast{});
    SetLane(rays[0], 0, 0, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(10.0f, 0.0f, 0.0f), 0.25f);
    SetLane(rays[0], 1, 1, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, -10.0f, 0.0f), 0.25f);
    SetLane(rays[0], 2, 2, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(-10.0f, 0.0f, 0.0f), 0.25f);
    // A filler past the count of 3, with the same path as lane 2; if it were cast, the front box
    // would appear twice.
    SetLane(rays[0], 3, 3, Vector3f(0.0f, 0.0f, 0.0f), Vector3f(-10.0f, 0.0f, 0.0f), 0.25f);
    struct Case
    {
        int maxShapes;
        // In lane order, since results are listed that way: wall for lane 0, floor for lane 1,
        // front box for lane 2.
        std::vector<int> colliders;
    } const cases[] = {{0, {}},
                       {1, {front.GetInstanceID()}},
                       {3, {m_Wall->GetInstanceID(), m_Floor->GetInstanceID(), front.GetInstanceID()}}};
    for (const Case& c : cases)
    {
        dynamic_array<BatchedRaycastResult, 16> results;
        // With a limit of 1 the lanes towards the wall and the floor find nothing, although their
        // paths lead straight to them.
        physics.BatchIntersect(rays, 3, results, -1, c.maxShapes);
        std::vector<int> met;
        for (const BatchedRaycastResult& hit : results)
            met.push_back(hit.colliderInstanceID);
        EXPECT_EQ(c.colliders, met) << c.maxShapes;
    }
}

// A circle that starts in contact with a collider stays where it is: nudged off the surface, its
// contact would lie past its start, and its move towards the surface would never cross it.
TEST_F(Physics2DBatchQueriesTest, ACircleThatStartsInContactReportsItsStartAsTheContact)
{
    IPhysics2D& physics = *GetIPhysics2D();
    dynamic_array<BatchedRaycast, 16> rays(1, BatchedRaycast{});
    // The circle at 4.3 reaches 4.55, already past the face at 4.5. All four lanes are filled
    // alike, but the count of 1 below casts just the first.
    for (int lane = 0; lane < 4; ++lane)
        SetLane(rays[0], lane, uint32_t(lane), Vector3f(4.3f, 0.0f, 0.0f), Vector3f(4.4f, 0.0f, 0.0f), 0.25f);
    dynamic_array<BatchedRaycastResult, 16> results;
    physics.BatchIntersect(rays, 1, results, -1, 256);
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(m_Wall->GetInstanceID(), results[0].colliderInstanceID);
    // Exact on purpose: the nudge of 1e-6 used for other contacts is large enough to change a
    // float of this size, so any nudge would fail the comparison.
    EXPECT_EQ(4.3f, results[0].contact.x);
    EXPECT_EQ(0.0f, results[0].contact.y);
}

// Particle jobs cast at once, the first contact of the process among them: each thread's circles
// find the floor where they should.
TEST_F(Physics2DBatchQueriesTest, BatchedCirclesFromSeveralThreadsAtOnceEachFindTheFloor)
{
    IPhysics2D& physics = *GetIPhysics2D();
    dynamic_array<BatchedRaycast, 16> rays(2, BatchedRaycast{});
    // Lanes 0 to 7 fill two blocks of four: lane 5 goes to block 1, position 1. Their x runs from
    // -1.5 to 1.3, all above the floor.
    for (int lane = 0; lane < 8; ++lane)
        SetLane(rays[size_t(lane / 4)], lane % 4, uint32_t(lane), Vector3f(-1.5f + 0.4f * float(lane), 0.0f, 0.0f),
                Vector3f(-1.5f + 0.4f * float(lane), -10.0f, 0.0f), 0.25f);
    // One counter per thread, each written by its own thread alone, so no lock is needed. The
    // vector must not be resized while the threads run.
    std::vector<size_t> found(4, 0);
    std::vector<std::thread> threads;
    // The thread's number is captured by value because t goes on changing in this loop, while
    // rays, physics and found are shared by reference.
    for (size_t t = 0; t < found.size(); ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 10; ++round)
                {
                    // Local to the round, since BatchIntersect appends: each thread has its own
                    // output and starts it empty.
                    dynamic_array<BatchedRaycastResult, 16> results;
                    physics.BatchIntersect(rays, 8, results, -1, 256);
                    for (const BatchedRaycastResult& hit : results)
                        found[t] += hit.colliderInstanceID == m_Floor->GetInstanceID() ? 1 : 0;
                }
            });
    // Joined before the counters are read, and before the locals that the threads refer to go out
    // of scope.
    for (std::thread& thread : threads)
        thread.join();
    // Eight lanes over ten rounds must give 80 floor hits per thread; a lost hit, or one on
    // another collider, lowers the count.
    for (size_t t = 0; t < found.size(); ++t)
        EXPECT_EQ(8u * 10u, found[t]) << t;
}
