// A script's audioSource.volume read and written 10^6 times each (the fixture's loop, run through
// the runtime on a source of a running audio manager), beside the same loop over two internal
// calls that only keep a float. Both loops first run ten times from 1 and must end where the
// native replica of the loop ends, with the source's own volume there too.
#include <benchmark/benchmark.h>

#include <cmath>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/ManagedFixture.h"
#include "Runtime/Audio/AudioBindings.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Tests/Support/AudioTestManager.h"

namespace
{
// GetFixture starts the runtime once and keeps what both benchmarks share; RunLoop then enters the
// script with one invoke and lets the script make the many native calls. The cost of that single
// entry is thus spread over a million rounds, and what is measured is the crossing from script to
// native code. Loop times a method only after LoopsAgree has run both from the same start.
constexpr int kCalls = 1000000;

// Carries the value from one EmptySet to the next EmptyGet, so LoopsAgree has to set it to 1
// before the empty loop's ten rounds.
float s_Kept = 0;
float EmptyGet(MonoObject*)
{
    return s_Kept;
}
void EmptySet(MonoObject*, float value)
{
    s_Kept = value;
}

struct Fixture
{
    AudioTestManager audio;
    AudioSource* source = nullptr;
    MonoObject* wrapper = nullptr;
    ScriptingMethodMono volume;
    ScriptingMethodMono empty;
};

// The lambda runs on the first call only. A failed start is remembered as null too, so later calls
// return null without starting anything again.
const Fixture* GetFixture()
{
    static const Fixture* const fixture = []() -> const Fixture*
    {
        MonoImage* image = StartEngineWithManagedFixture();
        if (image == nullptr)
            return nullptr;
        ExportAudioBindings();
        // The cast drops the function's type, so the compiler cannot check it against the script's
        // declaration: change both together.
        scripting_add_internal_call("AudioSourceCallLoop::EmptyGet", reinterpret_cast<const void*>(&EmptyGet));
        scripting_add_internal_call("AudioSourceCallLoop::EmptySet", reinterpret_cast<const void*>(&EmptySet));
        static Fixture f;
        if (!f.audio.Start())
            return nullptr;
        f.source =
            static_cast<AudioSource*>(Object::Produce(TypeOf<AudioSource>(), 0, kMemBaseObject, kCreateObjectDefault));
        f.source->Reset();
        f.wrapper = Scripting::ScriptingWrapperFor(f.source);
        MonoClass* loops = scripting_class_from_name(image, "", "AudioSourceCallLoop");
        if (f.wrapper == nullptr || loops == nullptr)
            return nullptr;
        // The 2 is the parameter count, matching the wrapper and the count that RunLoop adds.
        f.volume = scripting_class_get_method_from_name(loops, "Volume", 2);
        f.empty = scripting_class_get_method_from_name(loops, "Empty", 2);
        if (f.volume.method == nullptr || f.empty.method == nullptr)
            return nullptr;
        return &f;
    }();
    return fixture;
}

// The loops are static methods, hence the null object, and the arguments must be added in the
// script's parameter order. An exception or a null result gives NAN, which equals nothing, so
// LoopsAgree fails on it.
float RunLoop(const Fixture& f, const ScriptingMethodMono& method, int count)
{
    ScriptingInvocation invocation(static_cast<MonoObject*>(nullptr), method);
    invocation.AddObject(f.wrapper);
    invocation.AddInt(count);
    MonoObject* exception = nullptr;
    MonoObject* result = invocation.Invoke(&exception);
    return exception == nullptr && result != nullptr ? *static_cast<float*>(scripting_object_unbox(result)) : NAN;
}

// Ten rounds from 1, as the script does them.
bool LoopsAgree(const Fixture& f)
{
    // Each round halves the distance to 0.5: 1, 0.75, 0.625 and so on to 0.50048828125 after ten.
    // A float holds all of these exactly, which is why the comparisons below can use ==.
    float expected = 1;
    for (int i = 0; i < 10; ++i)
        expected = expected * 0.5f + 0.25f;
    f.source->SetVolume(1);
    s_Kept = 1;
    // The order matters: GetVolume must be read after the volume loop has run, and && guarantees
    // that.
    return RunLoop(f, f.volume, 10) == expected && f.source->GetVolume() == expected &&
           RunLoop(f, f.empty, 10) == expected;
}

template<bool Volume>
void Loop(benchmark::State& state)
{
    const Fixture* f = GetFixture();
    if (f == nullptr)
    {
        state.SkipWithError("the runtime, the fixture or the audio manager did not start");
        return;
    }
    if (!LoopsAgree(*f))
    {
        state.SkipWithError("the loops did not end where the native replica does");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(RunLoop(*f, Volume ? f->volume : f->empty, kCalls));
}

void BM_SourceVolume_Script(benchmark::State& state)
{
    Loop<true>(state);
}
BENCHMARK(BM_SourceVolume_Script)->Unit(benchmark::kMillisecond);

void BM_SourceVolume_EmptyCall(benchmark::State& state)
{
    Loop<false>(state);
}
BENCHMARK(BM_SourceVolume_EmptyCall)->Unit(benchmark::kMillisecond);

BENCHMARK_COMPARE("BM_SourceVolume_Script", "BM_SourceVolume_EmptyCall", "<=1.5");
} // namespace
