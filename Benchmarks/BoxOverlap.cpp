// IRaycast::IntersectAny over 10^4 boxes beside a plain scalar loop doing the same test. Neither
// finds an overlap, so both walk every box: the worst case of the batched overlap queries.
// And the physics module's BatchIntersect of 10,000 short sphere casts (2,500 records of four, as
// particles cast their steps) among 500 box colliders, beside the same casts one by one through the
// physics manager's sphere cast; both must report the same hits before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "Benchmarks/HeadlessEngine.h"
#include "Runtime/Core/Modules/Interfaces/BatchedRaycast.h"
#include "Runtime/Core/Modules/Interfaces/IRaycast.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsBatchQueries.h"
#include "Runtime/Physics/PhysicsManager.h"

namespace
{
const size_t kBoxes = 10000;

// Four query boxes, one per lane, and the boxes they are tested against. Box centres stay within
// -100 to 100 and no extent exceeds 1, so with the queries at heights 500 to 503 the vertical gap
// is about 400 where an overlap needs at most 2. That margin makes every test a miss and keeps
// either loop from leaving early.
struct Scene
{
    math::floatNx3 centers;
    math::floatNx3 extents;
    std::vector<AABB> boxes;

    Scene()
    {
        // A fixed seed, so that repeated runs of one build time the same scene.
        std::mt19937 random(3);
        std::uniform_real_distribution<float> position(-100, 100), size(0.1F, 1);
        for (int lane = 0; lane < 4; ++lane)
        {
            // The queries sit above every box.
            centers.x[lane] = position(random);
            centers.y[lane] = 500 + float(lane);
            centers.z[lane] = position(random);
            extents.x[lane] = extents.y[lane] = extents.z[lane] = size(random);
        }
        boxes.resize(kBoxes);
        for (AABB& box : boxes)
            box = AABB(Vector3f(position(random), position(random), position(random)),
                       Vector3f(size(random), size(random), size(random)));
    }
};

// Tests each box against all four lanes and returns at the first overlap, telling only that there
// is one, not which. Boxes that merely touch count as overlapping, because the comparisons are <=.
bool ScalarIntersectAny(const math::floatNx3& c, const math::floatNx3& e, const AABB* boxes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        for (int lane = 0; lane < 4; ++lane)
            if (std::fabs(c.x[lane] - boxes[i].m_Center.x) <= e.x[lane] + boxes[i].m_Extent.x &&
                std::fabs(c.y[lane] - boxes[i].m_Center.y) <= e.y[lane] + boxes[i].m_Extent.y &&
                std::fabs(c.z[lane] - boxes[i].m_Center.z) <= e.z[lane] + boxes[i].m_Extent.z)
                return true;
    return false;
}

const Scene& GetScene()
{
    // Both statics are initialised once, on the first call, and in this order: the check reads the
    // finished scene. Later calls only return the reference.
    static const Scene scene;
    static const bool checked = []
    {
        // Agreement before timing: both miss here, and both find the box placed on a query.
        std::vector<AABB> hit(scene.boxes);
        // The box is centred on lane 2's query, so all three centre distances are zero. Being the
        // last one, it is found only if the whole array is walked; a loop that stopped short would
        // fail here.
        hit.back() = AABB(Vector3f(scene.centers.x[2], scene.centers.y[2], scene.centers.z[2]), Vector3f(1, 1, 1));
        if (IRaycast::IntersectAny(scene.centers, scene.extents, scene.boxes.data(), kBoxes) !=
                ScalarIntersectAny(scene.centers, scene.extents, scene.boxes.data(), kBoxes) ||
            !IRaycast::IntersectAny(scene.centers, scene.extents, hit.data(), kBoxes) ||
            !ScalarIntersectAny(scene.centers, scene.extents, hit.data(), kBoxes))
        {
            fprintf(stderr, "IntersectAny and the scalar loop disagree\n");
            abort();
        }
        return true;
    }();
    (void)checked;
    return scene;
}

void BM_IntersectAny(benchmark::State& state)
{
    // Fetched ahead of the loop, so that building the scene and checking it stay out of the
    // measured time.
    const Scene& scene = GetScene();
    for (auto _ : state)
        benchmark::DoNotOptimize(IRaycast::IntersectAny(scene.centers, scene.extents, scene.boxes.data(), kBoxes));
    // Counts boxes, each tested against four queries, and not box and query pairs. The scalar run
    // counts the same way, so the two rates compare directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBoxes));
}
BENCHMARK(BM_IntersectAny);

void BM_ScalarLoop(benchmark::State& state)
{
    const Scene& scene = GetScene();
    for (auto _ : state)
        benchmark::DoNotOptimize(ScalarIntersectAny(scene.centers, scene.extents, scene.boxes.data(), kBoxes));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kBoxes));
}
BENCHMARK(BM_ScalarLoop);

// Must stay a multiple of four: the casts are packed into kCasts / 4 records, and a remainder
// would index past the last one.
const size_t kCasts = 10000;
const int kColliders = 500;

// 500 boxes (3 x 1 x 3) apart on the ground of a 100 x 80 field and, above it, casts of radius 0.1 one unit
// long: a fifth reach down to the boxes' height, the others stay above them, in records of
// neighbours as a particle system's are.
struct CastScene
{
    std::vector<GameObject*> boxes;
    dynamic_array<BatchedRaycast, 16> records;
    struct Cast
    {
        Vector3f start, end;
        float radius;
    };
    std::vector<Cast> casts;
    // Set only at the constructor's end. Any early return leaves it false, and GetCastScene then
    // aborts instead of timing a partial scene.
    bool ready = false;

    CastScene()
    {
        // The engine has to be running before the game objects and colliders below can be made.
        if (!StartHeadlessEngine() || GetPhysicsManagerPtr() == nullptr || GetDynamicsScene() == nullptr)
            return;
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(0, 1);
        for (int i = 0; i < kColliders; ++i)
        {
            GameObject& go = CreateGameObject("Box", "Transform", nullptr);
            // On a grid of 25 x 20 cells of 4, each box somewhere in its cell: no two touch.
            const float x = -50.0F + float(i % 25) * 4.0F + 1.5F + unit(random) * 0.9F;
            // Box 26 is in column 1 and row 1: its z lies between -34.5 and -33.6, so with a half
            // width of 1.5 it stays between -36 and -32.1, inside the cell from -36 to -32. At
            // least 0.1 remains before the next cell.
            const float z = -40.0F + float(i / 25) * 4.0F + 1.5F + unit(random) * 0.9F;
            go.QueryComponentTransform()->SetPosition(Vector3f(x, 0.5F, z));
            BoxCollider* box = static_cast<BoxCollider*>(AddComponent(go, "BoxCollider"));
            if (box == nullptr)
                return;
            box->SetSize(Vector3f(3, 1, 3));
            boxes.push_back(&go);
        }
        for (size_t i = 0; i < kCasts; ++i)
        {
            // Neighbours along a row, the rows across the field.
            const float x = -50.0F + float(i % 100), z = -40.0F + float(i / 100) * 0.8F + unit(random) * 0.5F;
            // The box tops are at height 1. A cast from 1.6 ends at 0.6, its sphere reaching down
            // to 0.5, and hits if a box is there; one from 2.6 ends at 1.6 and reaches only 1.5.
            // Four consecutive casts hold at most one low one: casts 0 to 3 have cast 0, casts 16
            // to 19 none.
            const float top = i % 5 == 0 ? 1.6F : 2.6F;
            casts.push_back({Vector3f(x, top, z), Vector3f(x + 0.2F, top - 1.0F, z), 0.1F});
        }
        // The records start without values, so the loop below must fill all four lanes of each.
        if (!records.resize_uninitialized(kCasts / 4))
            return;
        for (size_t i = 0; i < kCasts; ++i)
        {
            BatchedRaycast& block = records[i / 4];
            const size_t lane = i % 4;
            const Cast& c = casts[i];
            // Cast 9 goes to record 2, lane 1. The index stored here comes back with a hit and
            // ties it to its cast, which the comparison with the single casts relies on.
            block.index[lane] = uint32_t(i);
            block.startX[lane] = c.start.x, block.startY[lane] = c.start.y, block.startZ[lane] = c.start.z;
            block.endX[lane] = c.end.x, block.endY[lane] = c.end.y, block.endZ[lane] = c.end.z;
            block.radius[lane] = c.radius;
        }
        ready = true;
    }
};

// The common form into which both query paths bring their hits, so that they can be compared one
// by one.
struct CastHit
{
    uint32_t index;
    int collider;
    Vector3f contact;
};

// Passes the same ~0u and trigger setting as SingleHits, so that both ask the same question of the
// same colliders.
std::vector<CastHit> BatchedHits(const CastScene& scene, const IRaycast& raycast)
{
    dynamic_array<BatchedRaycastResult, 16> results;
    raycast.BatchIntersect(scene.records, kCasts, results, ~0u, false, 1024, kQueryTriggerInteractionIgnore, false);
    std::vector<CastHit> hits;
    for (const BatchedRaycastResult& r : results)
        hits.push_back({r.index, r.colliderInstanceID, r.contact});
    return hits;
}

// Goes through the casts in order and adds nothing for a miss, so the hits come out by rising
// index.
std::vector<CastHit> SingleHits(const CastScene& scene)
{
    const PhysicsManager& manager = *GetPhysicsManagerPtr();
    std::vector<CastHit> hits;
    for (size_t i = 0; i < scene.casts.size(); ++i)
    {
        const CastScene::Cast& c = scene.casts[i];
        const Vector3f delta = c.end - c.start;
        RaycastHit hit;
        // Equal end points make the capsule a sphere. The contact is moved from the touched
        // surface along the normal to the sphere's centre, the position the batch reports: on a
        // box top at height 1 with radius 0.1, that is about 1.1.
        if (manager.CapsuleCast(c.start, c.start, c.radius, delta, Magnitude(delta), hit, ~0u,
                                kQueryTriggerInteractionIgnore))
            hits.push_back({uint32_t(i), hit.collider->GetInstanceID(), hit.point + hit.normal * (c.radius + 1e-6F)});
    }
    return hits;
}

const CastScene& GetCastScene()
{
    static const CastScene scene;
    static const bool checked = []
    {
        if (!scene.ready)
        {
            fprintf(stderr, "the cast scene cannot be made\n");
            abort();
        }
        PhysicsRaycast raycast;
        const std::vector<CastHit> batched = BatchedHits(scene, raycast), single = SingleHits(scene);
        // More than 500 hits are required, so two empty or nearly empty lists cannot pass as
        // agreement.
        bool same = batched.size() == single.size() && batched.size() > kCasts / 20;
        // Hits are paired by position, so the batch must also report them in cast order. Contacts
        // may differ by less than 0.001, indices and colliders not at all.
        for (size_t i = 0; same && i < batched.size(); ++i)
            same = batched[i].index == single[i].index && batched[i].collider == single[i].collider &&
                   Magnitude(batched[i].contact - single[i].contact) < 1e-3F;
        if (!same)
        {
            fprintf(stderr, "BatchIntersect and the single casts disagree: %zu hits beside %zu\n", batched.size(),
                    single.size());
            // The lists may differ in length here, so the search for the first difference ends
            // with the shorter one. If that one matches throughout, only the counts are printed.
            for (size_t i = 0; i < batched.size() && i < single.size(); ++i)
                if (batched[i].index != single[i].index || batched[i].collider != single[i].collider ||
                    Magnitude(batched[i].contact - single[i].contact) >= 1e-3F)
                {
                    fprintf(stderr, "first at hit %zu: cast %u/%u collider %d/%d contact %g %g %g / %g %g %g\n", i,
                            batched[i].index, single[i].index, batched[i].collider, single[i].collider,
                            batched[i].contact.x, batched[i].contact.y, batched[i].contact.z, single[i].contact.x,
                            single[i].contact.y, single[i].contact.z);
                    break;
                }
            abort();
        }
        return true;
    }();
    (void)checked;
    return scene;
}

void BM_BatchIntersect(benchmark::State& state)
{
    const CastScene& scene = GetCastScene();
    PhysicsRaycast raycast;
    dynamic_array<BatchedRaycastResult, 16> results;
    for (auto _ : state)
    {
        // One list serves all iterations and is emptied first, so each batch starts without the
        // previous round's hits.
        results.clear();
        raycast.BatchIntersect(scene.records, kCasts, results, ~0u, false, 1024, kQueryTriggerInteractionIgnore, false);
        benchmark::DoNotOptimize(results.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCasts));
}
BENCHMARK(BM_BatchIntersect)->Unit(benchmark::kMillisecond);

void BM_SingleSphereCasts(benchmark::State& state)
{
    const CastScene& scene = GetCastScene();
    // The measured time includes building the hit list and computing the contacts in SingleHits.
    for (auto _ : state)
        benchmark::DoNotOptimize(SingleHits(scene).size());
    // Counts casts, whether they hit or not, as the batched run does.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kCasts));
}
BENCHMARK(BM_SingleSphereCasts)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_IntersectAny", "BM_ScalarLoop", "<=1.0");
// The aim is stricter than for the box test: the batch may take at most half the time of the
// single casts.
BENCHMARK_COMPARE("BM_BatchIntersect", "BM_SingleSphereCasts", "<=0.5");
