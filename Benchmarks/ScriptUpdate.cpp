// Script behaviours' Update through the behaviour manager, per behaviour and frame, beside the
// runtime's bare mono_runtime_invoke over the same (method, instance) pairs, and beside bare calls of
// the methods' native entries (the road the behaviours take) over the same pairs. The manager's walk
// is checked first: a frame of counting behaviours must call each once.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <vector>

#include "Benchmarks/ManagedFixture.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/BehaviourManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Player/RuntimeInitialize.h"

namespace
{
constexpr int kBehaviours = 10000;
constexpr int kPerGameObject = 100;
using RuntimeInvoke = MonoObject* (*)(MonoMethod*, void*, void**, MonoObject**);

MonoImage* g_Fixture = nullptr;

bool StartRuntime()
{
    g_Fixture = StartEngineWithManagedFixture();
    return g_Fixture != nullptr;
}

std::vector<MonoBehaviour*> MakeBehaviours(const char* className, int count)
{
    std::vector<MonoBehaviour*> behaviours;
    MonoClass* klass = scripting_class_from_name(g_Fixture, "", className);
    GameObject* holder = nullptr;
    for (int i = 0; i < count; ++i)
    {
        if (i % kPerGameObject == 0)
            holder = MonoCreateGameObject("Holder");
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->Reset();
        GameObject::AddComponentInternal(*holder, *behaviour);
        behaviour->SetClass(klass);
        behaviour->AwakeFromLoad(kDefaultAwakeFromLoad);
        behaviours.push_back(behaviour);
    }
    return behaviours;
}

int CountedUpdates()
{
    ScriptingInvocation updates(scripting_class_from_name(g_Fixture, "", "CountingUpdateScript"), "Updates");
    return updates.Invoke<int>();
}

// The manager calls every listed behaviour once per frame; the empty ones are listed after the check.
const std::vector<MonoBehaviour*>* EmptyBehaviours()
{
    static const std::vector<MonoBehaviour*>* behaviours = []() -> const std::vector<MonoBehaviour*>*
    {
        if (!StartRuntime())
            return nullptr;
        std::vector<MonoBehaviour*> counting = MakeBehaviours("CountingUpdateScript", kBehaviours);
        GetBehaviourManager()->Update(); // Start runs first, then the counted Update
        const int before = CountedUpdates();
        GetBehaviourManager()->Update();
        const bool right = CountedUpdates() - before == kBehaviours;
        for (MonoBehaviour* behaviour : counting)
            behaviour->SetEnabled(false);
        if (!right)
            return nullptr;
        auto* empty = new std::vector<MonoBehaviour*>(MakeBehaviours("EmptyUpdateScript", kBehaviours));
        GetBehaviourManager()->Update();
        return empty;
    }();
    return behaviours;
}

void BehaviourManagerUpdate(benchmark::State& state)
{
    if (EmptyBehaviours() == nullptr)
    {
        state.SkipWithError("the runtime did not start or the manager's frame was wrong");
        return;
    }
    for (auto _ : state)
        GetBehaviourManager()->Update();
    state.SetItemsProcessed(int64_t(state.iterations()) * kBehaviours);
}

void RuntimeInvokeLoop(benchmark::State& state)
{
    const std::vector<MonoBehaviour*>* behaviours = EmptyBehaviours();
    if (behaviours == nullptr)
    {
        state.SkipWithError("the runtime did not start or the manager's frame was wrong");
        return;
    }
    const RuntimeInvoke invoke = reinterpret_cast<RuntimeInvoke>(GetMonoFunctionAddress("mono_runtime_invoke"));
    struct Pair
    {
        MonoMethod* method;
        MonoObject* instance;
    };
    std::vector<Pair> pairs;
    for (MonoBehaviour* behaviour : *behaviours)
        pairs.push_back({behaviour->GetMethod(kUpdate).method, behaviour->GetInstance()});
    for (auto _ : state)
    {
        for (const Pair& pair : pairs)
        {
            MonoObject* exception = nullptr;
            benchmark::DoNotOptimize(invoke(pair.method, pair.instance, nullptr, &exception));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBehaviours);
}

// The least the engine's road can cost: each method's native entry called over the same pairs.
void NativeEntryLoop(benchmark::State& state)
{
    const std::vector<MonoBehaviour*>* behaviours = EmptyBehaviours();
    if (behaviours == nullptr)
    {
        state.SkipWithError("the runtime did not start or the manager's frame was wrong");
        return;
    }
    struct Pair
    {
        MonoScriptCache::PerFrameEntry entry;
        MonoObject* instance;
    };
    std::vector<Pair> pairs;
    for (MonoBehaviour* behaviour : *behaviours)
        pairs.push_back({behaviour->GetScriptCache()->GetPerFrameEntry(kUpdate), behaviour->GetInstance()});
    if (pairs.empty() || pairs[0].entry == nullptr)
    {
        state.SkipWithError("the runtime gave no native entry");
        return;
    }
    for (auto _ : state)
    {
        for (const Pair& pair : pairs)
        {
            MonoObject* exception = nullptr;
            pair.entry(pair.instance, &exception);
            benchmark::DoNotOptimize(exception);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBehaviours);
}
} // namespace

BENCHMARK(BehaviourManagerUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(RuntimeInvokeLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(NativeEntryLoop)->Unit(benchmark::kMicrosecond);

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BehaviourManagerUpdate", "RuntimeInvokeLoop", "<=1.2");
// Beside the bare entry calls the manager adds, per behaviour, the step of a list that survives
// changes during the walk, a virtual call into the behaviour and its tests before the call (an
// instance, started, active) and the exception check after it: at most half as much again.
BENCHMARK_COMPARE("BehaviourManagerUpdate", "NativeEntryLoop", "<=1.5");
