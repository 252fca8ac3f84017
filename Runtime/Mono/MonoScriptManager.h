#pragma once
// The registry of the game's script assets: their references in ascending instance-identifier
// order without repeats. It is the scripting manager's "m_Scripts"; look-ups resolve each
// reference through the object table and the persistent manager, so a look-up may load script
// assets. Main thread.
#include <set>

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Objects/PPtr.h"

class MonoScript;

class MonoScriptManager
{
public:
    using Scripts = std::set<PPtr<MonoScript>>;

    // Adds the asset at its ordered place; an asset already listed is not added again.
    void RegisterRuntimeScript(MonoScript& script);
    // The first asset in the registry's order whose class name (without namespace) is name.
    MonoScript* FindRuntimeScript(const char* className);
    // The first asset bound to klass.
    MonoScript* FindRuntimeScript(MonoClass* klass);

    Scripts& GetRuntimeScripts() { return m_RuntimeScripts; }
    const Scripts& GetRuntimeScripts() const { return m_RuntimeScripts; }

private:
    Scripts m_RuntimeScripts;
};
