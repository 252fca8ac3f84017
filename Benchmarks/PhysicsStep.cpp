// 300 fixed steps of 3D physics over 1,000 unit boxes dropped from 2 m onto a ground box: the
// engine's bodies and box colliders in the physics manager's scene (the kit's step as engine jobs,
// the filter shader, contact and write-back of every awake body to its transform). Beside it the
// same boxes in a bare Bullet world stepped directly with the same values (mass 1, friction 0.6,
// no restitution, angular damping 0.05, seven solver iterations), the kit's cost floor. Both must
// rest the same boxes at the same places before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/BulletPeerWorld.h"
#include "Benchmarks/Comparisons.h"
#include "Benchmarks/FreshScenes.h"
#include "Benchmarks/PhysicsBoxGrid.h"
#include "Benchmarks/PhysicsEngine.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
const int kSteps = 300;
const float kDropHeight = 2.5f;

// The boxes dropped from above the ground.
struct EngineScene : EngineBoxGrid
{
    EngineScene() : EngineBoxGrid(kDropHeight) {}
    void Run(int steps) const
    {
        PhysicsManager& manager = GetPhysicsManager();
        for (int i = 0; i < steps; ++i)
            manager.FixedUpdate();
    }
    Vector3f Position(size_t i) const { return boxes[i]->QueryComponentTransform()->GetPosition(); }
    bool Resting(size_t i) const { return boxes[i]->QueryComponent<Rigidbody>()->IsSleeping(); }
};

// The same boxes in a Bullet world of their own.
struct BulletScene : BulletPeerWorld
{
    btBoxShape groundShape{
        btVector3(kBoxGridGroundSize.x * 0.5f, kBoxGridGroundSize.y * 0.5f, kBoxGridGroundSize.z * 0.5f)};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::unique_ptr<btRigidBody> groundBody;

    BulletScene()
    {
        world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
        world.getSolverInfo().m_numIterations = 7;
        btRigidBody::btRigidBodyConstructionInfo groundInfo(0.0f, nullptr, &groundShape);
        groundInfo.m_startWorldTransform.setOrigin(btVector3(0.0f, -0.5f, 0.0f));
        groundInfo.m_friction = 0.6f;
        groundBody = std::make_unique<btRigidBody>(groundInfo);
        world.addRigidBody(groundBody.get());
        btVector3 inertia;
        boxShape.calculateLocalInertia(1.0f, inertia);
        for (const Vector3f& p : BoxGridPositions(kDropHeight))
        {
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &boxShape, inertia);
            info.m_startWorldTransform.setIdentity();
            info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
            info.m_friction = 0.6f;
            info.m_angularDamping = 0.05f;
            bodies.push_back(std::make_unique<btRigidBody>(info));
            world.addRigidBody(bodies.back().get());
        }
    }
    ~BulletScene()
    {
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
        world.removeRigidBody(groundBody.get());
    }
    void Run(int steps)
    {
        const float dt = GetTimeManager().GetFixedDeltaTime();
        for (int i = 0; i < steps; ++i)
            world.stepSimulation(dt, 0, dt);
    }
    Vector3f Position(size_t i) const
    {
        const btVector3& p = bodies[i]->getWorldTransform().getOrigin();
        return Vector3f(p.x(), p.y(), p.z());
    }
    bool Resting(size_t i) const { return !bodies[i]->isActive() || bodies[i]->getLinearVelocity().length() < 0.01f; }
};

bool CheckAgreement(benchmark::State& state)
{
    return AgreedOnce(
        state, StartPhysicsEngine, "PhysicsStep", "the engine and bare Bullet disagree on the resting boxes",
        []
        {
            BulletScene bullet;
            bullet.Run(kSteps);
            const EngineScene engine;
            engine.Run(kSteps);
            size_t engineResting = 0, bulletResting = 0;
            for (size_t i = 0; i < engine.boxes.size(); ++i)
            {
                engineResting += engine.Resting(i) ? 1 : 0;
                bulletResting += bullet.Resting(i) ? 1 : 0;
                const Vector3f a = engine.Position(i), b = bullet.Position(i);
                if (std::fabs(a.x - b.x) > 0.01f || std::fabs(a.y - b.y) > 0.02f || std::fabs(a.z - b.z) > 0.01f)
                {
                    fprintf(stderr,
                            "PhysicsStep: box %zu rests at (%g, %g, %g) in the engine, (%g, %g, %g) in Bullet\n", i,
                            a.x, a.y, a.z, b.x, b.y, b.z);
                    return false;
                }
            }
            if (engineResting != engine.boxes.size() || bulletResting != engine.boxes.size())
            {
                fprintf(stderr, "PhysicsStep: %zu boxes rest in the engine, %zu in Bullet, of %zu\n", engineResting,
                        bulletResting, engine.boxes.size());
                return false;
            }
            return true;
        });
}

void BM_PhysicsEngineStep(benchmark::State& state)
{
    if (CheckAgreement(state))
        TimeFreshScenes<EngineScene>(state, kSteps);
}
BENCHMARK(BM_PhysicsEngineStep)->Unit(benchmark::kMillisecond);

void BM_PhysicsBulletStep(benchmark::State& state)
{
    if (CheckAgreement(state))
        TimeFreshScenes<BulletScene>(state, kSteps);
}
BENCHMARK(BM_PhysicsBulletStep)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_PhysicsEngineStep", "BM_PhysicsBulletStep", "<=1.1");
