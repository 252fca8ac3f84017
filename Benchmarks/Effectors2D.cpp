// 600 fixed steps of the 2D physics module over 500 boxes floating in one buoyancy pool and 500 boxes
// carried by one conveyor, the effectors recording their contacts and acting after every step;
// beside it the same scene without effectors, whose contacts a plain loop walks after every step to
// give the same buoyancy, drag and conveyor pushes (the forces' own cost floor). Both must leave
// every box at the same place before anything is timed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Comparisons.h"
#include "Benchmarks/FreshScenes.h"
#include "Benchmarks/Physics2DEngine.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics2D/BuoyancyEffector2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2Contact.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Solver/b2Settings.h"
#include "Runtime/Physics2D/Solver/b2World.h"
#include "Runtime/Physics2D/SurfaceEffector2D.h"

namespace
{
// Boxes in each group, so a scene has 1,000. The constants below configure the effectors and also
// feed LoopScene's own formulas, so a change reaches both sides.
const int kBoxes = 500;
const int kSteps = 600;
const float kSpacing = 2.0f;
const float kDensity = 2.0f;
const float kDrag = 5.0f;
const float kSpeed = 3.0f;
const float kForceScale = 0.1f;
// The pool's top (its surface) at y 0; the belt's top at y -20.
const float kBeltTop = -20.0f;

// The pool, the belt and the boxes; the effectors only when asked.
struct FluidAndBelt
{
    GameObject* pool = nullptr;
    GameObject* belt = nullptr;
    std::vector<GameObject*> boxes;
    std::vector<Rigidbody2D*> bodies;

    explicit FluidAndBelt(bool effectors)
    {
        // The boxes stand at x 0 to 998. The pool is 1,010 wide around x 500, so it spans -5 to
        // 1,005 and leaves a margin at both ends.
        const float width = float(kBoxes) * kSpacing + 10.0f;
        pool = &CreateGameObject("Pool", "Transform", "BoxCollider2D", nullptr);
        pool->QueryComponentTransform()->SetPosition(Vector3f(width * 0.5f - 5.0f, -5.0f, 0.0f));
        BoxCollider2D* water = pool->QueryComponent<BoxCollider2D>();
        water->SetSize(Vector2f(width, 10.0f));
        // A trigger reports contacts without pushing back, so boxes can sink into the pool instead
        // of standing on it.
        water->SetIsTrigger(true);
        belt = &CreateGameObject("Belt", "Transform", "BoxCollider2D", nullptr);
        belt->QueryComponentTransform()->SetPosition(Vector3f(width * 0.5f - 5.0f, kBeltTop - 0.5f, 0.0f));
        // Twice the pool's width, from x -510 to 1,510, so that the boxes at the front still have
        // belt under them while they are carried along.
        belt->QueryComponent<BoxCollider2D>()->SetSize(Vector2f(width * 2.0f, 1.0f));
        if (effectors)
        {
            water->SetUsedByEffector(true);
            auto* fluid = static_cast<BuoyancyEffector2D*>(AddComponent(*pool, "BuoyancyEffector2D"));
            // Measured from the pool's centre at y -5. Float's caller passes the same surface as y
            // 0 in world space, and the two have to agree.
            fluid->SetSurfaceLevel(5.0f); // the box's top: y 0
            fluid->SetDensity(kDensity);
            fluid->SetLinearDrag(kDrag);
            fluid->SetAngularDrag(kDrag);
            belt->QueryComponent<BoxCollider2D>()->SetUsedByEffector(true);
            auto* conveyor = static_cast<SurfaceEffector2D*>(AddComponent(*belt, "SurfaceEffector2D"));
            conveyor->SetSpeed(kSpeed);
            conveyor->SetForceScale(kForceScale);
        }
        // The order matters to CheckAgreement: bodies 0 to 499 float and 500 to 999 ride the belt.
        // Both groups use the same x positions, so box 0 and box 500 both start at x 0.
        for (int i = 0; i < 2 * kBoxes; ++i)
        {
            GameObject& box = CreateGameObject("Box", "Transform", nullptr);
            const bool floating = i < kBoxes;
            const float x = float(i % kBoxes) * kSpacing;
            // Floating boxes start with their centre slightly above the surface and have to
            // settle; belt boxes start with their centre half a unit above its top.
            box.QueryComponentTransform()->SetPosition(Vector3f(x, floating ? 0.2f : kBeltTop + 0.5f, 0.0f));
            auto* body = static_cast<Rigidbody2D*>(AddComponent(box, "Rigidbody2D"));
            AddComponent(box, "BoxCollider2D");
            // Set after the collider is attached, as the mass is to follow from the collider's
            // shape.
            body->SetUseAutoMass(true);
            boxes.push_back(&box);
            bodies.push_back(body);
        }
    }
    // Takes the objects out of the one shared 2D world, so the next scene does not meet the boxes
    // of this one.
    ~FluidAndBelt()
    {
        for (GameObject* box : boxes)
            DestroyObjectHighLevel(box);
        DestroyObjectHighLevel(pool);
        DestroyObjectHighLevel(belt);
    }
    b2Vec2 Position(size_t i) const
    {
        const Vector2f p = bodies[i]->GetPosition();
        return b2Vec2(p.x, p.y);
    }
};

struct EffectorScene : FluidAndBelt
{
    EffectorScene() : FluidAndBelt(true) {}
    // No force is applied here: the effectors act within the module's own FixedUpdate.
    void Run(int steps) const
    {
        Physics2DManager& manager = *GetPhysicsManager2D();
        for (int i = 0; i < steps; ++i)
            manager.FixedUpdate();
    }
};

b2Vec2 VelocityAtPoint(const b2Body* body, const b2Vec2& point)
{
    // Linear velocity plus the part due to spin about the centre of mass. At 2 radians per second,
    // a point one unit to the right of the centre moves upwards 2 units per second faster than the
    // centre.
    return body->GetLinearVelocity() + b2Cross(body->GetAngularVelocity(), point - body->GetWorldCenter());
}

// The scene without effectors: after every step a loop over the world's contacts gives each box
// touching the pool its buoyancy and drag, and each box on the belt its push.
struct LoopScene : FluidAndBelt
{
    // Borrowed from the two colliders, and used to recognise pool and belt contacts by pointer.
    // The base class is constructed first, so both colliders exist when these are read.
    b2Fixture* water;
    b2Fixture* surface;
    LoopScene()
        : FluidAndBelt(false), water(pool->QueryComponent<BoxCollider2D>()->GetFixtures()[0]),
          surface(belt->QueryComponent<BoxCollider2D>()->GetFixtures()[0])
    {
    }

    void Float(b2Body* body, b2Fixture* fixture, float surfaceY, float invDt, const b2Vec2& gravity) const
    {
        const auto* polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
        b2Vec2 centroid(0.0f, 0.0f);
        // Gives the area of the part of the box below surfaceY and, through centroid, the centre
        // of that part. Forces act there and not at the box's centre, which is what rights a
        // tilted box.
        const float area = CalculatePolygonSubmergedArea(body->GetTransform(), polygon->m_count, polygon->m_vertices,
                                                         fixture->m_massData, surfaceY, centroid);
        // A box that is practically out of the water gets neither lift nor drag.
        if (area < 1.1920929e-07f)
            return;
        // Lift is the weight of the displaced fluid, against gravity. With area 0.5, density 2 and
        // gravity (0, -9.81) the force is (0, 9.81), which holds a box of mass 1.
        b2Vec2 force = -kDensity * area * gravity;
        // Drag opposes the motion relative to the pool. The mass * invDt limit is the force that
        // would cancel that motion within one step, so strong drag cannot throw the box backwards.
        // With mass 1, 50 steps a second and area 0.5 it is min(50, 2.5) = 2.5.
        force -= std::min(body->GetMass() * invDt, kDrag * area) *
                 (VelocityAtPoint(body, centroid) - VelocityAtPoint(water->GetBody(), centroid));
        // A negligible force is dropped, since applying it would wake the body.
        if (force.LengthSquared() > b2_linearSleepTolerance * b2_linearSleepTolerance)
            body->ApplyForce(force, centroid, true);
        const float torque = body->GetAngularVelocity() * std::min(body->GetInertia() * invDt, kDrag * area);
        // Squared so that one test serves both directions of spin.
        if (torque * torque > b2_angularSleepTolerance * b2_angularSleepTolerance)
        {
            // The torque is written directly into the body, which does not wake it as ApplyForce
            // does.
            body->WakeUp();
            body->m_torque -= torque;
        }
    }

    static void Push(b2Contact* contact, bool beltIsA)
    {
        // Without contact points the manifold has no usable normal.
        if (contact->GetManifold()->pointCount == 0)
            return;
        b2WorldManifold world;
        contact->GetWorldManifold(&world);
        // The solver's normal points from fixture A to fixture B. Flipping it when the belt is B
        // makes m point from the belt to the box in both cases. For a box on top, m is (0, 1) and
        // the tangent (1, 0), so the belt carries towards positive x.
        const b2Vec2 m = beltIsA ? world.normal : -world.normal;
        const b2Vec2 tangent(m.y, -m.x);
        b2Body* body = (beltIsA ? contact->GetFixtureB() : contact->GetFixtureA())->GetBody();
        // An impulse proportional to the speed still missing. From rest, mass 1 gets 3 * 0.1 =
        // 0.3; at speed 0.3 the next is 0.27. The box thus approaches the belt's speed without
        // passing it, and one that is faster is slowed.
        const float j = (kSpeed - b2Dot(body->GetLinearVelocity(), tangent)) * kForceScale * body->GetMass();
        body->WakeUp();
        // The mass in j cancels against the inverse mass, so light and heavy boxes gain the same
        // speed.
        body->m_linearVelocity += body->m_invMass * (j * tangent);
    }

    void Run(int steps) const
    {
        Physics2DManager& manager = *GetPhysicsManager2D();
        const float invDt = 1.0f / GetTimeManager().GetFixedDeltaTime();
        const Vector2f g = GetPhysics2DSettings().GetGravity();
        const b2Vec2 gravity(g.x, g.y);
        for (int i = 0; i < steps; ++i)
        {
            // The step comes first, so the loop sees the contacts as this step left them, and its
            // forces take effect in the next step. Applying them before the step would shift them
            // against the effectors and the positions would drift apart.
            manager.FixedUpdate();
            for (b2Contact* contact = GetPhysicsWorld2D()->GetContactList(); contact != nullptr;
                 contact = contact->GetNext())
            {
                // The list also holds pairs whose bounding boxes overlap without the shapes
                // meeting.
                if (!contact->IsTouching())
                    continue;
                b2Fixture* a = contact->GetFixtureA();
                b2Fixture* b = contact->GetFixtureB();
                if (a == water || b == water)
                {
                    // Either fixture may come first in a contact, so the box is whichever one is
                    // not the pool.
                    b2Fixture* other = a == water ? b : a;
                    Float(other->GetBody(), other, 0.0f, invDt, gravity);
                }
                else if (a == surface || b == surface)
                    Push(contact, a == surface);
            }
        }
    }
};

bool CheckAgreement(benchmark::State& state)
{
    // The static runs the comparison once, on the first call, and both benchmarks reuse its
    // result.
    static const bool agreed = []
    {
        if (!StartPhysics2DEngine())
        {
            fprintf(stderr, "Effectors2D: the engine or its 2D world did not start\n");
            return false;
        }
        std::vector<b2Vec2> moved;
        {
            // This scene lives in an inner block so that it is destroyed before LoopScene is
            // built. Both use the same physics world, and the positions are copied out before the
            // bodies go.
            const EffectorScene effectors;
            effectors.Run(kSteps);
            for (size_t i = 0; i < effectors.bodies.size(); ++i)
                moved.push_back(effectors.Position(i));
        }
        const LoopScene loop;
        loop.Run(kSteps);
        for (size_t i = 0; i < loop.bodies.size(); ++i)
        {
            // Index i means the same box in both scenes because the shared base class creates them
            // in the same order.
            const b2Vec2 a = moved[i], b = loop.Position(i);
            if (std::fabs(a.x - b.x) > 1e-3f || std::fabs(a.y - b.y) > 1e-3f)
            {
                fprintf(stderr, "Effectors2D: box %zu is at (%g, %g) moved by the effectors, (%g, %g) by the loop\n", i,
                        a.x, a.y, b.x, b.y);
                return false;
            }
        }
        // And moved as they should: floating half under (centre on the surface), carried along the belt.
        if (!(std::fabs(moved[0].y) < 0.02f) || !(moved[kBoxes].x > 20.0f))
        {
            // Agreement alone would also hold if nothing had moved in either scene. The conditions
            // are written as negated comparisons, so a position that is not a number ends here
            // too.
            fprintf(stderr, "Effectors2D: the boxes did not float (%g) or ride (%g)\n", moved[0].y, moved[kBoxes].x);
            return false;
        }
        return true;
    }();
    // Done on each call and not inside the static, because each benchmark has its own state to
    // mark.
    if (!agreed)
        state.SkipWithError("the effectors and the loop disagree on the boxes");
    return agreed;
}

void BM_Effectors2DModuleStep(benchmark::State& state)
{
    if (CheckAgreement(state))
        TimeFreshScenes<EffectorScene>(state, kSteps);
}
BENCHMARK(BM_Effectors2DModuleStep)->Unit(benchmark::kMillisecond);

void BM_Effectors2DLoopForces(benchmark::State& state)
{
    if (CheckAgreement(state))
        TimeFreshScenes<LoopScene>(state, kSteps);
}
BENCHMARK(BM_Effectors2DLoopForces)->Unit(benchmark::kMillisecond);
} // namespace

// What tools/bench --all reports of this program: engine run, peer run, aim (see Comparisons.h).
BENCHMARK_COMPARE("BM_Effectors2DModuleStep", "BM_Effectors2DLoopForces", "<=1.3");
