// The buoyancy effector: the submerged area of circles, polygons and capsules against closed forms
// and a clipping reference, bodies that float at the depth their density gives and come to rest,
// the flow along its world angle, and the records it leaves alone.
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Physics2D/BuoyancyEffector2D.h"
#include "Runtime/Physics2D/EdgeCollider2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Solver/b2Shape.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

namespace
{
constexpr float kFluidPi = 3.14159265f;

struct WorldPolygon
{
    std::vector<b2Vec2> points;
};

// The part of a world polygon below y = surface (one clipping pass), its area and centroid by the
// shoelace formula, in double precision.
double ClippedArea(const WorldPolygon& polygon, float surface, b2Vec2& centroid)
{
    std::vector<b2Vec2> kept;
    const size_t n = polygon.points.size();
    for (size_t i = 0; i < n; ++i)
    {
        const b2Vec2 a = polygon.points[i], b = polygon.points[(i + 1) % n];
        // A vertex exactly on the surface counts as outside, but it is not lost: the edge that
        // reaches it from below has t = 1 and adds that same point as its crossing.
        const bool aIn = a.y < surface, bIn = b.y < surface;
        if (aIn)
            kept.push_back(a);
        if (aIn != bIn)
        {
            // The two ends lie on different sides, so b.y - a.y cannot be zero. An edge from y 4.5
            // to 5.5 with the surface at 5.25 is cut at t = 0.75.
            const float t = (surface - a.y) / (b.y - a.y);
            kept.push_back(b2Vec2(a.x + t * (b.x - a.x), surface));
        }
    }
    // Each edge adds half its cross product to the area, which comes out positive for
    // counterclockwise points. The centroid sums are divided by six times that area.
    double area = 0.0, cx = 0.0, cy = 0.0;
    for (size_t i = 0; i < kept.size(); ++i)
    {
        const b2Vec2 a = kept[i], b = kept[(i + 1) % kept.size()];
        const double cross = double(a.x) * b.y - double(b.x) * a.y;
        area += cross * 0.5;
        cx += (double(a.x) + b.x) * cross;
        cy += (double(a.y) + b.y) * cross;
    }
    // With nothing below the surface the area is 0 and the caller's centroid is left as it was,
    // which also avoids a division by zero.
    if (area != 0.0)
        centroid = b2Vec2(float(cx / (6.0 * area)), float(cy / (6.0 * area)));
    return area;
}

class BuoyancyEffector2DTest : public Physics2DFixture
{
protected:
    // A fatal assertion in the base SetUp only leaves that function, so the failure has to be
    // asked for here before the settings are touched. Gravity of 10 downwards keeps the expected
    // forces easy to work out.
    void SetUp() override
    {
        Physics2DFixture::SetUp();
        if (HasFatalFailure())
            return;
        GetPhysics2DSettings().SetGravity(Vector2f(0.0f, -10.0f));
    }

    // A pool: a trigger box used by the effector, its top the surface when the level is half its height.
    BuoyancyEffector2D& MakePool(const Vector3f& position, const Vector2f& size)
    {
        GameObject& go = MakeObject("Pool", position, Quaternionf::identity());
        BoxCollider2D& box = Add<BoxCollider2D>(go);
        box.SetSize(size);
        box.SetIsTrigger(true);
        box.SetUsedByEffector(true);
        BuoyancyEffector2D& pool = Add<BuoyancyEffector2D>(go);
        pool.SetSurfaceLevel(size.y * 0.5f);
        return pool;
    }

    Rigidbody2D& MakeBox(const Vector3f& position, const Vector2f& size, float density,
                         const Quaternionf& rotation = Quaternionf::identity())
    {
        Rigidbody2D& body = MakeBody(position, rotation);
        // Has to come before SetDensity: a collider refuses a density, and logs an error, unless
        // its body is dynamic and already uses auto mass.
        body.SetUseAutoMass(true);
        BoxCollider2D& box = Add<BoxCollider2D>(body.GetGameObject());
        box.SetDensity(density);
        box.SetSize(size);
        return body;
    }

    // What is still accumulated in the solver body when Step returns. The tests read the
    // effector's push from here instead of deriving it from a change in velocity.
    static Vector2f ForceOn(Rigidbody2D& body)
    {
        return Vector2f(body.GetBody()->m_force.x, body.GetBody()->m_force.y);
    }
};

TEST(BuoyancySubmergedArea, CirclesAgainstTheClosedForm)
{
    // Off the origin, so that a centroid given relative to the circle instead of in world space
    // would fail.
    const b2Vec2 centre(3.0f, 1.0f);
    struct Case
    {
        float surfaceAboveCentre; // l
        bool floats;
        float area;
        float centroidBelowCentre;
    } cases[] = {
        {-2.0f, false, 0.0f, 0.0f},
        {-1.0f, true, 0.0f, 0.0f}, // touching from above: an area below the caller's epsilon
        {0.0f, true, kFluidPi * 0.5f, 4.0f / (3.0f * kFluidPi)},
        {1.0f, true, kFluidPi, 0.0f},
        {1.5f, true, kFluidPi, 0.0f},
        {0.5f, true, 0.0f, 0.0f}, // area from the segment formula below
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.surfaceAboveCentre);
        // Start values that no right answer has, so an output that was never written shows up.
        float area = -1.0f;
        b2Vec2 centroid(-7.0f, -7.0f);
        const bool floats = CalculateCircleSubmergedArea(centre, 1.0f, centre.y + c.surfaceAboveCentre, area, centroid);
        ASSERT_EQ(c.floats, floats);
        if (!floats)
            continue;
        // The surface only touches the lowest point: the call still reports true, but the area is
        // close to zero and its centroid means nothing, so only the area is checked.
        if (c.surfaceAboveCentre == -1.0f)
        {
            EXPECT_LT(area, 1.1920929e-07f);
            continue;
        }
        float expected = c.area;
        float below = c.centroidBelowCentre;
        // Only the case of 0.5 gets here with an expected area of 0, which marks it for the
        // formula. There w = 0.866, the segment is 2.0944 + 0.433 = 2.527, and the centroid lies
        // 1.299 / 7.582 = 0.171 below the centre.
        if (expected == 0.0f)
        {
            // A segment of height 1 + l: area r²(acos(-l) ) - ... from the chord half-width w.
            const double l = c.surfaceAboveCentre, w = std::sqrt(1.0 - l * l);
            const double segment = std::acos(-l) - (-l) * w;
            expected = float(segment);
            below = float(2.0 * w * w * w / (3.0 * segment));
        }
        EXPECT_NEAR(expected, area, 1e-5f);
        EXPECT_FLOAT_EQ(centre.x, centroid.x);
        EXPECT_NEAR(centre.y - below, centroid.y, 1e-5f);
    }
}

TEST(BuoyancySubmergedArea, PolygonsMatchAClippingReference)
{
    // The fixed seed repeats the same draw on each run, so a failing trial can be found again by
    // its number.
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int partly = 0, whole = 0, none = 0;
    for (int trial = 0; trial < 400; ++trial)
    {
        // A convex polygon: points of an ellipse at sorted angles, turned and moved.
        const int count = 3 + int(unit(random) * 6.0f) % 6;
        std::vector<float> angles;
        angles.resize(size_t(count));
        for (float& a : angles)
            a = unit(random) * 2.0f * kFluidPi;
        // Points of an ellipse taken by rising angle form a convex counterclockwise polygon, so
        // ClippedArea gives a positive area. The turn and the move below keep that order.
        std::sort(angles.begin(), angles.end());
        const float rx = 0.3f + unit(random) * 2.0f, ry = 0.3f + unit(random) * 2.0f;
        std::vector<b2Vec2> local;
        for (float a : angles)
            local.push_back(b2Vec2(rx * std::cos(a), ry * std::sin(a)));
        b2Transform xf;
        xf.Set(b2Vec2(unit(random) * 10.0f - 5.0f, unit(random) * 4.0f - 2.0f), unit(random) * 2.0f * kFluidPi);
        WorldPolygon world;
        for (const b2Vec2& p : local)
            world.points.push_back(b2Mul(xf, p));
        // Skip slivers whose area is too small to compare.
        b2Vec2 wholeCentroid;
        // A surface far above every point clips nothing, so the reference also gives the whole
        // polygon's area and centroid.
        const double fullArea = ClippedArea(world, 1e9f, wholeCentroid);
        if (fullArea < 0.05)
            continue;
        b2MassData mass;
        mass.area = float(fullArea);
        // The centroid was found in world space while mass data is in the body's own space, so it
        // is taken back through the transform.
        mass.center = b2MulT(xf, wholeCentroid);
        // From -3 to 3, while the polygon centres lie between -2 and 2 with radii up to 2.3:
        // enough spread for dry, cut and wholly covered polygons.
        const float surface = unit(random) * 6.0f - 3.0f;

        b2Vec2 expectedCentroid(0.0f, 0.0f);
        const double expected = ClippedArea(world, surface, expectedCentroid);
        b2Vec2 centroid(-99.0f, -99.0f);
        const float area = CalculatePolygonSubmergedArea(xf, count, local.data(), mass, surface, centroid);
        SCOPED_TRACE(testing::Message() << "trial " << trial << " count " << count << " surface " << surface);
        // The tolerance grows with the polygon: a full area of 10 allows 0.00101, and the fixed
        // part keeps small ones from failing on rounding.
        EXPECT_NEAR(expected, area, 1e-4 * fullArea + 1e-5);
        // The centroid comes from a division by the area, so for a tiny area it is mostly rounding
        // error and is not compared.
        if (expected < 1e-3)
        {
            ++none;
            continue;
        }
        (expected > fullArea - 1e-6 ? whole : partly)++;
        EXPECT_NEAR(expectedCentroid.x, centroid.x, 2e-3f);
        EXPECT_NEAR(expectedCentroid.y, centroid.y, 2e-3f);
    }
    // The draw covers all three outcomes.
    EXPECT_GT(partly, 100);
    EXPECT_GT(whole, 10);
    EXPECT_GT(none, 10);
}

TEST(BuoyancySubmergedArea, UnitSquareAndWholePolygonsUseTheirMassData)
{
    const b2Vec2 square[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    b2Transform xf;
    xf.Set(b2Vec2(2.0f, 5.0f), 0.0f);
    b2MassData mass;
    mass.area = 42.0f; // not the vertices' area: whole polygons answer from the mass data
    mass.center = b2Vec2(0.1f, 0.2f);
    b2Vec2 centroid(0.0f, 0.0f);
    // The square spans y 4.5 to 5.5. With the surface at 5.25 a strip of height 0.75 is under, and
    // its middle is at (4.5 + 5.25) / 2 = 4.875.
    EXPECT_NEAR(0.75f, CalculatePolygonSubmergedArea(xf, 4, square, mass, 5.25f, centroid), 1e-6f);
    EXPECT_NEAR(2.0f, centroid.x, 1e-6f);
    EXPECT_NEAR(5.0f - 0.125f, centroid.y, 1e-6f);
    // Surface 6 is above the top edge, so the area of 42 comes back as given, with the centre
    // (0.1, 0.2) moved by (2, 5).
    EXPECT_EQ(42.0f, CalculatePolygonSubmergedArea(xf, 4, square, mass, 6.0f, centroid));
    EXPECT_FLOAT_EQ(2.1f, centroid.x);
    EXPECT_FLOAT_EQ(5.2f, centroid.y);
    centroid = b2Vec2(-3.0f, -3.0f);
    // Surface 4 is below the bottom edge at 4.5: the area is 0 and the centroid passed in must
    // stay untouched.
    EXPECT_EQ(0.0f, CalculatePolygonSubmergedArea(xf, 4, square, mass, 4.0f, centroid));
    EXPECT_EQ(-3.0f, centroid.x);
}

// Each body in its own pool so that none disturbs another; each is released at rest.
TEST_F(BuoyancyEffector2DTest, BodiesFloatAtTheDepthTheirDensityGivesAndComeToRest)
{
    struct Case
    {
        const char* shape;
        float density;
        float turn;
    } cases[] = {{"box", 1.0f, 0.0f}, {"box", 0.5f, 0.0f}, {"circle", 1.0f, 0.0f}, {"capsule", 1.0f, kFluidPi * 0.25f}};
    struct Floater
    {
        Rigidbody2D* body;
        float surface;
    };
    std::vector<Floater> floaters;
    for (const Case& c : cases)
    {
        // The case's index times 30. Pools 20 wide therefore stand 10 apart: the first covers x
        // -10 to 10, the second 20 to 40.
        const float x = float(&c - cases) * 30.0f;
        // The pool's top is at y = 5 and the bodies start at 6, so a unit box falls half a unit
        // before it reaches the fluid.
        BuoyancyEffector2D& pool = MakePool(Vector3f(x, 0, 0), Vector2f(20, 10));
        Rigidbody2D* body = nullptr;
        if (std::strcmp(c.shape, "box") == 0)
            body = &MakeBox(Vector3f(x, 6, 0), Vector2f(1, 1), c.density);
        else
        {
            body = &MakeBody(Vector3f(x, 6, 0), TurnAboutZ(c.turn));
            body->SetUseAutoMass(true);
            if (std::strcmp(c.shape, "circle") == 0)
                Add<CircleCollider2D>(body->GetGameObject()).SetRadius(0.5f);
            else
                Add<CapsuleCollider2D>(body->GetGameObject()).SetSize(Vector2f(0.5f, 1.5f));
            // Holds the capsule at its 45 degrees; free to turn, it could settle in another pose
            // than the tilted one this case is for.
            body->SetFreezeRotation(true);
        }
        floaters.push_back({body, pool.SurfaceHeight()});
    }
    Step(600);
    for (size_t i = 0; i < floaters.size(); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.shape);
        Rigidbody2D& body = *floaters[i].body;
        b2Body* solver = body.GetBody();
        EXPECT_NEAR(0.0f, body.GetVelocity().y, 1e-3f);
        // At rest the buoyancy carries the weight: the submerged area is mass over fluid density.
        const float expectedArea = solver->GetMass() / 2.0f;
        // Each of these bodies has a single collider with one fixture, so the head of the list is
        // the whole shape. The 2 above is the pool's default density.
        const b2Fixture* fixture = solver->GetFixtureList();
        float area = 0.0f;
        b2Vec2 centroid;
        if (fixture->GetType() == b2Shape::e_circle)
        {
            const auto* circle = static_cast<const b2CircleShape*>(fixture->GetShape());
            CalculateCircleSubmergedArea(b2Mul(solver->GetTransform(), circle->m_p), circle->m_radius,
                                         floaters[i].surface, area, centroid);
        }
        else
        {
            WorldPolygon world;
            if (fixture->GetType() == b2Shape::e_polygon)
            {
                const auto* polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
                for (int v = 0; v < polygon->m_count; ++v)
                    world.points.push_back(b2Mul(solver->GetTransform(), polygon->m_vertices[v]));
            }
            else
            {
                // The capsule floats as the box of its axis, caps included.
                const auto* capsule = static_cast<const b2CapsuleShape*>(fixture->GetShape());
                // The axis is stretched by the radius at both ends: a radius of 0.25 with cap
                // centres 1 apart becomes a box of 0.5 by 1.5. The corners are listed
                // counterclockwise, as ClippedArea needs for a positive area.
                b2Vec2 d = capsule->m_cap2 - capsule->m_cap1;
                d.Normalize();
                const b2Vec2 n(-d.y, d.x);
                const float r = capsule->m_radius;
                const b2Vec2 a = capsule->m_cap1 - r * d, b = capsule->m_cap2 + r * d;
                for (const b2Vec2& p : {a + r * n, a - r * n, b - r * n, b + r * n})
                    world.points.push_back(b2Mul(solver->GetTransform(), p));
            }
            area = float(ClippedArea(world, floaters[i].surface, centroid));
        }
        EXPECT_NEAR(expectedArea, area, expectedArea * 0.02f);
        if (std::strcmp(c.shape, "box") == 0)
        {
            // A unit box of half the fluid's density floats half under: its centre on the surface.
            const float depth = c.density * 1.0f / 2.0f;
            // The bottom lies at the surface minus the depth, and the centre half a unit above it.
            // Density 1 gives depth 0.5 and centre 5; density 0.5 gives depth 0.25 and centre
            // 5.25.
            EXPECT_NEAR(floaters[i].surface + 0.5f - depth, Position2D(body).y, 0.02f);
        }
    }
}

TEST_F(BuoyancyEffector2DTest, FlowPushesAlongItsWorldAngleAndDragFollowsTheFluidBody)
{
    // Without gravity there is neither weight nor buoyancy, so the force read after a step is flow
    // and drag alone.
    GetPhysics2DSettings().SetGravity(Vector2f(0.0f, 0.0f));
    struct Case
    {
        float angle;
        float poolTurn;
        Vector2f direction;
    } cases[] = {
        {0.0f, 0.0f, {1, 0}}, {90.0f, 0.0f, {0, 1}}, {90.0f, kFluidPi * 0.5f, {0, 1}}, {-180.0f, 0.3f, {-1, 0}}};
    for (const Case& c : cases)
    {
        // The third case turns the pool by 90 degrees and still expects a push straight up: were
        // the angle taken in the pool's space, the push would point to -x.
        SCOPED_TRACE(c.angle);
        const float x = float(&c - cases) * 30.0f;
        GameObject& go = MakeObject("Pool", Vector3f(x, 0, 0), TurnAboutZ(c.poolTurn));
        BoxCollider2D& trigger = Add<BoxCollider2D>(go);
        trigger.SetSize(Vector2f(10, 10));
        trigger.SetIsTrigger(true);
        trigger.SetUsedByEffector(true);
        BuoyancyEffector2D& pool = Add<BuoyancyEffector2D>(go);
        pool.SetSurfaceLevel(100.0f); // wholly under
        pool.SetFlowAngle(c.angle);
        pool.SetFlowMagnitude(1.0f);
        pool.SetLinearDrag(0.0f);
        Rigidbody2D& box = MakeBox(Vector3f(x, 0, 0), Vector2f(1, 2), 1.0f);
        Step();
        // Checked first, because a box that was never recorded would get no force and the mismatch
        // below would hide the reason.
        ASSERT_EQ(1u, pool.GetContacts().size());
        // Area 2 times the flow.
        EXPECT_NEAR(2.0f * c.direction.x, ForceOn(box).x, 1e-4f);
        EXPECT_NEAR(2.0f * c.direction.y, ForceOn(box).y, 1e-4f);
    }

    // Per record, not per body: a body touching with two colliders gets both their pushes.
    {
        GameObject& go = MakeObject("Wide", Vector3f(150, 0, 0), Quaternionf::identity());
        BoxCollider2D& trigger = Add<BoxCollider2D>(go);
        trigger.SetSize(Vector2f(10, 10));
        trigger.SetIsTrigger(true);
        trigger.SetUsedByEffector(true);
        BuoyancyEffector2D& pool = Add<BuoyancyEffector2D>(go);
        pool.SetSurfaceLevel(100.0f);
        pool.SetFlowMagnitude(1.0f);
        pool.SetLinearDrag(0.0f);
        Rigidbody2D& twin = MakeBox(Vector3f(150, 0, 0), Vector2f(1, 1), 1.0f);
        // Areas of 1 and 2 in a flow of 1 add up to a push of 3; counting the body once would give
        // 1 or 2.
        BoxCollider2D& second = Add<BoxCollider2D>(twin.GetGameObject());
        second.SetSize(Vector2f(1, 2));
        second.SetOffset(Vector2f(2, 0));
        Step();
        ASSERT_EQ(2u, pool.GetContacts().size());
        EXPECT_NEAR(1.0f + 2.0f, ForceOn(twin).x, 1e-4f);
    }

    // Drag is against the velocity relative to the fluid: a box moving with a moving pool gets none,
    // one at rest in it is pulled along.
    GameObject& go = MakeObject("Current", Vector3f(200, 0, 0), Quaternionf::identity());
    Rigidbody2D& carrier = *static_cast<Rigidbody2D*>(AddComponent(go, "Rigidbody2D", nullptr));
    // Kinematic, so the pool keeps the velocity set below whatever pushes act around it.
    carrier.SetBodyType(Rigidbody2D::kKinematic);
    BoxCollider2D& water = Add<BoxCollider2D>(go);
    water.SetSize(Vector2f(100, 10));
    water.SetIsTrigger(true);
    water.SetUsedByEffector(true);
    BuoyancyEffector2D& current = Add<BuoyancyEffector2D>(go);
    current.SetSurfaceLevel(100.0f);
    current.SetLinearDrag(0.5f);
    current.SetAngularDrag(0.0f);
    carrier.SetVelocity(Vector2f(2.0f, 0.0f));
    Rigidbody2D& riding = MakeBox(Vector3f(200, 0, 0), Vector2f(1, 1), 1.0f);
    Rigidbody2D& still = MakeBox(Vector3f(210, 0, 0), Vector2f(1, 1), 1.0f);
    riding.SetVelocity(Vector2f(2.0f, 0.0f));
    // The bodies' own drag is off, so the first box still moves at 2 when its speed is compared
    // with the pool's and the second is slowed by nothing else.
    riding.SetDrag(0.0f);
    still.SetDrag(0.0f);
    Step();
    EXPECT_NEAR(0.0f, ForceOn(riding).x, 1e-4f);
    // k = min(mass / dt, drag x area) = 0.5; u = 0 - 2.
    EXPECT_NEAR(0.5f * 2.0f, ForceOn(still).x, 1e-4f);
}

TEST_F(BuoyancyEffector2DTest, RecordsWithoutAreaOrNotDynamicGetNoForce)
{
    // The last case is the control: an ordinary box that must be pushed. It shows that the pools
    // work at all, so a missing force in the others means something.
    struct Case
    {
        const char* what;
    } cases[] = {{"kinematic"}, {"sensor"}, {"auto mass density 0"}, {"edge"}, {"floating"}};
    std::vector<Rigidbody2D*> bodies;
    for (const Case& c : cases)
    {
        const float x = float(&c - cases) * 30.0f;
        MakePool(Vector3f(x, 0, 0), Vector2f(10, 10)).SetSurfaceLevel(100.0f);
        Rigidbody2D& body = MakeBody(Vector3f(x, 0, 0));
        const std::string what = c.what;
        if (what == "edge")
        {
            Add<EdgeCollider2D>(body.GetGameObject());
        }
        else
        {
            BoxCollider2D& box = Add<BoxCollider2D>(body.GetGameObject());
            if (what == "sensor")
                box.SetIsTrigger(true);
            if (what == "auto mass density 0")
            {
                // The order matters here too: without auto mass the density of 0 would be refused
                // and the box would keep its old one.
                body.SetUseAutoMass(true);
                box.SetDensity(0.0f);
            }
        }
        if (what == "kinematic")
            body.SetBodyType(Rigidbody2D::kKinematic);
        bodies.push_back(&body);
    }
    Step();
    for (size_t i = 0; i < bodies.size(); ++i)
    {
        SCOPED_TRACE(cases[i].what);
        // True for the last case only, so new cases without a force belong before "floating". Its
        // unit box is wholly under and gets about 2 x 1 x 10 = 20 upwards, far above the limit of
        // 1.
        const bool floats = i + 1 == bodies.size();
        EXPECT_EQ(floats, ForceOn(*bodies[i]).y > 1.0f) << ForceOn(*bodies[i]).y;
    }
}

TEST_F(BuoyancyEffector2DTest, SmallNetForceLeavesASleepingBodyAsleep)
{
    // In a fluid of almost no density the force stays below the sleep tolerance.
    BuoyancyEffector2D& pool = MakePool(Vector3f(0, 0, 0), Vector2f(10, 10));
    // The box is centred on the surface, so about half of it is under: 0.0001 x 0.5 x 10 is a push
    // of only 0.0005.
    pool.SetDensity(1e-4f);
    pool.SetAngularDrag(0.0f);
    Rigidbody2D& box = MakeBox(Vector3f(0, 5, 0), Vector2f(1, 1), 1.0f);
    // One step while awake lets the pool record the contact; the sleeping body is then tested as a
    // recorded one.
    Step();
    ASSERT_EQ(1u, pool.GetContacts().size());
    // Putting a solver body to sleep clears its velocity and force, so the exact 0 read below
    // means that no update has added to it since.
    box.SetSleeping(true);
    Step(3);
    EXPECT_TRUE(box.IsSleeping());
    EXPECT_EQ(0.0f, ForceOn(box).y);
    // A new density wakes the recorded bodies, and the next update pushes them.
    pool.SetDensity(2.0f);
    // Checked before the next step, which shows that the setter itself wakes the body. With
    // density 2 the same half box gets about 2 x 0.5 x 10 = 10.
    EXPECT_FALSE(box.IsSleeping());
    Step();
    EXPECT_GT(ForceOn(box).y, 1.0f);
}

// A pool's density, flow or drag that was not a number reached the buoyancy force: a scene's load
// checks no consistency, so the stored values take their defaults as they are read.
TEST_F(BuoyancyEffector2DTest, StoredValuesAreClampedAndNaNTakesTheDefault)
{
    auto* pool = static_cast<BuoyancyEffector2D*>(
        Object::Produce(TypeOf<BuoyancyEffector2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(2.0f, pool->GetDensity());
    EXPECT_EQ(5.0f, pool->GetLinearDrag());
    EXPECT_EQ(5.0f, pool->GetAngularDrag());
    // The angle is clamped, not wrapped: 720 becomes the upper limit and not 0.
    pool->SetFlowAngle(720.0f);
    EXPECT_EQ(359.9999f, pool->GetFlowAngle());
    pool->SetDensity(-3.0f);
    EXPECT_EQ(0.0f, pool->GetDensity());
    pool->SetSurfaceLevel(-2e6f);
    EXPECT_EQ(-1000000.0f, pool->GetSurfaceLevel());

    // A value that no other stored field has, so the four fields can be found in the written bytes
    // without knowing their offsets.
    const float mark = 1.2345f;
    pool->SetDensity(mark);
    pool->SetLinearDrag(mark);
    pool->SetFlowMagnitude(mark);
    pool->SetSurfaceLevel(mark);
    std::vector<uint8_t> bytes = TransferTest::Write(*pool);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    int replaced = 0;
    // Tries every byte position, and the bound keeps the last comparison of four bytes inside the
    // buffer.
    for (size_t at = 0; at + sizeof(float) <= bytes.size(); ++at)
        if (std::memcmp(bytes.data() + at, &mark, sizeof(float)) == 0)
        {
            std::memcpy(bytes.data() + at, &nan, sizeof(float));
            ++replaced;
        }
    // One hit for each of the four marked setters. A field that is not stored, or a chance match
    // elsewhere, would stop the test before the read.
    ASSERT_EQ(4, replaced);
    // CheckConsistency is deliberately not called after this: the read alone has to replace the
    // NaNs.
    ASSERT_TRUE(TransferTest::Read(*pool, bytes));
    EXPECT_EQ(2.0f, pool->GetDensity());
    EXPECT_EQ(5.0f, pool->GetLinearDrag());
    EXPECT_EQ(0.0f, pool->GetFlowMagnitude());
    EXPECT_EQ(0.0f, pool->GetSurfaceLevel());
    // The pool was produced without a game object to own it, so the test destroys it itself.
    DestroySingleObject(pool);
}
} // namespace
