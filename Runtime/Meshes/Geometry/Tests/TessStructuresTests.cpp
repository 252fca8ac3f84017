#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "Runtime/Meshes/Geometry/TessBucketAlloc.h"
#include "Runtime/Meshes/Geometry/TessMesh.h"
#include "Runtime/Meshes/Geometry/TessPriorityQueue.h"
#include "Runtime/Meshes/Geometry/TessSweep.h"
#include "Runtime/Meshes/Geometry/Tessellator.h"

namespace
{
struct CountingHooks
{
    std::vector<unsigned> sizes;
    int frees = 0;
    static void* Alloc(void* context, unsigned size)
    {
        static_cast<CountingHooks*>(context)->sizes.push_back(size);
        return std::malloc(size);
    }
    static void* Realloc(void*, void* pointer, unsigned size) { return std::realloc(pointer, size); }
    static void Free(void* context, void* pointer)
    {
        ++static_cast<CountingHooks*>(context)->frees;
        std::free(pointer);
    }
};

bool IntLeq(PQkey a, PQkey b)
{
    return *static_cast<const int*>(a) <= *static_cast<const int*>(b);
}
} // namespace

TEST(TessBucketAlloc, BucketsGrowBeforeTheLastFreeItemAndFreeOnlyAtDelete)
{
    CountingHooks counting;
    TESSalloc hooks = {CountingHooks::Alloc, CountingHooks::Realloc, CountingHooks::Free, &counting, 0, 0, 0, 0, 0, 0};
    BucketAlloc* pool = createBucketAlloc(&hooks, "Test", 1, 16);
    ASSERT_NE(pool, nullptr);
    // The item is raised to a pointer; a bucket is the items plus its link.
    ASSERT_EQ(counting.sizes.size(), 2u);
    EXPECT_EQ(counting.sizes[1], 16 * sizeof(void*) + sizeof(void*));

    std::vector<uintptr_t> items;
    for (int i = 0; i < 15; ++i)
        items.push_back(reinterpret_cast<uintptr_t>(bucketAlloc(pool)));
    EXPECT_EQ(counting.sizes.size(), 2u);
    for (size_t i = 1; i < items.size(); ++i)
        EXPECT_EQ(items[i], items[i - 1] + sizeof(void*)); // ascending within a bucket
    // One item left: the next call takes a new bucket first.
    bucketAlloc(pool);
    EXPECT_EQ(counting.sizes.size(), 3u);

    // Last freed, first reused; nothing goes back to the hooks.
    bucketFree(pool, reinterpret_cast<void*>(items[3]));
    bucketFree(pool, reinterpret_cast<void*>(items[7]));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bucketAlloc(pool)), items[7]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bucketAlloc(pool)), items[3]);
    EXPECT_EQ(counting.frees, 0);
    deleteBucketAlloc(pool);
    EXPECT_EQ(counting.frees, 3);
}

TEST(TessBucketAlloc, BucketSizesTakeDefaultsAndClamp)
{
    const int cases[][3] = {{0, 512, 512}, {0, 256, 256},     {1, 512, 16},      {15, 512, 16},
                            {16, 512, 16}, {4096, 512, 4096}, {4097, 512, 4096}, {100000, 256, 4096}};
    for (const auto& c : cases)
        EXPECT_EQ(ClampTessBucketItems(c[0], c[1]), c[2]) << c[0];

    // The tessellator's own copy of the region bucket size is clamped when it is created; the
    // first bucket shows it.
    const int regionCases[][2] = {{0, 256}, {5, 16}, {300, 300}, {5000, 4096}};
    for (const auto& c : regionCases)
    {
        CountingHooks counting;
        TESSalloc hooks = {
            CountingHooks::Alloc, CountingHooks::Realloc, CountingHooks::Free, &counting, 0, 0, 0, 0, c[0], 0};
        TESStesselator* tess = tessNewTess(&hooks);
        ASSERT_NE(tess, nullptr);
        // Tessellator record, pool record, first bucket.
        ASSERT_EQ(counting.sizes.size(), 3u);
        EXPECT_EQ(counting.sizes[2], size_t(c[1]) * sizeof(ActiveRegion) + sizeof(void*)) << c[0];
        tessDeleteTess(tess);
        EXPECT_EQ(counting.frees, 3);
        EXPECT_EQ(hooks.regionBucketItems, c[0]); // the caller's record is only read
    }
}

TEST(TessPriorityQueue, MatchesAMultisetBeforeAndAfterInit)
{
    CountingHooks counting;
    TESSalloc hooks = {CountingHooks::Alloc, CountingHooks::Realloc, CountingHooks::Free, &counting, 0, 0, 0, 0, 0, 0};
    std::mt19937 random(12345);
    const int kKeys = 100000;
    std::vector<int> keys(kKeys);
    for (int& k : keys)
        k = int(random() % 5000); // many equal keys
    PriorityQ* queue = pqNewPriorityQ(&hooks, 64, IntLeq);
    ASSERT_NE(queue, nullptr);

    std::multiset<int> model;
    std::vector<std::pair<int, int>> live; // (handle, key index)
    int next = 0;
    // Before init: inserts (the sorted part grows through reallocFn) and deletes.
    for (; next < kKeys / 2; ++next)
    {
        const int handle = pqInsert(&hooks, queue, &keys[size_t(next)]);
        ASSERT_NE(handle, kInvalidQueueHandle);
        ASSERT_LT(handle, 0);
        model.insert(keys[size_t(next)]);
        live.push_back({handle, next});
        if (random() % 4 == 0)
        {
            const size_t victim = random() % live.size();
            pqDelete(queue, live[victim].first);
            model.erase(model.find(keys[size_t(live[victim].second)]));
            live[victim] = live.back();
            live.pop_back();
        }
    }
    ASSERT_EQ(pqInit(&hooks, queue), 1);
    // After init: heap inserts, deletes of either kind and extractions, checked against the model.
    while (!model.empty() || next < kKeys)
    {
        const unsigned op = random() % 3;
        if (op == 0 && next < kKeys)
        {
            const int handle = pqInsert(&hooks, queue, &keys[size_t(next)]);
            ASSERT_NE(handle, kInvalidQueueHandle);
            ASSERT_GE(handle, 0);
            model.insert(keys[size_t(next)]);
            live.push_back({handle, next});
            ++next;
        }
        else if (op == 1 && !live.empty())
        {
            const size_t victim = random() % live.size();
            pqDelete(queue, live[victim].first);
            model.erase(model.find(keys[size_t(live[victim].second)]));
            live[victim] = live.back();
            live.pop_back();
        }
        else if (!model.empty())
        {
            const int* minimum = static_cast<const int*>(pqMinimum(queue));
            const int* extracted = static_cast<const int*>(pqExtractMin(queue));
            ASSERT_NE(extracted, nullptr);
            ASSERT_EQ(minimum, extracted);
            ASSERT_EQ(*extracted, *model.begin());
            model.erase(model.begin());
            const int index = int(extracted - keys.data());
            for (size_t i = 0; i < live.size(); ++i)
            {
                if (live[i].second == index)
                {
                    live[i] = live.back();
                    live.pop_back();
                    break;
                }
            }
        }
    }
    EXPECT_TRUE(pqIsEmpty(queue));
    EXPECT_EQ(pqExtractMin(queue), nullptr);
    EXPECT_EQ(pqMinimum(queue), nullptr);
    pqDeletePriorityQ(&hooks, queue);
}

TEST(TessPriorityQueue, EqualKeysComeOutInTheSameOrderOnEveryBuild)
{
    std::vector<int> keys(300);
    for (size_t i = 0; i < keys.size(); ++i)
        keys[i] = int(i % 7);
    std::vector<const int*> orders[2];
    for (auto& order : orders)
    {
        PriorityQ* queue = pqNewPriorityQ(const_cast<TESSalloc*>(&kTessDefaultAlloc), int(keys.size()) + 8, IntLeq);
        ASSERT_NE(queue, nullptr);
        TESSalloc hooks = kTessDefaultAlloc;
        for (int& k : keys)
            pqInsert(&hooks, queue, &k);
        ASSERT_EQ(pqInit(&hooks, queue), 1);
        while (const int* k = static_cast<const int*>(pqExtractMin(queue)))
            order.push_back(k);
        pqDeletePriorityQ(&hooks, queue);
    }
    ASSERT_EQ(orders[0].size(), keys.size());
    EXPECT_EQ(orders[0], orders[1]);
    // Sorted by key, and not simply in insertion order among equal keys (the pivots are random).
    bool insertionOrder = true;
    for (size_t i = 1; i < orders[0].size(); ++i)
    {
        ASSERT_LE(*orders[0][i - 1], *orders[0][i]);
        if (*orders[0][i - 1] == *orders[0][i] && orders[0][i - 1] > orders[0][i])
            insertionOrder = false;
    }
    EXPECT_FALSE(insertionOrder);
}

TEST(TessPriorityQueue, WithoutReallocTheQueueCannotGrow)
{
    TESSalloc hooks = kTessDefaultAlloc;
    hooks.reallocFn = nullptr;
    std::vector<int> keys(64, 1);
    PriorityQ* queue = pqNewPriorityQ(&hooks, 8, IntLeq);
    ASSERT_NE(queue, nullptr);
    int accepted = 0;
    while (accepted < 64 && pqInsert(&hooks, queue, &keys[size_t(accepted)]) != kInvalidQueueHandle)
        ++accepted;
    EXPECT_LT(accepted, 8);
    EXPECT_GE(accepted, 7);
    ASSERT_EQ(pqInit(&hooks, queue), 1);
    // The heap holds no more than half its capacity of 8.
    int heapAccepted = 0;
    while (heapAccepted < 64 && pqInsert(&hooks, queue, &keys[0]) != kInvalidQueueHandle)
        ++heapAccepted;
    EXPECT_EQ(heapAccepted, 4);
    int extracted = 0;
    while (pqExtractMin(queue) != nullptr)
        ++extracted;
    EXPECT_EQ(extracted, accepted + heapAccepted);
    pqDeletePriorityQ(&hooks, queue);
}

namespace
{
int CountVertices(const TESSmesh* mesh)
{
    int n = 0;
    for (const TESSvertex* v = mesh->vertexHead.nextVertex; v != &mesh->vertexHead; v = v->nextVertex)
        ++n;
    return n;
}
int CountFaces(const TESSmesh* mesh)
{
    int n = 0;
    for (const TESSface* f = mesh->faceHead.nextFace; f != &mesh->faceHead; f = f->nextFace)
        ++n;
    return n;
}
} // namespace

TEST(TessMesh, OperationsKeepTheLinksConsistent)
{
    TESSalloc hooks = kTessDefaultAlloc;
    TESSmesh* mesh = tessMeshNewMesh(&hooks);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(hooks.edgeBucketItems, 512); // defaults written back
    EXPECT_EQ(hooks.faceBucketItems, 256);

    // A loop of four vertices, as a contour is built: one edge closed on itself, then splits.
    TESShalfEdge* e = tessMeshMakeEdge(mesh);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(tessMeshSplice(mesh, e, e->symmetric), 1);
    EXPECT_EQ(CountVertices(mesh), 1);
    EXPECT_EQ(CountFaces(mesh), 2);
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_NE(tessMeshSplitEdge(mesh, e), nullptr);
        e = e->leftNext;
    }
    EXPECT_EQ(CountVertices(mesh), 4);
    EXPECT_TRUE(tessMeshIsConsistent(mesh));

    // A diagonal splits the inner face in two; deleting it joins them again.
    TESShalfEdge* diagonal = tessMeshConnect(mesh, e, e->leftNext->leftNext);
    ASSERT_NE(diagonal, nullptr);
    EXPECT_EQ(CountFaces(mesh), 3);
    EXPECT_TRUE(tessMeshIsConsistent(mesh));
    ASSERT_EQ(tessMeshDelete(mesh, diagonal), 1);
    EXPECT_EQ(CountFaces(mesh), 2);
    EXPECT_TRUE(tessMeshIsConsistent(mesh));

    // Zapping both faces removes every edge and vertex.
    tessMeshZapFace(mesh, mesh->faceHead.nextFace);
    tessMeshZapFace(mesh, mesh->faceHead.nextFace);
    EXPECT_EQ(CountFaces(mesh), 0);
    EXPECT_EQ(CountVertices(mesh), 0);
    EXPECT_EQ(mesh->edgeHead.nextEdge, &mesh->edgeHead);
    tessMeshDeleteMesh(&hooks, mesh);
}

TEST(TessMesh, UnionMovesEverythingAndLeavesNothingOfTheSecondMesh)
{
    // Freeing only the second mesh's record leaked its pools' buckets.
    CountingHooks counting;
    TESSalloc hooks = {CountingHooks::Alloc, CountingHooks::Realloc, CountingHooks::Free, &counting, 16, 16, 16, 0, 0, 0};
    TESSmesh* meshes[2] = {tessMeshNewMesh(&hooks), tessMeshNewMesh(&hooks)};
    ASSERT_NE(meshes[0], nullptr);
    ASSERT_NE(meshes[1], nullptr);
    // A loop of 3 vertices in the first, of 20 in the second: more than one bucket of 16.
    const int corners[2] = {3, 20};
    for (int m = 0; m < 2; ++m)
    {
        TESShalfEdge* e = tessMeshMakeEdge(meshes[m]);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(tessMeshSplice(meshes[m], e, e->symmetric), 1);
        for (int i = 1; i < corners[m]; ++i)
            ASSERT_NE(tessMeshSplitEdge(meshes[m], e), nullptr);
    }
    // One vertex freed again by the splice leaves a free item in the second mesh's pool too.
    TESSmesh* mesh = tessMeshUnion(&hooks, meshes[0], meshes[1]);
    ASSERT_EQ(mesh, meshes[0]);
    EXPECT_TRUE(tessMeshIsConsistent(mesh));
    EXPECT_EQ(CountVertices(mesh), 23);
    EXPECT_EQ(CountFaces(mesh), 4);
    int edges = 0;
    for (const TESShalfEdge* e = mesh->edgeHead.nextEdge; e != &mesh->edgeHead; e = e->nextEdge)
        ++edges;
    EXPECT_EQ(edges, 23);
    int backwards = 0; // the partners' links walk the same list the other way
    for (const TESShalfEdge* e = mesh->edgeHead.symmetric->nextEdge; e != mesh->edgeHead.symmetric;
         e = e->nextEdge)
        ++backwards;
    EXPECT_EQ(backwards, 23);

    // The merged mesh keeps working on items from either pool, then frees all of them.
    TESShalfEdge* fromSecond = mesh->edgeHead.symmetric->nextEdge->symmetric;
    ASSERT_NE(tessMeshConnect(mesh, fromSecond, fromSecond->leftNext->leftNext), nullptr);
    EXPECT_TRUE(tessMeshIsConsistent(mesh));
    tessMeshDeleteMesh(&hooks, mesh);
    EXPECT_EQ(counting.frees, int(counting.sizes.size()));
}
