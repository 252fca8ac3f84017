/*
 * Records the default cursor and draws the software cursor in pixel coordinates. The weak
 * functions give way to strong definitions at link time; without those there is no software cursor
 * and RenderSoftwareCursor returns early.
 */
#include "Runtime/Input/Cursors.h"

#include <cmath>

#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Renderers/GUITexture.h"
#include "Runtime/Textures/Texture.h"

namespace
{
Texture2D* s_Texture = nullptr;
Vector2f s_Hotspot;
int s_InitializeCount = 0;
} // namespace

// Not weak itself, so a replacement for InitializeCursors can still call it to keep the record and
// the count current.
void Cursors::RecordDefaultCursor(Texture2D* texture, const Vector2f& hotspot)
{
    s_Texture = texture;
    s_Hotspot = hotspot;
    ++s_InitializeCount;
}

__attribute__((weak)) void Cursors::InitializeCursors(Texture2D* texture, const Vector2f& hotspot)
{
    RecordDefaultCursor(texture, hotspot);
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

__attribute__((weak)) void Cursors::SetCursor(Texture2D*, const Vector2f&, int)
{
}

__attribute__((weak)) Texture2D* Cursors::GetSoftwareCursor()
{
    return nullptr;
}

__attribute__((weak)) Vector2f Cursors::GetCursorHotspot()
{
    return Vector2f();
}

__attribute__((weak)) void Cursors::CleanupCursors()
{
}

void Cursors::RenderSoftwareCursor()
{
    Texture2D* texture = GetSoftwareCursor();
    const ScreenManager* screen = GetScreenManagerPtr();
    if (texture == nullptr || screen == nullptr || !screen->GetShowCursor() || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // Constructed before the pixel coordinates are set up, so that it holds the caller's matrices.
    const DeviceMVPMatricesState savedMatrices(device);
    SetupPixelCorrectCoordinates(device);
    // The mouse position counts from the lower left, the hot spot from the texture's top left.
    const InputManager& input = GetInputManager();
    const Vector2f hotspot = GetCursorHotspot();
    // With the mouse at 100.6, 50 and a hot spot of 4, 3, the corner is at 96, 53: above the
    // mouse, as y grows upwards. The negative height then extends the rectangle down from there.
    const float x = std::trunc(input.m_MousePosition.x - hotspot.x);
    const float y = std::trunc(input.m_MousePosition.y + hotspot.y);
    DrawGUITexture(Rectf(x, y, float(texture->GetDataWidth()), -float(texture->GetDataHeight())), texture,
                   ColorRGBA32(128, 128, 128, 128), nullptr, -1);
}
