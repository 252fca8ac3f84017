#include "Runtime/Input/PlatformInput.h"

namespace
{
PlatformInputOperations s_Operations;
}

void SetPlatformInputOperations(const PlatformInputOperations* operations)
{
    s_Operations = operations != nullptr ? *operations : PlatformInputOperations();
}

void PlatformInputInit()
{
    if (s_Operations.init != nullptr)
        s_Operations.init();
}

void PlatformResetInput()
{
    if (s_Operations.reset != nullptr)
        s_Operations.reset();
}

void PlatformResetInputAfterPause()
{
    if (s_Operations.resetAfterPause != nullptr)
        s_Operations.resetAfterPause();
}

void PlatformInputShutdown()
{
    if (s_Operations.shutdown != nullptr)
        s_Operations.shutdown();
}

bool PlatformHasJoystickPreconfigured()
{
    return s_Operations.isJoystickPreconfigured != nullptr;
}

bool PlatformIsJoystickPreconfigured(const char* name)
{
    return s_Operations.isJoystickPreconfigured != nullptr && s_Operations.isJoystickPreconfigured(name);
}
