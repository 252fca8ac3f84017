#pragma once
// The mouse cursor the platform shows: the default cursor's installation (recorded: the texture,
// or none for the system arrow, and the hot spot), the platform's software cursor and its drawing.
// Main thread.
#include "Runtime/Core/Math/Vector2.h"

class Texture2D;

namespace Cursors
{
// Makes the cursor of the texture and hot spot the default and current one; a null texture
// selects the system arrow. The platform shell builds the cursor; without one it is only recorded.
void InitializeCursors(Texture2D* texture, const Vector2f& hotspot);
// Shows the texture as the cursor with the hot spot in the platform's mode (0 a hardware cursor,
// 1 the engine-drawn one); a null texture goes back to the default cursor. Nothing without a
// platform shell.
void SetCursor(Texture2D* texture, const Vector2f& hotspot, int mode);
// Records what InitializeCursors installs (the shell's version records it too).
void RecordDefaultCursor(Texture2D* texture, const Vector2f& hotspot);
// What the last InitializeCursors installed, and how many times it ran.
Texture2D* GetDefaultCursorTexture();
Vector2f GetDefaultCursorHotspot();
int GetInitializeCount();

// The platform's current cursor where the engine draws it: its texture (null while the platform
// shows the cursor itself) and its hot spot in pixels. The platform shell provides them; a
// program without one has no software cursor.
Texture2D* GetSoftwareCursor();
Vector2f GetCursorHotspot();
// Draws the software cursor at the mouse position, offset by the hot spot, in screen pixels (the
// world, view and projection matrices are restored afterwards; the viewport stays the screen's).
// Nothing when there is no software cursor, no screen manager or the cursor is hidden.
void RenderSoftwareCursor();
// Frees the platform's cursors at shutdown, while its connection is still open (nothing without
// a platform shell).
void CleanupCursors();
} // namespace Cursors
