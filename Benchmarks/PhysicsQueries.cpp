// One frame of scripts' scene queries: 10,000 raycasts and 2,000 sphere casts into the 1,000 unit
// boxes of the physics step's scene resting on their ground box, through the physics manager's query
// object (filter callback, hit conversion, the kit's scene over Bullet). Beside it the same rays and
// sweeps through a bare Bullet world of the same boxes with rayTest and convexSweepTest and their
// closest-hit callbacks, the kit's cost floor. Both must report the same hits, at the same distances,
// before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/BulletPeerWorld.h"
#include "Benchmarks/Comparisons.h"
#include "Benchmarks/PhysicsBoxGrid.h"
#include "Benchmarks/PhysicsEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

namespace
{
const int kRays = 10000;
const int kCasts = 2000;
const float kCastRadius = 0.3f;

// Starts above the boxes and the ground, so that some meet a box, some the ground between boxes,
// and some (off the ground's edge) nothing. Sphere casts lean a little; rays go straight down and
// keep 8 cm from every edge, where Bullet's approximate ray (which meets a box's rounded margin up
// to about 4 cm past its edge) and the kit's exact one disagree on whether a face is met at all.
struct Query
{
    Vector3f origin, direction;
    float length;
};
bool NearAnEdge(float along, float gridHalf, float groundHalf)
{
    const float inCell =
        std::fabs(std::fmod(along + gridHalf * kBoxGridSpacing + 100.0f * kBoxGridSpacing, kBoxGridSpacing));
    const float fromBox = std::min(std::fabs(inCell - 0.0f), std::fabs(inCell - kBoxGridSpacing));
    return std::fabs(fromBox - 0.5f) < 0.08f || std::fabs(std::fabs(along) - groundHalf) < 0.08f;
}
std::vector<Query> Queries(int count, uint32_t seed, float height, float length, bool lean)
{
    std::vector<Query> queries;
    uint32_t state = seed;
    const auto next = [&]
    {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1u << 24);
    };
    while (int(queries.size()) < count)
    {
        const Vector3f origin((next() - 0.5f) * 90.0f, height, (next() - 0.5f) * 70.0f);
        Vector3f direction(0.0f, -1.0f, 0.0f);
        if (lean)
        {
            direction = Vector3f((next() - 0.5f) * 0.4f, -1.0f, (next() - 0.5f) * 0.4f);
            direction = direction / Magnitude(direction);
        }
        else if (NearAnEdge(origin.x, 0.5f * float(kBoxGridColumns - 1), kBoxGridGroundSize.x * 0.5f) ||
                 NearAnEdge(origin.z, 0.5f * float(kBoxGridRows - 1), kBoxGridGroundSize.z * 0.5f))
            continue;
        queries.push_back({origin, direction, length});
    }
    return queries;
}

struct Answer
{
    bool hit = false;
    float distance = 0.0f;
};

// The boxes resting on the ground.
struct EngineScene : EngineBoxGrid
{
    EngineScene() : EngineBoxGrid(0.5f) {}
    static Answer Raycast(const Query& q)
    {
        RaycastHit hit;
        Answer answer;
        answer.hit = GetPhysicsManager().Raycast(Ray(q.origin, q.direction), q.length, hit, ~0u,
                                                 kQueryTriggerInteractionUseGlobal);
        answer.distance = answer.hit ? hit.distance : 0.0f;
        return answer;
    }
    static Answer SphereCast(const Query& q)
    {
        RaycastHit hit;
        Answer answer;
        answer.hit = GetPhysicsManager().CapsuleCast(q.origin, q.origin, kCastRadius, q.direction, q.length, hit, ~0u,
                                                     kQueryTriggerInteractionUseGlobal);
        answer.distance = answer.hit ? hit.distance : 0.0f;
        return answer;
    }
};

struct BulletScene : BulletPeerWorld
{
    btBoxShape groundShape{
        btVector3(kBoxGridGroundSize.x * 0.5f, kBoxGridGroundSize.y * 0.5f, kBoxGridGroundSize.z * 0.5f)};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    btSphereShape sphere{kCastRadius};
    std::vector<std::unique_ptr<btRigidBody>> bodies;

    BulletScene()
    {
        btRigidBody::btRigidBodyConstructionInfo groundInfo(0.0f, nullptr, &groundShape);
        groundInfo.m_startWorldTransform.setOrigin(btVector3(0.0f, -0.5f, 0.0f));
        bodies.push_back(std::make_unique<btRigidBody>(groundInfo));
        btVector3 inertia;
        boxShape.calculateLocalInertia(1.0f, inertia);
        for (const Vector3f& p : BoxGridPositions(0.5f))
        {
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, nullptr, &boxShape, inertia);
            info.m_startWorldTransform.setIdentity();
            info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
            bodies.push_back(std::make_unique<btRigidBody>(info));
        }
        for (auto& body : bodies)
            world.addRigidBody(body.get());
        world.updateAabbs();
    }
    ~BulletScene()
    {
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
    }
    Answer Raycast(const Query& q) const
    {
        const btVector3 from(q.origin.x, q.origin.y, q.origin.z);
        const btVector3 to = from + btVector3(q.direction.x, q.direction.y, q.direction.z) * q.length;
        btCollisionWorld::ClosestRayResultCallback closest(from, to);
        world.rayTest(from, to, closest);
        return {closest.hasHit(), closest.hasHit() ? float(closest.m_closestHitFraction) * q.length : 0.0f};
    }
    Answer SphereCast(const Query& q) const
    {
        const btVector3 from(q.origin.x, q.origin.y, q.origin.z);
        const btVector3 to = from + btVector3(q.direction.x, q.direction.y, q.direction.z) * q.length;
        btCollisionWorld::ClosestConvexResultCallback closest(from, to);
        world.convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                              btTransform(btQuaternion::getIdentity(), to), closest);
        return {closest.hasHit(), closest.hasHit() ? float(closest.m_closestHitFraction) * q.length : 0.0f};
    }
};

const std::vector<Query>& Rays()
{
    static const std::vector<Query> rays = Queries(kRays, 1, 10.0f, 20.0f, false);
    return rays;
}

const std::vector<Query>& Casts()
{
    static const std::vector<Query> casts = Queries(kCasts, 2, 5.0f, 10.0f, true);
    return casts;
}

EngineScene* s_Engine = nullptr;
BulletScene* s_Bullet = nullptr;

// Both scenes made once; every ray and cast answered alike: hit or not, and
// distances within 3 cm (Bullet's convex ray iteration stops short of a face by up to about a
// centimetre on a unit box and two on the ground, which the kit corrects to the exact hit).
bool Ready(benchmark::State& state)
{
    return AgreedOnce(state, StartPhysicsEngine, "PhysicsQueries", "the engine and bare Bullet disagree on the hits",
                      []
                      {
                          s_Engine = new EngineScene;
                          s_Bullet = new BulletScene;
                          int hits = 0;
                          for (const auto& [queries, cast] : {std::pair(&Rays(), false), std::pair(&Casts(), true)})
                              for (size_t i = 0; i < queries->size(); ++i)
                              {
                                  const Query& q = (*queries)[i];
                                  const Answer a = cast ? EngineScene::SphereCast(q) : EngineScene::Raycast(q);
                                  const Answer b = cast ? s_Bullet->SphereCast(q) : s_Bullet->Raycast(q);
                                  if (a.hit != b.hit || std::fabs(a.distance - b.distance) > 3e-2f)
                                  {
                                      fprintf(stderr, "PhysicsQueries: %s %zu: engine %d at %g, Bullet %d at %g\n",
                                              cast ? "cast" : "ray", i, int(a.hit), a.distance, int(b.hit), b.distance);
                                      return false;
                                  }
                                  hits += a.hit ? 1 : 0;
                              }
                          if (hits < (kRays + kCasts) / 2 || hits == kRays + kCasts)
                          {
                              fprintf(stderr,
                                      "PhysicsQueries: %d of %d queries hit: the scene does not test both ways\n", hits,
                                      kRays + kCasts);
                              return false;
                          }
                          return true;
                      });
}

template<class Scene>
void RunFrame(const Scene& scene, benchmark::State& state)
{
    int hits = 0;
    for (auto _ : state)
    {
        for (const Query& q : Rays())
            hits += scene.Raycast(q).hit ? 1 : 0;
        for (const Query& q : Casts())
            hits += scene.SphereCast(q).hit ? 1 : 0;
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(int64_t(state.iterations()) * (kRays + kCasts));
}

void BM_PhysicsQueriesEngine(benchmark::State& state)
{
    if (Ready(state))
        RunFrame(*s_Engine, state);
}
BENCHMARK(BM_PhysicsQueriesEngine)->Unit(benchmark::kMillisecond);

void BM_PhysicsQueriesBullet(benchmark::State& state)
{
    if (Ready(state))
        RunFrame(*s_Bullet, state);
}
BENCHMARK(BM_PhysicsQueriesBullet)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_PhysicsQueriesEngine", "BM_PhysicsQueriesBullet", "<=1.2");
