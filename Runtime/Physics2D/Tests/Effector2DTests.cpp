// 2D effectors: contacts gathered from the world's events (while disabled too), the collider mask in
// the contact filter, and the area and point effectors' forces and drag on the bodies touching them,
// read from the solver bodies right after the update that gave them.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Physics2D/AreaEffector2D.h"
#include "Runtime/Physics2D/PointEffector2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Physics2D/Solver/b2Body.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

namespace
{
constexpr float kPi = 3.14159265f;

class Effector2DTest : public Physics2DFixture
{
protected:
    void SetUp() override
    {
        Physics2DFixture::SetUp();
        if (HasFatalFailure())
            return;
        GetPhysics2DSettings().SetGravity(Vector2f(0.0f, 0.0f));
    }

    // A trigger box used by an effector of class T on a fresh object; the collider comes first (the
    // effector reaches it through the added-component message) unless effectorFirst.
    template<class T>
    T& MakeEffector(const Vector3f& position, const Vector2f& size,
                    const Quaternionf& rotation = Quaternionf::identity(), bool effectorFirst = false)
    {
        GameObject& go = MakeObject("Effector", position, rotation);
        T* effector = effectorFirst ? &Add<T>(go) : nullptr;
        BoxCollider2D& box = Add<BoxCollider2D>(go);
        box.SetSize(size);
        box.SetIsTrigger(true);
        box.SetUsedByEffector(true);
        if (effector == nullptr)
            effector = &Add<T>(go);
        return *effector;
    }

    Rigidbody2D& MakeBall(const Vector3f& position, float radius = 0.25f, float mass = 1.0f)
    {
        Rigidbody2D& body = MakeBody(position);
        body.SetMass(mass);
        Add<CircleCollider2D>(body.GetGameObject()).SetRadius(radius);
        return body;
    }

    static Vector2f ForceOn(Rigidbody2D& body)
    {
        return Vector2f(body.GetBody()->m_force.x, body.GetBody()->m_force.y);
    }
    static float TorqueOn(Rigidbody2D& body) { return body.GetBody()->m_torque; }
    static Vector2f VelocityOf(Rigidbody2D& body)
    {
        return Vector2f(body.GetBody()->GetLinearVelocity().x, body.GetBody()->GetLinearVelocity().y);
    }
};

// The force that the update after the first step (the one that began the contact) leaves on the body.
TEST_F(Effector2DTest, AreaEffectorPushesAlongItsAngleLocalOrGlobal)
{
    const float quarter = kPi * 0.5f;
    const Quaternionf turned = TurnAboutZ(quarter);
    const Quaternionf negated(-turned.x, -turned.y, -turned.z, -turned.w);
    struct Case
    {
        bool global;
        float angle;
        Quaternionf rotation;
        Vector2f expected;
    } cases[] = {
        {false, 0.0f, turned, Vector2f(0.0f, 10.0f)},   {true, 0.0f, turned, Vector2f(10.0f, 0.0f)},
        {false, 0.0f, negated, Vector2f(0.0f, 10.0f)},  {true, 90.0f, Quaternionf::identity(), Vector2f(0.0f, 10.0f)},
        {false, 90.0f, turned, Vector2f(-10.0f, 0.0f)}, {true, -180.0f, turned, Vector2f(-10.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "global " << c.global << " angle " << c.angle);
        const float x = float(&c - cases) * 20.0f;
        AreaEffector2D& area = MakeEffector<AreaEffector2D>(Vector3f(x, 0, 0), Vector2f(4, 4), c.rotation);
        area.SetUseGlobalAngle(c.global);
        area.SetForceAngle(c.angle);
        Rigidbody2D& ball = MakeBall(Vector3f(x, 0, 0));
        Step();
        ASSERT_EQ(1u, area.GetContacts().size());
        EXPECT_NEAR(c.expected.x, ForceOn(ball).x, 1e-4f);
        EXPECT_NEAR(c.expected.y, ForceOn(ball).y, 1e-4f);
        // At the centre of mass: no torque.
        EXPECT_EQ(0.0f, TorqueOn(ball));
    }
}

TEST_F(Effector2DTest, BodyInAnAreaEffectorAcceleratesAtMagnitudeOverMass)
{
    AreaEffector2D& area = MakeEffector<AreaEffector2D>(Vector3f(0, 0, 0), Vector2f(100, 100));
    area.SetUseGlobalAngle(true);
    Rigidbody2D& ball = MakeBall(Vector3f(0, 0, 0), 0.25f, 2.0f);
    const int steps = 50;
    Step(steps);
    // The first update's force acts from the second step on.
    const float expected = 10.0f / 2.0f * float(steps - 1) * FixedDelta();
    EXPECT_NEAR(expected, ball.GetVelocity().x, expected * 0.01f);
    EXPECT_NEAR(0.0f, ball.GetVelocity().y, 1e-5f);
}

TEST_F(Effector2DTest, AreaEffectorDragSlowsAndTargetOnTheColliderTurnsTheBody)
{
    AreaEffector2D& area = MakeEffector<AreaEffector2D>(Vector3f(0, 0, 0), Vector2f(4, 4));
    area.SetForceMagnitude(0.0f);
    area.SetDrag(2.0f);
    area.SetAngularDrag(4.0f);
    Rigidbody2D& ball = MakeBall(Vector3f(0, 0, 0));
    // Only the effector's drag slows it.
    ball.SetDrag(0.0f);
    ball.SetAngularDrag(0.0f);
    ball.SetVelocity(Vector2f(3.0f, 0.0f));
    ball.SetAngularVelocity(90.0f);
    Step();
    const float dt = FixedDelta();
    const float v = VelocityOf(ball).x, w = ball.GetBody()->GetAngularVelocity();
    Step();
    EXPECT_FLOAT_EQ(v / (1.0f + 2.0f * dt), VelocityOf(ball).x);
    EXPECT_FLOAT_EQ(w / (1.0f + 4.0f * dt), ball.GetBody()->GetAngularVelocity());
    // A body that cannot turn keeps its spin from angular drag.
    ball.SetFreezeRotation(true);
    ball.GetBody()->SetAngularVelocity(1.0f);
    Step();
    EXPECT_EQ(1.0f, ball.GetBody()->GetAngularVelocity());

    // An off-centre collider pushed at its bounds' centre is turned; at the centre of mass it is not.
    AreaEffector2D& upward = MakeEffector<AreaEffector2D>(Vector3f(50, 0, 0), Vector2f(4, 4));
    upward.SetUseGlobalAngle(true);
    upward.SetForceAngle(90.0f);
    Rigidbody2D& body = MakeBody(Vector3f(50, 0, 0));
    Add<CircleCollider2D>(body.GetGameObject()).SetRadius(0.25f);
    CircleCollider2D& offset = Add<CircleCollider2D>(body.GetGameObject());
    offset.SetRadius(0.25f);
    offset.SetOffset(Vector2f(1.0f, 0.0f));
    for (const int target : {0, 1})
    {
        upward.SetForceTarget(EffectorSelection2D(target));
        Step();
        ASSERT_EQ(2u, upward.GetContacts().size());
        if (target == 0)
            EXPECT_NEAR(0.0f, TorqueOn(body), 1e-5f);
        else
        {
            // Bounds from x = 49.75 to 51.25: their centre is 0.5 right of the centre of mass at 50.5.
            const float lever = 50.5f - body.GetBody()->GetWorldCenter().x;
            EXPECT_NEAR(lever * 10.0f, TorqueOn(body), 1e-3f);
            EXPECT_GT(TorqueOn(body), 0.0f);
        }
        // One force for the body, not one per collider.
        EXPECT_NEAR(10.0f, ForceOn(body).y, 1e-4f);
    }
}

TEST_F(Effector2DTest, PointEffectorFalloffsOverDistance)
{
    struct Case
    {
        float distance;
        float constant, inverseLinear, inverseSquared;
    } cases[] = {{0.5f, 8, 8, 8}, {1, 8, 8, 8}, {2, 8, 4, 2}, {4, 8, 2, 0.5f}};
    for (const Case& c : cases)
    {
        const float expected[] = {c.constant, c.inverseLinear, c.inverseSquared};
        for (int mode = 0; mode < 3; ++mode)
        {
            const Vector2f f = PointEffector2D::ForceFor(Vector2f(1, 1), Vector2f(1 + c.distance, 1), 8.0f, 1.0f, mode);
            EXPECT_FLOAT_EQ(expected[mode], f.x) << c.distance << " mode " << mode;
            EXPECT_EQ(0.0f, f.y);
        }
    }
    // A scale shrinks the distance that divides; below float epsilon the direction is not normalised.
    EXPECT_FLOAT_EQ(2.0f, PointEffector2D::ForceFor(Vector2f(0, 0), Vector2f(0, 8), 8.0f, 0.5f, 1).y);
    const Vector2f tiny = PointEffector2D::ForceFor(Vector2f(0, 0), Vector2f(1e-8f, 0), 8.0f, 1.0f, 0);
    EXPECT_FLOAT_EQ(8e-8f, tiny.x);
    // An unknown mode leaves the direction.
    EXPECT_FLOAT_EQ(1.0f, PointEffector2D::ForceFor(Vector2f(0, 0), Vector2f(3, 0), 8.0f, 1.0f, 7).x);

    // In the world: a ball 2 to the right of the effector's origin, repelled with inverse-linear falloff.
    PointEffector2D& point = MakeEffector<PointEffector2D>(Vector3f(0, 0, 0), Vector2f(10, 10));
    point.SetForceMagnitude(8.0f);
    point.SetForceMode(kEffectorForceInverseLinear);
    Rigidbody2D& ball = MakeBall(Vector3f(2, 0, 0));
    Step();
    EXPECT_NEAR(4.0f, ForceOn(ball).x, 1e-5f);
    EXPECT_NEAR(0.0f, ForceOn(ball).y, 1e-5f);
    // A negative magnitude pulls it in.
    point.SetForceMagnitude(-8.0f);
    point.SetForceMode(kEffectorForceConstant);
    Step();
    EXPECT_LT(ForceOn(ball).x, -7.9f);
}

TEST_F(Effector2DTest, PointEffectorAveragesABodysRecordsAndMeasuresFromItsBody)
{
    // Two colliders of one body, above and below the effector on a body: the mean of the two
    // upward and downward pushes cancels, the mean target is the body's middle.
    Rigidbody2D& source = MakeBody(Vector3f(0, 0, 0));
    source.SetBodyType(Rigidbody2D::kKinematic);
    BoxCollider2D& box = Add<BoxCollider2D>(source.GetGameObject());
    box.SetSize(Vector2f(10, 10));
    box.SetIsTrigger(true);
    box.SetUsedByEffector(true);
    PointEffector2D& point = Add<PointEffector2D>(source.GetGameObject());
    point.SetForceMagnitude(8.0f);
    point.SetForceTarget(kEffectorSelectCollider);
    Rigidbody2D& body = MakeBody(Vector3f(3, 0, 0));
    for (const float y : {2.0f, -2.0f})
    {
        CircleCollider2D& circle = Add<CircleCollider2D>(body.GetGameObject());
        circle.SetRadius(0.5f);
        circle.SetOffset(Vector2f(0.0f, y));
    }
    Step();
    ASSERT_EQ(2u, point.GetContacts().size());
    // Each record: direction (3, ±2)/√13 times 8; the mean is (8 · 3/√13, 0).
    EXPECT_NEAR(8.0f * 3.0f / std::sqrt(13.0f), ForceOn(body).x, 1e-4f);
    EXPECT_NEAR(0.0f, ForceOn(body).y, 1e-4f);
    EXPECT_NEAR(0.0f, TorqueOn(body), 1e-4f);
}

// The source is the effector object's position (its body's origin when it has one) or the centre of
// its touching fixture's bounds: a trigger box offset 2 to the left of the object.
TEST_F(Effector2DTest, PointEffectorSourceIsTheObjectOrItsColliderBounds)
{
    struct Case
    {
        EffectorSelection2D source;
        bool body;
        float expected;
    } cases[] = {{kEffectorSelectRigidbody, false, 4.0f},
                 {kEffectorSelectRigidbody, true, 4.0f},
                 {kEffectorSelectCollider, false, 2.0f},
                 {kEffectorSelectCollider, true, 2.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "source " << c.source << " body " << c.body);
        const float y = float(&c - cases) * 20.0f;
        GameObject& go = MakeObject("Point", Vector3f(0, y, 0), Quaternionf::identity());
        if (c.body)
            Add<Rigidbody2D>(go).SetBodyType(Rigidbody2D::kStatic);
        BoxCollider2D& box = Add<BoxCollider2D>(go);
        box.SetSize(Vector2f(8, 2));
        box.SetOffset(Vector2f(-2, 0));
        box.SetIsTrigger(true);
        box.SetUsedByEffector(true);
        PointEffector2D& point = Add<PointEffector2D>(go);
        point.SetForceMagnitude(8.0f);
        point.SetForceMode(kEffectorForceInverseLinear);
        point.SetForceSource(c.source);
        // 2 from the object's position, 4 from the box's centre.
        Rigidbody2D& ball = MakeBall(Vector3f(2.0f, y, 0), 0.5f);
        Step();
        ASSERT_EQ(1u, point.GetContacts().size());
        EXPECT_NEAR(c.expected, ForceOn(ball).x, 1e-4f);
        EXPECT_NEAR(0.0f, ForceOn(ball).y, 1e-4f);
    }
}

TEST_F(Effector2DTest, VariationDrawsBetweenMagnitudeAndMagnitudePlusVariation)
{
    AreaEffector2D& area = MakeEffector<AreaEffector2D>(Vector3f(0, 0, 0), Vector2f(100, 100));
    area.SetUseGlobalAngle(true);
    area.SetForceVariation(5.0f);
    Rigidbody2D& ball = MakeBall(Vector3f(0, 0, 0));
    float lowest = 1e9f, highest = -1e9f;
    for (int i = 0; i < 40; ++i)
    {
        Step();
        lowest = std::min(lowest, ForceOn(ball).x);
        highest = std::max(highest, ForceOn(ball).x);
    }
    EXPECT_GE(lowest, 10.0f);
    EXPECT_LE(highest, 15.0f);
    EXPECT_GT(highest - lowest, 1.0f);
    area.SetForceVariation(0.0f);
    for (int i = 0; i < 5; ++i)
    {
        Step();
        EXPECT_EQ(10.0f, ForceOn(ball).x);
    }
}

TEST_F(Effector2DTest, DisabledEffectorKeepsItsContactsAndActsAtOnceWhenEnabled)
{
    AreaEffector2D& area = MakeEffector<AreaEffector2D>(Vector3f(0, 0, 0), Vector2f(4, 4));
    area.SetUseGlobalAngle(true);
    area.SetEnabled(false);
    Rigidbody2D& ball = MakeBall(Vector3f(0, 0, 0));
    Step(3);
    EXPECT_EQ(1u, area.GetContacts().size());
    EXPECT_EQ(0.0f, ForceOn(ball).x);
    EXPECT_EQ(0.0f, ball.GetVelocity().x);
    area.SetEnabled(true);
    Step();
    EXPECT_EQ(1u, area.GetContacts().size());
    EXPECT_EQ(10.0f, ForceOn(ball).x);
    // The ball leaves: its record goes with its contact.
    ball.SetPosition(Vector2f(30, 0));
    Step();
    EXPECT_EQ(0u, area.GetContacts().size());
}

TEST_F(Effector2DTest, ColliderMaskDecidesContactsInPlaceOfTheLayerMatrix)
{
    AreaEffector2D& area = MakeEffector<AreaEffector2D>(Vector3f(0, 0, 0), Vector2f(4, 4));
    Rigidbody2D& ball = MakeBall(Vector3f(0, 0, 0));
    ball.GetGameObject().SetLayer(8);
    area.GetGameObject().SetLayer(9);
    GetPhysics2DSettings().IgnoreLayerCollision(8, 9, true);
    Step();
    // The mask (all layers) is used, not the matrix that ignores the pair.
    EXPECT_EQ(1u, area.GetContacts().size());
    area.SetColliderMask(int(~(1u << 8)));
    Step();
    EXPECT_EQ(0u, area.GetContacts().size());
    // Without the mask the matrix decides again.
    area.SetUseColliderMask(false);
    Step();
    EXPECT_EQ(0u, area.GetContacts().size());
    GetPhysics2DSettings().IgnoreLayerCollision(8, 9, false);
    ball.GetGameObject().QueryComponent<CircleCollider2D>()->RecalculateContacts();
    Step();
    EXPECT_EQ(1u, area.GetContacts().size());
}

TEST_F(Effector2DTest, MaskTestRefusesBodiesThatAreNotDynamicAndSidesWithoutAnEffector)
{
    AreaEffector2D& area = MakeEffector<AreaEffector2D>(Vector3f(0, 0, 0), Vector2f(4, 4));
    Collider2D& effectorCollider = *area.GetGameObject().QueryComponent<BoxCollider2D>();
    ASSERT_EQ(&area, effectorCollider.GetEffector());
    Rigidbody2D& ball = MakeBall(Vector3f(0, 0, 0));
    Collider2D& other = *ball.GetGameObject().QueryComponent<CircleCollider2D>();
    struct Case
    {
        Rigidbody2D::BodyType type;
        bool passes;
    } cases[] = {{Rigidbody2D::kDynamic, true}, {Rigidbody2D::kKinematic, false}, {Rigidbody2D::kStatic, false}};
    for (const Case& c : cases)
    {
        ball.SetBodyType(c.type);
        EXPECT_EQ(c.passes, Effector2D::CheckEffectorColliderMask(&effectorCollider, &other)) << c.type;
        EXPECT_EQ(c.passes, Effector2D::CheckEffectorColliderMask(&other, &effectorCollider)) << c.type;
    }
    ball.SetBodyType(Rigidbody2D::kDynamic);
    other.SetEnabled(false);
    EXPECT_FALSE(Effector2D::CheckEffectorColliderMask(&effectorCollider, &other));
    other.SetEnabled(true);
    // Used by an effector but without one on its object: refused, and nothing is recorded for it.
    GameObject& bare = MakeObject("Bare", Vector3f(20, 0, 0), Quaternionf::identity());
    BoxCollider2D& orphan = Add<BoxCollider2D>(bare);
    orphan.SetIsTrigger(true);
    orphan.SetUsedByEffector(true);
    EXPECT_EQ(nullptr, orphan.GetEffector());
    EXPECT_FALSE(Effector2D::CheckEffectorColliderMask(&orphan, &other));
    // A contact the effector never recorded ends without touching its list.
    Step();
    ASSERT_EQ(1u, area.GetContacts().size());
    area.RemoveContact(nullptr);
    EXPECT_EQ(1u, area.GetContacts().size());
}

TEST_F(Effector2DTest, BodiesThatAreNotDynamicGetNoForceAndNoDrag)
{
    AreaEffector2D& area = MakeEffector<AreaEffector2D>(Vector3f(0, 0, 0), Vector2f(4, 4));
    // Without the mask a kinematic body with full contacts touches the effector's trigger.
    area.SetUseColliderMask(false);
    area.SetDrag(5.0f);
    Rigidbody2D& ball = MakeBall(Vector3f(0, 0, 0));
    ball.SetBodyType(Rigidbody2D::kKinematic);
    ball.SetUseFullKinematicContacts(true);
    ball.SetVelocity(Vector2f(0.5f, 0.0f));
    Step(3);
    ASSERT_EQ(1u, area.GetContacts().size());
    EXPECT_EQ(0.5f, VelocityOf(ball).x);
    EXPECT_EQ(0.0f, ForceOn(ball).x);
}

TEST_F(Effector2DTest, CollidersFindTheirEffectorInEitherOrderAndLoseItWhenItGoes)
{
    for (const bool effectorFirst : {false, true})
    {
        SCOPED_TRACE(effectorFirst);
        AreaEffector2D& area = MakeEffector<AreaEffector2D>(Vector3f(effectorFirst ? 20.0f : 0.0f, 0, 0),
                                                            Vector2f(4, 4), Quaternionf::identity(), effectorFirst);
        BoxCollider2D& box = *area.GetGameObject().QueryComponent<BoxCollider2D>();
        EXPECT_EQ(&area, box.GetEffector());
        Rigidbody2D& ball = MakeBall(Vector3f(effectorFirst ? 20.0f : 0.0f, 0, 0));
        Step();
        ASSERT_EQ(1u, area.GetContacts().size());
        DestroyObjectHighLevel(&area);
        EXPECT_EQ(nullptr, box.GetEffector());
        // The contact now ends with no effector to hear it.
        ball.SetPosition(Vector2f(100, 100));
        Step(2);
        EXPECT_EQ(0.0f, ForceOn(ball).x);
    }
}

TEST_F(Effector2DTest, ManagerUpdatesEnabledEffectorsInTheOrderAdded)
{
    AreaEffector2D& first = MakeEffector<AreaEffector2D>(Vector3f(0, 0, 0), Vector2f(4, 4));
    PointEffector2D& second = MakeEffector<PointEffector2D>(Vector3f(20, 0, 0), Vector2f(4, 4));
    const auto order = [&]
    {
        std::vector<Effector2D*> seen;
        const_cast<Physics2DManager::EffectorList&>(GetPhysicsManager2D()->GetEffectorUpdates())
            .Walk([&](Effector2D* effector) { seen.push_back(effector); });
        return seen;
    };
    EXPECT_EQ((std::vector<Effector2D*>{&first, &second}), order());
    first.SetEnabled(false);
    EXPECT_EQ((std::vector<Effector2D*>{&second}), order());
    first.SetEnabled(true);
    EXPECT_EQ((std::vector<Effector2D*>{&second, &first}), order());
    first.GetGameObject().SetSelfActive(false);
    EXPECT_EQ((std::vector<Effector2D*>{&second}), order());
}

TEST_F(Effector2DTest, StoredValuesAreClampedAndOldAreaDataPushesAlongTheWorldAngle)
{
    auto* area = static_cast<AreaEffector2D*>(
        Object::Produce(TypeOf<AreaEffector2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    auto* point = static_cast<PointEffector2D*>(
        Object::Produce(TypeOf<PointEffector2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(10.0f, area->GetForceMagnitude());
    EXPECT_EQ(-10.0f, point->GetForceMagnitude());
    EXPECT_EQ(0xFFFFFFFFu, uint32_t(area->GetColliderMask()));
    EXPECT_TRUE(area->GetUseColliderMask());

    area->SetForceAngle(400.0f);
    EXPECT_EQ(359.9999f, area->GetForceAngle());
    area->SetForceAngle(-360.0f);
    EXPECT_EQ(-359.9999f, area->GetForceAngle());
    area->SetDrag(-1.0f);
    EXPECT_EQ(0.0f, area->GetDrag());
    area->SetForceMagnitude(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(10.0f, area->GetForceMagnitude());
    point->SetDistanceScale(0.0f);
    EXPECT_EQ(0.0001f, point->GetDistanceScale());
    point->SetAngularDrag(2e6f);
    EXPECT_EQ(1000000.0f, point->GetAngularDrag());
    // Enumerations are stored as given by the setters and repaired when loaded.
    struct Case
    {
        int stored, target, mode;
    } cases[] = {{7, 0, 2}, {3, 0, 2}, {2, 0, 2}, {1, 1, 1}, {-1, 0, 2}};
    for (const Case& c : cases)
    {
        point->SetForceMode(EffectorForceMode2D(c.stored));
        point->SetForceTarget(EffectorSelection2D(c.stored));
        point->SetForceSource(EffectorSelection2D(c.stored));
        area->SetForceTarget(EffectorSelection2D(c.stored));
        EXPECT_EQ(c.stored, point->GetForceMode());
        point->CheckConsistency();
        area->CheckConsistency();
        EXPECT_EQ(c.mode, point->GetForceMode()) << c.stored;
        EXPECT_EQ(c.target, point->GetForceTarget()) << c.stored;
        EXPECT_EQ(c.target, point->GetForceSource()) << c.stored;
        EXPECT_EQ(c.target, area->GetForceTarget()) << c.stored;
    }

    // A round trip keeps every value; stored data of version 1 read by the safe reader uses the world angle.
    area->SetUseGlobalAngle(false);
    area->SetForceAngle(45.0f);
    area->SetColliderMask(0x0F);
    const std::vector<uint8_t> bytes = TransferTest::Write(*area);
    auto* copy = static_cast<AreaEffector2D*>(
        Object::Produce(TypeOf<AreaEffector2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(TransferTest::Read(*copy, bytes));
    EXPECT_EQ(bytes, TransferTest::Write(*copy));
    EXPECT_FALSE(copy->GetUseGlobalAngle());
    TypeTree tree;
    GenerateTypeTree(*area, tree, kNoTransferInstructionFlags);
    for (const int version : {2, 1})
    {
        tree.GetNode(0).m_Version = int16_t(version);
        ASSERT_TRUE(TransferTest::SafeReadObject(*copy, tree, bytes));
        EXPECT_EQ(version == 1, copy->GetUseGlobalAngle()) << version;
        EXPECT_EQ(45.0f, copy->GetForceAngle());
        EXPECT_EQ(0x0F, copy->GetColliderMask());
    }
    DestroySingleObject(copy);
    DestroySingleObject(area);
    DestroySingleObject(point);
}
// A loaded point effector's force mode 7, source -1 and a magnitude that was not a number reached
// its update: a scene's load checks no consistency, so the stored values are brought into range as
// they are read.
TEST_F(Effector2DTest, StoredOutOfRangeValuesAreRepairedAsTheyAreRead)
{
    auto* point = static_cast<PointEffector2D*>(
        Object::Produce(TypeOf<PointEffector2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    auto* area = static_cast<AreaEffector2D*>(
        Object::Produce(TypeOf<AreaEffector2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    const float mark = 1.2345f;
    point->SetForceMode(EffectorForceMode2D(7));
    point->SetForceSource(EffectorSelection2D(-1));
    point->SetForceTarget(EffectorSelection2D(2));
    point->SetForceMagnitude(mark);
    area->SetForceTarget(EffectorSelection2D(3));
    area->SetDrag(mark);
    const auto lie = [mark](std::vector<uint8_t> bytes, float value)
    {
        for (size_t at = 0; at + sizeof(float) <= bytes.size(); ++at)
            if (std::memcmp(bytes.data() + at, &mark, sizeof(float)) == 0)
                std::memcpy(bytes.data() + at, &value, sizeof(float));
        return bytes;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(TransferTest::Read(*point, lie(TransferTest::Write(*point), nan)));
    EXPECT_EQ(kEffectorForceInverseSquared, point->GetForceMode());
    EXPECT_EQ(kEffectorSelectRigidbody, point->GetForceSource());
    EXPECT_EQ(kEffectorSelectRigidbody, point->GetForceTarget());
    EXPECT_EQ(-10.0f, point->GetForceMagnitude());
    ASSERT_TRUE(TransferTest::Read(*area, lie(TransferTest::Write(*area), -std::numeric_limits<float>::infinity())));
    EXPECT_EQ(kEffectorSelectRigidbody, area->GetForceTarget());
    EXPECT_EQ(0.0f, area->GetDrag());
    DestroySingleObject(point);
    DestroySingleObject(area);
}
} // namespace
