/*
 * Keeps a fixed table of initialise and clean-up pairs, sorts it by order value when the
 * initialisations run, and walks it backwards for the clean-ups. A flag in each entry stops an
 * initialisation from running twice until a clean-up pass resets it.
 */
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <unistd.h>

namespace
{
struct OrderedCallback
{
    int order = 0;
    void* userData = nullptr;
    RegisterRuntimeInitializeAndCleanup::CallbackFunction initialize = nullptr;
    RegisterRuntimeInitializeAndCleanup::CallbackFunction cleanup = nullptr;
    bool initialized = false;
};

// Constant-initialised: registrations run from static initialisers in any order.
constinit OrderedCallback s_Entries[RegisterRuntimeInitializeAndCleanup::kMaxEntries] = {};
constinit int s_Count = 0;
} // namespace

RegisterRuntimeInitializeAndCleanup::RegisterRuntimeInitializeAndCleanup(CallbackFunction initialize,
                                                                         CallbackFunction cleanup, int order,
                                                                         void* userData)
{
    Register(initialize, cleanup, order, userData);
}

int RegisterRuntimeInitializeAndCleanup::Register(CallbackFunction initialize, CallbackFunction cleanup, int order,
                                                  void* userData)
{
    if (s_Count >= kMaxEntries)
        _exit(-1); // too early for any logging or clean-up to be safe
    OrderedCallback& entry = s_Entries[s_Count];
    entry.order = order;
    entry.userData = userData;
    entry.initialize = initialize;
    entry.cleanup = cleanup;
    entry.initialized = false;
    return ++s_Count;
}

void RegisterRuntimeInitializeAndCleanup::ExecuteInitializations()
{
    if (s_Count == 0)
        return;
    // The sort must be stable to keep equal orders as registered: orders 5, -1, 5 become -1, first
    // 5, second 5.
    std::stable_sort(s_Entries, s_Entries + s_Count,
                     [](const OrderedCallback& a, const OrderedCallback& b) { return a.order < b.order; });
    // s_Count is read again on each turn, so an entry appended by a callback is reached in this
    // pass, after those already sorted.
    for (int i = 0; i < s_Count; ++i)
    {
        OrderedCallback& entry = s_Entries[i];
        if (entry.initialize == nullptr || entry.initialized)
            continue;
        // Set before the call, so a nested pass does not start the same initialisation again.
        entry.initialized = true;
        entry.initialize(entry.userData);
    }
}

void RegisterRuntimeInitializeAndCleanup::ExecuteCleanup()
{
    for (int i = s_Count - 1; i >= 0; --i)
    {
        // Runs whether or not the entry was initialised, so a clean-up must cope with that.
        if (s_Entries[i].cleanup != nullptr)
            s_Entries[i].cleanup(s_Entries[i].userData);
        s_Entries[i].initialized = false;
    }
}
