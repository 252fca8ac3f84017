// Internal calls of TavloEngine.Object: cloning and instantiation, destruction, finding objects by
// type, names and hide flags, surviving scene loads, text, and whether an instance ID names an object.
#include <string>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Bindings/BindingThis.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Mono/ScriptingObjectServices.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/SceneManager.h"

namespace
{
// Raising unwinds past the calling frame: every check runs before anything needing destruction.
Object* NativeOf(MonoObject* wrapper)
{
    return wrapper != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(wrapper) : nullptr;
}

Object& NativeOrRaise(MonoObject* wrapper)
{
    Object* native = NativeOf(wrapper);
    if (native == nullptr)
        Scripting::RaiseNullExceptionObject(wrapper);
    return *native;
}

Transform& TransformOrRaise(MonoObject* wrapper)
{
    Transform* transform = dynamic_pptr_cast<Transform>(NativeOf(wrapper));
    if (transform == nullptr)
        Scripting::RaiseNullExceptionObject(wrapper);
    return *transform;
}

MonoObject* Object_CUSTOM_Internal_CloneSingle(MonoObject* source)
{
    return Scripting::ScriptingWrapperFor(CloneObject(NativeOrRaise(source)));
}

MonoObject* Object_CUSTOM_Internal_CloneSingleWithParent(MonoObject* source, MonoObject* parent,
                                                         bool worldPositionStays)
{
    Object& original = NativeOrRaise(source);
    Transform& parentTransform = TransformOrRaise(parent);
    return Scripting::ScriptingWrapperFor(CloneObject(original, parentTransform, worldPositionStays));
}

MonoObject* Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle(MonoObject* source, const Vector3f* position,
                                                                   const Quaternionf* rotation)
{
    return Scripting::ScriptingWrapperFor(InstantiateObject(NativeOrRaise(source), *position, *rotation));
}

MonoObject* Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingleWithParent(MonoObject* source, MonoObject* parent,
                                                                             const Vector3f* position,
                                                                             const Quaternionf* rotation)
{
    Object& original = NativeOrRaise(source);
    Transform& parentTransform = TransformOrRaise(parent);
    return Scripting::ScriptingWrapperFor(InstantiateObject(original, parentTransform, *position, *rotation));
}

int Object_CUSTOM_GetOffsetOfInstanceIDInCPlusPlusObject()
{
    return int(Object::GetOffsetOfInstanceIdMember());
}

void Object_CUSTOM_EnsureRunningOnMainThread(MonoObject*)
{
    if (!Thread::CurrentThreadIsMainThread())
        Scripting::RaiseMonoException("EnsureRunningOnMainThread can only be called from the main thread");
}

void Object_CUSTOM_Destroy(MonoObject* object, float delay)
{
    Scripting::DestroyObjectFromScripting(NativeOf(object), delay);
}

void Object_CUSTOM_DestroyImmediate(MonoObject* object, bool allowDestroyingAssets)
{
    Scripting::DestroyObjectFromScriptingImmediate(NativeOf(object), allowDestroyingAssets);
}

MonoArray* Object_CUSTOM_FindObjectsOfType(MonoObject* type)
{
    return Scripting::FindObjectsOfType(type, Scripting::kFindSceneObjects);
}

MonoArray* Object_CUSTOM_FindObjectsOfTypeIncludingAssets(MonoObject* type)
{
    return Scripting::FindObjectsOfType(type, Scripting::kFindAssets);
}

MonoString* Object_Get_Custom_PropName(MonoObject* self)
{
    return MonoStringNew(NativeOrRaise(self).GetName());
}

void Object_Set_Custom_PropName(MonoObject* self, MonoString* value)
{
    Object& native = NativeOrRaise(self);
    const std::string name = value != nullptr ? MonoStringToCpp(value) : std::string();
    native.SetName(name.c_str());
}

void Object_CUSTOM_DontDestroyOnLoad(MonoObject* target)
{
    Object* native = NativeOf(target);
    if (native != nullptr && GetSceneManagerPtr() != nullptr)
        GetSceneManager().DontDestroyOnLoad(*native);
}

int Object_Get_Custom_PropHideFlags(MonoObject* self)
{
    return NativeOrRaise(self).GetHideFlags();
}

void Object_Set_Custom_PropHideFlags(MonoObject* self, int value)
{
    NativeOrRaise(self).SetHideFlags(value);
}

MonoString* Object_CUSTOM_ToString(MonoObject* object)
{
    return MonoStringNew(TavloObjectToString(NativeOf(object)));
}

bool Object_CUSTOM_DoesObjectWithInstanceIDExist(int instanceID)
{
    if (instanceID == 0)
        return false;
    LockObjectCreation();
    const bool loaded = Object::IDToPointer(instanceID) != nullptr;
    UnlockObjectCreation();
    return loaded || IsObjectAvailable(instanceID);
}

// Two parallel arrays, each closed by a null entry, registered in this order.
const char* const kObjectNames[] = {
    "TavloEngine.Object::Internal_CloneSingle",
    "TavloEngine.Object::Internal_CloneSingleWithParent",
    "TavloEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle",
    "TavloEngine.Object::INTERNAL_CALL_Internal_InstantiateSingleWithParent",
    "TavloEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject",
    "TavloEngine.Object::EnsureRunningOnMainThread",
    "TavloEngine.Object::Destroy",
    "TavloEngine.Object::DestroyObject",
    "TavloEngine.Object::DestroyImmediate",
    "TavloEngine.Object::FindObjectsOfType",
    "TavloEngine.Object::FindSceneObjectsOfType",
    "TavloEngine.Object::FindObjectsOfTypeIncludingAssets",
    "TavloEngine.Object::get_name",
    "TavloEngine.Object::set_name",
    "TavloEngine.Object::DontDestroyOnLoad",
    "TavloEngine.Object::get_hideFlags",
    "TavloEngine.Object::set_hideFlags",
    "TavloEngine.Object::ToString",
    "TavloEngine.Object::DoesObjectWithInstanceIDExist",
    nullptr,
};
const void* const kObjectFunctions[] = {
    reinterpret_cast<const void*>(&Object_CUSTOM_Internal_CloneSingle),
    reinterpret_cast<const void*>(&Object_CUSTOM_Internal_CloneSingleWithParent),
    reinterpret_cast<const void*>(&Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle),
    reinterpret_cast<const void*>(&Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingleWithParent),
    reinterpret_cast<const void*>(&Object_CUSTOM_GetOffsetOfInstanceIDInCPlusPlusObject),
    reinterpret_cast<const void*>(&Object_CUSTOM_EnsureRunningOnMainThread),
    reinterpret_cast<const void*>(&Object_CUSTOM_Destroy),
    reinterpret_cast<const void*>(&Object_CUSTOM_Destroy),
    reinterpret_cast<const void*>(&Object_CUSTOM_DestroyImmediate),
    reinterpret_cast<const void*>(&Object_CUSTOM_FindObjectsOfType),
    reinterpret_cast<const void*>(&Object_CUSTOM_FindObjectsOfType),
    reinterpret_cast<const void*>(&Object_CUSTOM_FindObjectsOfTypeIncludingAssets),
    reinterpret_cast<const void*>(&Object_Get_Custom_PropName),
    reinterpret_cast<const void*>(&Object_Set_Custom_PropName),
    reinterpret_cast<const void*>(&Object_CUSTOM_DontDestroyOnLoad),
    reinterpret_cast<const void*>(&Object_Get_Custom_PropHideFlags),
    reinterpret_cast<const void*>(&Object_Set_Custom_PropHideFlags),
    reinterpret_cast<const void*>(&Object_CUSTOM_ToString),
    reinterpret_cast<const void*>(&Object_CUSTOM_DoesObjectWithInstanceIDExist),
    nullptr,
};
static_assert(sizeof(kObjectNames) / sizeof(kObjectNames[0]) == 19 + 1, "19 calls and the closing null");
static_assert(sizeof(kObjectNames) == sizeof(kObjectFunctions), "one function per name");
} // namespace

void ExportTavloEngineObjectBindings()
{
    RegisterInternalCallArrays(kObjectNames, kObjectFunctions);
}
