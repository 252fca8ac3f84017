// 10,000 lookups of animatable fields by (class, attribute hash) over the per-class lists of the
// generic binding cache (a direct index by class, then the hash index behind the class's sorted
// fields), beside absl::flat_hash_map holding the same (class, hash) -> field pairs. The keys are
// every field of the Camera and the Rigidbody lists and as many hashes no class has, in a random
// order; both answer alike (same offset, or none) before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/HeadlessEngine.h"

#include <cstdint>
#include <random>
#include <vector>

#if HAVE_ABSL_FLAT_HASH_MAP
#include <absl/container/flat_hash_map.h>
#endif

#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"

namespace anim = TavloEngine::Animation;

namespace
{
#if HAVE_ABSL_FLAT_HASH_MAP
// Names the two runs to compare, engine first, with an aim of at most 1.0. It is compiled under
// the same condition as the hash map run, because without absl no benchmark of the second name is
// registered.
BENCHMARK_COMPARE("BM_BindingCache_Engine", "BM_BindingCache_AbslFlatHashMap", "<=1.0");
#endif
constexpr int kLookups = 10000;

// One lookup to make. Both runs walk the same array of these, so they meet the same hits and
// misses in the same order.
struct Key
{
    int classID;
    uint32_t attribute;
};

// The data both runs share, built once by the constructor. agree starts false and is set only as
// the last step, so a constructor that returns early leaves the engine run skipped.
struct Scene
{
    std::vector<Key> keys;
#if HAVE_ABSL_FLAT_HASH_MAP
    absl::flat_hash_map<uint64_t, anim::CachedBinding> peer;
#endif
    bool agree = false;

    Scene()
    {
        GameObject& holder = CreateGameObject("Holder", "Transform", "Camera", "Rigidbody", nullptr);
        std::vector<Key> fields;
        for (const char* name : {"Camera", "Rigidbody"})
        {
            Tavlo::Component* component = holder.QueryComponentByType(Tavlo::Type::FindTypeByName(name));
            if (component == nullptr)
                return;
            const int classID = component->GetType()->persistentTypeID;
            TypeTree tree;
            Object& object = *component;
            // The field list is collected here from the component's own type tree, so the map is
            // filled without asking the cache for its answers.
            GenerateTypeTree(object, tree, kNoTransferInstructionFlags);
            const std::vector<anim::CachedBinding> list = anim::CollectAnimatableFields(tree, nullptr, nullptr);
            for (const anim::CachedBinding& binding : list)
            {
                fields.push_back({classID, binding.attributeHash});
#if HAVE_ABSL_FLAT_HASH_MAP
                // The class goes in the upper 32 bits and the hash in the lower: class 20 with
                // hash 5 gives 0x1400000005. The shift binds tighter than the or, so no brackets
                // are needed. emplace keeps the first entry if a key comes twice.
                peer.emplace(uint64_t(uint32_t(classID)) << 32 | binding.attributeHash, binding);
#endif
            }
            // The cache builds the class's list on its first binding.
            GenericBinding first;
            first.classID = uint16_t(classID);
            // An empty list has no first element to read, so hash 0 stands in for it.
            first.attribute = list.empty() ? 0 : list[0].attributeHash;
            BoundCurve curve;
            // Called for its effect on the cache; the curve it fills is not used. It has to come
            // before Agree, which looks the fields up through a const reference.
            anim::BindGeneric(first, *holder.QueryComponent<Transform>(), curve);
        }
        // The fixed seed gives the same keys in each run of the program, so timings can be
        // compared between runs.
        std::mt19937 random(165);
        for (int i = 0; i < kLookups; ++i)
        {
            // Even i keeps a real field; odd i keeps the class but replaces the hash. That gives
            // 5,000 sure hits, and misses that still reach a class with a list.
            Key key = fields[random() % fields.size()];
            if (i % 2 == 1)
                key.attribute = uint32_t(random()); // most likely no field of the class
            keys.push_back(key);
        }
        agree = Agree();
    }
    // Checks each key in both containers, comparing offset and kind where a field is found.
    // Without the map there is nothing to compare with, so the answer is false.
    bool Agree() const
    {
#if HAVE_ABSL_FLAT_HASH_MAP
        const anim::GenericAnimationBindingCache& cache = anim::GenericAnimationBindingCache::Get();
        for (const Key& key : keys)
        {
            const anim::CachedBinding* engine = cache.FindCachedBinding(key.classID, key.attribute);
            const auto found = peer.find(uint64_t(uint32_t(key.classID)) << 32 | key.attribute);
            // True when just one side finds the key. Past this test a non-null engine result means
            // found is valid too, so the next test may dereference it.
            if ((engine == nullptr) != (found == peer.end()))
                return false;
            if (engine != nullptr && (engine->offset != found->second.offset || engine->kind != found->second.kind))
                return false;
        }
        // An empty key set proves nothing and does not count as agreement.
        return !keys.empty();
#else
        return false;
#endif
    }
    // Built on the first call and kept for later ones. The constructor creates a game object, so
    // the engine has to be started before this is called.
    static Scene& Get()
    {
        static Scene s_Scene;
        return s_Scene;
    }
};

void BM_BindingCache_Engine(benchmark::State& state)
{
    if (!StartHeadlessEngine())
    {
        state.SkipWithError("the engine did not start");
        return;
    }
    Scene& scene = Scene::Get();
    // No return is needed: once an error is set, the loop over state runs no iterations.
    if (!scene.agree)
        state.SkipWithError("the cache and the hash map answer differently");
    const anim::GenericAnimationBindingCache& cache = anim::GenericAnimationBindingCache::Get();
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (const Key& key : scene.keys)
        {
            const anim::CachedBinding* found = cache.FindCachedBinding(key.classID, key.attribute);
            // The offsets are summed so that each result is used and the compiler cannot drop the
            // lookups. A miss adds 1, here and in the peer.
            sum += found != nullptr ? found->offset : 1u;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLookups);
}
BENCHMARK(BM_BindingCache_Engine)->Unit(benchmark::kMicrosecond);

#if HAVE_ABSL_FLAT_HASH_MAP
void BM_BindingCache_AbslFlatHashMap(benchmark::State& state)
{
    if (!StartHeadlessEngine())
    {
        state.SkipWithError("the engine did not start");
        return;
    }
    Scene& scene = Scene::Get();
    for (auto _ : state)
    {
        uint32_t sum = 0;
        for (const Key& key : scene.keys)
        {
            // The key must be packed just as it was when the map was filled, or the fields would
            // not be found.
            const auto found = scene.peer.find(uint64_t(uint32_t(key.classID)) << 32 | key.attribute);
            sum += found != scene.peer.end() ? found->second.offset : 1u;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kLookups);
}
BENCHMARK(BM_BindingCache_AbslFlatHashMap)->Unit(benchmark::kMicrosecond);
#endif
} // namespace
