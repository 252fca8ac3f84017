#pragma once
// The root motion of one evaluation: how fast the root moves and turns over the evaluation's time
// span, the clip's motion transforms (now, at its start and at its stop), the root relative to the
// motion, and the gravity weight. Clip nodes fill one from their clip; mixers and layers combine
// their inputs' outputs; the Animator turns the final one into the frame's movement.
//
// Each operation touches the groups its flags make live: the motion (velocities, gravity weight,
// root and motion transforms) with root motion, or for a human with the mask's root; the target
// for a human with the root, for any other object with the motion; each foot for a human with that foot's goal; the
// pivot weight for a human. Plain data, one evaluation at a time.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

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

// q scaled to unit length; a zero rotation stays zero. Inline: the root-motion and blend steps call
// it a dozen times per clip, and a call stores and reloads the four lanes each time.
[[gnu::always_inline]] inline Quaternionf NormalizeFast(const Quaternionf& q)
{
    const float lengthSquared = SqrMagnitude(q);
    return lengthSquared > 0.0f ? q * (1.0f / std::sqrt(lengthSquared)) : q;
}
// a after b: t = a.t + a.q (a.s * b.t), q = a.q b.q, s = a.s * b.s.
[[gnu::always_inline]] inline xform Compose(const xform& a, const xform& b)
{
    xform r;
    r.t = a.t + RotateVectorByQuat(a.q, Scale(a.s, b.t));
    r.q = a.q * b.q;
    r.s = Scale(a.s, b.s);
    return r;
}
// a⁻¹ ∘ b for unit-scale transforms.
[[gnu::always_inline]] inline xform InverseCompose(const xform& a, const xform& b)
{
    xform r;
    const Quaternionf inverse = Conjugate(a.q);
    r.t = RotateVectorByQuat(inverse, b.t - a.t);
    r.q = inverse * b.q;
    return r;
}
// The inverse of a rigid transform of unit scale.
xform Inverse(const xform& x);

// The human part mask, 66 bits in three words (the third holds bits 64 and 65): bit 0 the root,
// 1 to 52 the muscles, 53 to 56 the goals (53 and 54 the feet), 57 and 58 the hands, 59 to 65 the
// translation degrees of freedom.
struct HumanPartMask
{
    uint32_t m_Words[3] = {0, 0, 0};

    bool Has(int bit) const { return (m_Words[bit >> 5] >> (bit & 31)) & 1u; }
    static HumanPartMask FullBody() { return HumanPartMask{{0xFFFFFFFFu, 0xFFFFFFFFu, 3u}}; }
    bool IsFullBody() const
    {
        return m_Words[0] == 0xFFFFFFFFu && m_Words[1] == 0xFFFFFFFFu && (m_Words[2] & 3u) == 3u;
    }
    static constexpr int kRoot = 0;
    static constexpr int kLeftFootGoal = 53;
    static constexpr int kRightFootGoal = 54;
};

struct MotionOutput
{
    // What the avatar's movement steps read of every avatar each frame comes first, in two cache
    // lines. Humanoid: each foot's movement over the evaluation and how strongly the feet pivot
    // corrects the root's movement.
    float m_DeltaTime = 0.0f;
    Vector3f m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_AngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    float m_FeetPivotWeight = 0.0f;
    xform m_LeftFootDeltaX;
    xform m_RightFootDeltaX;
    xform m_RootX;
    xform m_MotionX;
    xform m_MotionStartX;
    xform m_MotionStopX;
    float m_GravityWeight = 0.0f;
    xform m_TargetX;
    // Each foot's speeds (units and radians a second).
    float m_LeftFootSpeedT = 0.0f;
    float m_LeftFootSpeedQ = 0.0f;
    float m_RightFootSpeedT = 0.0f;
    float m_RightFootSpeedQ = 0.0f;
};

// The operations take withMotion (the object has root motion), isHuman (its avatar is human) and
// the human part mask, and leave the groups they make dead alone; without either flag, all of
// them. None changes the destination's m_DeltaTime but Clear.
namespace detail
{
template<size_t... Chunk>
[[gnu::always_inline]] inline void CopyChunks(unsigned char* to, const unsigned char* from,
                                              std::index_sequence<Chunk...>)
{
    (std::memcpy(to + Chunk * 16, from + Chunk * 16, 16), ...);
}
} // namespace detail
namespace detail
{
// A whole record in 16-byte moves: an assignment was a string copy, whose start-up is long for a
// record this size.
[[gnu::always_inline]] inline void CopyRecord(MotionOutput& output, const MotionOutput& record)
{
    static_assert(std::is_trivially_copyable_v<MotionOutput>);
    constexpr size_t kChunks = sizeof(MotionOutput) / 16, kTail = sizeof(MotionOutput) % 16;
    auto* to = reinterpret_cast<unsigned char*>(&output);
    const auto* from = reinterpret_cast<const unsigned char*>(&record);
    CopyChunks(to, from, std::make_index_sequence<kChunks>());
    std::memcpy(to + kChunks * 16, from + kChunks * 16, kTail);
}
} // namespace detail
// The cleared record copied over the output: built in place, it was zeroed by a string store whose
// start-up was a twentieth of a clip's root motion.
inline void MotionOutputClear(MotionOutput& output)
{
    static const MotionOutput s_Cleared;
    detail::CopyRecord(output, s_Cleared);
}
void MotionOutputCopy(MotionOutput& destination, const MotionOutput& source, bool withMotion, bool isHuman,
                      const HumanPartMask& mask);
// A mixer's protocol: Begin, one BlendNode per weighted input (adding its weight to a running sum),
// then End with that sum. Translations and velocities stay weighted sums; rotations fill the weight
// missing to 1 with the identity; the gravity and pivot weights become weighted averages; the feet's
// speeds the largest of the inputs'.
void MotionOutputBlendBegin(MotionOutput& output);
void MotionOutputBlendNode(MotionOutput& destination, const MotionOutput& source, float weight, bool withMotion,
                           bool isHuman, const HumanPartMask& mask);
void MotionOutputBlendEnd(MotionOutput& output, bool withMotion, bool isHuman, const HumanPartMask& mask,
                          float weightSum);
// A layer laid over destination by weight (a copy from 1 up, and for a weight that is not a number).
void MotionAddOverrideLayer(MotionOutput& destination, const MotionOutput& source, float weight, bool withMotion,
                            bool isHuman, const HumanPartMask& mask);

// The evaluation's displacement and turn (m_DeltaTime times the velocities), and their inverse:
// velocities from a displacement or turn over m_DeltaTime (0 when it is 0). Inline: the avatar's
// movement steps take them for every avatar each frame.
inline Vector3f MotionOutputGetDeltaPosition(const MotionOutput& output)
{
    return output.m_Velocity * output.m_DeltaTime;
}
inline Quaternionf MotionOutputGetDeltaRotation(const MotionOutput& output)
{
    const Vector3f v = output.m_AngularVelocity * output.m_DeltaTime;
    const float angle = Magnitude(v);
    if (angle == 0.0f)
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    const Vector3f axis = v * (std::sin(angle * 0.5f) / angle);
    return Quaternionf(axis.x, axis.y, axis.z, std::cos(angle * 0.5f));
}
xform MotionOutputGetDeltaTransform(const MotionOutput& output);
inline void MotionOutputSetDeltaPosition(MotionOutput& output, const Vector3f& delta)
{
    output.m_Velocity = output.m_DeltaTime != 0.0f ? delta / output.m_DeltaTime : Vector3f(0.0f, 0.0f, 0.0f);
}
void MotionOutputSetDeltaRotation(MotionOutput& output, const Quaternionf& delta);
void MotionOutputSetDeltaTransform(MotionOutput& output, const xform& delta);
} // namespace animation
} // namespace velkran
