#include "Runtime/Mono/ScriptingWrapper.h"

#include <mutex>
#include <unordered_map>

#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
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
    for (const Tavlo::Type* type = native->GetType(); type != nullptr; type = type->GetBaseClass())
    {
        MonoClass* klass = GetScriptingClassForType(type);
        // Engine classes are known by their own name in the engine assembly.
        if (klass == nullptr && GetEngineImage() != nullptr)
            klass = scripting_class_from_name(GetEngineImage(), "TavloEngine", type->GetName());
        if (klass != nullptr)
            return scripting_tavlo_engine_object_new(klass, native);
    }
    return nullptr;
}

int Scripting::GetInstanceIDFor(MonoObject* wrapper)
{
    if (wrapper == nullptr)
        return 0;
    Object* native = GetCachedPtrFromScriptingWrapper(wrapper);
    return native != nullptr ? native->GetInstanceID() : 0;
}

void Scripting::RegisterScriptingClassForType(const Tavlo::Type* type, MonoClass* klass)
{
    ClassRegistry& registry = GetClassRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    if (klass == nullptr)
        registry.classes.erase(type);
    else
        registry.classes[type] = klass;
}

MonoClass* Scripting::GetScriptingClassForType(const Tavlo::Type* type)
{
    ClassRegistry& registry = GetClassRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.classes.find(type);
    return found != registry.classes.end() ? found->second : nullptr;
}

const Tavlo::Type* Scripting::GetTypeFromScriptingClass(MonoClass* klass)
{
    for (; klass != nullptr; klass = scripting_class_get_parent(klass))
        if (const Tavlo::Type* type = Tavlo::Type::FindTypeByName(scripting_class_get_name(klass)))
            return type;
    return nullptr;
}
