// What one camera render sets up on the device: validity, the transform snapshot and the camera's
// built-in shader values.
#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraManagedCallbacks.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/ImageFilters.h"
#include "Runtime/Cameras/IntermediateRenderer.h"
#include "Runtime/Cameras/RenderLoop.h"
#include "Runtime/Cameras/RenderLoopStages.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Cameras/ShadowMapCache.h"
#include "Runtime/Cameras/ShadowUtilities.h"
#include "Runtime/Cameras/Skybox.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Renderers/BillboardBatchManager.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// The name is looked up on every call, and a name the built-in table does not know is skipped
// without an error, so a misspelt one leaves the old value in place. The matrix helper below works
// the same way.
void SetNamedBuiltinVector(BuiltinShaderParamValues& values, const char* name, const Vector4f& value)
{
    int index = -1;
    if (IsVectorBuiltinParam(name, &index))
        values.SetVectorParam(index, value);
}

void SetBuiltinMatrix(BuiltinShaderParamValues& values, const char* name, const Matrix4x4f& value)
{
    int index = -1;
    if (IsMatrixBuiltinParam(name, &index))
        values.SetMatrixParam(index, value);
}
// The surface flag that makes a multisampled surface draw through its resolved buffer.
const uint32_t kSurfaceUseResolvedBuffer = 4;

// Without a device, or without a back buffer surface, the answer is false, so callers need no
// device check of their own.
bool BackBufferIsMultisampled()
{
    const RenderSurfaceBase* back = IsGfxDevice() ? GetGfxDevice().GetBackBufferColorSurface().object : nullptr;
    return back != nullptr && back->samples > 1;
}

enum : uint32_t
{
    kClearColorBit = 1,
    kClearDepthBit = 2,
    kClearStencilBit = 4
};

// The bits start at 7 (colour, depth, stencil) and are cut down by mode. Depth-only leaves 6, and
// colorOnly then takes 6 away, so that pair ends at 0 and clears no buffer. Skybox mode without a
// sky material keeps the colour bit, so the background colour shows instead of stale pixels.
void ClearFramebuffer(unsigned mode, const Rectf& rectangle, const ColorRGBAf& color, bool hasSkybox, bool colorOnly)
{
    if (mode == kClearNothing)
        return;
    uint32_t flags = kClearColorBit | kClearDepthBit | kClearStencilBit;
    // Under a skybox the colour is drawn over anyway.
    if ((mode == kClearSkybox && hasSkybox) || mode == kClearDepthOnly)
        flags = kClearDepthBit | kClearStencilBit;
    if (colorOnly)
        flags &= ~uint32_t(kClearDepthBit | kClearStencilBit);
    GfxDevice& device = GetGfxDevice();
    // The scissor confines the clear to the camera's rectangle, which matters when several cameras
    // share a target. It is switched off afterwards whatever its state was before, so a caller
    // that needs a scissor must set it again.
    device.SetScissorRect(RectfToRectInt(rectangle));
    if (g_SharedPassContext != nullptr)
        GraphicsHelper::Clear(flags, color, 1.0F, 0, *g_SharedPassContext);
    device.DisableScissor();
}
} // namespace

// An enabled Skybox component with a material on the camera's game object wins over the scene's sky.
Material* Camera::GetSkyboxMaterial() const
{
    if (const GameObject* go = GetGameObjectPtr())
        if (const Skybox* own = go->QueryComponent<Skybox>(); own != nullptr && own->GetEnabled())
            if (Material* material = own->GetMaterial())
                return material;
    // Reached also when the camera has a Skybox component that is disabled or has no material. The
    // result is null when neither source supplies a material, and callers take that as "no sky".
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
}

void Camera::Clear()
{
    ClearFramebuffer(m_State.m_ClearFlags, GetRenderRectangle(), m_State.m_BackGroundColor,
                     GetSkyboxMaterial() != nullptr, false);
    RenderSkybox();
}

void Camera::RunCameraEvent(int event, ShaderPassContext& context)
{
    if (auto hook = GetRenderLoopStageHooks().cameraEvent)
        hook(*this, event, context);
}

// Both camera events depend on there being a sky to draw: with another clear mode or no material
// neither runs. With a material they run even when no skybox hook is installed.
void Camera::RenderSkybox()
{
    Material* material = m_State.m_ClearFlags == kClearSkybox ? GetSkyboxMaterial() : nullptr;
    if (material == nullptr)
        return;
    ShaderPassContext& pass = GetDefaultPassContext();
    RunCameraEvent(kCameraEventBeforeSkybox, pass);
    if (auto skybox = GetRenderLoopStageHooks().skybox)
        skybox(material, *this);
    RunCameraEvent(kCameraEventAfterSkybox, pass);
}

// ---- target choice

bool Camera::MultisamplingApplies() const
{
    // Three conditions must hold together: device support, a quality level of at least 2 samples,
    // and a back buffer that is not multisampled itself. With a 4-sample back buffer the result is
    // false, because the screen already supplies the samples.
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int antiAliasing = quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
    return GetGraphicsCaps().hasMultiSample && antiAliasing >= 2 && !BackBufferIsMultisampled();
}

// Without quality settings the answer is no shadows; the remaining decision is left to
// ShouldUseShadows.
bool Camera::CalculateCanDoShadows() const
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr &&
           ShouldUseShadows(GetGraphicsCaps(), quality->GetCurrent().shadows, quality->GetCurrent().shadowDistance, true);
}

// The camera's own switch comes first, then the device format, then the rendering path. With
// antiAliasing at 4 a forward camera gets false, a pre-pass camera gets true, and a deferred
// camera gets whatever the mixed bit depth capability says.
bool Camera::CalculateUsingHDR() const
{
    if (!m_State.m_HDR)
        return false;
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Without a device (a player without graphics) no format is ruled out, as in the HDR warnings.
    const int format = IsGfxDevice() ? GetGfxDevice().GetDefaultHDRRTFormat() : -1;
    // The range test guards the array index as well: -1, used when there is no device, skips the
    // lookup.
    if (format >= 0 && format < kRTFormatCount && !caps.supportsRenderTextureFormat[format])
        return false;
    const int path = CalculateRenderingPath();
    const bool deferred = path == kRenderPathPrePass || path == kRenderPathDeferred;
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int antiAliasing = quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
    // Multisampling rules HDR out on the forward paths; deferred shading needs mixed bit depths.
    if (!deferred && antiAliasing != 0)
        return false;
    return path != kRenderPathDeferred || caps.hasMixedBitDepthRenderTargets;
}

// True means the scene is drawn into an intermediate texture instead of straight to the
// destination. The two deferred paths need one regardless of filters. A camera without a render
// loop yet has no filters, so on the forward paths it gets false.
bool Camera::CalculateNeedsToRenderIntoRT() const
{
    const int path = CalculateRenderingPath();
    if (path == kRenderPathPrePass || path == kRenderPathDeferred)
        return true;
    const ImageFilters* filters = m_RenderLoop != nullptr ? &m_RenderLoop->imageFilters : nullptr;
    const bool opaqueFilters = filters != nullptr && !filters->GetOpaqueFilters().empty();
    const bool finalFilters = filters != nullptr && !filters->GetFinalFilters().empty();
    // With multisampling in use, any filter is reason enough for a texture, but only if the device
    // resolves multisampled textures by itself.
    if (MultisamplingApplies())
        return GetGraphicsCaps().hasMultiSampleAutoResolve && (opaqueFilters || finalFilters);
    // Final filters alone grab the screen instead.
    return opaqueFilters;
}

// Returns a sample count in which 1 means no multisampling. The camera's target texture decides
// ahead of the quality level: with quality at 4 and a 2-sample target the result is 2. Without a
// target, 4 is returned only if automatic resolve exists and the back buffer has single samples.
int Camera::CalculateAntiAliasingForRT() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int path = CalculateRenderingPath();
    if (!caps.hasMultiSample || path == kRenderPathPrePass || path == kRenderPathDeferred)
        return 1;
    if (const RenderTexture* target = GetTargetTexture())
        return target->GetAntiAliasing();
    if (!caps.hasMultiSampleAutoResolve)
        return 1;
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int antiAliasing = quality != nullptr ? quality->GetCurrent().antiAliasing : 0;
    return antiAliasing > 1 && !BackBufferIsMultisampled() ? antiAliasing : 1;
}

// True makes SetupRender leave m_CurrentTargetTexture null, so ApplyRenderTexture binds the
// camera's own colour buffers. That is chosen when the screen supplies the multisampling, or when
// the clear mode keeps the colours that are already there, as depth-only and nothing do.
bool Camera::GetUsesScreenForCompositing(bool needsRT) const
{
    if (needsRT || GetTargetTexture() != nullptr)
        return false;
    // A null first buffer counts as the back buffer, matching the fallback in ApplyRenderTexture.
    // A buffer that is set and is not the back buffer rules the screen out.
    const RenderSurfaceBase* first = m_State.m_TargetColorBuffer[0].object;
    if (first != nullptr && !first->backBuffer)
        return false;
    if (MultisamplingApplies())
        return true;
    return m_State.m_ClearFlags != kClearSkybox && m_State.m_ClearFlags != kClearSolidColor;
}

// A null texture stands for the back buffer's colour and depth surfaces.
void Camera::SetSurfaceUseResolvedBuffer(RenderTexture* texture)
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    const RenderSurfaceHandle color =
        texture != nullptr ? texture->GetColorSurfaceHandle() : device.GetBackBufferColorSurface();
    const RenderSurfaceHandle depth =
        texture != nullptr ? texture->GetDepthSurfaceHandle() : device.GetBackBufferDepthSurface();
    SetSurfaceUseResolvedBuffer(color, depth);
}

// Does nothing for surfaces with fewer than 2 samples, since they have no separate resolved copy
// to draw through. The depth surface is optional and follows the colour surface's test.
void Camera::SetSurfaceUseResolvedBuffer(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    if (!IsGfxDevice() || !color.IsValid() || color.object->samples < 2)
        return;
    GfxDevice& device = GetGfxDevice();
    device.SetSurfaceFlags(color, kSurfaceUseResolvedBuffer, 0);
    if (depth.IsValid())
        device.SetSurfaceFlags(depth, kSurfaceUseResolvedBuffer, 0);
}

// Binds m_CurrentTargetTexture, or the camera's own buffers when it is null, and returns whether
// colour target 0 is the back buffer. SetupRender uses the result to pick the viewport rectangle,
// so the choice of target must be settled before the call.
bool Camera::ApplyRenderTexture()
{
    GfxDevice& device = GetGfxDevice();
    if (RenderTexture* current = m_CurrentTargetTexture)
    {
        RenderSurfaceHandle color = current->GetColorSurfaceHandle();
        RenderTexture::SetActive(1, &color, current->GetDepthSurfaceHandle(), &current, 0, -1, 0, 1);
    }
    else
    {
        // The clamp keeps the loops within the fixed arrays and guarantees at least one target: a
        // stored count of 0 becomes 1, and slot 0 then falls back to the back buffer if it is
        // invalid.
        const int count = std::clamp(m_State.m_TargetColorBufferCount, 1, int(kMaxColorTargets));
        RenderSurfaceHandle colors[kMaxColorTargets];
        for (int i = 0; i < count; ++i)
            colors[i] = m_State.m_TargetColorBuffer[i];
        if (!colors[0].IsValid())
            colors[0] = device.GetBackBufferColorSurface();
        const RenderSurfaceHandle depth =
            m_State.m_TargetDepthBuffer.IsValid() ? m_State.m_TargetDepthBuffer : device.GetBackBufferDepthSurface();
        RenderTexture* textures[kMaxColorTargets];
        for (int i = 0; i < count; ++i)
            textures[i] = m_State.m_TargetColorTextures[i];
        // The member is updated so that later readers see the texture really bound. It stays null
        // when slot 0 has no texture, as with the back buffer.
        m_CurrentTargetTexture = textures[0];
        RenderTexture::SetActive(count, colors, depth, textures, 0, -1, 0, 1);
    }
    // The device is asked instead of testing the texture for null, because a camera can also be
    // given bare surfaces that have no texture but are not the back buffer.
    const RenderSurfaceHandle active = device.GetActiveRenderColorSurface(0);
    return active.IsValid() && active.object->backBuffer;
}

// Clears without drawing the sky. In linear colour space the background colour is converted before
// it reaches the target; alpha is coverage, not a gamma-encoded colour, so it passes unchanged.
void Camera::ClearNoSkybox(bool colorOnly)
{
    const bool hasSkybox = GetSkyboxMaterial() != nullptr;
    ColorRGBAf color = m_State.m_BackGroundColor;
    unsigned mode = m_State.m_ClearFlags;
    if (hasSkybox && mode == kClearSkybox)
        color = ColorRGBAf(0, 0, 0, 0);
    else if (GetActiveColorSpace() == kLinearColorSpace)
        color =
            ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
    ClearFramebuffer(mode, GetRenderRectangle(), color, hasSkybox, colorOnly);
}

// Bit 4 asks for motion vectors and bit 1 for the depth texture they depend on. A mode of 4 is
// stored as 5 and 6 as 7, each with a warning, while 5 is stored as it is.
void Camera::SetDepthTextureMode(int mode)
{
    if ((mode & 4) != 0 && (mode & 1) == 0)
    {
        WarningStringObject("Motion vectors require depth texture. Adding this flag to depthTexureMode",
                            GetInstanceID());
        mode |= 1;
    }
    m_State.m_DepthTextureMode = mode;
}

bool Camera::IsValidToRender() const
{
    const Rectf& r = m_State.m_NormalizedViewPortRect;
    // Written as the conditions for validity, so that any NaN makes the camera invalid.
    const bool sized = r.width > 1e-5F && r.height > 1e-5F;
    // The viewport must overlap the unit square by more than an edge. With x = -0.5, a width of
    // 0.5 ends at 0 and is rejected, while a width of 0.75 ends at 0.25 and passes.
    const bool onTarget = r.x < 1.0F && r.x + r.width > 0.0F && r.y < 1.0F && r.y + r.height > 0.0F;
    // Perspective needs a near plane above zero, since its projection divides by that distance. An
    // orthographic camera may have a near plane at or behind the eye, so only the order of the
    // planes counts there.
    const bool depth = m_State.m_NearClip < m_State.m_FarClip && (m_State.m_Orthographic || m_State.m_NearClip > 0.0F);
    // The magnitude is tested, so a negative size or field of view is accepted and only values
    // close to zero, which would make the projection degenerate, are refused.
    const float size = m_State.m_Orthographic ? m_State.m_OrthographicSize : m_State.m_FieldOfView;
    return sized && onTarget && depth && std::fabs(size) >= 1e-6F;
}

// The eye position comes from inverting the view matrix, not from the transform, so position and
// matrix agree even when the view matrix was set explicitly.
CameraRenderingParams Camera::ExtractCameraRenderingParams() const
{
    CameraRenderingParams params;
    params.worldToCameraMatrix = GetWorldToCameraMatrix();
    params.projectionMatrix = GetProjectionMatrix();
    Matrix4x4f cameraToWorld;
    InvertMatrix4x4_Full(params.worldToCameraMatrix.GetPtr(), cameraToWorld.GetPtr());
    params.worldCameraPosition = cameraToWorld.GetPosition();
    return params;
}

void Camera::SetCameraShaderProps(ShaderPassContext&, const CameraRenderingParams& params)
{
    UpdateGlobalShaderProperties(-1.0F);
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    const Vector3f& position = params.worldCameraPosition;
    SetNamedBuiltinVector(values, "_WorldSpaceCameraPos", Vector4f(position.x, position.y, position.z, 0.0F));
    // Scaling Z by -1 on the left negates the view-space Z row: a point at view Z -5 comes out at
    // +5. The inverse is taken from the flipped matrix, so the two shader matrices undo each
    // other; changing one without the other breaks every shader that goes back and forth.
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1.0F, 1.0F, -1.0F));
    const Matrix4x4f worldToCamera = flip * params.worldToCameraMatrix;
    Matrix4x4f cameraToWorld;
    InvertMatrix4x4_General3D(worldToCamera.GetPtr(), cameraToWorld.GetPtr());
    SetBuiltinMatrix(values, "tavlo_WorldToCamera", worldToCamera);
    SetBuiltinMatrix(values, "tavlo_CameraToWorld", cameraToWorld);
    SetClippingPlaneShaderProps(device);

    // The explicit-projection forms fall back to the clip planes where a script's matrix leaves
    // a plane without a normal, so these never divide by a zero length.
    const float n = GetProjectionNear();
    const float f = GetProjectionFar();
    // An orthographic camera can have a near plane of exactly 0, so a zero distance gives a
    // reciprocal of 1 instead of infinity.
    const float invNear = n == 0.0F ? 1.0F : 1.0F / n;
    const float invFar = f == 0.0F ? 1.0F : 1.0F / f;
    const float r = invNear * f;
    SetNamedBuiltinVector(values, "_ProjectionParams",
                          Vector4f(device.GetInvertProjectionMatrix() ? -1.0F : 1.0F, n, f, invFar));
    // The last two components are one plus the size of a texel: a 200 by 100 rectangle gives (200,
    // 100, 1.005, 1.01).
    const Rectf rect = GetCameraRect(true);
    SetNamedBuiltinVector(values, "_ScreenParams",
                          Vector4f(rect.width, rect.height, 1.0F + 1.0F / rect.width, 1.0F + 1.0F / rect.height));
    const double oneMinusR = 1.0 - double(r);
    // With near 0.5 and far 100, r is 200 and the vector is (-199, 200, -1.99, 2). For a depth
    // sample d, 1/(x*d + y) gives depth as a fraction of far and 1/(z*d + w) gives eye distance: d
    // = 0 yields 1/200 and 0.5, d = 1 yields 1 and 100.
    Vector4f z(float(oneMinusR), r, float(double(invFar) * oneMinusR), invFar * r);
    // With reversed depth, 1 is near and 0 is far, so d is replaced by 1 - d in both formulas. The
    // same planes give (199, 1, 1.99, 0.01), and d = 1 again yields 0.5. The right side is built
    // from the old components before the assignment, so the order of the terms does not matter.
    if (GetGraphicsCaps().usesReverseZ)
        z = Vector4f(-z.x, z.x + z.y, -z.z, z.z + z.w);
    SetNamedBuiltinVector(values, "_ZBufferParams", z);
    const Matrix4x4f& p = params.projectionMatrix;
    // The last row of the matrix decides, not the camera's orthographic setting, because the
    // projection may come from a script or from the caller's params. A perspective matrix has a
    // nonzero entry in column 2 of that row.
    const bool orthographicProjection =
        p.Get(3, 0) == 0.0F && p.Get(3, 1) == 0.0F && p.Get(3, 2) == 0.0F && p.Get(3, 3) == 1.0F;
    const float size = m_State.m_OrthographicSize;
    SetNamedBuiltinVector(values, "tavlo_OrthoParams",
                          Vector4f(size * GetAspect(), size, 0.0F, orthographicProjection ? 1.0F : 0.0F));
    Matrix4x4f inverseProjection;
    // A perspective matrix is not affine, so it needs the full 4x4 inverse, unlike the view matrix
    // above.
    InvertMatrix4x4_Full(p.GetPtr(), inverseProjection.GetPtr());
    SetBuiltinMatrix(values, "tavlo_CameraProjection", p);
    SetBuiltinMatrix(values, "tavlo_CameraInvProjection", inverseProjection);
}

// The loop's cleanup runs while the loop still exists, and only then is it deleted. The pointers
// are reset to null because other methods test them to decide whether to create the objects again.
void Camera::ThreadedCleanup()
{
    if (m_RenderLoop != nullptr)
        CleanupAfterRenderLoop(*m_RenderLoop);
    DeleteRenderLoop(m_RenderLoop);
    m_RenderLoop = nullptr;
    delete m_ShadowMapCache;
    m_ShadowMapCache = nullptr;
    delete m_IntermediateRenderers;
    m_IntermediateRenderers = nullptr;
}

// The filters live in the render loop, so adding one may create the loop long before the first
// render. A filter can also change the answer of CalculateNeedsToRenderIntoRT for later renders.
void Camera::AddImageFilter(const ImageFilter& filter)
{
    if (m_RenderLoop == nullptr)
        m_RenderLoop = CreateRenderLoop(*this);
    m_RenderLoop->imageFilters.AddImageFilter(filter);
}

void Camera::RemoveImageFilter(const ImageFilter& filter)
{
    if (m_RenderLoop != nullptr)
        m_RenderLoop->imageFilters.RemoveImageFilter(filter);
}

// An entry is identified by function and user data together, so one function can be registered for
// several objects, while registering the same pair twice has no effect. Refusing null here lets
// InvokePostRenderCallbacks call entries unchecked.
void Camera::AddPostRenderCallback(PostRenderCallback callback, void* userData)
{
    if (callback == nullptr)
        return;
    for (const auto& entry : m_PostRenderCallbacks)
        if (entry.first == callback && entry.second == userData)
            return;
    m_PostRenderCallbacks.emplace_back(callback, userData);
}

void Camera::RemovePostRenderCallback(PostRenderCallback callback, void* userData)
{
    for (auto it = m_PostRenderCallbacks.begin(); it != m_PostRenderCallbacks.end(); ++it)
        if (it->first == callback && it->second == userData)
        {
            m_PostRenderCallbacks.erase(it);
            // Returning at once matters because the erase invalidates the iterator. One match is
            // enough, since AddPostRenderCallback keeps pairs unique.
            return;
        }
}

void Camera::InvokePostRenderCallbacks()
{
    // A callback may add or remove entries: walk a copy.
    const std::vector<std::pair<PostRenderCallback, void*>> callbacks = m_PostRenderCallbacks;
    // Because of the copy, an entry removed by an earlier callback is still called in this walk,
    // and an added one waits for the next. User data must therefore outlive the walk, not just the
    // removal.
    for (const auto& entry : callbacks)
        entry.first(*this, entry.second);
}

void Camera::SetupRender(ShaderPassContext& context, int renderFlags)
{
    SetupRender(context, ExtractCameraRenderingParams(), renderFlags);
}

// Settles HDR, the intermediate textures and the target, then sets the matrices and shader values
// that depend on them. The target choice tries the filters' texture first, then the camera's
// target texture; if both are null, ApplyRenderTexture uses the camera's buffers.
void Camera::SetupRender(ShaderPassContext& context, const CameraRenderingParams& params, int renderFlags)
{
    const bool hdr = CalculateUsingHDR();
    m_State.m_UsingHDR = hdr;
    static const int s_HDRKeyword = keywords::Create("TAVLO_HDR_ON");
    // The keyword is written in both cases because the context is shared between renders: without
    // the disable, an HDR camera would leave it on for the next one.
    if (hdr)
        context.keywords.Enable(s_HDRKeyword);
    else
        context.keywords.Disable(s_HDRKeyword);
    const bool needsRT = CalculateNeedsToRenderIntoRT();
    const int antiAliasing = CalculateAntiAliasingForRT();
    if (m_RenderLoop == nullptr)
        m_RenderLoop = CreateRenderLoop(*this);
    ImageFilters& filters = m_RenderLoop->imageFilters;
    // Preparation has to come before the filters are asked for their targets below.
    if ((renderFlags & kRenderFlagPrepareImageFilters) != 0)
        filters.Prepare(needsRT, hdr, antiAliasing);
    m_CurrentTargetTexture = nullptr;
    if (!GetUsesScreenForCompositing(needsRT))
    {
        if ((renderFlags & kRenderFlagSetRenderTargetFinal) != 0)
            m_CurrentTargetTexture = filters.GetTargetFinal();
        else
        {
            m_CurrentTargetTexture = filters.GetTargetBeforeOpaque();
            if (m_CurrentTargetTexture != nullptr && needsRT)
            {
                // With no filters there is nothing that reads the intermediate texture between
                // passes, so a multisampled one can be drawn through its resolved buffer.
                if (GetGraphicsCaps().hasMultiSampleAutoResolve && filters.GetOpaqueFilters().empty() &&
                    filters.GetFinalFilters().empty())
                    SetSurfaceUseResolvedBuffer(m_CurrentTargetTexture);
                // Clears that keep the target's contents need them in the intermediate texture too.
                RenderTexture* target = GetTargetTexture();
                if (target != nullptr && (renderFlags & kRenderFlagDontCopyExistingTarget) == 0 &&
                    (m_State.m_ClearFlags == kClearDepthOnly || m_State.m_ClearFlags == kClearNothing))
                    ImageFilters::Blit(context, target, m_CurrentTargetTexture);
            }
        }
        if (m_CurrentTargetTexture == nullptr)
            m_CurrentTargetTexture = GetTargetTexture();
    }
    GfxDevice& device = GetGfxDevice();
    // Without this flag the texture is still chosen and recorded, but the device keeps the target
    // and viewport the caller has bound.
    if ((renderFlags & kRenderFlagSetRenderTarget) != 0)
    {
        m_CurrentTargetTexture = RenderTexture::EnsureRenderTextureIsCreated(m_CurrentTargetTexture);
        const bool onBackBuffer = ApplyRenderTexture();
        device.SetViewport(RectfToRectInt(onBackBuffer ? GetCameraRect(false) : GetRenderRectangle()));
    }
    device.SetProjectionMatrix(params.projectionMatrix);
    device.SetViewMatrix(params.worldToCameraMatrix);
    // Runs after the target and matrices are set, since it reads the device's projection flip for
    // _ProjectionParams.
    SetCameraShaderProps(context, params);
    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool faceCameraPosition = quality != nullptr && quality->GetCurrent().billboardsFaceCameraPosition;
    BillboardBatchManager::SetBillboardShaderProps(context.keywords, device.GetBuiltinParamValues(),
                                                   faceCameraPosition, params.worldToCameraMatrix,
                                                   params.worldCameraPosition);
}

// Stores the matrices together with their implicit flags, so that a temporary override can be
// undone without turning a computed matrix into an explicit one.
void Camera::SaveMatrixState(MatrixState& state) const
{
    state.worldToCamera = m_State.m_WorldToCameraMatrix;
    state.projection = m_State.m_ProjectionMatrix;
    state.skyboxProjection = m_State.m_SkyboxProjectionMatrix;
    state.implicitWorldToCamera = m_State.m_ImplicitWorldToCameraMatrix;
    state.implicitProjection = m_State.m_ImplicitProjectionMatrix;
    state.implicitSkyboxProjection = m_State.m_ImplicitSkyboxProjectionMatrix;
}

void Camera::RestoreMatrixState(const MatrixState& state)
{
    m_State.m_WorldToCameraMatrix = state.worldToCamera;
    m_State.m_ProjectionMatrix = state.projection;
    m_State.m_SkyboxProjectionMatrix = state.skyboxProjection;
    m_State.m_ImplicitWorldToCameraMatrix = state.implicitWorldToCamera;
    m_State.m_ImplicitProjectionMatrix = state.implicitProjection;
    m_State.m_ImplicitSkyboxProjectionMatrix = state.implicitSkyboxProjection;
    // Everything is marked dirty because implicit matrices may be stale by now: the transform or
    // lens can have changed since the save. The world-to-clip matrix is not saved at all and has
    // to be derived again from the restored ones.
    m_State.m_DirtyWorldToCameraMatrix = true;
    m_State.m_DirtyProjectionMatrix = true;
    m_State.m_DirtyWorldToClipMatrix = true;
    m_State.m_DirtySkyboxProjectionMatrix = true;
}

void Camera::DoRenderPostLayers(const CullResults* results, ShaderPassContext& context, int)
{
    const Matrix4x4f& view = GetWorldToCameraMatrix();
    const RenderLoopStageHooks& hooks = GetRenderLoopStageHooks();
    if (hooks.halos != nullptr)
        hooks.halos(results, context, view);
    if (hooks.flares != nullptr)
        hooks.flares(*this, view);
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->InvokeOnRenderObjectCallbacks();
}

void Camera::DoRenderGUILayer(ShaderPassContext& context, int)
{
    if (auto guiLayer = GetRenderLoopStageHooks().guiLayer)
        guiLayer(*this, GetCameraRect(true), m_State.m_CullingMask, context);
}

// A null function selects the built-in loop in MultiCustomRender. An invalid camera returns before
// PostMultiCustomRender, so its post-render callbacks do not run either.
void Camera::DoRender(CullResults& results, SharedRendererScene& scene, int renderFlags, RenderFunction function,
                      const RenderNodeQueue* queue)
{
    if (!IsValidToRender())
        return;
    if (m_RenderLoop == nullptr)
        m_RenderLoop = CreateRenderLoop(*this);
    InitializeRenderLoopContext(this, scene, m_RenderLoop);
    MultiCustomRender(results, &function, &queue, 1, true);
    PostMultiCustomRender(renderFlags, true);
}

// Sets up the loop context that MultiCustomRender needs; without a context that method returns
// without drawing.
void Camera::PreMultiCustomRender(CullResults& results, int, bool)
{
    if (m_RenderLoop == nullptr)
        m_RenderLoop = CreateRenderLoop(*this);
    InitializeRenderLoopContext(this, results.GetOrCreateSharedRendererScene(), m_RenderLoop);
}

// The functions run in array order within one loop context. A null array or entry means the
// built-in loop, and a null queue means the context's own node queue.
void Camera::MultiCustomRender(CullResults& results, const RenderFunction* functions,
                               const RenderNodeQueue* const* queues, int count, bool)
{
    if (m_RenderLoop == nullptr || m_RenderLoop->context == nullptr)
        return;
    // The cache object is kept from render to render and deleted in ThreadedCleanup; just its
    // contents are dropped at the end of this method.
    if (m_ShadowMapCache == nullptr)
        m_ShadowMapCache = new ShadowMapCache();
    for (int i = 0; i < count; ++i)
    {
        const RenderFunction function = functions != nullptr ? functions[i] : nullptr;
        if (function == nullptr)
        {
            DoRenderLoop(*m_RenderLoop, results.sceneCullParameters.renderPath, results, m_ShadowMapCache, false);
            continue;
        }
        const RenderNodeQueue* queue = queues != nullptr ? queues[i] : nullptr;
        function(*this, *m_RenderLoop, queue != nullptr ? *queue : *m_RenderLoop->context->nodeQueue);
    }
    // The maps served this render's loops only.
    m_ShadowMapCache->Clear();
}

// Listeners are told in a fixed order: native callbacks, then the game object's message, then the
// managed event. The no-callbacks flag silences all three but not the overlays.
void Camera::PostMultiCustomRender(int renderFlags, bool)
{
    if ((renderFlags & kRenderFlagNoScriptCallbacks) == 0)
    {
        InvokePostRenderCallbacks();
        if (GameObject* go = GetGameObjectPtr())
        {
            MessageData data;
            go->SendMessageAny(MessageIdentifier::kPostRender, data);
        }
        FireManagedCameraCallback(*this, ManagedCameraCallback::kPostRender);
    }
    if (auto overlays = GetRenderLoopStageHooks().postRenderOverlays)
        if ((renderFlags & kRenderFlagStandalone) != 0 || GetEnabled())
            overlays(*this);
    GetGfxDevice().SetBackfaceMode(false);
    Shader::HandleShadersWithErrors();
}

void Camera::Render(CullResults& results, ShaderPassContext& context, int renderFlags)
{
    Render(results, context, nullptr, renderFlags);
}

// Runs one camera from script callbacks to cleanup. Null params mean the matrices are taken after
// the pre-render callbacks, so changes made there count; params passed in are used as given.
void Camera::Render(CullResults& results, ShaderPassContext& context, const CameraRenderingParams* params,
                    int renderFlags)
{
    if (!IsValidToRender() || !results.culled)
        return;
    // A callback can call back into the same camera, and a nested render would overwrite the loop
    // context and current target of the outer one.
    if (m_IsRendering)
    {
        WarningStringObject("Attempting to render from a camera that is currently rendering. Create a copy of the "
                            "camera (Camera.CopyFrom) if you wish to do this.",
                            GetInstanceID());
        return;
    }
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame())
        device.BeginFrame();
    m_IsRendering = true;
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetCurrentCamera(this);
    // Scripts about to run may destroy, move or change renderers and their nodes, which the cull's
    // shadow-caster jobs read: those finish first.
    const bool scripts = (renderFlags & kRenderFlagNoScriptCallbacks) == 0;
    GameObject* cameraObject = GetGameObjectPtr();
    if (GlobalCallbacks::Get().beginCameraRender.GetNumRegistered() > 0 ||
        (scripts && cameraObject != nullptr && cameraObject->WillHandleMessage(MessageIdentifier::kPreRender)))
        SyncFenceCullResults(results);
    GlobalCallbacks::Get().beginCameraRender.Invoke(this);
    if (scripts)
    {
        RendererScene& scene = GetRendererScene();
        // The count is taken before the scripts run and compared afterwards, so the visible lists
        // are filtered only if a removal was queued meanwhile. The filtering has to happen before
        // EndPreventAddRemoveRenderer, while the removals are still pending.
        const size_t pendingBefore = scene.GetPendingRemovalCount();
        scene.BeginPreventAddRemoveRenderer();
        // Bit 64 of the hide flags keeps scripts from destroying the camera meanwhile.
        const int hideFlags = GetHideFlags();
        SetHideFlags(hideFlags | 64);
        if (GameObject* go = GetGameObjectPtr())
        {
            MessageData data;
            go->SendMessageAny(MessageIdentifier::kPreRender, data);
        }
        FireManagedCameraCallback(*this, ManagedCameraCallback::kPreRender);
        // The bit is removed only if it was not set beforehand, and the flags are read again to
        // keep other changes by scripts. Flags of 1 become 65; if a script adds 2 they are 67, and
        // end as 3.
        if ((hideFlags & 64) == 0)
            SetHideFlags(GetHideFlags() & ~64);
        // A renderer the scripts destroyed or disabled is still in the visible lists, its node
        // waiting for removal and the renderer perhaps freed: the render must not reach it.
        if (scene.GetPendingRemovalCount() != pendingBefore)
            DropRenderersPendingRemoval(results);
        scene.EndPreventAddRemoveRenderer();
    }
    // The callbacks may have changed the viewport, clip planes or lens, so validity is tested
    // again. The rendering mark must be cleared on this exit, or later renders of this camera
    // would be refused.
    if (!IsValidToRender())
    {
        WarningStringObject("After executing OnPreRender callback Camera is no longer valid to render.",
                            GetInstanceID());
        m_IsRendering = false;
        return;
    }
    SharedRendererScene& scene = results.GetOrCreateSharedRendererScene();
    // Declared outside the block because params may point to it until SetupRender has used it.
    CameraRenderingParams local;
    if (params == nullptr)
    {
        local = ExtractCameraRenderingParams();
        params = &local;
    }
    UpdateDepthTextures(results, scene, renderFlags);
    SetupRender(context, *params, renderFlags | kRenderFlagPrepareImageFilters);
    DoRender(results, scene, renderFlags);
    // A disabled camera rendered without the standalone flag gets the scene loop but no halos,
    // flares, image filters, GUI layer or final camera event.
    const bool endOfRenderWork = (renderFlags & kRenderFlagStandalone) != 0 || GetEnabled();
    if (endOfRenderWork)
    {
        if (results.shaderReplaceData.replacementShader == nullptr)
            DoRenderPostLayers(&results, context, renderFlags);
        RenderImageFilters(*m_RenderLoop, GetTargetTexture(), false);
    }
    // The filters have finished with the intermediate textures, so the GUI layer and the last
    // event must see the camera's real target instead.
    m_CurrentTargetTexture = GetTargetTexture();
    m_IsRendering = false;
    if (endOfRenderWork)
    {
        if ((renderFlags & kRenderFlagNoScriptCallbacks) == 0)
            DoRenderGUILayer(context, renderFlags);
        RunCameraEvent(kCameraEventAfterEverything, context);
    }
    // The command buffers give back their temporaries and material references of this render: the
    // lights' first, then the camera's.
    for (const ActiveLight& light : results.activeLights.lights)
        if (light.lightData != nullptr)
            light.lightData->m_RenderEvents.Cleanup();
    m_RenderEvents.Cleanup();
    if (m_RenderLoop != nullptr)
    {
        CleanupAfterRenderLoop(*m_RenderLoop);
        // A render whose final chain did not run gives its temporaries back here.
        m_RenderLoop->imageFilters.ReleaseTargets();
    }
    // The depth textures go last, so they stay available to the image filters, the GUI layer and
    // the final camera event.
    CleanupDepthTextures();
}
