#include "Runtime/Core/Modules/ModuleManager.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Startup/RuntimeStatic.h"

namespace
{
RuntimeStatic<ModuleManager> s_ModuleManager(kMemManager, 16, nullptr, nullptr, kRuntimeStaticCreateOnFirstUse, 0);

bool Append(ModuleManager::CallbackArray& list, void* function, void* userData, bool takesUserData)
{
    if (list.count >= ModuleManager::kMaxCallbacks)
    {
        DebugStringToFile("Callback registration failed. Increase kMaxCallback.", 0, "", __LINE__, kLogModeFailedCheck);
        return false;
    }
    list.entries[list.count++] = {function, userData, takesUserData};
    return true;
}
} // namespace

bool ModuleManager::CallbackArray::Register(Callback function)
{
    return Append(*this, reinterpret_cast<void*>(function), nullptr, false);
}

bool ModuleManager::CallbackArray::Register(CallbackWithUserData function, void* userData)
{
    return Append(*this, reinterpret_cast<void*>(function), userData, true);
}

void ModuleManager::CallbackArray::Invoke() const
{
    for (int i = 0; i < count; ++i)
    {
        const CallbackEntry& entry = entries[i];
        if (entry.takesUserData)
            reinterpret_cast<CallbackWithUserData>(entry.function)(entry.userData);
        else
            reinterpret_cast<Callback>(entry.function)();
    }
}

ModuleManager* ModuleManager::Get()
{
    return s_ModuleManager.EnsureInitialized();
}

void ModuleManager::Load()
{
    if (m_Loaded || m_Loading)
        return;
    m_Loading = true;
    RegisterStaticallyLinkedModules();
    // The modules may have registered ordered initialisers of their own.
    RegisterRuntimeInitializeAndCleanup::ExecuteInitializations();
    for (int i = 0; i < m_Load.count; ++i)
    {
        const CallbackEntry& entry = m_Load.entries[i];
        if (entry.takesUserData)
            reinterpret_cast<LoadCallbackWithUserData>(entry.function)(*this, entry.userData);
        else
            reinterpret_cast<LoadCallback>(entry.function)(*this);
    }
    m_Loading = false;
    m_Loaded = true;
}

bool ModuleManager::AddInitCallback(LoadCallback callback)
{
    return Append(m_Load, reinterpret_cast<void*>(callback), nullptr, false);
}

bool ModuleManager::AddInitCallback(LoadCallbackWithUserData callback, void* userData)
{
    return Append(m_Load, reinterpret_cast<void*>(callback), userData, true);
}

#define TAVLO_STATIC_MODULE(name) void RegisterModule_##name();
#include "Runtime/Core/Modules/StaticallyLinkedModules.inc"
#undef TAVLO_STATIC_MODULE

void RegisterStaticallyLinkedModules()
{
#define TAVLO_STATIC_MODULE(name) RegisterModule_##name();
#include "Runtime/Core/Modules/StaticallyLinkedModules.inc"
#undef TAVLO_STATIC_MODULE
}
