// The avatar's stored form: the test humanoid's constant read back through the streamed,
// byte-swapping and safe readers and written again byte for byte; stored indices that name no node
// are read as -1; lying counts allocate nothing under a ceiling and drop the constant once.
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
#include "Tests/Support/AvatarTestWriter.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RuntimeStartup.h"

namespace AvatarStoredFormTests
{
namespace va = velkran::animation;
namespace vh = velkran::human;

uint32_t FloatWord(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

size_t FindWordsAt(const std::vector<uint8_t>& bytes, const std::vector<uint32_t>& words)
{
    const size_t length = words.size() * 4;
    for (size_t at = 0; at + length <= bytes.size(); at += 4)
        if (std::memcmp(bytes.data() + at, words.data(), length) == 0)
            return at;
    return std::string::npos;
}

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
        for (Avatar* avatar : m_Avatars)
            DestroySingleObject(avatar);
        RuntimeStartupTest::TearDown();
    }
    Avatar* NewAvatar()
    {
        auto* avatar = static_cast<Avatar*>(Object::Produce(TypeOf<Avatar>(), 0, kMemBaseObject, kCreateObjectDefault));
        avatar->SetName("Walker");
        m_Avatars.push_back(avatar);
        return avatar;
    }
    Avatar* FilledAvatar()
    {
        Avatar* avatar = NewAvatar();
        va::AvatarConstant constant = MakeTestHumanoidConstant(TestHumanoidProportions());
        constant.m_Human.m_FeetSpacing = 0.05f;
        constant.m_Human.m_Handles.resize(2);
        constant.m_Human.m_Handles[1].m_ID = 7;
        constant.m_Human.m_LeftHand.m_HandBoneIndex[3] = 12;
        avatar->SetAsset(constant);
        avatar->SetTOS({{AnimatorNameID("Armature/Hips"), "Armature/Hips"}});
        return avatar;
    }
    template<bool kSwap>
    Avatar* ReadStreamed(const std::vector<uint8_t>& bytes)
    {
        Avatar* avatar = NewAvatar();
        MemoryBlockSource source(bytes);
        StreamedBinaryRead<kSwap> reader;
        reader.GetCachedReader().InitRead(source.Cacher(), 0, bytes.size());
        avatar->VirtualRedirectTransfer(reader);
        return avatar;
    }
    Avatar* ReadSafe(const std::vector<uint8_t>& bytes, const TypeTree& tree)
    {
        Avatar* avatar = NewAvatar();
        BlockedBytes blocks(bytes);
        SafeBinaryRead reader;
        reader.Init(tree.Root(), 0, int64_t(blocks.Length()), kNoTransferInstructionFlags)
            .InitRead(blocks.Cacher(), 0, blocks.Length());
        avatar->VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
        return avatar;
    }
    std::vector<Avatar*> m_Avatars;
};

void ExpectFilledAvatar(const Avatar& avatar)
{
    ASSERT_TRUE(avatar.IsValid());
    const va::AvatarConstant& read = *avatar.GetAsset();
    const va::AvatarConstant built = MakeTestHumanoidConstant(TestHumanoidProportions());
    ASSERT_TRUE(read.IsHuman());
    EXPECT_EQ(built.m_AvatarSkeleton.m_ID, read.m_AvatarSkeleton.m_ID);
    EXPECT_EQ(built.m_HumanSkeletonIndexArray, read.m_HumanSkeletonIndexArray);
    EXPECT_EQ(built.m_HumanSkeletonReverseIndexArray, read.m_HumanSkeletonReverseIndexArray);
    EXPECT_EQ(built.m_SkeletonNameIDArray, read.m_SkeletonNameIDArray);
    ASSERT_EQ(17u, read.m_AvatarSkeleton.Count());
    EXPECT_EQ(15, read.m_AvatarSkeleton.m_Node[16].m_ParentId);
    EXPECT_EQ(1.0f, read.m_AvatarSkeletonPose.m_X[2].t.y);
    const vh::Human& human = read.m_Human;
    EXPECT_EQ(16u, human.m_Skeleton.Count());
    EXPECT_EQ(15u, human.m_Skeleton.m_AxesArray.size());
    EXPECT_EQ(kTestHumanoidLimit, human.m_Skeleton.m_AxesArray[4].m_Limit.m_Max.y);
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
    const std::vector<uint8_t> bytes = WriteStreamed<false>(*source);
    const TypeTree tree = StoredLayoutOf(*source);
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

// Indices that name no node (an avatar node past the skeleton, a parent after its child, a bone
// past the human skeleton) are read as -1, so the evaluation never indexes outside.
TEST_F(AvatarStoredFormTest, StoredIndicesThatNameNoNodeReadAsNone)
{
    Avatar* source = NewAvatar();
    va::AvatarConstant constant = MakeTestHumanoidConstant(TestHumanoidProportions());
    constant.m_HumanSkeletonIndexArray[3] = 40;
    constant.m_HumanSkeletonIndexArray.pop_back();
    constant.m_AvatarSkeleton.m_Node[4].m_ParentId = 9;
    constant.m_Human.m_HumanBoneIndex[vh::kHead] = 16;
    constant.m_RootMotionBoneIndex = 17;
    // Stored as it is: SetAsset would check it.
    source->SetAsset(constant);
    *const_cast<va::AvatarConstant*>(source->GetAsset()) = constant;
    Avatar* read = ReadStreamed<false>(WriteStreamed<false>(*source));
    ASSERT_TRUE(read->IsValid());
    const va::AvatarConstant& checked = *read->GetAsset();
    ASSERT_EQ(16u, checked.m_HumanSkeletonIndexArray.size());
    EXPECT_EQ(-1, checked.m_HumanSkeletonIndexArray[3]);
    EXPECT_EQ(-1, checked.m_HumanSkeletonIndexArray[15]);
    EXPECT_EQ(-1, checked.m_AvatarSkeleton.m_Node[4].m_ParentId);
    EXPECT_EQ(-1, checked.m_Human.m_HumanBoneIndex[vh::kHead]);
    EXPECT_EQ(-1, checked.m_RootMotionBoneIndex);
    EXPECT_EQ(16u, checked.m_Human.m_SkeletonPose.m_X.size());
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
        std::vector<uint32_t> found; // the stored words, the lie replacing the first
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
        ASSERT_NE(std::string::npos, at);
        std::vector<uint8_t> bytes = valid;
        std::memcpy(bytes.data() + at, &lie.lie, 4);
        const int status = RunUnderAddressSpaceCeiling(
            64u << 20,
            [&]()
            {
                for (int reader = 0; reader < 2; ++reader)
                {
                    LogCapture log;
                    Avatar* read = reader == 0 ? ReadStreamed<false>(bytes) : ReadSafe(bytes, tree);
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
