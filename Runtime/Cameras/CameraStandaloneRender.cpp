// Rendering a camera outside the render manager's camera loop: on a script's request (optionally
// with a replacement shader), for immediate drawing, and into the six faces of a cubemap; the
// device and pass-context state saved around such a render.
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraRenderState.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/ImageFilters.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/ShadowMapMatrices.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// Storing and restoring both take the property name from here, so they address the same binding.
Lumivex::FastPropertyName DepthTextureName()
{
    return Lumivex::FastPropertyName("_CameraDepthTexture");
}

Lumivex::FastPropertyName DepthNormalsTextureName()
{
    return Lumivex::FastPropertyName("_CameraDepthNormalsTexture");
}

// Copies the binding out by value. When the sheet has no such texture, out stays untouched, so the
// caller's record keeps the defaults it was constructed with.
bool ReadTextureProperty(const ShaderPropertySheet& sheet, const Lumivex::FastPropertyName& name,
                         ShaderPropertySheet::TextureProperty& out)
{
    const int position = sheet.FindProperty(name, ShaderPropertySheet::kTexture);
    if (position < 0)
        return false;
    out = *sheet.GetTextureProperty(position);
    return true;
}

// Begins a frame when the device is outside one; false (the frame ended again) when the device
// cannot draw now.
bool BeginStandaloneFrame(GfxDevice& device, bool& begun)
{
    // The caller ends the frame only when begun is true; a render asked for in the middle of a
    // frame must leave that frame open for whoever began it.
    begun = false;
    if (device.IsInsideFrame())
        return true;
    device.BeginFrame();
    begun = true;
    if (device.IsValidState())
        return true;
    device.EndFrame();
    begun = false;
    return false;
}

int StandaloneCullFlags(bool occlusion)
{
    return kCullFlagForceEvenIfCameraIsNotActive | kCullFlagNeedsLighting | (occlusion ? kCullFlagOcclusionCull : 0);
}
} // namespace

// Must run before the render changes the device or the current camera. The active texture and the
// camera are kept as instance IDs, 0 for none, so that RestoreRenderState looks them up again
// instead of holding pointers across a render.
void StoreRenderState(CameraRenderOldState& state, const ShaderPassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    state.viewport = device.GetViewport();
    state.scissorRect = device.GetScissorRect();
    state.scissorEnabled = device.IsScissorEnabled();
    RenderTexture* active = RenderTexture::GetActive(0);
    state.activeRenderTextureInstanceID = active != nullptr ? active->GetInstanceID() : 0;
    state.sRGBWrite = device.GetSRGBWrite();
    RenderManager* manager = GetRenderManagerPtr();
    Camera* current = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr;
    state.cameraInstanceID = current != nullptr ? current->GetInstanceID() : 0;
    state.worldMatrix = device.GetWorldMatrix();
    state.viewMatrix = device.GetViewMatrix();
    state.projectionMatrix = device.GetProjectionMatrix();
    state.hasDepthTexture = ReadTextureProperty(context.properties, DepthTextureName(), state.depthTexture);
    state.hasDepthNormalsTexture =
        ReadTextureProperty(context.properties, DepthNormalsTextureName(), state.depthNormalsTexture);
}

// The earlier camera first sets up its own state, then the saved device values are laid over it,
// since they may differ from what that set-up yields. In the opposite order SetupRender could
// overwrite them.
void RestoreRenderState(CameraRenderOldState& state, ShaderPassContext& context)
{
    Camera* camera = dynamic_cast<Camera*>(Object::IDToPointer(state.cameraInstanceID));
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(camera);
    if (camera != nullptr)
        camera->SetupRender(context, camera->ExtractCameraRenderingParams(), 0);
    RenderTexture* active = dynamic_cast<RenderTexture*>(Object::IDToPointer(state.activeRenderTextureInstanceID));
    RenderTexture::SetActive(active, 0, -1, 0, 0);
    GfxDevice& device = GetGfxDevice();
    device.SetSRGBWrite(state.sRGBWrite);
    // Set after the target, so that whatever the switch of target does to viewport and scissor is
    // overwritten.
    device.SetViewport(state.viewport);
    if (state.scissorEnabled)
        device.SetScissorRect(state.scissorRect);
    else
        device.DisableScissor();
    device.SetProjectionMatrix(state.projectionMatrix);
    device.SetViewMatrix(state.viewMatrix);
    device.SetWorldMatrix(state.worldMatrix);
    // Takes only the device as input, so it waits until the matrices are back.
    SetClippingPlaneShaderProps(device);
    // A fresh record puts back empty bindings, as the sheet had none.
    context.properties.SetTextureProperty(DepthTextureName(), state.depthTexture);
    context.properties.SetTextureProperty(DepthNormalsTextureName(), state.depthNormalsTexture);
}

// Brings renderers and aspect up to date, culls, then draws the result inside a device frame,
// begun here if none is open. The replacement shader and its tag go to the cull; Render learns of
// them only through the cull results and the flags.
void Camera::StandaloneRender(int renderFlags, Shader* replacementShader, const std::string& replacementTag)
{
    // Without a device (a player started without graphics) there is nothing to render into.
    if (!IsGfxDevice())
        return;
    ShaderPassContext& pass = GetDefaultPassContext();
    RenderManager::UpdateAllRenderers();
    // 4 is kCameraTypePreview: a preview camera neither updates the canvases nor invokes the
    // callback.
    if (GetCameraType() != 4)
    {
        PlayerUpdateCanvases();
        GlobalCallbacks::Get().beginCameraStandaloneRender.Invoke(this);
    }
    const bool restore = (renderFlags & kRenderFlagDontRestoreRenderState) == 0;
    CameraRenderOldState state;
    // Done before SetCurrentCamera, or this camera would be recorded as the one to go back to.
    if (restore)
        StoreRenderState(state, pass);
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(this);
    // An implicit aspect follows the camera's rectangle: 1920 by 1080 gives about 1.78, and zero
    // height gives 1 instead of a division by zero. This precedes the cull, which depends on the
    // projection.
    if (m_State.m_ImplicitAspect)
    {
        const Rectf rect = GetCameraRect(true);
        m_State.m_Aspect = rect.height == 0.0f ? 1.0f : rect.width / rect.height;
        MarkProjectionDirty();
    }
    CullResults cull;
    StandaloneCull(replacementShader, replacementTag, cull);
    GfxDevice& device = GetGfxDevice();
    bool begun = false;
    if (!BeginStandaloneFrame(device, begun))
        return;
    UpdateVelocity();
    // With a replacement shader the added flags are 1 | 64 = 65, which turns script callbacks off;
    // without one, just 1. The caller's own flags are kept either way.
    Render(cull, pass, nullptr,
           renderFlags | (replacementShader != nullptr ? kRenderFlagStandalone | kRenderFlagNoScriptCallbacks
                                                       : kRenderFlagStandalone));
    ClearIntermediateRenderers(0);
    if (restore)
        RestoreRenderState(state, pass);
    // Comes last, because restoring the state still makes device calls that belong inside the
    // frame.
    if (begun)
        device.EndFrame();
}

// Makes this camera current and applies its state and render target (flags 1 | 4 = 5) without
// culling or drawing. Nothing is saved, so the set-up stays in force after the return.
void Camera::StandaloneSetup(ShaderPassContext& context)
{
    if (!IsGfxDevice())
        return;
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(this);
    SetupRender(context, ExtractCameraRenderingParams(), kRenderFlagStandalone | kRenderFlagSetRenderTarget);
}

// Draws each chosen face into one square temporary and copies it to the target: by pixel read-back
// for a Cubemap, by a blit for a cube render texture. At most one of cubemap and cubeTexture is
// non-null, and the later branches rely on that.
bool Camera::StandaloneRenderToCubemap(Texture* target, int faceMask, CubemapCullCallback callback, void* userData)
{
    Cubemap* cubemap = dynamic_cast<Cubemap*>(target);
    RenderTexture* cubeTexture = cubemap == nullptr ? dynamic_cast<RenderTexture*>(target) : nullptr;
    GfxDevice* devicePtr = GetUncheckedGfxDevice();
    int format = 0;
    if (cubemap != nullptr)
    {
        if (!cubemap->IsReadable())
        {
            ErrorString("Unable to render to cubemap, make sure it's marked as'Readable'");
            return false;
        }
        const TextureFormat texFormat = cubemap->GetTextureFormat();
        if (texFormat != kTexFormatRGBA32 && texFormat != kTexFormatARGB32 && texFormat != kTexFormatRGB24)
        {
            ErrorStringObject("Unsupported cubemap format - needs to be RGBA32, ARGB32 or RGB24", GetInstanceID());
            return false;
        }
        // The device is tested only after the target, so a bad target is reported even without a
        // device. The ARGB32 fallback then never reaches an allocation.
        format = devicePtr != nullptr ? devicePtr->GetDefaultRTFormat() : kRTFormatARGB32;
    }
    else if (cubeTexture != nullptr)
    {
        if (cubeTexture->GetDimension() != kTexDimCUBE)
        {
            ErrorStringObject("Render texture must be a cubemap", GetInstanceID());
            return false;
        }
        format = cubeTexture->GetColorFormat();
    }
    else
    {
        ErrorStringObject("A valid Cubemap texture or render texture must be provided", GetInstanceID());
        return false;
    }
    if (devicePtr == nullptr || !GetGraphicsCaps().hasRenderToCubemap)
        return false;
    GfxDevice& device = *devicePtr;
    bool begun = false;
    // From here on, each return has to end the frame if begun is set.
    if (!BeginStandaloneFrame(device, begun))
        return false;
    RenderManager::UpdateAllRenderers();
    const int size = target->GetDataWidth();
    RenderBufferManager* manager = GetRenderBufferManagerPtr();
    RenderTexture* temporary = manager != nullptr
                                   ? manager->GetTempBuffer(size, size, kDepthFormat24, format, 0, 0, 0,
                                                            cubeTexture != nullptr ? cubeTexture->GetAntiAliasing() : 1)
                                   : nullptr;
    if (temporary == nullptr)
    {
        ErrorStringObject("Error while rendering to cubemap - failed to get temporary render texture", GetInstanceID());
        if (begun)
            device.EndFrame();
        return false;
    }
    ShaderPassContext& pass = GetDefaultPassContext();
    CameraRenderOldState state;
    StoreRenderState(state, pass);
    if (RenderManager* renderManager = GetRenderManagerPtr())
        renderManager->SetCurrentCamera(this);
    // The target with its buffers, as scripts may have set them explicitly.
    RenderTexture* const savedTarget = GetTargetTexture();
    const int savedBufferCount = m_State.m_TargetColorBufferCount;
    RenderSurfaceHandle savedColors[kMaxColorTargets];
    RenderTexture* savedColorTextures[kMaxColorTargets];
    for (int i = 0; i < kMaxColorTargets; ++i)
    {
        savedColors[i] = m_State.m_TargetColorBuffer[i];
        savedColorTextures[i] = m_State.m_TargetColorTextures[i];
    }
    const RenderSurfaceHandle savedDepth = m_State.m_TargetDepthBuffer;
    CameraTemporarySettings saved;
    GetTemporarySettings(saved);
    SetTargetTexture(temporary);
    // A 90 degree field of view with aspect 1 makes the frustum's half width equal to the distance
    // (tan 45 = 1), so six such views meet edge to edge. The implicit flags are cleared so that
    // these values count as set by hand.
    m_State.m_FieldOfView = 90.0f;
    m_State.m_Aspect = 1.0f;
    m_State.m_ImplicitAspect = false;
    m_State.m_ImplicitFieldOfView = false;
    MarkProjectionDirty();
    // Pre-pass (2) and deferred (3) give way to forward; vertex (0) and forward (1) stay. The
    // calculated path is tested because the stored one may be -1, the project setting.
    if (CalculateRenderingPath() >= kRenderPathPrePass)
        m_State.m_RenderingPath = kRenderPathForward;

    device.SetUserBackfaceMode(true);
    // Only the camera's position is used, not its rotation; the direction of view comes from the
    // face's basis alone.
    Vector3f position = Vector3f::zero;
    if (GameObject* go = GetGameObjectPtr())
        if (Transform* transform = go->QueryComponentTransform())
            position = transform->GetPosition();
    Matrix4x4f translation;
    translation.SetTranslate(-position);
    for (int face = 0; face < 6; ++face)
    {
        // Bit n selects face n: a mask of 5 draws faces 0 and 2.
        if ((faceMask & (1 << face)) == 0)
            continue;
        // Repeated for each face, as the render texture branch below makes the cube texture
        // active.
        RenderTexture::SetActive(temporary, 0, -1, 0, 0);
        Matrix4x4f rotation = Matrix4x4f::identity;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                rotation.Get(row, column) = kCubemapOrthoBases[face][row][column];
        Matrix4x4f view;
        // A world point is first moved relative to the camera and then turned. The other way
        // round, the offset would be taken along the face's axes.
        MultiplyMatrices4x4(&rotation, &translation, &view);
        SetWorldToCameraMatrix(view);
        CullResults cull;
        cull.sceneCullParameters.customCullCallback = callback;
        cull.sceneCullParameters.customCullUserData = userData;
        CameraCullingParameters request;
        request.cullingCamera = this;
        request.cullFlags = StandaloneCullFlags(m_State.m_OcclusionCulling);
        CustomCull(request, cull);
        UpdateVelocity();
        Render(cull, pass, nullptr, kRenderFlagStandalone | kRenderFlagSetRenderTarget);
        ClearIntermediateRenderers(0);
        if (cubemap != nullptr)
        {
            // The face is read from the temporary the camera drew into.
            RenderTexture::SetActive(temporary, 0, -1, 0, 0);
            cubemap->ReadPixels(face, 0, 0, size, size, 0, 0, device.GetInvertProjectionMatrix(), false);
        }
        else
        {
            RenderTexture::SetActive(cubeTexture, 0, face, 0, 0);
            device.IgnoreNextUnresolveOnCurrentRenderTarget();
            ImageFilters::Blit(pass, temporary, cubeTexture, ImageFilters::GetBlitCopyMaterial(), -1, 0, face);
        }
    }
    ResetWorldToCameraMatrix();
    // The camera's settings and targets are put back before RestoreRenderState, which may call
    // SetupRender on this very camera if it was current before. It would otherwise be set up with
    // the 90 degree view and the temporary target.
    SetTemporarySettings(saved);
    SetTargetTextureBuffers(savedTarget, savedBufferCount, savedColors, savedDepth, savedColorTextures);
    RestoreRenderState(state, pass);
    device.SetUserBackfaceMode(false);
    // Released only now that neither the camera nor the device has it as a target.
    manager->ReleaseTempBuffer(temporary);
    if (cubemap != nullptr)
    {
        cubemap->SetStoredColorSpace(1);
        cubemap->UpdateImageData();
    }
    if (begun)
        device.EndFrame();
    return true;
}

// Covers just the fields that the cubemap render overwrites directly. A further field changed
// there has to be added here and in SetTemporarySettings, or the change would outlast the render.
void Camera::GetTemporarySettings(CameraTemporarySettings& settings) const
{
    settings.renderingPath = m_State.m_RenderingPath;
    settings.fieldOfView = m_State.m_FieldOfView;
    settings.aspect = m_State.m_Aspect;
    settings.implicitAspect = m_State.m_ImplicitAspect;
    settings.implicitFieldOfView = m_State.m_ImplicitFieldOfView;
}

void Camera::SetTemporarySettings(const CameraTemporarySettings& settings)
{
    m_State.m_RenderingPath = settings.renderingPath;
    m_State.m_FieldOfView = settings.fieldOfView;
    m_State.m_Aspect = settings.aspect;
    m_State.m_ImplicitAspect = settings.implicitAspect;
    m_State.m_ImplicitFieldOfView = settings.implicitFieldOfView;
    MarkProjectionDirty();
}
