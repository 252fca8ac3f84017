#pragma once
// A clip node: samples its clip at the node's time (times its speed, wrapped when the clip loops)
// into the value slots that the Animator's clip table gives this clip. With root motion it samples
// the clip at its previous time too and hands the step's motion on, as a displacement over the
// step unless velocities are blended.
#include <cstdint>

#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Runtime/Animation/Playables/AnimatorStateInfo.h"
#include "Runtime/Animation/Velkran/AnimationSet.h"
#include "Runtime/Animation/Velkran/Skeleton.h"
#include "Runtime/Animation/Velkran/ValueArray.h"

namespace velkran
{
namespace statemachine
{
struct StateMachineMemory;
}
namespace animation
{
struct AvatarConstant;
struct ClipMemory;
struct ClipMuscleConstant;
struct ClipOutput;
struct DenseClip;
struct MotionOutput;
struct SkeletonTQSMap;
} // namespace animation
namespace memory
{
class Allocator;
}
} // namespace velkran

class AnimationClipPlayable : public AnimationPlayable
{
public:
    // clipIndex: the clip's record in the layout's clip table.
    AnimationClipPlayable(AnimationClip* clip, int clipIndex);
    ~AnimationClipPlayable() override;
    AnimationClipPlayable* AsClipPlayable() override { return this; }
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, AnimationNodeState& output) override;
    void AnimationPlayableAllocateRecursive(const AnimationPlayableEvaluationConstant& constant) override;
    void GetAnimationClips(std::vector<AnimationClip*>& clips) const override;
    // Outside a controller's graph the node's own clock: while playing, once per frame identifier,
    // time += the frame's step x speed, and the event phase moves on (1 on the first step that
    // advances, 2 after).
    void PrepareFrame(const FrameData& frame, Playable* output) override;
    // A node on its own clock reports its clip's window of the step, from its previous time to
    // its time (node seconds; an event at the start is in the first step that advances), while it
    // weighs or was just entered. A controller's nodes are reported by their controller.
    void PrepareAnimationEvents(float weight, std::vector<AnimationClipEventInfo>& infos) override;
    // The duration is the clip's length: a duration set is refused with a warning.
    void SetDuration(double duration) override;
    // The previous time becomes the time set, so that a jump carries no motion.
    void SetTime(double time) override;
    AnimationClip* GetClip() const { return m_Clip; }
    // Plays another clip of the layout's table from now on (its sampling memory made anew when the
    // node had memory for the last one).
    void SetClip(AnimationClip* clip, int clipIndex);
    // The clip's own time the next evaluation samples.
    float GetClipTime() const;
    // The speed the clip plays at (its sign reads it backwards) and the node's time before this step
    // (seconds), which its root motion spans.
    float m_Speed = 1.0f;
    double m_PreviousTime = 0.0;
    // The state machine message of the state whose clip this node plays (128: none).
    uint32_t m_StateMachineMessage = 128;
    // What the state machine tells the node of the state that plays it. The cycle offset (a share
    // of the clip, added to the clip's own) shifts a looping clip; the mirror flag mirrors a human
    // pose (unless the clip is mirrored itself); foot IK, when the node is evaluated, asks the
    // avatar's IK pass to plant the feet; without write defaults what the clip does not animate
    // takes the evaluation's base values.
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;
    bool m_ApplyFootIK = true;
    bool m_WriteDefaults = true;
    // Scripts set it: the clip's root motion is taken relative to its start.
    bool m_RemoveStartOffset = false;
    // 0 until the state first advances, 1 in that step, 2 afterwards.
    uint32_t m_EventPhase = 0;
    const velkran::statemachine::StateMachineMemory* m_StateMachineMemory = nullptr;
    // Set for the nodes a controller builds: its state machines set their times, not the frames.
    bool m_DrivenByStateMachine = false;
    // The state's hashes, loop flag, normalised time, duration, speed and speed multiplier.
    AnimatorStateInfo m_StateInfo;
    // What the sampling memory of a node playing the clip takes of a PlayableAllocator at most.
    static size_t SamplingMemoryFootprint(const AnimationClip* clip);

private:
    void DeallocateClipMemory();
    // The evaluation of a node with nothing to play: no values written (the base values, without
    // defaults), no motion, neutral poses.
    void ClearUnplayed(const AnimationPlayableEvaluationConstant& constant, AnimationNodeState& output) const;
    void EvaluateMotion(const velkran::animation::ClipMuscleConstant& muscle,
                        const AnimationPlayableEvaluationConstant& constant, velkran::animation::MotionOutput& motion);
    // How far gravity holds the body: the clip's gravity curve where it wrote one; else, for a
    // human or a generic avatar's root-motion bone, all of it only when the clip keeps its vertical
    // motion in the pose; else all of it.
    static float GravityWeight(const velkran::animation::ClipMuscleConstant& muscle,
                               const AnimationPlayableEvaluationConstant& constant, const AnimationNodeState& output);
    // A generic avatar's root-motion bone: an additive layer carries no motion; otherwise the bone
    // (and a loop-blended clip's start and stop values) gives the step's motion up to the root.
    void AdjustRootMotionBone(const AnimationPlayableEvaluationConstant& constant, bool loopBlend,
                              AnimationNodeState& output);
    // The human pose of the clip's output; for an additive layer its difference from the clip's
    // reference pose, without goals or motion. The layer's base pose takes it too.
    void EvaluatePose(const velkran::animation::ClipMuscleConstant& muscle,
                      const AnimationPlayableEvaluationConstant& constant, AnimationNodeState& output) const;
    // The clip's start, stop and reference values of the values written, into the three delta arrays;
    // false when the clip is not in the layout's table.
    bool MakeClipDeltas(const velkran::animation::ClipMuscleConstant& muscle,
                        const AnimationPlayableEvaluationConstant& constant, const AnimationNodeState& output);
    // An additive layer's values made differences from the clip's reference pose, and a loop-blended
    // looping clip's loop pose added (clipTime: the time sampled), on the values written.
    void ApplyClipDeltas(const velkran::animation::ClipMuscleConstant& muscle,
                         const AnimationPlayableEvaluationConstant& constant, float clipTime, bool loopBlend,
                         AnimationNodeState& output);
    void AllocateClipMemory();
    // The layout's clip record of m_Clip: the given one when it holds the clip, else the first that does.
    int FindClipIndex(const AnimationPlayableEvaluationConstant& constant) const;

    AnimationClip* m_Clip;
    int m_ClipIndex;
    uint32_t m_LastFrame = 0;
    velkran::animation::ClipMemory* m_ClipMemory = nullptr;
    velkran::animation::ClipOutput* m_ClipOutput = nullptr;
    // The previous time's sampling, made on the first evaluation with root motion.
    velkran::animation::ClipMemory* m_PreviousClipMemory = nullptr;
    velkran::animation::ClipOutput* m_PreviousClipOutput = nullptr;
    // The clip's start, stop and reference values in the layout, made on the first evaluation that
    // needs them (an additive layer's or a loop-blended clip's) and reused after.
    velkran::ValueArray m_DeltaStart;
    velkran::ValueArray m_DeltaStop;
    velkran::ValueArray m_DeltaReference;
    // The root-motion skeleton's local and global working poses (a generic avatar's root-motion
    // bone), made on the first evaluation that moves the bone and reused after.
    velkran::skeleton::SkeletonPoseX m_RootMotionLocal;
    velkran::skeleton::SkeletonPoseX m_RootMotionGlobal;
};

// The input's node as a clip node; null for an empty input or another kind.
inline AnimationClipPlayable* ClipInputNode(const Playable& node, size_t port)
{
    AnimationPlayable* animation = CompatibleDescendant(node, port);
    return animation != nullptr && animation->GetNodeKind() == AnimationPlayable::kClipNode
               ? static_cast<AnimationClipPlayable*>(animation)
               : nullptr;
}

// The time in the clip's own range at which a node playing it for time samples it: wrapped over
// the range for a looping clip (shifted by its cycle offsets), else held at its ends.
float ClipTimeAt(const velkran::animation::ClipMuscleConstant& muscle, float time, float cycleOffset);

// As ValuesFromClip for a clip of dense curves only, blending its two frames about time straight
// into the values; false (nothing written) when the record's values do not all come through its
// runs or the clip has no rows there.
bool ValuesFromDenseRows(const velkran::animation::AnimationSet& set, int clipIndex,
                         const velkran::animation::DenseClip& clip, float time, AnimationNodeState& output);
// Writes the clip output's curves into the values that the clip record maps them to (positions,
// rotations, scales, floats, object references), marking each written value. An object curve's
// value, truncated, picks the object from the record's mapping; outside it the value is 0 (no
// object), still marked.
void ValuesFromClip(const velkran::animation::AnimationSet& set, int clipIndex, const float* curves,
                    uint32_t curveCount, AnimationNodeState& output);

// The clip's start, stop and reference-pose values (the reference pose's, or the start's when the
// clip has none) of every value the mask marks and a curve of the record feeds; others are left.
void DeltasFromClip(const velkran::animation::ClipMuscleConstant& clip,
                    const velkran::animation::AnimationSet::Clip& record, const velkran::ValueArrayMask& mask,
                    velkran::ValueArray& start, velkran::ValueArray& stop, velkran::ValueArray& reference);

// Writes every value of base into the node state, marking each written: what a clip that does not
// write defaults gives the values it does not animate.
void WriteBaseValues(const velkran::ValueArray& base, AnimationNodeState& output);

// A generic avatar's root-motion bone gives up the motion the root takes: with the root moved to
// motionX, the bone's local transform in values becomes the one that keeps it where the values put
// it under the unmoved root. local and global are the working poses of the avatar's root-motion
// skeleton (sized here). Nothing changes when the avatar has no root-motion skeleton whose map to
// the avatar's nodes is whole, or when the skeleton map is not one entry per avatar node.
void AdjustPoseForMotion(const velkran::animation::AvatarConstant& avatar,
                         const velkran::animation::SkeletonTQSMap* map, uint32_t mapCount,
                         const velkran::animation::xform& motionX, velkran::ValueArray& values,
                         velkran::skeleton::SkeletonPoseX& local, velkran::skeleton::SkeletonPoseX& global);
// The same for a whole step: with loop blend the start and stop values by the motion's start and
// stop transforms, then the values by its motion transform.
void ComputeRootMotion(const velkran::animation::AvatarConstant& avatar, const velkran::animation::SkeletonTQSMap* map,
                       uint32_t mapCount, const velkran::animation::MotionOutput& motion, velkran::ValueArray& values,
                       velkran::ValueArray& start, velkran::ValueArray& stop, velkran::skeleton::SkeletonPoseX& local,
                       velkran::skeleton::SkeletonPoseX& global, bool loopBlend);
