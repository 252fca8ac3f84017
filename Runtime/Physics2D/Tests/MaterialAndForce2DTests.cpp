// 2D physics materials (their clamps, and friction and bounciness reaching contacts) and the
// constant force, driven through the fixed behaviour manager as the player loop drives it.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

namespace
{
class MaterialAndForce2DTest : public Physics2DFixture
{
protected:
    // One fixed step as the player loop runs it: behaviours' fixed updates, then the world.
    static void FixedFrame(int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            GetFixedBehaviourManager()->Update();
            Step();
        }
    }
};

TEST_F(MaterialAndForce2DTest, MaterialValuesAreClampedAndDefaultToFrictionPointFourAndNoBounce)
{
    PhysicsMaterial2D& material = MakeMaterial(0.4f, 0.0f);
    material.Reset();
    EXPECT_EQ(0.4f, material.GetFriction());
    EXPECT_EQ(0.0f, material.GetBounciness());
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        float given, stored;
    } cases[] = {{-1.0f, 0.0f},          {0.0f, 0.0f},     {0.6f, 0.6f}, {100000.0f, 100000.0f},
                 {200000.0f, 100000.0f}, {inf, 100000.0f}, {-inf, 0.0f}};
    for (const Case& c : cases)
    {
        material.SetFriction(c.given);
        material.SetBounciness(c.given);
        EXPECT_EQ(c.stored, material.GetFriction()) << c.given;
        EXPECT_EQ(c.stored, material.GetBounciness()) << c.given;
    }
    // Stored values out of range are clamped when loaded.
    material.SetFriction(1.0f);
    material.SetBounciness(1.0f);
    std::vector<uint8_t> bytes = TransferTest::Write(material);
    const float negative = -5.0f, huge = 3e9f;
    memcpy(bytes.data() + bytes.size() - 8, &negative, 4);
    memcpy(bytes.data() + bytes.size() - 4, &huge, 4);
    ASSERT_TRUE(TransferTest::Read(material, bytes));
    material.CheckConsistency();
    EXPECT_EQ(0.0f, material.GetFriction());
    EXPECT_EQ(100000.0f, material.GetBounciness());
}

// A box resting on flat ground under gravity tilted by an angle whose tangent is 0.5 behaves as on
// a slope of that angle: friction 0.4 lets it slide, friction 0.6 holds it.
TEST_F(MaterialAndForce2DTest, FrictionFromTheMaterialDecidesWhetherABoxSlidesDownASlope)
{
    const float theta = std::atan(0.5f);
    GetPhysics2DSettings().SetGravity(Vector2f(9.81f * std::sin(theta), -9.81f * std::cos(theta)));
    for (float friction : {0.4f, 0.6f})
    {
        PhysicsMaterial2D& material = MakeMaterial(friction, 0.0f);
        GameObject& ground = MakeObject("Ground", Vector3f(0, -0.5f, 0), Quaternionf::identity());
        ground.QueryComponentTransform()->SetLocalScale(Vector3f(100, 1, 1));
        BoxCollider2D& groundBox = Add<BoxCollider2D>(ground);
        groundBox.SetMaterial(PPtr<PhysicsMaterial2D>(&material));
        Rigidbody2D& body = MakeBody(Vector3f(0, 0.5f, 0));
        BoxCollider2D& box = Add<BoxCollider2D>(body.GetGameObject());
        box.SetMaterial(PPtr<PhysicsMaterial2D>(&material));
        ASSERT_NEAR(friction, box.GetFixtures()[0]->GetFriction(), 1e-6f);
        Step(120);
        const float moved = Position2D(body).x;
        if (friction < 0.5f)
        {
            // a = g (sin θ - μ cos θ), from rest.
            const float t = 120 * FixedDelta();
            const float expected = 0.5f * 9.81f * (std::sin(theta) - friction * std::cos(theta)) * t * t;
            EXPECT_NEAR(expected, moved, 0.1f * expected) << friction;
        }
        else
            EXPECT_NEAR(0.0f, moved, 0.01f) << friction;
        DestroyObjectHighLevel(&body.GetGameObject());
        DestroyObjectHighLevel(&ground);
    }
}

TEST_F(MaterialAndForce2DTest, AMaterialChangeReachesFixturesOnlyWhenTheColliderResolvesItAgain)
{
    PhysicsMaterial2D& material = MakeMaterial(0.3f, 0.5f);
    Rigidbody2D& body = MakeBody(Vector3f(0, 0, 0));
    BoxCollider2D& box = Add<BoxCollider2D>(body.GetGameObject());
    box.SetMaterial(PPtr<PhysicsMaterial2D>(&material));
    EXPECT_FLOAT_EQ(0.3f, box.GetFixtures()[0]->GetFriction());
    EXPECT_FLOAT_EQ(0.5f, box.GetFixtures()[0]->GetRestitution());
    material.SetFriction(0.9f);
    material.SetBounciness(0.1f);
    EXPECT_FLOAT_EQ(0.3f, box.GetFixtures()[0]->GetFriction());
    EXPECT_FLOAT_EQ(0.5f, box.GetFixtures()[0]->GetRestitution());
    box.RecreateCollider(true, nullptr);
    EXPECT_FLOAT_EQ(0.9f, box.GetFixtures()[0]->GetFriction());
    EXPECT_FLOAT_EQ(0.1f, box.GetFixtures()[0]->GetRestitution());
}

TEST_F(MaterialAndForce2DTest, AConstantForceAcceleratesItsBodyByForceOverMassEveryFixedStep)
{
    Rigidbody2D& body = MakeBody(Vector3f(0, 0, 0));
    body.SetMass(2.0f);
    body.SetGravityScale(0.0f);
    ConstantForce2D& force = Add<ConstantForce2D>(body.GetGameObject());
    force.SetForce(Vector2f(10.0f, 0.0f));
    ASSERT_TRUE(force.IsInFixedUpdateList());
    const int steps = 200;
    FixedFrame(steps);
    const float t = steps * FixedDelta();
    EXPECT_NEAR(2.5f * t * t, Position2D(body).x, 0.01f * 2.5f * t * t);
    EXPECT_NEAR(5.0f * t, body.GetVelocity().x, 1e-3f * 5.0f * t);
    EXPECT_NEAR(0.0f, Position2D(body).y, 1e-6f);

    // Disabled it leaves the manager and pushes no more.
    force.SetEnabled(false);
    EXPECT_FALSE(force.IsInFixedUpdateList());
    const float velocity = body.GetVelocity().x;
    FixedFrame(10);
    EXPECT_FLOAT_EQ(velocity, body.GetVelocity().x);
    force.SetEnabled(true);
    EXPECT_TRUE(force.IsInFixedUpdateList());
    body.GetGameObject().SetSelfActive(false);
    EXPECT_FALSE(force.IsInFixedUpdateList());
}

TEST_F(MaterialAndForce2DTest, RelativeForceTurnsWithTheBodyAndTorqueIsInDegrees)
{
    Rigidbody2D& body = MakeBody(Vector3f(0, 0, 0), TurnAboutZ(1.5707964f));
    body.SetMass(1.0f);
    body.SetGravityScale(0.0f);
    ConstantForce2D& force = Add<ConstantForce2D>(body.GetGameObject());
    force.SetRelativeForce(Vector2f(0.0f, 10.0f)); // the body's up is the world's -x
    force.SetTorque(90.0f);
    const float inertia = body.GetBody()->GetInertia();
    ASSERT_GT(inertia, 0.0f);
    FixedFrame(1);
    EXPECT_NEAR(-10.0f * FixedDelta(), body.GetBody()->GetLinearVelocity().x, 1e-4f);
    EXPECT_NEAR(0.0f, body.GetBody()->GetLinearVelocity().y, 1e-4f);
    EXPECT_NEAR(1.5707964f / inertia * FixedDelta(), body.GetBody()->GetAngularVelocity(), 1e-4f);
}

TEST_F(MaterialAndForce2DTest, BodiesThatAreNotDynamicOrNotOnTheSameObjectAreNotPushed)
{
    Rigidbody2D& kinematic = MakeBody(Vector3f(0, 0, 0));
    kinematic.SetBodyType(Rigidbody2D::kKinematic);
    Add<ConstantForce2D>(kinematic.GetGameObject()).SetForce(Vector2f(10.0f, 0.0f));
    Rigidbody2D& parent = MakeBody(Vector3f(5, 0, 0));
    parent.SetGravityScale(0.0f);
    GameObject& child = MakeObject("Child", Vector3f(5, 0, 0), Quaternionf::identity(), &TransformOf(parent));
    Add<ConstantForce2D>(child).SetForce(Vector2f(10.0f, 0.0f));
    FixedFrame(10);
    EXPECT_EQ(0.0f, Position2D(kinematic).x);
    EXPECT_EQ(5.0f, Position2D(parent).x);
}

TEST_F(MaterialAndForce2DTest, StoredNonFiniteForcesAndTorqueLoadAsZero)
{
    auto* stored = static_cast<ConstantForce2D*>(
        Object::Produce(TypeOf<ConstantForce2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    stored->SetForce(Vector2f(3.0f, 4.0f));
    stored->SetRelativeForce(Vector2f(5.0f, 6.0f));
    stored->SetTorque(7.0f);
    const std::vector<uint8_t> bytes = TransferTest::Write(*stored);
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // From the end: torque (4), relative force (8), force (8).
    std::vector<uint8_t> hostile = bytes;
    memcpy(hostile.data() + bytes.size() - 16, &inf, 4);
    memcpy(hostile.data() + bytes.size() - 4, &nan, 4);
    ASSERT_TRUE(TransferTest::Read(*stored, hostile));
    stored->CheckConsistency();
    EXPECT_EQ(0.0f, stored->GetForce().x);
    EXPECT_EQ(0.0f, stored->GetForce().y);
    EXPECT_EQ(5.0f, stored->GetRelativeForce().x);
    EXPECT_EQ(6.0f, stored->GetRelativeForce().y);
    EXPECT_EQ(0.0f, stored->GetTorque());
    hostile = bytes;
    memcpy(hostile.data() + bytes.size() - 8, &nan, 4);
    ASSERT_TRUE(TransferTest::Read(*stored, hostile));
    stored->CheckConsistency();
    EXPECT_EQ(3.0f, stored->GetForce().x);
    EXPECT_EQ(0.0f, stored->GetRelativeForce().x);
    EXPECT_EQ(0.0f, stored->GetRelativeForce().y);
    EXPECT_EQ(7.0f, stored->GetTorque());
    DestroySingleObject(stored);
}
} // namespace
