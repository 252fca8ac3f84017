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

bool PlatformGetMousePresent()
{
    return s_Operations.mousePresent != nullptr && s_Operations.mousePresent();
}

int PlatformGetTouchCount()
{
    return s_Operations.touchCount != nullptr ? s_Operations.touchCount() : 0;
}

bool PlatformGetTouch(int index, void* touch)
{
    return s_Operations.getTouch != nullptr && s_Operations.getTouch(index, touch);
}

bool PlatformIsTouchPressureSupported()
{
    return s_Operations.touchPressureSupported != nullptr && s_Operations.touchPressureSupported();
}

bool PlatformIsStylusTouchSupported()
{
    return s_Operations.stylusTouchSupported != nullptr && s_Operations.stylusTouchSupported();
}

bool PlatformIsMultiTouchEnabled()
{
    return s_Operations.multiTouchEnabled != nullptr && s_Operations.multiTouchEnabled();
}

void PlatformSetMultiTouchEnabled(bool enabled)
{
    if (s_Operations.setMultiTouchEnabled != nullptr)
        s_Operations.setMultiTouchEnabled(enabled);
}

void PlatformGetJoystickNames(std::vector<std::string>& names)
{
    if (s_Operations.joystickNames != nullptr)
        s_Operations.joystickNames(names);
}

bool PlatformHasResetInput()
{
    return s_Operations.reset != nullptr;
}
