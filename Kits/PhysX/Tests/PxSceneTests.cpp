// The physics kit against closed forms: free fall, resting and sleeping, friction and restitution
// with their combine modes and the bounce threshold, kinematic targets, locked inertia axes,
// raycasts, triggers, contact reports, the filter shader with re-filtering, and refused settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Kits/PhysX/PxPhysicsAPI.h"
#include "Tests/Support/AddressSpaceCeiling.h"

using namespace physx;

namespace
{
struct Allocator : PxAllocatorCallback
{
    void* allocate(size_t size, const char*, const char*, int) override
    {
        return aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* ptr) override { free(ptr); }
};

struct Errors : PxErrorCallback
{
    void reportError(PxErrorCode code, const char* message, const char*, int) override
    {
        codes.push_back(code);
        messages.push_back(message);
    }
    std::vector<PxErrorCode> codes;
    std::vector<std::string> messages;
};

// Runs each task at once on the submitting thread.
struct InlineDispatcher : PxCpuDispatcher
{
    void submitTask(PxBaseTask& task) override
    {
        ++submitted;
        task.run();
        task.release();
    }
    uint32_t getWorkerCount() const override { return 0; }
    int submitted = 0;
};

struct Completion : PxLightCpuTask
{
    void run() override { finished = true; }
    const char* getName() const override { return "Completion"; }
    bool finished = false;
};

// Word0 bit 31 marks a shape that collides with nothing; every other pair solves and reports.
PxFilterFlags TestShader(PxFilterObjectAttributes a0, PxFilterData d0, PxFilterObjectAttributes a1, PxFilterData d1,
                         PxPairFlags& flags, const void*, uint32_t)
{
    if ((d0.word0 | d1.word0) & 0x80000000u)
        return PxFilterFlag::eSUPPRESS;
    if ((a0 | a1) & PxFilterObjectFlag_eTRIGGER)
        flags = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST | PxPairFlag::eDETECT_DISCRETE_CONTACT;
    else
        flags = PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT | PxPairFlag::eNOTIFY_TOUCH_FOUND |
                PxPairFlag::eNOTIFY_TOUCH_PERSISTS | PxPairFlag::eNOTIFY_TOUCH_LOST |
                PxPairFlag::eNOTIFY_CONTACT_POINTS;
    return PxFilterFlag::eDEFAULT;
}

struct Events : PxSimulationEventCallback
{
    struct Contact
    {
        PxShape* shapes[2];
        uint16_t events, flags, headerFlags;
        std::vector<PxContactPairPoint> points;
    };
    void onTrigger(PxTriggerPair* pairs, uint32_t count) override
    {
        triggers.insert(triggers.end(), pairs, pairs + count);
    }
    void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, uint32_t count) override
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            Contact c{{pairs[i].shapes[0], pairs[i].shapes[1]}, pairs[i].events, pairs[i].flags, header.flags, {}};
            c.points.resize(pairs[i].contactCount);
            pairs[i].extractContacts(c.points.data(), uint32_t(c.points.size()));
            contacts.push_back(std::move(c));
        }
    }
    void onConstraintBreak(PxConstraintInfo* constraints, uint32_t count) override
    {
        broken.insert(broken.end(), constraints, constraints + count);
    }
    std::vector<PxTriggerPair> triggers;
    std::vector<Contact> contacts;
    std::vector<PxConstraintInfo> broken;
};

constexpr float kDt = 0.02f;
constexpr float kG = 9.81f;

class PhysicsKit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
        ASSERT_NE(foundation, nullptr);
        physics = PxCreateBasePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
        ASSERT_NE(physics, nullptr);
        material = physics->createMaterial(0.6f, 0.6f, 0.0f);
        PxSceneDesc desc;
        desc.gravity = PxVec3(0, -kG, 0);
        desc.filterShader = TestShader;
        desc.cpuDispatcher = &dispatcher;
        desc.simulationEventCallback = &events;
        scene = physics->createScene(desc);
        ASSERT_NE(scene, nullptr);
    }
    void TearDown() override
    {
        // The scene only takes its actors out; the actors (and the shapes they own) are the caller's
        // to release.
        if (scene != nullptr)
        {
            const uint16_t all = PxActorTypeFlag::eRIGID_STATIC | PxActorTypeFlag::eRIGID_DYNAMIC;
            std::vector<PxRigidActor*> actors(scene->getNbActors(all));
            scene->getActors(all, actors.data(), uint32_t(actors.size()));
            for (PxRigidActor* actor : actors)
                actor->release();
            scene->release();
            scene = nullptr;
        }
        if (physics != nullptr)
            physics->release();
        if (foundation != nullptr)
            foundation->release();
    }

    void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            Completion completion;
            completion.setContinuation(*scene->getTaskManager(), nullptr);
            ASSERT_TRUE(scene->simulate(kDt, &completion));
            completion.removeReference();
            ASSERT_TRUE(completion.finished);
            ASSERT_TRUE(scene->fetchResults(true));
        }
    }

    PxRigidStatic* Ground(PxMaterial* groundMaterial = nullptr)
    {
        PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(0, -0.5f, 0)));
        PxShape* shape =
            physics->createShape(PxGeometry::box(PxVec3(20, 0.5f, 20)), groundMaterial ? *groundMaterial : *material);
        ground->attachShape(*shape);
        scene->addActor(*ground);
        return ground;
    }

    PxRigidDynamic* Box(const PxVec3& position, float half = 0.5f, PxMaterial* boxMaterial = nullptr,
                        const PxQuat& rotation = PxQuat())
    {
        PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(position, rotation));
        PxShape* shape =
            physics->createShape(PxGeometry::box(PxVec3(half, half, half)), boxMaterial ? *boxMaterial : *material);
        body->attachShape(*shape);
        PxRigidBodyExt::setMassAndUpdateInertia(*body, 1.0f);
        scene->addActor(*body);
        return body;
    }

    PxShape* FirstShape(PxRigidActor* actor)
    {
        PxShape* shape = nullptr;
        actor->getShapes(&shape, 1);
        return shape;
    }

    // The step reported one lost touch with the ground, its body's side marked removed.
    void ExpectOneLostTouchOfARemovedBody(const PxShape* groundShape)
    {
        ASSERT_EQ(events.contacts.size(), 1u);
        EXPECT_EQ(events.contacts[0].events, PxPairFlag::eNOTIFY_TOUCH_LOST);
        const bool bodyFirst = events.contacts[0].shapes[0] != groundShape;
        EXPECT_EQ(events.contacts[0].flags,
                  bodyFirst ? PxContactPairFlag::eREMOVED_SHAPE_0 : PxContactPairFlag::eREMOVED_SHAPE_1);
        EXPECT_EQ(events.contacts[0].headerFlags,
                  bodyFirst ? PxContactPairHeaderFlag::eREMOVED_ACTOR_0 : PxContactPairHeaderFlag::eREMOVED_ACTOR_1);
    }

    Allocator allocator;
    Errors errors;
    InlineDispatcher dispatcher;
    Events events;
    PxFoundation* foundation = nullptr;
    PxPhysics* physics = nullptr;
    PxMaterial* material = nullptr;
    PxScene* scene = nullptr;
};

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
// ---- meshes

struct ByteStream : PxOutputStream, PxInputStream
{
    uint32_t write(const void* source, uint32_t count) override
    {
        const uint8_t* p = static_cast<const uint8_t*>(source);
        bytes.insert(bytes.end(), p, p + count);
        return count;
    }
    uint32_t read(void* destination, uint32_t count) override
    {
        count = std::min<uint32_t>(count, uint32_t(bytes.size() - position));
        std::memcpy(destination, bytes.data() + position, count);
        position += count;
        return count;
    }
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

// A 10 x 10 floor at y = 0 in two front-up triangles, with a degenerate triangle between them
// (dropped by the cooking, so the second kept triangle was number 2 before cooking).
struct Floor
{
    PxVec3 points[4] = {PxVec3(-5, 0, -5), PxVec3(-5, 0, 5), PxVec3(5, 0, 5), PxVec3(5, 0, -5)};
    uint16_t triangles[9] = {0, 1, 2, 0, 0, 1, 0, 2, 3};
    PxTriangleMeshDesc Desc() const
    {
        PxTriangleMeshDesc desc;
        desc.points = {4, sizeof(PxVec3), points};
        desc.triangles = {3, 6, triangles};
        desc.flags = PxMeshFlag::e16_BIT_INDICES;
        return desc;
    }
};

TEST_F(PhysicsKit, ATriangleMeshIsHitFromItsFrontWithTheTriangleAndItsBarycentricCoordinates)
{
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(PxTolerancesScale()));
    ASSERT_NE(cooking, nullptr);
    Floor floor;
    ByteStream cooked;
    ASSERT_TRUE(cooking->cookTriangleMesh(floor.Desc(), cooked));
    PxTriangleMesh* mesh = physics->createTriangleMesh(cooked);
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getNbTriangles(), 2u);
    EXPECT_EQ(mesh->getTrianglesRemap()[1], 2u);
    PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(0, 1, 0)));
    // Scaled by 2 across x: the floor spans x in [-10, 10].
    PxShape* shape =
        physics->createShape(PxGeometry::triangles(mesh, PxMeshScale(PxVec3(2, 1, 1), PxQuat())), *material);
    ground->attachShape(*shape);
    scene->addActor(*ground);
    mesh->release(); // the shape holds it
    EXPECT_EQ(PxPhysics::getLiveMeshCount(), 1u);

    PxRaycastHit hit;
    ASSERT_TRUE(scene->raycast(PxVec3(8, 5, -2), PxVec3(0, -1, 0), 10, hit));
    EXPECT_EQ(hit.shape, shape);
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-5f);
    // Triangle (0, 2, 3) scaled: p0 (-10, -5), p2 (10, 5), p3 (10, -5); (8, -2) = 0.1 p0 + 0.3 p2 + 0.6 p3.
    EXPECT_EQ(hit.faceIndex, 1u);
    EXPECT_NEAR(hit.u, 0.3f, 1e-4f);
    EXPECT_NEAR(hit.v, 0.6f, 1e-4f);
    ASSERT_TRUE(scene->raycast(PxVec3(-8, 5, 2), PxVec3(0, -1, 0), 10, hit));
    EXPECT_EQ(hit.faceIndex, 0u);
    // From below only with both sides asked for; a box is never given a face.
    EXPECT_FALSE(scene->raycast(PxVec3(0, -3, 1), PxVec3(0, 1, 0), 10, hit));
    ASSERT_TRUE(scene->raycast(PxVec3(0, -3, 1), PxVec3(0, 1, 0), 10, hit, nullptr,
                               PxHitFlag::eDEFAULT | PxHitFlag::eMESH_BOTH_SIDES));
    EXPECT_NEAR(hit.normal.y, -1.0f, 1e-5f);
    PxRigidDynamic* box = Box(PxVec3(0, 3, 0));
    ASSERT_TRUE(scene->raycast(PxVec3(0, 5, 0), PxVec3(0, -1, 0), 10, hit));
    EXPECT_EQ(hit.actor, box);
    EXPECT_EQ(hit.faceIndex, 0xFFFFFFFFu);

    // The box lands on the mesh and rests on it.
    Step(150);
    EXPECT_NEAR(box->getGlobalPose().p.y, 1.5f, 0.02f);
    ground->release();
    EXPECT_EQ(PxPhysics::getLiveMeshCount(), 0u);
    cooking->release();
}

TEST_F(PhysicsKit, AConvexHullFallsWithTheMassPropertiesOfItsSolid)
{
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(PxTolerancesScale()));
    // A unit cube's corners and an inner point, which the hull leaves out.
    std::vector<PxVec3> points = {PxVec3(0, 0, 0)};
    for (int i = 0; i < 8; ++i)
        points.push_back(PxVec3(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f));
    PxConvexMeshDesc desc;
    desc.points = {uint32_t(points.size()), sizeof(PxVec3), points.data()};
    desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
    ByteStream cooked;
    ASSERT_TRUE(cooking->cookConvexMesh(desc, cooked));
    PxConvexMesh* hull = physics->createConvexMesh(cooked);
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->getNbVertices(), 8u);
    // Flat points have no hull.
    const PxVec3 flat[4] = {PxVec3(0, 0, 0), PxVec3(1, 0, 0), PxVec3(0, 0, 1), PxVec3(1, 0, 1)};
    desc.points = {4, sizeof(PxVec3), flat};
    ByteStream none;
    EXPECT_FALSE(cooking->cookConvexMesh(desc, none));

    Ground();
    PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PxVec3(0, 2, 0)));
    // Scaled to 2 x 1 x 1: inertia per unit mass (1 + 1, 4 + 1, 4 + 1) / 12 for mass 2.
    body->attachShape(
        *physics->createShape(PxGeometry::convex(hull, PxMeshScale(PxVec3(2, 1, 1), PxQuat())), *material));
    hull->release();
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*body, 2.0f));
    const PxVec3 inertia = body->getMassSpaceInertiaTensor();
    const float sorted[3] = {std::min({inertia.x, inertia.y, inertia.z}), inertia.x + inertia.y + inertia.z,
                             std::max({inertia.x, inertia.y, inertia.z})};
    EXPECT_NEAR(sorted[0], 2.0f * 2.0f / 12.0f, 1e-4f);
    EXPECT_NEAR(sorted[2], 2.0f * 5.0f / 12.0f, 1e-4f);
    EXPECT_NEAR(sorted[1], 2.0f * 12.0f / 12.0f, 1e-3f);
    EXPECT_NEAR(body->getCMassLocalPose().p.magnitude(), 0.0f, 1e-5f);
    scene->addActor(*body);
    Step(150);
    EXPECT_NEAR(body->getGlobalPose().p.y, 0.5f, 0.02f);
    body->release();
    EXPECT_EQ(PxPhysics::getLiveMeshCount(), 0u);
    cooking->release();
}

// A hull of more vertices than the limit was refused, so a detailed mesh got no convex shape. It is
// reduced to the limit, keeping input points that are extreme (those along each axis among them),
// and a ball of 2,000 points still rests on the ground at its radius.
TEST_F(PhysicsKit, AHullOverTheVertexLimitIsReducedToItsExtremePoints)
{
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(PxTolerancesScale()));
    // 2,000 points spread over a sphere of radius 0.5, turned so that no point lies on an axis.
    std::vector<PxVec3> points;
    for (int k = 0; k < 2000; ++k)
    {
        const float y = 1.0f - 2.0f * (float(k) + 0.5f) / 2000.0f, ring = std::sqrt(1.0f - y * y);
        const float longitude = 2.3999632f * float(k) + 0.3f;
        points.push_back(PxVec3(ring * std::cos(longitude), y, ring * std::sin(longitude)) * 0.5f);
    }
    for (const uint16_t limit : {uint16_t(256), uint16_t(32)})
    {
        PxConvexMeshDesc desc;
        desc.points = {uint32_t(points.size()), sizeof(PxVec3), points.data()};
        desc.flags = PxConvexFlag::eCOMPUTE_CONVEX;
        desc.vertexLimit = limit;
        ByteStream cooked;
        ASSERT_TRUE(cooking->cookConvexMesh(desc, cooked)) << limit;
        PxConvexMesh* hull = physics->createConvexMesh(cooked);
        ASSERT_NE(hull, nullptr);
        EXPECT_LE(hull->getNbVertices(), limit);
        EXPECT_GT(hull->getNbVertices(), limit * 3u / 4u);
        const PxVec3* begin = hull->getVertices();
        const PxVec3* end = begin + hull->getNbVertices();
        // The hull's integer arithmetic moves a point by a little (here under 3e-4).
        const auto near = [](const PxVec3& a, const PxVec3& b) { return (a - b).magnitude() < 1e-3f; };
        for (const PxVec3* v = begin; v != end; ++v)
            EXPECT_TRUE(std::any_of(points.begin(), points.end(), [&](const PxVec3& p) { return near(p, *v); }));
        for (int axis = 0; axis < 6; ++axis)
        {
            const float sign = axis % 2 == 0 ? 1.0f : -1.0f;
            const auto extreme = std::max_element(points.begin(), points.end(),
                                                  [&](const PxVec3& a, const PxVec3& b)
                                                  { return sign * (&a.x)[axis / 2] < sign * (&b.x)[axis / 2]; });
            EXPECT_TRUE(std::any_of(begin, end, [&](const PxVec3& v) { return near(v, *extreme); })) << axis;
        }
        if (limit == 256)
        {
            Ground();
            PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PxVec3(0, 2, 0)));
            body->attachShape(*physics->createShape(PxGeometry::convex(hull, PxMeshScale()), *material));
            ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*body, 1.0f));
            scene->addActor(*body);
            // The kept points stand all round: the solid's centre is the ball's.
            EXPECT_LT(body->getCMassLocalPose().p.magnitude(), 1e-3f);
            Step(150);
            EXPECT_NEAR(body->getGlobalPose().p.y, 0.5f, 0.02f);
            body->release();
        }
        hull->release();
    }
    EXPECT_EQ(PxPhysics::getLiveMeshCount(), 0u);
    cooking->release();
}

TEST_F(PhysicsKit, CookedDataThatLiesAboutItsCountsOrIndicesMakesNoMesh)
{
    PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams(PxTolerancesScale()));
    Floor floor;
    ByteStream cooked;
    ASSERT_TRUE(cooking->cookTriangleMesh(floor.Desc(), cooked));
    // Header words: magic, version, platform, vertex count, triangle count; then vertices,
    // triangles and remap.
    const size_t trianglesAt = 20 + 4 * 12;
    struct Case
    {
        const char* what;
        size_t offset; // of a word to change, or of the end for a cut
        uint32_t value;
        bool cut;
    };
    const Case cases[] = {
        {"a huge vertex count", 12, 0x7FFFFFFFu, false},
        {"a huge triangle count", 16, 0x55555555u, false},
        {"a triangle count past the words", 16, 0xFFFFFFFFu, false},
        {"an index past the vertices", trianglesAt + 4, 4, false},
        {"another magic word", 0, 0x12345678u, false},
        {"a stream cut in the remap", cooked.bytes.size() - 2, 0, true},
        {"a stream cut in the header", 10, 0, true},
    };
    for (const Case& c : cases)
    {
        ByteStream lying;
        lying.bytes = cooked.bytes;
        if (c.cut)
            lying.bytes.resize(c.offset);
        else
            std::memcpy(lying.bytes.data() + c.offset, &c.value, 4);
        const size_t before = errors.codes.size();
        EXPECT_EQ(physics->createTriangleMesh(lying), nullptr) << c.what;
        EXPECT_EQ(errors.codes.size(), before + 1) << c.what;
    }
    // A triangle mesh's bytes are no convex mesh, nor an index out of range a triangle mesh.
    cooked.position = 0;
    EXPECT_EQ(physics->createConvexMesh(cooked), nullptr);
    const uint16_t outside[3] = {0, 1, 7};
    PxTriangleMeshDesc desc = floor.Desc();
    desc.triangles = {1, 6, outside};
    ByteStream refused;
    EXPECT_FALSE(cooking->cookTriangleMesh(desc, refused));
    EXPECT_TRUE(refused.bytes.empty());
    EXPECT_EQ(PxPhysics::getLiveMeshCount(), 0u);
    cooking->release();
}

// Heights of a field of rows x columns, row-major, from a function of (row, column).
template<class F>
std::vector<PxHeightFieldSample> FieldSamples(uint32_t rows, uint32_t columns, F height)
{
    std::vector<PxHeightFieldSample> samples(rows * columns);
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c)
            samples[r * columns + c].height = int16_t(height(r, c));
    return samples;
}

PxHeightFieldDesc FieldDesc(uint32_t rows, uint32_t columns, const std::vector<PxHeightFieldSample>& samples)
{
    PxHeightFieldDesc desc;
    desc.nbRows = rows;
    desc.nbColumns = columns;
    desc.samples.data = samples.data();
    desc.samples.stride = sizeof(PxHeightFieldSample);
    return desc;
}

// A field's samples were taken through vectors, so a grid whose blocks the heap refused (a terrain's
// 8193 x 8193 under an address-space limit) ended the program: the creation now fails and says so.
TEST_F(PhysicsKit, AHeightFieldWhoseSamplesCannotBeHadIsRefusedAndTheProgramGoesOn)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers end a process whose allocation they refuse";
#endif
    PxRegisterHeightFields(*physics);
    const uint32_t side = 8193;
    const std::vector<PxHeightFieldSample> samples = FieldSamples(side, side, [](uint32_t, uint32_t) { return 7; });
    const int outcome = RunUnderAddressSpaceCeiling(
        size_t(64) << 20,
        [&]
        {
            const size_t before = errors.codes.size();
            PxHeightField* field = physics->createHeightField(FieldDesc(side, side, samples));
            if (field != nullptr)
                return 1;
            if (errors.codes.size() != before + 1 || errors.codes.back() != PxErrorCode::eOUT_OF_MEMORY)
                return 2;
            if (PxPhysics::getLiveMeshCount() != 0)
                return 3;
            // A field that fits is still made.
            const std::vector<PxHeightFieldSample> small = FieldSamples(3, 3, [](uint32_t, uint32_t) { return 1; });
            PxHeightField* fits = physics->createHeightField(FieldDesc(3, 3, small));
            if (fits == nullptr)
                return 4;
            fits->release();
            return 0;
        });
    if (outcome == -1)
        GTEST_SKIP() << "no address-space ceiling here";
    EXPECT_EQ(0, outcome);
}

// Height fields exist once registered; a ray meets a sloped field at its height between the samples
// (rows along x, columns along z), a ball lands on a flat one and rests there, and the field lives
// while a shape holds it.
TEST_F(PhysicsKit, AHeightFieldIsMadeOnceRegisteredAndABallLandsOnIt)
{
    // y = 1 + 0.2 x over x, z in [0, 4].
    const std::vector<PxHeightFieldSample> slope =
        FieldSamples(5, 5, [](uint32_t r, uint32_t) { return 100 + 20 * r; });
    const size_t before = errors.codes.size();
    EXPECT_EQ(physics->createHeightField(FieldDesc(5, 5, slope)), nullptr);
    EXPECT_EQ(errors.codes.size(), before + 1);
    PxRegisterHeightFields(*physics);
    struct Refused
    {
        const char* what;
        uint32_t rows, columns, stride;
        float thickness;
    };
    for (const Refused& c : {Refused{"one row", 1, 5, 4, -1.0f}, Refused{"a short stride", 5, 5, 2, -1.0f},
                             Refused{"rows and columns past any index", 0x10000, 0x10000, 4, -1.0f},
                             Refused{"a thickness that is no number", 5, 5, 4, NAN}})
    {
        PxHeightFieldDesc desc = FieldDesc(c.rows, c.columns, slope);
        desc.samples.stride = c.stride;
        desc.thickness = c.thickness;
        EXPECT_EQ(physics->createHeightField(desc), nullptr) << c.what;
    }
    PxHeightField* field = physics->createHeightField(FieldDesc(5, 5, slope));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->getSample(3, 1).height, 160);
    EXPECT_EQ(field->getMinHeight(), 100);
    EXPECT_EQ(field->getMaxHeight(), 180);
    PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
    PxShape* shape = physics->createShape(PxGeometry::heightFieldGeometry(field, 0.01f, 1.0f, 1.0f), *material);
    ASSERT_NE(shape, nullptr);
    ground->attachShape(*shape);
    scene->addActor(*ground);
    field->release(); // the shape holds it
    EXPECT_EQ(PxPhysics::getLiveMeshCount(), 1u);
    PxRaycastHit hit;
    ASSERT_TRUE(scene->raycast(PxVec3(2.5f, 10, 1.5f), PxVec3(0, -1, 0), 20, hit));
    EXPECT_EQ(hit.shape, shape);
    EXPECT_NEAR(hit.position.y, 1.5f, 1e-4f);
    EXPECT_NEAR(hit.normal.x, -0.2f / std::sqrt(1.04f), 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1.0f / std::sqrt(1.04f), 1e-4f);
    // Past the field's end the ray misses.
    EXPECT_FALSE(scene->raycast(PxVec3(4.5f, 10, 1.5f), PxVec3(0, -1, 0), 20, hit));

    // A flat field at height 2 under scales 2 (x) and 3 (z), placed at x = 10 on a compound actor.
    const std::vector<PxHeightFieldSample> flat = FieldSamples(3, 3, [](uint32_t, uint32_t) { return 200; });
    PxHeightField* flatField = physics->createHeightField(FieldDesc(3, 3, flat));
    ASSERT_NE(flatField, nullptr);
    PxRigidStatic* plateau = physics->createRigidStatic(PxTransform(PxVec3(10, 0, 0)));
    PxShape* plateauShape =
        physics->createShape(PxGeometry::heightFieldGeometry(flatField, 0.01f, 2.0f, 3.0f), *material);
    PxShape* post = physics->createShape(PxGeometry::box(PxVec3(0.1f, 0.1f, 0.1f)), *material);
    post->setLocalPose(PxTransform(PxVec3(-5, 0, 0)));
    plateau->attachShape(*plateauShape);
    plateau->attachShape(*post);
    scene->addActor(*plateau);
    flatField->release();
    PxRigidDynamic* ball = physics->createRigidDynamic(PxTransform(PxVec3(13, 5, 5)));
    ball->attachShape(*physics->createShape(PxGeometry::sphere(0.5f), *material));
    PxRigidBodyExt::setMassAndUpdateInertia(*ball, 1.0f);
    scene->addActor(*ball);
    ASSERT_TRUE(scene->raycast(PxVec3(11, 10, 1), PxVec3(0, -1, 0), 20, hit));
    EXPECT_EQ(hit.shape, plateauShape);
    EXPECT_NEAR(hit.position.y, 2.0f, 1e-4f);
    Step(150);
    const PxVec3 rest = ball->getGlobalPose().p;
    EXPECT_NEAR(rest.y, 2.5f, 0.02f);
    EXPECT_NEAR(rest.x, 13.0f, 0.01f);
    EXPECT_NEAR(rest.z, 5.0f, 0.01f);
    EXPECT_TRUE(ball->isSleeping());
    ground->release();
    plateau->release();
    EXPECT_EQ(PxPhysics::getLiveMeshCount(), 0u);
}

struct HitRecorder : PxUserControllerHitReport
{
    void onShapeHit(const PxControllerShapeHit& hit) override { shapes.push_back(hit.shape); }
    void onControllerHit(const PxControllersHit& hit) override { controllers.push_back(hit.other); }
    void onObstacleHit(const PxControllerObstacleHit&) override {}
    std::vector<PxShape*> shapes;
    std::vector<PxController*> controllers;
};

// Controllers walk each along its lane of the ground: into a wall (stopped short by the contact
// offset, sides and below reported), up a step lower than the step offset, against one higher,
// up a walkable slope and against a steep one. A second controller in the way is hit and reported.
TEST_F(PhysicsKit, ACharacterControllerSlidesAlongWallsClimbsStepsAndSlopesWithinItsLimits)
{
    PxShape* groundShape = FirstShape(Ground());
    auto wall = [&](const PxVec3& centre, const PxVec3& half, const PxQuat& rotation = PxQuat())
    {
        PxRigidStatic* actor = physics->createRigidStatic(PxTransform(centre, rotation));
        PxShape* shape = physics->createShape(PxGeometry::box(half), *material);
        actor->attachShape(*shape);
        scene->addActor(*actor);
        return shape;
    };
    PxShape* wallShape = wall(PxVec3(3.5f, 2, 0), PxVec3(0.5f, 2, 1));
    wall(PxVec3(2.5f, 0.1f, 4), PxVec3(0.5f, 0.1f, 1)); // a step 0.2 high from x = 2
    wall(PxVec3(2.5f, 0.3f, 8), PxVec3(0.5f, 0.3f, 1)); // one 0.6 high
    const float a30 = float(M_PI) / 6.0f, a60 = float(M_PI) / 3.0f;
    // Ramps through the ground's top at x = 1, rising towards +x.
    wall(PxVec3(1, 0, 12) + PxVec3(std::cos(a30), std::sin(a30), 0) * 5.0f, PxVec3(5, 0.01f, 1),
         PxQuat(0, 0, std::sin(a30 / 2), std::cos(a30 / 2)));
    wall(PxVec3(1, 0, 16) + PxVec3(std::cos(a60), std::sin(a60), 0) * 5.0f, PxVec3(5, 0.01f, 1),
         PxQuat(0, 0, std::sin(a60 / 2), std::cos(a60 / 2)));

    PxControllerManager* manager = PxCreateControllerManager(*scene);
    HitRecorder hits;
    PxCapsuleControllerDesc desc;
    desc.radius = 0.3f;
    desc.height = 1.4f;
    desc.contactOffset = 0.08f;
    desc.stepOffset = 0.3f;
    desc.slopeLimit = std::cos(45.0f * float(M_PI) / 180.0f);
    desc.material = material;
    desc.reportCallback = &hits;
    const double standing = 1.0 + 0.08;
    std::vector<PxController*> walkers;
    for (double z : {0.0, 4.0, 8.0, 12.0, 16.0})
    {
        desc.position = PxExtendedVec3(0, standing + 0.01, z);
        walkers.push_back(manager->createController(desc));
        ASSERT_NE(walkers.back(), nullptr);
    }
    EXPECT_EQ(manager->getNbControllers(), 5u);
    PxControllerFilters filters;
    std::vector<PxControllerCollisionFlags> last(walkers.size());
    for (int frame = 0; frame < 60; ++frame)
        for (size_t i = 0; i < walkers.size(); ++i)
            last[i] = walkers[i]->move(PxVec3(0.1f, -0.05f, 0), 0.001f, kDt, filters);

    const PxExtendedVec3 atWall = walkers[0]->getPosition();
    EXPECT_NEAR(atWall.x, 3.0 - 0.3 - 0.08, 0.01);
    EXPECT_NEAR(atWall.y, standing, 0.01);
    EXPECT_EQ(last[0], PxControllerCollisionFlag::eCOLLISION_SIDES | PxControllerCollisionFlag::eCOLLISION_DOWN);
    EXPECT_NE(std::find(hits.shapes.begin(), hits.shapes.end(), wallShape), hits.shapes.end());
    EXPECT_NE(std::find(hits.shapes.begin(), hits.shapes.end(), groundShape), hits.shapes.end());
    EXPECT_GT(walkers[1]->getPosition().x, 5.0);
    EXPECT_NEAR(walkers[1]->getPosition().y, standing, 0.01); // past the step, back on the ground
    EXPECT_NEAR(walkers[2]->getPosition().x, 2.0 - 0.3 - 0.08, 0.02);
    EXPECT_EQ(last[2] & PxControllerCollisionFlag::eCOLLISION_SIDES, PxControllerCollisionFlag::eCOLLISION_SIDES);
    // Up the 30 degree ramp: 6 units along x from where it starts, about 2.9 up.
    EXPECT_GT(walkers[3]->getPosition().y, standing + 2.5);
    EXPECT_EQ(last[3], PxControllerCollisionFlag::eCOLLISION_DOWN);
    EXPECT_LT(walkers[4]->getPosition().x, 1.0);
    EXPECT_LT(walkers[4]->getPosition().y, standing + 0.35);
    // The actor follows the capsule, and queries see it there.
    EXPECT_NEAR(walkers[0]->getActor()->getGlobalPose().p.x, float(atWall.x), 1e-4f);

    // A controller across the wall lane's way is hit (reported as a controller) and blocks.
    walkers[0]->setPosition(PxExtendedVec3(0, standing, 0));
    desc.position = PxExtendedVec3(1.5, standing, 0);
    PxController* blocker = manager->createController(desc);
    ASSERT_NE(blocker, nullptr);
    for (int frame = 0; frame < 20; ++frame)
        walkers[0]->move(PxVec3(0.1f, -0.05f, 0), 0.001f, kDt, filters);
    EXPECT_NEAR(walkers[0]->getPosition().x, 1.5 - 0.6 - 0.08, 0.02);
    ASSERT_FALSE(hits.controllers.empty());
    EXPECT_EQ(hits.controllers.back(), blocker);

    // Refused descriptions make nothing; the manager's release takes every controller's actor.
    desc.contactOffset = 0.0f;
    EXPECT_EQ(manager->createController(desc), nullptr);
    desc.contactOffset = 0.08f;
    desc.stepOffset = 3.0f;
    EXPECT_EQ(manager->createController(desc), nullptr);
    manager->release();
    EXPECT_EQ(scene->getNbActors(PxActorTypeFlag::eRIGID_DYNAMIC), 0u);
}
} // namespace
