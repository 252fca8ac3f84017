// 2D rigid bodies: the solver body they make, their stored form and its repairs, mass, one-step
// moves, and what the fixed step writes back to their transforms and interpolates.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>

#include "Runtime/Animation/RootMotionData.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"
#include "Tests/Support/LogCapture.h"
#include "Tests/Support/RootMotionMessage.h"

// Hears its object's moves; the first one it hears runs the test's action (which may stop or
// destroy other bodies in the middle of the manager's pass).
class BodyMoveListener2D : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(BodyMoveListener2D, Tavlo::Component)
public:
    BodyMoveListener2D(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    std::function<void()> onFirstMove;
};
TAVLO_IMPLEMENT_CLASS(BodyMoveListener2D, "BodyMoveListener2D", "", 2201, kClassNone);

namespace
{
using Rigidbody2DTest = Physics2DFixture;

// A listener on the object that runs the action on the first move it hears.
BodyMoveListener2D* ListenToMoves(GameObject& object, std::function<void()> action)
{
    // Registered again each time: a test's engine start begins with no handlers of test classes.
    MessageHandler::Get().RegisterMessageCallback(
        TypeOf<BodyMoveListener2D>(), MessageIdentifier::kTransformChanged,
        [](void* receiver, int, MessageData&)
        {
            auto& listener = *static_cast<BodyMoveListener2D*>(receiver);
            if (auto run = std::exchange(listener.onFirstMove, nullptr))
                run();
        },
        GetBuiltinTypeRecord("int"));
    MessageHandler::Get().ResolveCallbacks();
    auto* listener = static_cast<BodyMoveListener2D*>(AddComponent(object, "BodyMoveListener2D"));
    EXPECT_NE(nullptr, listener);
    object.SetSupportedMessagesDirty();
    if (listener != nullptr)
        listener->onFirstMove = std::move(action);
    return listener;
}

BodyMoveListener2D* ListenToMoves(Rigidbody2D& body, std::function<void()> action)
{
    return ListenToMoves(body.GetGameObject(), std::move(action));
}

// A rigid body as older versions stored it: "m_IsKinematic" in place of the body type and, up to
// version 1, "m_FixedAngle" in place of the rotation constraint.
struct OlderRigidbody2D
{
    int version = 3;
    PPtr<GameObject> gameObject;
    bool isKinematic = false, simulated = true, fixedAngle = false;
    float mass = 2.0f;
    int constraints = 0;

    static const char* GetTypeString() { return "Rigidbody2D"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(isKinematic, "m_IsKinematic");
        transfer.Transfer(simulated, "m_Simulated");
        transfer.Align();
        transfer.Transfer(mass, "m_Mass");
        transfer.Transfer(constraints, "m_Constraints");
        if (version <= 1)
            transfer.Transfer(fixedAngle, "m_FixedAngle");
    }
};

TEST_F(Rigidbody2DTest, BodyTakesTheTransformsPoseAndAngle)
{
    struct Case
    {
        Quaternionf rotation;
        float angle;
    };
    const float quarter = 1.5707963f;
    const Quaternionf turned = TurnAboutZ(quarter);
    const Case cases[] = {
        {turned, quarter},
        // The same rotation with every component negated (w < 0) gives the same angle.
        {Quaternionf(-turned.x, -turned.y, -turned.z, -turned.w), quarter},
        {TurnAboutZ(-0.5f), -0.5f},
    };
    for (const Case& c : cases)
    {
        Rigidbody2D& body = MakeBody(Vector3f(2.0f, -3.0f, 7.0f), c.rotation);
        ASSERT_NE(nullptr, body.GetBody());
        EXPECT_EQ(b2_dynamicBody, body.GetBody()->GetType());
        EXPECT_EQ(&body, body.GetBody()->GetUserData());
        EXPECT_NEAR(2.0f, body.GetPosition().x, 1e-6f);
        EXPECT_NEAR(-3.0f, body.GetPosition().y, 1e-6f);
        EXPECT_NEAR(c.angle, body.GetBody()->GetAngle(), 1e-5f);
    }
}

TEST_F(Rigidbody2DTest, StoredFormOldVersionsAndRepairs)
{
    Rigidbody2D& body = MakeBody(Vector3f(0, 0, 0));
    body.SetBodyType(Rigidbody2D::kKinematic);
    body.SetGravityScale(-2.5f);
    body.SetInterpolation(Rigidbody2D::kExtrapolate);
    std::vector<uint8_t> bytes = TransferTest::Write(body);
    // The copy belongs to no game object.
    ASSERT_GT(bytes.size(), 12u);
    std::fill(bytes.begin(), bytes.begin() + 12, uint8_t(0));
    auto* copy =
        static_cast<Rigidbody2D*>(Object::Produce(TypeOf<Rigidbody2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(TransferTest::Read(*copy, bytes));
    EXPECT_EQ(bytes, TransferTest::Write(*copy));
    EXPECT_EQ(Rigidbody2D::kKinematic, copy->GetBodyType());
    EXPECT_EQ(-2.5f, copy->GetGravityScale());
    EXPECT_EQ(Rigidbody2D::kExtrapolate, copy->GetInterpolation());

    // A body type of 3 names no type; NaN numbers take their defaults rather than reach the solver.
    struct Repair
    {
        size_t offset; // from the end of the component fields
        uint32_t bits;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    uint32_t nanBits;
    memcpy(&nanBits, &nan, 4);
    std::vector<uint8_t> hostile = bytes;
    const size_t fields = bytes.size() - (4 + 4 + 4 * 4 + 12 + 4 * 4);
    auto put = [&](size_t at, uint32_t value) { memcpy(hostile.data() + fields + at, &value, 4); };
    put(0, 3);       // m_BodyType
    put(8, nanBits); // m_Mass
    put(12, nanBits);
    put(16, nanBits);
    put(20, nanBits); // m_GravityScale
    ASSERT_TRUE(TransferTest::Read(*copy, hostile));
    copy->CheckConsistency();
    EXPECT_EQ(Rigidbody2D::kDynamic, copy->GetBodyType());
    EXPECT_EQ(1.0f, copy->GetMass());
    EXPECT_EQ(0.0f, copy->GetDrag());
    EXPECT_EQ(0.05f, copy->GetAngularDrag());
    EXPECT_EQ(1.0f, copy->GetGravityScale());
    DestroySingleObject(copy);
}

TEST_F(Rigidbody2DTest, MassClampsAndAutoMassRefusesSetMass)
{
    Rigidbody2D& body = MakeBody(Vector3f(0, 0, 0));
    body.SetMass(0.0f);
    EXPECT_EQ(0.0001f, body.GetMass());
    EXPECT_FLOAT_EQ(0.0001f, body.GetBody()->GetMass());
    body.SetMass(4.0f);
    EXPECT_FLOAT_EQ(4.0f, body.GetBody()->GetMass());

    // Without fixtures the solver's mass is 1, and auto mass writes it back.
    body.SetUseAutoMass(true);
    EXPECT_EQ(1.0f, body.GetMass());
    LogCapture log;
    body.SetMass(5.0f);
    EXPECT_NE(std::string::npos, log.Text().find("Mass cannot be set on the rigid-body when it is using auto-mass."));
    EXPECT_EQ(1.0f, body.GetMass());

    body.SetConstraints(Rigidbody2D::kFreezeRotation);
    EXPECT_EQ(0.0f, body.GetBody()->GetInertia());
}

TEST_F(Rigidbody2DTest, ADynamicBodyWithoutAComponentInTheModulesWorldTakesMassOneAndSteps)
{
    // A dynamic body without a component in the module's world took its fixtures' mass (6 here).
    b2World* world = GetPhysicsWorld2D();
    ASSERT_NE(nullptr, world);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(0.0f, 5.0f);
    b2Body* bare = world->CreateBody(&def);
    ASSERT_NE(nullptr, bare);
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.5f, b2Vec2(1.0f, 0.0f), 0.0f);
    bare->CreateFixture(&box, 1.0f);
    EXPECT_FLOAT_EQ(1.0f, bare->GetMass());
    EXPECT_FLOAT_EQ(1.0f, bare->GetInertia());
    EXPECT_EQ(0.0f, bare->GetLocalCenter().x);
    for (int i = 0; i < 5; ++i)
        GetPhysicsManager2D()->FixedUpdate();
    EXPECT_LT(bare->GetPosition().y, 5.0f);
    world->DestroyBody(bare);
}

TEST_F(Rigidbody2DTest, MovesLastOneStepKeepTheFirstSavedVelocityAndAimAtTheLastTarget)
{
    GetPhysics2DSettings().SetGravity(Vector2f(0.0f, 0.0f));
    Rigidbody2D& body = MakeBody(Vector3f(0, 0, 0));
    body.SetVelocity(Vector2f(1.0f, 0.0f));
    body.MovePosition(Vector2f(5.0f, 5.0f));
    body.MovePosition(Vector2f(2.0f, 3.0f));
    EXPECT_EQ(Vector2f(1.0f, 0.0f), body.GetVelocity());
    Step();
    EXPECT_NEAR(2.0f, body.GetPosition().x, 1e-5f);
    EXPECT_NEAR(3.0f, body.GetPosition().y, 1e-5f);
    EXPECT_EQ(Vector2f(1.0f, 0.0f), body.GetVelocity());

    // A velocity set during a move is the one the step ends with.
    body.MovePosition(Vector2f(4.0f, 3.0f));
    body.SetVelocity(Vector2f(0.0f, -2.0f));
    Step();
    EXPECT_EQ(Vector2f(0.0f, -2.0f), body.GetVelocity());

    // 350 degrees from 10 is a turn of -20, not of 340.
    body.SetRotation(10.0f);
    body.MoveRotation(350.0f);
    EXPECT_NEAR(-20.0f * 0.017453292f / FixedDelta(), body.GetBody()->GetAngularVelocity(), 1e-3f);
    Step();
    EXPECT_NEAR(-10.0f, body.GetRotation(), 1e-3f);
    EXPECT_NEAR(0.0f, body.GetAngularVelocity(), 1e-6f);

    Rigidbody2D& still = MakeBody(Vector3f(0, 0, 0));
    still.SetBodyType(Rigidbody2D::kStatic);
    LogCapture log;
    still.MovePosition(Vector2f(1.0f, 1.0f));
    still.SetConstraints(Rigidbody2D::kFreezePositionX);
    EXPECT_NE(std::string::npos, log.Text().find("Cannot use 'MovePosition' on a static body."));
    EXPECT_NE(std::string::npos, log.Text().find("Cannot use 'constraints' on a static body."));
}

TEST_F(Rigidbody2DTest, FreeFallFollowsTheClosedFormAndIsWrittenBack)
{
    const float y0 = 10.0f, g = -9.81f;
    Rigidbody2D& body = MakeBody(Vector3f(1.0f, y0, 3.0f));
    body.SetAngularDrag(0.0f);
    const float h = FixedDelta();
    for (int n = 1; n <= 50; ++n)
    {
        Step();
        const float expected = y0 + g * h * h * float(n * (n + 1)) / 2.0f;
        ASSERT_NEAR(expected, body.GetPosition().y, 1e-4f * (1.0f + std::fabs(expected))) << n;
    }
    const Vector3f written = TransformOf(body).GetPosition();
    EXPECT_EQ(body.GetPosition().y, written.y);
    EXPECT_EQ(1.0f, written.x);
    EXPECT_EQ(3.0f, written.z);
}

TEST_F(Rigidbody2DTest, WriteBackKeepsTiltAndDepthAndWritesParentsFirst)
{
    GetPhysics2DSettings().SetGravity(Vector2f(0.0f, 0.0f));
    const Quaternionf tilted = TurnAboutX(0.4f) * TurnAboutZ(0.3f);
    Rigidbody2D& body = MakeBody(Vector3f(0, 0, -2.0f), tilted);
    body.SetAngularDrag(0.0f);
    body.SetAngularVelocity(90.0f);
    Step(5);
    const Quaternionf written = TransformOf(body).GetRotation();
    EXPECT_NEAR(body.GetBody()->GetAngle(), QuaternionToAngle2D(written), 1e-4f);
    // The tilt: the body's own z axis leans from the world's z axis as much as before.
    const Vector3f axisBefore = RotateVectorByQuat(tilted, Vector3f(0, 0, 1));
    const Vector3f axisAfter = RotateVectorByQuat(written, Vector3f(0, 0, 1));
    EXPECT_NEAR(axisBefore.z, axisAfter.z, 1e-5f);
    EXPECT_LT(axisBefore.z, 0.95f);
    EXPECT_EQ(-2.0f, TransformOf(body).GetPosition().z);

    // A kinematic parent moving carries its sleeping dynamic child's transform; the child's
    // body follows its transform because the parent was written first.
    Rigidbody2D& parent = MakeBody(Vector3f(0, 0, 0));
    parent.SetBodyType(Rigidbody2D::kKinematic);
    Rigidbody2D& child = MakeBody(Vector3f(1.0f, 0, 0), Quaternionf::identity(), &TransformOf(parent));
    child.Sleep();
    parent.SetVelocity(Vector2f(1.0f / FixedDelta(), 0.0f));
    Step();
    EXPECT_NEAR(1.0f, TransformOf(parent).GetPosition().x, 1e-5f);
    EXPECT_NEAR(2.0f, TransformOf(child).GetPosition().x, 1e-5f);
    EXPECT_NEAR(2.0f, child.GetPosition().x, 1e-5f);

    // An awake child ignores its parent's write and is written after it: it stays where its own
    // body is (written before the parent, the parent's move would carry it away).
    Rigidbody2D& awake = MakeBody(Vector3f(1.0f, 5.0f, 0), Quaternionf::identity(), &TransformOf(parent));
    Step();
    ASSERT_TRUE(awake.IsAwake());
    EXPECT_NEAR(2.0f, TransformOf(parent).GetPosition().x, 1e-5f);
    EXPECT_NEAR(1.0f, TransformOf(awake).GetPosition().x, 1e-5f);
    EXPECT_NEAR(1.0f, awake.GetPosition().x, 1e-5f);
}

TEST_F(Rigidbody2DTest, WriteBackGivesEachTransformItsBodysPoseAtItsOwnWorldDepthBitForBit)
{
    // Tilted roots at depths of their own and a body under a tilted, shifted parent get, on every
    // step, what SetPositionAndRotation makes of the body's pose at the transform's world depth,
    // turned from the world rotation it held (a twin beside each takes that call), bit for bit; so
    // do the step pose the body keeps for interpolation.
    GetPhysics2DSettings().SetGravity(Vector2f(0.3f, -4.0f));
    GameObject& parent = MakeObject("Parent", Vector3f(0.5f, -1.0f, 3.0f), TurnAboutX(0.4f) * TurnAboutZ(0.3f));
    Transform& parentTransform = *parent.QueryComponentTransform();
    Rigidbody2D& flat = MakeBody(Vector3f(-4.0f, 0, -1.5f), TurnAboutZ(0.2f));
    Rigidbody2D& tilted = MakeBody(Vector3f(1.0f, 2.0f, 2.5f), TurnAboutX(-0.6f) * TurnAboutZ(1.1f));
    Rigidbody2D& child = MakeBody(Vector3f(2.0f, 1.0f, 1.25f), TurnAboutZ(-0.7f), &parentTransform);
    struct Written
    {
        Rigidbody2D* body;
        Transform* twin;
    } written[] = {{&flat, nullptr}, {&tilted, nullptr}, {&child, nullptr}};
    for (Written& w : written)
    {
        w.twin = MakeObject("Twin", Vector3f(0, 0, 0), Quaternionf::identity(),
                            w.body == &child ? &parentTransform : nullptr)
                     .QueryComponentTransform();
        w.body->SetSleepMode(Rigidbody2D::kNeverSleep);
        w.body->SetAngularVelocity(-75.0f);
    }
    for (int step = 0; step < 4; ++step)
    {
        Vector3f before[3];
        Quaternionf beforeRotation[3];
        for (int i = 0; i < 3; ++i)
            TransformOf(*written[i].body).GetPositionAndRotation(before[i], beforeRotation[i]);
        Step();
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(testing::Message() << "step " << step << " body " << i);
            const b2Body& solver = *written[i].body->GetBody();
            const Vector3f pose(solver.GetPosition().x, solver.GetPosition().y, before[i].z);
            const Quaternionf turned = RotationWithAngle2D(beforeRotation[i], solver.GetAngle());
            written[i].twin->SetPositionAndRotation(pose, turned);
            const Transform& transform = TransformOf(*written[i].body);
            const Vector3f position = transform.GetLocalPosition(), twinPosition = written[i].twin->GetLocalPosition();
            const Quaternionf rotation = transform.GetLocalRotation(),
                              twinRotation = written[i].twin->GetLocalRotation();
            EXPECT_EQ(0, memcmp(&position, &twinPosition, sizeof(position)))
                << position.x << "," << position.y << "," << position.z;
            EXPECT_EQ(0, memcmp(&rotation, &twinRotation, sizeof(rotation)));
            const RigidbodyMovementState2D& state = written[i].body->GetMovementState();
            EXPECT_EQ(0, memcmp(&state.m_StepPosition, &pose, sizeof(pose))) << state.m_StepPosition.z << " " << pose.z;
            EXPECT_EQ(0, memcmp(&state.m_StepRotation, &turned, sizeof(turned)));
        }
    }
    EXPECT_GT(std::fabs(TransformOf(tilted).GetRotation().x), 0.1f) << "the tilt is kept";
}

TEST_F(Rigidbody2DTest, WriteBackIsHeardByTheObjectsOtherReceiversAndItsChildrenButNotActedOnByTheBodyItself)
{
    // A spinning kinematic root: its solver angle runs past pi, which its transform's rotation
    // cannot hold; a body that took its own write as an edit would be put back at the wrapped
    // angle. A listener on a child, and one beside the body when there is one, hear every write;
    // a kinematic body on a second child hears its parent move and follows it.
    GetPhysics2DSettings().SetGravity(Vector2f(0.0f, 0.0f));
    for (const bool besideTheBody : {false, true})
    {
        SCOPED_TRACE(besideTheBody ? "a listener beside the body" : "the body alone on its object");
        Rigidbody2D& root = MakeBody(Vector3f(0, 0, 2.0f));
        root.SetBodyType(Rigidbody2D::kKinematic);
        root.SetVelocity(Vector2f(5.0f, 0.0f));
        root.SetAngularVelocity(2500.0f);
        GameObject& child = MakeObject("Child", Vector3f(0, 1.0f, 2.0f), Quaternionf::identity(), &TransformOf(root));
        Rigidbody2D& follower = MakeBody(Vector3f(0, -1.0f, 2.0f), Quaternionf::identity(), &TransformOf(root));
        follower.SetBodyType(Rigidbody2D::kKinematic);
        int besideHeard = 0, childHeard = 0;
        BodyMoveListener2D* beside = besideTheBody ? ListenToMoves(root, nullptr) : nullptr;
        BodyMoveListener2D* below = ListenToMoves(child, nullptr);
        const float dt = FixedDelta();
        for (int step = 1; step <= 4; ++step)
        {
            SCOPED_TRACE(step);
            if (beside != nullptr)
                beside->onFirstMove = [&] { ++besideHeard; };
            below->onFirstMove = [&] { ++childHeard; };
            Step();
            EXPECT_EQ(besideTheBody ? step : 0, besideHeard);
            EXPECT_EQ(step, childHeard);
            const float angle = 2500.0f * float(step) * dt * 0.017453292f;
            EXPECT_NEAR(angle, root.GetBody()->GetAngle(), 1e-3f) << "the body took its own write as an edit";
            const Vector3f rootPosition = TransformOf(root).GetPosition();
            EXPECT_NEAR(5.0f * float(step) * dt, rootPosition.x, 1e-4f);
            // The follower hangs one unit below the root's centre, turned with it.
            const Vector3f hung =
                rootPosition + RotateVectorByQuat(TransformOf(root).GetRotation(), Vector3f(0, -1.0f, 0));
            EXPECT_NEAR(hung.x, follower.GetBody()->GetPosition().x, 1e-4f);
            EXPECT_NEAR(hung.y, follower.GetBody()->GetPosition().y, 1e-4f);
            EXPECT_NEAR(hung.x, TransformOf(follower).GetPosition().x, 1e-4f);
        }
        ASSERT_GT(root.GetBody()->GetAngle(), 3.3f);
        DestroyObjectHighLevel(&root.GetGameObject());
    }
}

TEST_F(Rigidbody2DTest, InterpolationBlendsBetweenStepsOnceReady)
{
    TimeManager& time = GetTimeManager();
    Rigidbody2D& body = MakeBody(Vector3f(0, 0, 0));
    body.SetInterpolation(Rigidbody2D::kInterpolate);
    GetPhysicsManager2D()->DynamicUpdate();
    // The list is rebuilt by the first step; the body is ready from the one after.
    Step();
    EXPECT_FALSE(body.GetMovementState().m_InterpolationReady);
    Step();
    ASSERT_TRUE(body.GetMovementState().m_InterpolationReady);
    const float previous = body.GetMovementState().m_PreviousPosition.y;
    const float step = body.GetMovementState().m_StepPosition.y;
    ASSERT_LT(step, previous);

    struct Case
    {
        double offset; // frame time after the latest fixed step, in fixed steps
        float weight;
    };
    const Case cases[] = {{0.0, 0.0f}, {0.25, 0.25f}, {1.0, 1.0f}, {3.0, 1.0f}, {-1.0, 0.0f}};
    for (const Case& c : cases)
    {
        time.SetTime(time.GetFixedTime() + c.offset * FixedDelta());
        GetPhysicsManager2D()->DynamicUpdate();
        EXPECT_NEAR(previous + (step - previous) * c.weight, TransformOf(body).GetPosition().y, 1e-5f) << c.offset;
        // The manager's own write does not move the body.
        EXPECT_EQ(step, body.GetPosition().y);
    }
}
TEST_F(Rigidbody2DTest, InterpolationWritesTheTransformAnObjectHasNowAndSkipsBodiesGoneSinceTheStep)
{
    // The interpolation keeps each body's transform between frames: a transform replaced on the
    // object, or a body destroyed, between two frames must not leave it writing through the old one.
    TimeManager& time = GetTimeManager();
    Rigidbody2D& kept = MakeBody(Vector3f(0, 0, 0));
    Rigidbody2D& gone = MakeBody(Vector3f(3.0f, 0, 0));
    Rigidbody2D& moved = MakeBody(Vector3f(6.0f, 0, 0));
    for (Rigidbody2D* body : {&kept, &gone, &moved})
        body->SetInterpolation(Rigidbody2D::kInterpolate);
    Step(3);
    time.SetTime(time.GetFixedTime() + 0.25 * FixedDelta());
    GetPhysicsManager2D()->DynamicUpdate();
    auto halfway = [](Rigidbody2D& body)
    {
        const RigidbodyMovementState2D& state = body.GetMovementState();
        return (state.m_PreviousPosition.y + state.m_StepPosition.y) * 0.5f;
    };

    std::string error;
    ASSERT_NE(nullptr, AddComponent(moved.GetGameObject(), "RectTransform", &error)) << error;
    Transform& replaced = TransformOf(moved);
    ASSERT_EQ("RectTransform", std::string(replaced.GetClassName()));
    ASSERT_TRUE(moved.GetMovementState().m_InterpolationReady);
    ASSERT_GT(std::fabs(halfway(moved) - replaced.GetPosition().y), 1e-3f);
    time.SetTime(time.GetFixedTime() + 0.5 * FixedDelta());
    GetPhysicsManager2D()->DynamicUpdate();
    EXPECT_NEAR(halfway(moved), replaced.GetPosition().y, 1e-5f);

    DestroyObjectHighLevel(&gone.GetGameObject());
    time.SetTime(time.GetFixedTime() + 0.25 * FixedDelta());
    GetPhysicsManager2D()->DynamicUpdate();
    time.SetTime(time.GetFixedTime() + 0.5 * FixedDelta());
    GetPhysicsManager2D()->DynamicUpdate();
    EXPECT_NEAR(halfway(kept), TransformOf(kept).GetPosition().y, 1e-5f);
    EXPECT_NEAR(halfway(moved), replaced.GetPosition().y, 1e-5f);
}
TEST_F(Rigidbody2DTest, InterpolationFollowsWhatChangedOnBodiesBetweenTwoFrames)
{
    // Two frames between the same two steps, at two times or at one (a paused game), one body
    // changed between them (awake, simulation, mode, a teleport, an edited transform, a turn of the
    // body): the change must count in the second frame, as if the first had never run.
    struct Case
    {
        const char* name;
        std::function<void(Rigidbody2D&)> before, change;
        bool blended; // written with the blend of its poses in the second frame
    };
    const auto nothing = [](Rigidbody2D&) {};
    const Case cases[] = {
        {"unchanged", nothing, nothing, true},
        {"put to sleep", nothing, [](Rigidbody2D& body) { body.Sleep(); }, false},
        {"woken", [](Rigidbody2D& body) { body.Sleep(); }, [](Rigidbody2D& body) { body.WakeUp(); }, true},
        {"not simulated", nothing, [](Rigidbody2D& body) { body.SetSimulated(false); }, false},
        {"no interpolation", nothing, [](Rigidbody2D& body) { body.SetInterpolation(Rigidbody2D::kNoInterpolation); },
         false},
        {"teleported", nothing, [](Rigidbody2D& body) { body.SetPosition(Vector2f(-40.0f, 30.0f)); }, false},
        {"transform moved", nothing,
         [](Rigidbody2D& body) { TransformOf(body).SetPosition(Vector3f(-20.0f, 10.0f, 0.0f)); }, false},
        {"turned", nothing, [](Rigidbody2D& body) { body.SetRotation(120.0f); }, false},
    };
    TimeManager& time = GetTimeManager();
    for (const double second : {0.75, 0.25})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(second);
            std::vector<Rigidbody2D*> bodies;
            for (int i = 0; i < 3; ++i)
            {
                Rigidbody2D& body = MakeBody(Vector3f(float(i) * 3.0f, 0, 0));
                body.SetInterpolation(Rigidbody2D::kInterpolate);
                body.SetSleepMode(Rigidbody2D::kNeverSleep);
                body.SetAngularVelocity(90.0f);
                bodies.push_back(&body);
            }
            Rigidbody2D& body = *bodies[1];
            Step(3);
            c.before(body);
            time.SetTime(time.GetFixedTime() + 0.25 * FixedDelta());
            GetPhysicsManager2D()->DynamicUpdate();
            const Vector3f firstFrame = TransformOf(body).GetPosition();
            c.change(body);
            const Vector3f beforeSecond = TransformOf(body).GetPosition();

            time.SetTime(time.GetFixedTime() + second * FixedDelta());
            GetPhysicsManager2D()->DynamicUpdate();
            const RigidbodyMovementState2D& state = body.GetMovementState();
            const Transform& transform = TransformOf(body);
            if (!c.blended)
                EXPECT_EQ(beforeSecond, transform.GetPosition()) << "written after its change";
            else
            {
                const float u = float(second);
                const Vector3f blend = state.m_PreviousPosition * (1.0f - u) + state.m_StepPosition * u;
                EXPECT_NEAR(blend.x, transform.GetPosition().x, 1e-5f);
                EXPECT_NEAR(blend.y, transform.GetPosition().y, 1e-5f);
                const Quaternionf rotation = Slerp(state.m_PreviousRotation, state.m_StepRotation, u);
                EXPECT_NEAR(1.0f, std::fabs(Dot(rotation, transform.GetRotation())), 1e-6f);
                EXPECT_EQ(transform.GetPosition(), state.m_CurrentPosition);
                // At one time only the woken one moves: it was not written in the first frame.
                if (second != 0.25 || std::string(c.name) == "woken")
                {
                    EXPECT_NE(firstFrame, transform.GetPosition());
                }
            }
            for (Rigidbody2D* made : bodies)
                DestroyObjectHighLevel(&made->GetGameObject());
        }
}
TEST_F(Rigidbody2DTest, InterpolationSkipsBodiesAListenerStopsOrDestroysInTheMiddleOfThePass)
{
    // Listeners of another class on two bodies' objects hear the interpolated writes: the first
    // teleports one later body and puts another to sleep, the second destroys the very next body
    // and one further on. None of those four is written; every other body, also those after the
    // destroyed ones, gets its blend.
    TimeManager& time = GetTimeManager();
    const int kBodies = 80;
    std::vector<Rigidbody2D*> bodies;
    for (int i = 0; i < kBodies; ++i)
    {
        bodies.push_back(&MakeBody(Vector3f(float(i), 0, 0)));
        bodies.back()->SetInterpolation(Rigidbody2D::kInterpolate);
        bodies.back()->SetSleepMode(Rigidbody2D::kNeverSleep);
    }
    Step(3);
    const int teleported = 10, sleeping = 12, destroyer = 30, gone[] = {31, 60};
    std::vector<float> halfway, stepY;
    for (Rigidbody2D* body : bodies)
    {
        const RigidbodyMovementState2D& state = body->GetMovementState();
        ASSERT_TRUE(state.m_InterpolationReady);
        halfway.push_back((state.m_PreviousPosition.y + state.m_StepPosition.y) * 0.5f);
        stepY.push_back(TransformOf(*body).GetPosition().y);
        ASSERT_GT(std::fabs(halfway.back() - stepY.back()), 1e-4f);
    }
    std::vector<int> goneIDs;
    for (int g : gone)
        goneIDs.push_back(bodies[size_t(g)]->GetGameObject().GetInstanceID());
    const auto listen = [&](int body, std::function<void()> action)
    { return ListenToMoves(*bodies[size_t(body)], std::move(action)); };
    BodyMoveListener2D* first = listen(2,
                                       [&]
                                       {
                                           bodies[size_t(teleported)]->SetPosition(Vector2f(-50.0f, 40.0f));
                                           bodies[size_t(sleeping)]->Sleep();
                                       });
    BodyMoveListener2D* second = listen(destroyer,
                                        [&]
                                        {
                                            for (int id : goneIDs)
                                                DestroyObjectHighLevel(Object::IDToPointer(id));
                                        });

    time.SetTime(time.GetFixedTime() + 0.5 * FixedDelta());
    GetPhysicsManager2D()->DynamicUpdate();
    EXPECT_EQ(nullptr, first->onFirstMove) << "the first listener heard the write";
    EXPECT_EQ(nullptr, second->onFirstMove) << "the second listener heard the write";
    for (int i = 0; i < kBodies; ++i)
    {
        SCOPED_TRACE(i);
        if (i == gone[0] || i == gone[1])
        {
            EXPECT_EQ(nullptr, Object::IDToPointer(goneIDs[i == gone[0] ? 0 : 1]));
            continue;
        }
        const float y = TransformOf(*bodies[size_t(i)]).GetPosition().y;
        if (i == teleported || i == sleeping)
            EXPECT_EQ(stepY[size_t(i)], y) << "left where the step put it";
        else
            EXPECT_NEAR(halfway[size_t(i)], y, 1e-5f);
    }
}
TEST_F(Rigidbody2DTest, InterpolationWritesTheBlendWithEachTransformsWorldDepthBitForBit)
{
    // A root at a depth of its own and a body under a tilted, shifted parent get, on every frame, what
    // SetPositionAndRotation makes of the blend at the transform's own world depth (a twin beside
    // each takes that call), bit for bit: on the first frame at a time, on a second at the same
    // time, and on a frame that a listener's change hands to the live path.
    GetPhysics2DSettings().SetGravity(Vector2f(0.0f, 0.0f));
    GameObject& parent = MakeObject("Parent", Vector3f(0.5f, -1.0f, 3.0f), TurnAboutX(0.4f) * TurnAboutZ(0.3f));
    Transform& parentTransform = *parent.QueryComponentTransform();
    Rigidbody2D& first = MakeBody(Vector3f(-4.0f, 0, 0));
    Rigidbody2D& root = MakeBody(Vector3f(1.0f, 2.0f, 2.5f), TurnAboutZ(0.2f));
    Rigidbody2D& child = MakeBody(Vector3f(2.0f, 1.0f, 1.25f), TurnAboutZ(-0.7f), &parentTransform);
    Rigidbody2D& poked = MakeBody(Vector3f(8.0f, 0, 0));
    Transform& rootTwin = *MakeObject("RootTwin", Vector3f(0, 0, 0), Quaternionf::identity()).QueryComponentTransform();
    Transform& childTwin = *MakeObject("ChildTwin", Vector3f(0, 0, 0), Quaternionf::identity(), &parentTransform)
                                .QueryComponentTransform();
    for (Rigidbody2D* body : {&first, &root, &child, &poked})
    {
        body->SetInterpolation(Rigidbody2D::kInterpolate);
        body->SetSleepMode(Rigidbody2D::kNeverSleep);
        body->SetVelocity(Vector2f(1.5f, -0.75f));
        body->SetAngularVelocity(40.0f);
    }
    Step(3);
    ASSERT_TRUE(root.GetMovementState().m_InterpolationReady);
    ASSERT_TRUE(child.GetMovementState().m_InterpolationReady);

    TimeManager& time = GetTimeManager();
    const double offsets[] = {0.25, 0.25, 0.625};
    for (size_t frame = 0; frame < 3; ++frame)
    {
        if (frame == 2)
            ListenToMoves(first, [&] { poked.SetPosition(Vector2f(9.0f, 1.0f)); });
        time.SetTime(time.GetFixedTime() + offsets[frame] * FixedDelta());
        const float elapsed = float(time.GetCurTime()) - float(time.GetFixedTime());
        const float t = std::clamp(elapsed / FixedDelta(), 0.0f, 1.0f);
        struct Expected
        {
            Rigidbody2D* body;
            Transform* twin;
            float z;
        } expected[] = {{&root, &rootTwin, 0}, {&child, &childTwin, 0}};
        for (Expected& e : expected)
        {
            const RigidbodyMovementState2D& state = e.body->GetMovementState();
            const Vector3f p = state.m_PreviousPosition * (1.0f - t) + state.m_StepPosition * t;
            e.z = TransformOf(*e.body).GetPosition().z;
            e.twin->SetPositionAndRotation(Vector3f(p.x, p.y, e.z),
                                           Slerp(state.m_PreviousRotation, state.m_StepRotation, t));
        }
        EXPECT_NE(0.0f, expected[1].z - parentTransform.GetPosition().z) << "the child's depth is its parent's";
        GetPhysicsManager2D()->DynamicUpdate();
        for (const Expected& e : expected)
        {
            const Transform& written = TransformOf(*e.body);
            const Vector3f position = written.GetLocalPosition(), twinPosition = e.twin->GetLocalPosition();
            const Quaternionf rotation = written.GetLocalRotation(), twinRotation = e.twin->GetLocalRotation();
            EXPECT_EQ(0, memcmp(&position, &twinPosition, sizeof(position)))
                << frame << " " << position.x << "," << position.y << "," << position.z;
            EXPECT_EQ(0, memcmp(&rotation, &twinRotation, sizeof(rotation))) << frame;
            const float currentZ = e.body->GetMovementState().m_CurrentPosition.z;
            EXPECT_EQ(0, memcmp(&currentZ, &e.z, sizeof(float))) << frame << " " << currentZ << " " << e.z;
        }
    }
    EXPECT_EQ(9.0f, poked.GetPosition().x) << "the listener ran";
}
TEST_F(Rigidbody2DTest, WriteBackTurnsTheRotationATransformHoldsWhenItsTurnComesAfterAListener)
{
    // Spinning root bodies; the first write one listener hears tilts a later body's transform, and
    // another listener destroys a later body. Each written body turns the rotation its transform
    // holds when its write comes: the tilted one keeps its new tilt, those after the destroyed one
    // turn their own.
    const int kBodies = 40;
    std::vector<Rigidbody2D*> bodies;
    for (int i = 0; i < kBodies; ++i)
    {
        bodies.push_back(&MakeBody(Vector3f(float(i) * 3.0f, 0, 0), TurnAboutZ(0.01f * float(i))));
        bodies.back()->SetSleepMode(Rigidbody2D::kNeverSleep);
        bodies.back()->SetAngularVelocity(90.0f + float(i));
    }
    Step(2);
    const int tilted = 9, destroyer = 20, gone = 25;
    const Quaternionf tilt = TurnAboutX(0.3f) * TransformOf(*bodies[size_t(tilted)]).GetRotation();
    const int goneID = bodies[size_t(gone)]->GetGameObject().GetInstanceID();
    const auto listen = [&](int body, std::function<void()> action)
    { return ListenToMoves(*bodies[size_t(body)], std::move(action)); };
    BodyMoveListener2D* first = listen(3, [&] { TransformOf(*bodies[size_t(tilted)]).SetRotation(tilt); });
    BodyMoveListener2D* second = listen(destroyer, [&] { DestroyObjectHighLevel(Object::IDToPointer(goneID)); });
    std::vector<Quaternionf> before;
    for (Rigidbody2D* body : bodies)
        before.push_back(TransformOf(*body).GetRotation());
    before[size_t(tilted)] = tilt;

    Step();
    EXPECT_EQ(nullptr, first->onFirstMove) << "the first listener heard the write";
    EXPECT_EQ(nullptr, second->onFirstMove) << "the second listener heard the write";
    EXPECT_EQ(nullptr, Object::IDToPointer(goneID));
    for (int i = 0; i < kBodies; ++i)
    {
        if (i == gone)
            continue;
        SCOPED_TRACE(i);
        const Quaternionf expected = RotationWithAngle2D(before[size_t(i)], bodies[size_t(i)]->GetBody()->GetAngle());
        const Quaternionf written = TransformOf(*bodies[size_t(i)]).GetRotation();
        EXPECT_NEAR(expected.x, written.x, 1e-6f);
        EXPECT_NEAR(expected.y, written.y, 1e-6f);
        EXPECT_NEAR(expected.z, written.z, 1e-6f);
        EXPECT_NEAR(expected.w, written.w, 1e-6f);
    }
    EXPECT_GT(std::fabs(TransformOf(*bodies[size_t(tilted)]).GetRotation().x), 0.1f) << "the new tilt is kept";
}
TEST_F(Rigidbody2DTest, ExtrapolationRunsOnWithTheUnclampedTimeAndTurnsByTheAngularVelocity)
{
    // Extrapolated bodies were written with their step rotation whatever their spin: the rotation
    // is the step rotation turned about z by the angular velocity over the elapsed time.
    TimeManager& time = GetTimeManager();
    GetPhysics2DSettings().SetGravity(Vector2f(0.0f, 0.0f));
    const Quaternionf tilted = TurnAboutX(0.3f);
    Rigidbody2D& spinning = MakeBody(Vector3f(0, 0, 4.0f), tilted);
    Rigidbody2D& sliding = MakeBody(Vector3f(0, 2.0f, 0));
    for (Rigidbody2D* body : {&spinning, &sliding})
    {
        body->SetInterpolation(Rigidbody2D::kExtrapolate);
        body->SetDrag(0.0f);
        body->SetAngularDrag(0.0f);
        body->SetVelocity(Vector2f(3.0f, 0.0f));
    }
    spinning.SetAngularVelocity(90.0f);
    Step(2);
    ASSERT_TRUE(spinning.GetMovementState().m_InterpolationReady);
    const RigidbodyMovementState2D& state = spinning.GetMovementState();
    const float stepAngle = QuaternionToAngle2D(state.m_StepRotation);

    const double elapsed = 2.5 * FixedDelta(); // beyond a step: not clamped
    time.SetTime(time.GetFixedTime() + elapsed);
    GetPhysicsManager2D()->DynamicUpdate();
    const float e = float(time.GetCurTime()) - float(time.GetFixedTime());
    Transform& spun = TransformOf(spinning);
    EXPECT_NEAR(state.m_StepPosition.x + 3.0f * e, spun.GetPosition().x, 1e-5f);
    EXPECT_EQ(4.0f, spun.GetPosition().z);
    EXPECT_NEAR(stepAngle + 1.5707963f * e, QuaternionToAngle2D(spun.GetRotation()), 1e-4f);
    EXPECT_NEAR(RotateVectorByQuat(tilted, Vector3f(0, 0, 1)).z,
                RotateVectorByQuat(spun.GetRotation(), Vector3f(0, 0, 1)).z, 1e-5f);

    // Without spin the step rotation itself is written.
    const Quaternionf still = TransformOf(sliding).GetRotation();
    EXPECT_EQ(sliding.GetMovementState().m_StepRotation.z, still.z);
    EXPECT_EQ(sliding.GetMovementState().m_StepRotation.w, still.w);
    EXPECT_NEAR(sliding.GetMovementState().m_StepPosition.x + 3.0f * e, TransformOf(sliding).GetPosition().x, 1e-5f);
}
TEST_F(Rigidbody2DTest, ASecondFrameAtTheSameTimeRewritesTheBlendAndExtrapolatesWithTheVelocityOfNow)
{
    // A paused game draws frames at one time: an interpolated body is written with the same blend
    // again (also after something else moved its transform), while an extrapolated one reads its
    // velocity in each frame, changed in between.
    TimeManager& time = GetTimeManager();
    GetPhysics2DSettings().SetGravity(Vector2f(0.0f, 0.0f));
    Rigidbody2D& blended = MakeBody(Vector3f(0, 0, 1.0f));
    Rigidbody2D& extrapolated = MakeBody(Vector3f(0, 5.0f, 0));
    blended.SetInterpolation(Rigidbody2D::kInterpolate);
    extrapolated.SetInterpolation(Rigidbody2D::kExtrapolate);
    for (Rigidbody2D* body : {&blended, &extrapolated})
    {
        body->SetSleepMode(Rigidbody2D::kNeverSleep);
        body->SetDrag(0.0f);
        body->SetAngularDrag(0.0f);
        body->SetVelocity(Vector2f(3.0f, 1.0f));
        body->SetAngularVelocity(60.0f);
    }
    Step(3);
    time.SetTime(time.GetFixedTime() + 0.5 * FixedDelta());
    GetPhysicsManager2D()->DynamicUpdate();
    Transform& blendedTransform = TransformOf(blended);
    const Vector3f blendedPosition = blendedTransform.GetPosition();
    const Quaternionf blendedRotation = blendedTransform.GetRotation();
    const RigidbodyMovementState2D& state = blended.GetMovementState();
    ASSERT_NEAR((state.m_PreviousPosition.x + state.m_StepPosition.x) * 0.5f, blendedPosition.x, 1e-5f);

    // Moved while the body's messages are off: nothing tells the body.
    blendedTransform.SetPositionWithoutNotification(Vector3f(-7.0f, -7.0f, 1.0f));
    extrapolated.SetVelocity(Vector2f(-2.0f, 4.0f));
    GetPhysicsManager2D()->DynamicUpdate();
    const Vector3f position = blendedTransform.GetPosition();
    EXPECT_EQ(0, memcmp(&blendedPosition, &position, sizeof(Vector3f)));
    const Quaternionf rotation = blendedTransform.GetRotation();
    EXPECT_EQ(0, memcmp(&blendedRotation, &rotation, sizeof(Quaternionf)));
    const float e = float(time.GetCurTime()) - float(time.GetFixedTime());
    const Vector3f& step = extrapolated.GetMovementState().m_StepPosition;
    EXPECT_NEAR(step.x - 2.0f * e, TransformOf(extrapolated).GetPosition().x, 1e-5f);
    EXPECT_NEAR(step.y + 4.0f * e, TransformOf(extrapolated).GetPosition().y, 1e-5f);
}
TEST_F(Rigidbody2DTest, OlderStoredVersionsGiveTheBodyTypeAndTheRotationConstraint)
{
    struct Case
    {
        int version;
        bool isKinematic, fixedAngle;
        int storedConstraints;
        Rigidbody2D::BodyType type;
        int constraints;
    };
    const Case cases[] = {
        {3, true, false, 1, Rigidbody2D::kKinematic, 1},
        {3, false, false, 0, Rigidbody2D::kDynamic, 0},
        {1, false, true, 1, Rigidbody2D::kDynamic, 1 | Rigidbody2D::kFreezeRotation},
        {1, true, false, Rigidbody2D::kFreezeRotation, Rigidbody2D::kKinematic, 0},
    };
    for (const Case& c : cases)
    {
        OlderRigidbody2D stored;
        stored.version = c.version;
        stored.isKinematic = c.isKinematic;
        stored.fixedAngle = c.fixedAngle;
        stored.constraints = c.storedConstraints;
        TypeTree tree;
        GenerateTypeTree(stored, tree, kNoTransferInstructionFlags);
        auto* body =
            static_cast<Rigidbody2D*>(Object::Produce(TypeOf<Rigidbody2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        // A current body type that the old data must replace.
        body->SetBodyType(Rigidbody2D::kStatic);
        ASSERT_TRUE(TransferTest::SafeReadObject(*body, tree, TransferTest::Write(stored)));
        EXPECT_EQ(c.type, body->GetBodyType()) << c.version << " " << c.isKinematic;
        EXPECT_EQ(c.constraints, body->GetConstraints()) << c.version;
        EXPECT_EQ(2.0f, body->GetMass());
        DestroySingleObject(body);
    }
}
TEST_F(Rigidbody2DTest, FrozenPositionsHoldAgainstGravityAndPushesWhileTheOtherAxisMoves)
{
    Rigidbody2D& frozenX = MakeBody(Vector3f(1.0f, 5.0f, 0));
    frozenX.SetConstraints(Rigidbody2D::kFreezePositionX);
    Rigidbody2D& frozenY = MakeBody(Vector3f(-1.0f, 5.0f, 0));
    frozenY.SetConstraints(Rigidbody2D::kFreezePositionY);
    Rigidbody2D& both = MakeBody(Vector3f(3.0f, 5.0f, 0));
    both.SetConstraints(Rigidbody2D::kFreezePositionX | Rigidbody2D::kFreezePositionY);
    EXPECT_EQ(4, GetPhysicsWorld2D()->GetJointCount());
    for (Rigidbody2D* body : {&frozenX, &frozenY, &both})
        body->SetVelocity(Vector2f(4.0f, 0.0f));
    Step(25);
    // Frozen x: the sideways push does nothing, gravity still pulls it down.
    EXPECT_NEAR(1.0f, frozenX.GetPosition().x, 1e-4f);
    EXPECT_LT(frozenX.GetPosition().y, 4.0f);
    // Frozen y: it holds against gravity and slides sideways.
    EXPECT_NEAR(5.0f, frozenY.GetPosition().y, 1e-4f);
    EXPECT_NEAR(-1.0f + 4.0f * 25 * FixedDelta(), frozenY.GetPosition().x, 1e-3f);
    EXPECT_NEAR(3.0f, both.GetPosition().x, 1e-4f);
    EXPECT_NEAR(5.0f, both.GetPosition().y, 1e-4f);

    // Moved by its transform, a frozen body holds at its new place, not at the old one.
    TransformOf(frozenX).SetPosition(Vector3f(-4.0f, 5.0f, 0));
    TransformOf(both).SetPosition(Vector3f(6.0f, 2.0f, 0));
    EXPECT_EQ(4, GetPhysicsWorld2D()->GetJointCount());
    Step(10);
    EXPECT_NEAR(-4.0f, frozenX.GetPosition().x, 1e-4f);
    EXPECT_NEAR(6.0f, both.GetPosition().x, 1e-4f);
    EXPECT_NEAR(2.0f, both.GetPosition().y, 1e-4f);

    // Clearing the constraints takes the joints away; a static body gets none.
    both.SetConstraints(0);
    EXPECT_EQ(2, GetPhysicsWorld2D()->GetJointCount());
    frozenX.SetBodyType(Rigidbody2D::kStatic);
    EXPECT_EQ(1, GetPhysicsWorld2D()->GetJointCount());
}
TEST_F(Rigidbody2DTest, TransformEditsMoveTheBodyAndAnInterpolatedOneOnlyBeyondItsTolerance)
{
    GetPhysics2DSettings().SetGravity(Vector2f(0.0f, 0.0f));
    Rigidbody2D& body = MakeBody(Vector3f(1.0f, 1.0f, 0));
    TransformOf(body).SetPosition(Vector3f(4.0f, -2.0f, 0));
    EXPECT_EQ(Vector2f(4.0f, -2.0f), body.GetPosition());
    TransformOf(body).SetRotation(TurnAboutZ(0.5f));
    EXPECT_NEAR(0.5f, body.GetBody()->GetAngle(), 1e-5f);

    body.SetInterpolation(Rigidbody2D::kInterpolate);
    Step(2);
    ASSERT_TRUE(body.GetMovementState().m_InterpolationReady);
    const Vector3f at = TransformOf(body).GetPosition();
    TransformOf(body).SetPosition(at + Vector3f(0.00005f, 0.0f, 0.0f));
    EXPECT_EQ(at.x, body.GetPosition().x);
    EXPECT_TRUE(body.GetMovementState().m_InterpolationReady);
    TransformOf(body).SetPosition(at + Vector3f(0.5f, 0.0f, 0.0f));
    EXPECT_NEAR(at.x + 0.5f, body.GetPosition().x, 1e-6f);
    EXPECT_FALSE(body.GetMovementState().m_InterpolationReady);
}
TEST_F(Rigidbody2DTest, AStaticBodyBelowTheRootIsPutBackEveryStepAndASleepingRootIsLeftAlone)
{
    Rigidbody2D& parent = MakeBody(Vector3f(0, 0, 0));
    parent.SetBodyType(Rigidbody2D::kKinematic);
    Rigidbody2D& fixedChild = MakeBody(Vector3f(2.0f, 0, 0), Quaternionf::identity(), &TransformOf(parent));
    fixedChild.SetBodyType(Rigidbody2D::kStatic);
    Rigidbody2D& sleeper = MakeBody(Vector3f(5.0f, 5.0f, 0));
    sleeper.Sleep();
    parent.SetVelocity(Vector2f(1.0f / FixedDelta(), 0.0f));
    Step();
    // The parent's write carried the child's transform; the static body stays and is written back.
    EXPECT_NEAR(1.0f, TransformOf(parent).GetPosition().x, 1e-5f);
    EXPECT_NEAR(2.0f, fixedChild.GetPosition().x, 1e-6f);
    EXPECT_NEAR(2.0f, TransformOf(fixedChild).GetPosition().x, 1e-5f);

    // A sleeping root body's transform is not written: a moved transform while messages are off
    // is not put back by the step.
    TransformOf(sleeper).SetPositionAndRotationWithoutNotification(Vector3f(7.0f, 5.0f, 0), Quaternionf::identity());
    Step();
    EXPECT_EQ(7.0f, TransformOf(sleeper).GetPosition().x);
    EXPECT_EQ(5.0f, sleeper.GetPosition().x);
}
} // namespace

namespace
{
TEST_F(Rigidbody2DTest, ForcesAtAPointTurnTheBodyAboutItsCentreOfMassWhichCanBePlaced)
{
    // Without fixtures the body has its stored mass 1 and inertia 1 about its origin.
    Rigidbody2D& body = MakeBody(Vector3f(0, 0, 0));
    body.AddForceAtPosition(Vector2f(0, 1), Vector2f(1, 0), Rigidbody2D::kImpulse);
    EXPECT_NEAR(1.0f, body.GetVelocity().y, 1e-6f);
    EXPECT_NEAR(57.29578f, body.GetAngularVelocity(), 1e-3f);

    // A relative force turns with the body.
    Rigidbody2D& turned = MakeBody(Vector3f(0, 0, 0), TurnAboutZ(1.5707963f));
    turned.AddRelativeForce(Vector2f(2, 0), Rigidbody2D::kImpulse);
    EXPECT_NEAR(0.0f, turned.GetVelocity().x, 1e-5f);
    EXPECT_NEAR(2.0f, turned.GetVelocity().y, 1e-5f);

    // An explicit inertia and centre of mass are what the next mass reset uses.
    Rigidbody2D& placed = MakeBody(Vector3f(3, 0, 0));
    placed.SetInertia(4.0f);
    EXPECT_EQ(4.0f, placed.GetInertia());
    placed.SetCenterOfMass(Vector2f(1, 0));
    EXPECT_EQ(1.0f, placed.GetCenterOfMass().x);
    EXPECT_NEAR(4.0f, placed.GetWorldCenterOfMass().x, 1e-6f);
    // A push at the centre of mass does not turn it; one unit beside it does, by 1 / inertia.
    placed.AddForceAtPosition(Vector2f(0, 1), Vector2f(4, 0), Rigidbody2D::kImpulse);
    EXPECT_NEAR(0.0f, placed.GetAngularVelocity(), 1e-4f);
    placed.AddForceAtPosition(Vector2f(0, 1), Vector2f(5, 0), Rigidbody2D::kImpulse);
    EXPECT_NEAR(0.25f * 57.29578f, placed.GetAngularVelocity(), 1e-3f);
    placed.SetInertia(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(1.0f, placed.GetInertia());

    // As a force, it acts over the step.
    Rigidbody2D& pushed = MakeBody(Vector3f(0, 0, 0));
    pushed.SetGravityScale(0.0f);
    pushed.SetAngularDrag(0.0f);
    pushed.AddForceAtPosition(Vector2f(0, 10), Vector2f(1, 0), Rigidbody2D::kForce);
    Step();
    EXPECT_NEAR(10.0f * FixedDelta(), pushed.GetVelocity().y, 1e-5f);
    EXPECT_NEAR(10.0f * FixedDelta() * 57.29578f, pushed.GetAngularVelocity(), 1e-3f);

    // Kinematic bodies take no forces.
    Rigidbody2D& kinematic = MakeBody(Vector3f(0, 0, 0));
    kinematic.SetBodyType(Rigidbody2D::kKinematic);
    kinematic.AddForceAtPosition(Vector2f(0, 1), Vector2f(1, 0), Rigidbody2D::kImpulse);
    EXPECT_EQ(0.0f, kinematic.GetVelocity().y);
}
} // namespace

namespace
{
TEST_F(Rigidbody2DTest, RootMotionMovesAKinematicBodyAtOnceAndDrivesADynamicOneByVelocity)
{
    RootMotionData motion;
    motion.m_DeltaPosition = Vector3f(0.5f, -0.25f, 3.0f);
    motion.m_TargetRotation = TurnAboutZ(1.5707963f);
    Rigidbody2D& kinematic = MakeBody(Vector3f(1.0f, 2.0f, 0));
    kinematic.SetBodyType(Rigidbody2D::kKinematic);
    ASSERT_TRUE(SendRootMotion(kinematic, motion));
    EXPECT_NEAR(1.5f, kinematic.GetPosition().x, 1e-6f);
    EXPECT_NEAR(1.75f, kinematic.GetPosition().y, 1e-6f);
    EXPECT_NEAR(1.5707963f, kinematic.GetBody()->GetAngle(), 1e-5f);
    // Applied once: another receiver's motion is not applied again.
    SendRootMotion(kinematic, motion);
    EXPECT_NEAR(1.5f, kinematic.GetPosition().x, 1e-6f);
    Rigidbody2D& still = MakeBody(Vector3f(0, 0, 0));
    still.SetBodyType(Rigidbody2D::kStatic);
    RootMotionData ignored = motion;
    ignored.m_DidApply = false;
    EXPECT_FALSE(SendRootMotion(still, ignored));
    EXPECT_EQ(Vector2f(0.0f, 0.0f), still.GetPosition());

    // A dynamic body gets the move as velocity over this update; its vertical part gives way to
    // the fall it has by the gravity weight, measured in the body's turned frame, and the weight's
    // rest of gravity is held off by a force.
    const float perSecond = TimeManager::CalcInvDeltaTime(GetTimeManager().GetDeltaTime());
    struct Case
    {
        float turn, weight;
        Vector2f velocity, force;
    };
    const Case cases[] = {
        {0.0f, 0.0f, Vector2f(0.2f * perSecond, 0.1f * perSecond), Vector2f(0.0f, 9.81f * 2.0f)},
        {0.0f, 1.0f, Vector2f(0.2f * perSecond, -4.0f), Vector2f(0.0f, 0.0f)},
        // Turned 30°: along the body's right (cos, sin) the move's own part, along its up (-sin, cos)
        // the fall it has, (3, -4)·up.
        {0.5235988f, 1.0f, Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f)},
        {0.0f, 0.5f, Vector2f(0.2f * perSecond, 0.5f * 0.1f * perSecond - 2.0f), Vector2f(0.0f, 9.81f)},
    };
    for (const Case& c : cases)
    {
        Rigidbody2D& body = MakeBody(Vector3f(0, 5.0f, 0), TurnAboutZ(c.turn));
        body.SetMass(2.0f);
        body.SetVelocity(Vector2f(3.0f, -4.0f));
        RootMotionData walk;
        walk.m_DeltaPosition = Vector3f(0.2f, 0.1f, 0.0f);
        walk.m_TargetRotation = TurnAboutZ(c.turn + 0.5f);
        walk.m_GravityWeight = c.weight;
        ASSERT_TRUE(SendRootMotion(body, walk));
        Vector2f expected = c.velocity;
        if (c.turn != 0.0f)
        {
            const Vector2f right(std::cos(c.turn), std::sin(c.turn)), up(-std::sin(c.turn), std::cos(c.turn));
            const Vector2f rate(0.2f * perSecond, 0.1f * perSecond);
            const float along = rate.x * right.x + rate.y * right.y;
            const float fall = 3.0f * up.x - 4.0f * up.y;
            expected = Vector2f(along * right.x + fall * up.x, along * right.y + fall * up.y);
        }
        const Vector2f v = body.GetVelocity();
        EXPECT_NEAR(expected.x, v.x, 1e-3f * perSecond) << c.turn << " " << c.weight;
        EXPECT_NEAR(expected.y, v.y, 1e-3f * perSecond) << c.turn << " " << c.weight;
        EXPECT_NEAR(c.force.x, body.GetBody()->m_force.x, 1e-4f) << c.turn << " " << c.weight;
        EXPECT_NEAR(c.force.y, body.GetBody()->m_force.y, 1e-4f) << c.turn << " " << c.weight;
        // The turn to the target is a one-step move.
        EXPECT_NEAR(0.5f / FixedDelta(), body.GetBody()->GetAngularVelocity(), 1e-3f) << c.turn;
        EXPECT_TRUE(body.GetMovementState().m_AngularMovePending);
    }
}
} // namespace

TEST_F(Rigidbody2DTest, PointsAndVectorsCrossBetweenWorldAndBodyAndAFrozenRotationKeepsItsSpin)
{
    // A body at (2, 1) turned 90°: its x axis points up the world's y.
    Rigidbody2D& body = MakeBody(Vector3f(2, 1, 0), TurnAboutZ(1.5707963f));
    const auto near = [](const Vector2f& expected, const Vector2f& actual)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-5f);
        EXPECT_NEAR(expected.y, actual.y, 1e-5f);
    };
    near(Vector2f(2, 2), body.GetRelativePoint(Vector2f(1, 0)));
    near(Vector2f(1, 0), body.GetPoint(Vector2f(2, 2)));
    near(Vector2f(0, 1), body.GetRelativeVector(Vector2f(1, 0)));
    near(Vector2f(1, 0), body.GetVector(Vector2f(0, 1)));
    // Spinning at 1 rad/s about its centre (its origin: no fixtures) while moving right.
    body.SetVelocity(Vector2f(3, 0));
    body.SetAngularVelocity(57.29578f);
    near(Vector2f(3, 1), body.GetPointVelocity(Vector2f(3, 1)));
    near(Vector2f(2, 0), body.GetRelativePointVelocity(Vector2f(1, 0))); // (2, 2): ω × (0, 1) = (-1, 0)

    // Frozen rotation: a new spin is refused, the constraint reads back, and setting the same bits
    // again changes nothing.
    body.SetFreezeRotation(true);
    EXPECT_TRUE(body.GetFreezeRotation());
    EXPECT_EQ(int(Rigidbody2D::kFreezeRotation), body.GetConstraints());
    const float spin = body.GetAngularVelocity();
    body.SetAngularVelocity(180.0f);
    EXPECT_EQ(spin, body.GetAngularVelocity());
    EXPECT_EQ(0.0f, body.GetInertia());
    body.SetFreezeRotation(false);
    body.SetAngularVelocity(180.0f);
    EXPECT_NEAR(180.0f, body.GetAngularVelocity(), 1e-3f);

    // Dragging makes the dynamic solver body kinematic for as long as it lasts; the stored type stays.
    body.SetDragBehaviour(true);
    EXPECT_EQ(b2_kinematicBody, body.GetBody()->GetType());
    EXPECT_EQ(Rigidbody2D::kDynamic, body.GetBodyType());
    body.SetDragBehaviour(false);
    EXPECT_EQ(b2_dynamicBody, body.GetBody()->GetType());

    // The scripts' Sleep and WakeUp.
    body.SetSleeping(true);
    EXPECT_TRUE(body.IsSleeping());
    body.SetSleeping(false);
    EXPECT_FALSE(body.IsSleeping());
}

TEST_F(Rigidbody2DTest, AGravityScaleWakesTheBodyOnlyWhenItChangesToAPull)
{
    Rigidbody2D& body = MakeBody(Vector3f(0, 0, 0));
    struct Case
    {
        float scale;
        bool wakes;
    };
    // From 1: the same scale (within 0.000001) and a scale of 0 leave the sleeper asleep.
    const Case cases[] = {{1.0f, false}, {1.0000005f, false}, {0.0f, false}, {0.5f, true}, {-2.0f, true}};
    for (const Case& c : cases)
    {
        body.SetSleeping(true);
        body.SetGravityScale(c.scale);
        EXPECT_EQ(c.wakes, body.IsAwake()) << c.scale;
        EXPECT_NEAR(c.scale, body.GetBody()->m_gravityScale, 0.000001f) << c.scale;
    }
}

TEST_F(Rigidbody2DTest, ABodyThatIsGoneIsNeitherSleepingNorAwake)
{
    Rigidbody2D& body = MakeBody(Vector3f(0, 0, 0));
    body.GetGameObject().Deactivate(kNormalDeactivate);
    ASSERT_EQ(nullptr, body.GetBody());
    EXPECT_FALSE(body.IsSleeping());
    EXPECT_FALSE(body.IsAwake());
}
