// The system's callbacks and the chains of groups and units: input levels, audibility, the units
// above and below a group, and a group's pitch and mute on the voices under it.
#include "Kits/FMOD/Tests/FMODTestFixtures.h"

namespace fmodtests
{
namespace
{
std::vector<std::pair<FMOD_SYSTEM_CALLBACKTYPE, bool>> s_SystemTold;
FMOD_RESULT RecordSystemTold(FMOD::System*, FMOD_SYSTEM_CALLBACKTYPE type, void*, void* commanddata2)
{
    s_SystemTold.push_back({type, commanddata2 != nullptr});
    return FMOD_OK;
}
} // namespace

// The system's callback hears of a changed device list at the next update, once, and of each
// sound's creation begun and ended; a driver's GUID follows its name; a running system moves to
// another driver of its list.
TEST_F(FMODMixTest, TheSystemIsToldOfDeviceListChangesAndSoundCreation)
{
    s_SystemTold.clear();
    ASSERT_EQ(FMOD_OK, m_System.setCallback(&RecordSystemTold));
    FMOD::Sound* made = Make(FMOD_2D);
    ASSERT_NE(nullptr, made);
    ASSERT_EQ(2u, s_SystemTold.size());
    EXPECT_EQ(FMOD_SYSTEM_CALLBACKTYPE_SOUNDCREATION, s_SystemTold[0].first);
    EXPECT_TRUE(s_SystemTold[0].second) << "begins";
    EXPECT_FALSE(s_SystemTold[1].second) << "ends";
    s_SystemTold.clear();
    m_System.update();
    EXPECT_TRUE(s_SystemTold.empty());
    m_System.SetDriverNames({"No sound", "hw:1,0"});
    m_System.update();
    m_System.update();
    ASSERT_EQ(1u, s_SystemTold.size());
    EXPECT_EQ(FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, s_SystemTold[0].first);
    m_System.SetDriverNames({"No sound", "hw:1,0"});
    m_System.update();
    EXPECT_EQ(1u, s_SystemTold.size()) << "the same list is no change";

    FMOD_GUID first = {}, second = {}, again = {};
    m_System.getDriverInfo(0, nullptr, 0, &first);
    m_System.getDriverInfo(1, nullptr, 0, &second);
    EXPECT_NE(0, memcmp(&first, &second, sizeof(first)));
    m_System.SetDriverNames({"hw:1,0"});
    m_System.getDriverInfo(0, nullptr, 0, &again);
    EXPECT_EQ(0, memcmp(&second, &again, sizeof(again))) << "moved in the list, the same GUID";
    EXPECT_EQ(FMOD_OK, m_System.setDriver(0));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, m_System.setDriver(3));
    int driver = -1;
    m_System.getDriver(&driver);
    EXPECT_EQ(0, driver);
    m_System.setCallback(nullptr);
    made->release();
}

// A unit's input connection feeds it what comes before it at its mix level; a group's audibility
// factor ranks its voices for the real channels and leaves what is heard alone.
TEST_F(FMODMixTest, AUnitsInputLevelAndAGroupsAudibilityFactor)
{
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("units", &group));
    FMOD::Channel* voice = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, false, &voice));
    voice->setMode(FMOD_2D);
    voice->setChannelGroup(group);
    FMOD_DSP_DESCRIPTION add = {.name = "add", .read = &AddTenth, .userdata = nullptr};
    FMOD::DSP* unit = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createDSP(&add, &unit));
    ASSERT_EQ(FMOD_OK, group->addDSP(unit));
    FMOD::DSPConnection* connection = nullptr;
    FMOD::DSP* before = unit;
    ASSERT_EQ(FMOD_OK, unit->getInput(0, &before, &connection));
    ASSERT_NE(nullptr, connection);
    ASSERT_NE(nullptr, before);
    char name[32] = {};
    before->getInfo(name, sizeof(name));
    EXPECT_STREQ("ChannelGroup", name) << "the first unit hears the group's own mix";
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, before->release()) << "the group's own unit is the group's";
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, unit->getInput(1, nullptr, &connection));
    EXPECT_NEAR(kLevel + 0.1f, Mixed().first, 1e-5);
    ASSERT_EQ(FMOD_OK, connection->setMix(0.25f));
    EXPECT_NEAR(kLevel * 0.25f + 0.1f, Mixed().first, 1e-5) << "the input at its level, the unit's own after";
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, connection->setMix(std::nanf("")));
    float mix = 0;
    connection->getMix(&mix);
    EXPECT_EQ(0.25f, mix);
    unit->release();

    // Two software channels: a third, louder voice outside the group; the group's voice is ranked
    // below a quieter one once its audibility is scaled down, and heard as loud as ever while real.
    FMOD::Channel* quiet = nullptr;
    FMOD::Channel* loud = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, false, &quiet));
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, false, &loud));
    quiet->setMode(FMOD_2D);
    loud->setMode(FMOD_2D);
    quiet->setVolume(0.5f);
    m_System.update();
    bool isVirtual = true;
    voice->isVirtual(&isVirtual);
    EXPECT_FALSE(isVirtual);
    ASSERT_EQ(FMOD_OK, group->setAudibilityFactor(0.1f));
    m_System.update();
    voice->isVirtual(&isVirtual);
    EXPECT_TRUE(isVirtual);
    EXPECT_NEAR(kLevel * 1.5f, Mixed().first, 1e-5);
    ASSERT_EQ(FMOD_OK, group->setAudibilityFactor(1));
    quiet->stop();
    m_System.update();
    EXPECT_NEAR(kLevel * 2, Mixed().first, 1e-5) << "the factor leaves the level alone";
}

// Above the master group's top unit is the output unit; below a group's first unit, the group's
// own unit, whose inputs are the tops of the groups under it (none for an empty group). The
// system's units are the system's: a caller can neither release them nor put them on a group.
TEST_F(FMODMixTest, TheUnitsAboveAndBelowAGroupsChain)
{
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.getMasterChannelGroup(&master));
    FMOD::ChannelGroup* child = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("child", &child));
    float one = 1;
    FMOD_DSP_DESCRIPTION same = {.name = "same", .read = &Scale, .userdata = &one};
    FMOD::DSP* head = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createDSP(&same, &head));
    ASSERT_EQ(FMOD_OK, master->addDSP(head));
    const auto name = [](FMOD::DSP* unit)
    {
        char text[32] = {};
        if (unit != nullptr)
            unit->getInfo(text, sizeof(text));
        return std::string(text);
    };
    FMOD::DSP* output = nullptr;
    ASSERT_EQ(FMOD_OK, head->getOutput(0, &output, nullptr));
    EXPECT_EQ("Output", name(output));
    int count = -1;
    ASSERT_EQ(FMOD_OK, output->getNumInputs(&count));
    EXPECT_EQ(1, count) << "no reverb yet";
    FMOD::DSP* input = nullptr;
    ASSERT_EQ(FMOD_OK, output->getInput(0, &input, nullptr));
    EXPECT_EQ(head, input);
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, output->getInput(1, &input, nullptr));
    FMOD::DSP* own = nullptr;
    ASSERT_EQ(FMOD_OK, head->getInput(0, &own, nullptr));
    EXPECT_EQ("ChannelGroup", name(own));
    ASSERT_EQ(FMOD_OK, own->getNumInputs(&count));
    EXPECT_EQ(1, count);
    FMOD::DSP* childTop = nullptr;
    ASSERT_EQ(FMOD_OK, own->getInput(0, &childTop, nullptr));
    EXPECT_EQ("ChannelGroup", name(childTop)) << "the child has no units: its own unit is its top";
    input = head;
    ASSERT_EQ(FMOD_OK, childTop->getInput(0, &input, nullptr));
    EXPECT_EQ(nullptr, input) << "nothing under the child";
    EXPECT_EQ(FMOD_ERR_DSP_NOTFOUND, childTop->getOutput(0, &input, nullptr));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, output->release());
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, own->release());
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, child->addDSP(own));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, head->addInput(childTop, nullptr)) << "only the system's reverb crosses groups";
    // Without the chain, the master's own unit is its top and feeds the output.
    ASSERT_EQ(FMOD_OK, head->release());
    ASSERT_EQ(FMOD_OK, own->getOutput(0, &input, nullptr));
    EXPECT_EQ(output, input);
}

// A group's pitch multiplies the rate of every voice under it, its parent's too; a muted group
// gives out nothing while its voice keeps time.
TEST_F(FMODMixTest, AGroupsPitchAndMuteReachTheVoicesUnderIt)
{
    FMOD::ChannelGroup* parent = nullptr;
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("parent", &parent));
    ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("group", &group));
    parent->addGroup(group);
    FMOD::Channel* voice = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, false, &voice));
    voice->setMode(FMOD_2D);
    voice->setChannelGroup(group);
    const auto advance = [&]
    {
        // One block's advance: the kit's mixer thread held off between the two readings.
        const HeldMixer held(m_System);
        uint32_t before = 0, after = 0;
        voice->getPosition(&before);
        Mixed();
        voice->getPosition(&after);
        return double(after) - double(before);
    };
    const double plain = advance();
    EXPECT_NEAR(64.0 * kSourceRate / 48000.0, plain, 1.5);
    ASSERT_EQ(FMOD_OK, group->setPitch(2));
    ASSERT_EQ(FMOD_OK, parent->setPitch(1.5f));
    EXPECT_NEAR(3 * 64.0 * kSourceRate / 48000.0, advance(), 1.5);
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, group->setPitch(0));
    float pitch = 0;
    group->getPitch(&pitch);
    EXPECT_EQ(2.0f, pitch);
    parent->setPitch(1);
    group->setPitch(1);
    EXPECT_NEAR(kLevel, Mixed().first, 1e-5);
    ASSERT_EQ(FMOD_OK, parent->setMute(true));
    EXPECT_EQ(0.0f, Mixed().first);
    EXPECT_NEAR(64.0 * kSourceRate / 48000.0, advance(), 1.5) << "it keeps time";
    bool mute = false;
    parent->getMute(&mute);
    EXPECT_TRUE(mute);
    parent->setMute(false);
    EXPECT_NEAR(kLevel, Mixed().first, 1e-5);
}

// A unit's input and output on its chain; a parallel input skipping a unit, each path at its own
// level; the head unit; the voices and groups under a group, counted and walked.
TEST_F(FMODMixTest, AParallelInputSkipsAUnitAndAGroupListsWhatIsUnderIt)
{
    FMOD::ChannelGroup* parent = nullptr;
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("parent", &parent));
    ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("units", &group));
    parent->addGroup(group);
    FMOD::Channel* voice = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.playSound(m_Sound, false, &voice));
    voice->setMode(FMOD_2D);
    voice->setChannelGroup(group);
    float two = 2, one = 1;
    FMOD_DSP_DESCRIPTION add = {.name = "add", .read = &AddTenth, .userdata = nullptr};
    FMOD_DSP_DESCRIPTION doubling = {.name = "double", .read = &Scale, .userdata = &two};
    FMOD_DSP_DESCRIPTION same = {.name = "same", .read = &Scale, .userdata = &one};
    FMOD::DSP* units[3] = {};
    for (auto [description, at] : {std::pair{&add, 0}, {&doubling, 1}, {&same, 2}})
    {
        ASSERT_EQ(FMOD_OK, m_System.createDSP(description, &units[at]));
        ASSERT_EQ(FMOD_OK, group->addDSP(units[at]));
    }
    FMOD::DSP* input = nullptr;
    FMOD::DSP* output = nullptr;
    FMOD::DSPConnection* wet = nullptr;
    FMOD::DSPConnection* dry = nullptr;
    ASSERT_EQ(FMOD_OK, units[1]->getInput(0, &input, nullptr));
    EXPECT_EQ(units[0], input);
    ASSERT_EQ(FMOD_OK, units[1]->getOutput(0, &output, &wet));
    EXPECT_EQ(units[2], output);
    EXPECT_EQ(FMOD_ERR_DSP_NOTFOUND, units[2]->getOutput(0, &output, &wet)) << "the head feeds no unit";
    ASSERT_EQ(FMOD_OK, units[1]->getOutput(0, &output, &wet));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, units[0]->addInput(units[2], &dry)) << "only from before it";
    ASSERT_EQ(FMOD_OK, units[2]->addInput(units[0], &dry));
    wet->setMix(0.25f);
    dry->setMix(0.75f);
    const float in = kLevel + 0.1f;
    EXPECT_NEAR(0.25f * 2 * in + 0.75f * in, Mixed().first, 1e-5);
    FMOD::DSPConnection* start = nullptr;
    ASSERT_EQ(FMOD_OK, units[2]->addInput(nullptr, &start)) << "from the group's own mix";
    start->setMix(1);
    EXPECT_NEAR(0.25f * 2 * in + 0.75f * in + kLevel, Mixed().first, 1e-5);
    units[0]->release();
    EXPECT_NEAR(0.25f * 2 * kLevel + kLevel, Mixed().first, 1e-5) << "its parallel connection went with it";
    unsigned short cpu = 0xFFFF;
    EXPECT_EQ(FMOD_OK, units[1]->getCPUUsage(&cpu));
    EXPECT_LT(cpu, 10000) << "a doubling takes less than its block";

    FMOD::DSP* head = nullptr;
    ASSERT_EQ(FMOD_OK, group->getDSPHead(&head));
    EXPECT_EQ(units[2], head);
    EXPECT_EQ(FMOD_ERR_DSP_NOTFOUND, parent->getDSPHead(&head));
    int count = -1;
    ASSERT_EQ(FMOD_OK, group->getNumChannels(&count));
    EXPECT_EQ(1, count);
    FMOD::Channel* listed = nullptr;
    ASSERT_EQ(FMOD_OK, group->getChannel(0, &listed));
    EXPECT_EQ(voice, listed);
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, group->getChannel(1, &listed));
    ASSERT_EQ(FMOD_OK, parent->getNumChannels(&count));
    EXPECT_EQ(0, count);
    ASSERT_EQ(FMOD_OK, parent->getNumGroups(&count));
    EXPECT_EQ(1, count);
    FMOD::ChannelGroup* child = nullptr;
    ASSERT_EQ(FMOD_OK, parent->getGroup(0, &child));
    EXPECT_EQ(group, child);
    for (FMOD::DSP* unit : {units[1], units[2]})
        unit->release();
}
} // namespace fmodtests
