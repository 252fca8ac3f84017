// The native effect host with the test audio plug-ins, two libraries registered in the plug-in
// registry in order (A, then B exporting A's gain effect's name too): the list they give, units
// made from it processing on the kit's mixer thread (heard through ALSA's file output), the state
// the plug-in is handed, the side-chain rule and the spatializer data.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Audio/AudioEffectInternalDefinition.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Player/Plugins.h"
#include "Tests/Support/AudioTestWriter.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// One of the test plug-ins: opened and registered once for the program, A before B.
struct TestAudioPluginLibrary
{
    // Comes from dlopen and is not closed anywhere here, so functions looked up through it stay
    // callable until the program ends.
    void* handle = nullptr;
    // Looks the function up by name at each call and casts it to a type built from Result and the
    // deduced argument types. Nothing checks that type against the plug-in, so the call site must
    // pass exactly what the function takes: an int where it expects an int, not a wider type.
    template<class Result, class... Arguments>
    Result Call(const char* function, Arguments... arguments) const
    {
        return reinterpret_cast<Result (*)(Arguments...)>(dlsym(handle, function))(arguments...);
    }
    // What the plug-in recorded (its "TestAudioPluginValue").
    double Value(const char* name) const { return Call<double>("TestAudioPluginValue", name); }
    // Sets how many effects the plug-in exports: with 0 it gives none, and with 1 B gives just its
    // gain effect. The list follows at the next request. TearDown passes -1 to both plug-ins, so a
    // count set in one test does not reach the next.
    void SetExported(int count) const { Call<void>("TestAudioPluginSetExported", count); }
};

// Loads the library and enters it in the plug-in registry. The order of calls is the order of
// registration, which decides whose effect wins a shared name.
TestAudioPluginLibrary OpenTestAudioPlugin(const char* name)
{
    TestAudioPluginLibrary library;
    const std::string path = std::string(TAVLO_TEST_AUDIO_PLUGIN_DIR) + "/lib" + name + ".so";
    library.handle = dlopen(path.c_str(), RTLD_NOW);
    EXPECT_NE(nullptr, library.handle) << dlerror();
    TavloPluginFunctions functions;
    functions.getAudioEffectDefinitionsFunc = reinterpret_cast<TavloGetAudioEffectDefinitionsFunc>(
        LoadPluginFunction(library.handle, "TavloGetAudioEffectDefinitions"));
    RegisterPlugin(library.handle, functions);
    return library;
}

// The function-local static opens and registers A at the first call; later calls, from whichever
// test, return the same library.
const TestAudioPluginLibrary& EffectPluginA()
{
    static const TestAudioPluginLibrary a = OpenTestAudioPlugin("TestAudioPluginA");
    return a;
}
const TestAudioPluginLibrary& EffectPluginB()
{
    // Forces A into the registry first. If B were registered before it, TestGain would be B's
    // entry, with a default gain of 0.25 instead of 1.
    EffectPluginA();
    static const TestAudioPluginLibrary b = OpenTestAudioPlugin("TestAudioPluginB");
    return b;
}

// Asks for the list anew at each call, so the result follows the latest SetExported. The entry
// belongs to the list: once no plug-in exports its name, a pointer kept from an earlier call must
// not be used.
AudioEffectInternalDefinition* FindEffect(const char* name)
{
    int count = 0;
    AudioEffectInternalDefinition** list = GetAudioEffectDefinitions(&count);
    // With nothing exported the list is null and the count 0, so the loop does not touch it.
    for (int i = 0; i < count; ++i)
        if (strcmp(list[i]->GetName(), name) == 0)
            return list[i];
    return nullptr;
}

std::vector<std::string> ListedNames()
{
    int count = 0;
    AudioEffectInternalDefinition** list = GetAudioEffectDefinitions(&count);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(list[i]->GetName());
    // Sorted so that tests can compare with a fixed alphabetical list, whatever order the host
    // lists the effects in.
    std::sort(names.begin(), names.end());
    return names;
}

// Waits on the condition, within a bound.
template<class Condition>
bool WaitFor(Condition condition)
{
    // The condition is tested before the deadline, so one that already holds returns true at once.
    // It runs over and over on the calling thread and must bear being repeated.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Runs a kit of its own without an AudioManager, so the fixture itself fills the global DSP values
// that the effect host hands to plug-ins.
class AudioEffectHostTest : public TemporaryFolderTest
{
protected:
    void SetUp() override
    {
        // These values are global to the program; TearDown puts them back for whatever test runs
        // next.
        m_SavedRate = g_AudioMasterDSPInternal.sampleRate.load();
        m_SavedBuffer = g_AudioMasterDSPInternal.dspBufferSize.load();
        m_SavedClock = g_AudioMasterDSPInternal.dspClock.load();
        g_AudioMasterDSPInternal.sampleRate.store(48000);
        g_AudioMasterDSPInternal.dspBufferSize.store(1024);
        // Brings in both libraries, A first, before a test asks for the list.
        EffectPluginB();
    }
    void TearDown() override
    {
        // Closed first, so that no block is being mixed while the exports change and the
        // definitions are released. A test may have closed the kit already, as the gain test does.
        m_System.close();
        EffectPluginA().SetExported(-1);
        EffectPluginB().SetExported(-1);
        // An entry stays with the plug-in it was made from while its name is still exported. The
        // list test ends with TestGain made from B, so without this release a later test could get
        // B's entry while it reads A's counters.
        ReleaseAudioEffectDefinitions();
        g_AudioMasterDSPInternal.sampleRate.store(m_SavedRate);
        g_AudioMasterDSPInternal.dspBufferSize.store(m_SavedBuffer);
        g_AudioMasterDSPInternal.dspClock.store(m_SavedClock);
        // Let go of only after the kit playing into it is closed. Left to the destructors the
        // order would be reversed, since the member declared last is destroyed first.
        m_Alsa.reset();
    }
    // The kit playing into a file through ALSA's default device.
    void StartOnAlsaFile()
    {
        m_Raw = m_Folder.PathOf("played.raw");
        // Has to stand before init, which opens the default device. The 48000 rate below matches
        // both the global value and the test sine, so one frame of the sine is one frame of the
        // file.
        m_Alsa = std::make_unique<AlsaFileOutput>(m_Folder.Path(), m_Raw);
        ASSERT_EQ(FMOD_OK, m_System.setOutput(FMOD_OUTPUTTYPE_ALSA));
        ASSERT_EQ(FMOD_OK, m_System.setSoftwareFormat(48000));
        ASSERT_EQ(FMOD_OK, m_System.init(8));
    }
    // Needs no sound device, yet the kit's mixer thread still runs blocks, which the instance test
    // waits for.
    void StartSilent()
    {
        ASSERT_EQ(FMOD_OK, m_System.setOutput(FMOD_OUTPUTTYPE_NOSOUND));
        ASSERT_EQ(FMOD_OK, m_System.init(8));
    }

    FMOD::System m_System;
    std::string m_Raw;
    std::unique_ptr<AlsaFileOutput> m_Alsa;
    uint32_t m_SavedRate = 0, m_SavedBuffer = 0;
    uint64_t m_SavedClock = 0;
};

TEST_F(AudioEffectHostTest, TheListHoldsEachNameOnceFromTheFirstPluginThatExportsIt)
{
    // In sorted order, as ListedNames returns them. Both plug-ins export TestGain, but it appears
    // once.
    const std::vector<std::string> all = {"TestGain", "TestSecondOnlyGainWithALongName", "TestSideChain",
                                          "TestSpatializer"};
    EXPECT_EQ(all, ListedNames()) << "B's gain effect shares A's name; B's long name is cut to 31 characters";
    const AudioEffectInternalDefinition* gain = FindEffect("TestGain");
    ASSERT_NE(nullptr, gain);
    // A's entry: its default gain is 1 (B's 0.25).
    const TavloAudioEffectDefinition& definition = gain->GetDefinition();
    ASSERT_EQ(1u, definition.numParameters);
    EXPECT_EQ(1.0f, definition.paramDefs[0].defaultValue);
    EXPECT_EQ(0x010300u, definition.reserved[0]) << "the words the host does not read are carried";
    const FMOD_DSP_DESCRIPTION& kit = gain->GetKitDescription();
    EXPECT_STREQ("TestGain", kit.name);
    ASSERT_EQ(1, kit.numparameters);
    EXPECT_STREQ("Gain", kit.paramdesc[0].name);
    EXPECT_STREQ("x", kit.paramdesc[0].label);
    EXPECT_STREQ("The output over the input", kit.paramdesc[0].description);
    EXPECT_EQ(10.0f, kit.paramdesc[0].max);
    EXPECT_EQ(1, gain->GetDescriptionReferences());
    // A parameter without a description gets an empty one; a unit filling its field is ended.
    const FMOD_DSP_DESCRIPTION& sideChain = FindEffect("TestSideChain")->GetKitDescription();
    ASSERT_EQ(1, sideChain.numparameters);
    ASSERT_NE(nullptr, sideChain.paramdesc[0].description);
    EXPECT_STREQ("", sideChain.paramdesc[0].description);
    // Fifteen characters are left: the sixteenth gives its place to the ending zero.
    EXPECT_STREQ("percent of inpu", sideChain.paramdesc[0].label);
    EXPECT_STREQ("percent of inpu", FindEffect("TestSideChain")->GetDefinition().paramDefs[0].unit);

    std::vector<AudioEffectInternalDefinition*> spatializers;
    GetAudioSpatializerDefinitions(spatializers);
    ASSERT_EQ(1u, spatializers.size());
    EXPECT_STREQ("TestSpatializer", spatializers[0]->GetName());

    // A exporting nothing more: the gain effect stays as long as B exports its name, and stays A's.
    EffectPluginA().SetExported(0);
    EXPECT_EQ(std::vector<std::string>({"TestGain", "TestSecondOnlyGainWithALongName"}), ListedNames());
    // The same pointer, not just an equal entry: a refresh keeps an entry whose name is still
    // exported.
    EXPECT_EQ(gain, FindEffect("TestGain"));
    EXPECT_EQ(1.0f, FindEffect("TestGain")->GetDefinition().paramDefs[0].defaultValue);
    // Now no plug-in exports the name and the entry goes, so gain is not used from here on.
    EffectPluginB().SetExported(0);
    // Starts at -1 so that the 0 expected below shows the count was written.
    int count = -1;
    EXPECT_EQ(nullptr, GetAudioEffectDefinitions(&count));
    EXPECT_EQ(0, count);
    // Found again, made anew from the first exporter: now B.
    EffectPluginB().SetExported(1);
    ASSERT_NE(nullptr, FindEffect("TestGain"));
    EXPECT_EQ(0.25f, FindEffect("TestGain")->GetDefinition().paramDefs[0].defaultValue);
}

TEST_F(AudioEffectHostTest, TheGainEffectScalesWhatIsHeardOnTheMixerThread)
{
    StartOnAlsaFile();
    AudioEffectInternalDefinition* gain = FindEffect("TestGain");
    ASSERT_NE(nullptr, gain);
    // The plug-in's counters run on for the whole program, so tests compare with the value read
    // beforehand, not with a fixed number.
    const double creates = EffectPluginA().Value("creates");
    const double releases = EffectPluginA().Value("releases");
    FMOD::DSP* dsp = gain->CreateDSP(&m_System, nullptr, nullptr);
    ASSERT_NE(nullptr, dsp);
    EXPECT_EQ(creates + 1, EffectPluginA().Value("creates"));
    EXPECT_EQ(80, EffectPluginA().Value("structSize"));
    EXPECT_EQ(66304, EffectPluginA().Value("hostVersion"));
    EXPECT_EQ(48000, EffectPluginA().Value("sampleRate"));
    EXPECT_EQ(0, int(EffectPluginA().Value("flags")) & 8) << "not a side-chain target";
    // One reference is the list's, the other the new unit's. Releasing the unit brings the count
    // back to 1.
    EXPECT_EQ(2, gain->GetDescriptionReferences());

    const std::vector<float> sine = MakeSine(1000, 0.8f, 48000, 4800);
    const std::vector<uint8_t> bytes = EncodeTestSound(sine, 48000, TestSoundFormat::kWav16);
    FMOD_CREATESOUNDEXINFO info;
    // Sound data opened from memory has no file size to go by, so the length must be given.
    info.length = uint32_t(bytes.size());
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createSound(reinterpret_cast<const char*>(bytes.data()),
                                            FMOD_OPENMEMORY | FMOD_CREATESAMPLE | FMOD_2D, &info, &sound));
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(FMOD_OK, m_System.createChannelGroup("effects", &group));
    ASSERT_EQ(FMOD_OK, group->addDSP(dsp));
    // Played twice, at a gain of 1 and of 0.5 set through the kit's parameter call.
    uint64_t starts[2] = {};
    for (int n = 0; n < 2; ++n)
    {
        ASSERT_EQ(FMOD_OK, dsp->setParameter(0, n == 0 ? 1.0f : 0.5f));
        // Holds the clock still between reading it and setting the delay. The start then lies
        // exactly 4800 frames ahead, a tenth of a second, and the channel stays paused until its
        // group and delay are set.
        m_System.lockDSP();
        uint64_t clock = 0;
        m_System.getDSPClock(&clock);
        starts[n] = clock + 4800;
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(FMOD_OK, m_System.playSound(sound, true, &channel));
        channel->setChannelGroup(group);
        channel->setDelay(starts[n]);
        channel->setPaused(false);
        m_System.unlockDSP();
        // A channel that has ended may answer with an error, which counts as finished. The wait
        // matters because the gain belongs to the unit: changing it while the first sound still
        // played would scale that sound's tail.
        ASSERT_TRUE(WaitFor([&] {
            bool playing = false;
            return channel->isPlaying(&playing) != FMOD_OK || !playing;
        }));
    }
    float value = 0;
    // Room for seven characters and the ending zero, hence "attenua" below.
    char text[8];
    EXPECT_EQ(FMOD_OK, dsp->getParameter(0, &value, text, sizeof(text)));
    EXPECT_EQ(0.5f, value);
    EXPECT_STREQ("attenua", text) << "cut to the caller's buffer";
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, dsp->setParameter(1, 1.0f));
    EXPECT_EQ(1024, EffectPluginA().Value("bufferSize"));
    EXPECT_EQ(FMOD_OK, dsp->release());
    EXPECT_EQ(releases + 1, EffectPluginA().Value("releases"));
    EXPECT_EQ(1, gain->GetDescriptionReferences());
    // Closed before the file is read, so that what was played has been written out.
    m_System.close();

    const std::vector<float> file = ReadRawStereo16(m_Raw);
    ASSERT_GE(file.size(), 2 * (starts[1] + sine.size()));
    double loud = 0, quiet = 0;
    for (size_t i = 0; i < sine.size(); ++i)
    {
        // The DSP clock counts frames from the start of the file, and a frame is two samples. A
        // start of 9600 puts its first left sample at index 19200.
        const float first = file[2 * (starts[0] + i)];
        const float second = file[2 * (starts[1] + i)];
        // One 16-bit step is about 3e-5, so the tolerance allows for the rounding of both samples
        // and little more.
        ASSERT_NEAR(first * 0.5f, second, 1e-4) << i;
        loud += double(first) * first;
        quiet += double(second) * second;
    }
    EXPECT_GT(loud / double(sine.size()), 0.1) << "the sine was heard at full gain first";
    // Half the amplitude is a quarter of the power: 10 * log10(0.25) is -6.02 dB.
    EXPECT_NEAR(-6.02, 10 * std::log10(quiet / loud), 0.01);
}

TEST_F(AudioEffectHostTest, AnInstanceOutlivesItsEffectLeavingTheList)
{
    StartSilent();
    AudioEffectInternalDefinition* effect = FindEffect("TestSecondOnlyGainWithALongName");
    ASSERT_NE(nullptr, effect);
    FMOD::DSP* dsp = effect->CreateDSP(&m_System, nullptr, nullptr);
    ASSERT_NE(nullptr, dsp);
    // Leaves B just its gain effect, so this one drops off the list. The unit's own reference
    // keeps the description it was made from; effect itself is not used again.
    EffectPluginB().SetExported(1);
    EXPECT_EQ(nullptr, FindEffect("TestSecondOnlyGainWithALongName"));
    // Still processing on the mixer thread, its parameters reaching the plug-in.
    ASSERT_EQ(FMOD_OK, dsp->setParameter(0, 3.0f));
    float value = 0;
    EXPECT_EQ(FMOD_OK, dsp->getParameter(0, &value, nullptr, 0));
    EXPECT_EQ(3.0f, value);
    FMOD::ChannelGroup* master = nullptr;
    m_System.getMasterChannelGroup(&master);
    // Read before the unit joins the master group, so the wait below needs at least three blocks
    // processed after that point.
    const double processed = EffectPluginB().Value("processes");
    ASSERT_EQ(FMOD_OK, master->addDSP(dsp));
    EXPECT_TRUE(WaitFor([&] { return EffectPluginB().Value("processes") > processed + 2; }));
    // A failing plug-in call is the kit's not-supported result; a unit without its instance is an
    // invalid handle to every call.
    FMOD_DSP_STATE state = {dsp, nullptr};
    // Called directly because the kit refuses an index outside the parameters by itself, with
    // FMOD_ERR_INVALID_PARAM, and the plug-in's own failure would not be seen.
    EXPECT_EQ(FMOD_ERR_UNSUPPORTED, TavloAudioEffect_InternalSetFloatParameterCallback(&state, 5, 1.0f));
    EXPECT_EQ(FMOD_OK, TavloAudioEffect_InternalResetCallback(&state)) << "no reset: success";
    // Taken off the master group first, so that the mixer thread does not run the unit while its
    // instance is missing.
    dsp->remove();
    void* instance = nullptr;
    dsp->getUserData(&instance);
    dsp->setUserData(nullptr);
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, dsp->setParameter(0, 1.0f));
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, dsp->reset());
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, dsp->setPosition(10));
    // Put back before the release, which needs the instance to reach the plug-in; the count of
    // releases below shows that it did.
    dsp->setUserData(instance);
    const double releases = EffectPluginB().Value("releases");
    EXPECT_EQ(FMOD_OK, dsp->release());
    EXPECT_EQ(releases + 1, EffectPluginB().Value("releases"));
}

TEST_F(AudioEffectHostTest, ASideChainTargetDropsTheBufferOfSkippedBlocks)
{
    StartSilent();
    constexpr unsigned kFrames = 64;
    struct Target
    {
        const char* name;
        bool target;
    };
    // The second effect is the control: it gets the same buffer and the same clocks, but as it is
    // no target the host must leave its buffer alone.
    for (const Target& t : {Target{"TestSideChain", true}, Target{"TestSpatializer", false}})
    {
        SCOPED_TRACE(t.name);
        // The unit works on this memory, so it is declared outside the blocks and outlives the
        // release at the end of the loop body.
        std::vector<float> sideChain(2 * kFrames);
        AudioEffectInternalDefinition* effect = FindEffect(t.name);
        ASSERT_NE(nullptr, effect);
        TavloAudioSpatializerData* spatializer = nullptr;
        // Kept off every group: the blocks are processed here, on the clock the test sets.
        FMOD::DSP* dsp = effect->CreateDSP(&m_System, nullptr, sideChain.data(), &spatializer);
        ASSERT_NE(nullptr, dsp);
        EXPECT_EQ(t.target ? 8 : 0, int(EffectPluginA().Value("flags")) & 8);
        EXPECT_EQ(t.target, spatializer == nullptr);
        if (spatializer != nullptr)
        {
            // Every fifth element of the sixteen, 0, 5, 10 and 15, is the diagonal of a 4x4
            // matrix: both start as identity.
            for (int i = 0; i < 16; ++i)
            {
                EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, spatializer->listenerMatrix[i]);
                EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, spatializer->sourceMatrix[i]);
            }
            EXPECT_EQ(0.0f, spatializer->spatialBlend + spatializer->reverbZoneMix + spatializer->spread +
                                spatializer->stereoPan);
            EXPECT_EQ(nullptr, spatializer->distanceAttenuationCallback);
        }
        // What the plug-in finds of the side-chain buffer filled before each block; a target's
        // buffer is empty after every block.
        const struct
        {
            // A block follows on when its clock is the previous clock plus 64. So 1064 follows
            // 1000, but 1320 comes where 1128 was due, a gap of 192 frames or three blocks; 1384
            // follows on again.
            uint64_t clock;
            float seen;
        } blocks[] = {
            {1000, 0},               // the first block: nothing came before it
            {1000 + kFrames, 1},     // the next: consumed, then cleared
            {1000 + 5 * kFrames, 0}, // three blocks skipped: stale, cleared first
            {1000 + 6 * kFrames, 1},
        };
        std::vector<float> in(2 * kFrames, 0.25f), out(2 * kFrames);
        FMOD_DSP_STATE state = {dsp, nullptr};
        for (const auto& block : blocks)
        {
            SCOPED_TRACE(block.clock);
            // Refilled before each block, as a sender would do, so a 0 seen by the plug-in can
            // only mean that the host cleared the buffer first.
            std::fill(sideChain.begin(), sideChain.end(), 1.0f);
            // The callback takes the block's time from this global clock, so it must be set before
            // the call.
            g_AudioMasterDSPInternal.dspClock.store(block.clock);
            ASSERT_EQ(FMOD_OK, TavloAudioEffect_InternalReadCallback(&state, in.data(), out.data(), kFrames, 2, 2));
            EXPECT_EQ(0.25f, out[2 * kFrames - 1]);
            EXPECT_EQ(t.target ? block.seen : 1.0f, EffectPluginA().Value("sideChain"));
            // Looks at the last of the 128 samples, so clearing just the first part of the buffer
            // would not pass.
            EXPECT_EQ(t.target ? 0.0f : 1.0f, sideChain[2 * kFrames - 1]);
        }
        EXPECT_EQ(FMOD_OK, dsp->release());
    }
}
} // namespace
