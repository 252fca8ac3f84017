#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorInternal.h"

#include <algorithm>
#include <functional>

#include "Runtime/Animation/AnimatorBindingWriters.h"
#include "Runtime/Core/Jobs/SharedIndexRun.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

void Animator::BatchedIKPass(std::vector<DirectorJob>& jobs)
{
    std::vector<Animator*> animators, humans;
    animators.reserve(jobs.size());
    for (const DirectorJob& job : jobs)
    {
        Animator* animator = static_cast<Animator*>(job.m_Player);
        // Unseen animators are neither retargeted nor written.
        if (!animator->GetEnabled() || !animator->m_Visible || !animator->Prepare())
            continue;
        animators.push_back(animator);
        if (animator->Human() != nullptr)
            humans.push_back(animator);
    }
    if (!humans.empty())
        IKPass(humans);
    WriteTransformsOnWorkers(animators);
    const ExecutionRestrictions previous = SetExecutionRestrictions(GetExecutionRestrictions() | 1u);
    // A callback of an earlier Animator may have cleared this one.
    for (size_t i = 0; i < animators.size(); ++i)
    {
        PrefetchAhead(animators, i);
        Animator* animator = animators[i];
        if (animator->IsInitialized())
            animator->WriteProperties();
        animator->m_TransformsWritten = false;
        animator->m_PendingChangesForgotten = false;
        animator->m_WriteRoot = nullptr;
    }
    SetExecutionRestrictions(previous);
}

namespace
{
// An Animator of the write batch and its root, asked once a frame.
struct WriteTarget
{
    Animator* animator;
    Transform* root;
};
} // namespace

void Animator::WriteJob(void* userData, unsigned index)
{
    const WriteTarget& target = (*static_cast<std::vector<WriteTarget>*>(userData))[index];
    target.animator->WriteStep(*target.root);
}

void Animator::WriteStep(Transform& root)
{
    if (!IsInitialized() || m_GenericBindings == nullptr)
        return;
    // A bound transform moved out of the hierarchy since binding is left to the main thread.
    const TransformHierarchy* own = root.GetTransformAccess().hierarchy;
    for (const BoundCurve& curve : m_GenericBindings->transformBindings)
    {
        const Transform* transform = static_cast<const Transform*>(curve.targetObject);
        if (transform != nullptr && transform->GetTransformAccess().hierarchy != own)
            return;
    }
    // The root after the others, as on the main thread: no script runs between the two here.
    TavloEngine::Animation::SetGenericTransformPropertyValues(*m_GenericBindings, Values(), &root);
    TavloEngine::Animation::SetGenericRootTransformPropertyValues(*m_GenericBindings, Values(), root,
                                                                  m_ApplyRootMotion);
    m_TransformsWritten = true;
    // The delivery's walk over the hierarchy is done here when it would reach no one, so that the
    // main thread touches only the Animator; anything written after it is delivered there.
    m_PendingChangesForgotten = WritesTransformCurvesOnly() && root.ForgetPendingChangesOfUnheardSubtree();
}

bool Animator::WritesTransformCurvesOnly() const
{
    return m_GenericBindings->genericBindings.empty() && m_GenericBindings->genericPPtrBindings.empty() &&
           Human() == nullptr && m_SkeletonPose == nullptr;
}

void Animator::WriteTransformsOnWorkers(const std::vector<Animator*>& animators)
{
    if (!JobQueueCreated() || animators.empty())
        return;
    // Unnotified writes touch their hierarchy's change bits: two Animators of one hierarchy (one
    // nested in the other) are written on the main thread, in order.
    struct Entry
    {
        const TransformHierarchy* hierarchy;
        WriteTarget target;
    };
    std::vector<Entry> byHierarchy;
    byHierarchy.reserve(animators.size());
    for (Animator* animator : animators)
    {
        Transform* root = animator->IsInitialized() && animator->m_GenericBindings != nullptr
                              ? animator->GetGameObject().QueryComponent<Transform>()
                              : nullptr;
        animator->m_WriteRoot = root;
        if (root != nullptr)
            byHierarchy.push_back(Entry{root->GetTransformAccess().hierarchy, WriteTarget{animator, root}});
    }
    std::sort(byHierarchy.begin(), byHierarchy.end(),
              [](const Entry& a, const Entry& b) { return std::less<const void*>()(a.hierarchy, b.hierarchy); });
    std::vector<WriteTarget> alone;
    alone.reserve(byHierarchy.size());
    for (size_t i = 0; i < byHierarchy.size(); ++i)
    {
        const bool shared = (i > 0 && byHierarchy[i - 1].hierarchy == byHierarchy[i].hierarchy) ||
                            (i + 1 < byHierarchy.size() && byHierarchy[i + 1].hierarchy == byHierarchy[i].hierarchy);
        if (!shared)
            alone.push_back(byHierarchy[i].target);
    }
    if (alone.empty())
        return;
    RunSharedIndexRun(&Animator::WriteJob, &alone, int(alone.size()), kMinimumAnimatorsPerJob, kHighJobPriority);
}

void Animator::WriteProperties()
{
    if (m_GenericBindings == nullptr)
        return;
    m_StateFlags |= kWritingProperties;
    // Every value is written first; the hierarchy hears of the changes once, after them. Applied root
    // motion places the root itself: its own position and rotation curves stay unwritten.
    // The write pass found the root already; no script ran since.
    Transform* hierarchy = m_WriteRoot != nullptr ? m_WriteRoot : GetGameObject().QueryComponent<Transform>();
    m_WriteRoot = nullptr;
    // What the write job forgot stays forgotten only while nothing below writes a transform.
    const bool onlyQueue = m_TransformsWritten && m_PendingChangesForgotten && WritesTransformCurvesOnly();
    m_PendingChangesForgotten = false;
    if (!m_TransformsWritten)
    {
        TavloEngine::Animation::SetGenericTransformPropertyValues(*m_GenericBindings, Values(), hierarchy);
        if (hierarchy != nullptr)
            TavloEngine::Animation::SetGenericRootTransformPropertyValues(*m_GenericBindings, Values(), *hierarchy,
                                                                          m_ApplyRootMotion);
    }
    m_TransformsWritten = false;
    TavloEngine::Animation::SetGenericFloatPropertyValues(*m_GenericBindings, Values());
    TavloEngine::Animation::SetGenericPPtrPropertyValues(*m_GenericBindings, Values());
    RecordFrame();
    if (Human() != nullptr)
        WriteHumanPose();
    WriteSkeletonPose();
    UpdateFirstEvaluation(Human() != nullptr ? Human()->input->m_DeltaTime : GetGraphDeltaTime());
    if (hierarchy != nullptr && onlyQueue)
        hierarchy->QueueChangedBlock();
    else if (hierarchy != nullptr && m_HasTransformHierarchy)
        TavloEngine::Animation::SetTransformPropertyApplyMainThread(
            *hierarchy, m_GenericBindings, m_AvatarDataSet != nullptr ? m_AvatarDataSet->bones : nullptr);
    else if (hierarchy != nullptr)
        TavloEngine::Animation::SetFlattenedSkeletonTransformsMainThread(*hierarchy, m_AvatarBindingConstant);
    m_StateFlags &= ~uint32_t(kWritingProperties);
}

void Animator::WriteDefaultValuesNoDirty()
{
    if (!IsInitialized() || m_GenericBindings->controllerBindingConstant == nullptr)
        return;
    Transform* root = GetGameObject().QueryComponent<Transform>();
    // The float and reference targets keep what the last evaluation gave them.
    TavloEngine::Animation::SetGenericFloatPropertyValues(*m_GenericBindings, Values());
    TavloEngine::Animation::SetGenericPPtrPropertyValues(*m_GenericBindings, Values());
    const AvatarDataSet* human = Human();
    if (human != nullptr && human->bones != nullptr && m_BonesPose != nullptr)
        TavloEngine::Animation::SetHumanTransformPropertyValues(*human->bones, *m_BonesPose, false);
    // Every bound transform, the root's own slots too, takes the value it had when bound.
    const velkran::ValueArray& defaults = m_GenericBindings->controllerBindingConstant->values;
    TavloEngine::Animation::SetGenericTransformPropertyValues(*m_GenericBindings, defaults, nullptr);
    // The world poses below follow; no listener other than the hierarchy's hears of the writes.
    if (root != nullptr)
        TavloEngine::Animation::SetTransformPropertyApplyMainThread(*root, m_GenericBindings,
                                                                    human != nullptr ? human->bones : nullptr);
}
