// Internal calls of TavloEngine.Input that the platform shell answers.
#include <string>

#include "Runtime/Bindings/BindingExporters.h"
#include "Runtime/Input/PlatformInput.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoStrings.h"

namespace
{
bool Input_CUSTOM_IsJoystickPreconfigured(MonoString* joystickName)
{
    return PlatformIsJoystickPreconfigured(MonoStringToCpp(joystickName).c_str());
}
} // namespace

void ExportInputBindings()
{
    // Only a shell that reads mapped controllers (the Linux one) has this call.
    if (PlatformHasJoystickPreconfigured())
        scripting_add_internal_call("TavloEngine.Input::IsJoystickPreconfigured",
                                    reinterpret_cast<const void*>(&Input_CUSTOM_IsJoystickPreconfigured));
}
