// 600 fixed steps of 50 chains of 20 boxes hanging from kinematic anchors, each box on a six-axis
// joint at its top to the one above (linear axes locked, angles free): the engine's bodies and
// configurable joints in the physics manager's scene, whose kit keeps each joint's Bullet constraint
// in the world while the joints and bodies stay, and skips setting them up again while nothing of
// them is edited (every joint here has only locked and free axes). Beside it the same
// chains in a bare Bullet world with one btGeneric6DofSpring2Constraint per joint kept for the
// whole run (mass 1, angular damping 0.05, seven solver iterations), the kit's cost floor. Both
// must hang the same boxes at the same places before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/BulletPeerWorld.h"
#include "Benchmarks/Comparisons.h"
#include "Benchmarks/FreshScenes.h"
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
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/ConfigurableJoint.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
const int kChains = 50;
const int kLinks = 20;
const int kSteps = 600;
const float kChainSpacing = 2.0f;
const float kLinkSpacing = 0.5f;
const float kLinkSize = 0.4f;
const float kTop = 12.0f;

// Link 0 is the chain's anchor; link k hangs k spacings below it.
Vector3f LinkPosition(int chain, int link)
{
    return Vector3f((float(chain % 10) - 4.5f) * kChainSpacing, kTop - float(link) * kLinkSpacing,
                    (float(chain / 10) - 2.0f) * kChainSpacing);
}

struct EngineScene
{
    std::vector<GameObject*> objects; // per chain its anchor, then its links

    EngineScene()
    {
        for (int chain = 0; chain < kChains; ++chain)
        {
            Rigidbody* above = nullptr;
            for (int link = 0; link <= kLinks; ++link)
            {
                GameObject& go = CreateGameObject("Link", "Transform", nullptr);
                go.QueryComponentTransform()->SetPosition(LinkPosition(chain, link));
                static_cast<BoxCollider*>(AddComponent(go, "BoxCollider"))
                    ->SetSize(Vector3f(kLinkSize, kLinkSize, kLinkSize));
                auto* body = static_cast<Rigidbody*>(AddComponent(go, "Rigidbody"));
                body->SetMass(1.0f);
                if (link == 0)
                    body->SetIsKinematic(true);
                else
                {
                    auto* joint = static_cast<Tavlo::ConfigurableJoint*>(AddComponent(go, "ConfigurableJoint"));
                    for (int axis = 0; axis < 6; ++axis)
                        joint->SetMotion(axis, axis < 3 ? Tavlo::ConfigurableJoint::kLocked
                                                        : Tavlo::ConfigurableJoint::kFree);
                    joint->SetAnchor(Vector3f(0.0f, 0.5f * kLinkSpacing, 0.0f));
                    joint->SetConnectedBody(PPtr<Rigidbody>(above));
                }
                above = body;
                objects.push_back(&go);
            }
        }
    }
    ~EngineScene()
    {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroyObjectHighLevel(*it);
    }
    void Run(int steps) const
    {
        PhysicsManager& manager = GetPhysicsManager();
        for (int i = 0; i < steps; ++i)
            manager.FixedUpdate();
    }
    Vector3f Position(size_t i) const { return objects[i]->QueryComponentTransform()->GetPosition(); }
};

struct BulletScene : BulletPeerWorld
{
    btBoxShape boxShape{btVector3(0.5f * kLinkSize, 0.5f * kLinkSize, 0.5f * kLinkSize)};
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btGeneric6DofSpring2Constraint>> joints;

    BulletScene()
    {
        world.setGravity(btVector3(0.0f, -9.81f, 0.0f));
        world.getSolverInfo().m_numIterations = 7;
        btVector3 inertia;
        boxShape.calculateLocalInertia(1.0f, inertia);
        const btTransform top(btQuaternion::getIdentity(), btVector3(0.0f, 0.5f * kLinkSpacing, 0.0f));
        const btTransform bottom(btQuaternion::getIdentity(), btVector3(0.0f, -0.5f * kLinkSpacing, 0.0f));
        for (int chain = 0; chain < kChains; ++chain)
            for (int link = 0; link <= kLinks; ++link)
            {
                const Vector3f p = LinkPosition(chain, link);
                const bool anchor = link == 0;
                btRigidBody::btRigidBodyConstructionInfo info(anchor ? 0.0f : 1.0f, nullptr, &boxShape,
                                                              anchor ? btVector3(0, 0, 0) : inertia);
                info.m_startWorldTransform.setIdentity();
                info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
                info.m_angularDamping = 0.05f;
                bodies.push_back(std::make_unique<btRigidBody>(info));
                btRigidBody& body = *bodies.back();
                // Awake throughout, as the engine's links are: the kit's bodies sleep one by one, and
                // a chain whose links a neighbour keeps waking stays awake, where Bullet's islands
                // would put the resting chains to sleep and time nothing.
                body.setActivationState(DISABLE_DEACTIVATION);
                if (anchor)
                    body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
                world.addRigidBody(&body);
                if (anchor)
                    continue;
                btRigidBody& above = *bodies[bodies.size() - 2];
                joints.push_back(std::make_unique<btGeneric6DofSpring2Constraint>(body, above, top, bottom, RO_XYZ));
                btGeneric6DofSpring2Constraint& joint = *joints.back();
                joint.setLinearLowerLimit(btVector3(0, 0, 0));
                joint.setLinearUpperLimit(btVector3(0, 0, 0));
                joint.setAngularLowerLimit(btVector3(1, 1, 1)); // above the upper limit: free
                joint.setAngularUpperLimit(btVector3(-1, -1, -1));
                world.addConstraint(&joint, true);
            }
    }
    ~BulletScene()
    {
        for (auto& joint : joints)
            world.removeConstraint(joint.get());
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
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
};

bool CheckAgreement(benchmark::State& state)
{
    return AgreedOnce(
        state, StartPhysicsEngine, "PhysicsJoints", "the engine and bare Bullet disagree on the hanging chains",
        []
        {
            BulletScene bullet;
            bullet.Run(kSteps);
            const EngineScene engine;
            engine.Run(kSteps);
            for (size_t i = 0; i < engine.objects.size(); ++i)
            {
                const Vector3f a = engine.Position(i), b = bullet.Position(i);
                // Seven iterations stretch a chain of twenty by some centimetres: both alike.
                if (std::fabs(a.x - b.x) > 0.01f || std::fabs(a.y - b.y) > 0.05f || std::fabs(a.z - b.z) > 0.01f)
                {
                    fprintf(stderr,
                            "PhysicsJoints: link %zu hangs at (%g, %g, %g) in the engine, (%g, %g, %g) in Bullet\n", i,
                            a.x, a.y, a.z, b.x, b.y, b.z);
                    return false;
                }
            }
            return true;
        });
}

void BM_PhysicsJointsEngine(benchmark::State& state)
{
    if (CheckAgreement(state))
        TimeFreshScenes<EngineScene>(state, kSteps);
}
BENCHMARK(BM_PhysicsJointsEngine)->Unit(benchmark::kMillisecond);

void BM_PhysicsJointsBullet(benchmark::State& state)
{
    if (CheckAgreement(state))
        TimeFreshScenes<BulletScene>(state, kSteps);
}
BENCHMARK(BM_PhysicsJointsBullet)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_PhysicsJointsEngine", "BM_PhysicsJointsBullet", "<=1.2");
