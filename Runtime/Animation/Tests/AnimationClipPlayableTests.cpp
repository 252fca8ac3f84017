// A clip node's values for an additive layer (differences from the clip's reference pose, laid over
// the layers below by the layer mixer) and for a loop-blended looping clip (the loop pose that
// makes its stop meet its start), over a small layout.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEvents.h"
#include "Runtime/Animation/Director/Playable.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationOffsetPlayable.h"
#include "Runtime/Animation/Tests/ClipOwnerTest.h"
#include "Runtime/Animation/Velkran/AnimationSet.h"
#include "Runtime/Animation/Velkran/Clip.h"
#include "Runtime/Animation/Velkran/ClipMuscleConstant.h"
#include "Runtime/Animation/Velkran/HumanPose.h"
#include "Runtime/Animation/Velkran/MotionOutput.h"
#include "Tests/Support/CountingAllocator.h"

namespace va = velkran::animation;

namespace AnimationClipPlayableTests
{
// What a clip of dense curves holds: its frames (one row of curve values each, sampleRate rows a
// second), each curve's start and stop values, its reference pose (empty: none) and its loop.
struct DenseClip
{
    std::vector<std::vector<float>> frames;
    float sampleRate = 1.0f;
    std::vector<float> referencePose;
    bool loopBlend = false;
};

// Writes the floats it is given, nothing else: a base layer.
class FloatsNode : public AnimationPlayable
{
public:
    FloatsNode(float first, float second) : m_Floats{first, second} {}
    void ProcessAnimation(const AnimationPlayableEvaluationConstant&, AnimationNodeState& output) override
    {
        for (size_t i = 0; i < 2; ++i)
        {
            output.m_Values->m_FloatValues[i] = m_Floats[i];
            output.m_Mask->m_FloatValues[i] = 1;
        }
    }
    float m_Floats[2];
};

class AnimationClipPlayableTest : public ClipOwnerTest
{
protected:
    void SetUp() override
    {
        ClipOwnerTest::SetUp();
        velkran::ValueConstant position, first, second;
        position.m_Type = velkran::kPositionType;
        first.m_Type = velkran::kFloatType;
        second.m_Type = velkran::kFloatType;
        second.m_Index = 1;
        m_Constant.Assign({position, first, second});
        m_Defaults = velkran::CreateValueArray(*m_Constant);
        m_Defaults.m_PositionValues[0] = Vector3f(10.0f, 0.0f, 0.0f);
        m_Defaults.m_FloatValues = {100.0f, 200.0f};
        m_Evaluation.m_ValuesConstant = m_Constant.get();
        m_Evaluation.m_DefaultValues = &m_Defaults;
        m_Values = m_Defaults;
        m_Mask = velkran::CreateValueArrayMask(*m_Constant);
        m_Output.m_Values = &m_Values;
        m_Output.m_Mask = &m_Mask;
    }

    // A looping clip of one second over these curves, bound by the record's tables (position: the
    // first curve of three, or -1; the floats' curves, -1 for none).
    AnimationClip* AddClip(const DenseClip& description, int positionCurve, std::vector<int16_t> floatCurves,
                           bool curveRuns = false)
    {
        AnimationClip* clip = NewClip();
        va::ClipDraft curves;
        curves.m_DenseClip.m_FrameCount = int32_t(description.frames.size());
        curves.m_DenseClip.m_CurveCount = uint32_t(description.frames[0].size());
        curves.m_DenseClip.m_SampleRate = description.sampleRate;
        for (const std::vector<float>& frame : description.frames)
            curves.m_DenseClip.m_SampleArray.insert(curves.m_DenseClip.m_SampleArray.end(), frame.begin(), frame.end());
        auto muscle = va::MuscleClipBlob();
        EXPECT_TRUE(muscle.SetClip(curves));
        muscle->m_StopTime = 1.0f;
        muscle->m_LoopTime = true;
        muscle->m_LoopBlend = description.loopBlend;
        for (size_t c = 0; c < description.frames[0].size(); ++c)
            muscle->m_ValueArrayDelta.PushBack(muscle.Allocator(),
                                               {description.frames.front()[c], description.frames.back()[c]});
        if (!description.referencePose.empty())
        {
            EXPECT_TRUE(muscle->m_ValueArrayReferencePose.Assign(muscle.Allocator(), description.referencePose));
        }
        clip->SetMuscleClip(std::move(muscle), 4096, AnimationClip::ClipBindingConstant());
        // The set holds this clip alone, as clip 0.
        va::DestroyAnimationSet(m_Set, velkran::GetHeapAllocator());
        m_Set = va::CreateAnimationSet(1, 1, 0, velkran::GetHeapAllocator());
        EXPECT_NE(nullptr, m_Set);
        m_Set->m_ObjectReferenceStride = int32_t(sizeof(int32_t));
        m_Evaluation.m_AnimationSet = m_Set;
        va::AnimationSet::Clip& record = m_Set->m_ClipArray[0];
        record.m_Clip = clip;
        const int16_t position[] = {int16_t(positionCurve)};
        EXPECT_TRUE(va::AllocateSetTable(record.m_Bindings.m_PositionIndex, position, velkran::GetHeapAllocator()));
        EXPECT_TRUE(va::AllocateSetTable(record.m_Bindings.m_FloatIndex, floatCurves, velkran::GetHeapAllocator()));
        if (curveRuns)
        {
            EXPECT_TRUE(va::BuildCurveRuns(record, velkran::GetHeapAllocator()));
        }
        return clip;
    }

    void TearDown() override
    {
        va::DestroyAnimationSet(m_Set, velkran::GetHeapAllocator());
        m_Set = nullptr;
        ClipOwnerTest::TearDown();
    }

    void Evaluate(AnimationPlayable& root)
    {
        root.AnimationPlayableAllocateRecursive(m_Evaluation);
        AnimationPlayableEvaluateBegin(m_Output);
        root.ProcessAnimation(m_Evaluation, m_Output);
        AnimationPlayableEvaluateEnd(m_Evaluation, m_Output);
    }

    velkran::ValueArrayConstantHolder m_Constant;
    velkran::ValueArray m_Defaults;
    va::AnimationSet* m_Set = nullptr;
    AnimationPlayableEvaluationConstant m_Evaluation;
    velkran::ValueArray m_Values;
    velkran::ValueArrayMask m_Mask;
    AnimationNodeState m_Output;
};

// Fault: an additive layer added its clip's difference from the layout's defaults, not from the
// clip's reference pose. The base writes the floats (1, 5) and no position (its default (10, 0, 0));
// the additive clip at half weight holds the position (1, 2, 3) and the first float 7, its
// reference pose (0, 2, 0) and 3; without a stored reference pose its start is the reference, and
// a clip that holds still adds nothing.
TEST_F(AnimationClipPlayableTest, AnAdditiveLayerAddsItsClipsDifferenceFromTheClipsReferencePose)
{
    const struct
    {
        const char* name;
        std::vector<float> referencePose;
        bool curveRuns;
        Vector3f position;
        float first;
    } cases[] = {
        {"reference pose", {0.0f, 2.0f, 0.0f, 3.0f}, false, Vector3f(10.5f, 0.0f, 1.5f), 3.0f},
        {"reference pose, dense runs", {0.0f, 2.0f, 0.0f, 3.0f}, true, Vector3f(10.5f, 0.0f, 1.5f), 3.0f},
        {"no reference pose: the start", {}, false, Vector3f(10.0f, 0.0f, 0.0f), 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        DenseClip held;
        held.frames = {{1.0f, 2.0f, 3.0f, 7.0f}, {1.0f, 2.0f, 3.0f, 7.0f}};
        held.referencePose = c.referencePose;
        AnimationClip* clip = AddClip(held, 0, {3, -1}, c.curveRuns);
        FloatsNode base(1.0f, 5.0f);
        AnimationClipPlayable added(clip, 0);
        AnimationLayerMixerPlayable layers;
        ASSERT_TRUE(Playable::Connect(&base, &layers, 0, 0));
        ASSERT_TRUE(Playable::Connect(&added, &layers, 0, 1));
        layers.SetInputWeight(0, 1.0f);
        layers.SetInputWeight(1, 0.5f);
        layers.GetParameters(1)->m_Additive = true;
        Evaluate(layers);
        EXPECT_EQ(c.position, m_Values.m_PositionValues[0]);
        EXPECT_EQ(c.first, m_Values.m_FloatValues[0]);
        EXPECT_EQ(5.0f, m_Values.m_FloatValues[1]) << "the base's: the clip has no curve for it";

        // The same clip laid overriding stays absolute: half way from the base to it.
        layers.GetParameters(1)->m_Additive = false;
        Evaluate(layers);
        EXPECT_EQ(Vector3f(5.5f, 1.0f, 1.5f), m_Values.m_PositionValues[0]);
        EXPECT_EQ(4.0f, m_Values.m_FloatValues[0]);
    }
}

// Fault: a loop-blended clip's generic values jumped at the loop's seam from their stop values back
// to their start. The float goes 0, 2, 1 over the loop (keys at 0, 0.5 and 1): with the loop pose
// (minus the share of the loop times the stop-to-start step of 1) it reads 3t up to the middle and
// 3 - 3t after, so both sides of the seam are near 0. Without loop blend it jumps from 1 to 0.
TEST_F(AnimationClipPlayableTest, ALoopBlendedClipsValuesMeetAcrossTheLoopsSeam)
{
    const struct
    {
        float time;
        float blended, plain;
    } times[] = {
        {0.25f, 0.75f, 1.0f},     {0.75f, 0.75f, 1.5f}, {0.999f, 0.003f, 1.002f},
        {1.001f, 0.003f, 0.004f}, {2.5f, 1.5f, 2.0f},
    };
    for (const bool loopBlend : {true, false})
        for (const bool curveRuns : {false, true})
        {
            SCOPED_TRACE(::testing::Message()
                         << (loopBlend ? "loop blend" : "no loop blend") << (curveRuns ? ", dense runs" : ""));
                DenseClip loop;
            loop.frames = {{0.0f}, {2.0f}, {1.0f}};
            loop.sampleRate = 2.0f;
            loop.loopBlend = loopBlend;
            AnimationClip* clip = AddClip(loop, -1, {-1, 0}, curveRuns);
            AnimationClipPlayable node(clip, 0);
            for (const auto& t : times)
            {
                SCOPED_TRACE(t.time);
                node.SetTime(t.time);
                Evaluate(node);
                EXPECT_NEAR(loopBlend ? t.blended : t.plain, m_Values.m_FloatValues[1], 1e-4f);
                EXPECT_EQ(100.0f, m_Values.m_FloatValues[0]) << "no curve: the default";
                EXPECT_EQ(Vector3f(10.0f, 0.0f, 0.0f), m_Values.m_PositionValues[0]) << "no curve: the default";
            }
        }
}
} // namespace AnimationClipPlayableTests
