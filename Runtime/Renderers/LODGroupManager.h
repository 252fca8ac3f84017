#pragma once
// The registry of LOD groups and, per camera, the level each group shows. Every registered group
// has one compact description (entry 0 is reserved and means "no group"); each camera that culls
// gets a mask of visible LODs and a fade value per description, recomputed at most once a
// millisecond. One global manager serves the LOD group components; tree rendering makes more of the
// same kind, each with a small identifier naming its slot in a camera's list of managers.
// Main thread, except CalculateLODFade, which is pure and called from preparation jobs.
#include <cstddef>
#include <cstdint>
#include <limits>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"

class LODGroup;
struct LODParameters;

const int kMaximumLODLevels = 8;

// Fade parameters that are not band widths: compared by their bits (the first is -0.0, which
// equals 0.0 as a float).
const uint32_t kLODFadeRangePositionBits = 0x80000000u;
const uint32_t kLODFadeAnimatedBackBits = 0x80000001u;
const uint32_t kLODFadeAnimatedBothBits = 0x80000003u;

// What culling and render preparation read: one mask and one fade per description.
struct LODDataArray
{
    const uint8_t* masks = nullptr;
    const float* fades = nullptr;
    size_t count = 0;
};

struct CameraLODData
{
    explicit CameraLODData(MemLabelId label) : masks(label), fades(label) {}

    const void* camera = nullptr; // identity only
    // Never computed yet: the clock starts at its first reading, which may be this camera's first cull.
    double lastUpdate = -std::numeric_limits<double>::infinity();
    dynamic_array<uint8_t> masks;
    dynamic_array<float> fades;
};

class LODGroupManager
{
public:
    struct LODGroupDesc
    {
        Vector3f worldReferencePoint = Vector3f(0, 0, 0);
        float worldSize = 0.0F;
        float cullDistance = 0.0F;
        uint32_t lodCount = 0;
        float thresholds[kMaximumLODLevels] = {};
        float fadeParameters[kMaximumLODLevels] = {};
        LODGroup* group = nullptr;
        uint32_t forceMask = 0;
    };

    explicit LODGroupManager(MemLabelId label = kMemRenderer);
    ~LODGroupManager();
    LODGroupManager(const LODGroupManager&) = delete;
    LODGroupManager& operator=(const LODGroupManager&) = delete;

    int GetIdentifier() const { return m_Identifier; }

    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    int GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetMaximumLODLevel(int level) { m_MaximumLODLevel = level; }
    float GetCrossFadeAnimationDuration() const { return m_CrossFadeAnimationDuration; }
    // Callers refuse durations <= 0 before they get here.
    void SetCrossFadeAnimationDuration(float seconds) { m_CrossFadeAnimationDuration = seconds; }

    // ---- descriptions
    // The new description's index (>= 1); every camera's data gets a zeroed entry for it.
    uint32_t AddLODGroup(LODGroup& group, const Vector3f& worldReferencePoint, float worldSize);
    // Rebuilds a description from the group; a group of more than eight LODs is cut to eight
    // (logged), since a description holds eight.
    void UpdateLODGroupParameters(uint32_t index, LODGroup& group, const Vector3f& worldReferencePoint,
                                  float worldSize);
    void UpdateLODGroupPosition(uint32_t index, const Vector3f& worldReferencePoint)
    {
        m_Descriptions[index].worldReferencePoint = worldReferencePoint;
    }
    // The last description moves into index (its group is told) and cameras' entries likewise.
    void RemoveLODGroup(uint32_t index);
    size_t GetDescriptionCount() const { return m_Descriptions.size(); }
    const LODGroupDesc& GetDescription(uint32_t index) const { return m_Descriptions[index]; }
    void SetForceLODMask(uint32_t index, uint32_t mask) { m_Descriptions[index].forceMask = mask; }
    void ClearAllForceLODMask();
    void ReserveInternalArrays(size_t count);
    // Keeps only the reserved entry 0 everywhere.
    void ClearInternalArrays();

    // ---- per camera
    // The camera's masks and fades, recomputed when more than 1 ms passed since they last were.
    LODDataArray CalculateLODDataArray(const LODParameters& parameters, const void* camera, float timeStep);
    // The same at a given time since start-up (seconds).
    LODDataArray CalculateLODDataArray(const LODParameters& parameters, const void* camera, float timeStep, double now);
    void CalculateLODMasks(const LODParameters& parameters, float timeStep, uint8_t* masks, float* fades) const;
    // Drops the data of cameras not updated for longer than the cross-fade duration.
    void GarbageCollectCameraLODData();
    void GarbageCollectCameraLODData(double now);
    void DestroyCameraLODData(const void* camera);
    size_t GetCameraLODDataCount() const { return m_CameraData.size(); }

    // Fills the selection of one description at relative distance d; mask and fade hold the
    // previous selection on entry.
    static void CalculateLODMask(const LODGroupDesc& desc, float distance, int firstLOD, uint32_t firstBit,
                                 float animationStep, uint8_t& mask, float& fade);
    static bool CalculateAnimatedCrossFade(float marker, uint32_t lodBit, float animationStep, uint8_t& mask,
                                           float& fade);
    static bool CalculateAnimatedCrossFadeCulled(uint32_t lodBit, float animationStep, uint8_t& mask, float& fade);
    // A renderer's fade value from its LOD mask and its group's selection: <= 0 is a range position
    // (or none), values strictly inside (0, 0.5) and (0.5, 1) weigh a cross-fade.
    static float CalculateLODFade(uint32_t rendererMask, uint32_t selectionMask, float fade);

    // The array indexed by manager identifier: slot 0 the global manager, the others null unless
    // filled by tree rendering's own managers (not without globalOnly).
    static void CollectAllLODGroupManagers(const void* camera, dynamic_array<LODGroupManager*>& managers,
                                           bool globalOnly);

private:
    CameraLODData* FindCameraData(const void* camera);
    void RemoveCameraDataAt(size_t index);

    MemLabelId m_Label;
    int m_Identifier = -1;
    dynamic_array<LODGroupDesc> m_Descriptions;
    float m_LODBias = 1.0F;
    int m_MaximumLODLevel = 0;
    float m_CrossFadeAnimationDuration = 0.5F;
    dynamic_array<CameraLODData*> m_CameraData;
};

// Made at engine start and released at clean-up; null outside.
void InitializeLODGroupManager();
void CleanupLODGroupManager();
LODGroupManager& GetLODGroupManager();
LODGroupManager* GetLODGroupManagerPtr();
