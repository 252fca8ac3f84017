// The physics kit's joints: fixed, revolute, six-axis with limits, drives and projection, and distance.
#include "Kits/PhysX/Tests/PhysicsKitTest.h"

namespace pxtests
{
// A fixed joint holds a box of 1 kg to the world against gravity with a force of m g; a threshold
// below that breaks it once, reported through the callback, and the box falls.
TEST_F(PhysicsKit, AFixedJointHoldsItsBodyUntilItsForceIsAboveTheThreshold)
{
    PxRigidDynamic* box = Box(PxVec3(0, 5, 0));
    PxFixedJoint* joint = PxFixedJointCreate(*physics, box, PxTransform(), nullptr, PxTransform(PxVec3(0, 5, 0)));
    ASSERT_NE(joint, nullptr);
    Step(10);
    PxVec3 force, torque;
    joint->getConstraint()->getForce(force, torque);
    EXPECT_NEAR(force.magnitude(), kG, 0.1f * kG);
    Step(90);
    EXPECT_NEAR(box->getGlobalPose().p.y, 5.0f, 0.01f);
    EXPECT_TRUE(events.broken.empty());

    // Held still, the box went to sleep: woken, its joint is solved and breaks.
    joint->setBreakForce(5.0f, 1e30f);
    box->wakeUp();
    Step(1);
    EXPECT_NE(joint->getConstraintFlags() & PxConstraintFlag::eBROKEN, 0);
    ASSERT_EQ(events.broken.size(), 1u);
    EXPECT_EQ(events.broken[0].externalReference, joint);
    Step(20);
    EXPECT_EQ(events.broken.size(), 1u);
    EXPECT_LT(box->getGlobalPose().p.y, 4.9f);
    joint->release();

    // One box hangs off the side of another that the world holds: both stay.
    PxRigidDynamic* held = Box(PxVec3(10, 5, 0));
    PxRigidDynamic* side = Box(PxVec3(11.2f, 5, 0));
    PxJoint* toWorld = PxFixedJointCreate(*physics, held, PxTransform(), nullptr, PxTransform(PxVec3(10, 5, 0)));
    PxJoint* between =
        PxFixedJointCreate(*physics, held, PxTransform(PxVec3(0.6f, 0, 0)), side, PxTransform(PxVec3(-0.6f, 0, 0)));
    ASSERT_NE(between, nullptr);
    Step(100);
    EXPECT_NEAR(side->getGlobalPose().p.x, 11.2f, 0.05f);
    EXPECT_NEAR(side->getGlobalPose().p.y, 5.0f, 0.05f);
    // Releasing an actor leaves its joints on the world.
    side->release();
    PxRigidActor *a0 = nullptr, *a1 = nullptr;
    between->getActors(a0, a1);
    EXPECT_EQ(a0, held);
    EXPECT_EQ(a1, nullptr);
    Step(1);
    toWorld->release();
    between->release();
    // Refused pairs.
    EXPECT_EQ(PxFixedJointCreate(*physics, held, PxTransform(), held, PxTransform()), nullptr);
    EXPECT_EQ(PxFixedJointCreate(*physics, nullptr, PxTransform(), nullptr, PxTransform()), nullptr);
}

// A box hinged to the world at 1 m swings about the joint's x axis (world z) keeping its distance;
// the twist limit holds it where the limit says; the drive turns it at its velocity.
TEST_F(PhysicsKit, ARevoluteJointTurnsAboutItsAxisWithinItsLimitAndByItsDrive)
{
    const PxQuat xToZ(0.0f, -0.70710677f, 0.0f, 0.70710677f); // the joint's x along world z
    const struct
    {
        bool limited;
        float lower, upper;
        float expectedY; // after 2 s
    } cases[] = {{true, -0.3f, 0.0f, 5.0f}, {true, 0.0f, 0.3f, 5.0f - std::sin(0.3f)}, {false, 0, 0, -1.0f}};
    for (const auto& c : cases)
    {
        PxRigidDynamic* box = Box(PxVec3(1, 5, 0), 0.1f);
        PxRevoluteJoint* hinge = PxRevoluteJointCreate(*physics, box, PxTransform(PxVec3(-1, 0, 0), xToZ), nullptr,
                                                       PxTransform(PxVec3(0, 5, 0), xToZ));
        ASSERT_NE(hinge, nullptr);
        hinge->setLimit(PxJointAngularLimitPair(c.lower, c.upper));
        hinge->setRevoluteJointFlag(PxRevoluteJointFlag::eLIMIT_ENABLED, c.limited);
        float lowest = 10.0f;
        for (int i = 0; i < 100; ++i)
        {
            Step(1);
            const PxVec3 p = box->getGlobalPose().p;
            lowest = std::min(lowest, p.y);
            EXPECT_NEAR((p - PxVec3(0, 5, 0)).magnitude(), 1.0f, 0.02f) << i;
            EXPECT_NEAR(p.z, 0.0f, 1e-3f);
        }
        if (c.limited)
            EXPECT_NEAR(box->getGlobalPose().p.y, c.expectedY, 0.04f) << c.lower << " " << c.upper;
        else
            EXPECT_LT(lowest, 4.05f); // it swung through the bottom
        hinge->release();
        box->release();
    }
    // Without gravity the drive turns the box at its velocity: the joint's twist is actor 1
    // against actor 0, so the box itself turns the other way.
    PxRigidDynamic* box = Box(PxVec3(1, 5, 0), 0.1f);
    box->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    PxRevoluteJoint* hinge = PxRevoluteJointCreate(*physics, box, PxTransform(PxVec3(-1, 0, 0), xToZ), nullptr,
                                                   PxTransform(PxVec3(0, 5, 0), xToZ));
    hinge->setDriveVelocity(2.0f);
    hinge->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, true);
    Step(25);
    EXPECT_NEAR(box->getAngularVelocity().z, -2.0f, 0.05f);
    hinge->release();
}

// A box of 1 kg on a six-axis joint to the world at its start: locked it stays; free along y it
// falls; limited along y it stops 0.5 below; driven along y it hangs near the drive's position (the
// world's frame 0.5 above the box's): Bullet's spring is soft, so it sags by more than m g / k.
TEST_F(PhysicsKit, ASixAxisJointLocksLimitsFreesAndDrivesEachAxis)
{
    const struct
    {
        PxD6Motion::Enum y;
        float limit, stiffness, expectedY;
    } cases[] = {{PxD6Motion::eLOCKED, 0, 0, 5.0f},
                 {PxD6Motion::eFREE, 0, 0, -1.0f},
                 {PxD6Motion::eLIMITED, 0.5f, 0, 4.5f},
                 {PxD6Motion::eFREE, 0, 1000.0f, 4.5f - 0.05f}};
    for (const auto& c : cases)
    {
        PxRigidDynamic* box = Box(PxVec3(0, 5, 0));
        PxD6Joint* joint = PxD6JointCreate(*physics, box, PxTransform(), nullptr, PxTransform(PxVec3(0, 5, 0)));
        ASSERT_NE(joint, nullptr);
        joint->setMotion(PxD6Axis::eY, c.y);
        PxJointLinearLimit limit;
        limit.value = c.limit;
        joint->setLinearLimit(limit);
        joint->setDrive(PxD6Drive::eY, PxD6JointDrive(c.stiffness, 60.0f, 1e30f));
        joint->setDrivePosition(PxTransform(PxVec3(0, 0.5f, 0)));
        Step(100);
        const PxVec3 p = box->getGlobalPose().p;
        if (c.expectedY < 0.0f)
            EXPECT_LT(p.y, 3.0f);
        else
            EXPECT_NEAR(p.y, c.expectedY, c.stiffness > 0.0f ? 0.05f : 0.03f) << int(c.y) << " " << c.stiffness;
        EXPECT_NEAR(p.x, 0.0f, 0.01f);
        EXPECT_NEAR(p.z, 0.0f, 0.01f);
        joint->release();
        box->release();
    }
}

// A linear drive's velocity is the rate of actor 1's frame against actor 0's along the axis, as its
// position is where that frame is driven to: with the box as actor 1 it moves along +x, with the box
// as actor 0 the world's frame moves away along +x and so the box along -x. A twist drive turns the
// same way round.
TEST_F(PhysicsKit, ASixAxisDriveVelocityMovesTheSecondFrameAgainstTheFirst)
{
    scene->setGravity(PxVec3(0, 0, 0));
    for (const bool boxFirst : {false, true})
    {
        PxRigidDynamic* box = Box(PxVec3(0, 5, 0));
        PxD6Joint* joint = boxFirst
                               ? PxD6JointCreate(*physics, box, PxTransform(), nullptr, PxTransform(PxVec3(0, 5, 0)))
                               : PxD6JointCreate(*physics, nullptr, PxTransform(PxVec3(0, 5, 0)), box, PxTransform());
        ASSERT_NE(joint, nullptr);
        joint->setMotion(PxD6Axis::eX, PxD6Motion::eFREE);
        joint->setMotion(PxD6Axis::eTWIST, PxD6Motion::eFREE);
        joint->setDrive(PxD6Drive::eX, PxD6JointDrive(0.0f, 1000.0f, 1e30f));
        joint->setDrive(PxD6Drive::eTWIST, PxD6JointDrive(0.0f, 1000.0f, 1e30f));
        joint->setDriveVelocity(PxVec3(1.5f, 0, 0), PxVec3(2.0f, 0, 0));
        Step(25);
        const float sign = boxFirst ? -1.0f : 1.0f;
        EXPECT_NEAR(box->getLinearVelocity().x, sign * 1.5f, 0.05f) << boxFirst;
        EXPECT_NEAR(box->getAngularVelocity().x, sign * 2.0f, 0.05f) << boxFirst;
        EXPECT_NEAR(box->getGlobalPose().p.y, 5.0f, 1e-3f);
        joint->release();
        box->release();
    }
}

// A soft linear limit lets the hanging box sink below it until the limit's spring carries the
// weight (m g / k); a hard one holds it at the limit. A bouncing limit throws a falling box back
// up, a dead one stops it.
TEST_F(PhysicsKit, SixAxisLimitsGiveBySpringAndBounceByRestitution)
{
    const struct
    {
        float stiffness, restitution, restY;
    } cases[] = {{0.0f, 0.0f, 4.5f}, {100.0f, 0.0f, 4.5f - kG / 100.0f}, {50.0f, 0.0f, 4.5f - kG / 50.0f}};
    for (const auto& c : cases)
    {
        PxRigidDynamic* box = Box(PxVec3(0, 5, 0));
        PxD6Joint* joint = PxD6JointCreate(*physics, box, PxTransform(), nullptr, PxTransform(PxVec3(0, 5, 0)));
        ASSERT_NE(joint, nullptr);
        joint->setMotion(PxD6Axis::eY, PxD6Motion::eLIMITED);
        PxJointLinearLimit limit;
        limit.value = 0.5f;
        limit.stiffness = c.stiffness;
        limit.damping = 20.0f;
        joint->setLinearLimit(limit);
        Step(150);
        EXPECT_NEAR(box->getGlobalPose().p.y, c.restY, 0.02f) << c.stiffness;
        joint->release();
        box->release();
    }
    for (const float restitution : {0.0f, 1.0f})
    {
        PxRigidDynamic* box = Box(PxVec3(0, 5, 0));
        PxD6Joint* joint = PxD6JointCreate(*physics, box, PxTransform(), nullptr, PxTransform(PxVec3(0, 5, 0)));
        ASSERT_NE(joint, nullptr);
        joint->setMotion(PxD6Axis::eY, PxD6Motion::eLIMITED);
        PxJointLinearLimit limit;
        limit.value = 0.5f;
        limit.restitution = restitution;
        joint->setLinearLimit(limit);
        // It reaches the limit at sqrt(2 g 0.5) = 3.1 m/s.
        float fastestUp = 0.0f;
        for (int i = 0; i < 40; ++i)
        {
            Step();
            fastestUp = std::max(fastestUp, box->getLinearVelocity().y);
        }
        if (restitution > 0.0f)
            EXPECT_GT(fastestUp, 2.0f);
        else
            EXPECT_LT(fastestUp, 0.5f);
        joint->release();
        box->release();
    }
}

// A hard limit that does not bounce stops a fast body at the limit in the step it meets it, instead
// of easing it in from far away: linear (10 m/s against 0.5 m) and twist (6 rad/s against 0.3 rad),
// each with and without a contact distance. Before the limit the body keeps its speed.
TEST_F(PhysicsKit, AHardLimitStopsAFastBodyAtTheLimit)
{
    scene->setGravity(PxVec3(0, 0, 0));
    for (const bool twist : {false, true})
        for (const float contact : {0.0f, 0.2f})
        {
            PxRigidDynamic* box = Box(PxVec3(0, 5, 0));
            PxD6Joint* joint = PxD6JointCreate(*physics, box, PxTransform(), nullptr, PxTransform(PxVec3(0, 5, 0)));
            ASSERT_NE(joint, nullptr);
            float furthest = 0.0f, limitValue = 0.0f;
            if (twist)
            {
                joint->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLIMITED);
                PxJointAngularLimitPair pair(-0.3f, 0.3f);
                pair.contactDistance = contact;
                joint->setTwistLimit(pair);
                box->setAngularVelocity(PxVec3(6.0f, 0, 0));
                limitValue = 0.3f;
            }
            else
            {
                joint->setMotion(PxD6Axis::eY, PxD6Motion::eLIMITED);
                PxJointLinearLimit limit;
                limit.value = 0.5f;
                limit.contactDistance = contact;
                joint->setLinearLimit(limit);
                box->setLinearVelocity(PxVec3(0, -10.0f, 0));
                limitValue = 0.5f;
            }
            for (int i = 0; i < 10; ++i)
            {
                Step();
                const PxTransform pose = box->getGlobalPose();
                const float at = twist ? 2.0f * std::atan2(std::fabs(pose.q.x), pose.q.w) : 5.0f - pose.p.y;
                furthest = std::max(furthest, at);
            }
            EXPECT_LT(furthest, limitValue + 0.02f) << twist << " " << contact;
            EXPECT_GT(furthest, limitValue - 0.02f) << twist << " " << contact;
            joint->release();
            box->release();
        }
}

// A twist limit throws a spinning box back when it bounces, and stops it when it does not.
TEST_F(PhysicsKit, ABouncingTwistLimitTurnsTheSpinRound)
{
    scene->setGravity(PxVec3(0, 0, 0));
    for (const float restitution : {0.0f, 1.0f})
    {
        PxRigidDynamic* box = Box(PxVec3(0, 5, 0));
        PxD6Joint* joint = PxD6JointCreate(*physics, box, PxTransform(), nullptr, PxTransform(PxVec3(0, 5, 0)));
        ASSERT_NE(joint, nullptr);
        joint->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLIMITED);
        PxJointAngularLimitPair twist(-0.3f, 0.3f);
        twist.restitution = restitution;
        joint->setTwistLimit(twist);
        box->setAngularVelocity(PxVec3(4.0f, 0, 0));
        float slowest = 4.0f;
        for (int i = 0; i < 10; ++i)
        {
            Step();
            slowest = std::min(slowest, box->getAngularVelocity().x);
        }
        if (restitution > 0.0f)
            EXPECT_LT(slowest, -3.0f);
        else
            EXPECT_GT(slowest, -0.5f);
        joint->release();
        box->release();
    }
}

// A joint whose frames start 2 m and a quarter turn apart is pulled together only gradually by the
// solver; projected, its body is put within the tolerances after one step.
TEST_F(PhysicsKit, ProjectionPutsAStrayBodyBackWithinTheTolerances)
{
    scene->setGravity(PxVec3(0, 0, 0));
    const PxQuat quarter(0.0f, 0.0f, 0.70710677f, 0.70710677f);
    for (const bool projected : {false, true})
    {
        PxRigidDynamic* box = Box(PxVec3(0, 5, 0), 0.5f, nullptr, quarter);
        PxD6Joint* joint = PxD6JointCreate(*physics, box, PxTransform(), nullptr, PxTransform(PxVec3(2, 5, 0)));
        ASSERT_NE(joint, nullptr);
        joint->setProjectionLinearTolerance(0.1f);
        joint->setProjectionAngularTolerance(0.2f);
        joint->setConstraintFlag(PxConstraintFlag::ePROJECTION, projected);
        Step();
        const PxTransform pose = box->getGlobalPose();
        const float apart = (pose.p - PxVec3(2, 5, 0)).magnitude();
        const float turned = 2.0f * std::acos(std::min(1.0f, std::fabs(pose.q.w)));
        if (projected)
        {
            EXPECT_LE(apart, 0.1f + 1e-3f);
            EXPECT_LE(turned, 0.2f + 1e-3f);
        }
        else
        {
            EXPECT_GT(apart, 0.5f);
            EXPECT_GT(turned, 0.5f);
        }
        joint->release();
        box->release();
    }
}

// A distance joint lets its box hang at its maximum, stretched by the weight over the spring's
// stiffness (or hardly at all without the spring), and pushes a box within its minimum out to it.
TEST_F(PhysicsKit, ADistanceJointKeepsItsBodyWithinItsRange)
{
    const struct
    {
        uint16_t flags;
        float start, anchor, restY;
    } cases[] = {
        {PxDistanceJointFlag::eMAX_DISTANCE_ENABLED | PxDistanceJointFlag::eSPRING_ENABLED, 4.0f, 5.0f,
         4.0f - kG / 100.0f},
        {PxDistanceJointFlag::eMAX_DISTANCE_ENABLED, 4.0f, 5.0f, 3.975f},
        {PxDistanceJointFlag::eMIN_DISTANCE_ENABLED, 3.5f, 3.0f, 4.0f},
    };
    for (const auto& c : cases)
    {
        PxRigidDynamic* box = Box(PxVec3(0, c.start, 0));
        PxDistanceJoint* joint =
            PxDistanceJointCreate(*physics, box, PxTransform(), nullptr, PxTransform(PxVec3(0, c.anchor, 0)));
        ASSERT_NE(joint, nullptr);
        joint->setMinDistance(1.0f);
        joint->setMaxDistance(1.0f);
        joint->setStiffness(100.0f);
        joint->setDamping(10.0f);
        joint->setDistanceJointFlags(c.flags);
        Step(150);
        const PxVec3 p = box->getGlobalPose().p;
        EXPECT_NEAR(p.y, c.restY, 0.03f) << c.flags;
        EXPECT_NEAR(p.x, 0.0f, 0.01f);
        joint->release();
        box->release();
    }
    // Refused values keep the old ones.
    PxRigidDynamic* box = Box(PxVec3(0, 4, 0));
    PxDistanceJoint* joint = PxDistanceJointCreate(*physics, box, PxTransform(), nullptr, PxTransform(PxVec3(0, 5, 0)));
    ASSERT_NE(joint, nullptr);
    errors.codes.clear();
    joint->setMaxDistance(-1.0f);
    joint->setStiffness(std::nanf(""));
    EXPECT_EQ(joint->getMaxDistance(), 0.0f);
    EXPECT_EQ(joint->getStiffness(), 0.0f);
    EXPECT_EQ(errors.codes.size(), 2u);
    joint->release();
    box->release();
}

// Constraints stay in the world from step to step: whatever changes between two steps (a joint's
// settings, a joint released or added, a body made again or taken out and put back) counts in the
// next one. A box on a locked six-axis joint to the world holds a second box fixed to its side.
TEST_F(PhysicsKit, JointsKeptAcrossStepsFollowWhatChangesBetweenThem)
{
    enum Change
    {
        kNothing,
        kJointReleased,
        kAxisFreed,
        kBroken,
        kShapeAdded,
        kTakenOutAndPutBack,
        kJointAdded,
        kSideTakenOut,
        kFrameMoved
    };
    const struct
    {
        Change change;
        float topY; // where the top box hangs; below zero: both fall
    } cases[] = {{kNothing, 5.0f},    {kJointReleased, -1.0f}, {kAxisFreed, -1.0f},
                 {kBroken, -1.0f},    {kShapeAdded, 5.0f},     {kTakenOutAndPutBack, 5.0f},
                 {kJointAdded, 5.0f}, {kSideTakenOut, 5.0f},   {kFrameMoved, 5.3f}};
    for (const auto& c : cases)
    {
        PxRigidDynamic* top = Box(PxVec3(0, 5, 0));
        PxRigidDynamic* side = Box(PxVec3(1.2f, 5, 0));
        PxD6Joint* toWorld = PxD6JointCreate(*physics, top, PxTransform(), nullptr, PxTransform(PxVec3(0, 5, 0)));
        PxJoint* between =
            PxFixedJointCreate(*physics, top, PxTransform(PxVec3(0.6f, 0, 0)), side, PxTransform(PxVec3(-0.6f, 0, 0)));
        ASSERT_NE(toWorld, nullptr);
        ASSERT_NE(between, nullptr);
        PxJoint* added = nullptr;
        Step(10);
        switch (c.change)
        {
        case kNothing:
            break;
        case kJointReleased:
            toWorld->release();
            toWorld = nullptr;
            break;
        case kAxisFreed:
            toWorld->setMotion(PxD6Axis::eY, PxD6Motion::eFREE);
            break;
        case kBroken:
            toWorld->setBreakForce(1.0f, 1e30f);
            break;
        case kShapeAdded:
            top->attachShape(*physics->createShape(PxGeometry::sphere(0.1f), *material));
            break;
        case kTakenOutAndPutBack:
            scene->removeActor(*top);
            scene->addActor(*top);
            break;
        case kJointAdded:
            added = PxFixedJointCreate(*physics, side, PxTransform(), nullptr, PxTransform(PxVec3(1.2f, 5, 0)));
            ASSERT_NE(added, nullptr);
            break;
        case kSideTakenOut:
            scene->removeActor(*side);
            break;
        case kFrameMoved:
            toWorld->setLocalPose(PxJointActorIndex::eACTOR1, PxTransform(PxVec3(0, 5.3f, 0)));
            break;
        }
        top->wakeUp();
        if (c.change != kSideTakenOut)
            side->wakeUp();
        Step(40);
        const PxVec3 a = top->getGlobalPose().p, b = side->getGlobalPose().p;
        if (c.change == kSideTakenOut)
            EXPECT_NEAR(a.y, 5.0f, 0.01f); // the side's pull went with it
        else if (c.topY > 0.0f)
        {
            EXPECT_NEAR(a.y, c.topY, 0.05f) << c.change;
            EXPECT_NEAR(b.y, c.topY, 0.1f) << c.change;
            EXPECT_NEAR(b.x, 1.2f, 0.05f) << c.change;
        }
        else
        {
            EXPECT_LT(a.y, 4.0f) << c.change;
            EXPECT_LT(b.y, 4.0f) << c.change;
        }
        if (added != nullptr)
            added->release();
        if (toWorld != nullptr)
            toWorld->release();
        between->release();
        side->release();
        top->release();
    }
}
} // namespace pxtests

namespace pxtests
{
// A six-axis joint with no limited axis keeps its constraint's set-up from one step to the next
// while nothing of it changes; a drive's settings, target or velocity changed between two steps
// count in the next. A box free along x is held by a drive's spring at its target.
TEST_F(PhysicsKit, SixAxisDrivesChangedBetweenStepsCountInTheNext)
{
    scene->setGravity(PxVec3(0, 0, 0));
    enum Change
    {
        kNothing,
        kTargetMoved,
        kSpringLoosened,
        kVelocitySet,
        kFrameMoved,
    };
    const struct
    {
        Change change;
        bool moves; // the box leaves x = 0 after the change
    } cases[] = {
        {kNothing, false}, {kTargetMoved, true}, {kSpringLoosened, true}, {kVelocitySet, true}, {kFrameMoved, true}};
    for (const auto& c : cases)
    {
        PxRigidDynamic* box = Box(PxVec3(0, 5, 0));
        PxD6Joint* joint = PxD6JointCreate(*physics, box, PxTransform(), nullptr, PxTransform(PxVec3(0, 5, 0)));
        ASSERT_NE(joint, nullptr);
        joint->setMotion(PxD6Axis::eX, PxD6Motion::eFREE);
        joint->setDrive(PxD6Drive::eX, PxD6JointDrive(400.0f, 40.0f, 1e30f));
        Step(10);
        switch (c.change)
        {
        case kNothing:
            break;
        case kTargetMoved:
            joint->setDrivePosition(PxTransform(PxVec3(0.5f, 0, 0)));
            break;
        case kSpringLoosened: // the box pushed along x is no longer pulled back
            joint->setDrive(PxD6Drive::eX, PxD6JointDrive(0.0f, 0.0f, 1e30f));
            break;
        case kVelocitySet:
            joint->setDriveVelocity(PxVec3(2, 0, 0), PxVec3(0, 0, 0));
            break;
        case kFrameMoved:
            joint->setLocalPose(PxJointActorIndex::eACTOR1, PxTransform(PxVec3(0.5f, 5, 0)));
            break;
        }
        box->setLinearVelocity(PxVec3(c.change == kSpringLoosened ? 1.0f : 0.0f, 0, 0));
        Step(40);
        const PxVec3 p = box->getGlobalPose().p;
        if (c.moves)
            EXPECT_GT(std::fabs(p.x), 0.08f) << c.change;
        else
            EXPECT_NEAR(p.x, 0.0f, 0.01f) << c.change;
        EXPECT_NEAR(p.y, 5.0f, 0.01f) << c.change;
        joint->release();
        box->release();
    }
}

// A scene whose joints are all six-axis ones with no limited axis sets none of them up again while
// nothing of them is edited; each kind of edit between two steps counts in the next. The top box
// hangs locked at (0, 5, 0); the other box falls, tied to the top one by a joint of free axes (no
// hold, no collision between them) and to a kinematic spare outside the scene (no joint yet).
TEST_F(PhysicsKit, QuietSixAxisJointsFollowEveryEditBetweenSteps)
{
    enum Change
    {
        kNothing,
        kJointReleased,
        kAxisFreed,
        kBreakForceLowered,
        kShapeAdded,
        kFrameMoved,
        kActorsSet,
        kJointAdded,
        kSpareAdded,
        kSpareReleased,
        kOtherMovedOntoTop,
        kCollisionEnabled,
    };
    const struct
    {
        Change change;
        float topY;   // where the top box ends; below zero: it falls
        float otherY; // where the other box ends; below zero: it falls
    } cases[] = {
        {kNothing, 5.0f, -1.0f},           {kJointReleased, -1.0f, -1.0f},
        {kAxisFreed, -1.0f, -1.0f},        {kBreakForceLowered, -1.0f, -1.0f},
        {kShapeAdded, 5.0f, -1.0f},        {kFrameMoved, 5.3f, -1.0f},
        {kActorsSet, -1.0f, 5.0f},         {kJointAdded, 5.0f, 0.0f},
        {kSpareAdded, 5.0f, 5.0f},         {kSpareReleased, 5.0f, 5.0f},
        {kOtherMovedOntoTop, 5.0f, -1.0f}, {kCollisionEnabled, 5.0f, 6.0f},
    };
    for (const auto& c : cases)
    {
        PxRigidDynamic* top = Box(PxVec3(0, 5, 0));
        PxRigidDynamic* other = Box(PxVec3(3, 5, 0));
        PxRigidDynamic* spare = physics->createRigidDynamic(PxTransform());
        spare->attachShape(*physics->createShape(PxGeometry::box(PxVec3(0.1f, 0.1f, 0.1f)), *material));
        spare->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
        PxD6Joint* hold = PxD6JointCreate(*physics, top, PxTransform(), nullptr, PxTransform(PxVec3(0, 5, 0)));
        PxD6Joint* loose = PxD6JointCreate(*physics, top, PxTransform(), other, PxTransform());
        PxD6Joint* pending = PxD6JointCreate(*physics, other, PxTransform(), spare, PxTransform(PxVec3(3, 5, 0)));
        ASSERT_NE(hold, nullptr);
        ASSERT_NE(loose, nullptr);
        ASSERT_NE(pending, nullptr);
        for (int axis = 0; axis < PxD6Axis::eCOUNT; ++axis)
            loose->setMotion(PxD6Axis::Enum(axis), PxD6Motion::eFREE);
        PxD6Joint* added = nullptr;
        Step(10);
        ASSERT_NEAR(top->getGlobalPose().p.y, 5.0f, 0.01f) << c.change;
        ASSERT_LT(other->getGlobalPose().p.y, 4.9f) << c.change;
        float otherY = c.otherY;
        switch (c.change)
        {
        case kNothing:
            break;
        case kJointReleased:
            hold->release();
            hold = nullptr;
            break;
        case kAxisFreed:
            hold->setMotion(PxD6Axis::eY, PxD6Motion::eFREE);
            break;
        case kBreakForceLowered: // read after each step: the break itself counts
            hold->setBreakForce(1.0f, 1e30f);
            break;
        case kShapeAdded:
            top->attachShape(*physics->createShape(PxGeometry::sphere(0.1f), *material));
            break;
        case kFrameMoved:
            hold->setLocalPose(PxJointActorIndex::eACTOR1, PxTransform(PxVec3(0, 5.3f, 0)));
            break;
        case kActorsSet:
            hold->setActors(other, nullptr);
            break;
        case kJointAdded: // held where it is now
            otherY = other->getGlobalPose().p.y;
            added = PxD6JointCreate(*physics, other, PxTransform(), nullptr, other->getGlobalPose());
            ASSERT_NE(added, nullptr);
            break;
        case kSpareAdded:
            scene->addActor(*spare);
            break;
        case kSpareReleased: // the joint holds to the world in the spare's place
            spare->release();
            spare = nullptr;
            break;
        case kOtherMovedOntoTop: // the joint between them still keeps them from colliding
        case kCollisionEnabled:
            other->setGlobalPose(PxTransform(PxVec3(0, 5.6f, 0)));
            other->setLinearVelocity(PxVec3(0, 0, 0));
            if (c.change == kCollisionEnabled)
                loose->setConstraintFlag(PxConstraintFlag::eCOLLISION_ENABLED, true);
            break;
        }
        top->wakeUp();
        other->wakeUp();
        Step(40);
        const PxVec3 a = top->getGlobalPose().p, b = other->getGlobalPose().p;
        if (c.topY < 0.0f)
            EXPECT_LT(a.y, 4.0f) << c.change;
        else
            EXPECT_NEAR(a.y, c.topY, 0.05f) << c.change;
        if (otherY < 0.0f)
            EXPECT_LT(b.y, 4.0f) << c.change;
        else
            EXPECT_NEAR(b.y, otherY, 0.05f) << c.change;
        for (PxJoint* joint : {static_cast<PxJoint*>(hold), static_cast<PxJoint*>(loose),
                               static_cast<PxJoint*>(pending), static_cast<PxJoint*>(added)})
            if (joint != nullptr)
                joint->release();
        other->release();
        top->release();
        if (spare != nullptr)
            spare->release();
    }
}
} // namespace pxtests
