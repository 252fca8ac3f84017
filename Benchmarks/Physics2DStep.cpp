// 600 fixed steps of the 2D physics module over a 20-row pyramid of boxes (210 rigid bodies with
// box colliders) on a ground box collider: the contact filter, the listener, the write-back and the
// collision reports all run. Beside it the same pyramid as a bare solver world stepped directly, the
// module's cost floor. Both must agree on the resting poses before anything is timed.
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
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"
#include "Runtime/Physics2D/Solver/b2World.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/RuntimeInitialize.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
const int kRows = 20;
const int kSteps = 600;
const float kSpacing = 1.05f;

// Where box i of the pyramid starts: rows from the bottom, each centred over the one below.
std::vector<b2Vec2> PyramidPositions()
{
    std::vector<b2Vec2> positions;
    for (int row = 0; row < kRows; ++row)
    {
        const int count = kRows - row;
        for (int i = 0; i < count; ++i)
            positions.emplace_back((float(i) - 0.5f * float(count - 1)) * kSpacing, 1.0f + float(row) * 1.0f);
    }
    return positions;
}

// The pyramid as game objects, its bodies in the module's world.
struct ModuleScene
{
    GameObject* ground = nullptr;
    std::vector<GameObject*> boxes;

    ModuleScene()
    {
        ground = &CreateGameObject("Ground", "Transform", "BoxCollider2D", nullptr);
        ground->QueryComponent<BoxCollider2D>()->SetSize(Vector2f(40.0f, 1.0f));
        for (const b2Vec2& p : PyramidPositions())
        {
            GameObject& box = CreateGameObject("Box", "Transform", nullptr);
            box.QueryComponentTransform()->SetPosition(Vector3f(p.x, p.y, 0.0f));
            AddComponent(box, "Rigidbody2D");
            AddComponent(box, "BoxCollider2D");
            boxes.push_back(&box);
        }
    }
    ~ModuleScene()
    {
        for (GameObject* box : boxes)
            DestroyObjectHighLevel(box);
        DestroyObjectHighLevel(ground);
    }
    void Run(int steps) const
    {
        Physics2DManager& manager = *GetPhysicsManager2D();
        for (int i = 0; i < steps; ++i)
            manager.FixedUpdate();
    }
    b2Vec2 Position(size_t i) const
    {
        const Vector3f p = boxes[i]->QueryComponentTransform()->GetPosition();
        return b2Vec2(p.x, p.y);
    }
};

// The same pyramid in a world of its own: the module's bodies' values (mass 1, friction 0.4, the
// angular drag 0.05, the settings' skin and iterations).
struct SolverScene
{
    b2World world{b2Vec2(0.0f, -9.81f)};
    std::vector<b2Body*> boxes;

    SolverScene()
    {
        b2BodyDef groundDef;
        b2Body* ground = world.CreateBody(&groundDef);
        b2PolygonShape floor;
        floor.SetAsBox(20.0f, 0.5f);
        floor.m_radius = b2_polygonRadius;
        b2FixtureDef floorFixture;
        floorFixture.shape = &floor;
        floorFixture.friction = 0.4f;
        ground->CreateFixture(&floorFixture, true);
        for (const b2Vec2& p : PyramidPositions())
        {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.position = p;
            def.angularDamping = 0.05f;
            b2Body* body = world.CreateBody(&def);
            b2PolygonShape box;
            box.SetAsBox(0.5f, 0.5f);
            box.m_radius = b2_polygonRadius;
            b2FixtureDef fixture;
            fixture.shape = &box;
            fixture.density = 1.0f;
            fixture.friction = 0.4f;
            body->CreateFixture(&fixture, true);
            boxes.push_back(body);
        }
    }
    void Run(int steps)
    {
        const Physics2DSettings& settings = GetPhysics2DSettings();
        const float dt = GetTimeManager().GetFixedDeltaTime();
        for (int i = 0; i < steps; ++i)
            world.Step(dt, settings.GetVelocityIterations(), settings.GetPositionIterations());
    }
    b2Vec2 Position(size_t i) const { return boxes[i]->GetPosition(); }
};

bool CheckAgreement(benchmark::State& state)
{
    static const bool agreed = []
    {
        if (!StartPhysics2DEngine())
        {
            fprintf(stderr, "Physics2DStep: the engine or its 2D world did not start\n");
            return false;
        }
        SolverScene solver;
        solver.Run(kSteps);
        const ModuleScene module;
        module.Run(kSteps);
        // Both at rest where the other is, per box.
        for (size_t i = 0; i < solver.boxes.size(); ++i)
        {
            const b2Vec2 a = module.Position(i), b = solver.Position(i);
            const Vector2f v = module.boxes[i]->QueryComponent<Rigidbody2D>()->GetVelocity();
            if (std::fabs(a.x - b.x) > 0.01f || std::fabs(a.y - b.y) > 0.01f || std::hypot(v.x, v.y) > 0.01f ||
                solver.boxes[i]->GetLinearVelocity().Length() > 0.01f)
            {
                fprintf(stderr, "Physics2DStep: box %zu rests at (%g, %g) in the module, (%g, %g) in the solver\n", i,
                        a.x, a.y, b.x, b.y);
                return false;
            }
        }
        return true;
    }();
    if (!agreed)
        state.SkipWithError("the module and the bare solver disagree on the pyramid");
    return agreed;
}

void BM_Physics2DModuleStep(benchmark::State& state)
{
    if (CheckAgreement(state))
        TimeFreshScenes<ModuleScene>(state, kSteps);
}
BENCHMARK(BM_Physics2DModuleStep)->Unit(benchmark::kMillisecond);

void BM_Physics2DSolverStep(benchmark::State& state)
{
    if (CheckAgreement(state))
        TimeFreshScenes<SolverScene>(state, kSteps);
}
BENCHMARK(BM_Physics2DSolverStep)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_Physics2DModuleStep", "BM_Physics2DSolverStep", "<=1.2");
