#include "Platform/Linux/InputLinux.h"

#include "Platform/Linux/ScreenManagerLinux.h"
#include "Platform/Linux/X11Window.h"

namespace
{
Display* s_Display = nullptr;
Window s_Window = 0;
} // namespace

void ResetInput()
{
    ScreenManagerLinux* manager = GetScreenManagerLinuxPtr();
    s_Display = manager != nullptr ? manager->GetDisplay() : nullptr;
    s_Window = manager != nullptr ? manager->GetWindow() : 0;
    if (s_Display != nullptr && s_Window != 0)
        SelectInput(s_Display, s_Window, kPlayerWindowInputMask);
    // The input manager's axes are zeroed here once it keeps axes.
}

void ResetInputAfterPause()
{
    ResetInput();
}
