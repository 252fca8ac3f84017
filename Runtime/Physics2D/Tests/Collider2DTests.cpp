// 2D colliders: which body their fixtures hang on and where, the shapes the box, circle and
// capsule build (and refuse), their stored form, material and density, and the collision records
// the world's listener keeps for them while the world steps.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Meshes/Geometry/Polygon2D.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/RaycastHit2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Physics2D/Solver/b2BroadPhase.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"
#include "Tests/Support/LogCapture.h"

namespace
{
class Collider2DTest : public Physics2DFixture
{
protected:
    template<class T>
    T& AddCollider(GameObject& go)
    {
        std::string error;
        auto* collider = static_cast<T*>(AddComponent(go, TypeOf<T>()->GetName(), &error));
        EXPECT_NE(nullptr, collider) << error;
        go.SetSupportedMessagesDirty();
        return *collider;
    }

    // The polygon vertices of the collider's one fixture, rounded to 1e-4 so that sets compare.
    static std::set<std::pair<long, long>> Vertices(const Collider2D& collider)
    {
        std::set<std::pair<long, long>> result;
        if (collider.GetShapeCount() != 1)
            return result;
        const auto* polygon = static_cast<const b2PolygonShape*>(collider.GetFixtures()[0]->GetShape());
        for (int i = 0; i < polygon->m_count; ++i)
            result.insert({std::lround(polygon->m_vertices[i].x * 1e4), std::lround(polygon->m_vertices[i].y * 1e4)});
        return result;
    }

    static const CollisionListener2D::Records& Records()
    {
        return GetPhysicsManager2D()->GetCollisionListener().GetRecords();
    }
};

using Corners = std::set<std::pair<long, long>>;
Corners Box(float hx, float hy, float cx = 0.0f, float cy = 0.0f)
{
    Corners result;
    for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f})
            result.insert({std::lround((cx + sx * hx) * 1e4), std::lround((cy + sy * hy) * 1e4)});
    return result;
}

TEST_F(Collider2DTest, FixturesHangOnTheNearestUsableBodyInItsSpace)
{
    const float quarter = 1.5707963f;
    // On its own body turned 90 degrees, wherever it stands: the shape lies in body space as in
    // its local space.
    {
        Rigidbody2D& body = MakeBody(Vector3f(5.0f, 3.0f, 0.0f), TurnAboutZ(quarter));
        BoxCollider2D& box = AddCollider<BoxCollider2D>(body.GetGameObject());
        box.SetSize(Vector2f(2.0f, 1.0f));
        ASSERT_EQ(1, box.GetShapeCount());
        EXPECT_EQ(body.GetBody(), box.GetAttachedBody());
        EXPECT_EQ(&body, box.GetAttachedRigidbody(false));
        EXPECT_EQ(Box(1.0f, 0.5f), Vertices(box));
    }
    // A child at local (1, 0) under a body turned 90 degrees (the quaternion as given and negated):
    // its origin is body point (1, 0).
    for (float sign : {1.0f, -1.0f})
    {
        const Quaternionf q = TurnAboutZ(quarter);
        Rigidbody2D& parent = MakeBody(Vector3f(2.0f, 2.0f, 0.0f), Quaternionf(sign * q.x, sign * q.y, sign * q.z, sign * q.w));
        GameObject& child = MakeObject("Child", Vector3f(0, 0, 0), Quaternionf::identity(), &TransformOf(parent));
        child.QueryComponentTransform()->SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
        BoxCollider2D& box = AddCollider<BoxCollider2D>(child);
        EXPECT_EQ(parent.GetBody(), box.GetAttachedBody()) << sign;
        const Vector3f origin = box.GetColliderTransformation().MultiplyPoint3(Vector3f(0, 0, 0));
        EXPECT_NEAR(1.0f, origin.x, 1e-5f) << sign;
        EXPECT_NEAR(0.0f, origin.y, 1e-5f) << sign;
        EXPECT_EQ(Box(0.5f, 0.5f, 1.0f, 0.0f), Vertices(box)) << sign;
    }
    // Tilted 60 degrees about x below an untilted body: flattened onto the body's plane.
    {
        Rigidbody2D& parent = MakeBody(Vector3f(0, 0, 0));
        GameObject& child = MakeObject("Tilted", Vector3f(0, 0, 0), TurnAboutX(1.0471976f), &TransformOf(parent));
        BoxCollider2D& box = AddCollider<BoxCollider2D>(child);
        box.SetSize(Vector2f(2.0f, 2.0f));
        EXPECT_EQ(Box(1.0f, 0.5f), Vertices(box));
    }
    // Without a body anywhere: the ground body, with the world pose in the shape.
    {
        GameObject& loose = MakeObject("Loose", Vector3f(3.0f, -1.0f, 0.0f), Quaternionf::identity());
        BoxCollider2D& box = AddCollider<BoxCollider2D>(loose);
        EXPECT_EQ(GetPhysicsGroundBody2D(), box.GetAttachedBody());
        EXPECT_EQ(nullptr, box.GetAttachedRigidbody(false));
        EXPECT_EQ(Box(0.5f, 0.5f, 3.0f, -1.0f), Vertices(box));
    }
}

TEST_F(Collider2DTest, ABodyComingAndGoingMovesTheCollidersBelowIt)
{
    Rigidbody2D& top = MakeBody(Vector3f(0, 0, 0));
    GameObject& middle = MakeObject("Middle", Vector3f(0, 0, 0), Quaternionf::identity(), &TransformOf(top));
    GameObject& leaf = MakeObject("Leaf", Vector3f(0, 1, 0), Quaternionf::identity(), middle.QueryComponentTransform());
    CircleCollider2D& circle = AddCollider<CircleCollider2D>(leaf);
    EXPECT_EQ(top.GetBody(), circle.GetAttachedBody());

    // A body added in between takes the collider over.
    std::string error;
    auto* between = static_cast<Rigidbody2D*>(AddComponent(middle, "Rigidbody2D", &error));
    ASSERT_NE(nullptr, between) << error;
    EXPECT_EQ(between->GetBody(), circle.GetAttachedBody());

    // Removed again, the collider goes back up; without the top body, to the ground.
    DestroyObjectHighLevel(between);
    EXPECT_EQ(top.GetBody(), circle.GetAttachedBody());
    top.GetGameObject().Deactivate(kNormalDeactivate);
    EXPECT_EQ(0, circle.GetShapeCount());
    GameObject& other = MakeObject("Other", Vector3f(0, 0, 0), Quaternionf::identity());
    leaf.QueryComponentTransform()->SetParent(other.QueryComponentTransform());
    other.SetSupportedMessagesDirty();
    leaf.SetSupportedMessagesDirty();
    circle.RecreateCollider(false, nullptr);
    EXPECT_EQ(GetPhysicsGroundBody2D(), circle.GetAttachedBody());
}

TEST_F(Collider2DTest, ShapesAreBuiltFromTheirSizesAndTheScaleOrRefused)
{
    GameObject& go = MakeObject("Box", Vector3f(0, 0, 0), Quaternionf::identity());
    BoxCollider2D& box = AddCollider<BoxCollider2D>(go);
    box.SetSize(Vector2f(0.0f, 5.0f));
    EXPECT_EQ(0.0001f, box.GetSize().x);
    EXPECT_EQ(Collider2D::kShapeNotBuilt, box.GetErrorState());
    EXPECT_EQ(0, box.GetShapeCount());
    box.SetSize(Vector2f(1.0f, 5.0f));
    EXPECT_EQ(Collider2D::kNoError, box.GetErrorState());
    EXPECT_EQ(Box(0.5f, 2.5f), Vertices(box));
    // Mirrored, the same four corners (the hull is built again).
    go.QueryComponentTransform()->SetLocalScale(Vector3f(-1.0f, 1.0f, 1.0f));
    box.RecreateCollider(true, nullptr);
    EXPECT_EQ(Box(0.5f, 2.5f), Vertices(box));

    struct CircleCase
    {
        Vector3f scale;
        float radius;
    };
    const CircleCase circles[] = {{Vector3f(2, -3, 1), 3.0f}, {Vector3f(0, 2, 1), 2.0f}, {Vector3f(0, 0, 1), 0.0001f}};
    for (const CircleCase& c : circles)
    {
        GameObject& round = MakeObject("Circle", Vector3f(0, 0, 0), Quaternionf::identity());
        round.QueryComponentTransform()->SetLocalScale(c.scale);
        CircleCollider2D& circle = AddCollider<CircleCollider2D>(round);
        circle.SetRadius(1.0f);
        ASSERT_EQ(1, circle.GetShapeCount()) << c.radius;
        EXPECT_NEAR(c.radius, circle.GetFixtures()[0]->GetShape()->m_radius, 1e-6f);
    }

    struct CapsuleCase
    {
        Vector2f size;
        int direction;
        Vector3f scale;
        bool built;
        float radius;
        float capY; // the upper cap's height (vertical) or the right cap's x (horizontal)
        bool inner;
    };
    const CapsuleCase capsules[] = {
        {Vector2f(0.5f, 1.0f), 0, Vector3f(1, 1, 1), true, 0.25f, 0.25f, true},
        // Wider than tall: a circle of half its width, the caps 0.0001 apart at its centre.
        {Vector2f(2.0f, 1.0f), 0, Vector3f(1, 1, 1), true, 1.0f, 0.00005f, false},
        {Vector2f(0.004f, 1.0f), 0, Vector3f(1, 1, 1), false, 0, 0, false},
        // x scaled away: vertical refused (its radius is that axis), horizontal a circle.
        {Vector2f(1.0f, 1.0f), 0, Vector3f(0, 1, 1), false, 0, 0, false},
        {Vector2f(1.0f, 1.0f), 1, Vector3f(0, 1, 1), true, 0.5f, 0.0f, false},
        {Vector2f(2.0f, 0.5f), 1, Vector3f(1, 1, 1), true, 0.25f, 0.75f, true},
    };
    for (const CapsuleCase& c : capsules)
    {
        GameObject& pill = MakeObject("Capsule", Vector3f(0, 0, 0), Quaternionf::identity());
        pill.QueryComponentTransform()->SetLocalScale(c.scale);
        CapsuleCollider2D& capsule = AddCollider<CapsuleCollider2D>(pill);
        capsule.SetDirection(CapsuleCollider2D::CapsuleDirection(c.direction));
        capsule.SetSize(c.size);
        const std::string label = std::to_string(c.size.x) + " " + std::to_string(c.direction);
        ASSERT_EQ(c.built ? 1 : 0, capsule.GetShapeCount()) << label;
        EXPECT_EQ(c.built ? Collider2D::kNoError : Collider2D::kShapeNotBuilt, capsule.GetErrorState()) << label;
        if (!c.built)
            continue;
        const auto* shape = static_cast<const b2CapsuleShape*>(capsule.GetFixtures()[0]->GetShape());
        EXPECT_EQ(b2Shape::e_capsule, shape->GetType());
        EXPECT_NEAR(c.radius, shape->m_radius, 1e-6f) << label;
        EXPECT_NEAR(c.capY, c.direction == 0 ? shape->m_cap2.y : shape->m_cap2.x, 1e-6f) << label;
        EXPECT_EQ(c.inner, shape->HasInnerPolygon()) << label;
    }
}

// Older boxes and circles stored their offset as "m_Center".
struct OlderBoxCollider2D
{
    PPtr<GameObject> gameObject;
    uint8_t enabled = 1;
    float density = 1.0f;
    PPtr<Object> material;
    bool trigger = false, usedByEffector = false;
    Vector2f center = Vector2f(2.0f, 3.0f);
    Vector2f size = Vector2f(4.0f, 1.0f);

    static const char* GetTypeString() { return "BoxCollider2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(density, "m_Density");
        transfer.Transfer(material, "m_Material");
        transfer.Transfer(trigger, "m_IsTrigger");
        transfer.Transfer(usedByEffector, "m_UsedByEffector");
        transfer.Align();
        transfer.Transfer(center, "m_Center");
        transfer.Transfer(size, "m_Size");
    }
};

TEST_F(Collider2DTest, StoredFormRoundTripsReadsTheOldCentreAndRepairsHostileValues)
{
    auto* box =
        static_cast<BoxCollider2D*>(Object::Produce(TypeOf<BoxCollider2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    OlderBoxCollider2D older;
    TypeTree tree;
    GenerateTypeTree(older, tree, kNoTransferInstructionFlags);
    ASSERT_TRUE(TransferTest::SafeReadObject(*box, tree, TransferTest::Write(older)));
    EXPECT_EQ(2.0f, box->GetOffset().x);
    EXPECT_EQ(3.0f, box->GetOffset().y);
    EXPECT_EQ(4.0f, box->GetSize().x);

    const std::vector<uint8_t> bytes = TransferTest::Write(*box);
    auto* copy =
        static_cast<BoxCollider2D*>(Object::Produce(TypeOf<BoxCollider2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(TransferTest::Read(*copy, bytes));
    EXPECT_EQ(bytes, TransferTest::Write(*copy));

    // A NaN offset or size and a huge density are repaired.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<uint8_t> hostile = bytes;
    // From the end: size (8), offset (8), two flags and their padding (4), material (12), density (4).
    const size_t density = bytes.size() - (8 + 8 + 4 + 12 + 4);
    memcpy(hostile.data() + bytes.size() - 16, &nan, 4);
    memcpy(hostile.data() + bytes.size() - 4, &nan, 4);
    ASSERT_TRUE(TransferTest::Read(*copy, hostile));
    copy->CheckConsistency();
    EXPECT_EQ(0.0f, copy->GetOffset().x);
    EXPECT_EQ(0.0f, copy->GetOffset().y);
    EXPECT_EQ(1.0f, copy->GetSize().x);
    EXPECT_EQ(1.0f, copy->GetSize().y);
    const float huge = 5000000.0f;
    memcpy(hostile.data() + density, &huge, 4);
    ASSERT_TRUE(TransferTest::Read(*copy, hostile));
    copy->CheckConsistency();
    EXPECT_EQ(1000000.0f, copy->GetDensity());
    DestroySingleObject(box);
    DestroySingleObject(copy);
}

TEST_F(Collider2DTest, AStoredNaNDensityBecomesZeroAndTheAutoMassStaysFinite)
{
    // A stored NaN density passed the consistency clamp and made the automatic mass, and so the body, NaN.
    auto* stored =
        static_cast<BoxCollider2D*>(Object::Produce(TypeOf<BoxCollider2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    std::vector<uint8_t> bytes = TransferTest::Write(*stored);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    memcpy(bytes.data() + bytes.size() - (8 + 8 + 4 + 12 + 4), &nan, 4);
    ASSERT_TRUE(TransferTest::Read(*stored, bytes));
    stored->CheckConsistency();
    EXPECT_EQ(0.0f, stored->GetDensity());
    DestroySingleObject(stored);

    // On a dynamic auto-mass body the zero density gives the floor mass, not NaN.
    Rigidbody2D& body = MakeBody(Vector3f(0, 0, 0));
    body.SetUseAutoMass(true);
    BoxCollider2D& box = AddCollider<BoxCollider2D>(body.GetGameObject());
    box.SetDensity(nan);
    EXPECT_EQ(0.0f, box.GetDensity());
    EXPECT_TRUE(std::isfinite(body.GetMass()));
    EXPECT_TRUE(std::isfinite(body.GetBody()->GetMass()));
    Step();
    EXPECT_TRUE(std::isfinite(body.GetPosition().y));
}

TEST_F(Collider2DTest, MaterialAndDensityReachTheFixtures)
{
    Rigidbody2D& body = MakeBody(Vector3f(0, 0, 0));
    BoxCollider2D& box = AddCollider<BoxCollider2D>(body.GetGameObject());
    ASSERT_EQ(1, box.GetShapeCount());
    EXPECT_EQ(0.4f, box.GetFriction());
    EXPECT_EQ(0.0f, box.GetBounciness());
    // Not auto mass: the fixture density is 1, the body keeps its stored mass.
    EXPECT_EQ(1.0f, box.GetFixtures()[0]->GetDensity());
    EXPECT_NEAR(1.0f, body.GetBody()->GetMass(), 1e-6f);
    {
        LogCapture log;
        box.SetDensity(2.0f);
        EXPECT_NE(std::string::npos, log.Text().find("Density cannot be set on the collider unless it is attached "
                                                     "to a dynamic rigid-body that is using auto-mass."))
            << log.Text();
        EXPECT_EQ(1.0f, box.GetDensity());
    }
    body.SetUseAutoMass(true);
    box.RecreateCollider(false, nullptr);
    box.SetDensity(5000000.0f);
    EXPECT_EQ(1000000.0f, box.GetDensity());
    EXPECT_NEAR(1000000.0f, body.GetMass(), 1.0f);
    box.SetDensity(3.0f);
    EXPECT_NEAR(3.0f, body.GetMass(), 1e-4f);
}

TEST_F(Collider2DTest, TouchingPairsKeepOneRecordThroughRebuildsAndLoseItSilentlyOnDeactivation)
{
    GameObject& ground = MakeObject("Ground", Vector3f(0, 0, 0), Quaternionf::identity());
    BoxCollider2D& floor = AddCollider<BoxCollider2D>(ground);
    floor.SetSize(Vector2f(10.0f, 1.0f));
    Rigidbody2D& body = MakeBody(Vector3f(0, 1.2f, 0));
    BoxCollider2D& box = AddCollider<BoxCollider2D>(body.GetGameObject());
    EXPECT_FALSE(box.IsTouching(&floor));
    Step(30);
    ASSERT_EQ(1u, Records().size());
    const Collision2D& record = Records().begin()->second;
    EXPECT_EQ(Collision2D::kStay, record.m_ContactMode);
    EXPECT_TRUE(record.m_Reported);
    EXPECT_EQ(1, record.m_TouchCount);
    EXPECT_EQ(2, record.m_ContactCount);
    EXPECT_TRUE(box.IsTouching(&floor));
    EXPECT_TRUE(floor.IsTouching(&box));
    EXPECT_FALSE(box.IsTouching(&box));
    EXPECT_FALSE(box.IsTouching(nullptr));
    EXPECT_TRUE(box.IsTouchingLayers(~0));
    EXPECT_FALSE(box.IsTouchingLayers(0));
    // The normal points from the record's first collider to its second.
    const float expectedY = record.m_Collider == &floor ? 1.0f : -1.0f;
    EXPECT_NEAR(expectedY, record.m_Normal.y, 1e-5f);

    // Rebuilt while touching (a changed offset): the record goes on, reported, as a stay.
    box.SetOffset(Vector2f(0.01f, 0.0f));
    ASSERT_EQ(1u, Records().size());
    EXPECT_EQ(Collision2D::kRecreated, Records().begin()->second.m_ContactMode);
    Step();
    ASSERT_EQ(1u, Records().size());
    EXPECT_EQ(Collision2D::kStay, Records().begin()->second.m_ContactMode);
    EXPECT_TRUE(Records().begin()->second.m_Reported);

    // Moved off the ground (a rebuild that no longer touches): one exit, then nothing.
    box.SetOffset(Vector2f(20.0f, 0.0f));
    Step();
    EXPECT_EQ(0u, Records().size());
    EXPECT_FALSE(box.IsTouching(&floor));

    // Back on, then deactivated: the records go at once, without an exit.
    box.SetOffset(Vector2f(0.0f, 0.0f));
    body.WakeUp();
    Step(2);
    ASSERT_EQ(1u, Records().size());
    body.GetGameObject().Deactivate(kNormalDeactivate);
    EXPECT_EQ(0u, Records().size());
    EXPECT_EQ(0, box.GetShapeCount());
}

TEST_F(Collider2DTest, ATriggerChangeRebuildsAsSensorsAndKeepsThePair)
{
    GameObject& ground = MakeObject("Ground", Vector3f(0, 0, 0), Quaternionf::identity());
    BoxCollider2D& floor = AddCollider<BoxCollider2D>(ground);
    floor.SetSize(Vector2f(10.0f, 1.0f));
    Rigidbody2D& body = MakeBody(Vector3f(0, 0.9f, 0));
    BoxCollider2D& box = AddCollider<BoxCollider2D>(body.GetGameObject());
    Step(2);
    ASSERT_EQ(1u, Records().size());
    EXPECT_FALSE(Records().begin()->second.m_Trigger);
    box.SetIsTrigger(true);
    ASSERT_EQ(1, box.GetShapeCount());
    EXPECT_TRUE(box.GetFixtures()[0]->IsSensor());
    Step();
    ASSERT_EQ(1u, Records().size());
    EXPECT_TRUE(Records().begin()->second.m_Trigger);
    EXPECT_TRUE(Records().begin()->second.m_Reported);
}

TEST_F(Collider2DTest, TheLayerMatrixAndIgnoredPairsKeepContactsAway)
{
    GameObject& ground = MakeObject("Ground", Vector3f(0, 0, 0), Quaternionf::identity());
    BoxCollider2D& floor = AddCollider<BoxCollider2D>(ground);
    floor.SetSize(Vector2f(10.0f, 1.0f));
    Rigidbody2D& body = MakeBody(Vector3f(0, 1.0f, 0));
    BoxCollider2D& box = AddCollider<BoxCollider2D>(body.GetGameObject());

    GetPhysicsManager2D()->IgnoreCollision(&floor, &box, true);
    EXPECT_TRUE(GetPhysicsManager2D()->GetIgnoreCollision(&box, &floor));
    Step(30);
    EXPECT_EQ(0u, Records().size());
    EXPECT_LT(body.GetPosition().y, 0.0f); // fell through

    GetPhysicsManager2D()->IgnoreCollision(&box, &floor, false);
    body.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(0, 1.0f, 0));
    body.GetGameObject().SetLayer(8);
    GetPhysics2DSettings().IgnoreLayerCollision(0, 8, true);
    body.SetVelocity(Vector2f(0, 0));
    Step(30);
    EXPECT_EQ(0u, Records().size());
    GetPhysics2DSettings().IgnoreLayerCollision(0, 8, false);
    body.GetGameObject().QueryComponentTransform()->SetPosition(Vector3f(0, 1.0f, 0));
    body.SetVelocity(Vector2f(0, 0));
    box.RecalculateContacts();
    Step(30);
    EXPECT_EQ(1u, Records().size());
    EXPECT_NEAR(1.015f, body.GetPosition().y, 0.01f);
}
TEST_F(Collider2DTest, ABodysMaterialAndTypeReachItsCollidersInPlaceOrThroughARebuildThatKeepsThePair)
{
    GameObject& ground = MakeObject("Ground", Vector3f(0, 0, 0), Quaternionf::identity());
    BoxCollider2D& floor = AddCollider<BoxCollider2D>(ground);
    floor.SetSize(Vector2f(10.0f, 1.0f));
    Rigidbody2D& body = MakeBody(Vector3f(0, 0.95f, 0));
    BoxCollider2D& box = AddCollider<BoxCollider2D>(body.GetGameObject());
    CircleCollider2D& circle = AddCollider<CircleCollider2D>(body.GetGameObject());
    circle.SetOffset(Vector2f(0.0f, 3.0f)); // clear of the ground
    Step(2);
    ASSERT_EQ(1u, Records().size());

    // A material given to the body changes every attached collider's fixtures, not rebuilt.
    auto* material = static_cast<PhysicsMaterial2D*>(
        Object::Produce(TypeOf<PhysicsMaterial2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    material->SetFriction(0.7f);
    material->SetBounciness(-2.0f);
    EXPECT_EQ(0.0f, material->GetBounciness());
    material->SetBounciness(0.3f);
    const b2Fixture* before = box.GetFixtures()[0];
    body.SetMaterial(material);
    EXPECT_EQ(before, box.GetFixtures()[0]);
    EXPECT_EQ(0.7f, box.GetFriction());
    EXPECT_EQ(0.3f, circle.GetBounciness());
    dynamic_array<Collider2D*> attached(kMemTempAlloc);
    EXPECT_EQ(2, body.GetAttachedColliders(attached));

    // A type change rebuilds them and keeps the touching pair; a kinematic body's fixtures weigh 1.
    body.SetUseAutoMass(true);
    body.SetBodyType(Rigidbody2D::kKinematic);
    ASSERT_EQ(1u, Records().size());
    EXPECT_EQ(Collision2D::kRecreated, Records().begin()->second.m_ContactMode);
    EXPECT_EQ(1.0f, box.GetFixtures()[0]->GetDensity());
    // Being rebuilt, the pair does not count as touching until the next step finds it again.
    EXPECT_FALSE(body.IsTouching(&floor));
    body.SetBodyType(Rigidbody2D::kDynamic);
    EXPECT_EQ(box.GetDensity(), box.GetFixtures()[0]->GetDensity());
    Step();
    ASSERT_EQ(1u, Records().size());
    EXPECT_EQ(Collision2D::kStay, Records().begin()->second.m_ContactMode);
    EXPECT_TRUE(Records().begin()->second.m_Reported);
    EXPECT_TRUE(body.IsTouching(&floor));
    EXPECT_TRUE(body.IsTouchingLayers(1));
    const Vector2f at = body.GetPosition();
    EXPECT_TRUE(body.OverlapPoint(Vector2f(at.x, at.y + 3.0f))); // in the circle
    EXPECT_FALSE(body.OverlapPoint(Vector2f(at.x, at.y + 1.5f))); // between box and circle
    DestroySingleObject(material);
}
TEST_F(Collider2DTest, OnlyTransformChangesThatMoveTheShapeOnItsBodyRebuildIt)
{
    Rigidbody2D& body = MakeBody(Vector3f(0, 0, 0));
    BoxCollider2D& own = AddCollider<BoxCollider2D>(body.GetGameObject());
    GameObject& child = MakeObject("Child", Vector3f(1, 0, 0), Quaternionf::identity(), &TransformOf(body));
    CircleCollider2D& below = AddCollider<CircleCollider2D>(child);
    // A rebuild gives fresh fixtures with the resolved friction: a marked friction shows that none came.
    auto mark = [](Collider2D& collider) { collider.GetFixtures()[0]->m_friction = 0.123f; };
    auto kept = [](const Collider2D& collider) { return collider.GetFixtures()[0]->GetFriction() == 0.123f; };
    mark(own);
    mark(below);

    // The body's own moves and turns leave both in place on the body.
    TransformOf(body).SetPositionAndRotation(Vector3f(3, 4, 0), TurnAboutZ(0.7f));
    EXPECT_TRUE(kept(own));
    EXPECT_TRUE(kept(below));

    // The child's own move puts its circle elsewhere on the body; the body's box stays.
    child.QueryComponentTransform()->SetLocalPosition(Vector3f(2, 0, 0));
    ASSERT_EQ(1, below.GetShapeCount());
    EXPECT_FALSE(kept(below));
    EXPECT_TRUE(kept(own));
    EXPECT_NEAR(2.0f, static_cast<const b2CircleShape*>(below.GetFixtures()[0]->GetShape())->m_p.x, 1e-5f);

    // A new parent that is the same body changes nothing.
    GameObject& middle = MakeObject("Middle", Vector3f(0, 0, 0), Quaternionf::identity(), &TransformOf(body));
    mark(below);
    child.QueryComponentTransform()->SetParent(middle.QueryComponentTransform());
    EXPECT_TRUE(kept(below));

    // The body's scale rebuilds its own box at the new size.
    TransformOf(body).SetLocalScale(Vector3f(2, 3, 1));
    EXPECT_FALSE(kept(own));
    EXPECT_EQ(Box(1.0f, 1.5f), Vertices(own));

    // While physics writes poses back, transform messages do not reach colliders.
    mark(below);
    GetPhysicsManager2D()->SetTransformMessageEnabled(false);
    child.QueryComponentTransform()->SetLocalPosition(Vector3f(0, 1, 0));
    GetPhysicsManager2D()->SetTransformMessageEnabled(true);
    EXPECT_TRUE(kept(below));

    // Bounds: the union of the fixtures in x and y, at the transform's z.
    GameObject& loose = MakeObject("Loose", Vector3f(2, -1, 5), Quaternionf::identity());
    BoxCollider2D& box = AddCollider<BoxCollider2D>(loose);
    box.SetSize(Vector2f(4.0f, 2.0f));
    const AABB bounds = box.GetBounds();
    EXPECT_NEAR(2.0f, bounds.m_Center.x, 1e-5f);
    EXPECT_NEAR(-1.0f, bounds.m_Center.y, 1e-5f);
    EXPECT_EQ(5.0f, bounds.m_Center.z);
    EXPECT_NEAR(2.0f, bounds.m_Extent.x, 1e-5f);
    EXPECT_NEAR(1.0f, bounds.m_Extent.y, 1e-5f);
    box.SetEnabled(false);
    EXPECT_EQ(0, box.GetShapeCount());
    EXPECT_EQ(2.0f, box.GetBounds().m_Center.x);
    EXPECT_EQ(0.0f, box.GetBounds().m_Extent.x);
}

TEST_F(Collider2DTest, ABoxTakesAnOutlinesBoundsAsOffsetAndSize)
{
    GameObject& go = MakeObject("Outlined", Vector3f(0, 0, 0), Quaternionf::identity());
    BoxCollider2D& box = AddCollider<BoxCollider2D>(go);
    Polygon2D outline;
    const Vector2f points[] = {Vector2f(0, 0), Vector2f(4, 0), Vector2f(4, 2)};
    outline.SetPoints(points, 3);
    MessageData data;
    data.SetData(&outline, GetBuiltinTypeRecord("Polygon2D"));
    go.SendMessageAny(MessageIdentifier::kSetPolygon2D, data);
    EXPECT_EQ(2.0f, box.GetOffset().x);
    EXPECT_EQ(1.0f, box.GetOffset().y);
    EXPECT_EQ(4.0f, box.GetSize().x);
    EXPECT_EQ(2.0f, box.GetSize().y);
    EXPECT_EQ(Box(2.0f, 1.0f, 2.0f, 1.0f), Vertices(box));
    Polygon2D empty;
    empty.SetPoints(nullptr, 0);
    box.SetPolygon2D(&empty);
    EXPECT_EQ(4.0f, box.GetSize().x);
}
// A loaded game object may have no transform: its collider wakes, is switched and resized
// without a place to stand, and makes no fixtures.
TEST_F(Collider2DTest, AColliderOnAGameObjectWithoutATransformMakesNoFixtures)
{
    GameObject& go = CreateGameObject("Bare", nullptr);
    m_GameObjects.push_back(go.GetInstanceID());
    ASSERT_EQ(nullptr, go.QueryComponentTransform());
    ASSERT_TRUE(go.IsActive());
    auto* box = static_cast<BoxCollider2D*>(
        Object::Produce(TypeOf<BoxCollider2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(nullptr, box);
    go.AddComponentInternal(box); // woken as a level's component is
    EXPECT_EQ(0, box->GetShapeCount());
    box->SetEnabled(false);
    box->SetEnabled(true);
    box->SetSize(Vector2f(2.0f, 1.0f));
    EXPECT_EQ(0, box->GetShapeCount());
    // A script on the same object still asks for its bounds and casts from it.
    EXPECT_EQ(0.0f, box->GetBounds().m_Center.x);
    EXPECT_EQ(0.0f, box->GetBounds().m_Extent.x);
    RaycastHit2D hit;
    EXPECT_EQ(0, box->Raycast(Vector2f(1.0f, 0.0f), 10.0f, -1, -1e30f, 1e30f, &hit, 1));
}

// A loaded transform may have no game object: it holds no body, and a collider below it looks
// past it for one above (the ground body when there is none), both when its fixtures are made and
// when it is asked with none.
TEST_F(Collider2DTest, AParentTransformWithoutAGameObjectIsLookedPastForTheBody)
{
    for (const bool bodyAbove : {true, false})
    {
        Rigidbody2D* body = bodyAbove ? &MakeBody(Vector3f(2.0f, 0.0f, 0.0f)) : nullptr;
        GameObject& middle = MakeObject("Middle", Vector3f(2.0f, 0.0f, 0.0f), Quaternionf::identity(),
                                        body != nullptr ? &TransformOf(*body) : nullptr);
        GameObject& leaf =
            MakeObject("Leaf", Vector3f(3.0f, 0.0f, 0.0f), Quaternionf::identity(), middle.QueryComponentTransform());
        Transform& bare = *middle.QueryComponentTransform();
        bare.m_GameObject = nullptr;
        CircleCollider2D& circle = AddCollider<CircleCollider2D>(leaf);
        EXPECT_EQ(body != nullptr ? body->GetBody() : GetPhysicsGroundBody2D(), circle.GetAttachedBody());
        const Vector3f origin = circle.GetColliderTransformation().MultiplyPoint3(Vector3f(0, 0, 0));
        EXPECT_NEAR(bodyAbove ? 1.0f : 3.0f, origin.x, 1e-5f);
        circle.SetEnabled(false);
        ASSERT_EQ(0, circle.GetShapeCount());
        EXPECT_EQ(body, circle.GetAttachedRigidbody(true));
        bare.m_GameObject = &middle;
    }
}

// A body made above a loaded transform without a game object walks down to tell the colliders
// below it, and each collider walks up to find its body: both look past that transform.
TEST_F(Collider2DTest, ABodyMadeAboveATransformWithoutAGameObjectTakesTheCollidersBelowIt)
{
    GameObject& top = MakeObject("Top", Vector3f(2.0f, 0.0f, 0.0f), Quaternionf::identity());
    GameObject& middle =
        MakeObject("Middle", Vector3f(2.0f, 0.0f, 0.0f), Quaternionf::identity(), top.QueryComponentTransform());
    GameObject& leaf =
        MakeObject("Leaf", Vector3f(3.0f, 0.0f, 0.0f), Quaternionf::identity(), middle.QueryComponentTransform());
    CircleCollider2D& circle = AddCollider<CircleCollider2D>(leaf);
    ASSERT_EQ(GetPhysicsGroundBody2D(), circle.GetAttachedBody());
    Transform& bare = *middle.QueryComponentTransform();
    bare.m_GameObject = nullptr;
    std::string error;
    auto* body = static_cast<Rigidbody2D*>(AddComponent(top, "Rigidbody2D", &error));
    ASSERT_NE(nullptr, body) << error;
    EXPECT_EQ(body->GetBody(), circle.GetAttachedBody());
    EXPECT_EQ(body, circle.GetAttachedRigidbody(true));
    const Vector3f origin = circle.GetColliderTransformation().MultiplyPoint3(Vector3f(0, 0, 0));
    EXPECT_NEAR(1.0f, origin.x, 1e-5f);
    bare.m_GameObject = &middle;
}

TEST_F(Collider2DTest, SettersAndRepairsHoldSizesRadiiAndDirectionsInTheirRanges)
{
    GameObject& go = MakeObject("Round", Vector3f(0, 0, 0), Quaternionf::identity());
    CircleCollider2D& circle = AddCollider<CircleCollider2D>(go);
    struct RadiusCase
    {
        float set, stored;
    };
    // Within 0.000001 of the stored radius nothing changes; outside the range it is clamped.
    for (const RadiusCase& c : {RadiusCase{0.5000005f, 0.5f}, RadiusCase{0.0f, 0.0001f},
                                RadiusCase{2000000.0f, 1000000.0f}, RadiusCase{2.0f, 2.0f}})
    {
        circle.SetRadius(c.set);
        EXPECT_EQ(c.stored, circle.GetRadius()) << c.set;
        EXPECT_NEAR(c.stored, circle.GetFixtures()[0]->GetShape()->m_radius, 1e-6f) << c.set;
    }

    BoxCollider2D& box = AddCollider<BoxCollider2D>(MakeObject("Box", Vector3f(0, 0, 0), Quaternionf::identity()));
    // A size within 0.00001 of the stored one changes nothing, not even the minimum rule.
    box.SetSize(Vector2f(1.000005f, 1.0f));
    EXPECT_EQ(1.0f, box.GetSize().x);
    box.SetOffset(Vector2f(0.000005f, 0.0f));
    EXPECT_EQ(0.0f, box.GetOffset().x);

    // Capsule directions outside 0 and 1 (compared unsigned) become vertical on repair; any
    // non-zero one builds horizontally until then.
    CapsuleCollider2D& capsule =
        AddCollider<CapsuleCollider2D>(MakeObject("Capsule", Vector3f(0, 0, 0), Quaternionf::identity()));
    capsule.SetSize(Vector2f(2.0f, 0.5f));
    capsule.SetDirection(CapsuleCollider2D::CapsuleDirection(-1));
    ASSERT_EQ(1, capsule.GetShapeCount());
    EXPECT_NEAR(0.25f, capsule.GetFixtures()[0]->GetShape()->m_radius, 1e-6f);
    capsule.CheckConsistency();
    EXPECT_EQ(CapsuleCollider2D::kVertical, capsule.GetDirection());

    // Without a renderer there are no local bounds to fit: the reset shape stays.
    box.Reset();
    box.SmartReset();
    EXPECT_EQ(1.0f, box.GetSize().x);
    EXPECT_EQ(0.0f, box.GetOffset().x);
}
// The broad phase's pairing: every pair of overlapping boxes of which one moved (was made, touched
// or moved out of its fat box) since the last pairing, reported once, and none naming a box
// destroyed since, even where a box made later takes its id.
struct BroadPhasePairs
{
    std::vector<std::string> pairs;
    void AddPair(void* a, void* b)
    {
        std::string pair = {a != nullptr ? *static_cast<const char*>(a) : '?',
                            b != nullptr ? *static_cast<const char*>(b) : '?'};
        std::sort(pair.begin(), pair.end());
        pairs.push_back(pair);
    }
    std::vector<std::string> Sorted()
    {
        std::vector<std::string> sorted = pairs;
        std::sort(sorted.begin(), sorted.end());
        pairs.clear();
        return sorted;
    }
};

b2AABB Span(float left, float right)
{
    b2AABB box;
    box.lowerBound.Set(left, 0.0f);
    box.upperBound.Set(right, 1.0f);
    return box;
}

TEST(BroadPhase2D, PairsEachMovedBoxOnceAndNeverOneDestroyedSince)
{
    static char names[] = "ABCDEFG";
    b2BroadPhase phase;
    BroadPhasePairs found;
    const int32_t a = phase.CreateProxy(Span(0.0f, 1.0f), &names[0]);
    const int32_t b = phase.CreateProxy(Span(0.5f, 1.5f), &names[1]);
    const int32_t c = phase.CreateProxy(Span(1.4f, 2.4f), &names[2]);
    const int32_t d = phase.CreateProxy(Span(10.0f, 11.0f), &names[3]);
    phase.UpdatePairs(&found);
    EXPECT_EQ((std::vector<std::string>{"AB", "BC"}), found.Sorted());
    phase.UpdatePairs(&found);
    EXPECT_TRUE(found.Sorted().empty()) << "nothing moved since";

    // B touched twice and A once; C destroyed and E made where it was (perhaps under its id); G made
    // over D, D touched and destroyed; F made over A and B and destroyed before the pairing.
    phase.TouchProxy(b);
    phase.TouchProxy(a);
    phase.TouchProxy(b);
    phase.DestroyProxy(c);
    const int32_t e = phase.CreateProxy(Span(1.4f, 2.4f), &names[4]);
    const int32_t g = phase.CreateProxy(Span(10.5f, 11.5f), &names[6]);
    phase.TouchProxy(d);
    phase.DestroyProxy(d);
    const int32_t f = phase.CreateProxy(Span(0.2f, 0.8f), &names[5]);
    phase.DestroyProxy(f);
    phase.UpdatePairs(&found);
    EXPECT_EQ((std::vector<std::string>{"AB", "BE"}), found.Sorted());

    // A box made under the id of one destroyed in the same round is paired once.
    phase.DestroyProxy(e);
    const int32_t h = phase.CreateProxy(Span(1.4f, 2.4f), &names[4]);
    phase.TouchProxy(h);
    phase.UpdatePairs(&found);
    EXPECT_EQ((std::vector<std::string>{"BE"}), found.Sorted());
    for (const int32_t proxy : {a, b, g, h})
        phase.DestroyProxy(proxy);
    EXPECT_EQ(0, phase.GetProxyCount());
}

TEST(BroadPhase2D, DestroyingBoxesNotYetPairedCostsAboutWhatMakingThemDid)
{
    // A scene's colliders made and unloaded before the world steps: each destruction used to walk
    // every box waiting for its pairing.
    using Clock = std::chrono::steady_clock;
    constexpr int kBoxes = 100000;
    static char name = 'X';
    b2BroadPhase phase;
    std::vector<int32_t> proxies(kBoxes);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < kBoxes; ++i)
        proxies[size_t(i)] = phase.CreateProxy(Span(2.0f * float(i), 2.0f * float(i) + 1.0f), &name);
    const Clock::duration made = Clock::now() - start;
    const Clock::time_point destroying = Clock::now();
    for (const int32_t proxy : proxies)
        phase.DestroyProxy(proxy);
    const Clock::duration destroyed = Clock::now() - destroying;
    EXPECT_LT(destroyed, made * 4 + std::chrono::milliseconds(100))
        << "made in " << std::chrono::duration<double, std::milli>(made).count() << " ms, destroyed in "
        << std::chrono::duration<double, std::milli>(destroyed).count() << " ms";
    BroadPhasePairs found;
    phase.UpdatePairs(&found);
    EXPECT_TRUE(found.Sorted().empty());
    EXPECT_EQ(0, phase.GetProxyCount());
}

} // namespace
