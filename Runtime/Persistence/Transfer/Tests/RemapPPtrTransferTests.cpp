/*
 * Runs the remap pass over a small object and checks what reaches the functor. Holder passes its
 * fields to RemapPPtrTransfer, each Ref hands over its instance ID, and Recorder notes that ID
 * with the flags in force and returns a replacement. The second test drives the meta flag stack
 * directly, without an object.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Persistence/Transfer/RemapPPtrTransfer.h"

namespace
{
// A reference stand-in: what a pointer type's Transfer does in the remap pass.
struct Ref
{
    int32_t instanceID = 0;
    static const char* GetTypeString() { return "PPtr<Object>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferInstanceID(instanceID);
    }
};

struct Holder
{
    Ref owner;
    std::vector<Ref> children;
    // Holds no reference, so it must come out as 7 and add no entry to the recorder.
    int32_t plain = 7;
    static const char* GetTypeString() { return "Holder"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(owner, "m_GameObject", TransferMetaFlags(0x41));
        transfer.Transfer(children, "m_Children", TransferMetaFlags(0x10));
        transfer.Transfer(plain, "m_Plain");
    }
};

struct Recorder : ReferenceFunctor
{
    // Kept in visit order, so the test can index it: owner first, then the children.
    std::vector<std::pair<int, uint32_t>> seen;
    int GenerateInstanceID(int instanceID, TransferMetaFlags metaFlags) override
    {
        seen.emplace_back(instanceID, uint32_t(metaFlags));
        // Ten times the ID tells a written-back value from the source: 2 becomes 20 and -6 becomes
        // -60.
        return instanceID * 10;
    }
};
} // namespace

TEST(RemapPPtrTransfer, VisitsEveryReferenceWithEnclosingMetaFlagsAndWritesBackOnlyWhenAsked)
{
    for (bool writeBack : {false, true})
    {
        Holder holder;
        holder.owner.instanceID = 2;
        holder.children = {Ref{4}, Ref{-6}};
        Recorder recorder;
        RemapPPtrTransfer remap(kTransferCloning, writeBack);
        remap.SetGenerateIDFunctor(&recorder);
        holder.Transfer(remap);
        ASSERT_EQ(3u, recorder.seen.size());
        EXPECT_EQ((std::pair<int, uint32_t>(2, 0x41)), recorder.seen[0]);
        EXPECT_EQ((std::pair<int, uint32_t>(4, 0x10)), recorder.seen[1]);
        EXPECT_EQ((std::pair<int, uint32_t>(-6, 0x10)), recorder.seen[2]);
        EXPECT_EQ(writeBack ? 20 : 2, holder.owner.instanceID);
        EXPECT_EQ(writeBack ? -60 : -6, holder.children[1].instanceID);
        EXPECT_EQ(7, holder.plain);
        // The stack starts and ends as one 0.
        EXPECT_EQ(1u, remap.GetMetaFlagDepth());
        EXPECT_EQ(kNoTransferFlags, remap.GetMetaFlags());
    }
}

TEST(RemapPPtrTransfer, PushOrsWithTheTopAndAddOrsIntoIt)
{
    RemapPPtrTransfer remap(kNoTransferInstructionFlags, true);
    remap.PushMetaFlag(TransferMetaFlags(0x1));
    remap.PushMetaFlag(TransferMetaFlags(0x40));
    EXPECT_EQ(0x41u, uint32_t(remap.GetMetaFlags()));
    // The top goes from 0x41 to 0x141. The entry below keeps 0x1, which is why the pop that
    // follows brings 0x1 back.
    remap.AddMetaFlag(TransferMetaFlags(0x100));
    EXPECT_EQ(0x141u, uint32_t(remap.GetMetaFlags()));
    remap.PopMetaFlag();
    EXPECT_EQ(0x1u, uint32_t(remap.GetMetaFlags()));
    remap.PopMetaFlag();
    EXPECT_EQ(1u, remap.GetMetaFlagDepth());
}
