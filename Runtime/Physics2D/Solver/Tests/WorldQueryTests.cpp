/*
 * Checks a world's box queries and ray casts against answers worked out the slow way. The test
 * fixture fills a world with static shapes from a fixed seed; each test then draws random boxes or
 * rays, goes through the fixtures one by one for the expected result, and compares that with what
 * the world reports to a recording callback. The callbacks' return values steer the search, so the
 * same classes also show that it can be cut short or clipped. The world is never stepped, so
 * shapes and their stored boxes stay as created.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "Runtime/Physics2D/Solver/Tests/World2DScenes.h"
#include "Runtime/Physics2D/Solver/b2WorldCallbacks.h"

namespace
{
// 1,000 static circles and boxes (some turned) scattered over 100 x 100 m.
class RandomShapes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fixed seed gives the same shapes on each run of a build, so the query or ray number in
        // a failure message names the same case again.
        std::mt19937 random(1234);
        std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
        std::uniform_real_distribution<float> size(0.2f, 2.0f);
        std::uniform_real_distribution<float> angle(0.0f, 3.0f);
        for (int i = 0; i < 1000; ++i)
        {
            b2BodyDef def;
            def.position.Set(coordinate(random), coordinate(random));
            // Every third body is turned, which takes in both kinds: i = 3 is a turned box, i = 6
            // a turned circle. Turning a circle centred on its body changes nothing, but turning a
            // box widens the box around it.
            def.angle = (i % 3 == 0) ? angle(random) : 0.0f;
            b2Body* body = world.CreateBody(&def);
            if (i % 2 == 0)
            {
                b2CircleShape circle;
                circle.m_radius = 0.5f * size(random);
                fixtures.push_back(body->CreateFixture(&circle, 0.0f));
            }
            else
            {
                b2PolygonShape box;
                box.SetAsBox(0.5f * size(random), 0.5f * size(random));
                fixtures.push_back(body->CreateFixture(&box, 0.0f));
            }
        }
    }

    // What a box query must report: every fixture whose shape box, grown by the broad phase's
    // margin, overlaps the query box.
    std::set<b2Fixture*> BruteForceBox(const b2AABB& query) const
    {
        std::set<b2Fixture*> expected;
        for (b2Fixture* f : fixtures)
        {
            b2AABB box;
            f->GetShape()->ComputeAABB(&box, f->GetBody()->GetTransform(), 0, true);
            // Without the margin the expected set would miss fixtures whose shape box lies just
            // outside the query while their stored, grown box still reaches into it.
            box.lowerBound -= b2Vec2(b2_aabbExtension, b2_aabbExtension);
            box.upperBound += b2Vec2(b2_aabbExtension, b2_aabbExtension);
            if (b2TestOverlap(box, query))
                expected.insert(f);
        }
        return expected;
    }

    b2World world{b2Vec2(0.0f, -10.0f)};
    std::vector<b2Fixture*> fixtures;
};

class CollectFixtures : public b2QueryCallback
{
public:
    bool ReportFixture(b2Fixture* fixture) override
    {
        found.push_back(fixture);
        // Returning false ends the query. With limit 3 the calls answer true, true, false, so
        // three fixtures are kept; the default of -1 never stops.
        return limit < 0 || int(found.size()) < limit;
    }
    std::vector<b2Fixture*> found;
    int limit = -1;
};

class CollectProxies : public b2QueryProxyCallback
{
public:
    bool ReportFixtureProxy(const b2FixtureProxy* proxy) override
    {
        found.push_back(proxy->fixture);
        EXPECT_EQ(proxy->childIndex, 0);
        // Circles and boxes have a single child, so the proxy handed over must be the fixture's
        // own proxy 0 and not a copy of it.
        EXPECT_EQ(proxy->fixture->GetProxy(0), proxy);
        return true;
    }
    std::vector<b2Fixture*> found;
};

struct RayHit
{
    b2Fixture* fixture;
    b2Vec2 point;
    float fraction;
};

// Answers every hit with the given value (a negative one ignores it, the hit's own fraction
// clips the ray to it, 0 stops).
class RecordRay : public b2RayCastCallback
{
public:
    enum Mode
    {
        kIgnore,
        kClip,
        kStop
    };
    explicit RecordRay(Mode modeIn) : mode(modeIn) {}
    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2&, float fraction) override
    {
        hits.push_back({fixture, point, fraction});
        return mode == kIgnore ? -1.0f : mode == kClip ? fraction : 0.0f;
    }
    Mode mode;
    std::vector<RayHit> hits;
};
} // namespace

TEST_F(RandomShapes, BoxQueriesReportEveryOverlappingFixtureOnceAndStopWhenAsked)
{
    std::mt19937 random(99);
    std::uniform_real_distribution<float> coordinate(-55.0f, 55.0f);
    std::uniform_real_distribution<float> extent(0.0f, 15.0f);
    for (int q = 0; q < 50; ++q)
    {
        b2AABB query;
        query.lowerBound.Set(coordinate(random), coordinate(random));
        query.upperBound = query.lowerBound + b2Vec2(extent(random), extent(random));
        const std::set<b2Fixture*> expected = BruteForceBox(query);

        CollectFixtures byFixture;
        world.QueryAABB(&byFixture, query);
        // The count is compared as well as the set, because a set would hide a fixture reported
        // twice.
        EXPECT_EQ(byFixture.found.size(), expected.size()) << "query " << q;
        EXPECT_EQ(std::set<b2Fixture*>(byFixture.found.begin(), byFixture.found.end()), expected) << "query " << q;

        CollectProxies byProxy;
        world.QueryProxyAABB(&byProxy, query);
        EXPECT_EQ(byProxy.found.size(), expected.size()) << "query " << q;
        EXPECT_EQ(std::set<b2Fixture*>(byProxy.found.begin(), byProxy.found.end()), expected) << "query " << q;

        // Only queries with more than three matches can show the stop: with exactly three, a query
        // that ignored the false answer would give the same count.
        if (expected.size() > 3)
        {
            CollectFixtures stopping;
            stopping.limit = 3;
            world.QueryAABB(&stopping, query);
            EXPECT_EQ(stopping.found.size(), 3u);
        }
    }
}

TEST_F(RandomShapes, RayCastsAgreeWithEveryShapeCastAloneWhenIgnoringClippingAndStopping)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-60.0f, 60.0f);
    int rays = 0;
    for (int r = 0; r < 40; ++r)
    {
        const b2Vec2 p1(coordinate(random), coordinate(random));
        const b2Vec2 p2(coordinate(random), coordinate(random));
        b2RayCastInput input;
        input.p1 = p1;
        input.p2 = p2;
        input.maxFraction = 1.0f;
        std::vector<std::pair<float, b2Fixture*>> expected;
        for (b2Fixture* f : fixtures)
        {
            b2RayCastOutput output;
            if (f->RayCast(&output, input, 0))
                expected.push_back({output.fraction, f});
        }
        // Pairs order by fraction first, so the front is the fixture hit nearest to p1.
        std::sort(expected.begin(), expected.end());

        RecordRay ignoring(RecordRay::kIgnore);
        world.RayCast(&ignoring, p1, p2);
        // With every hit ignored the ray keeps its full length, so the world must report as many
        // hits as the fixtures cast alone, in whatever order the tree yields them.
        ASSERT_EQ(ignoring.hits.size(), expected.size()) << "ray " << r;
        for (const RayHit& hit : ignoring.hits)
        {
            const b2Vec2 point = (1.0f - hit.fraction) * p1 + hit.fraction * p2;
            EXPECT_NEAR(hit.point.x, point.x, 1e-4f);
            EXPECT_NEAR(hit.point.y, point.y, 1e-4f);
        }
        if (expected.empty())
            continue;
        ++rays;

        // Clipping to each hit leaves the nearest as the last one reported.
        RecordRay clipping(RecordRay::kClip);
        world.RayCast(&clipping, p1, p2);
        ASSERT_FALSE(clipping.hits.empty());
        EXPECT_EQ(clipping.hits.back().fixture, expected.front().second) << "ray " << r;
        // A hit beyond the clipped end can no longer be reported, so the fractions must fall
        // strictly and the last one must be the smallest of the expected list.
        EXPECT_FLOAT_EQ(clipping.hits.back().fraction, expected.front().first);
        for (size_t i = 1; i < clipping.hits.size(); ++i)
            EXPECT_LT(clipping.hits[i].fraction, clipping.hits[i - 1].fraction);

        RecordRay stopping(RecordRay::kStop);
        world.RayCast(&stopping, p1, p2);
        EXPECT_EQ(stopping.hits.size(), 1u);
    }
    // Rays that hit nothing skip the clipping and stopping checks above; this makes sure that more
    // than half of the 40 rays went through them.
    EXPECT_GT(rays, 20);
}
