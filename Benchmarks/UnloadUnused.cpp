// The unused-asset collection over 1,000,000 objects of which 10% are garbage, in a random reference
// graph, beside a breadth-first walk of the same graph held in an adjacency array (the least any
// mark phase must do). The ratio is what is reported (within 3 is the aim). Each collection unloads
// the garbage; the next iteration makes it again untimed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include "Benchmarks/ObjectModelStartup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/GarbageCollectSharedAssets.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/PPtr.h"

namespace
{
class GraphNode : public NamedObject
{
    TAVLO_DECLARE_OBJECT(GraphNode, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    GraphNode(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_First, "m_First");
        transfer.Transfer(m_Second, "m_Second");
    }
    PPtr<Object> m_First;
    PPtr<Object> m_Second;
};
} // namespace
TAVLO_IMPLEMENT_CLASS(GraphNode, "GraphNode", "", 1541, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(GraphNode)

namespace
{
const int kNodes = 1000000;
const int kGarbage = kNodes / 10;
const int kLive = kNodes - kGarbage;
const int kRoots = 1000;

bool SwallowLog(LogType, const char*, va_list)
{
    return true;
}

GraphNode* NewNode()
{
    return static_cast<GraphNode*>(Object::Produce(TypeOf<GraphNode>(), 0, kMemBaseObject, kCreateObjectDefault));
}

struct Graph
{
    std::vector<GraphNode*> live;
    // The same references as indices: two per node, -1 for none; live nodes first, then garbage.
    std::vector<int> edges;
    std::vector<int> roots;
    std::mt19937 random{12345};

    Graph()
    {
        RegisterAndNumberAllClasses();
        MessageIdentifier::StaticInitialize(nullptr);
        MessageHandler::Get().Initialize(&TypeManager::Get(), TypeOf<Object>());
        TypeManager::Get().CallInitializeTypes();
        TypeManager::Get().CallPostInitializeTypes();
        SetLogEntryHandler(&SwallowLog);
        InitializeBatchDelete();

        // Live nodes in a random order; a node at position k of that order refers to the nodes at
        // positions 2k + 1 and 2k + 2, and the first kRoots positions are kept by hide flag 32.
        edges.assign(size_t(kNodes) * 2, -1);
        for (int i = 0; i < kLive; ++i)
            live.push_back(NewNode());
        std::vector<int> order(static_cast<size_t>(kLive));
        for (int i = 0; i < kLive; ++i)
            order[size_t(i)] = i;
        std::shuffle(order.begin(), order.end(), random);
        roots.assign(order.begin(), order.begin() + kRoots);
        for (int root : roots)
            live[size_t(root)]->SetHideFlags(32);
        for (int k = 0; k < kLive; ++k)
        {
            const int from = order[size_t(k)];
            for (int e = 0; e < 2; ++e)
            {
                const size_t child = size_t(k) * 2 + 1 + size_t(e);
                if (child >= size_t(kLive))
                    continue;
                const int to = order[child];
                edges[size_t(from) * 2 + size_t(e)] = to;
                (e == 0 ? live[size_t(from)]->m_First : live[size_t(from)]->m_Second) = PPtr<Object>(live[size_t(to)]);
            }
        }
        MakeGarbage();
    }
    // Garbage refers into the live graph; nothing live refers to it.
    void MakeGarbage()
    {
        for (int i = 0; i < kGarbage; ++i)
        {
            GraphNode* node = NewNode();
            const int target = int(random() % uint32_t(kLive));
            node->m_First = PPtr<Object>(live[size_t(target)]);
            edges[size_t(kLive + i) * 2] = target;
        }
    }
    int BreadthFirstReachable() const
    {
        std::vector<uint8_t> seen(size_t(kNodes), 0);
        std::vector<int> queue;
        queue.reserve(size_t(kNodes));
        for (int root : roots)
        {
            seen[size_t(root)] = 1;
            queue.push_back(root);
        }
        for (size_t head = 0; head < queue.size(); ++head)
            for (int e = 0; e < 2; ++e)
            {
                const int to = edges[size_t(queue[head]) * 2 + size_t(e)];
                if (to >= 0 && !seen[size_t(to)])
                {
                    seen[size_t(to)] = 1;
                    queue.push_back(to);
                }
            }
        return int(queue.size());
    }
};

Graph& GetGraph()
{
    static Graph graph;
    static bool checked = false;
    if (!checked)
    {
        // The collection unloads exactly what the walk does not reach.
        const size_t before = Object::GetLoadedObjectCount();
        GarbageCollectSharedAssets(false);
        const size_t unloaded = before - Object::GetLoadedObjectCount();
        const int reachable = graph.BreadthFirstReachable();
        if (reachable != kLive || unloaded != size_t(kGarbage))
        {
            fprintf(stderr, "UnloadUnused: walk reached %d (expected %d), collection unloaded %zu (expected %d)\n",
                    reachable, kLive, unloaded, kGarbage);
            abort();
        }
        graph.MakeGarbage();
        checked = true;
    }
    return graph;
}

void BM_GarbageCollectSharedAssets(benchmark::State& state)
{
    Graph& graph = GetGraph();
    for (auto _ : state)
    {
        GarbageCollectSharedAssets(false);
        state.PauseTiming();
        while (HasBatchDeleteObjects())
            std::this_thread::yield();
        graph.MakeGarbage();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_GarbageCollectSharedAssets)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_BreadthFirstAdjacencyArray(benchmark::State& state)
{
    Graph& graph = GetGraph();
    for (auto _ : state)
        benchmark::DoNotOptimize(graph.BreadthFirstReachable());
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_BreadthFirstAdjacencyArray)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_GarbageCollectSharedAssets/iterations:5/real_time",
                  "BM_BreadthFirstAdjacencyArray/iterations:5/real_time", "<=3.0");
