// Internal calls of TavloEngine.GameObject: creation and adding components.
#include <string>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptComponentAddition.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameObject.h"

namespace
{
// The native game object behind a wrapper; null when the wrapper has none.
GameObject* NativeGameObject(MonoObject* self)
{
    return dynamic_pptr_cast<GameObject>(Scripting::GetCachedPtrFromScriptingWrapper(self));
}

GameObject* CreateNamed(MonoString* name)
{
    if (name == nullptr)
        return MonoCreateGameObject(nullptr);
    const std::string text = MonoStringToCpp(name);
    return MonoCreateGameObject(text.c_str());
}

void GameObject_CUSTOM_Internal_CreateGameObject(MonoObject* self, MonoString* name)
{
    Scripting::ConnectScriptingWrapperToObject(self, CreateNamed(name));
}

// Raising unwinds past this frame, so it holds nothing that needs destroying.
MonoObject* GameObject_CUSTOM_Internal_AddComponentWithType(MonoObject* self, MonoObject* componentType)
{
    GameObject* gameObject = NativeGameObject(self);
    if (gameObject == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return MonoAddComponentWithType(*gameObject, componentType);
}

MonoObject* AddByName(GameObject& gameObject, MonoString* className)
{
    const std::string name = MonoStringToCpp(className);
    return MonoAddComponent(gameObject, name.c_str());
}

MonoObject* GameObject_CUSTOM_AddComponent(MonoObject* self, MonoString* className)
{
    GameObject* gameObject = NativeGameObject(self);
    if (gameObject == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    return AddByName(*gameObject, className);
}
} // namespace

void ExportGameObjectBindings()
{
    scripting_add_internal_call("TavloEngine.GameObject::Internal_CreateGameObject",
                                reinterpret_cast<const void*>(&GameObject_CUSTOM_Internal_CreateGameObject));
    scripting_add_internal_call("TavloEngine.GameObject::Internal_AddComponentWithType",
                                reinterpret_cast<const void*>(&GameObject_CUSTOM_Internal_AddComponentWithType));
    scripting_add_internal_call("TavloEngine.GameObject::AddComponent",
                                reinterpret_cast<const void*>(&GameObject_CUSTOM_AddComponent));
}
