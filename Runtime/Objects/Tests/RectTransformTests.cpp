// The rect transform component: layout in its parent's rectangle, following direct moves, the
// messages it sends, world space and corners, SmartReset from a sprite, the stored form with its
// rename, and the calls to the managed side while scripting is up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectSerialize.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Objects/Tests/GameObjectTestSupport.h"
#include "Runtime/Objects/Tests/TransferTestSupport.h"
#include "Runtime/Objects/Tests/TransformTestSupport.h"
#include "Runtime/Persistence/Transfer/TransferNameConversions.h"

// Records the rect transform's messages to its game object.
class RectMessageRecorder : public Tavlo::Component
{
    TAVLO_DECLARE_OBJECT(RectMessageRecorder, Tavlo::Component)
public:
    RectMessageRecorder(MemLabelIdentifier label, ObjectCreationMode mode) : Tavlo::Component(label, mode) {}
    // One line per message in order of arrival. Tests clear it just before the step they want to
    // observe.
    std::vector<std::string> m_Log;
};
TAVLO_IMPLEMENT_CLASS(RectMessageRecorder, "RectMessageRecorder", "", 1450, kClassSealed);

namespace
{
// The receiver is cast to the recorder, which holds because the callback is registered for that
// type alone. Only the transform message carries data, its change mask, so a move made by layout
// reads "OnTransformChanged 129".
void Record(void* receiver, int messageID, MessageData& data)
{
    std::string line = MessageHandler::Get().MessageIDToName(messageID);
    if (messageID == MessageIdentifier::kTransformChanged.messageID)
        line += " " + std::to_string(data.GetData<int>());
    static_cast<RectMessageRecorder*>(receiver)->m_Log.push_back(line);
}

// Registers the callbacks once per process; the static flag turns later calls into no-ops.
void EnsureRectRecorderReady()
{
    static bool s_Ready = false;
    if (s_Ready)
        return;
    EnsureMessagesReady();
    MessageHandler& handler = MessageHandler::Get();
    const Tavlo::Type* type = TypeOf<RectMessageRecorder>();
    // The parameter type registered here has to agree with the GetData<int>() in Record. The other
    // two messages are registered without one, and Record does not read their data.
    handler.RegisterMessageCallback(type, MessageIdentifier::kTransformChanged, Record, GetBuiltinTypeRecord("int"));
    handler.RegisterMessageCallback(type, MessageIdentifier::kOnRectTransformDimensionsChange, Record, nullptr);
    handler.RegisterMessageCallback(type, MessageIdentifier::kOnRectTransformRemoved, Record, nullptr);
    // Comes after the registrations, so that all three callbacks are there to be resolved.
    handler.ResolveCallbacks();
    s_Ready = true;
}

std::vector<std::string> s_Invocations;
// Without a runtime the managed method is not known: the call shows by its one object argument.
MonoObject* RecordInvocation(const ScriptingInvocation& invocation, MonoObject**)
{
    // A static managed call has no target, so a null target together with a single object argument
    // is what identifies the call.
    const bool reapply = invocation.GetCount() == 1 && invocation.GetTypeAt(0) == ScriptingArguments::kObject &&
                         invocation.GetTarget() == nullptr;
    s_Invocations.push_back(reapply ? "SendReapplyDrivenProperties" : "other");
    return nullptr;
}

// What QuerySprite answers with; the SmartReset test sets both variables before each case.
RectTransformSpriteInfo s_Sprite;
bool s_SpriteResolves = false;
bool QuerySprite(Tavlo::Component&, RectTransformSpriteInfo& info)
{
    // The info is filled in even when the answer is false, so code that ignored the result would
    // pick up the sprite's size and fail the case that does not resolve.
    info = s_Sprite;
    return s_SpriteResolves;
}

// Goes up by single representable floats. Between 8 and 16 they are 2^-20 apart, so NextUp(13, 11)
// is 13 + 11 * 2^-20.
float NextUp(float value, int steps)
{
    for (int i = 0; i < steps; ++i)
        value = std::nextafter(value, INFINITY);
    return value;
}
} // namespace

class RectTransformTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureRectRecorderReady(); }
    void TearDown() override
    {
        // Runs backwards because a parent has to exist before Make can attach a child to it:
        // children are destroyed before their parents.
        for (auto it = m_Owned.rbegin(); it != m_Owned.rend(); ++it)
            DestroyGameObject(*it);
        // The manager pointer, the invocation handler and the sprite query are global. Resetting
        // them here also covers a test that stops early at a failed assertion, so nothing carries
        // over into the next one.
        SetManagerPtrInContext(ManagerContext::kMonoManager, nullptr);
        ScriptingInvocation::SetHandler(nullptr);
        SetRectTransformSpriteQuery(nullptr);
    }

    // An active game object whose transform is a rect transform, with a message recorder.
    UI::RectTransform* Make(UI::RectTransform* parent = nullptr, std::initializer_list<Tavlo::Component*> extra = {})
    {
        GameObject* go = ProduceTestObject<GameObject>("ui");
        auto* rect = static_cast<UI::RectTransform*>(
            Object::Produce(TypeOf<UI::RectTransform>(), 0, kMemBaseObject, kCreateObjectDefault));
        go->AddComponentInternal(rect);
        go->AddComponentInternal(static_cast<Tavlo::Component*>(
            Object::Produce(TypeOf<RectMessageRecorder>(), 0, kMemBaseObject, kCreateObjectDefault)));
        for (Tavlo::Component* c : extra)
            go->AddComponentInternal(c);
        // The components are all in place before activation, and the parent is set on an object
        // that is already active.
        go->Activate();
        if (parent != nullptr)
            rect->SetParent(parent, Transform::kLocalPositionStays);
        m_Owned.push_back(go);
        // Drops the messages that building and parenting caused, so a test sees only what its own
        // steps send.
        Log(*rect).clear();
        return rect;
    }
    static std::vector<std::string>& Log(Transform& t)
    {
        // The recorder is used without a null check, so this works only for transforms whose game
        // object came from Make.
        return t.GetGameObjectPtr()->QueryComponent<RectMessageRecorder>()->m_Log;
    }

    std::vector<GameObject*> m_Owned;
};

TEST_F(RectTransformTest, LaysOutInTheParentRectangleAndRelayoutsTheChildren)
{
    UI::RectTransform* root = Make();
    EXPECT_EQ(Rectf(-50, -50, 100, 100), root->GetRect()) << "defaults against no parent rectangle";
    EXPECT_EQ(Vector3f(0, 0, 0), root->GetLocalPosition());

    root->SetSizeDelta(Vector2f(800, 600));
    // The setters only store values; the rectangle follows on the update call. The root becomes
    // (-400, -300, 800, 600), which the child below is laid out in.
    root->UpdatePosAndRectRecursive(true);
    UI::RectTransform* child = Make(root);
    child->SetAnchorMin(Vector2f(0, 0));
    child->SetAnchorMax(Vector2f(1, 1));
    child->SetSizeDelta(Vector2f(-20, -20));
    child->SetLocalPosition(Vector3f(0, 0, 7)); // z is the child's own
    Log(*child).clear();
    child->UpdatePosAndRectRecursive(true);
    EXPECT_EQ(Rectf(-390, -290, 780, 580), child->GetRect());

    // A corner anchor with an off-centre pivot, and a plain transform between rect transforms ends
    // the relayout there.
    UI::RectTransform* corner = Make(child);
    // The corner of the child's rectangle is at (-390 + 780, -290) = (390, -290). The anchored
    // position (-5, 5) then puts the pivot at (385, -285), and a pivot on the right edge makes the
    // rectangle start at -100.
    corner->SetAnchorMin(Vector2f(1, 0));
    corner->SetAnchorMax(Vector2f(1, 0));
    corner->SetPivot(Vector2f(1, 0));
    corner->SetAnchoredPositionWithoutNotification(Vector2f(-5, 5));
    corner->UpdatePosAndRectRecursive(false);
    EXPECT_EQ(Vector3f(385, -285, 0), corner->GetLocalPosition());
    EXPECT_EQ(Rectf(-100, 0, 100, 100), corner->GetRect());

    // The parent grows: the stretched child follows, the corner child moves with the corner.
    Log(*child).clear();
    Log(*corner).clear();
    // The root now spans -500 to 500 in x, so the child is 1000 - 20 = 980 wide and starts at
    // -490. Its right edge is at 490, which takes the corner transform to 490 - 5 = 485.
    root->SetSizeDelta(Vector2f(1000, 600));
    root->UpdatePosAndRectRecursive(true);
    EXPECT_EQ(Rectf(-490, -290, 980, 580), child->GetRect());
    // The stretched child's pivot stays at the centre of the root, so it reports new dimensions
    // but no move.
    EXPECT_EQ(Vector3f(0, 0, 7), child->GetLocalPosition());
    EXPECT_EQ(Vector3f(485, -285, 0), corner->GetLocalPosition());
    EXPECT_EQ(std::vector<std::string>{"OnRectTransformDimensionsChange"}, Log(*child));
    // 129 is 0x81: the position bit 0x1 together with the internal update bit 0x80.
    EXPECT_EQ(std::vector<std::string>{"OnTransformChanged 129"}, Log(*corner))
        << "a moved rect transform announces its own move with kInternalUpdate; its rectangle is the same";
    EXPECT_EQ(Vector2f(-5, 5), corner->GetAnchoredPosition()) << "its own update is not taken as a direct move";

    // Nothing changed: nothing is sent.
    Log(*child).clear();
    child->UpdatePosAndRectRecursive(true);
    EXPECT_TRUE(Log(*child).empty());
}

TEST_F(RectTransformTest, AGivenRectangleIsStoredUnlessItIsTheCurrentOne)
{
    UI::RectTransform* root = Make();
    UI::RectTransform* child = Make(root);
    child->SetAnchorMin(Vector2f(0, 0));
    child->SetAnchorMax(Vector2f(1, 1));
    child->SetSizeDelta(Vector2f(0, 0));
    // Brings the child up to date with the default root, so that its later rectangle can only come
    // from the canvas passed to the root.
    child->UpdatePosAndRectRecursive(false);
    // Taken by value, so the pointer handed to the update refers to this copy and not to the
    // root's own rectangle.
    const Rectf current = root->GetRect();
    Log(*root).clear();
    root->UpdatePosAndRectRecursive(true, &current);
    EXPECT_TRUE(Log(*root).empty()) << "the current rectangle sends nothing";

    const Rectf canvas(-400, -300, 800, 600);
    // A normal layout would move the root to (9, 9). With a rectangle given, that step is skipped,
    // which the unchanged local position shows.
    root->SetAnchoredPositionWithoutNotification(Vector2f(9, 9));
    root->UpdatePosAndRectRecursive(true, &canvas);
    EXPECT_EQ(canvas, root->GetRect());
    EXPECT_EQ(Vector3f(0, 0, 0), root->GetLocalPosition()) << "the local position is not touched";
    // Stretched anchors with a zero size delta make the child fill its parent exactly.
    EXPECT_EQ(Rectf(-400, -300, 800, 600), child->GetRect());
    EXPECT_EQ(std::vector<std::string>{"OnRectTransformDimensionsChange"}, Log(*root));
}

TEST_F(RectTransformTest, ADirectMoveIsTakenIntoTheAnchoredPosition)
{
    UI::RectTransform* root = Make();
    root->SetSizeDelta(Vector2f(200, 200));
    root->UpdatePosAndRectRecursive(false);
    UI::RectTransform* rect = Make(root);
    rect->SetAnchoredPositionWithoutNotification(Vector2f(10, 20));
    rect->UpdatePosAndRectRecursive(false);

    // The anchors are at the parent's centre, which is the origin, so the anchored position equals
    // the local x and y. The move by (3, 4) is added to (10, 20), and z plays no part in it.
    rect->SetLocalPosition(Vector3f(13, 24, 1));
    EXPECT_EQ(Vector2f(13, 24), rect->GetAnchoredPosition());
    EXPECT_EQ(Vector3f(13, 24, 1), rect->GetLocalPosition());
    EXPECT_EQ(Rectf(-50, -50, 100, 100), rect->GetRect());

    // Within 10 units in the last place the anchored position stays; one more and it moves.
    rect->SetLocalPosition(Vector3f(NextUp(13, 10), 24, 1));
    EXPECT_EQ(Vector2f(13, 24), rect->GetAnchoredPosition());
    // The distance is measured from the position the layout gives, still 13 after the ignored
    // move, and not from the last local position. Measured from there this would be a single step
    // and would be ignored too.
    rect->SetLocalPosition(Vector3f(NextUp(13, 11), 24, 1));
    EXPECT_EQ(NextUp(13, 11), rect->GetAnchoredPosition().x);

    // Masks: a position change that is the rect transform's own update or a reorder is ignored, a
    // parenting change relayouts.
    const struct
    {
        int mask;
        // True where the anchored position must take over the new local position. 0x41 has the
        // position bit as well, but its parenting bit wins and the move is undone by a relayout.
        bool follows;
    } cases[] = {{0x1, true}, {0x11, true}, {0x81, false}, {0x101, false}, {0x2, false}, {0x41, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mask);
        rect->SetAnchoredPositionWithoutNotification(Vector2f(10, 20));
        rect->UpdatePosAndRectRecursive(false);
        // Sets the position without a message, so the explicit OnTransformChanged call below is
        // the only reaction and the mask under test is the only one seen.
        rect->SetLocalPositionWithoutNotification(Vector3f(30, 40, 1));
        rect->OnTransformChanged(c.mask);
        EXPECT_EQ(c.follows ? Vector2f(30, 40) : Vector2f(10, 20), rect->GetAnchoredPosition());
        const bool relayout = (c.mask & 0x40) != 0;
        // Three outcomes: a followed move keeps (30, 40) in both places, a relayout returns x and
        // y to the anchored (10, 20) but leaves z at 1, and an ignored mask leaves the local
        // position and the anchored position apart.
        EXPECT_EQ(c.follows  ? Vector3f(30, 40, 1)
                  : relayout ? Vector3f(10, 20, 1)
                             : Vector3f(30, 40, 1),
                  rect->GetLocalPosition());
    }
}

TEST_F(RectTransformTest, WorldSpaceAndCorners)
{
    // The parent is a plain transform, so there is no parent rectangle and the anchors sit at its
    // origin. Its offset and scale make world and local values differ.
    GameObject* holder = MakeGameObject("holder", {}, true);
    m_Owned.push_back(holder);
    Transform& parent = *holder->QueryComponentTransform();
    parent.SetLocalPosition(Vector3f(10, 0, 0));
    parent.SetLocalScale(Vector3f(2, 2, 2));
    UI::RectTransform* rect = Make();
    rect->SetParent(&parent, Transform::kLocalPositionStays);

    // The world position becomes local through the parent: (20 - 10) / 2 = 5 and 4 / 2 = 2. The
    // size is in local units and is not divided by the scale.
    rect->SetWorldSpace(Vector3f(20, 4, 0), Vector2f(50, 60), true);
    Vector3f position;
    Vector2f size;
    rect->GetWorldSpace(position, size);
    // The position has gone to local space and back, so it is compared with a tolerance, while the
    // size is stored as given and compared exactly.
    EXPECT_NEAR(20.0F, position.x, 1e-4F);
    EXPECT_NEAR(4.0F, position.y, 1e-4F);
    EXPECT_EQ(Vector2f(50, 60), size);
    EXPECT_EQ(Vector2f(5, 2), rect->GetAnchoredPosition());

    Vector3f local[4];
    rect->GetLocalCorners(local);
    // The order is lower left, upper left, upper right, lower right, which callers that index the
    // array depend on. A 50x60 rectangle with a centred pivot reaches 25 and 30 to each side.
    const Vector3f expected[4] = {{-25, -30, 0}, {-25, 30, 0}, {25, 30, 0}, {25, -30, 0}};
    Vector3f world[4];
    rect->GetWorldCorners(world);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i], local[i]) << i;
        // World corners take the parent's scale: the first is at 20 + 2 * -25 = -30 and 4 + 2 *
        // -30 = -56.
        EXPECT_NEAR(20 + 2 * expected[i].x, world[i].x, 1e-4F) << i;
        EXPECT_NEAR(4 + 2 * expected[i].y, world[i].y, 1e-4F) << i;
    }
}

TEST_F(RectTransformTest, SmartResetSizesBySpriteOrToOne)
{
    SetRectTransformSpriteQuery(&QuerySprite);
    const Tavlo::Type* spriteRenderer = Tavlo::Type::FindTypeByPersistentTypeID(212);
    ASSERT_NE(nullptr, spriteRenderer);
    const struct
    {
        // The size delta is the sprite's rectangle over its pixels to units: 200 / 100 = 2 and 100
        // / 100 = 1. In the first case the query would succeed if asked, so the unit size shows
        // that a sprite renderer is required. A zero width leaves the pivot alone on both axes.
        const char* name;
        bool renderer;
        bool resolves;
        float pixelsToUnits;
        Rectf rect;
        Vector2f sizeDelta;
        Vector2f pivot;
    } cases[] = {
        {"no sprite renderer", false, true, 100, Rectf(0, 0, 200, 100), {1, 1}, {0.5F, 0.5F}},
        {"a sprite that does not resolve", true, false, 100, Rectf(0, 0, 200, 100), {1, 1}, {0.5F, 0.5F}},
        {"a sprite", true, true, 100, Rectf(0, 0, 200, 100), {2, 1}, {0.25F, 0.25F}},
        {"a sprite without width keeps the pivot", true, true, 100, Rectf(0, 0, 0, 100), {0, 1}, {0.5F, 0.5F}},
        // Regression: a pixels-to-units of 0 gave an infinite size delta.
        {"a sprite without a unit size", true, true, 0, Rectf(0, 0, 200, 100), {1, 1}, {0.5F, 0.5F}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_Sprite.rect = c.rect;
        s_Sprite.pixelsToUnits = c.pixelsToUnits;
        // Centre first, then half size. The expected pivot is 0.5 less the centre over the full
        // size: 0.5 - 0.5 / 2 = 0.25 in x and 0.5 - 0.25 / 1 = 0.25 in y.
        s_Sprite.bounds = AABB(Vector3f(0.5F, 0.25F, 0), Vector3f(1, 0.5F, 0));
        s_SpriteResolves = c.resolves;
        UI::RectTransform* rect =
            c.renderer ? Make(nullptr, {static_cast<Tavlo::Component*>(
                                           Object::Produce(spriteRenderer, 0, kMemBaseObject, kCreateObjectDefault))})
                       : Make();
        rect->Reset();
        rect->SmartReset();
        EXPECT_EQ(c.sizeDelta, rect->GetSizeDelta());
        EXPECT_EQ(c.pivot, rect->GetPivot());
        // No update call comes before this check, so SmartReset has to do the layout itself.
        EXPECT_EQ(c.sizeDelta.x, rect->GetRect().width) << "laid out at once";
    }
}

TEST_F(RectTransformTest, AwakeAnnouncesOnlyForModesWithoutTheirOwnNotificationsAndCallsScripts)
{
    UI::RectTransform* rect = Make();
    const struct
    {
        // The mode is a set of bits. 2 announces alone, but 6 contains 4 as well and stays quiet.
        int mode;
        bool announces;
    } cases[] = {{0, true}, {2, true}, {16, true}, {1, false}, {4, false}, {8, false}, {6, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // Widening by 1 in each round guarantees that the rectangle really changes; without it a
        // mode that should announce would have nothing to report.
        rect->SetSizeDelta(Vector2f(rect->GetSizeDelta().x + 1, 10));
        Log(*rect).clear();
        rect->AwakeFromLoad(c.mode);
        const std::vector<std::string>& log = Log(*rect);
        EXPECT_EQ(c.announces ? 1 : 0, std::count(log.begin(), log.end(), "OnRectTransformDimensionsChange"));
        EXPECT_EQ(rect->GetSizeDelta().x, rect->GetRect().width) << "laid out in every mode";
    }

    // The managed side hears of awakes and deactivations only while scripting is up.
    ScriptingInvocation::SetHandler(&RecordInvocation);
    s_Invocations.clear();
    // The handler is installed but no scripting manager is set, and that alone must keep the call
    // from being made.
    rect->AwakeFromLoad(2);
    EXPECT_TRUE(s_Invocations.empty());
    // A plain game object fills the manager's slot, which is enough for scripting to count as up.
    Object* scripting = ProduceTestObject<GameObject>("scripting manager");
    SetManagerPtrInContext(ManagerContext::kMonoManager, scripting);
    rect->AwakeFromLoad(2);
    rect->Deactivate(kNormalDeactivate);
    // One entry comes from the awake and one from the deactivation.
    EXPECT_EQ((std::vector<std::string>{"SendReapplyDrivenProperties", "SendReapplyDrivenProperties"}), s_Invocations);
    // The slot is emptied before the object is destroyed, so the context never holds a dangling
    // pointer.
    SetManagerPtrInContext(ManagerContext::kMonoManager, nullptr);
    DestroyGameObject(static_cast<GameObject*>(scripting));
}

TEST_F(RectTransformTest, RemovingTheComponentTellsTheSubtree)
{
    UI::RectTransform* rect = Make();
    UI::RectTransform* child = Make(rect);
    for (const DeactivateOperation operation :
         {kNormalDeactivate, kWillDestroyGameObjectDeactivate, kWillDestroySingleComponentDeactivate})
    {
        SCOPED_TRACE(int(operation));
        Log(*rect).clear();
        Log(*child).clear();
        // Deactivate is called directly and the object lives on, so the same pair serves all three
        // operations.
        rect->Deactivate(operation);
        // Only removing the single component is announced, and the child hears it as well. When
        // the whole game object goes, or is merely deactivated, neither log gets a line.
        const std::vector<std::string> expected = operation == kWillDestroySingleComponentDeactivate
                                                      ? std::vector<std::string>{"OnRectTransformRemoved"}
                                                      : std::vector<std::string>{};
        EXPECT_EQ(expected, Log(*rect));
        EXPECT_EQ(expected, Log(*child));
    }
    EXPECT_EQ(nullptr, rect->GetDrivenByObject());
    EXPECT_EQ(0u, rect->GetDrivenProperties());
}

namespace
{
// Transform's stored bytes (no game object, no links), then the ten layout floats.
std::vector<uint8_t> StoredRect(bool swap, const float layout[10])
{
    std::vector<uint8_t> bytes;
    auto put = [&](const void* value, size_t size)
    {
        // Eight bytes hold the largest value put here, the 64-bit half of a reference.
        uint8_t raw[8];
        memcpy(raw, value, size);
        // Byte order is a matter of each value, so each is reversed by itself and the sequence of
        // fields stays the same.
        if (swap)
            std::reverse(raw, raw + size);
        bytes.insert(bytes.end(), raw, raw + size);
    };
    const int32_t zero32 = 0;
    const int64_t zero64 = 0;
    // Rotation (0, 0, 0, 1), position (4, 5, 6) and scale 1, in stored order.
    const float pose[10] = {0, 0, 0, 1, 4, 5, 6, 1, 1, 1};
    // A null reference takes 12 bytes: a 32-bit and a 64-bit zero. After the 40 bytes of pose come
    // an empty list's count and another null reference, then 40 bytes of layout, 108 in all.
    put(&zero32, 4);
    put(&zero64, 8);
    for (float f : pose)
        put(&f, 4);
    put(&zero32, 4);
    put(&zero32, 4);
    put(&zero64, 8);
    for (int i = 0; i < 10; ++i)
        put(&layout[i], 4);
    return bytes;
}
} // namespace

TEST_F(RectTransformTest, StoredFormInBothOrdersAndTheOldFieldName)
{
    // In stored order: anchor minimum, anchor maximum, anchored position, size delta and pivot, x
    // before y. The ten values differ enough for swapped fields to show up.
    const float layout[10] = {0, 0.25F, 1, 0.75F, 3, -4, 50, 60, 0.1F, 0.9F};
    // Without a game object, so that the stored reference is null.
    auto* rect = static_cast<UI::RectTransform*>(
        Object::Produce(TypeOf<UI::RectTransform>(), 0, kMemBaseObject, kCreateObjectDefault));
    rect->AwakeFromLoad(kDefaultAwakeFromLoad);
    rect->SetAnchorMin(Vector2f(0, 0.25F));
    rect->SetAnchorMax(Vector2f(1, 0.75F));
    rect->SetAnchoredPositionWithoutNotification(Vector2f(3, -4));
    rect->SetSizeDelta(Vector2f(50, 60));
    rect->SetPivot(Vector2f(0.1F, 0.9F));
    // Only the block holds this pose; the write takes it from there.
    rect->SetLocalPositionWithoutNotification(Vector3f(4, 5, 6));
    const std::vector<uint8_t> written = TransferTest::Write(*rect);
    EXPECT_EQ(StoredRect(false, layout), written);

    for (const bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "byte-swapped" : "plain");
        auto* copy = static_cast<UI::RectTransform*>(
            Object::Produce(TypeOf<UI::RectTransform>(), 0, kMemBaseObject, kCreateObjectDefault));
        // The layout is computed first so that the rectangle starts out clean; otherwise the dirty
        // check after the read would prove nothing.
        copy->UpdatePosAndRect();
        ASSERT_FALSE(copy->IsRectDirty());
        const std::vector<uint8_t> bytes = StoredRect(swap, layout);
        size_t consumed = 0;
        // The swap setting is a template argument and must be known at compile time, hence the two
        // separate calls.
        ASSERT_TRUE(swap ? TransferTest::Read<true>(*copy, bytes, kNoTransferInstructionFlags, &consumed)
                         : TransferTest::Read<false>(*copy, bytes, kNoTransferInstructionFlags, &consumed));
        // A field of the wrong size would leave bytes over or read too far.
        EXPECT_EQ(bytes.size(), consumed);
        EXPECT_TRUE(copy->IsRectDirty());
        EXPECT_EQ(Vector2f(1, 0.75F), copy->GetAnchorMax());
        EXPECT_EQ(Vector2f(3, -4), copy->GetAnchoredPosition());
        EXPECT_EQ(Vector2f(0.1F, 0.9F), copy->GetPivot());
        EXPECT_EQ(Vector3f(4, 5, 6), copy->m_LocalPosition);
        // This object has no game object and is not in m_Owned, so TearDown would not destroy it.
        DestroySingleObject(copy);
    }

    // The type tree ends with the five Vector2f nodes; data stored under the old name "m_Position"
    // reaches the anchored position, and a field the data lacks keeps its value.
    TypeTree tree;
    GenerateTypeTree(*rect, tree, kNoTransferInstructionFlags);
    const std::string description = TransferTest::DescribeTree(tree);
    const std::string tail = " Vector2f m_AnchorMin 8 0x200000\n"
                             "  float x 4 0x200000\n"
                             "  float y 4 0x200000\n";
    EXPECT_NE(std::string::npos, description.find(tail)) << description;
    EXPECT_NE(std::string::npos, description.find(" Vector2f m_Pivot 8 0x200000\n")) << description;
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
    {
        const TypeTreeIterator node(&tree, i);
        // Only names in the tree change. The bytes keep their layout, so the data written earlier
        // can be read through the edited tree.
        if (strcmp(node.Name(), "m_AnchoredPosition") == 0)
            tree.AssignNameString(node, "m_Position");
        else if (strcmp(node.Name(), "m_Pivot") == 0)
            tree.AssignNameString(node, "m_Unknown");
    }
    auto* renamed = static_cast<UI::RectTransform*>(
        Object::Produce(TypeOf<UI::RectTransform>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Differs from the stored (0.1, 0.9) and from the default 0.5, so finding it after the read
    // shows that the unmatched field was neither read nor reset.
    renamed->SetPivot(Vector2f(0.3F, 0.3F));
    ASSERT_TRUE(TransferTest::SafeReadObject(*renamed, tree, written));
    EXPECT_EQ(Vector2f(3, -4), renamed->GetAnchoredPosition());
    EXPECT_EQ(Vector2f(50, 60), renamed->GetSizeDelta());
    EXPECT_EQ(Vector2f(0.3F, 0.3F), renamed->GetPivot());
    EXPECT_TRUE(renamed->IsRectDirty());
    DestroySingleObject(renamed);
    DestroyTransforms({rect});
}
