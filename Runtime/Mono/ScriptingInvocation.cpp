#include "Runtime/Mono/ScriptingInvocation.h"

#include <pthread.h>

#include <cstdint>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingMethods.h"

namespace
{
// The method of that name on the class or a base, any parameter count.
ScriptingMethodMono FindMethodUpwards(MonoClass* klass, const char* name)
{
    return Scripting::GetMethodWithSearchOptions(klass, name, ScriptingMethodFiltering::kAnyMethod);
}

// A script that calls itself through the engine (a message that sends itself again, an Awake that
// instantiates its own object) would run out of stack inside the engine's frames, where the runtime
// cannot make an exception of it and ends the process. A call into a script that would start with
// less than this left is not made: the caller gets a StackOverflowException instead. No engine
// path nests script calls anywhere near so deep; a quarter of a megabyte leaves the runtime room
// to build, throw and log the exception.
constexpr uintptr_t kStackKeptForTheRuntime = 256 * 1024;

// The lowest address the calling thread's stack may reach, with the room kept above it; 0 when
// the thread's stack cannot be told (then nothing is refused).
uintptr_t StackFloor()
{
    static thread_local __attribute__((tls_model("initial-exec"))) uintptr_t s_Floor = UINTPTR_MAX;
    if (s_Floor != UINTPTR_MAX) [[likely]]
        return s_Floor;
    uintptr_t floor = 0;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0)
    {
        void* low = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attributes, &low, &size) == 0 && size > 2 * kStackKeptForTheRuntime)
            floor = reinterpret_cast<uintptr_t>(low) + kStackKeptForTheRuntime;
        pthread_attr_destroy(&attributes);
    }
    s_Floor = floor;
    return floor;
}

bool StackNearlySpent()
{
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < StackFloor();
}
} // namespace

ScriptingInvocation::Handler ScriptingInvocation::s_Handler = nullptr;

ScriptingInvocation::ScriptingInvocation(MonoObject* object, const char* methodName)
    : m_Object(object), m_RequestedName(methodName)
{
    // Without a bound runtime there is no class to search (hosts that record calls).
    if (object != nullptr && IsMonoLibraryLoaded())
        m_Method = FindMethodUpwards(scripting_object_get_class(object), methodName);
}

ScriptingInvocation::ScriptingInvocation(const char* assemblyName, const char* nameSpace, const char* className,
                                         const char* methodName)
    : m_RequestedName(methodName)
{
    if (IsMonoLibraryLoaded())
        m_Method = Scripting::GetMethod(assemblyName, nameSpace, className, methodName);
}

ScriptingInvocation::ScriptingInvocation(MonoClass* klass, const char* methodName) : m_RequestedName(methodName)
{
    if (klass != nullptr)
        m_Method = FindMethodUpwards(klass, methodName);
}

ScriptingInvocation::ScriptingInvocation(MonoMethod* method) : m_Method(scripting_produce_method_from_backend(method))
{
}

const char* ScriptingInvocation::GetMethodName() const
{
    if (m_Method.method != nullptr)
        return scripting_method_get_name(m_Method);
    return m_RequestedName != nullptr ? m_RequestedName : "";
}

bool ScriptingInvocation::Check()
{
    if (m_Method.method == nullptr)
    {
        ErrorString("Failed to call function because it was null");
        return false;
    }
    if (!CheckArgumentsAgainstMethod(m_Method))
        return false;
    // Only the target object counts: a raw address is not an object to call on.
    if (m_Method.isInstance && m_Object == nullptr)
    {
        ErrorStringObject(
            Format("Failed to call instance function %s because the no object was provided", GetMethodName()).c_str(),
            m_ObjectInstanceIDContextForException);
        return false;
    }
    if (!m_Method.isInstance && m_Object != nullptr)
    {
        ErrorStringObject(
            Format("Failed to call static function %s because an object was provided", GetMethodName()).c_str(),
            m_ObjectInstanceIDContextForException);
        return false;
    }
    return true;
}

// The whole call in one body, with the runtime's entry called directly: this is the path of every
// engine call into managed code, so nothing between it and the runtime costs a further call.
MonoObject* ScriptingInvocation::Invoke(MonoObject** exception)
{
    *exception = nullptr;
    MonoObject* result = nullptr;
    if (s_Handler != nullptr) [[unlikely]]
        result = s_Handler(*this, exception);
    else if (m_Method.method != nullptr) [[likely]] // the runtime cannot call a missing method
    {
        if (StackNearlySpent()) [[unlikely]]
        {
            *exception = reinterpret_cast<MonoObject*>(mono_exception_from_name_msg(
                mono_get_corlib(), "System", "StackOverflowException",
                "The script calls itself through the engine without end: the call is not made."));
            return Threw(*exception);
        }
        void* target = m_Object != nullptr ? static_cast<void*>(m_Object) : m_TargetAddress;
        result =
            mono_runtime_invoke(m_Method.method, m_Method.isInstance ? target : nullptr, InMonoFormat(), exception);
    }
    if (*exception == nullptr) [[likely]]
        return result;
    return Threw(*exception);
}

MonoObject* ScriptingInvocation::Threw(MonoObject* exception) const
{
    if (m_LogException)
        Scripting::LogException(exception, m_ObjectInstanceIDContextForException);
    return nullptr;
}

MonoObject* ScriptingInvocation::InvokeChecked(MonoObject** exception)
{
    if (!Check())
        return nullptr;
    MonoObject* local = nullptr;
    return Invoke(exception != nullptr ? exception : &local);
}

template<>
bool ScriptingInvocation::Invoke<bool>(MonoObject** exception)
{
    MonoObject* result = Invoke(exception);
    return result != nullptr && *static_cast<const uint8_t*>(scripting_object_unbox(result)) != 0;
}

template<>
int ScriptingInvocation::Invoke<int>(MonoObject** exception)
{
    MonoObject* result = Invoke(exception);
    return result != nullptr ? *static_cast<const int32_t*>(scripting_object_unbox(result)) : 0;
}

template<>
MonoObject* ScriptingInvocation::Invoke<MonoObject*>(MonoObject** exception)
{
    return Invoke(exception);
}

template<>
MonoArray* ScriptingInvocation::Invoke<MonoArray*>(MonoObject** exception)
{
    return reinterpret_cast<MonoArray*>(Invoke(exception));
}

template<>
MonoString* ScriptingInvocation::Invoke<MonoString*>(MonoObject** exception)
{
    return reinterpret_cast<MonoString*>(Invoke(exception));
}

void ScriptingInvocation::SetHandler(Handler handler)
{
    s_Handler = handler;
}
