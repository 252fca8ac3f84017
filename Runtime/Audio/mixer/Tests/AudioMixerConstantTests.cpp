// The stored mixer constant: read in every form (streamed in either byte order, checked against a
// type tree) and written back byte for byte; refused whole, with one error naming its mixer, when
// anything in it cannot run; lying counts and refused blocks leave nothing allocated.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/AudioMixerConstantWriter.h"
#include "Tests/Support/LogCapture.h"

namespace audio
{
namespace mixer
{
namespace
{
// Fixture whose constants all take their blocks from one counting allocator, so a test can tell
// whether a read or a refusal left anything behind. Made gives the bytes, Read turns them into a
// checked constant and Write turns that back into bytes for comparison.
class AudioMixerConstantTest : public LogCaptureTest
{
protected:
    // A test has to destroy each constant that Read returned to it; a refused one has already been
    // freed by the time Read returns null.
    void TearDown() override { EXPECT_EQ(0, m_Allocator.live) << "blocks left allocated"; }
    template<bool kSwap = false>
    std::vector<uint8_t> Write(AudioMixerConstant& constant)
    {
        return TransferTest::Write<kSwap>(constant);
    }
    // Read into a new constant through the allocator, then checked; null when refused.
    template<bool kSwap = false>
    AudioMixerConstant* Read(const std::vector<uint8_t>& bytes)
    {
        // Ownership passes through AcceptReadAudioMixerConstant: it hands back the constant when
        // it passes the check, and otherwise frees it and returns null.
        AudioMixerConstant* constant = CreateAudioMixerConstant(m_Allocator);
        StreamedBinaryRead<kSwap> reader;
        reader.SetUserData(&m_Allocator);
        TransferTest::ReadWith(reader, *constant, bytes);
        return AcceptReadAudioMixerConstant(constant, m_Allocator, "Music Mixer");
    }
    // Bytes of the writer's test constant, written while the damage is in place. The constant is
    // destroyed before the return, so only the bytes carry the damage on.
    std::vector<uint8_t> Made(const std::function<void(AudioMixerConstant&)>& damage = nullptr)
    {
        AudioMixerConstant* constant = MakeTestMixerConstant(m_Allocator);
        // What the damage changes of the counts the blocks are freed by is put back first.
        const uint32_t effects = constant->numEffects, snapshots = constant->numSnapshots;
        // The default argument is an empty function, and calling one would throw.
        if (damage)
            damage(*constant);
        std::vector<uint8_t> bytes = Write(*constant);
        constant->numEffects = effects;
        constant->numSnapshots = snapshots;
        DestroyAudioMixerConstant(constant, m_Allocator);
        return bytes;
    }
    CountingMixerAllocator m_Allocator;
};

// Reads a stored 32-bit word in the host's byte order; the copy avoids reading through a pointer
// that may not be aligned.
uint32_t Word(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t word = 0;
    std::memcpy(&word, &bytes[at], 4);
    return word;
}

// The byte comparisons cover every stored field at once, and each form is brought back to the same
// bytes, so one reference array serves for all of them.
TEST_F(AudioMixerConstantTest, EveryFormReadsTheWritersConstantAndWritesItBackByteForByte)
{
    const std::vector<uint8_t> bytes = Made();
    // Three groups of 16 stored bytes each, then the GUIDs' count.
    EXPECT_EQ(3u, Word(bytes, 0));
    // The parent index -1, seen as an unsigned word.
    EXPECT_EQ(0xFFFFFFFFu, Word(bytes, 4)) << "the master's parent";
    // Offset 52: 4 bytes for the count of groups and 48 for the groups themselves.
    EXPECT_EQ(3u, Word(bytes, 4 + 3 * 16));

    AudioMixerConstant* read = Read(bytes);
    ASSERT_NE(nullptr, read) << m_Log.Text();
    EXPECT_EQ(bytes, Write(*read));
    // Single fields are looked at as well, because a reader and a writer with the same mistake
    // would still agree on the bytes.
    EXPECT_EQ(3u, read->numGroups);
    EXPECT_EQ(7u, read->numEffects);
    EXPECT_EQ(kEffectDuckVolume, read->effects[3].type);
    ASSERT_EQ(1u, read->effects[6].numParameters);
    // 9 is the last valid index, as the test constant has 10 values.
    EXPECT_EQ(9u, read->effects[6].parameterIndices[0]);
    EXPECT_EQ(MixerNameHash("Quiet"), read->snapshots[1].nameHash);
    EXPECT_EQ(-20.0f, read->snapshots[1].values[kTestMixerMusicVolume]);
    EXPECT_EQ(5u, read->snapshots[1].transitionTypes[1]);
    EXPECT_EQ(19u, read->groupNameBufferSize) << "the real length, not the padded one";
    // Offset 7 steps over the first name of six letters and its terminator.
    EXPECT_STREQ("Music", read->groupNameBuffer.Get() + 7);
    EXPECT_EQ(MixerNameHash("MusicVolume"), read->exposedParameterNames[0]);
    // The transition law of the whole snapshot is not stored.
    read->snapshots[0].defaultTransitionType = 4;
    // A law of 4 set in memory comes back as 0 after writing and reading. The constant keeps its 4
    // for the rest of the test without upsetting the later comparisons, since the field never
    // reaches the bytes.
    AudioMixerConstant* again = Read(Write(*read));
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(0, again->snapshots[0].defaultTransitionType);
    DestroyAudioMixerConstant(again, m_Allocator);

    // The other byte order reads into the same records.
    const std::vector<uint8_t> swapped = Write<true>(*read);
    // Makes sure the swap changed something, or the read below would prove nothing about byte
    // order.
    EXPECT_NE(bytes, swapped);
    AudioMixerConstant* fromSwapped = Read<true>(swapped);
    ASSERT_NE(nullptr, fromSwapped) << m_Log.Text();
    // Written back unswapped, so it can be compared with the original bytes.
    EXPECT_EQ(bytes, Write(*fromSwapped));
    DestroyAudioMixerConstant(fromSwapped, m_Allocator);

    // Through the type tree the writer describes.
    TypeTree tree(kMemTypeTree);
    // The tree is generated from the live constant's own Transfer, so it describes the layout that
    // the bytes were written in.
    GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, read, int(sizeof(AudioMixerConstant)));
    generate.BeginTransfer("Base", "AudioMixerConstant", nullptr, kNoTransferFlags);
    read->Transfer(generate);
    generate.EndTransfer();
    AudioMixerConstant* checked = CreateAudioMixerConstant(m_Allocator);
    {
        MemoryBlockSource source(bytes);
        SafeBinaryRead reader;
        reader.SetUserData(&m_Allocator);
        // The reader needs the tree's root as well as the bytes: it matches the fields it is asked
        // for against the tree instead of relying on their order alone.
        reader.Init(tree.Root(), 0, int64_t(bytes.size()), kNoTransferInstructionFlags)
            .InitRead(source.Cacher(), 0, bytes.size());
        reader.BeginTransfer(kTransferNameIdentifierBase, "AudioMixerConstant", nullptr, true);
        checked->Transfer(reader);
        reader.EndTransfer();
        reader.GetCachedReader().End();
    }
    // Read is bypassed in this form, so the acceptance check is called by hand.
    checked = AcceptReadAudioMixerConstant(checked, m_Allocator, "Music Mixer");
    ASSERT_NE(nullptr, checked) << m_Log.Text();
    EXPECT_EQ(bytes, Write(*checked));
    DestroyAudioMixerConstant(checked, m_Allocator);
    DestroyAudioMixerConstant(read, m_Allocator);
    // None of the accepted reads may log anything, not even a warning.
    EXPECT_EQ(0u, m_Log.Count()) << m_Log.Text();
}

// A constant without exposed parameters, plug-ins or side-chain targets: empty arrays are single
// zero counts and null pointers.
TEST_F(AudioMixerConstantTest, EmptyArraysAreZeroCountsAndNullPointers)
{
    // Only the counts are set to 0; the arrays themselves stay in the writer's constant. The null
    // pointers checked below therefore come from the reading.
    const std::vector<uint8_t> bytes = Made(
        [](AudioMixerConstant& c)
        {
            c.numEffects = 0;
            c.numExposedParameters = 0;
            c.pluginEffectNameBufferSize = 0;
        });
    AudioMixerConstant* read = Read(bytes);
    ASSERT_NE(nullptr, read) << m_Log.Text();
    EXPECT_TRUE(read->effects.IsNull());
    EXPECT_TRUE(read->exposedParameterNames.IsNull());
    EXPECT_TRUE(read->pluginEffectNameBuffer.IsNull());
    // Null arrays have to be writable too, and give the same zero counts.
    EXPECT_EQ(bytes, Write(*read));
    DestroyAudioMixerConstant(read, m_Allocator);
}

TEST_F(AudioMixerConstantTest, AConstantThatCannotRunIsRefusedWholeWithOneError)
{
    // Each row breaks one rule and names the text expected in the error. Many rows use the first
    // index out of range, which catches a check that is off by one: with 3 groups, 7 effects and
    // 10 values these are 3, 7 and 10, and 6 for a law.
    const struct
    {
        const char* fault;
        std::function<void(AudioMixerConstant&)> damage;
    } cases[] = {
        {"its groups do not form a tree under group 0",
         [](AudioMixerConstant& c) { c.groups[2].parentConstantIndex = 7; }},
        {"its groups do not form a tree under group 0",
         [](AudioMixerConstant& c)
         {
             // Groups 1 and 2 become each other's parent. Both indices are in range, so only a
             // check that follows the parents up to group 0 can notice the loop.
             c.groups[1].parentConstantIndex = 2;
             c.groups[2].parentConstantIndex = 1;
         }},
        {"its groups do not form a tree under group 0",
         [](AudioMixerConstant& c) { c.groups[0].parentConstantIndex = 1; }},
        {"a group's value index is outside the values", [](AudioMixerConstant& c) { c.groups[1].volumeIndex = 10; }},
        {"an effect's index is outside its array",
         [](AudioMixerConstant& c) { c.effects[5].sendTargetEffectIndex = 7; }},
        {"an effect's index is outside its array", [](AudioMixerConstant& c) { c.effects[2].groupConstantIndex = 3; }},
        {"an effect parameter's value index is outside the values",
         [](AudioMixerConstant& c) { c.effects[2].parameterIndices[0] = 99; }},
        {"a plug-in effect's code names no plug-in", [](AudioMixerConstant& c) { c.effects[6].type = 1001; }},
        {"it has fewer side-chain buffers than targets", [](AudioMixerConstant& c) { c.numSideChainBuffers = 0; }},
        {"its snapshots differ in their value counts", [](AudioMixerConstant& c) { c.snapshots[1].numValues = 9; }},
        {"a transition law is not one of 0 to 5", [](AudioMixerConstant& c) { c.snapshots[1].transitionTypes[0] = 6; }},
        {"a transition's value index is outside the values",
         [](AudioMixerConstant& c) { c.snapshots[1].transitionIndices[1] = 10; }},
        {"it has no snapshot", [](AudioMixerConstant& c) { c.numSnapshots = 0; }},
        {"a name buffer does not hold its names", [](AudioMixerConstant& c) { c.groupNameBufferSize -= 1; }},
        {"a name buffer does not hold its names", [](AudioMixerConstant& c) { c.groupNameBufferSize = 13; }},
        {"an exposed parameter's value index is outside the values",
         [](AudioMixerConstant& c) { c.exposedParameterIndices[0] = 10; }},
    };
    // In the two name-buffer rows, one byte less cuts off the last terminator, while 13 bytes end
    // cleanly after two names and so lack the third.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fault);
        // Emptied for each row, so that the single line counted below belongs to this one.
        m_Log.Clear();
        EXPECT_EQ(nullptr, Read(Made(c.damage)));
        ASSERT_EQ(1u, m_Log.Count());
        const std::string expected =
            std::string("The audio mixer \"Music Mixer\" cannot be loaded: its constant is damaged (") + c.fault + ").";
        // Only the start of the line is compared, as long as the expected text; whatever the log
        // adds after it is ignored.
        EXPECT_EQ(expected, m_Log.Lines()[0].text.substr(0, expected.size()));
        EXPECT_EQ(kLogTypeError, m_Log.Lines()[0].type);
    }
    // The two arrays of a pair stored with other lengths: the GUIDs' count after the three groups.
    std::vector<uint8_t> bytes = Made();
    // Lowers the stored count of GUIDs from 3 to 2 through its lowest byte, while the count of
    // groups stays 3. What follows is then read 16 bytes too early, so the test looks for the
    // message in the log and does not count the lines.
    bytes[4 + 3 * 16] = 2;
    m_Log.Clear();
    EXPECT_EQ(nullptr, Read(bytes));
    EXPECT_NE(std::string::npos, m_Log.Text().find("the two arrays of a pair differ in length")) << m_Log.Text();
}

// Counts far past the bytes left are refused by the reader before anything is allocated for them
// (under a ceiling of 64 MiB); a block the allocator refuses makes the read a failure, and every
// block had is freed with the refused constant.
TEST_F(AudioMixerConstantTest, LyingCountsAndRefusedBlocksLeaveNothingAllocated)
{
    const std::vector<uint8_t> good = Made();
    // The offsets 0, 52 and 104 are the counts of the groups, of their GUIDs and of the array
    // after them; groups and GUIDs take 16 bytes each.
    const size_t counts[] = {0, 4 + 3 * 16, 4 + 3 * 16 + 4 + 3 * 16};
    for (size_t at : counts)
    {
        std::vector<uint8_t> bytes = good;
        // Still positive as a signed 32-bit number, so a test for negative counts would not stop
        // it. At 16 bytes an element it asks for about 32 GiB, far above the ceiling.
        const uint32_t lie = 0x7FFFFFF0u;
        std::memcpy(&bytes[at], &lie, 4);
        const int status =
            RunUnderAddressSpaceCeiling(size_t(64) << 20,
                                        [&]
                                        {
                                            // An allocator of its own keeps this count apart from
                                            // the fixture's. The result is passed out as a number:
                                            // 0 only when the constant was refused and no block is
                                            // left.
                                            CountingMixerAllocator allocator;
                                            AudioMixerConstant* constant = CreateAudioMixerConstant(allocator);
                                            StreamedBinaryRead<false> reader;
                                            reader.SetUserData(&allocator);
                                            TransferTest::ReadWith(reader, *constant, bytes);
                                            constant = AcceptReadAudioMixerConstant(constant, allocator, "Lying");
                                            return constant == nullptr && allocator.live == 0 ? 0 : 1;
                                        });
        EXPECT_EQ(0, status) << "count at " << at;
    }
    // Refusals at an early, a middle and a later block, so the cleanup is tried with different
    // numbers of arrays already filled. Even with 1 the constant's own record has to be had, since
    // Read uses it at once.
    for (int refuseAfter : {1, 5, 12})
    {
        SCOPED_TRACE(refuseAfter);
        m_Log.Clear();
        // The count of blocks handed out carries over from earlier reads and has to start again
        // for the limit to mean the same in each round.
        m_Allocator.given = 0;
        m_Allocator.refuseAfter = refuseAfter;
        EXPECT_EQ(nullptr, Read(good));
        EXPECT_NE(std::string::npos, m_Log.Text().find("a block could not be had")) << m_Log.Text();
        // Checked in every round and not only in TearDown, so that a leak is reported with the
        // limit that caused it.
        EXPECT_EQ(0, m_Allocator.live);
    }
    m_Allocator.refuseAfter = -1;
}
} // namespace
} // namespace mixer
} // namespace audio
