#pragma once
// Component queries of scripts: one search of a game object (and optionally its children or its
// parents) for components of a managed type, by engine type, script class or interface; the first
// match or all matches come back as managed wrappers. The kind of comparison is chosen once per
// call; engine types compare type-index ranges and ask the runtime nothing. A search that finds
// nothing allocates nothing. Main thread.
#include <cstdint>

#include "Runtime/Mono/MonoTypes.h"

class GameObject;

struct ScriptingGetComponentsArgs
{
    GameObject* gameObject = nullptr;
    // The System.Type searched for.
    MonoObject* type = nullptr;
    // A List<T> to fill in place of a new array, or null.
    MonoObject* resultList = nullptr;
    bool recursive = false;
    bool firstOnly = false;
    bool includeInactive = false;
    // 1: up through the parents; 0: down through the children.
    int32_t towardsParents = 0;
    // The returned array's element class is the searched class rather than Component.
    bool useSearchTypeAsArrayReturnType = false;
};

// First only: the wrapper of the first match or null. All: a managed array of the matches, or null
// when a result list was given (its items, count and version then hold the result). A null type
// raises an argument exception into the calling script, so call it only from an internal call.
MonoObject* ScriptingGetComponentsOfTypeFromGameObject(const ScriptingGetComponentsArgs& args);
// The single component of the type on that one game object (inactive or not), as a wrapper or null.
MonoObject* ScriptingGetComponentsOfTypeFromGameObjectFastPath(GameObject& gameObject, MonoObject* type);
