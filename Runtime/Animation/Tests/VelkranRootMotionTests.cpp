// Root motion of muscle clips: the shared clip-time mapping, whole loop cycles, the step's motion a
// clip's root curves give (with its settings), and how clip nodes' motions blend.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>
#include <utility>

#include <eigen3/Eigen/Geometry>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Runtime/Animation/Velkran/ClipMuscleConstant.h"
#include "Runtime/Animation/Velkran/MotionOutput.h"
#include "Runtime/Animation/Velkran/RootMotion.h"

namespace va = velkran::animation;

namespace
{
Quaternionf AxisAngle(const Vector3f& axis, float radians)
{
    const Vector3f a = axis * (std::sin(radians * 0.5f) / Magnitude(axis));
    return Quaternionf(a.x, a.y, a.z, std::cos(radians * 0.5f));
}

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

// Same rotation (either sign).
void ExpectSameRotation(const Quaternionf& expected, const Quaternionf& actual, const char* what)
{
    EXPECT_NEAR(1.0f, std::fabs(Dot(expected, actual)), 1e-5f) << what;
}

// A clip of two seconds whose root (muscle values 7-13) is curves 0-6: position from `from` to `to`,
// rotation from `q0` to `q1`.
struct RootClip
{
    va::MuscleClipBlob blob;
    va::ClipMuscleConstant& clip = *blob;
    RootClip(const Vector3f& from, const Vector3f& to, const Quaternionf& q0 = Quaternionf::identity(),
             const Quaternionf& q1 = Quaternionf::identity())
    {
        clip.m_StartTime = 0.0f;
        clip.m_StopTime = 2.0f;
        clip.m_KeepOriginalPositionY = false;
        const float start[7] = {from.x, from.y, from.z, q0.x, q0.y, q0.z, q0.w};
        const float stop[7] = {to.x, to.y, to.z, q1.x, q1.y, q1.z, q1.w};
        for (int i = 0; i < 7; ++i)
        {
            clip.m_IndexArray[va::kRootSlot + i] = i;
            clip.m_ValueArrayDelta.PushBack(blob.Allocator(), {start[i], stop[i]});
        }
    }
    // The root's curves at share t of the clip (positions and rotations interpolated).
    static void Values(const Vector3f& p, const Quaternionf& q, float* out)
    {
        const float v[7] = {p.x, p.y, p.z, q.x, q.y, q.z, q.w};
        std::copy(v, v + 7, out);
    }
    va::MotionOutput Step(float previous, float time, const Vector3f& p0, const Vector3f& p1,
                          const Quaternionf& r0 = Quaternionf::identity(),
                          const Quaternionf& r1 = Quaternionf::identity(), float speed = 1.0f)
    {
        float a[7], b[7];
        Values(p0, r0, a);
        Values(p1, r1, b);
        va::ClipMuscleInput input;
        input.m_PreviousTime = previous;
        input.m_Time = time;
        input.m_Speed = speed;
        va::MotionOutput output;
        va::EvaluateRootMotion(clip, input, a, b, 7, output);
        return output;
    }
};
} // namespace

TEST(VelkranRootMotion, ClipTimeWrapsLoopsClampsOtherwiseAndReadsBackwardsForNegativeSpeeds)
{
    struct Case
    {
        float time, cycle;
        bool loop;
        float speed;
        bool negative;
        float normalized, loops;
    } cases[] = {
        {2.25f, 0.0f, true, 1.0f, false, 0.25f, 2.0f},   {1.0f, 0.0f, true, 1.0f, false, 0.0f, 1.0f},
        {1.0f, 0.0f, false, 1.0f, false, 1.0f, 0.0f},    {-0.25f, 0.0f, true, 1.0f, true, 0.75f, -0.0f},
        {1.7f, 0.5f, false, 1.0f, false, 1.0f, 0.0f},    {0.25f, 0.0f, true, -1.0f, false, 0.75f, 0.0f},
        {0.25f, 0.0f, false, -0.0f, false, 0.75f, 0.0f},
    };
    for (const Case& c : cases)
    {
        float normalized = -1.0f, loops = -1.0f;
        const float clipTime =
            va::ComputeClipTime(c.time, 1.0f, 3.0f, c.cycle, c.loop, c.speed, normalized, loops, c.negative);
        EXPECT_FLOAT_EQ(c.normalized, normalized) << c.time;
        EXPECT_FLOAT_EQ(c.loops, loops) << c.time;
        EXPECT_FLOAT_EQ(1.0f + 2.0f * c.normalized, clipTime) << c.time;
    }
}

TEST(VelkranRootMotion, WholeCyclesComposeTheClipsMotionFromStartToStop)
{
    va::xform start, stop, x;
    start.t = Vector3f(1.0f, 0.0f, 0.0f);
    stop.t = Vector3f(1.0f, 0.0f, 3.0f);
    stop.q = AxisAngle(Vector3f(0.0f, 1.0f, 0.0f), 0.5f);
    x.t = Vector3f(0.25f, 0.5f, -1.0f);
    x.q = AxisAngle(Vector3f(1.0f, 0.0f, 0.0f), 0.3f);
    const va::xform same = va::GetCycleX(x, start, stop, 0, 1.0f);
    EXPECT_EQ(0, std::memcmp(&same, &x, sizeof x));
    // Two cycles: x after two copies of stop ∘ start⁻¹.
    const va::xform cycle = va::Compose(stop, va::Inverse(start));
    const va::xform expected = va::Compose(va::Compose(cycle, cycle), x);
    const va::xform two = va::GetCycleX(x, start, stop, 2, 1.0f);
    ExpectNear(expected.t, two.t, 1e-5f, "two cycles");
    ExpectSameRotation(expected.q, two.q, "two cycles");
    // Backwards once undoes forwards once.
    const va::xform back = va::GetCycleX(va::GetCycleX(x, start, stop, 1, 1.0f), start, stop, 1, -1.0f);
    ExpectNear(x.t, back.t, 1e-5f, "back");
    ExpectSameRotation(x.q, back.q, "back");
    for (int n : {0, -3})
    {
        const va::xform none = va::xformPrePow(cycle, n);
        ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), none.t, 0.0f, "power");
        EXPECT_EQ(1.0f, none.q.w);
    }
}

TEST(VelkranRootMotion, ALoopCountIsTruncatedToAnIntNaNAsZeroAndSaturatedAtTheIntRange)
{
    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<float, int> cases[] = {
        {2.75f, 2},
        {-2.75f, -2},
        {-0.0f, 0},
        {1.5e9f, 1500000000},
        {3e9f, kMax},
        {-3e9f, kMin},
        {2147483648.0f, kMax},
        {-2147483648.0f, kMin},
        {inf, kMax},
        {-inf, kMin},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const auto& [loops, expected] : cases)
        EXPECT_EQ(expected, va::TruncateToInt(loops)) << loops;
}

TEST(VelkranRootMotion, AHighPowerOfATransformIsItsRepeatedCompositionBesideGlm)
{
    // A turning step: its powers walk round a circle (radius about 110), so errors in the turn show
    // in the position. Beside the exact power in double precision, the power is as close as
    // composing the step n times in float is.
    va::xform x;
    x.t = Vector3f(0.5f, -0.25f, 1.0f);
    x.q = AxisAngle(Vector3f(0.3f, 1.0f, 0.2f), 0.01f);
    x.s = Vector3f(2.0f, 2.0f, 2.0f); // ignored
    for (int n : {5, 16, 17, 1000, 123457})
    {
        const glm::dquat q = glm::normalize(glm::dquat(x.q.w, x.q.x, x.q.y, x.q.z));
        const glm::dvec3 t(x.t.x, x.t.y, x.t.z);
        glm::dquat rq(1.0, 0.0, 0.0, 0.0);
        glm::dvec3 rt(0.0);
        glm::quat fq(1.0f, 0.0f, 0.0f, 0.0f);
        glm::vec3 ft(0.0f);
        for (int i = 0; i < n; ++i)
        {
            rt += rq * t;
            rq = rq * q;
            ft += fq * glm::vec3(t);
            fq = fq * glm::quat(x.q.w, x.q.x, x.q.y, x.q.z);
        }
        const double stepByStep = glm::length(glm::dvec3(ft) - rt) + 1e-6 * (1.0 + glm::length(rt));
        const va::xform p = va::xformPrePow(x, n);
        EXPECT_LE(glm::length(glm::dvec3(p.t.x, p.t.y, p.t.z) - rt), 2.0 * stepByStep) << n;
        const double turnByTurn = 1.0 - std::fabs(glm::dot(glm::normalize(glm::dquat(fq)), rq)) + 1e-6;
        EXPECT_LE(1.0 - std::fabs(glm::dot(glm::dquat(p.q.w, p.q.x, p.q.y, p.q.z), rq)), 2.0 * turnByTurn) << n;
        ExpectNear(Vector3f(1.0f, 1.0f, 1.0f), p.s, 0.0f, "scale");
    }
}

TEST(VelkranRootMotion, ATimeFarPastTheEndOfALoopingClipAppliesAllItsCyclesAtOnce)
{
    // A looping walk of 2 m forward per loop, its motion cycles applied; the time a script may set.
    RootClip walk(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 2.0f));
    walk.clip.m_LoopTime = true;
    const float atStart[7] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    const struct
    {
        float time;
        double metres;
    } cases[] = {
        {1.5e9f, 3e9},
        {std::numeric_limits<float>::infinity(), 2.0 * std::numeric_limits<int>::max()},
        {-1.5e9f, -3e9},
    };
    for (const auto& c : cases)
    {
        va::ClipMuscleInput input;
        input.m_PreviousTime = 0.0f;
        input.m_Time = c.time;
        input.m_ApplyMotionCycles = true;
        va::MotionOutput output;
        va::EvaluateRootMotion(walk.clip, input, atStart, atStart, 7, output);
        EXPECT_NEAR(c.metres, output.m_MotionX.t.z, 1e-5 * std::fabs(c.metres)) << c.time;
        EXPECT_FLOAT_EQ(0.0f, output.m_MotionX.t.x) << c.time;
        EXPECT_TRUE(std::isfinite(output.m_MotionX.q.w)) << c.time;
    }
}

TEST(VelkranRootMotion, ARootCurveClipMovesByItsRootAndTurnsOnlyAboutTheVertical)
{
    RootClip walk(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(4.0f, 0.0f, 2.0f));
    // A quarter of the clip (0.5 s) from 0.25 to 0.5: the root went (1, 0.2, 0.5) → (2, 0.4, 1), with
    // a pitch and a yaw; the motion keeps the yaw.
    const Quaternionf yaw0 = AxisAngle(Vector3f(0.0f, 1.0f, 0.0f), 0.1f),
                      yaw1 = AxisAngle(Vector3f(0.0f, 1.0f, 0.0f), 0.4f);
    const Quaternionf pitch = AxisAngle(Vector3f(1.0f, 0.0f, 0.0f), 0.3f);
    const va::MotionOutput step =
        walk.Step(0.25f, 0.5f, Vector3f(1.0f, 0.2f, 0.5f), Vector3f(2.0f, 0.4f, 1.0f), yaw0 * pitch, yaw1 * pitch);
    EXPECT_FLOAT_EQ(0.5f, step.m_DeltaTime);
    // The displacement is seen from the previous motion frame (turned by the first yaw).
    const Vector3f displacement = RotateVectorByQuat(Conjugate(yaw0), Vector3f(1.0f, 0.2f, 0.5f));
    ExpectNear(displacement / 0.5f, step.m_Velocity, 1e-4f, "velocity");
    ExpectNear(Vector3f(0.0f, 0.3f / 0.5f, 0.0f), step.m_AngularVelocity, 1e-4f, "angular velocity");
    va::MotionOutput delta = step;
    ExpectSameRotation(AxisAngle(Vector3f(0.0f, 1.0f, 0.0f), 0.3f), va::MotionOutputGetDeltaRotation(delta), "turn");

    // Settings of the clip: no vertical move, then no horizontal one, then no turn.
    walk.clip.m_LoopBlendPositionY = true;
    EXPECT_EQ(0.0f, walk.Step(0.25f, 0.5f, Vector3f(1.0f, 0.2f, 0.5f), Vector3f(2.0f, 0.4f, 1.0f)).m_Velocity.y);
    walk.clip.m_LoopBlendPositionY = false;
    walk.clip.m_LoopBlendPositionXZ = true;
    const va::MotionOutput flat = walk.Step(0.25f, 0.5f, Vector3f(1.0f, 0.2f, 0.5f), Vector3f(2.0f, 0.4f, 1.0f));
    EXPECT_EQ(0.0f, flat.m_Velocity.x);
    EXPECT_EQ(0.0f, flat.m_Velocity.z);
    EXPECT_NEAR(0.4f, flat.m_Velocity.y, 1e-5f);
    walk.clip.m_LoopBlendPositionXZ = false;
    walk.clip.m_LoopBlendOrientation = true;
    ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), walk.Step(0.25f, 0.5f, Vector3f(), Vector3f(), yaw0, yaw1).m_AngularVelocity,
               0.0f, "no turn");

    // A non-looping clip at one time does not move; speed 0 moves nothing either.
    walk.clip.m_LoopBlendOrientation = false;
    const va::MotionOutput still = walk.Step(0.5f, 0.5f, Vector3f(2.0f, 0.0f, 1.0f), Vector3f(2.0f, 0.0f, 1.0f));
    ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), still.m_Velocity, 0.0f, "same time");
    const va::MotionOutput stopped = walk.Step(0.25f, 0.5f, Vector3f(1.0f, 0.0f, 0.5f), Vector3f(2.0f, 0.0f, 1.0f),
                                               Quaternionf::identity(), Quaternionf::identity(), 0.0f);
    EXPECT_EQ(0.0f, stopped.m_DeltaTime);
    ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), stopped.m_Velocity, 0.0f, "speed 0");
}

TEST(VelkranRootMotion, ALoopingClipCrossingItsEndKeepsItsPaceAndOffsetsTurnTheMotion)
{
    RootClip walk(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(4.0f, 0.0f, 0.0f));
    walk.clip.m_LoopTime = true;
    // From 0.9 to 1.1 of the clip (0.4 s): the root went from 3.6 to the end, then from the start to 0.4.
    const va::MotionOutput across = walk.Step(0.9f, 1.1f, Vector3f(3.6f, 0.0f, 0.0f), Vector3f(0.4f, 0.0f, 0.0f));
    EXPECT_NEAR(0.4f, across.m_DeltaTime, 1e-6f);
    ExpectNear(Vector3f(2.0f, 0.0f, 0.0f), across.m_Velocity, 1e-4f, "across the loop");
    // Backwards across the loop at the same pace.
    const va::MotionOutput back = walk.Step(1.1f, 0.9f, Vector3f(0.4f, 0.0f, 0.0f), Vector3f(3.6f, 0.0f, 0.0f));
    ExpectNear(Vector3f(2.0f, 0.0f, 0.0f), back.m_Velocity, 1e-4f, "backwards");

    // An orientation offset of 90 degrees turns every motion rotation a quarter turn; 450 the same.
    walk.clip.m_OrientationOffsetY = 90.0f;
    const va::MotionOutput quarter = walk.Step(0.25f, 0.5f, Vector3f(1.0f, 0.0f, 0.0f), Vector3f(2.0f, 0.0f, 0.0f));
    walk.clip.m_OrientationOffsetY = 450.0f;
    const va::MotionOutput again = walk.Step(0.25f, 0.5f, Vector3f(1.0f, 0.0f, 0.0f), Vector3f(2.0f, 0.0f, 0.0f));
    ExpectNear(quarter.m_Velocity, again.m_Velocity, 1e-4f, "450 is 90");
    // The root's move along +x, seen from a motion frame turned a quarter about +y: along +z.
    ExpectNear(Vector3f(0.0f, 0.0f, 2.0f), quarter.m_Velocity, 1e-4f, "turned a quarter");
    // The root relative to the motion undoes the offset.
    ExpectSameRotation(AxisAngle(Vector3f(0.0f, 1.0f, 0.0f), -1.5707963f), quarter.m_RootX.q, "root in motion space");
}

TEST(VelkranRootMotion, KeepingTheOriginalHeightLiftsTheMotionToTheLevel)
{
    RootClip lifted(Vector3f(0.0f, 0.7f, 0.0f), Vector3f(1.0f, 0.7f, 0.0f));
    lifted.clip.m_KeepOriginalPositionY = true;
    va::MotionOutput output;
    va::ClipMuscleInput input;
    input.m_RemoveStartOffset = false;
    float values[7];
    RootClip::Values(Vector3f(0.0f, 0.7f, 0.0f), Quaternionf::identity(), values);
    va::EvaluateRootMotion(lifted.clip, input, values, values, 7, output);
    EXPECT_NEAR(0.0f, output.m_MotionStartX.t.y, 1e-6f);
    EXPECT_NEAR(0.7f, output.m_RootX.t.y, 1e-6f);
}

TEST(VelkranMotionOutput, BlendsWeightTranslationsAndFillMissingWeightWithTheIdentity)
{
    va::MotionOutput a, b;
    a.m_Velocity = Vector3f(2.0f, 0.0f, 0.0f);
    a.m_GravityWeight = 1.0f;
    a.m_MotionX.q = AxisAngle(Vector3f(0.0f, 1.0f, 0.0f), 1.0f);
    b.m_Velocity = Vector3f(0.0f, 4.0f, 0.0f);
    b.m_GravityWeight = 0.0f;
    // The same turn as a, stored negated.
    b.m_MotionX.q = -a.m_MotionX.q;
    va::MotionOutput mix;
    mix.m_DeltaTime = 0.5f;
    va::MotionOutputBlendBegin(mix);
    va::MotionOutputBlendNode(mix, a, 0.25f, true, false, {});
    va::MotionOutputBlendNode(mix, b, 0.25f, true, false, {});
    va::MotionOutputBlendEnd(mix, true, false, {}, 0.5f);
    ExpectNear(Vector3f(0.5f, 1.0f, 0.0f), mix.m_Velocity, 1e-6f, "weighted sum");
    EXPECT_FLOAT_EQ(0.5f, mix.m_GravityWeight);
    EXPECT_EQ(0.5f, mix.m_DeltaTime);
    // Half of a's turn with half the identity: half the angle.
    ExpectSameRotation(va::NormalizeFast(a.m_MotionX.q * 0.5f + Quaternionf(0.0f, 0.0f, 0.0f, 0.5f)), mix.m_MotionX.q,
                       "rotation");

    va::MotionOutput none;
    va::MotionOutputBlendBegin(none);
    va::MotionOutputBlendEnd(none, true, false, {}, 0.0f);
    EXPECT_EQ(Quaternionf::identity(), none.m_MotionX.q);
    ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), none.m_Velocity, 0.0f, "nothing");

    // An override of weight 1 or more (or not a number) copies; below it lerps.
    for (float weight : {1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        va::MotionOutput over = a;
        va::MotionAddOverrideLayer(over, b, weight, true, false, {});
        ExpectNear(b.m_Velocity, over.m_Velocity, 0.0f, "copy");
    }
    va::MotionOutput half = a;
    va::MotionAddOverrideLayer(half, b, 0.5f, true, false, {});
    ExpectNear(Vector3f(1.0f, 2.0f, 0.0f), half.m_Velocity, 1e-6f, "lerp");
    ExpectSameRotation(a.m_MotionX.q, half.m_MotionX.q, "q and -q");
}

namespace
{
// An output whose every field differs from the cleared state and from Sample(seed) of another seed.
va::MotionOutput Sample(float seed)
{
    va::MotionOutput o;
    o.m_DeltaTime = 0.1f * seed;
    o.m_Velocity = Vector3f(seed, 2.0f * seed, -seed);
    o.m_AngularVelocity = Vector3f(-seed, 0.5f, seed);
    o.m_GravityWeight = 0.1f * seed;
    o.m_FeetPivotWeight = 0.2f * seed;
    o.m_LeftFootSpeedT = seed;
    o.m_LeftFootSpeedQ = 2.0f * seed;
    o.m_RightFootSpeedT = 3.0f * seed;
    o.m_RightFootSpeedQ = 4.0f * seed;
    int k = 0;
    for (va::xform* x : {&o.m_RootX, &o.m_MotionX, &o.m_MotionStartX, &o.m_MotionStopX, &o.m_TargetX,
                         &o.m_LeftFootDeltaX, &o.m_RightFootDeltaX})
    {
        x->t = Vector3f(seed + float(k), seed, -float(k));
        x->q = AxisAngle(Vector3f(1.0f, float(k), seed), 0.2f * seed + 0.1f * float(k));
        ++k;
    }
    return o;
}

struct Groups
{
    bool motion, target, leftFoot, rightFoot, pivot;
};

// Which groups of destination differ from what they were.
Groups Changed(const va::MotionOutput& before, const va::MotionOutput& after)
{
    const auto same = [](const va::xform& a, const va::xform& b) { return a.t == b.t && a.q == b.q && a.s == b.s; };
    return Groups{
        !(before.m_Velocity == after.m_Velocity) || !same(before.m_MotionX, after.m_MotionX) ||
            !same(before.m_RootX, after.m_RootX) || before.m_GravityWeight != after.m_GravityWeight,
        !same(before.m_TargetX, after.m_TargetX),
        !same(before.m_LeftFootDeltaX, after.m_LeftFootDeltaX) || before.m_LeftFootSpeedT != after.m_LeftFootSpeedT,
        !same(before.m_RightFootDeltaX, after.m_RightFootDeltaX) || before.m_RightFootSpeedQ != after.m_RightFootSpeedQ,
        before.m_FeetPivotWeight != after.m_FeetPivotWeight};
}

va::HumanPartMask MaskOf(std::initializer_list<int> bits)
{
    va::HumanPartMask mask;
    for (int bit : bits)
        mask.m_Words[bit >> 5] |= 1u << (bit & 31);
    return mask;
}
} // namespace

// Clearing gives every field, to the last one, the value of a new output.
TEST(VelkranMotionOutput, ClearingGivesEveryFieldItsNewValue)
{
    va::MotionOutput output = Sample(3.0f);
    output.m_RightFootDeltaX.s = Vector3f(2.0f, 3.0f, 4.0f);
    output.m_RootX.s = Vector3f(5.0f, 6.0f, 7.0f);
    va::MotionOutputClear(output);
    const va::MotionOutput fresh;
    EXPECT_EQ(0, std::memcmp(&fresh, &output, sizeof(va::MotionOutput)));
    EXPECT_EQ(1.0f, output.m_RootX.s.x);
    EXPECT_EQ(1.0f, output.m_RightFootDeltaX.q.w);
    EXPECT_EQ(1.0f, output.m_RightFootDeltaX.s.z);
    EXPECT_EQ(0.0f, output.m_FeetPivotWeight);
    EXPECT_EQ(0.0f, output.m_DeltaTime);
}

// Copy, blend and override each touch the groups the flags make live and nothing else; none
// changes the destination's delta time.
TEST(VelkranMotionOutput, EachOperationTouchesTheGroupsItsFlagsMakeLiveAndNoOther)
{
    const struct
    {
        const char* what;
        bool withMotion, isHuman;
        va::HumanPartMask mask;
        Groups live;
    } rows[] = {
        {"nothing", false, false, va::HumanPartMask::FullBody(), {false, false, false, false, false}},
        {"generic: the target is where the motion stands", true, false, {}, {true, true, false, false, false}},
        {"human, full body", false, true, va::HumanPartMask::FullBody(), {true, true, true, true, true}},
        {"human, no bits", false, true, {}, {false, false, false, false, true}},
        {"human, root", false, true, MaskOf({0}), {true, true, false, false, true}},
        {"human with motion, left foot: no target", true, true, MaskOf({53}), {true, false, true, false, true}},
        {"human, right foot", false, true, MaskOf({54, 57, 65}), {false, false, false, true, true}},
    };
    const va::MotionOutput source = Sample(3.0f);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        for (int operation = 0; operation < 3; ++operation)
        {
            SCOPED_TRACE(operation);
            va::MotionOutput destination = Sample(1.0f);
            const float deltaTime = destination.m_DeltaTime;
            // A blend is seen against the begun destination: dead groups stay as Begin left them.
            if (operation == 2)
                va::MotionOutputBlendBegin(destination);
            const va::MotionOutput before = destination;
            if (operation == 0)
                va::MotionOutputCopy(destination, source, row.withMotion, row.isHuman, row.mask);
            else if (operation == 1)
                va::MotionAddOverrideLayer(destination, source, 0.5f, row.withMotion, row.isHuman, row.mask);
            else
            {
                va::MotionOutputBlendNode(destination, source, 0.75f, row.withMotion, row.isHuman, row.mask);
                va::MotionOutputBlendEnd(destination, row.withMotion, row.isHuman, row.mask, 0.75f);
            }
            const Groups changed = Changed(before, destination);
            EXPECT_EQ(row.live.motion, changed.motion);
            EXPECT_EQ(row.live.target, changed.target);
            EXPECT_EQ(row.live.leftFoot, changed.leftFoot);
            EXPECT_EQ(row.live.rightFoot, changed.rightFoot);
            EXPECT_EQ(row.live.pivot, changed.pivot);
            EXPECT_EQ(deltaTime, destination.m_DeltaTime);
        }
    }
}

// A human's blend beside the same weighted sums written with glm: translations stay weighted sums,
// rotations (q against -q among them) take the missing weight as the identity, the pivot weight is
// the weighted average, the feet's speeds the larger of the inputs'. An override at weight 0 keeps
// the destination but for its live rotations normalised and its feet's speeds the larger.
TEST(VelkranMotionOutput, AHumansFeetAndTargetBlendBesideGlmAndTheirSpeedsTakeTheLarger)
{
    const auto G = [](const Quaternionf& q) { return glm::quat(q.w, q.x, q.y, q.z); };
    va::MotionOutput a = Sample(1.0f), b = Sample(2.0f);
    a.m_LeftFootSpeedT = 2.0f;
    b.m_LeftFootSpeedT = 1.0f;
    b.m_TargetX.q = -a.m_TargetX.q;
    const va::HumanPartMask full = va::HumanPartMask::FullBody();
    va::MotionOutput mix;
    mix.m_DeltaTime = 0.25f;
    va::MotionOutputBlendBegin(mix);
    va::MotionOutputBlendNode(mix, a, 0.1f, false, true, full);
    va::MotionOutputBlendNode(mix, b, 0.7f, false, true, full);
    va::MotionOutputBlendEnd(mix, false, true, full, 0.8f);
    EXPECT_EQ(2.0f, mix.m_LeftFootSpeedT);
    EXPECT_EQ(b.m_RightFootSpeedQ, mix.m_RightFootSpeedQ);
    EXPECT_NEAR((0.1f * a.m_FeetPivotWeight + 0.7f * b.m_FeetPivotWeight) / 0.8f, mix.m_FeetPivotWeight, 1e-6f);
    EXPECT_EQ(0.25f, mix.m_DeltaTime);
    ExpectNear(a.m_LeftFootDeltaX.t * 0.1f + b.m_LeftFootDeltaX.t * 0.7f, mix.m_LeftFootDeltaX.t, 1e-6f, "foot t");
    const auto reference = [&](const Quaternionf& qa, const Quaternionf& qb)
    {
        glm::quat sum = 0.1f * G(qa);
        const glm::quat other = G(qb);
        sum += glm::dot(sum, other) < 0.0f ? -0.7f * other : 0.7f * other;
        sum += glm::quat(0.2f, 0.0f, 0.0f, 0.0f);
        return glm::normalize(sum);
    };
    for (const auto& [ours, qa, qb, what] :
         {std::tuple{mix.m_TargetX.q, a.m_TargetX.q, b.m_TargetX.q, "target, q against -q"},
          std::tuple{mix.m_LeftFootDeltaX.q, a.m_LeftFootDeltaX.q, b.m_LeftFootDeltaX.q, "left foot"},
          std::tuple{mix.m_MotionX.q, a.m_MotionX.q, b.m_MotionX.q, "motion"}})
    {
        const glm::quat expected = reference(qa, qb);
        const glm::quat actual = G(ours);
        EXPECT_NEAR(1.0f, std::fabs(glm::dot(expected, actual)), 1e-6f) << what;
        EXPECT_NEAR(1.0f, glm::length(actual), 1e-6f) << what;
    }
    // The target of q and -q is q's turn, not a cancelled one.
    ExpectSameRotation(va::NormalizeFast(a.m_TargetX.q * 0.8f + Quaternionf(0.0f, 0.0f, 0.0f, 0.2f)), mix.m_TargetX.q,
                       "q and -q");

    va::MotionOutput kept = a;
    kept.m_TargetX.q = a.m_TargetX.q * 3.0f;
    va::MotionAddOverrideLayer(kept, b, 0.0f, false, true, full);
    EXPECT_NEAR(1.0f, std::sqrt(SqrMagnitude(kept.m_TargetX.q)), 1e-6f);
    ExpectSameRotation(a.m_TargetX.q, kept.m_TargetX.q, "normalised, not turned");
    ExpectNear(a.m_Velocity, kept.m_Velocity, 0.0f, "kept");
    EXPECT_EQ(b.m_RightFootSpeedT, kept.m_RightFootSpeedT);
    EXPECT_EQ(2.0f, kept.m_LeftFootSpeedT);
}

TEST(VelkranMotionOutput, DeltasAndVelocitiesTurnIntoEachOtherOverTheDeltaTime)
{
    va::MotionOutput output;
    va::MotionOutputSetDeltaPosition(output, Vector3f(1.0f, 2.0f, 3.0f));
    ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), output.m_Velocity, 0.0f, "no time");
    EXPECT_EQ(Quaternionf::identity(), va::MotionOutputGetDeltaRotation(output));
    output.m_DeltaTime = 0.25f;
    va::xform delta;
    delta.t = Vector3f(1.0f, 2.0f, 3.0f);
    delta.q = AxisAngle(Vector3f(1.0f, 1.0f, 0.0f), 0.8f);
    va::MotionOutputSetDeltaTransform(output, delta);
    ExpectNear(Vector3f(4.0f, 8.0f, 12.0f), output.m_Velocity, 1e-5f, "velocity");
    const va::xform back = va::MotionOutputGetDeltaTransform(output);
    ExpectNear(delta.t, back.t, 1e-6f, "displacement");
    ExpectSameRotation(delta.q, back.q, "turn");
}

// Random turns (every axis, angles up to 3 radians) and displacements over several step times: the
// velocities set from them are Eigen's rotation vector and the displacement over the time, and the
// getters give the same turn and displacement back. (Nearer a half turn the angle, taken from the
// vector part through sqrt(1 - a^2), keeps fewer digits than 1e-6: a frame turns far less.)
TEST(VelkranMotionOutput, RandomTurnsSetAsVelocitiesAreEigensRotationVectorsAndComeBack)
{
    std::mt19937 random(170);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), angle(0.0f, 3.0f);
    const float times[] = {1.0f / 60.0f, 0.1f, 0.5f, 2.0f};
    for (int i = 0; i < 400; ++i)
    {
        const Vector3f axis(unit(random), unit(random), unit(random));
        if (Magnitude(axis) < 0.05f)
            continue;
        const float radians = i < 4 ? float(i) * 1e-4f : angle(random);
        const Quaternionf q = AxisAngle(axis, radians);
        const Vector3f d(unit(random) * 3.0f, unit(random) * 3.0f, unit(random) * 3.0f);
        va::MotionOutput output;
        output.m_DeltaTime = times[i % 4];
        va::xform delta;
        delta.t = d;
        delta.q = q;
        va::MotionOutputSetDeltaTransform(output, delta);

        const Eigen::AngleAxisd reference(Eigen::Quaterniond(q.w, q.x, q.y, q.z).normalized());
        const Eigen::Vector3d vector = reference.axis() * reference.angle() / double(output.m_DeltaTime);
        for (int k = 0; k < 3; ++k)
        {
            const double tolerance = 1e-6 * (1.0 + std::fabs(vector[k]));
            EXPECT_NEAR(vector[k], double(output.m_AngularVelocity[k]), tolerance) << "turn " << i << " lane " << k;
            const double velocity = double(d[k]) / double(output.m_DeltaTime);
            EXPECT_NEAR(velocity, double(output.m_Velocity[k]), 1e-6 * (1.0 + std::fabs(velocity)))
                << "move " << i << " lane " << k;
        }
        const va::xform back = va::MotionOutputGetDeltaTransform(output);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(d[k], back.t[k], 1e-6f * (1.0f + std::fabs(d[k]))) << "displacement " << i;
        const float sign = Dot(q, back.q) < 0.0f ? -1.0f : 1.0f;
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(q[k], sign * back.q[k], 1e-6f) << "rotation " << i << " lane " << k;
        EXPECT_EQ(1.0f, back.s.x);
    }
}

// A humanoid clip's feet: each foot goal's step seen from where it stood in the previous motion
// frame, and its speeds. The body moves 0.2 along x over 0.1 s; the left foot goes with it, the
// right one stays planted in the world (its goal, relative to the body, slides back by the same).
// The pivot weight is 1 for a clip whose motion follows its root; a generic evaluation leaves the
// feet alone.
TEST(VelkranRootMotion, AHumanoidClipsFeetStepsAreSeenFromWhereTheyStood)
{
    RootClip root(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(4.0f, 1.0f, 0.0f));
    va::ClipMuscleConstant& clip = root.clip;
    // The feet goals (slots 14 and 21) are curves 7-13 and 14-20.
    for (int i = 0; i < 14; ++i)
    {
        clip.m_IndexArray[14 + i] = 7 + i;
        clip.m_ValueArrayDelta.PushBack(root.blob.Allocator(), {0.0f, 0.0f});
    }
    const Quaternionf turn = AxisAngle(Vector3f(0.0f, 1.0f, 0.0f), 0.3f);
    float previous[21], current[21];
    RootClip::Values(Vector3f(0.0f, 1.0f, 0.0f), Quaternionf::identity(), previous);
    RootClip::Values(Vector3f(0.2f, 1.0f, 0.0f), Quaternionf::identity(), current);
    RootClip::Values(Vector3f(-0.1f, -1.0f, 0.0f), Quaternionf::identity(), previous + 7);
    RootClip::Values(Vector3f(-0.1f, -1.0f, 0.0f), turn, current + 7);
    RootClip::Values(Vector3f(0.1f, -1.0f, 0.0f), Quaternionf::identity(), previous + 14);
    RootClip::Values(Vector3f(-0.1f, -1.0f, 0.0f), Quaternionf::identity(), current + 14);
    va::ClipMuscleInput input;
    input.m_PreviousTime = 0.0f;
    input.m_Time = 0.05f; // 0.1 s of the two-second clip
    for (bool human : {true, false})
    {
        SCOPED_TRACE(human);
        va::MotionOutput output;
        va::EvaluateRootMotion(clip, input, previous, current, 21, output, human);
        ASSERT_NEAR(0.1f, output.m_DeltaTime, 1e-6f);
        ExpectNear(Vector3f(2.0f, 0.0f, 0.0f), output.m_Velocity, 1e-4f, "velocity");
        EXPECT_EQ(1.0f, output.m_FeetPivotWeight);
        if (!human)
        {
            EXPECT_EQ(0.0f, output.m_LeftFootSpeedT);
            ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), output.m_LeftFootDeltaX.t, 0.0f, "generic left");
            continue;
        }
        ExpectNear(Vector3f(0.2f, 0.0f, 0.0f), output.m_LeftFootDeltaX.t, 1e-5f, "left delta");
        ExpectSameRotation(turn, output.m_LeftFootDeltaX.q, "left turn");
        EXPECT_NEAR(2.0f, output.m_LeftFootSpeedT, 1e-4f);
        EXPECT_NEAR(3.0f, output.m_LeftFootSpeedQ, 1e-4f);
        ExpectNear(Vector3f(0.0f, 0.0f, 0.0f), output.m_RightFootDeltaX.t, 1e-5f, "right delta");
        EXPECT_NEAR(0.0f, output.m_RightFootSpeedT, 1e-4f);
    }
}

// A human clip played mirrored moves as its mirror image (velocity x and the turn's y and z change
// sign, the feet exchange); a generic one is not mirrored. With height from feet the motion stands
// no higher than the lower foot.
TEST(VelkranRootMotion, AMirroredHumanClipMovesAsItsMirrorImageAndHeightFromFeetLowersTheMotion)
{
    RootClip root(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(4.0f, 1.0f, 2.0f));
    va::ClipMuscleConstant& clip = root.clip;
    for (int i = 0; i < 14; ++i)
    {
        clip.m_IndexArray[14 + i] = 7 + i;
        clip.m_ValueArrayDelta.PushBack(root.blob.Allocator(), {0.0f, 0.0f});
    }
    const Quaternionf yaw0 = AxisAngle(Vector3f(0.0f, 1.0f, 0.0f), 0.1f),
                      yaw1 = AxisAngle(Vector3f(0.0f, 1.0f, 0.0f), 0.4f);
    float previous[21], current[21];
    RootClip::Values(Vector3f(0.0f, 1.0f, 0.0f), yaw0, previous);
    RootClip::Values(Vector3f(0.2f, 1.0f, 0.1f), yaw1, current);
    RootClip::Values(Vector3f(-0.1f, -0.9f, 0.0f), Quaternionf::identity(), previous + 7);
    RootClip::Values(Vector3f(-0.1f, -0.9f, 0.3f), Quaternionf::identity(), current + 7);
    RootClip::Values(Vector3f(0.1f, -0.7f, 0.0f), Quaternionf::identity(), previous + 14);
    RootClip::Values(Vector3f(0.1f, -0.7f, 0.0f), Quaternionf::identity(), current + 14);
    va::ClipMuscleInput input;
    input.m_PreviousTime = 0.0f;
    input.m_Time = 0.05f;
    auto run = [&](bool mirror, bool human)
    {
        input.m_Mirror = mirror;
        va::MotionOutput output;
        va::EvaluateRootMotion(clip, input, previous, current, 21, output, human);
        return output;
    };
    const va::MotionOutput plain = run(false, true), mirrored = run(true, true);
    ExpectNear(Vector3f(-plain.m_Velocity.x, plain.m_Velocity.y, plain.m_Velocity.z), mirrored.m_Velocity, 1e-5f,
               "velocity");
    ExpectNear(Vector3f(plain.m_AngularVelocity.x, -plain.m_AngularVelocity.y, -plain.m_AngularVelocity.z),
               mirrored.m_AngularVelocity, 1e-5f, "turn");
    EXPECT_NEAR(plain.m_LeftFootSpeedT, mirrored.m_RightFootSpeedT, 1e-5f);
    EXPECT_NEAR(plain.m_RightFootSpeedT, mirrored.m_LeftFootSpeedT, 1e-5f);
    EXPECT_GT(plain.m_LeftFootSpeedT, 1.0f) << "the left foot steps, the right stands";
    const va::MotionOutput generic = run(false, false), genericMirrored = run(true, false);
    ExpectNear(generic.m_Velocity, genericMirrored.m_Velocity, 0.0f, "a generic clip is not mirrored");

    // Height from feet: the root is at 1, the feet at 0.1 and 0.3 above ground; the motion comes
    // down to the lower foot at both times, so the step has no vertical move but the motion is low.
    input.m_Mirror = false;
    clip.m_HeightFromFeet = true;
    input.m_RemoveStartOffset = false;
    const va::MotionOutput grounded = run(false, true);
    EXPECT_NEAR(0.1f, grounded.m_MotionX.t.y, 1e-5f);
    clip.m_HeightFromFeet = false;
    EXPECT_NEAR(1.0f, run(false, true).m_MotionX.t.y, 1e-5f);
    EXPECT_NEAR(1.0f, run(false, false).m_MotionX.t.y, 1e-5f);
    clip.m_HeightFromFeet = true;
    EXPECT_NEAR(1.0f, run(false, false).m_MotionX.t.y, 1e-5f) << "only for a human";
}
