#pragma once
// Reads a humanoid hierarchy's pose as a body position, a body rotation and 92 muscle values (52 of
// the body, then 20 of each hand), and poses the hierarchy from such values, through a humanoid
// avatar. The hierarchy under the root is bound once, when the handler is made. A handler made
// without a humanoid avatar or a root, or whose avatar has since been destroyed or given another
// constant, does nothing (the latter logged once). Main thread, inside script calls.
#include <cstddef>
#include <vector>

#include "Runtime/Animation/Velkran/Human.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/PPtr.h"

class Avatar;
class Transform;

namespace velkran
{
namespace animation
{
struct AvatarConstant;
}
} // namespace velkran
namespace TavloEngine
{
namespace Animation
{
struct AvatarBindingConstant;
}
} // namespace TavloEngine

class HumanPoseHandler
{
public:
    static constexpr size_t kMuscleCount = 92;

    HumanPoseHandler(Avatar* avatar, Transform* root);
    virtual ~HumanPoseHandler();
    HumanPoseHandler(const HumanPoseHandler&) = delete;
    HumanPoseHandler& operator=(const HumanPoseHandler&) = delete;

    // Both do nothing and return false for a handler without poses, an avatar gone or changed, or
    // fewer than 92 muscle values.
    bool GetHumanPose(Vector3f& bodyPosition, Quaternionf& bodyRotation, float* muscles, size_t muscleCount);
    // The root transform itself never moves; every other bound transform gets a new local position
    // and rotation (scales stay).
    bool SetHumanPose(const Vector3f& bodyPosition, const Quaternionf& bodyRotation, const float* muscles,
                      size_t muscleCount);

private:
    bool Usable(size_t muscleCount);

    PPtr<Avatar> m_Avatar;
    const velkran::animation::AvatarConstant* m_AvatarConstant = nullptr;
    PPtr<Transform> m_Root;
    TavloEngine::Animation::AvatarBindingConstant* m_BindingConstant = nullptr;
    // The bound transforms by reference, so that one destroyed since binding is skipped.
    std::vector<PPtr<Transform>> m_BoundTransforms;
    velkran::skeleton::SkeletonPoseX m_AvatarPose;
    velkran::skeleton::SkeletonPoseX m_AvatarGlobalPose;
    velkran::skeleton::SkeletonPoseX m_HumanPose;
    velkran::skeleton::SkeletonPoseX m_HumanWorkPoses[4];
    int m_RootNode = -1;
    bool m_ReportedStale = false;
};
