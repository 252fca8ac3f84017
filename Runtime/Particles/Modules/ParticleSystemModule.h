#pragma once
// The base of every particle module (its stored "enabled" flag), and the modules whose behaviour is
// not built yet: they load and keep their flag, and the system treats them as doing nothing.
#include "Runtime/Persistence/Transfer/TransferBase.h"

struct ParticleSystemModule
{
    explicit ParticleSystemModule(bool enabledByDefault = false) : enabled(enabledByDefault) {}

    bool GetEnabled() const { return enabled; }
    void SetEnabled(bool value) { enabled = value; }
    void CheckConsistency() {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
    }

    bool enabled;
};

#define PARTICLE_MODULE_ENABLED_ONLY(name)                                                                             \
    struct name : ParticleSystemModule                                                                                 \
    {                                                                                                                  \
        static const char* GetTypeString() { return #name; }                                                           \
        void Reset() { enabled = false; }                                                                              \
    };

PARTICLE_MODULE_ENABLED_ONLY(SizeBySpeedModule)
PARTICLE_MODULE_ENABLED_ONLY(ColorBySpeedModule)
