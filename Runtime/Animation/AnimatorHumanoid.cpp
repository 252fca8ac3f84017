/*
 * Runs the humanoid part of an Animator: bone lookup, retargeting and IK for a batch of humans,
 * and the accessors through which scripts read and change the solver's goals. IKPass drives the
 * work: it prepares each Animator, retargets and solves on worker threads, writes the poses on the
 * main thread, then repeats callbacks, solving and writing for each layer that asks for it. The
 * workspace flags m_RunIK and m_WritePose carry the decision from the main thread to the jobs and
 * back to the writing step. Scripts may clear an Animator between steps, so its state is tested
 * again after each callback.
 */
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorInternal.h"

#include <algorithm>

#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/MuscleCurveTable.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Jobs/SharedIndexRun.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace anim = TavloEngine::Animation;

namespace
{
// A human's retargeting and IK weigh more than a generic evaluation: one a take.
constexpr int kMinimumHumansPerJob = 1;
} // namespace

// Goes through three index spaces: the human bone number gives a node of the human skeleton, that
// gives a node of the avatar skeleton, and that gives a transform. A gap at any stage returns
// null, for instance an optional bone that the avatar does not map.
Transform* Animator::GetBoneTransform(int humanBone) const
{
    // The normal mode answers from its human data set; the optimised one only from its exposed
    // transforms, whatever its data set found by name.
    const velkran::animation::AvatarConstant* constant = nullptr;
    if (m_HasTransformHierarchy)
        constant = Human() != nullptr ? Human()->constant : nullptr;
    else if (IsInitialized() && m_AvatarBindingConstant != nullptr)
    {
        const Avatar* avatar = m_Avatar;
        if (avatar != nullptr && avatar->IsHuman())
            constant = avatar->GetAsset();
    }
    if (constant == nullptr || humanBone < 0)
        return nullptr;
    const velkran::human::Human& human = constant->m_Human;
    int node = -1;
    if (humanBone < velkran::human::kLastBone)
        node = human.m_HumanBoneIndex[humanBone];
    else if (humanBone < velkran::human::kLastBone + 2 * velkran::hand::kHandBoneCount)
    {
        // Finger bones follow the body bones, first the whole left hand, then the right. For
        // kLastBone + kHandBoneCount + 2, finger is kHandBoneCount + 2, which selects the right
        // hand and, after the remainder, its bone 2.
        const int finger = humanBone - velkran::human::kLastBone;
        const velkran::hand::Hand& hand = finger < velkran::hand::kHandBoneCount ? human.m_LeftHand : human.m_RightHand;
        node = hand.m_HandBoneIndex[finger % velkran::hand::kHandBoneCount];
    }
    // A number beyond both hands leaves node at -1 and also ends here.
    if (node < 0 || size_t(node) >= constant->m_HumanSkeletonIndexArray.size())
        return nullptr;
    const int avatarNode = constant->m_HumanSkeletonIndexArray[size_t(node)];
    if (avatarNode < 0)
        return nullptr;
    if (!m_HasTransformHierarchy)
    {
        // m_AvatarBindingConstant needs no test: in this mode, constant is set only when it
        // exists. A bone that is not exposed has no transform, so null is a normal answer here.
        for (const anim::ExposedTransform& exposed : m_AvatarBindingConstant->exposedTransforms)
            if (exposed.transformNodeIndex == avatarNode)
                return exposed.transform;
        return nullptr;
    }
    const std::vector<Transform*>& transforms = Human()->Transforms();
    return size_t(avatarNode) >= transforms.size() ? nullptr : transforms[size_t(avatarNode)];
}

bool Animator::IsBoneTransform(const Transform* transform) const
{
    // The data set's list can hold null for nodes without a transform, so a null argument would
    // otherwise be found there.
    if (transform == nullptr)
        return false;
    if (!m_HasTransformHierarchy)
    {
        if (!IsInitialized() || m_AvatarBindingConstant == nullptr)
            return false;
        const std::vector<anim::ExposedTransform>& exposed = m_AvatarBindingConstant->exposedTransforms;
        // A child exposed only through its mesh's root bone has transformNodeIndex -1 and is no
        // bone itself.
        return std::any_of(exposed.begin(), exposed.end(),
                           [&](const anim::ExposedTransform& entry)
                           { return entry.transform == transform && entry.transformNodeIndex != -1; });
    }
    if (Human() == nullptr)
        return false;
    const std::vector<Transform*>& transforms = Human()->Transforms();
    // The list is indexed by avatar skeleton node, so a transform does not have to be one of the
    // human bones to be found.
    return std::find(transforms.begin(), transforms.end(), transform) != transforms.end();
}

// Expects an initialised Animator with a human data set, since Human() is dereferenced untested.
// It arms the first solver run, which happens for every human whether or not a layer has an IK
// pass.
void Animator::BeginIKPass()
{
    AvatarDataSet& human = *Human();
    human.input->m_DeltaTime = GetGraphDeltaTime();
    // The avatar stands where the Animator's object stands (after this frame's root motion).
    human.memory->m_AvatarX = m_AvatarX;
    human.workspace->m_ComputeHints = true;
    human.workspace->m_RunIK = true;
    human.workspace->m_WritePose = true;
    // Several layers place the body where the layers holding the root put it. The pass collected
    // the controller nodes just before.
    bool layered = false;
    if (!m_LayersAffectMassCenter)
        for (const AnimatorControllerPlayable* node : m_ControllerPlayables)
            layered = layered || node->GetLayerCount() > 1;
    // If one controller node has 1 layer and another has 3, the body counts as layered and this
    // becomes false. With m_LayersAffectMassCenter set, the layers are not looked at and it stays
    // true.
    m_RetargetWholeBody = !layered;
}

// Runs on a worker, so it may touch only this Animator's own records.
void Animator::RetargetStep()
{
    namespace va = velkran::animation;
    if (!IsInitialized() || Human() == nullptr)
        return;
    AvatarDataSet& human = *Human();
    va::EvaluateAvatarRetarget(*human.constant, *human.input, *human.output, *human.memory, *human.workspace,
                               m_RetargetWholeBody);
}

void Animator::RetargeterJob(void* userData, unsigned index)
{
    (*static_cast<const std::vector<Animator*>*>(userData))[index]->RetargetStep();
}

void Animator::IKJob(void* userData, unsigned index)
{
    Animator& animator = *(*static_cast<const std::vector<Animator*>*>(userData))[index];
    // A callback of the pass may have cleared it.
    if (animator.IsInitialized() && animator.Human() != nullptr)
        animator.IKStep();
}

void Animator::WriteIKPose()
{
    // Read first, because WriteHumanPose clears the flag when it writes the pose.
    const bool due = Human()->workspace->m_WritePose;
    WriteHumanPose();
    // An optimised body has no bones: its skeleton pose (and the bones it exposes) takes what the
    // pass solved, so that the next layer's callbacks and the skin see it.
    if (due && m_SkeletonPose != nullptr)
        WriteSkeletonPose();
}

void Animator::IKStep()
{
    namespace va = velkran::animation;
    AvatarDataSet& human = *Human();
    // Each batch run covers all humans, and this test leaves out those whose current layer has no
    // IK pass.
    if (!human.workspace->m_RunIK)
        return;
    va::EvaluateAvatarIK(*human.constant, *human.input, *human.output, *human.memory, *human.workspace,
                         human.workspace->m_ComputeHints);
    // Belongs after the solver and is skipped along with it.
    va::EvaluateAvatarEnd(*human.constant, *human.input, *human.output, *human.memory, *human.workspace);
}

bool Animator::LayerHasIKPass(int layer) const
{
    // Any controller node of the played graph may ask for the layer's pass, not only the Animator's own.
    return std::any_of(m_ControllerPlayables.begin(), m_ControllerPlayables.end(),
                       [layer](const AnimatorControllerPlayable* node)
                       { return node->IsInitialized() && node->LayerHasIKPass(layer); });
}

// Sends the layer's IK message to the object's scripts, then fires the IK state of the state
// machine behaviours. Both happen before the layer is solved, so goals set here count for that
// same layer.
void Animator::ApplyOnAnimatorIK(int layer)
{
    m_StateFlags |= kInIKPass;
    // The bit is added to whatever restrictions already hold, and the previous value is put back
    // whole afterwards, so nested calls do not lift an outer restriction.
    const ExecutionRestrictions previous = SetExecutionRestrictions(GetExecutionRestrictions() | 1u);
    if (WillHandleMessageCached(m_AnimatorIKAnswer, MessageIdentifier::kAnimatorIK))
    {
        MessageData data;
        data.SetData(layer, MessageIdentifier::kAnimatorIK.parameterType);
        GetGameObject().SendMessageAny(MessageIdentifier::kAnimatorIK, data);
    }
    // The message may have run a script that cleared this Animator, leaving no behaviours to fire.
    if (IsInitialized())
        FireBehaviours(velkran::statemachine::kStateIK);
    SetExecutionRestrictions(previous);
    m_StateFlags &= ~uint32_t(kInIKPass);
}

void Animator::IKPass(const std::vector<Animator*>& humans)
{
    // The highest layer count in the whole batch. Animators with fewer layers take part in the
    // later rounds too, but LayerHasIKPass turns them away.
    int layers = 0;
    for (Animator* animator : humans)
    {
        // One walk of the graph a pass: the layers go up to the most any controller node of it has,
        // its nodes say whether the body is layered.
        animator->CollectControllerPlayables(animator->m_ControllerPlayables);
        for (const AnimatorControllerPlayable* node : animator->m_ControllerPlayables)
            layers = std::max(layers, node->GetLayerCount());
        animator->BeginIKPass();
    }
    // Retargeting and the solver touch each Animator's own records only: on the workers, one batch
    // for all. The poses are written on the main thread.
    // The jobs only read the list.
    void* const batch = const_cast<void*>(static_cast<const void*>(&humans));
    const int count = int(humans.size());
    // Retargeting is a separate run ahead of the solver, which works on the pose that retargeting
    // puts into the output.
    RunSharedIndexRun(&Animator::RetargeterJob, batch, count, kMinimumHumansPerJob, kHighJobPriority);
    RunSharedIndexRun(&Animator::IKJob, batch, count, kMinimumHumansPerJob, kHighJobPriority);
    auto human = [](Animator* animator) { return animator->IsInitialized() && animator->Human() != nullptr; };
    for (Animator* animator : humans)
        if (human(animator))
            animator->WriteIKPose();
    // Scripts run in between: one may clear an Animator (or its avatar) of the batch, none is
    // destroyed meanwhile (the callbacks forbid immediate destruction).
    for (int layer = 0; layer < layers; ++layer)
    {
        // Within a round, all callbacks come first, then one batch solves, then the poses are
        // written. Callbacks therefore never overlap with jobs that read the same goals, and those
        // of the next layer see the result of this one.
        bool any = false;
        for (Animator* animator : humans)
        {
            if (!human(animator))
                continue;
            const bool needed = animator->LayerHasIKPass(layer);
            if (needed)
                animator->ApplyOnAnimatorIK(layer);
            // Tested again because the callback just above may have cleared this Animator; its
            // workspace must not be touched then.
            if (!human(animator))
                continue;
            velkran::animation::AvatarWorkspace& workspace = *animator->Human()->workspace;
            // Hints are asked for in the first solver run only, and the layer rounds work with the
            // ones already there.
            workspace.m_ComputeHints = false;
            // Both flags are set even when the layer is not needed, so that an Animator without
            // this pass neither solves nor writes in the round.
            workspace.m_RunIK = needed;
            workspace.m_WritePose = needed;
            any = any || needed;
        }
        // If layers 0 and 2 have an IK pass and layer 1 has none, layer 1 starts no jobs at all.
        if (!any)
            continue;
        RunSharedIndexRun(&Animator::IKJob, batch, count, kMinimumHumansPerJob, kHighJobPriority);
        for (Animator* animator : humans)
            if (human(animator))
                animator->WriteIKPose();
    }
}

// The single gate for the accessors below: without an initialised human there is no pose, so
// getters return their neutral value and setters do nothing. It does not test whether an IK pass
// is running.
velkran::human::HumanPose* Animator::HumanPoseForIK() const
{
    return IsInitialized() && Human() != nullptr ? Human()->output->m_HumanPose : nullptr;
}

Vector3f Animator::GetBodyPosition() const
{
    const velkran::human::HumanPose* pose = HumanPoseForIK();
    return pose != nullptr ? ToVector(pose->m_RootX.t) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetBodyPosition(const Vector3f& position)
{
    if (velkran::human::HumanPose* pose = HumanPoseForIK())
        pose->m_RootX.t = ToFloat3(position);
}

Quaternionf Animator::GetBodyRotation() const
{
    const velkran::human::HumanPose* pose = HumanPoseForIK();
    // SetBodyRotation stores its argument as given, so normalising is left to this side.
    return pose != nullptr ? NormalizeSafe(ToQuaternion(pose->m_RootX.q)) : Quaternionf::identity();
}

void Animator::SetBodyRotation(const Quaternionf& rotation)
{
    if (velkran::human::HumanPose* pose = HumanPoseForIK())
        pose->m_RootX.q = ToFloat4(rotation);
}

velkran::human::HumanGoal* Animator::GoalForIK(int goal) const
{
    velkran::human::HumanPose* pose = HumanPoseForIK();
    // The index is validated only once a pose exists. The returned goal belongs to the output pose
    // and can be written through, although this method is const.
    return pose != nullptr && ValidateGoalIndex(goal) ? &pose->m_GoalArray[goal] : nullptr;
}

Vector3f Animator::GetGoalPosition(int goal) const
{
    const velkran::human::HumanGoal* g = GoalForIK(goal);
    return g != nullptr ? ToVector(g->m_X.t) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetGoalPosition(int goal, const Vector3f& position)
{
    if (velkran::human::HumanGoal* g = GoalForIK(goal))
        g->m_X.t = ToFloat3(position);
}

Quaternionf Animator::GetGoalRotation(int goal) const
{
    const velkran::human::HumanGoal* g = GoalForIK(goal);
    // The solver's goal frame differs from the one scripts see by a fixed offset per goal, applied
    // on the right.
    return g != nullptr ? NormalizeSafe(ToQuaternion(g->m_X.q) * GoalOrientationOffset(goal)) : Quaternionf::identity();
}

void Animator::SetGoalRotation(int goal, const Quaternionf& rotation)
{
    if (velkran::human::HumanGoal* g = GoalForIK(goal))
        g->m_X.q = ToFloat4(NormalizeSafe(rotation * Conjugate(GoalOrientationOffset(goal))));
}

bool Animator::HasRootMotion() const
{
    const Avatar* avatar = m_Avatar;
    return avatar != nullptr && avatar->HasRootMotion();
}

bool Animator::IsOptimizable() const
{
    const Avatar* avatar = m_Avatar;
    // Depends on the avatar alone, so it can be asked before the Animator is initialised.
    return avatar != nullptr && avatar->IsValid();
}

float Animator::GetLeftFeetBottomHeight() const
{
    const Avatar* avatar = m_Avatar;
    return avatar != nullptr ? avatar->GetLeftFeetBottomHeight() : 0.0f;
}

float Animator::GetRightFeetBottomHeight() const
{
    const Avatar* avatar = m_Avatar;
    return avatar != nullptr ? avatar->GetRightFeetBottomHeight() : 0.0f;
}

Vector3f Animator::GetAvatarScale() const
{
    return IsInitialized() ? m_AvatarX.s : Vector3f(1.0f, 1.0f, 1.0f);
}

float Animator::GetPivotWeight() const
{
    if (!IsInitialized())
        return 0.0f;
    // A generic avatar has no pivot to measure, so it reports the middle, 0.5, while an Animator
    // that is not initialised reports 0.
    return Human() != nullptr ? Human()->memory->m_PivotWeight : 0.5f;
}

float Animator::GetGoalWeightPosition(int goal) const
{
    const velkran::human::HumanGoal* g = GoalForIK(goal);
    return g != nullptr ? g->m_WeightT : 0.0f;
}

void Animator::SetGoalWeightPosition(int goal, float weight)
{
    if (velkran::human::HumanGoal* g = GoalForIK(goal))
        g->m_WeightT = weight;
}

float Animator::GetGoalWeightRotation(int goal) const
{
    const velkran::human::HumanGoal* g = GoalForIK(goal);
    return g != nullptr ? g->m_WeightR : 0.0f;
}

void Animator::SetGoalWeightRotation(int goal, float weight)
{
    if (velkran::human::HumanGoal* g = GoalForIK(goal))
        g->m_WeightR = weight;
}

Vector3f Animator::GetHintPosition(int hint) const
{
    // Hints have no records of their own. Hint 1 is kept in the record of goal 1 and is checked
    // against the same index range.
    const velkran::human::HumanGoal* g = GoalForIK(hint);
    return g != nullptr ? ToVector(g->m_HintT) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Animator::SetHintPosition(int hint, const Vector3f& position)
{
    if (velkran::human::HumanGoal* g = GoalForIK(hint))
        g->m_HintT = ToFloat3(position);
}

float Animator::GetHintWeightPosition(int hint) const
{
    const velkran::human::HumanGoal* g = GoalForIK(hint);
    return g != nullptr ? g->m_HintWeightT : 0.0f;
}

void Animator::SetHintWeightPosition(int hint, float weight)
{
    if (velkran::human::HumanGoal* g = GoalForIK(hint))
        g->m_HintWeightT = weight;
}

void Animator::SetLookAtPosition(const Vector3f& position)
{
    if (velkran::human::HumanPose* pose = HumanPoseForIK())
        pose->m_LookAtPosition = ToFloat3(position);
}

void Animator::SetLookAtWeight(int lane, float weight)
{
    // Lanes 0 to 2 select x, y and z, and every other number writes w, so lane 3 is w.
    if (velkran::human::HumanPose* pose = HumanPoseForIK())
        (lane == 0   ? pose->m_LookAtWeight.x
         : lane == 1 ? pose->m_LookAtWeight.y
         : lane == 2 ? pose->m_LookAtWeight.z
                     : pose->m_LookAtWeight.w) = weight;
}

// Overrides a bone in the solver's local pose and not on its transform. The bone number is
// resolved as in GetBoneTransform, but stops at the human skeleton node, because the local pose is
// indexed by that.
void Animator::SetBoneLocalRotation(int humanBone, const Quaternionf& rotation)
{
    if (HumanPoseForIK() == nullptr || humanBone < 0)
        return;
    const velkran::human::Human& human = Human()->constant->m_Human;
    int node = -1;
    if (humanBone < velkran::human::kLastBone)
        node = human.m_HumanBoneIndex[humanBone];
    else if (humanBone < velkran::human::kLastBone + 2 * velkran::hand::kHandBoneCount)
    {
        const int finger = humanBone - velkran::human::kLastBone;
        const velkran::hand::Hand& hand = finger < velkran::hand::kHandBoneCount ? human.m_LeftHand : human.m_RightHand;
        node = hand.m_HandBoneIndex[finger % velkran::hand::kHandBoneCount];
    }
    std::vector<velkran::animation::xform>& local = Human()->workspace->m_SkeletonPoseLocal->m_X;
    // Node 0 is refused along with unmapped bones, so the root of the human skeleton cannot be
    // turned this way.
    if (node > 0 && size_t(node) < local.size())
        local[size_t(node)].q = rotation;
}

void Animator::WriteHumanPose()
{
    AvatarDataSet& human = *Human();
    if (!human.workspace->m_WritePose || human.output->m_SkeletonPose == nullptr)
        return;
    // Clearing the flag means one solved pose is written once. When there is no output pose the
    // method has already returned, and the flag stays set.
    human.workspace->m_WritePose = false;
    const std::vector<velkran::animation::xform>& pose = human.output->m_SkeletonPose->m_X;
    // Node 0 is the Animator's own transform, placed by root motion, not by the pose.
    const std::vector<Transform*>& transforms = human.Transforms();
    for (size_t node = 1; node < pose.size() && node < transforms.size(); ++node)
    {
        Transform* transform = transforms[node];
        if (transform == nullptr)
            continue;
        // Only position and rotation are written, so a bone's scale is left as it is.
        transform->SetLocalPositionWithoutNotification(pose[node].t);
        transform->SetLocalRotationWithoutNotification(NormalizeSafe(pose[node].q));
    }
}

bool Animator::GetMuscleValue(uint32_t muscleId, float& value) const
{
    // Cleared first, so the caller gets a defined number even when the result is false.
    value = 0.0f;
    const Avatar* avatar = m_Avatar;
    if (avatar == nullptr || avatar->GetAsset() == nullptr)
        return false;
    const int index = velkran::animation::FindMuscleIndex(muscleId);
    // The first 14 curves are the motion and the root, which a generic avatar has too.
    if (index == -1 || (index >= 14 && !avatar->IsHuman()))
        return false;
    // Before the first sample the answer is true with a value of 0: the curve exists but has not
    // been evaluated yet.
    if (m_LastSample != nullptr)
        value = velkran::animation::GetMuscleCurveValue(m_LastSample->pose, m_LastSample->motion, index);
    return true;
}

void Animator::SetLayersAffectMassCenter(bool value)
{
    if (!IsInitialized())
        return;
    // Kept in two places: BeginIKPass reads the member, and the data set's input carries the value
    // to the retargeting jobs. The two setters below follow the same pattern, and all three ignore
    // calls made before initialisation.
    m_LayersAffectMassCenter = value;
    if (m_AvatarDataSet != nullptr)
        m_AvatarDataSet->input->m_LayersAffectMassCenter = value;
}

void Animator::SetFeetPivotActive(float value)
{
    if (!IsInitialized())
        return;
    m_FeetPivotActive = value;
    if (m_AvatarDataSet != nullptr)
        m_AvatarDataSet->input->m_FeetPivotActive = value;
}

void Animator::SetStabilizeFeet(bool value)
{
    if (!IsInitialized())
        return;
    m_StabilizeFeet = value;
    if (m_AvatarDataSet != nullptr)
        m_AvatarDataSet->input->m_StabilizeFeet = value;
}
