/*
 * Forwards each call to the screen manager if there is one. The pointer is fetched anew on every
 * call and not kept, so a manager created or destroyed between two calls is noticed by the next.
 */
#include "Runtime/Player/ScreenManagerCalls.h"

#include "Runtime/Player/ScreenManager.h"

bool ScreenManagerExists()
{
    return GetScreenManagerPtr() != nullptr;
}

int ScreenManagerGetWidth()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetWidth() : 0;
}

int ScreenManagerGetHeight()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? screen->GetHeight() : 0;
}

void ScreenManagerSetCursorInsideWindow(bool inside)
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen != nullptr)
        screen->SetCursorInsideWindow(inside);
}

bool ScreenManagerSetRequestedResolution()
{
    ScreenManager* screen = GetScreenManagerPtr();
    // False has two causes here, no manager or a manager whose own call returned false; a caller
    // that must tell them apart asks ScreenManagerExists.
    return screen != nullptr && screen->SetRequestedResolution();
}

void ScreenManagerSetupDisplay(int displayIndex)
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen != nullptr)
        screen->SetupDisplay(displayIndex);
}

bool ScreenManagerIsStereoscopic()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr && screen->IsStereoscopic();
}
