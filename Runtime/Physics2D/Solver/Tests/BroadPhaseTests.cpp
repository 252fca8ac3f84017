#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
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

TEST(BroadPhase2D, ManyMovingProxiesPairExactlyAsABruteForceSearchOfTheMovedFatBoxes)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> position(-60.0f, 60.0f), half(0.1f, 1.5f), speed(-0.4f, 0.4f);
    constexpr int kProxies = 1000;
    b2BroadPhase broadPhase;
    struct Body
    {
        int32_t proxy;
        b2Vec2 centre, velocity;
        float half;
        int index;
    };
    std::vector<Body> bodies(kProxies);
    const auto boxOf = [](const Body& body) { return Box(body.centre.x, body.centre.y, body.half); };
    for (int i = 0; i < kProxies; ++i)
    {
        Body& body = bodies[size_t(i)];
        body.centre.Set(position(random), position(random));
        body.velocity.Set(speed(random), speed(random));
        body.half = half(random);
        body.index = i;
        body.proxy = broadPhase.CreateProxy(boxOf(body), &body.index);
    }
    struct IndexPairs
    {
        void AddPair(void* a, void* b) { pairs.emplace_back(*static_cast<int*>(a), *static_cast<int*>(b)); }
        std::vector<std::pair<int, int>> pairs;
    };
    std::vector<bool> moved(kProxies, true);
    for (int step = 0; step < 100; ++step)
    {
        // Proxy ids follow body indices here (made in order, none destroyed), so the reported
        // order of user data is the order of ids.
        std::vector<std::pair<int, int>> expected;
        for (int i = 0; i < kProxies; ++i)
            for (int j = i + 1; j < kProxies; ++j)
                if ((moved[size_t(i)] || moved[size_t(j)]) &&
                    broadPhase.TestOverlap(bodies[size_t(i)].proxy, bodies[size_t(j)].proxy))
                    expected.emplace_back(i, j);
        IndexPairs found;
        broadPhase.UpdatePairs(&found);
        ASSERT_EQ(expected, found.pairs) << "step " << step;
        broadPhase.GetTree().Validate();
        ASSERT_EQ(broadPhase.GetTree().ComputeHeight(), broadPhase.GetTreeHeight()) << "step " << step;
        // Rotations keep it within a small multiple of the ideal depth of 10.
        ASSERT_LE(broadPhase.GetTreeHeight(), 24) << "step " << step;

        for (Body& body : bodies)
        {
            const b2AABB fatBefore = broadPhase.GetFatAABB(body.proxy);
            body.centre += body.velocity;
            broadPhase.MoveProxy(body.proxy, boxOf(body), body.velocity);
            const b2AABB fatAfter = broadPhase.GetFatAABB(body.proxy);
            moved[size_t(body.index)] =
                !(fatBefore.lowerBound == fatAfter.lowerBound) || !(fatBefore.upperBound == fatAfter.upperBound);
            if (moved[size_t(body.index)])
            {
                // Ahead along the motion only: 0.1 behind, 0.1 plus twice the displacement ahead.
                const b2AABB box = boxOf(body);
                const float aheadX = 0.1f + 2.0f * std::fabs(body.velocity.x);
                const float lowX = body.velocity.x < 0.0f ? aheadX : 0.1f;
                const float highX = body.velocity.x < 0.0f ? 0.1f : aheadX;
                ASSERT_NEAR(box.lowerBound.x - lowX, fatAfter.lowerBound.x, 1e-4f);
                ASSERT_NEAR(box.upperBound.x + highX, fatAfter.upperBound.x, 1e-4f);
            }
        }
    }
}

TEST(BroadPhase2D, ProxiesDestroyedOrMadeAgainUnderTheirIdsAmongManyMovesPairAsABruteForceSearch)
{
    // Many moved proxies at once, each pair of two moved ones gathered by one of them only; some
    // moved proxies are destroyed before the update, some of those made again under the same id
    // (their stale entries stay in the buffer).
    std::mt19937 random(11);
    std::uniform_real_distribution<float> position(-8.0f, 8.0f), half(0.2f, 1.0f);
    constexpr int kProxies = 300;
    b2BroadPhase broadPhase;
    std::vector<int> tags(kProxies);
    std::vector<int32_t> proxies(kProxies);
    std::vector<bool> alive(kProxies, true);
    for (int i = 0; i < kProxies; ++i)
    {
        tags[size_t(i)] = i;
        proxies[size_t(i)] =
            broadPhase.CreateProxy(Box(position(random), position(random), half(random)), &tags[size_t(i)]);
    }
    PairRecorder initial;
    broadPhase.UpdatePairs(&initial);
    ASSERT_FALSE(initial.pairs.empty());

    for (int round = 0; round < 5; ++round)
    {
        std::vector<bool> moved(kProxies, false);
        for (int i = 0; i < kProxies; ++i)
        {
            if (!alive[size_t(i)] || i % 3 == round % 3)
                continue;
            const b2Vec2 d(position(random) * 0.25f, position(random) * 0.25f);
            b2AABB box = broadPhase.GetFatAABB(proxies[size_t(i)]);
            box.lowerBound += d;
            box.upperBound += d;
            broadPhase.MoveProxy(proxies[size_t(i)], box, d);
            moved[size_t(i)] = true;
        }
        // Every seventh moved proxy goes; every other one of those comes back under its id.
        std::vector<int> gone;
        for (int i = round; i < kProxies; i += 7)
        {
            if (!moved[size_t(i)])
                continue;
            broadPhase.DestroyProxy(proxies[size_t(i)]);
            alive[size_t(i)] = false;
            moved[size_t(i)] = false;
            gone.push_back(i);
        }
        for (size_t k = 0; k < gone.size(); k += 2)
        {
            const int i = gone[k];
            const int32_t id =
                broadPhase.CreateProxy(Box(position(random), position(random), half(random)), &tags[size_t(i)]);
            ASSERT_GE(id, 0);
            // Free slots are reused latest first: the ids may swap among the re-created.
            alive[size_t(i)] = true;
            moved[size_t(i)] = true;
            proxies[size_t(i)] = id;
        }
        std::vector<std::pair<int32_t, int32_t>> expected;
        for (int i = 0; i < kProxies; ++i)
            for (int j = 0; j < kProxies; ++j)
            {
                const int32_t a = proxies[size_t(i)], b = proxies[size_t(j)];
                if (alive[size_t(i)] && alive[size_t(j)] && a < b && (moved[size_t(i)] || moved[size_t(j)]) &&
                    broadPhase.TestOverlap(a, b))
                    expected.emplace_back(a, b);
            }
        std::sort(expected.begin(), expected.end());
        std::vector<int32_t> idOfTag(kProxies);
        for (int i = 0; i < kProxies; ++i)
            idOfTag[size_t(i)] = proxies[size_t(i)];
        PairRecorder found;
        broadPhase.UpdatePairs(&found);
        std::vector<std::pair<int32_t, int32_t>> reported;
        for (const auto& pair : found.pairs)
            reported.emplace_back(idOfTag[size_t(*pair.first)], idOfTag[size_t(*pair.second)]);
        // Each once, in the order of the ids, the smaller first.
        ASSERT_EQ(expected, reported) << "round " << round;
        broadPhase.GetTree().Validate();
    }
}
