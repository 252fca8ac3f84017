#pragma once
// Avatars built at run time from a game object's transform hierarchy: a humanoid from a human
// description (which transform plays which of the 54 human bones, the reference pose by transform
// name, the twist, stretch and feet-spacing settings), or a generic avatar with an optional
// root-motion transform. The description and the hierarchy are checked first; every refusal is one
// message "AvatarBuilder '<object>': <reason>" and leaves the avatar as it was. Main thread.
#include <string>
#include <vector>

#include "Runtime/Animation/Velkran/Skeleton.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Strings/CoreString.h"

class Avatar;
class GameObject;
class Transform;

namespace velkran
{
namespace animation
{
struct AvatarConstant;
}
} // namespace velkran
// A human bone's muscle limits in degrees; m_Modified false keeps the defaults.
struct SkeletonBoneLimit
{
    Vector3f m_Min = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_Max = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    float m_AxisLength = 0.0f;
    bool m_Modified = false;
};

struct HumanBone
{
    core::string m_BoneName;
    core::string m_HumanName;
    SkeletonBoneLimit m_Limit;

    HumanBone() = default;
    explicit HumanBone(const core::string& humanName) : m_HumanName(humanName) {}
};

// The reference local transform of one transform, by name.
struct SkeletonBone
{
    core::string m_Name;
    core::string m_ParentName;
    Vector3f m_Position = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf m_Rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    Vector3f m_Scale = Vector3f(1.0f, 1.0f, 1.0f);
};

struct HumanDescription
{
    std::vector<HumanBone> m_Human;
    // The first entry describes the hierarchy's root whatever its name.
    std::vector<SkeletonBone> m_Skeleton;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    core::string m_RootMotionBoneName;
    Quaternionf m_RootMotionBoneRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    bool m_HasTranslationDoF = false;
    bool m_SkeletonHasParents = false;
};

class AvatarBuilder
{
public:
    enum
    {
        kGeneric = 2,
        kHumanoid = 3
    };

    struct NamedTransform
    {
        core::string m_Name;
        core::string m_Path; // "/"-joined from below the hierarchy's root; "" for the root
        Transform* m_Transform = nullptr;
    };
    using NamedTransforms = std::vector<NamedTransform>;
    using NameFilter = std::vector<core::string>;

    struct Options
    {
        // 3 humanoid; 2 generic checked for its root-motion transform; any other generic.
        int avatarType = kGeneric;
        // Collect only the transforms named in the description's skeleton.
        bool useSkeletonNames = false;
    };

    // Empty on success; otherwise the refusal, and the avatar untouched.
    static std::string BuildAvatar(Avatar& avatar, GameObject& gameObject, const HumanDescription& description,
                                   Options options);

    static bool IsValidHumanDescription(const HumanDescription& description, std::string& error,
                                        bool requireHumanBones);
    static bool GenerateAvatarMap(GameObject& gameObject, NamedTransforms& buildList, NamedTransforms& humanList,
                                  const HumanDescription& description, int avatarType, bool useSkeletonNames,
                                  std::string& error);
    static bool IsValidHuman(const HumanDescription& description, const NamedTransforms& list, Transform& root,
                             std::string& error);
    static bool IsValidHumanHierarchy(const HumanDescription& description, const NamedTransforms& list,
                                      std::string& error);

    // Depth-first pre-order of the subtree (transform included); a filtered-out transform is still
    // descended into. An empty filter lets every transform through.
    static void GetAllChildren(Transform& transform, NamedTransforms& list, const NameFilter& names);
    // The ancestors from the hierarchy's root down to the parent, then transform itself when asked.
    static void GetAllParent(Transform& transform, NamedTransforms& list, const NameFilter& names, bool includeSelf);
    static Transform* GetRootMotionNode(const core::string& name, const NamedTransforms& list);
    // Prunes, from the last entry back, every entry that leads to no mapped transform.
    static void RemoveAllNoneHumanLeaf(NamedTransforms& list, const HumanDescription& description);
    // The transform the description maps to human bone 0-53, null for none.
    static Transform* GetTransform(int bone, const HumanDescription& description, const NamedTransforms& list,
                                   const std::vector<std::string>& boneNames);

    // Builds the constant and gives it to the avatar. A humanoid whose hips subtree misses a required
    // bone (a second transform of the hips' name elsewhere is taken as the hips) is refused: the
    // returned text says which, and the avatar is left as it was. Empty when built (or when out of
    // memory, which is logged here).
    static std::string BuildAvatarInternal(Avatar& avatar, const NamedTransforms& list,
                                           const HumanDescription& description, Options options, bool ancestorOverride);
    // Entry i of the pose: list entry i's local position, rotation and scale.
    static void ReadFromLocalTransformToSkeletonPose(velkran::skeleton::SkeletonPoseX& pose,
                                                     const NamedTransforms& list);
    // True when the default pose lies within 1 mm and 0.05 degrees of the human's reference pose;
    // each stray bone appended to the reports as one line.
    static bool TPoseMatch(const velkran::animation::AvatarConstant& constant, const NamedTransforms& list,
                           std::string& positionReport, std::string& rotationReport);
};

// Position, counted from first, of the first entry in [first, last) with that name; -1 for none.
int GetIndexFromBoneName(const AvatarBuilder::NamedTransforms& list, int first, int last, const core::string& name);
