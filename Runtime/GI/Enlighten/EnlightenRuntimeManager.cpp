/*
 * Keeps the scene's real-time GI running in the kit: it loads baked system and probe set data,
 * adds or removes the matching kit objects, feeds them lights, environment and material colours,
 * and uploads the solved textures. SyncRuntimeData brings data and kit in line with a scene, and
 * Update, called from the player loop, sends changes and queues a solve. Both work by comparing a
 * sorted set of content hashes with what was sent before. Kit commands run later on worker
 * threads, so memory the kit can reach is freed or moved only after FlushCommands. A system is
 * known by its radiosity hash in the data manager and by its guid in the kit.
 */
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include <algorithm>
#include <iterator>

#include "Kits/Enlighten/DynamicMaterials.h"
#include "Kits/Enlighten/GeoRGBXTexture.h"
#include "Kits/Enlighten/ProbeSet.h"
#include "Kits/Enlighten/RadSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/Interfaces/IApplication.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/SystemInfo/SystemInfo.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/EnlightenEnvironment.h"
#include "Runtime/GI/Enlighten/EnlightenLights.h"
#include "Runtime/GI/Enlighten/FastUpdateEmissive.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/Enlighten/UpdateAlbedo.h"
#include "Runtime/GI/EnlightenHelpers.h"
#include "Runtime/GI/HLRTThreadGroup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"
#include "Runtime/Player/SceneManager.h"
#include "Runtime/Player/TavloScene.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// Both objects are created by InitializeClass and deleted by CleanupClass; nothing else here owns
// them.
EnlightenRuntimeManager* gRuntimeManagerPtr = nullptr;
Geo::AnsiAllocator* g_EnlightenAlloc = nullptr;
// A manager a test stands in; it takes the place of the process's own while set.
EnlightenRuntimeManager* s_InstalledManager = nullptr;

void CleanupClassCallback()
{
    EnlightenRuntimeManager::CleanupClass();
}

void EnlightenRuntimeUpdate()
{
    // Drives the process's own manager only. A manager set through Install is not updated by the
    // player loop; whoever installs it calls Update.
    if (gRuntimeManagerPtr != nullptr)
        gRuntimeManagerPtr->Update();
}

// The scene's three values the kit's workers take; 1.0 each without lightmap settings.
struct SceneWorkerValues
{
    float indirectOutputScale = 1.0F;
    float bounceScale = 1.0F;
    float temporalCoherenceThreshold = 1.0F;
};

SceneWorkerValues GetSceneWorkerValues()
{
    SceneWorkerValues values;
    if (const LightmapSettings* settings = GetLightmapSettingsPtr())
    {
        const GISettings& gi = settings->GetGISettings();
        values.indirectOutputScale = gi.m_IndirectOutputScale;
        values.bounceScale = gi.m_BounceScale;
        values.temporalCoherenceThreshold = gi.m_TemporalCoherenceThreshold;
    }
    return values;
}

Texture2D* FindLiveTexture(int32_t id)
{
    // Atlas records keep instance ids, not pointers, so every use resolves the id again. Null
    // covers a slot that was never filled (id 0), an id that no longer resolves and an object that
    // is no Texture2D.
    return id != 0 ? dynamic_pptr_cast<Texture2D>(Object::IDToPointer(id)) : nullptr;
}

int GetSceneRuntimeCPUUsage()
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? settings->GetRuntimeCPUUsage() : LightmapSettings::kDefaultRuntimeCPUUsage;
}

RegisterRuntimeInitializeAndCleanup s_EnlightenRuntimeManagerRegistration(&EnlightenRuntimeManager::InitializeClass,
                                                                          nullptr, 0);
} // namespace

EnlightenRuntimeManager::EnlightenRuntimeManager() : m_ProcessorCount(systeminfo::GetProcessorCount())
{
}

EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    // The coefficient array is a member, so the light probes must let go of it before it is
    // destroyed. Clear then needs the kit still alive to take the systems out of it, and only
    // after that is the kit itself released.
    DetachRealtimeCoefficients();
    Clear();
    ReleaseUpdateManager();
    // The kit's lights pointed at it until the kit went.
    if (m_FalloffTable != nullptr)
        TAVLO_DELETE(m_FalloffTable, kMemGI);
}

void EnlightenRuntimeManager::InitializeClass(void*)
{
    // The runtime may be initialised again without CleanupAllObjects in between (tests start the
    // engine several times): the manager of the first start stays.
    if (gRuntimeManagerPtr != nullptr)
        return;
    g_EnlightenAlloc = TAVLO_NEW(Geo::AnsiAllocator, kMemGI)();
    // Installed before the manager exists, so that nothing the manager does can reach the kit
    // without an allocator.
    Geo::SetMemoryAllocator(g_EnlightenAlloc);
    gRuntimeManagerPtr = TAVLO_NEW(EnlightenRuntimeManager, kMemGI)();
    SetIEnlighten(gRuntimeManagerPtr);
    // Once for the process: the list is run while this entry is in it, so the clean-up cannot take
    // itself out (the next entry would be skipped), and a later start finds it there. The list logs
    // its own refusal when it is full.
    CallbackArray& cleanup = GlobalCallbacks::Get().beginCleanupAllObjects;
    if (!cleanup.IsRegistered(&CleanupClassCallback))
        cleanup.Register(&CleanupClassCallback);
    gPlayerLoopCallbacks.PostLateUpdateEnlightenRuntimeUpdate = &EnlightenRuntimeUpdate;
}

void EnlightenRuntimeManager::CleanupClass()
{
    // The hook is taken out only while it is still this one, and likewise the interface below, so
    // a replacement set by someone else survives the clean-up.
    if (gPlayerLoopCallbacks.PostLateUpdateEnlightenRuntimeUpdate == &EnlightenRuntimeUpdate)
        gPlayerLoopCallbacks.PostLateUpdateEnlightenRuntimeUpdate = nullptr;
    if (GetIEnlighten() == gRuntimeManagerPtr)
        SetIEnlighten(nullptr);
    // The manager goes while the kit's allocator is still installed, because its destructor
    // releases kit objects. Only then is the allocator unset and deleted.
    if (gRuntimeManagerPtr != nullptr)
        TAVLO_DELETE(gRuntimeManagerPtr, kMemGI);
    gRuntimeManagerPtr = nullptr;
    Geo::SetMemoryAllocator(nullptr);
    if (g_EnlightenAlloc != nullptr)
        TAVLO_DELETE(g_EnlightenAlloc, kMemGI);
    g_EnlightenAlloc = nullptr;
}

bool EnlightenRuntimeManager::IsAvailable()
{
    return s_InstalledManager != nullptr || gRuntimeManagerPtr != nullptr;
}

// Dereferences without a check: a caller that cannot be sure a manager exists asks IsAvailable
// first. An installed manager hides the process's own.
EnlightenRuntimeManager& EnlightenRuntimeManager::Get()
{
    return s_InstalledManager != nullptr ? *s_InstalledManager : *gRuntimeManagerPtr;
}

// Ownership stays with the caller. Passing null brings the process's own manager back into view.
void EnlightenRuntimeManager::Install(EnlightenRuntimeManager* manager)
{
    s_InstalledManager = manager;
}

bool EnlightenRuntimeManager::IsRealtimeGIAllowed() const
{
    // Baking counts as permission by itself, whatever the scene's setting says. Update does
    // nothing while this is false.
    return m_IsBakingLightmaps || GetGISettings().m_EnableRealtimeLightmaps;
}

int EnlightenRuntimeManager::ComputeWorkerThreadCount() const
{
    // The percentage is clamped to 0..1 and the product truncated, with at least one thread left.
    // With 8 processors, 25 gives 2 threads, 5 gives int(0.4) = 0 and so 1, and 150 gives 8.
    const float usage = std::min(std::max(float(GetSceneRuntimeCPUUsage()) / 100.0F, 0.0F), 1.0F);
    const int wanted = int(float(m_ProcessorCount) * usage);
    return std::max(std::min(m_ProcessorCount, wanted), 1);
}

void EnlightenRuntimeManager::SetIsBakingLightmaps(bool baking)
{
    if (baking == m_IsBakingLightmaps)
        return;
    m_IsBakingLightmaps = baking;
    // Whether GI runs may change with it: every system renders its materials again.
    UpdateAllMaterials();
}

// Creates the kit on first use. The result can still be null when Prepare fails, and the next call
// then tries again.
HLRTManager* EnlightenRuntimeManager::GetUpdateManager()
{
    if (m_UpdateManager == nullptr)
        Prepare();
    return m_UpdateManager;
}

void EnlightenRuntimeManager::ReleaseUpdateManager()
{
    if (m_UpdateManager == nullptr)
        return;
    // The order counts: queued commands, among them the removals Prepare has just issued, run to
    // their end before the workers stop, and the manager is released last.
    m_UpdateManager->FlushCommands();
    m_UpdateManager->StopWorking();
    m_UpdateManager->Release();
    m_UpdateManager = nullptr;
}

// Builds a fresh kit and fills it from the data already in memory, without reading files. It
// serves both the first creation and a rebuild when Update finds that the manager's inputs
// changed.
void EnlightenRuntimeManager::Prepare()
{
    // The systems leave the old kit with their data kept, and enter the new one below.
    if (m_UpdateManager != nullptr)
        RemoveRuntimeSystemAndProbeState(false);
    ReleaseUpdateManager();
    // The new kit holds no lights and no environment, so the record of what was sent is emptied
    // too. Otherwise UpdateLights would find no difference and send nothing.
    ClearInputs();
    // Refusals belong to the old kit; the new one is offered every system and probe set again.
    m_RefusedSystems.clear();
    m_RefusedProbeSets.clear();
    m_NumWorkerThreads = ComputeWorkerThreadCount();

    Enlighten::UpdateManagerProperties properties;
    properties.m_Reserved0 = 0;
    properties.m_Reserved1 = 0;
    properties.m_IrradianceOutputFormat = Enlighten::OUTPUT_FORMAT_RGBM;
    properties.m_CubemapOutputFormat = Enlighten::OUTPUT_FORMAT_RGBM;
    properties.m_OutputFormatByteOrder = 1;
    properties.m_SolveType = 1;
    properties.m_MaxSolveTasks = 4;
    properties.m_Reserved2 = 0;
    properties.m_StatsProfile = nullptr;
    properties.m_ThreadGroup = HLRTThreadGroup::Create(m_NumWorkerThreads);
    properties.m_Limiter = nullptr;
    properties.m_ThreadCreationCommand = nullptr;
    properties.m_WorkerThreadAffinity = ~uint64_t(0);
    properties.m_InputLightingPrecisionHint = 0;
    properties.m_UseEntireProbeSetSolver = false;
    m_UpdateManager = HLRTManager::Create(properties);
    // On failure the pointer stays null, and the code that needs a kit checks for that. The loaded
    // data remains in the data manager for a later attempt.
    if (m_UpdateManager == nullptr)
    {
        ErrorString("Failed to create the real-time GI update manager.");
        return;
    }
    // Forced, because the remembered properties may equal the scene's values although this kit has
    // never received them.
    SetWorkerProperties(true);
    RepairSystemState(m_DataManager.GetSystemHashes(), true);
    RepairProbeSetState(m_DataManager.GetProbeSetHashes(), true, GetLightProbes());
}

// Empties the manager but leaves the kit itself alive and usable. Order matters throughout:
// systems leave the kit, the kit finishes its work, and only then are the atlases it wrote into
// freed.
void EnlightenRuntimeManager::Clear()
{
    m_DataManager.PurgeDanglingSystems(*this);
    RemoveRuntimeSystemAndProbeState(true);
    if (m_UpdateManager != nullptr)
    {
        // Systems a caller queued itself leave as well.
        std::vector<Geo::GeoGuid> guids;
        // The guids are gathered first and the removals queued afterwards, so the kit is not
        // changed while its systems are being walked.
        m_UpdateManager->ForEachSystem([&guids](Enlighten::CpuSystem& system) { guids.push_back(system.GetGuid()); });
        for (const Geo::GeoGuid& guid : guids)
            m_UpdateManager->EnqueueRemoveSystem(guid, 0);
        // The Update below can queue a solve that writes into images an earlier upload is still
        // reading.
        WaitForOutputUploads();
        m_UpdateManager->Update();
        // The solve just queued may still be writing texels into the atlases freed below, and the
        // removed systems give their atlas bindings back when the kit destroys them.
        m_UpdateManager->FlushCommands();
    }
    m_ScheduledMaterialUpdates.clear();
    m_PendingAlbedoUpdates.clear();
    m_RefusedSystems.clear();
    m_RefusedProbeSets.clear();
    FreeAllocatedAtlases();
    ClearInputs();
}

// Built once on first use and kept until the destructor, since lights in the kit hold on to its
// address. Rebuilding it in between would leave them pointing at freed memory.
const Enlighten::InputLightFalloffTable* EnlightenRuntimeManager::GetFalloffTable()
{
    if (m_FalloffTable == nullptr)
    {
        m_FalloffTable = TAVLO_NEW(Enlighten::InputLightFalloffTable, kMemGI)();
        ComputeFalloffTable(*m_FalloffTable);
    }
    return m_FalloffTable;
}

// These five containers describe the same set of kit objects from different sides, so they are
// emptied together. Nothing is queued to the kit here.
void EnlightenRuntimeManager::ClearHashes()
{
    m_GuidToHash.clear();
    m_Systems.clear();
    m_ProbeSets.clear();
    m_LoadedSystems.clear();
    m_LoadedProbeSets.clear();
}

// Forgets what the kit was last sent, not the scene's lights themselves: the next UpdateLights
// sees every wanted light as new.
void EnlightenRuntimeManager::ClearInputs()
{
    m_Lights.clear();
    m_EnvironmentHash.Reset();
}

// Frees every atlas whatever its use counts say, unlike ReleaseUnusedAtlases. The caller must have
// flushed the kit, whose workers write straight into these textures.
void EnlightenRuntimeManager::FreeAllocatedAtlases()
{
    for (auto& [hash, textures] : m_Atlases)
    {
        textures->ReleaseTextures();
        TAVLO_DELETE(textures, kMemGI);
    }
    m_Atlases.clear();
}

// Finds the place in the shared atlas where a system's output of the given type begins, creating
// the atlas record and its texture when needed. It also binds the system to that record, which
// IsConverged and GetSystemTexture read later. Null means that this output has nowhere to go.
void* EnlightenRuntimeManager::GetSystemTexturePointer(const Geo::GeoGuid& guid, AtlasedSystem& system,
                                                       Enlighten::OutputTextureType type)
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    const EnlightenSceneMapping* mapping = settings != nullptr ? &settings->GetEnlightenSceneMapping() : nullptr;
    const EnlightenSystemInformation* info =
        mapping != nullptr ? mapping->GetEnlightenSystemForInputSystemHash(GuidToHash128(guid)) : nullptr;
    const EnlightenSystemAtlasInformation* atlas = mapping != nullptr ? mapping->GetSystemAtlas(info) : nullptr;
    // Stored sizes and offsets: the system's output must lie inside its atlas.
    const int size = atlas != nullptr ? atlas->atlasSize : 0;
    const Enlighten::RadSystemCore& core = system.GetCore();
    // The short-circuit protects info: it is read only when an atlas was found for it. The sums
    // are made in 64 bits, so a huge stored offset cannot wrap round and pass the test. In an
    // atlas of 512, an offset of 448 with a width of 64 just fits, and 449 does not.
    if (atlas == nullptr || size <= 0 || size > Texture2D::kMaxTextureSize || info->atlasOffsetX < 0 ||
        info->atlasOffsetY < 0 || int64_t(info->atlasOffsetX) + core.m_OutputWidth > size ||
        int64_t(info->atlasOffsetY) + core.m_OutputHeight > size)
    {
        system.m_OutputTextures = nullptr;
        return nullptr;
    }

    // The reference is to the map's own entry, which is null when the hash is new, so assigning to
    // it below stores the new record in the map. Systems with the same atlas hash share one
    // record.
    DynamicOutputTextures*& record = m_Atlases[atlas->atlasHash];
    if (record == nullptr)
        record = TAVLO_NEW(DynamicOutputTextures, kMemGI)();
    else
        record->m_SystemUseCount.fetch_add(1);
    system.m_OutputTextures = record;

    const DynamicTextureType slot = GetDynamicTextureType(type);
    // A reference into the record again, so the id of a texture built below is remembered for the
    // next system on this atlas.
    int32_t& id = record->TextureOfSlot(slot);
    Texture2D* texture = FindLiveTexture(id);
    if (texture == nullptr)
    {
        texture = BuildSystemTexture(size, size, kGITextureTypeIrradiance, "Tavlo GI SystemTex RGBM");
        id = texture != nullptr ? texture->GetInstanceID() : 0;
        // A new texture is flagged at once, so its first image reaches the graphics device even if
        // no solve has written to it yet.
        record->m_NeedsUpload[slot].store(1);
    }
    if (texture == nullptr)
        return nullptr;
    // The directionality is stored data that no solve produces, so it is copied once per system,
    // along with the directional output it belongs to.
    if (type == Enlighten::ENLIGHTEN_OUTPUT_DIRECTIONAL)
        CopyDirectionalityImage(*record, *info, size);
    // The raw pointer is fetched only after the texture data has been unshared, because it is the
    // address the kit goes on writing to.
    texture->UnshareTextureData();
    uint8_t* base = texture->GetRawImageData();
    if (base == nullptr)
        return nullptr;
    const size_t rowBytes = size_t(size) * 4;
    // Four bytes a texel, with rows as wide as the whole atlas. In an atlas of 512, offset (64,
    // 32) gives 32 × 2048 + 64 × 4 = 65792 bytes from the base.
    return base + size_t(info->atlasOffsetY) * rowBytes + size_t(info->atlasOffsetX) * 4;
}

// Places one system's stored directionality image in the atlas texture, building the texture for
// the first system that needs it. Other systems' rectangles are left as they are. A missing or
// oversized image is skipped without an error.
void EnlightenRuntimeManager::CopyDirectionalityImage(DynamicOutputTextures& record,
                                                      const EnlightenSystemInformation& info, int atlasSize)
{
    int32_t& id = record.TextureOfSlot(kDynamicDirectionality);
    Texture2D* texture = FindLiveTexture(id);
    if (texture == nullptr)
    {
        texture =
            BuildSystemTexture(atlasSize, atlasSize, kGITextureTypeDirectionality, "Tavlo GI SystemTex Directionality");
        id = texture != nullptr ? texture->GetInstanceID() : 0;
    }
    if (texture == nullptr)
        return;
    const SystemCoreData* data = m_DataManager.GetSystemData(info.radiositySystemHash);
    const Geo::GeoRGBXTexture* image = data != nullptr ? data->m_DirectionalityImage : nullptr;
    ImageReference target;
    // The stored image must lie inside the atlas at the system's place.
    if (image != nullptr && image->GetTexels() != nullptr &&
        int64_t(info.atlasOffsetX) + image->GetWidth() <= atlasSize &&
        int64_t(info.atlasOffsetY) + image->GetHeight() <= atlasSize && texture->GetWriteImageReference(&target, 0, 0))
    {
        // The stored texels carry no format of their own here; they are taken to be in the atlas
        // texture's format, and the row size is worked out from it.
        const TextureFormat format = texture->GetTextureFormat();
        const ImageReference source(image->GetWidth(), image->GetHeight(),
                                    GetRowBytesFromWidthAndFormat(image->GetWidth(), format), format,
                                    const_cast<uint8_t*>(image->GetTexels()));
        target.BlitImage(info.atlasOffsetX, info.atlasOffsetY, source);
    }
    record.m_NeedsUpload[kDynamicDirectionality].store(1);
}

// Uploads the flagged atlas textures and tells whether there were any. A first pass only looks at
// the flags, so a frame in which nothing was written does not have to wait for the kit.
bool EnlightenRuntimeManager::UploadOutputTextures()
{
    // The kit's workers write texels straight into the textures' images: the solve this frame
    // queued must end before an image is read for its upload.
    bool flagged = false;
    for (const auto& [hash, textures] : m_Atlases)
        for (int slot = 0; slot < kDynamicTextureTypeCount; ++slot)
            flagged = flagged || textures->m_NeedsUpload[slot].load() != 0;
    if (!flagged)
        return false;
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommands();
    bool changed = false;
    for (auto& [hash, textures] : m_Atlases)
    {
        for (int slot = 0; slot < kDynamicTextureTypeCount; ++slot)
        {
            // Reading and clearing are one atomic step, so a flag raised by a worker at the same
            // moment is not lost: it is either taken now or left for the next call.
            if (textures->m_NeedsUpload[slot].exchange(0) == 0)
                continue;
            changed = true;
            const int32_t id = textures->TextureOfSlot(DynamicTextureType(slot));
            if (Texture2D* texture = FindLiveTexture(id))
                texture->Apply(false, false);
        }
    }
    if (changed)
    {
        ++m_OutputUpdateCount;
        // A threaded device reads the images when it runs the uploads, later: the next solve waits.
        if (IsGfxDevice())
            m_OutputUploadFence = GetGfxDevice().InsertCPUFence();
    }
    return changed;
}

// A fence of 0 means that no upload is outstanding. It is reset after the wait, so a second call
// returns at once.
void EnlightenRuntimeManager::WaitForOutputUploads()
{
    if (m_OutputUploadFence != 0 && IsGfxDevice())
        GetGfxDevice().WaitOnCPUFence(m_OutputUploadFence);
    m_OutputUploadFence = 0;
}

// An atlas survives while either count is above zero: systems that write into it, or the render
// side, whose count MarkAtlasesForRendering sets afresh. Erasing hands back the next iterator,
// since the old one is no longer valid.
void EnlightenRuntimeManager::ReleaseUnusedAtlases()
{
    for (auto it = m_Atlases.begin(); it != m_Atlases.end();)
    {
        DynamicOutputTextures* textures = it->second;
        if (textures->m_SystemUseCount.load() != 0 || textures->m_RenderUseCount.load() != 0)
        {
            ++it;
            continue;
        }
        textures->ReleaseTextures();
        TAVLO_DELETE(textures, kMemGI);
        it = m_Atlases.erase(it);
    }
}

// Only fills the local struct; QueueWorkerProperties sends it. SetWorkerProperties compares
// against the version, the flag and the three scene values written here, so a field added here
// from the scene needs a comparison there as well.
void EnlightenRuntimeManager::ConfigureWorkerProperties()
{
    const SceneWorkerValues settings = GetSceneWorkerValues();
    m_WorkerProperties.m_Version = 2;
    m_WorkerProperties.m_IndirectOutputScale = settings.indirectOutputScale;
    m_WorkerProperties.m_BounceScale = settings.bounceScale;
    m_WorkerProperties.m_TemporalCoherenceThreshold = settings.temporalCoherenceThreshold;
    m_WorkerProperties.m_ProbeCoherenceThreshold = 0.2F;
    m_WorkerProperties.m_Flags[5] = 0;
}

void EnlightenRuntimeManager::QueueWorkerProperties()
{
    if (m_UpdateManager == nullptr)
        return;
    m_UpdateManager->EnqueueSetWorkerProperties(m_WorkerProperties);
    // The same call ends IssueSystemUpdates and IssueProbeSetUpdates, so a change of properties
    // touches the update counters just as a change in the set of systems does.
    m_UpdateManager->EnqueueSetAllUpdateCounters(-1);
}

void EnlightenRuntimeManager::SetWorkerProperties(bool force)
{
    const SceneWorkerValues settings = GetSceneWorkerValues();
    // Exact comparison: a NaN always counts as a change.
    const bool same = m_WorkerProperties.m_Version == 2 && m_WorkerProperties.m_Flags[5] == 0 &&
                      m_WorkerProperties.m_BounceScale == settings.bounceScale &&
                      m_WorkerProperties.m_IndirectOutputScale == settings.indirectOutputScale &&
                      m_WorkerProperties.m_TemporalCoherenceThreshold == settings.temporalCoherenceThreshold;
    if (same && !force)
        return;
    ConfigureWorkerProperties();
    QueueWorkerProperties();
}

// One frame of GI: queue everything that changed, start the solve, then upload what has been
// solved. Each early return comes before the queues are emptied, so scheduled work waits for a
// later frame.
void EnlightenRuntimeManager::Update()
{
    if (!IsRealtimeGIAllowed() || m_UpdateManager == nullptr)
        return;
    if (DidUpdateManagerInputsChange())
        Prepare();
    // Asked again because Prepare drops the old manager first and can fail to create a new one.
    if (m_UpdateManager == nullptr)
        return;
    // A limited kit skips the frame, but not in synchronous mode, where the caller is waiting for
    // the result.
    if (m_UpdateManager->IsUpdateLimited() && !m_SynchronousMode)
        return;

    // Comes before the pending albedo loop, which it feeds: a guid scheduled earlier is rendered
    // here and its albedo is sent in the same frame. FastUpdateEmissive puts guids straight into
    // the pending set.
    UpdateMaterialsScheduled();
    UpdateEnvironmentLighting();
    UpdateLights();
    SetWorkerProperties(false);
    if (!m_PendingAlbedoUpdates.empty())
    {
        // A guid that fails is logged and dropped with the rest when the set is cleared, so the
        // error is not repeated every frame.
        for (const Geo::GeoGuid& guid : m_PendingAlbedoUpdates)
            if (!ApplyAlbedoData(guid))
                ErrorString("Failed to issue albedo update.");
        ++m_AlbedoUpdateCount;
        m_PendingAlbedoUpdates.clear();
    }

    // A solve writes texels into the images the last uploads may still be reading.
    WaitForOutputUploads();
    if (!m_SynchronousMode)
    {
        // Without a wait here, the texels of this solve may be picked up by this frame's upload or
        // by a later one.
        m_UpdateManager->Update();
        ++m_UpdateCount;
    }
    else
    {
        // Synchronous: every system is lit once more before the frame goes on. Each update is waited
        // for, so that every one of them is a solve (with no systems, exactly one update is made).
        m_UpdateManager->ForEachSystem([](Enlighten::CpuSystem& system) { system.SetUpdateCounter(1); });
        // Runs until no system has a counter above 0. The flush in each round makes sure the
        // counters are read after the kit has finished with that update.
        for (;;)
        {
            m_UpdateManager->Update();
            ++m_UpdateCount;
            m_UpdateManager->FlushCommands();
            bool pending = false;
            m_UpdateManager->ForEachSystem([&pending](Enlighten::CpuSystem& system)
                                           { pending = pending || system.GetUpdateCounter() > 0; });
            if (!pending)
                break;
        }
    }
    // The upload comes before the atlases are released and before listeners are told about new
    // probe values, so both see the finished state of this frame.
    const bool texturesChanged = UploadOutputTextures();
    const bool probesUpdated = GetAndClearProbeSetsUpdated();
    ReleaseUnusedAtlases();
    if (texturesChanged || probesUpdated)
        Repaint();
    if (probesUpdated)
        GlobalCallbacks::Get().lightProbesUpdated.Invoke();
}

int EnlightenRuntimeManager::GetLightsTypeFilter() const
{
    // Update returns before UpdateLights while GI is not allowed, so on that path the filter is
    // the realtime one.
    return IsRealtimeGIAllowed() ? kLightmappingRealtimeOnly : 0;
}

// Compares the lights wanted now with those last sent and queues only the difference. The hash is
// the light's identity in the kit, so an unchanged light costs nothing but its hash.
void EnlightenRuntimeManager::UpdateLights()
{
    std::vector<Light*> lights;
    ExtractLights(lights, GetLightsTypeFilter());
    dynamic_array<Hash128> hashes(lights.size(), Hash128(), kMemTempAlloc);
    ComputeHashesForLights(lights.data(), lights.size(), hashes.data());
    SortedHashArray<LightData> wanted(kMemTempAlloc);
    for (size_t i = 0; i < lights.size(); ++i)
        wanted.push_back(LightData{hashes[i], lights[i]->GetInstanceID()});
    JobArray<LightData, LightData> changes;
    if (CompareHashes(m_Lights, wanted, changes) == 0)
        return;
    // A light whose properties changed leaves under its old hash and comes back under its new one.
    dynamic_array<Hash128> removed(kMemTempAlloc);
    for (const LightData& gone : changes.m_Remove)
    {
        m_UpdateManager->EnqueueRemoveLight(Hash128ToGuid(gone.hash));
        removed.push_back(gone.hash);
    }
    m_Lights.remove(removed.data(), removed.size());
    for (const LightData& added : changes.m_Add)
    {
        // Recorded even when SetEnlightenLight sends nothing, as for a bounce intensity of 0. The
        // next frame then finds the light on both sides and does not try again until its
        // properties, and so its hash, change.
        m_Lights.push_back(added);
        if (const Light* light = GetLightFromInstanceId(added.instanceID))
            SetEnlightenLight(added.hash, *light, m_UpdateManager, GetFalloffTable());
    }
}

// True when every system's lighting has stopped changing and none of its live textures still waits
// for an upload. Without a kit nothing can change, so that counts as converged too.
bool EnlightenRuntimeManager::IsConverged() const
{
    if (m_UpdateManager == nullptr)
        return true;
    bool converged = true;
    // The engine's update manager makes only AtlasedSystems.
    m_UpdateManager->ForEachSystem(
        [&converged](Enlighten::CpuSystem& kitSystem)
        {
            if (!converged)
                return;
            const auto& system = static_cast<const AtlasedSystem&>(kitSystem);
            if (!system.IsLightingBufferStatic())
            {
                converged = false;
                return;
            }
            const DynamicOutputTextures* textures = system.m_OutputTextures;
            if (textures == nullptr)
                return;
            const int32_t ids[kDynamicTextureTypeCount] = {
                textures->m_IrradianceTexture, textures->m_DirectionalTexture, textures->m_DirectionalityTexture};
            // An upload flag counts only for a texture that still exists. Otherwise a slot that is
            // empty or whose texture is gone could keep UpdateUntilLightingHasConverged waiting.
            for (int slot = 0; slot < kDynamicTextureTypeCount; ++slot)
                if (ids[slot] != 0 && Object::IDToPointer(ids[slot]) != nullptr &&
                    textures->m_NeedsUpload[slot].load() != 0)
                    converged = false;
        });
    return converged;
}

// Blocks until the lighting has settled, with synchronous updates for as long as it takes. The
// previous mode is put back at the end, so a caller already in synchronous mode stays in it.
void EnlightenRuntimeManager::UpdateUntilLightingHasConverged()
{
    const bool saved = m_SynchronousMode;
    m_SynchronousMode = true;
    for (;;)
    {
        // Update gives no result, so the counter shows whether it really ran: an unchanged count
        // means that it returned early, and further rounds would never end.
        const uint64_t before = m_UpdateCount;
        Update();
        // GI not allowed or no update manager: no update will ever change the lighting.
        if (IsConverged() || m_UpdateCount == before)
            break;
    }
    m_SynchronousMode = saved;
}

// Changes a renderer's emission without rendering its system's materials again: the colour goes
// directly into the loaded system data, and the next Update sends it. False when the renderer has
// no system or the data could not be changed.
bool EnlightenRuntimeManager::FastUpdateEmissive(Renderer* renderer, const ColorRGBAf& color)
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return false;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const EnlightenRendererInformation* info =
        mapping.GetRendererInformation(renderer != nullptr ? renderer->GetInstanceID() : 0);
    // The system id is stored scene data, so it is checked against the system list before it is
    // used as an index.
    if (info == nullptr || info->systemId < 0 || size_t(info->systemId) >= mapping.GetSystems().size())
        return false;
    const EnlightenSystemInformation& system = mapping.GetSystems()[size_t(info->systemId)];
    // The leading :: picks the free function; without it the name would find this member. The
    // instance is named by its own hash, the data by the system's radiosity hash.
    if (!::FastUpdateEmissive(Hash128ToGuid(info->instanceHash),
                              m_DataManager.GetSystemData(system.radiositySystemHash), color))
        return false;
    // Goes to the pending set, not the scheduled one, because only ApplyAlbedoData is still
    // needed. The key is the input system hash as a guid, the form in which the kit knows the
    // system.
    m_PendingAlbedoUpdates.insert_one(Hash128ToGuid(system.inputSystemHash));
    return true;
}

// Only notes the system; the rendering happens in the next Update that gets past its early
// returns. A zero hash means that the renderer belongs to no system, and the result is false.
bool EnlightenRuntimeManager::ScheduleMaterialUpdate(int rendererInstanceID)
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    const Hash128 hash =
        settings != nullptr ? settings->GetEnlightenSceneMapping().GetInputSystemHash(rendererInstanceID) : Hash128();
    if (hash == Hash128())
        return false;
    m_ScheduledMaterialUpdates.insert_one(Hash128ToGuid(hash));
    return true;
}

bool EnlightenRuntimeManager::UpdateAlbedo(const Geo::GeoGuid& guid, bool realtimeGIAllowed, bool)
{
    return ::UpdateAlbedo(guid, realtimeGIAllowed, false);
}

// Renders the materials of each scheduled system and passes on those that succeeded. The schedule
// is emptied either way, so a system whose rendering failed has to be scheduled again.
void EnlightenRuntimeManager::UpdateMaterialsScheduled()
{
    for (const Geo::GeoGuid& guid : m_ScheduledMaterialUpdates)
        if (UpdateAlbedo(guid, IsRealtimeGIAllowed(), false))
            m_PendingAlbedoUpdates.insert_one(guid);
    m_ScheduledMaterialUpdates.clear();
}

// Renders at once instead of waiting for the next Update, but the new albedo still goes to the kit
// only when Update works through the pending set.
bool EnlightenRuntimeManager::UpdateMaterialsForSystem(const Geo::GeoGuid& guid)
{
    if (!UpdateAlbedo(guid, IsRealtimeGIAllowed(), false))
        return false;
    m_PendingAlbedoUpdates.insert_one(guid);
    return true;
}

bool EnlightenRuntimeManager::ApplyAlbedoData(const Geo::GeoGuid& guid)
{
    // A guid can still be pending after its system has left, since removing a system does not
    // clean the pending set. GetSystemHash then gives the zero hash, and the null check below
    // deals with data that is not found.
    SystemCoreData* data = m_DataManager.GetSystemData(GetSystemHash(guid));
    if (data == nullptr || m_UpdateManager == nullptr || data->m_ClusterAlbedoWorkspaceMaterialData == nullptr)
        return false;
    Enlighten::EmissiveBuffer* emissive = data->GetEmissiveBuffer();
    Enlighten::AlbedoBuffer* albedoBuffer = data->GetAlbedoBuffer();
    const Enlighten::DynamicMaterialWorkspace* workspace = data->GetDynamicMaterialWorkspace();
    if (emissive == nullptr || albedoBuffer == nullptr || workspace == nullptr)
        return false;
    // The dynamic materials' colours as they are now, whether or not the image was rendered since.
    const Enlighten::ClusterAlbedoWorkspaceMaterialData& materials = *data->m_ClusterAlbedoWorkspaceMaterialData;
    // Both buffers are filled from the same material data and sent together below, so the kit does
    // not get a new albedo with an old emission.
    Enlighten::UpdateAlbedoBuffer(*workspace, materials, *albedoBuffer);
    Enlighten::UpdateEmissiveBuffer(*workspace, materials, *emissive);
    // The system takes copies: the buffers may change again before the kit's solve reads them.
    Enlighten::SystemAlbedoData albedo;
    albedo.m_Albedo = albedoBuffer->m_Clusters;
    albedo.m_Emission = emissive->m_Clusters;
    m_UpdateManager->EnqueueSetObjectParameter(guid, &Enlighten::CpuSystem::SetAlbedoData, std::move(albedo));
    return true;
}

// Schedules only the systems of the terrain chunks that a changed rectangle touches. A terrain not
// split into chunks is scheduled like an ordinary renderer.
bool EnlightenRuntimeManager::ScheduleTerrainMaterialUpdate(int terrainInstanceID, const Rectf& rect)
{
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    int first = 0, chunksX = 0, chunksY = 0;
    if (settings == nullptr ||
        !settings->GetEnlightenSceneMapping().GetTerrainMainChunkSystemId(first, terrainInstanceID, &chunksX, &chunksY))
        return ScheduleMaterialUpdate(terrainInstanceID);
    // The chunks the rectangle (in the terrain's normalised coordinates) touches.
    // A script's NaN gives no chunk.
    auto range = [](float from, float size, int chunks, int& begin, int& end)
    {
        // Start is rounded down and end up, so partly covered chunks count. With 4 chunks, a start
        // of 0.3 and a size of 0.3 give 1.2 and 2.4, hence begin 1 and end 3: chunks 1 and 2.
        const float step = 1.0f / float(chunks);
        // The negated comparison is also true for NaN, so a NaN start gives 0 for both ends and a
        // NaN size gives an end of 0: either way the range is empty. Values are limited while
        // still floats, as converting one too large for an int is undefined.
        auto bound = [chunks](float v) { return !(v > 0.0f) ? 0 : (v < float(chunks) ? int(v) : chunks); };
        begin = bound(std::floor(from / step));
        end = bound(std::ceil((from + size) / step));
    };
    // Must come before range, which divides by the chunk counts.
    if (chunksX <= 0 || chunksY <= 0)
        return true;
    int columnBegin = 0, columnEnd = 0, rowBegin = 0, rowEnd = 0;
    range(rect.x, rect.width, chunksX, columnBegin, columnEnd);
    range(rect.y, rect.height, chunksY, rowBegin, rowEnd);
    const std::vector<EnlightenSystemInformation>& systems = settings->GetEnlightenSceneMapping().GetSystems();
    for (int row = rowBegin; row < rowEnd; ++row)
        for (int column = columnBegin; column < columnEnd; ++column)
        {
            // Chunks lie row by row from the first id. With first 10, 4 chunks a row, row 2 and
            // column 1, the id is 10 + 2 × 4 + 1 = 19. The sum is made in 64 bits and checked,
            // since the first id and the counts come from stored data.
            const int64_t id = int64_t(first) + int64_t(row) * chunksX + column;
            if (id >= 0 && id < int64_t(systems.size()))
                m_ScheduledMaterialUpdates.insert_one(Hash128ToGuid(systems[size_t(id)].inputSystemHash));
        }
    return true;
}

void EnlightenRuntimeManager::ScheduleEnvironmentUpdate()
{
    // No environment hashes to all ones: sent again on the next update.
    m_EnvironmentHash = Hash128(~uint64_t(0), ~uint64_t(0));
}

Hash128 EnlightenRuntimeManager::ComputeHashForEnvironmentLighting() const
{
    // Zero stands for no realtime environment, which UpdateEnvironmentLighting turns into a
    // removal.
    return GetGISettings().IsRealtimeEnvironmentLighting() ? ComputeEnvironmentLightingHash() : Hash128();
}

// Sends the environment only when its hash differs from the last one sent. It ends in one of two
// commands under the same guid: new data, or a removal when the environment is off or could not be
// generated.
void EnlightenRuntimeManager::UpdateEnvironmentLighting()
{
    const Hash128 hash = ComputeHashForEnvironmentLighting();
    if (hash == m_EnvironmentHash)
        return;
    if (hash != Hash128())
    {
        // The resolution squared times 24 floats: a resolution of 8 needs 8 × 8 × 24 = 1536. The
        // array is kept between calls and resized only when that number changes. If the resize
        // fails it is emptied, and GenerateEnvironmentData is given a null pointer.
        const size_t floats = size_t(m_EnvironmentResolution) * size_t(m_EnvironmentResolution) * 24;
        if (m_EnvironmentData.size() != floats && !m_EnvironmentData.resize_uninitialized(floats, kExactResize))
            m_EnvironmentData.clear_dealloc();
        if (GenerateEnvironmentData(m_EnvironmentResolution,
                                    m_EnvironmentData.empty() ? nullptr : m_EnvironmentData.data()))
            m_UpdateManager->EnqueueUpdateEmissiveEnvironment(m_EnvironmentGuid, m_EnvironmentResolution,
                                                              m_EnvironmentData.data());
        else
            m_UpdateManager->EnqueueRemoveEmissiveEnvironment(m_EnvironmentGuid);
    }
    else
        m_UpdateManager->EnqueueRemoveEmissiveEnvironment(m_EnvironmentGuid);
    m_UpdateManager->EnqueueSetDoFullSolveNextFrame();
    // Stored even when generation failed, so a failing environment is not generated anew every
    // frame. It is tried again once the hash differs or ScheduleEnvironmentUpdate sets the marker.
    m_EnvironmentHash = hash;
}

void EnlightenRuntimeManager::ClearAlbedoAndEmissiveInputs()
{
    // No queued albedo update may still refer to the buffers.
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommands();
    m_DataManager.ReleaseTextureData();
}

// Schedules only systems that are in the kit now. One added later is scheduled by AddSystemToKit
// itself.
void EnlightenRuntimeManager::UpdateAllMaterials()
{
    for (const auto& [guid, system] : m_Systems)
        m_ScheduledMaterialUpdates.insert_one(guid);
}

void EnlightenRuntimeManager::SyncRuntimeData(int sceneHandle)
{
    const TavloScene* scene = GetSceneManager().GetScene(sceneHandle);
    if (scene == nullptr)
    {
        // Without a scene the sync still runs, with an empty folder, so that kit and data follow
        // whatever the lightmap settings now name.
        SyncRuntimeData(std::string());
        return;
    }
    // A scene outside the build list, or a world without build settings, names its own path.
    const int buildIndex = scene->GetBuildIndex();
    const BuildSettings* build = GetBuildSettingsPtr();
    const std::string path = buildIndex == -1 || build == nullptr
                                 ? std::string(scene->GetPath().c_str())
                                 : std::string(build->GetScenePathName(buildIndex).c_str());
    // The data lies beside the scene, in a folder named after it under GI: a path such as
    // Levels/Town.ext gives Levels/GI/Town.
    const std::string giFolder = AppendPathName(AppendPathName(DeleteLastPathNameComponent(path), "GI"),
                                                DeletePathNameExtension(GetLastPathNameComponent(path)));
    SyncRuntimeData(giFolder);
}

// Brings loaded data and kit in line with the current lightmap settings. New data is loaded before
// old data is purged, so whatever both scenes use stays in memory. Textures are handed to the
// lightmap settings last, because adding the systems is what creates them.
void EnlightenRuntimeManager::SyncRuntimeData(const std::string& giFolder)
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommands();
    // Without lightmap settings both sets stay empty, and the steps below then take out everything
    // that is loaded.
    SortedHashArray<Hash128> wanted(kMemTempAlloc);
    SortedHashArray<Hash128> wantedProbeSets(kMemTempAlloc);
    if (const LightmapSettings* settings = GetLightmapSettingsPtr())
    {
        std::vector<Hash128> hashes;
        settings->GetEnlightenSceneMapping().GetRadiositySystemHashes(hashes);
        for (const Hash128& hash : hashes)
            wanted.push_back(hash);
        hashes.clear();
        settings->GetEnlightenSceneMapping().GetProbesetHashes(hashes);
        for (const Hash128& hash : hashes)
            wantedProbeSets.push_back(hash);
    }
    LightProbes* probes = GetLightProbes();
    // Applied before the probe count is read below, since the size of the coefficient array
    // depends on it.
    if (probes != nullptr)
        probes->ApplyFromSceneLoad();
    LoadSystemsData(giFolder, wanted);
    LoadProbeSetsData(giFolder, wantedProbeSets);
    const int probeCount = probes != nullptr ? int(probes->GetData().GetNumProbes()) : 0;
    // The array is rebuilt when its size, the probes object it is attached to or the group of
    // probe sets changes. Even with an equal count, another group may place its sets at other
    // offsets.
    if (size_t(probeCount) != m_RealtimeProbeCoefficients.size() || GetCoefficientProbes() != probes ||
        wantedProbeSets.GetCombinedHash() != m_DataManager.GetProbeSetHashes().GetCombinedHash())
        ReallocatePendingCoefficients(probeCount);
    if (m_UpdateManager == nullptr)
        Prepare();
    SyncSystemState(wanted);
    RepairProbeSetState(wantedProbeSets, true, probes);
    m_DataManager.AppendPending();
    // Comes after the repairs, which have queued the removal of unwanted systems and probe sets.
    // The purge flushes the kit first, so those removals have run before their data is freed.
    PurgeFromDataManager(wanted, wantedProbeSets);
    UpdateFromDataManager(probes);
    ApplyRealtimeCoefficientsToLightProbes(probes);
    if (IsRealtimeGIAllowed())
    {
        // The kit may now hold new or replaced systems, so all materials are scheduled and the
        // environment is marked as never sent.
        for (const auto& [guid, system] : m_Systems)
            m_ScheduledMaterialUpdates.insert_one(guid);
        m_EnvironmentHash = Hash128(~uint64_t(0), ~uint64_t(0));
    }
    PatchLightmapsOnLightmapSettings();
}

// Resolved from the instance id on each call, so probes that no longer exist give null instead of
// a stale pointer.
LightProbes* EnlightenRuntimeManager::GetCoefficientProbes() const
{
    return m_CoefficientProbesID != 0 ? dynamic_pptr_cast<LightProbes>(Object::IDToPointer(m_CoefficientProbesID))
                                      : nullptr;
}

// The probes hold the address of this manager's array, so this must run before the array is
// resized or destroyed. Calling it with nothing attached does no harm.
void EnlightenRuntimeManager::DetachRealtimeCoefficients()
{
    if (LightProbes* probes = GetCoefficientProbes())
        probes->SetRealtimeCoefficients(nullptr);
    m_CoefficientProbesID = 0;
}

// Gives the coefficients a new array without any reader or writer holding on to the old one: probe
// sets leave the kit, the kit is flushed, the light probes are detached, and only then does the
// size change. Attaching again is left to SyncRuntimeData.
void EnlightenRuntimeManager::ReallocatePendingCoefficients(int count)
{
    // The kit's probe sets write into the array where it is now: they leave the kit (their data
    // stays) and come back at the new array's slices with the repairs that follow.
    RepairProbeSetState(SortedHashArray<Hash128>(kMemTempAlloc), false, nullptr);
    // A set refused for not fitting the old array may fit one of another size.
    if (size_t(count) != m_RealtimeProbeCoefficients.size())
        m_RefusedProbeSets.clear();
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommands();
    // The render loops read the array through the probes it is attached to: it changes detached.
    DetachRealtimeCoefficients();
    SphericalHarmonicsL2 zero;
    zero.SetZero();
    // A failure leaves the array empty. AllocateAndEnqueProbeSet then finds that no set with
    // probes fits and refuses it, so nothing is written outside the array.
    if (!m_RealtimeProbeCoefficients.resize_initialized(size_t(count), zero, kExactResize))
    {
        ErrorString(Format("Failed to allocate realtime coefficients for %d light probes.", count).c_str());
        m_RealtimeProbeCoefficients.clear_dealloc();
        return;
    }
    // The resize gives the start value only to new elements, so those kept from the old array are
    // set to zero here.
    for (SphericalHarmonicsL2& coefficients : m_RealtimeProbeCoefficients)
        coefficients = zero;
}

void EnlightenRuntimeManager::ApplyRealtimeCoefficientsToLightProbes(LightProbes* probes)
{
    if (probes == nullptr)
        return;
    // The id is kept only when the probes accepted the array, so that DetachRealtimeCoefficients
    // later speaks to the right object.
    if (probes->SetRealtimeCoefficients(&m_RealtimeProbeCoefficients))
        m_CoefficientProbesID = probes->GetInstanceID();
}

// Follows the chain from hash to guid, system, atlas record and texture. A gap anywhere gives
// null, for instance a system that was refused or got no place in an atlas.
Texture2D* EnlightenRuntimeManager::GetSystemTexture(const Hash128& systemHash, DynamicTextureType slot) const
{
    const LoadedSystemData* loaded = m_LoadedSystems.find(systemHash);
    if (loaded == m_LoadedSystems.end())
        return nullptr;
    const auto system = m_Systems.find(loaded->guid);
    if (system == m_Systems.end() || system->second == nullptr || system->second->m_OutputTextures == nullptr)
        return nullptr;
    return FindLiveTexture(system->second->m_OutputTextures->TextureOfSlot(slot));
}

void EnlightenRuntimeManager::MarkAtlasesForRendering()
{
    // Counts are set to zero and built up again from the current scene, so an atlas the scene no
    // longer names ends at 0 and can go once no system uses it either.
    for (auto& [hash, textures] : m_Atlases)
        textures->m_RenderUseCount.store(0);
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    for (const EnlightenSystemAtlasInformation& atlas : settings->GetEnlightenSceneMapping().GetSystemAtlases())
    {
        // Looks up with find, because operator[] would insert a null record, which the loops over
        // the atlases would then dereference.
        const auto found = m_Atlases.find(atlas.atlasHash);
        if (found != m_Atlases.end())
            found->second->m_RenderUseCount.fetch_add(1);
    }
}

void EnlightenRuntimeManager::PatchLightmapsOnLightmapSettings()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const std::vector<EnlightenSystemAtlasInformation>& atlases = mapping.GetSystemAtlases();
    const std::vector<EnlightenSystemInformation>& systems = mapping.GetSystems();
    // The lightmap settings name their textures by instance id; the render loops resolve them.
    std::vector<RealtimeLightmapEntryData> entries(atlases.size());
    // The entries run parallel to the atlases. An atlas that is skipped keeps its default entry,
    // so the indices of those after it do not shift.
    for (size_t i = 0; i < atlases.size(); ++i)
    {
        const int32_t first = atlases[i].firstSystemId;
        if (first < 0 || size_t(first) >= systems.size())
            continue;
        const EnlightenSystemInformation& system = systems[size_t(first)];
        // One system stands for its whole atlas, since all systems on an atlas share the same
        // textures. If that system is not in the kit, the entry stays empty and a warning is
        // logged.
        Texture2D* irradiance = GetSystemTexture(system.radiositySystemHash, kDynamicIrradiance);
        if (irradiance == nullptr)
        {
            WarningString(Format("GI output for inputsystem: %s (%s) is missing.",
                                 Hash128ToString(system.inputSystemHash).c_str(),
                                 Hash128ToString(system.radiositySystemHash).c_str())
                              .c_str());
            continue;
        }
        const Texture2D* directional = GetSystemTexture(system.radiositySystemHash, kDynamicDirectional);
        const Texture2D* directionality = GetSystemTexture(system.radiositySystemHash, kDynamicDirectionality);
        entries[i].lightmap = irradiance->GetInstanceID();
        entries[i].directionality = directional != nullptr ? directional->GetInstanceID() : 0;
        entries[i].normal = directionality != nullptr ? directionality->GetInstanceID() : 0;
    }
    settings->SetDynamicGILightmapTextures(entries.data(), entries.size());
}

// Loads what is missing and leaves present data alone, going on to the next system after a
// failure. False means that at least one system lacks a piece. A system whose radiosity core was
// read stays loaded even then.
bool EnlightenRuntimeManager::LoadSystemsData(const std::string& giFolder, const SortedHashArray<Hash128>& systemHashes)
{
    bool all = true;
    for (const Hash128& hash : systemHashes)
    {
        if (m_DataManager.GetSystemData(hash) != nullptr)
            continue;
        // Every piece is tried; a system's input pieces alone are no system, so they go when its
        // radiosity core could not be read, and the next sync tries the whole system again.
        const bool workspace = m_DataManager.AddInputWorkspace(giFolder, hash);
        const bool visibility = m_DataManager.AddVisibilityData(giFolder, hash);
        const bool core = m_DataManager.AddRadiosityData(giFolder, hash);
        const bool materials = m_DataManager.AddAlbedoData(giFolder, hash);
        if (!core)
            m_DataManager.RemoveSystemCoreData(hash);
        if (!workspace || !visibility || !core || !materials)
        {
            ErrorString(
                Format("Failed loading Enlighten system data for hash: 0x%s", Hash128ToString(hash).c_str()).c_str());
            all = false;
        }
    }
    return all;
}

bool EnlightenRuntimeManager::LoadProbeSetsData(const std::string& giFolder, const SortedHashArray<Hash128>& hashes)
{
    bool all = true;
    // The && keeps a set that is already loaded from being read again. A failed set does not stop
    // the others.
    for (const Hash128& hash : hashes)
        if (m_DataManager.GetProbeSetData(hash) == nullptr && !m_DataManager.AddProbeSetData(giFolder, hash))
            all = false;
    return all;
}

void EnlightenRuntimeManager::UpdateFromDataManager(const LightProbes* probes)
{
    if (m_UpdateManager == nullptr)
        Prepare();
    RepairSystemState(m_DataManager.GetSystemHashes(), true);
    RepairProbeSetState(m_DataManager.GetProbeSetHashes(), true, probes);
}

void EnlightenRuntimeManager::PurgeFromDataManager(const SortedHashArray<Hash128>& systems,
                                                   const SortedHashArray<Hash128>& probeSets)
{
    // Queued commands may still use the data about to be purged.
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommands();
    m_DataManager.PurgeSystems(systems);
    m_DataManager.PurgeProbeSets(probeSets);
}

void EnlightenRuntimeManager::RepairSystemState(const SortedHashArray<Hash128>& wanted, bool removeData)
{
    // The comparison splits the difference in two: with A and B loaded and B and C wanted, A lands
    // in m_Remove and C in m_Add, while B is untouched.
    JobArray<Hash128, LoadedSystemData> changes;
    if (CompareHashes(m_LoadedSystems, WithoutRefusedSystems(wanted), changes) == 0)
        return;
    IssueSystemUpdates(changes);
    // Without this step a system only leaves the kit and its data stays, which is how Prepare
    // carries the systems over into a new kit.
    if (removeData)
        RemoveRadiosityData(changes);
}

// Must follow IssueSystemUpdates, which queues the removals that the flush here carries out. The
// flush sits inside the loop, so an empty list waits for nothing.
void EnlightenRuntimeManager::RemoveRadiosityData(const JobArray<Hash128, LoadedSystemData>& changes)
{
    for (const LoadedSystemData& removed : changes.m_Remove)
    {
        // The kit lets go of the system's data before it is freed.
        if (m_UpdateManager != nullptr)
            m_UpdateManager->FlushCommands();
        m_DataManager.RemoveSystemCoreData(removed.hash);
    }
}

void EnlightenRuntimeManager::RemoveProbeSetData(const JobArray<Hash128, LoadedProbeSetData>& changes)
{
    for (const LoadedProbeSetData& removed : changes.m_Remove)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->FlushCommands();
        m_DataManager.RemoveProbeSetData(removed.hash);
    }
}

namespace
{
// The wanted hashes less the refused ones whose data is still what they were refused with; forgets
// the others.
template<class Data, class Lookup>
SortedHashArray<Hash128> WithoutRefusedData(std::map<Hash128, const Data*>& refused,
                                            const SortedHashArray<Hash128>& wanted, Lookup lookup)
{
    // The stored pointer is only compared, never followed, so it may outlive its data. A hash
    // refused with data at P stays out while the lookup still gives P; once the data is gone or
    // lies elsewhere, the hash is offered again.
    for (auto it = refused.begin(); it != refused.end();)
        it = lookup(it->first) != it->second ? refused.erase(it) : std::next(it);
    SortedHashArray<Hash128> offered(kMemTempAlloc);
    for (const Hash128& hash : wanted)
        if (refused.count(hash) == 0)
            offered.push_back(hash);
    return offered;
}
} // namespace

// Without this filter a refused system would differ from the loaded set at every repair, and be
// tried and logged as an error each time.
SortedHashArray<Hash128> EnlightenRuntimeManager::WithoutRefusedSystems(const SortedHashArray<Hash128>& wanted)
{
    return WithoutRefusedData(m_RefusedSystems, wanted,
                              [this](const Hash128& hash) { return m_DataManager.GetSystemData(hash); });
}

SortedHashArray<Hash128> EnlightenRuntimeManager::WithoutRefusedProbeSets(const SortedHashArray<Hash128>& wanted)
{
    return WithoutRefusedData(m_RefusedProbeSets, wanted,
                              [this](const Hash128& hash) { return m_DataManager.GetProbeSetData(hash); });
}

void EnlightenRuntimeManager::RemoveRuntimeSystemAndProbeState(bool removeData)
{
    const SortedHashArray<Hash128> none(kMemTempAlloc);
    // With nothing wanted, everything loaded becomes a removal. No light probes are needed for the
    // sets, as none is added.
    RepairSystemState(none, removeData);
    RepairProbeSetState(none, removeData, nullptr);
}

void EnlightenRuntimeManager::RepairProbeSetState(const SortedHashArray<Hash128>& wanted, bool removeData,
                                                  const LightProbes* probes)
{
    JobArray<Hash128, LoadedProbeSetData> changes;
    if (CompareHashes(m_LoadedProbeSets, WithoutRefusedProbeSets(wanted), changes) == 0 || m_UpdateManager == nullptr)
        return;
    IssueProbeSetUpdates(changes, probes);
    if (removeData)
        RemoveProbeSetData(changes);
}

// Removals are queued before additions, so a set that comes back under the same guid does not meet
// its predecessor. The lists kept here are changed at once, while the kit follows when it runs its
// commands.
void EnlightenRuntimeManager::IssueProbeSetUpdates(const JobArray<Hash128, LoadedProbeSetData>& changes,
                                                   const LightProbes* probes)
{
    if (m_UpdateManager == nullptr)
        return;
    for (const LoadedProbeSetData& removed : changes.m_Remove)
    {
        m_UpdateManager->EnqueueRemoveProbeSet(removed.guid, 0);
        m_GuidToHash.erase(removed.guid);
        m_ProbeSets.erase(removed.guid);
        m_LoadedProbeSets.remove(removed.hash);
    }
    for (const Hash128& hash : changes.m_Add)
    {
        const ProbeSetData* data = m_DataManager.GetProbeSetData(hash);
        // Missing data is not entered as a refusal, so the set is tried again at the next repair.
        if (data == nullptr || data->m_RadProbeSetCore == nullptr)
        {
            ErrorString(Format("Error adding Enlighten probeset %s: Data not available.", Hash128ToString(hash).c_str())
                            .c_str());
            continue;
        }
        // Only sets the kit accepted count as loaded; the others still show up as a difference
        // next time, unless they were refused.
        if (AllocateAndEnqueProbeSet(hash, *data, probes))
            m_LoadedProbeSets.push_back(LoadedProbeSetData{hash, data->m_RadProbeSetCore->m_Guid});
    }
    if (!changes.m_Add.empty() || !changes.m_Remove.empty())
        m_UpdateManager->EnqueueSetAllUpdateCounters(-1);
}

// Creates the kit's probe set so that it writes directly into its slice of the coefficient array.
// The two quiet failures, no light probes and no offset for this set, are not refusals and are
// tried again, whereas the logged ones are remembered.
bool EnlightenRuntimeManager::AllocateAndEnqueProbeSet(const Hash128& hash, const ProbeSetData& data,
                                                       const LightProbes* probes)
{
    if (probes == nullptr)
        return false;
    const int32_t offset = LightProbes::GetPendingCoefficientsOffset(probes->GetPendingProbeSets(), hash);
    if (offset < 0)
        return false;
    const Enlighten::RadProbeSetCore& core = *data.m_RadProbeSetCore;
    const std::string text = Hash128ToString(hash);
    // The kit writes the set's probes from the offset on: they must lie in the coefficients, and the
    // positions must be one a probe.
    const bool fits = size_t(offset) + core.m_NumProbes <= m_RealtimeProbeCoefficients.size() &&
                      data.m_ProbeSetPositions != nullptr &&
                      data.m_ProbeSetPositions->m_ProbePositions.size() == core.m_NumProbes;
    Enlighten::CpuProbeSet* probeSet =
        fits ? m_UpdateManager->AllocateProbeSet(core, false, data.m_ProbeSetPositions->m_ProbePositions.data(),
                                                 Enlighten::kProbeShCoefficients,
                                                 m_RealtimeProbeCoefficients[size_t(offset)].sh)
             : nullptr;
    if (probeSet == nullptr)
    {
        ErrorString(Format("Error adding Enlighten probe set: Failed to allocate probe set %s.", text.c_str()).c_str());
        // Remembered together with the data it failed with, so that WithoutRefusedProbeSets holds
        // it back until that data is replaced.
        m_RefusedProbeSets[hash] = &data;
        return false;
    }
    if (!m_UpdateManager->EnqueueAddProbeSet(probeSet))
    {
        // The set was not taken over, so it is released here. AddSystemToKit differs: there the
        // kit has already released a system it turned down.
        probeSet->Release();
        ErrorString(
            Format("Error adding Enlighten probe set: Failed to add probe set %s to update manager.", text.c_str())
                .c_str());
        m_RefusedProbeSets[hash] = &data;
        return false;
    }
    m_UpdateManager->EnqueueSetObjectParameter(core.m_Guid, &Enlighten::CpuProbeSet::SetEmissiveEnvironment,
                                               m_EnvironmentGuid);
    // A plain pointer to an object in the kit, asked for its flag every frame.
    // IssueProbeSetUpdates therefore erases it as soon as it queues the removal.
    m_ProbeSets[core.m_Guid] = probeSet;
    m_GuidToHash[core.m_Guid] = hash;
    return true;
}

bool EnlightenRuntimeManager::GetAndClearProbeSetsUpdated()
{
    // In the loop below the call stands left of the ||. The other way round, the first updated set
    // would cut the remaining calls short.
    bool updated = false;
    // Every probe set is asked, so that none keeps its flag for the next frame.
    for (const auto& [guid, probeSet] : m_ProbeSets)
        updated = probeSet->GetAndClearUpdated() || updated;
    return updated;
}

void EnlightenRuntimeManager::Repaint()
{
    if (IApplication* application = GetIApplication())
        application->RequestRepaint();
}

// Queues removals before additions, so that AddSystemToKit does not find an outgoing system's guid
// still in m_Systems. Systems that are replaced, removed and added in one go, depend on this
// order.
void EnlightenRuntimeManager::IssueSystemUpdates(const JobArray<Hash128, LoadedSystemData>& changes)
{
    if (m_UpdateManager == nullptr)
        return;
    for (const LoadedSystemData& removed : changes.m_Remove)
    {
        // The space goes first, so that no solve after this writes into the atlas through it.
        const auto system = m_Systems.find(removed.guid);
        Enlighten::CpuSystemSolutionSpace* const spaces[1] = {
            system != m_Systems.end() ? system->second->GetSolutionSpace() : nullptr};
        m_UpdateManager->EnqueueReleaseSystemSolutionSpaces(spaces, 1);
        m_UpdateManager->EnqueueRemoveSystem(removed.guid, 0);
        m_GuidToHash.erase(removed.guid);
        m_Systems.erase(removed.guid);
        m_LoadedSystems.remove(removed.hash);
    }
    for (const Hash128& hash : changes.m_Add)
        AddSystemToKit(hash);
    // An empty difference leaves the counters alone.
    if (!changes.m_Add.empty() || !changes.m_Remove.empty())
        m_UpdateManager->EnqueueSetAllUpdateCounters(-1);
}

// Builds a system from its data: the kit object, its atlas textures, its solution space, then its
// inputs, and queues it complete. The lists here are filled only after the kit accepted it, so a
// failure on the way leaves no entry behind except a refusal that keeps it from being tried again
// with the same data.
bool EnlightenRuntimeManager::AddSystemToKit(const Hash128& hash)
{
    const SystemCoreData* data = m_DataManager.GetSystemData(hash);
    if (data == nullptr || data->m_RadSystemCore == nullptr)
    {
        // Without data the system stays out of the kit; it is tried again at the next repair.
        ErrorString(
            Format("Error adding Enlighten system data: %s. RadiosityData is missing.", Hash128ToString(hash).c_str())
                .c_str());
        return false;
    }
    const Enlighten::RadSystemCore& core = *data->m_RadSystemCore;
    const Geo::GeoGuid guid = core.m_Guid;
    const std::string guidText = Hash128ToString(GuidToHash128(guid));
    // Systems are listed by guid, so a second hash whose core carries the same guid would replace
    // the first system's entry. It is refused instead.
    if (m_Systems.count(guid) != 0)
    {
        ErrorString(
            Format("Error adding Enlighten system %s: Failed to add system to manager.", guidText.c_str()).c_str());
        m_RefusedSystems[hash] = data;
        return false;
    }
    auto* system = static_cast<AtlasedSystem*>(m_UpdateManager->AllocateSystem(core));
    if (system == nullptr)
    {
        ErrorString(Format("Error adding Enlighten system %s: Failed to allocate system.", guidText.c_str()).c_str());
        m_RefusedSystems[hash] = data;
        return false;
    }
    const LightmapSettings* settings = GetLightmapSettingsPtr();
    const EnlightenSystemAtlasInformation* atlas =
        settings != nullptr ? settings->GetEnlightenSceneMapping().GetSystemAtlasForInputSystemHash(GuidToHash128(guid))
                            : nullptr;
    // The pitch is that of the whole atlas, not of the system's rectangle, because the output is
    // written into the shared image: an atlas of 512 gives 512 × 4 = 2048 bytes a row.
    const int pitch = atlas != nullptr ? atlas->atlasSize * 4 : 0;
    Enlighten::IGpuTexture* textures[2] = {nullptr, nullptr};
    // The type is also the index into the two-element array, so another output type in this list
    // needs a larger array.
    for (const Enlighten::OutputTextureType type :
         {Enlighten::ENLIGHTEN_OUTPUT_IRRADIANCE, Enlighten::ENLIGHTEN_OUTPUT_DIRECTIONAL})
    {
        void* pointer = GetSystemTexturePointer(guid, *system, type);
        // A missing place is no error: the slot stays null and the system is still added, without
        // that output.
        if (pointer == nullptr)
            continue;
        textures[type] = TavloGPUTexture::Create(TavloGPUTextureUpdater::Create(
            Enlighten::TEXTURE_FORMAT_RGBM, pitch, pointer, int(core.m_OutputWidth), int(core.m_OutputHeight),
            ColorSpace(GetActiveColorSpace()), Enlighten::kRgbmRange, type));
    }
    Enlighten::CpuSystemSolutionSpace* space =
        m_UpdateManager->AllocateSystemSolutionSpace(core, textures, Enlighten::OUTPUT_FORMAT_RGBM);
    if (space == nullptr)
    {
        ErrorString(
            Format("Error adding Enlighten system %s: Failed to allocate system solution space.", guidText.c_str())
                .c_str());
        // Never queued to the kit, so nothing is to be taken out of it.
        system->Release();
        m_RefusedSystems[hash] = data;
        return false;
    }
    // Space, workspace and visibility data are set directly because the system is not in the kit
    // yet. After EnqueueAddSystem, changes go through queued commands, as the environment does
    // below.
    system->SetSystemSolutionSpace(space);
    // The kit's lights reach the system's clusters through its workspace.
    system->SetInputWorkspace(data->m_InputWorkspace);
    system->SetVisibilityData(m_UpdateManager->RequiresVisibilityDataOnCpu() ? data->m_VisibilityData : nullptr);
    if (!m_UpdateManager->EnqueueAddSystem(system))
    {
        // The kit released it; nothing of it may stay behind in the kit either.
        m_UpdateManager->EnqueueRemoveSystem(guid, 0);
        ErrorString(
            Format("Error adding Enlighten system %s: Failed to add system to manager.", guidText.c_str()).c_str());
        m_RefusedSystems[hash] = data;
        return false;
    }
    m_UpdateManager->EnqueueSetObjectParameter(guid, &Enlighten::CpuSystem::SetEmissiveEnvironment, m_EnvironmentGuid);
    m_LoadedSystems.push_back(LoadedSystemData{hash, guid});
    m_Systems.emplace(guid, system);
    m_GuidToHash[guid] = hash;
    // Its materials have not been rendered for this kit yet; the next Update does so and sends the
    // albedo.
    m_ScheduledMaterialUpdates.insert_one(guid);
    return true;
}

// Asks both sides: the system must be listed here and also be present in the kit, which takes it
// in only when the queued command runs.
bool EnlightenRuntimeManager::HasSystem(const Hash128& systemHash) const
{
    const LoadedSystemData* loaded = m_LoadedSystems.find(systemHash);
    return loaded != m_LoadedSystems.end() && m_UpdateManager != nullptr && m_UpdateManager->HasSystem(loaded->guid);
}

// The output is written only when the result is true; otherwise the caller's pointer keeps its old
// value. The workspace belongs to the data manager and goes when the system's data is removed.
bool EnlightenRuntimeManager::GetInputWorkspace(const Hash128& systemHash,
                                                const Enlighten::InputWorkspace** workspace) const
{
    const SystemCoreData* data = m_DataManager.GetSystemData(systemHash);
    if (data == nullptr || data->m_InputWorkspace == nullptr)
        return false;
    *workspace = data->m_InputWorkspace;
    return true;
}

// Fetches a system's input lighting from the kit and waits for it, so it stalls the caller until
// all queued work is done.
bool EnlightenRuntimeManager::GetInputLightingData(const Hash128& systemHash,
                                                   const Enlighten::InputWorkspace** workspace,
                                                   Enlighten::InputLightingBuffer** lighting)
{
    *lighting = nullptr;
    const LoadedSystemData* loaded = m_LoadedSystems.find(systemHash);
    if (m_UpdateManager == nullptr || loaded == m_LoadedSystems.end() || !GetInputWorkspace(systemHash, workspace))
        return false;
    // The kit writes through the caller's pointer when it runs the command, so the flush must come
    // before the result is read. A pointer still null afterwards means that no buffer was
    // delivered.
    m_UpdateManager->EnqueueCopyInputLightingBuffer({loaded->guid, lighting});
    m_UpdateManager->FlushCommands();
    return *lighting != nullptr;
}

// Goes from the kit's guid to the hash the data manager uses. A zero hash means that the guid is
// unknown, for instance because its system has left. Probe sets are in the same map.
Hash128 EnlightenRuntimeManager::GetSystemHash(const Geo::GeoGuid& guid) const
{
    const auto it = m_GuidToHash.find(guid);
    return it != m_GuidToHash.end() ? it->second : Hash128();
}
