// Internal calls of TavloEngine.Component: its game object and transform, component queries on
// that game object, its tag and scripts' messages.
#include <string>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Bindings/GameObjectBindingSupport.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingGetComponents.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingMessages.h"
#include "Runtime/Mono/ScriptingObjectServices.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Raising unwinds past the calling frame, so nothing that needs destroying is made before a check.
Tavlo::Component& Self(MonoObject* self)
{
    Tavlo::Component* component = dynamic_pptr_cast<Tavlo::Component>(Scripting::GetCachedPtrFromWrapperInCall(self));
    if (component == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return *component;
}

// Every live component has a game object; one without is refused like a missing one.
GameObject& GameObjectOf(MonoObject* self)
{
    GameObject* gameObject = Self(self).GetGameObjectPtr();
    if (gameObject == nullptr)
        Scripting::RaiseMonoException("The component is not attached to any game object!");
    return *gameObject;
}

MonoObject* Component_Get_Custom_PropTransform(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(GameObjectOf(self).QueryComponentTransform());
}

MonoObject* Component_Get_Custom_PropGameObject(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(Self(self).GetGameObjectPtr());
}

void Component_CUSTOM_GetComponentFastPath(MonoObject* self, MonoObject* type, void* address)
{
    Tavlo::Component* component = dynamic_pptr_cast<Tavlo::Component>(Scripting::GetCachedPtrFromWrapperInCall(self));
    WriteFastPathResult(component != nullptr ? component->GetGameObjectPtr() : nullptr, self, type, address);
}

MonoObject* Component_CUSTOM_GetComponent(MonoObject* self, MonoString* name)
{
    GameObject& gameObject = GameObjectOf(self);
    const std::string text = MonoStringToCpp(name);
    return Scripting::GetScriptingWrapperOfComponentOfGameObject(gameObject, text.c_str());
}

void Component_CUSTOM_GetComponentsForListInternal(MonoObject* self, MonoObject* type, MonoObject* resultList)
{
    ScriptingGetComponentsArgs args;
    args.gameObject = &GameObjectOf(self);
    args.type = type;
    args.resultList = resultList;
    args.includeInactive = true;
    ScriptingGetComponentsOfTypeFromGameObject(args);
}

bool Component_CUSTOM_CompareTag(MonoObject* self, MonoString* tag)
{
    ICallString name(tag);
    const int number = ExtractTagThrowing(name);
    return int(GameObjectOf(self).GetTag()) == number;
}

void Component_CUSTOM_SendMessageUpwards(MonoObject* self, MonoString* methodName, MonoObject* value, int)
{
    GameObject& gameObject = GameObjectOf(self);
    const std::string name = MonoStringToCpp(methodName);
    Scripting::SendScriptingMessageUpwards(gameObject, name.c_str(), value);
}

void Component_CUSTOM_SendMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int)
{
    GameObject& gameObject = GameObjectOf(self);
    const std::string name = MonoStringToCpp(methodName);
    Scripting::SendScriptingMessage(gameObject, name.c_str(), value);
}

void Component_CUSTOM_BroadcastMessage(MonoObject* self, MonoString* methodName, MonoObject* value, int)
{
    GameObject& gameObject = GameObjectOf(self);
    const std::string name = MonoStringToCpp(methodName);
    Scripting::BroadcastScriptingMessage(gameObject, name.c_str(), value);
}

template<typename Function>
void Register(const char* name, Function function)
{
    scripting_add_internal_call(name, reinterpret_cast<const void*>(function));
}
} // namespace

void ExportComponentBindings()
{
    Register("TavloEngine.Component::get_transform", &Component_Get_Custom_PropTransform);
    Register("TavloEngine.Component::get_gameObject", &Component_Get_Custom_PropGameObject);
    Register("TavloEngine.Component::GetComponentFastPath", &Component_CUSTOM_GetComponentFastPath);
    Register("TavloEngine.Component::GetComponent", &Component_CUSTOM_GetComponent);
    Register("TavloEngine.Component::GetComponentsForListInternal", &Component_CUSTOM_GetComponentsForListInternal);
    Register("TavloEngine.Component::CompareTag", &Component_CUSTOM_CompareTag);
    Register("TavloEngine.Component::SendMessageUpwards", &Component_CUSTOM_SendMessageUpwards);
    Register("TavloEngine.Component::SendMessage", &Component_CUSTOM_SendMessage);
    Register("TavloEngine.Component::BroadcastMessage", &Component_CUSTOM_BroadcastMessage);
}
