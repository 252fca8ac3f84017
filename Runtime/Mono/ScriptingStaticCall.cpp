#include "Runtime/Mono/ScriptingStaticCall.h"

#include <vector>

#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"

namespace
{
StaticCallHandler s_Handler = nullptr;
}

StaticCallResult CallStaticManagedMethod(const ScriptingStaticCall& call)
{
    if (s_Handler != nullptr)
        return s_Handler(call);
    if (!IsMonoInitialized() || call.argumentCount < 0)
        return StaticCallResult::kNotFound;
    MonoClass* klass = scripting_class_from_fullname(call.assemblyName, call.nameSpace, call.className);
    if (klass == nullptr)
        return StaticCallResult::kNotFound;
    int filter = ScriptingMethodFiltering::kStaticMethodsOnly;
    if (call.argumentCount == 0)
        filter |= ScriptingMethodFiltering::kMethodsWithoutArgumentsOnly;
    const ScriptingMethodMono method =
        scripting_class_get_method_from_name_filter(klass, call.methodName, call.argumentCount, filter);
    if (method.method == nullptr)
        return StaticCallResult::kNotFound;
    // The runtime reads each value through its address; the copies live until the call returns.
    std::vector<int32_t> values(call.arguments, call.arguments + call.argumentCount);
    std::vector<void*> arguments(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        arguments[i] = &values[i];
    MonoObject* exception = nullptr;
    scripting_method_invoke(method, nullptr, arguments.empty() ? nullptr : arguments.data(), &exception, false);
    if (exception != nullptr)
    {
        Scripting::LogException(exception, 0);
        return StaticCallResult::kThrew;
    }
    return StaticCallResult::kReturned;
}

void SetStaticCallHandler(StaticCallHandler handler)
{
    s_Handler = handler;
}
