#pragma once
// The player window's cursors. A cursor texture becomes an ARGB X cursor (colours premultiplied
// by alpha), made once per texture and hot spot and kept in a cache by texture; in software mode
// the X cursor is hidden and the engine draws the texture itself. Without a player window the
// state is kept but nothing reaches the X server. Main thread.
#include <X11/X.h>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Input/Cursors.h"

class Texture2D;

enum CursorMode
{
    kCursorModeAuto = 0,
    kCursorModeForceSoftware = 1
};

// One cursor: its X cursor (0: none), the instance identifier of its texture (set for software
// cursors only), and its hot spot in pixels from the texture's top left.
struct TavloCursor
{
    Cursor cursor = 0;
    int textureInstanceID = 0;
    Vector2f hotspot;
};

// The cursor of a texture: mode 1 refers to the texture; any other mode makes an X cursor of
// the texture's pixels (none when there is no display, no readable pixel or the load fails).
TavloCursor CreateXCursor(Texture2D* texture, const Vector2f& hotspot, int mode);

namespace Cursors
{
// Mode 0 shows the texture's X cursor on the window; any other mode hides the X cursor so that
// only the engine's software cursor shows. A null texture goes back to the default cursor.
void SetCursor(Texture2D* texture, const Vector2f& hotspot, int mode);
Cursor GetHardwareCursor();
// CleanupCursors frees every X cursor made (the default one and the cache) and the state.
} // namespace Cursors
