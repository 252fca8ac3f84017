// Internal calls of TavloEngine.GameObject: creation and primitives, component queries and adding
// components, layer, activity, static flags and tags, finding by tag or path, scripts' messages and
// the scene that holds it.
#include <string>
#include <vector>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Bindings/GameObjectBindingSupport.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingGetComponents.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingMessages.h"
#include "Runtime/Mono/ScriptingObjectServices.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TransformPath.h"
#include "Runtime/Player/TavloScene.h"

namespace
{
// Raising unwinds past the calling frame, so nothing that needs destroying is made before a check.
GameObject& Self(MonoObject* self)
{
    // The test after the cast is the single gate for most calls below: past it the reference is
    // valid, so callers use the result without a null check of their own.
    GameObject* gameObject = dynamic_pptr_cast<GameObject>(Scripting::GetCachedPtrFromWrapperInCall(self));
    if (gameObject == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *gameObject;
}

// Valid kinds run from 0 to 5; raise this together with the kinds that CreatePrimitive can build.
constexpr int kPrimitiveKinds = 6;

MonoObject* GameObject_CUSTOM_CreatePrimitive(int type)
{
    // Both ends are tested because the number comes straight from managed code: -1 and 6 give
    // null, while 5 is still passed on.
    if (type < 0 || type >= kPrimitiveKinds)
        return nullptr;
    return Scripting::ScriptingWrapperFor(CreatePrimitive(type));
}

// Looks for the first match and accepts inactive objects too. The recursion flag is not touched,
// so the search range is whatever the argument struct starts with.
MonoObject* GameObject_CUSTOM_GetComponent(MonoObject* self, MonoObject* type)
{
    ScriptingGetComponentsArgs args;
    args.gameObject = &Self(self);
    args.type = type;
    args.firstOnly = true;
    args.includeInactive = true;
    args.useSearchTypeAsArrayReturnType = true;
    return ScriptingGetComponentsOfTypeFromGameObject(args);
}

void GameObject_CUSTOM_GetComponentFastPath(MonoObject* self, MonoObject* type, void* address)
{
    // Self is not used here because it would raise at once. The null has to reach
    // WriteFastPathResult, which clears the caller's slot before it raises.
    GameObject* gameObject = dynamic_pptr_cast<GameObject>(Scripting::GetCachedPtrFromWrapperInCall(self));
    WriteFastPathResult(gameObject, self, type, address);
}

MonoObject* GameObject_CUSTOM_GetComponentByName(MonoObject* self, MonoString* name)
{
    // The reference has to be taken before the string is built. In the other order, a raise for a
    // dead self would leave the text's memory unreleased.
    GameObject& gameObject = Self(self);
    const std::string text = MonoStringToCpp(name);
    return Scripting::GetScriptingWrapperOfComponentOfGameObject(gameObject, text.c_str());
}

// The same query as GetComponent with recursion switched on. The caller decides whether inactive
// objects count, whereas GetComponent includes them without asking.
MonoObject* GameObject_CUSTOM_GetComponentInChildren(MonoObject* self, MonoObject* type, bool includeInactive)
{
    ScriptingGetComponentsArgs args;
    args.gameObject = &Self(self);
    args.type = type;
    args.recursive = true;
    args.firstOnly = true;
    args.includeInactive = includeInactive;
    args.useSearchTypeAsArrayReturnType = true;
    return ScriptingGetComponentsOfTypeFromGameObject(args);
}

MonoObject* GameObject_CUSTOM_GetComponentInParent(MonoObject* self, MonoObject* type)
{
    ScriptingGetComponentsArgs args;
    args.gameObject = &Self(self);
    args.type = type;
    args.recursive = true;
    args.firstOnly = true;
    // This turns the recursion upwards; without it the query would be set up like the one for
    // children. includeInactive is not set here and keeps the struct's own default.
    args.towardsParents = 1;
    args.useSearchTypeAsArrayReturnType = true;
    return ScriptingGetComponentsOfTypeFromGameObject(args);
}

// The general form: the caller picks nearly all the options the calls above fix for themselves.
// firstOnly is left at its default, and a result list, if given, is handed to the query along with
// the rest.
MonoObject* GameObject_CUSTOM_GetComponentsInternal(MonoObject* self, MonoObject* type,
                                                    bool useSearchTypeAsArrayReturnType, bool recursive,
                                                    bool includeInactive, bool reverse, MonoObject* resultList)
{
    ScriptingGetComponentsArgs args;
    args.gameObject = &Self(self);
    args.type = type;
    args.resultList = resultList;
    args.recursive = recursive;
    args.includeInactive = includeInactive;
    // reverse is the managed name for searching towards the parents: true gives 1, the same value
    // GetComponentInParent sets.
    args.towardsParents = reverse ? 1 : 0;
    args.useSearchTypeAsArrayReturnType = useSearchTypeAsArrayReturnType;
    return ScriptingGetComponentsOfTypeFromGameObject(args);
}

MonoObject* GameObject_CUSTOM_AddComponentInternal(MonoObject* self, MonoString* className)
{
    GameObject& gameObject = Self(self);
    const std::string name = MonoStringToCpp(className);
    return MonoAddComponent(gameObject, name.c_str());
}

MonoObject* GameObject_CUSTOM_Internal_AddComponentWithType(MonoObject* self, MonoObject* componentType)
{
    // No native string is needed when the component is named by a type object, so self can be
    // resolved inside the call. The variant above has to keep the two steps apart.
    return MonoAddComponentWithType(Self(self), componentType);
}

MonoObject* GameObject_Get_Custom_PropTransform(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(Self(self).QueryComponentTransform());
}

int GameObject_Get_Custom_PropLayer(MonoObject* self)
{
    return int(Self(self).GetLayer());
}

void GameObject_Set_Custom_PropLayer(MonoObject* self, int value)
{
    Self(self).SetLayer(value);
}

// Serves two managed names, get_active and get_activeInHierarchy, so a change here alters both.
// The object's own flag is read by the activeSelf getter below.
bool GameObject_Get_Custom_PropActive(MonoObject* self)
{
    return Self(self).IsActive();
}

void GameObject_Set_Custom_PropActive(MonoObject* self, bool value)
{
    // Writes the object's own flag, while the matching getter asks IsActive. A value set here
    // therefore need not read back the same through get_active; get_activeSelf is its direct
    // counterpart. The table also registers this function as SetActive.
    Self(self).SetSelfActive(value);
}

bool GameObject_Get_Custom_PropActiveSelf(MonoObject* self)
{
    return Self(self).IsSelfActive();
}

void GameObject_CUSTOM_SetActiveRecursively(MonoObject* self, bool state)
{
    Self(self).SetActiveRecursivelyDeprecated(state);
}

bool GameObject_Get_Custom_PropIsStatic(MonoObject* self)
{
    return Self(self).GetIsStaticDeprecated();
}

void GameObject_Set_Custom_PropIsStatic(MonoObject* self, bool value)
{
    Self(self).SetIsStaticDeprecated(value);
}

bool GameObject_Get_Custom_PropIsStaticBatchable(MonoObject* self)
{
    return Self(self).IsStaticBatchable();
}

MonoString* GameObject_Get_Custom_PropTag(MonoObject* self)
{
    // Binds a reference to the tag manager's string and makes no copy, so there is nothing to
    // destroy when the raise below leaves the frame.
    const core::string& name = GetTagManager().TagToString(Self(self).GetTag());
    // An empty name is how a number without a tag shows itself; it becomes an exception rather
    // than an empty managed string.
    if (name.empty())
        Scripting::RaiseMonoException("GameObject has undefined tag!");
    return MonoStringNew(name.c_str());
}

void GameObject_Set_Custom_PropTag(MonoObject* self, MonoString* value)
{
    // An unknown name is logged on this path and the old tag stays. CompareTag and the two
    // searches below go through ExtractTagThrowing instead, so the same wrong name behaves
    // differently there.
    SetTagOrLog(self, value);
}

bool GameObject_CUSTOM_CompareTag(MonoObject* self, MonoString* tag)
{
    // The name is checked first, also for a destroyed game object.
    ICallString name(tag);
    const int number = ExtractTagThrowing(name);
    // The tag number is cast to int to match the extracted one, which keeps signed and unsigned
    // values out of the same comparison.
    return int(Self(self).GetTag()) == number;
}

MonoObject* GameObject_CUSTOM_FindGameObjectWithTag(MonoString* tag)
{
    ICallString name(tag);
    const int number = ExtractTagThrowing(name);
    return Scripting::ScriptingWrapperFor(FindGameObjectWithTag(unsigned(number)));
}

MonoArray* GameObject_CUSTOM_FindGameObjectsWithTag(MonoString* tag)
{
    ICallString name(tag);
    // The tag is extracted before the vectors exist. If this raises, no vector is left behind with
    // memory that its destructor would have freed.
    const int number = ExtractTagThrowing(name);
    std::vector<GameObject*> found;
    FindGameObjectsWithTag(unsigned(number), found);
    std::vector<MonoObject*> wrappers;
    // There is exactly one wrapper for each object found, in the same order, so one allocation is
    // enough.
    wrappers.reserve(found.size());
    for (GameObject* gameObject : found)
        wrappers.push_back(Scripting::ScriptingWrapperFor(gameObject));
    // When nothing carries the tag, the count is 0 and the call still asks for an array with
    // GameObject as its element type. Managed code thus gets its answer in one form, whether or
    // not there were matches.
    return Scripting::CreateScriptingArrayFromScriptingObjects(wrappers.data(), int(wrappers.size()),
                                                               Scripting::TypeToScriptingType(TypeOf<GameObject>()));
}

void GameObject_CUSTOM_SendMessageUpwards(MonoObject* self, MonoString* methodName, MonoObject* value, int)
{
    GameObject& gameObject = Self(self);
    const std::string name = MonoStringToCpp(methodName);
    // name must outlive this call, because the pointer from c_str() is valid just as long as the
    // string. The same holds for the two message calls that follow.
    Scripting::SendScriptingMessageUpwards(gameObject, name.c_str(), value);
}

void GameObject_CUSTOM_SendMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int)
{
    GameObject& gameObject = Self(self);
    const std::string name = MonoStringToCpp(methodName);
    Scripting::SendScriptingMessage(gameObject, name.c_str(), value);
}

void GameObject_CUSTOM_BroadcastMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int)
{
    GameObject& gameObject = Self(self);
    const std::string name = MonoStringToCpp(methodName);
    Scripting::BroadcastScriptingMessage(gameObject, name.c_str(), value);
}

// Keeps a null name apart from an empty one: null is passed on as a null pointer, while "" arrives
// as a pointer to an empty text. Being a separate function, it also destroys its string before the
// caller connects the wrapper.
GameObject* CreateNamed(MonoString* name)
{
    if (name == nullptr)
        return MonoCreateGameObject(nullptr);
    const std::string text = MonoStringToCpp(name);
    return MonoCreateGameObject(text.c_str());
}

void GameObject_CUSTOM_Internal_CreateGameObject(MonoObject* self, MonoString* name)
{
    // Here self is a wrapper that has no native object yet, so it must not go through Self, which
    // would raise. The new object is created first and then tied to the wrapper that managed code
    // already holds.
    Scripting::ConnectScriptingWrapperToObject(self, CreateNamed(name));
}

// A function of its own so that the path string is gone before Find goes on to make a wrapper.
Transform* FindByPath(MonoString* name)
{
    const std::string path = MonoStringToCpp(name);
    return FindActiveTransformWithPath(path.c_str());
}

MonoObject* GameObject_CUSTOM_Find(MonoString* name)
{
    Transform* found = FindByPath(name);
    // The search yields a transform, but managed code asked for the game object, so one step leads
    // from one to the other. No match is a plain null, not an exception.
    return found != nullptr ? Scripting::ScriptingWrapperFor(found->GetGameObjectPtr()) : nullptr;
}

void GameObject_CUSTOM_INTERNAL_get_scene(MonoObject* self, int* scene)
{
    // Self can raise here before anything is written, and the caller's value is then left as it
    // was. The scene is reached through the transform, and if either is missing the handle written
    // is 0.
    const Transform* transform = Self(self).QueryComponentTransform();
    const TavloScene* holder = transform != nullptr ? transform->GetScene() : nullptr;
    *scene = holder != nullptr ? holder->GetHandle() : 0;
}

// Two parallel arrays, each closed by a null entry, registered in this order.
const char* const kGameObjectNames[] = {
    "TavloEngine.GameObject::CreatePrimitive",
    "TavloEngine.GameObject::GetComponent",
    "TavloEngine.GameObject::GetComponentFastPath",
    "TavloEngine.GameObject::GetComponentByName",
    "TavloEngine.GameObject::GetComponentInChildren",
    "TavloEngine.GameObject::GetComponentInParent",
    "TavloEngine.GameObject::GetComponentsInternal",
    "TavloEngine.GameObject::AddComponentInternal",
    "TavloEngine.GameObject::Internal_AddComponentWithType",
    "TavloEngine.GameObject::get_transform",
    "TavloEngine.GameObject::get_layer",
    "TavloEngine.GameObject::set_layer",
    "TavloEngine.GameObject::get_active",
    "TavloEngine.GameObject::set_active",
    "TavloEngine.GameObject::get_activeSelf",
    "TavloEngine.GameObject::get_activeInHierarchy",
    "TavloEngine.GameObject::SetActive",
    "TavloEngine.GameObject::SetActiveRecursively",
    "TavloEngine.GameObject::get_isStatic",
    "TavloEngine.GameObject::set_isStatic",
    "TavloEngine.GameObject::get_isStaticBatchable",
    "TavloEngine.GameObject::get_tag",
    "TavloEngine.GameObject::set_tag",
    "TavloEngine.GameObject::CompareTag",
    "TavloEngine.GameObject::FindGameObjectWithTag",
    "TavloEngine.GameObject::FindGameObjectsWithTag",
    "TavloEngine.GameObject::SendMessageUpwards",
    "TavloEngine.GameObject::SendMessage",
    "TavloEngine.GameObject::BroadcastMessage",
    "TavloEngine.GameObject::Internal_CreateGameObject",
    "TavloEngine.GameObject::Find",
    "TavloEngine.GameObject::INTERNAL_get_scene",
    nullptr,
};
// Rows pair with the names above by position. The getter and setter for PropActive each stand here
// twice, under get_active and get_activeInHierarchy and under set_active and SetActive, so the 32
// names lead to 30 different functions. The casts drop the signatures, so a changed parameter list
// has to be matched in the managed declaration by hand.
const void* const kGameObjectFunctions[] = {
    reinterpret_cast<const void*>(&GameObject_CUSTOM_CreatePrimitive),
    reinterpret_cast<const void*>(&GameObject_CUSTOM_GetComponent),
    reinterpret_cast<const void*>(&GameObject_CUSTOM_GetComponentFastPath),
    reinterpret_cast<const void*>(&GameObject_CUSTOM_GetComponentByName),
    reinterpret_cast<const void*>(&GameObject_CUSTOM_GetComponentInChildren),
    reinterpret_cast<const void*>(&GameObject_CUSTOM_GetComponentInParent),
    reinterpret_cast<const void*>(&GameObject_CUSTOM_GetComponentsInternal),
    reinterpret_cast<const void*>(&GameObject_CUSTOM_AddComponentInternal),
    reinterpret_cast<const void*>(&GameObject_CUSTOM_Internal_AddComponentWithType),
    reinterpret_cast<const void*>(&GameObject_Get_Custom_PropTransform),
    reinterpret_cast<const void*>(&GameObject_Get_Custom_PropLayer),
    reinterpret_cast<const void*>(&GameObject_Set_Custom_PropLayer),
    reinterpret_cast<const void*>(&GameObject_Get_Custom_PropActive),
    reinterpret_cast<const void*>(&GameObject_Set_Custom_PropActive),
    reinterpret_cast<const void*>(&GameObject_Get_Custom_PropActiveSelf),
    reinterpret_cast<const void*>(&GameObject_Get_Custom_PropActive),
    reinterpret_cast<const void*>(&GameObject_Set_Custom_PropActive),
    reinterpret_cast<const void*>(&GameObject_CUSTOM_SetActiveRecursively),
    reinterpret_cast<const void*>(&GameObject_Get_Custom_PropIsStatic),
    reinterpret_cast<const void*>(&GameObject_Set_Custom_PropIsStatic),
    reinterpret_cast<const void*>(&GameObject_Get_Custom_PropIsStaticBatchable),
    reinterpret_cast<const void*>(&GameObject_Get_Custom_PropTag),
    reinterpret_cast<const void*>(&GameObject_Set_Custom_PropTag),
    reinterpret_cast<const void*>(&GameObject_CUSTOM_CompareTag),
    reinterpret_cast<const void*>(&GameObject_CUSTOM_FindGameObjectWithTag),
    reinterpret_cast<const void*>(&GameObject_CUSTOM_FindGameObjectsWithTag),
    reinterpret_cast<const void*>(&GameObject_CUSTOM_SendMessageUpwards),
    reinterpret_cast<const void*>(&GameObject_CUSTOM_SendMessage),
    reinterpret_cast<const void*>(&GameObject_CUSTOM_BroadcastMessage),
    reinterpret_cast<const void*>(&GameObject_CUSTOM_Internal_CreateGameObject),
    reinterpret_cast<const void*>(&GameObject_CUSTOM_Find),
    reinterpret_cast<const void*>(&GameObject_CUSTOM_INTERNAL_get_scene),
    nullptr,
};
// The count is written out so that a row added or lost in the names stops the build until the
// number is changed on purpose.
static_assert(sizeof(kGameObjectNames) / sizeof(kGameObjectNames[0]) == 32 + 1, "32 calls and the closing null");
// Equal sizes mean equal counts, as both tables hold pointers of one size; the order of the rows
// is not checked.
static_assert(sizeof(kGameObjectNames) == sizeof(kGameObjectFunctions), "one function per name");
} // namespace

void ExportGameObjectBindings()
{
    // The tables are constants that last as long as the program, so they can be handed over by
    // address without a copy.
    RegisterInternalCallArrays(kGameObjectNames, kGameObjectFunctions);
}
