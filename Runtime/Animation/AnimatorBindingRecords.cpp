#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorInternal.h"

#include <cstring>
#include <utility>

#include <zlib.h>

#include "Runtime/Animation/AnimationSetBinding.h"
#include "Runtime/Animation/AnimatorBindingWriters.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Playables/PlayableAllocator.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Runtime/Objects/Transform.h"

namespace anim = TavloEngine::Animation;

void Animator::ClearBindings()
{
    // Refused while the bindings are being written: nothing the write reads may go.
    if ((m_StateFlags & kWritingProperties) != 0 || m_GenericBindings == nullptr)
        return;
    if (m_AvatarDataSet != nullptr)
        m_AvatarDataSet->DeallocateForBindings();
    ReleaseBindingRecords();
    PointEvaluationAtBindings(nullptr);
    m_EvaluationConstant.m_ApplyMotionX = false;
}

void Animator::PointEvaluationAtBindings(const velkran::animation::ControllerBindingConstant* binding)
{
    m_EvaluationConstant.m_ValuesConstant = binding != nullptr ? binding->valuesConstant.get() : nullptr;
    m_EvaluationConstant.m_DefaultValues = binding != nullptr ? &binding->values : nullptr;
    m_EvaluationConstant.m_AnimationSet = binding != nullptr ? binding->animationSet : nullptr;
    m_EvaluationConstant.m_AvatarConstant = binding != nullptr ? binding->avatar : nullptr;
    m_EvaluationConstant.m_SkeletonMap = binding != nullptr ? binding->skeletonTQSMap.data() : nullptr;
    m_EvaluationConstant.m_SkeletonMapCount = binding != nullptr ? uint32_t(binding->skeletonTQSMap.size()) : 0;
}

void Animator::ReleaseBindingRecords()
{
    // A skin job may still read the pose made from the bindings.
    CompleteFenceInternal(m_ReadWriteGlobalSpaceSkeletonPoseFence);
    m_SkeletonPose.reset();
    anim::DestroyAvatarBindingConstant(m_AvatarBindingConstant);
    m_AvatarBindingConstant = nullptr;
    m_LastSample.reset();
    anim::DestroyAnimatorGenericBindings(m_GenericBindings);
    m_GenericBindings = nullptr;
    m_SetBindings = nullptr;
    anim::DestroyAnimationSetBindings(m_GraphSetBindings);
    m_GraphSetBindings = nullptr;
    m_GraphEventInfos.clear();
}

void Animator::CreateObject()
{
    if ((m_StateFlags & kWritingProperties) != 0 || GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
        return;
    ClearObject();
    // A transform hierarchy evaluates without a skeleton; an optimised one needs its avatar's, which
    // stands for the transforms it no longer has.
    m_AvatarInitialized = m_HasTransformHierarchy || HasSkeletonToEvaluate();
    if (!m_AvatarInitialized)
        return;
    // The avatar starts where the game object stands.
    if (const Transform* transform = GetGameObject().QueryComponent<Transform>())
    {
        m_AvatarX.t = transform->GetPosition();
        m_AvatarX.q = NormalizeSafe(transform->GetRotation());
        m_AvatarX.s = transform->GetWorldScaleLossy();
    }
    ResetRootMotionResults();
    // Refused records are not asked for again until something changes (a rebind, a change notice).
    if (!SetupAvatarDataSet())
    {
        m_AvatarInitialized = false;
        m_AvatarDataSetRefused = true;
        return;
    }
    CreateBindings();
    SetupSkeletonPose();
    if (const Avatar* avatar = m_Avatar;
        !m_HasTransformHierarchy && m_GenericBindings != nullptr && avatar != nullptr && avatar->GetAsset() != nullptr)
        if (Transform* root = GetAvatarRoot())
            m_AvatarBindingConstant = anim::CreateAvatarBindingConstantOpt(*root, *avatar->GetAsset(), m_SetBindings);
    m_EvaluationConstant.m_IsHuman = Human() != nullptr;
    m_EvaluationConstant.m_HasLeftHand = Human() != nullptr && Human()->constant->m_Human.m_HasLeftHand;
    m_EvaluationConstant.m_HasRightHand = Human() != nullptr && Human()->constant->m_Human.m_HasRightHand;
    if (m_GenericBindings != nullptr)
    {
        CreatePlayableMemory();
        m_AnimatedRenderers.clear();
        CollectAnimatedRenderers(*m_GenericBindings, m_AnimatedRenderers);
    }
}

namespace
{
uint32_t NameHash(const char* name)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(name), uInt(std::strlen(name))));
}

// Each transform below root (root excluded) by the hash of its game object's name; the first of
// a name counts.
void CollectNamedTransforms(Transform& transform, std::vector<std::pair<uint32_t, Transform*>>& named)
{
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
    {
        Transform& child = transform.GetChild(i);
        if (child.GetGameObjectPtr() != nullptr)
            named.emplace_back(NameHash(child.GetGameObject().GetName()), &child);
        CollectNamedTransforms(child, named);
    }
}
} // namespace

Animator::AvatarDataSet::AvatarDataSet(velkran::memory::Allocator* given)
{
    // Blocks of its own hand what the records give back to the heap, rebind after rebind. Small ones:
    // a generic Animator's records take about a kilobyte, and hundreds evaluate in one frame.
    if (given == nullptr)
        ownAllocator = PlayableAllocator::Create(1024);
    allocator = given != nullptr ? given : ownAllocator;
}

Animator::AvatarDataSet::~AvatarDataSet()
{
    Reset();
    if (ownAllocator != nullptr)
        ownAllocator->Release();
}

bool Animator::AvatarDataSet::Setup(const velkran::animation::AvatarConstant* avatarConstant,
                                    bool hasTransformHierarchy)
{
    namespace va = velkran::animation;
    Reset();
    if (allocator == nullptr)
        return false;
    // Holders of an avatar's constant copy it: a re-read avatar lets its own blocks go.
    constant = avatarConstant != nullptr ? va::CopyAvatarConstant(*allocator, *avatarConstant)
                                         : va::CreateAvatarConstant(*allocator, nullptr, nullptr, nullptr, nullptr,
                                                                    nullptr, -1, math::trsX());
    m_OwnsConstant = avatarConstant == nullptr;
    // The records in the Animator's order: memory, input, workspace, output.
    memory = constant != nullptr ? va::CreateAvatarMemory(constant, *allocator) : nullptr;
    input = memory != nullptr ? va::CreateAvatarInput(constant, *allocator) : nullptr;
    workspace = input != nullptr ? va::CreateAvatarWorkspace(*constant, *allocator) : nullptr;
    output =
        workspace != nullptr ? va::CreateAvatarOutput(*constant, hasTransformHierarchy, true, *allocator) : nullptr;
    if (output == nullptr)
        Reset();
    return output != nullptr;
}

bool Animator::AvatarDataSet::AllocateForBindings(const velkran::ValueArrayConstant& layout)
{
    return velkran::animation::AllocateAvatarOuputForBindings(*output, true, layout, *allocator);
}

void Animator::AvatarDataSet::DeallocateForBindings()
{
    if (output != nullptr)
        velkran::animation::DeallocateAvatarOuputForBindings(*output, *allocator);
}

void Animator::AvatarDataSet::Reset()
{
    namespace va = velkran::animation;
    TavloEngine::Animation::DestroyAvatarBindingConstant(bones);
    bones = nullptr;
    if (allocator == nullptr)
        return;
    va::DestroyAvatarOutput(output, *allocator);
    va::DestroyAvatarWorkspace(workspace, *allocator);
    va::DestroyAvatarInput(input, *allocator);
    va::DestroyAvatarMemory(memory, *allocator);
    va::DestroyAvatarConstant(*allocator, constant);
    output = nullptr;
    workspace = nullptr;
    input = nullptr;
    memory = nullptr;
    constant = nullptr;
    m_OwnsConstant = false;
}

const std::vector<Transform*>& Animator::AvatarDataSet::Transforms() const
{
    static const std::vector<Transform*> none;
    return bones != nullptr ? bones->skeletonBindings : none;
}

bool Animator::SetupAvatarDataSet()
{
    m_AvatarDataSet.reset();
    m_BonesPose.reset();
    const Avatar* avatar = m_Avatar;
    auto set = std::make_unique<AvatarDataSet>();
    if (!set->Setup(avatar != nullptr ? avatar->GetAsset() : nullptr, m_HasTransformHierarchy))
    {
        ErrorStringObject("The Animator could not make its avatar's records: out of memory", GetInstanceID());
        return false;
    }
    const velkran::animation::AvatarConstant& constant = *set->constant;
    set->memory->m_AvatarX = m_AvatarX;
    set->input->m_FeetPivotActive = m_FeetPivotActive;
    set->input->m_StabilizeFeet = m_StabilizeFeet;
    set->input->m_LayersAffectMassCenter = m_LayersAffectMassCenter;
    // An optimised body writes no bones: its exposed transforms stand beside the root, not under
    // their parents, and take the skeleton pose's global places instead of the bones' local ones.
    Transform* root = GetAvatarRoot();
    if (m_HasTransformHierarchy && set->IsHuman() && root != nullptr)
    {
        std::vector<std::pair<uint32_t, Transform*>> named;
        CollectNamedTransforms(*root, named);
        // A node binds by its path below the root (as the avatar builder names nodes), else by name.
        set->bones = TavloEngine::Animation::CreateAvatarBindingConstant(*root, constant);
        std::vector<Transform*>& transforms = set->bones->skeletonBindings;
        const uint32_t count = constant.m_AvatarSkeleton.Count();
        for (uint32_t node = 1; node < count; ++node)
            for (const auto& [hash, transform] : named)
                if (transforms[node] == nullptr && hash == constant.m_AvatarSkeleton.m_ID[node])
                {
                    transforms[node] = transform;
                    break;
                }
        TavloEngine::Animation::RegisterAvatarBindingObjects(*set->bones);
        m_BonesPose = std::make_unique<velkran::skeleton::SkeletonPoseX>();
        m_BonesPose->m_X.assign(transforms.size(), velkran::animation::xform());
        TavloEngine::Animation::GetHumanTransformPropertyValues(*set->bones, *m_BonesPose);
    }
    m_AvatarDataSet = std::move(set);
    return true;
}

void Animator::CreateBindings()
{
    m_AvatarDataSet->DeallocateForBindings();
    RuntimeAnimatorController* controller =
        HasBoundGraph() ? nullptr : static_cast<RuntimeAnimatorController*>(m_Controller);
    m_SetBindings = controller != nullptr ? controller->GetAnimationSetBindings() : nullptr;
    if (controller != nullptr)
        controller->AddObjectUser(m_ObjectUsers);
    // A new constant, or the avatar's end, drops what was built from it.
    if (Avatar* avatar = m_Avatar)
        avatar->AddObjectUser(m_ObjectUsers);
    if (HasBoundGraph())
    {
        // A script's graph animates what its clips animate.
        std::vector<AnimationClip*> clips;
        m_BoundGraph->GetAnimationClips(clips);
        m_GraphSetBindings = anim::CreateAnimationSetBindings(clips);
        m_SetBindings = m_GraphSetBindings;
    }
    static const anim::AnimationSetBindings s_Empty;
    const anim::AnimationSetBindings& set = m_SetBindings != nullptr ? *m_SetBindings : s_Empty;
    Transform* root = GetGameObject().QueryComponent<Transform>();
    if (root == nullptr)
        return;
    // Constant curves are dropped only where the transforms already hold their values; an optimised
    // hierarchy has no transforms to hold them.
    m_GenericBindings = anim::CreateAnimatorGenericBindings(
        set, *root, m_AllowConstantClipSamplingOptimization && m_HasTransformHierarchy, m_AvatarDataSet->constant,
        m_HasTransformHierarchy);
    const velkran::animation::ControllerBindingConstant& binding = *m_GenericBindings->controllerBindingConstant;
    PointEvaluationAtBindings(&binding);
    // The avatar output holds the bindings' values and the frame's root motion; without them nothing
    // is bound.
    if (!m_AvatarDataSet->AllocateForBindings(*binding.valuesConstant))
    {
        ErrorStringObject("The Animator could not make its avatar's records: out of memory", GetInstanceID());
        anim::DestroyAnimatorGenericBindings(m_GenericBindings);
        m_GenericBindings = nullptr;
        m_EvaluationConstant = AnimationPlayableEvaluationConstant();
        m_AvatarDataSetRefused = true;
        return;
    }
    Values() = binding.values;
}

void Animator::CreatePlayableMemory()
{
    if (HasBoundGraph())
    {
        m_EvaluationConstant.m_ApplyMotionX = m_BoundGraph->GetApplyMotionX();
        m_BoundGraph->AnimationPlayableAllocateRecursive(m_EvaluationConstant);
        m_BoundGraph->PreProcessAnimation();
        SetupGraphBehaviours();
        return;
    }
    RuntimeAnimatorController* controller = m_Controller;
    if (controller == nullptr)
        return;
    if (m_ControllerPlayable == nullptr)
        m_ControllerPlayable = TAVLO_NEW(AnimatorControllerPlayable, kMemDirector)();
    m_ControllerPlayable->SetAnimatorController(controller);
    m_ControllerPlayable->AnimationPlayableAllocateRecursive(m_EvaluationConstant);
    m_BehavioursCreated = m_ControllerPlayable->SetupStateMachineBehaviours(this);
    // Behaviours move the node's preparation to the main thread: a binding made before they came
    // (or went) is made again.
    PlayableController* playing = GetPlayableController();
    if (IsAddedToManager() && playing != nullptr && GetPlaying().GetPlayable() == m_ControllerPlayable &&
        playing->GetFrameData().m_IsMultithreadable != m_ControllerPlayable->IsMultithreadable())
    {
        Stop();
        Play(m_ControllerPlayable->Handle(), nullptr);
    }
}

void Animator::ClearObject()
{
    if ((m_StateFlags & kWritingProperties) != 0)
        return;
    // Receivers take themselves off the list while they are told; an Animator cleared already
    // (deactivated, then destroyed) tells them once.
    if (m_AvatarInitialized || m_GenericBindings != nullptr)
    {
        const std::vector<std::pair<EventCallback, void*>> receivers = m_EventReceivers;
        for (const auto& [callback, receiver] : receivers)
            callback(receiver, 3);
    }
    m_AvatarInitialized = false;
    m_AvatarDataSetRefused = false;
    m_AvatarDataSet.reset();
    m_BonesPose.reset();
    ReleaseBindingRecords();
    m_EvaluationConstant = AnimationPlayableEvaluationConstant();
    m_AvatarX = velkran::animation::xform();
    ResetRootMotionResults();
    if (m_ControllerPlayable != nullptr)
    {
        m_ControllerPlayable->SetAnimatorController(nullptr);
        m_ControllerPlayable->CleanupStateMachineBehaviours();
    }
    // The script graph's controller nodes this Animator gave behaviours to: those still alive.
    std::vector<HPlayable> nodes;
    nodes.swap(m_BehaviourNodes);
    for (const HPlayable& handle : nodes)
    {
        Playable* node = handle.IsValid() ? handle.GetPlayable() : nullptr;
        AnimationPlayable* animation = node != nullptr ? node->AsAnimationPlayable() : nullptr;
        if (AnimatorControllerPlayable* controller = animation != nullptr ? animation->AsControllerPlayable() : nullptr)
            controller->CleanupStateMachineBehaviours();
    }
    m_BehavioursCreated = false;
    if (!IsAddedToManager())
        Stop();
    m_ObjectUsers.Clear();
}

namespace
{
size_t ValueArrayBytes(const velkran::ValueArray& values)
{
    return values.m_PositionValues.size() * sizeof(Vector3f) + values.m_QuaternionValues.size() * sizeof(Quaternionf) +
           values.m_ScaleValues.size() * sizeof(Vector3f) + values.m_FloatValues.size() * sizeof(float) +
           values.m_IntValues.size() * sizeof(int32_t) + values.m_BoolValues.size() * sizeof(uint8_t);
}
} // namespace

size_t Animator::GetRuntimeMemorySize() const
{
    size_t size = sizeof(Animator);
    if (m_GenericBindings != nullptr)
    {
        const anim::AnimatorGenericBindingConstant& bindings = *m_GenericBindings;
        size += sizeof(bindings) + (bindings.transformBindings.capacity() + bindings.genericBindings.capacity() +
                                    bindings.genericPPtrBindings.capacity()) *
                                       sizeof(BoundCurve);
        if (bindings.controllerBindingConstant != nullptr)
            size += sizeof(*bindings.controllerBindingConstant) +
                    ValueArrayBytes(bindings.controllerBindingConstant->values) +
                    bindings.controllerBindingConstant->skeletonTQSMap.capacity() *
                        sizeof(velkran::animation::SkeletonTQSMap);
    }
    if (m_AvatarDataSet != nullptr)
    {
        size += sizeof(AvatarDataSet);
        if (m_AvatarDataSet->output != nullptr && m_AvatarDataSet->output->m_Values != nullptr)
            size += ValueArrayBytes(*m_AvatarDataSet->output->m_Values);
        if (m_AvatarDataSet->bones != nullptr)
            size += m_AvatarDataSet->bones->skeletonBindings.capacity() * sizeof(Transform*);
    }
    if (m_SkeletonPose != nullptr)
        size += sizeof(SkeletonPoseSet) + m_SkeletonPose->local.m_X.capacity() * sizeof(velkran::animation::xform);
    size += (m_ContainedRenderers.capacity() + m_AnimatedRenderers.capacity()) * sizeof(int);
    size += (m_GraphEventInfos.capacity() + m_FiringEventInfos.capacity()) * sizeof(AnimationClipEventInfo);
    return size;
}

std::string Animator::GetPerformanceHints() const
{
    if (m_GenericBindings == nullptr)
        return "Not initialized";
    return "Instance memory: " + std::string(FormatBytes(static_cast<long long>(GetRuntimeMemorySize())).c_str());
}
