// 600 fixed steps of the 2D physics module over 20 chains of 8 boxes, each box hinged to the one
// above it (the top one to the ground), released at 45 degrees and swinging down to rest: the
// joints' solver steps, the write-back and the break list (every hinge carries a break force it
// never reaches) all run. Beside it the same chains as a bare solver world of revolute joints,
// stepped directly: the module's cost floor. Both must agree on the resting poses first.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/FreshScenes.h"
#include "Benchmarks/Physics2DEngine.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Solver/b2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"
#include "Runtime/Physics2D/Solver/b2World.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
const int kChains = 20;
const int kLinks = 8;
const int kJointSteps = 600;
const float kLinkDrag = 2.0f;
// Apart enough that no two chains ever meet.
const float kChainSpacing = 12.0f;

// Chain c hangs from (12c, 0); link i's centre lies i + 0.5 along the 45 degree line down and right,
// its pivot (upper left end) i along it. The boxes are 1 by 0.2, turned -45 degrees.
const float kDiagonal = 0.70710677f;
b2Vec2 LinkCentre(int chain, int link)
{
    const float along = float(link) + 0.5f;
    return b2Vec2(kChainSpacing * float(chain) + along * kDiagonal, -along * kDiagonal);
}
b2Vec2 LinkPivot(int chain, int link)
{
    return b2Vec2(kChainSpacing * float(chain) + float(link) * kDiagonal, -float(link) * kDiagonal);
}

struct ModuleChains
{
    std::vector<GameObject*> links;

    ModuleChains()
    {
        const Quaternionf turn(0.0f, 0.0f, std::sin(-0.3926991f), std::cos(-0.3926991f));
        for (int c = 0; c < kChains; ++c)
            for (int i = 0; i < kLinks; ++i)
            {
                const b2Vec2 p = LinkCentre(c, i);
                GameObject& link = CreateGameObject("Link", "Transform", nullptr);
                link.QueryComponentTransform()->SetPositionAndRotation(Vector3f(p.x, p.y, 0.0f), turn);
                auto* body = static_cast<Rigidbody2D*>(AddComponent(link, "Rigidbody2D"));
                body->SetAngularDrag(kLinkDrag);
                body->SetDrag(kLinkDrag);
                static_cast<BoxCollider2D*>(AddComponent(link, "BoxCollider2D"))->SetSize(Vector2f(1.0f, 0.2f));
                auto* hinge = static_cast<HingeJoint2D*>(AddComponent(link, "HingeJoint2D"));
                hinge->SetAnchor(Vector2f(-0.5f, 0.0f));
                if (i > 0)
                    hinge->SetConnectedBody(links.back()->QueryComponent<Rigidbody2D>());
                hinge->SetBreakForce(1000000.0f);
                links.push_back(&link);
            }
    }
    ~ModuleChains()
    {
        for (auto it = links.rbegin(); it != links.rend(); ++it)
            DestroyObjectHighLevel(*it);
    }
    void Run(int steps) const
    {
        Physics2DManager& manager = *GetPhysicsManager2D();
        for (int i = 0; i < steps; ++i)
            manager.FixedUpdate();
    }
    b2Vec2 Position(size_t i) const
    {
        const Vector3f p = links[i]->QueryComponentTransform()->GetPosition();
        return b2Vec2(p.x, p.y);
    }
};

// The same chains in a world of their own, with the module's values (unit mass boxes of 1 by 0.2
// with the settings' skin, the drags, the settings' iterations); no collisions within a chain.
struct SolverChains
{
    b2World world{b2Vec2(0.0f, -9.81f)};
    std::vector<b2Body*> links;

    SolverChains()
    {
        b2BodyDef groundDef;
        b2Body* ground = world.CreateBody(&groundDef);
        for (int c = 0; c < kChains; ++c)
            for (int i = 0; i < kLinks; ++i)
            {
                b2BodyDef def;
                def.type = b2_dynamicBody;
                def.position = LinkCentre(c, i);
                def.angle = -0.7853982f;
                def.angularDamping = kLinkDrag;
                def.linearDamping = kLinkDrag;
                b2Body* body = world.CreateBody(&def);
                b2PolygonShape box;
                box.SetAsBox(0.5f, 0.1f);
                box.m_radius = b2_polygonRadius;
                b2FixtureDef fixture;
                fixture.shape = &box;
                fixture.density = 5.0f; // mass 1
                fixture.friction = 0.4f;
                body->CreateFixture(&fixture, true);
                b2RevoluteJointDef joint;
                joint.Initialize(body, i > 0 ? links.back() : ground, LinkPivot(c, i));
                world.CreateJoint(&joint);
                links.push_back(body);
            }
    }
    void Run(int steps)
    {
        const Physics2DSettings& settings = GetPhysics2DSettings();
        const float dt = GetTimeManager().GetFixedDeltaTime();
        for (int i = 0; i < steps; ++i)
            world.Step(dt, settings.GetVelocityIterations(), settings.GetPositionIterations());
    }
    b2Vec2 Position(size_t i) const { return links[i]->GetPosition(); }
};

bool CheckJointsAgreement(benchmark::State& state)
{
    static const bool agreed = []
    {
        if (!StartPhysics2DEngine())
        {
            fprintf(stderr, "Physics2DJoints: the engine or its 2D world did not start\n");
            return false;
        }
        SolverChains solver;
        solver.Run(kJointSteps);
        const ModuleChains module;
        module.Run(kJointSteps);
        // Both hang straight down where the other does, per link.
        for (size_t i = 0; i < solver.links.size(); ++i)
        {
            const b2Vec2 a = module.Position(i), b = solver.Position(i);
            const int chain = int(i) / kLinks, link = int(i) % kLinks;
            const b2Vec2 hanging(kChainSpacing * float(chain), -(float(link) + 0.5f));
            if ((a - b).Length() > 0.02f || (b - hanging).Length() > 0.05f)
            {
                fprintf(stderr, "Physics2DJoints: link %zu hangs at (%g, %g) in the module, (%g, %g) in the solver\n",
                        i, a.x, a.y, b.x, b.y);
                return false;
            }
        }
        return true;
    }();
    if (!agreed)
        state.SkipWithError("the module and the bare solver disagree on the chains");
    return agreed;
}

void BM_Physics2DModuleJoints(benchmark::State& state)
{
    if (CheckJointsAgreement(state))
        TimeFreshScenes<ModuleChains>(state, kJointSteps);
}
BENCHMARK(BM_Physics2DModuleJoints)->Unit(benchmark::kMillisecond);

void BM_Physics2DSolverJoints(benchmark::State& state)
{
    if (CheckJointsAgreement(state))
        TimeFreshScenes<SolverChains>(state, kJointSteps);
}
BENCHMARK(BM_Physics2DSolverJoints)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_Physics2DModuleJoints", "BM_Physics2DSolverJoints", "<=1.2");
