// What the mix is made of past the voices: speaker modes, cones, a low pass on a group and the
// system's and the world's reverbs.
#include "Kits/FMOD/Tests/FMODTestFixtures.h"

namespace fmodtests
{
// In mono both sides carry the mean of the stereo mix; the mode is chosen before the start only.
TEST(FMODSpeakerMode, InMonoBothSidesCarryTheMeanOfTheMix)
{
    FMOD::System system;
    EXPECT_EQ(FMOD_ERR_UNSUPPORTED, system.setSpeakerMode(FMOD_SPEAKERMODE_5POINT1));
    ASSERT_EQ(FMOD_OK, system.setSpeakerMode(FMOD_SPEAKERMODE_MONO));
    ASSERT_EQ(FMOD_OK, system.setOutput(FMOD_OUTPUTTYPE_NOSOUND));
    ASSERT_EQ(FMOD_OK, system.init(4));
    EXPECT_EQ(FMOD_ERR_INITIALIZED, system.setSpeakerMode(FMOD_SPEAKERMODE_STEREO));
    FMOD::Sound* sound = MakeConstantLoop(system, 4800, kOutputRate);
    ASSERT_NE(nullptr, sound);
    FMOD::Channel* voice = nullptr;
    ASSERT_EQ(FMOD_OK, system.playSound(sound, true, &voice));
    voice->setPan(-1);
    voice->setPaused(false);
    std::vector<float> block(2 * 64);
    system.lockDSP();
    system.MixBlock(block.data(), 64);
    system.unlockDSP();
    EXPECT_GT(block[64], 0.1f);
    EXPECT_EQ(block[64], block[65]) << "the left-panned voice on both sides";
    unsigned int caps = 1;
    FMOD_SPEAKERMODE offered = FMOD_SPEAKERMODE_RAW;
    ASSERT_EQ(FMOD_OK, system.getDriverCaps(0, &caps, &offered));
    EXPECT_EQ(FMOD_SPEAKERMODE_STEREO, offered);
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, system.getDriverCaps(5, &caps, &offered));
    system.close();
}

// A voice's cone: facing the listener it is heard fully, facing away at its outside volume, and
// half way between the inside and outside angles half way between; without an orientation there
// is no cone. Settings the kit cannot take are refused.
TEST_F(FMODMixTest, AVoicesConeScalesWhatIsHeardByWhereItFaces)
{
    FMOD::Channel* voice = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, false, &voice));
    const FMOD_VECTOR ahead = {0, 0, 5}; // straight ahead of the listener: 0.2 by the inverse law
    ASSERT_EQ(FMOD_OK, voice->set3DAttributes(&ahead, nullptr));
    ASSERT_EQ(FMOD_OK, voice->set3DConeSettings(90, 270, 0.25f));
    const float full = kLevel * 0.2f;
    EXPECT_NEAR(full, Mixed().first, 1e-6) << "no orientation: no cone";
    const struct
    {
        FMOD_VECTOR orientation;
        float share;
    } cases[] = {
        {{0, 0, -1}, 1},     // facing the listener
        {{0, 0, 1}, 0.25f},  // facing away
        {{1, 0, 0}, 0.625f}, // sideways: 180 degrees, half way from 90 to 270
        {{1, 0, -1}, 1},     // 90 degrees: the inside cone's edge
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(FMOD_OK, voice->set3DConeOrientation(&c.orientation));
        EXPECT_NEAR(full * c.share, Mixed().first, 1e-5) << c.share;
    }
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, voice->set3DConeSettings(200, 100, 0.5f));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, voice->set3DConeSettings(0, 360, 2));
    float inside = 0, outside = 0, volume = 0;
    voice->get3DConeSettings(&inside, &outside, &volume);
    EXPECT_EQ(std::make_tuple(90.0f, 270.0f, 0.25f), std::make_tuple(inside, outside, volume)) << "kept";
}

// Two tones, one under and one over a low-pass on their group, in what ALSA played: the unit
// takes the high one away while it runs and leaves both while bypassed.
TEST_F(FMODPlaybackTest, ALowPassOnAGroupIsHeardInWhatWasPlayed)
{
    ASSERT_EQ(FMOD_OK, m_System.setOutput(FMOD_OUTPUTTYPE_ALSA));
    ASSERT_EQ(FMOD_OK, m_System.setSoftwareFormat(kOutputRate));
    ASSERT_EQ(FMOD_OK, m_System.init(8));
    std::vector<float> tones = MakeSine(250, 0.3f, kOutputRate, kOutputRate / 2);
    const std::vector<float> high = MakeSine(8000, 0.3f, kOutputRate, kOutputRate / 2);
    for (size_t i = 0; i < tones.size(); ++i)
        tones[i] += high[i];
    const std::vector<uint8_t> bytes = EncodeTestSound(tones, kOutputRate, TestSoundFormat::kWav16);
    FMOD_CREATESOUNDEXINFO info;
    info.length = uint32_t(bytes.size());
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createSound(reinterpret_cast<const char*>(bytes.data()),
                                            FMOD_OPENMEMORY | FMOD_CREATESAMPLE | FMOD_2D, &info, &sound));
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("filtered", &group));
    FMOD::DSP* lowPass = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createDSPByType(FMOD_DSP_TYPE_LOWPASS, &lowPass));
    lowPass->setParameter(0, 1000);
    ASSERT_EQ(FMOD_OK, group->addDSP(lowPass));
    std::vector<uint64_t> starts;
    for (const bool bypass : {false, true})
    {
        lowPass->setBypass(bypass);
        uint64_t start = 0;
        FMOD::Channel* channel = PlayLater(sound, group, kOutputRate / 10, 1, &start);
        ASSERT_NE(nullptr, channel);
        starts.push_back(start);
        ASSERT_TRUE(WaitUntilFinished(channel));
    }
    m_System.close();
    const std::vector<float> file = ReadRawStereo16(m_Raw);
    ASSERT_GE(file.size(), 2 * (starts[1] + tones.size()));
    // A 2D voice's gain is the same for both tones: compare them within each pass.
    const size_t window = 9600;
    const double filteredLow = StereoToneAmplitude(file, starts[0] + 4800, window, 250);
    const double filteredHigh = StereoToneAmplitude(file, starts[0] + 4800, window, 8000);
    const double plainLow = StereoToneAmplitude(file, starts[1] + 4800, window, 250);
    const double plainHigh = StereoToneAmplitude(file, starts[1] + 4800, window, 8000);
    EXPECT_GT(plainLow, 0.1);
    EXPECT_NEAR(1.0, plainHigh / plainLow, 0.02) << "bypassed, both tones pass";
    // Q 1 lifts a quarter of the cutoff by 1 / |1 - 1/16 + j/4|.
    EXPECT_NEAR(1 / std::abs(std::complex<double>(1 - 1.0 / 16, 0.25)), filteredLow / plainLow, 0.01);
    EXPECT_LT(20 * std::log10(filteredHigh / filteredLow), -30) << "8 kHz is well above a 1 kHz cutoff";
}

namespace
{
// The tail the system's reverb leaves after a constant voice sending at room millibels has played
// 0.2 s and stopped, as its RMS over the next 0.1 s (the mixer held throughout, so the null
// output's own blocks cannot reach the reverb between).
double ReverbTail(int systemRoom, int voiceRoom, float* heardWhilePlaying, float masterScale = 1,
                  bool underMaster = false)
{
    FMOD::System system;
    EXPECT_EQ(FMOD_OK, system.setOutput(FMOD_OUTPUTTYPE_NOSOUND));
    EXPECT_EQ(FMOD_OK, system.init(4));
    // A unit on the master group scaling all it hears.
    FMOD_DSP_DESCRIPTION scaling = {.name = "scale", .read = &Scale, .userdata = &masterScale};
    FMOD::DSP* scale = nullptr;
    FMOD::ChannelGroup* master = nullptr;
    if (masterScale != 1)
    {
        EXPECT_EQ(FMOD_OK, system.createDSP(&scaling, &scale));
        EXPECT_EQ(FMOD_OK, system.getMasterChannelGroup(&master));
        EXPECT_EQ(FMOD_OK, master->addDSP(scale));
    }
    FMOD::Sound* sound = MakeConstantLoop(system, 4410, kSourceRate);
    system.lockDSP();
    FMOD_REVERB_PROPERTIES hall = {0,      0, 1.0f,   systemRoom, -100, 0,       1.5f,   0.8f,   1.0f,   -1000,
                                   0.007f, 0, 0.011f, 0.25f,      0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F};
    EXPECT_EQ(FMOD_OK, system.setReverbProperties(&hall));
    if (underMaster && scale != nullptr)
    {
        // The reverb feeds the output beside the master group: moved, it is an input of its head.
        FMOD::DSP* output = nullptr;
        FMOD::DSP* reverb = nullptr;
        int inputs = 0;
        EXPECT_EQ(FMOD_OK, scale->getOutput(0, &output, nullptr));
        EXPECT_EQ(FMOD_OK, output->getNumInputs(&inputs));
        EXPECT_EQ(2, inputs);
        EXPECT_EQ(FMOD_OK, output->getInput(1, &reverb, nullptr));
        char name[32] = {};
        EXPECT_EQ(FMOD_OK, reverb->getInfo(name, sizeof(name)));
        EXPECT_STREQ("SFX Reverb", name);
        EXPECT_EQ(FMOD_OK, reverb->disconnectAll(false, true));
        EXPECT_EQ(FMOD_OK, output->getNumInputs(&inputs));
        EXPECT_EQ(1, inputs);
        EXPECT_EQ(FMOD_OK, scale->addInput(reverb, nullptr));
    }
    FMOD::Channel* voice = nullptr;
    EXPECT_EQ(FMOD_OK, system.playSound(sound, false, &voice));
    FMOD_REVERB_CHANNELPROPERTIES send = {0, voiceRoom, 0};
    EXPECT_EQ(FMOD_OK, voice->setReverbProperties(&send));
    std::vector<float> block(2 * 960);
    float dry = 0;
    for (int i = 0; i < 10; ++i)
    {
        system.MixBlock(block.data(), 960);
        dry = std::max(dry, std::fabs(block[0] - 0.5f));
    }
    voice->stop();
    double sum = 0;
    for (int i = 0; i < 5; ++i)
    {
        system.MixBlock(block.data(), 960);
        for (float sample : block)
            sum += double(sample) * double(sample);
    }
    system.unlockDSP();
    if (scale != nullptr)
        scale->release();
    system.close();
    *heardWhilePlaying = dry;
    return std::sqrt(sum / (5.0 * double(block.size())));
}
} // namespace

// A voice feeds the system's reverb at its send level: a send 6.02 dB down leaves half the tail;
// no send, or the reverb off, leaves none. Levels outside the kit's range are refused.
TEST(FMODReverb, AVoiceFeedsTheSystemsReverbAtItsSendLevel)
{
    float moved = 0;
    const double full = ReverbTail(0, 0, &moved);
    EXPECT_GT(full, 0.01) << "the tail rings on after the voice";
    EXPECT_GT(moved, 0.01f) << "the tail joins what is heard while it plays";
    EXPECT_NEAR(0.5, ReverbTail(0, -602, &moved) / full, 0.005);
    EXPECT_EQ(0.0, ReverbTail(0, -10000, &moved));
    EXPECT_EQ(0.0f, moved) << "without a send the voice is heard dry";
    EXPECT_EQ(0.0, ReverbTail(-10000, 0, &moved)) << "the reverb starts off";
    // As made the reverb feeds the output beside the master group; moved under the master's head,
    // the master's units act on it like on every other sound.
    EXPECT_NEAR(1.0, ReverbTail(0, 0, &moved, 0.25f) / full, 0.005) << "beside the master";
    EXPECT_NEAR(0.25, ReverbTail(0, 0, &moved, 0.25f, true) / full, 0.005) << "the tail passed the master's units by";

    FMOD::System system;
    FMOD_REVERB_PROPERTIES properties = {};
    EXPECT_EQ(FMOD_ERR_UNINITIALIZED, system.setReverbProperties(&properties));
    ASSERT_EQ(FMOD_OK, system.setOutput(FMOD_OUTPUTTYPE_NOSOUND));
    ASSERT_EQ(FMOD_OK, system.init(4));
    ASSERT_EQ(FMOD_OK, system.getReverbProperties(&properties));
    EXPECT_EQ(-10000, properties.Room);
    const std::vector<uint8_t> bytes =
        EncodeTestSound(std::vector<float>(441, 0.5f), kSourceRate, TestSoundFormat::kWav16);
    FMOD_CREATESOUNDEXINFO info;
    info.length = uint32_t(bytes.size());
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, system.createSound(reinterpret_cast<const char*>(bytes.data()),
                                          FMOD_OPENMEMORY | FMOD_CREATESAMPLE, &info, &sound));
    FMOD::Channel* voice = nullptr;
    ASSERT_EQ(FMOD_OK, system.playSound(sound, true, &voice));
    FMOD_REVERB_CHANNELPROPERTIES send = {0, 1001, 0};
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, voice->setReverbProperties(&send));
    send = {-10001, 0, 0};
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, voice->setReverbProperties(&send));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, voice->setReverbProperties(nullptr));
    ASSERT_EQ(FMOD_OK, voice->getReverbProperties(&send));
    EXPECT_EQ(0, send.Room) << "a new voice sends at 0, kept through refusals";
    system.close();
}

// A reverb of the world is the system's reverb while the listener is within its minimum distance,
// fades by its share out to its maximum (half way: 6 dB down) and is not heard past it, nor while
// inactive; then the system's own properties are heard. What it cannot take is refused.
TEST_F(FMODMixTest, AWorldReverbIsHeardByTheListenersPlaceInIt)
{
    FMOD::Reverb* reverb = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createReverb(&reverb));
    FMOD_REVERB_PROPERTIES hall = {0,      0, 1.0f,   -500,  -100, 0,       1.5f,   0.8f,   1.0f,   -1000,
                                   0.007f, 0, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F};
    ASSERT_EQ(FMOD_OK, reverb->setProperties(&hall));
    const FMOD_VECTOR at = {10, 0, 0};
    ASSERT_EQ(FMOD_OK, reverb->set3DAttributes(&at, 1, 3));
    const struct
    {
        float x;
        bool active;
        int room;
    } cases[] = {{10, true, -500},   {11, true, -500},   {12, true, -500 - 602},
                 {13, true, -10000}, {20, true, -10000}, {10, false, -10000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.x << (c.active ? "" : " inactive"));
        const FMOD_VECTOR ear = {c.x, 0, 0};
        m_System.set3DListenerAttributes(0, &ear, nullptr, nullptr, nullptr);
        reverb->setActive(c.active);
        ASSERT_EQ(FMOD_OK, m_System.update());
        FMOD_REVERB_PROPERTIES heard = {};
        ASSERT_EQ(FMOD_OK, m_System.getHeardReverbProperties(&heard));
        EXPECT_NEAR(c.room, heard.Room, 1);
        if (c.room > -10000)
        {
            EXPECT_FLOAT_EQ(1.5f, heard.DecayTime);
        }
    }
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, reverb->set3DAttributes(&at, 3, 1));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, reverb->set3DAttributes(&at, -1, 1));
    EXPECT_EQ(FMOD_OK, reverb->release());
}
} // namespace fmodtests
