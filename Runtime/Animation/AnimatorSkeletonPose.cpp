/*
 * Keeps a skeleton pose inside the Animator for objects without a transform hierarchy.
 * SetupSkeletonPose builds it from the avatar; for an evaluation, BeginSkeletonPoseEvaluation
 * marks it as not ready, and WriteSkeletonPose fills the local pose, computes the global one and
 * marks it ready. In between, GetGlobalSpaceSkeletonPose hands out a temporary default pose
 * instead. Skin jobs may read the shared pose, so the methods that change it complete the fence
 * first.
 */
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorInternal.h"

#include <utility>

#include "Runtime/Animation/AnimatorBindingWriters.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

namespace anim = TavloEngine::Animation;

// Succeeds only if every hash names a node of the avatar's skeleton, so indices may be used as a
// whole only after true. A count of 0 succeeds as long as there is an avatar whose skeleton can be
// indexed.
bool Animator::SkeletonIndicesOfPathHashes(const uint32_t* hashes, size_t count, uint16_t* indices) const
{
    const Avatar* avatar = m_Avatar;
    const velkran::animation::AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    if (constant == nullptr)
        return false;
    const velkran::skeleton::Skeleton& skeleton = constant->m_AvatarSkeleton;
    // Indices are 16 bits and 0xFFFF means "not found": a larger skeleton cannot be indexed.
    if (skeleton.Count() > 0xFFFF)
        return false;
    for (size_t i = 0; i < count; ++i)
    {
        const int found = velkran::skeleton::SkeletonFindNode(skeleton, hashes[i]);
        if (found < 0)
        {
            // The first stranger is marked; the entries after it are left as they were.
            indices[i] = 0xFFFF;
            return false;
        }
        // The size check above keeps found at 0xFFFE or less, so the cast neither cuts it off nor
        // produces the "not found" mark.
        indices[i] = uint16_t(found);
    }
    return true;
}

bool Animator::HasSkeletonToEvaluate() const
{
    const Avatar* avatar = m_Avatar;
    const velkran::animation::AvatarConstant* constant = avatar != nullptr ? avatar->GetAsset() : nullptr;
    return constant != nullptr && constant->m_AvatarSkeleton.Count() > 0;
}

void Animator::SetupSkeletonPose()
{
    namespace vs = velkran::skeleton;
    // Must come before the reset, which frees memory that a job could still be reading.
    CompleteFenceInternal(m_ReadWriteGlobalSpaceSkeletonPoseFence);
    m_SkeletonPose.reset();
    const Avatar* avatar = m_Avatar;
    // Leaving here keeps m_SkeletonPose null, which the other methods take as "no pose to keep".
    if (m_HasTransformHierarchy || m_GenericBindings == nullptr || avatar == nullptr || avatar->GetAsset() == nullptr)
        return;
    const velkran::animation::AvatarConstant& constant = *avatar->GetAsset();
    auto pose = std::make_unique<SkeletonPoseSet>();
    pose->skeleton = constant.m_AvatarSkeleton;
    const vs::Skeleton& skeleton = pose->skeleton;
    pose->basePose = vs::CreateSkeletonPose(skeleton);
    vs::SkeletonPoseFromStored(constant.m_AvatarSkeletonPose, pose->basePose);
    // The pose a frame starts from before anything is written; the base pose where none is stored.
    pose->defaultPose = pose->basePose;
    vs::SkeletonPoseFromStored(constant.m_DefaultPose, pose->defaultPose);
    pose->local = pose->basePose;
    pose->global.resize(skeleton.Count());
    // A node's values start as its base pose.
    velkran::animation::ControllerBindingConstant& binding = *m_GenericBindings->controllerBindingConstant;
    const std::vector<velkran::animation::SkeletonTQSMap>& map = binding.skeletonTQSMap;
    // The map is indexed by node, so it is used only when it has one entry for each. Both the
    // binding's values and the current ones are filled, so they start out equal.
    if (map.size() == skeleton.Count())
        for (velkran::ValueArray* values : {&binding.values, &Values()})
            velkran::animation::ValueFromSkeletonPose(skeleton, constant.m_AvatarSkeletonPose, map.data(), *values);
    m_SkeletonPose = std::move(pose);
}

void Animator::BeginSkeletonPoseEvaluation()
{
    if (m_SkeletonPose == nullptr)
        return;
    CompleteFenceInternal(m_ReadWriteGlobalSpaceSkeletonPoseFence);
    // From here until WriteSkeletonPose ends, readers get the default pose and not a half-written
    // one.
    m_SkeletonPose->ready = false;
    FollowObjectWithoutRootMotion();
}

void Animator::FollowObjectWithoutRootMotion()
{
    // Without root motion the avatar stands where the object stands, wherever a script put it; the
    // skin jobs read the copy, never the transform.
    const Transform* transform = m_EvaluationConstant.m_GenericRootMotion || GetGameObjectPtr() == nullptr
                                     ? nullptr
                                     : GetGameObject().QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    m_AvatarX.t = transform->GetPosition();
    m_AvatarX.q = NormalizeSafe(transform->GetRotation());
}

void Animator::WriteSkeletonPose()
{
    if (m_SkeletonPose == nullptr)
        return;
    // Skin jobs of the last frame may still read the pose.
    CompleteFenceInternal(m_ReadWriteGlobalSpaceSkeletonPoseFence);
    // Repeated although the evaluation began with it, since the object may have been moved in the
    // meantime.
    FollowObjectWithoutRootMotion();
    SkeletonPoseSet& pose = *m_SkeletonPose;
    static const std::vector<velkran::animation::SkeletonTQSMap> s_NoSlots;
    const std::vector<velkran::animation::SkeletonTQSMap>& map =
        m_GenericBindings != nullptr ? m_GenericBindings->controllerBindingConstant->skeletonTQSMap : s_NoSlots;
    for (size_t node = 0; node < pose.local.m_X.size(); ++node)
    {
        velkran::animation::xform& x = pose.local.m_X[node];
        // Starting from the base pose keeps a node without animated values from holding on to
        // those of the last frame.
        x = pose.basePose.m_X[node];
        if (node >= map.size())
            continue;
        // Position, rotation and scale have separate slots, and a negative index means there is
        // none. A node with m_QIndex = 4 and the others at -1 takes only its rotation from the
        // values and keeps its base position and scale.
        const velkran::animation::SkeletonTQSMap& slots = map[node];
        if (slots.m_TIndex >= 0 && size_t(slots.m_TIndex) < Values().m_PositionValues.size())
            x.t = Values().m_PositionValues[size_t(slots.m_TIndex)];
        if (slots.m_QIndex >= 0 && size_t(slots.m_QIndex) < Values().m_QuaternionValues.size())
            x.q = Values().m_QuaternionValues[size_t(slots.m_QIndex)];
        if (slots.m_SIndex >= 0 && size_t(slots.m_SIndex) < Values().m_ScaleValues.size())
            x.s = Values().m_ScaleValues[size_t(slots.m_SIndex)];
    }
    // A human body's bones stand as the avatar's last evaluation left them.
    const velkran::skeleton::SkeletonPoseX* body = Human() != nullptr ? Human()->output->m_SkeletonPose : nullptr;
    // Starts at node 1 because node 0 receives the avatar transform below. Scale is not taken from
    // the body, so an animated scale survives.
    if (body != nullptr)
        for (size_t node = 1; node < body->m_X.size() && node < pose.local.m_X.size(); ++node)
        {
            pose.local.m_X[node].t = body->m_X[node].t;
            pose.local.m_X[node].q = NormalizeSafe(body->m_X[node].q);
        }
    // The skeleton stands where the avatar transform stands (moved by root motion).
    if (!pose.local.m_X.empty())
        pose.local.m_X[0] = m_AvatarX;
    // Global poses build on the parents' local ones, so this has to wait until all local writes,
    // the root's included, are done.
    velkran::skeleton::SkeletonPoseComputeGlobalAffine(pose.skeleton, pose.local, pose.global);
    if (m_AvatarBindingConstant != nullptr)
        anim::SetExposedSkeletonTransforms(*m_AvatarBindingConstant, pose.skeleton, pose.local, pose.global);
    // Set last: the flag promises that the local and global poses belong together.
    pose.ready = true;
}

// When the pose is ready, the result points into the Animator's own pose and temporary stays null.
// Otherwise both name a new allocation that the caller must free. Handing temporary, and not the
// result, to FreeGlobalSpaceSkeletonPose fits both cases. With no skeleton pose the result is null
// and rotation is left unwritten.
const math::AffinePose* Animator::GetGlobalSpaceSkeletonPose(math::AffinePose*& temporary, int node,
                                                             Quaternionf& rotation) const
{
    temporary = nullptr;
    const SkeletonPoseSet* pose = m_SkeletonPose.get();
    if (pose == nullptr)
        return nullptr;
    if (pose->ready)
    {
        rotation = velkran::skeleton::SkeletonGetGlobalRotation(pose->skeleton, pose->local, node);
        return &pose->global;
    }
    // Not written since the evaluation began: the default pose at the avatar transform.
    velkran::skeleton::SkeletonPoseX local = pose->defaultPose;
    // Changes a copy, so the stored default pose keeps its own root.
    if (!local.m_X.empty())
        local.m_X[0] = m_AvatarX;
    temporary = TAVLO_NEW(math::AffinePose, kMemAnimation)();
    velkran::skeleton::SkeletonPoseComputeGlobalAffine(pose->skeleton, local, *temporary);
    rotation = velkran::skeleton::SkeletonGetGlobalRotation(pose->skeleton, local, node);
    return temporary;
}

void Animator::FreeGlobalSpaceSkeletonPose(math::AffinePose* pose)
{
    // Null is accepted, so callers can pass temporary without checking it. The memory label
    // matches the one used for the allocation.
    if (pose != nullptr)
        TAVLO_DELETE(pose, kMemAnimation);
}
