// Which records an avatar's output and workspace get from its constant: a generic avatar writing
// into its transform hierarchy needs no pose at all, one without the hierarchy poses its own
// skeleton locally and globally, and a human gets the skeleton pose, both human poses, the motion
// output and three workspace poses of its human skeleton. Every record is made through the
// caller's allocator and gives back all it took, also when one of its blocks is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Velkran/AvatarEvaluation.h"
#include "Tests/Support/AvatarConstantWriter.h"
#include "Tests/Support/CountingAllocator.h"

namespace VelkranAvatarRecordsTests
{
namespace va = velkran::animation;

TEST(VelkranAvatarRecords, AnOutputHoldsThePosesItsAvatarAndHierarchyCallFor)
{
    const va::AvatarConstant generic = MakeGenericAvatarConstant();
    const va::AvatarConstant human = MakeHandedHumanoidAvatarConstant();
    const va::AvatarConstant empty =
        *va::CreateAvatarConstant(TestConstantAllocator(), nullptr, nullptr, nullptr, nullptr, nullptr, -1, {});
    ASSERT_GT(generic.m_AvatarSkeleton.Count(), 0u);
    ASSERT_FALSE(generic.IsHuman());
    ASSERT_TRUE(human.IsHuman());
    struct Case
    {
        const char* name;
        const va::AvatarConstant* constant;
        bool hierarchy, withMotion;
        bool skeletonPose, motion, humanPoses;
        size_t blocks;
    } const cases[] = {
        // The motion flag asks for nothing: the motion output comes with the bindings.
        {"generic, hierarchy", &generic, true, false, false, false, false, 1},
        {"generic, hierarchy, motion", &generic, true, true, false, false, false, 1},
        {"generic, no hierarchy", &generic, false, false, true, false, false, 3},
        {"human, hierarchy", &human, true, false, true, false, true, 4},
        {"human, no hierarchy", &human, false, true, true, false, true, 5},
        {"empty, no hierarchy", &empty, false, false, false, false, false, 1},
    };
    for (const Case& c : cases)
    {
        CountingAllocator allocator;
        va::AvatarOutput* made = va::CreateAvatarOutput(*c.constant, c.hierarchy, c.withMotion, allocator);
        ASSERT_NE(nullptr, made) << c.name;
        EXPECT_EQ(c.blocks, allocator.m_Live.size()) << c.name;
        const va::AvatarOutput& output = *made;
        EXPECT_EQ(c.skeletonPose, output.m_SkeletonPose != nullptr) << c.name;
        EXPECT_EQ(c.skeletonPose && !c.hierarchy, output.m_GlobalSkeletonPose != nullptr) << c.name;
        if (output.m_GlobalSkeletonPose != nullptr)
        {
            EXPECT_EQ(c.constant->m_AvatarSkeleton.Count(), output.m_GlobalSkeletonPose->m_X.size()) << c.name;
        }
        if (output.m_SkeletonPose != nullptr)
        {
            EXPECT_EQ(c.constant->m_AvatarSkeleton.Count(), output.m_SkeletonPose->m_X.size()) << c.name;
        }
        EXPECT_EQ(c.motion, output.m_MotionOutput != nullptr) << c.name;
        EXPECT_EQ(nullptr, output.m_Values) << c.name;
        EXPECT_EQ(nullptr, output.m_ValuesMask) << c.name;
        EXPECT_EQ(c.humanPoses, output.m_HumanPose != nullptr) << c.name;
        EXPECT_EQ(c.humanPoses, output.m_HumanPoseBase != nullptr) << c.name;
        if (output.m_HumanPose != nullptr)
        {
            EXPECT_NE(output.m_HumanPose, output.m_HumanPoseBase) << c.name;
        }
        va::DestroyAvatarOutput(made, allocator);
        EXPECT_TRUE(allocator.m_Live.empty()) << c.name;
    }

    // Three distinct poses of the human skeleton for a human's workspace, none for a generic one.
    CountingAllocator allocator;
    va::AvatarWorkspace* humanSpace = va::CreateAvatarWorkspace(human, allocator);
    ASSERT_NE(nullptr, humanSpace);
    for (const auto* pose :
         {humanSpace->m_SkeletonPoseLocal, humanSpace->m_SkeletonPoseGlobal, humanSpace->m_SkeletonPoseScratch})
    {
        ASSERT_NE(nullptr, pose);
        EXPECT_EQ(human.m_Human.m_Skeleton.Count(), pose->m_X.size());
    }
    EXPECT_EQ(4u, allocator.m_Live.size());
    va::AvatarWorkspace* genericSpace = va::CreateAvatarWorkspace(generic, allocator);
    ASSERT_NE(nullptr, genericSpace);
    EXPECT_EQ(nullptr, genericSpace->m_SkeletonPoseLocal);
    EXPECT_EQ(nullptr, genericSpace->m_SkeletonPoseScratch);
    va::DestroyAvatarWorkspace(humanSpace, allocator);
    va::DestroyAvatarWorkspace(genericSpace, allocator);
    EXPECT_TRUE(allocator.m_Live.empty());
}

// The bindings' part of an output: values and mask laid out by the bindings, a cleared motion output
// when asked for; given back whole before a rebind and with the output, the rest untouched.
TEST(VelkranAvatarRecords, AnOutputsBindingsPartComesAndGoesWithItsBindings)
{
    const va::AvatarConstant human = MakeHandedHumanoidAvatarConstant();
    const velkran::ValueArrayConstantHolder layout = {
        {1, velkran::kPositionType, 0}, {2, velkran::kFloatType, 0}, {3, velkran::kFloatType, 1}};
    for (const bool withMotion : {false, true})
    {
        SCOPED_TRACE(withMotion);
        CountingAllocator allocator;
        va::AvatarOutput* output = va::CreateAvatarOutput(human, true, false, allocator);
        ASSERT_NE(nullptr, output);
        const size_t records = allocator.m_Live.size();
        for (int bind = 0; bind < 2; ++bind)
        {
            if (bind > 0)
            {
                va::DeallocateAvatarOuputForBindings(*output, allocator);
                EXPECT_EQ(nullptr, output->m_Values);
                EXPECT_EQ(nullptr, output->m_ValuesMask);
                EXPECT_EQ(nullptr, output->m_MotionOutput);
                EXPECT_EQ(records, allocator.m_Live.size());
            }
            ASSERT_TRUE(va::AllocateAvatarOuputForBindings(*output, withMotion, *layout, allocator));
            ASSERT_NE(nullptr, output->m_Values);
            ASSERT_NE(nullptr, output->m_ValuesMask);
            EXPECT_EQ(1u, output->m_Values->m_PositionValues.size());
            EXPECT_EQ(2u, output->m_Values->m_FloatValues.size());
            EXPECT_EQ(2u, output->m_ValuesMask->m_FloatValues.size());
            EXPECT_EQ(withMotion, output->m_MotionOutput != nullptr);
            if (output->m_MotionOutput != nullptr)
            {
                va::MotionOutput cleared;
                va::MotionOutputClear(cleared);
                EXPECT_EQ(0, std::memcmp(&cleared, output->m_MotionOutput, sizeof cleared));
            }
            EXPECT_NE(nullptr, output->m_HumanPose);
        }
        va::DestroyAvatarOutput(output, allocator);
        EXPECT_TRUE(allocator.m_Live.empty());
    }
}

// Each record refused each of its blocks in turn: null, and nothing left; then made whole, with
// its defaults, and given back whole. Destroying null takes nothing.
TEST(VelkranAvatarRecords, EachRecordRefusedAnyBlockGivesBackAllItMade)
{
    const va::AvatarConstant human = MakeHandedHumanoidAvatarConstant();
    using Make = std::function<bool(velkran::memory::Allocator&)>;
    const struct
    {
        const char* name;
        Make make; // makes, checks and destroys the record; false when it came back null
    } records[] = {
        {"input",
         [&](velkran::memory::Allocator& a)
         {
             va::AvatarInput* input = va::CreateAvatarInput(&human, a);
             if (input != nullptr)
             {
                 EXPECT_EQ(-1, input->m_TargetIndex);
                 EXPECT_EQ(1.0f, input->m_TargetTime);
                 EXPECT_EQ(1.0f, input->m_FeetPivotActive);
             }
             va::DestroyAvatarInput(input, a);
             return input != nullptr;
         }},
        {"memory",
         [&](velkran::memory::Allocator& a)
         {
             va::AvatarMemory* memory = va::CreateAvatarMemory(&human, a);
             if (memory != nullptr)
             {
                 EXPECT_EQ(1, memory->m_FirstEval);
                 EXPECT_EQ(0.5f, memory->m_PivotWeight);
             }
             va::DestroyAvatarMemory(memory, a);
             return memory != nullptr;
         }},
        {"workspace",
         [&](velkran::memory::Allocator& a)
         {
             va::AvatarWorkspace* workspace = va::CreateAvatarWorkspace(human, a);
             va::DestroyAvatarWorkspace(workspace, a);
             return workspace != nullptr;
         }},
        {"output without hierarchy",
         [&](velkran::memory::Allocator& a)
         {
             va::AvatarOutput* output = va::CreateAvatarOutput(human, false, true, a);
             va::DestroyAvatarOutput(output, a);
             return output != nullptr;
         }},
        {"output's bindings part",
         [&](velkran::memory::Allocator& a)
         {
             const velkran::ValueArrayConstantHolder layout = {{1, velkran::kQuaternionType, 0},
                                                               {2, velkran::kFloatType, 0}};
             va::AvatarOutput* output = va::CreateAvatarOutput(human, true, false, a);
             const bool bound = output != nullptr && va::AllocateAvatarOuputForBindings(*output, true, *layout, a);
             if (output != nullptr && !bound)
             {
                 EXPECT_EQ(nullptr, output->m_Values);
                 EXPECT_EQ(nullptr, output->m_ValuesMask);
                 EXPECT_EQ(nullptr, output->m_MotionOutput);
             }
             va::DestroyAvatarOutput(output, a);
             return bound;
         }},
        {"clip muscle input",
         [&](velkran::memory::Allocator& a)
         {
             va::ClipMuscleInput* input = va::CreateClipMuscleInput(nullptr, a);
             if (input != nullptr)
             {
                 EXPECT_EQ(1.0f, input->m_Speed);
                 EXPECT_TRUE(input->m_RemoveStartOffset);
             }
             va::DestroyClipMuscleInput(input, a);
             return input != nullptr;
         }},
    };
    for (const auto& record : records)
    {
        SCOPED_TRACE(record.name);
        CountingAllocator whole;
        ASSERT_TRUE(record.make(whole));
        EXPECT_TRUE(whole.m_Live.empty());
        for (int refuse = 1; refuse <= whole.m_Made; ++refuse)
        {
            CountingAllocator refusing;
            refusing.m_Refuse = refuse;
            EXPECT_FALSE(record.make(refusing)) << refuse;
            EXPECT_TRUE(refusing.m_Live.empty()) << refuse;
        }
    }
    CountingAllocator none;
    va::DestroyAvatarInput(nullptr, none);
    va::DestroyAvatarMemory(nullptr, none);
    va::DestroyAvatarWorkspace(nullptr, none);
    va::DestroyAvatarOutput(nullptr, none);
    va::DestroyClipMuscleInput(nullptr, none);
    EXPECT_EQ(0, none.m_Made);
}
// An Animator's avatar data set: from a copy of its avatar's constant, or without an avatar from an
// empty constant of its own (no skeleton, no human, root-motion bone -1, identity transform); its
// output's bindings part made, made again for a rebind, and everything given back by Reset. A set
// refused any one of its blocks, in setup or in binding, is left with nothing it made.
TEST(VelkranAvatarRecords, AnAnimatorsAvatarDataSetGivesBackAllItMadeThroughBindsAndRefusals)
{
    const va::AvatarConstant generic = MakeGenericAvatarConstant();
    const va::AvatarConstant human = MakeHandedHumanoidAvatarConstant();
    const velkran::ValueArrayConstantHolder layout = {
        {1, velkran::kPositionType, 0}, {2, velkran::kQuaternionType, 0}, {3, velkran::kFloatType, 0}};
    const struct
    {
        const char* name;
        const va::AvatarConstant* constant;
        bool hierarchy;
    } cases[] = {
        {"no avatar", nullptr, true}, {"generic", &generic, true},         {"generic, optimised", &generic, false},
        {"human", &human, true},      {"human, optimised", &human, false},
    };
    // Setup, bind, rebind; false at the first refusal, after checking the set holds nothing then.
    const auto run = [&](Animator::AvatarDataSet& set, CountingAllocator& allocator, const va::AvatarConstant* constant,
                         bool hierarchy)
    {
        if (!set.Setup(constant, hierarchy))
        {
            EXPECT_EQ(nullptr, set.constant);
            EXPECT_EQ(nullptr, set.memory);
            EXPECT_EQ(nullptr, set.input);
            EXPECT_EQ(nullptr, set.workspace);
            EXPECT_EQ(nullptr, set.output);
            EXPECT_EQ(0, allocator.Live());
            return false;
        }
        for (int bind = 0; bind < 2; ++bind)
        {
            set.DeallocateForBindings();
            const int bound = allocator.Live();
            if (!set.AllocateForBindings(*layout))
            {
                EXPECT_EQ(nullptr, set.output->m_Values);
                EXPECT_EQ(nullptr, set.output->m_MotionOutput);
                EXPECT_EQ(bound, allocator.Live());
                return false;
            }
        }
        return true;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CountingAllocator allocator;
        int made = 0;
        {
            Animator::AvatarDataSet set(&allocator);
            ASSERT_TRUE(run(set, allocator, c.constant, c.hierarchy));
            made = allocator.m_Made;
            ASSERT_NE(nullptr, set.constant);
            EXPECT_NE(c.constant, set.constant) << "the set holds a constant of its own";
            EXPECT_EQ(c.constant == nullptr, set.m_OwnsConstant);
            EXPECT_EQ(c.constant != nullptr && c.constant->IsHuman(), set.IsHuman());
            EXPECT_EQ(c.constant != nullptr ? c.constant->m_AvatarSkeleton.Count() : 0u,
                      set.constant->m_AvatarSkeleton.Count());
            if (c.constant == nullptr)
            {
                EXPECT_EQ(-1, set.constant->m_RootMotionBoneIndex);
                EXPECT_EQ(math::float3(0.0f, 0.0f, 0.0f), set.constant->m_RootMotionBoneX.t);
                EXPECT_EQ(math::float4(0.0f, 0.0f, 0.0f, 1.0f), set.constant->m_RootMotionBoneX.q);
                EXPECT_EQ(math::float3(1.0f, 1.0f, 1.0f), set.constant->m_RootMotionBoneX.s);
            }
            // The evaluation's root state: values, mask and motion, human poses for a human only.
            const va::AvatarOutput& output = *set.output;
            ASSERT_NE(nullptr, output.m_Values);
            ASSERT_NE(nullptr, output.m_ValuesMask);
            EXPECT_NE(nullptr, output.m_MotionOutput);
            EXPECT_EQ(1u, output.m_Values->m_QuaternionValues.size());
            EXPECT_EQ(set.IsHuman(), output.m_HumanPose != nullptr);
            set.Reset();
            EXPECT_EQ(0, allocator.Live()) << "after Reset";
            EXPECT_EQ(nullptr, set.output);
            ASSERT_TRUE(run(set, allocator, c.constant, c.hierarchy)) << "set up again after a reset";
        }
        EXPECT_EQ(0, allocator.Live()) << "after the set's end";
        for (int refuse = 1; refuse <= made; ++refuse)
        {
            CountingAllocator refusing;
            refusing.m_Refuse = refuse;
            {
                Animator::AvatarDataSet set(&refusing);
                EXPECT_FALSE(run(set, refusing, c.constant, c.hierarchy)) << refuse;
            }
            EXPECT_EQ(0, refusing.Live()) << refuse;
        }
    }
}
} // namespace VelkranAvatarRecordsTests
