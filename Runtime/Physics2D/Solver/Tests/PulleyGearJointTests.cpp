// The pulley and gear joints in a stepping world, shown by the motion they leave their bodies, and
// the world's dump of bodies, fixtures and joints as text that rebuilds them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Runtime/Physics2D/Solver/Tests/World2DScenes.h"
#include "Runtime/Physics2D/Solver/b2Contact.h"
#include "Runtime/Physics2D/Solver/b2GearJoint.h"
#include "Runtime/Physics2D/Solver/b2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/b2PulleyJoint.h"
#include "Runtime/Physics2D/Solver/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/b2WorldCallbacks.h"

namespace
{
// Sixty of these steps make one simulated second, which is what lets the tests below compare
// distances with speeds directly. The 60.0f passed to GetReactionForce is the inverse of this
// step, turning an impulse back into a force, so the two have to change together.
constexpr float kPulleyStep = 1.0f / 60.0f;

void StepPulleyWorld(b2World& world, int steps)
{
    for (int i = 0; i < steps; ++i)
        world.Step(kPulleyStep, 8, 3);
}

// Leaves the definition's type at its default, which is static: the body has no fixture and does
// not move, so joints made against it act as if fixed to the world. The dump test relies on both
// facts when it looks for body 3.
b2Body* AddGearGround(b2World& world, const b2Vec2& position)
{
    b2BodyDef def;
    def.position = position;
    return world.CreateBody(&def);
}

// A dynamic wheel (a unit circle) hinged at its centre to the ground.
b2RevoluteJoint* AddHingedWheel(b2World& world, b2Body* ground, const b2Vec2& centre)
{
    // The hinge point is the circle's own centre, so the wheel turns without swinging and gravity
    // has no lever arm on it.
    b2Body* wheel = world2d::AddCircle(world, centre, 1.0f);
    b2RevoluteJointDef def;
    // The ground goes in first and the wheel second, so GetBodyB() on the returned hinge is the
    // wheel. The gear tests reach the wheels that way, and the joint angle is then the wheel's
    // angle relative to the ground.
    def.Initialize(ground, wheel, centre);
    return static_cast<b2RevoluteJoint*>(world.CreateJoint(&def));
}
} // namespace

// With A sinking at a, B rises at a / 2. For mass m and tension T, m g - T = m a and 2 T - m g = m
// a / 2, which gives a = g / 2.5 = 4 and T = 6 m. After one second A has fallen about 4 / 2 = 2
// and B has risen about 1.
TEST(World2DPulleyGear, APulleyOfRatioTwoLiftsItsSecondBodyHalfAsFarAsTheFirstFalls)
{
    // Equal masses: side A pulls with the tension, side B with twice it, so A sinks at g / 2.5.
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* a = world2d::AddBox(world, b2Vec2(-3.0f, 0.0f));
    b2Body* b = world2d::AddBox(world, b2Vec2(3.0f, 0.0f));
    b2PulleyJointDef def;
    // The rope's anchors are the middles of the boxes' top edges at y = 0.5 and the ground points
    // are at y = 5, so both sides start at 5 - 0.5 = 4.5. The last argument is the ratio that
    // weights side B.
    def.Initialize(a, b, b2Vec2(-3.0f, 5.0f), b2Vec2(3.0f, 5.0f), b2Vec2(-3.0f, 0.5f), b2Vec2(3.0f, 0.5f), 2.0f);
    b2PulleyJoint* pulley = static_cast<b2PulleyJoint*>(world.CreateJoint(&def));
    ASSERT_NE(nullptr, pulley);
    EXPECT_FLOAT_EQ(4.5f, pulley->GetLengthA());
    EXPECT_FLOAT_EQ(4.5f, pulley->GetLengthB());
    EXPECT_EQ(b2Vec2(-3.0f, 5.0f), pulley->GetGroundAnchorA());

    StepPulleyWorld(world, 60);
    // Both bodies start at y = 0, so their heights are their displacements, and the fall is
    // negated to be positive. Summing velocity step by step gives 4 * (1/60)^2 * (60 * 61 / 2) =
    // 2.03 rather than exactly 2, hence the wide tolerance on the fall.
    const float fell = -a->GetPosition().y;
    const float rose = b->GetPosition().y;
    EXPECT_NEAR(2.0f, fell, 0.1f); // g / 2.5 for one second
    // The coupling is judged against the measured fall, not the ideal one, so the integration
    // error in the fall does not count here.
    EXPECT_NEAR(fell / 2.0f, rose, 2.0f * b2_linearSlop);
    // The conserved quantity is lengthA + ratio * lengthB. It starts at 4.5 + 2 * 4.5 = 13.5, and
    // with A down 2 and B up 1 it is still 6.5 + 2 * 3.5 = 13.5.
    EXPECT_NEAR(pulley->GetLengthA() + 2.0f * pulley->GetLengthB(),
                pulley->GetCurrentLengthA() + 2.0f * pulley->GetCurrentLengthB(), b2_linearSlop);
    // Both hang straight: the rope pulls along its sides only.
    EXPECT_NEAR(-3.0f, a->GetPosition().x, 1e-4f);
    EXPECT_NEAR(3.0f, b->GetPosition().x, 1e-4f);
    // The reaction along side B's direction from its ground point: the tension m (g - g / 2.5) = 6.
    EXPECT_NEAR(-6.0f, pulley->GetReactionForce(60.0f).y, 0.05f);
}

// Covers the degenerate side, where ground point and anchor coincide and the vector between them
// cannot be normalised. The side has to drop out of the constraint instead of producing a
// meaningless direction, while the other side goes on working.
TEST(World2DPulleyGear, APulleySideShorterThanTenSlopsPullsAlongNoDirection)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* a = world2d::AddBox(world, b2Vec2(-3.0f, 0.0f));
    b2Body* b = world2d::AddBox(world, b2Vec2(3.0f, 0.0f));
    b2PulleyJointDef def;
    // Side A's ground point sits on its anchor: that side pulls nothing, so A falls free in the
    // first step while B, on a taut side with no slack left, is held.
    def.Initialize(a, b, b2Vec2(-3.0f, 0.5f), b2Vec2(3.0f, 5.0f), b2Vec2(-3.0f, 0.5f), b2Vec2(3.0f, 0.5f), 1.0f);
    ASSERT_NE(nullptr, world.CreateJoint(&def));
    // A single step is the whole test: as A falls its side grows, and once it is longer than ten
    // slops it has a direction again and starts to pull.
    StepPulleyWorld(world, 1);
    // One step of unhindered gravity gives -10 / 60 = -0.167. The near-exact comparison shows that
    // the pulley put no impulse at all on A.
    EXPECT_FLOAT_EQ(-10.0f * kPulleyStep, a->GetLinearVelocity().y);
    EXPECT_NEAR(0.0f, b->GetLinearVelocity().y, 0.01f); // free fall would be -0.167
    EXPECT_NEAR(0.0f, b->GetPosition().y, 0.01f);
}

TEST(World2DPulleyGear, AGearKeepsItsTwoHingesTurningTogetherAndANewRatioLeavesItsConstant)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* ground = AddGearGround(world, b2Vec2(0.0f, 0.0f));
    b2RevoluteJoint* hinge1 = AddHingedWheel(world, ground, b2Vec2(0.0f, 0.0f));
    b2RevoluteJoint* hinge2 = AddHingedWheel(world, ground, b2Vec2(2.0f, 0.0f));
    // The wheel is turned before the gear is made because the gear takes its constant from the
    // joint coordinates at construction: 0.25 + 1 * 0 = 0.25. Turned afterwards, the same angle
    // would be an error for the gear to remove.
    hinge1->GetBodyB()->SetTransform(hinge1->GetBodyB()->GetPosition(), 0.25f);
    b2GearJointDef def;
    def.joint1 = hinge1;
    def.joint2 = hinge2;
    def.ratio = 1.0f;
    b2GearJoint* gear = static_cast<b2GearJoint*>(world.CreateJoint(&def));
    ASSERT_NE(nullptr, gear);
    // Its bodies are the hinges' wheels, whatever the definition named.
    EXPECT_EQ(hinge1->GetBodyB(), gear->GetBodyA());
    // The definition's bodyA and bodyB were never set here, so these bodies can only have come
    // from the two hinges.
    EXPECT_EQ(hinge2->GetBodyB(), gear->GetBodyB());

    // Spin the first wheel: the second turns the other way, the sum of angles stays 0.25.
    hinge1->GetBodyB()->SetAngularVelocity(3.0f);
    StepPulleyWorld(world, 60);
    const float angle1 = hinge1->GetJointAngle(), angle2 = hinge2->GetJointAngle();
    EXPECT_GT(angle1, 1.0f);
    EXPECT_LT(angle2, -1.0f);
    EXPECT_NEAR(0.25f, angle1 + angle2, 1e-3f);
    EXPECT_NEAR(1.5f, hinge1->GetJointSpeed(), 1e-3f); // the wheels share the spin
    EXPECT_NEAR(-1.5f, hinge2->GetJointSpeed(), 1e-3f);

    // A new ratio keeps the constant taken at construction: angle1 + 2 angle2 is drawn to 0.25.
    gear->SetRatio(2.0f);
    // After the first second the angles are about 1.75 and -1.5, so under the new ratio the sum
    // begins near 1.75 - 3 = -1.25. The steps have to close a gap of about 1.5 to get back to
    // 0.25, not merely hold a sum that already fits.
    StepPulleyWorld(world, 120);
    EXPECT_FLOAT_EQ(2.0f, gear->GetRatio());
    EXPECT_NEAR(0.25f, hinge1->GetJointAngle() + 2.0f * hinge2->GetJointAngle(), 1e-3f);
}

// Mixes the two kinds of joint coordinate: an angle for the hinge and a translation for the
// slider. Both start at 0, so the gear's constant is 0 and at ratio 1 the translation must equal
// the negated angle.
TEST(World2DPulleyGear, AGearBetweenAHingeAndASliderDrivesARackByTheWheelsTurn)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* ground = AddGearGround(world, b2Vec2(0.0f, 0.0f));
    b2RevoluteJoint* hinge = AddHingedWheel(world, ground, b2Vec2(0.0f, 0.0f));
    b2Body* rack = world2d::AddBox(world, b2Vec2(0.0f, -1.5f));
    b2PrismaticJointDef slide;
    slide.Initialize(ground, rack, b2Vec2(0.0f, -1.5f), b2Vec2(2.0f, 0.0f)); // kept normalised
    b2PrismaticJoint* slider = static_cast<b2PrismaticJoint*>(world.CreateJoint(&slide));
    b2GearJointDef def;
    def.joint1 = hinge;
    def.joint2 = slider;
    def.ratio = 1.0f; // a wheel of radius 1 rolling on the rack
    ASSERT_NE(nullptr, world.CreateJoint(&def));

    hinge->GetBodyB()->SetAngularVelocity(-2.0f);
    StepPulleyWorld(world, 60);
    // The rack takes up part of the wheel's motion, so the wheel runs slower than the 2 rad/s it
    // was given. This bound just shows that it really turned, since the next check would also pass
    // with both coordinates at 0.
    EXPECT_LT(hinge->GetJointAngle(), -0.5f);
    EXPECT_NEAR(-hinge->GetJointAngle(), slider->GetJointTranslation(), 1e-3f);
    // The slider's axis is horizontal, so driving the rack must not shift it up or down.
    EXPECT_NEAR(-1.5f, rack->GetPosition().y, 1e-4f);
}

TEST(World2DPulleyGear, AGearWithoutBothJointsIsNotMade)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* ground = AddGearGround(world, b2Vec2(0.0f, 0.0f));
    b2GearJointDef def;
    // Only joint1 is set and joint2 stays null. The hinge itself is a valid joint in the world,
    // which is why the count below is 1 and not 0: the refused gear leaves no trace in it.
    def.joint1 = AddHingedWheel(world, ground, b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(nullptr, world.CreateJoint(&def));
    EXPECT_EQ(1, world.GetJointCount());
}

// Numbers follow the world's lists, which run newest first. Bodies are made as ground, wheel 1,
// wheel 2, box and so are numbered 3, 2, 1, 0; joints are made as hinge 1, hinge 2, gear and are
// numbered 2, 1, 0. Changing the order of creation below changes every index in the expected text.
TEST(World2DPulleyGear, TheWorldDumpsItsBodiesFixturesAndJointsGearsLast)
{
    b2World world(b2Vec2(0.0f, -10.0f));
    b2Body* ground = AddGearGround(world, b2Vec2(0.0f, 0.0f));
    b2RevoluteJoint* hinge1 = AddHingedWheel(world, ground, b2Vec2(0.0f, 0.0f));
    b2RevoluteJoint* hinge2 = AddHingedWheel(world, ground, b2Vec2(2.0f, 0.0f));
    b2GearJointDef gearDef;
    gearDef.joint1 = hinge1;
    gearDef.joint2 = hinge2;
    gearDef.ratio = 0.5f;
    world.CreateJoint(&gearDef); // newest first: the gear heads the joint list
    b2Body* box = world2d::AddBox(world, b2Vec2(1.0f, 4.0f));
    // Moves one flag off its default, so the dump has to show allowSleep as bool(0).
    box->SetSleepingAllowed(false);
    b2CapsuleShape capsule;
    // The dump shows what these extents become: a radius of 0.25 and cap centres at y = -1 and 1,
    // so the 2.0 is the distance between the caps.
    ASSERT_TRUE(capsule.SetByExtentsY(0.25f, 2.0f));
    b2FixtureDef capsuleDef;
    capsuleDef.shape = &capsule;
    // A negative group shows that the index is written as a signed number. Friction and density
    // are left at the definition's defaults, so this fixture prints 0.2 and 0 where the box's own
    // prints 0.6 and 1.
    capsuleDef.filter.groupIndex = -2;
    box->CreateFixture(&capsuleDef, true);

    // The dump goes to standard output, so it is captured just around the call. Capture has to end
    // before the checks, or their failure messages would be swallowed too.
    testing::internal::CaptureStdout();
    world.Dump();
    const std::string text = testing::internal::GetCapturedStdout();

    // Floats are printed with 16 significant digits, more than the nine needed to read back the
    // identical float. That is why 0.2f appears further down as 2.000000029802322e-01. The counts
    // 4 and 3 are the world's bodies and joints.
    const std::string head = "b2Vec2 g(0.000000000000000e+00f, -1.000000000000000e+01f);\n"
                             "m_world->SetGravity(g);\n"
                             "b2Body** bodies = (b2Body**)b2Alloc(4 * sizeof(b2Body*));\n"
                             "b2Joint** joints = (b2Joint**)b2Alloc(3 * sizeof(b2Joint*));\n";
    EXPECT_EQ(0u, text.find(head)) << text;
    // The newest body, the box, is number 0: its capsule (newest fixture, first) is written with its
    // caps, radius and inner-polygon flag, its polygon whole with room for eight vertices.
    const std::string box0 = "{\n"
                             "  b2BodyDef bd;\n"
                             "  bd.type = b2BodyType(2);\n"
                             "  bd.position.Set(1.000000000000000e+00f, 4.000000000000000e+00f);\n"
                             "  bd.angle = 0.000000000000000e+00f;\n"
                             "  bd.linearVelocity.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                             "  bd.angularVelocity = 0.000000000000000e+00f;\n"
                             "  bd.linearDamping = 0.000000000000000e+00f;\n"
                             "  bd.angularDamping = 0.000000000000000e+00f;\n"
                             "  bd.allowSleep = bool(0);\n"
                             "  bd.awake = bool(2);\n"
                             "  bd.fixedRotation = bool(0);\n"
                             "  bd.bullet = bool(0);\n"
                             "  bd.active = bool(32);\n"
                             "  bd.gravityScale = 1.000000000000000e+00f;\n"
                             "  bodies[0] = m_world->CreateBody(&bd);\n"
                             "\n"
                             "  {\n"
                             "    b2FixtureDef fd;\n"
                             "    fd.friction = 2.000000029802322e-01f;\n"
                             "    fd.restitution = 0.000000000000000e+00f;\n"
                             "    fd.density = 0.000000000000000e+00f;\n"
                             "    fd.isSensor = bool(0);\n"
                             "    fd.filter.categoryBits = uint16(1);\n"
                             "    fd.filter.maskBits = uint16(65535);\n"
                             "    fd.filter.groupIndex = int16(-2);\n"
                             "    b2CapsuleShape shape;\n"
                             "    shape.m_radius = 2.500000000000000e-01f;\n"
                             "    shape.m_cap1.Set(0.000000000000000e+00f, -1.000000000000000e+00f);\n"
                             "    shape.m_cap2.Set(0.000000000000000e+00f, 1.000000000000000e+00f);\n"
                             "    shape.m_hasInnerPolygon = bool(1);\n"
                             "\n"
                             "    fd.shape = &shape;\n"
                             "\n"
                             "    bodies[0]->CreateFixture(&fd);\n"
                             "  }\n"
                             "  {\n"
                             "    b2FixtureDef fd;\n"
                             "    fd.friction = 6.000000238418579e-01f;\n"
                             "    fd.restitution = 0.000000000000000e+00f;\n"
                             "    fd.density = 1.000000000000000e+00f;\n"
                             "    fd.isSensor = bool(0);\n"
                             "    fd.filter.categoryBits = uint16(1);\n"
                             "    fd.filter.maskBits = uint16(65535);\n"
                             "    fd.filter.groupIndex = int16(0);\n"
                             "    b2PolygonShape shape;\n"
                             "    b2Vec2 vs[8];\n"
                             "    vs[0].Set(-5.000000000000000e-01f, -5.000000000000000e-01f);\n"
                             "    vs[1].Set(5.000000000000000e-01f, -5.000000000000000e-01f);\n"
                             "    vs[2].Set(5.000000000000000e-01f, 5.000000000000000e-01f);\n"
                             "    vs[3].Set(-5.000000000000000e-01f, 5.000000000000000e-01f);\n"
                             "    shape.Set(vs, 4);\n"
                             "\n"
                             "    fd.shape = &shape;\n"
                             "\n"
                             "    bodies[0]->CreateFixture(&fd);\n"
                             "  }\n"
                             "}\n";
    // Finding the block exactly at the head's length proves that nothing stands between them. The
    // awake and active values are compared as printed, bool(2) and bool(32); any nonzero number
    // converts to true, so the text still rebuilds the right state.
    EXPECT_EQ(head.size(), text.find(box0)) << text;
    // Wheel 2 is body 1, its circle written with its centre.
    EXPECT_NE(std::string::npos, text.find("  bodies[1] = m_world->CreateBody(&bd);\n\n  {\n"));
    // The match runs on to the bodies[1] line, which ties this circle to wheel 2; the other
    // wheel's circle has the same shape text but ends with another index.
    EXPECT_NE(std::string::npos, text.find("    b2CircleShape shape;\n"
                                           "    shape.m_radius = 1.000000000000000e+00f;\n"
                                           "    shape.m_p.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                                           "\n    fd.shape = &shape;\n\n    bodies[1]->CreateFixture(&fd);\n"));
    // The ground, last made of the bodies but first in line, is number 3 and static.
    EXPECT_NE(std::string::npos, text.find("  bd.type = b2BodyType(0);\n"));
    // The closing brace straight after CreateBody shows that the ground has no fixtures. A body
    // with fixtures has an opening brace there, as in the search for body 1 above.
    EXPECT_NE(std::string::npos, text.find("  bodies[3] = m_world->CreateBody(&bd);\n\n}\n"));

    // Joints numbered in list order (gear 0, hinge 2 is 1, hinge 1 is 2); the hinges come first and
    // the gear, though first in the list, after them.
    const size_t hinge2At =
        text.find("{\n  b2RevoluteJointDef jd;\n  jd.bodyA = bodies[3];\n  jd.bodyB = bodies[1];\n");
    // Both hinges have the ground, number 3, as bodyA, so bodyB alone tells them apart: 1 is wheel
    // 2 and 2 is wheel 1.
    const size_t hinge1At =
        text.find("{\n  b2RevoluteJointDef jd;\n  jd.bodyA = bodies[3];\n  jd.bodyB = bodies[2];\n");
    // The gear's text reads joints[2] and joints[1], so when it is run those entries must already
    // be filled; that is why the gear cannot be written in list order. Its bodies are the wheels 2
    // and 1, taken from the hinges.
    const std::string gear = "{\n"
                             "  b2GearJointDef jd;\n"
                             "  jd.bodyA = bodies[2];\n"
                             "  jd.bodyB = bodies[1];\n"
                             "  jd.collideConnected = bool(0);\n"
                             "  jd.joint1 = joints[2];\n"
                             "  jd.joint2 = joints[1];\n"
                             "  jd.ratio = 5.000000000000000e-01f;\n"
                             "  joints[0] = m_world->CreateJoint(&jd);\n"
                             "}\n"
                             "b2Free(joints);\n"
                             "b2Free(bodies);\n"
                             "joints = NULL;\n"
                             "bodies = NULL;\n";
    // Both positions must be real before they are compared: npos is the largest size_t, so a
    // missing hinge 1 would otherwise satisfy the order check.
    ASSERT_NE(std::string::npos, hinge2At) << text;
    ASSERT_NE(std::string::npos, hinge1At) << text;
    EXPECT_LT(hinge2At, hinge1At);
    // A match starting at total length minus its own length ends at the last character, so the
    // gear and the cleanup close the dump.
    EXPECT_EQ(text.size() - gear.size(), text.find(gear)) << text;
    // The search starts at hinge 2's block, so it finds the number given to a joint written there
    // or later.
    EXPECT_NE(std::string::npos, text.find("  joints[1] = m_world->CreateJoint(&jd);\n}\n", hinge2At));
}

TEST(World2DPulleyGear, APulleyDumpsItsGroundPointsAnchorsLengthsAndRatioAndNothingDumpsDuringAStep)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    b2Body* a = world2d::AddBox(world, b2Vec2(-1.0f, 0.0f));
    b2Body* b = world2d::AddBox(world, b2Vec2(1.0f, 0.0f));
    b2PulleyJointDef def;
    // The anchors are the body centres, so the local anchors print as zero and the lengths are 3 -
    // 0 = 3 and 2 - 0 = 2. The differing ground points and lengths would expose swapped sides.
    def.Initialize(a, b, b2Vec2(-1.0f, 3.0f), b2Vec2(1.0f, 2.0f), b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f), 1.5f);
    b2Joint* pulley = world.CreateJoint(&def);
    // A joint's own Dump names its bodies by their island index. The world's dump is not run here
    // to number them, so the test sets two values that are easy to recognise, 4 and 9, and expects
    // them back as bodies[4] and bodies[9].
    a->m_islandIndex = 4;
    b->m_islandIndex = 9;
    testing::internal::CaptureStdout();
    pulley->Dump();
    EXPECT_EQ("  b2PulleyJointDef jd;\n"
              "  jd.bodyA = bodies[4];\n"
              "  jd.bodyB = bodies[9];\n"
              "  jd.collideConnected = bool(0);\n"
              "  jd.groundAnchorA.Set(-1.000000000000000e+00f, 3.000000000000000e+00f);\n"
              "  jd.groundAnchorB.Set(1.000000000000000e+00f, 2.000000000000000e+00f);\n"
              "  jd.localAnchorA.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
              "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
              "  jd.lengthA = 3.000000000000000e+00f;\n"
              "  jd.lengthB = 2.000000000000000e+00f;\n"
              "  jd.ratio = 1.500000000000000e+00f;\n"
              "  joints[0] = m_world->CreateJoint(&jd);\n",
              testing::internal::GetCapturedStdout());

    // From inside a step (a contact listener's callback) the world writes nothing.
    struct DumpingListener : b2ContactListener
    {
        // Runs while the world is locked inside Step. The world is reached through the contact, so
        // the listener needs no pointer of its own, and the capture is opened and closed within
        // the callback.
        void BeginContact(b2Contact* contact) override
        {
            testing::internal::CaptureStdout();
            contact->GetFixtureA()->GetBody()->GetWorld()->Dump();
            text = testing::internal::GetCapturedStdout();
            called = true;
        }
        std::string text;
        // Guards the final check: text is empty from the start, so without this flag a callback
        // that never ran would look the same as a dump that wrote nothing.
        bool called = false;
    } listener;
    // The world holds a pointer to the listener, so the listener has to stay alive through the
    // step below.
    world.SetContactListener(&listener);
    // The new unit box is centred half a unit above box a and overlaps it, so a contact begins in
    // the very next step. It is clear of box b, whose left edge is at x = 0.5.
    world2d::AddBox(world, b2Vec2(-1.0f, 0.5f));
    world.Step(kPulleyStep, 8, 3);
    ASSERT_TRUE(listener.called);
    EXPECT_EQ("", listener.text);
}
