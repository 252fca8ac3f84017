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
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Tests/ClipOwnerTest.h"
#include "Runtime/Animation/Velkran/AnimationSet.h"
#include "Runtime/Animation/Velkran/ChainedAllocator.h"
#include "Runtime/Animation/Velkran/ControllerConstant.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/DestroyObject.h"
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

// The heap's blocks, counted while live; after `grants` more blocks (-1: never) each is refused.
class CountingAllocator final : public velkran::memory::Allocator
{
public:
    explicit CountingAllocator(int grants = -1) : m_Grants(grants) {}
    void* Allocate(size_t size, size_t alignment) override
    {
        if (m_Grants == 0)
        {
            ++m_Refused;
            return nullptr;
        }
        if (m_Grants > 0)
            --m_Grants;
        void* block = velkran::GetHeapAllocator().Allocate(size, alignment);
        m_Live += block != nullptr ? 1 : 0;
        m_Made += block != nullptr ? 1 : 0;
        return block;
    }
    void Deallocate(void* block) override
    {
        if (block == nullptr)
            return;
        --m_Live;
        velkran::GetHeapAllocator().Deallocate(block);
    }
    int m_Live = 0;
    int m_Made = 0;
    int m_Refused = 0;

private:
    int m_Grants;
};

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

    const velkran::animation::AnimationSet& s = *set->animationSet;
    EXPECT_EQ(int32_t(gravitySlot), s.m_GravityWeightIndex);
    EXPECT_EQ((std::vector<int32_t>{int32_t(speedSlot), -1}),
              std::vector<int32_t>(s.ParameterBindings().begin(), s.ParameterBindings().end()));
    EXPECT_EQ(4, s.m_ObjectReferenceStride);
    EXPECT_EQ(1u, s.m_LayerCount);
    EXPECT_EQ(nullptr, s.LayerMask(0)) << "the core leaves the masks to the controller variant";
    const auto values = std::span<const velkran::ValueConstant>(s.m_ValuesConstant->m_ValueArray);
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
    ASSERT_EQ(4u, s.m_ClipCount);
    EXPECT_EQ(nullptr, s.m_ClipArray[2].m_Clip);
    EXPECT_TRUE(s.m_ClipArray[2].m_Bindings.m_FloatIndex.empty()) << "a null entry keeps no tables";
    for (size_t i = 0; i < 3; ++i)
    {
        const velkran::animation::AnimationSet::Clip& r = s.m_ClipArray[records[i]];
        const velkran::animation::ClipBindings& t = r.m_Bindings;
        EXPECT_EQ(m_Clips[i], r.m_Clip) << expected[i].name;
        EXPECT_EQ(expected[i].position, t.m_PositionIndex.ToVector()) << expected[i].name;
        EXPECT_EQ(expected[i].quaternion, t.m_QuaternionIndex.ToVector()) << expected[i].name;
        EXPECT_EQ(expected[i].euler, t.m_EulerIndex.ToVector()) << expected[i].name;
        EXPECT_EQ(expected[i].order, t.m_RotationOrder.ToVector()) << expected[i].name;
        EXPECT_EQ(expected[i].scale, t.m_ScaleIndex.ToVector()) << expected[i].name;
        EXPECT_EQ(expected[i].floatTable, t.m_FloatIndex.ToVector()) << expected[i].name;
        EXPECT_EQ(expected[i].intTable, t.m_IntIndex.ToVector()) << expected[i].name;
        EXPECT_EQ(expected[i].used, r.m_UsedCurveCount) << expected[i].name;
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
        EXPECT_EQ(clip, set->animationSet->m_ClipArray[0].m_Clip);
        EXPECT_TRUE(set->animationSet->m_ClipArray[0].m_Bindings.m_PositionIndex.empty()) << c.name;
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
    ASSERT_EQ(1u, set->animationSet->m_ValuesConstant->m_ValueArray.m_Count);
    EXPECT_EQ(uint32_t(velkran::kScaleType), set->animationSet->m_ValuesConstant->m_ValueArray[0].m_Type);
    EXPECT_EQ((std::vector<int16_t>{1}), set->animationSet->m_ClipArray[0].m_Bindings.m_ScaleIndex.ToVector())
        << "after the odd curve";
    TavloEngine::Animation::DestroyAnimationSetBindings(set);
}
// A new set holds the counts given, an empty record per clip, -1 for every parameter, a null mask
// per layer and its indices at -1; destroying it gives back every block it took, and a refused block
// at any step leaves none behind.
TEST(AnimationSetRecord, ArraysFollowTheCountsAndEveryBlockGoesBackOnDestroyOrRefusal)
{
    const struct
    {
        uint32_t clips, layers, parameters;
        int blocks; // the set and each non-empty array
    } cases[] = {{0, 0, 0, 1}, {3, 0, 0, 2}, {0, 2, 0, 2}, {0, 0, 5, 2}, {3, 2, 5, 4}};
    for (const auto& c : cases)
    {
        CountingAllocator allocator;
        velkran::animation::AnimationSet* set =
            velkran::animation::CreateAnimationSet(c.clips, c.layers, c.parameters, allocator);
        ASSERT_NE(nullptr, set);
        EXPECT_EQ(c.blocks, allocator.m_Live) << c.clips << c.layers << c.parameters;
        EXPECT_EQ(c.clips, set->m_ClipCount);
        EXPECT_EQ(c.layers, set->m_LayerCount);
        EXPECT_EQ(c.parameters, set->m_ParameterCount);
        EXPECT_EQ(c.clips == 0, set->m_ClipArray == nullptr);
        EXPECT_EQ(c.layers == 0, set->m_LayerMaskArray == nullptr);
        EXPECT_EQ(c.parameters == 0, set->m_ParameterBindingArray == nullptr);
        for (const velkran::animation::AnimationSet::Clip& record : set->Clips())
        {
            EXPECT_EQ(nullptr, record.m_Clip);
            EXPECT_EQ(0u, record.m_UsedCurveCount);
            EXPECT_EQ(nullptr, record.m_Bindings.m_PositionIndex.data());
            EXPECT_EQ(nullptr, record.m_Bindings.m_IntTable.data());
        }
        for (int32_t binding : set->ParameterBindings())
            EXPECT_EQ(-1, binding);
        for (uint32_t layer = 0; layer < c.layers; ++layer)
            EXPECT_EQ(nullptr, set->m_LayerMaskArray[layer]);
        EXPECT_EQ(nullptr, set->m_ValuesConstant);
        EXPECT_EQ(-1, set->m_GravityWeightIndex);
        EXPECT_EQ(-1, set->m_ObjectReferenceStride);
        EXPECT_FALSE(set->m_HasMotion);
        velkran::animation::DestroyAnimationSet(set, allocator);
        EXPECT_EQ(0, allocator.m_Live);
        for (int grants = 0; grants < c.blocks; ++grants)
        {
            CountingAllocator refusing(grants);
            EXPECT_EQ(nullptr, velkran::animation::CreateAnimationSet(c.clips, c.layers, c.parameters, refusing));
            EXPECT_EQ(1, refusing.m_Refused) << grants;
            EXPECT_EQ(0, refusing.m_Live) << "block " << grants << " refused";
        }
    }
    velkran::animation::DestroyAnimationSet(nullptr, velkran::GetHeapAllocator());
}

// The set bindings live on the allocator they are given: every table, run, mask and the value
// constant go back with them, and an allocator that refuses any one block gets back all the others
// and no half-made bindings.
TEST_F(AnimationSetBindingTest, SetBindingsAreMadeAndFreedOnTheirAllocatorAndARefusalLeavesNothing)
{
    AnimationClip* a =
        Clip("A", {Binding(4, kArm, kBindPosition), Binding(4, kHand, kBindEulerRotation, 14)}, 0, 6, {});
    AnimationClip* b = Clip("B", {Binding(212, 0, 0x55, 0, 1), Binding(23, 0, 9)}, 0, 2, {});
    velkran::memory::ChainedAllocator blocks;
    velkran::animation::LayerConstant* layers[2] = {velkran::animation::CreateLayerConstant(0, 0, blocks),
                                                    velkran::animation::CreateLayerConstant(0, 1, blocks)};
    velkran::animation::ControllerConstant* controller =
        velkran::animation::CreateControllerConstant(2, layers, 0, nullptr, nullptr, nullptr, blocks);
    ASSERT_NE(nullptr, controller);

    CountingAllocator allocator;
    TavloEngine::Animation::AnimationSetBindings* set = TavloEngine::Animation::CreateAnimationSetBindings(
        controller, std::vector<AnimationClip*>{a, nullptr, b}, allocator);
    ASSERT_NE(nullptr, set);
    ASSERT_NE(nullptr, set->animationSet);
    EXPECT_EQ(2u, set->animationSet->m_LayerCount);
    EXPECT_NE(nullptr, set->animationSet->LayerMask(1));
    const int made = allocator.m_Made;
    EXPECT_GT(made, 10) << "the record, the set, its arrays, tables, runs, value constant and masks";
    TavloEngine::Animation::DestroyAnimationSetBindings(set, allocator);
    EXPECT_EQ(0, allocator.m_Live);
    EXPECT_EQ(made, allocator.m_Made) << "made once";
    for (int grants = 0; grants < made; ++grants)
    {
        CountingAllocator refusing(grants);
        EXPECT_EQ(nullptr, TavloEngine::Animation::CreateAnimationSetBindings(
                               controller, std::vector<AnimationClip*>{a, nullptr, b}, refusing))
            << grants;
        EXPECT_EQ(0, refusing.m_Live) << "block " << grants << " refused";
    }
    EXPECT_EQ(nullptr,
              TavloEngine::Animation::CreateAnimationSetBindings(nullptr, std::vector<AnimationClip*>{a}, allocator));
    TavloEngine::Animation::DestroyAnimationSetBindings(nullptr, allocator);
}

// References resolve to their clips; a null one, one naming no object and one naming an object of
// another class give empty records. Before, a reference to a controller was used as a clip.
TEST_F(AnimationSetBindingTest, ReferencesResolveToTheirClipsAndAnythingElseToAnEmptyRecord)
{
    AnimationClip* clip = Clip("Walk", {Binding(4, kArm, kBindPosition)}, 0, 3, {});
    auto* other = static_cast<AnimatorController*>(
        Object::Produce(TypeOf<AnimatorController>(), 0, kMemBaseObject, kCreateObjectDefault));
    velkran::memory::ChainedAllocator blocks;
    velkran::animation::LayerConstant* layer = velkran::animation::CreateLayerConstant(0, 0, blocks);
    velkran::animation::ControllerConstant* controller =
        velkran::animation::CreateControllerConstant(1, &layer, 0, nullptr, nullptr, nullptr, blocks);
    ASSERT_NE(nullptr, controller);
    const std::vector<PPtr<AnimationClip>> references = {PPtr<AnimationClip>(), PPtr<AnimationClip>(clip),
                                                         PPtr<AnimationClip>(other->GetInstanceID()),
                                                         PPtr<AnimationClip>(987654321)};
    TavloEngine::Animation::AnimationSetBindings* set =
        TavloEngine::Animation::CreateAnimationSetBindings(controller, references);
    ASSERT_NE(nullptr, set);
    const velkran::animation::AnimationSet& s = *set->animationSet;
    ASSERT_EQ(4u, s.m_ClipCount);
    EXPECT_EQ(nullptr, s.m_ClipArray[0].m_Clip);
    EXPECT_EQ(clip, s.m_ClipArray[1].m_Clip);
    EXPECT_EQ((std::vector<int16_t>{0}), s.m_ClipArray[1].m_Bindings.m_PositionIndex.ToVector());
    EXPECT_EQ(nullptr, s.m_ClipArray[2].m_Clip) << "a controller is no clip";
    EXPECT_EQ(nullptr, s.m_ClipArray[3].m_Clip) << "no such object";
    ASSERT_NE(nullptr, s.LayerMask(0));
    EXPECT_EQ(std::vector<uint8_t>{1}, std::vector<uint8_t>(s.LayerMask(0)->m_PositionValues.data(),
                                                            s.LayerMask(0)->m_PositionValues.data() + 1));
    TavloEngine::Animation::DestroyAnimationSetBindings(set);
    DestroySingleObject(other);
}

// Each controller layer gets a mask over the set's values: all of them without a skeleton mask (or
// with an empty one); with one, every float, and an object, position, rotation or scale value when
// the mask holds its identifier with a weight above 0, or the identifier is 0 (the root's path).
TEST_F(AnimationSetBindingTest, EachLayerMasksTheValuesItsSkeletonMaskHolds)
{
    const uint32_t speed = Crc("Speed");
    AnimationClip* clip =
        Clip("Masked",
             {Binding(4, kRoot, kBindPosition), Binding(4, kArm, kBindPosition), Binding(4, kHand, kBindPosition),
              Binding(4, kArm, kBindRotation), Binding(4, kHand, kBindScale), Binding(95, 0, speed),
              Binding(212, 0, kArm, 0, 1), Binding(212, 0, 0x55, 0, 1)},
             0, 20, {});
    velkran::memory::ChainedAllocator blocks;
    using velkran::skeleton::SkeletonMask;
    using velkran::skeleton::SkeletonMaskElement;
    const struct
    {
        const char* name;
        std::vector<SkeletonMaskElement> elements; // none: no mask at all
        bool empty;                                // a mask with no entries
    } layerCases[] = {
        {"no mask", {}, false},
        {"empty mask", {}, true},
        {"arm", {{kArm, 1.0f}, {kHand, 0.0f}}, false},
        {"hand", {{kHand, 0.25f}}, false},
    };
    std::vector<velkran::animation::LayerConstant*> layers;
    for (const auto& c : layerCases)
    {
        velkran::animation::LayerConstant* layer = velkran::animation::CreateLayerConstant(0, 0, blocks);
        ASSERT_NE(nullptr, layer);
        if (!c.elements.empty() || c.empty)
        {
            SkeletonMask* mask = velkran::memory::NewRecord<SkeletonMask>(blocks);
            ASSERT_NE(nullptr, mask);
            if (!c.elements.empty())
            {
                ASSERT_TRUE(mask->m_Data.Assign(blocks, c.elements));
            }
            layer->m_SkeletonMask.Set(mask);
        }
        layers.push_back(layer);
    }
    velkran::animation::ControllerConstant* controller = velkran::animation::CreateControllerConstant(
        uint32_t(layers.size()), layers.data(), 0, nullptr, nullptr, nullptr, blocks);
    ASSERT_NE(nullptr, controller);
    TavloEngine::Animation::AnimationSetBindings* set =
        TavloEngine::Animation::CreateAnimationSetBindings(controller, std::vector<AnimationClip*>{clip});
    ASSERT_NE(nullptr, set);
    const velkran::animation::AnimationSet& s = *set->animationSet;
    ASSERT_EQ(uint32_t(layers.size()), s.m_LayerCount);

    // Which values each layer writes, by identifier and type.
    const auto writes = [&](uint32_t layer, uint32_t id, uint32_t type)
    {
        const velkran::ValueArrayMask& mask = *s.LayerMask(layer);
        for (const velkran::ValueConstant& value :
             std::span<const velkran::ValueConstant>(s.m_ValuesConstant->m_ValueArray))
        {
            if (value.m_ID != id || value.m_Type != type)
                continue;
            switch (type)
            {
            case velkran::kFloatType:
                return mask.m_FloatValues[value.m_Index] != 0;
            case velkran::kInt32Type:
                return mask.m_IntValues[value.m_Index] != 0;
            case velkran::kPositionType:
                return mask.m_PositionValues[value.m_Index] != 0;
            case velkran::kQuaternionType:
                return mask.m_QuaternionValues[value.m_Index] != 0;
            default:
                return mask.m_ScaleValues[value.m_Index] != 0;
            }
        }
        ADD_FAILURE() << "no value " << id << " of type " << type;
        return false;
    };
    const struct
    {
        uint32_t id, type;
        bool written[4]; // by layer: no mask, empty mask, arm, hand
    } values[] = {
        {kRoot, velkran::kPositionType, {true, true, true, true}},
        {kArm, velkran::kPositionType, {true, true, true, false}},
        {kHand, velkran::kPositionType, {true, true, false, true}},
        {kArm, velkran::kQuaternionType, {true, true, true, false}},
        {kHand, velkran::kScaleType, {true, true, false, true}},
        {speed, velkran::kFloatType, {true, true, true, true}},
        {kArm, velkran::kInt32Type, {true, true, true, false}},
        {0x55, velkran::kInt32Type, {true, true, false, false}},
    };
    for (const auto& v : values)
    {
        for (uint32_t layer = 0; layer < 4; ++layer)
        {
            EXPECT_EQ(v.written[layer], writes(layer, v.id, v.type))
                << layerCases[layer].name << ": value " << v.id << " of type " << v.type;
        }
    }
    TavloEngine::Animation::DestroyAnimationSetBindings(set);
}
} // namespace
