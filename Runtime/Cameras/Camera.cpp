/*
 * Keeps a camera's lens, viewport and target settings in m_State and defers the matrix work:
 * setters store a value and raise dirty flags, and the matrices are worked out when next asked
 * for. An implicit aspect is instead computed at once, from the target rectangle clipped by the
 * normalized viewport, whenever one of its inputs is set here. Target changes, from a texture,
 * from buffers or from scripts, meet in SetTargetTextureBuffers, which swaps the surfaces and
 * registers the camera with the render manager again. Render textures are reached through
 * installed hooks that map between instance IDs, texture pointers and surfaces.
 */
#include "Runtime/Cameras/Camera.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/IntermediateRenderer.h"
#include "Runtime/Cameras/RenderManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TavloDisplayManager.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Persistence/Transfer/TransferNameConversions.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Textures/RenderTexture.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(Camera, "Camera", "", 20, kClassSealed, &Camera::InitializeClass, nullptr,
                                 &Camera::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(Camera)

namespace
{
// Shared by every camera. With a hook left null, lookups report no texture and instance IDs come
// back as 0, so cameras then fall through to their other targets.
CameraRenderTextureHooks s_RenderTextureHooks;

// The culling mask's stored form: a version-2 bit field. Masks stored as version 1 kept 16
// layers, so one whose bit 5 is set covers the upper 16 layers too.
struct CameraCullingMask
{
    // A reference to the camera's own field, so reading writes straight into m_State and nothing
    // has to be copied back.
    unsigned& bits;
    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(bits, "m_Bits", TransferMetaFlags(0x400001));
        // Runs after the bits are read, and not on writing. A version-1 mask of 0x0021 becomes
        // 0xFFFF0021, while 0x0001 has bit 5 clear and stays as it is.
        if (transfer.IsReading() && transfer.IsOldVersion(1) && (bits & 0x20u) != 0)
            bits |= 0xFFFF0000u;
    }
};

// The target texture reference, stored as a render-texture reference.
struct CameraTargetTextureReference
{
    // Also a reference into m_State. The field is a plain instance ID in memory; the type string
    // makes the stored form a typed reference.
    int& instanceID;
    static const char* GetTypeString() { return "PPtr<RenderTexture>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferInstanceIDReference(instanceID, transfer);
    }
};

// The cast holds because InitializeClass registers this callback for the Camera type, which is
// sealed.
void OnCameraTransformChanged(void* receiver, int, MessageData&)
{
    static_cast<Camera*>(receiver)->TransformChanged();
}

// The implicit aspect is worked out again on every wake of an animated camera, so these three
// are inline in their callers.
// Stereo with the VR device and the screen already asked for, so that one target rectangle asks
// each of them once. The cheap tests go first: all of them are plain queries.
[[gnu::always_inline]] inline bool StereoWith(const Camera& camera, const IVRDevice* vr, const ScreenManager* screen)
{
    // Two sources can give stereo: an active VR device, if the camera's eye mask is not None, or a
    // stereoscopic screen. A camera with mask None can therefore still pass this test through the
    // screen.
    const bool vrStereo = vr != nullptr && vr->GetActive() && camera.GetTargetEye() != kTargetEyeMaskNone;
    if (!vrStereo && (screen == nullptr || !screen->IsStereoscopic()))
        return false;
    // A camera with a texture of its own renders in stereo only while its stereo render runs, unless
    // it is a VR camera.
    return camera.GetCameraType() == kCameraTypeVR || camera.IsRenderingStereo() ||
           camera.GetTargetTexture() == nullptr;
}

// The first source that applies wins: the target texture, an explicitly set color surface, a
// secondary display, the VR eye texture, then the screen. Every result starts at (0, 0), so just
// the size differs.
[[gnu::always_inline]] inline Rectf TargetRect(const Camera& camera)
{
    // The ID test spares cameras without a texture the hook call. A texture without a color
    // surface is not an error here; the search goes on below.
    if (camera.GetTargetTextureInstanceID() != 0)
    {
        CameraRenderTextureInfo info;
        if (LookupCameraRenderTexture(camera.GetTargetTextureInstanceID(), info) && info.color.object != nullptr)
            return Rectf(0.0f, 0.0f, float(info.color.object->width), float(info.color.object->height));
    }
    // Clearing the target texture stores the back buffer's surface in this slot, so a non-null
    // surface alone does not mean an off-screen target. Back-buffer surfaces are passed over and
    // the size comes from the display, the VR device or the screen.
    const RenderSurfaceHandle first = camera.GetTargetColorBuffer(0);
    if (first.object != nullptr && !first.object->backBuffer)
        return Rectf(0.0f, 0.0f, float(uint32_t(first.object->width)), float(uint32_t(first.object->height)));
    // Display 0 takes its size from the sources below, and so does a display index for which no
    // device is found.
    if (camera.GetTargetDisplay() != 0)
        if (const DisplayDevice* display = TavloDisplayManager_GetDisplayDeviceAt(camera.GetTargetDisplay()))
            return Rectf(0.0f, 0.0f, float(display->renderingWidth), float(display->renderingHeight));
    const IVRDevice* vr = GetIVRDevice();
    const ScreenManager* screen = GetScreenManagerPtr();
    // Stereo can come from the screen alone, with no VR device at all, so the device is tested
    // again before its eye size is read.
    if (StereoWith(camera, vr, screen) && vr != nullptr && vr->GetActive())
        return Rectf(0.0f, 0.0f, float(vr->GetEyeTextureWidth()), float(vr->GetEyeTextureHeight()));
    // Without a screen manager the rectangle is empty instead of the call failing, which lets
    // cameras wake in a host that has no screen.
    return Rectf(0.0f, 0.0f, screen != nullptr ? float(screen->GetWidth()) : 0.0f,
                 screen != nullptr ? float(screen->GetHeight()) : 0.0f);
}

[[gnu::always_inline]] inline float ImplicitAspect(const Camera& camera)
{
    const Rectf rect = ClipViewportToTarget(TargetRect(camera), camera.GetNormalizedViewportRect());
    // A clipped area of 1920 by 1080 gives about 1.78. A height of zero gives 1, which keeps
    // infinity and NaN out of the projection.
    return rect.height == 0.0f ? 1.0f : rect.width / rect.height;
}

} // namespace

void SetCameraRenderTextureHooks(const CameraRenderTextureHooks& hooks)
{
    s_RenderTextureHooks = hooks;
}

const CameraRenderTextureHooks& GetCameraRenderTextureHooks()
{
    return s_RenderTextureHooks;
}

// The output is overwritten in every case. On failure it holds the default value, even if the hook
// filled part of it, so a caller may read its fields without testing the result, as
// ResolveScriptBuffer does.
bool LookupCameraRenderTexture(int instanceID, CameraRenderTextureInfo& out)
{
    out = CameraRenderTextureInfo();
    if (instanceID == 0 || s_RenderTextureHooks.lookup == nullptr)
        return false;
    // A hook that reports success without a texture pointer counts as a failure.
    if (s_RenderTextureHooks.lookup(instanceID, out) && out.texture != nullptr)
        return true;
    out = CameraRenderTextureInfo();
    return false;
}

// The reverse of the lookup. Zero stands for no texture, and the target ID in m_State uses the
// same convention.
int GetCameraRenderTextureInstanceID(const RenderTexture* texture)
{
    if (texture == nullptr || s_RenderTextureHooks.instanceIDOf == nullptr)
        return 0;
    return s_RenderTextureHooks.instanceIDOf(texture);
}

Camera::Camera(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    m_State.m_WorldToCameraMatrix.SetIdentity();
    m_State.m_ProjectionMatrix.SetIdentity();
    m_State.m_WorldToClipMatrix.SetIdentity();
    m_State.m_SkyboxProjectionMatrix.SetIdentity();
    for (int eye = 0; eye < 2; ++eye)
    {
        m_State.m_StereoViewMatrices[eye].SetIdentity();
        m_State.m_StereoProjectionMatrices[eye].SetIdentity();
    }
    m_State.m_CullingMatrix.SetIdentity();
    // Empty until Reset or a load supplies the real viewport; Reset makes it the full target.
    m_State.m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    m_PreviousViewProjectionMatrix.SetIdentity();
    m_NonJitteredProjectionMatrix.SetIdentity();
}

void Camera::InitializeClass()
{
    // Lets data stored under the older field name be read into the field that Transfer calls
    // "orthographic". The second string has to match the name used there exactly.
    RegisterAllowNameConversion("Camera", "is ortho graphic", "orthographic");
    // Hosts that bring the classes up before the messages are numbered register it later.
    if (MessageIdentifier::kTransformChanged.messageID >= 0)
        MessageHandler::Get().RegisterMessageCallback(TypeOf<Camera>(), MessageIdentifier::kTransformChanged,
                                                      &OnCameraTransformChanged, GetBuiltinTypeRecord("int"));
}

void Camera::CleanupClass()
{
}

void Camera::Reset()
{
    Super::Reset();
    m_State.m_FieldOfView = 60.0f;
    m_State.m_NearClip = 0.3f;
    m_State.m_FarClip = 1000.0f;
    m_State.m_OrthographicSize = 5.0f;
    m_State.m_Orthographic = false;
    m_State.m_Depth = 0.0f;
    m_State.m_ClearFlags = kClearSkybox;
    m_State.m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
    m_State.m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_State.m_RenderingPath = kRenderPathUseProjectSettings;
    m_State.m_TargetDisplay = 0;
    m_State.m_TargetEye = kTargetEyeMaskBoth;
    m_State.m_HDR = false;
    // A starting value. While the aspect is implicit, AwakeFromLoad and AddToManager replace it
    // with one worked out from the target.
    m_State.m_Aspect = 1.0f;
    m_State.m_OpaqueSortMode = 0;
    m_State.m_TransparencySortMode = 0;
    // The fields above were assigned without their setters, so the cached matrices have to be
    // marked stale by hand.
    m_State.m_DirtyWorldToCameraMatrix = m_State.m_DirtyProjectionMatrix = true;
    m_State.m_DirtyWorldToClipMatrix = m_State.m_DirtySkyboxProjectionMatrix = true;
}

void Camera::CheckConsistency()
{
    Super::CheckConsistency();
    // A stored path outside the known range is pulled to the nearest end: 7 becomes 3 and -4
    // becomes -1, the project-settings value.
    m_State.m_RenderingPath = std::clamp(m_State.m_RenderingPath, -1, 3);
    // Orthographic cameras may sit on or behind their near plane; only perspective needs a gap.
    if (!m_State.m_Orthographic && m_State.m_NearClip < 0.01f)
        m_State.m_NearClip = 0.01f;
    // Comes after the near plane is settled, because the far plane is derived from it. A
    // perspective camera with both planes at 0 ends with near 0.01 and far 0.02; an orthographic
    // one with near -5 and far -10 keeps its near plane and gets far -4.99.
    if (m_State.m_NearClip + 0.01f > m_State.m_FarClip)
        m_State.m_FarClip = m_State.m_NearClip + 0.01f;
}

template<class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    // The names and their order define the stored form, so renaming or moving an entry changes how
    // existing data is read. Values go straight into m_State without the setters, which is why
    // AwakeFromLoad marks the matrices dirty afterwards.
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_State.m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_State.m_BackGroundColor, "m_BackGroundColor");
    transfer.Transfer(m_State.m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_State.m_NearClip, "near clip plane");
    transfer.Transfer(m_State.m_FarClip, "far clip plane");
    transfer.Transfer(m_State.m_FieldOfView, "field of view");
    transfer.Transfer(m_State.m_Orthographic, "orthographic");
    // The flag before this is a single bool, so the stream is realigned before the next float.
    transfer.Align();
    transfer.Transfer(m_State.m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_State.m_Depth, "m_Depth");
    CameraCullingMask mask{m_State.m_CullingMask};
    transfer.Transfer(mask, "m_CullingMask");
    transfer.Transfer(m_State.m_RenderingPath, "m_RenderingPath");
    // The instance ID is what gets transferred; the cached pointer m_TargetTexturePtr is not
    // touched here.
    CameraTargetTextureReference target{m_State.m_TargetTexture};
    transfer.Transfer(target, "m_TargetTexture");
    transfer.Transfer(m_State.m_TargetDisplay, "m_TargetDisplay");
    transfer.Transfer(m_State.m_TargetEye, "m_TargetEye");
    transfer.Transfer(m_State.m_HDR, "m_HDR");
    transfer.Transfer(m_State.m_OcclusionCulling, "m_OcclusionCulling");
    // One alignment serves both flags above. Putting another between them would shift the stored
    // layout.
    transfer.Align();
    transfer.Transfer(m_State.m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_State.m_StereoSeparation, "m_StereoSeparation");
    transfer.Transfer(m_State.m_StereoMirrorMode, "m_StereoMirrorMode");
}

void Camera::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // A load from a file registers through AddToManager; a change at run time re-sorts here.
    if ((mode & 1) == 0 && IsAddedToManager())
        GetRenderManager().ResortCamera(this);
    // A load or an animated field can change any setting without going through a setter, so no
    // cached matrix is trusted after a wake.
    m_State.m_DirtyWorldToCameraMatrix = m_State.m_DirtyProjectionMatrix = true;
    m_State.m_DirtyWorldToClipMatrix = m_State.m_DirtySkyboxProjectionMatrix = true;
    // Every animated field wakes the camera: the aspect is worked out here, without the calls
    // that mark the (already dirty) matrices again.
    if (m_State.m_ImplicitAspect)
        m_State.m_Aspect = ImplicitAspect(*this);
}

void Camera::AddToManager()
{
    GetRenderManager().AddCamera(this);
    // The aspect has to be settled before the last line of this method, which reads the projection
    // matrix.
    if (m_State.m_ImplicitAspect)
        RecomputeImplicitAspect();
    if (GameObject* go = GetGameObjectPtr())
        if (Transform* transform = go->QueryComponentTransform())
            m_State.m_LastPosition = transform->GetPosition();
    // With the last position set to the present one and the velocity at zero, a camera that was
    // moved while disabled does not start with a jump.
    m_State.m_Velocity = Vector3f::zero;
    // Starts the previous matrix from the present view, so the first frame does not compare
    // against a stale one.
    UpdatePreviousViewProjectionMatrix();
}

void Camera::RemoveFromManager()
{
    // This is also reached through SetDepth, so changing the depth of a live camera drops these
    // renderers too. SetTargetTextureBuffers talks to the manager directly and keeps them.
    ClearIntermediateRenderers(0);
    GetRenderManager().RemoveCamera(this);
}

void Camera::MainThreadCleanup()
{
    m_RenderEvents.RemoveAllCommandBuffers();
    // The target's surfaces go with the camera; the texture object stays for whoever else holds it.
    if (RenderTexture* target = GetTargetTexture())
        target->Release();
    CleanupDepthTextures();
    // The LOD selections kept for this camera go with it, so that a later camera at the same
    // address starts from none.
    dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
    LODGroupManager::CollectAllLODGroupManagers(this, managers, false);
    for (LODGroupManager* manager : managers)
        if (manager != nullptr)
            manager->DestroyCameraLODData(this);
    // The base cleanup goes last, after the steps above have used the camera's own members.
    Behaviour::MainThreadCleanup();
}

void Camera::ReregisterIfAdded()
{
    // A camera that is not registered needs nothing here, as AddToManager will register it with
    // its present settings.
    if (IsAddedToManager())
        GetRenderManager().ResortCamera(this);
}

// The view matrix is left valid, since lens changes do not move the camera. The world-to-clip
// matrix combines view and projection, so it goes stale with either; TransformChanged is the
// counterpart for movement.
void Camera::MarkProjectionDirty()
{
    m_State.m_DirtyProjectionMatrix = true;
    m_State.m_DirtyWorldToClipMatrix = true;
    m_State.m_DirtySkyboxProjectionMatrix = true;
}

// The value is stored as given. The limits on the clip planes are applied in CheckConsistency, not
// in these setters.
void Camera::SetNear(float value)
{
    m_State.m_NearClip = value;
    MarkProjectionDirty();
}

void Camera::SetFar(float value)
{
    m_State.m_FarClip = value;
    MarkProjectionDirty();
}

void Camera::SetFov(float degrees)
{
    // An explicit angle ends the implicit state, which ResetFieldOfView restores together with the
    // default of 60 degrees.
    m_State.m_ImplicitFieldOfView = false;
    m_State.m_FieldOfView = degrees;
    MarkProjectionDirty();
}

void Camera::ResetFieldOfView()
{
    m_State.m_ImplicitFieldOfView = true;
    m_State.m_FieldOfView = 60.0f;
    MarkProjectionDirty();
}

void Camera::SetOrthographicSize(float size)
{
    m_State.m_OrthographicSize = size;
    MarkProjectionDirty();
}

void Camera::SetOrthographic(bool orthographic)
{
    m_State.m_Orthographic = orthographic;
    MarkProjectionDirty();
}

void Camera::SetAspect(float aspect)
{
    m_State.m_Aspect = aspect;
    // Pins the aspect: later changes of viewport, display, eye, target or window size leave it
    // alone until ResetAspect.
    m_State.m_ImplicitAspect = false;
    MarkProjectionDirty();
}

void Camera::ResetAspect()
{
    RecomputeImplicitAspect();
    m_State.m_ImplicitAspect = true;
}

// Marks the projection dirty as well as storing the aspect, so callers need no further call.
void Camera::RecomputeImplicitAspect()
{
    m_State.m_Aspect = ImplicitAspect(*this);
    MarkProjectionDirty();
}

void Camera::SetDepth(float depth)
{
    m_State.m_Depth = depth;
    // Removing and adding again does more than re-sort: AddToManager also resets the velocity, the
    // last position and the previous view-projection matrix, and ends an explicit non-jittered
    // projection. An inactive or disabled camera just stores the depth.
    if (IsActive() && GetEnabled())
    {
        RemoveFromManager();
        AddToManager();
    }
}

void Camera::SetTargetDisplay(int display)
{
    m_State.m_TargetDisplay = display;
    if (m_State.m_ImplicitAspect)
        RecomputeImplicitAspect();
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    // Stored unclipped, so a rectangle reaching outside the target is kept as given. Clipping
    // happens when the implicit aspect is worked out.
    m_State.m_NormalizedViewPortRect = rect;
    if (m_State.m_ImplicitAspect)
        RecomputeImplicitAspect();
}

void Camera::SetScreenViewportRect(const Rectf& pixels)
{
    const Rectf target = GetCameraTargetRect(*this, true);
    // Pixels become fractions of the target: on a 1920 by 1080 target, (480, 270, 960, 540)
    // becomes (0.25, 0.25, 0.5, 0.5). A target without area would mean dividing by zero, so the
    // viewport is made empty instead.
    if (target.width > 0.0f && target.height > 0.0f)
    {
        const float inverseWidth = 1.0f / target.width;
        const float inverseHeight = 1.0f / target.height;
        m_State.m_NormalizedViewPortRect =
            Rectf((pixels.x - target.x) * inverseWidth, (pixels.y - target.y) * inverseHeight,
                  pixels.width * inverseWidth, pixels.height * inverseHeight);
    }
    else
        m_State.m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    if (m_State.m_ImplicitAspect)
        RecomputeImplicitAspect();
}

void Camera::SetTargetEye(int eye)
{
    m_State.m_TargetEye = eye;
    // The eye mask helps decide whether the eye texture or the screen gives the target size, so
    // the aspect may change with it.
    if (m_State.m_ImplicitAspect)
        RecomputeImplicitAspect();
}

bool Camera::GetStereoEnabled() const
{
    return StereoWith(*this, GetIVRDevice(), GetScreenManagerPtr());
}

// Resolves the stored instance ID through the hook and ignores the cached pointer. The result is
// null when the ID no longer names a live texture.
RenderTexture* Camera::FindTargetTexture() const
{
    CameraRenderTextureInfo info;
    return LookupCameraRenderTexture(m_State.m_TargetTexture, info) ? info.texture : nullptr;
}

bool Camera::HasNoTarget() const
{
    // A camera given buffers has no target texture, so the texture that owns color slot 0 is
    // checked too. A camera drawing to the back buffer has neither.
    return GetTargetTexture() == nullptr && m_State.m_TargetColorTextures[0] == nullptr;
}

void Camera::SetTargetTexture(RenderTexture* texture)
{
    // These stay empty when the texture cannot be looked up or when there is no graphics device;
    // the target is still switched.
    RenderSurfaceHandle color, depth;
    if (texture != nullptr)
    {
        CameraRenderTextureInfo info;
        if (LookupCameraRenderTexture(GetCameraRenderTextureInstanceID(texture), info))
        {
            color = info.color;
            depth = info.depth;
        }
    }
    else if (IsGfxDevice())
    {
        color = GetGfxDevice().GetBackBufferColorSurface();
        depth = GetGfxDevice().GetBackBufferDepthSurface();
    }
    RenderTexture* owners[1] = {texture};
    SetTargetTextureBuffers(texture, 1, &color, depth, owners);
}

void Camera::SetTargetBuffers(int count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                              RenderTexture* const* colorTextures)
{
    // With a null texture the stored ID becomes 0, and the owning textures are what tells these
    // buffers from the screen's.
    SetTargetTextureBuffers(nullptr, count, colors, depth, colorTextures);
}

void Camera::SetTargetTextureBuffers(RenderTexture* texture, int count, const RenderSurfaceHandle* colors,
                                     RenderSurfaceHandle depth, RenderTexture* const* colorTextures)
{
    // Keeps the count within the fixed arrays; the loops below rely on it.
    count = std::clamp(count, 0, int(kMaxColorTargets));
    const int newID = GetCameraRenderTextureInstanceID(texture);
    // The ID and the pointer must both match for the target to count as unchanged. For a real
    // texture that settles it; without one, the buffers have to be compared, since many different
    // sets share ID 0.
    if (newID == m_State.m_TargetTexture && texture == GetTargetTexture())
    {
        if (texture != nullptr)
            return;
        bool same = count == m_State.m_TargetColorBufferCount && depth == m_State.m_TargetDepthBuffer;
        for (int i = 0; same && i < count; ++i)
            same = std::memcmp(&colors[i], &m_State.m_TargetColorBuffer[i], sizeof(RenderSurfaceHandle)) == 0;
        if (same)
            return;
    }
    RenderManager* manager = GetRenderManagerPtr();
    // The current camera and the lack of a target are both read before anything changes, because
    // HasNoTarget would answer for the new target after the assignments below.
    Camera* current = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr;
    const bool hadNoTarget = HasNoTarget();

    m_State.m_TargetTexture = newID;
    m_TargetTexturePtr = texture;
    // Runs over every slot, not just the used ones: going from four buffers to one empties slots 1
    // to 3, so no old surface or owner remains.
    for (int i = 0; i < kMaxColorTargets; ++i)
    {
        m_State.m_TargetColorBuffer[i] = i < count ? colors[i] : RenderSurfaceHandle();
        m_State.m_TargetColorTextures[i] = i < count && colorTextures != nullptr ? colorTextures[i] : nullptr;
    }
    m_State.m_TargetColorBufferCount = count;
    m_State.m_TargetDepthBuffer = depth;
    // Has to follow the assignments above, as the target rectangle is read from the new surfaces.
    if (m_State.m_ImplicitAspect)
        RecomputeImplicitAspect();
    if (IsAddedToManager())
    {
        GetRenderManager().RemoveCamera(this);
        GetRenderManager().AddCamera(this);
        // Makes this camera current again if it was so before and has just moved from the screen
        // to a texture. Other changes leave the current camera to the manager.
        if (current == this && hadNoTarget && (texture != nullptr || m_State.m_TargetColorTextures[0] != nullptr))
            GetRenderManager().SetCurrentCamera(this);
    }
}

namespace
{
// A script's surface: null means the back buffer's when the entry names no live texture (a live
// texture's buffer without its surface is refused: it would pair the back buffer with the
// texture); any other pointer must be the back buffer's or one of the surfaces of the live texture
// the entry names. Nothing is read through the pointer.
bool ResolveScriptBuffer(const ScriptingRenderBuffer& entry, RenderSurfaceHandle backBuffer,
                         RenderSurfaceHandle& surface, RenderTexture*& texture)
{
    // The result can be ignored, because a failed lookup leaves the texture null and the surfaces
    // empty.
    CameraRenderTextureInfo info;
    LookupCameraRenderTexture(entry.m_RenderTextureInstanceID, info);
    texture = info.texture;
    const RenderSurfaceHandle given(entry.m_BufferPtr);
    if (given.object == nullptr)
    {
        surface = backBuffer;
        return texture == nullptr;
    }
    surface = given;
    return given == backBuffer || (texture != nullptr && (given == info.color || given == info.depth));
}
} // namespace

void Camera::SetTargetBuffersScript(int count, const ScriptingRenderBuffer* colors, const ScriptingRenderBuffer* depth)
{
    // Every check in this method works on local copies, and m_State changes in the final call
    // alone. A refused request leaves the camera's present targets as they were.
    if (count < 1 || count > kMaxColorTargets || colors == nullptr || depth == nullptr)
    {
        ErrorString("Invalid color buffer count for SetTargetBuffers");
        return;
    }
    // Without a device both back-buffer handles are empty, and a null entry then resolves to an
    // empty surface.
    const bool haveDevice = IsGfxDevice();
    const RenderSurfaceHandle backColor =
        haveDevice ? GetGfxDevice().GetBackBufferColorSurface() : RenderSurfaceHandle();
    const RenderSurfaceHandle backDepth =
        haveDevice ? GetGfxDevice().GetBackBufferDepthSurface() : RenderSurfaceHandle();

    RenderSurfaceHandle surfaces[kMaxColorTargets];
    RenderTexture* textures[kMaxColorTargets] = {};
    for (int i = 0; i < count; ++i)
        if (!ResolveScriptBuffer(colors[i], backColor, surfaces[i], textures[i]))
        {
            ErrorString(
                "Camera.SetTargetBuffers: a RenderBuffer is neither the screen's nor one of its RenderTexture's.");
            return;
        }
    RenderSurfaceHandle depthSurface;
    RenderTexture* depthTexture = nullptr;
    if (!ResolveScriptBuffer(*depth, backDepth, depthSurface, depthTexture))
    {
        ErrorString("Camera.SetTargetBuffers: a RenderBuffer is neither the screen's nor one of its RenderTexture's.");
        return;
    }
    const bool depthFromScreen = depthTexture == nullptr;

    // Comparing with entry 0 is enough to prove that the whole set agrees. One texture buffer and
    // one screen buffer are refused, whichever comes first.
    for (int i = 1; i < count; ++i)
        if ((textures[i] != nullptr) != (textures[0] != nullptr))
        {
            ErrorString("You're trying to mix color buffers from RenderTexture and from screen.");
            return;
        }
    if ((textures[0] == nullptr) != depthFromScreen)
    {
        ErrorString("You're trying to mix color and depth buffers from RenderTexture and from screen.");
        return;
    }
    // An empty surface measures 0 by 0, so a set made up of empty surfaces passes the size checks,
    // while an empty one beside a real one fails.
    auto width = [](RenderSurfaceHandle h) { return h.object != nullptr ? h.object->width : 0; };
    auto height = [](RenderSurfaceHandle h) { return h.object != nullptr ? h.object->height : 0; };
    for (int i = 1; i < count; ++i)
        if (width(surfaces[i]) != width(surfaces[0]) || height(surfaces[i]) != height(surfaces[0]))
        {
            ErrorString("Camera.SetTargetBuffers can only accept RenderBuffers with same size.");
            return;
        }
    if (width(depthSurface) != width(surfaces[0]) || height(depthSurface) != height(surfaces[0]))
    {
        ErrorString("Camera.SetTargetBuffers can only accept RenderBuffers with same size.");
        return;
    }
    // No single target texture is named; the owners go along per slot, so HasNoTarget can still
    // see that the camera draws into a texture.
    SetTargetTextureBuffers(nullptr, count, surfaces, depthSurface, textures);
}

int Camera::CalculateRenderingPath() const
{
    int path = m_State.m_RenderingPath;
    if (path == kRenderPathUseProjectSettings)
    {
        // Without a settings object the default tier's path is used, so the project-settings value
        // resolves here as well.
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        path = settings != nullptr ? settings->GetCurrentTierSettings().renderingPath
                                   : TierGraphicsSettings().renderingPath;
    }
    // The two deferred paths are the ones with conditions to meet; other paths are returned
    // unchecked.
    if (path != kRenderPathPrePass && path != kRenderPathDeferred)
        return path;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if ((path == kRenderPathPrePass && !caps.hasDeferredLighting) ||
        (path == kRenderPathDeferred && !caps.hasDeferredShading))
        return kRenderPathForward;
    if (m_State.m_Orthographic)
        return kRenderPathForward;
    // A plain symmetric perspective matrix holds zero in both entries. A custom projection with
    // either one set is rendered forward.
    const Matrix4x4f& projection = GetProjectionMatrix();
    if (projection.Get(2, 0) != 0.0f || projection.Get(2, 1) != 0.0f)
        return kRenderPathForward;
    return path;
}

std::vector<std::string> Camera::GetHDRWarnings() const
{
    std::vector<std::string> warnings;
    // The resolved path counts, not the stored one: a camera set to deferred that falls back to
    // forward gets the antialiasing warning. The checks are independent, so several warnings can
    // be returned together.
    const int path = CalculateRenderingPath();
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality != nullptr && quality->GetCurrent().antiAliasing > 0 && path == kRenderPathForward)
        warnings.emplace_back(
            "HDR and MultisampleAntiAliasing (in Forward Rendering Path) is not supported. This camera "
            "will render without HDR buffers. Disable Antialiasing in the Quality settings if you want "
            "to use HDR.");
    const GraphicsCaps& caps = GetGraphicsCaps();
    // -1 means there is no device to ask. The range test below then skips the lookup, and it also
    // keeps the format within the capability array.
    const int format = IsGfxDevice() ? GetGfxDevice().GetDefaultHDRRTFormat() : -1;
    if (format >= 0 && format < kRTFormatCount && !caps.supportsRenderTextureFormat[format])
        warnings.emplace_back(
            "HDR RenderTexture format is not supported on this platform. This camera will render without HDR buffers.");
    if (path == kRenderPathDeferred && !caps.hasMixedBitDepthRenderTargets)
        warnings.emplace_back("HDR in combination with Deferred Shading Rendering Path requires mixed bit depth MRTs, "
                              "which are not available on this platform. This camera will render without HDR buffers.");
    return warnings;
}

void Camera::WindowSizeHasChanged()
{
    if (m_State.m_ImplicitAspect)
        RecomputeImplicitAspect();
}

void Camera::TransformChanged()
{
    // The projection does not depend on where the camera stands, so its flags are left alone.
    m_State.m_DirtyWorldToCameraMatrix = true;
    m_State.m_DirtyWorldToClipMatrix = true;
}

void Camera::OnRenderSurfaceDestroyed(RenderSurfaceHandle surface, RenderTexture* texture)
{
    // The surface may belong to the camera as color, as depth or through its target texture; any
    // one match is enough to let go of the stored handles.
    const bool isTarget = texture != nullptr && texture == GetTargetTexture();
    bool colorMatch = false;
    for (int i = 0; i < m_State.m_TargetColorBufferCount && i < kMaxColorTargets; ++i)
        colorMatch = colorMatch || m_State.m_TargetColorBuffer[i] == surface;
    const bool depthMatch = m_State.m_TargetDepthBuffer == surface;
    if (depthMatch || isTarget || colorMatch)
    {
        // With slot 0 empty, the target rectangle is taken from a later source. The count of 1
        // keeps loops over the used slots away from the remaining entries.
        m_State.m_TargetColorBuffer[0] = RenderSurfaceHandle();
        m_State.m_TargetDepthBuffer = RenderSurfaceHandle();
        m_State.m_TargetColorBufferCount = 1;
    }
    // Limited to cameras that were given buffers; the loss of a target texture is reported by
    // OnRenderTextureDestroyed.
    if ((depthMatch || colorMatch) && GetTargetTexture() == nullptr)
        ErrorStringObject("Releasing render texture whose render buffer is set as Camera's target buffer with "
                          "Camera.SetTargetBuffers!",
                          GetInstanceID());
}

void Camera::OnRenderTextureDestroyed(RenderTexture* texture)
{
    if (texture == nullptr || texture != GetTargetTexture())
        return;
    RenderSurfaceHandle color, depth;
    if (IsGfxDevice())
    {
        color = GetGfxDevice().GetBackBufferColorSurface();
        depth = GetGfxDevice().GetBackBufferDepthSurface();
    }
    // Moves the camera to the back buffer before the error is reported. Since the lost texture is
    // still the target at this point, the early return for an unchanged target is not taken.
    SetTargetTextureBuffers(nullptr, 1, &color, depth, nullptr);
    ErrorStringObject("Releasing render texture that is set as Camera.targetTexture!", GetInstanceID());
}

void Camera::UpdatePreviousViewProjectionMatrix()
{
    // A copy, because the device converts the matrix in place to its own conventions and the
    // camera's cached projection must stay as it is. Without a device the unconverted matrix is
    // used.
    Matrix4x4f projection = GetProjectionMatrix();
    if (GfxDevice* device = GetUncheckedRealGfxDevice())
    {
        const bool openGL = GetGraphicsCaps().usesOpenGLTextureCoords;
        device->CalculateDeviceProjectionMatrix(projection, openGL, !openGL);
    }
    // The view matrix is read below as a plain field, so it has to be brought up to date first.
    RefreshWorldToCamera();
    m_PreviousViewProjectionMatrix = projection * m_State.m_WorldToCameraMatrix;
    // An explicitly set non-jittered projection lasts one frame.
    m_HasNonJitteredProjectionMatrix = false;
}

const Matrix4x4f& Camera::GetNonJitteredProjectionMatrix() const
{
    return m_HasNonJitteredProjectionMatrix ? m_NonJitteredProjectionMatrix : GetProjectionMatrix();
}

void Camera::SetNonJitteredProjectionMatrix(const Matrix4x4f& matrix)
{
    m_NonJitteredProjectionMatrix = matrix;
    // Holds until UpdatePreviousViewProjectionMatrix next runs and clears the flag; after that the
    // ordinary projection is returned again.
    m_HasNonJitteredProjectionMatrix = true;
}

void Camera::CopyFrom(const Camera& other)
{
    GameObject* mine = GetGameObjectPtr();
    GameObject* theirs = other.GetGameObjectPtr();
    if (mine != nullptr && theirs != nullptr)
    {
        Transform* to = mine->QueryComponentTransform();
        Transform* from = theirs->QueryComponentTransform();
        if (to != nullptr && from != nullptr)
        {
            // Position and rotation are copied in world space but scale is local, so under
            // differently scaled parents the two cameras can differ in overall scale.
            to->SetLocalScale(from->GetLocalScale());
            to->SetPosition(from->GetPosition());
            // Normalized so that rounding error in the source rotation is not passed on.
            to->SetRotation(Normalize(from->GetRotation()));
        }
        mine->SetLayer(theirs->GetLayer());
    }
    // Comes after the transform is set, so the matrices and dirty flags end up as the source has
    // them. Members outside m_State, such as the previous view-projection matrix, the render
    // events and the intermediate renderers, stay this camera's own.
    m_State = other.m_State;
}

void Camera::UpdateVelocity()
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    m_State.m_LastPosition = position;
}

void Camera::ClearIntermediateRenderers(unsigned long index)
{
    // Clearing does not create the list; a camera that never asked for intermediate renderers has
    // none.
    if (m_IntermediateRenderers != nullptr)
        m_IntermediateRenderers->Clear(index);
}

IntermediateRenderers& Camera::GetIntermediateRenderers()
{
    // Created on the first request and kept, so later calls return the same object.
    if (m_IntermediateRenderers == nullptr)
        m_IntermediateRenderers = new IntermediateRenderers();
    return *m_IntermediateRenderers;
}

Rectf GetCameraOrWindowRect(const Camera* camera)
{
    // A null camera stands for the whole window, which is 0 by 0 when there is no screen manager.
    if (camera != nullptr)
        return camera->GetCameraRect(true);
    const ScreenManager* screen = GetScreenManagerPtr();
    return Rectf(0.0f, 0.0f, screen != nullptr ? float(screen->GetWidth()) : 0.0f,
                 screen != nullptr ? float(screen->GetHeight()) : 0.0f);
}

// The unnamed flag has no effect: the result is the same for true and false.
Rectf GetCameraTargetRect(const Camera& camera, bool)
{
    return TargetRect(camera);
}
