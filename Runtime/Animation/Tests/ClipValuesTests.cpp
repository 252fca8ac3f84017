// A clip's values as the animator reads them: Euler curves, deltas, object curves and the records'
// and dense rows' writes.
#include "Runtime/Animation/Tests/AnimatorFrameTest.h"

namespace AnimatorTests
{
// An integer property's curve may hold any float: it is truncated, NaN reads 0 and values past the
// int range stop at its ends; the value counts as animated either way.
// Euler curves (degrees) become the rotation of their order, the product of the axis rotations
// in that order, as glm composes them.
TEST(ClipValues, EulerCurvesTurnByTheirRotationOrderAsGlmComposesTheAxisRotations)
{
    const float curves[] = {30.0f, -50.0f, 70.0f};
    const glm::quat x = glm::angleAxis(glm::radians(30.0f), glm::vec3(1, 0, 0));
    const glm::quat y = glm::angleAxis(glm::radians(-50.0f), glm::vec3(0, 1, 0));
    const glm::quat z = glm::angleAxis(glm::radians(70.0f), glm::vec3(0, 0, 1));
    const glm::quat expected[6] = {z * y * x, y * z * x, x * z * y, z * x * y, y * x * z, x * y * z};
    for (int order = 0; order < 6; ++order)
    {
        HandSet hand(1);
        HandSet::Fill(hand.Tables(0).m_EulerIndex, {0});
        HandSet::Fill(hand.Tables(0).m_QuaternionIndex, {-1});
        HandSet::Fill(hand.Tables(0).m_RotationOrder, {int16_t(order)});
        velkran::ValueArray values;
        values.m_QuaternionValues.resize(1);
        velkran::ValueArrayMask mask;
        mask.m_QuaternionValues.assign(1, 0);
        AnimationNodeState state;
        state.m_Values = &values;
        state.m_Mask = &mask;
        ValuesFromClip(*hand.set, 0, curves, 3, state);
        const Quaternionf& q = values.m_QuaternionValues[0];
        const glm::quat& g = expected[order];
        const float sign = q.x * g.x + q.y * g.y + q.z * g.z + q.w * g.w < 0.0f ? -1.0f : 1.0f;
        EXPECT_NEAR(sign * g.x, q.x, 1e-6f) << order;
        EXPECT_NEAR(sign * g.y, q.y, 1e-6f) << order;
        EXPECT_NEAR(sign * g.z, q.z, 1e-6f) << order;
        EXPECT_NEAR(sign * g.w, q.w, 1e-6f) << order;
        EXPECT_EQ(1, mask.m_QuaternionValues[0]) << order;
    }
}

// A clip's start, stop and reference values of the values its record feeds and the mask marks:
// the reference pose where the clip has one, else the start; Euler values as rotations; values not
// marked, or without a curve, keep theirs.
TEST(ClipValues, DeltasGiveTheStartStopAndReferenceValuesOfMarkedValuesWithACurve)
{
    va::MuscleClipBlob blob;
    va::ClipMuscleConstant& clip = *blob;
    for (int c = 0; c < 8; ++c)
        clip.m_ValueArrayDelta.PushBack(blob.Allocator(), {float(c), float(c) + 10.0f});
    HandSet hand(1);
    HandSet::Fill(hand.Tables(0).m_PositionIndex, {0, -1, 6}); // value 2 reaches past the curves
    HandSet::Fill(hand.Tables(0).m_QuaternionIndex, {-1});
    HandSet::Fill(hand.Tables(0).m_EulerIndex, {3});
    HandSet::Fill(hand.Tables(0).m_RotationOrder, {4});
    HandSet::Fill(hand.Tables(0).m_FloatIndex, {6, 7});
    const va::AnimationSet::Clip& record = hand.Record(0);
    velkran::ValueArrayMask mask;
    mask.m_PositionValues = {1, 1, 1};
    mask.m_QuaternionValues = {1};
    mask.m_FloatValues = {1, 0};
    velkran::ValueArray start, stop, reference;
    for (velkran::ValueArray* values : {&start, &stop, &reference})
    {
        values->m_PositionValues.assign(3, Vector3f(-1, -1, -1));
        values->m_QuaternionValues.assign(1, Quaternionf(0, 0, 0, 1));
        values->m_FloatValues.assign(2, -1.0f);
    }
    DeltasFromClip(clip, record, mask, start, stop, reference);
    EXPECT_EQ(Vector3f(0, 1, 2), start.m_PositionValues[0]);
    EXPECT_EQ(Vector3f(10, 11, 12), stop.m_PositionValues[0]);
    EXPECT_EQ(Vector3f(0, 1, 2), reference.m_PositionValues[0]) << "no reference pose: the start";
    EXPECT_EQ(Vector3f(-1, -1, -1), start.m_PositionValues[1]) << "no curve";
    EXPECT_EQ(Vector3f(-1, -1, -1), start.m_PositionValues[2]) << "curves past the clip's";
    const Quaternionf euler = TransformMath::EulerToQuaternionUnnormalized(Vector3f(13, 14, 15), math::kOrderZXY);
    EXPECT_EQ(euler.y, stop.m_QuaternionValues[0].y);
    EXPECT_EQ(6.0f, start.m_FloatValues[0]);
    EXPECT_EQ(-1.0f, start.m_FloatValues[1]) << "not marked";

    clip.m_ValueArrayReferencePose.Assign(blob.Allocator(), {20, 21, 22, 23, 24, 25, 26, 27});
    DeltasFromClip(clip, record, mask, start, stop, reference);
    EXPECT_EQ(Vector3f(20, 21, 22), reference.m_PositionValues[0]);
    EXPECT_EQ(26.0f, reference.m_FloatValues[0]);
}

// Object curves read the clip's object table at their truncated value: before, the index itself
// was written as the object.
TEST(ClipValues, AnObjectCurvePicksItsObjectFromTheClipsTableAndOutsideItNone)
{
    const float curves[] = {2.9f, 0.5f,  -2.9f,  std::nanf(""),
                            3.0f, 1e10f, -1e10f, std::numeric_limits<float>::infinity()};
    const int32_t expected[] = {1002, 1000, 0, 0, 0, 0, 0, 0};
    constexpr size_t kCount = std::size(curves);
    const std::vector<int> objects = {1000, 1001, 1002};
    HandSet hand(2);
    for (size_t clip = 0; clip < 2; ++clip)
    {
        std::vector<int16_t> table;
        for (size_t i = 0; i < kCount; ++i)
            table.push_back(int16_t(i));
        HandSet::Fill(hand.Tables(clip).m_IntIndex, table);
    }
    hand.Tables(0).m_IntTable = {objects.data(), uint32_t(objects.size())};
    const va::AnimationSet& set = *hand.set;
    for (int clip = 0; clip < 2; ++clip)
    {
        velkran::ValueArray values;
        values.m_IntValues.assign(kCount, 7);
        velkran::ValueArrayMask mask;
        mask.m_IntValues.assign(kCount, 0);
        AnimationNodeState state;
        state.m_Values = &values;
        state.m_Mask = &mask;
        ValuesFromClip(set, clip, curves, uint32_t(kCount), state);
        for (size_t i = 0; i < kCount; ++i)
        {
            EXPECT_EQ(clip == 0 ? expected[i] : 0, values.m_IntValues[i]) << clip << " " << curves[i];
            EXPECT_EQ(1, mask.m_IntValues[i]) << clip << " " << curves[i];
        }
    }
}

// The record's runs write what its per-value tables write: values bound in curve order, gaps,
// values out of order, and curves that the clip's output is too short to hold.
TEST(ClipValues, TheRecordsRunsWriteWhatItsTablesWrite)
{
    // Clip 0 of each set: the tables alone, and the tables with their runs.
    HandSet tableSet(1), runSet(1);
    for (const HandSet* hand : {&tableSet, &runSet})
    {
        va::ClipBindings& tables = hand->Tables(0);
        HandSet::Fill(tables.m_PositionIndex,
                      {0, 3, -1, 9, 6, 30});               // a run of two, a gap, two out of order, one past the end
        HandSet::Fill(tables.m_QuaternionIndex, {12, 16}); // one run
        HandSet::Fill(tables.m_ScaleIndex, {-1, 20});      // after a gap
        HandSet::Fill(tables.m_FloatIndex,
                      {23, 24, 25, 27, 26, 100, 28}); // runs broken by order and by a curve past the end
    }
    const va::AnimationSet::Clip& runs = runSet.Record(0);
    ASSERT_TRUE(va::BuildCurveRuns(runSet.Record(0), velkran::GetHeapAllocator()));
    ASSERT_TRUE(runs.m_HasCurveRuns);
    EXPECT_EQ(4u, runs.m_PositionRuns.size());
    EXPECT_EQ(1u, runs.m_QuaternionRuns.size());
    std::vector<float> curves(29);
    for (size_t i = 0; i < curves.size(); ++i)
        curves[i] = float(i) + 0.5f;
    for (const uint32_t curveCount : {29u, 27u, 14u, 0u})
    {
        velkran::ValueArray written[2];
        velkran::ValueArrayMask masks[2];
        for (int way = 0; way < 2; ++way)
        {
            written[way].m_PositionValues.assign(6, Vector3f(-1.0f, -1.0f, -1.0f));
            written[way].m_QuaternionValues.assign(2, Quaternionf(-1.0f, -1.0f, -1.0f, -1.0f));
            written[way].m_ScaleValues.assign(2, Vector3f(-1.0f, -1.0f, -1.0f));
            written[way].m_FloatValues.assign(7, -1.0f);
            masks[way].m_PositionValues.assign(6, 0);
            masks[way].m_QuaternionValues.assign(2, 0);
            masks[way].m_ScaleValues.assign(2, 0);
            masks[way].m_FloatValues.assign(7, 0);
            const va::AnimationSet& set = way == 0 ? *tableSet.set : *runSet.set;
            AnimationNodeState state;
            state.m_Values = &written[way];
            state.m_Mask = &masks[way];
            ValuesFromClip(set, 0, curves.data(), curveCount, state);
        }
        for (size_t v = 0; v < 6; ++v)
        {
            ExpectNear(written[0].m_PositionValues[v], written[1].m_PositionValues[v], "position");
            EXPECT_EQ(masks[0].m_PositionValues[v], masks[1].m_PositionValues[v]) << curveCount << " position " << v;
        }
        for (size_t v = 0; v < 2; ++v)
        {
            EXPECT_EQ(written[0].m_QuaternionValues[v].w, written[1].m_QuaternionValues[v].w) << curveCount;
            EXPECT_EQ(masks[0].m_QuaternionValues[v], masks[1].m_QuaternionValues[v]) << curveCount;
            ExpectNear(written[0].m_ScaleValues[v], written[1].m_ScaleValues[v], "scale");
            EXPECT_EQ(masks[0].m_ScaleValues[v], masks[1].m_ScaleValues[v]) << curveCount;
        }
        EXPECT_EQ(written[0].m_FloatValues, written[1].m_FloatValues) << curveCount;
        EXPECT_EQ(masks[0].m_FloatValues, masks[1].m_FloatValues) << curveCount;
        EXPECT_EQ(curveCount == 29u ? 1 : 0, masks[1].m_FloatValues[6]) << "curve 28 is there only in full";
    }
}

// Blending a dense clip's two frames straight into the values gives the bits that sampling the clip
// and writing its output give, through the same runs, at any time (ends, outside, not a number); a
// record with Euler or object curves, or a clip short of its rows, is left to the clip's output.
TEST(ClipValues, DenseRowsWriteTheBitsTheSampledClipWrites)
{
    HandSet hand(1);
    HandSet::Fill(hand.Tables(0).m_PositionIndex, {0, 3, -1, 9, 6, 30});
    HandSet::Fill(hand.Tables(0).m_QuaternionIndex, {12, 16});
    HandSet::Fill(hand.Tables(0).m_ScaleIndex, {-1, 20});
    HandSet::Fill(hand.Tables(0).m_FloatIndex, {23, 24, 25, 27, 26, 100, 28});
    ASSERT_TRUE(va::BuildCurveRuns(hand.Record(0), velkran::GetHeapAllocator()));
    va::DenseClip clip;
    clip.m_FrameCount = 3;
    clip.m_CurveCount = 29;
    clip.m_SampleRate = 2.0f;
    std::vector<float> samples;
    for (int i = 0; i < 3 * 29; ++i)
        samples.push_back(std::sin(float(i) * 0.7f) * 3.0f);
    velkran::memory::ChainedAllocator blob;
    ASSERT_TRUE(clip.m_SampleArray.Assign(blob, samples));
    const va::AnimationSet& set = *hand.set;
    const auto fresh = [](velkran::ValueArray& values, velkran::ValueArrayMask& mask)
    {
        values.m_PositionValues.assign(6, Vector3f(-1.0f, -1.0f, -1.0f));
        values.m_QuaternionValues.assign(2, Quaternionf(-1.0f, -1.0f, -1.0f, -1.0f));
        values.m_ScaleValues.assign(2, Vector3f(-1.0f, -1.0f, -1.0f));
        values.m_FloatValues.assign(7, -1.0f);
        mask.m_PositionValues.assign(6, 0);
        mask.m_QuaternionValues.assign(2, 0);
        mask.m_ScaleValues.assign(2, 0);
        mask.m_FloatValues.assign(7, 0);
    };
    const auto bits = [](const auto& a, const auto& b)
    { return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0; };
    for (const float time : {0.0f, 0.3f, 0.61f, 0.999f, 1.0f, 5.0f, -1.0f, std::nanf("")})
    {
        velkran::ValueArray sampled, direct;
        velkran::ValueArrayMask sampledMask, directMask;
        fresh(sampled, sampledMask);
        fresh(direct, directMask);
        std::vector<float> curves(29);
        va::SampleClip(clip, time, curves.data());
        AnimationNodeState state{&sampled, &sampledMask};
        ValuesFromClip(set, 0, curves.data(), 29, state);
        state = AnimationNodeState{&direct, &directMask};
        ASSERT_TRUE(ValuesFromDenseRows(set, 0, clip, time, state)) << time;
        EXPECT_TRUE(bits(sampled.m_PositionValues, direct.m_PositionValues)) << time;
        EXPECT_TRUE(bits(sampled.m_QuaternionValues, direct.m_QuaternionValues)) << time;
        EXPECT_TRUE(bits(sampled.m_ScaleValues, direct.m_ScaleValues)) << time;
        EXPECT_TRUE(bits(sampled.m_FloatValues, direct.m_FloatValues)) << time;
        EXPECT_EQ(sampledMask.m_PositionValues, directMask.m_PositionValues) << time;
        EXPECT_EQ(sampledMask.m_FloatValues, directMask.m_FloatValues) << time;
    }
    velkran::ValueArray values;
    velkran::ValueArrayMask mask;
    fresh(values, mask);
    AnimationNodeState state{&values, &mask};
    HandSet::Fill(hand.Tables(0).m_EulerIndex, {-1, 3});
    EXPECT_FALSE(ValuesFromDenseRows(set, 0, clip, 0.3f, state)) << "an Euler curve";
    HandSet::Fill(hand.Tables(0).m_EulerIndex, {});
    HandSet::Fill(hand.Tables(0).m_IntIndex, {5});
    EXPECT_FALSE(ValuesFromDenseRows(set, 0, clip, 0.3f, state)) << "an object curve";
    HandSet::Fill(hand.Tables(0).m_IntIndex, {});
    clip.m_SampleArray.m_Count = 2 * 29 + 5;
    EXPECT_FALSE(ValuesFromDenseRows(set, 0, clip, 0.9f, state)) << "samples short of the second row";
    EXPECT_FALSE(ValuesFromDenseRows(set, 1, clip, 0.1f, state)) << "no such clip";
    EXPECT_EQ(std::vector<uint8_t>(7, 0), mask.m_FloatValues) << "nothing written when refused";
}
} // namespace AnimatorTests
