// Loading transforms: the streamed read of 100k stored transforms (1k trees of 100: a root, 9
// children, 90 grandchildren) beside a pointer-bump decoder of the same bytes that resolves the same
// links; their awake, which builds one block per tree, beside memcpy of the blocks' per-node arrays.
// Each benchmark first checks that both sides agree.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Objects/CommonStringTable.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Persistence/MemoryCacherReadBlocks.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockWriter.h"

namespace
{
const int kTrees = 1000;
const int kMids = 9;
const int kLeavesPerMid = 10;
// One root, 9 mids and 90 leaves make 100 transforms a tree, so the 1000 trees hold 100000.
const int kPerTree = 1 + kMids + kMids * kLeavesPerMid;
// The writer, the split into storage and MemoryCacherReadBlocks all take this one size. If they
// differed, the reader would look for a byte in the wrong block.
const size_t kBlockSize = 1 << 20;

void StartEngine()
{
    // The flag makes every later call return at once, so the managers are initialised a single
    // time. Classes are registered before the TypeManager is asked to initialise the types.
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    MemoryPool::StaticInitialize();
    CommonStringTable::StaticInitialize();
    EventManager::StaticInitialize();
    BaseObjectManager::StaticInitialize();
    RegisterAllClasses();
    TypeManager::Get().InitializeAllTypes();
    TypeManager::Get().CallInitializeTypes();
    TypeManager::Get().CallPostInitializeTypes();
}

Transform* Produce()
{
    return static_cast<Transform*>(Object::Produce(TypeOf<Transform>(), 0, kMemBaseObject, kCreateObjectDefault));
}

// The trees, in load order (each tree's root first), and their stored bytes.
struct Scene
{
    // Load order is depth first: in tree t the root is at 100t, mid m at 100t + 1 + 11m, and leaf
    // l of that mid at 100t + 2 + 11m + l. The stored records, the shells and the decoded records
    // share these indices.
    std::vector<Transform*> transforms;
    std::vector<Transform*> roots;
    std::vector<uint8_t> bytes;
    // Owns the fixed-size pieces that blocks points into, so it must live as long as blocks and
    // its buffers must not be resized.
    std::vector<std::vector<uint8_t>> storage;
    std::vector<uint8_t*> blocks;

    Scene()
    {
        StartEngine();
        float v = 0.0F;
        for (int tree = 0; tree < kTrees; ++tree)
        {
            Transform* root = Produce();
            roots.push_back(root);
            transforms.push_back(root);
            for (int m = 0; m < kMids; ++m)
            {
                Transform* mid = Produce();
                transforms.push_back(mid);
                Link(*mid, *root);
                for (int l = 0; l < kLeavesPerMid; ++l)
                {
                    Transform* leaf = Produce();
                    transforms.push_back(leaf);
                    Link(*leaf, *mid);
                }
            }
        }
        for (Transform* t : transforms)
        {
            // Each transform gets its own position, so a record read into the wrong one shows up
            // in the comparison. The first is (0.25, -0.25, 0.5). Steps of a quarter stay exact in
            // a float up to the last value, 25000.
            v += 0.25F;
            t->m_LocalPosition = Vector3f(v, -v, 2 * v);
            t->m_LocalScale = Vector3f(1, 2, 3);
        }
        MemoryBlockWriter cacher(kBlockSize);
        StreamedBinaryWrite<false> writer;
        writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
        for (Transform* t : transforms)
            t->VirtualRedirectTransfer(writer);
        writer.GetCachedWriter().CompleteWriting();
        bytes = cacher.Bytes();
        // Every piece is a full block, zero-filled past the data, and the min keeps the last copy
        // inside bytes. By the layout PeerDecode walks, a tree takes 100 * 68 + 99 * 12 = 7988
        // bytes, so the 7988000 bytes fill seven blocks and part of an eighth.
        for (size_t at = 0; at < bytes.size(); at += kBlockSize)
        {
            storage.emplace_back(kBlockSize, 0);
            memcpy(storage.back().data(), bytes.data() + at, std::min(kBlockSize, bytes.size() - at));
        }
        for (auto& block : storage)
            blocks.push_back(block.data());
    }

    // Loaded links without blocks, as a reader leaves them.
    static void Link(Transform& child, Transform& parent) { child.SetParent(&parent, Transform::kParentLinksOnly); }
};

Scene& GetScene()
{
    // Built on first use and never deleted, so the transforms stay alive for the whole process and
    // their stored IDs keep resolving.
    static Scene* s_Scene = new Scene();
    return *s_Scene;
}

// What the peer decodes per transform.
struct Decoded
{
    // Rotation x, y, z, w, then position, then scale: ten floats, the 40 bytes as stored.
    float pose[10];
    Object* gameObject;
    // An index into PeerOutput::children rather than a pointer, because that vector may reallocate
    // while later records are appended.
    uint32_t firstChild;
    uint32_t childCount;
    Object* father;
};

struct PeerOutput
{
    std::vector<Decoded> records;
    std::vector<Object*> children;
};

template<class T>
inline T Bump(const uint8_t*& p)
{
    T value;
    // Copying through memcpy allows a read at any alignment, which a cast pointer would not.
    memcpy(&value, p, sizeof(T));
    p += sizeof(T);
    return value;
}

inline Object* Reference(const uint8_t*& p)
{
    const int32_t fileID = Bump<int32_t>(p);
    // A stored reference takes 12 bytes: the 4 of the ID and 8 more that are stepped over unread.
    // An ID of zero gives null without a lookup.
    p += 8;
    return fileID != 0 ? Object::IDToPointer(fileID) : nullptr;
}

bool PeerDecode(const std::vector<uint8_t>& bytes, PeerOutput& out)
{
    // Clearing keeps the capacity, so repeated decodes into the same output need not allocate
    // again.
    out.records.clear();
    out.children.clear();
    const uint8_t* p = bytes.data();
    const uint8_t* end = p + bytes.size();
    while (p < end)
    {
        Decoded d;
        // The fixed head of a record: one reference, the pose and the child count, 56 bytes in
        // all. Checking it once covers the three reads that follow.
        if (end - p < 12 + 40 + 4)
            return false;
        d.gameObject = Reference(p);
        memcpy(d.pose, p, 40);
        p += 40;
        const int32_t count = Bump<int32_t>(p);
        // The sign is tested first, since a negative count cast to size_t would become huge. The
        // rest must hold the children and the father: a root with 9 children needs 9 * 12 + 12 =
        // 120 bytes, a leaf just 12.
        if (count < 0 || size_t(end - p) < size_t(count) * 12 + 12)
            return false;
        d.firstChild = uint32_t(out.children.size());
        d.childCount = uint32_t(count);
        for (int32_t i = 0; i < count; ++i)
            out.children.push_back(Reference(p));
        d.father = Reference(p);
        out.records.push_back(d);
    }
    return true;
}

// One reader runs through all the shells, each taking up where the one before stopped, so the
// shells must be as many as the stored records and in their order.
bool EngineRead(Scene& scene, std::vector<Transform*>& shells)
{
    MemoryCacherReadBlocks cacher(scene.blocks.data(), int32_t(scene.bytes.size()), kBlockSize);
    StreamedBinaryRead<false> reader;
    reader.GetCachedReader().InitRead(cacher, 0, scene.bytes.size());
    for (Transform* t : shells)
        t->VirtualRedirectTransfer(reader);
    // The error is read before End() closes the read, and returned after it.
    const bool ok = !reader.GetCachedReader().HasOutOfBoundsError();
    reader.GetCachedReader().End();
    return ok;
}

// A second set of transforms, one per stored record, that the reads overwrite again and again. The
// scene's own transforms are left as they were, and the links read into the shells point to those.
std::vector<Transform*>& Shells()
{
    static std::vector<Transform*> s_Shells;
    if (s_Shells.empty())
        for (size_t i = 0; i < GetScene().transforms.size(); ++i)
            s_Shells.push_back(Produce());
    return s_Shells;
}

bool ReadsAgree()
{
    Scene& scene = GetScene();
    std::vector<Transform*>& shells = Shells();
    PeerOutput peer;
    if (!EngineRead(scene, shells) || !PeerDecode(scene.bytes, peer) || peer.records.size() != shells.size())
        return false;
    for (size_t i = 0; i < shells.size(); ++i)
    {
        const Transform& t = *shells[i];
        const Decoded& d = peer.records[i];
        // Laid out in the order of Decoded::pose, so one memcmp compares all ten floats bit for
        // bit.
        const float pose[10] = {t.m_LocalRotation.x, t.m_LocalRotation.y, t.m_LocalRotation.z, t.m_LocalRotation.w,
                                t.m_LocalPosition.x, t.m_LocalPosition.y, t.m_LocalPosition.z, t.m_LocalScale.x,
                                t.m_LocalScale.y,    t.m_LocalScale.z};
        if (memcmp(pose, d.pose, sizeof(pose)) != 0 || t.GetParent() != d.father ||
            uint32_t(t.GetChildrenCount()) != d.childCount)
            return false;
        for (uint32_t c = 0; c < d.childCount; ++c)
            if (&t.GetChild(int(c)) != peer.children[d.firstChild + c])
                return false;
        // The tests above show only that the two readers agree with each other; this one also
        // holds the parent against the link the scene was built with.
        if (t.GetParent() != scene.transforms[i]->GetParent())
            return false;
    }
    return true;
}

void BM_StreamedReadOfStoredTransforms(benchmark::State& state)
{
    // The check also produces the shells and reads into them once, so neither their creation nor
    // their first fill is timed.
    if (!ReadsAgree())
    {
        state.SkipWithError("the engine's read and the decoder disagree");
        return;
    }
    Scene& scene = GetScene();
    std::vector<Transform*>& shells = Shells();
    for (auto _ : state)
        benchmark::DoNotOptimize(EngineRead(scene, shells));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(shells.size()));
}

void BM_PointerBumpDecodeOfTheSameBytes(benchmark::State& state)
{
    Scene& scene = GetScene();
    PeerOutput peer;
    // 100000 records and 99000 child links (every transform but the roots) fit in what is reserved
    // here, so the timed decode does not grow either vector.
    peer.records.reserve(scene.transforms.size());
    peer.children.reserve(scene.transforms.size());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(PeerDecode(scene.bytes, peer));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.transforms.size()));
}

// The per-node arrays of a block.
const size_t kNodeBytes = sizeof(TransformTRS) + 3 * sizeof(int32_t) + sizeof(Transform*) + 1 + 4 * sizeof(uint32_t);

// Called on the roots alone, since one block serves a whole tree. It brings the scene back to the
// state without blocks that each awake has to start from.
void DropBlocks(Scene& scene)
{
    for (Transform* root : scene.roots)
        root->ClearTransformHierarchyAndApplyToSerializedData();
}

void AwakeAll(Scene& scene)
{
    // Load order puts each root before its descendants, so the root's awake comes first in its
    // tree.
    for (Transform* t : scene.transforms)
        t->AwakeFromLoad(kDidLoadFromDisk);
}

bool AwakeBuildsTheBlocks()
{
    Scene& scene = GetScene();
    // Dropping first makes the check start from the same state as a timed iteration, even when
    // blocks are already there.
    DropBlocks(scene);
    AwakeAll(scene);
    for (Transform* root : scene.roots)
        if (!root->HasHierarchy() || root->GetChildrenCount() != kMids ||
            root->GetHierarchyCount() != uint32_t(kPerTree))
            return false;
    // The position read through the block must equal the serialized field, which shows that the
    // pose reached the right node.
    for (Transform* t : scene.transforms)
        if (!(t->GetLocalPosition() == t->m_LocalPosition))
            return false;
    return true;
}

void BM_AwakeBuildsBlocksFor1kTrees(benchmark::State& state)
{
    if (!AwakeBuildsTheBlocks())
    {
        state.SkipWithError("the awake did not build one whole block per tree");
        return;
    }
    Scene& scene = GetScene();
    for (auto _ : state)
    {
        // Dropping the blocks is needed before each awake but is kept out of the time.
        state.PauseTiming();
        DropBlocks(scene);
        state.ResumeTiming();
        AwakeAll(scene);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.transforms.size()));
}

void BM_MemcpyOfTheBlocksArrays(benchmark::State& state)
{
    Scene& scene = GetScene();
    const size_t size = kNodeBytes * scene.transforms.size();
    // Filling both buffers touches their pages before the loop, so the first timed copy does not
    // pay for mapping them.
    std::vector<uint8_t> from(size, 1);
    std::vector<uint8_t> to(size, 0);
    for (auto _ : state)
    {
        memcpy(to.data(), from.data(), size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
} // namespace

BENCHMARK(BM_StreamedReadOfStoredTransforms)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PointerBumpDecodeOfTheSameBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AwakeBuildsBlocksFor1kTrees)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyOfTheBlocksArrays)->Unit(benchmark::kMicrosecond);

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The streamed reader tests each field against its block's end where the decoder bumps a pointer
// through one buffer, and resolves the same links: the streamed reader's aim beside a pointer bump
// for mixed fields.
BENCHMARK_COMPARE("BM_StreamedReadOfStoredTransforms", "BM_PointerBumpDecodeOfTheSameBytes", "<=1.3");
// The awake of each transform is a call; a root's walks its tree depth first, gathers each node's
// pose and links from its own object into the block's arrays (the copy's bytes) and points the
// transform at its block and index: about five times the copy a node.
BENCHMARK_COMPARE("BM_AwakeBuildsBlocksFor1kTrees", "BM_MemcpyOfTheBlocksArrays", "<=5.0");
