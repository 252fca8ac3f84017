/*
 * Keeps one current set of lightmap slots in step with the loaded scenes. Callbacks registered at
 * start-up append a scene's slots on an additive load, cut them out on unload and copy the
 * gathered state when the active scene changes. Renderers and terrains refer to slots by number,
 * so each insertion or removal is paired with a shift of their indices. The slot list and its
 * scene ranges belong to the settings object; RebuildLightmapEntries mirrors the list into the
 * shared record, which is replaced by a private copy before a write if a render still holds it.
 */
#include "Runtime/Lighting/LightmapSettings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/ColorSpace.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/GI/IEnlighten.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Persistence/AwakeFromLoadQueue.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Player/SceneManager.h"
#include "Runtime/Player/TavloScene.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureDecodeValues.h"

TAVLO_IMPLEMENT_CLASS(LightmapSettings, "LightmapSettings", "", 157, kClassNone);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)

namespace
{
// A scene load: an additive one merges the scene's lightmaps into the current settings; a scene
// loaded alone (its settings now current) gives its slots and systems one range each. Then the GI
// module synchronises its data with the loaded scenes.
void PostLoadSceneStatic_LightmapSettings(int sceneHandle, AwakeFromLoadQueue& queue, int loadingMode)
{
    // After an additive load the scene's own settings are among the queued managers and the
    // current ones stay in place, hence the merge. In the other case the current settings are the
    // loaded ones and lack just the ranges, which are not serialized.
    if (loadingMode == RuntimeSceneManager::kLoadSceneAdditive)
        MergeLightmapData(sceneHandle, queue);
    else if (LightmapSettings* current = GetLightmapSettingsPtr())
        current->SetSceneHandle(sceneHandle);
    // Comes after both branches so that the current mapping already carries this scene's systems
    // and ranges.
    if (IEnlighten* gi = GetIEnlighten())
        gi->SyncRuntimeData(sceneHandle);
}

// An index at or past the first moved one (compared unsigned, so -1 moves none) and below the two
// marks moves by the offset, wrapping at 16 bits.
int RemappedLightmapIndex(int index, const RemapLightmapIndex& remap)
{
    // With firstIndex 5 and offset -2, index 7 becomes 5 while index 3 stays. 0xFFFE and 0xFFFF
    // fail the second test, so a renderer without a lightmap keeps its mark.
    if (uint32_t(index) >= uint32_t(remap.firstIndex) && index < 0xFFFE)
        return (index + remap.offset) & 0xFFFF;
    return index;
}

// A scene's objects are gone: its systems and slots leave the current settings, and the renderers
// and terrains of the scenes still loaded move their indices back.
void DidUnloadScene(int sceneHandle)
{
    LightmapSettings* current = GetLightmapSettingsPtr();
    if (current == nullptr)
        return;
    // Starts as "nothing moves", which holds when the scene brought no systems and the block below
    // is skipped.
    RemapLightmapIndex realtime = NoLightmapRemap();
    EnlightenSceneMapping& mapping = current->GetEnlightenSceneMapping();
    const int systems = mapping.FindSceneIndex(sceneHandle);
    if (systems >= 0)
    {
        // The mapping must lose the scene before the GI module synchronises, or it would still
        // list the systems of the unloaded scene.
        realtime = mapping.Erase(systems);
        if (IEnlighten* gi = GetIEnlighten())
            gi->SyncRuntimeData(std::string());
    }
    const RemapLightmapIndex slots = current->RemoveLightmaps(sceneHandle);
    // A scene whose range was the last one moves no later index, so the walk over all renderers is
    // skipped unless one of the two lists closed a gap.
    if (slots.offset == 0 && realtime.offset == 0)
        return;
    dynamic_array<Renderer*> renderers(kMemTempAlloc);
    ExtractAllRenderersInScene(renderers);
    for (Renderer* renderer : renderers)
    {
        // The static index counts lightmap slots and the dynamic one follows the realtime mapping;
        // the two lists shrink by different amounts, so each index needs its own remap.
        renderer->SetLightmapIndexInt(RemappedLightmapIndex(renderer->GetLightmapIndex(kStaticLightmap), slots),
                                      kStaticLightmap);
        renderer->SetLightmapIndexInt(RemappedLightmapIndex(renderer->GetLightmapIndex(kDynamicLightmap), realtime),
                                      kDynamicLightmap);
    }
    if (ITerrainManager* terrains = GetITerrainManager())
        terrains->OffsetLightmapIndices(slots, realtime);
}

RegisterRuntimeInitializeAndCleanup s_LightmapSettingsCallbacks(
    &LightmapSettings::StaticRegisterSceneLoadedCallback_LightmapSettings,
    &LightmapSettings::StaticUnregisterSceneLoadedCallback_LightmapSettings, 0);

// Without lightmap settings a game runs no real-time GI.
GISettings MakeSettingsWithoutLightmapSettings()
{
    GISettings settings;
    settings.m_EnableRealtimeLightmaps = false;
    return settings;
}
// One object for the whole process, handed out by reference from GetGISettings. A value written
// through that reference while no settings exist stays there for later callers.
GISettings s_SettingsWithoutLightmapSettings = MakeSettingsWithoutLightmapSettings();
} // namespace

// The checks make a repeated call harmless: a merge registered twice would append a scene's slots
// twice. Each callback registered here needs its counterpart in the unregister function.
void LightmapSettings::StaticRegisterSceneLoadedCallback_LightmapSettings(void*)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    if (!callbacks.sceneLoadedAfterAwake.IsRegistered(&PostLoadSceneStatic_LightmapSettings))
        callbacks.sceneLoadedAfterAwake.Register(&PostLoadSceneStatic_LightmapSettings);
    if (!callbacks.sceneUnloaded.IsRegistered(&DidUnloadScene))
        callbacks.sceneUnloaded.Register(&DidUnloadScene);
    if (!callbacks.activeSceneChanged.IsRegistered(&LightmapSettings::DidChangeActiveScene))
        callbacks.activeSceneChanged.Register(&LightmapSettings::DidChangeActiveScene);
}

void LightmapSettings::StaticUnregisterSceneLoadedCallback_LightmapSettings(void*)
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.sceneLoadedAfterAwake.Unregister(&PostLoadSceneStatic_LightmapSettings);
    callbacks.sceneUnloaded.Unregister(&DidUnloadScene);
    callbacks.activeSceneChanged.Unregister(&LightmapSettings::DidChangeActiveScene);
}

// Each scene has its own settings object, but the slots of all loaded scenes were gathered in the
// previously active one. They must be carried over, or the indices held by renderers would point
// into the wrong list. Nothing happens unless both scenes and both settings exist.
void LightmapSettings::DidChangeActiveScene(TavloScene* previous, TavloScene* next)
{
    if (previous == nullptr || next == nullptr)
        return;
    auto* from = dynamic_pptr_cast<LightmapSettings>(previous->GetLevelGameManager(ManagerContext::kLightmapSettings));
    auto* to = dynamic_pptr_cast<LightmapSettings>(next->GetLevelGameManager(ManagerContext::kLightmapSettings));
    if (from == nullptr || to == nullptr)
        return;
    to->m_LightProbes = from->m_LightProbes;
    if (from != to)
    {
        to->m_Lightmaps = from->m_Lightmaps;
        to->m_LightmapSceneRanges = from->m_LightmapSceneRanges;
        to->m_EnlightenSceneMapping = from->m_EnlightenSceneMapping;
    }
    // The slot list was just replaced, so the record's entries must be rebuilt from it before a
    // draw reads them.
    to->RebuildLightmapEntries();
    // Copied to a local vector first because both scenes can resolve to the same settings.
    // SetDynamicGILightmapTextures may then replace the record or resize the array, which would
    // leave a pointer into it dangling.
    const std::vector<RealtimeLightmapEntryData> realtime(from->GetOrCreateSharedData().realtimeLightmaps.begin(),
                                                          from->GetOrCreateSharedData().realtimeLightmaps.end());
    to->SetDynamicGILightmapTextures(realtime.data(), realtime.size());
}

GISettings& GetGISettings()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? settings->GetGISettings() : s_SettingsWithoutLightmapSettings;
}

// The cast is unchecked, so the manager slot must hold lightmap settings. Callers that may run
// without them use GetLightmapSettingsPtr, which returns null for a missing object or one of
// another type.
LightmapSettings& GetLightmapSettings()
{
    return static_cast<LightmapSettings&>(GetManagerFromContext(ManagerContext::kLightmapSettings));
}

LightmapSettings* GetLightmapSettingsPtr()
{
    return dynamic_pptr_cast<LightmapSettings>(GetManagerPtrFromContext(ManagerContext::kLightmapSettings));
}

std::string LightmapsModeName(int mode)
{
    static const char* const kNames[] = {"Non-Directional", "Directional", "Directional Specular"};
    // The bound 3 must match the length of kNames. Mode 2 gives "Directional Specular", mode 3
    // gives "3" and mode -1 gives "-1".
    if (mode >= 0 && mode < 3)
        return kNames[mode];
    return Format("%d", mode);
}

template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    // Done first because a read stores the mode into the record further down; a render that holds
    // the old record keeps seeing the old values.
    if (transfer.IsReading() || PPtrDetail::IsRemapTransfer<TransferFunction>)
        UnshareData();
    Super::Transfer(transfer);
    transfer.SetVersion(7);
    transfer.Transfer(m_EnlightenSceneMapping, "m_EnlightenSceneMapping");
    transfer.Transfer(m_LightProbes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    // The mode lives in the shared record, not in this object, so it passes through a local.
    // Writing takes it from the record, or the default if the record is gone; reading puts it back
    // below.
    int mode = m_ShareData != nullptr ? m_ShareData->lightmapsMode : kNewRecordLightmapsMode;
    transfer.Transfer(mode, "m_LightmapsMode");
    transfer.Align();
    transfer.Transfer(m_GISettings, "m_GISettings");
    transfer.Transfer(m_RuntimeCPUUsage, "m_RuntimeCPUUsage");
    if (transfer.IsReading())
    {
        // Older settings were all directional.
        if (transfer.IsVersionSmallerOrEqual(3))
            mode = 1;
        // Stored after the version check, so that the forced value for old data wins over whatever
        // the read left in the local.
        GetOrCreateSharedData().lightmapsMode = mode;
    }
    const bool oldWorkflow = transfer.IsReading() && transfer.IsVersionSmallerOrEqual(1);
    // Must follow the transfer of m_GISettings, since a read would otherwise overwrite the two
    // flags set here. The workflow mode itself is not serialized; it is known from the data's
    // version or from the record in memory.
    if (oldWorkflow || (m_ShareData != nullptr && m_ShareData->giWorkflowMode == 2))
    {
        // The legacy workflow runs baked lightmaps only.
        UnshareData();
        GetOrCreateSharedData().giWorkflowMode = 1;
        m_GISettings.m_EnableBakedLightmaps = true;
        m_GISettings.m_EnableRealtimeLightmaps = false;
    }
}

// Reading fills m_Lightmaps but not the entries in the shared record, so they are derived from it
// here.
void LightmapSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    RebuildLightmapEntries();
}

// The given list must not be this object's own m_Lightmaps, because inserting a vector's own
// elements into itself through iterators is undefined.
void LightmapSettings::AppendLightmaps(int32_t sceneHandle, const std::vector<LightmapData>& lightmaps)
{
    const size_t count = lightmaps.size();
    if (count < 1)
        return;
    // With 65530 slots, three more are accepted and the highest index is 65532, still under the
    // 0xFFFE mark. Four more are refused and leave slots and ranges unchanged.
    if (m_Lightmaps.size() + count > size_t(kMaxLightmaps))
    {
        ErrorString(Format("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ", int(count),
                           kMaxLightmaps)
                        .c_str());
        return;
    }
    // Read before the insertion, when the old size is the index of the first new slot.
    const int32_t first = int32_t(m_Lightmaps.size());
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.end());
    AppendSceneRange(sceneHandle, first, int32_t(count), m_LightmapSceneRanges);
    RebuildLightmapEntries();
}

// Take ranges (first 0, count 2), (2, 3) and (5, 1). Removing the middle one erases slots 2 to 4,
// moves the last range's first to 2 and returns {5, -3}, so a renderer's index 5 becomes 2. The
// caller must apply the result to the renderers that remain.
RemapLightmapIndex LightmapSettings::RemoveLightmaps(int32_t sceneHandle)
{
    const int index = FindSceneIndex(m_LightmapSceneRanges, sceneHandle);
    if (index < 0)
        return NoLightmapRemap();
    // A copy, because the range is still needed after its element has been erased.
    const SceneRange range = m_LightmapSceneRanges[size_t(index)];
    // Decided before the erase changes the number of ranges.
    const bool last = size_t(index) + 1 == m_LightmapSceneRanges.size();
    // Ranges are made here alone, so they lie within the slots.
    m_Lightmaps.erase(m_Lightmaps.begin() + range.first, m_Lightmaps.begin() + range.first + range.count);
    m_LightmapSceneRanges.erase(m_LightmapSceneRanges.begin() + index);
    for (size_t i = size_t(index); i < m_LightmapSceneRanges.size(); ++i)
        m_LightmapSceneRanges[i].first -= range.count;
    RebuildLightmapEntries();
    // firstIndex is given in the old numbering, as renderers still hold old indices when the remap
    // is applied.
    return last ? NoLightmapRemap() : RemapLightmapIndex{range.first + range.count, -range.count};
}

// Puts the entire slot list under one scene, so it fits settings whose slots all came from that
// scene, before others are appended.
void LightmapSettings::SetSceneHandle(int32_t sceneHandle)
{
    m_EnlightenSceneMapping.SetSceneHandle(sceneHandle);
    InitializeMainSceneRange(sceneHandle, int32_t(m_Lightmaps.size()), m_LightmapSceneRanges);
}

void LightmapSettings::SetStaticLightmapSceneHandle(int32_t sceneHandle)
{
    InitializeMainSceneRange(sceneHandle, int32_t(m_Lightmaps.size()), m_LightmapSceneRanges);
}

void LightmapSettings::ClearLightmaps()
{
    m_Lightmaps.clear();
    m_LightmapSceneRanges.clear();
    // Has to precede the next line: the rebuild makes the record private, so clearing the realtime
    // entries does not empty a record that a render holds.
    RebuildLightmapEntries();
    GetOrCreateSharedData().realtimeLightmaps.clear();
}

// The source must not lie in this object's own record, because unsharing or resizing can free it.
// With a count of 0 the pointer is not read.
void LightmapSettings::SetDynamicGILightmapTextures(const RealtimeLightmapEntryData* textures, size_t count)
{
    UnshareData();
    dynamic_array<RealtimeLightmapEntryData>& realtime = GetOrCreateSharedData().realtimeLightmaps;
    // The new elements hold no defined values until the loop below has written every one of them.
    realtime.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
        realtime[i] = textures[i];
}

bool LightmapSettings::AreLightProbesBaked() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetData().GetNumProbes() > 0;
}

// Can be false while AreLightProbesBaked is true: an asset may hold positions without cells, for
// instance after unsound cells were dropped on load.
bool LightmapSettings::HasLightProbeTetrahedra() const
{
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && !probes->GetData().tetrahedra.empty();
}

int LightmapSettings::GetGIWorkflowMode() const
{
    return m_ShareData != nullptr ? m_ShareData->giWorkflowMode : kNewRecordGIWorkflowMode;
}

void LightmapSettings::SetGIWorkflowMode(int mode)
{
    UnshareData();
    GetOrCreateSharedData().giWorkflowMode = mode;
}

void LightmapSettings::Reset()
{
    Super::Reset();
    m_GISettings.Reset();
    m_RuntimeCPUUsage = kDefaultRuntimeCPUUsage;
    m_LightmapSceneRanges.clear();
    m_Lightmaps.clear();
    m_LightProbes = PPtr<LightProbes>();
    // Takes a fresh record instead of clearing the old one, so a render that still holds the old
    // one is undisturbed.
    m_ShareData = MakeNewSharedData();
}

void LightmapSettings::SetLightmaps(const std::vector<LightmapData>& lightmaps)
{
    // A caller may pass back the list it got from GetLightmaps; the copy is then needless, but the
    // entries are still rebuilt.
    if (&lightmaps != &m_Lightmaps)
        m_Lightmaps = lightmaps;
    // The old ranges describe slots that may no longer exist. Until a scene handle is set again,
    // RemoveLightmaps finds no scene and removes nothing.
    m_LightmapSceneRanges.clear();
    RebuildLightmapEntries();
}

LightProbes* LightmapSettings::GetLightProbes() const
{
    return m_LightProbes.IsNull() ? nullptr : static_cast<LightProbes*>(m_LightProbes);
}

void LightmapSettings::SetLightProbes(LightProbes* probes)
{
    m_LightProbes = PPtr<LightProbes>(probes != nullptr ? probes->GetInstanceID() : 0);
}

// Copy on write: a count of 1 means that these settings are the sole holder and may write in
// place. Otherwise they move to a copy and the other holders keep the old record. References to
// the record taken before this call may afterwards refer to the old one, so fetch them again.
void LightmapSettings::UnshareData()
{
    if (m_ShareData != nullptr && m_ShareData.use_count() > 1)
        m_ShareData = std::make_shared<SharedLightmapSettingsData>(*m_ShareData);
}

std::shared_ptr<SharedLightmapSettingsData> LightmapSettings::MakeNewSharedData()
{
    auto made = std::make_shared<SharedLightmapSettingsData>();
    made->lightmapsMode = kNewRecordLightmapsMode;
    made->giWorkflowMode = kNewRecordGIWorkflowMode;
    return made;
}

// Creates a missing record but does not unshare an existing one; code that writes through the
// reference calls UnshareData first.
SharedLightmapSettingsData& LightmapSettings::GetOrCreateSharedData()
{
    if (m_ShareData == nullptr)
        m_ShareData = MakeNewSharedData();
    return *m_ShareData;
}

// Entry i of the record mirrors slot i, which lets a renderer's index serve for both. Call it
// after each change to m_Lightmaps. The realtime entries are left alone.
void LightmapSettings::RebuildLightmapEntries()
{
    UnshareData();
    SharedLightmapSettingsData& data = GetOrCreateSharedData();
    data.lightmaps.resize_uninitialized(m_Lightmaps.size());
    for (size_t i = 0; i < m_Lightmaps.size(); ++i)
    {
        data.lightmaps[i].lightmap = m_Lightmaps[i].m_Lightmap;
        data.lightmaps[i].directional = m_Lightmaps[i].m_DirectionalLightmap;
    }
}

// The first slot stands for the whole list, so the lightmaps are expected to share one encoding.
// An empty list, or a first texture that is not in memory, gives the plain values.
Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    const Texture* lightmap = nullptr;
    if (!m_Lightmaps.empty())
        lightmap = dynamic_cast<const Texture*>(Object::IDToPointer(m_Lightmaps.front().m_Lightmap));
    if (lightmap == nullptr)
        return GetTextureDecodeValues(int(kTexUsageNone), int(kTexColorSpaceLinear));
    // In gamma colour space the texture's stored space is ignored and linear is passed.
    const int space = GetActiveColorSpace() == kLinearColorSpace ? lightmap->GetStoredColorSpace() : kTexColorSpaceLinear;
    return GetTextureDecodeValues(lightmap->GetUsageMode(), space);
}

Vector4f LightmapSettings::GetRealtimeLightmapDecodeValues() const
{
    return Vector4f(5.0F, GetActiveColorSpace() == kGammaColorSpace ? float(1.0 / 2.2) : 1.0F, 0.0F, 0.0F);
}

TextureID GetTextureIDOrBlackFallback(const Texture2D* texture)
{
    return texture != nullptr ? texture->GetTextureID() : builtintex::GetBlackTextureID();
}

namespace
{
// Retain and release share this walk so that both visit the same references. A slot that names one
// texture twice changes its count twice. Pass the same identifiers to both calls to keep the
// counts balanced.
template<void (Texture::*change)()>
void ChangeLightmapRetains(const LightmapData& data)
{
    for (int instanceID : {data.m_Lightmap, data.m_DirectionalLightmap})
        if (instanceID != 0)
            if (Texture* texture = dynamic_pptr_cast<Texture>(static_cast<Object*>(PPtr<Object>(instanceID))))
                (texture->*change)();
}
} // namespace

void RetainLightmaps(const LightmapData& data)
{
    ChangeLightmapRetains<&Texture::Retain>(data);
}

void ReleaseLightmaps(const LightmapData& data)
{
    ChangeLightmapRetains<&Texture::Release>(data);
}

namespace
{
// A queued object by its identifier: the one in the instance table, else the one the persistent
// manager reads.
Object* ResolveQueued(int instanceID)
{
    return static_cast<Object*>(PPtr<Object>(instanceID));
}

// 0xFFFE and 0xFFFF mark no lightmap and stay; other indices move, wrapping at 16 bits.
int ShiftedLightmapIndex(int index, int offset)
{
    // With offset 10, index 3 becomes 13, while 0xFFFF stays as it is.
    return index >= 0xFFFE ? index : (index + offset) & 0xFFFF;
}
} // namespace

void MergeLightmapData(int32_t sceneHandle, AwakeFromLoadQueue& queue)
{
    LightmapSettings* current = GetLightmapSettingsPtr();
    if (current == nullptr)
        return;
    LightmapSettings* loaded = nullptr;
    const AwakeFromLoadQueue::Item* managers = queue.GetItems(AwakeFromLoadQueue::kManagersQueue);
    for (size_t i = 0; i < queue.GetItemCount(AwakeFromLoadQueue::kManagersQueue) && loaded == nullptr; ++i)
        loaded = dynamic_pptr_cast<LightmapSettings>(ResolveQueued(managers[i].objectPPtr));
    // If the loaded settings are already the current ones, merging would append the slot list to
    // itself.
    if (loaded == nullptr || loaded == current)
        return;

    EnlightenSceneMapping& loadedMapping = loaded->GetEnlightenSceneMapping();
    // A scene with neither slots nor systems has nothing to shift or append, but its probe asset
    // is still considered at the end.
    if (!loaded->GetLightmaps().empty() || !loadedMapping.GetSystems().empty())
    {
        const SharedLightmapSettingsData* currentData = current->GetSharedData();
        const SharedLightmapSettingsData* loadedData = loaded->GetSharedData();
        const int currentMode = currentData != nullptr ? currentData->lightmapsMode : LightmapSettings::kNewRecordLightmapsMode;
        const int loadedMode = loadedData != nullptr ? loadedData->lightmapsMode : LightmapSettings::kNewRecordLightmapsMode;
        if (currentMode != loadedMode)
            WarningString(Format("The loaded level has a different lightmaps mode than the current one. Current: %s. "
                                 "Loaded: %s. Will use: %s.",
                                 LightmapsModeName(currentMode).c_str(), LightmapsModeName(loadedMode).c_str(),
                                 LightmapsModeName(currentMode).c_str())
                              .c_str());

        // Both offsets are taken before anything is appended, as they are the positions where the
        // scene's first slot and first atlas will land. With 4 slots present, the scene's slot 0
        // becomes slot 4. Dynamic indices count atlases, not systems.
        const int slotOffset = int(current->GetLightmaps().size());
        const int atlasOffset = int(current->GetEnlightenSceneMapping().GetSystemAtlases().size());
        // When both lists are empty the scene's indices are already right, and the pass over its
        // components is skipped.
        if (slotOffset != 0 || atlasOffset != 0)
        {
            // Only objects already loaded: the queue is not the place to load them.
            const AwakeFromLoadQueue::Item* components = queue.GetItems(AwakeFromLoadQueue::kComponentQueue);
            // The queue holds the objects of this load, so renderers of scenes loaded earlier keep
            // their indices, which an append at the end does not disturb.
            for (size_t i = 0; i < queue.GetItemCount(AwakeFromLoadQueue::kComponentQueue); ++i)
            {
                Renderer* renderer = dynamic_pptr_cast<Renderer>(Object::IDToPointer(components[i].objectPPtr));
                if (renderer == nullptr)
                    continue;
                renderer->SetLightmapIndexInt(ShiftedLightmapIndex(renderer->GetLightmapIndex(kStaticLightmap), slotOffset),
                                              kStaticLightmap);
                renderer->SetLightmapIndexInt(
                    ShiftedLightmapIndex(renderer->GetLightmapIndex(kDynamicLightmap), atlasOffset), kDynamicLightmap);
            }
            if (ITerrainManager* terrains = GetITerrainManager())
                terrains->OffsetLightmapIndices(queue, slotOffset, atlasOffset);
        }
        current->AppendLightmaps(sceneHandle, loaded->GetLightmaps());
        if (!loadedMapping.GetSystems().empty())
        {
            // Settings that were never current have had no handle assigned; the mapping gets its
            // range here so that Append sees one for this scene.
            if (loadedMapping.GetSceneRanges().empty())
                loadedMapping.SetSceneHandle(sceneHandle);
            current->GetEnlightenSceneMapping().Append(sceneHandle, loadedMapping);
        }
    }
    // Outside the block above, so a scene without lightmaps can still supply probes. The asset
    // replaces the current one and is not combined with it; an asset without probes leaves the
    // current one in place.
    LightProbes* probes = dynamic_pptr_cast<LightProbes>(ResolveQueued(loaded->GetLightProbesInstanceID()));
    if (probes != nullptr && probes->GetData().GetNumProbes() > 0)
        current->SetLightProbes(probes);
}
