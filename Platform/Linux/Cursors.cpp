#include "Platform/Linux/Cursors.h"

#include "Platform/Linux/ScreenManagerLinux.h"
#include "Platform/Linux/X11Window.h"

namespace
{
struct CurrentCursor
{
    Texture2D* texture = nullptr;
    Cursor cursor = None;
    Vector2f hotspot;
};
CurrentCursor s_Current;
} // namespace

namespace Cursors
{
void SetCursor(Texture2D* texture, const Vector2f& hotspot, int mode)
{
    s_Current.texture = texture;
    s_Current.hotspot = hotspot;
    s_Current.cursor = None;
    ScreenManagerLinux* manager = GetScreenManagerLinuxPtr();
    Display* display = manager != nullptr ? manager->GetDisplay() : nullptr;
    const Window window = manager != nullptr ? manager->GetWindow() : 0;
    if (display == nullptr || window == 0)
        return;
    if (mode == kCursorModeAuto)
        DefineCursor(display, window, s_Current.cursor);
    else
        SetCursorVisible(display, window, false);
}

Texture2D* GetSoftwareCursor()
{
    return s_Current.texture;
}

Cursor GetHardwareCursor()
{
    return s_Current.cursor;
}

Vector2f GetCursorHotspot()
{
    return s_Current.hotspot;
}

void CleanupCursors()
{
    s_Current = CurrentCursor();
}
} // namespace Cursors
