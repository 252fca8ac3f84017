// The Resources folder manager's two hot questions beside peers doing the same job. Path lookups
// over 100,000 stored keys, queried in mixed case (lowering the query is part of the job): the
// manager's GetPathRange, std::multimap::equal_range and std::equal_range over a sorted vector of
// the same keys. Dependency walks over random graphs of 10,000 and 100,000 objects: the manager's
// FindDependencies beside a plain depth-first walk with a std::unordered_set of visited objects
// over a hash map of the same records. Every peer's answers are checked against the manager's
// before anything is timed. The ratio to the first peer is what is reported (at or below 1 is the
// aim).
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include "Benchmarks/ObjectModelStartup.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Runtime/Player/ResourceManager.h"

namespace
{
const int kKeys = 100000;
const int kQueries = 4096;

ResourceManager* MakeManager()
{
    static bool ready = false;
    if (!ready)
    {
        RegisterAndNumberAllClasses();
        ready = true;
    }
    return static_cast<ResourceManager*>(
        Object::Produce(TypeOf<ResourceManager>(), 0, kMemBaseObject, kCreateObjectDefault));
}

std::string Lowered(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

struct PathScene
{
    ResourceManager* manager = nullptr;
    std::multimap<std::string, int> multimap;
    std::vector<std::pair<std::string, int>> sorted;
    std::vector<TavloStr> queries;
    std::vector<std::string> peerQueries;

    PathScene()
    {
        manager = MakeManager();
        std::mt19937 random(7);
        for (int i = 0; i < kKeys; ++i)
        {
            char key[64];
            snprintf(key, sizeof(key), "folder%03u/sub%02u/asset%06d", unsigned(random() % 500),
                     unsigned(random() % 40), i);
            manager->m_Container.emplace(key, PPtr<Object>(i + 1));
            multimap.emplace(key, i + 1);
            sorted.emplace_back(key, i + 1);
        }
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        const std::vector<std::pair<std::string, int>> keys = sorted;
        for (int i = 0; i < kQueries; ++i)
        {
            // Three in four ask for a stored key with capitals, the rest for a missing one.
            std::string query = keys[size_t(random()) % keys.size()].first;
            if (i % 4 == 3)
                query += "x";
            for (size_t c = 0; c < query.size(); c += 3)
                query[c] = char(toupper(query[c]));
            queries.emplace_back(query.data(), query.size());
            peerQueries.push_back(query);
        }
        // The peers must give the manager's answers.
        for (size_t q = 0; q < queries.size(); ++q)
        {
            const ResourceManager::range found = manager->GetPathRange(queries[q]);
            const auto mapFound = multimap.equal_range(Lowered(peerQueries[q]));
            const auto vectorFound =
                std::equal_range(sorted.begin(), sorted.end(), std::make_pair(Lowered(peerQueries[q]), 0),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
            const long count = std::distance(found.first, found.second);
            if (count != std::distance(mapFound.first, mapFound.second) ||
                count != std::distance(vectorFound.first, vectorFound.second) ||
                (count != 0 && (found.first->second.GetInstanceID() != mapFound.first->second ||
                                found.first->second.GetInstanceID() != vectorFound.first->second)))
            {
                fprintf(stderr, "Resources: the lookups disagree on query %zu\n", q);
                abort();
            }
        }
    }
};

PathScene& GetPathScene()
{
    static PathScene scene;
    return scene;
}

void BM_GetPathRange(benchmark::State& state)
{
    PathScene& scene = GetPathScene();
    size_t q = 0;
    for (auto _ : state)
    {
        const ResourceManager::range found = scene.manager->GetPathRange(scene.queries[q]);
        benchmark::DoNotOptimize(found);
        q = (q + 1) % scene.queries.size();
    }
}

void BM_MultimapEqualRange(benchmark::State& state)
{
    PathScene& scene = GetPathScene();
    size_t q = 0;
    for (auto _ : state)
    {
        const auto found = scene.multimap.equal_range(Lowered(scene.peerQueries[q]));
        benchmark::DoNotOptimize(found);
        q = (q + 1) % scene.peerQueries.size();
    }
}

void BM_SortedVectorEqualRange(benchmark::State& state)
{
    PathScene& scene = GetPathScene();
    size_t q = 0;
    for (auto _ : state)
    {
        const auto found =
            std::equal_range(scene.sorted.begin(), scene.sorted.end(), std::make_pair(Lowered(scene.peerQueries[q]), 0),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
        benchmark::DoNotOptimize(found);
        q = (q + 1) % scene.peerQueries.size();
    }
}

BENCHMARK(BM_GetPathRange);
BENCHMARK(BM_MultimapEqualRange);
BENCHMARK(BM_SortedVectorEqualRange);

// A random graph: every object has a record of 1 to 4 dependencies on random objects (cycles and
// shared dependencies included); the walk starts at an object that reaches most of the graph.
struct GraphScene
{
    ResourceManager* manager = nullptr;
    std::unordered_map<int, std::vector<int>> records;
    int root = 1;

    explicit GraphScene(int nodes)
    {
        manager = MakeManager();
        std::mt19937 random{uint32_t(nodes)};
        for (int id = 1; id <= nodes; ++id)
        {
            ResourceManager::Dependency record;
            record.m_Object = PPtr<Object>(id);
            std::vector<int>& peer = records[id];
            const int count = 1 + int(random() % 4);
            for (int d = 0; d < count; ++d)
            {
                const int dependency = 1 + int(random() % unsigned(nodes));
                record.m_Dependencies.push_back(PPtr<Object>(dependency));
                peer.push_back(dependency);
            }
            manager->m_DependentAssets.push_back(record);
        }
        // Stored in no particular order, as a reader would find them.
        std::shuffle(manager->m_DependentAssets.begin(), manager->m_DependentAssets.end(), random);
        manager->SortDependencies();
        if (Walk() != PeerWalk())
        {
            fprintf(stderr, "Resources: the dependency walks disagree\n");
            abort();
        }
    }
    std::vector<int> Walk() const
    {
        dynamic_array<int> list(kMemTempAlloc);
        manager->FindDependencies(root, list);
        return std::vector<int>(list.begin(), list.end());
    }
    std::vector<int> PeerWalk() const
    {
        std::vector<int> list;
        std::unordered_set<int> visited;
        std::vector<int> pending{root};
        while (!pending.empty())
        {
            const int id = pending.back();
            pending.pop_back();
            if (!visited.insert(id).second)
                continue;
            list.push_back(id);
            const auto found = records.find(id);
            if (found == records.end())
                continue;
            for (auto d = found->second.rbegin(); d != found->second.rend(); ++d)
                if (visited.count(*d) == 0)
                    pending.push_back(*d);
        }
        return list;
    }
};

GraphScene& GetGraphScene(int nodes)
{
    static GraphScene small(10000);
    static GraphScene large(100000);
    return nodes == 10000 ? small : large;
}

void BM_FindDependencies(benchmark::State& state)
{
    const GraphScene& scene = GetGraphScene(int(state.range(0)));
    size_t walked = 0;
    for (auto _ : state)
    {
        dynamic_array<int> list(kMemTempAlloc);
        scene.manager->FindDependencies(scene.root, list);
        walked = list.size();
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["objects"] = double(walked);
}

void BM_HashSetWalk(benchmark::State& state)
{
    const GraphScene& scene = GetGraphScene(int(state.range(0)));
    for (auto _ : state)
    {
        std::vector<int> list = scene.PeerWalk();
        benchmark::DoNotOptimize(list.data());
    }
}

BENCHMARK(BM_FindDependencies)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HashSetWalk)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_GetPathRange", "BM_MultimapEqualRange", "<=1.0");
BENCHMARK_COMPARE("BM_GetPathRange", "BM_SortedVectorEqualRange", "<=1.0");
BENCHMARK_COMPARE("BM_FindDependencies", "BM_HashSetWalk", "<=1.0");
