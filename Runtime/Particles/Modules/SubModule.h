#pragma once
// Sub-emitters: other particle systems that emit when a particle of this one is born (and while it
// lives), collides or dies, with what their particles inherit from it. The list changes on the main
// thread only; Update runs in the system's update job and records emission commands into the state.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Particles/Modules/ParticleSystemModule.h"

class ParticleSystem;
class ParticleSystemParticles;
struct ParticleSystemReadOnlyState;
struct ParticleSystemState;

enum ParticleSystemSubType
{
    kParticleSystemSubTypeBirth = 0,
    kParticleSystemSubTypeCollision = 1,
    kParticleSystemSubTypeDeath = 2
};

// What a sub-emitter's particles take from the particle that set them off.
enum ParticleSystemSubEmitterProperties
{
    kSubEmitterInheritColor = 1,
    kSubEmitterInheritSize = 2,
    kSubEmitterInheritRotation = 4
};

struct SubModule : ParticleSystemModule
{
    struct SubEmitterData
    {
        static const char* GetTypeString() { return "SubEmitterData"; }
        // By kind, then by the emitter's instance identifier.
        static bool LessThan(const SubEmitterData& a, const SubEmitterData& b)
        {
            return a.type < b.type || (a.type == b.type && a.emitter.GetInstanceID() < b.emitter.GetInstanceID());
        }

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(emitter, "emitter");
            transfer.Transfer(type, "type");
            transfer.Transfer(properties, "properties");
        }

        PPtr<ParticleSystem> emitter;
        int type = kParticleSystemSubTypeBirth;
        int properties = 0;
    };

    SubModule() : subEmitters(kMemParticles) { Reset(); }
    static const char* GetTypeString() { return "SubModule"; }

    // Disabled, with the one placeholder entry that names no system.
    void Reset();

    // The number of entries; a lone entry counts only when its system can be found.
    int GetSubEmittersCount() const;
    // The distinct systems of the entries that resolve to an active game object, births first, then
    // collisions, then deaths, each kind by instance identifier; properties may be null. Returns how
    // many were written (at most GetSubEmittersCount()); 0 when the module is disabled.
    int GetSubEmitterPtrs(ParticleSystem** systems, int* properties, int& birthCount, int& collisionCount,
                          int& deathCount) const;
    // Appends an entry, replacing the placeholder.
    void AddSubEmitter(ParticleSystem* system, int type, int properties);
    // The older per-kind form: entry index among those of type that name a system, in list order.
    // Setting one that is not there appends {system, type, no properties}; getting it gives none.
    void SetSubEmitterDeprecated(int type, int index, PPtr<ParticleSystem> system);
    PPtr<ParticleSystem> GetSubEmitterDeprecated(int type, int index) const;

    // Birth sub-emitters over the particles [first, end) simulated by dt (one length per lane): the
    // emission of each child that falls into the step is recorded as a command.
    void Update(const ParticleSystemReadOnlyState& ro, ParticleSystemState& state, ParticleSystemParticles& particles,
                size_t first, size_t end, const float dt[4]) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        ParticleSystemModule::Transfer(transfer);
        transfer.Transfer(subEmitters, "subEmitters");
        // Layouts 1 and older name up to two systems of each kind in fields of their own.
        if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
        {
            static const char* const kLegacy[6] = {"subEmitterBirth",      "subEmitterBirth1", "subEmitterCollision",
                                                   "subEmitterCollision1", "subEmitterDeath",  "subEmitterDeath1"};
            subEmitters.clear();
            for (int i = 0; i < 6; ++i)
            {
                PPtr<ParticleSystem> system;
                transfer.Transfer(system, kLegacy[i]);
                if (!system.IsNull())
                    subEmitters.push_back({system, i / 2, 0});
            }
        }
        if (transfer.IsReading() && subEmitters.empty())
            subEmitters.push_back(SubEmitterData());
    }

    dynamic_array<SubEmitterData> subEmitters;
};
