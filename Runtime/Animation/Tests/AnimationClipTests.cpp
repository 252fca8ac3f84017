// The clip asset in memory: its time range from curves, reference keys, events and the muscle
// clip, its length, its summaries and statistics, and the notices its users and the legacy states
// receive.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Tests/ClipOwnerTest.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
constexpr float kInf = std::numeric_limits<float>::infinity();

class AnimationClipTest : public ClipOwnerTest
{
protected:
    // Clips are destroyed while a test's callback is still set, so that callback must cope with
    // the null clip a destroyed clip reports. The callback is shared by all clips, so without the
    // reset the next test's clips would still call it.
    void TearDown() override
    {
        DestroyClips();
        AnimationClip::SetDidModifyClipCallback(nullptr);
        RuntimeStartupTest::TearDown();
    }
    // The range takes only the two key times from this curve; the values 0 and 1 do not matter to
    // it. Editing through GetFloatCurves sends no notice, so add curves before the first GetRange
    // or GetLength, or the cached range stays in use.
    static void AddFloatCurve(AnimationClip& clip, float from, float to)
    {
        AnimationClip::FloatCurve curve;
        curve.curve.AddKey(Keyframe(from, 0.0f));
        curve.curve.AddKey(Keyframe(to, 1.0f));
        clip.GetFloatCurves().push_back(curve);
    }
    static velkran::animation::MuscleClipBlob Muscle(float start, float stop)
    {
        auto muscle = velkran::animation::MuscleClipBlob();
        muscle->m_StartTime = start;
        muscle->m_StopTime = stop;
        return muscle;
    }
};

TEST_F(AnimationClipTest, TheRangeCoversCurvesReferenceFramesFiniteEventsAndTheMuscleClipOfAnAnimatorClip)
{
    const struct
    {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers, and each case
        // works only on the clip it is handed.
        void (*build)(AnimationClip&);
        float start, stop;
    } cases[] = {
        {"empty", [](AnimationClip&) {}, 0.0f, 1.0f},
        {"curves from -1 to 3", [](AnimationClip& c) { AddFloatCurve(c, -1.0f, 3.0f); }, -1.0f, 3.0f},
        {"a reference key lasts one frame",
         [](AnimationClip& c)
         {
             // At 30 samples a second one frame lasts 1/30 s, so the key at 2 stretches the range
             // to about 2.033.
             c.SetSampleRate(30.0f);
             AnimationClip::PPtrCurve curve;
             curve.curve.push_back({2.0f, 7});
             c.GetPPtrCurves().push_back(curve);
         },
         2.0f, 2.0f + 1.0f / 30.0f},
        {"events, infinite and not-a-number ones ignored",
         [](AnimationClip& c)
         {
             AddFloatCurve(c, 1.0f, 2.0f);
             AnimationEvent first, last;
             first.time = std::nanf("");
             last.time = kInf;
             c.GetEvents() = {first, last};
             AnimationEvent inside;
             inside.time = 0.5f;
             // The finite event goes between the two that are not finite. At 0.5 it lies before
             // the first key at 1, yet the expected start stays 1: an event between the ends of
             // the list does not widen the range, so the list has to be in time order.
             c.GetEvents().insert(c.GetEvents().begin() + 1, inside);
         },
         1.0f, 2.0f},
        {"events widen the range",
         [](AnimationClip& c)
         {
             AddFloatCurve(c, 1.0f, 2.0f);
             AnimationEvent early, late;
             early.time = 0.25f;
             late.time = 4.0f;
             c.GetEvents() = {early, late};
         },
         0.25f, 4.0f},
        {"an Animator clip starts from its muscle clip",
         [](AnimationClip& c)
         {
             // The muscle clip's 0.5 to 5 encloses the curve's 1 to 2, so the curve changes
             // nothing. The size passed here must not be 0, or the muscle clip would count as
             // none.
             c.SetMuscleClip(Muscle(0.5f, 5.0f), 64, {});
             AddFloatCurve(c, 1.0f, 2.0f);
         },
         0.5f, 5.0f},
        {"a legacy clip ignores its muscle clip",
         [](AnimationClip& c)
         {
             c.SetLegacy(true);
             c.SetMuscleClip(Muscle(0.5f, 5.0f), 64, {});
         },
         0.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        // A new clip for each case, so no range cached by an earlier one is read.
        AnimationClip& clip = *NewClip();
        c.build(clip);
        const std::pair<float, float> range = clip.GetRange();
        EXPECT_FLOAT_EQ(c.start, range.first) << c.name;
        EXPECT_FLOAT_EQ(c.stop, range.second) << c.name;
        // Length is not stop minus start: for the curves from -1 to 3 it is 3, not 4.
        EXPECT_FLOAT_EQ(c.stop, clip.GetLength()) << c.name << ": the length is the stop time";
    }
}

TEST_F(AnimationClipTest, ASampleRateBelowTheFloorOrNotANumberIsRefusedAndLogged)
{
    // Not a number passed the rate's test (every comparison with it is false) and turned every
    // range that a reference curve widens into not-a-number.
    AnimationClip& clip = *NewClip();
    AnimationClip::PPtrCurve curve;
    curve.curve.push_back({1.0f, 3});
    clip.GetPPtrCurves().push_back(curve);
    // 1e-6 is above 0 and still refused, so the floor is a small positive rate.
    for (const float refused : {0.0f, -2.0f, 1e-6f, std::nanf("")})
    {
        LogCapture log;
        clip.SetSampleRate(refused);
        ASSERT_EQ(1u, log.Count()) << refused;
        EXPECT_EQ(kLogTypeLog, log.Lines()[0].type);
        EXPECT_EQ("Framerate of 0 or less is not allowed", log.Lines()[0].text.substr(0, 37));
        EXPECT_EQ(60.0f, clip.GetSampleRate()) << refused;
    }
    // Drops any cached range so that the next one is computed from the rate in force: the key at 1
    // plus one frame of 1/60 s.
    clip.ClearCachedRange();
    EXPECT_FLOAT_EQ(1.0f + 1.0f / 60.0f, clip.GetRange().second);
    LogCapture quiet;
    clip.SetSampleRate(24.0f);
    EXPECT_EQ(0u, quiet.Count());
    EXPECT_EQ(24.0f, clip.GetSampleRate());
}

TEST_F(AnimationClipTest, ChangesResetTheCachedRangeAndReachTheLegacyStatesAndTheMuscleDataGoesWhenAsked)
{
    // Static because the callback is a lambda without captures, and cleared because a static
    // outlives one run of the test.
    static std::vector<AnimationClip*> s_Told;
    s_Told.clear();
    AnimationClip::SetDidModifyClipCallback([](AnimationClip* clip, AnimationClip*) { s_Told.push_back(clip); });
    AnimationClip& clip = *NewClip();
    AddFloatCurve(clip, 0.0f, 2.0f);
    EXPECT_EQ(2.0f, clip.GetLength());
    clip.GetFloatCurves()[0].curve.GetKey(1).time = 3.0f;
    EXPECT_EQ(2.0f, clip.GetLength()) << "cached until a notice";
    clip.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(3.0f, clip.GetLength());
    ASSERT_EQ(1u, s_Told.size());
    EXPECT_EQ(&clip, s_Told[0]);

    clip.SetMuscleClip(Muscle(0.0f, 1.0f), 32, {});
    ASSERT_NE(nullptr, clip.GetRuntimeAsset());
    clip.ClipWasModified(false);
    EXPECT_NE(nullptr, clip.GetRuntimeAsset());
    clip.ClipWasModified(true);
    EXPECT_EQ(nullptr, clip.GetRuntimeAsset()) << "dropped, and nothing rebuilds it";
    // One notice from AwakeFromLoad and one from each ClipWasModified call, whatever its flag;
    // SetMuscleClip sent none.
    EXPECT_EQ(3u, s_Told.size());

    clip.SetMuscleClip(Muscle(0.0f, 1.0f), 0, {});
    EXPECT_EQ(nullptr, clip.GetRuntimeAsset()) << "a muscle clip of size 0 counts as none";

    // Going away: the states hear of it with no clip.
    AnimationClip* doomed = NewClip();
    // The clip leaves the fixture's list before it is destroyed here, or TearDown would destroy it
    // a second time. This relies on NewClip adding at the back.
    m_Clips.pop_back();
    DestroySingleObject(doomed);
    EXPECT_EQ(nullptr, s_Told.back());
}

TEST_F(AnimationClipTest, ScriptsEventsStaySortedAndTellTheUsersOnlyWhenTheyMoveTheClipsEnd)
{
    static int s_Told;
    s_Told = 0;
    AnimationClip::SetDidModifyClipCallback([](AnimationClip* clip, AnimationClip*)
                                            { s_Told += clip != nullptr ? 1 : 0; });
    AnimationClip& clip = *NewClip();
    AddFloatCurve(clip, 0.0f, 2.0f);
    const auto event = [](float time, const char* name)
    {
        AnimationEvent e;
        e.time = time;
        e.functionName = name;
        return e;
    };
    // Given out of order on purpose. All three times lie within the curve's 0 to 2, so the end
    // stays at 2 and no notice goes out.
    clip.SetRuntimeEvents({event(1.5f, "c"), event(0.5f, "a"), event(1.0f, "b")});
    EXPECT_EQ(0, s_Told) << "inside the range";
    clip.AddRuntimeEvent(event(1.0f, "new"));
    EXPECT_EQ(0, s_Told);
    clip.AddRuntimeEvent(event(3.0f, "late"));
    EXPECT_EQ(1, s_Told) << "past the last key";
    EXPECT_EQ(3.0f, clip.GetLength());
    std::string order;
    for (const AnimationEvent& e : clip.GetEvents())
        order += e.functionName + " ";
    EXPECT_EQ("a new b c late ", order) << "an added event goes before those of its time";
    clip.SetRuntimeEvents({});
    EXPECT_EQ(2, s_Told) << "the end moved back";
    EXPECT_EQ(2.0f, clip.GetLength());
}

TEST_F(AnimationClipTest, SummariesAndStatisticsReadTheMuscleClipAndItsBindings)
{
    AnimationClip& none = *NewClip();
    AnimationClipStats stats;
    none.GetStats(stats);
    EXPECT_EQ(0, stats.totalCurves);
    EXPECT_EQ(0.0f, none.GetAverageDuration());
    EXPECT_FALSE(none.IsLooping());
    EXPECT_FALSE(none.IsHumanMotion());

    AnimationClip& clip = *NewClip();
    auto muscle = Muscle(1.0f, 3.5f);
    muscle->m_AverageSpeed = Vector3f(3.0f, 0.0f, 4.0f);
    muscle->m_AverageAngularSpeed = 2.0f;
    muscle->m_LoopTime = true;
    muscle->m_ConstantCurveCount = 2;
    muscle->m_DenseCurveCount = 3;
    muscle->m_StreamedCurveCount = 5;
    AnimationClip::ClipBindingConstant bindings;
    // Appends to the one shared list, so the call near the end of the test adds to the bindings
    // already there.
    auto bind = [&](uint16_t classID, uint32_t attribute, uint8_t customType = 0, uint8_t pptr = 0)
    {
        GenericBinding b;
        b.classID = classID;
        b.attribute = attribute;
        b.customType = customType;
        b.isPPtrCurve = pptr;
        bindings.genericBindings.push_back(b);
    };
    bind(4, kBindPosition);
    bind(4, kBindRotation);
    bind(4, kBindScale);
    bind(4, kBindEulerRotation);
    bind(4, 9);                // no transform kind: counts nowhere
    bind(224, kBindPosition);  // a rect transform binding is generic
    bind(95, 13, kBindMuscle); // a root or motion value
    bind(23, 0x1234, 0, 1);
    // The blob is moved away and must not be used afterwards, while the bindings are kept for the
    // second muscle clip below.
    clip.SetMuscleClip(std::move(muscle), 512, bindings);
    clip.GetStats(stats);
    EXPECT_EQ(512, stats.size);
    EXPECT_EQ(1, stats.positionCurves);
    EXPECT_EQ(1, stats.quaternionCurves);
    EXPECT_EQ(1, stats.scaleCurves);
    EXPECT_EQ(1, stats.eulerCurves);
    EXPECT_EQ(1, stats.genericCurves);
    EXPECT_EQ(1, stats.muscleCurves);
    EXPECT_EQ(1, stats.pptrCurves);
    // A position, scale or Euler binding counts as 3 curves, a quaternion as 4, and a generic,
    // muscle or reference binding as 1, which makes 16. The constant, dense and streamed counts
    // come from the muscle clip and are not part of this sum.
    EXPECT_EQ(3 + 4 + 3 + 3 + 1 + 1 + 1, stats.totalCurves);
    EXPECT_EQ(2, stats.constantCurves);
    EXPECT_EQ(3, stats.denseCurves);
    EXPECT_EQ(5, stats.streamCurves);
    // Stop minus start, 3.5 - 1, unlike GetLength, which gives the stop time.
    EXPECT_FLOAT_EQ(2.5f, clip.GetAverageDuration());
    // The speed (3, 0, 4) has length 5, and the angular speed of 2 doubles it to 10.
    EXPECT_FLOAT_EQ(5.0f * (1.0f + 1.0f), clip.GetApparentSpeed());
    EXPECT_TRUE(clip.IsLooping());
    EXPECT_FALSE(clip.IsHumanMotion()) << "index 13 is a motion value";
    bind(95, 14, kBindMuscle);
    // The earlier bindings are still in the list, so a single muscle binding among the others is
    // enough to make the clip human motion.
    clip.SetMuscleClip(Muscle(0.0f, 1.0f), 8, bindings);
    EXPECT_TRUE(clip.IsHumanMotion()) << "index 14 is a muscle";
}
} // namespace
