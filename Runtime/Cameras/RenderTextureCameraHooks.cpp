// Gives render textures what they need of the cameras: the current camera's rectangles and the
// notifications that let cameras drop destroyed surfaces and textures. Render textures sit below
// the cameras, so the cameras install these when the program starts.
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
bool CurrentCameraRect(RectInt& rect)
{
    const Camera* camera = GetRenderManager().GetCurrentCameraPtr();
    if (camera == nullptr)
        return false;
    rect = RectfToRectInt(camera->GetCameraRect(false));
    return true;
}

void SurfaceDestroyed(RenderSurfaceBase* surface, RenderTexture* texture)
{
    GetRenderManager().OnRenderSurfaceDestroyed(RenderSurfaceHandle(surface), texture);
}

void TextureDestroyed(RenderTexture* texture)
{
    GetRenderManager().OnRenderTextureDestroyed(texture);
}

struct InstallRenderTextureCameraHooks
{
    InstallRenderTextureCameraHooks()
    {
        RenderTexture::CameraHooks hooks;
        hooks.currentCameraRect = &CurrentCameraRect;
        // The screen viewport of the camera is its pixel rectangle on the screen.
        hooks.currentCameraViewport = &CurrentCameraRect;
        hooks.surfaceDestroyed = &SurfaceDestroyed;
        hooks.textureDestroyed = &TextureDestroyed;
        RenderTexture::SetCameraHooks(hooks);
    }
} s_InstallRenderTextureCameraHooks;
} // namespace
