/*
 * Keeps the list of child systems and records the emission that living particles cause in their
 * birth children. GetSubEmitterPtrs turns the list into a filtered, sorted array with a count per
 * kind. Update does not read the list: it works from the sub-emitter data in the state, whose
 * first birthSubEmitterCount entries are the births, and carries emission fractions from step to
 * step in particle streams where they exist.
 */
#include "Runtime/Particles/Modules/SubModule.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Particles/ParticleSystemUtils.h"

void SubModule::Reset()
{
    enabled = false;
    subEmitters.clear();
    subEmitters.push_back(SubEmitterData());
}

int SubModule::GetSubEmittersCount() const
{
    // With two or more entries, those that resolve to nothing count too, so the result is an upper
    // bound when sizing arrays for GetSubEmitterPtrs.
    if (subEmitters.size() == 1)
        return subEmitters[0].emitter.GetPtr() != nullptr ? 1 : 0;
    return int(subEmitters.size());
}

void SubModule::AddSubEmitter(ParticleSystem* system, int type, int properties)
{
    // Only a lone unresolved entry is dropped; in a longer list unresolved entries stay.
    if (subEmitters.size() == 1 && subEmitters[0].emitter.GetPtr() == nullptr)
        subEmitters.clear();
    subEmitters.push_back({PPtr<ParticleSystem>(system), type, properties});
}

namespace
{
template<class List>
auto* NthSubEmitterOfType(List& list, int type, int index)
{
    // The index counts down only once the kind and the identifier have matched, thanks to
    // short-circuit evaluation. In the list birth A, death B, birth C, asking for birth 1 gives C.
    for (auto& entry : list)
        if (entry.type == type && entry.emitter.GetInstanceID() != 0 && index-- == 0)
            return &entry;
    // The cast gives null the same pointer type as &entry, which the deduced return type requires
    // for const and mutable lists alike.
    return static_cast<decltype(&*list.begin())>(nullptr);
}
} // namespace

void SubModule::SetSubEmitterDeprecated(int type, int index, PPtr<ParticleSystem> system)
{
    // Setting an empty system on an existing entry keeps the entry but hides it from later
    // lookups, so the indices after it move down by one.
    if (SubEmitterData* entry = NthSubEmitterOfType(subEmitters, type, index))
        entry->emitter = system;
    else
        subEmitters.push_back({system, type, 0});
}

PPtr<ParticleSystem> SubModule::GetSubEmitterDeprecated(int type, int index) const
{
    const SubEmitterData* entry = NthSubEmitterOfType(subEmitters, type, index);
    return entry != nullptr ? entry->emitter : PPtr<ParticleSystem>();
}

int SubModule::GetSubEmitterPtrs(ParticleSystem** systems, int* properties, int& birthCount, int& collisionCount,
                                 int& deathCount) const
{
    // The counts are cleared before the enabled test, so a disabled module reports zeros too.
    birthCount = collisionCount = deathCount = 0;
    if (!enabled)
        return 0;
    std::vector<SubEmitterData> used;
    used.reserve(subEmitters.size());
    for (const SubEmitterData& entry : subEmitters)
    {
        if (entry.emitter.IsNull())
            continue;
        const ParticleSystem* system = entry.emitter.GetPtr();
        const GameObject* go = system != nullptr ? system->GetGameObjectPtr() : nullptr;
        if (go != nullptr && go->IsActive())
            used.push_back(entry);
    }
    // Sorting puts equal kinds, and equal systems within a kind, side by side; the loop below
    // compares neighbours only.
    std::sort(used.begin(), used.end(), &SubEmitterData::LessThan);
    int n = 0;
    // Each count is the running total less the kinds already closed, so kinds must close in
    // ascending order. Totals of 2, 3 and 6 give 2 births, 1 collision and 3 deaths.
    const auto close = [&](int type)
    {
        if (type == kParticleSystemSubTypeBirth)
            birthCount = n;
        else if (type == kParticleSystemSubTypeCollision)
            collisionCount = n - birthCount;
        else
            deathCount = n - collisionCount - birthCount;
    };
    for (size_t i = 0; i < used.size(); ++i)
    {
        // The previous kind closes before this entry is written, while n still excludes it.
        if (i > 0 && used[i].type != used[i - 1].type)
            close(used[i - 1].type);
        // The same system under the same kind is used once.
        if (i > 0 && used[i].type == used[i - 1].type && used[i].emitter == used[i - 1].emitter)
            continue;
        if (properties != nullptr)
            properties[n] = used[i].properties;
        systems[n++] = used[i].emitter.GetPtr();
    }
    // No change of kind follows the last one, so it is closed here.
    if (n > 0)
        close(used.back().type);
    return n;
}

void SubModule::Update(const ParticleSystemReadOnlyState& ro, ParticleSystemState& state,
                       ParticleSystemParticles& particles, size_t first, size_t end, const float dt[4]) const
{
    if (first == end)
        return;
    const float* age = particles.Float(kParticleAgePercent);
    const float* inv = particles.Float(kParticleInvStartLifetime);
    for (int s = 0; s < state.birthSubEmitterCount; ++s)
    {
        const ParticleSystemSubEmitterData& data = state.subEmitters[size_t(s)];
        // Only the first two birth children can have an accumulator stream; later ones take the
        // fallback below.
        float* accumulator =
            s < 2 && particles.GetNumEmitAccumulators() > s ? particles.Float(kParticleEmitAccumulator0 + s) : nullptr;
        // Lanes are counted from first, not from index 0, to match dt: with first = 8, particle 13
        // is lane 1.
        for (size_t g = first; g < end; g += 4)
            for (size_t lane = 0; lane < 4 && g + lane < end; ++lane)
            {
                const size_t j = g + lane;
                // Seconds since the particle was born, on the child's own time line.
                const float t = age[j] * 0.01F / inv[j] - data.startDelay;
                // Age 50 with an inverse lifetime of 0.25 is 2 s; a start delay of 0.5 s leaves t
                // = 1.5. The negated test also skips NaN.
                if (!(t >= 0.0F && t < data.lengthInSec))
                    continue;
                ParticleSystemEmissionState es;
                es.Clear(state.emissionState.random.x);
                if (accumulator != nullptr)
                    es.toEmitAccumulator = accumulator[j];
                else
                {
                    // Without a stream of its own, the carried fraction follows from the time alone.
                    const float whole = (data.emission.rateOverTime.scalar + data.emission.rateOverDistance.scalar) * t;
                    // A summed rate of 3 at t = 1.5 gives 4.5, so 0.5 is carried.
                    es.toEmitAccumulator = whole - std::floor(whole);
                }
                RecordEmit(es, data, ro, state, particles, kParticleSystemSubTypeBirth, s, j, t, dt[lane],
                           data.lengthInSec);
                // The remainder is stored for the next step; otherwise slow rates would lose their
                // fraction each time.
                if (accumulator != nullptr)
                    accumulator[j] = es.toEmitAccumulator;
            }
    }
}
