#pragma once
// The process-wide real-time GI manager: created by the ordered runtime initializer, reached by the
// rest of the engine through IEnlighten, updated once a frame from the player-loop slot
// EnlightenRuntimeUpdate and destroyed by the clean-up callbacks of CleanupAllObjects. It owns the
// kit's update manager, built on "EnlightenWorker" threads whose number follows the processor count
// and the scene's CPU-usage setting. Main thread only.
//
// The kit writes each system's lighting into the CPU image of its atlas's texture (one record per
// atlas of the scene mapping, made with the atlas's first system); the frame's update applies the
// textures the kit changed and releases the atlases no system uses any more.
//
// Scene loads and unloads synchronise the systems in the kit with the scene mapping: every wanted
// system's radiosity core is read from the scene's GI folder into the data manager and enters the
// kit, lit by its emission, the scene's real-time lights (sent each frame by content hash) and,
// while environment lighting is real-time, the scene's ambient as the kit's environment (no rendered
// albedo reaches the kit yet, so a scheduled material update is dropped in the next frame); systems
// no longer wanted leave it and their data is dropped; the atlases' textures become the lightmap
// settings' realtime lightmaps. The scene's light probes get one realtime coefficient set per
// probe, which the mapped probe sets in the kit fill from the systems' light and the environment.
// There is no directionality image yet.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Kits/Enlighten/GeoCore.h"
#include "Kits/Enlighten/UpdateManager.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GI/Enlighten/SortedHashArray.h"
#include "Runtime/GI/IEnlighten.h"
#include "Runtime/GI/RealtimeGI.h"

class LightProbes;
class EnlightenSceneMapping;
struct EnlightenSystemInformation;
class Texture2D;
class HLRTManager;

class EnlightenRuntimeManager : public IEnlighten
{
public:
    EnlightenRuntimeManager();
    ~EnlightenRuntimeManager() override;
    EnlightenRuntimeManager(const EnlightenRuntimeManager&) = delete;
    EnlightenRuntimeManager& operator=(const EnlightenRuntimeManager&) = delete;

    // The ordered runtime initializer (order 0) and the clean-up CleanupAllObjects runs.
    static void InitializeClass(void* unused);
    static void CleanupClass();

    // Whether a manager exists (a test may stand one in with Install; the caller keeps it).
    static bool IsAvailable();
    // Only when available.
    static EnlightenRuntimeManager& Get();
    static void Install(EnlightenRuntimeManager* manager);

    // IEnlighten
    bool FastUpdateEmissive(Renderer* renderer, const ColorRGBAf& color) override;
    bool ScheduleMaterialUpdate(int rendererInstanceID) override;
    void SyncRuntimeData(int sceneHandle) override;
    void SyncRuntimeData(const std::string& giFolder) override;
    void UpdateAllMaterials() override;

    // Schedules the chunks of the terrain's systems that the rectangle (in the terrain's normalised
    // coordinates) touches; a terrain the mapping does not cut into chunks goes as a renderer.
    virtual bool ScheduleTerrainMaterialUpdate(int terrainInstanceID, const Rectf& rect);
    virtual void ScheduleEnvironmentUpdate();
    // Renders the scheduled systems' materials now (as the frame's update does) and empties the set.
    void UpdateMaterialsScheduled();
    // Renders one system's materials now; true when there is something to send with the next update.
    bool UpdateMaterialsForSystem(const Geo::GeoGuid& guid);
    virtual void ClearAlbedoAndEmissiveInputs();

    // Reads the data of every listed system that has none yet; true when all of them have data.
    bool LoadSystemsData(const std::string& giFolder, const SortedHashArray<Hash128>& systemHashes);
    // Reads the data of every listed probe set that has none yet; true when all of them have data.
    bool LoadProbeSetsData(const std::string& giFolder, const SortedHashArray<Hash128>& hashes);
    // Makes the kit (built first when there is none) hold exactly the data manager's loaded systems
    // and probe sets.
    void UpdateFromDataManager(const LightProbes* probes);
    // Drops the data of every loaded system and probe set not listed, once the kit is idle.
    void PurgeFromDataManager(const SortedHashArray<Hash128>& systems, const SortedHashArray<Hash128>& probeSets);
    // Makes the kit hold exactly the wanted systems that have data; with removeData, the data of
    // the systems that leave is dropped (after the kit has let go of it).
    void RepairSystemState(const SortedHashArray<Hash128>& wanted, bool removeData);
    // RepairSystemState dropping the data of the systems that leave.
    void SyncSystemState(const SortedHashArray<Hash128>& wanted) { RepairSystemState(wanted, true); }
    // Every system leaves the kit.
    void RemoveRuntimeSystemAndProbeState(bool removeData);
    // Whether the system of that hash is in the kit.
    bool HasSystem(const Hash128& systemHash) const;
    // The system's input workspace; false when the system has no data or no workspace.
    bool GetInputWorkspace(const Hash128& systemHash, const Enlighten::InputWorkspace** workspace) const;
    // The system's workspace and a copy of the direct light its last solve took, made on the kit's
    // command thread (this waits for it); the caller frees the copy with Geo::AlignedFree. False
    // without an update manager, for a system not in the kit or without a workspace, or when there
    // is no copy (not solved yet, no memory).
    bool GetInputLightingData(const Hash128& systemHash, const Enlighten::InputWorkspace** workspace,
                              Enlighten::InputLightingBuffer** lighting);
    // The system hash of a kit guid; zero when the guid is not in the kit.
    Hash128 GetSystemHash(const Geo::GeoGuid& guid) const;

    // What the debug views show of a system, named by its input-system hash (its kit guid): a lit
    // input point (the id's top byte 1, its low 24 bits the point's index), its direct light and where
    // it is.
    struct EnlightenDebugPoint
    {
        uint32_t m_Id = 0;
        float m_Colour[4] = {};
        float m_Position[4] = {};
        uint32_t m_Extra[2] = {};
    };
    // -1 when the system or its input workspace is not there.
    int GetNumLitDusterPoints(const Hash128& inputSystemHash) const;
    // False without the system in the kit, an update manager, a workspace or lighting solved yet.
    bool GetLitDusterPoints(const Hash128& inputSystemHash, std::vector<EnlightenDebugPoint>& points);
    // Row bytes of the system's atlas at four bytes a texel; 0 without an atlas.
    int GetSystemTexturePitch(const Geo::GeoGuid& guid) const;
    // Of the texture types 1 (albedo input), 2 (emission input), 3 (irradiance output; 0 is taken
    // as 3), 4 (directional output) and 7 (lit points); false for other types or what is missing.
    bool GetRuntimeTextureSize(const Hash128& inputSystemHash, int type, int& width, int& height) const;
    // Types 1, 2 and 7: count pixels (the size's) of the input images or the lit points.
    bool GetRuntimeTextureData(const Hash128& inputSystemHash, int type, ColorRGBA32* pixels, int count);
    // Changes with the albedo sent (types 1, 2) or the output uploaded (3, 4, 7).
    // Virtual, as the overlay's tests stand in their own textures.
    virtual Hash128 GetRuntimeTextureHash(const Hash128& inputSystemHash, int type) const;
    // A new texture of what the type shows (the caller's), named "Tavlo GI textype:%d (%dx%d)"; null
    // when there is nothing to show. Asked for a terrain's first chunk, it shows the whole terrain:
    // the output types the chunks' block of the atlas, the others every chunk's image in its tile
    // (null when a chunk has none).
    virtual Texture2D* CreateRuntimeTexture(const Hash128& inputSystemHash, int type);
    const RadiosityDataManager& GetDataManager() const { return m_DataManager; }
    RadiosityDataManager& GetDataManager() { return m_DataManager; }
    // The texture of the slot of the system's atlas; null when the system, its atlas or the texture
    // is not there.
    Texture2D* GetSystemTexture(const Hash128& systemHash, DynamicTextureType slot) const;
    // Hands every atlas's textures of the current scene mapping to the lightmap settings.
    void PatchLightmapsOnLightmapSettings();
    // Counts again, for every atlas, the atlas entries of the current mapping that name it: an atlas
    // so named outlives its last system until a later count no longer finds it.
    void MarkAtlasesForRendering();
    // Attaches the coefficients to the light probes (null: nothing happens).
    void ApplyRealtimeCoefficientsToLightProbes(LightProbes* probes);
    const dynamic_array<SphericalHarmonicsL2>& GetRealtimeProbeCoefficients() const
    {
        return m_RealtimeProbeCoefficients;
    }
    const std::map<Geo::GeoGuid, AtlasedSystem*>& GetSystems() const { return m_Systems; }

    // The kit update manager, built first when there is none.
    HLRTManager* GetUpdateManager();
    // The kit update manager or null, without building one.
    HLRTManager* PeekUpdateManager() const { return m_UpdateManager; }
    // (Re)builds the kit update manager for the current worker-thread count.
    void Prepare();
    void Clear();
    // Queues the scene's worker properties unless (not forced) the kit has them already.
    void SetWorkerProperties(bool force);
    // The per-frame update.
    void Update();
    bool IsConverged() const;
    // Updates synchronously until converged, or until an update issued no kit update.
    void UpdateUntilLightingHasConverged();

    // Where in its atlas texture's image the kit writes the system's output of that type: binds the
    // system to its atlas (made, with its texture, on first use) through the current scene mapping.
    // Null when the mapping has no system for the guid or no atlas for it, or the texture cannot be
    // made.
    void* GetSystemTexturePointer(const Geo::GeoGuid& guid, AtlasedSystem& system, Enlighten::OutputTextureType type);
    // The atlas's directionality texture (made on first use) with the system's directionality image
    // at its place; an image that does not fit there is left out.
    void CopyDirectionalityImage(DynamicOutputTextures& record, const EnlightenSystemInformation& info, int atlasSize);
    // Releases and frees every atlas record.
    void FreeAllocatedAtlases();
    // Forgets what is in the kit without telling the kit.
    void ClearHashes();
    // Forgets the lights and environment sent, so that the next update sends them again.
    void ClearInputs();
    const std::map<Hash128, DynamicOutputTextures*>& GetAtlases() const { return m_Atlases; }
    uint32_t GetOutputUpdateCount() const { return m_OutputUpdateCount; }

    void SetIsBakingLightmaps(bool baking);
    bool IsRealtimeGIAllowed() const;
    // The worker-thread count the scene asks for now.
    int ComputeWorkerThreadCount() const;
    bool DidUpdateManagerInputsChange() const { return ComputeWorkerThreadCount() != m_NumWorkerThreads; }
    bool ShouldForceRealtimeGI() const { return false; }
    int GetEnlightenVersion() const { return 97; }

    bool GetSynchronousMode() const { return m_SynchronousMode; }
    void SetSynchronousMode(bool synchronous) { m_SynchronousMode = synchronous; }
    int GetNumWorkerThreads() const { return m_NumWorkerThreads; }
    uint64_t GetUpdateCount() const { return m_UpdateCount; }
    const Enlighten::UpdateManagerWorkerProperties& GetWorkerProperties() const { return m_WorkerProperties; }
    const sorted_vector<Geo::GeoGuid>& GetScheduledMaterialUpdates() const { return m_ScheduledMaterialUpdates; }
    const sorted_vector<Geo::GeoGuid>& GetPendingAlbedoUpdates() const { return m_PendingAlbedoUpdates; }

    // The lightmapping mask of the lights sent: real-time lights while real-time GI is allowed.
    int GetLightsTypeFilter() const;
    // Sends the lights that are new or changed (by content hash) and removes the ones gone.
    void UpdateLights();
    // The engine's light attenuation as the kit samples it, made on first use and kept until the
    // manager goes (the kit's lights point at it).
    const Enlighten::InputLightFalloffTable* GetFalloffTable();
    // The scene's environment hash while its environment lighting is real-time, else zero.
    Hash128 ComputeHashForEnvironmentLighting() const;
    // Sends the environment (or its removal) when its hash changed.
    void UpdateEnvironmentLighting();
    const Geo::GeoGuid& GetEnvironmentGuid() const { return m_EnvironmentGuid; }
    // The probe sets in the kit.
    const SortedHashArray<LoadedProbeSetData>& GetLoadedProbeSets() const { return m_LoadedProbeSets; }
    // Brings the wanted probe sets with data into the kit (each at its slice of the coefficients
    // the map gives it) and takes the others out, dropping their data when asked.
    void RepairProbeSetState(const SortedHashArray<Hash128>& wanted, bool removeData, const LightProbes* probes);

    // The lights in the kit.
    const SortedHashArray<LightData>& GetLights() const { return m_Lights; }

private:
    // The chunks' images (each width × height) of the terrain whose first chunk the hash names, in
    // their tiles of pixels ((width × chunksX) × (height × chunksY)); false when a chunk has no image
    // or the mapping does not place it inside the terrain.
    bool GetChunkedTerrainTextureData(const EnlightenSceneMapping& mapping, const Hash128& inputSystemHash, int type,
                                      int width, int height, int chunksX, int chunksY,
                                      std::vector<ColorRGBA32>& pixels);
    void ConfigureWorkerProperties();
    void QueueWorkerProperties();
    void ReleaseUpdateManager();
    // True when a texture changed.
    bool UploadOutputTextures();
    // Waits until the device has run the uploads of the last call above, if any.
    void WaitForOutputUploads();
    void ReleaseUnusedAtlases();
    void IssueSystemUpdates(const JobArray<Hash128, LoadedSystemData>& changes);
    void IssueProbeSetUpdates(const JobArray<Hash128, LoadedProbeSetData>& changes, const LightProbes* probes);
    // The data of the removed entries, each once the kit has let go of it.
    void RemoveRadiosityData(const JobArray<Hash128, LoadedSystemData>& changes);
    void RemoveProbeSetData(const JobArray<Hash128, LoadedProbeSetData>& changes);
    bool AddSystemToKit(const Hash128& hash);
    // The wanted systems less those the kit refused with their current data; forgets refusals whose
    // data has gone.
    SortedHashArray<Hash128> WithoutRefusedSystems(const SortedHashArray<Hash128>& wanted);
    SortedHashArray<Hash128> WithoutRefusedProbeSets(const SortedHashArray<Hash128>& wanted);
    bool AllocateAndEnqueProbeSet(const Hash128& hash, const ProbeSetData& data, const LightProbes* probes);
    // True when a probe set handed the coefficients new values since the last call.
    bool GetAndClearProbeSetsUpdated();
    void Repaint();
    // Renders a system's albedo and emission; false when there is nothing to send.
    bool UpdateAlbedo(const Geo::GeoGuid& guid, bool realtimeGIAllowed, bool force);
    // Sends a system's rendered albedo and emission to the kit.
    bool ApplyAlbedoData(const Geo::GeoGuid& guid);
    // The light probes given the coefficients let go of them (they are about to change or go).
    void DetachRealtimeCoefficients();
    LightProbes* GetCoefficientProbes() const;
    void ReallocatePendingCoefficients(int count);

    bool m_SynchronousMode = false;
    sorted_vector<Geo::GeoGuid> m_ScheduledMaterialUpdates;
    sorted_vector<Geo::GeoGuid> m_PendingAlbedoUpdates;
    uint32_t m_AlbedoUpdateCount = 0;
    uint32_t m_OutputUpdateCount = 0;
    // The device's fence after the last output uploads; 0 when none is pending.
    uint32_t m_OutputUploadFence = 0;
    RadiosityDataManager m_DataManager;
    int32_t m_NumWorkerThreads = 1;
    HLRTManager* m_UpdateManager = nullptr;
    Enlighten::UpdateManagerWorkerProperties m_WorkerProperties;
    std::map<Geo::GeoGuid, Hash128> m_GuidToHash;
    // Owned by the kit from the moment they are queued to it.
    std::map<Geo::GeoGuid, AtlasedSystem*> m_Systems;
    std::map<Hash128, DynamicOutputTextures*> m_Atlases;
    // The systems in the kit.
    SortedHashArray<LoadedSystemData> m_LoadedSystems;
    // Systems the kit refused, with the data they were refused with: they are not offered again
    // (nor their error logged again) until that data has gone, or a new kit is made.
    std::map<Hash128, const SystemCoreData*> m_RefusedSystems;
    // Probe sets likewise; forgotten as well when the coefficients they would write into change.
    std::map<Hash128, const ProbeSetData*> m_RefusedProbeSets;
    dynamic_array<SphericalHarmonicsL2> m_RealtimeProbeCoefficients{kMemDynamicArray};
    // The light probes the coefficients are attached to, by instance id (0: none).
    int32_t m_CoefficientProbesID = 0;
    SortedHashArray<LoadedProbeSetData> m_LoadedProbeSets;
    // Owned by the kit from the moment they are queued to it.
    std::map<Geo::GeoGuid, Enlighten::CpuProbeSet*> m_ProbeSets;
    SortedHashArray<LightData> m_Lights;
    Hash128 m_EnvironmentHash;
    int32_t m_EnvironmentResolution = 8;
    dynamic_array<float> m_EnvironmentData{kMemGI};
    Geo::GeoGuid m_EnvironmentGuid = Geo::GeoGuid::Create(0, 8);
    bool m_IsBakingLightmaps = false;
    uint64_t m_UpdateCount = 0;
    int32_t m_ProcessorCount;
    Enlighten::InputLightFalloffTable* m_FalloffTable = nullptr;
};
