#include "Runtime/Mono/ScriptingInvocation.h"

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
    return s_Handler != nullptr ? s_Handler(*this, exception) : nullptr;
}

void ScriptingInvocation::SetHandler(Handler handler)
{
    s_Handler = handler;
}
