// Instance-identifier lookup among 10^6 live objects: the engine's object table beside
// std::unordered_map and absl::flat_hash_map holding the same identifier-to-object pairs.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <unordered_map>
#include <vector>

#if HAVE_ABSL_FLAT_HASH_MAP
#include <absl/container/flat_hash_map.h>
#endif

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/CommonStringTable.h"
#include "Runtime/Objects/NamedObject.h"

namespace
{
class LookupObject : public NamedObject
{
    TAVLO_DECLARE_OBJECT(LookupObject, NamedObject)
public:
    LookupObject(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}
};
} // namespace
TAVLO_IMPLEMENT_CLASS(LookupObject, "LookupObject", "", 1101, kClassNone);

namespace
{
const int kObjectCount = 1000000;

struct Scene
{
    std::vector<int> ids;    // live identifiers, loaded (positive) and runtime (negative) mixed
    std::vector<int> probes; // the lookup order: identifiers in random order
    std::unordered_map<int, Object*> stdMap;
#if HAVE_ABSL_FLAT_HASH_MAP
    absl::flat_hash_map<int, Object*> abslMap;
#endif

    Scene()
    {
        CommonStringTable::StaticInitialize();
        EventManager::StaticInitialize();
        BaseObjectManager::StaticInitialize();
        RegisterAllClasses();
        TypeManager::Get().InitializeAllTypes();
        const Tavlo::Type* type = TypeOf<LookupObject>();
        ids.reserve(kObjectCount);
        for (int i = 0; i < kObjectCount; ++i)
        {
            // Half loaded from files (positive, sparse), half made at run time.
            const int id = (i % 2 == 0) ? 1000 + i * 3 : 0;
            Object* object = Object::Produce(type, id, kMemBaseObject, kCreateObjectDefault);
            ids.push_back(object->GetInstanceID());
            stdMap.emplace(object->GetInstanceID(), object);
#if HAVE_ABSL_FLAT_HASH_MAP
            abslMap.emplace(object->GetInstanceID(), object);
#endif
        }
        probes = ids;
        std::mt19937 random(12345);
        std::shuffle(probes.begin(), probes.end(), random);
        // The peers must agree before anything is timed.
        for (int id : probes)
        {
            Object* engine = Object::IDToPointer(id);
            bool agree = engine != nullptr && engine == stdMap.at(id);
#if HAVE_ABSL_FLAT_HASH_MAP
            agree = agree && engine == abslMap.at(id);
#endif
            if (!agree)
            {
                fprintf(stderr, "ObjectLookup: the maps disagree on identifier %d\n", id);
                abort();
            }
        }
    }
};

Scene& GetScene()
{
    static Scene* scene = new Scene;
    return *scene;
}

template<typename Lookup>
void RunLookups(benchmark::State& state, Lookup lookup)
{
    const std::vector<int>& probes = GetScene().probes;
    size_t index = 0;
    for (auto _ : state)
    {
        Object* found = lookup(probes[index]);
        benchmark::DoNotOptimize(found);
        if (++index == probes.size())
            index = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EngineObjectTable(benchmark::State& state)
{
    RunLookups(state, [](int id) { return Object::IDToPointer(id); });
}
BENCHMARK(BM_EngineObjectTable);

void BM_StdUnorderedMap(benchmark::State& state)
{
    const auto& map = GetScene().stdMap;
    RunLookups(state,
               [&map](int id)
               {
                   auto found = map.find(id);
                   return found != map.end() ? found->second : nullptr;
               });
}
BENCHMARK(BM_StdUnorderedMap);

#if HAVE_ABSL_FLAT_HASH_MAP
void BM_AbslFlatHashMap(benchmark::State& state)
{
    const auto& map = GetScene().abslMap;
    RunLookups(state,
               [&map](int id)
               {
                   auto found = map.find(id);
                   return found != map.end() ? found->second : nullptr;
               });
}
BENCHMARK(BM_AbslFlatHashMap);
#endif
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
// The same identifier-to-object pairs looked up in the same order: at or better than either map.
BENCHMARK_COMPARE("BM_EngineObjectTable", "BM_StdUnorderedMap", "<=1.0");
BENCHMARK_COMPARE("BM_EngineObjectTable", "BM_AbslFlatHashMap", "<=1.0");
