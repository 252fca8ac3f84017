/*
 * Keeps a table of quality levels and an index to the current one, and pushes the current level's
 * values into the texture, LOD, screen and VR code. Data enters through Transfer, which also
 * converts older layouts, or through Reset; CheckConsistency then brings the values into range,
 * and AwakeFromLoad lets the player's stored preference override the index. Later changes either
 * select another level or write a field of the current one. Cheap values are applied by
 * ApplySettings, while anti-aliasing and vertical sync go through ApplyExpensiveSettings, which
 * has the screen reapply its resolution. The index is valid only while the table has a level,
 * hence the EnsureLevel calls.
 */
#include "Runtime/Player/QualitySettings.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "Runtime/Core/Modules/Interfaces/IVRDevice.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Player/PlayerPrefs.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Textures/Texture.h"

TAVLO_IMPLEMENT_CLASS_WITH_HOOKS(QualitySettings, "QualitySettings", "", 47, kClassNone,
                                 &QualitySettings::InitializeClass, nullptr, &QualitySettings::CleanupClass);
TAVLO_IMPLEMENT_OBJECT_SERIALIZE(QualitySettings)

const char* const kGraphicsQualityPreferenceKey = "TavloGraphicsQuality";

namespace
{
// Position and spelling both matter: the index matches the rows of the built-in table, and the
// same strings are the field names under which levels were stored up to version 3. Changing one
// here would stop that old data from being found.
const char* const kBuiltinNames[QualitySettings::kBuiltinLevelCount] = {"Fastest", "Fast",      "Simple",
                                                                        "Good",    "Beautiful", "Fantastic"};
// Meta flags of two stored fields.
const TransferMetaFlags kSoftVegetationMetaFlags = TransferMetaFlags(1);
const TransferMetaFlags kCascadeSplitMetaFlags = TransferMetaFlags(0x200000);

// Needs low <= high. Callers that pass the table size minus one as the bound make sure of a level
// first, since an empty table would give a high of -1.
int Clamp(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

float ClampUnit(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// 3 becomes 2, 0 or less 1, above 4 4: the counts of 1, 2 and 4 remain.
int RepairOneTwoFour(int value)
{
    if (value > 4)
        value = 4;
    if (value <= 0)
        value = 1;
    if (value == 3)
        value = 2;
    return value;
}

// Rounds down to a supported sample count: 1 or less becomes 0 (off), 3 becomes 2, 6 becomes 4,
// and anything from 8 up becomes 8.
int RepairAntiAliasing(int samples)
{
    if (samples <= 1)
        return 0;
    if (samples < 4)
        return 2;
    if (samples < 8)
        return 4;
    return 8;
}

// Brings a level read from data or just written by a setter into range, field by field. Running it
// again changes nothing, so CheckConsistency can repair the whole table after a change to a single
// field.
void RepairLevel(QualitySetting& q)
{
    if (q.pixelLightCount < 0)
        q.pixelLightCount = 0;
    q.shadows = Clamp(q.shadows, 0, 2);
    q.shadowResolution = Clamp(q.shadowResolution, 0, 3);
    q.shadowProjection = Clamp(q.shadowProjection, 0, 1);
    q.shadowCascades = RepairOneTwoFour(q.shadowCascades);
    q.antiAliasing = RepairAntiAliasing(q.antiAliasing);
    if (q.shadowDistance < 0.0f)
        q.shadowDistance = 0.0f;
    if (q.shadowNearPlaneOffset < 0.0f)
        q.shadowNearPlaneOffset = 0.0f;
    q.blendWeights = RepairOneTwoFour(q.blendWeights);
    q.textureQuality = Clamp(q.textureQuality, 0, 10);
    q.anisotropicTextures = Clamp(q.anisotropicTextures, 0, 2);
    q.vSyncCount = Clamp(q.vSyncCount, 0, 2);
    if (!(q.lodBias > 0.01f)) // NaN included
        q.lodBias = 0.01f;
    q.maximumLODLevel = Clamp(q.maximumLODLevel, 0, 7);
}

std::vector<QualitySetting> BuiltinLevels()
{
    // The array parameter of InitializeDefaultQualitySettings is a plain pointer in C++, so the
    // vector must already have its full size; the function writes every element and checks
    // nothing.
    std::vector<QualitySetting> levels(QualitySettings::kBuiltinLevelCount);
    InitializeDefaultQualitySettings(levels.data());
    return levels;
}

// Returns a copy, because the table it is picked from is a temporary that is gone when the
// statement ends. The index is not checked.
QualitySetting BuiltinLevel(int index)
{
    return BuiltinLevels()[size_t(index)];
}
} // namespace

// One function serves reading, writing and type tree generation, so the order of the calls, the
// names and the two alignments together are the stored layout. Changing any of them changes the
// format and calls for a new version with a conversion below.
template<class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    transfer.Transfer(name, "name");
    transfer.Transfer(pixelLightCount, "pixelLightCount");
    transfer.Transfer(shadows, "shadows");
    transfer.Transfer(shadowResolution, "shadowResolution");
    transfer.Transfer(shadowProjection, "shadowProjection");
    transfer.Transfer(shadowCascades, "shadowCascades");
    transfer.Transfer(shadowDistance, "shadowDistance");
    transfer.Transfer(shadowNearPlaneOffset, "shadowNearPlaneOffset");
    transfer.Transfer(shadowCascade2Split, "shadowCascade2Split");
    transfer.Transfer(shadowCascade4Split, "shadowCascade4Split", kCascadeSplitMetaFlags);
    transfer.Transfer(blendWeights, "blendWeights");
    transfer.Transfer(textureQuality, "textureQuality");
    transfer.Transfer(anisotropicTextures, "anisotropicTextures");
    transfer.Transfer(antiAliasing, "antiAliasing");
    transfer.Transfer(softParticles, "softParticles");
    transfer.Transfer(softVegetation, "softVegetation", kSoftVegetationMetaFlags);
    transfer.Transfer(realtimeReflectionProbes, "realtimeReflectionProbes");
    transfer.Transfer(billboardsFaceCameraPosition, "billboardsFaceCameraPosition");
    // The flags before this point are single bytes; aligning puts the integer that follows back on
    // its boundary in the stream.
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount");
    transfer.Transfer(lodBias, "lodBias");
    transfer.Transfer(maximumLODLevel, "maximumLODLevel");
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget");
    transfer.Transfer(asyncUploadTimeSlice, "asyncUploadTimeSlice");
    transfer.Transfer(asyncUploadBufferSize, "asyncUploadBufferSize");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Levels of version 1 stored vertical sync as a flag.
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            // Runs after the regular fields, so the converted flag replaces whatever vSyncCount
            // held: true gives 1, a wait for every vertical blank, and false gives 0.
            bool syncToVBL = false;
            transfer.Transfer(syncToVBL, "syncToVBL");
            vSyncCount = syncToVBL ? 1 : 0;
        }
    }
}

// Overwrites six levels completely, whatever they held. Values that differ between levels come
// from the table; those equal for every level are set in the loop.
void InitializeDefaultQualitySettings(QualitySetting levels[6])
{
    // The rows are filled by position, so a member added or moved here must be added or moved in
    // every row. The fifth row, for example, reads as 3 pixel lights, shadows 2, resolution 2, 2
    // cascades, distance 70, 4 blend weights, full textures (0), anisotropic mode 2 and 2 samples.
    struct Column
    {
        int pixelLightCount, shadows, shadowResolution, shadowCascades;
        float shadowDistance;
        int blendWeights, textureQuality, anisotropicTextures, antiAliasing;
        bool softParticles, softVegetation, realtimeReflectionProbes, billboardsFaceCameraPosition;
        int vSyncCount;
        float lodBias;
        int particleRaycastBudget;
    };
    static const Column kColumns[QualitySettings::kBuiltinLevelCount] = {
        {0, 0, 0, 1, 15.0f, 1, 1, 0, 0, false, false, false, false, 0, 0.3f, 4},
        {0, 0, 0, 1, 20.0f, 2, 0, 0, 0, false, false, false, false, 0, 0.4f, 16},
        {1, 1, 0, 1, 20.0f, 2, 0, 1, 0, false, false, false, false, 1, 0.7f, 64},
        {2, 2, 1, 2, 40.0f, 2, 0, 1, 0, false, true, true, true, 1, 1.0f, 256},
        {3, 2, 2, 2, 70.0f, 4, 0, 2, 2, true, true, true, true, 1, 1.5f, 1024},
        {4, 2, 2, 4, 150.0f, 4, 0, 2, 2, true, true, true, true, 1, 2.0f, 4096},
    };
    for (int i = 0; i < QualitySettings::kBuiltinLevelCount; ++i)
    {
        const Column& c = kColumns[i];
        QualitySetting& q = levels[i];
        // Starts from a fresh value so that a field added to the struct but not assigned below
        // gets its default rather than what the caller's array held.
        q = QualitySetting();
        q.name = kBuiltinNames[i];
        q.pixelLightCount = c.pixelLightCount;
        q.shadows = c.shadows;
        q.shadowResolution = c.shadowResolution;
        q.shadowProjection = 1;
        q.shadowCascades = c.shadowCascades;
        q.shadowDistance = c.shadowDistance;
        q.shadowNearPlaneOffset = 3.0f;
        q.shadowCascade2Split = 1.0f / 3.0f;
        // The splits are cumulative fractions, with each cascade twice as deep as the one before:
        // 1/15, then (1+2)/15 = 0.2, then (1+2+4)/15 = 7/15, leaving 8/15 for the last. The
        // two-cascade split of 1/3 follows the same rule, 1/3 and then 2/3.
        q.shadowCascade4Split = Vector3f(1.0f / 15.0f, 0.2f, 7.0f / 15.0f);
        q.blendWeights = c.blendWeights;
        q.textureQuality = c.textureQuality;
        q.anisotropicTextures = c.anisotropicTextures;
        q.antiAliasing = c.antiAliasing;
        q.softParticles = c.softParticles;
        q.softVegetation = c.softVegetation;
        q.realtimeReflectionProbes = c.realtimeReflectionProbes;
        q.billboardsFaceCameraPosition = c.billboardsFaceCameraPosition;
        q.vSyncCount = c.vSyncCount;
        q.lodBias = c.lodBias;
        q.maximumLODLevel = 0;
        q.particleRaycastBudget = c.particleRaycastBudget;
        q.asyncUploadTimeSlice = 2;
        q.asyncUploadBufferSize = 4;
    }
}

QualitySettings::QualitySettings(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
}

QualitySettings::~QualitySettings()
{
    ThreadedCleanup();
}

// Reads or writes the current layout first, then converts older data on top of it. The version
// checks are cumulative: data of version 2 passes through all three conversions, from the newest
// to the oldest.
template<class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
    transfer.Transfer(m_QualitySettings, "m_QualitySettings");
    // Reading may leave spare capacity in the vector; the table rarely grows afterwards, so it is
    // given back.
    if (transfer.IsReading())
        m_QualitySettings.shrink_to_fit();
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Up to version 4 the index came from the standalone default, so it replaces the
        // m_CurrentQuality read above. Names are assigned by position, which makes sense only for
        // a table of exactly the built-in size; one of another size keeps the names it has.
        if (transfer.IsVersionSmallerOrEqual(4))
        {
            int defaultStandaloneQuality = kGoodLevel;
            transfer.Transfer(defaultStandaloneQuality, "m_DefaultStandaloneQuality");
            m_CurrentQuality = defaultStandaloneQuality;
            if (m_QualitySettings.size() == size_t(kBuiltinLevelCount))
                for (int i = 0; i < kBuiltinLevelCount; ++i)
                    m_QualitySettings[size_t(i)].name = kBuiltinNames[i];
        }
        // Before the table, the levels were six named fields.
        if (transfer.IsVersionSmallerOrEqual(3))
        {
            // The built-in values serve as the starting point for the six reads, and the result
            // then replaces the table, including the names given to it just above.
            std::vector<QualitySetting> levels = BuiltinLevels();
            for (int i = 0; i < kBuiltinLevelCount; ++i)
                transfer.Transfer(levels[size_t(i)], kBuiltinNames[i]);
            // The built-in levels start with projection 1, so levels of version 2 and older are
            // set to 0 explicitly.
            if (transfer.IsVersionSmallerOrEqual(2))
                for (QualitySetting& level : levels)
                    level.shadowProjection = 0;
            m_QualitySettings = std::move(levels);
        }
    }
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}

// Tests generate the level layout directly.
template void QualitySetting::Transfer(GenerateTypeTreeTransfer&);
template void QualitySetting::Transfer(StreamedBinaryWrite<false>&);
template void QualitySettings::Transfer(GenerateTypeTreeTransfer&);

// Selects the last built-in level, the highest one, and applies nothing; the values take effect
// with the next ApplySettings.
void QualitySettings::Reset()
{
    GlobalGameManager::Reset();
    m_QualitySettings = BuiltinLevels();
    m_CurrentQuality = kBuiltinLevelCount - 1;
}

// Afterwards the table has at least one level, each level has been through RepairLevel and the
// index names one of them. The level must be added before the index is clamped, as the upper bound
// is the table size minus one.
void QualitySettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(BuiltinLevel(kGoodLevel));
    for (QualitySetting& level : m_QualitySettings)
        RepairLevel(level);
    m_CurrentQuality = Clamp(m_CurrentQuality, 0, int(m_QualitySettings.size()) - 1);
}

// Cheap guard for code about to use the current level: the full repair runs only when the table is
// empty.
void QualitySettings::EnsureLevel()
{
    if (m_QualitySettings.empty())
        CheckConsistency();
}

void QualitySettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeFromLoad(mode);
    EnsureLevel();
    // The loaded index is only the default for a player who has no stored preference. The
    // preference may come from a table with more levels, so it is clamped: a stored 5 with three
    // levels gives 2.
    const int preferred = PlayerPrefs::GetInt(kGraphicsQualityPreferenceKey, m_CurrentQuality);
    m_CurrentQuality = Clamp(preferred, 0, int(m_QualitySettings.size()) - 1);
    ApplySettings(-1, false);
}

// Applies the current level. Texture limits and LOD values are set on every call; the expensive
// part runs only on request, and then only if anti-aliasing or vertical sync differs from the
// previous level. Callers without a previous level pass -1.
void QualitySettings::ApplySettings(int previousIndex, bool expensiveChanges)
{
    EnsureLevel();
    const QualitySetting& level = GetCurrent();
    Texture::SetAnisoLimit(level.anisotropicTextures);
    Texture::SetMasterTextureLimit(level.textureQuality, true);
    LODGroupManager* lod = GetLODGroupManagerPtr();
    if (lod != nullptr)
        lod->SetLODBias(level.lodBias);
    int maximumLOD = level.maximumLODLevel;
    // While the world plays, the limit is never below the stripped one: a level limit of 0 with a
    // stripped limit of 2 gives 2. Outside play the level's own limit holds.
    if (IsWorldPlaying())
        maximumLOD = std::max(maximumLOD, m_StrippedMaximumLODLevel);
    if (lod != nullptr)
        lod->SetMaximumLODLevel(maximumLOD);
    if (!expensiveChanges)
        return;
    // A previous index that names no level counts as a change.
    if (previousIndex >= 0 && size_t(previousIndex) < m_QualitySettings.size())
    {
        const QualitySetting& previous = m_QualitySettings[size_t(previousIndex)];
        // Selecting the level that is already current compares it with itself and so ends here.
        if (previous.antiAliasing == level.antiAliasing && previous.vSyncCount == level.vSyncCount)
            return;
    }
    ApplyExpensiveSettings();
}

// Either receiver may be absent, in which case its part is skipped. The values are not passed
// along; both calls take no arguments.
void QualitySettings::ApplyExpensiveSettings()
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen != nullptr)
        screen->ReapplyRequestedResolution();
    IVRDevice* vr = GetIVRDevice();
    if (vr != nullptr)
        vr->ApplyExpensiveQualitySettings();
}

std::vector<core::string> QualitySettings::GetQualitySettingsNames() const
{
    std::vector<core::string> names;
    names.reserve(m_QualitySettings.size());
    for (const QualitySetting& level : m_QualitySettings)
        names.push_back(level.name);
    return names;
}

void QualitySettings::SetCurrentIndex(int index, bool applyExpensiveChanges)
{
    EnsureLevel();
    // The old index must be kept before it is overwritten, because ApplySettings compares the two
    // levels to decide on the expensive part.
    const int previous = m_CurrentQuality;
    m_CurrentQuality = Clamp(index, 0, int(m_QualitySettings.size()) - 1);
    // Stores the clamped index, not the requested one, so the next AwakeFromLoad picks up a level
    // that existed: a request for 9 among six levels stores 5.
    PlayerPrefs::SetInt(kGraphicsQualityPreferenceKey, m_CurrentQuality);
    ApplySettings(previous, applyExpensiveChanges);
}

bool QualitySettings::SetCurrent(const core::string& name, bool applyExpensiveChanges)
{
    for (size_t i = 0; i < m_QualitySettings.size(); ++i)
    {
        const core::string& candidate = m_QualitySettings[i].name;
        // Exact, case-sensitive comparison of all bytes. With duplicate names the first level
        // wins; without a match nothing is changed or stored.
        if (candidate.size() == name.size() && memcmp(candidate.c_str(), name.c_str(), name.size()) == 0)
        {
            SetCurrentIndex(int(i), applyExpensiveChanges);
            return true;
        }
    }
    return false;
}

float QualitySettings::GetShadowDistanceForRendering()
{
    return GetQualitySettings().GetCurrent().shadowDistance;
}

void QualitySettings::SetPixelLightCount(int count)
{
    Current().pixelLightCount = count;
}

void QualitySettings::SetShadowQuality(ShadowQuality quality)
{
    Current().shadows = Clamp(int(quality), 0, 2);
}

void QualitySettings::SetShadowResolution(ShadowResolution resolution)
{
    Current().shadowResolution = Clamp(int(resolution), 0, 3);
}

void QualitySettings::SetShadowProjection(int projection)
{
    Current().shadowProjection = Clamp(projection, 0, 1);
}

void QualitySettings::SetShadowCascades(int cascades)
{
    Current().shadowCascades = RepairOneTwoFour(cascades);
}

void QualitySettings::SetShadowDistance(float distance)
{
    Current().shadowDistance = distance < 0.0f ? 0.0f : distance;
}

// Writes the level like SetShadowDistance and keeps no copy of the old distance; a caller that
// wants it back has to read it first and set it again.
void QualitySettings::SetShadowDistanceTemporarily(float distance)
{
    SetShadowDistance(distance);
}

void QualitySettings::SetShadowNearPlaneOffset(float offset)
{
    Current().shadowNearPlaneOffset = offset < 0.0f ? 0.0f : offset;
}

void QualitySettings::SetShadowCascade2Split(float split)
{
    Current().shadowCascade2Split = ClampUnit(split);
}

void QualitySettings::SetShadowCascade4Split(const Vector3f& split)
{
    Current().shadowCascade4Split = Vector3f(ClampUnit(split.x), ClampUnit(split.y), ClampUnit(split.z));
}

void QualitySettings::SetSoftParticles(bool enabled)
{
    Current().softParticles = enabled;
}

void QualitySettings::SetSoftVegetation(bool enabled)
{
    Current().softVegetation = enabled;
}

void QualitySettings::SetRealtimeReflectionProbes(bool enabled)
{
    Current().realtimeReflectionProbes = enabled;
}

void QualitySettings::SetBillboardsFaceCameraPosition(bool enabled)
{
    Current().billboardsFaceCameraPosition = enabled;
}

void QualitySettings::ApplyExpensiveChangesAfterSet()
{
    ApplyExpensiveSettings();
}

void QualitySettings::SetVSyncCount(int count)
{
    if (Current().vSyncCount == count)
        return;
    // Stored unchecked and repaired by the next call, so 5 ends up as 2. The expensive part must
    // come after the repair, when the level holds its final value.
    Current().vSyncCount = count;
    CheckConsistency();
    ApplyExpensiveChangesAfterSet();
}

void QualitySettings::SetAntiAliasing(int samples)
{
    // Compares with the raw request, before any repair. With 2 samples set, a request for 3 counts
    // as a change, is repaired back to 2 and still applies the expensive settings.
    if (Current().antiAliasing == samples)
        return;
    Current().antiAliasing = samples;
    CheckConsistency();
    ApplyExpensiveChangesAfterSet();
}

// Shared path of the setters whose fields need no expensive step: store, repair, apply.
// ApplySettings therefore hands on the repaired value; an LOD bias of 0 reaches the LOD manager as
// 0.01.
template<class T>
void QualitySettings::SetAndApply(T QualitySetting::*field, T value)
{
    // A NaN on either side compares unequal, so it counts as a change.
    if (Current().*field == value)
        return;
    Current().*field = value;
    CheckConsistency();
    ApplySettings(-1, false);
}

void QualitySettings::SetAnisotropicTextures(int mode)
{
    SetAndApply(&QualitySetting::anisotropicTextures, mode);
}

void QualitySettings::SetLODBias(float bias)
{
    SetAndApply(&QualitySetting::lodBias, bias);
}

void QualitySettings::SetMaximumLODLevel(int level)
{
    SetAndApply(&QualitySetting::maximumLODLevel, level);
}

void QualitySettings::SetParticleRaycastBudget(int budget)
{
    SetAndApply(&QualitySetting::particleRaycastBudget, budget);
}

void QualitySettings::SetBlendWeights(int weights)
{
    SetAndApply(&QualitySetting::blendWeights, weights);
}

void QualitySettings::SetMasterTextureLimit(int limit)
{
    SetAndApply(&QualitySetting::textureQuality, limit);
}

// RepairLevel does not touch the two upload fields, so their setters enforce the ranges
// themselves.
void QualitySettings::SetAsyncUploadTimeSlice(int milliseconds)
{
    Current().asyncUploadTimeSlice = Clamp(milliseconds, 1, 33);
}

void QualitySettings::SetAsyncUploadBufferSize(int megabytes)
{
    Current().asyncUploadBufferSize = Clamp(megabytes, 2, 512);
}

QualitySettings& GetQualitySettings()
{
    return static_cast<QualitySettings&>(GetManagerFromContext(ManagerContext::kQualitySettings));
}

QualitySettings* GetQualitySettingsPtr()
{
    return static_cast<QualitySettings*>(GetManagerPtrFromContext(ManagerContext::kQualitySettings));
}

// An index outside the table falls back to the current level: 9 among six levels with level 2
// current gives level 2. The result is null without a manager or when the current index names no
// level either, as with an empty table. The pointer refers to the manager's own level, so it
// should not be kept across a reload or Reset.
const QualitySetting* GetQualityLevelPtr(int index)
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality == nullptr)
        return nullptr;
    const int count = quality->GetQualitySettingsCount();
    if (index < 0 || index >= count)
        index = quality->GetCurrentIndex();
    return index >= 0 && index < count ? &quality->GetQualityForIndex(index) : nullptr;
}
