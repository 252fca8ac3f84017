#pragma once
// The module manager: statically linked modules register their classes and entry points through it.
// Load registers the modules once. The module registration list is still empty, so Load only marks
// the manager loaded; the callback lists are in place for the modules that will fill them.
#include <cstdint>

class ModuleManager
{
public:
    using Callback = void (*)();
    using CallbackWithUserData = void (*)(void* userData);
    using LoadCallback = void (*)(ModuleManager& manager);

    enum
    {
        kMaxCallbacks = 64
    };

    struct CallbackEntry
    {
        void* function;
        void* userData;
        bool takesUserData;
    };

    struct CallbackArray
    {
        CallbackEntry entries[kMaxCallbacks];
        int count = 0;
        // False (and an error logged) when the list is full.
        bool Register(Callback function);
        bool Register(CallbackWithUserData function, void* userData);
        void Invoke() const;
    };

    static ModuleManager* Get();

    // Registers the statically linked modules once.
    void Load();
    bool IsLoaded() const { return m_Loaded; }
    bool AddInitCallback(LoadCallback callback);

    CallbackArray& GetInitializeCallbacks() { return m_Initialize; }
    CallbackArray& GetRegisterICallsCallbacks() { return m_RegisterICalls; }
    CallbackArray& GetCleanupCallbacks() { return m_Cleanup; }

private:
    CallbackArray m_Initialize;
    CallbackArray m_RegisterICalls;
    CallbackArray m_Cleanup;
    LoadCallback m_LoadCallbacks[kMaxCallbacks] = {};
    int m_LoadCallbackCount = 0;
    bool m_Loaded = false;
};

// Calls every statically linked module's registration function, in the modules' order.
void RegisterStaticallyLinkedModules();
