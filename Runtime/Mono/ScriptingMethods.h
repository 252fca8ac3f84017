#pragma once
// Finding script methods by name for engine code and bindings. Main thread.
#include "Runtime/Mono/ScriptingBackend.h"

namespace Scripting
{
// The first method of that name, any parameters, in the class itself; the null method for a null
// class or none. The second form finds the class by assembly, namespace and name first.
ScriptingMethodMono GetMethod(MonoClass* klass, const char* name);
ScriptingMethodMono GetMethod(const char* assemblyName, const char* nameSpace, const char* className,
                              const char* methodName);
// The first method of that name that passes the filter (ScriptingMethodFiltering bits), in the
// class, then in its bases unless the filter holds kDontSearchBaseClasses.
ScriptingMethodMono GetMethodWithSearchOptions(MonoClass* klass, const char* name, int filter);
ScriptingMethodMono GetMethodWithSearchOptions(const char* assemblyName, const char* nameSpace, const char* className,
                                               const char* methodName, int filter);
// The first method of that name from klass upwards, each class alone; the null method once the
// walk reaches stop (which is not searched) or runs out.
ScriptingMethodMono GetOverrideMethodOnly(const char* name, MonoClass* klass, MonoClass* stop);
// From klass upwards, the first class that is neither a generic definition nor a generic
// instance; stop when the walk reaches it.
MonoClass* GetFirstNonGenericParentClass(MonoClass* klass, MonoClass* stop);
// The core library's Dictionary`2 (an instance of it too).
bool IsSystemCollectionsGenericDictionary(MonoClass* klass);
} // namespace Scripting
