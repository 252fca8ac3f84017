// The mixing nodes a script's graph or a controller's is built of, evaluated over a small layout
// (one position, two floats) by nodes that write fixed values and a fixed move.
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

namespace
{
struct Layout
{
    velkran::ValueArrayConstantHolder constant;
    velkran::ValueArray defaults;
    AnimationPlayableEvaluationConstant evaluation;

    Layout()
    {
        velkran::ValueConstant position, first, second;
        position.m_Type = velkran::kPositionType;
        first.m_Type = velkran::kFloatType;
        second.m_Type = velkran::kFloatType;
        second.m_Index = 1;
        constant.Append(position);
        constant.Append(first);
        constant.Append(second);
        defaults = velkran::CreateValueArray(*constant);
        defaults.m_PositionValues[0] = Vector3f(10.0f, 0.0f, 0.0f);
        defaults.m_FloatValues = {100.0f, 200.0f};
        evaluation.m_ValuesConstant = constant.get();
        evaluation.m_DefaultValues = &defaults;
        evaluation.m_GenericRootMotion = true;
    }
};

// Writes the floats it is given (NaN: leaves that one unwritten) and moves by `move`.
class FixedNode : public AnimationPlayable
{
public:
    FixedNode(float first, float second, float move) : m_Floats{first, second}, m_Move(move) {}
    void ProcessAnimation(const AnimationPlayableEvaluationConstant&, AnimationNodeState& output) override
    {
        ++m_Evaluations;
        for (size_t i = 0; i < 2; ++i)
        {
            if (std::isnan(m_Floats[i]))
                continue;
            output.m_Values->m_FloatValues[i] = m_Floats[i];
            output.m_Mask->m_FloatValues[i] = 1;
        }
        if (output.m_MotionOutput != nullptr)
            output.m_MotionOutput->m_MotionX.t = Vector3f(m_Move, 0.0f, 0.0f);
    }
    float m_Floats[2];
    float m_Move;
    int m_Evaluations = 0;
};

struct Evaluation
{
    velkran::ValueArray values;
    velkran::ValueArrayMask mask;
    va::MotionOutput motion;
    AnimationNodeState state;

    explicit Evaluation(const Layout& layout)
        : values(layout.defaults), mask(velkran::CreateValueArrayMask(*layout.constant))
    {
        state.m_Values = &values;
        state.m_Mask = &mask;
        state.m_MotionOutput = &motion;
    }
    // As an Animator evaluates a graph: allocated for the layout, then a frame: begin, the root node, end.
    void Run(const Layout& layout, AnimationPlayable& root)
    {
        root.AnimationPlayableAllocateRecursive(layout.evaluation);
        Frame(layout, root);
    }
    void Frame(const Layout& layout, AnimationPlayable& root)
    {
        AnimationPlayableEvaluateBegin(state);
        root.ProcessAnimation(layout.evaluation, state);
        AnimationPlayableEvaluateEnd(layout.evaluation, state);
    }
};

// Connects two inputs to a node at these weights.
void ConnectTwo(AnimationPlayable& first, AnimationPlayable& second, AnimationPlayable& node, float firstWeight,
                float secondWeight)
{
    ASSERT_TRUE(Playable::Connect(&first, &node, 0, 0));
    ASSERT_TRUE(Playable::Connect(&second, &node, 0, 1));
    node.SetInputWeight(0, firstWeight);
    node.SetInputWeight(1, secondWeight);
}
} // namespace

TEST(AnimationMixerPlayable, BlendsItsWeightedInputsAndLeavesWhatTheWeightsLackToTheDefaults)
{
    struct Case
    {
        float first, second; // the two inputs' weights
        float value, move;   // the first float, the move along x
    };
    // The first input writes 1 and moves 1, the second 3 and 3; the default is 100.
    const Case cases[] = {
        {0.5f, 0.5f, 2.0f, 2.0f},  {1.0f, 0.0f, 1.0f, 1.0f},    {0.0f, 1.0f, 3.0f, 3.0f},
        {0.5f, 0.0f, 50.5f, 0.5f}, {0.25f, 0.25f, 51.0f, 1.0f}, {0.0f, 0.0f, 100.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        Layout layout;
        FixedNode a(1.0f, NAN, 1.0f), b(3.0f, NAN, 3.0f);
        AnimationMixerPlayable mixer;
        ConnectTwo(a, b, mixer, c.first, c.second);
        Evaluation out(layout);
        out.Run(layout, mixer);
        EXPECT_FLOAT_EQ(c.value, out.values.m_FloatValues[0]) << c.first << " " << c.second;
        EXPECT_FLOAT_EQ(200.0f, out.values.m_FloatValues[1]) << "written by neither";
        EXPECT_NEAR(c.move, out.motion.m_MotionX.t.x, 1e-6f) << c.first << " " << c.second;
    }
}

TEST(AnimationMixerPlayable, ASingleFullInputThatIsNoAnimationNodeWritesNothing)
{
    // A script node without inputs under the mixer: what the output held before must not stay.
    Layout layout;
    Playable script(kDirectorPlayerTypeGeneric);
    AnimationMixerPlayable mixer;
    ASSERT_TRUE(Playable::Connect(&script, &mixer, 0, 0));
    mixer.SetInputWeight(0, 1.0f);
    Evaluation out(layout);
    mixer.AnimationPlayableAllocateRecursive(layout.evaluation);
    out.values.m_FloatValues[0] = 7.0f;
    out.mask.m_FloatValues[0] = 1;
    out.motion.m_MotionX.t = Vector3f(4.0f, 0.0f, 0.0f);
    mixer.ProcessAnimation(layout.evaluation, out.state);
    EXPECT_EQ(0, out.mask.m_FloatValues[0]) << "nothing written";
    EXPECT_EQ(0.0f, out.motion.m_MotionX.t.x) << "no motion";
}

TEST(AnimationLayerMixerPlayable, LaysOverrideAndAdditiveLayersUnderTheirMasksAndOnlyOverridesMove)
{
    Layout layout;
    // Base: 1, 5, moves 1. Masked override (first float only) at 0.5: 3, 7, moves 3.
    // Additive at 0.5: a difference of 4 on the first float, moves 5. Weight 0: never run.
    FixedNode base(1.0f, 5.0f, 1.0f), masked(3.0f, 7.0f, 3.0f), additive(4.0f, NAN, 5.0f), silent(9.0f, 9.0f, 9.0f);
    AnimationLayerMixerPlayable layers;
    FixedNode* nodes[] = {&base, &masked, &additive, &silent};
    const float weights[] = {1.0f, 0.5f, 0.5f, 0.0f};
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(Playable::Connect(nodes[i], &layers, 0, i));
        layers.SetInputWeight(i, weights[i]);
    }
    EXPECT_EQ(nullptr, layers.GetParameters(4)) << "past the inputs";
    velkran::ValueArrayMask firstOnly = velkran::CreateValueArrayMask(*layout.constant);
    firstOnly.m_FloatValues[0] = 1;
    layers.GetParameters(1)->m_ValueMask = &firstOnly;
    layers.GetParameters(2)->m_Additive = true;

    Evaluation out(layout);
    out.Run(layout, layers);
    // 1 → 2 (halfway to 3) → + 0.5 x 4 = 4; the second float keeps the base's 5 (masked out).
    EXPECT_FLOAT_EQ(4.0f, out.values.m_FloatValues[0]);
    EXPECT_FLOAT_EQ(5.0f, out.values.m_FloatValues[1]);
    EXPECT_EQ(Vector3f(10.0f, 0.0f, 0.0f), out.values.m_PositionValues[0]) << "the default, written by none";
    EXPECT_NEAR(2.0f, out.motion.m_MotionX.t.x, 1e-6f) << "halfway to the override's move, none of the additive's";
    EXPECT_EQ(0, silent.m_Evaluations) << "a layer of weight 0 is not evaluated";

    // One layer: in place, whatever its weight, still under its mask.
    AnimationLayerMixerPlayable single;
    FixedNode only(3.0f, 7.0f, 3.0f);
    ASSERT_TRUE(Playable::Connect(&only, &single, 0, 0));
    single.SetInputWeight(0, 0.2f);
    single.GetParameters(0)->m_ValueMask = &firstOnly;
    Evaluation alone(layout);
    alone.Run(layout, single);
    EXPECT_FLOAT_EQ(3.0f, alone.values.m_FloatValues[0]);
    EXPECT_FLOAT_EQ(200.0f, alone.values.m_FloatValues[1]) << "masked out: the default";
    EXPECT_NEAR(3.0f, alone.motion.m_MotionX.t.x, 1e-6f);
}

// Fault: a layer mixer without inputs (a stored controller of no layers, as one refused when read
// is kept) took the first layer's kept values as every layer's base and read past its states.
TEST(AnimationLayerMixerPlayable, AMixerWithoutLayersLaysNothingAndLeavesTheDefaults)
{
    Layout layout;
    AnimationLayerMixerPlayable layers;
    Evaluation out(layout);
    out.Run(layout, layers);
    out.Frame(layout, layers);
    EXPECT_EQ(100.0f, out.values.m_FloatValues[0]);
    EXPECT_EQ(200.0f, out.values.m_FloatValues[1]);
    EXPECT_EQ(Vector3f(10.0f, 0.0f, 0.0f), out.values.m_PositionValues[0]);
}

// Fault: a layer at full weight was blended from what was there by 1, so its values came out
// rounded (100 + (0.1 - 100) is not 0.1) where it replaces them; below 1 it still blends.
TEST(AnimationLayerMixerPlayable, ALayerAtFullWeightGivesItsValuesExactly)
{
    const struct
    {
        float weight;
        float first;
    } cases[] = {{1.0f, 0.1f}, {1.5f, 0.1f}, {0.5f, 100.0f + (0.1f - 100.0f) * 0.5f}};
    for (const auto& c : cases)
    {
        Layout layout;
        FixedNode base(0.1f, 5.0f, 1.0f), second(NAN, 7.0f, 3.0f);
        AnimationLayerMixerPlayable layers;
        ConnectTwo(base, second, layers, c.weight, 0.5f);
        Evaluation out(layout);
        out.Run(layout, layers);
        EXPECT_EQ(c.first, out.values.m_FloatValues[0]) << c.weight;
        EXPECT_FLOAT_EQ(c.weight < 1.0f ? 200.0f + (5.0f - 200.0f) * 0.5f + (7.0f - 102.5f) * 0.5f : 6.0f,
                        out.values.m_FloatValues[1])
            << c.weight;
        EXPECT_NEAR(c.weight < 1.0f ? 0.5f * 0.5f + 1.5f : 2.0f, out.motion.m_MotionX.t.x, 1e-6f) << c.weight;
    }
    // A later layer at full weight over a first one that wrote 100.
    Layout layout;
    FixedNode base(100.0f, 5.0f, 1.0f), over(0.1f, NAN, 3.0f);
    AnimationLayerMixerPlayable layers;
    ConnectTwo(base, over, layers, 1.0f, 1.0f);
    Evaluation out(layout);
    out.Run(layout, layers);
    EXPECT_EQ(0.1f, out.values.m_FloatValues[0]);
    EXPECT_EQ(5.0f, out.values.m_FloatValues[1]);

    // A first layer kept from the root gives its values but none of its move.
    FixedNode still(1.0f, 5.0f, 1.0f), moving(NAN, 7.0f, 3.0f);
    AnimationLayerMixerPlayable rooted;
    ConnectTwo(still, moving, rooted, 1.0f, 0.5f);
    rooted.GetParameters(0)->m_RootMotion = false;
    Evaluation kept(layout);
    kept.Run(layout, rooted);
    EXPECT_EQ(1.0f, kept.values.m_FloatValues[0]);
    EXPECT_NEAR(1.5f, kept.motion.m_MotionX.t.x, 1e-6f) << "halfway from no move to the second layer's";
}

namespace
{
// Writes its first float and notes the first float of the base values it is handed (NaN: none).
class BaseReadingNode : public AnimationPlayable
{
public:
    void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, AnimationNodeState& output) override
    {
        m_Seen.push_back(constant.m_BaseValues != nullptr ? constant.m_BaseValues->m_FloatValues[0] : NAN);
        output.m_Values->m_FloatValues[0] = m_Value;
        output.m_Mask->m_FloatValues[0] = 1;
    }
    float m_Value = 0.0f;
    std::vector<float> m_Seen;
};

// One such node as a layer mixer's only layer, allocated for the layout.
struct SingleLayer
{
    Layout layout;
    BaseReadingNode only;
    AnimationLayerMixerPlayable single;
    Evaluation out{layout};

    bool Connected()
    {
        if (!Playable::Connect(&only, &single, 0, 0))
            return false;
        single.AnimationPlayableAllocateRecursive(layout.evaluation);
        return true;
    }
};
} // namespace

// Every layer's base is what the first layer kept: for itself its last frame's values (the defaults
// at first), for the layers after it this frame's; a single layer keeps its own evaluation likewise.
TEST(AnimationLayerMixerPlayable, TheFirstLayersKeptValuesAreEveryLayersBase)
{
    for (const float firstWeight : {1.0f, 0.5f})
    {
        Layout layout;
        BaseReadingNode first, second;
        AnimationLayerMixerPlayable layers;
        ConnectTwo(first, second, layers, firstWeight, 0.5f);
        Evaluation out(layout);
        layers.AnimationPlayableAllocateRecursive(layout.evaluation);
        for (const float value : {1.0f, 2.0f})
        {
            first.m_Value = value;
            out.Frame(layout, layers);
        }
        EXPECT_EQ((std::vector<float>{100.0f, 1.0f}), first.m_Seen) << firstWeight;
        EXPECT_EQ((std::vector<float>{1.0f, 2.0f}), second.m_Seen) << firstWeight;
    }
    SingleLayer one;
    ASSERT_TRUE(one.Connected());
    for (const float value : {1.0f, 2.0f, 3.0f})
    {
        one.only.m_Value = value;
        one.out.Frame(one.layout, one.single);
    }
    EXPECT_EQ((std::vector<float>{100.0f, 1.0f, 2.0f}), one.only.m_Seen);
}

// A layer whose keep flag is off is not copied: what reads the kept layer (the base values, the
// kept state) sees neither that frame nor a stale one passed off as it; with the flag on again the
// layer is kept from that frame on.
TEST(AnimationLayerMixerPlayable, ALayerWhoseKeepFlagIsOffIsNotKept)
{
    SingleLayer one;
    ASSERT_TRUE(one.Connected());
    AnimationLayerMixerPlayable::LayerParameters* record = one.single.GetParameters(0);
    ASSERT_NE(nullptr, record);
    const struct
    {
        bool keep;
        bool kept;
    } frames[] = {{true, true}, {false, false}, {false, false}, {true, true}, {true, true}};
    float value = 0.0f;
    for (const auto& frame : frames)
    {
        record->m_Keep = frame.keep;
        one.only.m_Value = ++value;
        one.out.Frame(one.layout, one.single);
        EXPECT_EQ(value, one.out.values.m_FloatValues[0]) << value;
        const AnimationLayerMixerPlayable::KeptLayer* kept = one.single.GetKeptLayer(0);
        ASSERT_EQ(frame.kept, kept != nullptr) << value;
        if (kept != nullptr)
        {
            EXPECT_EQ(value, kept->m_State->m_Values->m_FloatValues[0]) << value;
            EXPECT_EQ(200.0f, kept->m_State->m_Values->m_FloatValues[1]) << value;
        }
    }
    // Frames 2 and 3 were not kept: frames 3 and 4 still see frame 1's values.
    EXPECT_EQ((std::vector<float>{100.0f, 1.0f, 1.0f, 1.0f, 4.0f}), one.only.m_Seen);

    // The first of several layers laid in place: the same flag, the same answer.
    Layout two;
    BaseReadingNode first, second;
    AnimationLayerMixerPlayable layers;
    ConnectTwo(first, second, layers, 1.0f, 0.5f);
    Evaluation laid(two);
    layers.AnimationPlayableAllocateRecursive(two.evaluation);
    layers.GetParameters(0)->m_Keep = false;
    first.m_Value = 1.0f;
    laid.Frame(two, layers);
    EXPECT_EQ(nullptr, layers.GetKeptLayer(0));
    EXPECT_EQ((std::vector<float>{100.0f}), second.m_Seen);
    layers.GetParameters(0)->m_Keep = true;
    first.m_Value = 2.0f;
    laid.Frame(two, layers);
    ASSERT_NE(nullptr, layers.GetKeptLayer(0));
    EXPECT_EQ(2.0f, layers.GetKeptLayer(0)->m_State->m_Values->m_FloatValues[0]);
    EXPECT_EQ((std::vector<float>{100.0f, 2.0f}), second.m_Seen);
}

namespace
{
// A layout of count floats whose defaults are scale times their index.
struct FloatLayout
{
    velkran::ValueArrayConstantHolder constant;
    velkran::ValueArray defaults;
    AnimationPlayableEvaluationConstant evaluation;

    FloatLayout(size_t count, float scale)
    {
        for (size_t i = 0; i < count; ++i)
        {
            velkran::ValueConstant value;
            value.m_Type = velkran::kFloatType;
            value.m_Index = uint32_t(i);
            constant.Append(value);
        }
        defaults = velkran::CreateValueArray(*constant);
        for (size_t i = 0; i < count; ++i)
            defaults.m_FloatValues[i] = scale * float(i);
        evaluation.m_ValuesConstant = constant.get();
        evaluation.m_DefaultValues = &defaults;
    }
};

// Writes 1000 + i to the floats i its pattern names (bit i), nothing else.
class PatternNode : public AnimationPlayable
{
public:
    explicit PatternNode(uint32_t pattern) : m_Pattern(pattern) {}
    void ProcessAnimation(const AnimationPlayableEvaluationConstant&, AnimationNodeState& output) override
    {
        for (size_t i = 0; i < output.m_Values->m_FloatValues.size(); ++i)
        {
            if (((m_Pattern >> i) & 1u) == 0)
                continue;
            output.m_Values->m_FloatValues[i] = 1000.0f + float(i);
            output.m_Mask->m_FloatValues[i] = 1;
        }
    }
    uint32_t m_Pattern;
};
} // namespace

// The first layer, laid in place and kept, keeps what it wrote and the defaults elsewhere, whatever
// the output held there before the frame (last frame's values), over runs of eight and past them.
TEST(AnimationLayerMixerPlayable, TheKeptFirstLayerTakesTheDefaultsWhereItWroteNothing)
{
    constexpr size_t kFloats = 21;
    const FloatLayout layout(kFloats, 1.0f);
    const velkran::ValueArray& defaults = layout.defaults;
    const struct
    {
        const char* name;
        uint32_t written;
    } cases[] = {{"all written", 0x1fffffu},
                 {"the first not written", 0x1ffffeu},
                 {"one in a run, a run, the last", 0x0ff0f7u},
                 {"the last only not written", 0x0fffffu},
                 {"nothing written", 0u}};
    for (const auto& c : cases)
    {
        PatternNode first(c.written), second(0u);
        AnimationLayerMixerPlayable layers;
        ConnectTwo(first, second, layers, 1.0f, 0.5f);
        layers.AnimationPlayableAllocateRecursive(layout.evaluation);
        velkran::ValueArray values = defaults;
        velkran::ValueArrayMask mask = velkran::CreateValueArrayMask(*layout.constant);
        AnimationNodeState output;
        output.m_Values = &values;
        output.m_Mask = &mask;
        AnimationPlayableEvaluateBegin(output);
        for (size_t i = 0; i < kFloats; ++i)
            values.m_FloatValues[i] = -1.0f;
        layers.ProcessAnimation(layout.evaluation, output);
        const AnimationLayerMixerPlayable::KeptLayer* kept = layers.GetKeptLayer(0);
        ASSERT_NE(nullptr, kept) << c.name;
        for (size_t i = 0; i < kFloats; ++i)
        {
            const bool wrote = ((c.written >> i) & 1u) != 0;
            EXPECT_EQ(wrote ? 1000.0f + float(i) : float(i), kept->m_State->m_Values->m_FloatValues[i])
                << c.name << ", " << i;
        }
    }
}

// A pose node captures the values and human pose it is given, and gives both frame after frame
// while the source moves on; it carries no motion.
TEST(AnimationPosePlayable, AHeldPoseKeepsTheHumanPoseItCaptured)
{
    Layout layout;
    layout.evaluation.m_IsHuman = true;
    velkran::ValueArray sourceValues = layout.defaults;
    velkran::ValueArrayMask sourceMask = velkran::CreateValueArrayMask(*layout.constant);
    velkran::human::HumanPose sourcePose;
    sourceValues.m_FloatValues[0] = 1.0f;
    sourceMask.m_FloatValues[0] = 1;
    sourcePose.m_DoFArray[5] = 0.25f;
    sourcePose.m_RootX.t = math::float3(1.0f, 2.0f, 3.0f);
    AnimationPosePlayable pose;
    velkran::human::HumanPose human;
    Evaluation out(layout);
    out.state.m_HumanPose = &human;
    pose.AnimationPlayableAllocateRecursive(layout.evaluation);
    pose.RequestCapture();
    pose.Capture(sourceValues, sourceMask, &sourcePose);
    for (int frame = 0; frame < 2; ++frame)
    {
        out.Frame(layout, pose);
        EXPECT_EQ(1.0f, out.values.m_FloatValues[0]) << frame;
        EXPECT_EQ(0.25f, human.m_DoFArray[5]) << frame;
        EXPECT_EQ(2.0f, human.m_RootX.t.y) << frame;
        EXPECT_EQ(0.0f, out.motion.m_MotionX.t.x) << frame;
        // The source moves on; the held pose does not.
        sourceValues.m_FloatValues[0] = 9.0f;
        sourcePose.m_DoFArray[5] = 0.75f;
    }
    EXPECT_FALSE(pose.IsCaptureRequested());

    // Captured with a base pose, it writes that too where the output has one.
    velkran::human::HumanPose sourceBase, base;
    sourceBase.m_DoFArray[5] = 0.5f;
    out.state.m_HumanPoseBase = &base;
    pose.Capture(sourceValues, sourceMask, &sourcePose, &sourceBase);
    out.Frame(layout, pose);
    EXPECT_EQ(0.75f, human.m_DoFArray[5]);
    EXPECT_EQ(0.5f, base.m_DoFArray[5]);
}

TEST(AnimationOffsetPlayable, PlacesItsInputsMotionBehindItsOffset)
{
    Layout layout;
    FixedNode walk(1.0f, NAN, 2.0f);
    AnimationOffsetPlayable offset;
    ASSERT_TRUE(Playable::Connect(&walk, &offset, 0, 0));
    offset.SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    Evaluation moved(layout);
    moved.Run(layout, offset);
    EXPECT_NEAR(3.0f, moved.motion.m_MotionX.t.x, 1e-6f) << "one unit further along x";
    EXPECT_FLOAT_EQ(1.0f, moved.values.m_FloatValues[0]) << "values pass";

    // A quarter turn about y, stored at twice unit length: the walk along x goes along -z.
    offset.SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    const float half = std::sqrt(0.5f);
    offset.SetRotation(Quaternionf(0.0f, 2.0f * half, 0.0f, 2.0f * half));
    Evaluation turned(layout);
    turned.Run(layout, offset);
    EXPECT_NEAR(0.0f, turned.motion.m_MotionX.t.x, 1e-5f);
    EXPECT_NEAR(-2.0f, turned.motion.m_MotionX.t.z, 1e-5f);
    EXPECT_NEAR(half, turned.motion.m_MotionX.q.y, 1e-6f);

    const Quaternionf cases[] = {Quaternionf(0.0f, 0.0f, 0.0f, 2.0f), Quaternionf(0.0f, 0.0f, 0.0f, 0.0f)};
    for (const Quaternionf& stored : cases)
    {
        offset.SetRotation(stored);
        const Quaternionf read = offset.GetRotation();
        EXPECT_EQ(0.0f, read.x);
        EXPECT_EQ(0.0f, read.y);
        EXPECT_EQ(0.0f, read.z);
        EXPECT_EQ(1.0f, read.w) << stored.w;
    }
}

// A node of another kind between a mixer and its inputs is skipped along its input 0 only; a chain
// of such nodes that ends without an animation node gives the port nothing.
TEST(AnimationPlayable, NodesOfAnotherKindAreTransparentAlongTheirFirstInputOnly)
{
    struct Case
    {
        const char* what;
        int depth;      // script nodes between the mixer and the animation nodes
        bool connected; // the last script node has the animation nodes as inputs 0 and 1
        float value;    // the first float after the evaluation
    };
    const Case cases[] = {
        {"direct", 0, true, 1.0f},
        {"one script node", 1, true, 1.0f},
        {"two script nodes", 2, true, 1.0f},
        {"a chain that ends empty", 2, false, 100.0f},
    };
    for (const Case& c : cases)
    {
        Layout layout;
        FixedNode first(1.0f, NAN, 0.0f), second(3.0f, NAN, 0.0f);
        AnimationMixerPlayable mixer;
        std::vector<std::unique_ptr<Playable>> chain;
        for (int i = 0; i < c.depth; ++i)
            chain.push_back(std::make_unique<Playable>(kDirectorPlayerTypeGeneric));
        Playable* below = chain.empty() ? static_cast<Playable*>(&mixer) : chain.back().get();
        for (size_t i = 0; i < chain.size(); ++i)
            ASSERT_TRUE(
                Playable::Connect(chain[i].get(), i == 0 ? static_cast<Playable*>(&mixer) : chain[i - 1].get(), 0, 0));
        if (c.connected)
        {
            ASSERT_TRUE(Playable::Connect(&first, below, 0, 0));
            ASSERT_TRUE(Playable::Connect(&second, below, 0, 1));
        }
        mixer.SetInputWeight(0, 1.0f);
        if (below == &mixer)
            mixer.SetInputWeight(1, 0.0f);
        Evaluation out(layout);
        out.Run(layout, mixer);
        EXPECT_FLOAT_EQ(c.value, out.values.m_FloatValues[0]) << c.what;
        EXPECT_EQ(0, second.m_Evaluations) << c.what << ": input 1 below a script node is never evaluated";
        EXPECT_EQ(c.connected ? &first : nullptr, mixer.GetNextCompatibleDescendant(0)) << c.what;
        std::vector<AnimationClip*> clips;
        mixer.GetAnimationClips(clips);
        EXPECT_TRUE(clips.empty());
    }
}

// Connections made by Connect and Disconnect mark the node they change; the rewiring forms leave
// both ends unmarked, also when they fail; a mark deep in the graph is seen from the root, and
// pre-processing clears every mark below.
TEST(AnimationPlayable, ConnectionsMarkTheTopologyAndTheNodesOwnRewiringDoesNot)
{
    AnimationMixerPlayable root, middle;
    FixedNode leaf(1.0f, 2.0f, 0.0f), other(1.0f, 2.0f, 0.0f);
    Playable script(kDirectorPlayerTypeGeneric);
    EXPECT_FALSE(root.ComputeNeedsBindingRebuilded());
    EXPECT_TRUE(AnimationPlayable::ConnectNoTopologyChange(&script, &root, 0, 0));
    ASSERT_TRUE(Playable::Connect(&middle, &script, 0, 0)); // a script node keeps no marks
    EXPECT_FALSE(root.ComputeNeedsBindingRebuilded()) << "rewiring marks nothing";
    ASSERT_TRUE(Playable::Connect(&leaf, &middle, 0, 0));
    EXPECT_TRUE(middle.ComputeNeedsBindingRebuilded());
    EXPECT_TRUE(root.ComputeNeedsBindingRebuilded()) << "seen through the script node";
    root.PreProcessAnimation();
    EXPECT_FALSE(middle.ComputeNeedsBindingRebuilded()) << "cleared below the root";
    EXPECT_FALSE(AnimationPlayable::ConnectNoTopologyChange(&other, &middle, 0, -2)) << "no such input port";
    EXPECT_FALSE(root.ComputeNeedsBindingRebuilded()) << "a failed rewiring marks nothing either";
    AnimationPlayable::DisconnectNoTopologyChange(&middle, 0);
    EXPECT_FALSE(root.ComputeNeedsBindingRebuilded());
    ASSERT_TRUE(Playable::Connect(&leaf, &middle, 0, 0));
    root.PreProcessAnimation();
    Playable::Disconnect(&middle, 0);
    EXPECT_TRUE(root.ComputeNeedsBindingRebuilded()) << "a script's disconnection marks";
}

TEST(AnimationLayerMixerPlayable, AValueMaskKeepsExactlyTheValuesBothItAndTheLayerMarked)
{
    // Rows of every length round the mask's eight-byte steps, with marks of any non-zero byte.
    const uint8_t marks[] = {1, 2, 0x80, 0xff, 0x7f, 0x01, 0x40, 0xfe};
    for (size_t count : {1u, 7u, 8u, 9u, 16u, 23u})
    {
        const FloatLayout layout(count, -1.0f);
        const velkran::ValueArrayConstantHolder& constant = layout.constant;
        const velkran::ValueArray& defaults = layout.defaults;
        const AnimationPlayableEvaluationConstant& evaluation = layout.evaluation;

        // The layer writes all but every third value, marking with bytes other than 1.
        class RowNode : public AnimationPlayable
        {
        public:
            const uint8_t* m_Marks = nullptr;
            void ProcessAnimation(const AnimationPlayableEvaluationConstant&, AnimationNodeState& output) override
            {
                for (size_t i = 0; i < output.m_Values->m_FloatValues.size(); ++i)
                {
                    if (i % 3 == 0)
                        continue;
                    output.m_Values->m_FloatValues[i] = float(i) + 0.5f;
                    output.m_Mask->m_FloatValues[i] = m_Marks[i % 8];
                }
            }
        } node;
        node.m_Marks = marks;
        velkran::ValueArrayMask allowed = velkran::CreateValueArrayMask(*constant);
        for (size_t i = 0; i < count; ++i)
            allowed.m_FloatValues[i] = i % 2 == 0 ? marks[(i + 3) % 8] : 0;

        AnimationLayerMixerPlayable single;
        ASSERT_TRUE(Playable::Connect(&node, &single, 0, 0));
        single.GetParameters(0)->m_ValueMask = &allowed;
        velkran::ValueArray values = defaults;
        velkran::ValueArrayMask mask = velkran::CreateValueArrayMask(*constant);
        AnimationNodeState state;
        state.m_Values = &values;
        state.m_Mask = &mask;
        single.AnimationPlayableAllocateRecursive(evaluation);
        AnimationPlayableEvaluateBegin(state);
        single.ProcessAnimation(evaluation, state);
        const std::vector<uint8_t> written = mask.m_FloatValues.ToVector();
        AnimationPlayableEvaluateEnd(evaluation, state);
        for (size_t i = 0; i < count; ++i)
        {
            const bool kept = i % 3 != 0 && i % 2 == 0;
            EXPECT_EQ(kept ? 1 : 0, written[i]) << count << " values, at " << i;
            EXPECT_EQ(kept ? float(i) + 0.5f : -float(i), values.m_FloatValues[i]) << count << " values, at " << i;
        }
    }
}

TEST(AnimationLayerMixerPlayable, OnlyLayersThatCountReportEventsAndABodyMaskKeepsAHumansRootStill)
{
    // Reports one event at the weight it is handed, whatever that weight (as a clip just entered).
    class ReportingNode : public FixedNode
    {
    public:
        ReportingNode(float move) : FixedNode(1.0f, 1.0f, move) {}
        void PrepareAnimationEvents(float weight, std::vector<AnimationClipEventInfo>& infos) override
        {
            AnimationClipEventInfo info;
            info.clipInfo.m_Weight = weight;
            info.time = m_Move;
            infos.push_back(info);
        }
    };
    ReportingNode base(1.0f), upper(2.0f), silent(3.0f);
    AnimationLayerMixerPlayable layers;
    ReportingNode* nodes[] = {&base, &upper, &silent};
    const float weights[] = {1.0f, 0.5f, 0.0f};
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(Playable::Connect(nodes[i], &layers, 0, i));
        layers.SetInputWeight(i, weights[i]);
    }
    std::vector<AnimationClipEventInfo> infos;
    layers.PrepareAnimationEvents(0.5f, infos);
    ASSERT_EQ(2u, infos.size()) << "the layer of weight 0 reports nothing";
    EXPECT_EQ(1.0f, infos[0].time);
    EXPECT_FLOAT_EQ(0.5f, infos[0].clipInfo.m_Weight);
    EXPECT_EQ(2.0f, infos[1].time);
    EXPECT_FLOAT_EQ(0.25f, infos[1].clipInfo.m_Weight);

    // A human without a generic root: the upper layer (weight 1) moves the root only when its body
    // mask holds the root.
    va::HumanPartMask noRoot = va::HumanPartMask::FullBody();
    noRoot.m_Words[0] &= ~1u;
    layers.SetInputWeight(1, 1.0f);
    struct Case
    {
        const va::HumanPartMask* mask;
        float move;
    };
    const Case cases[] = {{nullptr, 2.0f}, {&noRoot, 1.0f}};
    for (const Case& c : cases)
    {
        Layout layout;
        layout.evaluation.m_GenericRootMotion = false;
        layout.evaluation.m_IsHuman = true;
        layers.GetParameters(1)->m_HumanMask = c.mask;
        Evaluation out(layout);
        out.Run(layout, layers);
        EXPECT_NEAR(c.move, out.motion.m_MotionX.t.x, 1e-6f) << (c.mask != nullptr ? "no root" : "whole body");
    }
}

TEST(AnimationLayerMixerPlayable, LaysHumanPosesUnderBodyMasksAndNoFingersOfAHandTheHumanLacks)
{
    // Writes muscle 0 and the left hand's first finger muscle as `value`.
    class PoseNode : public FixedNode
    {
    public:
        explicit PoseNode(float value) : FixedNode(NAN, NAN, 0.0f), m_Value(value) {}
        void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, AnimationNodeState& output) override
        {
            FixedNode::ProcessAnimation(constant, output);
            if (output.m_HumanPose == nullptr)
                return;
            output.m_HumanPose->m_DoFArray[0] = m_Value;
            output.m_HumanPose->m_LeftHandPose.m_DoFArray[0] = m_Value;
        }
        float m_Value;
    };
    struct Case
    {
        bool hasLeftHand, additive, leftHandInMask;
        float muscle, finger;
    };
    // Base 1 at weight 1, the upper layer 3 at weight 0.5.
    const Case cases[] = {
        {true, false, true, 2.0f, 2.0f}, {false, false, true, 2.0f, 1.0f}, {true, false, false, 2.0f, 1.0f},
        {true, true, true, 2.5f, 2.5f},  {false, true, true, 2.5f, 1.0f},
    };
    for (const Case& c : cases)
    {
        Layout layout;
        layout.evaluation.m_IsHuman = true;
        layout.evaluation.m_HasLeftHand = c.hasLeftHand;
        PoseNode base(1.0f), upper(3.0f);
        AnimationLayerMixerPlayable layers;
        ConnectTwo(base, upper, layers, 1.0f, 0.5f);
        va::HumanPartMask mask = va::HumanPartMask::FullBody();
        if (!c.leftHandInMask)
            mask.m_Words[1] &= ~(1u << (57 - 32));
        layers.GetParameters(1)->m_HumanMask = &mask;
        layers.GetParameters(1)->m_Additive = c.additive;
        velkran::human::HumanPose pose;
        Evaluation out(layout);
        out.state.m_HumanPose = &pose;
        out.Run(layout, layers);
        const char* what = c.additive ? "additive" : "override";
        EXPECT_FLOAT_EQ(c.muscle, pose.m_DoFArray[0]) << what << " hand " << c.hasLeftHand;
        // Without the hand the base's fingers cannot be laid either: they stay neutral.
        EXPECT_FLOAT_EQ(c.hasLeftHand ? c.finger : 0.0f, pose.m_LeftHandPose.m_DoFArray[0])
            << what << " hand " << c.hasLeftHand << " in mask " << c.leftHandInMask;
    }

    // One layer in place: what its body mask leaves out is neutral.
    Layout layout;
    layout.evaluation.m_IsHuman = true;
    PoseNode only(3.0f);
    AnimationLayerMixerPlayable single;
    ASSERT_TRUE(Playable::Connect(&only, &single, 0, 0));
    const va::HumanPartMask rootOnly{{1u, 0u, 0u}};
    single.GetParameters(0)->m_HumanMask = &rootOnly;
    velkran::human::HumanPose pose;
    Evaluation out(layout);
    out.state.m_HumanPose = &pose;
    out.Run(layout, single);
    EXPECT_EQ(0.0f, pose.m_DoFArray[0]);
}

TEST(AnimationMixerPlayable, BlendsHumanPosesByWeightTowardsTheNeutralPose)
{
    class PoseNode : public FixedNode
    {
    public:
        explicit PoseNode(float value) : FixedNode(NAN, NAN, 0.0f), m_Value(value) {}
        void ProcessAnimation(const AnimationPlayableEvaluationConstant&, AnimationNodeState& output) override
        {
            if (output.m_HumanPose != nullptr)
                output.m_HumanPose->m_DoFArray[0] = m_Value;
        }
        float m_Value;
    };
    struct Case
    {
        float first, second, muscle;
    };
    // Inputs write 2 and 6: weights short of 1 leave the rest at the neutral 0.
    const Case cases[] = {{1.0f, 0.0f, 2.0f}, {0.5f, 0.5f, 4.0f}, {0.25f, 0.25f, 2.0f}, {0.5f, 0.0f, 1.0f}};
    for (const Case& c : cases)
    {
        Layout layout;
        layout.evaluation.m_IsHuman = true;
        PoseNode a(2.0f), b(6.0f);
        AnimationMixerPlayable mixer;
        ConnectTwo(a, b, mixer, c.first, c.second);
        velkran::human::HumanPose pose;
        Evaluation out(layout);
        out.state.m_HumanPose = &pose;
        out.Run(layout, mixer);
        EXPECT_FLOAT_EQ(c.muscle, pose.m_DoFArray[0]) << c.first << " " << c.second;
    }

    // A human's root is blended without a generic root too.
    Layout layout;
    layout.evaluation.m_IsHuman = true;
    layout.evaluation.m_GenericRootMotion = false;
    FixedNode a(1.0f, NAN, 1.0f), b(3.0f, NAN, 3.0f);
    AnimationMixerPlayable mixer;
    ConnectTwo(a, b, mixer, 0.5f, 0.5f);
    Evaluation out(layout);
    out.Run(layout, mixer);
    EXPECT_NEAR(2.0f, out.motion.m_MotionX.t.x, 1e-6f);
}

namespace
{
// Writes muscle 0 of its human pose as `value` and, as a clip does, the same pose as the base pose.
class HumanClipNode : public FixedNode
{
public:
    explicit HumanClipNode(float value) : FixedNode(NAN, NAN, 0.0f), m_Value(value) {}
    void ProcessAnimation(const AnimationPlayableEvaluationConstant&, AnimationNodeState& output) override
    {
        if (output.m_HumanPose == nullptr)
            return;
        output.m_HumanPose->m_DoFArray[0] = m_Value;
        if (output.m_HumanPoseBase != nullptr)
            *output.m_HumanPoseBase = *output.m_HumanPose;
    }
    float m_Value;
};

// A human evaluation whose output has a base pose, as a layered controller's Animator gives it.
struct HumanEvaluation : Evaluation
{
    velkran::human::HumanPose pose, base;
    explicit HumanEvaluation(const Layout& layout) : Evaluation(layout)
    {
        state.m_HumanPose = &pose;
        state.m_HumanPoseBase = &base;
    }
};
} // namespace

// The base pose goes through the mixing nodes beside the pose: a mixer blends the inputs' base
// poses by the weights it blends their poses by, and a layer mixer lays each layer's base pose
// (not its whole pose) where the layer's body mask holds the root. The two differ where a layer is
// itself a layer mixer whose upper layer leaves the root out: that layer's muscles are in its pose,
// not in its base pose.
TEST(AnimationLayerMixerPlayable, LaysEachLayersBasePoseAndAMixerBlendsTheBasePoses)
{
    Layout layout;
    layout.evaluation.m_IsHuman = true;
    const va::HumanPartMask withoutRoot{{~1u, ~0u, 3u}};

    // Inner layers: 1 over the whole body, then 3 without the root: pose 3, base 1.
    HumanClipNode whole(1.0f), upper(3.0f), other(7.0f);
    AnimationLayerMixerPlayable inner, outer;
    ConnectTwo(whole, upper, inner, 1.0f, 1.0f);
    inner.GetParameters(1)->m_HumanMask = &withoutRoot;
    // Outer layers: the inner mixer, then a layer of weight 0 (not laid).
    ConnectTwo(inner, other, outer, 1.0f, 0.0f);
    HumanEvaluation laid(layout);
    laid.Run(layout, outer);
    EXPECT_EQ(3.0f, laid.pose.m_DoFArray[0]);
    EXPECT_EQ(1.0f, laid.base.m_DoFArray[0]) << "the inner layer mixer's base pose, not its whole pose";

    // Laid at 0.5 over the first layer (override), the second layer's base pose moves the base half way.
    outer.SetInputWeight(1, 0.5f);
    laid.Frame(layout, outer);
    EXPECT_FLOAT_EQ(5.0f, laid.pose.m_DoFArray[0]);
    EXPECT_FLOAT_EQ(4.0f, laid.base.m_DoFArray[0]);
    // A second layer without the root lays nothing into the base.
    outer.GetParameters(1)->m_HumanMask = &withoutRoot;
    laid.Frame(layout, outer);
    EXPECT_FLOAT_EQ(1.0f, laid.base.m_DoFArray[0]);

    // A mixer of the inner layer mixer and a clip: base poses blended as the poses are.
    struct Case
    {
        float first, second, muscle, baseMuscle;
    };
    const Case cases[] = {{0.5f, 0.5f, 5.0f, 4.0f}, {0.25f, 0.25f, 2.5f, 2.0f}, {1.0f, 0.0f, 3.0f, 1.0f}};
    for (const Case& c : cases)
    {
        HumanClipNode w(1.0f), u(3.0f), clip(7.0f);
        AnimationLayerMixerPlayable layers;
        ConnectTwo(w, u, layers, 1.0f, 1.0f);
        layers.GetParameters(1)->m_HumanMask = &withoutRoot;
        AnimationMixerPlayable mixer;
        ConnectTwo(layers, clip, mixer, c.first, c.second);
        HumanEvaluation mixed(layout);
        mixed.Run(layout, mixer);
        EXPECT_FLOAT_EQ(c.muscle, mixed.pose.m_DoFArray[0]) << c.first << " " << c.second;
        EXPECT_FLOAT_EQ(c.baseMuscle, mixed.base.m_DoFArray[0]) << c.first << " " << c.second;
    }
}

// The blends' eight-lane forms allowed or not for a scope (a processor with AVX2 takes them by default).
struct WideBlendLanes
{
    explicit WideBlendLanes(bool allowed) { AllowWideBlendLanes(allowed); }
    ~WideBlendLanes() { AllowWideBlendLanes(true); }
    WideBlendLanes(const WideBlendLanes&) = delete;
    WideBlendLanes& operator=(const WideBlendLanes&) = delete;
};

// Runs of values both sides wrote are blended eight at a time, the rest one by one: every value
// comes out as the one-by-one rule gives it, bit for bit, over sections whose lengths are not a
// multiple of eight and whose masks mix whole, partial and empty runs; in the four-lane and the
// eight-lane forms.
TEST(AnimationMixerPlayable, ValuesBlendedByRunsEqualTheOneByOneRule)
{
    for (const bool wide : {true, false})
    {
        const WideBlendLanes lanes(wide);
        constexpr size_t kCount = 27;
        const auto value = [](size_t i, float seed) { return std::sin(float(i) * 0.7f + seed); };
        const auto bit = [](size_t i, uint32_t pattern) { return uint8_t(((pattern >> (i % 32)) & 1u) != 0 ? 1 : 0); };
        const struct
        {
            const char* name;
            uint32_t had, comes;
        } cases[] = {{"all written", 0xffffffffu, 0xffffffffu},
                     {"every other layer value", 0xffffffffu, 0x55555555u},
                     {"nothing written before", 0u, 0xffffffffu},
                     {"runs and gaps", 0xff00ffffu, 0xf0ff0fffu}};
        for (const auto& c : cases)
        {
            for (const bool additive : {false, true})
            {
                velkran::ValueArray values, next, defaults;
                velkran::ValueArrayMask mask, nextMask;
                for (size_t i = 0; i < kCount; ++i)
                {
                    values.m_PositionValues.push_back(Vector3f(value(i, 1.0f), value(i, 2.0f), value(i, 3.0f)));
                    next.m_PositionValues.push_back(Vector3f(value(i, 4.0f), value(i, 5.0f), value(i, 6.0f)));
                    defaults.m_PositionValues.push_back(Vector3f(value(i, 7.0f), value(i, 8.0f), value(i, 9.0f)));
                    values.m_FloatValues.push_back(value(i, 10.0f));
                    next.m_FloatValues.push_back(value(i, 11.0f));
                    defaults.m_FloatValues.push_back(value(i, 12.0f));
                    mask.m_PositionValues.push_back(bit(i, c.had));
                    mask.m_FloatValues.push_back(bit(i, c.had));
                    nextMask.m_PositionValues.push_back(bit(i, c.comes));
                    nextMask.m_FloatValues.push_back(bit(i, c.comes));
                }
                const float w = 0.3f;
                // The rule, one value at a time.
                std::vector<Vector3f> positions = values.m_PositionValues.ToVector();
                std::vector<float> floats = values.m_FloatValues.ToVector();
                for (size_t i = 0; i < kCount; ++i)
                {
                    if (nextMask.m_FloatValues[i] == 0)
                        continue;
                    const bool had = mask.m_FloatValues[i] != 0;
                    const Vector3f p = had ? positions[i] : defaults.m_PositionValues[i];
                    const float f = had ? floats[i] : defaults.m_FloatValues[i];
                    positions[i] = additive ? p + next.m_PositionValues[i] * w : p + (next.m_PositionValues[i] - p) * w;
                    floats[i] = additive ? f + next.m_FloatValues[i] * w : f + (next.m_FloatValues[i] - f) * w;
                }
                AnimationNodeState output;
                output.m_Values = &values;
                output.m_Mask = &mask;
                if (additive)
                    AddNodeValues(output, next, nextMask, defaults, w);
                else
                    FadeNodeValues(output, next, nextMask, defaults, w, true);
                for (size_t i = 0; i < kCount; ++i)
                {
                    SCOPED_TRACE(::testing::Message() << c.name << (additive ? ", additive" : ", override")
                                                      << (wide ? ", eight lanes" : ", four lanes") << ", " << i);
                    EXPECT_EQ(positions[i].x, values.m_PositionValues[i].x);
                    EXPECT_EQ(positions[i].y, values.m_PositionValues[i].y);
                    EXPECT_EQ(positions[i].z, values.m_PositionValues[i].z);
                    EXPECT_EQ(floats[i], values.m_FloatValues[i]);
                    EXPECT_EQ(uint8_t(bit(i, c.had) | bit(i, c.comes)), mask.m_FloatValues[i]);
                }
            }
        }
    }
}

// An additive layer's rotations are turns: each it wrote turns what is there (the default where
// the layers below wrote nothing) by its own turn weighted; its integers win past half weight.
// Before, its rotations were faded towards as an override's and its integers left out.
TEST(AnimationMixerPlayable, AnAdditiveLayerTurnsRotationsByItsOwnAndTakesIntegersPastHalfWeight)
{
    const auto turn = [](float angle) { return Quaternionf(0.0f, std::sin(angle / 2), 0.0f, std::cos(angle / 2)); };
    const struct
    {
        float weight;
        bool written; // the layers below wrote the values (0.2 about y and 3), else the defaults (0.5 and 8)
        float angle;  // the result's turn about y
        int32_t integer;
    } cases[] = {
        {1.0f, true, 0.2f + 0.6f, 11},
        {1.0f, false, 0.5f + 0.6f, 11},
        {0.5f, true, 0.2f + 2.0f * std::atan(0.5f * std::tan(0.3f)), 3},
        {0.75f, false, 0.5f + 2.0f * std::atan(0.75f * std::tan(0.3f)), 11},
        {0.25f, false, 0.5f + 2.0f * std::atan(0.25f * std::tan(0.3f)), 8},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.weight << (c.written ? ", written below" : ", defaults below"));
        velkran::ValueArray values, layer, defaults;
        velkran::ValueArrayMask mask, layerMask;
        values.m_QuaternionValues = {turn(0.2f), turn(0.2f)};
        values.m_IntValues = {3, 3};
        defaults.m_QuaternionValues = {turn(0.5f), turn(0.5f)};
        defaults.m_IntValues = {8, 8};
        layer.m_QuaternionValues = {turn(0.6f), turn(0.6f)};
        layer.m_IntValues = {11, 11};
        mask.m_QuaternionValues = {uint8_t(c.written), uint8_t(c.written)};
        mask.m_IntValues = {uint8_t(c.written), uint8_t(c.written)};
        layerMask.m_QuaternionValues = {1, 0};
        layerMask.m_IntValues = {1, 0};
        AnimationNodeState output;
        output.m_Values = &values;
        output.m_Mask = &mask;
        AddNodeValues(output, layer, layerMask, defaults, c.weight);
        const Quaternionf expected = turn(c.angle);
        EXPECT_NEAR(1.0f, Dot(expected, values.m_QuaternionValues[0]), 1e-6f);
        EXPECT_EQ(c.integer, values.m_IntValues[0]);
        EXPECT_EQ(1, mask.m_QuaternionValues[0]);
        EXPECT_EQ(1, mask.m_IntValues[0]);
        EXPECT_EQ(turn(0.2f).y, values.m_QuaternionValues[1].y) << "not written by the layer";
        EXPECT_EQ(3, values.m_IntValues[1]) << "not written by the layer";
        EXPECT_EQ(uint8_t(c.written), mask.m_QuaternionValues[1]);
    }
}

// A masked layer laid by runs of its allowed lanes gives, bit for bit, what masking it and laying
// it value by value gives: values, the output's mask and the layer's masked mask. Every fifth value
// is -0 on every side, where a blend that only looks equal would give +0 or keep -0 wrongly. The
// rule goes four lanes at a time; the masked walk in both forms.
TEST(AnimationMixerPlayable, AMaskedLayerLaidByRunsEqualsTheMaskThenTheOneByOneRule)
{
    for (const bool wide : {true, false})
    {
        constexpr size_t kCount = 27;
        const auto value = [](size_t i, float seed) { return i % 5 == 0 ? -0.0f : std::sin(float(i) * 0.7f + seed); };
        const auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
        const auto bit = [](size_t i, uint32_t pattern) { return uint8_t(((pattern >> (i % 32)) & 1u) != 0 ? 1 : 0); };
        const struct
        {
            const char* name;
            uint32_t had, comes, allowed;
        } cases[] = {{"all written, every other allowed", 0xffffffffu, 0xffffffffu, 0x55555555u},
                     {"all written, all allowed", 0xffffffffu, 0xffffffffu, 0xffffffffu},
                     {"nothing written before", 0u, 0xffffffffu, 0x0f0f0f0fu},
                     {"runs and gaps", 0xff00ffffu, 0xf0ff0fffu, 0x3c3cff00u}};
        for (const auto& c : cases)
        {
            for (const bool additive : {false, true})
            {
                for (const float w : {0.3f, 1.0f})
                {
                    velkran::ValueArray values, next, defaults;
                    velkran::ValueArrayMask mask, nextMask, allowed;
                    for (size_t i = 0; i < kCount; ++i)
                    {
                        values.m_PositionValues.push_back(Vector3f(value(i, 1.0f), value(i, 2.0f), value(i, 3.0f)));
                        next.m_PositionValues.push_back(Vector3f(value(i, 4.0f), value(i, 5.0f), value(i, 6.0f)));
                        defaults.m_PositionValues.push_back(Vector3f(value(i, 7.0f), value(i, 8.0f), value(i, 9.0f)));
                        values.m_ScaleValues.push_back(Vector3f(value(i, 13.0f), 1.0f, 1.0f));
                        next.m_ScaleValues.push_back(Vector3f(value(i, 14.0f), 2.0f, 1.0f));
                        defaults.m_ScaleValues.push_back(Vector3f(1.0f, 1.0f, 1.0f));
                        values.m_FloatValues.push_back(value(i, 10.0f));
                        next.m_FloatValues.push_back(value(i, 11.0f));
                        defaults.m_FloatValues.push_back(value(i, 12.0f));
                        for (auto* section : {&mask.m_PositionValues, &mask.m_ScaleValues, &mask.m_FloatValues})
                            section->push_back(bit(i, c.had));
                        for (auto* section :
                             {&nextMask.m_PositionValues, &nextMask.m_ScaleValues, &nextMask.m_FloatValues})
                            section->push_back(bit(i, c.comes));
                        for (auto* section :
                             {&allowed.m_PositionValues, &allowed.m_ScaleValues, &allowed.m_FloatValues})
                            section->push_back(bit(i, c.allowed));
                    }
                    // The rule: mask the layer, then lay it value by value.
                    velkran::ValueArray expected = values;
                    velkran::ValueArrayMask expectedMask = mask, expectedNextMask = nextMask;
                    AnimationNodeState rule;
                    rule.m_Values = &expected;
                    rule.m_Mask = &expectedMask;
                    velkran::AndValueMask(expectedNextMask, allowed);
                    {
                        const WideBlendLanes narrow(false);
                        if (additive)
                            AddNodeValues(rule, next, expectedNextMask, defaults, w);
                        else
                            FadeNodeValues(rule, next, expectedNextMask, defaults, w, true);
                    }
                    AnimationNodeState output;
                    output.m_Values = &values;
                    output.m_Mask = &mask;
                    {
                        const WideBlendLanes lanes(wide);
                        LayMaskedNodeValues(output, next, nextMask, allowed, defaults, w, additive);
                    }
                    for (size_t i = 0; i < kCount; ++i)
                    {
                        SCOPED_TRACE(::testing::Message()
                                     << c.name << (additive ? ", additive" : ", override") << ", w " << w
                                     << (wide ? ", eight lanes" : ", four lanes") << ", " << i);
                        EXPECT_EQ(bits(expected.m_PositionValues[i].x), bits(values.m_PositionValues[i].x));
                        EXPECT_EQ(bits(expected.m_PositionValues[i].y), bits(values.m_PositionValues[i].y));
                        EXPECT_EQ(bits(expected.m_PositionValues[i].z), bits(values.m_PositionValues[i].z));
                        EXPECT_EQ(bits(expected.m_ScaleValues[i].x), bits(values.m_ScaleValues[i].x));
                        EXPECT_EQ(bits(expected.m_ScaleValues[i].y), bits(values.m_ScaleValues[i].y));
                        EXPECT_EQ(bits(expected.m_FloatValues[i]), bits(values.m_FloatValues[i]));
                        EXPECT_EQ(expectedMask.m_PositionValues[i], mask.m_PositionValues[i]);
                        EXPECT_EQ(expectedMask.m_FloatValues[i], mask.m_FloatValues[i]);
                        EXPECT_EQ(expectedNextMask.m_PositionValues[i], nextMask.m_PositionValues[i]);
                        EXPECT_EQ(expectedNextMask.m_ScaleValues[i], nextMask.m_ScaleValues[i]);
                        EXPECT_EQ(expectedNextMask.m_FloatValues[i], nextMask.m_FloatValues[i]);
                    }
                }
            }
        }
    }
}

// A layer mixer rewired since its allocation (a controller's graph made anew) still lays its
// layers: it makes its kept states at the first evaluation that finds them short.
TEST(AnimationLayerMixerPlayable, ALayerMixerRewiredSinceItsAllocationStillLaysItsLayers)
{
    Layout layout;
    FixedNode base(1.0f, 5.0f, 1.0f), over(3.0f, 7.0f, 3.0f);
    AnimationLayerMixerPlayable layers;
    ASSERT_TRUE(Playable::Connect(&base, &layers, 0, 0));
    layers.SetInputWeight(0, 1.0f);
    layers.AnimationPlayableAllocateRecursive(layout.evaluation);
    ASSERT_TRUE(Playable::Connect(&over, &layers, 0, 1));
    layers.SetInputWeight(1, 0.5f);
    Evaluation out(layout);
    out.Frame(layout, layers);
    EXPECT_FLOAT_EQ(2.0f, out.values.m_FloatValues[0]);
    EXPECT_FLOAT_EQ(6.0f, out.values.m_FloatValues[1]);
    EXPECT_EQ(1, over.m_Evaluations);
}

// A mixer's, a pose node's and a layer mixer's working values come from the allocator they are
// given and go back to it; refused, a node keeps nothing, says so, and evaluates what it safely
// can: a mixer its first weighted input only, a layer mixer of two layers nothing.
TEST(AnimationMixerPlayable, WorkingValuesComeFromTheNodesAllocatorAndARefusalIsReported)
{
    const Layout layout;
    for (const bool refuse : {false, true})
    {
        CountingAllocator allocator;
        allocator.m_RefuseAll = refuse;
        bool refused = false;
        {
            FixedNode a(1.0f, 2.0f, 0.0f), b(3.0f, 4.0f, 0.0f);
            AnimationMixerPlayable mixer;
            AnimationLayerMixerPlayable layers;
            AnimationPosePlayable pose;
            mixer.SetMemoryAllocator(&allocator, &refused);
            layers.SetMemoryAllocator(&allocator, &refused);
            pose.SetMemoryAllocator(&allocator, &refused);
            ConnectTwo(a, b, mixer, 0.5f, 0.5f);
            Evaluation mixed(layout);
            mixed.Run(layout, mixer);
            EXPECT_EQ(refuse, refused);
            EXPECT_EQ(refuse ? 0 : 4, allocator.Live()) << "values and mask: positions and floats";
            EXPECT_EQ(refuse ? 1.0f : 2.0f, mixed.values.m_FloatValues[0]) << refuse;

            FixedNode c(5.0f, 6.0f, 0.0f), d(7.0f, 8.0f, 0.0f);
            ConnectTwo(c, d, layers, 1.0f, 1.0f);
            Evaluation laid(layout);
            laid.Run(layout, layers);
            EXPECT_EQ(refuse ? 0 : 20, allocator.Live()) << "each layer's node state: the record, values, mask, motion";
            EXPECT_EQ(refuse ? 100.0f : 7.0f, laid.values.m_FloatValues[0]) << refuse;

            pose.AnimationPlayableAllocateRecursive(layout.evaluation);
            EXPECT_EQ(refuse ? 0 : 28, allocator.Live()) << "the pose node's node state";
            // Refused, the pose node holds nothing to capture into: a capture is dropped.
            pose.RequestCapture();
            pose.Capture(laid.values, laid.mask, nullptr);
            EXPECT_NE(refuse, pose.HasPose());
        }
        EXPECT_EQ(0, allocator.Live()) << "all given back with the nodes";
    }
}

// A human layout's node states hold motion, pose and base pose as well: whichever block of the
// layer mixer's and the pose node's states is refused, the node keeps none of them, says so, and
// gives back all it made; the next allocation with memory makes them whole.
TEST(AnimationLayerMixerPlayable, AHumanNodeStateRefusedAtAnyBlockLeavesNothing)
{
    Layout layout;
    layout.evaluation.m_IsHuman = true;
    // Per state: the state, values and mask records, two sections each, motion, pose, base pose.
    constexpr int kStateBlocks = 10;
    for (int refused = 1; refused <= 2 * kStateBlocks; ++refused)
    {
        CountingAllocator allocator;
        bool flagged = false;
        {
            FixedNode a(1.0f, 2.0f, 0.0f), b(3.0f, 4.0f, 0.0f);
            AnimationLayerMixerPlayable layers;
            layers.SetMemoryAllocator(&allocator, &flagged);
            ConnectTwo(a, b, layers, 1.0f, 0.5f);
            allocator.m_Refuse = refused;
            layers.AnimationPlayableAllocateRecursive(layout.evaluation);
            EXPECT_TRUE(flagged) << refused;
            EXPECT_EQ(0, allocator.Live()) << refused;
            allocator.m_Refuse = 0;
            layers.AnimationPlayableAllocateRecursive(layout.evaluation);
            EXPECT_EQ(2 * kStateBlocks, allocator.Live()) << refused;
            HumanEvaluation laid(layout);
            laid.Frame(layout, layers);
            EXPECT_FLOAT_EQ(2.0f, laid.values.m_FloatValues[0]) << refused;

            if (refused <= kStateBlocks)
            {
                AnimationPosePlayable pose;
                pose.SetMemoryAllocator(&allocator, &flagged);
                flagged = false;
                allocator.m_Made = 0;
                allocator.m_Refuse = refused;
                pose.AnimationPlayableAllocateRecursive(layout.evaluation);
                EXPECT_TRUE(flagged) << "pose node " << refused;
                EXPECT_EQ(2 * kStateBlocks, allocator.Live()) << "pose node " << refused;
                allocator.m_Refuse = 0;
            }
        }
        EXPECT_EQ(0, allocator.Live()) << refused;
    }
}

// A clip node with nothing to play (no clip) writes no value of its own, no motion and neutral
// poses, whatever its state held from the frame before; without defaults the base values stand
// written.
TEST(AnimationClipPlayable, WithoutAClipItClearsWhatItsStateHeldFromTheFrameBefore)
{
    Layout layout;
    layout.evaluation.m_IsHuman = true;
    velkran::ValueArray base = layout.defaults;
    base.m_FloatValues[1] = 55.0f;
    for (const bool writeDefaults : {true, false})
    {
        SCOPED_TRACE(writeDefaults ? "writes defaults" : "keeps the base values");
        AnimationClipPlayable node(nullptr, -1);
        node.m_WriteDefaults = writeDefaults;
        HumanEvaluation out(layout);
        AnimationPlayableEvaluationConstant layered = layout.evaluation;
        layered.m_BaseValues = &base;
        node.AnimationPlayableAllocateRecursive(layered);
        // Last frame's evaluation, still in the state.
        out.values.m_FloatValues[0] = 7.0f;
        out.mask.m_FloatValues[0] = 1;
        out.mask.m_PositionValues[0] = 1;
        out.motion.m_MotionX.t = Vector3f(4.0f, 0.0f, 0.0f);
        out.motion.m_Velocity = Vector3f(1.0f, 0.0f, 0.0f);
        out.pose.m_DoFArray[0] = 0.5f;
        out.base.m_DoFArray[0] = 0.25f;
        node.ProcessAnimation(layered, out.state);
        const uint8_t written = writeDefaults ? 0 : 1;
        EXPECT_EQ(written, out.mask.m_PositionValues[0]);
        EXPECT_EQ(written, out.mask.m_FloatValues[0]);
        EXPECT_EQ(written, out.mask.m_FloatValues[1]);
        if (!writeDefaults)
        {
            EXPECT_EQ(55.0f, out.values.m_FloatValues[1]);
        }
        EXPECT_EQ(0.0f, out.motion.m_MotionX.t.x) << "no motion";
        EXPECT_EQ(0.0f, out.motion.m_Velocity.x);
        EXPECT_EQ(0.0f, out.pose.m_DoFArray[0]) << "a neutral pose";
        EXPECT_EQ(0.0f, out.base.m_DoFArray[0]) << "a neutral base pose";
    }
}
