// The built-in filters on a running audio kit: their defaults and clamps, the parameters their
// units report, bypass while disabled, reverb presets, the low-pass cutoff and curve, old low-pass
// data normalised by its source's distance, and a listener taking its object's filters.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <cmath>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Filters/AudioSourceFilter.h"
#include "Runtime/Audio/Filters/ReverbPresets.h"
#include "Runtime/Objects/BatchDelete.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/AudioTestManager.h"
#include "Tests/Support/RuntimeStartup.h"

namespace
{
// Adds helpers to the running-audio fixture, whose m_Objects takes the id of each object made here
// and whose m_Audio is the manager under test.
class AudioFilterTest : public AudioRuntimeTest
{
protected:
    // Builds an object with a transform, an audio behaviour and the filter, in that order, and
    // returns the component found as T. T may be the base class, as the test of all defaults uses
    // it.
    template<class T>
    T& Holding(const char* filter, const char* other = nullptr)
    {
        // A filter's object needs an audio behaviour first.
        GameObject& object =
            CreateGameObject("Filtered", "Transform", other != nullptr ? other : "AudioSource", filter, nullptr);
        m_Objects.push_back(object.GetInstanceID());
        return *object.QueryComponent<T>();
    }
    // The length comes from the unit itself, so comparing the result with an expected list also
    // checks how many parameters the unit has. No value text is asked for, hence the null buffer
    // of length 0.
    static std::vector<float> Parameters(FMOD::DSP* unit)
    {
        int count = 0;
        unit->getNumParameters(&count);
        std::vector<float> values(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            unit->getParameter(i, &values[size_t(i)], nullptr, 0);
        return values;
    }
    static bool Bypassed(FMOD::DSP* unit)
    {
        bool bypass = false;
        unit->getBypass(&bypass);
        return bypass;
    }
};

// What a low-pass of an older version stored: the behaviour's fields, resonance and curve.
struct StoredLowPass
{
    int version;
    AudioLowPassFilter* filter;
    static const char* GetTypeString() { return "AudioLowPassFilter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Calls the behaviour's transfer directly, because the filter's own would set version 3
        // and write its fields as well.
        filter->Behaviour::Transfer(transfer);
        transfer.SetVersion(version);
        transfer.Transfer(filter->m_LowpassResonanceQ, "m_LowpassResonanceQ");
        transfer.Transfer(const_cast<AnimationCurve&>(filter->GetCustomLowpassLevelCurve()), "lowpassLevelCustomCurve");
    }
};
} // namespace

TEST_F(AudioFilterTest, EachFilterPushesItsDefaultsToAUnitOfItsTypeWhenEnabled)
{
    const float lowPassCutoff = 5000; // the unit's own: the filter's push leaves the cutoff to its owner
    // The lists are in parameter order. The final 0 of the chorus is its feedback and the third
    // value of the echo is its channel count, two parameters the filters never set.
    const struct
    {
        const char* name;
        FMOD_DSP_TYPE type;
        std::vector<float> parameters;
    } cases[] = {
        {"AudioChorusFilter", FMOD_DSP_TYPE_CHORUS, {0.5f, 0.5f, 0.5f, 0.5f, 40, 0.8f, 0.03f, 0}},
        {"AudioDistortionFilter", FMOD_DSP_TYPE_DISTORTION, {0.5f}},
        {"AudioEchoFilter", FMOD_DSP_TYPE_ECHO, {500, 0.5f, 0, 1, 1}},
        {"AudioHighPassFilter", FMOD_DSP_TYPE_HIGHPASS, {5000, 1}},
        {"AudioLowPassFilter", FMOD_DSP_TYPE_LOWPASS, {lowPassCutoff, 1}},
        {"AudioReverbFilter", FMOD_DSP_TYPE_SFXREVERB, {0, 0, 0, 1, 0.5f, -10000, 0, 0, 0.04f, 100, 100, 5000, 0, 250}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Creating the object enables the filter, so the unit should already be made, pushed to
        // and out of bypass before GetDSP is asked for it.
        AudioFilter& filter = Holding<AudioFilter>(c.name);
        EXPECT_EQ(c.type, filter.GetType());
        FMOD::DSP* unit = filter.GetDSP();
        ASSERT_NE(nullptr, unit);
        EXPECT_FALSE(Bypassed(unit));
        // Starts as a non-null pointer, so the null found afterwards shows that the kit reported
        // no user data, not that the call left the variable untouched.
        void* data = &filter;
        unit->getUserData(&data);
        EXPECT_EQ(nullptr, data);
        EXPECT_EQ(c.parameters, Parameters(unit));
    }
}

TEST_F(AudioFilterTest, ConsistencyChecksClampStoredValuesToTheirRanges)
{
    AudioEchoFilter& echo = Holding<AudioEchoFilter>("AudioEchoFilter");
    const struct
    {
        // 0xFFFFFFF0 is -16 when read as signed, so it ends at the minimum of 10 and not at 5000;
        // 700 lies inside the range and stays.
        uint32_t stored, checked;
    } delays[] = {{3, 10}, {6000, 5000}, {0xFFFFFFF0u, 10}, {700, 700}};
    for (const auto& d : delays)
    {
        echo.m_Delay = d.stored;
        echo.CheckConsistency();
        EXPECT_EQ(d.checked, echo.m_Delay) << d.stored;
    }
    // One value above its range and one below it, to see both ends of the 0 to 1 clamp.
    echo.m_WetMix = 2;
    echo.m_DecayRatio = -1;
    echo.CheckConsistency();
    EXPECT_EQ(1, echo.m_WetMix);
    EXPECT_EQ(0, echo.m_DecayRatio);

    AudioReverbFilter& reverb = Holding<AudioReverbFilter>("AudioReverbFilter");
    // Puts the unclamped defaults back, so that the rolloff of 10 can be seen before the check
    // turns it into 0.
    reverb.Reset();
    EXPECT_EQ(10, reverb.m_RoomRolloff);
    reverb.CheckConsistency();
    EXPECT_EQ(0, reverb.m_RoomRolloff) << "its default lies past its range";
    reverb.m_DecayTime = 50;
    reverb.m_HFReference = 1;
    reverb.CheckConsistency();
    EXPECT_EQ(20, reverb.m_DecayTime);
    EXPECT_EQ(20, reverb.m_HFReference);

    AudioChorusFilter& chorus = Holding<AudioChorusFilter>("AudioChorusFilter");
    // A delay of 0 is raised to 0.1, as the chorus range does not reach down to zero.
    chorus.m_Delay = 0;
    chorus.m_Rate = 30;
    chorus.CheckConsistency();
    EXPECT_FLOAT_EQ(0.1f, chorus.m_Delay);
    EXPECT_EQ(20, chorus.m_Rate);
}

TEST_F(AudioFilterTest, ADisabledFiltersUnitStartsBypassedAndEnablingPushesEveryParameter)
{
    AudioHighPassFilter& filter = Holding<AudioHighPassFilter>("AudioHighPassFilter");
    filter.SetEnabled(false);
    // The unit made when the filter was created is released here, so the GetDSP below has to make
    // a new one while the filter is disabled.
    filter.Cleanup();
    filter.m_CutoffFrequency = 800;
    filter.m_HighpassResonanceQ = 3;
    FMOD::DSP* unit = filter.GetDSP();
    ASSERT_NE(nullptr, unit);
    EXPECT_TRUE(Bypassed(unit)) << "made for a disabled filter";
    // 5000 and 1 are the kit's own defaults. They differ from the stored 800 and 3, which shows
    // that making a unit does not push.
    EXPECT_EQ((std::vector<float>{5000, 1}), Parameters(unit)) << "nothing pushed yet";
    // Enabling runs AddToManager, which keeps the same unit, pushes both values and then lifts the
    // bypass.
    filter.SetEnabled(true);
    EXPECT_FALSE(Bypassed(unit));
    EXPECT_EQ((std::vector<float>{800, 3}), Parameters(unit));
    filter.SetEnabled(false);
    EXPECT_TRUE(Bypassed(unit));
    // A value past the kit's range reaches it and is refused there.
    filter.m_CutoffFrequency = 30000;
    // The filter is disabled at this point, yet the push still goes to its bypassed unit. 30000 is
    // refused there, so the 800 from before remains.
    filter.Update();
    EXPECT_EQ((std::vector<float>{800, 3}), Parameters(unit));
}

TEST_F(AudioFilterTest, AReverbPresetGivesTwelveFieldsAtEveryPushAndOnlyRowsOfTheTableSelect)
{
    AudioReverbFilter& reverb = Holding<AudioReverbFilter>("AudioReverbFilter");
    FMOD::DSP* unit = reverb.GetDSP();
    ASSERT_NE(nullptr, unit);
    // The dry level is no part of a preset, so a value set by hand must outlast the presets
    // selected below.
    reverb.m_DryLevel = -300;
    reverb.SetReverbPreset(7);
    const FMOD_REVERB_PROPERTIES& row = ReverbPresets[7];
    EXPECT_EQ(float(row.Room), reverb.m_Room);
    EXPECT_EQ(row.DecayTime, reverb.m_DecayTime);
    EXPECT_EQ(float(row.Reverb), reverb.m_ReverbLevel);
    EXPECT_EQ(row.LFReference, reverb.m_LFReference);
    // A script's room is undone by the next push; the dry level is the filter's own.
    reverb.m_Room = -5;
    reverb.m_DryLevel = -200;
    // The push first copies row 7 again, which replaces the room of -5, and only then sends the
    // values. The seventh value expected below is the reflections delay, still at its default of
    // 0.
    reverb.Update();
    EXPECT_EQ(float(row.Room), reverb.m_Room);
    EXPECT_EQ((std::vector<float>{-200, float(row.Room), float(row.RoomHF), row.DecayTime, row.DecayHFRatio,
                                  float(row.Reflections), 0, float(row.Reverb), row.ReverbDelay, row.Diffusion,
                                  row.Density, row.HFReference, float(row.RoomLF), row.LFReference}),
              Parameters(unit));
    // The user's own values, and numbers of no row (a script may store a negative one), are kept.
    for (const int own : {27, 40, -1, -1000})
    {
        // The preset selected before leaves its values in the fields; -5 is written after the
        // selection and must survive the push that follows.
        reverb.SetReverbPreset(own);
        reverb.m_Room = -5;
        reverb.Update();
        EXPECT_EQ(-5, reverb.m_Room) << own;
        EXPECT_EQ(nullptr, GetReverbPreset(own));
    }
    // The last row of the table, next to the first number that picks none (27), so this checks the
    // upper edge of the lookup.
    reverb.SetReverbPreset(26);
    EXPECT_EQ(float(ReverbPresets[26].RoomHF), reverb.m_RoomHF);
    EXPECT_EQ(25, ReverbPresets[26].Environment);
    EXPECT_EQ(-10000, ReverbPresets[0].Room) << "row 0 is the off reverb";
}

TEST_F(AudioFilterTest, TheLowPassCutoffIsItsFirstKeyAndANewCurveEndsAtOne)
{
    AudioLowPassFilter& filter = Holding<AudioLowPassFilter>("AudioLowPassFilter");
    // The default key of 5/22 reads as about 5007.7 Hz, not exactly 5000, because the scale starts
    // at 10 Hz.
    EXPECT_FLOAT_EQ(5.0f / 22 * 21990 + 10, filter.GetCutoffFrequency());
    const struct
    {
        // 5 Hz lies below the scale, so its key is clamped to 0 and reads back as 10. The last
        // case is 11005 Hz, the middle of the scale, with a key of 0.5.
        float set, key, read;
    } cutoffs[] = {{22000, 1, 22000}, {5, 0, 10}, {10, 0, 10}, {21990 / 2.0f + 10, 0.5f, 21990 / 2.0f + 10}};
    for (const auto& c : cutoffs)
    {
        filter.SetCutoffFrequency(c.set);
        ASSERT_EQ(1, filter.GetCustomLowpassLevelCurve().GetKeyCount());
        EXPECT_FLOAT_EQ(c.key, filter.GetCustomLowpassLevelCurve().GetKey(0).value) << c.set;
        EXPECT_FLOAT_EQ(c.read, filter.GetCutoffFrequency()) << c.set;
    }
    FMOD::DSP* unit = filter.GetDSP();
    ASSERT_NE(nullptr, unit);
    // Goes straight to the unit's parameter 0 and does not pass through the curve.
    filter.SetCutoffFrequencyInternal(1234);
    EXPECT_EQ(1234, Parameters(unit)[0]);

    AnimationCurve curve;
    curve.AddKey(Keyframe(0, 1));
    curve.AddKey(Keyframe(1, 0.5f));
    curve.AddKey(Keyframe(2, 0));
    // A mode other than the default, so that the checks below can tell the stored curve, which
    // keeps it, from the copy, which does not.
    curve.SetPostInfinityInternal(kWrapRepeat);
    filter.SetCustomLowpassLevelCurve(curve);
    const AnimationCurve& stored = filter.GetCustomLowpassLevelCurve();
    ASSERT_EQ(3, stored.GetKeyCount());
    // The curve ended at 2, so its times were halved: 1 became 0.5 and 2 became 1.
    EXPECT_EQ(0.5f, stored.GetKey(1).time);
    EXPECT_EQ(1.0f, stored.GetKey(2).time);
    EXPECT_EQ(kWrapRepeat, stored.GetPostInfinityInternal());
    // The copy keeps the keys and takes a new curve's infinity modes.
    const AnimationCurve copy = filter.GetCustomLowpassLevelCurveCopy();
    ASSERT_EQ(3, copy.GetKeyCount());
    EXPECT_EQ(1.0f, copy.GetKey(2).time);
    EXPECT_EQ(AnimationCurve().GetPostInfinityInternal(), copy.GetPostInfinityInternal());
    // A curve that ends at time 0 or before keeps its times, and evaluates to numbers.
    AnimationCurve early;
    early.AddKey(Keyframe(-1, 0.25f));
    early.AddKey(Keyframe(0, 0.75f));
    // The last key is at 0, where 1 / last would not be finite; the key at -1 must therefore keep
    // its time.
    filter.SetCustomLowpassLevelCurve(early);
    EXPECT_EQ(-1.0f, filter.GetCustomLowpassLevelCurve().GetKey(0).time);
    EXPECT_TRUE(std::isfinite(filter.GetCustomLowpassLevelCurve().Evaluate(0.5f)));
    // Reset empties the curve and the consistency check refills it, leaving exactly one default
    // key.
    filter.Reset();
    ASSERT_EQ(1, filter.GetCustomLowpassLevelCurve().GetKeyCount());
    EXPECT_FLOAT_EQ(5.0f / 22, filter.GetCustomLowpassLevelCurve().GetKey(0).value);
}

TEST_F(AudioFilterTest, AnOldLowPassCurveIsBroughtToTheNormalisedDistanceOfItsSourceOnce)
{
    AudioLowPassFilter& filter = Holding<AudioLowPassFilter>("AudioLowPassFilter", "AudioSource");
    AudioSource& source = *filter.GetGameObject().QueryComponent<AudioSource>();
    // The expected times below are worked out from this distance, so the test stops here if the
    // default differs.
    ASSERT_EQ(500, source.GetMaxDistance());
    for (const int version : {3, 2})
    {
        SCOPED_TRACE(version);
        // The filter's own fields written in the older form and read back.
        AnimationCurve curve;
        curve.AddKey(Keyframe(0, 1));
        curve.AddKey(Keyframe(250, 0.5f));
        curve.AddKey(Keyframe(500, 0));
        // Written past the setter on purpose: SetCustomLowpassLevelCurve would already scale the
        // times to end at 1, and no old distances would be left to convert.
        const_cast<AnimationCurve&>(filter.GetCustomLowpassLevelCurve()) = curve;
        filter.m_LowpassResonanceQ = 2;
        StoredLowPass stored{version, &filter};
        // The tree describes the layout that was written, and the reader matches it by name with
        // what the filter asks for.
        const TypeTree tree = StoredLayoutOf(stored);
        BlockedBytes bytes(WriteStreamed<false>(stored));
        // Changed after writing, so the 2 expected below can only come from the stored bytes.
        filter.m_LowpassResonanceQ = 1;
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, int64_t(bytes.Length()), kNoTransferInstructionFlags)
            .InitRead(bytes.Cacher(), 0, bytes.Length());
        // Runs the filter's own Transfer, which marks the curve when the stored version is 2 or
        // less.
        filter.VirtualRedirectTransfer(reader);
        EXPECT_EQ(2, filter.m_LowpassResonanceQ);
        EXPECT_EQ(version <= 2, filter.NeedsToNormalizeCurve());
        filter.AwakeFromLoad(kDefaultAwakeFromLoad);
        // For version 2 the key at 250 is expected at 0.5 and the one at 500 at 1; version 3 data
        // must keep both times.
        const float scale = version <= 2 ? 1.0f / 500 : 1.0f;
        EXPECT_FLOAT_EQ(250 * scale, filter.GetCustomLowpassLevelCurve().GetKey(1).time);
        EXPECT_FLOAT_EQ(500 * scale, filter.GetCustomLowpassLevelCurve().GetKey(2).time);
        // The first awake cleared the flag. If it had stayed set, the last key would be divided by
        // 500 again and land at 0.002.
        filter.AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_FLOAT_EQ(500 * scale, filter.GetCustomLowpassLevelCurve().GetKey(2).time) << "scaled once";
    }
}

TEST_F(AudioFilterTest, AListenerTakesItsObjectsFiltersAndGivesTheLowPassItsFirstKey)
{
    // A filter needs an audio behaviour on its object first: alone it is refused.
    GameObject& ear = CreateGameObject("Ear", "Transform", nullptr);
    m_Objects.push_back(ear.GetInstanceID());
    std::string refused;
    EXPECT_EQ(nullptr, AddComponent(ear, "AudioLowPassFilter", &refused));
    EXPECT_EQ("Adding component failed. Add required component of type 'AudioListener' or 'AudioSource' to the game "
              "object 'Ear' first.",
              refused);
    ASSERT_NE(nullptr, AddComponent(ear, "AudioListener"));
    ASSERT_NE(nullptr, AddComponent(ear, "AudioLowPassFilter"));
    ASSERT_NE(nullptr, AddComponent(ear, "AudioEchoFilter"));
    AudioLowPassFilter& lowPass = *ear.QueryComponent<AudioLowPassFilter>();
    // Changes only the curve; the unit gets the 2000 Hz through the manager's update that follows.
    lowPass.SetCutoffFrequency(2000);
    m_Audio->Update();
    FMOD::ChannelGroup* chain = m_Audio->GetChannelGroup_FX_IgnoreVolume();
    ASSERT_NE(nullptr, chain);
    // Starts at -1, so a call that wrote nothing could not pass for a count.
    int units = -1;
    chain->getNumDSPs(&units);
    // One unit each for the low-pass and the echo.
    EXPECT_EQ(2, units);
    // Compared with a float tolerance, because 2000 is first normalised to about 0.0905 and then
    // turned back into hertz.
    EXPECT_FLOAT_EQ(2000, Parameters(lowPass.GetDSP())[0]);
    // A filter added later joins at once.
    ASSERT_NE(nullptr, AddComponent(ear, "AudioHighPassFilter"));
    // Counted without another manager update in between, so the new unit must have been connected
    // while the component was added.
    chain->getNumDSPs(&units);
    EXPECT_EQ(3, units);
    // A filter destroyed takes its unit out of the chain.
    DestroyObjectHighLevel(ear.QueryComponent<AudioEchoFilter>());
    // Again without an update: the low-pass and the high-pass should be the two left.
    chain->getNumDSPs(&units);
    EXPECT_EQ(2, units);
}
