/*
 * Ties native objects to their managed wrappers, and native types to managed classes in both
 * directions. Wrapper requests end in ScriptingWrapperFor, which returns the object's cached
 * wrapper or creates one of the class that ScriptingWrapperClassForNativeType picks. Class
 * look-ups ask a registry filled by hand first, then the scripting manager's table, or class names
 * while there is no table. The registry has a mutex of its own, while binding a wrapper to an
 * object takes the object-creation lock.
 */
#include "Runtime/Mono/ScriptingWrapper.h"

#include <string.h>

#include <mutex>
#include <unordered_map>

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Type.h"

namespace
{
struct ClassRegistry
{
    std::mutex mutex;
    std::unordered_map<const Tavlo::Type*, MonoClass*> classes;
};

ClassRegistry& GetClassRegistry()
{
    static ClassRegistry* registry = new ClassRegistry; // read until process exit
    return *registry;
}
} // namespace

// The test for an existing wrapper and both writes happen under one lock, so two threads binding
// the same object get the same wrapper back. The loser's wrapper stays unbound, so callers must go
// on with the returned one and not with the one they passed. With either argument null nothing is
// bound and wrapper comes back as it was.
MonoObject* Scripting::ConnectScriptingWrapperToObject(MonoObject* wrapper, Object* native)
{
    if (wrapper == nullptr || native == nullptr)
        return wrapper;
    LockObjectCreation();
    MonoObject* existing = native->GetCachedScriptingObject();
    if (existing == nullptr)
    {
        SetCachedPtrOnScriptingWrapper(wrapper, native);
        native->SetCachedScriptingObject(wrapper);
        existing = wrapper;
    }
    UnlockObjectCreation();
    return existing;
}

MonoObject* Scripting::ScriptingWrapperFor(Object* native)
{
    if (native == nullptr)
        return nullptr;
    if (MonoObject* cached = native->GetCachedScriptingObject())
        return cached;
    // A behaviour's wrapper is its script instance, which only binding a script makes.
    if (native->GetType()->IsDerivedFrom<MonoBehaviour>())
        return nullptr;
    MonoClass* klass = ScriptingWrapperClassForNativeType(native->GetType());
    return klass != nullptr ? scripting_tavlo_engine_object_new(klass, native) : nullptr;
}

MonoObject* Scripting::GetScriptingWrapperForInstanceID(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = Object::IDToPointer(instanceID);
    // The object is not in memory, so it is loaded; a failed load leaves null, which
    // ScriptingWrapperFor passes on.
    if (object == nullptr)
        object = ReadObjectFromPersistentManager(instanceID);
    return ScriptingWrapperFor(object);
}

MonoObject* Scripting::GetComponentObjectToScriptingObject(Object* object, Object*, const Tavlo::Type*)
{
    return ScriptingWrapperFor(object);
}

// Looks at this one type and never at its bases; ScriptingWrapperClassForNativeType does the
// walking. Without an engine image only registered types have an answer.
MonoClass* Scripting::TypeToScriptingType(const Tavlo::Type* type)
{
    if (type == nullptr)
        return nullptr;
    if (MonoClass* registered = GetScriptingClassForType(type))
        return registered;
    // Engine classes are known by their own name in the engine assembly.
    return GetEngineImage() != nullptr ? scripting_class_from_name(GetEngineImage(), "TavloEngine", type->GetName())
                                       : nullptr;
}

// The whole base chain is tried against the registry before anything else, so a class registered
// for a base type wins over a derived type's own entry in the table.
MonoClass* Scripting::ScriptingWrapperClassForNativeType(const Tavlo::Type* type)
{
    const Tavlo::Type* const objectType = TypeOf<Object>();
    // Registered classes (hosts and tests that bind classes by hand) come first.
    for (const Tavlo::Type* walk = type; walk != nullptr && walk != objectType; walk = walk->GetBaseClass())
    {
        if (MonoClass* registered = GetScriptingClassForType(walk))
            return registered;
    }
    // After a load pass the scripting manager's table answers without a name search.
    const ScriptingManager* manager = GetScriptingManagerPtr();
    // Once the table exists its answer is final, null included; the walk by name below serves only
    // the time before it.
    if (manager != nullptr && manager->HasNativeTypeTable())
        return manager->ClassForNativeType(type);
    for (; type != nullptr && type != objectType; type = type->GetBaseClass())
    {
        if (MonoClass* klass = TypeToScriptingType(type))
            return klass;
    }
    return nullptr;
}

MonoObject* Scripting::InstantiateScriptingWrapperForNativeType(const Tavlo::Type* type)
{
    MonoClass* klass = ScriptingWrapperClassForNativeType(type);
    return klass != nullptr ? scripting_object_new(klass) : nullptr;
}

// Walks from klass towards its bases and returns the first native type that fits the kind of class
// asked about. A script class deriving from MonoBehaviour carries no native type itself, so the
// walk moves on to the MonoBehaviour class and returns its type. Null until the core classes are
// known.
const Tavlo::Type* Scripting::GetTypeFromScriptingClass(MonoClass* klass)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    if (core.object == nullptr)
        return nullptr;
    const Tavlo::Type* const behaviourType = Tavlo::Type::FindTypeByName("MonoBehaviour");
    // A core class may be missing, so a null base counts as not derived from.
    const auto derives = [](MonoClass* a, MonoClass* b) { return b != nullptr && scripting_class_has_parent(a, b); };
    // Whether the asked class is a script class: then only the script component's types fit,
    // whichever base class the walk has reached.
    const bool script =
        klass != nullptr && (derives(klass, core.monoBehaviour) || derives(klass, core.scriptableObject));
    const ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager != nullptr && manager->HasNativeTypeTable())
    {
        // After a load pass every engine class carries its native type: no name search.
        for (; klass != nullptr; klass = scripting_class_get_parent(klass))
        {
            const Tavlo::Type* type =
                klass == core.scriptableObject ? behaviourType : scripting_class_get_tavloclassinformation(klass);
            const bool behaviour = type != nullptr && behaviourType != nullptr && type->IsDerivedFrom(behaviourType);
            // Both sides must agree: a script class accepts only MonoBehaviour or types derived
            // from it, an engine class only the others. A mismatch does not end the walk; the next
            // base class is tried.
            if (type != nullptr && script == behaviour)
                return type;
            // Tested after the class itself had its chance, so core.object can still give its own
            // type. A class outside that hierarchy runs on to a null parent instead.
            if (klass == core.object)
                break;
        }
        return nullptr;
    }
    for (; klass != nullptr && derives(klass, core.object); klass = scripting_class_get_parent(klass))
    {
        const char* name = scripting_class_get_name(klass);
        const char* nameSpace = scripting_class_get_namespace(klass);
        // Scriptable objects are behaviours without a game object natively.
        if (klass == core.scriptableObject ||
            (strcmp(name, "ScriptableObject") == 0 && strcmp(nameSpace, "TavloEngine") == 0))
            name = "MonoBehaviour";
        // The search uses the bare class name, without the namespace. A script class that happens
        // to be named like an engine type finds that type here, and the comparison of script with
        // behaviour below keeps it from being returned unless it is a behaviour type.
        const Tavlo::Type* type = Tavlo::Type::FindTypeByName(name);
        const bool behaviour = type != nullptr && behaviourType != nullptr && type->IsDerivedFrom(behaviourType);
        if (type != nullptr && script == behaviour)
            return type;
    }
    return nullptr;
}

// A count of zero or less gives an empty array, and a failed allocation gives null with nothing
// stored. The elements are references in the managed heap, so they are stored through the
// collector's write barrier; a plain store could leave the collector unaware of them.
MonoArray* Scripting::CreateScriptingArrayFromScriptingObjects(MonoObject* const* objects, int count,
                                                               MonoClass* elementClass)
{
    MonoArray* array = scripting_array_new(elementClass, sizeof(MonoObject*), uint64_t(count > 0 ? count : 0));
    for (int i = 0; array != nullptr && i < count; ++i)
        mono_gc_wbarrier_generic_store(GetScriptingArrayObjectElementImpl(array, i), objects[i]);
    return array;
}

MonoObject* Scripting::RuntimeCreateAndInitObjectLogException(MonoClass* klass)
{
    MonoObject* exception = nullptr;
    MonoObject* object = scripting_object_new_and_invoke_default_constructor(klass, &exception);
    if (exception != nullptr)
        LogException(exception, 0);
    return object;
}

int Scripting::GetInstanceIDFor(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return 0;
    Object* native = GetCachedPtrFromScriptingWrapper(wrapper);
    return native != nullptr ? native->GetInstanceID() : 0;
}

// Without the loading-thread flag this is the ordinary look-up, which may read the object from
// storage. With it, identifier 0 is answered before the lock is taken, and the lock covers just
// the look-up, not the preallocation or the making of the wrapper.
MonoObject* Scripting::TransferPPtrToMonoObject(int instanceID, MonoClass*, void*, TransferInstructionFlags flags)
{
    if ((uint32_t(flags) & kTransferLoadingThread) == 0)
        return GetScriptingWrapperForInstanceID(instanceID);
    if (instanceID == 0)
        return nullptr;
    LockObjectCreation();
    Object* native = Object::IDToPointer(instanceID);
    UnlockObjectCreation();
    if (native == nullptr)
        native = PreallocateObjectFromPersistentManager(instanceID, true);
    return ScriptingWrapperFor(native);
}

void Scripting::RegisterScriptingClassForType(const Tavlo::Type* type, MonoClass* klass)
{
    ClassRegistry& registry = GetClassRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // The class carries its type as the table's classes do, so type queries find it the same way.
    const auto previous = registry.classes.find(type);
    // The old class loses its mark only while it still names this type. If K is registered for A
    // and then for B, it carries B; giving A another class then leaves K's mark alone. Clearing
    // comes before setting, so registering the same class again ends with the mark in place.
    if (previous != registry.classes.end() && scripting_class_get_tavloclassinformation(previous->second) == type)
        scripting_class_set_tavloclassinformation(previous->second, nullptr);
    if (klass == nullptr)
        registry.classes.erase(type);
    else
    {
        registry.classes[type] = klass;
        scripting_class_set_tavloclassinformation(klass, type);
    }
}

MonoClass* Scripting::GetScriptingClassForType(const Tavlo::Type* type)
{
    ClassRegistry& registry = GetClassRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.classes.find(type);
    return found != registry.classes.end() ? found->second : nullptr;
}
