#pragma once
// Component queries of scripts: one search of a game object (and optionally its children or its
// parents) for components of a managed type, by engine type, script class or interface; the first
// match or all matches come back as managed wrappers. The kind of comparison is chosen once per
// call; engine types compare type-index ranges and ask the runtime nothing. A search that finds
// nothing allocates nothing. Main thread.
#include <algorithm>
#include <cstdint>

#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingTypeClassCache.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObject.h"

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

// The first component whose type lies in the range: what QueryComponentByType gives for the range's
// type, without reading the type again. The library's search is unrolled. A range of one type (a
// type nothing derives from) is matched by its index alone: one compare a component in place of a
// subtraction and a compare. Always inlined, so that the internal calls do not call it through the
// library's symbol table.
inline __attribute__((always_inline)) Tavlo::Component*
ScriptingFirstComponentOfRange(const GameObject& gameObject, const RTTI::DerivedFromInfo& range)
{
    const GameObject::Container& components = gameObject.GetComponentContainer();
    const uint32_t first = range.typeIndex;
    const auto found =
        range.descendantCount == 1
            ? std::find_if(components.begin(), components.end(),
                           [first](const GameObject::ComponentPair& pair) { return pair.typeIndex == first; })
            : std::find_if(components.begin(), components.end(),
                           [&range](const GameObject::ComponentPair& pair)
                           { return RTTI::IsDerivedFrom(pair.typeIndex, range); });
    return found != components.end() ? const_cast<Tavlo::Component*>(found->GetComponentPtr()) : nullptr;
}

// ScriptingWrapperFor's answer; a component that has its wrapper already (nearly every one a script
// has seen) is answered without the call.
inline MonoObject* ScriptingComponentWrapper(Tavlo::Component* component)
{
    if (component == nullptr)
        return nullptr;
    if (MonoObject* cached = component->GetCachedScriptingObject())
        return cached;
    return Scripting::ScriptingWrapperFor(component);
}

// Every query but the common one below.
MonoObject* ScriptingGetComponentsOfSystemType(const ScriptingGetComponentsArgs& args);

// First only: the wrapper of the first match or null. All: a managed array of the matches, or null
// when a result list was given (its items, count and version then hold the result). A null type
// raises an argument exception into the calling script, so call it only from an internal call.
// The common query, one component of a remembered engine type on the object itself whether it is
// active or not, is answered here in the caller, without a call into the search: the same first
// match as the search gives.
inline __attribute__((always_inline)) MonoObject*
ScriptingGetComponentsOfTypeFromGameObject(const ScriptingGetComponentsArgs& args)
{
    if (args.type != nullptr && args.gameObject != nullptr && args.firstOnly && !args.recursive && args.includeInactive)
    {
        if (const RTTI::DerivedFromInfo* range = ScriptingTypeClassCache::FindEngineRange(args.type))
            return ScriptingComponentWrapper(ScriptingFirstComponentOfRange(*args.gameObject, *range));
    }
    // A copy made on the way to the search: the caller's own arguments are then never taken by
    // address, so the compiler keeps them in registers and stores nothing on the inline path.
    ScriptingGetComponentsArgs copy;
    copy.gameObject = args.gameObject;
    copy.type = args.type;
    copy.resultList = args.resultList;
    copy.recursive = args.recursive;
    copy.firstOnly = args.firstOnly;
    copy.includeInactive = args.includeInactive;
    copy.towardsParents = args.towardsParents;
    copy.useSearchTypeAsArrayReturnType = args.useSearchTypeAsArrayReturnType;
    return ScriptingGetComponentsOfSystemType(copy);
}
// The fast path's answer for a type the cache does not hold (or a script class or interface).
MonoObject* ScriptingGetComponentOfUnrememberedType(GameObject& gameObject, MonoObject* type);

// The single component of the type on that one game object (inactive or not), as a wrapper or null.
inline MonoObject* ScriptingGetComponentsOfTypeFromGameObjectFastPath(GameObject& gameObject, MonoObject* type)
{
    if (type != nullptr)
        if (const RTTI::DerivedFromInfo* range = ScriptingTypeClassCache::FindEngineRange(type))
            return ScriptingComponentWrapper(ScriptingFirstComponentOfRange(gameObject, *range));
    return ScriptingGetComponentOfUnrememberedType(gameObject, type);
}
