/*
 * Gives other modules a narrow way into animation: most calls take a plain Component, cast it to
 * Animator, and do nothing or return a failure value when it is something else. Skinned meshes
 * first map bone path hashes to skeleton indices, then a job feeds those indices to
 * DoCalculateAnimatorSkinMatrices, which reads the Animator's global pose and writes one matrix
 * per bone. The pose fence handed out here orders that job against writes of the same pose.
 */
#include "Runtime/Animation/VelkranAnimation.h"

#include <algorithm>
#include <atomic>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"

void VelkranAnimation::RegisterIAnimationBinding(int classID, int customBindingType, IAnimationBinding* binding)
{
    TavloEngine::Animation::GenericAnimationBindingCache::Get().RegisterIAnimationBinding(classID, customBindingType,
                                                                                          binding);
}

bool VelkranAnimation::PathHashesToIndices(Tavlo::Component& component, const uint32_t* hashes, size_t count,
                                           uint16_t* indices)
{
    Animator* animator = dynamic_cast<Animator*>(&component);
    // A transform hierarchy's bones are its transforms: indices serve optimised ones only.
    if (animator == nullptr || animator->GetHasTransformHierarchy())
        return false;
    // Without an avatar skeleton there is nothing to match against, and nothing to say.
    const Avatar* avatar = animator->GetAvatar();
    if (avatar == nullptr || avatar->GetAsset() == nullptr || avatar->GetAsset()->m_AvatarSkeleton.Count() == 0)
        return false;
    // Zero hashes count as a match and leave indices untouched, but only once the skeleton checks
    // above have passed. A mismatch is the one failure here that is logged.
    if (count == 0 || animator->SkeletonIndicesOfPathHashes(hashes, count, indices))
        return true;
    ErrorStringObject(Format("The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the "
                             "Avatar is generated in optimized mode, or if the Avatar is valid for the attached "
                             "SkinnedMeshRenderer.",
                             avatar != nullptr ? avatar->GetName() : "NULL")
                          .c_str(),
                      avatar != nullptr ? avatar->GetInstanceID() : 0);
    return false;
}

JobFence* VelkranAnimation::GetReadWriteGlobalSpaceSkeletonPoseFence(Tavlo::Component& component)
{
    Animator* animator = dynamic_cast<Animator*>(&component);
    // The address of the Animator's own fence, not a copy, so a caller can store its job's fence
    // in place. Null means the component is no Animator.
    return animator != nullptr ? &animator->GetReadWriteGlobalSpaceSkeletonPoseFence() : nullptr;
}

void VelkranAnimation::SetAnimatorEventCallback(Tavlo::Component& component, void (*callback)(void*, int),
                                                void* receiver, bool add)
{
    if (Animator* animator = dynamic_cast<Animator*>(&component))
        animator->SetEventCallback(callback, receiver, add);
}

void DoCalculateAnimatorSkinMatrices(CalculateSkinMatricesTask* task)
{
    if (task == nullptr || task->output == nullptr || task->boneCount <= 0)
        return;
    Matrix4x4f* out = task->output;
    const int count = task->boneCount;
    const Animator* animator = dynamic_cast<const Animator*>(task->animator);
    math::AffinePose* temporary = nullptr;
    Quaternionf rootRotation(0.0f, 0.0f, 0.0f, 1.0f);
    const math::AffinePose* pose =
        animator != nullptr ? animator->GetGlobalSpaceSkeletonPose(temporary, task->rootIndex, rootRotation) : nullptr;
    if (pose == nullptr)
    {
        // The mesh is drawn in its bind pose. Said once: the job runs every frame for every renderer.
        static std::atomic<bool> s_Told{false};
        // The exchange lets exactly one of several concurrent jobs see false and log. Relaxed
        // order is enough because the flag guards no other data.
        if (!s_Told.exchange(true, std::memory_order_relaxed))
            ErrorString("no animated pose. thread failure.");
        for (int i = 0; i < count; ++i)
            out[i] = Matrix4x4f::identity;
        return;
    }
    // An index the pose does not hold (the avatar changed since the renderer mapped its bones) gives
    // the identity.
    static const math::affineX kIdentity = math::AffineFromXform(velkran::animation::xform());
    const math::affineX* nodes = pose->data();
    const size_t nodeCount = pose->size();
    auto node = [&](size_t index) -> const math::affineX& { return index < nodeCount ? nodes[index] : kIdentity; };
    // Locals throughout: the output could alias anything reached through the task.
    const uint16_t* bones = task->bones;
    // These matrices keep the root's movement and have no bind pose applied.
    if (task->globalPosesOnly)
    {
        for (int i = 0; i < count; ++i)
            math::ToMatrix(node(bones[i]), out[i]);
    }
    else
    {
        // The root's rotation and translation only: its scale stays in the bones' matrices.
        const math::affineX& root = node(task->rootIndex);
        // The translation comes from the fourth column, but the rotation comes from rootRotation
        // because the matrix's own axes also carry scale. With an unrotated root at (0, 1, 0), a
        // bone at (0, 3, 0) ends up at (0, 2, 0).
        const math::affineX inverseRoot =
            math::AffineInverseTR(Vector3f(root.c[3][0], root.c[3][1], root.c[3][2]), rootRotation);
        const Matrix4x4f* binds = task->meshData != nullptr ? task->meshData->m_Skinning.m_BindPose.data() : nullptr;
        // The mesh may hold fewer bind poses than the task has bones. With 30 bones and 28 bind
        // poses, bones 28 and 29 take the second loop and get their root-relative pose alone;
        // without mesh data every bone does.
        const int bound = task->meshData != nullptr
                              ? int(std::min<size_t>(size_t(count), task->meshData->m_Skinning.m_BindPose.size()))
                              : 0;
        for (int i = 0; i < bound; ++i)
            math::MulToMatrix(math::Mul(inverseRoot, node(bones[i])), binds[i], out[i]);
        for (int i = bound; i < count; ++i)
            math::ToMatrix(math::Mul(inverseRoot, node(bones[i])), out[i]);
    }
    // The pose read above may be this temporary, so it is released only after the last matrix is
    // written.
    Animator::FreeGlobalSpaceSkeletonPose(temporary);
}
