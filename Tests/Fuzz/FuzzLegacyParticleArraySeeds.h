#pragma once
// The particle arrays scripts hand to a legacy emitter: the input's bytes as TavloEngine.Particle
// records (60 bytes each, any floats) given to the emitter's particles setter, read back through
// its getter and run for two frames of the emitter and its animator. The seeds hold live, spent,
// NaN and huge records, and more records than an emitter keeps.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/LegacyParticles/EllipsoidParticleEmitter.h"
#include "Runtime/LegacyParticles/ParticleStruct.h"
#include "Runtime/LegacyParticles/ParticlesLegacyScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Tests/Fuzz/FuzzScripting.h"

namespace fuzz
{
struct LegacyParticleArrayTarget
{
    ParticleEmitter* emitter = nullptr;
    MonoObject* wrapper = nullptr;
    MonoClass* particleClass = nullptr;
    void (*setParticles)(MonoObject*, MonoArray*) = nullptr;
    MonoArray* (*getParticles)(MonoObject*) = nullptr;
    void (*simulate)(MonoObject*, float) = nullptr;
};

// Made once per process: an emitter with an animator, its managed wrapper and the calls.
inline LegacyParticleArrayTarget& LegacyParticleArrays()
{
    static LegacyParticleArrayTarget s_Target;
    if (s_Target.emitter != nullptr)
        return s_Target;
    StartScriptingWithFixture();
    Scripting::RegisterScriptingClassForType(
        TypeOf<EllipsoidParticleEmitter>(),
        scripting_class_from_name(GetEngineImage(), "TavloEngine", "EllipsoidParticleEmitter"));
    GameObject& go = CreateGameObject("legacy", "Transform", "EllipsoidParticleEmitter", "ParticleAnimator", nullptr);
    s_Target.emitter = go.QueryComponent<ParticleEmitter>();
    s_Target.emitter->m_Emit = false;
    s_Target.wrapper = Scripting::ScriptingWrapperFor(s_Target.emitter);
    // The wrapper lives as long as the process.
    scripting_gchandle_new(s_Target.wrapper);
    s_Target.particleClass = GetParticlesLegacyScriptingClasses().particle;
    std::vector<CapturedInternalCall> calls;
    SetInternalCallCapture(&calls);
    ExportParticlesLegacyBindings();
    SetInternalCallCapture(nullptr);
    for (const CapturedInternalCall& call : calls)
    {
        if (call.name == "TavloEngine.ParticleEmitter::set_particles")
            s_Target.setParticles = reinterpret_cast<void (*)(MonoObject*, MonoArray*)>(call.function);
        if (call.name == "TavloEngine.ParticleEmitter::get_particles")
            s_Target.getParticles = reinterpret_cast<MonoArray* (*)(MonoObject*)>(call.function);
        if (call.name == "TavloEngine.ParticleEmitter::Simulate")
            s_Target.simulate = reinterpret_cast<void (*)(MonoObject*, float)>(call.function);
    }
    if (s_Target.wrapper == nullptr || s_Target.particleClass == nullptr || s_Target.setParticles == nullptr ||
        s_Target.getParticles == nullptr || s_Target.simulate == nullptr)
    {
        fprintf(stderr, "fuzz: the legacy particle calls are missing\n");
        abort();
    }
    return s_Target;
}

// The bytes as whole records; a trailing part record is dropped.
inline void RunLegacyParticleArray(const uint8_t* data, size_t size)
{
    LegacyParticleArrayTarget& target = LegacyParticleArrays();
    const size_t count = size / sizeof(SimpleParticle);
    MonoArray* array = scripting_array_new(target.particleClass, int(sizeof(SimpleParticle)), count);
    if (array == nullptr)
        return;
    if (count != 0)
        memcpy(scripting_array_element_ptr(array, 0, sizeof(SimpleParticle)), data, count * sizeof(SimpleParticle));
    target.setParticles(target.wrapper, array);
    target.getParticles(target.wrapper);
    target.simulate(target.wrapper, 1.0F / 30.0F);
    target.simulate(target.wrapper, 1.0F / 30.0F);
    target.getParticles(target.wrapper);
    target.setParticles(target.wrapper, nullptr);
}

inline Bytes LegacyParticleRecords(const std::vector<SimpleParticle>& particles)
{
    Bytes bytes(particles.size() * sizeof(SimpleParticle));
    if (!bytes.empty())
        memcpy(bytes.data(), particles.data(), bytes.size());
    return bytes;
}

// Seeds after the given header bytes (the harness's own selector).
inline void WriteLegacyParticleArraySeeds(const std::string& folder, const Bytes& header)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float huge = std::numeric_limits<float>::max();
    const SimpleParticle live = {Vector3f(1, 2, 3), Vector3f(0, -1, 0), 0.5F, 45.0F, 10.0F, 2.0F, 3.0F,
                                 {1, 0.5F, 0, 1}};
    const SimpleParticle spent = {Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0F, 0.0F, 0.0F, 0.0F, 1.0F, {1, 1, 1, 1}};
    const SimpleParticle odd = {Vector3f(nan, huge, -huge), Vector3f(huge, nan, 0), nan, huge, nan, huge, 0.0F,
                                {nan, 2.0F, -1.0F, huge}};
    const struct
    {
        const char* name;
        std::vector<SimpleParticle> particles;
    } seeds[] = {
        {"LegacyParticlesNone", {}},
        {"LegacyParticlesLive", {live, live, spent, live}},
        {"LegacyParticlesOdd", {odd, live, odd}},
        {"LegacyParticlesOverLimit", std::vector<SimpleParticle>(size_t(ParticleEmitter::kMaxParticles) + 3, live)},
    };
    for (const auto& seed : seeds)
    {
        Bytes bytes = header;
        Append(bytes, LegacyParticleRecords(seed.particles));
        WriteSeed(folder, seed.name, bytes);
    }
}
} // namespace fuzz
