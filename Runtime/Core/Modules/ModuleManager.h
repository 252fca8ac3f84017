#pragma once
// The module manager: statically linked modules register their classes and entry points through it.
// Four lists of at most kMaxCallbacks entries: initialise (run by the engine initialisation),
// internal-call registration, clean-up (run by the engine clean-up, also in registration order)
// and load callbacks (run by Load). Load registers the modules once; whoever needs the lists first
// (class registration, internal calls, engine initialisation or clean-up) calls Get()->Load().
// Main thread only; no lock.
#include <cstdint>

class ModuleManager
{
public:
    using Callback = void (*)();
    using CallbackWithUserData = void (*)(void* userData);
    using LoadCallback = void (*)(ModuleManager& manager);
    using LoadCallbackWithUserData = void (*)(ModuleManager& manager, void* userData);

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
        // False (and "Callback registration failed. Increase kMaxCallback." logged) when full.
        bool Register(Callback function);
        bool Register(CallbackWithUserData function, void* userData);
        // Runs every entry in registration order.
        void Invoke() const;
        int Count() const { return count; }
        const CallbackEntry& operator[](int index) const { return entries[index]; }
    };

    // The process's manager, created on first use and freed by the ordered runtime clean-up.
    static ModuleManager* Get();

    // Registers the statically linked modules, runs the ordered initialisers they added, then the
    // load callbacks; marks the manager loaded last. Does nothing once loaded or while loading, so a
    // load callback or an initialiser that calls it again is harmless.
    void Load();
    bool IsLoaded() const { return m_Loaded; }
    bool AddInitCallback(LoadCallback callback);
    bool AddInitCallback(LoadCallbackWithUserData callback, void* userData);

    CallbackArray& GetInitializeCallbacks() { return m_Initialize; }
    CallbackArray& GetRegisterICallsCallbacks() { return m_RegisterICalls; }
    CallbackArray& GetCleanupCallbacks() { return m_Cleanup; }
    const CallbackArray& GetLoadCallbacks() const { return m_Load; }

private:
    CallbackArray m_Initialize;
    CallbackArray m_RegisterICalls;
    CallbackArray m_Cleanup;
    CallbackArray m_Load;
    bool m_Loading = false;
    bool m_Loaded = false;
};

// Calls every statically linked module's registration function, in the modules' order.
void RegisterStaticallyLinkedModules();
