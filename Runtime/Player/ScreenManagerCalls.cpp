#include "Runtime/Player/ScreenManagerCalls.h"

bool ScreenManagerExists()
{
    return false;
}

int ScreenManagerGetWidth()
{
    return 0;
}

int ScreenManagerGetHeight()
{
    return 0;
}

void ScreenManagerSetCursorInsideWindow(bool)
{
}

bool ScreenManagerSetRequestedResolution()
{
    return false;
}

void ScreenManagerSetupDisplay(int)
{
}

bool ScreenManagerIsStereoscopic()
{
    return false;
}
