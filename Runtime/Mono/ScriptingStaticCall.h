#pragma once
// Calls of static managed methods that engine code makes by name: the class is found by assembly,
// namespace and class name, the method by name among the class's static methods (its nearest base
// class's when it declares none) with exactly the given number of parameters. The arguments are
// 32-bit values (ints, enumerations and one-int structs such as a scene value), passed by address.
// A managed exception is logged with its stack trace. A handler installed by tests takes every
// call instead. Main thread.
#include <cstdint>

enum class StaticCallResult
{
    kNotFound = 0, // no runtime, no such class or no such static method
    kReturned = 1,
    kThrew = 2
};

struct ScriptingStaticCall
{
    const char* assemblyName = "";
    const char* nameSpace = "";
    const char* className = "";
    const char* methodName = "";
    const int32_t* arguments = nullptr;
    int argumentCount = 0;
};

StaticCallResult CallStaticManagedMethod(const ScriptingStaticCall& call);

using StaticCallHandler = StaticCallResult (*)(const ScriptingStaticCall& call);
// Null puts the runtime back.
void SetStaticCallHandler(StaticCallHandler handler);
