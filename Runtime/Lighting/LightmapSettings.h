#pragma once
// LightmapSettings: the active scene's baked lighting as scripts and draws see it: the list of
// lightmaps (a colour and a directional texture each), the light probe asset, and the lightmaps
// mode kept in a reference-counted shared record that render loops may hold while a camera
// renders. A write goes to a private copy when the record is shared. The active scene's sits in
// manager slot 26. Main thread only.
//
// Least real so far: the stored form is not read yet (a scene's lightmaps come only from scripts),
// a settings object may be without its shared record, and there are no realtime lightmaps.
#include <memory>
#include <vector>

#include "Runtime/Core/Math/Vector4.h"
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

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }

protected:
    void ThreadedCleanup() {}

private:
    void RebuildLightmapEntries();

    std::vector<LightmapData> m_Lightmaps;
    PPtr<LightProbes> m_LightProbes;
    std::shared_ptr<SharedLightmapSettingsData> m_ShareData;
};

LightmapSettings& GetLightmapSettings();
LightmapSettings* GetLightmapSettingsPtr();
