// Gives render textures what they need of the cameras (the current camera's rectangles and the
// notifications that let cameras drop destroyed surfaces and textures) and the cameras the render
// texture an identifier names. Render textures sit below the cameras, so the cameras install these
// when the program starts.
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

// The live render texture an identifier names, with its surfaces, for the script-given target
// buffers a camera checks before it takes them.
bool LookupRenderTexture(int instanceID, CameraRenderTextureInfo& out)
{
    RenderTexture* texture = dynamic_pptr_cast<RenderTexture>(Object::IDToPointer(instanceID));
    if (texture == nullptr)
        return false;
    out.texture = texture;
    out.color = texture->GetColorSurfaceHandle();
    out.depth = texture->GetDepthSurfaceHandle();
    return true;
}

int InstanceIDOfRenderTexture(const RenderTexture* texture)
{
    return texture->GetInstanceID();
}

struct InstallRenderTextureCameraHooks
{
    InstallRenderTextureCameraHooks()
    {
        CameraRenderTextureHooks cameraHooks;
        cameraHooks.lookup = &LookupRenderTexture;
        cameraHooks.instanceIDOf = &InstanceIDOfRenderTexture;
        SetCameraRenderTextureHooks(cameraHooks);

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
