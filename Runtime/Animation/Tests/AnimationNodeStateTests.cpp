// Node states made through an allocator: the parts each kind of avatar calls for, every block
// given back (counted), a refused block undoing the others, and copies that take the human pose
// only for a human and only under the mask.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>

#include "Runtime/Animation/Playables/AnimationNodeState.h"
#include "Runtime/Animation/Playables/AnimationPlayable.h"
#include "Runtime/Animation/Velkran/HumanPose.h"
#include "Runtime/Core/Memory/VelkranAllocator.h"
#include "Tests/Support/CountingAllocator.h"

namespace AnimationNodeStateTests
{
namespace va = velkran::animation;

velkran::ValueArrayConstantHolder NodeLayout()
{
    return {{1, velkran::kPositionType, 0},
            {2, velkran::kQuaternionType, 0},
            {3, velkran::kFloatType, 0},
            {4, velkran::kFloatType, 1}};
}

TEST(AnimationNodeState, EachStateHasThePartsItsAvatarCallsForAndGivesThemAllBack)
{
    const velkran::ValueArrayConstantHolder layout = NodeLayout();
    struct Case
    {
        bool withMotion, isHuman, withoutBase;
        // state, values and their three sections (positions, rotations, floats), mask and its
        // three, then motion, pose, base
        int blocks;
    } const cases[] = {
        {false, false, false, 9}, {true, false, false, 10}, {false, true, false, 12}, {true, true, true, 11}};
    for (const Case& c : cases)
    {
        CountingAllocator allocator;
        AnimationNodeState* state =
            CreateAnimationNodeState(*layout, c.withMotion, c.isHuman, c.withoutBase, allocator);
        ASSERT_NE(nullptr, state);
        EXPECT_EQ(size_t(c.blocks), allocator.m_Live.size());
        EXPECT_EQ(2u, state->m_Values->m_FloatValues.size());
        EXPECT_EQ(2u, state->m_Mask->m_FloatValues.size());
        EXPECT_EQ(c.withMotion || c.isHuman, state->m_MotionOutput != nullptr);
        EXPECT_EQ(c.isHuman, state->m_HumanPose != nullptr);
        EXPECT_EQ(c.isHuman && !c.withoutBase, state->m_HumanPoseBase != nullptr);
        if (state->m_MotionOutput != nullptr)
        {
            EXPECT_EQ(0.0f, state->m_MotionOutput->m_DeltaTime);
            EXPECT_EQ(1.0f, state->m_MotionOutput->m_RootX.q.w);
        }
        DestroyAnimationNodeState(state, allocator);
        EXPECT_TRUE(allocator.m_Live.empty());

        // Each block refused in turn: no state, nothing left behind.
        for (int refuse = 1; refuse <= c.blocks; ++refuse)
        {
            CountingAllocator refusing;
            refusing.m_Refuse = refuse;
            EXPECT_EQ(nullptr, CreateAnimationNodeState(*layout, c.withMotion, c.isHuman, c.withoutBase, refusing))
                << "block " << refuse;
            EXPECT_TRUE(refusing.m_Live.empty()) << "block " << refuse;
        }
    }
    DestroyAnimationNodeState(nullptr, *std::make_unique<CountingAllocator>());
}

TEST(AnimationNodeState, ACopyTakesTheHumanPoseOnlyForAHumanAndOnlyUnderTheMask)
{
    const velkran::ValueArrayConstantHolder layout = NodeLayout();
    CountingAllocator allocator;
    AnimationNodeState* source = CreateAnimationNodeState(*layout, true, true, false, allocator);
    AnimationNodeState* withBase = CreateAnimationNodeState(*layout, true, true, false, allocator);
    AnimationNodeState* withoutBase = CreateAnimationNodeState(*layout, true, true, true, allocator);
    ASSERT_TRUE(source && withBase && withoutBase);
    source->m_Values->m_FloatValues = {2.0f, 3.0f};
    source->m_Mask->m_FloatValues = {1, 0};
    source->m_MotionOutput->m_Velocity = Vector3f(1.0f, 0.0f, 0.0f);
    source->m_MotionOutput->m_DeltaTime = 0.5f;
    for (velkran::human::HumanPose* pose : {source->m_HumanPose, source->m_HumanPoseBase})
    {
        pose->m_RootX.t = math::float3(4.0f, 0.0f, 0.0f);
        pose->m_DoFArray[0] = 0.25f; // muscle 0: mask bit 1
        pose->m_DoFArray[1] = 0.5f;  // muscle 1: mask bit 2
    }

    // Not human: values, mask and motion only.
    CopyAnimationNodeState(*source, *withBase, true, false, va::HumanPartMask::FullBody());
    EXPECT_EQ(3.0f, withBase->m_Values->m_FloatValues[1]);
    EXPECT_EQ(0, withBase->m_Mask->m_FloatValues[1]);
    EXPECT_EQ(1.0f, withBase->m_MotionOutput->m_Velocity.x);
    EXPECT_EQ(0.0f, withBase->m_MotionOutput->m_DeltaTime) << "a copy leaves the delta time";
    EXPECT_EQ(0.0f, withBase->m_HumanPose->m_RootX.t.x);
    EXPECT_EQ(0.0f, withBase->m_HumanPoseBase->m_DoFArray[0]);

    // Human, mask of the root and muscle 0: those parts of both poses, muscle 1 left.
    va::HumanPartMask mask;
    mask.m_Words[0] = (1u << 0) | (1u << 1);
    CopyAnimationNodeState(*source, *withBase, false, true, mask);
    for (const velkran::human::HumanPose* pose : {withBase->m_HumanPose, withBase->m_HumanPoseBase})
    {
        EXPECT_EQ(4.0f, pose->m_RootX.t.x);
        EXPECT_EQ(0.25f, pose->m_DoFArray[0]);
        EXPECT_EQ(0.0f, pose->m_DoFArray[1]);
    }

    // A destination without a base pose takes the pose alone.
    CopyAnimationNodeState(*source, *withoutBase, false, true, va::HumanPartMask::FullBody());
    EXPECT_EQ(0.5f, withoutBase->m_HumanPose->m_DoFArray[1]);
    EXPECT_EQ(nullptr, withoutBase->m_HumanPoseBase);

    for (AnimationNodeState* state : {source, withBase, withoutBase})
        DestroyAnimationNodeState(state, allocator);
    EXPECT_TRUE(allocator.m_Live.empty());
}
} // namespace AnimationNodeStateTests

namespace AnimationNodeStateTests
{
// An evaluation opens on a state with nothing written: no mask bit, no motion, and both human
// poses neutral (the base pose too, when the state has one).
TEST(AnimationNodeState, AnEvaluationBeginsWithNothingWrittenAndBothPosesNeutral)
{
    const velkran::ValueArrayConstantHolder layout = NodeLayout();
    CountingAllocator allocator;
    AnimationNodeState* state = CreateAnimationNodeState(*layout, true, true, false, allocator);
    ASSERT_NE(nullptr, state);
    ASSERT_NE(nullptr, state->m_HumanPoseBase);
    state->m_Mask->m_FloatValues[1] = 1;
    state->m_HumanPose->m_DoFArray[3] = 0.5f;
    state->m_HumanPoseBase->m_DoFArray[7] = 0.25f;
    state->m_HumanPoseBase->m_RootX.t = math::float3(1.0f, 2.0f, 3.0f);
    AnimationPlayableEvaluateBegin(*state);
    EXPECT_EQ(0, state->m_Mask->m_FloatValues[1]);
    EXPECT_EQ(0.0f, state->m_HumanPose->m_DoFArray[3]);
    EXPECT_EQ(0.0f, state->m_HumanPoseBase->m_DoFArray[7]);
    EXPECT_EQ(0.0f, state->m_HumanPoseBase->m_RootX.t.x);
    DestroyAnimationNodeState(state, allocator);
    EXPECT_TRUE(allocator.m_Live.empty());
}
} // namespace AnimationNodeStateTests
