// Rigid bodies: their stored form (current and older), falling with their transforms written back
// parents first, frozen axes, held masses and refused inertia.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/Core/Modules/Interfaces/ICloth.h"
#include "Runtime/Core/Modules/Interfaces/IVehicles.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Navigation/NavMeshObstacle.h"
#include "Runtime/Objects/ComponentAddition.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RootMotionMessage.h"

namespace
{
struct StoredRigidbody
{
    float mass = 1.0f, drag = 0.0f, angularDrag = 0.05f;
    bool useGravity = true, isKinematic = false;
    uint8_t interpolate = 0;
    int constraints = 0, collisionDetection = 0;

    static const char* GetTypeString() { return "Rigidbody"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(mass, "m_Mass");
        transfer.Transfer(drag, "m_Drag");
        transfer.Transfer(angularDrag, "m_AngularDrag");
        transfer.Transfer(useGravity, "m_UseGravity");
        transfer.Transfer(isKinematic, "m_IsKinematic");
        transfer.Transfer(interpolate, "m_Interpolate");
        transfer.Align();
        transfer.Transfer(constraints, "m_Constraints");
        transfer.Transfer(collisionDetection, "m_CollisionDetection");
    }
};

// Version 1 froze rotation with one flag.
struct StoredRigidbodyV1
{
    bool freezeRotation = false;
    static const char* GetTypeString() { return "Rigidbody"; }
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        float mass = 3.0f;
        transfer.Transfer(mass, "m_Mass");
        transfer.Transfer(freezeRotation, "m_FreezeRotation");
    }
};

constexpr float kDt = 0.02f;
constexpr float kG = 9.81f;

class RigidbodyTest : public PhysicsManagerTest
{
protected:
    void SetUp() override
    {
        PhysicsManagerTest::SetUp();
        GetTimeManager().SetFixedDeltaTime(kDt);
    }
    void TearDown() override
    {
        for (GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        PhysicsManagerTest::TearDown();
    }
    // The body joins a game object already in place, so that it takes its pose when it wakes.
    Rigidbody& Body(const char* name, const Vector3f& position, Transform* parent = nullptr,
                    const Quaternionf& rotation = Quaternionf(0, 0, 0, 1))
    {
        GameObject& go = CreateGameObjectWithHideFlags(name, true, 0, "Transform", nullptr);
        if (parent == nullptr)
            m_Objects.push_back(&go);
        Transform& transform = *go.QueryComponentTransform();
        if (parent != nullptr)
            transform.SetParent(parent);
        transform.SetPosition(position);
        transform.SetRotation(rotation);
        EXPECT_NE(AddComponent(go, "Rigidbody"), nullptr);
        return *go.QueryComponent<Rigidbody>();
    }
    static Vector3f Position(Rigidbody& body) { return body.GetGameObject().QueryComponentTransform()->GetPosition(); }

    std::vector<GameObject*> m_Objects;
};

TEST_F(RigidbodyTest, TheStoredFormIsTheLayoutAndOldFreezeRotationLoadsAsAllRotationFrozen)
{
    Rigidbody& body = Body("box", Vector3f(0, 10, 0));
    body.SetMass(2.5f);
    body.SetDrag(0.5f);
    body.SetConstraints(Rigidbody::kFreezePositionY | Rigidbody::kFreezeRotationX);
    StoredRigidbody expected;
    expected.mass = 2.5f;
    expected.drag = 0.5f;
    expected.constraints = 20;
    MemoryBlockWriter cacher(64);
    StreamedBinaryWrite<false> writer;
    writer.Init(kNoTransferInstructionFlags).InitWrite(cacher);
    body.VirtualRedirectTransfer(writer);
    writer.GetCachedWriter().CompleteWriting();
    const std::vector<uint8_t> bytes = cacher.Bytes();
    const std::vector<uint8_t> fields = WriteStreamed<false>(expected);
    ASSERT_GE(bytes.size(), fields.size());
    // After the component's reference to its game object.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - fields.size(), bytes.end()), fields);

    TypeTree tree;
    GenerateTypeTree(body, tree, kNoTransferInstructionFlags);
    const std::string layout = TransferTest::DescribeTree(tree);
    EXPECT_NE(layout.find("UInt8 m_Interpolate 1 0x4000"), std::string::npos) << layout;
    EXPECT_NE(layout.find("int m_Constraints 4 0x400001"), std::string::npos) << layout;

    for (bool freeze : {true, false})
    {
        StoredRigidbodyV1 old;
        old.freezeRotation = freeze;
        body.SetConstraints(Rigidbody::kFreezePositionX);
        const TypeTree oldTree = StoredLayoutOf(old);
        BlockedBytes oldBytes(WriteStreamed<false>(old));
        SafeBinaryRead reader;
        reader.Init(oldTree.Root(), 0, int64_t(oldBytes.Length()), kNoTransferInstructionFlags)
            .InitRead(oldBytes.Cacher(), 0, oldBytes.Length());
        body.VirtualRedirectTransfer(reader);
        reader.GetCachedReader().End();
        EXPECT_EQ(body.GetConstraints(), freeze ? 112 : 0);
    }
}

TEST_F(RigidbodyTest, ABodyFallsAndItsTransformFollows)
{
    Rigidbody& body = Body("box", Vector3f(1, 100, 2));
    ASSERT_NE(body.GetActor(), nullptr);
    EXPECT_TRUE(body.IsInScene());
    const int steps = 50;
    for (int i = 0; i < steps; ++i)
        m_Manager->FixedUpdate();
    const Vector3f p = Position(body);
    EXPECT_NEAR(p.y, 100.0f - kG * kDt * kDt * steps * (steps + 1) / 2.0f, 1e-3f);
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_NEAR(body.GetVelocity().y, -kG * kDt * steps, 1e-3f);

    // Gravity off: the body keeps its height.
    body.SetUseGravity(false);
    body.SetVelocity(Vector3f(0, 0, 0));
    const float height = Position(body).y;
    for (int i = 0; i < 10; ++i)
        m_Manager->FixedUpdate();
    EXPECT_NEAR(Position(body).y, height, 1e-5f);
}

TEST_F(RigidbodyTest, PosesAreWrittenBackParentsFirst)
{
    // Created child first, so that only the depth order puts the parent first.
    Rigidbody& parent = Body("parent", Vector3f(0, 50, 0));
    Rigidbody& child = Body("child", Vector3f(0, 52, 0), parent.GetGameObject().QueryComponentTransform());
    ASSERT_EQ(m_Manager->GetFirstBody(1), &child);
    ASSERT_EQ(m_Manager->GetFirstBody(0), &parent);
    child.SetVelocity(Vector3f(1, 0, 0));
    for (int i = 0; i < 20; ++i)
        m_Manager->FixedUpdate();
    // Written in the wrong order the parent's move would shift the child off its own pose.
    EXPECT_NEAR(Position(child).x, child.GetPosition().x, 1e-5f);
    EXPECT_NEAR(Position(child).y, child.GetPosition().y, 1e-5f);
    EXPECT_NEAR(Position(parent).y, parent.GetPosition().y, 1e-5f);
    EXPECT_NEAR(Position(child).y - Position(parent).y, 2.0f, 1e-3f);
}

// A component added at run time was attached without the game object's own attach, which left the
// message mask stale: the transform never sent kTransformChanged and a moved body stayed put.
TEST_F(RigidbodyTest, MovingTheTransformTeleportsTheBody)
{
    Rigidbody& body = Body("box", Vector3f(0, 10, 0));
    for (int i = 0; i < 5; ++i)
        m_Manager->FixedUpdate();
    Transform& transform = *body.GetGameObject().QueryComponentTransform();
    transform.SetPosition(Vector3f(3, 20, -1));
    EXPECT_EQ(body.GetPosition().x, 3.0f);
    EXPECT_EQ(body.GetPosition().y, 20.0f);
    EXPECT_EQ(body.GetPosition().z, -1.0f);
    m_Manager->FixedUpdate();
    EXPECT_LT(Position(body).y, 20.0f);
    EXPECT_GT(Position(body).y, 19.9f);
}

TEST_F(RigidbodyTest, AFrozenPositionAxisHoldsAndReleasingItLetsTheBodyGo)
{
    Rigidbody& body = Body("box", Vector3f(0, 10, 0));
    body.SetConstraints(Rigidbody::kFreezePositionY);
    for (int i = 0; i < 30; ++i)
    {
        m_Manager->FixedUpdate();
        ASSERT_EQ(body.GetVelocity().y, 0.0f);
    }
    EXPECT_NEAR(Position(body).y, 10.0f, 1e-5f);
    body.SetConstraints(0);
    for (int i = 0; i < 30; ++i)
        m_Manager->FixedUpdate();
    EXPECT_LT(Position(body).y, 9.0f); // 1.8 m of free fall
}

TEST_F(RigidbodyTest, InertiaWithAZeroComponentIsRefusedAndTheMassIsHeldInRange)
{
    Rigidbody& body = Body("box", Vector3f(0, 10, 0));
    EXPECT_EQ(body.GetInertiaTensor().y, 1.0f); // no colliders: the unit inertia
    body.SetInertiaTensor(Vector3f(2, 3, 4));
    LogCapture log;
    body.SetInertiaTensor(Vector3f(1, 0, 1));
    EXPECT_NE(log.Text().find("Inertia tensor must be larger then zero in all coordinates."), std::string::npos);
    EXPECT_EQ(body.GetInertiaTensor().y, 3.0f);
    struct Case
    {
        float given, held;
    };
    for (const Case c : {Case{0.0f, 1e-7f}, Case{-3.0f, 1e-7f}, Case{5.0f, 5.0f}, Case{1e12f, 1e9f}})
    {
        body.SetMass(c.given);
        EXPECT_EQ(body.GetMass(), c.held) << c.given;
    }
    // With the centre of mass explicit too the mass goes to the actor as it is, the tensor kept.
    body.SetCenterOfMass(Vector3f(0, 0.1f, 0));
    body.SetMass(7.0f);
    EXPECT_EQ(body.GetMass(), 7.0f);
    EXPECT_EQ(body.GetInertiaTensor().y, 3.0f);
}

// The engine's force modes over one step on a body of mass 2 without gravity: a force of 4 gives
// 4 / 2 dt, an impulse 4 / 2, a velocity change 4, an acceleration 4 dt, an unknown mode counts as
// a force; a body-space force turns with the body; a kinematic body and a zero force change nothing.
TEST_F(RigidbodyTest, AddForceModesChangeTheVelocityByTheirClosedForms)
{
    Rigidbody& body = Body("pushed", Vector3f(0, 10, 0), nullptr, Quaternionf(0, 0, 0.70710677f, 0.70710677f));
    body.SetMass(2.0f);
    body.SetUseGravity(false);
    const struct
    {
        int mode;
        float expected;
    } cases[] = {{0, 2.0f * kDt}, {1, 2.0f}, {2, 4.0f}, {5, 4.0f * kDt}, {3, 2.0f * kDt}};
    for (const auto& c : cases)
    {
        body.SetVelocity(Vector3f(0, 0, 0));
        body.AddForce(Vector3f(4, 0, 0), c.mode);
        m_Manager->FixedUpdate();
        EXPECT_NEAR(body.GetVelocity().x, c.expected, 1e-5f) << c.mode;
    }
    // Turned a quarter about z, the body's x is the world's y.
    body.SetVelocity(Vector3f(0, 0, 0));
    body.AddRelativeForce(Vector3f(4, 0, 0), 2);
    m_Manager->FixedUpdate();
    EXPECT_NEAR(body.GetVelocity().x, 0.0f, 1e-5f);
    EXPECT_NEAR(body.GetVelocity().y, 4.0f, 1e-5f);

    body.SetVelocity(Vector3f(0, 0, 0));
    body.SetIsKinematic(true);
    body.AddForce(Vector3f(4, 0, 0), 1);
    body.SetIsKinematic(false);
    m_Manager->FixedUpdate();
    EXPECT_EQ(body.GetVelocity().x, 0.0f);
    body.Sleep();
    body.AddForce(Vector3f(0, 0, 0), 1);
    EXPECT_TRUE(body.IsSleeping());
    body.AddForce(Vector3f(0, 1, 0), 1);
    EXPECT_FALSE(body.IsSleeping());
}

// Torques pass their mode on unchanged: on a body whose inertia is 2 about z, an angular impulse of
// 4 turns it at 2, a velocity change of 4 at 4; a body-space torque turns with the body.
TEST_F(RigidbodyTest, AddTorqueModesTurnTheBodyThroughItsInertia)
{
    Rigidbody& body = Body("turned", Vector3f(0, 10, 0));
    body.SetUseGravity(false);
    body.SetAngularDrag(0.0f);
    body.SetInertiaTensor(Vector3f(2, 2, 2));
    for (const auto& [mode, expected] : {std::pair<int, float>(1, 2.0f), std::pair<int, float>(2, 4.0f)})
    {
        body.SetAngularVelocity(Vector3f(0, 0, 0));
        body.AddTorque(Vector3f(0, 0, 4), mode);
        m_Manager->FixedUpdate();
        EXPECT_NEAR(body.GetAngularVelocity().z, expected, 1e-4f) << mode;
    }
    // Turned a quarter about x, a body's y is the world's z.
    Rigidbody& turned = Body("relative", Vector3f(10, 10, 0), nullptr, Quaternionf(0.70710677f, 0, 0, 0.70710677f));
    turned.SetUseGravity(false);
    turned.AddRelativeTorque(Vector3f(0, 1, 0), 2);
    m_Manager->FixedUpdate();
    EXPECT_NEAR(turned.GetAngularVelocity().z, 1.0f, 1e-3f);
    EXPECT_NEAR(turned.GetAngularVelocity().y, 0.0f, 1e-3f);
}

// A non-finite inertia rotation reached the kit unchecked and turned the body's mass frame into
// NaN: the kit refuses it with an error, and the body keeps the rotation it had.
TEST_F(RigidbodyTest, ANonFiniteInertiaRotationIsRefusedAndTheOldOneKept)
{
    Rigidbody& body = Body("box", Vector3f(0, 10, 0));
    body.SetInertiaTensorRotation(Quaternionf(0, 0.70710677f, 0, 0.70710677f));
    for (float bad : {NAN, INFINITY})
    {
        LogCapture log;
        body.SetInertiaTensorRotation(Quaternionf(bad, 0, 0, 1));
        EXPECT_NE(log.Text().find("pose is not valid"), std::string::npos) << log.Text();
        const Quaternionf kept = body.GetInertiaTensorRotation();
        EXPECT_NEAR(kept.y, 0.70710677f, 1e-6f);
        EXPECT_NEAR(kept.w, 0.70710677f, 1e-6f);
    }
    m_Manager->FixedUpdate();
    EXPECT_TRUE(std::isfinite(Position(body).y));
}

// A unit box of 2 kg (inertia 1/3 about each axis), without gravity or drag.
class PushedBoxTest : public RigidbodyTest
{
protected:
    Rigidbody& Box(const Vector3f& position)
    {
        Rigidbody& body = Body("box", position);
        EXPECT_NE(AddComponent(body.GetGameObject(), "BoxCollider"), nullptr);
        body.SetMass(2.0f);
        body.SetUseGravity(false);
        body.SetAngularDrag(0.0f);
        return body;
    }
};

// A push off the centre of mass turns the body by r x F through its inertia; the velocity of its
// points is v + w x r.
TEST_F(PushedBoxTest, AForceAtAPointPushesAndTurnsAndPointsMoveWithTheTurn)
{
    Rigidbody& body = Box(Vector3f(0, 5, 0));
    body.AddForceAtPosition(Vector3f(0, 0, 1), Vector3f(1, 5, 0), 1);
    m_Manager->FixedUpdate();
    EXPECT_NEAR(body.GetVelocity().z, 0.5f, 1e-4f);
    EXPECT_NEAR(body.GetAngularVelocity().y, -3.0f, 1e-3f);
    const Vector3f at = body.GetPointVelocity(body.GetPosition() + Vector3f(0, 0, 1));
    EXPECT_NEAR(at.x, -3.0f, 1e-3f);
    EXPECT_NEAR(at.z, 0.5f, 1e-4f);
    const Vector3f relative = body.GetRelativePointVelocity(Vector3f(0, 0, 1));
    EXPECT_NEAR(relative.x, at.x, 1e-6f);
    // The velocity-change mode scales by the stored mass: a change of 1 at the centre.
    body.SetVelocity(Vector3f(0, 0, 0));
    body.SetAngularVelocity(Vector3f(0, 0, 0));
    body.AddForceAtPosition(Vector3f(1, 0, 0), body.GetWorldCenterOfMass(), 2);
    m_Manager->FixedUpdate();
    EXPECT_NEAR(body.GetVelocity().x, 1.0f, 1e-4f);
    EXPECT_NEAR(Magnitude(body.GetAngularVelocity()), 0.0f, 1e-4f);
}

// An explosion pushes from its point through the nearest point of the bounds, weaker by distance
// over the radius, not at all beyond it, and straight up from inside the centre.
TEST_F(PushedBoxTest, AnExplosionPushesByItsFalloffAndNotBeyondItsRadius)
{
    const struct
    {
        Vector3f at;
        float radius, upwards, expectedUp;
    } cases[] = {
        {Vector3f(0, 2, 0), 10.0f, 0.0f, 0.5f * 10.0f * (1.0f - 2.5f / 10.0f)},
        {Vector3f(0, 2, 0), 2.0f, 0.0f, 0.0f},
        {Vector3f(0, 5, 0), 10.0f, 0.0f, 5.0f},
        {Vector3f(0, 2, 0), 0.0f, 0.0f, 5.0f}, // no radius: no falloff
    };
    for (const auto& c : cases)
    {
        Rigidbody& body = Box(Vector3f(0, 5, 0));
        body.AddExplosionForce(10.0f, c.at, c.radius, c.upwards, 1);
        m_Manager->FixedUpdate();
        EXPECT_NEAR(body.GetVelocity().y, c.expectedUp, 1e-4f) << c.at.y << " " << c.radius;
        EXPECT_NEAR(body.GetVelocity().x, 0.0f, 1e-5f);
        DestroyObjectHighLevel(body.GetGameObjectPtr());
        m_Objects.pop_back();
    }
    // Beside the body, an upwards modifier lowers the pushing point: the push leans up.
    Rigidbody& body = Box(Vector3f(0, 5, 0));
    body.AddExplosionForce(10.0f, Vector3f(2, 5, 0), 10.0f, 1.0f, 1);
    m_Manager->FixedUpdate();
    EXPECT_LT(body.GetVelocity().x, 0.0f);
    EXPECT_GT(body.GetVelocity().y, 0.0f);
}

// A kinematic body moved travels there over the next step; a dynamic one is placed at once; a
// rotation that is not unit length is refused with the error.
TEST_F(PushedBoxTest, MovesReachTheirTargetsAndBadRotationsAreRefused)
{
    // A world whose only moving body is kinematic was not stepped, so it never reached a target.
    Rigidbody& kinematic = Box(Vector3f(0, 5, 0));
    kinematic.SetIsKinematic(true);
    kinematic.MovePosition(Vector3f(1, 5, 0));
    EXPECT_EQ(kinematic.GetPosition().x, 0.0f);
    m_Manager->FixedUpdate();
    EXPECT_NEAR(kinematic.GetPosition().x, 1.0f, 1e-5f);
    EXPECT_NEAR(Position(kinematic).x, 1.0f, 1e-5f);
    const Quaternionf quarter(0, 0.70710677f, 0, 0.70710677f);
    kinematic.MoveRotation(quarter);
    m_Manager->FixedUpdate();
    EXPECT_NEAR(kinematic.GetRotation().y, quarter.y, 1e-5f);

    Rigidbody& dynamic = Box(Vector3f(5, 5, 0));
    dynamic.MovePosition(Vector3f(6, 5, 0));
    EXPECT_EQ(dynamic.GetPosition().x, 6.0f);
    dynamic.SetPosition(Vector3f(7, 5, 0));
    EXPECT_EQ(dynamic.GetPosition().x, 7.0f);
    for (const Quaternionf& bad : {Quaternionf(0, 0, 0, 1.02f), Quaternionf(std::nanf(""), 0, 0, 1)})
    {
        LogCapture log;
        dynamic.MoveRotation(bad);
        dynamic.SetRotation(bad);
        EXPECT_EQ(log.Count(), 2u);
        EXPECT_NE(log.Text().find("Rotation quaternions must be unit length."), std::string::npos);
        EXPECT_EQ(dynamic.GetRotation().w, 1.0f);
    }
}

// Every push in every mode against each state of the body, after one step: an awake or sleeping
// body (the push wakes it) changes velocity by the mode's closed form, a force of 4 on 2 kg (4 / 2
// dt, 4 / 2, 4, 4 dt) and a torque of 1 through the inertia of 1/3 (3 dt, 3, 1, dt: below the
// default limit of 7 on the turn); a kinematic body and one out of the scene (its game object
// inactive) change not at all.
TEST_F(PushedBoxTest, EveryPushInEveryModeAgainstEachStateOfTheBody)
{
    enum State
    {
        kAwake,
        kAsleep,
        kKinematic,
        kOutOfScene
    };
    struct Push
    {
        const char* name;
        bool torque;
        void (*apply)(Rigidbody&, int);
    };
    const Push pushes[] = {
        {"AddForce", false, [](Rigidbody& b, int mode) { b.AddForce(Vector3f(0, 0, 4), mode); }},
        {"AddRelativeForce", false, [](Rigidbody& b, int mode) { b.AddRelativeForce(Vector3f(0, 0, 4), mode); }},
        {"AddForceAtPosition", false,
         [](Rigidbody& b, int mode) { b.AddForceAtPosition(Vector3f(0, 0, 4), b.GetWorldCenterOfMass(), mode); }},
        {"AddTorque", true, [](Rigidbody& b, int mode) { b.AddTorque(Vector3f(0, 0, 1), mode); }},
        {"AddRelativeTorque", true, [](Rigidbody& b, int mode) { b.AddRelativeTorque(Vector3f(0, 0, 1), mode); }},
    };
    const struct
    {
        int mode;
        float force, torque;
    } modes[] = {{0, 2.0f * kDt, 3.0f * kDt}, {1, 2.0f, 3.0f}, {2, 4.0f, 1.0f}, {5, 4.0f * kDt, kDt}};
    for (const State state : {kAwake, kAsleep, kKinematic, kOutOfScene})
        for (const Push& push : pushes)
            for (const auto& m : modes)
            {
                Rigidbody& body = Box(Vector3f(0, 5, 0));
                GameObject& go = body.GetGameObject();
                if (state == kAsleep)
                    body.Sleep();
                if (state == kKinematic)
                    body.SetIsKinematic(true);
                if (state == kOutOfScene)
                    go.Deactivate(kNormalDeactivate);
                push.apply(body, m.mode);
                if (state == kAsleep)
                {
                    EXPECT_FALSE(body.IsSleeping()) << push.name << " " << m.mode;
                }
                if (state == kOutOfScene)
                    go.Activate();
                m_Manager->FixedUpdate();
                const bool moves = state == kAwake || state == kAsleep;
                const float expected = moves ? (push.torque ? m.torque : m.force) : 0.0f;
                const Vector3f v = body.GetVelocity(), w = body.GetAngularVelocity();
                const std::string what =
                    std::string(push.name) + " mode " + std::to_string(m.mode) + " state " + std::to_string(int(state));
                EXPECT_NEAR(push.torque ? w.z : v.z, expected, 2e-4f) << what;
                EXPECT_NEAR(push.torque ? v.z : w.z, 0.0f, 1e-5f) << what;
                if (!moves)
                {
                    EXPECT_EQ(body.GetPosition().z, 0.0f) << what;
                }
                DestroyObjectHighLevel(&go);
                m_Objects.pop_back();
            }
}

// Pushes and poses that are not finite reached the kit: a push at a NaN point woke the body and
// moved it, and a NaN position logged the kit's refusal on every call. Now each is dropped as a
// zero push is: the sleeping body stays asleep where it was, and nothing is logged.
TEST_F(PushedBoxTest, PushesAndPosesThatAreNotFiniteLeaveTheBodyAsItWas)
{
    Rigidbody& body = Box(Vector3f(0, 5, 0));
    Rigidbody& kinematic = Box(Vector3f(5, 5, 0));
    kinematic.SetIsKinematic(true);
    body.Sleep();
    LogCapture log;
    for (const float bad : {NAN, INFINITY, -INFINITY})
    {
        const Vector3f badVector(0, bad, 0);
        for (int mode = 0; mode <= 5; ++mode)
        {
            body.AddForce(badVector, mode);
            body.AddRelativeForce(badVector, mode);
            body.AddTorque(badVector, mode);
            body.AddRelativeTorque(badVector, mode);
            body.AddForceAtPosition(badVector, Vector3f(1, 5, 0), mode);
            body.AddForceAtPosition(Vector3f(0, 0, 1), Vector3f(1, bad, 0), mode);
            body.AddExplosionForce(bad, Vector3f(0, 4, 0), 10.0f, 0.0f, mode);
            body.AddExplosionForce(10.0f, badVector, 10.0f, 0.0f, mode);
        }
        EXPECT_TRUE(body.IsSleeping()) << bad;
        for (Rigidbody* moved : {&body, &kinematic})
        {
            moved->SetPosition(badVector);
            moved->MovePosition(badVector);
            moved->Move(badVector, Quaternionf(0, 0, 0, 1));
        }
        kinematic.UpdateKinematicTarget(physx::PxVec3(0, bad, 0));
        kinematic.UpdateKinematicTarget(physx::PxTransform(physx::PxVec3(bad, 0, 0), physx::PxQuat()));
    }
    EXPECT_TRUE(body.IsSleeping());
    EXPECT_EQ(log.Count(), 0u) << log.Text();
    for (int step = 0; step < 3; ++step)
        m_Manager->FixedUpdate();
    for (const auto& [moved, x] :
         {std::pair<Rigidbody*, float>(&body, 0.0f), std::pair<Rigidbody*, float>(&kinematic, 5.0f)})
    {
        EXPECT_EQ(moved->GetPosition().x, x);
        EXPECT_EQ(moved->GetPosition().y, 5.0f);
        EXPECT_EQ(Position(*moved).y, 5.0f);
    }
    EXPECT_EQ(Magnitude(body.GetVelocity()), 0.0f);
    EXPECT_EQ(Magnitude(body.GetAngularVelocity()), 0.0f);
    // Finite values still act: the same body takes the push at its point and wakes.
    body.AddForceAtPosition(Vector3f(0, 0, 1), Vector3f(1, 5, 0), 1);
    EXPECT_FALSE(body.IsSleeping());
}

// Move takes position and rotation together: a kinematic body travels to both over the next step,
// a dynamic one is placed at once; a rotation that is not unit length is refused with the error.
TEST_F(PushedBoxTest, MoveTakesPositionAndRotationTogether)
{
    const Quaternionf quarter(0, 0.70710677f, 0, 0.70710677f);
    Rigidbody& kinematic = Box(Vector3f(0, 5, 0));
    kinematic.SetIsKinematic(true);
    kinematic.Move(Vector3f(1, 6, 0), quarter);
    EXPECT_EQ(kinematic.GetPosition().x, 0.0f);
    m_Manager->FixedUpdate();
    EXPECT_NEAR(kinematic.GetPosition().x, 1.0f, 1e-5f);
    EXPECT_NEAR(kinematic.GetPosition().y, 6.0f, 1e-5f);
    EXPECT_NEAR(kinematic.GetRotation().y, quarter.y, 1e-5f);

    Rigidbody& dynamic = Box(Vector3f(5, 5, 0));
    dynamic.Move(Vector3f(6, 5, 0), quarter);
    EXPECT_EQ(dynamic.GetPosition().x, 6.0f);
    EXPECT_NEAR(dynamic.GetRotation().y, quarter.y, 1e-6f);
    LogCapture log;
    dynamic.Move(Vector3f(7, 5, 0), Quaternionf(0, 0, 0, 1.02f));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Lines()[0].text.rfind("Rotation quaternions must be unit length.\n", 0), 0u) << log.Text();
    EXPECT_EQ(dynamic.GetPosition().x, 6.0f);
}

// A kinematic target updated in part keeps its other part; a body that is not kinematic takes none
// (and the kit hears no refused call).
TEST_F(PushedBoxTest, KinematicTargetsUpdateWholeOrInPart)
{
    Rigidbody& kinematic = Box(Vector3f(0, 5, 0));
    kinematic.SetIsKinematic(true);
    const physx::PxQuat quarter(0, 0.70710677f, 0, 0.70710677f);
    kinematic.UpdateKinematicTarget(physx::PxTransform(physx::PxVec3(1, 5, 0), quarter));
    m_Manager->FixedUpdate();
    EXPECT_NEAR(kinematic.GetPosition().x, 1.0f, 1e-5f);
    EXPECT_NEAR(kinematic.GetRotation().y, quarter.y, 1e-5f);
    kinematic.UpdateKinematicTarget(physx::PxVec3(2, 6, 0));
    m_Manager->FixedUpdate();
    EXPECT_NEAR(kinematic.GetPosition().x, 2.0f, 1e-5f);
    EXPECT_NEAR(kinematic.GetPosition().y, 6.0f, 1e-5f);
    EXPECT_NEAR(kinematic.GetRotation().y, quarter.y, 1e-5f);
    kinematic.UpdateKinematicTarget(physx::PxQuat());
    m_Manager->FixedUpdate();
    EXPECT_NEAR(kinematic.GetRotation().w, 1.0f, 1e-5f);
    EXPECT_NEAR(kinematic.GetPosition().x, 2.0f, 1e-5f);

    Rigidbody& dynamic = Box(Vector3f(5, 5, 0));
    dynamic.SetUseGravity(false);
    LogCapture log;
    dynamic.UpdateKinematicTarget(physx::PxVec3(9, 5, 0));
    m_Manager->FixedUpdate();
    EXPECT_NEAR(dynamic.GetPosition().x, 5.0f, 1e-5f);
    EXPECT_EQ(log.Count(), 0u) << log.Text();
}
} // namespace

TEST_F(RigidbodyTest, InterpolationMovesBetweenThePoseBeforeTheStepAndTheCurrentOne)
{
    Rigidbody& body = Body("box", Vector3f(0, 100, 0));
    body.SetVelocity(Vector3f(1, 0, 0));
    body.SetInterpolation(1);
    ASSERT_NE(body.GetInterpolationNode(), nullptr);
    Transform& transform = *body.GetGameObject().QueryComponentTransform();
    // Before a step the node has no pose to start from: the transform stays.
    m_Manager->UpdateInterpolation(1.01, 1.0, kDt);
    EXPECT_EQ(transform.GetPosition().x, 0.0f);
    m_Manager->FixedUpdate();
    const Vector3f before(0, 100, 0);
    const Vector3f after = body.GetPosition();
    ASSERT_GT(after.x, 0.01f);
    struct Case
    {
        double now;
        float alpha;
    };
    // alpha = (now - last fixed time) / dt, held to 0..1.
    for (const Case c : {Case{1.0, 0.0f}, Case{1.005, 0.25f}, Case{1.02, 1.0f}, Case{1.5, 1.0f}, Case{0.9, 0.0f}})
    {
        SCOPED_TRACE(c.now);
        m_Manager->UpdateInterpolation(c.now, 1.0, kDt);
        EXPECT_NEAR(transform.GetPosition().x, before.x + (after.x - before.x) * c.alpha, 1e-5f);
        EXPECT_NEAR(transform.GetPosition().y, before.y + (after.y - before.y) * c.alpha, 1e-4f);
    }
    body.SetInterpolation(0);
    EXPECT_EQ(body.GetInterpolationNode(), nullptr);
}

TEST_F(RigidbodyTest, ExtrapolationTurnsByTheAngularVelocityOnTheLeft)
{
    // Turned a quarter about x first, so that a turn on the wrong side would show.
    const float h = std::sqrt(0.5f);
    Rigidbody& body = Body("spinner", Vector3f(0, 10, 0), nullptr, Quaternionf(h, 0, 0, h));
    body.SetUseGravity(false);
    body.SetAngularDrag(0.0f);
    body.SetInterpolation(2);
    m_Manager->FixedUpdate(); // clears the new node's reset flag
    const float pi = 3.14159265f;
    body.SetAngularVelocity(Vector3f(0, pi, 0));
    body.SetVelocity(Vector3f(2, 0, 0));
    const Quaternionf start = body.GetRotation();
    ASSERT_NEAR(start.x, h, 1e-5f);
    const Vector3f position = body.GetPosition();
    m_Manager->UpdateInterpolation(1.5, 1.0, kDt);
    Transform& transform = *body.GetGameObject().QueryComponentTransform();
    // Half a second at pi rad/s about y: a quarter turn, applied on the left.
    const Quaternionf quarter(0.0f, std::sin(pi / 4.0f), 0.0f, std::cos(pi / 4.0f));
    const Quaternionf expected = quarter * start;
    const Quaternionf got = transform.GetRotation();
    EXPECT_NEAR(std::fabs(got.x * expected.x + got.y * expected.y + got.z * expected.z + got.w * expected.w), 1.0f,
                1e-5f);
    EXPECT_NEAR(transform.GetPosition().x, position.x + 1.0f, 1e-5f);
    // Below 1e-5 rad/s the rotation is kept.
    body.SetAngularVelocity(Vector3f(0, 1e-6f, 0));
    m_Manager->UpdateInterpolation(1.5, 1.0, kDt);
    const Quaternionf kept = transform.GetRotation();
    EXPECT_NEAR(std::fabs(kept.x * start.x + kept.y * start.y + kept.z * start.z + kept.w * start.w), 1.0f, 1e-6f);
}

// Deactivating and activating the game object takes the actor out of the scene and back, each time
// a new one: it keeps the body's motion (frozen axes without theirs), solver counts, maximum
// angular velocity and the mass frame the script gave it.
TEST_F(RigidbodyTest, AReactivatedBodyKeepsItsMotionSettingsAndExplicitMassFrame)
{
    Rigidbody& body = Body("box", Vector3f(0, 10, 0));
    body.SetUseGravity(false);
    body.SetConstraints(Rigidbody::kFreezePositionZ);
    body.SetVelocity(Vector3f(1, 2, 0));
    body.SetAngularVelocity(Vector3f(0, 0.5f, 0));
    body.SetSolverIterations(12);
    body.SetSolverVelocityIterations(3);
    body.SetMaxAngularVelocity(2.5f);
    body.SetCenterOfMass(Vector3f(0.1f, 0.2f, 0.3f));
    body.SetInertiaTensor(Vector3f(2, 3, 4));
    const Quaternionf turned = Normalize(Quaternionf(0.0f, 0.38268343f, 0.0f, 0.92387953f));
    body.SetInertiaTensorRotation(turned);
    GameObject& go = body.GetGameObject();
    go.Deactivate(kNormalDeactivate);
    EXPECT_FALSE(body.IsInScene());
    go.Activate();
    ASSERT_TRUE(body.IsInScene());
    const Vector3f v = body.GetVelocity(), w = body.GetAngularVelocity();
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_NEAR(w.y, 0.5f, 1e-6f);
    EXPECT_EQ(body.GetSolverIterations(), 12);
    EXPECT_EQ(body.GetSolverVelocityIterations(), 3);
    EXPECT_EQ(body.GetMaxAngularVelocity(), 2.5f);
    const Vector3f centre = body.GetCenterOfMass(), inertia = body.GetInertiaTensor();
    EXPECT_NEAR(centre.x, 0.1f, 1e-6f);
    EXPECT_NEAR(centre.z, 0.3f, 1e-6f);
    EXPECT_EQ(inertia.x, 2.0f);
    EXPECT_EQ(inertia.z, 4.0f);
    const Quaternionf q = body.GetInertiaTensorRotation();
    EXPECT_NEAR(q.y, turned.y, 1e-6f);
    EXPECT_NEAR(q.w, turned.w, 1e-6f);
}

// A component that asks for it (a navigation obstacle) hears the body's velocity after each step
// that moved the body, and nothing while the body sleeps.
TEST_F(RigidbodyTest, AComponentThatAsksHearsTheBodysVelocityAfterEachStep)
{
    Rigidbody& body = Body("box", Vector3f(0, 10, 0));
    GameObject& go = body.GetGameObject();
    auto* obstacle = static_cast<NavMeshObstacle*>(AddComponent(go, "NavMeshObstacle"));
    ASSERT_NE(obstacle, nullptr);
    ASSERT_NE(go.GetSupportedMessages() & 0x20, 0u);
    for (int i = 0; i < 10; ++i)
    {
        m_Manager->FixedUpdate();
        EXPECT_EQ(obstacle->GetVelocity().y, body.GetVelocity().y) << i;
    }
    EXPECT_NEAR(obstacle->GetVelocity().y, -kG * kDt * 10, 1e-4f);
    body.Sleep();
    obstacle->SetVelocity(Vector3f(7, 7, 7));
    m_Manager->FixedUpdate();
    EXPECT_EQ(obstacle->GetVelocity().x, 7.0f);
}

// A kinematic body is put where the motion takes it, once; a dynamic one moves by the animated
// velocity, its own fall kept as far as the gravity weight says, and gravity cancelled by as much.
TEST_F(RigidbodyTest, RootMotionPutsAKinematicBodyAndDrivesADynamicOneByVelocity)
{
    const Quaternionf quarter(0.0f, 0.70710677f, 0.0f, 0.70710677f);
    RootMotionData motion;
    motion.m_DeltaPosition = Vector3f(0.5f, -0.25f, 1.0f);
    motion.m_TargetRotation = quarter;
    Rigidbody& kinematic = Body("kinematic", Vector3f(1, 2, 3));
    kinematic.SetIsKinematic(true);
    ASSERT_TRUE(SendRootMotion(kinematic, motion));
    EXPECT_NEAR(kinematic.GetPosition().x, 1.5f, 1e-6f);
    EXPECT_NEAR(kinematic.GetPosition().y, 1.75f, 1e-6f);
    EXPECT_NEAR(kinematic.GetRotation().y, quarter.y, 1e-6f);
    SendRootMotion(kinematic, motion); // applied already: not again
    EXPECT_NEAR(kinematic.GetPosition().x, 1.5f, 1e-6f);

    const float perSecond = TimeManager::CalcInvDeltaTime(GetTimeManager().GetDeltaTime());
    const struct
    {
        float weight, expectedY; // the vertical velocity after the step
    } cases[] = {
        {0.0f, -0.25f * perSecond}, {1.0f, -1.0f - kG * kDt}, {0.5f, -0.5f - 0.125f * perSecond - 0.5f * kG * kDt}};
    for (const auto& c : cases)
    {
        Rigidbody& body = Body("dynamic", Vector3f(0, 50, 0));
        body.SetVelocity(Vector3f(0, -1, 0));
        RootMotionData move;
        move.m_DeltaPosition = Vector3f(0.1f, -0.25f, 0.0f);
        move.m_GravityWeight = c.weight;
        ASSERT_TRUE(SendRootMotion(body, move));
        m_Manager->FixedUpdate();
        EXPECT_NEAR(body.GetVelocity().x, 0.1f * perSecond, 1e-3f) << c.weight;
        EXPECT_NEAR(body.GetVelocity().y, c.expectedY, 1e-3f) << c.weight;
    }
}

// An Animator's root motion: a kinematic body is placed by the move at once and turned to the
// target; a dynamic one takes the move over this update as its velocity, along its own x and z
// wholly and along its own y by the gravity weight's share of the fall it has (gravity weakened as
// much); a motion applied already is left alone.
TEST_F(RigidbodyTest, RootMotionPlacesAKinematicBodyAndDrivesADynamicOneByVelocity)
{
    const Quaternionf turned(0.0f, std::sin(0.25f), 0.0f, std::cos(0.25f));
    Rigidbody& kinematic = Body("kinematic", Vector3f(1.0f, 2.0f, 3.0f));
    kinematic.SetIsKinematic(true);
    RootMotionData motion;
    motion.m_DeltaPosition = Vector3f(0.5f, -0.25f, 2.0f);
    motion.m_TargetRotation = turned;
    ASSERT_TRUE(SendRootMotion(kinematic, motion));
    const Vector3f placed = kinematic.GetPosition();
    EXPECT_NEAR(1.5f, placed.x, 1e-5f);
    EXPECT_NEAR(1.75f, placed.y, 1e-5f);
    EXPECT_NEAR(5.0f, placed.z, 1e-5f);
    EXPECT_NEAR(1.0f, std::fabs(Dot(turned, kinematic.GetRotation())), 1e-5f);
    // Already applied by another receiver: nothing moves.
    RootMotionData taken = motion;
    EXPECT_TRUE(SendRootMotion(kinematic, taken));
    EXPECT_NEAR(1.5f, kinematic.GetPosition().x, 1e-5f);

    const float perSecond = TimeManager::CalcInvDeltaTime(GetTimeManager().GetDeltaTime());
    ASSERT_GT(perSecond, 0.0f);
    for (float weight : {0.0f, 1.0f})
    {
        Rigidbody& body = Body("dynamic", Vector3f(0.0f, 10.0f, 0.0f));
        body.SetVelocity(Vector3f(3.0f, -4.0f, 0.0f));
        RootMotionData walk;
        walk.m_DeltaPosition = Vector3f(0.2f, 0.1f, -0.3f);
        walk.m_GravityWeight = weight;
        ASSERT_TRUE(SendRootMotion(body, walk));
        const Vector3f v = body.GetVelocity();
        EXPECT_NEAR(0.2f * perSecond, v.x, 1e-3f) << weight;
        EXPECT_NEAR(weight == 0.0f ? 0.1f * perSecond : -4.0f, v.y, 1e-3f) << weight;
        EXPECT_NEAR(-0.3f * perSecond, v.z, 1e-3f) << weight;
        // With weight 0 gravity is held off for the step: the body keeps its vertical velocity.
        if (weight == 0.0f)
        {
            m_Manager->FixedUpdate();
            EXPECT_NEAR(0.1f * perSecond, body.GetVelocity().y, 1e-3f);
        }
    }
}

namespace
{
// Vehicles and cloth modules that note what the physics tells them, in order.
struct ModuleLog
{
    std::vector<std::string> calls;
};

class VehiclesDouble : public IVehicles
{
public:
    explicit VehiclesDouble(ModuleLog& log) : m_Log(log) {}
    void InitVehiclesManager() override { m_Log.calls.push_back("vehicles init"); }
    void SetupVehiclesManager() override { m_Log.calls.push_back("vehicles setup"); }
    void CleanupVehiclesManager() override { m_Log.calls.push_back("vehicles cleanup"); }
    void ShutdownVehiclesManager() override { m_Log.calls.push_back("vehicles shutdown"); }
    bool VehiclesNeedsUpdate() override { return needsUpdate; }
    void UpdateVehicles(float dt) override { m_Log.calls.push_back("update " + std::to_string(dt)); }
    void UpdateVehicleSpringCMOffsetsAndMasses(void*, float mass) override
    {
        m_Log.calls.push_back("springs " + std::to_string(int(mass)));
    }
    Collider* GetColliderForVehicle(void*, int wheel) override
    {
        ++wheelsAsked;
        return wheel == 0 ? wheel0 : nullptr;
    }
    void InvalidateVehicle(unsigned int index) override { m_Log.calls.push_back("invalidate " + std::to_string(index)); }
    void ResetWheelQueriesTouchingCollider(Collider* collider) override
    {
        m_Log.calls.push_back(std::string("reset queries ") + (collider == wheel0 ? "wheel" : "other"));
    }
    bool needsUpdate = false;
    Collider* wheel0 = nullptr;
    int wheelsAsked = 0;

private:
    ModuleLog& m_Log;
};

class ClothManagerDouble : public ICloth
{
public:
    explicit ClothManagerDouble(ModuleLog& log) : m_Log(log) {}
    void SetUpSkinnedBuffersOnSkinnedCloth(void*, void*, void*, void*, size_t, bool) override {}
    AABB GetClothWorldBounds(void*) override { return AABB(); }
    physx::PxScene* GetClothingScene() override { return nullptr; }
    void InitClothManager() override { m_Log.calls.push_back("cloth init"); }
    void SetupClothManager() override { m_Log.calls.push_back("cloth setup"); }
    void CleanupClothManager() override { m_Log.calls.push_back("cloth cleanup"); }
    void SetClothingSceneGravity(const Vector3f& gravity) override
    {
        m_Log.calls.push_back("cloth gravity " + std::to_string(int(gravity.y)));
    }

private:
    ModuleLog& m_Log;
};

// With the vehicles and cloth modules present, the physics tells them of each scene's life and
// the gravity; the step updates vehicles first, also with no moving body when a vehicle wants it;
// a body carrying a vehicle has its suspension follow each mass change and its vehicle rebuilt
// when a collider attaches, cleans its wheels up with its actor, and every collider that goes
// away drops the wheel queries touching it.
TEST_F(RigidbodyTest, TheVehiclesAndClothModulesHearTheScenesLifeTheStepAndTheirBodysChanges)
{
    ModuleLog log;
    VehiclesDouble vehicles(log);
    ClothManagerDouble cloth(log);
    IVehicles* savedVehicles = GetIVehicles();
    ICloth* savedCloth = GetICloth();
    SetIVehicles(&vehicles);
    SetICloth(&cloth);
    m_Manager->RecreateScene();
    EXPECT_EQ((std::vector<std::string>{"vehicles cleanup", "cloth cleanup", "vehicles setup", "cloth setup"}),
              log.calls);
    log.calls.clear();

    // No moving body: the step runs only while a vehicle needs it.
    m_Manager->FixedUpdate();
    EXPECT_TRUE(log.calls.empty());
    vehicles.needsUpdate = true;
    m_Manager->FixedUpdate();
    EXPECT_EQ((std::vector<std::string>{"update " + std::to_string(kDt)}), log.calls);
    vehicles.needsUpdate = false;
    log.calls.clear();

    m_Manager->SetGravity(Vector3f(0, -4, 0));
    EXPECT_EQ((std::vector<std::string>{"cloth gravity -4"}), log.calls);
    log.calls.clear();

    GameObject& wheelObject = CreateGameObjectWithHideFlags("wheel", true, 0, "Transform", nullptr);
    m_Objects.push_back(&wheelObject);
    vehicles.wheel0 = static_cast<Collider*>(AddComponent(wheelObject, "BoxCollider"));
    ASSERT_NE(nullptr, vehicles.wheel0);
    Rigidbody& body = Body("car", Vector3f(0, 5, 0));
    int token = 0;
    body.SetVehicle(&token, 3);
    body.SetMass(7.0f);
    EXPECT_EQ((std::vector<std::string>{"springs 7"}), log.calls);
    log.calls.clear();
    ASSERT_NE(nullptr, AddComponent(body.GetGameObject(), "BoxCollider"));
    EXPECT_EQ(1, std::count(log.calls.begin(), log.calls.end(), "invalidate 3")) << "once the shape is attached";
    EXPECT_NE(std::find(log.calls.begin(), log.calls.end(), "springs 7"), log.calls.end());
    log.calls.clear();

    // Without a vehicle index nothing is rebuilt.
    body.SetVehicle(&token, -1);
    body.InvalidateAssociatedVehicle();
    EXPECT_TRUE(log.calls.empty());
    body.SetVehicle(&token, 3);

    GameObject* car = &body.GetGameObject();
    m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), car), m_Objects.end());
    DestroyObjectHighLevel(car);
    EXPECT_EQ(20, vehicles.wheelsAsked) << "every wheel of the vehicle";
    EXPECT_NE(std::find(log.calls.begin(), log.calls.end(), "reset queries wheel"), log.calls.end());
    EXPECT_NE(std::find(log.calls.begin(), log.calls.end(), "reset queries other"), log.calls.end());

    SetIVehicles(savedVehicles);
    SetICloth(savedCloth);
}
} // namespace
