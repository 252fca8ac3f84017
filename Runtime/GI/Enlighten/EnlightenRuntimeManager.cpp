#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryMacros.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/SystemInfo/SystemInfo.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/EnlightenHelpers.h"
#include "Runtime/GI/HLRTThreadGroup.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Player/PlayerLoopCallbacks.h"

namespace
{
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
    Clear();
    ReleaseUpdateManager();
}

void EnlightenRuntimeManager::InitializeClass(void*)
{
    // The runtime may be initialised again without CleanupAllObjects in between (tests start the
    // engine several times): the manager of the first start stays.
    if (gRuntimeManagerPtr != nullptr)
        return;
    g_EnlightenAlloc = TAVLO_NEW(Geo::AnsiAllocator, kMemGI)();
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
    if (gPlayerLoopCallbacks.PostLateUpdateEnlightenRuntimeUpdate == &EnlightenRuntimeUpdate)
        gPlayerLoopCallbacks.PostLateUpdateEnlightenRuntimeUpdate = nullptr;
    if (GetIEnlighten() == gRuntimeManagerPtr)
        SetIEnlighten(nullptr);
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

EnlightenRuntimeManager& EnlightenRuntimeManager::Get()
{
    return s_InstalledManager != nullptr ? *s_InstalledManager : *gRuntimeManagerPtr;
}

void EnlightenRuntimeManager::Install(EnlightenRuntimeManager* manager)
{
    s_InstalledManager = manager;
}

bool EnlightenRuntimeManager::IsRealtimeGIAllowed() const
{
    return m_IsBakingLightmaps || GetGISettings().m_EnableRealtimeLightmaps;
}

int EnlightenRuntimeManager::ComputeWorkerThreadCount() const
{
    const float usage = std::min(std::max(float(GetSceneRuntimeCPUUsage()) / 100.0F, 0.0F), 1.0F);
    const int wanted = int(float(m_ProcessorCount) * usage);
    return std::max(std::min(m_ProcessorCount, wanted), 1);
}

void EnlightenRuntimeManager::SetIsBakingLightmaps(bool baking)
{
    m_IsBakingLightmaps = baking;
}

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
    m_UpdateManager->FlushCommands();
    m_UpdateManager->StopWorking();
    m_UpdateManager->Release();
    m_UpdateManager = nullptr;
}

void EnlightenRuntimeManager::Prepare()
{
    ReleaseUpdateManager();
    m_EnvironmentHash.Reset();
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
    if (m_UpdateManager == nullptr)
    {
        ErrorString("Failed to create the real-time GI update manager.");
        return;
    }
    SetWorkerProperties(true);
}

void EnlightenRuntimeManager::Clear()
{
    if (m_UpdateManager != nullptr)
    {
        std::vector<Geo::GeoGuid> guids;
        m_UpdateManager->ForEachSystem([&guids](Enlighten::CpuSystem& system) { guids.push_back(system.GetGuid()); });
        for (const Geo::GeoGuid& guid : guids)
            m_UpdateManager->EnqueueRemoveSystem(guid, 0);
        m_UpdateManager->Update();
        // The solve just queued may still be writing texels into the atlases freed below, and the
        // removed systems give their atlas bindings back when the kit destroys them.
        m_UpdateManager->FlushCommands();
    }
    m_ScheduledMaterialUpdates.clear();
    FreeAllocatedAtlases();
    m_EnvironmentHash.Reset();
}

void EnlightenRuntimeManager::FreeAllocatedAtlases()
{
    for (auto& [hash, textures] : m_Atlases)
    {
        textures->ReleaseTextures();
        TAVLO_DELETE(textures, kMemGI);
    }
    m_Atlases.clear();
}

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
    if (atlas == nullptr || size <= 0 || size > Texture2D::kMaxTextureSize || info->atlasOffsetX < 0 ||
        info->atlasOffsetY < 0 || int64_t(info->atlasOffsetX) + core.m_OutputWidth > size ||
        int64_t(info->atlasOffsetY) + core.m_OutputHeight > size)
    {
        system.m_OutputTextures = nullptr;
        return nullptr;
    }

    DynamicOutputTextures*& record = m_Atlases[atlas->atlasHash];
    if (record == nullptr)
        record = TAVLO_NEW(DynamicOutputTextures, kMemGI)();
    else
        record->m_SystemUseCount.fetch_add(1);
    system.m_OutputTextures = record;

    const DynamicTextureType slot = GetDynamicTextureType(type);
    int32_t& id = record->TextureOfSlot(slot);
    Texture2D* texture = FindLiveTexture(id);
    if (texture == nullptr)
    {
        texture = BuildSystemTexture(size, size, kGITextureTypeIrradiance, "Tavlo GI SystemTex RGBM");
        id = texture != nullptr ? texture->GetInstanceID() : 0;
        record->m_NeedsUpload[slot].store(1);
    }
    if (texture == nullptr)
        return nullptr;
    texture->UnshareTextureData();
    uint8_t* base = texture->GetRawImageData();
    if (base == nullptr)
        return nullptr;
    const size_t rowBytes = size_t(size) * 4;
    return base + size_t(info->atlasOffsetY) * rowBytes + size_t(info->atlasOffsetX) * 4;
}

void EnlightenRuntimeManager::UploadOutputTextures()
{
    // The kit's workers write texels straight into the textures' images: the solve this frame
    // queued must end before an image is read for its upload.
    bool flagged = false;
    for (const auto& [hash, textures] : m_Atlases)
        for (int slot = 0; slot < kDynamicTextureTypeCount; ++slot)
            flagged = flagged || textures->m_NeedsUpload[slot].load() != 0;
    if (!flagged)
        return;
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommands();
    bool changed = false;
    for (auto& [hash, textures] : m_Atlases)
    {
        for (int slot = 0; slot < kDynamicTextureTypeCount; ++slot)
        {
            if (textures->m_NeedsUpload[slot].exchange(0) == 0)
                continue;
            changed = true;
            const int32_t id = textures->TextureOfSlot(DynamicTextureType(slot));
            if (Texture2D* texture = FindLiveTexture(id))
                texture->Apply(false, false);
        }
    }
    if (changed)
        ++m_OutputUpdateCount;
}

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

void EnlightenRuntimeManager::Update()
{
    if (!IsRealtimeGIAllowed() || m_UpdateManager == nullptr)
        return;
    if (DidUpdateManagerInputsChange())
        Prepare();
    if (m_UpdateManager == nullptr)
        return;
    if (m_UpdateManager->IsUpdateLimited() && !m_SynchronousMode)
        return;

    // No system is in the kit yet, so no material can be re-rendered: the scheduled guids go.
    m_ScheduledMaterialUpdates.clear();
    SetWorkerProperties(false);

    if (!m_SynchronousMode)
    {
        m_UpdateManager->Update();
        ++m_UpdateCount;
    }
    else
    {
        // Synchronous: every system is lit once more before the frame goes on. Each update is waited
        // for, so that every one of them is a solve (with no systems, exactly one update is made).
        m_UpdateManager->ForEachSystem([](Enlighten::CpuSystem& system) { system.SetUpdateCounter(1); });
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
    UploadOutputTextures();
    ReleaseUnusedAtlases();
}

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
            const int32_t ids[kDynamicTextureTypeCount] = {textures->m_IrradianceTexture, textures->m_DirectionalTexture,
                                                           textures->m_DirectionalityTexture};
            for (int slot = 0; slot < kDynamicTextureTypeCount; ++slot)
                if (ids[slot] != 0 && Object::IDToPointer(ids[slot]) != nullptr &&
                    textures->m_NeedsUpload[slot].load() != 0)
                    converged = false;
        });
    return converged;
}

void EnlightenRuntimeManager::UpdateUntilLightingHasConverged()
{
    const bool saved = m_SynchronousMode;
    m_SynchronousMode = true;
    for (;;)
    {
        const uint64_t before = m_UpdateCount;
        Update();
        // GI not allowed or no update manager: no update will ever change the lighting.
        if (IsConverged() || m_UpdateCount == before)
            break;
    }
    m_SynchronousMode = saved;
}

bool EnlightenRuntimeManager::FastUpdateEmissive(Renderer*, const ColorRGBAf&)
{
    // The renderer is in no system while no system is in the kit.
    return false;
}

bool EnlightenRuntimeManager::ScheduleMaterialUpdate(int)
{
    return false;
}

void EnlightenRuntimeManager::ScheduleTerrainMaterialUpdate(int, const Rectf&)
{
}

void EnlightenRuntimeManager::ScheduleEnvironmentUpdate()
{
    // Sent again on the next update.
    m_EnvironmentHash.Reset();
}

void EnlightenRuntimeManager::ClearAlbedoAndEmissiveInputs()
{
}

void EnlightenRuntimeManager::UpdateAllMaterials()
{
}

void EnlightenRuntimeManager::SyncRuntimeData(int)
{
    SyncRuntimeData(std::string());
}

void EnlightenRuntimeManager::SyncRuntimeData(const std::string&)
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommands();
    if (m_UpdateManager == nullptr)
        Prepare();
    if (IsRealtimeGIAllowed())
        m_EnvironmentHash = Hash128(~uint64_t(0), ~uint64_t(0));
}
