// 600 steps of a bare solver world of 200 small boxes resting on a ground of one chain of 100
// segments, beside the same boxes on a ground of 100 static boxes (the polygon against polygon
// path), all kept awake: the edge contacts with their neighbour limits cost about what polygon contacts do. Both
// scenes must have every box at rest at its height first.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/FreshScenes.h"
#include "Benchmarks/Physics2DEngine.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"
#include "Runtime/Physics2D/Solver/b2World.h"

namespace
{
const int kEdgeSteps = 600;
const int kSegments = 100;
const int kBoxes = 200;
const float kHalf = 0.2f;

struct GroundScene
{
    b2World world{b2Vec2(0.0f, -10.0f)};
    std::vector<b2Body*> boxes;

    explicit GroundScene(bool chainGround)
    {
        // Awake throughout, so that every step solves every contact.
        world.SetAllowSleeping(false);
        b2BodyDef groundDef;
        b2Body* ground = world.CreateBody(&groundDef);
        if (chainGround)
        {
            std::vector<b2Vec2> points;
            for (int i = 0; i <= kSegments; ++i)
                points.push_back(b2Vec2(-0.5f * kSegments + float(i), 0.0f));
            b2ChainShape chain;
            chain.CreateChain(points.data(), int32_t(points.size()));
            ground->CreateFixture(&chain, 0.0f);
        }
        else
            for (int i = 0; i < kSegments; ++i)
            {
                b2PolygonShape block;
                block.SetAsBox(0.5f, 0.5f, b2Vec2(-0.5f * kSegments + 0.5f + float(i), -0.5f), 0.0f);
                ground->CreateFixture(&block, 0.0f);
            }
        for (int i = 0; i < kBoxes; ++i)
        {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.position.Set(-0.5f * kSegments + 0.25f + 0.5f * float(i), kHalf + 0.03f);
            b2Body* body = world.CreateBody(&def);
            b2PolygonShape box;
            box.SetAsBox(kHalf, kHalf);
            body->CreateFixture(&box, 1.0f);
            boxes.push_back(body);
        }
    }
    void Run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            world.Step(1.0f / 60.0f, 8, 3);
    }
    // Every box at rest where its half height and both skins put it, to a skin.
    bool AtRest() const
    {
        const float rest = kHalf + 2.0f * b2_polygonRadius;
        for (const b2Body* box : boxes)
            if (std::fabs(box->GetPosition().y - rest) > b2_polygonRadius || box->GetLinearVelocity().Length() > 0.01f)
            {
                fprintf(stderr, "World2DEdges: a box stands at (%g, %g)\n", box->GetPosition().x, box->GetPosition().y);
                return false;
            }
        return true;
    }
};

struct ChainGroundScene : GroundScene
{
    ChainGroundScene() : GroundScene(true) {}
};
struct BoxGroundScene : GroundScene
{
    BoxGroundScene() : GroundScene(false) {}
};

bool CheckAtRest(benchmark::State& state)
{
    static const bool rested = []
    {
        if (!StartPhysics2DEngine())
            return false;
        ChainGroundScene chain;
        chain.Run(kEdgeSteps);
        BoxGroundScene blocks;
        blocks.Run(kEdgeSteps);
        return chain.AtRest() && blocks.AtRest();
    }();
    if (!rested)
        state.SkipWithError("the boxes are not at rest on both grounds");
    return rested;
}

void BM_World2DChainGround(benchmark::State& state)
{
    if (CheckAtRest(state))
        TimeFreshScenes<ChainGroundScene>(state, kEdgeSteps);
}
BENCHMARK(BM_World2DChainGround)->Unit(benchmark::kMillisecond);

void BM_World2DBoxGround(benchmark::State& state)
{
    if (CheckAtRest(state))
        TimeFreshScenes<BoxGroundScene>(state, kEdgeSteps);
}
BENCHMARK(BM_World2DBoxGround)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_World2DChainGround", "BM_World2DBoxGround", "<=1.2");
