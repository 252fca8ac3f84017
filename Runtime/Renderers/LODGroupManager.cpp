/*
 * Chooses, for each camera, which LODs of every registered group are visible and how far they are
 * faded. Groups are stored as a dense array of descriptions whose entry 0 stands for no group, and
 * each camera owns mask and fade arrays parallel to it, so adding and removing a group must change
 * them all together. CalculateLODDataArray finds or creates the camera's arrays and has each
 * group's scaled distance compared with thresholds prepared when the group was registered.
 * Animated fades read the previous mask and fade as their state and overwrite them.
 * CalculateLODFade then turns a selection into one renderer's fade value.
 */
#include "Runtime/Renderers/LODGroupManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/Interfaces/ITerrainManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/RegisterRuntimeInitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Core/Threads/TimeSinceStartup.h"
#include "Runtime/Core/Utilities/UniqueIDGenerator.h"
#include "Runtime/Lighting/CullResults.h"
#include "Runtime/Renderers/LODGroup.h"

class Camera;

namespace
{
LODGroupManager* s_LODGroupManager = nullptr;

UniqueIDGenerator& LODGroupManagerIDPool()
{
    // A function-local static is built on first use, so it does not depend on the order in which
    // static objects of different files are initialised.
    static UniqueIDGenerator s_Pool(kMemRenderer);
    return s_Pool;
}

RegisterRuntimeInitializeAndCleanup s_LODGroupManagerRegistration([](void*) { InitializeLODGroupManager(); },
                                                                  [](void*) { CleanupLODGroupManager(); });

// Fade parameters hold either a distance or a marker bit pattern. Markers are compared as bits
// because a float comparison is not reliable for arbitrary patterns: a NaN is not even equal to
// itself.
uint32_t BitsOf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

float FloatOfBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

bool IsAnimatedMarker(float parameter)
{
    // The range-position marker is deliberately not matched here; CalculateLODMask handles it
    // separately.
    const uint32_t bits = BitsOf(parameter);
    return bits == kLODFadeAnimatedBackBits || bits == kLODFadeAnimatedBothBits;
}

// The previous transition continues while its fade stays inside (0, 1); reaching either end settles
// on the one LOD it was heading for.
void StepDown(uint32_t pair, uint32_t settled, float step, uint8_t& mask, float& fade)
{
    // From fade 1 with step 0.25 the pair is kept at 0.75, 0.5 and 0.25, and the fourth call
    // reaches 0 and settles.
    fade -= step;
    if (fade > 0.0F)
        mask = uint8_t(pair);
    else
    {
        mask = uint8_t(settled);
        fade = 0.0F;
    }
}
} // namespace

void InitializeLODGroupManager()
{
    // A repeated call keeps the existing manager and its registered groups.
    if (s_LODGroupManager == nullptr)
        s_LODGroupManager = new LODGroupManager(kMemRenderer);
}

void CleanupLODGroupManager()
{
    delete s_LODGroupManager;
    // Callers that may run after cleanup test GetLODGroupManagerPtr for null, so the pointer must
    // not keep its old value.
    s_LODGroupManager = nullptr;
}

LODGroupManager& GetLODGroupManager()
{
    // The caller must know that the manager exists; GetLODGroupManagerPtr is the form that can be
    // tested.
    return *s_LODGroupManager;
}

LODGroupManager* GetLODGroupManagerPtr()
{
    return s_LODGroupManager;
}

LODGroupManager::LODGroupManager(MemLabelId label) : m_Label(label), m_Descriptions(label), m_CameraData(label)
{
    // Stored as the pool's index minus one; the destructor adds the one back before returning it.
    m_Identifier = int(LODGroupManagerIDPool().CreatePureIndex()) - 1;
    m_Descriptions.push_back(LODGroupDesc()); // entry 0: no group
}

LODGroupManager::~LODGroupManager()
{
    // The camera entries are owned here through raw pointers, so clearing the array alone would
    // leak them.
    for (CameraLODData* data : m_CameraData)
        delete data;
    m_CameraData.clear();
    if (m_Identifier >= 0)
        LODGroupManagerIDPool().DestroyPureIndex(uint32_t(m_Identifier + 1));
}

// ---- descriptions

uint32_t LODGroupManager::AddLODGroup(LODGroup& group, const Vector3f& worldReferencePoint, float worldSize)
{
    // The new group takes the slot at the end, so the indices of the others do not change.
    const uint32_t index = uint32_t(m_Descriptions.size());
    m_Descriptions.push_back(LODGroupDesc());
    UpdateLODGroupParameters(index, group, worldReferencePoint, worldSize);
    // UpdateLODGroupParameters leaves the forced mask alone so that a later settings change keeps
    // it, which is why a new entry sets it here.
    m_Descriptions[index].forceMask = 0;
    for (CameraLODData* data : m_CameraData)
    {
        // Keeps each camera's arrays as long as the description array. Mask 0 means the group was
        // not shown before, so its first selection appears at once instead of fading in.
        data->masks.push_back(0);
        data->fades.push_back(0.0F);
    }
    return index;
}

void LODGroupManager::UpdateLODGroupParameters(uint32_t index, LODGroup& group, const Vector3f& worldReferencePoint,
                                               float worldSize)
{
    LODGroupDesc& desc = m_Descriptions[index];
    size_t lodCount = group.GetLODCount();
    if (lodCount > size_t(kMaximumLODLevels))
    {
        // A stored group may hold more than a description can; the rest is never shown.
        WarningStringObject(Format("LODGroup '%s' has %d LODs; only the first %d are used.", group.GetName(),
                                   int(lodCount), kMaximumLODLevels)
                                .c_str(),
                            group.GetInstanceID());
        lodCount = size_t(kMaximumLODLevels);
    }
    desc.worldReferencePoint = worldReferencePoint;
    desc.worldSize = worldSize;
    desc.group = &group;
    desc.lodCount = uint32_t(lodCount);
    desc.cullDistance = 0.0F;

    const int fadeMode = group.GetFadeMode();
    // The first LOD that gets a transition to its neighbour. In cross-fade mode that is LOD 0. In
    // percentage mode the LODs before it report their position in the range instead: with four
    // LODs it is 3, or 2 when the last one is a billboard.
    int lastFade = 0;
    if (fadeMode == LODGroup::kFadePercentage && lodCount > 0)
        lastFade = group.IsLastLODBillboard() ? std::max(int(lodCount) - 2, 0) : int(lodCount) - 1;

    bool animated = group.GetAnimateCrossFading();
    if (animated && lodCount == size_t(kMaximumLODLevels))
    {
        // The faded-out state needs the bit beyond the last LOD, which eight LODs do not leave.
        WarningStringObject(
            Format("Animated Cross-fading is disabled for LODGroups with %d LODs.", kMaximumLODLevels).c_str(),
            group.GetInstanceID());
        // With animation off, the fade transition widths are used below as for a group that is not
        // animated.
        animated = false;
    }

    for (int i = 0; i < int(lodCount); ++i)
    {
        const LODGroup::LOD& lod = group.GetLOD(i);
        const float height = lod.screenRelativeHeight;
        // The scaled distance at which the group covers exactly this fraction of the screen
        // height: size 2 and height 0.5 give 4. Height 0 gives infinity for a positive size, so
        // that LOD has no far end.
        desc.thresholds[i] = worldSize / height;
        desc.fadeParameters[i] = 0.0F;
        // The maximum is taken instead of the last threshold because the heights are not checked
        // to be descending.
        desc.cullDistance = std::max(desc.cullDistance, desc.thresholds[i]);
        // A group of practically no size keeps fade parameter 0, which means no transition.
        if (std::fabs(worldSize) <= 1e-6F)
            continue;
        if (i >= lastFade && fadeMode != LODGroup::kFadeNone)
        {
            // The LOD at lastFade blends only with the less detailed LOD after it, since what
            // comes before it is either nothing or a LOD without a transition. Later LODs blend in
            // both directions.
            if (animated)
                desc.fadeParameters[i] =
                    FloatOfBits(i == lastFade ? kLODFadeAnimatedBackBits : kLODFadeAnimatedBothBits);
            else if (lod.fadeTransitionWidth > 1e-5F)
            {
                // LOD 0 has no predecessor, so its range starts at the full screen height.
                const float previous = i == 0 ? 1.0F : group.GetLOD(i - 1).screenRelativeHeight;
                // The length of the fade zone before the threshold, as a distance. For LOD 0 with
                // size 1, height 0.5 and width 0.5, the zone starts at height 0.75, distance
                // 1.333, and ends at 2, so the parameter is 0.667.
                desc.fadeParameters[i] =
                    desc.thresholds[i] - worldSize / (lod.fadeTransitionWidth * (previous - height) + height);
            }
        }
        else if (i < lastFade && fadeMode == LODGroup::kFadePercentage)
            desc.fadeParameters[i] = FloatOfBits(kLODFadeRangePositionBits);
    }
    // Clears what an earlier, longer LOD list may have left in the unused slots.
    for (int i = int(lodCount); i < kMaximumLODLevels; ++i)
        desc.thresholds[i] = desc.fadeParameters[i] = 0.0F;
}

void LODGroupManager::RemoveLODGroup(uint32_t index)
{
    const uint32_t last = uint32_t(m_Descriptions.size()) - 1;
    // Entry 0 has to stay, because index 0 means no group.
    if (index == 0 || index > last)
        return;
    if (index != last)
    {
        // The last description fills the gap, so its group must learn the new index and rewrite it
        // in its scene nodes.
        if (m_Descriptions[last].group != nullptr)
            m_Descriptions[last].group->NotifyLODGroupManagerIndexChange(int(index));
        m_Descriptions[index] = m_Descriptions[last];
    }
    m_Descriptions.pop_back();
    for (CameraLODData* data : m_CameraData)
    {
        // Arrays that have no element for the last group have nothing to move.
        if (data->masks.size() <= last)
            continue;
        // The moved group takes its previous mask and fade along, so an animated transition under
        // way continues.
        data->masks[index] = data->masks[last];
        data->fades[index] = data->fades[last];
        data->masks.pop_back();
        data->fades.pop_back();
    }
}

void LODGroupManager::ClearAllForceLODMask()
{
    for (LODGroupDesc& desc : m_Descriptions)
        desc.forceMask = 0;
}

void LODGroupManager::ReserveInternalArrays(size_t count)
{
    m_Descriptions.reserve(count);
    for (CameraLODData* data : m_CameraData)
    {
        data->masks.reserve(count);
        data->fades.reserve(count);
    }
}

void LODGroupManager::ClearInternalArrays()
{
    // Entry 0 is always present, so this can only shrink the array and no element is left
    // uninitialised.
    m_Descriptions.resize_uninitialized(1);
    for (CameraLODData* data : m_CameraData)
    {
        data->masks.resize_uninitialized(1);
        data->fades.resize_uninitialized(1);
    }
}

// ---- per camera

CameraLODData* LODGroupManager::FindCameraData(const void* camera)
{
    for (CameraLODData* data : m_CameraData)
        if (data->camera == camera)
            return data;
    return nullptr;
}

void LODGroupManager::RemoveCameraDataAt(size_t index)
{
    // The last entry takes the freed place, so the order changes and a loop has to look at the
    // same index again. Arrays handed out for this camera are no longer valid.
    delete m_CameraData[index];
    m_CameraData[index] = m_CameraData.back();
    m_CameraData.pop_back();
}

LODDataArray LODGroupManager::CalculateLODDataArray(const LODParameters& parameters, const void* camera, float timeStep)
{
    return CalculateLODDataArray(parameters, camera, timeStep, GetTimeSinceStartup());
}

LODDataArray LODGroupManager::CalculateLODDataArray(const LODParameters& parameters, const void* camera, float timeStep,
                                                    double now)
{
    CameraLODData* data = FindCameraData(camera);
    if (data == nullptr)
    {
        data = new CameraLODData(m_Label);
        data->camera = camera;
        // Sized to the current descriptions; from then on AddLODGroup and RemoveLODGroup keep the
        // length in step.
        data->masks.resize_initialized(m_Descriptions.size(), 0);
        data->fades.resize_initialized(m_Descriptions.size(), 0.0F);
        m_CameraData.push_back(data);
    }
    // Several culls of one camera in one moment share one computation.
    if (now - data->lastUpdate > 0.001)
    {
        // Skipping the work also keeps animated fades from advancing twice in one moment, since
        // each computation applies a full step. A shared call gets the result made with the first
        // call's parameters.
        data->lastUpdate = now;
        CalculateLODMasks(parameters, timeStep, data->masks.data(), data->fades.data());
    }
    LODDataArray result;
    // The result points into the camera's own arrays. It is good until a group is added or
    // removed, or until this camera's data is deleted.
    result.masks = data->masks.data();
    result.fades = data->fades.data();
    result.count = data->masks.size();
    return result;
}

void LODGroupManager::CalculateLODMasks(const LODParameters& parameters, float timeStep, uint8_t* masks,
                                        float* fades) const
{
    // Half the view height: fixed for an orthographic camera, and per unit of distance for a
    // perspective one, where it is the tangent of half the field of view.
    const double halfHeight = parameters.orthographic
                                  ? double(parameters.orthoSize)
                                  : std::tan(double(parameters.fieldOfView) / 360.0 * 2.0 * M_PI * 0.5);
    // With 60 degrees and bias 1 this is 1.155, so a group 10 units away is compared as 11.55. A
    // larger bias shrinks the compared distance and keeps detailed LODs longer.
    const float scale = float(2.0 * halfHeight / double(m_LODBias));
    fades[0] = 0.0F;
    const int firstLOD = m_MaximumLODLevel;
    // The clamp keeps the shift within the eight bits of a mask.
    const uint32_t firstBit = 1u << std::min(std::max(m_MaximumLODLevel, 0), 7);
    // The share of a whole fade covered by this update: 0.1 seconds of a 0.5 second duration is
    // 0.2.
    const float animationStep = timeStep / m_CrossFadeAnimationDuration;
    for (size_t g = 1; g < m_Descriptions.size(); ++g)
    {
        const LODGroupDesc& desc = m_Descriptions[g];
        // Under an orthographic camera the apparent size does not depend on position, so all
        // groups are compared with the same value.
        float distance = scale;
        if (!parameters.orthographic)
        {
            const Vector3f offset = desc.worldReferencePoint - parameters.cameraPosition;
            const float squared = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
            distance = std::sqrt(scale * scale * squared);
        }
        // The last two arguments still hold the previous selection, which the animated fades
        // continue from.
        CalculateLODMask(desc, distance, firstLOD, firstBit, animationStep, masks[g], fades[g]);
    }
}

void LODGroupManager::GarbageCollectCameraLODData()
{
    GarbageCollectCameraLODData(GetTimeSinceStartup());
}

void LODGroupManager::GarbageCollectCameraLODData(double now)
{
    for (size_t i = 0; i < m_CameraData.size();)
    {
        // A camera idle for longer than a whole fade has no transition worth resuming. The index
        // stays put after a removal because another entry has moved into it.
        if (now - m_CameraData[i]->lastUpdate > double(m_CrossFadeAnimationDuration))
            RemoveCameraDataAt(i);
        else
            ++i;
    }
}

void LODGroupManager::DestroyCameraLODData(const void* camera)
{
    for (size_t i = 0; i < m_CameraData.size(); ++i)
        if (m_CameraData[i]->camera == camera)
        {
            // One match is enough, as an entry is created only when the lookup finds none for the
            // camera.
            RemoveCameraDataAt(i);
            return;
        }
}

// ---- selection

bool LODGroupManager::CalculateAnimatedCrossFade(float marker, uint32_t lodBit, float animationStep, uint8_t& mask,
                                                 float& fade)
{
    // Returning false tells the caller to show the LOD at once, without a transition.
    if (animationStep <= 0.0F || !IsAnimatedMarker(marker))
        return false;
    const uint32_t b = lodBit;
    // LOD 0 does not get this marker. Its b >> 1 would be 0 and would match the mask of a group
    // that was not shown.
    if (BitsOf(marker) == kLODFadeAnimatedBothBits)
    {
        if (mask == (b >> 1))
        {
            // Arriving from the more detailed LOD: it fades out over the duration.
            mask = uint8_t((b >> 1) | b);
            fade = 1.0F;
            return true;
        }
        if (mask == ((b >> 1) | b))
        {
            // For LOD 1, b is 2: mask 1 becomes 3 with fade 1, and the fade falls until the mask
            // settles on 2. In a pair the fade is the weight of the more detailed LOD.
            StepDown((b >> 1) | b, b, animationStep, mask, fade);
            return true;
        }
    }
    if (mask == (b << 1))
    {
        // Coming back from the less detailed LOD.
        mask = uint8_t(b | (b << 1));
        fade = 0.0F;
        return true;
    }
    if (mask == (b | (b << 1)))
    {
        // The fade rises from wherever it stands. If the camera turns back while LOD b is fading
        // out at 0.4, it climbs from 0.4 again without a jump.
        fade += animationStep;
        if (fade < 1.0F)
            mask = uint8_t(b | (b << 1));
        else
        {
            mask = uint8_t(b);
            fade = 0.0F;
        }
        return true;
    }
    // Any other previous mask, such as 0 or a LOD further away, switches at once.
    mask = uint8_t(b);
    fade = 0.0F;
    return true;
}

bool LODGroupManager::CalculateAnimatedCrossFadeCulled(uint32_t lodBit, float animationStep, uint8_t& mask, float& fade)
{
    const uint32_t b = lodBit;
    if (animationStep > 0.0F)
    {
        if (mask == (b >> 1))
        {
            mask = uint8_t((b >> 1) | b);
            fade = 1.0F;
            return true;
        }
        if (mask == ((b >> 1) | b))
        {
            StepDown((b >> 1) | b, b, animationStep, mask, fade);
            // True while the last LOD is still fading, false once it is gone.
            return mask != b;
        }
    }
    // The bit past the last LOD is kept instead of 0, so that CalculateAnimatedCrossFade can
    // recognise a return from the culled state and fade the last LOD back in.
    mask = uint8_t(b);
    fade = 0.0F;
    return false;
}

void LODGroupManager::CalculateLODMask(const LODGroupDesc& desc, float distance, int firstLOD, uint32_t firstBit,
                                       float animationStep, uint8_t& mask, float& fade)
{
    // A forced mask overrides distance culling, the maximum LOD level and fading.
    if (desc.forceMask != 0)
    {
        mask = uint8_t(desc.forceMask & 0xFF);
        fade = 0.0F;
        return;
    }
    const int lodCount = int(std::min(desc.lodCount, uint32_t(kMaximumLODLevels)));
    if (lodCount > firstLOD && distance < desc.cullDistance)
    {
        int i = firstLOD;
        uint32_t b = firstBit;
        // A distance equal to a threshold already belongs to the next LOD: with thresholds 2, 5
        // and 10, distance 5 selects LOD 2.
        while (distance >= desc.thresholds[i])
        {
            ++i;
            b <<= 1;
            // The cull distance is the largest threshold, which may belong to a LOD that was
            // skipped. With thresholds 10 and 5, first LOD 1 and distance 7, no LOD remains. The
            // test also stops the loop before it reads past the thresholds.
            if (i >= lodCount)
            {
                mask = 0;
                fade = 0.0F;
                return;
            }
        }
        const float p = desc.fadeParameters[i];
        // Real fade lengths are positive. The marker tests below are reached only because the
        // marker patterns do not compare greater than zero.
        if (p > 0.0F)
        {
            // The distance left before the threshold. With threshold 2 and fade length 0.667,
            // distance 1.8 leaves 0.2, so this LOD and the next both show with fade 0.3.
            const float w = desc.thresholds[i] - distance;
            if (p > w)
            {
                mask = uint8_t(b | (b << 1));
                fade = w / p;
            }
            else
            {
                mask = uint8_t(b);
                fade = 0.0F;
            }
            return;
        }
        if (BitsOf(p) == kLODFadeRangePositionBits)
        {
            // LOD 0 starts where the group fills the screen height, at a distance equal to its
            // size. Nearer than that the value turns negative, and CalculateLODFade limits it to
            // 0.
            const float start = i == 0 ? desc.worldSize : desc.thresholds[i - 1];
            mask = uint8_t(b);
            fade = (distance - start) / (desc.thresholds[i] - start);
            return;
        }
        if (!CalculateAnimatedCrossFade(p, b, animationStep, mask, fade))
        {
            mask = uint8_t(b);
            fade = 0.0F;
        }
        return;
    }
    // The count is tested first because the marker is read at index lodCount - 1.
    if (lodCount == 0 || !IsAnimatedMarker(desc.fadeParameters[lodCount - 1]))
    {
        mask = 0;
        fade = 0.0F;
        return;
    }
    // The last LOD fades out over the duration into a bit no renderer has.
    CalculateAnimatedCrossFadeCulled(1u << lodCount, animationStep, mask, fade);
}

float LODGroupManager::CalculateLODFade(uint32_t rendererMask, uint32_t selectionMask, float fade)
{
    const int bits = __builtin_popcount(selectionMask);
    // A single LOD carries a position within its range or 0. It is returned negated, so its sign
    // tells it apart from the positive cross-fade weights.
    if (bits == 1)
        return std::min(0.0F, -fade);
    // A renderer listed in both LODs of the pair stays fully visible, since fading it against
    // itself would make it flicker. An empty selection also ends here, with 0.
    if ((selectionMask & rendererMask) == selectionMask || bits > 2)
        return 0.0F;
    // Isolates the lowest set bit, the more detailed LOD: selection 6 gives 2. With fade 0.3 a
    // renderer of LOD 1 gets weight 0.3 and one of LOD 2 gets 0.7.
    const uint32_t lower = selectionMask & (0u - selectionMask);
    const float weight = (rendererMask & lower) != 0 ? fade : 1.0F - fade;
    // Positive values never reach 0, 0.5 or 1, which stand for other states in the shaders.
    if (weight <= 0.5F)
        return weight < 1e-4F ? 1e-4F : std::min(weight, 0.4999F);
    return weight < 0.5001F ? 0.5001F : std::min(weight, 0.9999F);
}

void LODGroupManager::CollectAllLODGroupManagers(const void* camera, dynamic_array<LODGroupManager*>& managers,
                                                 bool globalOnly)
{
    managers.resize_initialized(LODGroupManagerIDPool().GetIndexSpan(), nullptr);
    // Slot 0 is written without a further check, so the array needs at least one element.
    if (managers.empty())
        managers.push_back(nullptr);
    managers[0] = s_LODGroupManager;
    if (globalOnly)
        return;
    if (ITerrainManager* terrains = GetITerrainManager())
        terrains->CollectLODGroupManagers(static_cast<const Camera*>(camera), managers.data(), managers.size());
}
