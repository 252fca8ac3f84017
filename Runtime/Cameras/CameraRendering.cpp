// What one camera render sets up on the device: validity, the transform snapshot and the camera's
// built-in shader values.
#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraUtil.h"
#include "Runtime/Cameras/IntermediateRenderer.h"
#include "Runtime/Cameras/RenderLoop.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Shaders/GlobalShaderState.h"
#include "Runtime/Shaders/ShaderPassContext.h"

namespace
{
void SetBuiltinVector(BuiltinShaderParamValues& values, const char* name, const Vector4f& value)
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
enum : uint32_t
{
    kClearColorBit = 1,
    kClearDepthBit = 2,
    kClearStencilBit = 4
};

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
    device.SetScissorRect(RectfToRectInt(rectangle));
    if (g_SharedPassContext != nullptr)
        GraphicsHelper::Clear(flags, color, 1.0F, 0, *g_SharedPassContext);
    device.DisableScissor();
}
} // namespace

Material* Camera::GetSkyboxMaterial() const
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
}

void Camera::Clear()
{
    ClearFramebuffer(m_State.m_ClearFlags, GetRenderRectangle(), m_State.m_BackGroundColor,
                     GetSkyboxMaterial() != nullptr, false);
}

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
    const bool onTarget = r.x < 1.0F && r.x + r.width > 0.0F && r.y < 1.0F && r.y + r.height > 0.0F;
    const bool depth = m_State.m_NearClip < m_State.m_FarClip && (m_State.m_Orthographic || m_State.m_NearClip > 0.0F);
    const float size = m_State.m_Orthographic ? m_State.m_OrthographicSize : m_State.m_FieldOfView;
    return sized && onTarget && depth && std::fabs(size) >= 1e-6F;
}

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
    SetBuiltinVector(values, "_WorldSpaceCameraPos", Vector4f(position.x, position.y, position.z, 0.0F));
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
    const float invNear = n == 0.0F ? 1.0F : 1.0F / n;
    const float invFar = f == 0.0F ? 1.0F : 1.0F / f;
    const float r = invNear * f;
    SetBuiltinVector(values, "_ProjectionParams",
                     Vector4f(device.GetInvertProjectionMatrix() ? -1.0F : 1.0F, n, f, invFar));
    const Rectf rect = GetCameraRect(true);
    SetBuiltinVector(values, "_ScreenParams",
                     Vector4f(rect.width, rect.height, 1.0F + 1.0F / rect.width, 1.0F + 1.0F / rect.height));
    const double oneMinusR = 1.0 - double(r);
    Vector4f z(float(oneMinusR), r, float(double(invFar) * oneMinusR), invFar * r);
    if (GetGraphicsCaps().usesReverseZ)
        z = Vector4f(-z.x, z.x + z.y, -z.z, z.z + z.w);
    SetBuiltinVector(values, "_ZBufferParams", z);
    const Matrix4x4f& p = params.projectionMatrix;
    const bool orthographicProjection =
        p.Get(3, 0) == 0.0F && p.Get(3, 1) == 0.0F && p.Get(3, 2) == 0.0F && p.Get(3, 3) == 1.0F;
    const float size = m_State.m_OrthographicSize;
    SetBuiltinVector(values, "tavlo_OrthoParams",
                     Vector4f(size * GetAspect(), size, 0.0F, orthographicProjection ? 1.0F : 0.0F));
    Matrix4x4f inverseProjection;
    InvertMatrix4x4_Full(p.GetPtr(), inverseProjection.GetPtr());
    SetBuiltinMatrix(values, "tavlo_CameraProjection", p);
    SetBuiltinMatrix(values, "tavlo_CameraInvProjection", inverseProjection);
}

void Camera::ThreadedCleanup()
{
    if (m_RenderLoop != nullptr)
        CleanupAfterRenderLoop(*m_RenderLoop);
    DeleteRenderLoop(m_RenderLoop);
    m_RenderLoop = nullptr;
    delete m_IntermediateRenderers;
    m_IntermediateRenderers = nullptr;
}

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
            return;
        }
}

void Camera::InvokePostRenderCallbacks()
{
    // A callback may add or remove entries: walk a copy.
    const std::vector<std::pair<PostRenderCallback, void*>> callbacks = m_PostRenderCallbacks;
    for (const auto& entry : callbacks)
        entry.first(*this, entry.second);
}

void Camera::SetupRender(ShaderPassContext& context, const CameraRenderingParams& params, int)
{
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(params.projectionMatrix);
    device.SetViewMatrix(params.worldToCameraMatrix);
    SetCameraShaderProps(context, params);
}

void Camera::DoRender(CullResults& results, SharedRendererScene& scene, int renderFlags)
{
    if (!IsValidToRender())
        return;
    if (m_RenderLoop == nullptr)
        m_RenderLoop = CreateRenderLoop(*this);
    InitializeRenderLoopContext(this, scene, m_RenderLoop);
    m_RenderLoop->PrepareFrame(false, false);
    BuildRenderObjectLists(*m_RenderLoop->context);
    (void)results;
    if ((renderFlags & kRenderFlagNoScriptCallbacks) == 0)
    {
        InvokePostRenderCallbacks();
        if (GameObject* go = GetGameObjectPtr())
        {
            MessageData data;
            go->SendMessageAny(MessageIdentifier::kPostRender, data);
        }
    }
    GetGfxDevice().SetBackfaceMode(false);
}

void Camera::Render(CullResults& results, ShaderPassContext& context, int renderFlags)
{
    Render(results, context, nullptr, renderFlags);
}

void Camera::Render(CullResults& results, ShaderPassContext& context, const CameraRenderingParams* params,
                    int renderFlags)
{
    if (!IsValidToRender() || !results.culled)
        return;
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
    GlobalCallbacks::Get().beginCameraRender.Invoke(this);
    if ((renderFlags & kRenderFlagNoScriptCallbacks) == 0)
    {
        RendererScene& scene = GetRendererScene();
        scene.BeginPreventAddRemoveRenderer();
        // Bit 64 of the hide flags keeps scripts from destroying the camera meanwhile.
        const int hideFlags = GetHideFlags();
        SetHideFlags(hideFlags | 64);
        if (GameObject* go = GetGameObjectPtr())
        {
            MessageData data;
            go->SendMessageAny(MessageIdentifier::kPreRender, data);
        }
        if ((hideFlags & 64) == 0)
            SetHideFlags(GetHideFlags() & ~64);
        scene.EndPreventAddRemoveRenderer();
    }
    if (!IsValidToRender())
    {
        WarningStringObject("After executing OnPreRender callback Camera is no longer valid to render.",
                            GetInstanceID());
        m_IsRendering = false;
        return;
    }
    SharedRendererScene& scene = results.GetOrCreateSharedRendererScene();
    CameraRenderingParams local;
    if (params == nullptr)
    {
        local = ExtractCameraRenderingParams();
        params = &local;
    }
    SetupRender(context, *params, renderFlags | kRenderFlagPrepareImageFilters);
    DoRender(results, scene, renderFlags);
    m_CurrentTargetTexture = m_TargetTexturePtr;
    m_IsRendering = false;
    if (m_RenderLoop != nullptr)
        CleanupAfterRenderLoop(*m_RenderLoop);
}
