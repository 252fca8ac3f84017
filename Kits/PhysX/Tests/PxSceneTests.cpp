// The physics kit's scene: falls, rests, bounces, friction, kinematic targets, mass and inertia, rays and
// queries, forces and torques, triggers and contacts, filtering and refused settings.
#include "Kits/PhysX/Tests/PhysicsKitTest.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace pxtests
{
TEST_F(PhysicsKit, FreeFallFollowsTheSemiImplicitClosedForm)
{
    PxRigidDynamic* body = Box(PxVec3(0, 100, 0));
    const int steps = 50;
    Step(steps);
    // v_n = -g dt n; y_n = y0 - g dt^2 n (n + 1) / 2.
    EXPECT_NEAR(body->getLinearVelocity().y, -kG * kDt * steps, 1e-3f);
    EXPECT_NEAR(body->getGlobalPose().p.y, 100.0f - kG * kDt * kDt * steps * (steps + 1) / 2.0f, 1e-3f);
    EXPECT_GT(dispatcher.submitted, steps); // the step and its completion went through the dispatcher

    // Gravity off: the body keeps its velocity; damping d takes it by 1 / (1 + dt d) a step.
    body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    body->setLinearVelocity(PxVec3(1, 0, 0));
    body->setLinearDamping(2.0f);
    Step(10);
    EXPECT_NEAR(body->getLinearVelocity().x, std::pow(1.0f / (1.0f + kDt * 2.0f), 10.0f), 1e-4f);
    EXPECT_NEAR(body->getLinearVelocity().y, 0.0f, 1e-6f);
}

TEST_F(PhysicsKit, ABoxComesToRestOnTheGroundAndSleepsAfterTheWakeCounter)
{
    Ground();
    PxRigidDynamic* body = Box(PxVec3(0, 1.0f, 0));
    // Contact after sqrt(2 h / g) with h = 0.5: 16 steps. Still awake 0.4 s later.
    Step(16 + 15);
    EXPECT_FALSE(body->isSleeping());
    Step(150);
    EXPECT_TRUE(body->isSleeping());
    EXPECT_NEAR(body->getGlobalPose().p.y, 0.5f, 0.01f);
    EXPECT_EQ(body->getLinearVelocity().magnitude(), 0.0f);

    // A sleeping body stays put; another body landing on it wakes it.
    const PxVec3 rest = body->getGlobalPose().p;
    Step(20);
    EXPECT_EQ(body->getGlobalPose().p.y, rest.y);
    Box(PxVec3(0, 3.0f, 0));
    bool woke = false;
    for (int i = 0; i < 60 && !woke; ++i)
    {
        Step();
        woke = !body->isSleeping();
    }
    EXPECT_TRUE(woke);
}

TEST_F(PhysicsKit, SpheresBoxesAndPlanesRestOnEachOther)
{
    struct Case
    {
        const char* what;
        bool planeGround;
        PxGeometry body;
        float restingY; // of the body's centre, the ground's top at 0
    };
    const Case cases[] = {
        {"box on a plane", true, PxGeometry::box(PxVec3(0.5f, 0.5f, 0.5f)), 0.5f},
        {"sphere on a plane", true, PxGeometry::sphere(0.3f), 0.3f},
        {"sphere on a box", false, PxGeometry::sphere(0.3f), 0.3f},
        {"capsule on a box", false, PxGeometry::capsule(0.2f, 0.5f), 0.2f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (c.planeGround)
        {
            // The plane's solid side is -x of its frame: turned a quarter about z, it is y <= 0.
            const float h = std::sqrt(0.5f);
            PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(), PxQuat(0, 0, h, h)));
            ground->attachShape(*physics->createShape(PxGeometry::plane(), *material));
            scene->addActor(*ground);
        }
        else
            Ground();
        PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PxVec3(0, 1.5f, 0)));
        body->attachShape(*physics->createShape(c.body, *material));
        PxRigidBodyExt::setMassAndUpdateInertia(*body, 1.0f);
        scene->addActor(*body);
        Step(150);
        EXPECT_NEAR(body->getGlobalPose().p.y, c.restingY, 0.01f);
        EXPECT_TRUE(body->isSleeping());
    }
}

TEST_F(PhysicsKit, RestitutionBouncesOnlyAboveTheBounceThreshold)
{
    struct Case
    {
        float dropHeight; // of the box's bottom face
        bool bounces;
    };
    // Impact speeds sqrt(2 g h): 0.99 m/s below the threshold of 2, 4.4 m/s above it.
    for (const Case c : {Case{0.05f, false}, Case{1.0f, true}})
    {
        SCOPED_TRACE(c.dropHeight);
        TearDown();
        SetUp();
        PxMaterial* bouncy = physics->createMaterial(0.5f, 0.5f, 1.0f);
        bouncy->setRestitutionCombineMode(PxCombineMode::eMAX);
        Ground();
        PxRigidDynamic* body = Box(PxVec3(0, 0.5f + c.dropHeight, 0), 0.5f, bouncy);
        float highestUpwards = 0.0f;
        for (int i = 0; i < 60; ++i)
        {
            Step();
            highestUpwards = std::max(highestUpwards, body->getLinearVelocity().y);
        }
        if (c.bounces)
            EXPECT_GT(highestUpwards, 2.0f);
        else
            EXPECT_LT(highestUpwards, 0.3f);
    }
}

TEST_F(PhysicsKit, ABounceRisesToTheRestitutionSquaredTimesTheDropHeight)
{
    // A restitution of 0.3 bounced 21 % below e^2 h and one of 1 gained height: the solver bounced
    // off points not yet touching less the speed that closes the gap, fed the push out of an
    // overlap into the velocity, and took the speed after the step's gravity for the impact's.
    struct Case
    {
        float dropHeight, dt;
    };
    for (const Case c : {Case{2.0f, kDt}, Case{1.0f, 0.005f}})
        for (bool plane : {true, false})
            for (float restitution : {0.2f, 0.3f, 0.5f, 0.8f, 1.0f})
            {
                SCOPED_TRACE(testing::Message() << "h " << c.dropHeight << " dt " << c.dt << (plane ? " plane" : " box")
                                                << " e " << restitution);
                TearDown();
                SetUp();
                PxMaterial* bouncy = physics->createMaterial(0.5f, 0.5f, restitution);
                bouncy->setRestitutionCombineMode(PxCombineMode::eMAX);
                if (plane)
                {
                    const float h = std::sqrt(0.5f);
                    PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(), PxQuat(0, 0, h, h)));
                    ground->attachShape(*physics->createShape(PxGeometry::plane(), *bouncy));
                    scene->addActor(*ground);
                }
                else
                    Ground(bouncy);
                const float radius = 0.25f;
                PxRigidDynamic* ball = physics->createRigidDynamic(PxTransform(PxVec3(0, c.dropHeight + radius, 0)));
                ball->attachShape(*physics->createShape(PxGeometry::sphere(radius), *bouncy));
                PxRigidBodyExt::setMassAndUpdateInertia(*ball, 1.0f);
                scene->addActor(*ball);
                // The highest point between leaving the ground and falling back.
                bool rising = false;
                float apex = 0.0f;
                for (int i = 0; i < int(4.0f / c.dt); ++i)
                {
                    Completion completion;
                    completion.setContinuation(*scene->getTaskManager(), nullptr);
                    ASSERT_TRUE(scene->simulate(c.dt, &completion));
                    completion.removeReference();
                    ASSERT_TRUE(scene->fetchResults(true));
                    const float velocity = ball->getLinearVelocity().y;
                    rising = rising || velocity > 0.0f;
                    if (rising)
                        apex = std::max(apex, ball->getGlobalPose().p.y - radius);
                    if (rising && velocity < 0.0f && ball->getGlobalPose().p.y - radius < 0.5f * apex)
                        break;
                }
                const float expected = restitution * restitution * c.dropHeight;
                EXPECT_NEAR(apex, expected, 0.05f * expected);
            }
}

TEST_F(PhysicsKit, ABoxRestsLevelOnItsFaceAndARayMeetsThatFace)
{
    // A ray onto a resting 0.3 m box stopped millimetres above its face (Bullet's ray iteration on
    // convex shapes ends up to a centimetre short), and a 0.1 m box landing on a plane came to rest
    // sunk into it and tilted (the plane gave one new contact point a step).
    for (bool plane : {true, false})
        for (float size : {0.1f, 0.3f, 1.0f})
        {
            SCOPED_TRACE(testing::Message() << (plane ? "plane " : "box ") << size);
            TearDown();
            SetUp();
            if (plane)
            {
                const float h = std::sqrt(0.5f);
                PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(), PxQuat(0, 0, h, h)));
                ground->attachShape(*physics->createShape(PxGeometry::plane(), *material));
                scene->addActor(*ground);
            }
            else
                Ground();
            // Dropped from its own size: a landing that sinks a box into a plane by more than about
            // half its size still ends rocking in the overlap.
            PxRigidDynamic* body = Box(PxVec3(0.3f, 1.5f * size, 0.2f), 0.5f * size);
            Step(300);
            const PxTransform pose = body->getGlobalPose();
            EXPECT_TRUE(body->isSleeping());
            EXPECT_NEAR(pose.p.y, 0.5f * size, 0.001f);
            const float tilt = std::acos(std::min(1.0f, std::fabs(pose.q.rotate(PxVec3(0, 1, 0)).y)));
            EXPECT_LT(tilt * 180.0f / 3.14159265f, 0.05f);
            for (const PxVec3 offset : {PxVec3(0, 0, 0), PxVec3(0.4f, 0, 0.4f), PxVec3(-0.45f, 0, 0.1f)})
            {
                const PxVec3 above = pose.transform(PxVec3(offset.x * size, 0, offset.z * size)) + PxVec3(0, 5, 0);
                PxRaycastHit hit;
                ASSERT_TRUE(scene->raycast(above, PxVec3(0, -1, 0), 10.0f, hit));
                EXPECT_EQ(hit.actor, body);
                EXPECT_NEAR(hit.position.y, pose.p.y + 0.5f * size, 0.001f) << offset.x << ", " << offset.z;
                EXPECT_NEAR(hit.normal.y, 1.0f, 1e-3f);
            }
        }
}

TEST_F(PhysicsKit, RaysMeetSpheresCapsulesAndBoxesOnTheirSurfaces)
{
    PxRigidStatic* holder = physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
    // A sphere at x 0, a capsule along x at x 3 (turned a quarter about y: along z), a box turned
    // an eighth about y at x 6.
    const float eighth = std::sin(3.14159265f / 8.0f), eighthCos = std::cos(3.14159265f / 8.0f);
    const float quarter = std::sqrt(0.5f);
    PxShape* sphere = physics->createShape(PxGeometry::sphere(0.15f), *material);
    PxShape* capsule = physics->createShape(PxGeometry::capsule(0.1f, 0.2f), *material);
    capsule->setLocalPose(PxTransform(PxVec3(3, 0, 0), PxQuat(0, quarter, 0, quarter)));
    PxShape* box = physics->createShape(PxGeometry::box(PxVec3(0.1f, 0.05f, 0.2f)), *material);
    box->setLocalPose(PxTransform(PxVec3(6, 0, 0), PxQuat(0, eighth, 0, eighthCos)));
    holder->attachShape(*sphere);
    holder->attachShape(*capsule);
    holder->attachShape(*box);
    scene->addActor(*holder);
    struct Case
    {
        PxVec3 origin, direction;
        const PxShape* shape;
        float distance;
        PxVec3 normal;
    };
    const float off = 0.1f, sphereHeight = std::sqrt(0.15f * 0.15f - off * off);
    const Case cases[] = {
        {PxVec3(0, 5, 0), PxVec3(0, -1, 0), sphere, 5.0f - 0.15f, PxVec3(0, 1, 0)},
        {PxVec3(off, 5, 0), PxVec3(0, -1, 0), sphere, 5.0f - sphereHeight,
         PxVec3(off, sphereHeight, 0) * (1.0f / 0.15f)},
        {PxVec3(3, 5, 0.1f), PxVec3(0, -1, 0), capsule, 5.0f - 0.1f, PxVec3(0, 1, 0)},
        {PxVec3(3, 0, 5), PxVec3(0, 0, -1), capsule, 5.0f - 0.3f, PxVec3(0, 0, 1)},
        {PxVec3(6, 5, 0), PxVec3(0, -1, 0), box, 5.0f - 0.05f, PxVec3(0, 1, 0)},
        {PxVec3(6.02f, 5, 0.03f), PxVec3(0, -1, 0), box, 5.0f - 0.05f, PxVec3(0, 1, 0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.origin.x << ", " << c.origin.y << ", " << c.origin.z);
        PxRaycastHit hit;
        ASSERT_TRUE(scene->raycast(c.origin, c.direction, 10.0f, hit));
        EXPECT_EQ(hit.shape, c.shape);
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        EXPECT_NEAR((hit.normal - c.normal).magnitude(), 0.0f, 1e-3f);
    }
    // Past the sphere's side, past the capsule's end and past the turned box's corner: no hit.
    PxRaycastHit hit;
    EXPECT_FALSE(scene->raycast(PxVec3(0.16f, 5, 0), PxVec3(0, -1, 0), 10.0f, hit));
    EXPECT_FALSE(scene->raycast(PxVec3(3, 5, 0.31f), PxVec3(0, -1, 0), 10.0f, hit));
    EXPECT_FALSE(scene->raycast(PxVec3(6.2f, 5, 0.2f), PxVec3(0, -1, 0), 10.0f, hit));
}

TEST_F(PhysicsKit, FrictionCombinesByTheHigherModeOfTheTwoMaterials)
{
    struct Case
    {
        PxCombineMode::Enum groundMode, boxMode;
        float expected;
    };
    // Friction 0.2 on the ground, 0.8 on the box; a sliding box slows by mu g.
    for (const Case c : {Case{PxCombineMode::eAVERAGE, PxCombineMode::eAVERAGE, 0.5f},
                         Case{PxCombineMode::eMIN, PxCombineMode::eAVERAGE, 0.2f},
                         Case{PxCombineMode::eMULTIPLY, PxCombineMode::eMIN, 0.16f},
                         Case{PxCombineMode::eAVERAGE, PxCombineMode::eMAX, 0.8f}})
    {
        SCOPED_TRACE(c.expected);
        TearDown();
        SetUp();
        PxMaterial* groundMaterial = physics->createMaterial(0.2f, 0.2f, 0.0f);
        groundMaterial->setFrictionCombineMode(c.groundMode);
        PxMaterial* boxMaterial = physics->createMaterial(0.8f, 0.8f, 0.0f);
        boxMaterial->setFrictionCombineMode(c.boxMode);
        Ground(groundMaterial);
        PxRigidDynamic* body = Box(PxVec3(0, 0.5f, 0), 0.5f, boxMaterial);
        Step(5);
        body->setLinearVelocity(PxVec3(5, 0, 0));
        const int steps = 10;
        Step(steps);
        EXPECT_NEAR(body->getLinearVelocity().x, 5.0f - c.expected * kG * kDt * steps, 0.1f);
    }
}

TEST_F(PhysicsKit, AKinematicBodyReachesItsTargetInOneStepAndPushes)
{
    Ground();
    PxRigidDynamic* pushed = Box(PxVec3(0, 0.5f, 0));
    PxRigidDynamic* pusher = Box(PxVec3(-1.2f, 0.5f, 0));
    pusher->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    Step(10);
    const float startX = pushed->getGlobalPose().p.x;
    for (int i = 1; i <= 20; ++i)
    {
        const PxTransform target(PxVec3(-1.2f + 0.05f * i, 0.5f, 0));
        pusher->setKinematicTarget(target);
        Step();
        ASSERT_NEAR(pusher->getGlobalPose().p.x, target.p.x, 1e-5f);
    }
    // The pusher's face went from -0.7 to 0.3: the pushed box's face must have left 0.3 - 0.5.
    EXPECT_GT(pushed->getGlobalPose().p.x, startX + 0.7f);
    EXPECT_GT(pushed->getGlobalPose().p.x - pusher->getGlobalPose().p.x, 0.95f);
}

TEST_F(PhysicsKit, AZeroInertiaComponentLocksThatAxis)
{
    Ground();
    const float s = std::sin(0.25f), c = std::cos(0.25f); // tilted 0.5 rad about z
    PxRigidDynamic* free = Box(PxVec3(-3, 1.5f, 0), 0.5f, nullptr, PxQuat(0, 0, s, c));
    PxRigidDynamic* locked = Box(PxVec3(3, 1.5f, 0), 0.5f, nullptr, PxQuat(0, 0, s, c));
    locked->setMassSpaceInertiaTensor(PxVec3(1.0f / 6.0f, 1.0f / 6.0f, 0.0f));
    Step(60);
    // Landing on an edge tips the free box over; the locked one keeps its turn about z.
    EXPECT_GT(std::fabs(free->getGlobalPose().q.z - s), 0.05f);
    EXPECT_NEAR(locked->getGlobalPose().q.z, s, 1e-4f);
    EXPECT_NEAR(locked->getGlobalPose().q.w, c, 1e-4f);
}

TEST_F(PhysicsKit, MassAndInertiaComeFromTheShapes)
{
    PxRigidDynamic* body = physics->createRigidDynamic(PxTransform());
    body->attachShape(*physics->createShape(PxGeometry::box(PxVec3(0.5f, 0.5f, 0.5f)), *material));
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*body, 2.0f));
    EXPECT_FLOAT_EQ(body->getMass(), 2.0f);
    EXPECT_NEAR(body->getMassSpaceInertiaTensor().x, 1.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(body->getMassSpaceInertiaTensor().y, 1.0f / 3.0f, 1e-5f);
    EXPECT_NEAR(body->getMassSpaceInertiaTensor().z, 1.0f / 3.0f, 1e-5f);

    // A second box off to the side moves the centre of mass between them; triggers do not count.
    PxShape* second = physics->createShape(PxGeometry::box(PxVec3(0.5f, 0.5f, 0.5f)), *material);
    second->setLocalPose(PxTransform(PxVec3(2, 0, 0)));
    body->attachShape(*second);
    PxShape* trigger = physics->createShape(PxGeometry::sphere(3.0f), *material);
    trigger->setFlags(PxShapeFlag::eTRIGGER_SHAPE);
    trigger->setLocalPose(PxTransform(PxVec3(0, 10, 0)));
    body->attachShape(*trigger);
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*body, 2.0f));
    EXPECT_NEAR(body->getCMassLocalPose().p.x, 1.0f, 1e-5f);
    EXPECT_NEAR(body->getCMassLocalPose().p.y, 0.0f, 1e-5f);
    // About the long axis: 2 x (1/6); across it: 2 x (1/6 + 1 x 1^2).
    PxVec3 inertia = body->getMassSpaceInertiaTensor();
    std::vector<float> sorted = {inertia.x, inertia.y, inertia.z};
    std::sort(sorted.begin(), sorted.end());
    EXPECT_NEAR(sorted[0], 1.0f / 3.0f, 1e-4f);
    EXPECT_NEAR(sorted[1], 2.0f + 1.0f / 3.0f, 1e-4f);
    EXPECT_NEAR(sorted[2], 2.0f + 1.0f / 3.0f, 1e-4f);

    PxRigidDynamic* triggersOnly = physics->createRigidDynamic(PxTransform());
    triggersOnly->attachShape(
        *physics->createShape(PxGeometry::sphere(1.0f), *material, true, PxShapeFlag::eTRIGGER_SHAPE));
    EXPECT_FALSE(PxRigidBodyExt::setMassAndUpdateInertia(*triggersOnly, 2.0f));
    body->release();
    triggersOnly->release();
}

TEST_F(PhysicsKit, ARaycastHitsTheTopFace)
{
    PxRigidStatic* ground = Ground();
    PxRigidDynamic* body = Box(PxVec3(5, 0.5f, 0));
    PxRaycastHit hit;
    ASSERT_TRUE(scene->raycast(PxVec3(0, 10, 0), PxVec3(0, -1, 0), 100.0f, hit));
    EXPECT_EQ(hit.actor, ground);
    EXPECT_EQ(hit.shape, FirstShape(ground));
    EXPECT_NEAR(hit.distance, 10.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-5f);
    ASSERT_TRUE(scene->raycast(PxVec3(5, 10, 0), PxVec3(0, -1, 0), 100.0f, hit));
    EXPECT_EQ(hit.actor, body);
    EXPECT_NEAR(hit.position.y, 1.0f, 1e-4f);
    // A teleport between steps is seen at once; a short ray misses.
    body->setGlobalPose(PxTransform(PxVec3(5, 3, 0)));
    ASSERT_TRUE(scene->raycast(PxVec3(5, 10, 0), PxVec3(0, -1, 0), 100.0f, hit));
    EXPECT_NEAR(hit.distance, 6.5f, 1e-4f);
    EXPECT_FALSE(scene->raycast(PxVec3(5, 10, 0), PxVec3(0, -1, 0), 6.0f, hit));
}

// Queries place the bodies only when one may have moved since the last query: each of a step, a
// teleport, a shape moved on its actor and an actor added after a query is seen by the next one.
TEST_F(PhysicsKit, AQuerySeesEveryMoveSinceTheLastQuery)
{
    Ground();
    PxRigidDynamic* body = Box(PxVec3(5, 3, 0));
    const auto down = [&](float x)
    {
        PxRaycastHit hit;
        return scene->raycast(PxVec3(x, 10, 0), PxVec3(0, -1, 0), 100.0f, hit) ? hit.distance : -1.0f;
    };
    EXPECT_NEAR(down(5), 6.5f, 1e-4f);
    Step(10);
    const float top = body->getGlobalPose().p.y + 0.5f;
    EXPECT_LT(top, 3.4f);
    EXPECT_NEAR(down(5), 10.0f - top, 1e-4f);
    // Far enough that the box's old bounds do not reach the ray.
    body->setGlobalPose(PxTransform(PxVec3(-5, 2, 0)));
    EXPECT_NEAR(down(-5), 7.5f, 1e-4f);
    EXPECT_NEAR(down(5), 10.0f, 1e-4f);
    EXPECT_NEAR(down(-5), 7.5f, 1e-4f);
    FirstShape(body)->setLocalPose(PxTransform(PxVec3(3, 1, 0)));
    EXPECT_NEAR(down(-2), 6.5f, 1e-4f);
    EXPECT_NEAR(down(-5), 10.0f, 1e-4f);
    Box(PxVec3(5, 4, 0));
    EXPECT_NEAR(down(5), 5.5f, 1e-4f);
}

// A sphere that reaches a shape by a hair overlaps it and a sweep from there meets it at its start;
// one a hair short does neither: on a sphere, a capsule's side and end and a turned box of one
// actor away from the origin, and on a body placed after a step (whose broadphase box is looser
// than its shape). The queries skip the narrow phase for pairs whose own bounds are apart, which
// must never lose a shallow overlap.
TEST_F(PhysicsKit, AQuerySphereOverlapsAShapeItReachesByAHairAndNotOneItFallsShortOf)
{
    const PxVec3 at(30, 2, -20);
    PxRigidStatic* holder = physics->createRigidStatic(PxTransform(at));
    // Turned 30 degrees about z.
    const float halfAngle = 3.14159265f / 12.0f;
    const PxQuat turned(0, 0, std::sin(halfAngle), std::cos(halfAngle));
    PxShape* sphere = physics->createShape(PxGeometry::sphere(0.5f), *material);
    PxShape* capsule = physics->createShape(PxGeometry::capsule(0.3f, 0.5f), *material);
    capsule->setLocalPose(PxTransform(PxVec3(4, 0, 0)));
    PxShape* box = physics->createShape(PxGeometry::box(PxVec3(0.4f, 0.3f, 0.6f)), *material);
    box->setLocalPose(PxTransform(PxVec3(8, 0, 0), turned));
    holder->attachShape(*sphere);
    holder->attachShape(*capsule);
    holder->attachShape(*box);
    scene->addActor(*holder);
    PxRigidDynamic* body = Box(PxVec3(0, 5, 0));
    Step();
    const PxVec3 placed(-15, 7, 12);
    body->setGlobalPose(PxTransform(placed));
    struct Case
    {
        const char* what;
        PxShape* shape;
        PxVec3 surface, outward;
    };
    const float diagonal = std::sqrt(0.5f);
    const Case cases[] = {
        {"sphere", sphere, at + PxVec3(diagonal, diagonal, 0) * 0.5f, PxVec3(diagonal, diagonal, 0)},
        {"capsule side", capsule, at + PxVec3(4, 0.3f, 0), PxVec3(0, 1, 0)},
        {"capsule end", capsule, at + PxVec3(4.8f, 0, 0), PxVec3(1, 0, 0)},
        {"turned box top", box, at + PxVec3(8, 0, 0) + turned.rotate(PxVec3(0, 0.3f, 0)),
         turned.rotate(PxVec3(0, 1, 0))},
        {"placed body side", FirstShape(body), placed - PxVec3(0.5f, 0, 0), PxVec3(-1, 0, 0)},
    };
    struct Overlaps : PxHitCallback<PxOverlapHit>
    {
        bool processTouch(const PxOverlapHit& hit) override
        {
            shapes.push_back(hit.shape);
            return true;
        }
        std::vector<PxShape*> shapes;
    };
    struct Sweeps : PxHitCallback<PxSweepHit>
    {
        bool processTouch(const PxSweepHit& hit) override
        {
            hits.push_back(hit);
            return true;
        }
        std::vector<PxSweepHit> hits;
    };
    const float radius = 0.2f, hair = 0.002f;
    for (const Case& c : cases)
        for (const bool reaches : {true, false})
        {
            SCOPED_TRACE(testing::Message() << c.what << (reaches ? ", reaching" : ", short"));
            const PxTransform pose(c.surface + c.outward * (radius + (reaches ? -hair : hair)));
            Overlaps overlaps;
            scene->overlap(PxGeometry::sphere(radius), pose, overlaps, nullptr);
            EXPECT_EQ(overlaps.shapes, reaches ? std::vector<PxShape*>{c.shape} : std::vector<PxShape*>{});
            // Away from the shape: met only at the start.
            Sweeps sweeps;
            scene->sweep(PxGeometry::sphere(radius), pose, c.outward, 1.0f, sweeps, nullptr);
            ASSERT_EQ(sweeps.hits.size(), reaches ? 1u : 0u);
            if (reaches)
            {
                EXPECT_EQ(sweeps.hits[0].shape, c.shape);
                EXPECT_EQ(sweeps.hits[0].distance, 0.0f);
            }
        }
}

// A filter passes shapes through (here the box above the ground), the ray from inside a shape does
// not hit it, and the all-hits form lists each counted shape once, nearest first.
TEST_F(PhysicsKit, RaycastsPassThroughFilteredShapesAndListEveryHitNearestFirst)
{
    struct SkipActor : PxQueryFilterCallback
    {
        const PxRigidActor* skipped = nullptr;
        bool accept(const PxShape&, const PxRigidActor& actor) override { return &actor != skipped; }
    };
    PxRigidStatic* ground = Ground();
    PxRigidDynamic* body = Box(PxVec3(0, 3, 0));
    SkipActor filter;
    filter.skipped = body;
    PxRaycastHit hit;
    ASSERT_TRUE(scene->raycast(PxVec3(0, 10, 0), PxVec3(0, -1, 0), 100.0f, hit));
    EXPECT_EQ(hit.actor, body);
    ASSERT_TRUE(scene->raycast(PxVec3(0, 10, 0), PxVec3(0, -1, 0), 100.0f, hit, &filter));
    EXPECT_EQ(hit.actor, ground);
    EXPECT_NEAR(hit.distance, 10.0f, 1e-4f);
    // From the box's centre the ray leaves the box and meets the ground.
    ASSERT_TRUE(scene->raycast(PxVec3(0, 3, 0), PxVec3(0, -1, 0), 100.0f, hit));
    EXPECT_EQ(hit.actor, ground);

    std::vector<PxRaycastHit> hits;
    ASSERT_EQ(scene->raycastAll(PxVec3(0, 10, 0), PxVec3(0, -1, 0), 100.0f, hits), 2u);
    EXPECT_EQ(hits[0].actor, body);
    EXPECT_NEAR(hits[0].distance, 6.5f, 1e-4f);
    EXPECT_EQ(hits[1].actor, ground);
    EXPECT_NEAR(hits[1].distance, 10.0f, 1e-4f);
    EXPECT_EQ(scene->raycastAll(PxVec3(0, 10, 0), PxVec3(0, -1, 0), 100.0f, hits, &filter), 1u);
    EXPECT_EQ(scene->raycastAll(PxVec3(0, 10, 0), PxVec3(0, 1, 0), 100.0f, hits), 0u);
}

// Impulses and velocity changes reach the velocity at the next step, accelerations act as forces
// times the mass; a kinematic body takes none.
TEST_F(PhysicsKit, ForceModesChangeTheVelocityByTheirClosedForms)
{
    PxRigidDynamic* body = Box(PxVec3(0, 100, 0));
    PxRigidBodyExt::setMassAndUpdateInertia(*body, 2.0f);
    body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    struct Case
    {
        PxForceMode::Enum mode;
        float expected; // velocity along x after one step of a push of 4
    } cases[] = {{PxForceMode::eFORCE, 4.0f / 2.0f * kDt},
                 {PxForceMode::eIMPULSE, 4.0f / 2.0f},
                 {PxForceMode::eVELOCITY_CHANGE, 4.0f},
                 {PxForceMode::eACCELERATION, 4.0f * kDt}};
    for (const Case& c : cases)
    {
        body->setLinearVelocity(PxVec3(0, 0, 0));
        body->addForce(PxVec3(4, 0, 0), c.mode);
        Step(1);
        EXPECT_NEAR(body->getLinearVelocity().x, c.expected, 1e-5f) << int(c.mode);
        // Consumed by the step.
        Step(1);
        EXPECT_NEAR(body->getLinearVelocity().x, c.expected, 1e-5f) << int(c.mode);
    }
    body->setLinearVelocity(PxVec3(0, 0, 0));
    body->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    body->addForce(PxVec3(4, 0, 0), PxForceMode::eIMPULSE);
    body->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, false);
    Step(1);
    EXPECT_EQ(body->getLinearVelocity().x, 0.0f);
}

// A unit box of mass 1 has inertia 1/6 about each axis: a torque of 1 turns it at 6 dt after a step,
// an angular impulse of 1 at 6, a velocity change and an acceleration by themselves (times dt);
// about an axis of zero inertia nothing turns it.
TEST_F(PhysicsKit, TorqueModesChangeTheAngularVelocityThroughTheInertia)
{
    PxRigidDynamic* body = Box(PxVec3(0, 100, 0));
    body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    body->setAngularDamping(0.0f);
    struct Case
    {
        PxForceMode::Enum mode;
        float expected;
    } cases[] = {{PxForceMode::eFORCE, 6.0f * kDt},
                 {PxForceMode::eIMPULSE, 6.0f},
                 {PxForceMode::eVELOCITY_CHANGE, 1.0f},
                 {PxForceMode::eACCELERATION, kDt}};
    for (const Case& c : cases)
    {
        body->setAngularVelocity(PxVec3(0, 0, 0));
        body->addTorque(PxVec3(0, 1, 0), c.mode);
        Step(1);
        EXPECT_NEAR(body->getAngularVelocity().y, c.expected, 1e-4f) << int(c.mode);
        EXPECT_NEAR(body->getAngularVelocity().x, 0.0f, 1e-5f) << int(c.mode);
    }
    body->setAngularVelocity(PxVec3(0, 0, 0));
    body->setMassSpaceInertiaTensor(PxVec3(1.0f / 6.0f, 0.0f, 1.0f / 6.0f));
    body->addTorque(PxVec3(0, 1, 0), PxForceMode::eVELOCITY_CHANGE);
    body->addTorque(PxVec3(0, 1, 0), PxForceMode::eIMPULSE);
    Step(1);
    EXPECT_EQ(body->getAngularVelocity().y, 0.0f);
}

TEST_F(PhysicsKit, ATriggerReportsFoundAndLostOnceAndDoesNotStopTheBody)
{
    PxRigidStatic* zone = physics->createRigidStatic(PxTransform(PxVec3(0, 5, 0)));
    PxShape* zoneShape =
        physics->createShape(PxGeometry::box(PxVec3(2, 1, 2)), *material, true, PxShapeFlag::eTRIGGER_SHAPE);
    zone->attachShape(*zoneShape);
    scene->addActor(*zone);
    PxRigidDynamic* ball = physics->createRigidDynamic(PxTransform(PxVec3(0, 8, 0)));
    PxShape* ballShape = physics->createShape(PxGeometry::sphere(0.25f), *material);
    ball->attachShape(*ballShape);
    scene->addActor(*ball);
    Step(60); // falls 17 m: through the zone and out below it
    ASSERT_EQ(events.triggers.size(), 2u);
    EXPECT_EQ(events.triggers[0].status, PxPairFlag::eNOTIFY_TOUCH_FOUND);
    EXPECT_EQ(events.triggers[1].status, PxPairFlag::eNOTIFY_TOUCH_LOST);
    for (const PxTriggerPair& pair : events.triggers)
    {
        EXPECT_EQ(pair.triggerShape, zoneShape);
        EXPECT_EQ(pair.otherShape, ballShape);
        EXPECT_EQ(pair.triggerActor, zone);
        EXPECT_EQ(pair.otherActor, ball);
    }
    EXPECT_TRUE(events.contacts.empty());
    EXPECT_LT(ball->getGlobalPose().p.y, 3.0f);
}

TEST_F(PhysicsKit, ContactsReportFoundPersistsAndLostWithPointsAndRemovedFlags)
{
    PxRigidStatic* ground = Ground();
    PxRigidDynamic* body = Box(PxVec3(0, 0.75f, 0));
    Step(30);
    ASSERT_FALSE(events.contacts.empty());
    EXPECT_EQ(events.contacts[0].events, PxPairFlag::eNOTIFY_TOUCH_FOUND);
    int found = 0, persists = 0;
    for (const Events::Contact& c : events.contacts)
    {
        found += c.events == PxPairFlag::eNOTIFY_TOUCH_FOUND;
        persists += c.events == PxPairFlag::eNOTIFY_TOUCH_PERSISTS;
    }
    EXPECT_EQ(found, 1);
    EXPECT_GT(persists, 5);
    const Events::Contact& last = events.contacts.back();
    ASSERT_GE(last.points.size(), 4u);
    const PxVec3 towardsFirst =
        last.shapes[0]->getActor()->getGlobalPose().p - last.shapes[1]->getActor()->getGlobalPose().p;
    float impulse = 0.0f;
    for (const PxContactPairPoint& point : last.points)
    {
        EXPECT_NEAR(std::fabs(point.normal.y), 1.0f, 1e-4f);
        EXPECT_GT(point.normal.dot(towardsFirst), 0.0f);
        EXPECT_LT(std::fabs(point.separation), 0.02f);
        EXPECT_NEAR(point.position.y, 0.0f, 0.02f);
        impulse += point.impulse.magnitude();
    }
    EXPECT_NEAR(impulse, 1.0f * kG * kDt, 0.05f); // the resting box's weight over one step

    events.contacts.clear();
    PxShape* groundShape = FirstShape(ground);
    scene->removeActor(*body);
    Step();
    ExpectOneLostTouchOfARemovedBody(groundShape);
    body->release();
}

TEST_F(PhysicsKit, AReportWaitingForTheStepIsMarkedWhenItsActorLeavesAfterItsShape)
{
    // Regression: a body whose shape was detached before the body left the scene (a body destroyed
    // from a contact callback) left a lost-touch report naming the freed actor without the removed
    // flag, and the report's reader followed it.
    PxRigidStatic* ground = Ground();
    PxRigidDynamic* body = Box(PxVec3(0, 0.75f, 0));
    Step(30);
    ASSERT_FALSE(events.contacts.empty());
    events.contacts.clear();
    PxShape* groundShape = FirstShape(ground);
    PxShape* bodyShape = FirstShape(body);
    body->detachShape(*bodyShape);
    scene->removeActor(*body);
    Step();
    ExpectOneLostTouchOfARemovedBody(groundShape);
    body->release();
    bodyShape->release();
}

TEST_F(PhysicsKit, RewritingFilterDataFiltersThePairsAgain)
{
    Ground();
    PxRigidDynamic* body = Box(PxVec3(0, 0.5f, 0));
    Step(20);
    EXPECT_NEAR(body->getGlobalPose().p.y, 0.5f, 0.01f);
    PxShape* shape = FirstShape(body);
    PxFilterData data = shape->getSimulationFilterData();
    data.word0 |= 0x80000000u;
    shape->setSimulationFilterData(data);
    body->wakeUp();
    Step(30);
    EXPECT_LT(body->getGlobalPose().p.y, -1.0f); // the ground no longer holds it: 1.8 m of free fall
}

TEST_F(PhysicsKit, RefusedSettingsKeepTheOldValueAndReachTheErrorCallback)
{
    PxRigidDynamic* body = Box(PxVec3(0, 1, 0));
    body->setLinearDamping(0.5f);
    body->setAngularDamping(0.25f);
    body->setSleepThreshold(0.1f);
    body->setMaxAngularVelocity(9.0f);
    body->setMaxDepenetrationVelocity(3.0f);
    for (float bad : {-1.0f, NAN, INFINITY})
    {
        SCOPED_TRACE(bad);
        errors.codes.clear();
        body->setLinearDamping(bad);
        body->setAngularDamping(bad);
        body->setSleepThreshold(bad);
        body->setMaxAngularVelocity(bad);
        body->setMaxDepenetrationVelocity(bad);
        body->setMassSpaceInertiaTensor(PxVec3(1, bad, 1));
        EXPECT_EQ(errors.codes, std::vector<PxErrorCode>(6, PxErrorCode::eINVALID_PARAMETER));
        EXPECT_EQ(body->getLinearDamping(), 0.5f);
        EXPECT_EQ(body->getAngularDamping(), 0.25f);
        EXPECT_EQ(body->getSleepThreshold(), 0.1f);
        EXPECT_EQ(body->getMaxAngularVelocity(), 9.0f);
        EXPECT_EQ(body->getMaxDepenetrationVelocity(), 3.0f);
        EXPECT_TRUE(body->getMassSpaceInertiaTensor().isFinite());
    }
    errors.codes.clear();
    EXPECT_EQ(PxCreateBasePhysics(0x03020000, *foundation, PxTolerancesScale()), nullptr);
    EXPECT_EQ(errors.codes, std::vector<PxErrorCode>{PxErrorCode::eINVALID_PARAMETER});
}

// Queries run from several threads at once (particle jobs cast while scripts do): the first of
// them puts the moved boxes where they now stand, and each ray finds its box or the ground.
TEST_F(PhysicsKit, RaysFromSeveralThreadsAtOnceEachFindTheirShape)
{
    Ground();
    const int kBoxes = 8;
    std::vector<PxRigidDynamic*> boxes;
    for (int i = 0; i < kBoxes; ++i)
        boxes.push_back(Box(PxVec3(float(i) * 2.0f, 0.5f, 0)));
    Step();
    for (int i = 0; i < kBoxes; ++i)
        boxes[i]->setGlobalPose(PxTransform(PxVec3(float(i) * 2.0f, float(i % 3) + 2.0f, 0)));
    std::atomic<int> wrong{0};
    const auto cast = [&](int seed)
    {
        for (int n = 0; n < 2000; ++n)
        {
            const int column = (n + seed) % (2 * kBoxes); // even: a box, odd: the ground between two
            const float x = float(column);
            PxRaycastHit hit;
            const bool found = scene->raycast(PxVec3(x, 10, 0), PxVec3(0, -1, 0), 20.0f, hit);
            const float top = column % 2 == 0 ? float((column / 2) % 3) + 2.5f : 0.0f;
            if (!found || std::fabs(hit.position.y - top) > 1e-3f)
                wrong.fetch_add(1, std::memory_order_relaxed);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        try
        {
            threads.emplace_back(cast, t * 5);
        }
        catch (const std::system_error&)
        {
            break; // a machine that starts fewer threads still races those it has
        }
    }
    cast(3);
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_FALSE(threads.empty());
    EXPECT_EQ(wrong.load(), 0);
}
} // namespace pxtests
