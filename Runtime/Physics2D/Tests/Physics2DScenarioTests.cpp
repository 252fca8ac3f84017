// One 2D scene stepped 300 fixed steps as the player steps it (behaviours' fixed updates, then the
// world): a polygon ground with a hole, a ball that bounces off it through its material, a box that
// a constant force pushes along it without friction, and a ray cast down each step; positions and
// hit distances against their closed forms.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/RaycastHit2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

namespace
{
constexpr float kScenarioInfinity = std::numeric_limits<float>::infinity();

class Physics2DScenarioTest : public Physics2DFixture
{
protected:
};

TEST_F(Physics2DScenarioTest, ABallBouncesABoxIsPushedAndARayFollowsTheBallOverAPolygonGroundWithAHole)
{
    GetPhysics2DSettings().SetQueriesStartInColliders(false);
    const float g = 9.81f;
    GetPhysics2DSettings().SetGravity(Vector2f(0.0f, -g));
    PhysicsMaterial2D& slippery = MakeMaterial(0.0f, 0.0f);
    PhysicsMaterial2D& bouncy = MakeMaterial(0.4f, 0.8f);

    // The ground: a slab from y -2 to 0, x -30 to 30, with a hole from (2, -1.5) to (4, -0.5).
    GameObject& groundObject = MakeObject("Ground", Vector3f(0, 0, 0), Quaternionf::identity());
    PolygonCollider2D& ground = Add<PolygonCollider2D>(groundObject);
    ground.SetMaterial(PPtr<PhysicsMaterial2D>(&slippery));
    Polygon2D& outline = ground.GetPoly();
    outline.SetPathCount(2);
    Polygon2D::TPath slab, hole;
    for (const Vector2f& p : {Vector2f(-30, -2), Vector2f(30, -2), Vector2f(30, 0), Vector2f(-30, 0)})
        slab.push_back(p);
    for (const Vector2f& p : {Vector2f(2, -1.5f), Vector2f(4, -1.5f), Vector2f(4, -0.5f), Vector2f(2, -0.5f)})
        hole.push_back(p);
    outline.SetPath(0, slab);
    outline.SetPath(1, hole);
    ground.RefreshPoly();
    ASSERT_EQ(Collider2D::kNoError, ground.GetErrorState());

    Rigidbody2D& ball = MakeBody(Vector3f(-5, 5, 0));
    CircleCollider2D& circle = Add<CircleCollider2D>(ball.GetGameObject());
    circle.SetRadius(0.5f);
    circle.SetMaterial(PPtr<PhysicsMaterial2D>(&bouncy));

    // The box starts resting on the ground (its skin included) and is pushed by 1 N at 2 kg.
    Rigidbody2D& box = MakeBody(Vector3f(0, 0.5f + 2.0f * b2_polygonRadius, 0));
    box.SetMass(2.0f);
    box.SetFreezeRotation(true);
    BoxCollider2D& boxShape = Add<BoxCollider2D>(box.GetGameObject());
    boxShape.SetMaterial(PPtr<PhysicsMaterial2D>(&slippery));
    Add<ConstantForce2D>(box.GetGameObject()).SetForce(Vector2f(1.0f, 0.0f));

    Physics2DManager& manager = *GetPhysicsManager2D();
    const float dt = FixedDelta();
    float highestAfterBounce = -kScenarioInfinity;
    bool bounced = false;
    float previousVelocity = 0.0f;
    for (int step = 1; step <= 300; ++step)
    {
        GetFixedBehaviourManager()->Update();
        Step();
        const float vy = ball.GetVelocity().y;
        if (!bounced && previousVelocity < 0.0f && vy > 0.0f)
            bounced = true;
        else if (bounced && previousVelocity > 0.0f && vy <= 0.0f && highestAfterBounce == -kScenarioInfinity)
            highestAfterBounce = Position2D(ball).y; // the first peak
        previousVelocity = vy;

        // Straight down onto the ball: its top, whatever it does.
        RaycastHit2D hit;
        ASSERT_EQ(1, manager.Raycast(Vector2f(-5, 20), Vector2f(0, -1), kScenarioInfinity, -1, -kScenarioInfinity,
                                     kScenarioInfinity, nullptr, false, &hit, 1))
            << step;
        ASSERT_EQ(&circle, hit.collider) << step;
        EXPECT_NEAR(20.0f - (Position2D(ball).y + 0.5f), hit.distance, 1e-3f) << step;
        EXPECT_NEAR(hit.distance, hit.fraction, 2e-2f) << step;

        // The box: x = F t^2 / 2m from rest, as the solver integrates it (velocity first, so after n
        // steps a dt^2 n (n + 1) / 2).
        const float expected = 0.5f * dt * dt * float(step) * float(step + 1) * 0.5f;
        EXPECT_NEAR(expected, Position2D(box).x, 0.01f * expected) << step;
    }
    // Bounced once up to 0.64 of the drop (restitution 0.8 squared), within the solver's losses.
    const float drop = 5.0f - 0.5f;
    EXPECT_NEAR(0.5f + 0.64f * drop, highestAfterBounce, 0.05f * 0.64f * drop);
    EXPECT_NEAR(0.0f, Position2D(box).y - 0.5f, 0.02f);

    // The hole is a hole: from inside it a ray down meets its floor, one up its roof.
    RaycastHit2D hit;
    ASSERT_EQ(1, manager.Raycast(Vector2f(3, -1), Vector2f(0, -1), 5.0f, -1, -kScenarioInfinity, kScenarioInfinity,
                                 nullptr, false, &hit, 1));
    EXPECT_NEAR(0.5f, hit.distance, 1e-4f);
    EXPECT_NEAR(1.0f, hit.normal.y, 1e-5f);
    ASSERT_EQ(1, manager.Raycast(Vector2f(3, -1), Vector2f(0, 1), 5.0f, -1, -kScenarioInfinity, kScenarioInfinity,
                                 nullptr, false, &hit, 1));
    EXPECT_NEAR(0.5f, hit.distance, 1e-4f);
    EXPECT_EQ(nullptr, manager.OverlapPoint(Vector2f(3, -1), -1, -kScenarioInfinity, kScenarioInfinity, nullptr));
    EXPECT_EQ(&ground, manager.OverlapPoint(Vector2f(1, -1), -1, -kScenarioInfinity, kScenarioInfinity, nullptr));
}
} // namespace
