// The material ramp game played by the player without a window for 300 fixed steps, against the
// same ramp and boxes built and stepped directly in a Bullet world of their own: each box's
// material must reach the kit as the friction that the bare world gives it, and the player's steps
// must move the boxes as the bare world's do.
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "Tests/SampleGameHeadless.h"
#include "Tests/Support/SampleGameRampWriter.h"

namespace
{
struct RampLane
{
    const char* name;
    float friction, z;
};
const RampLane kRampLanes[] = {
    {"Ice", 0.0F, -2.0F}, {"Wood", SampleGameRamp::kWoodFriction, 0.0F}, {"Rubber", 1.0F, 2.0F}};

// The game's scene in a bare Bullet world: the materials combine by minimum against the ramp's
// friction of 1, which is Bullet's own product of the two; the solver runs the body's position and
// velocity iterations (6 and 1) as one count.
struct BareRampWorld
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btBoxShape rampShape{btVector3(SampleGameRamp::kRampLength * 0.5f, 0.5f, 3.0f)};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    std::unique_ptr<btRigidBody> ramp;
    std::vector<std::unique_ptr<btRigidBody>> boxes;
    std::vector<btVector3> starts;

    BareRampWorld()
    {
        world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
        world.getSolverInfo().m_numIterations = 7;
        const float slope = SampleGameRamp::kSlopeDegrees * float(M_PI) / 180.0f;
        const btQuaternion turn(btVector3(0, 0, 1), slope);
        const btVector3 along(std::cos(slope), std::sin(slope), 0.0f);
        const btVector3 up(-std::sin(slope), std::cos(slope), 0.0f);
        btRigidBody::btRigidBodyConstructionInfo rampInfo(0.0f, nullptr, &rampShape);
        rampInfo.m_startWorldTransform = btTransform(turn, up * -0.5f);
        rampInfo.m_friction = 1.0f;
        ramp = std::make_unique<btRigidBody>(rampInfo);
        world.addRigidBody(ramp.get());
        btVector3 inertia;
        boxShape.calculateLocalInertia(1.0f, inertia);
        for (const RampLane& lane : kRampLanes)
        {
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &boxShape, inertia);
            info.m_startWorldTransform =
                btTransform(turn, along * SampleGameRamp::kStartAlongSlope + up * 0.5f + btVector3(0, 0, lane.z));
            info.m_friction = lane.friction;
            starts.push_back(info.m_startWorldTransform.getOrigin());
            boxes.push_back(std::make_unique<btRigidBody>(info));
            boxes.back()->setActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(boxes.back().get());
        }
    }
    ~BareRampWorld()
    {
        for (auto& box : boxes)
            world.removeRigidBody(box.get());
        world.removeRigidBody(ramp.get());
    }
};

class MaterialRampBullet : public SampleGameHeadless
{
};

TEST_F(MaterialRampBullet, BoxesOfThreeMaterialsEndWhereTheSameSceneSteppedInBulletPutsThem)
{
    std::filesystem::remove_all(m_Folder.PathOf("Game_Data"));
    std::string error;
    ASSERT_TRUE(SampleGameRamp::WriteMaterialRampGame(m_Folder.PathOf("Game_Data"), &error)) << error;
    const ProgramResult result = Run({"-frame-step", "0.02", "-quit-after-frames", "310"});
    ASSERT_FALSE(result.timedOut) << result.output;
    EXPECT_EQ(0, result.exitCode) << result.output << result.errors;
    const std::string& log = result.output;

    // The 300th fixed update sees the pose after 299 steps.
    BareRampWorld bare;
    for (int i = 0; i < 299; ++i)
        bare.world.stepSimulation(0.02f, 0, 0.02f);
    for (size_t i = 0; i < std::size(kRampLanes); ++i)
    {
        const RampLane& lane = kRampLanes[i];
        SCOPED_TRACE(lane.name);
        const std::string number = "(-?[0-9]+\\.[0-9]+)";
        const std::regex line(std::string(lane.name) + " step 300 at " + number + " " + number + " " + number + "\n");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(log, match, line)) << log;
        const btVector3 played(std::stof(match[1]), std::stof(match[2]), std::stof(match[3]));
        const btVector3 expected = bare.boxes[i]->getWorldTransform().getOrigin();
        // Within a quarter of a percent of the way the bare world's box went (a friction of 0.31 in
        // place of wood's 0.3 puts it 3 % short), and 2 cm for the one that stays.
        const float travelled = (expected - bare.starts[i]).length();
        const float tolerance = std::max(0.0025f * travelled, 0.02f);
        EXPECT_NEAR(played.x(), expected.x(), tolerance) << travelled << "\n" << log;
        EXPECT_NEAR(played.y(), expected.y(), tolerance) << travelled;
        EXPECT_NEAR(played.z(), expected.z(), tolerance) << travelled;
    }
}
} // namespace
