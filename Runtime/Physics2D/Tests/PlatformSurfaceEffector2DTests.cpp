// One-way platforms (bodies pass up through them and land on them from above, side contacts lose
// friction and bounce as set, a body passing one part of a platform passes its other parts) and
// conveyor surfaces (touching bodies pushed along the tangent towards a speed, friction and bounce
// switched on their contacts).
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Physics2D/PlatformEffector2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2Contact.h"
#include "Runtime/Physics2D/SurfaceEffector2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

namespace
{
// Builds static slabs whose colliders feed a platform or surface effector, drops or throws balls
// and boxes at them, runs the fixed step and reads back where the bodies end. Cases of one test
// mostly share one world and are kept apart by an offset taken from the case's index, so a single
// run of steps serves them all. An effector's settings are made before the first step, as a
// platform decides about a contact when it begins. The last test needs no world step: it checks
// defaults, clamps and stored values on two effectors that have no game object.
class PlatformSurface2DTest : public Physics2DFixture
{
protected:
    // A static slab (no body) used by an effector of class T; more slabs of the same object may follow.
    template<class T>
    T& MakeSlab(const Vector3f& position, const Vector2f& size, bool trigger = false,
                const Quaternionf& rotation = Quaternionf::identity())
    {
        GameObject& go = MakeObject("Slab", position, rotation);
        // The first collider is there before the effector is added, but the order is free: the
        // grouping test adds its second part to a slab that already has its effector.
        AddSlabPart(go, Vector2f(0, 0), size, trigger);
        return Add<T>(go);
    }
    // Each part is a box of its own marked as used by the effector, so several parts on one object
    // answer to the same effector. The offset is in the object's local space and moves the box,
    // not the object.
    BoxCollider2D& AddSlabPart(GameObject& go, const Vector2f& offset, const Vector2f& size, bool trigger = false)
    {
        BoxCollider2D& box = Add<BoxCollider2D>(go);
        box.SetSize(size);
        box.SetOffset(offset);
        box.SetIsTrigger(trigger);
        box.SetUsedByEffector(true);
        return box;
    }
    // The body gets its circle before its velocity. The default radius of 0.25 makes a ball rest
    // with its centre 0.25 above the surface, which the expected heights below rely on.
    Rigidbody2D& MakeBall(const Vector3f& position, const Vector2f& velocity, float radius = 0.25f)
    {
        Rigidbody2D& body = MakeBody(position);
        Add<CircleCollider2D>(body.GetGameObject()).SetRadius(radius);
        body.SetVelocity(velocity);
        return body;
    }
    static float Y(Rigidbody2D& body) { return Position2D(body).y; }
};

// Seven slabs stand side by side and run together. Rising balls start at y = -2 with speed 8 and
// no gravity, falling ones at y = 2 at rest, so the direction from which a ball reaches the slab
// is the one thing that tells the two groups apart.
TEST_F(PlatformSurface2DTest, OneWayPlatformLetsBodiesUpThroughAndHoldsThemFromAbove)
{
    struct Case
    {
        const char* what;
        bool oneWay;
        float surfaceArc;
        float rotationalOffset;
        float startY, velocityY, gravity;
        // The slab reaches 0.25 above and below y = 0 and the ball's radius is 0.25, so a held
        // ball stops near 0.5 or -0.5. The window 0.49 to 0.52 allows for solver slop, and a bound
        // of 1e9 or -1e9 leaves that side open.
        float lowest, highest; // where the ball ends
    } cases[] = {
        {"rising from below passes", true, 180.0f, 0.0f, -2.0f, 8.0f, 0.0f, 2.0f, 1e9f},
        {"falling from above lands", true, 180.0f, 0.0f, 2.0f, 0.0f, -10.0f, 0.49f, 0.52f},
        {"no surface arc lets a falling body through", true, 0.0f, 0.0f, 2.0f, 0.0f, -10.0f, -1e9f, -1.0f},
        {"two-way holds a rising body", false, 180.0f, 0.0f, -2.0f, 8.0f, 0.0f, -1e9f, -0.49f},
        {"a narrow arc still holds from straight above", true, 10.0f, 0.0f, 2.0f, 0.0f, -10.0f, 0.49f, 0.52f},
        {"turned upside down holds a rising body", true, 180.0f, 180.0f, -2.0f, 8.0f, 0.0f, -1e9f, -0.49f},
        {"turned upside down lets a falling body through", true, 180.0f, 180.0f, 2.0f, 0.0f, -10.0f, -1e9f, -1.0f},
    };
    std::vector<Rigidbody2D*> balls;
    for (const Case& c : cases)
    {
        // The case's index times 30 gives x = 0, 30, 60 and so on. Slabs 10 wide then leave gaps
        // of 20, and no ball meets a neighbour's slab.
        const float x = float(&c - cases) * 30.0f;
        PlatformEffector2D& platform = MakeSlab<PlatformEffector2D>(Vector3f(x, 0, 0), Vector2f(10, 0.5f));
        platform.SetUseOneWay(c.oneWay);
        platform.SetSurfaceArc(c.surfaceArc);
        platform.SetRotationalOffset(c.rotationalOffset);
        Rigidbody2D& ball = MakeBall(Vector3f(x, c.startY, 0), Vector2f(0, c.velocityY));
        // The case gives the wanted acceleration and the body takes a multiple of the world's
        // gravity: -10 / -9.81 is about 1.02, and 0 gives a scale of 0, so the rising balls keep
        // their speed until something stops them.
        ball.SetGravityScale(c.gravity / -9.81f);
        balls.push_back(&ball);
    }
    Step(100);
    for (size_t i = 0; i < balls.size(); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        EXPECT_GE(Y(*balls[i]), cases[i].lowest);
        EXPECT_LE(Y(*balls[i]), cases[i].highest);
    }
}

// A ball with bounce 1 hits the platform's left end at speed 5. Within the side arc and with side
// bounce off it stops dead; with side bounce on, or with an arc of 0, it comes back at -5.
TEST_F(PlatformSurface2DTest, SideContactsLoseFrictionAndBounceUnlessKept)
{
    struct Case
    {
        bool sideBounce;
        float sideArc;
        float velocityAfter; // along x, having hit the platform's left end at 5
    } cases[] = {{false, 1.0f, 0.0f}, {true, 1.0f, -5.0f}, {false, 0.0f, -5.0f} /* no arc: nothing is a side */};
    PhysicsMaterial2D& bouncy = MakeMaterial(0.4f, 1.0f);
    std::vector<Rigidbody2D*> balls;
    for (const Case& c : cases)
    {
        const float y = float(&c - cases) * 30.0f;
        // The platform is 2 high and the ball flies along its middle, so it meets the flat left
        // end at x = -5 and not a corner. The normal lies straight along x, which even a side arc
        // of 1 takes in.
        PlatformEffector2D& platform = MakeSlab<PlatformEffector2D>(Vector3f(0, y, 0), Vector2f(10, 2));
        platform.SetUseSideBounce(c.sideBounce);
        platform.SetSideArc(c.sideArc);
        Rigidbody2D& ball = MakeBall(Vector3f(-7, y, 0), Vector2f(5, 0));
        ball.SetGravityScale(0.0f);
        // Only the ball has the bouncy material. The -5 in two cases shows that its bounce of 1
        // wins over the platform's default of 0, and the 0 in the first case that the effector
        // removed it.
        ball.SetMaterial(PPtr<PhysicsMaterial2D>(bouncy.GetInstanceID()));
        balls.push_back(&ball);
    }
    Step(40);
    for (size_t i = 0; i < balls.size(); ++i)
    {
        SCOPED_TRACE(testing::Message() << "bounce " << cases[i].sideBounce << " arc " << cases[i].sideArc);
        EXPECT_NEAR(cases[i].velocityAfter, balls[i]->GetVelocity().x, 0.05f);
        // Stopped or thrown back, the ball's centre must stay left of the end face. This rules out
        // a ball that got its velocity while passing into the platform.
        EXPECT_LT(Position2D(*balls[i]).x, -5.0f);
    }
}

// The ball enters the first part from below, which one-way allows, and is then sent into the left
// side of the second part. With grouping the permission carries over to the second part, and
// without it that side is a wall.
TEST_F(PlatformSurface2DTest, GroupedPlatformLetsABodyPassingOnePartThroughTheNext)
{
    for (const bool grouping : {false, true})
    {
        SCOPED_TRACE(grouping);
        const float y = grouping ? 30.0f : 0.0f;
        // Two parts with a gap between x = 1 and 1.2.
        PlatformEffector2D& platform = MakeSlab<PlatformEffector2D>(Vector3f(0, y, 0), Vector2f(2, 1));
        // The slab's own box spans x = -1 to 1, and this one, 2 wide about 2.2, spans 1.2 to 3.2.
        // The gap makes the ball begin a new contact with the second part.
        AddSlabPart(platform.GetGameObject(), Vector2f(2.2f, 0), Vector2f(2, 1));
        platform.SetUseOneWayGrouping(grouping);
        Rigidbody2D& ball = MakeBall(Vector3f(0.5f, y - 1.5f, 0), Vector2f(0, 5), 0.3f);
        ball.SetGravityScale(0.0f);
        // Up into the first part from below, then sideways into the second part's side.
        for (int i = 0; i < 100 && Y(ball) < y; ++i)
            Step();
        // The loop also ends after 100 steps, so this catches a ball that was stopped from below:
        // its centre would stand at y - 0.5 - 0.3 = y - 0.8, far outside the tolerance.
        ASSERT_NEAR(y, Y(ball), 0.2f);
        ball.SetVelocity(Vector2f(5, 0));
        Step(30);
        // Past 2.5 the centre is well inside the second part. A blocked ball stops with its centre
        // at 1.2 - 0.3 = 0.9, hence the bound of 1.
        if (grouping)
            EXPECT_GT(Position2D(ball).x, 2.5f);
        else
            EXPECT_LT(Position2D(ball).x, 1.0f);
    }
}

TEST_F(PlatformSurface2DTest, ChangedPlatformSettingsApplyToContactsThatBeginLater)
{
    PlatformEffector2D& platform = MakeSlab<PlatformEffector2D>(Vector3f(0, 0, 0), Vector2f(10, 0.5f));
    Rigidbody2D& resting = MakeBall(Vector3f(-2, 1, 0), Vector2f(0, 0));
    Step(100);
    // The first ball must already lie on the slab, at 0.25 + 0.25 = 0.5, before the arc changes.
    // Its contact has then been decided under the old arc of 180.
    ASSERT_NEAR(0.5f, Y(resting), 0.02f);
    platform.SetSurfaceArc(0.0f);
    // An arc of 0 holds nothing, so the new ball falls through the same slab on which the first
    // one stays. The two stand 4 apart and cannot touch.
    Rigidbody2D& falling = MakeBall(Vector3f(2, 1, 0), Vector2f(0, 0));
    Step(100);
    EXPECT_NEAR(0.5f, Y(resting), 0.02f);
    EXPECT_LT(Y(falling), -1.0f);
}

TEST_F(PlatformSurface2DTest, ConveyorBringsABodyToItsSpeed)
{
    struct Case
    {
        float speed;
        float forceScale;
        bool useFriction;
        int steps;
        float tolerance;
    } cases[] = {{3.0f, 0.1f, false, 150, 0.05f}, {-2.0f, 1.0f, false, 10, 0.01f}, {3.0f, 0.1f, true, 150, 0.05f}};
    std::vector<Rigidbody2D*> boxes;
    for (const Case& c : cases)
    {
        const float y = float(&c - cases) * 30.0f;
        // The belt is 200 long so that a box pushed for the whole run does not leave it, and the
        // belts lie 30 apart in height. The box starts at y + 0.5 + 0.5, just touching the belt's
        // top.
        SurfaceEffector2D& belt = MakeSlab<SurfaceEffector2D>(Vector3f(0, y, 0), Vector2f(200, 1));
        belt.SetSpeed(c.speed);
        belt.SetForceScale(c.forceScale);
        belt.SetUseFriction(c.useFriction);
        Rigidbody2D& box = MakeBody(Vector3f(0, y + 1.0f, 0));
        Add<BoxCollider2D>(box.GetGameObject()).SetSize(Vector2f(1, 1));
        boxes.push_back(&box);
    }
    Step(150);
    for (size_t i = 0; i < boxes.size(); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " friction " << c.useFriction);
        if (c.useFriction)
            // Friction against the still belt holds it back.
            EXPECT_LT(boxes[i]->GetVelocity().x, c.speed - 0.3f);
        else
            EXPECT_NEAR(c.speed, boxes[i]->GetVelocity().x, c.tolerance);
    }
}

// The push is the speed difference times the force scale times the mass: (2 - 0) * 1 * 3 = 6,
// which changes a body of mass 3 by exactly 2. Two pushes for one contact in the same update would
// show up as a wrong speed.
TEST_F(PlatformSurface2DTest, OnePushPerRecordGivesTheSpeedDifferenceTimesScaleAndMass)
{
    GetPhysics2DSettings().SetGravity(Vector2f(0.0f, 0.0f));
    // Touching the belt's top, at rest: with scale 1 one update brings it to the belt's speed.
    SurfaceEffector2D& belt = MakeSlab<SurfaceEffector2D>(Vector3f(0, 0, 0), Vector2f(20, 1));
    belt.SetSpeed(2.0f);
    belt.SetForceScale(1.0f);
    belt.SetUseFriction(false);
    // Without gravity nothing presses the box down, so it starts 0.01 deep in the belt (0.5 + 0.5
    // - 0.99) to have a contact in the very first step.
    Rigidbody2D& box = MakeBody(Vector3f(0, 0.99f, 0));
    box.SetMass(3.0f);
    Add<BoxCollider2D>(box.GetGameObject()).SetSize(Vector2f(1, 1));
    Step();
    ASSERT_EQ(1u, belt.GetContacts().size());
    EXPECT_FLOAT_EQ(2.0f, box.GetBody()->GetLinearVelocity().x);
    EXPECT_EQ(0.0f, box.GetBody()->GetAngularVelocity());

    // At the contact point the push also turns the body.
    belt.SetUseContactForce(true);
    // The box must be at rest again: at the belt's speed of 2 the difference would be 0, with no
    // push and so no turn. The contact lies below the centre of mass, which gives the push a
    // lever.
    box.SetVelocity(Vector2f(0, 0));
    Step();
    EXPECT_NE(0.0f, box.GetBody()->GetAngularVelocity());
}

TEST_F(PlatformSurface2DTest, SurfaceFrictionAndBounceSwitchRewriteItsContacts)
{
    PhysicsMaterial2D& material = MakeMaterial(0.25f, 0.5f);
    SurfaceEffector2D& belt = MakeSlab<SurfaceEffector2D>(Vector3f(0, 0, 0), Vector2f(20, 1));
    belt.SetUseBounce(false);
    Rigidbody2D& box = MakeBody(Vector3f(0, 1.0f, 0));
    BoxCollider2D& collider = Add<BoxCollider2D>(box.GetGameObject());
    collider.SetSize(Vector2f(1, 1));
    collider.SetMaterial(PPtr<PhysicsMaterial2D>(material.GetInstanceID()));
    Step(3);
    ASSERT_EQ(1u, belt.GetContacts().size());
    // The contact is taken once and read after each setter with no step between. The setters
    // therefore have to rewrite contacts that already exist, and the pointer stays good because
    // the solver does not run in the meantime.
    b2Contact* contact = belt.GetContacts()[0].contact;
    // The belt's collider has the default material: friction 0.4, bounce 0.
    const float mixed = std::sqrt(0.25f * 0.4f);
    EXPECT_FLOAT_EQ(mixed, contact->GetFriction());
    EXPECT_EQ(0.0f, contact->GetRestitution());
    belt.SetUseFriction(false);
    EXPECT_EQ(0.0f, contact->GetFriction());
    belt.SetUseBounce(true);
    // The bounce is the larger of the two materials' values, max(0.5, 0), where friction is the
    // root of their product: sqrt(0.25 * 0.4), about 0.316.
    EXPECT_FLOAT_EQ(0.5f, contact->GetRestitution());
    belt.SetUseFriction(true);
    EXPECT_FLOAT_EQ(mixed, contact->GetFriction());
}

// A conveyor or platform collider that is a trigger has contacts without manifold points, so no
// normal to push along or decide by: such contacts are skipped, not decided by a normal that was
// never computed (which a narrow arc would pass through and a wide side arc would call a side).
TEST_F(PlatformSurface2DTest, ContactsWithoutManifoldPointsAreLeftAlone)
{
    GetPhysics2DSettings().SetGravity(Vector2f(0.0f, 0.0f));
    SurfaceEffector2D& belt = MakeSlab<SurfaceEffector2D>(Vector3f(0, 0, 0), Vector2f(20, 4), true);
    belt.SetSpeed(5.0f);
    belt.SetForceScale(1.0f);
    struct Case
    {
        const char* what;
        bool oneWay;
        float surfaceArc, sideArc;
    } cases[] = {
        {"one way, half turn", true, 180.0f, 1.0f},
        {"one way, narrow arc", true, 10.0f, 1.0f},
        {"two way, every direction a side", false, 180.0f, 180.0f},
    };
    std::vector<Rigidbody2D*> balls;
    for (const Case& c : cases)
    {
        // The belt spans x = -10 to 10. The platforms, 20 wide, are centred on 50, 80 and 110 and
        // so clear it and each other.
        const float x = 50.0f + float(&c - cases) * 30.0f;
        PlatformEffector2D& platform = MakeSlab<PlatformEffector2D>(Vector3f(x, 0, 0), Vector2f(20, 4), true);
        platform.SetUseOneWay(c.oneWay);
        platform.SetSurfaceArc(c.surfaceArc);
        platform.SetSideArc(c.sideArc);
        balls.push_back(&MakeBall(Vector3f(x, 0, 0), Vector2f(0, 0)));
    }
    Rigidbody2D& onBelt = MakeBall(Vector3f(0, 0, 0), Vector2f(0, 0));
    Step(3);
    // The effector does record the contact. The zero velocities that follow thus show that the
    // push passed over a recorded contact, not that there was none.
    ASSERT_EQ(1u, belt.GetContacts().size());
    EXPECT_EQ(0.0f, onBelt.GetBody()->GetLinearVelocity().x);
    EXPECT_EQ(0.0f, onBelt.GetBody()->GetLinearVelocity().y);
    EXPECT_EQ(0.0f, onBelt.GetBody()->GetAngularVelocity());
    for (size_t i = 0; i < balls.size(); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        int contacts = 0;
        for (b2ContactEdge* edge = balls[i]->GetBody()->GetContactList(); edge != nullptr; edge = edge->next)
        {
            ++contacts;
            EXPECT_EQ(0u, edge->contact->m_flags & b2Contact::e_keepDisabledFlag);
            // Both sides have the default material: the solver's mix stands.
            EXPECT_FLOAT_EQ(0.4f, edge->contact->GetFriction());
        }
        // The loop's checks would pass on an empty list, so the count proves that a contact was
        // there to look at.
        EXPECT_EQ(1, contacts);
    }
}

TEST_F(PlatformSurface2DTest, StoredValuesAreClampedAndNaNTakesTheDefault)
{
    auto* platform = static_cast<PlatformEffector2D*>(
        Object::Produce(TypeOf<PlatformEffector2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    auto* belt = static_cast<SurfaceEffector2D*>(
        Object::Produce(TypeOf<SurfaceEffector2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_TRUE(platform->GetUseOneWay());
    EXPECT_EQ(180.0f, platform->GetSurfaceArc());
    EXPECT_EQ(1.0f, platform->GetSideArc());
    EXPECT_FALSE(platform->DesignedForTrigger());
    EXPECT_FALSE(platform->UseContactUpdate());
    platform->SetSurfaceArc(400.0f);
    EXPECT_EQ(360.0f, platform->GetSurfaceArc());
    platform->SetSideArc(-4.0f);
    EXPECT_EQ(0.0f, platform->GetSideArc());
    platform->SetRotationalOffset(-1000.0f);
    EXPECT_EQ(-359.9999f, platform->GetRotationalOffset());
    EXPECT_EQ(1.0f, belt->GetSpeed());
    EXPECT_FLOAT_EQ(0.1f, belt->GetForceScale());
    belt->SetForceScale(3.0f);
    EXPECT_EQ(1.0f, belt->GetForceScale());
    belt->SetSpeed(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(1.0f, belt->GetSpeed());

    // Stored values as they are read: NaN takes the default, infinity the bound.
    struct Case
    {
        float stored;
        float surfaceArc, sideArc, speed;
    } cases[] = {{std::numeric_limits<float>::quiet_NaN(), 180.0f, 1.0f, 1.0f},
                 {std::numeric_limits<float>::infinity(), 360.0f, 180.0f, 1000000.0f},
                 {-5.0f, 0.0f, 0.0f, -5.0f}};
    // A value inside the range of all three settings, so the setters store it unchanged and its
    // exact bytes can be found again in the written data.
    const float mark = 1.2345f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stored);
        platform->SetSurfaceArc(mark);
        platform->SetSideArc(mark);
        belt->SetSpeed(mark);
        // Works on its own copy of the written bytes and puts the case's value wherever the mark's
        // four bytes appear. It tries every byte offset, so it needs no knowledge of the field
        // layout.
        const auto lie = [&](std::vector<uint8_t> bytes)
        {
            for (size_t at = 0; at + sizeof(float) <= bytes.size(); ++at)
                if (std::memcmp(bytes.data() + at, &mark, sizeof(float)) == 0)
                    std::memcpy(bytes.data() + at, &c.stored, sizeof(float));
            return bytes;
        };
        ASSERT_TRUE(TransferTest::Read(*platform, lie(TransferTest::Write(*platform))));
        ASSERT_TRUE(TransferTest::Read(*belt, lie(TransferTest::Write(*belt))));
        EXPECT_EQ(c.surfaceArc, platform->GetSurfaceArc());
        EXPECT_EQ(c.sideArc, platform->GetSideArc());
        EXPECT_EQ(c.speed, belt->GetSpeed());
    }
    DestroySingleObject(platform);
    DestroySingleObject(belt);
}
} // namespace
