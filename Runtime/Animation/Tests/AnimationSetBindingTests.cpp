// Laying clips out as one value set, against tables worked out by hand: shared values get one
// slot, a transform value constant and equal in every clip goes to the tail, euler and quaternion
// rotations of one path share a slot, muscle curves take none, and every clip's tables point at
// its own curves. Clips whose curves cannot be indexed are left out with one error.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBinding.h"
#include "Runtime/Animation/Tests/ClipOwnerTest.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
uint32_t Crc(const char* name)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(name), uInt(std::strlen(name))));
}

GenericBinding Binding(uint16_t classID, uint32_t path, uint32_t attribute, uint8_t customType = 0, uint8_t pptr = 0)
{
    GenericBinding b;
    b.classID = classID;
    b.path = path;
    b.attribute = attribute;
    b.customType = customType;
    b.isPPtrCurve = pptr;
    return b;
}

constexpr uint32_t kRoot = 0, kArm = 100, kHand = 200;

class AnimationSetBindingTest : public ClipOwnerTest
{
protected:
    // A clip whose muscle data has `animated` dense curves and the constant values given.
    AnimationClip* Clip(const char* name, std::vector<GenericBinding> bindings, uint32_t streamed, uint32_t dense,
                        std::vector<float> constants)
    {
        AnimationClip* clip = NewClip();
        clip->SetName(name);
        auto muscle = velkran::animation::MuscleClipBlob();
        muscle->m_StreamedCurveCount = streamed;
        muscle->m_DenseCurveCount = dense;
        muscle->m_ConstantCurveCount = uint32_t(constants.size());
        muscle->m_ConstantValues.Assign(muscle.Allocator(), constants);
        m_Muscles.push_back(muscle.get());
        AnimationClip::ClipBindingConstant constant;
        constant.genericBindings = std::move(bindings);
        clip->SetMuscleClip(std::move(muscle), 256, constant);
        return clip;
    }
    std::vector<velkran::animation::ClipMuscleConstant*> m_Muscles;
};

TEST_F(AnimationSetBindingTest, ThreeClipsAgainstTablesByHand)
{
    const uint32_t gravity = Crc("GravityWeight"), speed = Crc("Speed");
    // A: arm position and hand rotation (quaternion) animated, a gravity-weight curve, a muscle,
    // then the root's scale constant at (1, 1, 1).
    AnimationClip* a = Clip("A",
                            {Binding(4, kArm, kBindPosition), Binding(4, kHand, kBindRotation), Binding(95, 0, gravity),
                             Binding(95, 0, 20, kBindMuscle), Binding(4, kRoot, kBindScale)},
                            0, 9, {1, 1, 1});
    // B: the hand's rotation as euler angles (order 2), a parameter curve, the root's scale at the
    // same constant, the hand's position constant at (0, 2, 0).
    AnimationClip* b = Clip("B",
                            {Binding(4, kHand, kBindEulerRotation, kBindEulerOrderBase + 2), Binding(95, 0, speed),
                             Binding(4, kRoot, kBindScale), Binding(4, kHand, kBindPosition)},
                            0, 4, {1, 1, 1, 0, 2, 0});
    // C: a sprite reference, then the hand's position at another constant, (0, 3, 0); its muscle
    // table names curve 9, past its 4 curves.
    AnimationClip* c = Clip("C", {Binding(212, 0, 0x55, 0, 1), Binding(4, kHand, kBindPosition)}, 1, 0, {0, 3, 0});
    m_Muscles[2]->m_IndexArray[20] = 9;

    velkran::ValueArrayConstantHolder parameters;
    parameters.Assign({{speed, velkran::kFloatType, 0}, {777, velkran::kFloatType, 1}});
    TavloEngine::Animation::AnimationSetBindings* set =
        TavloEngine::Animation::CreateAnimationSetBindings({a, b, nullptr, c}, 1, parameters.get());
    ASSERT_NE(nullptr, set);

    // Transforms: animated positions by path, the shared rotation (kept as met first: quaternion),
    // then the constant scale.
    ASSERT_EQ(4u, set->transformBindings.size());
    const uint32_t expectedPaths[] = {kArm, kHand, kHand, kRoot};
    const uint32_t expectedAttributes[] = {kBindPosition, kBindPosition, kBindRotation, kBindScale};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expectedPaths[i], set->transformBindings[i].path) << i;
        EXPECT_EQ(expectedAttributes[i], set->transformBindings[i].attribute) << i;
    }
    EXPECT_EQ(3u, set->transformBindingNonConstantCount) << "the hand's position differs between clips";
    EXPECT_EQ((std::vector<float>{1, 1, 1}), set->constantValues);

    // Floats: the Animator's two curves by attribute; the muscle takes no slot. One reference.
    ASSERT_EQ(2u, set->genericBindings.size());
    const size_t gravitySlot = gravity < speed ? 0 : 1, speedSlot = 1 - gravitySlot;
    EXPECT_EQ(gravity, set->genericBindings[gravitySlot].attribute);
    EXPECT_EQ(speed, set->genericBindings[speedSlot].attribute);
    ASSERT_EQ(1u, set->genericPPtrBindings.size());
    EXPECT_EQ(0x55u, set->genericPPtrBindings[0].attribute);

    const velkran::animation::AnimationSet& s = set->animationSet;
    EXPECT_EQ(int32_t(gravitySlot), s.m_GravityWeightIndex);
    EXPECT_EQ((std::vector<int32_t>{int32_t(speedSlot), -1}), s.m_AdditionalIndexArray);
    EXPECT_EQ(4, s.m_IntegerField);
    const auto values = std::span<const velkran::ValueConstant>(s.m_DynamicFullValuesConstant->m_ValueArray);
    ASSERT_EQ(7u, values.size());
    const velkran::ValueConstant expectedValues[] = {
        {set->genericBindings[0].attribute, velkran::kFloatType, 0},
        {set->genericBindings[1].attribute, velkran::kFloatType, 1},
        {0x55, velkran::kInt32Type, 0},
        {kArm, velkran::kPositionType, 0},
        {kHand, velkran::kPositionType, 1},
        {kHand, velkran::kQuaternionType, 0},
        {kRoot, velkran::kScaleType, 0},
    };
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(expectedValues[i].m_ID, values[i].m_ID) << i;
        EXPECT_EQ(expectedValues[i].m_Type, values[i].m_Type) << i;
        EXPECT_EQ(expectedValues[i].m_Index, values[i].m_Index) << i;
    }

    using Table = std::vector<int16_t>;
    auto floats = [&](int16_t gravityCurve, int16_t speedCurve)
    {
        Table t(2);
        t[gravitySlot] = gravityCurve;
        t[speedSlot] = speedCurve;
        return t;
    };
    const struct
    {
        const char* name;
        Table position, quaternion, euler, order, scale, floatTable, intTable;
        uint32_t used;
    } expected[] = {
        {"A", {0, -1}, {3}, {-1}, {0}, {9}, floats(7, -1), {-1}, 9},
        {"B", {-1, 7}, {-1}, {0}, {2}, {4}, floats(-1, 3), {-1}, 10},
        {"C", {-1, 1}, {-1}, {-1}, {0}, {-1}, floats(-1, -1), {0}, 4},
    };
    const size_t records[] = {0, 1, 3};
    ASSERT_EQ(4u, s.m_ClipConstant.size());
    EXPECT_EQ(nullptr, s.m_ClipConstant[2].m_Clip);
    EXPECT_TRUE(s.m_ClipConstant[2].m_FloatIndex.empty()) << "a null entry keeps no tables";
    for (size_t i = 0; i < 3; ++i)
    {
        const velkran::animation::AnimationSetClip& r = s.m_ClipConstant[records[i]];
        EXPECT_EQ(m_Clips[i], r.m_Clip) << expected[i].name;
        EXPECT_EQ(expected[i].position, r.m_PositionIndex) << expected[i].name;
        EXPECT_EQ(expected[i].quaternion, r.m_QuaternionIndex) << expected[i].name;
        EXPECT_EQ(expected[i].euler, r.m_EulerIndex) << expected[i].name;
        EXPECT_EQ(expected[i].order, r.m_EulerOrder) << expected[i].name;
        EXPECT_EQ(expected[i].scale, r.m_ScaleIndex) << expected[i].name;
        EXPECT_EQ(expected[i].floatTable, r.m_FloatIndex) << expected[i].name;
        EXPECT_EQ(expected[i].intTable, r.m_IntIndex) << expected[i].name;
        EXPECT_EQ(expected[i].used, r.m_TotalUsedOptimizedCurveCount) << expected[i].name;
    }
    TavloEngine::Animation::DestroyAnimationSetBindings(set);
}

TEST_F(AnimationSetBindingTest, ClipsWhoseCurvesCannotBeIndexedAreLeftOutWithOneErrorNamingThem)
{
    // A clip of more than 32767 curves, or whose bindings cover more curves than it holds, got
    // tables whose 16-bit indices wrapped or pointed past its curves.
    const struct
    {
        const char* name;
        std::vector<GenericBinding> bindings;
        uint32_t dense;
        size_t constants;
    } cases[] = {
        {"Huge", {Binding(4, kArm, kBindPosition)}, 32768, 0},
        {"Short", {Binding(4, kArm, kBindPosition), Binding(23, 0, 7)}, 3, 0},
        {"ShortOfConstants", {Binding(4, kArm, kBindPosition)}, 1, 1},
    };
    for (const auto& c : cases)
    {
        AnimationClip* clip = Clip(c.name, c.bindings, 0, c.dense, std::vector<float>(c.constants, 1.0f));
        if (c.constants == 1)
            m_Muscles.back()->m_ConstantCurveCount = 2; // one value short of its constant curves
        LogCapture log;
        TavloEngine::Animation::AnimationSetBindings* set = TavloEngine::Animation::CreateAnimationSetBindings({clip});
        ASSERT_EQ(1u, log.Count()) << c.name;
        EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
        EXPECT_NE(std::string::npos, log.Lines()[0].text.find(std::string("'") + c.name + "'")) << log.Text();
        EXPECT_EQ(clip, set->animationSet.m_ClipConstant[0].m_Clip);
        EXPECT_TRUE(set->animationSet.m_ClipConstant[0].m_PositionIndex.empty()) << c.name;
        EXPECT_TRUE(set->transformBindings.empty()) << c.name;
        TavloEngine::Animation::DestroyAnimationSetBindings(set);
    }
}

TEST_F(AnimationSetBindingTest, ATransformBindingOutsideTheFourKindsTakesNoEntry)
{
    // Such a binding had a transform entry and a value entry that named no slot of its section.
    AnimationClip* clip = Clip("Odd", {Binding(4, kArm, 7), Binding(4, kHand, kBindScale)}, 0, 4, {});
    TavloEngine::Animation::AnimationSetBindings* set = TavloEngine::Animation::CreateAnimationSetBindings({clip});
    ASSERT_EQ(1u, set->transformBindings.size());
    EXPECT_EQ(kHand, set->transformBindings[0].path);
    ASSERT_EQ(1u, set->animationSet.m_DynamicFullValuesConstant->m_ValueArray.m_Count);
    EXPECT_EQ(uint32_t(velkran::kScaleType), set->animationSet.m_DynamicFullValuesConstant->m_ValueArray[0].m_Type);
    EXPECT_EQ((std::vector<int16_t>{1}), set->animationSet.m_ClipConstant[0].m_ScaleIndex) << "after the odd curve";
    TavloEngine::Animation::DestroyAnimationSetBindings(set);
}
} // namespace
