#pragma once
// Calls of static managed methods that engine code makes by name: the class is found by assembly,
// namespace and class name, the method by name among the class's static methods (its nearest base
// class's when it declares none) with exactly the given number of parameters. The arguments are
// 32-bit values (ints, enumerations and one-int structs such as a scene value), passed by address.
// A managed exception is logged with its stack trace. A handler installed by tests takes every
// call instead. Main thread.
#include <cstdint>

#include "Runtime/Mono/MonoTypes.h"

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

// Static methods called with the caller's raw runtime argument array. The method is taken by name,
// any parameter count, from the methods the class itself declares (bases are not searched). A
// method not found is logged; a thread not attached to the runtime is logged and nothing is
// called; a managed exception is logged with no instance identifier and the result is null. The
// exception goes to *exception when given.
MonoObject* CallStaticMonoMethod(MonoClass* klass, const char* methodName, void** arguments,
                                 MonoObject** exception = nullptr);
// The class form remembers, per thread, the methods it found; the runtime's clean-up makes it
// forget them (its classes go with it).
void ForgetFoundStaticMethods();
// The calls remember per thread that it is attached to the runtime; a thread that detaches makes
// them forget (the backend's detach does).
void ForgetStaticCallThreadAttachment();
// Found by FindStaticMonoMethod(className, methodName).
MonoObject* CallStaticMonoMethod(const char* className, const char* methodName, void** arguments,
                                 MonoObject** exception = nullptr);
// Found by FindStaticMonoMethod(nameSpace, className, methodName).
MonoObject* CallStaticMonoMethod(const char* className, const char* nameSpace, const char* methodName, void** arguments,
                                 MonoObject** exception = nullptr);

// The method of that name, any parameter count, declared in the class found: in the image; or in
// the core library, then each loaded assembly of the scripting manager in order; or (by class
// name only) the same in "TavloEngine", "TavloEditor", then "TavloEditorInternal". Null when none.
MonoMethod* FindStaticMonoMethod(MonoImage* image, const char* nameSpace, const char* className,
                                 const char* methodName);
MonoMethod* FindStaticMonoMethod(const char* nameSpace, const char* className, const char* methodName);
MonoMethod* FindStaticMonoMethod(const char* className, const char* methodName);
