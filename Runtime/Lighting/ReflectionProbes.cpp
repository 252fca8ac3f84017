/*
 * Keeps the list of active reflection probes, runs their real-time captures and fills the tables
 * that renderers sample. Update queues the every-frame probes, rebuilds the tables and then works
 * through two queues: full refreshes, and the steps of time-sliced renders, one step per update. A
 * job borrows a renderer from a keyed pool, and presenting its result rewrites the probe's slot
 * and gives the renderer back. Jobs and the active list hold plain pointers, so a probe has to be
 * removed before it is destroyed. GetClosestProbes works directly from the active list to rank and
 * weight probes for given bounds.
 */
#include "Runtime/Lighting/ReflectionProbes.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/RenderSettings.h"
#include "Runtime/Core/Hashing/SpookyV2.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/ReflectionProbeRenderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/QualitySettings.h"
#include "Runtime/Player/TimeManager.h"

#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Meshes/Geometry/AABBUtility.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureDecodeValues.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Null before InitializeClass and again after CleanupClass, so callers of GetReflectionProbesPtr
// have to check it.
ReflectionProbes* s_ReflectionProbes = nullptr;
}

// Can be called again without effect: an existing manager is kept and the scene callback is
// registered once.
void ReflectionProbes::InitializeClass()
{
    if (s_ReflectionProbes == nullptr)
        s_ReflectionProbes = new ReflectionProbes();
    if (!GlobalCallbacks::Get().activeSceneChanged.IsRegistered(&ReflectionProbes::DidChangeActiveScene))
        GlobalCallbacks::Get().activeSceneChanged.Register(&ReflectionProbes::DidChangeActiveScene);
}

void ReflectionProbes::CleanupClass()
{
    // The callback goes first so that no scene change arrives while the manager is being torn
    // down.
    GlobalCallbacks::Get().activeSceneChanged.Unregister(&ReflectionProbes::DidChangeActiveScene);
    delete s_ReflectionProbes;
    s_ReflectionProbes = nullptr;
}

void ReflectionProbes::SetDefaultTexture(int textureInstanceID, float intensity)
{
    m_DefaultTexture = textureInstanceID;
    m_DefaultIntensity = intensity;
    ++m_SetDefaultCount;
    // The default sample is part of the tables, so they are rebuilt at once and do not wait for
    // the next Update.
    UpdateSampleData();
}

ReflectionProbes* GetReflectionProbesPtr()
{
    return s_ReflectionProbes;
}

Texture* ReflectionProbeData::GetTexture() const
{
    return m_TextureInstanceID != 0 ? static_cast<Texture*>(PPtr<Texture>(m_TextureInstanceID)) : nullptr;
}

// The texture is held by instance identifier and looked up on each call. isBlack is true both when
// no default was set and when the texture has since been destroyed.
Texture* ReflectionProbes::GetDefaultTexture(bool& isBlack) const
{
    Texture* texture = m_DefaultTexture != 0 ? static_cast<Texture*>(PPtr<Texture>(m_DefaultTexture)) : nullptr;
    isBlack = texture == nullptr;
    return texture;
}

ReflectionProbes::~ReflectionProbes()
{
    // Deletes lent renderers as well as free ones. Their textures are engine objects and are not
    // touched here; CleanupRendererPool is what destroys those.
    for (ProbeRenderer* renderer : m_RendererPool)
        delete renderer;
}

// The order matters: refreshes queued by the first step can run in the same update, and the tables
// are rebuilt before any job presents, so that a result lands in a slot that belongs to its probe.
// Returns whether a time-sliced render was presented.
bool ReflectionProbes::Update()
{
    ++m_UpdateCount;
    ScheduleAutomaticRefresh();
    UpdateSampleData();
    return UpdateRealtimeReflectionProbesTimesliced();
}

void ReflectionProbes::ScheduleAutomaticRefresh()
{
    // ScheduleRender changes no list; a copy keeps the walk safe whatever a render does.
    const std::vector<ReflectionProbe*> probes = m_ActiveProbes;
    for (ReflectionProbe* probe : probes)
        if (probe->GetRefreshMode() == ReflectionProbe::kRefreshEveryFrame &&
            probe->GetMode() == ReflectionProbe::kModeRealtime)
            probe->ScheduleRender(probe->GetTimeSlicingMode(), 0, false);
}

void ReflectionProbes::RefreshAllRealtimeProbes()
{
    const TimeManager* time = GetTimeManagerPtr();
    const std::vector<ReflectionProbe*> probes = m_ActiveProbes;
    for (ReflectionProbe* probe : probes)
    {
        probe->SetPendingRender(false);
        // A lent renderer was chosen for the size of the old target, so it goes back to the pool
        // before the target is cleared. The new job then acquires one that matches the probe's own
        // resolution.
        probe->ReleaseCachedRenderer();
        probe->SetTargetTexture(0);
        probe->SetProbeDirty();
        Schedule(ReflectionProbeJob::kFullRefresh, *probe, 63);
        // The frame count serves as the render's identifier, the same scheme that ScheduleRender
        // uses; it falls back to 0 without a time manager.
        probe->SetLastScheduledRenderId(time != nullptr ? time->GetFrameCount() : 0);
    }
}

// Runs the immediate jobs that are ready, then at most one time-sliced job. Eight queued slices
// therefore need eight updates. While real-time reflections are switched off, both queues are left
// as they are and resume later.
bool ReflectionProbes::UpdateRealtimeReflectionProbesTimesliced()
{
    if (!IsRealtimeReflectionEnabled())
        return false;
    bool presented = false;
    // A test installed on the manager takes precedence over the global illumination state, and a
    // missing runtime manager counts as converged. The value is read once, so all jobs in this
    // pass see the same answer.
    const bool converged = m_ConvergenceTest != nullptr
                               ? m_ConvergenceTest()
                               : !EnlightenRuntimeManager::IsAvailable() || EnlightenRuntimeManager::Get().IsConverged();
    for (size_t i = 0; i < m_ImmediateJobs.size();)
    {
        const ReflectionProbeJob job = m_ImmediateJobs[i];
        // A probe refreshed on awake gets no automatic repeat, so its capture waits until the
        // indirect light has settled. Its job stays in place and is looked at again on the next
        // update; probes with other refresh modes go ahead.
        if (job.probe->GetRefreshMode() == ReflectionProbe::kRefreshOnAwake && !converged)
        {
            ++i;
            continue;
        }
        // The job was copied and is removed before it runs, so the queue no longer holds it if the
        // job touches the queue. The index does not advance because the next job has moved into
        // this position.
        m_ImmediateJobs.erase(m_ImmediateJobs.begin() + std::ptrdiff_t(i));
        presented = presented || job.type == ReflectionProbeJob::kBlurRestAndPresent;
        RunJob(job);
    }
    if (!m_TimeSlicedJobs.empty())
    {
        const ReflectionProbeJob job = m_TimeSlicedJobs.front();
        m_TimeSlicedJobs.pop_front();
        presented = presented || job.type == ReflectionProbeJob::kBlurRestAndPresent;
        RunJob(job);
    }
    return presented;
}

// Carries out one step. A time-sliced render spreads the faces, the first blurred mip and the
// remaining mips over separate jobs, while a full refresh does the same steps in one go. The
// renderer stays lent to the probe between slices, which is how a later step finds the faces drawn
// earlier.
bool ReflectionProbes::RunJob(const ReflectionProbeJob& job)
{
    ReflectionProbe& probe = *job.probe;
    switch (job.type)
    {
    case ReflectionProbeJob::kRenderFaces:
        RenderProbeFaces(probe, job.value);
        break;
    case ReflectionProbeJob::kBlurFirstMip:
        // Level 1 is blurred alone and finish is false, because the levels from 2 on follow in the
        // next step, which passes true.
        if (ProbeRenderer* renderer = probe.GetCachedRenderer())
            renderer->Convolve(true, 63, 1, 1, false);
        break;
    case ReflectionProbeJob::kBlurRestAndPresent:
        if (ProbeRenderer* renderer = probe.GetCachedRenderer())
            renderer->Convolve(true, 63, 2, 0xFFFFFFFFu, true);
        PresentProbe(probe);
        break;
    case ReflectionProbeJob::kFullRefresh:
    {
        // No bounce renders nothing: the probe stays pending.
        const RenderSettings* settings = GetRenderSettingsPtr();
        // Without render settings one bounce is assumed.
        const int bounces = settings != nullptr ? settings->GetReflectionBounces() : 1;
        for (int bounce = 0; bounce < bounces; ++bounce)
        {
            // Each bounce ends by presenting, which updates the probe's slot before the next
            // capture starts. With two bounces the second capture can therefore pick up the
            // reflection produced by the first.
            RenderProbeFaces(probe, 63);
            if (ProbeRenderer* renderer = probe.GetCachedRenderer())
            {
                renderer->Convolve(true, 63, 1, 1, false);
                renderer->Convolve(true, 63, 2, 0xFFFFFFFFu, true);
            }
            PresentProbe(probe);
        }
        break;
    }
    default:
        break;
    }
    return true;
}

void ReflectionProbes::RenderProbeFaces(ReflectionProbe& probe, int faceMask)
{
    ProbeRenderer* renderer = probe.GetCachedRenderer();
    if (renderer == nullptr)
        return;
    const RenderSettings* settings = GetRenderSettingsPtr();
    // With one bounce a capture sees no other probe's reflection.
    const bool withoutReflections = settings != nullptr && settings->GetReflectionBounces() == 1;
    // The old value is put back rather than false, so an enclosing capture that had already set
    // the flag keeps it. While it is set, UpdateProbe resolves slots to black.
    const bool saved = m_CapturingWithoutReflections;
    if (withoutReflections)
        m_CapturingWithoutReflections = true;
    renderer->Render(&probe, faceMask, probe.m_UseOcclusionCulling);
    m_CapturingWithoutReflections = saved;
}

void ReflectionProbes::PresentProbe(ReflectionProbe& probe)
{
    // Without a renderer (no render texture could be made) nothing is presented and the probe
    // stays pending.
    ProbeRenderer* renderer = probe.GetCachedRenderer();
    if (renderer == nullptr)
        return;
    // The result is copied out before the renderer is released, because once free it can be lent
    // to another probe and overwritten. The slot is updated after the copy so that it picks up the
    // new texture.
    probe.UseRendererResult(*renderer);
    UpdateProbe(probe);
    probe.ClearProbeDirty();
    probe.ReleaseCachedRenderer();
}

// Queues a job for an active probe and ignores others, since RemoveActiveProbe is what clears a
// probe's jobs and would not run for them. Full refreshes go to the immediate queue, other types
// to the time-sliced one.
void ReflectionProbes::Schedule(int type, ReflectionProbe& probe, int value)
{
    if (!IsActiveProbe(probe))
        return;
    if (type == ReflectionProbeJob::kFullRefresh)
    {
        // One full refresh per probe is enough: the queued job reads the probe's settings when it
        // runs, so a second request would only repeat the same work. Time-sliced jobs have no such
        // check, because one render is made of several of them.
        for (const ReflectionProbeJob& job : m_ImmediateJobs)
            if (job.probe == &probe && job.type == ReflectionProbeJob::kFullRefresh)
                return;
        probe.SetPendingRender(true);
        m_ImmediateJobs.push_back(ReflectionProbeJob{&probe, value, type});
        return;
    }
    m_TimeSlicedJobs.push_back(ReflectionProbeJob{&probe, value, type});
}

int ReflectionProbes::RealtimeReflectionProbeCount() const
{
    return int(std::count_if(m_ActiveProbes.begin(), m_ActiveProbes.end(), [](const ReflectionProbe* probe)
                             { return probe->GetMode() == ReflectionProbe::kModeRealtime; }));
}

void ReflectionProbes::AddActiveProbe(ReflectionProbe& probe)
{
    if (!IsActiveProbe(probe))
        m_ActiveProbes.push_back(&probe);
    // The owner link lets UpdateSampleData tell this record from those registered without a probe,
    // and write the slot index back to the probe.
    probe.GetRenderData().m_Owner = &probe;
    AddProbe(probe.GetRenderData());
}

// Drops each reference the manager holds to the probe: list entry, queued jobs, lent renderer and
// sample record. The list does not keep its order, as the last entry fills the gap: removing A
// from A, B, C leaves C, B.
void ReflectionProbes::RemoveActiveProbe(ReflectionProbe& probe)
{
    const auto found = std::find(m_ActiveProbes.begin(), m_ActiveProbes.end(), &probe);
    if (found != m_ActiveProbes.end())
    {
        *found = m_ActiveProbes.back();
        m_ActiveProbes.pop_back();
    }
    const auto ofProbe = [&probe](const ReflectionProbeJob& job) { return job.probe == &probe; };
    // Jobs store a bare probe pointer that RunJob dereferences without a check, so none may
    // outlive the probe's membership.
    m_ImmediateJobs.erase(std::remove_if(m_ImmediateJobs.begin(), m_ImmediateJobs.end(), ofProbe),
                          m_ImmediateJobs.end());
    m_TimeSlicedJobs.erase(std::remove_if(m_TimeSlicedJobs.begin(), m_TimeSlicedJobs.end(), ofProbe),
                           m_TimeSlicedJobs.end());
    probe.ReleaseCachedRenderer();
    RemoveProbe(probe.GetRenderData());
}

// Compares addresses only and never reads the probe. The search is linear in the number of active
// probes.
bool ReflectionProbes::IsActiveProbe(const ReflectionProbe& probe) const
{
    return std::find(m_ActiveProbes.begin(), m_ActiveProbes.end(), &probe) != m_ActiveProbes.end();
}

void ReflectionProbes::ScheduleFullRefresh(ReflectionProbe& probe)
{
    Schedule(ReflectionProbeJob::kFullRefresh, probe, 63);
}

// Lends a free renderer whose key matches, or makes a new one and adds it to the pool. Returns
// null when either texture cannot be created; callers must then leave the probe as it is.
ProbeRenderer* ReflectionProbes::AcquireRenderer(ReflectionProbe& probe)
{
    // What makes two render textures interchangeable: the GPU, the probe type, the size, HDR and
    // the colour space (with whether sRGB conversion applies).
    const RenderTexture* target = probe.GetLiveTargetTexture();
    const GfxDevice* device = GetUncheckedGfxDevice();
    const int64_t gpu = device != nullptr ? int64_t(const_cast<GfxDevice*>(device)->GetCurrentGPU()) : 0;
    const int32_t type = probe.m_Type;
    // A live target decides the size, so that the capture matches the texture it is copied into.
    const int32_t resolution = target != nullptr ? target->GetWidth() : probe.GetResolution();
    const uint8_t hdr = probe.m_HDR ? 1 : 0;
    const int32_t colorSpace = GetActiveColorSpace();
    const uint8_t srgb = colorSpace == kLinearColorSpace && !probe.m_HDR ? 1 : 0;
    // The fields are packed by hand into 8 + 4 + 4 + 1 + 4 + 1 = 22 bytes. Hashing a struct
    // instead could take in padding bytes of undefined value, and equal properties would then give
    // different keys.
    uint8_t message[22];
    std::memcpy(message, &gpu, 8);
    std::memcpy(message + 8, &type, 4);
    std::memcpy(message + 12, &resolution, 4);
    message[16] = hdr;
    std::memcpy(message + 17, &colorSpace, 4);
    message[21] = srgb;
    Hash128 key;
    SpookyHash::Hash128(message, sizeof(message), &key.hashData.u64[0], &key.hashData.u64[1]);
    for (ProbeRenderer* renderer : m_RendererPool)
        if (renderer->m_Free && renderer->m_Key == key)
        {
            renderer->m_Free = false;
            return renderer;
        }
    const bool mipmaps = IsSmoothnessSupported();
    RenderTexture* texture = AllocateRenderTexture(probe, mipmaps);
    RenderTexture* scratch = texture != nullptr ? AllocateRenderTexture(probe, mipmaps) : nullptr;
    // This covers both failures, as the scratch texture is not attempted without the first one. A
    // first texture made alone is destroyed here because no renderer owns it yet.
    if (scratch == nullptr)
    {
        if (texture != nullptr)
            DestroySingleObject(texture);
        return nullptr;
    }
    auto* renderer = new ProbeRenderer(texture, scratch, true);
    renderer->m_Key = key;
    m_RendererPool.push_back(renderer);
    return renderer;
}

void ReflectionProbes::ReleaseRenderer(ProbeRenderer& renderer)
{
    // The textures and key stay, so the next probe with the same properties avoids allocating.
    renderer.m_Free = true;
}

size_t ReflectionProbes::GetRenderersInUse() const
{
    return size_t(std::count_if(m_RendererPool.begin(), m_RendererPool.end(),
                                [](const ProbeRenderer* renderer) { return !renderer->m_Free; }));
}

// Shrinks the pool to the renderers still lent out; those have to survive because a probe holds a
// pointer to them between time slices.
void ReflectionProbes::CleanupRendererPool(bool destroyTextures)
{
    std::vector<ProbeRenderer*> kept;
    for (ProbeRenderer* renderer : m_RendererPool)
    {
        if (!renderer->m_Free)
        {
            kept.push_back(renderer);
            continue;
        }
        // The textures are looked up by identifier because they may have been destroyed elsewhere,
        // which would leave the stored pointers dangling.
        if (destroyTextures && renderer->m_OwnsTextures)
            for (const int id : renderer->m_TextureIDs)
                if (Object* texture = id != 0 ? Object::IDToPointer(id) : nullptr)
                    DestroySingleObject(texture);
        delete renderer;
    }
    m_RendererPool.swap(kept);
}

void ReflectionProbes::DidChangeActiveScene(TavloScene*, TavloScene*)
{
    // The callback is static and works on the current manager, if there is one.
    if (s_ReflectionProbes != nullptr)
        s_ReflectionProbes->CleanupRendererPool(true);
}

// Makes a square render texture for a probe, used for both the capture and the scratch texture.
// Returns null if the device cannot create it. A new property that affects the texture also
// belongs in the key built by AcquireRenderer, or unlike textures would be shared.
RenderTexture* ReflectionProbes::AllocateRenderTexture(ReflectionProbe& probe, bool mipmaps)
{
    const GfxDevice* device = GetUncheckedGfxDevice();
    const int format = device == nullptr ? 0 : probe.m_HDR ? device->GetDefaultHDRRTFormat() : device->GetDefaultRTFormat();
    const bool srgb = GetActiveColorSpace() == kLinearColorSpace && !probe.m_HDR;
    int size = probe.GetResolution();
    if (const RenderTexture* target = probe.GetLiveTargetTexture())
    {
        size = target->GetWidth();
        // Mip maps need both device support and a target that has them; otherwise the blurred
        // levels would have nowhere to go.
        mipmaps = mipmaps && target->GetMipMap();
    }
    const std::string name = probe.GetName();
    const auto clampTo = [&](const char* limit, int resolution)
    {
        WarningStringObject(Format("The %s cubemap resolution is %d. The reflection probe '%s' will use this "
                                   "resolution instead when baking the cubemap.",
                                   limit, resolution, name.c_str())
                                .c_str(),
                            probe.GetInstanceID());
        size = resolution;
    };
    // Sizes 16 to 2048 pass unchanged; 15 or 2049 is replaced with a warning. The check follows
    // the target lookup, so a target's width is limited too.
    if (size <= 15)
        clampTo("minimum", GetMinBakedCubemapResolution());
    else if (size >= 2049)
        clampTo("maximum", GetMaxBakedCubemapResolution());
    auto* texture =
        static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->SetHideFlags(61);
    texture->SetName(name.c_str());
    texture->SetWidth(size);
    texture->SetHeight(size);
    texture->SetColorFormat(format);
    texture->SetDepthFormat(0);
    texture->SetDimension(probe.m_Type == 0 ? 4 : 2);
    texture->SetSRGBReadWrite(srgb);
    texture->SetMipMap(mipmaps);
    // The lower levels are filled by the renderer's convolution. Automatic generation would put
    // plainly downsampled levels in their place.
    texture->SetAutoGenerateMips(false);
    if (mipmaps)
        texture->GetSettings().m_FilterMode = 2;
    texture->GetSettings().m_Aniso = 0;
    texture->ApplySettings();
    // A texture the device cannot make is no texture: the caller's render does not happen.
    if (!texture->Create())
    {
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->AwakeFromLoad(AwakeFromLoadMode(4));
    return texture;
}

bool ReflectionProbes::IsSmoothnessSupported()
{
    const GfxDevice* device = GetUncheckedGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (device != nullptr && device->GetRenderer() == kGfxRendererOpenGLES20)
        return caps.isAboveGLES20 && caps.hasRenderToCubemap;
    return caps.shaderCaps > 20;
}

bool ReflectionProbes::IsRealtimeReflectionEnabled()
{
    const QualitySettings* settings = GetQualitySettingsPtr();
    return settings != nullptr && settings->GetCurrent().realtimeReflectionProbes;
}

// Creates the capture camera on first use. It is remembered by identifier, so if the object has
// been destroyed the lookup fails and a new one is made. Returns null when the object has no
// camera component.
Camera* ReflectionProbes::GetCamera()
{
    if (Camera* camera = dynamic_pptr_cast<Camera>(Object::IDToPointer(m_Camera)))
        return camera;
    GameObject& go = CreateGameObjectWithHideFlags("Reflection Probes Camera", true, 61, "Camera", nullptr);
    Camera* camera = go.QueryComponent<Camera>();
    if (camera == nullptr)
        return nullptr;
    // Disabled so that it takes no part in normal frame rendering; the probe renderer calls it
    // explicitly.
    camera->SetEnabled(false);
    m_Camera = camera->GetInstanceID();
    return camera;
}

void ReflectionProbes::UpdateProbe(ReflectionProbe& probe)
{
    // The record has to be refreshed first, as the slot is filled from the record and not from the
    // probe.
    probe.UpdateRenderData();
    UpdateProbe(probe.GetRenderData(), probe.GetSampleIndex());
}

namespace
{
// The texture a slot shows and its decode values: the record's texture, else the black one of the
// record's type with neutral decode values. A capture with one bounce sees every probe black.
void ResolveSlotTexture(const ReflectionProbeData& record, const Texture* texture, bool black, TextureID& id,
                        Vector4f& decodeValues)
{
    if (texture != nullptr && !black)
    {
        id = texture->GetTextureID();
        decodeValues = record.CalculateHDRDecodeValues();
        return;
    }
    decodeValues = GetTextureDecodeValues(0, 0);
    if (record.m_Type == 0)
        id = GetBlackReflectionCubeID();
    else
    {
        const Texture2D* blackTexture = builtintex::GetBlackTexture();
        id = blackTexture != nullptr ? blackTexture->GetTextureID() : TextureID();
    }
}
} // namespace

// Writes one record into its slot. An index of -1 means no slot, and an index past the end of
// either parallel table is ignored, which can happen between a change to the probes and the next
// rebuild.
void ReflectionProbes::UpdateProbe(const ReflectionProbeData& record, int index)
{
    if (index < 0)
        return;
    const size_t slot = size_t(index);
    // A slot of the other table (the type changed since the last rebuild) is not this probe's.
    if (record.m_Type == 0 && slot < m_Context.cubeInfos.size() && slot < m_Context.probeBounds.size())
    {
        ReflectionProbeCubeInfo& info = m_Context.cubeInfos[slot];
        ResolveSlotTexture(record, record.GetTexture(), m_CapturingWithoutReflections, info.texture, info.decodeValues);
        info.position = record.m_Position;
        info.boxProjection = record.m_BoxProjection ? 1.0f : 0.0f;
        info.importance = record.m_Importance;
        m_Context.probeBounds[slot] = record.GetGlobalAABB();
    }
    else if (record.m_Type == 1 && slot < m_Context.texturedQuads.size() && slot < m_Context.quadPlanes.size())
    {
        ReflectionProbeTexturedQuad& quad = m_Context.texturedQuads[slot];
        ResolveSlotTexture(record, record.GetTexture(), m_CapturingWithoutReflections, quad.texture,
                           quad.decodeValues);
        quad.right = record.m_QuadRight;
        quad.up = record.m_QuadUp;
        m_Context.quadPlanes[slot] = ReflectionProbeQuadPlane{record.m_TransformPosition, record.m_QuadNormal};
    }
}

// Rebuilds the tables from nothing and hands out slot indices again. Cubes and quads are numbered
// separately: probes of types 0, 1, 0 get slots 0, 0, 1. Indices held from before a rebuild are
// not valid afterwards.
void ReflectionProbes::UpdateSampleData()
{
    m_Context.probeBounds.clear();
    m_Context.cubeInfos.clear();
    m_Context.quadPlanes.clear();
    m_Context.texturedQuads.clear();
    m_Context.probeBounds.reserve(m_Probes.size());
    m_Context.cubeInfos.reserve(m_Probes.size());
    m_Context.quadPlanes.reserve(m_Probes.size());
    m_Context.texturedQuads.reserve(m_Probes.size());
    m_Context.defaultSample = GenerateDefaultReflectionSample(this);
    const auto addSlot = [this](ReflectionProbeData& record)
    {
        // A record of any other type keeps -1, which clears a stale index on its probe and makes
        // the UpdateProbe call below do nothing.
        int index = -1;
        if (record.m_Type == 0)
        {
            index = int(m_Context.cubeInfos.size());
            m_Context.cubeInfos.push_back(ReflectionProbeCubeInfo());
            // cubeInfos and probeBounds are parallel, as are texturedQuads and quadPlanes, so each
            // pair must grow together for one index to serve both.
            m_Context.probeBounds.push_back(AABB());
        }
        else if (record.m_Type == 1)
        {
            index = int(m_Context.texturedQuads.size());
            m_Context.texturedQuads.push_back(ReflectionProbeTexturedQuad());
            m_Context.quadPlanes.push_back(ReflectionProbeQuadPlane());
        }
        if (record.m_Owner != nullptr)
            record.m_Owner->SetSampleIndex(index);
        UpdateProbe(record, index);
    };
    // The active probes in their list's order, then the records a host registered without a probe.
    for (ReflectionProbe* probe : m_ActiveProbes)
        addSlot(probe->GetRenderData());
    for (ReflectionProbeData* record : m_Probes)
        if (record->m_Owner == nullptr)
            addSlot(*record);
}

// Overrides the texture in the probe's slot without touching the record, so it lasts until the
// slot is next updated. A null texture gives black. The capture flag is bypassed by passing false.
void ReflectionProbes::ForceProbeToUseTexture(ReflectionProbe& probe, Texture* texture)
{
    const int index = probe.GetSampleIndex();
    if (index < 0)
        return;
    const size_t slot = size_t(index);
    ReflectionProbeData& record = probe.GetRenderData();
    if (probe.m_Type == 0 && slot < m_Context.cubeInfos.size())
        ResolveSlotTexture(record, texture, false, m_Context.cubeInfos[slot].texture,
                           m_Context.cubeInfos[slot].decodeValues);
    else if (probe.m_Type == 1 && slot < m_Context.texturedQuads.size())
        ResolveSlotTexture(record, texture, false, m_Context.texturedQuads[slot].texture,
                           m_Context.texturedQuads[slot].decodeValues);
}

void ReflectionProbes::ClearAllRuntimeReflectionSampleData()
{
    // The rebuild comes first so that each probe's index points at its current slot before that
    // slot is blackened.
    UpdateSampleData();
    for (ReflectionProbe* probe : m_ActiveProbes)
        ForceProbeToUseTexture(*probe, nullptr);
}

// Returns the volume shared by the two boxes, or -1 when they are apart on some axis. Boxes
// spanning 0..2 and 1..5 on each axis overlap by 1 x 1 x 1 = 1.
float CalculateProbeInfluence(const AABB& rendererBounds, const AABB& probeBox)
{
    const Vector3f rMin = rendererBounds.GetMin(), rMax = rendererBounds.GetMax();
    const Vector3f pMin = probeBox.GetMin(), pMax = probeBox.GetMax();
    float volume = 1.0f;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float overlap = std::min(rMax[axis], pMax[axis]) - std::max(rMin[axis], pMin[axis]);
        // Touching boxes meet; NaN bounds meet nothing.
        if (!(overlap >= 0.0f))
            return -1.0f;
        volume *= overlap;
    }
    // Boxes that only touch have volume 0; the small floor keeps the result positive, so
    // GetClosestProbes still accepts them.
    return std::max(volume, 0.00001f);
}

// Returns a probe only when the anchor's object carries a usable one. Otherwise it returns null
// with index and importance at -1, and outBounds holds the bounds to search with: the given ones
// without an anchor, or the same extent centred on the anchor.
ReflectionProbe* FindReflectionProbeFromAnchor(Transform* anchor, const AABB& worldBounds, AABB& outBounds,
                                               int16_t& outIndex, int16_t& outImportance)
{
    outIndex = -1;
    outImportance = -1;
    if (anchor == nullptr)
    {
        outBounds = worldBounds;
        return nullptr;
    }
    // A cube probe with a sample slot on the anchor's game object is used alone.
    GameObject* go = anchor->GetGameObjectPtr();
    ReflectionProbe* probe = go != nullptr ? go->QueryComponent<ReflectionProbe>() : nullptr;
    if (probe != nullptr && probe->m_Type == 0 && probe->GetSampleIndex() != -1)
    {
        outBounds = worldBounds;
        outIndex = int16_t(probe->GetSampleIndex());
        outImportance = probe->GetImportance();
        return probe;
    }
    // No terrain module is present: any other anchor only moves the bounds.
    outBounds = AABB(anchor->GetPosition(), worldBounds.m_Extent);
    return nullptr;
}

// Gives the first probe's share; the caller gives the second what is left. The more important
// probe counts by how much of the query it covers: with a query volume of 8, w0 = 6 and i0 above
// i1 the shares are 0.75 and 0.25.
float CalculateFirstProbeBlendWeight(int usage, float queryVolume, float w0, int i0, const AABB& box0, float w1,
                                     int i1, const AABB& box1)
{
    if (usage == 3)
        return 1.0f;
    if (w1 > 0.0f)
    {
        if (i0 > i1)
            return w0 / queryVolume;
        if (i1 > i0)
            return 1.0f - w1 / queryVolume;
        // At equal importance a box inside the other takes the role of the more important one, so
        // a small room probe wins over the large one around it within its own volume.
        if (IsContainedInAABB(box0, box1))
            return w0 / queryVolume;
        if (IsContainedInAABB(box1, box0))
            return 1.0f - w1 / queryVolume;
        // Neither box contains the other: the shares follow the overlaps, so 6 and 2 give 0.75 and
        // 0.25.
        return w0 / (w0 + w1);
    }
    // With a single probe only usage 2 weakens it by coverage: an overlap of 2 in a query of 8
    // gives 0.25, and no second probe makes up the rest. The clamp guards against an overlap
    // rounded above the volume.
    return usage == 2 ? std::clamp(w0 / queryVolume, 0.0f, 1.0f) : 1.0f;
}

// Collects the active probes whose boxes meet the bounds, sorts them and gives weights to the
// first two. Later ones are listed with weight 0. Usage 0 returns before the result is cleared, so
// the caller's old contents remain in that case.
void ReflectionProbes::GetClosestProbes(const AABB& bounds, Transform* anchor, int usage,
                                        dynamic_array<ReflectionProbeBlendInfo>& result) const
{
    if (usage == 0)
        return;
    result.clear_dealloc();
    AABB query;
    int16_t index, importance;
    if (ReflectionProbe* probe = FindReflectionProbeFromAnchor(anchor, bounds, query, index, importance))
    {
        // An anchor probe skips the search and gets full weight, even if its box does not reach
        // the bounds.
        result.push_back(ReflectionProbeBlendInfo{probe, 1.0f});
        return;
    }
    struct Candidate
    {
        ReflectionProbe* probe;
        float influence;
        int importance;
        AABB box;
    };
    std::vector<Candidate> candidates;
    for (ReflectionProbe* probe : m_ActiveProbes)
    {
        const GameObject* go = probe->GetGameObjectPtr();
        const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
        const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
        const Vector3f size = probe->m_BoxSize;
        // The box is built from the probe's fields as they are now, since scripts can change them
        // without refreshing the record. Absolute values keep the extent positive: a size of -10
        // gives 5.
        const AABB box(position + probe->m_BoxOffset,
                       Vector3f(std::fabs(size.x), std::fabs(size.y), std::fabs(size.z)) * 0.5f);
        const float influence = CalculateProbeInfluence(query, box);
        if (influence > 0.0f)
            candidates.push_back(Candidate{probe, influence, probe->GetImportance(), box});
    }
    if (candidates.empty())
        return;
    const Vector3f centre = query.m_Center;
    const auto before = [&centre](const Candidate& a, const Candidate& b)
    {
        if (a.importance != b.importance)
            return a.importance > b.importance;
        const float difference = a.influence - b.influence;
        // Squaring makes the test independent of sign. Influences closer than about 0.003 count as
        // equal: 1.000 and 1.002 differ by 0.002, squared 0.000004, so the nearer box centre
        // decides.
        if (difference * difference > 0.00001f)
            return a.influence > b.influence;
        return SqrMagnitude(a.box.m_Center - centre) < SqrMagnitude(b.box.m_Center - centre);
    };
    // The near-equal weights make the order intransitive, which std::sort may not be given; an
    // insertion sort stays within the list whatever the comparisons say.
    for (size_t i = 1; i < candidates.size(); ++i)
        for (size_t j = i; j > 0 && before(candidates[j], candidates[j - 1]); --j)
            std::swap(candidates[j], candidates[j - 1]);
    const Vector3f extent = query.m_Extent;
    // Extents are half sizes, hence the factor 8. The floor matches the one in
    // CalculateProbeInfluence: for a flat query both values become 0.00001 and their ratio is 1
    // instead of a division by zero.
    const float volume = std::max(8.0f * extent.x * extent.y * extent.z, 0.00001f);
    const Candidate& first = candidates[0];
    const bool second = candidates.size() > 1;
    const float weight =
        CalculateFirstProbeBlendWeight(usage, volume, first.influence, first.importance, first.box,
                                       second ? candidates[1].influence : 0.0f, second ? candidates[1].importance : -1,
                                       second ? candidates[1].box : AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)));
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        float share = 0.0f;
        if (i == 0)
            share = weight;
        else if (i == 1 && usage != 3)
            share = 1.0f - weight;
        result.push_back(ReflectionProbeBlendInfo{candidates[i].probe, share});
    }
}
