// A script's OnAudioFilterRead over 1024 stereo frames called from a mixer thread of its own, the
// thread attached to the runtime and detached again around each call, through the behaviour's
// filter call; beside the runtime's bare mono_thread_attach, mono_runtime_invoke and
// mono_thread_detach of the same method with the same samples copied in and out. Both first check
// that the script doubled every sample. The whole read of the behaviour's script filter unit (the
// audio manager's shared array, shortened in place) runs beside the same bare runtime calls.
#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/ManagedFixture.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingThreadAttachment.h"
#include "Runtime/Objects/GameObject.h"
#include "Tests/Support/AudioTestManager.h"

namespace
{
constexpr int kFrames = 1024;
constexpr int kChannels = 2;
constexpr int kSamples = kFrames * kChannels;

using RuntimeInvoke = MonoObject* (*)(MonoMethod*, void*, void**, MonoObject**);
using ThreadAttach = MonoThread* (*)(MonoDomain*);
using ThreadDetach = void (*)(MonoThread*);

struct Fixture
{
    MonoBehaviour* behaviour = nullptr;
    ScriptingMethodMono method;
    MonoClass* floatClass = nullptr;
    RuntimeInvoke invoke = nullptr;
    ThreadAttach attach = nullptr;
    ThreadDetach detach = nullptr;
    AudioCustomFilter* filter = nullptr;
};

const Fixture* GetFixture()
{
    static const Fixture* const fixture = []() -> const Fixture*
    {
        MonoImage* image = StartEngineWithManagedFixture();
        if (image == nullptr)
            return nullptr;
        static Fixture f;
        MonoClass* klass = scripting_class_from_name(image, "", "AudioFilterScript");
        if (klass == nullptr || GetScriptingManagerPtr() == nullptr)
            return nullptr;
        GameObject* holder = MonoCreateGameObject("Filter");
        f.behaviour = static_cast<MonoBehaviour*>(
            Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
        f.behaviour->Reset();
        GameObject::AddComponentInternal(*holder, *f.behaviour);
        f.behaviour->SetClass(klass);
        f.behaviour->AwakeFromLoad(kDefaultAwakeFromLoad);
        f.method = f.behaviour->GetMethod(kAudioFilterRead);
        f.floatClass = GetScriptingManagerPtr()->GetCommonClasses().floatSingle;
        f.invoke = reinterpret_cast<RuntimeInvoke>(GetMonoFunctionAddress("mono_runtime_invoke"));
        f.attach = reinterpret_cast<ThreadAttach>(GetMonoFunctionAddress("mono_thread_attach"));
        f.detach = reinterpret_cast<ThreadDetach>(GetMonoFunctionAddress("mono_thread_detach"));
        if (f.method.method == nullptr || f.invoke == nullptr || f.attach == nullptr || f.detach == nullptr)
            return nullptr;
        // The unit's read needs a running kit for its array; the filter is the benchmark's own.
        static AudioTestManager audio;
        if (!audio.Start())
            return nullptr;
        f.filter = new AudioCustomFilter(f.behaviour);
        if (f.filter->GetDSP() == nullptr)
            return nullptr;
        return &f;
    }();
    return fixture;
}

void FillSamples(std::vector<float>& samples)
{
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(i % 64) * 0.015625f - 0.5f;
}

bool Doubled(const std::vector<float>& samples)
{
    std::vector<float> expected(samples.size());
    FillSamples(expected);
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != 2.0f * expected[i])
            return false;
    return true;
}

void ViaBehaviour(const Fixture& f, std::vector<float>& samples)
{
    f.behaviour->CallAudioFilterRead(samples.data(), int(samples.size()), kChannels);
}

void ViaRuntime(const Fixture& f, std::vector<float>& samples)
{
    MonoThread* thread = f.attach(scripting_root_domain_get());
    MonoArray* array = scripting_array_new(f.floatClass, sizeof(float), samples.size());
    std::memcpy(scripting_array_element_ptr(array, 0, sizeof(float)), samples.data(), samples.size() * sizeof(float));
    int channels = kChannels;
    void* arguments[] = {array, &channels};
    MonoObject* exception = nullptr;
    f.invoke(f.method.method, f.behaviour->GetInstance(), arguments, &exception);
    std::memcpy(samples.data(), scripting_array_element_ptr(array, 0, sizeof(float)), samples.size() * sizeof(float));
    f.detach(thread);
}

void ViaUnitRead(const Fixture& f, std::vector<float>& samples)
{
    FMOD_DSP_STATE state = {f.filter->GetDSP(), f.filter};
    AudioCustomFilter::readCallback(&state, samples.data(), samples.data(), kFrames, kChannels, kChannels);
}

// Runs the timed loop on a mixer thread of its own after one checked call there.
template<void (*Call)(const Fixture&, std::vector<float>&)>
void MixerThread(benchmark::State& state)
{
    const Fixture* f = GetFixture();
    if (f == nullptr)
    {
        state.SkipWithError("the runtime or the fixture did not start");
        return;
    }
    bool checked = false;
    std::thread mixer(
        [&]
        {
            std::vector<float> samples(kSamples);
            FillSamples(samples);
            Call(*f, samples);
            checked = Doubled(samples) && CountAttachedScriptingThreads() == 0;
            if (!checked)
                return;
            for (auto _ : state)
            {
                Call(*f, samples);
                benchmark::DoNotOptimize(samples.data());
            }
        });
    mixer.join();
    if (!checked)
        state.SkipWithError("the filter did not double the samples or left the thread attached");
    state.counters["callbacks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void AudioFilterReadEngine(benchmark::State& state)
{
    MixerThread<&ViaBehaviour>(state);
}

void AudioFilterReadRuntime(benchmark::State& state)
{
    MixerThread<&ViaRuntime>(state);
}
void AudioCustomFilterRead(benchmark::State& state)
{
    MixerThread<&ViaUnitRead>(state);
}
} // namespace

BENCHMARK(AudioCustomFilterRead)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(AudioFilterReadEngine)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(AudioFilterReadRuntime)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("AudioCustomFilterRead/real_time", "AudioFilterReadRuntime/real_time", "<=1.1");
BENCHMARK_COMPARE("AudioFilterReadEngine/real_time", "AudioFilterReadRuntime/real_time", "<=1.0");
