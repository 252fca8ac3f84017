// The view identifier allocator's batches: numbering, the first batch that never hands out 0, the
// owners a server records and a client infers, and how many batches a reserve needs.
#include <gtest/gtest.h>

#include <utility>

#include "Runtime/LegacyNetwork/NetworkViewID.h"

namespace
{
// Sets only the number and leaves the prefix and kind at their defaults.
NetworkViewID Allocated(uint32_t number)
{
    NetworkViewID id;
    id.m_ID = number;
    return id;
}
} // namespace

TEST(NetworkViewIDAllocator, BatchesNumberTheirIdentifiersAndOwnersFollowTheSideThatAsks)
{
    NetworkViewIDAllocator server;
    server.Clear(50, 100, 0, -1);
    // AllocateBatch records the owner and returns the batch's number; feeding that number makes
    // its identifiers available. Batch 1 is recorded for owner 7 but fed here too, so the server
    // can go on to 50.
    server.FeedAvailableBatchOnServer(server.AllocateBatch(0));
    server.FeedAvailableBatchOnServer(server.AllocateBatch(7));
    EXPECT_EQ(1u, server.AllocateViewID().m_ID);
    // The first call took 1, and these 48 take 2 to 49.
    for (int i = 0; i < 48; ++i)
        server.AllocateViewID();
    EXPECT_EQ(50u, server.AllocateViewID().m_ID); // batch 0 held 1…49
    EXPECT_EQ(0, server.FindOwner(Allocated(49)));
    EXPECT_EQ(7, server.FindOwner(Allocated(75)));
    // With 50 to a batch, 5000 falls in batch 100, which was never allocated, so no owner is
    // known.
    EXPECT_EQ(-1, server.FindOwner(Allocated(5000)));
    NetworkViewID scene;
    scene.m_Type = NetworkViewID::kSceneID;
    scene.m_ID = 160;
    // The kind decides before the number: 160 would fall in batch 3, which this server has not
    // allocated, yet a scene identifier belongs to 0.
    EXPECT_EQ(0, server.FindOwner(scene));

    NetworkViewIDAllocator client;
    client.Clear(50, 100, 0, 4);
    client.FeedAvailableBatchOnClient(3);
    client.FeedAvailableBatchOnClient(4);
    // Batch 3 starts at 3 * 50 = 150. The client owns 160 because it was fed that batch; 10 lies
    // in batch 0, which it was not fed, so it is taken as the server's.
    EXPECT_EQ(150u, client.AllocateViewID().m_ID);
    EXPECT_EQ(4, client.FindOwner(Allocated(160)));
    EXPECT_EQ(0, client.FindOwner(Allocated(10)));
    EXPECT_EQ(0, client.FindOwner(scene));

    // Run dry: the unassigned identifier.
    NetworkViewIDAllocator empty;
    empty.Clear(50, 100, 0, -1);
    EXPECT_EQ(NetworkViewID::GetUnassignedViewID(), empty.AllocateViewID());
}

TEST(NetworkViewIDAllocator, TheReserveAsksForWholeBatchesCountingThoseAlreadyAskedFor)
{
    struct Case
    {
        int32_t minimum;
        int available; // identifiers left in fed batches
        int32_t pending;
        int32_t needed;
    };
    // A shortfall is rounded up to whole batches of 50. With 100 wanted and 49 left, 51 are
    // missing, so 2 are needed; two pending batches already cover 100, so none are.
    const Case cases[] = {
        {100, 49, 0, 2}, {100, 0, 2, 0}, {100, 0, 1, 1}, {100, 100, 0, 0},
        {100, 99, 0, 1}, {101, 0, 0, 3}, {1, 0, 0, 1},   {0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        NetworkViewIDAllocator allocator;
        allocator.Clear(50, c.minimum, 0, 1);
        // Numbering starts at batch 1 because batch 0 holds only 49 identifiers, which would upset
        // the count.
        for (int fed = 0; fed < c.available; fed += 50)
            allocator.FeedAvailableBatchOnClient(uint32_t(fed / 50 + 1));
        // Use up what goes beyond the wanted count.
        for (int extra = (c.available + 49) / 50 * 50 - c.available; extra > 0; --extra)
            allocator.AllocateViewID();
        allocator.AddPendingBatchRequests(c.pending);
        EXPECT_EQ(c.needed, allocator.ShouldRequestMoreBatches())
            << c.minimum << " " << c.available << " " << c.pending;
    }
}

TEST(NetworkViewID, SettersNameTheKindAndOrderingGoesByNumberThenPrefixThenKind)
{
    // Starting with prefix 9 and the other kind shows that SetSceneID resets both as well as the
    // number.
    NetworkViewID scene{9, 9, NetworkViewID::kAllocatedID};
    scene.SetSceneID(7);
    EXPECT_EQ((NetworkViewID{0, 7, NetworkViewID::kSceneID}), scene);
    EXPECT_EQ("SceneID: 7 Level Prefix: 0", scene.ToString());
    scene.ReplaceLevelPrefix(3);
    EXPECT_EQ("SceneID: 7 Level Prefix: 3", scene.ToString());
    NetworkViewID allocated{5, 1, NetworkViewID::kSceneID};
    allocated.SetAllocatedID(7);
    EXPECT_EQ((NetworkViewID{0, 7, NetworkViewID::kAllocatedID}), allocated);
    // The text of an allocated identifier leaves out the prefix.
    EXPECT_EQ("AllocatedID: 7", allocated.ToString());

    // Each pair is in strict order: the first sorts before the second and not the other way.
    const std::pair<NetworkViewID, NetworkViewID> ordered[] = {
        {{0, 7, NetworkViewID::kAllocatedID}, {0, 7, NetworkViewID::kSceneID}},           // kind only
        {{0, 7, NetworkViewID::kSceneID}, {1, 7, NetworkViewID::kSceneID}},               // prefix
        {{9, 6, NetworkViewID::kSceneID}, {0, 7, NetworkViewID::kAllocatedID}},           // number first
        {{0, 7, NetworkViewID::kSceneID}, {0, 0x80000000u, NetworkViewID::kAllocatedID}}, // unsigned
    };
    // The third pair gives the lower side the larger prefix and the later kind, so it fails if
    // either is compared before the number. In the fourth, 0x80000000 would be negative if
    // compared as signed.
    for (const auto& [low, high] : ordered)
    {
        EXPECT_TRUE(low < high) << low.ToString() << " / " << high.ToString();
        EXPECT_FALSE(high < low) << low.ToString() << " / " << high.ToString();
        // Sorted containers need a strict order, in which no value sorts before itself.
        EXPECT_FALSE(low < low);
    }
}
