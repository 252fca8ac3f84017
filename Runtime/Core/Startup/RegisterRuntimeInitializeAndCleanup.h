#pragma once
// Ordered start-up and clean-up of process-wide state. Source files register an initialisation
// and a clean-up function with an order value from their static initialisers (before main);
// RuntimeInitialize runs the initialisations by ascending order, RuntimeCleanup the clean-ups in
// reverse. Entries of equal order keep their registration order. Main thread only; no lock.
#include <cstdint>

class RegisterRuntimeInitializeAndCleanup
{
public:
    using CallbackFunction = void (*)(void* userData);

    enum
    {
        kMaxEntries = 400
    };

    // Registers at construction; use as a static object.
    RegisterRuntimeInitializeAndCleanup(CallbackFunction initialize, CallbackFunction cleanup, int order = 0,
                                        void* userData = nullptr);

    // Registers and returns the new count. A full table ends the process with status -1.
    static int Register(CallbackFunction initialize, CallbackFunction cleanup, int order = 0, void* userData = nullptr);
    // Runs every initialisation not run yet, in order; entries registered meanwhile run in the same pass.
    static void ExecuteInitializations();
    // Runs every clean-up present, last entry first. Every initialisation runs again in the next pass,
    // so that the runtime can start again after it was cleaned up.
    static void ExecuteCleanup();
};
