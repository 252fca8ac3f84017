/*
 * Renders a sky material one cube face at a time into a single temporary target, reads the face
 * back and passes it to the processor before the next face overwrites both target and image. The
 * processor must therefore copy or reduce what it needs during its call. Every early return comes
 * before the render state is stored, so a failure has no state to restore.
 */
#include "Runtime/Lighting/SkyboxCubeFaces.h"

#include "Runtime/Cameras/CameraRenderState.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Cameras/ShadowMapMatrices.h"
#include "Runtime/Cameras/Skybox.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ScopedDeviceFrame.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// The pass of a six-pass sky that draws each cube face.
constexpr int kSixPassFacePass[6] = {2, 3, 4, 5, 0, 1};

// A name that is not a built-in vector is ignored.
void SetBuiltinVector(GfxDevice& device, const char* name, const Vector4f& value)
{
    int index = -1;
    if (IsVectorBuiltinParam(name, &index))
        device.GetBuiltinParamValues().SetVectorParam(BuiltinShaderVectorParam(index), value);
}
} // namespace

bool RenderSkyboxCubeFaces(Material* skybox, int size, const SkyboxFaceProcessor& processor)
{
    if (skybox == nullptr || size < 1)
        return false;
    GfxDevice* present = GetUncheckedGfxDevice();
    if (present == nullptr)
        return false;
    GfxDevice& device = *present;
    const ScopedDeviceFrame frame(device);
    if (frame.begun && !device.IsValidState())
        return false;
    RenderBufferManager& buffers = GetRenderBufferManager();
    RenderTexture* target = nullptr;
    bool floats = false;
    if (GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGBHalf])
    {
        target = buffers.GetTempBuffer(size, size, 1, kRTFormatARGBHalf, 0, 0, 0, 1);
        // Set only once a half-float target was really obtained; an unsupported format or a failed
        // request both fall back to ARGB32, and the image format below follows this flag.
        floats = target != nullptr;
    }
    if (target == nullptr)
        target = buffers.GetTempBuffer(size, size, 1, kRTFormatARGB32, 0, 0, 0, 1);
    if (target == nullptr)
        return false;
    Image image(size, size, floats ? kTexFormatARGBFloat : kTexFormatARGB32);

    ShaderPassContext& context = GetDefaultPassContext();
    CameraRenderOldState saved;
    StoreRenderState(saved, context);
    RenderTexture::SetActive(target, 0, -1, 0);
    device.SetUserBackfaceMode(true);
    Matrix4x4f projection;
    // A 90 degree square view spans -1 to 1 at unit depth (tan 45 = 1), so six of them cover all
    // directions without overlap.
    projection.SetPerspective(90.0F, 1.0F, 0.1F, 10.0F);
    device.SetProjectionMatrix(projection);

    // Used as it is when there is no sun; otherwise the same local vector is turned by the sun's
    // transform. The w of 0 below marks a direction.
    Vector3f toLight(0.0F, 0.0F, -1.0F);
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (const Light* sun = settings != nullptr ? settings->GetSun() : nullptr)
        if (const Transform* transform = sun->GetGameObject().QueryComponentTransform())
            toLight = transform->TransformDirection(Vector3f(0.0F, 0.0F, -1.0F));
    SetBuiltinVector(device, "_WorldSpaceLightPos0", Vector4f(toLight.x, toLight.y, toLight.z, 0.0F));
    SetBuiltinVector(device, "_LightColor0", Vector4f(0.0F, 0.0F, 0.0F, 0.0F));
    const bool gammaEncoded = target->GetSRGBReadWrite() || GetActiveColorSpace() == kGammaColorSpace;
    const bool sixSided = skybox->GetPassCount() == 6;

    const float clearColour[4] = {0.0F, 0.0F, 0.0F, 0.0F};
    for (int f = 0; f < 6; ++f)
    {
        const Vector3f& u = kCubemapOrthoBases[f][0];
        const Vector3f& v = kCubemapOrthoBases[f][1];
        const Vector3f& w = kCubemapOrthoBases[f][2];
        Matrix4x4f view;
        view.SetBasisTransposed(u, v, w);
        device.SetViewMatrix(view);
        // The target still holds the previous face.
        device.Clear(7, clearColour, 1.0F, 0);
        // A six-pass sky draws just the pass for this face: face 0 (+X) takes pass 2, face 4 (+Z)
        // pass 0.
        if (sixSided)
            Skybox::RenderSingleFace(skybox, kSixPassFacePass[f]);
        else
            Skybox::RenderAllFaces(skybox);
        device.ReadbackImage(image, 0, 0, size, size, 0, 0);
        // Gives the processor the same row order on every device.
        if (!GetGraphicsCaps().usesOpenGLTextureCoords)
            image.FlipImageY();
        // The camera looks down its negative z axis, hence -w as the outward direction.
        processor(image, f, u, v, -w, gammaEncoded);
    }
    device.SetUserBackfaceMode(false);
    // Restored before the release, so the texture is no longer the active target when it goes
    // back.
    RestoreRenderState(saved, context);
    buffers.ReleaseTempBuffer(target);
    return true;
}
