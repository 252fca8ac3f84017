// The avatar's stored form: constants read back through the streamed, byte-swapping and safe
// readers and written again byte for byte; old versions brought forward; a constant that fails
// validation, or whose counts lie (nothing allocated under a ceiling), dropped with one message.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/MemoryBlockSource.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Runtime/Persistence/Transfer/TypeTree.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Tests/Support/AddressSpaceCeiling.h"
#include "Tests/Support/AnimatorControllerWriter.h"
#include "Tests/Support/AvatarConstantWriter.h"
#include "Tests/Support/AvatarTestWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace AvatarStoredFormTests
{
namespace va = velkran::animation;
namespace vh = velkran::human;

// Copies an offset array into a vector, so that the expectations compare length and elements
// together.
template<class T>
std::vector<T> Elements(const velkran::memory::OffsetArray<T>& array)
{
    return {array.begin(), array.end()};
}

// Starts the engine without graphics, makes the avatars and reads stored bytes into new ones. A
// test typically fills an avatar, writes it, perhaps alters the bytes, and reads them with
// ReadStreamed or ReadSafe; m_Avatars keeps all that were made for TearDown.
class AvatarStoredFormTest : public RuntimeStartupTest
{
protected:
    void SetUp() override
    {
        RuntimeStartupTest::SetUp();
        ASSERT_TRUE(InitializeEngineNoGraphics());
    }
    void TearDown() override
    {
        // The avatars are destroyed before the runtime they belong to.
        for (Avatar* avatar : m_Avatars)
            DestroySingleObject(avatar);
        RuntimeStartupTest::TearDown();
    }
    // The name matters to the tests: the message about a dropped constant quotes it, and its six
    // letters fix where the constant's size is stored.
    Avatar* NewAvatar()
    {
        auto* avatar = static_cast<Avatar*>(Object::Produce(TypeOf<Avatar>(), 0, kMemBaseObject, kCreateObjectDefault));
        avatar->SetName("Walker");
        m_Avatars.push_back(avatar);
        return avatar;
    }
    // A humanoid with a few values set by hand, so that a reader which skipped them would be
    // noticed. ExpectFilledAvatar checks the same values, so the two must change together.
    Avatar* FilledAvatar()
    {
        Avatar* avatar = NewAvatar();
        va::AvatarConstant constant = MakeTestHumanoidConstant(TestHumanoidProportions());
        constant.m_Human.m_FeetSpacing = 0.05f;
        // The array must have its two entries before the second one is written.
        constant.m_Human.m_Handles.Resize(TestConstantAllocator(), 2);
        constant.m_Human.m_Handles[1].m_ID = 7;
        constant.m_Human.m_LeftHand.m_HandBoneIndex[3] = 12;
        avatar->SetAsset(constant);
        avatar->SetTOS({{AnimatorNameID("Armature/Hips"), "Armature/Hips"}});
        return avatar;
    }
    // Swapping is part of the reader's type, hence the template parameter; with true the bytes
    // must have been written by WriteStreamed<true>.
    template<bool kSwap>
    Avatar* ReadStreamed(const std::vector<uint8_t>& bytes)
    {
        Avatar* avatar = NewAvatar();
        // Declared before the reader, so it is destroyed after it.
        MemoryBlockSource source(bytes);
        StreamedBinaryRead<kSwap> reader;
        reader.GetCachedReader().InitRead(source.Cacher(), 0, bytes.size());
        avatar->VirtualRedirectTransfer(reader);
        return avatar;
    }
    // Reads by the layout in the tree rather than by the fixed order of the code, so the tree must
    // describe exactly these bytes.
    Avatar* ReadSafe(const std::vector<uint8_t>& bytes, const TypeTree& tree)
    {
        Avatar* avatar = NewAvatar();
        BlockedBytes blocks(bytes);
        SafeBinaryRead reader;
        // Init takes the layout and the range of the data and returns the cached reader, which is
        // then pointed at the same range of the blocks.
        reader.Init(tree.Root(), 0, int64_t(blocks.Length()), kNoTransferInstructionFlags)
            .InitRead(blocks.Cacher(), 0, blocks.Length());
        avatar->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
        return avatar;
    }
    std::vector<Avatar*> m_Avatars;
};

// Compares a read avatar with a freshly built constant for the arrays FilledAvatar leaves alone,
// and with literal values for what it sets. An ASSERT that fails here leaves only this function,
// not the calling test.
void ExpectFilledAvatar(const Avatar& avatar)
{
    ASSERT_TRUE(avatar.IsValid());
    const va::AvatarConstant& read = *avatar.GetAsset();
    const va::AvatarConstant built = MakeTestHumanoidConstant(TestHumanoidProportions());
    ASSERT_TRUE(read.IsHuman());
    EXPECT_EQ(Elements(built.m_AvatarSkeleton.m_ID), Elements(read.m_AvatarSkeleton.m_ID));
    EXPECT_EQ(Elements(built.m_HumanSkeletonIndexArray), Elements(read.m_HumanSkeletonIndexArray));
    EXPECT_EQ(Elements(built.m_HumanSkeletonReverseIndexArray), Elements(read.m_HumanSkeletonReverseIndexArray));
    EXPECT_EQ(Elements(built.m_SkeletonNameIDArray), Elements(read.m_SkeletonNameIDArray));
    // The avatar has 17 nodes, numbered 0 to 16, one more than the human skeleton; the last one
    // hangs under node 15.
    ASSERT_EQ(17u, read.m_AvatarSkeleton.Count());
    EXPECT_EQ(15, read.m_AvatarSkeleton.m_Node[16].m_ParentId);
    EXPECT_EQ(1.0f, read.m_AvatarSkeletonPose.m_X[2].t.y);
    const vh::Human& human = read.m_Human;
    EXPECT_EQ(16u, human.m_Skeleton.Count());
    EXPECT_EQ(15u, human.m_Skeleton.m_AxesArray.size());
    EXPECT_EQ(kTestHumanoidLimit, human.m_Skeleton.m_AxesArray[4].m_Limit.m_Max.y);
    // The hips sit at human node 1, below the root, while the jaw has no node and keeps -1.
    EXPECT_EQ(1, human.m_HumanBoneIndex[vh::kHips]);
    EXPECT_EQ(-1, human.m_HumanBoneIndex[vh::kJaw]);
    EXPECT_EQ(0.05f, human.m_FeetSpacing);
    EXPECT_EQ(1.0f, human.m_Scale);
    ASSERT_EQ(2u, human.m_Handles.size());
    EXPECT_EQ(7u, human.m_Handles[1].m_ID);
    EXPECT_EQ(12, human.m_LeftHand.m_HandBoneIndex[3]);
    EXPECT_EQ(-1, human.m_RightHand.m_HandBoneIndex[3]);
    EXPECT_EQ(-1, read.m_RootMotionBoneIndex);
    ASSERT_EQ(1u, avatar.GetTOS().size());
    EXPECT_EQ("Armature/Hips", avatar.GetTOS().begin()->second);
}

TEST_F(AvatarStoredFormTest, TheHumanoidReadsBackThroughEveryReaderAndRewritesByteForByte)
{
    Avatar* source = FilledAvatar();
    // These bytes are the measure for all three readers: each avatar read is written again
    // unswapped and must give them exactly, even when it was read from swapped data.
    const std::vector<uint8_t> bytes = WriteStreamed<false>(*source);
    const TypeTree tree = StoredLayoutOf(*source);
    // Capturing starts after the source is filled and written, so what it holds at the end comes
    // from reading and rewriting.
    LogCapture log;
    {
        SCOPED_TRACE("streamed");
        Avatar* read = ReadStreamed<false>(bytes);
        ExpectFilledAvatar(*read);
        EXPECT_EQ(bytes, WriteStreamed<false>(*read));
    }
    {
        SCOPED_TRACE("byte-swapped");
        Avatar* read = ReadStreamed<true>(WriteStreamed<true>(*source));
        ExpectFilledAvatar(*read);
        EXPECT_EQ(bytes, WriteStreamed<false>(*read));
    }
    {
        SCOPED_TRACE("safe");
        Avatar* read = ReadSafe(bytes, tree);
        ExpectFilledAvatar(*read);
        EXPECT_EQ(bytes, WriteStreamed<false>(*read));
    }
    EXPECT_TRUE(log.Lines().empty());
}

// Each fault, left in, would have the evaluation index past an array: the avatar refuses the
// constant with one message in every reader.
TEST_F(AvatarStoredFormTest, AConstantThatFailsValidationIsDroppedWithOneMessage)
{
    using Fault = void (*)(va::AvatarConstant&);
    const struct
    {
        const char* what;
        // Chooses the constant to break: the root-motion one for faults in its root-motion arrays,
        // the humanoid for the rest.
        bool rootMotion;
        // Each fault changes one thing in an otherwise valid constant. The lambdas capture
        // nothing, so they convert to plain function pointers.
        Fault fault;
    } rows[] = {
        {"node and identifier counts", false, [](va::AvatarConstant& c) { c.m_AvatarSkeleton.m_ID.m_Count -= 1; }},
        {"human node and identifier counts", false,
         [](va::AvatarConstant& c) { c.m_Human.m_Skeleton.m_ID.PushBack(TestConstantAllocator(), 5); }},
        {"parent after its child", false, [](va::AvatarConstant& c) { c.m_AvatarSkeleton.m_Node[4].m_ParentId = 9; }},
        {"parent below -1", false, [](va::AvatarConstant& c) { c.m_AvatarSkeleton.m_Node[4].m_ParentId = -2; }},
        {"axes past the axes", false, [](va::AvatarConstant& c) { c.m_Human.m_Skeleton.m_Node[3].m_AxesId = 15; }},
        {"avatar pose count", false, [](va::AvatarConstant& c) { c.m_DefaultPose.m_X.m_Count -= 1; }},
        {"name identifier count", false,
         [](va::AvatarConstant& c) { c.m_SkeletonNameIDArray.PushBack(TestConstantAllocator(), 7); }},
        {"human pose count", false, [](va::AvatarConstant& c) { c.m_Human.m_SkeletonPose.m_X.m_Count -= 1; }},
        {"reverse index count", false,
         [](va::AvatarConstant& c) { c.m_HumanSkeletonReverseIndexArray.PushBack(TestConstantAllocator(), -1); }},
        {"human index entry", false, [](va::AvatarConstant& c) { c.m_HumanSkeletonIndexArray[3] = 17; }},
        {"reverse index entry", false, [](va::AvatarConstant& c) { c.m_HumanSkeletonReverseIndexArray[2] = 16; }},
        {"body bone", false, [](va::AvatarConstant& c) { c.m_Human.m_HumanBoneIndex[vh::kHead] = 16; }},
        {"hips at the root", false, [](va::AvatarConstant& c) { c.m_Human.m_HumanBoneIndex[vh::kHips] = 0; }},
        // A required bone left unmapped: retargeting indexes the required bones without a test.
        {"required bone unmapped", false,
         [](va::AvatarConstant& c) { c.m_Human.m_HumanBoneIndex[vh::kLeftLowerArm] = -1; }},
        {"hand bone", false, [](va::AvatarConstant& c) { c.m_Human.m_LeftHand.m_HandBoneIndex[3] = -2; }},
        {"collider", false, [](va::AvatarConstant& c) { c.m_Human.m_ColliderIndex[vh::kHips] = 2; }},
        {"root-motion bone", false, [](va::AvatarConstant& c) { c.m_RootMotionBoneIndex = 17; }},
        {"root-motion index entry", true, [](va::AvatarConstant& c) { c.m_RootMotionSkeletonIndexArray[1] = 4; }},
        {"root-motion index count", true,
         [](va::AvatarConstant& c) { c.m_RootMotionSkeletonIndexArray.PushBack(TestConstantAllocator(), 0); }},
        {"root-motion pose count", true,
         [](va::AvatarConstant& c) { c.m_RootMotionSkeletonPose.m_X.Resize(TestConstantAllocator(), 1); }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        va::AvatarConstant constant =
            row.rootMotion ? MakeRootMotionAvatarConstant() : MakeHandedHumanoidAvatarConstant();
        // The constant must be valid before the fault goes in, otherwise a refusal would say
        // nothing about the row.
        ASSERT_EQ(nullptr, va::ValidateAvatarConstant(constant));
        row.fault(constant);
        EXPECT_NE(nullptr, va::ValidateAvatarConstant(constant));
        Avatar* source = NewAvatar();
        // The avatar needs a constant of its own first; the broken one is then assigned over it,
        // past SetAsset, so that the bytes written below still carry the fault.
        source->SetAsset(constant);
        // Stored as it is: SetAsset makes a constant whole.
        *const_cast<va::AvatarConstant*>(source->GetAsset()) = constant;
        const std::vector<uint8_t> bytes = WriteStreamed<false>(*source);
        // Reader 0 is the streamed one and 1 the safe one. Both get the same bytes.
        for (int reader = 0; reader < 2; ++reader)
        {
            // A new capture for each reader, so the single message is counted per read and not
            // over both.
            LogCapture log;
            Avatar* read = reader == 0 ? ReadStreamed<false>(bytes) : ReadSafe(bytes, StoredLayoutOf(*source));
            EXPECT_FALSE(read->IsValid()) << reader;
            // Has to stop the test on failure, because the next line takes the first entry.
            ASSERT_EQ(1u, log.Lines().size()) << reader;
            // Finding the text at position 0 means the message begins with it. The reason after
            // the parenthesis differs by fault and is not compared.
            EXPECT_EQ(0u, log.Lines()[0].text.find("The avatar 'Walker' has a constant that cannot be read ("));
        }
    }
}

// A human-to-avatar node map of the wrong length is built again from the node identifiers, in
// every reader, without a message.
TEST_F(AvatarStoredFormTest, AHumanNodeMapOfTheWrongLengthIsBuiltAgainFromTheIdentifiers)
{
    const va::AvatarConstant whole = MakeHandedHumanoidAvatarConstant();
    // On an empty map size() - 1 below would wrap round to a huge count.
    ASSERT_FALSE(whole.m_HumanSkeletonIndexArray.empty());
    // Two wrong lengths: one entry short, and none at all.
    for (size_t kept : {whole.m_HumanSkeletonIndexArray.size() - 1, size_t(0)})
    {
        SCOPED_TRACE(kept);
        va::AvatarConstant constant = whole;
        constant.m_HumanSkeletonIndexArray.Resize(TestConstantAllocator(), kept);
        // As with the faults above, SetAsset provides the block and the assignment after it puts
        // the shortened map back, so the stored data really has the wrong length.
        Avatar* source = NewAvatar();
        source->SetAsset(constant);
        *const_cast<va::AvatarConstant*>(source->GetAsset()) = constant;
        const std::vector<uint8_t> bytes = WriteStreamed<false>(*source);
        // One capture spans both readers, since neither may say anything.
        LogCapture log;
        for (int reader = 0; reader < 2; ++reader)
        {
            Avatar* read = reader == 0 ? ReadStreamed<false>(bytes) : ReadSafe(bytes, StoredLayoutOf(*source));
            ASSERT_TRUE(read->IsValid()) << reader;
            // The rebuilt map must equal the one cut short, entry by entry, not just have its
            // length.
            EXPECT_EQ(Elements(whole.m_HumanSkeletonIndexArray), Elements(read->GetAsset()->m_HumanSkeletonIndexArray))
                << reader;
        }
        EXPECT_TRUE(log.Lines().empty());
    }
}

// A set constant's size, stored after the name ("Walker": count, six letters, two of alignment), is
// that of the one block the avatar keeps it in.
TEST_F(AvatarStoredFormTest, ASetConstantsSizeIsItsBlocksSize)
{
    for (const va::AvatarConstant& constant : {MakeHandedHumanoidAvatarConstant(), MakeRootMotionAvatarConstant()})
    {
        Avatar* avatar = NewAvatar();
        avatar->SetAsset(constant);
        ASSERT_TRUE(avatar->IsValid());
        const std::vector<uint8_t> bytes = WriteStreamed<false>(*avatar);
        ASSERT_GT(bytes.size(), 20u);
        uint32_t size = 0;
        // The name takes 4 + 6 + 2 = 12 bytes, so the size is the 32-bit word at offset 12. It is
        // copied out because the bytes are only a plain buffer.
        std::memcpy(&size, bytes.data() + 12, sizeof size);
        EXPECT_EQ(va::AvatarConstantBlockSize(*avatar->GetAsset()), size);
        // The block holds the arrays behind the struct as well, so the size must exceed that of
        // the struct alone.
        EXPECT_GT(size, sizeof(va::AvatarConstant));
    }
}

// Stored names whose key repeats: the first name stays, in every reader.
TEST_F(AvatarStoredFormTest, ARepeatedPathKeyKeepsTheFirstName)
{
    Avatar* source = FilledAvatar();
    // Both names have four letters, so an entry is 4 bytes of key, 4 of length and 4 of text with
    // no padding, 12 in all.
    source->SetTOS({{1, "Hips"}, {2, "Spin"}});
    std::vector<uint8_t> bytes = WriteStreamed<false>(*source);
    // The last entry ends the data: key, length, four letters.
    ASSERT_GE(bytes.size(), 12u);
    const uint32_t first = 1;
    // Turns the last entry's key from 2 into 1. The repeat has to be made in the bytes, as the map
    // handed to SetTOS cannot be relied on to carry one key twice.
    std::memcpy(bytes.data() + bytes.size() - 12, &first, sizeof first);
    for (int reader = 0; reader < 2; ++reader)
    {
        Avatar* read = reader == 0 ? ReadStreamed<false>(bytes) : ReadSafe(bytes, StoredLayoutOf(*source));
        ASSERT_TRUE(read->IsValid()) << reader;
        // One entry remains; the check after it shows that \"Spin\" did not replace \"Hips\".
        ASSERT_EQ(1u, read->GetTOS().size()) << reader;
        EXPECT_EQ("Hips", read->GetTOS().at(1)) << reader;
    }
}

// The three fixtures through every reader: valid, and written again byte for byte; a constant
// written without a human reads back with an empty one, not humanoid.
TEST(AvatarConstantForm, TheFixturesReadBackValidThroughEveryReaderAndRewriteByteForByte)
{
    const struct
    {
        const char* what;
        va::AvatarConstant (*make)();
    } fixtures[] = {{"generic", MakeGenericAvatarConstant},
                    {"handed humanoid", MakeHandedHumanoidAvatarConstant},
                    {"root motion", MakeRootMotionAvatarConstant}};
    // Version 3 is read as it is stored, without the steps that bring older data forward.
    const TypeTree layout = AvatarConstantLayout(3);
    for (const auto& fixture : fixtures)
    {
        va::AvatarConstant built = fixture.make();
        ASSERT_EQ(nullptr, va::ValidateAvatarConstant(built));
        const std::vector<uint8_t> bytes = WriteAvatarConstant(built, false);
        for (int form = 0; form < 3; ++form)
        {
            SCOPED_TRACE(std::string(fixture.what) + " form " + std::to_string(form));
            va::AvatarConstant read;
            // Form 1 is the swapped one and gets its own bytes; the other two share the unswapped
            // ones, and form 2 is the safe reader, which goes by the layout.
            ASSERT_TRUE(ReadAvatarConstant(form, form == 1 ? WriteAvatarConstant(built, true) : bytes, layout, read));
            EXPECT_EQ(nullptr, va::ValidateAvatarConstant(read));
            EXPECT_EQ(built.IsHuman(), read.IsHuman());
            EXPECT_EQ(Elements(built.m_RootMotionSkeletonIndexArray), Elements(read.m_RootMotionSkeletonIndexArray));
            EXPECT_EQ(built.m_Human.m_ColliderIndex[vh::kHead], read.m_Human.m_ColliderIndex[vh::kHead]);
            // Always written unswapped, so the result can be compared with the same bytes
            // whichever form was read.
            EXPECT_EQ(bytes, WriteAvatarConstant(read, false));
        }
    }
}

// Stored data of versions 1 and 2 is brought forward when what each step needs is there.
TEST(AvatarConstantForm, OldDataIsBroughtForward)
{
    const va::AvatarConstant humanoid = MakeHandedHumanoidAvatarConstant();
    const va::AvatarConstant rootMotion = MakeRootMotionAvatarConstant();
    // The root-motion avatar has four nodes. Its root-motion skeleton is made as a copy of the
    // avatar's, so every node maps to itself.
    const std::vector<int32_t> identity{0, 1, 2, 3};
    const struct
    {
        const char* what;
        int version;
        // One row binds this to a temporary, which the brace initialization keeps alive as long as
        // the array.
        const va::AvatarConstant& source;
        bool dropRootSkeleton; // as version-1 data stored none
        bool garbleReverse;    // a stored reverse map the step must replace (or keep, at 3)
        // The root-motion index array expected after reading; empty means no root-motion skeleton
        // is to be made.
        std::vector<int32_t> rootIndices;
        // Whether reading must replace the garbled reverse map with the humanoid's own.
        bool reverseRebuilt;
    } rows[] = {
        {"version 1 with a root-motion bone", 1, rootMotion, true, false, identity, false},
        {"version 1 without", 1, MakeGenericAvatarConstant(), true, false, {}, false},
        {"version 2 humanoid", 2, humanoid, false, true, {}, true},
        {"version 1 humanoid", 1, humanoid, false, true, {}, true},
        {"version 3 keeps what it stored", 3, humanoid, false, true, {}, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        va::AvatarConstant stored = row.source;
        if (row.dropRootSkeleton)
        {
            // With the skeleton and its index array gone, a root-motion skeleton found after
            // reading can only have been built by the version step.
            stored.m_RootMotionSkeleton = {};
            stored.m_RootMotionSkeletonIndexArray.clear();
        }
        // Three entries of 1 in place of the real map: easy to recognize if kept, and refused by
        // the validation.
        if (row.garbleReverse)
            stored.m_HumanSkeletonReverseIndexArray.Assign(TestConstantAllocator(), 3, 1);
        va::AvatarConstant read;
        // The bytes are written in the current form; it is the version in the layout that makes
        // the safe reader (form 2) treat them as old.
        ASSERT_TRUE(ReadAvatarConstant(2, WriteAvatarConstant(stored, false), AvatarConstantLayout(row.version), read));
        EXPECT_EQ(row.rootIndices, Elements(read.m_RootMotionSkeletonIndexArray));
        if (!row.rootIndices.empty())
        {
            // Equal identifiers show that the avatar's skeleton was copied; the pose must come
            // along with one entry for each of the four nodes.
            EXPECT_EQ(Elements(read.m_AvatarSkeleton.m_ID), Elements(read.m_RootMotionSkeleton.m_ID));
            ASSERT_EQ(4u, read.m_RootMotionSkeletonPose.m_X.size());
            EXPECT_EQ(1.5f, read.m_RootMotionSkeletonPose.m_X[3].t.y);
        }
        else
        {
            EXPECT_EQ(row.source.m_RootMotionSkeleton.Count(), read.m_RootMotionSkeleton.Count());
        }
        if (row.reverseRebuilt)
        {
            EXPECT_EQ(Elements(humanoid.m_HumanSkeletonReverseIndexArray),
                      Elements(read.m_HumanSkeletonReverseIndexArray));
        }
        else if (row.garbleReverse)
        {
            EXPECT_EQ(std::vector<int32_t>(3, 1), Elements(read.m_HumanSkeletonReverseIndexArray));
        }
        // Only the version 3 row is garbled and not rebuilt, so it alone must fail the validation;
        // the four older rows must pass.
        EXPECT_EQ(row.garbleReverse && !row.reverseRebuilt, va::ValidateAvatarConstant(read) != nullptr);
    }
}

// A version-1 root-motion bone without the avatar skeleton to copy, or a version-2 index map that
// names nodes past the avatar, is not converted: the validation then refuses the constant.
TEST(AvatarConstantForm, OldDataLackingWhatItsStepNeedsIsNotConvertedAndFails)
{
    // The root-motion bone index stays set while the avatar's skeleton and poses go, so the
    // version 1 step is asked for a skeleton it has nothing to copy from.
    va::AvatarConstant noSkeleton = MakeRootMotionAvatarConstant();
    noSkeleton.m_AvatarSkeleton = {};
    noSkeleton.m_AvatarSkeletonPose = {};
    noSkeleton.m_DefaultPose = {};
    noSkeleton.m_RootMotionSkeleton = {};
    noSkeleton.m_RootMotionSkeletonIndexArray.clear();
    va::AvatarConstant read;
    // The read itself succeeds. Missing pieces are not a reading error, and it is the validation
    // afterwards that refuses the constant.
    ASSERT_TRUE(ReadAvatarConstant(2, WriteAvatarConstant(noSkeleton, false), AvatarConstantLayout(1), read));
    EXPECT_EQ(0u, read.m_RootMotionSkeleton.Count());
    EXPECT_NE(nullptr, va::ValidateAvatarConstant(read));

    va::AvatarConstant farIndex = MakeHandedHumanoidAvatarConstant();
    // Building the reverse map takes each entry as a position to write to, and 1000 lies far
    // beyond the avatar's nodes, so the step must not run.
    farIndex.m_HumanSkeletonIndexArray[2] = 1000;
    va::AvatarConstant readFar;
    ASSERT_TRUE(ReadAvatarConstant(2, WriteAvatarConstant(farIndex, false), AvatarConstantLayout(2), readFar));
    EXPECT_NE(nullptr, va::ValidateAvatarConstant(readFar));
}

// Old data names the avatar skeleton and its pose "m_Skeleton" and "m_SkeletonPose".
TEST(AvatarConstantForm, TheOldNamesOfTheAvatarSkeletonAndPoseAreReadAsTheNewOnes)
{
    va::AvatarConstant built = MakeGenericAvatarConstant();
    // The renaming is done in the layout only. The bytes stay as written, and the safe reader has
    // to match the fields by their old names.
    TypeTree layout = AvatarConstantLayout(2);
    for (size_t i = 0; i < layout.GetNodeCount(); ++i)
    {
        const TypeTreeIterator node(&layout, i);
        // Only the constant's direct fields are renamed. The human one level down has an
        // m_Skeleton and m_SkeletonPose of its own, which must not be confused with the avatar's.
        if (layout.GetNode(i).m_Depth != 1)
            continue;
        if (std::string(node.Name()) == "m_AvatarSkeleton")
            layout.AssignNameString(node, "m_Skeleton");
        else if (std::string(node.Name()) == "m_AvatarSkeletonPose")
            layout.AssignNameString(node, "m_SkeletonPose");
    }
    va::AvatarConstant read;
    ASSERT_TRUE(ReadAvatarConstant(2, WriteAvatarConstant(built, false), layout, read));
    EXPECT_EQ(Elements(built.m_AvatarSkeleton.m_ID), Elements(read.m_AvatarSkeleton.m_ID));
    ASSERT_EQ(4u, read.m_AvatarSkeletonPose.m_X.size());
    // Values are checked as well as counts, since a pose whose name was not recognized would be
    // left unfilled.
    EXPECT_EQ(1.0f, read.m_AvatarSkeletonPose.m_X[2].t.y);
    EXPECT_EQ(nullptr, va::ValidateAvatarConstant(read));
}

// Each lie below, left unchecked, would size an array of gigabytes from an avatar of a few
// kilobytes; under a 64 MB ceiling every reader refuses it, and the avatar drops its constant with
// one error.
TEST_F(AvatarStoredFormTest, LyingCountsAllocateNothingUnderTheCeilingAndDropTheConstantOnce)
{
    Avatar* source = FilledAvatar();
    const std::vector<uint8_t> valid = WriteStreamed<false>(*source);
    const TypeTree tree = StoredLayoutOf(*source);
    const struct
    {
        const char* what;
        // The first word is the count to falsify; the words after it are the start of the array
        // and serve to find the right place, as a bare 17 may occur elsewhere.
        std::vector<uint32_t> found; // the stored words, the lie replacing the first
        // At 4 bytes an entry, 0x7FFFFFFF entries would already take about 8 GB.
        uint32_t lie;
    } lies[] = {
        {"avatar nodes", {17, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0xFFFFFFFFu}, 0x7FFFFFFFu},
        {"node identifiers", {17, AnimatorNameID("Avatar")}, 0x80000000u},
        {"avatar pose", {17, 0, 0, 0, 0, 0, 0, FloatWord(1.0f)}, 0x7FFFFFFFu},
        {"human axes", {15, 0, 0, 0, FloatWord(1.0f)}, 0xFFFFFFFFu},
        {"human bone indices", {24, 1, 4, 7}, 0x7FFFFFFFu},
        {"human index array", {16, 1, 2, 3}, 0x7FFFFFFFu},
    };
    for (const auto& lie : lies)
    {
        SCOPED_TRACE(lie.what);
        const size_t at = FindWordsAt(valid, lie.found);
        // If the stored form changes and the words are no longer found, the test stops here
        // instead of writing at a meaningless offset.
        ASSERT_NE(std::string::npos, at);
        // Each row starts from the valid bytes, so only one count is false at a time.
        std::vector<uint8_t> bytes = valid;
        std::memcpy(bytes.data() + at, &lie.lie, 4);
        // The limit is 64 * 2^20 = 67108864 bytes. The callback reports through its return value:
        // 0 for success, 1 or 2 when the streamed or the safe reader kept the constant, 3 or 4
        // when that reader did not log exactly one drop.
        const int status = RunUnderAddressSpaceCeiling(
            64u << 20,
            [&]()
            {
                for (int reader = 0; reader < 2; ++reader)
                {
                    LogCapture log;
                    // The layout comes from the intact source and still fits, because only a count
                    // in the data was changed.
                    Avatar* read = reader == 0 ? ReadStreamed<false>(bytes) : ReadSafe(bytes, tree);
                    // Only messages about the dropped constant are counted, so other lines in the
                    // log do not fail the test.
                    size_t drops = 0;
                    for (const auto& line : log.Lines())
                        drops += line.text.find("The avatar 'Walker' has a constant that cannot be read") == 0;
                    if (read->IsValid())
                        return 1 + reader;
                    if (drops != 1u)
                        return 3 + reader;
                }
                return 0;
            });
        EXPECT_EQ(0, status);
    }
}
} // namespace AvatarStoredFormTests
