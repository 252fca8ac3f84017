/*
 * Plays one animation clip as a node of a playable graph. PrepareFrame moves the node's time and
 * remembers the previous one, PrepareAnimationEvents reports the interval between them, and
 * ProcessAnimation samples the clip at the resulting clip time. Allocation must come first: it
 * finds the clip's place in the animation set and gets the sampling buffers, without which the
 * node counts as unplayed. A sample is written as values plus a mask of what was written; root
 * motion, the human pose and the loop and additive corrections then build on it. The free
 * functions carry curve floats into the value slots.
 */
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"

#include "Runtime/Animation/Playables/PlayableAllocator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Animation/Director/PlayableController.h"
#include "Runtime/Animation/Velkran/AnimationSet.h"
#include "Runtime/Animation/Velkran/AvatarConstant.h"
#include "Runtime/Animation/Velkran/Clip.h"
#include "Runtime/Animation/Velkran/Human.h"
#include "Runtime/Animation/Velkran/HumanPose.h"
#include "Runtime/Animation/Velkran/RootMotion.h"
#include "Runtime/Animation/Velkran/Skeleton.h"
#include "Runtime/Animation/Velkran/SkeletonIK.h"
#include "Runtime/Animation/Velkran/SkeletonValues.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Objects/TransformSpatial.h"

namespace va = velkran::animation;

AnimationClipPlayable::AnimationClipPlayable(AnimationClip* clip, int clipIndex) : m_Clip(clip), m_ClipIndex(clipIndex)
{
    m_NodeKind = kClipNode;
    // A clip node has no inputs of its own.
    SetLocks(kLockInputs);
    // Calls the base by name, because this class's own SetDuration only logs a warning.
    Playable::SetDuration(clip != nullptr ? double(clip->GetLength()) : 0.0);
}

// Advances the node once per frame id, however many times it is called for that frame; a paused
// node or one driven by a state machine keeps its time.
void AnimationClipPlayable::PrepareFrame(const FrameData& frame, Playable*)
{
    if (m_DrivenByStateMachine || GetPlayState() == kPlayStatePaused || uint32_t(frame.m_FrameID) == m_LastFrame)
        return;
    const float step = float(frame.m_Time - frame.m_LastTime);
    // Kept before the time moves, so that events and root motion see the interval just played. The
    // base SetTime is used below because this class's own would set the previous time to the new
    // one and empty that interval.
    m_PreviousTime = GetTime();
    Playable::SetTime(double(float(GetTime()) + step * m_Speed));
    m_LastFrame = uint32_t(frame.m_FrameID);
    // Bit 0, which PrepareAnimationEvents reads as the entering frame, is clear in 128 and set in
    // the 1 stored below for the first step that advances.
    m_StateMachineMessage = 128;
    // Tested before the step from 0 to 1 below, so that phase 1 lasts until the next frame; in the
    // other order one call would take a node from 0 straight to 2.
    if (m_EventPhase == 1)
        m_EventPhase = 2;
    // A NaN step counts as one that advances.
    if (m_EventPhase == 0 && step != 0.0f)
    {
        m_StateMachineMessage = 1;
        m_EventPhase = 1;
    }
}

// Adds one record for this node's clip, covering the time from the previous to the current one.
// Phase 0, before a step has advanced the node, adds nothing; nor does a weight of zero, except on
// the entering frame.
void AnimationClipPlayable::PrepareAnimationEvents(float weight, std::vector<AnimationClipEventInfo>& infos)
{
    const bool entered = (m_StateMachineMessage & 1u) != 0;
    if (!m_DrivenByStateMachine && m_EventPhase != 0 && m_Clip != nullptr && !m_Clip->GetEvents().empty() &&
        (weight > 0.0f || entered))
    {
        AnimationClipEventInfo info;
        info.clip = m_Clip;
        info.time = float(GetTime());
        info.previousTime = float(m_PreviousTime);
        info.speed = m_Speed;
        // Widens the first interval by a millionth of a second against the direction of play, so
        // that an event exactly at the start lies inside it: from 0 at speed 1 it begins at -1e-6,
        // and at speed -1 at 1e-6.
        if (entered)
            info.previousTime -= std::signbit(info.speed) ? -1e-6f : 1e-6f;
        info.stateInfo = m_StateInfo;
        info.clipInfo.m_ClipInstanceID = m_Clip->GetInstanceID();
        info.clipInfo.m_Weight = weight;
        infos.push_back(info);
    }
    AnimationPlayable::PrepareAnimationEvents(weight, infos);
}

// The duration follows the clip through the constructor and SetClip; a value from outside is
// dropped with a warning.
void AnimationClipPlayable::SetDuration(double)
{
    DebugStringToFile("Cannot set duration on AnimationClipPlayable, the duration is inherited from its AnimationClip",
                      0, "", 0, kLogModeScriptingWarning);
}

void AnimationClipPlayable::SetTime(double time)
{
    // Rounded to float because the time is advanced and sampled as float. Setting the previous
    // time as well makes this a jump, with an empty interval between the two times.
    const double stored = double(float(time));
    m_PreviousTime = stored;
    Playable::SetTime(stored);
}

int AnimationClipPlayable::FindClipIndex(const AnimationPlayableEvaluationConstant& constant) const
{
    const va::AnimationSet* set = constant.m_AnimationSet;
    if (set == nullptr || m_Clip == nullptr)
        return -1;
    const std::span<const va::AnimationSet::Clip> clips = set->Clips();
    // The stored index is only a hint, good while the set holds this very clip there; otherwise
    // the clips are searched by address. A result of -1 makes the value writers return without
    // writing.
    if (m_ClipIndex >= 0 && size_t(m_ClipIndex) < clips.size() && clips[size_t(m_ClipIndex)].m_Clip == m_Clip)
        return m_ClipIndex;
    for (size_t i = 0; i < clips.size(); ++i)
    {
        if (clips[i].m_Clip == m_Clip)
            return int(i);
    }
    return -1;
}

AnimationClipPlayable::~AnimationClipPlayable()
{
    DeallocateClipMemory();
}

// Leaves all four pointers null, since ProcessAnimation and EvaluateMotion take a non-null pointer
// as memory they may sample into.
void AnimationClipPlayable::DeallocateClipMemory()
{
    va::DestroyClipMemory(m_ClipMemory);
    va::DestroyClipOutput(m_ClipOutput);
    va::DestroyClipMemory(m_PreviousClipMemory);
    va::DestroyClipOutput(m_PreviousClipOutput);
    m_ClipMemory = nullptr;
    m_ClipOutput = nullptr;
    m_PreviousClipMemory = nullptr;
    m_PreviousClipOutput = nullptr;
}

// Ends in one of three states: no buffers, the pair for the current time, or that pair and the one
// for the previous time. A refusal of any buffer drops them all, which is why ProcessAnimation
// needs to test only m_ClipMemory and EvaluateMotion only m_PreviousClipMemory.
void AnimationClipPlayable::AllocateClipMemory()
{
    DeallocateClipMemory();
    const va::ClipMuscleConstant* muscle = m_Clip != nullptr ? m_Clip->GetRuntimeAsset() : nullptr;
    if (muscle == nullptr)
        return;
    velkran::memory::Allocator& allocator = MemoryAllocator();
    const va::Clip& clip = *muscle->m_Clip;
    const int32_t curves = int32_t(clip.GetTotalCurveCount());
    m_ClipMemory = va::CreateClipMemory(clip, curves, allocator);
    m_ClipOutput = va::CreateClipOutput(clip.GetTotalCurveCount(), allocator);
    // Root motion samples the previous time as well: its memory is had now, not in the evaluation.
    bool refused = m_ClipMemory == nullptr || m_ClipOutput == nullptr;
    if (!refused && (va::HasMotionCurves(*muscle) || va::HasRootCurves(*muscle)))
    {
        m_PreviousClipMemory = va::CreateClipMemory(clip, curves, allocator);
        m_PreviousClipOutput = va::CreateClipOutput(clip.GetTotalCurveCount(), allocator);
        refused = m_PreviousClipMemory == nullptr || m_PreviousClipOutput == nullptr;
    }
    if (refused)
    {
        // Nothing kept: the node samples nothing until it has memory.
        DeallocateClipMemory();
        ReportMemoryRefused();
    }
}

size_t AnimationClipPlayable::SamplingMemoryFootprint(const AnimationClip* clip)
{
    const va::ClipMuscleConstant* muscle = clip != nullptr ? clip->GetRuntimeAsset() : nullptr;
    if (muscle == nullptr)
        return 0;
    const va::Clip& curves = *muscle->m_Clip;
    // Sums the parts of one memory and output pair, then doubles them under the condition by which
    // AllocateClipMemory makes a second pair; the two functions must change together. The output
    // of a clip with 10 curves, for instance, counts 10 * 4 = 40 bytes of floats before Footprint.
    const size_t one = PlayableAllocator::Footprint(sizeof(va::ClipMemory), alignof(va::ClipMemory)) +
                       PlayableAllocator::Footprint(
                           sizeof(float) * va::StreamedClipMemory::kRows * curves.m_StreamedClip.curveCount, 4) +
                       PlayableAllocator::Footprint(sizeof(va::ClipOutput), alignof(va::ClipOutput)) +
                       PlayableAllocator::Footprint(sizeof(float) * curves.GetTotalCurveCount(), 4);
    return va::HasMotionCurves(*muscle) || va::HasRootCurves(*muscle) ? 2 * one : one;
}

void AnimationClipPlayable::AnimationPlayableAllocateRecursive(const AnimationPlayableEvaluationConstant& constant)
{
    // A node a script made learns here where the Animator's layout keeps its clip.
    m_ClipIndex = FindClipIndex(constant);
    AllocateClipMemory();
    if (m_ClipMemory != nullptr)
        AnimationPlayable::AnimationPlayableAllocateRecursive(constant);
}

void AnimationClipPlayable::SetClip(AnimationClip* clip, int clipIndex)
{
    if (clip == m_Clip && clipIndex == m_ClipIndex)
        return;
    m_Clip = clip;
    m_ClipIndex = clipIndex;
    Playable::SetDuration(clip != nullptr ? double(clip->GetLength()) : 0.0);
    // The buffers were sized by the old clip's curve counts, so a new clip needs its own. The
    // node's time is not touched here.
    AllocateClipMemory();
}

void AnimationClipPlayable::GetAnimationClips(std::vector<AnimationClip*>& clips) const
{
    if (m_Clip != nullptr)
        clips.push_back(m_Clip);
}

float AnimationClipPlayable::GetClipTime() const
{
    const va::ClipMuscleConstant* muscle = m_Clip != nullptr ? m_Clip->GetRuntimeAsset() : nullptr;
    const float time = float(GetTime());
    return muscle != nullptr ? ClipTimeAt(*muscle, time, m_CycleOffset) : time;
}

float ClipTimeAt(const va::ClipMuscleConstant& muscle, float time, float cycleOffset)
{
    const float start = muscle.m_StartTime;
    const float duration = muscle.m_StopTime - start;
    // Written as a negation so that a NaN duration is caught along with zero and negative ones,
    // before fmod divides by it.
    if (!(duration > 0.0f))
        return start;
    if (muscle.m_LoopTime)
    {
        // The state's cycle offset and the clip's own start a looping clip that share of it on.
        const float cycle = muscle.m_CycleOffset + cycleOffset;
        // With start 1 and stop 3, time 5 leaves 1 of the 2 seconds and gives 2; a cycle offset of
        // 0.25 adds half a second and gives 2.5. Time 4 wraps to 0 and gives the start, not the
        // stop.
        float wrapped = std::fmod(cycle != 0.0f ? time + cycle * duration : time, duration);
        // fmod keeps the sign of the time, so in a clip two seconds long -0.5 stays -0.5 and is
        // lifted to 1.5 here.
        if (wrapped < 0.0f)
            wrapped += duration;
        return start + wrapped;
    }
    // Outside a loop the time is held at the ends: time 5 in a clip from 1 to 3 gives 3. A NaN
    // time gives the start, because fmax returns its other argument.
    return start + std::fmin(std::fmax(time, 0.0f), duration);
}

void AnimationClipPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant,
                                             AnimationNodeState& output)
{
    if (m_ApplyFootIK && output.m_ApplyFootIK != nullptr)
        *output.m_ApplyFootIK = true;
    // Without defaults what the clip does not animate keeps the layer's last pose, and counts as
    // written.
    if (!m_WriteDefaults && constant.m_BaseValues != nullptr)
        WriteBaseValues(*constant.m_BaseValues, output);
    const va::ClipMuscleConstant* muscle = m_Clip != nullptr ? m_Clip->GetRuntimeAsset() : nullptr;
    // Comes after the base values went in; ClearUnplayed relies on that when it leaves the mask
    // alone.
    if (muscle == nullptr || m_ClipMemory == nullptr || constant.m_AnimationSet == nullptr)
    {
        // Nothing to play: whatever the state held from an earlier evaluation is not this node's.
        ClearUnplayed(constant, output);
        return;
    }
    // A clip of dense curves only, whose values are all that is asked of it, blends its two frames
    // straight into the values; root motion and human poses read the clip's whole output.
    const va::Clip& curves = *muscle->m_Clip;
    const bool motion = constant.m_GenericRootMotion && output.m_MotionOutput != nullptr;
    const bool valuesOnly = !motion && !(constant.m_IsHuman && output.m_HumanPose != nullptr);
    // The dense curve count must equal the whole output's, so that a curve number in the clip's
    // record means the same column in a dense row as in the full output.
    const bool denseOnly = m_ClipMemory->m_StreamedClipCache.curveCount == 0 &&
                           m_ClipMemory->m_ConstantClipValueCount <= 0 &&
                           size_t(curves.m_DenseClip.m_CurveCount) == m_ClipOutput->m_Values.size();
    const float clipTime = GetClipTime();
    // ValuesFromDenseRows returns false before it has written anything, so the full evaluation can
    // take over. On the quick path m_ClipOutput keeps an older sample, which doesn't matter
    // because valuesOnly rules out motion and pose, its other readers.
    if (!(valuesOnly && denseOnly &&
          ValuesFromDenseRows(*constant.m_AnimationSet, m_ClipIndex, curves.m_DenseClip, clipTime, output)))
    {
        va::EvaluateClip(curves, va::ClipInput{clipTime}, *m_ClipMemory, *m_ClipOutput);
        ValuesFromClip(*constant.m_AnimationSet, m_ClipIndex, m_ClipOutput->m_Values.data(),
                       uint32_t(m_ClipOutput->m_Values.size()), output);
        // Motion comes before the pose: for an additive layer EvaluatePose clears the motion
        // output, and the other order would fill it again.
        if (motion)
            EvaluateMotion(*muscle, constant, *output.m_MotionOutput);
        if (constant.m_IsHuman && output.m_HumanPose != nullptr)
            EvaluatePose(*muscle, constant, output);
    }
    const bool loopBlend = muscle->m_LoopTime && muscle->m_LoopBlend;
    // Taken once the clip's values are in, because the start, stop and reference arrays begin as
    // copies of them, and before AdjustRootMotionBone, which corrects start and stop along with
    // the values.
    const bool deltas = (loopBlend || constant.m_Additive) && MakeClipDeltas(*muscle, constant, output);
    if (motion)
    {
        if (!constant.m_IsHuman)
            AdjustRootMotionBone(constant, loopBlend && deltas, output);
        // Read before ApplyClipDeltas, so that an animated weight is the sampled one and not a
        // difference from the reference, and stored after AdjustRootMotionBone, which may clear
        // the motion output.
        output.m_MotionOutput->m_GravityWeight = GravityWeight(*muscle, constant, output);
    }
    if (deltas)
        ApplyClipDeltas(*muscle, constant, clipTime, loopBlend, output);
}

// The weight comes from the first source that applies: an animated curve that the mask marks as
// written; then, for a human or an avatar with a root motion bone, 1 or 0 by m_LoopBlendPositionY;
// and 1 for anything else.
float AnimationClipPlayable::GravityWeight(const va::ClipMuscleConstant& muscle,
                                           const AnimationPlayableEvaluationConstant& constant,
                                           const AnimationNodeState& output)
{
    const int32_t curve = constant.m_AnimationSet != nullptr ? constant.m_AnimationSet->m_GravityWeightIndex : -1;
    if (curve >= 0 && size_t(curve) < output.m_Mask->m_FloatValues.size() &&
        size_t(curve) < output.m_Values->m_FloatValues.size() && output.m_Mask->m_FloatValues[size_t(curve)] != 0)
        return output.m_Values->m_FloatValues[size_t(curve)];
    const bool bone = constant.m_AvatarConstant != nullptr && constant.m_AvatarConstant->m_RootMotionBoneIndex != -1;
    if (constant.m_IsHuman || bone)
        return muscle.m_LoopBlendPositionY ? 1.0f : 0.0f;
    return 1.0f;
}

void AnimationClipPlayable::AdjustRootMotionBone(const AnimationPlayableEvaluationConstant& constant, bool loopBlend,
                                                 AnimationNodeState& output)
{
    const va::AvatarConstant* avatar = constant.m_AvatarConstant;
    if (avatar == nullptr || avatar->m_RootMotionBoneIndex == -1)
        return;
    if (constant.m_Additive)
    {
        va::MotionOutputClear(*output.m_MotionOutput);
        return;
    }
    ComputeRootMotion(*avatar, constant.m_SkeletonMap, constant.m_SkeletonMapCount, *output.m_MotionOutput,
                      *output.m_Values, m_DeltaStart, m_DeltaStop, m_RootMotionLocal, m_RootMotionGlobal, loopBlend);
}

// Takes the clip's motion out of the root motion bone, so that the same movement isn't in both.
// The bone's global place is recorded first, then the root is moved by the motion and the bone is
// expressed again under the moved chain. With a root at rest and no rotation, a bone directly
// under it at x 5, y 1 and a motion of x 5 leave the bone at x 0, y 1.
void AdjustPoseForMotion(const va::AvatarConstant& avatar, const va::SkeletonTQSMap* map, uint32_t mapCount,
                         const va::xform& motionX, velkran::ValueArray& values, velkran::skeleton::SkeletonPoseX& local,
                         velkran::skeleton::SkeletonPoseX& global)
{
    namespace vs = velkran::skeleton;
    const vs::Skeleton& skeleton = avatar.m_RootMotionSkeleton;
    const uint32_t count = skeleton.Count();
    const int32_t* indices = avatar.m_RootMotionSkeletonIndexArray.data();
    // The map must have an entry for each avatar node and the index array one for each node of
    // this skeleton; if not, the values stay as sampled.
    if (count == 0 || map == nullptr || mapCount != avatar.m_AvatarSkeleton.Count() ||
        avatar.m_RootMotionSkeletonIndexArray.size() != count)
        return;
    if (local.m_X.size() != count)
        local.m_X.assign(count, va::xform());
    if (global.m_X.size() != count)
        global.m_X.assign(count, va::xform());
    // The bone is the skeleton's last node; the chain above it, without the root, from the values.
    const int bone = int(count) - 1;
    va::SkeletonPoseFromValueRecursive(skeleton, avatar.m_AvatarSkeletonPose, values, map, indices, local, bone, 0);
    vs::SkeletonPoseComputeGlobal(skeleton, local, global);
    // The root moved by the motion, and the nodes above the bone with it.
    local.m_X[0] = motionX;
    // Stops at the bone's parent, so that global still holds the bone's place from before the root
    // moved, which the next step needs.
    if (avatar.m_RootMotionBoneIndex > 0 && bone >= 1)
        vs::SkeletonPoseComputeGlobal(skeleton, local, global, bone - 1, 0);
    // The bone under the moved chain, where it stood.
    vs::SkeletonPoseComputeLocal(skeleton, global, local, bone, bone);
    // Keeps the motion from going back into the values with the pose, and leaves the shared
    // scratch pose with its root at rest for the next call.
    local.m_X[0] = va::xform();
    va::ValueFromSkeletonPoseRecursive(skeleton, local, map, indices, values, bone, 0);
}

void ComputeRootMotion(const va::AvatarConstant& avatar, const va::SkeletonTQSMap* map, uint32_t mapCount,
                       const va::MotionOutput& motion, velkran::ValueArray& values, velkran::ValueArray& start,
                       velkran::ValueArray& stop, velkran::skeleton::SkeletonPoseX& local,
                       velkran::skeleton::SkeletonPoseX& global, bool loopBlend)
{
    // Start and stop each lose their own motion, so that the loop correction made from them
    // compares poses without travel. The calls can share the scratch poses because each one has
    // finished with them when it returns.
    if (loopBlend)
    {
        AdjustPoseForMotion(avatar, map, mapCount, motion.m_MotionStartX, start, local, global);
        AdjustPoseForMotion(avatar, map, mapCount, motion.m_MotionStopX, stop, local, global);
    }
    AdjustPoseForMotion(avatar, map, mapCount, motion.m_MotionX, values, local, global);
}

void AnimationClipPlayable::EvaluatePose(const va::ClipMuscleConstant& muscle,
                                         const AnimationPlayableEvaluationConstant& constant,
                                         AnimationNodeState& output) const
{
    velkran::human::HumanPose& pose = *output.m_HumanPose;
    const float length = muscle.m_StopTime - muscle.m_StartTime;
    va::ClipMuscleInput input;
    // Time in clip lengths, not wrapped: 3 seconds into a clip of 2 is 1.5. The cycle offset
    // travels separately in the input.
    input.m_Time = length != 0.0f ? float(GetTime()) / length : 0.0f;
    input.m_Speed = m_Speed;
    input.m_Mirror = m_Mirror;
    input.m_CycleOffset = m_CycleOffset;
    va::EvaluateHumanPose(muscle, input, m_ClipOutput->m_Values.data(), uint32_t(m_ClipOutput->m_Values.size()), pose);
    if (constant.m_Additive)
    {
        // The pose as a difference from the clip's reference pose (its stored one, else its start),
        // mirrored as the clip is. The pose's root is the clip's own root, as the reference's is.
        velkran::human::HumanPose reference;
        if (!muscle.m_ValueArrayReferencePose.empty())
            va::GetHumanPose(muscle, muscle.m_ValueArrayReferencePose.data(),
                             uint32_t(muscle.m_ValueArrayReferencePose.size()), reference);
        else
            va::GetHumanPose(muscle, muscle.m_ValueArrayDelta.data(), uint32_t(muscle.m_ValueArrayDelta.size()),
                             reference);
        if (muscle.m_Mirror)
            velkran::human::HumanPoseMirror(reference);
        velkran::human::HumanPoseSub(pose, pose, reference);
        // An additive layer places no goal and carries no motion.
        for (velkran::human::HumanGoal& goal : pose.m_GoalArray)
            goal.m_X = math::trsX();
        if (output.m_MotionOutput != nullptr)
            va::MotionOutputClear(*output.m_MotionOutput);
    }
    // A clip is the whole of its layer: its pose is the layer's base pose too.
    if (output.m_HumanPoseBase != nullptr)
        *output.m_HumanPoseBase = pose;
}

bool AnimationClipPlayable::MakeClipDeltas(const va::ClipMuscleConstant& muscle,
                                           const AnimationPlayableEvaluationConstant& constant,
                                           const AnimationNodeState& output)
{
    const va::AnimationSet& set = *constant.m_AnimationSet;
    // The record is looked up by m_ClipIndex, so a clip the set doesn't hold gets no deltas and no
    // loop or additive correction.
    if (m_ClipIndex < 0 || uint32_t(m_ClipIndex) >= set.m_ClipCount)
        return false;
    // What the clip does not animate but the node wrote (base values) starts equal in all three,
    // so that it is neither moved by the loop pose nor made a difference.
    const velkran::ValueArray& values = *output.m_Values;
    m_DeltaStart = values;
    m_DeltaStop = values;
    m_DeltaReference = values;
    DeltasFromClip(muscle, set.m_ClipArray[size_t(m_ClipIndex)], *output.m_Mask, m_DeltaStart, m_DeltaStop,
                   m_DeltaReference);
    return true;
}

void AnimationClipPlayable::ApplyClipDeltas(const va::ClipMuscleConstant& muscle,
                                            const AnimationPlayableEvaluationConstant& constant, float clipTime,
                                            bool loopBlend, AnimationNodeState& output)
{
    velkran::ValueArray& values = *output.m_Values;
    const velkran::ValueArrayMask& mask = *output.m_Mask;
    if (constant.m_Additive)
        velkran::ValueArraySub(m_DeltaReference, values, mask);
    if (loopBlend)
    {
        // How far through its loop the clip is sampled: 1 at its stop, where the loop pose is the
        // whole step from stop to start.
        const float duration = muscle.m_StopTime - muscle.m_StartTime;
        // For a clip from 1 to 3 sampled at 2 the phase is 0.5, half the step from stop to start.
        // A clip without length gets phase 0 instead of a division by zero.
        const float phase = duration > 0.0f ? (clipTime - muscle.m_StartTime) / duration : 0.0f;
        velkran::ValueArrayLoop(m_DeltaStart, m_DeltaStop, values, phase, mask);
    }
}

void AnimationClipPlayable::ClearUnplayed(const AnimationPlayableEvaluationConstant& constant,
                                          AnimationNodeState& output) const
{
    // Without defaults the base values stand written; with them nothing is.
    if (m_WriteDefaults || constant.m_BaseValues == nullptr)
    {
        // Clearing the mask is enough: the values stay in place but no longer count as written.
        velkran::ValueArrayMask& mask = *output.m_Mask;
        for (velkran::ValueSection<uint8_t>* section : {&mask.m_PositionValues, &mask.m_QuaternionValues,
                                                        &mask.m_ScaleValues, &mask.m_FloatValues, &mask.m_IntValues})
            std::fill(section->begin(), section->end(), uint8_t(0));
    }
    if ((constant.m_GenericRootMotion || constant.m_IsHuman) && output.m_MotionOutput != nullptr)
        va::MotionOutputClear(*output.m_MotionOutput);
    if (!constant.m_IsHuman)
        return;
    if (output.m_HumanPose != nullptr)
        *output.m_HumanPose = velkran::human::HumanPose();
    if (output.m_HumanPoseBase != nullptr)
        *output.m_HumanPoseBase = velkran::human::HumanPose();
}

void AnimationClipPlayable::EvaluateMotion(const va::ClipMuscleConstant& muscle,
                                           const AnimationPlayableEvaluationConstant& constant,
                                           va::MotionOutput& motion)
{
    // Cleared first, so that the early returns below leave no motion from an earlier frame. The
    // sample for the current time must already be in m_ClipOutput, which ProcessAnimation sees to
    // by evaluating the clip before it calls this.
    va::MotionOutputClear(motion);
    if (!va::HasMotionCurves(muscle) && !va::HasRootCurves(muscle))
        return;
    if (m_PreviousClipMemory == nullptr)
        return;
    const float length = muscle.m_StopTime - muscle.m_StartTime;
    va::ClipMuscleInput input;
    input.m_Time = length != 0.0f ? float(GetTime()) / length : 0.0f;
    input.m_PreviousTime = length != 0.0f ? float(m_PreviousTime) / length : 0.0f;
    input.m_Speed = m_Speed;
    input.m_Mirror = m_Mirror;
    input.m_CycleOffset = m_CycleOffset;
    // A graph that places the absolute motion (an offset node) wants it over every loop played.
    input.m_ApplyMotionCycles = constant.m_ApplyMotionX;
    float normalized = 0.0f, loops = 0.0f;
    const float previousTime = va::ComputeClipTime(input.m_PreviousTime, muscle.m_StartTime, muscle.m_StopTime,
                                                   muscle.m_CycleOffset + m_CycleOffset, muscle.m_LoopTime, 1.0f,
                                                   normalized, loops, input.m_Time < 0.0f);
    // Samples into the second pair of buffers, so that m_ClipOutput keeps the current sample; root
    // motion needs both at the same time.
    va::EvaluateClip(*muscle.m_Clip, va::ClipInput{previousTime}, *m_PreviousClipMemory, *m_PreviousClipOutput);
    const uint32_t count = uint32_t(std::min(m_ClipOutput->m_Values.size(), m_PreviousClipOutput->m_Values.size()));
    va::EvaluateRootMotion(muscle, input, m_PreviousClipOutput->m_Values.data(), m_ClipOutput->m_Values.data(), count,
                           motion, constant.m_IsHuman);
    // Without linear velocity blending the velocities become the distance and turn of this step: 3
    // units a second over 0.02 seconds becomes 0.06.
    if (!constant.m_LinearVelocityBlending)
    {
        motion.m_Velocity *= motion.m_DeltaTime;
        motion.m_AngularVelocity *= motion.m_DeltaTime;
    }
    if (constant.m_TargetIndex == -1)
        return;
    // The target: the motion transform at the target time (its loops counted), relative to the
    // current one.
    const float targetTime = va::ComputeClipTime(constant.m_TargetTime, muscle.m_StartTime, muscle.m_StopTime,
                                                 muscle.m_CycleOffset + m_CycleOffset, muscle.m_LoopTime, 1.0f,
                                                 normalized, loops, input.m_Time < 0.0f);
    // The previous sample has been used by now, so its buffers serve again for the target time;
    // this can't move above the first EvaluateRootMotion.
    va::EvaluateClip(*muscle.m_Clip, va::ClipInput{targetTime}, *m_PreviousClipMemory, *m_PreviousClipOutput);
    va::ClipMuscleInput at = input;
    at.m_ApplyMotionCycles = true;
    // Equal current and previous times, with the same values passed twice below, ask for the place
    // at that time without a step.
    at.m_Time = at.m_PreviousTime = constant.m_TargetTime;
    va::MotionOutput target;
    const float* values = m_PreviousClipOutput->m_Values.data();
    va::EvaluateRootMotion(muscle, at, values, values, count, target, constant.m_IsHuman);
    // A human body part's target: its place in the pose at the target time, behind that motion.
    if (constant.m_IsHuman && constant.m_TargetIndex >= 1 && constant.m_TargetIndex <= 5)
    {
        velkran::human::HumanPose pose;
        va::EvaluateHumanPose(muscle, at, values, count, pose, &target.m_RootX);
        // Target 1 is the pose's root and targets 2-5 are goals 0-3, so target 4 reads
        // m_GoalArray[2].
        const math::trsX& part =
            constant.m_TargetIndex == 1 ? pose.m_RootX : pose.m_GoalArray[constant.m_TargetIndex - 2].m_X;
        target.m_MotionX = va::Compose(target.m_MotionX, velkran::skeleton::ToXform(part));
    }
    const va::xform& now = motion.m_MotionX;
    Vector3f inverseScale;
    for (int axis = 0; axis < 3; ++axis)
        inverseScale[axis] = std::fabs(now.s[axis]) < 1e-9f ? 1.0f : 1.0f / now.s[axis];
    const Quaternionf inverse = Conjugate(now.q);
    // Undoes the current motion's translation, then its rotation, then its scale: from x 2 with
    // scale 2 and no rotation, a target at x 6 lies at (6 - 2) / 2 = 2. The conjugate is the
    // inverse only for a unit quaternion.
    motion.m_TargetX.t = Scale(RotateVectorByQuat(inverse, target.m_MotionX.t - now.t), inverseScale);
    motion.m_TargetX.q = inverse * target.m_MotionX.q;
    motion.m_TargetX.s = Scale(inverseScale, target.m_MotionX.s);
}

// Gathers for each written slot the clip's value at its start, at its stop and in its reference
// pose. Slots without a mark or without curves keep what the caller put in, and MakeClipDeltas
// relies on this by filling the arrays with the sampled values first.
void DeltasFromClip(const va::ClipMuscleConstant& clip, const va::AnimationSet::Clip& record,
                    const velkran::ValueArrayMask& mask, velkran::ValueArray& start, velkran::ValueArray& stop,
                    velkran::ValueArray& reference)
{
    const auto& deltas = clip.m_ValueArrayDelta;
    const auto& pose = clip.m_ValueArrayReferencePose;
    const bool hasPose = !pose.empty();
    const size_t curves = deltas.size();
    // The three values of count curves from first, or false when they are not all there.
    const auto read = [&](int first, int count, float* s, float* e, float* r)
    {
        // All count curves must exist before anything is copied, so a value is taken whole or not
        // at all; a negative index means the slot has no curve.
        if (first < 0 || size_t(first) + size_t(count) > curves ||
            (hasPose && size_t(first) + size_t(count) > pose.size()))
            return false;
        for (int k = 0; k < count; ++k)
        {
            s[k] = deltas[size_t(first + k)].m_Start;
            e[k] = deltas[size_t(first + k)].m_Stop;
            // Without a stored reference pose the clip's start serves as the reference.
            r[k] = hasPose ? pose[size_t(first + k)] : s[k];
        }
        return true;
    };
    const auto marked = [](const velkran::ValueSection<uint8_t>& m, size_t i) { return i < m.size() && m[i] != 0; };
    const auto vectors = [&](const va::SetTable<int16_t>& index, const velkran::ValueSection<uint8_t>& m,
                             velkran::ValueSection<Vector3f> velkran::ValueArray::*section)
    {
        const size_t n =
            std::min({index.size(), (start.*section).size(), (stop.*section).size(), (reference.*section).size()});
        for (size_t i = 0; i < n; ++i)
        {
            float s[3], e[3], r[3];
            if (marked(m, i) && read(index[i], 3, s, e, r))
            {
                (start.*section)[i] = Vector3f(s[0], s[1], s[2]);
                (stop.*section)[i] = Vector3f(e[0], e[1], e[2]);
                (reference.*section)[i] = Vector3f(r[0], r[1], r[2]);
            }
        }
    };
    vectors(record.m_Bindings.m_PositionIndex, mask.m_PositionValues, &velkran::ValueArray::m_PositionValues);
    vectors(record.m_Bindings.m_ScaleIndex, mask.m_ScaleValues, &velkran::ValueArray::m_ScaleValues);
    const size_t rotations = std::min(
        {start.m_QuaternionValues.size(), stop.m_QuaternionValues.size(), reference.m_QuaternionValues.size()});
    for (size_t i = 0; i < rotations; ++i)
    {
        if (!marked(mask.m_QuaternionValues, i))
            continue;
        float s[4], e[4], r[4];
        // A quaternion curve excludes the Euler one: Euler curves are read only where the
        // quaternion index is negative, not where reading the quaternion failed.
        const int q = i < record.m_Bindings.m_QuaternionIndex.size() ? record.m_Bindings.m_QuaternionIndex[i] : -1;
        const int euler = i < record.m_Bindings.m_EulerIndex.size() ? record.m_Bindings.m_EulerIndex[i] : -1;
        if (q >= 0 && read(q, 4, s, e, r))
        {
            start.m_QuaternionValues[i] = Quaternionf(s[0], s[1], s[2], s[3]);
            stop.m_QuaternionValues[i] = Quaternionf(e[0], e[1], e[2], e[3]);
            reference.m_QuaternionValues[i] = Quaternionf(r[0], r[1], r[2], r[3]);
        }
        else if (q < 0 && euler >= 0 && read(euler, 3, s, e, r))
        {
            const math::RotationOrder order = math::RotationOrder(
                i < record.m_Bindings.m_RotationOrder.size() ? record.m_Bindings.m_RotationOrder[i] : 0);
            start.m_QuaternionValues[i] =
                TransformMath::EulerToQuaternionUnnormalized(Vector3f(s[0], s[1], s[2]), order);
            stop.m_QuaternionValues[i] =
                TransformMath::EulerToQuaternionUnnormalized(Vector3f(e[0], e[1], e[2]), order);
            reference.m_QuaternionValues[i] =
                TransformMath::EulerToQuaternionUnnormalized(Vector3f(r[0], r[1], r[2]), order);
        }
    }
    const size_t floats = std::min({record.m_Bindings.m_FloatIndex.size(), start.m_FloatValues.size(),
                                    stop.m_FloatValues.size(), reference.m_FloatValues.size()});
    for (size_t i = 0; i < floats; ++i)
    {
        float s, e, r;
        if (marked(mask.m_FloatValues, i) && read(record.m_Bindings.m_FloatIndex[i], 1, &s, &e, &r))
        {
            start.m_FloatValues[i] = s;
            stop.m_FloatValues[i] = e;
            reference.m_FloatValues[i] = r;
        }
    }
}

void WriteBaseValues(const velkran::ValueArray& base, AnimationNodeState& output)
{
    velkran::ValueArray& values = *output.m_Values;
    velkran::ValueArrayMask& mask = *output.m_Mask;
    const auto copy = [](auto& to, const auto& from, velkran::ValueSection<uint8_t>& written)
    {
        // Only slots present in the target, the source and the mask are copied and marked; those
        // beyond the shortest stay as they were.
        const size_t n = std::min({to.size(), from.size(), written.size()});
        // A layer's kept values may be its own base: they are there already.
        if (&to != &from)
            std::copy(from.begin(), from.begin() + std::ptrdiff_t(n), to.begin());
        std::fill(written.begin(), written.begin() + std::ptrdiff_t(n), uint8_t(1));
    };
    copy(values.m_PositionValues, base.m_PositionValues, mask.m_PositionValues);
    copy(values.m_QuaternionValues, base.m_QuaternionValues, mask.m_QuaternionValues);
    copy(values.m_ScaleValues, base.m_ScaleValues, mask.m_ScaleValues);
    copy(values.m_FloatValues, base.m_FloatValues, mask.m_FloatValues);
    copy(values.m_IntValues, base.m_IntValues, mask.m_IntValues);
}

namespace
{
// Writes value slot i from the count curves starting at index[i], where the curves are there. The
// sections are read through plain pointers: the mask's bytes would otherwise make every store
// reload them.
template<class Write>
void FromCurves(const va::SetTable<int16_t>& index, size_t slots, velkran::ValueSection<uint8_t>& mask,
                const float* curves, uint32_t curveCount, int count, Write write)
{
    const size_t n = std::min({index.size(), slots, mask.size()});
    const int16_t* const from = index.data();
    uint8_t* const written = mask.data();
    const int last = int(curveCount) - count; // the last curve a value of count curves may start at
    for (size_t i = 0; i < n; ++i)
    {
        const int curve = from[i];
        // With 10 curves and count 3, last is 7, for curves 7, 8 and 9. With fewer curves than
        // count, last is negative and each slot is skipped, keeping its value and its mark.
        if (curve < 0 || curve > last)
            continue;
        write(i, curves + curve);
        written[i] = 1;
    }
}
// The same through the record's runs: one bounds check and one fill per run (a value of a section
// is its count floats, in curve order); fill(to, curve, floats) writes floats values from curve on.
template<class T, class Fill>
void FromRuns(const va::SetTable<va::CurveRun>& runs, velkran::ValueSection<T>& slots,
              velkran::ValueSection<uint8_t>& mask, uint32_t curveCount, Fill fill)
{
    constexpr int count = int(sizeof(T) / sizeof(float));
    // The runs are written through a float pointer, which needs T to be nothing but count packed
    // floats.
    static_assert(sizeof(T) == count * sizeof(float) && std::is_trivially_copyable_v<T>);
    const size_t n = std::min(slots.size(), mask.size());
    uint8_t* const written = mask.data();
    for (const va::CurveRun& run : runs)
    {
        if (run.m_Curve < 0 || run.m_Value >= n)
            continue;
        // Counts the whole values that fit from the run's first curve to the end: with 20 curves,
        // a run from curve 12 has room for 8 / 3 = 2 vectors, so a length of 4 is cut to 2.
        const size_t room =
            run.m_Curve + count <= int64_t(curveCount) ? (size_t(curveCount) - size_t(run.m_Curve)) / size_t(count) : 0;
        const size_t length = std::min({size_t(run.m_Length), room, n - run.m_Value});
        fill(reinterpret_cast<float*>(slots.data() + run.m_Value), size_t(run.m_Curve), length * size_t(count));
        std::fill_n(written + run.m_Value, length, uint8_t(1));
    }
}

// Covers positions, rotations, scales and floats. Euler and object curves need converting, so they
// are left to the caller.
template<class Fill>
void AllFromRuns(const va::AnimationSet::Clip& record, uint32_t curveCount, AnimationNodeState& output, Fill fill)
{
    velkran::ValueArray& values = *output.m_Values;
    velkran::ValueArrayMask& mask = *output.m_Mask;
    FromRuns(record.m_PositionRuns, values.m_PositionValues, mask.m_PositionValues, curveCount, fill);
    FromRuns(record.m_QuaternionRuns, values.m_QuaternionValues, mask.m_QuaternionValues, curveCount, fill);
    FromRuns(record.m_ScaleRuns, values.m_ScaleValues, mask.m_ScaleValues, curveCount, fill);
    FromRuns(record.m_FloatRuns, values.m_FloatValues, mask.m_FloatValues, curveCount, fill);
}

bool AnyCurve(const va::SetTable<int16_t>& index)
{
    return std::any_of(index.begin(), index.end(), [](int16_t curve) { return curve >= 0; });
}
} // namespace

bool ValuesFromDenseRows(const va::AnimationSet& set, int clipIndex, const va::DenseClip& clip, float time,
                         AnimationNodeState& output)
{
    if (clipIndex < 0 || size_t(clipIndex) >= set.m_ClipCount)
        return false;
    const va::AnimationSet::Clip& record = set.m_ClipArray[size_t(clipIndex)];
    // Euler and object curves take conversions of their own: those go through the clip's output.
    if (!record.m_HasCurveRuns || AnyCurve(record.m_Bindings.m_EulerIndex) || AnyCurve(record.m_Bindings.m_IntIndex))
        return false;
    const float* row0 = nullptr;
    const float* row1 = nullptr;
    float fraction = 0.0f;
    // The rows are found before a slot is written, so each false return leaves the output
    // untouched for ValuesFromClip to fill.
    if (!va::DenseRows(clip, time, row0, row1, fraction))
        return false;
    // Blends float by float, which leaves a rotation as a plain mix of its four components, not
    // normalised here.
    AllFromRuns(record, clip.m_CurveCount, output,
                [=](float* to, size_t curve, size_t floats)
                { va::LerpRows(row0 + curve, row1 + curve, fraction, floats, to); });
    return true;
}

// Carries one evaluated sample into the value slots and marks them. Where the record has runs,
// whole stretches are copied at once; otherwise each slot looks up its own curves. Euler and
// object curves follow separately in both cases.
void ValuesFromClip(const va::AnimationSet& set, int clipIndex, const float* curves, uint32_t curveCount,
                    AnimationNodeState& output)
{
    if (clipIndex < 0 || size_t(clipIndex) >= set.m_ClipCount)
        return;
    const va::AnimationSet::Clip& record = set.m_ClipArray[size_t(clipIndex)];
    velkran::ValueArray& values = *output.m_Values;
    velkran::ValueArrayMask& mask = *output.m_Mask;
    Vector3f* const positions = values.m_PositionValues.data();
    Quaternionf* const rotations = values.m_QuaternionValues.data();
    Vector3f* const scales = values.m_ScaleValues.data();
    float* const floats = values.m_FloatValues.data();
    int32_t* const ints = values.m_IntValues.data();
    const auto position = [positions](size_t i, const float* c) { positions[i] = Vector3f(c[0], c[1], c[2]); };
    const auto rotation = [rotations](size_t i, const float* c) { rotations[i] = Quaternionf(c[0], c[1], c[2], c[3]); };
    const auto scale = [scales](size_t i, const float* c) { scales[i] = Vector3f(c[0], c[1], c[2]); };
    const auto number = [floats](size_t i, const float* c) { floats[i] = c[0]; };
    if (record.m_HasCurveRuns)
        AllFromRuns(record, curveCount, output,
                    [curves](float* to, size_t curve, size_t floats)
                    { std::memcpy(to, curves + curve, floats * sizeof(float)); });
    else
    {
        FromCurves(record.m_Bindings.m_PositionIndex, values.m_PositionValues.size(), mask.m_PositionValues, curves,
                   curveCount, 3, position);
        FromCurves(record.m_Bindings.m_QuaternionIndex, values.m_QuaternionValues.size(), mask.m_QuaternionValues,
                   curves, curveCount, 4, rotation);
        FromCurves(record.m_Bindings.m_ScaleIndex, values.m_ScaleValues.size(), mask.m_ScaleValues, curves, curveCount,
                   3, scale);
        FromCurves(record.m_Bindings.m_FloatIndex, values.m_FloatValues.size(), mask.m_FloatValues, curves, curveCount,
                   1, number);
    }
    // Euler curves are degrees in the order their record gives, turned by the order's sign table
    // (not normalised).
    FromCurves(record.m_Bindings.m_EulerIndex, values.m_QuaternionValues.size(), mask.m_QuaternionValues, curves,
               curveCount, 3,
               [&](size_t i, const float* c)
               {
                   const int order =
                       i < record.m_Bindings.m_RotationOrder.size() ? record.m_Bindings.m_RotationOrder[i] : 0;
                   rotations[i] = TransformMath::EulerToQuaternionUnnormalized(Vector3f(c[0], c[1], c[2]),
                                                                               math::RotationOrder(order));
               });
    // An object curve's value is an index into the clip's object table; one outside it (negative,
    // NaN, too large) is no object.
    // The table's entries lie the set's stride apart.
    const uint8_t* const objects = reinterpret_cast<const uint8_t*>(record.m_Bindings.m_IntTable.data());
    // A stride too small to hold an entry becomes 0, which makes objectCount 0, so that each
    // object curve gives 0.
    const size_t stride =
        set.m_ObjectReferenceStride >= int32_t(sizeof(int32_t)) ? size_t(set.m_ObjectReferenceStride) : 0;
    const size_t objectBytes = record.m_Bindings.m_IntTable.size() * sizeof(int32_t);
    // The last entry needs only its own four bytes, not a full stride: 20 bytes at stride 8 give
    // (20 - 4) / 8 + 1 = 3 entries, at offsets 0, 8 and 16.
    const size_t objectCount = objects != nullptr && stride != 0 && objectBytes >= sizeof(int32_t)
                                   ? (objectBytes - sizeof(int32_t)) / stride + 1
                                   : 0;
    FromCurves(record.m_Bindings.m_IntIndex, values.m_IntValues.size(), mask.m_IntValues, curves, curveCount, 1,
               [ints, objects, stride, objectCount](size_t i, const float* c)
               {
                   const int entry = std::isnan(c[0]) ? -1 : va::TruncateToInt(c[0]);
                   int32_t object = 0;
                   if (entry >= 0 && size_t(entry) < objectCount)
                       std::memcpy(&object, objects + size_t(entry) * stride, sizeof(int32_t));
                   // An entry outside the table stores 0 and is still marked as written, so it
                   // replaces the slot's object instead of leaving it.
                   ints[i] = object;
               });
}
