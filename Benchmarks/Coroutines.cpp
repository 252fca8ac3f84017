// Coroutines yielding null, per resumption through the delayed-call manager's frame pass, beside
// the runtime's bare mono_runtime_invoke of MoveNext over enumerators of the same script. Both
// loops are checked first: one pass (or one sweep of calls) must step each enumerator once.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include <vector>

#include "Benchmarks/ManagedFixture.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"

namespace
{
// Resumes 10000 coroutines per iteration through the delayed-call manager, and calls MoveNext
// directly on as many enumerators for comparison. Both runs first go through RunningCoroutines,
// which starts the engine once and fills the globals that the small helpers rely on. The script's
// own step counter, read before and after a pass, shows whether the expected number of steps was
// made.
constexpr int kCoroutines = 10000;
using RuntimeInvoke = MonoObject* (*)(MonoMethod*, void*, void**, MonoObject**);

// A clock moved by hand: the three times agree and stand still until NextFrame, so a pass does not
// depend on real time.
class BenchmarkClocks : public DelayedCallClocks
{
public:
    double GetFixedTime() const override { return m_Time; }
    double GetDynamicTime() const override { return m_Time; }
    double GetActiveTime() const override { return m_Time; }
    int GetFrameCount() const override { return m_Frame; }
    void NextFrame()
    {
        ++m_Frame;
        m_Time += 0.01;
    }

    double m_Time = 0.0;
    int m_Frame = 0;
};

BenchmarkClocks g_Clocks;
MonoImage* g_Fixture = nullptr;
MonoBehaviour* g_Behaviour = nullptr;

// Reads the script's running total, so callers use the difference between two readings.
int Steps()
{
    ScriptingInvocation steps(scripting_class_from_name(g_Fixture, "", "CoroutineLoopScript"), "Steps");
    return steps.Invoke<int>();
}

MonoObject* MakeLoop()
{
    ScriptingInvocation make(g_Behaviour->GetInstance(), "MakeLoop");
    return make.Invoke<MonoObject*>();
}

void FramePass()
{
    // The clock moves before the update, so the manager sees a new frame and a later time.
    g_Clocks.NextFrame();
    GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate);
}

// The behaviour with its running coroutines; null when the runtime did not start or a pass did not
// step every coroutine exactly once.
MonoBehaviour* RunningCoroutines()
{
    // Runs once. A null result is kept too, so both benchmarks skip after a failed start.
    static MonoBehaviour* const behaviour = []() -> MonoBehaviour*
    {
        g_Fixture = StartEngineWithManagedFixture();
        if (g_Fixture == nullptr)
            return nullptr;
        // Adds a manager only when the context has none, leaving an existing one in place.
        if (GetManagerPtrFromContext(ManagerContext::kDelayedCallManager) == nullptr)
            SetManagerPtrInContext(
                ManagerContext::kDelayedCallManager,
                Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        SetDelayedCallClocks(&g_Clocks);
        SetIsWorldPlaying(true);
        GameObject* holder = MonoCreateGameObject("Holder");
        g_Behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        g_Behaviour->Reset();
        GameObject::AddComponentInternal(*holder, *g_Behaviour);
        // The class is set before the behaviour awakes and before MakeLoop asks it for its
        // instance.
        g_Behaviour->SetClass(scripting_class_from_name(g_Fixture, "", "CoroutineLoopScript"));
        g_Behaviour->AwakeFromLoad(kDefaultAwakeFromLoad);
        for (int i = 0; i < kCoroutines; ++i)
            g_Behaviour->StartCoroutineManaged2(MakeLoop());
        // Read after the coroutines are started, so a step made by starting one is not counted as
        // part of the pass.
        const int before = Steps();
        FramePass();
        // One pass must add exactly 10000 steps, and all 10000 coroutines must still be alive to
        // be resumed again.
        if (Steps() - before != kCoroutines || Coroutine::GetLiveCount() != kCoroutines)
            return nullptr;
        return g_Behaviour;
    }();
    return behaviour;
}

void CoroutineResume(benchmark::State& state)
{
    if (RunningCoroutines() == nullptr)
    {
        state.SkipWithError("the runtime did not start or a pass did not step every coroutine once");
        return;
    }
    for (auto _ : state)
        FramePass();
    state.SetItemsProcessed(int64_t(state.iterations()) * kCoroutines);
}

// Uses enumerators of its own. The running coroutines stay where they are, as no frame pass is
// made here.
void RuntimeInvokeMoveNext(benchmark::State& state)
{
    if (RunningCoroutines() == nullptr)
    {
        state.SkipWithError("the runtime did not start or a pass did not step every coroutine once");
        return;
    }
    const RuntimeInvoke invoke = reinterpret_cast<RuntimeInvoke>(GetMonoFunctionAddress("mono_runtime_invoke"));
    const ScriptingMethodMono moveNext = GetMonoManager().GetCommonClasses().IEnumerator_MoveNext;
    std::vector<MonoObject*> enumerators;
    std::vector<ScriptingGCHandle> handles;
    for (int i = 0; i < kCoroutines; ++i)
    {
        enumerators.push_back(MakeLoop());
        // The collector does not treat a std::vector's memory as a root, so a handle keeps each
        // enumerator alive until the end.
        handles.push_back(scripting_gchandle_new(enumerators.back()));
    }
    // mono_runtime_invoke does no virtual dispatch, so the interface method is resolved to the
    // class's own first. One lookup serves all, since every enumerator comes from the same script
    // method.
    MonoMethod* method = scripting_object_get_virtual_method(enumerators[0], moveNext).method;
    const int before = Steps();
    for (MonoObject* enumerator : enumerators)
    {
        MonoObject* exception = nullptr;
        // With an exception slot passed, the runtime hands a managed exception back through it.
        invoke(method, enumerator, nullptr, &exception);
    }
    // A MoveNext that threw or had finished would leave the total short of 10000, so the sweep is
    // checked before timing.
    if (Steps() - before != kCoroutines)
    {
        state.SkipWithError("a sweep of MoveNext did not step every enumerator once");
        return;
    }
    for (auto _ : state)
    {
        for (MonoObject* enumerator : enumerators)
        {
            MonoObject* exception = nullptr;
            benchmark::DoNotOptimize(invoke(method, enumerator, nullptr, &exception));
        }
    }
    // Counts each resumption as an item; widening first keeps the product out of int range.
    state.SetItemsProcessed(int64_t(state.iterations()) * kCoroutines);
    for (ScriptingGCHandle handle : handles)
        scripting_gchandle_free(handle);
}
} // namespace

BENCHMARK(CoroutineResume)->Unit(benchmark::kMicrosecond);
BENCHMARK(RuntimeInvokeMoveNext)->Unit(benchmark::kMicrosecond);

// Both runs make 10000 steps per iteration, so their times compare directly.
BENCHMARK_COMPARE("CoroutineResume", "RuntimeInvokeMoveNext", "<=1.3");
