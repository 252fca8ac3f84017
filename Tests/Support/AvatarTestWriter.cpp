#include "Tests/Support/AvatarTestWriter.h"

#include <cmath>
#include <memory>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Velkran/ChainedAllocator.h"
#include "Runtime/Animation/Velkran/Human.h"
#include "Runtime/Objects/BaseObject.h"
#include "Tests/Support/AnimatorControllerWriter.h"

namespace
{
namespace vh = velkran::human;
namespace vs = velkran::skeleton;

struct NodeOfBone
{
    int bone;
    int node;
};
const NodeOfBone kBones[] = {{vh::kHips, 2},           {vh::kSpine, 3},          {vh::kHead, 4},
                             {vh::kLeftUpperLeg, 5},   {vh::kLeftLowerLeg, 6},   {vh::kLeftFoot, 7},
                             {vh::kRightUpperLeg, 8},  {vh::kRightLowerLeg, 9},  {vh::kRightFoot, 10},
                             {vh::kLeftUpperArm, 11},  {vh::kLeftLowerArm, 12},  {vh::kLeftHand, 13},
                             {vh::kRightUpperArm, 14}, {vh::kRightLowerArm, 15}, {vh::kRightHand, 16}};

math::trsX At(float x, float y, float z)
{
    math::trsX t;
    t.t = math::float3(x, y, z);
    return t;
}
} // namespace

TestHumanoidProportions TallTestHumanoid()
{
    TestHumanoidProportions tall;
    tall.hipsHeight = 1.4f;
    tall.upperLeg = 0.65f;
    tall.lowerLeg = 0.7f;
    tall.spine = 0.35f;
    tall.upperArm = 0.42f;
    tall.lowerArm = 0.38f;
    tall.shoulderWidth = 0.15f;
    return tall;
}

const std::vector<std::string>& TestHumanoidNodeNames()
{
    static const std::vector<std::string> names = {
        "Avatar",       "Armature", "Hips",          "Spine",         "Head",      "LeftUpperLeg",
        "LeftLowerLeg", "LeftFoot", "RightUpperLeg", "RightLowerLeg", "RightFoot", "LeftUpperArm",
        "LeftLowerArm", "LeftHand", "RightUpperArm", "RightLowerArm", "RightHand"};
    return names;
}

const std::vector<int>& TestHumanoidParents()
{
    static const std::vector<int> parents = {-1, 0, 1, 2, 3, 2, 5, 6, 2, 8, 9, 3, 11, 12, 3, 14, 15};
    return parents;
}

int TestHumanoidNodeOfBone(int bone)
{
    for (const NodeOfBone& entry : kBones)
        if (entry.bone == bone)
            return entry.node;
    return -1;
}

velkran::memory::Allocator& TestConstantAllocator()
{
    static velkran::memory::ChainedAllocator allocator;
    return allocator;
}

velkran::animation::AvatarConstant MakeTestHumanoidConstant(const TestHumanoidProportions& p)
{
    const std::vector<std::string>& names = TestHumanoidNodeNames();
    const std::vector<int>& parents = TestHumanoidParents();
    const size_t count = names.size();
    vs::Skeleton avatar = vs::CreateSkeleton(TestConstantAllocator(), uint32_t(count), 0);
    for (size_t i = 0; i < count; ++i)
    {
        avatar.m_Node[i].m_ParentId = parents[i];
        avatar.m_ID[i] = AnimatorNameID(names[i]);
    }
    vs::SkeletonPose pose;
    pose.m_X.Assign(TestConstantAllocator(),
                    {At(0, 0, 0), At(0, 0, 0), At(0, p.hipsHeight, 0), At(0, p.spine, 0), At(0, p.head, 0),
                     At(-p.hipsWidth, 0, 0), At(0, -p.upperLeg, 0), At(0, -p.lowerLeg, 0), At(p.hipsWidth, 0, 0),
                     At(0, -p.upperLeg, 0), At(0, -p.lowerLeg, 0), At(-p.shoulderWidth, 0, 0), At(-p.upperArm, 0, 0),
                     At(-p.lowerArm, 0, 0), At(p.shoulderWidth, 0, 0), At(p.upperArm, 0, 0), At(p.lowerArm, 0, 0)});

    // The human skeleton: the armature (node 1 of the avatar) and below.
    vh::Human human;
    human.m_Skeleton = vs::CreateSkeleton(TestConstantAllocator(), uint32_t(count - 1), uint32_t(count - 2));
    human.m_SkeletonPose.m_X.Assign(TestConstantAllocator(),
                                    std::span<const math::trsX>(pose.m_X.begin() + 1, pose.m_X.end()));
    for (size_t i = 1; i < count; ++i)
    {
        vs::Node& node = human.m_Skeleton.m_Node[i - 1];
        node.m_ParentId = parents[i] - 1;
        node.m_AxesId = i >= 2 ? int32_t(i - 2) : -1;
        human.m_Skeleton.m_ID[i - 1] = avatar.m_ID[i];
    }
    // Each bone turns about its own axes frame, which for the legs does not run along the bone: its
    // limbs keep their own twists (fractions 1) and its rotations read as half-angle tangents.
    human.m_ArmTwist = human.m_ForeArmTwist = human.m_UpperLegTwist = human.m_LegTwist = 1.0f;
    for (math::Axes& axes : human.m_Skeleton.m_AxesArray)
    {
        axes.m_Type = 0;
        axes.m_Limit.m_Min = math::float3(-kTestHumanoidLimit, -kTestHumanoidLimit, -kTestHumanoidLimit);
        axes.m_Limit.m_Max = math::float3(kTestHumanoidLimit, kTestHumanoidLimit, kTestHumanoidLimit);
    }
    for (const NodeOfBone& entry : kBones)
        human.m_HumanBoneIndex[entry.bone] = entry.node - 1;
    human.m_Scale = p.hipsHeight;
    velkran::animation::AvatarConstant constant = *velkran::animation::CreateAvatarConstant(
        TestConstantAllocator(), &avatar, &pose, &pose, &human, nullptr, -1, math::trsX());
    for (const std::string& name : names)
        constant.m_SkeletonNameIDArray.PushBack(TestConstantAllocator(), AnimatorNameID(name));
    return constant;
}

void FillHumanoidClip(AnimationClip& clip, const std::vector<HumanoidClipValue>& values)
{
    velkran::animation::ClipDraft curves;
    velkran::animation::DenseClipDraft& dense = curves.m_DenseClip;
    dense.m_FrameCount = 2;
    dense.m_CurveCount = uint32_t(values.size());
    dense.m_SampleRate = 1.0f;
    for (int frame = 0; frame < 2; ++frame)
        for (const HumanoidClipValue& value : values)
            dense.m_SampleArray.push_back(value.value);
    auto muscle = velkran::animation::MuscleClipBlob();
    muscle.SetClip(curves);
    muscle->m_StopTime = 1.0f;
    muscle->m_LoopTime = true;
    AnimationClip::ClipBindingConstant bindings;
    for (size_t i = 0; i < values.size(); ++i)
    {
        muscle->m_IndexArray[values[i].slot] = int32_t(i);
        muscle->m_ValueArrayDelta.PushBack(muscle.Allocator(), {values[i].value, values[i].value});
        GenericBinding binding;
        binding.attribute = uint32_t(values[i].slot);
        binding.classID = 95;
        binding.customType = kBindMuscle;
        bindings.genericBindings.push_back(binding);
    }
    clip.SetMuscleClip(std::move(muscle), 4096, bindings);
}

void MakeHumanoidPoseController(const std::string& state, const std::vector<HumanoidClipValue>& values,
                                AnimationClip*& clip, AnimatorController*& controller)
{
    clip =
        static_cast<AnimationClip*>(Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
    clip->SetName(state.c_str());
    FillHumanoidClip(*clip, values);
    controller = static_cast<AnimatorController*>(
        Object::Produce(TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
    TestControllerDescription description;
    description.stateNames = {state};
    description.clipDurations = {1.0f};
    SetTestController(*controller, description, {clip});
}

std::vector<std::string> TestHumanoidPaths()
{
    const std::vector<std::string>& names = TestHumanoidNodeNames();
    const std::vector<int>& parents = TestHumanoidParents();
    std::vector<std::string> paths(names.size());
    for (size_t node = 1; node < names.size(); ++node)
    {
        const std::string& parent = paths[size_t(parents[node])];
        paths[node] = parent.empty() ? names[node] : parent + "/" + names[node];
    }
    return paths;
}

void SetTestHumanoidAvatar(Avatar& avatar, const TestHumanoidProportions& proportions)
{
    avatar.SetAsset(MakeTestHumanoidConstant(proportions));
    std::map<uint32_t, core::string> names;
    for (const std::string& path : TestHumanoidPaths())
        if (!path.empty())
            names[AnimatorNameID(path)] = core::string(path.c_str());
    avatar.SetTOS(std::move(names));
}

std::vector<Vector3f> TestHumanoidPosedPositions(const velkran::animation::AvatarConstant& constant,
                                                 const float* values, const Vector3f& rootAt, float rootScale)
{
    const std::vector<int>& parents = TestHumanoidParents();
    std::vector<Vector3f> at(parents.size(), rootAt);
    std::vector<Quaternionf> turn(parents.size(), Quaternionf::identity());
    const int hips = TestHumanoidNodeOfBone(vh::kHips);
    for (size_t node = 1; node < parents.size(); ++node)
    {
        const math::float3& rest = constant.m_AvatarSkeletonPose.m_X[node].t;
        Vector3f offset(rest.x, rest.y, rest.z);
        Quaternionf local = Quaternionf::identity();
        if (int(node) == hips)
        {
            offset = Vector3f(values[7], values[8], values[9]) * constant.m_Human.m_Scale;
            local = Normalize(Quaternionf(values[10], values[11], values[12], values[13]));
        }
        else
            for (int bone = 0; bone < vh::kLastBone; ++bone)
                if (TestHumanoidNodeOfBone(bone) == int(node))
                {
                    const vh::BoneMuscles m = vh::BoneMuscleIndices(bone);
                    auto half = [&](int muscle)
                    { return muscle < 0 ? 0.0f : std::tan(values[42 + muscle] * kTestHumanoidLimit * 0.5f); };
                    local = Normalize(Quaternionf(half(m.x), half(m.y), half(m.z), 1.0f));
                }
        const size_t parent = size_t(parents[node]);
        at[node] = at[parent] + RotateVectorByQuat(turn[parent], offset * rootScale);
        turn[node] = turn[parent] * local;
    }
    return at;
}
