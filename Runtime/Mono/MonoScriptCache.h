#pragma once
// The shared record of one script class: the class, its script type and its execution order.
// Script assets and behaviours of the same class share one record through the scripting
// manager's registry keyed by the class handle (0 for the shared record of "no class");
// references are counted and the registry holds one of them. Main thread, or the loading thread
// while no load integrates.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptingBackend.h"

class Object;
struct CachedSerializationData;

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

// Fixed slots of the method table; message methods follow at kMethodCount + message index.
enum ScriptMethodIndex
{
    kUpdate = 0,
    kLateUpdate,
    kFixedUpdate,
    kAwake,
    kInternalAwake,
    kStart,
    kMain,
    kRenderObject,
    kAddToManager,
    kRemoveFromManager,
    kRemoveFromManagerInternal,
    kCoroutineStart,
    kCoroutineMain,
    kRenderImageFilter,
    kDrawGizmos,
    kGUI,
    kValidateProperties,
    kSerializeNetView,
    kNetworkInstantiate,
    kOnDestroy,
    kAudioFilterRead,
    kDidApplyAnimationProperties,
    kFirstModuleMethod,
    kMethodCount = 29
};

// Checks a method found for a fixed slot against the parameters the engine calls it with: the
// method when it passes, the null method otherwise (with the error logged).
using ValidateMethodCallback = ScriptingMethodMono (*)(const ScriptingMethodMono& method, MonoClass* klass,
                                                       Object* askingObject);
using RPCCallback = void (*)(const char* methodName);

class MonoScriptCache
{
public:
    MonoClass* klass = nullptr;
    // Empty unless the class can be driven by the engine (types 0 and 1).
    dynamic_array<ScriptingMethodMono> methods;
    int scriptType = kScriptTypeNotInitialized;
    uint64_t key = 0;
    bool isStateMachineBehaviour = false;
    bool sharedBetweenAnimators = false;
    int executionOrder = 0;
    // The class's command queues: built by the first transfer that asks, on any thread, published
    // once by compare-and-swap and never changed after; freed with the record.
    mutable std::atomic<CachedSerializationData*> serializationData{nullptr};

    // The null method for an empty slot or one past the table.
    ScriptingMethodMono GetMethod(int index) const
    {
        return index >= 0 && size_t(index) < methods.size() ? methods[index] : ScriptingMethodMono();
    }

    // One more reference, and the registry takes the record when its key holds none yet.
    void Retain();
    // One reference less; the registry lets go of a record nobody else holds, and the last
    // reference frees it.
    void Release();
    int RefCount() const { return m_RefCount.load(std::memory_order_acquire); }
    // The registry gives up its reference (the scripting manager going away).
    void ReleaseRegistryReference();

    // The runtime's native entry of the per-frame method of slot kUpdate, kLateUpdate or
    // kFixedUpdate, made the first time it is asked for; null when the general call must serve (no
    // method, one that returns a value, a library without native entries). Main thread.
    using PerFrameEntry = void (*)(MonoObject* instance, MonoObject** exception);
    PerFrameEntry GetPerFrameEntry(int slot) const
    {
        return m_PerFrameEntryLooked[slot] ? m_PerFrameEntries[slot] : LookUpPerFrameEntry(slot);
    }

private:
    PerFrameEntry LookUpPerFrameEntry(int slot) const;
    mutable PerFrameEntry m_PerFrameEntries[3] = {};
    mutable bool m_PerFrameEntryLooked[3] = {};

    // Who owns the reference a record is created with: nobody yet, the registry, or it is gone.
    enum
    {
        kCreationReferenceUnowned,
        kCreationReferenceRegistered,
        kCreationReferenceDropped
    };
    void DropCreationReference(int expectedState);
    friend MonoScriptCache* CreateMonoScriptCache(MonoClass* klass, int executionOrder, Object* askingObject);
    MonoScriptCache() = default;
    ~MonoScriptCache();
    std::atomic<int> m_RefCount{1};
    std::atomic<int> m_CreationReference{kCreationReferenceUnowned};
};

// A new, unregistered record (one reference) with the class's script type and method table. Faulty
// message methods are logged against the asking object (may be null) and left out.
MonoScriptCache* CreateMonoScriptCache(MonoClass* klass, int executionOrder, Object* askingObject = nullptr);
// The registered record of the class (its order overwritten when executionOrder is not 0), else a
// new one from CreateMonoScriptCache; not retained either way.
MonoScriptCache* FindOrCreateMonoScriptCache(MonoClass* klass, int executionOrder, Object* askingObject = nullptr);

// Sets a fixed slot's method name (null leaves the slot empty) and validation callback; modules
// register the slots from kFirstModuleMethod on.
void RegisterValidateMethodCallback(int slot, ValidateMethodCallback callback, const char* name);
// Receives the name of every remote-procedure-call method found while records are built.
void RegisterMonoRPC(RPCCallback callback);
// True when the method returns the IEnumerator interface.
bool IsCoroutine(const ScriptingMethodMono& method);
// The method takes exactly the expected parameter classes (each may be passed as a base of it or as
// the core library's Object); otherwise the error is logged and false returned.
bool CheckMethodParameters(const ScriptingMethodMono& method, MonoClass* klass, MonoClass* const* expected,
                           int expectedCount, Object* askingObject);
bool Check1MethodParameters(const ScriptingMethodMono& method, MonoClass* klass, MonoClass* a, Object* askingObject);
bool Check2MethodParameters(const ScriptingMethodMono& method, MonoClass* klass, MonoClass* a, MonoClass* b,
                            Object* askingObject);
bool Check3MethodParameters(const ScriptingMethodMono& method, MonoClass* klass, MonoClass* a, MonoClass* b,
                            MonoClass* c, Object* askingObject);
bool Check4MethodParameters(const ScriptingMethodMono& method, MonoClass* klass, MonoClass* a, MonoClass* b,
                            MonoClass* c, MonoClass* d, Object* askingObject);
// The registered record of a key, or null.
MonoScriptCache* GetMonoScriptCache(uint64_t key);
// How many records exist, registered or not (a leak shows here).
int GetLiveMonoScriptCacheCount();
// The key under which the record of a class is registered.
uint64_t GenerateMonoScriptCacheHash(MonoClass* klass);
