#pragma once
// The mouse cursor the platform shows. Only the default cursor's installation exists yet: it is
// recorded (the texture, or none for the system arrow, and the hot spot) for the platform's cursor
// layer to build from. Main thread.
#include "Runtime/Core/Math/Vector2.h"

class Texture2D;

namespace Cursors
{
// Makes the cursor of the texture and hot spot current; a null texture selects the system arrow.
void InitializeCursors(Texture2D* texture, const Vector2f& hotspot);
// What the last InitializeCursors installed, and how many times it ran.
Texture2D* GetDefaultCursorTexture();
Vector2f GetDefaultCursorHotspot();
int GetInitializeCount();
} // namespace Cursors
