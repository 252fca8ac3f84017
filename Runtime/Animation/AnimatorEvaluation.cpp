#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorInternal.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "Runtime/Animation/AnimationSetBinding.h"
#include "Runtime/Animation/AnimatorBindingWriters.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Jobs/SharedIndexRun.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/Transform.h"

namespace anim = TavloEngine::Animation;

namespace
{
// The Animator each script graph is bound to (main thread): a graph's nodes hold one layout and are
// evaluated by one job.
std::unordered_map<const AnimationPlayable*, Animator*>& ScriptGraphOwners()
{
    static std::unordered_map<const AnimationPlayable*, Animator*> owners;
    return owners;
}
} // namespace

bool Animator::IsFirstEvaluation() const
{
    return m_AvatarDataSet == nullptr || m_AvatarDataSet->memory->m_FirstEval != 0;
}

void Animator::SetFirstEvaluation(bool value)
{
    if (m_AvatarDataSet != nullptr)
        m_AvatarDataSet->memory->m_FirstEval = value ? 1 : 0;
}

void Animator::UpdateFirstEvaluation(float deltaTime)
{
    if (m_AvatarDataSet != nullptr)
        velkran::animation::UpdateAvatarMemoryFirstEvalFlag(*m_AvatarDataSet->memory, deltaTime);
}

bool Animator::Sample(AnimationClip& clip, float time)
{
    namespace va = velkran::animation;
    const va::ClipMuscleConstant* muscle = clip.IsLegacy() ? nullptr : clip.GetRuntimeAsset();
    Transform* root = GetGameObjectPtr() != nullptr ? GetGameObject().QueryComponent<Transform>() : nullptr;
    if (muscle == nullptr || root == nullptr || (m_StateFlags & kWritingProperties) != 0)
        return false;
    // Bindings of this clip alone: it poses what it animates whatever the controller plays, and
    // constant curves are written too (nothing else would set them).
    // Its curves named like the controller's parameters drive them in the sample.
    const va::ControllerConstant* controller = GetControllerConstant();
    anim::AnimationSetBindings* set =
        anim::CreateAnimationSetBindings({&clip}, 1, controller != nullptr ? controller->m_Values.get() : nullptr);
    if (set == nullptr)
        return false;
    anim::AnimatorGenericBindingConstant* bindings = anim::CreateAnimatorGenericBindings(*set, *root, false);
    va::ClipMemory* memory = va::CreateClipMemory(*muscle->m_Clip);
    va::ClipOutput* curves = va::CreateClipOutput(*muscle->m_Clip);
    const va::ControllerBindingConstant& binding = *bindings->controllerBindingConstant;
    velkran::ValueArray values = binding.values;
    velkran::ValueArrayMask mask = velkran::CreateValueArrayMask(*binding.valuesConstant);
    va::EvaluateClip(*muscle->m_Clip, va::ClipInput{ClipTimeAt(*muscle, time, 0.0f)}, *memory, *curves);
    AnimationNodeState output{&values, &mask, nullptr, nullptr};
    ValuesFromClip(*set->animationSet, 0, curves->m_Values.data(), uint32_t(curves->m_Values.size()), output);
    auto sampled = std::make_unique<SampledPose>();
    va::GetHumanPose(*muscle, curves->m_Values.data(), uint32_t(curves->m_Values.size()), sampled->pose);
    sampled->motion = velkran::skeleton::ToTrsX(
        va::GetClipX(*muscle, curves->m_Values.data(), uint32_t(curves->m_Values.size()), va::kMotionSlot));
    if (controller != nullptr)
    {
        if (const velkran::ValueArrayConstant* table = controller->m_Values.get())
            sampled->parameterConstant.Assign(std::span<const velkran::ValueConstant>(table->m_ValueArray));
        sampled->parameters = controller->m_DefaultValues.Values();
        const std::span<const int32_t> driven = set->animationSet->ParameterBindings();
        const auto entries = std::span<const velkran::ValueConstant>(sampled->parameterConstant->m_ValueArray);
        for (size_t i = 0; i < driven.size() && i < entries.size(); ++i)
            if (driven[i] >= 0 && size_t(driven[i]) < values.m_FloatValues.size() &&
                entries[i].m_Type == velkran::kFloatType &&
                entries[i].m_Index < sampled->parameters.m_FloatValues.size())
                sampled->parameters.m_FloatValues[entries[i].m_Index] = values.m_FloatValues[size_t(driven[i])];
    }
    m_LastSample = std::move(sampled);
    m_StateFlags |= kWritingProperties;
    anim::SetGenericTransformPropertyValues(*bindings, values, root);
    anim::SetGenericRootTransformPropertyValues(*bindings, values, *root, false);
    anim::SetGenericFloatPropertyValues(*bindings, values);
    m_StateFlags &= ~uint32_t(kWritingProperties);
    // A human avatar's bones take the clip's muscles: the clip's pose is the whole body's.
    if (Prepare() && Human() != nullptr && Human()->output->m_HumanPoseBase != nullptr &&
        Human()->output->m_HumanPose != nullptr)
    {
        AvatarDataSet& human = *Human();
        va::GetHumanPose(*muscle, curves->m_Values.data(), uint32_t(curves->m_Values.size()),
                         *human.output->m_HumanPoseBase);
        *human.output->m_HumanPose = *human.output->m_HumanPoseBase;
        human.memory->m_AvatarX = m_AvatarX;
        va::EvaluateAvatarRetarget(*human.constant, *human.input, *human.output, *human.memory, *human.workspace, true);
        va::EvaluateAvatarEnd(*human.constant, *human.input, *human.output, *human.memory, *human.workspace);
        human.workspace->m_WritePose = true;
        WriteHumanPose();
    }
    va::DestroyClipOutput(curves);
    va::DestroyClipMemory(memory);
    anim::DestroyAnimatorGenericBindings(bindings);
    anim::DestroyAnimationSetBindings(set);
    root->SendTransformChangedToModifiedTransforms();
    return true;
}

AnimationPlayable* Animator::PlayedScriptGraph() const
{
    const HPlayable& playing = GetPlaying();
    Playable* root = playing.IsValid() ? playing.GetPlayable() : nullptr;
    while (root != nullptr && root->GetAnimationNode() == nullptr)
        root = root->GetInputs().empty() ? nullptr : root->GetInputs()[0].input;
    AnimationPlayable* node = root != nullptr ? root->GetAnimationNode() : nullptr;
    return node == m_ControllerPlayable ? nullptr : node;
}

bool Animator::PlaysBoundGraph() const
{
    return HasBoundGraph() && GetEnabled() && GetGameObjectPtr() != nullptr && GetGameObject().IsActive() &&
           PlayedScriptGraph() == m_BoundGraph;
}

void Animator::ReleaseBoundGraph()
{
    auto& owners = ScriptGraphOwners();
    const auto owner = owners.find(m_BoundGraph);
    if (owner != owners.end() && owner->second == this)
        owners.erase(owner);
}

void Animator::BindPlayedScriptGraph()
{
    AnimationPlayable* played = PlayedScriptGraph();
    // A graph another Animator still plays is not shared: both would lay out and evaluate the same
    // nodes. This one plays nothing of it until the other lets go, and says so once.
    // The usual Animator plays its own controller: no owner to look up.
    const auto owner = played != nullptr ? ScriptGraphOwners().find(played) : ScriptGraphOwners().end();
    if (owner != ScriptGraphOwners().end() && owner->second != this && owner->second->PlaysBoundGraph())
    {
        const bool newly = m_RefusedGraph != played;
        if (newly)
            ErrorStringObject(
                Format("Animator on '%s' cannot play a graph that another Animator plays already", GetName()).c_str(),
                GetInstanceID());
        m_RefusedGraph = played;
        if (m_BoundGraph != nullptr)
        {
            ReleaseBoundGraph();
            m_BoundGraph = nullptr;
            m_BoundGraphHandle = HPlayable();
        }
        if (newly || IsInitialized())
            ClearObject();
        return;
    }
    m_RefusedGraph = nullptr;
    const bool wasBound = m_BoundGraph != nullptr;
    if (played == nullptr && !wasBound)
        return;
    // The node bound may be gone (its handle reads invalid): it is never asked then.
    if (played == m_BoundGraph && HasBoundGraph() && !m_BoundGraph->ComputeNeedsBindingRebuilded())
        return;
    ReleaseBoundGraph();
    m_BoundGraph = played;
    m_BoundGraphHandle = played != nullptr ? played->Handle() : HPlayable();
    if (played != nullptr)
        ScriptGraphOwners()[played] = this;
    ClearObject();
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        CreateObject();
}

float Animator::GetGraphDeltaTime() const
{
    if (HasBoundGraph())
    {
        const PlayableController* playing = GetPlayableController();
        return playing != nullptr ? float(playing->GetFrameData().m_Time - playing->GetFrameData().m_LastTime) : 0.0f;
    }
    return m_ControllerPlayable != nullptr ? m_ControllerPlayable->GetLastDeltaTime() : 0.0f;
}

bool Animator::Prepare()
{
    // Nothing binds, not even the controller, while it plays a graph it was refused.
    if (m_RefusedGraph != nullptr && PlayedScriptGraph() == m_RefusedGraph)
        return false;
    if (!IsInitialized() && !m_AvatarDataSetRefused && (m_StateFlags & kWritingProperties) == 0 &&
        GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        CreateObject();
    if (m_ControllerPlayable != nullptr)
        m_ControllerPlayable->m_Speed = m_Speed;
    return IsInitialized();
}

void Animator::AddToManager()
{
    if (!Prepare() || m_ControllerPlayable == nullptr)
        return;
    // Playing again after a rebind binds the controller's node anew.
    if (GetPlayableController() == nullptr || GetPlaying().GetPlayable() != m_ControllerPlayable)
        Play(m_ControllerPlayable->Handle(), nullptr);
    SyncPlayStateToCulling();
}

void Animator::RemoveFromManager()
{
    Stop();
}

void Animator::GetStages(std::vector<StageDesc>& stages)
{
    const bool fixed = m_UpdateMode == kUpdateWithPhysics;
    stages.push_back(StageDesc{&Animator::BatchedFKPass, fixed ? kDirectorFixedUpdate : kDirectorUpdateAnimationBegin});
    stages.push_back(
        StageDesc{&Animator::BatchedIKPass, fixed ? kDirectorFixedUpdatePostPhysics : kDirectorUpdateAnimationEnd});
}

void Animator::SetPrepareStage()
{
    if (GetPlayableController() != nullptr)
        GetPlayableController()->SetPrepareStage(m_UpdateMode == kUpdateWithPhysics ? kDirectorFixedUpdate
                                                                                    : kDirectorUpdateAnimationBegin);
}

DirectorUpdateMode Animator::GetTimeUpdateMode() const
{
    return m_UpdateMode == kUpdateWithUnscaledTime ? kDirectorUpdateModeUnscaledGameTime : kDirectorUpdateModeGameTime;
}

void Animator::ProcessAnimationsStep()
{
    if (!IsInitialized())
        return;
    const bool motion = m_EvaluationConstant.m_GenericRootMotion;
    // The graph's root state is the avatar output (a generic avatar's has no human poses).
    velkran::animation::AvatarOutput& avatar = *m_AvatarDataSet->output;
    AnimationNodeState output{avatar.m_Values, avatar.m_ValuesMask, motion ? avatar.m_MotionOutput : nullptr,
                              avatar.m_HumanPose};
    bool applyFootIK = false;
    output.m_ApplyFootIK = &applyFootIK;
    if (!m_LayersAffectMassCenter)
        output.m_HumanPoseBase = avatar.m_HumanPoseBase;
    AnimationPlayableEvaluateBegin(output);
    if (HasBoundGraph())
        m_BoundGraph->ProcessAnimation(m_EvaluationConstant, output);
    else if (m_ControllerPlayable != nullptr)
        m_ControllerPlayable->ProcessAnimation(m_EvaluationConstant, output);
    // The IK pass plants the feet when a clip that played asked for it.
    m_AvatarDataSet->input->m_ApplyFootIK = applyFootIK;
    AnimationPlayableEvaluateEnd(m_EvaluationConstant, output, GetGraphDeltaTime());
    // The events are taken here, on the evaluation's thread: the main thread then looks at the
    // Animator's own list only, and finds it empty on most frames.
    m_GraphEventInfos.clear();
    if (HasBoundGraph())
        m_BoundGraph->PrepareAnimationEvents(1.0f, m_GraphEventInfos);
    else if (m_ControllerPlayable != nullptr)
        m_ControllerPlayable->TakeEventInfos(m_GraphEventInfos);
    if (Human() != nullptr && motion)
    {
        // The target is in the human's own proportions, like the pose.
        Motion().m_TargetX.t = Motion().m_TargetX.t * GetHumanScale();
        CorrectMotionByFeetPivot();
    }
    if (motion)
        TargetMatch();
    m_MatchInterrupted = false;
    ComputeRootMotionResults();
}

void Animator::PrefetchForMainThreadPass() const
{
    __builtin_prefetch(&m_StateFlags);
    __builtin_prefetch(&m_GenericBindings);
    __builtin_prefetch(&m_ControllerPlayable);
    __builtin_prefetch(&m_AvatarDataSet);
    __builtin_prefetch(&m_SkeletonPose);
    __builtin_prefetch(&m_Recorder);
}

void Animator::PrefetchAhead(const std::vector<Animator*>& animators, size_t index)
{
    constexpr size_t kAhead = 4;
    if (index + kAhead < animators.size())
        animators[index + kAhead]->PrefetchForMainThreadPass();
}

void Animator::ProcessAnimationsJob(void* userData, unsigned index)
{
    (*static_cast<std::vector<Animator*>*>(userData))[index]->ProcessAnimationsStep();
}

void Animator::BatchedFKPass(std::vector<DirectorJob>& jobs)
{
    std::vector<Animator*> animators;
    animators.reserve(jobs.size());
    for (const DirectorJob& job : jobs)
    {
        Animator* animator = static_cast<Animator*>(job.m_Player);
        // A script's graph is bound here, once a frame before it is evaluated, never between the
        // evaluation and the write.
        if (job.m_Playable != nullptr && animator->GetEnabled())
            animator->BindPlayedScriptGraph();
        if (job.m_Playable == nullptr || !animator->GetEnabled() || !animator->Prepare())
            continue;
        // Paused while unseen: only a pending first evaluation runs.
        if (animator->IsCulledAndPaused() && !animator->IsFirstEvaluation())
            continue;
        animator->PrepareRootMotion();
        animator->BeginSkeletonPoseEvaluation();
        if (animator->IsPlayingBack())
            animator->StepPlayback();
        animators.push_back(animator);
    }
    if (animators.empty())
        return;
    RunSharedIndexRun(&Animator::ProcessAnimationsJob, &animators, int(animators.size()), kMinimumAnimatorsPerJob,
                      kHighJobPriority);
    // No object may be destroyed at once while event scripts run.
    const ExecutionRestrictions previous = SetExecutionRestrictions(GetExecutionRestrictions() | 1u);
    for (size_t i = 0; i < animators.size(); ++i)
    {
        PrefetchAhead(animators, i);
        Animator* animator = animators[i];
        if (animator->IsInitialized())
            animator->FireAnimationEvents();
        if (animator->IsInitialized())
            animator->FireBehaviours(velkran::statemachine::kStateEnter | velkran::statemachine::kStateExit |
                                     velkran::statemachine::kStateUpdate);
    }
    SetExecutionRestrictions(previous);
    const PlayableController* clock = jobs.front().m_PlayableController;
    const float frameDelta =
        clock != nullptr ? float(clock->GetFrameData().m_Time - clock->GetFrameData().m_LastTime) : 0.0f;
    for (size_t i = 0; i < animators.size(); ++i)
    {
        PrefetchAhead(animators, i);
        Animator* animator = animators[i];
        animator->EndEvaluation();
        // Unseen animators are not written, where the flag is kept otherwise.
        if (!animator->m_Visible && animator->IsInitialized())
            animator->UpdateFirstEvaluation(frameDelta);
    }
}

void Animator::EndEvaluation()
{
    if (!IsInitialized())
        return;
    ApplyOnAnimatorMove();
    if (m_ControllerPlayable != nullptr)
        m_ControllerPlayable->ClearFirstEvaluationFlag();
    // A script's graph: every controller node it holds leaves its first evaluation too (the move
    // callback may have rewired it, so it is collected now).
    if (!PlaysOwnNodeOnly() && IsInitialized())
    {
        CollectControllerPlayables(m_ControllerPlayables);
        for (AnimatorControllerPlayable* node : m_ControllerPlayables)
            node->ClearFirstEvaluationFlag();
    }
}

bool Animator::PlaysOwnNodeOnly() const
{
    const Playable* root = GetPlaying().GetPlayable();
    return !HasBoundGraph() && (root == nullptr || root == m_ControllerPlayable);
}

void Animator::SetupGraphBehaviours()
{
    CollectControllerPlayables(m_ControllerPlayables);
    bool created = false;
    for (AnimatorControllerPlayable* node : m_ControllerPlayables)
    {
        if (node == m_ControllerPlayable)
            continue;
        // A rebuild the node waits for sets them up for this Animator once it ran.
        if (!node->IsInitialized())
        {
            node->SetupStateMachineBehaviours(this);
            continue;
        }
        const HPlayable handle = node->Handle();
        const auto known = std::find_if(m_BehaviourNodes.begin(), m_BehaviourNodes.end(),
                                        [&](const HPlayable& kept)
                                        { return kept.m_Node == handle.m_Node && kept.m_Version == handle.m_Version; });
        if (known != m_BehaviourNodes.end())
            continue;
        // Another Animator's clones stay its own to clean up.
        const bool had = node->HasStateMachineBehaviour();
        if (had && node->GetBehaviourPlayer().GetOwner() != this)
            continue;
        // Nodes freed meanwhile cleaned up after themselves: a graph remade often keeps no trace of them.
        std::erase_if(m_BehaviourNodes, [](const HPlayable& kept) { return !kept.IsValid(); });
        m_BehaviourNodes.push_back(handle);
        if (!had)
            node->SetupStateMachineBehaviours(this);
        created = created || node->HasStateMachineBehaviour();
    }
    if (!created)
        return;
    m_BehavioursCreated = true;
    // Behaviours move the graph's preparation to the main thread: a binding made before is made again.
    PlayableController* playing = GetPlayableController();
    const HPlayable root = GetPlaying();
    if (IsAddedToManager() && playing != nullptr && root.IsValid() && playing->GetFrameData().m_IsMultithreadable)
    {
        Stop();
        Play(root, nullptr);
    }
}

bool Animator::FireBehaviours(uint32_t messages)
{
    // The usual graph: the own node alone, no walk, no copy.
    if (PlaysOwnNodeOnly())
        return m_BehavioursCreated && m_ControllerPlayable != nullptr && m_ControllerPlayable->FireBehaviours(messages);
    // A script's graph has no version to tell that it changed, and scripts run between two calls
    // (the events, OnAnimatorMove, the IK callbacks, the behaviours themselves) and may rewire it:
    // it is walked again, and a controller node met for the first time gets its behaviours.
    SetupGraphBehaviours();
    if (!m_BehavioursCreated)
        return false;
    // Callbacks may change the graph: fire the nodes it held when the call began. A callback that
    // fires again (a script updating the Animator) walks a list of its own.
    std::vector<AnimatorControllerPlayable*> nested;
    std::vector<AnimatorControllerPlayable*>& nodes = m_FiringDepth == 0 ? m_FiringNodes : nested;
    nodes.assign(m_ControllerPlayables.begin(), m_ControllerPlayables.end());
    ++m_FiringDepth;
    bool handled = false;
    for (AnimatorControllerPlayable* node : nodes)
    {
        if (!IsInitialized())
            break;
        handled = node->FireBehaviours(messages) || handled;
    }
    --m_FiringDepth;
    return handled;
}

void Animator::CollectControllerPlayables(std::vector<AnimatorControllerPlayable*>& nodes) const
{
    nodes.clear();
    Playable* root = GetPlaying().GetPlayable();
    if (root == nullptr)
        return;
    // The usual graph: the Animator's own controller node alone.
    AnimationPlayable* rootAnimation = root->AsAnimationPlayable();
    if (AnimatorControllerPlayable* controller =
            rootAnimation != nullptr ? rootAnimation->AsControllerPlayable() : nullptr)
    {
        nodes.push_back(controller);
        return;
    }
    // Kept lists: the walk runs up to three times a frame and holds no callback, so none nests.
    std::vector<Playable*>& pending = m_WalkPending;
    std::vector<Playable*>& seen = m_WalkSeen;
    pending.assign(1, root);
    seen.clear();
    while (!pending.empty())
    {
        Playable* node = pending.back();
        pending.pop_back();
        if (std::find(seen.begin(), seen.end(), node) != seen.end())
            continue;
        seen.push_back(node);
        if (AnimationPlayable* animation = node->AsAnimationPlayable())
            if (AnimatorControllerPlayable* controller = animation->AsControllerPlayable())
            {
                // Its own nodes are its layers' clips: none of them is a controller.
                nodes.push_back(controller);
                continue;
            }
        const std::vector<Playable::InputPort>& inputs = node->GetInputs();
        for (auto input = inputs.rbegin(); input != inputs.rend(); ++input)
            if (input->input != nullptr)
                pending.push_back(input->input);
    }
}

void Animator::FireAnimationEvents()
{
    if ((m_StateFlags & kFiringEvents) != 0 || m_GraphEventInfos.empty())
        return;
    m_StateFlags |= kFiringEvents;
    // The bit keeps a callback from firing again: nothing else touches this list meanwhile.
    std::vector<AnimationClipEventInfo>& infos = m_FiringEventInfos;
    infos.clear();
    infos.swap(m_GraphEventInfos);
    if (!m_FireEvents)
        infos.clear();
    // A script may clear the Animator (change its controller, say) from inside an event.
    for (const AnimationClipEventInfo& info : infos)
    {
        if (!IsInitialized())
            break;
        if (info.clip != nullptr)
            info.clip->FireAnimationEvents(info.previousTime, info.time, *this, &info.stateInfo, &info.clipInfo,
                                           std::signbit(info.speed));
    }
    infos.clear();
    m_StateFlags &= ~uint32_t(kFiringEvents);
}

void Animator::UpdateWithDelta(float deltaTime)
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    if (!Prepare() || m_ControllerPlayable == nullptr)
        return;
    EvaluateNow(deltaTime, true);
}

void Animator::EvaluateNow(float deltaTime, bool fk)
{
    if (fk)
    {
        PrepareRootMotion();
        BeginSkeletonPoseEvaluation();
        m_ControllerPlayable->UpdateGraph(deltaTime);
        ProcessAnimationsStep();
        const ExecutionRestrictions previous = SetExecutionRestrictions(GetExecutionRestrictions() | 1u);
        FireAnimationEvents();
        if (IsInitialized())
            FireBehaviours(velkran::statemachine::kStateEnter | velkran::statemachine::kStateExit |
                           velkran::statemachine::kStateUpdate);
        SetExecutionRestrictions(previous);
        EndEvaluation();
    }
    if (IsInitialized() && Human() != nullptr)
        IKPass({this});
    if (IsInitialized())
        WriteProperties();
}
