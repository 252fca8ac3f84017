#pragma once
// Marrowyn's cursors: a texture becomes a system cursor made from its pixels, kept in a cache by
// the texture's graphics identifier; in software mode the system shows a transparent cursor and
// the engine draws the texture at the mouse, offset by the hot spot. Every system cursor held here
// is owned here until CleanupCursors. Main thread only; no lock.
#include "Platform/MacOS/Shell/MacPlatform.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Input/Cursors.h"

class Texture2D;

enum CursorMode
{
    kCursorModeAuto = 0,
    kCursorModeForceSoftware = 1
};

// One cursor: its system cursor (0: none), the instance identifier of the texture the engine draws
// (0 for a plain system cursor) and the hot spot in pixels from the image's top left.
struct TavloCursor
{
    MacPlatform::CursorObject cursor = 0;
    int softwareTextureID = 0;
    Vector2f hotspot;
};

// A new system cursor showing the texture at its GPU size, top row first, the hot spot held inside
// the image. 0 without a platform, or when the texture's pixels cannot be read (the extraction
// reports it) or the system makes no cursor.
MacPlatform::CursorObject CreateNSCursor(Texture2D* texture, const Vector2f& hotspot);

namespace Cursors
{
// Activates the current cursor's system cursor again (the system may have changed it).
void ResetCursor();
MacPlatform::CursorObject GetHardwareCursor();
// Cursors::InitializeCursors, SetCursor, GetSoftwareCursor, GetCursorHotspot and CleanupCursors
// (Runtime/Input/Cursors.h) are Marrowyn's here.
} // namespace Cursors
