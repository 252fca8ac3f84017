#pragma once
// A prepared call of a managed method by name on a target object: arguments are appended in order
// and Invoke calls the target's instance method of that name and argument count through the
// runtime (nothing happens before the runtime has started or when no such method exists). An
// installed invocation handler takes the call instead (tests record calls with it). Main thread.
#include <string>
#include <vector>

struct MonoObject;

class ScriptingInvocation
{
public:
    struct Argument
    {
        enum Kind
        {
            kString,
            kBoolean
        } kind;
        std::string text;
        bool boolean;
    };
    // Gets the call; returns the method's result and sets exception when the method threw.
    using Handler = MonoObject* (*)(const ScriptingInvocation& invocation, MonoObject** exception);

    ScriptingInvocation(MonoObject* target, const char* methodName);

    void AddString(const char* text);
    void AddBoolean(bool value);
    // The method's result (null for none); exception is set to the managed exception, or null.
    MonoObject* Invoke(MonoObject** exception);

    MonoObject* GetTarget() const { return m_Target; }
    const std::string& GetMethodName() const { return m_MethodName; }
    const std::vector<Argument>& GetArguments() const { return m_Arguments; }

    static void SetHandler(Handler handler);

private:
    MonoObject* m_Target;
    std::string m_MethodName;
    std::vector<Argument> m_Arguments;
};
