// An avatar constant through every read form (streamed in either byte order, or the safe reader
// against the constant's layout stored as version 1, 2 or 3, so the old-data steps run), then its
// validation; a constant that passes is copied into one block, moved byte for byte to another
// address and evaluated there for one frame by every avatar step, which indexes by what it stored
// without checking again, and whose human is run through the muscle, hand and limb conversions,
// the body measures and the collider conversions. The input is one form byte, then the stored bytes.
#include <cstring>
#include <vector>

#include "Runtime/Animation/Velkran/AvatarEvaluation.h"
#include "Runtime/Animation/Velkran/ChainedAllocator.h"
#include "Runtime/Animation/Velkran/Human.h"
#include "Runtime/Animation/Velkran/HumanBody.h"
#include "Tests/Fuzz/FuzzSupport.h"
#include "Tests/Support/AvatarConstantWriter.h"
#include "Tests/Support/AvatarTestWriter.h"

namespace va = velkran::animation;
namespace vh = velkran::human;
namespace vs = velkran::skeleton;

namespace
{
constexpr uint8_t kFormCount = 5;

// Forms 2, 3 and 4 are the safe reader over a layout of version 1, 2 and 3.
int ReaderOf(uint8_t form)
{
    return form < 2 ? form : 2;
}

void WriteSeeds(const std::string& folder)
{
    const struct
    {
        const char* name;
        va::AvatarConstant (*make)();
    } fixtures[] = {{"generic", MakeGenericAvatarConstant},
                    {"humanoid", MakeHandedHumanoidAvatarConstant},
                    {"root-motion", MakeRootMotionAvatarConstant},
                    // Without hands or any optional bone but the eyes' and jaw's absence.
                    {"humanoid-bare", [] { return MakeTestHumanoidConstant(TestHumanoidProportions()); }},
                    // The hips on the human skeleton's root, which validation refuses.
                    {"humanoid-hips-rooted",
                     []
                     {
                         va::AvatarConstant c = MakeHandedHumanoidAvatarConstant();
                         c.m_Human.m_HumanBoneIndex[vh::kHips] = 0;
                         return c;
                     }},
                    // Body and hand nodes without axes.
                    {"humanoid-no-axes",
                     []
                     {
                         va::AvatarConstant c = MakeHandedHumanoidAvatarConstant();
                         for (int bone : {vh::kLeftLowerArm, vh::kRightHand, vh::kLeftFoot, vh::kSpine})
                             c.m_Human.m_Skeleton.m_Node[size_t(c.m_Human.m_HumanBoneIndex[bone])].m_AxesId = -1;
                         return c;
                     }},
                    // Bone masses that sum to 0 and below it, and bones without colliders.
                    {"humanoid-zero-mass",
                     []
                     {
                         va::AvatarConstant c = MakeHandedHumanoidAvatarConstant();
                         for (float& mass : c.m_Human.m_HumanBoneMass)
                             mass = 0.0f;
                         return c;
                     }},
                    {"humanoid-negative-mass",
                     []
                     {
                         va::AvatarConstant c = MakeHandedHumanoidAvatarConstant();
                         for (float& mass : c.m_Human.m_HumanBoneMass)
                             mass = -0.05f;
                         c.m_Human.m_HumanBoneMass[vh::kHips] = 0.3f;
                         return c;
                     }},
                    {"humanoid-no-colliders",
                     []
                     {
                         va::AvatarConstant c = MakeHandedHumanoidAvatarConstant();
                         for (int32_t& index : c.m_Human.m_ColliderIndex)
                             index = -1;
                         return c;
                     }},
                    // Optional bones unmapped (their nodes stay in the skeleton), and no chest.
                    {"humanoid-optional-unmapped",
                     []
                     {
                         va::AvatarConstant c = MakeHandedHumanoidAvatarConstant();
                         for (int bone : {vh::kChest, vh::kNeck, vh::kLeftShoulder, vh::kRightShoulder, vh::kLeftToes,
                                          vh::kRightToes, vh::kLeftEye, vh::kRightEye, vh::kJaw})
                             c.m_Human.m_HumanBoneIndex[bone] = -1;
                         c.m_Human.m_HasTDoF = true;
                         return c;
                     }},
                    {"humanoid-no-chest",
                     []
                     {
                         va::AvatarConstant c = MakeHandedHumanoidAvatarConstant();
                         c.m_Human.m_HumanBoneIndex[vh::kChest] = -1;
                         c.m_Human.m_HasTDoF = true;
                         return c;
                     }},
                    // A required bone unmapped, which validation refuses.
                    {"humanoid-required-unmapped",
                     []
                     {
                         va::AvatarConstant c = MakeHandedHumanoidAvatarConstant();
                         c.m_Human.m_HumanBoneIndex[vh::kRightLowerLeg] = -1;
                         return c;
                     }},
                    // Zero scales on the reference pose and the human.
                    {"humanoid-zero-scale", []
                     {
                         va::AvatarConstant c = MakeHandedHumanoidAvatarConstant();
                         for (math::trsX& x : c.m_Human.m_SkeletonPose.m_X)
                             x.s = math::float3(0.0f, 1.0f, 0.0f);
                         c.m_Human.m_Scale = 0.0f;
                         return c;
                     }}};
    for (const auto& fixture : fixtures)
    {
        va::AvatarConstant constant = fixture.make();
        for (uint8_t form = 0; form < kFormCount; ++form)
        {
            // Old data: version 1 stored no root-motion skeleton, versions 1 and 2 no trusted
            // reverse map.
            va::AvatarConstant stored = constant;
            if (form == 2)
            {
                stored.m_RootMotionSkeleton = {};
                stored.m_RootMotionSkeletonIndexArray.clear();
            }
            if (form == 2 || form == 3)
                stored.m_HumanSkeletonReverseIndexArray.clear();
            fuzz::Bytes seed{form};
            fuzz::Append(seed, WriteAvatarConstant(stored, form == 1));
            fuzz::WriteSeed(folder, std::string(fixture.name) + "-form" + std::to_string(form), seed);
        }
    }
}

void Evaluate(const va::AvatarConstant& constant)
{
    velkran::memory::ChainedAllocator blocks;
    va::AvatarInput input;
    input.m_DeltaTime = 1.0f / 30.0f;
    input.m_ApplyFootIK = true;
    va::AvatarMemory memory;
    va::AvatarWorkspace* workspace = va::CreateAvatarWorkspace(constant, blocks);
    va::AvatarOutput* output = va::CreateAvatarOutput(constant, false, true, blocks);
    if (workspace != nullptr && output != nullptr &&
        va::AllocateAvatarOuputForBindings(*output, true, velkran::ValueArrayConstant(), blocks))
    {
        va::MotionOutputClear(*output->m_MotionOutput);
        output->m_MotionOutput->m_DeltaTime = input.m_DeltaTime;
        va::UpdateAvatarMemoryFirstEvalFlag(memory, input.m_DeltaTime);
        va::EvaluateAvatarDX(constant, input, memory, *workspace, *output);
        va::EvaluateAvatarX(constant, input, *output, memory, *workspace);
        va::EvaluateAvatarRetarget(constant, input, *output, memory, *workspace, true);
        va::EvaluateAvatarIK(constant, input, *output, memory, *workspace, true);
        va::EvaluateAvatarEnd(constant, input, *output, memory, *workspace);
    }
    va::DestroyAvatarOutput(output, blocks);
    va::DestroyAvatarWorkspace(workspace, blocks);
}

bool Mapped(const vh::Human& human, std::initializer_list<int> bones)
{
    for (int bone : bones)
        if (human.m_HumanBoneIndex[bone] < 0)
            return false;
    return true;
}

// A validated human (every required bone mapped) through both retargeting directions with its
// translation freedoms, the full-body solve with every weight on, the twist solve and the pose
// operations.
void RetargetAndSolve(const vh::Human& human)
{
    vs::SkeletonPoseX local = vs::CreateSkeletonPose(human.m_Skeleton);
    vs::SkeletonPoseX global = local, g5 = local, l6 = local, x7 = local;
    math::float3 base[vh::kTDoFCount];
    vh::RetargetFromTDoFBase(human, x7, base);
    vh::HumanPose pose;
    for (int i = 0; i < vh::kMuscleCount; ++i)
        pose.m_DoFArray[i] = 0.3f;
    pose.m_TDoFArray[0] = math::float3(0.01f, 0.0f, 0.0f);
    pose.m_LookAtPosition = math::float3(0.5f, 1.5f, 1.0f);
    pose.m_LookAtWeight = math::float4(0.5f, 1.0f, 1.0f, 1.0f);
    for (vh::HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 1.0f;
        goal.m_X.t = math::float3(0.3f, 0.5f, 0.2f);
    }
    vh::HumanPose placed, back;
    vh::RetargetTo(human, pose, &pose, va::xform(), placed, local, global);
    vh::RetargetFrom(human, local, back, global, g5, l6, x7, base);
    vh::ReachGoalRotation(human, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), vh::kLeftHandGoal, local, global, x7);
    vs::SkeletonPoseComputeGlobal(human.m_Skeleton, local, global);
    vh::FullBodySolve(human, pose, local, global, x7);
    vh::TwistSolve(human, local, x7);
    vh::DeltaPoseQuality(back, 0.1f);
    vh::HumanPoseMirror(back);
    vh::HumanPoseSub(placed, back, pose);
    vh::HumanPoseAdd(placed, placed, pose);
}

// The muscle, hand and limb conversions on the human's reference pose, each over the bones they
// need (the callers pass mapped bones only).
void ConvertHuman(const vh::Human& human)
{
    vs::SkeletonPoseX local = vs::CreateSkeletonPose(human.m_Skeleton);
    vs::SkeletonPoseX global = local, work = local;
    vh::HumanReferencePose(human, local);
    vs::SkeletonPoseComputeGlobal(human.m_Skeleton, local, global);
    vh::HumanPose pose;
    vh::Skeleton2HumanPose(human, local, pose);
    vh::HumanPoseAdjustForMissingBones(human, pose);
    vh::Human2SkeletonPose(human, pose, local);
    for (int muscle = 0; muscle < vh::kMuscleCount; ++muscle)
    {
        float min = 0.0f, max = 0.0f;
        vh::GetMuscleRange(human, muscle, min, max);
    }
    float lengths[velkran::hand::kFingerCount];
    velkran::hand::FingerLengths(human.m_LeftHand, human.m_Skeleton, lengths);
    velkran::hand::FingerLengths(human.m_RightHand, human.m_Skeleton, lengths);
    for (const vh::HumanGoalInfo& limb : vh::s_HumanGoalInfo)
    {
        if (!Mapped(human, {limb.m_TopBone, limb.m_MidBone, limb.m_EndBone}))
            continue;
        vh::HumanFixMidDoF(human, local, work, limb.m_TopBone, limb.m_MidBone, 0.1f, 10);
        vh::HumanFixEndDoF(human, local, work, limb.m_MidBone, limb.m_EndBone, 0.1f, 5);
        vh::HumanFixTwist(human, local, work, limb.m_TopBone, limb.m_MidBone, 0.5f);
        vs::SkeletonPoseComputeGlobal(human.m_Skeleton, local, global);
        const vs::SkeletonPoseX reference = global;
        vh::Human2LimbAlign(human, reference, global, local, limb.m_EndBone, limb.m_TopBone);
        vh::HumanAlignSkeletonPose(human, reference, pose, global, local, limb.m_MidBone, limb.m_TopBone);
    }
    if (Mapped(human, {vh::kLeftUpperArm, vh::kRightUpperArm, vh::kLeftUpperLeg, vh::kRightUpperLeg}))
        vh::HumanComputeOrientation(human, global);
    bool required = true;
    for (uint32_t bone = 0; bone < uint32_t(vh::kLastBone); ++bone)
        required = required && (!vh::RequiredBone(bone) || human.m_HumanBoneIndex[bone] >= 0);
    for (int bone = 0; required && bone < vh::kLastBone; ++bone)
        if (human.m_HumanBoneIndex[bone] >= 0)
            vh::HumanComputeBoneMassCenter(human, global, bone);
    if (required)
    {
        vh::HumanComputeMassCenter(human, global);
        vh::HumanComputeMomentumOfInertia(human, global);
        vh::HumanComputeRootXform(human, global);
    }
    // The collider conversions check the bone's node, axes and collider themselves.
    for (int bone = 0; bone < vh::kLastBone; ++bone)
    {
        const int node = human.m_HumanBoneIndex[bone];
        const math::trsX x =
            node >= 0 && size_t(node) < global.m_X.size() ? vs::ToTrsX(global.m_X[size_t(node)]) : math::trsX();
        vh::HumanSubColliderXform(human, vh::HumanGetColliderXform(human, x, bone), bone);
    }
    vh::HumanGetFootHeight(human, true);
    vh::HumanGetFootBottom(human, false);
    if (required)
        RetargetAndSolve(human);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::HandleSeedWriting(*argc, *argv, &WriteSeeds);
    fuzz::StartRuntime();
    fuzz::SilenceLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const TypeTree layouts[] = {AvatarConstantLayout(1), AvatarConstantLayout(2), AvatarConstantLayout(3)};
    fuzz::Input input(data, size);
    const uint8_t form = input.Byte() % kFormCount;
    const TypeTree& layout = layouts[form < 2 ? 2 : form - 2];
    velkran::memory::ChainedAllocator blocks;
    va::AvatarConstant constant;
    if (!ReadAvatarConstant(ReaderOf(form), input.Rest(), layout, constant, blocks) ||
        va::ValidateAvatarConstant(constant) != nullptr)
        return 0;
    const size_t blockSize = va::AvatarConstantBlockSize(constant);
    velkran::memory::ChainedAllocator block;
    block.Reserve(blockSize);
    const va::AvatarConstant* copy = va::CopyAvatarConstant(block, constant);
    if (copy == nullptr)
        return 0;
    std::vector<uint8_t> elsewhere(blockSize + 16);
    void* at = elsewhere.data() + (16 - reinterpret_cast<uintptr_t>(elsewhere.data()) % 16) % 16;
    std::memcpy(at, copy, blockSize);
    block.Release();
    const va::AvatarConstant& moved = *static_cast<const va::AvatarConstant*>(at);
    Evaluate(moved);
    if (moved.IsHuman())
        ConvertHuman(moved.m_Human);
    return 0;
}
