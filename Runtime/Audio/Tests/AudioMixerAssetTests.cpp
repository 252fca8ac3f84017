// The mixer asset on the kit's null output: its stored form read back, its master hung under
// "FX_UseVol" or another mixer's group, cycles refused, mute and solo, snapshots (a missing one
// acting as the first), exposed parameters, the suspension threshold, a playing source routed
// into a group waking the mixers after it, and a destroyed mixer taking its dependants' constants.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Kits/FMOD/FMODSystem.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/AudioMixerAssetWriter.h"
#include "Tests/Support/AudioMixerConstantWriter.h"
#include "Tests/Support/AudioTestManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"
#include "Tests/Support/TemporaryFolder.h"

namespace
{
// Fixture for mixers made as whole assets: each test makes its mixers through Mixer(), reads the
// kit's group tree through Parent() and Head(), and checks messages through Said(). The manager
// and the list of objects to remove come from the base fixture.
class AudioMixerAssetTest : public AudioRuntimeTest
{
protected:
    // The returned reference is to the deque's last element and stays good when more mixers are
    // made, so a test may hold "Main" while it makes "Sub". A failed make is only an EXPECT here,
    // so the test goes on.
    TestMixerAsset& Mixer(const char* name)
    {
        m_Mixers.emplace_back();
        TestMixerSettings settings;
        settings.name = name;
        EXPECT_TRUE(MakeTestMixerAsset(settings, m_Mixers.back()));
        const std::vector<int> ids = m_Mixers.back().InstanceIDs();
        // The ids go to the front, so a later mixer's objects stand before those of an earlier
        // one, and before game objects, which are pushed to the back.
        m_Objects.insert(m_Objects.begin(), ids.begin(), ids.end());
        return m_Mixers.back();
    }
    // Null both for a null group and for one without a parent, so a failed lookup ends as a
    // mismatch in the caller's EXPECT and not as a call on null.
    static FMOD::ChannelGroup* Parent(FMOD::ChannelGroup* group)
    {
        FMOD::ChannelGroup* parent = nullptr;
        if (group != nullptr)
            group->getParentGroup(&parent);
        return parent;
    }
    // The channel group of the asset's master, which is groups[0]. Asking for it builds the
    // mixer's runtime if there is none yet.
    static FMOD::ChannelGroup* Head(TestMixerAsset& made)
    {
        return made.mixer->GetFMODChannelGroup(made.groups[0]->m_GroupID);
    }

    // The lines of the mixer's own messages holding the text (every one of them with null).
    int Said(const char* text = nullptr) const
    {
        // None of these is the start of another, so a line counts once at most. A text that starts
        // with none of them counts 0 whatever was logged; a new mixer message has to be added here
        // before a test can count it.
        static const char* const kMine[] = {"Mixer is not initialized", "Exposed name does not exist",
                                            "Snapshot name does not exist", "Invalid AudioMixerGroup output",
                                            "Cannot set Output Mixer"};
        // Tests pair Said("...") == 1 with Said() == 1: the first finds the expected line, the
        // second shows that no other mixer message came with it.
        int count = 0;
        for (const LogCapture::Line& line : m_Log.Lines())
            for (const char* mine : kMine)
                if (line.text.rfind(mine, 0) == 0 && (text == nullptr || line.text.rfind(text, 0) == 0))
                    ++count;
        return count;
    }

    // A deque and not a vector: growing a vector would move the elements and leave the references
    // handed out by Mixer() dangling.
    std::deque<TestMixerAsset> m_Mixers;
    LogCapture m_Log;
};

TEST_F(AudioMixerAssetTest, ItsStoredFormReadsBackAndItsMasterHangsUnderTheDefaultGroup)
{
    TestMixerAsset& made = Mixer("Main");
    AudioMixer& mixer = *made.mixer;
    // The constant comes with the asset, ahead of any runtime, so group counts can be read before
    // the mixer has been used.
    ASSERT_NE(nullptr, mixer.GetConstant());
    EXPECT_EQ(3u, mixer.GetConstant()->numGroups);
    EXPECT_EQ(made.groups[0]->GetInstanceID(), mixer.m_MasterGroup.GetInstanceID());
    ASSERT_EQ(3u, mixer.m_Snapshots.size());
    EXPECT_EQ(made.snapshots[0]->GetInstanceID(), mixer.m_StartSnapshot.GetInstanceID());
    EXPECT_EQ(-80.0f, mixer.m_SuspendThreshold);
    // Has to stand before Head(), whose lookup builds the runtime.
    EXPECT_EQ(nullptr, mixer.GetRuntime()) << "the runtime is built on need";
    FMOD::ChannelGroup* head = Head(made);
    ASSERT_NE(nullptr, head);
    EXPECT_EQ(m_Manager.Get()->GetChannelGroup_FX_UseVolume(), Parent(head));
    EXPECT_EQ(head, Parent(mixer.GetFMODChannelGroup(made.groups[1]->m_GroupID)));
    // A GUID that no group of the mixer has gives null, not the master as a fallback.
    EXPECT_EQ(nullptr, mixer.GetFMODChannelGroup(TestMixerGuid(99)));
    // Registered once, advanced by the manager's frames without a message.
    EXPECT_EQ(1,
              std::count(m_Manager.Get()->GetAudioMixers().begin(), m_Manager.Get()->GetAudioMixers().end(), &mixer));
    m_Manager.Get()->Update();
    EXPECT_EQ(0, Said()) << m_Log.Text();
}

TEST_F(AudioMixerAssetTest, ItsOutputHangsUnderAnotherMixersGroupAndCyclesAreRefused)
{
    // The three mixers end in a chain: Third plays into Sub, and Sub into Main. Main is the end of
    // it, so any of the three as Main's output would close a loop.
    TestMixerAsset& main = Mixer("Main");
    TestMixerAsset& sub = Mixer("Sub");
    TestMixerAsset& third = Mixer("Third");
    sub.mixer->SetOutputAudioMixerGroup(main.groups[1]);
    EXPECT_EQ(main.mixer->GetFMODChannelGroup(main.groups[1]->m_GroupID), Parent(Head(sub)));
    third.mixer->SetOutputAudioMixerGroup(sub.groups[2]);
    EXPECT_EQ(0, Said()) << m_Log.Text();

    // Its own group, or one of a mixer that feeds it (directly or through another).
    for (AudioMixerGroup* group : {main.groups[2], sub.groups[0], third.groups[1]})
    {
        // Cleared on each pass so that the count of one belongs to this group alone: Main itself,
        // then Sub, which feeds it directly, then Third, which feeds it through Sub.
        m_Log.Clear();
        main.mixer->SetOutputAudioMixerGroup(group);
        EXPECT_EQ(1, Said("Cannot set Output Mixer for AudioMixer: Main, creates curcular routing.")) << m_Log.Text();
        EXPECT_EQ(1, Said());
        // A refused output is not stored, so the next pass starts again from a mixer without an
        // output.
        EXPECT_TRUE(main.mixer->m_OutputGroup.IsNull());
    }
    EXPECT_EQ(m_Manager.Get()->GetChannelGroup_FX_UseVolume(), Parent(Head(main)));

    // A loop in stored routing: the walks end at a mixer met twice.
    main.mixer->m_OutputGroup = third.groups[0];
    // The field was written directly, past the check in SetOutputAudioMixerGroup, so Main, Third,
    // Sub, Main is now a ring. "Outside" is no part of it.
    TestMixerAsset& outside = Mixer("Outside");
    // True although Outside is not on the ring: the walk goes Sub, Main, Third and meets Sub
    // again. A walk that looked only for Outside would not end.
    EXPECT_TRUE(AudioMixer::CheckForCyclicReferences(outside.mixer, sub.groups[0]));
    m_Log.Clear();
    // Waking a mixer follows the outputs as well, so this call returns only because that walk also
    // stops at a mixer it has met.
    third.mixer->ResumeProcessing();
    EXPECT_EQ(0, Said()) << m_Log.Text();
    // With either side null there is nothing to walk, and the answer is no cycle.
    EXPECT_FALSE(AudioMixer::CheckForCyclicReferences(nullptr, sub.groups[0]));
    EXPECT_FALSE(AudioMixer::CheckForCyclicReferences(outside.mixer, nullptr));
}

TEST_F(AudioMixerAssetTest, AMissingOutputRoutesToTheDefaultSilentlyAnUnknownGroupWithItsError)
{
    TestMixerAsset& main = Mixer("Main");
    TestMixerAsset& sub = Mixer("Sub");
    // An id with no object behind it counts as no output at all: default group, no message.
    sub.mixer->SetOutputAudioMixerGroup(PPtr<AudioMixerGroup>(987654));
    EXPECT_EQ(m_Manager.Get()->GetChannelGroup_FX_UseVolume(), Parent(Head(sub)));
    EXPECT_EQ(0, Said()) << m_Log.Text();
    // The group object now has a GUID that Main's constant does not know. The reference resolves
    // but the lookup in the mixer fails, and this is the case that gets the error; the routing
    // still falls back to the default group.
    main.groups[2]->m_GroupID = TestMixerGuid(98);
    sub.mixer->SetOutputAudioMixerGroup(main.groups[2]);
    EXPECT_EQ(1, Said("Invalid AudioMixerGroup output for mixer: Sub, routing directly to device output."))
        << m_Log.Text();
    EXPECT_EQ(1, Said());
    EXPECT_EQ(m_Manager.Get()->GetChannelGroup_FX_UseVolume(), Parent(Head(sub)));
}

TEST_F(AudioMixerAssetTest, WithAnySoloAGroupIsMutedUnlessItOrAnAncestorSolos)
{
    TestMixerAsset& made = Mixer("Main");
    AudioMixer& mixer = *made.mixer;
    // groupMuted lives in the runtime, so the runtime must exist before the loop reads it.
    ASSERT_TRUE(mixer.EnsureValidRuntime());
    // The flags are set in the constant itself, where UpdateMuteSolo reads them; the const is cast
    // away only to change them for each case.
    auto& groups = const_cast<audio::mixer::AudioMixerConstant*>(mixer.GetConstant())->groups;
    struct Case
    {
        bool masterMute, musicMute, musicSolo, voiceSolo;
        std::vector<uint8_t> muted; // master, music, voice
    };
    // Without a solo a mute passes down, so a muted master gives 1, 1, 1. With music on solo the
    // result is 1, 0, 1: the master counts as muted, yet music under it does not. In the last row
    // music is both muted and on solo, and the solo wins.
    const Case cases[] = {
        {false, false, false, false, {0, 0, 0}}, {false, true, false, false, {0, 1, 0}},
        {true, false, false, false, {1, 1, 1}},  {false, false, true, false, {1, 0, 1}},
        {false, true, true, true, {1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // All four flags are written for every case, so none is left over from the row before.
        groups[0].mute = c.masterMute;
        groups[1].mute = c.musicMute;
        groups[1].solo = c.musicSolo;
        groups[2].solo = c.voiceSolo;
        // Changing the flags does nothing by itself; this call works out groupMuted from them.
        mixer.UpdateMuteSolo();
        const auto& muted = mixer.GetRuntime()->groupMuted;
        EXPECT_EQ(c.muted, std::vector<uint8_t>(muted.begin(), muted.end()))
            << c.masterMute << c.musicMute << c.musicSolo << c.voiceSolo;
    }
}

TEST_F(AudioMixerAssetTest, AMissingSnapshotActsAsTheFirstWithItsError)
{
    TestMixerAsset& made = Mixer("Main");
    AudioMixer& mixer = *made.mixer;
    // The first call that needs a runtime builds it, so no EnsureValidRuntime is needed before.
    mixer.TransitionToSnapshot(made.snapshots[1], 1.0f);
    ASSERT_NE(nullptr, mixer.GetRuntime());
    EXPECT_EQ(1, mixer.GetRuntime()->targetSnapshot);
    EXPECT_EQ(0, Said()) << m_Log.Text();
    // The target is 1 at this point, so the 0 below shows a real move to the first snapshot and
    // not a call that was ignored.
    mixer.TransitionToSnapshot(made.snapshots[2], 1.0f);
    EXPECT_EQ(1, Said("Snapshot name does not exist: Missing")) << m_Log.Text();
    EXPECT_EQ(1, Said());
    EXPECT_EQ(0, mixer.GetRuntime()->targetSnapshot);

    // A weighted mix naming the missing one second: one error, nothing applied.
    m_Log.Clear();
    const float weights[3] = {1, 1, 1};
    // The missing snapshot stands between two good ones, so the first has already been accepted
    // when the error comes. The mix must still be dropped as a whole, which weightedMixActive
    // shows.
    mixer.SetWeightedMix({made.snapshots[0], made.snapshots[2], made.snapshots[1]}, weights, 0.5f);
    EXPECT_EQ(1, Said("Snapshot name does not exist: Missing")) << m_Log.Text();
    EXPECT_EQ(1, Said());
    EXPECT_FALSE(mixer.GetRuntime()->weightedMixActive);
    // Two snapshots against an array of three weights: the third weight has no snapshot to go
    // with.
    mixer.SetWeightedMix({made.snapshots[0], made.snapshots[1]}, weights, 0.5f);
    EXPECT_TRUE(mixer.GetRuntime()->weightedMixActive);
    EXPECT_EQ(made.snapshots[1]->GetInstanceID(), mixer.FindSnapshotFromName("Quiet").GetInstanceID());
    // Names are compared with their case; an unknown one gives a null reference.
    EXPECT_TRUE(mixer.FindSnapshotFromName("quiet").IsNull());
}

TEST_F(AudioMixerAssetTest, ExposedFloatsAreSetReadAndClearedBackToTheSnapshot)
{
    TestMixerAsset& made = Mixer("Main");
    AudioMixer& mixer = *made.mixer;
    // Neither of the values expected below, so a read that returned true without writing would be
    // seen.
    float value = 123;
    ASSERT_TRUE(mixer.GetFloat("MusicVolume", &value));
    EXPECT_FLOAT_EQ(-6.0f, value);
    EXPECT_TRUE(mixer.SetFloat("MusicVolume", -30.0f));
    ASSERT_TRUE(mixer.GetFloat("MusicVolume", &value));
    EXPECT_FLOAT_EQ(-30.0f, value);
    // Clearing drops the value that was set, and the parameter follows the snapshot again: back
    // from -30 to -6.
    EXPECT_TRUE(mixer.ClearFloat("MusicVolume"));
    ASSERT_TRUE(mixer.GetFloat("MusicVolume", &value));
    EXPECT_FLOAT_EQ(-6.0f, value);
    EXPECT_EQ(0, Said()) << m_Log.Text();
    // Null for the result is refused without a message, unlike an unknown name.
    EXPECT_FALSE(mixer.GetFloat("MusicVolume", nullptr));
    EXPECT_EQ(0, Said()) << m_Log.Text();

    // Still 5 after the failed read below: a failure leaves the caller's variable alone.
    value = 5;
    EXPECT_FALSE(mixer.SetFloat("Nothing", 1.0f));
    EXPECT_FALSE(mixer.GetFloat("Nothing", &value));
    EXPECT_FALSE(mixer.ClearFloat("Nothing"));
    EXPECT_EQ(5.0f, value);
    // Each of the three calls gives its own warning; they are not merged into one.
    EXPECT_EQ(3, Said("Exposed name does not exist: Nothing")) << m_Log.Text();
    for (const LogCapture::Line& line : m_Log.Lines())
    {
        if (line.text.rfind("Exposed", 0) != 0)
            continue;
        EXPECT_EQ(kLogTypeWarning, line.type);
        // The newline is part of what is compared, so the name must end the message's first line
        // with nothing after it.
        EXPECT_EQ(0u, line.text.rfind("Exposed name does not exist: Nothing\n", 0));
    }
}

TEST_F(AudioMixerAssetTest, TheSuspendThresholdBecomesAPowerRatio)
{
    TestMixerAsset& made = Mixer("Main");
    AudioMixer& mixer = *made.mixer;
    // Decibels to power is 10^(dB/10), which for -80 is 1e-8. The value held here is 9.975e-9 with
    // a tolerance of 0.01e-9, so the exact 1e-8, 0.025e-9 away, would fail: the result is an
    // approximation, and this pins it.
    EXPECT_NEAR(9.975e-9, mixer.GetSuspendThresholdRatio(), 0.01e-9);
    mixer.m_SuspendThreshold = 0;
    EXPECT_EQ(1.0f, mixer.GetSuspendThresholdRatio());
    mixer.m_SuspendThreshold = -10;
    // 10^(-10/10) is 0.1; the wide tolerance leaves room for the same approximation.
    EXPECT_NEAR(0.1, mixer.GetSuspendThresholdRatio(), 0.002);
    mixer.m_EnableSuspend = false;
    // With suspension off the ratio is 0 whatever the threshold, here still -10.
    EXPECT_EQ(0.0f, mixer.GetSuspendThresholdRatio());
}

TEST_F(AudioMixerAssetTest, APlayingSourceRoutedIntoAGroupWakesItsMixerAndTheOnesAfterIt)
{
    TestMixerAsset& main = Mixer("Main");
    TestMixerAsset& sub = Mixer("Sub");
    sub.mixer->SetOutputAudioMixerGroup(main.groups[1]);
    // Routing Sub into Main has built Main's runtime too, since Sub's master needs a channel group
    // there to hang under.
    ASSERT_NE(nullptr, main.mixer->GetRuntime());
    // Both are put to sleep by hand, so that only Play() can be what wakes them.
    audio::mixer::SetSuspended(*main.mixer->GetRuntime(), true);
    audio::mixer::SetSuspended(*sub.mixer->GetRuntime(), true);
    ASSERT_TRUE(main.mixer->IsSuspended() && sub.mixer->IsSuspended());

    TemporaryFolder folder;
    AudioClip* clip = m_Manager.MakeSineClip(folder.PathOf("sine.wav"), 48000);
    ASSERT_NE(nullptr, clip);
    m_Objects.insert(m_Objects.begin(), clip->GetInstanceID());
    GameObject& object = CreateGameObject("Speaker", "Transform", "AudioSource", nullptr);
    m_Objects.push_back(object.GetInstanceID());
    AudioSource& source = *object.QueryComponent<AudioSource>();
    source.m_AudioClip = clip;
    // The source names only Sub. Main can wake only by following Sub's output, which is the point
    // of the test.
    source.SetOutputAudioMixerGroup(sub.groups[2]);
    source.Play();
    EXPECT_FALSE(sub.mixer->IsSuspended());
    EXPECT_FALSE(main.mixer->IsSuspended());
    // The source's pair of groups hangs under the group's channel group.
    FMOD::ChannelGroup* voice = sub.mixer->GetFMODChannelGroup(sub.groups[2]->m_GroupID);
    // Nothing else plays into this group, so its one child is what the source has hung there.
    int children = 0;
    ASSERT_EQ(FMOD_OK, voice->getNumGroups(&children));
    EXPECT_EQ(1, children);
}

TEST_F(AudioMixerAssetTest, ADestroyedMixerLeavesTheMixersOutputIntoItWithoutConstant)
{
    TestMixerAsset& main = Mixer("Main");
    TestMixerAsset& sub = Mixer("Sub");
    sub.mixer->SetOutputAudioMixerGroup(main.groups[1]);
    // The asset's mixer pointer must not be used after this line; everything below asks Sub or the
    // manager.
    DestroySingleObject(main.mixer);
    EXPECT_EQ(nullptr, sub.mixer->GetConstant());
    EXPECT_EQ(nullptr, sub.mixer->GetRuntime());
    m_Log.Clear();
    float value = 0;
    EXPECT_FALSE(sub.mixer->GetFloat("MusicVolume", &value));
    EXPECT_EQ(1, Said("Mixer is not initialized")) << m_Log.Text();
    EXPECT_EQ(1, Said());
    // Only Sub is left: the destroyed mixer has taken itself off the manager's list.
    EXPECT_EQ(1u, m_Manager.Get()->GetAudioMixers().size());
    // The frames that advance it say so once.
    m_Log.Clear();
    // Three frames, one message. The one GetFloat gave above does not count for it: the frames
    // still say theirs once.
    for (int frame = 0; frame < 3; ++frame)
        m_Manager.Get()->Update();
    EXPECT_EQ(1, Said("Mixer is not initialized")) << m_Log.Text();
}
} // namespace

namespace
{
// Four bytes in the machine's own order, copied because the offset need not be aligned for a
// uint32_t. The caller makes sure that four bytes are there.
uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t word = 0;
    std::memcpy(&word, &bytes[at], 4);
    return word;
}

// A stored mixer whose snapshot list or constant lies about a count far past the bytes: read under
// a ceiling of 64 MiB, it allocates nothing for the lie; a lying constant leaves the mixer without
// one. The good form reads in either byte order.
TEST_F(AudioMixerAssetTest, LyingCountsInItsStoredFormAreRefusedUnderTheCeiling)
{
    TestMixerAsset& made = Mixer("Lying");
    TestMixerSettings settings;
    settings.name = "Lying";
    const std::vector<uint8_t> good = WriteStoredTestMixer(settings, made);
    // "Lying" (4 + 5, aligned), two references, then the snapshot count; the constant's first
    // count after three references, the start snapshot, the threshold, the flag and the mode.
    const size_t reference = (good.size() > 36 && WordAt(good, 36) == 3) ? 12 : 4;
    // The size of a reference is found by looking for the snapshot count of 3 at byte 36, where it
    // lies if references take 12 bytes: 12 + 2 * 12. With 4 bytes each it lies at 12 + 2 * 4 = 20.
    const size_t snapshots = 12 + 2 * reference;
    // After the count come three snapshots and the start snapshot, hence 4 * reference, then 12
    // bytes for threshold, flag and mode. That gives 100 with references of 12 bytes and 52 with
    // 4.
    const size_t constant = snapshots + 4 + 4 * reference + 12;
    // Both offsets are checked on the good bytes first; if the stored layout changes, the test
    // stops here and does not overwrite some other field.
    ASSERT_EQ(3u, WordAt(good, snapshots));
    ASSERT_EQ(3u, WordAt(good, constant)) << "the constant's group count";
    for (size_t at : {snapshots, constant})
    {
        // A fresh copy for each pass, so that only one count lies at a time.
        std::vector<uint8_t> bytes = good;
        // Over two thousand million entries: even at one byte each that is nearly 2 GiB, far above
        // the ceiling, so reserving room for the count before checking it would fail.
        const uint32_t lie = 0x7FFFFFF0u;
        std::memcpy(&bytes[at], &lie, 4);
        const int status = RunUnderAddressSpaceCeiling(
            size_t(64) << 20,
            [&]
            {
                auto* mixer = static_cast<AudioMixer*>(
                    Object::Produce(TypeOf<AudioMixer>(), 0, kMemBaseObject, kCreateObjectDefault));
                BlockedBytes blocks(bytes);
                StreamedBinaryRead<false> reader;
                reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
                mixer->VirtualRedirectTransfer(reader);
                reader.GetCachedReader().End();
                // A refused snapshot list may be empty or hold up to the three real entries, but
                // no more. A refused constant must be missing altogether.
                const bool refused = at == snapshots ? mixer->m_Snapshots.size() < 4 : mixer->GetConstant() == nullptr;
                return refused ? 0 : 1;
            });
        EXPECT_EQ(0, status) << "count at " << at;
    }
    for (bool swapped : {false, true})
    {
        const std::vector<uint8_t> bytes = WriteStoredTestMixer(settings, made, swapped);
        BlockedBytes blocks(bytes);
        auto* mixer =
            static_cast<AudioMixer*>(Object::Produce(TypeOf<AudioMixer>(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.insert(m_Objects.begin(), mixer->GetInstanceID());
        // A generic lambda, because the readers for the two byte orders are different types.
        const auto read = [&](auto& reader)
        {
            reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
            mixer->VirtualRedirectTransfer(reader);
            reader.GetCachedReader().End();
        };
        if (swapped)
        {
            StreamedBinaryRead<true> reader;
            read(reader);
        }
        else
        {
            StreamedBinaryRead<false> reader;
            read(reader);
        }
        ASSERT_NE(nullptr, mixer->GetConstant()) << swapped;
        // The plain 3 in both passes shows that the constant's own numbers are turned round as
        // well, not just the fields around it.
        EXPECT_EQ(3u, mixer->GetConstant()->numGroups);
        EXPECT_EQ(3u, mixer->m_Snapshots.size());
        EXPECT_STREQ("Lying", mixer->GetName());
    }
}
} // namespace

namespace
{
// Groups by a part of their path come in tree order from the master group, a group before its
// children; names and paths by GUID.
TEST_F(AudioMixerAssetTest, GroupsAreFoundByPartOfTheirPathInTreeOrder)
{
    TestMixerAsset& made = Mixer("Main");
    AudioMixer& mixer = *made.mixer;
    const auto found = [&](const char* part)
    {
        // Starts with one null entry on purpose: the search must empty the list it is given, or
        // the loop below would call GetName() through that null reference.
        std::vector<PPtr<AudioMixerGroup>> result(1);
        mixer.FindGroupsWithPartialPath(part, result);
        std::string names;
        for (const PPtr<AudioMixerGroup>& group : result)
            names += std::string(group->GetName()) + ";";
        return names;
    };
    // The part is looked for in the whole path, and every path here goes through the master, so
    // all three groups match. "ice" below shows that it may also match in the middle of a name.
    EXPECT_EQ("Master;Music;Voice;", found("Master"));
    EXPECT_EQ("Music;", found("Mus"));
    EXPECT_EQ("Voice;", found("ice"));
    EXPECT_EQ("", found("Drums"));
    EXPECT_EQ("Music", mixer.GetGroupNameFromGUID(made.groups[1]->m_GroupID));
    // Voice hangs beside Music and not under it, so its path names the master only.
    EXPECT_EQ(std::string::npos, mixer.GetGroupPathFromGUID(made.groups[2]->m_GroupID).find("Music"));
    EXPECT_NE(std::string::npos, mixer.GetGroupPathFromGUID(made.groups[2]->m_GroupID).find("Master"));
    EXPECT_EQ("", mixer.GetGroupNameFromGUID(TestMixerGuid(99)));
    audio::mixer::VUInfo info;
    // The result is the number of channels: 0 for an unknown GUID, the speaker count for a known
    // one.
    EXPECT_EQ(0, mixer.GetGroupVUInfo(TestMixerGuid(99), true, &info));
    EXPECT_EQ(m_Manager.Get()->GetSpeakerCount(), mixer.GetGroupVUInfo(made.groups[1]->m_GroupID, true, &info));
}

// A GUID listed twice gives its group twice; a stored loop back to the master and a child listed
// under two parents are each visited once, so the walk ends and no group is given more often than
// its GUID is listed.
TEST_F(AudioMixerAssetTest, TheGroupWalkTakesRepeatedGuidsAndVisitsEachGroupOnce)
{
    TestMixerAsset& made = Mixer("Main");
    AudioMixerGroup& master = *made.groups[0];
    AudioMixerGroup& music = *made.groups[1];
    AudioMixerGroup& voice = *made.groups[2];
    const auto names = [&](const std::vector<TavloGUID>& guids)
    {
        std::vector<PPtr<AudioMixerGroup>> result;
        master.GetGroupInGUIDListRecursive(guids, result);
        std::string text;
        for (const PPtr<AudioMixerGroup>& group : result)
            text += std::string(group->GetName()) + ";";
        return text;
    };
    // The list names Music first and last with Master between them. The result follows the tree
    // and not the list, and Music comes twice, both times at its own place.
    EXPECT_EQ("Master;Music;Music;Voice;",
              names({music.m_GroupID, master.m_GroupID, voice.m_GroupID, music.m_GroupID}));
    // Voice now has its own parent as a child, which is the loop, and Music as well, which gives
    // Music two parents.
    voice.m_Children.emplace_back(&master);
    voice.m_Children.emplace_back(&music);
    EXPECT_EQ("Master;Music;Voice;", names({master.m_GroupID, music.m_GroupID, voice.m_GroupID}));
    // Takes the loop out again, so that nothing that runs after the test walks it.
    voice.m_Children.clear();
}

TEST_F(AudioMixerAssetTest, WithAudioDisabledEveryOperationFailsAndSaysNothing)
{
    TestMixerAsset& made = Mixer("Main");
    TestMixerAsset& sub = Mixer("Sub");
    AudioMixer& mixer = *made.mixer;
    // Switched off after both assets were made, so the mixers have their constants and only the
    // flag keeps the runtimes from being built.
    m_Manager.Get()->m_DisableAudio = true;
    float value = 5;
    audio::mixer::VUInfo info;
    EXPECT_FALSE(mixer.EnsureValidRuntime());
    EXPECT_EQ(nullptr, mixer.GetFMODChannelGroup(made.groups[0]->m_GroupID));
    EXPECT_FALSE(mixer.SetFloat("MusicVolume", 1.0f));
    EXPECT_FALSE(mixer.ClearFloat("MusicVolume"));
    EXPECT_FALSE(mixer.GetFloat("MusicVolume", &value));
    EXPECT_EQ(5.0f, value);
    // A mixer without a runtime counts as suspended.
    EXPECT_TRUE(mixer.IsSuspended());
    EXPECT_EQ(0, mixer.GetGroupVUInfo(made.groups[1]->m_GroupID, true, &info));
    mixer.TransitionToSnapshot(made.snapshots[1], 1.0f);
    // This is the snapshot that gives an error when audio is on; here even that stays silent.
    mixer.SetCurrentSnapshot(made.snapshots[2]);
    const std::vector<PPtr<AudioMixerSnapshot>> mix = {made.snapshots[0], made.snapshots[1]};
    const float weights[] = {0.5f, 0.5f};
    mixer.SetWeightedMix(mix, weights, 1.0f);
    // From here to UpdateBypass the calls return nothing, so the checks are that they cope with a
    // missing runtime, build none and log nothing.
    mixer.Update(0.1f);
    mixer.SetupGroups();
    mixer.ReassignAllChannelGroups();
    mixer.ResumeProcessing();
    mixer.UpdateMuteSolo();
    mixer.UpdateBypass();
    sub.mixer->SetOutputAudioMixerGroup(made.groups[1]);
    // The output is not stored either, so it will not appear by itself once audio is on again.
    EXPECT_EQ(0, sub.mixer->m_OutputGroup.GetInstanceID());
    m_Manager.Get()->Update();
    EXPECT_EQ(nullptr, mixer.GetRuntime());
    EXPECT_EQ(nullptr, sub.mixer->GetRuntime());
    EXPECT_EQ(0, Said()) << m_Log.Text();
    // Said() knows only the mixer's five messages; this also rules out errors from anywhere else.
    for (const LogCapture::Line& line : m_Log.Lines())
        EXPECT_NE(kLogTypeError, line.type) << line.text;
    // Switched on again for whatever still runs on the manager after the test's body.
    m_Manager.Get()->m_DisableAudio = false;
}
} // namespace
