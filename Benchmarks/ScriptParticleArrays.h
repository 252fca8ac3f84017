#pragma once
// The particle array through the script calls: a system holding 10,000 particles, a script array
// of as many records, and the "GetParticles" and "SetParticles" calls invoked as a script invokes
// them. Shared by the benchmarks that time those calls beside a memcpy of the same records; the
// engine and the managed runtime must be started before the first use.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Particles/ParticleSystem.h"

struct ScriptParticleArrays
{
    static constexpr int kElements = 10000;

    ParticleSystem* system = nullptr;
    MonoObject* wrapper = nullptr;
    MonoArray* array = nullptr;
    ScriptingGCHandle handles[2];
    ScriptingMethodMono get, set;
    std::vector<ParticleSystemParticle> given, copy;
    bool agree = false;

    ScriptParticleArrays()
    {
        GameObject& go = CreateGameObject("Particles", "Transform", "ParticleSystem", nullptr);
        system = go.QueryComponent<ParticleSystem>();
        if (system == nullptr)
            return;
        system->Stop(kStopEmittingAndClear);
        system->GetInitialModule().maxNumParticles = kElements;
        wrapper = Scripting::ScriptingWrapperFor(system);
        MonoClass* klass = scripting_class_from_name(GetEngineImage(), "TavloEngine", "ParticleSystem");
        MonoClass* record = scripting_class_from_name(GetEngineImage(), "TavloEngine", "ParticleSystem/Particle");
        if (wrapper == nullptr || klass == nullptr || record == nullptr)
            return;
        get = scripting_class_get_method_from_name(klass, "GetParticles", 2);
        set = scripting_class_get_method_from_name(klass, "SetParticles", 3);
        array = scripting_array_new(record, sizeof(ParticleSystemParticle), kElements);
        handles[0] = scripting_gchandle_new(wrapper);
        handles[1] = scripting_gchandle_new(reinterpret_cast<MonoObject*>(array));
        given.resize(kElements);
        for (int i = 0; i < kElements; ++i)
        {
            ParticleSystemParticle& r = given[size_t(i)];
            r = ParticleSystemParticle{};
            r.position = Vector3f(float(i), float(i % 7), 0.5F);
            r.velocity = Vector3f(0, 1, 0);
            r.axisOfRotation = Vector3f(0, 1, 0);
            r.size = Vector3f(1, 1, 1);
            r.color = ColorRGBA32(uint8_t(i), 2, 3, 255);
            r.randomSeed = uint32_t(i);
            r.startLifetime = 4.0F;
            r.lifetime = 2.0F;
        }
        std::memcpy(Records(), given.data(), given.size() * sizeof(ParticleSystemParticle));
        copy.resize(kElements);
        // Both sides carry the same records: set, read back over a cleared array, equal to the copy.
        if (!Set() || int(system->GetParticleCount()) != kElements)
            return;
        std::memset(static_cast<void*>(Records()), 0, given.size() * sizeof(ParticleSystemParticle));
        if (Get() != kElements)
            return;
        std::memcpy(copy.data(), given.data(), given.size() * sizeof(ParticleSystemParticle));
        agree = std::memcmp(Records(), copy.data(), copy.size() * sizeof(ParticleSystemParticle)) == 0;
    }
    ParticleSystemParticle* Records()
    {
        return static_cast<ParticleSystemParticle*>(
            scripting_array_element_ptr(array, 0, int(sizeof(ParticleSystemParticle))));
    }
    int Get()
    {
        void* arguments[] = {wrapper, array};
        MonoObject* exception = nullptr;
        MonoObject* result = scripting_method_invoke(get, nullptr, arguments, &exception);
        return exception == nullptr && result != nullptr ? *static_cast<int*>(scripting_object_unbox(result)) : -1;
    }
    bool Set()
    {
        int size = kElements;
        void* arguments[] = {wrapper, array, &size};
        MonoObject* exception = nullptr;
        scripting_method_invoke(set, nullptr, arguments, &exception);
        return exception == nullptr;
    }

    // The scene made once a program (the runtime started first), its bytes counted per iteration; a
    // skipped benchmark when the records read back differ from those set.
    static ScriptParticleArrays* ForBenchmark(benchmark::State& state)
    {
        static ScriptParticleArrays scene;
        if (!scene.agree)
            state.SkipWithError("the particles read back differ from the records set");
        state.SetBytesProcessed(int64_t(state.max_iterations) * kElements * int64_t(sizeof(ParticleSystemParticle)));
        return &scene;
    }
    static ScriptParticleArrays* RuntimeMissing(benchmark::State& state)
    {
        state.SkipWithError("the runtime did not start");
        return nullptr;
    }
};
