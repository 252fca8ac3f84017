#pragma once
// LightmapSettings: the active scene's baked lighting as scripts and draws see it: the list of
// lightmaps (a colour and a directional texture each), the light probe asset, and the lightmaps
// mode kept in a reference-counted shared record that render loops may hold while a camera
// renders. A write goes to a private copy when the record is shared. The active scene's sits in
// manager slot 26. Main thread only.
//
// The stored form holds the lightmap slots, the probe asset, the lightmaps mode, the scene's GI
// settings, its real-time GI scene mapping and the share of the processors the GI workers may use.
// After a scene is loaded the GI module (when present) is told to synchronise with it.
//
// Least real so far: a settings object may be without its shared record, there are no realtime
// lightmaps, and additive loads are not merged.
#include <memory>
#include <vector>

#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Lighting/EnlightenSceneMapping.h"
#include "Runtime/Lighting/GISettings.h"
#include "Runtime/Lighting/SharedLightmapSettingsData.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"

class LightProbes;

struct LightmapData
{
    int32_t m_Lightmap = 0;            // colour lightmap texture, instance identifier
    int32_t m_DirectionalLightmap = 0; // directional lightmap texture, instance identifier
};

class LightmapSettings : public LevelGameManager
{
    TAVLO_DECLARE_OBJECT(LightmapSettings, LevelGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    // A newly created shared record's mode.
    static const int kNewRecordLightmapsMode = 1;
    static const int kDefaultRuntimeCPUUsage = 25;

    LightmapSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    ~LightmapSettings() override { ThreadedCleanup(); }

    void Reset() override;

    const std::vector<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    // Stores the list and rebuilds the shared record's lightmap entries.
    void SetLightmaps(const std::vector<LightmapData>& lightmaps);

    LightProbes* GetLightProbes() const;
    void SetLightProbes(LightProbes* probes);
    int GetLightProbesInstanceID() const { return m_LightProbes.GetInstanceID(); }

    // The shared record, or null while the settings have none.
    SharedLightmapSettingsData* GetSharedData() const { return m_ShareData.get(); }
    // The record with one more holder, for a reader that keeps it (a camera render).
    std::shared_ptr<const SharedLightmapSettingsData> AcquireSharedData() const { return m_ShareData; }
    // Gives the settings a private copy of their record when another holder shares it.
    void UnshareData();
    // Makes a record (with the new record's mode) when there is none; returns it.
    SharedLightmapSettingsData& GetOrCreateSharedData();

    // The decode values of the first colour lightmap (its usage mode and, in linear colour space,
    // its colour space); those of a plain texture without one.
    Vector4f GetLightmapDecodeValues() const;
    // There are no realtime lightmaps yet: the values of a plain texture.
    Vector4f GetRealtimeLightmapDecodeValues() const;

    GISettings& GetGISettings() { return m_GISettings; }
    const GISettings& GetGISettings() const { return m_GISettings; }
    // The percentage of the processors the real-time GI workers may use.
    int GetRuntimeCPUUsage() const { return m_RuntimeCPUUsage; }
    void SetRuntimeCPUUsage(int usage) { m_RuntimeCPUUsage = usage; }
    const EnlightenSceneMapping& GetEnlightenSceneMapping() const { return m_EnlightenSceneMapping; }
    void SetEnlightenSceneMapping(const EnlightenSceneMapping& mapping) { m_EnlightenSceneMapping = mapping; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Registers and removes the scene-loaded callback.
    static void StaticRegisterSceneLoadedCallback_LightmapSettings(void*);
    static void StaticUnregisterSceneLoadedCallback_LightmapSettings(void*);

protected:
    void ThreadedCleanup() {}

private:
    void RebuildLightmapEntries();

    std::vector<LightmapData> m_Lightmaps;
    PPtr<LightProbes> m_LightProbes;
    std::shared_ptr<SharedLightmapSettingsData> m_ShareData;
    GISettings m_GISettings;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    int32_t m_RuntimeCPUUsage = kDefaultRuntimeCPUUsage;
};

LightmapSettings& GetLightmapSettings();
LightmapSettings* GetLightmapSettingsPtr();
