// 2D collision reporting: which objects hear the collision and trigger messages after a step, how
// often, and what a change made inside a message does to the messages still to come.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/ShapeColliders2D.h"
#include "Runtime/Physics2D/Solver/b2Fixture.h"
#include "Runtime/Physics2D/Tests/Physics2DTestSupport.h"

// A collider of three unit boxes side by side, each its own fixture, as the polygon collider's
// convex pieces are.
class TripleBoxCollider2D : public Collider2D
{
    TAVLO_DECLARE_OBJECT(TripleBoxCollider2D, Collider2D)
public:
    TripleBoxCollider2D(MemLabelIdentifier label, ObjectCreationMode mode) : Collider2D(label, mode) {}
    void CreateInternal(Rigidbody2D* excluded) override
    {
        if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActive())
            return;
        b2Body* body = nullptr;
        Matrix4x4f matrix;
        CalculateColliderTransformation(body, matrix, excluded);
        b2PolygonShape boxes[3];
        dynamic_array<b2Shape*> shapes(kMemTempAlloc);
        for (int i = 0; i < 3; ++i)
        {
            const Vector3f centre = matrix.MultiplyPoint3(Vector3f(float(i - 1) * 1.2f, 0.0f, 0.0f));
            boxes[i].SetAsBox(0.5f, 0.5f, b2Vec2(centre.x, centre.y), 0.0f);
            shapes.push_back(&boxes[i]);
        }
        b2FixtureDef def;
        FinalizeCreate(matrix, def, body, &shapes);
    }
};
TAVLO_IMPLEMENT_CLASS(TripleBoxCollider2D, "TripleBoxCollider2D", "", 1610, kClassSealed);

namespace
{
struct Heard
{
    std::string object;
    std::string message;
    Vector2f normal; // as the receiver sees it (collisions only)

    bool operator==(const Heard& other) const { return object == other.object && message == other.message; }
};

std::vector<Heard> s_Heard;
// Run once, on the first message heard.
std::function<void()> s_OnFirst;

// Every transform hears the six messages for its object, as a script on it would.
void Record(void* receiver, int messageID, MessageData& data)
{
    const Transform& transform = *static_cast<Transform*>(receiver);
    Heard heard{transform.GetGameObject().GetName(),
                MessageHandler::Get().MessageIDToMessageIdentifier(messageID).messageName, Vector2f(0, 0)};
    if (data.type == GetBuiltinTypeRecord("Collision2D"))
    {
        const Collision2D& record = *data.GetData<Collision2D*>();
        const float sign = record.m_Flipped ? -1.0f : 1.0f;
        heard.normal = Vector2f(record.m_Normal.x * sign, record.m_Normal.y * sign);
    }
    s_Heard.push_back(heard);
    if (s_OnFirst)
    {
        std::function<void()> once = s_OnFirst;
        s_OnFirst = nullptr;
        once();
    }
}

class CollisionReporting2DTest : public Physics2DFixture
{
protected:
    void SetUp() override
    {
        Physics2DFixture::SetUp();
        s_Heard.clear();
        s_OnFirst = nullptr;
        for (const MessageIdentifier* message :
             {&MessageIdentifier::kCollisionEnter2D, &MessageIdentifier::kCollisionStay2D,
              &MessageIdentifier::kCollisionExit2D, &MessageIdentifier::kTriggerEnter2D,
              &MessageIdentifier::kTriggerStay2D, &MessageIdentifier::kTriggerExit2D})
            ASSERT_TRUE(MessageHandler::Get().RegisterMessageCallback(TypeOf<Transform>(), *message, &Record,
                                                                      message->parameterType));
        MessageHandler::Get().ResolveCallbacks();
    }
    void TearDown() override
    {
        s_OnFirst = nullptr;
        Physics2DFixture::TearDown();
    }

    BoxCollider2D& Ground()
    {
        GameObject& ground = MakeObject("Ground", Vector3f(0, 0, 0), Quaternionf::identity());
        std::string error;
        auto* floor = static_cast<BoxCollider2D*>(AddComponent(ground, "BoxCollider2D", &error));
        EXPECT_NE(nullptr, floor) << error;
        floor->SetSize(Vector2f(10.0f, 1.0f));
        ground.SetSupportedMessagesDirty();
        return *floor;
    }
    // A unit box with its body, named, its bottom the given height above the ground's top.
    BoxCollider2D& FallingBox(const char* name, float x, float gap)
    {
        Rigidbody2D& body = MakeBody(Vector3f(x, 1.0f + gap, 0.0f));
        body.GetGameObject().SetName(name);
        std::string error;
        auto* box = static_cast<BoxCollider2D*>(AddComponent(body.GetGameObject(), "BoxCollider2D", &error));
        EXPECT_NE(nullptr, box) << error;
        body.GetGameObject().SetSupportedMessagesDirty();
        return *box;
    }
    static size_t Count(const std::string& object, const std::string& message)
    {
        size_t n = 0;
        for (const Heard& h : s_Heard)
            n += h.object == object && h.message == message ? 1 : 0;
        return n;
    }
};

TEST_F(CollisionReporting2DTest, EachSideHearsOneEnterStaysWhileAwakeAndNoExitOnDeactivation)
{
    BoxCollider2D& floor = Ground();
    BoxCollider2D& box = FallingBox("Box", 0.0f, 0.3f);
    Rigidbody2D& body = *box.GetAttachedRigidbody(false);
    int steps = 0;
    while (Count("Box", "OnCollisionEnter2D") == 0 && steps < 100)
    {
        Step();
        ++steps;
    }
    // The body and the collider share an object: it hears each message once.
    ASSERT_EQ(1u, Count("Box", "OnCollisionEnter2D"));
    ASSERT_EQ(1u, Count("Ground", "OnCollisionEnter2D"));
    // Each side's normal points from the other collider towards itself.
    for (const Heard& h : s_Heard)
        EXPECT_NEAR(h.object == "Box" ? 1.0f : -1.0f, h.normal.y, 1e-5f) << h.object;

    s_Heard.clear();
    Step();
    EXPECT_EQ(1u, Count("Box", "OnCollisionStay2D"));
    EXPECT_EQ(1u, Count("Ground", "OnCollisionStay2D"));
    // Asleep, the pair goes on touching without stays.
    while (body.IsAwake() && steps < 400)
    {
        Step();
        ++steps;
    }
    ASSERT_FALSE(body.IsAwake());
    s_Heard.clear();
    Step(5);
    EXPECT_TRUE(s_Heard.empty());
    EXPECT_TRUE(box.IsTouching(&floor));

    body.GetGameObject().Deactivate(kNormalDeactivate);
    Step(3);
    EXPECT_TRUE(s_Heard.empty());
}

TEST_F(CollisionReporting2DTest, AnExitFollowsWhenTheBoxLeavesAndTriggersNameTheOtherCollider)
{
    Ground();
    BoxCollider2D& box = FallingBox("Box", 0.0f, -0.1f);
    Step();
    ASSERT_EQ(1u, Count("Box", "OnCollisionEnter2D"));
    box.GetAttachedRigidbody(false)->SetPosition(Vector2f(0.0f, 5.0f));
    Step();
    EXPECT_EQ(1u, Count("Box", "OnCollisionExit2D"));
    EXPECT_EQ(1u, Count("Ground", "OnCollisionExit2D"));

    s_Heard.clear();
    box.SetIsTrigger(true);
    box.GetAttachedRigidbody(false)->SetPosition(Vector2f(0.0f, 0.9f));
    Step();
    EXPECT_EQ(1u, Count("Box", "OnTriggerEnter2D"));
    EXPECT_EQ(1u, Count("Ground", "OnTriggerEnter2D"));
    EXPECT_EQ(0u, Count("Box", "OnCollisionEnter2D"));
}

TEST_F(CollisionReporting2DTest, AColliderDisabledInsideAnEnterStopsThePairsMessagesOnlyWhenChangeStopsCallbacks)
{
    for (bool stops : {true, false})
    {
        GetPhysics2DSettings().SetChangeStopsCallbacks(stops);
        s_Heard.clear();
        BoxCollider2D& floor = Ground();
        BoxCollider2D& box = FallingBox("Box", 0.0f, -0.1f);
        // Whoever hears first disables the ground.
        s_OnFirst = [&floor]() { floor.SetEnabled(false); };
        Step();
        const size_t enters = Count("Box", "OnCollisionEnter2D") + Count("Ground", "OnCollisionEnter2D");
        EXPECT_EQ(stops ? 1u : 2u, enters) << stops;
        // No exit for the removed pair, in either case.
        Step();
        EXPECT_EQ(0u, Count("Box", "OnCollisionExit2D") + Count("Ground", "OnCollisionExit2D")) << stops;
        box.GetGameObject().Deactivate(kNormalDeactivate);
        floor.GetGameObject().Deactivate(kNormalDeactivate);
    }
}
TEST_F(CollisionReporting2DTest, ThreeTouchingFixturesOfOneColliderMakeOneRecordAndOneEnter)
{
    Ground();
    Rigidbody2D& body = MakeBody(Vector3f(0.0f, 0.95f, 0.0f));
    body.GetGameObject().SetName("Triple");
    std::string error;
    auto* triple = static_cast<TripleBoxCollider2D*>(AddComponent(body.GetGameObject(), "TripleBoxCollider2D", &error));
    ASSERT_NE(nullptr, triple) << error;
    body.GetGameObject().SetSupportedMessagesDirty();
    ASSERT_EQ(3, triple->GetShapeCount());
    Step();
    const CollisionListener2D::Records& records = GetPhysicsManager2D()->GetCollisionListener().GetRecords();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(3, records.begin()->second.m_TouchCount);
    EXPECT_EQ(1u, Count("Triple", "OnCollisionEnter2D"));
    EXPECT_EQ(1u, Count("Ground", "OnCollisionEnter2D"));
    dynamic_array<Collider2D*> attached(kMemTempAlloc);
    EXPECT_EQ(1, body.GetAttachedColliders(attached));
    // Lifted away, all three contacts end: one exit.
    body.SetPosition(Vector2f(0.0f, 5.0f));
    Step();
    EXPECT_EQ(1u, Count("Triple", "OnCollisionExit2D"));
    EXPECT_EQ(0u, records.size());
}
TEST_F(CollisionReporting2DTest, AStaticBodyMovedFromUnderASleepingBoxWakesItAndTheirContactEnds)
{
    Rigidbody2D& ground = MakeBody(Vector3f(0, 0, 0));
    ground.GetGameObject().SetName("Ground");
    ground.SetBodyType(Rigidbody2D::kStatic);
    std::string error;
    auto* floor = static_cast<BoxCollider2D*>(AddComponent(ground.GetGameObject(), "BoxCollider2D", &error));
    ASSERT_NE(nullptr, floor) << error;
    floor->SetSize(Vector2f(10.0f, 1.0f));
    ground.GetGameObject().SetSupportedMessagesDirty();
    BoxCollider2D& box = FallingBox("Box", 0.0f, 0.0f);
    Rigidbody2D& body = *box.GetAttachedRigidbody(false);
    for (int steps = 0; (body.IsAwake() || Count("Box", "OnCollisionEnter2D") == 0) && steps < 400; ++steps)
        Step();
    ASSERT_FALSE(body.IsAwake());
    ASSERT_TRUE(box.IsTouching(floor));

    s_Heard.clear();
    TransformOf(ground).SetPosition(Vector3f(0.0f, -5.0f, 0.0f));
    EXPECT_TRUE(body.IsAwake());
    Step();
    EXPECT_EQ(1u, Count("Box", "OnCollisionExit2D"));
    EXPECT_EQ(1u, Count("Ground", "OnCollisionExit2D"));
    EXPECT_FALSE(box.IsTouching(floor));
    Step(5);
    EXPECT_LT(body.GetPosition().y, 1.0f);
}
// A teardown in play: one box destroyed, one deactivated, one shrunk out of its neighbours' reach,
// among boxes resting on the ground and on each other with two pairs ignored. The step after hears
// the same messages in the same order, the ignored pairs of the destroyed box are forgotten with it,
// and nothing of either map's index is left once every collider has gone.
TEST_F(CollisionReporting2DTest, ATeardownAmongTouchingAndIgnoredPairsKeepsItsMessagesAndLeavesNoIndex)
{
    Physics2DManager& manager = *GetPhysicsManager2D();
    BoxCollider2D& floor = Ground();
    std::vector<BoxCollider2D*> boxes;
    const char* names[] = {"B0", "B1", "B2", "B3", "B4", "B5"};
    for (int i = 0; i < 6; ++i)
        boxes.push_back(&FallingBox(names[i], -2.5f + 0.95f * float(i), -0.05f));
    manager.IgnoreCollision(boxes[1], boxes[2], true);
    manager.IgnoreCollision(boxes[3], &floor, true);
    manager.IgnoreCollision(boxes[1], &floor, true);
    Step(2);
    const CollisionListener2D& listener = manager.GetCollisionListener();
    // Each record is listed under its two colliders and its bodies.
    auto listings = [&listener]()
    {
        size_t n = 0;
        for (const auto& entry : listener.GetRecords())
            n += 2 + (entry.second.m_Rigidbody != nullptr) + (entry.second.m_OtherRigidbody != nullptr);
        return n;
    };
    ASSERT_FALSE(listener.GetRecords().empty());
    ASSERT_EQ(listings(), listener.GetRecordIndex().GetEntryCount());
    ASSERT_EQ(3u * 2, manager.GetIgnoredPairIndex().GetEntryCount());

    s_Heard.clear();
    DestroyObjectHighLevel(boxes[1]);
    boxes[0]->GetGameObject().Deactivate(kNormalDeactivate);
    boxes[3]->SetSize(Vector2f(0.2f, 0.2f));
    EXPECT_EQ(1u * 2, manager.GetIgnoredPairIndex().GetEntryCount());
    EXPECT_TRUE(manager.GetIgnoreCollision(&floor, boxes[3]));
    // The records are walked in their table's order (which follows the instance identifiers): each
    // pair's first collider hears first, then its other one.
    std::vector<std::string> walked;
    for (const auto& entry : listener.GetRecords())
        if (entry.second.m_ContactMode != Collision2D::kRemoved)
            for (const Collider2D* side : {entry.second.m_Collider, entry.second.m_OtherCollider})
                walked.push_back(side->GetGameObject().GetName());
    Step();
    std::vector<std::string> heardObjects, heard;
    for (const Heard& h : s_Heard)
    {
        heardObjects.push_back(h.object);
        heard.push_back(h.object + " " + h.message);
    }
    EXPECT_EQ(walked, heardObjects);
    // The stays of the pairs left, and an exit on both sides of each pair the shrunk box no
    // longer reaches.
    std::vector<std::string> expected = {
        "B2 OnCollisionExit2D", "B2 OnCollisionStay2D",     "B3 OnCollisionExit2D",     "B3 OnCollisionExit2D",
        "B4 OnCollisionExit2D", "B4 OnCollisionStay2D",     "B4 OnCollisionStay2D",     "B5 OnCollisionStay2D",
        "B5 OnCollisionStay2D", "Ground OnCollisionStay2D", "Ground OnCollisionStay2D", "Ground OnCollisionStay2D"};
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(expected, heard);
    EXPECT_EQ(listings(), listener.GetRecordIndex().GetEntryCount());

    // A body destroyed alone takes the records naming it; its collider stays, on the ground body.
    const Rigidbody2D* body = boxes[4]->GetAttachedRigidbody(false);
    ASSERT_NE(nullptr, body);
    DestroyObjectHighLevel(const_cast<Rigidbody2D*>(body));
    for (const auto& entry : listener.GetRecords())
        EXPECT_TRUE(entry.second.m_Rigidbody != body && entry.second.m_OtherRigidbody != body);
    EXPECT_EQ(listings(), listener.GetRecordIndex().GetEntryCount());
    Step();
    EXPECT_EQ(listings(), listener.GetRecordIndex().GetEntryCount());

    for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
        if (Object* object = Object::IDToPointer(*it))
            DestroyObjectHighLevel(object);
    m_GameObjects.clear();
    EXPECT_TRUE(listener.GetRecords().empty());
    EXPECT_EQ(0u, listener.GetRecordIndex().GetEntryCount());
    EXPECT_EQ(0u, listener.GetRecordIndex().GetNameCount());
    EXPECT_EQ(0u, manager.GetIgnoredPairIndex().GetEntryCount());
    EXPECT_EQ(0u, manager.GetIgnoredPairIndex().GetNameCount());
}
// Tearing down a scene costs each collider its own pairs, not the maps' size: 20,000 colliders, each
// ignoring its neighbour and every tenth one touching a body, are destroyed in less than a few
// times what making them took (walking both maps per collider would take some 10^9 bucket visits).
TEST_F(CollisionReporting2DTest, TearingDownTwentyThousandCollidersCostsAboutWhatMakingThemDid)
{
    using Clock = std::chrono::steady_clock;
    const int count = 20000;
    Physics2DManager& manager = *GetPhysicsManager2D();
    const Clock::time_point start = Clock::now();
    std::vector<BoxCollider2D*> colliders;
    colliders.reserve(count);
    std::string error;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f at(float(i % 200) * 3.0f, float(i / 200) * 3.0f, 0.0f);
        GameObject& go =
            (i % 10 == 0) ? MakeBody(at).GetGameObject() : MakeObject("Static", at, Quaternionf::identity());
        auto* box = static_cast<BoxCollider2D*>(AddComponent(go, "BoxCollider2D", &error));
        ASSERT_NE(nullptr, box) << error;
        if (i % 10 == 2)
            box->SetOffset(Vector2f(-6.0f, 0.0f)); // onto the body two before it
        colliders.push_back(box);
        if (i > 0)
            manager.IgnoreCollision(colliders[i - 1], box, true);
    }
    Step();
    const Clock::duration made = Clock::now() - start;
    ASSERT_GE(manager.GetCollisionListener().GetRecords().size(), size_t(count / 10 - 1));
    ASSERT_EQ(size_t(count - 1) * 2, manager.GetIgnoredPairIndex().GetEntryCount());

    const Clock::time_point teardown = Clock::now();
    for (auto it = m_GameObjects.rbegin(); it != m_GameObjects.rend(); ++it)
        DestroyObjectHighLevel(Object::IDToPointer(*it));
    m_GameObjects.clear();
    const Clock::duration destroyed = Clock::now() - teardown;
    EXPECT_LT(destroyed, made * 4 + std::chrono::milliseconds(100))
        << "made in " << std::chrono::duration<double, std::milli>(made).count() << " ms, destroyed in "
        << std::chrono::duration<double, std::milli>(destroyed).count() << " ms";
    EXPECT_TRUE(manager.GetCollisionListener().GetRecords().empty());
    EXPECT_EQ(0u, manager.GetIgnoredPairIndex().GetNameCount());
    EXPECT_EQ(0u, manager.GetCollisionListener().GetRecordIndex().GetNameCount());
}
} // namespace

TEST_F(CollisionReporting2DTest, APairThatBeginsAndEndsInOneStepHearsItsEnterThenItsExit)
{
    // The box starts inside the trigger ground and leaves it within the first step: the begin comes
    // from the step's contact update, the end from its closing update of sensor contacts.
    BoxCollider2D& floor = Ground();
    floor.SetIsTrigger(true);
    BoxCollider2D& box = FallingBox("Box", 0.0f, -0.5f);
    Rigidbody2D& body = *box.GetAttachedRigidbody(false);
    body.SetGravityScale(0.0f);
    body.SetVelocity(Vector2f(0.0f, 60.0f));
    Step();
    ASSERT_GT(body.GetPosition().y, 1.5f);
    std::vector<std::string> heard;
    for (const Heard& h : s_Heard)
        if (h.object == "Box")
            heard.push_back(h.message);
    EXPECT_EQ((std::vector<std::string>{"OnTriggerEnter2D", "OnTriggerExit2D"}), heard);
    EXPECT_EQ(1u, Count("Ground", "OnTriggerEnter2D"));
    EXPECT_EQ(1u, Count("Ground", "OnTriggerExit2D"));
    EXPECT_FALSE(box.IsTouching(&floor));
    s_Heard.clear();
    Step();
    EXPECT_TRUE(s_Heard.empty());
}
