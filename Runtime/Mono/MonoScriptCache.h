#pragma once
// The shared record of one script class: the class, its script type and its execution order.
// Script assets and behaviours of the same class share one record through a process-wide
// registry keyed by the class handle (0 for the shared record of "no class"); references are
// counted and the registry holds one of them. Main thread, or the loading thread while no load
// integrates.
#include <atomic>
#include <cstdint>

#include "Runtime/Mono/MonoTypes.h"

// The kinds of script class (MonoScriptType); only 0-2 can be driven by the engine.
enum MonoScriptType
{
    kScriptTypeMonoBehaviourDerived = 0,
    kScriptTypeScriptableObjectDerived = 1,
    kScriptTypeEditorScriptableObjectDerived = 2,
    kScriptTypeNotInitialized = -1,
    kScriptTypeClassNotDerivedFromMonoBehaviour = -2,
    kScriptTypeClassDoesNotExist = -3,
    kScriptTypeClassIsAbstract = -4,
    kScriptTypeClassIsInterface = -5,
    kScriptTypeClassIsGeneric = -6,
    kScriptTypeNothingAssigned = -7
};

class MonoScriptCache
{
public:
    MonoClass* klass = nullptr;
    int scriptType = kScriptTypeNotInitialized;
    uint64_t key = 0;
    int executionOrder = 0;

    // One more reference, and the registry takes the record when its key holds none yet.
    void Retain();
    // One reference less; the registry lets go of a record nobody else holds, and the last
    // reference frees it.
    void Release();
    int RefCount() const { return m_RefCount.load(std::memory_order_acquire); }

private:
    friend MonoScriptCache* CreateMonoScriptCache(MonoClass* klass, int executionOrder);
    MonoScriptCache() = default;
    ~MonoScriptCache();
    std::atomic<int> m_RefCount{1};
};

// A new, unregistered record (one reference) with the class's script type.
MonoScriptCache* CreateMonoScriptCache(MonoClass* klass, int executionOrder);
// The registered record of the class (its order overwritten when executionOrder is not 0), else a
// new one from CreateMonoScriptCache; not retained either way.
MonoScriptCache* FindOrCreateMonoScriptCache(MonoClass* klass, int executionOrder);
// The registered record of a key, or null.
MonoScriptCache* GetMonoScriptCache(uint64_t key);
// How many records exist, registered or not (a leak shows here).
int GetLiveMonoScriptCacheCount();
// The key under which the record of a class is registered.
uint64_t GenerateMonoScriptCacheHash(MonoClass* klass);
