/*
 * Answers scripts' component queries by turning a System.Type into a class, picking one kind of
 * comparison and walking the game objects with it. A query resolves its type through the slot
 * cache, then runs a search template built for that kind and for first or all matches. Native
 * component pointers are gathered first and turned into managed wrappers only once the walk is
 * over. The cache slots and the registration state behind them are shared by all queries and have
 * no lock, so calls must stay on the main thread.
 */
#include "Runtime/Mono/ScriptingGetComponents.h"

#include <algorithm>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingList.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

// One table for all queries. A type maps to a single slot, and storing a type there replaces
// whatever the slot held before.
ScriptingTypeClassCache::Entry ScriptingTypeClassCache::g_Slots[ScriptingTypeClassCache::kSlots];

namespace
{
enum CompareKind
{
    kCompareNativeType = 0,
    kCompareScriptClass = 1,
    kCompareInterface = 2
};

struct CompareParameters
{
    // Read by the engine-type comparison only; the script-class and interface comparisons read
    // klass instead.
    RTTI::DerivedFromInfo nativeType{};
    MonoClass* klass = nullptr;
};

// The single match, or the growing list of matches.
struct ReturnValue
{
    // Set by first-only searches, which leave the list empty; searches for all matches fill the
    // list and leave this null.
    Tavlo::Component* first = nullptr;
    dynamic_array<Tavlo::Component*> all{kMemTempAlloc};

    void Add(Tavlo::Component* component)
    {
        // Ten at the first match, doubling after.
        if (all.capacity() == 0)
            all.reserve(10);
        all.push_back(component);
    }
};

const RTTI::DerivedFromInfo& MonoBehaviourRange()
{
    return TypeOf<MonoBehaviour>()->derivedFromInfo;
}

// The kind is a template argument, so the choice is made at compile time and the loop over
// components does not branch on it.
template<int kKind>
bool Matches(const GameObject::ComponentPair& pair, const CompareParameters& compare)
{
    if constexpr (kKind == kCompareNativeType)
        return RTTI::IsDerivedFrom(pair.typeIndex, compare.nativeType);
    else if constexpr (kKind == kCompareScriptClass)
    {
        // The cast below is valid only for components in the MonoBehaviour range, so this test has
        // to come first. It also drops other engine components without touching the object.
        if (!RTTI::IsDerivedFrom(pair.typeIndex, MonoBehaviourRange()))
            return false;
        // Null when the component has no script class bound; such a component matches no script
        // class.
        MonoClass* bound = static_cast<const MonoBehaviour*>(pair.GetComponentPtr())->GetClass();
        return bound != nullptr && (bound == compare.klass || scripting_class_has_parent(bound, compare.klass));
    }
    else
    {
        // An interface can be implemented by a script or by the managed wrapper class of an engine
        // type, so both sorts of component are given a class to test.
        MonoClass* own = nullptr;
        if (RTTI::IsDerivedFrom(pair.typeIndex, MonoBehaviourRange()))
            own = static_cast<const MonoBehaviour*>(pair.GetComponentPtr())->GetClass();
        else
            own = Scripting::ScriptingWrapperClassForNativeType(pair.GetComponentPtr()->GetType());
        return own != nullptr && (own == compare.klass || scripting_class_is_subclass_of(own, compare.klass));
    }
}

// The matches among one game object's own components; true once the first is found (first only).
template<bool kFirstOnly, int kKind>
bool SearchOwnComponents(const GameObject& gameObject, const CompareParameters& compare, ReturnValue& result)
{
    const GameObject::Container& components = gameObject.GetComponentContainer();
    if constexpr (kFirstOnly)
    {
        // The library's search is unrolled: the first-only query by engine type is mostly this loop.
        const auto found =
            std::find_if(components.begin(), components.end(),
                         [&compare](const GameObject::ComponentPair& pair) { return Matches<kKind>(pair, compare); });
        if (found == components.end())
            return false;
        result.first = const_cast<Tavlo::Component*>(found->GetComponentPtr());
        return true;
    }
    for (const GameObject::ComponentPair& pair : components)
    {
        if (!Matches<kKind>(pair, compare))
            continue;
        result.Add(const_cast<Tavlo::Component*>(pair.GetComponentPtr()));
    }
    // Collecting all matches reports false even when some were added. The recursive and upward
    // walks stop on true, so this is what makes them visit every remaining object.
    return false;
}

// Depth first, each object before its children and children in transform order: if A has children
// B and C, and B has child D, the matches come as A, B, D, C. Recursion goes as deep as the
// hierarchy.
template<bool kFirstOnly, int kKind>
bool SearchChildren(const GameObject& gameObject, bool includeInactive, const CompareParameters& compare,
                    ReturnValue& result)
{
    // The starting object of a downward search is not tested for activity; children need their own
    // active flag unless inactive ones are included.
    if (SearchOwnComponents<kFirstOnly, kKind>(gameObject, compare, result))
        return true;
    const Transform* transform = gameObject.QueryComponent<Transform>();
    if (transform == nullptr)
        return false;
    for (int i = 0; i < transform->GetChildrenCount(); ++i)
    {
        const GameObject* child = transform->GetChild(i).GetGameObjectPtr();
        // Skipping a child skips its whole subtree. The own flag is enough here because every
        // object between the start and this child has already passed the same test.
        if (child == nullptr || (!includeInactive && !child->IsSelfActive()))
            continue;
        if (SearchChildren<kFirstOnly, kKind>(*child, includeInactive, compare, result))
            return true;
    }
    return false;
}

// Goes from the object itself outwards, so a first-only search gives the match nearest to the
// start, and a list of all matches is ordered nearest first.
template<bool kFirstOnly, int kKind>
bool SearchParents(const GameObject& gameObject, bool includeInactive, const CompareParameters& compare,
                   ReturnValue& result)
{
    // Inactive objects on the way up are skipped, the walk goes on to the root.
    for (const GameObject* current = &gameObject; current != nullptr;)
    {
        if ((includeInactive || current->IsActive()) &&
            SearchOwnComponents<kFirstOnly, kKind>(*current, compare, result))
            return true;
        const Transform* transform = current->QueryComponent<Transform>();
        const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        // The walk ends at an object without a transform, at a root, or at a parent transform that
        // has no game object.
        current = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
    return false;
}

// Needs a non-null game object, which the caller has checked. Only the value 1 of towardsParents
// searches upwards; any other value goes down.
template<bool kFirstOnly, int kKind>
void Search(const ScriptingGetComponentsArgs& args, const CompareParameters& compare, ReturnValue& result)
{
    const GameObject& gameObject = *args.gameObject;
    if (!args.recursive)
    {
        // An inactive object yields nothing here unless inactive ones are included, whereas a
        // downward search always tests its starting object.
        if (args.includeInactive || gameObject.IsActive())
            SearchOwnComponents<kFirstOnly, kKind>(gameObject, compare, result);
    }
    else if (args.towardsParents == 1)
        SearchParents<kFirstOnly, kKind>(gameObject, args.includeInactive, compare, result);
    else
        SearchChildren<kFirstOnly, kKind>(gameObject, args.includeInactive, compare, result);
}

// Turns the run-time kind into a template argument. With first-only or all, that makes six
// separate searches.
template<bool kFirstOnly>
void SearchOfKind(int kind, const ScriptingGetComponentsArgs& args, const CompareParameters& compare,
                  ReturnValue& result)
{
    switch (kind)
    {
    case kCompareNativeType:
        Search<kFirstOnly, kCompareNativeType>(args, compare, result);
        break;
    case kCompareScriptClass:
        Search<kFirstOnly, kCompareScriptClass>(args, compare, result);
        break;
    default:
        Search<kFirstOnly, kCompareInterface>(args, compare, result);
        break;
    }
}

using ScriptingTypeClassCache::SystemTypeClass;
using TypeClassEntry = ScriptingTypeClassCache::Entry;
using ScriptingTypeClassCache::RuntimeTypeOf;
using ScriptingTypeClassCache::SlotOf;

// Run when the script classes change: the slots hold class pointers that must not outlive the
// classes they were looked up from.
void ForgetTypeClasses()
{
    for (TypeClassEntry& entry : ScriptingTypeClassCache::g_Slots)
        entry = TypeClassEntry{nullptr, nullptr, nullptr, SystemTypeClass()};
}

// A type without a class leaves everything empty. A class without engine type information keeps
// native null, which later selects the script-class or interface comparison.
SystemTypeClass LookUpSystemType(MonoObject* systemType)
{
    SystemTypeClass found;
    found.klass = scripting_class_from_systemtypeinstance(systemType);
    found.native = found.klass != nullptr ? scripting_class_get_tavloclassinformation(found.klass) : nullptr;
    if (found.native != nullptr)
        found.range = found.native->derivedFromInfo;
    return found;
}

// Fills the slot of a runtime type the cache did not hold, once the cache is known to be emptied
// on every change of the script classes; without that every query asks the runtime.
SystemTypeClass CacheSystemType(MonoObject* systemType, const MonoType* type, TypeClassEntry& entry)
{
    enum
    {
        kUnregistered,
        kCaching,
        kUncached
    };
    // Registration is tried once, on the first miss, and its outcome is kept. If it fails, no slot
    // is ever filled and each query looks its type up again.
    static int s_State = kUnregistered;
    if (s_State == kUnregistered)
        s_State = SetupModuleScriptingClasses(&ForgetTypeClasses, &ForgetTypeClasses) ? kCaching : kUncached;
    // Without a runtime type there is no key to store under. When caching, the empty result makes
    // the query answer null; otherwise the runtime is still asked.
    if (type == nullptr)
        return s_State == kCaching ? SystemTypeClass() : LookUpSystemType(systemType);
    const SystemTypeClass found = LookUpSystemType(systemType);
    if (s_State == kCaching)
        entry = ScriptingTypeClassCache::MakeEntry(systemType, type, found);
    return found;
}

SystemTypeClass ClassOfSystemType(MonoObject* systemType)
{
    if (const TypeClassEntry* entry = ScriptingTypeClassCache::Find(systemType))
        return entry->found;
    return CacheSystemType(systemType, RuntimeTypeOf(systemType), SlotOf(systemType));
}

inline Tavlo::Component* FirstOfRange(const GameObject& gameObject, const RTTI::DerivedFromInfo& range)
{
    return ScriptingFirstComponentOfRange(gameObject, range);
}

MonoObject* WrapperOf(Tavlo::Component* component)
{
    return ScriptingComponentWrapper(component);
}

// No matches still gives a result: an array of length zero, or a list finished with count 0. Null
// is returned whenever a list was passed, because the list itself carries the answer.
MonoObject* FillResult(const ScriptingGetComponentsArgs& args, MonoClass* searched, const ReturnValue& result)
{
    const int count = int(result.all.size());
    if (args.resultList != nullptr)
    {
        MonoArray* items = Scripting::PrepareListForFill(args.resultList, sizeof(MonoObject*), count);
        // Without storage to fill, the list is left unfinished rather than given a count that has
        // no items behind it.
        if (items == nullptr)
            return nullptr;
        for (int i = 0; i < count; ++i)
            Scripting::SetScriptingArrayObjectElementImpl(items, i, WrapperOf(result.all[size_t(i)]));
        Scripting::FinishListFill(args.resultList, count, true);
        return nullptr;
    }
    MonoClass* elementClass = args.useSearchTypeAsArrayReturnType ? searched : GetCoreScriptingClasses().component;
    MonoArray* array = scripting_array_new(elementClass, sizeof(MonoObject*), uint64_t(count));
    for (int i = 0; i < count; ++i)
        Scripting::SetScriptingArrayObjectElementImpl(array, i, WrapperOf(result.all[size_t(i)]));
    return reinterpret_cast<MonoObject*>(array);
}

MonoObject* GetComponentsOfClass(const ScriptingGetComponentsArgs& args, MonoClass* klass, const Tavlo::Type* native)
{
    CompareParameters compare;
    compare.klass = klass;
    // Engine type information decides first, so the runtime is asked whether the class is an
    // interface only for classes that have none.
    int kind = kCompareInterface;
    if (native != nullptr)
    {
        kind = kCompareNativeType;
        compare.nativeType = native->derivedFromInfo;
    }
    else if (!scripting_class_is_interface(klass))
        kind = kCompareScriptClass;

    ReturnValue result;
    if (args.firstOnly)
    {
        SearchOfKind<true>(kind, args, compare, result);
        return WrapperOf(result.first);
    }
    SearchOfKind<false>(kind, args, compare, result);
    return FillResult(args, klass, result);
}
} // namespace

MonoObject* ScriptingGetComponentsOfSystemType(const ScriptingGetComponentsArgs& args)
{
    // Raised before any local that needs destroying exists, since the exception unwinds past
    // native frames without running destructors.
    if (args.type == nullptr)
        Scripting::RaiseArgumentException("Type cannot be null.");
    const SystemTypeClass found = ClassOfSystemType(args.type);
    if (found.klass == nullptr || args.gameObject == nullptr)
        return nullptr;
    // Shortcut for one engine component on the object itself. It applies the same activity rule as
    // the general search but skips the choice of kind and the match list.
    if (found.native != nullptr && args.firstOnly && !args.recursive)
        return args.includeInactive || args.gameObject->IsActive()
                   ? WrapperOf(FirstOfRange(*args.gameObject, found.range))
                   : nullptr;
    return GetComponentsOfClass(args, found.klass, found.native);
}

// Reached after the inline cache lookup has failed. Resolving the type here also fills its slot
// while caching is on, so the next query for the same engine type can be answered inline.
MonoObject* ScriptingGetComponentOfUnrememberedType(GameObject& gameObject, MonoObject* type)
{
    const SystemTypeClass found = type != nullptr ? ClassOfSystemType(type) : SystemTypeClass();
    // Activity is not tested, in line with includeInactive being set for the general search below.
    // A null type has no native part either and goes on to that search, which raises the argument
    // exception.
    if (found.native != nullptr)
        return WrapperOf(FirstOfRange(gameObject, found.range));
    ScriptingGetComponentsArgs args;
    args.gameObject = &gameObject;
    args.type = type;
    args.firstOnly = true;
    args.includeInactive = true;
    args.useSearchTypeAsArrayReturnType = true;
    return ScriptingGetComponentsOfTypeFromGameObject(args);
}
