#include "Runtime/Mono/ScriptingArguments.h"

#include <string.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoStrings.h"

ScriptingArguments::ScriptingArguments(const ScriptingArguments& other)
{
    *this = other;
}

ScriptingArguments& ScriptingArguments::operator=(const ScriptingArguments& other)
{
    if (this == &other)
        return *this;
    m_Count = other.m_Count;
    memset(m_Arguments, 0, sizeof(m_Arguments));
    memcpy(m_Values, other.m_Values, sizeof(Value) * size_t(m_Count));
    memcpy(m_Arguments, other.m_Arguments, sizeof(void*) * size_t(m_Count));
    memcpy(m_Texts, other.m_Texts, sizeof(const char*) * size_t(m_Count));
    memcpy(m_Types, other.m_Types, sizeof(int32_t) * size_t(m_Count));
    for (int i = 0; i < m_Count; ++i)
    {
        if (other.m_Arguments[i] == &other.m_Values[i])
            m_Arguments[i] = &m_Values[i];
    }
    return *this;
}

void ScriptingArguments::RefuseArgument()
{
    ErrorString("Too many arguments for a scripting call");
}

void ScriptingArguments::AddString(const char* text)
{
    // Hosts without a runtime (tests that record calls) keep only the text.
    MonoString* string = text != nullptr && IsMonoLibraryLoaded() ? scripting_string_new(text) : nullptr;
    if (AddValueSlot(kString) == nullptr)
        return;
    m_Arguments[m_Count - 1] = string;
    m_Texts[m_Count - 1] = text;
}

bool ScriptingArguments::GetBooleanAt(int index) const
{
    return m_Values[index].boolean == 1;
}

int ScriptingArguments::GetIntAt(int index) const
{
    return m_Values[index].int32;
}

long long ScriptingArguments::GetInt64At(int index) const
{
    return m_Values[index].int64;
}

unsigned long long ScriptingArguments::GetUInt64At(int index) const
{
    return m_Values[index].uint64;
}

float ScriptingArguments::GetFloatAt(int index) const
{
    return m_Values[index].float32;
}

double ScriptingArguments::GetDoubleAt(int index) const
{
    return m_Values[index].float64;
}

void* ScriptingArguments::GetIntPtrAt(int index) const
{
    return m_Values[index].pointer;
}

MonoString* ScriptingArguments::GetStringAt(int index) const
{
    return static_cast<MonoString*>(m_Arguments[index]);
}

MonoObject* ScriptingArguments::GetObjectAt(int index) const
{
    return static_cast<MonoObject*>(m_Arguments[index]);
}

const char* ScriptingArguments::GetTextAt(int index) const
{
    return m_Texts[index];
}

int ScriptingArguments::GetTypeAt(int index) const
{
    return m_Types[index];
}

void ScriptingArguments::AdjustArgumentsToMatchMethod(const ScriptingMethodMono& method)
{
    if (method.method == nullptr)
        return;
    const int parameters = scripting_method_get_argument_count(method);
    if (parameters >= 0 && parameters < m_Count)
        m_Count = parameters;
}

bool ScriptingArguments::CheckArgumentsAgainstMethod(const ScriptingMethodMono& method) const
{
    if (method.method == nullptr || scripting_method_get_argument_count(method) != m_Count)
        return false;
    for (int i = 0; i < m_Count; ++i)
    {
        if (m_Types[i] != kObject || m_Arguments[i] == nullptr)
            continue;
        MonoClass* parameter = scripting_class_from_type(scripting_method_get_nth_argumenttype(method, i));
        MonoClass* argument = scripting_object_get_class(GetObjectAt(i));
        if (parameter == nullptr || argument == nullptr)
            return false;
        if (argument != parameter && !scripting_class_has_parent(argument, parameter))
            return false;
    }
    return true;
}
