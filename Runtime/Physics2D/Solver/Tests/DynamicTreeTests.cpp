// The broad phase's tree: its node array, leaves coming and going under random boxes with every
// query agreeing with a brute-force search, its balance and its metrics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include "Runtime/Physics2D/Solver/b2DynamicTree.h"

namespace
{
// Holds the tree to answers worked out without it: queries to a scan over the leaves, ray casts to
// boxes at known places on a line, heights and parents to a recursive walk. The tree calls back
// into LeafCollector or RayAnswers, and the value they return decides whether and how far it goes
// on. Leaves are stored enlarged by 0.1 on each side, so expected results are taken from the
// stored box and not from the one handed in.
b2AABB TreeBox(float x, float y, float halfX, float halfY)
{
    b2AABB box;
    box.lowerBound.Set(x - halfX, y - halfY);
    box.upperBound.Set(x + halfX, y + halfY);
    return box;
}

// Collects ids in a set, so the order of visits doesn't matter. The id goes in before the limit is
// tested: with a limit of 1 the first leaf is kept and the false returned ends the query. A
// negative limit means none.
struct LeafCollector
{
    bool QueryCallback(int32_t proxyId)
    {
        found.insert(proxyId);
        return limit < 0 || int32_t(found.size()) < limit;
    }
    std::set<int32_t> found;
    int32_t limit = -1;
};

// Answers each leaf's ray by a fixed fraction per leaf (the leaf's user data), recording the order.
struct RayAnswers
{
    // A negative answer ignores the leaf, 0 ends the cast, and a positive fraction shortens the
    // ray for the leaves still to come. The user data must point at a live float, and tree must be
    // set before the cast.
    float RayCastCallback(const b2RayCastInput& input, int32_t proxyId)
    {
        visited.push_back(proxyId);
        maxFractions.push_back(input.maxFraction);
        return *static_cast<const float*>(tree->GetUserData(proxyId));
    }
    const b2DynamicTree* tree = nullptr;
    std::vector<int32_t> visited;
    std::vector<float> maxFractions;
};

// Heights from the children, parents pointing back, leaves with data: the tree is whole.
int32_t CheckSubtree(const b2DynamicTree& tree, int32_t index, int32_t& leaves)
{
    const b2TreeNode& node = tree.GetNode(index);
    if (node.IsLeaf())
    {
        ++leaves;
        // These expectations are non-fatal because the fatal kind can't be used in a function that
        // returns a value.
        EXPECT_EQ(0, node.height);
        return 0;
    }
    EXPECT_EQ(index, tree.GetNode(node.child1).parent);
    EXPECT_EQ(index, tree.GetNode(node.child2).parent);
    const int32_t h1 = CheckSubtree(tree, node.child1, leaves);
    const int32_t h2 = CheckSubtree(tree, node.child2, leaves);
    EXPECT_EQ(1 + std::max(h1, h2), node.height);
    EXPECT_TRUE(node.aabb.Contains(tree.GetNode(node.child1).aabb));
    EXPECT_TRUE(node.aabb.Contains(tree.GetNode(node.child2).aabb));
    return node.height;
}
} // namespace

TEST(DynamicTree2D, ALeafAloneIsTheRootAndTheSeventeenthNodeDoublesTheArrayKeepingEveryIndex)
{
    b2DynamicTree tree;
    EXPECT_EQ(0, tree.GetHeight());
    EXPECT_EQ(0.0f, tree.GetAreaRatio());
    int tag = 0;
    const int32_t first = tree.CreateProxy(TreeBox(0.0f, 0.0f, 1.0f, 1.0f), &tag);
    EXPECT_EQ(first, tree.GetRoot());
    EXPECT_EQ(1, tree.GetNodeCount());
    tree.DestroyProxy(first);
    EXPECT_EQ(b2_nullNode, tree.GetRoot());
    EXPECT_EQ(0, tree.GetNodeCount());

    // Eight leaves and seven inner nodes fill 15 of the 16; the ninth leaf needs two more.
    std::vector<int32_t> ids;
    std::vector<b2AABB> boxes;
    for (int i = 0; i < 9; ++i)
    {
        boxes.push_back(TreeBox(float(i) * 3.0f, 0.0f, 1.0f, 1.0f));
        ids.push_back(tree.CreateProxy(boxes.back(), &ids));
    }
    EXPECT_EQ(32, tree.GetNodeCapacity());
    // n leaves need n - 1 inner nodes: 9 + 8 = 17.
    EXPECT_EQ(17, tree.GetNodeCount());
    for (int i = 0; i < 9; ++i)
    {
        EXPECT_FLOAT_EQ(boxes[size_t(i)].lowerBound.x - 0.1f, tree.GetFatAABB(ids[size_t(i)]).lowerBound.x) << i;
        EXPECT_EQ(&ids, tree.GetUserData(ids[size_t(i)]));
    }
    int32_t leaves = 0;
    CheckSubtree(tree, tree.GetRoot(), leaves);
    EXPECT_EQ(9, leaves);
    EXPECT_EQ(tree.ComputeHeight(), tree.GetHeight());
    EXPECT_LE(tree.GetMaxBalance(), 1);
}

TEST(DynamicTree2D, RandomLeavesMovedAndRemovedAnswerQueriesAsABruteForceSearchDoes)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(-50.0f, 50.0f), size(0.1f, 2.0f), step(-3.0f, 3.0f);
    b2DynamicTree tree;
    struct Leaf
    {
        // Not to be used once live is false, as the node has then gone back to the tree.
        int32_t id;
        bool live;
    };
    std::vector<Leaf> leaves;
    for (int i = 0; i < 1000; ++i)
        leaves.push_back(
            {tree.CreateProxy(TreeBox(position(random), position(random), size(random), size(random)), nullptr), true});

    // Draws from the shared generator, so each call changes the numbers that follow it. A failed
    // ASSERT leaves the lambda but not the test.
    const auto check = [&](const char* stage, int32_t maxHeight)
    {
        for (int q = 0; q < 50; ++q)
        {
            const b2AABB query = TreeBox(position(random), position(random), 4.0f * size(random), 4.0f * size(random));
            LeafCollector collector;
            tree.Query(&collector, query);
            std::set<int32_t> expected;
            // Scans the stored boxes, since the tree tests those and may report a leaf whose given
            // box misses the query.
            for (const Leaf& leaf : leaves)
                if (leaf.live && b2TestOverlap(tree.GetFatAABB(leaf.id), query))
                    expected.insert(leaf.id);
            ASSERT_EQ(expected, collector.found) << stage << " query " << q;
        }
        int32_t count = 0;
        CheckSubtree(tree, tree.GetRoot(), count);
        EXPECT_EQ(count, int32_t(std::count_if(leaves.begin(), leaves.end(), [](const Leaf& l) { return l.live; })));
        EXPECT_EQ(tree.ComputeHeight(), tree.GetHeight()) << stage;
        // Rotations keep the tree shallow: a list of 1000 would be 999 high.
        EXPECT_LE(tree.GetHeight(), maxHeight) << stage;
        EXPECT_GT(tree.GetAreaRatio(), 1.0f);
    };
    // 1000 leaves need a height of at least 10, as 2^9 is 512 and 2^10 is 1024; 24 allows for an
    // uneven tree.
    check("created", 24);

    int reinserted = 0;
    for (int round = 0; round < 5; ++round)
    {
        for (Leaf& leaf : leaves)
        {
            if (!leaf.live)
                continue;
            const b2AABB fat = tree.GetFatAABB(leaf.id);
            const b2Vec2 d(step(random), step(random));
            b2AABB moved = fat;
            // Takes off the 0.1 margin and shifts by d, so the leaf can stay where it is only if d
            // is within about 0.1 on both axes. A stretch left by an earlier move isn't removed,
            // so boxes grow over the rounds.
            moved.lowerBound = fat.lowerBound + b2Vec2(0.1f, 0.1f) + d;
            moved.upperBound = fat.upperBound - b2Vec2(0.1f, 0.1f) + d;
            if (tree.MoveProxy(leaf.id, moved, d))
            {
                ++reinserted;
                EXPECT_TRUE(tree.GetFatAABB(leaf.id).Contains(moved));
            }
        }
        // Round r removes leaves r, r + 7, r + 14 and so on, 143 in each round, so 285 of the 1000
        // remain after five.
        for (size_t i = size_t(round); i < leaves.size(); i += 7)
            if (leaves[i].live)
            {
                tree.DestroyProxy(leaves[i].id);
                leaves[i].live = false;
            }
        check("moved", 24);
    }
    EXPECT_GT(reinserted, 1000);

    // Leaves must keep their ids through the rebuild, as the check looks them up by the same ones.
    // 285 leaves can't stand higher than 284, so 999 sets no real limit.
    tree.RebuildBottomUp();
    check("rebuilt", 999); // the rebuilt tree is paired by size, not balanced

    // A callback's false stops the query at once.
    LeafCollector one;
    one.limit = 1;
    // The box overlaps every remaining leaf, so without the stop it would collect all 285.
    tree.Query(&one, TreeBox(0.0f, 0.0f, 100.0f, 100.0f));
    EXPECT_EQ(1u, one.found.size());
}

TEST(DynamicTree2D, ARayVisitsTheLeavesItsLineCrossesAndIsClippedStoppedOrLeftByTheAnswers)
{
    b2DynamicTree tree;
    // Five boxes on the x axis at 2, 4, 6, 8, 10 and one far off the ray's line.
    float answers[6] = {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
    std::vector<int32_t> ids;
    for (int i = 0; i < 5; ++i)
        ids.push_back(tree.CreateProxy(TreeBox(2.0f + 2.0f * float(i), 0.0f, 0.5f, 0.5f), &answers[i]));
    const int32_t off = tree.CreateProxy(TreeBox(6.0f, 5.0f, 0.5f, 0.5f), &answers[5]);

    // The ray is 12 long, so a fraction of 0.3 ends at x = 3.6. That is inside the stored box at
    // 4, which starts at 3.4, and short of the one at 6, which starts at 5.4.
    b2RayCastInput input;
    input.p1.Set(0.0f, 0.0f);
    input.p2.Set(12.0f, 0.0f);
    input.maxFraction = 1.0f;

    // Every answer -1: each box on the line is visited with the full ray, the far one never.
    RayAnswers ignored;
    ignored.tree = &tree;
    tree.RayCast(&ignored, input);
    EXPECT_EQ(5u, ignored.visited.size());
    EXPECT_EQ(0, std::count(ignored.visited.begin(), ignored.visited.end(), off));
    for (float f : ignored.maxFractions)
        EXPECT_EQ(1.0f, f);

    // Clipping at the box at 4 (fraction 0.3): boxes beyond 3.6 are no longer reached.
    answers[1] = 0.3f;
    RayAnswers clipped;
    clipped.tree = &tree;
    tree.RayCast(&clipped, input);
    // The order of visits depends on the tree's shape, so the box at 2 may come before or after
    // the clip; the test looks just at what follows it.
    const auto at = std::find(clipped.visited.begin(), clipped.visited.end(), ids[1]);
    ASSERT_NE(clipped.visited.end(), at);
    for (auto later = at + 1; later != clipped.visited.end(); ++later)
    {
        EXPECT_TRUE(*later == ids[0]) << "after the clip only the box at 2 lies within reach";
        EXPECT_FLOAT_EQ(0.3f, clipped.maxFractions[size_t(later - clipped.visited.begin())]);
    }

    // 0 ends the cast at the first leaf.
    std::fill(answers, answers + 6, 0.0f);
    RayAnswers stopped;
    stopped.tree = &tree;
    tree.RayCast(&stopped, input);
    EXPECT_EQ(1u, stopped.visited.size());
}

TEST(DynamicTree2D, AMoveWithinTheFatBoxKeepsTheLeafAndOneOutsideStretchesAheadOnly)
{
    b2DynamicTree tree;
    const int32_t id = tree.CreateProxy(TreeBox(0.0f, 0.0f, 1.0f, 1.0f), nullptr);
    EXPECT_FALSE(tree.MoveProxy(id, TreeBox(0.1f, 0.0f, 1.0f, 1.0f), b2Vec2(0.1f, 0.0f))); // touching counts
    EXPECT_FLOAT_EQ(1.1f, tree.GetFatAABB(id).upperBound.x);
    EXPECT_TRUE(tree.MoveProxy(id, TreeBox(0.0f, 2.0f, 1.0f, 1.0f), b2Vec2(0.0f, 2.0f)));
    // The box's top at 3, plus the margin of 0.1, plus twice the displacement of 2. The bottom
    // trails the motion and gets the margin alone.
    EXPECT_FLOAT_EQ(3.0f + 0.1f + 4.0f, tree.GetFatAABB(id).upperBound.y);
    EXPECT_FLOAT_EQ(1.0f - 0.1f, tree.GetFatAABB(id).lowerBound.y);
    EXPECT_FLOAT_EQ(-1.1f, tree.GetFatAABB(id).lowerBound.x);

    tree.ShiftOrigin(b2Vec2(10.0f, 0.0f));
    EXPECT_FLOAT_EQ(-11.1f, tree.GetFatAABB(id).lowerBound.x);
}

TEST(DynamicTree2D, TheTraversalStackSpillsPastItsFixedEntriesAndKeepsTheirOrder)
{
    b2GrowableStack<int32_t, 4> stack;
    for (int32_t i = 0; i < 1000; ++i)
        stack.Push(i);
    EXPECT_EQ(1000, stack.GetCount());
    // The first four entries come off last, which shows whether they survived the move to larger
    // storage.
    for (int32_t i = 999; i >= 0; --i)
        ASSERT_EQ(i, stack.Pop());
    EXPECT_EQ(0, stack.GetCount());
}

TEST(DynamicTree2D, TheValidatorsFindABrokenParentAStaleHeightAndAStaleBox)
{
    if (!B2_DEV_CHECKS)
        GTEST_SKIP() << "the validators check only in the dev and sanitizer builds";
    b2DynamicTree tree;
    for (int i = 0; i < 40; ++i)
        tree.CreateProxy(TreeBox(float(i % 7) * 3.0f, float(i / 7) * 3.0f, 1.0f, 1.0f), nullptr);
    const int32_t root = tree.GetRoot();
    ASSERT_TRUE(tree.ValidateStructure(root));
    ASSERT_TRUE(tree.ValidateMetrics(root));
    tree.Validate();
    // Break one thing at a time through the node array (a test's view of memory gone bad).
    b2TreeNode& inner = const_cast<b2TreeNode&>(tree.GetNode(tree.GetNode(root).child1));
    // Refers into the node array, so no leaf may be created while it is held: growth can move the
    // array.
    b2TreeNode& leaf = const_cast<b2TreeNode&>(tree.GetNode(inner.child2));
    ASSERT_FALSE(inner.IsLeaf());

    const int32_t parent = leaf.parent;
    leaf.parent = root;
    EXPECT_FALSE(tree.ValidateStructure(root));
    EXPECT_FALSE(tree.ValidateMetrics(root));
    leaf.parent = parent;

    // ValidateStructure doesn't look at heights, so it still passes.
    ++inner.height;
    EXPECT_TRUE(tree.ValidateStructure(root));
    EXPECT_FALSE(tree.ValidateMetrics(root));
    --inner.height;

    // The widened box still contains both children, yet it fails: it must be exactly their union.
    inner.aabb.upperBound.x += 0.5f;
    EXPECT_FALSE(tree.ValidateMetrics(root));
    inner.aabb.upperBound.x -= 0.5f;

    const int32_t child = leaf.child1;
    leaf.child1 = root; // a leaf with one child
    EXPECT_FALSE(tree.ValidateStructure(root));
    leaf.child1 = child;

    // Confirms that each change was undone, so no failure above was carried over from an earlier
    // break.
    EXPECT_TRUE(tree.ValidateMetrics(root));
    tree.Validate();
}
