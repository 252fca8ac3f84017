// Editing a clip's curves by property path (the script API's SetCurve and GetCurve), cutting a
// range into another clip with a loop key, and the compressed rotation records' negative-time note.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Meshes/CompressedAnimationCurve.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace AnimationClipCurvesTests
{
// Each test gets its clips from the fixture, edits them, then reads back the curve sets the clip
// keeps apart (position, rotation, Euler, scale, float) and the number of change notices. Notices
// arrive through a global callback that raises this shared counter, so the fixture zeroes it
// before a test and unhooks the callback before the clips are destroyed. The curve tests share one
// two-key curve, and sampled values are held against a Hermite formula written separately from the
// engine's evaluation.
int gClipNotices = 0;
// Counts only calls whose first clip is not null; the second argument plays no part.
void CountClipNotice(AnimationClip* clip, AnimationClip*)
{
    if (clip != nullptr)
        ++gClipNotices;
}

class AnimationClipCurvesTest : public RuntimeStartupTest
{
protected:
    // The engine must be up before a clip can be produced. A failed assertion here makes gtest
    // skip the test body, though TearDown still runs.
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
        gClipNotices = 0;
        AnimationClip::SetDidModifyClipCallback(CountClipNotice);
    }
    void TearDown() override
    {
        // Unhooked before the clips go, so that destroying them can no longer reach the counter.
        AnimationClip::SetDidModifyClipCallback(nullptr);
        // Newest clip first, and all of them before the base class tears down the runtime they
        // live in.
        for (auto it = m_Clips.rbegin(); it != m_Clips.rend(); ++it)
            DestroySingleObject(*it);
        RuntimeStartupTest::TearDown();
    }
    // The fixture owns the clip it returns and destroys it in TearDown, so a test must not destroy
    // it itself.
    AnimationClip* LegacyClip()
    {
        auto* clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, kCreateObjectDefault));
        // SetCurve refuses clips that are not legacy, so without this the edits below would only
        // log errors.
        clip->SetLegacy(true);
        // The name matters: the compression test looks for it in the logged text.
        clip->SetName("Edited");
        m_Clips.push_back(clip);
        return clip;
    }
    std::vector<AnimationClip*> m_Clips;
};

// Two keys with their own slopes: 1 → 3 over [0.5, 2.5], slopes 2 and -1.
AnimationCurve TwoKeyCurve()
{
    AnimationCurve curve;
    Keyframe first(0.5f, 1.0f);
    // Between the keys only the first key's outSlope and the second's inSlope shape the curve.
    first.inSlope = first.outSlope = 2.0f;
    Keyframe second(2.5f, 3.0f);
    second.inSlope = second.outSlope = -1.0f;
    curve.AddKey(first);
    curve.AddKey(second);
    return curve;
}

// The cubic Hermite segment written out.
float Hermite(float t, float t0, float p0, float m0, float t1, float p1, float m1)
{
    // Slopes are per unit of time, hence the factor dt on m0 and m1; t0 and t1 must differ, or s
    // divides by zero. For the shared curve at t = 1.5: dt = 2, s = 0.5, the weights are 0.5,
    // 0.125, 0.5 and -0.125, and the sum is 0.5 + 0.5 + 1.5 + 0.25 = 2.75.
    const float dt = t1 - t0;
    const float s = (t - t0) / dt;
    const float h00 = 2 * s * s * s - 3 * s * s + 1;
    const float h10 = s * s * s - 2 * s * s + s;
    const float h01 = -2 * s * s * s + 3 * s * s;
    const float h11 = s * s * s - s * s;
    return h00 * p0 + h10 * dt * m0 + h01 * p1 + h11 * dt * m1;
}

TEST_F(AnimationClipCurvesTest, ATransformComponentSetByNameFollowsTheGivenCurveAndTheOthersTakeTheirDefaults)
{
    AnimationClip* clip = LegacyClip();
    const AnimationCurve curve = TwoKeyCurve();
    clip->SetCurve("Root/Arm", 4, 0, "m_LocalPosition.y", &curve, true);
    clip->SetCurve("Root/Arm", 4, 0, "localScale.z", &curve, true);
    clip->SetCurve("Root/Arm", 4, 0, "m_LocalEulerAnglesHint.x", &curve, true); // a prefix is enough
    // One notice for each edit, as all three pass true as the last argument.
    EXPECT_EQ(3, gClipNotices);
    ASSERT_EQ(1u, clip->GetPositionCurves().size());
    ASSERT_EQ(1u, clip->GetScaleCurves().size());
    ASSERT_EQ(1u, clip->GetEulerCurves().size());
    EXPECT_TRUE(clip->GetFloatCurves().empty());
    // Both key times and three between them; nothing outside the keys, where the wrap mode would
    // decide the value.
    for (float t : {0.5f, 0.9f, 1.5f, 2.2f, 2.5f})
    {
        SCOPED_TRACE(t);
        const Vector3f position = clip->GetPositionCurves()[0].curve.Evaluate(t);
        EXPECT_NEAR(Hermite(t, 0.5f, 1.0f, 2.0f, 2.5f, 3.0f, -1.0f), position.y, 1e-5f);
        // Components nobody set read exactly 0 in a position, but 1 in a scale, so a half-set
        // scale does not flatten the object.
        EXPECT_EQ(0.0f, position.x);
        EXPECT_EQ(0.0f, position.z);
        const Vector3f scale = clip->GetScaleCurves()[0].curve.Evaluate(t);
        EXPECT_EQ(1.0f, scale.x);
        EXPECT_NEAR(Hermite(t, 0.5f, 1.0f, 2.0f, 2.5f, 3.0f, -1.0f), scale.z, 1e-5f);
    }

    // Read back by component; the short name and the Euler set are not read, "localRotation.x"
    // names a float curve, which there is none of.
    AnimationCurve read;
    ASSERT_TRUE(clip->GetCurve("Root/Arm", 4, 0, "m_LocalPosition.y", read));
    ASSERT_EQ(2, read.GetKeyCount());
    // The second key's value shows that the given component was read and not one of the default
    // ones.
    EXPECT_EQ(3.0f, read.GetKey(1).value);
    EXPECT_FALSE(clip->GetCurve("Root/Arm", 4, 0, "localPosition.y", read));
    EXPECT_FALSE(clip->GetCurve("Root/Arm", 4, 0, "m_LocalRotation.x", read)) << "no rotation curve";
    EXPECT_FALSE(clip->GetCurve("Elsewhere", 4, 0, "m_LocalPosition.y", read));
}

TEST_F(AnimationClipCurvesTest, PropertiesThatAreNoTransformsAreFloatCurvesOfTheirClassPathAttributeAndScript)
{
    AnimationClip* clip = LegacyClip();
    AnimationCurve curve = TwoKeyCurve();
    // The class decides before the name does: the same attribute on class 4 would have gone to the
    // position set.
    clip->SetCurve("Panel", 224, 0, "m_LocalPosition.x", &curve, true); // a rect transform's own field
    clip->SetCurve("Root", 4, 0, "localRotation.x", &curve, false);     // the rotation set, not a float
    clip->SetCurve("Lamp", 108, 7, "m_Intensity", &curve, true);
    // Stored in the order of the edits: the panel's curve at 0, the lamp's at 1.
    ASSERT_EQ(2u, clip->GetFloatCurves().size());
    EXPECT_EQ("m_LocalPosition.x", clip->GetFloatCurves()[0].attribute);
    EXPECT_EQ(224, clip->GetFloatCurves()[0].classID);
    EXPECT_EQ(7, clip->GetFloatCurves()[1].script);
    EXPECT_EQ(1u, clip->GetRotationCurves().size());

    // The extra key tells the new curve from the old: 3 keys are read back after the replacement,
    // not 2.
    curve.AddKey(Keyframe(4.0f, 9.0f));
    clip->SetCurve("Lamp", 108, 7, "m_Intensity", &curve, true); // replaces
    AnimationCurve read;
    ASSERT_TRUE(clip->GetCurve("Lamp", 108, 7, "m_Intensity", read));
    EXPECT_EQ(3, read.GetKeyCount());
    EXPECT_FALSE(clip->GetCurve("Lamp", 108, 0, "m_Intensity", read)) << "another script";
    EXPECT_FALSE(clip->GetCurve("Root", 4, 0, "localRotation.x", read)) << "the float set holds none";

    // A null curve means removal; the panel's entry, of another class and path, has to survive it.
    clip->SetCurve("Lamp", 108, 7, "m_Intensity", nullptr, true);
    ASSERT_EQ(1u, clip->GetFloatCurves().size());
    EXPECT_EQ(224, clip->GetFloatCurves()[0].classID);
    // The four are the panel's curve and the lamp's being set, replaced and removed.
    EXPECT_EQ(4, gClipNotices) << "the unnotified rotation edit told nobody";
}

TEST_F(AnimationClipCurvesTest, RefusedEditsLogTheirTextAndLeaveTheClipAsTheySay)
{
    const AnimationCurve curve = TwoKeyCurve();
    // Where remove is true the edit passes a null curve. The text is what the log line must begin
    // with; more may follow it.
    const struct
    {
        const char* name;
        bool legacy;
        int classID;
        const char* attribute;
        bool remove;
        const char* text;
    } cases[] = {
        {"not legacy", false, 4, "m_LocalPosition.x", false,
         "Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips"},
        {"no component", true, -1, "m_Enabled", false,
         "Can't assign curve because the type does not inherit from Component."},
        {"no component letter", true, 4, "m_LocalRotation", false,
         "Can't assign curve because m_LocalRotation is not a valid Transform property."},
        {"w of a position", true, 4, "m_LocalPosition.w", false,
         "Can't assign curve because m_LocalPosition.w is not a valid Transform property."},
        {"one rotation component", true, 4, "m_LocalRotation.x", true,
         "Can't remove individual animation rotation curve m_LocalRotation.x you must remove the entire animation "
         "curve with m_LocalRotation."},
        {"one Euler component", true, 4, "localEuler.z", true,
         "Can't remove individual rotation animation curve localEuler.z you must remove the entire animation curve "
         "with m_LocalEuler."},
        {"one position component", true, 4, "m_LocalPosition.x", true,
         "Can't remove individual position animation curve m_LocalPosition.x you must remove the entire animation "
         "curve with m_LocalPosition."},
        {"one scale component", true, 4, "m_LocalScale.y", true,
         "Can't remove individual scale animation curve m_LocalScale.y you must remove the entire animation curve "
         "with m_LocalScale."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new clip for each case, so records left by one refusal cannot add to the counts of the
        // next.
        AnimationClip* clip = LegacyClip();
        clip->SetLegacy(c.legacy);
        for (const char* attribute : {"m_LocalPosition.y", "m_LocalScale.y", "m_LocalEuler.y", "m_LocalRotation.y"})
            clip->AddFloatCurve(curve, "unused", 108, attribute); // decoys for a wrong match
        // One record in each transform set, so a refused removal that still took something would
        // show as fewer than four.
        if (c.remove)
        {
            clip->SetCurve("Root", 4, 0, "m_LocalRotation.y", &curve, false);
            clip->SetCurve("Root", 4, 0, "m_LocalEuler.y", &curve, false);
            clip->SetCurve("Root", 4, 0, "m_LocalPosition.y", &curve, false);
            clip->SetCurve("Root", 4, 0, "m_LocalScale.y", &curve, false);
        }
        // Capture starts after the preparation, so the single line expected comes from the edit
        // under test.
        LogCapture log;
        clip->SetCurve("Root", c.classID, 0, c.attribute, c.remove ? nullptr : &curve, true);
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ(std::string(c.text), log.Lines()[0].text.substr(0, std::string(c.text).size()));
        EXPECT_EQ(kLogTypeError, log.Lines()[0].type);
        // The four decoys are still there: a refusal neither adds a float curve nor removes one of
        // similar name.
        EXPECT_EQ(4u, clip->GetFloatCurves().size());
        const size_t transformRecords = clip->GetRotationCurves().size() + clip->GetEulerCurves().size() +
                                        clip->GetPositionCurves().size() + clip->GetScaleCurves().size();
        // True for two cases, "m_LocalRotation" and "m_LocalPosition.w": the record for the path
        // is made although the component is then refused, and the edit still notifies. The clip
        // that is not legacy and the class that is no component are turned away earlier and leave
        // no record.
        const bool leavesAnEmptyRecord = !c.remove && c.classID == 4 && c.legacy;
        EXPECT_EQ(c.remove ? 4u : (leavesAnEmptyRecord ? 1u : 0u), transformRecords);
        if (leavesAnEmptyRecord)
        {
            EXPECT_EQ(1, gClipNotices);
        }
        // Reset here because SetUp runs once for the whole table, not once for each case.
        gClipNotices = 0;
    }
}

TEST_F(AnimationClipCurvesTest, WholeTransformCurvesAreRemovedByTheirNamesAndAnEulerRemovalAlwaysNotifies)
{
    AnimationClip* clip = LegacyClip();
    const AnimationCurve curve = TwoKeyCurve();
    for (const char* attribute : {"m_LocalScale.x", "m_LocalEuler.x"})
    {
        clip->SetCurve("A", 4, 0, attribute, &curve, false);
        clip->SetCurve("B", 4, 0, attribute, &curve, false);
    }
    // Gives the clip a runtime asset, so that the edits below can be seen to keep it or drop it.
    clip->SetMuscleClip(velkran::animation::MuscleClipBlob(), 64, {});
    ASSERT_NE(nullptr, clip->GetRuntimeAsset());

    // Removal takes the short name too, without a component letter. With false as the last
    // argument it is silent and the runtime asset stays.
    clip->SetCurve("A", 4, 0, "localScale", nullptr, false);
    ASSERT_EQ(1u, clip->GetScaleCurves().size());
    EXPECT_EQ("B", clip->GetScaleCurves()[0].path);
    EXPECT_EQ(0, gClipNotices);
    EXPECT_NE(nullptr, clip->GetRuntimeAsset());
    clip->SetCurve("Nobody", 4, 0, "m_LocalEuler", nullptr, false);
    EXPECT_EQ(0, gClipNotices) << "nothing removed, nothing told";

    // False is passed here as well, yet removing an Euler curve notifies and drops the runtime
    // asset; the scale removal above did neither.
    clip->SetCurve("A", 4, 0, "m_LocalEuler", nullptr, false);
    ASSERT_EQ(1u, clip->GetEulerCurves().size());
    EXPECT_EQ("B", clip->GetEulerCurves()[0].path);
    EXPECT_EQ(1, gClipNotices);
    EXPECT_EQ(nullptr, clip->GetRuntimeAsset());

    clip->ClearCurves();
    EXPECT_TRUE(clip->GetScaleCurves().empty());
    EXPECT_TRUE(clip->GetEulerCurves().empty());
    EXPECT_EQ(2, gClipNotices);
}

TEST_F(AnimationClipCurvesTest, ACutRangeStartsAtZeroEndsOnTheSourcesValuesAndLoopsOneFrameLater)
{
    AnimationClip* source = LegacyClip();
    source->SetSampleRate(30.0f);
    AnimationCurve ramp; // value = 3 t over [0, 1]
    Keyframe start(0.0f, 0.0f);
    start.inSlope = start.outSlope = 3.0f;
    Keyframe stop(1.0f, 3.0f);
    stop.inSlope = stop.outSlope = 3.0f;
    ramp.AddKey(start);
    ramp.AddKey(stop);
    // Source wraps that differ from a clamp, so the clamp checked later must come from the cut and
    // not from copying.
    ramp.SetPreInfinityInternal(kWrapRepeat);
    ramp.SetPostInfinityInternal(kWrapPingPong);
    source->AddFloatCurve(ramp, "Lamp", 108, "m_Intensity");
    AnimationCurveVec3 positions;
    positions.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0, 0, 0)));
    positions.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(3, 6, 9)));
    source->AddPositionCurve(positions, "Root");
    source->AddScaleCurve(AnimationCurveVec3(), "Empty"); // no keys: nothing to cut
    // A value set only to see that the cut carries it over.
    source->GetFloatCurves()[0].curve.SetRotationOrder(2);

    AnimationClip* looped = LegacyClip();
    AnimationClip* swapped = LegacyClip();
    // Frames 10 to 20 at 30 per second. On the ramp 3 t the cut runs from value 1 at time 0 to
    // value 2 at 1/3, and the loop key sets value 1 again at 1/3 + 1/30 = 11/30.
    ClipAnimation(*source, *looped, 10.0f / 30.0f, 20.0f / 30.0f, true);
    // The same range with its ends exchanged; it has to give the same keys.
    ClipAnimation(*source, *swapped, 20.0f / 30.0f, 10.0f / 30.0f, true);
    ASSERT_EQ(1u, looped->GetFloatCurves().size());
    ASSERT_EQ(1u, looped->GetPositionCurves().size());
    EXPECT_TRUE(looped->GetScaleCurves().empty());

    const AnimationClip::FloatCurve& cut = looped->GetFloatCurves()[0];
    EXPECT_EQ("m_Intensity", cut.attribute);
    EXPECT_EQ(108, cut.classID);
    EXPECT_EQ(2, cut.curve.GetRotationOrder());
    // Start, end and loop key at the least. The end is found by counting back from the last key,
    // so extra keys inside the range do no harm.
    ASSERT_GE(cut.curve.GetKeyCount(), 3);
    EXPECT_EQ(0.0f, cut.curve.GetKey(0).time);
    EXPECT_NEAR(1.0f, cut.curve.GetKey(0).value, 1e-5f);
    const Keyframe& end = cut.curve.GetKey(cut.curve.GetKeyCount() - 2);
    EXPECT_NEAR(1.0f / 3.0f, end.time, 1e-5f);
    EXPECT_NEAR(2.0f, end.value, 1e-5f);
    const Keyframe& loopKey = cut.curve.GetKey(cut.curve.GetKeyCount() - 1);
    EXPECT_NEAR(1.0f / 3.0f + 1.0f / 30.0f, loopKey.time, 1e-5f);
    EXPECT_NEAR(1.0f, loopKey.value, 1e-5f) << "the loop key repeats the first";
    // Wrap mode "once" both ways (a clamp in the curve's own values).
    EXPECT_EQ(kWrapClamp, cut.curve.GetPreInfinityInternal());
    EXPECT_EQ(kWrapClamp, cut.curve.GetPostInfinityInternal());

    const AnimationClip::FloatCurve& other = swapped->GetFloatCurves()[0];
    ASSERT_EQ(cut.curve.GetKeyCount(), other.curve.GetKeyCount());
    for (int i = 0; i < cut.curve.GetKeyCount(); ++i)
        EXPECT_EQ(cut.curve.GetKey(i).value, other.curve.GetKey(i).value);

    // Appended, not replaced; events and settings stay the source's.
    ClipAnimation(*source, *looped, 0.0f, 0.5f, false);
    ASSERT_EQ(2u, looped->GetFloatCurves().size());
    // Without a loop key the last key stays at 0.5; with one it would lie a frame later, near
    // 0.533.
    EXPECT_NEAR(0.5f,
                looped->GetFloatCurves()[1].curve.GetKey(looped->GetFloatCurves()[1].curve.GetKeyCount() - 1).time,
                1e-5f);
}

TEST_F(AnimationClipCurvesTest, CompressingRotationsThatStartBeforeZeroSaysSoOnce)
{
    AnimationClip* clip = LegacyClip();
    // Two curves with a key at -1, so that a note for each curve would log twice.
    for (const char* path : {"A", "B"})
    {
        AnimationCurveQuat curve;
        curve.AddKey(KeyframeTpl<Quaternionf>(-1.0f, Quaternionf(0, 0, 0, 1)));
        curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0, 0, 0, 1)));
        clip->AddQuaternionCurve(curve, path);
    }
    // Five records to begin with: compression must cut the list to one for each rotation curve,
    // not append to it.
    std::vector<CompressedAnimationCurve> records(5);
    LogCapture log;
    clip->CompressCurves(records);
    EXPECT_EQ(2u, records.size());
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(kLogTypeLog, log.Lines()[0].type);
    EXPECT_NE(std::string::npos,
              log.Lines()[0].text.find("Animation Clip Edited contains negative time keys. This may cause your "
                                       "animation to look wrong, as negative time keys are not supported in "
                                       "compressed animation clips!"));

    AnimationClip* back = LegacyClip();
    // This curve must vanish: decompression replaces the rotation set, or three curves would be
    // counted below.
    back->AddQuaternionCurve(AnimationCurveQuat(), "stale");
    back->DecompressCurves(records);
    ASSERT_EQ(2u, back->GetRotationCurves().size());
    // Curves come back in the order they were compressed, and the key before zero still counts
    // among the two.
    EXPECT_EQ("B", back->GetRotationCurves()[1].path);
    EXPECT_EQ(2, back->GetRotationCurves()[1].curve.GetKeyCount());
}
} // namespace AnimationClipCurvesTests
