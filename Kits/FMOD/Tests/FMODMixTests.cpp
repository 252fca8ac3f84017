// Voices mixed into a block: 3D attenuation and Doppler, voice callbacks, group outputs and spectra,
// virtual voices, units on groups, clocks to the sample and backward play.
#include "Kits/FMOD/Tests/FMODTestFixtures.h"

namespace fmodtests
{
float s_CallbackDistance = -1;
float QuarterAttenuation(FMOD::Channel*, float distance)
{
    s_CallbackDistance = distance;
    return 0.25f;
}

TEST_F(FMODMixTest, AThreeDVoiceIsAttenuatedByItsDistanceAndPannedToItsSide)
{
    const FMOD_VECTOR ahead = {0, 0, 1}, up = {0, 1, 0}, east = {1, 0, 0};
    const struct
    {
        FMOD_VECTOR position;
        float minDistance, maxDistance, panLevel, pan, rolloffScale;
        FMOD_VECTOR forward;
        float left, right;
    } cases[] = {
        {{0, 0, 5}, 1, 10000, 1, 0, 1, ahead, 0.2f, 0.2f},           // inverse law straight ahead
        {{10, 0, 0}, 1, 10000, 1, 0, 1, ahead, 0.0f, 0.1f},          // on the right
        {{-2, 0, 0}, 1, 10000, 1, 0, 1, ahead, 0.5f, 0.0f},          // on the left
        {{0, 0, 0.5f}, 1, 10000, 1, 0, 1, ahead, 1.0f, 1.0f},        // inside the minimum distance
        {{0, 0, 400}, 1, 100, 1, 0, 1, ahead, 0.01f, 0.01f},         // held beyond the maximum
        {{0, 0, 6}, 1, 10000, 1, 0, 2, ahead, 1 / 11.0f, 1 / 11.0f}, // rolloff scale 2
        {{10, 0, 0}, 1, 10000, 0, -1, 1, ahead, 1.0f, 0.0f},         // pan level 0: a 2D voice
        {{10, 0, 0}, 1, 10000, 0.5f, 0, 1, ahead, 0.275f, 0.55f},    // halfway between
        {{0, 0, 10}, 1, 10000, 1, 0, 1, east, 0.1f, 0.0f},           // the listener turned right
    };
    FMOD::Channel* voice = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, false, &voice));
    for (size_t n = 0; n < std::size(cases); ++n)
    {
        SCOPED_TRACE(n);
        const auto& c = cases[n];
        ASSERT_EQ(FMOD_OK, m_System.set3DSettings(0, 1, c.rolloffScale));
        ASSERT_EQ(FMOD_OK, m_System.set3DListenerAttributes(0, nullptr, nullptr, &c.forward, &up));
        ASSERT_EQ(FMOD_OK, voice->set3DMinMaxDistance(c.minDistance, c.maxDistance));
        ASSERT_EQ(FMOD_OK, voice->set3DPanLevel(c.panLevel));
        ASSERT_EQ(FMOD_OK, voice->setPan(c.pan));
        ASSERT_EQ(FMOD_OK, voice->set3DAttributes(&c.position, nullptr));
        ASSERT_EQ(FMOD_OK, m_System.update());
        const auto [left, right] = Mixed();
        EXPECT_NEAR(kLevel * c.left, left, 1e-5);
        EXPECT_NEAR(kLevel * c.right, right, 1e-5);
    }
    // The rolloff callback replaces the law and is told the distance.
    const FMOD_VECTOR ahead5 = {0, 0, 5};
    m_System.set3DListenerAttributes(0, nullptr, nullptr, &ahead, &up);
    voice->set3DPanLevel(1);
    voice->set3DAttributes(&ahead5, nullptr);
    ASSERT_EQ(FMOD_OK, m_System.set3DRolloffCallback(&QuarterAttenuation));
    m_System.update();
    EXPECT_FLOAT_EQ(5.0f, s_CallbackDistance);
    EXPECT_NEAR(kLevel * 0.25f, Mixed().first, 1e-5);
    // A 2D voice of the same sound is not attenuated; hostile values are refused.
    voice->setMode(FMOD_2D);
    m_System.update();
    EXPECT_NEAR(kLevel, Mixed().second, 1e-5);
    const FMOD_VECTOR nan = {std::nanf(""), 0, 0};
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, voice->set3DAttributes(&nan, nullptr));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, voice->set3DMinMaxDistance(2, 1));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, voice->setPan(std::nanf("")));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, m_System.set3DListenerAttributes(0, &nan, nullptr, nullptr, nullptr));
}

// A voice coming toward the listener plays faster by the doppler factor, scaled by its doppler
// level; the frames it moves on in one block tell its rate.
TEST_F(FMODMixTest, TheDopplerLevelScalesTheShiftOfAVoiceComingNear)
{
    const FMOD_VECTOR ahead = {0, 0, 10}, coming = {0, 0, -34};
    FMOD::Channel* voice = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, true, &voice));
    ASSERT_EQ(FMOD_OK, m_System.set3DSettings(1, 1, 1));
    ASSERT_EQ(FMOD_OK, voice->set3DAttributes(&ahead, &coming));
    const struct
    {
        float level, rate; // the rate over the sound's own: 340 / (340 - 34) at full level
    } cases[] = {{0, 1}, {1, 340.0f / 306.0f}, {0.5f, 1 + 0.5f * (340.0f / 306.0f - 1)}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.level);
        ASSERT_EQ(FMOD_OK, voice->set3DDopplerLevel(c.level));
        m_System.update();
        m_System.lockDSP();
        voice->setPosition(0);
        voice->setPaused(false);
        std::vector<float> block(2 * 480);
        m_System.MixBlock(block.data(), 480);
        voice->setPaused(true);
        m_System.unlockDSP();
        uint32_t frames = 0;
        voice->getPosition(&frames);
        EXPECT_NEAR(480.0 * kSourceRate / 48000 * c.rate, frames, 1.0);
    }
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, voice->set3DDopplerLevel(5.5f));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, voice->set3DSpread(std::nanf("")));
}

struct ToldEvent
{
    FMOD::Channel* channel;
    FMOD_CHANNEL_CALLBACKTYPE type;
    bool isVirtual;
};
std::vector<ToldEvent> s_Told;
FMOD_RESULT RecordTold(FMOD::Channel* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* commanddata1, void*)
{
    s_Told.push_back({channel, type, commanddata1 != nullptr});
    return FMOD_OK;
}

// The update tells each voice's callback, once, that it ended (finished or stopped), and when it
// became virtual or real again as more important voices came and went.
TEST_F(FMODMixTest, AVoicesCallbackIsToldOfItsEndAndOfBecomingVirtual)
{
    s_Told.clear();
    FMOD::Channel* once = nullptr;
    FMOD::Sound* brief = Make(FMOD_2D | FMOD_LOOP_OFF);
    m_System.lockDSP();
    ASSERT_EQ(FMOD_OK, m_System.playSound(brief, false, &once));
    ASSERT_EQ(FMOD_OK, once->setCallback(&RecordTold));
    std::vector<float> block(2 * 6000);
    m_System.MixBlock(block.data(), 6000); // past its 4410 frames at 44.1 kHz
    m_System.unlockDSP();
    m_System.update();
    ASSERT_EQ(1u, s_Told.size());
    EXPECT_EQ(once, s_Told[0].channel);
    EXPECT_EQ(FMOD_CHANNEL_CALLBACKTYPE_END, s_Told[0].type);
    m_System.update();
    EXPECT_EQ(1u, s_Told.size()) << "told once";
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, once->setCallback(&RecordTold)) << "an ended voice is told nothing more";

    // Two software channels: a third, more important voice makes the least important virtual.
    s_Told.clear();
    FMOD::Channel* voices[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, true, &voices[i]));
        voices[i]->setPriority(i == 2 ? 0 : 100 + i);
        if (i < 2)
        {
            voices[i]->setCallback(&RecordTold);
            m_System.update();
        }
    }
    m_System.update();
    ASSERT_EQ(1u, s_Told.size());
    EXPECT_EQ(voices[1], s_Told[0].channel);
    EXPECT_EQ(FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE, s_Told[0].type);
    EXPECT_TRUE(s_Told[0].isVirtual);
    voices[2]->stop();
    m_System.update();
    ASSERT_EQ(2u, s_Told.size());
    EXPECT_EQ(voices[1], s_Told[1].channel);
    EXPECT_FALSE(s_Told[1].isVirtual) << "real again";
    voices[0]->stop();
    m_System.update();
    ASSERT_EQ(3u, s_Told.size());
    EXPECT_EQ(voices[0], s_Told[2].channel);
    EXPECT_EQ(FMOD_CHANNEL_CALLBACKTYPE_END, s_Told[2].type);
    brief->release();
}

// What the master group gave out: its last samples of one channel as mixed, and their spectrum as
// FFTW computes it for the same window; a request the kit cannot answer writes nothing.
TEST_F(FMODMixTest, AGroupsLastOutputAndItsSpectrumAreWhatWasMixed)
{
    const std::vector<uint8_t> tone =
        EncodeTestSound(MakeSine(1000, 0.5f, kSourceRate, kSourceRate), kSourceRate, TestSoundFormat::kWav16);
    FMOD_CREATESOUNDEXINFO info;
    info.length = uint32_t(tone.size());
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK,
              m_System.createSound(reinterpret_cast<const char*>(tone.data()),
                                   FMOD_OPENMEMORY | FMOD_CREATESAMPLE | FMOD_2D | FMOD_LOOP_NORMAL, &info, &sound));
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.getMasterChannelGroup(&master));
    FMOD::Channel* voice = nullptr;
    // Held between blocks: the mixer thread's own blocks would add to what the group keeps.
    m_System.lockDSP();
    ASSERT_EQ(FMOD_OK, m_System.playSound(sound, false, &voice));
    voice->setPan(-0.5f); // the right side at half
    m_System.update();
    std::vector<float> probe(16, 9.0f);
    ASSERT_EQ(FMOD_OK, master->getWaveData(probe.data(), 16, 0));
    EXPECT_EQ(std::vector<float>(16, 0.0f), probe) << "nothing mixed yet";
    constexpr int kFrames = 8192;
    std::vector<float> mixed(2 * kFrames);
    m_System.MixBlock(mixed.data(), kFrames);
    std::vector<float> left(1024), right(1024);
    ASSERT_EQ(FMOD_OK, master->getWaveData(left.data(), 1024, 0));
    ASSERT_EQ(FMOD_OK, master->getWaveData(right.data(), 1024, 1));
    for (int i = 0; i < 1024; ++i)
    {
        ASSERT_EQ(mixed[2 * (kFrames - 1024 + i)], left[size_t(i)]) << i;
        ASSERT_EQ(mixed[2 * (kFrames - 1024 + i) + 1], right[size_t(i)]) << i;
    }

    // The spectrum of the left side's last 8192 samples through a Hanning window.
    std::vector<float> spectrum(4096);
    ASSERT_EQ(FMOD_OK, master->getSpectrum(spectrum.data(), 4096, 0, FMOD_DSP_FFT_WINDOW_HANNING));
    float* in = fftwf_alloc_real(kFrames);
    fftwf_complex* out = fftwf_alloc_complex(kFrames / 2 + 1);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(kFrames, in, out, FFTW_ESTIMATE);
    for (int i = 0; i < kFrames; ++i)
        in[i] = mixed[2 * size_t(i)] * float(0.5 - 0.5 * std::cos(2 * M_PI * i / (kFrames - 1)));
    fftwf_execute(plan);
    size_t peak = 0;
    for (size_t k = 0; k < spectrum.size(); ++k)
    {
        ASSERT_NEAR(std::hypot(out[k][0], out[k][1]) * 2.0f / kFrames, spectrum[k], 1e-4) << k;
        peak = spectrum[k] > spectrum[peak] ? k : peak;
    }
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
    EXPECT_EQ(171u, peak) << "1 kHz in bins of 48000 / 8192 Hz";
    EXPECT_NEAR(0.25f, spectrum[peak], 0.05f) << "half the amplitude: the window's mean";

    // Sizes, channels and windows the kit cannot do: refused, the array (and what lies past the
    // count asked for) untouched.
    const struct
    {
        bool spectrum;
        int count, channel, window;
    } refused[] = {{false, 0, 0, 0}, {false, 16385, 0, 0}, {false, 16, 2, 0}, {false, 16, -1, 0}, {true, 100, 0, 0},
                   {true, 32, 0, 0}, {true, 16384, 0, 0},  {true, 64, 2, 0},  {true, 64, 0, 6},   {true, 64, 0, -1}};
    for (const auto& r : refused)
    {
        SCOPED_TRACE(std::to_string(r.count) + " " + std::to_string(r.channel) + " " + std::to_string(r.window));
        std::vector<float> array(size_t(std::max(r.count, 1)) + 8, 7.0f);
        const FMOD_RESULT result =
            r.spectrum ? master->getSpectrum(array.data(), r.count, r.channel, FMOD_DSP_FFT_WINDOW(r.window))
                       : master->getWaveData(array.data(), r.count, r.channel);
        EXPECT_EQ(FMOD_ERR_INVALID_PARAM, result);
        EXPECT_EQ(std::vector<float>(array.size(), 7.0f), array);
    }
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, master->getWaveData(nullptr, 16, 0));
    m_System.unlockDSP();
    sound->release();
}

// A script's first GetOutputData or GetSpectrumData of a run gave zeros: a group kept what it gave
// out only from the first request on. Every group keeps its last frames from its first mix, and
// keeps them in order when the first request makes it keep all that can be asked for.
TEST_F(FMODMixTest, AGroupsFirstOutputRequestHearsWhatWasMixedBeforeIt)
{
    const std::vector<uint8_t> tone =
        EncodeTestSound(MakeSine(1500, 0.5f, kOutputRate, kOutputRate), kOutputRate, TestSoundFormat::kWav16);
    FMOD_CREATESOUNDEXINFO info;
    info.length = uint32_t(tone.size());
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK,
              m_System.createSound(reinterpret_cast<const char*>(tone.data()),
                                   FMOD_OPENMEMORY | FMOD_CREATESAMPLE | FMOD_2D | FMOD_LOOP_NORMAL, &info, &sound));
    FMOD::ChannelGroup* master = nullptr;
    FMOD::ChannelGroup* heard = nullptr;
    FMOD::ChannelGroup* analysed = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.getMasterChannelGroup(&master));
    ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("heard", &heard));
    ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("analysed", &analysed));
    m_System.lockDSP();
    FMOD::Channel* voice = nullptr;
    FMOD::Channel* other = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(sound, false, &voice));
    ASSERT_EQ(FMOD_OK, m_System.playSound(sound, false, &other));
    voice->setChannelGroup(heard);
    other->setChannelGroup(analysed);
    // The output of both groups: each one voice, at the master's level.
    constexpr size_t kFrames = 3000;
    std::vector<float> mixed(2 * kFrames);
    m_System.MixBlock(mixed.data(), uint32_t(kFrames));
    std::vector<float> left(1024, 9.0f);
    ASSERT_EQ(FMOD_OK, heard->getWaveData(left.data(), 1024, 0));
    for (size_t i = 0; i < left.size(); ++i)
        ASSERT_FLOAT_EQ(0.5f * mixed[2 * (kFrames - 1024 + i)], left[i]) << i;
    // 1500 Hz in bins of 48000 / 2048 Hz.
    std::vector<float> spectrum(1024);
    ASSERT_EQ(FMOD_OK, analysed->getSpectrum(spectrum.data(), 1024, 0, FMOD_DSP_FFT_WINDOW_HANNING));
    const size_t peak = size_t(std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin());
    EXPECT_EQ(64u, peak);
    EXPECT_NEAR(0.25f, spectrum[peak], 0.05f);

    // Asked for all it can give, the group gives what it had kept at the end, zeros before it.
    std::vector<float> all(FMOD::ChannelGroup::kWaveDataFrames, 9.0f);
    ASSERT_EQ(FMOD_OK, heard->getWaveData(all.data(), int(all.size()), 0));
    const size_t kept = size_t(FMOD::ChannelGroup::kFirstKeptFrames);
    for (size_t i = 0; i < all.size(); ++i)
    {
        const size_t back = all.size() - i; // frames before the end
        const float expected = back > kFrames ? 0.0f : 0.5f * mixed[2 * (kFrames - back)];
        ASSERT_FLOAT_EQ(back > kept ? 0.0f : expected, all[i]) << i;
    }
    // And from then on all of it, written on from where it was.
    m_System.MixBlock(mixed.data(), uint32_t(kFrames));
    ASSERT_EQ(FMOD_OK, heard->getWaveData(all.data(), int(all.size()), 0));
    for (size_t i = 0; i < kFrames; ++i)
        ASSERT_FLOAT_EQ(0.5f * mixed[2 * i], all[all.size() - kFrames + i]) << i;
    m_System.unlockDSP();
    sound->release();
}

TEST_F(FMODMixTest, OnlyTheMostImportantVoicesAreMixedAndTheVirtualOnesKeepTime)
{
    const float volumes[] = {0.1f, 0.8f, 0.2f, 0.4f};
    FMOD::Channel* voices[4] = {};
    m_System.lockDSP();
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, false, &voices[i]));
        voices[i]->setMode(FMOD_2D);
        voices[i]->setVolume(volumes[i]);
    }
    m_System.update();
    m_System.unlockDSP();
    bool isVirtual[4] = {};
    for (int i = 0; i < 4; ++i)
        voices[i]->isVirtual(&isVirtual[i]);
    EXPECT_TRUE(isVirtual[0]);
    EXPECT_FALSE(isVirtual[1]);
    EXPECT_TRUE(isVirtual[2]);
    EXPECT_FALSE(isVirtual[3]);
    EXPECT_NEAR(kLevel * (0.8f + 0.4f), Mixed().first, 1e-5) << "the two loudest are heard";

    // Priority outranks loudness; a voice that ends gives its channel to the next one.
    voices[0]->setPriority(0);
    voices[1]->stop();
    m_System.update();
    EXPECT_NEAR(kLevel * (0.1f + 0.4f), Mixed().first, 1e-5);

    // A virtual voice moves on in time exactly as a real one started with it.
    FMOD::Sound* once = Make(FMOD_2D);
    FMOD::Channel* real = nullptr;
    FMOD::Channel* silent = nullptr;
    voices[0]->stop();
    voices[2]->stop();
    voices[3]->stop();
    m_System.lockDSP();
    m_System.update();
    ASSERT_EQ(FMOD_OK, m_System.playSound(once, false, &real));
    ASSERT_EQ(FMOD_OK, m_System.playSound(once, false, &silent));
    silent->setVolume(0.5f);
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, false, &voices[0]));
    voices[0]->setPriority(0);
    m_System.update();
    m_System.unlockDSP();
    bool silentIsVirtual = false, realIsVirtual = true;
    silent->isVirtual(&silentIsVirtual);
    real->isVirtual(&realIsVirtual);
    EXPECT_TRUE(silentIsVirtual);
    EXPECT_FALSE(realIsVirtual);
    Mixed();
    m_System.lockDSP();
    uint32_t realAt = 0, silentAt = 0;
    real->getPosition(&realAt);
    silent->getPosition(&silentAt);
    m_System.unlockDSP();
    EXPECT_GT(realAt, 0u);
    EXPECT_EQ(realAt, silentAt);
}

// A finished voice's record was handed to the next voice, so a caller still holding the finished
// one stopped (or asked about) a voice it did not own.
TEST_F(FMODMixTest, AllVoicesTakenTheLeastImportantGivesWayAndOldPointersStayTheirs)
{
    FMOD::Channel* quiet = nullptr;
    FMOD::Channel* loud = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, true, &quiet));
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, true, &loud));
    quiet->setVolume(0.1f);
    FMOD::Channel* third = nullptr;
    FMOD::Channel* fourth = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, true, &third));
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, true, &fourth));
    m_System.update();
    // Four voices of four: the quietest of equal priority is stolen for a fifth.
    FMOD::Channel* fifth = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, true, &fifth));
    bool playing = true;
    quiet->isPlaying(&playing);
    EXPECT_FALSE(playing);
    m_System.update();
    // Its record is not the fifth's: stopping it again leaves the fifth playing.
    EXPECT_NE(quiet, fifth);
    quiet->stop();
    fifth->isPlaying(&playing);
    EXPECT_TRUE(playing);
    // Voices that matter more are not stolen.
    for (FMOD::Channel* voice : {loud, third, fourth, fifth})
        voice->setPriority(10);
    FMOD::Channel* sixth = reinterpret_cast<FMOD::Channel*>(1);
    EXPECT_EQ(FMOD_ERR_CHANNEL_ALLOC, m_System.playSound(m_Sound, true, &sixth));
    EXPECT_EQ(nullptr, sixth);
    EXPECT_STREQ("Error trying to allocate a channel. ", FMOD_ErrorString(FMOD_ERR_CHANNEL_ALLOC));
}

TEST_F(FMODMixTest, AGroupsUnitsProcessItsMixInTheOrderTheyWereAdded)
{
    FMOD::ChannelGroup* group = nullptr;
    FMOD::ChannelGroup* other = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("units", &group));
    ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("other", &other));
    group->setVolume(0.5f);
    FMOD::Channel* voice = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, false, &voice));
    voice->setMode(FMOD_2D);
    voice->setChannelGroup(group);
    float two = 2, ten = 10;
    FMOD_DSP_DESCRIPTION add = {.name = "add", .read = &AddTenth, .userdata = nullptr};
    FMOD_DSP_DESCRIPTION doubling = {.name = "double", .read = &Scale, .userdata = &two};
    FMOD_DSP_DESCRIPTION tenfold = {.name = "tenfold", .read = &Scale, .userdata = &ten};
    FMOD::DSP* first = nullptr;
    FMOD::DSP* second = nullptr;
    FMOD::DSP* elsewhere = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createDSP(&add, &first));
    ASSERT_EQ(FMOD_OK, m_System.createDSP(&doubling, &second));
    ASSERT_EQ(FMOD_OK, m_System.createDSP(&tenfold, &elsewhere));
    ASSERT_EQ(FMOD_OK, group->addDSP(first));
    ASSERT_EQ(FMOD_OK, group->addDSP(second));
    ASSERT_EQ(FMOD_OK, other->addDSP(elsewhere));
    // The group's mix passes its units in order, then its volume on the way up.
    EXPECT_NEAR(((kLevel + 0.1f) * 2) * 0.5f, Mixed().first, 1e-5);
    first->remove();
    group->addDSP(first);
    EXPECT_NEAR((kLevel * 2 + 0.1f) * 0.5f, Mixed().first, 1e-5) << "added again: it runs last";
    second->setBypass(true);
    EXPECT_NEAR((kLevel + 0.1f) * 0.5f, Mixed().first, 1e-5);
    first->setActive(false);
    EXPECT_EQ(0.0f, Mixed().first) << "an inactive head unit stops its group";
    second->setBypass(false);
    second->setActive(false);
    first->setActive(true);
    first->setBypass(true);
    EXPECT_NEAR(kLevel * 0.5f, Mixed().first, 1e-5) << "an inactive unit inside the chain passes its input on";
    // A unit on the master group sees every group's mix.
    FMOD::ChannelGroup* master = nullptr;
    m_System.getMasterChannelGroup(&master);
    master->addDSP(elsewhere);
    EXPECT_NEAR(kLevel * 0.5f * 10, Mixed().first, 1e-4);
    char name[4];
    elsewhere->getInfo(name, sizeof(name));
    EXPECT_STREQ("ten", name);
    int units = 0;
    other->getNumDSPs(&units);
    EXPECT_EQ(0, units) << "it left the other group";
    EXPECT_EQ(FMOD_OK, elsewhere->release());
    EXPECT_NEAR(kLevel * 0.5f, Mixed().first, 1e-5);
}

// What a unit voice's read was given, and a ramp it writes: frame f of its n-th block is
// (n + 1) x 0.01 on the left, twice that on the right, to show the voice's blocks follow on.
struct UnitVoiceState
{
    int blocks = 0;
    float loudestInput = 0;
    int inChannels = 0;
};
FMOD_RESULT WriteBlockNumber(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inchannels,
                             int outchannels)
{
    auto& seen = *static_cast<UnitVoiceState*>(state->plugindata);
    ++seen.blocks;
    seen.inChannels = inchannels;
    for (unsigned int i = 0; i < length * unsigned(inchannels); ++i)
        seen.loudestInput = std::max(seen.loudestInput, std::fabs(in[i]));
    for (unsigned int f = 0; f < length; ++f)
    {
        out[f * unsigned(outchannels)] = float(seen.blocks) * 0.01f;
        out[f * unsigned(outchannels) + 1] = float(seen.blocks) * 0.02f;
    }
    return FMOD_OK;
}

// A unit played as a voice is that voice's sound: run over silence once a block, through its group's
// volume, paused, muted and stopped as any voice; when the unit is released its voice ends (told).
TEST_F(FMODMixTest, AUnitPlayedAsAVoiceIsHeardThroughItsGroupUntilItIsReleased)
{
    s_Told.clear();
    UnitVoiceState seen;
    // The kit's mixer thread mixes blocks of its own, where the unit would run too (on its group's
    // chain, then as a voice): held off while the test counts the unit's blocks.
    std::optional<HeldMixer> held(std::in_place, m_System);
    FMOD_DSP_DESCRIPTION ramp = {.name = "ramp", .read = &WriteBlockNumber, .userdata = &seen};
    FMOD::DSP* unit = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createDSP(&ramp, &unit));
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("voice", &group));
    ASSERT_EQ(FMOD_OK, group->addDSP(unit));
    group->setVolume(0.5f);
    FMOD::Channel* voice = nullptr;
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, m_System.playDSP(nullptr, true, &voice));
    ASSERT_EQ(FMOD_OK, m_System.playDSP(unit, true, &voice));
    int onGroup = -1;
    group->getNumDSPs(&onGroup);
    EXPECT_EQ(0, onGroup) << "a played unit is taken off its group";
    voice->setChannelGroup(group);
    voice->setMode(FMOD_2D);
    voice->setCallback(&RecordTold);
    m_System.update();
    EXPECT_FLOAT_EQ(0.0f, Mixed().first) << "paused";
    EXPECT_EQ(0, seen.blocks) << "a paused unit voice is not run";
    voice->setPaused(false);
    const std::pair<float, float> first = Mixed();
    EXPECT_NEAR(0.01f * 0.5f, first.first, 1e-6);
    EXPECT_NEAR(0.02f * 0.5f, first.second, 1e-6);
    EXPECT_NEAR(0.02f * 0.5f, Mixed().first, 1e-6) << "its second block";
    EXPECT_EQ(2, seen.inChannels);
    EXPECT_EQ(0.0f, seen.loudestInput) << "its input is silence";
    voice->setMute(true);
    EXPECT_FLOAT_EQ(0.0f, Mixed().first);
    voice->setMute(false);
    unit->setBypass(true);
    EXPECT_FLOAT_EQ(0.0f, Mixed().first) << "a bypassed unit passes its silence on";
    unit->setBypass(false);
    EXPECT_NEAR(0.04f * 0.5f, Mixed().first, 1e-6) << "muted, it still ran; bypassed, it did not";
    bool playing = false;
    voice->isPlaying(&playing);
    EXPECT_TRUE(playing);
    held.reset();

    ASSERT_EQ(FMOD_OK, unit->release());
    voice->isPlaying(&playing);
    EXPECT_FALSE(playing) << "the released unit's voice ended with it";
    EXPECT_FLOAT_EQ(0.0f, Mixed().first);
    m_System.update();
    ASSERT_EQ(1u, s_Told.size());
    EXPECT_EQ(FMOD_CHANNEL_CALLBACKTYPE_END, s_Told[0].type);

    // Voices are taken alike: with every voice playing at a higher priority a unit gets none.
    UnitVoiceState other;
    ramp.userdata = &other;
    ASSERT_EQ(FMOD_OK, m_System.createDSP(&ramp, &unit));
    FMOD::Channel* voices[4] = {};
    for (FMOD::Channel*& taken : voices)
    {
        ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, true, &taken));
        taken->setPriority(0);
    }
    EXPECT_EQ(FMOD_ERR_CHANNEL_ALLOC, m_System.playDSP(unit, false, &voice));
    EXPECT_EQ(nullptr, voice);
    unit->release();
}

namespace
{
// Frames of a mixed stereo block whose left side is heard.
size_t HeardFrames(const std::vector<float>& block)
{
    size_t heard = 0;
    for (size_t i = 0; i < block.size(); i += 2)
        heard += block[i] != 0 ? 1 : 0;
    return heard;
}
} // namespace

// A muted voice keeps its place in time; the end and pause clocks cut a block to the sample (the
// earlier of the two wins); a pause clock is spent once it has paused; a millisecond delay is refused.
TEST_F(FMODMixTest, MuteAndTheEndAndPauseClocksActToTheSample)
{
    FMOD::Sound* sound = Make(FMOD_2D | FMOD_LOOP_NORMAL);
    FMOD::Channel* voice = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(sound, false, &voice));
    std::vector<float> block(2 * 1000);
    m_System.lockDSP();
    uint64_t clock = 0;
    m_System.getDSPClock(&clock);
    uint32_t before = 0, after = 0;
    voice->getPosition(&before);
    ASSERT_EQ(FMOD_OK, voice->setMute(true));
    m_System.MixBlock(block.data(), 1000);
    voice->getPosition(&after);
    EXPECT_EQ(0u, HeardFrames(block)) << "muted";
    EXPECT_NEAR(1000.0 * kSourceRate / 48000, double(after - before), 1.0) << "kept time";
    voice->setMute(false);
    clock += 1000;

    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, voice->setDelay(FMOD_DELAYTYPE_END_MS, 0, 10));
    ASSERT_EQ(FMOD_OK, voice->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, 0, unsigned(clock + 300)));
    m_System.MixBlock(block.data(), 1000);
    EXPECT_EQ(300u, HeardFrames(block));
    bool paused = false;
    voice->getPaused(&paused);
    EXPECT_TRUE(paused);
    unsigned high = 1, low = 1;
    voice->getDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, &high, &low);
    EXPECT_EQ(0u, high | low) << "spent";
    voice->setPaused(false);
    clock += 1000;

    // Regression: end and pause clocks both past the block made the voice mix past the block's end.
    voice->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, 0, unsigned(clock + 6000));
    voice->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 0, unsigned(clock + 5000));
    m_System.MixBlock(block.data(), 1000);
    EXPECT_EQ(1000u, HeardFrames(block));
    voice->getPaused(&paused);
    EXPECT_FALSE(paused);
    clock += 1000;

    // An end before the pause clock ends the voice there.
    voice->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, 0, unsigned(clock + 700));
    voice->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 0, unsigned(clock + 400));
    m_System.MixBlock(block.data(), 1000);
    m_System.unlockDSP();
    EXPECT_EQ(400u, HeardFrames(block));
    bool playing = true;
    voice->isPlaying(&playing);
    EXPECT_FALSE(playing);
}

// Below pitch 0 a sound in memory plays backwards, sample for sample: from where it is to its first
// frame and then ends, or, looping, on from its loop end; a stream holds its place while backwards.
TEST_F(FMODMixTest, ANegativePitchPlaysASoundBackwards)
{
    constexpr int kFrames = 1000;
    std::vector<float> ramp(kFrames);
    for (int i = 0; i < kFrames; ++i)
        ramp[size_t(i)] = 0.25f + 0.25f * float(i) / kFrames;
    m_Bytes = EncodeTestSound(ramp, kOutputRate, TestSoundFormat::kWav16);
    for (const bool loop : {false, true})
    {
        FMOD::Sound* sound = Make(FMOD_2D | (loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF));
        FMOD::Channel* voice = nullptr;
        ASSERT_EQ(FMOD_OK, m_System.playSound(sound, true, &voice));
        const uint32_t start = loop ? 9 : kFrames - 1;
        ASSERT_EQ(FMOD_OK, voice->setPosition(start));
        ASSERT_EQ(FMOD_OK, voice->setPitch(-1));
        float pitch = 0;
        voice->getPitch(&pitch);
        EXPECT_EQ(-1.0f, pitch);
        // Unpaused with the mixer thread held off: its own block would move the voice on first.
        std::vector<float> block(2 * 1200);
        m_System.lockDSP();
        voice->setPaused(false);
        m_System.MixBlock(block.data(), 1200);
        m_System.unlockDSP();
        const float gain = block[0] / ramp[start];
        ASSERT_GT(gain, 0.1f) << "loop " << loop;
        for (int i = 0; i < 1200; ++i)
        {
            // Looping, frame 0 is followed by the last frame.
            const int frame = loop ? (int(start) - i + 10 * kFrames) % kFrames : int(start) - i;
            const float expected = frame >= 0 ? ramp[size_t(frame)] * gain : 0.0f;
            ASSERT_NEAR(expected, block[2 * size_t(i)], 1e-4) << "loop " << loop << " output frame " << i;
        }
        bool playing = false;
        voice->isPlaying(&playing);
        EXPECT_EQ(loop, playing) << "a voice that is not looping ends before its first frame";
        voice->stop();
    }

    // A stream is read forwards only: backwards it is silent and keeps its place.
    FMOD_CREATESOUNDEXINFO info;
    info.length = uint32_t(m_Bytes.size());
    FMOD::Sound* stream = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createSound(reinterpret_cast<const char*>(m_Bytes.data()),
                                            FMOD_OPENMEMORY | FMOD_CREATESTREAM | FMOD_2D, &info, &stream));
    FMOD::Channel* voice = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(stream, false, &voice));
    ASSERT_EQ(FMOD_OK, voice->setPitch(-2));
    uint32_t before = 0, after = 0;
    m_System.lockDSP();
    voice->getPosition(&before);
    std::vector<float> block(2 * 64);
    m_System.MixBlock(block.data(), 64);
    voice->getPosition(&after);
    m_System.unlockDSP();
    EXPECT_EQ(before, after);
    EXPECT_EQ(0u, HeardFrames(block));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, voice->setPitch(std::nanf("")));
}
} // namespace fmodtests
