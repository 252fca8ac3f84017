// One frame of a particle system's world collisions: 10,000 particles falling onto a grid of 100 box
// colliders of the 3D world, every particle's move cast as a sphere through the physics module's
// batched casts at high quality, responded to and recorded. Beside it the same sphere sweeps made
// one by one in a bare Bullet world of the same boxes with convexSweepTest, the kit's floor; both
// must hit the same particles before anything is timed. And the same frame at medium quality with
// a budget of a tenth of the particles, the rest served from the surfaces the cache remembers,
// beside the high-quality frame.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/HeadlessEngine.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/PhysicsManager.h"

namespace
{
const int kBoxesPerSide = 10;
const float kBoxSpacing = 2.0F;
const int kParticlesPerSide = 100;
const int kParticles = kParticlesPerSide * kParticlesPerSide;
const float kSize = 0.2F;
const float kRadius = 0.5F * kSize;
const float kFallSpeed = 5.0F;
const float kStep = 0.02F;
const int kMediumBudget = kParticles / 10;

float BoxCoordinate(int i)
{
    return (float(i) - 0.5F * float(kBoxesPerSide - 1)) * kBoxSpacing;
}

// Spread over the whole grid (a quarter of them over a box) just above the box tops: each move of
// 0.1 units crosses the height where a sphere over a box touches it. None starts over an edge of a
// box or of a cache cell (0.05 off them), so every cell over a box holds only particles over it.
Vector3f ParticleStart(int i)
{
    const float extent = float(kBoxesPerSide) * kBoxSpacing;
    const float x = (float(i % kParticlesPerSide) + 0.25F) / float(kParticlesPerSide) - 0.5F;
    const float z = (float(i / kParticlesPerSide) + 0.25F) / float(kParticlesPerSide) - 0.5F;
    return Vector3f(x * extent, 0.5F + kRadius + 0.05F, z * extent);
}

bool StartEngine()
{
    static const bool started = []
    {
        if (!StartHeadlessEngine())
            return false;
        if (!JobQueueCreated())
            CreateJobQueue("Particle benchmark", "Particle worker", 4);
        SetIsWorldPlaying(true);
        return GetPhysicsManagerPtr() != nullptr && GetDynamicsScene() != nullptr;
    }();
    return started;
}

struct EngineScene
{
    std::vector<GameObject*> boxes;
    GameObject* emitter = nullptr;
    ParticleSystem* system = nullptr;
    // The particles' starting streams, put back before every frame.
    std::vector<float> start[6];

    EngineScene()
    {
        for (int row = 0; row < kBoxesPerSide; ++row)
            for (int column = 0; column < kBoxesPerSide; ++column)
            {
                GameObject& box = CreateGameObject("Box", "Transform", nullptr);
                box.QueryComponentTransform()->SetPosition(Vector3f(BoxCoordinate(column), 0.0F, BoxCoordinate(row)));
                AddComponent(box, "BoxCollider");
                boxes.push_back(&box);
            }
        emitter = &CreateGameObject("Rain", "Transform", "ParticleSystem", nullptr);
        system = emitter->QueryComponent<ParticleSystem>();
        system->Stop(kStopEmittingAndClear);
        system->GetShapeModule().enabled = false;
        system->GetEmissionModule().data.rateOverTime.scalar = 0.0F;
        system->GetReadOnlyStateForWrite().playOnAwake = false;
        system->SetMaxNumParticles(kParticles);
        system->GetInitialModule().gravityModifier.scalar = 0.0F;
        system->GetInitialModule().startLifetime.scalar = 1e6F;
        CollisionModule& collision = system->GetCollisionModule();
        collision.enabled = true;
        collision.type = kCollisionWorld;
        collision.quality = 0;
        system->Play();
        system->Emit(kParticles);
        ParticleSystemParticles& p = system->GetParticles();
        for (int c = 0; c < 6; ++c)
            start[c].resize(kParticles);
        for (int i = 0; i < int(p.array_size()); ++i)
        {
            const Vector3f at = ParticleStart(i);
            for (int k = 0; k < 3; ++k)
            {
                start[k][size_t(i)] = at[k];
                start[3 + k][size_t(i)] = k == 1 ? -kFallSpeed : 0.0F;
            }
            p.Float(kParticleSizeX)[i] = kSize;
        }
    }
    ~EngineScene()
    {
        ParticleSystem::SyncJobs(true);
        DestroyObjectHighLevel(emitter);
        for (GameObject* box : boxes)
            DestroyObjectHighLevel(box);
    }
    // One frame from the starting streams at the quality and budget; true for the particles turned
    // back (bounce 1: their fall mirrored) when hits is given.
    void Frame(int quality, int budget, std::vector<bool>* hits = nullptr)
    {
        ParticleSystemParticles& p = system->GetParticles();
        for (int k = 0; k < 3; ++k)
        {
            memcpy(p.Float(kParticlePositionX + k), start[k].data(), sizeof(float) * kParticles);
            memcpy(p.Float(kParticleVelocityX + k), start[3 + k].data(), sizeof(float) * kParticles);
            memset(p.Float(kParticleModuleVelocityX + k), 0, sizeof(float) * kParticles);
        }
        system->GetCollisionModule().quality = quality;
        ParticleSystem::Update(*system, kStep, 0, budget);
        if (hits != nullptr)
        {
            hits->assign(p.array_size(), false);
            for (size_t i = 0; i < p.array_size(); ++i)
                (*hits)[i] = p.Float(kParticleVelocityY)[i] > 0.0F;
        }
    }
};

struct BulletScene
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    btBoxShape boxShape{btVector3(0.5F, 0.5F, 0.5F)};
    btSphereShape sphere{kRadius};
    std::vector<std::unique_ptr<btCollisionObject>> objects;

    BulletScene()
    {
        for (int row = 0; row < kBoxesPerSide; ++row)
            for (int column = 0; column < kBoxesPerSide; ++column)
            {
                auto box = std::make_unique<btCollisionObject>();
                box->setCollisionShape(&boxShape);
                btTransform at;
                at.setIdentity();
                at.setOrigin(btVector3(BoxCoordinate(column), 0.0F, BoxCoordinate(row)));
                box->setWorldTransform(at);
                world.addCollisionObject(box.get());
                objects.push_back(std::move(box));
            }
        world.updateAabbs();
    }
    ~BulletScene()
    {
        for (auto& object : objects)
            world.removeCollisionObject(object.get());
    }
    // The particles' moves of one frame swept as spheres; true for those that meet a box.
    void Frame(std::vector<bool>& hits) const
    {
        hits.assign(kParticles, false);
        for (int i = 0; i < kParticles; ++i)
        {
            const Vector3f at = ParticleStart(i);
            const btVector3 from(at.x, at.y, at.z);
            const btVector3 to = from + btVector3(0.0F, -kFallSpeed * kStep, 0.0F);
            btCollisionWorld::ClosestConvexResultCallback closest(from, to);
            world.convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                                  btTransform(btQuaternion::getIdentity(), to), closest);
            hits[size_t(i)] = closest.hasHit();
        }
    }
};

EngineScene* s_Engine = nullptr;
BulletScene* s_Bullet = nullptr;

int Count(const std::vector<bool>& hits)
{
    int n = 0;
    for (bool hit : hits)
        n += hit ? 1 : 0;
    return n;
}

// Whether a particle starts over a box inside its edges, where every cell of the cache (half a unit
// across, the boxes' edges on cell borders) lies over the box top. A cell reaching past a box's
// edge remembers the surface of whichever of its particles was cast last, maybe the rounded edge
// of the sphere's sweep.
bool OverABoxsCells(const Vector3f& at)
{
    const auto inside = [](float along)
    {
        const float fromCentre = std::fmod(along + 100.0F * kBoxSpacing, kBoxSpacing) - 0.5F * kBoxSpacing;
        return std::fabs(fromCentre) < 0.5F - 1e-3F;
    };
    return inside(at.x) && inside(at.z);
}

// Both scenes made once; the engine's high-quality frame and Bullet's sweeps hit the same particles,
// a quarter of them or more and not all; the medium-quality frames, once the budget has gone round
// every particle, turn back every particle over a box inside its edges from what the cache
// remembers.
bool Ready(benchmark::State& state)
{
    static const bool agreed = []
    {
        if (!StartEngine())
        {
            fprintf(stderr, "ParticleCollision: the engine or its physics scene did not start\n");
            return false;
        }
        s_Engine = new EngineScene;
        s_Bullet = new BulletScene;
        if (int(s_Engine->system->GetParticles().array_size()) != kParticles)
        {
            fprintf(stderr, "ParticleCollision: %zu particles emitted of %d\n",
                    s_Engine->system->GetParticles().array_size(), kParticles);
            return false;
        }
        std::vector<bool> engine, bullet;
        s_Engine->Frame(0, 0, &engine);
        s_Bullet->Frame(bullet);
        for (int i = 0; i < kParticles; ++i)
            if (engine[size_t(i)] != bullet[size_t(i)])
            {
                fprintf(stderr, "ParticleCollision: particle %d: engine %d, Bullet %d\n", i, int(engine[size_t(i)]),
                        int(bullet[size_t(i)]));
                return false;
            }
        const int hits = Count(engine);
        if (hits < kParticles / 4 || hits == kParticles)
        {
            fprintf(stderr, "ParticleCollision: %d of %d particles hit: the scene does not test both ways\n", hits,
                    kParticles);
            return false;
        }
        std::vector<bool> medium;
        for (int frame = 0; frame <= kParticles / kMediumBudget; ++frame)
            s_Engine->Frame(1, kMediumBudget, &medium);
        int over = 0;
        for (int i = 0; i < kParticles; ++i)
            if (OverABoxsCells(ParticleStart(i)))
            {
                ++over;
                if (!medium[size_t(i)])
                {
                    fprintf(stderr, "ParticleCollision: particle %d, over a box, falls through at medium quality\n", i);
                    return false;
                }
            }
        if (over < kParticles / 8)
        {
            fprintf(stderr, "ParticleCollision: only %d particles over the boxes' cells\n", over);
            return false;
        }
        return true;
    }();
    if (!agreed)
        state.SkipWithError("the engine and bare Bullet disagree on the hits");
    return agreed;
}

void BM_ParticleCollisionHigh(benchmark::State& state)
{
    if (!Ready(state))
        return;
    for (auto _ : state)
        s_Engine->Frame(0, 0);
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_ParticleCollisionHigh)->Unit(benchmark::kMillisecond);

void BM_ParticleCollisionBullet(benchmark::State& state)
{
    if (!Ready(state))
        return;
    std::vector<bool> hits;
    for (auto _ : state)
    {
        s_Bullet->Frame(hits);
        benchmark::DoNotOptimize(Count(hits));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_ParticleCollisionBullet)->Unit(benchmark::kMillisecond);

void BM_ParticleCollisionMedium(benchmark::State& state)
{
    if (!Ready(state))
        return;
    for (auto _ : state)
        s_Engine->Frame(1, kMediumBudget);
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_ParticleCollisionMedium)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_ParticleCollisionHigh", "BM_ParticleCollisionBullet", "<=1.3");
BENCHMARK_COMPARE("BM_ParticleCollisionMedium", "BM_ParticleCollisionHigh", "<=0.3");
