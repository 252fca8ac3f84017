#pragma once
// LightmapSettings: the active scene's baked lighting as scripts and draws see it: the list of
// lightmaps (a colour and a directional texture each), the light probe asset, and the lightmaps
// mode kept in a reference-counted shared record that render loops may hold while a camera
// renders. A write goes to a private copy when the record is shared. The active scene's sits in
// manager slot 26. Main thread only.
//
// Each loaded scene that brought lightmaps has a range of the slots; the realtime GI scene mapping
// has its own ranges of systems.
//
// Scene loads, unloads and active-scene changes keep the current settings whole across the loaded
// scenes (the three callbacks registered at start-up).
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Lighting/GISettings.h"
#include "Runtime/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Lighting/SharedLightmapSettingsData.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class LightProbes;
class TavloScene;

// A reference to a texture kept as an instance identifier, stored as a PPtr<Texture2D>.
struct LightmapTextureReference
{
    int& instanceID;
    static const char* GetTypeString() { return "PPtr<Texture2D>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferInstanceIDReference(instanceID, transfer);
    }
};

struct LightmapData
{
    int32_t m_Lightmap = 0;            // colour lightmap texture, instance identifier
    int32_t m_DirectionalLightmap = 0; // directional lightmap texture, instance identifier

    static const char* GetTypeString() { return "LightmapData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        LightmapTextureReference lightmap{m_Lightmap};
        transfer.Transfer(lightmap, "m_Lightmap");
        LightmapTextureReference directional{m_DirectionalLightmap};
        transfer.Transfer(directional, "m_IndirectLightmap");
    }
};

// The name of a lightmaps mode for messages: "Non-Directional", "Directional",
// "Directional Specular", or the number of a mode that is none of them.
std::string LightmapsModeName(int mode);

class LightmapSettings : public LevelGameManager
{
    TAVLO_DECLARE_OBJECT(LightmapSettings, LevelGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    // A newly created shared record's mode.
    static const int kNewRecordLightmapsMode = 1;
    static const int kNewRecordGIWorkflowMode = 1;
    static const int kDefaultRuntimeCPUUsage = 25;
    // Slot counts stay below this, so that 0xFFFE and 0xFFFF keep marking renderers without one.
    static const int kMaxLightmaps = 65533;

    LightmapSettings(MemLabelIdentifier label, ObjectCreationMode mode)
        : LevelGameManager(label, mode), m_ShareData(MakeNewSharedData())
    {
    }
    ~LightmapSettings() override { ThreadedCleanup(); }

    void Reset() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    const std::vector<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    // Stores the list and rebuilds the shared record's lightmap entries.
    void SetLightmaps(const std::vector<LightmapData>& lightmaps);
    // Appends a scene's slots behind the others with a range for them; refused, with an error,
    // where the slots would pass kMaxLightmaps. No slots record no range.
    void AppendLightmaps(int32_t sceneHandle, const std::vector<LightmapData>& lightmaps);
    // Cuts out the scene's slots; how the later slots' indices move, (-1, 0) when none do.
    RemapLightmapIndex RemoveLightmaps(int32_t sceneHandle);
    const std::vector<SceneRange>& GetLightmapSceneRanges() const { return m_LightmapSceneRanges; }
    // Gives the mapping and the slots one range each under the scene handle.
    void SetSceneHandle(int32_t sceneHandle);
    // Gives only the slots their range under the scene handle.
    void SetStaticLightmapSceneHandle(int32_t sceneHandle);
    // No slots, ranges or realtime lightmaps any more.
    void ClearLightmaps();
    // The realtime lightmaps of the scene mapping's atlases, in atlas order (the GI runtime's
    // output textures); no entries leave none.
    void SetDynamicGILightmapTextures(const RealtimeLightmapEntryData* textures, size_t count);

    const EnlightenSceneMapping& GetEnlightenSceneMapping() const { return m_EnlightenSceneMapping; }
    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    void SetEnlightenSceneMapping(const EnlightenSceneMapping& mapping) { m_EnlightenSceneMapping = mapping; }
    const GISettings& GetGISettings() const { return m_GISettings; }
    GISettings& GetGISettings() { return m_GISettings; }
    // The percentage of the processors the real-time GI workers may use.
    int GetRuntimeCPUUsage() const { return m_RuntimeCPUUsage; }
    void SetRuntimeCPUUsage(int usage) { m_RuntimeCPUUsage = usage; }

    LightProbes* GetLightProbes() const;
    void SetLightProbes(LightProbes* probes);
    int GetLightProbesInstanceID() const { return m_LightProbes.GetInstanceID(); }
    // The probe asset is there and holds probes; holds cells to interpolate in.
    bool AreLightProbesBaked() const;
    bool HasLightProbeTetrahedra() const;

    int GetGIWorkflowMode() const;
    void SetGIWorkflowMode(int mode);

    // The shared record; null only after the settings' clean-up.
    SharedLightmapSettingsData* GetSharedData() const { return m_ShareData.get(); }
    // The record with one more holder, for a reader that keeps it (a camera render).
    std::shared_ptr<const SharedLightmapSettingsData> AcquireSharedData() const { return m_ShareData; }
    // Gives the settings a private copy of their record when another holder shares it.
    void UnshareData();
    // The record, a new one (the new record's modes, no entries) when the clean-up dropped it.
    SharedLightmapSettingsData& GetOrCreateSharedData();

    // The decode values of the first colour lightmap (its usage mode and, in linear colour space,
    // its colour space); those of a plain texture without one.
    Vector4f GetLightmapDecodeValues() const;
    // (5, 1 / 2.2, 0, 0) in gamma colour space, (5, 1, 0, 0) in linear.
    Vector4f GetRealtimeLightmapDecodeValues() const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Registers and removes the scene-loaded callback.
    static void StaticRegisterSceneLoadedCallback_LightmapSettings(void*);
    static void StaticUnregisterSceneLoadedCallback_LightmapSettings(void*);
    // The active scene changed: the new scene's settings take over the slots, ranges, mapping,
    // probe asset and realtime lightmaps gathered so far, keeping their own modes, GI settings
    // and processor share.
    static void DidChangeActiveScene(TavloScene* previous, TavloScene* next);

protected:
    // Drops the settings' hold on their record (a render still holding it keeps it alive).
    void ThreadedCleanup() { m_ShareData.reset(); }

private:
    static GISettings MakeSceneGISettings()
    {
        GISettings settings;
        settings.Reset();
        return settings;
    }
    void RebuildLightmapEntries();
    static std::shared_ptr<SharedLightmapSettingsData> MakeNewSharedData();

    PPtr<LightProbes> m_LightProbes;
    std::vector<LightmapData> m_Lightmaps;
    std::vector<SceneRange> m_LightmapSceneRanges;
    GISettings m_GISettings = MakeSceneGISettings();
    EnlightenSceneMapping m_EnlightenSceneMapping;
    std::shared_ptr<SharedLightmapSettingsData> m_ShareData;
    int32_t m_RuntimeCPUUsage = kDefaultRuntimeCPUUsage;
};

class Texture2D;
// The texture's device identifier, the built-in black texture's for none.
TextureID GetTextureIDOrBlackFallback(const Texture2D* texture);
// Each texture of the slot that is there is retained (released) once.
void RetainLightmaps(const LightmapData& data);
void ReleaseLightmaps(const LightmapData& data);

class AwakeFromLoadQueue;
// Merges the lightmap settings among a scene's loaded objects into the current ones (an additive
// load): the scene's renderers and terrains have their indices shifted past the slots and atlases
// already there, then its slots and mapping are appended under the scene handle; a differing
// lightmaps mode is warned of and the current one stays; a probe asset with probes becomes the
// current one.
void MergeLightmapData(int32_t sceneHandle, AwakeFromLoadQueue& queue);

LightmapSettings& GetLightmapSettings();
LightmapSettings* GetLightmapSettingsPtr();
