#include "Runtime/Mono/ScriptingInvocation.h"

#include <stdint.h>

#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"

namespace
{
ScriptingInvocation::Handler s_Handler = nullptr;
}

ScriptingInvocation::ScriptingInvocation(MonoObject* target, const char* methodName)
    : m_Target(target), m_MethodName(methodName != nullptr ? methodName : "")
{
}

void ScriptingInvocation::AddString(const char* text)
{
    m_Arguments.push_back(Argument{Argument::kString, text != nullptr ? text : "", false});
}

void ScriptingInvocation::AddBoolean(bool value)
{
    m_Arguments.push_back(Argument{Argument::kBoolean, std::string(), value});
}

MonoObject* ScriptingInvocation::Invoke(MonoObject** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (s_Handler != nullptr)
        return s_Handler(*this, exception);
    if (!IsMonoInitialized() || m_Target == nullptr)
        return nullptr;
    MonoClass* klass = scripting_object_get_class(m_Target);
    const ScriptingMethodMono method = scripting_class_get_method_from_name_filter(
        klass, m_MethodName.c_str(), int(m_Arguments.size()), ScriptingMethodFiltering::kInstanceMethodsOnly);
    if (method.method == nullptr)
        return nullptr;
    // Value arguments are passed by address, references as they are.
    std::vector<uint8_t> booleans(m_Arguments.size()); // the runtime's one-byte boolean
    std::vector<void*> arguments(m_Arguments.size());
    for (size_t i = 0; i < m_Arguments.size(); ++i)
    {
        if (m_Arguments[i].kind == Argument::kString)
        {
            arguments[i] = scripting_string_new(m_Arguments[i].text.c_str());
        }
        else
        {
            booleans[i] = m_Arguments[i].boolean ? 1 : 0;
            arguments[i] = &booleans[i];
        }
    }
    MonoObject* ignored = nullptr;
    return scripting_method_invoke(method, m_Target, arguments.empty() ? nullptr : arguments.data(),
                                   exception != nullptr ? exception : &ignored, false);
}

void ScriptingInvocation::SetHandler(Handler handler)
{
    s_Handler = handler;
}
