/*
 * Turns a muscle clip's sampled curve values into root motion and human poses, and precomputes the
 * per-clip data both need. The curves are reached through m_IndexArray, whose blocks of seven
 * slots each form a transform (translation, then quaternion). InitClipMuscleDeltaValues must run
 * first, since it stores the start and stop values, the start and stop root and, for a human, the
 * delta pose and starting feet that the evaluation reads back. EvaluateRootMotion then derives a
 * motion frame, the root relative to it and the step between two times. EvaluateHumanPose builds
 * the pose and can take a root from outside in place of the clip's own.
 */
#include "Runtime/Animation/Velkran/RootMotion.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Animation/Velkran/ClipMuscleConstant.h"
#include "Runtime/Animation/Velkran/Human.h"
#include "Runtime/Animation/Velkran/Skeleton.h"

namespace velkran
{
namespace animation
{
// Maps a normalized time to clip time. A looping clip splits time plus offset into whole loops and
// a fraction; otherwise the time is clamped, the offset ignored and the loop count 0. For example,
// 2.25 with no offset gives loop count 2 and fraction 0.25; at a negative speed the fraction
// becomes 0.75, which between start 1 and stop 3 is clip time 2.5.
float ComputeClipTime(float normalizedTime, float startTime, float stopTime, float cycleOffset, bool loop, float speed,
                      float& outNormalizedTime, float& outLoopCount, bool timeIsNegative)
{
    const float clamped = std::clamp(normalizedTime, 0.0f, 1.0f);
    float integral = 0.0f;
    const float fraction = std::modf(normalizedTime + cycleOffset, &integral);
    outLoopCount = loop ? integral : 0.0f;
    float time = loop ? fraction : clamped;
    // modf truncates toward zero, so a negative time leaves a negative fraction. Adding 1 brings
    // it back into the clip: -0.25 becomes 0.75.
    if (loop && timeIsNegative)
        time += 1.0f;
    // signbit also catches a speed of -0.0, which a comparison with zero would treat as forward.
    if (std::signbit(speed))
        time = 1.0f - time;
    outNormalizedTime = time;
    return startTime + time * (stopTime - startTime);
}

namespace
{
// The bound below which an index entry names one of count values: at most 2^31, so that an entry
// is tested with one unsigned comparison (a negative one converts to 2^31 or above).
inline uint32_t EntryBound(size_t count)
{
    return uint32_t(std::min<size_t>(count, size_t(1) << 31));
}

// The seven slots from first as two transforms at once (two reads of the same slots, say start and
// stop, or the previous and current values): the slots' indices are looked up once. read (curve)
// is called for curves below bound only.
template<class ReadA, class ReadB>
[[gnu::always_inline]] inline void ReadSlotPair(const ClipMuscleConstant& clip, int first, uint32_t bound, ReadA readA,
                                                ReadB readB, xform& a, xform& b)
{
    float va[7], vb[7];
    bool rotated = false;
    for (int i = 0; i < 7; ++i)
    {
        const int32_t entry = clip.m_IndexArray[first + i];
        const uint32_t curve = uint32_t(entry);
        // Slot 6 is the quaternion's w. It must read as 1 when missing, or a rotation with few
        // curves could have nothing left to normalise.
        const float missing = i == 6 ? 1.0f : 0.0f;
        va[i] = curve < bound ? readA(curve) : missing;
        vb[i] = curve < bound ? readB(curve) : missing;
        rotated = rotated || (i >= 3 && entry >= 0);
    }
    // Without rotation curves the rotation is the identity, which normalising leaves as it is.
    const Quaternionf identity(0.0f, 0.0f, 0.0f, 1.0f);
    a.t = Vector3f(va[0], va[1], va[2]);
    a.q = rotated ? NormalizeFast(Quaternionf(va[3], va[4], va[5], va[6])) : identity;
    b.t = Vector3f(vb[0], vb[1], vb[2]);
    b.q = rotated ? NormalizeFast(Quaternionf(vb[3], vb[4], vb[5], vb[6])) : identity;
}

// The values of the seven slots from first below bound in v (0, 1 for w, where missing); whether
// any rotation slot has a curve.
[[gnu::always_inline]] inline bool ReadSlotValues(const ClipMuscleConstant& clip, int first, const float* values,
                                                  uint32_t bound, float (&v)[7])
{
    bool rotated = false;
    for (int i = 0; i < 7; ++i)
    {
        const int32_t entry = clip.m_IndexArray[first + i];
        const uint32_t curve = uint32_t(entry);
        v[i] = curve < bound ? values[curve] : (i == 6 ? 1.0f : 0.0f);
        rotated = rotated || (i >= 3 && entry >= 0);
    }
    return rotated;
}

// Without rotation curves the rotation is the identity, which normalising leaves as it is.
[[gnu::always_inline]] inline Quaternionf SlotRotation(const float (&v)[7], bool rotated)
{
    return rotated ? NormalizeFast(Quaternionf(v[3], v[4], v[5], v[6])) : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
}

// The seven slots from first of values (count of them).
[[gnu::always_inline]] inline xform ReadSlots(const ClipMuscleConstant& clip, int first, const float* values,
                                              uint32_t count)
{
    float v[7];
    const bool rotated = ReadSlotValues(clip, first, values, EntryBound(count), v);
    xform x;
    x.t = Vector3f(v[0], v[1], v[2]);
    x.q = SlotRotation(v, rotated);
    return x;
}

// The stored start and stop values of the seven slots from first.
[[gnu::always_inline]] inline void GetClipStartStopX(const ClipMuscleConstant& clip, int first, xform& start,
                                                     xform& stop)
{
    const ValueDelta* deltas = clip.m_ValueArrayDelta.data();
    ReadSlotPair(
        clip, first, EntryBound(clip.m_ValueArrayDelta.size()), [&](uint32_t curve) { return deltas[curve].m_Start; },
        [&](uint32_t curve) { return deltas[curve].m_Stop; }, start, stop);
}

// The seven slots from first in the previous and the current values.
[[gnu::always_inline]] inline void GetClipXPair(const ClipMuscleConstant& clip, const float* previous,
                                                const float* current, uint32_t curveCount, int first, xform& a,
                                                xform& b)
{
    ReadSlotPair(
        clip, first, EntryBound(curveCount), [&](uint32_t curve) { return previous[curve]; },
        [&](uint32_t curve) { return current[curve]; }, a, b);
}

// The rotation q keeps about the vertical axis.
[[gnu::always_inline]] inline Quaternionf YawOf(const Quaternionf& q)
{
    // The quaternion built from the cross product and Magnitude + Dot is the shortest turn that
    // brings the tilted up vector v back to vertical. Applied after q it removes the tilt, so x
    // and z hold only rounding and are cleared. For a pure turn v equals up, the correction is (0,
    // 0, 0, 2), and normalising gives q back.
    const Vector3f up(0.0f, 1.0f, 0.0f);
    const Vector3f v = RotateVectorByQuat(q, up);
    const Vector3f axis = Cross(v, up);
    Quaternionf y = Quaternionf(axis.x, axis.y, axis.z, Magnitude(v) + Dot(v, up)) * q;
    y.x = 0.0f;
    y.z = 0.0f;
    return NormalizeFast(y);
}

// W(x, w): x's translation scaled by w and its rotation's vector part too.
xform Weighted(const xform& x, float w)
{
    xform r;
    r.t = x.t * w;
    // Scaling the vector part while keeping w scales the tangent of the half angle, not the angle.
    // A 90 degree turn at weight 0.5 has tangent 0.5 and so turns about 53 degrees, not 45. The
    // ends are exact: weight 0 gives the identity and weight 1 gives x's own rotation.
    r.q = NormalizeFast(Quaternionf(x.q.x * w, x.q.y * w, x.q.z * w, x.q.w));
    return r;
}

// The turn about the vertical axis of the clip's orientation offset (degrees, wrapped to a half
// turn either way).
Quaternionf OrientationOffset(float degrees)
{
    constexpr float kHalfTurn = 3.14159265f;
    const float a = degrees * 0.017453292f;
    const float m = std::fabs(a);
    float wrapped = ((m + kHalfTurn) - std::trunc((m + kHalfTurn) / 6.2831855f) * 6.2831855f) - kHalfTurn;
    wrapped = std::copysign(wrapped, a);
    // The limit lies just short of a quarter turn, so the tangent below stays finite for an offset
    // of 180 degrees. Normalising (0, tan, 0, 1) then yields the sine and cosine of the half
    // angle: 90 degrees gives tangent 1 and (0, 0.707, 0, 0.707).
    const float half = std::clamp(wrapped * 0.5f, -1.5707954f, 1.5707954f);
    return NormalizeFast(Quaternionf(0.0f, std::tan(half), 0.0f, 1.0f));
}

xform FromStored(const math::trsX& stored)
{
    xform x;
    x.t = Vector3f(stored.t.x, stored.t.y, stored.t.z);
    x.q = Quaternionf(stored.q.x, stored.q.y, stored.q.z, stored.q.w);
    x.s = Vector3f(stored.s.x, stored.s.y, stored.s.z);
    return x;
}

// Rotation axis times angle in radians. The vector part's length is the sine of the half angle,
// and the cosine is recovered as a value that is never negative, so q should have w of at least 0;
// EvaluateRootMotion ensures that by rebuilding the delta with w = 1. For 90 degrees about y the
// length and cosine are both 0.707, and the result is (0, 1.571, 0).
Vector3f RotationVector(const Quaternionf& q)
{
    const Vector3f v(q.x, q.y, q.z);
    const float a = Magnitude(v);
    // No rotation means no axis, and the division by a below would be zero by zero.
    if (a == 0.0f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    // NaN as 0, as fmax gives it, without its library call.
    const float cosineSquared = 1.0f - a * a;
    const float c = std::sqrt(cosineSquared > 0.0f ? cosineSquared : 0.0f);
    return v * (2.0f * std::atan2(a, c) / a);
}
} // namespace

// Reads the stored values, so m_ValueArrayDelta must already hold them. Slots without a curve give
// zero translation and the identity rotation.
xform GetClipStartX(const ClipMuscleConstant& clip, int first)
{
    xform start, stop;
    GetClipStartStopX(clip, first, start, stop);
    return start;
}

xform GetClipStopX(const ClipMuscleConstant& clip, int first)
{
    xform start, stop;
    GetClipStartStopX(clip, first, start, stop);
    return stop;
}

xform GetClipX(const ClipMuscleConstant& clip, const float* values, uint32_t curveCount, int first)
{
    return ReadSlots(clip, first, values, curveCount);
}

xform xformCond(bool condition, const xform& a, const xform& b)
{
    return condition ? a : b;
}

// Converting a float outside int's range is undefined behaviour, so NaN gives 0 and values too
// large either way saturate. 2147483648 is the first float past the largest int, hence the >=
// test. In range the fraction is dropped toward zero: 2.9 gives 2 and -2.9 gives -2.
int TruncateToInt(float loops)
{
    if (std::isnan(loops))
        return 0;
    if (loops >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    if (loops <= -2147483648.0f)
        return std::numeric_limits<int>::min();
    return int(loops);
}

// Composes x with itself n times, ignoring its scale. A zero or negative n leaves r at its initial
// identity, so a caller wanting the inverse direction must invert x first.
xform xformPrePow(const xform& x, int n)
{
    // Few factors are composed one by one; more by repeated squaring, so that a clip far past its
    // end costs a few dozen compositions, not one per loop.
    constexpr int kStepByStep = 16;
    xform r;
    if (n <= kStepByStep)
    {
        for (int i = 0; i < n; ++i)
        {
            // The translation must be added before the rotation is updated, because each new
            // factor's offset is expressed in the frame reached so far.
            r.t += RotateVectorByQuat(r.q, x.t);
            r.q = r.q * x.q;
        }
        return r;
    }
    xform base; // x without its scale
    base.t = x.t;
    base.q = x.q;
    // Each set bit of n contributes one squared power: 20 is 16 + 4, so r takes the base at its
    // fourth and its sixteenth power. The order does not matter because powers of one transform
    // commute. Even the largest int needs only 31 rounds.
    for (unsigned m = unsigned(n); m != 0; m >>= 1)
    {
        if (m & 1u)
            r = Compose(r, base);
        // The highest bit has been used once m is 1, so a further squaring would be wasted.
        if (m > 1u)
        {
            base = Compose(base, base);
            // Keep the squared rotation a unit quaternion: rounding would otherwise grow with each squaring.
            base.q = NormalizeFast(base.q);
        }
    }
    r.q = NormalizeFast(r.q);
    return r;
}

// Carries x forward or back by whole loops. d is the transform that takes one end of the clip to
// the other, and its power is applied in front of x. With a clip going from z = 0 to z = 2, x at z
// = 0.5 and forward speed, 3 cycles give z = 6.5 and -3 cycles give z = -5.5.
xform GetCycleX(const xform& x, const xform& startX, const xform& stopX, int cycles, float speed)
{
    if (cycles == 0)
        return x;
    // Negative speed and negative cycles each reverse the travel, so together they cancel.
    // Swapping the ends makes d the inverse stride, which lets the power below take a positive
    // count.
    const bool reverse = (speed < 0.0f) != (cycles < 0);
    const xform& from = reverse ? stopX : startX;
    const xform& to = reverse ? startX : stopX;
    xform d;
    const Quaternionf inverse = Conjugate(from.q);
    d.q = to.q * inverse;
    Vector3f k;
    for (int i = 0; i < 3; ++i)
    {
        const float s = to.s[i];
        // This is the scale times its own reciprocal: 1 on an ordinary axis. On an axis scaled to
        // nearly zero the divisor is replaced by 1, so k is about 0 and the axis's offset is
        // dropped instead of dividing by zero.
        k[i] = s * (1.0f / (std::fabs(s) < 1e-9f ? 1.0f : s));
    }
    d.t = to.t + RotateVectorByQuat(to.q, Scale(RotateVectorByQuat(inverse, -from.t), k));
    // The smallest int has no positive counterpart, so std::abs would overflow. That count, which
    // TruncateToInt can return on saturation, adds no displacement.
    const xform p = cycles == std::numeric_limits<int>::min() ? xform() : xformPrePow(d, std::abs(cycles));
    xform r;
    r.t = p.t + RotateVectorByQuat(p.q, x.t);
    r.q = p.q * x.q;
    r.s = x.s;
    return r;
}

// One entry other than -1 among the seven is enough to make the clip drive its own motion.
// EvaluateRootMotion then skips the root-derived branch with its offsets and loop blend options.
bool HasMotionCurves(const ClipMuscleConstant& clip)
{
    for (int i = kMotionSlot; i < kMotionSlot + 7; ++i)
        if (clip.m_IndexArray[i] != -1)
            return true;
    return false;
}

bool HasRootCurves(const ClipMuscleConstant& clip)
{
    for (int i = kRootSlot; i < kRootSlot + 7; ++i)
        if (clip.m_IndexArray[i] != -1)
            return true;
    return false;
}

namespace
{
// Each motion of a human stands no higher than the lower foot of its time. Out of line, as the
// feet below: the generic step keeps its registers.
[[gnu::noinline]] void LowerToTheFeet(const ClipMuscleConstant& clip, const float* previous, const float* current,
                                      uint32_t curveCount, const xform& rootPrevious, const xform& rootCurrent,
                                      xform& start, xform& stop, xform& motionPrevious, xform& motionCurrent)
{
    constexpr int kLeftFootSlot = 14, kRightFootSlot = 21;
    const xform startX = FromStored(clip.m_StartX), stopX = FromStored(clip.m_StopX);
    const xform leftStart = FromStored(clip.m_LeftFootStartX), rightStart = FromStored(clip.m_RightFootStartX);
    const auto inverse = [](const xform& x) { return InverseCompose(x, xform()); };
    const auto lowest = [](float y, const xform& a, const xform& b) { return std::min({y, a.t.y, b.t.y}); };
    // The stored feet are relative to the root, so each is composed with the root before its
    // height is compared. Only the heights change; x, z and the rotations stay.
    start.t.y = lowest(start.t.y, Compose(startX, leftStart), Compose(startX, rightStart));
    // Only the starting feet are stored. The feet at the stop are recovered by undoing the delta
    // pose's goal on them.
    stop.t.y = lowest(
        stop.t.y, Compose(stopX, Compose(leftStart, inverse(skeleton::ToXform(clip.m_DeltaPose.m_GoalArray[0].m_X)))),
        Compose(stopX, Compose(rightStart, inverse(skeleton::ToXform(clip.m_DeltaPose.m_GoalArray[1].m_X)))));
    motionPrevious.t.y =
        lowest(motionPrevious.t.y, Compose(rootPrevious, GetClipX(clip, previous, curveCount, kLeftFootSlot)),
               Compose(rootPrevious, GetClipX(clip, previous, curveCount, kRightFootSlot)));
    motionCurrent.t.y =
        lowest(motionCurrent.t.y, Compose(rootCurrent, GetClipX(clip, current, curveCount, kLeftFootSlot)),
               Compose(rootCurrent, GetClipX(clip, current, curveCount, kRightFootSlot)));
}

// A human's feet over the step: each foot's goal at both times in motion space (with its share of
// the loop's change when loop blended; exchanged and reflected when mirrored), and how far and how
// fast each moved, seen from where it stood in the previous motion frame.
[[gnu::noinline]] void EvaluateFeet(const ClipMuscleConstant& clip, const float* previous, const float* current,
                                    uint32_t curveCount, const xform& rootRelative, const xform& rootRelativePrevious,
                                    float tPrev, float tCur, bool mirrored, const xform& delta, MotionOutput& output)
{
    constexpr int kLeftFootSlot = 14, kRightFootSlot = 21;
    xform footPrevious[2], footCurrent[2];
    for (int foot = 0; foot < 2; ++foot)
    {
        const int slot = foot == 0 ? kLeftFootSlot : kRightFootSlot;
        GetClipXPair(clip, previous, current, curveCount, slot, footPrevious[foot], footCurrent[foot]);
    }
    // The loop share is applied in the foot's own space, so it must come before the composition
    // with the root. Each time uses its own fraction, since the previous and current times may be
    // at different points of the loop.
    if (clip.m_LoopTime && clip.m_LoopBlend)
        for (int foot = 0; foot < 2; ++foot)
        {
            const xform goal = skeleton::ToXform(clip.m_DeltaPose.m_GoalArray[foot].m_X);
            footCurrent[foot] = Compose(footCurrent[foot], Weighted(goal, tCur));
            footPrevious[foot] = Compose(footPrevious[foot], Weighted(goal, tPrev));
        }
    for (int foot = 0; foot < 2; ++foot)
    {
        footCurrent[foot] = Compose(rootRelative, footCurrent[foot]);
        footPrevious[foot] = Compose(rootRelativePrevious, footPrevious[foot]);
    }
    // The roots passed in are not yet mirrored, so the reflection happens here once, on the feet
    // in motion space. delta, by contrast, arrives already mirrored.
    if (mirrored)
        for (xform* feet : {footPrevious, footCurrent})
        {
            std::swap(feet[0], feet[1]);
            for (int foot = 0; foot < 2; ++foot)
            {
                feet[foot].t.x = -feet[foot].t.x;
                const Quaternionf q = feet[foot].q;
                // Negating y and z of the quaternion reflects the rotation in the plane x = 0. The
                // factor (0, 1, 0, 0) then adds a half turn about the foot's own y axis.
                feet[foot].q = NormalizeFast(Quaternionf(q.x, -q.y, -q.z, q.w) * Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
            }
        }
    for (int foot = 0; foot < 2; ++foot)
    {
        // delta carries the current foot from the current motion frame into the previous one, so
        // both feet are compared in one space. A foot planted on the ground thus shows almost no
        // movement even while the body advances.
        const xform footDelta = InverseComposeScaled(footPrevious[foot], Compose(delta, footCurrent[foot]));
        // Keeps the divisions below finite near a half turn. Dividing by w also makes q and -q,
        // which are the same rotation, give the same angles.
        const float w = std::fabs(footDelta.q.w) < 1e-6f ? 1e-6f : footDelta.q.w;
        const Vector3f angles(2.0f * std::atan(footDelta.q.x / w), 2.0f * std::atan(footDelta.q.y / w),
                              2.0f * std::atan(footDelta.q.z / w));
        (foot == 0 ? output.m_LeftFootDeltaX : output.m_RightFootDeltaX) = footDelta;
        (foot == 0 ? output.m_LeftFootSpeedT : output.m_RightFootSpeedT) = Magnitude(footDelta.t) / output.m_DeltaTime;
        (foot == 0 ? output.m_LeftFootSpeedQ : output.m_RightFootSpeedQ) = Magnitude(angles) / output.m_DeltaTime;
    }
}
} // namespace

// Works in a fixed order: motion frame at four times (start, stop, previous, current), root
// relative to it, step between the two times, mirroring, then velocities and feet.
// m_ValueArrayDelta, m_StartX and m_StopX must be filled beforehand. A clip without motion or root
// curves leaves only the cleared output, unless it is a human's.
void EvaluateRootMotion(const ClipMuscleConstant& clip, const ClipMuscleInput& input, const float* previous,
                        const float* current, uint32_t curveCount, MotionOutput& output, bool human)
{
    MotionOutputClear(output);
    const bool motionCurves = HasMotionCurves(clip);
    if (!motionCurves && !HasRootCurves(clip) && !human)
        return;

    const float cycle = clip.m_CycleOffset + input.m_CycleOffset;
    const bool negative = input.m_Time < 0.0f;
    // The clip times and loop counts serve a looping clip only.
    float tPrev = 0.0f, tCur = 0.0f, previousLoop = 0.0f, currentLoop = 0.0f;
    if (clip.m_LoopTime)
    {
        ComputeClipTime(input.m_PreviousTime, 0.0f, 1.0f, cycle, true, input.m_Speed, tPrev, previousLoop, negative);
        ComputeClipTime(input.m_Time, 0.0f, 1.0f, cycle, true, input.m_Speed, tCur, currentLoop, negative);
    }

    xform rootPrevious, rootCurrent;
    GetClipXPair(clip, previous, current, curveCount, kRootSlot, rootPrevious, rootCurrent);

    xform start, stop, motionPrevious, motionCurrent;
    if (motionCurves)
    {
        GetClipStartStopX(clip, kMotionSlot, start, stop);
        GetClipXPair(clip, previous, current, curveCount, kMotionSlot, motionPrevious, motionCurrent);
    }
    else
    {
        // The motion follows the root's position and its turn about the vertical axis.
        xform rootStart, rootStop;
        GetClipStartStopX(clip, kRootSlot, rootStart, rootStop);
        start.t = rootStart.t;
        start.q = YawOf(rootStart.q);
        stop.t = rootStop.t;
        stop.q = YawOf(rootStop.q);
        motionCurrent.t = rootCurrent.t;
        motionCurrent.q = YawOf(rootCurrent.q);
        motionPrevious.t = rootPrevious.t;
        // Must run before p is computed, because p.y may be taken from start's height and should
        // see the lowered one.
        if (human && clip.m_HeightFromFeet)
            LowerToTheFeet(clip, previous, current, curveCount, rootPrevious, rootCurrent, start, stop, motionPrevious,
                           motionCurrent);

        // Without an offset or kept orientation the turn is the identity: its products and their
        // normalisations are skipped (the rotations are unit already).
        const bool turned = clip.m_OrientationOffsetY != 0.0f || clip.m_KeepOriginalOrientation;
        Quaternionf offset = turned ? OrientationOffset(clip.m_OrientationOffsetY) : Quaternionf::identity();
        // offset is captured by reference, so the change made below for a kept orientation takes
        // effect in every later call of turn.
        const auto turn = [&](const Quaternionf& q) { return turned ? NormalizeFast(offset * q) : q; };
        Vector3f p(0.0f, clip.m_Level, 0.0f);
        // With the flag the start lands exactly on m_Level, otherwise m_Level is added to its
        // height. A start height of 0.9 and a level of 0.1 give p.y = -0.8 and a start at 0.1 in
        // the first case, and 1.0 in the second.
        if (clip.m_KeepOriginalPositionY)
            p.y = clip.m_Level - start.t.y;
        if (clip.m_KeepOriginalPositionXZ)
        {
            p.x = -start.t.x;
            p.z = -start.t.z;
        }
        // Cancels the start's own heading, so the start ends up facing the plain offset. It has to
        // read start.q before that is turned below.
        if (clip.m_KeepOriginalOrientation)
            offset = NormalizeFast(offset * Conjugate(start.q));
        start.t += p;
        motionCurrent.t += p;
        motionPrevious.t += p;
        // Only the height is shifted here. The stop's x and z are either shifted or replaced by
        // the start's below, depending on the loop blend flag.
        stop.t.y += p.y;
        start.q = turn(start.q);
        stop.q = turn(stop.q);
        motionCurrent.q = turn(motionCurrent.q);
        // The previous heading is worked out only here; the other branch replaces it with the
        // start's, which makes YawOf unnecessary.
        if (!clip.m_LoopBlendOrientation)
            motionPrevious.q = turn(YawOf(rootPrevious.q));
        else
            motionCurrent.q = motionPrevious.q = stop.q = start.q;
        // Pinning all four heights removes vertical travel from the motion. It is not lost: the
        // root is expressed relative to the motion below, so the rise and fall stays in the root.
        // The horizontal and orientation blends work the same way.
        if (clip.m_LoopBlendPositionY)
            motionCurrent.t.y = motionPrevious.t.y = stop.t.y = start.t.y;
        if (!clip.m_LoopBlendPositionXZ)
        {
            stop.t.x += p.x;
            stop.t.z += p.z;
            output.m_FeetPivotWeight = 1.0f;
        }
        else
        {
            motionCurrent.t.x = motionPrevious.t.x = stop.t.x = start.t.x;
            motionCurrent.t.z = motionPrevious.t.z = stop.t.z = start.t.z;
        }
    }

    xform rootRelative = InverseCompose(motionCurrent, rootCurrent);
    xform rootRelativePrevious;
    if (human)
        rootRelativePrevious = InverseCompose(motionPrevious, rootPrevious);
    if (clip.m_LoopTime && clip.m_LoopBlend)
    {
        // The root's change over one loop, spread over the loop so that its end meets its start;
        // a human's feet take their share of the stop-to-start difference too.
        const xform rootStart = InverseCompose(start, FromStored(clip.m_StartX));
        const xform rootStop = InverseCompose(stop, FromStored(clip.m_StopX));
        // loop takes the relative root at the stop to the one at the start. Its weighted share is
        // nothing at fraction 0 and the whole at fraction 1, where the root then equals its value
        // at the start.
        const xform loop = InverseCompose(rootStop, rootStart);
        rootRelative = Compose(rootRelative, Weighted(loop, tCur));
        if (human)
            rootRelativePrevious = Compose(rootRelativePrevious, Weighted(loop, tPrev));
    }
    // The root the feet stand on, before any mirroring.
    const xform feetRoot = rootRelative;

    xform delta;
    // A clip that does not loop has no wrapped time, so the step is just the difference of the two
    // frames. Equal times leave delta at the identity, free of rounding.
    if (!clip.m_LoopTime)
    {
        if (input.m_PreviousTime != input.m_Time)
            delta = InverseCompose(motionPrevious, motionCurrent);
    }
    else
    {
        // Without the loops crossed, a step over the end would look like a jump back. Going from
        // 0.9 to 1.1 at steady forward speed gives counts 0 and 1, so the current frame at 0.1 is
        // moved on by one stride and delta covers 0.2 of a stride, not -0.8.
        const int cycles = TruncateToInt(currentLoop - previousLoop);
        delta = InverseCompose(motionPrevious, GetCycleX(motionCurrent, start, stop, cycles, input.m_Speed));
        // Must follow the delta, which adds the crossed loops itself and would otherwise count
        // them twice. Speed 0 leaves the direction to the sign of the loop count.
        if (input.m_ApplyMotionCycles)
            motionCurrent = GetCycleX(motionCurrent, start, stop, TruncateToInt(currentLoop), 0.0f);
    }

    // The delta's turn rebuilt from its half-angle tangent, kept to the vertical axis for a motion
    // the root gives.
    const float w = std::fabs(delta.q.w) < 1e-6f ? 1e-6f : delta.q.w;
    Vector3f v(delta.q.x / w, delta.q.y / w, delta.q.z / w);
    if (!motionCurves)
    {
        if (clip.m_LoopBlendPositionY)
            delta.t.y = 0.0f;
        if (clip.m_LoopBlendPositionXZ)
            delta.t.x = delta.t.z = 0.0f;
        // Keeping only the y component of the tangent leaves the part of the turn about the
        // vertical axis. Rebuilding the quaternion with w = 1 also makes its w positive, as
        // RotationVector needs.
        v = clip.m_LoopBlendOrientation ? Vector3f(0.0f, 0.0f, 0.0f) : Vector3f(0.0f, v.y, 0.0f);
    }
    delta.q = NormalizeFast(Quaternionf(v.x, v.y, v.z, 1.0f));

    // A human clip played mirrored moves as its mirror image, its feet exchanged.
    const bool mirrored = human && input.m_Mirror != clip.m_Mirror;
    if (mirrored)
    {
        const auto mirror = [](xform& x)
        {
            x.t.x = -x.t.x;
            x.q = Quaternionf(x.q.x, -x.q.y, -x.q.z, x.q.w);
        };
        // The previous root is left out because EvaluateFeet needs it unmirrored; for the same
        // reason feetRoot was copied earlier.
        for (xform* x : {&delta, &motionCurrent, &start, &stop, &rootRelative})
            mirror(*x);
    }

    // Seconds the step took, found from the normalized times. Advancing 0.25 of a 2 second clip at
    // speed 2 takes 0.25 seconds. At speed 0 it is 0, and the velocities and feet keep their
    // cleared values instead of being divided by zero.
    output.m_DeltaTime = input.m_Speed != 0.0f ? (clip.m_StopTime - clip.m_StartTime) *
                                                     (input.m_Time - input.m_PreviousTime) / std::fabs(input.m_Speed)
                                               : 0.0f;
    if (output.m_DeltaTime != 0.0f)
    {
        output.m_Velocity = delta.t / output.m_DeltaTime;
        output.m_AngularVelocity = RotationVector(delta.q) / output.m_DeltaTime;
    }

    if (human && output.m_DeltaTime != 0.0f)
        EvaluateFeet(clip, previous, current, curveCount, feetRoot, rootRelativePrevious, tPrev, tCur, mirrored, delta,
                     output);

    output.m_RootX = rootRelative;
    output.m_RootX.s = Vector3f(1.0f, 1.0f, 1.0f);
    if (!input.m_RemoveStartOffset)
    {
        output.m_MotionX = motionCurrent;
        output.m_MotionStartX = start;
        output.m_MotionStopX = stop;
    }
    else
    {
        output.m_MotionStartX = xform();
        // Re-expresses motion and stop in the start's frame, so the start itself becomes the
        // identity. delta needs no change, being relative already.
        output.m_MotionX = InverseCompose(start, motionCurrent);
        output.m_MotionStopX = InverseCompose(start, stop);
    }
}
} // namespace animation
} // namespace velkran

namespace velkran
{
namespace animation
{
namespace
{
// The pose of the values; the root only when readRoot (a caller that puts its own root there skips
// reading seven slots it would throw away: the other parts never read the root).
// read(curve) is called for curves below bound only.
template<class Read>
[[gnu::always_inline]] inline void FillHumanPoseFrom(const ClipMuscleConstant& clip, uint32_t bound, Read read,
                                                     human::HumanPose& pose, bool readRoot)
{
    const auto slot = [&](int index)
    {
        const uint32_t curve = uint32_t(clip.m_IndexArray[index]);
        return curve < bound ? read(curve) : 0.0f;
    };
    const auto transform = [&](int first, math::trsX& r)
    {
        float v[7];
        bool rotated = false;
        for (int i = 0; i < 7; ++i)
        {
            const int32_t entry = clip.m_IndexArray[first + i];
            const uint32_t curve = uint32_t(entry);
            v[i] = curve < bound ? read(curve) : (i == 6 ? 1.0f : 0.0f);
            rotated = rotated || (i >= 3 && entry >= 0);
        }
        const Quaternionf q = SlotRotation(v, rotated);
        r.t = math::float3(v[0], v[1], v[2]);
        r.q = math::float4(q.x, q.y, q.z, q.w);
    };
    if (readRoot)
    {
        math::trsX root;
        transform(kRootSlot, root);
        pose.m_RootX = root;
    }
    // The slots are laid out in fixed blocks: goals of seven from 14, single values from 42, the
    // left hand from 94, the right from 114 and triples from 134. For k = 2 the last loop reads
    // slots 140, 141 and 142. A slot without a curve gives 0, apart from a quaternion's w.
    for (int g = 0; g < human::HumanPose::kGoalCount; ++g)
        transform(14 + 7 * g, pose.m_GoalArray[g].m_X);
    for (int i = 0; i < human::HumanPose::kDoFCount; ++i)
        pose.m_DoFArray[i] = slot(42 + i);
    for (int i = 0; i < hand::HandPose::kDoFCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = slot(94 + i);
        pose.m_RightHandPose.m_DoFArray[i] = slot(114 + i);
    }
    for (int k = 0; k < human::HumanPose::kTDoFCount; ++k)
        pose.m_TDoFArray[k] = math::float3(slot(134 + 3 * k), slot(135 + 3 * k), slot(136 + 3 * k));
}

void FillHumanPose(const ClipMuscleConstant& clip, const float* values, uint32_t curveCount, human::HumanPose& pose,
                   bool readRoot)
{
    FillHumanPoseFrom(
        clip, EntryBound(curveCount), [values](uint32_t curve) { return values[curve]; }, pose, readRoot);
}
} // namespace

void GetHumanPose(const ClipMuscleConstant& clip, const float* values, uint32_t curveCount, human::HumanPose& pose)
{
    FillHumanPose(clip, values, curveCount, pose, true);
}

// Builds the pose at the clip's start from the stored values, without sampling the clip.
void GetHumanPose(const ClipMuscleConstant& clip, const ValueDelta* deltas, uint32_t count, human::HumanPose& pose)
{
    FillHumanPoseFrom(
        clip, EntryBound(count), [deltas](uint32_t curve) { return deltas[curve].m_Start; }, pose, true);
}

// Blends, mirrors and roots the pose, in that order. On return the goals are no longer relative to
// the root but in the space the root itself is in, so the final loop must not be applied to the
// same pose twice.
void EvaluateHumanPose(const ClipMuscleConstant& clip, const ClipMuscleInput& input, const float* values,
                       uint32_t curveCount, human::HumanPose& pose, const xform* motionRoot)
{
    FillHumanPose(clip, values, curveCount, pose, motionRoot == nullptr);
    if (clip.m_LoopTime && clip.m_LoopBlend)
    {
        // The loop pose: the share of the stop-to-start difference the clip has come, so that its
        // stop meets its start.
        float t = 0.0f, loops = 0.0f;
        ComputeClipTime(input.m_Time, 0.0f, 1.0f, clip.m_CycleOffset + input.m_CycleOffset, true, input.m_Speed, t,
                        loops, input.m_Time < 0.0f);
        human::HumanPose weighted;
        human::HumanPoseWeight(weighted, clip.m_DeltaPose, t);
        // Added before mirroring, because m_DeltaPose was taken from unmirrored poses.
        human::HumanPoseAdd(pose, pose, weighted);
    }
    if (input.m_Mirror != clip.m_Mirror)
        human::HumanPoseMirror(pose);
    // Placed after the mirroring, so a given root is used exactly as passed and must already be
    // mirrored where that applies; EvaluateRootMotion's m_RootX is. It must also precede the
    // goals, which are composed with it.
    if (motionRoot != nullptr)
        pose.m_RootX = skeleton::ToTrsX(*motionRoot);
    const xform root = skeleton::ToXform(pose.m_RootX);
    for (human::HumanGoal& goal : pose.m_GoalArray)
        goal.m_X = skeleton::ToTrsX(Compose(root, skeleton::ToXform(goal.m_X)));
}
} // namespace animation
} // namespace velkran

namespace velkran
{
namespace animation
{
// Returns an empty blob if creating it, setting the clip or allocating the deltas fails, so
// callers must test the result. On success the deltas hold default values until
// InitClipMuscleDeltaValues fills them.
MuscleClipBlob CreateClipMuscleConstant(const ClipDraft& clip)
{
    MuscleClipBlob constant;
    if (!constant)
        return constant;
    if (!constant.SetClip(clip) ||
        !constant->m_ValueArrayDelta.Assign(constant.Allocator(), constant->GetTotalCurveCount(), ValueDelta()))
        constant = MuscleClipBlob(nullptr);
    return constant;
}

uint32_t GetClipCurveCount(const ClipMuscleConstant& clip)
{
    return clip.m_Clip->GetTotalCurveCount();
}

namespace
{
// The clip's values at each of its times, from one memory walked forward.
class ClipSampler
{
public:
    explicit ClipSampler(const Clip& clip)
        : m_Clip(clip), m_Memory(CreateClipMemory(clip)), m_Output(CreateClipOutput(clip))
    {
    }
    ~ClipSampler()
    {
        DestroyClipMemory(m_Memory);
        DestroyClipOutput(m_Output);
    }
    ClipSampler(const ClipSampler&) = delete;
    ClipSampler& operator=(const ClipSampler&) = delete;

    // The span views the sampler's own output, which the next call writes again. Values needed
    // beyond that call, or beyond the sampler's life, must be copied.
    std::span<const float> At(float time)
    {
        ClipInput input;
        input.m_Time = time;
        EvaluateClip(m_Clip, input, *m_Memory, *m_Output);
        return m_Output->m_Values;
    }

private:
    const Clip& m_Clip;
    ClipMemory* m_Memory;
    ClipOutput* m_Output;
};
} // namespace

// Fills the stored start and stop data and so must precede EvaluateRootMotion and
// InitClipMuscleAverageSpeed, which read m_StartX. For a clip that is not a human's, the delta
// pose and the feet are left untouched.
void InitClipMuscleDeltaValues(ClipMuscleConstant& clip, bool human)
{
    ClipSampler sampler(*clip.m_Clip);
    const std::span<const float> first = sampler.At(clip.m_StartTime);
    // Copied because sampling the stop time reuses the sampler's output; a plain span would then
    // show the stop values at both ends.
    const std::vector<float> start(first.begin(), first.end());
    const std::span<const float> stop = sampler.At(clip.m_StopTime);
    const uint32_t curves = uint32_t(start.size());
    const size_t count = std::min<size_t>(clip.m_ValueArrayDelta.size(), curves);
    for (size_t i = 0; i < count; ++i)
    {
        clip.m_ValueArrayDelta[i].m_Start = start[i];
        clip.m_ValueArrayDelta[i].m_Stop = stop[i];
    }
    clip.m_StartX = skeleton::ToTrsX(GetClipX(clip, start.data(), curves, kRootSlot));
    clip.m_StopX = skeleton::ToTrsX(GetClipX(clip, stop.data(), curves, kRootSlot));
    if (!human)
        return;
    human::HumanPose startPose, stopPose;
    GetHumanPose(clip, start.data(), curves, startPose);
    GetHumanPose(clip, stop.data(), curves, stopPose);
    // The difference is start against stop, in that order, so that adding it in full to the stop
    // pose leads back to the start, as the loop blend expects.
    human::HumanPoseSub(clip.m_DeltaPose, startPose, stopPose);
    clip.m_LeftFootStartX = startPose.m_GoalArray[0].m_X;
    clip.m_RightFootStartX = startPose.m_GoalArray[1].m_X;
}

// Computes the same data as the human part of InitClipMuscleDeltaValues, but between any two clip
// times and into the caller's variables, leaving the clip unchanged. No copy of the first values
// is needed, since their pose is complete before the second sampling.
void ComputeClipMuscleDeltaPose(const ClipMuscleConstant& clip, float a, float b, human::HumanPose& deltaPose,
                                math::trsX& startX, math::trsX& stopX, math::trsX& leftFootStartX,
                                math::trsX& rightFootStartX)
{
    ClipSampler sampler(*clip.m_Clip);
    human::HumanPose first, second;
    const std::span<const float> values = sampler.At(a);
    GetHumanPose(clip, values.data(), uint32_t(values.size()), first);
    const std::span<const float> later = sampler.At(b);
    GetHumanPose(clip, later.data(), uint32_t(later.size()), second);
    human::HumanPoseSub(deltaPose, first, second);
    startX = first.m_RootX;
    stopX = second.m_RootX;
    leftFootStartX = first.m_GoalArray[0].m_X;
    rightFootStartX = first.m_GoalArray[1].m_X;
}

// Averages the velocity over sampleCount equal intervals, which takes sampleCount + 1 samples. A 2
// second clip moving 3 units forward evenly, with 10 intervals, has dt = 0.2, ten differences of
// 0.3 / 0.2 = 1.5, and an average of 1.5. m_StartX must be set already, as its rotation gives the
// reference heading.
void InitClipMuscleAverageSpeed(ClipMuscleConstant& clip, int sampleCount)
{
    Vector3f speed(0.0f, 0.0f, 0.0f);
    float angularSpeed = 0.0f;
    if (sampleCount >= 0)
    {
        ClipSampler sampler(*clip.m_Clip);
        const bool motion = HasMotionCurves(clip);
        const Quaternionf startQ = FromStored(clip.m_StartX).q;
        Quaternionf offset = OrientationOffset(clip.m_OrientationOffsetY);
        if (clip.m_KeepOriginalOrientation)
            offset = NormalizeFast(offset * Conjugate(startQ));
        const float dt = (clip.m_StopTime - clip.m_StartTime) / float(sampleCount);
        float time = clip.m_StartTime;
        xform previous;
        for (int i = 0; i <= sampleCount; ++i, time += dt)
        {
            const std::span<const float> values = sampler.At(time);
            const uint32_t curves = uint32_t(values.size());
            xform current = GetClipX(clip, values.data(), curves, motion ? kMotionSlot : kRootSlot);
            if (!motion)
            {
                // With the orientation blended the heading is held at the start's, so the angular
                // speed comes out as zero and movement is measured in one unchanging frame.
                const Quaternionf r = clip.m_LoopBlendOrientation ? startQ : current.q;
                current.q = NormalizeFast(offset * YawOf(r));
            }
            if (i > 0)
            {
                const Quaternionf inverse = Conjugate(previous.q);
                // Each displacement is seen from the previous sample's frame. A character walking
                // in a circle therefore keeps a steady forward speed, where world space
                // displacements would cancel out.
                Vector3f d = RotateVectorByQuat(inverse, current.t - previous.t);
                Quaternionf r = inverse * current.q;
                if (clip.m_Mirror)
                {
                    d.x = -d.x;
                    r = Quaternionf(r.x, -r.y, -r.z, r.w);
                }
                speed += d / dt;
                const float w = std::fabs(r.w) < 1e-6f ? 1e-6f : r.w;
                // Only the turn about the vertical axis is counted, in radians per second.
                angularSpeed += 2.0f * std::atan(r.y / w) / dt;
            }
            previous = current;
        }
    }
    clip.m_AverageAngularSpeed = angularSpeed / float(sampleCount);
    speed = speed / float(sampleCount);
    // Blended axes carry no motion at run time, so their average must be zero as well.
    if (clip.m_LoopBlendPositionXZ)
    {
        speed.x = 0.0f;
        speed.z = 0.0f;
    }
    if (clip.m_LoopBlendPositionY)
        speed.y = 0.0f;
    clip.m_AverageSpeed = speed;
}
} // namespace animation
} // namespace velkran
