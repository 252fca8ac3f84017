#include "Runtime/Animation/Velkran/MotionOutput.h"

#include <cmath>

namespace velkran
{
namespace animation
{
Quaternionf NormalizeFast(const Quaternionf& q)
{
    const float lengthSquared = SqrMagnitude(q);
    return lengthSquared > 0.0f ? q * (1.0f / std::sqrt(lengthSquared)) : q;
}

xform Compose(const xform& a, const xform& b)
{
    xform r;
    r.t = a.t + RotateVectorByQuat(a.q, Scale(a.s, b.t));
    r.q = a.q * b.q;
    r.s = Scale(a.s, b.s);
    return r;
}

xform InverseCompose(const xform& a, const xform& b)
{
    xform r;
    const Quaternionf inverse = Conjugate(a.q);
    r.t = RotateVectorByQuat(inverse, b.t - a.t);
    r.q = inverse * b.q;
    return r;
}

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
void Accumulate(Quaternionf& accumulator, const Quaternionf& q, float weight)
{
    accumulator += std::signbit(Dot(q, accumulator)) ? q * -weight : q * weight;
}

void BlendX(xform& destination, const xform& source, float weight)
{
    destination.t += source.t * weight;
    Accumulate(destination.q, source.q, weight);
}

void LerpX(xform& destination, const xform& source, float weight)
{
    destination.t = Lerp(destination.t, source.t, weight);
    destination.s = Lerp(destination.s, source.s, weight);
    const Quaternionf s = std::signbit(Dot(source.q, destination.q)) ? -source.q : source.q;
    destination.q = NormalizeFast(destination.q + (s - destination.q) * weight);
}
} // namespace

namespace
{
// The feet's groups and the pivot weight, carried with the motion.
void CopyFeet(MotionOutput& destination, const MotionOutput& source)
{
    destination.m_LeftFootDeltaX = source.m_LeftFootDeltaX;
    destination.m_RightFootDeltaX = source.m_RightFootDeltaX;
    destination.m_LeftFootSpeedT = source.m_LeftFootSpeedT;
    destination.m_LeftFootSpeedQ = source.m_LeftFootSpeedQ;
    destination.m_RightFootSpeedT = source.m_RightFootSpeedT;
    destination.m_RightFootSpeedQ = source.m_RightFootSpeedQ;
    destination.m_FeetPivotWeight = source.m_FeetPivotWeight;
}

// Speeds take the larger of the two, not a weighted share.
void LargerSpeeds(MotionOutput& destination, const MotionOutput& source)
{
    destination.m_LeftFootSpeedT = std::fmax(destination.m_LeftFootSpeedT, source.m_LeftFootSpeedT);
    destination.m_LeftFootSpeedQ = std::fmax(destination.m_LeftFootSpeedQ, source.m_LeftFootSpeedQ);
    destination.m_RightFootSpeedT = std::fmax(destination.m_RightFootSpeedT, source.m_RightFootSpeedT);
    destination.m_RightFootSpeedQ = std::fmax(destination.m_RightFootSpeedQ, source.m_RightFootSpeedQ);
}
} // namespace

void MotionOutputClear(MotionOutput& output)
{
    output = MotionOutput();
}

void MotionOutputCopy(MotionOutput& destination, const MotionOutput& source, bool withMotion)
{
    if (!withMotion)
        return;
    destination.m_Velocity = source.m_Velocity;
    destination.m_AngularVelocity = source.m_AngularVelocity;
    destination.m_GravityWeight = source.m_GravityWeight;
    destination.m_RootX = source.m_RootX;
    destination.m_MotionX = source.m_MotionX;
    destination.m_MotionStartX = source.m_MotionStartX;
    destination.m_MotionStopX = source.m_MotionStopX;
    destination.m_TargetX = source.m_TargetX;
    CopyFeet(destination, source);
}

void MotionOutputBlendBegin(MotionOutput& output)
{
    const float deltaTime = output.m_DeltaTime;
    output = MotionOutput();
    output.m_DeltaTime = deltaTime;
    for (xform* x : {&output.m_RootX, &output.m_MotionX, &output.m_MotionStartX, &output.m_MotionStopX,
                     &output.m_TargetX, &output.m_LeftFootDeltaX, &output.m_RightFootDeltaX})
        x->q = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
}

void MotionOutputBlendNode(MotionOutput& destination, const MotionOutput& source, float weight, bool withMotion)
{
    if (!withMotion)
        return;
    destination.m_Velocity += source.m_Velocity * weight;
    destination.m_AngularVelocity += source.m_AngularVelocity * weight;
    destination.m_GravityWeight += source.m_GravityWeight * weight;
    BlendX(destination.m_RootX, source.m_RootX, weight);
    BlendX(destination.m_MotionX, source.m_MotionX, weight);
    BlendX(destination.m_MotionStartX, source.m_MotionStartX, weight);
    BlendX(destination.m_MotionStopX, source.m_MotionStopX, weight);
    BlendX(destination.m_TargetX, source.m_TargetX, weight);
    BlendX(destination.m_LeftFootDeltaX, source.m_LeftFootDeltaX, weight);
    BlendX(destination.m_RightFootDeltaX, source.m_RightFootDeltaX, weight);
    LargerSpeeds(destination, source);
    destination.m_FeetPivotWeight += source.m_FeetPivotWeight * weight;
}

void MotionOutputBlendEnd(MotionOutput& output, bool withMotion, float weightSum)
{
    if (!withMotion)
        return;
    if (weightSum > 0.0f)
    {
        output.m_GravityWeight /= weightSum;
        output.m_FeetPivotWeight /= weightSum;
    }
    const float missing = std::fmin(std::fmax(1.0f - weightSum, 0.0f), 1.0f);
    const Quaternionf identity(0.0f, 0.0f, 0.0f, missing);
    for (xform* x : {&output.m_RootX, &output.m_MotionX, &output.m_MotionStartX, &output.m_MotionStopX,
                     &output.m_TargetX, &output.m_LeftFootDeltaX, &output.m_RightFootDeltaX})
        x->q = NormalizeFast(x->q + identity);
}

void MotionAddOverrideLayer(MotionOutput& destination, const MotionOutput& source, float weight, bool withMotion)
{
    if (!withMotion)
        return;
    if (!(weight < 1.0f))
    {
        MotionOutputCopy(destination, source, withMotion);
        return;
    }
    destination.m_Velocity = Lerp(destination.m_Velocity, source.m_Velocity, weight);
    destination.m_AngularVelocity = Lerp(destination.m_AngularVelocity, source.m_AngularVelocity, weight);
    destination.m_GravityWeight += (source.m_GravityWeight - destination.m_GravityWeight) * weight;
    LerpX(destination.m_RootX, source.m_RootX, weight);
    LerpX(destination.m_MotionX, source.m_MotionX, weight);
    LerpX(destination.m_MotionStartX, source.m_MotionStartX, weight);
    LerpX(destination.m_MotionStopX, source.m_MotionStopX, weight);
    LerpX(destination.m_TargetX, source.m_TargetX, weight);
    LerpX(destination.m_LeftFootDeltaX, source.m_LeftFootDeltaX, weight);
    LerpX(destination.m_RightFootDeltaX, source.m_RightFootDeltaX, weight);
    LargerSpeeds(destination, source);
    destination.m_FeetPivotWeight += (source.m_FeetPivotWeight - destination.m_FeetPivotWeight) * weight;
}

Vector3f MotionOutputGetDeltaPosition(const MotionOutput& output)
{
    return output.m_Velocity * output.m_DeltaTime;
}

Quaternionf MotionOutputGetDeltaRotation(const MotionOutput& output)
{
    const Vector3f v = output.m_AngularVelocity * output.m_DeltaTime;
    const float angle = Magnitude(v);
    if (angle == 0.0f)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const Vector3f axis = v * (std::sin(angle * 0.5f) / angle);
    return Quaternionf(axis.x, axis.y, axis.z, std::cos(angle * 0.5f));
}

xform MotionOutputGetDeltaTransform(const MotionOutput& output)
{
    xform x;
    x.t = MotionOutputGetDeltaPosition(output);
    x.q = MotionOutputGetDeltaRotation(output);
    return x;
}

void MotionOutputSetDeltaPosition(MotionOutput& output, const Vector3f& delta)
{
    output.m_Velocity = output.m_DeltaTime != 0.0f ? delta / output.m_DeltaTime : Vector3f(0.0f, 0.0f, 0.0f);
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
