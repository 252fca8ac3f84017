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

// -1, or below count.
bool NamesOneOf(int32_t index, size_t count)
{
    return index >= -1 && (index < 0 || size_t(index) < count);
}

bool AllNameOneOf(const int32_t* indices, size_t size, size_t count)
{
    for (size_t i = 0; i < size; ++i)
        if (!NamesOneOf(indices[i], count))
            return false;
    return true;
}

const char* ValidateSkeleton(const skeleton::Skeleton& skeleton)
{
    if (skeleton.m_Node.size() != skeleton.m_ID.size())
        return "a skeleton's node and identifier counts differ";
    for (size_t i = 0; i < skeleton.m_Node.size(); ++i)
    {
        // A parent at or after its child would make the tree a cycle.
        if (!NamesOneOf(skeleton.m_Node[i].m_ParentId, i))
            return "a skeleton node's parent is not a node before it";
        if (!NamesOneOf(skeleton.m_Node[i].m_AxesId, skeleton.m_AxesArray.size()))
            return "a skeleton node's axes are not in its skeleton";
    }
    return nullptr;
}

const char* ValidateHuman(const human::Human& human)
{
    const size_t nodes = human.m_Skeleton.Count();
    if (human.m_SkeletonPose.m_X.size() != nodes)
        return "the human pose does not have one transform per human node";
    if (!AllNameOneOf(human.m_HumanBoneIndex, human::kLastBone, nodes) ||
        !AllNameOneOf(human.m_LeftHand.m_HandBoneIndex, hand::kHandBoneCount, nodes) ||
        !AllNameOneOf(human.m_RightHand.m_HandBoneIndex, hand::kHandBoneCount, nodes))
        return "a human bone is not a human node";
    // The body root sits below node 0, which carries the avatar's space.
    if (human.m_HumanBoneIndex[human::kHips] == 0)
        return "the hips are the human skeleton's root";
    if (!AllNameOneOf(human.m_ColliderIndex, human::kLastBone, human.m_ColliderArray.size()))
        return "a bone's collider is not in the human";
    return nullptr;
}
} // namespace

const char* ValidateAvatarConstant(const AvatarConstant& constant)
{
    for (const skeleton::Skeleton* skeleton :
         {&constant.m_AvatarSkeleton, &constant.m_Human.m_Skeleton, &constant.m_RootMotionSkeleton})
        if (const char* fault = ValidateSkeleton(*skeleton))
            return fault;
    const size_t avatarNodes = constant.m_AvatarSkeleton.Count();
    if (constant.m_AvatarSkeletonPose.m_X.size() != avatarNodes || constant.m_DefaultPose.m_X.size() != avatarNodes)
        return "an avatar pose does not have one transform per avatar node";
    // Constants made at run time carry no name identifiers until their builder adds them.
    if (!constant.m_SkeletonNameIDArray.empty() && constant.m_SkeletonNameIDArray.size() != avatarNodes)
        return "the name identifiers do not have one entry per avatar node";
    // Constants made at run time carry no root-motion pose.
    const size_t rootNodes = constant.m_RootMotionSkeleton.Count();
    if (!constant.m_RootMotionSkeletonPose.m_X.empty() && constant.m_RootMotionSkeletonPose.m_X.size() != rootNodes)
        return "the root-motion pose does not have one transform per root-motion node";
    if (!NamesOneOf(constant.m_RootMotionBoneIndex, avatarNodes))
        return "the root-motion bone is not an avatar node";
    const std::vector<int32_t>& indices = constant.m_HumanSkeletonIndexArray;
    const std::vector<int32_t>& reverse = constant.m_HumanSkeletonReverseIndexArray;
    if (constant.IsHuman())
    {
        if (const char* fault = ValidateHuman(constant.m_Human))
            return fault;
        const size_t humanNodes = constant.m_Human.m_Skeleton.Count();
        if (indices.size() != humanNodes || reverse.size() != avatarNodes)
            return "a human index map does not have one entry per node";
        if (!AllNameOneOf(indices.data(), indices.size(), avatarNodes) ||
            !AllNameOneOf(reverse.data(), reverse.size(), humanNodes))
            return "a human index map names a node that is not there";
    }
    else if (!indices.empty() || !reverse.empty())
        return "a generic avatar has human index maps";
    const std::vector<int32_t>& rootIndices = constant.m_RootMotionSkeletonIndexArray;
    if (!rootIndices.empty() && rootIndices.size() != rootNodes)
        return "the root-motion index map does not have one entry per root-motion node";
    if (!AllNameOneOf(rootIndices.data(), rootIndices.size(), avatarNodes))
        return "the root-motion index map names a node that is not there";
    return nullptr;
}

void AvatarConstant::ConvertOldData(int storedVersion)
{
    const uint32_t avatarNodes = m_AvatarSkeleton.Count();
    // Both steps need what they copy or map from; data that lacks it is left as read, and the
    // validation refuses it where the evaluation would index past it.
    if (storedVersion <= 1 && m_RootMotionBoneIndex != -1 && avatarNodes > 0 &&
        m_AvatarSkeleton.m_ID.size() == avatarNodes && m_AvatarSkeletonPose.m_X.size() == avatarNodes)
    {
        m_RootMotionSkeleton = m_AvatarSkeleton;
        m_RootMotionSkeletonPose = m_AvatarSkeletonPose;
        m_RootMotionSkeletonIndexArray.resize(avatarNodes);
        for (uint32_t i = 0; i < avatarNodes; ++i)
            m_RootMotionSkeletonIndexArray[i] = int32_t(i);
    }
    if (storedVersion <= 2 && IsHuman() && m_HumanSkeletonIndexArray.size() == m_Human.m_Skeleton.Count() &&
        AllNameOneOf(m_HumanSkeletonIndexArray.data(), m_HumanSkeletonIndexArray.size(), avatarNodes))
        skeleton::SkeletonBuildReverseIndexArray(m_HumanSkeletonReverseIndexArray, m_HumanSkeletonIndexArray,
                                                 m_Human.m_Skeleton, m_AvatarSkeleton);
}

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
    m_Human.m_SkeletonPose.m_X.resize(m_Human.m_Skeleton.Count());
    if (!m_RootMotionSkeletonPose.m_X.empty())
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
