// A clip's curves built into its muscle clip: which part each curve goes to, the slots and
// bindings in curve order, muscle curves tied to their slots, the built clip read back as its
// curves, what the builder refuses; then the settings patched in (start and stop values, average
// speeds, the additive reference pose from another clip) and read back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationClipSettings.h"
#include "Runtime/Animation/Tests/ClipOwnerTest.h"
#include "Runtime/Animation/Velkran/ClipMuscleConstant.h"
#include "Runtime/Animation/Velkran/RootMotion.h"
#include "Runtime/Animation/VelkranClipBuilder.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace va = velkran::animation;

namespace
{
// Used negated as a key's slope, to give a curve a tangent that is not finite.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Builds a curve from time and value pairs. The slopes stay as the key's constructor leaves them,
// so keys of equal value make a curve that is held throughout, which the constant cases below
// depend on.
template<class T>
AnimationCurveTpl<T> Curve(std::initializer_list<std::pair<float, T>> keys)
{
    AnimationCurveTpl<T> curve;
    for (const auto& key : keys)
        curve.AddKey(KeyframeTpl<T>(key.first, key.second));
    return curve;
}

// Keys at the times with values rising by one a key, slopes 1 (not constant, finite tangents).
AnimationCurveTpl<float> Ramp(std::vector<float> times)
{
    // The value is the key's index, not its time. Ramp({0, 1}) is therefore the straight line
    // value = time, with slope 1 matching it, while keys a tenth apart climb ten units a second
    // between tangents of 1. The second form serves tests of where a curve is placed, not of what
    // it evaluates to.
    AnimationCurveTpl<float> curve;
    for (size_t i = 0; i < times.size(); ++i)
    {
        KeyframeTpl<float> key(times[i], float(i));
        key.inSlope = key.outSlope = 1.0f;
        curve.AddKey(key);
    }
    return curve;
}

// The slot becomes the binding's attribute, and the same number later indexes muscleIndexArray and
// m_IndexArray, so a test can look a muscle up by the number it passed here.
GenericBinding Muscle(uint32_t slot)
{
    GenericBinding binding;
    binding.classID = 95;
    binding.customType = kBindMuscle;
    binding.attribute = slot;
    return binding;
}

// Leaves customType at its default. The class matters to the builder: a generic curve on class 4
// is refused as a Transform curve, while position, rotation and Euler curves are bound to that
// class through their own functions.
GenericBinding Property(uint32_t attribute, uint16_t classID = 23)
{
    GenericBinding binding;
    binding.classID = classID;
    binding.attribute = attribute;
    return binding;
}

// Covers the choice in order of precedence: invalid keys, held curves, forced streaming, then
// tangents, key spacing and size.
TEST(VelkranClipBuilder, CurvesGoToTheConstantDenseOrStreamedPartBySizeSpacingAndTangents)
{
    const Vector3f v(1.0f, 2.0f, 3.0f);
    AnimationCurveTpl<Vector3f> flat = Curve<Vector3f>({{0.0f, v}, {0.5f, v}, {1.0f, v}});
    EXPECT_EQ(kConstantClip, ClassifyCurve(flat, false, 30.0f));
    EXPECT_EQ(kConstantClip, ClassifyCurve(flat, true, 30.0f)) << "forced streaming keeps constants";
    // All three values stay equal, but one small slope on one component already makes the curve
    // move between its keys. Only "not constant" is checked, since the size comparison then
    // decides the part.
    AnimationCurveTpl<Vector3f> sloped = flat;
    sloped.GetKey(1).outSlope.y = 0.001f;
    EXPECT_NE(kConstantClip, ClassifyCurve(sloped, false, 30.0f));

    // Both are unit length (0.36 + 0.64 = 1) and stand for the same rotation, as a quaternion and
    // its negation do. A curve that only flips sign from key to key must still count as held.
    const Quaternionf q(0.0f, 0.6f, 0.0f, 0.8f), minusQ(0.0f, -0.6f, 0.0f, -0.8f);
    EXPECT_EQ(kConstantClip, ClassifyCurve(Curve<Quaternionf>({{0.0f, q}, {1.0f, minusQ}, {2.0f, q}}), false, 30.0f));

    // One second at 30 samples of 4 bytes gives the 120. The ten keys below span 0.9 seconds,
    // about 27 samples or 108 bytes, and there the dense form is the smaller one.
    const AnimationCurveTpl<float> twoKeys = Ramp({0.0f, 1.0f}); // 120 dense bytes against 56
    const AnimationCurveTpl<float> tenKeys = Ramp({0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f});
    AnimationCurveTpl<float> close = tenKeys;
    // Key 4 is at 0.4, so the gap shrinks to 0.01, below the 1/30 (about 0.033) between samples.
    // Dense samples would step over the change, so size no longer decides.
    close.GetKey(5).time = 0.41f;
    AnimationCurveTpl<float> stepped = tenKeys;
    // An infinite slope marks a jump, which blending between neighbouring samples cannot
    // reproduce. The negative sign checks that both infinities are recognised.
    stepped.GetKey(3).inSlope = -kInf;
    AnimationCurveTpl<float> nanInside = tenKeys;
    // The bad time sits in the middle, so looking at the first and last key alone would not find
    // it.
    nanInside.GetKey(4).time = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char* what;
        // A reference, so the curves above must outlive the table. The temporary in the "no keys"
        // row lives as long as the table because it is bound by brace initialization of an
        // aggregate; giving the struct a constructor would end that and leave the reference
        // dangling.
        const AnimationCurveTpl<float>& curve;
        bool forceStreamed;
        int expected;
    } kCases[] = {
        {"two keys over a second", twoKeys, false, kStreamedClip},
        {"ten keys a tenth apart", tenKeys, false, kDenseClip},
        {"ten keys forced streamed", tenKeys, true, kStreamedClip},
        {"two keys a hundredth apart", close, false, kStreamedClip},
        {"an infinite slope", stepped, false, kStreamedClip},
        {"a NaN key time inside", nanInside, false, kInvalidCurve},
        {"no keys", AnimationCurveTpl<float>(), false, kInvalidCurve},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(c.expected, ClassifyCurve(c.curve, c.forceStreamed, 30.0f)) << c.what;
}

// A suite name of its own is needed because googletest does not let TEST and TEST_F share one
// suite.
class VelkranClipBuilderLogTest : public LogCaptureTest
{
};

// Curves are added in an order that differs from the final one: C is held and added third, yet its
// slots come after those of every streamed and dense curve.
TEST_F(VelkranClipBuilderLogTest, SlotsBindingsAndMuscleIndicesFollowTheCurveOrderStreamedDenseConstant)
{
    VelkranClipBuilder builder;
    builder.startTime = 0.0f;
    builder.stopTime = 0.9f;
    const AnimationCurveTpl<Vector3f> moving =
        Curve<Vector3f>({{0.0f, Vector3f(0, 0, 0)}, {1.0f, Vector3f(1, 2, 3)}}); // streamed
    const AnimationCurveTpl<Vector3f> held = Curve<Vector3f>({{0.0f, Vector3f(4, 5, 6)}});
    AnimationCurveTpl<Vector3f> euler = moving;
    // The rotation order ends up in the binding: 4 is expected back as customType 14.
    euler.SetRotationOrder(4);
    const AnimationCurveTpl<float> streamedMuscle = Ramp({0.0f, 1.0f});
    // Ten keys a tenth apart go to the dense part, so the two muscle curves land in different
    // groups and their slots are counted differently.
    const AnimationCurveTpl<float> denseMuscle = Ramp({0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f});
    const AnimationCurveTpl<float> constantFloat = Curve<float>({{0.0f, 7.0f}});
    const std::vector<AnimationClip::PPtrKeyframe> objects = {{0.0f, 1001}, {0.5f, 1002}};

    AddPositionCurveToClipBuilder(moving, "A", builder, false);
    AddPositionCurveToClipBuilder(moving, "B", builder, false);
    AddPositionCurveToClipBuilder(held, "C", builder, false);
    AddEulerCurveToClipBuilder(euler, "D", builder, false);
    AddGenericCurveToClipBuilder(streamedMuscle, Muscle(50), builder, false);
    AddGenericCurveToClipBuilder(denseMuscle, Muscle(60), builder, false);
    AddGenericCurveToClipBuilder(constantFloat, Property(77), builder, false);
    // Refused with a warning each, keys or not.
    AddGenericCurveToClipBuilder(constantFloat, Property(78, 4), builder, false);
    AddGenericCurveToClipBuilder(AnimationCurveTpl<float>(), Property(79, 4), builder, false);
    AddPPtrCurveToClipBuilder(objects, Property(80, 212), builder);
    // An object curve without keys is dropped silently: it adds neither a warning to the two
    // expected below nor a binding to the eight.
    AddPPtrCurveToClipBuilder({}, Property(81, 212), builder);
    const std::string warning =
        "Cannot bind generic curve on Transform component, only position, rotation and scale curve are supported.";
    ASSERT_EQ(2u, m_Log.Count());
    for (const LogCapture::Line& line : m_Log.Lines())
    {
        EXPECT_EQ(kLogTypeWarning, line.type);
        EXPECT_NE(std::string::npos, line.text.find(warning)) << line.text;
    }

    // Sorting into groups, counting and tying muscles to slots are finished here, before any blob
    // exists; BuildMuscleClip works from these results, so it has to come second.
    ASSERT_TRUE(PrepareClipBuilder(builder));
    // Streamed: A, B, D (9 slots), the muscle, the object curve.
    EXPECT_EQ(11u, builder.groups[kStreamedClip].curveCount);
    EXPECT_EQ(1u, builder.groups[kDenseClip].curveCount);
    // C takes 3 slots and the float 1. With 11 streamed and 1 dense this makes 16 slots, but only
    // 8 bindings, since a vector curve takes three slots and one binding.
    EXPECT_EQ(4u, builder.groups[kConstantClip].curveCount);
    EXPECT_EQ(16u, builder.totalCurveCount);
    EXPECT_EQ(8u, builder.totalBindingCount);
    // A, B and D fill slots 0 to 8, so the first generic streamed curve gets 9. The object curve
    // follows at 10, which puts the first dense slot at 11.
    EXPECT_EQ(9, builder.muscleIndexArray[50]);
    EXPECT_EQ(11, builder.muscleIndexArray[60]) << "the streamed slots, then its place in the dense group";
    // Muscles without a curve hold -1, so 0 remains a valid slot.
    EXPECT_EQ(-1, builder.muscleIndexArray[51]);

    AnimationClip::ClipBindingConstant bindings;
    // A leftover entry, there to show that building replaces the mapping instead of appending to
    // it.
    bindings.pptrCurveMapping = {5};
    const va::MuscleClipBlob clip = BuildMuscleClip(builder, AnimationClipSettings(), false, bindings);
    ASSERT_NE(nullptr, clip);
    ASSERT_EQ(8u, bindings.genericBindings.size());
    // One attribute per binding: A, B, D, muscle 50 and the object curve from the streamed part,
    // muscle 60 from the dense part, then C and the float from the constant part.
    const uint32_t order[] = {kBindPosition, kBindPosition, kBindEulerRotation, 50, 80, 60, kBindPosition, 77};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(order[i], bindings.genericBindings[i].attribute) << i;
    EXPECT_EQ(14, bindings.genericBindings[2].customType) << "the Euler order + 10";
    EXPECT_EQ(4, bindings.genericBindings[0].classID);
    EXPECT_EQ((std::vector<int>{1001, 1002}), bindings.pptrCurveMapping) << "emptied first";
    EXPECT_EQ(9, clip->m_IndexArray[50]);
    EXPECT_EQ(16u, clip->GetTotalCurveCount());
    // One start and stop pair per slot, not per binding.
    EXPECT_EQ(16u, clip->m_ValueArrayDelta.size());
    // The constant part: C's value, then the float.
    EXPECT_EQ((std::vector<float>{4, 5, 6, 7}),
              std::vector<float>(clip->m_Clip->m_ConstantClip.data.begin(), clip->m_Clip->m_ConstantClip.data.end()));
    EXPECT_TRUE(clip->m_StartAtOrigin);
}

// Compares the evaluated blob with the source curves over all three parts at once. The slots are
// position 0-2, rotation 3-6, dense float 7 and constant 8.
TEST(VelkranClipBuilder, TheBuiltClipReadsBackAsItsCurvesAtEveryTime)
{
    VelkranClipBuilder builder;
    builder.startTime = 0.0f;
    builder.stopTime = 2.0f;
    AnimationCurveTpl<Vector3f> position;
    for (int i = 0; i <= 4; ++i)
    {
        KeyframeTpl<Vector3f> key(0.5f * float(i), Vector3f(std::sin(float(i)), float(i * i), -float(i)));
        // These tangents do not follow the line from key to key, so each segment is a real cubic
        // and a wrong coefficient shows up between the keys.
        key.inSlope = key.outSlope = Vector3f(1.0f, float(i), 0.5f);
        position.AddKey(key);
    }
    AnimationCurveTpl<Quaternionf> rotation = Curve<Quaternionf>({{0.0f, Quaternionf(0, 0, 0, 1)},
                                                                  {1.0f, Quaternionf(0, 0.6f, 0, 0.8f)},
                                                                  {2.0f, Quaternionf(0.6f, 0, 0, 0.8f)}});
    std::vector<float> times;
    // 61 times a thirtieth of a second apart, so that every key falls on a dense sample at 30 a
    // second and none is cut off by the blending.
    for (int i = 0; i <= 60; ++i)
        times.push_back(float(i) / 30.0f);
    AnimationCurveTpl<float> dense = Ramp(times);
    // Straight between its keys, as the dense part blends between frames; it turns at each key.
    for (int i = 0; i < dense.GetKeyCount(); ++i)
    {
        // A sawtooth: the value gains 1/30 in 1/30 of a second, a slope of 1, until i % 7 is 6.
        // From there it drops from 6/30 to 0 in one step, a slope of -6.
        dense.GetKey(i).value = float(i % 7) / 30.0f;
        const float slope = i % 7 == 6 ? -6.0f : 1.0f;
        dense.GetKey(i).outSlope = slope;
        // Both ends of a segment need the same slope, equal to its rise over its length; otherwise
        // the cubic bends and no longer matches linear blending.
        if (i + 1 < dense.GetKeyCount())
            dense.GetKey(i + 1).inSlope = slope;
    }
    const AnimationCurveTpl<float> constant = Curve<float>({{0.0f, 3.5f}});
    AddPositionCurveToClipBuilder(position, "P", builder, false);
    // The last argument forces this curve into the streamed part, where it is kept as cubics and
    // can match the eased motion between its keys closely.
    AddRotationCurveToClipBuilder(rotation, "R", builder, true);
    AddGenericCurveToClipBuilder(dense, Property(1), builder, false);
    AddGenericCurveToClipBuilder(constant, Property(2), builder, false);
    ASSERT_TRUE(PrepareClipBuilder(builder));
    // Guards the test itself: if the float went elsewhere, the dense part would not be exercised
    // at all.
    ASSERT_EQ(1u, builder.groups[kDenseClip].genericCurves.size());
    AnimationClip::ClipBindingConstant bindings;
    const va::MuscleClipBlob clip = BuildMuscleClip(builder, AnimationClipSettings(), false, bindings);
    ASSERT_NE(nullptr, clip);
    ASSERT_EQ(9u, clip->GetTotalCurveCount());

    // One memory serves all evaluations, as in playback, with time only moving forward. Memory and
    // output are destroyed by hand below, so an ASSERT placed in between would return early and
    // leak them.
    va::ClipMemory* memory = va::CreateClipMemory(*clip->m_Clip);
    va::ClipOutput* output = va::CreateClipOutput(*clip->m_Clip);
    float worst = 0.0f;
    for (int i = 0; i < 1000; ++i)
    {
        va::ClipInput input;
        // From the clip's start to past its end (held).
        input.m_Time = 2.4f * float(i) / 999.0f;
        va::EvaluateClip(*clip->m_Clip, input, *memory, *output);
        // The last time is 2.4 while the clip stops at 2.0; from there on the clamped curves hold
        // their last key, and the blob has to do the same.
        const Vector3f p = position.EvaluateClamp(input.m_Time);
        const Quaternionf r = rotation.EvaluateClamp(input.m_Time);
        const float expected[9] = {p.x, p.y, p.z, r.x, r.y, r.z, r.w, dense.EvaluateClamp(input.m_Time), 3.5f};
        for (int c = 0; c < 9; ++c)
            worst = std::max(worst, std::fabs(expected[c] - output->m_Values[c]));
    }
    va::DestroyClipOutput(output);
    va::DestroyClipMemory(memory);
    EXPECT_LT(worst, 1e-5f);
}

TEST_F(VelkranClipBuilderLogTest, AConstantOnlyClipHasAnEndGroupAndTwoFramesAndAHugeDenseRangeIsRefused)
{
    VelkranClipBuilder onlyConstant; // times never set
    const AnimationCurveTpl<float> held = Curve<float>({{0.0f, 1.0f}});
    AddGenericCurveToClipBuilder(held, Property(1), onlyConstant, false);
    // A builder whose start and stop times were never set is accepted as long as it has a curve.
    ASSERT_TRUE(PrepareClipBuilder(onlyConstant));
    AnimationClip::ClipBindingConstant bindings;
    va::MuscleClipBlob clip = BuildMuscleClip(onlyConstant, AnimationClipSettings(), false, bindings);
    ASSERT_NE(nullptr, clip);
    // The streamed part is not empty even without streamed curves: the closing group still takes
    // two entries of its data.
    EXPECT_EQ(2u, clip->m_Clip->m_StreamedClip.data.size());
    EXPECT_EQ(2, clip->m_Clip->m_DenseClip.m_FrameCount);
    EXPECT_TRUE(clip->m_Clip->m_DenseClip.m_SampleArray.empty());
    EXPECT_EQ(0u, m_Log.Count());

    VelkranClipBuilder empty;
    EXPECT_FALSE(PrepareClipBuilder(empty));
    // Without curves preparation fails, unless the caller asks for an empty clip with this flag.
    empty.forceNonEmpty = true;
    EXPECT_TRUE(PrepareClipBuilder(empty));

    VelkranClipBuilder huge;
    huge.startTime = 0.0f;
    // The curve ends at 0.9 and is classed as dense by its own keys, but the samples cover the
    // builder's whole range. Even one sample a second would give 1e9, far over the limit of
    // 67108864.
    huge.stopTime = 1e9f;
    const AnimationCurveTpl<float> tenKeys = Ramp({0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f});
    AddGenericCurveToClipBuilder(tenKeys, Property(1), huge, false);
    ASSERT_TRUE(PrepareClipBuilder(huge));
    ASSERT_EQ(1u, huge.groups[kDenseClip].curveCount);
    // Preparation does not catch this; the refusal comes from building, as a null blob and one
    // logged error, so callers have to check the result.
    EXPECT_EQ(nullptr, BuildMuscleClip(huge, AnimationClipSettings(), false, bindings));
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_EQ(kLogTypeError, m_Log.Lines()[0].type);
    EXPECT_NE(std::string::npos, m_Log.Text().find("The clip's dense curves would hold more than 67108864 samples."));
}

// Root curves as muscle curves: RootT.z moving one unit a second.
va::MuscleClipBlob ForwardClip(AnimationCurveTpl<float>& forward)
{
    // Handed back through the parameter so that the caller's curve is the one the builder was
    // given. It is the clip's only curve and therefore has slot 0.
    forward = Ramp({0.0f, 1.0f});
    VelkranClipBuilder builder;
    builder.startTime = 0.0f;
    builder.stopTime = 1.0f;
    AddGenericCurveToClipBuilder(forward, Muscle(9), builder, false);
    PrepareClipBuilder(builder);
    AnimationClip::ClipBindingConstant bindings;
    return BuildMuscleClip(builder, AnimationClipSettings(), false, bindings);
}

// Patches the same blob twice, first with plain settings and then with XZ blending, and reads the
// settings back in between.
TEST(VelkranClipBuilder, PatchingSetsTheSettingsStartAndStopValuesAndAverageSpeedAndReadsBack)
{
    AnimationCurveTpl<float> forward;
    va::MuscleClipBlob clip = ForwardClip(forward);
    ASSERT_NE(nullptr, clip);
    // Building sets this to true, so it is cleared first; otherwise a patch that set it again
    // would go unnoticed.
    clip->m_StartAtOrigin = false;
    AnimationClipSettings settings;
    settings.startTime = 0.0f;
    settings.stopTime = 1.0f;
    settings.cycleOffset = 0.25f;
    settings.level = 0.5f;
    settings.loopTime = true;
    settings.mirror = true;
    settings.keepOriginalPositionY = false;
    // No owning clip is passed, which is enough here because no reference pose is asked for.
    PatchMuscleClipWithInfo(nullptr, settings, false, clip.get());
    EXPECT_FALSE(clip->m_StartAtOrigin) << "kept";
    EXPECT_EQ(0.25f, clip->m_CycleOffset);
    ASSERT_EQ(1u, clip->m_ValueArrayDelta.size());
    EXPECT_FLOAT_EQ(0.0f, clip->m_ValueArrayDelta[0].m_Start);
    EXPECT_FLOAT_EQ(1.0f, clip->m_ValueArrayDelta[0].m_Stop);
    EXPECT_FLOAT_EQ(1.0f, clip->m_StopX.t.z);
    EXPECT_NEAR(0.0f, clip->m_AverageSpeed.x, 1e-5f);
    // The root goes from z = 0 to z = 1 in one second, so the average speed is 1 along z alone.
    EXPECT_NEAR(1.0f, clip->m_AverageSpeed.z, 1e-4f);
    EXPECT_NEAR(0.0f, clip->m_AverageAngularSpeed, 1e-6f);

    AnimationClipSettings back;
    // The three reference fields are filled in beforehand because reading back does not touch
    // them. A caller who wants them has to keep them in the settings object.
    back.referenceClip = 42;
    back.referenceTime = 3.0f;
    back.hasReferencePose = true;
    CstToAnimationClipSettings(clip.get(), back);
    EXPECT_EQ(0.25f, back.cycleOffset);
    EXPECT_EQ(0.5f, back.level);
    EXPECT_TRUE(back.loopTime);
    EXPECT_TRUE(back.mirror);
    EXPECT_FALSE(back.keepOriginalPositionY);
    EXPECT_EQ(42, back.referenceClip);
    EXPECT_EQ(3.0f, back.referenceTime);
    EXPECT_TRUE(back.hasReferencePose);

    // With this set, the root's XZ travel no longer counts as motion of the clip, and the second
    // patch replaces the earlier speed of 1 with exactly 0.
    settings.loopBlendPositionXZ = true;
    PatchMuscleClipWithInfo(nullptr, settings, false, clip.get());
    EXPECT_EQ(0.0f, clip->m_AverageSpeed.z);
}

// The start and stop values of a humanoid clip: the root at both ends always, the pose from stop to
// start and the feet at the start only for a human; the same between any two times.
TEST(VelkranClipBuilder, AHumanClipsDeltaPoseIsItsStopSeenFromItsStart)
{
    // Muscle 42 arrives in m_DoFArray[0], 7 in the root's x and 15 in the left foot's y. The foot
    // curve is held, so the values are gathered from the constant part as well as the streamed
    // one.
    const AnimationCurveTpl<float> spine = Ramp({0.0f, 1.0f});
    const AnimationCurveTpl<float> rootX = Ramp({0.0f, 1.0f});
    const AnimationCurveTpl<float> footY = Curve<float>({{0.0f, 0.2f}});
    VelkranClipBuilder builder;
    builder.startTime = 0.0f;
    builder.stopTime = 1.0f;
    AddGenericCurveToClipBuilder(spine, Muscle(42), builder, false);
    AddGenericCurveToClipBuilder(rootX, Muscle(7), builder, false);
    AddGenericCurveToClipBuilder(footY, Muscle(15), builder, false);
    ASSERT_TRUE(PrepareClipBuilder(builder));
    AnimationClip::ClipBindingConstant bindings;
    va::MuscleClipBlob clip = BuildMuscleClip(builder, AnimationClipSettings(), false, bindings);
    ASSERT_NE(nullptr, clip);

    // The order matters: the non-human call comes first, while the delta pose and the foot still
    // have their initial zeros. After the human call these checks could not pass.
    va::InitClipMuscleDeltaValues(*clip, false);
    EXPECT_FLOAT_EQ(1.0f, clip->m_StopX.t.x);
    EXPECT_EQ(0.0f, clip->m_DeltaPose.m_DoFArray[0]) << "not a human: left as it was";
    EXPECT_EQ(0.0f, clip->m_LeftFootStartX.t.y);
    va::InitClipMuscleDeltaValues(*clip, true);
    // Start minus stop, 0 - 1 = -1, so the sign is the opposite of the motion.
    EXPECT_NEAR(-1.0f, clip->m_DeltaPose.m_DoFArray[0], 1e-6f);
    EXPECT_NEAR(-1.0f, clip->m_DeltaPose.m_RootX.t.x, 1e-6f) << "the start root seen from the stop root";
    EXPECT_NEAR(0.2f, clip->m_LeftFootStartX.t.y, 1e-6f);

    velkran::human::HumanPose delta;
    math::trsX start, stop, left, right;
    // Takes any two times and writes to the caller's variables. At 0.5 both ramps are at 0.5, so
    // the muscle's delta is 0 - 0.5, while the foot stays at its held 0.2.
    va::ComputeClipMuscleDeltaPose(*clip, 0.0f, 0.5f, delta, start, stop, left, right);
    EXPECT_NEAR(-0.5f, delta.m_DoFArray[0], 1e-5f);
    EXPECT_NEAR(0.5f, stop.t.x, 1e-5f);
    EXPECT_NEAR(0.2f, left.t.y, 1e-6f);
}

// Gives each built blob to a clip, since a reference pose is found through the reference clip's
// instance ID and needs that clip's bindings as well as its values.
class ClipReferencePoseTest : public ClipOwnerTest
{
protected:
    // A clip owning what the builder made of its curves; its constant.
    va::ClipMuscleConstant* Build(VelkranClipBuilder& builder)
    {
        AnimationClip* clip = NewClip();
        // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
        // function that returns one.
        EXPECT_TRUE(PrepareClipBuilder(builder));
        AnimationClip::ClipBindingConstant bindings;
        va::MuscleClipBlob muscle = BuildMuscleClip(builder, AnimationClipSettings(), false, bindings);
        // Taken before the move below. The clip owns the blob from then on, so this pointer is
        // good only while the clip lives and keeps that blob.
        va::ClipMuscleConstant* constant = muscle.get();
        clip->SetMuscleClip(std::move(muscle), 256, std::move(bindings));
        return constant;
    }
};

// Arm, Hand and the muscle are bound alike in both clips and take the reference's values. Leg is a
// rotation here and an Euler curve there, and the last float has no counterpart, so their slots
// stay 0.
TEST_F(ClipReferencePoseTest, TheReferencePoseHoldsTheReferenceClipsValuesWhereBothBindAPropertyTheSameWay)
{
    const AnimationCurveTpl<Vector3f> armOwn = Curve<Vector3f>({{0.0f, Vector3f(0, 0, 0)}, {1.0f, Vector3f(1, 1, 1)}});
    const AnimationCurveTpl<Vector3f> armRef = Curve<Vector3f>({{0.0f, Vector3f(5, 6, 7)}});
    const AnimationCurveTpl<Vector3f> handOwn = Curve<Vector3f>({{0.0f, Vector3f(1, 2, 3)}});
    const AnimationCurveTpl<Vector3f> handRef = Curve<Vector3f>({{0.0f, Vector3f(10, 20, 30)}});
    const AnimationCurveTpl<Quaternionf> legOwn = Curve<Quaternionf>({{0.0f, Quaternionf(0, 0.6f, 0, 0.8f)}});
    const AnimationCurveTpl<Vector3f> legRef = Curve<Vector3f>({{0.0f, Vector3f(40, 0, 0)}});
    const AnimationCurveTpl<float> muscleOwn = Curve<float>({{0.0f, 0.1f}});
    const AnimationCurveTpl<float> muscleRef = Curve<float>({{0.0f, 0.2f}, {2.0f, 0.6f}});
    const AnimationCurveTpl<float> onlyOwn = Curve<float>({{0.0f, 9.0f}});

    VelkranClipBuilder own;
    AddPositionCurveToClipBuilder(armOwn, "Arm", own, false);
    AddRotationCurveToClipBuilder(legOwn, "Leg", own, false);
    AddEulerCurveToClipBuilder(handOwn, "Hand", own, false);
    AddGenericCurveToClipBuilder(muscleOwn, Muscle(60), own, false);
    AddGenericCurveToClipBuilder(onlyOwn, Property(5), own, false);
    // Built first, so it becomes m_Clips[0]; the reference is built second and becomes m_Clips[1].
    // The indices below rely on this order.
    va::ClipMuscleConstant* clip = Build(own);
    VelkranClipBuilder ref;
    AddPositionCurveToClipBuilder(armRef, "Arm", ref, false);
    AddEulerCurveToClipBuilder(handRef, "Hand", ref, false);
    AddEulerCurveToClipBuilder(legRef, "Leg", ref, false);
    // This is the reference's only moving curve, so its slot comes before those of Arm, Hand and
    // Leg. Slots thus differ between the clips, and values have to be matched by binding, not by
    // position.
    AddGenericCurveToClipBuilder(muscleRef, Muscle(60), ref, false);
    Build(ref);
    ASSERT_EQ(12u, clip->GetTotalCurveCount());

    AnimationClipSettings settings;
    settings.hasReferencePose = true;
    settings.referenceClip = m_Clips[1]->GetInstanceID();
    // Halfway through the reference muscle's two keys: from 0.2 to 0.6 with equal slopes at both
    // ends, the middle is 0.4.
    settings.referenceTime = 1.0f;
    PatchMuscleClipWithInfo(m_Clips[0], settings, false, clip);
    // Slots: Arm (streamed 0-2); constant Leg 3-6, Hand 7-9, muscle 10, float 11.
    const std::vector<float> expected = {5, 6, 7, 0, 0, 0, 0, 10, 20, 30, 0.4f, 0};
    ASSERT_EQ(expected.size(), clip->m_ValueArrayReferencePose.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], clip->m_ValueArrayReferencePose[i], 1e-6f) << i;

    // A reference that is not there leaves the pose as it was.
    settings.referenceClip = 999999;
    // Emptied so that "left as it was" can be told apart from a pose filled again with the twelve
    // earlier values or with zeros.
    clip->m_ValueArrayReferencePose.clear();
    PatchMuscleClipWithInfo(m_Clips[0], settings, false, clip);
    EXPECT_TRUE(clip->m_ValueArrayReferencePose.empty());
}
} // namespace
