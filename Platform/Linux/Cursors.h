#pragma once
// The player window's cursor: the current cursor (a texture drawn by the engine, or an X cursor)
// and its hotspot. This form keeps the current cursor and defines it on the window; X cursors made
// from cursor textures come with the cursor cache. Main thread.
#include <X11/X.h>

#include "Runtime/Core/Math/Vector2.h"

class Texture2D;

enum CursorMode
{
    kCursorModeAuto = 0,
    kCursorModeForceSoftware = 1
};

namespace Cursors
{
// Mode 0 shows the cursor's X cursor on the window (the system cursor when it has none); any
// other mode hides the X cursor so that only the engine's software cursor shows.
void SetCursor(Texture2D* texture, const Vector2f& hotspot, int mode);
Texture2D* GetSoftwareCursor();
Cursor GetHardwareCursor();
Vector2f GetCursorHotspot();
void CleanupCursors();
} // namespace Cursors
