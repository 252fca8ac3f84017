// 600 fixed steps of the 2D physics module over a 20-row pyramid of boxes (210 rigid bodies with
// box colliders) on a ground box collider: the contact filter, the listener, the write-back and the
// collision reports all run. Beside it the same pyramid as a bare solver world stepped directly, the
// module's cost floor. Both must agree on the resting poses before anything is timed. The same two
// again over 500 boxes (rows of 32 down to 8).
// Then 200 fixed steps of 500 balls inside one area effector, the effector recording their contacts
// and pushing them after every step, beside the same balls pushed by a plain loop over their bodies
// after every step: the effector's cost over the forces themselves. Both must leave every ball at
// the same place first.
// Then the broad phase alone, 5,000 drifting boxes paired every step, beside a sort-and-sweep over
// the same fat boxes; both must report the same pairs first.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/FreshScenes.h"
#include "Benchmarks/Physics2DEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/AreaEffector2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Physics2D/Solver/b2BroadPhase.h"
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

// Where box i of a pyramid starts: rows from the bottom, each centred over the one below, the
// bottom row of the given count and every row one box shorter, up to the given top row's count.
std::vector<b2Vec2> PyramidPositions(int bottomCount, int topCount)
{
    std::vector<b2Vec2> positions;
    for (int row = 0; bottomCount - row >= topCount; ++row)
    {
        const int count = bottomCount - row;
        for (int i = 0; i < count; ++i)
            positions.emplace_back((float(i) - 0.5f * float(count - 1)) * kSpacing, 1.0f + float(row) * 1.0f);
    }
    return positions;
}

// The 20-row pyramid (210 boxes) on a 40 m ground.
struct SmallPyramid
{
    static std::vector<b2Vec2> Positions() { return PyramidPositions(kRows, 1); }
    static constexpr float kGroundWidth = 40.0f;
};

// 500 boxes: rows of 32 down to 8 (a pyramid without its top 28 boxes) on a 60 m ground.
struct LargePyramid
{
    static std::vector<b2Vec2> Positions() { return PyramidPositions(32, 8); }
    static constexpr float kGroundWidth = 60.0f;
};

// A pyramid as game objects, its bodies in the module's world.
template<class Layout>
struct ModuleScene
{
    GameObject* ground = nullptr;
    std::vector<GameObject*> boxes;

    ModuleScene()
    {
        ground = &CreateGameObject("Ground", "Transform", "BoxCollider2D", nullptr);
        ground->QueryComponent<BoxCollider2D>()->SetSize(Vector2f(Layout::kGroundWidth, 1.0f));
        for (const b2Vec2& p : Layout::Positions())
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
template<class Layout>
struct SolverScene
{
    b2World world{b2Vec2(0.0f, -9.81f)};
    std::vector<b2Body*> boxes;

    SolverScene()
    {
        b2BodyDef groundDef;
        b2Body* ground = world.CreateBody(&groundDef);
        b2PolygonShape floor;
        floor.SetAsBox(0.5f * Layout::kGroundWidth, 0.5f);
        floor.m_radius = b2_polygonRadius;
        b2FixtureDef floorFixture;
        floorFixture.shape = &floor;
        floorFixture.friction = 0.4f;
        ground->CreateFixture(&floorFixture, true);
        for (const b2Vec2& p : Layout::Positions())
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

template<class Layout>
bool PyramidAgrees()
{
    if (!StartPhysics2DEngine())
    {
        fprintf(stderr, "Physics2DStep: the engine or its 2D world did not start\n");
        return false;
    }
    // A fresh module world, as fresh as the bare one: the scenes made before (the benchmarks run
    // interleaved at random) leave the world's proxies and contacts in another order, which a
    // pyramid feels by a centimetre.
    RecreatePhysicsWorld2D();
    SolverScene<Layout> solver;
    solver.Run(kSteps);
    const ModuleScene<Layout> module;
    module.Run(kSteps);
    // Both at rest where the other is, per box.
    for (size_t i = 0; i < solver.boxes.size(); ++i)
    {
        const b2Vec2 a = module.Position(i), b = solver.Position(i);
        const Vector2f v = module.boxes[i]->template QueryComponent<Rigidbody2D>()->GetVelocity();
        if (std::fabs(a.x - b.x) > 0.01f || std::fabs(a.y - b.y) > 0.01f || std::hypot(v.x, v.y) > 0.01f ||
            solver.boxes[i]->GetLinearVelocity().Length() > 0.01f)
        {
            fprintf(stderr, "Physics2DStep: box %zu rests at (%g, %g) in the module, (%g, %g) in the solver\n", i, a.x,
                    a.y, b.x, b.y);
            return false;
        }
    }
    return true;
}

template<class Layout>
bool CheckAgreement(benchmark::State& state)
{
    static const bool agreed = PyramidAgrees<Layout>();
    if (!agreed)
        state.SkipWithError("the module and the bare solver disagree on the pyramid");
    return agreed;
}

void BM_Physics2DModuleStep(benchmark::State& state)
{
    if (CheckAgreement<SmallPyramid>(state))
        TimeFreshScenes<ModuleScene<SmallPyramid>>(state, kSteps);
}
BENCHMARK(BM_Physics2DModuleStep)->Unit(benchmark::kMillisecond);

void BM_Physics2DSolverStep(benchmark::State& state)
{
    if (CheckAgreement<SmallPyramid>(state))
        TimeFreshScenes<SolverScene<SmallPyramid>>(state, kSteps);
}
BENCHMARK(BM_Physics2DSolverStep)->Unit(benchmark::kMillisecond);

// The 500 boxes, the same two ways: their contacts made through the shape-type registry, their
// mass from the components, beside the bare world.
void BM_Physics2DModuleStep500(benchmark::State& state)
{
    if (CheckAgreement<LargePyramid>(state))
        TimeFreshScenes<ModuleScene<LargePyramid>>(state, kSteps);
}
BENCHMARK(BM_Physics2DModuleStep500)->Unit(benchmark::kMillisecond);

void BM_Physics2DSolverStep500(benchmark::State& state)
{
    if (CheckAgreement<LargePyramid>(state))
        TimeFreshScenes<SolverScene<LargePyramid>>(state, kSteps);
}
BENCHMARK(BM_Physics2DSolverStep500)->Unit(benchmark::kMillisecond);

// 500 balls in a 25 by 20 grid, apart from each other and without gravity, pushed along +x.
const int kPushedColumns = 25;
const int kPushedRows = 20;
const int kPushSteps = 200;
const Vector2f kPush(3.0f, 1.0f);

struct PushedBalls
{
    std::vector<GameObject*> balls;
    std::vector<Rigidbody2D*> bodies;

    PushedBalls()
    {
        for (int row = 0; row < kPushedRows; ++row)
            for (int column = 0; column < kPushedColumns; ++column)
            {
                GameObject& ball = CreateGameObject("Ball", "Transform", nullptr);
                ball.QueryComponentTransform()->SetPosition(Vector3f(float(column) * 2.0f, float(row) * 2.0f, 0.0f));
                auto* body = static_cast<Rigidbody2D*>(AddComponent(ball, "Rigidbody2D"));
                AddComponent(ball, "CircleCollider2D");
                body->SetGravityScale(0.0f);
                body->SetAngularDrag(0.0f);
                balls.push_back(&ball);
                bodies.push_back(body);
            }
    }
    ~PushedBalls()
    {
        for (GameObject* ball : balls)
            DestroyObjectHighLevel(ball);
    }
    b2Vec2 Position(size_t i) const
    {
        const Vector2f p = bodies[i]->GetPosition();
        return b2Vec2(p.x, p.y);
    }
};

// The balls inside one area effector's trigger box, pushed by it after every step.
struct EffectorPushScene : PushedBalls
{
    GameObject* area = nullptr;

    EffectorPushScene()
    {
        area = &CreateGameObject("Area", "Transform", "BoxCollider2D", "AreaEffector2D", nullptr);
        area->QueryComponentTransform()->SetPosition(Vector3f(100.0f, 100.0f, 0.0f));
        BoxCollider2D* box = area->QueryComponent<BoxCollider2D>();
        box->SetSize(Vector2f(400.0f, 400.0f));
        box->SetIsTrigger(true);
        box->SetUsedByEffector(true);
        AreaEffector2D* effector = area->QueryComponent<AreaEffector2D>();
        effector->SetUseGlobalAngle(true);
        effector->SetForceAngle(std::atan2(kPush.y, kPush.x) * 57.29578f);
        effector->SetForceMagnitude(std::sqrt(kPush.x * kPush.x + kPush.y * kPush.y));
    }
    ~EffectorPushScene() { DestroyObjectHighLevel(area); }
    void Run(int steps) const
    {
        Physics2DManager& manager = *GetPhysicsManager2D();
        for (int i = 0; i < steps; ++i)
            manager.FixedUpdate();
    }
};

// The same balls pushed by a loop over their bodies after every step: the force acts in the next
// step as the effector's does, and the first step only begins the effector's contacts.
struct LoopPushScene : PushedBalls
{
    Vector2f force;
    LoopPushScene()
    {
        const float angle = std::atan2(kPush.y, kPush.x) * 57.29578f * 0.0174532924f;
        const float magnitude = std::sqrt(kPush.x * kPush.x + kPush.y * kPush.y);
        force = Vector2f(std::cos(angle) * magnitude, std::sin(angle) * magnitude);
    }
    void Run(int steps) const
    {
        Physics2DManager& manager = *GetPhysicsManager2D();
        for (int i = 0; i < steps; ++i)
        {
            manager.FixedUpdate();
            for (Rigidbody2D* body : bodies)
                body->AddForce(force, Rigidbody2D::kForce);
        }
    }
};

bool CheckPushAgreement(benchmark::State& state)
{
    static const bool agreed = []
    {
        if (!StartPhysics2DEngine())
        {
            fprintf(stderr, "Physics2DStep: the engine or its 2D world did not start\n");
            return false;
        }
        // One scene at a time: the effector would push the loop's balls too.
        std::vector<b2Vec2> pushed;
        {
            const EffectorPushScene effector;
            effector.Run(kPushSteps);
            for (size_t i = 0; i < effector.bodies.size(); ++i)
                pushed.push_back(effector.Position(i));
        }
        const LoopPushScene loop;
        loop.Run(kPushSteps);
        for (size_t i = 0; i < loop.bodies.size(); ++i)
        {
            const b2Vec2 a = pushed[i], b = loop.Position(i);
            if (std::fabs(a.x - b.x) > 1e-4f || std::fabs(a.y - b.y) > 1e-4f)
            {
                fprintf(stderr, "Physics2DStep: ball %zu is at (%g, %g) pushed by the effector, (%g, %g) by the loop\n",
                        i, a.x, a.y, b.x, b.y);
                return false;
            }
        }
        // And pushed at all: 3 along x for about 4 seconds.
        if (!(pushed[0].x > 15.0f))
        {
            fprintf(stderr, "Physics2DStep: the effector did not push the balls\n");
            return false;
        }
        return true;
    }();
    if (!agreed)
        state.SkipWithError("the effector and the loop disagree on the pushed balls");
    return agreed;
}

void BM_Physics2DAreaEffectorPush(benchmark::State& state)
{
    if (CheckPushAgreement(state))
        TimeFreshScenes<EffectorPushScene>(state, kPushSteps);
}
BENCHMARK(BM_Physics2DAreaEffectorPush)->Unit(benchmark::kMillisecond);

void BM_Physics2DLoopPush(benchmark::State& state)
{
    if (CheckPushAgreement(state))
        TimeFreshScenes<LoopPushScene>(state, kPushSteps);
}
BENCHMARK(BM_Physics2DLoopPush)->Unit(benchmark::kMillisecond);

// The broad phase alone: 5,000 boxes drifting inside a 100 by 100 field, bouncing off its walls,
// moved every step with their displacement and paired; beside it a sort-and-sweep over the same fat
// boxes (grown and stretched by the same rule, kept in x order by insertion sort as the boxes
// drift), pairing what the moved boxes overlap. Both must report the same pairs at every step.
const int kProxies = 5000;
const int kBroadPhaseSteps = 100;
const float kField = 50.0f;

struct Drifter
{
    b2Vec2 centre, velocity;
    float half;
};

std::vector<Drifter> Drifters()
{
    std::vector<Drifter> drifters(kProxies);
    uint32_t seed = 12345u;
    const auto next = [&seed]()
    {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) * (1.0f / 16777216.0f);
    };
    for (Drifter& d : drifters)
    {
        d.centre.Set((2.0f * next() - 1.0f) * kField, (2.0f * next() - 1.0f) * kField);
        d.velocity.Set((2.0f * next() - 1.0f) * 0.05f, (2.0f * next() - 1.0f) * 0.05f);
        d.half = 0.25f + 0.5f * next();
    }
    return drifters;
}

b2AABB BoxOf(const Drifter& d)
{
    b2AABB box;
    box.lowerBound.Set(d.centre.x - d.half, d.centre.y - d.half);
    box.upperBound.Set(d.centre.x + d.half, d.centre.y + d.half);
    return box;
}

void Drift(Drifter& d)
{
    if (std::fabs(d.centre.x + d.velocity.x) > kField)
        d.velocity.x = -d.velocity.x;
    if (std::fabs(d.centre.y + d.velocity.y) > kField)
        d.velocity.y = -d.velocity.y;
    d.centre += d.velocity;
}

using PairList = std::vector<std::pair<int32_t, int32_t>>;

struct BroadPhaseScene
{
    b2BroadPhase broadPhase;
    std::vector<Drifter> drifters = Drifters();
    std::vector<int32_t> ids;
    std::vector<int32_t> indices;
    PairList* record = nullptr;
    int64_t pairs = 0;

    BroadPhaseScene()
    {
        ids.resize(drifters.size());
        indices.resize(drifters.size());
        for (size_t i = 0; i < drifters.size(); ++i)
        {
            indices[i] = int32_t(i);
            ids[i] = broadPhase.CreateProxy(BoxOf(drifters[i]), &indices[i]);
        }
    }
    void AddPair(void* a, void* b)
    {
        ++pairs;
        if (record != nullptr)
        {
            // Reported in proxy order; recorded by the drifters' own indices.
            const int32_t i = *static_cast<int32_t*>(a), j = *static_cast<int32_t*>(b);
            record->emplace_back(std::min(i, j), std::max(i, j));
        }
    }
    void Step()
    {
        broadPhase.UpdatePairs(this);
        for (size_t i = 0; i < drifters.size(); ++i)
        {
            Drift(drifters[i]);
            broadPhase.MoveProxy(ids[i], BoxOf(drifters[i]), drifters[i].velocity);
        }
    }
    void Run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            Step();
        benchmark::DoNotOptimize(pairs);
    }
};

struct SweepScene
{
    std::vector<Drifter> drifters = Drifters();
    std::vector<b2AABB> fat;
    std::vector<uint8_t> moved;
    std::vector<int32_t> order;
    PairList* record = nullptr;
    int64_t pairs = 0;

    SweepScene()
    {
        fat.resize(drifters.size());
        moved.assign(drifters.size(), 1);
        for (size_t i = 0; i < drifters.size(); ++i)
        {
            const b2AABB box = BoxOf(drifters[i]);
            fat[i].lowerBound = box.lowerBound - b2Vec2(b2_aabbExtension, b2_aabbExtension);
            fat[i].upperBound = box.upperBound + b2Vec2(b2_aabbExtension, b2_aabbExtension);
            order.push_back(int32_t(i));
        }
        std::sort(order.begin(), order.end(),
                  [this](int32_t a, int32_t b) { return fat[size_t(a)].lowerBound.x < fat[size_t(b)].lowerBound.x; });
    }
    // The tree's rule: a box still inside its fat box keeps it; one outside gets a new one, grown by
    // the margin and stretched twice the displacement ahead.
    void Refatten(size_t i)
    {
        const b2AABB box = BoxOf(drifters[i]);
        if (fat[i].Contains(box))
            return;
        b2AABB b = box;
        const b2Vec2 r(b2_aabbExtension, b2_aabbExtension);
        b.lowerBound = b.lowerBound - r;
        b.upperBound = b.upperBound + r;
        const b2Vec2 d = b2_aabbMultiplier * drifters[i].velocity;
        if (d.x < 0.0f)
            b.lowerBound.x += d.x;
        else
            b.upperBound.x += d.x;
        if (d.y < 0.0f)
            b.lowerBound.y += d.y;
        else
            b.upperBound.y += d.y;
        fat[i] = b;
        moved[i] = 1;
    }
    void Pair()
    {
        // Insertion sort: the boxes drift, so the order from the last step is nearly right.
        for (size_t k = 1; k < order.size(); ++k)
        {
            const int32_t id = order[k];
            const float x = fat[size_t(id)].lowerBound.x;
            size_t j = k;
            while (j > 0 && fat[size_t(order[j - 1])].lowerBound.x > x)
            {
                order[j] = order[j - 1];
                --j;
            }
            order[j] = id;
        }
        for (size_t k = 0; k < order.size(); ++k)
        {
            const int32_t a = order[k];
            const b2AABB& boxA = fat[size_t(a)];
            for (size_t m = k + 1; m < order.size(); ++m)
            {
                const int32_t b = order[m];
                const b2AABB& boxB = fat[size_t(b)];
                if (boxB.lowerBound.x > boxA.upperBound.x)
                    break;
                if (!(moved[size_t(a)] || moved[size_t(b)]) || boxB.lowerBound.y > boxA.upperBound.y ||
                    boxA.lowerBound.y > boxB.upperBound.y)
                    continue;
                ++pairs;
                if (record != nullptr)
                    record->emplace_back(std::min(a, b), std::max(a, b));
            }
        }
        std::fill(moved.begin(), moved.end(), 0);
    }
    void Step()
    {
        Pair();
        for (size_t i = 0; i < drifters.size(); ++i)
        {
            Drift(drifters[i]);
            Refatten(i);
        }
    }
    void Run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            Step();
        benchmark::DoNotOptimize(pairs);
    }
};

bool CheckBroadPhaseAgreement(benchmark::State& state)
{
    static const bool agreed = []
    {
        BroadPhaseScene tree;
        SweepScene sweep;
        PairList treePairs, sweepPairs;
        tree.record = &treePairs;
        sweep.record = &sweepPairs;
        int64_t total = 0;
        for (int step = 0; step < kBroadPhaseSteps; ++step)
        {
            treePairs.clear();
            sweepPairs.clear();
            tree.Step();
            sweep.Step();
            std::sort(treePairs.begin(), treePairs.end());
            std::sort(sweepPairs.begin(), sweepPairs.end());
            if (treePairs != sweepPairs)
            {
                fprintf(stderr, "Physics2DStep: step %d: the broad phase paired %zu, the sweep %zu\n", step,
                        treePairs.size(), sweepPairs.size());
                return false;
            }
            total += int64_t(treePairs.size());
        }
        // And paired at all: every box overlaps a few others at the start.
        if (total < kProxies)
        {
            fprintf(stderr, "Physics2DStep: only %lld pairs over the steps\n", static_cast<long long>(total));
            return false;
        }
        return true;
    }();
    if (!agreed)
        state.SkipWithError("the broad phase and the sweep disagree on the pairs");
    return agreed;
}

void BM_Physics2DBroadPhase(benchmark::State& state)
{
    if (CheckBroadPhaseAgreement(state))
        TimeFreshScenes<BroadPhaseScene>(state, kBroadPhaseSteps);
}
BENCHMARK(BM_Physics2DBroadPhase)->Unit(benchmark::kMillisecond);

void BM_Physics2DSortAndSweep(benchmark::State& state)
{
    if (CheckBroadPhaseAgreement(state))
        TimeFreshScenes<SweepScene>(state, kBroadPhaseSteps);
}
BENCHMARK(BM_Physics2DSortAndSweep)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_Physics2DModuleStep", "BM_Physics2DSolverStep", "<=1.2");
BENCHMARK_COMPARE("BM_Physics2DModuleStep500", "BM_Physics2DSolverStep500", "<=1.1");
BENCHMARK_COMPARE("BM_Physics2DAreaEffectorPush", "BM_Physics2DLoopPush", "<=1.5");
BENCHMARK_COMPARE("BM_Physics2DBroadPhase", "BM_Physics2DSortAndSweep", "<=1");
