#include "Runtime/Input/Cursors.h"

namespace
{
Texture2D* s_Texture = nullptr;
Vector2f s_Hotspot;
int s_InitializeCount = 0;
} // namespace

void Cursors::InitializeCursors(Texture2D* texture, const Vector2f& hotspot)
{
    s_Texture = texture;
    s_Hotspot = hotspot;
    ++s_InitializeCount;
}

Texture2D* Cursors::GetDefaultCursorTexture()
{
    return s_Texture;
}

Vector2f Cursors::GetDefaultCursorHotspot()
{
    return s_Hotspot;
}

int Cursors::GetInitializeCount()
{
    return s_InitializeCount;
}
