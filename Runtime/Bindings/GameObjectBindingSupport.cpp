/*
 * Resolves managed wrappers to native game objects for two jobs that several internal calls share.
 * The tag setter first turns the name into a number through the tag manager, and a known number
 * alone gets as far as the object. The component query writes its result into the caller's memory
 * instead of returning it. A bad tag name is logged, while a missing game object is raised as an
 * exception.
 */
#include "Runtime/Bindings/GameObjectBindingSupport.h"

#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingGetComponents.h"
#include "Runtime/Mono/ScriptingHandles.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TagManager.h"

namespace
{
// Gives 0 when there is no native object, so an error can be logged for a dead wrapper without
// raising.
int InstanceIDOf(MonoObject* self)
{
    const Object* native = self != nullptr ? Scripting::GetCachedPtrFromScriptingWrapper(self) : nullptr;
    return native != nullptr ? native->GetInstanceID() : 0;
}

// The tag number, or kUnknown after logging why; the text is gone before the caller may raise.
uint32_t TagNumberOrLog(MonoObject* self, MonoString* value)
{
    if (value == nullptr)
    {
        ErrorStringObject("Tag: tag name is null.", InstanceIDOf(self));
        return TagManager::kUnknown;
    }
    const std::string name = MonoStringToCpp(value);
    const uint32_t tag = GetTagManager().StringToTag(core::string(name.c_str()));
    if (tag == TagManager::kUnknown)
        ErrorStringObject(Format("Tag: %s is not defined.", name.c_str()).c_str(), InstanceIDOf(self));
    return tag;
}
} // namespace

void WriteFastPathResult(GameObject* gameObject, MonoObject* self, MonoObject* type, void* address)
{
    if (address == nullptr)
        Scripting::RaiseArgumentNullException("address");
    // The address lies one pointer past the slot: with 8-byte pointers, 0x1008 means the slot at
    // 0x1000.
    MonoObject** slot = static_cast<MonoObject**>(address) - 1;
    if (gameObject == nullptr)
    {
        *slot = nullptr;
        Scripting::RaiseNullExceptionObject(self);
    }
    *slot = ScriptingGetComponentsOfTypeFromGameObjectFastPath(*gameObject, type);
}

void SetTagOrLog(MonoObject* self, MonoString* value)
{
    // The name is judged before self, so a bad name on a destroyed object logs and does not raise.
    const uint32_t tag = TagNumberOrLog(self, value);
    if (tag == TagManager::kUnknown)
        return;
    GameObject* gameObject = dynamic_pptr_cast<GameObject>(Scripting::GetCachedPtrFromScriptingWrapper(self));
    if (gameObject == nullptr)
        Scripting::RaiseNullExceptionObject(self);
    gameObject->SetTag(tag);
}
