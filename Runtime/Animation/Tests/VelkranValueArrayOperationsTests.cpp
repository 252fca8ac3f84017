// The value array's operations: records made and freed through an allocator, mask algebra, the
// four copies, the weighted blend of several inputs and the layer combination, the rotations
// against Eigen's quaternions.
#include <gtest/gtest.h>

#include <eigen3/Eigen/Geometry>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>
#include <vector>

#include "Runtime/Animation/Velkran/ValueArray.h"
#include "Tests/Support/CountingAllocator.h"

namespace
{
using namespace velkran;

// Two values of each kind with storage, and two bools: positions, rotations, scales, floats,
// integers and bools are sections of two.
const ValueType kLayout[] = {kPositionType, kQuaternionType, kScaleType, kFloatType, kInt32Type, kBoolType,
                             kPositionType, kQuaternionType, kScaleType, kFloatType, kInt32Type, kTriggerType};

// Eigen's constructor takes w first, although its coeffs() are laid out as x, y, z, w. The tests
// use both: this function goes through the constructor, the reference sums go through coeffs().
// Passing the members in their own order here would still compile and would quietly describe
// another rotation.
Eigen::Quaternionf ToEigen(const Quaternionf& q)
{
    return Eigen::Quaternionf(q.w, q.x, q.y, q.z);
}

// Compares component by component, so q and -q count as different although they turn a vector the
// same way. The side on which a blend ends up is therefore checked along with the rotation itself.
void ExpectQuaternionNear(const Eigen::Quaternionf& expected, const Quaternionf& actual)
{
    EXPECT_NEAR(expected.x(), actual.x, 1e-6f);
    EXPECT_NEAR(expected.y(), actual.y, 1e-6f);
    EXPECT_NEAR(expected.z(), actual.z, 1e-6f);
    EXPECT_NEAR(expected.w(), actual.w, 1e-6f);
}

// Makes a unit rotation about an axis of any non-zero length: the axis is normalised first, so a
// call such as Turn(-70, 1, 0.5f, 0) is fine. 40 degrees become 40 · π / 180, about 0.698 radians.
Quaternionf Turn(float degrees, float x, float y, float z)
{
    const Eigen::Quaternionf q(
        Eigen::AngleAxisf(degrees * float(M_PI) / 180.0f, Eigen::Vector3f(x, y, z).normalized()));
    // This quaternion takes x, y, z, w, so w moves from the front to the back compared with the
    // Eigen constructor.
    return Quaternionf(q.x(), q.y(), q.z(), q.w());
}

// Holds one layout from which the helpers make values, masks and weights, so their sections have
// matching sizes. gtest builds a new fixture for each test, so nothing written in one test reaches
// the next.
class ValueArrayOperations : public testing::Test
{
protected:
    ValueArrayOperations()
        : m_Constant(CreateValueArrayConstant(std::span<const ValueType>(kLayout), GetHeapAllocator()))
    {
    }
    ~ValueArrayOperations() override { DestroyValueArrayConstant(m_Constant, GetHeapAllocator()); }

    ValueArray Values() const { return CreateValueArray(*m_Constant); }
    // Any non-zero argument sets every flag, so Mask(1) admits all values and Mask(0) none.
    // Mask(0) is also the starting point for tests that then set single flags by hand.
    ValueArrayMask Mask(uint8_t value) const
    {
        ValueArrayMask mask = CreateValueArrayMask(*m_Constant);
        SetValueMask(mask, value != 0);
        return mask;
    }
    ValueArrayWeight Weights() const
    {
        ValueArrayWeight* made = CreateValueArrayWeight(*m_Constant, GetHeapAllocator());
        // The copy has to be taken before the original is destroyed, and it has to own its
        // sections, because callers read and write them long after the record from the allocator
        // is gone.
        ValueArrayWeight copy = *made;
        DestroyValueArrayWeight(made, GetHeapAllocator());
        return copy;
    }

    // Owned by the fixture: made in the constructor and given back to the same heap allocator in
    // the destructor. The copies through a map use it as both source and destination layout.
    ValueArrayConstant* m_Constant;
};
} // namespace

TEST_F(ValueArrayOperations, RecordsAreMadeWithTheLayoutsCountsAndFreedWithNothingLeftEvenWhenABlockIsRefused)
{
    // With 0 no request is refused, and that pass checks the contents. From 1 on, the refused
    // request moves along by one each time over three creations that share one allocator, so a
    // creation can fail at its start or partway through.
    for (int refuse = 0; refuse <= 19; ++refuse)
    {
        CountingAllocator allocator;
        allocator.m_Refuse = refuse;
        ValueArray* values = CreateValueArray(*m_Constant, allocator);
        ValueArrayMask* mask = CreateValueArrayMask(*m_Constant, allocator);
        ValueArrayWeight* weight = CreateValueArrayWeight(*m_Constant, allocator);
        if (refuse == 0)
        {
            // ASSERT leaves the test at once, so the lines below cannot read through a null
            // record.
            ASSERT_NE(nullptr, values);
            ASSERT_NE(nullptr, mask);
            ASSERT_NE(nullptr, weight);
            EXPECT_EQ(2u, values->m_PositionValues.size());
            EXPECT_EQ(2u, values->m_BoolValues.size());
            // Fresh values are neutral rather than all zero: a rotation starts as the identity and
            // a scale as one, while flags and weights start at 0.
            EXPECT_EQ(Quaternionf(0, 0, 0, 1), values->m_QuaternionValues[1]);
            EXPECT_EQ(Vector3f(1, 1, 1), values->m_ScaleValues[0]);
            EXPECT_EQ(2u, mask->m_IntValues.size());
            EXPECT_EQ(0, mask->m_FloatValues[1]);
            EXPECT_EQ(2u, weight->m_IntValues.size());
            EXPECT_EQ(0.0f, weight->m_FloatValues[1]);
        }
        // These run on each pass with whatever the creations returned, so they must accept null as
        // well as a complete record. For Live() to reach 0, a creation that fails partway must
        // itself give back the blocks it had already taken.
        DestroyValueArray(values, allocator);
        DestroyValueArrayMask(mask, allocator);
        DestroyValueArrayWeight(weight, allocator);
        EXPECT_EQ(0, allocator.Live()) << "refusing request " << refuse;
    }
    DestroyValueArray(nullptr, GetHeapAllocator());
    DestroyValueArrayMask(nullptr, GetHeapAllocator());
    DestroyValueArrayWeight(nullptr, GetHeapAllocator());
}

TEST_F(ValueArrayOperations, MaskAlgebraSetsCopiesCombinesAndInvertsEveryKind)
{
    // Sections that are not assigned below stay clear, and the checks use that: a has no integer
    // flag, so AND with b's {1, 0} gives {0, 0} while OR gives {1, 0}.
    ValueArrayMask a = Mask(0), b = Mask(0);
    a.m_PositionValues = {1, 0};
    a.m_QuaternionValues = {1, 1};
    a.m_FloatValues = {0, 1};
    b.m_PositionValues = {1, 1};
    b.m_QuaternionValues = {0, 1};
    b.m_IntValues = {1, 0};

    // The operations write into their first argument, so each one works on its own copy and a
    // stays as it was for the next.
    ValueArrayMask both = a;
    AndValueMask(both, b);
    EXPECT_EQ(both.m_PositionValues, std::vector<uint8_t>({1, 0}));
    EXPECT_EQ(both.m_QuaternionValues, std::vector<uint8_t>({0, 1}));
    EXPECT_EQ(both.m_FloatValues, std::vector<uint8_t>({0, 0}));
    EXPECT_EQ(both.m_IntValues, std::vector<uint8_t>({0, 0}));

    ValueArrayMask either = a;
    OrValueMask(either, b);
    EXPECT_EQ(either.m_PositionValues, std::vector<uint8_t>({1, 1}));
    EXPECT_EQ(either.m_FloatValues, std::vector<uint8_t>({0, 1}));
    EXPECT_EQ(either.m_IntValues, std::vector<uint8_t>({1, 0}));

    ValueArrayMask flipped = a;
    InvertValueMask(flipped);
    EXPECT_EQ(flipped.m_PositionValues, std::vector<uint8_t>({0, 1}));
    EXPECT_EQ(flipped.m_ScaleValues, std::vector<uint8_t>({1, 1}));

    // Starts with all flags set, so the scale flags {0, 0} checked below must have come from b: a
    // copy carries over clear flags too, not just set ones.
    ValueArrayMask copy = Mask(1);
    CopyValueMask(copy, b);
    EXPECT_EQ(copy.m_QuaternionValues, std::vector<uint8_t>({0, 1}));
    EXPECT_EQ(copy.m_ScaleValues, std::vector<uint8_t>({0, 0}));

    // The copy above left a mix, such as {0, 1} for the rotations, so clear and set flags alike
    // have to end as 1.
    SetValueMask(copy, true);
    for (const ValueSection<uint8_t>* section : {&copy.m_PositionValues, &copy.m_QuaternionValues, &copy.m_ScaleValues,
                                                 &copy.m_FloatValues, &copy.m_IntValues})
        EXPECT_EQ(*section, std::vector<uint8_t>({1, 1}));

    ValueArrayWeight weights = Weights();
    SetValueWeight(weights, 0.5f);
    EXPECT_EQ(weights.m_IntValues, std::vector<float>({0.5f, 0.5f}));
    EXPECT_EQ(weights.m_FloatValues, std::vector<float>({0.5f, 0.5f}));
}

TEST_F(ValueArrayOperations, CopiesTakeWhatTheirMaskOrMapSaysAndNeverTheBoolsUnderAMask)
{
    ValueArray source = Values();
    source.m_PositionValues = {Vector3f(1, 2, 3), Vector3f(4, 5, 6)};
    source.m_FloatValues = {7.0f, 8.0f};
    source.m_IntValues = {9, 10};
    source.m_BoolValues = {1, 1};

    ValueArray all = Values();
    ValueArrayCopy(source, all);
    EXPECT_EQ(all.m_PositionValues, source.m_PositionValues);
    EXPECT_EQ(all.m_BoolValues, source.m_BoolValues);

    // One position and one float are flagged, so the two copies split the source between them:
    // masked gets (4, 5, 6) and 7, inverse gets (1, 2, 3) and 8. The integer flags are all clear,
    // so the inverse copy takes both integers. Whatever a copy passes over keeps the fresh zero of
    // its destination.
    ValueArrayMask mask = Mask(0);
    mask.m_PositionValues = {0, 1};
    mask.m_FloatValues = {1, 0};
    ValueArray masked = Values(), inverse = Values();
    ValueArrayCopy(source, masked, mask);
    ValueArrayCopyInverseMask(source, inverse, mask);
    EXPECT_EQ(masked.m_PositionValues, std::vector<Vector3f>({Vector3f(0, 0, 0), Vector3f(4, 5, 6)}));
    EXPECT_EQ(masked.m_FloatValues, std::vector<float>({7.0f, 0.0f}));
    EXPECT_EQ(inverse.m_PositionValues, std::vector<Vector3f>({Vector3f(1, 2, 3), Vector3f(0, 0, 0)}));
    EXPECT_EQ(inverse.m_FloatValues, std::vector<float>({0.0f, 8.0f}));
    EXPECT_EQ(inverse.m_IntValues, std::vector<int32_t>({9, 10}));

    ValueArray everything = Values();
    ValueArrayCopy(source, everything, Mask(1));
    EXPECT_EQ(everything.m_IntValues, source.m_IntValues);
    EXPECT_EQ(everything.m_BoolValues, std::vector<uint8_t>({0, 0})); // bools are never copied under a mask

    // Through a map of destination entries: entry 0 (a position) from source entry 6 (the second
    // position); entry 3 (a float) from entry 4 (an int: another type, skipped); entry 5 (a bool)
    // from entry 11 (a trigger: another type); entry 9 (a float) from entry 3; entry 10 from past
    // the source's entries (skipped); the rest -1.
    std::vector<int32_t> map(std::size(kLayout), -1);
    // Both the index and the value count layout entries, not slots within a section. Entry 9 is
    // the second float and entry 3 the first, so the 7 lands in slot 1 and the floats become {0,
    // 7}. Slot 0 stays 0 because entry 4 is an integer.
    map[0] = 6;
    map[3] = 4;
    map[5] = 11;
    map[9] = 3;
    map[10] = 1000;
    ValueArray mapped = Values();
    ValueArrayCopy(*m_Constant, source, *m_Constant, mapped, map.data());
    EXPECT_EQ(mapped.m_PositionValues, std::vector<Vector3f>({Vector3f(4, 5, 6), Vector3f(0, 0, 0)}));
    EXPECT_EQ(mapped.m_FloatValues, std::vector<float>({0.0f, 7.0f}));
    EXPECT_EQ(mapped.m_IntValues, std::vector<int32_t>({0, 0}));
    EXPECT_EQ(mapped.m_BoolValues, std::vector<uint8_t>({0, 0}));

    // The reverse copy reads the map by source entry: source entry 6 goes to destination entry 0.
    ValueArray reversed = Values();
    std::vector<int32_t> byTarget(std::size(kLayout), -1);
    byTarget[6] = 0;
    byTarget[5] = 11; // a bool into a trigger: skipped
    byTarget[11] = 5; // a trigger into a bool: skipped
    // The layout has 12 entries, so 1000 is past the destination's end. The copy has to check the
    // bound before it uses the number as an index.
    byTarget[4] = 1000;
    ValueArrayReverseCopy(*m_Constant, source, *m_Constant, reversed, byTarget.data());
    EXPECT_EQ(reversed.m_PositionValues, std::vector<Vector3f>({Vector3f(4, 5, 6), Vector3f(0, 0, 0)}));
    EXPECT_EQ(reversed.m_BoolValues, std::vector<uint8_t>({0, 0}));
}

TEST_F(ValueArrayOperations, ABlendOfOneInputIsToppedUpFromTheDefaultsAndAnIntegerTakesTheInput)
{
    ValueArray defaults = Values();
    // The arithmetic is exact in binary, so plain equality works. At weight 0.25 the first
    // position is (2 + 3, 0 + 3, -1 + 3) = (5, 3, 2), each scale component is 1.5 + 1.5 = 3 and
    // the first float is 3 + 3 = 6.
    defaults.m_PositionValues = {Vector3f(4, 4, 4), Vector3f(8, 8, 8)};
    defaults.m_ScaleValues = {Vector3f(2, 2, 2), Vector3f(2, 2, 2)};
    defaults.m_FloatValues = {4.0f, 8.0f};
    defaults.m_IntValues = {5, 5};
    ValueArray input = Values();
    input.m_PositionValues = {Vector3f(8, 0, -4), Vector3f(0, 0, 0)};
    input.m_ScaleValues = {Vector3f(6, 6, 6), Vector3f(0, 0, 0)};
    input.m_FloatValues = {12.0f, 0.0f};
    input.m_IntValues = {3, 7};
    ValueArrayMask inputMask = Mask(1);
    inputMask.m_PositionValues[1] = inputMask.m_FloatValues[1] = 0;

    ValueArray output = Values();
    // A mark that neither the input nor the defaults hold. If the end step topped up a value that
    // no input wrote, this would become a share of the default (8, 8, 8).
    output.m_PositionValues[1] = Vector3f(-1, -1, -1);
    // Starts fully set, so the clear position flag checked at the end shows that the begin step
    // resets the mask.
    ValueArrayMask outputMask = Mask(1);
    ValueArrayWeight weights = Weights();
    // The three calls depend on this order. Begin clears the flags, each node call adds one
    // weighted input and flags what it wrote, and end uses flags and summed weights to fill up
    // from the defaults.
    ValueArrayBlendBegin(outputMask);
    ValueArrayBlendNode(output, weights, outputMask, input, inputMask, 0.25f);
    ValueArrayBlendEnd(output, outputMask, weights, &defaults);

    EXPECT_EQ(Vector3f(0.25f * 8 + 0.75f * 4, 0.75f * 4, 0.25f * -4 + 0.75f * 4), output.m_PositionValues[0]);
    EXPECT_EQ(Vector3f(0.25f * 6 + 0.75f * 2, 0.25f * 6 + 0.75f * 2, 0.25f * 6 + 0.75f * 2), output.m_ScaleValues[0]);
    EXPECT_EQ(0.25f * 12 + 0.75f * 4, output.m_FloatValues[0]);
    EXPECT_EQ(std::vector<int32_t>({3, 7}), output.m_IntValues.ToVector()); // 0.25 beats the first touch's -1
    // What no input wrote keeps its flag clear and its value.
    EXPECT_EQ(0, outputMask.m_PositionValues[1]);
    EXPECT_EQ(Vector3f(-1, -1, -1), output.m_PositionValues[1]);
    EXPECT_EQ(1, outputMask.m_FloatValues[0]);
}

TEST_F(ValueArrayOperations, IntegersKeepTheStrictlyHeaviestInputAndANaNWeightNeverWins)
{
    // Input n carries the integer n, so the expected value is the number of the winning input,
    // counted from 1. The best weight so far starts at -1 and is replaced only by a greater one:
    // for 0.2, 0.5, 0.3 it goes from -1 to 0.2 to 0.5 and stays there, so input 2 wins.
    struct Case
    {
        float first, second, third;
        int32_t expected;
    } cases[] = {
        {0.5f, 0.5f, 0.0f, 1},                                      // equal weights: the first keeps it
        {0.2f, 0.5f, 0.3f, 2},                                      // the heaviest
        {0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f, 1},   // a NaN never wins, 0 beats -1
        {std::numeric_limits<float>::quiet_NaN(), -0.5f, -2.0f, 2}, // -0.5 beats the first touch's -1
    };
    for (const Case& c : cases)
    {
        ValueArray output = Values();
        ValueArrayMask outputMask = Mask(0);
        ValueArrayWeight weights = Weights();
        ValueArrayBlendBegin(outputMask);
        int32_t which = 1;
        for (float w : {c.first, c.second, c.third})
        {
            ValueArray input = Values();
            input.m_IntValues = {which, which};
            ++which;
            ValueArrayBlendNode(output, weights, outputMask, input, Mask(1), w);
        }
        // Null defaults are allowed and mean that nothing is topped up.
        ValueArrayBlendEnd(output, outputMask, weights, nullptr);
        EXPECT_EQ(c.expected, output.m_IntValues[0]) << c.first << " " << c.second << " " << c.third;
    }
}

TEST_F(ValueArrayOperations, RotationsAreSummedOnOneSideAndNormalisedBesideEigen)
{
    const Quaternionf a = Turn(40, 0, 1, 0), b = Turn(-70, 1, 0.5f, 0), c = Turn(120, 0, 0, 1);
    struct Case
    {
        std::vector<Quaternionf> inputs;
        std::vector<float> weights;
        bool defaults;
    } cases[] = {
        {{a, -a}, {0.5f, 0.5f}, false}, // q and -q: 2w·q, normalised to q
        {{a, b}, {0.3f, 0.7f}, false},
        {{a, -b, c}, {0.2f, 0.3f, 0.1f}, true}, // below 1: topped up from the default
        {{b, c, -a}, {0.6f, 0.5f, 0.4f}, true}, // above 1: no top-up
        {{c}, {0.0f}, true},                    // weight 0: the default alone
    };
    const Quaternionf fallback = Turn(15, 1, 1, 1);
    for (const Case& k : cases)
    {
        ValueArray defaults = Values();
        defaults.m_QuaternionValues = {fallback, fallback};
        ValueArray output = Values();
        ValueArrayMask outputMask = Mask(0);
        ValueArrayWeight weights = Weights();
        ValueArrayBlendBegin(outputMask);
        // The reference is built up beside the blend, input by input. Each sign is decided against
        // the running sum and not against the first input, so the order of the inputs can matter.
        // At the first input the sum is zero, its dot is 0 and the sign stays plus.
        Eigen::Vector4f sum = Eigen::Vector4f::Zero();
        float total = 0.0f;
        for (size_t i = 0; i < k.inputs.size(); ++i)
        {
            ValueArray input = Values();
            input.m_QuaternionValues = {k.inputs[i], k.inputs[i]};
            ValueArrayBlendNode(output, weights, outputMask, input, Mask(1), k.weights[i]);
            const Eigen::Vector4f q = ToEigen(k.inputs[i]).coeffs();
            // For a and -a at 0.5 each, the sum is 0.5a and its dot with -a is negative, so -a is
            // flipped and the sum becomes a. Without the flip the two would cancel to zero and
            // leave nothing to normalise.
            sum += (sum.dot(q) < 0 ? -1.0f : 1.0f) * k.weights[i] * q;
            total += k.weights[i];
        }
        ValueArrayBlendEnd(output, outputMask, weights, k.defaults ? &defaults : nullptr);
        // The third case totals 0.6 and takes 0.4 of the fallback; the fourth totals 1.5 and takes
        // none. In the last case the sum is still zero, so the fallback goes in unflipped at
        // weight 1 and is the whole result.
        if (k.defaults && total < 1.0f)
        {
            const Eigen::Vector4f q = ToEigen(fallback).coeffs();
            sum += (sum.dot(q) < 0 ? -1.0f : 1.0f) * (1.0f - total) * q;
        }
        Eigen::Quaternionf expected;
        expected.coeffs() = sum.normalized();
        ExpectQuaternionNear(expected, output.m_QuaternionValues[0]);
    }
    // A rotation whose flag the caller set and no input reached is still normalised.
    ValueArray output = Values();
    // Length 3 is to be scaled down to 1. There is no begin call in this part, because it would
    // clear the flag set by hand below.
    output.m_QuaternionValues[1] = Quaternionf(0, 0, 0, 3);
    ValueArrayMask outputMask = Mask(0);
    outputMask.m_QuaternionValues[1] = 1;
    ValueArrayBlendEnd(output, outputMask, Weights(), nullptr);
    ExpectQuaternionNear(Eigen::Quaternionf::Identity(), output.m_QuaternionValues[1]);
}

TEST_F(ValueArrayOperations, ALayerOverridesOrAddsWhereItsMaskIsSetStartingFromTheDefaultsWherePending)
{
    ValueArray defaults = Values();
    defaults.m_PositionValues = {Vector3f(1, 1, 1), Vector3f(1, 1, 1)};
    defaults.m_FloatValues = {2.0f, 2.0f};
    defaults.m_IntValues = {1, 1};
    const Quaternionf rest = Turn(30, 0, 1, 0), pose = Turn(-100, 1, 0, 0);
    defaults.m_QuaternionValues = {rest, rest};
    ValueArray layer = Values();
    layer.m_PositionValues = {Vector3f(5, 5, 5), Vector3f(9, 9, 9)};
    layer.m_FloatValues = {6.0f, 6.0f};
    layer.m_IntValues = {4, 4};
    layer.m_QuaternionValues = {pose, pose};
    ValueArrayMask layerMask = Mask(1);
    layerMask.m_PositionValues[1] = 0;

    // The weights lie on both sides of two thresholds. From 1 on, an override replaces the value
    // outright, so 1.5 acts like 1. An integer is taken from the layer only above 0.5: exactly 0.5
    // gives the default's 1, and 0.5001 gives the layer's 4.
    struct Case
    {
        float weight;
        bool additive;
    } cases[] = {{0.25f, false},   {1.0f, false}, {1.5f, false}, {0.5f, false},
                 {0.5001f, false}, {0.25f, true}, {1.0f, true},  {0.5f, true}};
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.weight << (k.additive ? " additive" : " override"));
        ValueArray result = Values();
        // Stale values that must not leak in: with the pending flag set, the layer starts from the
        // default 1 and not from -7. At weight 0.25 an override gives 1 + 4 · 0.25 = 2 and an
        // additive layer 1 + 5 · 0.25 = 2.25.
        result.m_PositionValues = {Vector3f(-7, -7, -7), Vector3f(-7, -7, -7)};
        ValueArrayMask pending = Mask(1);
        ValueArrayAdd(defaults, layer, layerMask, k.weight, k.additive, result, pending);
        const float w = k.weight;
        if (k.additive)
        {
            // Floats are compared for exact equality here and below, so rewriting an expression in
            // an algebraically equal form may round differently and fail.
            EXPECT_EQ(Vector3f(1, 1, 1) + Vector3f(5, 5, 5) * w, result.m_PositionValues[0]);
            EXPECT_EQ(6.0f * w + 2.0f, result.m_FloatValues[0]);
            // An additive rotation is weakened by scaling x, y and z, keeping w, and normalising:
            // the smaller the weight, the closer it comes to no turn. It is multiplied on the
            // right of the rest pose, and since quaternion products do not commute, swapping the
            // two would give another rotation.
            const Eigen::Quaternionf turn = Eigen::Quaternionf(pose.w, pose.x * w, pose.y * w, pose.z * w).normalized();
            ExpectQuaternionNear(ToEigen(rest) * turn, result.m_QuaternionValues[0]);
        }
        else if (w < 1.0f)
        {
            EXPECT_EQ(Vector3f(1, 1, 1) + (Vector3f(5, 5, 5) - Vector3f(1, 1, 1)) * w, result.m_PositionValues[0]);
            EXPECT_EQ(6.0f * w + 2.0f * (1.0f - w), result.m_FloatValues[0]);
            // The layer's rotation is brought to the rest pose's side before the straight-line
            // mix, so that the mix goes the short way round. Points on that line lie inside the
            // unit sphere, hence the normalising at the end.
            Eigen::Vector4f aligned = ToEigen(pose).coeffs();
            if (aligned.dot(ToEigen(rest).coeffs()) < 0)
                aligned = -aligned;
            Eigen::Quaternionf expected;
            expected.coeffs() = (ToEigen(rest).coeffs() + (aligned - ToEigen(rest).coeffs()) * w).normalized();
            ExpectQuaternionNear(expected, result.m_QuaternionValues[0]);
        }
        else
        {
            EXPECT_EQ(Vector3f(5, 5, 5), result.m_PositionValues[0]);
            EXPECT_EQ(6.0f, result.m_FloatValues[0]);
            EXPECT_EQ(pose, result.m_QuaternionValues[0]); // the layer's rotation exactly
        }
        EXPECT_EQ(w > 0.5f ? 4 : 1, result.m_IntValues[0]);
        // The position the layer's mask leaves is untouched and still pending; what it wrote is not.
        EXPECT_EQ(Vector3f(-7, -7, -7), result.m_PositionValues[1]);
        EXPECT_EQ(std::vector<uint8_t>({0, 1}), pending.m_PositionValues.ToVector());
        EXPECT_EQ(std::vector<uint8_t>({0, 0}), pending.m_FloatValues.ToVector());
    }

    // A second layer starts from what the first wrote, not from the defaults.
    ValueArray result = Values();
    ValueArrayMask pending = Mask(1);
    ValueArrayAdd(defaults, layer, layerMask, 1.0f, false, result, pending);
    ValueArrayAdd(defaults, layer, layerMask, 0.5f, true, result, pending);
    // 6 · 0.5 + 6 = 9. Starting again from the defaults would give 3 + 2 = 5.
    EXPECT_EQ(6.0f * 0.5f + 6.0f, result.m_FloatValues[0]);
}

namespace
{
// Inputs drawn to reach every branch of the blend and the layer rules: ordinary values beside NaN
// (of both signs, one with a payload), both zeros, infinities and subnormals; rotations, each
// sometimes the negation of the one before (negative dots); masks of any byte (any non-zero byte
// is set); weights that repeat (equal integer weights), sum below, at and above 1, and include
// 0, -0, NaN and negatives. Sections of 37 values leave a remainder past every group of four.
class ValueDraw
{
public:
    // The + 1 keeps seed 0 from producing a state of 0, which a xorshift can never leave.
    explicit ValueDraw(uint64_t seed) : m_State(seed * 0x9E3779B97F4A7C15ull + 1) {}
    // One xorshift step, of which the upper 32 bits are returned. Each call moves the state on, so
    // adding, removing or reordering draws anywhere below changes the inputs that follow and with
    // them the pinned hashes.
    uint32_t Next()
    {
        m_State ^= m_State << 13;
        m_State ^= m_State >> 7;
        m_State ^= m_State << 17;
        return uint32_t(m_State >> 32);
    }
    // Keeps 24 bits, which a float holds exactly, so the largest result is 16777215 / 16777216 and
    // rounding cannot bring it up to 1.
    float Unit() { return float(Next() >> 8) / 16777216.0f; } // [0, 1)
    float Float()
    {
        static const uint32_t kSpecial[] = {0x7FC00000u, 0xFFC00000u, 0x7FC01234u, 0x00000000u, 0x80000000u,
                                            0x7F800000u, 0xFF800000u, 0x00000001u, 0x807FFFFFu, 0x3F800000u};
        // About one draw in eight is special and is taken bit for bit, so a NaN keeps its sign and
        // payload. The others lie in [-2, 2).
        if (Next() % 8 == 0)
            return std::bit_cast<float>(kSpecial[Next() % std::size(kSpecial)]);
        return Unit() * 4.0f - 2.0f;
    }
    Quaternionf Rotation()
    {
        // The draw comes before the test of m_HasLast, so it is used up even on the first call.
        // m_Last is left alone, so two negations in a row return the same rotation twice.
        if (Next() % 4 == 0 && m_HasLast)
            return -m_Last; // the previous one's other side
        // Components lie in [-0.5, 0.5) and are not normalised, so the rules also meet rotations
        // that are not of unit length. About one in sixteen is then replaced by zeros, which have
        // no direction at all.
        Quaternionf q(Unit() - 0.5f, Unit() - 0.5f, Unit() - 0.5f, Unit() - 0.5f);
        if (Next() % 10 == 0)
            q.y = Float();
        if (Next() % 16 == 0)
            q = Quaternionf(0.0f, -0.0f, 0.0f, -0.0f);
        m_Last = q;
        m_HasLast = true;
        return q;
    }
    uint8_t Flag()
    {
        static const uint8_t kFlags[] = {0, 1, 1, 0, 1, 2, 255};
        return kFlags[Next() % std::size(kFlags)];
    }
    float Weight()
    {
        static const float kWeights[] = {0.25f, 0.25f, 0.5f, 0.5001f, 1.0f, 1.5f, 0.0f, -0.0f, 0.125f, -0.3f, 0.75f};
        if (Next() % 20 == 0)
            return std::numeric_limits<float>::quiet_NaN();
        return kWeights[Next() % std::size(kWeights)];
    }

private:
    uint64_t m_State;
    Quaternionf m_Last;
    bool m_HasLast = false;
};

// Nine groups of four and one left over. Values, masks and weights share this count because they
// are matched up by index.
constexpr size_t kDrawnValues = 37;

// Fills every kind at one index before going on to the next, so the draws of the kinds are
// interleaved. Filling section by section would look the same but give each value other numbers.
ValueArray DrawValues(ValueDraw& draw)
{
    ValueArray values;
    for (size_t i = 0; i < kDrawnValues; ++i)
    {
        values.m_PositionValues.push_back(Vector3f(draw.Float(), draw.Float(), draw.Float()));
        values.m_QuaternionValues.push_back(draw.Rotation());
        values.m_ScaleValues.push_back(Vector3f(draw.Float(), draw.Float(), draw.Float()));
        values.m_FloatValues.push_back(draw.Float());
        // The remainder is taken while the number is still unsigned, giving 0 to 6, and then
        // shifted to the range -3 to 3.
        values.m_IntValues.push_back(int32_t(draw.Next() % 7) - 3);
        values.m_BoolValues.push_back(uint8_t(draw.Next() % 2));
    }
    return values;
}

ValueArrayMask DrawMask(ValueDraw& draw)
{
    ValueArrayMask mask;
    for (size_t i = 0; i < kDrawnValues; ++i)
    {
        mask.m_PositionValues.push_back(draw.Flag());
        mask.m_QuaternionValues.push_back(draw.Flag());
        mask.m_ScaleValues.push_back(draw.Flag());
        mask.m_FloatValues.push_back(draw.Flag());
        mask.m_IntValues.push_back(draw.Flag());
    }
    return mask;
}

// The begin step is given the mask and not the weights, so these leftovers are still there when
// the first input arrives. The blend has to start a value's sum afresh at its first touch rather
// than add to them.
ValueArrayWeight DrawWeight(ValueDraw& draw)
{
    ValueArrayWeight weight;
    for (size_t i = 0; i < kDrawnValues; ++i)
    {
        weight.m_PositionValues.push_back(draw.Float());
        weight.m_QuaternionValues.push_back(draw.Float());
        weight.m_ScaleValues.push_back(draw.Float());
        weight.m_IntValues.push_back(draw.Float());
        weight.m_FloatValues.push_back(draw.Float());
    }
    return weight;
}

// FNV-1a over the bits of every section given. Every NaN counts as one: which of two NaNs meeting
// in a sum comes out is the compiler's choice of operand order, not the rules'.
class BitsHash
{
public:
    explicit BitsHash(bool rawNaN = false) : m_RawNaN(rawNaN) {}
    template<class T>
    BitsHash& Add(const ValueSection<T>& section)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(section.data());
        const size_t size = section.size() * sizeof(T);
        for (size_t at = 0; at < size;)
        {
            // Types made of floats are read four bytes at a time so that each component can be
            // tested for NaN; the others go in byte by byte. Zeros are not folded: 0 and -0 differ
            // in their bits and so in the hash.
            if constexpr (std::is_same_v<T, float> || std::is_same_v<T, Vector3f> || std::is_same_v<T, Quaternionf>)
            {
                float value;
                std::memcpy(&value, bytes + at, sizeof(float));
                if (std::isnan(value) && !m_RawNaN)
                    value = std::numeric_limits<float>::quiet_NaN();
                uint8_t bits[sizeof(float)];
                std::memcpy(bits, &value, sizeof(float));
                for (uint8_t b : bits)
                    m_Hash = (m_Hash ^ b) * 0x100000001B3ull;
                at += sizeof(float);
            }
            else
                m_Hash = (m_Hash ^ bytes[at++]) * 0x100000001B3ull;
        }
        return *this;
    }
    // Each Add continues the same running hash, with no length or separator between sections.
    // Their order is therefore part of the value, and reordering the chain would break the pinned
    // numbers although no result had changed.
    BitsHash& Add(const ValueArray& values)
    {
        return Add(values.m_PositionValues)
            .Add(values.m_QuaternionValues)
            .Add(values.m_ScaleValues)
            .Add(values.m_FloatValues)
            .Add(values.m_IntValues)
            .Add(values.m_BoolValues);
    }
    BitsHash& Add(const ValueArrayMask& mask)
    {
        return Add(mask.m_PositionValues)
            .Add(mask.m_QuaternionValues)
            .Add(mask.m_ScaleValues)
            .Add(mask.m_FloatValues)
            .Add(mask.m_IntValues);
    }
    // Integers come before floats here, the other way round from the two overloads above, and the
    // pinned blend hashes depend on it.
    BitsHash& Add(const ValueArrayWeight& weight)
    {
        return Add(weight.m_PositionValues)
            .Add(weight.m_QuaternionValues)
            .Add(weight.m_ScaleValues)
            .Add(weight.m_IntValues)
            .Add(weight.m_FloatValues);
    }
    uint64_t Value() const { return m_Hash; }

private:
    bool m_RawNaN = false;
    uint64_t m_Hash = 0xCBF29CE484222325ull;
};
} // namespace

// The blend's and the layers' results, bit for bit, over drawn inputs: the same bits on every
// machine and whichever way the sections are walked. Each case draws its output (and weights and
// pending flags) as leftovers of an earlier frame, which the rules must keep where they say so.
TEST(ValueArrayBits, BlendsAndLayersGiveThePinnedBitsOverDrawnInputs)
{
    // The blend hash covers the output, its flags and the summed weights; the layers hash covers
    // the result and the pending flags after the same inputs are stacked as layers. Both belong to
    // the seed and input count of their row.
    const struct
    {
        uint64_t seed;
        int inputs;
        bool defaults;
        uint64_t blend, layers;
        // In the row with two inputs at 0.5, a value that both masks admit sums to 1 and takes
        // nothing from the defaults, while one that a single mask admits sums to 0.5 and takes the
        // other half from them.
        float weight = 0.0f; // every input's, when not 0: sums of exactly 1 get no top-up
    } cases[] = {
        {1, 1, true, 0x9c940738754acbf4ull, 0x97bbf4df995e58c8ull},
        {2, 2, true, 0x4793716b9acb9b52ull, 0x4c93ebe9baafd613ull},
        {3, 3, false, 0xad8b98751bf8928eull, 0xa016f367e5012dc8ull},
        {4, 8, true, 0x2f4f6dda8e443487ull, 0x2324dbac7e85bec6ull},
        {5, 5, false, 0x183f4b210301aa6cull, 0x80e2f08d74795a6full},
        {6, 2, true, 0xfc43ddf256d5f3f9ull, 0x311b2ab2f3a09177ull, 0.5f},
        {7, 1, true, 0x459f64cb46484151ull, 0x9228e9aa36da88f1ull, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.seed);
        ValueDraw draw(c.seed);
        std::vector<ValueArray> inputs;
        std::vector<ValueArrayMask> masks;
        std::vector<float> weights;
        std::vector<bool> additive;
        for (int k = 0; k < c.inputs; ++k)
        {
            inputs.push_back(DrawValues(draw));
            masks.push_back(DrawMask(draw));
            weights.push_back(draw.Weight());
            additive.push_back(draw.Next() % 2 == 0);
        }
        // Both adjustments change weights that are already drawn, so they do not shift the draws
        // that come after.
        if (c.inputs > 1)
            weights[1] = weights[0]; // equal weights: the first input keeps the integers
        if (c.weight != 0.0f)
            std::fill(weights.begin(), weights.end(), c.weight);
        // Drawn even for the rows that blend without defaults, because the layers further down use
        // them in every case.
        const ValueArray defaults = DrawValues(draw);
        ValueArray output = DrawValues(draw);
        ValueArrayMask outputMask = DrawMask(draw);
        ValueArrayWeight sums = DrawWeight(draw);
        ValueArrayBlendBegin(outputMask);
        for (int k = 0; k < c.inputs; ++k)
            ValueArrayBlendNode(output, sums, outputMask, inputs[size_t(k)], masks[size_t(k)], weights[size_t(k)]);
        ValueArrayBlendEnd(output, outputMask, sums, c.defaults ? &defaults : nullptr);
        // On a mismatch the message prints the hash in the form the table holds, followed by the
        // one that keeps raw NaN bits.
        EXPECT_EQ(c.blend, BitsHash().Add(output).Add(outputMask).Add(sums).Value())
            << std::hex << "blend: 0x" << BitsHash().Add(output).Add(outputMask).Add(sums).Value() << " raw 0x"
            << BitsHash(true).Add(output).Add(outputMask).Add(sums).Value();

        // Values flagged as pending start from the defaults, the others from these drawn
        // leftovers. The layers go on in input order, and as overriding and adding do not commute,
        // that order is part of the hash.
        ValueArray result = DrawValues(draw);
        ValueArrayMask pending = DrawMask(draw);
        for (int k = 0; k < c.inputs; ++k)
            ValueArrayAdd(defaults, inputs[size_t(k)], masks[size_t(k)], weights[size_t(k)], additive[size_t(k)],
                          result, pending);
        EXPECT_EQ(c.layers, BitsHash().Add(result).Add(pending).Value())
            << std::hex << "layers: 0x" << BitsHash().Add(result).Add(pending).Value() << " raw 0x"
            << BitsHash(true).Add(result).Add(pending).Value();
    }
}
