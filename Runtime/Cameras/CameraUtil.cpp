#include "Runtime/Cameras/CameraUtil.h"

#include <cmath>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Player/ScreenManager.h"

void SetupPixelCorrectCoordinates()
{
    const ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const float width = float(screen->GetWidth());
    const float height = float(screen->GetHeight());
    device.SetViewport(RectInt(0, 0, int(std::trunc(width + 0.5f)), int(std::trunc(height + 0.5f))));
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, width, 0.0f, height, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
}
