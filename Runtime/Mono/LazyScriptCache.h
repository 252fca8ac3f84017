#pragma once
// Method look-ups by name (messages sent by name) remembered per class and name, misses included,
// until the script assemblies are reloaded. Main thread only.
#include <cstddef>
#include <cstdint>

#include "Runtime/Mono/ScriptingBackend.h"

class LazyScriptCache
{
public:
    static void StaticInitialize(void* userData);
    static void StaticDestroy(void* userData);
    // Forgets every look-up; runs after each reload of the script assemblies (the classes are new).
    static void ClearCache();

    // A name with its length and hash, worked out once for a look-up on many classes (a message
    // sent to every component).
    struct MethodName
    {
        explicit MethodName(const char* name);
        const char* text;
        size_t length;
        uint32_t hash;
    };

    // The instance method of that name on the class or a base, or the null method; searched once.
    static ScriptingMethodMono FindAndCacheMethod(MonoClass* klass, const char* name);
    static ScriptingMethodMono FindAndCacheMethod(MonoClass* klass, const MethodName& name);
    // How many times a look-up missed the cache and searched the class.
    static int GetSearchCount();
};

namespace Scripting
{
ScriptingMethodMono FindMethodCached(MonoClass* klass, const char* name);
ScriptingMethodMono FindMethodCached(MonoClass* klass, const LazyScriptCache::MethodName& name);
} // namespace Scripting
