#pragma once
// One prepared call of a managed method: the method, its target (a managed object, or a raw
// address for a value's instance method) and its arguments. A managed exception never escapes:
// it is logged against the context instance identifier (unless logging is switched off), handed
// to the caller's out-pointer and turned into a fixed failure value. A short-lived value on the
// caller's stack that owns nothing; used on a thread attached to the runtime (not tested here).
// An installed invocation handler takes the runtime's place (tests record calls with it).
#include "Runtime/Mono/ScriptingArguments.h"

class ScriptingInvocation : public ScriptingArguments
{
public:
    // Gets the call in the runtime's place; returns the method's result and sets *exception (never
    // null) to what the method threw.
    using Handler = MonoObject* (*)(const ScriptingInvocation& invocation, MonoObject** exception);

    // Inline: call sites build one per call.
    ScriptingInvocation() = default;
    explicit ScriptingInvocation(const ScriptingMethodMono& method) : m_Method(method) {}
    ScriptingInvocation(MonoObject* object, const ScriptingMethodMono& method) : m_Method(method), m_Object(object) {}
    ScriptingInvocation(void* address, const ScriptingMethodMono& method) : m_Method(method), m_TargetAddress(address)
    {
    }
    // The method of that name on the object's class or its bases, any parameter count.
    ScriptingInvocation(MonoObject* object, const char* methodName);
    // The class by full name, then the method by name in it.
    ScriptingInvocation(const char* assemblyName, const char* nameSpace, const char* className, const char* methodName);
    // The method of that name in the class or its bases, any parameter count.
    ScriptingInvocation(MonoClass* klass, const char* methodName);
    // Instance or static as its signature says; a signature that cannot be read gives the null method.
    explicit ScriptingInvocation(MonoMethod* method);

    // Logs and refuses a null method, an instance method without a target object and a static one
    // with one; refuses an argument list that does not fit the method without a message.
    bool Check();
    // Check, then the call; null when refused or when the method threw. exception may be null.
    MonoObject* InvokeChecked(MonoObject** exception);
    // The call without Check; exception must not be null and is cleared first. The typed forms
    // read the result the method returns (bool, int, a reference) and give false, 0 or null when it
    // threw; they are for methods of that return type.
    MonoObject* Invoke(MonoObject** exception);
    template<typename T>
    T Invoke(MonoObject** exception);
    template<typename T>
    T Invoke()
    {
        MonoObject* exception = nullptr;
        return Invoke<T>(&exception);
    }
    void AdjustArgumentsToMatchMethod() { ScriptingArguments::AdjustArgumentsToMatchMethod(m_Method); }

    void SetObject(MonoObject* object) { m_Object = object; }
    void SetTargetAddress(void* address) { m_TargetAddress = address; }
    void SetContextInstanceID(int instanceID) { m_ObjectInstanceIDContextForException = instanceID; }
    void SetLogException(bool log) { m_LogException = log; }
    void SetMethod(const ScriptingMethodMono& method) { m_Method = method; }

    const ScriptingMethodMono& GetMethod() const { return m_Method; }
    MonoObject* GetTarget() const { return m_Object; }
    void* GetTargetAddress() const { return m_TargetAddress; }
    int GetContextInstanceID() const { return m_ObjectInstanceIDContextForException; }
    bool GetLogException() const { return m_LogException; }
    // The method's name, else the name the call was asked for by, else "".
    const char* GetMethodName() const;

    static void SetHandler(Handler handler);
    // Whether a handler takes the runtime's place: callers with a quicker road into the runtime
    // must then come through an invocation.
    static bool HasHandler() { return s_Handler != nullptr; }

private:
    // What the call gives back once it threw: logs unless switched off; null.
    MonoObject* Threw(MonoObject* exception) const;

    static Handler s_Handler;
    ScriptingMethodMono m_Method;
    MonoObject* m_Object = nullptr;
    void* m_TargetAddress = nullptr;
    int m_ObjectInstanceIDContextForException = 0;
    bool m_LogException = true;
    // The caller's name for a by-name call, for messages and recording handlers.
    const char* m_RequestedName = nullptr;
};

template<>
bool ScriptingInvocation::Invoke<bool>(MonoObject** exception);
template<>
int ScriptingInvocation::Invoke<int>(MonoObject** exception);
template<>
MonoObject* ScriptingInvocation::Invoke<MonoObject*>(MonoObject** exception);
template<>
MonoArray* ScriptingInvocation::Invoke<MonoArray*>(MonoObject** exception);
template<>
MonoString* ScriptingInvocation::Invoke<MonoString*>(MonoObject** exception);
