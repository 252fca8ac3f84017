// A script drives the built-in filters on real Mono: values are stored as given (unclamped) and
// pushed to the filter's unit, the echo's delay is held to whole milliseconds of 32 bits, the
// low-pass cutoff rewrites its curve without a push, an empty cutoff curve is refused; the listener
// keeps any velocity update mode.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Filters/AudioSourceFilter.h"
#include "Runtime/Audio/Filters/ReverbPresets.h"
#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GlobalCallbacks.h"
#include "Tests/Support/AudioTestManager.h"
#include "Tests/Support/TemporaryFolder.h"

namespace AudioFilterBindingsTests
{
// Gives each test a started audio manager and one object that carries an audio source and five
// filters. The tests set values through the managed members, then look at the native component or
// the FMOD unit to see where the value went.
class AudioFilterBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        // A failure here returns from SetUp before the object is made. GoogleTest then skips the
        // test body but still runs TearDown, with m_Object null.
        ASSERT_TRUE(m_Manager.Start());
        // The component names are a variable-length list that nullptr ends, so a new filter goes
        // in before it.
        m_Object = &CreateGameObject("Filtered", "Transform", "AudioSource", "AudioEchoFilter", "AudioLowPassFilter",
                                     "AudioChorusFilter", "AudioReverbFilter", "AudioHighPassFilter", nullptr);
    }
    void TearDown() override
    {
        // The object is destroyed before the manager stops, the reverse of the order in SetUp, so
        // its filters go while the manager is still there.
        DestroyObjectHighLevel(m_Object);
        m_Manager.Stop();
    }
    // Finds the component by its native type and returns its managed object. It has to be called
    // while the component exists; tests that look at destroyed filters fetch the wrapper first and
    // keep it.
    template<class T>
    MonoObject* Wrapper() const
    {
        return Scripting::ScriptingWrapperFor(m_Object->QueryComponent<T>());
    }
    // Calls a managed member by name; a null self is used for static members. Numbers and structs
    // are passed as the address of a local, which must live through the call and may be written
    // to, while a curve is passed as the object itself. The result carries the return value and
    // the exception's name, empty when nothing was raised.
    StaticCallResult Call(const char* className, MonoObject* self, const char* method,
                          std::vector<void*> arguments = {})
    {
        return CallEngineMember(m_EngineImage, className, self, method, std::move(arguments));
    }
    float Float(const char* className, MonoObject* self, const char* getter)
    {
        return UnboxedResult<float>(Call(className, self, getter));
    }
    // Reads the value from the FMOD unit rather than from the component, so it shows what was
    // really pushed. The value starts at -1, which is what comes back if FMOD writes nothing. The
    // null buffer of length 0 leaves out the text form.
    static float Parameter(FMOD::DSP* unit, int index)
    {
        float value = -1;
        unit->getParameter(index, &value, nullptr, 0);
        return value;
    }

    AudioTestManager m_Manager;
    // Made anew for each test and owned by the fixture. A test may destroy single components, but
    // the object itself is left for TearDown.
    GameObject* m_Object = nullptr;
};

TEST_F(AudioFilterBindingsTest, TheEchoDelayIsHeldToWholeMillisecondsOf32Bits)
{
    MonoObject* echo = Wrapper<AudioEchoFilter>();
    FMOD::DSP* unit = m_Object->QueryComponent<AudioEchoFilter>()->GetDSP();
    ASSERT_NE(nullptr, unit);
    const float infinity = std::numeric_limits<float>::infinity();
    // Fractions are cut off, not rounded: 99.9 gives 99. NaN and everything below zero give 0, and
    // values above the 32-bit range stop at 4294967295. A plain C++ cast of these out-of-range
    // floats to uint32_t is undefined, so the rows hold the setter to a defined result for each.
    const struct
    {
        float set;
        uint32_t stored;
    } cases[] = {{99.9f, 99},
                 {250, 250},
                 {std::numeric_limits<float>::quiet_NaN(), 0},
                 {-5, 0},
                 {-infinity, 0},
                 {1e10f, 4294967295u},
                 {infinity, 4294967295u}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.set);
        float value = c.set;
        EXPECT_EQ("", Call("AudioEchoFilter", echo, "set_delay", {&value}).exception);
        EXPECT_EQ(c.stored, m_Object->QueryComponent<AudioEchoFilter>()->m_Delay);
        // The getter returns a float, which cannot hold 4294967295 exactly: it becomes 4294967296.
        // The expected value therefore goes through the same conversion instead of being compared
        // with the input.
        EXPECT_EQ(float(c.stored), Float("AudioEchoFilter", echo, "get_delay"));
    }
    // The loop ends on infinity, so an ordinary delay is set again before the unit is read. The
    // unit gets the whole number 99, not the 99.9 that was passed.
    float delay = 99.9f;
    Call("AudioEchoFilter", echo, "set_delay", {&delay});
    EXPECT_EQ(99.0f, Parameter(unit, 0)) << "pushed to the unit";
    float decay = 0.25f;
    Call("AudioEchoFilter", echo, "set_decayRatio", {&decay});
    EXPECT_EQ(0.25f, Float("AudioEchoFilter", echo, "get_decayRatio"));
    EXPECT_EQ(0.25f, Parameter(unit, 1));
}

TEST_F(AudioFilterBindingsTest, FiltersKeepScriptValuesUnclampedAndPushThem)
{
    MonoObject* highPass = Wrapper<AudioHighPassFilter>();
    // This extreme value is checked on the getter only, to show that the component does not clamp
    // it. The push is checked with 800.
    float cutoff = 100000;
    Call("AudioHighPassFilter", highPass, "set_cutoffFrequency", {&cutoff});
    EXPECT_EQ(100000.0f, Float("AudioHighPassFilter", highPass, "get_cutoffFrequency"));
    float within = 800;
    Call("AudioHighPassFilter", highPass, "set_cutoffFrequency", {&within});
    EXPECT_EQ(800.0f, Parameter(m_Object->QueryComponent<AudioHighPassFilter>()->GetDSP(), 0));

    MonoObject* chorus = Wrapper<AudioChorusFilter>();
    float feedback = 0.7f;
    EXPECT_EQ("", Call("AudioChorusFilter", chorus, "set_feedback", {&feedback}).exception);
    // The setter accepts 0.7 without an exception, yet the getter gives 0: feedback is not kept
    // anywhere the getter can see.
    EXPECT_EQ(0.0f, Float("AudioChorusFilter", chorus, "get_feedback"));
    float rate = 3;
    Call("AudioChorusFilter", chorus, "set_rate", {&rate});
    EXPECT_EQ(3.0f, Parameter(m_Object->QueryComponent<AudioChorusFilter>()->GetDSP(), 5));

    // The reverb's preset copies its row and pushes.
    MonoObject* reverb = Wrapper<AudioReverbFilter>();
    int preset = 7;
    Call("AudioReverbFilter", reverb, "set_reverbPreset", {&preset});
    EXPECT_EQ(7, UnboxedResult<int>(Call("AudioReverbFilter", reverb, "get_reverbPreset")));
    // The expected room is read from the preset table, so the check follows the table if row 7
    // changes. The getter and unit parameter 1 must both agree with it.
    EXPECT_EQ(float(ReverbPresets[7].Room), Float("AudioReverbFilter", reverb, "get_room"));
    EXPECT_EQ(float(ReverbPresets[7].Room), Parameter(m_Object->QueryComponent<AudioReverbFilter>()->GetDSP(), 1));

    // Destroyed filters: their wrappers raise, except the chorus's feedback, which looks at nothing.
    MonoObject* echo = Wrapper<AudioEchoFilter>();
    // The wrappers fetched above outlive their native components, and the calls below go through
    // those kept wrappers.
    DestroyObjectHighLevel(m_Object->QueryComponent<AudioEchoFilter>());
    DestroyObjectHighLevel(m_Object->QueryComponent<AudioHighPassFilter>());
    DestroyObjectHighLevel(m_Object->QueryComponent<AudioChorusFilter>());
    EXPECT_EQ("NullReferenceException", Call("AudioEchoFilter", echo, "set_delay", {&rate}).exception);
    EXPECT_EQ("NullReferenceException", Call("AudioHighPassFilter", highPass, "get_cutoffFrequency").exception);
    EXPECT_EQ("", Call("AudioChorusFilter", chorus, "set_feedback", {&feedback}).exception);
    EXPECT_EQ("", Call("AudioChorusFilter", chorus, "get_feedback").exception);
}

TEST_F(AudioFilterBindingsTest, TheLowPassCutoffRewritesItsCurveAndAnEmptyCurveIsRefused)
{
    MonoObject* lowPass = Wrapper<AudioLowPassFilter>();
    AudioLowPassFilter& filter = *m_Object->QueryComponent<AudioLowPassFilter>();
    // Taken before the cutoff is set, as the baseline that shows the setter leaves the unit alone.
    const float pushed = Parameter(filter.GetDSP(), 0);
    float cutoff = 2000;
    Call("AudioLowPassFilter", lowPass, "set_cutoffFrequency", {&cutoff});
    // The cutoff goes through the curve instead of being stored as given, so anything from 1999.5
    // to 2000.5 passes.
    EXPECT_NEAR(2000.0f, Float("AudioLowPassFilter", lowPass, "get_cutoffFrequency"), 0.5f);
    EXPECT_EQ(pushed, Parameter(filter.GetDSP(), 0)) << "the owner gives the unit its cutoff";

    // Frees the native curve behind each listed wrapper when the test ends, also when an ASSERT
    // returns early. A wrapper must be listed once only, or its curve would be cleaned up twice.
    struct OwnedCurves
    {
        std::vector<MonoObject*> objects;
        ~OwnedCurves()
        {
            for (MonoObject* object : objects)
                CleanupNativeValue<AnimationCurve>(object);
        }
    } owned;
    LogCapture log;
    MonoObject* empty = NewNativeValueWrapper("AnimationCurve", AnimationCurve());
    owned.objects.push_back(empty);
    EXPECT_EQ("", Call("AudioLowPassFilter", lowPass, "set_customCutoffCurve", {empty}).exception);
    EXPECT_EQ("", Call("AudioLowPassFilter", lowPass, "set_customCutoffCurve", {nullptr}).exception);
    // One message for the empty curve and one for null, with the same text. The refusal is logged,
    // not raised, which is why both calls above expect no exception.
    EXPECT_EQ((std::vector<std::string>(
                  2, "AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 element.")),
              LoggedMessages(log));
    EXPECT_EQ(1, filter.GetCustomLowpassLevelCurve().GetKeyCount()) << "the old curve stays";

    // Each read is a copy of its own.
    MonoObject* first = Call("AudioLowPassFilter", lowPass, "get_customCutoffCurve").value;
    MonoObject* second = Call("AudioLowPassFilter", lowPass, "get_customCutoffCurve").value;
    // Checked before the wrappers are listed, so that no null reaches the cleanup.
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    owned.objects.push_back(first);
    owned.objects.push_back(second);
    AnimationCurve* copy = GetNativeValue<AnimationCurve>(first);
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(copy, GetNativeValue<AnimationCurve>(second));
    // The copy now has two keys while the filter still has one. Only passing the copy back through
    // the setter brings the filter to two.
    copy->AddKey(AnimationCurve::Keyframe(0.5f, 0.5f));
    EXPECT_EQ(1, filter.GetCustomLowpassLevelCurve().GetKeyCount());
    EXPECT_EQ("", Call("AudioLowPassFilter", lowPass, "set_customCutoffCurve", {first}).exception);
    EXPECT_EQ(2, filter.GetCustomLowpassLevelCurve().GetKeyCount());
}

TEST_F(AudioFilterBindingsTest, TheListenerKeepsAnyVelocityUpdateMode)
{
    GameObject& ear = CreateGameObject("Ear", "Transform", "AudioListener", nullptr);
    MonoObject* listener = Scripting::ScriptingWrapperFor(ear.QueryComponent<AudioListener>());
    int mode = 7;
    Call("AudioListener", listener, "set_velocityUpdateMode", {&mode});
    EXPECT_EQ(7, UnboxedResult<int>(Call("AudioListener", listener, "get_velocityUpdateMode")));
    // This object is not the fixture's, so the test destroys it itself; that also leaves the
    // wrapper without its listener for the last check.
    DestroyObjectHighLevel(&ear);
    EXPECT_EQ("NullReferenceException", Call("AudioListener", listener, "get_velocityUpdateMode").exception);
}
// A zone's values are checked as they are set and pushed; while a preset is selected the kit keeps
// hearing the preset.
TEST_F(AudioFilterBindingsTest, AZonesValuesAreCheckedAndPushedAndItsPresetHeldByTheKit)
{
    GameObject& object = CreateGameObject("Zone", "Transform", "AudioReverbZone", nullptr);
    AudioReverbZone& zone = *object.QueryComponent<AudioReverbZone>();
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(&zone);
    // Unlike the filters above, the zone corrects the value before keeping it: 100 is raised to
    // 1000, and the getter shows the corrected number.
    float reference = 100;
    Call("AudioReverbZone", wrapper, "set_HFReference", {&reference});
    EXPECT_EQ(1000.0f, Float("AudioReverbZone", wrapper, "get_HFReference"));
    int room = -500;
    Call("AudioReverbZone", wrapper, "set_room", {&room});
    EXPECT_EQ(-500, UnboxedResult<int>(Call("AudioReverbZone", wrapper, "get_room")));
    FMOD_REVERB_PROPERTIES given = {};
    ASSERT_NE(nullptr, zone.GetKitReverb());
    zone.GetKitReverb()->getProperties(&given);
    // The zone has already stored -500, as the getter showed, but preset 1 is still selected, so
    // the kit is given that row's room instead.
    EXPECT_EQ(ReverbPresets[1].Room, given.Room) << "preset 1 is what the kit hears";
    int user = 27;
    Call("AudioReverbZone", wrapper, "set_reverbPreset", {&user});
    float distance = 4;
    Call("AudioReverbZone", wrapper, "set_maxDistance", {&distance});
    zone.GetKitReverb()->getProperties(&given);
    // The room was not set again: the -500 stored earlier reaches the kit once preset 27 is
    // selected.
    EXPECT_EQ(-500, given.Room) << "the zone's own room once the user preset is selected";
    EXPECT_EQ(10.0f, Float("AudioReverbZone", wrapper, "get_maxDistance")) << "raised to the minimum";
    DestroyObjectHighLevel(&object);
    EXPECT_EQ("NullReferenceException", Call("AudioReverbZone", wrapper, "get_room").exception);
}
// A global because the callback is a plain function with no object to count in. The test sets it
// to zero before registering.
int s_ConfigurationChanges = 0;
void CountConfigurationChange()
{
    ++s_ConfigurationChanges;
}

// The settings calls of old go through the configuration: each warns, restarts audio once (the
// clips loaded again on the new kit) and tells of the change; the speaker mode read is the one
// asked for, the driver's stays stereo.
TEST_F(AudioFilterBindingsTest, TheSettingsSettersOfOldRestartAudioThroughTheConfiguration)
{
    TemporaryFolder folder;
    AudioClip* clip = m_Manager.MakeSineClip(folder.PathOf("clip.resource"), 48000);
    AudioManager& audio = *m_Manager.Get();
    // The difference from this number counts the restarts, so the test does not depend on how
    // often audio was started before.
    const uint32_t generation = audio.GetSystemGeneration();
    s_ConfigurationChanges = 0;
    // Paired with the Unregister at the end. The checks in between are EXPECTs, which carry on
    // after a failure, so the callback is still removed.
    GlobalCallbacks::Get().audioConfigurationChanged.Register(&CountConfigurationChange);
    LogCapture log;
    int rate = 48000;
    EXPECT_EQ("", Call("AudioSettings", nullptr, "set_outputSampleRate", {&rate}).exception);
    // A setter that succeeds logs the deprecation warning alone; with audio off a second message
    // follows it.
    EXPECT_EQ((std::vector<std::string>{"Setting AudioSettings.outputSampleRate is deprecated and has been replaced "
                                        "by audio project settings and the AudioSettings.GetConfiguration/"
                                        "AudioSettings.Reset API."}),
              LoggedMessages(log));
    EXPECT_EQ(generation + 1, audio.GetSystemGeneration()) << "restarted once";
    EXPECT_EQ(1, s_ConfigurationChanges);
    EXPECT_EQ(48000, UnboxedResult<int>(Call("AudioSettings", nullptr, "get_outputSampleRate")));
    EXPECT_EQ(SoundHandle::kLoaded, clip->GetLoadState()) << "the clip is loaded on the new kit";

    int surround = 6;
    Call("AudioSettings", nullptr, "set_speakerMode", {&surround});
    EXPECT_EQ(6, UnboxedResult<int>(Call("AudioSettings", nullptr, "get_speakerMode")));
    EXPECT_EQ(2, UnboxedResult<int>(Call("AudioSettings", nullptr, "get_driverCapabilities")));
    EXPECT_EQ(2, s_ConfigurationChanges);

    // Starting from -1 makes an output that was never written fail the checks below.
    int length = -1, count = -1;
    Call("AudioSettings", nullptr, "GetDSPBufferSize", {&length, &count});
    // A copy of the current settings, so the reset below changes the buffer size alone; the rate
    // is read back as 48000 to show it was carried over.
    AudioConfigurationScripting configuration = audio.GetConfiguration();
    EXPECT_EQ(configuration.dspBufferSize, length);
    EXPECT_GT(count, 0);
    configuration.dspBufferSize = 512;
    EXPECT_TRUE(UnboxedResult<bool>(Call("AudioSettings", nullptr, "INTERNAL_CALL_Reset", {&configuration})));
    AudioConfigurationScripting read = {};
    Call("AudioSettings", nullptr, "INTERNAL_CALL_GetConfiguration", {&read});
    EXPECT_EQ(512, read.dspBufferSize);
    EXPECT_EQ(48000, read.sampleRate);
    // One change for each of the two setters and one for the reset. The reads in between added
    // none.
    EXPECT_EQ(3, s_ConfigurationChanges);
    GlobalCallbacks::Get().audioConfigurationChanged.Unregister(&CountConfigurationChange);
    DestroySingleObject(clip);
}
// With audio switched off there is no system: the rate reads 0 with the disabled message, the
// buffer size leaves its outputs alone with its own, and each setter of old warns twice.
TEST_F(AudioFilterBindingsTest, WithAudioOffTheSettingsSayWhyAndTheSettersOfOldFail)
{
    AudioManager& audio = *m_Manager.Get();
    const int storedRate = audio.m_SampleRate;
    // The running system is closed as well as the flag being set, so the calls below find audio
    // disabled and no system behind it.
    audio.CloseFMOD();
    audio.m_DisableAudio = true;
    LogCapture log;
    EXPECT_EQ(0, UnboxedResult<int>(Call("AudioSettings", nullptr, "get_outputSampleRate")));
    // Arbitrary marks that must come back unchanged, since the refused call writes to neither
    // output.
    int length = 7, count = 9;
    Call("AudioSettings", nullptr, "GetDSPBufferSize", {&length, &count});
    EXPECT_EQ(7, length);
    EXPECT_EQ(9, count);
    int rate = 44100;
    Call("AudioSettings", nullptr, "set_outputSampleRate", {&rate});
    // The comparison covers order as well as text: one message from each of the two queries, then
    // the setter's warning followed by its failure.
    EXPECT_EQ((std::vector<std::string>{
                  "Audio system is disabled, so AudioSettings.outputSampleRate cannot be queried. Please check the "
                  "audio project settings.",
                  "Audio system is disabled, so AudioSettings.GetDSPBufferSize cannot be called. Please check the "
                  "audio project settings.",
                  "Setting AudioSettings.outputSampleRate is deprecated and has been replaced by audio project "
                  "settings and the AudioSettings.GetConfiguration/AudioSettings.Reset API.",
                  "Setting AudioSettings.outputSampleRate failed"}),
              LoggedMessages(log));
    // Every field starts at 1, so an untouched struct would add up to 5; a sum of 0 shows that the
    // call overwrote it with zeros.
    AudioConfigurationScripting read = {1, 1, 1, 1, 1};
    Call("AudioSettings", nullptr, "INTERNAL_CALL_GetConfiguration", {&read});
    EXPECT_EQ(0, read.sampleRate + read.dspBufferSize + read.speakerMode + read.numRealVoices + read.numVirtualVoices);
    EXPECT_EQ(storedRate, audio.m_SampleRate) << "the settings are not touched";
    // The flag is put back before TearDown destroys the object and stops the manager.
    audio.m_DisableAudio = false;
}
} // namespace AudioFilterBindingsTests
