#include "Runtime/Animation/Velkran/MotionOutput.h"

#include <cmath>
#include <new>

namespace velkran
{
namespace animation
{
namespace
{
[[gnu::always_inline]] inline Quaternionf Normalized(const Quaternionf& q)
{
    return NormalizeFast(q);
}
} // namespace

xform Inverse(const xform& x)
{
    xform r;
    r.q = Conjugate(x.q);
    r.t = RotateVectorByQuat(r.q, -x.t);
    return r;
}

namespace
{
// Adds weight times q to the accumulator, on the accumulator's side of the sphere.
[[gnu::always_inline]] inline void Accumulate(Quaternionf& accumulator, const Quaternionf& q, float weight)
{
    const float signedWeight = std::signbit(Dot(q, accumulator)) ? -weight : weight;
    accumulator += q * signedWeight;
}

[[gnu::always_inline]] inline void BlendX(xform& destination, const xform& source, float weight)
{
    destination.t += source.t * weight;
    Accumulate(destination.q, source.q, weight);
}

[[gnu::always_inline]] inline void LerpX(xform& destination, const xform& source, float weight)
{
    destination.t = Lerp(destination.t, source.t, weight);
    destination.s = Lerp(destination.s, source.s, weight);
    const Quaternionf s = std::signbit(Dot(source.q, destination.q)) ? -source.q : source.q;
    destination.q = Normalized(destination.q + (s - destination.q) * weight);
}
} // namespace

namespace
{
// Which groups an operation's flags make live.
struct LiveGroups
{
    bool motion;
    bool target;
    bool leftFoot;
    bool rightFoot;
    bool pivot;
};

// A human's target is a body part's or goal's place, under the mask's root; a generic object's is
// where its motion stands, and goes with the motion.
LiveGroups GroupsOf(bool withMotion, bool isHuman, const HumanPartMask& mask)
{
    const bool root = isHuman && mask.Has(HumanPartMask::kRoot);
    return LiveGroups{withMotion || root, isHuman ? root : withMotion,
                      isHuman && mask.Has(HumanPartMask::kLeftFootGoal),
                      isHuman && mask.Has(HumanPartMask::kRightFootGoal), isHuman};
}

// The larger of a and b, or the one that is a number (as fmax, without the library call).
[[gnu::always_inline]] inline float Larger(float a, float b)
{
    return a > b || b != b ? a : b;
}

// Speeds take the larger of the two, not a weighted share.
void LargerSpeeds(float& speedT, float& speedQ, float sourceT, float sourceQ)
{
    speedT = Larger(speedT, sourceT);
    speedQ = Larger(speedQ, sourceQ);
}
// One pass over the live groups of source into destination by weight, with the step the operation
// takes on transforms and on values: the blend adds the weighted source, the override layer moves
// towards it. Either way the feet's speeds take the larger of the two.
template<class MixX, class MixValue>
[[gnu::always_inline]] inline void MixLiveGroups(MotionOutput& destination, const MotionOutput& source, float weight,
                                                 const LiveGroups& live, MixX mixX, MixValue mixValue)
{
    if (live.motion)
    {
        mixValue(destination.m_Velocity, source.m_Velocity, weight);
        mixValue(destination.m_AngularVelocity, source.m_AngularVelocity, weight);
        mixValue(destination.m_GravityWeight, source.m_GravityWeight, weight);
        mixX(destination.m_RootX, source.m_RootX, weight);
        mixX(destination.m_MotionX, source.m_MotionX, weight);
        mixX(destination.m_MotionStartX, source.m_MotionStartX, weight);
        mixX(destination.m_MotionStopX, source.m_MotionStopX, weight);
    }
    if (live.target)
        mixX(destination.m_TargetX, source.m_TargetX, weight);
    if (live.leftFoot)
    {
        mixX(destination.m_LeftFootDeltaX, source.m_LeftFootDeltaX, weight);
        LargerSpeeds(destination.m_LeftFootSpeedT, destination.m_LeftFootSpeedQ, source.m_LeftFootSpeedT,
                     source.m_LeftFootSpeedQ);
    }
    if (live.rightFoot)
    {
        mixX(destination.m_RightFootDeltaX, source.m_RightFootDeltaX, weight);
        LargerSpeeds(destination.m_RightFootSpeedT, destination.m_RightFootSpeedQ, source.m_RightFootSpeedT,
                     source.m_RightFootSpeedQ);
    }
    if (live.pivot)
        mixValue(destination.m_FeetPivotWeight, source.m_FeetPivotWeight, weight);
}
} // namespace

void MotionOutputCopy(MotionOutput& destination, const MotionOutput& source, bool withMotion, bool isHuman,
                      const HumanPartMask& mask)
{
    const LiveGroups live = GroupsOf(withMotion, isHuman, mask);
    if (live.motion)
    {
        destination.m_Velocity = source.m_Velocity;
        destination.m_AngularVelocity = source.m_AngularVelocity;
        destination.m_GravityWeight = source.m_GravityWeight;
        destination.m_RootX = source.m_RootX;
        destination.m_MotionX = source.m_MotionX;
        destination.m_MotionStartX = source.m_MotionStartX;
        destination.m_MotionStopX = source.m_MotionStopX;
    }
    if (live.target)
        destination.m_TargetX = source.m_TargetX;
    if (live.leftFoot)
    {
        destination.m_LeftFootDeltaX = source.m_LeftFootDeltaX;
        destination.m_LeftFootSpeedT = source.m_LeftFootSpeedT;
        destination.m_LeftFootSpeedQ = source.m_LeftFootSpeedQ;
    }
    if (live.rightFoot)
    {
        destination.m_RightFootDeltaX = source.m_RightFootDeltaX;
        destination.m_RightFootSpeedT = source.m_RightFootSpeedT;
        destination.m_RightFootSpeedQ = source.m_RightFootSpeedQ;
    }
    if (live.pivot)
        destination.m_FeetPivotWeight = source.m_FeetPivotWeight;
}

namespace
{
// A cleared record whose rotations are zero sums, ready for weighted inputs.
MotionOutput BlendStart()
{
    MotionOutput start;
    for (xform* x : {&start.m_RootX, &start.m_MotionX, &start.m_MotionStartX, &start.m_MotionStopX, &start.m_TargetX,
                     &start.m_LeftFootDeltaX, &start.m_RightFootDeltaX})
        x->q = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
    return start;
}
} // namespace

// Copied over the output, as a clear is: a record built in place and assigned took a string store
// and a string copy each mixer's node.
void MotionOutputBlendBegin(MotionOutput& output)
{
    static const MotionOutput s_Start = BlendStart();
    const float deltaTime = output.m_DeltaTime;
    detail::CopyRecord(output, s_Start);
    output.m_DeltaTime = deltaTime;
}

void MotionOutputBlendNode(MotionOutput& destination, const MotionOutput& source, float weight, bool withMotion,
                           bool isHuman, const HumanPartMask& mask)
{
    MixLiveGroups(destination, source, weight, GroupsOf(withMotion, isHuman, mask), BlendX,
                  [](auto& d, const auto& s, float w) { d += s * w; });
}

void MotionOutputBlendEnd(MotionOutput& output, bool withMotion, bool isHuman, const HumanPartMask& mask,
                          float weightSum)
{
    const LiveGroups live = GroupsOf(withMotion, isHuman, mask);
    const float missing = std::fmin(std::fmax(1.0f - weightSum, 0.0f), 1.0f);
    const Quaternionf identity(0.0f, 0.0f, 0.0f, missing);
    if (live.motion)
    {
        if (weightSum > 0.0f)
            output.m_GravityWeight /= weightSum;
        for (xform* x : {&output.m_RootX, &output.m_MotionX, &output.m_MotionStartX, &output.m_MotionStopX})
            x->q = Normalized(x->q + identity);
    }
    if (live.target)
        output.m_TargetX.q = Normalized(output.m_TargetX.q + identity);
    if (live.leftFoot)
        output.m_LeftFootDeltaX.q = Normalized(output.m_LeftFootDeltaX.q + identity);
    if (live.rightFoot)
        output.m_RightFootDeltaX.q = Normalized(output.m_RightFootDeltaX.q + identity);
    if (live.pivot && weightSum > 0.0f)
        output.m_FeetPivotWeight /= weightSum;
}

void MotionAddOverrideLayer(MotionOutput& destination, const MotionOutput& source, float weight, bool withMotion,
                            bool isHuman, const HumanPartMask& mask)
{
    if (!(weight < 1.0f))
    {
        MotionOutputCopy(destination, source, withMotion, isHuman, mask);
        return;
    }
    MixLiveGroups(destination, source, weight, GroupsOf(withMotion, isHuman, mask), LerpX,
                  [](auto& d, const auto& s, float w) { d = d + (s - d) * w; });
}

xform MotionOutputGetDeltaTransform(const MotionOutput& output)
{
    xform x;
    x.t = MotionOutputGetDeltaPosition(output);
    x.q = MotionOutputGetDeltaRotation(output);
    return x;
}

void MotionOutputSetDeltaRotation(MotionOutput& output, const Quaternionf& delta)
{
    const Quaternionf n = NormalizeFast(delta);
    const Vector3f v(n.x, n.y, n.z);
    const float a = Magnitude(v);
    Vector3f rotation(0.0f, 0.0f, 0.0f);
    if (a != 0.0f)
    {
        // 2 asin(a), through the arc tangent of a / sqrt(1 - a²) (a half turn when a reaches 1).
        const float c = std::sqrt(std::fmax(1.0f - a * a, 0.0f));
        rotation = v * (2.0f * std::atan2(a, c) / a);
    }
    output.m_AngularVelocity = output.m_DeltaTime != 0.0f ? rotation / output.m_DeltaTime : Vector3f(0.0f, 0.0f, 0.0f);
}

void MotionOutputSetDeltaTransform(MotionOutput& output, const xform& delta)
{
    MotionOutputSetDeltaPosition(output, delta.t);
    MotionOutputSetDeltaRotation(output, delta.q);
}
} // namespace animation
} // namespace velkran
