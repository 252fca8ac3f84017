/*
 * Gives modules their on/off flag and its transfer. Nothing is virtual, so a derived module hides
 * Transfer with its own and calls this one first.
 */
#pragma once
// The base of every particle module (its stored "enabled" flag).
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
