#pragma once
// Root motion of a muscle clip: the time mapping every muscle-clip evaluation shares (loops, cycle
// offset, reverse playback), the transforms read from the clip's motion, root and goal slots, the
// motion after whole loop cycles, and the root motion of one step between two evaluated times.
//
// Pure functions without allocation, for any thread.
#include <cstdint>
#include <memory>

#include "Runtime/Animation/Velkran/HumanPose.h"
#include "Runtime/Animation/Velkran/MotionOutput.h"

namespace velkran
{
namespace animation
{
struct ClipMuscleConstant;
struct Clip;
struct ValueDelta;
struct ClipDraft;

// What a clip node hands the evaluation of one step: its normalised times (seconds over the
// clip's length) and how it plays.
struct ClipMuscleInput
{
    float m_Time = 0.0f;
    float m_PreviousTime = 0.0f;
    float m_Speed = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    bool m_ApplyMotionCycles = false;
    bool m_RemoveStartOffset = true;
};

// The clip's local time of a normalised time: wrapped with its loop count when looping, clamped
// otherwise; read backwards for a negative speed (its sign bit).
float ComputeClipTime(float normalizedTime, float startTime, float stopTime, float cycleOffset, bool loop, float speed,
                      float& outNormalizedTime, float& outLoopCount, bool timeIsNegative);

// The seven slots T.x..Q.w from first: the stored start or stop values, or the evaluated curves
// (one value per curve, curveCount of them); a missing slot reads 0 (1 for Q.w).
xform GetClipStartX(const ClipMuscleConstant& clip, int first);
xform GetClipStopX(const ClipMuscleConstant& clip, int first);
xform GetClipX(const ClipMuscleConstant& clip, const float* values, uint32_t curveCount, int first);
constexpr int kMotionSlot = 0;
constexpr int kRootSlot = 7;

// A float as an int, truncated toward zero: NaN as 0, saturated at the int range (loop counts and
// integer curve values, which may be anything a clip stores).
int TruncateToInt(float loops);

// a when condition, else b.
xform xformCond(bool condition, const xform& a, const xform& b);
// x composed with itself n times (the identity for n <= 0).
xform xformPrePow(const xform& x, int n);
// x moved by whole cycles of the clip's motion from start to stop (backwards for a negative speed
// or negative cycles).
xform GetCycleX(const xform& x, const xform& startX, const xform& stopX, int cycles, float speed);

bool HasMotionCurves(const ClipMuscleConstant& clip);
bool HasRootCurves(const ClipMuscleConstant& clip);

// The step's root motion from the clip evaluated at the input's previous time (previous) and at its
// time (current), each curveCount values; output is cleared first. For a humanoid avatar (human)
// also each foot goal's displacement over the step, seen from where it stood, and its speeds.
void EvaluateRootMotion(const ClipMuscleConstant& clip, const ClipMuscleInput& input, const float* previous,
                        const float* current, uint32_t curveCount, MotionOutput& output, bool human = false);
} // namespace animation
} // namespace velkran

namespace velkran
{
namespace animation
{
// The human pose of a muscle clip's evaluated values (one per curve, curveCount of them): the root
// from slots 7-13, each goal from its seven slots, the muscles, both hands and the translation
// degrees of freedom; a missing slot reads 0 (1 for a rotation's w). Look-at, goal weights, hints
// and the hands' settings are left as they are.
void GetHumanPose(const ClipMuscleConstant& clip, const float* values, uint32_t curveCount, human::HumanPose& pose);
// The same from the clip's stored start values (count of them): its pose at its start.
void GetHumanPose(const ClipMuscleConstant& clip, const ValueDelta* deltas, uint32_t count, human::HumanPose& pose);
// The pose of one evaluation: GetHumanPose, with a loop-blended looping clip's loop pose added by
// the input's share of the clip, mirrored when the input's mirror differs from the clip's; the root then becomes
// motionRoot when given (the root behind the step's motion), and each goal is placed behind the root (root ∘ goal).
void EvaluateHumanPose(const ClipMuscleConstant& clip, const ClipMuscleInput& input, const float* values,
                       uint32_t curveCount, human::HumanPose& pose, const xform* motionRoot = nullptr);
} // namespace animation
} // namespace velkran

namespace velkran
{
namespace animation
{
// A muscle clip over the clip (copied into its blob): default settings, no slot bound, one zero start/stop value
// per curve; empty when its blob cannot be had.
class MuscleClipBlob;
MuscleClipBlob CreateClipMuscleConstant(const ClipDraft& clip);
// The clip's curves: streamed, dense and constant.
uint32_t GetClipCurveCount(const ClipMuscleConstant& clip);
// Each curve's value at the clip's start and stop time (as many as it has start/stop values), the
// root at both; for a human also the pose from stop to start and the feet at the start.
void InitClipMuscleDeltaValues(ClipMuscleConstant& clip, bool human);
// The pose at time b seen from the pose at time a (clip seconds): the delta pose, the root at both
// times and the feet at a.
void ComputeClipMuscleDeltaPose(const ClipMuscleConstant& clip, float a, float b, human::HumanPose& deltaPose,
                                math::trsX& startX, math::trsX& stopX, math::trsX& leftFootStartX,
                                math::trsX& rightFootStartX);
// The average speed and turn of the clip's motion (or its root's, projected to the ground) over
// sampleCount steps from start to stop. 0 steps give non-finite averages.
void InitClipMuscleAverageSpeed(ClipMuscleConstant& clip, int sampleCount);
} // namespace animation
} // namespace velkran
