// Preparing 1,000 playable graphs of ten nodes each (a root with three inputs, each with two), all
// playing at weight 1: the director's prepare walk (each node prepared, the topology hash mixing
// every input slot) beside a recursive walk over plain nodes that keep their inputs in
// std::vectors and mix the same hash. Both prepare every node once and give every graph the same
// hash before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Director/PlayableController.h"

namespace
{
constexpr int kGraphs = 1000;
constexpr int kChildren = 3;      // below the root
constexpr int kGrandchildren = 2; // below each child
constexpr uint64_t kMultiplier = 1181783497276652981ull;

class CountingPlayable : public Playable
{
public:
    CountingPlayable() : Playable(kDirectorPlayerTypeGeneric) {}
    bool IsMultithreadable() const override { return true; }
    void PrepareFrame(const FrameData&, Playable*) override { ++m_Prepares; }
    void Process(int, const FrameData&, DirectorPlayer*, void*) override {}
    int m_Prepares = 0;
};

// The peer: inputs and weights in vectors; key is the engine node the plain one mirrors, so that
// both hash the same pointers.
struct PlainNode
{
    std::vector<PlainNode*> inputs;
    std::vector<float> weights;
    const void* key = nullptr;
    bool playing = true;
    int prepares = 0;
};

uint64_t RotateLeft(uint64_t v, unsigned r)
{
    return r == 0 ? v : (v << r) | (v >> (64 - r));
}

void PlainWalk(PlainNode& node, float weight, uint64_t& hash)
{
    if (weight > 0.0f)
        ++node.prepares;
    for (size_t i = 0; i < node.inputs.size(); ++i)
    {
        PlainNode* input = node.inputs[i];
        hash ^= RotateLeft(uint64_t(reinterpret_cast<uintptr_t>(input != nullptr ? input->key : nullptr)) * kMultiplier,
                           unsigned((i + 1) % 64));
        if (input != nullptr && (input->playing || node.weights[i] > 0.0f))
            PlainWalk(*input, weight * node.weights[i], hash);
    }
}

struct Graphs
{
    std::vector<std::unique_ptr<CountingPlayable>> nodes;
    std::vector<CountingPlayable*> roots;
    std::vector<std::unique_ptr<PlainNode>> plainNodes;
    std::vector<PlainNode*> plainRoots;

    Graphs()
    {
        for (int g = 0; g < kGraphs; ++g)
        {
            CountingPlayable* root = Add();
            PlainNode* plainRoot = AddPlain(root);
            for (int c = 0; c < kChildren; ++c)
            {
                CountingPlayable* child = Add();
                Link(child, root, c, plainRoot, AddPlain(child));
                PlainNode* plainChild = plainRoot->inputs.back();
                for (int k = 0; k < kGrandchildren; ++k)
                {
                    CountingPlayable* grandchild = Add();
                    Link(grandchild, child, k, plainChild, AddPlain(grandchild));
                }
            }
            roots.push_back(root);
            plainRoots.push_back(plainRoot);
        }
    }
    ~Graphs()
    {
        for (const auto& node : nodes)
            for (int port = int(node->GetInputs().size()) - 1; port >= 0; --port)
                Playable::Disconnect(node.get(), port);
    }
    CountingPlayable* Add()
    {
        nodes.push_back(std::make_unique<CountingPlayable>());
        nodes.back()->SetPlayState(kPlayStatePlaying);
        return nodes.back().get();
    }
    PlainNode* AddPlain(const Playable* key)
    {
        plainNodes.push_back(std::make_unique<PlainNode>());
        plainNodes.back()->key = key;
        return plainNodes.back().get();
    }
    static void Link(CountingPlayable* source, CountingPlayable* target, int port, PlainNode* plainTarget,
                     PlainNode* plainSource)
    {
        Playable::Connect(source, target, 0, port);
        target->SetInputWeight(port, 1.0f);
        plainTarget->inputs.push_back(plainSource);
        plainTarget->weights.push_back(1.0f);
    }
    static Graphs& Get()
    {
        static Graphs s_Graphs;
        return s_Graphs;
    }
};

uint64_t EngineHash(CountingPlayable* root)
{
    FrameData frame;
    RecursivePlayableTraverser walk(&RecursivePlayableTraverser::PrepareFrameVisitor, true);
    walk.Traverse(frame, root, nullptr, nullptr, 0, nullptr, 1.0f);
    return walk.GetTopologyHash();
}

// One walk of each kind over every graph: the same hash per graph and every node prepared once.
bool Agree(Graphs& graphs)
{
    for (const auto& node : graphs.nodes)
        node->m_Prepares = 0;
    for (const auto& node : graphs.plainNodes)
        node->prepares = 0;
    for (int g = 0; g < kGraphs; ++g)
    {
        uint64_t plain = 0;
        PlainWalk(*graphs.plainRoots[size_t(g)], 1.0f, plain);
        if (EngineHash(graphs.roots[size_t(g)]) != plain)
            return false;
    }
    for (size_t i = 0; i < graphs.nodes.size(); ++i)
        if (graphs.nodes[i]->m_Prepares != 1 || graphs.plainNodes[i]->prepares != 1)
            return false;
    return true;
}

void BM_PlayableTraversal_Engine(benchmark::State& state)
{
    Graphs& graphs = Graphs::Get();
    if (!Agree(graphs))
        state.SkipWithError("the walks disagree");
    for (auto _ : state)
    {
        uint64_t all = 0;
        for (CountingPlayable* root : graphs.roots)
            all ^= EngineHash(root);
        benchmark::DoNotOptimize(all);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(graphs.nodes.size()));
}
BENCHMARK(BM_PlayableTraversal_Engine);

void BM_PlayableTraversal_Vector(benchmark::State& state)
{
    const Graphs& graphs = Graphs::Get();
    for (auto _ : state)
    {
        uint64_t all = 0;
        for (PlainNode* root : graphs.plainRoots)
        {
            uint64_t hash = 0;
            PlainWalk(*root, 1.0f, hash);
            all ^= hash;
        }
        benchmark::DoNotOptimize(all);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(graphs.plainNodes.size()));
}
BENCHMARK(BM_PlayableTraversal_Vector);

BENCHMARK_COMPARE("BM_PlayableTraversal_Engine", "BM_PlayableTraversal_Vector", "<=1.0");
} // namespace
