/*
 * Converts between a bound transform hierarchy and a flat humanoid pose, in both directions. The
 * constructor binds the hierarchy once and sizes the pose buffers for one avatar constant; each
 * read or write then passes through Usable, which refuses work when the avatar no longer holds
 * that constant. Reading goes from transforms to avatar skeleton, human skeleton and muscles, and
 * writing takes the way back. The pose members are scratch space shared by both directions, so
 * calls on one handler must not overlap.
 */
#include "Runtime/Animation/HumanPoseHandler.h"

#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Velkran/AvatarConstant.h"
#include "Runtime/Animation/Velkran/SkeletonIK.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/Transform.h"

namespace
{
namespace vs = velkran::skeleton;
namespace vh = velkran::human;
namespace va = velkran::animation;
} // namespace

HumanPoseHandler::HumanPoseHandler(Avatar* avatar, Transform* root) : m_Avatar(avatar), m_Root(root)
{
    if (avatar == nullptr || !avatar->IsHuman() || root == nullptr)
        return;
    const va::AvatarConstant& constant = *avatar->GetAsset();
    if (constant.m_HumanSkeletonIndexArray.empty() || constant.m_HumanSkeletonIndexArray[0] < 0)
        return;
    // Set only once the checks above have passed: a null m_AvatarConstant is how Usable recognises
    // a handler that was never bound.
    m_AvatarConstant = &constant;
    m_RootNode = constant.m_HumanSkeletonIndexArray[0];
    m_BindingConstant = TavloEngine::Animation::CreateAvatarBindingConstant(*root, constant);
    m_BoundTransforms.assign(m_BindingConstant->skeletonBindings.begin(), m_BindingConstant->skeletonBindings.end());
    m_AvatarPose = vs::CreateSkeletonPose(constant.m_AvatarSkeleton);
    m_AvatarGlobalPose = vs::CreateSkeletonPose(constant.m_AvatarSkeleton);
    m_HumanPose = vs::CreateSkeletonPose(constant.m_Human.m_Skeleton);
    for (vs::SkeletonPoseX& pose : m_HumanWorkPoses)
        pose = vs::CreateSkeletonPose(constant.m_Human.m_Skeleton);
}

HumanPoseHandler::~HumanPoseHandler()
{
    TavloEngine::Animation::DestroyAvatarBindingConstant(m_BindingConstant);
}

bool HumanPoseHandler::Usable(size_t muscleCount)
{
    // The muscle count is a minimum, so a longer array is accepted and its values past index 91
    // are left alone.
    if (m_AvatarConstant == nullptr || muscleCount < kMuscleCount)
        return false;
    Avatar* avatar = m_Avatar;
    Transform* root = m_Root;
    // The pose buffers and the binding were built from m_AvatarConstant, so the avatar must still
    // hold that same constant, compared by address, before they are used.
    if (avatar != nullptr && avatar->GetAsset() == m_AvatarConstant && root != nullptr)
    {
        // Refreshes the raw pointers in the binding from the object references on each call, since
        // a transform may have been destroyed after the last one.
        for (size_t node = 0; node < m_BoundTransforms.size(); ++node)
            m_BindingConstant->skeletonBindings[node] = m_BoundTransforms[node];
        return true;
    }
    if (!m_ReportedStale)
        ErrorString("HumanPoseHandler: its avatar or root was destroyed or the avatar was rebuilt; make the handler "
                    "again");
    m_ReportedStale = true;
    return false;
}

bool HumanPoseHandler::GetHumanPose(Vector3f& bodyPosition, Quaternionf& bodyRotation, float* muscles,
                                    size_t muscleCount)
{
    if (muscles == nullptr || !Usable(muscleCount))
        return false;
    const va::AvatarConstant& constant = *m_AvatarConstant;
    const vs::Skeleton& skeleton = constant.m_AvatarSkeleton;
    TavloEngine::Animation::GetHumanTransformPropertyValues(*m_BindingConstant, m_AvatarPose);
    vs::SkeletonPoseComputeGlobal(skeleton, m_AvatarPose, m_AvatarGlobalPose, m_RootNode, 0);
    vs::SkeletonPoseCopy(skeleton, m_AvatarPose, constant.m_Human.m_Skeleton, m_HumanPose);
    // The human skeleton's root takes its global place instead of the copied local one, so that
    // the nodes above it count in the body position.
    m_HumanPose.m_X[0] = m_AvatarGlobalPose.m_X[size_t(m_RootNode)];

    vh::HumanPose pose;
    vh::RetargetFrom(constant.m_Human, m_HumanPose, pose, m_HumanWorkPoses[0], m_HumanWorkPoses[1], m_HumanWorkPoses[2],
                     m_HumanWorkPoses[3], nullptr);
    bodyPosition = Vector3f(pose.m_RootX.t.x, pose.m_RootX.t.y, pose.m_RootX.t.z);
    const Quaternionf q(pose.m_RootX.q.x, pose.m_RootX.q.y, pose.m_RootX.q.z, pose.m_RootX.q.w);
    const float length2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // A rotation of almost no length can't be normalised without dividing by nearly zero, so it
    // becomes the identity.
    bodyRotation = length2 > 1e-30f ? Normalize(q) : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    for (int i = 0; i < vh::HumanPose::kDoFCount; ++i)
        muscles[i] = pose.m_DoFArray[i];
    for (int i = 0; i < velkran::hand::HandPose::kDoFCount; ++i)
    {
        // Muscles lie body first, then left hand, then right: finger value 3 goes to 52 + 3 = 55
        // on the left and to 52 + 20 + 3 = 75 on the right.
        muscles[vh::HumanPose::kDoFCount + i] = pose.m_LeftHandPose.m_DoFArray[i];
        muscles[vh::HumanPose::kDoFCount + velkran::hand::HandPose::kDoFCount + i] = pose.m_RightHandPose.m_DoFArray[i];
    }
    return true;
}

bool HumanPoseHandler::SetHumanPose(const Vector3f& bodyPosition, const Quaternionf& bodyRotation, const float* muscles,
                                    size_t muscleCount)
{
    if (muscles == nullptr || !Usable(muscleCount))
        return false;
    const va::AvatarConstant& constant = *m_AvatarConstant;
    const vs::Skeleton& skeleton = constant.m_AvatarSkeleton;
    const vs::Skeleton& humanSkeleton = constant.m_Human.m_Skeleton;
    Transform& root = *m_Root;
    va::xform rootX;
    rootX.t = root.GetPosition();
    rootX.q = root.GetRotation();
    rootX.s = root.GetWorldScaleLossy();

    vh::HumanPose source, destination;
    source.m_RootX.t = math::float3(bodyPosition.x, bodyPosition.y, bodyPosition.z);
    source.m_RootX.q = math::float4(bodyRotation.x, bodyRotation.y, bodyRotation.z, bodyRotation.w);
    for (int i = 0; i < vh::HumanPose::kDoFCount; ++i)
        source.m_DoFArray[i] = muscles[i];
    for (int i = 0; i < velkran::hand::HandPose::kDoFCount; ++i)
    {
        source.m_LeftHandPose.m_DoFArray[i] = muscles[vh::HumanPose::kDoFCount + i];
        source.m_RightHandPose.m_DoFArray[i] =
            muscles[vh::HumanPose::kDoFCount + velkran::hand::HandPose::kDoFCount + i];
    }
    vs::SkeletonPoseX& work = m_HumanWorkPoses[1];
    vh::RetargetTo(constant.m_Human, source, nullptr, rootX, destination, m_HumanPose, work);
    vs::SkeletonPoseCopy(m_HumanPose, work);
    vh::TwistSolve(constant.m_Human, work, m_HumanWorkPoses[2]);

    // The avatar's reference pose placed at the root; the body comes in under the human root's
    // node, whose place the hierarchy above the hips gives.
    vs::SkeletonPoseFromStored(constant.m_AvatarSkeletonPose, m_AvatarPose);
    m_AvatarPose.m_X[0] = rootX;
    vs::SkeletonPoseMakeGlobal(skeleton, m_AvatarPose, m_RootNode, 0);
    if (humanSkeleton.Count() > 1)
        vs::SkeletonPoseMakeGlobal(humanSkeleton, work, 1, 0);
    // Must run while both poses are global: exchanging the human root here and making node 1 local
    // afterwards keeps the body's place although its parent changes.
    work.m_X[0] = m_AvatarPose.m_X[size_t(m_RootNode)];
    vs::SkeletonPoseMakeLocal(skeleton, m_AvatarPose, m_RootNode, 0);
    if (humanSkeleton.Count() > 1)
        vs::SkeletonPoseMakeLocal(humanSkeleton, work, 1, 0);
    // Now that the avatar pose is local again, the root node's own local value is taken, so the
    // loop below writes back what that node already had.
    work.m_X[0] = m_AvatarPose.m_X[size_t(m_RootNode)];
    for (size_t i = 0; i < constant.m_HumanSkeletonIndexArray.size() && i < work.m_X.size(); ++i)
    {
        // Human bones without a node hold a negative index and are skipped; nodes that no human
        // bone maps to stay at the avatar's stored pose.
        const int node = constant.m_HumanSkeletonIndexArray[i];
        if (node >= 0 && size_t(node) < m_AvatarPose.m_X.size())
            m_AvatarPose.m_X[size_t(node)] = work.m_X[i];
    }
    TavloEngine::Animation::SetHumanTransformPropertyValues(*m_BindingConstant, m_AvatarPose, true);
    root.SendTransformChangedToModifiedTransforms();
    return true;
}
