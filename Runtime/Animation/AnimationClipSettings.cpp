/*
 * Moves playback settings between the editable AnimationClipSettings and the muscle clip constant,
 * and builds the additive reference pose stored in that constant. Patching copies the plain fields
 * first, then has delta values and average speeds computed from the constant, and last samples the
 * reference clip if one can be used. For that step a temporary binding set lays out both clips
 * together, so that one index names the same binding in either clip's tables. The reference clip
 * is evaluated once, and its values are moved into the slots of the patched clip.
 */
#include "Runtime/Animation/AnimationClipSettings.h"

#include <algorithm>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBinding.h"
#include "Runtime/Animation/MuscleCurveTable.h"
#include "Runtime/Animation/Velkran/ClipMuscleConstant.h"
#include "Runtime/Animation/Velkran/RootMotion.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/PPtr.h"

namespace va = velkran::animation;

// Every return after the copy leaves the fields, delta values and speeds in place and just skips
// the reference pose.
void PatchMuscleClipWithInfo(AnimationClip* clip, const AnimationClipSettings& settings, bool isHumanClip,
                             va::ClipMuscleConstant* constant)
{
    if (constant == nullptr)
        return;
    constant->m_StartTime = settings.startTime;
    constant->m_StopTime = settings.stopTime;
    constant->m_OrientationOffsetY = settings.orientationOffsetY;
    constant->m_Level = settings.level;
    constant->m_CycleOffset = settings.cycleOffset;
    constant->m_LoopTime = settings.loopTime;
    constant->m_LoopBlend = settings.loopBlend;
    constant->m_LoopBlendOrientation = settings.loopBlendOrientation;
    constant->m_LoopBlendPositionY = settings.loopBlendPositionY;
    constant->m_LoopBlendPositionXZ = settings.loopBlendPositionXZ;
    constant->m_KeepOriginalOrientation = settings.keepOriginalOrientation;
    constant->m_KeepOriginalPositionY = settings.keepOriginalPositionY;
    constant->m_KeepOriginalPositionXZ = settings.keepOriginalPositionXZ;
    constant->m_HeightFromFeet = settings.heightFromFeet;
    constant->m_Mirror = settings.mirror;
    // Both calls receive the constant and not the settings, so the fields above have to be written
    // first.
    va::InitClipMuscleDeltaValues(*constant, isHumanClip);
    va::InitClipMuscleAverageSpeed(*constant, 20);

    if (!settings.hasReferencePose || settings.referenceClip == 0)
        return;
    AnimationClip* reference = PPtr<AnimationClip>(settings.referenceClip);
    if (reference == nullptr)
        return;
    // The set lays out the values of the clip that owns the constant; another clip's tables would
    // name other curves.
    if (clip == nullptr || clip->GetRuntimeAsset() != constant)
        return;
    const va::ClipMuscleConstant* referenceConstant = reference->GetRuntimeAsset();
    if (referenceConstant == nullptr)
        return;
    // The order matters: InitClipMuscleAdditivePose takes entry 0 as the patched clip and entry 1
    // as the reference.
    TavloEngine::Animation::AnimationSetBindings* bindings =
        TavloEngine::Animation::CreateAnimationSetBindings(std::vector<AnimationClip*>{clip, reference});
    if (bindings != nullptr)
        InitClipMuscleAdditivePose(*constant, *referenceConstant, *bindings, settings.referenceTime,
                                   clip->GetClipAllocator());
    // The pose holds copied floats, so the set is needed no longer than the call above.
    TavloEngine::Animation::DestroyAnimationSetBindings(bindings);
}

namespace
{
// Copies width values for every value of a section that both clips feed.
void CopySection(const va::SetTable<int16_t>& own, const va::SetTable<int16_t>& ref, int width, const float* source,
                 uint32_t sourceCount, std::vector<float>& pose)
{
    const size_t count = std::min(own.size(), ref.size());
    for (size_t i = 0; i < count; ++i)
    {
        // A negative index means that this clip has no value for the binding; the slot in pose
        // then keeps what it had.
        if (own[i] < 0 || ref[i] < 0)
            continue;
        // The whole run of width values must fit on both sides. With width 3 and a pose of 9
        // floats, index 6 fills slots 6 to 8, while index 7 would end at 10 and is skipped.
        if (size_t(own[i]) + width > pose.size() || uint32_t(ref[i]) + width > sourceCount)
            continue;
        std::copy_n(source + ref[i], width, pose.begin() + own[i]);
    }
}

// Reads past the end as -1, the same as unbound, so tables of different lengths can be walked with
// one counter.
int16_t At(const va::SetTable<int16_t>& table, size_t i)
{
    return i < table.size() ? table[i] : int16_t(-1);
}
} // namespace

void InitClipMuscleAdditivePose(va::ClipMuscleConstant& clip, const va::ClipMuscleConstant& reference,
                                const TavloEngine::Animation::AnimationSetBindings& bindings, float time,
                                velkran::memory::Allocator& allocator)
{
    const va::AnimationSet& set = *bindings.animationSet;
    if (set.m_ClipCount < 2)
        return;
    const va::ClipBindings& own = set.m_ClipArray[0].m_Bindings;
    const va::ClipBindings& ref = set.m_ClipArray[1].m_Bindings;

    va::ClipMemory* memory = va::CreateClipMemory(*reference.m_Clip);
    va::ClipOutput* output = va::CreateClipOutput(*reference.m_Clip);
    va::ClipInput input;
    input.m_Time = time;
    va::EvaluateClip(*reference.m_Clip, input, *memory, *output);
    // Points into output, which therefore has to live until the last copy below.
    const float* source = output->m_Values.data();
    const uint32_t sourceCount = uint32_t(output->m_Values.size());

    // One float per entry of the clip's delta array, so the two share slot numbers; slots nothing
    // writes stay 0.
    std::vector<float> pose(clip.m_ValueArrayDelta.size(), 0.0f);
    CopySection(own.m_PositionIndex, ref.m_PositionIndex, 3, source, sourceCount, pose);
    // A rotation counts only when both clips bind it the same way.
    const size_t rotations = std::max(
        {own.m_QuaternionIndex.size(), own.m_EulerIndex.size(), ref.m_QuaternionIndex.size(), ref.m_EulerIndex.size()});
    for (size_t i = 0; i < rotations; ++i)
    {
        const int16_t ownQ = At(own.m_QuaternionIndex, i), ownE = At(own.m_EulerIndex, i);
        const int16_t refQ = At(ref.m_QuaternionIndex, i), refE = At(ref.m_EulerIndex, i);
        // A clip that binds both forms at one index is ambiguous, and the rotation is left out.
        if ((ownQ >= 0 && ownE >= 0) || (refQ >= 0 && refE >= 0))
            continue;
        int16_t to = -1, from = -1;
        int width = 0;
        if (ownQ >= 0 && refQ >= 0)
            to = ownQ, from = refQ, width = 4;
        else if (ownE >= 0 && refE >= 0)
            to = ownE, from = refE, width = 3;
        // Width stays 0 when one clip uses a quaternion and the other Euler angles: four values
        // can't stand in for three, so nothing is copied.
        if (width != 0 && size_t(to) + width <= pose.size() && uint32_t(from) + width <= sourceCount)
            std::copy_n(source + from, width, pose.begin() + to);
    }
    CopySection(own.m_ScaleIndex, ref.m_ScaleIndex, 3, source, sourceCount, pose);
    CopySection(own.m_FloatIndex, ref.m_FloatIndex, 1, source, sourceCount, pose);
    // Muscle curves last: they win over a generic binding that wrote the same slot.
    for (int i = 0; i < va::kMuscleCurveCount; ++i)
    {
        // Entry i is the same muscle curve in both arrays, but each points into its own clip's
        // values: with to 12 and from 5, pose[12] takes source[5].
        const int32_t to = clip.m_IndexArray[i], from = reference.m_IndexArray[i];
        if (to >= 0 && from >= 0 && size_t(to) < pose.size() && uint32_t(from) < sourceCount)
            pose[size_t(to)] = source[from];
    }
    // A failed allocation is logged without returning, so the evaluation buffers are still
    // released below.
    if (!clip.m_ValueArrayReferencePose.Assign(allocator, pose))
        ErrorString("No memory for the clip's additive reference pose.");
    va::DestroyClipOutput(output);
    va::DestroyClipMemory(memory);
}

// Mirrors the field copy in PatchMuscleClipWithInfo; a setting added to one has to be added to the
// other to survive a round trip.
void CstToAnimationClipSettings(const va::ClipMuscleConstant* constant, AnimationClipSettings& settings)
{
    // Without a constant the caller's settings stay unchanged.
    if (constant == nullptr)
        return;
    settings.startTime = constant->m_StartTime;
    settings.stopTime = constant->m_StopTime;
    settings.orientationOffsetY = constant->m_OrientationOffsetY;
    settings.level = constant->m_Level;
    settings.cycleOffset = constant->m_CycleOffset;
    settings.loopTime = constant->m_LoopTime;
    settings.loopBlend = constant->m_LoopBlend;
    settings.loopBlendOrientation = constant->m_LoopBlendOrientation;
    settings.loopBlendPositionY = constant->m_LoopBlendPositionY;
    settings.loopBlendPositionXZ = constant->m_LoopBlendPositionXZ;
    settings.keepOriginalOrientation = constant->m_KeepOriginalOrientation;
    settings.keepOriginalPositionY = constant->m_KeepOriginalPositionY;
    settings.keepOriginalPositionXZ = constant->m_KeepOriginalPositionXZ;
    settings.heightFromFeet = constant->m_HeightFromFeet;
    settings.mirror = constant->m_Mirror;
}
