/*
 * Keeps script assets in an ordered set of references and finds one by class name or by class with
 * a linear scan. The first match in set order wins, and a reference that resolves to null is
 * skipped.
 */
#include "Runtime/Mono/MonoScriptManager.h"

#include <cstring>

#include "Runtime/Mono/MonoScript.h"

void MonoScriptManager::RegisterRuntimeScript(MonoScript& script)
{
    m_RuntimeScripts.insert(PPtr<MonoScript>(&script));
}

MonoScript* MonoScriptManager::FindRuntimeScript(const char* className)
{
    if (className == nullptr)
        return nullptr;
    // Inserting into a std::set keeps its iterators valid, so a script registered during a load
    // cannot break this loop.
    for (const PPtr<MonoScript>& reference : m_RuntimeScripts)
    {
        MonoScript* script = reference.GetPtr(); // may load it
        if (script != nullptr && strcmp(script->GetScriptClassName(), className) == 0)
            return script;
    }
    return nullptr;
}

MonoScript* MonoScriptManager::FindRuntimeScript(MonoClass* klass)
{
    for (const PPtr<MonoScript>& reference : m_RuntimeScripts)
    {
        MonoScript* script = reference.GetPtr(); // may load it
        if (script != nullptr && script->GetClass() == klass)
            return script;
    }
    return nullptr;
}
