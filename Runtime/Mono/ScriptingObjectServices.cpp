/*
 * Carries out what scripts ask of engine objects: destroying, unloading, creating scriptable
 * objects and finding objects or components. Script callbacks can run in the middle of a
 * destruction, so that path keeps instance IDs and looks objects up again instead of holding
 * pointers. The creating functions produce a native MonoBehaviour, bind it to a class or script,
 * and then apply the defaults where wanted. The searches work with engine types and, for script
 * classes, with the class of the managed instance.
 */
#include "Runtime/Mono/ScriptingObjectServices.h"

#include <cstring>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/EnumTraits.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoLibrary.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptManager.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// One bit of the hide flags, tested as a mask; the other flags play no part in the selection.
constexpr int kHideFromScripts = 4;

// OnDisable runs script code that may change the component list: the behaviours are those of now.
void DisableBehavioursOf(GameObject& gameObject)
{
    // IDs are collected before anything is disabled: once the first OnDisable has run, a pointer
    // could dangle and an index could have shifted.
    dynamic_array<int> behaviours(kMemTempAlloc);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (const Behaviour* behaviour = dynamic_pptr_cast<Behaviour>(gameObject.GetComponentPtrAtIndex(i)))
            behaviours.push_back(behaviour->GetInstanceID());
    // A behaviour destroyed by an earlier OnDisable no longer resolves and is skipped; one added
    // meanwhile is not in the list and is left as it is.
    for (int behaviourID : behaviours)
        if (Behaviour* behaviour = dynamic_pptr_cast<Behaviour>(Object::IDToPointer(behaviourID)))
            behaviour->SetEnabled(false);
}

// Gives only the native half: the caller still has to bind it with SetClass or SetScript before it
// asks for the instance.
MonoBehaviour* NewScriptableObjectBehaviour()
{
    return static_cast<MonoBehaviour*>(
        Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, kCreateObjectDefault));
}

bool IsClassOrDerived(MonoClass* klass, MonoClass* base)
{
    return klass != nullptr && (klass == base || scripting_class_has_parent(klass, base));
}

// The tests run from the widest mode to the narrowest. Take a component, not hidden, on an
// inactive game object: kFindAnything and kFindAssets select it, while kFindSceneObjects goes on
// to its owner and rejects it.
bool SelectedByMode(Object& object, Scripting::FindMode mode)
{
    if (mode == Scripting::kFindAnything)
        return true;
    if ((object.GetHideFlags() & kHideFromScripts) != 0)
        return false;
    if (mode == Scripting::kFindAssets)
        return true;
    // Only kFindSceneObjects gets this far; persistent objects are the assets it leaves out.
    if (object.IsPersistent())
        return false;
    if (const GameObject* gameObject = dynamic_pptr_cast<GameObject>(&object))
        return gameObject->IsActive();
    if (const Tavlo::Component* component = dynamic_pptr_cast<Tavlo::Component>(&object))
    {
        // A scriptable object is a MonoBehaviour and so passes the component cast. It is accepted
        // here because the owner test below would reject one that has no game object.
        const MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(&object);
        if (behaviour != nullptr && behaviour->GetScriptType() == 1)
            return true;
        const GameObject* owner = component->GetGameObjectPtr();
        return owner != nullptr && owner->IsActive();
    }
    // Neither a game object nor a component: there is no active state to ask for, so not being
    // persistent is enough.
    return true;
}
} // namespace

void Scripting::DestroyObjectFromScripting(Object* object, float delay)
{
    // This comes before the null check, so outside play mode even a null object logs the error.
    if (!IsWorldPlaying())
    {
        ErrorString("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you "
                    "really want to destroy something in edit mode. Since this will destroy objects permanently.");
        return;
    }
    if (object == nullptr || !IsObjectAvailable(object->GetInstanceID()))
        return;
    // The ID outlives the pointer, so the lookups after script code has run go through it.
    const int instanceID = object->GetInstanceID();
    // With a delay of 2 the behaviours keep running in the meantime. With 0 or less they are
    // disabled here, but the object itself still goes through DestroyObjectDelayed.
    if (delay <= 0.0f)
    {
        // What would run until the destruction stops now: one level of children, not deeper.
        if (Behaviour* behaviour = dynamic_pptr_cast<Behaviour>(object))
            behaviour->SetEnabled(false);
        else if (GameObject* gameObject = dynamic_pptr_cast<GameObject>(object))
        {
            DisableBehavioursOf(*gameObject);
            // An OnDisable may have destroyed this very game object, so the pointer is fetched
            // anew before its transform is read.
            gameObject = dynamic_pptr_cast<GameObject>(Object::IDToPointer(instanceID));
            const Transform* transform = gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
            if (transform != nullptr)
            {
                dynamic_array<int> children(kMemTempAlloc);
                for (int i = 0; i < transform->GetChildrenCount(); ++i)
                    if (const GameObject* child = transform->GetChild(i).GetGameObjectPtr())
                        children.push_back(child->GetInstanceID());
                // A disabled behaviour's OnDisable may change the hierarchy; the children are those of now.
                for (int childID : children)
                    if (GameObject* child = dynamic_pptr_cast<GameObject>(Object::IDToPointer(childID)))
                        DisableBehavioursOf(*child);
            }
        }
    }
    // A script's OnDisable may have destroyed the object already.
    object = Object::IDToPointer(instanceID);
    if (object != nullptr)
        DestroyObjectDelayed(object, delay);
}

void Scripting::DestroyObjectFromScriptingImmediate(Object* object, bool)
{
    DestroyObjectHighLevel(object, false);
}

void Scripting::UnloadAssetFromScripting(Object* object)
{
    if (object == nullptr)
        return;
    if (!object->IsPersistent())
    {
        ErrorStringObject("UnloadAsset can only be used on assets;", object->GetInstanceID());
        return;
    }
    const MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(object);
    // Looked up by name at run time; when no such type is registered, the bundle test below is
    // skipped.
    const Tavlo::Type* assetBundle = Tavlo::Type::FindTypeByName("AssetBundle");
    // A scriptable object asset is a component by native type. Without this exception it would be
    // refused although it is an individual asset.
    const bool component = dynamic_pptr_cast<Tavlo::Component>(object) != nullptr &&
                           (behaviour == nullptr || !behaviour->IsScriptableObject());
    if (dynamic_pptr_cast<GameObject>(object) != nullptr || component ||
        (assetBundle != nullptr && object->GetType()->IsDerivedFrom(assetBundle)))
    {
        ErrorStringObject("UnloadAsset may only be used on individual assets and can not be used on GameObject's / "
                          "Components or AssetBundles",
                          object->GetInstanceID());
        return;
    }
    UnloadObject(object);
}

MonoObject* Scripting::CreateScriptableObjectWithType(MonoObject* systemType, bool applyDefaults)
{
    MonoClass* klass = systemType != nullptr ? scripting_class_from_systemtypeinstance(systemType) : nullptr;
    if (klass == nullptr)
        return nullptr;
    MonoBehaviour* behaviour = NewScriptableObjectBehaviour();
    // Null means there is no managed object to adopt; CreateEngineScriptableObject passes the one
    // it was given instead.
    behaviour->SetClass(klass, nullptr);
    if (applyDefaults)
        ResetAndApplyDefaultReferencesOnNewMonoBehaviour(*behaviour, true);
    return behaviour->GetInstance();
}

MonoObject* Scripting::CreateScriptableObject(const char* className)
{
    MonoScript* script = GetScriptingManager().GetScriptManager().FindRuntimeScript(className);
    if (script == nullptr)
    {
        ErrorString(
            Format("Instance of %s couldn't be created because there is no script with that name.", className).c_str());
        return nullptr;
    }
    // Script type 1 is the scriptable object. The checks go from a missing script to a wrong base
    // class to a script without a class, so the message names the first obstacle.
    if (script->GetScriptType() != 1)
    {
        ErrorString(Format("Instance of %s couldn't be created. The the script class needs to derive from "
                           "ScriptableObject.",
                           className)
                        .c_str());
        return nullptr;
    }
    if (script->GetClass() == nullptr)
    {
        ErrorString(
            Format("Instance of %s couldn't be created. All script needs to successfully compile first!", className)
                .c_str());
        return nullptr;
    }
    // Production waits until all three checks have passed, so a refusal leaves no half-made object
    // behind.
    MonoBehaviour* behaviour = NewScriptableObjectBehaviour();
    behaviour->SetScript(PPtr<MonoScript>(script));
    ResetAndApplyDefaultReferencesOnNewMonoBehaviour(*behaviour, true);
    return behaviour->GetInstance();
}

void Scripting::CreateEngineScriptableObject(MonoObject* managed)
{
    // A nonzero ID means the managed object already has a native counterpart; binding it again
    // would give it a second one.
    if (managed == nullptr || GetInstanceIDFor(managed) != 0)
        return;
    MonoClass* klass = scripting_object_get_class(managed);
    const char* nameSpace = scripting_class_get_namespace(klass);
    const char* name = scripting_class_get_name(klass);
    // Namespace "Game" and class "Settings" give "Game.Settings must be instantiated ... instead
    // of new Settings."; an empty namespace drops the dot as well.
    WarningString(Format("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new "
                         "%s.",
                         nameSpace, *nameSpace != '\0' ? "." : "", name, name)
                      .c_str());
    MonoBehaviour* behaviour = NewScriptableObjectBehaviour();
    behaviour->SetClass(klass, managed);
    ResetAndApplyDefaultReferencesOnNewMonoBehaviour(*behaviour, true);
}

MonoObject* Scripting::GetScriptingWrapperOfComponentOfGameObject(GameObject& gameObject, const char* name)
{
    const Tavlo::Type* type = Tavlo::Type::FindTypeByName(name);
    // An engine component type decides alone: when the game object has none of it, the answer is
    // null and no script class of that name is tried.
    if (type != nullptr && type->IsDerivedFrom<Tavlo::Component>())
    {
        Tavlo::Component* component = gameObject.QueryComponentByType(type);
        return component != nullptr ? ScriptingWrapperFor(component) : nullptr;
    }

    MonoClass* klass = nullptr;
    // The script may be found and still have no class; klass then stays null and the search by
    // full name below gets its turn.
    if (MonoScript* script = GetScriptingManager().GetScriptManager().FindRuntimeScript(name))
        klass = script->GetClass();
    if (klass == nullptr && *name != '\0')
    {
        // A namespace-qualified name is matched against the bound classes; the last such one decides.
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            const MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(gameObject.GetComponentPtrAtIndex(i));
            if (behaviour != nullptr && behaviour->GetClass() != nullptr && behaviour->GetScriptFullClassName() == name)
                klass = behaviour->GetClass();
        }
    }
    if (klass == nullptr)
        return nullptr;
    // Component order decides among several matches, and derived classes count: asking for a base
    // class returns the first component whose class is that base or inherits from it. Behaviours
    // without a managed instance are passed over.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const MonoBehaviour* behaviour = dynamic_pptr_cast<MonoBehaviour>(gameObject.GetComponentPtrAtIndex(i));
        MonoObject* instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
        if (instance != nullptr && IsClassOrDerived(scripting_object_get_class(instance), klass))
            return instance;
    }
    return nullptr;
}

MonoArray* Scripting::FindObjectsOfType(MonoObject* systemType, FindMode mode)
{
    MonoClass* klass = systemType != nullptr ? scripting_class_from_systemtypeinstance(systemType) : nullptr;
    if (klass == nullptr)
    {
        ErrorString("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    // The native search needs an engine type, so a managed class that maps to none cannot be
    // searched for.
    const Tavlo::Type* type = GetTypeFromScriptingClass(klass);
    if (type == nullptr)
    {
        ErrorString(Format("FindAllObjectsOfType: The type has to be derived from TavloEngine.Object. Type is %s.",
                           scripting_class_get_name(klass))
                        .c_str());
        return nullptr;
    }
    dynamic_array<Object*> objects(kMemTempAlloc);
    Object::FindObjectsOfType(type, objects);

    // 249 wrappers fit on the stack; more go to temporary memory.
    const size_t kOnStack = 249;
    MonoObject* onStack[kOnStack];
    dynamic_array<MonoObject*> onHeap(kMemTempAlloc);
    MonoObject** wrappers = onStack;
    // The size is that of the unfiltered result, so count can never pass the end of either buffer.
    // 249 objects still use the stack, 250 go to the heap, even if the mode then rejects most of
    // them.
    if (objects.size() > kOnStack)
    {
        onHeap.resize_uninitialized(objects.size());
        wrappers = onHeap.data();
    }
    int count = 0;
    for (Object* object : objects)
    {
        // The mode is tested first, so no wrapper is asked for on behalf of an object that is left
        // out anyway.
        if (!SelectedByMode(*object, mode))
            continue;
        MonoObject* wrapper = ScriptingWrapperFor(object);
        // The engine type can be wider than the class asked for, as with script classes that share
        // MonoBehaviour, so the wrapper's own class has the last word.
        if (wrapper != nullptr && IsClassOrDerived(scripting_object_get_class(wrapper), klass))
            wrappers[count++] = wrapper;
    }
    // With nothing selected, count is 0 and the result is an array request for no elements, unlike
    // the null returned for a bad type.
    return CreateScriptingArrayFromScriptingObjects(wrappers, count, klass);
}

namespace
{
// A string array of count entries; a null text stays a null entry.
MonoArray* NewStringArray(const char* const* texts, uint64_t count)
{
    MonoArray* array = scripting_array_new(mono_get_string_class(), sizeof(MonoString*), count);
    // A null table leaves the whole array at its initial nulls: count 3 without texts gives three
    // null entries, not an empty array.
    for (uint64_t i = 0; texts != nullptr && i < count; ++i)
        if (texts[i] != nullptr)
            Scripting::SetScriptingArrayStringElementImpl(array, int(i), MonoStringNew(texts[i]));
    return array;
}
} // namespace

MonoObject* Scripting::CreateEnumInfoFromNativeEnum(const EnumTraits::ReflectionInfo& info)
{
    const ScriptingMethodMono& create = GetCoreScriptingClasses().enumInfo_CreateEnumInfoFromNativeEnum;
    if (create.method == nullptr)
        return nullptr;
    MonoArray* names = NewStringArray(info.names, info.count);
    // Without a value table the length is 0 while names and annotations keep info.count, so the
    // managed side can see different lengths.
    const uint64_t valueCount = info.values != nullptr ? info.count : 0;
    MonoArray* values = scripting_array_new(mono_get_int32_class(), sizeof(int32_t), valueCount);
    // Int32 elements hold no references, so a raw copy is enough. An empty array has no element 0
    // to take the address of, hence the test.
    if (valueCount != 0)
        memcpy(scripting_array_element_ptr(values, 0, sizeof(int32_t)), info.values, valueCount * sizeof(int32_t));
    MonoArray* annotations = NewStringArray(info.annotations, info.count);

    ScriptingInvocation invocation(create);
    // The arguments go in by position: names, values, annotations, then the flags marker must
    // match the parameter order of the managed method.
    invocation.AddArray(names);
    invocation.AddArray(values);
    invocation.AddArray(annotations);
    invocation.AddBoolean(info.isFlags);
    MonoObject* exception = nullptr;
    return invocation.Invoke(&exception);
}
