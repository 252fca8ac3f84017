#include "Platform/MacOS/Shell/MacInput.h"

#include "Platform/MacOS/Shell/HIDInput.h"
#include "Platform/MacOS/Shell/MacPlatform.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/PlatformInput.h"

namespace
{
void InputInit()
{
    RebuildHIDDevices(*GetMacPlatform());
}

// The reset drains the devices' pending values into the input manager's reset axes: nothing to
// reset before the manager exists.
void ResetInput()
{
    if (GetInputManagerPtr() != nullptr)
        ResetHIDInput(*GetMacPlatform());
}

void InputShutdown()
{
    ClearHIDDevices(*GetMacPlatform());
}
} // namespace

void InstallMacPlatformInput()
{
    PlatformInputOperations operations;
    operations.init = InputInit;
    operations.reset = ResetInput;
    operations.resetAfterPause = ResetInput;
    operations.shutdown = InputShutdown;
    operations.mousePresent = [] { return true; };
    SetPlatformInputOperations(&operations);
}
