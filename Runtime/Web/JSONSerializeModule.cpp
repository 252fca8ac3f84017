// The JSONSerialize module: the internal calls of the managed JsonUtility, and the script cache's
// builders of the JSON reader's and writer's command queues. Every call runs on the calling script
// thread and keeps nothing between calls; failures reach the script as exceptions, never the log.
#include <cstring>

#include "Runtime/Core/Modules/ModuleRegistration.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoStrings.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Serialization/ScriptSerializationCache.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Web/JSONScriptTransfer.h"
#include "Runtime/Web/JSONUtility.h"

namespace jsonutilitybindings
{
// Raising leaves the native frames without running their destructors: messages are copied here
// first and every string is gone before the raise.
struct Refusal
{
    // A fixed array, so the struct has no destructor to run and may be alive when an exception is
    // raised. Zeroed, it means no refusal.
    char message[512] = {};
    void Set(const core::string& text)
    {
        // At most 511 bytes are kept, leaving one for the closing zero: a 600-byte message loses
        // its last 89.
        const size_t n = text.size() < sizeof(message) - 1 ? text.size() : sizeof(message) - 1;
        std::memcpy(message, text.data(), n);
        message[n] = 0;
    }
    // Only the first byte is looked at, so setting an empty text counts as no refusal.
    bool Any() const { return message[0] != 0; }
};

bool IsEngineObjectClass(MonoClass* klass)
{
    MonoClass* engineObject = GetCoreScriptingClasses().object;
    // Also false when the engine's base class is not available, so no class is then taken for an
    // engine object.
    return klass != nullptr && engineObject != nullptr && scripting_class_has_parent(klass, engineObject);
}

// An engine class other than the script behaviour (which also backs scriptable objects).
bool IsNativeEngineType(MonoClass* klass)
{
    if (!IsEngineObjectClass(klass))
        return false;
    const Tavlo::Type* type = Scripting::GetTypeFromScriptingClass(klass);
    // An engine class with no known native type counts as native, so callers refuse it.
    return type == nullptr || type != TypeOf<MonoBehaviour>();
}

bool IsNullOrEmpty(MonoString* json)
{
    return json == nullptr || MonoStringLength(json) == 0;
}

// The text into object (or into a new instance of klass when object is null); the object, or null
// with the refusal's message set.
MonoObject* FromJsonInto(MonoString* json, MonoObject* object, MonoClass* klass, Refusal& refusal)
{
    // The strings made here are destroyed on return, before FromJsonShared can raise. A raise
    // inside this function would skip their destructors.
    const std::string utf8 = MonoStringToCpp(json);
    core::string text(utf8.data(), utf8.size(), kMemTempAlloc);
    core::string error(kMemTempAlloc);
    MonoObject* result = object;
    // An existing object is filled in place and klass goes unused; the result stays that object
    // even when an error is set.
    if (object != nullptr)
        JSONUtility::DeserializeObjectOverwriting(text, object, error, kNoTransferInstructionFlags);
    else
        result = JSONUtility::DeserializeObject(text, klass, error, kNoTransferInstructionFlags);
    if (error.size() != 0)
        refusal.Set(error);
    return result;
}

// Only the plain Refusal is alive at the raise, which is why the work with strings sits in a
// separate function.
MonoObject* FromJsonShared(MonoString* json, MonoObject* object, MonoClass* klass)
{
    Refusal refusal;
    MonoObject* result = FromJsonInto(json, object, klass, refusal);
    // The message goes through "%s" because it may contain percent signs, which would otherwise be
    // read as format directives.
    if (refusal.Any())
        Scripting::RaiseArgumentException("%s", refusal.message);
    return result;
}

// Kept apart from ToJson so that the temporary text does not exist when that function raises.
MonoString* ToJsonText(MonoObject* object, bool pretty)
{
    core::string text(kMemTempAlloc);
    JSONUtility::SerializeObject(object, text, pretty, kNoTransferInstructionFlags);
    return MonoStringNewLength(text.data(), int(text.size()));
}

MonoString* JsonUtility_CUSTOM_ToJson(MonoObject* object, unsigned char prettyPrint)
{
    // A null object gives an empty string, not the JSON word null.
    if (object == nullptr)
        return scripting_string_new("");
    if (IsNativeEngineType(scripting_object_get_class(object)))
        Scripting::RaiseArgumentException("JsonUtility.ToJson does not support engine types.");
    return ToJsonText(object, prettyPrint != 0);
}

MonoObject* JsonUtility_CUSTOM_FromJson(MonoString* json, MonoObject* type)
{
    // Empty text is tested before the type, so it returns null even when type is null too.
    if (IsNullOrEmpty(json))
        return nullptr;
    if (type == nullptr)
        Scripting::RaiseArgumentNullException("type");
    MonoClass* klass = scripting_class_from_systemtypeinstance(type);
    // Stricter than the overwrite call: script behaviours are refused here as well, since this
    // path makes a new instance. An existing one can still be filled through FromJsonOverwrite.
    if (klass == nullptr || scripting_class_is_abstract(klass) || IsEngineObjectClass(klass))
    {
        const char* name = klass != nullptr ? scripting_class_get_name(klass) : nullptr;
        Scripting::RaiseArgumentException("Cannot deserialize JSON to new instances of type '%s.'",
                                          name != nullptr ? name : "");
    }
    return FromJsonShared(json, nullptr, klass);
}

void JsonUtility_CUSTOM_FromJsonOverwrite(MonoString* json, MonoObject* objectToOverwrite)
{
    // Empty text leaves the object untouched, and a null object goes unreported in that case.
    if (IsNullOrEmpty(json))
        return;
    if (objectToOverwrite == nullptr)
        Scripting::RaiseArgumentNullException("objectToOverwrite");
    MonoClass* klass = scripting_object_get_class(objectToOverwrite);
    // Script behaviours and scriptable objects pass this test, while other engine classes are
    // refused before any field changes.
    if (IsNativeEngineType(klass))
        Scripting::RaiseArgumentException("Engine types cannot be overwritten from JSON outside of the Editor.");
    FromJsonShared(json, objectToOverwrite, klass);
}
} // namespace jsonutilitybindings

// The names must match the managed declarations exactly. The casts drop the parameter types, so a
// changed signature here must be changed on the managed side too.
void ExportJsonUtilityBindings()
{
    using namespace jsonutilitybindings;
    scripting_add_internal_call("TavloEngine.JsonUtility::ToJson",
                                reinterpret_cast<const void*>(&JsonUtility_CUSTOM_ToJson));
    scripting_add_internal_call("TavloEngine.JsonUtility::FromJson",
                                reinterpret_cast<const void*>(&JsonUtility_CUSTOM_FromJson));
    scripting_add_internal_call("TavloEngine.JsonUtility::FromJsonOverwrite",
                                reinterpret_cast<const void*>(&JsonUtility_CUSTOM_FromJsonOverwrite));
}

void RegisterModuleICalls_JSONSerialize()
{
    ExportJsonUtilityBindings();
}

void InitializeModule_JSONSerialize()
{
    // CleanupModule_JSONSerialize must remove these same two functions; a builder added here needs
    // its counterpart there.
    RegisterSerializationCacheBuilder(&WriteJSONReadQueueIntoCache);
    RegisterSerializationCacheBuilder(&WriteJSONWriteQueueIntoCache);
}

void CleanupModule_JSONSerialize()
{
    UnregisterSerializationCacheBuilder(&WriteJSONReadQueueIntoCache);
    UnregisterSerializationCacheBuilder(&WriteJSONWriteQueueIntoCache);
}

void RegisterModule_JSONSerialize()
{
    // Only hands over the three entry points; nothing is bound or registered with the script cache
    // by this function itself.
    RegisterModuleEntryPoints(&RegisterModuleICalls_JSONSerialize, &InitializeModule_JSONSerialize,
                              &CleanupModule_JSONSerialize);
}
