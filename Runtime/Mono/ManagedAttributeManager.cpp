#include "Runtime/Mono/ManagedAttributeManager.h"

#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInvocation.h"

namespace
{
// Calls the helper's method of that name with the class's System.Type; null on any failure.
MonoObject* CallHelper(const char* method, MonoClass* klass)
{
    MonoClass* helper = scripting_class_from_name(GetEngineImage(), "TavloEngine", "AttributeHelperEngine");
    if (helper == nullptr || klass == nullptr)
        return nullptr;
    ScriptingInvocation invocation(scripting_class_get_method_from_name(helper, method, 1));
    if (invocation.GetMethod().method == nullptr)
        return nullptr;
    invocation.AddObject(scripting_class_get_object(klass));
    invocation.SetLogException(true);
    MonoObject* exception = nullptr;
    return invocation.Invoke(&exception);
}
} // namespace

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

MonoClass* ManagedAttributeManager::GetParentTypeDisallowingMultipleInclusion(MonoClass* klass)
{
    return CallManagedGetParentTypeDisallowingMultipleInclusion(klass);
}

MonoArray* ManagedAttributeManager::GetRequiredComponents(MonoClass* klass)
{
    return CallManagedGetRequiredComponents(klass);
}

int ManagedAttributeManager::GetDefaultExecutionOrder(MonoClass* klass)
{
    return CallManagedGetDefaultExecutionOrder(klass);
}
