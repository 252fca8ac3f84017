// 10,000 rays and 2,000 circle casts through 1,000 colliders (boxes and circles scattered over a
// 400 x 400 square) answered by the 2D module's queries, beside the same questions put to every
// fixture in turn (each fixture's own ray test and time of impact), the answer without a broad
// phase. Both must name the same nearest collider at the same fraction before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/Physics2DEngine.h"

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/RaycastHit2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2Collision.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Solver/b2TimeOfImpact.h"

namespace
{
// Both counts of questions also feed the hit threshold in CheckAgreement and the items per
// iteration, so changing one here moves those with it.
const int kColliders = 1000;
const int kRays = 10000;
const int kCircleCasts = 2000;
// Shared by ModuleCast and BruteCast: the two answers compare only while both sweep a circle of
// the same radius.
const float kCastRadius = 0.5f;
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Segment
{
    Vector2f start, end;
};

// A miss is a null collider. The fraction runs from 0 at a segment's start to 1 at its end, so the
// initial 2 lies beyond every real hit and the first one found always replaces it.
struct Nearest
{
    const Collider2D* collider = nullptr;
    float fraction = 2.0f;
};

// The colliders and the questions, made once: static colliders on the ground body.
struct QueryScene
{
    // The two lists run in parallel, colliders[i] sitting on objects[i]. Only the objects are
    // destroyed; the collider pointers are borrowed from them.
    std::vector<GameObject*> objects;
    std::vector<Collider2D*> colliders;
    std::vector<Segment> rays, casts;

    QueryScene()
    {
        // The fixed seed repeats the scene from run to run. All draws come from this one
        // generator, so adding or removing a draw changes every shape and segment after it.
        std::mt19937 random(1234);
        std::uniform_real_distribution<float> where(-200.0f, 200.0f), size(0.5f, 4.0f), reach(5.0f, 60.0f),
            turn(0.0f, 6.2831853f);
        for (int i = 0; i < kColliders; ++i)
        {
            // Even indices become boxes and odd ones circles, 500 of each. A box draws two sides
            // and a circle one diameter, halved to a radius of 0.25 to 2, so both kinds span
            // similar widths.
            const bool box = i % 2 == 0;
            GameObject& go =
                CreateGameObject("Shape", "Transform", box ? "BoxCollider2D" : "CircleCollider2D", nullptr);
            go.QueryComponentTransform()->SetPosition(Vector3f(where(random), where(random), 0.0f));
            if (box)
                go.QueryComponent<BoxCollider2D>()->SetSize(Vector2f(size(random), size(random)));
            else
                go.QueryComponent<CircleCollider2D>()->SetRadius(size(random) * 0.5f);
            objects.push_back(&go);
            colliders.push_back(go.QueryComponent<Collider2D>());
        }
        // Picks a start inside the square, then a direction and a length of 5 to 60. The end may
        // fall outside the square, where no collider is centred.
        auto segment = [&]
        {
            const Vector2f start(where(random), where(random));
            const float angle = turn(random), length = reach(random);
            return Segment{start, start + Vector2f(std::cos(angle), std::sin(angle)) * length};
        };
        for (int i = 0; i < kRays; ++i)
            rays.push_back(segment());
        for (int i = 0; i < kCircleCasts; ++i)
            casts.push_back(segment());
    }
    ~QueryScene()
    {
        for (GameObject* go : objects)
            DestroyObjectHighLevel(go);
    }
};

// Null until CheckAgreement builds it. The brute-force functions and the timed loops dereference
// it without a test, so that check has to come first.
QueryScene* g_Scene = nullptr;

// Takes the first entry of the result as the nearest hit, which relies on the query returning its
// hits in order; the comparison with BruteRay would show it if they were not. The caller's array
// is reused, so it is cleared before each question.
Nearest ModuleRay(const Segment& s, Physics2DManager::HitArray& hits)
{
    hits.clear();
    Nearest nearest;
    if (GetPhysicsManager2D()->LinecastAll(s.start, s.end, -1, -kInf, kInf, nullptr, false, hits) > 0)
        nearest = Nearest{hits[0].collider, hits[0].fraction};
    return nearest;
}

// Keeps the smallest fraction over all fixtures. On a segment from (0, 0) to (10, 0), a hit at x =
// 5 gives 0.5, a later one at x = 3 replaces it with 0.3, and one at x = 7 is then passed over. On
// an exact tie the earlier collider stays.
Nearest BruteRay(const Segment& s)
{
    b2RayCastInput input;
    input.p1 = b2Vec2(s.start.x, s.start.y);
    input.p2 = b2Vec2(s.end.x, s.end.y);
    input.maxFraction = 1.0f;
    Nearest nearest;
    for (const Collider2D* collider : g_Scene->colliders)
        for (const b2Fixture* fixture : collider->GetFixtures())
        {
            b2RayCastOutput output;
            if (fixture->GetShape()->RayCast(&output, input, fixture->GetBody()->GetTransform(), 0) &&
                output.fraction < nearest.fraction)
                nearest = Nearest{collider, output.fraction};
        }
    return nearest;
}

Nearest ModuleCast(const Segment& s, Physics2DManager::HitArray& hits)
{
    hits.clear();
    Nearest nearest;
    // The direction goes in unnormalised with its length as the distance: from (0, 0) to (3, 4) it
    // is (3, 4) over 5. The hit's fraction is then a share of the whole segment, as BruteCast's
    // time is.
    const Vector2f d = s.end - s.start;
    if (GetPhysicsManager2D()->CircleCastAll(s.start, kCastRadius, d, Magnitude(d), -1, -kInf, kInf, nullptr, false,
                                             hits) > 0)
        nearest = Nearest{hits[0].collider, hits[0].fraction};
    return nearest;
}

// The time of impact against every fixture, a start already overlapping taken as the settings allow.
Nearest BruteCast(const Segment& s)
{
    // The circle's centre moves from the segment's start at time 0 to its end at time 1 without
    // turning, so a time of impact reads directly as a fraction.
    b2CircleShape circle;
    circle.m_radius = kCastRadius;
    b2Sweep sweep;
    sweep.localCenter.SetZero();
    sweep.c0 = b2Vec2(s.start.x, s.start.y);
    sweep.c = b2Vec2(s.end.x, s.end.y);
    sweep.a0 = sweep.a = 0.0f;
    const bool startInside = GetPhysics2DSettings().GetQueriesStartInColliders();
    Nearest nearest;
    for (const Collider2D* collider : g_Scene->colliders)
        for (const b2Fixture* fixture : collider->GetFixtures())
        {
            const b2Body* body = fixture->GetBody();
            b2TOIInput input;
            input.proxyA.Set(&circle, 0);
            input.proxyB.Set(fixture->GetShape(), 0);
            input.sweepA = sweep;
            input.sweepB.localCenter = body->GetLocalCenter();
            // Equal start and end values keep the collider still. A sweep follows the centre of
            // mass, so the world centre must be paired with the local centre set above, or the
            // shape would be placed wrongly.
            input.sweepB.c0 = input.sweepB.c = body->GetWorldCenter();
            input.sweepB.a0 = input.sweepB.a = body->GetAngle();
            input.tMax = 1.0f;
            b2TOIOutput output;
            b2TimeOfImpact(&output, &input);
            // Touching at the very start counts only when the circle does not already overlap.
            b2Transform start;
            start.Set(sweep.c0, 0.0f);
            // Touching at t = 0.4 is a hit at once. Touching at t = 0 is a hit if starts inside
            // count or the shapes do not overlap there; the overlap test runs only for that case.
            // A start reported as overlapped counts only when the setting allows it, and any other
            // state is a miss.
            const bool hit = (output.state == b2TOIOutput::e_touching &&
                              (output.t > 1.1920929e-6f || startInside ||
                               !b2TestOverlap(&circle, 0, fixture->GetShape(), 0, start, body->GetTransform()))) ||
                             (output.state == b2TOIOutput::e_overlapped && startInside);
            if (hit && output.t < nearest.fraction)
                nearest = Nearest{collider, output.t};
        }
    return nearest;
}

// Casts normalise their direction and scale it back by the distance: the end moves by rounding.
bool Agree(const char* what, size_t i, const Nearest& module, const Nearest& brute, float tolerance)
{
    // Two misses agree without looking at fractions. Otherwise the collider itself must match, so
    // two different colliders at equal fractions count as a disagreement.
    if (module.collider == brute.collider &&
        (module.collider == nullptr || std::fabs(module.fraction - brute.fraction) <= tolerance))
        return true;
    fprintf(stderr, "Physics2DQueries: %s %zu meets %p at %g in the module, %p at %g tried on every fixture\n", what, i,
            static_cast<const void*>(module.collider), module.fraction, static_cast<const void*>(brute.collider),
            brute.fraction);
    return false;
}

bool CheckAgreement(benchmark::State& state)
{
    // Runs once per process, however often the benchmarks are entered; later calls reuse the
    // result but still mark their own state as skipped after a failure.
    static const bool agreed = []
    {
        if (!StartPhysics2DEngine())
        {
            fprintf(stderr, "Physics2DQueries: the engine or its 2D world did not start\n");
            return false;
        }
        // Only what the segments cross: a start inside a collider is the overlap test's question.
        GetPhysics2DSettings().SetQueriesStartInColliders(false);
        // Built after the engine has started, since it creates game objects, and kept for the
        // timed loops.
        g_Scene = new QueryScene;
        Physics2DManager::HitArray hits;
        // Counts rays and casts together: of 12,000 questions at least 1,200 must meet a collider,
        // so 1,199 would fail the check.
        int met = 0;
        for (size_t i = 0; i < g_Scene->rays.size(); ++i)
        {
            const Nearest module = ModuleRay(g_Scene->rays[i], hits);
            if (!Agree("ray", i, module, BruteRay(g_Scene->rays[i]), 1e-5f))
                return false;
            met += module.collider != nullptr;
        }
        for (size_t i = 0; i < g_Scene->casts.size(); ++i)
        {
            const Nearest module = ModuleCast(g_Scene->casts[i], hits);
            if (!Agree("circle cast", i, module, BruteCast(g_Scene->casts[i]), 1e-4f))
                return false;
            met += module.collider != nullptr;
        }
        // A scene the questions mostly miss would time nothing.
        if (met < (kRays + kCircleCasts) / 10)
        {
            fprintf(stderr, "Physics2DQueries: only %d of the questions meet a collider\n", met);
            return false;
        }
        return true;
    }();
    if (!agreed)
        state.SkipWithError("the module's queries and the test of every fixture disagree");
    return agreed;
}

void BM_Physics2DQueriesModule(benchmark::State& state)
{
    // Stands before the loop so that building the scene and comparing the answers stay out of the
    // measured time.
    if (!CheckAgreement(state))
        return;
    Physics2DManager::HitArray hits;
    for (auto _ : state)
    {
        for (const Segment& s : g_Scene->rays)
            benchmark::DoNotOptimize(ModuleRay(s, hits));
        for (const Segment& s : g_Scene->casts)
            benchmark::DoNotOptimize(ModuleCast(s, hits));
    }
    // One iteration answers 12,000 questions, so the reported rate is questions per second, not
    // passes over the scene.
    state.SetItemsProcessed(int64_t(state.iterations()) * (kRays + kCircleCasts));
}
BENCHMARK(BM_Physics2DQueriesModule)->Unit(benchmark::kMillisecond);

void BM_Physics2DQueriesEveryFixture(benchmark::State& state)
{
    if (!CheckAgreement(state))
        return;
    // Each pass tries 12,000 questions against 1,000 colliders, 12 million pairs, which is the
    // cost the module's queries are measured against.
    for (auto _ : state)
    {
        for (const Segment& s : g_Scene->rays)
            benchmark::DoNotOptimize(BruteRay(s));
        for (const Segment& s : g_Scene->casts)
            benchmark::DoNotOptimize(BruteCast(s));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (kRays + kCircleCasts));
}
BENCHMARK(BM_Physics2DQueriesEveryFixture)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_Physics2DQueriesModule", "BM_Physics2DQueriesEveryFixture", "<=0.1");
