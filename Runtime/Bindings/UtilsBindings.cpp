// Internal calls of the utility group: TavloEngine.Hash128 (text form and parsing, the hash's own
// functions, not a second form), TavloEngine.TavloLogWriter (the managed console writer's sink) and
// TavloEngine.TavloEventQueueSystem (the player has no global event queue).
#include <cstdint>

#include "Runtime/Bindings/BindingGroupCalls.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"

namespace
{
void Hash128_CUSTOM_INTERNAL_CALL_Parse(MonoString* text, Hash128* value)
{
    *value = StringToHash128(MonoStringToCpp(text));
}

MonoString* Hash128_CUSTOM_Internal_Hash128ToString(uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3)
{
    return MonoStringNew(Hash128ToString(d0, d1, d2, d3));
}

// The text as it stands: the managed writer brings its own line ends.
void TavloLogWriter_CUSTOM_WriteStringToTavloLog(MonoString* text)
{
    if (text == nullptr)
        return;
    printf_console("%s", MonoStringToCpp(text).c_str());
}

void TavloEventQueueSystem_CUSTOM_INTERNAL_CALL_GetGlobalEventQueue(void** value)
{
    *value = nullptr;
}
} // namespace

void RegisterUtilsHashAndLogInternalCalls()
{
    scripting_add_internal_call("TavloEngine.Hash128::INTERNAL_CALL_Parse",
                                reinterpret_cast<const void*>(&Hash128_CUSTOM_INTERNAL_CALL_Parse));
    scripting_add_internal_call("TavloEngine.Hash128::Internal_Hash128ToString",
                                reinterpret_cast<const void*>(&Hash128_CUSTOM_Internal_Hash128ToString));
    scripting_add_internal_call("TavloEngine.TavloLogWriter::WriteStringToTavloLog",
                                reinterpret_cast<const void*>(&TavloLogWriter_CUSTOM_WriteStringToTavloLog));
    scripting_add_internal_call(
        "TavloEngine.TavloEventQueueSystem::INTERNAL_CALL_GetGlobalEventQueue",
        reinterpret_cast<const void*>(&TavloEventQueueSystem_CUSTOM_INTERNAL_CALL_GetGlobalEventQueue));
}
