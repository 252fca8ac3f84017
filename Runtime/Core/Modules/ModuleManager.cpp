#include "Runtime/Core/Modules/ModuleManager.h"

#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
const char kModuleCallbackListFull[] = "Module callback registration failed: the list is full.";
}

bool ModuleManager::CallbackArray::Register(Callback function)
{
    if (count >= kMaxCallbacks)
    {
        ErrorString(kModuleCallbackListFull);
        return false;
    }
    entries[count++] = {reinterpret_cast<void*>(function), nullptr, false};
    return true;
}

bool ModuleManager::CallbackArray::Register(CallbackWithUserData function, void* userData)
{
    if (count >= kMaxCallbacks)
    {
        ErrorString(kModuleCallbackListFull);
        return false;
    }
    entries[count++] = {reinterpret_cast<void*>(function), userData, true};
    return true;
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
    static ModuleManager s_Instance;
    return &s_Instance;
}

void ModuleManager::Load()
{
    if (m_Loaded)
        return;
    m_Loaded = true;
    RegisterStaticallyLinkedModules();
    for (int i = 0; i < m_LoadCallbackCount; ++i)
        m_LoadCallbacks[i](*this);
}

bool ModuleManager::AddInitCallback(LoadCallback callback)
{
    if (m_LoadCallbackCount >= kMaxCallbacks)
    {
        ErrorString(kModuleCallbackListFull);
        return false;
    }
    m_LoadCallbacks[m_LoadCallbackCount++] = callback;
    return true;
}

void RegisterStaticallyLinkedModules()
{
    // No module is linked into the player yet.
}
