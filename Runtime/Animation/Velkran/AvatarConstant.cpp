#include "Runtime/Animation/Velkran/AvatarConstant.h"

namespace velkran
{
namespace animation
{
namespace
{
void CheckIndices(std::vector<int32_t>& indices, size_t count, uint32_t nodeCount)
{
    indices.resize(count, -1);
    for (int32_t& index : indices)
        if (index < -1 || index >= int32_t(nodeCount))
            index = -1;
}
} // namespace

void AvatarConstant::CheckRead()
{
    const uint32_t avatarCount = m_AvatarSkeleton.Count();
    m_AvatarSkeletonPose.m_X.resize(avatarCount);
    m_DefaultPose.m_X.resize(avatarCount);
    if (IsHuman())
    {
        CheckIndices(m_HumanSkeletonIndexArray, m_Human.m_Skeleton.Count(), avatarCount);
        CheckIndices(m_HumanSkeletonReverseIndexArray, avatarCount, m_Human.m_Skeleton.Count());
    }
    else
    {
        m_HumanSkeletonIndexArray.clear();
        m_HumanSkeletonReverseIndexArray.clear();
    }
    if (m_RootMotionBoneIndex < -1 || m_RootMotionBoneIndex >= int32_t(avatarCount))
        m_RootMotionBoneIndex = -1;
    m_RootMotionSkeletonPose.m_X.resize(m_RootMotionSkeleton.Count());
    CheckIndices(m_RootMotionSkeletonIndexArray, m_RootMotionSkeleton.Count(), avatarCount);
}

AvatarConstant CreateAvatarConstant(const skeleton::Skeleton* avatarSkeleton, const skeleton::SkeletonPose* pose,
                                    const skeleton::SkeletonPose* defaultPose, const human::Human* human,
                                    const skeleton::Skeleton* rootMotionSkeleton, int32_t rootMotionBoneIndex,
                                    const math::trsX& rootMotionBoneX)
{
    AvatarConstant constant;
    if (avatarSkeleton != nullptr)
        constant.m_AvatarSkeleton = *avatarSkeleton;
    if (pose != nullptr)
        constant.m_AvatarSkeletonPose = *pose;
    if (defaultPose != nullptr)
        constant.m_DefaultPose = *defaultPose;
    if (human != nullptr)
        constant.m_Human = *human;
    if (rootMotionSkeleton != nullptr)
        constant.m_RootMotionSkeleton = *rootMotionSkeleton;
    constant.m_RootMotionBoneIndex = rootMotionBoneIndex;
    constant.m_RootMotionBoneX = rootMotionBoneX;
    if (human != nullptr)
    {
        skeleton::SkeletonBuildIndexArray(constant.m_HumanSkeletonIndexArray, human->m_Skeleton,
                                          constant.m_AvatarSkeleton);
        skeleton::SkeletonBuildReverseIndexArray(constant.m_HumanSkeletonReverseIndexArray,
                                                 constant.m_HumanSkeletonIndexArray, human->m_Skeleton,
                                                 constant.m_AvatarSkeleton);
    }
    else if (rootMotionBoneIndex != -1)
        skeleton::SkeletonBuildIndexArray(constant.m_RootMotionSkeletonIndexArray, constant.m_RootMotionSkeleton,
                                          constant.m_AvatarSkeleton);
    return constant;
}
} // namespace animation
} // namespace velkran
