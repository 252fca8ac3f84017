#include "Runtime/Animation/VelkranAnimation.h"

#include <atomic>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/GenericAnimationBindingCache.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringFormat.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/Transform.h"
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
    if (animator == nullptr)
        return false;
    // Without an avatar skeleton there is nothing to match against, and nothing to say.
    const Avatar* avatar = animator->GetAvatar();
    if (avatar == nullptr || avatar->GetAsset() == nullptr)
        return false;
    if (animator->SkeletonIndicesOfPathHashes(hashes, count, indices))
        return true;
    ErrorStringObject(Format("The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the "
                             "Avatar is generated in optimized mode, or if the Avatar is valid for the attached "
                             "SkinnedMeshRenderer.",
                             avatar != nullptr ? avatar->GetName() : "NULL")
                          .c_str(),
                      avatar != nullptr ? avatar->GetInstanceID() : 0);
    return false;
}

JobFence* VelkranAnimation::GetReadWriteGlobalSpaceSkeletonPoseFence(Tavlo::Component&)
{
    return nullptr;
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
    if (animator == nullptr || !animator->GetGlobalSpaceSkeletonPose(task->bones, count, out))
    {
        // The mesh is drawn in its bind pose. Said once: the job runs every frame for every renderer.
        static std::atomic<bool> s_Told{false};
        if (!s_Told.exchange(true, std::memory_order_relaxed))
            ErrorString("no animated pose. thread failure.");
        for (int i = 0; i < count; ++i)
            out[i] = Matrix4x4f::identity;
        return;
    }
    if (task->globalPosesOnly)
        return;
    // The root's translation and rotation only: its scale stays in the bones' matrices.
    Matrix4x4f inverseRoot = Matrix4x4f::identity;
    if (const Transform* root = animator->GetSkeletonNodeTransform(task->rootIndex))
        inverseRoot.SetTRInverse(root->GetPosition(), root->GetRotation());
    const dynamic_array<Matrix4x4f>* bindPoses =
        task->meshData != nullptr ? &task->meshData->m_Skinning.m_BindPose : nullptr;
    for (int i = 0; i < count; ++i)
    {
        Matrix4x4f bone = inverseRoot * out[i];
        out[i] = bindPoses != nullptr && size_t(i) < bindPoses->size() ? bone * (*bindPoses)[size_t(i)] : bone;
    }
}
