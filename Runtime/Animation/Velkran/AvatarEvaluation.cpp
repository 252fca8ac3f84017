/*
 * Runs the frame steps that move an avatar and pose its skeleton, and makes and frees the records
 * they work on. EvaluateAvatarDX turns the motion output into a step corrected at the feet, and
 * EvaluateAvatarX applies it to the avatar. EvaluateAvatarRetarget lays the human pose,
 * EvaluateAvatarIK solves its goals and EvaluateAvatarEnd writes the result to the avatar's nodes.
 * AvatarMemory carries the avatar, feet and pivot from frame to frame; AvatarWorkspace passes the
 * next transform, the turn and the working poses between steps. The movement steps exist in SSE2
 * and scalar forms.
 */
#include "Runtime/Animation/Velkran/AvatarEvaluation.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velkran
{
namespace animation
{
namespace
{
using skeleton::ToTrsX;
using skeleton::ToXform;

// q v q* for a unit q, without going through a matrix: v + 2w (u x v) + 2 u x (u x v).
[[gnu::always_inline]] inline Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
{
    // t is twice the cross product of q's vector part and v. For a quarter turn about z, q = (0,
    // 0, 0.7071, 0.7071), and v = (1, 0, 0), t is (0, 1.4142, 0) and the result is (0, 1, 0). A q
    // that is not of unit length would not give a pure rotation.
    const float tx = 2.0f * (q.y * v.z - q.z * v.y);
    const float ty = 2.0f * (q.z * v.x - q.x * v.z);
    const float tz = 2.0f * (q.x * v.y - q.y * v.x);
    return Vector3f(v.x + q.w * tx + (q.y * tz - q.z * ty), v.y + q.w * ty + (q.z * tx - q.x * tz),
                    v.z + q.w * tz + (q.x * ty - q.y * tx));
}

// a b, inline.
[[gnu::always_inline]] inline Quaternionf Multiply(const Quaternionf& a, const Quaternionf& b)
{
    // The order of the terms matters: MultiplyLanes adds in the same order, and regrouping here
    // would let the two round differently.
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                       a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

// rcpsafe(s) and s times it, inline: 1 where |s| < 1e-9.
[[gnu::always_inline]] inline float RcpSafe(float v)
{
    return std::fabs(v) < 1e-9f ? 1.0f : 1.0f / v;
}

// a after b, as Compose, inline for the per-avatar steps.
[[gnu::always_inline]] inline xform Then(const xform& a, const xform& b)
{
    xform r;
    // b's translation is scaled by a before a turns it: with a.s = (2, 1, 1) and no rotation, b.t
    // = (1, 0, 0) moves the result by 2 in x. The scales are multiplied axis by axis without
    // regard to b's rotation, so no shear is represented.
    r.t = a.t + Rotate(a.q, Vector3f(a.s.x * b.t.x, a.s.y * b.t.y, a.s.z * b.t.z));
    r.q = Multiply(a.q, b.q);
    r.s = Vector3f(a.s.x * b.s.x, a.s.y * b.s.y, a.s.z * b.s.z);
    return r;
}

// A record the movement steps read for every avatar each frame, made at the start of a cache
// line: the fields they read then take the fewest lines. Given back by DeleteInBlock.
template<class T>
T* NewOnCacheLine(memory::Allocator& allocator)
{
    constexpr size_t kCacheLine = 64;
    static_assert(alignof(T) <= kCacheLine);
    // Null when the allocator has no room; callers test for it. T() value-initialises the record
    // before anyone reads it.
    void* block = allocator.Allocate(sizeof(T), kCacheLine);
    return block != nullptr ? new (block) T() : nullptr;
}

void ClearGoalWeights(human::HumanPose& pose)
{
    // The goals' transforms and hints are left alone, so a goal can still be read after its
    // weights are gone.
    for (human::HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = 0.0f;
        goal.m_HintWeightT = 0.0f;
    }
    pose.m_LookAtWeight = math::float4(0.0f, 0.0f, 0.0f, 0.0f);
}

// Where a foot stood last frame, seen from last frame's avatar: its goal after the frame's move,
// stepped back by the foot's own movement.
[[gnu::always_inline]] inline Vector3f PreviousFoot(const xform& dX, const xform& goal, const xform& delta)
{
    const xform a = Then(dX, goal);
    // This is the translation of delta's inverse: the foot's movement undone, expressed in the
    // foot's own frame.
    const Vector3f back = Rotate(Conjugate(delta.q), -delta.t);
    // An unscaled foot (the usual case) keeps the step as it is: the same bits, without the three
    // divisions.
    if (a.s.x == 1.0f && a.s.y == 1.0f && a.s.z == 1.0f)
        return a.t + Rotate(a.q, back);
    // The reciprocal and the scale cancel for ordinary values: at scale 2 the step is multiplied
    // by 0.5 and then by 2. At scale 0 the reciprocal counts as 1 and the step along that axis
    // becomes 0 instead of a division by zero.
    const Vector3f kept(back.x * RcpSafe(a.s.x) * a.s.x, back.y * RcpSafe(a.s.y) * a.s.y,
                        back.z * RcpSafe(a.s.z) * a.s.z);
    return a.t + Rotate(a.q, kept);
}

// The pivot's weight between the feet: towards the faster foot, by how strongly the feet pivot.
[[gnu::always_inline]] inline float PivotWeightOf(const MotionOutput& motion)
{
    // The speeds stay zero for a zero delta time, and the result is then 0.5, the middle between
    // the feet.
    float leftSpeed = 0.0f, rightSpeed = 0.0f;
    if (motion.m_DeltaTime != 0.0f)
    {
        leftSpeed = Magnitude(motion.m_LeftFootDeltaX.t) / motion.m_DeltaTime;
        rightSpeed = Magnitude(motion.m_RightFootDeltaX.t) / motion.m_DeltaTime;
    }
    const float sum = leftSpeed + rightSpeed;
    float weight = 0.0f;
    if (sum > 0.0f)
    {
        // Weight 0 puts the pivot at the left foot and 1 at the right. Speeds of 3 left and 1
        // right give 0.75, so 0.25 after the shift; with a feet pivot weight of 1 the result is
        // 0.75, nearer the slower right foot, and with 0.5 it is 0.625.
        weight = leftSpeed / sum;
        weight = (weight < 0.0f ? 0.0f : (weight > 1.0f ? 1.0f : weight)) - 0.5f;
    }
    return weight * motion.m_FeetPivotWeight + 0.5f;
}

#if defined(__SSE2__)
// The movement steps four lanes at a time: x, y, z (and w for a rotation) side by side, each lane
// the same operations in the same order as the scalar forms above, so the same bits.
using Lanes = __m128;

// The template arguments name the source lane for x, y, z and w in that order, so <1, 2, 0, 3>
// gives y, z, x, w. _MM_SHUFFLE takes the highest lane first, hence the reversal.
template<int X, int Y, int Z, int W>
[[gnu::always_inline]] inline Lanes Swizzle(Lanes v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(W, Z, Y, X));
}
// x and y in one load, z in another, w zero: three instructions, not six.
[[gnu::always_inline]] inline Lanes Lanes3(const Vector3f& v)
{
    // Copies x and y as the 8 bytes of a double, which needs the two to be adjacent in Vector3f.
    // The value is moved as bits and takes part in no double arithmetic.
    double xyBits;
    std::memcpy(&xyBits, &v.x, sizeof xyBits);
    const Lanes xy = _mm_castpd_ps(_mm_set_sd(xyBits));
    return _mm_movelh_ps(xy, _mm_load_ss(&v.z));
}
// A stored float3 is four lanes wide; its fourth, padding, is cleared.
[[gnu::always_inline]] inline Lanes Lanes3(const math::float3& v)
{
    // The load reads 16 bytes, which the assertion shows to lie inside the float3.
    static_assert(sizeof(math::float3) == 4 * sizeof(float));
    return _mm_and_ps(_mm_loadu_ps(&v.x), _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)));
}
[[gnu::always_inline]] inline Lanes Lanes4(const Quaternionf& q)
{
    return _mm_loadu_ps(&q.x);
}
[[gnu::always_inline]] inline Lanes Lanes4(const math::float4& q)
{
    // An aligned load: the address must be a multiple of 16, unlike the Quaternionf overload,
    // which accepts any address.
    return _mm_load_ps(&q.x);
}
[[gnu::always_inline]] inline void Store3(Vector3f& to, Lanes v)
{
    // Written one float at a time, because a four-lane store would write past the three floats of
    // a Vector3f.
    to.x = _mm_cvtss_f32(v);
    to.y = _mm_cvtss_f32(Swizzle<1, 1, 1, 1>(v));
    to.z = _mm_cvtss_f32(_mm_movehl_ps(v, v));
}
[[gnu::always_inline]] inline Lanes SignBits(int x, int y, int z, int w)
{
    // Takes raw bit patterns, not numbers. A pattern with just the top bit set flips a lane's sign
    // through xor; -1 keeps a lane and 0 clears it through and.
    return _mm_castsi128_ps(_mm_setr_epi32(x, y, z, w));
}

// Rotate, lane-wise.
[[gnu::always_inline]] inline Lanes RotateLanes(Lanes q, Lanes v)
{
    // v's fourth lane is expected to be zero. The cross products then cancel in that lane and the
    // result's fourth lane is zero again, as the callers that go on adding and scaling rely on.
    const Lanes qyzx = Swizzle<1, 2, 0, 3>(q), qzxy = Swizzle<2, 0, 1, 3>(q);
    const Lanes t = _mm_mul_ps(_mm_set1_ps(2.0f), _mm_sub_ps(_mm_mul_ps(qyzx, Swizzle<2, 0, 1, 3>(v)),
                                                             _mm_mul_ps(qzxy, Swizzle<1, 2, 0, 3>(v))));
    return _mm_add_ps(_mm_add_ps(v, _mm_mul_ps(Swizzle<3, 3, 3, 3>(q), t)),
                      _mm_sub_ps(_mm_mul_ps(qyzx, Swizzle<2, 0, 1, 3>(t)), _mm_mul_ps(qzxy, Swizzle<1, 2, 0, 3>(t))));
}

// Multiply, lane-wise: w's second and third products enter negated, which is its subtraction.
[[gnu::always_inline]] inline Lanes MultiplyLanes(Lanes a, Lanes b)
{
    const Lanes negateW = SignBits(0, 0, 0, int(0x80000000u));
    // Each p holds one column of the scalar form's products. In the w lane these are a.w b.w,
    // -(a.x b.x), -(a.y b.y) and a.z b.z, the last one subtracted with the others.
    const Lanes p1 = _mm_mul_ps(Swizzle<3, 3, 3, 3>(a), b);
    const Lanes p2 = _mm_xor_ps(_mm_mul_ps(Swizzle<0, 1, 2, 0>(a), Swizzle<3, 3, 3, 0>(b)), negateW);
    const Lanes p3 = _mm_xor_ps(_mm_mul_ps(Swizzle<1, 2, 0, 1>(a), Swizzle<2, 0, 1, 1>(b)), negateW);
    const Lanes p4 = _mm_mul_ps(Swizzle<2, 0, 1, 2>(a), Swizzle<1, 2, 0, 2>(b));
    return _mm_sub_ps(_mm_add_ps(_mm_add_ps(p1, p2), p3), p4);
}

// from after an unscaled move by (t, q), into to: Then with the move's scale of one. Read whole
// before any write, so that to may be from.
[[gnu::always_inline]] inline void ThenUnscaled(const xform& from, Lanes t, Lanes q, xform& to)
{
    // Scale, rotation and translation are in registers before to.s is written; EvaluateAvatarX
    // passes the same transform as both from and to.
    const Lanes s = Lanes3(from.s), fromQ = Lanes4(from.q);
    const Lanes movedT = _mm_add_ps(Lanes3(from.t), RotateLanes(fromQ, _mm_mul_ps(s, t)));
    const Lanes movedQ = MultiplyLanes(fromQ, q);
    to.s = from.s;
    Store3(to.t, movedT);
    _mm_storeu_ps(&to.q.x, movedQ);
}

// PreviousFoot for a frame's move (t, q) of scale one.
[[gnu::always_inline]] inline Lanes PreviousFootLanes(Lanes t, Lanes q, const Quaternionf& turn, const math::trsX& goal,
                                                      const xform& delta)
{
    // A scaled goal takes the scalar route, which handles the scale. Writing the test as a negated
    // equality sends a NaN scale there as well.
    if (!(goal.s.x == 1.0f && goal.s.y == 1.0f && goal.s.z == 1.0f))
    {
        xform dX;
        Store3(dX.t, t);
        dX.q = turn;
        return Lanes3(PreviousFoot(dX, ToXform(goal), delta));
    }
    const Lanes at = _mm_add_ps(t, RotateLanes(q, Lanes3(goal.t)));
    const Lanes aq = MultiplyLanes(q, Lanes4(goal.q));
    // The first xor flips x, y and z of the rotation, which is its conjugate; the second negates
    // the translation. Together they rotate -delta.t by the inverse rotation, as the scalar form
    // does.
    const Lanes back =
        RotateLanes(_mm_xor_ps(Lanes4(delta.q), SignBits(int(0x80000000u), int(0x80000000u), int(0x80000000u), 0)),
                    _mm_xor_ps(Lanes3(delta.t), _mm_set1_ps(-0.0f)));
    return _mm_add_ps(at, RotateLanes(aq, back));
}
#endif

// An allowance of at most the threshold holds the foot; above ten times it, it doubles.
float Allowance(float budget, float threshold)
{
    // With threshold 0.1 a budget of 0.05 gives 0, 0.5 stays 0.5 and 2 becomes 4. The negated
    // comparison also turns a NaN budget into 0.
    if (!(budget > threshold))
        return 0.0f;
    return budget > threshold * 10.0f ? budget * 2.0f : budget;
}
} // namespace

AvatarInput* CreateAvatarInput(const AvatarConstant*, memory::Allocator& allocator)
{
    return memory::NewInBlock<AvatarInput>(allocator);
}

void DestroyAvatarInput(AvatarInput* input, memory::Allocator& allocator)
{
    memory::DeleteInBlock(allocator, input);
}

AvatarMemory* CreateAvatarMemory(const AvatarConstant*, memory::Allocator& allocator)
{
    // EvaluateAvatarDX and EvaluateAvatarX read and write this record each time they run, hence
    // the cache-line start.
    return NewOnCacheLine<AvatarMemory>(allocator);
}

void DestroyAvatarMemory(AvatarMemory* memory, memory::Allocator& allocator)
{
    memory::DeleteInBlock(allocator, memory);
}

AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, memory::Allocator& allocator)
{
    AvatarWorkspace* workspace = NewOnCacheLine<AvatarWorkspace>(allocator);
    // A generic avatar gets the record without poses. The retarget, IK and end steps test the
    // local pose pointer and return early for it.
    if (workspace == nullptr || !constant.IsHuman())
        return workspace;
    const skeleton::Skeleton& human = constant.m_Human.m_Skeleton;
    // All three poses have one transform per human node. A failure stops the chain, and the record
    // with whatever was made is then given back as a whole.
    if ((workspace->m_SkeletonPoseLocal =
             memory::NewInBlock<skeleton::SkeletonPoseX>(allocator, skeleton::CreateSkeletonPose(human))) &&
        (workspace->m_SkeletonPoseGlobal =
             memory::NewInBlock<skeleton::SkeletonPoseX>(allocator, skeleton::CreateSkeletonPose(human))) &&
        (workspace->m_SkeletonPoseScratch =
             memory::NewInBlock<skeleton::SkeletonPoseX>(allocator, skeleton::CreateSkeletonPose(human))))
        return workspace;
    DestroyAvatarWorkspace(workspace, allocator);
    return nullptr;
}

void DestroyAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    // The poses go before the record that holds their pointers.
    memory::DeleteInBlock(allocator, workspace->m_SkeletonPoseScratch);
    memory::DeleteInBlock(allocator, workspace->m_SkeletonPoseGlobal);
    memory::DeleteInBlock(allocator, workspace->m_SkeletonPoseLocal);
    memory::DeleteInBlock(allocator, workspace);
}

AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, bool hasTransformHierarchy, bool,
                                 memory::Allocator& allocator)
{
    AvatarOutput* output = NewOnCacheLine<AvatarOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    const skeleton::Skeleton& avatar = constant.m_AvatarSkeleton;
    const bool hasSkeleton = avatar.Count() > 0;
    bool whole = true;
    // Without a transform hierarchy the avatar gets both a local and a global pose. With one, a
    // humanoid gets just the local pose, which EvaluateAvatarEnd writes, and a generic avatar gets
    // neither.
    if (hasSkeleton && (!hasTransformHierarchy || constant.IsHuman()))
        whole = (output->m_SkeletonPose =
                     memory::NewInBlock<skeleton::SkeletonPoseX>(allocator, skeleton::CreateSkeletonPose(avatar)));
    if (whole && hasSkeleton && !hasTransformHierarchy)
    {
        skeleton::SkeletonPoseT<math::affineX> global;
        global.m_X.resize(avatar.Count());
        whole = (output->m_GlobalSkeletonPose =
                     memory::NewInBlock<skeleton::SkeletonPoseT<math::affineX>>(allocator, std::move(global)));
    }
    // m_HumanPose sits on a cache line because the movement step reads its foot goals; the base
    // pose is read by retargeting and is placed normally.
    if (whole && constant.IsHuman())
        whole = (output->m_HumanPoseBase = memory::NewInBlock<human::HumanPose>(allocator)) &&
                (output->m_HumanPose = NewOnCacheLine<human::HumanPose>(allocator));
    if (whole)
        return output;
    DestroyAvatarOutput(output, allocator);
    return nullptr;
}

void DestroyAvatarOutput(AvatarOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    // The values, their mask and the motion output come from AllocateAvatarOuputForBindings. They
    // are covered here too, so an output can be destroyed while still bound.
    memory::DeleteInBlock(allocator, output->m_Values);
    memory::DeleteInBlock(allocator, output->m_ValuesMask);
    memory::DeleteInBlock(allocator, output->m_SkeletonPose);
    memory::DeleteInBlock(allocator, output->m_GlobalSkeletonPose);
    memory::DeleteInBlock(allocator, output->m_MotionOutput);
    memory::DeleteInBlock(allocator, output->m_HumanPose);
    memory::DeleteInBlock(allocator, output->m_HumanPoseBase);
    memory::DeleteInBlock(allocator, output);
}

bool AllocateAvatarOuputForBindings(AvatarOutput& output, bool withMotion, const ValueArrayConstant& constant,
                                    memory::Allocator& allocator)
{
    // Expects an output without bindings: the pointers are overwritten, so earlier ones must have
    // been given back first. Without motion m_MotionOutput is not set, and EvaluateAvatarDX skips
    // an output where it is null.
    bool whole = !withMotion || (output.m_MotionOutput = NewOnCacheLine<MotionOutput>(allocator));
    if (output.m_MotionOutput != nullptr)
        MotionOutputClear(*output.m_MotionOutput);
    // The && chain creates each record before filling its arrays and stops at the first failure,
    // after which whatever was made is given back.
    whole = whole && (output.m_Values = memory::NewInBlock<ValueArray>(allocator)) &&
            AllocateValueArray(*output.m_Values, constant, allocator) &&
            (output.m_ValuesMask = memory::NewInBlock<ValueArrayMask>(allocator)) &&
            AllocateValueArrayMask(*output.m_ValuesMask, constant, allocator);
    if (!whole)
        DeallocateAvatarOuputForBindings(output, allocator);
    return whole;
}

void DeallocateAvatarOuputForBindings(AvatarOutput& output, memory::Allocator& allocator)
{
    memory::DeleteInBlock(allocator, output.m_MotionOutput);
    memory::DeleteInBlock(allocator, output.m_Values);
    memory::DeleteInBlock(allocator, output.m_ValuesMask);
    // Cleared so that DestroyAvatarOutput, or a second call, does not delete the same records
    // again.
    output.m_MotionOutput = nullptr;
    output.m_Values = nullptr;
    output.m_ValuesMask = nullptr;
}

ClipMuscleInput* CreateClipMuscleInput(const ClipMuscleConstant*, memory::Allocator& allocator)
{
    return memory::NewInBlock<ClipMuscleInput>(allocator);
}

void DestroyClipMuscleInput(ClipMuscleInput* input, memory::Allocator& allocator)
{
    memory::DeleteInBlock(allocator, input);
}

AvatarMemoryImage ImageOfAvatarMemory(const AvatarMemory& memory)
{
    AvatarMemoryImage image;
    WriteAvatarMemoryImage(memory, image);
    return image;
}

AvatarMemory AvatarMemoryOfImage(const AvatarMemoryImage& image)
{
    AvatarMemory memory;
    // The image keeps its transforms as trsX, so they are converted back to the xform that the
    // movement steps work with.
    memory.m_AvatarX = ToXform(image.m_AvatarX);
    memory.m_LeftFootX = ToXform(image.m_LeftFootX);
    memory.m_RightFootX = ToXform(image.m_RightFootX);
    memory.m_Pivot = Vector3f(image.m_Pivot.x, image.m_Pivot.y, image.m_Pivot.z);
    memory.m_PivotWeight = image.m_PivotWeight;
    memory.m_FirstEval = image.m_FirstEval;
    memory.m_SkeletonPoseOutputReady = image.m_SkeletonPoseOutputReady;
    return memory;
}

void UpdateAvatarMemoryFirstEvalFlag(AvatarMemory& memory, float deltaTime)
{
    // A zero-length evaluation does not count as the first frame. While the flag is set,
    // EvaluateAvatarDX and SetIKOnFeet leave the remembered pivot and feet unused.
    if (deltaTime != 0.0f)
        memory.m_FirstEval = 0;
}

#if defined(__SSE2__)
// Measures the frame's step, corrects it so that the pivot between the feet stays in place, and
// puts the resulting transform in m_NextAvatarX. m_AvatarX is left for EvaluateAvatarX to advance.
// Generic avatars, and outputs without motion or human pose, are skipped.
void EvaluateAvatarDX(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory,
                      AvatarWorkspace& workspace, AvatarOutput& output)
{
    if (!constant.IsHuman() || output.m_MotionOutput == nullptr || output.m_HumanPose == nullptr)
        return;
    MotionOutput& motion = *output.m_MotionOutput;
    // The turn first: its sine and cosine are a call, across which every live lane would be kept
    // on the stack.
    const Quaternionf turn = MotionOutputGetDeltaRotation(motion);
    const Lanes q = _mm_setr_ps(turn.x, turn.y, turn.z, turn.w);
    const Lanes deltaTime = _mm_set1_ps(motion.m_DeltaTime);
    Lanes t = _mm_mul_ps(Lanes3(motion.m_Velocity), deltaTime);
    // Kept with the inputs it was made from, so that EvaluateAvatarX can tell whether the turn
    // still holds and reuse it.
    workspace.m_TurnOfVelocity = motion.m_AngularVelocity;
    workspace.m_TurnOfDeltaTime = motion.m_DeltaTime;
    workspace.m_Turn = turn;
    const math::trsX& left = output.m_HumanPose->m_GoalArray[human::kLeftFootGoal].m_X;
    const math::trsX& right = output.m_HumanPose->m_GoalArray[human::kRightFootGoal].m_X;
    // The remembered pivot and weight mean nothing before a frame has stored them.
    if (memory.m_FirstEval == 0)
    {
        const Lanes previousLeft = PreviousFootLanes(t, q, turn, left, motion.m_LeftFootDeltaX);
        const Lanes previousRight = PreviousFootLanes(t, q, turn, right, motion.m_RightFootDeltaX);
        // How far the pivot slid: last frame's pivot minus the same point, at last frame's weight,
        // on the feet as they stood then. If the pivot was at x = 1 and the feet now put it at
        // 0.9, the avatar has to move 0.1 further.
        const Lanes moved = _mm_sub_ps(Lanes3(memory.m_Pivot),
                                       _mm_add_ps(previousLeft, _mm_mul_ps(_mm_sub_ps(previousRight, previousLeft),
                                                                           _mm_set1_ps(memory.m_PivotWeight))));
        // Either factor at zero turns the correction off; between 0 and 1 the slide is taken out
        // in part.
        const float k = input.m_FeetPivotActive * motion.m_FeetPivotWeight;
        // x and z moved by k, y a plain zero.
        const Lanes flat = _mm_and_ps(_mm_mul_ps(moved, _mm_set1_ps(k)), SignBits(-1, 0, -1, 0));
        t = _mm_add_ps(t, RotateLanes(q, flat));
        // The corrected step goes back as a velocity, because EvaluateAvatarX multiplies velocity
        // by delta time again. With a zero delta time no velocity could express it, so zero is
        // stored.
        if (motion.m_DeltaTime != 0.0f)
            Store3(motion.m_Velocity, _mm_div_ps(t, deltaTime));
        else
            motion.m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    }
    // The new pivot weight after the correction: fewer lanes live across it.
    const float weight = PivotWeightOf(motion);
    // Stored after the correction, which still needed last frame's weight and pivot.
    memory.m_PivotWeight = weight;
    const Lanes leftT = Lanes3(left.t), rightT = Lanes3(right.t);
    Store3(memory.m_Pivot, _mm_add_ps(leftT, _mm_mul_ps(_mm_sub_ps(rightT, leftT), _mm_set1_ps(weight))));
    // The human scale is applied to the step alone. The velocity written back stays unscaled,
    // since EvaluateAvatarX applies the scale itself.
    ThenUnscaled(memory.m_AvatarX, _mm_mul_ps(t, _mm_set1_ps(constant.m_Human.m_Scale)), q, workspace.m_NextAvatarX);
}

// Moves the avatar by the velocity as it stands now, including the foot correction and whatever
// was changed after EvaluateAvatarDX. Needs a motion output, which is read without a test.
void EvaluateAvatarX(const AvatarConstant& constant, const AvatarInput&, AvatarOutput& output, AvatarMemory& memory,
                     AvatarWorkspace& workspace)
{
    const MotionOutput& motion = *output.m_MotionOutput;
    Lanes t = _mm_mul_ps(Lanes3(motion.m_Velocity), _mm_set1_ps(motion.m_DeltaTime));
    // Target matching may have replaced the turn since the movement step measured it.
    const bool sameTurn = motion.m_AngularVelocity.x == workspace.m_TurnOfVelocity.x &&
                          motion.m_AngularVelocity.y == workspace.m_TurnOfVelocity.y &&
                          motion.m_AngularVelocity.z == workspace.m_TurnOfVelocity.z &&
                          motion.m_DeltaTime == workspace.m_TurnOfDeltaTime;
    // The rotation is computed afresh just when the stored one was made from another velocity or
    // delta time, which saves the sine and cosine in the usual case.
    const Lanes q = Lanes4(sameTurn ? workspace.m_Turn : MotionOutputGetDeltaRotation(motion));
    if (constant.IsHuman())
        t = _mm_mul_ps(t, _mm_set1_ps(constant.m_Human.m_Scale));
    // Advances m_AvatarX in place, so it must run once per frame; a second call would apply the
    // step again.
    ThenUnscaled(memory.m_AvatarX, t, q, memory.m_AvatarX);
}
#else
// The scalar form of the movement step, with the same operations in the same order as the
// four-lane one.
void EvaluateAvatarDX(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory,
                      AvatarWorkspace& workspace, AvatarOutput& output)
{
    if (!constant.IsHuman() || output.m_MotionOutput == nullptr || output.m_HumanPose == nullptr)
        return;
    MotionOutput& motion = *output.m_MotionOutput;
    xform dX;
    dX.t = motion.m_Velocity * motion.m_DeltaTime;
    dX.q = MotionOutputGetDeltaRotation(motion);
    workspace.m_TurnOfVelocity = motion.m_AngularVelocity;
    workspace.m_TurnOfDeltaTime = motion.m_DeltaTime;
    workspace.m_Turn = dX.q;
    const xform left = ToXform(output.m_HumanPose->m_GoalArray[human::kLeftFootGoal].m_X);
    const xform right = ToXform(output.m_HumanPose->m_GoalArray[human::kRightFootGoal].m_X);
    if (memory.m_FirstEval == 0)
    {
        const Vector3f previousLeft = PreviousFoot(dX, left, motion.m_LeftFootDeltaX);
        const Vector3f previousRight = PreviousFoot(dX, right, motion.m_RightFootDeltaX);
        const Vector3f moved = memory.m_Pivot - (previousLeft + (previousRight - previousLeft) * memory.m_PivotWeight);
        const float k = input.m_FeetPivotActive * motion.m_FeetPivotWeight;
        // The slide is measured before the turn and so is rotated by it before joining the step. y
        // is left out, so the correction never lifts or lowers the avatar.
        dX.t += Rotate(dX.q, Scale(Vector3f(moved.x * k, 0.0f, moved.z * k), dX.s));
        MotionOutputSetDeltaPosition(motion, dX.t);
    }
    const float weight = PivotWeightOf(motion);
    memory.m_PivotWeight = weight;
    memory.m_Pivot = left.t + (right.t - left.t) * weight;
    xform scaled = dX;
    scaled.t = scaled.t * constant.m_Human.m_Scale;
    // The scaled copy goes into the next transform, while the motion output keeps the unscaled
    // step.
    workspace.m_NextAvatarX = Then(memory.m_AvatarX, scaled);
}

void EvaluateAvatarX(const AvatarConstant& constant, const AvatarInput&, AvatarOutput& output, AvatarMemory& memory,
                     AvatarWorkspace& workspace)
{
    const MotionOutput& motion = *output.m_MotionOutput;
    xform dX;
    dX.t = motion.m_Velocity * motion.m_DeltaTime;
    // Target matching may have replaced the turn since the movement step measured it.
    const bool sameTurn = motion.m_AngularVelocity.x == workspace.m_TurnOfVelocity.x &&
                          motion.m_AngularVelocity.y == workspace.m_TurnOfVelocity.y &&
                          motion.m_AngularVelocity.z == workspace.m_TurnOfVelocity.z &&
                          motion.m_DeltaTime == workspace.m_TurnOfDeltaTime;
    dX.q = sameTurn ? workspace.m_Turn : MotionOutputGetDeltaRotation(motion);
    if (constant.IsHuman())
        dX.t = dX.t * constant.m_Human.m_Scale;
    memory.m_AvatarX = Then(memory.m_AvatarX, dX);
}

#endif

// Lays the human pose around the avatar's current transform and leaves the local skeleton pose in
// the workspace for EvaluateAvatarIK. It then clears the goal weights and, when foot IK is asked
// for, raises those of the feet.
void EvaluateAvatarRetarget(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output,
                            AvatarMemory& memory, AvatarWorkspace& workspace, bool useFullPoseForBody)
{
    if (!constant.IsHuman() || output.m_HumanPose == nullptr || output.m_HumanPoseBase == nullptr ||
        workspace.m_SkeletonPoseLocal == nullptr)
        return;
    const xform avatarX = memory.m_AvatarX;
    human::HumanPose& pose = *output.m_HumanPose;
    human::HumanPose& base = *output.m_HumanPoseBase;
    if (useFullPoseForBody)
    {
        // Here the base takes its body from the full pose, so a single source drives both body and
        // limbs and no separate limbs pose is passed.
        human::HumanPoseCopyBody(base, pose);
        human::RetargetTo(constant.m_Human, base, nullptr, avatarX, pose, *workspace.m_SkeletonPoseLocal,
                          *workspace.m_SkeletonPoseGlobal);
    }
    else
    {
        // Every layer lays its bones and goals; the body's place is the base layers' own (their root,
        // and the hips placed by their muscles), so that a layer masked off the root still moves the
        // limbs it covers.
        human::HumanPose limbs;
        human::HumanPoseCopyBody(limbs, pose);
        human::RetargetTo(constant.m_Human, base, &limbs, avatarX, pose, *workspace.m_SkeletonPoseLocal,
                          *workspace.m_SkeletonPoseGlobal);
    }
    // Must come before the feet are set, which raises their weights to 1. Without foot IK the
    // weights remain zero, and EvaluateAvatarIK then has nothing to solve unless something raises
    // one in between.
    ClearGoalWeights(pose);
    if (input.m_ApplyFootIK)
    {
        SetIKOnFeet(true, constant, input, memory, workspace, output);
        SetIKOnFeet(false, constant, input, memory, workspace, output);
    }
}

// Prepares one foot's goal: full weights, a limit on how fast the foot may leave its remembered
// place when stabilizing, then the sideways spacing.
void SetIKOnFeet(bool left, const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory,
                 AvatarWorkspace& workspace, AvatarOutput& output)
{
    if (output.m_HumanPose == nullptr)
        return;
    human::HumanGoal& goal = output.m_HumanPose->m_GoalArray[left ? human::kLeftFootGoal : human::kRightFootGoal];
    xform& remembered = left ? memory.m_LeftFootX : memory.m_RightFootX;
    const float dt = input.m_DeltaTime;
    goal.m_WeightT = 1.0f;
    goal.m_WeightR = 1.0f;
    xform target = ToXform(goal.m_X);
    if (input.m_StabilizeFeet && memory.m_FirstEval == 0)
    {
        const Quaternionf avatarInverse = Conjugate(memory.m_AvatarX.q);
        // The avatar's speed is the step from m_AvatarX to m_NextAvatarX, so EvaluateAvatarDX must
        // have run this frame and EvaluateAvatarX must not yet have advanced m_AvatarX.
        const float avatarSpeed =
            Magnitude(RotateVectorByQuat(avatarInverse, workspace.m_NextAvatarX.t - memory.m_AvatarX.t)) / dt;
        const float avatarTurn = Magnitude(QuaternionToAngles(avatarInverse * workspace.m_NextAvatarX.q)) / dt;
        const Quaternionf rememberedInverse = Conjugate(remembered.q);
        // Movement and turn are expressed in the remembered foot's frame, to be added back in that
        // same frame below.
        Vector3f move = RotateVectorByQuat(rememberedInverse, target.t - remembered.t);
        Quaternionf turn = rememberedInverse * target.q;
        const MotionOutput* motion = output.m_MotionOutput;
        const float footSpeed =
            motion == nullptr ? 0.0f : (left ? motion->m_LeftFootSpeedT : motion->m_RightFootSpeedT);
        const float footTurn = motion == nullptr ? 0.0f : (left ? motion->m_LeftFootSpeedQ : motion->m_RightFootSpeedQ);
        const float distance = Magnitude(move);
        if (distance > 0.0f)
        {
            // A zero delta time gives an infinite speed, and the foot keeps its place.
            const float speed = distance / dt;
            const float allowance = Allowance(avatarSpeed + footSpeed, 0.1f);
            // Shortens the move to what the allowance permits. With dt 0.02 and a distance of 0.1
            // the speed is 5; an allowance of 0.5 scales the move by 0.1 to 0.01, which is 0.5
            // times 0.02. A slower foot keeps its full move.
            move = move * ((allowance < speed ? allowance : speed) / speed);
        }
        const Vector3f angles = QuaternionToAngles(turn);
        const float angle = Magnitude(angles);
        if (angle > 0.0f)
        {
            const float rate = angle / dt;
            const float allowance = Allowance(avatarTurn + footTurn, 0.17453292f);
            // The same limit for the turn, taken on the angles so that the direction of rotation
            // is kept and its size reduced.
            turn = AnglesToQuaternion(angles * ((allowance < rate ? allowance : rate) / rate));
        }
        move = Scale(move, remembered.s);
        // The position is updated before the rotation, since the move was measured in the frame of
        // the old rotation.
        remembered.t = remembered.t + RotateVectorByQuat(remembered.q, move);
        remembered.q = remembered.q * turn;
        target.t = remembered.t;
        target.q = remembered.q;
        target.s = remembered.s;
    }
    // The feet are pushed apart along their own z axis: with scale 1 and spacing 0.1 the left foot
    // gets -0.1 and the right +0.1.
    const float offset = (left ? -1.0f : 1.0f) * constant.m_Human.m_Scale * constant.m_Human.m_FeetSpacing;
    const Vector3f spacing = RotateVectorByQuat(target.q, Vector3f(0.0f, 0.0f, offset));
    // y is left out, so a tilted foot is moved sideways without changing its height.
    target.t.x += memory.m_AvatarX.s.x * spacing.x;
    target.t.z += memory.m_AvatarX.s.z * spacing.z;
    goal.m_X = ToTrsX(target);
}

void EvaluateAvatarIK(const AvatarConstant& constant, const AvatarInput&, AvatarOutput& output, AvatarMemory& memory,
                      AvatarWorkspace& workspace, bool computeHints)
{
    if (!constant.IsHuman() || output.m_HumanPose == nullptr || workspace.m_SkeletonPoseLocal == nullptr ||
        workspace.m_SkeletonPoseLocal->m_X.empty())
        return;
    human::HumanPose& pose = *output.m_HumanPose;
    const math::float4& lookAt = pose.m_LookAtWeight;
    // A single weight above zero is enough to call for the solver; the loop over the goals ends as
    // soon as one is found.
    bool needed = lookAt.x > 0.0f || lookAt.y > 0.0f || lookAt.z > 0.0f || lookAt.w > 0.0f;
    for (int g = 0; g < human::HumanPose::kGoalCount && !needed; ++g)
    {
        const human::HumanGoal& goal = pose.m_GoalArray[g];
        needed = goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f || goal.m_HintWeightT > 0.0f;
    }
    // Set even when nothing is solved, because EvaluateAvatarEnd reads this local pose and needs
    // the body's current root.
    workspace.m_SkeletonPoseLocal->m_X[0] = ToXform(pose.m_RootX);
    if (needed || computeHints)
    {
        // The hints and the solver both read the global pose, so it is brought up to date once for
        // the two.
        skeleton::SkeletonPoseComputeGlobal(constant.m_Human.m_Skeleton, *workspace.m_SkeletonPoseLocal,
                                            *workspace.m_SkeletonPoseGlobal);
        // Hints are taken before the solve and so describe the limbs as retargeted, not as the
        // goals bend them.
        if (computeHints)
            for (int g = 0; g < human::HumanPose::kGoalCount; ++g)
            {
                const Vector3f hint = human::HumanGetHintPosition(constant.m_Human, *workspace.m_SkeletonPoseGlobal, g);
                pose.m_GoalArray[g].m_HintT = math::float3(hint.x, hint.y, hint.z);
            }
        if (needed)
            human::FullBodySolve(constant.m_Human, pose, *workspace.m_SkeletonPoseLocal,
                                 *workspace.m_SkeletonPoseGlobal, *workspace.m_SkeletonPoseScratch);
    }
    // The goals as solved for become the places that SetIKOnFeet measures the feet's movement from
    // next frame. This happens with or without a solve.
    memory.m_LeftFootX = ToXform(pose.m_GoalArray[human::kLeftFootGoal].m_X);
    memory.m_RightFootX = ToXform(pose.m_GoalArray[human::kRightFootGoal].m_X);
    // Weights last for one frame; a goal that should still pull in the next has to be weighted
    // again.
    ClearGoalWeights(pose);
}

// Writes the human pose into the avatar's skeleton pose: twist first, then the avatar's own pose
// as a base, then the mapped nodes over it.
void EvaluateAvatarEnd(const AvatarConstant& constant, const AvatarInput&, AvatarOutput& output, AvatarMemory& memory,
                       AvatarWorkspace& workspace)
{
    const auto& indices = constant.m_HumanSkeletonIndexArray;
    if (!constant.IsHuman() || output.m_SkeletonPose == nullptr || indices.empty() ||
        workspace.m_SkeletonPoseLocal == nullptr || workspace.m_SkeletonPoseLocal->m_X.size() < indices.size())
        return;
    // From here the global pose is used as working space for local transforms and no longer holds
    // a global pose. The local pose itself stays without the twist.
    skeleton::SkeletonPoseX& working = *workspace.m_SkeletonPoseGlobal;
    skeleton::SkeletonPoseCopy(*workspace.m_SkeletonPoseLocal, working);
    human::TwistSolve(constant.m_Human, working, *workspace.m_SkeletonPoseScratch);

    skeleton::SkeletonPoseX& avatarPose = *output.m_SkeletonPose;
    const size_t avatarCount = avatarPose.m_X.size();
    // Avatar nodes that no human node maps to, such as extra bones, keep the transforms of the
    // constant's pose.
    for (size_t i = 0; i < avatarCount; ++i)
        avatarPose.m_X[i] = ToXform(constant.m_AvatarSkeletonPose.m_X[i]);
    if (avatarCount == 0)
        return;
    // Must come before the chain below is made global, so that the chain includes where the avatar
    // stands.
    avatarPose.m_X[0] = memory.m_AvatarX;

    // The human root's avatar node; -1 where the avatar lacks it, and then the human pose keeps
    // its own root.
    const int root = indices[0];
    if (root != -1 && working.m_X.size() > 1)
    {
        const skeleton::Skeleton& avatarSkeleton = constant.m_AvatarSkeleton;
        // Node 1 is lifted out of node 0's space, so that node 0 can be replaced without moving
        // the body. In heights alone: node 0 at 1.0 and node 1 at 0.2 give 1.2; if the avatar's
        // root node stands at 0.9, node 1 becomes 0.3 below it in the hierarchy and stays at 1.2.
        working.m_X[1] = Compose(working.m_X[0], working.m_X[1]);
        // The nodes from the root's up to node 0 are made global just long enough to read where
        // the avatar's root node stands, then put back to local, which is what the output holds.
        skeleton::SkeletonPoseMakeGlobal(avatarSkeleton, avatarPose, root, 0);
        working.m_X[0] = avatarPose.m_X[size_t(root)];
        skeleton::SkeletonPoseMakeLocal(avatarSkeleton, avatarPose, root, 0);
        working.m_X[1] = InverseComposeScaled(working.m_X[0], working.m_X[1]);
        // Node 0 takes the avatar node's local transform, so the copy below writes that node back
        // unchanged.
        working.m_X[0] = avatarPose.m_X[size_t(root)];
    }
    // Entry i says which avatar node takes human node i: with 0, 1, -1, 4 human node 3 goes to
    // avatar node 4 and node 2 goes nowhere. The entries are used without a range test, relying on
    // the constant having been validated.
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] != -1)
            avatarPose.m_X[size_t(indices[i])] = working.m_X[i];
}
} // namespace animation
} // namespace velkran
