// What the 2D joints keep beside the closed forms of their motion: distances kept or pulled to, a
// spring's period, hinge limits given in either order, the reference angle a joint keeps or drops,
// and every joint kind once its connected body is gone.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Physics2D/FixedJoint2D.h"
#include "Runtime/Physics2D/FrictionJoint2D.h"
#include "Runtime/Physics2D/RelativeJoint2D.h"
#include "Runtime/Physics2D/SliderJoint2D.h"
#include "Runtime/Physics2D/Solver/b2DistanceJoint.h"
#include "Runtime/Physics2D/Solver/b2FrictionJoint.h"
#include "Runtime/Physics2D/Solver/b2Joint.h"
#include "Runtime/Physics2D/Solver/b2MotorJoint.h"
#include "Runtime/Physics2D/Solver/b2MouseJoint.h"
#include "Runtime/Physics2D/Solver/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/b2WeldJoint.h"
#include "Runtime/Physics2D/Solver/b2WheelJoint.h"
#include "Runtime/Physics2D/SpringJoint2D.h"
#include "Runtime/Physics2D/TargetJoint2D.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Physics2D/WheelJoint2D.h"

namespace
{
class JointRules2DTest : public Physics2DFixture
{
protected:
    // The post is made like the other bodies and then switched to static, so the solver cannot
    // move it. Whatever the joint does then shows on the body at its other end, and a distance
    // measured from the origin is the joint's own length.
    Rigidbody2D& StaticBody(const Vector3f& position)
    {
        Rigidbody2D& body = MakeBody(position);
        body.SetBodyType(Rigidbody2D::kStatic);
        return body;
    }
};

TEST_F(JointRules2DTest, ADistanceJointKeepsTheDistanceItFindsOrPullsToTheOneItIsGiven)
{
    // The body starts 3 from the post. With the automatic distance on, the stored 1 gives way to
    // the measured 3. With it off, the given value is kept inside its range: 1 stays 1, 0 is
    // raised to 0.005 and 5000000 is cut to 1000000.
    const struct
    {
        bool automatic;
        float distance; // set before the joint is made
        float kept;
    } cases[] = {{true, 1.0f, 3.0f}, {false, 1.0f, 1.0f}, {false, 0.0f, 0.005f}, {false, 5000000.0f, 1000000.0f}};
    for (const auto& c : cases)
    {
        Rigidbody2D& post = StaticBody(Vector3f(0.0f, 0.0f, 0.0f));
        Rigidbody2D& body = MakeBody(Vector3f(3.0f, 0.0f, 0.0f));
        body.SetGravityScale(0.0f);
        DistanceJoint2D& joint = AddJoint2D<DistanceJoint2D>(body);
        // The joint is off while it is set up, so the one made by the last SetEnabled starts with
        // the flag, the distance and the post all in place. Set up while live, an automatic
        // distance could be measured to the ground before the post is connected.
        joint.SetEnabled(false);
        joint.SetAutoConfigureDistance(c.automatic);
        joint.SetDistance(c.distance);
        joint.SetConnectedBody(&post);
        joint.SetEnabled(true);
        ASSERT_NE(nullptr, joint.GetSolverJoint());
        EXPECT_EQ(c.kept, joint.GetDistance()) << c.distance;
        // The case cut to 1000000 is checked by its getter alone. Its body stands at 3, so
        // stepping it would throw it across the world and not show a length being held.
        if (c.kept <= 3.0f)
        {
            Step(100);
            EXPECT_NEAR(c.kept, Magnitude(Position2D(body)), 0.01f) << c.distance;
        }
        // Each case clears away both bodies, since the next one puts its own pair at the same two
        // places.
        DestroyObjectHighLevel(&body.GetGameObject());
        DestroyObjectHighLevel(&post.GetGameObject());
    }
}

TEST_F(JointRules2DTest, ASpringSwingsWithThePeriodOfItsFrequency)
{
    // A period is one over the frequency: 2 s, 1 s and 0.5 s for these three. Gravity is off, so
    // the swing stays on the line from the origin through the body, and the distance to the origin
    // less 2 is the stretch.
    for (const float frequency : {0.5f, 1.0f, 2.0f})
    {
        Rigidbody2D& body = MakeBody(Vector3f(3.0f, 0.0f, 0.0f));
        body.SetGravityScale(0.0f);
        SpringJoint2D& spring = AddJoint2D<SpringJoint2D>(body);
        spring.SetAutoConfigureDistance(false);
        spring.SetFrequency(frequency);
        spring.SetDistance(2.0f); // to the ground point at the origin: stretched by 1
        // The joint was made when it was added, before the setters ran. Making it again lets the
        // swing start from the finished setup, with the body still at rest at 3.
        spring.ReCreate(false);
        ASSERT_NE(nullptr, spring.GetSolverJoint());
        // The times it passes its rest length going inwards, a period apart.
        std::vector<float> inwards;
        float previous = Magnitude(Position2D(body)) - 2.0f;
        // Three periods are run whatever the frequency: at 0.5 that is 6 seconds, or about 300
        // steps of 0.02. The body starts at full stretch, so it passes inwards after a quarter
        // period, then after 1.25 and 2.25 periods, which gives three times to measure between.
        for (int i = 1; i <= int(3.0f / frequency / FixedDelta()); ++i)
        {
            Step();
            const float stretch = Magnitude(Position2D(body)) - 2.0f;
            // A change from positive to zero or below counts the inward pass alone. Counting the
            // outward passes too would put entries about half a period apart and halve the result.
            if (previous > 0.0f && stretch <= 0.0f)
                inwards.push_back(float(i) * FixedDelta());
            previous = stretch;
        }
        // Fewer than two passes would make the division below one by zero or by a wrapped count,
        // so the test stops here first.
        ASSERT_GE(inwards.size(), 2u) << frequency;
        // Three passes span two periods, hence the count less one. A pass is known to within one
        // step, and averaging spreads that error: at frequency 2 it is at most 0.02 over two
        // periods, or 0.01, against a tolerance of 0.025.
        const float period = (inwards.back() - inwards.front()) / float(inwards.size() - 1);
        EXPECT_NEAR(1.0f / frequency, period, 0.05f / frequency) << frequency;
        DestroyObjectHighLevel(&body.GetGameObject());
    }
}

TEST_F(JointRules2DTest, HingeLimitsInEitherOrderHoldTheAngleBetweenThemAndReadAsGiven)
{
    // The stop is the angle the motor drives the joint to, and the state is 1 at the smaller limit
    // and 2 at the larger. In the first row 90 is given as the lower limit, yet reaching it reads
    // as state 2, so the state follows the sorted limits and not the names they were given under.
    const struct
    {
        float lower, upper, speed, stop;
        int state;
    } cases[] = {
        {90.0f, -90.0f, 90.0f, 90.0f, 2},
        {90.0f, -90.0f, -90.0f, -90.0f, 1},
        {-90.0f, 90.0f, 180.0f, 90.0f, 2},
    };
    for (const auto& c : cases)
    {
        Rigidbody2D& wheel = MakeBody(Vector3f(0.0f, 5.0f, 0.0f));
        wheel.SetGravityScale(0.0f);
        HingeJoint2D& hinge = AddJoint2D<HingeJoint2D>(wheel);
        JointAngleLimits2D limits;
        limits.m_LowerAngle = c.lower;
        limits.m_UpperAngle = c.upper;
        hinge.SetLimits(limits);
        // Nothing here switches the limits on: SetLimits does that itself, as SetMotor does for
        // the motor.
        EXPECT_TRUE(hinge.GetUseLimits());
        // The swapped pair is read back unsorted. Sorting here would change what a script or an
        // inspector sees after setting 90 and -90.
        EXPECT_EQ(c.lower, hinge.GetLimits().m_LowerAngle);
        EXPECT_EQ(c.upper, hinge.GetLimits().m_UpperAngle);
        JointMotor2D motor;
        motor.m_MotorSpeed = c.speed;
        hinge.SetMotor(motor);
        // At 90 degrees a second the joint would turn 270 degrees in this time, and at 180 it
        // would turn 540, so an angle of 90 at the end can come from the limit alone.
        Step(150); // three seconds: past the limit at the motor's speed
        // The ground turns relative to the wheel: the joint angle runs against the wheel's.
        EXPECT_NEAR(c.stop, hinge.GetJointAngle(), 1.0f) << c.lower << " " << c.speed;
        // The motor is still on and pushing against the limit, so a speed near zero shows that the
        // limit wins and the joint does not creep or bounce.
        EXPECT_NEAR(0.0f, hinge.GetJointSpeed(), 1.0f) << c.lower << " " << c.speed;
        EXPECT_EQ(c.state, hinge.GetLimitState()) << c.lower << " " << c.speed;
        DestroyObjectHighLevel(&wheel.GetGameObject());
    }
    // A motor without force is still on, and holds nothing.
    Rigidbody2D& wheel = MakeBody(Vector3f(0.0f, 5.0f, 0.0f));
    // Without gravity and angular drag the motor is the one thing left here that could change the
    // spin.
    wheel.SetGravityScale(0.0f);
    wheel.SetAngularDrag(0.0f);
    HingeJoint2D& hinge = AddJoint2D<HingeJoint2D>(wheel);
    JointMotor2D motor;
    motor.m_MotorSpeed = 90.0f;
    // A negative maximum force is raised to 0 by the setter, which the getter shows below. The
    // motor's flag is separate from its force and stays on.
    motor.m_MaximumMotorForce = -5.0f;
    hinge.SetMotor(motor);
    EXPECT_TRUE(hinge.GetUseMotor());
    EXPECT_EQ(0.0f, hinge.GetMotor().m_MaximumMotorForce);
    // The spin is half the motor's target of 90. Any torque from the motor during the next half
    // second would pull it towards that target, so 45 at the end means that none was applied.
    wheel.SetAngularVelocity(45.0f);
    Step(25);
    EXPECT_NEAR(45.0f, wheel.GetAngularVelocity(), 0.5f);
}

// The reference angle each joint kind with one reads, after each event that keeps or drops it.
struct ReferenceAngleJoint
{
    const char* name;
    // Adding and reading go through functions because the test handles every kind as a plain
    // Joint2D, while each entry casts to its own class to reach its getter.
    std::function<Joint2D&(Rigidbody2D&)> add;
    std::function<float(Joint2D&)> reference; // degrees
};

TEST_F(JointRules2DTest, AReferenceAngleOutlivesADisableAndGoesWithANewConnectedBodyOrSliderAngle)
{
    const ReferenceAngleJoint joints[] = {
        {"hinge", [](Rigidbody2D& b) -> Joint2D& { return AddJoint2D<HingeJoint2D>(b); },
         [](Joint2D& j) { return static_cast<HingeJoint2D&>(j).GetReferenceAngle(); }},
        {"fixed", [](Rigidbody2D& b) -> Joint2D& { return AddJoint2D<FixedJoint2D>(b); },
         [](Joint2D& j) { return static_cast<FixedJoint2D&>(j).GetReferenceAngle(); }},
        {"slider", [](Rigidbody2D& b) -> Joint2D& { return AddJoint2D<SliderJoint2D>(b); },
         [](Joint2D& j) { return static_cast<SliderJoint2D&>(j).GetReferenceAngle(); }},
    };
    for (const ReferenceAngleJoint& kind : joints)
    {
        // Both posts stand unrotated, so the relative angle is 0 less the body's rotation
        // whichever post is connected. Every expected value below is simply the body's angle at
        // the last measuring, negated.
        Rigidbody2D& post = StaticBody(Vector3f(0.0f, 0.0f, 0.0f));
        Rigidbody2D& other = StaticBody(Vector3f(0.0f, -3.0f, 0.0f));
        Rigidbody2D& body = MakeBody(Vector3f(1.0f, 0.0f, 0.0f));
        body.SetGravityScale(0.0f);
        Joint2D& joint = kind.add(body);
        joint.SetConnectedBody(&post);
        ASSERT_NE(nullptr, joint.GetSolverJoint()) << kind.name;
        EXPECT_NEAR(0.0f, kind.reference(joint), 1e-3f) << kind.name;
        // Turned from outside while off: made again at the old reference angle.
        joint.SetEnabled(false);
        // The body is turned while no solver joint exists. If enabling measured the angle afresh
        // the reference would read -30; the expected 0 shows that the old one was kept, so the
        // joint will pull the body back to where it belonged.
        body.SetRotation(30.0f);
        joint.SetEnabled(true);
        ASSERT_NE(nullptr, joint.GetSolverJoint()) << kind.name;
        EXPECT_NEAR(0.0f, kind.reference(joint), 1e-3f) << kind.name;
        // Another connected body: the current relative angle is the new zero (post less body).
        joint.SetConnectedBody(&other);
        ASSERT_NE(nullptr, joint.GetSolverJoint()) << kind.name;
        EXPECT_NEAR(-30.0f, kind.reference(joint), 1e-3f) << kind.name;
        // Of the three kinds the slider goes on to a further case, since its own angle can be set
        // and that too drops the reference.
        if (auto* slider = dynamic_cast<SliderJoint2D*>(&joint))
        {
            joint.SetEnabled(false);
            // The first half repeats the disable rule from a reference that is not zero: the body
            // goes from 30 to 50 and the reference stays at -30. SetAngle then drops it, and the
            // next measuring gives 0 - 50 = -50.
            body.SetRotation(50.0f);
            joint.SetEnabled(true);
            EXPECT_NEAR(-30.0f, kind.reference(joint), 1e-3f);
            slider->SetAngle(45.0f);
            EXPECT_NEAR(-50.0f, kind.reference(joint), 1e-3f);
        }
        // The body that holds the joint goes first, so neither post is destroyed while a joint is
        // still attached to it.
        for (Rigidbody2D* b : {&body, &other, &post})
            DestroyObjectHighLevel(&b->GetGameObject());
    }
}

TEST_F(JointRules2DTest, AHingeToTheGroundJoinsItAtItsAnchorsWorldPointAndSwingsAboutIt)
{
    // No body is connected, so the other end is the ground and its anchor is a world point. The
    // body at (3, 10) with its anchor at (1, 0) gives (4, 10), level with the body and 1 to its
    // right.
    Rigidbody2D& body = MakeBody(Vector3f(3.0f, 10.0f, 0.0f));
    HingeJoint2D& hinge = AddJoint2D<HingeJoint2D>(body);
    hinge.SetAnchor(Vector2f(1.0f, 0.0f));
    ASSERT_NE(nullptr, hinge.GetSolverJoint());
    EXPECT_EQ(Vector2f(4.0f, 10.0f), hinge.GetConnectedAnchor());
    for (int i = 0; i < 50; ++i)
    {
        Step();
        // The own body is the solver's first body, so GetAnchorA is the pivot as the swinging body
        // carries it. It is this point that would drift from the ground if the joint gave way.
        const b2Vec2 pivot = hinge.GetSolverJoint()->GetAnchorA();
        EXPECT_NEAR(4.0f, pivot.x, 0.01f) << i;
        EXPECT_NEAR(10.0f, pivot.y, 0.01f) << i;
        // The centre stays as far from the pivot as the anchor is long, which is 1. Together with
        // the pivot check this shows a circle about the anchor and not just a body hanging near
        // it.
        EXPECT_NEAR(1.0f, Magnitude(Position2D(body) - Vector2f(4.0f, 10.0f)), 0.01f) << i;
    }
    // The body starts level with the pivot at 10. The two checks in the loop would also hold for a
    // body that never moved, so this one makes sure that it swung.
    EXPECT_LT(Position2D(body).y, 9.5f); // swung down
}

TEST_F(JointRules2DTest, ASliderWithoutAnAutomaticAngleSlidesAlongItsBodysXAxis)
{
    Rigidbody2D& body = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
    // Drag would eat into the speed given below, and the distance along x is compared with speed
    // times time.
    body.SetDrag(0.0f);
    SliderJoint2D& slider = AddJoint2D<SliderJoint2D>(body);
    // The flag goes off before the connected anchor moves. With it on, an anchor straight above
    // would turn the slide upright, and the body could not run along x.
    slider.SetAutoConfigureAngle(false);
    slider.SetConnectedAnchor(Vector2f(0.0f, 2.0f)); // above, which an automatic angle would follow
    ASSERT_NE(nullptr, slider.GetSolverJoint());
    EXPECT_EQ(0.0f, slider.GetAngle());
    body.SetVelocity(Vector2f(1.0f, 0.0f));
    Step(50);
    // The slide runs along x through the connected anchor: the body is drawn onto that line and
    // held there against gravity, moving on along it.
    EXPECT_NEAR(2.0f, Position2D(body).y, 0.01f);
    // One unit a second for 50 steps of 0.02 is 1 along x. Being drawn up by 2 on the way must not
    // cost it that speed.
    EXPECT_NEAR(1.0f, Position2D(body).x, 0.03f);
    EXPECT_NEAR(0.0f, body.GetVelocity().y, 0.01f);
}

// The wheel stores the automatic-anchor flag as every anchored joint does and, as they do, takes its
// connected anchor from the poses while the flag is on, or as stored (scaled) while it is off.
TEST_F(JointRules2DTest, AWheelConfiguresItsConnectedAnchorFromThePosesAsTheOtherAnchoredJointsDo)
{
    // The car holds the joint and is static, so its anchor stays at the world point (0.5, -1)
    // while the tyre's side is checked.
    Rigidbody2D& car = StaticBody(Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D& tyre = MakeBody(Vector3f(1.0f, -1.5f, 0.0f));
    WheelJoint2D& wheel = AddJoint2D<WheelJoint2D>(car);
    EXPECT_TRUE(wheel.GetAutoConfigureConnectedAnchor());
    wheel.SetAnchor(Vector2f(0.5f, -1.0f));
    wheel.SetConnectedBody(&tyre);
    ASSERT_NE(nullptr, wheel.GetSolverJoint());
    // The connected anchor is the car's anchor point seen from the tyre: (0.5, -1) less (1, -1.5)
    // is (-0.5, 0.5). Put back into the world by the solver, it must land on the car's anchor
    // again, as the next two checks show.
    EXPECT_EQ(Vector2f(-0.5f, 0.5f), wheel.GetConnectedAnchor());
    EXPECT_NEAR(0.5f, wheel.GetSolverJoint()->GetAnchorB().x, 1e-5f);
    EXPECT_NEAR(-1.0f, wheel.GetSolverJoint()->GetAnchorB().y, 1e-5f);
    // The scale reaches the stored anchor on its way to the solver: (0.25, 0) times 2 is (0.5, 0),
    // which from the tyre at (1, -1.5) is the world point (1.5, -1.5). The getter still gives the
    // unscaled 0.25.
    TransformOf(tyre).SetLocalScale(Vector3f(2.0f, 2.0f, 1.0f));
    wheel.SetAutoConfigureConnectedAnchor(false);
    wheel.SetConnectedAnchor(Vector2f(0.25f, 0.0f));
    ASSERT_NE(nullptr, wheel.GetSolverJoint());
    EXPECT_EQ(Vector2f(0.25f, 0.0f), wheel.GetConnectedAnchor());
    EXPECT_NEAR(1.5f, wheel.GetSolverJoint()->GetAnchorB().x, 1e-5f);
    EXPECT_NEAR(-1.5f, wheel.GetSolverJoint()->GetAnchorB().y, 1e-5f);
}

// A live joint after an animated value was written into it (its stored bytes with one value
// changed read back in), then woken as the animation wakes it: the solver joint has the value, and
// use flags keep theirs.
struct AnimatedJoint
{
    const char* name;
    // The second body is offered to every kind, and those that need a connected body to have a
    // solver joint take it.
    std::function<Joint2D&(Rigidbody2D&, Rigidbody2D&)> add; // with the value 11.5 where it animates
    float animated;
    std::function<void(Joint2D&, b2Joint&)> check;
};

TEST_F(JointRules2DTest, AnAnimatedValueReachesTheLiveJointInPlaceAndTheUseFlagsStay)
{
    // Degrees to radians. Hinge and wheel motor speeds are degrees a second on the component and
    // radians in the solver, so their checks multiply by this. A slider's speed is a length a
    // second and passes unchanged.
    const float k = 0.017453292f;
    const AnimatedJoint joints[] = {
        {"hinge",
         [](Rigidbody2D& own, Rigidbody2D&) -> Joint2D&
         {
             HingeJoint2D& hinge = AddJoint2D<HingeJoint2D>(own);
             JointMotor2D motor;
             motor.m_MotorSpeed = 11.5f;
             hinge.SetMotor(motor);
             // This must come after SetMotor, which switches the motor on. If waking the joint
             // passed the animated speed through SetMotor, the motor would come on again and both
             // flag checks below would fail.
             hinge.SetUseMotor(false);
             return hinge;
         },
         90.0f,
         [k](Joint2D& joint, b2Joint& solver)
         {
             auto& revolute = static_cast<b2RevoluteJoint&>(solver);
             EXPECT_FLOAT_EQ(90.0f * k, revolute.GetMotorSpeed());
             EXPECT_FALSE(revolute.IsMotorEnabled());
             EXPECT_FALSE(static_cast<HingeJoint2D&>(joint).GetUseMotor());
         }},
        {"slider",
         [](Rigidbody2D& own, Rigidbody2D&) -> Joint2D&
         {
             SliderJoint2D& slider = AddJoint2D<SliderJoint2D>(own);
             // Here the motor is left on and the limits untouched, the reverse of the hinge, so
             // the flags are seen to hold in both directions.
             JointMotor2D motor;
             motor.m_MotorSpeed = 11.5f;
             slider.SetMotor(motor);
             return slider;
         },
         -2.5f,
         [](Joint2D& joint, b2Joint& solver)
         {
             auto& prismatic = static_cast<b2PrismaticJoint&>(solver);
             EXPECT_EQ(-2.5f, prismatic.GetMotorSpeed());
             EXPECT_TRUE(prismatic.IsMotorEnabled());
             EXPECT_FALSE(prismatic.IsLimitEnabled());
             EXPECT_FALSE(static_cast<SliderJoint2D&>(joint).GetUseLimits());
         }},
        {"wheel",
         [](Rigidbody2D& own, Rigidbody2D& other) -> Joint2D&
         {
             WheelJoint2D& wheel = AddJoint2D<WheelJoint2D>(own);
             wheel.SetConnectedBody(&other);
             JointMotor2D motor;
             motor.m_MotorSpeed = 11.5f;
             wheel.SetMotor(motor);
             wheel.SetUseMotor(false);
             return wheel;
         },
         45.0f,
         [k](Joint2D& joint, b2Joint& solver)
         {
             auto& wheel = static_cast<b2WheelJoint&>(solver);
             EXPECT_FLOAT_EQ(45.0f * k, wheel.GetMotorSpeed());
             EXPECT_FALSE(wheel.IsMotorEnabled());
             EXPECT_FALSE(static_cast<WheelJoint2D&>(joint).GetUseMotor());
         }},
        {"distance",
         [](Rigidbody2D& own, Rigidbody2D&) -> Joint2D&
         {
             DistanceJoint2D& distance = AddJoint2D<DistanceJoint2D>(own);
             distance.SetDistance(11.5f);
             return distance;
         },
         3.5f, [](Joint2D&, b2Joint& solver) { EXPECT_EQ(3.5f, static_cast<b2DistanceJoint&>(solver).GetLength()); }},
        {"spring",
         [](Rigidbody2D& own, Rigidbody2D&) -> Joint2D&
         {
             SpringJoint2D& spring = AddJoint2D<SpringJoint2D>(own);
             spring.SetFrequency(11.5f);
             return spring;
         },
         3.25f,
         [](Joint2D&, b2Joint& solver) { EXPECT_EQ(3.25f, static_cast<b2DistanceJoint&>(solver).GetFrequency()); }},
        {"fixed",
         [](Rigidbody2D& own, Rigidbody2D&) -> Joint2D&
         {
             FixedJoint2D& fixed = AddJoint2D<FixedJoint2D>(own);
             fixed.SetFrequency(11.5f);
             return fixed;
         },
         6.5f, [](Joint2D&, b2Joint& solver) { EXPECT_EQ(6.5f, static_cast<b2WeldJoint&>(solver).GetFrequency()); }},
        {"friction",
         [](Rigidbody2D& own, Rigidbody2D&) -> Joint2D&
         {
             FrictionJoint2D& friction = AddJoint2D<FrictionJoint2D>(own);
             friction.SetMaxTorque(11.5f);
             return friction;
         },
         2.75f,
         [](Joint2D&, b2Joint& solver) { EXPECT_EQ(2.75f, static_cast<b2FrictionJoint&>(solver).GetMaxTorque()); }},
        {"relative",
         [](Rigidbody2D& own, Rigidbody2D& other) -> Joint2D&
         {
             RelativeJoint2D& relative = AddJoint2D<RelativeJoint2D>(own);
             relative.SetConnectedBody(&other);
             relative.SetMaxForce(11.5f);
             return relative;
         },
         7.25f, [](Joint2D&, b2Joint& solver) { EXPECT_EQ(7.25f, static_cast<b2MotorJoint&>(solver).GetMaxForce()); }},
        {"target",
         [](Rigidbody2D& own, Rigidbody2D&) -> Joint2D&
         {
             TargetJoint2D& target = AddJoint2D<TargetJoint2D>(own);
             // The automatic target is off so that the point set next is the one stored and handed
             // to the solver.
             target.SetAutoConfigureTarget(false);
             target.SetTarget(Vector2f(11.5f, 0.25f));
             return target;
         },
         4.5f,
         [](Joint2D&, b2Joint& solver)
         {
             EXPECT_EQ(4.5f, static_cast<b2MouseJoint&>(solver).GetTarget().x);
             // The y that was not animated must survive beside the new x, so that a half written
             // vector does not reach the solver.
             EXPECT_EQ(0.25f, static_cast<b2MouseJoint&>(solver).GetTarget().y);
         }},
    };
    // The mark is found by its bytes, so it must differ from every other value the joint stores.
    // It is exact in binary and survives the write unchanged.
    const float mark = 11.5f;
    for (const AnimatedJoint& kind : joints)
    {
        Rigidbody2D& other = MakeBody(Vector3f(0.0f, 2.0f, 0.0f));
        Rigidbody2D& own = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
        Joint2D& joint = kind.add(own, other);
        b2Joint* before = joint.GetSolverJoint();
        ASSERT_NE(nullptr, before) << kind.name;
        std::vector<uint8_t> bytes = TransferTest::Write(joint);
        size_t marks = 0;
        // Every byte offset is tried and not every fourth, so the search does not depend on how
        // the fields before the value are aligned.
        for (size_t at = 0; at + sizeof(float) <= bytes.size(); ++at)
            if (std::memcmp(bytes.data() + at, &mark, sizeof(float)) == 0)
            {
                std::memcpy(bytes.data() + at, &kind.animated, sizeof(float));
                ++marks;
            }
        // With no mark the value is not stored and nothing was animated; with two, a second field
        // was changed as well and the check would prove less than it says.
        ASSERT_EQ(1u, marks) << kind.name;
        ASSERT_TRUE(TransferTest::Read(joint, bytes)) << kind.name;
        joint.AwakeFromLoad(AwakeFromLoadMode(16));
        // The same solver joint, not one made again.
        ASSERT_EQ(before, joint.GetSolverJoint()) << kind.name;
        // The check functions do not know which kind they run for, so the trace adds the name to
        // any failure inside them.
        SCOPED_TRACE(kind.name);
        kind.check(joint, *joint.GetSolverJoint());
        DestroyObjectHighLevel(&own.GetGameObject());
        DestroyObjectHighLevel(&other.GetGameObject());
    }
}

// A script's value that was not a number passed the setters' clamps (every comparison with it is
// false) into the solver, and the body it joined went to positions that were not numbers.
TEST_F(JointRules2DTest, AValueThatIsNotANumberFromAScriptIsHeldAtTheLowEndOfItsRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Rigidbody2D& other = MakeBody(Vector3f(0.0f, 2.0f, 0.0f));
    Rigidbody2D& own = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
    DistanceJoint2D& distance = AddJoint2D<DistanceJoint2D>(own);
    // Each setter ends at the low end of its own range: 0.005 for a distance, 0 for a frequency,
    // ratio or force, and -1000000 for a motor speed or an angle, whose ranges reach below zero.
    distance.SetDistance(nan);
    EXPECT_EQ(0.005f, distance.GetDistance());
    SpringJoint2D& spring = AddJoint2D<SpringJoint2D>(own);
    spring.SetFrequency(nan);
    spring.SetDampingRatio(nan);
    EXPECT_EQ(0.0f, spring.GetFrequency());
    EXPECT_EQ(0.0f, spring.GetDampingRatio());
    HingeJoint2D& hinge = AddJoint2D<HingeJoint2D>(own);
    JointMotor2D motor;
    motor.m_MotorSpeed = nan;
    motor.m_MaximumMotorForce = nan;
    hinge.SetMotor(motor);
    EXPECT_EQ(-1000000.0f, hinge.GetMotor().m_MotorSpeed);
    EXPECT_EQ(0.0f, hinge.GetMotor().m_MaximumMotorForce);
    JointAngleLimits2D angles;
    angles.m_LowerAngle = nan;
    hinge.SetLimits(angles);
    EXPECT_EQ(-1000000.0f, hinge.GetLimits().m_LowerAngle);
    SliderJoint2D& slider = AddJoint2D<SliderJoint2D>(own);
    JointTranslationLimits2D translations;
    translations.m_UpperTranslation = nan;
    slider.SetLimits(translations);
    EXPECT_EQ(0.0f, slider.GetLimits().m_UpperTranslation);
    // The automatic angle is switched off first, so the value read back is the one SetAngle stored
    // and not one measured from the poses.
    slider.SetAutoConfigureAngle(false);
    slider.SetAngle(nan);
    EXPECT_EQ(-1000000.0f, slider.GetAngle());
    WheelJoint2D& wheel = AddJoint2D<WheelJoint2D>(own);
    wheel.SetConnectedBody(&other);
    JointSuspension2D suspension;
    suspension.m_Frequency = nan;
    wheel.SetSuspension(suspension);
    // The wheel is given the motor values set up for the hinge, with neither speed nor force a
    // number.
    wheel.SetMotor(motor);
    EXPECT_EQ(0.0f, wheel.GetSuspension().m_Frequency);
    EXPECT_EQ(0.0f, wheel.GetMotor().m_MaximumMotorForce);
    FrictionJoint2D& friction = AddJoint2D<FrictionJoint2D>(own);
    friction.SetMaxTorque(nan);
    EXPECT_EQ(0.0f, friction.GetMaxTorque());
    RelativeJoint2D& relative = AddJoint2D<RelativeJoint2D>(own);
    relative.SetCorrectionScale(nan);
    EXPECT_EQ(0.0f, relative.GetCorrectionScale());
    TargetJoint2D& target = AddJoint2D<TargetJoint2D>(own);
    target.SetFrequency(nan);
    EXPECT_EQ(0.0f, target.GetFrequency());
    // All the joints above act on the same body at once, so one bad value let through by any of
    // them would spread to its position within these steps.
    Step(10);
    for (Rigidbody2D* body : {&own, &other})
        EXPECT_TRUE(std::isfinite(Position2D(*body).x) && std::isfinite(Position2D(*body).y));
}

// Each joint kind with a connected body and break limits of 0, read once that body is gone: it
// reports nothing, and no step breaks or touches it. (The target joint has no other body, and its
// own cannot go while the joint needs it.)
TEST_F(JointRules2DTest, EveryJointKindWhoseConnectedBodyWentReportsNothingAndNeverBreaks)
{
    // The joints are made from their types at run time, so one loop body serves all the kinds
    // without a template.
    const Tavlo::Type* const kinds[] = {
        TypeOf<DistanceJoint2D>(), TypeOf<SpringJoint2D>(), TypeOf<HingeJoint2D>(),    TypeOf<FixedJoint2D>(),
        TypeOf<SliderJoint2D>(),   TypeOf<WheelJoint2D>(),  TypeOf<FrictionJoint2D>(), TypeOf<RelativeJoint2D>(),
    };
    for (const Tavlo::Type* kind : kinds)
    {
        Rigidbody2D& other = MakeBody(Vector3f(0.0f, 2.0f, 0.0f));
        Rigidbody2D& own = MakeBody(Vector3f(0.0f, 0.0f, 0.0f));
        std::string error;
        auto* joint = static_cast<Joint2D*>(AddComponent(own.GetGameObject(), kind->GetName(), &error));
        ASSERT_NE(nullptr, joint) << error;
        joint->SetConnectedBody(&other);
        // With both limits at 0 any force or torque at all would break the joint, so if it
        // survives the steps below it can have carried none.
        joint->SetBreakForce(0.0f);
        joint->SetBreakTorque(0.0f);
        ASSERT_NE(nullptr, joint->GetSolverJoint()) << kind->GetName();
        // The joint is looked up by its id later on. The pointer alone could not tell a living
        // joint from a destroyed one.
        const int id = joint->GetInstanceID();
        const int jointsBefore = GetPhysicsWorld2D()->GetJointCount();
        DestroyObjectHighLevel(&other.GetGameObject());
        // Destroying the connected body takes the solver joint with it, and the count falls by
        // exactly one, while the component stays on its own body.
        EXPECT_EQ(nullptr, joint->GetSolverJoint()) << kind->GetName();
        EXPECT_EQ(jointsBefore - 1, GetPhysicsWorld2D()->GetJointCount()) << kind->GetName();
        // Asked without a solver joint, the component must answer zero and not reach for the one
        // that is gone.
        EXPECT_EQ(Vector2f(0.0f, 0.0f), joint->GetReactionForce(FixedDelta())) << kind->GetName();
        EXPECT_EQ(0.0f, joint->GetReactionTorque(FixedDelta())) << kind->GetName();
        Step(3);
        // Still there: a joint without its solver joint carries nothing, so it cannot break.
        EXPECT_EQ(joint, Object::IDToPointer(id)) << kind->GetName();
        EXPECT_EQ(jointsBefore - 1, GetPhysicsWorld2D()->GetJointCount()) << kind->GetName();
        DestroyObjectHighLevel(&own.GetGameObject());
        // The component does go with its own body, so the id finds nothing. The step after it
        // would trip over anything the world had kept of the pair.
        EXPECT_EQ(nullptr, Object::IDToPointer(id)) << kind->GetName();
        Step();
    }
}
} // namespace
