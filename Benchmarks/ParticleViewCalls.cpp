// A particle module view's calls from the script side: a multiplier set on a curve (the owner
// looked up, the system's jobs waited for, the scalar stored, the system marked) and read back,
// beside the runtime's bare invocation of an empty static method. The system's velocity curve has
// three keys (its prepared form leaves the scalar out, so a multiplier does not rebuild it); the
// update jobs are idle, as between a script's calls.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/ManagedFixture.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ScriptBindings/ParticleModuleBindings.h"

namespace
{
using RuntimeInvoke = MonoObject* (*)(MonoMethod*, void*, void**, MonoObject**);

struct ViewScene
{
    bool ready = false;
    ParticleSystem* system = nullptr;
    MonoObject* wrapper = nullptr;
    ScriptingGCHandle handle;
    MonoMethod* set = nullptr;
    MonoMethod* get = nullptr;
    MonoMethod* setCurve = nullptr;
    MonoMinMaxCurve curve{};
    ScriptingGCHandle curveHandle;
    MonoMethod* empty = nullptr;
    RuntimeInvoke invoke = nullptr;

    ViewScene()
    {
        MonoImage* fixture = StartEngineWithManagedFixture();
        if (fixture == nullptr)
            return;
        GameObject& go = CreateGameObject("Particles", "Transform", "ParticleSystem", nullptr);
        system = go.QueryComponent<ParticleSystem>();
        if (system == nullptr)
            return;
        VelocityModule& velocity = system->GetVelocityModule();
        velocity.enabled = true;
        velocity.x.minMaxState = kMMCCurve;
        AnimationCurve::Keyframe keys[3] = {{0.0F, 0.0F}, {0.5F, 2.0F}, {1.0F, 1.0F}};
        velocity.x.maxCurve.Assign(keys, keys + 3);
        velocity.x.RebuildOptimizedCurves();
        wrapper = Scripting::ScriptingWrapperFor(system);
        MonoClass* view =
            scripting_class_from_name(GetEngineImage(), "TavloEngine", "ParticleSystem/VelocityOverLifetimeModule");
        MonoClass* target = scripting_class_from_name(fixture, "", "InvocationTarget");
        if (wrapper == nullptr || view == nullptr || target == nullptr)
            return;
        handle = scripting_gchandle_new(wrapper);
        set = scripting_class_get_method_from_name(view, "SetXMultiplier", 2).method;
        get = scripting_class_get_method_from_name(view, "GetXMultiplier", 1).method;
        setCurve = scripting_class_get_method_from_name(view, "SetX", 2).method;
        // The same three keys from the script side.
        curve = MonoMinMaxCurve{kMMCCurve, 1.0F, nullptr, NewNativeValueWrapper("AnimationCurve", velocity.x.maxCurve),
                                0.0F,      0.0F};
        if (curve.curveMax == nullptr)
            return;
        curveHandle = scripting_gchandle_new(curve.curveMax);
        empty = scripting_class_get_method_from_name(target, "StaticEmpty", 0).method;
        invoke = reinterpret_cast<RuntimeInvoke>(GetMonoFunctionAddress("mono_runtime_invoke"));
        if (set == nullptr || get == nullptr || setCurve == nullptr || empty == nullptr || invoke == nullptr)
            return;
        // The calls reach the module: a multiplier set reads back, and the curve set with a
        // multiplier of 1 replaces it and keeps the three keys.
        float half = 0.5F;
        void* arguments[] = {wrapper, &half};
        MonoObject* exception = nullptr;
        invoke(set, nullptr, arguments, &exception);
        MonoObject* read = exception == nullptr ? invoke(get, nullptr, arguments, &exception) : nullptr;
        void* curveArguments[] = {wrapper, &curve};
        if (exception == nullptr)
            invoke(setCurve, nullptr, curveArguments, &exception);
        ready = exception == nullptr && read != nullptr && *static_cast<float*>(scripting_object_unbox(read)) == 0.5F &&
                velocity.x.scalar == 1.0F && velocity.x.minMaxState == kMMCCurve &&
                velocity.x.maxCurve.GetKeyCount() == 3;
    }
};

ViewScene* Scene(benchmark::State& state)
{
    static ViewScene scene;
    if (!scene.ready)
    {
        state.SkipWithError("the runtime, the system or its view's calls did not start");
        return nullptr;
    }
    return &scene;
}

// SetXMultiplier (arg 0), GetXMultiplier (1) or SetX with a three-key curve (2) of the velocity
// view.
void BM_ParticleViewCall(benchmark::State& state)
{
    ViewScene* scene = Scene(state);
    if (scene == nullptr)
        return;
    const int64_t which = state.range(0);
    state.SetLabel(which == 0 ? "set" : which == 1 ? "get" : "curve");
    float value = 1.0F;
    void* arguments[] = {scene->wrapper, which == 2 ? static_cast<void*>(&scene->curve) : &value};
    MonoMethod* method = which == 0 ? scene->set : which == 1 ? scene->get : scene->setCurve;
    size_t thrown = 0;
    for (auto _ : state)
    {
        value = value == 1.0F ? 2.0F : 1.0F;
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(scene->invoke(method, nullptr, arguments, &exception));
        thrown += exception != nullptr ? 1 : 0;
    }
    if (thrown != 0)
        state.SkipWithError("the view's call threw");
}

// The peer: the runtime's invocation of an empty static method.
void BM_EmptyStaticInvoke(benchmark::State& state)
{
    ViewScene* scene = Scene(state);
    if (scene == nullptr)
        return;
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(scene->invoke(scene->empty, nullptr, nullptr, &exception));
    }
}
} // namespace

BENCHMARK(BM_ParticleViewCall)->DenseRange(0, 2);
BENCHMARK(BM_EmptyStaticInvoke);
// Past the invocation a call looks its owner up, waits for no jobs and stores or reads (and boxes)
// one float: a small part of the invocation's own time.
BENCHMARK_COMPARE("BM_ParticleViewCall/0", "BM_EmptyStaticInvoke", "<=1.5");
BENCHMARK_COMPARE("BM_ParticleViewCall/1", "BM_EmptyStaticInvoke", "<=1.5");
// A curve set copies the keys out of the script's curve and rebuilds the prepared form.
BENCHMARK_COMPARE("BM_ParticleViewCall/2", "BM_EmptyStaticInvoke", "<=5.0");
