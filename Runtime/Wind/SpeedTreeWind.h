#pragma once
// Tree wind: a wind asset (persistent class 228) holds one wind model, its stored settings
// (SpeedTreeWindSettings.h) and its running state; the tree wind manager steers every asset's wind toward the
// directional zones once a frame, gives a tree a private copy while spherical zones reach it, and
// writes a wind into a renderer's shader properties. The wind model is the engine's own: direction
// and strength easing toward their targets, gusts, ten oscillators whose frequencies follow the
// strength through the stored tables. Main thread only.
#include <cstdint>
#include <limits>
#include <vector>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Wind/SpeedTreeWindSettings.h"
#include "Runtime/Wind/SphericalWindZoneGrid.h"

class ShaderPropertySheet;

// A renderer's oscillation clocks, advanced once per manager time.
struct SpeedTreeWindTimes
{
    float m_LastUpdateTime = 0.0F;
    float m_OscillationTimes[10] = {};
};

class SpeedTreeWind
{
public:
    enum
    {
        kShaderTableFloats = 60,
        kOscillationCount = 10
    };
    using Settings = SpeedTreeWindSettings;

    SpeedTreeWind();
    void CopySettingsFrom(const SpeedTreeWind* other);
    // Target direction (a unit vector) in x, y, z and strength in w.
    void SetDirectionAndStrength(const Vector4f& target);
    // With update, eases toward the target up to time at the stored response rates, runs the gusts
    // and recomputes the table and the oscillators' increments from the stored tables at the
    // strength (gusts included).
    void Advance(bool update, double time);
    void AdvanceWithoutUpdate(double time) { m_LastTime = time; }
    bool InTransition() const;
    const Vector3f& GetTargetDirection() const { return m_TargetDirection; }
    float GetTargetStrength() const { return m_TargetStrength; }
    float GetCurrentStrength() const { return m_Strength; }
    // The gust's share of the strength now (0 between gusts).
    float GetGust() const { return m_Gust; }
    void ComputeOscillationTimes(float* times) const;
    const float* GetShaderTable() const { return m_Table; }

    Settings& GetSettings() { return m_Settings; }
    const Settings& GetSettings() const { return m_Settings; }

private:
    void AdvanceGust(double time);

    Settings m_Settings;
    Vector3f m_Direction = Vector3f(1.0F, 0.0F, 0.0F);
    Vector3f m_TargetDirection = Vector3f(1.0F, 0.0F, 0.0F);
    float m_Strength = 0.0F;
    float m_TargetStrength = 0.0F;
    float m_Gust = 0.0F;
    double m_LastTime = -1.0;
    double m_GustStart = 0.0;
    double m_NextGust = 0.0;
    float m_GustStrength = 0.0F;
    float m_GustDuration = 0.0F;
    uint32_t m_GustCount = 0;
    float m_Table[kShaderTableFloats] = {};
    float m_Increments[kOscillationCount] = {};
};

class SpeedTreeWindAsset : public NamedObject
{
    TAVLO_DECLARE_OBJECT(SpeedTreeWindAsset, NamedObject)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    SpeedTreeWindAsset(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SpeedTreeWindAsset() override;
    static void InitializeClass();
    static void CleanupClass();

    // Hands the wind to the manager (whatever the mode); the clean-up takes it back.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void MainThreadCleanup() override;

    SpeedTreeWind& GetWind() { return m_Wind; }
    const SpeedTreeWind& GetWind() const { return m_Wind; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Wind.GetSettings(), "m_Wind");
    }

protected:
    void ThreadedCleanup() {}

private:
    SpeedTreeWind m_Wind;
};

// A tree's private wind while a spherical zone reaches it.
struct SpeedTreeLocalWind
{
    AABB m_Bounds;
    SpeedTreeWind m_WindState;
    bool m_UsedThisFrame = false;
};

// One per process, made by the ordered start-up (or on first use); its clean-up frees every local
// wind still alive with the pool they come from. The zones are read at the first request of each
// manager time (the directional ones' sum, the spherical ones with their grid) and the frame's step
// reads the spherical ones again: a zone changed between two requests of one frame shows from the
// next frame on.
class SpeedTreeWindManager
{
public:
    // Local-wind records come in chunks of this many from the manager's pool.
    static constexpr int kLocalWindPoolSize = 20;

    SpeedTreeWindManager();
    ~SpeedTreeWindManager();
    SpeedTreeWindManager(const SpeedTreeWindManager&) = delete;
    SpeedTreeWindManager& operator=(const SpeedTreeWindManager&) = delete;
    static SpeedTreeWindManager& GetInstance();

    // The wind to draw the renderer with (its local wind, the asset's global wind or null), its
    // clocks advanced once per manager time (reset when there is no wind).
    SpeedTreeWind* TickWind(SpeedTreeWindTimes& times, SpeedTreeLocalWind*& localWind, const AABB& bounds,
                            SpeedTreeWindAsset& asset);
    SpeedTreeWind* GetWind(const AABB& bounds, SpeedTreeLocalWind*& localWind, SpeedTreeWindAsset& asset);
    // Gives the local wind back; null does nothing. The caller clears its pointer.
    void DeleteLocalWind(SpeedTreeLocalWind* localWind);
    void RegisterGlobalWind(SpeedTreeWind* wind);
    void UnregisterGlobalWind(SpeedTreeWind* wind);
    // The frame's step: steers and advances every wind used since the last step.
    void Update(float time);
    Vector3f GetCachedGlobalWindVector();

    // The sheet holds exactly the full set (16) or the global-only set (4), all zero.
    static void PrepareWindProperties(ShaderPropertySheet& sheet, bool globalOnly);
    static void FillWindProperties(ShaderPropertySheet& sheet, bool globalOnly, const SpeedTreeWind* wind,
                                   const SpeedTreeWindTimes& times);
    // The destination becomes the global-only set with the source's values; the caller rehashes.
    static void FillGlobalWindOnlyPropertiesFrom(ShaderPropertySheet& destination, const ShaderPropertySheet& source);

    size_t GetLocalWindCount() const { return m_LocalWinds.size(); }
    size_t GetGlobalWindCount() const { return m_GlobalWinds.size(); }
    float GetCurrentTime() const { return m_CurrentTime; }

private:
    struct GlobalWindEntry
    {
        SpeedTreeWind* wind;
        bool usedThisFrame;
    };
    void RefreshGlobalWindVector();
    void RefreshSphericalZones();
    Vector3f LocalWindVector(const AABB& bounds) const { return m_SphericalZones.Sum(bounds); }
    void RemoveLocalWind(SpeedTreeLocalWind* localWind);

    std::vector<GlobalWindEntry> m_GlobalWinds;
    std::vector<SpeedTreeLocalWind*> m_LocalWinds; // sorted by address
    MemoryPool m_LocalWindPool;
    Vector3f m_CachedGlobalWindVector = Vector3f(0.0F, 0.0F, 0.0F);
    // Stale from the start: no manager time equals a NaN, so the first request computes the vector.
    float m_CachedGlobalWindTime = std::numeric_limits<float>::quiet_NaN();
    SphericalWindZoneGrid m_SphericalZones;
    // The manager time of the spherical zones' reading; NaN, which no time equals, once stale.
    float m_SphericalZonesTime = std::numeric_limits<float>::quiet_NaN();
    float m_CurrentTime = 0.0F;
};
