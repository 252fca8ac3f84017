// The physics kit's character controller: sliding along walls, climbing steps and slopes within its
// limits.
#include "Kits/PhysX/Tests/PhysicsKitTest.h"

namespace pxtests
{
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
// A round capsule met a kerb's top edge low on its hemisphere along a normal it could walk, and slid
// up the edge a little each move: a step offset of 0.1 climbed a kerb 0.2 high. A kerb taller than
// the offset stops the walker at its face; one within the offset is climbed, and ramps stay walkable
// with no step offset at all.
TEST_F(PhysicsKit, ACharacterControllerIsStoppedByAKerbTallerThanItsStepOffset)
{
    Ground();
    struct Case
    {
        float kerb, offset;
        bool climbs;
    };
    const Case cases[] = {{0.2f, 0.1f, false}, {0.25f, 0.2f, false}, {0.4f, 0.3f, false},
                          {0.2f, 0.3f, true},  {0.05f, 0.1f, true},  {0.15f, 0.2f, true}};
    PxControllerManager* manager = PxCreateControllerManager(*scene);
    PxCapsuleControllerDesc desc;
    desc.radius = 0.5f;
    desc.height = 1.0f;
    desc.contactOffset = 0.08f;
    desc.slopeLimit = std::cos(45.0f * float(M_PI) / 180.0f);
    desc.material = material;
    const double standing = 1.0 + 0.08;
    std::vector<PxController*> walkers;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const float z = 3.0f * float(i);
        PxRigidStatic* kerb = physics->createRigidStatic(PxTransform(PxVec3(4, cases[i].kerb / 2.0f, z)));
        kerb->attachShape(*physics->createShape(PxGeometry::box(PxVec3(2, cases[i].kerb / 2.0f, 1)), *material));
        scene->addActor(*kerb);
        desc.stepOffset = cases[i].offset;
        desc.position = PxExtendedVec3(0, standing + 0.01, z);
        walkers.push_back(manager->createController(desc));
        ASSERT_NE(walkers.back(), nullptr);
    }
    // A 30 degree ramp through the ground's top at x = 1 under a walker with no step offset.
    const float a30 = float(M_PI) / 6.0f, rampZ = 3.0f * float(std::size(cases));
    PxRigidStatic* ramp =
        physics->createRigidStatic(PxTransform(PxVec3(1, 0, rampZ) + PxVec3(std::cos(a30), std::sin(a30), 0) * 5.0f,
                                               PxQuat(0, 0, std::sin(a30 / 2), std::cos(a30 / 2))));
    ramp->attachShape(*physics->createShape(PxGeometry::box(PxVec3(5, 0.01f, 1)), *material));
    scene->addActor(*ramp);
    desc.stepOffset = 0.0f;
    desc.position = PxExtendedVec3(0, standing + 0.01, rampZ);
    PxController* rampWalker = manager->createController(desc);
    ASSERT_NE(rampWalker, nullptr);

    PxControllerFilters filters;
    // Walking pace: 4 cm a move, with a little gravity, for 4 m.
    for (int frame = 0; frame < 100; ++frame)
    {
        for (PxController* walker : walkers)
            walker->move(PxVec3(0.04f, -0.004f, 0), 0.001f, kDt, filters);
        rampWalker->move(PxVec3(0.04f, -0.004f, 0), 0.001f, kDt, filters);
    }
    for (size_t i = 0; i < walkers.size(); ++i)
    {
        const PxExtendedVec3 at = walkers[i]->getPosition();
        if (cases[i].climbs)
        {
            EXPECT_GT(at.x, 3.0) << "kerb " << cases[i].kerb << " offset " << cases[i].offset;
            EXPECT_NEAR(at.y, standing + cases[i].kerb, 0.01)
                << "kerb " << cases[i].kerb << " offset " << cases[i].offset;
        }
        else
        {
            // Held where its round foot, grown by the contact offset, meets the kerb's edge.
            const double reach = 0.58, below = reach - cases[i].kerb;
            EXPECT_NEAR(at.x, 2.0 - std::sqrt(reach * reach - below * below), 0.05)
                << "kerb " << cases[i].kerb << " offset " << cases[i].offset;
            EXPECT_NEAR(at.y, standing, 0.01) << "kerb " << cases[i].kerb << " offset " << cases[i].offset;
        }
    }
    EXPECT_GT(rampWalker->getPosition().y, standing + 1.0);
    manager->release();
}
} // namespace pxtests
