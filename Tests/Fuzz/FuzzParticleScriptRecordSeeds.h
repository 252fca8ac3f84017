#pragma once
// Particle seeds of the script calls' records: a selector byte of 2 picks the stage that sets the
// input's particle records on a system and emits with its emit parameters. The stage reads a
// setup byte (modules on), a particle budget, an emit count, one emit-parameters record and then
// particle records to the end. The seeds give records dead, not a number, infinite and huge,
// counts of none, negative and 2^31 - 1, and every flag of the emit parameters.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Tests/Fuzz/FuzzSupport.h"

namespace fuzz
{
inline ParticleSystemParticle ScriptRecord(float position, float lifetime, float startLifetime)
{
    ParticleSystemParticle r{};
    r.position = Vector3f(position, -position, 0.5F * position);
    r.velocity = Vector3f(1, 0, 0);
    r.axisOfRotation = Vector3f(0, 0, 1);
    r.rotation = Vector3f(0.1F, 0.2F, 0.3F);
    r.rotationalSpeed = Vector3f(0, 0, 1);
    r.size = Vector3f(1, 2, 3);
    r.color = ColorRGBA32(255, 128, 0, 255);
    r.randomSeed = 12345;
    r.lifetime = lifetime;
    r.startLifetime = startLifetime;
    return r;
}

inline void AppendRecord(Bytes& seed, const ParticleSystemParticle& r)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
    seed.insert(seed.end(), p, p + sizeof(r));
}

inline void WriteParticleScriptRecordSeeds(const std::string& folder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* name;
        uint8_t setup;
        uint8_t budget;
        int32_t count;
        float position, lifetime, startLifetime;
    } rows[] = {
        {"plain", 0, 50, 10, 1.0F, 1.0F, 2.0F},
        {"modules", 0xFF, 50, 10, 1.0F, 1.0F, 2.0F},
        {"dead", 0xFF, 50, 0, 1.0F, -1.0F, 2.0F},
        {"negative-count", 0x0F, 50, -5, 1.0F, 0.0F, 2.0F},
        {"most-count", 0xFF, 255, std::numeric_limits<int32_t>::max(), 1.0F, 1e-6F, 2.0F},
        {"nan-lifetime", 0xFF, 50, 3, 1.0F, nan, 2.0F},
        {"nan-start-lifetime", 0xFF, 50, 3, 1.0F, 1.0F, nan},
        {"nan-position", 0xFF, 50, 3, nan, 1.0F, 2.0F},
        {"infinite-lifetimes", 0xFF, 50, 3, inf, inf, inf},
        {"zero-start-lifetime", 0xFF, 50, 3, 1e30F, 1.0F, 0.0F},
        {"no-budget", 0xFF, 0, 100, 1.0F, 1.0F, 2.0F},
    };
    for (const auto& row : rows)
    {
        Bytes seed{2, row.setup, row.budget};
        Append(seed, row.count);
        ParticleSystemEmitParams params{};
        params.particle = ScriptRecord(row.position, row.lifetime, row.startLifetime);
        uint8_t* flags = reinterpret_cast<uint8_t*>(&params) + sizeof(ParticleSystemParticle);
        for (int f = 0; f < 10; ++f)
            flags[f] = uint8_t((row.setup >> (f % 8)) & 1);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&params);
        seed.insert(seed.end(), p, p + sizeof(params));
        for (int i = 0; i < 6; ++i)
            AppendRecord(seed,
                         ScriptRecord(row.position + float(i), i % 2 == 0 ? row.lifetime : 0.5F, row.startLifetime));
        WriteSeed(folder, std::string("script-records-") + row.name, seed);
    }
    // Raw bytes: records cut short and every byte set.
    Bytes cut{2, 0xFF, 20};
    Append(cut, int32_t(7));
    cut.resize(cut.size() + sizeof(ParticleSystemEmitParams) + 61, 0xFF);
    WriteSeed(folder, "script-records-cut-short-all-ones", cut);
}
} // namespace fuzz
