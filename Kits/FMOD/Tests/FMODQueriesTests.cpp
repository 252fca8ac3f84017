// The kit's queries and simple settings, object by object: every query refuses a missing pointer
// and answers what was set; a query of several answers fills only the pointers given; a 3D setting
// out of its range is refused and leaves the voice as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "Kits/FMOD/FMODSystem.h"
#include "Tests/Support/AudioTestWriter.h"

namespace
{
class FMODQueriesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(FMOD_OK, m_System.setOutput(FMOD_OUTPUTTYPE_NOSOUND));
        ASSERT_EQ(FMOD_OK, m_System.init(4));
        m_Bytes = EncodeTestSound(std::vector<float>(441, 0.25f), 44100, TestSoundFormat::kWav16);
        FMOD_CREATESOUNDEXINFO info;
        info.length = uint32_t(m_Bytes.size());
        ASSERT_EQ(FMOD_OK, m_System.createSound(reinterpret_cast<const char*>(m_Bytes.data()),
                                                FMOD_OPENMEMORY | FMOD_CREATESAMPLE | FMOD_3D | FMOD_LOOP_NORMAL, &info,
                                                &m_Sound));
        ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, true, &m_Voice));
        ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("group", &m_Group));
        FMOD_DSP_DESCRIPTION description = {};
        std::strcpy(description.name, "unit");
        ASSERT_EQ(FMOD_OK, m_System.createDSP(&description, &m_Unit));
        ASSERT_EQ(FMOD_OK, m_System.createReverb(&m_Reverb));
    }
    void TearDown() override { m_System.close(); }

    FMOD::System m_System;
    std::vector<uint8_t> m_Bytes;
    FMOD::Sound* m_Sound = nullptr;
    FMOD::Channel* m_Voice = nullptr;
    FMOD::ChannelGroup* m_Group = nullptr;
    FMOD::DSP* m_Unit = nullptr;
    FMOD::Reverb* m_Reverb = nullptr;
};

TEST_F(FMODQueriesTest, EveryQueryRefusesAMissingPointer)
{
    FMOD::Channel& v = *m_Voice;
    FMOD::ChannelGroup& g = *m_Group;
    FMOD::DSP& u = *m_Unit;
    const struct
    {
        const char* name;
        std::function<FMOD_RESULT()> ask;
    } cases[] = {
        {"Channel::isPlaying", [&] { return v.isPlaying(nullptr); }},
        {"Channel::getPaused", [&] { return v.getPaused(nullptr); }},
        {"Channel::getVolume", [&] { return v.getVolume(nullptr); }},
        {"Channel::getPitch", [&] { return v.getPitch(nullptr); }},
        {"Channel::getChannelGroup", [&] { return v.getChannelGroup(nullptr); }},
        {"Channel::getDelay", [&] { return v.getDelay(static_cast<uint64_t*>(nullptr)); }},
        {"Channel::setDelay of a clock type", [&] { return v.setDelay(FMOD_DELAYTYPE_END_MS, 0, 0); }},
        {"Channel::get3DConeOrientation", [&] { return v.get3DConeOrientation(nullptr); }},
        {"Channel::getMute", [&] { return v.getMute(nullptr); }},
        {"Channel::getCurrentSound", [&] { return v.getCurrentSound(nullptr); }},
        {"Channel::getPriority", [&] { return v.getPriority(nullptr); }},
        {"Channel::isVirtual", [&] { return v.isVirtual(nullptr); }},
        {"Channel::get3DPanLevel", [&] { return v.get3DPanLevel(nullptr); }},
        {"Channel::get3DDopplerLevel", [&] { return v.get3DDopplerLevel(nullptr); }},
        {"Channel::get3DSpread", [&] { return v.get3DSpread(nullptr); }},
        {"Channel::getPan", [&] { return v.getPan(nullptr); }},
        {"Channel::getReverbProperties", [&] { return v.getReverbProperties(nullptr); }},
        {"Channel::getUserData", [&] { return v.getUserData(nullptr); }},
        {"ChannelGroup::getNumDSPs", [&] { return g.getNumDSPs(nullptr); }},
        {"ChannelGroup::getMute", [&] { return g.getMute(nullptr); }},
        {"ChannelGroup::getPitch", [&] { return g.getPitch(nullptr); }},
        {"ChannelGroup::getAudibilityFactor", [&] { return g.getAudibilityFactor(nullptr); }},
        {"ChannelGroup::getVolume", [&] { return g.getVolume(nullptr); }},
        {"ChannelGroup::getPaused", [&] { return g.getPaused(nullptr); }},
        {"ChannelGroup::getParentGroup", [&] { return g.getParentGroup(nullptr); }},
        {"DSP::getNumParameters", [&] { return u.getNumParameters(nullptr); }},
        {"DSP::getBypass", [&] { return u.getBypass(nullptr); }},
        {"DSP::getActive", [&] { return u.getActive(nullptr); }},
        {"DSP::getCPUUsage", [&] { return u.getCPUUsage(nullptr); }},
        {"DSP::getUserData", [&] { return u.getUserData(nullptr); }},
        {"Reverb::getProperties", [&] { return m_Reverb->getProperties(nullptr); }},
        {"Reverb::getActive", [&] { return m_Reverb->getActive(nullptr); }},
        {"Sound::getUserData", [&] { return m_Sound->getUserData(nullptr); }},
        {"Sound::getMode", [&] { return m_Sound->getMode(nullptr); }},
        {"System::getOutput", [&] { return m_System.getOutput(nullptr); }},
        {"System::getDriver", [&] { return m_System.getDriver(nullptr); }},
        {"System::getSoftwareFormat", [&] { return m_System.getSoftwareFormat(nullptr); }},
        {"System::getSoftwareChannels", [&] { return m_System.getSoftwareChannels(nullptr); }},
        {"System::getDSPClock", [&] { return m_System.getDSPClock(nullptr); }},
        {"System::getSpeakerMode", [&] { return m_System.getSpeakerMode(nullptr); }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FMOD_ERR_INVALID_PARAM, c.ask()) << c.name;
}

TEST_F(FMODQueriesTest, EveryQueryAnswersWhatWasSet)
{
    FMOD::Channel& v = *m_Voice;
    FMOD::ChannelGroup& g = *m_Group;
    FMOD::DSP& u = *m_Unit;
    int mark = 0;
    void* const data = &mark;
    FMOD_REVERB_CHANNELPROPERTIES send = {-300, -600, 0};
    FMOD_REVERB_PROPERTIES room = {};
    room.Room = -1234;
    room.DecayTime = 2.5f;
    const FMOD_VECTOR facing = {0, 0.6f, 0.8f};
    // Each case sets a value, then reads it back through its query.
    const struct
    {
        const char* name;
        std::function<FMOD_RESULT()> set;
        std::function<bool()> readBack;
    } cases[] = {
        {"Channel paused", [&] { return v.setPaused(true); },
         [&]
         {
             bool b = false;
             return v.getPaused(&b) == FMOD_OK && b;
         }},
        {"Channel playing", [&] { return FMOD_OK; },
         [&]
         {
             bool b = false;
             return v.isPlaying(&b) == FMOD_OK && b;
         }},
        {"Channel volume", [&] { return v.setVolume(0.375f); },
         [&]
         {
             float f = 0;
             return v.getVolume(&f) == FMOD_OK && f == 0.375f;
         }},
        {"Channel pitch", [&] { return v.setPitch(-1.5f); },
         [&]
         {
             float f = 0;
             return v.getPitch(&f) == FMOD_OK && f == -1.5f;
         }},
        {"Channel group", [&] { return v.setChannelGroup(m_Group); },
         [&]
         {
             FMOD::ChannelGroup* p = nullptr;
             return v.getChannelGroup(&p) == FMOD_OK && p == m_Group;
         }},
        {"Channel start clock", [&] { return v.setDelay(uint64_t(1) << 40); },
         [&]
         {
             uint64_t c = 0;
             return v.getDelay(&c) == FMOD_OK && c == uint64_t(1) << 40;
         }},
        {"Channel cone orientation", [&] { return v.set3DConeOrientation(&facing); },
         [&]
         {
             FMOD_VECTOR o = {};
             return v.get3DConeOrientation(&o) == FMOD_OK && o.y == 0.6f && o.z == 0.8f;
         }},
        {"Channel mute", [&] { return v.setMute(true); },
         [&]
         {
             bool b = false;
             return v.getMute(&b) == FMOD_OK && b;
         }},
        {"Channel sound", [&] { return FMOD_OK; },
         [&]
         {
             FMOD::Sound* s = nullptr;
             return v.getCurrentSound(&s) == FMOD_OK && s == m_Sound;
         }},
        {"Channel priority", [&] { return v.setPriority(7); },
         [&]
         {
             int i = 0;
             return v.getPriority(&i) == FMOD_OK && i == 7;
         }},
        {"Channel virtual", [&] { return FMOD_OK; },
         [&]
         {
             bool b = true;
             return v.isVirtual(&b) == FMOD_OK && !b;
         }},
        {"Channel 3D pan level", [&] { return v.set3DPanLevel(0.25f); },
         [&]
         {
             float f = 0;
             return v.get3DPanLevel(&f) == FMOD_OK && f == 0.25f;
         }},
        {"Channel doppler level", [&] { return v.set3DDopplerLevel(4.5f); },
         [&]
         {
             float f = 0;
             return v.get3DDopplerLevel(&f) == FMOD_OK && f == 4.5f;
         }},
        {"Channel spread", [&] { return v.set3DSpread(270); },
         [&]
         {
             float f = 0;
             return v.get3DSpread(&f) == FMOD_OK && f == 270;
         }},
        {"Channel pan", [&] { return v.setPan(-0.5f); },
         [&]
         {
             float f = 0;
             return v.getPan(&f) == FMOD_OK && f == -0.5f;
         }},
        {"Channel reverb send", [&] { return v.setReverbProperties(&send); },
         [&]
         {
             FMOD_REVERB_CHANNELPROPERTIES p = {};
             return v.getReverbProperties(&p) == FMOD_OK && p.Direct == -300 && p.Room == -600;
         }},
        {"Channel user data", [&] { return v.setUserData(data); },
         [&]
         {
             void* p = nullptr;
             return v.getUserData(&p) == FMOD_OK && p == data;
         }},
        {"ChannelGroup units", [&] { return g.addDSP(m_Unit); },
         [&]
         {
             int i = 0;
             return g.getNumDSPs(&i) == FMOD_OK && i == 1;
         }},
        {"ChannelGroup mute", [&] { return g.setMute(true); },
         [&]
         {
             bool b = false;
             return g.getMute(&b) == FMOD_OK && b;
         }},
        {"ChannelGroup pitch", [&] { return g.setPitch(2); },
         [&]
         {
             float f = 0;
             return g.getPitch(&f) == FMOD_OK && f == 2;
         }},
        {"ChannelGroup audibility factor", [&] { return g.setAudibilityFactor(0.125f); },
         [&]
         {
             float f = 0;
             return g.getAudibilityFactor(&f) == FMOD_OK && f == 0.125f;
         }},
        {"ChannelGroup volume", [&] { return g.setVolume(0.625f); },
         [&]
         {
             float f = 0;
             return g.getVolume(&f) == FMOD_OK && f == 0.625f;
         }},
        {"ChannelGroup paused", [&] { return g.setPaused(true); },
         [&]
         {
             bool b = false;
             return g.getPaused(&b) == FMOD_OK && b;
         }},
        {"ChannelGroup parent", [&] { return FMOD_OK; },
         [&]
         {
             FMOD::ChannelGroup* master = nullptr;
             FMOD::ChannelGroup* parent = nullptr;
             return m_System.getMasterChannelGroup(&master) == FMOD_OK && g.getParentGroup(&parent) == FMOD_OK &&
                    parent == master;
         }},
        {"DSP parameters", [&] { return FMOD_OK; },
         [&]
         {
             int i = -1;
             return u.getNumParameters(&i) == FMOD_OK && i == 0;
         }},
        {"DSP bypass", [&] { return u.setBypass(true); },
         [&]
         {
             bool b = false;
             return u.getBypass(&b) == FMOD_OK && b;
         }},
        {"DSP active", [&] { return u.setActive(true); },
         [&]
         {
             bool b = false;
             return u.getActive(&b) == FMOD_OK && b;
         }},
        {"DSP user data", [&] { return u.setUserData(data); },
         [&]
         {
             void* p = nullptr;
             return u.getUserData(&p) == FMOD_OK && p == data;
         }},
        {"Reverb properties", [&] { return m_Reverb->setProperties(&room); },
         [&]
         {
             FMOD_REVERB_PROPERTIES p = {};
             return m_Reverb->getProperties(&p) == FMOD_OK && p.Room == -1234 && p.DecayTime == 2.5f;
         }},
        {"Reverb active", [&] { return m_Reverb->setActive(false); },
         [&]
         {
             bool b = true;
             return m_Reverb->getActive(&b) == FMOD_OK && !b;
         }},
        {"Sound user data", [&] { return m_Sound->setUserData(data); },
         [&]
         {
             void* p = nullptr;
             return m_Sound->getUserData(&p) == FMOD_OK && p == data;
         }},
        {"Sound mode", [&] { return m_Sound->setMode(FMOD_LOOP_NORMAL); },
         [&]
         {
             FMOD_MODE m = 0;
             return m_Sound->getMode(&m) == FMOD_OK && (m & FMOD_LOOP_NORMAL) != 0;
         }},
        {"System output", [&] { return FMOD_OK; },
         [&]
         {
             FMOD_OUTPUTTYPE o{};
             return m_System.getOutput(&o) == FMOD_OK && o == FMOD_OUTPUTTYPE_NOSOUND;
         }},
        {"System driver", [&] { return FMOD_OK; },
         [&]
         {
             int i = -1;
             return m_System.getDriver(&i) == FMOD_OK && i == 0;
         }},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(FMOD_OK, c.set()) << c.name;
        EXPECT_TRUE(c.readBack()) << c.name;
    }

    // What is set before init, read back after it.
    FMOD::System other;
    ASSERT_EQ(FMOD_OK, other.setOutput(FMOD_OUTPUTTYPE_NOSOUND));
    ASSERT_EQ(FMOD_OK, other.setSoftwareFormat(22050));
    ASSERT_EQ(FMOD_OK, other.setSoftwareChannels(3));
    ASSERT_EQ(FMOD_OK, other.setSpeakerMode(FMOD_SPEAKERMODE_MONO));
    ASSERT_EQ(FMOD_OK, other.init(4));
    int rate = 0, channels = 0;
    FMOD_SPEAKERMODE speakers = FMOD_SPEAKERMODE_RAW;
    uint64_t clock = UINT64_MAX;
    EXPECT_EQ(FMOD_OK, other.getSoftwareFormat(&rate));
    EXPECT_EQ(FMOD_OK, other.getSoftwareChannels(&channels));
    EXPECT_EQ(FMOD_OK, other.getSpeakerMode(&speakers));
    EXPECT_EQ(FMOD_OK, other.getDSPClock(&clock));
    EXPECT_EQ(22050, rate);
    EXPECT_EQ(3, channels);
    EXPECT_EQ(FMOD_SPEAKERMODE_MONO, speakers);
    EXPECT_NE(UINT64_MAX, clock);
    other.close();
}

TEST_F(FMODQueriesTest, AQueryOfSeveralAnswersFillsOnlyThePointersGiven)
{
    const FMOD_VECTOR at = {1, 2, 3};
    const FMOD_VECTOR moving = {4, 5, 6};
    ASSERT_EQ(FMOD_OK, m_Voice->set3DAttributes(&at, &moving));
    ASSERT_EQ(FMOD_OK, m_Voice->set3DMinMaxDistance(2, 20));
    ASSERT_EQ(FMOD_OK, m_Voice->set3DConeSettings(30, 90, 0.5f));
    ASSERT_EQ(FMOD_OK, m_Reverb->set3DAttributes(&at, 5, 15));
    ASSERT_EQ(FMOD_OK, m_Sound->setLoopPoints(10, 200));
    ASSERT_EQ(FMOD_OK, m_System.set3DSettings(2, 3, 4));

    FMOD_VECTOR position = {-1, -1, -1};
    FMOD_VECTOR velocity = {-1, -1, -1};
    EXPECT_EQ(FMOD_OK, m_Voice->get3DAttributes(nullptr, &velocity));
    EXPECT_EQ(6, velocity.z);
    EXPECT_EQ(FMOD_OK, m_Voice->get3DAttributes(&position, nullptr));
    EXPECT_EQ(3, position.z);
    float low = -1, high = -1, third = -1;
    EXPECT_EQ(FMOD_OK, m_Voice->get3DMinMaxDistance(nullptr, &high));
    EXPECT_EQ(20, high);
    EXPECT_EQ(FMOD_OK, m_Voice->get3DMinMaxDistance(&low, nullptr));
    EXPECT_EQ(2, low);
    low = high = -1;
    EXPECT_EQ(FMOD_OK, m_Voice->get3DConeSettings(nullptr, &high, nullptr));
    EXPECT_EQ(90, high);
    EXPECT_EQ(FMOD_OK, m_Voice->get3DConeSettings(&low, nullptr, &third));
    EXPECT_EQ(30, low);
    EXPECT_EQ(0.5f, third);
    low = high = -1;
    EXPECT_EQ(FMOD_OK, m_Reverb->get3DAttributes(nullptr, nullptr, &high));
    EXPECT_EQ(15, high);
    EXPECT_EQ(FMOD_OK, m_Reverb->get3DAttributes(nullptr, &low, nullptr));
    EXPECT_EQ(5, low);
    uint32_t start = 0, end = 0;
    EXPECT_EQ(FMOD_OK, m_Sound->getLoopPoints(nullptr, &end));
    EXPECT_EQ(200u, end);
    EXPECT_EQ(FMOD_OK, m_Sound->getLoopPoints(&start, nullptr));
    EXPECT_EQ(10u, start);
    int channels = 0, bits = 0;
    EXPECT_EQ(FMOD_OK, m_Sound->getFormat(nullptr, nullptr, &channels, &bits));
    EXPECT_EQ(1, channels);
    EXPECT_EQ(32, bits);
    float doppler = -1, distance = -1, rolloff = -1;
    EXPECT_EQ(FMOD_OK, m_System.get3DSettings(nullptr, &distance, nullptr));
    EXPECT_EQ(3, distance);
    EXPECT_EQ(FMOD_OK, m_System.get3DSettings(&doppler, nullptr, &rolloff));
    EXPECT_EQ(2, doppler);
    EXPECT_EQ(4, rolloff);
}

TEST_F(FMODQueriesTest, AThreeDSettingOutOfItsRangeIsRefusedAndTheVoiceKeepsItsValue)
{
    FMOD::Channel& v = *m_Voice;
    const float nan = std::nanf("");
    const struct
    {
        const char* name;
        std::function<FMOD_RESULT(float)> set;
        std::function<float()> get;
        float inRange;
        std::vector<float> outOfRange;
    } cases[] = {
        {"3D pan level",
         [&](float f) { return v.set3DPanLevel(f); },
         [&]
         {
             float f = -9;
             v.get3DPanLevel(&f);
             return f;
         },
         0.75f,
         {-0.01f, 1.01f, nan}},
        {"doppler level",
         [&](float f) { return v.set3DDopplerLevel(f); },
         [&]
         {
             float f = -9;
             v.get3DDopplerLevel(&f);
             return f;
         },
         5,
         {-0.01f, 5.01f, nan}},
        {"spread",
         [&](float f) { return v.set3DSpread(f); },
         [&]
         {
             float f = -9;
             v.get3DSpread(&f);
             return f;
         },
         360,
         {-0.01f, 360.5f, nan}},
        {"pan",
         [&](float f) { return v.setPan(f); },
         [&]
         {
             float f = -9;
             v.getPan(&f);
             return f;
         },
         -1,
         {-1.01f, 1.01f, nan}},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(FMOD_OK, c.set(c.inRange)) << c.name;
        EXPECT_EQ(c.inRange, c.get()) << c.name;
        for (const float bad : c.outOfRange)
        {
            EXPECT_EQ(FMOD_ERR_INVALID_PARAM, c.set(bad)) << c.name << " " << bad;
            EXPECT_EQ(c.inRange, c.get()) << c.name << " " << bad;
        }
    }
    // A setting reaches what the voice is heard at: full pan to one side leaves the other silent.
    ASSERT_EQ(FMOD_OK, m_Sound->setMode(FMOD_2D));
    FMOD::Channel* flat = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, false, &flat));
    ASSERT_EQ(FMOD_OK, flat->setMode(FMOD_2D));
    ASSERT_EQ(FMOD_OK, v.stop());
    ASSERT_EQ(FMOD_OK, flat->setPan(1));
    std::vector<float> block(2 * 64);
    m_System.lockDSP();
    m_System.MixBlock(block.data(), 64);
    m_System.unlockDSP();
    EXPECT_EQ(0, block[64]);
    EXPECT_GT(block[65], 0);
}

TEST_F(FMODQueriesTest, AUserSoundOpensAtOnceEvenWhenAskedNotToBlock)
{
    FMOD_CREATESOUNDEXINFO info;
    info.numchannels = 1;
    info.defaultfrequency = 48000;
    info.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    info.length = 64 * sizeof(float);
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createSound(nullptr, FMOD_OPENUSER | FMOD_NONBLOCKING, &info, &sound));
    FMOD_OPENSTATE state = FMOD_OPENSTATE_LOADING;
    FMOD_RESULT result = FMOD_ERR_INTERNAL;
    EXPECT_EQ(FMOD_OK, sound->getOpenState(&state, &result));
    EXPECT_EQ(FMOD_OPENSTATE_READY, state);
    EXPECT_EQ(FMOD_OK, result);
    uint32_t frames = 0;
    EXPECT_EQ(FMOD_OK, sound->getLength(&frames));
    EXPECT_EQ(64u, frames);
    // Any other sound in memory needs the memory's length.
    FMOD_CREATESOUNDEXINFO none;
    FMOD::Sound* refused = nullptr;
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, m_System.createSound("x", FMOD_OPENMEMORY, &none, &refused));
    EXPECT_EQ(nullptr, refused);
}
} // namespace
