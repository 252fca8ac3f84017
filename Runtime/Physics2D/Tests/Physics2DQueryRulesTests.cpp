// The 2D queries held against a brute-force test of every fixture over a mixed scene (boxes,
// circles, polygons with holes, edge chains), and their rules for arrays, ends that overflow and
// inputs without numbers.
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/PolygonCollider2D.h"
#include "Runtime/Physics2D/RaycastHit2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2Collision.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

namespace
{
constexpr float kRulesInfinity = std::numeric_limits<float>::infinity();

class Physics2DQueryRulesTest : public Physics2DFixture
{
protected:
    // The cast is unchecked, so T must be the very class that its type name creates. Each call
    // makes a new object, which keeps one collider to an object.
    template<class T>
    T& AddAt(const Vector3f& position)
    {
        GameObject& go = MakeObject("Shape", position, Quaternionf::identity());
        std::string error;
        auto* collider = static_cast<T*>(AddComponent(go, TypeOf<T>()->GetName(), &error));
        EXPECT_NE(nullptr, collider) << error;
        // EXPECT_NE records a failure but carries on, and there is no object to return a reference
        // to, so the run has to end here.
        if (collider == nullptr)
            std::abort();
        go.SetSupportedMessagesDirty();
        return *collider;
    }

    // Forty colliders of every kind scattered over a 40 x 40 square.
    std::vector<Collider2D*> MakeMixedScene()
    {
        // The fixed seed repeats the scene from run to run. The distributions may turn the same
        // generator output into other numbers with another standard library, so the checks must
        // not rest on exact positions.
        std::mt19937 random(20240611);
        std::uniform_real_distribution<float> where(-20.0f, 20.0f), size(0.3f, 3.0f);
        std::vector<Collider2D*> colliders;
        for (int i = 0; i < 40; ++i)
        {
            const Vector3f at(where(random), where(random), 0.0f);
            switch (i % 4)
            {
            case 0:
            {
                BoxCollider2D& box = AddAt<BoxCollider2D>(at);
                box.SetSize(Vector2f(size(random), size(random)));
                colliders.push_back(&box);
                break;
            }
            case 1:
            {
                CircleCollider2D& circle = AddAt<CircleCollider2D>(at);
                circle.SetRadius(size(random) * 0.5f);
                colliders.push_back(&circle);
                break;
            }
            case 2:
            {
                PolygonCollider2D& polygon = AddAt<PolygonCollider2D>(at);
                const float r = size(random);
                polygon.CreatePrimitive(9, Vector2f(r, r), Vector2f(0, 0), false);
                Polygon2D::TPath hole;
                for (int k = 0; k < 4; ++k)
                    hole.push_back(Vector2f((k == 1 || k == 2 ? 0.3f : -0.3f) * r, (k >= 2 ? 0.3f : -0.3f) * r));
                // Path 0 stays the outline and path 1 becomes the hole, so the count has to be
                // raised before path 1 is set. A region with a hole cannot be one convex shape, so
                // each of these colliders brings several shapes, whose hits the queries have to
                // merge into one.
                polygon.GetPoly().SetPathCount(2);
                polygon.GetPoly().SetPath(1, hole);
                polygon.RefreshPoly();
                EXPECT_GT(polygon.GetShapeCount(), 1);
                colliders.push_back(&polygon);
                break;
            }
            default:
            {
                EdgeCollider2D& edge = AddAt<EdgeCollider2D>(at);
                std::vector<Vector2f> points;
                // Five points from x -2 to 2, with y below zero for even k and above for odd, each
                // 0.15 to 1.5 from the axis: a zigzag of four segments, which a ray can cross more
                // than once.
                for (int k = 0; k < 5; ++k)
                    points.push_back(Vector2f(float(k) - 2.0f, (k % 2 ? 1.0f : -1.0f) * size(random) * 0.5f));
                EXPECT_TRUE(edge.SetPoints(points.data(), points.size()));
                colliders.push_back(&edge);
                break;
            }
            }
        }
        return colliders;
    }

    static Physics2DManager& Manager() { return *GetPhysicsManager2D(); }
};

// Each collider's smallest fraction along the segment, testing every child of every fixture.
std::map<const Collider2D*, float> BruteForceRay(const std::vector<Collider2D*>& colliders, const b2Vec2& a,
                                                 const b2Vec2& b)
{
    // Colliders that the segment misses get no entry, so the size of the map is the number of
    // colliders hit.
    std::map<const Collider2D*, float> nearest;
    b2RayCastInput input;
    input.p1 = a;
    input.p2 = b;
    input.maxFraction = 1.0f;
    for (const Collider2D* collider : colliders)
        for (const b2Fixture* fixture : collider->GetFixtures())
            for (int32_t child = 0; child < fixture->GetShape()->GetChildCount(); ++child)
            {
                b2RayCastOutput output;
                if (!fixture->GetShape()->RayCast(&output, input, fixture->GetBody()->GetTransform(), child))
                    continue;
                // A collider may answer through several fixtures or children. If one piece gives
                // 0.5 and a later one 0.2, the entry drops to 0.2; a piece at 0.7 leaves it alone.
                auto it = nearest.find(collider);
                if (it == nearest.end() || output.fraction < it->second)
                    nearest[collider] = output.fraction;
            }
    return nearest;
}

std::vector<const Collider2D*> BruteForceCircle(const std::vector<Collider2D*>& colliders, const b2Vec2& centre,
                                                float radius)
{
    b2CircleShape circle;
    circle.m_p = centre;
    circle.m_radius = radius;
    b2Transform identity;
    identity.SetIdentity();
    std::vector<const Collider2D*> touched;
    for (const Collider2D* collider : colliders)
    {
        bool hit = false;
        // The test on hit ends the child loop and also keeps the loops of later fixtures from
        // starting. Without it a later child that misses would overwrite a hit with false.
        for (const b2Fixture* fixture : collider->GetFixtures())
            for (int32_t child = 0; child < fixture->GetShape()->GetChildCount() && !hit; ++child)
                hit =
                    b2TestOverlap(&circle, 0, fixture->GetShape(), child, identity, fixture->GetBody()->GetTransform());
        if (hit)
            touched.push_back(collider);
    }
    return touched;
}

TEST_F(Physics2DQueryRulesTest, RaysAndOverlapsAnswerAsATestOfEveryFixtureWould)
{
    // Box2D's ray casts against circles and polygons report no hit when the ray starts inside the
    // shape, so the queries are set to leave out such colliders too.
    GetPhysics2DSettings().SetQueriesStartInColliders(false);
    const std::vector<Collider2D*> colliders = MakeMixedScene();
    std::mt19937 random(77);
    std::uniform_real_distribution<float> where(-25.0f, 25.0f), radius(0.05f, 4.0f);
    // An empty answer agrees with an empty expectation, so these counts keep the loop from passing
    // on queries that meet nothing.
    int raysWithHits = 0, overlapsWithHits = 0;
    for (int i = 0; i < 300; ++i)
    {
        const Vector2f a(where(random), where(random)), b(where(random), where(random));
        Physics2DManager::HitArray hits;
        Manager().LinecastAll(a, b, -1, -kRulesInfinity, kRulesInfinity, nullptr, false, hits);
        const std::map<const Collider2D*, float> expected =
            BruteForceRay(colliders, b2Vec2(a.x, a.y), b2Vec2(b.x, b.y));
        ASSERT_EQ(expected.size(), hits.size()) << i;
        for (size_t k = 0; k < hits.size(); ++k)
        {
            // Has to be an ASSERT: at() on the next line throws for a collider that the brute
            // force did not hit.
            ASSERT_EQ(1u, expected.count(hits[k].collider)) << i;
            EXPECT_NEAR(expected.at(hits[k].collider), hits[k].fraction, 1e-5f) << i;
            if (k > 0)
            {
                EXPECT_LE(hits[k - 1].fraction, hits[k].fraction) << i;
            }
        }
        raysWithHits += !hits.empty();

        const Vector2f centre(where(random), where(random));
        const float r = radius(random);
        Physics2DManager::ColliderArray touched;
        Manager().OverlapCircleAll(centre, r, -1, -kRulesInfinity, kRulesInfinity, nullptr, touched);
        std::vector<const Collider2D*> expectedTouched = BruteForceCircle(colliders, b2Vec2(centre.x, centre.y), r);
        // The order of overlap results is left open, so both lists are sorted by address.
        // Comparing whole lists also catches a collider reported twice, as the expected list holds
        // each one once.
        std::vector<const Collider2D*> got(touched.begin(), touched.end());
        std::sort(got.begin(), got.end());
        std::sort(expectedTouched.begin(), expectedTouched.end());
        EXPECT_EQ(expectedTouched, got) << i;
        overlapsWithHits += !touched.empty();
    }
    // The scene is dense enough that both kinds meet something often.
    EXPECT_GT(raysWithHits, 100);
    EXPECT_GT(overlapsWithHits, 50);
}

TEST_F(Physics2DQueryRulesTest, RaysAppendToTheirArrayAndCastsAndOverlapsReplaceIt)
{
    // Boxes are 1 wide, so along the x axis the near one begins at 1.5 and the far one at 5.5. The
    // circle at y 10 is out of reach of the queries below and can stay in a result only if it was
    // there before.
    BoxCollider2D& near = AddAt<BoxCollider2D>(Vector3f(2, 0, 0));
    BoxCollider2D& far = AddAt<BoxCollider2D>(Vector3f(6, 0, 0));
    CircleCollider2D& aside = AddAt<CircleCollider2D>(Vector3f(0, 10, 0));
    RaycastHit2D stale;
    stale.collider = &far;
    stale.fraction = 0.9f;
    RaycastHit2D other;
    other.collider = &aside;
    other.fraction = 0.3f;
    Physics2DManager::HitArray hits;
    hits.push_back(stale);
    hits.push_back(other);
    // The held hit of the far box is replaced by the nearer one the ray finds; the rest sort in.
    ASSERT_EQ(3, Manager().RaycastAll(Vector2f(0, 0), Vector2f(1, 0), 10.0f, -1, -kRulesInfinity, kRulesInfinity,
                                      nullptr, false, hits));
    // Over a length of 10 the near box is met at 0.15 and the far box at 0.55, so the held 0.3 of
    // the circle sorts between them, and 0.55 takes the place of 0.9.
    EXPECT_EQ(&near, hits[0].collider);
    EXPECT_EQ(&aside, hits[1].collider);
    EXPECT_EQ(&far, hits[2].collider);
    EXPECT_NEAR(0.55f, hits[2].fraction, 1e-5f);
    // Runs over the same segment with the three hits still held. Both boxes are met again, yet the
    // count stays 3, since a collider keeps one entry.
    ASSERT_EQ(3, Manager().LinecastAll(Vector2f(0, 0), Vector2f(10, 0), -1, -kRulesInfinity, kRulesInfinity, nullptr,
                                       false, hits));

    EXPECT_EQ(2, Manager().CircleCastAll(Vector2f(0, 0), 0.25f, Vector2f(1, 0), 10.0f, -1, -kRulesInfinity,
                                         kRulesInfinity, nullptr, false, hits));
    EXPECT_EQ(2u, hits.size());
    Physics2DManager::ColliderArray colliders;
    colliders.push_back(&aside);
    EXPECT_EQ(1, Manager().OverlapPointAll(Vector2f(2, 0), -1, -kRulesInfinity, kRulesInfinity, nullptr, colliders));
    ASSERT_EQ(1u, colliders.size());
    EXPECT_EQ(&near, colliders[0]);
    // A radius of 0 is the point test.
    EXPECT_EQ(&near, Manager().OverlapCircle(Vector2f(2.4f, 0.4f), 0.0f, -1, -kRulesInfinity, kRulesInfinity, nullptr));
    // The near box ends at x 2.5: the point at 2.4 is inside it, this one at 2.6 is 0.1 outside.
    EXPECT_EQ(nullptr,
              Manager().OverlapCircle(Vector2f(2.6f, 0.0f), 0.0f, -1, -kRulesInfinity, kRulesInfinity, nullptr));
}

TEST_F(Physics2DQueryRulesTest, EndsThatOverflowReachAHundredThousand)
{
    GetPhysics2DSettings().SetQueriesStartInColliders(true);
    BoxCollider2D& distant = AddAt<BoxCollider2D>(Vector3f(50000, 50000, 0));
    // Stands behind the start, as the ray leaves (10, 10) away from the origin. Raycast is given
    // room for one hit only, but RaycastAll is not, so its count of 1 shows that this box is not
    // reported.
    AddAt<BoxCollider2D>(Vector3f(0, 0, 0));
    RaycastHit2D hit;
    // A finite distance whose end is beyond float range: the ray reaches 100000 along it.
    ASSERT_EQ(1, Manager().Raycast(Vector2f(10, 10), Vector2f(1, 1), 3e38f, -1, -kRulesInfinity, kRulesInfinity,
                                   nullptr, false, &hit, 1));
    EXPECT_EQ(&distant, hit.collider);
    EXPECT_GE(hit.fraction, 0.0f);
    EXPECT_LE(hit.fraction, 1.0f);
    // The ray meets the box at its corner (49999.5, 49999.5), 49989.5 from the start on each axis:
    // times the square root of 2 that is about 70696, or 0.707 of 100000. The tolerance amounts to
    // 10 units.
    EXPECT_NEAR((std::sqrt(2.0f) * (50000.0f - 0.5f - 10.0f)) / 100000.0f, hit.fraction, 1e-4f);
    Physics2DManager::HitArray all;
    ASSERT_EQ(1, Manager().RaycastAll(Vector2f(10, 10), Vector2f(1, 1), 3e38f, -1, -kRulesInfinity, kRulesInfinity,
                                      nullptr, false, all));
    EXPECT_LE(all[0].fraction, 1.0f);
    // Unlimited: the fraction is the distance.
    ASSERT_EQ(1, Manager().Raycast(Vector2f(10, 10), Vector2f(1, 1), kRulesInfinity, -1, -kRulesInfinity,
                                   kRulesInfinity, nullptr, false, &hit, 1));
    // Both are near 70696 here, where neighbouring floats lie 1/128 apart, so 0.02 allows only a
    // couple of rounding steps.
    EXPECT_NEAR(hit.distance, hit.fraction, 0.02f);
}

TEST_F(Physics2DQueryRulesTest, InputsWithoutNumbersFindNothing)
{
    // A search box without numbers (a NaN start, an endless circle) was handed to the broad phase,
    // which then reported colliders the query never touched.
    GetPhysics2DSettings().SetQueriesStartInColliders(true);
    // With ordinary numbers in place of the odd ones, casts along x from -5 to 5 would cross both
    // colliders and the box overlap would touch this one, so a count of 0 comes from the input and
    // not from an empty scene.
    AddAt<BoxCollider2D>(Vector3f(0, 0, 0));
    AddAt<CircleCollider2D>(Vector3f(3, 0, 0));
    RaycastHit2D hit;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Physics2DManager::ColliderArray colliders;
    // The queries run while the array is filled, sharing hit and colliders; only their counts are
    // kept. The loop then checks them all, so one failing case does not hide the others.
    struct Case
    {
        const char* name;
        int found;
    } cases[] = {
        {"ray from nowhere", Manager().Raycast(Vector2f(nan, 0), Vector2f(1, 0), 10.0f, -1, -kRulesInfinity,
                                               kRulesInfinity, nullptr, true, &hit, 1)},
        {"ray without a direction", Manager().Raycast(Vector2f(-5, 0), Vector2f(nan, 0), 10.0f, -1, -kRulesInfinity,
                                                      kRulesInfinity, nullptr, false, &hit, 1)},
        {"circle of no radius", Manager().CircleCast(Vector2f(-5, 0), nan, Vector2f(1, 0), 10.0f, -1, -kRulesInfinity,
                                                     kRulesInfinity, nullptr, false, &hit, 1)},
        {"circle of endless radius", Manager().CircleCast(Vector2f(-5, 0), kRulesInfinity, Vector2f(1, 0), 10.0f, -1,
                                                          -kRulesInfinity, kRulesInfinity, nullptr, false, &hit, 1)},
        {"box from nowhere", Manager().BoxCast(Vector2f(nan, nan), Vector2f(1, 1), 0.0f, Vector2f(1, 0), 10.0f, -1,
                                               -kRulesInfinity, kRulesInfinity, nullptr, false, &hit, 1)},
        {"capsule of no size", Manager().CapsuleCast(Vector2f(-5, 0), Vector2f(nan, 1), 0, 0.0f, Vector2f(1, 0), 10.0f,
                                                     -1, -kRulesInfinity, kRulesInfinity, nullptr, false, &hit, 1)},
        {"overlap at no point",
         Manager().OverlapPointAll(Vector2f(nan, 0), -1, -kRulesInfinity, kRulesInfinity, nullptr, colliders)},
        {"overlap of a box at no angle", Manager().OverlapBoxAll(Vector2f(0, 0), Vector2f(1, 1), nan, -1,
                                                                 -kRulesInfinity, kRulesInfinity, nullptr, colliders)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(0, c.found) << c.name;
}
} // namespace
