#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Runtime/Physics2D/Solver/b2BroadPhase.h"

namespace
{
struct PairRecorder
{
    void AddPair(void* a, void* b) { pairs.push_back({static_cast<int*>(a), static_cast<int*>(b)}); }
    std::vector<std::pair<int*, int*>> pairs;
};

b2AABB Box(float x, float y, float half)
{
    b2AABB box;
    box.lowerBound.Set(x - half, y - half);
    box.upperBound.Set(x + half, y + half);
    return box;
}
} // namespace

TEST(BroadPhase2D, NewOverlappingProxiesPairOnceSmallerFirstAndNotAgainUntilOneMovesOut)
{
    b2BroadPhase broadPhase;
    int tags[3] = {0, 1, 2};
    const int a = broadPhase.CreateProxy(Box(0.0f, 0.0f, 1.0f), &tags[0]);
    const int b = broadPhase.CreateProxy(Box(1.5f, 0.0f, 1.0f), &tags[1]);
    const int c = broadPhase.CreateProxy(Box(10.0f, 0.0f, 1.0f), &tags[2]);
    EXPECT_EQ(broadPhase.GetProxyCount(), 3);
    // Fat boxes are 0.1 larger on every side.
    EXPECT_FLOAT_EQ(broadPhase.GetFatAABB(c).lowerBound.x, 8.9f);
    EXPECT_FLOAT_EQ(broadPhase.GetFatAABB(c).upperBound.y, 1.1f);

    PairRecorder first;
    broadPhase.UpdatePairs(&first);
    ASSERT_EQ(first.pairs.size(), 1u);
    EXPECT_EQ(first.pairs[0].first, &tags[0]);
    EXPECT_EQ(first.pairs[0].second, &tags[1]);

    // Inside its fat box a move changes nothing and pairs nothing.
    broadPhase.MoveProxy(a, Box(0.05f, 0.0f, 1.0f), b2Vec2(0.05f, 0.0f));
    PairRecorder still;
    broadPhase.UpdatePairs(&still);
    EXPECT_TRUE(still.pairs.empty());
    EXPECT_FLOAT_EQ(broadPhase.GetFatAABB(a).upperBound.x, 1.1f);

    // Out of it, the new fat box looks twice the displacement ahead, in the direction of motion only.
    broadPhase.MoveProxy(c, Box(9.0f, 0.0f, 1.0f), b2Vec2(-1.0f, 0.5f));
    EXPECT_FLOAT_EQ(broadPhase.GetFatAABB(c).lowerBound.x, 8.0f - 0.1f - 2.0f);
    EXPECT_FLOAT_EQ(broadPhase.GetFatAABB(c).upperBound.x, 10.1f);
    EXPECT_FLOAT_EQ(broadPhase.GetFatAABB(c).upperBound.y, 1.1f + 1.0f);
    EXPECT_FLOAT_EQ(broadPhase.GetFatAABB(c).lowerBound.y, -1.1f);

    // A proxy moved and then destroyed before the update pairs with nothing.
    broadPhase.MoveProxy(b, Box(2.0f, 0.0f, 1.0f), b2Vec2(0.5f, 0.0f));
    broadPhase.DestroyProxy(b);
    PairRecorder none;
    broadPhase.UpdatePairs(&none);
    EXPECT_TRUE(none.pairs.empty());
    // Its slot is reused.
    EXPECT_EQ(broadPhase.CreateProxy(Box(0.0f, 0.0f, 0.5f), &tags[1]), b);
}
