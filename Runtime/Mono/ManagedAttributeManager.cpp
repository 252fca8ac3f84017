/*
 * Gives three answers about a script class by calling a managed helper, and remembers them per
 * class in one map shared by all threads. A front end passes Remember the flag and field of its
 * question, so the three answers of a class become known independently of one another. Remember
 * holds the mutex while it reads or writes the map, but not during the managed call. ForgetAll,
 * tied to the domain callbacks by InitializeClass, empties the map so that no class pointer or
 * handle is carried into a new domain.
 */
#include "Runtime/Mono/ManagedAttributeManager.h"

#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/GlobalCallbacks.h"

namespace
{
// Calls the helper's method of that name with the class's System.Type; null on any failure.
MonoObject* CallHelper(const char* method, MonoClass* klass)
{
    // The helper class is looked up on every call, so no pointer to it has to be dropped when the
    // domain goes.
    MonoClass* helper = scripting_class_from_name(GetEngineImage(), "TavloEngine", "AttributeHelperEngine");
    if (helper == nullptr || klass == nullptr)
        return nullptr;
    // The 1 is the parameter count, matching the single System.Type argument added below.
    ScriptingInvocation invocation(scripting_class_get_method_from_name(helper, method, 1));
    if (invocation.GetMethod().method == nullptr)
        return nullptr;
    invocation.AddObject(scripting_class_get_object(klass));
    invocation.SetLogException(true);
    MonoObject* exception = nullptr;
    return invocation.Invoke(&exception);
}
} // namespace

ManagedAttributeManager& GetManagedAttributeManager()
{
    // C++ makes the construction of a local static thread-safe, so the first use may come from any
    // thread.
    static ManagedAttributeManager manager;
    return manager;
}

void ManagedAttributeManager::InitializeClass()
{
    GetManagedAttributeManager();
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    // The IsRegistered checks keep a second InitializeClass from registering the callback twice.
    if (!callbacks.beforeUnloadDomain.IsRegistered(&ForgetAll))
        callbacks.beforeUnloadDomain.Register(&ForgetAll);
    if (!callbacks.didReloadMonoDomain.IsRegistered(&ForgetAll))
        callbacks.didReloadMonoDomain.Register(&ForgetAll);
}

void ManagedAttributeManager::CleanupClass()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeUnloadDomain.Unregister(&ForgetAll);
    callbacks.didReloadMonoDomain.Unregister(&ForgetAll);
    ForgetAll();
}

void ManagedAttributeManager::ForgetAll()
{
    GetManagedAttributeManager().Forget();
}

void ManagedAttributeManager::Forget()
{
    // The map is swapped out under the lock and its handles are freed after it, so the mutex is
    // held just briefly. An answer stored meanwhile goes into the new, empty map.
    std::unordered_map<MonoClass*, Answers> answers;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        answers.swap(m_Answers);
    }
    for (const auto& entry : answers)
        scripting_gchandle_free(entry.second.required);
}

size_t ManagedAttributeManager::RememberedClassCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Answers.size();
}

MonoClass* ManagedAttributeManager::CallManagedGetParentTypeDisallowingMultipleInclusion(MonoClass* klass)
{
    return scripting_class_from_systemtypeinstance(CallHelper("GetParentTypeDisallowingMultipleInclusion", klass));
}

MonoArray* ManagedAttributeManager::CallManagedGetRequiredComponents(MonoClass* klass)
{
    return scripting_cast_object_to_array(CallHelper("GetRequiredComponents", klass));
}

int ManagedAttributeManager::CallManagedGetDefaultExecutionOrder(MonoClass* klass)
{
    MonoObject* result = CallHelper("GetDefaultExecutionOrderFor", klass);
    return result != nullptr ? MonoObjectToInt(result) : 0;
}

// The helper is called without the lock (managed code may take its time or come back here); when
// two threads ask at once both call it and the first answer stored is kept.
template<typename Value, typename Ask>
Value ManagedAttributeManager::Remember(MonoClass* klass, bool Answers::*known, Value Answers::*field, Ask ask,
                                        Value* lost)
{
    {
        // The flag decides, not the value: an order of 0 or a null parent is remembered like any
        // other answer.
        std::lock_guard<std::mutex> lock(m_Mutex);
        const auto found = m_Answers.find(klass);
        if (found != m_Answers.end() && found->second.*known)
            return found->second.*field;
    }
    const Value answer = ask();
    std::lock_guard<std::mutex> lock(m_Mutex);
    // The entry is looked up afresh, because the map may have been changed or emptied while ask
    // ran without the lock.
    Answers& answers = m_Answers[klass];
    if (answers.*known)
    {
        *lost = answer;
        // If two threads made handles 7 and 9 and 7 was stored first, the second thread returns 7
        // and passes 9 out through lost.
        return answers.*field;
    }
    // Flag and value are set under one lock, so no reader finds the flag without its value.
    answers.*known = true;
    answers.*field = answer;
    return answer;
}

MonoClass* ManagedAttributeManager::GetParentTypeDisallowingMultipleInclusion(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    MonoClass* lost = nullptr;
    return GetManagedAttributeManager().Remember(
        klass, &Answers::parentKnown, &Answers::parent,
        [klass] { return CallManagedGetParentTypeDisallowingMultipleInclusion(klass); }, &lost);
}

MonoArray* ManagedAttributeManager::GetRequiredComponents(MonoClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    ScriptingGCHandle lost = kInvalidScriptingGCHandle;
    const ScriptingGCHandle handle = GetManagedAttributeManager().Remember(
        klass, &Answers::requiredKnown, &Answers::required,
        [klass]
        { return scripting_gchandle_new(reinterpret_cast<MonoObject*>(CallManagedGetRequiredComponents(klass))); },
        &lost);
    // lost stays invalid unless another thread stored its handle first; then nothing else refers
    // to this one, and it has to be freed here.
    scripting_gchandle_free(lost);
    return reinterpret_cast<MonoArray*>(scripting_gchandle_get_target(handle));
}

int ManagedAttributeManager::GetDefaultExecutionOrder(MonoClass* klass)
{
    if (klass == nullptr)
        return 0;
    int lost = 0;
    return GetManagedAttributeManager().Remember(
        klass, &Answers::orderKnown, &Answers::order, [klass] { return CallManagedGetDefaultExecutionOrder(klass); },
        &lost);
}
