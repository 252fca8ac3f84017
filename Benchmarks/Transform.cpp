// Transform hierarchy: world position, world matrix and InverseTransformPoint at depths 1, 8 and 32
// in a 10k-node scene beside a pointer-based hierarchy multiplying glm matrices per level; the
// batched gather of 1% changed transforms out of 100k in 1k roots (0 to 7 workers) beside a scan of
// a byte-per-node dirty array; subtrees of 1, 100 and 10k nodes moved across blocks beside memcpy of
// their bytes in the block's arrays.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include "Benchmarks/ObjectModelStartup.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Objects/CommonStringTable.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TransformSpatial.h"
#include "Runtime/Objects/TypeManager.h"

#if HAVE_GLM
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#endif

namespace
{
// Each scene constructor calls this first. The static flag makes class registration and the two
// type passes run once per process, in this order, however many scenes are built.
void StartEngine()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    RegisterAndNumberAllClasses();
    TypeManager::Get().CallInitializeTypes();
    TypeManager::Get().CallPostInitializeTypes();
}

// The transform is reset and awakened before it is attached. kLocalPositionStays keeps the local
// pose as it is on attaching, so callers may set the local pose afterwards without regard to the
// parent's. A null parent leaves it a root.
Transform* MakeTransform(Transform* parent)
{
    Transform* t = static_cast<Transform*>(Object::Produce(TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
    t->Reset();
    t->AwakeFromLoad(kDidLoadFromDisk);
    if (parent != nullptr)
        t->SetParent(parent, Transform::kLocalPositionStays);
    return t;
}

#if HAVE_GLM
// Pointer-linked counterpart of a Transform: a local pose and a link upwards, with no cached world
// matrix. A null parent marks a root.
struct PeerNode
{
    PeerNode* parent;
    glm::vec3 t;
    glm::quat q;
    glm::vec3 s;
};

// Recurses to the root and multiplies on the way back, parent on the left, with each local matrix
// built as translation * rotation * scale. A node at depth 32 therefore builds 32 local matrices
// on every call.
glm::mat4 PeerWorld(const PeerNode* n)
{
    const glm::mat4 local = glm::scale(glm::translate(glm::mat4(1.0F), n->t) * glm::mat4_cast(n->q), n->s);
    return n->parent != nullptr ? PeerWorld(n->parent) * local : local;
}
#endif

// 312 chains of depth 32 (9984 nodes) and 16 single roots: 10k nodes.
struct PoseScene
{
    // Indexed by the benchmark argument, not by depth: 0, 1 and 2 stand for depths 1, 8 and 32.
    // Slot 0 holds 328 nodes (312 chain roots and 16 single ones), the other two 312 each.
    std::vector<Transform*> atDepth[3];
#if HAVE_GLM
    std::vector<PeerNode> peer;
    std::vector<PeerNode*> peerAtDepth[3];
#endif

    PoseScene()
    {
        StartEngine();
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(-1.0F, 1.0F);
#if HAVE_GLM
        // Must cover every node pushed below: peerParent, the parent links and peerAtDepth all
        // point into this vector, and a reallocation would leave them dangling.
        peer.reserve(10000);
#endif
        const int depths[3] = {1, 8, 32};
        for (int chain = 0; chain < 328; ++chain)
        {
            const int length = chain < 312 ? 32 : 1;
            Transform* parent = nullptr;
#if HAVE_GLM
            PeerNode* peerParent = nullptr;
#endif
            for (int d = 1; d <= length; ++d)
            {
                Transform* t = MakeTransform(parent);
                const Vector3f p(unit(random), unit(random), unit(random));
                // The + 2.0F keeps the last component at 1 or more, so the quaternion's length is
                // never near zero and normalizing is well defined.
                const Quaternionf q = TransformMath::NormalizeSafe(
                    Quaternionf(unit(random), unit(random), unit(random), unit(random) + 2.0F));
                // Scales stay within 0.95 to 1.05 because they compound: over 32 levels the
                // product lies between about 0.19 and 4.8, which keeps the deepest matrices
                // invertible with little loss of precision.
                const Vector3f s(1.0F + 0.05F * unit(random), 1.0F + 0.05F * unit(random), 1.0F + 0.05F * unit(random));
                t->SetLocalTRS(p, q, s);
#if HAVE_GLM
                // Both sides take the same p, q and s, so their agreement does not depend on the
                // random sequence. glm's quaternion constructor takes w first.
                peer.push_back({peerParent, glm::vec3(p.x, p.y, p.z), glm::quat(q.w, q.x, q.y, q.z), glm::vec3(s.x, s.y, s.z)});
                peerParent = &peer.back();
#endif
                for (int k = 0; k < 3; ++k)
                    if (d == depths[k] && (length == 32 || k == 0))
                    {
                        atDepth[k].push_back(t);
#if HAVE_GLM
                        peerAtDepth[k].push_back(peerParent);
#endif
                    }
                parent = t;
            }
        }
#if HAVE_GLM
        // The two agree before anything is timed.
        for (int k = 0; k < 3; ++k)
            for (size_t i = 0; i < atDepth[k].size(); ++i)
            {
                // The world position is compared with the matrix's fourth column, its translation.
                // The position tolerance is summed over the three axes and grows with x; the
                // inverse point gets a fixed, looser 1e-2, as inverting adds error.
                const Vector3f e = atDepth[k][i]->GetPosition();
                const glm::vec4 g = PeerWorld(peerAtDepth[k][i])[3];
                const Vector3f back = atDepth[k][i]->InverseTransformPoint(Vector3f(1, 2, 3));
                const glm::vec4 gBack = glm::inverse(PeerWorld(peerAtDepth[k][i])) * glm::vec4(1, 2, 3, 1);
                if (std::fabs(e.x - g.x) + std::fabs(e.y - g.y) + std::fabs(e.z - g.z) > 1e-3F * (1.0F + std::fabs(g.x)) ||
                    std::fabs(back.x - gBack.x) + std::fabs(back.y - gBack.y) + std::fabs(back.z - gBack.z) > 1e-2F)
                {
                    fprintf(stderr, "Transform: engine and glm disagree at depth index %d\n", k);
                    abort();
                }
            }
#endif
    }
};

// Built on the first call and then shared by the engine and glm runs. Both ask for it before their
// timed loop, so construction is not measured.
PoseScene& GetPoseScene()
{
    static PoseScene scene;
    return scene;
}

enum Query
{
    kPosition,
    kMatrix,
    kInversePoint
};

void BM_EngineWorld(benchmark::State& state, Query query)
{
    const std::vector<Transform*>& nodes = GetPoseScene().atDepth[state.range(0)];
    for (auto _ : state)
        for (Transform* t : nodes)
        {
            if (query == kPosition)
                benchmark::DoNotOptimize(t->GetPosition());
            else if (query == kMatrix)
                benchmark::DoNotOptimize(t->GetLocalToWorldMatrix());
            else
                benchmark::DoNotOptimize(t->InverseTransformPoint(Vector3f(1, 2, 3)));
        }
    state.SetItemsProcessed(state.iterations() * int64_t(nodes.size()));
}
BENCHMARK_CAPTURE(BM_EngineWorld, Position, kPosition)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK_CAPTURE(BM_EngineWorld, Matrix, kMatrix)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK_CAPTURE(BM_EngineWorld, InversePoint, kInversePoint)->Arg(0)->Arg(1)->Arg(2);

#if HAVE_GLM
// Every query pays for the full chain of matrices: the position is one column of the finished
// product, and the inverse point adds a general 4 x 4 inverse.
void BM_GlmWorld(benchmark::State& state, Query query)
{
    const std::vector<PeerNode*>& nodes = GetPoseScene().peerAtDepth[state.range(0)];
    for (auto _ : state)
        for (PeerNode* n : nodes)
        {
            if (query == kPosition)
                benchmark::DoNotOptimize(glm::vec3(PeerWorld(n)[3]));
            else if (query == kMatrix)
                benchmark::DoNotOptimize(PeerWorld(n));
            else
                benchmark::DoNotOptimize(glm::inverse(PeerWorld(n)) * glm::vec4(1, 2, 3, 1));
        }
    state.SetItemsProcessed(state.iterations() * int64_t(nodes.size()));
}
BENCHMARK_CAPTURE(BM_GlmWorld, Position, kPosition)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK_CAPTURE(BM_GlmWorld, Matrix, kMatrix)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK_CAPTURE(BM_GlmWorld, InversePoint, kInversePoint)->Arg(0)->Arg(1)->Arg(2);
#endif

// ---- gather: 100k transforms in 1k roots, 1% changed

struct GatherScene
{
    std::vector<Transform*> nodes;
    std::vector<uint32_t> changed; // indices into nodes
    TransformChangeSystemHandle system;

    GatherScene()
    {
        StartEngine();
        // The handle doubles as a bit number in Mark, so it has to be known before anything is
        // marked.
        system = gTransformChangeDispatch->RegisterSystem(TransformChangeDispatch::kPositionInterest);
        for (int r = 0; r < 1000; ++r)
        {
            Transform* root = MakeTransform(nullptr);
            // Room for the root and its 99 descendants.
            root->SetHierarchyCapacity(100);
            nodes.push_back(root);
            // Children 1, 11, 21 and so on to 91 hang from the root, and each other child hangs
            // from the node made just before it. That gives nine chains of 10 and a last one of 9,
            // so 1000 roots make 100000 nodes.
            for (int c = 1; c < 100; ++c)
                nodes.push_back(MakeTransform(c % 10 == 1 ? root : nodes[nodes.size() - 1]));
        }
        std::mt19937 random(3);
        // Drawn with replacement, so an index can occur twice and the distinct count may fall
        // below 1000. Code that checks a gather has to count distinct nodes.
        for (int i = 0; i < 1000; ++i)
            changed.push_back(uint32_t(random() % nodes.size()));
        dynamic_array<TransformAccessReadOnly> out;
        // Drains whatever building the hierarchy queued for this system, so that later gathers
        // report just what Mark queued.
        gTransformChangeDispatch->GetAndClearChangedTransforms(system, out);
    }

    // Flags the chosen transforms as changed for this system alone, without touching their poses.
    // The bit is set before the queue call because that call is conditional on a change being
    // present.
    void Mark() const
    {
        const uint32_t bit = 1u << system;
        for (uint32_t i : changed)
        {
            const TransformAccess a = nodes[i]->GetTransformAccess();
            TransformInternal::SetSelfTransformHasChanged_Deprecated(a, bit, true);
            gTransformChangeDispatch->QueueTransformChangeIfHasChanged(a);
        }
    }
};

GatherScene& GetGatherScene()
{
    static GatherScene scene;
    return scene;
}

void CheckGatherAgrees(const GatherScene& scene)
{
    // The engine and the dirty-array scan report the same number of distinct transforms.
    std::vector<uint8_t> dirty(scene.nodes.size(), 0);
    size_t expected = 0;
    // The post-increment counts an index on its first visit only: 5, 9, 5 adds 1, 1, 0 and expects
    // 2.
    for (uint32_t i : scene.changed)
        expected += dirty[i]++ == 0;
    scene.Mark();
    dynamic_array<TransformAccessReadOnly> out;
    gTransformChangeDispatch->GetAndClearChangedTransforms(scene.system, out);
    if (out.size() != expected)
    {
        fprintf(stderr, "Transform: gather found %zu, expected %zu\n", out.size(), expected);
        abort();
    }
}

// Times marking and gathering together, as the byte scan also does both. With 0 workers no job
// queue is created here; otherwise the queue lives for this one call and is destroyed after the
// loop. The agreement check runs first and leaves the system's changes cleared for the loop.
void BM_EngineGatherChanged(benchmark::State& state)
{
    const int workers = int(state.range(0));
    if (workers > 0)
        CreateJobQueue("Tavlo Job System", "Worker Thread", workers);
    const GatherScene& scene = GetGatherScene();
    CheckGatherAgrees(scene);
    dynamic_array<TransformAccessReadOnly> out;
    for (auto _ : state)
    {
        scene.Mark();
        gTransformChangeDispatch->GetAndClearChangedTransforms(scene.system, out);
        benchmark::DoNotOptimize(out.data());
    }
    if (workers > 0)
        DestroyJobSystem();
    // Counts all 100000 nodes and not just the changed ones, so the rate is comparable with the
    // scan, which visits every byte.
    state.SetItemsProcessed(state.iterations() * int64_t(scene.nodes.size()));
}
// Wall time, since work done on worker threads would not show in the main thread's CPU time. It
// also adds the /real_time suffix that the comparisons name.
BENCHMARK(BM_EngineGatherChanged)->DenseRange(0, 7)->UseRealTime();

void BM_DirtyByteScan(benchmark::State& state)
{
    const GatherScene& scene = GetGatherScene();
    std::vector<uint8_t> dirty(scene.nodes.size(), 0);
    std::vector<uint32_t> out;
    // The number of marks bounds the number of hits, so push_back never reallocates inside the
    // timed loop.
    out.reserve(scene.changed.size());
    for (auto _ : state)
    {
        for (uint32_t i : scene.changed)
            dirty[i] = 1;
        out.clear();
        for (size_t i = 0; i < dirty.size(); ++i)
            if (dirty[i])
            {
                // Clearing during the scan leaves the array all zero for the next round. Duplicate
                // marks collapse into one entry, and the output comes out in ascending order.
                dirty[i] = 0;
                out.push_back(uint32_t(i));
            }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(scene.nodes.size()));
}
BENCHMARK(BM_DirtyByteScan);

// ---- moving subtrees across blocks

struct MoveScene
{
    Transform* a;
    Transform* b;
    Transform* subtree;
    size_t bytes;
    std::vector<char> from, to;

    explicit MoveScene(int count)
    {
        StartEngine();
        a = MakeTransform(nullptr);
        b = MakeTransform(nullptr);
        // Both roots get room for themselves plus the whole subtree, as it lands under each of
        // them in turn.
        a->SetHierarchyCapacity(uint32_t(count) + 1);
        b->SetHierarchyCapacity(uint32_t(count) + 1);
        subtree = MakeTransform(a);
        std::vector<Transform*> parents{subtree};
        // Builds a four-way tree: node i hangs from node (i - 1) / 4, so nodes 1 to 4 go under the
        // subtree's root and 5 to 8 under node 1. For this, the vector has to hold every node at
        // its own index.
        for (int i = 1; i < count; ++i)
        {
            Transform* t = MakeTransform(parents[size_t(i - 1) / 4]);
            parents.push_back(t);
        }
        // One node's share of the block: pose, parent, count, message bit, owner, pending bits,
        // two masks, type and the two links.
        const size_t perNode = sizeof(TransformTRS) + 4 + 4 + sizeof(Transform*) + 1 + 4 + 4 + 4 + 4 + 4;
        // A packed total without alignment padding: with 8-byte pointers, sizeof(TransformTRS) +
        // 37 bytes a node.
        bytes = perNode * size_t(count);
        // Filling both buffers also touches their memory before the timed copy.
        from.assign(bytes, 1);
        to.assign(bytes, 0);
        if (subtree->CountNodesDeep() != count)
            abort();
    }
};

// The subtree starts under a, so the first move goes to b and the target then alternates; each
// iteration thus really changes the parent. The scene is built anew for each call, which keeps toB
// in step with it.
void BM_EngineMoveSubtree(benchmark::State& state)
{
    MoveScene scene(int(state.range(0)));
    bool toB = true;
    for (auto _ : state)
    {
        scene.subtree->SetParent(toB ? scene.b : scene.a, Transform::kLocalPositionStays);
        toB = !toB;
    }
    // Wherever the subtree ended, the two hierarchies together hold its nodes and the two roots:
    // for 100 nodes, 101 + 1 = 102.
    if (scene.b->GetHierarchyCount() + scene.a->GetHierarchyCount() != uint32_t(state.range(0)) + 2)
        abort();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EngineMoveSubtree)->Arg(1)->Arg(100)->Arg(10000);

void BM_MemcpySubtreeBytes(benchmark::State& state)
{
    // Builds the same scene as the engine run, although only its byte count and two buffers are
    // used in the loop.
    MoveScene scene(int(state.range(0)));
    for (auto _ : state)
    {
        memcpy(scene.to.data(), scene.from.data(), scene.bytes);
        benchmark::DoNotOptimize(scene.to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MemcpySubtreeBytes)->Arg(1)->Arg(100)->Arg(10000);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The same world values through the same levels: at or better than the pointer hierarchy.
BENCHMARK_COMPARE("BM_EngineWorld", "BM_GlmWorld", "<=1.0");
// The same changed transforms marked and gathered, with or without workers: at or better than the
// scan of a dirty byte per node.
BENCHMARK_COMPARE("BM_EngineGatherChanged/0/real_time", "BM_DirtyByteScan", "<=1.0");
// The scan's name has no /real_time suffix because it is registered without UseRealTime.
BENCHMARK_COMPARE("BM_EngineGatherChanged/7/real_time", "BM_DirtyByteScan", "<=1.0");
// A move copies each node's share of the block (the copy's bytes), rewrites its parent index,
// points its transform at the new block and index and carries its change and interest bits over:
// about four times the copy a node.
BENCHMARK_COMPARE("BM_EngineMoveSubtree", "BM_MemcpySubtreeBytes", "<=4.0");
