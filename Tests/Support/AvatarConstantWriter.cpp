/*
 * Builds avatar constants in memory, stores them as streamed bytes, describes their layout and
 * reads the bytes back through one of three readers. The two chain constants share a builder and
 * differ only in their root-motion arguments, while the humanoid one extends the test humanoid. A
 * round trip writes a constant, then reads into another one, and the byte order chosen for writing
 * must match the form chosen for reading.
 */
#include "Tests/Support/AvatarConstantWriter.h"

#include "Runtime/Persistence/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Persistence/Transfer/SafeBinaryRead.h"
#include "Runtime/Persistence/Transfer/StreamedBinaryRead.h"
#include "Runtime/Persistence/Transfer/Tests/SafeReadTestSupport.h"
#include "Tests/Support/AnimatorControllerWriter.h"
#include "Tests/Support/AvatarTestWriter.h"

namespace va = velkran::animation;
namespace vs = velkran::skeleton;
namespace vh = velkran::human;

namespace
{
const char* const kChainNames[] = {"Avatar", "Body", "Tail", "Tip"};

// Links the nodes into a single line, so four nodes get the parents -1, 0, 1 and 2. The count may
// not exceed the four entries of kChainNames.
vs::Skeleton ChainSkeleton(uint32_t count)
{
    vs::Skeleton skeleton = vs::CreateSkeleton(TestConstantAllocator(), count, 0);
    for (uint32_t i = 0; i < count; ++i)
    {
        skeleton.m_Node[i].m_ParentId = int32_t(i) - 1;
        skeleton.m_ID[i] = AnimatorNameID(kChainNames[i]);
    }
    return skeleton;
}

vs::SkeletonPose ChainPose(uint32_t count)
{
    vs::SkeletonPose pose;
    pose.m_X.Resize(TestConstantAllocator(), count);
    // Node 0 keeps what Resize gives it; nodes 1, 2 and 3 get y values of 0.5, 1.0 and 1.5.
    for (uint32_t i = 1; i < count; ++i)
        pose.m_X[i].t = math::float3(0.0f, 0.5f * float(i), 0.25f);
    return pose;
}

va::AvatarConstant ChainConstant(bool rootMotion)
{
    const vs::Skeleton skeleton = ChainSkeleton(4);
    const vs::SkeletonPose pose = ChainPose(4);
    const vs::Skeleton rootSkeleton = ChainSkeleton(2);
    math::trsX bodyX;
    // Equals the pose's entry for node 1, the root-motion bone, so the two must change together.
    bodyX.t = math::float3(0.0f, 0.5f, 0.25f);
    va::AvatarConstant constant =
        *va::CreateAvatarConstant(TestConstantAllocator(), &skeleton, &pose, &pose, nullptr,
                                  rootMotion ? &rootSkeleton : nullptr, rootMotion ? 1 : -1, bodyX);
    for (const char* name : kChainNames)
        constant.m_SkeletonNameIDArray.PushBack(TestConstantAllocator(), AnimatorNameID(name));
    return constant;
}
} // namespace

va::AvatarConstant MakeGenericAvatarConstant()
{
    return ChainConstant(false);
}

va::AvatarConstant MakeRootMotionAvatarConstant()
{
    return ChainConstant(true);
}

va::AvatarConstant MakeHandedHumanoidAvatarConstant()
{
    va::AvatarConstant constant = MakeTestHumanoidConstant(TestHumanoidProportions());
    vh::Human& human = constant.m_Human;
    // The human skeleton starts at the armature, one node below the avatar's root, so the left
    // hand goes from 13 to 12 and the right from 16 to 15.
    const int leftHand = TestHumanoidNodeOfBone(vh::kLeftHand) - 1;
    const int rightHand = TestHumanoidNodeOfBone(vh::kRightHand) - 1;
    // The humanoid has no finger nodes, so these three slots all point at the hand's own node.
    for (int i = 0; i < 3; ++i)
    {
        human.m_LeftHand.m_HandBoneIndex[i] = leftHand;
        human.m_RightHand.m_HandBoneIndex[i] = rightHand;
    }
    human.m_HasLeftHand = human.m_HasRightHand = true;
    human.m_Handles.Resize(TestConstantAllocator(), 2);
    human.m_Handles[0].m_ParentHumanIndex = uint32_t(leftHand);
    human.m_Handles[0].m_ID = 3;
    human.m_Handles[1].m_ParentHumanIndex = uint32_t(rightHand);
    human.m_Handles[1].m_ID = 4;
    human.m_ColliderArray.Resize(TestConstantAllocator(), 2);
    human.m_ColliderArray[0].m_Type = 2;
    human.m_ColliderArray[0].m_MaxLimitY = 0.5f;
    human.m_ColliderArray[1].m_X.t = math::float3(0.0f, 0.1f, 0.0f);
    human.m_ColliderIndex[vh::kHips] = 0;
    human.m_ColliderIndex[vh::kHead] = 1;
    return constant;
}

std::vector<uint8_t> WriteAvatarConstant(va::AvatarConstant& constant, bool swap)
{
    return swap ? WriteStreamed<true>(constant) : WriteStreamed<false>(constant);
}

TypeTree AvatarConstantLayout(int version)
{
    TypeTree tree(kMemTypeTree);
    va::AvatarConstant layout;
    GenerateTypeTreeTransfer generate(tree, kNoTransferInstructionFlags, &layout, int(sizeof(layout)));
    generate.BeginTransfer("Base", "AvatarConstant", nullptr, kNoTransferFlags);
    layout.Transfer(generate);
    generate.EndTransfer();
    // Node 0 exists only once the transfer has generated the tree, so the version is replaced
    // last.
    tree.GetNode(0).m_Version = int16_t(version);
    return tree;
}

bool ReadAvatarConstant(int form, const std::vector<uint8_t>& bytes, const TypeTree& layout,
                        va::AvatarConstant& constant, velkran::memory::Allocator& allocator)
{
    BlockedBytes blocks(bytes);
    // Serves both streamed forms. The failure state is taken before End closes the cached reader.
    const auto streamed = [&](auto& reader)
    {
        reader.SetUserData(&allocator);
        reader.GetCachedReader().InitRead(blocks.Cacher(), 0, blocks.Length());
        constant.Transfer(reader);
        const bool failed = TransferReadFailed(reader);
        reader.GetCachedReader().End();
        return !failed;
    };
    if (form == 0)
    {
        StreamedBinaryRead<false> reader;
        return streamed(reader);
    }
    if (form == 1)
    {
        StreamedBinaryRead<true> reader;
        return streamed(reader);
    }
    // Any form other than 0 or 1 is read here, the one path that uses layout.
    SafeBinaryRead reader;
    reader.SetUserData(&allocator);
    reader.Init(layout.Root(), 0, int64_t(blocks.Length()), kNoTransferInstructionFlags)
        .InitRead(blocks.Cacher(), 0, blocks.Length());
    // Opens the layout's root node around the fields, as AvatarConstantLayout does when it
    // generates them.
    reader.BeginTransfer(kTransferNameIdentifierBase, "AvatarConstant", nullptr, true);
    constant.Transfer(reader);
    reader.EndTransfer();
    const bool failed = TransferReadFailed(reader);
    reader.GetCachedReader().End();
    return !failed;
}
