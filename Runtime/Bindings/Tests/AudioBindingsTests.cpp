// A script reaches audio sources and clips on real Mono: settings go to the playing voice, play,
// pause and stop reach the kit, a delay in samples warns and counts at 44100 Hz; a script's mistakes
// (a destroyed source or clip, a one-shot of no clip, a pitch that is no number) raise or warn and
// touch nothing.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Bindings/Tests/EngineMethodCall.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/NativeValueWrapper.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Mono/Tests/ManagedRuntimeTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tests/Support/AudioTestManager.h"

namespace AudioBindingsTests
{
template<class T>
T* Make()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

class AudioBindingsTest : public ManagedObjectsRuntimeTest
{
protected:
    void SetUp() override
    {
        ManagedObjectsRuntimeTest::SetUp();
        ASSERT_TRUE(m_Manager.Start());
        m_Audio = m_Manager.Get();
        m_Clip = m_Manager.MakeSineClip(m_Folder.PathOf("clip.resource"), 22050);
        m_Source = Make<AudioSource>();
        m_Source->Reset();
        m_Source->m_AudioClip = m_Clip;
        m_Self = Scripting::ScriptingWrapperFor(m_Source);
        m_ClipObject = Scripting::ScriptingWrapperFor(m_Clip);
        ASSERT_NE(nullptr, m_Self);
        ASSERT_NE(nullptr, m_ClipObject);
    }
    void TearDown() override
    {
        if (m_Source != nullptr)
            DestroySingleObject(m_Source);
        if (m_Clip != nullptr)
            DestroySingleObject(m_Clip);
        m_Manager.Stop();
    }
    StaticCallResult Call(const char* className, MonoObject* self, const char* method,
                          std::vector<void*> arguments = {})
    {
        return CallEngineMember(m_EngineImage, className, self, method, std::move(arguments));
    }
    StaticCallResult Source(const char* method, std::vector<void*> arguments = {})
    {
        return Call("AudioSource", m_Self, method, std::move(arguments));
    }
    // Each pitch that is no number is refused with its warning and raises nothing.
    void ExpectPitchRefused(LogCapture& log)
    {
        const float infinity = std::numeric_limits<float>::infinity();
        const struct
        {
            float pitch;
            const char* warning;
        } refused[] = {
            {infinity, "Attempt to set pitch to infinite value from script ignored!"},
            {-infinity, "Attempt to set pitch to infinite value from script ignored!"},
            {std::numeric_limits<float>::quiet_NaN(), "Attempt to set pitch to NaN value from script ignored!"}};
        for (const auto& r : refused)
        {
            log.Clear();
            float pitch = r.pitch;
            EXPECT_EQ("", Source("set_pitch", {&pitch}).exception);
            EXPECT_EQ(std::vector<std::string>{r.warning}, LoggedMessages(log));
        }
    }
    // Plays the source and mixes one stereo block of 256 frames at once (between the mixer
    // thread's blocks); or the sums of each side's magnitudes in it.
    std::vector<float> PlayAndMix()
    {
        Source("Play");
        m_Audio->Update();
        std::vector<float> block(2 * 256);
        FMOD::System* system = m_Audio->GetFMODSystem();
        system->lockDSP();
        system->MixBlock(block.data(), 256);
        system->unlockDSP();
        return block;
    }
    std::pair<double, double> PlayAndMixSides()
    {
        const std::vector<float> block = PlayAndMix();
        std::pair<double, double> sums(0, 0);
        for (size_t i = 0; i < block.size(); i += 2)
        {
            sums.first += std::fabs(block[i]);
            sums.second += std::fabs(block[i + 1]);
        }
        return sums;
    }
    static bool Paused(FMOD::Channel* channel)
    {
        bool paused = false;
        channel->getPaused(&paused);
        return paused;
    }

    AudioTestManager m_Manager;
    AudioManager* m_Audio = nullptr;
    AudioClip* m_Clip = nullptr;
    AudioSource* m_Source = nullptr;
    MonoObject* m_Self = nullptr;
    MonoObject* m_ClipObject = nullptr;
};

TEST_F(AudioBindingsTest, AScriptDrivesTheSourceAndItsPlayingVoice)
{
    LogCapture log;
    EXPECT_EQ(m_ClipObject, Source("get_clip").value);
    EXPECT_FALSE(UnboxedResult<bool>(Source("get_isPlaying")));
    EXPECT_EQ("", Source("Play").exception);
    FMOD::Channel* voice = m_Source->GetChannel();
    ASSERT_NE(nullptr, voice);
    EXPECT_TRUE(UnboxedResult<bool>(Source("get_isPlaying"))) << "waiting for the update counts";
    m_Audio->Update();
    EXPECT_FALSE(Paused(voice));

    // Settings reach the voice that plays.
    float volume = 0.25f, pitch = 2.0f;
    uint8_t loop = 1;
    Source("set_volume", {&volume});
    Source("set_pitch", {&pitch});
    Source("set_loop", {&loop});
    float heard = 0, speed = 0;
    FMOD_MODE mode = 0;
    voice->getVolume(&heard);
    voice->getPitch(&speed);
    voice->getMode(&mode);
    EXPECT_EQ(0.25f, heard);
    EXPECT_EQ(2.0f, speed);
    EXPECT_NE(0u, mode & FMOD_LOOP_NORMAL);
    EXPECT_EQ(0.25f, UnboxedResult<float>(Source("get_volume")));
    EXPECT_EQ(2.0f, UnboxedResult<float>(Source("get_pitch")));
    EXPECT_TRUE(UnboxedResult<bool>(Source("get_loop")));

    // Paused (the mixer runs on its own thread: a playing voice moves on between two calls), half a
    // second in (the clip's own rate counts), then resumed and stopped.
    Source("Pause");
    EXPECT_TRUE(Paused(voice));
    float seconds = 0.5f;
    Source("set_time", {&seconds});
    uint32_t frames = 0;
    voice->getPosition(&frames);
    EXPECT_EQ(11025u, frames);
    EXPECT_FLOAT_EQ(0.5f, UnboxedResult<float>(Source("get_time")));
    Source("UnPause");
    EXPECT_FALSE(Paused(voice));
    Source("Stop");
    EXPECT_FALSE(UnboxedResult<bool>(Source("get_isPlaying")));
    EXPECT_FLOAT_EQ(0.5f, UnboxedResult<float>(Source("get_time"))) << "stopped, where the next play starts";
    EXPECT_EQ(11025, UnboxedResult<int>(Source("get_timeSamples")));

    // A one-shot plays at the source's volume times its own, and counts as playing.
    float scale = 0.5f;
    EXPECT_EQ("", Source("PlayOneShot", {m_ClipObject, &scale}).exception);
    EXPECT_TRUE(UnboxedResult<bool>(Source("get_isPlaying")));
    EXPECT_EQ("", log.Text()) << "nothing a script did here is worth a word";

    // The clip as a script reads it.
    EXPECT_EQ(1.0f, UnboxedResult<float>(Call("AudioClip", m_ClipObject, "get_length")));
    EXPECT_EQ(22050, UnboxedResult<int>(Call("AudioClip", m_ClipObject, "get_samples")));
    EXPECT_EQ(1, UnboxedResult<int>(Call("AudioClip", m_ClipObject, "get_channels")));
    EXPECT_EQ(22050, UnboxedResult<int>(Call("AudioClip", m_ClipObject, "get_frequency")));
    // A clip set to none stops the main voice and the one-shots.
    EXPECT_EQ("", Source("set_clip", {nullptr}).exception);
    EXPECT_EQ(nullptr, Source("get_clip").value);
    EXPECT_FALSE(UnboxedResult<bool>(Source("get_isPlaying")));
}

// Play with a delay in samples: 44100 of them are a second, whatever the clip's rate.
TEST_F(AudioBindingsTest, ADelayInSamplesWarnsAndCountsAt44100Hertz)
{
    LogCapture log;
    uint64_t none = 0;
    Source("Play", {&none});
    m_Audio->Update();
    EXPECT_EQ("", log.Text());
    uint64_t second = 44100;
    Source("Play", {&second});
    EXPECT_EQ(std::vector<std::string>{"Delayed playback via the optional argument of Play is deprecated. Use "
                                       "PlayDelayed instead!"},
              LoggedMessages(log));
    const uint64_t before = m_Audio->GetRealDSPTime();
    m_Audio->Update();
    uint64_t start = 0;
    m_Source->GetChannel()->getDelay(&start);
    EXPECT_GE(start, before + 48000);
    EXPECT_LE(start, m_Audio->GetRealDSPTime() + 48000);
}

// Delays in seconds: a negative one plays at once, as does a scheduled time before the clock's start.
TEST_F(AudioBindingsTest, ADelayedOrScheduledPlayStartsWhenItSays)
{
    const struct
    {
        const char* method;
        bool delay; // a float delay, else a double time
        double argument;
        uint64_t delayFrames; // after the clock the update read; 0 none
    } plays[] = {{"PlayDelayed", true, -1, 0}, {"PlayDelayed", true, 0.5, 24000}, {"PlayScheduled", false, -5, 0}};
    for (const auto& play : plays)
    {
        SCOPED_TRACE(std::string(play.method) + " " + std::to_string(play.argument));
        Source("Stop");
        float seconds = float(play.argument);
        double time = play.argument;
        EXPECT_EQ("", Source(play.method, {play.delay ? static_cast<void*>(&seconds) : &time}).exception);
        const uint64_t before = m_Audio->GetRealDSPTime();
        m_Audio->Update();
        uint64_t start = 0;
        m_Source->GetChannel()->getDelay(&start);
        if (play.delayFrames == 0)
            EXPECT_EQ(0u, start);
        else
        {
            EXPECT_GE(start, before + play.delayFrames);
            EXPECT_LE(start, m_Audio->GetRealDSPTime() + play.delayFrames);
        }
    }
}

// The rest of the source's settings a script reaches, and the clip's load state and data.
TEST_F(AudioBindingsTest, MutePriorityPositionAndTheClipsLoadState)
{
    Source("Play");
    m_Audio->Update();
    FMOD::Channel* voice = m_Source->GetChannel();
    ASSERT_NE(nullptr, voice);
    uint8_t on = 1, off = 0;
    bool muted = false;
    Source("set_mute", {&on});
    voice->getMute(&muted);
    EXPECT_TRUE(muted);
    EXPECT_TRUE(UnboxedResult<bool>(Source("get_mute")));
    Source("set_mute", {&off});
    voice->getMute(&muted);
    EXPECT_FALSE(muted);
    int priority = 10;
    Source("set_priority", {&priority});
    EXPECT_EQ(10, UnboxedResult<int>(Source("get_priority")));
    int kitPriority = 0;
    voice->getPriority(&kitPriority);
    EXPECT_EQ(10, kitPriority);
    // Paused first: the mixer thread moves a playing voice on between two calls.
    Source("Pause");
    int frames = 11025;
    Source("set_timeSamples", {&frames});
    uint32_t position = 0;
    voice->getPosition(&position);
    EXPECT_EQ(11025u, position);
    EXPECT_EQ(11025, UnboxedResult<int>(Source("get_timeSamples")));
    Source("set_playOnAwake", {&off});
    EXPECT_FALSE(m_Source->m_PlayOnAwake);
    EXPECT_FALSE(UnboxedResult<bool>(Source("get_playOnAwake")));

    const auto clip = [&](const char* method) { return Call("AudioClip", m_ClipObject, method); };
    EXPECT_TRUE(UnboxedResult<bool>(clip("get_isReadyToPlay")));
    EXPECT_EQ(2, UnboxedResult<int>(clip("get_loadState")));
    EXPECT_EQ(0, UnboxedResult<int>(clip("get_loadType")));
    EXPECT_TRUE(UnboxedResult<bool>(clip("get_preloadAudioData")));
    EXPECT_FALSE(UnboxedResult<bool>(clip("get_loadInBackground")));
    Source("Stop");
    EXPECT_TRUE(UnboxedResult<bool>(clip("UnloadAudioData")));
    EXPECT_EQ(0, UnboxedResult<int>(clip("get_loadState")));
    EXPECT_FALSE(UnboxedResult<bool>(clip("get_isReadyToPlay")));
    EXPECT_EQ(22050, UnboxedResult<int>(clip("get_samples"))) << "unloaded: frequency x length as stored";
    EXPECT_TRUE(UnboxedResult<bool>(clip("LoadAudioData")));
    EXPECT_EQ(2, UnboxedResult<int>(clip("get_loadState")));
}

TEST_F(AudioBindingsTest, AScriptsMistakesRaiseOrWarnAndTouchNothing)
{
    LogCapture log;
    ExpectPitchRefused(log);
    EXPECT_EQ(1.0f, m_Source->GetPitch());
    // A one-shot of no clip returns before the source is looked at.
    log.Clear();
    float scale = 1.0f;
    EXPECT_EQ("", Source("PlayOneShot", {nullptr, &scale}).exception);
    EXPECT_FALSE(m_Source->IsPlaying());

    // Destroyed: the source's calls raise; a one-shot of no clip still does not.
    DestroySingleObject(m_Source);
    m_Source = nullptr;
    EXPECT_EQ("", Source("PlayOneShot", {nullptr, &scale}).exception);
    // A pitch that is no number warns before the source is looked at: no raise.
    ExpectPitchRefused(log);
    for (const char* method : {"Play", "Stop", "Pause", "get_isPlaying", "get_volume", "get_clip"})
        EXPECT_EQ("NullReferenceException", Source(method).exception) << method;
    EXPECT_EQ("NullReferenceException", Source("PlayOneShot", {m_ClipObject, &scale}).exception);
    DestroySingleObject(m_Clip);
    m_Clip = nullptr;
    EXPECT_EQ("NullReferenceException", Call("AudioClip", m_ClipObject, "get_length").exception);
}
// A script writes samples into a loaded clip and reads them back: the range wraps past the end to
// the start, the mixer plays what was written, and the offsets and arrays a script gets wrong raise
// (writing) or reach the kit, which refuses them (reading), leaving the array as it was.
TEST_F(AudioBindingsTest, AScriptWritesAndReadsAClipsSamplesAndTheMixerPlaysThem)
{
    LogCapture log;
    MonoClass* single = GetScriptingManager().GetCommonClasses().floatSingle;
    const auto getData = [&](MonoArray* data, int offset) {
        return Call("AudioClip", m_ClipObject, "GetData", {data, &offset});
    };
    const auto setData = [&](MonoArray* data, int offset) {
        return Call("AudioClip", m_ClipObject, "SetData", {data, &offset});
    };
    const int samples = UnboxedResult<int>(Call("AudioClip", m_ClipObject, "get_samples"));
    ASSERT_EQ(22050, samples);

    // Four frames from two before the end: the last two frames, then the first two.
    MonoArray* written = ManagedArrayOf(single, std::vector<float>{0.25f, -0.5f, 0.75f, -1.0f});
    EXPECT_TRUE(UnboxedResult<bool>(setData(written, samples - 2)));
    MonoArray* start = ManagedArrayOf(single, std::vector<float>(2, 9.0f));
    EXPECT_TRUE(UnboxedResult<bool>(getData(start, 0)));
    EXPECT_EQ((std::vector<float>{0.75f, -1.0f}), ArrayResult<float>(reinterpret_cast<MonoObject*>(start)));
    MonoArray* end = ManagedArrayOf(single, std::vector<float>(2, 9.0f));
    EXPECT_TRUE(UnboxedResult<bool>(getData(end, samples - 2)));
    EXPECT_EQ((std::vector<float>{0.25f, -0.5f}), ArrayResult<float>(reinterpret_cast<MonoObject*>(end)));
    EXPECT_EQ("", log.Text());

    // More frames than the clip holds: as many as it holds, with the excess told.
    MonoArray* whole = ManagedArrayOf(single, std::vector<float>(size_t(samples) + 3, 0.5f));
    EXPECT_TRUE(UnboxedResult<bool>(setData(whole, 0)));
    EXPECT_EQ(std::vector<std::string>{"Data too long to fit the audioclip: Tone. 3 sample(s) discarded"},
              LoggedMessages(log));
    // Heard: every sample is 0.5 now, so each mixed frame is the same non-zero level on both sides.
    const std::vector<float> block = PlayAndMix();
    EXPECT_NE(0.0f, block[0]);
    for (size_t i = 0; i < block.size(); ++i)
        ASSERT_FLOAT_EQ(block[0], block[i]) << i;
    Source("Stop");

    // Writing: an offset outside the clip and an empty array raise, touching nothing.
    log.Clear();
    for (int offset : {samples, -1})
        EXPECT_EQ("ArgumentException: AudioClip.SetData failed; invalid offsetSamples",
                  setData(written, offset).exception)
            << offset;
    EXPECT_EQ("ArgumentException: AudioClip.SetData failed; invalid data",
              setData(ManagedArrayOf(single, std::vector<float>{}), 0).exception);
    // Reading: the offset reaches the kit, which refuses one outside the clip and writes nothing.
    MonoArray* untouched = ManagedArrayOf(single, std::vector<float>(4, 9.0f));
    for (int offset : {samples, -1, 0x7fffffff})
    {
        log.Clear();
        EXPECT_FALSE(UnboxedResult<bool>(getData(untouched, offset))) << offset;
        const std::vector<std::string> messages = LoggedMessages(log);
        ASSERT_EQ(1u, messages.size()) << offset;
        EXPECT_NE(std::string::npos,
                  messages[0].find(" : Error executing result = instance->m_Sound->lock(offsetBytes, lengthBytes, "
                                   "&ptr1, &ptr2, &len1, &len2) (An invalid parameter was passed to this function. )"))
            << messages[0];
    }
    EXPECT_EQ(std::vector<float>(4, 9.0f), ArrayResult<float>(reinterpret_cast<MonoObject*>(untouched)));
    EXPECT_TRUE(UnboxedResult<bool>(getData(start, 0)));
    EXPECT_EQ(std::vector<float>(2, 0.5f), ArrayResult<float>(reinterpret_cast<MonoObject*>(start)))
        << "the refused calls changed nothing";
}
// The 3D settings through a script: each is kept within its range, and the pan is heard.
TEST_F(AudioBindingsTest, AScriptsThreeDSettingsAreKeptInRangeAndHeard)
{
    const struct
    {
        const char* property;
        float given, kept;
    } settings[] = {
        {"panStereo", -3, -1},   {"panStereo", -1, -1}, {"spatialBlend", 2, 1}, {"spatialBlend", 0, 0},
        {"dopplerLevel", 7, 5},  {"spread", -10, 0},    {"spread", 90, 90},     {"minDistance", -2, 0},
        {"maxDistance", 40, 40}, {"minDistance", 3, 3},
    };
    for (const auto& setting : settings)
    {
        SCOPED_TRACE(std::string(setting.property) + " " + std::to_string(setting.given));
        float value = setting.given;
        EXPECT_EQ("", Source((std::string("set_") + setting.property).c_str(), {&value}).exception);
        EXPECT_EQ(setting.kept, UnboxedResult<float>(Source((std::string("get_") + setting.property).c_str())));
    }
    uint8_t on = 1;
    Source("set_ignoreListenerVolume", {&on});
    Source("set_ignoreListenerPause", {&on});
    EXPECT_TRUE(UnboxedResult<bool>(Source("get_ignoreListenerVolume")));
    EXPECT_TRUE(UnboxedResult<bool>(Source("get_ignoreListenerPause")));
    int mode = 7;
    Source("set_velocityUpdateMode", {&mode});
    EXPECT_EQ(7, UnboxedResult<int>(Source("get_velocityUpdateMode"))) << "kept unchecked";
    Source("set_rolloffMode", {&mode});
    EXPECT_EQ(7, UnboxedResult<int>(Source("get_rolloffMode"))) << "kept unchecked";
    int linear = 1;
    Source("set_rolloffMode", {&linear});
    EXPECT_TRUE(UnboxedResult<bool>(Source("get_isVirtual"))) << "no voice yet";

    // Panned fully left as 2D, the right side of the mix is silent and the left is not.
    const auto [left, right] = PlayAndMixSides();
    EXPECT_FALSE(UnboxedResult<bool>(Source("get_isVirtual")));
    EXPECT_GT(left, 1.0);
    EXPECT_EQ(0.0, right);
    Source("Stop");
    DestroySingleObject(m_Source);
    m_Source = nullptr;
    float value = 0;
    EXPECT_EQ("NullReferenceException", Source("set_panStereo", {&value}).exception);
    EXPECT_EQ("NullReferenceException", Source("get_isVirtual").exception);
    // The properties of old log their error and read 0, with or without a source.
    LogCapture log;
    for (const char* property : {"minVolume", "maxVolume", "rolloffFactor"})
    {
        log.Clear();
        const std::string message =
            std::string(property) + " is not supported anymore. Use min-, maxDistance and rolloffMode instead.";
        EXPECT_EQ(0.0f, UnboxedResult<float>(Source((std::string("get_") + property).c_str())));
        EXPECT_EQ("", Source((std::string("set_") + property).c_str(), {&value}).exception);
        EXPECT_EQ((std::vector<std::string>{message, message}), LoggedMessages(log));
    }
}
// What the listener and a source gave out, read by a script: the last samples as mixed and their
// spectrum; a channel the output lacks raises for the listener, and counts, channels or windows
// the kit cannot do are refused, the array untouched (the source logs the kit's refusal).
TEST_F(AudioBindingsTest, AScriptReadsTheOutputAndTheKitRefusesWhatItCannotDo)
{
    LogCapture log;
    MonoClass* single = GetScriptingManager().GetCommonClasses().floatSingle;
    const auto array = [&](size_t length) { return ManagedArrayOf(single, std::vector<float>(length, 9.0f)); };
    const auto values = [](MonoArray* a) { return ArrayResult<float>(reinterpret_cast<MonoObject*>(a)); };
    MonoArray* before = array(64);
    int left = 0, right = 1, hanning = 3;
    EXPECT_EQ("", Source("GetOutputData", {before, &left}).exception);
    EXPECT_EQ(std::vector<float>(64, 0.0f), values(before)) << "no voice yet: zeros";

    Source("Play");
    m_Audio->Update();
    // Read while the block mixed last is held still (a script runs between blocks as well).
    FMOD::System* system = m_Audio->GetFMODSystem();
    system->lockDSP();
    // The kit keeps a group's output from the first time it is asked for on.
    MonoArray* listened = array(512);
    EXPECT_EQ("", Call("AudioListener", nullptr, "GetOutputData", {listened, &left}).exception);
    EXPECT_EQ("", Source("GetOutputData", {listened, &left}).exception);
    std::vector<float> block(2 * 1024);
    system->MixBlock(block.data(), 1024);
    MonoArray* heard = array(512);
    MonoArray* own = array(512);
    MonoArray* spectrum = array(256);
    EXPECT_EQ("", Call("AudioListener", nullptr, "GetOutputData", {heard, &right}).exception);
    EXPECT_EQ("", Source("GetOutputData", {own, &right}).exception);
    EXPECT_EQ("", Source("GetSpectrumData", {spectrum, &left, &hanning}).exception);
    system->unlockDSP();
    const std::vector<float> last = values(heard);
    for (size_t i = 0; i < last.size(); ++i)
        ASSERT_EQ(block[2 * (1024 - 512 + i) + 1], last[i]) << i;
    EXPECT_EQ(last, values(own)) << "the only source: what it gave out is all that was heard";
    const std::vector<float> bins = values(spectrum);
    EXPECT_GT(*std::max_element(bins.begin(), bins.end()), 0.1f) << "the clip's sine";
    EXPECT_EQ("", log.Text());

    // The listener's channel is checked first; the kit refuses the rest, touching nothing.
    int third = 2, below = -1;
    MonoArray* kept = array(100);
    EXPECT_EQ("ArgumentException: AudioListener.GetOutputDataHelper failed; invalid channel",
              Call("AudioListener", nullptr, "GetOutputData", {kept, &third}).exception);
    EXPECT_EQ("ArgumentException: AudioListener.GetSpectrumDataHelper failed; invalid channel",
              Call("AudioListener", nullptr, "GetSpectrumData", {kept, &below, &hanning}).exception);
    EXPECT_EQ("", Call("AudioListener", nullptr, "GetSpectrumData", {kept, &left, &hanning}).exception)
        << "100 bins: no power of two";
    EXPECT_EQ("", Call("AudioListener", nullptr, "GetOutputData", {array(20000), &left}).exception);
    EXPECT_EQ("", log.Text()) << "the listener's kit results are not told";
    const struct
    {
        bool spectrum;
        MonoArray* samples;
        int channel, window;
    } refused[] = {{false, kept, 5, 0}, {false, array(20000), 0, 0}, {true, kept, 0, 3}, {true, array(64), 0, 9}};
    for (const auto& r : refused)
    {
        log.Clear();
        int channel = r.channel, window = r.window;
        const std::vector<float> was = values(r.samples);
        EXPECT_EQ("", (r.spectrum ? Source("GetSpectrumData", {r.samples, &channel, &window})
                                  : Source("GetOutputData", {r.samples, &channel}))
                          .exception);
        EXPECT_EQ(was, values(r.samples));
        const std::vector<std::string> messages = LoggedMessages(log);
        ASSERT_EQ(1u, messages.size());
        EXPECT_NE(std::string::npos,
                  messages[0].find(r.spectrum ? " : Error executing m_dryGroup->getSpectrum (samples, numSamples, "
                                                "channelOffset, windowType) (An invalid parameter"
                                              : " : Error executing m_dryGroup->getWaveData (samples, numSamples, "
                                                "channelOffset) (An invalid parameter"))
            << messages[0];
    }

    // The listener's volume and pause, as a script sets them.
    float half = 0.5f;
    uint8_t on = 1;
    Call("AudioListener", nullptr, "set_volume", {&half});
    Call("AudioListener", nullptr, "set_pause", {&on});
    EXPECT_EQ(0.5f, m_Audio->GetVolume());
    EXPECT_TRUE(m_Audio->GetListenerPause());
    EXPECT_EQ(0.5f, UnboxedResult<float>(Call("AudioListener", nullptr, "get_volume")));
    EXPECT_TRUE(UnboxedResult<bool>(Call("AudioListener", nullptr, "get_pause")));
    m_Audio->SetListenerPause(false);
}
// Custom curves from a script. Its key count was read before the curve was looked at, so a null
// curve (or one without its native curve) read through null: it now raises first.
TEST_F(AudioBindingsTest, ACustomCurveIsCheckedBeforeItsKeysAndIsHeard)
{
    LogCapture log;
    int blend = 1, unknown = 4, spread = 3;
    MonoClass* curveClass = scripting_class_from_name(m_EngineImage, "TavloEngine", "AnimationCurve");
    ASSERT_NE(nullptr, curveClass);
    MonoObject* hollow = scripting_object_new(curveClass); // no constructor: no native curve
    EXPECT_EQ("NullReferenceException", Source("SetCustomCurve", {&blend, nullptr}).exception);
    EXPECT_EQ("NullReferenceException", Source("SetCustomCurve", {&blend, hollow}).exception);
    EXPECT_EQ("", log.Text());

    using Curve = AudioSource::Curve;
    // The wrappers' curves go with the test: the process may end before the collector runs their
    // finalizers.
    struct OwnedCurves
    {
        std::vector<MonoObject*> objects;
        ~OwnedCurves()
        {
            for (MonoObject* object : objects)
                CleanupNativeValue<Curve>(object);
        }
    } owned;
    MonoObject* empty = NewNativeValueWrapper("AnimationCurve", Curve());
    owned.objects.push_back(empty);
    EXPECT_EQ("", Source("SetCustomCurve", {&blend, empty}).exception);
    Curve ramp;
    ramp.AddKey(Curve::Keyframe(0, 0.5f));
    ramp.AddKey(Curve::Keyframe(1, 1));
    MonoObject* rampObject = NewNativeValueWrapper("AnimationCurve", ramp);
    owned.objects.push_back(rampObject);
    EXPECT_EQ("", Source("SetCustomCurve", {&unknown, rampObject}).exception);
    EXPECT_EQ((std::vector<std::string>{"AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 "
                                        "element.",
                                        "Unknown AudioSourceCurveType passed to AudioSource.SetCustomCurve."}),
              LoggedMessages(log));
    EXPECT_EQ(0.0f, m_Source->GetSpatialBlendMix()) << "nothing set";
    log.Clear();
    EXPECT_EQ(nullptr, Source("GetCustomCurve", {&unknown}).value);
    EXPECT_EQ(std::vector<std::string>{"Unknown AudioSourceCurveType passed to AudioSource.GetCustomCurve."},
              LoggedMessages(log));
    log.Clear();

    // Each read is a new copy: changing one changes neither the source nor the next read.
    MonoObject* first = Source("GetCustomCurve", {&spread}).value;
    MonoObject* second = Source("GetCustomCurve", {&spread}).value;
    ASSERT_NE(nullptr, first);
    EXPECT_NE(first, second);
    GetNativeValue<Curve>(first)->GetKey(0).value = 0.75f;
    EXPECT_EQ(0.0f, GetNativeValue<Curve>(second)->GetKey(0).value);
    EXPECT_EQ(0.0f, m_Source->GetSpread());

    // Heard: the spatial blend the curve gives at the voice's distance (0) blends the 2D pan with
    // the voice's place, which is the listener's: panned left, the right side is at half.
    float left = -1;
    Source("set_panStereo", {&left});
    EXPECT_EQ("", Source("SetCustomCurve", {&blend, rampObject}).exception);
    EXPECT_EQ(0.5f, m_Source->GetSpatialBlendMix());
    const auto [leftSum, rightSum] = PlayAndMixSides();
    ASSERT_GT(leftSum, 1.0);
    EXPECT_NEAR(0.5, rightSum / leftSum, 1e-4);
    EXPECT_EQ("", log.Text());
}

// The reverb send, the bypasses, the spatializer switches and the scheduled times as a script
// reaches them: any non-zero byte is true, the send is held to 0..1.1, the listener bypass moves the
// source's group, an end time reaches the playing voice's end clock; without a spatializer unit its
// parameters are refused.
TEST_F(AudioBindingsTest, BypassesReverbSendSpatializerAndScheduledTimes)
{
    float mix = 1.5f;
    Source("set_reverbZoneMix", {&mix});
    EXPECT_FLOAT_EQ(1.1f, UnboxedResult<float>(Source("get_reverbZoneMix")));
    uint8_t two = 2, off = 0;
    for (const char* property :
         {"bypassEffects", "bypassListenerEffects", "bypassReverbZones", "spatialize", "spatializePostEffects"})
    {
        SCOPED_TRACE(property);
        const std::string name(property);
        Source(("set_" + name).c_str(), {&two});
        EXPECT_TRUE(UnboxedResult<bool>(Source(("get_" + name).c_str())));
        if (name != "bypassListenerEffects")
            Source(("set_" + name).c_str(), {&off});
    }
    EXPECT_FALSE(UnboxedResult<bool>(Source("get_spatialize")));
    Source("Play");
    m_Audio->Update();
    FMOD::Channel* voice = m_Source->GetChannel();
    ASSERT_NE(nullptr, voice);
    FMOD::ChannelGroup* group = nullptr;
    FMOD::ChannelGroup* wet = nullptr;
    FMOD::ChannelGroup* output = nullptr;
    voice->getChannelGroup(&group);
    ASSERT_NE(nullptr, group);
    group->getParentGroup(&wet);
    ASSERT_NE(nullptr, wet);
    wet->getParentGroup(&output);
    EXPECT_EQ(m_Audio->GetChannelGroup_NoFX_UseVolume(), output);

    double end = m_Audio->GetDSPTime() + 10;
    Source("SetScheduledEndTime", {&end});
    unsigned high = 0, low = 0;
    voice->getDelay(FMOD_DELAYTYPE_DSPCLOCK_END, &high, &low);
    EXPECT_EQ(uint64_t(end * 48000) + m_Audio->GetPausedDSPTicks(), (uint64_t(high) << 32) | low);

    int index = 0;
    float value = 1;
    EXPECT_FALSE(UnboxedResult<bool>(Source("SetSpatializerFloat", {&index, &value})));
    EXPECT_FALSE(UnboxedResult<bool>(Source("GetSpatializerFloat", {&index, &value})));
    Source("Stop");
    DestroySingleObject(m_Source);
    m_Source = nullptr;
    EXPECT_EQ("NullReferenceException", Source("SetScheduledStartTime", {&end}).exception);
    EXPECT_EQ("NullReferenceException", Source("get_bypassEffects").exception);
}
} // namespace AudioBindingsTests
