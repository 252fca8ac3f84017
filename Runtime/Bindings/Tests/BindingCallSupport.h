#pragma once
// Calling the engine assembly's static members from a test as a script would: by class and member
// name, with the runtime's argument pointers, answering the escaped exception as the log writes
// its first line ("ArgumentException: ...") or an empty string when none escaped.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"

struct StaticCallResult
{
    MonoObject* value = nullptr;
    std::string exception;
};

inline StaticCallResult CallEngineStatic(MonoImage* engine, const char* nameSpace, const char* className,
                                         const char* method, int parameterCount, void** arguments)
{
    StaticCallResult result;
    MonoClass* klass = scripting_class_from_name(engine, nameSpace, className);
    EXPECT_NE(nullptr, klass) << nameSpace << "." << className;
    if (klass == nullptr)
        return result;
    const ScriptingMethodMono found = scripting_class_get_method_from_name(klass, method, parameterCount);
    EXPECT_NE(nullptr, found.method) << className << "::" << method;
    if (found.method == nullptr)
        return result;
    MonoObject* exception = nullptr;
    result.value = scripting_method_invoke(found, nullptr, arguments, &exception);
    if (exception != nullptr)
    {
        StackTraceInfo info;
        scripting_stack_trace_info_for(exception, info);
        result.exception = info.condition;
    }
    return result;
}

// A boxed value lies only 8-byte aligned in the managed heap, while some engine types (matrices) are
// 16-byte aligned: copy the bytes out instead of reading through a pointer of the type.
template<class T>
T UnboxedResult(const StaticCallResult& result)
{
    EXPECT_NE(nullptr, result.value);
    T value{};
    if (result.value != nullptr)
        std::memcpy(static_cast<void*>(&value), scripting_object_unbox(result.value), sizeof(T));
    return value;
}
