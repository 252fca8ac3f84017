/*
 * Keeps a probe's settings in range, decides which texture it shows, and books its rendering with
 * the ReflectionProbes manager. ScheduleRender queues the work, a renderer borrowed through
 * GetCachedRenderer carries it, and UseRendererResult copies the outcome into the requested target
 * or the probe's own texture. GetTexture then picks among target, own, custom and baked textures,
 * and UpdateRenderData copies that choice with the bounds into m_RenderData. Textures are held as
 * instance IDs and looked up at each use, while the renderer is on loan and has to be given back.
 */
#include "Runtime/Lighting/ReflectionProbe.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/CubemapGPUUtility.h"
#include "Runtime/Cameras/ImageFilters.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/ReflectionProbeRenderer.h"
#include "Runtime/Lighting/StoredLayerMask.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectTransfer.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

TAVLO_IMPLEMENT_CLASS(ReflectionProbe, "ReflectionProbe", "", 215, kClassSealed);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(ReflectionProbe)

namespace
{
// Stores a plain instance ID as a texture reference instead of a number. It holds a reference to
// the member, so reading writes straight into the probe.
struct ProbeTextureReference
{
    int& instanceID;
    static const char* GetTypeString() { return "PPtr<Texture>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferInstanceIDReference(instanceID, transfer);
    }
};
} // namespace

// The stored order is not the member order: the clear flags and background colour come before the
// mask, the importance after the four flags (the only alignment follows it), and the custom
// cubemap before the baked one.
template<class TransferFunction>
void ReflectionProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Data saved here is marked version 2, so the intensity conversion at the end is not applied
    // to it again on the next load.
    transfer.SetVersion(2);
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Mode, "m_Mode");
    transfer.Transfer(m_RefreshMode, "m_RefreshMode");
    transfer.Transfer(m_TimeSlicingMode, "m_TimeSlicingMode");
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_UpdateFrequency, "m_UpdateFrequency");
    transfer.Transfer(m_BoxSize, "m_BoxSize");
    transfer.Transfer(m_BoxOffset, "m_BoxOffset");
    transfer.Transfer(m_NearClip, "m_NearClip");
    transfer.Transfer(m_FarClip, "m_FarClip");
    transfer.Transfer(m_ShadowDistance, "m_ShadowDistance");
    // The member is signed but the stored field is unsigned, so it goes through a local. The copy
    // back matters when reading and changes nothing when writing.
    uint32_t clearFlags = uint32_t(m_ClearFlags);
    transfer.Transfer(clearFlags, "m_ClearFlags");
    m_ClearFlags = int(clearFlags);
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    StoredLayerMask mask{m_CullingMask};
    transfer.Transfer(mask, "m_CullingMask");
    transfer.Transfer(m_IntensityMultiplier, "m_IntensityMultiplier");
    transfer.Transfer(m_BlendDistance, "m_BlendDistance");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_BoxProjection, "m_BoxProjection");
    transfer.Transfer(m_RenderDynamicObjects, "m_RenderDynamicObjects");
    transfer.Transfer(m_UseOcclusionCulling, "m_UseOcclusionCulling");
    transfer.Transfer(m_Importance, "m_Importance");
    transfer.Align();
    ProbeTextureReference custom{m_CustomBakedTexture};
    transfer.Transfer(custom, "m_CustomBakedTexture");
    ProbeTextureReference baked{m_BakedTexture};
    transfer.Transfer(baked, "m_BakedTexture");
    // Intensities were linear before version 2.
    if (transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1))
        m_IntensityMultiplier = LinearToGammaSpace(m_IntensityMultiplier);
}

void ReflectionProbe::CheckConsistency()
{
    Super::CheckConsistency();
    m_Resolution = std::max(m_Resolution, 2);
    m_UpdateFrequency = std::max(m_UpdateFrequency, 0);
    // Written as a negated comparison so that a NaN, which fails every comparison, also ends up at
    // the limit. The shadow distance and the far plane use the same form.
    if (!(m_NearClip > 0.01F))
        m_NearClip = 0.01F;
    if (!(m_ShadowDistance > 0.0F))
        m_ShadowDistance = 0.0F;
    // Comes after the near plane because it builds on the corrected value.
    if (!(m_FarClip > m_NearClip + 0.00001F))
        m_FarClip = m_NearClip + 0.00001F;
    if (m_IntensityMultiplier < 0.0F)
        m_IntensityMultiplier = 0.0F;
    if (m_BlendDistance < 0.0F)
        m_BlendDistance = 0.0F;
    if (m_Importance < 0)
        m_Importance = 0;
}

void ReflectionProbe::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    m_Changed = true;
    ReflectionProbes* probes = GetReflectionProbesPtr();
    // Asked once and used by both branches below: a probe the manager does not hold as active is
    // never scheduled here.
    const bool active = probes != nullptr && probes->IsActiveProbe(*this);
    // Outside play every probe starts over and is refreshed; in play only a real-time probe
    // refreshed on awake.
    if (!IsWorldPlaying())
    {
        // Runs for inactive probes too, so a probe outside play drops its real-time texture even
        // when nothing is scheduled.
        ClearRenderTextures();
        if (active)
            probes->ScheduleFullRefresh(*this);
    }
    else if (active && m_Mode == kModeRealtime && m_RefreshMode == kRefreshOnAwake)
        probes->ScheduleFullRefresh(*this);
    if (m_Mode == kModeRealtime && m_HDR)
    {
        const GfxDevice* device = GetUncheckedGfxDevice();
        // Without a device the format is -1, which counts as unsupported. The range test must come
        // first, as the format indexes the capability table.
        const int format = device != nullptr ? device->GetDefaultHDRRTFormat() : -1;
        if (format < 0 || format >= kRTFormatCount || !GetGraphicsCaps().supportsRenderTextureFormat[format])
        {
            WarningStringObject("HDR Render Texture not supported, disabling HDR on reflection probe.",
                                GetInstanceID());
            // Changes the setting itself, so the probe stays without HDR until it is switched on
            // again.
            m_HDR = false;
        }
    }
}

// Puts back settings only. The real-time texture, the target and a borrowed renderer are left
// alone; ClearRenderTextures deals with the first and the last.
void ReflectionProbe::Reset()
{
    Super::Reset();
    m_Type = 0;
    m_HDR = true;
    m_BoxSize = Vector3f(10.0F, 10.0F, 10.0F);
    m_BoxOffset = Vector3f(0.0F, 0.0F, 0.0F);
    m_NearClip = 0.3F;
    m_FarClip = 1000.0F;
    m_ShadowDistance = 100.0F;
    m_CullingMask = 0xFFFFFFFFu;
    m_ClearFlags = 1;
    // Byte values scaled to 0..1, for example 49 / 255 = 0.192, with an alpha of zero.
    m_BackGroundColor = ColorRGBAf(49.0F / 255.0F, 77.0F / 255.0F, 121.0F / 255.0F, 0.0F);
    m_IntensityMultiplier = 1.0F;
    m_BlendDistance = 1.0F;
    m_BoxProjection = false;
    m_Mode = kModeBaked;
    m_RefreshMode = kRefreshOnAwake;
    m_TimeSlicingMode = kTimeSlicingAllFacesAtOnce;
    m_Resolution = 128;
    m_Importance = 1;
    m_CustomBakedTexture = 0;
    m_BakedTexture = 0;
    m_UpdateFrequency = 0;
    m_RenderDynamicObjects = false;
    m_UseOcclusionCulling = true;
    // No frame count is negative, so -1 cannot be mistaken for a scheduled render.
    m_LastScheduledRenderId = -1;
}

ReflectionProbe::~ReflectionProbe()
{
    ThreadedCleanup();
    // Removed from the manager before destruction; a renderer still lent goes back to the pool.
    ReleaseCachedRenderer();
    DestroyRealtimeTexture();
}

RenderTexture* ReflectionProbe::GetRealtimeTexture() const
{
    // Looked up by ID each time, so a texture destroyed elsewhere gives null rather than a
    // dangling pointer. Callers must expect null even when the ID is set.
    return m_RealtimeTexture != 0 ? dynamic_pptr_cast<RenderTexture>(Object::IDToPointer(m_RealtimeTexture)) : nullptr;
}

void ReflectionProbe::DestroyRealtimeTexture()
{
    if (RenderTexture* texture = GetRealtimeTexture())
        DestroySingleObject(texture);
    // Cleared even when the texture was already gone, so that a stale ID is not looked up again.
    m_RealtimeTexture = 0;
}

void ReflectionProbe::AddToManager()
{
    if (ReflectionProbes* probes = GetReflectionProbesPtr())
    {
        // Filled before the probe is added, so the manager finds current bounds and texture from
        // the start.
        UpdateRenderData();
        probes->AddActiveProbe(*this);
        m_Changed = true;
        // Only probes refreshed every frame are scheduled here; those refreshed on awake are
        // handled in AwakeFromLoad.
        if (m_Mode == kModeRealtime && m_RefreshMode == kRefreshEveryFrame)
            probes->ScheduleFullRefresh(*this);
    }
}

void ReflectionProbe::RemoveFromManager()
{
    if (ReflectionProbes* probes = GetReflectionProbesPtr())
        probes->RemoveActiveProbe(*this);
    // Done after the removal and even without a manager, since the probe's own texture has to go
    // in either case.
    ClearRenderTextures();
}

void ReflectionProbe::ScheduleFullRefresh()
{
    if (ReflectionProbes* probes = GetReflectionProbesPtr())
        probes->ScheduleFullRefresh(*this);
}

RenderTexture* ReflectionProbe::GetLiveTargetTexture() const
{
    return m_TargetTexture != 0 ? dynamic_pptr_cast<RenderTexture>(Object::IDToPointer(m_TargetTexture)) : nullptr;
}

ProbeRenderer* ReflectionProbe::GetCachedRenderer()
{
    // Borrowed on the first call and kept until ReleaseCachedRenderer, so the steps of a
    // time-sliced render work on the same renderer. If none could be had the result is null, and
    // the next call tries again.
    if (m_CachedRenderer == nullptr)
        if (ReflectionProbes* probes = GetReflectionProbesPtr())
            m_CachedRenderer = probes->AcquireRenderer(*this);
    return m_CachedRenderer;
}

void ReflectionProbe::ReleaseCachedRenderer()
{
    if (m_CachedRenderer == nullptr)
        return;
    if (ReflectionProbes* probes = GetReflectionProbesPtr())
        probes->ReleaseRenderer(*m_CachedRenderer);
    // Forgotten even when the manager no longer exists, as there is then no pool to return it to.
    m_CachedRenderer = nullptr;
}

namespace
{
// A cube result is copied face by face with every mip level; a quad probe's flat result is blitted.
void CopyRendererResult(RenderTexture* source, RenderTexture* destination)
{
    // Without a source the destination keeps its contents.
    if (source == nullptr)
        return;
    if (source->GetDimension() == kTexDimCUBE)
        CubemapGPUBlend(source, source, 1.0F, destination);
    else
        ImageFilters::Blit(GetDefaultPassContext(), source, destination);
}
} // namespace

void ReflectionProbe::UseRendererResult(ProbeRenderer& renderer)
{
    if (RenderTexture* target = GetLiveTargetTexture())
    {
        CopyRendererResult(renderer.m_Texture, target);
        // The result now lives in the target, so a texture left over from earlier renders would
        // only hold memory.
        DestroyRealtimeTexture();
    }
    else
    {
        ReflectionProbes* probes = GetReflectionProbesPtr();
        RenderTexture* own = GetRealtimeTexture();
        // Allocated on the first result and reused by later ones. Without a manager there is no
        // allocation, and the probe may end up with no texture at all.
        if (own == nullptr && probes != nullptr)
        {
            own = probes->AllocateRenderTexture(*this, ReflectionProbes::IsSmoothnessSupported());
            m_RealtimeTexture = own != nullptr ? own->GetInstanceID() : 0;
        }
        if (own != nullptr)
            CopyRendererResult(renderer.m_Texture, own);
    }
    // Looks both textures up again, so a failed allocation leaves the flag false and GetTexture
    // falls back to the baked texture.
    m_RealtimeTextureValid = GetRealtimeTexture() != nullptr || GetLiveTargetTexture() != nullptr;
    // From here on ScheduleRender accepts a new request without force.
    m_PendingRender = false;
    const TimeManager* time = GetTimeManagerPtr();
    // A frame count like m_LastScheduledRenderId, so the two can be compared.
    m_LastFinishedRenderId = time != nullptr ? time->GetFrameCount() : 0;
}

void ReflectionProbe::ClearRenderTextures()
{
    DestroyRealtimeTexture();
    m_RealtimeTextureValid = false;
    // Given back rather than forgotten: a forgotten renderer would stay in use in the pool for good.
    ReleaseCachedRenderer();
    // Must follow the two steps above: GetTexture then no longer finds the destroyed texture and
    // falls back, so m_RenderData does not keep its ID.
    UpdateRenderData();
    // For a probe with a sample index, the replacement texture is also handed to the manager.
    if (m_SampleIndex != -1)
        if (ReflectionProbes* probes = GetReflectionProbesPtr())
            probes->ForceProbeToUseTexture(*this, m_RenderData.GetTexture());
}

void ReflectionProbe::Changed()
{
    // Set for every probe; a new render is booked only for active real-time ones refreshed every
    // frame.
    m_Changed = true;
    ReflectionProbes* probes = GetReflectionProbesPtr();
    if (probes != nullptr && probes->IsActiveProbe(*this) && m_Mode == kModeRealtime &&
        m_RefreshMode == kRefreshEveryFrame)
        probes->ScheduleFullRefresh(*this);
}

void ReflectionProbe::SetMode(int mode)
{
    // An unchanged value returns early, so setting the same mode repeatedly does not book
    // refreshes.
    if (mode == m_Mode)
        return;
    m_Mode = mode;
    Changed();
}

void ReflectionProbe::SetRefreshMode(int mode)
{
    if (mode == m_RefreshMode)
        return;
    m_RefreshMode = mode;
    Changed();
}

void ReflectionProbe::SetTimeSlicingMode(int mode)
{
    m_TimeSlicingMode = mode;
}

void ReflectionProbe::SetResolution(int resolution)
{
    // Stored as given; the lower limit of 2 is applied in CheckConsistency.
    m_Resolution = resolution;
}

void ReflectionProbe::SetImportance(int importance)
{
    // Only the low 16 bits are kept, read as signed. 70000 becomes 4464, while 40000 becomes
    // -25536 and therefore ends as 0 with a log message.
    int16_t value = int16_t(uint16_t(uint32_t(importance) & 0xFFFFu));
    if (value < 0)
    {
        DebugStringToFile("Reflection Probe importance should be positive. The new value will be 0.", 0, "", __LINE__,
                          kLogModeLog, GetInstanceID());
        value = 0;
    }
    m_Importance = value;
    // Written to the render data as well, so the new importance does not wait for
    // UpdateRenderData.
    m_RenderData.m_Importance = value;
}

void ReflectionProbe::SetBakedTexture(int textureInstanceID)
{
    if (textureInstanceID == m_BakedTexture)
        return;
    m_BakedTexture = textureInstanceID;
    Changed();
    // Changed only marks the probe or books a refresh; this call is what tells the manager about
    // the new texture.
    if (ReflectionProbes* probes = GetReflectionProbesPtr())
        probes->UpdateProbe(*this);
}

void ReflectionProbe::SetCustomBakedTexture(int textureInstanceID)
{
    if (textureInstanceID == m_CustomBakedTexture)
        return;
    // Takes effect in GetTexture only in custom mode, but is stored in any mode.
    m_CustomBakedTexture = textureInstanceID;
    Changed();
    if (ReflectionProbes* probes = GetReflectionProbesPtr())
        probes->UpdateProbe(*this);
}

int ReflectionProbe::GetTexture() const
{
    switch (m_Mode)
    {
    case kModeCustom:
        return m_CustomBakedTexture;
    case kModeRealtime:
        // A living target wins over the probe's own texture. Once the target is destroyed its ID
        // no longer resolves, and the next choice is taken.
        if (m_TargetTexture != 0 && Object::IDToPointer(m_TargetTexture) != nullptr)
            return m_TargetTexture;
        // Needs both the flag and a living texture, so neither a cleared result nor a destroyed
        // texture is shown.
        if (m_RealtimeTextureValid && GetRealtimeTexture() != nullptr)
            return m_RealtimeTexture;
        return m_BakedTexture;
    case kModeBaked:
        return m_BakedTexture;
    // Reached when the stored mode has none of the known values. The 0 returned stands for no
    // texture.
    default:
        ErrorStringObject(Format("Unknown probe mode: %d", m_Mode).c_str(), GetInstanceID());
        return 0;
    }
}

AABB ReflectionProbe::GetGlobalAABB() const
{
    const GameObject* go = GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0F, 0.0F, 0.0F);
    // Uses the transform's position only, so rotating or scaling the object leaves the box as it
    // is. Negative sizes are made positive and halved into extents: (10, -4, 6) gives (5, 2, 3).
    return AABB(position + m_BoxOffset,
                Vector3f(std::fabs(m_BoxSize.x), std::fabs(m_BoxSize.y), std::fabs(m_BoxSize.z)) * 0.5F);
}

int ReflectionProbe::ScheduleRender(int timeSlicingMode, int targetTextureInstanceID, bool force)
{
    ReflectionProbes* probes = GetReflectionProbesPtr();
    const bool active = probes != nullptr && probes->IsActiveProbe(*this);
    // A disabled probe queues nothing, but its state is reset as for any render.
    if (!active)
        WarningStringObject("Attempting to update a disabled Reflection Probe. Action will be ignored.",
                            GetInstanceID());
    // A render still under way is not booked twice; the caller gets the ID of the earlier request.
    // With force the state below is reset and the work starts over.
    if (m_PendingRender && !force)
        return m_LastScheduledRenderId;
    m_PendingRender = false;
    // Gives up the renderer of an earlier render, so the new one does not continue on its
    // half-finished faces.
    ReleaseCachedRenderer();
    m_TargetTexture = targetTextureInstanceID;
    m_Changed = true;
    if (timeSlicingMode == kTimeSlicingNone)
    {
        // The mask has one bit per cube face: 1 + 2 + 4 + 8 + 16 + 32 = 63 stands for all six.
        // m_PendingRender stays false on this path, so it does not hold back a following request.
        if (active)
            probes->Schedule(ReflectionProbeJob::kFullRefresh, *this, 63);
    }
    else
    {
        if (active)
        {
            // Individual faces make six jobs with masks 1 to 32, eight jobs in all with the two
            // blur steps; otherwise one job covers all faces, three in all.
            if (timeSlicingMode == kTimeSlicingIndividualFaces)
                for (int face = 0; face < 6; ++face)
                    probes->AppendTimeSlicedJob(ReflectionProbeJob{this, 1 << face, ReflectionProbeJob::kRenderFaces});
            else
                probes->AppendTimeSlicedJob(ReflectionProbeJob{this, 63, ReflectionProbeJob::kRenderFaces});
            // Appended after the faces because the blur reads what they rendered, and the rest of
            // the mips follow the first.
            probes->AppendTimeSlicedJob(ReflectionProbeJob{this, 63, ReflectionProbeJob::kBlurFirstMip});
            probes->AppendTimeSlicedJob(ReflectionProbeJob{this, 63, ReflectionProbeJob::kBlurRestAndPresent});
        }
        m_PendingRender = true;
    }
    const TimeManager* time = GetTimeManagerPtr();
    // The ID is the current frame count, so two requests in one frame share an ID. Without a time
    // manager it is 0.
    m_LastScheduledRenderId = time != nullptr ? time->GetFrameCount() : 0;
    return m_LastScheduledRenderId;
}

void ReflectionProbe::UpdateRenderData()
{
    m_RenderData.m_Owner = this;
    // Without a game object or transform the quad's position and axes keep their earlier values,
    // while everything below is still updated.
    if (const GameObject* go = GetGameObjectPtr())
        if (const Transform* transform = go->QueryComponentTransform())
        {
            const Matrix4x4f frame = transform->GetLocalToWorldMatrixNoScale();
            const Vector3f scale = transform->GetWorldScaleLossy();
            m_RenderData.m_TransformPosition = frame.GetPosition();
            m_RenderData.m_QuadNormal = frame.GetAxisZ();
            // Dividing by the scale makes a dot product with this axis give a distance in units of
            // the object's size: at scale 4 the axis has length 0.25, so a point 2 units along it
            // gives 0.5. The floor of 0.01 avoids dividing by zero and also applies to negative
            // scales.
            m_RenderData.m_QuadRight = frame.GetAxisX() / std::max(scale.x, 0.01F);
            m_RenderData.m_QuadUp = frame.GetAxisY() / std::max(scale.y, 0.01F);
        }
    const AABB bounds = GetGlobalAABB();
    m_RenderData.m_Type = m_Type;
    m_RenderData.m_Importance = m_Importance;
    m_RenderData.m_BlendDistance = m_BlendDistance;
    m_RenderData.m_BoxProjection = m_BoxProjection;
    // The centre of the box, offset included, unlike m_TransformPosition above.
    m_RenderData.m_Position = bounds.m_Center;
    m_RenderData.m_GlobalAABB = bounds;
    // A snapshot of the current choice; after a texture or mode change it holds the old ID until
    // this method runs again.
    m_RenderData.m_TextureInstanceID = GetTexture();
    m_RenderData.m_HDRDecodeValues = Vector4f(m_IntensityMultiplier, 1.0F, 0.0F, 0.0F);
}
