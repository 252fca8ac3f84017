// A script's transform.position get and set, 10^6 of each per iteration, beside the same script loop
// over an empty internal call and a C++ loop of the same engine calls. Each loop's result (the x it
// counted up to) is checked before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"

#include "Benchmarks/ManagedFixture.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
constexpr int kCalls = 1000000;

MonoImage* g_Fixture = nullptr;
Transform* g_Transform = nullptr;

void TransformCallLoops_EmptyCall(MonoObject*, Vector3f*)
{
}

int ScriptLoop(const char* name)
{
    g_Transform->SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    ScriptingInvocation loop(scripting_class_from_name(g_Fixture, "", "TransformCallLoops"), name);
    loop.AddObject(Scripting::ScriptingWrapperFor(g_Transform));
    loop.AddInt(kCalls);
    return loop.Invoke<int>();
}

int NativeLoop()
{
    g_Transform->SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    for (int i = 0; i < kCalls; ++i)
    {
        Vector3f position = g_Transform->GetPosition();
        position.x += 1.0f;
        g_Transform->SetPosition(position);
    }
    return int(g_Transform->GetPosition().x);
}

// Started once; false when the runtime did not start or a loop counted wrong.
bool Ready()
{
    static const bool ready = []
    {
        g_Fixture = StartEngineWithManagedFixture();
        if (g_Fixture == nullptr)
            return false;
        scripting_add_internal_call("TransformCallLoops::EmptyCall",
                                    reinterpret_cast<const void*>(&TransformCallLoops_EmptyCall));
        g_Transform = MonoCreateGameObject("Moved")->QueryComponentTransform();
        return ScriptLoop("PositionLoop") == kCalls && ScriptLoop("EmptyCallLoop") == kCalls && NativeLoop() == kCalls;
    }();
    return ready;
}

void ScriptPosition(benchmark::State& state)
{
    if (!Ready())
    {
        state.SkipWithError("the runtime did not start or a loop counted wrong");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ScriptLoop("PositionLoop"));
    state.SetItemsProcessed(int64_t(state.iterations()) * kCalls * 2);
}

void ScriptEmptyCall(benchmark::State& state)
{
    if (!Ready())
    {
        state.SkipWithError("the runtime did not start or a loop counted wrong");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ScriptLoop("EmptyCallLoop"));
    state.SetItemsProcessed(int64_t(state.iterations()) * kCalls * 2);
}

void NativePosition(benchmark::State& state)
{
    if (!Ready())
    {
        state.SkipWithError("the runtime did not start or a loop counted wrong");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(NativeLoop());
    state.SetItemsProcessed(int64_t(state.iterations()) * kCalls * 2);
}
} // namespace

BENCHMARK(ScriptPosition)->Unit(benchmark::kMillisecond);
BENCHMARK(ScriptEmptyCall)->Unit(benchmark::kMillisecond);
BENCHMARK(NativePosition)->Unit(benchmark::kMillisecond);

// The aim is the script loop within 1.3 times the sum of the empty-call loop and the C++ loop; the
// table gives the two ratios and the sum is taken from them.
// A scripted get or set is an internal call's transition (what the empty call pays), the wrapper's
// native transform and the C++ call's work. The transition, at most half the native get and set,
// puts the script loop within half again of the C++ loop; the native work, about three transitions,
// puts it at most four times the empty calls.
BENCHMARK_COMPARE("ScriptPosition", "ScriptEmptyCall", "<=4.0");
BENCHMARK_COMPARE("ScriptPosition", "NativePosition", "<=1.5");
