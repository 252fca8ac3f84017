#pragma once
// The root motion of one evaluation: how fast the root moves and turns over the evaluation's time
// span, the clip's motion transforms (now, at its start and at its stop), the root relative to the
// motion, and the gravity weight. Clip nodes fill one from their clip; mixers and layers combine
// their inputs' outputs; the Animator turns the final one into the frame's movement.
//
// Least real so far: the humanoid groups (feet, pivot) are carried with the motion, whatever the
// human mask. Plain data, one evaluation at a time.
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

namespace velkran
{
namespace animation
{
// A rigid transform: translation, rotation, scale; the identity by default.
struct xform
{
    Vector3f t = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf q = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Vector3f s = Vector3f(1.0f, 1.0f, 1.0f);
};

// q scaled to unit length; a zero rotation stays zero.
Quaternionf NormalizeFast(const Quaternionf& q);
// a after b: t = a.t + a.q (a.s * b.t), q = a.q b.q, s = a.s * b.s.
xform Compose(const xform& a, const xform& b);
// a⁻¹ ∘ b for unit-scale transforms.
xform InverseCompose(const xform& a, const xform& b);
// The inverse of a rigid transform of unit scale.
xform Inverse(const xform& x);

struct MotionOutput
{
    float m_DeltaTime = 0.0f;
    Vector3f m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_AngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    xform m_RootX;
    xform m_MotionX;
    xform m_MotionStartX;
    xform m_MotionStopX;
    float m_GravityWeight = 0.0f;
    xform m_TargetX;
    // Humanoid: each foot's movement over the evaluation and its speeds (units and radians a
    // second), and how strongly the feet pivot corrects the root's movement.
    xform m_LeftFootDeltaX;
    xform m_RightFootDeltaX;
    float m_LeftFootSpeedT = 0.0f;
    float m_LeftFootSpeedQ = 0.0f;
    float m_RightFootSpeedT = 0.0f;
    float m_RightFootSpeedQ = 0.0f;
    float m_FeetPivotWeight = 0.0f;
};

// The operations take withMotion: whether the object has root motion at all; without it they leave
// the destination alone. None changes the destination's m_DeltaTime but Clear.
void MotionOutputClear(MotionOutput& output);
void MotionOutputCopy(MotionOutput& destination, const MotionOutput& source, bool withMotion);
// A mixer's protocol: Begin, one BlendNode per weighted input (adding its weight to a running sum),
// then End with that sum. Translations and velocities stay weighted sums; rotations fill the weight
// missing to 1 with the identity; the gravity weight becomes the weighted average.
void MotionOutputBlendBegin(MotionOutput& output);
void MotionOutputBlendNode(MotionOutput& destination, const MotionOutput& source, float weight, bool withMotion);
void MotionOutputBlendEnd(MotionOutput& output, bool withMotion, float weightSum);
// A layer laid over destination by weight (a copy from 1 up, and for a weight that is not a number).
void MotionAddOverrideLayer(MotionOutput& destination, const MotionOutput& source, float weight, bool withMotion);

// The evaluation's displacement and turn (m_DeltaTime times the velocities), and their inverse:
// velocities from a displacement or turn over m_DeltaTime (0 when it is 0).
Vector3f MotionOutputGetDeltaPosition(const MotionOutput& output);
Quaternionf MotionOutputGetDeltaRotation(const MotionOutput& output);
xform MotionOutputGetDeltaTransform(const MotionOutput& output);
void MotionOutputSetDeltaPosition(MotionOutput& output, const Vector3f& delta);
void MotionOutputSetDeltaRotation(MotionOutput& output, const Quaternionf& delta);
void MotionOutputSetDeltaTransform(MotionOutput& output, const xform& delta);
} // namespace animation
} // namespace velkran
