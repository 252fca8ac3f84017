#pragma once
// What a module's registration source needs. A module N defines RegisterModule_N, which registers
// the module's classes (RegisterClass<T>, in the module's order) and then appends its three entry
// points RegisterModuleICalls_N, InitializeModule_N and CleanupModule_N, without user data, to the
// module manager's internal-call, initialise and clean-up lists.
#include "Runtime/Core/Modules/ModuleManager.h"

inline void RegisterModuleEntryPoints(ModuleManager::Callback registerICalls, ModuleManager::Callback initialize,
                                      ModuleManager::Callback cleanup)
{
    ModuleManager& manager = *ModuleManager::Get();
    manager.GetRegisterICallsCallbacks().Register(registerICalls);
    manager.GetInitializeCallbacks().Register(initialize);
    manager.GetCleanupCallbacks().Register(cleanup);
}

// A module whose subsystem is not built yet: no classes, and entry points with nothing to do. The
// entry points have external linkage, so they stay distinct functions with addresses of their own.
#define TAVLO_MODULE_WITHOUT_CONTENT(name)                                                                             \
    void RegisterModuleICalls_##name()                                                                                 \
    {                                                                                                                  \
    }                                                                                                                  \
    void InitializeModule_##name()                                                                                     \
    {                                                                                                                  \
    }                                                                                                                  \
    void CleanupModule_##name()                                                                                        \
    {                                                                                                                  \
    }                                                                                                                  \
    void RegisterModule_##name()                                                                                       \
    {                                                                                                                  \
        RegisterModuleEntryPoints(&RegisterModuleICalls_##name, &InitializeModule_##name, &CleanupModule_##name);      \
    }
