// One frame of 100,000 downward rays into a 513 × 513 terrain through the physics manager's query
// object (filter callback, hit conversion, the kit's scene over Bullet, the terrain collider's
// height field). Beside it the same rays against a bare btHeightfieldTerrainShape of the same
// samples in a Bullet collision world, the kit's cost floor. Both must report the same hits at the
// same heights before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/HeadlessEngine.h"
#include "Benchmarks/PhysicsEngine.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <btBulletDynamicsCommon.h>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Modules/IPhysics.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/TerrainCollider.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"

// Declared outside the unnamed namespace; inside it, the name would mean a different function
// local to this file.
void InitializeModule_Physics();

namespace
{
// 513 samples leave 512 cells a side, 1000 / 512 = 1.953125 units wide.
const int kSide = 513;
const Vector3f kSize(1000.0f, 120.0f, 1000.0f);
const int kRays = 100000;

// Runs its steps once and keeps the answer, so a failed start is not tried again.
bool StartEngine()
{
    static const bool started = []
    {
        if (!StartHeadlessEngine())
            return false;
        // This and the two checks below create a service if it is absent, so whatever
        // StartHeadlessEngine has already set up is kept.
        if (!JobQueueCreated())
            CreateJobQueue("Terrain benchmark", "Physics worker", 4);
        if (GetITerrainManager() == nullptr)
            SetITerrainManager(new TerrainManager());
        if (GetIPhysics() == nullptr)
            InitializeModule_Physics();
        return GetPhysicsManagerPtr() != nullptr && GetDynamicsScene() != nullptr;
    }();
    return started;
}

// Rolling hills, 0 ... 32766 in samples, index x × side + z as the heightmap stores them.
std::vector<int16_t> Samples()
{
    std::vector<int16_t> samples(size_t(kSide) * kSide);
    for (int x = 0; x < kSide; ++x)
        for (int z = 0; z < kSide; ++z)
        {
            // Divided by kSide - 1, so that the last sample lands on 1 exactly.
            const float u = float(x) / float(kSide - 1), v = float(z) / float(kSide - 1);
            const float h = 0.5f + 0.25f * std::sin(u * 12.0f) * std::cos(v * 9.0f) + 0.2f * std::sin((u + v) * 31.0f);
            // The waves keep h between 0.05 and 0.95. The clamp holds the product within int16_t
            // should the amplitudes be raised.
            samples[size_t(x) * kSide + size_t(z)] =
                int16_t(std::lround(std::fmin(std::fmax(h, 0.0f), 1.0f) * 32766.0f));
        }
    return samples;
}

// Direction and length are the same for every ray and stand in the two Raycast methods.
struct Query
{
    Vector3f origin;
};

// Origins lie at height 200, above the terrain's 120, with x and z between -25 and 1025 over a
// field from 0 to 1000. About (1000 / 1050)² = 91 % of them stand over it.
std::vector<Query> Rays()
{
    std::vector<Query> rays;
    // A fixed start, so repeated runs cast the same rays.
    uint32_t state = 7;
    const auto next = [&]
    {
        // Unsigned arithmetic wraps at 2^32, which is the generator's modulus.
        state = state * 1664525u + 1013904223u;
        // Takes the upper 24 bits, which a float holds exactly, so the result is at least 0 and
        // stays below 1.
        return float(state >> 8) / float(1u << 24);
    };
    // Some start off the terrain's edge and meet nothing.
    for (int i = 0; i < kRays; ++i)
        rays.push_back({Vector3f(next() * kSize.x * 1.05f - 0.025f * kSize.x, 200.0f,
                                 next() * kSize.z * 1.05f - 0.025f * kSize.z)});
    return rays;
}

// A miss leaves the height at 0 in both scenes, so two misses compare equal.
struct Answer
{
    bool hit = false;
    float height = 0.0f;
};

struct EngineScene
{
    TerrainData* data = nullptr;
    GameObject* ground = nullptr;

    explicit EngineScene(const std::vector<int16_t>& samples)
    {
        data =
            static_cast<TerrainData*>(Object::Produce(TypeOf<TerrainData>(), 0, kMemBaseObject, kCreateObjectDefault));
        data->Reset();
        Heightmap& heightmap = data->GetHeightmap();
        heightmap.SetResolution(kSide);
        heightmap.SetSize(kSize);
        // SetHeights takes fractions with x running fastest, while the samples have z fastest. The
        // sample at x = 2, z = 3 moves from index 1029 to 3 × 513 + 2 = 1541, divided by 32766.
        std::vector<float> values(samples.size());
        for (int x = 0; x < kSide; ++x)
            for (int z = 0; z < kSide; ++z)
                values[size_t(z) * kSide + size_t(x)] = float(samples[size_t(x) * kSide + size_t(z)]) / 32766.0f;
        heightmap.SetHeights(0, 0, kSide, kSide, values.data(), false);
        ground = &CreateGameObject("Ground", "Transform", nullptr);
        // If the component can't be added, the scene is still built; HasShape then reports it to
        // Ready.
        if (auto* collider = static_cast<TerrainCollider*>(AddComponent(*ground, "TerrainCollider")))
            collider->SetTerrainData(PPtr<TerrainData>(data));
    }
    ~EngineScene()
    {
        // The ground goes first, because its collider refers to the terrain data.
        DestroyObjectHighLevel(ground);
        DestroySingleObject(data);
    }
    bool HasShape() const
    {
        const TerrainCollider* collider = ground->QueryComponent<TerrainCollider>();
        return collider != nullptr && collider->GetShape() != nullptr;
    }
    // Static because it asks the global physics manager, not this object. 400 units down from
    // height 200 end at -200, below the whole terrain.
    static Answer Raycast(const Query& q)
    {
        RaycastHit hit;
        Answer answer;
        answer.hit = GetPhysicsManager().Raycast(Ray(q.origin, Vector3f(0.0f, -1.0f, 0.0f)), 400.0f, hit, ~0u,
                                                 kQueryTriggerInteractionUseGlobal);
        answer.height = answer.hit ? hit.point.y : 0.0f;
        return answer;
    }
};

// The order of the members matters: the world takes pointers to the three before it, and the shape
// reads columnMajor in place, so the samples must outlive it.
struct BulletScene
{
    std::vector<int16_t> columnMajor;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &configuration};
    std::unique_ptr<btHeightfieldTerrainShape> shape;
    btCollisionObject object;

    explicit BulletScene(const std::vector<int16_t>& samples) : columnMajor(samples.size())
    {
        // Each starts at the opposite extreme, so the first sample replaces both.
        int16_t low = INT16_MAX, high = INT16_MIN;
        for (int x = 0; x < kSide; ++x)
            for (int z = 0; z < kSide; ++z)
            {
                const int16_t h = samples[size_t(x) * kSide + size_t(z)];
                // The same turn of the grid as in EngineScene, since Bullet's field has its width,
                // here x, running fastest.
                columnMajor[size_t(z) * kSide + size_t(x)] = h;
                low = std::min(low, h);
                high = std::max(high, h);
            }
        const float spacingX = kSize.x / float(kSide - 1), spacingZ = kSize.z / float(kSide - 1);
        const float heightScale = kSize.y / 32766.0f;
        // Gets raw sample units with a scale of 1 and the raw low and high; the local scaling
        // below turns them into world units. The 1 after them makes y the up axis.
        shape = std::make_unique<btHeightfieldTerrainShape>(kSide, kSide, columnMajor.data(), 1.0f, float(low),
                                                            float(high), 1, PHY_SHORT, false);
        shape->setLocalScaling(btVector3(spacingX, heightScale, spacingZ));
        // Bullet centres the field on its box; sample (0, 0) at height 0 stands at the origin.
        btTransform pose;
        pose.setIdentity();
        // In x and z this is half the terrain, 0.5 × 512 × 1.953125 = 500. In y it is the middle
        // of the heights: a low of 2000 and a high of 30000 would give 16000 × 120 / 32766 = 58.6.
        pose.setOrigin(btVector3(0.5f * float(kSide - 1) * spacingX, 0.5f * (float(low) + float(high)) * heightScale,
                                 0.5f * float(kSide - 1) * spacingZ));
        object.setCollisionShape(shape.get());
        object.setWorldTransform(pose);
        // Shape and pose are set by now, because the world builds the object's bounds from them as
        // it is added.
        world.addCollisionObject(&object);
        world.updateAabbs();
    }
    // The object is declared after the world and so is destroyed before it. Removed here, it
    // leaves no dangling pointer in the world.
    ~BulletScene() { world.removeCollisionObject(&object); }
    Answer Raycast(const Query& q) const
    {
        const btVector3 from(q.origin.x, q.origin.y, q.origin.z);
        // The same 400 units as the engine's ray, or the hits could differ by reach.
        const btVector3 to = from - btVector3(0.0f, 400.0f, 0.0f);
        btCollisionWorld::ClosestRayResultCallback closest(from, to);
        world.rayTest(from, to, closest);
        return {closest.hasHit(), closest.hasHit() ? float(closest.m_hitPointWorld.y()) : 0.0f};
    }
};

// Made on the first call, which Ready makes during its check, so generating the rays is not timed.
const std::vector<Query>& AllRays()
{
    static const std::vector<Query> rays = Rays();
    return rays;
}

// Null until Ready's check has built the scenes; the benchmarks read them after Ready has returned
// true.
EngineScene* s_Engine = nullptr;
BulletScene* s_Bullet = nullptr;

// Both made once; every ray answered alike: hit or not, and heights within a millimetre.
bool Ready(benchmark::State& state)
{
    return AgreedOnce(state, StartEngine, "TerrainRaycast", "the engine and bare Bullet disagree on the hits",
                      []
                      {
                          const std::vector<int16_t> samples = Samples();
                          s_Engine = new EngineScene(samples);
                          s_Bullet = new BulletScene(samples);
                          // Without a shape every engine ray would miss, so this gives the cause
                          // before the comparison reports a mere mismatch.
                          if (!s_Engine->HasShape())
                          {
                              fprintf(stderr, "TerrainRaycast: the terrain collider has no shape\n");
                              return false;
                          }
                          int hits = 0;
                          const std::vector<Query>& rays = AllRays();
                          for (size_t i = 0; i < rays.size(); ++i)
                          {
                              const Answer a = EngineScene::Raycast(rays[i]);
                              const Answer b = s_Bullet->Raycast(rays[i]);
                              if (a.hit != b.hit || std::fabs(a.height - b.height) > 1e-3f)
                              {
                                  fprintf(stderr, "TerrainRaycast: ray %zu: engine %d at %g, Bullet %d at %g\n", i,
                                          int(a.hit), a.height, int(b.hit), b.height);
                                  return false;
                              }
                              hits += a.hit ? 1 : 0;
                          }
                          // Agreement means little if all rays hit or hardly any do. At least
                          // 50,000 must hit and at least one must miss; about 90,700 hits are
                          // expected.
                          if (hits < kRays / 2 || hits == kRays)
                          {
                              fprintf(stderr, "TerrainRaycast: %d of %d rays hit: the rays do not test both ways\n",
                                      hits, kRays);
                              return false;
                          }
                          return true;
                      });
}

// Serves both scenes, since scene.Raycast(q) compiles for the static method as well as for the
// const member.
template<class Scene>
void RunFrame(const Scene& scene, benchmark::State& state)
{
    int hits = 0;
    for (auto _ : state)
        for (const Query& q : AllRays())
            hits += scene.Raycast(q).hit ? 1 : 0;
    // Uses the count, so the compiler can't discard the queries as work without a result.
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRays);
}

void BM_TerrainRaycastEngine(benchmark::State& state)
{
    // When Ready refuses, the function returns without touching the pointer or entering the loop.
    if (Ready(state))
        RunFrame(*s_Engine, state);
}
BENCHMARK(BM_TerrainRaycastEngine)->Unit(benchmark::kMillisecond);

void BM_TerrainRaycastBullet(benchmark::State& state)
{
    if (Ready(state))
        RunFrame(*s_Bullet, state);
}
BENCHMARK(BM_TerrainRaycastBullet)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_TerrainRaycastEngine", "BM_TerrainRaycastBullet", "<=1.2");
