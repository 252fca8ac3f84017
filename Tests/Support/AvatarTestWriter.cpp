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

FullTestHuman MakeFullTestHuman(const std::vector<int>& absentBones, float height, float armSpan)
{
    // Per node: its body bone (or -1 for a finger bone), its parent node's index in this list, and
    // its place in the root's space; fingers follow as five chains of three on each hand.
    struct Entry
    {
        int bone;
        int parent;
        Vector3f at;
    };
    std::vector<Entry> entries = {{-1, -1, {0, 0, 0}}};
    std::vector<int> nodeOfBone(vh::kLastBone, -1);
    const auto add = [&](int bone, int parentBone, Vector3f at)
    {
        for (int absent : absentBones)
            if (absent == bone)
                return;
        int parent = 0;
        // An absent parent hands its children to its own parent.
        for (int b = parentBone; b != -1;)
        {
            if (nodeOfBone[size_t(b)] != -1)
            {
                parent = nodeOfBone[size_t(b)];
                break;
            }
            b = b == vh::kChest                                                       ? vh::kSpine
                : b == vh::kNeck || b == vh::kLeftShoulder || b == vh::kRightShoulder ? vh::kChest
                                                                                      : -1;
        }
        nodeOfBone[size_t(bone)] = int(entries.size());
        const bool arm = (bone >= vh::kLeftUpperArm && bone <= vh::kRightLowerArm) || bone == vh::kLeftHand ||
                         bone == vh::kRightHand;
        entries.push_back({bone, parent, Vector3f(arm ? at.x * armSpan : at.x, at.y * height, at.z)});
    };
    add(vh::kHips, -1, {0, 1.0f, 0});
    add(vh::kSpine, vh::kHips, {0, 1.1f, 0});
    add(vh::kChest, vh::kSpine, {0, 1.3f, 0});
    add(vh::kNeck, vh::kChest, {0, 1.5f, 0});
    add(vh::kHead, vh::kNeck, {0, 1.6f, 0.01f});
    add(vh::kLeftEye, vh::kHead, {0.03f, 1.7f, 0.08f});
    add(vh::kRightEye, vh::kHead, {-0.03f, 1.7f, 0.08f});
    add(vh::kJaw, vh::kHead, {0, 1.58f, 0.05f});
    for (int side = 0; side < 2; ++side)
    {
        const float x = side == 0 ? 1.0f : -1.0f;
        const int o = side; // right bones follow their left ones
        add(vh::kLeftUpperLeg + o, vh::kHips, {0.1f * x, 0.95f, 0});
        add(vh::kLeftLowerLeg + o, vh::kLeftUpperLeg + o, {0.1f * x, 0.5f, 0.01f});
        add(vh::kLeftFoot + o, vh::kLeftLowerLeg + o, {0.1f * x, 0.08f, 0});
        add(vh::kLeftToes + o, vh::kLeftFoot + o, {0.1f * x, 0.02f, 0.12f});
        add(vh::kLeftShoulder + o, vh::kChest, {0.05f * x, 1.45f, 0});
        add(vh::kLeftUpperArm + o, vh::kLeftShoulder + o, {0.18f * x, 1.45f, 0});
        add(vh::kLeftLowerArm + o, vh::kLeftUpperArm + o, {0.45f * x, 1.45f, -0.01f});
        add(vh::kLeftHand + o, vh::kLeftLowerArm + o, {0.7f * x, 1.45f, 0});
    }
    const size_t bodyNodes = entries.size();
    const size_t count = bodyNodes + 2 * velkran::hand::kHandBoneCount;

    FullTestHuman rig;
    vh::Human& human = rig.human;
    human.m_Skeleton = vs::CreateSkeleton(TestConstantAllocator(), uint32_t(count), uint32_t(count - 1));
    rig.global = vs::CreateSkeletonPose(human.m_Skeleton);
    for (size_t i = 0; i < bodyNodes; ++i)
    {
        human.m_Skeleton.m_Node[i].m_ParentId = entries[i].parent;
        rig.global.m_X[i].t = entries[i].at;
        if (entries[i].bone != -1)
            human.m_HumanBoneIndex[entries[i].bone] = int32_t(i);
    }
    size_t node = bodyNodes;
    for (int side = 0; side < 2; ++side)
    {
        const float x = side == 0 ? 1.0f : -1.0f;
        velkran::hand::Hand& hand = side == 0 ? human.m_LeftHand : human.m_RightHand;
        const int wrist = human.m_HumanBoneIndex[side == 0 ? vh::kLeftHand : vh::kRightHand];
        const Vector3f base = rig.global.m_X[size_t(wrist)].t;
        for (int f = 0; f < velkran::hand::kFingerCount; ++f)
            for (int k = 0; k < velkran::hand::kPhalangeCount; ++k, ++node)
            {
                human.m_Skeleton.m_Node[node].m_ParentId = k == 0 ? wrist : int(node) - 1;
                rig.global.m_X[node].t =
                    base + Vector3f(x * (0.08f + 0.03f * float(k)), -0.01f * float(k), 0.02f * float(f - 2));
                hand.m_HandBoneIndex[f * 3 + k] = int32_t(node);
            }
    }
    for (size_t i = 1; i < count; ++i)
    {
        human.m_Skeleton.m_Node[i].m_AxesId = int32_t(i - 1);
        human.m_Skeleton.m_ID[i] = uint32_t(0x1000 + i);
    }
    human.m_SkeletonPose.m_X.Resize(TestConstantAllocator(), count);
    human.m_HasLeftHand = human.m_HasRightHand = true;
    vh::HumanAdjustMass(human);
    vh::HumanSetupAxes(human, rig.global);
    velkran::hand::HandSetupAxes(human.m_LeftHand, rig.global, human.m_Skeleton, true);
    velkran::hand::HandSetupAxes(human.m_RightHand, rig.global, human.m_Skeleton, false);
    return rig;
}
