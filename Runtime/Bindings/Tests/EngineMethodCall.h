#pragma once
// Calling a member of an engine class on an object (or statically, with a null object) as a script
// would: by name and parameter count, answering the escaped exception as the log writes its first
// line, or an empty string when none escaped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Bindings/Tests/BindingCallSupport.h"
#include "Tests/Support/LogCapture.h"

inline StaticCallResult CallClassMember(MonoClass* klass, MonoObject* self, const char* method,
                                        std::vector<void*> arguments = {})
{
    StaticCallResult result;
    const ScriptingMethodMono found = scripting_class_get_method_from_name(klass, method, int(arguments.size()));
    EXPECT_NE(nullptr, found.method) << method;
    if (found.method == nullptr)
        return result;
    MonoObject* exception = nullptr;
    result.value = scripting_method_invoke(found, self, arguments.data(), &exception);
    if (exception != nullptr)
    {
        StackTraceInfo info;
        scripting_stack_trace_info_for(exception, info);
        result.exception = info.condition;
    }
    return result;
}

// A class of the engine's TavloEngine namespace, by name.
inline StaticCallResult CallEngineMember(MonoImage* engine, const char* className, MonoObject* self, const char* method,
                                         std::vector<void*> arguments = {})
{
    MonoClass* klass = scripting_class_from_name(engine, "TavloEngine", className);
    EXPECT_NE(nullptr, klass) << className;
    if (klass == nullptr)
        return StaticCallResult();
    return CallClassMember(klass, self, method, std::move(arguments));
}

// The elements of a managed array result, copied out.
template<class T>
std::vector<T> ArrayResult(MonoObject* value)
{
    std::vector<T> out;
    MonoArray* array = reinterpret_cast<MonoArray*>(value);
    if (array == nullptr)
        return out;
    out.resize(scripting_array_length(array));
    if (!out.empty())
        memcpy(static_cast<void*>(out.data()), scripting_array_element_ptr(array, 0, int(sizeof(T))),
               out.size() * sizeof(T));
    return out;
}

template<class T>
MonoArray* ManagedArrayOf(MonoClass* elementClass, const std::vector<T>& values)
{
    MonoArray* array = scripting_array_new(elementClass, int(sizeof(T)), values.size());
    if (!values.empty())
        memcpy(scripting_array_element_ptr(array, 0, int(sizeof(T))), values.data(), values.size() * sizeof(T));
    return array;
}

// The messages captured, each without the lines the log adds after it.
inline std::vector<std::string> LoggedMessages(const LogCapture& log)
{
    std::vector<std::string> messages;
    for (const LogCapture::Line& line : log.Lines())
        messages.push_back(line.text.substr(0, line.text.find('\n')));
    return messages;
}
