// A component query by engine type on a game object of 16 components (the Transform, 14 scripts,
// the searched component last) beside std::find_if over the same components' type-index ranges,
// each giving the found component's wrapper; and the same query from a script, through the engine
// assembly's GetComponent. All three are checked to find the one component first.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <algorithm>

#include "Benchmarks/ManagedFixture.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingGetComponents.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Renderers/LODGroup.h"

namespace
{
// The Transform, 14 scripts and the LODGroup: 1 + 14 + 1. MakeScene fills the object up to one
// less than this, then adds the LODGroup.
constexpr int kComponents = 16;
// Queries per timed iteration. For the script run, this spreads the cost of one managed invocation
// over 1000 queries.
constexpr int kQueries = 1000;

struct Scene
{
    GameObject* holder = nullptr;
    MonoObject* searchedType = nullptr; // System.Type of LODGroup
    MonoObject* expected = nullptr;     // the LODGroup's wrapper
};

MonoObject* EngineQuery(const Scene& scene)
{
    // As the engine assembly's GameObject.GetComponent(Type) asks.
    ScriptingGetComponentsArgs args;
    args.gameObject = scene.holder;
    args.type = scene.searchedType;
    // Asks for a single component, so the result can be compared directly with the expected
    // wrapper.
    args.firstOnly = true;
    args.includeInactive = true;
    args.useSearchTypeAsArrayReturnType = true;
    return ScriptingGetComponentsOfTypeFromGameObject(args);
}

// Tests the type index stored beside each component pointer, so no component is touched until one
// matches. With the LODGroup last, the test runs 16 times. Fetching the wrapper is part of the
// work, so that both ways give the same result; no match gives null.
MonoObject* FindIfQuery(const GameObject& holder, const RTTI::DerivedFromInfo& range)
{
    const GameObject::Container& components = holder.GetComponentContainer();
    const auto found = std::find_if(components.begin(), components.end(),
                                    [&range](const GameObject::ComponentPair& pair)
                                    { return RTTI::IsDerivedFrom(pair.typeIndex, range); });
    return found != components.end() ? Scripting::ScriptingWrapperFor(const_cast<Tavlo::Component*>(found->GetComponentPtr()))
                                     : nullptr;
}

// Runs count queries inside one managed call and returns the script's tally, which callers compare
// with count.
int ScriptQueries(const Scene& scene, int count)
{
    // Static, so the fixture is asked for on the first call only and not in each timed iteration.
    static MonoImage* fixture = StartEngineWithManagedFixture();
    ScriptingInvocation run(scripting_class_from_name(fixture, "", "ComponentQueryLoop"), "Run");
    // Arguments go in the order of Run's parameters: the object, the type, the count.
    run.AddObject(Scripting::ScriptingWrapperFor(scene.holder));
    run.AddObject(scene.searchedType);
    run.AddInt(count);
    return run.Invoke<int>();
}

const Scene* MakeScene()
{
    // Built on the first call and kept for the life of the process. A failure is kept as well:
    // later calls return null again without another attempt.
    static const Scene* scene = []() -> const Scene*
    {
        MonoImage* fixture = StartEngineWithManagedFixture();
        if (fixture == nullptr)
            return nullptr;
        auto* made = new Scene;
        made->holder = MonoCreateGameObject("Holder");
        MonoClass* script = scripting_class_from_name(fixture, "", "Empty");
        // The new object already has its Transform, so the loop stops at 15 components after
        // adding 14 scripts.
        while (made->holder->GetComponentCount() < kComponents - 1)
        {
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
                Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
            behaviour->Reset();
            GameObject::AddComponentInternal(*made->holder, *behaviour);
            // The class is set after the behaviour is attached and before it is awakened, so
            // AwakeFromLoad runs on a component that has both its object and its script.
            behaviour->SetClass(script);
            behaviour->AwakeFromLoad(kDefaultAwakeFromLoad);
        }
        MonoClass* lodGroupClass = scripting_class_from_name(GetEngineImage(), "TavloEngine", "LODGroup");
        made->searchedType = scripting_class_get_system_type_object(lodGroupClass);
        // Added after the scripts so that a search from the front has to pass the 15 others first.
        made->expected = MonoAddComponentWithType(*made->holder, made->searchedType);
        // Guards the measured layout: exactly 16 components with the LODGroup at index 15.
        // Anything else would change the length of the search.
        if (made->expected == nullptr || made->holder->GetComponentCount() != kComponents ||
            made->holder->GetComponentPtrAtIndex(kComponents - 1)->GetType() != TypeOf<LODGroup>())
            return nullptr;
        // All ways must agree before any is timed: two must return the very wrapper that adding
        // the component gave, and the script must count 3 hits for 3 queries.
        if (EngineQuery(*made) != made->expected ||
            FindIfQuery(*made->holder, TypeOf<LODGroup>()->derivedFromInfo) != made->expected ||
            ScriptQueries(*made, 3) != 3)
            return nullptr;
        return made;
    }();
    return scene;
}

void BM_GetComponent_Engine(benchmark::State& state)
{
    // Called ahead of the timed loop, so whichever benchmark runs first builds the scene without
    // it being measured.
    const Scene* scene = MakeScene();
    if (scene == nullptr)
    {
        state.SkipWithError("the runtime did not start or a query missed the component");
        return;
    }
    for (auto _ : state)
        for (int i = 0; i < kQueries; ++i)
            benchmark::DoNotOptimize(EngineQuery(*scene));
    // Counts single queries, so the reported rate is per query and not per batch of 1000.
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}
BENCHMARK(BM_GetComponent_Engine);

void BM_GetComponent_FindIf(benchmark::State& state)
{
    const Scene* scene = MakeScene();
    if (scene == nullptr)
    {
        state.SkipWithError("the runtime did not start or a query missed the component");
        return;
    }
    // The peer knows its range beforehand; the engine finds it from the managed type per query.
    const RTTI::DerivedFromInfo range = TypeOf<LODGroup>()->derivedFromInfo;
    for (auto _ : state)
        for (int i = 0; i < kQueries; ++i)
            benchmark::DoNotOptimize(FindIfQuery(*scene->holder, range));
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}
BENCHMARK(BM_GetComponent_FindIf);

void BM_GetComponent_FromScript(benchmark::State& state)
{
    const Scene* scene = MakeScene();
    if (scene == nullptr)
    {
        state.SkipWithError("the runtime did not start or a query missed the component");
        return;
    }
    // The tally is checked on every iteration, at the cost of one comparison per 1000 queries.
    for (auto _ : state)
        if (ScriptQueries(*scene, kQueries) != kQueries)
            state.SkipWithError("a script's query missed the component");
    state.SetItemsProcessed(int64_t(state.iterations()) * kQueries);
}
BENCHMARK(BM_GetComponent_FromScript);
} // namespace

// The names must match the registered functions exactly, since the runs are referred to by these
// strings.
BENCHMARK_COMPARE("BM_GetComponent_Engine", "BM_GetComponent_FindIf", "<=1.0");
// Here the engine query is the peer: if its 1000 queries take 100 us, the script's may take up to
// 150 us.
BENCHMARK_COMPARE("BM_GetComponent_FromScript", "BM_GetComponent_Engine", "<=1.5");
