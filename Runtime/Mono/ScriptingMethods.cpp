/*
 * Resolves managed methods and classes through the scripting backend. Both GetMethod forms and
 * GetOverrideMethodOnly end in GetMethodWithSearchOptions, whose null checks therefore also cover
 * a class that was not found by name. Nothing is remembered between calls, so each one repeats the
 * search.
 */
#include "Runtime/Mono/ScriptingMethods.h"

#include <string.h>

namespace Scripting
{
ScriptingMethodMono GetMethod(MonoClass* klass, const char* name)
{
    return GetMethodWithSearchOptions(klass, name, ScriptingMethodFiltering::kDontSearchBaseClasses);
}

ScriptingMethodMono GetMethod(const char* assemblyName, const char* nameSpace, const char* className,
                              const char* methodName)
{
    return GetMethod(scripting_class_from_fullname(assemblyName, nameSpace, className), methodName);
}

ScriptingMethodMono GetMethodWithSearchOptions(MonoClass* klass, const char* name, int filter)
{
    if (klass == nullptr || name == nullptr)
        return ScriptingMethodMono();
    // -1 accepts any parameter count, so a caller cannot choose between overloads here.
    return scripting_class_get_method_from_name_filter(klass, name, -1, filter);
}

ScriptingMethodMono GetMethodWithSearchOptions(const char* assemblyName, const char* nameSpace, const char* className,
                                               const char* methodName, int filter)
{
    return GetMethodWithSearchOptions(scripting_class_from_fullname(assemblyName, nameSpace, className), methodName,
                                      filter);
}

ScriptingMethodMono GetOverrideMethodOnly(const char* name, MonoClass* klass, MonoClass* stop)
{
    // One class is searched per step, so the override nearest to klass wins.
    for (; klass != nullptr && klass != stop; klass = scripting_class_get_parent(klass))
    {
        const ScriptingMethodMono method = GetMethod(klass, name);
        if (method.method != nullptr)
            return method;
    }
    return ScriptingMethodMono();
}

MonoClass* GetFirstNonGenericParentClass(MonoClass* klass, MonoClass* stop)
{
    // Both tests are needed: List<T> is a definition, List<int> an inflated instance. Running out
    // of parents gives stop too, even if it was never met.
    for (; klass != nullptr && klass != stop; klass = scripting_class_get_parent(klass))
    {
        if (!scripting_class_is_generic(klass) && !scripting_class_is_inflated(klass))
            return klass;
    }
    return stop;
}

bool IsSystemCollectionsGenericDictionary(MonoClass* klass)
{
    // The image check keeps out a class of the same name from another assembly; the namespace is
    // not compared.
    return klass != nullptr && scripting_class_get_image(klass) == scripting_get_corlib() &&
           strcmp(scripting_class_get_name(klass), "Dictionary`2") == 0;
}
} // namespace Scripting
