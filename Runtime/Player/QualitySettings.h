#pragma once
// QualitySettings: the project-wide table of quality levels, the global game manager of manager-
// context slot 11. Each level is a complete set of rendering-quality values; exactly one is
// current. After loading, the level the user last chose (the preference "TavloGraphicsQuality") is
// made current and the parts of it that live in global engine state are applied (texture limits,
// LOD parameters); everything else is read on demand from GetCurrent(). Level switches persist the
// choice; value setters change only the current level in memory. Main thread.
#include <vector>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/GameManager.h"

// One quality level.
struct QualitySetting
{
    enum
    {
        kVersion = 2
    };

    core::string name = core::string("Fastest");
    int pixelLightCount = 0;
    int shadows = 0;
    int shadowResolution = 0;
    int shadowProjection = 1;
    int shadowCascades = 1;
    float shadowDistance = 15.0f;
    float shadowNearPlaneOffset = 3.0f;
    float shadowCascade2Split = 1.0f / 3.0f;
    Vector3f shadowCascade4Split = Vector3f(1.0f / 15.0f, 0.2f, 7.0f / 15.0f);
    int blendWeights = 1;
    int textureQuality = 1;
    int anisotropicTextures = 0;
    int antiAliasing = 0;
    bool softParticles = false;
    bool softVegetation = false;
    bool realtimeReflectionProbes = false;
    bool billboardsFaceCameraPosition = false;
    int vSyncCount = 0;
    float lodBias = 0.3f;
    int maximumLODLevel = 0;
    int particleRaycastBudget = 4;
    int asyncUploadTimeSlice = 2;
    int asyncUploadBufferSize = 4;

    static const char* GetTypeString() { return "QualitySetting"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The six built-in levels "Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic".
void InitializeDefaultQualitySettings(QualitySetting levels[6]);

class QualitySettings : public GlobalGameManager
{
    TAVLO_DECLARE_OBJECT(QualitySettings, GlobalGameManager)
    TAVLO_DECLARE_OBJECT_SERIALIZE()
public:
    enum
    {
        kVersion = 5,
        kBuiltinLevelCount = 6,
        kGoodLevel = 3
    };
    enum ShadowQuality : int
    {
        kShadowsDisable = 0,
        kShadowsHardOnly = 1,
        kShadowsAll = 2
    };
    enum ShadowResolution : int
    {
        kShadowResolutionLow = 0,
        kShadowResolutionMedium = 1,
        kShadowResolutionHigh = 2,
        kShadowResolutionVeryHigh = 3
    };

    QualitySettings(MemLabelIdentifier label, ObjectCreationMode mode);
    ~QualitySettings() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    static void InitializeClass() {}
    static void CleanupClass() {}

    // Applies the current level to global engine state; with expensiveChanges, also re-applies the
    // resolution when anti-aliasing or vertical sync differ from the level at previousIndex.
    void ApplySettings(int previousIndex, bool expensiveChanges);
    void ApplyExpensiveSettings();
    std::vector<core::string> GetQualitySettingsNames() const;
    // Clamps the index into the table, stores the choice in "TavloGraphicsQuality" and applies.
    void SetCurrentIndex(int index, bool applyExpensiveChanges);
    // The first level of exactly that name; false (nothing changed) when there is none.
    bool SetCurrent(const core::string& name, bool applyExpensiveChanges);
    int GetCurrentIndex() const { return m_CurrentQuality; }
    const QualitySetting& GetCurrent() const { return m_QualitySettings[size_t(m_CurrentQuality)]; }
    int GetQualitySettingsCount() const { return int(m_QualitySettings.size()); }
    const QualitySetting& GetQualityForIndex(int index) const { return m_QualitySettings[size_t(index)]; }
    int GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }
    void SetStrippedMaximumLODLevel(int level) { m_StrippedMaximumLODLevel = level; }
    // The current level's shadow distance of the settings in slot 11.
    static float GetShadowDistanceForRendering();

    void SetPixelLightCount(int count);
    void SetShadowQuality(ShadowQuality quality);
    void SetShadowResolution(ShadowResolution resolution);
    void SetShadowProjection(int projection);
    void SetShadowCascades(int cascades);
    void SetShadowDistance(float distance);
    void SetShadowDistanceTemporarily(float distance);
    void SetShadowNearPlaneOffset(float offset);
    void SetShadowCascade2Split(float split);
    void SetShadowCascade4Split(const Vector3f& split);
    void SetSoftParticles(bool enabled);
    void SetSoftVegetation(bool enabled);
    void SetRealtimeReflectionProbes(bool enabled);
    void SetBillboardsFaceCameraPosition(bool enabled);
    void SetVSyncCount(int count);
    void SetAntiAliasing(int samples);
    void SetAnisotropicTextures(int mode);
    void SetLODBias(float bias);
    void SetMaximumLODLevel(int level);
    void SetParticleRaycastBudget(int budget);
    void SetBlendWeights(int weights);
    void SetMasterTextureLimit(int limit);
    void SetAsyncUploadTimeSlice(int milliseconds);
    void SetAsyncUploadBufferSize(int megabytes);

    // The table itself, for loading tools and tests; CheckConsistency repairs what is put in.
    std::vector<QualitySetting>& GetQualitySettingsTable() { return m_QualitySettings; }
    void SetCurrentIndexRaw(int index) { m_CurrentQuality = index; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    // The table empty (only possible before loading or the consistency pass): repaired first.
    void EnsureLevel();
    QualitySetting& Current()
    {
        EnsureLevel();
        return m_QualitySettings[size_t(m_CurrentQuality)];
    }
    void ApplyExpensiveChangesAfterSet();
    template<class T>
    void SetAndApply(T QualitySetting::*field, T value);

    std::vector<QualitySetting> m_QualitySettings;
    int m_CurrentQuality = 0;
    int m_StrippedMaximumLODLevel = 0;
};

// The object of manager-context slot 11; the first where it must exist, the second null before it
// has been loaded.
QualitySettings& GetQualitySettings();
QualitySettings* GetQualitySettingsPtr();

// The level of the loaded settings at index (-1 or outside the table: the current level); null
// while no settings are loaded or the table is empty.
const QualitySetting* GetQualityLevelPtr(int index);

// The preference key of the chosen level.
extern const char* const kGraphicsQualityPreferenceKey;
