/*
 * Checks the two-sided links that a UserList has with nodes and with other lists: both ends must
 * agree on who is linked and at which index. Two tests pin exact indices on small hand-built
 * lists. Two more run random operations from a fixed seed and compare the outcome with plain
 * bookkeeping kept beside the lists. The delivery tests unlink users from inside the callback,
 * when a removal can move another entry into the freed slot.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <tuple>
#include <vector>

#include "Runtime/Objects/UserList.h"

namespace
{
// Owners only need distinct addresses here.
struct FakeOwners
{
    char storage[64];
    // The pointer is only an address inside storage, and no Object lives there: it may be compared
    // or turned back into a number by IndexOf, but not dereferenced. The index must stay below 64;
    // the highest used here is 29.
    Object* operator[](int i) { return reinterpret_cast<Object*>(&storage[i]); }
    int IndexOf(Object* o) const { return int(reinterpret_cast<const char*>(o) - storage); }
};
} // namespace

TEST(UserList, AddingALinkedNodeElsewhereFixesTheIndexThatMoves)
{
    FakeOwners owners;
    UserList a(owners[0], kMemTest), b(owners[1], kMemTest);
    UserListNode n0(owners[10]), n1(owners[11]), n2(owners[12]);
    a.AddUser(n0);
    a.AddUser(n1);
    a.AddUser(n2);
    b.AddUser(n0); // leaves a: n2 moves into slot 0
    EXPECT_EQ(&b, n0.GetList());
    EXPECT_EQ(0, n0.GetIndex());
    // The list is now n2, n1. The last entry filled the hole, so the index stored in n2 had to
    // change from 2 to 0.
    EXPECT_EQ(2, a.size());
    EXPECT_EQ(0, n2.GetIndex());
    EXPECT_EQ(1, n1.GetIndex());
    EXPECT_TRUE(a.CheckConsistency());
    EXPECT_TRUE(b.CheckConsistency());

    n1.Clear(); // the last entry: nothing moves
    EXPECT_EQ(1, a.size());
    EXPECT_EQ(0, n2.GetIndex());
    EXPECT_FALSE(n1.IsInList());
    EXPECT_EQ(-1, n1.GetIndex());
    n1.Clear(); // not linked: nothing
    EXPECT_TRUE(a.CheckConsistency());
}

TEST(UserList, ClearUnlinksNodesAndRemovesTheMatchingHalfFromOtherLists)
{
    FakeOwners owners;
    UserList a(owners[0], kMemTest), b(owners[1], kMemTest), c(owners[2], kMemTest);
    UserListNode node(owners[10]);
    // Linked first, so that b has one entry at slot 0 that has nothing to do with a and must
    // survive a.Clear() unmoved.
    b.AddUser(c);
    a.AddUser(node);
    b.AddUser(a);
    a.AddUser(b); // a second link of the same pair
    a.AddUser(a); // and a link to itself
    // a holds the node, two links to b and both halves of its own link: 1 + 2 + 2 = 5. b holds c
    // and two links to a.
    EXPECT_EQ(5, a.size());
    EXPECT_EQ(3, b.size());
    EXPECT_EQ(4, a.GetEntry(3).indexInOther); // the self link's halves point at each other
    EXPECT_EQ(3, a.GetEntry(4).indexInOther);
    ASSERT_TRUE(a.CheckConsistency());
    ASSERT_TRUE(b.CheckConsistency());

    a.Clear();
    EXPECT_EQ(0, a.size());
    EXPECT_FALSE(node.IsInList());
    EXPECT_EQ(-1, node.GetIndex());
    ASSERT_EQ(1, b.size());
    EXPECT_EQ(&c, b.GetEntry(0).other);
    EXPECT_TRUE(b.CheckConsistency());
    EXPECT_TRUE(c.CheckConsistency());
    EXPECT_EQ(0, c.GetEntry(0).indexInOther);
}

TEST(UserList, RandomLinkingKeepsBothSidesConsistent)
{
    FakeOwners owners;
    // Owner numbers 0 to 3 are lists and 16 to 23 are nodes, so one int in the model can name
    // either kind.
    const int kLists = 4, kNodes = 8;
    std::vector<std::unique_ptr<UserList>> lists;
    std::vector<std::unique_ptr<UserListNode>> nodes;
    for (int i = 0; i < kLists; ++i)
        lists.push_back(std::make_unique<UserList>(owners[i], kMemTest));
    for (int i = 0; i < kNodes; ++i)
        nodes.push_back(std::make_unique<UserListNode>(owners[16 + i]));

    // Model: per list, how many links it has to each other side's owner.
    std::map<std::pair<int, int>, int> model;
    // Changes one direction of a link and drops the key when its count reaches 0. A zero left
    // behind would make the model differ from the map rebuilt out of the lists, which has no such
    // entries.
    auto link = [&](int list, int other, int delta)
    {
        if ((model[{list, other}] += delta) == 0)
            model.erase({list, other});
    };
    auto listIndex = [&](const void* side)
    {
        for (int i = 0; i < kLists; ++i)
            if (lists[size_t(i)].get() == side)
                return i;
        return -1;
    };
    std::vector<int> nodeList(kNodes, -1);

    std::mt19937 random(5);
    for (int step = 0; step < 20000; ++step)
    {
        const int a = int(random() % kLists), b = int(random() % kLists), n = int(random() % kNodes);
        UserList& list = *lists[size_t(a)];
        switch (random() % 8)
        {
        case 0:
        case 1:
            // Adding a linked node takes it out of its old list first, even when that is the same
            // list, so the old link leaves the model before the new one is counted.
            if (nodeList[size_t(n)] >= 0)
                link(nodeList[size_t(n)], 16 + n, -1);
            list.AddUser(*nodes[size_t(n)]);
            link(a, 16 + n, 1);
            nodeList[size_t(n)] = a;
            break;
        case 2:
        case 3:
            // When a equals b, both model calls below raise the same key, by 2 in total, which
            // matches the two entries that a self link puts into the list.
            list.AddUser(*lists[size_t(b)]);
            link(a, b, 1);
            link(b, a, 1);
            break;
        case 4:
            if (nodeList[size_t(n)] >= 0)
                link(nodeList[size_t(n)], 16 + n, -1);
            nodes[size_t(n)]->Clear();
            nodeList[size_t(n)] = -1;
            break;
        case 5:
        {
            // The caller of RemoveIndex removes the other half itself.
            if (list.size() == 0)
                break;
            const int i = int(random() % unsigned(list.size()));
            // A copy, because indexInOther is still needed after RemoveIndex has changed the list.
            const UserList::Entry entry = list.GetEntry(i);
            const int other = listIndex(entry.other);
            // Node entries have no half to remove by index. Self links are skipped because the
            // first removal can move the second half: with halves in slots 3 and 4 of a list of
            // five, removing 3 brings the other one into slot 3, and the stored index 4 is stale.
            if (entry.indexInOther == -1 || other == a)
                break;
            list.RemoveIndex(i);
            lists[size_t(other)]->RemoveIndex(entry.indexInOther);
            link(a, other, -1);
            link(other, a, -1);
            break;
        }
        case 6:
            if (random() % 4 != 0)
                break;
            for (int i = 0; i < list.size(); ++i)
            {
                const UserList::Entry& entry = list.GetEntry(i);
                // An indexInOther of -1 marks the other side as a node, which is what makes the
                // cast valid.
                const int other = entry.indexInOther == -1
                                      ? owners.IndexOf(static_cast<UserListNode*>(entry.other)->GetOwner())
                                      : listIndex(entry.other);
                link(a, other, -1);
                if (entry.indexInOther == -1)
                    nodeList[size_t(other - 16)] = -1;
                else if (other != a) // both halves of a self link are in this list
                    link(other, a, -1);
            }
            list.Clear();
            break;
        default:
            list.Reserve(list.size() + 3);
            break;
        }

        std::map<std::pair<int, int>, int> actual;
        for (int l = 0; l < kLists; ++l)
        {
            ASSERT_TRUE(lists[size_t(l)]->CheckConsistency()) << "list " << l << " after step " << step;
            for (int i = 0; i < lists[size_t(l)]->size(); ++i)
            {
                const UserList::Entry& entry = lists[size_t(l)]->GetEntry(i);
                const int other = entry.indexInOther == -1
                                      ? owners.IndexOf(static_cast<UserListNode*>(entry.other)->GetOwner())
                                      : listIndex(entry.other);
                ++actual[{l, other}];
            }
        }
        ASSERT_TRUE(actual == model) << "after step " << step;
        for (int i = 0; i < kNodes; ++i)
            ASSERT_EQ(nodeList[size_t(i)] >= 0 ? lists[size_t(nodeList[size_t(i)])].get() : nullptr,
                      nodes[size_t(i)]->GetList());
    }
}

// Regression: a removal during delivery moved an already reached entry into a lower slot and that
// user was called a second time.
TEST(UserList, DeliveryReachesEveryRemainingUserExactlyOnce)
{
    FakeOwners owners;
    UserList list(owners[0], kMemTest);
    std::vector<std::unique_ptr<UserListNode>> nodes;
    for (int i = 0; i < 5; ++i)
    {
        nodes.push_back(std::make_unique<UserListNode>(owners[10 + i]));
        list.AddUser(*nodes.back());
    }
    std::vector<int> reached;
    list.DeliverToUsers(
        [&](Object* owner)
        {
            const int user = owners.IndexOf(owner) - 10;
            reached.push_back(user);
            if (user == 2)
                nodes[0]->Clear(); // would move user 4 (already reached) into slot 0
        });
    // Delivery runs from the highest slot down. User 0 is absent because user 2 unlinked it before
    // its turn, and user 4 appears once although the removal freed a slot that was still ahead.
    EXPECT_EQ(std::vector<int>({4, 3, 2, 1}), reached);
    EXPECT_EQ(4, list.size());
    EXPECT_TRUE(list.CheckConsistency());

    // Empty list: nothing.
    UserList empty(owners[1], kMemTest);
    int calls = 0;
    empty.DeliverToUsers([&](Object*) { ++calls; });
    EXPECT_EQ(0, calls);
}

TEST(UserList, RandomUnlinkingDuringDeliveryNeverRepeatsAUser)
{
    FakeOwners owners;
    std::mt19937 random(21);
    for (int round = 0; round < 300; ++round)
    {
        UserList list(owners[0], kMemTest);
        std::vector<std::unique_ptr<UserList>> others;
        std::vector<std::unique_ptr<UserListNode>> nodes;
        const int users = 1 + int(random() % 20);
        std::vector<bool> isNode;
        for (int i = 0; i < users; ++i)
        {
            isNode.push_back(random() % 3 != 0);
            if (isNode.back())
            {
                nodes.push_back(std::make_unique<UserListNode>(owners[10 + i]));
                list.AddUser(*nodes.back());
            }
            else
            {
                others.push_back(std::make_unique<UserList>(owners[10 + i], kMemTest));
                list.AddUser(*others.back());
            }
        }
        std::vector<int> timesReached(size_t(users), 0);
        std::vector<bool> unlinked(size_t(users), false);
        // Works for both kinds of user and may hit the same user twice, or the one being delivered
        // to at that moment.
        auto unlink = [&](int user)
        {
            unlinked[size_t(user)] = true;
            for (auto& n : nodes)
                if (owners.IndexOf(n->GetOwner()) - 10 == user)
                    n->Clear();
            for (auto& o : others)
                if (owners.IndexOf(o->GetOwner()) - 10 == user)
                    o->Clear();
        };
        const bool clearMidway = random() % 10 == 0;
        int deliveries = 0;
        list.DeliverToUsers(
            [&](Object* owner)
            {
                const int user = owners.IndexOf(owner) - 10;
                ASSERT_FALSE(unlinked[size_t(user)]) << "reached after it was unlinked";
                ++timesReached[size_t(user)];
                for (int k = int(random() % 3); k > 0; --k)
                    unlink(int(random() % unsigned(users)));
                // The counter advances only in rounds picked for clearing, and the clear needs a
                // second delivery, so a round with a single user never gets there.
                if (clearMidway && ++deliveries == 2)
                    list.Clear();
                ASSERT_TRUE(list.CheckConsistency());
            });
        ASSERT_TRUE(list.CheckConsistency());
        int remaining = 0;
        for (int i = 0; i < users; ++i)
        {
            ASSERT_LE(timesReached[size_t(i)], 1) << "user " << i << " in round " << round;
            if (!unlinked[size_t(i)] && !clearMidway)
            {
                ASSERT_EQ(1, timesReached[size_t(i)]) << "user " << i << " in round " << round;
            }
            remaining += !unlinked[size_t(i)];
        }
        // list.Clear() does not set the unlinked flags, so after a midway clear remaining would
        // count users that are no longer in the list.
        if (!clearMidway)
        {
            ASSERT_EQ(remaining, list.size());
        }
        for (auto& o : others)
            ASSERT_TRUE(o->CheckConsistency());
    }
}
