/*
 * Turns the motion that an evaluation leaves in Motion() into movement of the avatar transform
 * m_AvatarX and of the game object. PrepareRootMotion decides beforehand whether root motion is in
 * use, ComputeRootMotionResults derives deltas, velocities and the new m_AvatarX, and
 * ApplyOnAnimatorMove lets a script, a behaviour or the built-in path move the object and then
 * reads its place back. Target matching bends the delta in Motion(), so TargetMatch has effect
 * only if it runs before the results are computed. Without root motion the avatar getters answer
 * from the object's Transform.
 */
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorInternal.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/AnimationUtility.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

// Targets 2 to 5 stand for goals 0 to 3, so target 3 takes the orientation offset of goal 1; other
// targets are returned as stored.
Quaternionf Animator::GetTargetRotation() const
{
    // Goals are stored in the solver's frame; a goal target is read in the frame scripts set it in.
    if (IsInitialized() && m_TargetIndex >= 2 && m_TargetIndex <= 5)
        return m_TargetRotation * NormalizeSafe(GoalOrientationOffset(m_TargetIndex - 2));
    return m_TargetRotation;
}

void Animator::PrepareRootMotion()
{
    // Asked once a frame, on the main thread, before the evaluation.
    m_HandlesAnimatorMove = SupportsOnAnimatorMove();
    // A handler for the move message or motion in the animation set is enough, so the deltas can
    // be read even while m_ApplyRootMotion is off.
    m_EvaluationConstant.m_GenericRootMotion =
        IsInitialized() &&
        (m_ApplyRootMotion || m_HandlesAnimatorMove ||
         (m_EvaluationConstant.m_AnimationSet != nullptr && m_EvaluationConstant.m_AnimationSet->m_HasMotion));
    m_EvaluationConstant.m_LinearVelocityBlending = m_LinearVelocityBlending;
    m_EvaluationConstant.m_TargetIndex = m_TargetIndex;
    m_EvaluationConstant.m_TargetTime = m_TargetTime;
}

// Needs a human data set: Human() is dereferenced at once.
void Animator::CorrectMotionByFeetPivot()
{
    AvatarDataSet& human = *Human();
    // The graph wrote its motion into the output, where the step corrects it.
    human.memory->m_AvatarX = m_AvatarX;
    velkran::animation::EvaluateAvatarDX(*human.constant, *human.input, *human.memory, *human.workspace, *human.output);
}

void Animator::ResetRootMotionResults()
{
    m_DeltaPosition = m_Velocity = m_AngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_DeltaRotation = Quaternionf::identity();
}

void Animator::ComputeRootMotionResults()
{
    namespace va = velkran::animation;
    ResetRootMotionResults();
    if (!m_EvaluationConstant.m_GenericRootMotion)
        return;
    // Taken before m_AvatarX is moved, so deltas and velocities are turned by the orientation the
    // step began with. For an avatar turned 90 degrees about y with scale 2, a local delta of (0,
    // 0, 1) becomes (0, 0, 2) and then (2, 0, 0).
    const Quaternionf rotation = NormalizeSafe(m_AvatarX.q);
    const Vector3f& scale = m_AvatarX.s;
    m_DeltaPosition = RotateVectorByQuat(rotation, Scale(va::MotionOutputGetDeltaPosition(Motion()), scale));
    m_DeltaRotation = NormalizeSafe(va::MotionOutputGetDeltaRotation(Motion()));
    m_Velocity = RotateVectorByQuat(rotation, Scale(Motion().m_Velocity, scale));
    // Turned but not scaled, since size does not change how fast something rotates.
    m_AngularVelocity = RotateVectorByQuat(rotation, Motion().m_AngularVelocity);
    // The avatar moves by the step's motion in its own frame.
    m_AvatarX = va::Compose(m_AvatarX, va::MotionOutputGetDeltaTransform(Motion()));
    // Composed step after step, the quaternion would drift from unit length through rounding.
    m_AvatarX.q = NormalizeSafe(m_AvatarX.q);
    // Motion() gives the target relative to the avatar after the step, so this must follow the
    // composition above.
    m_TargetPosition = m_AvatarX.t + RotateVectorByQuat(m_AvatarX.q, Scale(Motion().m_TargetX.t, m_AvatarX.s));
    m_TargetRotation = NormalizeSafe(m_AvatarX.q * Motion().m_TargetX.q);
    m_PivotPosition = m_AvatarX.t;
}

void Animator::ApplyOnAnimatorMove()
{
    // The flag opens ApplyBuiltinRootMotion for the length of this call. Both ways out clear it;
    // left set, the built-in move could be applied outside the callback.
    m_StateFlags |= kInAnimatorMove;
    if (IsPlayingBack())
    {
        // Played back, the object stands where it was recorded; no script moves it.
        if (m_ApplyRootMotion && GetGameObjectPtr() != nullptr)
        {
            if (Transform* transform = GetGameObject().QueryComponent<Transform>())
                transform->SetPositionAndRotation(m_AvatarX.t, NormalizeSafe(m_AvatarX.q));
        }
        m_StateFlags &= ~uint32_t(kInAnimatorMove);
        return;
    }
    // A script that takes the move is left to apply it (ApplyBuiltinRootMotion does, when called).
    const bool sent = m_HandlesAnimatorMove && SupportsOnAnimatorMove();
    // Two answers had to agree: the one PrepareRootMotion took before the evaluation, and a new
    // one, as the object's handlers may have changed since.
    if (sent)
    {
        MessageData none;
        GetGameObject().SendMessageAny(MessageIdentifier::kAnimatorMove, none);
    }
    // The restriction is added to those already in force, and the earlier value is put back
    // afterwards, so an enclosing caller keeps its own.
    const ExecutionRestrictions previous = SetExecutionRestrictions(GetExecutionRestrictions() | 1u);
    const bool behaviourMoved = IsInitialized() && FireBehaviours(velkran::statemachine::kStateMove);
    SetExecutionRestrictions(previous);
    // A script or behaviour may have cleared the Animator, or taken its game object away.
    if (IsInitialized() && GetGameObjectPtr() != nullptr)
    {
        // The built-in move is the fallback: it runs only if neither a script nor a behaviour took
        // the motion, or the object would move twice.
        if (!sent && !behaviourMoved && m_ApplyRootMotion)
            ApplyBuiltinRootMotion();
        // Whatever moved the object, the next evaluation with root motion starts from where it
        // stands (without root motion the avatar transform is the object's, asked when read).
        const Transform* transform =
            m_EvaluationConstant.m_GenericRootMotion ? GetGameObject().QueryComponent<Transform>() : nullptr;
        if (transform != nullptr)
        {
            // Only position and rotation are read back; m_AvatarX.s keeps its value.
            m_AvatarX.t = transform->GetPosition();
            m_AvatarX.q = NormalizeSafe(transform->GetRotation());
        }
    }
    m_StateFlags &= ~uint32_t(kInAnimatorMove);
}

void Animator::ApplyBuiltinRootMotion()
{
    if ((m_StateFlags & kInAnimatorMove) == 0 || GetGameObjectPtr() == nullptr)
        return;
    RootMotionData motion;
    motion.m_DeltaPosition = m_DeltaPosition;
    motion.m_TargetRotation = GetAvatarRotation();
    motion.m_GravityWeight = GetGravityWeight();
    MessageData data;
    // Receivers get the address of this local struct, so what they write to m_DidApply and
    // m_TargetRotation is seen below. The address is dead once the method returns.
    data.SetData(&motion, GetBuiltinTypeRecord("RootMotionData"));
    GetGameObject().SendMessageAny(MessageIdentifier::kAnimatorMoveBuiltin, data);
    // Checked again because a receiver may have cleared the Animator during the message.
    if (!IsInitialized() || motion.m_DidApply)
        return;
    // Standing still, the object is not touched even where its animation holds it in place.
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    // An exact comparison: the smallest velocity in either vector lets the move through.
    if (m_Velocity == zero && m_AngularVelocity == zero)
        return;
    if (Transform* transform = GetGameObject().QueryComponent<Transform>())
        transform->SetPositionAndRotation(m_AvatarX.t, motion.m_TargetRotation);
}

bool Animator::SupportsOnAnimatorMove()
{
    return WillHandleMessageCached(m_AnimatorMoveAnswer, MessageIdentifier::kAnimatorMove);
}

// Keeps the last answer together with the object's message version and asks again only when that
// version has changed. The message is not part of the key, so each cache must serve a single
// message. Without an object, or with a negative id, the answer is false and the cache stays as it
// was.
bool Animator::WillHandleMessageCached(CachedMessageAnswer& cache, const MessageIdentifier& message)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || message.messageID < 0)
        return false;
    if (cache.version != gameObject->GetMessageVersion())
    {
        cache.handles = gameObject->WillHandleMessage(message);
        cache.version = gameObject->GetMessageVersion();
    }
    return cache.handles;
}

Vector3f Animator::GetAvatarPosition() const
{
    if (!IsInitialized())
        return Vector3f(0.0f, 0.0f, 0.0f);
    // With generic root motion m_AvatarX is the authority, and otherwise the Transform is;
    // m_AvatarX also steps in when there is no object or Transform.
    const Transform* transform = m_EvaluationConstant.m_GenericRootMotion || GetGameObjectPtr() == nullptr
                                     ? nullptr
                                     : GetGameObject().QueryComponent<Transform>();
    return transform != nullptr ? transform->GetPosition() : m_AvatarX.t;
}

Quaternionf Animator::GetAvatarRotation() const
{
    if (!IsInitialized())
        return Quaternionf::identity();
    const Transform* transform = m_EvaluationConstant.m_GenericRootMotion || GetGameObjectPtr() == nullptr
                                     ? nullptr
                                     : GetGameObject().QueryComponent<Transform>();
    return NormalizeSafe(transform != nullptr ? transform->GetRotation() : m_AvatarX.q);
}

// Changes m_AvatarX alone. Without generic root motion the getter goes on answering from the
// Transform, so the new position shows only where root motion is in use or no Transform exists.
void Animator::SetAvatarPosition(const Vector3f& position)
{
    if (IsInitialized())
        m_AvatarX.t = position;
}

void Animator::SetAvatarRotation(const Quaternionf& rotation)
{
    // Kept as given; GetAvatarRotation and ComputeRootMotionResults normalise it when they read
    // it.
    if (IsInitialized())
        m_AvatarX.q = rotation;
}

void Animator::SetAvatarScale(const Vector3f& scale)
{
    if (IsInitialized())
        m_AvatarX.s = scale;
}

Transform* Animator::GetAvatarRoot() const
{
    Transform* own = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
    const Avatar* avatar = m_Avatar;
    const velkran::animation::AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    if (own == nullptr || constant == nullptr)
        return own;
    // The skeleton's root may sit below the Animator's object; without a match the Animator's own.
    Transform* found =
        FindAvatarRoot(&constant->m_AvatarSkeleton, constant->m_SkeletonNameIDArray, *own, m_HasTransformHierarchy);
    return found != nullptr ? found : own;
}

bool Animator::IsRootTranslationOrRotationControllerByCurves() const
{
    if (m_GenericBindings == nullptr)
        return false;
    const Transform* root = GetAvatarRoot();
    // Only position and rotation curves on the root count, so an animated root scale does not make
    // this true.
    for (const BoundCurve& curve : m_GenericBindings->transformBindings)
    {
        if (curve.targetObject == root && root != nullptr &&
            (curve.kind == kBindPosition || curve.kind == kBindRotation || curve.kind == kBindEulerRotation))
            return true;
    }
    return false;
}

float Animator::GetGravityWeight() const
{
    return IsInitialized() && m_EvaluationConstant.m_GenericRootMotion ? Motion().m_GravityWeight : 0.0f;
}

void Animator::SetTarget(int target, float normalizedTime)
{
    if (!ValidateTargetIndex(target) || !IsInitialized())
        return;
    m_TargetIndex = target;
    m_TargetTime = normalizedTime;
    // The human input holds its own copy of the target, which would stay at the old one if only
    // the members changed.
    if (m_AvatarDataSet != nullptr)
    {
        m_AvatarDataSet->input->m_TargetIndex = target;
        m_AvatarDataSet->input->m_TargetTime = normalizedTime;
    }
}

// Stores a request for TargetMatch to carry out over the following steps. It is ignored while
// another match runs or layer 0 is in transition, so a running match must end before a new one can
// begin.
void Animator::MatchTarget(const Vector3f& position, const Quaternionf& rotation, int target,
                           const Vector3f& positionWeight, float rotationWeight, float start, float end)
{
    if (!ValidateTargetIndex(target) || IsMatchingTarget() || !IsInitialized() || m_ControllerPlayable == nullptr ||
        m_ControllerPlayable->IsInTransition(0))
        return;
    // The window is placed in the own node's time; whether the state loops, and which it is, the
    // graph's first controller node tells (as the parameter and state queries ask it).
    AnimatorStateInfo own;
    const float time = m_ControllerPlayable->GetAnimatorStateInfo(0, 0, own) ? own.m_NormalizedTime : 0.0f;
    AnimatorStateInfo info;
    const bool hasState = GetAnimatorStateInfo(0, 0, info);
    // Splits the time into whole loops and the place within the loop: 2.3 gives 2 and 0.3. A
    // window of 0.5 to 0.8 is still ahead and becomes 2.5 to 2.8; one of 0.1 to 0.8 is already
    // open and starts now, as 2.3 to 2.8.
    const float loop = std::floor(time);
    const float fraction = time - loop;
    float windowStart, windowEnd;
    if (start >= fraction)
    {
        windowStart = loop + start;
        windowEnd = loop + end;
    }
    else if (fraction < end)
    {
        windowStart = loop + fraction;
        windowEnd = loop + end;
    }
    else
    {
        // The window has passed in this loop, so it moves to the next: at 2.3, a window of 0.1 to
        // 0.2 becomes 3.1 to 3.2.
        windowStart = loop + start + 1.0f;
        windowEnd = loop + end + 1.0f;
    }
    const bool loops = hasState && info.m_Loop != 0;
    // A state that does not loop has no next round. At 0.3 a window of 0.1 to 0.2 has moved to
    // 1.1, which lies beyond 0.2, and the request is dropped.
    if (windowStart > end && !loops)
        return;
    m_MatchPositionWeight = positionWeight;
    m_MatchRotationWeight = rotationWeight;
    m_MatchStartTime = windowStart;
    m_MatchStateID = hasState ? info.m_Name : 0;
    m_MatchPosition = position;
    const float length =
        rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z + rotation.w * rotation.w;
    // A quaternion of all zeros is no rotation and becomes identity; the length is only tested,
    // not divided out.
    m_MatchRotation = length > 0.0f ? rotation : Quaternionf::identity();
    m_TargetIndex = target;
    // A window may run across the loop's end: in a looping state at 0.3, start 0.8 and end 0.2
    // give an end of 1.2.
    m_TargetTime = windowEnd < windowStart ? windowEnd + 1.0f : windowEnd;
    if (m_AvatarDataSet != nullptr)
    {
        m_AvatarDataSet->input->m_TargetIndex = m_TargetIndex;
        m_AvatarDataSet->input->m_TargetTime = m_TargetTime;
    }
}

// With complete set, the match stays alive until the next TargetMatch, which applies the whole
// remaining correction at once. Otherwise it is dropped here and the object stays where the motion
// brought it.
void Animator::InterruptMatchTarget(bool complete)
{
    if (complete)
        m_MatchInterrupted = true;
    else
    {
        m_MatchStartTime = -1.0f;
        m_MatchStateID = -1;
    }
}

// MatchTarget stored the state's m_Name, but an id equal to the path or full path is accepted too.
bool Animator::IsInMatchTargetState() const
{
    AnimatorStateInfo info;
    return IsInitialized() && !m_Controller.IsNull() && m_ControllerPlayable != nullptr &&
           m_ControllerPlayable->GetAnimatorStateInfo(0, 0, info) &&
           (info.m_Name == m_MatchStateID || info.m_Path == m_MatchStateID || info.m_FullPath == m_MatchStateID);
}

bool Animator::ShouldInterruptMatchTarget() const
{
    return IsMatchingTarget() &&
           (m_ControllerPlayable == nullptr || m_ControllerPlayable->IsInTransition(0) || !IsInMatchTargetState());
}

// Bends the delta of this step so that the chosen target closes in on the wanted position and
// rotation, arriving when the window ends. It predicts where the unbent step would end, measures
// the error there and adds a share of it to the delta.
void Animator::TargetMatch()
{
    namespace va = velkran::animation;
    if (!IsMatchingTarget())
        return;
    if (ShouldInterruptMatchTarget())
        m_MatchInterrupted = true;
    AnimatorStateInfo info;
    float n = 0.0f, length = 1.0f;
    if (m_ControllerPlayable != nullptr && m_ControllerPlayable->GetAnimatorStateInfo(0, 0, info))
    {
        n = info.m_NormalizedTime;
        length = info.m_Length;
    }
    // Before the window opens the motion passes through unchanged, unless an interrupt asks for
    // the match to be finished now.
    if (n < m_MatchStartTime && !m_MatchInterrupted)
        return;
    const float h = GetHumanScale();
    const va::xform& a = m_AvatarX;
    va::xform d = va::MotionOutputGetDeltaTransform(Motion());
    // The unscaled translation is kept because the bent delta goes back into Motion() in that
    // unit; d is multiplied by the human scale only to predict the end of the step.
    const Vector3f deltaT = d.t;
    d.t = d.t * h;
    va::xform next;
    next.t = a.t + RotateVectorByQuat(a.q, Scale(d.t, a.s));
    next.q = a.q * d.q;
    next.s = Scale(a.s, d.s);

    const float delta = m_ControllerPlayable != nullptr ? m_ControllerPlayable->GetLastDeltaTime() : 0.0f;
    const float dn = length > 0.0f ? delta / length : 0.0f;
    // n already includes this step, so the time left is counted from n - dn. With dn = 0.1 and a
    // target time of 0.8, n = 0.5 leaves 0.4 and a share of 0.25; at n = 0.8 only 0.1 is left and
    // the share is 1, which closes the error.
    const float remaining = std::max(m_TargetTime - (n - dn), 0.0f);
    // A state without length is over in this step.
    const float fraction = length > 0.0f && remaining > 0.0f ? dn / remaining : 1.0f;

    va::xform target = Motion().m_TargetX;
    float w;
    const velkran::human::HumanPose* pose = Human() != nullptr ? Human()->output->m_HumanPose : nullptr;
    if (m_MatchInterrupted)
    {
        w = 1.0f;
        // An interrupted match takes its target from the human pose in the output. An index of 0
        // or less means the avatar's own transform, and without a human pose Motion().m_TargetX
        // stays in use.
        if (m_TargetIndex <= 0)
            target = va::xform();
        else if (pose != nullptr && m_TargetIndex == 1)
        {
            target.t = ToVector(pose->m_RootX.t);
            target.q = ToQuaternion(pose->m_RootX.q);
        }
        else if (pose != nullptr)
        {
            target.t = ToVector(pose->m_GoalArray[m_TargetIndex - 2].m_X.t);
            target.q = ToQuaternion(pose->m_GoalArray[m_TargetIndex - 2].m_X.q);
        }
    }
    else
        w = std::clamp(fraction, 0.0f, 1.0f);
    // std::clamp lets NaN through; a full weight ends the match and keeps NaN out of the delta.
    if (!std::isfinite(w))
        w = 1.0f;
    if (m_TargetIndex >= 2)
        target.q = NormalizeSafe(target.q * GoalOrientationOffset(m_TargetIndex - 2));

    // The position still wanted, in the frame the step ends in, weighted per axis.
    const Quaternionf inverse = Conjugate(next.q);
    Vector3f error = RotateVectorByQuat(inverse, m_MatchPosition - next.t);
    for (int axis = 0; axis < 3; ++axis)
    {
        // A scale near zero would blow the error up in the division, so that axis is taken as
        // unscaled.
        const float scale = std::fabs(next.s[axis]) < 1e-9f ? 1.0f : next.s[axis];
        error[axis] = (error[axis] / scale - target.t[axis]) / h * m_MatchPositionWeight[axis] * w;
    }
    Quaternionf correction = inverse * m_MatchRotation * Conjugate(target.q);
    // q and -q are the same rotation, but blending from a negative w would turn the long way
    // round.
    if (correction.w < 0.0f)
        correction = Quaternionf(-correction.x, -correction.y, -correction.z, -correction.w);
    const float k = m_MatchRotationWeight * w;
    // Blends from identity (k = 0) to the full correction (k = 1) and normalises: for a correction
    // of 90 degrees, k = 0.5 gives 45.
    const Quaternionf partial = NormalizeSafe(
        Quaternionf(correction.x * k, correction.y * k, correction.z * k, 1.0f + (correction.w - 1.0f) * k));
    va::xform bent;
    // The error was measured in the frame the step ends in, so d.q turns it back into the starting
    // frame, where the delta is expressed.
    bent.t = deltaT + RotateVectorByQuat(d.q, Scale(error, d.s));
    bent.q = d.q * partial;
    bent.s = d.s;
    va::MotionOutputSetDeltaTransform(Motion(), bent);
    // At full weight nothing is left to correct, so the match is closed with the same values that
    // InterruptMatchTarget(false) sets.
    if (w >= 1.0f)
    {
        m_MatchStartTime = -1.0f;
        m_MatchStateID = -1;
    }
}
