#include "Runtime/Mono/ScriptingArguments.h"

#include <string.h>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoStrings.h"

// Only the argument pointers start cleared: every other slot is written when its argument is
// added (a call site builds an invocation per call, so this stays cheap).
ScriptingArguments::ScriptingArguments()
{
    memset(m_Arguments, 0, sizeof(m_Arguments));
}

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

int ScriptingArguments::AddValueSlot(Kind kind)
{
    if (m_Count >= kMaxArguments)
    {
        ErrorString("Too many arguments for a scripting call");
        return -1;
    }
    const int index = m_Count++;
    m_Values[index].uint64 = 0;
    m_Arguments[index] = &m_Values[index];
    m_Texts[index] = nullptr;
    m_Types[index] = kind;
    return index;
}

void ScriptingArguments::AddPointer(Kind kind, void* pointer)
{
    const int index = AddValueSlot(kind);
    if (index >= 0)
        m_Arguments[index] = pointer;
}

void ScriptingArguments::AddBoolean(bool value)
{
    const int index = AddValueSlot(kBoolean);
    if (index >= 0)
        m_Values[index].boolean = value ? 1 : 0;
}

void ScriptingArguments::AddInt(int value)
{
    const int index = AddValueSlot(kInt);
    if (index >= 0)
        m_Values[index].int32 = value;
}

void ScriptingArguments::AddInt64(long long value)
{
    const int index = AddValueSlot(kInt64);
    if (index >= 0)
        m_Values[index].int64 = value;
}

void ScriptingArguments::AddUInt64(unsigned long long value)
{
    const int index = AddValueSlot(kUInt64);
    if (index >= 0)
        m_Values[index].uint64 = value;
}

void ScriptingArguments::AddFloat(float value)
{
    const int index = AddValueSlot(kFloat);
    if (index >= 0)
        m_Values[index].float32 = value;
}

void ScriptingArguments::AddDouble(double value)
{
    const int index = AddValueSlot(kDouble);
    if (index >= 0)
        m_Values[index].float64 = value;
}

void ScriptingArguments::AddIntPtr(void* value)
{
    const int index = AddValueSlot(kIntPtr);
    if (index >= 0)
        m_Values[index].pointer = value;
}

void ScriptingArguments::AddEnum(int value)
{
    const int index = AddValueSlot(kEnum);
    if (index >= 0)
        m_Values[index].int32 = value;
}

void ScriptingArguments::AddString(const char* text)
{
    // Hosts without a runtime (tests that record calls) keep only the text.
    MonoString* string = text != nullptr && IsMonoLibraryLoaded() ? scripting_string_new(text) : nullptr;
    const int index = AddValueSlot(kString);
    if (index < 0)
        return;
    m_Arguments[index] = string;
    m_Texts[index] = text;
}

void ScriptingArguments::AddScriptingString(MonoString* text)
{
    AddPointer(kString, text);
}

void ScriptingArguments::AddObject(MonoObject* object)
{
    AddPointer(kObject, object);
}

void ScriptingArguments::AddStruct(const void* address)
{
    AddPointer(kStruct, const_cast<void*>(address));
}

void ScriptingArguments::AddArray(MonoArray* array)
{
    AddPointer(kArray, array);
}

void ScriptingArguments::AddOutObject(MonoObject** variable)
{
    AddPointer(kOutObject, variable);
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
